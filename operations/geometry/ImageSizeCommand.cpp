/*
 * Runs one modal dialog per size command and carries out its result once the dialog has closed.
 * RunImageSizeCommand builds a SizeSession on its stack, publishes it through g_session and opens
 * the dialog with a bind hook that fills the items. The hooks, item reactions and OK handlers take
 * no session argument, so they work through g_session, and OK leaves its pixels, resolutions or
 * angle there. After g_session is restored, the matching Apply function or RotateImageByAngle
 * reads the session and either hands a TransformRequest to TransformImageArea or saves an undo
 * state and rewrites resolutions. g_choices outlives the sessions and supplies later starting
 * values.
 */
#include "operations/geometry/ImageSizeCommand.h"

#include <algorithm>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImageWindows.h"
#include "model/SelectionOutline.h"
#include "model/UndoStore.h"
#include "operations/adjustments/AutoFixes.h"
#include "operations/geometry/ImageEngineHooks.h"
#include "operations/geometry/ImageTransforms.h"
#include "operations/geometry/TiledTransform.h"
#include "platform/win/Dialogs.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "services/Units.h"

namespace {

// The session and the resolution fields carry pixels per inch times 1000, while the image and
// plane records hold whole pixels per inch. Values are multiplied on the way into the dialog and
// divided in OnResolutionOk.
constexpr int32_t kPerThousand = 1000;
constexpr int32_t kFallbackResolution = 72;
// The largest factor a signed 16-bit 8.8 scale can hold, just under 128 times.
constexpr int32_t kLargestScale = 32767;
// Length fields hold pixels and show other units in hundredths.
constexpr int16_t kLengthDivisor = 100;

// Written by the OK handlers and by ResetImageSizeChoices, so a cancelled dialog keeps the earlier
// choices unless a refused canvas OK came first.
ImageSizeChoices g_choices;

// The dialog now open (one at a time) and what its OK chose.
struct SizeSession {
    WindowRef ref = kNoWindowRef;
    ImageWindowRecord* window = nullptr;
    ImageDescriptorRecord* image = nullptr;
    int16_t command = 0;
    // The state ShowSelectionOutline returned when the outline was hidden; CloseSizeDialog hands
    // it back.
    int outlineVisible = 0;
    // While the dialog writes its own fields their reactions are off.
    bool setting = false;
    // Stays false unless Accept runs, so a dialog that fails or is cancelled changes nothing in
    // the image.
    bool accepted = false;
    // The size the dialog starts from and the resolutions (x 1000) its
    // length fields are shown at.
    int32_t width = 0, height = 0;
    int32_t xResolution = 0, yResolution = 0;
    // What OK read.
    int32_t newWidth = 0, newHeight = 0;
    int32_t newXResolution = 0, newYResolution = 0;
    // Tenths of a degree, positive clockwise.
    int16_t angle = 0;
    // The item number of the chosen radio button, not an index.
    int16_t placement = kCanvasTopLeftItem;
};
// Points to a local of RunImageSizeCommand. The handlers below use it without a null test, so they
// may run only while that function has the dialog open.
SizeSession* g_session = nullptr;

// A currentPlane of 2 selects planes[1]; any other value falls back to the base plane, planes[0].
ImagePlaneDescriptor& CurrentPlane(ImageDescriptorRecord* image)
{
    return image->planes[image->currentPlane == 2 ? 1 : 0];
}

// Keeps a zero or negative resolution out of the divisions in SetImageResolution and out of the
// unit display.
int32_t ResolutionOr72(int32_t resolution) { return resolution > 0 ? resolution : kFallbackResolution; }

// A missing value reads as 0, which CoupleSides and CopyResolution take as nothing to copy and the
// OK handlers raise to their minimum.
int32_t ItemNumber(int16_t id)
{
    const auto* value = static_cast<const int32_t*>(GetDialogItemValue(g_session->ref, id));
    return value != nullptr ? *value : 0;
}

// Reads 16 bits, unlike the 32 bits of ItemNumber and ItemChecked, so it fits radio groups only. A
// group is addressed by the number of its first button and yields the number of the chosen one.
int16_t ItemChoice(int16_t id, int16_t fallback)
{
    const auto* value = static_cast<const int16_t*>(GetDialogItemValue(g_session->ref, id));
    return value != nullptr ? *value : fallback;
}

bool ItemChecked(int16_t id)
{
    const auto* value = static_cast<const int32_t*>(GetDialogItemValue(g_session->ref, id));
    return value != nullptr && *value != 0;
}

// A field's range: the dialog's limits, widened to hold the value the field
// starts from, so that OK without an edit keeps a picture that lies outside
// them (10 pixels high, 40 dots per inch) as it is.
int32_t Within(int32_t value, int32_t minimum, int32_t maximum, int32_t current)
{
    // With limits 32 to 12287 and a current side of 10 the range is 10 to 12287: an untouched 10
    // stays 10, and a typed 5 becomes 10.
    return std::clamp(value, std::min(minimum, current), std::max(maximum, current));
}

// Writes a field of the dialog without setting off the coupling.
void SetItemNumber(int16_t id, int32_t value)
{
    // The earlier state is put back rather than false, so a write made inside a larger rewrite
    // does not switch the reactions on too soon.
    const bool was = g_session->setting;
    g_session->setting = true;
    SetDialogItemValue(g_session->ref, id, &value);
    g_session->setting = was;
}

// Shows the fields in the unit and names it in the labels beside them.
void ShowInUnit(const int16_t* items, int count, int16_t firstLabel, int16_t unit)
{
    char name[80] = "";
    LoadUnitName(name, unit);
    g_session->setting = true;
    for (int i = 0; i < count; ++i) {
        SetDialogItemUnit(g_session->ref, items[i], unit);
        SetDialogItemValue(g_session->ref, static_cast<int16_t>(firstLabel + i), name);
    }
    g_session->setting = false;
}

// Creates the labels empty; ShowInUnit supplies their text, so it has to run after this.
void BindLabels(int16_t firstLabel, int count)
{
    for (int i = 0; i < count; ++i)
        BindStaticText(g_session->ref, static_cast<int16_t>(firstLabel + i), "", 0, 0);
}

// A pixel field of the current size shown in `unit` at `resolution`.
void BindPixelField(int16_t id, bool editable, int32_t minimum, int32_t maximum, int32_t value, int16_t unit,
                    int32_t resolution, EditItemProc edited)
{
    if (editable)
        BindEditInteger(g_session->ref, id, minimum, maximum, value, kLengthDivisor, 0, kUnitPixels, unit, edited, 0);
    else
        BindStaticInteger(g_session->ref, id, value, kLengthDivisor, 0, kUnitPixels, unit, nullptr);
    SetDialogItemResolution(g_session->ref, id, resolution);
}

// The items of a dialog with the current width and height, the new ones,
// the list of length units and the four unit labels.
struct SizeFields {
    int16_t caption;
    int16_t unitList;
    int16_t items[4]; // current width, current height, new width, new height
    int16_t firstLabel;
};

void ShowChosenLengthUnit(const SizeFields& f)
{
    ShowInUnit(f.items, 4, f.firstLabel, GetLengthUnitChoice(g_session->ref, f.unitList));
}

// Binds the size items: the new sides edited within minimum..maximum and
// every length shown in `unit`.
void BindSizeFields(const SizeFields& f, int16_t unit, int32_t minimum, int32_t maximum, DialogItemProc unitChosen,
                    EditItemProc widthEdited, EditItemProc heightEdited)
{
    SizeSession& s = *g_session;
    BindStaticText(s.ref, f.caption, nullptr, 0, 0);
    BindLengthUnitComboBox(s.ref, f.unitList, unit, unitChosen);
    BindPixelField(f.items[0], false, 0, 0, s.width, unit, s.xResolution, nullptr);
    BindPixelField(f.items[1], false, 0, 0, s.height, unit, s.yResolution, nullptr);
    BindPixelField(f.items[2], true, std::min(minimum, s.width), std::max(maximum, s.width), s.width, unit,
                   s.xResolution, widthEdited);
    BindPixelField(f.items[3], true, std::min(minimum, s.height), std::max(maximum, s.height), s.height, unit,
                   s.yResolution, heightEdited);
    BindLabels(f.firstLabel, 4);
    ShowChosenLengthUnit(f);
}

// Reads the session after closing the record, so g_session must still be set. It serves OK, Cancel
// and the case where no window could be made.
void CloseSizeDialog()
{
    CloseDialogRecord(g_session->ref);
    ShowSelectionOutline(g_session->image, g_session->outlineVisible);
}

void OnCancel()
{
    g_session->accepted = false;
    CloseSizeDialog();
}

// The OK handlers call this last, once their results are in the session. The image itself is
// changed later, after the modal loop has returned.
void Accept()
{
    g_session->accepted = true;
    CloseSizeDialog();
}

// A side at or beyond the limit: the message, and the dialog stays open.
bool SidesWithinLimit(int32_t width, int32_t height)
{
    const int32_t limit = PlaneSideLimit(g_session->image->depth);
    if (width < limit && height < limit)
        return true;
    ReportErrorCode(kStatusImageSideTooLarge, kStatusImageSideTooLarge);
    return false;
}

// Keeps one side in proportion with the other that was just changed.
void CoupleSides(int16_t changed, int16_t other, int32_t changedCurrent, int32_t otherCurrent)
{
    const int32_t side = ItemNumber(changed);
    if (side <= 0)
        return;
    SetItemNumber(other, ProportionalSide(side, otherCurrent, changedCurrent));
}

// ---- 341: rotate by an angle ----

void OnRotateOk()
{
    const int32_t degrees = std::clamp<int32_t>(ItemNumber(kRotateAngleItem), -360, 360);
    const int16_t direction = ItemChoice(kRotateClockwiseItem, g_choices.angleDirection);
    g_choices.angleDegrees = static_cast<int16_t>(degrees);
    g_choices.angleDirection = direction;
    // Direction and sign combine: 45 counterclockwise gives -450, and -30 counterclockwise gives
    // 300. The clamp to 360 degrees keeps the tenths within 3600, well inside 16 bits.
    g_session->angle = static_cast<int16_t>(direction == kRotateCounterItem ? -degrees * 10 : degrees * 10);
    Accept();
}

void BindRotateItems()
{
    const WindowRef ref = g_session->ref;
    BindPushButton(ref, IDOK, OnRotateOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    BindEditInteger(ref, kRotateAngleItem, -360, 360, g_choices.angleDegrees, 1, 0, kUnitNone, kUnitNone, nullptr, 0);
    BindRadioGroup(ref, 0, kRotateClockwiseItem, kRotateCounterItem, g_choices.angleDirection, nullptr);
}

// ---- 238: image size ----

constexpr SizeFields kImageSizeFields = {
    kImageSizeCaption,
    kImageSizeUnitItem,
    {kImageSizeCurrentWidth, kImageSizeCurrentHeight, kImageSizeNewWidth, kImageSizeNewHeight},
    kImageSizeFirstLabel};

// Runs on each change of the text. The setting test stops the two sides from answering each
// other's writes without end.
void OnImageWidthEdited(int16_t code)
{
    if (code != kEditChanged || g_session->setting || !ItemChecked(kImageSizeKeepProportions))
        return;
    CoupleSides(kImageSizeNewWidth, kImageSizeNewHeight, g_session->width, g_session->height);
}

void OnImageHeightEdited(int16_t code)
{
    if (code != kEditChanged || g_session->setting || !ItemChecked(kImageSizeKeepProportions))
        return;
    CoupleSides(kImageSizeNewHeight, kImageSizeNewWidth, g_session->height, g_session->width);
}

// Switching the box on takes the width as the leading side and overwrites the height; switching it
// off leaves both fields alone.
void OnKeepProportionsToggled()
{
    if (!g_session->setting && ItemChecked(kImageSizeKeepProportions))
        CoupleSides(kImageSizeNewWidth, kImageSizeNewHeight, g_session->width, g_session->height);
}

void OnImageSizeUnit() { ShowChosenLengthUnit(kImageSizeFields); }

void OnImageSizeOk()
{
    // An OK while the dialog rewrites its own fields would read a pair that
    // is half updated.
    if (g_session->setting)
        return;
    // Out-of-range sides are pulled into the range here instead of being refused with a message,
    // unlike in the canvas and printed-size dialogs.
    g_session->newWidth = Within(ItemNumber(kImageSizeNewWidth), kImageSizeMinimum, kImageSizeMaximum, g_session->width);
    g_session->newHeight =
        Within(ItemNumber(kImageSizeNewHeight), kImageSizeMinimum, kImageSizeMaximum, g_session->height);
    g_choices.sizeUnit = GetLengthUnitChoice(g_session->ref, kImageSizeUnitItem);
    g_choices.keepProportions = ItemChecked(kImageSizeKeepProportions) ? 1 : 0;
    Accept();
}

// The unit and the proportions box start from g_choices, the sides from the session.
void BindImageSizeItems()
{
    const WindowRef ref = g_session->ref;
    BindPushButton(ref, IDOK, OnImageSizeOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    BindCheckBox(ref, kImageSizeKeepProportions, g_choices.keepProportions, OnKeepProportionsToggled);
    BindSizeFields(kImageSizeFields, g_choices.sizeUnit, kImageSizeMinimum, kImageSizeMaximum, OnImageSizeUnit,
                   OnImageWidthEdited, OnImageHeightEdited);
}

// ---- 304: canvas size ----

constexpr SizeFields kCanvasFields = {kCanvasCaption,
                                      kCanvasUnitItem,
                                      {kCanvasCurrentWidth, kCanvasCurrentHeight, kCanvasNewWidth, kCanvasNewHeight},
                                      kCanvasFirstLabel};

void OnCanvasUnit() { ShowChosenLengthUnit(kCanvasFields); }

void OnCanvasOk()
{
    const int32_t width = ItemNumber(kCanvasNewWidth);
    const int32_t height = ItemNumber(kCanvasNewHeight);
    // Stored before the limit test, so the placement is remembered even when the sides are refused
    // and the dialog stays open.
    g_choices.canvasPlacement = ItemChoice(kCanvasTopLeftItem, g_choices.canvasPlacement);
    if (!SidesWithinLimit(width, height))
        return;
    // The lower bound is 10, or the current side if that is smaller: an empty field gives 10 for a
    // picture 200 wide, but 6 for one 6 wide.
    g_session->newWidth = std::max(width, std::min(kCanvasMinimum, g_session->width));
    g_session->newHeight = std::max(height, std::min(kCanvasMinimum, g_session->height));
    g_session->placement = g_choices.canvasPlacement;
    Accept();
}

void BindCanvasItems()
{
    const WindowRef ref = g_session->ref;
    BindPushButton(ref, IDOK, OnCanvasOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    BindRadioGroup(ref, 0, kCanvasTopLeftItem, kCanvasCentreItem, g_choices.canvasPlacement, nullptr);
    // The canvas dialog opens in pixels each time; its unit is not kept in g_choices.
    BindSizeFields(kCanvasFields, kUnitPixels, kCanvasMinimum, PlaneSideLimit(g_session->image->depth), OnCanvasUnit,
                   nullptr, nullptr);
}

// ---- 305: resolution ----

constexpr int16_t kResolutionFields[] = {kResolutionCurrentX, kResolutionCurrentY, kResolutionNewX, kResolutionNewY};

// Copies from one direction to the other while the box for equal values is set. SetItemNumber
// holds back the answering reaction, and a value of 0 is not copied, so clearing a field to retype
// it does not clear its partner.
void CopyResolution(int16_t from, int16_t to)
{
    if (g_session->setting || !ItemChecked(kResolutionSameItem))
        return;
    const int32_t value = ItemNumber(from);
    if (value > 0)
        SetItemNumber(to, value);
}

void OnResolutionXEdited(int16_t code)
{
    if (code == kEditChanged)
        CopyResolution(kResolutionNewX, kResolutionNewY);
}

void OnResolutionYEdited(int16_t code)
{
    if (code == kEditChanged)
        CopyResolution(kResolutionNewY, kResolutionNewX);
}

// Setting the box makes the x value win over the y value.
void OnResolutionSameToggled() { CopyResolution(kResolutionNewX, kResolutionNewY); }

void OnResolutionUnit()
{
    ShowInUnit(kResolutionFields, 4, kResolutionFirstLabel, GetResolutionUnitChoice(g_session->ref, kResolutionUnitItem));
}

void OnResolutionOk()
{
    // The range is applied while the value is still times 1000, and the division then drops the
    // fraction: 300000 gives 300 and 299999 gives 299.
    g_session->newXResolution =
        Within(ItemNumber(kResolutionNewX), kResolutionMinimum, kResolutionMaximum, g_session->xResolution) /
        kPerThousand;
    g_session->newYResolution =
        Within(ItemNumber(kResolutionNewY), kResolutionMinimum, kResolutionMaximum, g_session->yResolution) /
        kPerThousand;
    Accept();
}

void BindResolutionItems()
{
    SizeSession& s = *g_session;
    const WindowRef ref = s.ref;
    BindPushButton(ref, IDOK, OnResolutionOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    BindStaticText(ref, kResolutionCaption, nullptr, 0, 0);
    BindResolutionUnitComboBox(ref, kResolutionUnitItem, kUnitPixelsPerInch, OnResolutionUnit);
    BindStaticInteger(ref, kResolutionCurrentX, s.xResolution, kPerThousand, 0, kUnitPixelsPerInch,
                      kUnitPixelsPerInch, nullptr);
    BindStaticInteger(ref, kResolutionCurrentY, s.yResolution, kPerThousand, 0, kUnitPixelsPerInch,
                      kUnitPixelsPerInch, nullptr);
    // The limits are widened by the current resolution: a plane at 40 pixels per inch gets 40000
    // as its minimum instead of 64000.
    BindEditInteger(ref, kResolutionNewX, std::min(kResolutionMinimum, s.xResolution),
                    std::max(kResolutionMaximum, s.xResolution), s.xResolution, kPerThousand, 0, kUnitPixelsPerInch,
                    kUnitPixelsPerInch, OnResolutionXEdited, 0);
    BindEditInteger(ref, kResolutionNewY, std::min(kResolutionMinimum, s.yResolution),
                    std::max(kResolutionMaximum, s.yResolution), s.yResolution, kPerThousand, 0, kUnitPixelsPerInch,
                    kUnitPixelsPerInch, OnResolutionYEdited, 0);
    // The box starts set only when x and y agree, so opening the dialog on an image with unequal
    // resolutions does not tie them together.
    BindCheckBox(ref, kResolutionSameItem, s.xResolution == s.yResolution ? 1 : 0, OnResolutionSameToggled);
    BindLabels(kResolutionFirstLabel, 4);
    ShowInUnit(kResolutionFields, 4, kResolutionFirstLabel, kUnitPixelsPerInch);
}

// ---- 316: printed size ----

constexpr SizeFields kPrintedSizeFields = {
    kPrintedSizeCaption,
    kPrintedSizeUnitItem,
    {kPrintedSizeCurrentWidth, kPrintedSizeCurrentHeight, kPrintedSizeNewWidth, kPrintedSizeNewHeight},
    kPrintedSizeFirstLabel};

// The sides are coupled without a check box, because ApplyPrintedSize derives both resolutions
// from the width alone. An edited height therefore has to reach the width field to have an effect.
void OnPrintedWidthEdited(int16_t code)
{
    if (code == kEditChanged && !g_session->setting)
        CoupleSides(kPrintedSizeNewWidth, kPrintedSizeNewHeight, g_session->width, g_session->height);
}

void OnPrintedHeightEdited(int16_t code)
{
    if (code == kEditChanged && !g_session->setting)
        CoupleSides(kPrintedSizeNewHeight, kPrintedSizeNewWidth, g_session->height, g_session->width);
}

void OnPrintedSizeUnit() { ShowChosenLengthUnit(kPrintedSizeFields); }

// The new sides are still pixel counts at the old resolution. They express how large the print
// should be; ApplyPrintedSize uses their ratio and does not resample.
void OnPrintedSizeOk()
{
    const int32_t width = ItemNumber(kPrintedSizeNewWidth);
    const int32_t height = ItemNumber(kPrintedSizeNewHeight);
    if (!SidesWithinLimit(width, height))
        return;
    g_session->newWidth = std::max(width, std::min(kCanvasMinimum, g_session->width));
    g_session->newHeight = std::max(height, std::min(kCanvasMinimum, g_session->height));
    Accept();
}

void BindPrintedSizeItems()
{
    const WindowRef ref = g_session->ref;
    BindPushButton(ref, IDOK, OnPrintedSizeOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    // Starts in the first unit of the length list, not in a remembered one.
    BindSizeFields(kPrintedSizeFields, LengthUnitAt(0), kCanvasMinimum, PlaneSideLimit(g_session->image->depth),
                   OnPrintedSizeUnit, OnPrintedWidthEdited, OnPrintedHeightEdited);
}

// ---- the changes OK asks for ----

void SetImageResolution(ImageDescriptorRecord* image, int32_t x, int32_t y)
{
    image->xResolution = static_cast<uint16_t>(x);
    image->yResolution = static_cast<uint16_t>(y);
    // The physical size follows the resolution, as everywhere else the
    // record keeps it.
    image->widthTwips = int32_t{image->width} * 1440 / ResolutionOr72(x);
    image->heightTwips = int32_t{image->height} * 1440 / ResolutionOr72(y);
}

// The selection is relative to the plane, so the plane's origin is added. The midpoint is in whole
// pixels, unlike the eighths used for the destination.
ShortPoint SourceCentre(const ImagePlaneDescriptor& plane)
{
    return ShortPoint(static_cast<int16_t>(plane.origin.x + (plane.selection.left + plane.selection.right) / 2),
                      static_cast<int16_t>(plane.origin.y + (plane.selection.top + plane.selection.bottom) / 2));
}

// The middle of a 0-based rectangle in eighths of a pixel: half a side is side x 4 eighths, less 4
// for half a pixel, because pixel centres are counted. A side of 100 gives 396, which is 49.5, the
// middle of pixels 0 to 99.
EighthsPoint CentreEighths(int32_t width, int32_t height)
{
    return EighthsPoint(width * 4 - 4, height * 4 - 4);
}

// Resamples the selection to fill the new rectangle, with separate factors for x and y. The image
// also takes over the plane's resolution, so equal sides may still leave a resolution to change.
int16_t ApplyImageSize(const SizeSession& s)
{
    ImageDescriptorRecord* image = s.image;
    ImagePlaneDescriptor& plane = CurrentPlane(image);
    // Both factors are checked before anything is saved or changed. A
    // factor the transform cannot take is its failure, not a size beyond
    // the limits: the sizes themselves are allowed.
    TransformRequest request;
    int16_t status = ResampleScale(s.newWidth, s.width, &request.xScale);
    if (status == 0)
        status = ResampleScale(s.newHeight, s.height, &request.yScale);
    if (status != 0) {
        ReportErrorCode(kStatusTransformFailed, status);
        return kStatusTransformFailed;
    }
    const bool sameResolution = image->xResolution == plane.xResolution && image->yResolution == plane.yResolution;
    if (s.newWidth == s.width && s.newHeight == s.height) {
        if (sameResolution)
            return 0;
        // Without a transform the undo state has to be saved here, before the record changes; a
        // negative status leaves the image untouched.
        status = SaveUndoRegion(image, kSizeCodeResolution, 0, 1);
        if (status < 0)
            return status;
        SetImageResolution(image, plane.xResolution, plane.yResolution);
        image->changed = 1;
        return 0;
    }
    SetImageResolution(image, plane.xResolution, plane.yResolution);
    SetProgressTextById(kResizeProgressText);
    // The source is the selection and the destination starts at 0, 0, so the result is made of the
    // selected part at its new size.
    request.source = plane.selection;
    request.centre = SourceCentre(plane);
    request.destination = ShortRect(0, 0, static_cast<int16_t>(s.newWidth), static_cast<int16_t>(s.newHeight));
    request.centreEighths = CentreEighths(s.newWidth, s.newHeight);
    return TransformImageArea(s.window, request);
}

// The scale factors keep their defaults; what changes is the destination rectangle and where the
// source centre lands in it.
int16_t ApplyCanvasSize(const SizeSession& s)
{
    if (s.newWidth == s.width && s.newHeight == s.height)
        return 0;
    const ImagePlaneDescriptor& plane = CurrentPlane(s.image);
    SetProgressTextById(kResizeProgressText);
    TransformRequest request;
    request.source = plane.selection;
    request.centre = SourceCentre(plane);
    request.destination = ShortRect(0, 0, static_cast<int16_t>(s.newWidth), static_cast<int16_t>(s.newHeight));
    // The placement is decided by the destination centre. Going from 100 to 200 wide, the centred
    // choice puts the source centre at 796 eighths (99.5), in the middle of the new canvas. The
    // top-left choice keeps it at 396 (49.5), so the old content still begins at pixel 0.
    request.centreEighths = s.placement == kCanvasCentreItem ? CentreEighths(s.newWidth, s.newHeight)
                                                             : CentreEighths(s.width, s.height);
    return TransformImageArea(s.window, request);
}

// Image and plane must both match the new values before the command counts as no change; if one
// differs, both are brought into line.
int16_t ApplyResolution(const SizeSession& s)
{
    ImageDescriptorRecord* image = s.image;
    ImagePlaneDescriptor& plane = CurrentPlane(image);
    if (s.newXResolution == image->xResolution && s.newYResolution == image->yResolution &&
        s.newXResolution == plane.xResolution && s.newYResolution == plane.yResolution)
        return 0;
    const int16_t status = SaveUndoRegion(image, kSizeCodeResolution, 0, 1);
    if (status < 0)
        return status;
    SetImageResolution(image, s.newXResolution, s.newYResolution);
    // The plane copies the image's fields after SetImageResolution, so it gets the same twips,
    // computed from the image's sides rather than from its own.
    plane.xResolution = image->xResolution;
    plane.yResolution = image->yResolution;
    plane.widthTwips = image->widthTwips;
    plane.heightTwips = image->heightTwips;
    image->changed = 1;
    return 0;
}

// Changes how large the pixels print, not the pixels: a width of 1000 set to 2000 at 300 per inch
// gives 150. The division cannot meet a zero, since OnPrintedSizeOk keeps newWidth positive for a
// picture that has any width.
int16_t ApplyPrintedSize(const SizeSession& s)
{
    if (s.newWidth == s.width && s.newHeight == s.height)
        return 0;
    ImageDescriptorRecord* image = s.image;
    const int16_t status = SaveUndoRegion(image, kSizeCodePrintedSize, 0, 1);
    if (status < 0)
        return status;
    // Both resolutions follow the width's ratio. A resolution stays a
    // pixel count per inch that the record can hold: at least 1, at most
    // 65535.
    auto scaled = [&](int32_t old) {
        return std::clamp<int32_t>(ResolutionOr72(old) * s.width / s.newWidth, 1, 65535);
    };
    SetImageResolution(image, scaled(image->xResolution), scaled(image->yResolution));
    image->changed = 1;
    return 0;
}

// A null bind marks a command without a dialog; RunImageSizeCommand returns 0 for it before
// touching the image.
struct DialogOf {
    int16_t templateId;
    DialogHook bind;
};

DialogOf DialogForCommand(int16_t command)
{
    switch (command) {
    case kSizeCodeRotateByAngle:
    case kSizeCodeRotateByAngleAgain:
        return {kRotateDialog, BindRotateItems};
    case kSizeCodeImageSize:
        return {kImageSizeDialog, BindImageSizeItems};
    case kSizeCodeCanvasSize:
        return {kCanvasDialog, BindCanvasItems};
    case kSizeCodeResolution:
        return {kResolutionDialog, BindResolutionItems};
    case kSizeCodePrintedSize:
        return {kPrintedSizeDialog, BindPrintedSizeItems};
    default:
        return {0, nullptr};
    }
}

} // namespace

const ImageSizeChoices& GetImageSizeChoices() { return g_choices; }

void ResetImageSizeChoices() { g_choices = ImageSizeChoices{}; }

int32_t ProportionalSide(int32_t newSide, int32_t otherCurrent, int32_t side)
{
    if (side <= 0)
        return 0;
    // Adding half the divisor rounds to the nearest pixel: with a side of 1000 set to 500 and
    // another of 333 the result is 167, not 166. The product is taken in 64 bits so that large
    // sides do not overflow.
    return static_cast<int32_t>((int64_t{newSide} * otherCurrent + side / 2) / side);
}

int16_t ResampleScale(int32_t wanted, int32_t current, int16_t* scale)
{
    if (current <= 0 || wanted <= 0)
        return kTransformBadRequest;
    // 100 to 200 pixels gives 512. 300 to 1 gives 0 and 100 to 12800 gives 32768, and both are
    // refused. On refusal *scale is left as it was.
    const int64_t factor = int64_t{wanted} * 256 / current;
    if (factor < 1 || factor > kLargestScale)
        return kTransformBadRequest;
    *scale = static_cast<int16_t>(factor);
    return 0;
}

int32_t PlaneSideLimit(int16_t depth) { return depth == 1 ? kUndoBilevelSideLimit : kUndoSideLimit; }

int16_t RotateImageByAngle(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t angle, int grow)
{
    if (window == nullptr || image == nullptr)
        return kStatusOutOfMemory;
    // While the combined auto fix runs, its progress text is left in place.
    if (!IsAutoFixAllRunning())
        SetProgressTextById(kRotateProgressText);
    const ImagePlaneDescriptor& plane = CurrentPlane(image);
    TransformRequest request;
    request.source = plane.selection;
    request.centre = SourceCentre(plane);
    request.angle = angle;
    const int32_t width = plane.selection.right - plane.selection.left;
    const int32_t height = plane.selection.bottom - plane.selection.top;
    // First places the content as if the rectangle kept its size, then measures how far the turned
    // content reaches beyond it. The bounds may begin below 0, so the centre is moved by their
    // corner, in eighths. With a side of 100 and bounds.left at -25 the centre goes from 396 to
    // 596, and the new rectangle can start at 0.
    if (grow) {
        request.destination = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        request.centreEighths = CentreEighths(width, height);
        ShortRect bounds;
        const int16_t status =
            MeasureTransformTmmRegion(&request.destination, request.centreEighths, 256, 256, angle, &bounds);
        if (status != 0)
            return status;
        request.centreEighths.x -= 8 * bounds.left;
        request.centreEighths.y -= 8 * bounds.top;
        request.destination = ShortRect(0, 0, static_cast<int16_t>(bounds.right - bounds.left),
                                        static_cast<int16_t>(bounds.bottom - bounds.top));
    } else {
        request.destination = plane.selection;
        // The same half-pixel rule as CentreEighths, but for a rectangle that need not begin at 0:
        // left 10 and right 110 give 476 eighths, or 59.5.
        request.centreEighths = EighthsPoint((plane.selection.left + plane.selection.right) * 4 - 4,
                                             (plane.selection.top + plane.selection.bottom) * 4 - 4);
    }
    // Angle 0 is tested after the measuring, so with grow a measuring failure is reported even for
    // it.
    if (angle == 0)
        return 0;
    return TransformImageArea(window, request);
}

int16_t RunImageSizeCommand(ImageWindowRecord* window, int16_t command)
{
    if (command == kSizeCodeNothing) {
        ImageSizeCommandHook(window);
        return 0;
    }
    const DialogOf dialog = DialogForCommand(command);
    if (dialog.bind == nullptr || window == nullptr || window->image == nullptr)
        return 0;
    ImageDescriptorRecord* image = window->image;
    SizeSession session;
    session.window = window;
    session.image = image;
    session.command = command;
    const ImagePlaneDescriptor& plane = CurrentPlane(image);
    // The resolution is taken from the same record as the sides, since the fields convert pixels
    // to lengths with it.
    if (command == kSizeCodePrintedSize) {
        // The printed size is that of the whole base plane at the image's
        // resolution.
        session.width = image->planes[0].width;
        session.height = image->planes[0].height;
        session.xResolution = ResolutionOr72(image->xResolution) * kPerThousand;
        session.yResolution = ResolutionOr72(image->yResolution) * kPerThousand;
    } else {
        session.width = plane.selection.right - plane.selection.left;
        session.height = plane.selection.bottom - plane.selection.top;
        session.xResolution = ResolutionOr72(plane.xResolution) * kPerThousand;
        session.yResolution = ResolutionOr72(plane.yResolution) * kPerThousand;
    }
    // Hidden for as long as the dialog is up. Each way out below has to restore it: the failed
    // open does so directly, the others through CloseSizeDialog.
    session.outlineVisible = ShowSelectionOutline(image, 0);

    // The outer session is kept and put back, so a nested run does not leave g_session pointing to
    // a session that has ended. The new one is set before the open, because the bind hook and the
    // reactions depend on it.
    SizeSession* outer = g_session;
    g_session = &session;
    session.ref = OpenDialogRecord(0, dialog.templateId, dialog.bind);
    int16_t status = 0;
    if (session.ref == kNoWindowRef) {
        status = kStatusDialogFailed;
        ShowSelectionOutline(image, session.outlineVisible);
    } else if (RunModalDialog(session.ref, dialog.templateId) == 0) {
        // The template could not be made into a window.
        CloseSizeDialog();
        status = kStatusDialogFailed;
    }
    // Must come after the CloseSizeDialog call above, which still reads g_session.
    g_session = outer;

    // The change starts with the dialog closed and the outline restored, working on the values OK
    // left in the local session.
    if (status == 0 && session.accepted) {
        switch (command) {
        case kSizeCodeRotateByAngle:
        case kSizeCodeRotateByAngleAgain:
            status = RotateImageByAngle(window, image, session.angle, 1);
            break;
        case kSizeCodeImageSize:
            status = ApplyImageSize(session);
            break;
        case kSizeCodeCanvasSize:
            status = ApplyCanvasSize(session);
            break;
        case kSizeCodeResolution:
            status = ApplyResolution(session);
            break;
        case kSizeCodePrintedSize:
            status = ApplyPrintedSize(session);
            break;
        default:
            break;
        }
    }
    // Also reached after a cancel or a failure, so a progress text set by one of the changes is
    // ended on each of these paths.
    UpdateProgress(kProgressEnd, 0);
    return status;
}
