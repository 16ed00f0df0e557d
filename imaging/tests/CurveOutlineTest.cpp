// Fixed-point curve walks (outline, hit test, bounds), the curved shapes
// built on them and the point and rectangle helpers.
#include <cmath>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/raster/CurveOutline.h"

// Comparisons for the expectations below.
static bool operator==(const ShortPoint& a, const ShortPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

static bool operator==(const ShortRect& a, const ShortRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

static std::ostream& operator<<(std::ostream& out, const ShortPoint& p)
{
    return out << "(" << p.x << ", " << p.y << ")";
}

static std::ostream& operator<<(std::ostream& out, const ShortRect& r)
{
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

struct Segment {
    ShortPoint start;
    ShortPoint end;
    bool operator==(const Segment& other) const { return start == other.start && end == other.end; }
};

std::vector<Segment> gSegments;

void Collect(ShortPoint start, ShortPoint end)
{
    gSegments.push_back({start, end});
}

class CurveOutlineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gSegments.clear();
        SetOutlineSegmentRoutine(Collect);
        ClearHitPoint();
        ClearCurveBounds();
    }
    void TearDown() override { SetOutlineSegmentRoutine(nullptr); }
};

ShapeGeometryBlock RectangleBlock(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    ShapeGeometryBlock block;
    block.bounds = {left, top, right, bottom};
    block.P0 = {left, top};
    block.P1 = {right, top};
    block.P2 = {right, bottom};
    block.P3 = {left, bottom};
    return block;
}

void ExpectConnected(const std::vector<Segment>& segments)
{
    for (size_t i = 1; i < segments.size(); ++i)
        EXPECT_EQ(segments[i - 1].end, segments[i].start) << "segment " << i;
}

TEST_F(CurveOutlineTest, ShortStraightCubicIsOnePieceOfThreeSegments)
{
    // Control points equal to the ends; control-polygon length 10 x 256 is
    // below the split threshold.
    ShapeGeometryBlock block;
    block.P0 = {0, 0};
    block.P1 = {10, 0};
    block.P2 = block.P0;
    block.P3 = block.P1;
    EXPECT_EQ(0, CurveOperation(block, kCurveModeDraw, 4));
    EXPECT_EQ((std::vector<Segment> {{{0, 0}, {0, 0}}, {{0, 0}, {10, 0}}, {{10, 0}, {10, 0}}}), gSegments);

    // A long one is split three times at most: eight pieces.
    gSegments.clear();
    block.P1 = {800, 0};
    block.P2 = {200, 300};
    block.P3 = {600, 300};
    CurveOperation(block, kCurveModeDraw, 4);
    EXPECT_EQ(24u, gSegments.size());
    ExpectConnected(gSegments);
    EXPECT_EQ((ShortPoint {0, 0}), gSegments.front().start);
    EXPECT_EQ((ShortPoint {800, 0}), gSegments.back().end);
}

TEST_F(CurveOutlineTest, EllipseStartsAtTheTopMiddleAndRunsClockwise)
{
    ShapeGeometryBlock block = RectangleBlock(0, 0, 400, 200);
    EllipseOperation(block, kCurveModeDraw, 4);
    ASSERT_EQ(4u * 8 * 3, gSegments.size());
    ExpectConnected(gSegments);
    EXPECT_EQ((ShortPoint {200, 0}), gSegments.front().start);
    EXPECT_EQ((ShortPoint {200, 0}), gSegments.back().end);
    // A quarter of the way round is the middle of the right side.
    EXPECT_EQ((ShortPoint {400, 100}), gSegments[23].end);
    EXPECT_EQ((ShortPoint {200, 200}), gSegments[47].end);
    // Every outline point lies close to the ellipse.
    for (const Segment& s : gSegments) {
        double u = (s.end.x - 200) / 200.0, v = (s.end.y - 100) / 100.0;
        EXPECT_NEAR(1.0, std::sqrt(u * u + v * v), 0.05) << s.end.x << "," << s.end.y;
    }
}

TEST_F(CurveOutlineTest, BoundsEncloseTheCurve)
{
    ShapeGeometryBlock block;
    block.P0 = {10, 20};
    block.P1 = {300, 40};
    block.P2 = {-50, 250};
    block.P3 = {200, -90};
    EXPECT_EQ(0, CurveOperation(block, kCurveModeBounds, 4));
    ShortRect bounds;
    GetCurveBounds(&bounds);
    for (int i = 0; i <= 100; ++i) {
        double t = i / 100.0, u = 1 - t;
        double x = u * u * u * 10 + 3 * u * u * t * -50 + 3 * u * t * t * 200 + t * t * t * 300;
        double y = u * u * u * 20 + 3 * u * u * t * 250 + 3 * u * t * t * -90 + t * t * t * 40;
        EXPECT_LE(bounds.left, x);
        EXPECT_GE(bounds.right, x);
        EXPECT_LE(bounds.top, y);
        EXPECT_GE(bounds.bottom, y);
    }
    // ... and are tighter than the control points' box.
    EXPECT_GT(bounds.left, -50);
    EXPECT_LT(bounds.bottom, 250);
    EXPECT_GT(bounds.top, -90);

    ClearCurveBounds();
    GetCurveBounds(&bounds);
    EXPECT_EQ((ShortRect {0, 0, 0, 0}), bounds);
    // Bounds mode resets them; another mode leaves them alone.
    EllipseOperation(RectangleBlock(0, 0, 80, 40), kCurveModeDraw, 4);
    GetCurveBounds(&bounds);
    EXPECT_EQ((ShortRect {0, 0, 0, 0}), bounds);
    EllipseOperation(RectangleBlock(0, 0, 80, 40), kCurveModeBounds, 4);
    GetCurveBounds(&bounds);
    EXPECT_EQ((ShortRect {0, 0, 80, 40}), bounds);
}

TEST_F(CurveOutlineTest, SegmentHitTestIsStrictInsideAndInclusiveAtTheEnds)
{
    struct Case {
        ShortPoint p0, p1, point;
        int16_t tolerance;
        int16_t hit;
        ShortPoint hitPoint;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {5, 2}, 2, 0, {}},          // exactly the tolerance from the interior
        {{0, 0}, {10, 0}, {5, 1}, 2, 1, {5, 0}},      // nearer
        {{0, 0}, {10, 0}, {12, 2}, 2, 1, {10, 0}},    // the tolerance from an end on both axes
        {{0, 0}, {10, 0}, {13, 0}, 2, 0, {}},         // beyond the widened box
        {{0, 0}, {0, 10}, {-2, 5}, 2, 0, {}},         // vertical, at the tolerance
        {{0, 0}, {0, 10}, {1, 7}, 2, 1, {0, 7}},      // vertical, nearer
        {{0, 0}, {10, 10}, {6, 4}, 3, 1, {5, 5}},     // diagonal: 1.41 from the foot
        {{0, 0}, {10, 10}, {7, 3}, 2, 0, {}},         // diagonal: 2.83 from the foot
        {{-4, -4}, {-4, -4}, {-6, -2}, 2, 1, {-4, -4}}, // a point segment
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "point " << c.point.x << "," << c.point.y);
        ClearHitPoint();
        EXPECT_EQ(c.hit, SegmentHitTest(c.p0, c.p1, c.point, c.tolerance));
        EXPECT_EQ(c.hitPoint, GetCurveHitPoint());
    }
}

TEST_F(CurveOutlineTest, CurveHitTestFindsPointsNearTheOutlineOnly)
{
    ShapeGeometryBlock block = RectangleBlock(0, 0, 400, 200);
    SetCurveHitTest({401, 99}, 3);
    EXPECT_EQ(1, EllipseOperation(block, kCurveModeHitTest, 4));
    ShortPoint hit = GetCurveHitPoint();
    EXPECT_NEAR(400, hit.x, 2);
    EXPECT_NEAR(99, hit.y, 3);
    SetCurveHitTest({200, 100}, 3);
    EXPECT_EQ(0, EllipseOperation(block, kCurveModeHitTest, 4));
    // Other modes never report a hit.
    SetCurveHitTest({401, 99}, 3);
    EXPECT_EQ(0, EllipseOperation(block, kCurveModeDraw, 4));
    EXPECT_TRUE(gSegments.size() > 0);
}

TEST_F(CurveOutlineTest, RoundedRectangleCorners)
{
    // A square with corners of half its side is four quarter curves; its
    // sides have length 0 and are not drawn. Depth 1: no splitting.
    ShapeGeometryBlock block = RectangleBlock(0, 0, 79, 79);
    block.cornerUnit = 2;
    block.cornerSize = 100;
    RoundedRectOperation(block, kCurveModeDraw, 1);
    ASSERT_EQ(12u, gSegments.size());
    ExpectConnected(gSegments);
    // From (0, 40) toward the corner (0, 0): 40 + ((-40 x 141 + 127) >> 8).
    EXPECT_EQ((Segment {{0, 40}, {0, 18}}), gSegments[0]);
    EXPECT_EQ((ShortPoint {40, 0}), gSegments[2].end);
    EXPECT_EQ((ShortPoint {0, 40}), gSegments.back().end);

    // Square corners: four sides, each a straight cubic.
    gSegments.clear();
    block.cornerUnit = 0;
    RoundedRectOperation(block, kCurveModeDraw, 1);
    EXPECT_EQ((std::vector<Segment> {
                  {{0, 0}, {0, 0}}, {{0, 0}, {80, 0}}, {{80, 0}, {80, 0}},
                  {{80, 0}, {80, 0}}, {{80, 0}, {80, 80}}, {{80, 80}, {80, 80}},
                  {{80, 80}, {80, 80}}, {{80, 80}, {0, 80}}, {{0, 80}, {0, 80}},
                  {{0, 80}, {0, 80}}, {{0, 80}, {0, 0}}, {{0, 0}, {0, 0}},
              }),
              gSegments);

    // Corners in hundredths of an inch at the image's resolution, at most
    // half the shorter side: 72 ppi x 8 x 5 / 100 = 28 eighth pixels.
    gSegments.clear();
    block.cornerUnit = 1;
    block.cornerSize = 5;
    block.xResolution = 72;
    RoundedRectOperation(block, kCurveModeDraw, 1);
    ASSERT_EQ(24u, gSegments.size());
    EXPECT_EQ((ShortPoint {0, 28}), gSegments[0].start);
    EXPECT_EQ((ShortPoint {28, 0}), gSegments[2].end);
}

TEST_F(CurveOutlineTest, ArcWalksTheQuarterBetweenTheNearestMidpoints)
{
    ShapeGeometryBlock block = RectangleBlock(0, 0, 400, 200);
    // S near the top middle, E near the right middle: the quarter around
    // the top-right corner, drawn from the top middle.
    block.S = {190, 20};
    block.E = {390, 110};
    ArcOperation(block, kCurveModeDraw, 1);
    ASSERT_EQ(3u, gSegments.size());
    EXPECT_EQ((ShortPoint {200, 0}), gSegments.front().start);
    EXPECT_EQ((ShortPoint {400, 100}), gSegments.back().end);

    // The other way round.
    gSegments.clear();
    std::swap(block.S, block.E);
    ArcOperation(block, kCurveModeDraw, 1);
    ASSERT_EQ(3u, gSegments.size());
    EXPECT_EQ((ShortPoint {400, 100}), gSegments.front().start);
    EXPECT_EQ((ShortPoint {200, 0}), gSegments.back().end);

    // Not near any pair: nothing is walked.
    gSegments.clear();
    block.S = {200, 100};
    EXPECT_EQ(0, ArcOperation(block, kCurveModeDraw, 1));
    EXPECT_TRUE(gSegments.empty());
}

TEST_F(CurveOutlineTest, PointAndRectangleHelpers)
{
    ShortPoint p;
    MidPoint(&p, {-3, 0}, {0, 0});
    EXPECT_EQ((ShortPoint {-1, 0}), p);
    MidPoint(&p, {3, 5}, {0, 0});
    EXPECT_EQ((ShortPoint {2, 3}), p);

    LerpTowardCorner(&p, {0, 0}, {256, -256});
    EXPECT_EQ((ShortPoint {141, -141}), p);

    ShortRect r;
    RectFromPoints(&r, {5, -2}, {1, 7});
    EXPECT_EQ((ShortRect {1, -2, 6, 8}), r);

    ClampRectToBounds(&r, {-5, 3}, {50, 120}, {0, 0}, {40, 100});
    EXPECT_EQ((ShortRect {0, 3, 40, 100}), r);

    EXPECT_EQ(1, PointInRect({0, 0}, {0, 0}, {4, 4}));
    EXPECT_EQ(0, PointInRect({4, 0}, {0, 0}, {4, 4}));
    EXPECT_EQ(0, PointInRect({0, 4}, {0, 0}, {4, 4}));
    EXPECT_EQ(0, PointInRect({-1, 2}, {0, 0}, {4, 4}));
    EXPECT_EQ(1, PointInRect({3, 3}, {0, 0}, {4, 4}));
}

} // namespace
