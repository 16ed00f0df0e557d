// The message queue: filters, PM_NOREMOVE, quit, status, registered
// messages, hooks, translation, timers and nested modal loops.
#include "WindowTestSupport.h"

#include "platform/win/Clock.h"
#include "platform/win/Modal.h"

#include "platform/win/Presenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace vl::platform::testing;
using vl::platform::test::UiDriver;

namespace {

class WindowQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log().Clear();
        SetHandler(nullptr);
        a = MakeTopLevel("A", 0, 0, 200, 200);
        child = CreateWindowEx(0, LoggingClass(), "child", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, a, nullptr, nullptr,
                               nullptr);
        b = MakeTopLevel("B", 300, 0, 200, 200);
        ui.PumpUntilIdle();
        Log().Clear();
    }
    void TearDown() override { SetHandler(nullptr); }
    UiDriver ui;
    HWND a = nullptr;
    HWND b = nullptr;
    HWND child = nullptr;
};

TEST_F(WindowQueueTest, PeekFiltersByWindowAndRangeAndNoRemoveLeavesTheMessage)
{
    PostMessage(a, WM_USER + 1, 1, 0);
    PostMessage(b, WM_USER + 2, 2, 0);
    PostMessage(child, WM_USER + 3, 3, 0);
    PostMessage(nullptr, WM_USER + 4, 4, 0);

    MSG m;
    // A window filter takes the window and its children, in posting order.
    ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 2);
    ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_NOREMOVE));  // still there
    EXPECT_EQ(m.wParam, 2u);
    ASSERT_TRUE(PeekMessage(&m, a, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(m.hwnd, child);
    EXPECT_FALSE(PeekMessage(&m, a, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    // (HWND)-1 takes only messages posted to no window.
    ASSERT_TRUE(PeekMessage(&m, reinterpret_cast<HWND>(intptr_t{-1}), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 4);
    // Range filters.
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_USER + 5, WM_USER + 9, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER, WM_USER + 1, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 2);
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowQueueTest, InputPeekedWithoutRemovingStaysQueued)
{
    // A waiting button release can be looked for and left for the loop.
    ui.MouseDown(child, 5, 5);
    ui.MouseUp(child, 5, 5);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE));
    EXPECT_EQ(m.hwnd, child);
    EXPECT_EQ(GET_X_LPARAM(m.lParam), 5);
    EXPECT_EQ(Log().Count(WM_LBUTTONUP), 0);
    ui.PumpUntilIdle();
    std::vector<UINT> mouse;
    for (UINT m2 : Log().Messages(child))
        if (m2 >= WM_MOUSEFIRST && m2 <= WM_MOUSELAST)
            mouse.push_back(m2);
    EXPECT_EQ(Names(mouse), "MOUSEMOVE LBUTTONDOWN LBUTTONUP");
}

TEST_F(WindowQueueTest, QueueStatusReportsWaitingAndNewKinds)
{
    GetQueueStatus(QS_ALLINPUT);
    EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), 0u);
    PostMessage(a, WM_USER, 0, 0);
    ui.KeyDown('A');
    DWORD s = GetQueueStatus(QS_POSTMESSAGE | QS_KEY | QS_MOUSEBUTTON);
    EXPECT_EQ(HIWORD(s), QS_POSTMESSAGE | QS_KEY);
    EXPECT_EQ(LOWORD(s), QS_POSTMESSAGE | QS_KEY);
    s = GetQueueStatus(QS_POSTMESSAGE | QS_KEY);
    EXPECT_EQ(HIWORD(s), QS_POSTMESSAGE | QS_KEY);
    EXPECT_EQ(LOWORD(s), 0u);  // nothing new since the last look
    EXPECT_TRUE(GetInputState());
    ui.PumpUntilIdle();
    EXPECT_EQ(HIWORD(GetQueueStatus(QS_ALLINPUT)), 0u);
}

TEST_F(WindowQueueTest, QuitComesAfterPostedMessagesAndEndsGetMessage)
{
    PostMessage(a, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
}

TEST_F(WindowQueueTest, RegisteredMessagesAreStableAndCaseInsensitive)
{
    UINT m1 = RegisterWindowMessage("commdlg_LBSelChangedNotify");
    UINT m2 = RegisterWindowMessage("COMMDLG_LBSELCHANGEDNOTIFY");
    UINT m3 = RegisterWindowMessage("OvTEXTCHARMSG");
    EXPECT_GE(m1, 0xC000u);
    EXPECT_LE(m1, 0xFFFFu);
    EXPECT_EQ(m1, m2);
    EXPECT_NE(m1, m3);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST_F(WindowQueueTest, TranslateMakesCharactersFromKeys)
{
    SetFocus(child);
    Log().Clear();
    ui.Type("aB1!");
    ui.Press(VK_SPACE, {VK_MENU});
    ui.PumpUntilIdle();
    std::string chars;
    for (const auto& e : Log().entries)
        if (e.message == WM_CHAR && e.hwnd == child)
            chars += static_cast<char>(e.wParam);
    EXPECT_EQ(chars, "aB1!");
    const LoggedMessage* sys = Log().Last(WM_SYSCHAR);
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->wParam, static_cast<WPARAM>(' '));
    EXPECT_NE(sys->lParam & (LPARAM{1} << 29), 0);  // Alt held
    // Key-down, character, key-up.
    std::vector<UINT> seq;
    for (const auto& e : Log().entries)
        if (e.hwnd == child && (e.message == WM_KEYDOWN || e.message == WM_CHAR || e.message == WM_KEYUP))
            seq.push_back(e.message);
    ASSERT_GE(seq.size(), 3u);
    EXPECT_EQ(Names({seq[0], seq[1], seq[2]}), "KEYDOWN CHAR KEYUP");
}

TEST_F(WindowQueueTest, KeyStateFollowsHandledMessagesAsyncStateFollowsTheDevice)
{
    SetFocus(child);
    bool ctrlSeenDown = false;
    SetHandler([&](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
        if (msg == WM_KEYDOWN && wParam == 'X')
            ctrlSeenDown = GetKeyState(VK_CONTROL) < 0;
        return false;
    });
    ui.KeyDown(VK_CONTROL);
    ui.Press('X');
    EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);  // the device says down already
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);       // the queue has not got there yet
    ui.PumpUntilIdle();
    EXPECT_TRUE(ctrlSeenDown);
    ui.KeyUp(VK_CONTROL);
    ui.PumpUntilIdle();
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    // Caps Lock toggles.
    ui.Press(VK_CAPITAL);
    ui.PumpUntilIdle();
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
}

LRESULT g_hookSeen = 0;
HHOOK g_queueHook = nullptr;

LRESULT KeyForwardingHook(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code >= 0 && msg->message == WM_KEYDOWN) {
        ++g_hookSeen;
        return 1;
    }
    return CallNextHookEx(g_queueHook, code, wParam, lParam);
}

TEST_F(WindowQueueTest, MessageFilterHookTakesKeysOfModalLoops)
{
    g_hookSeen = 0;
    g_queueHook = SetWindowsHookEx(WH_MSGFILTER, KeyForwardingHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_queueHook, nullptr);
    SetFocus(child);
    Log().Clear();
    ui.Press('Q');
    bool done = false;
    ui.SetResponder([&](HWND) {
        done = true;
        return true;
    });
    EXPECT_TRUE(vl::platform::RunModalLoop(child, a, MSGF_DIALOGBOX, [&] { return done; }));
    EXPECT_EQ(g_hookSeen, 1);
    EXPECT_EQ(Log().Count(WM_KEYDOWN), 0);  // taken by the hook
    EXPECT_EQ(Log().Count(WM_KEYUP), 1);
    EXPECT_EQ(Log().Count(WM_ENTERIDLE, a), 1);
    EXPECT_TRUE(UnhookWindowsHookEx(g_queueHook));
    EXPECT_FALSE(UnhookWindowsHookEx(g_queueHook));
}

TEST_F(WindowQueueTest, TimersFireOnTheTestClockOncePerPeriod)
{
    std::vector<std::pair<UINT_PTR, uint64_t>> ticks;
    SetHandler([&](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
        if (msg == WM_TIMER)
            ticks.emplace_back(wParam, vl::platform::ClockNow());
        return false;
    });
    uintptr_t big = reinterpret_cast<uintptr_t>(a) + 0x19540411;  // ids may be pointer-sized
    EXPECT_EQ(SetTimer(a, 769, 250, nullptr), 769u);
    EXPECT_EQ(SetTimer(a, big, 100, nullptr), big);
    ui.PumpUntilIdle();
    EXPECT_TRUE(ticks.empty());
    ui.AdvanceClock(500);
    std::vector<std::pair<UINT_PTR, uint64_t>> expected{{big, 100}, {big, 200}, {769, 250}, {big, 300},
                                                         {big, 400}, {769, 500}, {big, 500}};
    EXPECT_EQ(ticks, expected);
    // A late loop gets one tick, not a burst.
    ticks.clear();
    EXPECT_TRUE(KillTimer(a, big));
    vl::platform::AdvanceClock(2000);
    ui.PumpUntilIdle();
    EXPECT_EQ(ticks.size(), 1u);
    EXPECT_FALSE(KillTimer(a, big));
    // Timers end with their window.
    DestroyWindow(a);
    ticks.clear();
    ui.AdvanceClock(1000);
    EXPECT_TRUE(ticks.empty());
}

// On the real clock timers fall due on the system's 64 Hz tick: a 10 ms
// timer comes about every 15.6 ms, so a resting program wakes less often.
TEST_F(WindowQueueTest, OnTheRealClockATenMillisecondTimerWaitsForTheSystemTick)
{
    vl::platform::UseRealClock();
    std::vector<uint64_t> ticks;
    SetHandler([&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg == WM_TIMER && ticks.size() < 6) {
            ticks.push_back(vl::platform::ClockNow());
            if (ticks.size() == 6)
                PostQuitMessage(0);
        }
        return false;
    });
    const uint64_t start = vl::platform::ClockNow();
    SetTimer(a, 5, 10, nullptr);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0))
        DispatchMessage(&msg);
    KillTimer(a, 5);
    vl::platform::UseManualClock(0);
    // Six exact 10 ms periods would end after 60 ms; on the tick the first
    // comes after 10 ms at least and each next one a tick later.
    ASSERT_EQ(ticks.size(), 6u);
    EXPECT_GE(ticks.back() - start, 10u + 5u * 15u);
}

int g_procTicks = 0;
void CountTick(HWND, UINT msg, UINT_PTR, DWORD)
{
    if (msg == WM_TIMER)
        ++g_procTicks;
}

TEST_F(WindowQueueTest, ThreadTimersWithProceduresGetTheirOwnIds)
{
    g_procTicks = 0;
    UINT_PTR t1 = SetTimer(nullptr, 0, 1000, CountTick);
    UINT_PTR t2 = SetTimer(nullptr, 0, 1000, CountTick);
    EXPECT_NE(t1, 0u);
    EXPECT_NE(t1, t2);
    ui.AdvanceClock(1000);
    EXPECT_EQ(g_procTicks, 2);
    KillTimer(nullptr, t1);
    KillTimer(nullptr, t2);
    EXPECT_EQ(GetTickCount(), 1000u);
}

TEST_F(WindowQueueTest, NestedModalLoopsReturnTheirResults)
{
    // The outer loop's responder opens an inner loop, as a button of a
    // dialog opening a message box would; a posted message ends the inner one.
    int innerValue = 0;
    SetHandler([&](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
        if (msg == WM_USER + 20)
            innerValue = static_cast<int>(wParam);
        return false;
    });
    int outerResult = 0;
    bool outerEnded = false;
    int deepest = 0;
    ui.SetResponder([&](HWND modal) {
        deepest = std::max(deepest, vl::platform::ModalDepth());
        if (modal == b) {
            PostMessage(b, WM_USER + 20, 7, 0);
            return true;
        }
        if (modal == a && !outerEnded) {
            bool ok = vl::platform::RunModalLoop(b, a, MSGF_DIALOGBOX, [&] { return innerValue != 0; });
            outerResult = ok ? 100 + innerValue : -1;
            outerEnded = true;
            return true;
        }
        return false;
    });
    EXPECT_TRUE(vl::platform::RunModalLoop(a, nullptr, MSGF_DIALOGBOX, [&] { return outerEnded; }));
    EXPECT_EQ(outerResult, 107);
    EXPECT_EQ(deepest, 2);
    EXPECT_EQ(vl::platform::ModalDepth(), 0);
    EXPECT_EQ(Log().Count(WM_ENTERIDLE, a), 1);  // the inner loop's owner
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(WindowQueueTest, ModalLoopNobodyAnswersFailsInsteadOfHanging)
{
    bool ended = false;
    EXPECT_FALSE(vl::platform::RunModalLoop(b, a, MSGF_DIALOGBOX, [&] { return ended; }));
    ASSERT_EQ(ui.Failures().size(), 1u);
    EXPECT_NE(ui.Failures()[0].find("\"B\""), std::string::npos);

    // With a running timer and a responder that never acts, the loop still gives up.
    SetTimer(a, 1, 10, nullptr);
    ui.SetResponder([](HWND) { return false; });
    EXPECT_FALSE(vl::platform::RunModalLoop(b, a, MSGF_DIALOGBOX, [&] { return ended; }));
    EXPECT_EQ(ui.Failures().size(), 2u);
}

TEST_F(WindowQueueTest, ModalLoopEndsOnQuitAndPassesItOn)
{
    PostQuitMessage(5);
    bool ended = false;
    EXPECT_FALSE(vl::platform::RunModalLoop(b, a, MSGF_DIALOGBOX, [&] { return ended; }));
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 5u);
}

} // namespace

namespace {

int g_keyHookCalls = 0;
LRESULT EatF5(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        ++g_keyHookCalls;
        if (wParam == VK_F5)
            return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

int g_getMessageCalls = 0;
LRESULT RenameUser5(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_USER + 5) {
        ++g_getMessageCalls;
        msg->message = WM_USER + 6;  // a hook may change what the loop sees
    }
    return 0;
}

TEST(WindowHookTest, KeyboardAndGetMessageHooks)
{
    UiDriver ui;
    Log().Clear();
    SetHandler(nullptr);
    HWND w = MakeTopLevel("Hooks", 0, 0, 100, 100);
    g_keyHookCalls = 0;
    g_getMessageCalls = 0;
    HHOOK k = SetWindowsHookEx(WH_KEYBOARD, EatF5, nullptr, GetCurrentThreadId());
    HHOOK g = SetWindowsHookEx(WH_GETMESSAGE, RenameUser5, nullptr, GetCurrentThreadId());
    ui.Press(VK_F5);
    ui.Press(VK_F6);
    PostMessage(w, WM_USER + 5, 0, 0);
    ui.PumpUntilIdle();
    EXPECT_EQ(g_keyHookCalls, 4);
    EXPECT_EQ(Log().Count(WM_KEYDOWN, w), 1);
    EXPECT_EQ(Log().Last(WM_KEYDOWN)->wParam, static_cast<WPARAM>(VK_F6));
    EXPECT_EQ(g_getMessageCalls, 1);
    EXPECT_EQ(Log().Count(WM_USER + 5), 0);
    EXPECT_EQ(Log().Count(WM_USER + 6), 1);
    UnhookWindowsHookEx(k);
    UnhookWindowsHookEx(g);
}

TEST(WindowClockTest, SleepAndWaitingLoopsMoveTheManualClock)
{
    UiDriver ui;
    DWORD start = GetTickCount();
    Sleep(500);
    EXPECT_EQ(GetTickCount() - start, 500u);
    // A loop waiting on the tick count ends because it sleeps between looks.
    start = GetTickCount();
    int looks = 0;
    while (GetTickCount() - start < 2000) {
        ++looks;
        Sleep(100);
    }
    EXPECT_EQ(looks, 20);
    // GetMessage with a timer set jumps the clock to it instead of blocking.
    HWND w = MakeTopLevel("T", 0, 0, 50, 50, WS_POPUP);
    SetTimer(w, 7, 1000, nullptr);
    ui.PumpUntilIdle();
    uint64_t before = vl::platform::ClockNow();
    MSG m;
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(vl::platform::ClockNow() - before, 1000u);
    EXPECT_TRUE(ui.Failures().empty());
}

// Another thread's news: the loop waits for a timer ten seconds away, a
// thread wakes it after a short while, and the wake handler runs on the
// main thread at once; the loop sleeps meanwhile instead of polling.
std::atomic<int> g_wakeHandled{0};
std::thread::id g_wakeThread;

TEST_F(WindowQueueTest, AnotherThreadWakesTheWaitingLoopAndItsHandlerRunsOnTheMainThread)
{
    vl::platform::UseRealClock();
    g_wakeHandled = 0;
    vl::platform::SetWakeHandler([] {
        ++g_wakeHandled;
        g_wakeThread = std::this_thread::get_id();
        PostQuitMessage(7);
    });
    const UINT_PTR far = SetTimer(nullptr, 0, 10000, nullptr);
    const auto start = std::chrono::steady_clock::now();
    std::thread waker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        vl::platform::WakeMessageLoop();
    });
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0))
        DispatchMessage(&msg);
    waker.join();
    const auto waited = std::chrono::steady_clock::now() - start;
    KillTimer(nullptr, far);
    vl::platform::SetWakeHandler(nullptr);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(g_wakeHandled, 1);
    EXPECT_EQ(g_wakeThread, std::this_thread::get_id());
    EXPECT_LT(waited, std::chrono::seconds(5));
    vl::platform::UseManualClock(0);
}

// A quit signal can come while the process is already ending, after main
// returned: the thread that waits for the signals then wakes a message loop
// that is gone. This object is made before main, so its destructor runs at
// exit after those of the presenter's own statics, as such a late wake does.
std::atomic<bool> g_wakeAtExit{false};
struct WakeAtExit {
    ~WakeAtExit()
    {
        if (g_wakeAtExit.load()) {
            vl::platform::WakeMessageLoop();
            ::_exit(0);
        }
    }
} g_wakeAtExitObject;

TEST_F(WindowQueueTest, AWakeWhileTheProcessEndsIsHarmless)
{
    // Reach the presenter first, so that its statics exist in the child.
    vl::platform::WakeMessageLoop();
    vl::platform::RunPendingWake();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        g_wakeAtExit.store(true);
        std::exit(3);  // reaching the end of exit instead would report 3
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
