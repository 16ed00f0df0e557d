/*
 * Runs one of six modal parameter dialogs, fills its controls from values kept in a function-local
 * static, and on OK passes the new values to the caller's callback. RunFilterParameterDialog picks
 * a template and a binding routine by kind and leaves the dialog and callback in Run, because the
 * button procedures take no arguments and look there. The binding routine sets the fields and
 * attaches its own OK procedure beside the shared Cancel. OK reads the items, closes the dialog
 * and only then calls the callback, whose status travels back through Run.result.
 */
#include "operations/filters/FilterParameterDialog.h"

#include <algorithm>

#include "platform/win/Dialogs.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"

namespace {

// The run in progress: one at a time, the dialogs being modal.
struct Launch {
    int16_t kind = 0;
    FilterParameterCallback callback = nullptr;
    WindowRef dialog = 0;
    int16_t templateId = 0;
    int16_t result = 0;
} Run;

// An item without a value reads as 0, which Clamped then moves into the field's range.
int32_t Number(int16_t id)
{
    const auto* value = static_cast<const int32_t*>(GetDialogItemValue(Run.dialog, id));
    return value != nullptr ? *value : 0;
}

// The 32-bit value is clamped before it is narrowed, so a typed 70000 with limits 1 and 511 gives
// 511 and not a wrapped number. The lower limit of 1 also keeps the kernel's divisor from being 0.
int16_t Clamped(int16_t id, int32_t low, int32_t high)
{
    return static_cast<int16_t>(std::clamp(Number(id), low, high));
}

// Leaves the remembered values and the callback untouched.
void Cancel()
{
    CloseDialogRecord(Run.dialog);
    Run.result = 1;
}

void BindButtons(DialogItemProc ok)
{
    BindPushButton(Run.dialog, IDOK, ok);
    BindPushButton(Run.dialog, IDCANCEL, Cancel);
}

// Each OK stores what was typed before the callback runs, so a failing
// callback still leaves the values for the next opening.
void KernelOk()
{
    FilterDialogValues& values = RememberedFilterDialogValues();
    values.kernel.side = 5;
    for (int i = 0; i < 25; ++i)
        values.kernel.weights[i] = Clamped(static_cast<int16_t>(kKernelFirstWeightItem + i), -127, 127);
    values.kernel.divisor = Clamped(kKernelDivisorItem, 1, 511);
    values.kernel.offset = Clamped(kKernelOffsetItem, -255, 255);
    CloseDialogRecord(Run.dialog);
    Run.result = Run.callback != nullptr ? Run.callback(1, &values.kernel) : 0;
}

// The emboss record is computed afresh from the four clamped numbers. The callback gets the
// address of the remembered record, which outlives the dialog.
void EmbossOk()
{
    FilterDialogValues& values = RememberedFilterDialogValues();
    values.embossSize = Clamped(8194, 3, 7);
    values.embossGain = Clamped(8195, 1, 100);
    values.embossLevel = Clamped(8196, 0, 100);
    values.embossAngle = Clamped(8197, -180, 180);
    SetupEmbossKernel(&values.emboss, values.embossSize, values.embossGain, values.embossLevel, values.embossAngle);
    CloseDialogRecord(Run.dialog);
    Run.result = Run.callback != nullptr ? Run.callback(3, &values.emboss) : 0;
}

void AmountOk()
{
    // Read first, because the item belongs to the dialog record closed on the next line.
    const int32_t typed = Number(kAmountItem);
    CloseDialogRecord(Run.dialog);
    // Counts as a cancel: the amount remembered earlier stays and the callback is not called.
    if (typed <= 0) {
        Run.result = 1;
        return;
    }
    // Kind 3, 4 or 5 gives index 0, 1 or 2, and from it code 5, 6 or 7.
    const int index = Run.kind - kFilterDialogAmountA;
    int16_t& amount = RememberedFilterDialogValues().amounts[index];
    amount = static_cast<int16_t>(std::min(typed, 100));
    Run.result = Run.callback != nullptr ? Run.callback(static_cast<int16_t>(5 + index), &amount) : 0;
}

void ChoiceOk()
{
    FilterDialogValues& values = RememberedFilterDialogValues();
    const auto* selected = static_cast<const int16_t*>(GetDialogItemValue(Run.dialog, kChoiceFirstItem));
    values.choiceItem = selected != nullptr ? *selected : kChoiceFirstItem;
    // The first button means 16, the second 32 and the third 64; the item is kept too, so the next
    // opening can select the same button.
    values.choiceValue = values.choiceItem == kChoiceFirstItem ? 16 : (values.choiceItem == kChoiceFirstItem + 1 ? 32 : 64);
    CloseDialogRecord(Run.dialog);
    Run.result = Run.callback != nullptr ? Run.callback(10, &values.choiceValue) : 0;
}

void BindKernel()
{
    const FilterDialogValues& values = RememberedFilterDialogValues();
    BindStaticText(Run.dialog, kKernelTextItem, nullptr, 0, 0);
    for (int i = 0; i < 25; ++i)
        BindEditInteger(Run.dialog, static_cast<int16_t>(kKernelFirstWeightItem + i), -127, 127,
                        values.kernel.weights[i], 1, 0, 0, 0, nullptr, 0);
    BindEditInteger(Run.dialog, kKernelDivisorItem, 1, 511, values.kernel.divisor, 1, 0, 0, 0, nullptr, 0);
    BindEditInteger(Run.dialog, kKernelOffsetItem, -255, 255, values.kernel.offset, 1, 0, 0, 0, nullptr, 0);
    BindButtons(KernelOk);
}

// Item numbers are local to a template: 8196 is the level here, but the amount in the one-amount
// dialogs and a radio button in the choice dialog.
void BindEmboss()
{
    const FilterDialogValues& values = RememberedFilterDialogValues();
    BindStaticText(Run.dialog, 8206, nullptr, 0, 0);
    BindEditInteger(Run.dialog, 8194, 3, 7, values.embossSize, 1, 0, 0, 0, nullptr, 0);
    BindEditInteger(Run.dialog, 8195, 1, 100, values.embossGain, 1, 0, 0, 0, nullptr, 0);
    BindEditInteger(Run.dialog, 8196, 0, 100, values.embossLevel, 1, 0, 0, 0, nullptr, 0);
    BindEditInteger(Run.dialog, 8197, -180, 180, values.embossAngle, 1, 0, 0, 0, nullptr, 0);
    BindButtons(EmbossOk);
}

void BindAmount()
{
    const int16_t amount = RememberedFilterDialogValues().amounts[Run.kind - kFilterDialogAmountA];
    BindStaticText(Run.dialog, kAmountTextItem, nullptr, 0, 0);
    BindEditInteger(Run.dialog, kAmountItem, 0, 100, amount, 1, 0, 0, 0, nullptr, 0);
    BindButtons(AmountOk);
}

void BindChoice()
{
    BindStaticText(Run.dialog, kChoiceTextItem, nullptr, 0, 0);
    BindRadioGroup(Run.dialog, 0, kChoiceFirstItem, static_cast<int16_t>(kChoiceFirstItem + 2),
                   RememberedFilterDialogValues().choiceItem, nullptr);
    BindButtons(ChoiceOk);
}

} // namespace

FilterDialogValues::FilterDialogValues()
{
    kernel.side = 5;
    kernel.offset = 0;
    kernel.divisor = 8;
    // Index 12 is row 2, column 2 of the 5 x 5 grid. The centre 12 less its four neighbours makes
    // 8, the divisor, so a flat area of 100 gives (1200 - 400) / 8 = 100.
    kernel.weights[12] = 12;
    kernel.weights[7] = kernel.weights[11] = kernel.weights[13] = kernel.weights[17] = -1;
    emboss = EmbossParameters{3, 128, 128, 0, 0, 2, 2};
}

FilterDialogValues& RememberedFilterDialogValues()
{
    static FilterDialogValues values;
    return values;
}

int16_t RunFilterParameterDialog(int16_t kind, FilterParameterCallback callback)
{
    struct Entry {
        int16_t templateId;
        DialogHook bind;
    };
    static const Entry kEntries[6] = {
        {kKernelDialog, BindKernel}, {245, BindEmboss}, {243, BindAmount},
        {258, BindAmount},           {257, BindAmount}, {kChoiceDialog, BindChoice},
    };
    // Cleared before the kind is checked, so no status of an earlier run remains; it is also the
    // answer when the dialog cannot be shown.
    Run.result = 0;
    if (kind < 1 || kind > 6)
        return 0;
    Run.kind = kind;
    Run.callback = callback;
    Run.templateId = kEntries[kind - 1].templateId;
    const WindowRef ref = OpenDialogRecord(0, Run.templateId, kEntries[kind - 1].bind);
    if (ref == kNoWindowRef) {
        Run.result = -1;
        return Run.result;
    }
    // The binding routines run when the window is made, in RunModalDialog.
    Run.dialog = ref;
    // No button procedure has closed the record in this case, so it is released here.
    if (RunModalDialog(ref, Run.templateId) == 0)
        CloseDialogRecord(ref);
    return Run.result;
}
