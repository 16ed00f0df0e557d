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
void QueueMouseWheel(POINT screen, int delta);
// A key by virtual-key code; `scanCode` and `extended` go into the message's lParam.
void QueueKey(UINT vk, bool down, UINT scanCode = 0, bool extended = false);

// The display gained or lost the keyboard focus (the application becomes
// active or inactive).
void SetDisplayFocus(bool focused);

// Number of MessageBeep calls so far.
int BeepCount();

} // namespace vl::platform
