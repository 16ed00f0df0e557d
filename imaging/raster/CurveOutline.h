// Cubic curves walked in fixed point: their pieces are handed to an outline
// collector, tested against a point, or measured. On top of the walk sit the
// curved shapes of the shape rasteriser (ellipse in a quadrilateral, quarter
// arc, rounded rectangle, single cubic) and a few integer helpers for points
// and rectangles. The shape rasteriser passes eighth-pixel units, held in
// 32 bits: a picture 12288 pixels wide is 98304 eighths across, beyond the
// 16-bit points of the pixel-level interfaces. The 16-bit forms kept below
// narrow their results. One walk runs at a time (module state).
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/Geometry.h"

// A rectangle in eighths of a pixel, 32 bits like `EighthsPoint`.
struct EighthsRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr EighthsRect() = default;
    constexpr EighthsRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
    constexpr EighthsRect(const ShortRect& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
    bool operator==(const EighthsRect&) const = default;
};

// Each coordinate narrowed to 16 bits (wraps outside -32768 .. 32767).
ShortPoint NarrowToShort(EighthsPoint p);

// The geometry the curve operations read from the shape rasteriser's block.
struct ShapeGeometryBlock {
    EighthsRect bounds; // bounding rectangle
    EighthsPoint P0;
    EighthsPoint P1;
    EighthsPoint P2;
    EighthsPoint P3;
    // Rounded rectangle: corner unit 1 (size in hundredths of an inch) or 2
    // (size in percent of half the shorter side); other units give square
    // corners.
    int16_t cornerUnit = 0;
    int16_t cornerSize = 0;
    // Arc: its start and end points.
    EighthsPoint S;
    EighthsPoint E;
    // Horizontal resolution of the target image, pixels per inch.
    uint16_t xResolution = 0;
};

// What a walk does with the final pieces of a curve.
enum CurveMode : uint16_t {
    kCurveModeNone = 0,
    kCurveModeDraw = 1,    // control polygons go to the outline routine
    kCurveModeHitTest = 2, // control polygons are tested against the test point
    kCurveModeBounds = 3,  // control points widen the bounds
};

// Receives the segments of the outline in order; consecutive segments share
// their end and start points. The shape rasteriser installs its outline
// collector here. A 16-bit routine gets the points narrowed.
using OutlineSegmentRoutine = void (*)(EighthsPoint start, EighthsPoint end);
using ShortOutlineSegmentRoutine = void (*)(ShortPoint start, ShortPoint end);
void SetOutlineSegmentRoutine(OutlineSegmentRoutine routine);
void SetOutlineSegmentRoutine(ShortOutlineSegmentRoutine routine);
void SetOutlineSegmentRoutine(std::nullptr_t);

// Each operation resets the result to 0 (and, in bounds mode, the bounds to
// an empty box) and answers 1 once a hit test succeeded, else 0.
// One cubic from P0 to P1 with the control points P2 (next to P0) and P3.
int16_t CurveOperation(const ShapeGeometryBlock& block, uint16_t mode, int16_t maximumDepth);
// The ellipse inscribed in the quadrilateral P0, P1, P2, P3.
int16_t EllipseOperation(const ShapeGeometryBlock& block, uint16_t mode, int16_t maximumDepth);
// The rectangle spanned by P0 and P2 with rounded corners.
int16_t RoundedRectOperation(const ShapeGeometryBlock& block, uint16_t mode, int16_t maximumDepth);
// The quarter of the ellipse between the side midpoints nearest to S and E.
int16_t ArcOperation(const ShapeGeometryBlock& block, uint16_t mode, int16_t maximumDepth);

void SetCurveHitTest(EighthsPoint point, int16_t tolerance);
// The bounds gathered by the last bounds walk; the 16-bit form limits each
// side to -32768 .. 32767 (an empty walk gives 32767, 32767, -32768, -32768).
void GetCurveBounds(EighthsRect* bounds);
void GetCurveBounds(ShortRect* bounds);
void ClearHitPoint();
void ClearCurveBounds();
// The point found by the last successful SegmentHitTest, narrowed.
ShortPoint GetCurveHitPoint();

// 1 when the point lies within the tolerance of the segment: within it on
// both axes of an end, or strictly nearer than it to the segment's line
// inside the widened box; sets the hit point.
int16_t SegmentHitTest(EighthsPoint p0, EighthsPoint p1, EighthsPoint point, int16_t tolerance);

// Each coordinate c of the rectangle becomes min(maximum, max(c, minimum)).
void ClampRectToBounds(ShortRect* out, ShortPoint topLeft, ShortPoint bottomRight, ShortPoint minimum,
                       ShortPoint maximum);
// 1 when left <= x < right and top <= y < bottom.
int16_t PointInRect(ShortPoint point, ShortPoint topLeft, ShortPoint bottomRight);
// ((a + b + 1) / 2) per coordinate, the division truncating toward zero.
void MidPoint(EighthsPoint* out, EighthsPoint a, EighthsPoint b);
void MidPoint(ShortPoint* out, ShortPoint a, ShortPoint b);
// left = min x, top = min y, right = max x + 1, bottom = max y + 1.
void RectFromPoints(EighthsRect* out, EighthsPoint a, EighthsPoint b);
void RectFromPoints(ShortRect* out, ShortPoint a, ShortPoint b);
// from + ((corner - from) x 141 + 127) >> 8 per coordinate: the control point
// of a quarter curve (141/256 is the circle constant of the quarter curves).
void LerpTowardCorner(EighthsPoint* out, EighthsPoint from, EighthsPoint corner);
void LerpTowardCorner(ShortPoint* out, ShortPoint from, ShortPoint corner);
