// The image operations that the pixel transfer and the image copies call:
// region transform, colour reduction, inverse colour map and the adaptive
// grey-to-bitmap conversion. They belong to the image operations; until
// those are wired in, the calls go to the table installed here, whose
// start values are small working forms: the transform handles angle 0 only
// (nearest pixel or bilinear), colour reduction is Floyd-Steinberg or a 4 x 4
// ordered pattern to two levels or to the target palette through the inverse
// map, the inverse map is filled by brute force, and the adaptive pass
// thresholds cells along each row.
#pragma once

#include <cstdint>

#include "imaging/image/ImagePlaneDescriptor.h"

struct ImageOperationServices {
    int16_t (*beginColorReduction)(uint32_t flags, int targetDepth, int width);
    int (*reduceColorsRows)(uint8_t* rows, int rowCount, int width, int firstRow, int withMask, void* data,
                            const uint8_t* palette);
    int16_t (*endColorReduction)();
    int (*beginAdaptiveBitmap)(uint32_t flags);
    int16_t (*adaptiveBitmapPass)(int16_t image, int cellSize, int toneFlag, int top, int left, int bottom,
                                  int right);
    int (*setTransformInterpolation)(int mode);
    int16_t (*transformTmmRegion)(int16_t sourceHandle, uint8_t sourceMask, int16_t targetHandle,
                                  uint8_t targetMask, int mode, const ShortRect* sourceRect,
                                  const ShortRect* targetRect, const ShortRect* bounds, EighthsPoint centre,
                                  int xScale, int yScale, int angle, int alternate);
    // The transform's measuring mode: where the request would land.
    int16_t (*measureTransformRegion)(const ShortRect* sourceRect, EighthsPoint centre, int xScale, int yScale,
                                      int angle, ShortRect* landing);
};

// Installs a table; null goes back to the working forms above.
void SetImageOperationServices(const ImageOperationServices* services);
const ImageOperationServices& DefaultImageOperationServices();
// The table the calls go to now (to change some of its entries).
const ImageOperationServices& CurrentImageOperationServices();

// 0 when set up, -7001 when the error buffer cannot be had, -1 when the
// level table cannot be had.
int16_t BeginColorReduction(uint32_t flags, int targetDepth, int width);
// Reduces the rows in place: 8-bit grey to 0 or 255, 24-bit RGB to palette
// indices (palette of 256 four-byte entries); one byte per pixel is left
// (two with the mask flag, the mask byte first). 1, or the failing row's answer.
int ReduceColorsRows(uint8_t* rows, int rowCount, int width, int firstRow, int withMask, void* data,
                     const uint8_t* palette);
int16_t EndColorReduction();
// The cell size of the adaptive conversion: 19 with flag 0x40000, 11 with
// flag 0x20000, otherwise 7. Answers 1.
int BeginAdaptiveBitmap(uint32_t flags);
int AdaptiveBitmapCellSize();
int16_t AdaptiveBitmapPass(int16_t image, int cellSize, int toneFlag, int top, int left, int bottom, int right);
// 1 nearest pixel, 2 interpolation; answers the mode.
int SetTransformInterpolation(int mode);
// Scales the source rectangle of the planes named by the source mask into
// the target image; 0, -19 for masks naming different plane counts or a
// transform that cannot be set up, -11 without work memory, or a tiled-memory
// status.
int16_t TransformTmmRegion(int16_t sourceHandle, uint8_t sourceMask, int16_t targetHandle, uint8_t targetMask,
                           int mode, const ShortRect* sourceRect, const ShortRect* targetRect,
                           const ShortRect* bounds, EighthsPoint centre, int xScale, int yScale, int angle,
                           int alternate);
// The measuring mode of the transform: the bounding rectangle of the
// destination that a request of the source rectangle, destination centre
// (eighths of a pixel, 8 x centre - 4), scales and angle would write,
// without moving a pixel. 0, or -19 for scales that are not positive.
int16_t MeasureTransformTmmRegion(const ShortRect* sourceRect, EighthsPoint centre, int xScale, int yScale, int angle,
                                  ShortRect* landing);

// Fills the 32768-entry table: entry (b0 >> 3) * 1024 + (b1 >> 3) * 32 +
// (b2 >> 3) holds the index of the colour (3-byte triples) nearest to the
// centre of that cell; the first of equally near colours wins. At most 256
// colours are looked at; a count of 0 or less leaves the table unwritten.
void BuildInverseColorMap(uint8_t* table, int bits, const uint8_t* colours, int count);
