// An image window shows its image at a zoom ratio (numerator : denominator).
// The view renderer paints a damaged part of the window in bands: for each
// band it asks here which image pixels cover it, reads them, and has the
// rows produced at screen size, which then go through the display path.
// Enlarging repeats pixels and rows; shrinking samples them with an 8.8
// fixed-point step, or, for marked-grey masks, averages them. One window at
// a time: the state is process-wide.
#pragma once

#include <cstdint>

#include "imaging/display/DisplayPath.h"
#include "services/Geometry.h"

struct ImageWindowRecord;

constexpr int32_t kZoomRowBufferBytes = 0xC000;

// Sets up the zoom for the window, turns the view rectangle (zoomed
// coordinates) into the covering image rectangle and snaps the view
// rectangle to whole image pixels. `step` receives the largest number of
// source pixels one screen pixel spans. Either out-parameter may be null.
void BeginZoomedDisplay(ImageWindowRecord* window, LongRect* view, ShortRect* image, int* step);
// The same conversion with the current state.
void MapViewRectToImage(LongRect* view, ShortRect* image);
// Produces the screen rows for a band of source rows that covers `image`;
// `destination` describes them (in the row buffer) and `view` receives the
// screen area they cover. The rows are cut short where they would overflow
// the row buffer.
void ZoomBand(const DisplayRows* source, DisplayRows* destination, const ShortRect* image, LongRect* view);
// The row loop of ZoomBand on the caller's own rows: `rows` destination rows
// of `width` pixels from source rows of `depth` (8, 24 or 32) bits,
// starting `firstColumn` screen columns and `firstRow` screen rows into the
// zoomed image (for the fractions carried by the steps). `sourceRows` and
// `sourceWidth` bound what is read.
void ZoomRows(const uint8_t* source, int32_t sourceRowBytes, int sourceWidth, int sourceRows, uint8_t* destination,
              int32_t destinationRowBytes, int width, int rows, int depth, int32_t firstColumn, int32_t firstRow);
void EndZoomedDisplay();

// Averages marked-grey source columns into `count` destination pixels (the
// horizontal accumulator of the state carries on); rows-per-average rows of
// the source are added up.
void AverageMarkedGreyRow(const uint8_t* source, uint8_t* destination, int count, int32_t sourceRowBytes);

// The state, for the renderer and for tests.
struct ZoomState {
    int16_t numerator = 1;
    int16_t denominator = 1;
    int workingDepth = 8;
    uint8_t darkColor[3] = {0, 0, 0};
    uint8_t lightColor[3] = {255, 255, 255};
    uint8_t darkIndex = 0;
    uint8_t lightIndex = 255;
    int imageWidth = 0;
    int imageHeight = 0;
    int averaging = 0;
    uint32_t step = 256;            // source pixels per screen pixel, 8.8 fixed point
    uint32_t horizontalAccumulator = 0;
    uint32_t verticalAccumulator = 0;
    int rowsPerAverage = 1;
    int sourceColumnsLeft = 0;      // source columns of the row being averaged from its current column on
    uint8_t* rowBuffer = nullptr;
};
const ZoomState& GetZoomState();
