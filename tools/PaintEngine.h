// The paint engine: the brush tools hand it the mouse of an image window as
// messages at image points (button, move and repeat-tick messages), and it
// paints strokes on the image's current plane, picks colours, keeps the
// clone source, journals each stroke at the release and replays journaled
// strokes. One stroke exists at a time in the whole program.
#pragma once

#include <cstdint>
#include <vector>

#include "services/Geometry.h"

struct ImageDescriptorRecord;
struct ImagePlaneDescriptor;
struct ImageWindowRecord;
struct PaintPointList;

// Messages the engine takes.
constexpr uint16_t kPaintMouseMove = 0x200;
constexpr uint16_t kPaintLeftDown = 0x201;
constexpr uint16_t kPaintLeftUp = 0x202;
constexpr uint16_t kPaintRightDown = 0x204;
constexpr uint16_t kPaintRightUp = 0x205;
constexpr uint16_t kPaintRepeatTick = 0x300;
constexpr uint16_t kPaintSecondTick = 0x301;
constexpr uint16_t kPaintOutlineRedraw = 0x2101;
// The notice that a window closes or reverts: the engine lets go of it.
constexpr uint16_t kPaintEngineWindowClosing = 8450;

// The airbrush repeat timer the engine runs on the image window.
constexpr unsigned kPaintRepeatTimerId = 768;

// The head of a stroke's journal item: 30 bytes, fifteen 16-bit
// little-endian words written field by field (the colour as four bytes).
struct PaintStrokeRecord {
    uint16_t keyFlags = 0;
    int16_t hardness = 0;
    int16_t widthPercent = 0;
    int16_t heightPercent = 0;
    int16_t shapeKind = 0;
    int16_t strength = 0;
    int16_t spacing = 0;
    int16_t patternSpacing = 0;
    int16_t timerInterval = 0;
    int16_t fade = 0;
    int16_t opacity = 0;
    uint16_t optionFlags = 0;
    uint16_t effectSelector = 0;
    uint8_t color[4] = {0, 0, 0, 0};
};
constexpr int kPaintStrokeRecordBytes = 30;
// The whole item: the record, a 16-bit point count and 4 bytes per point.
constexpr int kPaintStrokePayloadHead = 32;

void WritePaintStrokeRecord(const PaintStrokeRecord& record, uint8_t* out);
PaintStrokeRecord ReadPaintStrokeRecord(const uint8_t* in);
// The item's bytes for a record and its points (x, y as 16-bit words).
std::vector<uint8_t> EncodePaintStrokePayload(const PaintStrokeRecord& record, const ShortPoint* points, int count);
// Takes an item apart: false, touching nothing, when the size is not
// exactly the head plus four bytes for each point the count names, or the
// count is negative or above what one item holds.
bool DecodePaintStrokePayload(const uint8_t* payload, uint16_t size, PaintStrokeRecord* record,
                              std::vector<ShortPoint>* points);

// Hands the message to the paint engine (through EditToolCalls.h).
int16_t PaintEngineHandleMessage(ImageWindowRecord* window, uint16_t message, uint16_t keys, int16_t x, int16_t y);
// The engine's own handling, which the edit-tool table carries.
int16_t RunPaintEngineMessage(ImageWindowRecord* window, uint16_t message, uint16_t keys, int16_t x, int16_t y);

// The brush outline: nothing is drawn in this program.
void HideBrushOutline();
int IsBrushOutlineEnabled();
// 1 when the current tool can paint in the window now.
int IsPaintSourceReady(const ImageWindowRecord* window);

// Replays one journaled stroke on the image (points in plane pixels): saves
// undo, paints with the record's settings and draws nothing on screen; the
// settings in force are the same afterwards. 0 or the first failure.
int16_t ReplayPaintStroke(ImageDescriptorRecord* image, uint8_t channelCode, int16_t engineToolCode,
                          const PaintStrokeRecord& record, const ShortPoint* points, int count);
// The same from an item's bytes, checked first (-7001 when they do not fit).
int16_t ReplayPaintStrokePayload(ImageDescriptorRecord* image, uint8_t channelCode, int16_t engineToolCode,
                                 const uint8_t* payload, uint16_t size);

// A journaled brush side percent back to pixels: percent x 64 / 200, made
// odd for round brushes (shape kind 0).
int16_t BrushSizeFromPercent(const ImageDescriptorRecord* image, int percent, int shapeKind);

// What the tests look at: the stroke state's flags and the clone source.
struct PaintEngineSnapshot {
    bool left = false, right = false;
    bool stroking = false;       // the stroke's buffers are open
    bool sourceSet = false;
    ShortPoint sourcePoint;
    bool firstDestinationSet = false;
    ShortPoint firstDestination;
    const ImageDescriptorRecord* sourceImage = nullptr;
    const ImageWindowRecord* outlineWindow = nullptr;
    bool markerDrawn = false;
    int stampsLaid = 0;          // stamps of the current or last stroke
    int lastSegmentStamps = 0;   // stamps of the last segment
};
PaintEngineSnapshot GetPaintEngineSnapshot();
// Ends any stroke and forgets the clone source (tests, shut-down).
void ResetPaintEngine();
