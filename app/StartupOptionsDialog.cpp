/*
 * Shows the start-up options as a modal dialog: BindStartupItems ties the buttons to their
 * handlers and fills the boxes from the caller's array, and only OK writes the boxes back.
 */
#include "app/StartupOptionsDialog.h"

#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"

namespace {

WindowRef g_ref = kNoWindowRef;
int16_t* g_options = nullptr;

void OnOk()
{
    for (int i = 0; i < kStartupOptionCount; ++i) {
        const auto* state =
            static_cast<const int32_t*>(GetDialogItemValue(g_ref, static_cast<int16_t>(kFirstStartupOptionBox + i)));
        // A box without a value counts as off, so the array ends up holding only 0 and 1.
        g_options[i] = state != nullptr && *state != 0 ? 1 : 0;
    }
    CloseDialogRecord(g_ref);
}

void OnCancel() { CloseDialogRecord(g_ref); }

void BindStartupItems()
{
    BindPushButton(g_ref, IDOK, OnOk);
    BindPushButton(g_ref, IDCANCEL, OnCancel);
    for (int i = 0; i < kStartupOptionCount; ++i)
        BindCheckBox(g_ref, static_cast<int16_t>(kFirstStartupOptionBox + i), g_options[i] != 0 ? 1 : 0, nullptr);
}

} // namespace

int RunStartupOptionsDialog(int16_t (&options)[kStartupOptionCount])
{
    const WindowRef ref = OpenDialogRecord(0, kStartupOptionsTemplate, BindStartupItems);
    if (ref == kNoWindowRef)
        return 0;
    // The handlers take no arguments, so they reach the dialog and the caller's array through
    // these two globals while it runs.
    g_ref = ref;
    g_options = options;
    const int16_t result = RunModalDialog(ref, kStartupOptionsTemplate);
    if (result == 0)
        CloseDialogRecord(ref); // the dialog could not be made; the box has been shown
    g_ref = kNoWindowRef;
    g_options = nullptr;
    return result;
}
