// The variation sheet: one tiled image holding several thumbnail cells side
// by side, with a copy of the image record it was made from, so that a set of
// variations prints as a single picture or is read cell by cell. There is
// one sheet at a time: the operation panels print their cells through it and
// the print look dialog shows and prints its nine variations with it.
//
// Sheet layout: every cell rectangle the caller gives is moved by (2, 2) and
// the sheet is 2 pixels wider and higher than the furthest cell, so each
// cell keeps a white border of at least 2 pixels.
#pragma once

#include <cstdint>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlaneDescriptor.h"
#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

struct ImageWindowRecord;

// One cell of the sheet in sheet pixels (right and bottom exclusive).
struct PreviewCellRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The sheet's record: the copied image record (its base plane names the
// sheet's own tiled image), the cell count and the cells.
struct PreviewCellImage {
    ImageDescriptorRecord image;
    int16_t cellCount = 0;
    PreviewCellRect cells[1]; // cellCount entries
};

// Makes the sheet for `count` cells (rectangles relative to the first
// cell's place; each is moved by (2, 2)) from the image's record and base
// plane. A sheet that still exists is freed first. 0, or -7001 when memory
// or tiled memory runs out (nothing is kept).
int16_t CreatePreviewCellImage(const ImageDescriptorRecord* image, int count, const ShortRect* rects);
// Deletes the sheet's tiled image and frees the record; nothing without a
// sheet.
void FreePreviewCellImage();
// The same, for callers that release the sheet when they close.
void ReleasePreviewCellImage();
// The sheet while it exists, else null.
const PreviewCellImage* GetPreviewCellImage();

// Reads or writes one cell's pixels: with the channel mask covering every
// channel of the sheet, the interleaved pixels (channels x width x height
// bytes, row after row); with it naming one channel, that channel alone
// (width x height bytes). Any other mask moves nothing and answers -1, as
// does a cell that does not exist. Otherwise the tiled memory's status.
int16_t LoadCellPixels(uint8_t* buffer, uint8_t channelMask, int cell);
int16_t StoreCellPixels(const uint8_t* buffer, uint8_t channelMask, int cell);

// Fills the caller's block (4 bytes a pixel of the destination, as the
// preview readers fill them) with the cell scaled to the size of destRect.
// 0, or the reader's failure (-1 without a sheet or cell).
int16_t ReadCellPreview(HGLOBAL buffer, int cell, const ShortRect& destRect);

// Calls the callback with the data, the first cell's rectangle and number,
// the value, the second cell's rectangle and number, and the sheet's base
// plane; its result (-1 without a sheet or when a cell does not exist).
using CellPairCallback = int16_t (*)(void* data, const ShortRect& cellRect, int cell, int32_t value,
                                     const ShortRect& otherRect, int otherCell, const ImagePlaneDescriptor* plane);
int16_t ForCellPair(void* data, int cell, int32_t value, int otherCell, CellPairCallback callback);

// Prints the sheet as one picture (the print options of the print look put
// back to their start-up values first when `resetPrintOptions` is set): 0
// printed, -1 not printed (also without a sheet).
int16_t PrintPreviewCellImage(int resetPrintOptions);

// The print look's nine variations of the image area `rect` (image pixels)
// of the window's image: cells in three rows and columns, sharpened 0, 50
// and 100 from left to right and passed through the print tone curve at
// level 3, 1 and not at all from top to bottom. 0 or -7001.
int16_t BuildVariationPreviewCells(ImageWindowRecord* window, const ShortRect& rect);
// One variation scaled into the destination size (ReadCellPreview).
int16_t ReadVariationCell(HGLOBAL buffer, const ShortRect& destRect, int cell);
// Prints the variations, the print look's options put back first.
int16_t PrintVariationSheet();
