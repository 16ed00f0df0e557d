// The commands on an image's selection mask and floating plane that the
// journal records: each runs under a whole-image undo version, appends its
// item (category 4 for the selection, 5 for the floating plane) and can be
// replayed from that item. Live runs repaint; replays leave the repaint to
// the replay's caller.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

struct ImageDescriptorRecord;

constexpr int16_t kCommandFloatCut = 5042;
constexpr int16_t kCommandFloatCopy = 5043;
constexpr int16_t kCommandFloatPlace = 5046;
constexpr int16_t kCommandCancelSelection = 5047;
constexpr int16_t kCommandFloatControls = 5050; // the blend controls' record (journal only)
constexpr int16_t kCommandPlaceAndCancel = 5053;
constexpr int16_t kCommandSelectAll = 5056;
constexpr int16_t kCommandSelectNoneAll = 5057;
constexpr int16_t kCommandPlaceAndSelect = 5060;
constexpr int16_t kCommandFloatMove = 5061;
constexpr int16_t kCommandInvertSelection = 5072;
constexpr int16_t kCommandFeatherSelection = 5077;
constexpr int16_t kCommandSelectionBorder = 5090;

// The selection tools' shape commands.
constexpr int16_t kCommandSelectRectangle = 4625;
constexpr int16_t kCommandSelectEllipse = 4626;
constexpr int16_t kCommandSelectPolygon = 4627;
constexpr int16_t kCommandSelectLasso = 4628;
constexpr int16_t kCommandSelectWand = 4608;
constexpr int16_t kCommandSelectTrimmed = 4629;

// What a floating-plane command carries: the point in image pixels and the
// colour a cut leaves behind.
struct FloatCommandData {
    ShortPoint point;
    uint32_t colour = 0;
};

// The head of a shape item (category 4, operations 5 to 10): 22 bytes,
// little-endian, in this order, followed by the points, x and y 16-bit each
// in journal units. The options are the tool's edge settings for its type
// (see CaptureSelectionToolOptions).
struct SelectionShapeRecord {
    int16_t mode = 0;     // how the shape meets the selection (1 new, 2 add, 4 subtract, 20 intersect)
    int16_t toolType = 0; // the selection tool's type
    int16_t option1 = 0;
    int16_t option2 = 0;
    int32_t toolFlag = 0; // 1: the tool worked in mode 1 with the right mouse button
    int32_t option3 = 0;
    int32_t option4 = 0;
    uint16_t pointCount = 0;
};
constexpr uint16_t kSelectionShapeHeadBytes = 22;
void WriteSelectionShapeHead(const SelectionShapeRecord& head, uint8_t* out);
SelectionShapeRecord ReadSelectionShapeHead(const uint8_t* in);

// The tool type's edge settings into the head, as 16-bit words of its
// option record (options 3 and 4 sign-extended): rectangle and ellipse
// feather and smooth flag; wand and trimmed shape feather, first lower
// tolerance, smooth flag and the carried word; any other type feather and
// smooth flag of the freehand record.
void CaptureSelectionToolOptions(SelectionShapeRecord* head, int toolType);
// Stores exactly the words capturing reads back into the head's tool type,
// leaving the tool's other options as they are.
void ApplySelectionToolOptions(const SelectionShapeRecord& head);

// The shape in the shared selection point list run with the tool's current
// options: rectangle (2), ellipse (14), polygon (3), lasso (15), wand (13)
// or trimmed shape (4); on success the shape item is appended. Other tool
// types answer 0 and do nothing.
int16_t RunSelectionToolCommand(ImageDescriptorRecord* image, uint16_t viewCode, int16_t mode, int16_t toolType,
                                int32_t toolFlag);

// The whole-selection commands 5047, 5056, 5057, 5072, 5077 (feather) and
// 5090 (border), the last two by the amount the user set, scaled to the
// image. 0, or the status of the step that failed (the image rolled back).
// Other codes answer -6015 untouched.
int16_t RunSelectionCommand(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command);
// The body shared by running and replaying: `data` is the amount (int16_t)
// of 5077 and 5090 and the SelectionShapeRecord of a shape command.
int16_t RunSelectionUnderUndo(ImageDescriptorRecord* image, uint16_t viewCode, int ignored, int redraw,
                              int16_t command, const void* data);
// Grow (5087), Trim (5088) and Select Similar (5089) under a whole-image
// undo version, a floating plane settled first; a failure rolls the image
// back. `area` (in and out, image pixels) is the area to repaint, widened
// by the settling; `wholeImage` is set when the whole image wants it.
// Running live, the caller appends the item (operations 13, 14 and 15).
int16_t RunColourSelectionUnderUndo(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command,
                                    ShortRect* area, int* wholeImage);
// Appends the command's category-4 item while the image's journal records:
// 0 (also when it does not record), -1 when memory runs out.
int16_t AppendOperationRecord(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command, const void* data);
// Runs a category-4 item again: the command's status, 0 for an operation
// that is not replayed here. The payload must have passed
// JournalPayloadFits: a shape item's points are read as its head counts
// them. The shared point list and, while the shape runs, its tool's edge
// options are the recorded ones; the user's options come back afterwards.
int16_t ReplaySelectionRecord(ImageDescriptorRecord* image, uint16_t viewCode, uint16_t operation,
                              const uint8_t* payload);

// The floating-plane commands 5042, 5043, 5046, 5047, 5053, 5060 and 5061,
// the point in image pixels; on success the item is appended and the image
// marked changed.
int16_t RunFloatImageCommand(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command, ShortPoint point);
int16_t RunFloatUnderUndo(ImageDescriptorRecord* image, uint16_t viewCode, int ignored, int redraw, int16_t command,
                          const FloatCommandData& data);
// 5050 appends the blend controls as they stand (the data is not read).
int16_t AppendFloatImageRecord(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command,
                               const FloatCommandData& data);
int16_t ReplayFloatImageRecord(ImageDescriptorRecord* image, uint16_t viewCode, uint16_t operation,
                               const uint8_t* payload);
