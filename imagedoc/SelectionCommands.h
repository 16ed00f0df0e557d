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
constexpr int16_t kCommandPlaceAndCancel = 5053;
constexpr int16_t kCommandSelectAll = 5056;
constexpr int16_t kCommandSelectNoneAll = 5057;
constexpr int16_t kCommandPlaceAndSelect = 5060;
constexpr int16_t kCommandFloatMove = 5061;
constexpr int16_t kCommandInvertSelection = 5072;
constexpr int16_t kCommandFeatherSelection = 5077;
constexpr int16_t kCommandSelectionBorder = 5090;

// What a floating-plane command carries: the point in image pixels and the
// colour a cut leaves behind.
struct FloatCommandData {
    ShortPoint point;
    uint32_t colour = 0;
};

// The whole-selection commands 5047, 5056, 5057, 5072, 5077 (feather) and
// 5090 (border), the last two by the amount the user set, scaled to the
// image. 0, or the status of the step that failed (the image rolled back).
// Other codes answer -6015 untouched.
int16_t RunSelectionCommand(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command);
int16_t RunSelectionUnderUndo(ImageDescriptorRecord* image, uint16_t viewCode, int ignored, int redraw,
                              int16_t command, const void* data);
// Appends the command's category-4 item while the image's journal records:
// 0 (also when it does not record), -1 when memory runs out.
int16_t AppendOperationRecord(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command, const void* data);
// Runs a category-4 item again: the command's status, 0 for an operation
// that is not replayed here.
int16_t ReplaySelectionRecord(ImageDescriptorRecord* image, uint16_t viewCode, uint16_t operation,
                              const uint8_t* payload);

// The floating-plane commands 5042, 5043, 5046, 5047, 5053, 5060 and 5061,
// the point in image pixels; on success the item is appended and the image
// marked changed.
int16_t RunFloatImageCommand(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command, ShortPoint point);
int16_t RunFloatUnderUndo(ImageDescriptorRecord* image, uint16_t viewCode, int ignored, int redraw, int16_t command,
                          const FloatCommandData& data);
int16_t AppendFloatImageRecord(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command,
                               const FloatCommandData& data);
int16_t ReplayFloatImageRecord(ImageDescriptorRecord* image, uint16_t viewCode, uint16_t operation,
                               const uint8_t* payload);
