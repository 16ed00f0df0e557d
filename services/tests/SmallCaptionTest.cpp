// Small captions: the band and its parts on windows that answer their
// non-client messages through the small-caption procedure (as the tool box
// does), hit tests, the system popup by click and by Alt+Space, tracked
// caption buttons, the pixels of both directions, and the subclass the kit
// puts on a dialog.
#include "services/SmallCaption.h"

#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Controls.h"
#include "platform/win/Folders.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Menu.h"
#include "platform/win/Presenter.h"
#include "platform/win/TestDriver.h"
#include "platform/win/gdi/Gdi.h"
#include "services/tests/DialogKitFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr LONG_PTR kCaptionHorizontal = 0x4000;
constexpr LONG_PTR kCaptionVertical = 0x8000;
constexpr DWORD kCaptionPaletteStyle =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

const COLORREF kCaptionNavy = RGB(0, 0, 128);
const COLORREF kCaptionFace = RGB(192, 192, 192);
const COLORREF kCaptionShadow = RGB(128, 128, 128);
const COLORREF kCaptionBlack = RGB(0, 0, 0);
const COLORREF kCaptionWhite = RGB(255, 255, 255);

// What the palette windows of these tests were told.
std::vector<WPARAM> g_captionCommands;
HMENU g_captionPopup = nullptr;
int g_captionPopups = 0;

LRESULT CaptionTestWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SYSCOMMAND)
        g_captionCommands.push_back(wParam & 0xFFF0);
    if (msg == WM_INITMENUPOPUP) {
        g_captionPopup = reinterpret_cast<HMENU>(wParam);
        ++g_captionPopups;
    }
    return SmallCaptionNonClientProc(window, msg, wParam, lParam, 1);
}

HWND MakeCaptionPalette(LONG_PTR captionBit, int x, int y, DWORD style = kCaptionPaletteStyle,
                        const char* title = "Tools")
{
    return CreateWindowEx(0, vl::test::TestWindowClass(CaptionTestWindowProc), title,
                          style | static_cast<DWORD>(captionBit), x, y, 200, 120, nullptr, nullptr, nullptr, nullptr);
}

int CaptionProperty(HWND window, const char* name)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(GetProp(window, name)));
}

LRESULT CaptionHitAt(HWND window, int x, int y)
{
    return SendMessage(window, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

// Pixels of a window in window coordinates.
class CaptionPixels {
public:
    explicit CaptionPixels(HWND window) : window_(window), dc_(GetWindowDC(window)) {}
    ~CaptionPixels() { ReleaseDC(window_, dc_); }
    CaptionPixels(const CaptionPixels&) = delete;
    CaptionPixels& operator=(const CaptionPixels&) = delete;
    COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
    int Count(const RECT& r, const std::function<bool(COLORREF)>& match) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += match(At(x, y)) ? 1 : 0;
        return n;
    }

private:
    HWND window_;
    HDC dc_;
};

bool IsCaptionLight(COLORREF c) { return GetRValue(c) > 160 && GetGValue(c) > 160 && GetBValue(c) > 160; }

class SmallCaptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_captionCommands.clear();
        g_captionPopup = nullptr;
        g_captionPopups = 0;
    }
    void TearDown() override
    {
        ui_.SetResponder(nullptr);
        EXPECT_TRUE(ui_.Failures().empty());
        vl::platform::test::ResetWindowSystem();
    }

    void ClickScreen(POINT point)
    {
        ui_.MouseDownScreen(point);
        ui_.MouseUpScreen(point);
    }

    vl::platform::test::UiDriver ui_;
};

TEST_F(SmallCaptionTest, ANewPaletteHasATenPixelBand)
{
    HWND across = MakeCaptionPalette(kCaptionHorizontal, 100, 100);
    HWND down = MakeCaptionPalette(kCaptionVertical, 400, 100);
    ui_.PumpUntilIdle();
    for (HWND window : {across, down}) {
        EXPECT_EQ(CaptionProperty(window, kSmallCaptionSizeProperty), 10);
        EXPECT_EQ(CaptionProperty(window, kSmallCaptionFlagProperty), 0);
        EXPECT_EQ(GetSmallCaptionSize(window), 11);
        // The normal caption's frame goes; the border stays.
        const LONG_PTR style = GetWindowLongPtr(window, GWL_STYLE);
        EXPECT_EQ(style & WS_DLGFRAME, 0);
        EXPECT_NE(style & WS_BORDER, 0);
    }
    POINT origin{0, 0};
    ClientToScreen(across, &origin);
    EXPECT_EQ(origin.x, 104);
    EXPECT_EQ(origin.y, 104 + 10);
    origin = POINT{0, 0};
    ClientToScreen(down, &origin);
    EXPECT_EQ(origin.x, 404 + 10);
    EXPECT_EQ(origin.y, 104);

    // Size 0 stores nothing; another size changes the band at once.
    EXPECT_EQ(SetSmallCaptionSize(across, 0), 0);
    EXPECT_EQ(CaptionProperty(across, kSmallCaptionSizeProperty), 10);
    EXPECT_EQ(SetSmallCaptionSize(across, 15), 1);
    EXPECT_EQ(CaptionProperty(across, kSmallCaptionSizeProperty), 14);
    origin = POINT{0, 0};
    ClientToScreen(across, &origin);
    EXPECT_EQ(origin.y, 104 + 14);
    SetSmallCaptionSize(across, 11);

    // Messages the caption has no part in keep their default answers.
    EXPECT_EQ(GetWindowTextLength(across), 5);
    char title[16] = "";
    EXPECT_EQ(SendMessage(across, WM_GETTEXT, sizeof title, reinterpret_cast<LPARAM>(title)), 5);
    EXPECT_STREQ(title, "Tools");
    // Keys are handled by default without the system box, which comes back.
    SendMessage(across, WM_SYSKEYDOWN, 'Q', 1 << 29);
    SendMessage(across, WM_KEYDOWN, 'Q', 0);
    EXPECT_NE(GetWindowLongPtr(across, GWL_STYLE) & WS_SYSMENU, 0);

    RECT rect{0, 0, 50, 30};
    SmallCaptionAdjustRect(across, &rect);
    EXPECT_EQ(rect.left, -4);
    EXPECT_EQ(rect.top, -4 - 10);
    EXPECT_EQ(rect.right, 54);
    EXPECT_EQ(rect.bottom, 34);
    rect = RECT{0, 0, 50, 30};
    SmallCaptionAdjustRect(down, &rect);
    EXPECT_EQ(rect.left, -4 - 10);
    EXPECT_EQ(rect.top, -4);

    // The properties go with the window.
    SmallCaptionNonClientProc(down, WM_NCDESTROY, 0, 0, 0);
    EXPECT_EQ(GetProp(down, kSmallCaptionSizeProperty), nullptr);
    EXPECT_EQ(GetProp(down, kSmallCaptionFlagProperty), nullptr);
}

TEST_F(SmallCaptionTest, ADoubleClickOnTheSystemBoxClosesThePalette)
{
    HWND palette = MakeCaptionPalette(kCaptionHorizontal, 100, 100);
    ui_.PumpUntilIdle();
    // The first click opens the popup; the second, quick one closes it and
    // arrives as a double click.
    ClickScreen(POINT{108, 108});
    ClickScreen(POINT{108, 108});
    ui_.PumpUntilIdle();
    EXPECT_EQ(g_captionPopups, 1);
    EXPECT_FALSE(IsWindow(palette));
}

TEST_F(SmallCaptionTest, HitTestsFindTheBoxesOfBothDirections)
{
    // Across: caption (104, 104)-(296, 114); system box to (113, 113); the
    // minimise box 277-286 and the maximise box 287-296, each after a
    // separator column.
    HWND across = MakeCaptionPalette(kCaptionHorizontal, 100, 100);
    // Down: caption (404, 104)-(414, 216); minimise 197-206, maximise 207-216.
    HWND down = MakeCaptionPalette(kCaptionVertical, 400, 100);
    struct Case {
        HWND window;
        int x;
        int y;
        LRESULT hit;
    };
    const Case cases[] = {
        {across, 104, 104, HTSYSMENU},   {across, 112, 112, HTSYSMENU},   {across, 113, 108, HTCAPTION},
        {across, 108, 113, HTCAPTION},   {across, 200, 108, HTCAPTION},   {across, 276, 108, HTCAPTION},
        {across, 277, 104, HTMINBUTTON}, {across, 285, 112, HTMINBUTTON}, {across, 286, 108, HTCAPTION},
        {across, 287, 108, HTMAXBUTTON}, {across, 295, 112, HTMAXBUTTON}, {across, 200, 114, HTCLIENT},
        {across, 200, 101, HTTOP},       {down, 408, 108, HTSYSMENU},     {down, 408, 150, HTCAPTION},
        {down, 413, 150, HTCAPTION},     {down, 408, 197, HTMINBUTTON},   {down, 412, 205, HTMINBUTTON},
        {down, 408, 206, HTCAPTION},     {down, 408, 207, HTMAXBUTTON},   {down, 408, 215, HTMAXBUTTON},
        {down, 414, 150, HTCLIENT},      {down, 401, 150, HTLEFT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptionHitAt(c.window, c.x, c.y), c.hit)
            << (c.window == across ? "across " : "down ") << c.x << "," << c.y;

    // The parts as the window reports them.
    const SmallCaptionParts parts = GetSmallCaptionParts(across);
    const RECT caption{104, 104, 296, 114};
    const RECT minimise{277, 104, 286, 113};
    EXPECT_TRUE(EqualRect(&parts.caption, &caption));
    EXPECT_TRUE(EqualRect(&parts.minimizeBox, &minimise));
    EXPECT_FALSE(parts.vertical);

    // Any hit but the system box forgets that the popup was just shown.
    SetProp(across, kSmallCaptionFlagProperty, reinterpret_cast<HANDLE>(1));
    CaptionHitAt(across, 108, 108);
    EXPECT_EQ(CaptionProperty(across, kSmallCaptionFlagProperty), 1);
    CaptionHitAt(across, 200, 108);
    EXPECT_EQ(CaptionProperty(across, kSmallCaptionFlagProperty), 0);

    // Without a maximise box the minimise box takes the end.
    HWND one =
        MakeCaptionPalette(kCaptionHorizontal, 100, 300, kCaptionPaletteStyle & ~static_cast<DWORD>(WS_MAXIMIZEBOX));
    EXPECT_EQ(CaptionHitAt(one, 290, 308), HTMINBUTTON);
    EXPECT_EQ(CaptionHitAt(one, 280, 308), HTCAPTION);
}

TEST_F(SmallCaptionTest, TheLeastSizeFollowsTheCaption)
{
    struct Case {
        LONG_PTR bit;
        DWORD style;
        LONG x;
        LONG y;
    };
    // Along the caption: two minimise boxes (9 each), the system box (9)
    // and two caption sizes; across: the caption and both frames less one.
    const Case cases[] = {
        {kCaptionHorizontal, kCaptionPaletteStyle, 47, 17},
        {kCaptionVertical, kCaptionPaletteStyle, 17, 47},
        {kCaptionHorizontal, kCaptionPaletteStyle & ~static_cast<DWORD>(WS_MINIMIZEBOX), 29, 17},
        {kCaptionHorizontal, kCaptionPaletteStyle & ~static_cast<DWORD>(WS_SYSMENU), 38, 17},
    };
    for (const Case& c : cases) {
        HWND window = MakeCaptionPalette(c.bit, 100, 100, c.style);
        MINMAXINFO info{};
        SendMessage(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(info.ptMinTrackSize.x, c.x);
        EXPECT_EQ(info.ptMinTrackSize.y, c.y);
        DestroyWindow(window);
    }
    // Without a thick frame the window keeps the system's least size.
    HWND thin =
        MakeCaptionPalette(kCaptionHorizontal, 100, 100, kCaptionPaletteStyle & ~static_cast<DWORD>(WS_THICKFRAME));
    MINMAXINFO info{};
    info.ptMinTrackSize = POINT{-1, -1};
    SendMessage(thin, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, -1);
}

TEST_F(SmallCaptionTest, TheSystemBoxOpensThePopupAndTheClickThatClosesItDoesNotReopenIt)
{
    HWND palette = MakeCaptionPalette(kCaptionHorizontal, 100, 100);
    ui_.PumpUntilIdle();
    const POINT box{108, 108};
    int phase = 0;
    std::vector<std::string> entries;
    COLORREF whileOpen = 0;
    ui_.SetResponder([&](HWND) {
        if (phase == 0) {
            for (int i = 0; i < GetMenuItemCount(g_captionPopup); ++i) {
                char text[32] = "";
                GetMenuString(g_captionPopup, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
                entries.push_back(text + std::string(":") + std::to_string(GetMenuItemID(g_captionPopup, i)));
            }
            whileOpen = CaptionPixels(palette).At(4, 4);
            // Later than a double click, which would close the window.
            ui_.AdvanceClock(1000);
            ClickScreen(box);
            phase = 1;
            return true;
        }
        if (phase == 2) {
            ui_.Press(VK_ESCAPE);
            phase = 3;
            return true;
        }
        return false;
    });
    ClickScreen(box);
    ui_.PumpUntilIdle();
    EXPECT_EQ(phase, 1);
    EXPECT_EQ(g_captionPopups, 1);
    EXPECT_EQ(entries, (std::vector<std::string>{"Move:61456", "Close:61536"}));
    // The box shows inverted while the popup is up, and normal again after.
    EXPECT_EQ(whileOpen, RGB(63, 63, 63));
    EXPECT_EQ(CaptionPixels(palette).At(4, 4), kCaptionFace);
    EXPECT_EQ(ui_.OpenMenuPopup(), nullptr);
    EXPECT_EQ(CaptionProperty(palette, kSmallCaptionFlagProperty), 0);

    ui_.AdvanceClock(1000);
    phase = 2;
    ClickScreen(box);
    ui_.PumpUntilIdle();
    EXPECT_EQ(phase, 3);
    EXPECT_EQ(g_captionPopups, 2);
    EXPECT_TRUE(g_captionCommands.empty());
    EXPECT_TRUE(IsWindow(palette));
}

TEST_F(SmallCaptionTest, AltSpaceOpensThePopupAndCloseClosesTheWindow)
{
    HWND palette = MakeCaptionPalette(kCaptionHorizontal, 100, 100);
    SetActiveWindow(palette);
    SetFocus(palette);
    ui_.PumpUntilIdle();
    int count = 0;
    RECT popup{};
    bool clicked = false;
    ui_.SetResponder([&](HWND) {
        if (clicked)
            return false;
        count = GetMenuItemCount(g_captionPopup);
        GetWindowRect(ui_.OpenMenuPopup(), &popup);
        RECT item{};
        EXPECT_TRUE(GetMenuItemRect(nullptr, g_captionPopup, 1, &item));
        ClickScreen(POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
        clicked = true;
        return true;
    });
    ui_.Press(VK_SPACE, {VK_MENU});
    ui_.PumpUntilIdle();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(count, 2);
    // Under the caption's start.
    EXPECT_EQ(popup.left, 104);
    EXPECT_EQ(popup.top, 114 - 1);
    EXPECT_EQ(g_captionCommands, (std::vector<WPARAM>{SC_CLOSE}));
    EXPECT_FALSE(IsWindow(palette));
}

TEST_F(SmallCaptionTest, CaptionButtonsActOnlyWhenReleasedOnThem)
{
    HWND palette = MakeCaptionPalette(kCaptionHorizontal, 100, 100);
    ui_.PumpUntilIdle();
    // Pressed, dragged out, released outside: drawn pressed, then raised,
    // and nothing happens.
    const POINT maximise{291, 108};
    const POINT outside{200, 160};
    int phase = 0;
    COLORREF pressedCorner = 0;
    COLORREF releasedCorner = 0;
    ui_.SetResponder([&](HWND) {
        if (phase == 0) {
            pressedCorner = CaptionPixels(palette).At(187, 4);
            ui_.MoveMouseScreen(outside);
        } else if (phase == 1) {
            releasedCorner = CaptionPixels(palette).At(187, 4);
            ui_.MouseUpScreen(outside);
        } else {
            return false;
        }
        ++phase;
        return true;
    });
    ui_.MouseDownScreen(maximise);
    ui_.PumpUntilIdle();
    EXPECT_EQ(phase, 2);
    EXPECT_EQ(pressedCorner, kCaptionShadow);
    EXPECT_EQ(releasedCorner, kCaptionWhite);
    EXPECT_TRUE(g_captionCommands.empty());
    EXPECT_FALSE(IsZoomed(palette));
    EXPECT_EQ(GetCapture(), nullptr);
    ui_.SetResponder(nullptr);

    // A capture taken away ends the press as a release outside.
    HWND other = vl::test::MakeOwnerWindow("Other", 600, 500, 100, 80);
    ui_.SetResponder([&](HWND) {
        if (GetCapture() != palette)
            return false;
        SetCapture(other);
        return true;
    });
    ui_.MouseDownScreen(maximise);
    ui_.PumpUntilIdle();
    EXPECT_TRUE(g_captionCommands.empty());
    ReleaseCapture();
    ui_.MouseUpScreen(maximise);
    ui_.PumpUntilIdle();
    ui_.SetResponder(nullptr);

    // A quit signal (the system shutting down) lets go of the button,
    // choosing nothing.
    vl::platform::SetMainWindow(other);
    ui_.SetResponder([&](HWND) {
        if (GetCapture() != palette || vl::platform::QuitRequestHeld())
            return false;
        vl::platform::RequestQuitCancellingModalWindows();
        return true;
    });
    ui_.AdvanceClock(1000);
    ui_.MouseDownScreen(maximise);
    ui_.PumpUntilIdle();
    EXPECT_TRUE(g_captionCommands.empty());
    EXPECT_FALSE(IsZoomed(palette));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(vl::platform::QuitRequestHeld());
    ui_.SetResponder(nullptr);
    vl::platform::SetMainWindow(nullptr);
    ui_.MouseUpScreen(maximise);
    ui_.PumpUntilIdle();

    // Maximised, the box restores.
    ShowWindow(palette, SW_MAXIMIZE);
    ui_.PumpUntilIdle();
    ASSERT_TRUE(IsZoomed(palette));
    RECT rect{};
    GetWindowRect(palette, &rect);
    ui_.AdvanceClock(1000);
    ClickScreen(POINT{rect.right - 4 - 5, rect.top + 4 + 4});
    ui_.PumpUntilIdle();
    EXPECT_EQ(g_captionCommands, (std::vector<WPARAM>{SC_RESTORE}));
    EXPECT_FALSE(IsZoomed(palette));

    // The minimise box minimises.
    g_captionCommands.clear();
    ui_.AdvanceClock(1000);
    ClickScreen(POINT{281, 108});
    ui_.PumpUntilIdle();
    EXPECT_EQ(g_captionCommands, (std::vector<WPARAM>{SC_MINIMIZE}));
    EXPECT_TRUE(IsIconic(palette));
}

TEST_F(SmallCaptionTest, ScreenshotsOfBothDirections)
{
    HWND across = MakeCaptionPalette(kCaptionHorizontal, 100, 100);
    HWND down = MakeCaptionPalette(kCaptionVertical, 400, 100);
    ui_.PumpUntilIdle();
    // Into a folder of the test's own; VL_KEEP_SCREEN keeps it to look at.
    vl::test::TempFolder shots("vl-small-caption-");
    ASSERT_TRUE(shots.Made());
    if (std::getenv("VL_KEEP_SCREEN") != nullptr) {
        shots.Keep();
        std::printf("screenshots written to %s\n", shots.Folder().c_str());
    }
    const std::string folder = shots.Folder();
    ShowWindow(down, SW_HIDE);
    ui_.PumpUntilIdle();
    EXPECT_TRUE(vl::platform::SaveScreenPng((folder + "small-caption-across.png").c_str()));
    ShowWindow(down, SW_SHOWNA);
    ShowWindow(across, SW_HIDE);
    ui_.PumpUntilIdle();
    EXPECT_TRUE(vl::platform::SaveScreenPng((folder + "small-caption-down.png").c_str()));
    ShowWindow(across, SW_SHOWNA);
    ui_.PumpUntilIdle();

    {
        // Across, in window coordinates: caption (4, 4)-(196, 14).
        CaptionPixels p(across);
        // The separator under the band and the title on the caption colour.
        for (int x : {4, 20, 100, 176, 190})
            EXPECT_EQ(p.At(x, 13), kCaptionBlack) << x;
        const RECT text{14, 4, 176, 13};
        EXPECT_GT(p.Count(text, [](COLORREF c) { return c == kCaptionNavy; }), 800);
        EXPECT_GT(p.Count(text, IsCaptionLight), 10);
        // The system box: face, a bar with its shadow, the separator.
        EXPECT_EQ(p.At(4, 4), kCaptionFace);
        EXPECT_EQ(p.At(6, 7), kCaptionBlack);
        EXPECT_EQ(p.At(10, 9), kCaptionBlack);
        EXPECT_EQ(p.At(7, 8), kCaptionWhite);
        EXPECT_EQ(p.At(9, 8), kCaptionWhite);
        EXPECT_EQ(p.At(11, 10), kCaptionShadow);
        EXPECT_EQ(p.At(7, 10), kCaptionShadow);
        EXPECT_EQ(p.At(12, 12), kCaptionFace);
        for (int y = 4; y < 13; ++y)
            EXPECT_EQ(p.At(13, y), kCaptionBlack) << y;
        // Both buttons raised, each after a separator, the minimise glyph
        // pointing down and the maximise glyph up.
        for (int left : {177, 187}) {
            SCOPED_TRACE(left);
            EXPECT_EQ(p.At(left - 1, 8), kCaptionBlack);
            EXPECT_EQ(p.At(left, 4), kCaptionWhite);
            EXPECT_EQ(p.At(left, 11), kCaptionWhite);
            EXPECT_EQ(p.At(left, 12), kCaptionShadow);
            EXPECT_EQ(p.At(left + 8, 12), kCaptionShadow);
            EXPECT_EQ(p.At(left + 8, 5), kCaptionShadow);
            EXPECT_EQ(p.At(left + 1, 5), kCaptionFace);
        }
        EXPECT_EQ(p.At(179, 7), kCaptionBlack);
        EXPECT_EQ(p.At(183, 7), kCaptionBlack);
        EXPECT_EQ(p.At(181, 9), kCaptionBlack);
        EXPECT_EQ(p.At(180, 9), kCaptionFace);
        EXPECT_EQ(p.At(191, 7), kCaptionBlack);
        EXPECT_EQ(p.At(190, 7), kCaptionFace);
        EXPECT_EQ(p.At(189, 9), kCaptionBlack);
        EXPECT_EQ(p.At(193, 9), kCaptionBlack);
    }
    {
        // Down: caption (4, 4)-(14, 116); the separator runs down its right
        // edge, the boxes are at the bottom.
        CaptionPixels p(down);
        for (int y : {4, 20, 60, 96, 110})
            EXPECT_EQ(p.At(13, y), kCaptionBlack) << y;
        const RECT text{4, 14, 13, 96};
        EXPECT_GT(p.Count(text, [](COLORREF c) { return c == kCaptionNavy; }), 400);
        EXPECT_GT(p.Count(text, IsCaptionLight), 10);
        EXPECT_EQ(p.At(7, 8), kCaptionWhite);
        for (int x = 4; x < 13; ++x)
            EXPECT_EQ(p.At(x, 13), kCaptionBlack) << x;
        for (int top : {97, 107}) {
            SCOPED_TRACE(top);
            EXPECT_EQ(p.At(8, top - 1), kCaptionBlack);
            EXPECT_EQ(p.At(4, top), kCaptionWhite);
            EXPECT_EQ(p.At(12, top + 8), kCaptionShadow);
        }
        EXPECT_EQ(p.At(6, 100), kCaptionBlack);  // minimise: down, widest row first
        EXPECT_EQ(p.At(8, 102), kCaptionBlack);
        EXPECT_EQ(p.At(7, 102), kCaptionFace);
        EXPECT_EQ(p.At(8, 110), kCaptionBlack);  // maximise: up, tip first
        EXPECT_EQ(p.At(7, 110), kCaptionFace);
        EXPECT_EQ(p.At(6, 112), kCaptionBlack);
    }

    // Maximised, the maximise box shows both triangles, up above down.
    ShowWindow(across, SW_MAXIMIZE);
    ui_.PumpUntilIdle();
    RECT rect{};
    GetWindowRect(across, &rect);
    CaptionPixels p(across);
    const int centre = rect.right - rect.left - 4 - 5;
    const int top = 5;
    const int widths[6] = {1, 3, 5, 5, 3, 1};
    for (int row = 0; row < 6; ++row) {
        const int half = widths[row] / 2;
        EXPECT_EQ(p.At(centre - half, top + row), kCaptionBlack) << row;
        EXPECT_EQ(p.At(centre + half, top + row), kCaptionBlack) << row;
        EXPECT_EQ(p.At(centre - half - 1, top + row), kCaptionFace) << row;
    }
}

// The kit's subclass, put on a kit dialog by hand as shells without tool
// windows of their own have it.
class SmallCaptionDialogTest : public DialogKitTest {
protected:
    static inline std::vector<UINT> ownerKeys;
    static LRESULT OwnerProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN || msg == WM_CHAR)
            ownerKeys.push_back(msg);
        return DefWindowProc(window, msg, wParam, lParam);
    }
};

TEST_F(SmallCaptionDialogTest, TheSubclassTakesTheCaptionAndPassesTheRestOn)
{
    ownerKeys.clear();
    HWND owner = vl::test::MakeOwnerWindow("Main", 0, 0, 600, 400, OwnerProc);
    SetEngineOwnerWindow(owner);
    int closes = 0;
    Slot<0>::body = [&closes] { ++closes; };
    const WindowRef ref = OpenShown(318, [](WindowRef r) {
        BindPushButton(r, IDOK, nullptr);
        GetDialogRecord(r)->closeHook = Slot<0>::Call;
    });
    HWND dialog = GetDialogWindow(ref);
    RECT before{};
    GetWindowRect(dialog, &before);

    AttachSmallCaption(dialog);
    EXPECT_NE(GetWindowLongPtr(dialog, GWL_STYLE) & kCaptionHorizontal, 0);
    EXPECT_EQ(GetWindowLongPtr(dialog, GWL_STYLE) & WS_DLGFRAME, 0);
    EXPECT_EQ(GetWindowLongPtr(dialog, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&SmallCaptionSubclassProc));
    EXPECT_EQ(CaptionProperty(dialog, kSmallCaptionSizeProperty), 10);
    RECT after{};
    GetWindowRect(dialog, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 11 - 18);
    ui_.PumpUntilIdle();

    // A modal frame sits four pixels in: the system box from (4, 4).
    EXPECT_EQ(CaptionHitAt(dialog, after.left + 8, after.top + 8), HTSYSMENU);
    EXPECT_EQ(CaptionHitAt(dialog, after.left + 60, after.top + 8), HTCAPTION);
    EXPECT_EQ(CaptionHitAt(dialog, after.left + 60, after.top + 40), HTCLIENT);
    // The band is drawn (its last rows lie under the client area, which
    // starts one border in rather than at the modal frame).
    CaptionPixels pixels(dialog);
    EXPECT_EQ(pixels.At(4, 4), kCaptionFace);
    EXPECT_EQ(pixels.At(13, 8), kCaptionBlack);
    EXPECT_GT(pixels.Count(RECT{14, 4, after.right - after.left - 4, 13}, [](COLORREF c) { return c == kCaptionNavy; }),
              300);

    // Keys go to the main window, which takes the focus.
    EXPECT_EQ(SendMessage(dialog, WM_KEYDOWN, 'A', 0), 1);
    EXPECT_EQ(SendMessage(dialog, WM_SYSKEYDOWN, 'F', 1 << 29), 1);
    EXPECT_EQ(ownerKeys, (std::vector<UINT>{WM_KEYDOWN, WM_SYSKEYDOWN}));
    EXPECT_EQ(GetFocus(), owner);

    // A system command chosen in the popup comes back as WM_SYSCOMMAND and
    // reaches the dialog's own procedure: its close hook.
    SendMessage(dialog, WM_COMMAND, SC_CLOSE, 0);
    EXPECT_EQ(closes, 0);
    ui_.PumpUntilIdle();
    EXPECT_EQ(closes, 1);
    // Commands of its own still reach the dialog.
    EXPECT_EQ(GetDialogRecord(ref)->result, 0);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(Control(ref, IDOK)));
    EXPECT_EQ(GetDialogRecord(ref)->result, IDOK);

    CloseDialogRecord(ref);
    ui_.PumpUntilIdle();
    DestroyWindow(owner);
}

} // namespace
