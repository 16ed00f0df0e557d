#include "platform/testsupport/DialogTurns.h"

#include "platform/win/Dialogs.h"

namespace vl::test {

bool DialogTurns::AnswerNext(HWND modal)
{
    if (turns_.empty()) {
        SendMessage(modal, WM_COMMAND, IDCANCEL, 0);
        return false;
    }
    Turn turn = std::move(turns_.front());
    turns_.pop_front();
    turn(modal);
    return true;
}

} // namespace vl::test
