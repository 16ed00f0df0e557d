// State of the dialog manager shared by its files.
#pragma once

#include "platform/win/Dialogs.h"

namespace vl::platform::controls {

struct DialogInfo {
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    HFONT font = nullptr;
    bool ownsFont = false;
    HWND focusTarget = nullptr;   // the control to focus when the dialog is shown or activated
    HWND ownerToEnable = nullptr; // the owner a modal dialog disabled
    int defId = 0;                // set by DM_SETDEFID; 0 until then
};

DialogInfo* Find(HWND dialog);
void ForgetDialog(HWND dialog);
// Moves the focus to a control the way the dialog manager does: an edit's
// text is selected as a whole.
void SetDialogFocus(HWND dialog, HWND control);
// The default handling of dialog messages (after the dialog procedure said no).
LRESULT DialogDefault(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The current default button's id: DM_SETDEFID's, else the first
// BS_DEFPUSHBUTTON's, else 0.
int DefaultId(HWND dialog);

} // namespace vl::platform::controls
