// The pattern tile used by pattern fills. The tiles themselves belong to the
// image operations; they are reached through this interface and the current
// tile through a settable provider. Without a provider no tile is chosen.
#pragma once

#include "services/Geometry.h"

class ShapeTarget;

class PatternTile {
public:
    virtual ~PatternTile() = default;
    // Paints the rectangle (right and bottom exclusive) of the image with the
    // tile. With flags 0 the tile grid is anchored at the image origin and
    // only the rectangle's pixels change. Non-zero after painting, 0 when
    // nothing was painted.
    virtual int FillRect(ShapeTarget& image, const ShortRect& rect, int flags) = 0;
};

using CurrentPatternTileProvider = PatternTile* (*)();
void SetCurrentPatternTileProvider(CurrentPatternTileProvider provider);
// The tile the user chose for pattern fills, or null when none was chosen.
PatternTile* GetCurrentPatternTile();
