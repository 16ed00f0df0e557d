/*
 * Breaks curved shapes into small pieces and draws, hit-tests or measures them. A shape operation
 * resets the shared state through BeginOperation, then describes its outline as cubics. WalkCubic
 * scales each one to fixed point, WalkPiece halves it recursively, and FinishPiece rounds each
 * final piece back and acts on it according to the mode. Everything passes through gWalk, so the
 * test point must be set before a hit-test operation, and bounds must be read before the next
 * bounds operation replaces them. An operation must not be started from inside an outline routine,
 * as it would overwrite the depth and mode of the running walk.
 */
#include "imaging/raster/CurveOutline.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Control-polygon length (in 1/256 units) from which a piece is split.
constexpr int32_t kSplitThreshold = 5000;
// Applies in kCurveModeNone, where pieces give no output: 40000 / 256 is about 156 eighths,
// against about 19.5 for the other modes.
constexpr int32_t kSplitThresholdNone = 40000;

struct CurveWalkState {
    uint16_t mode = kCurveModeNone;
    int16_t maximumDepth = 0;
    // Starts at 1 for each cubic, so a maximumDepth of n allows n - 1 levels of halving: 4 gives
    // at most 8 pieces, and 1 or less gives no split.
    int16_t depth = 0;
    int16_t result = 0;
    int32_t thresholds[2] = {kSplitThreshold, kSplitThresholdNone};
    EighthsPoint testPoint;
    int16_t tolerance = 0;
    EighthsRect bounds;
    EighthsPoint hitPoint;
};

CurveWalkState gWalk;
// The setters keep at most one of these two routines non-null.
OutlineSegmentRoutine gOutlineRoutine = nullptr;
ShortOutlineSegmentRoutine gShortOutlineRoutine = nullptr;

struct FixedPoint {
    int32_t x;
    int32_t y;
};

// The shift rounds toward negative infinity, so a sum of -3 gives -2.
FixedPoint Half(FixedPoint a, FixedPoint b)
{
    return {(a.x + b.x) >> 1, (a.y + b.y) >> 1};
}

// Rounds to the nearest unit with exact halves going down: 128 gives 0 and 129 gives 1. Multiples
// of 256 come back exact, so the ends of a cubic keep their coordinates.
EighthsPoint RoundBack(FixedPoint p)
{
    return {(p.x + 127) >> 8, (p.y + 127) >> 8};
}

// Control points enclose their curve, so the box can be larger than the curve itself. Right and
// bottom hold the largest coordinate, without the extra 1 that RectFromPoints adds.
void Widen(EighthsPoint p)
{
    gWalk.bounds.left = std::min(gWalk.bounds.left, p.x);
    gWalk.bounds.top = std::min(gWalk.bounds.top, p.y);
    gWalk.bounds.right = std::max(gWalk.bounds.right, p.x);
    gWalk.bounds.bottom = std::max(gWalk.bounds.bottom, p.y);
}

void FinishPiece(const FixedPoint c[4])
{
    // The three sides of the control polygon stand in for the curve, not the chord from end to
    // end.
    const EighthsPoint p[4] = {RoundBack(c[0]), RoundBack(c[1]), RoundBack(c[2]), RoundBack(c[3])};
    switch (gWalk.mode) {
    case kCurveModeDraw:
        for (int i = 0; i < 3; ++i) {
            if (gOutlineRoutine)
                gOutlineRoutine(p[i], p[i + 1]);
            else if (gShortOutlineRoutine)
                gShortOutlineRoutine(NarrowToShort(p[i]), NarrowToShort(p[i + 1]));
        }
        break;
    case kCurveModeHitTest:
        // The first hit decides; later pieces are not tested, so the hit
        // point stays the first one found.
        for (int i = 0; i < 3 && gWalk.result == 0; ++i) {
            if (SegmentHitTest(p[i], p[i + 1], gWalk.testPoint, gWalk.tolerance))
                gWalk.result = 1;
        }
        break;
    case kCurveModeBounds:
        for (const EighthsPoint& q : p)
            Widen(q);
        break;
    default:
        break;
    }
}

// Coordinates in 1/256 eighth pixel: at most 2^18 eighths either way (a
// 16-bit pixel coordinate times 8) is 2^26, so the halving sums and the six
// terms of the length stay inside 32 bits.
void WalkPiece(const FixedPoint c[4])
{
    const int32_t length = std::abs(c[0].x - c[1].x) + std::abs(c[0].y - c[1].y) + std::abs(c[1].x - c[2].x) +
                           std::abs(c[1].y - c[2].y) + std::abs(c[2].x - c[3].x) + std::abs(c[2].y - c[3].y);
    const int32_t threshold = gWalk.mode == kCurveModeNone ? gWalk.thresholds[1] : gWalk.thresholds[0];
    // A level side of 20 eighths has length 5120 and is split once if the depth allows; one of 19
    // has 4864 and is finished whole.
    if (gWalk.depth < gWalk.maximumDepth && length >= threshold) {
        ++gWalk.depth;
        const FixedPoint a = Half(c[0], c[1]);
        const FixedPoint b = Half(c[1], c[2]);
        const FixedPoint d = Half(c[2], c[3]);
        const FixedPoint e = Half(a, b);
        const FixedPoint f = Half(b, d);
        const FixedPoint m = Half(e, f);
        const FixedPoint left[4] = {c[0], a, e, m};
        const FixedPoint right[4] = {m, f, d, c[3]};
        // Left goes before right so that segments come out in curve order, and both halves share
        // m, so the outline has no gap.
        WalkPiece(left);
        WalkPiece(right);
        --gWalk.depth;
        return;
    }
    FinishPiece(c);
}

// Walks one cubic from p0 with control points c1 (next to p0) and c2 to p3.
void WalkCubic(EighthsPoint p0, EighthsPoint c1, EighthsPoint c2, EighthsPoint p3)
{
    const FixedPoint c[4] = {{p0.x * 256, p0.y * 256}, {c1.x * 256, c1.y * 256}, {c2.x * 256, c2.y * 256},
                             {p3.x * 256, p3.y * 256}};
    gWalk.depth = 1;
    WalkPiece(c);
}

// A quarter of an ellipse from s to e bending toward corner k.
void WalkQuarter(EighthsPoint s, EighthsPoint e, EighthsPoint k)
{
    EighthsPoint c1;
    EighthsPoint c2;
    // Both control points move toward the same corner, so the quarter leaves s and reaches e along
    // the lines to k. Neighbouring quarters of an ellipse therefore meet at a side midpoint in the
    // same direction.
    LerpTowardCorner(&c1, s, k);
    LerpTowardCorner(&c2, e, k);
    WalkCubic(s, c1, c2, e);
}

// Doubling each end as its own control point gives a straight cubic. When unsplit it yields three
// segments, the first and last of zero length. Sides of no length are skipped, as when two corners
// use up a whole side.
void WalkSide(EighthsPoint s, EighthsPoint e)
{
    if (s.x == e.x && s.y == e.y)
        return;
    WalkCubic(s, s, e, e);
}

// Leaves the test point, tolerance and hit point alone, so values set before the operation still
// hold.
void BeginOperation(uint16_t mode, int16_t maximumDepth)
{
    gWalk.mode = mode;
    gWalk.maximumDepth = maximumDepth;
    gWalk.result = 0;
    // The inverted box lets the first point set all four sides.
    if (mode == kCurveModeBounds)
        gWalk.bounds = EighthsRect {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                                    std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
}

struct SideMidpoints {
    EighthsPoint m01, m12, m23, m30;
};

SideMidpoints MidpointsOf(const ShapeGeometryBlock& block)
{
    SideMidpoints m;
    MidPoint(&m.m01, block.P0, block.P1);
    MidPoint(&m.m12, block.P1, block.P2);
    MidPoint(&m.m23, block.P2, block.P3);
    MidPoint(&m.m30, block.P3, block.P0);
    return m;
}

// Wraps modulo 65536: 40000 becomes -25536, where Limit gives 32767.
int16_t Narrow(int32_t v)
{
    return static_cast<int16_t>(v);
}

int16_t Limit(int32_t v)
{
    return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767));
}

} // namespace

ShortPoint NarrowToShort(EighthsPoint p)
{
    return ShortPoint {Narrow(p.x), Narrow(p.y)};
}

void SetOutlineSegmentRoutine(OutlineSegmentRoutine routine)
{
    gOutlineRoutine = routine;
    gShortOutlineRoutine = nullptr;
}

void SetOutlineSegmentRoutine(ShortOutlineSegmentRoutine routine)
{
    gOutlineRoutine = nullptr;
    gShortOutlineRoutine = routine;
}

// A plain nullptr would fit both function pointer overloads equally well, so it needs this one of
// its own.
void SetOutlineSegmentRoutine(std::nullptr_t)
{
    gOutlineRoutine = nullptr;
    gShortOutlineRoutine = nullptr;
}

int16_t CurveOperation(const ShapeGeometryBlock& block, uint16_t mode, int16_t maximumDepth)
{
    BeginOperation(mode, maximumDepth);
    WalkCubic(block.P0, block.P2, block.P3, block.P1);
    return gWalk.result;
}

int16_t EllipseOperation(const ShapeGeometryBlock& block, uint16_t mode, int16_t maximumDepth)
{
    BeginOperation(mode, maximumDepth);
    const SideMidpoints m = MidpointsOf(block);
    // Each quarter starts where the one before ended, and the last returns to m01, which closes
    // the outline.
    WalkQuarter(m.m01, m.m12, block.P1);
    WalkQuarter(m.m12, m.m23, block.P2);
    WalkQuarter(m.m23, m.m30, block.P3);
    WalkQuarter(m.m30, m.m01, block.P0);
    return gWalk.result;
}

int16_t ArcOperation(const ShapeGeometryBlock& block, uint16_t mode, int16_t maximumDepth)
{
    BeginOperation(mode, maximumDepth);
    const SideMidpoints m = MidpointsOf(block);
    const int32_t qw = (block.bounds.right - block.bounds.left) / 4;
    const int32_t qh = (block.bounds.bottom - block.bounds.top) / 4;
    // S and E need only lie within a quarter of the bounds' width and height of a midpoint. With
    // bounds 80 wide and a midpoint at x = 40, x from 20 to 60 matches.
    auto near = [&](EighthsPoint p, EighthsPoint mid) {
        return std::abs(p.x - mid.x) <= qw && std::abs(p.y - mid.y) <= qh;
    };
    struct Quarter {
        EighthsPoint from, to, corner;
    };
    // Each quarter is listed in both directions so that the outline runs from S to E. The first
    // match wins; with no match nothing is walked.
    const Quarter quarters[8] = {
        {m.m01, m.m12, block.P1}, {m.m12, m.m01, block.P1}, {m.m12, m.m23, block.P2}, {m.m23, m.m12, block.P2},
        {m.m23, m.m30, block.P3}, {m.m30, m.m23, block.P3}, {m.m30, m.m01, block.P0}, {m.m01, m.m30, block.P0},
    };
    for (const Quarter& q : quarters) {
        if (near(block.S, q.from) && near(block.E, q.to)) {
            WalkQuarter(q.from, q.to, q.corner);
            break;
        }
    }
    return gWalk.result;
}

int16_t RoundedRectOperation(const ShapeGeometryBlock& block, uint16_t mode, int16_t maximumDepth)
{
    BeginOperation(mode, maximumDepth);
    EighthsRect r;
    RectFromPoints(&r, block.P0, block.P2);
    // Half the shorter side, measured after RectFromPoints has added 1 to right and bottom.
    const int32_t half = std::min(r.bottom - r.top, r.right - r.left) / 2;
    // 64-bit products: a fine resolution times a large corner size passes
    // 2^31 before the division.
    int64_t e = 0;
    // At 300 pixels per inch a size of 25 gives 300 * 8 * 25 / 100 = 600 eighths, cut to half if
    // larger. For unit 2, a size of 100 gives half itself.
    if (block.cornerUnit == 1)
        e = std::min<int64_t>(int64_t(block.xResolution) * 8 * block.cornerSize / 100, half);
    else if (block.cornerUnit == 2)
        e = int64_t(block.cornerSize) * half / 100;

    const int64_t L = r.left, T = r.top, R = r.right, B = r.bottom;
    auto pt = [](int64_t x, int64_t y) { return EighthsPoint {static_cast<int32_t>(x), static_cast<int32_t>(y)}; };
    auto corner = [&](EighthsPoint s, EighthsPoint t, EighthsPoint k) {
        if (e != 0)
            WalkQuarter(s, t, k);
    };
    // The path runs over the top, right, bottom and left sides, each step starting where the last
    // ended. With e = 0 the corners drop out and the sides meet at the rectangle's corners.
    corner(pt(L, T + e), pt(L + e, T), pt(L, T));
    WalkSide(pt(L + e, T), pt(R - e, T));
    corner(pt(R - e, T), pt(R, T + e), pt(R, T));
    WalkSide(pt(R, T + e), pt(R, B - e));
    corner(pt(R, B - e), pt(R - e, B), pt(R, B));
    WalkSide(pt(R - e, B), pt(L + e, B));
    corner(pt(L + e, B), pt(L, B - e), pt(L, B));
    WalkSide(pt(L, B - e), pt(L, T + e));
    return gWalk.result;
}

void SetCurveHitTest(EighthsPoint point, int16_t tolerance)
{
    gWalk.testPoint = point;
    gWalk.tolerance = tolerance;
}

void GetCurveBounds(EighthsRect* bounds)
{
    if (bounds)
        *bounds = gWalk.bounds;
}

void GetCurveBounds(ShortRect* bounds)
{
    if (bounds)
        *bounds = ShortRect {Limit(gWalk.bounds.left), Limit(gWalk.bounds.top), Limit(gWalk.bounds.right),
                             Limit(gWalk.bounds.bottom)};
}

// A miss does not reset the hit point, so GetCurveHitPoint keeps answering the earlier hit until
// this is called.
void ClearHitPoint()
{
    gWalk.hitPoint = EighthsPoint {};
}

// Also resets the test point, so SetCurveHitTest must be called again before a hit test. The zero
// box differs from the inverted one that starts a bounds walk.
void ClearCurveBounds()
{
    gWalk.bounds = EighthsRect {};
    gWalk.testPoint = EighthsPoint {};
}

ShortPoint GetCurveHitPoint()
{
    return NarrowToShort(gWalk.hitPoint);
}

int16_t SegmentHitTest(EighthsPoint p0, EighthsPoint p1, EighthsPoint point, int16_t tolerance)
{
    const int32_t tol = tolerance;
    const int32_t x = point.x, y = point.y;
    // The ends are tried first, with a square tolerance, and p0 wins if both match. The hit point
    // then snaps to that end.
    for (EighthsPoint end : {p0, p1}) {
        if (std::abs(x - end.x) <= tol && std::abs(y - end.y) <= tol) {
            gWalk.hitPoint = end;
            return 1;
        }
    }
    // The distance below is measured to the endless line, so this box is what rejects points far
    // beyond the ends.
    if (x < std::min(p0.x, p1.x) - tol || x > std::max(p0.x, p1.x) + tol || y < std::min(p0.y, p1.y) - tol ||
        y > std::max(p0.y, p1.y) + tol)
        return 0;

    double footX;
    double footY;
    if (p0.x == p1.x) {
        footX = p0.x;
        footY = y;
    } else if (p0.y == p1.y) {
        footX = x;
        footY = p0.y;
    } else {
        // The slope is x per y; p1.y - p0.y cannot be zero here. For a segment (0,0) to (10,10)
        // and point (6,4), m is 1 and the foot is (5,5), a squared distance of 2: a hit at
        // tolerance 2, a miss at 1.
        const double m = double(p1.x - p0.x) / double(p1.y - p0.y);
        footY = (y + m * (m * p0.y + x - p0.x)) / (m * m + 1);
        footX = p0.x + m * (footY - p0.y);
    }
    const double dx = x - footX;
    const double dy = y - footY;
    // The strict comparison means that at tolerance 0 only the ends can be hit.
    if (dx * dx + dy * dy < double(tol) * tol) {
        gWalk.hitPoint = EighthsPoint {int32_t(footX + 0.5), int32_t(footY + 0.5)};
        return 1;
    }
    return 0;
}

void ClampRectToBounds(ShortRect* out, ShortPoint topLeft, ShortPoint bottomRight, ShortPoint minimum,
                       ShortPoint maximum)
{
    // The upper limit is applied last, so it wins if the minimum exceeds the maximum.
    auto clamp = [](int16_t c, int16_t low, int16_t high) { return std::min(high, std::max(c, low)); };
    out->left = clamp(topLeft.x, minimum.x, maximum.x);
    out->top = clamp(topLeft.y, minimum.y, maximum.y);
    out->right = clamp(bottomRight.x, minimum.x, maximum.x);
    out->bottom = clamp(bottomRight.y, minimum.y, maximum.y);
}

// Leaving out right and bottom means that two rectangles sharing an edge never both claim a point.
int16_t PointInRect(ShortPoint point, ShortPoint topLeft, ShortPoint bottomRight)
{
    return topLeft.x <= point.x && point.x < bottomRight.x && topLeft.y <= point.y && point.y < bottomRight.y ? 1 : 0;
}

void MidPoint(EighthsPoint* out, EighthsPoint a, EighthsPoint b)
{
    out->x = (a.x + b.x + 1) / 2;
    out->y = (a.y + b.y + 1) / 2;
}

void MidPoint(ShortPoint* out, ShortPoint a, ShortPoint b)
{
    EighthsPoint m;
    MidPoint(&m, a, b);
    *out = NarrowToShort(m);
}

// The corners may come in any order. The added 1 places both points inside by PointInRect's rule,
// and equal points give a 1 by 1 rectangle.
void RectFromPoints(EighthsRect* out, EighthsPoint a, EighthsPoint b)
{
    out->left = std::min(a.x, b.x);
    out->top = std::min(a.y, b.y);
    out->right = std::max(a.x, b.x) + 1;
    out->bottom = std::max(a.y, b.y) + 1;
}

void RectFromPoints(ShortRect* out, ShortPoint a, ShortPoint b)
{
    // The largest coordinate must stay below 32767, or the added 1 wraps to -32768.
    EighthsRect r;
    RectFromPoints(&r, a, b);
    *out = ShortRect {Narrow(r.left), Narrow(r.top), Narrow(r.right), Narrow(r.bottom)};
}

void LerpTowardCorner(EighthsPoint* out, EighthsPoint from, EighthsPoint corner)
{
    // A difference of 100 gives (14100 + 127) >> 8 = 55, and -100 gives -55.
    out->x = from.x + (((corner.x - from.x) * 141 + 127) >> 8);
    out->y = from.y + (((corner.y - from.y) * 141 + 127) >> 8);
}

void LerpTowardCorner(ShortPoint* out, ShortPoint from, ShortPoint corner)
{
    // The result lies between from and corner, so narrowing it loses nothing.
    EighthsPoint p;
    LerpTowardCorner(&p, from, corner);
    *out = NarrowToShort(p);
}
