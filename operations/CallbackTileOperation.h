// A tiled operation whose work on each tile is a plain function given by its
// creator: other parts of the program use it for one-off pixel transforms
// between two planes and for read-only passes over a selection.
#pragma once

#include <cstdint>

#include "operations/ImageOperation.h"

// Computes one tile: the destination pixels (read first when the operation
// reads its destination), the tile's rectangle in the destination plane and
// the source pixels. Rows are contiguous: tile width x bytes per pixel each.
using TileCallback = void (*)(uint8_t* destination, const ShortRect& tile, const uint8_t* source);

class CallbackTileOperation : public TiledOperation {
public:
    CallbackTileOperation(bool allChannelsAtOnce, bool masked, TileCallback callback, bool separateSource,
                          bool readDestination, bool noWriteBack);

    // Walks the destination rectangle in square tiles of `tileSize`; the
    // matching source tile lies at the same offset in the source rectangle.
    // The planes' channels (or their mask plane alone, when a plane's mask
    // is 128) are processed together. 0; -12345 when cancelled (the tiles
    // done so far stay written); -7001 when the region buffers cannot be
    // had; or a tiled-memory status.
    int16_t RunOnPlanes(const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                        const ImagePlaneDescriptor* destination, const ShortRect* destRect) override;

    TileCallback tileCallback = nullptr;
};
