/*
 * Takes the emboss settings from a dialog or a ready record and applies them band by band through
 * EmbossRows. The OK handler stores the typed values in the remembered set and computes a record
 * there; OptionsDialog then passes that record through SetParameters, so it meets the same check
 * as one from elsewhere. parameters_ and kernelSize must change together, since the record's
 * points lie in a window of that size.
 */
#include "operations/filters/EmbossCommand.h"

#include <cstring>

#include "platform/win/Dialogs.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"

namespace {

// A missing value counts as 0, which EmbossClamped then brings into range: size 0 becomes 3 and
// gain 0 becomes 1.
int32_t EmbossItemNumber(int16_t id)
{
    const auto* value = static_cast<const int32_t*>(
        GetDialogItemValue(static_cast<WindowRef>(CurrentOperationDialog), id));
    return value != nullptr ? *value : 0;
}

// The fields clamp what was typed to their ranges.
int32_t EmbossClamped(int16_t id, int32_t low, int32_t high)
{
    const int32_t value = EmbossItemNumber(id);
    return value < low ? low : (value > high ? high : value);
}

// The values are read before the dialog record is closed, because they come from its items. The 0
// stored last tells OptionsDialog to take the new record.
void EmbossDialogOk()
{
    EmbossDialogValues& values = RememberedEmbossValues();
    values.size = EmbossClamped(kEmbossSizeItem, 3, 7);
    values.gain = EmbossClamped(kEmbossGainItem, 1, 100);
    values.level = EmbossClamped(kEmbossLevelItem, 0, 100);
    values.angle = EmbossClamped(kEmbossAngleItem, -180, 180);
    SetupEmbossKernel(&values.record, values.size, values.gain, values.level, values.angle);
    CloseDialogRecord(static_cast<WindowRef>(CurrentOperationDialog));
    OperationDialogResult = 0;
}

void BindEmbossItems()
{
    const auto ref = static_cast<WindowRef>(CurrentOperationDialog);
    const EmbossDialogValues& values = RememberedEmbossValues();
    BindStaticText(ref, kEmbossTextItem, nullptr, 0, 0);
    // The ranges here repeat those in EmbossDialogOk, so a change to one needs the same change in
    // the other.
    BindEditInteger(ref, kEmbossSizeItem, 3, 7, values.size, 1, 0, 0, 0, nullptr, 0);
    BindEditInteger(ref, kEmbossGainItem, 1, 100, values.gain, 1, 0, 0, 0, nullptr, 0);
    BindEditInteger(ref, kEmbossLevelItem, 0, 100, values.level, 1, 0, 0, 0, nullptr, 0);
    BindEditInteger(ref, kEmbossAngleItem, -180, 180, values.angle, 1, 0, 0, 0, nullptr, 0);
    BindPushButton(ref, IDOK, EmbossDialogOk);
    BindPushButton(ref, IDCANCEL, CancelOperationDialog);
}

} // namespace

// Created at the first call and shared by reference, so what OK stores is what the next dialog
// starts from.
EmbossDialogValues& RememberedEmbossValues()
{
    static EmbossDialogValues values;
    return values;
}

EmbossCommand::EmbossCommand()
{
    progressTextId = 5222;
    flags = static_cast<uint16_t>(flags & ~kOperationAllChannelsAtOnce);
    kernelSize = parameters_.size;
}

void EmbossCommand::SetParameters(const void* block)
{
    if (block == nullptr) {
        flags |= kOperationShowDialogNow;
        return;
    }
    EmbossParameters record;
    std::memcpy(&record, block, sizeof record);
    // A record from the edit dialog or a replayed journal is checked before
    // it is taken: a size other than 3, 5 or 7 or a point outside the window
    // would make the kernel read outside the margins of its band.
    if (!IsValidEmbossRecord(record))
        return;
    // A refused record has returned by now with the flags unchanged as well, so a dialog already
    // asked for is still wanted.
    parameters_ = record;
    kernelSize = record.size;
    flags = static_cast<uint16_t>(flags & ~kOperationShowDialogNow);
}

int16_t EmbossCommand::OptionsDialog()
{
    // Set before the dialog opens, since EmbossDialogOk overwrites it with 0.
    OperationDialogResult = 1;
    const WindowRef ref = OpenDialogRecord(0, kEmbossDialog, BindEmbossItems);
    if (ref == kNoWindowRef)
        return 1;
    // The binding callback, run when the window is made, reads the shared
    // reference.
    CurrentOperationDialog = static_cast<int32_t>(ref);
    if (RunModalDialog(ref, kEmbossDialog) == 0)
        CloseDialogRecord(ref);
    if (OperationDialogResult == 0)
        SetParameters(&RememberedEmbossValues().record);
    return OperationDialogResult;
}

int16_t EmbossCommand::ApplyToBand(uint8_t* output, const ShortRect& band, const uint8_t* padded)
{
    EmbossRows(output, band.right - band.left, band.bottom - band.top, padded, parameters_);
    return 0;
}
