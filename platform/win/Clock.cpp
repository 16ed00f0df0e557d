// The layer clock: the monotonic system clock in the program, a hand-driven
// clock in tests.
#include "platform/win/Clock.h"

#include <chrono>
#include <thread>

namespace vl::platform {
namespace {

struct ClockState {
    bool manual = false;
    uint64_t manualNow = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

ClockState& State()
{
    static ClockState state;
    return state;
}

} // namespace

uint64_t ClockNow()
{
    ClockState& s = State();
    if (s.manual)
        return s.manualNow;
    auto elapsed = std::chrono::steady_clock::now() - s.start;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void UseManualClock(uint64_t startMs)
{
    ClockState& s = State();
    s.manual = true;
    s.manualNow = startMs;
}

void UseRealClock()
{
    ClockState& s = State();
    if (!s.manual)
        return;
    // Carry on from the manual reading so that time never runs backwards
    // for timers scheduled while the clock was manual.
    s.manual = false;
    s.start = std::chrono::steady_clock::now() - std::chrono::milliseconds(s.manualNow);
}

bool IsManualClock() { return State().manual; }

void AdvanceClock(uint64_t ms)
{
    ClockState& s = State();
    if (s.manual)
        s.manualNow += ms;
}

} // namespace vl::platform

DWORD GetTickCount() { return static_cast<DWORD>(vl::platform::ClockNow() & 0xffffffffu); }

void Sleep(DWORD ms)
{
    if (vl::platform::IsManualClock())
        vl::platform::AdvanceClock(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
