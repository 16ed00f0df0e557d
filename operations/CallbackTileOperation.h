// A tiled operation whose work on each tile is a plain function given by its
// creator: other parts of the program use it for one-off pixel transforms
// between two planes and for read-only passes over a selection.
//
//   // Counts the selected pixels: all channels, the mask byte first, the
//   // image left as it is.
//   CallbackTileOperation counting(true, true, CountTile, false, true, true);
//   counting.RunOnPlanes(plane, nullptr, plane, nullptr);
#pragma once

#include <cstdint>

#include "operations/ImageOperation.h"

// Computes one tile: the destination pixels (read first when the operation
// reads its destination), the tile's rectangle in the destination plane and
// the source pixels. Rows are contiguous: tile width x bytes per pixel each.
using TileCallback = void (*)(uint8_t* destination, const ShortRect& tile, const uint8_t* source);

class CallbackTileOperation : public TiledOperation {
public:
    // No dialog and no progress text of its own (the caller's text stays).
    // `masked` writes through the selection mask and hands each pixel with
    // its mask byte first.
    CallbackTileOperation(bool allChannelsAtOnce, bool masked, TileCallback callback, bool separateSource,
                          bool readDestination, bool noWriteBack);

    // The tiled preparation; then, where a plane descriptor names fewer
    // planes than its depth holds (one channel, or the selection mask alone
    // as 0x80), the tiles hold just those.
    int16_t Prepare() override;
    // The callback on the tile; 0.
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source) override;

    TileCallback tileCallback = nullptr;
};
