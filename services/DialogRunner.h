// Running a kit dialog: modally, where the caller waits for the dialog's
// result, or modelessly beside the main window (floating palettes, preview
// windows). Both make the window from a template of the resource library
// with the kit's dialog procedure, after the caller has opened a record for
// it (DialogKitTable.h).
//
// Modal kit dialogs and engine boxes share one bracket: while the outermost
// modal kit dialog is up, the engine owner window and every registered
// modeless window take no input and the modal-UI flag says so.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/DialogKitTable.h"

// Runs the dialog until its record is closed and answers the result its
// buttons left (1 for OK, 2 for Cancel). The owner is the engine owner
// window for 0, or the dialog a kind-1 reference names (a dialog opened over
// another). When the dialog cannot be made, the -265 box is shown and 0 is
// answered; the record stays open for the caller to close.
int16_t RunModalDialog(WindowRef ref, int16_t templateId, WindowRef owner = 0);
// The same, owned by a window of the caller's.
int16_t RunModalDialogOwnedBy(WindowRef ref, int16_t templateId, HWND owner);

// Opens a record for the template with `bind` as its first hook, runs it
// modally with `slot` naming it meanwhile, and forgets it: the result its
// buttons left, or -265 when it could not be opened or made.
int RunKitDialog(WindowRef* slot, int16_t templateId, DialogHook bind);

// Makes the dialog owned by the engine owner window, shown or hidden, and
// keeps it in the kit's modeless-dialog list while there is room. The
// window (null when it could not be made) goes to `window`. Answers 0.
int16_t CreateModelessDialog(WindowRef ref, int16_t templateId, HWND* window, int16_t show);

// Kit dialogs running modally now, 0 when none.
int16_t GetModalDialogDepth();

// The floating colour palette's template: always shown, and the palette-
// opened hook is told.
constexpr int16_t kColorPaletteTemplate = 231;
