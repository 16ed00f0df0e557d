/*
 * Checks the 16-bit and 32-bit rectangles, the free functions on RECT, and the line stepper.
 * Rectangles are changed in place and compared edge by edge, so later expectations in a test build
 * on earlier calls. The two rectangle types differ in places, above all in how a union treats an
 * empty operand. The stepper is checked first point by point on short lines, then against the
 * exact line on a long one.
 */
#include "services/Geometry.h"
#include "services/LineStepper.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

void ExpectRect(const ShortRect& r, int l, int t, int rr, int b)
{
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rr);
    EXPECT_EQ(r.bottom, b);
}

// LongRect values are compared through this overload too, as RECT.
void ExpectRect(const RECT& r, LONG l, LONG t, LONG rr, LONG b)
{
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rr);
    EXPECT_EQ(r.bottom, b);
}

} // namespace

TEST(ShortRect, RightAndBottomEdgesAreExclusive)
{
    const ShortRect r(0, 0, 10, 10);
    EXPECT_EQ(r.Contains(9, 9), 1);
    EXPECT_EQ(r.Contains(10, 5), 0);
    EXPECT_EQ(r.Contains(5, 10), 0);
    EXPECT_EQ(r.Contains(0, 0), 1);
    EXPECT_EQ(r.ContainsPoint(ShortPoint(-1, 0)), 0);
    // Zero width, zero height and reversed edges each make a rectangle empty.
    EXPECT_EQ(ShortRect(0, 0, 0, 5).IsEmpty(), 1);
    EXPECT_EQ(ShortRect(0, 5, 3, 5).IsEmpty(), 1);
    EXPECT_EQ(ShortRect(4, 0, 3, 5).IsEmpty(), 1);
    EXPECT_EQ(r.IsEmpty(), 0);
}

TEST(ShortRect, UnionIgnoresEmptyRectanglesAndNull)
{
    // A default rectangle is empty, so the union becomes the other operand instead of stretching
    // to the origin.
    ShortRect empty;
    EXPECT_EQ(empty.UnionWith(ShortRect(2, 2, 5, 5)), 1);
    ExpectRect(empty, 2, 2, 5, 5);

    ShortRect r(2, 2, 5, 5);
    r.UnionWith(nullptr);
    r.UnionWith(ShortRect(100, 100, 100, 200)); // empty: no change
    ExpectRect(r, 2, 2, 5, 5);
    r.UnionWith(ShortRect(-1, 3, 4, 9));
    ExpectRect(r, -1, 2, 5, 9);

    ShortRect u;
    EXPECT_EQ(u.SetUnion(ShortRect(0, 0, 1, 1), ShortRect(3, 3, 4, 4)), 1);
    ExpectRect(u, 0, 0, 4, 4);
    // The target is also an operand, so its old edges must be read before they are overwritten.
    u.SetUnion(u, ShortRect(-2, 1, 0, 2)); // self as first operand
    ExpectRect(u, -2, 0, 4, 4);
}

TEST(ShortRect, IntersectionReportsEmptiness)
{
    ShortRect r(0, 0, 10, 10);
    EXPECT_EQ(r.IntersectWith(ShortRect(5, -5, 20, 5)), 1);
    ExpectRect(r, 5, 0, 10, 5);
    // The result is stored even when nothing is left: left and right both become 10, and the
    // return value reports the emptiness.
    EXPECT_EQ(r.IntersectWith(ShortRect(10, 0, 20, 5)), 0); // touching edges only
    ExpectRect(r, 10, 0, 10, 5);

    ShortRect s;
    EXPECT_EQ(s.SetIntersection(ShortRect(0, 0, 4, 4), ShortRect(2, 2, 6, 6)), 1);
    ExpectRect(s, 2, 2, 4, 4);
}

TEST(ShortRect, OffsetInflateDeflateNormalizeAndWrap)
{
    ShortRect r(1, 2, 3, 4);
    r.Offset(10, -2);
    ExpectRect(r, 11, 0, 13, 2);
    // Each side moves by the amount, so width and height grow by twice as much.
    r.Inflate(1, 2);
    ExpectRect(r, 10, -2, 14, 4);
    r.Deflate(1, 2);
    ExpectRect(r, 11, 0, 13, 2);

    ShortRect n(5, 9, 1, 3);
    n.Normalize();
    ExpectRect(n, 1, 3, 5, 9);
    EXPECT_EQ(n.Equals(ShortRect(1, 3, 5, 9)), 1);
    EXPECT_EQ(n.Equals(ShortRect(1, 3, 5, 8)), 0);

    // 16-bit coordinates wrap like the registers they model.
    ShortRect w(32760, 0, 32767, 1);
    // 32760 + 10 is 32770, which wraps to -32766, and 32777 wraps to -32759. Both edges wrap, so
    // the width is still 7.
    w.Offset(10, 0);
    ExpectRect(w, -32766, 0, -32759, 1);

    ShortRect a;
    a.Assign(ShortRect(7, 8, 9, 10));
    ExpectRect(a, 7, 8, 9, 10);
    EXPECT_EQ(ShortPoint::FromPoint(POINT{70000, -1}).x, static_cast<int16_t>(70000 - 65536));
}

TEST(LongRect, UnionTakesPlainMinimumAndMaximum)
{
    // Unlike ShortRect, an empty operand counts here: the default rectangle's zeros pull the union
    // to the origin.
    LongRect r;
    EXPECT_EQ(r.UnionWith(LongRect(2, 2, 5, 5)), 1);
    ExpectRect(r, 0, 0, 5, 5);

    LongRect s;
    // The empty rectangle at (10, 10) still pushes right and bottom out to 10.
    s.SetUnion(LongRect(10, 10, 10, 10), LongRect(2, 3, 4, 5));
    ExpectRect(s, 2, 3, 10, 10);

    RECT d{};
    EXPECT_EQ(UnionRects(&d, &s, &r), 1);
    ExpectRect(d, 0, 0, 10, 10);
}

TEST(LongRect, OperationsMatchTheFreeFunctions)
{
    LongRect r(0, 0, 100000, 10);
    EXPECT_EQ(r.Contains(99999, 9), 1);
    EXPECT_EQ(r.Contains(100000, 9), 0);
    EXPECT_EQ(r.ContainsPoint(ShortPoint(5, 5)), 1);
    EXPECT_EQ(RectContainsPoint(&r, 5, 10), 0);

    // A negative amount shrinks: left and right move in by 2 while top and bottom move out by 3.
    r.Inflate(-2, 3); // sign-extended 16-bit amounts
    ExpectRect(r, 2, -3, 99998, 13);
    r.Deflate(2, 3);
    ExpectRect(r, 4, 0, 99996, 10);
    // Offsets keep all 32 bits, so 70000 is added whole, where a ShortRect would wrap.
    r.Offset(-4, 70000);
    ExpectRect(r, 0, 70000, 99992, 70010);

    RECT x{0, 0, 10, 10};
    RECT y{5, 5, 20, 20};
    RECT out{};
    EXPECT_EQ(IntersectRects(&out, &x, &y), 1);
    ExpectRect(out, 5, 5, 10, 10);
    RECT far{30, 30, 40, 40};
    EXPECT_EQ(IntersectRects(&out, &x, &far), 0);
    EXPECT_EQ(RectIsEmpty(&out), 1);

    LongRect li(x);
    EXPECT_EQ(li.SetIntersection(x, y), 1);
    EXPECT_EQ(li.Equals(RECT{5, 5, 10, 10}), 1);
    EXPECT_EQ(RectsEqual(&li, &x), 0);

    EXPECT_EQ(OffsetRectBy(&x, 1, -1), 1);
    ExpectRect(x, 1, -1, 11, 9);
    InflateRectBy(&x, 1, 1);
    ExpectRect(x, 0, -2, 12, 10);
    // This takes back the inflation by 1 and goes one further, from (0, -2, 12, 10) to (2, 0, 10,
    // 8).
    DeflateRectBy(&x, 2, 2);
    ExpectRect(x, 2, 0, 10, 8);

    LongRect n(9, 8, 1, 2);
    n.Normalize();
    ExpectRect(n, 1, 2, 9, 8);
    EXPECT_EQ(n.IsEmpty(), 0);
}

TEST(LineStepper, VisitsEveryPointFromStartToEnd)
{
    struct Case {
        ShortPoint from, to;
        std::vector<std::pair<int, int>> points;
    };
    // The points number one more than the longer of the two distances, so a line from a point to
    // itself has one. In the last row y is exactly halfway at x = -1 and x = -3, and moves on
    // there.
    const std::vector<Case> cases = {
        {{0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {{0, 0}, {1, 3}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {{3, 1}, {0, 0}, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {{0, 0}, {-2, -2}, {{0, 0}, {-1, -1}, {-2, -2}}},
        {{5, 5}, {5, 8}, {{5, 5}, {5, 6}, {5, 7}, {5, 8}}},
        {{5, 5}, {5, 5}, {{5, 5}}},
        {{0, 0}, {-4, 2}, {{0, 0}, {-1, 1}, {-2, 1}, {-3, 2}, {-4, 2}}}, // ties take the minor step
    };
    for (const Case& c : cases) {
        LineStepper stepper;
        const int16_t count = stepper.Init(c.from, c.to);
        ASSERT_EQ(count, static_cast<int16_t>(c.points.size()));
        std::vector<std::pair<int, int>> visited;
        for (int i = 0; i < count; ++i) {
            // Init already stands on the first point, so the position is read before each step.
            visited.emplace_back(stepper.x, stepper.y);
            EXPECT_EQ(stepper.Step(), 1);
        }
        EXPECT_EQ(visited, c.points) << "from " << c.from.x << "," << c.from.y;
        // The step taken from the last point still answered 1; only the one after it reports the
        // end.
        EXPECT_EQ(stepper.Step(), 0);
    }
}

TEST(LineStepper, LongLinesStayWithinHalfAPixelOfTheTrueLine)
{
    const ShortPoint from(-7, 3);
    const ShortPoint to(120, 41);
    LineStepper stepper;
    const int16_t count = stepper.Init(from, to);
    for (int i = 0; i < count; ++i) {
        // The x distance, 127, is greater than the y distance, 38, so x moves by one each step and
        // the error shows in y alone.
        const double exactY = from.y + (stepper.x - from.x) * double(to.y - from.y) / double(to.x - from.x);
        // The tiny extra allows for rounding in the double arithmetic when the line passes close
        // to halfway.
        EXPECT_LE(std::abs(stepper.y - exactY), 0.5 + 1e-9) << "x " << stepper.x;
        EXPECT_EQ(stepper.x, from.x + i);
        stepper.Step();
    }
}
