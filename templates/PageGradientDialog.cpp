/*
 * Edits a page's gradient settings on copies and writes them back only on OK.
 * RunPageGradientDialog fills the single shared state, opens the record and runs it; the bound
 * buttons set the result and close the record, and the state is then cleared for the next run.
 */
#include "templates/PageGradientDialog.h"

#include <cstring>

#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "templates/DialogColourSwatches.h"
#include "templates/TemplateDatabase.h"

namespace {

// The dialog while it runs.
struct GradientDialogState {
    // Doubles as the guard against a second dialog: anything but kNoWindowRef means one is
    // running.
    WindowRef ref = kNoWindowRef;
    TemplateDatabase* page = nullptr;
    // The swatches work on these copies, so a cancel has nothing to undo in the page.
    uint8_t colour1[3] = {};
    uint8_t colour2[3] = {};
    int result = 0;
};
GradientDialogState g_dialog;

void OnOk()
{
    // Both values are read before the record is closed. A missing value counts as the plain button
    // or an unticked box.
    const auto* selected = static_cast<const int16_t*>(GetDialogItemValue(g_dialog.ref, kGradientPlainButton));
    const auto* option = static_cast<const int32_t*>(GetDialogItemValue(g_dialog.ref, kGradientOptionBox));
    TemplateDatabase* page = g_dialog.page;
    page->SetGradientOption(option != nullptr && *option != 0 ? 1 : 0);
    page->SetGradientKind(GradientKindForButton(selected != nullptr ? *selected : kGradientPlainButton));
    page->SetPageColor1(g_dialog.colour1);
    page->SetPageColor2(g_dialog.colour2);
    g_dialog.result = 1;
    CloseDialogRecord(g_dialog.ref);
}

void OnCancel()
{
    g_dialog.result = 0;
    CloseDialogRecord(g_dialog.ref);
}

// Uses the stored ref, so it must not run before RunPageGradientDialog has set it.
void BindGradientItems()
{
    const WindowRef ref = g_dialog.ref;
    TemplateDatabase* page = g_dialog.page;
    BindPushButton(ref, IDOK, OnOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    BindRadioGroup(ref, 0, kGradientPlainButton, kGradientVerticalButton,
                   GradientButtonForKind(page->GetGradientKind()), nullptr);
    BindCheckBox(ref, kGradientOptionBox, page->GetGradientOption() != 0 ? 1 : 0, nullptr);
    BindColourSwatchPair(ref, kGradientColour1Swatch, g_dialog.colour1, kGradientColour2Swatch, g_dialog.colour2);
}

} // namespace

// Kind 1 gives button 1559 and kind 2 gives 1558; any other kind shows as plain.
int16_t GradientButtonForKind(int32_t kind)
{
    return kind == 1 ? kGradientVerticalButton : kind == 2 ? kGradientHorizontalButton : kGradientPlainButton;
}

int32_t GradientKindForButton(int16_t button)
{
    return button == kGradientVerticalButton ? 1 : button == kGradientHorizontalButton ? 2 : 0;
}

int RunPageGradientDialog(TemplateDatabase* page)
{
    if (page == nullptr || g_dialog.ref != kNoWindowRef)
        return 0;
    g_dialog = GradientDialogState{};
    g_dialog.page = page;
    std::memcpy(g_dialog.colour1, page->GetPageColour1(), 3);
    std::memcpy(g_dialog.colour2, page->GetPageColour2(), 3);
    const WindowRef ref = OpenDialogRecord(0, kGradientDialogTemplate, [] { BindGradientItems(); });
    if (ref == kNoWindowRef) {
        g_dialog = GradientDialogState{};
        return 0;
    }
    g_dialog.ref = ref;
    // On 0 the record is closed here, and the result stays 0 unless OK had set it.
    if (RunModalDialog(ref, kGradientDialogTemplate) == 0)
        CloseDialogRecord(ref);
    // Taken out first, because the reset clears it along with the ref.
    const int result = g_dialog.result;
    g_dialog = GradientDialogState{};
    return result;
}
