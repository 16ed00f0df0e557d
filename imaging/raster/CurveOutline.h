// Cubic curves walked in fixed point: their pieces are handed to an outline
// collector, tested against a point, or measured. On top of the walk sit the
// curved shapes of the shape rasteriser (ellipse in a quadrilateral, quarter
// arc, rounded rectangle, single cubic) and a few integer helpers for points
// and rectangles. Coordinates are 16-bit integers; the shape rasteriser
// passes eighth-pixel units. One walk runs at a time (module state).
#pragma once

#include <cstdint>

#include "services/Geometry.h"

// The geometry the curve operations read from the shape rasteriser's block.
struct ShapeGeometryBlock {
    ShortRect bounds; // bounding rectangle
    ShortPoint P0;
    ShortPoint P1;
    ShortPoint P2;
    ShortPoint P3;
    // Rounded rectangle: corner unit 1 (size in hundredths of an inch) or 2
    // (size in percent of half the shorter side); other units give square
    // corners.
    int16_t cornerUnit = 0;
    int16_t cornerSize = 0;
    // Arc: its start and end points.
    ShortPoint S;
    ShortPoint E;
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
// collector here.
using OutlineSegmentRoutine = void (*)(ShortPoint start, ShortPoint end);
void SetOutlineSegmentRoutine(OutlineSegmentRoutine routine);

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

void SetCurveHitTest(ShortPoint point, int16_t tolerance);
void GetCurveBounds(ShortRect* bounds);
void ClearHitPoint();
void ClearCurveBounds();
// The point found by the last successful SegmentHitTest.
ShortPoint GetCurveHitPoint();

// 1 when the point lies within the tolerance of the segment: within it on
// both axes of an end, or strictly nearer than it to the segment's line
// inside the widened box; sets the hit point.
int16_t SegmentHitTest(ShortPoint p0, ShortPoint p1, ShortPoint point, int16_t tolerance);

// Each coordinate c of the rectangle becomes min(maximum, max(c, minimum)).
void ClampRectToBounds(ShortRect* out, ShortPoint topLeft, ShortPoint bottomRight, ShortPoint minimum,
                       ShortPoint maximum);
// 1 when left <= x < right and top <= y < bottom.
int16_t PointInRect(ShortPoint point, ShortPoint topLeft, ShortPoint bottomRight);
// ((a + b + 1) / 2) per coordinate, the division truncating toward zero.
void MidPoint(ShortPoint* out, ShortPoint a, ShortPoint b);
// left = min x, top = min y, right = max x + 1, bottom = max y + 1.
void RectFromPoints(ShortRect* out, ShortPoint a, ShortPoint b);
// from + ((corner - from) x 141 + 127) >> 8 per coordinate: the control point
// of a quarter curve (141/256 is the circle constant of the quarter curves).
void LerpTowardCorner(ShortPoint* out, ShortPoint from, ShortPoint corner);
