/*
 * Answers modal windows from a queue of test callbacks, and imitates mouse clicks on spin controls
 * with messages sent straight to the window.
 */
#include "platform/testsupport/DialogTurns.h"

#include "platform/win/Dialogs.h"

namespace vl::test {

bool DialogTurns::AnswerNext(HWND modal)
{
    if (turns_.empty()) {
        SendMessage(modal, WM_COMMAND, IDCANCEL, 0);
        return false;
    }
    // Taken off the queue before it runs, so a turn that opens another modal window leaves the
    // next turn in front for it.
    Turn turn = std::move(turns_.front());
    turns_.pop_front();
    turn(modal);
    return true;
}

void ClickSpinArrow(HWND spin, bool up)
{
    RECT r{};
    GetClientRect(spin, &r);
    // Near the top edge for up and the bottom edge for down: a height of 20 gives y = 1 or y = 18.
    const LPARAM at = MAKELPARAM(r.right / 2, up ? 1 : r.bottom - 2);
    SendMessage(spin, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(spin, WM_LBUTTONUP, 0, at);
}

} // namespace vl::test
