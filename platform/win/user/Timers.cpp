// Window and thread timers on the layer clock. A due timer yields one
// WM_TIMER however late it is; the next one is due a period after that.
#include "platform/win/Clock.h"
#include "platform/win/user/QueueInternal.h"
#include "platform/win/user/WindowState.h"

#include <algorithm>

namespace vl::platform::user {
namespace {

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT period = 0;
    uint64_t due = 0;
    TIMERPROC proc = nullptr;
    uint64_t order = 0;  // creation order breaks ties between timers due together
};

struct TimerState {
    std::vector<Timer> timers;
    UINT_PTR nextThreadId = 1;
    uint64_t nextOrder = 0;
};

TimerState& T()
{
    static TimerState t;
    return t;
}

// On the real clock a timer falls due on the system's 64 Hz tick, as the
// timers of the system the program was written for do: a 10 ms timer fires
// every 15.6 ms, and timers due close together wake the program once. The
// manual clock of the tests keeps exact due times.
uint64_t OnClockTick(uint64_t ms)
{
    if (vl::platform::IsManualClock())
        return ms;
    constexpr uint64_t kTicksPerSecond = 64;
    const uint64_t tick = (ms * kTicksPerSecond + 999) / 1000;
    return (tick * 1000 + kTicksPerSecond - 1) / kTicksPerSecond;
}

} // namespace

void KillWindowTimers(HWND hwnd)
{
    auto& list = T().timers;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Timer& t) { return t.hwnd == hwnd; }), list.end());
}

void ResetTimers() { T() = TimerState{}; }

int64_t NextTimerDelay()
{
    auto& list = T().timers;
    if (list.empty())
        return -1;
    uint64_t now = vl::platform::ClockNow();
    uint64_t best = UINT64_MAX;
    for (const Timer& t : list)
        best = std::min(best, t.due);
    return best <= now ? 0 : static_cast<int64_t>(best - now);
}

bool AnyTimerDue() { return NextTimerDelay() == 0; }

bool TakeTimerMessage(const MessageFilter& f, bool remove, MSG* out)
{
    if (!f.AcceptsMessage(WM_TIMER))
        return false;
    uint64_t now = vl::platform::ClockNow();
    Timer* best = nullptr;
    for (Timer& t : T().timers) {
        if (t.due > now || !f.Accepts(t.hwnd, WM_TIMER))
            continue;
        if (best == nullptr || t.due < best->due || (t.due == best->due && t.order < best->order))
            best = &t;
    }
    if (best == nullptr)
        return false;
    POINT pt{};
    GetCursorPos(&pt);
    *out = MSG{best->hwnd, WM_TIMER, static_cast<WPARAM>(best->id), reinterpret_cast<LPARAM>(best->proc),
               GetTickCount(), pt};
    if (remove) {
        best->due += best->period;
        if (best->due <= now)
            best->due = now + best->period;
        best->due = OnClockTick(best->due);
    }
    return true;
}

} // namespace vl::platform::user

using namespace vl::platform::user;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    if (hwnd != nullptr && !IsWindow(hwnd))
        return 0;
    elapseMs = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    TimerState& s = T();
    uint64_t due = OnClockTick(vl::platform::ClockNow() + elapseMs);
    if (hwnd == nullptr) {
        // Thread timers: a known id is reset, otherwise a fresh id is made.
        for (Timer& t : s.timers)
            if (t.hwnd == nullptr && t.id == id && id != 0) {
                t.period = elapseMs;
                t.due = due;
                t.proc = proc;
                return id;
            }
        id = s.nextThreadId++;
        s.timers.push_back(Timer{nullptr, id, elapseMs, due, proc, s.nextOrder++});
        return id;
    }
    for (Timer& t : s.timers)
        if (t.hwnd == hwnd && t.id == id) {
            t.period = elapseMs;
            t.due = due;
            t.proc = proc;
            return id == 0 ? 1 : id;
        }
    s.timers.push_back(Timer{hwnd, id, elapseMs, due, proc, s.nextOrder++});
    NoteQueueChange(0);
    return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    auto& list = T().timers;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->hwnd == hwnd && it->id == id) {
            list.erase(it);
            return TRUE;
        }
    return FALSE;
}
