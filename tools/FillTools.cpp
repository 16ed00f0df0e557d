/*
 * Runs the bucket and gradient tools from the mouse press to the journal entry, with their option
 * dialogs and the replay of recorded fills. A bucket press or a finished gradient drag is packed
 * into a small byte record that ApplyFillCommand carries out; on success JournalFill records it in
 * journal units. ReplayFillRecord converts such a record back and sends it through the same
 * ApplyFillCommand, which saves an undo version first and returns to it when a fill fails. The
 * settings sit in the preferences' fill word and the shared midpoint, while g_drag and g_options
 * hold the running drag and dialog.
 */
#include "tools/FillTools.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/raster/PatternTile.h"
#include "imaging/raster/TmmShapeTarget.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageToolCalls.h"
#include "model/JournalOperationRecord.h"
#include "model/JournalReplay.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "operations/geometry/LayerOperations.h"
#include "platform/win/Dialogs.h"
#include "platform/win/UserConstants.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/CursorShape.h"
#include "services/DialogRunner.h"
#include "services/SliderItems.h"
#include "services/EngineServices.h"
#include "services/FeedbackDrawing.h"
#include "services/Status.h"
#include "prefs/PreferencesBlock.h"
#include "tools/EngineToolHooks.h"
#include "tools/FillEngine.h"
#include "tools/SelectionPointList.h"
#include "tools/SelectionToolShape.h"
#include "tools/ShapeHelpers.h"
#include "tools/ToolStrokeJournal.h"
#include "tools/ToolTypeOptions.h"

namespace {

// The tool kind whose stored options and selection shape the region fill borrows.
constexpr int kWandKind = 13;
constexpr int kIntersectMode = 20;
constexpr unsigned kNoPatternTileString = 20107;

// The fill settings word lives in the preferences (the fill tools write
// their source and flag there before each press).
uint32_t& FillWord() { return GetPreferences()->fillPaintBits; }

// The gradient drag in progress.
struct GradientDrag {
    bool dragging = false;
    // Picture coordinates, for the fill itself; the two window points below serve only the
    // feedback line.
    ShortPoint startImage;
    ShortPoint startWindow;
    ShortPoint lastWindow;
} g_drag;

// Stores the low byte first, whatever the alignment of the record: 300 becomes 44, 1.
void PutWord(uint8_t* at, int value)
{
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// The cast brings the sign back, so the bytes 255, 255 read as -1.
int16_t Word(const uint8_t* at) { return static_cast<int16_t>(at[0] | (at[1] << 8)); }

// Takes the low byte first: 0x00332211 gives 0x11, 0x22, 0x33, 0.
void ColourBytes(uint32_t value, uint8_t out[4])
{
    for (int k = 0; k < 4; ++k)
        out[k] = static_cast<uint8_t>(value >> (8 * k));
}

// Puts the selection mask the fill began with back into the base plane: it
// is the mask of the version saved before the fill, copied eight rows at a
// time, so that no copy of a whole plane is ever held. The rows are copied
// as stored (packed bits on a 1-bit picture). Nothing to do when the plane
// has no older version.
int16_t RestoreMaskFromSavedVersion(const ImagePlaneDescriptor& plane)
{
    constexpr int kBandRows = 8;
    const int16_t current = plane.tmmImage;
    const int16_t saved = current > 0 ? TmmGetCloneSource(current) : 0;
    if (current <= 0 || saved <= 0)
        return 0;
    // A packed row is rounded up to whole bytes, so a width of 13 takes 2.
    const int rowBytes = plane.depth == 1 ? (plane.width + 7) / 8 : plane.width;
    if (rowBytes <= 0 || plane.height <= 0)
        return 0;
    std::unique_ptr<uint8_t[]> band(new (std::nothrow) uint8_t[static_cast<size_t>(rowBytes) * kBandRows]);
    if (!band)
        return kStatusOutOfMemory;
    // The mask has an image number of its own, the same offset above the picture's number in both
    // versions.
    const int16_t from = static_cast<int16_t>(saved + GetMaskPlaneIndex());
    const int16_t to = static_cast<int16_t>(current + GetMaskPlaneIndex());
    for (int row = 0; row < plane.height; row += kBandRows) {
        const int rows = std::min(kBandRows, plane.height - row);
        // Reading and writing act on the selected image, so the two selections have to alternate
        // within the band. A failure midway leaves the mask partly restored, and ApplyFillCommand
        // then goes back to the saved version.
        if (TmmSelectImage(from) < 0 || TmmGetPlaneRect8(band.get(), row, 0, rows, rowBytes, 1) != kTmmOk ||
            TmmSelectImage(to) < 0 || TmmPutPlaneRect8(band.get(), row, 0, rows, rowBytes, 1) != kTmmOk)
            return kStatusOutOfMemory;
    }
    return 0;
}

int16_t FillWithPatternTile(const ImagePlaneDescriptor& plane, const ImageDescriptorRecord* image)
{
    // Without a chosen tile the user gets a message, from the built-in text if the string resource
    // cannot be loaded. The -1 makes ApplyFillCommand take back the version it saved.
    PatternTile* tile = GetCurrentPatternTile();
    if (tile == nullptr) {
        char text[256] = "";
        if (LoadResourceString(kNoPatternTileString, text, sizeof text) <= 0)
            std::strcpy(text, "Choose a pattern tile first.");
        ShowEngineMessage(text);
        return -1;
    }
    TmmShapeTarget target(plane.tmmImage, ShapeTargetType(image));
    // The pixels of an indexed picture are palette entries, so the target needs the palette before
    // the tile is drawn.
    if (image->type == kImageTypeIndexed)
        target.SetPalette(&image->palette);
    return tile->FillRect(target, plane.selection, 0) != 0 ? 0 : -1;
}

// Fills the wand's area at the click: the wand narrows the selection mask to that area, the fill
// runs through the mask, and the mask is then put back. It counts on the version ApplyFillCommand
// has just saved, both for the old mask and for undoing a failure.
int16_t RegionFill(ImageDescriptorRecord* image, uint8_t code, const BucketFillRecord& record, int16_t fillCode)
{
    if (image->currentPlane != 1)
        return kStatusAlreadyReported;
    ImagePlaneDescriptor& base = image->planes[0];
    // Kept before the wand changes the selection, so that the rectangle and the outline's state
    // can be put back at the end.
    const ShortRect keptRect = base.selection;
    const bool active = HasSelectionOutline(image);
    if (LockSelectionPointList() == nullptr)
        return kStatusOutOfMemory;
    // The click has to be the only point in the list, so whatever an earlier shape left there goes
    // first.
    ClearSelectionPointList();
    AppendSelectionPoint(record.click);
    UnlockSelectionPointList();
    // The wand's region is made without smoothing its edge, for the tool
    // and its replay alike, so that a replayed fill gives the same pixels.
    ToolTypeOptionRecord wand;
    GetToolTypeOptions(&wand, kWandKind);
    // Only a copy is changed. The user's own wand options are set again right after the shape is
    // applied, before its status is looked at, so a failure does not leave smoothing switched off.
    ToolTypeOptionRecord plain = wand;
    plain.words[SmoothWordOfToolType(kWandKind)] = 0;
    SetToolTypeOptions(&plain, kWandKind);
    int16_t status = ApplySelectionToolShape(image, code, kIntersectMode, kWandKind, 0);
    SetToolTypeOptions(&wand, kWandKind);
    if (status == 0) {
        if (record.style == 2)
            status = FillWithPatternTile(base, image);
        else
            status = FillPlaneRect(&base, fillCode, nullptr, nullptr, 0, code, record.colour, record.colour);
    }
    // Returning here leaves the narrowed mask in place, which is harmless only because
    // ApplyFillCommand switches back to the saved version on any non-zero status.
    if (status != 0)
        return status;
    // Has to follow the fill, because the narrowed mask is what limits it.
    status = RestoreMaskFromSavedVersion(base);
    if (status != 0)
        return status;
    base.selection = keptRect;
    // An outline that was there before is rebuilt from the restored mask; where there was none,
    // the one the wand brought is switched off.
    if (active)
        ResetSelectionOutline(image);
    else
        DeactivateSelectionOutline(image);
    return 0;
}

// Plane number 2 is the second entry; any other number stands for the base plane.
ImagePlaneDescriptor& CurrentPlane(ImageDescriptorRecord* image)
{
    return image->planes[image->currentPlane == 2 ? 1 : 0];
}

// Rewrites the points within the caller's bytes, so it has to come after the fill, which needs
// them in pixels.
void JournalFill(ImageDescriptorRecord* image, uint16_t code, int16_t type, uint8_t* record)
{
    auto* journal = static_cast<JournalOperationRecord*>(image->journal);
    if (journal == nullptr || !journal->IsRecording())
        return;
    const int points = type == kFillRecordBucket ? 1 : 2;
    // The bucket's one point starts at byte 2 and the gradient's two at byte 4, x before y with
    // two bytes each. The packing functions below set these offsets.
    uint8_t* first = record + (type == kFillRecordBucket ? 2 : 4);
    for (int i = 0; i < points; ++i) {
        int16_t point[2] = {Word(first + 4 * i), Word(first + 4 * i + 2)};
        journal->PointToJournalUnits(point);
        PutWord(first + 4 * i, point[0]);
        PutWord(first + 4 * i + 2, point[1]);
    }
    RecordOperationType(image, code, type, record);
}

// The colours a fill takes for the view: CMYK, RGB, or an index or grey
// byte repeated.
void PaintColour(const ImageDescriptorRecord* image, uint16_t viewCode, int foreground, uint8_t out[4])
{
    ColourBytes(GetPaintColorForImage(image, viewCode, foreground), out);
    // Low bits 1111 stand for four channels and 111 for three. Any other view takes a single
    // value, which is repeated so that the first three bytes agree.
    if ((viewCode & 0x0F) != 0x0F && (viewCode & 0x07) != 0x07)
        out[1] = out[2] = out[0];
}

int16_t BucketMouse(ImageWindowRecord* window, uint16_t message, ShortPoint point)
{
    ImageDescriptorRecord* image = window->image;
    const uint8_t code = GetOperationChannelCode(image, window->viewMask);
    SetCursorShape(19);
    // The low four bits choose the area: 1 is the whole selection, 2 the clicked region with the
    // pattern tile, and any other value the clicked region with a colour.
    const int mode = static_cast<int>(FillWord() & 0x0F);
    const bool region = mode != 1;
    // RegionFill works on the base plane only, so the region modes do nothing while plane 2 is
    // current.
    if (region && image->currentPlane == 2)
        return 0;
    // The whole fill happens on the press. Other messages only set the cursor, and a press outside
    // the selection is ignored.
    if (message != WM_LBUTTONDOWN || IsPointSelected(image, point) == 0)
        return 0;
    // A tint needs colour channels, so below 24 bits the flag is passed over and the plain colour
    // is used.
    const bool tint = (FillWord() & 0x10) != 0 && image->depth >= 24;
    BucketFillRecord record;
    if (region) {
        if (HasSelectionOutline(image))
            RefreshImageArea(&CurrentPlane(image).selection);
        record.area = 0;
        record.click = point;
        // The pattern tile goes before the tint when both are set.
        record.style = mode == 2 ? 2 : (tint ? 1 : 0);
    } else {
        // The click keeps its default value, as a fill of the whole selection does not read it.
        record.area = 1;
        record.style = tint ? 1 : 0;
    }
    PaintColour(image, window->viewMask, 1, record.colour);
    uint8_t bytes[10];
    PackBucketRecord(record, bytes);
    const int16_t status = ApplyFillCommand(image, code, kFillRecordBucket, bytes);
    // Only a fill that succeeded is recorded, so a replay does not repeat a refused or cancelled
    // one.
    if (status == 0)
        JournalFill(image, code, kFillRecordBucket, bytes);
    RefreshImageArea(&CurrentPlane(image).selection);
    return status;
}

// Drawing the same line a second time takes it away, which is why GradientMouse repeats the old
// end points exactly before it draws the new line.
void FeedbackLine(const ImageWindowRecord* window, ShortPoint from, ShortPoint to)
{
    DrawFeedbackLine(window, from.x, from.y, to.x, to.y, 2, 1);
}

int16_t GradientMouse(ImageWindowRecord* window, uint16_t message, ShortPoint point, ShortPoint windowPoint)
{
    ImageDescriptorRecord* image = window->image;
    SetCursorShape(20);
    // Only a press begins a drag, so moves and releases without one are ignored. During a drag,
    // anything but the release counts as a move.
    if (!g_drag.dragging) {
        if (message != WM_LBUTTONDOWN)
            return 0;
        g_drag = GradientDrag{true, point, windowPoint, windowPoint};
        FeedbackLine(window, g_drag.startWindow, g_drag.lastWindow);
        return 0;
    }
    if (message != WM_LBUTTONUP) {
        FeedbackLine(window, g_drag.startWindow, g_drag.lastWindow);
        g_drag.lastWindow = windowPoint;
        FeedbackLine(window, g_drag.startWindow, g_drag.lastWindow);
        return 0;
    }
    // The last line has to go before the fill changes the picture under it.
    FeedbackLine(window, g_drag.startWindow, g_drag.lastWindow);
    g_drag.dragging = false;
    const ImagePlaneDescriptor& plane = CurrentPlane(image);
    // Holds a point to the plane with the far edges included: on a width of 640, x = 700 becomes
    // 640 and x = -5 becomes 0.
    auto held = [&plane](ShortPoint p) {
        return ShortPoint(std::clamp<int16_t>(p.x, 0, plane.width), std::clamp<int16_t>(p.y, 0, plane.height));
    };
    const ShortPoint start = held(g_drag.startImage);
    const ShortPoint end = held(point);
    // Tested after the points are held, since two different points beyond the same corner come out
    // equal. A line without length has no direction to grade along.
    if (start.x == end.x && start.y == end.y) {
        ReportErrorCode(kGradientStartIsEnd, kGradientStartIsEnd);
        return kGradientStartIsEnd;
    }
    GradientFillRecord record;
    // The shape, the model and the midpoint are copied into the record, so a replay does not
    // depend on the settings of its own time.
    record.shape = static_cast<uint8_t>((FillWord() >> 7) & 3);
    record.model = static_cast<uint8_t>((FillWord() >> 10) & 3);
    record.midpoint = static_cast<uint8_t>(GetGradientMidpoint());
    record.start = start;
    record.end = end;
    // The gradient runs from the foreground colour at the press to the background colour at the
    // release.
    PaintColour(image, window->viewMask, 1, record.startColour);
    PaintColour(image, window->viewMask, 0, record.endColour);
    const uint8_t code = GetOperationChannelCode(image, window->viewMask);
    uint8_t bytes[20];
    PackGradientRecord(record, bytes);
    const int16_t status = ApplyFillCommand(image, code, kFillRecordGradient, bytes);
    if (status == 0)
        JournalFill(image, code, kFillRecordGradient, bytes);
    return status;
}

// ---- Option dialogs -------------------------------------------------------------

struct OptionsRun {
    // The button callbacks take no arguments, so they find the open dialog here and leave their
    // answer here. This allows one options dialog at a time.
    WindowRef dialog = 0;
    int result = 0;
    bool colourOptions = true;
    // Set while the slider writes the edit, so that the edit's change notice does not move the
    // slider in turn.
    bool sliderWriting = false;
} g_options;

constexpr int16_t kTrackbarStyle = 2;
constexpr int kMidpointLowest = 1;
constexpr int kMidpointHighest = 99;

int DialogValue(int16_t id, int fallback)
{
    const auto* value = static_cast<const int32_t*>(GetDialogItemValue(g_options.dialog, id));
    return value != nullptr ? *value : fallback;
}

// The group is asked for by its first button's id, and its value is the id of the chosen button.
int16_t SelectedRadio(int16_t firstId, int16_t fallback)
{
    const auto* value = static_cast<const int16_t*>(GetDialogItemValue(g_options.dialog, firstId));
    return value != nullptr ? *value : fallback;
}

// Leaves the fill word and the midpoint as they were.
void OptionsCancel()
{
    CloseDialogRecord(g_options.dialog);
    g_options.result = 0;
}

void FillOptionsOk()
{
    // The items are read before the record is closed. Only the low five bits change: with the word
    // 0x12, choosing the region with the tint gives 0x10, so OK also ends the pattern tile mode.
    const int16_t mode = SelectedRadio(kBucketRegionItem, kBucketRegionItem);
    const int tint = DialogValue(kBucketTintItem, 0) != 0 ? 1 : 0;
    FillWord() = (FillWord() & ~0x1Fu) | static_cast<uint32_t>(mode == kBucketSelectionItem ? 1 : 0) |
                 (tint != 0 ? 0x10u : 0u);
    CloseDialogRecord(g_options.dialog);
    g_options.result = 1;
}

void BindFillOptions()
{
    const int mode = static_cast<int>(FillWord() & 0x0F);
    // Any mode but the whole selection shows as the region, the pattern tile mode included.
    BindRadioGroup(g_options.dialog, 201, kBucketRegionItem, kBucketSelectionItem,
                   static_cast<int16_t>(mode == 1 ? kBucketSelectionItem : kBucketRegionItem), nullptr);
    BindCheckBox(g_options.dialog, kBucketTintItem, (FillWord() & 0x10) != 0 ? 1 : 0, nullptr);
    // BucketMouse passes over the tint below 24 bits, so the box is disabled there.
    if (!g_options.colourOptions)
        EnableDialogItem(g_options.dialog, kBucketTintItem, 0);
    BindPushButton(g_options.dialog, IDOK, FillOptionsOk);
    BindPushButton(g_options.dialog, IDCANCEL, OptionsCancel);
}

void GradientOptionsOk()
{
    const int16_t shape = SelectedRadio(kGradientRadialItem, kGradientRadialItem);
    const int16_t model = SelectedRadio(kGradientModelRgb, kGradientModelRgb);
    // The edit accepts 0 to 100; the setter brings the two outer values to 1 and 99.
    SetGradientMidpoint(DialogValue(kGradientMidpointEdit, GetGradientMidpoint()));
    // The button ids are consecutive, so the distance from the first one is the stored number.
    // Linear with increasing hue gives 1 << 7 and 2 << 10, together 0x880. The clamps keep an
    // unexpected id from spilling into other bits.
    FillWord() = (FillWord() & ~((3u << 7) | (3u << 10))) |
                 (static_cast<uint32_t>(std::clamp(shape - kGradientRadialItem, 0, 1)) << 7) |
                 (static_cast<uint32_t>(std::clamp(model - kGradientModelRgb, 0, 2)) << 10);
    CloseDialogRecord(g_options.dialog);
    g_options.result = 1;
}

// The midpoint's slider and edit show the same value: moving the slider
// writes the edit, typing into the edit moves the slider.
void OnMidpointSlider()
{
    const int32_t value = GetSliderValue(g_options.dialog, kGradientMidpointSlider, kSliderLowThumb);
    g_options.sliderWriting = true;
    SetDialogItemValue(g_options.dialog, kGradientMidpointEdit, &value);
    g_options.sliderWriting = false;
}

void OnMidpointEdit(int16_t notification)
{
    if (notification != kEditChanged || g_options.sliderWriting)
        return;
    const auto* typed = static_cast<const int32_t*>(GetDialogItemValue(g_options.dialog, kGradientMidpointEdit));
    if (typed == nullptr)
        return;
    // The edit may hold 0 or 100 while the slider runs from 1 to 99, so the typed value is held to
    // the slider's range first.
    const int value = std::clamp<int32_t>(*typed, kMidpointLowest, kMidpointHighest);
    SetSliderValue(g_options.dialog, kGradientMidpointSlider, kSliderLowThumb, static_cast<int16_t>(value));
}

void BindGradientOptions()
{
    BindRadioGroup(g_options.dialog, 200, kGradientRadialItem, kGradientLinearItem,
                   static_cast<int16_t>(kGradientRadialItem + ((FillWord() >> 7) & 1)), nullptr);
    // Two bits can hold 3, for which there is no button; it shows as the last model.
    BindRadioGroup(g_options.dialog, 201, kGradientModelRgb, kGradientModelHueUp,
                   static_cast<int16_t>(kGradientModelRgb + std::min<uint32_t>((FillWord() >> 10) & 3, 2)), nullptr);
    // The models differ only in how colour channels are mixed, so they offer no choice below 24
    // bits.
    if (!g_options.colourOptions)
        for (int16_t id = kGradientModelRgb; id <= kGradientModelHueUp; ++id)
            EnableDialogItem(g_options.dialog, id, 0);
    AddSliderItem(g_options.dialog, kGradientMidpointSlider, kMidpointLowest, kMidpointHighest,
                  static_cast<int16_t>(GetGradientMidpoint()), 0, kTrackbarStyle, OnMidpointSlider, OnMidpointSlider);
    BindEditInteger(g_options.dialog, kGradientMidpointEdit, 0, 100, GetGradientMidpoint(), 1, 0, 0, 0,
                    OnMidpointEdit, 0);
    BindPushButton(g_options.dialog, IDOK, GradientOptionsOk);
    BindPushButton(g_options.dialog, IDCANCEL, OptionsCancel);
}

// Answers 1 after OK, 0 after Cancel and -1 when the dialog cannot be opened. The state is reset
// first, so a result from an earlier dialog cannot show through.
int RunOptions(ImageWindowRecord* window, int16_t templateId, DialogHook bind)
{
    g_options = OptionsRun{};
    // Without a window or a picture the colour choices stay enabled.
    g_options.colourOptions = window == nullptr || window->image == nullptr || window->image->depth >= 24;
    const WindowRef ref = OpenDialogRecord(0, templateId, bind);
    if (ref == kNoWindowRef)
        return -1;
    // Has to be stored before the dialog runs, because its callbacks reach their items through it.
    g_options.dialog = ref;
    // OK and Cancel close the record themselves; a run that answers 0 has it closed here.
    if (RunModalDialog(ref, templateId) == 0)
        CloseDialogRecord(ref);
    return g_options.result;
}

} // namespace

// Bits 0 to 3 hold the bucket's area mode, bit 4 the tint, bits 7 and 8 the gradient's shape (0
// radial, 1 linear) and bits 10 and 11 its colour model. A gradient fill or its replay writes the
// shape and model too, so the word can change without a dialog.
uint32_t GetFillToolWord() { return FillWord(); }

// Replaces the whole word; to change one setting, start from GetFillToolWord and keep the other
// bits.
void SetFillToolWord(uint32_t word) { FillWord() = word; }

// Ten bytes: area, style, the click's x and y, and four colour bytes. The journal keeps this
// layout, so a change here must be matched in the unpacking and in the point offsets of
// JournalFill and ReplayFillRecord.
void PackBucketRecord(const BucketFillRecord& record, uint8_t bytes[10])
{
    bytes[0] = record.area;
    bytes[1] = record.style;
    PutWord(bytes + 2, record.click.x);
    PutWord(bytes + 4, record.click.y);
    std::memcpy(bytes + 6, record.colour, 4);
}

BucketFillRecord UnpackBucketRecord(const uint8_t bytes[10])
{
    BucketFillRecord record;
    record.area = bytes[0];
    record.style = bytes[1];
    record.click = ShortPoint(Word(bytes + 2), Word(bytes + 4));
    std::memcpy(record.colour, bytes + 6, 4);
    return record;
}

// Twenty bytes: shape, model, midpoint and a zero byte, the start point at 4, the end point at 8
// and the two colours at 12 and 16. The zero byte is not read back.
void PackGradientRecord(const GradientFillRecord& record, uint8_t bytes[20])
{
    bytes[0] = record.shape;
    bytes[1] = record.model;
    bytes[2] = record.midpoint;
    bytes[3] = 0;
    PutWord(bytes + 4, record.start.x);
    PutWord(bytes + 6, record.start.y);
    PutWord(bytes + 8, record.end.x);
    PutWord(bytes + 10, record.end.y);
    std::memcpy(bytes + 12, record.startColour, 4);
    std::memcpy(bytes + 16, record.endColour, 4);
}

GradientFillRecord UnpackGradientRecord(const uint8_t bytes[20])
{
    GradientFillRecord record;
    record.shape = bytes[0];
    record.model = bytes[1];
    record.midpoint = bytes[2];
    record.start = ShortPoint(Word(bytes + 4), Word(bytes + 6));
    record.end = ShortPoint(Word(bytes + 8), Word(bytes + 10));
    std::memcpy(record.startColour, bytes + 12, 4);
    std::memcpy(record.endColour, bytes + 16, 4);
    return record;
}

// The tools and the journal replay both change the picture through here, so the same record takes
// the same path. Its points must already be in plane pixels.
int16_t ApplyFillCommand(ImageDescriptorRecord* image, uint16_t channelCode, int16_t type, const uint8_t* record)
{
    if (image == nullptr || record == nullptr || (type != kFillRecordBucket && type != kFillRecordGradient))
        return kStatusNotSupported;
    const uint8_t code = static_cast<uint8_t>(channelCode);
    // Comes before any change to the picture: when no version can be saved, nothing is filled.
    // RegionFill also takes the old mask from this version.
    const int16_t saved = SaveUndoRegion(image, type, static_cast<uint8_t>(code | 0x80), 1);
    if (saved != 0)
        return saved;
    ImagePlaneDescriptor& plane = CurrentPlane(image);
    int16_t status = 0;
    if (type == kFillRecordBucket) {
        const BucketFillRecord bucket = UnpackBucketRecord(record);
        // Style 2, the pattern tile, has no code here; RegionFill looks at the style itself.
        const int16_t fillCode = bucket.style == 1 ? kFillTint : kFillForeground;
        if (bucket.area == 0)
            status = RegionFill(image, code, bucket, fillCode);
        else
            status = FillPlaneRect(&plane, fillCode, nullptr, nullptr, 0, code, bucket.colour, bucket.colour);
    } else {
        const GradientFillRecord gradient = UnpackGradientRecord(record);
        // A record with the unused model number 3 is mixed as RGB.
        const uint8_t model = gradient.model <= 2 ? gradient.model : 0;
        // The gradient's shape and model, and the midpoint below, become the current settings,
        // even when the record comes from a replay.
        FillWord() = (FillWord() & ~((3u << 7) | (3u << 10))) | (gradient.shape != 0 ? 1u << 7 : 0u) |
                     (static_cast<uint32_t>(model) << 10);
        SetGradientMidpoint(gradient.midpoint);
        status = FillPlaneRect(&plane, gradient.shape == 0 ? kFillRadialGradient : kFillLinearGradient,
                               &gradient.start, &gradient.end, static_cast<int16_t>(kGradientModelRgb + model), code,
                               gradient.startColour, gradient.endColour);
    }
    // Covers a cancelled fill too, when some bands are already written. The older version is made
    // current and the newer one discarded, so a redo cannot bring the unfinished fill back.
    if (status != 0) {
        ShortRect area;
        SwitchUndoVersion(image, &area, kUndoToOlder);
        DiscardNewerVersions(&image->planes[0]);
        return status;
    }
    image->changed = 1;
    RefreshImageArea(nullptr);
    return 0;
}

// The first pair of coordinates is in picture pixels and the second in the window; only the
// gradient needs the second, for its feedback line. Other tool kinds are answered with 0.
int16_t FillToolMouse(ImageWindowRecord* window, uint16_t message, int16_t imageX, int16_t imageY, int16_t x,
                      int16_t y, int16_t kind)
{
    if (window == nullptr || window->image == nullptr)
        return 0;
    if (kind == kToolKindBucket)
        return BucketMouse(window, message, ShortPoint(imageX, imageY));
    if (kind == kToolKindGradient)
        return GradientMouse(window, message, ShortPoint(imageX, imageY), ShortPoint(x, y));
    return 0;
}

// Drops a drag without filling and without touching the feedback line; a release that comes later
// is then ignored.
void ResetFillToolMouse() { g_drag = GradientDrag{}; }

int RunFillOptionsDialog(ImageWindowRecord* window) { return RunOptions(window, kFillOptionsDialog, BindFillOptions); }

int RunGradientOptionsDialog(ImageWindowRecord* window)
{
    return RunOptions(window, kGradientOptionsDialog, BindGradientOptions);
}

// Undoes JournalFill's conversion of the points and runs the fill again. It records nothing
// itself, so a replay adds no new entry to the journal.
int16_t ReplayFillRecord(ImageDescriptorRecord* image, uint16_t target, uint16_t, uint16_t operation, uint16_t size,
                         const uint8_t* payload)
{
    const bool bucket = operation == 1;
    // Any operation other than 1 is taken as a gradient. The exact size test also keeps the copy
    // below within the 20 bytes of the local record.
    if (payload == nullptr || size != (bucket ? 10 : 20))
        return kJournalItemMalformed;
    uint8_t record[20];
    std::memcpy(record, payload, size);
    const auto* journal = static_cast<const JournalOperationRecord*>(image->journal);
    uint8_t* first = record + (bucket ? 2 : 4);
    for (int i = 0; i < (bucket ? 1 : 2); ++i) {
        int16_t point[2] = {Word(first + 4 * i), Word(first + 4 * i + 2)};
        // Without a journal there are no units to convert from, and the points are taken as
        // pixels.
        if (journal != nullptr)
            journal->PointFromJournalUnits(point);
        PutWord(first + 4 * i, point[0]);
        PutWord(first + 4 * i + 2, point[1]);
    }
    return ApplyFillCommand(image, GetOperationChannelCode(image, target),
                            bucket ? kFillRecordBucket : kFillRecordGradient, record);
}

// Has to run before a journal holding fills or brush strokes is replayed; the brush handler is
// installed here along with the fill's.
void InstallFillJournalReplays()
{
    SetJournalReplayHandler(kJournalFill, ReplayFillRecord);
    SetJournalReplayHandler(kJournalBrush, ReplayToolStroke);
}

void InstallFillToolOptionDialogs() { SetFillToolOptionDialogs(RunFillOptionsDialog, RunGradientOptionsDialog); }
