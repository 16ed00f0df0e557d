// The layer's one clock. Timers, tick counts and idle timing read it. In the
// program it follows the monotonic system clock; a test switches it to manual
// and advances it by hand, so nothing ever sleeps in a test.
#pragma once

#include "platform/win/WinTypes.h"

DWORD GetTickCount();
// Waits on the layer clock: sleeps in the program; on the manual clock the
// clock moves on by `ms` at once, so waiting loops end in tests too.
void Sleep(DWORD ms);

namespace vl::platform {

// Milliseconds since the clock started (64-bit; GetTickCount wraps it to 32 bits).
uint64_t ClockNow();

// Manual mode: the clock stands still until AdvanceClock moves it.
void UseManualClock(uint64_t startMs = 0);
void UseRealClock();
bool IsManualClock();
void AdvanceClock(uint64_t ms);

} // namespace vl::platform
