// Nested modal loops (message boxes, dialogs, menus, drag and caption
// tracking) and the hooks through which a test answers them.
#pragma once

#include "platform/win/User.h"

#include <functional>
#include <string>

namespace vl::platform {

// Runs a nested message loop for a modal window until `ended` says so.
// `preTranslate` sees every message first and returns true when it handled
// it (the dialog manager's keyboard handling). While the loop idles the
// owner gets WM_ENTERIDLE with `filterCode`. Returns false when the loop
// stopped without ending: WM_QUIT arrived (it is posted again for the outer
// loop) or, on the hand-driven clock, nobody answered the window.
bool RunModalLoop(HWND modal, HWND owner, int filterCode, const std::function<bool()>& ended,
                  const std::function<bool(MSG&)>& preTranslate = {});

// True when a modal window can be answered: a person sees an interactive
// display, or a test drives the clock and answers through its responder.
// Otherwise (the program headless on the real clock) nobody ever can, and a
// message box writes its text to standard error and answers its default
// instead of waiting for ever.
bool ModalWindowsCanBeAnswered();

// How many DispatchMessage calls are running, one inside another: 1 while
// the outermost message loop's message is handled, more while a loop nested
// in a handler (a modal loop, a progress pump) dispatches.
int DispatchDepth();
// True when the message being handled came from the outermost message loop
// (or none is being handled) and no modal loop runs: work that must not run
// under a box or inside another command (opening a handed-over document)
// waits for this.
bool AtOutermostLoop();

// Modal loops of other kinds announce themselves so that the responder
// knows which window waits.
void EnterModalLoop(HWND modal);
void LeaveModalLoop(HWND modal);
HWND CurrentModalWindow();
int ModalDepth();
// How many modal loops have been entered since the start: a handler compares
// it before and after a call to learn whether a box came up in between.
unsigned ModalLoopsEntered();
// The window of the modal loop at `index`, 0 the outermost; null past the
// innermost.
HWND ModalWindowAt(int index);

// One idle step of a modal loop: waits for input on the real clock; on the
// hand-driven clock offers the window to the responder and then lets time run
// to the next timer. False when the loop has to be given up.
bool ModalIdle(HWND modal);

// The responder of tests: called with the innermost modal window whenever
// its loop idles on the hand-driven clock. It may queue input, send
// messages or end the window; it returns true when it did something.
using ModalResponder = std::function<bool(HWND modal)>;
void SetModalResponder(ModalResponder responder);

// Told when a wait could never end (a modal window nobody answers, a message
// loop with nothing to wait for on the hand-driven clock).
using StallHandler = std::function<void(const std::string& what)>;
void SetStallHandler(StallHandler handler);

} // namespace vl::platform
