// Flattening of cubic curves: point counts, order and the stop answer.
#include <vector>

#include <gtest/gtest.h>

#include "imaging/raster/CubicFlattener.h"

namespace {

struct Collected {
    std::vector<CurvePoint> points;
    size_t stopAfter = 0; // 0: never stop
};

// Point callback for the flattener; a nonzero answer asks it to stop. The point is stored before
// the count is tested, so with stopAfter 5 the fifth call stores its point and answers 1.
int Collect(double x, double y, void* context)
{
    auto* collected = static_cast<Collected*>(context);
    collected->points.push_back({x, y});
    return collected->stopAfter != 0 && collected->points.size() >= collected->stopAfter ? 1 : 0;
}

// Evaluates the cubic directly from its Bernstein weights, as a reference independent of any
// splitting. For the arch used below, t = 1/2 weighs the points 1/8, 3/8, 3/8, 1/8 and gives (50,
// 75).
CurvePoint CubicAt(const CurvePoint c[4], double t)
{
    double u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
    return {a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x, a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y};
}

// The control points are evenly spaced on one line, so no split is expected, and both ends must
// come back exactly.
TEST(CubicFlattenerTest, StraightCubicGivesItsTwoEnds)
{
    Collected out;
    EXPECT_EQ(0, FlattenCubicBezier({1, 2}, {4, 5}, {7, 8}, {10, 11}, 0.5, Collect, &out));
    ASSERT_EQ(2u, out.points.size());
    EXPECT_EQ(1, out.points[0].x);
    EXPECT_EQ(2, out.points[0].y);
    EXPECT_EQ(10, out.points[1].x);
    EXPECT_EQ(11, out.points[1].y);
}

TEST(CubicFlattenerTest, ArchReportsElevenPointsAtTheExpectedParameters)
{
    const CurvePoint c[4] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    Collected out;
    EXPECT_EQ(0, FlattenCubicBezier(c[0], c[1], c[2], c[3], 0.5, Collect, &out));
    // Steps are uneven because only pieces that are not flat enough are split further: eight
    // eighths, with the first and last halved again, make ten pieces and eleven points.
    const double ts[] = {0, 1.0 / 16, 1.0 / 8, 1.0 / 4, 3.0 / 8, 1.0 / 2, 5.0 / 8, 3.0 / 4, 7.0 / 8, 15.0 / 16, 1};
    ASSERT_EQ(std::size(ts), out.points.size());
    for (size_t i = 0; i < std::size(ts); ++i) {
        CurvePoint expected = CubicAt(c, ts[i]);
        EXPECT_NEAR(expected.x, out.points[i].x, 1e-9) << "point " << i;
        EXPECT_NEAR(expected.y, out.points[i].y, 1e-9) << "point " << i;
    }
}

TEST(CubicFlattenerTest, ZeroFlatnessSplitsDownToTheLastLevel)
{
    const CurvePoint c[4] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    Collected out;
    EXPECT_EQ(0, FlattenCubicBezier(c[0], c[1], c[2], c[3], 0.0, Collect, &out));
    // Eleven levels of halving give 2048 pieces, plus the start point. Every 256th point is
    // compared, at t = 0, 1/8 and so on up to 1.
    ASSERT_EQ(2049u, out.points.size());
    for (size_t i = 0; i < out.points.size(); i += 256) {
        CurvePoint expected = CubicAt(c, i / 2048.0);
        EXPECT_NEAR(expected.x, out.points[i].x, 1e-9) << "point " << i;
        EXPECT_NEAR(expected.y, out.points[i].y, 1e-9) << "point " << i;
    }
    EXPECT_EQ(100, out.points.back().x);
    EXPECT_EQ(0, out.points.back().y);
}

TEST(CubicFlattenerTest, StopAnswersMinusOneAndCallsNoMore)
{
    const CurvePoint c[4] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    // Stops at the start point, midway and at the arch's eleventh and last point: even a stop on
    // the final point must answer -1, not 0.
    for (size_t stopAfter : {1u, 5u, 11u}) {
        Collected out;
        out.stopAfter = stopAfter;
        EXPECT_EQ(-1, FlattenCubicBezier(c[0], c[1], c[2], c[3], 0.5, Collect, &out));
        EXPECT_EQ(stopAfter, out.points.size());
    }
}

} // namespace
