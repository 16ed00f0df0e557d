/*
 * Turns image command codes into an operation type with a little-endian byte record, runs the type
 * under a saved undo version and journals it once it has succeeded. ApplyOperationToLayer first
 * stores the image and channel code in g_last, which RunAndRecordOperation reads, either at once
 * or later from a filter dialog's callback. Clearing and the two colour fills bypass the type
 * switch and save their own undo version. Replay goes straight to RunOperationType or the crop,
 * without repainting and without appending to the journal.
 */
#include "operations/geometry/LayerOperations.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "model/ImageToolCalls.h"
#include "model/JournalOperationRecord.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "operations/adjustments/ColorFillOperation.h"
#include "operations/filters/EngineAmountDialogs.h"
#include "operations/filters/FilterParameterDialog.h"
#include "operations/filters/GaussianBlur.h"
#include "operations/filters/UnsharpMask.h"
#include "operations/geometry/ImageTransforms.h"
#include "operations/ImageOperation.h"
#include "services/Status.h"

namespace {

constexpr int kAmountScale = 64;
// The fill area and style of a bucket fill record (type 19).
constexpr uint8_t kBucketWholeSelection = 1;
constexpr uint8_t kBucketPlainColour = 0;
constexpr int kRecomputeSelectionBounds = 513;

// What the last ApplyOperationToLayer worked on, for the dialogs' callback.
struct Remembered {
    // Borrowed, not owned: it stays set after the command returns, so the image must still exist
    // when a dialog's callback runs. Null makes RunAndRecordOperation answer
    // kOperationNotCarriedOut.
    ImageDescriptorRecord* image = nullptr;
    uint16_t channelCode = 0;
    int16_t command = 0;
} g_last;

// Joins the low byte first and restores the sign through the cast: FF FF gives -1, 10 00 gives 16.
int16_t Word(const uint8_t* at) { return static_cast<int16_t>(at[0] | (at[1] << 8)); }

void PutWord(uint8_t* at, int value)
{
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// Only the value 2 selects planes[1]; any other value means the base plane. The result is a
// reference, so writes through it reach the image.
ImagePlaneDescriptor& CurrentPlane(ImageDescriptorRecord* image)
{
    return image->planes[image->currentPlane == 2 ? 1 : 0];
}

int16_t ClearSelection(ImageDescriptorRecord* image, uint16_t viewCode)
{
    // A negative status ends the clear here. A positive one lets it go on, and then a failed lift
    // rolls nothing back, hence the test for 0 below.
    const int16_t saved = SaveUndoRegion(image, kLayerClearSelection, static_cast<uint8_t>(viewCode | 0x80), 1);
    if (saved < 0)
        return saved;
    // Lifting with the cut mode fills what it leaves behind through the
    // mask; dropping the lifted copy leaves exactly the cleared base plane.
    // The windows show the cleared pixels at once: nothing else asks for the
    // area to be drawn again.
    const ImagePlaneDescriptor& base = image->planes[0];
    // Copied and clipped to the plane before the lift, so the refresh at the end does not depend
    // on what lifting and dropping do to the selection.
    ShortRect cleared = base.selection;
    cleared.IntersectWith(ShortRect(0, 0, base.width, base.height));
    const uint32_t background = GetPaintColorForImage(image, viewCode, 0);
    const int16_t status = FloatSelection(image, viewCode, kFloatSelectionCut, background);
    if (status != 0) {
        // A lift cancelled or failed part way is no redo step: Redo would
        // bring back the part it had cleared.
        if (saved == 0)
            RollBackToSavedVersion(image);
        return status;
    }
    // Dropping the lifted copy also ends its outline; the selection itself
    // (its rectangle and mask) is still the one the user made, so it stays
    // shown. Hidden, its rectangle would silently bound the next whole-image
    // command.
    const bool shown = image->outlineShown != 0;
    DiscardFloatImage(image);
    if (shown)
        ResetSelectionOutline(image);
    RefreshImageArea(&cleared);
    // The journal keeps the clear as the bucket's fill of the whole
    // selection with the colour it left, which replays to the same pixels.
    // Without an item of its own a journal opened later would show the
    // cleared pixels again (and the cut, which journals only its copy, would
    // replay as a copy), and an Undo of the clear would mark the item before
    // it undone.
    uint8_t record[10] = {};
    record[0] = kBucketWholeSelection;
    record[1] = kBucketPlainColour;
    // The colour fills bytes 6 to 9, low byte first: 0x00332211 is stored as 11 22 33 00. Bytes 2
    // to 5 stay zero.
    for (int k = 0; k < 4; ++k)
        record[6 + k] = static_cast<uint8_t>(background >> (8 * k));
    RecordOperationType(image, viewCode, kOperationBucketFill, record);
    return 0;
}

// The foreground or background fill of the current plane's selection
// through the colour fill operation, under an undo version so that the
// fill can be taken back like any other change.
int16_t FillWithColour(ImageDescriptorRecord* image, uint16_t viewCode, int foreground)
{
    const uint32_t value = GetPaintColorForImage(image, viewCode, foreground);
    // The wider test must come first, because a code with all the bits of 0x8F also passes the
    // test for 0x87. A view code of 0x87 fails the first and gives 3; 0x82 fails both and gives 1.
    const int16_t channels = (viewCode & 0x8F) == 0x8F ? 4 : ((viewCode & 0x87) == 0x87 ? 3 : 1);
    const uint8_t code = GetOperationChannelCode(image, viewCode);
    const int16_t saved = SaveUndoRegion(image, foreground ? kLayerFillForeground : kLayerFillBackground,
                                         static_cast<uint8_t>(code | 0x80), 1);
    if (saved < 0)
        return saved;
    const ImagePlaneDescriptor plane = CurrentPlane(image);
    ColorFillOperation fill;
    ColorFillParameters parameters;
    parameters.channels = channels;
    for (int k = 0; k < 4; ++k)
        parameters.value[k] = static_cast<uint8_t>(value >> (8 * k));
    // One channel of a colour image viewed alone takes the value by itself.
    const uint8_t channel = static_cast<uint8_t>(code & 0x0F);
    // The low four bits must name exactly one channel: 2 has one bit set and restricts the fill, 7
    // has three and does not. Planes under 24 bits are filled without a restriction.
    if (channels == 1 && plane.depth >= 24 && std::popcount(static_cast<unsigned>(channel)) == 1)
        fill.RestrictToChannel(channel);
    fill.SetParameters(&parameters);
    const int16_t status = fill.RunOnPlane(&plane, nullptr);
    if (status != 0) {
        if (saved == 0) {
            ShortRect area;
            // The switch must come before the discard: it makes the failed fill the newer version,
            // which the discard then drops so that Redo cannot bring it back.
            SwitchUndoVersion(image, &area, kUndoToOlder);
            DiscardNewerVersions(&image->planes[0]);
        }
        return status;
    }
    image->changed = 1;
    return 0;
}

// The 3 x 3 kernels of 5130 to 5133 as their 24-byte records.
void KernelRecord(int16_t code, uint8_t record[24])
{
    struct Kernel {
        int16_t weight, centre, divisor;
    };
    // Each divisor is the sum of the nine weights, 8 x weight + centre: 8 + 8 = 16, 8 + 0 = 8, -8
    // + 24 = 16 and -8 + 16 = 8. Change a weight and the divisor has to follow, or the kernel no
    // longer sums to one.
    static constexpr Kernel kKernels[4] = {{1, 8, 16}, {1, 0, 8}, {-1, 24, 16}, {-1, 16, 8}};
    // The code must be 5130 to 5133, since it becomes the table index without a check.
    const Kernel& k = kKernels[code - 5130];
    std::memset(record, 0, 24);
    // The side of the kernel comes first; RecordedOperationBytes reads it back to tell a 24-byte
    // record from a 56-byte one.
    PutWord(record, 3);
    PutWord(record + 2, 0);
    PutWord(record + 4, k.divisor);
    // The nine weights follow the three header words row by row, so the centre (i = 4) lands at
    // byte 14 and the last weight ends at byte 24.
    for (int i = 0; i < 9; ++i)
        PutWord(record + 6 + 2 * i, i == 4 ? k.centre : k.weight);
}

// Carries no image of its own: the operation lands on whatever g_last holds when the dialog calls.
int16_t FilterDialogCallback(int16_t code, void* record) { return RunAndRecordOperation(code, record); }

// The sizes include the two-byte kind in front of the tables: 2 + 3 x 256 = 770, 2 + 4 x 256 =
// 1026, and 2 + 256 = 258 for a single table.
int TableBytes(int16_t kind)
{
    switch (kind) {
    case kTableKindRgb:
    case kTableKindHsv: return 770;
    case kTableKindCmyk: return 1026;
    case kTableKindToneChroma: return 262;
    default: return 258;
    }
}

// Type 4 on an indexed image: every palette entry through the tables.
int16_t ApplyTablesToPalette(ImageDescriptorRecord* image, const uint8_t* record)
{
    const int16_t kind = Word(record);
    const uint8_t* tables = record + 2;
    // The clamp keeps the loop within 256 entries even if the stored count is larger.
    const int count = std::min<int>(image->palette.count, 256);
    for (int i = 0; i < count; ++i) {
        uint8_t* entry = image->palette.entries[i];
        // The RGB kind has one table per component, so a second component of 10 reads tables[266].
        // Other kinds send all three components through the first table.
        for (int c = 0; c < 3; ++c)
            entry[c] = tables[(kind == kTableKindRgb ? 256 * c : 0) + entry[c]];
    }
    // The entries changed in place, so without a new tag a comparison of tags would take this for
    // the old palette.
    image->palette.tag = NewPaletteTag();
    return 0;
}

// Expects 23 to 27, which is all that RunOperationType passes; any other type would come out as
// the anticlockwise turn.
int16_t OrientationOfType(int16_t type)
{
    switch (type) {
    case 23: return kOrientMirrorLeftRight;
    case 24: return kOrientMirrorTopBottom;
    case 25: return kOrientTurnClockwise;
    case 26: return kOrientHalfTurn;
    default: return kOrientTurnAnticlockwise;
    }
}

uint32_t Long(const uint8_t* at)
{
    // The top byte is made unsigned before its shift, because a value of 128 or more would
    // otherwise move into the sign bit of an int. Bytes 11 22 33 44 give 0x44332211.
    return static_cast<uint32_t>(at[0] | (at[1] << 8) | (at[2] << 16)) | (static_cast<uint32_t>(at[3]) << 24);
}

} // namespace

// Zero and -1 differ: zero is a journaled type without a payload, -1 a type that is not journaled.
// A null record gets the smallest size for types 1 and 4.
int RecordedOperationBytes(int16_t type, const void* record)
{
    const auto* bytes = static_cast<const uint8_t*>(record);
    switch (type) {
    // Three header words plus the weights: side 5 needs 6 + 25 x 2 = 56 bytes, side 3 needs 6 + 9
    // x 2 = 24.
    case 1: return bytes != nullptr && Word(bytes) == 5 ? 56 : 24;
    case 2:
    case 3: return 14;
    case 4: return bytes != nullptr ? TableBytes(Word(bytes)) : 258;
    case 5:
    case 6:
    case 7:
    case 10:
    case 13: return 2;
    case 8:
    case 15: return 0;
    case 9:
    case 14: return 6;
    case 11:
    case 12: return 4;
    case 19: return 10;
    case 20: return 20;
    case 23:
    case 24:
    case 25:
    case 26:
    case 27: return 0;
    default: return -1;
    }
}

void OperationJournalCode(int16_t type, uint16_t* category, uint16_t* operation)
{
    struct Code {
        int16_t type;
        uint16_t category, operation;
    };
    // The category 2 rows must stay the inverse of kTypes in ReplayJournalOperation. Type 6, for
    // example, is written as operation 7, and kTypes[6] is 6 again.
    static constexpr Code kCodes[] = {
        {1, 2, 1},   {2, 2, 2},   {3, 2, 3},   {4, 1, 1},   {5, 2, 4},   {6, 2, 7},   {7, 2, 6},
        {8, 2, 8},   {9, 2, 11},  {10, 2, 5},  {11, 3, 1},  {12, 3, 2},  {13, 2, 9},  {14, 2, 10},
        {15, 3, 4},  {19, 8, 1},  {20, 8, 2},  {23, 10, 1}, {24, 10, 2}, {25, 10, 3}, {26, 10, 4},
        {27, 10, 5},
    };
    *category = 0;
    *operation = 0;
    for (const Code& code : kCodes) {
        if (code.type == type) {
            *category = code.category;
            *operation = code.operation;
            return;
        }
    }
}

int16_t RecordOperationType(ImageDescriptorRecord* image, uint16_t channelCode, int16_t type, const void* record)
{
    auto* journal = image != nullptr ? static_cast<JournalOperationRecord*>(image->journal) : nullptr;
    if (journal == nullptr || !journal->IsRecording())
        return 0;
    uint16_t category = 0, operation = 0;
    OperationJournalCode(type, &category, &operation);
    const int size = RecordedOperationBytes(type, record);
    // A type without a journal code, or one whose payload is missing, is passed over and still
    // answers 0, so callers cannot tell it from a successful append.
    if (category == 0 || size < 0 || (size > 0 && record == nullptr))
        return 0;
    return journal->AddOperation(channelCode, category, operation, static_cast<uint16_t>(size), record);
}

int16_t RunOperationType(ImageDescriptorRecord* image, uint16_t channelCode, int, int repaint, int16_t type,
                         const void* record)
{
    if (image == nullptr)
        return kOperationNotCarriedOut;
    const auto* bytes = static_cast<const uint8_t*>(record);
    const uint8_t code = GetOperationChannelCode(image, channelCode);
    // The crop leaves before the save below because CropImageToSelection takes its own undo
    // version.
    if (type == kOperationCrop)
        return CropImageToSelection(image, code, nullptr);
    const int16_t saved = SaveUndoRegion(image, type, static_cast<uint8_t>(code | 0x80), 1);
    // Unlike the clear and the fills, a positive status stops here too. Past this point a version
    // exists, so the failure path can switch back without asking.
    if (saved != 0)
        return saved;
    const ImagePlaneDescriptor& plane = CurrentPlane(image);
    ShortRect changed = code == 0x80 ? ShortRect(0, 0, plane.width, plane.height) : plane.selection;

    // Starts as a refusal, so a type without a case, or one whose record is null, falls into the
    // rollback below.
    int16_t status = kOperationNotCarriedOut;
    switch (type) {
    case kOperationTables:
        if (bytes != nullptr && image->type == kImageTypeIndexed && (code & 0x7F) == 1)
            status = ApplyTablesToPalette(image, bytes);
        break;
    case kOperationMirrorLeftRight:
    case kOperationMirrorTopBottom:
        if (bytes != nullptr)
            status = FlipImageOrSelection(image, code, type == kOperationMirrorLeftRight ? 2 : 1, Long(bytes));
        break;
    case kOperationBlur:
        // The result is held at 1 or more, so a small amount on this image does not reach the blur
        // as zero.
        if (bytes != nullptr)
            status = BlurCurrentPlane(image, code, std::max(1, ScaleAmountForImage(image, Word(bytes), kAmountScale)));
        break;
    case kOperationUnsharp:
        // Three words: the first and third are passed on as stored, and only the second is scaled
        // to the image and held at 1 or more.
        if (bytes != nullptr)
            status = UnsharpMaskArea(image, code, Word(bytes),
                                     std::max(1, ScaleAmountForImage(image, Word(bytes + 2), kAmountScale)),
                                     Word(bytes + 4));
        break;
    case 23:
    case 24:
    case 25:
    case 26:
    case 27: status = OrientImage(image, code, repaint, OrientationOfType(type)); break;
    default: break;
    }
    if (status != 0) {
        SwitchUndoVersion(image, &changed, kUndoToOlder);
        DiscardNewerVersions(&image->planes[0]);
        return status;
    }
    // Replay passes 0 and skips all of this. Code 0x80 has no channel bits and means the mask
    // itself was worked on, so the selection bounds are worked out again before the windows are
    // drawn.
    if (repaint != 0) {
        if (code == 0x80)
            ApplySelectionMaskCommand(image, code, kRecomputeSelectionBounds);
        RefreshImageArea(nullptr);
    }
    return 0;
}

int16_t RunAndRecordOperation(int16_t type, const void* record)
{
    if (g_last.image == nullptr)
        return kOperationNotCarriedOut;
    const int16_t status = RunOperationType(g_last.image, g_last.channelCode, 0, 1, type, record);
    // Journaling waits for success, so an operation that was rolled back leaves no item to replay.
    if (status == 0) {
        RecordOperationType(g_last.image, g_last.channelCode, type, record);
        g_last.image->changed = 1;
    }
    return status;
}

int16_t ApplyOperationToLayer(ImageDescriptorRecord* image, uint16_t viewCode, int16_t code)
{
    if (image == nullptr)
        return kStatusNotSupported;
    // Must be set before the switch, because RunAndRecordOperation and the dialog callback take
    // the image and channel code from here.
    g_last = Remembered{image, viewCode, code};
    switch (code) {
    case kLayerClearSelection: return ClearSelection(image, viewCode);
    // The crop is journaled like the filters: replayed, it crops to the
    // selection that the journal's selection items left.
    case kLayerCropToSelection: return RunAndRecordOperation(kOperationCrop, nullptr);
    case kLayerFillForeground: return FillWithColour(image, viewCode, 1);
    case kLayerFillBackground: return FillWithColour(image, viewCode, 0);
    case 5130:
    case 5131:
    case 5132:
    case 5133: {
        uint8_t record[24];
        KernelRecord(code, record);
        return RunAndRecordOperation(kOperationKernel, record);
    }
    case 5134: return RunAndRecordOperation(kOperationNoRecord, nullptr);
    case 5135:
    case 5136:
    case 5137:
    case 5138:
    case 5139:
    case 5140: {
        // Indexed by command: 5135 opens kind 2, 5137 kind 6 and 5140 kind 1.
        static constexpr int16_t kKinds[6] = {2, 3, 6, 5, 4, 1};
        RunFilterParameterDialog(kKinds[code - 5135], FilterDialogCallback);
        return 0;
    }
    case 5141:
    case 5142: {
        uint8_t record[14] = {};
        PutWord(record, 8);
        PutWord(record + 2, code == 5141 ? 1 : 8);
        PutWord(record + 4, 5);
        PutWord(record + 6, 1);
        return RunAndRecordOperation(kOperationFourValues, record);
    }
    // The record keeps the unscaled amount and RunOperationType scales it, so a replay scales the
    // same amount to the image it runs on. The unsharp amounts below work the same way.
    case kCommandBlurAmount: {
        uint8_t record[2];
        PutWord(record, GetCommand5143Amount());
        return RunAndRecordOperation(kOperationBlur, record);
    }
    case kCommandUnsharpAmounts: {
        int16_t first = 0, second = 0, third = 0;
        GetCommand5144Amounts(&first, &second, &third);
        uint8_t record[6];
        PutWord(record, first);
        PutWord(record + 2, second);
        PutWord(record + 4, third);
        return RunAndRecordOperation(kOperationUnsharp, record);
    }
    case 5162:
    case 5163: {
        // The background goes into the record, so a replayed mirror uses the colour of the time of
        // the command and not the current one.
        const uint32_t background = GetPaintColorForImage(image, viewCode, 0);
        uint8_t record[4];
        for (int k = 0; k < 4; ++k)
            record[k] = static_cast<uint8_t>(background >> (8 * k));
        return RunAndRecordOperation(code == 5162 ? kOperationMirrorLeftRight : kOperationMirrorTopBottom, record);
    }
    default: return 0;
    }
}

int16_t ReplayJournalOperation(ImageDescriptorRecord* image, uint16_t channelCode, uint16_t category,
                               uint16_t operation, uint16_t, const uint8_t* payload)
{
    // Forgets the last command, so RunAndRecordOperation refuses to run until
    // ApplyOperationToLayer is called again.
    g_last = Remembered{};
    switch (category) {
    case kJournalAdjust: return RunOperationType(image, channelCode, 0, 0, kOperationTables, payload);
    case kJournalFilter: {
        static constexpr int16_t kTypes[11] = {1, 2, 3, 5, 10, 7, 6, 8, 13, 14, 9};
        // Journal operations count from 1; the test keeps an unknown number from indexing past the
        // table and answers 0.
        if (operation < 1 || operation > 11)
            return 0;
        return RunOperationType(image, channelCode, 0, 0, kTypes[operation - 1], payload);
    }
    case kJournalTransform:
        if (operation == 1)
            return RunOperationType(image, channelCode, 0, 0, kOperationMirrorLeftRight, payload);
        if (operation == 4)
            return CropImageToSelection(image, GetOperationChannelCode(image, channelCode), nullptr);
        return RunOperationType(image, channelCode, 0, 0, kOperationMirrorTopBottom, payload);
    default: return 0;
    }
}
