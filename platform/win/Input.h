// Device input entering the layer: the presenters and the test driver queue
// mouse and key events here, in screen coordinates. Events become window
// messages when the queue hands them out, so capture, focus and hit tests
// are those of that moment.
#pragma once

#include "platform/win/WinTypes.h"

namespace vl::platform {

enum class MouseButton { Left = 0, Right = 1, Middle = 2 };

void QueueMouseMove(POINT screen);
void QueueMouseButton(MouseButton button, bool down, POINT screen);
// The same, with the display server's time of the press or release (its own
// clock, in milliseconds): double clicks are timed by it, so a program busy
// between the two presses still sees them as one double click.
void QueueMouseButtonAt(MouseButton button, bool down, POINT screen, DWORD serverTime);
void QueueMouseWheel(POINT screen, int delta);
// A key by virtual-key code; `scanCode` and `extended` go into the message's lParam.
void QueueKey(UINT vk, bool down, UINT scanCode = 0, bool extended = false);

// The display gained or lost the keyboard focus (the application becomes
// active or inactive).
void SetDisplayFocus(bool focused);

// Number of MessageBeep calls so far.
int BeepCount();

} // namespace vl::platform
