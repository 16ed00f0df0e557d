#include "imagedoc/SelectionCommands.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/ImageToolCalls.h"
#include "model/JournalOperationRecord.h"
#include "model/JournalReplay.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "model/TextObjectLayer.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "operations/filters/GaussianBlur.h"
#include "services/Status.h"
#include "tools/FloatingLayer.h"
#include "tools/SelectionBorder.h"
#include "tools/SelectionByColour.h"
#include "tools/SelectionPointList.h"
#include "tools/SelectionToolShape.h"
#include "tools/ToolTypeOptions.h"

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

void MergeAndDiscard(ImageDescriptorRecord* image)
{
    MergeFloatImage(image);
    DiscardFloatImage(image);
}

// A pasted plane is put down where it lies; any other is merged back.
// A lifted or pasted selection is put down where it lies and stays the
// selection the command works on; merged and dropped, it would leave the
// whole picture selected (lifting selects all under the floating plane).
void SettleFloat(ImageDescriptorRecord* image)
{
    if (HoldsMovedSelection(image))
        PlaceFloatLayer(image, 0);
    else if (HasFloatImage(image))
        MergeAndDiscard(image);
}

// Ends the selection's outline, releasing its animation timer user; an
// outline that is not active has no user to release.
void DeactivateOutline(ImageDescriptorRecord* image)
{
    if (image->outlineShown != 0)
        DeactivateSelectionOutline(image);
}

// The selection tools with their shape commands and journal operations.
struct ShapeTool {
    int16_t toolType;
    int16_t command;
    uint16_t operation;
};
constexpr ShapeTool kShapeTools[] = {
    {kToolTypeRectangle, kCommandSelectRectangle, 5}, {kToolTypeEllipse, kCommandSelectEllipse, 6},
    {kToolTypePolygon, kCommandSelectPolygon, 7},     {kToolTypeLasso, kCommandSelectLasso, 8},
    {kToolTypeWand, kCommandSelectWand, 9},           {kToolTypeTrimmedShape, kCommandSelectTrimmed, 10},
};

const ShapeTool* ShapeToolOfCommand(int16_t command)
{
    for (const ShapeTool& tool : kShapeTools)
        if (tool.command == command)
            return &tool;
    return nullptr;
}

bool IsShapeOperation(uint16_t operation) { return operation >= 5 && operation <= 10; }

uint16_t SelectionOperation(int16_t command)
{
    if (const ShapeTool* tool = ShapeToolOfCommand(command))
        return tool->operation;
    switch (command) {
    case kCommandSelectAll: return 1;
    case kCommandSelectNoneAll: return 2;
    case kCommandInvertSelection: return 3;
    case kCommandCancelSelection: return 4;
    case kCommandFeatherSelection: return 11;
    case kCommandSelectionBorder: return 12;
    // The selections by colour take an undo step each, so they need an item
    // of their own: Undo marks the newest item, which would otherwise be the
    // shape before them, and a replay would leave them out.
    case kSelectGrowCommand: return 13;
    case kSelectTrimCommand: return 14;
    case kSelectSimilarCommand: return 15;
    default: return 0;
    }
}

bool IsColourSelectionOperation(uint16_t operation) { return operation >= 13 && operation <= 15; }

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
    if (IsColourSelectionOperation(operation))
        return static_cast<int16_t>(kSelectGrowCommand + (operation - 13));
    if (IsShapeOperation(operation))
        return kShapeTools[operation - 5].command;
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
int32_t ReadLong(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
void WriteLong(uint8_t* p, int32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}

// The words of a tool type's option record that a shape item carries as
// its options 1 to 4; -1 where the option is 0.
struct ShapeOptionWords {
    int word[4];
};
ShapeOptionWords OptionWordsOf(int toolType)
{
    switch (toolType) {
    case kToolTypeRectangle:
    case kToolTypeEllipse: return {{5, -1, 6, -1}};
    case kToolTypeTrimmedShape:
    case kToolTypeWand: return {{6, 0, 7, 8}};
    default: return {{2, -1, 3, -1}};
    }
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
            // A layer pasted outside the selection worked through the
            // inverse: the selection comes back as it was before the paste.
            if ((floatCode & kFloatFrom5052) != 0)
                ApplySelectionMaskCommand(image, 0, kInvertSelectionCommand);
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
                                                     : MakeSelectionBorder(image, pixels);
        if (status == 0)
            ResetSelectionOutline(image);
        break;
    }
    default: {
        const auto* head = static_cast<const SelectionShapeRecord*>(data);
        SettleFloat(image);
        status = head != nullptr
                     ? ApplySelectionToolShape(image, viewCode, head->mode, head->toolType, head->toolFlag)
                     : kStatusNotSupported;
        if (status == 0)
            ResetSelectionOutline(image);
        break;
    }
    }
    if (status != 0)
        RollBackToSavedVersion(image);
    return status;
}

int16_t RunColourSelectionUnderUndo(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command,
                                    ShortRect* area, int* wholeImage)
{
    if (image == nullptr)
        return kStatusNotSupported;
    const int16_t saved = SaveUndoWholeImage(image, command, 0x80, 1);
    if (saved != 0)
        return saved;
    ShortRect touched = area != nullptr ? *area : ShortRect();
    int whole = 0;
    if (HoldsMovedSelection(image)) {
        // A lifted or pasted selection is put down where it now lies and
        // stays the selection: merged and dropped, it would leave the whole
        // picture selected and every colour in it would count.
        PlaceFloatLayer(image, viewCode);
        whole = 1;
    } else if (HasFloatImage(image)) {
        whole = SettleFloatForColorSelection(image, viewCode, &touched);
    }
    const int16_t status = SelectByOutlineColors(image, viewCode, command);
    if (status != 0) {
        RollBackToSavedVersion(image);
        return status;
    }
    if (area != nullptr)
        *area = touched;
    if (wholeImage != nullptr)
        *wholeImage = whole;
    return 0;
}

namespace {

// The head with the point list's points in journal units.
int16_t AppendShapeRecord(JournalOperationRecord* journal, uint16_t viewCode, uint16_t operation,
                          const SelectionShapeRecord* head)
{
    if (head == nullptr)
        return 0;
    const SelectionPointList* list = LockSelectionPointList();
    if (list == nullptr)
        return -1;
    const int count = std::clamp<int>(list->count, 0, kSelectionPointLimit);
    const size_t size = kSelectionShapeHeadBytes + 4u * static_cast<size_t>(count);
    std::unique_ptr<uint8_t[]> payload(new (std::nothrow) uint8_t[size]);
    if (!payload) {
        UnlockSelectionPointList();
        return -1;
    }
    SelectionShapeRecord recorded = *head;
    recorded.pointCount = static_cast<uint16_t>(count);
    WriteSelectionShapeHead(recorded, payload.get());
    uint8_t* out = payload.get() + kSelectionShapeHeadBytes;
    for (int i = 0; i < count; ++i, out += 4) {
        int16_t point[2] = {list->points[i].x, list->points[i].y};
        journal->PointToJournalUnits(point);
        WriteWord(out, point[0]);
        WriteWord(out + 2, point[1]);
    }
    const int16_t status =
        journal->AddOperation(viewCode, kJournalSelection, operation, static_cast<uint16_t>(size), payload.get());
    UnlockSelectionPointList();
    return status == 0 ? 0 : -1;
}

// A colour-range item carries one tolerance, the first channel's lower
// one; the tools set all six together, so the replay takes it for every
// channel rather than whatever the user's other five hold by then.
void SpreadRecordedTolerance(const SelectionShapeRecord& head)
{
    ToolTypeOptionRecord options;
    GetToolTypeOptions(&options, head.toolType);
    for (int word = 0; word < 6; ++word)
        options.words[word] = head.option2;
    SetToolTypeOptions(&options, head.toolType);
}

// The recorded points, back in pixels, become the shared point list.
int16_t LoadRecordedPoints(ImageDescriptorRecord* image, const SelectionShapeRecord& head, const uint8_t* points)
{
    if (LockSelectionPointList() == nullptr)
        return kStatusOutOfMemory;
    ClearSelectionPointList();
    const auto* journal = static_cast<JournalOperationRecord*>(image->journal);
    const int count = std::min<int>(head.pointCount, kSelectionPointLimit);
    for (int i = 0; i < count; ++i, points += 4) {
        int16_t point[2] = {ReadWord(points), ReadWord(points + 2)};
        if (journal != nullptr)
            journal->PointFromJournalUnits(point);
        AppendSelectionPoint(ShortPoint(point[0], point[1]));
    }
    UnlockSelectionPointList();
    return 0;
}

} // namespace

void WriteSelectionShapeHead(const SelectionShapeRecord& head, uint8_t* out)
{
    WriteWord(out, head.mode);
    WriteWord(out + 2, head.toolType);
    WriteWord(out + 4, head.option1);
    WriteWord(out + 6, head.option2);
    WriteLong(out + 8, head.toolFlag);
    WriteLong(out + 12, head.option3);
    WriteLong(out + 16, head.option4);
    WriteWord(out + 20, static_cast<int16_t>(head.pointCount));
}

SelectionShapeRecord ReadSelectionShapeHead(const uint8_t* in)
{
    SelectionShapeRecord head;
    head.mode = ReadWord(in);
    head.toolType = ReadWord(in + 2);
    head.option1 = ReadWord(in + 4);
    head.option2 = ReadWord(in + 6);
    head.toolFlag = ReadLong(in + 8);
    head.option3 = ReadLong(in + 12);
    head.option4 = ReadLong(in + 16);
    head.pointCount = static_cast<uint16_t>(ReadWord(in + 20));
    return head;
}

void CaptureSelectionToolOptions(SelectionShapeRecord* head, int toolType)
{
    if (head == nullptr)
        return;
    ToolTypeOptionRecord options;
    GetToolTypeOptions(&options, toolType);
    const ShapeOptionWords words = OptionWordsOf(toolType);
    auto word = [&](int k) -> int16_t { return words.word[k] >= 0 ? options.words[words.word[k]] : 0; };
    head->option1 = word(0);
    head->option2 = word(1);
    head->option3 = word(2);
    head->option4 = word(3);
}

void ApplySelectionToolOptions(const SelectionShapeRecord& head)
{
    ToolTypeOptionRecord options;
    GetToolTypeOptions(&options, head.toolType);
    const ShapeOptionWords words = OptionWordsOf(head.toolType);
    const int32_t values[4] = {head.option1, head.option2, head.option3, head.option4};
    for (int k = 0; k < 4; ++k)
        if (words.word[k] >= 0)
            options.words[words.word[k]] = static_cast<int16_t>(values[k]);
    SetToolTypeOptions(&options, head.toolType);
}

int16_t RunSelectionToolCommand(ImageDescriptorRecord* image, uint16_t viewCode, int16_t mode, int16_t toolType,
                                int32_t toolFlag)
{
    const ShapeTool* tool = nullptr;
    for (const ShapeTool& t : kShapeTools)
        if (t.toolType == toolType)
            tool = &t;
    if (tool == nullptr)
        return 0;
    SelectionShapeRecord head;
    head.mode = mode;
    head.toolType = toolType;
    head.toolFlag = toolFlag;
    CaptureSelectionToolOptions(&head, toolType);
    const int16_t status = RunSelectionUnderUndo(image, viewCode, 1, 1, tool->command, &head);
    if (status == 0)
        AppendOperationRecord(image, viewCode, tool->command, &head); // a failed append leaves it unjournaled
    return status;
}

int16_t AppendOperationRecord(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command, const void* data)
{
    JournalOperationRecord* journal = image != nullptr ? RecordingJournal(image) : nullptr;
    const uint16_t operation = SelectionOperation(command);
    if (journal == nullptr || operation == 0)
        return 0;
    if (IsShapeOperation(operation))
        return AppendShapeRecord(journal, viewCode, operation, static_cast<const SelectionShapeRecord*>(data));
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
        return RefuseJournalItem(kJournalSelection, operation);
    if (IsColourSelectionOperation(operation)) {
        // As live: nothing without a selection.
        if (!HasSelectionOutline(image))
            return 0;
        return RunColourSelectionUnderUndo(image, viewCode, command, nullptr, nullptr);
    }
    if (IsShapeOperation(operation)) {
        if (image == nullptr)
            return kStatusNotSupported;
        if (payload == nullptr)
            return kJournalItemMalformed;
        // The recorded options stand in for the user's while the shape runs;
        // the user's come back afterwards whatever the outcome.
        const SelectionShapeRecord recorded = ReadSelectionShapeHead(payload);
        ToolTypeOptionRecord users;
        GetToolTypeOptions(&users, recorded.toolType);
        ApplySelectionToolOptions(recorded);
        if (recorded.toolType == kToolTypeWand || recorded.toolType == kToolTypeTrimmedShape)
            SpreadRecordedTolerance(recorded);
        int16_t status = LoadRecordedPoints(image, recorded, payload + kSelectionShapeHeadBytes);
        if (status == 0)
            status = RunSelectionUnderUndo(image, viewCode, 1, 0, command, &recorded);
        SetToolTypeOptions(&users, recorded.toolType);
        return status;
    }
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
                RollBackToSavedVersion(image);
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
        case kCommandPlaceAndSelect:
            // Put down where it lies: a dragged selection stays the
            // selection there (merged and dropped, the whole picture lifting
            // selected would be), for the save, edit or view that follows.
            PlaceFloatLayer(image, viewCode);
            break;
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
    if (command == kCommandFloatControls)
        return AppendFloatControlsRecord(image, viewCode);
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
    // Operation 8 carries the blend controls' whole record; one with a
    // field outside its values is refused and the controls stay.
    if (operation == kFloatControlsOperation) {
        if (payload == nullptr || !SetFloatImageControls(payload))
            return RefuseJournalItem(kJournalFloatImage, operation);
        return 0;
    }
    if (operation < 1 || operation > 7)
        return RefuseJournalItem(kJournalFloatImage, operation);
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
