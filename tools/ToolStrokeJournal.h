// Paint-tool strokes in the journal (category 6): a stroke is the 30 bytes
// of tool state the paint engine hands in, a 16-bit point count at byte 30
// and the points (x, y, 16-bit each, in journal units) from byte 32. The
// replay hands the state and the points back to the paint engine's replay,
// which the engine installs when it starts.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

struct ImageDescriptorRecord;

constexpr int kToolStateBytes = 30;
// The most points one item holds (its size is a 16-bit count of bytes).
constexpr int kStrokeMaxPoints = 16375;

// The journal operation code of an engine tool code (0: not journaled), and
// back (code 3 gives tool 9; 0 for codes outside the table).
uint16_t StrokeOperationOfTool(int16_t toolCode);
int16_t ToolOfStrokeOperation(uint16_t operation);

// Appends the stroke while the image's journal records. 0 (also when
// nothing is recorded: no journal, not recording, a tool without a code);
// -1 when the payload cannot be had (more than 16375 points, or no memory).
int16_t RecordToolStroke(ImageDescriptorRecord* image, uint16_t channelCode, int16_t toolCode,
                         const uint8_t* toolState, int16_t pointCount, const ShortPoint* points);
// An amount scaled for the image as the journal's replay will scale it.
int32_t ScaleAmountForJournal(const ImageDescriptorRecord* image, int32_t amount, int32_t scale);

// The paint engine's replay of one stroke: the tool code, the 30 bytes of
// state, and the stroke's points in image pixels.
using ReplayPaintStrokeCall = int16_t (*)(ImageDescriptorRecord* image, uint16_t channelCode, int16_t toolCode,
                                          const uint8_t* toolState, const ShortPoint* points, int count);
void SetReplayPaintStrokeCall(ReplayPaintStrokeCall call);

// The replay of a stroke item: the points back in pixels, then the paint
// engine's replay. While no paint engine
// installed its replay, the item is refused (reported, -6015), so that a
// journal never replays as done with strokes left out; an unknown code
// replays as nothing (0); -1 when the point list cannot be had.
int16_t ReplayToolStroke(ImageDescriptorRecord* image, uint16_t target, uint16_t category, uint16_t operation,
                         uint16_t size, const uint8_t* payload);

// Gives the paint engine the stroke journal and the amount scaling, and
// the journal the paint engine's replay of a stroke.
void InstallToolStrokeJournal();
