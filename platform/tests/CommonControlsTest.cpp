// The common controls driven by queued input and the hand-driven clock:
// trackbar drags, pages and keys with the exact WM_HSCROLL requests, ticks;
// up-down steps with UDN_DELTAPOS and the buddy; progress positions held in
// the range; tool tips shown after their delay with the owner's text and
// taken away again; image lists drawn through their masks.
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Folders.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using vl::platform::test::UiDriver;

namespace {

// One message as the owner window received it. The lParam of a WM_NOTIFY is kept as a bare number,
// since the structure behind it belongs to the sender; whatever a test needs from it is copied out
// while the message is being handled.
struct Note {
    UINT msg;
    WORD code;  // low word of wParam, or the WM_NOTIFY code
    int pos;    // high word of wParam; for UDN_DELTAPOS the position
    int delta;  // UDN_DELTAPOS only
    LPARAM lParam;
    UINT_PTR id;
};

// Filled by OwnerProc in order of arrival. It outlives a single test, so SetUp empties it, and
// tests clear it again just before the action they measure so that indexes start from there.
std::vector<Note> g_notes;
// Optional hook that sees a message before OwnerProc does. It must set the bool to claim the
// message; otherwise its result is dropped and normal handling goes on. A claimed message does not
// reach g_notes.
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool*)> g_answer;

// Records scroll requests and notifications for the tests and passes the rest on to DefWindowProc.
// Control creation and painting also send messages here, so the hook has to tolerate messages it
// does not know.
LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (g_answer) {
        bool handled = false;
        LRESULT r = g_answer(hwnd, msg, wParam, lParam, &handled);
        if (handled)
            return r;
    }
    switch (msg) {
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The cast to SHORT keeps the sign of the position: a high word of 0xFFFB reads as -5, not
        // 65531.
        g_notes.push_back({msg, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)), 0, lParam, 0});
        return 0;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // Notification codes are negative numbers held in a UINT, so a WORD keeps just their low
        // half. Comparisons need the same cast, as in static_cast<WORD>(UDN_DELTAPOS).
        Note n{msg, static_cast<WORD>(hdr->code), 0, 0, lParam, hdr->idFrom};
        // NMUPDOWN begins with an NMHDR, so the wider cast is valid only once the code has shown
        // which structure was sent.
        if (hdr->code == UDN_DELTAPOS) {
            n.pos = reinterpret_cast<const NMUPDOWN*>(lParam)->iPos;
            n.delta = reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta;
        }
        g_notes.push_back(n);
        // Zero in answer to UDN_DELTAPOS lets the step go ahead; a test that wants to refuse it
        // has to answer through g_answer.
        return 0;
    }
    default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Registers the owner's class on first use and returns its name. The class lasts beyond a single
// test, and registering the same name twice would fail, hence the static flag.
const char* OwnerClass()
{
    static bool done = false;
    if (!done) {
        WNDCLASS wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = "CommonControlsTestOwner";
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        RegisterClass(&wc);
        done = true;
    }
    return "CommonControlsTestOwner";
}

// Scroll requests as "code" or "code:pos" (thumb codes), space separated.
std::string Scrolls()
{
    // "5:100 4:100 8" reads as thumb tracked to 100, thumb released at 100, end of track. The SB_
    // codes for the same requests have the same numbers, so up-down tests can use this too.
    // Notifications are left out.
    std::string out;
    for (const Note& n : g_notes) {
        if (n.msg != WM_HSCROLL && n.msg != WM_VSCROLL)
            continue;
        if (!out.empty())
            out += ' ';
        out += std::to_string(n.code);
        if (n.code == TB_THUMBTRACK || n.code == TB_THUMBPOSITION)
            out += ":" + std::to_string(n.pos);
    }
    return out;
}

// Gives a test a visible owner window whose procedure records what the controls report, plus the
// driver for input and clock. Derived fixtures call this SetUp first, because Child needs owner_.
class CommonControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_notes.clear();
        g_answer = nullptr;
        InitCommonControls();
        vl::platform::RegisterControlClasses();  // the buddies are edits
        owner_ = CreateWindowEx(0, OwnerClass(), "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
        // Messages left over from creating and showing the window are handled here, so they do not
        // mix with the input a test queues.
        ui.PumpUntilIdle();
    }
    void TearDown() override
    {
        // A hook may capture the fixture, as the tool tip one does, so it is dropped before the
        // fixture goes away.
        g_answer = nullptr;
        EXPECT_TRUE(ui.Failures().empty());
    }

    // For a child window the menu argument carries the control id, widened through intptr_t to
    // pointer size. A failed creation is reported with EXPECT_NE because the ASSERT macros need a
    // function returning void.
    HWND Child(const char* cls, DWORD style, int x, int y, int w, int h, int id, const char* text = "")
    {
        HWND c = CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, owner_,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(c, nullptr) << cls;
        return c;
    }

    UiDriver ui;
    HWND owner_ = nullptr;
};

// ---- Trackbar ---------------------------------------------------------------------------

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
    // Asks the control for its thumb instead of assuming its geometry. The answer is in client
    // coordinates and goes stale once the position changes, so tests fetch it again before the
    // next press.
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
    // With the 183 pixels per 100 positions used in the paging test, 92 pixels come to about 50
    // positions, well inside the range from 20.
    POINT to{from.x + 92, from.y};
    ui.Drag(bar_, from, to, 4);
    ui.PumpUntilIdle();
    // THUMBTRACK for every new position, then THUMBPOSITION and ENDTRACK.
    ASSERT_GE(g_notes.size(), 3u);
    size_t n = g_notes.size();
    // Starts at the position from SetUp, so even the first tracked position has to be greater. The
    // strict comparison also rules out a repeated report of the same position. After the loop it
    // holds the final position for the checks below.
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
    // A single THUMBTRACK is expected although the pointer goes far beyond the end: once the
    // position is held at 100, further movement changes nothing and is not reported.
    EXPECT_EQ(Scrolls(), "5:100 4:100 8");
    g_notes.clear();
    from = ThumbCentre();
    // The target lies left of the window, so the bar must go on following the mouse outside its
    // own area.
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
    // Twenty pixels left of the thumb's centre is bare channel. The press pages once, 20 - 10 =
    // 10, reported as code 2, and the release adds the 8.
    ui.Click(bar_, thumb.x - 20, thumb.y);
    ui.PumpUntilIdle();
    EXPECT_EQ(Scrolls(), "2 8");
    EXPECT_EQ(SendMessage(bar_, TBM_GETPOS, 0, 0), 10);
    // Held far to the right it pages every repeat until the thumb covers the
    // pointer at about position 60.
    g_notes.clear();
    // The channel starts about 8 pixels in and spans about 183 for 100 positions, so position 60
    // is at 8 + 109 = 117 in whole pixels.
    int x = 8 + 60 * 183 / 100;
    ui.MouseDown(bar_, x, thumb.y);
    // Far longer than the paging needs. From 10 the pages go 20, 30, 40, 50, 60, which makes five
    // requests, and then stop although the button is still held.
    ui.AdvanceClock(3000);
    ui.MouseUp(bar_, x, thumb.y);
    ui.PumpUntilIdle();
    EXPECT_EQ(Scrolls(), "3 3 3 3 3 8");
    EXPECT_EQ(SendMessage(bar_, TBM_GETPOS, 0, 0), 60);
}

TEST_F(TrackbarTest, KeysMoveByLinePageAndToTheEndsThenEndTheTrackOnRelease)
{
    SetFocus(bar_);
    // The rows run in order and each continues from the position the row before left: 20, 21, 22,
    // 21, 31, 21, 100, 100, 0, 0. Reordering them changes the expected values. A key that cannot
    // move the thumb sends no move request, but its release still ends the track.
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
    // A frequency of 25 gives ticks at 25, 50 and 75, and the two ends make five. TBM_GETTIC
    // counts from zero and leaves the ends out, so index 1 is 50.
    EXPECT_EQ(SendMessage(bar_, TBM_GETNUMTICS, 0, 0), 5);
    EXPECT_EQ(SendMessage(bar_, TBM_GETTIC, 1, 0), 50);
    // The kit's way: clear, then a tick every step strictly inside the range.
    SendMessage(bar_, TBM_CLEARTICS, TRUE, 0);
    EXPECT_EQ(SendMessage(bar_, TBM_GETNUMTICS, 0, 0), 2);
    // Sets 30, 60 and 90. With the ends the count is five again, index 2 is 90, and index 3 is
    // past the last tick and answers -1.
    for (int v = 30; v < 100; v += 30)
        EXPECT_TRUE(SendMessage(bar_, TBM_SETTIC, 0, v));
    // A tick outside the range is refused and must not add to the count checked next.
    EXPECT_FALSE(SendMessage(bar_, TBM_SETTIC, 0, 150));
    EXPECT_EQ(SendMessage(bar_, TBM_GETNUMTICS, 0, 0), 5);
    EXPECT_EQ(SendMessage(bar_, TBM_GETTIC, 2, 0), 90);
    EXPECT_EQ(SendMessage(bar_, TBM_GETTIC, 3, 0), -1);
    // Each tick is drawn below the thumb at its place.
    ui.PumpUntilIdle();
    // The pixels are read back from the window, so painting has to be finished first.
    UpdateWindow(bar_);
    HDC dc = GetDC(bar_);
    RECT thumb{};
    SendMessage(bar_, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    // Index 1 is the tick at 60. The second pixel check, two pixels to the side, shows that a thin
    // line was drawn and not a filled band.
    auto x = static_cast<int>(SendMessage(bar_, TBM_GETTICPOS, 1, 0));
    EXPECT_EQ(GetPixel(dc, x, thumb.bottom + 2), GetSysColor(COLOR_BTNTEXT));
    EXPECT_NE(GetPixel(dc, x + 2, thumb.bottom + 2), GetSysColor(COLOR_BTNTEXT));
    ReleaseDC(bar_, dc);
    // A new range holds the position inside it.
    SendMessage(bar_, TBM_SETRANGE, TRUE, MAKELONG(40, 60));
    // The position was 20, below the new minimum, so it is raised to 40. Setting 75 further down
    // is held at 60 in the same way.
    EXPECT_EQ(SendMessage(bar_, TBM_GETPOS, 0, 0), 40);
    EXPECT_EQ(SendMessage(bar_, TBM_GETRANGEMIN, 0, 0), 40);
    EXPECT_EQ(SendMessage(bar_, TBM_GETRANGEMAX, 0, 0), 60);
    SendMessage(bar_, TBM_SETPOS, TRUE, 75);
    EXPECT_EQ(SendMessage(bar_, TBM_GETPOS, 0, 0), 60);
    SendMessage(bar_, TBM_SETSEL, FALSE, MAKELONG(45, 55));
    EXPECT_EQ(SendMessage(bar_, TBM_GETSELSTART, 0, 0), 45);
    EXPECT_EQ(SendMessage(bar_, TBM_GETSELEND, 0, 0), 55);
    // This answer keeps the dialog manager from using the arrow keys to change the focus; the
    // dialog test below depends on it.
    EXPECT_EQ(SendMessage(bar_, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_WANTARROWS));
}

TEST_F(TrackbarTest, VerticalTrackbarSendsVScroll)
{
    HWND v = Child(TRACKBAR_CLASS, TBS_VERT, 300, 10, 30, 150, 1010);
    SendMessage(v, TBM_SETRANGE, FALSE, MAKELONG(0, 10));
    SetFocus(v);
    // Cleared after the set-up, so exactly two notes, the line step and the end of the track,
    // belong to the key.
    g_notes.clear();
    ui.Press(VK_DOWN);
    ui.PumpUntilIdle();
    ASSERT_EQ(g_notes.size(), 2u);
    EXPECT_EQ(g_notes[0].msg, static_cast<UINT>(WM_VSCROLL));
    EXPECT_EQ(g_notes[0].code, TB_LINEDOWN);
    EXPECT_EQ(SendMessage(v, TBM_GETPOS, 0, 0), 1);
}

// Code and signed position of the scroll requests that reach SliderDialogProc. The bar's parent
// here is the dialog, so OwnerProc does not see them.
std::vector<std::pair<WORD, int>> g_dialogScrolls;

// Records the request and returns FALSE, which leaves the message to the dialog's default
// handling. TRUE for WM_INITDIALOG lets the dialog manager choose the first focus. The auto-buddy
// test uses it as a plain dialog procedure.
INT_PTR SliderDialogProc(HWND, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_HSCROLL)
        g_dialogScrolls.emplace_back(LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)));
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

TEST_F(CommonControlsTest, TrackbarOfADialogTemplateReportsToTheDialogProcedure)
{
    // The module holds dialog template 106 with the trackbar as control 1009. It has to stay
    // loaded until the dialog has been destroyed, hence the order at the end of the test.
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
    // The usual loop of a modeless dialog: IsDialogMessage gets the first look, and what it does
    // not take is translated and dispatched. The arrow key check at the end means something only
    // when the key passes through the dialog manager this way.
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
    // Waiting mouse moves can merge into one, so the queue is emptied after each. Three moves then
    // give three THUMBTRACK requests, and with THUMBPOSITION and ENDTRACK the total is the five
    // expected below. The distances grow to the left, so the positions must fall.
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
    // This bar was given no line size, so the step of one is the control's default.
    EXPECT_EQ(SendMessage(bar, TBM_GETPOS, 0, 0), pos - 1);
    DestroyWindow(dialog);
    FreeLibrary(module);
}

// ---- Up-down ------------------------------------------------------------------------------

class UpDownTest : public CommonControlsTest {
protected:
    void SetUp() override
    {
        CommonControlsTest::SetUp();
        // The edit is made 80 wide before the up-down exists, because UDM_SETBUDDY takes the
        // control's room out of it.
        edit_ = Child("EDIT", WS_BORDER | WS_TABSTOP, 10, 10, 80, 20, 2062, "0");
        spin_ = Child(UPDOWN_CLASS, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 16, 20, 2065);
        SendMessage(spin_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit_), 0);
        // The kit's call: the maximum as upper, the minimum as lower limit.
        SendMessage(spin_, UDM_SETRANGE, 0, MAKELONG(10, 0));
        // The low word of the range is the upper limit, so MAKELONG(10, 0) means 0 to 10. The
        // position starts at 8, leaving two steps before the top.
        SendMessage(spin_, UDM_SETPOS, 0, MAKELONG(8, 0));
        ui.PumpUntilIdle();
        g_notes.clear();
    }
    // Reads the edit itself, so a test sees what the control wrote there and not just the position
    // it holds.
    std::string BuddyText()
    {
        char text[32] = {};
        GetWindowText(edit_, text, sizeof text);
        return text;
    }
    // The control is 20 high with the up arrow in the upper half and the down arrow in the lower,
    // so y = 4 and y = 16 fall well inside one each.
    void ClickUp() { ui.Click(spin_, 8, 4); ui.PumpUntilIdle(); }
    void ClickDown() { ui.Click(spin_, 8, 16); ui.PumpUntilIdle(); }
    HWND edit_ = nullptr;
    HWND spin_ = nullptr;
};

TEST_F(UpDownTest, AStepAsksTheParentThenMovesWritesTheBuddyAndScrolls)
{
    EXPECT_EQ(BuddyText(), "8");
    // Aligned to the right of its buddy, which gave up the room.
    RECT e{}, s{};
    GetWindowRect(edit_, &e);
    GetWindowRect(spin_, &s);
    EXPECT_EQ(s.left, e.right);
    // The edit was 80 wide and the control 16, which leaves 64.
    EXPECT_EQ(e.right - e.left, 64);
    ClickUp();
    // The order matters: first the question with the old position 8 and the step 1, then the
    // scroll request with the new position 9, then the end of the scroll.
    ASSERT_EQ(g_notes.size(), 3u);
    EXPECT_EQ(g_notes[0].msg, static_cast<UINT>(WM_NOTIFY));
    EXPECT_EQ(g_notes[0].code, static_cast<WORD>(UDN_DELTAPOS));
    EXPECT_EQ(g_notes[0].id, 2065u);
    EXPECT_EQ(g_notes[0].pos, 8);
    EXPECT_EQ(g_notes[0].delta, 1);
    EXPECT_EQ(g_notes[1].msg, static_cast<UINT>(WM_VSCROLL));
    EXPECT_EQ(g_notes[1].code, SB_THUMBPOSITION);
    EXPECT_EQ(g_notes[1].pos, 9);
    EXPECT_EQ(g_notes[1].lParam, reinterpret_cast<LPARAM>(spin_));
    EXPECT_EQ(g_notes[2].code, SB_ENDSCROLL);
    EXPECT_EQ(BuddyText(), "9");
    // Held at the top without UDS_WRAP.
    ClickUp();
    ClickUp();
    EXPECT_EQ(BuddyText(), "10");
    // Three clicks from 8 give 9, 10 and 10: the last one has nowhere to go.
    EXPECT_EQ(LOWORD(SendMessage(spin_, UDM_GETPOS, 0, 0)), 10);
    ClickDown();
    EXPECT_EQ(BuddyText(), "9");
    // The buddy has the focus, and its arrow keys step the control.
    EXPECT_EQ(GetFocus(), edit_);
    // The key goes to the edit, which has the focus. UDS_ARROWKEYS makes the control act on it,
    // taking 9 to 8.
    ui.Press(VK_DOWN);
    ui.PumpUntilIdle();
    EXPECT_EQ(BuddyText(), "8");
}

TEST_F(UpDownTest, TheParentMayRefuseAStep)
{
    g_answer = [](HWND, UINT msg, WPARAM, LPARAM lParam, bool* handled) -> LRESULT {
        if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == UDN_DELTAPOS) {
            *handled = true;
            // A nonzero answer refuses the step. As the hook claims the notification, it is
            // missing from g_notes, while the WM_VSCROLL requests are still recorded there.
            return 1;
        }
        return 0;
    };
    ClickUp();
    EXPECT_EQ(BuddyText(), "8");
    EXPECT_EQ(LOWORD(SendMessage(spin_, UDM_GETPOS, 0, 0)), 8);
    EXPECT_EQ(Scrolls(), "4:8 8") << "the position is reported all the same";
}

TEST_F(UpDownTest, PositionReadsTheBuddysText)
{
    // The rows run in order. Text that is no number, is beyond the limit of 10 or is empty sets
    // the error in the high word, and the low word keeps the last good position, 7. The final "0"
    // shows that a real zero is not taken for a failure.
    struct Case {
        const char* text;
        int pos;
        bool error;
    } cases[] = {{"7", 7, false}, {"abc", 7, true}, {"11", 7, true}, {"", 7, true}, {"0", 0, false}};
    for (const Case& c : cases) {
        SetWindowText(edit_, c.text);
        LRESULT r = SendMessage(spin_, UDM_GETPOS, 0, 0);
        EXPECT_EQ(static_cast<SHORT>(LOWORD(r)), c.pos) << c.text;
        EXPECT_EQ(HIWORD(r) != 0, c.error) << c.text;
    }
    // A step starts from what the buddy says.
    SetWindowText(edit_, "3");
    // The position last read was 0, so a result of 4 and not 1 proves that the step began from the
    // text "3".
    ClickUp();
    EXPECT_EQ(BuddyText(), "4");
}

TEST_F(UpDownTest, WrapReversedRangeHeldRepeatAndThousands)
{
    HWND wrap = Child(UPDOWN_CLASS, UDS_WRAP, 200, 10, 16, 20, 3000);
    SendMessage(wrap, UDM_SETRANGE, 0, MAKELONG(3, 0));
    // The position sits on the upper limit 3, so with UDS_WRAP a step up lands on the lower limit
    // 0.
    SendMessage(wrap, UDM_SETPOS, 0, 3);
    ui.Click(wrap, 8, 4);
    ui.PumpUntilIdle();
    EXPECT_EQ(LOWORD(SendMessage(wrap, UDM_GETPOS, 0, 0)), 0);
    // Without a range the up arrow goes towards the upper limit 0.
    HWND plain = Child(UPDOWN_CLASS, 0, 240, 10, 16, 20, 3001);
    // The default limits are reversed, lower 100 and upper 0, so a step up lowers the value: 50
    // becomes 49 and the reported delta is -1.
    SendMessage(plain, UDM_SETPOS, 0, 50);
    g_notes.clear();
    ui.Click(plain, 8, 4);
    ui.PumpUntilIdle();
    EXPECT_EQ(LOWORD(SendMessage(plain, UDM_GETPOS, 0, 0)), 49);
    ASSERT_FALSE(g_notes.empty());
    EXPECT_EQ(g_notes[0].delta, -1);
    // Held, the button repeats on the clock.
    g_notes.clear();
    ui.MouseDown(plain, 8, 16);
    // The press itself steps once, 49 to 50, and nothing repeats up to 499 ms. After 700 ms in
    // all, three repeats have brought it to 53.
    ui.AdvanceClock(499);
    EXPECT_EQ(LOWORD(SendMessage(plain, UDM_GETPOS, 0, 0)), 50);
    ui.AdvanceClock(201);
    EXPECT_EQ(LOWORD(SendMessage(plain, UDM_GETPOS, 0, 0)), 53);
    ui.MouseUp(plain, 8, 16);
    ui.PumpUntilIdle();
    EXPECT_EQ(Scrolls(), "4:50 4:51 4:52 4:53 8");
    // Large values are grouped unless UDS_NOTHOUSANDS.
    SendMessage(spin_, UDM_SETRANGE32, 0, 5000);
    // UDM_SETRANGE32 takes the lower limit first, here 0 to 5000. Since the position is read from
    // the buddy's text, the last check also needs the control to read "1,234" back with its
    // separator.
    SendMessage(spin_, UDM_SETPOS, 0, 1234);
    EXPECT_EQ(BuddyText(), "1,234");
    EXPECT_EQ(LOWORD(SendMessage(spin_, UDM_GETPOS, 0, 0)), 1234);
}

TEST_F(CommonControlsTest, AutoBuddyOfADialogTemplateIsTheControlBeforeIt)
{
    vl::platform::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.cx = 120;
    t.cy = 60;
    t.caption = "Spin";
    auto item = [](const char* cls, int id, DWORD style, SHORT x) {
        vl::platform::DialogItemTemplate i;
        i.className = cls;
        i.id = id;
        i.style = WS_CHILD | WS_VISIBLE | style;
        i.x = x;
        i.y = 4;
        i.cx = 30;
        i.cy = 12;
        return i;
    };
    // The order of the items decides the buddy. The first edit is a decoy: the control must pick
    // 2100, directly before it, and not the first edit it finds. Its own x is 0 because
    // UDS_ALIGNRIGHT moves it to the buddy.
    t.items = {item("EDIT", 2099, WS_BORDER | WS_TABSTOP, 4), item("EDIT", 2100, WS_BORDER | WS_TABSTOP, 50),
               item(UPDOWN_CLASS, 2106, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0)};
    HWND dialog = CreateDialogIndirectParam(nullptr, &t, owner_, SliderDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    HWND spin = GetDlgItem(dialog, 2106);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(spin, UDM_GETBUDDY, 0, 0)), GetDlgItem(dialog, 2100));
    SendMessage(spin, UDM_SETRANGE, 0, MAKELONG(255, 0));
    SendMessage(spin, UDM_SETPOS, 0, 200);
    char text[16] = {};
    GetDlgItemText(dialog, 2100, text, sizeof text);
    EXPECT_STREQ(text, "200");
    DestroyWindow(dialog);
}

// ---- Progress bar -------------------------------------------------------------------------

TEST_F(CommonControlsTest, ProgressPositionsAreHeldInsideTheRange)
{
    HWND bar = Child(PROGRESS_CLASS, PBS_SMOOTH, 10, 10, 202, 20, 1002);
    // The rows run in order on one bar, and each relies on the state left by the last. With a step
    // of 40 the bar goes 0, 40, 80; the next step would be 120, past 100, and lands on 0, not on
    // the remainder 20. The new range 10 to 50 then pulls 90 down to 50.
    struct Case {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        // What the message itself returns: the position before the change for PBM_SETPOS,
        // PBM_DELTAPOS and PBM_STEPIT, the former step (10 by default) for PBM_SETSTEP, and the
        // former limits packed in one value for PBM_SETRANGE.
        LRESULT answer;
        int pos;
    } cases[] = {
        {PBM_SETPOS, 40, 0, 0, 40},
        {PBM_SETPOS, 150, 0, 40, 100},
        {PBM_SETPOS, static_cast<WPARAM>(-5), 0, 100, 0},
        {PBM_DELTAPOS, 30, 0, 0, 30},
        {PBM_DELTAPOS, static_cast<WPARAM>(-50), 0, 30, 0},
        {PBM_SETSTEP, 40, 0, 10, 0},
        {PBM_STEPIT, 0, 0, 0, 40},
        {PBM_STEPIT, 0, 0, 40, 80},
        {PBM_STEPIT, 0, 0, 80, 0},  // past the end it starts over
        {PBM_SETPOS, 90, 0, 0, 90},
        {PBM_SETRANGE, 0, MAKELPARAM(10, 50), MAKELONG(0, 100), 50},
        {PBM_SETPOS, 5, 0, 50, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SendMessage(bar, c.msg, c.wParam, c.lParam), c.answer) << "message " << c.msg;
        EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), c.pos) << "message " << c.msg;
    }
    PBRANGE range{};
    // TRUE asks for the lower limit as the return value; the upper one is read from the structure.
    EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 10);
    EXPECT_EQ(range.iHigh, 50);
    // Half way fills half of the well.
    SendMessage(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendMessage(bar, PBM_SETPOS, 50, 0);
    ui.PumpUntilIdle();
    HDC dc = GetDC(bar);
    // The bar is 202 wide, so half way is near x = 101. The two samples lie well to either side of
    // that edge.
    EXPECT_EQ(GetPixel(dc, 50, 10), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(GetPixel(dc, 150, 10), GetSysColor(COLOR_BTNFACE));
    ReleaseDC(bar, dc);
}

// ---- Tool tips ----------------------------------------------------------------------------

class ToolTipTest : public CommonControlsTest {
protected:
    void SetUp() override
    {
        CommonControlsTest::SetUp();
        // Stands in for an owner that supplies tip texts on request, in three forms by tool id.
        // Messages other than TTN_NEEDTEXT leave the bool false and go on to OwnerProc.
        g_answer = [this](HWND, UINT msg, WPARAM, LPARAM lParam, bool* handled) -> LRESULT {
            if (msg != WM_NOTIFY)
                return 0;
            // The cast is made before the code is known, so just the leading NMHDR may be read
            // until the check below has passed.
            auto* ttt = reinterpret_cast<TOOLTIPTEXT*>(lParam);
            if (ttt->hdr.code != TTN_NEEDTEXT)
                return 0;
            // Remembers each request, so tests can tell whether and when the owner was asked.
            asked_.push_back(ttt->hdr.idFrom);
            *handled = true;
            if (ttt->hdr.idFrom == 7) {
                // Copied into the notification's own small buffer, so the text has to stay short.
                // The other two answers set a pointer instead.
                std::strcpy(ttt->szText, "Crop the picture");
            } else if (ttt->hdr.idFrom == 8) {
                ttt->lpszText = const_cast<LPSTR>("Rotate");
            } else if (module_ != nullptr) {
                // A string of a resource module, as panel buttons answer.
                ttt->hinst = module_;
                ttt->lpszText = const_cast<LPSTR>(MAKEINTRESOURCE(2));
            }
            return 1;
        };
        // Created with no size: the control has to fit itself to its text when it shows.
        // TTS_ALWAYSTIP lets it show even when the owner is not the active window.
        tip_ = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, owner_,
                              nullptr, nullptr, nullptr);
        ASSERT_NE(tip_, nullptr);
        // The two tools leave a gap from x = 60 to x = 100, which the tests use as a place that
        // belongs to no tool.
        AddTool(7, RECT{10, 10, 60, 40});
        AddTool(8, RECT{100, 10, 150, 40});
    }
    void TearDown() override
    {
        // The base class drops the hook first; after that nothing can hand out a string of the
        // module any more, and it can be freed.
        CommonControlsTest::TearDown();
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    // LPSTR_TEXTCALLBACK makes the tip ask the owner for the text when it needs it. With
    // TTF_SUBCLASS the tip watches the owner's mouse messages by itself; without it they have to
    // be passed in by TTM_RELAYEVENT.
    void AddTool(UINT_PTR id, RECT r, UINT flags = TTF_SUBCLASS)
    {
        TOOLINFO ti{};
        ti.cbSize = sizeof ti;
        ti.uFlags = flags;
        ti.hwnd = owner_;
        ti.uId = id;
        ti.rect = r;
        ti.lpszText = LPSTR_TEXTCALLBACK;
        ASSERT_TRUE(SendMessage(tip_, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
    }
    bool Shown() { return IsWindowVisible(tip_) != FALSE; }
    std::string TipText()
    {
        char text[128] = {};
        GetWindowText(tip_, text, sizeof text);
        return text;
    }
    HWND tip_ = nullptr;
    HMODULE module_ = nullptr;
    std::vector<UINT_PTR> asked_;
};

TEST_F(ToolTipTest, ShowsTheOwnersTextAfterTheInitialDelayAndGoesAfterTheAutoPop)
{
    ui.MoveMouse(owner_, 20, 20);
    ui.PumpUntilIdle();
    ui.MoveMouse(owner_, 25, 22);  // moving within the tool does not restart the wait
    ui.AdvanceClock(499);
    EXPECT_FALSE(Shown());
    // The owner is asked when the tip is about to show, not when the wait begins.
    EXPECT_TRUE(asked_.empty());
    ui.AdvanceClock(1);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(TipText(), "Crop the picture");
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], 7u);
    // The popup sits below the pointer, painted in the info colours.
    RECT r{};
    GetWindowRect(tip_, &r);
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_GT(r.top, cursor.y);
    // The window was made zero wide, so this width can only come from measuring the text.
    EXPECT_GT(r.right - r.left, 40);
    HDC dc = GetDC(tip_);
    EXPECT_EQ(GetPixel(dc, 2, 1), GetSysColor(COLOR_INFOBK));
    ReleaseDC(tip_, dc);
    // Gone after the auto-pop delay, and not back while the pointer stays.
    ui.AdvanceClock(4999);
    EXPECT_TRUE(Shown());
    ui.AdvanceClock(1);
    EXPECT_FALSE(Shown());
    // Still inside the first tool, and the 2000 ms that follow are far more than the initial
    // delay, so a tip that started over on any movement would be seen.
    ui.MoveMouse(owner_, 30, 22);
    ui.AdvanceClock(2000);
    EXPECT_FALSE(Shown());
    // Leaving and coming back starts it over.
    ui.MoveMouse(owner_, 80, 80);
    // The queue is emptied while the pointer is outside, so that leaving the tool is noticed
    // before the pointer returns.
    ui.PumpUntilIdle();
    ui.MoveMouse(owner_, 20, 20);
    ui.AdvanceClock(500);
    EXPECT_TRUE(Shown());
}

TEST_F(ToolTipTest, LeavingClickingAndMovingOnToAnotherTool)
{
    ui.MoveMouse(owner_, 20, 20);
    ui.AdvanceClock(500);
    ASSERT_TRUE(Shown());
    // The next tool's tip follows after the short reshow delay.
    ui.MoveMouse(owner_, 120, 20);
    ui.PumpUntilIdle();
    EXPECT_FALSE(Shown());
    // 100 ms are enough here, against 500 for the first tip.
    ui.AdvanceClock(100);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(TipText(), "Rotate");
    // A click takes it away.
    ui.Click(owner_, 120, 20);
    ui.PumpUntilIdle();
    EXPECT_FALSE(Shown());
    // The pointer is still over the tool. Twice the initial delay passes without the tip coming
    // back.
    ui.AdvanceClock(1000);
    EXPECT_FALSE(Shown());
    // Off every tool nothing shows; a pending tip is forgotten.
    ui.MoveMouse(owner_, 20, 20);
    // Only 300 of the 500 ms have gone by when the pointer leaves; the next 1000 run well past the
    // moment the tip was due.
    ui.AdvanceClock(300);
    ui.MoveMouse(owner_, 300, 300);
    ui.AdvanceClock(1000);
    EXPECT_FALSE(Shown());
}

TEST_F(ToolTipTest, DelaysActivationHitTestRelayAndResourceText)
{
    // The delay is the low word of the last argument. This setting stays in force for the rest of
    // the test, including the relayed tool at the end.
    SendMessage(tip_, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELONG(200, 0));
    EXPECT_EQ(SendMessage(tip_, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 200);
    ui.MoveMouse(owner_, 20, 20);
    ui.AdvanceClock(200);
    EXPECT_TRUE(Shown());
    SendMessage(tip_, TTM_ACTIVATE, FALSE, 0);
    // Hidden by the message itself, with no clock time passing.
    EXPECT_FALSE(Shown());
    ui.MoveMouse(owner_, 120, 20);
    ui.AdvanceClock(1000);
    EXPECT_FALSE(Shown());
    SendMessage(tip_, TTM_ACTIVATE, TRUE, 0);

    TTHITTESTINFO hit{};
    hit.hwnd = owner_;
    // The point is in client coordinates of the owner and inside the second tool; x = 80 further
    // down lies in the gap between the two.
    hit.pt = POINT{120, 30};
    hit.ti.cbSize = sizeof(TOOLINFO);
    ASSERT_TRUE(SendMessage(tip_, TTM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    EXPECT_EQ(hit.ti.uId, 8u);
    EXPECT_EQ(hit.ti.lpszText, LPSTR_TEXTCALLBACK);
    hit.pt = POINT{80, 30};
    EXPECT_FALSE(SendMessage(tip_, TTM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));

    // Without subclassed tools the window is given back its own procedure.
    for (UINT_PTR id : {7, 8}) {
        // A tool is found by its window and id together, so the rectangle and text can stay empty.
        TOOLINFO gone{};
        gone.cbSize = sizeof gone;
        gone.hwnd = owner_;
        gone.uId = id;
        SendMessage(tip_, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&gone));
    }
    EXPECT_EQ(GetWindowLong(owner_, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(OwnerProc));

    // A tool fed by TTM_RELAYEVENT whose owner answers with a string resource.
    module_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_test_resources.so").c_str());
    ASSERT_NE(module_, nullptr);
    // Neither 7 nor 8, so the hook answers with string 2 of the module, which has to be loaded
    // before the tip asks. Flags of 0 leave the owner without a subclass.
    AddTool(9, RECT{10, 100, 60, 140}, 0);
    // One tool left also confirms that the loop above removed the other two.
    EXPECT_EQ(SendMessage(tip_, TTM_GETTOOLCOUNT, 0, 0), 1);
    ui.MoveMouse(owner_, 20, 110);
    ui.AdvanceClock(1000);
    EXPECT_FALSE(Shown()) << "nothing relayed, nothing shown";
    POINT p{20, 110};
    ClientToScreen(owner_, &p);
    // MSG carries the point twice: in client coordinates in lParam and in screen coordinates in
    // pt, hence the ClientToScreen above.
    MSG relayed{owner_, WM_MOUSEMOVE, 0, MAKELPARAM(20, 110), 0, p};
    SendMessage(tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
    ui.AdvanceClock(200);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(TipText(), "Velluna test");
    // Removing the tool that shows takes its tip away.
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = owner_;
    ti.uId = 9;
    SendMessage(tip_, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(SendMessage(tip_, TTM_GETTOOLCOUNT, 0, 0), 0);
}

TEST_F(ToolTipTest, ToolsThatAreWindowsAndFixedTexts)
{
    HWND button = Child("BUTTON", BS_PUSHBUTTON, 200, 100, 80, 24, 42, "Go");
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    // TTF_IDISHWND makes uId a window handle: the whole button is the tool, so no rectangle is
    // given.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = owner_;
    ti.uId = reinterpret_cast<UINT_PTR>(button);
    ti.lpszText = const_cast<LPSTR>("Start the show");
    ASSERT_TRUE(SendMessage(tip_, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
    ui.MoveMouse(button, 10, 10);
    ui.AdvanceClock(500);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(TipText(), "Start the show");
    // A tool with a fixed text needs no TTN_NEEDTEXT, so the owner must not have been asked.
    EXPECT_TRUE(asked_.empty());
    // A new text shows at once on the tip that is up.
    ti.lpszText = const_cast<LPSTR>("Stop the show");
    // The same structure is sent again, so its window and id still name the tool and only the text
    // differs.
    SendMessage(tip_, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(TipText(), "Stop the show");
    // Moving the pointer off the button hides the tip.
    ui.MoveMouse(owner_, 400, 300);
    ui.AdvanceClock(200);
    EXPECT_FALSE(Shown());
    // The subclassed button still works as a button.
    g_answer = nullptr;
    ui.Click(button, 10, 10);
    ui.PumpUntilIdle();
    // A push button takes the focus when pressed, so this shows that the mouse messages still
    // reach the button's own procedure.
    EXPECT_EQ(GetFocus(), button);
}

// ---- Image lists --------------------------------------------------------------------------

class ImageListTest : public ::testing::Test {
protected:
    static constexpr COLORREF kRed = RGB(255, 0, 0);
    static constexpr COLORREF kBlue = RGB(0, 0, 255);
    static constexpr COLORREF kKey = RGB(255, 0, 255);
    static constexpr COLORREF kGreen = RGB(0, 128, 0);

    void SetUp() override
    {
        dc_ = CreateCompatibleDC(nullptr);
        target_ = CreateBitmap(32, 16, 1, 32, nullptr);
        // The bitmap the DC came with is kept, because target_ can be deleted only after it has
        // been selected out again.
        old_ = SelectObject(dc_, target_);
        // A strip of two 8 x 8 images: red with a key-coloured left half, and blue.
        strip_ = CreateBitmap(16, 8, 1, 32, nullptr);
        HDC s = CreateCompatibleDC(nullptr);
        HGDIOBJ o = SelectObject(s, strip_);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                SetPixel(s, x, y, x >= 8 ? kBlue : x < 4 ? kKey : kRed);
        // A bitmap can be selected into just one DC at a time, so the strip is released here
        // before the image list functions get it.
        SelectObject(s, o);
        DeleteDC(s);
    }
    void TearDown() override
    {
        SelectObject(dc_, old_);
        DeleteObject(target_);
        DeleteObject(strip_);
        DeleteDC(dc_);
    }
    // Fills the whole 32 x 16 target, so that pixels an image leaves alone can be told apart from
    // those it draws.
    void Clear(COLORREF c)
    {
        HBRUSH b = CreateSolidBrush(c);
        RECT r{0, 0, 32, 16};
        FillRect(dc_, &r, b);
        DeleteObject(b);
    }
    HDC dc_ = nullptr;
    HBITMAP target_ = nullptr;
    HGDIOBJ old_ = nullptr;
    HBITMAP strip_ = nullptr;
};

TEST_F(ImageListTest, MaskColourDrawsTransparentAndOnTheBackgroundColour)
{
    HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR32 | ILC_MASK, 2, 0);
    ASSERT_NE(list, nullptr);
    // The answer is the index of the first image added. The strip is 16 wide and an image 8, so
    // one call adds two.
    EXPECT_EQ(ImageList_AddMasked(list, strip_, kKey), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    struct Case {
        UINT style;
        COLORREF bk;
        // Green means the target shows through. Only ILD_NORMAL together with a real background
        // colour fills these pixels; ILD_TRANSPARENT ignores the colour, and CLR_NONE leaves
        // nothing to fill with.
        COLORREF keyPixel;  // where the image has the mask colour
    } cases[] = {
        {ILD_TRANSPARENT, CLR_NONE, kGreen},
        {ILD_NORMAL, CLR_NONE, kGreen},
        {ILD_NORMAL, RGB(192, 192, 192), RGB(192, 192, 192)},
        {ILD_TRANSPARENT, RGB(192, 192, 192), kGreen},
    };
    for (const Case& c : cases) {
        Clear(kGreen);
        ImageList_SetBkColor(list, c.bk);
        ASSERT_TRUE(ImageList_Draw(list, 0, dc_, 4, 4, c.style));
        // The image is drawn at (4, 4), so target pixel (5, 6) is image pixel (1, 2) in the
        // key-coloured half, and (10, 6) is (6, 2) in the red half. The image covers x from 4 to
        // 11, which puts 3 and 12 just outside.
        EXPECT_EQ(GetPixel(dc_, 5, 6), c.keyPixel) << "style " << c.style;
        EXPECT_EQ(GetPixel(dc_, 10, 6), kRed) << "style " << c.style;
        EXPECT_EQ(GetPixel(dc_, 3, 6), kGreen) << "outside the image";
        EXPECT_EQ(GetPixel(dc_, 12, 6), kGreen) << "outside the image";
    }
    // The second image has no key colour at all.
    Clear(kGreen);
    ImageList_Draw(list, 1, dc_, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(GetPixel(dc_, 0, 0), kBlue);
    EXPECT_EQ(GetPixel(dc_, 7, 7), kBlue);
    // The mask alone: black where the image is, white where it is not.
    Clear(kGreen);
    ImageList_Draw(list, 0, dc_, 0, 0, ILD_MASK);
    EXPECT_EQ(GetPixel(dc_, 1, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc_, 6, 1), RGB(0, 0, 0));
    // The list holds images 0 and 1, so index 2 is the first one past the end and the draw has to
    // fail.
    EXPECT_FALSE(ImageList_Draw(list, 2, dc_, 0, 0, ILD_NORMAL));
    EXPECT_TRUE(ImageList_Destroy(list));
    // A destroyed handle is expected to be recognised: the second destroy reports failure and the
    // count is 0.
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
}

TEST_F(ImageListTest, UnmaskedListsAndExplicitMasks)
{
    HIMAGELIST plain = ImageList_Create(8, 8, ILC_COLOR32, 1, 1);
    // The list was made without ILC_MASK, so it has nowhere to record which pixels had the key
    // colour and keeps them as ordinary ones.
    EXPECT_EQ(ImageList_AddMasked(plain, strip_, kKey), 0);
    Clear(kGreen);
    ImageList_Draw(plain, 0, dc_, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(GetPixel(dc_, 1, 1), kKey) << "no mask: drawn as it is";
    ImageList_Destroy(plain);

    // A monochrome mask whose 1 bits mark the bottom half transparent.
    BYTE bits[2 * 8] = {};  // rows of 16 bits, word aligned
    // A row of 16 pixels takes two bytes, so row 4 starts at byte 8. Rows 4 to 7 are set to ones,
    // rows 0 to 3 stay zero and are drawn.
    for (int y = 4; y < 8; ++y)
        bits[y * 2] = bits[y * 2 + 1] = 0xFF;
    HBITMAP mask = CreateBitmap(16, 8, 1, 1, bits);
    HIMAGELIST masked = ImageList_Create(8, 8, ILC_COLOR32 | ILC_MASK, 2, 2);
    EXPECT_EQ(ImageList_Add(masked, strip_, mask), 0);
    // The first call used indexes 0 and 1, so this one starts at 2. The list was created with room
    // for two images and has to grow to hold four.
    EXPECT_EQ(ImageList_Add(masked, strip_, mask), 2);
    EXPECT_EQ(ImageList_GetImageCount(masked), 4);
    Clear(kGreen);
    ImageList_Draw(masked, 3, dc_, 0, 0, ILD_TRANSPARENT);
    // Image 3 is the blue half of the second strip. Row 2 lies in the drawn part, row 6 in the
    // masked one where the target stays green.
    EXPECT_EQ(GetPixel(dc_, 2, 2), kBlue);
    EXPECT_EQ(GetPixel(dc_, 2, 6), kGreen);
    EXPECT_TRUE(ImageList_Remove(masked, 0));
    EXPECT_EQ(ImageList_GetImageCount(masked), 3);
    // An index of -1 removes whatever is left.
    EXPECT_TRUE(ImageList_Remove(masked, -1));
    EXPECT_EQ(ImageList_GetImageCount(masked), 0);
    ImageList_Destroy(masked);
    DeleteObject(mask);
    // Sizes nobody could mean are refused.
    EXPECT_EQ(ImageList_Create(0, 8, ILC_MASK, 1, 1), nullptr);
    EXPECT_EQ(ImageList_Create(8, 100000, ILC_MASK, 1, 1), nullptr);
}

TEST_F(ImageListTest, LoadedFromABitmapResource)
{
    HMODULE module = LoadLibrary((vl::platform::ProgramFolder() + "vl_test_resources.so").c_str());
    ASSERT_NE(module, nullptr);
    // Bitmap 113 is 3 x 2 pixels: three images one pixel wide.
    HIMAGELIST list = ImageList_LoadBitmap(module, MAKEINTRESOURCE(113), 1, 0, RGB(192, 192, 192));
    ASSERT_NE(list, nullptr);
    // Three pixels of width at one pixel per image make three. The height is not passed in but
    // comes from the bitmap, as the size check below shows.
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    EXPECT_EQ(cx, 1);
    EXPECT_EQ(cy, 2);
    ImageList_Destroy(list);
    EXPECT_EQ(ImageList_LoadBitmap(module, MAKEINTRESOURCE(9999), 1, 0, CLR_NONE), nullptr);
    // An image width of 4 does not fit even once into the 3 pixels of the bitmap, so no list is
    // made.
    EXPECT_EQ(ImageList_LoadBitmap(module, MAKEINTRESOURCE(113), 4, 0, CLR_NONE), nullptr);
    FreeLibrary(module);
}

TEST(CommonControlsInit, RegistersTheClassesOnlyForAWellFormedRequest)
{
    // The class flags are valid ones, so the wrong structure size is what makes this request fail.
    INITCOMMONCONTROLSEX bad{3, ICC_BAR_CLASSES};
    EXPECT_FALSE(InitCommonControlsEx(&bad));
    INITCOMMONCONTROLSEX good{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    EXPECT_TRUE(InitCommonControlsEx(&good));
    for (const char* cls : {TRACKBAR_CLASS, UPDOWN_CLASS, PROGRESS_CLASS, TOOLTIPS_CLASS, "SCROLLBAR"}) {
        WNDCLASS wc{};
        EXPECT_TRUE(GetClassInfo(nullptr, cls, &wc)) << cls;
    }
}

} // namespace
