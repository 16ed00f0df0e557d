// Trackbars driven by queued input: thumb drags, channel pages and keys with
// the exact WM_HSCROLL / WM_VSCROLL requests, ticks, range and selection, and
// a trackbar of a dialog template reporting to the dialog procedure.
#include "CommonControlsFixture.h"

#include "platform/win/Dialogs.h"
#include "platform/win/Folders.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/Resources.h"

#include <utility>

using namespace vl::platform::testing;

namespace {

class TrackbarTest : public CommonControlsTest {
protected:
    void SetUp() override
    {
        CommonControlsTest::SetUp();
        // Made the way the dialog kit sets a trackbar up.
        bar_ = Child(TRACKBAR_CLASS, TBS_AUTOTICKS | WS_TABSTOP, 10, 10, 200, 30, 1009);
        SendMessage(bar_, TBM_SETRANGEMIN, FALSE, 0);
        SendMessage(bar_, TBM_SETRANGEMAX, FALSE, 100);
        SendMessage(bar_, TBM_SETPOS, TRUE, 20);
        SendMessage(bar_, TBM_SETLINESIZE, 0, 1);
        SendMessage(bar_, TBM_SETPAGESIZE, 0, 10);
        ui.PumpUntilIdle();
    }
    POINT ThumbCentre()
    {
        RECT r{};
        SendMessage(bar_, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&r));
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    HWND bar_ = nullptr;
};

TEST_F(TrackbarTest, DraggedThumbTracksThenReportsItsPositionAndEndsTheTrack)
{
    POINT from = ThumbCentre();
    POINT to{from.x + 92, from.y};
    ui.Drag(bar_, from, to, 4);
    ui.PumpUntilIdle();
    // THUMBTRACK for every new position, then THUMBPOSITION and ENDTRACK.
    ASSERT_GE(g_notes.size(), 3u);
    size_t n = g_notes.size();
    int last = 20;
    for (size_t i = 0; i + 2 < n; ++i) {
        EXPECT_EQ(g_notes[i].code, TB_THUMBTRACK);
        EXPECT_GT(g_notes[i].pos, last);
        last = g_notes[i].pos;
    }
    EXPECT_EQ(g_notes[n - 2].code, TB_THUMBPOSITION);
    EXPECT_EQ(g_notes[n - 2].pos, last);
    EXPECT_EQ(g_notes[n - 1].code, TB_ENDTRACK);
    for (const Note& note : g_notes) {
        EXPECT_EQ(note.msg, static_cast<UINT>(WM_HSCROLL));
        EXPECT_EQ(note.lParam, reinterpret_cast<LPARAM>(bar_));
    }
    EXPECT_EQ(SendMessage(bar_, TBM_GETPOS, 0, 0), last);
    // The thumb stays under the pointer, and the clicked slider has the focus.
    EXPECT_NEAR(ThumbCentre().x, to.x, 1);
    EXPECT_EQ(GetFocus(), bar_);
}

TEST_F(TrackbarTest, DragsPastEitherEndStopAtTheRange)
{
    POINT from = ThumbCentre();
    ui.Drag(bar_, from, POINT{from.x + 500, from.y}, 2);
    ui.PumpUntilIdle();
    EXPECT_EQ(Scrolls(), "5:100 4:100 8");
    g_notes.clear();
    from = ThumbCentre();
    ui.Drag(bar_, from, POINT{-300, from.y}, 1);
    ui.PumpUntilIdle();
    EXPECT_EQ(Scrolls(), "5:0 4:0 8");
    // A press on the thumb without a move still reports and ends.
    g_notes.clear();
    from = ThumbCentre();
    ui.Click(bar_, from.x, from.y);
    ui.PumpUntilIdle();
    EXPECT_EQ(Scrolls(), "4:0 8");
}

TEST_F(TrackbarTest, ChannelPressPagesTowardsThePointerUntilTheThumbGetsThere)
{
    POINT thumb = ThumbCentre();
    ui.Click(bar_, thumb.x - 20, thumb.y);
    ui.PumpUntilIdle();
    EXPECT_EQ(Scrolls(), "2 8");
    EXPECT_EQ(SendMessage(bar_, TBM_GETPOS, 0, 0), 10);
    // Held far to the right it pages every repeat until the thumb covers the
    // pointer at about position 60.
    g_notes.clear();
    int x = 8 + 60 * 183 / 100;
    ui.MouseDown(bar_, x, thumb.y);
    ui.AdvanceClock(3000);
    ui.MouseUp(bar_, x, thumb.y);
    ui.PumpUntilIdle();
    EXPECT_EQ(Scrolls(), "3 3 3 3 3 8");
    EXPECT_EQ(SendMessage(bar_, TBM_GETPOS, 0, 0), 60);
}

TEST_F(TrackbarTest, KeysMoveByLinePageAndToTheEndsThenEndTheTrackOnRelease)
{
    SetFocus(bar_);
    struct Case {
        UINT vk;
        const char* scrolls;
        int pos;
    } cases[] = {
        {VK_RIGHT, "1 8", 21}, {VK_DOWN, "1 8", 22}, {VK_LEFT, "0 8", 21}, {VK_NEXT, "3 8", 31},
        {VK_PRIOR, "2 8", 21}, {VK_END, "7 8", 100}, {VK_RIGHT, "8", 100},  // already at the end
        {VK_HOME, "6 8", 0},   {VK_UP, "8", 0},
    };
    for (const Case& c : cases) {
        g_notes.clear();
        ui.Press(c.vk);
        ui.PumpUntilIdle();
        EXPECT_EQ(Scrolls(), c.scrolls) << "key " << c.vk;
        EXPECT_EQ(SendMessage(bar_, TBM_GETPOS, 0, 0), c.pos) << "key " << c.vk;
    }
}

TEST_F(TrackbarTest, TicksRangeAndSelection)
{
    // Automatic ticks follow the frequency; both ends always count.
    SendMessage(bar_, TBM_SETTICFREQ, 25, 0);
    EXPECT_EQ(SendMessage(bar_, TBM_GETNUMTICS, 0, 0), 5);
    EXPECT_EQ(SendMessage(bar_, TBM_GETTIC, 1, 0), 50);
    // The kit's way: clear, then a tick every step strictly inside the range.
    SendMessage(bar_, TBM_CLEARTICS, TRUE, 0);
    EXPECT_EQ(SendMessage(bar_, TBM_GETNUMTICS, 0, 0), 2);
    for (int v = 30; v < 100; v += 30)
        EXPECT_TRUE(SendMessage(bar_, TBM_SETTIC, 0, v));
    EXPECT_FALSE(SendMessage(bar_, TBM_SETTIC, 0, 150));
    EXPECT_EQ(SendMessage(bar_, TBM_GETNUMTICS, 0, 0), 5);
    EXPECT_EQ(SendMessage(bar_, TBM_GETTIC, 2, 0), 90);
    EXPECT_EQ(SendMessage(bar_, TBM_GETTIC, 3, 0), -1);
    // Each tick is drawn below the thumb at its place.
    ui.PumpUntilIdle();
    UpdateWindow(bar_);
    HDC dc = GetDC(bar_);
    RECT thumb{};
    SendMessage(bar_, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    auto x = static_cast<int>(SendMessage(bar_, TBM_GETTICPOS, 1, 0));
    EXPECT_EQ(GetPixel(dc, x, thumb.bottom + 2), GetSysColor(COLOR_BTNTEXT));
    EXPECT_NE(GetPixel(dc, x + 2, thumb.bottom + 2), GetSysColor(COLOR_BTNTEXT));
    ReleaseDC(bar_, dc);
    // A new range holds the position inside it.
    SendMessage(bar_, TBM_SETRANGE, TRUE, MAKELONG(40, 60));
    EXPECT_EQ(SendMessage(bar_, TBM_GETPOS, 0, 0), 40);
    EXPECT_EQ(SendMessage(bar_, TBM_GETRANGEMIN, 0, 0), 40);
    EXPECT_EQ(SendMessage(bar_, TBM_GETRANGEMAX, 0, 0), 60);
    SendMessage(bar_, TBM_SETPOS, TRUE, 75);
    EXPECT_EQ(SendMessage(bar_, TBM_GETPOS, 0, 0), 60);
    SendMessage(bar_, TBM_SETSEL, FALSE, MAKELONG(45, 55));
    EXPECT_EQ(SendMessage(bar_, TBM_GETSELSTART, 0, 0), 45);
    EXPECT_EQ(SendMessage(bar_, TBM_GETSELEND, 0, 0), 55);
    EXPECT_EQ(SendMessage(bar_, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_WANTARROWS));
}

TEST_F(TrackbarTest, VerticalTrackbarSendsVScroll)
{
    HWND v = Child(TRACKBAR_CLASS, TBS_VERT, 300, 10, 30, 150, 1010);
    SendMessage(v, TBM_SETRANGE, FALSE, MAKELONG(0, 10));
    SetFocus(v);
    g_notes.clear();
    ui.Press(VK_DOWN);
    ui.PumpUntilIdle();
    ASSERT_EQ(g_notes.size(), 2u);
    EXPECT_EQ(g_notes[0].msg, static_cast<UINT>(WM_VSCROLL));
    EXPECT_EQ(g_notes[0].code, TB_LINEDOWN);
    EXPECT_EQ(SendMessage(v, TBM_GETPOS, 0, 0), 1);
}

TEST_F(CommonControlsTest, TrackbarOfADialogTemplateReportsToTheDialogProcedure)
{
    HMODULE module = LoadLibrary((vl::platform::ProgramFolder() + "vl_test_resources.so").c_str());
    ASSERT_NE(module, nullptr);
    g_dialogScrolls.clear();
    HWND dialog = CreateDialogParam(module, MAKEINTRESOURCE(106), owner_, SliderDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    HWND bar = GetDlgItem(dialog, 1009);
    ASSERT_NE(bar, nullptr);
    // Set up as the dialog kit does: range without redraw, position with.
    SendMessage(bar, TBM_SETRANGEMIN, FALSE, 0);
    SendMessage(bar, TBM_SETRANGEMAX, FALSE, 255);
    SendMessage(bar, TBM_SETPOS, TRUE, 128);
    auto pump = [&] {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessage(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
    };
    pump();
    RECT thumb{};
    SendMessage(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    POINT from{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    ui.MouseDown(bar, from.x, from.y);
    pump();
    for (int dx : {10, 25, 40}) {
        ui.MoveMouse(bar, from.x - dx, from.y);
        pump();
    }
    ui.MouseUp(bar, from.x - 40, from.y);
    pump();
    ASSERT_EQ(g_dialogScrolls.size(), 5u);
    int pos = static_cast<int>(SendMessage(bar, TBM_GETPOS, 0, 0));
    EXPECT_LT(pos, 128);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(g_dialogScrolls[i].first, TB_THUMBTRACK);
    EXPECT_GT(g_dialogScrolls[0].second, g_dialogScrolls[1].second);
    EXPECT_GT(g_dialogScrolls[1].second, g_dialogScrolls[2].second);
    EXPECT_EQ(g_dialogScrolls[2].second, pos);
    EXPECT_EQ(g_dialogScrolls[3], std::make_pair(TB_THUMBPOSITION, pos));
    EXPECT_EQ(g_dialogScrolls[4].first, TB_ENDTRACK);
    EXPECT_EQ(GetFocus(), bar);
    // The dialog manager leaves the arrow keys to the focused trackbar.
    g_dialogScrolls.clear();
    ui.Press(VK_LEFT);
    pump();
    ASSERT_EQ(g_dialogScrolls.size(), 2u);
    EXPECT_EQ(g_dialogScrolls[0].first, TB_LINEUP);
    EXPECT_EQ(g_dialogScrolls[1].first, TB_ENDTRACK);
    EXPECT_EQ(SendMessage(bar, TBM_GETPOS, 0, 0), pos - 1);
    DestroyWindow(dialog);
    FreeLibrary(module);
}

} // namespace
