/*
 * Checks the fixed-point trigonometry, integer square roots and line geometry. Small tables pin
 * exact results, including signs, rounding and the answers for degenerate input. Wide sweeps then
 * compare the trigonometry with the C library's doubles inside a tolerance, and the square roots
 * exactly. The tests share no state, and the random generators have fixed seeds, so a failing
 * input comes back on the next run.
 */
#include "services/FixedMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Takes x before y, the reverse of std::atan2, and maps its range of minus to plus half a turn
// onto 0 to fullTurn. For (0, -10) in 3600 units the quotient is -0.25, so -900 becomes 2700.
double AngleInUnits(int x, int y, int fullTurn)
{
    double a = std::atan2(double(y), double(x)) / (2 * kPi) * fullTurn;
    if (a < 0)
        a += fullTurn;
    return a;
}

// Measures the shorter way round the circle, for angles already within 0 to fullTurn. With 3599
// and 1 in a turn of 3600 the plain difference is 3598, more than half a turn, so the answer is 2.
double TurnDistance(double a, double b, int fullTurn)
{
    double d = std::fabs(a - b);
    return d > fullTurn / 2.0 ? fullTurn - d : d;
}

} // namespace

TEST(FixedMath, SineTableIsRoundedSineOfWholeDegrees)
{
    for (int d = 0; d < 90; ++d)
        EXPECT_EQ(SineTable[d], std::lround(std::sin(d * kPi / 180) * 65536)) << d;
    // The sine of 90 degrees would scale to 65536, one more than 16 bits can hold, so this entry
    // is one short. FixedSinCos must still give 65536 at a quarter turn, as the next test expects.
    EXPECT_EQ(SineTable[90], 65535);
}

TEST(FixedMath, SinCosKnownValues)
{
    // Angles are in tenths of a degree and run against the usual sense: the sine of 900 is -65536,
    // not 65536. A nonzero cosine flag selects the cosine.
    struct Case {
        int16_t angle;
        int cosine;
        int32_t expected;
    };
    // The last row needs reduction over many turns: 3276.7 degrees is nine turns and 36.7 degrees.
    // Going 7/10 of the way from the entry for 36 degrees, 38521, to that for 37, 39441, gives
    // 39165, negated for the sine.
    const Case cases[] = {
        {0, 0, 0},        {-900, 0, 65536}, {900, 0, -65536}, {0, 1, 65536},     {1800, 1, -65536},
        {5, 0, -572},     {-5, 0, 572},     {2700, 0, 65536}, {3600, 1, 65536},  {-3600, 0, 0},
        {900, 1, 0},      {-1800, 1, -65536}, {450, 1, 46341}, {-300, 0, 32768}, {32767, 0, -39165},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FixedSinCos(c.angle, c.cosine), c.expected) << c.angle << " cos " << c.cosine;
}

TEST(FixedMath, SinCosFollowTheCLibrary)
{
    // At whole degrees the table answers within one unit of 16.16; between them
    // the linear interpolation over one degree adds at most 65536 x h^2 / 8
    // (h one degree in radians), about 2.5 units, to the table's rounding.
    const double interpolationBound = 65536 * std::pow(kPi / 180, 2) / 8 + 1.0;
    double worst = 0;
    for (int a = -3600; a <= 3600; ++a) {
        for (int cosine = 0; cosine <= 1; ++cosine) {
            // The minus sign gives the C library the same reversed sense of rotation.
            const double radians = -a / 10.0 * kPi / 180;
            const double exact = (cosine ? std::cos(radians) : std::sin(radians)) * 65536;
            const double error = std::fabs(FixedSinCos(static_cast<int16_t>(a), cosine) - exact);
            worst = std::max(worst, error);
            // The remainder is also 0 for negative whole degrees, so the tighter limit holds on
            // both sides of zero.
            if (a % 10 == 0)
                ASSERT_LE(error, 1.0) << a << " cos " << cosine;
            else
                ASSERT_LE(error, interpolationBound) << a << " cos " << cosine;
        }
    }
    // Scaled sines are rarely whole numbers, so a worst error of exactly 0 would mean that the
    // loop compared nothing real.
    EXPECT_GT(worst, 0.0);
}

TEST(FixedMath, Atan2KnownValues)
{
    EXPECT_EQ(FixedAtan2(10, 0, 3600), 0);
    EXPECT_EQ(FixedAtan2(0, 10, 3600), 900);
    EXPECT_EQ(FixedAtan2(-10, 0, 3600), 1800);
    EXPECT_EQ(FixedAtan2(0, -10, 3600), 2700);
    EXPECT_EQ(FixedAtan2(10, 10, 3600), 450);
    EXPECT_EQ(FixedAtan2(-10, 10, 3600), 1350);
    EXPECT_EQ(FixedAtan2(-10, -10, 3600), 2250);
    EXPECT_EQ(FixedAtan2(10, -10, 3600), 3150);
    // The zero vector has no direction; the agreed answer is 0.
    EXPECT_EQ(FixedAtan2(0, 0, 3600), 0);
    // The last argument sets the unit: 360 gives whole degrees, 3600 gives tenths.
    EXPECT_EQ(FixedAtan2(1, 0, 360), 0);
    EXPECT_EQ(FixedAtan2(0, 5, 360), 90);
}

TEST(FixedMath, Atan2FollowsTheCLibrary)
{
    // The correction table is looked up at the linear estimate of the angle,
    // which keeps the answer within 0.77 degree of the exact angle, plus the
    // rounding of the base angle and of the correction (one unit together).
    std::mt19937 random(7);
    // -32768 is left out because its magnitude does not fit in 16 bits.
    std::uniform_int_distribution<int> coordinate(-32767, 32767);
    std::vector<std::pair<int, int>> vectors;
    for (int x = -40; x <= 40; ++x)
        for (int y = -40; y <= 40; ++y)
            if (x != 0 || y != 0)
                vectors.emplace_back(x, y);
    // Setting the lowest bit makes y odd, so no random vector can be (0, 0), which has no angle to
    // compare.
    for (int i = 0; i < 20000; ++i)
        vectors.emplace_back(coordinate(random), coordinate(random) | 1);
    for (int fullTurn : {360, 3600}) {
        // The 0.77 degree is converted to the unit in use: the bound is 1.77 for a turn of 360 and
        // 8.7 for 3600.
        const double bound = 0.77 * fullTurn / 360 + 1.0;
        for (auto [x, y] : vectors) {
            const int32_t got = FixedAtan2(static_cast<int16_t>(x), static_cast<int16_t>(y),
                                           static_cast<int16_t>(fullTurn));
            ASSERT_GE(got, 0);
            // A full turn itself is accepted, since an angle just below it may round up;
            // TurnDistance counts it as equal to 0.
            ASSERT_LE(got, fullTurn);
            ASSERT_LE(TurnDistance(got, AngleInUnits(x, y, fullTurn), fullTurn), bound)
                << x << "," << y << " in " << fullTurn;
        }
    }
}

TEST(FixedMath, SquareRootsAreExactFloors)
{
    EXPECT_EQ(IntegerSquareRoot(0, 0), 0);
    EXPECT_EQ(IntegerSquareRoot(15, 0), 3);
    EXPECT_EQ(IntegerSquareRoot(16, 0), 4);
    // The second argument is a power of two applied under the root: 1 x 2^8 is 256, whose root is
    // 16.
    EXPECT_EQ(IntegerSquareRoot(1, 8), 16);
    EXPECT_EQ(IntegerSquareRoot(0xFFFFFFFFu, 0), 65535);
    EXPECT_EQ(NewtonSquareRoot(0xFFFFFFFFu, 0), 65535u);
    EXPECT_EQ(NewtonSquareRoot(1, 0), 1u);
    EXPECT_EQ(NewtonSquareRoot(3, 0), 1u);
    EXPECT_EQ(NewtonSquareRoot(1, 8), 16u);

    std::mt19937 random(11);
    std::vector<uint32_t> values;
    for (uint32_t v = 0; v < 70000; ++v)
        values.push_back(v);
    // The floor changes between r * r - 1 and r * r, so an error of one shows up here. The loop
    // stops at 65535 because 65536 squared would wrap to 0 in 32 bits.
    for (uint32_t r = 60000; r < 65536; ++r) {
        values.push_back(r * r - 1);
        values.push_back(r * r);
    }
    for (int i = 0; i < 50000; ++i)
        values.push_back(random());
    for (uint32_t v : values) {
        // A double holds each 32-bit integer exactly, and even the root of r * r - 1 stays clearly
        // below r, so this floor can serve as the reference.
        const auto exact = static_cast<uint32_t>(std::floor(std::sqrt(static_cast<double>(v))));
        ASSERT_EQ(IntegerSquareRoot(v, 0), exact) << v;
        ASSERT_EQ(NewtonSquareRoot(v, 0), exact) << v;
    }
}

TEST(FixedMath, PointDistanceIsScaledByHalfTheShift)
{
    EXPECT_EQ(PointDistance(0, 0, 3, 4, 0), 5);
    // A shift of 2 multiplies the squared distance by 4: the root of 25 x 4 is 10, twice the plain
    // distance of 5.
    EXPECT_EQ(PointDistance(3, 4, 0, 0, 2), 10);
    EXPECT_EQ(PointDistance(-5, -5, 5, 5, 8), 226); // sqrt(200) x 16 = 226.27
    EXPECT_EQ(PointDistance(-32768, -32768, 32767, 32767, 0), 1); // differences wrap to -1
}

TEST(FixedMath, BitLength)
{
    EXPECT_EQ(BitLength(0), 0);
    EXPECT_EQ(BitLength(1), 1);
    EXPECT_EQ(BitLength(-1), 1);
    EXPECT_EQ(BitLength(255), 8);
    EXPECT_EQ(BitLength(-256), 9);
    // The magnitude 2^31 does not fit in int32_t, so it has to be counted as an unsigned number to
    // give 32.
    EXPECT_EQ(BitLength(INT32_MIN), 32);
}

TEST(FixedMath, IntersectSegmentsTable)
{
    struct Case {
        // The two end points of the first segment, then those of the second, each as x, y.
        int16_t c[8];
        int result;
        int16_t x, y;
    };
    // Result 1 is a crossing, 0 means both lie on one line and -1 means no meeting. The rounded
    // row crosses at about (3.14, 0.94), giving (3, 1). The full-range diagonals cross at (-0.5,
    // -0.5), and the halves go away from zero to (-1, -1).
    const Case cases[] = {
        {{0, 0, 10, 10, 0, 10, 10, 0}, 1, 5, 5},
        {{0, 0, 10, 0, 0, 5, 10, 5}, -1, 0, 0},          // parallel, apart
        {{0, 0, 10, 0, 5, 0, 20, 0}, 0, 0, 0},           // collinear, overlapping
        {{0, 0, 10, 3, 2, -4, 5, 9}, 1, 3, 1},           // rounded crossing
        {{-100, 7, 300, -20, 0, -300, 1, 500}, 1, 0, 0}, //
        {{0, 0, 4, 0, 4, -3, 4, 3}, 1, 4, 0},            // meeting at an end point
        {{0, 0, 10, 10, 11, 11, 20, 0}, -1, 0, 0},       // lines cross beyond the first segment
        {{-32768, -32768, 32767, 32767, -32768, 32767, 32767, -32768}, 1, -1, -1},
        {{-30000, 12345, 31000, -29000, -31000, -31000, 29999, 30001}, 1, -4762, -4761},
    };
    for (const Case& c : cases) {
        int16_t x = 0, y = 0;
        const int result = IntersectSegments(c.c[0], c.c[1], c.c[2], c.c[3], c.c[4], c.c[5], c.c[6], c.c[7], &x, &y);
        EXPECT_EQ(result, c.result) << c.c[0] << "," << c.c[1] << " " << c.c[4] << "," << c.c[5];
        if (result == 1) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        }
    }
}

TEST(FixedMath, CoordinateOnALine)
{
    EXPECT_EQ(XAtY(0, 0, 10, 5, 3), 6);
    EXPECT_EQ(XAtY(0, 0, 10, 5, -3), -6); // truncated toward zero
    EXPECT_EQ(YAtX(0, 0, 10, 5, 7), 3);
    // Every x lies at this height, so the first point's x is the answer.
    EXPECT_EQ(XAtY(4, 2, 9, 2, 2), 4);
    EXPECT_EQ(XAtY(4, 2, 9, 2, 3), -32768); // horizontal line at another height
    EXPECT_EQ(YAtX(4, 2, 4, 9, 5), -32768);
    // The exact x is 60000, which is held to the 16-bit maximum.
    EXPECT_EQ(XAtY(0, 0, 30000, 1, 2), 32767); // clamped before the addition
}

// The input points only define a line: the result runs from edge to edge of the rectangle, even
// when both points lie inside. Its ends may have the coordinate 10, although a line along the
// right or bottom edge counts as a miss.
TEST(FixedMath, ClipLineToRectTable)
{
    struct Case {
        int16_t x1, y1, x2, y2;
        int result;
        int16_t rx1, ry1, rx2, ry2;
    };
    // Rectangle (0, 0, 10, 10) throughout.
    const Case cases[] = {
        {2, 3, 2, 7, 1, 2, 0, 2, 10},     // vertical inside: top to bottom
        {10, 3, 10, 7, 0, 0, 0, 0, 0},    // vertical on the exclusive right edge
        {1, 4, 8, 4, 1, 0, 4, 10, 4},     // horizontal inside: left to right
        {1, 10, 8, 10, 0, 0, 0, 0, 0},    // horizontal on the bottom edge
        {0, 5, 10, 0, 1, 0, 5, 10, 0},    // bottom edge first, then the left edge
        {3, 0, 5, 10, 1, 3, 0, 5, 10},    // top and bottom
        {20, 0, 30, 1, 0, 0, 0, 0, 0},    // misses
        {-5, 2, 15, 6, 1, 0, 3, 10, 5},   // left and right
        {0, 12, 12, 0, 1, 2, 10, 10, 2},  // bottom then right
    };
    for (const Case& c : cases) {
        // The call overwrites its coordinates, so it works on copies and the row stays intact for
        // the failure message.
        int16_t x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        const int result = ClipLineToRect(&x1, &y1, &x2, &y2, 0, 0, 10, 10);
        EXPECT_EQ(result, c.result) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
        if (result == 1) {
            EXPECT_EQ(x1, c.rx1);
            EXPECT_EQ(y1, c.ry1);
            EXPECT_EQ(x2, c.rx2);
            EXPECT_EQ(y2, c.ry2);
        }
    }
}

TEST(FixedMath, PerpendicularThroughPoint)
{
    struct Case {
        int16_t x1, y1, x2, y2, px, py;
        int result;
        int16_t x3, y3, x4, y4;
    };
    // Rectangle (0, 0, 20, 20) throughout.
    const Case cases[] = {
        {0, 0, 10, 0, 5, 5, 1, 5, 0, 5, 20},  // horizontal line: vertical perpendicular
        {0, 0, 0, 10, 5, 5, 1, 0, 5, 20, 5},  // vertical line: horizontal perpendicular
        {0, 0, 10, 3, 4, 4, 1, 5, 0, 0, 20},
        {0, 0, 3, 10, 4, 4, 1, 0, 5, 20, 0},
        {3, 3, 3, 3, 1, 1, 0, 0, 0, 0, 0},    // coinciding points
    };
    for (const Case& c : cases) {
        int16_t x3 = 0, y3 = 0, x4 = 0, y4 = 0;
        const int result =
            PerpendicularThroughPoint(c.x1, c.y1, c.x2, c.y2, c.px, c.py, &x3, &y3, &x4, &y4, 0, 0, 20, 20);
        EXPECT_EQ(result, c.result);
        if (result == 1) {
            EXPECT_EQ(x3, c.x3);
            EXPECT_EQ(y3, c.y3);
            EXPECT_EQ(x4, c.x4);
            EXPECT_EQ(y4, c.y4);
        }
    }
}
