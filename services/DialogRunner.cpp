/*
 * Creates dialogs from resource templates with the kit's dialog procedure, which works on the
 * current dialog, so the record's slot is selected just before the window is made. The modal entry
 * points settle the owner and meet in one routine, whose depth counter lets nested runs share a
 * single disabling of the engine windows. The modeless path returns at once and registers its
 * window instead. A record has to be open before a modal run; the last function wraps opening,
 * running and failure clean-up into one call.
 */
#include "services/DialogRunner.h"

#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "services/DialogKit.h"
#include "services/DialogProcedure.h"
#include "services/EngineServices.h"
#include "services/PlaceholderHooks.h"
#include "services/Status.h"

namespace {

// Counts nested modal runs: 0 to 1 disables the engine windows and 1 to 0 enables them, so a
// dialog opened over another leaves them disabled when it closes.
int16_t g_modalDepth = 0;

int16_t RunModal(WindowRef ref, int16_t templateId, HWND ownerWindow, bool ownerGiven)
{
    const auto slot = static_cast<int16_t>(WindowRefIndex(ref));
    // Without a record the dialog could never be ended.
    if (GetDialogRecord(static_cast<uint16_t>(slot)) == nullptr)
        return 0;

    DialogCreationHook();
    DialogCreatedHook();
    SetCurrentDialogIndex(slot);
    BeginModalUi();
    if (g_modalDepth == 0)
        DisableEngineWindows();
    // Selected again because the hooks and window calls above may run code that makes another
    // dialog current.
    SetCurrentDialogIndex(slot);
    ++g_modalDepth;
    GetDialogRecord(static_cast<uint16_t>(slot))->modal = 1;

    const INT_PTR answer = DialogBoxParam(GetDialogKitInstance(), MAKEINTRESOURCE(static_cast<uint16_t>(templateId)),
                                          ownerWindow, DialogKitDialogProc, 0);

    --g_modalDepth;
    if (g_modalDepth == 0) {
        // Windows are enabled before the focus moves, since a disabled window cannot take it. An
        // owner chosen by default gets no explicit focus.
        EnableEngineWindows();
        if (ownerGiven)
            SetFocus(ownerWindow);
    }
    // DialogBoxParam answers -1 when it cannot make the dialog, which stays negative in 16 bits.
    const auto result = static_cast<int16_t>(answer);
    if (result < 0) {
        ReportErrorCode(kStatusDialogFailed, kStatusDialogFailed);
        // The box brackets itself; when it was kept back the program must
        // still not look as if a dialog were up.
        if (g_modalDepth == 0)
            EndModalUi();
        return 0;
    }
    if (g_modalDepth == 0)
        EndModalUi();
    return result;
}

} // namespace

int16_t RunModalDialog(WindowRef ref, int16_t templateId, WindowRef owner)
{
    if (owner == 0)
        return RunModal(ref, templateId, GetEngineOwnerWindow(), false);
    HWND ownerWindow = WindowRefKind(owner) == kRefKindDialog ? GetDialogWindow(owner) : GetEngineOwnerWindow();
    return RunModal(ref, templateId, ownerWindow, true);
}

int16_t RunModalDialogOwnedBy(WindowRef ref, int16_t templateId, HWND owner)
{
    if (owner == nullptr)
        return RunModal(ref, templateId, GetEngineOwnerWindow(), false);
    return RunModal(ref, templateId, owner, true);
}

int16_t CreateModelessDialog(WindowRef ref, int16_t templateId, HWND* window, int16_t show)
{
    const auto slot = static_cast<int16_t>(WindowRefIndex(ref));
    DialogCreationHook();
    DialogCreatedHook();
    SetCurrentDialogIndex(slot);
    if (DialogRecord* record = GetDialogRecord(static_cast<uint16_t>(slot)))
        record->modal = 0;

    HWND dialog = CreateDialogParam(GetDialogKitInstance(), MAKEINTRESOURCE(static_cast<uint16_t>(templateId)),
                                    GetEngineOwnerWindow(), DialogKitDialogProc, 0);
    // Stored before the failure test, so the caller sees null when creation fails.
    if (window != nullptr)
        *window = dialog;
    DialogCreatedHook();
    if (dialog == nullptr)
        return 0;
    ShowWindow(dialog, show != 0 ? SW_SHOW : SW_HIDE);
    if (templateId == kColorPaletteTemplate) {
        if (PaletteOpenedHook opened = GetPaletteOpenedHook())
            opened();
        ShowWindow(dialog, SW_SHOW);
    }
    AddModelessDialog(dialog);
    return 0;
}

int16_t GetModalDialogDepth() { return g_modalDepth; }

int RunKitDialog(WindowRef* slot, int16_t templateId, DialogHook bind)
{
    const WindowRef ref = OpenDialogRecord(0, templateId, bind);
    if (ref == kNoWindowRef)
        return kStatusDialogFailed;
    *slot = ref;
    int result = RunModalDialog(ref, templateId);
    if (result == 0) {
        // The dialog could not be made; the box has been shown.
        CloseDialogRecord(ref);
        // Zero would read as no answer, so callers get the failure status instead.
        result = kStatusDialogFailed;
    }
    *slot = kNoWindowRef;
    return result;
}
