#include "imagedoc/SelectionCommands.h"

#include <cstring>

#include "imagedoc/JournalOperationRecord.h"
#include "imagedoc/UndoStore.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "operations/GaussianBlur.h"
#include "services/Status.h"
#include "tools/ImageToolCalls.h"
#include "tools/SelectionMaskCommands.h"
#include "tools/SelectionOutline.h"
#include "tools/TextObjectLayer.h"
#include "tools/ToolRepaint.h"

namespace {

// Where the floating plane came from, in the image's floating view code.
constexpr uint16_t kFloatFromPaste = 0x100;
constexpr uint16_t kFloatFrom5059 = 0x200;
constexpr uint16_t kFloatFrom5052 = 0x400;

constexpr int kFeatherScale = 64;

JournalOperationRecord* RecordingJournal(ImageDescriptorRecord* image)
{
    auto* journal = static_cast<JournalOperationRecord*>(image->journal);
    return journal != nullptr && journal->IsRecording() ? journal : nullptr;
}

void RollBack(ImageDescriptorRecord* image)
{
    ShortRect area;
    SwitchUndoVersion(image, &area, kUndoToOlder);
}

void MergeAndDiscard(ImageDescriptorRecord* image)
{
    MergeFloatImage(image);
    DiscardFloatImage(image);
}

// A pasted plane is put down where it lies; any other is merged back.
void SettleFloat(ImageDescriptorRecord* image)
{
    if (HasFloatImage(image))
        MergeAndDiscard(image);
}

void DeactivateOutline(ImageDescriptorRecord* image) { image->outlineShown = 0; }

uint16_t SelectionOperation(int16_t command)
{
    switch (command) {
    case kCommandSelectAll: return 1;
    case kCommandSelectNoneAll: return 2;
    case kCommandInvertSelection: return 3;
    case kCommandCancelSelection: return 4;
    case kCommandFeatherSelection: return 11;
    case kCommandSelectionBorder: return 12;
    default: return 0;
    }
}

int16_t SelectionCommandOf(uint16_t operation)
{
    static constexpr int16_t kCommands[] = {0, kCommandSelectAll, kCommandSelectNoneAll, kCommandInvertSelection,
                                            kCommandCancelSelection};
    if (operation >= 1 && operation <= 4)
        return kCommands[operation];
    if (operation == 11)
        return kCommandFeatherSelection;
    if (operation == 12)
        return kCommandSelectionBorder;
    return 0;
}

uint16_t FloatOperation(int16_t command)
{
    switch (command) {
    case kCommandFloatCut: return 1;
    case kCommandFloatCopy: return 2;
    case kCommandFloatPlace: return 3;
    case kCommandFloatMove: return 4;
    case kCommandCancelSelection: return 5;
    case kCommandPlaceAndCancel: return 6;
    case kCommandPlaceAndSelect: return 7;
    default: return 0;
    }
}

int16_t ReadWord(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
void WriteWord(uint8_t* p, int16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

// A floating plane lying wholly outside the base plane cannot be reached
// again: it is dropped.
void DiscardWhenOutside(ImageDescriptorRecord* image)
{
    const ImagePlaneDescriptor& base = image->planes[0];
    ShortRect r = image->planes[1].selection;
    r.Offset(image->planes[1].origin.x, image->planes[1].origin.y);
    if (r.top < base.height && r.left < base.width && r.right >= 0 && r.bottom >= 0)
        return;
    // An image held in its second plane has no floating plane to drop.
    if (image->type != kImageTypeRgbPlane2)
        DiscardFloatImage(image);
    DeactivateOutline(image);
}

void MoveFloatTo(ImageDescriptorRecord* image, ShortPoint point)
{
    if (image->type == kImageTypeRgbPlane2)
        return;
    image->planes[1].origin = point;
    DiscardWhenOutside(image);
}

} // namespace

// ---- Selection ------------------------------------------------------------------------------

int16_t RunSelectionUnderUndo(ImageDescriptorRecord* image, uint16_t viewCode, int, int redraw, int16_t command,
                              const void* data)
{
    if (image == nullptr)
        return kStatusNotSupported;
    if (SelectionOperation(command) == 0)
        return kStatusNotSupported;
    const int16_t saved = SaveUndoWholeImage(image, 0, static_cast<uint8_t>(viewCode | 0x80), 1);
    if (saved != 0)
        return saved;
    if (redraw != 0) {
        if (command == kCommandSelectNoneAll || command == kCommandCancelSelection)
            RefreshImageArea(nullptr);
        else if (ImageWindowRecord* active = GetActiveImageWindow())
            EraseSelectionOutline(active);
    }
    const uint16_t floatCode = image->layerFlags;
    int16_t status = 0;
    switch (command) {
    case kCommandSelectAll:
        SettleFloat(image);
        status = ApplySelectionMaskCommand(image, 0, kSelectAllCommand);
        image->outlineShown = 1;
        ResetSelectionOutline(image);
        break;
    case kCommandCancelSelection:
        // Without a floating plane nothing changes, yet the step and the
        // record are made so that undo and the journal stay in step.
        if (HasFloatImage(image)) {
            DiscardFloatImage(image);
            if ((floatCode & kFloatFromPaste) != 0)
                DeactivateOutline(image);
            else
                ResetSelectionOutline(image);
        }
        break;
    case kCommandSelectNoneAll:
        SettleFloat(image);
        status = ApplySelectionMaskCommand(image, 0, kSelectAllCommand);
        DeactivateOutline(image);
        break;
    case kCommandInvertSelection:
        SettleFloat(image);
        status = ApplySelectionMaskCommand(image, 0, kInvertSelectionCommand);
        if (status == 0)
            ResetSelectionOutline(image);
        break;
    case kCommandFeatherSelection:
    case kCommandSelectionBorder: {
        SettleFloat(image);
        // The amount is kept as the user set it and scaled to the image
        // here, so that a replay on another resolution acts alike.
        const int16_t amount = data != nullptr ? *static_cast<const int16_t*>(data) : 0;
        const int32_t pixels = ScaleAmountForImage(image, amount, kFeatherScale);
        status = command == kCommandFeatherSelection ? FeatherSelectionMask(image, 0x80, pixels)
                                                     : MakeSelectionBorder(image, viewCode, pixels);
        if (status == 0)
            ResetSelectionOutline(image);
        break;
    }
    default: break;
    }
    if (status != 0)
        RollBack(image);
    return status;
}

int16_t AppendOperationRecord(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command, const void* data)
{
    JournalOperationRecord* journal = image != nullptr ? RecordingJournal(image) : nullptr;
    const uint16_t operation = SelectionOperation(command);
    if (journal == nullptr || operation == 0)
        return 0;
    uint8_t payload[2] = {};
    uint16_t size = 0;
    if (operation == 11 || operation == 12) {
        WriteWord(payload, data != nullptr ? *static_cast<const int16_t*>(data) : 0);
        size = 2;
    }
    return journal->AddOperation(viewCode, kJournalSelection, operation, size, payload) == 0 ? 0 : -1;
}

int16_t RunSelectionCommand(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command)
{
    const int16_t amount = command == kCommandFeatherSelection   ? GetFeatherAmount()
                           : command == kCommandSelectionBorder ? GetBorderAmount()
                                                                : 0;
    const int16_t status = RunSelectionUnderUndo(image, viewCode, 1, 1, command, &amount);
    if (status == 0)
        AppendOperationRecord(image, viewCode, command, &amount); // a failed append leaves it unjournaled
    return status;
}

int16_t ReplaySelectionRecord(ImageDescriptorRecord* image, uint16_t viewCode, uint16_t operation,
                              const uint8_t* payload)
{
    const int16_t command = SelectionCommandOf(operation);
    if (command == 0)
        return 0;
    const int16_t amount = ((operation == 11 || operation == 12) && payload != nullptr) ? ReadWord(payload) : 0;
    return RunSelectionUnderUndo(image, viewCode, 1, 0, command, &amount);
}

// ---- Floating plane -------------------------------------------------------------------------

int16_t RunFloatUnderUndo(ImageDescriptorRecord* image, uint16_t viewCode, int, int redraw, int16_t command,
                          const FloatCommandData& data)
{
    if (image == nullptr || FloatOperation(command) == 0)
        return kStatusNotSupported;
    const int16_t saved = SaveUndoWholeImage(image, 0, static_cast<uint8_t>(viewCode | 0x80), 1);
    if (saved != 0)
        return saved;
    if (!HasFloatImage(image)) {
        if (command == kCommandFloatCut || command == kCommandFloatCopy) {
            const int mode = command == kCommandFloatCut ? kFloatSelectionCut : kFloatSelectionCopy;
            const int16_t status =
                FloatSelection(image, static_cast<uint16_t>(viewCode | 0x80), mode, data.colour);
            if (status != 0) {
                RollBack(image);
                return status;
            }
            ApplySelectionMaskCommand(image, 0, kSelectAllCommand);
        }
        // The other commands find no plane: the point still goes to the
        // (unused) floating descriptor and the outside test runs.
        MoveFloatTo(image, data.point);
    } else {
        const uint16_t floatCode = image->layerFlags;
        switch (command) {
        case kCommandFloatPlace:
            MergeFloatImage(image);
            MoveFloatTo(image, data.point);
            break;
        case kCommandFloatMove: MoveFloatTo(image, data.point); break;
        case kCommandCancelSelection:
        case kCommandPlaceAndCancel:
            if (command == kCommandPlaceAndCancel)
                MergeFloatImage(image);
            DiscardFloatImage(image);
            if ((floatCode & kFloatFrom5052) != 0)
                ApplySelectionMaskCommand(image, 0, kInvertSelectionCommand);
            if ((floatCode & (kFloatFrom5052 | kFloatFrom5059)) != 0)
                ResetSelectionOutline(image);
            break;
        case kCommandPlaceAndSelect: MergeAndDiscard(image); break;
        default: break;
        }
    }
    if (redraw != 0)
        RefreshImageArea(nullptr);
    return 0;
}

int16_t AppendFloatImageRecord(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command,
                               const FloatCommandData& data)
{
    JournalOperationRecord* journal = image != nullptr ? RecordingJournal(image) : nullptr;
    const uint16_t operation = FloatOperation(command);
    if (journal == nullptr || operation == 0)
        return 0;
    uint8_t payload[8] = {};
    uint16_t size = 0;
    if (operation <= 4) {
        int16_t point[2] = {data.point.x, data.point.y};
        journal->PointToJournalUnits(point);
        WriteWord(payload, point[0]);
        WriteWord(payload + 2, point[1]);
        size = 4;
        if (operation == 1) {
            for (int k = 0; k < 4; ++k)
                payload[4 + k] = static_cast<uint8_t>(data.colour >> (8 * k));
            size = 8;
        }
    }
    return journal->AddOperation(viewCode, kJournalFloatImage, operation, size, payload) == 0 ? 0 : -1;
}

int16_t RunFloatImageCommand(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command, ShortPoint point)
{
    if (image == nullptr)
        return kStatusNotSupported;
    FloatCommandData data;
    data.point = point;
    data.colour = GetPaintColorForImage(image, viewCode, 0);
    const int16_t status = RunFloatUnderUndo(image, viewCode, 1, 1, command, data);
    if (status == 0) {
        AppendFloatImageRecord(image, viewCode, command, data);
        image->changed = 1;
    }
    return status;
}

int16_t ReplayFloatImageRecord(ImageDescriptorRecord* image, uint16_t viewCode, uint16_t operation,
                               const uint8_t* payload)
{
    static constexpr int16_t kCommands[] = {0,
                                            kCommandFloatCut,
                                            kCommandFloatCopy,
                                            kCommandFloatPlace,
                                            kCommandFloatMove,
                                            kCommandCancelSelection,
                                            kCommandPlaceAndCancel,
                                            kCommandPlaceAndSelect};
    // Operation 8 (the floating-plane controls) belongs to the controls,
    // which the tools bring: nothing to run yet.
    if (operation < 1 || operation > 7)
        return 0;
    FloatCommandData data;
    if (operation <= 4 && payload != nullptr) {
        int16_t point[2] = {ReadWord(payload), ReadWord(payload + 2)};
        if (auto* journal = static_cast<JournalOperationRecord*>(image->journal))
            journal->PointFromJournalUnits(point);
        data.point = ShortPoint(point[0], point[1]);
        if (operation == 1)
            data.colour = static_cast<uint32_t>(payload[4]) | (static_cast<uint32_t>(payload[5]) << 8) |
                          (static_cast<uint32_t>(payload[6]) << 16) | (static_cast<uint32_t>(payload[7]) << 24);
    }
    return RunFloatUnderUndo(image, viewCode, 1, 0, kCommands[operation], data);
}
