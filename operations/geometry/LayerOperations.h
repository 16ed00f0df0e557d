// The operations of the image commands that work on the current layer of an
// image: fills, crops, the filters and the mirrors, each turned into an
// operation type with its parameter record, run under an undo version and
// journaled; and the replay of the journal items they and the look-up-table
// adjustments write (categories 1, 2 and 3).
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;

constexpr int16_t kLayerClearSelection = 5045;
constexpr int16_t kLayerCropToSelection = 5051;
constexpr int16_t kLayerFillForeground = 5170;
constexpr int16_t kLayerFillBackground = 5171;

// Operation types.
constexpr int16_t kOperationKernel = 1;
constexpr int16_t kOperationFourValues = 2;
constexpr int16_t kOperationRecord14 = 3;
constexpr int16_t kOperationTables = 4;
constexpr int16_t kOperationNoRecord = 8;
constexpr int16_t kOperationMirrorLeftRight = 11;
constexpr int16_t kOperationMirrorTopBottom = 12;
constexpr int16_t kOperationBlur = 13;
constexpr int16_t kOperationUnsharp = 14;
constexpr int16_t kOperationCrop = 15;
constexpr int16_t kOperationBucketFill = 19;
constexpr int16_t kOperationGradientFill = 20;

// The answer for an operation type the program does not carry out: the
// undo version saved for it is switched back.
constexpr int16_t kOperationNotCarriedOut = 1;

// By command: 5170 fills the selection with the foreground colour, 5171
// with the background (both under an undo version, not journaled); 5045
// clears the selected pixels to the background and journals that as a
// bucket fill of the whole selection (type 19); 5051 crops to the
// selection; 5130 to 5134 and 5141 to 5144 run their operation types; 5135
// to 5140 open the filter parameter dialogs, which run their type when
// OK is pressed (the command itself answers 0); 5162 and 5163 mirror the
// selection left to right and top to bottom. Any other code: 0, nothing
// done. Remembers the image, channel code and command for
// RunAndRecordOperation.
int16_t ApplyOperationToLayer(ImageDescriptorRecord* image, uint16_t viewCode, int16_t code);

// Runs the type on the image and channel code of the last
// ApplyOperationToLayer, repainting, and on success journals it and marks
// the image changed. 1 when there is no such image.
int16_t RunAndRecordOperation(int16_t type, const void* record);

// Saves the undo state, applies the type to the current plane and switches
// back to the saved version when that fails. `record` holds the type's
// parameters as its journal payload does (16-bit values little-endian).
// 0; 1 for a type the program does not carry out; the failing step's
// status.
int16_t RunOperationType(ImageDescriptorRecord* image, uint16_t channelCode, int flag, int repaint, int16_t type,
                         const void* record);

// The payload size of a type's record as the journal keeps it, -1 for
// types that are not journaled. Type 4 reads its table kind from the
// record; type 1 its side.
int RecordedOperationBytes(int16_t type, const void* record);
// The journal category and operation code of a type (0 when not journaled).
void OperationJournalCode(int16_t type, uint16_t* category, uint16_t* operation);

// Appends the type and its record to the image's journal while it records:
// the append's status, 0 when nothing is recorded.
int16_t RecordOperationType(ImageDescriptorRecord* image, uint16_t channelCode, int16_t type, const void* record);

// The replay of categories 1 (look-up tables), 2 (filters) and 3
// (mirrors, transform record, crop), installed with the journal.
int16_t ReplayJournalOperation(ImageDescriptorRecord* image, uint16_t channelCode, uint16_t category,
                               uint16_t operation, uint16_t size, const uint8_t* payload);
