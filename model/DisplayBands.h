// The rows an image window shows, prepared for the display renderer: how the
// planes the window views are read (through a region buffer, or straight
// from the tiles), and in what form they reach the display path. The
// renderer calls PrepareDisplayBands once per draw, FillDisplayBand for each
// piece it shows and ReleaseDisplayBands at the end.
//
// Forms of the delivered rows:
//  32 bits: four bytes a pixel: a mask byte (255), red, green, blue;
//  24 bits: the tiles of an RGB image as they are (red, green, blue);
//   8 bits: 7-bit grey levels (value >> 1; the display path's marked-grey
//           form, no pixel marked), or, for an indexed image whose palette
//           the screen shows, the image's own palette indexes.
//
// While the window's displayPreview is set, the rows pass through the
// tables of the adjustment being previewed before they are delivered (grey
// values before they are halved). There is no mask overlay and no floating
// layer composed over the base plane yet.
#pragma once

#include <cstdint>

struct DisplayRows;
struct ImageWindowRecord;
struct ShortRect;
struct TmmRegionBuffer;

// The outputs of PrepareDisplayBands.
struct DisplayBandPlan {
    // Open on the base plane from PrepareDisplayBands to ReleaseDisplayBands
    // when `useRegionBuffer` is 1; null otherwise.
    TmmRegionBuffer* regionBuffer = nullptr;
    // 1: each piece is read through the region buffer (FillDisplayBand with
    // no rows handed in); 0: the renderer shows the base plane's tiles.
    int32_t useRegionBuffer = 0;
    // 1: tiles need FillDisplayBand (with the tile's rows handed in) before
    // they are shown.
    int32_t compose = 0;
    // Bits per pixel of the rows shown: 8, 24 or 32 (forms above).
    int16_t displayBits = 8;
    // 4 for four-channel images, 1 for the others.
    int16_t layoutKind = 1;
    // Bytes per pixel of the rows FillDisplayBand delivers, or of the tiles
    // shown as they are.
    int16_t sourceBytes = 1;
};

// Decides how the window's viewed planes are read and shown, and opens what
// the region path needs. 0, or -7001 (nothing opened) when memory is short
// or the window shows no image.
int16_t PrepareDisplayBands(ImageWindowRecord* window, DisplayBandPlan* plan);
// The rows of `rect` (image coordinates) in the form the plan announced,
// one row after another (rect width x sourceBytes each): read through the
// region buffer, or converted from the rows handed in (the tile's piece of
// the same rectangle). Valid until the next call; null when reading failed.
const uint8_t* FillDisplayBand(ImageWindowRecord* window, const ShortRect& rect, TmmRegionBuffer* buffer,
                               const DisplayRows* handedIn);
// Closes the region buffer (when one is given) and frees the rows.
void ReleaseDisplayBands(ImageWindowRecord* window, TmmRegionBuffer* buffer);

// The preview tables applied to display pixels in place: the rows, the
// pixels a row, the bytes from row to row and from pixel to pixel, a word
// not read, the image type, the view code (0x0F four colour bytes, 0x07
// three, else one; 0x80 a mask byte first) and whether the mask byte
// weighs the change. The operations install theirs when a preview begins;
// none is installed at first, and then nothing is applied.
using DisplayPreviewLut = void (*)(uint8_t* pixels, int rows, int pixelsPerRow, int rowStride, int pixelStride,
                                   int unused, int16_t imageType, uint8_t viewCode, int masked);
void SetDisplayPreviewLut(DisplayPreviewLut lut);
DisplayPreviewLut GetDisplayPreviewLut();
