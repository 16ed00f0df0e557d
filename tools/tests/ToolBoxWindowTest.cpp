// The tool box window: its buttons drawn with their icons from the icon
// strip (raised and pressed), its sizing under the small caption, mouse
// input handed to the tool palette (Ctrl-click as press and double click),
// keys going to the main window, the system menu cut to Move and Close,
// closing that hides it, and its place kept in the preferences.
#include "tools/ToolBoxWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "imaging/tests/EngineScreen.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Menu.h"
#include "prefs/PreferencesBlock.h"
#include "services/DibResources.h"
#include "services/SmallCaption.h"
#include "services/tests/ProgramDialogHost.h"
#include "tools/CurrentEngineTool.h"

namespace {

// The palette calls and the window procedure are plain functions without a context argument, so
// what they hear is collected in globals. SetUp empties them because they outlive each test.
std::vector<std::pair<uint16_t, POINT>> g_tbMouse;
int g_tbPaints = 0;
std::vector<UINT> g_tbMainKeys;

int16_t TbMouse(HWND, uint16_t message, int16_t x, int16_t y)
{
    g_tbMouse.push_back({message, POINT{x, y}});
    return 1;
}
void TbPaint(HWND, const RECT*) { ++g_tbPaints; }

// Notes the key messages and still passes everything on, so the window otherwise behaves like any
// main window.
LRESULT TbMainProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_KEYUP)
        g_tbMainKeys.push_back(msg);
    return DefWindowProc(window, msg, wParam, lParam);
}

std::vector<uint16_t> TbMessages()
{
    std::vector<uint16_t> out;
    for (const auto& m : g_tbMouse)
        out.push_back(m.first);
    return out;
}

constexpr COLORREF kTbBlack = RGB(0, 0, 0);
constexpr COLORREF kTbFace = RGB(192, 192, 192);
constexpr COLORREF kTbShadow = RGB(128, 128, 128);
constexpr COLORREF kTbWhite = RGB(255, 255, 255);

class ToolBoxWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen_.Open());
        host_ = std::make_unique<vl::test::ProgramDialogHost>(600, 400);
        ASSERT_NE(host_->Resources(), nullptr);
        WNDCLASS wc{};
        wc.lpfnWndProc = TbMainProc;
        wc.lpszClassName = "TbMain";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClass(&wc);
        main_ = CreateWindow("TbMain", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 500, 400, nullptr, nullptr,
                             nullptr, nullptr);
        ASSERT_NE(main_, nullptr);
        // The box is created as a child of this window and sends its keys here, so the main window
        // must be set before MakeBox is called.
        vl::platform::SetMainWindow(main_);
        g_tbMouse.clear();
        g_tbPaints = 0;
        g_tbMainKeys.clear();
        // The recorders stand in for the tool palette, so these tests check what the box passes on
        // and not what the palette does with it.
        SetToolBoxPaletteCalls(TbPaint, TbMouse);
        SetBitmapResourceInstance(host_->Resources());
    }
    void TearDown() override
    {
        // Everything set globally is undone here, with the calls and the resource instance cleared
        // before the host that provides the resources goes away. A later test would otherwise meet
        // this fixture's state.
        SetToolBoxPaletteCalls(nullptr, nullptr);
        SetBitmapResourceInstance(nullptr);
        SelectTool(-1);
        vl::platform::SetMainWindow(nullptr);
        ResetToolBoxWindow();
        host_.reset();
        UnregisterClass("TbMain", nullptr);
        screen_.Close();
    }
    HWND MakeBox()
    {
        HWND box = CreateToolBoxWindow(1);
        EXPECT_NE(box, nullptr);
        // Room for two columns and three rows. Neighbouring buttons share a frame line, so one
        // extra pixel is needed for the last one: 2 * 27 + 1 = 55 across and 3 * 25 + 1 = 76 down.
        SizeToolBoxWindow(box, 2 * ToolButtonWidth() + 1, 3 * ToolButtonHeight() + 1);
        ShowToolBoxWindow(box, 1);
        return box;
    }
    COLORREF At(int x, int y) const { return vl::test::WindowPixel(main_, x, y); }

    vl::test::EngineScreen screen_;
    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    vl::platform::test::UiDriver ui_;
    HWND main_ = nullptr;
};

// Each button shows its icon's cell of the strip; a pressed one shows it a
// pixel right and down, in a sunken bevel.
TEST_F(ToolBoxWindowTest, ButtonsShowTheirIconsCellsRaisedOrPressed)
{
    HGLOBAL strip = LoadBitmapResource(kToolIconsBitmap);
    ASSERT_NE(strip, nullptr);
    HDC dc = GetDC(main_);
    // The whole strip for reference, beside the buttons.
    SetDirectDibDrawing(1);
    DrawDibResource(dc, strip, 300, 0, 46, 84, 0, 0);
    SetDirectDibDrawing(0);
    struct Case {
        int16_t icon;
        int cellX, cellY;
    };
    // The strip is two icons wide, with cells of 23 by 21, and numbering starts at 1 and runs
    // along the rows: icon 6 is index 5, so column 1 and row 2, at (23, 42).
    const Case cases[] = {{1, 0, 0}, {2, 23, 0}, {3, 0, 21}, {6, 23, 42}};
    for (const Case& c : cases) {
        for (const int16_t state : {int16_t{0}, kToolButtonPressed}) {
            // Each button is drawn over the one before at the same place, so a button that left
            // part of its area unpainted would show remains of the last icon or bevel.
            const int x = 10, y = 120;
            ASSERT_EQ(DrawToolButton(nullptr, dc, c.icon, x, y, state), 1);
            // One pixel of frame and one of bevel put the icon 2 pixels in; pressing moves it by
            // one more.
            const int offset = state == kToolButtonPressed ? 3 : 2;
            int differing = 0;
            for (int dy = 0; dy < kToolIconHeight; ++dy)
                for (int dx = 0; dx < kToolIconWidth; ++dx)
                    if (At(x + offset + dx, y + offset + dy) != At(300 + c.cellX + dx, c.cellY + dy))
                        ++differing;
            EXPECT_EQ(differing, 0) << "icon " << c.icon << " state " << state;
            // The frame, and the bevel of the state.
            EXPECT_EQ(At(x + 5, y), kTbBlack);
            EXPECT_EQ(At(x, y + 5), kTbBlack);
            EXPECT_EQ(At(x + 27, y + 5), kTbBlack);
            EXPECT_EQ(At(x + 5, y + 25), kTbBlack);
            if (state == kToolButtonPressed) {
                EXPECT_EQ(At(x + 1, y + 1), kTbShadow);
                EXPECT_EQ(At(x + 5, y + 23), kTbFace);
                EXPECT_EQ(At(x + 26, y + 5), kTbFace);
            } else {
                EXPECT_EQ(At(x + 1, y + 1), kTbWhite);
                EXPECT_EQ(At(x + 5, y + 24), kTbShadow);
                EXPECT_EQ(At(x + 26, y + 5), kTbShadow);
                EXPECT_EQ(At(x + 24, y + 5), kTbFace);
            }
        }
    }
    ReleaseDC(main_, dc);
    FreeResource(strip);
    // Without a context or window nothing is drawn.
    EXPECT_EQ(DrawToolButton(nullptr, nullptr, 1, 0, 0, 0), 0);
}

TEST_F(ToolBoxWindowTest, TheBoxIsAChildWithASmallCaptionSizedToItsButtons)
{
    HWND box = MakeBox();
    ASSERT_NE(box, nullptr);
    char name[32] = "";
    GetClassName(box, name, sizeof name);
    EXPECT_STREQ(name, kToolBoxClass);
    EXPECT_EQ(GetParent(box), main_);
    EXPECT_NE(GetWindowLong(box, GWL_STYLE) & WS_CHILD, 0);
    EXPECT_EQ(GetToolBoxWindow(), box);
    EXPECT_EQ(reinterpret_cast<intptr_t>(GetProp(box, kSmallCaptionSizeProperty)), 10);
    RECT client{}, frame{};
    GetClientRect(box, &client);
    GetWindowRect(box, &frame);
    EXPECT_EQ(client.right, 55);
    EXPECT_EQ(client.bottom, 76);
    // The frame adds 2 pixels across and 12 down, which is the 10 of the caption size property and
    // 2 more.
    EXPECT_EQ(frame.right - frame.left, 55 + 2);
    EXPECT_EQ(frame.bottom - frame.top, 76 + 1 + 11);
    // The box paints through the palette.
    InvalidateRect(box, nullptr, TRUE);
    // UpdateWindow has the paint message handled before it returns, so the counter can be read
    // right after it.
    UpdateWindow(box);
    EXPECT_GT(g_tbPaints, 0);
    // Moved by a screen point; the place is kept for the next run.
    RECT mainClient{};
    GetClientRect(main_, &mainClient);
    POINT origin{0, 0};
    ClientToScreen(main_, &origin);
    // The position is a screen point packed into one value, though the box is a child window. The
    // preferences hold the same screen coordinates, not ones relative to the main window.
    MoveToolBoxWindow(box, MAKELONG(origin.x + 40, origin.y + 30));
    GetWindowRect(box, &frame);
    EXPECT_EQ(frame.left, origin.x + 40);
    EXPECT_EQ(frame.top, origin.y + 30);
    EXPECT_EQ(GetPreferences()->toolBoxX, origin.x + 40);
    EXPECT_EQ(GetPreferences()->toolBoxY, origin.y + 30);
}

TEST_F(ToolBoxWindowTest, MouseInputReachesThePaletteAndCtrlClickAlsoDoubleClicks)
{
    HWND box = MakeBox();
    struct Case {
        UINT message;
        WPARAM keys;
        std::vector<uint16_t> heard;
    };
    // Ctrl adds a double click after whatever the button message passed on, so a Ctrl double click
    // is heard as two of them. The coordinates must arrive unchanged, in the box's client area.
    const Case cases[] = {
        {WM_MOUSEMOVE, 0, {0x200}},
        {WM_LBUTTONDOWN, MK_LBUTTON, {0x201}},
        {WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, {0x201, 0x203}},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, {0x203}},
        {WM_LBUTTONDBLCLK, MK_LBUTTON | MK_CONTROL, {0x203, 0x203}},
    };
    for (const Case& c : cases) {
        // Showing the box may already have brought mouse messages, so the list is emptied before
        // each case. SendMessage returns after the message is handled, and the result can be read
        // without pumping.
        g_tbMouse.clear();
        SendMessage(box, c.message, c.keys, MAKELPARAM(30, 12));
        EXPECT_EQ(TbMessages(), c.heard) << c.message << " " << c.keys;
        ASSERT_FALSE(g_tbMouse.empty());
        EXPECT_EQ(g_tbMouse[0].second.x, 30);
        EXPECT_EQ(g_tbMouse[0].second.y, 12);
    }
    // Real input: a Ctrl-click through the queue.
    vl::platform::test::UiDriver& ui = ui_;
    g_tbMouse.clear();
    ui.KeyDown(VK_CONTROL);
    ui.Click(box, 5, 5);
    ui.KeyUp(VK_CONTROL);
    ui.PumpUntilIdle();
    const std::vector<uint16_t> heard = TbMessages();
    ASSERT_GE(heard.size(), 2u);
    // Moving the pointer to the box may be heard first, so only the last two messages are
    // compared: the press and then the added double click.
    EXPECT_EQ(heard[heard.size() - 2], 0x201);
    EXPECT_EQ(heard.back(), 0x203);
}

TEST_F(ToolBoxWindowTest, KeysGoToTheMainWindow)
{
    HWND box = MakeBox();
    SetFocus(box);
    // The messages go to the box itself; that the main window hears them, in the same order, shows
    // the box passes them on.
    SendMessage(box, WM_KEYDOWN, 'B', 0);
    SendMessage(box, WM_CHAR, 'b', 0);
    EXPECT_EQ(g_tbMainKeys, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR}));
    EXPECT_EQ(GetFocus(), main_);
}

TEST_F(ToolBoxWindowTest, TheSystemMenuHoldsMoveAndCloseOnly)
{
    HWND box = MakeBox();
    HMENU menu = GetSystemMenu(box, FALSE);
    ASSERT_NE(menu, nullptr);
    // Whatever else the menu was given goes too.
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(menu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    // Makes sure there is more in the menu than may remain, so the check below cannot pass on a
    // menu that was short to begin with.
    ASSERT_GT(GetMenuItemCount(menu), 4);
    // The menu is cut down when it is about to open, in answer to this message, so entries added
    // at any time before that are removed too.
    SendMessage(box, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        ids.push_back(GetMenuItemID(menu, i));
    // These are the system command numbers SC_MOVE (0xF010) and SC_CLOSE (0xF060), and Move has to
    // come first.
    EXPECT_EQ(ids, (std::vector<UINT>{61456, 61536}));
}

TEST_F(ToolBoxWindowTest, ClosingHidesTheBoxAndDeselectsTheTool)
{
    HWND box = MakeBox();
    SelectTool(7);
    ASSERT_EQ(GetCurrentToolRecord().toolCode, 7);
    ASSERT_TRUE(IsWindowVisible(box));
    SendMessage(box, WM_CLOSE, 0, 0);
    // The window must survive its closing, since it is hidden and not destroyed; the tool code
    // falls back to -1, the value for no tool.
    EXPECT_TRUE(IsWindow(box));
    EXPECT_FALSE(IsWindowVisible(box));
    EXPECT_EQ(GetCurrentToolRecord().toolCode, -1);
}

} // namespace
