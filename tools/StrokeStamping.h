// The stroke in progress, shared by the paint engine (which opens and ends
// it) and the stamping (which lays the brush along each segment of it).
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "imaging/tmm/RegionBuffer.h"
#include "services/Geometry.h"
#include "tools/BrushStrokeSettings.h"

struct ImageDescriptorRecord;
struct ImageWindowRecord;
struct PaintPointList;

struct PaintStrokeState {
    BrushStrokeSettings saved;  // the settings at the press, restored at the release
    bool left = false, right = false;
    uint16_t keyFlags = 0;
    int32_t lastX = 0, lastY = 0;
    int segmentCounter = 0;     // for the fade to background
    bool outside = false;
    int speedPercent = 100, previousSpeedPercent = 100;
    int previousSpeedDistance = 40;
    bool speedRestart = true;
    uint8_t foreground[4] = {}, background[4] = {};
    uint8_t startColor[4] = {};

    // The stroke's plane and buffers.
    ImageDescriptorRecord* image = nullptr;
    ImagePlaneDescriptor plane;
    uint8_t channelCode = 0;
    bool stroking = false;
    // The plane's bytes are palette entries: every stamp's mask is hardened
    // at 128, so that a pixel keeps its entry or takes the paint's.
    bool paletteEntries = false;
    TmmRegionBuffer* work = nullptr;
    TmmRegionBuffer* source = nullptr;
    TmmRegionBuffer* preStroke = nullptr;
    int16_t sourceHandle = 0;   // the image the source buffer reads
    bool sourceOpen = false;
    int limitMode = 0;          // 0, 16 lighten only, 32 darken only
    int16_t opacityClone = 0;
    uint8_t layout = 0;         // the plane bits the buffers read
    uint8_t bufferMode = 0;
    int bitDepth = 8;
    int cellSize = 0;
    uint32_t bufferBytes = 0;
    std::unique_ptr<uint16_t[]> fade;
    int fadeCount = 0;

    // The clone source.
    ImageDescriptorRecord* sourceImage = nullptr;
    int16_t sourceImageId = 0;
    ImagePlaneDescriptor sourcePlane;
    int32_t sourceX = 0, sourceY = 0;
    bool sourceSet = false;
    int32_t firstDestX = 0, firstDestY = 0;
    bool firstDestSet = false;
    int32_t markerX = 0, markerY = 0;
    bool markerDrawn = false;
    uint8_t sourceLayout = 0;
    uint8_t sourceMode = 0;
    int16_t sourceHalfWidth = 0, sourceHalfHeight = 0;
    ImageWindowRecord* outlineWindow = nullptr;
    bool outlineVisible = false;

    // The colour pickup's sample buffer, held for the stroke so that each
    // stamp's sample opens none (null: each sample opens its own).
    TmmRegionBuffer* sample = nullptr;

    PaintPointList* recorder = nullptr;
    bool pointListFull = false;

    // The repaint batch.
    ShortRect batch;
    int batchStamps = 0;
    int stampsLaid = 0;
    int stampsInPlace = 0;      // of those, painted straight in the tiles
    int lastSegmentStamps = 0;
};
PaintStrokeState& GetPaintStrokeState();

// Stamps from the last point to (x, y); with first set, one stamp at (x, y).
void StampStrokeSegment(int32_t x, int32_t y, bool first);
// The square-tip line of engine tool code 7.
void PaintSquareTipLine(int32_t x, int32_t y, bool first);
// The clone-source cross at an image position in the outline window,
// inverting (twice at one place leaves nothing).
void DrawCloneSourceMarker(int32_t x, int32_t y);

// The colour under (x, y) of the plane for the channel code (plane pixels):
// the mean of the eyedropper's sample block for colour and indexed planes.
// 0, or -7001 when no buffer can be had. `held`, when given, is a buffer on
// the plane's image opened with SampleBufferLayout and at least
// SampleBufferBytes bytes, used in place of one opened for the call.
int16_t SampleColorAtPoint(uint8_t* out, const ImagePlaneDescriptor& plane, uint8_t channelCode, int32_t x,
                           int32_t y, bool indexed, TmmRegionBuffer* held = nullptr);
uint32_t SampleBufferBytes(bool indexed);
uint8_t SampleBufferLayout(const ImagePlaneDescriptor& plane);
// Runs a drip down from the region's first row: 1 when one was drawn.
int AddPaintDrip(const BrushStrokeSettings* s, uint8_t* region, int stride, int bytesPerPixel, int depth, int rows);

// Stamps of kernels that work row by row with nothing around the rows are
// painted straight in the plane's tiles, with no region read or written
// (on unless turned off; the two ways give the same bytes).
void SetInPlaceStrokeStamps(bool on);

// Pieces of the stamping the tests reach directly.
int StrokeStampCount(int dx, int dy, int width, int height, int spacing);
void KeepLighterBytes(uint8_t* work, const uint8_t* before, size_t count, int bytesPerPixel);
void KeepDarkerBytes(uint8_t* work, const uint8_t* before, size_t count, int bytesPerPixel);
void BlendStrokeOpacity(uint8_t* plane, const uint8_t* painted, const uint8_t* before, size_t count, int opacity);
void ShiftPaintHue(uint8_t* colour);
void FadePaintColor(uint8_t* colour, int segment, const uint8_t* foreground, const uint8_t* background);
