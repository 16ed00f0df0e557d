/*
 * Filters typed characters and answers WM_GETDLGCODE itself, leaving other messages to CEdit.
 */
#include "services/NumericEdit.h"

#include "platform/win/Dialogs.h"
#include "platform/win/User.h"

void NumericEdit::OnChar(UINT ch, UINT /*repeat*/, UINT /*flags*/)
{
    constexpr UINT kBackspace = 8;
    // Control characters are refused too, such as the 22 that Ctrl+V sends.
    if ((ch >= '0' && ch <= '9') || ch == kBackspace) {
        Default();
        return;
    }
    MessageBeep(MB_OK);
}

BOOL NumericEdit::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (msg == WM_GETDLGCODE) {
        *result = kDialogCode;
        return TRUE;
    }
    return CEdit::OnWndMsg(msg, wParam, lParam, result);
}
