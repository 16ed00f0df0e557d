// Up-down controls: steps asked of the parent with UDN_DELTAPOS, the buddy
// written and read, wrapping, reversed ranges, held repeats and thousands,
// and the automatic buddy of a dialog template.
#include "CommonControlsFixture.h"

#include "platform/win/Dialogs.h"

#include <string>

using namespace vl::platform::testing;

namespace {

class UpDownTest : public CommonControlsTest {
protected:
    void SetUp() override
    {
        CommonControlsTest::SetUp();
        edit_ = Child("EDIT", WS_BORDER | WS_TABSTOP, 10, 10, 80, 20, 2062, "0");
        spin_ = Child(UPDOWN_CLASS, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 16, 20, 2065);
        SendMessage(spin_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit_), 0);
        // The kit's call: the maximum as upper, the minimum as lower limit.
        SendMessage(spin_, UDM_SETRANGE, 0, MAKELONG(10, 0));
        SendMessage(spin_, UDM_SETPOS, 0, MAKELONG(8, 0));
        ui.PumpUntilIdle();
        g_notes.clear();
    }
    std::string BuddyText()
    {
        char text[32] = {};
        GetWindowText(edit_, text, sizeof text);
        return text;
    }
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
    EXPECT_EQ(e.right - e.left, 64);
    ClickUp();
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
    EXPECT_EQ(LOWORD(SendMessage(spin_, UDM_GETPOS, 0, 0)), 10);
    ClickDown();
    EXPECT_EQ(BuddyText(), "9");
    // The buddy has the focus, and its arrow keys step the control.
    EXPECT_EQ(GetFocus(), edit_);
    ui.Press(VK_DOWN);
    ui.PumpUntilIdle();
    EXPECT_EQ(BuddyText(), "8");
}

TEST_F(UpDownTest, TheParentMayRefuseAStep)
{
    g_answer = [](HWND, UINT msg, WPARAM, LPARAM lParam, bool* handled) -> LRESULT {
        if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == UDN_DELTAPOS) {
            *handled = true;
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
    ClickUp();
    EXPECT_EQ(BuddyText(), "4");
}

// An arrow is greyed only when the number the buddy shows is at that end
// of the range, however the number got there (set by the program, typed).
TEST_F(UpDownTest, TheArrowsFollowTheNumberTheBuddyShows)
{
    // Pixels of the enabled glyph's colour inside the raised edges of the
    // upper and lower buttons.
    auto darkIn = [this](bool upper) {
        RECT r{};
        GetClientRect(spin_, &r);
        HDC dc = GetDC(spin_);
        int count = 0;
        const int top = upper ? 0 : r.bottom / 2, bottom = upper ? r.bottom / 2 : r.bottom;
        for (int y = top + 2; y < bottom - 2; ++y)
            for (int x = 2; x < r.right - 2; ++x)
                if (GetPixel(dc, x, y) == GetSysColor(COLOR_BTNTEXT))
                    ++count;
        ReleaseDC(spin_, dc);
        return count;
    };
    struct Case {
        const char* text;
        bool upOn, downOn;
    } const cases[] = {{"10", false, true}, {"0", true, false}, {"5", true, true}, {"abc", true, true}};
    for (const Case& c : cases) {
        SetWindowText(edit_, c.text);
        ui.PumpUntilIdle();
        EXPECT_EQ(darkIn(true) > 0, c.upOn) << c.text;
        EXPECT_EQ(darkIn(false) > 0, c.downOn) << c.text;
    }
    // Typed into the buddy.
    SetFocus(edit_);
    SendMessage(edit_, EM_SETSEL, 0, -1);
    ui.Type("10");
    ui.PumpUntilIdle();
    EXPECT_EQ(BuddyText(), "10");
    EXPECT_EQ(darkIn(true), 0);
    EXPECT_GT(darkIn(false), 0);
}

TEST_F(UpDownTest, WrapReversedRangeHeldRepeatAndThousands)
{
    HWND wrap = Child(UPDOWN_CLASS, UDS_WRAP, 200, 10, 16, 20, 3000);
    SendMessage(wrap, UDM_SETRANGE, 0, MAKELONG(3, 0));
    SendMessage(wrap, UDM_SETPOS, 0, 3);
    ui.Click(wrap, 8, 4);
    ui.PumpUntilIdle();
    EXPECT_EQ(LOWORD(SendMessage(wrap, UDM_GETPOS, 0, 0)), 0);
    // Without a range the up arrow goes towards the upper limit 0.
    HWND plain = Child(UPDOWN_CLASS, 0, 240, 10, 16, 20, 3001);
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
    ui.AdvanceClock(499);
    EXPECT_EQ(LOWORD(SendMessage(plain, UDM_GETPOS, 0, 0)), 50);
    ui.AdvanceClock(201);
    EXPECT_EQ(LOWORD(SendMessage(plain, UDM_GETPOS, 0, 0)), 53);
    ui.MouseUp(plain, 8, 16);
    ui.PumpUntilIdle();
    EXPECT_EQ(Scrolls(), "4:50 4:51 4:52 4:53 8");
    // Large values are grouped unless UDS_NOTHOUSANDS.
    SendMessage(spin_, UDM_SETRANGE32, 0, 5000);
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

} // namespace
