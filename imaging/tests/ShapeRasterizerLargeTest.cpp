// Shapes on pictures wider or taller than 4095 pixels: the outline is kept in
// eighth pixels, and 4096 pixels are 32768 eighths. A shape moved by a whole
// number of pixels on a picture grown by the same amount on that side must
// come out moved and otherwise pixel for pixel the same, wherever it lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "imaging/raster/ShapeRasterizer.h"
#include "imaging/tests/TmmTestSupport.h"

namespace {

class ShapeLarge : public TmmTest {
protected:
    void SetUp() override
    {
        TmmTest::SetUp();
        Start(2000, 64, 64);
    }
};

ShortRect BigMoved(ShortRect r, int dx, int dy)
{
    return ShortRect(static_cast<int16_t>(r.left + dx), static_cast<int16_t>(r.top + dy),
                     static_cast<int16_t>(r.right + dx), static_cast<int16_t>(r.bottom + dy));
}

// One shape of the table, drawn at an offset: its record, with its points
// (kept here so that the record can point at them).
struct BigShape {
    ShapeDescription record;
    std::vector<ShortPoint> points;

    ShapeDescription Moved(int dx, int dy, std::vector<ShortPoint>& moved) const
    {
        ShapeDescription r = record;
        r.bounds = BigMoved(record.bounds, dx, dy);
        moved.clear();
        for (ShortPoint p : points)
            moved.emplace_back(static_cast<int16_t>(p.x + dx), static_cast<int16_t>(p.y + dy));
        r.points = moved.empty() ? nullptr : moved.data();
        r.pointCount = static_cast<int16_t>(moved.size());
        return r;
    }
};

BigShape BigShapeOf(int32_t kind, ShortRect bounds, bool outlined, bool filled, int penWidth = 40, int tip = 0)
{
    BigShape s;
    s.record.kind = kind;
    s.record.bounds = bounds;
    s.record.outlined = outlined ? 1 : 0;
    s.record.solidFill = filled ? 1 : 0;
    s.record.penWidth = static_cast<int16_t>(penWidth);
    s.record.penTip = tip;
    s.record.penColour[0] = 230;
    s.record.penColour[1] = 40;
    s.record.penColour[2] = 10;
    s.record.fillColour[0] = 20;
    s.record.fillColour[1] = 150;
    s.record.fillColour[2] = 250;
    return s;
}

// Every shape kind, with and without pen and fill, inside 180 x 140 pixels
// with a margin to the picture's edges.
std::vector<BigShape> BigShapeTable()
{
    std::vector<BigShape> table;
    const ShortRect box(12, 10, 170, 130);
    table.push_back(BigShapeOf(kShapeRectangle, box, true, false, 40, 1));
    table.push_back(BigShapeOf(kShapeRectangle, box, false, true));
    table.push_back(BigShapeOf(kShapeEllipse, box, true, true, 60));
    BigShape styled = BigShapeOf(kShapeStyledEllipse, box, true, true, 25, 2);
    styled.record.fillStyle = kShapeFillFromEdges;
    styled.record.secondColour[1] = 255;
    styled.record.midpoint = 30;
    table.push_back(styled);
    BigShape blend = BigShapeOf(kShapeRectangle, box, false, true);
    blend.record.fillStyle = kShapeFillHorizontal;
    table.push_back(blend);
    BigShape rounded = BigShapeOf(kShapeRoundedRectangle, box, true, true, 50);
    rounded.record.cornerUnit = 1;
    rounded.record.cornerSize = 30;
    table.push_back(rounded);
    BigShape curve = BigShapeOf(kShapeCurve, box, true, false, 70);
    curve.points = {ShortPoint(15, 120), ShortPoint(165, 20), ShortPoint(40, 5), ShortPoint(160, 135)};
    table.push_back(curve);
    BigShape polyline = BigShapeOf(kShapePolyline, box, true, false, 30, 5);
    polyline.points = {ShortPoint(14, 12), ShortPoint(168, 40), ShortPoint(30, 128), ShortPoint(150, 126)};
    table.push_back(polyline);
    BigShape polygon = BigShapeOf(kShapePolygon, box, true, true, 45);
    polygon.points = {ShortPoint(90, 10), ShortPoint(170, 128), ShortPoint(12, 100), ShortPoint(90, 60)};
    table.push_back(polygon);
    return table;
}

constexpr int16_t kBigSmallWidth = 200;
constexpr int16_t kBigSmallHeight = 150;

// Draws the shape on a small picture and, moved by (dx, dy), on one grown by
// (dx, dy) to the left and top; the grown picture must hold the small one's
// pixels at the offset and nothing else.
void ExpectMovedExactly(const BigShape& shape, int dx, int dy)
{
    PlainShapeTarget small(kBigSmallWidth, kBigSmallHeight, kShapeColourImageType, 0);
    std::vector<ShortPoint> points;
    RasterizeShape(small, shape.Moved(0, 0, points), false);
    PlainShapeTarget big(static_cast<int16_t>(kBigSmallWidth + dx), static_cast<int16_t>(kBigSmallHeight + dy),
                         kShapeColourImageType, 0);
    RasterizeShape(big, shape.Moved(dx, dy, points), false);

    int painted = 0, differing = 0, strays = 0;
    for (int y = 0; y < big.Height(); ++y)
        for (int x = 0; x < big.Width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const uint8_t v = big.At(x, y, c);
                if (x < dx || y < dy) {
                    strays += v != 0;
                    continue;
                }
                const uint8_t expected = small.At(x - dx, y - dy, c);
                painted += expected != 0;
                differing += v != expected;
            }
    EXPECT_GT(painted, 300);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(strays, 0);
}

} // namespace

// Moved right onto a 6000-pixel-wide picture, down onto a 6000-pixel-tall
// one, and to the right end of the widest picture (12288 pixels).
TEST_F(ShapeLarge, ShapesMovedFarRightOrDownAreTheSamePixels)
{
    const std::vector<BigShape> table = BigShapeTable();
    const struct {
        int dx, dy;
    } offsets[] = {{5000, 0}, {3950, 0}, {0, 5800}, {12288 - kBigSmallWidth, 0}};
    for (const auto& o : offsets)
        for (size_t i = 0; i < table.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "shape " << i << " moved by " << o.dx << ", " << o.dy);
            ExpectMovedExactly(table[i], o.dx, o.dy);
        }
}

// Filled rectangles 4600 and 12088 pixels wide: the fill is the colour on
// exactly their pixels, and their two ends look like those of a 600-pixel
// rectangle.
TEST_F(ShapeLarge, RectanglesWiderThan4095PixelsHaveTheSameEndsAsASmallOne)
{
    const int16_t height = 60;
    auto draw = [&](int16_t width) {
        PlainShapeTarget image(width, height, 1, 0);
        ShapeDescription shape;
        shape.kind = kShapeRectangle;
        shape.bounds = ShortRect(100, 20, static_cast<int16_t>(width - 200), 40);
        shape.solidFill = 1;
        shape.outlined = 1;
        shape.penWidth = 20;
        shape.penColour[0] = 90;
        shape.fillColour[0] = 200;
        RasterizeShape(image, shape, false);
        return image;
    };
    PlainShapeTarget small = draw(900);
    for (const int16_t width : {int16_t(4900), int16_t(12288)}) {
        SCOPED_TRACE(width);
        PlainShapeTarget big = draw(width);
        // The inside, away from the pen.
        int inside = 0;
        for (int y = 24; y < 36; ++y)
            for (int x = 104; x < width - 204; ++x)
                inside += big.At(x, y) == 200;
        EXPECT_EQ(inside, 12 * (width - 204 - 104));
        int differing = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < 300; ++x)
                differing += big.At(x, y) != small.At(x, y);
            for (int x = 0; x < 300; ++x)
                differing += big.At(width - 1 - x, y) != small.At(900 - 1 - x, y);
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(big.At(width - 190, 30), 0);
        EXPECT_EQ(big.At(90, 30), 0);
    }
}

// An ellipse 4600 x 400 pixels against one half its size: the outline is
// split the same number of times whatever the size, so each row's filled run
// is twice the small one's within the rounding.
TEST_F(ShapeLarge, EllipseLargerThan4095PixelsScalesLikeAHalfSizeOne)
{
    auto draw = [](int16_t width, int16_t height, ShortRect bounds) {
        PlainShapeTarget image(width, height, 1, 0);
        ShapeDescription shape;
        shape.kind = kShapeEllipse;
        shape.bounds = bounds;
        shape.solidFill = 1;
        shape.fillColour[0] = 255;
        RasterizeShape(image, shape, false);
        return image;
    };
    PlainShapeTarget big = draw(4800, 420, ShortRect(100, 10, 4700, 410));
    PlainShapeTarget half = draw(2400, 210, ShortRect(50, 5, 2350, 205));
    auto run = [](PlainShapeTarget& image, int y, int& first, int& last) {
        first = -1;
        last = -1;
        for (int x = 0; x < image.Width(); ++x)
            if (image.At(x, y) == 255) {
                if (first < 0)
                    first = x;
                last = x;
            }
    };
    // Near the top and bottom a row moves the ends by many pixels: the
    // rounding allowed grows with the slope of the small ellipse there.
    int rows = 0;
    for (int y = 20; y < 400; y += 2) {
        int bigFirst, bigLast, halfFirst, halfLast, aboveFirst, aboveLast, belowFirst, belowLast;
        run(big, y, bigFirst, bigLast);
        run(half, y / 2, halfFirst, halfLast);
        run(half, y / 2 - 1, aboveFirst, aboveLast);
        run(half, y / 2 + 1, belowFirst, belowLast);
        ASSERT_GE(halfFirst, 0) << y;
        ASSERT_GE(bigFirst, 0) << y;
        const int slope = std::max(std::abs(aboveFirst - belowFirst), std::abs(aboveLast - belowLast));
        EXPECT_NEAR(bigFirst, 2 * halfFirst, 4 + slope) << y;
        EXPECT_NEAR(bigLast, 2 * halfLast, 4 + slope) << y;
        ++rows;
    }
    EXPECT_EQ(rows, 190);
    // Widest at the middle row, from edge to edge of the bounds.
    int first, last;
    run(big, 210, first, last);
    EXPECT_NEAR(first, 100, 2);
    EXPECT_NEAR(last, 4699, 2);
}

// A polyline whose points lie beyond 4096 pixels on both axes of a tall and
// wide picture draws where its points are.
TEST_F(ShapeLarge, PolylineFarOutDrawsAtItsPoints)
{
    PlainShapeTarget image(4400, 4300, 1, 0);
    BigShape line = BigShapeOf(kShapePolyline, ShortRect(4200, 4200, 4300, 4201), true, false, 30, 1);
    line.record.penColour[0] = 255;
    line.points = {ShortPoint(4200, 4200), ShortPoint(4300, 4200)};
    std::vector<ShortPoint> points;
    RasterizeShape(image, line.Moved(0, 0, points), false);
    int painted = 0, inLine = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            if (image.At(x, y) != 0) {
                ++painted;
                inLine += x >= 4197 && x <= 4303 && y >= 4197 && y <= 4203;
            }
    EXPECT_GT(painted, 300);
    EXPECT_EQ(inLine, painted);
    EXPECT_EQ(image.At(4250, 4200), 255);
}
