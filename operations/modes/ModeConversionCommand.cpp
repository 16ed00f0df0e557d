/*
 * Carries out the menu commands that change an image's mode. RunModeConversionCommand picks a
 * dialog by the command and the image, AskForConversion runs it, and the conversion follows after
 * OK. The dialog callbacks take no context, so they work through g_request: OK leaves the chosen
 * conversion there, and the command reads it once the dialog has ended. g_choices keeps the
 * settings for the next time.
 */
#include "operations/modes/ModeConversionCommand.h"

#include "imaging/image/ImageWindows.h"
#include "model/ImageModeConversion.h"
#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/Status.h"
#include "services/Units.h"

namespace {

constexpr int kPresetCount = 6;
// In the order of the preset buttons' ids, which index this table, and ascending, as the search in
// OnCountEdited needs.
constexpr int16_t kPresetColours[kPresetCount] = {8, 16, 32, 64, 128, 256};
constexpr int32_t kMinimumColours = 8;
constexpr int32_t kMaximumColours = 256;
// Grey images, full or in 16 levels, become indexed without a question:
// their palette is their greys.
constexpr int16_t kGreyLevelsType = 8;

// Starting values of the dialogs. The OK handlers and the reset are what write them, so Cancel
// leaves the earlier choices in place.
ModeConversionChoices g_choices;

// The request of the dialog now open; one at a time.
struct ModeRequest {
    int16_t command = 0; // the menu command, then the conversion chosen
    WindowRef ref = kNoWindowRef;
    bool cancelled = true; // cleared by OK only
};
ModeRequest g_request;

// A radio group is read through the id of its first button; the value is the id of the chosen one.
// The fallback serves when the dialog has no value to give.
int16_t SelectedId(int16_t id, int16_t fallback)
{
    const auto* value = static_cast<const int16_t*>(GetDialogItemValue(g_request.ref, id));
    return value != nullptr ? *value : fallback;
}

// The id is passed both as the item and as its value, matching what SelectedId reads back.
void Select(int16_t id)
{
    SetDialogItemValue(g_request.ref, id, &id);
}

void OnCancel()
{
    g_request.cancelled = true;
    CloseDialogRecord(g_request.ref);
}

// Closes the record, so handlers read their items before calling this.
void Accept(int16_t command)
{
    g_request.command = command;
    g_request.cancelled = false;
    CloseDialogRecord(g_request.ref);
}

// ---- 236: to black and white ----

void OnBilevelOk()
{
    const int16_t method = SelectedId(kBilevelThreshold, g_choices.bilevelMethod);
    g_choices.bilevelMethod = method;
    // The threshold has no conversion code of its own: the menu command itself stands for it.
    Accept(method == kBilevelPattern     ? kConvertBilevelPattern
           : method == kBilevelDiffusion ? kConvertBilevelDiffusion
                                         : kModeCommandBilevel);
}

void BindBilevelItems()
{
    BindPushButton(g_request.ref, IDOK, OnBilevelOk);
    BindPushButton(g_request.ref, IDCANCEL, OnCancel);
    BindRadioGroup(g_request.ref, 0, kBilevelThreshold, kBilevelDiffusion, g_choices.bilevelMethod, nullptr);
}

// ---- 237: to grey from fewer than 24 bits; 284: from colour ----

void OnGreyOk()
{
    const int16_t method = SelectedId(kGreyByBrightness, g_choices.greyMethod);
    g_choices.greyMethod = method;
    // By brightness, the command stays as RunModeConversionCommand set it.
    Accept(method == kGreyByPalette ? kConvertGreyByPalette : g_request.command);
}

void BindGreyItems()
{
    BindPushButton(g_request.ref, IDOK, OnGreyOk);
    BindPushButton(g_request.ref, IDCANCEL, OnCancel);
    BindRadioGroup(g_request.ref, 0, kGreyByBrightness, kGreyByPalette, g_choices.greyMethod, nullptr);
}

void OnConfirmOk() { Accept(g_request.command); }

void BindConfirmItems()
{
    BindPushButton(g_request.ref, IDOK, OnConfirmOk);
    BindPushButton(g_request.ref, IDCANCEL, OnCancel);
}

// ---- 285: to indexed colour ----

int32_t ShownCount()
{
    // The count field holds a 32-bit value, unlike the radio groups, so SelectedId cannot read it.
    const auto* value = static_cast<const int32_t*>(GetDialogItemValue(g_request.ref, kIndexedCount));
    return value != nullptr ? *value : g_choices.colourCount;
}

void SetCountFromPreset()
{
    const int index = SelectedId(kIndexedPreset8, g_choices.countPreset) - kIndexedPreset8;
    // The third preset has index 2 and gives 32; an id outside the group gives 256.
    const int32_t count = kPresetColours[index >= 0 && index < kPresetCount ? index : kPresetCount - 1];
    SetDialogItemValue(g_request.ref, kIndexedCount, &count);
}

// A fixed palette has its own sizes, so the count follows the presets and
// the ordered dither is offered; a palette made for the image takes any
// count, and the ordered dither needs a fixed palette.
void ApplyPaletteMethod(int16_t method, bool chosenNow)
{
    const bool standard = method == kIndexedMethodStandard;
    EnableDialogItem(g_request.ref, kIndexedKindOrdered, standard ? 1 : 0);
    EnableDialogItem(g_request.ref, kIndexedCount, standard ? 0 : 1);
    if (standard) {
        // When the dialog is being set up the remembered count stays; it is replaced only when the
        // user picks the fixed palette.
        if (chosenNow)
            SetCountFromPreset();
    } else if (SelectedId(kIndexedKindNearest, g_choices.paletteKind) == kIndexedKindOrdered) {
        // Ordered dither has just been disabled, so a selection left on it moves to the nearest
        // colour.
        Select(kIndexedKindNearest);
    }
}

void OnPaletteMethodChosen() { ApplyPaletteMethod(SelectedId(kIndexedMethodStandard, kIndexedMethodStandard), true); }

void OnPresetChosen() { SetCountFromPreset(); }

// The presets follow a typed count: the smallest at or above it.
void OnCountEdited(int16_t code)
{
    if (code != kEditLostFocus)
        return;
    // Acts once the field is left, so half-typed numbers do not move the presets. A count outside
    // 8 to 256 changes nothing.
    const int32_t count = ShownCount();
    if (count < kMinimumColours || count > kMaximumColours)
        return;
    int index = 0;
    // A count of 50 passes 8, 16 and 32 and stops at 64; the bound on the index keeps the search
    // inside the table.
    while (index < kPresetCount - 1 && count > kPresetColours[index])
        ++index;
    Select(static_cast<int16_t>(kIndexedPreset8 + index));
}

void OnIndexedOk()
{
    const ModeConversionChoices before = g_choices;
    g_choices.countPreset = SelectedId(kIndexedPreset8, before.countPreset);
    g_choices.paletteMethod = SelectedId(kIndexedMethodStandard, before.paletteMethod);
    g_choices.paletteKind = SelectedId(kIndexedKindNearest, before.paletteKind);
    g_choices.colourCount = static_cast<int16_t>(ShownCount());
    const int16_t command = g_choices.paletteKind == kIndexedKindOrdered     ? kConvertIndexedOrdered
                            : g_choices.paletteKind == kIndexedKindDiffusion ? kConvertIndexedDiffusion
                                                                             : kConvertIndexedNearest;
    // The options must be in place before the dialog closes, because the conversion that follows
    // is given only its command. 2 asks for a palette made for the image, 1 for the fixed one.
    SetIndexedConversionOptions(g_choices.colourCount, g_choices.paletteMethod == kIndexedMethodImage ? 2 : 1);
    Accept(command);
}

void BindIndexedItems()
{
    const WindowRef ref = g_request.ref;
    BindPushButton(ref, IDOK, OnIndexedOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    BindPushButton(ref, kIndexedHiddenFirst, nullptr);
    BindPushButton(ref, kIndexedHiddenSecond, nullptr);
    ShowDialogItem(ref, kIndexedHiddenFirst, 0);
    ShowDialogItem(ref, kIndexedHiddenSecond, 0);
    BindStaticText(ref, kIndexedCountLabel, nullptr, 0, 0);
    BindRadioGroup(ref, 0, kIndexedPreset8, kIndexedPreset256, g_choices.countPreset, OnPresetChosen);
    BindRadioGroup(ref, 0, kIndexedMethodStandard, kIndexedMethodImage, g_choices.paletteMethod,
                   OnPaletteMethodChosen);
    BindRadioGroup(ref, 0, kIndexedKindNearest, kIndexedKindDiffusion, g_choices.paletteKind, nullptr);
    BindEditInteger(ref, kIndexedCount, kMinimumColours, kMaximumColours, g_choices.colourCount, 1, 0, kUnitNone,
                    kUnitNone, OnCountEdited, 0);
    // Comes last, since it enables, reads and may change the items bound above.
    ApplyPaletteMethod(g_choices.paletteMethod, false);
}

// Shows the dialog; answers 1 when OK chose a conversion, 0 for Cancel, or
// the kit's negative status.
int16_t AskForConversion(int16_t templateId, DialogHook bind)
{
    // Clears what an earlier OK left behind, so a dialog that ends without OK counts as cancelled.
    g_request.cancelled = true;
    const WindowRef ref = OpenDialogRecord(0, templateId, bind);
    if (ref == kNoWindowRef)
        return -1;
    // Of this copy only the window reference is put back. The command and the cancelled flag must
    // keep what the handlers wrote, as the caller needs them.
    const ModeRequest outer = g_request;
    g_request.ref = ref;
    const int16_t shown = RunModalDialog(ref, templateId);
    if (shown == 0) {
        CloseDialogRecord(ref); // the template could not be made into a window
        g_request.ref = kNoWindowRef;
        return kStatusDialogFailed;
    }
    g_request.ref = outer.ref;
    return g_request.cancelled ? 0 : 1;
}

} // namespace

const ModeConversionChoices& GetModeConversionChoices() { return g_choices; }
void ResetModeConversionChoices() { g_choices = ModeConversionChoices{}; }

int16_t RunModeConversionCommand(ImageWindowRecord* window, int16_t command)
{
    ImageDescriptorRecord* image = window != nullptr ? window->image : nullptr;
    // Set before a dialog opens, because the grey and confirmation handlers pass this value on.
    g_request.command = command;
    int16_t asked = 0;
    switch (command) {
    case kModeCommandBilevel: asked = AskForConversion(kBilevelDialog, BindBilevelItems); break;
    case kModeCommandGrey:
        // Images of 24 bits or more only get a confirmation; shallower ones, and a missing image,
        // get the choice of method.
        asked = image != nullptr && image->depth >= 24 ? AskForConversion(kGreyConfirmDialog, BindConfirmItems)
                                                       : AskForConversion(kGreyMethodDialog, BindGreyItems);
        break;
    case kModeCommandIndexed:
        if (image != nullptr && (image->type == kImageTypeGrey || image->type == kGreyLevelsType)) {
            g_request.command = kConvertIndexedNearest;
            asked = 1;
        } else {
            asked = AskForConversion(kIndexedDialog, BindIndexedItems);
        }
        break;
    default: return kStatusNotSupported;
    }
    // Cancel returns 0 and a dialog failure its negative status, both without converting.
    if (asked <= 0)
        return asked;
    return ConvertImageMode(window, image, g_request.command);
}
