// The pattern tile used by pattern fills. The tiles themselves belong to the
// image operations; they are reached through this interface and the current
// tile through a settable provider. Without a provider no tile is chosen.
#pragma once

#include "services/Geometry.h"

class ShapeTarget;
struct ImageDescriptorRecord;

class PatternTile {
public:
    virtual ~PatternTile() = default;
    // Paints the rectangle (right and bottom exclusive) of the image with the
    // tile. With flags 0 the tile grid is anchored at the image origin and
    // only the rectangle's pixels change. Non-zero after painting, 0 when
    // nothing was painted.
    virtual int FillRect(ShapeTarget& image, const ShortRect& rect, int flags) = 0;
    // The same on an image's current plane; unless `keepOrigin` is set the
    // tile grid lines up with the image origin (the rectangle is moved to
    // it). Non-zero after painting. A tile that cannot paint images paints
    // nothing (0).
    virtual int FillRect(ImageDescriptorRecord* image, ShortRect* rect, int keepOrigin)
    {
        (void)image, (void)rect, (void)keepOrigin;
        return 0;
    }
    // Stamps the whole tile at every `step`-th point of the line (image
    // pixels); the result of the last stamp, 0 when nothing was stamped.
    virtual int StampAlongLine(ImageDescriptorRecord* image, ShortPoint start, ShortPoint end, int16_t step)
    {
        (void)image, (void)start, (void)end, (void)step;
        return 0;
    }
};

using CurrentPatternTileProvider = PatternTile* (*)();
void SetCurrentPatternTileProvider(CurrentPatternTileProvider provider);
// The tile the user chose for pattern fills, or null when none was chosen.
PatternTile* GetCurrentPatternTile();
