/*
 * Asks for the size, resolution, units and colour mode of a new image and builds an image record
 * from the answers. RunNewImageDialog sets up the file-level state, opens the dialog with
 * BindNewImageItems as its binding routine and runs it modally, while the item callbacks reach the
 * dialog through g_ref. Only OnOk copies the fields to g_values and sets g_accepted, so a
 * cancelled run leaves the kept values alone. FillNewImageRecord works from the values it is given
 * and needs no dialog.
 */
#include "app/NewImageDialog.h"

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/Units.h"

namespace {

// Sizes are kept in pixels and shown with two decimals in the lengths that
// have them; the resolution is kept in thousandths of a pixel per inch.
constexpr int16_t kSizeDivisor = 100;
constexpr int16_t kResolutionDivisor = 1000;

// Runs in parallel with kUnitChoiceStrings: the list's index picks the unit here, so both must
// keep the same order.
constexpr int16_t kUnitChoices[kNewImageUnitCount] = {kUnitPixels, kUnitInches, kUnitCentimetres, kUnitPoints,
                                                      kUnitPicas};
constexpr uint16_t kUnitChoiceStrings[kNewImageUnitCount] = {kUnitPixelsString, kUnitInchesString,
                                                             kUnitCentimetresString, kUnitPointsString,
                                                             kUnitPicasString};

NewImageValues g_values;

// The dialog while it runs.
WindowRef g_ref = kNoWindowRef;
int16_t g_shownUnits = kUnitPixels;
bool g_accepted = false;

// Answers 0 both for pixels and for a unit the list lacks; RunNewImageDialog uses this to fall
// back to pixels.
int UnitChoiceIndex(int16_t units)
{
    for (int i = 0; i < kNewImageUnitCount; ++i)
        if (kUnitChoices[i] == units)
            return i;
    return 0;
}

int32_t ItemNumber(int16_t id)
{
    const auto* value = static_cast<const int32_t*>(GetDialogItemValue(g_ref, id));
    return value != nullptr ? *value : 0;
}

void ShowUnitNames(int16_t units)
{
    char name[80] = "";
    LoadUnitName(name, units);
    SetDialogItemValue(g_ref, kNewImageWidthLabel, name);
    SetDialogItemValue(g_ref, kNewImageHeightLabel, name);
    LoadUnitName(name, GetResolutionUnitFor(units));
    SetDialogItemValue(g_ref, kNewImageResolutionLabel, name);
}

// The fields keep what they hold (what the user typed was read as it was
// typed) and show it in the units picked.
void OnUnitsChanged()
{
    const auto* index = static_cast<const int16_t*>(GetDialogItemValue(g_ref, kNewImageUnitsItem));
    // A missing or out-of-range index becomes 0, pixels, before it can reach the table.
    const int16_t units = kUnitChoices[index != nullptr && *index >= 0 && *index < kNewImageUnitCount ? *index : 0];
    SetDialogItemUnit(g_ref, kNewImageWidthItem, units);
    SetDialogItemUnit(g_ref, kNewImageHeightItem, units);
    SetDialogItemUnit(g_ref, kNewImageResolutionItem, GetResolutionUnitFor(units));
    ShowUnitNames(units);
    // Remembered for OnOk, which stores it with the accepted values.
    g_shownUnits = units;
}

// A new resolution converts the sizes anew: the pixels stay, the lengths
// shown for them change.
void OnResolutionChanged(int16_t /*code*/)
{
    // Still in thousandths, the same scale in which BindNewImageItems hands over the starting
    // resolution.
    const int32_t resolution = ItemNumber(kNewImageResolutionItem);
    for (int16_t id : {kNewImageWidthItem, kNewImageHeightItem})
        SetDialogItemResolution(g_ref, id, resolution);
}

void OnOk()
{
    NewImageValues values;
    values.width = ItemNumber(kNewImageWidthItem);
    values.height = ItemNumber(kNewImageHeightItem);
    // Adding half the divisor rounds to the nearest whole number: 72499 gives 72 and 72500 gives
    // 73.
    values.resolution = (ItemNumber(kNewImageResolutionItem) + kResolutionDivisor / 2) / kResolutionDivisor;
    values.units = g_shownUnits;
    // The group is read through its first button, and its value is the item id of the button
    // chosen, which FillNewImageRecord later compares.
    const auto* mode = static_cast<const int16_t*>(GetDialogItemValue(g_ref, kNewImageRgbButton));
    values.colourMode = mode != nullptr ? *mode : kNewImageRgbButton;
    g_values = values;
    g_accepted = true;
    CloseDialogRecord(g_ref);
}

void OnCancel() { CloseDialogRecord(g_ref); }

// Binds the items to the kept values, so the dialog opens with the last accepted settings. The
// resolution is scaled up first: 72 becomes 72000.
void BindNewImageItems()
{
    const WindowRef ref = g_ref;
    const int32_t resolution = g_values.resolution * kResolutionDivisor;
    BindPushButton(ref, IDOK, OnOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    BindComboBoxStringIds(ref, kNewImageUnitsItem, kNewImageUnitCount, kUnitChoiceStrings,
                          static_cast<int16_t>(UnitChoiceIndex(g_shownUnits)), OnUnitsChanged);
    BindEditInteger(ref, kNewImageResolutionItem, kNewImageMinimumResolution * kResolutionDivisor,
                    kNewImageMaximumResolution * kResolutionDivisor, resolution, kResolutionDivisor, 0,
                    kUnitPixelsPerInch, GetResolutionUnitFor(g_shownUnits), OnResolutionChanged, 0);
    BindRadioGroup(ref, 0, kNewImageRgbButton, kNewImageBitmapButton, g_values.colourMode, nullptr);
    BindEditInteger(ref, kNewImageWidthItem, kNewImageMinimumSize, kNewImageMaximumSize, g_values.width,
                    kSizeDivisor, 0, kUnitPixels, g_shownUnits, nullptr, 0);
    BindEditInteger(ref, kNewImageHeightItem, kNewImageMinimumSize, kNewImageMaximumSize, g_values.height,
                    kSizeDivisor, 0, kUnitPixels, g_shownUnits, nullptr, 0);
    // Lengths are worked out from pixels and resolution, so both size fields need the starting
    // resolution as well as later changes.
    SetDialogItemResolution(ref, kNewImageWidthItem, resolution);
    SetDialogItemResolution(ref, kNewImageHeightItem, resolution);
    BindStaticText(ref, kNewImageResolutionLabel, "", 0, 0);
    BindStaticText(ref, kNewImageWidthLabel, "", 0, 0);
    BindStaticText(ref, kNewImageHeightLabel, "", 0, 0);
    // The labels were bound with empty text above; this gives them their unit names.
    ShowUnitNames(g_shownUnits);
}

} // namespace

int16_t NewImageUnitAt(int index)
{
    return index >= 0 && index < kNewImageUnitCount ? kUnitChoices[index] : kUnitPixels;
}

const NewImageValues& GetNewImageValues() { return g_values; }
void ResetNewImageValues() { g_values = NewImageValues{}; }

// Any colour mode other than grey or bitmap is taken as RGB. The plane repeats the record's
// geometry, so the two must be changed together.
int FillNewImageRecord(ImageDescriptorRecord* image, const NewImageValues& values)
{
    if (image == nullptr)
        return 0;
    int16_t type = kImageTypeRgb;
    int16_t depth = 24;
    if (values.colourMode == kNewImageGreyButton) {
        type = kImageTypeGrey;
        depth = 8;
    } else if (values.colourMode == kNewImageBitmapButton) {
        type = kImageTypeBitmap;
        depth = 1;
    }
    // A resolution of zero or less becomes 72, which also keeps the divisions below from dividing
    // by zero.
    const int32_t resolution = values.resolution > 0 ? values.resolution : 72;
    image->type = type;
    image->depth = depth;
    image->width = static_cast<int16_t>(values.width);
    image->height = static_cast<int16_t>(values.height);
    image->xResolution = image->yResolution = static_cast<uint16_t>(resolution);
    // An inch has 1440 twips: 640 pixels at 72 per inch give 12800. Even the largest size the
    // dialog allows, 12287, keeps the product within 32 bits.
    image->widthTwips = values.width * 1440 / resolution;
    image->heightTwips = values.height * 1440 / resolution;
    image->currentPlane = 1;

    ImagePlaneDescriptor& plane = image->planes[0];
    plane.type = type;
    plane.depth = depth;
    plane.width = image->width;
    plane.height = image->height;
    plane.xResolution = image->xResolution;
    plane.yResolution = image->yResolution;
    plane.widthTwips = image->widthTwips;
    plane.heightTwips = image->heightTwips;
    // Bits are rounded up to whole bytes: 641 pixels at depth 1 take 81 bytes, and 640 at depth 24
    // take 1920.
    plane.rowBytes = (depth * values.width + 7) / 8;
    plane.origin = ShortPoint();
    plane.referencePoint = ShortPoint();
    plane.selection = ShortRect();
    return AllocateImagePixels(&plane, 0, image->serial) > 0 ? 1 : 0;
}

int RunNewImageDialog(ImageDescriptorRecord* image, int16_t currentUnits)
{
    // Must be settled before the dialog opens, since the binding routine reads g_shownUnits.
    g_shownUnits = g_values.units != 0 ? g_values.units : currentUnits;
    if (UnitChoiceIndex(g_shownUnits) == 0)
        g_shownUnits = kUnitPixels;
    g_accepted = false;
    const WindowRef ref = OpenDialogRecord(0, kNewImageTemplate, BindNewImageItems);
    if (ref == kNoWindowRef)
        return 0;
    g_ref = ref;
    // When the dialog does run, OnOk or OnCancel closes the record; here neither has had the
    // chance.
    if (RunModalDialog(ref, kNewImageTemplate) == 0)
        CloseDialogRecord(ref); // the dialog could not be made; the box has been shown
    g_ref = kNoWindowRef;
    if (!g_accepted)
        return 0;
    // Without a record the call only collects values, to be read through GetNewImageValues.
    if (image == nullptr)
        return 1;
    // The accepted values stay in g_values even if the pixels get no memory, so the next run opens
    // with them.
    if (FillNewImageRecord(image, g_values) != 0)
        return 1;
    AfxMessageBox(kNoMemoryString, MB_OK, 0);
    return 0;
}
