// Mouse input: clicks, activation, capture, double clicks, disabled windows,
// and the non-client area: caption drags, frame drags and caption buttons.
#include "WindowTestSupport.h"

#include "platform/win/Clock.h"
#include "platform/win/Cursor.h"
#include "platform/win/Input.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Modal.h"
#include "platform/win/NonClientHooks.h"

#include <gtest/gtest.h>

using namespace vl::platform::testing;
using vl::platform::MouseButton;
using vl::platform::test::UiDriver;

namespace {

class WindowInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log().Clear();
        SetHandler(nullptr);
    }
    void TearDown() override
    {
        SetHandler(nullptr);
        EXPECT_TRUE(ui.Failures().empty());
    }
    std::vector<UINT> MouseAndActivation(HWND only)
    {
        std::vector<UINT> out;
        for (const auto& e : Log().entries) {
            if (e.hwnd != only)
                continue;
            UINT m = e.message;
            if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || m == WM_MOUSEACTIVATE || m == WM_ACTIVATE ||
                m == WM_NCACTIVATE || m == WM_SETFOCUS || m == WM_KILLFOCUS || m == WM_CAPTURECHANGED ||
                m == WM_SETCURSOR || m == WM_QUERYNEWPALETTE)
                out.push_back(m);
        }
        return out;
    }
    UiDriver ui;
};

TEST_F(WindowInputTest, ClickOnAnInactiveWindowActivatesItFirst)
{
    HWND a = MakeTopLevel("A", 0, 0, 200, 200);
    HWND b = MakeTopLevel("B", 300, 0, 200, 200);
    ui.PumpUntilIdle();
    ASSERT_EQ(GetActiveWindow(), b);
    Log().ignored = {WM_NCHITTEST, WM_GETTEXT, WM_GETTEXTLENGTH};
    Log().Clear();
    ui.Click(a, 10, 10);
    ui.PumpUntilIdle();
    EXPECT_EQ(Names(MouseAndActivation(a)),
              "SETCURSOR MOUSEMOVE MOUSEACTIVATE QUERYNEWPALETTE NCACTIVATE ACTIVATE SETFOCUS SETCURSOR LBUTTONDOWN "
              "SETCURSOR LBUTTONUP");
    EXPECT_EQ(Names(MouseAndActivation(b)), "NCACTIVATE ACTIVATE KILLFOCUS");
    EXPECT_EQ(GetActiveWindow(), a);
    const LoggedMessage* act = nullptr;
    for (const auto& e : Log().entries)
        if (e.hwnd == a && e.message == WM_ACTIVATE)
            act = &e;
    ASSERT_NE(act, nullptr);
    EXPECT_EQ(LOWORD(act->wParam), WA_CLICKACTIVE);
    EXPECT_EQ(reinterpret_cast<HWND>(act->lParam), b);
    const LoggedMessage* down = Log().Last(WM_LBUTTONDOWN);
    EXPECT_EQ(down->wParam, MK_LBUTTON);
    EXPECT_EQ(GET_X_LPARAM(down->lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(down->lParam), 10);
    Log().ignored = MessageLog().ignored;
}

TEST_F(WindowInputTest, MouseActivateAndEatSwallowsTheClick)
{
    HWND a = MakeTopLevel("A", 0, 0, 200, 200);
    MakeTopLevel("B", 300, 0, 200, 200);
    SetHandler([](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg == WM_MOUSEACTIVATE) {
            *r = MA_ACTIVATEANDEAT;
            return true;
        }
        return false;
    });
    ui.PumpUntilIdle();
    Log().Clear();
    ui.Click(a, 10, 10);
    ui.PumpUntilIdle();
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(Log().Count(WM_LBUTTONDOWN), 0);
    EXPECT_EQ(Log().Count(WM_LBUTTONUP), 1);
}

TEST_F(WindowInputTest, CaptureSendsAllMouseInputToTheCapturingWindow)
{
    HWND a = MakeTopLevel("A", 0, 0, 200, 200);
    HWND left = CreateWindowEx(0, LoggingClass(), "L", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, a, nullptr, nullptr, nullptr);
    HWND right = CreateWindowEx(0, LoggingClass(), "R", WS_CHILD | WS_VISIBLE, 100, 0, 50, 50, a, nullptr, nullptr,
                                nullptr);
    SetHandler([&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (hwnd == left && msg == WM_LBUTTONDOWN)
            SetCapture(hwnd);
        if (hwnd == left && msg == WM_LBUTTONUP)
            ReleaseCapture();
        return false;
    });
    ui.PumpUntilIdle();
    Log().Clear();
    ui.MouseDown(left, 10, 10);
    ui.PumpUntilIdle();
    EXPECT_EQ(GetCapture(), left);
    ui.MoveMouse(right, 5, 5);   // over the other child
    ui.MoveMouse(a, 500, 300);  // outside the window entirely
    ui.MouseUp(right, 5, 5);
    ui.PumpUntilIdle();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Log().Count(WM_MOUSEMOVE, right), 0);
    EXPECT_EQ(Log().Count(WM_LBUTTONUP, left), 1);
    const LoggedMessage* up = Log().Last(WM_LBUTTONUP);
    EXPECT_EQ(GET_X_LPARAM(up->lParam), 105);  // client coordinates of the capturing window
    EXPECT_EQ(Log().Count(WM_CAPTURECHANGED, left), 1);
    // No cursor messages while captured.
    int cursorsWhileCaptured = 0;
    bool captured = false;
    for (const auto& e : Log().entries) {
        if (e.message == WM_LBUTTONDOWN)
            captured = true;
        if (e.message == WM_LBUTTONUP)
            captured = false;
        if (captured && e.message == WM_SETCURSOR)
            ++cursorsWhileCaptured;
    }
    EXPECT_EQ(cursorsWhileCaptured, 0);
}

// A press starts a long job in its handler; the job's own window takes its
// input with looks for that window's messages alone, so the press's release
// waits behind. The job's window is clicked (its control takes the capture
// on the press), then moves over the place the release happened: neither
// takes the waiting release, which reaches the pressed window once the job
// has ended. A release whose window is gone by then reaches nobody.
TEST_F(WindowInputTest, AReleaseWaitingBehindALongJobStaysWithThePressedWindow)
{
    for (const bool pressedWindowGoes : {false, true}) {
        SCOPED_TRACE(pressedWindowGoes ? "the pressed window is destroyed by the job" : "the pressed window stays");
        HWND a = MakeTopLevel("A", 0, 0, 200, 200);
        HWND job = nullptr;
        HWND cancel = nullptr;
        int jobs = 0;
        SetHandler([&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
            if (hwnd == cancel && msg == WM_LBUTTONDOWN)
                SetCapture(hwnd);
            if (hwnd == cancel && msg == WM_LBUTTONUP && GetCapture() == hwnd)
                ReleaseCapture();
            if (hwnd != a || msg != WM_LBUTTONDOWN || jobs++ > 0)
                return false;
            job = MakeTopLevel("Job", 300, 0, 200, 200);
            cancel = CreateWindowEx(0, LoggingClass(), "Cancel", WS_CHILD | WS_VISIBLE, 10, 10, 80, 24, job, nullptr,
                                    nullptr, nullptr);
            auto pumpJob = [&] {
                MSG m;
                while (PeekMessage(&m, job, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&m);
                    DispatchMessage(&m);
                }
            };
            pumpJob(); // the release is looked at, and left
            ui.Click(cancel, 5, 5);
            pumpJob();
            // The job's window now stands where the release happened.
            MoveWindow(job, 0, 0, 200, 200, TRUE);
            pumpJob();
            DestroyWindow(job);
            if (pressedWindowGoes)
                DestroyWindow(a);
            return false;
        });
        ui.PumpUntilIdle();
        Log().Clear();
        ui.Click(a, 10, 10);
        ui.PumpUntilIdle();
        EXPECT_EQ(jobs, 1);
        EXPECT_EQ(Log().Count(WM_LBUTTONDOWN, cancel), 1);
        ASSERT_EQ(Log().Count(WM_LBUTTONUP, cancel), 1);
        const LoggedMessage* own = nullptr;
        for (const auto& e : Log().entries)
            if (e.hwnd == cancel && e.message == WM_LBUTTONUP)
                own = &e;
        EXPECT_EQ(GET_X_LPARAM(own->lParam), 5) << "the control took another release";
        EXPECT_EQ(GET_Y_LPARAM(own->lParam), 5);
        EXPECT_EQ(Log().Count(WM_LBUTTONUP, job), 0);
        EXPECT_EQ(Log().Count(WM_LBUTTONUP, a), pressedWindowGoes ? 0 : 1);
        EXPECT_EQ(Log().Count(WM_LBUTTONUP), pressedWindowGoes ? 1 : 2);
        if (!pressedWindowGoes) {
            const LoggedMessage* up = Log().Last(WM_LBUTTONUP);
            EXPECT_EQ(up->hwnd, a);
            EXPECT_EQ(GET_X_LPARAM(up->lParam), 10);
            EXPECT_EQ(GET_Y_LPARAM(up->lParam), 10);
            DestroyWindow(a);
        }
        EXPECT_EQ(GetCapture(), nullptr);
        SetHandler(nullptr);
        ui.PumpUntilIdle();
    }
}

// Moves queued faster than they are taken: with no button held they fold
// into the last one; while a button is held each is kept, in order, before
// the release, so that a fast drag loses none of the points it passed.
TEST_F(WindowInputTest, MovesQueuedDuringADragAreEachKeptAndHoverMovesFold)
{
    HWND a = MakeTopLevel("A", 0, 0, 300, 300);
    HWND w = CreateWindowEx(0, LoggingClass(), "W", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, a, nullptr, nullptr,
                            nullptr);
    SetHandler([&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (hwnd == w && msg == WM_LBUTTONDOWN)
            SetCapture(hwnd);
        if (hwnd == w && msg == WM_LBUTTONUP)
            ReleaseCapture();
        return false;
    });
    ui.PumpUntilIdle();
    Log().Clear();
    auto trace = [&]() {
        std::vector<std::string> out;
        for (const auto& e : Log().entries)
            if (e.hwnd == w && (e.message == WM_MOUSEMOVE || e.message == WM_LBUTTONDOWN || e.message == WM_LBUTTONUP))
                out.push_back(std::string(e.message == WM_MOUSEMOVE ? "move " : e.message == WM_LBUTTONDOWN ? "down " : "up ") +
                              std::to_string(GET_X_LPARAM(e.lParam)) + "," + std::to_string(GET_Y_LPARAM(e.lParam)));
        return out;
    };
    // Hovering.
    ui.MoveMouse(w, 5, 5);
    ui.MoveMouse(w, 6, 6);
    ui.MoveMouse(w, 7, 7);
    ui.PumpUntilIdle();
    EXPECT_EQ(trace(), (std::vector<std::string>{"move 7,7"}));
    Log().Clear();
    // A drag queued whole, then hovering after the release.
    ui.MouseDown(w, 10, 10);
    ui.MoveMouse(w, 150, 10);
    ui.MoveMouse(w, 150, 150);
    ui.MoveMouse(w, 20, 150);
    ui.MouseUp(w, 20, 150);
    ui.MoveMouse(w, 30, 30);
    ui.MoveMouse(w, 40, 40);
    ui.PumpUntilIdle();
    EXPECT_EQ(trace(), (std::vector<std::string>{"move 10,10", "down 10,10", "move 150,10", "move 150,150",
                                                 "move 20,150", "up 20,150", "move 40,40"}));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowInputTest, DoubleClicksNeedTheClassStyleTimeAndDistance)
{
    struct Case {
        UINT classStyle;
        uint64_t gapMs;
        int dx;
        bool expectDouble;
    };
    const Case cases[] = {
        {CS_DBLCLKS, 100, 0, true},   {CS_DBLCLKS, 500, 1, true},   {CS_DBLCLKS, 501, 0, false},
        {CS_DBLCLKS, 100, 3, false},  {0, 100, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "style " << c.classStyle << " gap " << c.gapMs << " dx " << c.dx);
        HWND w = CreateWindowEx(0, LoggingClass(c.classStyle), "W", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
        ui.PumpUntilIdle();
        Log().Clear();
        ui.Click(w, 10, 10);
        ui.PumpUntilIdle();
        vl::platform::AdvanceClock(c.gapMs);
        ui.Click(w, 10 + c.dx, 10);
        ui.PumpUntilIdle();
        EXPECT_EQ(Log().Count(WM_LBUTTONDBLCLK, w), c.expectDouble ? 1 : 0);
        EXPECT_EQ(Log().Count(WM_LBUTTONDOWN, w), c.expectDouble ? 1 : 2);
        DestroyWindow(w);
    }
    // A third click starts over.
    HWND w = CreateWindowEx(0, LoggingClass(CS_DBLCLKS), "W", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                            nullptr, nullptr);
    ui.PumpUntilIdle();
    Log().Clear();
    ui.Click(w, 10, 10);
    ui.Click(w, 10, 10);
    ui.Click(w, 10, 10);
    ui.PumpUntilIdle();
    std::vector<UINT> buttons;
    for (UINT m : Log().Messages(w))
        if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK || m == WM_LBUTTONUP)
            buttons.push_back(m);
    EXPECT_EQ(Names(buttons), "LBUTTONDOWN LBUTTONUP LBUTTONDBLCLK LBUTTONUP LBUTTONDOWN LBUTTONUP");
    // The pending double click can be taken out of the queue by a release handler.
    Log().Clear();
    vl::platform::AdvanceClock(1000);
    SetHandler([](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg == WM_LBUTTONUP) {
            MSG m;
            PeekMessage(&m, nullptr, WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK, PM_REMOVE);
        }
        return false;
    });
    ui.DoubleClick(w, 10, 10);
    ui.PumpUntilIdle();
    EXPECT_EQ(Log().Count(WM_LBUTTONDBLCLK, w), 0);
}

// Presses the display server timed are timed by its clock: a program busy
// between the two presses of a double click still gets the double click, and
// presses far apart at the server stay two clicks however fast they are read.
// A press without the server's time falls back to the program's clock.
TEST_F(WindowInputTest, DoubleClicksAreTimedByTheServerWhenItGivesTheTime)
{
    struct Case {
        bool firstTimed, secondTimed;
        DWORD serverGapMs;
        uint64_t programGapMs;
        bool expectDouble;
    };
    const Case cases[] = {
        {true, true, 80, 900, true},
        {true, true, 600, 10, false},
        {false, true, 80, 900, false},
        {true, false, 600, 10, true},
    };
    HWND w = CreateWindowEx(0, LoggingClass(CS_DBLCLKS), "W", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                            nullptr, nullptr);
    ui.PumpUntilIdle();
    DWORD server = 5000;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "server gap " << c.serverGapMs << " program gap " << c.programGapMs);
        vl::platform::AdvanceClock(2000); // no earlier press counts
        server += 2000;
        Log().Clear();
        auto click = [](bool timed, DWORD at) {
            for (bool down : {true, false}) {
                if (timed)
                    vl::platform::QueueMouseButtonAt(MouseButton::Left, down, POINT{10, 10}, at);
                else
                    vl::platform::QueueMouseButton(MouseButton::Left, down, POINT{10, 10});
            }
        };
        click(c.firstTimed, server);
        ui.PumpUntilIdle();
        vl::platform::AdvanceClock(c.programGapMs);
        server += c.serverGapMs;
        click(c.secondTimed, server);
        ui.PumpUntilIdle();
        EXPECT_EQ(Log().Count(WM_LBUTTONDBLCLK, w), c.expectDouble ? 1 : 0);
    }
    DestroyWindow(w);
}

TEST_F(WindowInputTest, ModifiersAndButtonsTravelInTheMouseKeyFlags)
{
    HWND w = MakeTopLevel("A", 0, 0, 200, 200);
    ui.PumpUntilIdle();
    Log().Clear();
    ui.KeyDown(VK_CONTROL);
    ui.KeyDown(VK_SHIFT);
    ui.MouseDown(w, 20, 20, MouseButton::Right);
    ui.MoveMouse(w, 30, 30);
    ui.MouseUp(w, 30, 30, MouseButton::Right);
    ui.KeyUp(VK_SHIFT);
    ui.KeyUp(VK_CONTROL);
    ui.PumpUntilIdle();
    EXPECT_EQ(Log().Last(WM_RBUTTONDOWN)->wParam, MK_RBUTTON | MK_CONTROL | MK_SHIFT);
    EXPECT_EQ(Log().Last(WM_MOUSEMOVE)->wParam, MK_RBUTTON | MK_CONTROL | MK_SHIFT);
    EXPECT_EQ(Log().Last(WM_RBUTTONUP)->wParam, MK_CONTROL | MK_SHIFT);
}

TEST_F(WindowInputTest, DisabledWindowsGetNoMouseInput)
{
    HWND owner = MakeTopLevel("Owner", 0, 0, 300, 300);
    HWND child = CreateWindowEx(0, LoggingClass(), "c", WS_CHILD | WS_VISIBLE | WS_DISABLED, 10, 10, 50, 50, owner,
                                nullptr, nullptr, nullptr);
    ui.PumpUntilIdle();
    Log().Clear();
    // A disabled child passes the click to its parent.
    ui.Click(child, 5, 5);
    ui.PumpUntilIdle();
    EXPECT_EQ(Log().Count(WM_LBUTTONDOWN, child), 0);
    EXPECT_EQ(Log().Count(WM_LBUTTONDOWN, owner), 1);
    // A disabled top-level window (the owner of a modal dialog) beeps instead.
    EXPECT_FALSE(EnableWindow(owner, FALSE));
    EXPECT_TRUE(EnableWindow(owner, FALSE));
    Log().Clear();
    int beeps = vl::platform::BeepCount();
    ui.Click(owner, 100, 100);
    ui.PumpUntilIdle();
    EXPECT_EQ(Log().Count(WM_LBUTTONDOWN), 0);
    EXPECT_EQ(vl::platform::BeepCount(), beeps + 1);
    EXPECT_TRUE(EnableWindow(owner, TRUE));
    EXPECT_EQ(Log().Count(WM_ENABLE, owner), 1);
}

TEST_F(WindowInputTest, FocusMovesWithSetFocusAndActivation)
{
    HWND a = MakeTopLevel("A", 0, 0, 200, 200);
    HWND edit = CreateWindowEx(0, LoggingClass(), "e", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, a, nullptr, nullptr, nullptr);
    HWND b = MakeTopLevel("B", 300, 0, 200, 200);
    Log().Clear();
    // Focusing a child of an inactive window activates that window.
    EXPECT_EQ(SetFocus(edit), b);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), edit);
    const LoggedMessage* kill = nullptr;
    for (const auto& e : Log().entries)
        if (e.message == WM_KILLFOCUS && e.hwnd == a)
            kill = &e;
    ASSERT_NE(kill, nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(kill->wParam), edit);
    // Keys go to the focus.
    Log().Clear();
    ui.Press('K');
    ui.PumpUntilIdle();
    EXPECT_EQ(Log().Count(WM_KEYDOWN, edit), 1);
    // Hiding the focus hands it to the parent.
    ShowWindow(edit, SW_HIDE);
    EXPECT_EQ(GetFocus(), a);
}

TEST_F(WindowInputTest, DisplayFocusMakesTheApplicationActiveAndInactive)
{
    HWND a = MakeTopLevel("A", 0, 0, 200, 200);
    HWND b = MakeTopLevel("B", 300, 0, 200, 200);
    ui.PumpUntilIdle();
    Log().Clear();
    vl::platform::SetDisplayFocus(false);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(Log().Count(WM_ACTIVATEAPP, a), 1);
    EXPECT_EQ(Log().Count(WM_ACTIVATEAPP, b), 1);
    EXPECT_EQ(Log().Last(WM_ACTIVATEAPP)->wParam, static_cast<WPARAM>(FALSE));
    EXPECT_EQ(Log().Count(WM_QUERYNEWPALETTE), 0);  // losing the focus offers no palette
    Log().Clear();
    vl::platform::SetDisplayFocus(true);
    EXPECT_EQ(GetActiveWindow(), b);  // the window that was active comes back
    EXPECT_EQ(GetFocus(), b);
    EXPECT_EQ(Log().Count(WM_ACTIVATEAPP, a), 1);
    EXPECT_EQ(Log().Last(WM_ACTIVATEAPP)->wParam, static_cast<WPARAM>(TRUE));
    // Only the window taking the focus may realise its palette, and it does
    // so before the application hears it is active again.
    EXPECT_EQ(Log().Count(WM_QUERYNEWPALETTE, a), 0);
    EXPECT_EQ(Names(Log().Messages(b)).rfind("QUERYNEWPALETTE ACTIVATEAPP NCACTIVATE ACTIVATE", 0), 0u);
}

// The display's focus comes back to the window that can take the keys: one
// activated while the display had none (a box a hand-over showed), or, when
// the window active before is disabled meanwhile, the window over it.
TEST_F(WindowInputTest, DisplayFocusComesBackToTheWindowThatCanTakeTheKeys)
{
    for (const bool activatedMeanwhile : {true, false}) {
        SCOPED_TRACE(activatedMeanwhile ? "box activated meanwhile" : "box shown without activation");
        HWND main = MakeTopLevel("Main", 0, 0, 400, 300);
        ui.PumpUntilIdle();
        ASSERT_EQ(GetActiveWindow(), main);
        vl::platform::SetDisplayFocus(false);
        EnableWindow(main, FALSE);
        HWND box = CreateWindowEx(0, LoggingClass(), "Box", WS_POPUP | WS_CAPTION, 100, 100, 150, 80, main, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(box, nullptr);
        ShowWindow(box, activatedMeanwhile ? SW_SHOW : SW_SHOWNA);
        vl::platform::SetDisplayFocus(true);
        EXPECT_EQ(GetActiveWindow(), box);
        EXPECT_EQ(GetFocus(), box);
        DestroyWindow(box);
        EnableWindow(main, TRUE);
        DestroyWindow(main);
    }
}

class NonClientTest : public WindowInputTest {};

TEST_F(NonClientTest, HitTestCodesOfTheFrame)
{
    HWND w = MakeTopLevel("Frame", 100, 100, 300, 200);
    RECT r;
    GetWindowRect(w, &r);
    // Window coordinates: 4-pixel frame, 18-pixel caption, 16 x 14 buttons.
    auto hit = [&](int x, int y) {
        return static_cast<int>(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(r.left + x),
                                                                             static_cast<WORD>(r.top + y))));
    };
    EXPECT_EQ(hit(150, 100), HTCLIENT);
    EXPECT_EQ(hit(150, 10), HTCAPTION);
    EXPECT_EQ(hit(10, 10), HTSYSMENU);
    EXPECT_EQ(hit(300 - 4 - 2 - 8, 12), HTCLOSE);
    EXPECT_EQ(hit(300 - 4 - 2 - 16 - 2 - 8, 12), HTMAXBUTTON);
    EXPECT_EQ(hit(300 - 4 - 2 - 16 - 2 - 16 - 8, 12), HTMINBUTTON);
    EXPECT_EQ(hit(1, 100), HTLEFT);
    EXPECT_EQ(hit(298, 100), HTRIGHT);
    EXPECT_EQ(hit(150, 1), HTTOP);
    EXPECT_EQ(hit(150, 198), HTBOTTOM);
    EXPECT_EQ(hit(1, 1), HTTOPLEFT);
    EXPECT_EQ(hit(298, 198), HTBOTTOMRIGHT);
    EXPECT_EQ(hit(1, 190), HTBOTTOMLEFT);
    EXPECT_EQ(hit(290, 1), HTTOPRIGHT);
    EXPECT_EQ(hit(400, 100), HTNOWHERE);
    // A dialog frame does not size.
    HWND dlg = CreateWindowEx(WS_EX_DLGMODALFRAME, LoggingClass(), "Dlg", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 200,
                              100, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(SendMessage(dlg, WM_NCHITTEST, 0, MAKELPARAM(1, 50)), HTBORDER);
    RECT c;
    GetClientRect(dlg, &c);
    EXPECT_EQ(c.right, 200 - 6);
    EXPECT_EQ(c.bottom, 100 - 6 - 18);
    // A band the window keeps for itself above its client area belongs to
    // no part of the frame.
    SetHandler([](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
        if (msg != WM_NCCALCSIZE)
            return false;
        RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        DefWindowProc(hwnd, msg, wParam, lParam);
        *result = 0;
        r->top += 12;
        return true;
    });
    HWND banded = CreateWindowEx(0, LoggingClass(), "Band", WS_POPUP | WS_THICKFRAME, 300, 300, 100, 80, nullptr,
                                 nullptr, nullptr, nullptr);
    SetHandler(nullptr);
    GetClientRect(banded, &c);
    EXPECT_EQ(c.bottom, 80 - 8 - 12);
    EXPECT_EQ(SendMessage(banded, WM_NCHITTEST, 0, MAKELPARAM(350, 300 + 4 + 6)), HTNOWHERE);
    EXPECT_EQ(SendMessage(banded, WM_NCHITTEST, 0, MAKELPARAM(350, 300 + 1)), HTTOP);
    EXPECT_EQ(SendMessage(banded, WM_NCHITTEST, 0, MAKELPARAM(350, 300 + 40)), HTCLIENT);
    // A tool window has the small caption.
    HWND tool = CreateWindowEx(WS_EX_TOOLWINDOW, LoggingClass(), "Tool", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 100,
                               100, nullptr, nullptr, nullptr, nullptr);
    GetClientRect(tool, &c);
    EXPECT_EQ(c.bottom, 100 - 6 - 15);
    RECT adj{0, 0, 100, 50};
    AdjustWindowRectEx(&adj, WS_OVERLAPPEDWINDOW, FALSE, 0);
    EXPECT_EQ(adj.left, -4);
    EXPECT_EQ(adj.top, -22);
    EXPECT_EQ(adj.bottom, 54);
}

std::vector<WPARAM> g_menuCommands;
int g_menuBarsDrawn = 0;

TEST_F(NonClientTest, MenuBandAndSystemMenuGoToTheMenuCode)
{
    vl::platform::NonClientHooks hooks;
    hooks.trackMenu = [](HWND, WPARAM cmd, LPARAM) { g_menuCommands.push_back(cmd); };
    hooks.drawMenuBar = [](HWND, HDC, const RECT& band) {
        EXPECT_EQ(band.bottom - band.top, 19);
        ++g_menuBarsDrawn;
    };
    vl::platform::SetNonClientHooks(hooks);
    g_menuCommands.clear();
    g_menuBarsDrawn = 0;
    // A top-level window with a menu has the 19-pixel band under its caption.
    HWND w = CreateWindowEx(0, LoggingClass(), "Menu", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                            reinterpret_cast<HMENU>(uintptr_t{0x1234}), nullptr, nullptr);
    ui.PumpUntilIdle();
    EXPECT_GE(g_menuBarsDrawn, 1);
    RECT c;
    GetClientRect(w, &c);
    EXPECT_EQ(c.bottom, 200 - 8 - 18 - 19);
    EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(200, 100 + 4 + 18 + 5)), HTMENU);
    ui.Click(w, 50, -10);  // on the menu band
    ui.PumpUntilIdle();
    vl::platform::AdvanceClock(1000);
    SetFocus(w);
    ui.Press(VK_SPACE, {VK_MENU});  // Alt+Space opens the system menu
    ui.PumpUntilIdle();
    ASSERT_EQ(g_menuCommands.size(), 2u);
    EXPECT_EQ(g_menuCommands[0] & 0xFFF0, SC_MOUSEMENU);
    EXPECT_EQ(g_menuCommands[1], SC_KEYMENU);
    vl::platform::SetNonClientHooks(vl::platform::NonClientHooks{});
}

TEST_F(NonClientTest, CaptionDragMovesTheWindow)
{
    HWND w = MakeTopLevel("Drag me", 100, 100, 300, 200);
    ui.PumpUntilIdle();
    Log().Clear();
    ui.MouseDownScreen(POINT{200, 110});
    ui.PumpUntilIdle();  // the tracking loop runs inside and waits for more input
    EXPECT_EQ(ui.Failures().size(), 1u);  // nobody moved or released: the loop gave up
    const_cast<std::vector<std::string>&>(ui.Failures()).clear();
    vl::platform::AdvanceClock(1000);  // no double click with the next press

    Log().Clear();
    ui.MouseDownScreen(POINT{200, 110});
    ui.MoveMouseScreen(POINT{230, 120});
    ui.MoveMouseScreen(POINT{260, 150});
    ui.MouseUpScreen(POINT{260, 150});
    ui.PumpUntilIdle();
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 160);
    EXPECT_EQ(r.top, 140);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(Log().Count(WM_ENTERSIZEMOVE, w), 1);
    EXPECT_EQ(Log().Count(WM_EXITSIZEMOVE, w), 1);
    EXPECT_GE(Log().Count(WM_MOVING, w), 1);
    const LoggedMessage* sc = Log().Last(WM_SYSCOMMAND);
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->wParam, SC_MOVE + HTCAPTION);
    EXPECT_EQ(GetCapture(), nullptr);

    // Escape puts it back.
    vl::platform::AdvanceClock(1000);
    ui.MouseDownScreen(POINT{200, 150});
    ui.MoveMouseScreen(POINT{300, 300});
    ui.Press(VK_ESCAPE);
    ui.MouseUpScreen(POINT{300, 300});
    ui.PumpUntilIdle();
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 160);
    EXPECT_EQ(r.top, 140);
}

// A quit signal (the system shutting down) ends a drag under way with the
// button still held: a moved window goes back as Escape puts it back, a
// dragged scroll thumb stays where it was let go, and the request is left
// for the outermost loop to close the main window.
TEST_F(NonClientTest, AQuitSignalEndsAMouseDragUnderWay)
{
    struct Drag {
        const char* what;
        POINT press;
        POINT to;
    };
    // The vertical bar's thumb sits at the bar's top, under the caption.
    const Drag drags[] = {
        {"caption", POINT{200, 110}, POINT{260, 150}},
        {"scroll thumb", POINT{100 + 300 - 4 - 8, 100 + 4 + 18 + 16 + 4}, POINT{100 + 300 - 4 - 8, 200}},
    };
    for (const Drag& drag : drags) {
        SCOPED_TRACE(drag.what);
        HWND w = MakeTopLevel("Drag me", 100, 100, 300, 200, WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE);
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMax = 999;
        info.nPage = 100;
        SetScrollInfo(w, SB_VERT, &info, TRUE);
        vl::platform::SetMainWindow(w);
        ui.PumpUntilIdle();
        int asked = 0;
        ui.SetResponder([&](HWND) {
            if (asked++ > 0)
                return false;
            vl::platform::RequestQuitCancellingModalWindows();
            return true;
        });
        ui.MouseDownScreen(drag.press);
        ui.MoveMouseScreen(drag.to);
        ui.PumpUntilIdle(); // the drag's loop waits with the button held
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(ui.Failures().empty()); // the loop ended, not given up
        EXPECT_EQ(vl::platform::ModalDepth(), 0);
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_TRUE(vl::platform::QuitRequestHeld());
        RECT r;
        GetWindowRect(w, &r);
        EXPECT_EQ(r.left, 100);
        EXPECT_EQ(r.top, 100);
        ui.SetResponder(nullptr);
        ui.MouseUpScreen(drag.to);
        vl::platform::SetMainWindow(nullptr);
        DestroyWindow(w);
        ui.PumpUntilIdle();
        vl::platform::AdvanceClock(1000); // no double click with the next press
    }
}

TEST_F(NonClientTest, FrameDragSizesTheWindowNoSmallerThanTheMinimumTrackSize)
{
    SetHandler([](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
        if (msg == WM_GETMINMAXINFO)
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{250, 150};
        return false;
    });
    HWND w = MakeTopLevel("Size me", 100, 100, 300, 200);
    ui.PumpUntilIdle();
    // Grow from the bottom-right corner.
    ui.MouseDownScreen(POINT{398, 298});
    ui.MoveMouseScreen(POINT{448, 318});
    ui.MouseUpScreen(POINT{448, 318});
    ui.PumpUntilIdle();
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right, 450);
    EXPECT_EQ(r.bottom, 320);
    // Shrink from the left edge far past the minimum: the right edge stays.
    ui.MouseDownScreen(POINT{101, 200});
    ui.MoveMouseScreen(POINT{400, 200});
    ui.MouseUpScreen(POINT{400, 200});
    ui.PumpUntilIdle();
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right, 450);
    EXPECT_EQ(r.right - r.left, 250);
    // And from the top.
    ui.MouseDownScreen(POINT{300, 101});
    ui.MoveMouseScreen(POINT{300, 400});
    ui.MouseUpScreen(POINT{300, 400});
    ui.PumpUntilIdle();
    GetWindowRect(w, &r);
    EXPECT_EQ(r.bottom, 320);
    EXPECT_EQ(r.bottom - r.top, 150);
    RECT c;
    GetClientRect(w, &c);
    EXPECT_EQ(c.right, 250 - 8);
}

TEST_F(NonClientTest, CaptionButtonsAndDoubleClickSendSystemCommands)
{
    HWND w = MakeTopLevel("Buttons", 100, 100, 300, 200);
    ui.PumpUntilIdle();
    RECT r;
    GetWindowRect(w, &r);
    POINT maxButton{r.right - 4 - 2 - 16 - 2 - 8, r.top + 12};
    // Pressed and released elsewhere: nothing.
    ui.MouseDownScreen(maxButton);
    ui.MouseUpScreen(POINT{maxButton.x - 60, maxButton.y});
    ui.PumpUntilIdle();
    EXPECT_FALSE(IsZoomed(w));
    vl::platform::AdvanceClock(1000);  // two quick presses would be a double click
    ui.MouseDownScreen(maxButton);
    ui.MouseUpScreen(maxButton);
    ui.PumpUntilIdle();
    EXPECT_TRUE(IsZoomed(w));
    // Double click on the caption restores.
    vl::platform::AdvanceClock(1000);
    ui.DoubleClick(w, 200, -10);
    ui.PumpUntilIdle();
    EXPECT_FALSE(IsZoomed(w));
    EXPECT_EQ(Log().Count(WM_NCLBUTTONDBLCLK, w), 1);
    // The close button closes.
    GetWindowRect(w, &r);
    POINT close{r.right - 4 - 2 - 8, r.top + 12};
    vl::platform::AdvanceClock(1000);
    ui.MouseDownScreen(close);
    ui.MouseUpScreen(close);
    ui.PumpUntilIdle();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(Log().Count(WM_CLOSE, w), 1);
}

TEST_F(NonClientTest, ACaptionButtonLooksPressedWhileHeldOnActiveAndInactiveWindows)
{
    // The press that activates a window repaints its caption: the button
    // pressed must stay drawn pressed all the same.
    HWND back = MakeTopLevel("Back", 100, 100, 300, 200);
    HWND front = MakeTopLevel("Front", 450, 100, 300, 200);
    ui.PumpUntilIdle();
    // The close box: 15 x 13 at the caption's right end, in window coordinates.
    const POINT boxCorner{300 - 21, 6};
    for (HWND w : {front, back}) {
        SCOPED_TRACE(w == front ? "the active window" : "an inactive window");
        RECT r;
        GetWindowRect(w, &r);
        const POINT close{r.right - 4 - 2 - 8, r.top + 12};
        const POINT away{close.x - 100, close.y + 60};
        int turns = 0;
        COLORREF held = CLR_INVALID;
        ui.SetResponder([&](HWND) {
            if (turns++ == 0) {
                HDC dc = GetWindowDC(w);
                held = GetPixel(dc, boxCorner.x, boxCorner.y);
                ReleaseDC(w, dc);
                // Let go away from the box: nothing is chosen.
                ui.MouseUpScreen(away);
            }
            return true;
        });
        vl::platform::AdvanceClock(1000);
        ui.MouseDownScreen(close);
        ui.PumpUntilIdle();
        ui.SetResponder(nullptr);
        ASSERT_GE(turns, 1);
        EXPECT_EQ(held, GetSysColor(COLOR_3DDKSHADOW));
        EXPECT_TRUE(IsWindow(w));
        HDC dc = GetWindowDC(w);
        EXPECT_EQ(GetPixel(dc, boxCorner.x, boxCorner.y), GetSysColor(COLOR_BTNHIGHLIGHT));
        ReleaseDC(w, dc);
    }
}

} // namespace

namespace {

TEST(WindowCursorTest, CursorFollowsTheClassCursorAndTheFrameEdges)
{
    UiDriver ui;
    SetHandler(nullptr);
    HWND w = MakeTopLevel("Cursor", 100, 100, 300, 200);
    ui.PumpUntilIdle();
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), arrow);  // one handle per shape
    EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(1)), nullptr);
    ui.MoveMouse(w, 50, 50);
    ui.PumpUntilIdle();
    EXPECT_EQ(GetCursor(), arrow);  // the logging class has the arrow
    EXPECT_EQ(vl::platform::CursorShapeId(GetCursor()), 32512u);
    ui.MoveMouseScreen(POINT{101, 200});  // left frame edge
    ui.PumpUntilIdle();
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZEWE));
    ui.MoveMouseScreen(POINT{398, 298});  // bottom-right corner
    ui.PumpUntilIdle();
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZENWSE));
    // A window that answers WM_SETCURSOR keeps its own shape.
    HCURSOR cross = LoadCursor(nullptr, IDC_CROSS);
    SetHandler([&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* r) {
        if (msg == WM_SETCURSOR && LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT) {
            SetCursor(cross);
            *r = TRUE;
            return true;
        }
        return false;
    });
    ui.MoveMouse(w, 60, 60);
    ui.PumpUntilIdle();
    EXPECT_EQ(GetCursor(), cross);
    // Module cursors are the same handle for the same name.
    HINSTANCE module = reinterpret_cast<HINSTANCE>(uintptr_t{0x1000});
    EXPECT_EQ(LoadCursor(module, MAKEINTRESOURCE(48)), LoadCursor(module, MAKEINTRESOURCE(48)));
    EXPECT_NE(LoadCursor(module, MAKEINTRESOURCE(48)), LoadCursor(module, MAKEINTRESOURCE(49)));
    EXPECT_EQ(vl::platform::CursorShapeId(LoadCursor(module, MAKEINTRESOURCE(48))), 0u);
    SetHandler(nullptr);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST(WindowMetricsTest, FixedAnswersOfTheTheme)
{
    struct Case {
        int index;
        int value;
    };
    const Case cases[] = {{SM_CXSCREEN, 1024}, {SM_CYSCREEN, 768}, {SM_CYCAPTION, 18}, {SM_CYSMCAPTION, 15},
                          {SM_CXFRAME, 4},     {SM_CYFRAME, 4},    {SM_CXBORDER, 1},   {SM_CYBORDER, 1},
                          {SM_CXEDGE, 2},      {SM_CYEDGE, 2},     {SM_CXDLGFRAME, 3}, {SM_CYDLGFRAME, 3},
                          {SM_CXVSCROLL, 16},  {SM_CYHSCROLL, 16}, {SM_CYMENU, 19},    {SM_CYMENUSIZE, 18}};
    for (const Case& c : cases)
        EXPECT_EQ(GetSystemMetrics(c.index), c.value) << "metric " << c.index;
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(128, 128, 128));
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(99), 0u);
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(GetDialogBaseUnits())), 8);
    EXPECT_EQ(HIWORD(static_cast<uintptr_t>(GetDialogBaseUnits())), 16);
    EXPECT_EQ(GetDoubleClickTime(), 500u);
}

} // namespace
