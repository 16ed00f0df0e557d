// Device input entering the layer: the presenters and the test driver queue
// mouse and key events here, in screen coordinates. Events become window
// messages when the queue hands them out, so capture, focus and hit tests
// are those of that moment.
#pragma once

#include "platform/win/WinTypes.h"

#include <string>

namespace vl::platform {

enum class MouseButton { Left = 0, Right = 1, Middle = 2 };

void QueueMouseMove(POINT screen);
void QueueMouseButton(MouseButton button, bool down, POINT screen);
// The same, with the display server's time of the press or release (its own
// clock, in milliseconds): double clicks are timed by it, so a program busy
// between the two presses still sees them as one double click.
void QueueMouseButtonAt(MouseButton button, bool down, POINT screen, DWORD serverTime);
void QueueMouseWheel(POINT screen, int delta);
// A key by virtual-key code; `scanCode` and `extended` go into the message's
// lParam. TranslateMessage makes its character from the layer's key table.
void QueueKey(UINT vk, bool down, UINT scanCode = 0, bool extended = false);
// A key of a display that types its characters itself (its keyboard layout
// and input method): TranslateMessage gives the key no character from the
// key table but the text the display sends right after the press (see
// QueueText); keys that make no text (Enter, Tab, Backspace, Escape, Ctrl
// with a letter) and Alt with a key (menus) keep the table's character.
// A press with no virtual key (`vk` 0) is queued as nothing but still tells
// that the text after it is not an earlier key's.
void QueueDisplayKey(UINT vk, bool down, UINT scanCode = 0, bool extended = false);
// Text typed on the display, UTF-8. Right after a QueueDisplayKey press it
// is that key's text: translating the key's message types it, one WM_CHAR
// per character, and a key message nobody translates (an accelerator took
// it) types nothing. Any other text (an input method's, a key without a
// virtual key) reaches the focus window as WM_CHAR, one per character, when
// its turn in the input comes; with Alt alone held it is dropped. WM_CHAR
// carries the character's Unicode code point. Control characters are not
// text and are skipped.
void QueueText(const std::string& utf8);

// The display gained or lost the keyboard focus (the application becomes
// active or inactive).
void SetDisplayFocus(bool focused);

// Number of MessageBeep calls so far.
int BeepCount();

} // namespace vl::platform
