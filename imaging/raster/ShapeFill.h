// Filling the closed outline of a shape: the outline is drawn into a fill
// mask, every pixel connected to the fill area's border without crossing the
// outline is cleared (where the outline leaves the image, only the pixels it
// does not wind round), and the remaining pixels (the outline's own and the
// image border that closes it included) are painted with a solid colour, a
// colour blend or the pattern tile.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/raster/CurveOutline.h"
#include "services/Geometry.h"

class ShapeMaskImage;
class ShapeTarget;

struct ShapeFillParameters {
    int kind = 0;  // 0 none, 1 solid, 3 pattern
    int style = 0; // 0 none, 1 vertical, 2 horizontal, 3 from the edges
    uint8_t colourA[4] = {0, 0, 0, 0};
    uint8_t colourB[4] = {0, 0, 0, 0};
    int midpoint = 50; // percent
    EighthsRect bounds; // shape bounds in eighth pixels: the area the fill searches
    bool intoMask = false;
    int channels = 1;
};

// Fill-mask values once the exterior is cleared.
constexpr uint8_t kFillInside = 255;
constexpr uint8_t kFillOutline = 1;
constexpr uint8_t kFillOutside = 0;

// String shown when a pattern fill is asked for and no tile is chosen.
constexpr int16_t kNoPatternTileString = 20107;

// Fills the closed outline (eighth pixels) into the target. The fill mask
// is a tiled image of the target's size: no fill when it cannot be made.
// The 16-bit form serves outlines that stay below 32768 eighths.
void FillShapeOutline(ShapeTarget& target, const std::vector<EighthsPoint>& outline,
                      const ShapeFillParameters& fill);
void FillShapeOutline(ShapeTarget& target, const std::vector<ShortPoint>& outline, const ShapeFillParameters& fill);

// Draws the outline into the fill mask (made all inside-marked) and clears
// its exterior within the area searched: the shape's bounds (eighth pixels)
// widened by 2 pixels, inside the image, which is answered (pixels).
ShortRect BuildShapeFillMask(ShapeMaskImage& mask, const std::vector<EighthsPoint>& outline,
                             const EighthsRect& bounds);
ShortRect BuildShapeFillMask(ShapeMaskImage& mask, const std::vector<ShortPoint>& outline, const EighthsRect& bounds);

// Clears every inside-marked pixel of the area (right and bottom exclusive)
// that is connected across edges to the area's border without crossing a
// pixel that is not inside-marked.
void ClearShapeFillExterior(ShapeMaskImage& mask, const ShortRect& area);

// The blend ramp: value i of a ramp of `length` steps from a to b reaching
// the mid colour after midpoint percent of them.
std::vector<uint8_t> ShapeBlendRamp(int a, int b, int length, int midpoint);
