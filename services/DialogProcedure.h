// The one dialog procedure of every kit dialog, modal or modeless. It finds
// the dialog's record, turns control notifications into item updates and
// item callbacks, checks the ranges of edit integers when OK is pressed,
// moves scroll bars, calls the record's hooks and answers help requests
// with the dialog's help context.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

// Templates whose WM_INITDIALOG leaves the focus where the dialog put it.
constexpr int16_t kNoDefaultFocusTemplate = 381;
// The message shown when OK finds an edit integer out of its range: the
// entered text, the minimum and the maximum.
constexpr unsigned kRangeMessageString = 451;

INT_PTR DialogKitDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
