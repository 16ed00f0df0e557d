// An edit control that takes digits only: '0' to '9' and Backspace reach
// the edit, every other character is refused with a beep. It asks the
// dialog manager for the arrow keys and the characters, so that a dialog
// does not take them for its own keyboard handling.
//
//   NumericEdit count;
//   count.SubclassDlgItem(310, dialogObject);
#pragma once

#include "platform/framework/ControlWrappers.h"
#include "platform/win/Dialogs.h"

class NumericEdit : public CEdit {
    VL_RUNTIME_CLASS(NumericEdit, CEdit)
public:
    static constexpr LRESULT kDialogCode = DLGC_WANTARROWS | DLGC_WANTCHARS;

    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
