// Filters that cut the selection into square cells and change each cell as
// a whole: the mean of the cell, a quarter turn of the cell, the cell's
// samples shuffled. The tiles are a multiple of the cell size, so no cell
// straddles two tiles and the grid starts at the rectangle's top-left
// corner; cells at the right and bottom edges may be smaller. Colour images
// are processed one channel at a time.
//
//   MosaicFilter mosaic;
//   int16_t cell = 8;
//   mosaic.SetParameters(&cell);
//   mosaic.RunOnPlane(&image->planes[0], nullptr);
#pragma once

#include <cstdint>

#include "operations/ImageOperation.h"

constexpr int16_t kMinimumCellSize = 2;
// A cell's rows and columns are counted in 8 bits.
constexpr int16_t kMaximumCellSize = 255;

class MosaicFilter : public TiledOperation {
public:
    MosaicFilter();

    // cellSize = the block's first 16-bit value, at most 255; no dialog at
    // the next run. Null asks for the dialog.
    void SetParameters(const void* block) override;
    // The placeholder box "Mosaic Dialog Goes Here"; 1.
    int16_t OptionsDialog() override;
    // 1 for a cell size below 2 (nothing opened); else tiles of the largest
    // multiple of the cell size up to 64 pixels (32 for four-channel
    // images), at least one cell, then the tiled preparation.
    int16_t Prepare() override;
    // ProcessCell for every cell of the tile, left to right, top to bottom.
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source) override;
    // Changes one cell: its first sample in the destination and in the
    // source (the same memory), its rectangle, and the bytes from one row of
    // the tile to the next. Samples of a row are samplesApart bytes apart.
    // The mosaic gives every sample the cell's mean, truncated.
    virtual int16_t ProcessCell(uint8_t* destCell, const ShortRect& cellRect, int rowStride, uint8_t* sourceCell);

    int16_t cellSize = 0;

protected:
    int samplesApart_ = 1;
};

// A quarter turn clockwise of every square cell; edge cells that are not
// square stay as they are.
class CellRotateFilter : public MosaicFilter {
public:
    CellRotateFilter();
    int16_t ProcessCell(uint8_t* destCell, const ShortRect& cellRect, int rowStride, uint8_t* sourceCell) override;
};

// The samples of every square cell exchanged at random with the runtime's
// pseudo-random numbers; the channels of a colour pixel move together.
class CellShuffleFilter : public MosaicFilter {
public:
    CellShuffleFilter();
    int16_t ProcessCell(uint8_t* destCell, const ShortRect& cellRect, int rowStride, uint8_t* sourceCell) override;
};
