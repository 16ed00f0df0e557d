// Scroll bars driven by queued input: the SCROLLBAR control's arrows, page
// areas, thumb drags, auto-repeat on the hand-driven clock and keys, and the
// frame bars of windows with WS_VSCROLL / WS_HSCROLL, each checked by the
// WM_VSCROLL / WM_HSCROLL requests their owner receives.
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Clock.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/TestDriver.h"

#include <gtest/gtest.h>

#include <utility>

#include <functional>
#include <string>
#include <vector>

using vl::platform::test::UiDriver;

namespace {

struct Scroll {
    HWND to;
    UINT msg;
    WORD code;
    int pos;
    LPARAM from;
};

std::vector<Scroll> g_scrolls;
// The client sizes the owner was told of.
std::vector<std::pair<int, int>> g_frameBarSizes;
// What the owner does with a request (an application moves the position).
std::function<void(HWND, UINT, WPARAM, LPARAM)> g_onScroll;

LRESULT ScrollOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_HSCROLL || msg == WM_VSCROLL) {
        g_scrolls.push_back({hwnd, msg, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)), lParam});
        if (g_onScroll)
            g_onScroll(hwnd, msg, wParam, lParam);
        return 0;
    }
    if (msg == WM_SIZE)
        g_frameBarSizes.push_back({LOWORD(lParam), HIWORD(lParam)});
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// "code" or "code:pos" for thumb codes, space separated.
std::string Codes()
{
    std::string out;
    for (const Scroll& s : g_scrolls) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(s.code);
        if (s.code == SB_THUMBTRACK || s.code == SB_THUMBPOSITION)
            out += ":" + std::to_string(s.pos);
    }
    return out;
}

class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_scrolls.clear();
        g_onScroll = nullptr;
        vl::platform::RegisterControlClasses();
        owner_ = vl::test::MakeOwnerWindow("Owner", 0, 0, 400, 400, ScrollOwnerProc);
        ASSERT_NE(owner_, nullptr);
        // A vertical bar 16 x 116: arrows of 16, a track of 84 with a 16-pixel thumb.
        bar_ = CreateWindowEx(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SBS_VERT, 20, 20, 16, 116,
                              owner_, reinterpret_cast<HMENU>(300), nullptr, nullptr);
        ASSERT_NE(bar_, nullptr);
        SetScrollRange(bar_, SB_CTL, 0, 10, FALSE);
        SetScrollPos(bar_, SB_CTL, 0, TRUE);
        ui.PumpUntilIdle();
    }
    void TearDown() override
    {
        g_onScroll = nullptr;
        EXPECT_TRUE(ui.Failures().empty());
    }

    // An owner that moves the bar as an application would.
    static void Follow(HWND bar, int line, int page)
    {
        g_onScroll = [bar, line, page](HWND, UINT, WPARAM wParam, LPARAM) {
            int pos = GetScrollPos(bar, SB_CTL);
            switch (LOWORD(wParam)) {
            case SB_LINEUP: pos -= line; break;
            case SB_LINEDOWN: pos += line; break;
            case SB_PAGEUP: pos -= page; break;
            case SB_PAGEDOWN: pos += page; break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION: pos = static_cast<SHORT>(HIWORD(wParam)); break;
            case SB_TOP: pos = 0; break;
            case SB_BOTTOM: pos = 10; break;
            default: return;
            }
            SetScrollPos(bar, SB_CTL, pos, TRUE);
        };
    }

    UiDriver ui;
    HWND owner_ = nullptr;
    HWND bar_ = nullptr;
};

TEST_F(ScrollBarTest, ClicksOnArrowsAndPageAreasSendTheirRequestThenEndScroll)
{
    // Thumb at position 0 lies at 16..32.
    struct Case {
        int y;
        const char* codes;
    } cases[] = {
        {5, "0 8"},     // up arrow: sent even at the minimum, the owner decides
        {110, "1 8"},   // down arrow
        {60, "3 8"},    // page area below the thumb
    };
    for (const Case& c : cases) {
        g_scrolls.clear();
        ui.Click(bar_, 8, c.y);
        ui.PumpUntilIdle();
        EXPECT_EQ(Codes(), c.codes) << "at y " << c.y;
        for (const Scroll& s : g_scrolls) {
            EXPECT_EQ(s.to, owner_);
            EXPECT_EQ(s.msg, static_cast<UINT>(WM_VSCROLL));
            EXPECT_EQ(s.from, reinterpret_cast<LPARAM>(bar_));
        }
    }
    // The bar never moves itself.
    EXPECT_EQ(GetScrollPos(bar_, SB_CTL), 0);
    // Above a thumb moved down, the page area pages up.
    SetScrollPos(bar_, SB_CTL, 10, TRUE);
    g_scrolls.clear();
    ui.Click(bar_, 8, 30);
    ui.PumpUntilIdle();
    EXPECT_EQ(Codes(), "2 8");
    // A click takes the focus of a tab-stop bar.
    EXPECT_EQ(GetFocus(), bar_);
}

TEST_F(ScrollBarTest, ThumbDragTracksThenReportsWhereItWasLetGo)
{
    int trackSeen = -1;
    g_onScroll = [&](HWND, UINT, WPARAM wParam, LPARAM) {
        if (LOWORD(wParam) == SB_THUMBTRACK) {
            SCROLLINFO si{sizeof si, SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
            GetScrollInfo(bar_, SB_CTL, &si);
            trackSeen = si.nTrackPos;
            EXPECT_EQ(si.nPos, 0) << "the position stays until the owner sets it";
        }
    };
    // Grab the thumb 4 pixels below its top and move it 34 pixels: half of
    // the 68 pixels it can travel, so position 5 of 0..10.
    ui.Drag(bar_, POINT{8, 20}, POINT{8, 54}, 4);
    ui.PumpUntilIdle();
    ASSERT_GE(g_scrolls.size(), 3u);
    EXPECT_EQ(g_scrolls[g_scrolls.size() - 2].code, SB_THUMBPOSITION);
    EXPECT_EQ(g_scrolls[g_scrolls.size() - 2].pos, 5);
    EXPECT_EQ(g_scrolls.back().code, SB_ENDSCROLL);
    int last = -1;
    for (size_t i = 0; i + 2 < g_scrolls.size(); ++i) {
        EXPECT_EQ(g_scrolls[i].code, SB_THUMBTRACK);
        EXPECT_GT(g_scrolls[i].pos, last) << "each track request is a new position";
        last = g_scrolls[i].pos;
    }
    EXPECT_EQ(last, 5);
    EXPECT_EQ(trackSeen, 5);
    EXPECT_EQ(GetScrollPos(bar_, SB_CTL), 0);

    // Dragged far past the end it stops at the maximum.
    g_scrolls.clear();
    ui.Drag(bar_, POINT{8, 20}, POINT{8, 400}, 2);
    ui.PumpUntilIdle();
    EXPECT_EQ(Codes(), "5:10 4:10 8");
}

TEST_F(ScrollBarTest, HeldArrowRepeatsOnTheClockWhileThePointerStaysOnIt)
{
    ui.MouseDown(bar_, 8, 110);
    ui.PumpUntilIdle();
    EXPECT_EQ(Codes(), "1");
    ui.AdvanceClock(199);
    EXPECT_EQ(Codes(), "1");
    ui.AdvanceClock(1);
    EXPECT_EQ(Codes(), "1 1");
    ui.AdvanceClock(100);  // then every 50 ms
    EXPECT_EQ(Codes(), "1 1 1 1");
    // Off the arrow nothing repeats; back on it goes on.
    ui.MoveMouse(bar_, 8, 60);
    ui.AdvanceClock(200);
    EXPECT_EQ(Codes(), "1 1 1 1");
    ui.MoveMouse(bar_, 8, 108);
    ui.AdvanceClock(50);
    EXPECT_EQ(Codes(), "1 1 1 1 1");
    ui.MouseUp(bar_, 8, 108);
    ui.PumpUntilIdle();
    EXPECT_EQ(Codes(), "1 1 1 1 1 8");
    ui.AdvanceClock(1000);
    EXPECT_EQ(Codes(), "1 1 1 1 1 8");
}

TEST_F(ScrollBarTest, HeldPageAreaRepeatsUntilTheThumbReachesThePointer)
{
    Follow(bar_, 1, 3);
    // Thumb top = 16 + 6.8 x position: pages of 3 reach y 80 at position 9.
    ui.MouseDown(bar_, 8, 80);
    ui.AdvanceClock(2000);
    ui.MouseUp(bar_, 8, 80);
    ui.PumpUntilIdle();
    EXPECT_EQ(Codes(), "3 3 3 8");
    EXPECT_EQ(GetScrollPos(bar_, SB_CTL), 9);
}

TEST_F(ScrollBarTest, KeysOfAFocusedBar)
{
    SetFocus(bar_);
    struct Case {
        UINT vk;
        const char* codes;
    } cases[] = {{VK_DOWN, "1 8"}, {VK_RIGHT, "1 8"}, {VK_UP, "0 8"},   {VK_NEXT, "3 8"},
                 {VK_PRIOR, "2 8"}, {VK_HOME, "6 8"}, {VK_END, "7 8"}};
    for (const Case& c : cases) {
        g_scrolls.clear();
        ui.Press(c.vk);
        ui.PumpUntilIdle();
        EXPECT_EQ(Codes(), c.codes) << "key " << c.vk;
    }
    EXPECT_EQ(SendMessage(bar_, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_WANTARROWS));
}

TEST_F(ScrollBarTest, RangePageAndPositionAreKeptConsistent)
{
    struct Case {
        int min, max, page, pos;
        int wantMax, wantPage, wantPos;
    } cases[] = {
        {0, 100, 10, 95, 100, 10, 91},   // the last page ends at the maximum
        {0, 100, 0, 150, 100, 0, 100},   // beyond the end
        {0, 100, 0, -3, 100, 0, 0},      // before the start
        {0, 9, 50, 4, 9, 10, 0},         // a page larger than the range shrinks to it
        {20, 10, 0, 0, 20, 0, 20},       // a maximum below the minimum is raised to it
    };
    for (const Case& c : cases) {
        SCROLLINFO si{sizeof si, SIF_ALL, c.min, c.max, static_cast<UINT>(c.page), c.pos, 0};
        int pos = SetScrollInfo(bar_, SB_CTL, &si, TRUE);
        SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
        ASSERT_TRUE(GetScrollInfo(bar_, SB_CTL, &got));
        EXPECT_EQ(pos, c.wantPos);
        EXPECT_EQ(got.nMin, c.min);
        EXPECT_EQ(got.nMax, c.wantMax);
        EXPECT_EQ(got.nPage, static_cast<UINT>(c.wantPage));
        EXPECT_EQ(got.nPos, c.wantPos);
    }
    // The older calls and the control's own messages agree.
    SetScrollRange(bar_, SB_CTL, -5, 5, TRUE);
    EXPECT_EQ(SetScrollPos(bar_, SB_CTL, 3, TRUE), 5) << "the new range held the position at its end";
    EXPECT_EQ(SendMessage(bar_, SBM_GETPOS, 0, 0), 3);
    int lo = 0, hi = 0;
    SendMessage(bar_, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(lo, -5);
    EXPECT_EQ(hi, 5);
    ASSERT_TRUE(GetScrollRange(bar_, SB_CTL, &lo, &hi));
    EXPECT_EQ(lo, -5);
    EXPECT_EQ(hi, 5);
}

TEST_F(ScrollBarTest, DisabledArrowsAndDisabledBarsIgnoreClicks)
{
    EXPECT_TRUE(EnableScrollBar(bar_, SB_CTL, ESB_DISABLE_DOWN));
    EXPECT_FALSE(EnableScrollBar(bar_, SB_CTL, ESB_DISABLE_DOWN)) << "no change the second time";
    ui.Click(bar_, 8, 110);
    ui.PumpUntilIdle();
    EXPECT_EQ(Codes(), "");
    ui.Click(bar_, 8, 5);
    ui.PumpUntilIdle();
    EXPECT_EQ(Codes(), "0 8");
    // Both ends off disables the control window itself.
    EnableScrollBar(bar_, SB_CTL, ESB_DISABLE_BOTH);
    EXPECT_FALSE(IsWindowEnabled(bar_));
    EnableScrollBar(bar_, SB_CTL, ESB_ENABLE_BOTH);
    EXPECT_TRUE(IsWindowEnabled(bar_));
}

TEST_F(ScrollBarTest, AlignedStylesTakeTheStandardThickness)
{
    HWND right = CreateWindowEx(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT | SBS_RIGHTALIGN, 100, 10, 50,
                                80, owner_, nullptr, nullptr, nullptr);
    HWND top = CreateWindowEx(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_HORZ | SBS_TOPALIGN, 100, 200, 120, 40,
                              owner_, nullptr, nullptr, nullptr);
    RECT r{};
    GetWindowRect(right, &r);
    MapWindowPoints(nullptr, owner_, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 134);
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(r.bottom - r.top, 80);
    GetWindowRect(top, &r);
    MapWindowPoints(nullptr, owner_, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.top, 200);
    EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYHSCROLL));
}

class FrameBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_scrolls.clear();
        g_onScroll = nullptr;
        vl::platform::RegisterControlClasses();
        window_ = vl::test::MakeOwnerWindow("Frame bars", 50, 50, 300, 250, ScrollOwnerProc,
                                            WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL);
        ASSERT_NE(window_, nullptr);
        ui.PumpUntilIdle();
    }
    void TearDown() override
    {
        g_onScroll = nullptr;
        EXPECT_TRUE(ui.Failures().empty());
    }

    // Screen point `along` pixels down the vertical bar, in its middle.
    POINT OnVerticalBar(int along)
    {
        RECT c{};
        GetClientRect(window_, &c);
        POINT p{c.right + 8, along};
        ClientToScreen(window_, &p);
        return p;
    }

    void ClickScreen(POINT p)
    {
        ui.MouseDownScreen(p);
        ui.MouseUpScreen(p);
        ui.PumpUntilIdle();
    }

    UiDriver ui;
    HWND window_ = nullptr;
};

TEST_F(FrameBarTest, ArrowAndThumbOfTheWindowBarReachTheWindowItself)
{
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
    SetScrollInfo(window_, SB_VERT, &si, TRUE);
    RECT c{};
    GetClientRect(window_, &c);
    ClickScreen(OnVerticalBar(c.bottom - 5));
    EXPECT_EQ(Codes(), "1 8");
    for (const Scroll& s : g_scrolls) {
        EXPECT_EQ(s.to, window_);
        EXPECT_EQ(s.msg, static_cast<UINT>(WM_VSCROLL));
        EXPECT_EQ(s.from, 0);
    }
    // The whole drag is queued before the bar's own loop runs it.
    g_scrolls.clear();
    int track = c.bottom - 32;
    int thumb = std::max(8, track * 10 / 100);
    ui.MouseDownScreen(OnVerticalBar(16 + 2));
    ui.MoveMouseScreen(OnVerticalBar(16 + 2 + (track - thumb)));
    ui.MouseUpScreen(OnVerticalBar(16 + 2 + (track - thumb)));
    ui.PumpUntilIdle();
    EXPECT_EQ(Codes(), "5:90 4:90 8");
    EXPECT_EQ(GetScrollPos(window_, SB_VERT), 0);
    // The thumb is drawn where the position puts it: plain face inside the
    // thumb, the track's dither outside it.
    SetScrollPos(window_, SB_VERT, 90, TRUE);
    ui.PumpUntilIdle();
    HDC dc = GetWindowDC(window_);
    POINT o{0, 0};
    ClientToScreen(window_, &o);
    RECT w{};
    GetWindowRect(window_, &w);
    int x = o.x - w.left + c.right + 8;
    int y0 = o.y - w.top;
    int inThumb = y0 + 16 + (track - thumb) + thumb / 2;
    int inTrack = y0 + 16 + 4;
    EXPECT_EQ(GetPixel(dc, x, inThumb), RGB(192, 192, 192));
    EXPECT_EQ(GetPixel(dc, x + 1, inThumb), RGB(192, 192, 192));
    EXPECT_NE(GetPixel(dc, x, inTrack), GetPixel(dc, x + 1, inTrack));
    ReleaseDC(window_, dc);
}

// A window's bars are drawn without their thumb while the window is
// disabled (a modal dialog over it, a long job): enabled again, the bars
// show their thumbs at once, not only after the next scroll.
TEST_F(FrameBarTest, BarsDrawnWhileTheWindowWasDisabledGetTheirThumbsBackWhenItIsEnabled)
{
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
    SetScrollInfo(window_, SB_VERT, &si, TRUE);
    SetScrollInfo(window_, SB_HORZ, &si, TRUE);
    ui.PumpUntilIdle();
    RECT c{};
    GetClientRect(window_, &c);
    POINT o{0, 0};
    ClientToScreen(window_, &o);
    RECT w{};
    GetWindowRect(window_, &w);
    // Two pixels side by side in the middle of each thumb, at the start of
    // its track: plain face when the thumb is drawn, the track's dither
    // when it is not.
    const int arrow = GetSystemMetrics(SM_CYVSCROLL);
    const int vx = o.x - w.left + c.right + 8, vy = o.y - w.top + arrow + 4;
    const int hx = o.x - w.left + arrow + 4, hy = o.y - w.top + c.bottom + 8;
    auto thumbs = [&] {
        HDC dc = GetWindowDC(window_);
        const bool vertical = GetPixel(dc, vx, vy) == RGB(192, 192, 192) && GetPixel(dc, vx, vy + 1) == RGB(192, 192, 192);
        const bool horizontal = GetPixel(dc, hx, hy) == RGB(192, 192, 192) && GetPixel(dc, hx + 1, hy) == RGB(192, 192, 192);
        ReleaseDC(window_, dc);
        return std::pair{vertical, horizontal};
    };
    ASSERT_EQ(thumbs(), std::pair(true, true));
    // Disabled, the window's frame is drawn again (as a repaint of the
    // window does): the bars have no thumbs.
    EnableWindow(window_, FALSE);
    RedrawWindow(window_, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    ui.PumpUntilIdle();
    EXPECT_EQ(thumbs(), std::pair(false, false));
    EnableWindow(window_, TRUE);
    ui.PumpUntilIdle();
    EXPECT_EQ(thumbs(), std::pair(true, true));
}

TEST_F(FrameBarTest, QuickClicksOnTheWindowBarEachScroll)
{
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
    SetScrollInfo(window_, SB_VERT, &si, TRUE);
    RECT c{};
    GetClientRect(window_, &c);
    // Three presses on the same spot with no time between them: the second
    // arrives as a double click and still is one more step, as on a control.
    struct Case {
        const char* what;
        int along;
        const char* codes;
    };
    const Case cases[] = {
        {"down arrow", c.bottom - 5, "1 8 1 8 1 8"},
        {"up arrow", 5, "0 8 0 8 0 8"},
    };
    for (const Case& k : cases) {
        g_scrolls.clear();
        for (int i = 0; i < 3; ++i)
            ClickScreen(OnVerticalBar(k.along));
        EXPECT_EQ(Codes(), k.codes) << k.what;
    }
}

TEST_F(FrameBarTest, HeldWindowBarArrowRepeatsInTheBarsOwnLoop)
{
    RECT c{};
    GetClientRect(window_, &c);
    POINT arrow = OnVerticalBar(c.bottom - 5);
    uint64_t start = GetTickCount();
    // While the button is held the responder lets time run; after the third
    // request it lets go.
    ui.SetResponder([&](HWND modal) {
        EXPECT_EQ(modal, window_);
        if (g_scrolls.size() < 3)
            return false;
        ui.MouseUpScreen(arrow);
        return true;
    });
    ui.MouseDownScreen(arrow);
    ui.PumpUntilIdle();
    ui.SetResponder(nullptr);
    EXPECT_EQ(Codes(), "1 1 1 8");
    EXPECT_EQ(GetTickCount() - start, 250u) << "the first repeat after 200 ms, the next 50 ms later";
}

TEST_F(FrameBarTest, ABarWithNothingToScrollIsHiddenOrDisabled)
{
    RECT before{};
    GetClientRect(window_, &before);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 9, 10, 0, 0};
    SetScrollInfo(window_, SB_VERT, &si, TRUE);
    RECT after{};
    GetClientRect(window_, &after);
    EXPECT_FALSE(GetWindowLong(window_, GWL_STYLE) & WS_VSCROLL);
    EXPECT_EQ(after.right, before.right + GetSystemMetrics(SM_CXVSCROLL));
    // Something to scroll brings it back.
    si.nMax = 30;
    SetScrollInfo(window_, SB_VERT, &si, TRUE);
    EXPECT_TRUE(GetWindowLong(window_, GWL_STYLE) & WS_VSCROLL);
    GetClientRect(window_, &after);
    EXPECT_EQ(after.right, before.right);
    // Asked to stay, a bar with nothing to scroll is shown disabled and
    // answers no click.
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
    si.nMax = 5;
    SetScrollInfo(window_, SB_VERT, &si, TRUE);
    EXPECT_TRUE(GetWindowLong(window_, GWL_STYLE) & WS_VSCROLL);
    ClickScreen(OnVerticalBar(5));
    EXPECT_EQ(Codes(), "");
    // SetScrollRange with an empty range removes the bar, as the older call did.
    SetScrollRange(window_, SB_HORZ, 0, 0, TRUE);
    EXPECT_FALSE(GetWindowLong(window_, GWL_STYLE) & WS_HSCROLL);
    ShowScrollBar(window_, SB_BOTH, TRUE);
    EXPECT_EQ(GetWindowLong(window_, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), static_cast<LONG_PTR>(WS_HSCROLL | WS_VSCROLL));
    // A window bar starts with the range 0..100.
    HWND fresh = vl::test::MakeOwnerWindow("", 0, 0, 100, 100, ScrollOwnerProc, WS_OVERLAPPEDWINDOW | WS_VSCROLL);
    int lo = -1, hi = -1;
    GetScrollRange(fresh, SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
}

TEST_F(FrameBarTest, ABarShownOrHiddenTellsTheWindowItsNewClientSize)
{
    RECT with{};
    GetClientRect(window_, &with);
    g_frameBarSizes.clear();
    ShowScrollBar(window_, SB_VERT, FALSE);
    ShowScrollBar(window_, SB_VERT, FALSE); // no change: no message
    ShowScrollBar(window_, SB_VERT, TRUE);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    EXPECT_EQ(g_frameBarSizes, (std::vector<std::pair<int, int>>{{with.right + bar, with.bottom},
                                                                  {with.right, with.bottom}}));
}

} // namespace
