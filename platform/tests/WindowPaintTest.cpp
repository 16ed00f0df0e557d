// Painting: update areas, erase and paint messages, drawing on the screen
// clipped to what is visible, contents that stay, scrolling.
#include "WindowTestSupport.h"

#include "platform/win/Clock.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Display.h"
#include "platform/win/Menu.h"
#include "platform/win/Presenter.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiDc.h"
#include "platform/testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <string>

using namespace vl::platform::testing;
using vl::platform::test::UiDriver;

namespace {

COLORREF PaintScreenPixel(int x, int y)
{
    const vl::platform::Surface& s = vl::platform::ScreenSurface();
    const BYTE* p = s.Row(y) + x * 4;
    return RGB(p[2], p[1], p[0]);
}

// A small modal dialog at (x, y) that ends on OK; the test's responder
// answers it.
void RunOkDialog(HWND owner, const char* caption, int x, int y)
{
    vl::platform::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.caption = caption;
    t.x = static_cast<SHORT>(x);
    t.y = static_cast<SHORT>(y);
    t.cx = 100;
    t.cy = 50;
    DialogBoxIndirectParam(
        nullptr, &t, owner,
        [](HWND dialog, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
            if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            return msg == WM_INITDIALOG;
        },
        0);
}

class WindowPaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log().Clear();
        SetHandler(nullptr);
        WNDCLASS wc{};
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_PAINT) {
                ++paints;
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(h, &ps);
                lastPaint = ps;
                if (fill != nullptr)
                    FillRect(dc, &ps.rcPaint, fill);
                EndPaint(h, &ps);
                return 0;
            }
            return DefWindowProc(h, m, wp, lp);
        };
        wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{COLOR_WINDOW + 1});
        wc.lpszClassName = "TestPainted";
        RegisterClass(&wc);
        paints = 0;
        fill = nullptr;
    }
    void TearDown() override { EXPECT_TRUE(ui.Failures().empty()); }
    UiDriver ui;
    static inline int paints = 0;
    static inline PAINTSTRUCT lastPaint{};
    static inline HBRUSH fill = nullptr;
};

TEST_F(WindowPaintTest, InvalidationCollectsAnAreaThatBeginPaintHandsOverOnce)
{
    HWND w = MakeTopLevel("Paint", 100, 100, 300, 200);
    ui.PumpUntilIdle();
    Log().Clear();
    RECT a{10, 10, 20, 20};
    RECT b{50, 40, 60, 45};
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, TRUE);
    RECT u;
    EXPECT_TRUE(GetUpdateRect(w, &u, FALSE));
    EXPECT_EQ(u.left, 10);
    EXPECT_EQ(u.top, 10);
    EXPECT_EQ(u.right, 60);
    EXPECT_EQ(u.bottom, 45);
    ValidateRect(w, &a);
    GetUpdateRect(w, &u, FALSE);
    EXPECT_EQ(u.left, 50);
    ui.PumpUntilIdle();
    EXPECT_EQ(Names(Log().Messages(w)), "PAINT ERASEBKGND");
    EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
    // Without erase there is no WM_ERASEBKGND.
    Log().Clear();
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);  // paints at once, without the queue
    EXPECT_EQ(Names(Log().Messages(w)), "PAINT");
    ui.PumpUntilIdle();
    EXPECT_EQ(Log().Count(WM_PAINT), 1);
}

TEST_F(WindowPaintTest, PaintStructGivesTheAreaAndWhetherTheBackgroundWasErased)
{
    HWND w = CreateWindowEx(0, "TestPainted", "P", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                            nullptr);
    ui.PumpUntilIdle();
    paints = 0;
    RECT r{5, 6, 25, 26};
    InvalidateRect(w, &r, TRUE);
    ui.PumpUntilIdle();
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(lastPaint.rcPaint.left, 5);
    EXPECT_EQ(lastPaint.rcPaint.bottom, 26);
    EXPECT_FALSE(lastPaint.fErase);  // the class brush erased it
    EXPECT_NE(lastPaint.hdc, nullptr);
}

TEST_F(WindowPaintTest, WindowsDrawOnTheScreenOnlyWhereTheyAreVisible)
{
    HWND lower = CreateWindowEx(0, "TestPainted", "lower", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
                                nullptr, nullptr);
    HWND upper = CreateWindowEx(0, "TestPainted", "upper", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, nullptr,
                                nullptr, nullptr, nullptr);
    ui.PumpUntilIdle();
    EXPECT_EQ(PaintScreenPixel(150, 150), RGB(255, 255, 255));
    EXPECT_EQ(PaintScreenPixel(500, 500), GetSysColor(COLOR_BACKGROUND));  // the desktop

    // The lower window paints red everywhere it can: not over the upper one.
    fill = CreateSolidBrush(RGB(255, 0, 0));
    InvalidateRect(lower, nullptr, FALSE);
    ui.PumpUntilIdle();
    EXPECT_EQ(PaintScreenPixel(50, 50), RGB(255, 0, 0));
    EXPECT_EQ(PaintScreenPixel(150, 150), RGB(255, 255, 255));

    // Moving the upper window away uncovers the lower one, which repaints;
    // the desktop repaints where nothing is now.
    MoveWindow(upper, 600, 400, 200, 200, TRUE);
    ui.PumpUntilIdle();
    EXPECT_EQ(PaintScreenPixel(150, 150), RGB(255, 0, 0));
    EXPECT_EQ(PaintScreenPixel(250, 250), GetSysColor(COLOR_BACKGROUND));
    EXPECT_EQ(PaintScreenPixel(650, 450), RGB(255, 0, 0));  // the upper one paints red too now
    DeleteObject(fill);
    fill = nullptr;
}

TEST_F(WindowPaintTest, InvertedFeedbackDrawnTwiceLeavesTheWindowAsItWas)
{
    HWND w = CreateWindowEx(0, "TestPainted", "P", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, nullptr, nullptr, nullptr,
                            nullptr);
    ui.PumpUntilIdle();
    HDC dc = GetDC(w);
    RECT r{10, 10, 40, 40};
    InvertRect(dc, &r);
    ReleaseDC(w, dc);
    EXPECT_EQ(PaintScreenPixel(30, 30), RGB(0, 0, 0));
    ui.PumpUntilIdle();  // nothing repaints it: the contents stay
    EXPECT_EQ(PaintScreenPixel(30, 30), RGB(0, 0, 0));
    dc = GetDC(w);
    InvertRect(dc, &r);
    ReleaseDC(w, dc);
    EXPECT_EQ(PaintScreenPixel(30, 30), RGB(255, 255, 255));
}

TEST_F(WindowPaintTest, FramesAreDrawnInTheThemeColours)
{
    HWND w = MakeTopLevel("Frame", 100, 100, 300, 200);
    ui.PumpUntilIdle();
    EXPECT_EQ(PaintScreenPixel(100 + 150, 100 + 10), GetSysColor(COLOR_ACTIVECAPTION));
    EXPECT_EQ(PaintScreenPixel(100, 150), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(PaintScreenPixel(101, 150), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(PaintScreenPixel(399, 150), GetSysColor(COLOR_3DDKSHADOW));
    HWND other = MakeTopLevel("Other", 600, 100, 100, 100);
    ui.PumpUntilIdle();
    EXPECT_EQ(PaintScreenPixel(100 + 150, 100 + 10), GetSysColor(COLOR_INACTIVECAPTION));
    DestroyWindow(other);
    ui.PumpUntilIdle();
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_EQ(PaintScreenPixel(100 + 150, 100 + 10), GetSysColor(COLOR_ACTIVECAPTION));
    EXPECT_EQ(PaintScreenPixel(650, 150), GetSysColor(COLOR_BACKGROUND));
}

TEST_F(WindowPaintTest, ATitleLongerThanTheCaptionEndsInAnEllipsis)
{
    HWND w = MakeTopLevel("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 100, 100, 200, 100);
    ui.PumpUntilIdle();
    // Inside the frame, left of the three caption buttons, the caption
    // text's last columns hold three dots on the baseline, not the whole
    // height of a letter cut in two.
    const COLORREF text = GetSysColor(COLOR_CAPTIONTEXT);
    const int frame = GetSystemMetrics(SM_CYFRAME);
    const int captionTop = 100 + frame, captionBottom = captionTop + GetSystemMetrics(SM_CYCAPTION);
    const int textLeft = 100 + frame, textRight = 300 - frame - 3 * (GetSystemMetrics(SM_CXSIZE) - 2) - 4;
    int rightmost = -1;
    for (int x = textLeft; x < textRight; ++x)
        for (int y = captionTop; y < captionBottom; ++y)
            if (PaintScreenPixel(x, y) == text)
                rightmost = std::max(rightmost, x);
    ASSERT_GT(rightmost, textLeft + 40);
    int top = captionBottom, bottom = captionTop - 1;
    for (int x = rightmost - 7; x <= rightmost; ++x)
        for (int y = captionTop; y < captionBottom; ++y)
            if (PaintScreenPixel(x, y) == text) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_LE(bottom - top, 2);
    DestroyWindow(w);
}

TEST_F(WindowPaintTest, ScrollWindowMovesTheContentsAndInvalidatesWhatIsUncovered)
{
    HWND w = CreateWindowEx(0, "TestPainted", "S", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                            nullptr);
    ui.PumpUntilIdle();
    HDC dc = GetDC(w);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT band{0, 20, 100, 30};
    FillRect(dc, &band, blue);
    ReleaseDC(w, dc);
    DeleteObject(blue);
    // A pending area moves along.
    RECT pending{0, 50, 10, 60};
    InvalidateRect(w, &pending, FALSE);
    EXPECT_TRUE(ScrollWindow(w, 0, -15, nullptr, nullptr));
    EXPECT_EQ(PaintScreenPixel(50, 10), RGB(0, 0, 255));
    EXPECT_EQ(PaintScreenPixel(50, 22), RGB(255, 255, 255));
    RECT u;
    ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
    EXPECT_EQ(u.top, 35);  // the pending area, moved up
    EXPECT_EQ(u.bottom, 100);  // and the uncovered strip at the bottom
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(w, rgn, FALSE);
    EXPECT_TRUE(PtInRegion(rgn, 5, 40));
    EXPECT_FALSE(PtInRegion(rgn, 50, 40));
    EXPECT_TRUE(PtInRegion(rgn, 50, 90));
    DeleteObject(rgn);
}

// Children move along and are drawn whole where they now are; where they
// were shows the parent again.
TEST_F(WindowPaintTest, ScrollWindowRedrawsTheChildrenItMoves)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    wc.hbrBackground = red;
    wc.lpszClassName = "TestRedChild";
    RegisterClass(&wc);
    HWND w = CreateWindowEx(0, "TestPainted", "S", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100, 100, nullptr,
                            nullptr, nullptr, nullptr);
    HWND child = CreateWindowEx(0, "TestRedChild", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 40, 50, 30, w, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    ui.PumpUntilIdle();
    ASSERT_EQ(PaintScreenPixel(30, 55), RGB(255, 0, 0));
    ASSERT_EQ(PaintScreenPixel(30, 69), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_TRUE(ScrollWindow(w, 0, -15, nullptr, nullptr));
    ui.PumpUntilIdle();
    RECT placed{};
    GetWindowRect(child, &placed);
    EXPECT_EQ(placed.top, 25);
    EXPECT_EQ(PaintScreenPixel(30, 25), GetSysColor(COLOR_WINDOWFRAME)); // its frame, at the new top
    EXPECT_EQ(PaintScreenPixel(30, 54), GetSysColor(COLOR_WINDOWFRAME)); // and bottom
    EXPECT_EQ(PaintScreenPixel(30, 40), RGB(255, 0, 0));
    EXPECT_EQ(PaintScreenPixel(30, 69), RGB(255, 255, 255)); // the old bottom edge is gone
    EXPECT_EQ(PaintScreenPixel(30, 60), RGB(255, 255, 255));
    DestroyWindow(w);
    DeleteObject(red);
}

TEST_F(WindowPaintTest, ScreenResizeRepaintsEverything)
{
    HWND w = MakeTopLevel("Main", 0, 0, 300, 200);
    ui.PumpUntilIdle();
    Log().Clear();
    ASSERT_TRUE(vl::platform::ResizeScreen(800, 600));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(Log().Count(WM_DISPLAYCHANGE, w), 1);
    ui.PumpUntilIdle();
    EXPECT_EQ(Log().Count(WM_PAINT, w), 1);
    EXPECT_EQ(PaintScreenPixel(700, 500), GetSysColor(COLOR_BACKGROUND));
    ASSERT_TRUE(vl::platform::ResizeScreen(1024, 768));
}

// A display that counts what it is asked to show.
class CountingPresenter final : public vl::platform::Presenter {
public:
    void WaitEvents(int) override {}
    void Present() override
    {
        ++presents;
        RECT area{};
        drawn = vl::platform::TakeScreenDamage(&area);
        lastDamage = area;
    }
    bool IsInteractive() const override { return true; }
    static inline int presents = 0;
    static inline bool drawn = false;
    static inline RECT lastDamage{};
};

TEST_F(WindowPaintTest, LongWorkPresentsWhatWasDrawnAtMostEveryFiftyMilliseconds)
{
    HWND w = MakeTopLevel("Work", 100, 100, 300, 200);
    ui.PumpUntilIdle();
    vl::platform::TakeScreenDamage(nullptr);
    // Headless, nothing is presented: nobody looks.
    EXPECT_FALSE(vl::platform::PresentDuringWork());

    vl::platform::SetPresenter(std::make_unique<CountingPresenter>());
    CountingPresenter::presents = 0;
    HDC dc = GetDC(w);
    RECT spot{10, 20, 40, 30};
    FillRect(dc, &spot, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(w, dc);
    // A window beneath a closed one is owed a paint; the work never waits
    // for messages, so the present paints it first.
    HWND gone = MakeTopLevel("Gone", 500, 100, 200, 200);
    ui.PumpUntilIdle();
    CountingPresenter::presents = 0;
    vl::platform::TakeScreenDamage(nullptr);
    dc = GetDC(w);
    FillRect(dc, &spot, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(w, dc);
    DestroyWindow(gone);
    vl::platform::AdvanceClock(vl::platform::kWorkFrameIntervalMs);
    ASSERT_TRUE(vl::platform::PresentDuringWork());
    EXPECT_EQ(CountingPresenter::presents, 1);
    ASSERT_TRUE(CountingPresenter::drawn);
    // Only the changed part: the spot, the desktop where the closed window
    // was and the first window's caption, now active again; never the
    // rest of the screen.
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    const RECT damage = CountingPresenter::lastDamage;
    EXPECT_GE(damage.left, 100);
    EXPECT_LE(damage.left, origin.x + 10);
    EXPECT_GE(damage.top, 100);
    EXPECT_EQ(damage.right, 700);
    EXPECT_EQ(damage.bottom, 300);
    EXPECT_EQ(PaintScreenPixel(600, 200), GetSysColor(COLOR_BACKGROUND));

    // Within the interval nothing more is presented, after it again.
    vl::platform::AdvanceClock(vl::platform::kWorkFrameIntervalMs - 1);
    EXPECT_FALSE(vl::platform::PresentDuringWork());
    vl::platform::AdvanceClock(1);
    EXPECT_TRUE(vl::platform::PresentDuringWork());
    EXPECT_EQ(CountingPresenter::presents, 2);
    EXPECT_FALSE(CountingPresenter::drawn);
    vl::platform::SetPresenter(nullptr);
}

// Work that starts as soon as a dialog is answered (a resize after Image
// Size's OK) never waits for messages, and its frames leave the documents
// alone; the part of a document the dialog covered is painted when the
// dialog goes, so the dialog's image does not stay over it meanwhile.
TEST_F(WindowPaintTest, ADocumentUnderAnAnsweredDialogIsPaintedBeforeTheWorkAfterIt)
{
    HWND frame = CreateWindowEx(0, "TestPainted", "Frame", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 600, 500,
                                nullptr, nullptr, nullptr, nullptr);
    HWND document = CreateWindowEx(WS_EX_MDICHILD, "TestPainted", "Document", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                   20, 20, 500, 400, frame, nullptr, nullptr, nullptr);
    CreateWindowEx(0, "TestPainted", "View", WS_CHILD | WS_VISIBLE, 0, 0, 500, 400, document, nullptr, nullptr,
                   nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    fill = red;
    ui.PumpUntilIdle();

    vl::platform::SetPresenter(std::make_unique<CountingPresenter>());
    POINT middle{};
    ui.SetResponder([&middle](HWND modal) {
        RECT r{};
        GetWindowRect(modal, &r);
        middle = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        PostMessage(modal, WM_COMMAND, IDOK, 0);
        return true;
    });
    RunOkDialog(frame, "Image Size", 50, 50);
    ui.SetResponder(nullptr);
    // The work begins: it shows frames, never waiting for messages.
    vl::platform::AdvanceClock(1000);
    vl::platform::PresentDuringWork();
    ASSERT_GT(middle.x, 20);
    ASSERT_GT(middle.y, 20);
    EXPECT_EQ(PaintScreenPixel(middle.x, middle.y), RGB(255, 0, 0));
    vl::platform::SetPresenter(nullptr);
    DestroyWindow(document);
    DestroyWindow(frame);
    fill = nullptr;
    DeleteObject(red);
}

// The same for a menu whose command starts long work: the menu is gone from
// the document before the command runs.
TEST_F(WindowPaintTest, ADocumentUnderAChosenMenuIsPaintedBeforeItsCommandRuns)
{
    HWND frame = CreateWindowEx(0, "TestPainted", "Frame", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 600, 500,
                                nullptr, nullptr, nullptr, nullptr);
    HWND document = CreateWindowEx(WS_EX_MDICHILD, "TestPainted", "Document", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                   20, 20, 500, 400, frame, nullptr, nullptr, nullptr);
    CreateWindowEx(0, "TestPainted", "View", WS_CHILD | WS_VISIBLE, 0, 0, 500, 400, document, nullptr, nullptr,
                   nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    fill = red;
    ui.PumpUntilIdle();

    vl::platform::SetPresenter(std::make_unique<CountingPresenter>());
    int step = 0;
    ui.SetResponder([&](HWND) {
        if (step++ == 0) {
            ui.Press(VK_DOWN);
            ui.Press(VK_RETURN);
        }
        return true;
    });
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, 7, "Refresh Thumbnails");
    AppendMenu(menu, MF_STRING, 8, "Delete Files");
    const UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD, 100, 100, 0, frame, nullptr);
    DestroyMenu(menu);
    ui.SetResponder(nullptr);
    ASSERT_EQ(chosen, 7u);
    // The command's work begins: it shows frames, never waiting for messages.
    vl::platform::AdvanceClock(1000);
    vl::platform::PresentDuringWork();
    EXPECT_EQ(PaintScreenPixel(110, 106), RGB(255, 0, 0));
    vl::platform::SetPresenter(nullptr);
    DestroyWindow(document);
    DestroyWindow(frame);
    fill = nullptr;
    DeleteObject(red);
}

// While a modal loop waits for an answer, windows behind it keep being
// painted: an area invalidated under a message box, a modal dialog or an
// open pop-up menu gets its WM_PAINT from that loop, before the loop is
// idle again, not only once it has ended.
TEST_F(WindowPaintTest, WindowsBehindAModalLoopArePaintedWhileItWaits)
{
    enum class Loop { MessageBox, Dialog, PopupMenu };
    const Loop loops[] = {Loop::MessageBox, Loop::Dialog, Loop::PopupMenu};
    for (Loop loop : loops) {
        SCOPED_TRACE(static_cast<int>(loop));
        HWND behind = CreateWindowEx(0, "TestPainted", "behind", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                     nullptr, nullptr, nullptr);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        fill = red;
        ui.PumpUntilIdle();
        ASSERT_EQ(PaintScreenPixel(150, 100), RGB(255, 0, 0));

        int step = 0;
        int paintsBefore = 0;
        int paintsWhileUp = -1;
        COLORREF pixelWhileUp = 0;
        ui.SetResponder([&](HWND modal) {
            if (step == 0) {
                // Something uncovers or changes the window behind.
                fill = blue;
                paintsBefore = paints;
                InvalidateRect(behind, nullptr, TRUE);
                ++step;
                return true;
            }
            if (step == 1) {
                paintsWhileUp = paints - paintsBefore;
                pixelWhileUp = PaintScreenPixel(150, 100);
                ++step;
                if (loop == Loop::PopupMenu)
                    ui.Press(VK_ESCAPE);
                else
                    PostMessage(modal, WM_COMMAND, IDOK, 0);
                return true;
            }
            return false;
        });
        switch (loop) {
        case Loop::MessageBox: MessageBox(nullptr, "Working", "Velluna", MB_OK); break;
        case Loop::Dialog: RunOkDialog(nullptr, "Options", 200, 200); break;
        case Loop::PopupMenu: {
            HMENU menu = CreatePopupMenu();
            AppendMenu(menu, MF_STRING, 1, "One");
            TrackPopupMenu(menu, TPM_RETURNCMD, 400, 400, 0, behind, nullptr);
            DestroyMenu(menu);
            break;
        }
        }
        EXPECT_EQ(step, 2);
        EXPECT_EQ(paintsWhileUp, 1);
        EXPECT_EQ(pixelWhileUp, RGB(0, 0, 255));
        ui.SetResponder(nullptr);
        DestroyWindow(behind);
        fill = nullptr;
        DeleteObject(red);
        DeleteObject(blue);
    }
}

} // namespace

namespace {

TEST(ScreenPng, HeadlessPresenterWritesTheScreen)
{
    UiDriver ui;
    HWND w = MakeTopLevel("Velluna", 40, 40, 400, 300);
    CreateWindowEx(WS_EX_TOOLWINDOW, LoggingClass(), "Tools", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 500,
                   60, 150, 200, w, nullptr, nullptr, nullptr);
    CreateWindowEx(WS_EX_CLIENTEDGE, LoggingClass(), "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 10, 10, 200,
                   150, w, nullptr, nullptr, nullptr);
    vl::test::TempFolder dir("vl-screen-");
    ASSERT_TRUE(dir.Made());
    std::string path = dir.Path("screen.png");
    ASSERT_TRUE(vl::platform::SaveScreenPng(path.c_str()));
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char sig[8] = {};
    EXPECT_EQ(fread(sig, 1, 8, f), 8u);
    fclose(f);
    EXPECT_EQ(sig[1], 'P');
    if (getenv("VL_KEEP_SCREEN") != nullptr) {
        dir.Keep();
        printf("screen written to %s\n", path.c_str());
    }
}

} // namespace
