// The pieces of the kit's dialog procedure (DialogProcedure.h), one file per
// concern: notifications and hooks (DialogProcedure.cpp), painting, colours
// and palettes (DialogPaint.cpp), the mouse (DialogMouse.cpp). Each handler
// works on the dialog that is current when it is called.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/DialogKitTable.h"

namespace kitproc {

// What a message handler did: not handled (the dialog manager's default
// handling follows and the previously current dialog comes back), or
// handled with a result.
struct Handled {
    bool handled;
    INT_PTR result;
};
constexpr Handled kNotHandled{false, 0};
inline Handled Result(INT_PTR result) { return Handled{true, result}; }

inline WindowRef CurrentRef() { return MakeDialogRef(GetCurrentDialogIndex()); }
// The current dialog's record while it is still this window's, else null:
// a callback or hook may have closed it.
DialogRecord* StillOpen(HWND dialog);

// Painting and colours.
Handled OnPaint(HWND dialog);
Handled OnEraseBackground(HWND dialog, HDC dc);
Handled OnControlColorStatic(HWND dialog, HDC dc, HWND control);
Handled OnDrawItem(HWND dialog, WPARAM wParam, LPARAM lParam);
Handled OnMeasureItem(HWND dialog, LPARAM lParam);
Handled OnQueryNewPalette(HWND dialog);
Handled OnPaletteChanged(HWND dialog, HWND changedBy);
// The control-colour brush handed to static controls, deleted when any kit
// dialog closes.
void DeleteControlColorBrush();
// Gives the static text items drawn in the shadow font their procedure.
void SubclassShadowTexts(HWND dialog, DialogRecord* record);

// The mouse.
Handled OnButtonDown(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
Handled OnDoubleClick(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
Handled OnButtonUp(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
Handled OnMouseMove(HWND dialog, WPARAM wParam, LPARAM lParam);
// The mouse went to another window (or the dialog is going): a slider drag
// ends as if released, so that the pointer is free again.
Handled OnCaptureChanged(HWND dialog);

} // namespace kitproc
