// Creation, destruction, sizing, showing and the window data of windows.
#include "WindowTestSupport.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

using namespace vl::platform::testing;
using vl::platform::test::UiDriver;

namespace {

// Checks the messages a window receives and the state it reports while it is created, moved,
// sized, shown, restacked, subclassed and destroyed. The tests share a message log and one handler
// slot: a handler may answer a message by filling in the result and returning true, or change the
// message's data and return false to let normal processing go on. SetUp resets both so that no
// test sees another's messages. Several tests pump the queue and clear the log just before the
// step under study, which keeps pending paints out of the exact sequences they compare.
class WindowLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log().Clear();
        SetHandler(nullptr);
    }
    void TearDown() override
    {
        // The driver is a member and so outlives TearDown; with the handler gone first, messages
        // sent that late cannot be answered by this test's lambda.
        SetHandler(nullptr);
        EXPECT_TRUE(ui.Failures().empty());
    }
    UiDriver ui;
};

TEST_F(WindowLifecycleTest, VisibleTopLevelCreationSendsTheFullSequence)
{
    HWND w = MakeTopLevel("Main", 10, 20, 300, 200);
    ASSERT_NE(w, nullptr);
    // The whole string is compared, so an added, lost or reordered message fails here. The first
    // size and position are reported before the window is shown, and the frame and background are
    // drawn during creation, while WM_PAINT is left for the queue.
    EXPECT_EQ(Names(Log().Messages(w)),
              "GETMINMAXINFO NCCREATE NCCALCSIZE CREATE SIZE MOVE SHOWWINDOW WINDOWPOSCHANGING QUERYNEWPALETTE ACTIVATEAPP "
              "NCACTIVATE ACTIVATE SETFOCUS NCPAINT ERASEBKGND WINDOWPOSCHANGED");
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_EQ(GetFocus(), w);

    // The client area is what the frame leaves: 4-pixel sizing frame and an 18-pixel caption.
    RECT rc;
    GetClientRect(w, &rc);
    EXPECT_EQ(rc.right, 300 - 8);
    EXPECT_EQ(rc.bottom, 200 - 8 - 18);
    const LoggedMessage* size = Log().Last(WM_SIZE);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->wParam, SIZE_RESTORED);
    // WM_SIZE carries the client size, not the window size: 300 - 8 = 292 wide and 200 - 8 - 18 =
    // 174 high.
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(size->lParam)), 292);
    EXPECT_EQ(HIWORD(static_cast<uintptr_t>(size->lParam)), 174);
    const LoggedMessage* move = Log().Last(WM_MOVE);
    // WM_MOVE carries the client area's origin on the screen: 10 + 4 = 14 across and 20 + 4 + 18 =
    // 42 down.
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(move->lParam)), 14);
    EXPECT_EQ(HIWORD(static_cast<uintptr_t>(move->lParam)), 42);

    // Painting follows from the queue.
    Log().Clear();
    ui.PumpUntilIdle();
    EXPECT_EQ(Names(Log().Messages(w)), "PAINT");
}

TEST_F(WindowLifecycleTest, ChildCreationNotifiesTheParentAndDoesNotActivate)
{
    HWND top = MakeTopLevel("Main", 0, 0, 300, 200);
    // Drains the parent's own pending paint first, so that the notification is the one message
    // left in its log afterwards.
    ui.PumpUntilIdle();
    Log().Clear();
    // For a child window the menu argument holds the control id, here 77, which the id lookups
    // below rely on.
    HWND child = CreateWindowEx(0, LoggingClass(), "c", WS_CHILD | WS_VISIBLE, 5, 6, 50, 40, top,
                                reinterpret_cast<HMENU>(uintptr_t{77}), nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(Names(Log().Messages(child)),
              "NCCREATE NCCALCSIZE CREATE SIZE MOVE SHOWWINDOW WINDOWPOSCHANGING WINDOWPOSCHANGED");
    EXPECT_EQ(Names(Log().Messages(top)), "PARENTNOTIFY");
    const LoggedMessage* pn = Log().Last(WM_PARENTNOTIFY);
    // The low word tells what happened to the child and the high word is its control id.
    EXPECT_EQ(LOWORD(pn->wParam), WM_CREATE);
    EXPECT_EQ(HIWORD(pn->wParam), 77);
    EXPECT_EQ(GetDlgCtrlID(child), 77);
    EXPECT_EQ(GetDlgItem(top, 77), child);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_TRUE(IsChild(top, child));
    EXPECT_EQ(GetActiveWindow(), top);
    // The child has no frame, so its client origin is its own corner: its position in the parent's
    // client area (5, 6), shifted by the parent's frame of 4 and caption of 18, gives (9, 28) for
    // a parent at (0, 0).
    POINT p{0, 0};
    ClientToScreen(child, &p);
    EXPECT_EQ(p.x, 4 + 5);
    EXPECT_EQ(p.y, 4 + 18 + 6);
}

// A window refused in WM_CREATE already exists, so it is torn down with both destroy messages
// before the creation call returns null.
TEST_F(WindowLifecycleTest, CreateReturningMinusOneFailsTheCreation)
{
    SetHandler([](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg == WM_CREATE) {
            *r = -1;
            return true;
        }
        return false;
    });
    HWND w = MakeTopLevel("Fails", 0, 0, 100, 100);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(Names(Log().Messages()), "GETMINMAXINFO NCCREATE NCCALCSIZE CREATE DESTROY NCDESTROY");
    // The creation call returned no handle, so the one to test is taken from the first logged
    // message.
    EXPECT_FALSE(IsWindow(Log().entries.front().hwnd));
}

// Refusing at WM_NCCREATE stops earlier than refusing at WM_CREATE: the latter is never sent, yet
// the window still gets its one WM_NCDESTROY, where per-window data is usually released.
TEST_F(WindowLifecycleTest, NcCreateReturningFalseFailsTheCreation)
{
    SetHandler([](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg == WM_NCCREATE) {
            *r = FALSE;
            return true;
        }
        return false;
    });
    EXPECT_EQ(MakeTopLevel("Fails", 0, 0, 100, 100), nullptr);
    EXPECT_EQ(Log().Count(WM_CREATE), 0);
    EXPECT_EQ(Log().Count(WM_NCDESTROY), 1);
}

// Builds a three-level tree plus an owned popup. WM_DESTROY runs down the tree while the children
// still exist, and WM_NCDESTROY runs back up, so a parent's last message comes after those of its
// children.
TEST_F(WindowLifecycleTest, DestroySendsDestroyParentFirstAndNcDestroyChildrenFirst)
{
    HWND top = MakeTopLevel("Main", 0, 0, 300, 200);
    HWND child = CreateWindowEx(0, LoggingClass(), "c", WS_CHILD | WS_VISIBLE, 0, 0, 50, 40, top, nullptr, nullptr,
                                nullptr);
    HWND grandchild = CreateWindowEx(0, LoggingClass(), "g", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, child, nullptr,
                                     nullptr, nullptr);
    // Without WS_CHILD the parent argument names an owner, so this popup is not part of the child
    // tree and is destroyed separately from it.
    HWND owned = CreateWindowEx(0, LoggingClass(), "owned", WS_POPUP, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
    // Puts the focus inside the tree, so that destroying the top window also has to take it away
    // from a descendant.
    SetFocus(child);
    ui.PumpUntilIdle();
    Log().Clear();
    EXPECT_TRUE(DestroyWindow(top));
    std::vector<UINT> seq;
    std::vector<HWND> who;
    for (const auto& e : Log().entries)
        if (e.message == WM_DESTROY || e.message == WM_NCDESTROY) {
            seq.push_back(e.message);
            who.push_back(e.hwnd);
        }
    // Four windows with two messages apiece make eight; the assertion also guards the fixed
    // indices below.
    ASSERT_EQ(seq.size(), 8u);
    // The owned popup goes first, then the tree.
    EXPECT_EQ(who[0], owned);
    EXPECT_EQ(who[1], owned);
    EXPECT_EQ(Names(std::vector<UINT>(seq.begin() + 2, seq.end())), "DESTROY DESTROY DESTROY NCDESTROY NCDESTROY NCDESTROY");
    EXPECT_EQ(who[2], top);
    EXPECT_EQ(who[3], child);
    EXPECT_EQ(who[4], grandchild);
    EXPECT_EQ(who[5], grandchild);
    EXPECT_EQ(who[6], child);
    EXPECT_EQ(who[7], top);
    // Deactivation and focus loss came before destruction.
    EXPECT_EQ(Log().Count(WM_KILLFOCUS, child), 1);
    EXPECT_EQ(Log().Count(WM_ACTIVATEAPP, top), 1);
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(grandchild));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(WindowLifecycleTest, MoveWindowSendsPositionAndSizeMessages)
{
    HWND w = MakeTopLevel("Main", 0, 0, 300, 200);
    ui.PumpUntilIdle();
    Log().Clear();
    MoveWindow(w, 50, 60, 400, 250, TRUE);
    // A new size is checked against the window's tracking limits.
    EXPECT_EQ(Names(Log().Messages(w)), "WINDOWPOSCHANGING GETMINMAXINFO NCCALCSIZE WINDOWPOSCHANGED MOVE SIZE");
    // The rectangle's right and bottom are exclusive edges: 50 + 400 = 450 and 60 + 250 = 310.
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(r.right, 450);
    EXPECT_EQ(r.bottom, 310);
    // The frame and background are owed and come while the window paints.
    Log().Clear();
    ui.PumpUntilIdle();
    EXPECT_EQ(Names(Log().Messages(w)), "PAINT NCPAINT ERASEBKGND");

    // WM_WINDOWPOSCHANGING can change the outcome.
    SetHandler([](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
        // lParam points at the sender's own structure, which is read back after the message.
        // Returning false keeps the normal processing while the new width stays, so the request
        // for 500 ends as 222.
        if (msg == WM_WINDOWPOSCHANGING)
            reinterpret_cast<WINDOWPOS*>(lParam)->cx = 222;
        return false;
    });
    MoveWindow(w, 0, 0, 500, 300, TRUE);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 222);
}

TEST_F(WindowLifecycleTest, MaximiseMinimiseRestoreAndPlacement)
{
    HWND w = MakeTopLevel("Main", 30, 40, 300, 200);
    // Drops the WM_SIZE sent at creation, so the last one found below comes from maximising.
    Log().Clear();
    ShowWindow(w, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(w));
    RECT r;
    GetWindowRect(w, &r);
    // A maximised window hangs its 4-pixel frame over the edges of the 1024 by 768 screen, which
    // gives the client area the full width.
    EXPECT_EQ(r.left, -4);
    EXPECT_EQ(r.top, -4);
    EXPECT_EQ(r.right, 1024 + 4);
    EXPECT_EQ(r.bottom, 768 + 4);
    const LoggedMessage* size = Log().Last(WM_SIZE);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->wParam, SIZE_MAXIMIZED);

    WINDOWPLACEMENT wp{};
    GetWindowPlacement(w, &wp);
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    // The normal position keeps the rectangle from before maximising, 30 to 30 + 300 = 330, and
    // this is what a later restore returns to.
    EXPECT_EQ(wp.rcNormalPosition.left, 30);
    EXPECT_EQ(wp.rcNormalPosition.right, 330);

    ShowWindow(w, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(w));
    EXPECT_EQ(Log().Last(WM_SIZE)->wParam, SIZE_MINIMIZED);
    GetWindowPlacement(w, &wp);
    // The window was maximised when it was minimised. The flag remembers that, which is why it
    // takes two restores to reach the normal size.
    EXPECT_EQ(wp.flags & WPF_RESTORETOMAXIMIZED, WPF_RESTORETOMAXIMIZED);

    ShowWindow(w, SW_RESTORE);  // back to maximised
    EXPECT_TRUE(IsZoomed(w));
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(w));
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.bottom, 240);

    // The structure still holds the flags read while the window was minimised; they are cleared so
    // that the old maximised state is not passed back in.
    wp.showCmd = SW_SHOWNORMAL;
    wp.flags = 0;
    wp.rcNormalPosition = RECT{100, 100, 400, 300};
    SetWindowPlacement(w, &wp);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 400);
}

TEST_F(WindowLifecycleTest, APlacementWhollyOffTheScreenIsBroughtOntoIt)
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    HWND w = MakeTopLevel("Main", 0, 0, 300, 200);
    HWND child = CreateWindowEx(0, LoggingClass(), "c", WS_CHILD | WS_VISIBLE, 0, 0, 50, 40, w, nullptr, nullptr,
                                nullptr);
    struct Case {
        RECT placed;
        RECT shown;
    };
    // A rectangle whose top equals the screen height shares no pixel with the screen, so it counts
    // as wholly off and moves up by its own height of 200. The last two rows sit where plain
    // 32-bit sums go wrong: adding even 1 to a right edge of INT32_MAX overflows.
    const Case cases[] = {
        // Partly on the screen: kept as it is.
        {{-50, -20, 250, 180}, {-50, -20, 250, 180}},
        {{width - 10, height - 10, width + 290, height + 190}, {width - 10, height - 10, width + 290, height + 190}},
        // Wholly beside, above, below or past the screen: moved onto it
        // along the axis it misses, at its own size.
        {{-5000, 40, -4700, 240}, {0, 40, 300, 240}},
        {{60, -5000, 360, -4800}, {60, 0, 360, 200}},
        {{width + 100, 40, width + 400, 240}, {width - 300, 40, width, 240}},
        {{60, height, 360, height + 200}, {60, height - 200, 360, height}},
        {{-5000, -5000, -4700, -4800}, {0, 0, 300, 200}},
        // Far from the screen, near the ends of the range.
        {{INT32_MIN, INT32_MIN, INT32_MIN + 300, INT32_MIN + 200}, {0, 0, 300, 200}},
        {{INT32_MAX - 300, 40, INT32_MAX, 240}, {width - 300, 40, width, 240}},
    };
    // One window takes the cases in turn, so a placement must not depend on where the previous one
    // left it. The trace names the failing row by its requested corner.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.placed.left) + "," + std::to_string(c.placed.top));
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        wp.showCmd = SW_SHOWNORMAL;
        wp.rcNormalPosition = c.placed;
        ASSERT_TRUE(SetWindowPlacement(w, &wp));
        RECT r{};
        GetWindowRect(w, &r);
        EXPECT_EQ(r.left, c.shown.left);
        EXPECT_EQ(r.top, c.shown.top);
        EXPECT_EQ(r.right, c.shown.right);
        EXPECT_EQ(r.bottom, c.shown.bottom);
    }
    // A child window is placed in its parent, wherever that is.
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = RECT{-5000, -5000, -4950, -4960};
    ASSERT_TRUE(SetWindowPlacement(child, &wp));
    RECT r{};
    GetWindowRect(w, &r);
    RECT c{};
    GetWindowRect(child, &c);
    EXPECT_EQ(c.right - c.left, 50);
    // The last case leaves the parent at width - 300, which is 724 on a 1024-wide screen. Its
    // client area starts at 728, so the child's right edge lies near 728 - 4950 = -4222, far left
    // of the parent and not pulled back onto the screen.
    EXPECT_LT(c.right, r.left);
}

TEST_F(WindowLifecycleTest, OwnedWindowsHideWhileTheirOwnerIsMinimised)
{
    HWND main = MakeTopLevel("Main", 0, 0, 300, 200);
    HWND palette = CreateWindowEx(WS_EX_TOOLWINDOW, LoggingClass(), "Palette", WS_POPUP | WS_CAPTION | WS_VISIBLE, 400, 0,
                                  100, 100, main, nullptr, nullptr, nullptr);
    // Created without WS_VISIBLE, to tell windows hidden by the minimising from those that were
    // hidden already.
    HWND hidden = CreateWindowEx(0, LoggingClass(), "Hidden", WS_POPUP, 0, 0, 10, 10, main, nullptr, nullptr, nullptr);
    Log().Clear();
    ShowWindow(main, SW_MINIMIZE);
    EXPECT_FALSE(IsWindowVisible(palette));
    const LoggedMessage* sw = Log().Last(WM_SHOWWINDOW);
    ASSERT_NE(sw, nullptr);
    // The hidden popup gets no such message, or it could be the last one here. The lParam code
    // tells the palette that its owner caused the change rather than a direct ShowWindow call.
    EXPECT_EQ(sw->hwnd, palette);
    EXPECT_EQ(sw->lParam, SW_PARENTCLOSING);
    ShowWindow(main, SW_RESTORE);
    EXPECT_TRUE(IsWindowVisible(palette));
    EXPECT_FALSE(IsWindowVisible(hidden));  // only what was shown comes back
    EXPECT_EQ(Log().Last(WM_SHOWWINDOW)->lParam, SW_PARENTOPENING);
}

TEST_F(WindowLifecycleTest, MinimumTrackSizeFromGetMinMaxInfoLimitsCreation)
{
    // The handler has to be in place before the window is made, because WM_GETMINMAXINFO is the
    // first message of a top-level creation. The 50 by 50 request then grows to 200 by 150.
    SetHandler([](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
        if (msg == WM_GETMINMAXINFO)
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{200, 150};
        return false;
    });
    HWND w = MakeTopLevel("Small", 0, 0, 50, 50);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 150);
}

TEST_F(WindowLifecycleTest, ResizingNeverGoesBelowTheLeastTrackingSize)
{
    // Stays installed for the whole test. The 300 by 200 starting size lies within both limits, so
    // creation itself is not adjusted.
    SetHandler([](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
        if (msg == WM_GETMINMAXINFO) {
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{200, 150};
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMaxTrackSize = POINT{600, 500};
        }
        return false;
    });
    HWND top = MakeTopLevel("Limited", 0, 0, 300, 200);
    HWND sized = CreateWindowEx(0, LoggingClass(), "sized", WS_CHILD | WS_VISIBLE | WS_THICKFRAME, 0, 0, 300, 200,
                                top, nullptr, nullptr, nullptr);
    HWND plain = CreateWindowEx(0, LoggingClass(), "plain", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, top, nullptr,
                                nullptr, nullptr);
    struct Case {
        HWND window;
        int cx, cy;
        int wantCx, wantCy;
    };
    const Case cases[] = {
        {top, 50, 40, 200, 150},      // below the minimum
        {top, 900, 800, 900, 800},    // beyond the largest tracking size (full screen goes there)
        {top, 250, 180, 250, 180},    // within
        {sized, 1, 1, 200, 150},      // a child with a sizing frame is held too
        {plain, 1, 1, 1, 1},          // a plain child is not
    };
    for (const Case& c : cases) {
        // SWP_NOMOVE and SWP_NOZORDER make the zero position and null neighbour ignored, so just
        // the size changes.
        SetWindowPos(c.window, nullptr, 0, 0, c.cx, c.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT r;
        GetWindowRect(c.window, &r);
        EXPECT_EQ(r.right - r.left, c.wantCx) << c.cx << "x" << c.cy;
        EXPECT_EQ(r.bottom - r.top, c.wantCy) << c.cx << "x" << c.cy;
    }
    // A minimised window keeps its small icon size.
    ShowWindow(top, SW_MINIMIZE);
    RECT r;
    GetWindowRect(top, &r);
    // The handler still asks for at least 200 by 150 here; the minimised size comes from the
    // system metrics instead.
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXMINIMIZED));
    EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYMINIMIZED));
}

// A window procedure is a plain function without captures, so the replaced procedure and the call
// order are kept at namespace scope.
WNDPROC g_original = nullptr;
std::vector<std::string> g_order;

// Passes on whatever it does not answer through CallWindowProc, so g_original must be set before a
// message gets here.
LRESULT SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Recording just this message keeps paints and other traffic out of g_order.
    if (msg == WM_USER + 1) {
        g_order.push_back("subclass");
        if (wParam == 1)
            return 42;  // handled here, never reaches the original
    }
    return CallWindowProc(g_original, hwnd, msg, wParam, lParam);
}

TEST_F(WindowLifecycleTest, SubclassedWindowSeesMessagesBeforeItsOriginalProcedure)
{
    HWND w = MakeTopLevel("Main", 0, 0, 100, 100, WS_OVERLAPPEDWINDOW);
    SetHandler([](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg == WM_USER + 1) {
            g_order.push_back("original");
            *r = 7;
            return true;
        }
        return false;
    });
    g_order.clear();
    // Replacing the procedure returns the previous one, which the subclass needs for forwarding.
    g_original = reinterpret_cast<WNDPROC>(SetWindowLong(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    ASSERT_NE(g_original, nullptr);
    EXPECT_EQ(GetWindowLong(w, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(SubclassProc));
    EXPECT_EQ(SendMessage(w, WM_USER + 1, 0, 0), 7);
    EXPECT_EQ(SendMessage(w, WM_USER + 1, 1, 0), 42);
    // The first send adds "subclass" and "original" and returns 7; the second stops in the
    // subclass with 42 and adds one entry, three in total.
    ASSERT_EQ(g_order.size(), 3u);
    EXPECT_EQ(g_order[0], "subclass");
    EXPECT_EQ(g_order[1], "original");
    EXPECT_EQ(g_order[2], "subclass");
    // Posted messages reach the subclass as well.
    g_order.clear();
    PostMessage(w, WM_USER + 1, 0, 0);
    ui.PumpUntilIdle();
    ASSERT_FALSE(g_order.empty());
    EXPECT_EQ(g_order[0], "subclass");
}

TEST_F(WindowLifecycleTest, PropertiesLongsStylesAndText)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.cbWndExtra = 4;
    wc.lpszClassName = "TestExtraBytes";
    RegisterClass(&wc);
    // Window class names are matched without regard to case, so the lower-case spelling finds the
    // class registered above.
    HWND w = CreateWindowEx(0, "testextrabytes", "Title", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);

    // A 4-byte extra slot holds a whole pointer.
    int object = 0;
    SetWindowLong(w, 0, reinterpret_cast<LONG_PTR>(&object));
    EXPECT_EQ(GetWindowLong(w, 0), reinterpret_cast<LONG_PTR>(&object));
    // With 4 extra bytes the valid offsets are 0 to 3. A write at 4 is refused and leaves nothing
    // to read back.
    EXPECT_EQ(SetWindowLong(w, 4, 1), 0);  // outside the extra bytes
    EXPECT_EQ(GetWindowLong(w, 4), 0);

    EXPECT_TRUE(SetProp(w, "ibSize", reinterpret_cast<HANDLE>(uintptr_t{14})));
    EXPECT_TRUE(SetProp(w, "ibFlag", reinterpret_cast<HANDLE>(uintptr_t{1})));
    // Property names ignore case too. Removing one returns its value and leaves the other property
    // in place.
    EXPECT_EQ(GetProp(w, "IBSIZE"), reinterpret_cast<HANDLE>(uintptr_t{14}));
    EXPECT_EQ(RemoveProp(w, "ibSize"), reinterpret_cast<HANDLE>(uintptr_t{14}));
    EXPECT_EQ(GetProp(w, "ibSize"), nullptr);
    EXPECT_EQ(GetProp(w, "ibFlag"), reinterpret_cast<HANDLE>(uintptr_t{1}));

    // The private small-caption marker bit survives a style change.
    LONG_PTR style = GetWindowLong(w, GWL_STYLE);
    SetWindowLong(w, GWL_STYLE, style | 0x4000);
    EXPECT_EQ(GetWindowLong(w, GWL_STYLE) & 0x4000, 0x4000);
    SetWindowLong(w, GWL_EXSTYLE, WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE);
    EXPECT_EQ(GetWindowLong(w, GWL_EXSTYLE), static_cast<LONG_PTR>(WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE));

    char text[4];
    // The buffer size includes the terminator, so 4 bytes hold three characters and the count
    // returned is 3.
    EXPECT_EQ(GetWindowText(w, text, sizeof text), 3);
    EXPECT_STREQ(text, "Tit");
    SetWindowText(w, "Another");
    EXPECT_EQ(GetWindowTextLength(w), 7);
    EXPECT_EQ(ui.FindByText("Another"), w);
    EXPECT_EQ(ui.FindByClass("TestExtraBytes"), w);

    HCURSOR cross = LoadCursor(nullptr, IDC_CROSS);
    // This sets the cursor of the class rather than of the one window.
    SetClassLong(w, GCL_HCURSOR, reinterpret_cast<LONG_PTR>(cross));
    EXPECT_EQ(GetClassLong(w, GCL_HCURSOR), reinterpret_cast<LONG_PTR>(cross));
    // A class cannot be unregistered while a window of it exists, so the same call succeeds once
    // the window is destroyed.
    EXPECT_FALSE(UnregisterClass("TestExtraBytes", nullptr));  // still in use
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClass("TestExtraBytes", nullptr));
}

TEST_F(WindowLifecycleTest, ZOrderKeepsTopmostAndOwnedWindowsAbove)
{
    HWND a = MakeTopLevel("A", 0, 0, 100, 100);
    HWND topmost = CreateWindowEx(WS_EX_TOPMOST, LoggingClass(), "T", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                  nullptr, nullptr, nullptr);
    HWND b = MakeTopLevel("B", 0, 0, 100, 100);
    // B was created after the topmost window but is still inserted beneath it.
    EXPECT_EQ(GetTopWindow(nullptr), topmost);
    EXPECT_EQ(GetWindow(topmost, GW_HWNDNEXT), b);
    HWND owned = CreateWindowEx(0, LoggingClass(), "owned", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, a, nullptr, nullptr,
                                nullptr);
    // Activating A raises it above B and brings its popup along, giving the order topmost, owned,
    // A, B from the top.
    SetActiveWindow(a);
    EXPECT_EQ(GetActiveWindow(), a);
    // The owned popup stays above its owner when the owner comes to the top.
    EXPECT_EQ(GetWindow(topmost, GW_HWNDNEXT), owned);
    EXPECT_EQ(GetWindow(owned, GW_HWNDNEXT), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    // The flags make the zero position and size ignored and leave the activation alone, so this is
    // purely a change of order. A null next window means B is the last one.
    SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), nullptr);
}

} // namespace
