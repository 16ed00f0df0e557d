#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "imaging/image/EngineMessages.h"
#include "imaging/raster/PatternTile.h"
#include "imaging/image/RotationEngine.h"
#include "imaging/raster/ShapeFill.h"
#include "imaging/raster/ShapeMask.h"
#include "imaging/raster/ShapeRasterizer.h"
#include "imaging/tests/TmmTestSupport.h"

namespace {

ShapeDescription Rectangle(int16_t l, int16_t t, int16_t r, int16_t b)
{
    ShapeDescription shape;
    shape.kind = kShapeRectangle;
    shape.bounds = ShortRect(l, t, r, b);
    return shape;
}

int CountNonZero(PlainShapeTarget& image, int channel = 0)
{
    int count = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            count += image.At(x, y, channel) != 0;
    return count;
}

std::vector<ShortPoint> Eighths(std::vector<ShortPoint> pixels)
{
    for (ShortPoint& p : pixels)
        p = ShortPoint(static_cast<int16_t>(p.x * 8), static_cast<int16_t>(p.y * 8));
    return pixels;
}

std::vector<uint8_t> MaskBytes(const ShapeMaskImage& mask)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(mask.Width()) * mask.Height());
    EXPECT_EQ(mask.Get(bytes.data(), 0, 0, mask.Height(), mask.Width()), kTmmOk);
    return bytes;
}

// The rasteriser keeps its masks in the tiled memory, which these tests run
// with a small budget.
class ShapeTest : public TmmTest {
protected:
    void SetUp() override
    {
        TmmTest::SetUp();
        Start(16, 64, 64);
    }
};
class ShapeStroke : public ShapeTest {};
class ShapeFill : public ShapeTest {};

} // namespace

// ---- Pen tips and strokes ----------------------------------------------------

TEST(ShapePenTip, ThinPensAreEmptyAndFortyIsAFivePixelDisc)
{
    for (int width : {0, 1, 9}) {
        ShapePenTip tip = BuildShapePenTip(width, 0);
        EXPECT_EQ(tip.size, 1);
        for (uint8_t m : tip.masks)
            EXPECT_EQ(m, 0);
    }
    ShapePenTip tip = BuildShapePenTip(40, 0);
    ASSERT_EQ(tip.size, 5);
    // Phase (0, 0): a disc 4 pixels across in the first four rows and columns.
    const uint8_t* m = tip.Mask(0, 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(m[4 * 5 + i], 0) << i;
        EXPECT_EQ(m[i * 5 + 4], 0) << i;
    }
    EXPECT_EQ(m[1 * 5 + 1], 255);
    EXPECT_EQ(m[2 * 5 + 2], 255);
    EXPECT_GT(m[0 * 5 + 0], 0);
    EXPECT_LT(m[0 * 5 + 0], 255);
    // Phase (4, 4): shifted half a pixel, the disc reaches all five rows.
    const uint8_t* h = tip.Mask(4, 4);
    EXPECT_GT(h[0 * 5 + 2], 0);
    EXPECT_GT(h[4 * 5 + 2], 0);
    // Width is taken from its low 8 bits; the tip never exceeds 21 pixels.
    EXPECT_EQ(BuildShapePenTip(256 + 40, 0).size, 5);
    EXPECT_EQ(BuildShapePenTip(255, 1).size, 21);
    // The square tip covers its whole square at phase 0.
    ShapePenTip square = BuildShapePenTip(30, 1);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(square.Mask(0, 0)[r * 4 + c], 255);
}

TEST_F(ShapeStroke, PenBelowWidthTenIsInvisible)
{
    PlainShapeTarget image(40, 40, 1, 0);
    ShapeDescription shape = Rectangle(5, 5, 30, 30);
    shape.outlined = 1;
    shape.penWidth = 9;
    shape.penColour[0] = 255;
    RasterizeShape(image, shape, false);
    EXPECT_EQ(CountNonZero(image), 0);
}

TEST_F(ShapeStroke, WidthFortyStampsTheFiveByFiveDisc)
{
    PlainShapeTarget image(30, 30, 1, 0);
    const ShortPoint points[2] = {ShortPoint(10, 10), ShortPoint(10, 10)};
    ShapeDescription shape;
    shape.kind = kShapePolyline;
    shape.outlined = 1;
    shape.penWidth = 40;
    shape.penColour[0] = 200;
    shape.pointCount = 2;
    shape.points = points;
    RasterizeShape(image, shape, false);
    // One stamp, its top-left pixel at (10 - 2, 10 - 2): the disc covers 8..11.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            if (x < 8 || x > 11 || y < 8 || y > 11) {
                EXPECT_EQ(image.At(x, y), 0) << x << "," << y;
            }
    EXPECT_EQ(image.At(9, 9), 200);
    EXPECT_EQ(image.At(10, 10), 200);
    EXPECT_GT(image.At(8, 8), 0);
    EXPECT_LT(image.At(8, 8), 200);
}

TEST_F(ShapeStroke, FilledRectangleHasASoftEdgeOfItsOwnColour)
{
    PlainShapeTarget image(40, 40, 1, 0);
    ShapeDescription shape = Rectangle(10, 10, 30, 30);
    shape.solidFill = 1;
    shape.fillColour[0] = 200;
    RasterizeShape(image, shape, false);
    // Middle row: a partly covered pixel on each side, the rest solid; the
    // pen of width 30 centred a quarter pixel inside the side.
    const int y = 20;
    EXPECT_EQ(image.At(7, y), 0);
    EXPECT_GT(image.At(8, y), 0);
    EXPECT_LT(image.At(8, y), 200);
    for (int x = 9; x <= 29; ++x)
        EXPECT_EQ(image.At(x, y), 200) << x;
    EXPECT_GT(image.At(30, y), 0);
    EXPECT_LT(image.At(30, y), 200);
    EXPECT_EQ(image.At(31, y), 0);
    // The same soft edge above and below.
    EXPECT_EQ(image.At(20, 7), 0);
    EXPECT_EQ(image.At(20, 8), image.At(8, y));
    EXPECT_EQ(image.At(20, 9), 200);
    EXPECT_EQ(image.At(20, 30), image.At(30, y));
    EXPECT_EQ(image.At(20, 31), 0);
}

// A four-channel picture is drawn in all four of its channels with the
// four bytes of the colour (before, only the first channel took its byte).
TEST_F(ShapeStroke, AFourChannelPictureTakesAllFourBytesOfTheColour)
{
    PlainShapeTarget image(40, 40, kShapeFourChannelImageType, 0);
    ShapeDescription shape = Rectangle(10, 10, 30, 30);
    shape.solidFill = 1;
    const uint8_t cmyk[4] = {10, 200, 180, 30};
    std::copy(cmyk, cmyk + 4, shape.fillColour);
    RasterizeShape(image, shape, false);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(image.At(20, 20, c), cmyk[c]) << c;
        EXPECT_EQ(image.At(2, 2, c), 0) << c;
    }
}

// An indexed picture holds palette entries, which cannot be mixed: a partly
// covered pixel takes the pen's entry from half coverage on and otherwise
// keeps its own (before, the entry numbers were blended into unrelated
// entries around every smooth edge).
TEST_F(ShapeStroke, AnIndexedPictureTakesWholeEntriesAtTheSmoothEdges)
{
    PlainShapeTarget image(60, 60, kShapeIndexedImageType, 3);
    ShapeDescription ellipse = Rectangle(8, 8, 50, 40);
    ellipse.kind = kShapeEllipse;
    ellipse.outlined = 1;
    ellipse.penWidth = 20;
    std::fill_n(ellipse.penColour, 3, 9);
    RasterizeShape(image, ellipse, false);
    ShapeDescription filled = Rectangle(20, 44, 40, 56);
    filled.solidFill = 1;
    std::fill_n(filled.fillColour, 3, 200);
    RasterizeShape(image, filled, false);
    int pen = 0, fill = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const int v = image.At(x, y);
            EXPECT_TRUE(v == 3 || v == 9 || v == 200) << x << "," << y << ": " << v;
            pen += v == 9;
            fill += v == 200;
        }
    EXPECT_GT(pen, 100);
    EXPECT_EQ(image.At(29, 7), 9); // the ellipse's top
    EXPECT_EQ(image.At(29, 24), 3); // its inside
    EXPECT_EQ(image.At(30, 50), 200);
}

TEST_F(ShapeStroke, StrokeRunsRightUpToTheBorder)
{
    // A rectangle wider than the image: its top side runs off both ends.
    PlainShapeTarget image(40, 20, 1, 0);
    ShapeDescription shape = Rectangle(-10, 5, 60, 15);
    shape.outlined = 1;
    shape.penWidth = 40;
    shape.penColour[0] = 255;
    RasterizeShape(image, shape, false);
    // Stamps near the border are clipped to the image, not dropped: the
    // side is solid out to the first and last columns.
    for (int x : {0, 1, 2, 37, 38, 39})
        EXPECT_EQ(image.At(x, 5), 255) << x;
    // The sides further outside than half a tip leave nothing.
    for (int y = 8; y <= 12; ++y)
        EXPECT_EQ(image.At(0, y), 0) << y;
}

// A shape cut by the picture's edge is drawn exactly as the same part of it
// would be in a larger picture: every stamp is clipped, none is lost. An
// ellipse with corners left of or above the picture is outlined a little
// differently once moved (its midpoints round towards zero), so for those the
// edge row or column it crosses must be solid somewhere instead.
TEST_F(ShapeStroke, AShapeCutByTheEdgeMatchesTheSameShapeInALargerPicture)
{
    constexpr int16_t kW = 48, kH = 40, kMargin = 24;
    struct Case {
        const char* name;
        int32_t kind;
        ShortRect bounds; // rectangle and ellipse corners, line ends
    };
    const Case cases[] = {
        {"rectangle over the left and top", kShapeRectangle, ShortRect(-3, -2, 30, 25)},
        {"rectangle over the right and bottom", kShapeRectangle, ShortRect(20, 12, 50, 41)},
        {"rectangle on the border", kShapeRectangle, ShortRect(0, 0, kW - 1, kH - 1)},
        {"ellipse over the left", kShapeEllipse, ShortRect(-6, 5, 30, 35)},
        {"ellipse over the right", kShapeEllipse, ShortRect(20, 4, 52, 36)},
        {"ellipse over the top", kShapeEllipse, ShortRect(6, -5, 40, 24)},
        {"ellipse over the bottom", kShapeEllipse, ShortRect(6, 18, 40, 44)},
        {"ellipse filling the picture", kShapeEllipse, ShortRect(0, 0, kW, kH)},
        {"line along the left", kShapePolyline, ShortRect(1, -4, 1, 45)},
        {"line along the top", kShapePolyline, ShortRect(-4, 2, 52, 2)},
        {"line along the right", kShapePolyline, ShortRect(kW - 2, -4, kW - 2, 45)},
        {"line along the bottom", kShapePolyline, ShortRect(-4, kH - 1, 52, kH - 1)},
        {"line just outside the left", kShapePolyline, ShortRect(-1, -4, -1, 45)},
        {"diagonal through two corners", kShapePolyline, ShortRect(-5, -5, 52, 44)},
    };
    for (const Case& c : cases)
        for (int penWidth : {10, 50, 120}) {
            const std::string what = std::string(c.name) + " width " + std::to_string(penWidth);
            auto draw = [&](PlainShapeTarget& target, int16_t d) {
                const ShortRect r(static_cast<int16_t>(c.bounds.left + d), static_cast<int16_t>(c.bounds.top + d),
                                  static_cast<int16_t>(c.bounds.right + d), static_cast<int16_t>(c.bounds.bottom + d));
                const ShortPoint points[2] = {ShortPoint(r.left, r.top), ShortPoint(r.right, r.bottom)};
                ShapeDescription shape;
                shape.kind = c.kind;
                shape.bounds = r;
                shape.outlined = 1;
                shape.penWidth = static_cast<int16_t>(penWidth);
                shape.penColour[0] = 250;
                if (c.kind == kShapePolyline) {
                    shape.pointCount = 2;
                    shape.points = points;
                }
                RasterizeShape(target, shape, false);
            };
            PlainShapeTarget image(kW, kH, 1, 10);
            draw(image, 0);
            PlainShapeTarget larger(kW + 2 * kMargin, kH + 2 * kMargin, 1, 10);
            draw(larger, kMargin);
            int differing = 0, stroked = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    differing += image.At(x, y) != larger.At(x + kMargin, y + kMargin);
                    stroked += image.At(x, y) != 10;
                }
            if ((c.bounds.left >= 0 && c.bounds.top >= 0) || c.kind != kShapeEllipse) {
                EXPECT_EQ(differing, 0) << what;
            } else if (penWidth > 10) {
                const bool leftEdge = c.bounds.left < 0;
                int solid = 0;
                for (int i = 0; i < (leftEdge ? kH : kW); ++i)
                    solid += (leftEdge ? image.At(0, i) : image.At(i, 0)) == 250;
                EXPECT_GT(solid, 0) << what;
            }
            // A line a pixel outside the left edge reaches in only with a
            // pen wider than two pixels.
            if (penWidth > 10 || c.bounds.left >= 0) {
                EXPECT_GT(stroked, 0) << what;
            }
        }
}

TEST_F(ShapeStroke, IntoMaskDrawsOnlyTheMaskPlane)
{
    PlainShapeTarget image(20, 20, kShapeColourImageType, 0);
    ShapeDescription shape = Rectangle(4, 4, 15, 15);
    shape.solidFill = 1;
    shape.fillColour[0] = 255;
    RasterizeShape(image, shape, true);
    EXPECT_EQ(image.MaskAt(10, 10), 255);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(CountNonZero(image, c), 0);
}

TEST_F(ShapeStroke, PolylineIsNeverFilled)
{
    PlainShapeTarget image(30, 30, 1, 0);
    const ShortPoint points[3] = {ShortPoint(5, 5), ShortPoint(20, 5), ShortPoint(20, 20)};
    ShapeDescription shape;
    shape.kind = kShapePolyline;
    shape.solidFill = 1;
    shape.fillColour[0] = 100;
    shape.pointCount = 3;
    shape.points = points;
    shape.bounds = ShortRect(5, 5, 20, 20);
    RasterizeShape(image, shape, false);
    EXPECT_EQ(image.At(16, 10), 0); // inside the triangle, beside the edge
    shape.kind = kShapePolygon;
    RasterizeShape(image, shape, false);
    EXPECT_EQ(image.At(16, 10), 100);
}

// ---- Fills ---------------------------------------------------------------------

TEST_F(ShapeFill, RectangleIsFilledWithItsOutlineOnly)
{
    PlainShapeTarget image(30, 30, 1, 7);
    std::vector<ShortPoint> outline =
        Eighths({{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}});
    ShapeFillParameters fill;
    fill.kind = 1;
    fill.colourA[0] = 90;
    fill.bounds = ShortRect(80, 80, 160, 160);
    FillShapeOutline(image, outline, fill);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            bool inside = x >= 10 && x <= 20 && y >= 10 && y <= 20;
            EXPECT_EQ(image.At(x, y), inside ? 90 : 7) << x << "," << y;
        }
}

TEST_F(ShapeFill, OutlinePartlyOutsideIsClosedAlongTheBorder)
{
    std::vector<ShortPoint> outline = Eighths({{-5, 5}, {10, 5}, {10, 15}, {-5, 15}, {-5, 5}});
    ShapeMaskImage image(20, 20, kFillInside);
    ASSERT_TRUE(image.Made());
    BuildShapeFillMask(image, outline, ShortRect(-40, 40, 80, 120));
    const std::vector<uint8_t> mask = MaskBytes(image);
    auto at = [&](int x, int y) { return mask[static_cast<size_t>(y) * 20 + x]; };
    for (int y = 5; y <= 15; ++y)
        EXPECT_EQ(at(0, y), kFillOutline) << y; // the border closes the outline
    for (int y = 6; y <= 14; ++y)
        for (int x = 1; x <= 9; ++x)
            EXPECT_EQ(at(x, y), kFillInside) << x << "," << y;
    EXPECT_EQ(at(5, 4), kFillOutside);
    EXPECT_EQ(at(11, 10), kFillOutside);
    EXPECT_EQ(at(5, 16), kFillOutside);
}

TEST_F(ShapeFill, APolygonCrossingItselfOffThePictureFillsWhatItWindsRound)
{
    // Pictures 60 x 50; polygons (pixels) that leave the picture and cross
    // themselves outside it. Every pixel well away from the sides is filled
    // exactly when the polygon winds round it.
    const std::vector<std::vector<ShortPoint>> polygons = {
        {{-22, 1}, {-14, 70}, {92, 71}, {-28, -1}, {-34, 73}, {66, 78}, {61, -37}},
        {{-5, -15}, {31, 12}, {57, -16}, {-9, 43}, {50, 5}, {36, -6}},
        {{29, 86}, {-32, -8}, {13, 51}, {11, 60}, {99, 66}, {-12, 27}},
        {{-38, 73}, {27, -23}, {99, 17}, {41, 69}, {-28, 64}, {18, 68}, {76, 18}},
    };
    for (size_t k = 0; k < polygons.size(); ++k) {
        const std::vector<ShortPoint>& points = polygons[k];
        std::vector<ShortPoint> closed = points;
        closed.push_back(points.front());
        int16_t left = 32767, top = 32767, right = -32768, bottom = -32768;
        for (const ShortPoint& p : points) {
            left = std::min(left, p.x), top = std::min(top, p.y);
            right = std::max(right, p.x), bottom = std::max(bottom, p.y);
        }
        PlainShapeTarget image(60, 50, 1, 7);
        ShapeFillParameters fill;
        fill.kind = 1;
        fill.colourA[0] = 90;
        fill.bounds = ShortRect(static_cast<int16_t>(left * 8), static_cast<int16_t>(top * 8),
                                static_cast<int16_t>(right * 8), static_cast<int16_t>(bottom * 8));
        FillShapeOutline(image, Eighths(closed), fill);
        int wrong = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 60; ++x) {
                const double px = x + 0.25, py = y + 0.25;
                int winding = 0;
                double nearest = 1e9;
                for (size_t i = 0; i + 1 < closed.size(); ++i) {
                    const double ax = closed[i].x, ay = closed[i].y, bx = closed[i + 1].x, by = closed[i + 1].y;
                    const double cross = (bx - ax) * (py - ay) - (px - ax) * (by - ay);
                    if (ay <= py && by > py && cross > 0)
                        ++winding;
                    else if (by <= py && ay > py && cross < 0)
                        --winding;
                    const double dx = bx - ax, dy = by - ay;
                    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                    nearest = std::min(nearest, std::hypot(px - ax - t * dx, py - ay - t * dy));
                }
                if (nearest < 2.0)
                    continue;
                if (image.At(x, y) != (winding != 0 ? 90 : 7) && wrong++ < 5)
                    ADD_FAILURE() << "polygon " << k << " at " << x << "," << y << " winding " << winding
                                  << " holds " << int(image.At(x, y));
            }
        EXPECT_EQ(wrong, 0) << "polygon " << k;
    }
}

TEST_F(ShapeFill, AnOutlineGoingRoundTheFarSideIsClosedAlongThatSide)
{
    // Pictures 40 x 30. The outline leaves on one side, passes round
    // below (or above) the picture and comes back in on the other side: the
    // border that closes it is the one it went round, not a chord across
    // the picture.
    struct Case {
        const char* name;
        std::vector<ShortPoint> points;
        int insideY;  // a row that lies wholly inside the shape
        int outsideY; // a row that lies wholly outside it
    };
    const Case cases[] = {
        // A box from row 10 on, open to the bottom, closed below the picture.
        {"below", {{5, 10}, {35, 10}, {35, 20}, {60, 20}, {60, 60}, {-20, 60}, {-20, 20}, {5, 20}}, 29, 5},
        // The same upside down, going round above the picture.
        {"above", {{5, 20}, {-20, 20}, {-20, -30}, {60, -30}, {60, 10}, {35, 10}, {35, 20}}, 0, 25},
        // Leaving on the left and coming back on the right at the same row.
        {"level", {{0, 15}, {20, 5}, {39, 15}, {60, 15}, {60, 50}, {-20, 50}, {-20, 15}}, 25, 2},
    };
    for (const Case& c : cases) {
        PlainShapeTarget image(40, 30, 1, 7);
        ShapeDescription shape;
        shape.kind = kShapePolygon;
        int16_t l = 32767, t = 32767, r = -32768, b = -32768;
        for (const ShortPoint& p : c.points) {
            l = std::min(l, p.x);
            t = std::min(t, p.y);
            r = std::max(r, p.x);
            b = std::max(b, p.y);
        }
        shape.bounds = ShortRect(l, t, r, b);
        shape.solidFill = 1;
        shape.outlined = 1; // with a pen too thin to show: the fill alone
        shape.fillColour[0] = 90;
        shape.pointCount = static_cast<int16_t>(c.points.size());
        shape.points = c.points.data();
        RasterizeShape(image, shape, false);
        for (int x = 0; x < 40; ++x) {
            EXPECT_EQ(image.At(x, c.insideY), 90) << c.name << " x " << x;
            EXPECT_EQ(image.At(x, c.outsideY), 7) << c.name << " x " << x;
        }
    }
}

TEST_F(ShapeFill, AFilledEllipseHangingOffTheBottomFillsDownToTheBottomRow)
{
    PlainShapeTarget image(200, 150, 1, 7);
    ShapeDescription shape;
    shape.kind = kShapeEllipse;
    shape.bounds = ShortRect(-50, 80, 250, 200); // wider than the picture, its lower half below it
    shape.solidFill = 1;
    shape.fillColour[0] = 90;
    RasterizeShape(image, shape, false);
    for (int x = 0; x < 200; ++x) {
        EXPECT_EQ(image.At(x, 149), 90) << x;
        EXPECT_EQ(image.At(x, 120), 90) << x;
        EXPECT_EQ(image.At(x, 70), 7) << x;
    }
}

TEST_F(ShapeFill, AnOutlineAllAroundThePictureFillsAllOfIt)
{
    // Outlines that never cross the picture: an ellipse and a hexagon
    // around it fill every pixel; the same hexagon beside it fills none.
    struct Case {
        int32_t kind;
        ShortRect bounds;
        std::vector<ShortPoint> points;
        bool around;
    };
    const Case cases[] = {
        {kShapeEllipse, ShortRect(-60, -50, 100, 80), {}, true},
        {kShapePolygon, ShortRect(-40, -40, 80, 70), {{-40, 15}, {0, -40}, {60, -40}, {80, 15}, {60, 70}, {0, 70}}, true},
        {kShapePolygon, ShortRect(50, -40, 170, 70), {{50, 15}, {90, -40}, {150, -40}, {170, 15}, {150, 70}, {90, 70}}, false},
    };
    for (const Case& c : cases) {
        PlainShapeTarget image(40, 30, 1, 7);
        ShapeDescription shape;
        shape.kind = c.kind;
        shape.bounds = c.bounds;
        shape.solidFill = 1;
        shape.outlined = 1;
        shape.penWidth = 40;
        shape.penColour[0] = 200;
        shape.fillColour[0] = 90;
        shape.pointCount = static_cast<int16_t>(c.points.size());
        shape.points = c.points.empty() ? nullptr : c.points.data();
        RasterizeShape(image, shape, false);
        int filled = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                filled += image.At(x, y) == 90;
        EXPECT_EQ(filled, c.around ? 40 * 30 : 0) << c.kind << " around " << c.around;
    }
}

TEST_F(ShapeFill, UOpenToTheTopIsClearedInside)
{
    std::vector<ShortPoint> outline = Eighths(
        {{5, 5}, {8, 5}, {8, 15}, {12, 15}, {12, 5}, {15, 5}, {15, 18}, {5, 18}, {5, 5}});
    ShapeMaskImage image(24, 24, kFillInside);
    ASSERT_TRUE(image.Made());
    const ShortRect area = BuildShapeFillMask(image, outline, ShortRect(40, 40, 120, 144));
    EXPECT_TRUE(area.Equals(ShortRect(3, 3, 17, 20)));
    const std::vector<uint8_t> mask = MaskBytes(image);
    auto at = [&](int x, int y) { return mask[static_cast<size_t>(y) * 24 + x]; };
    for (int y = 5; y <= 14; ++y)
        for (int x = 9; x <= 11; ++x)
            EXPECT_EQ(at(x, y), kFillOutside) << x << "," << y;
    EXPECT_EQ(at(6, 10), kFillInside);
    EXPECT_EQ(at(14, 10), kFillInside);
    EXPECT_EQ(at(10, 17), kFillInside);
    EXPECT_EQ(at(10, 19), kFillOutside); // the area reaches 2 rows below
}

TEST_F(ShapeFill, ExteriorPocketsAtAnyDepthAreCleared)
{
    // A serpentine corridor entered at the top: reaching its end takes far
    // more than twenty changes of direction.
    const int w = 70, h = 30;
    std::vector<uint8_t> mask(static_cast<size_t>(w) * h, kFillInside);
    auto wall = [&](int x, int y) { mask[static_cast<size_t>(y) * w + x] = kFillOutline; };
    for (int x = 1; x < w - 1; ++x) {
        wall(x, 1);
        wall(x, h - 2);
    }
    for (int y = 1; y < h - 1; ++y) {
        wall(1, y);
        wall(w - 2, y);
    }
    mask[static_cast<size_t>(1) * w + 2] = kFillInside; // the entrance
    int walls = 0;
    for (int x = 3; x < w - 2; x += 2, ++walls) {
        bool gapAtBottom = walls % 2 == 0;
        for (int y = 2; y <= h - 3; ++y)
            if (!(gapAtBottom ? y == h - 3 : y == 2))
                wall(x, y);
    }
    ASSERT_GT(walls, 25);
    ShapeMaskImage image(w, h, kFillInside);
    ASSERT_EQ(image.Put(mask.data(), 0, 0, h, w), kTmmOk);
    ClearShapeFillExterior(image, ShortRect(0, 0, w, h));
    mask = MaskBytes(image);
    for (size_t i = 0; i < mask.size(); ++i)
        EXPECT_NE(mask[i], kFillInside) << i % w << "," << i / w;
    // A pocket closed all round stays inside, and only the area is cleared.
    std::vector<uint8_t> ring(static_cast<size_t>(w) * h, kFillInside);
    for (int x = 10; x <= 20; ++x)
        ring[static_cast<size_t>(5) * w + x] = ring[static_cast<size_t>(15) * w + x] = kFillOutline;
    for (int y = 5; y <= 15; ++y)
        ring[static_cast<size_t>(y) * w + 10] = ring[static_cast<size_t>(y) * w + 20] = kFillOutline;
    ASSERT_EQ(image.Put(ring.data(), 0, 0, h, w), kTmmOk);
    ClearShapeFillExterior(image, ShortRect(2, 2, 30, 20));
    ring = MaskBytes(image);
    EXPECT_EQ(ring[static_cast<size_t>(10) * w + 15], kFillInside);
    EXPECT_EQ(ring[static_cast<size_t>(10) * w + 5], kFillOutside);
    EXPECT_EQ(ring[static_cast<size_t>(1) * w + 5], kFillInside); // above the area
    EXPECT_EQ(ring[static_cast<size_t>(10) * w + 40], kFillInside); // right of it
}

namespace {

// A plain target that notes how many images the tiled memory holds while
// the rasteriser reads it.
class ProbingTarget : public PlainShapeTarget {
public:
    using PlainShapeTarget::PlainShapeTarget;
    int16_t GetChannelRect(int channel, uint8_t* buffer, int row, int column, int rows, int columns) override
    {
        mostImages = std::max(mostImages, TmmGetStatusBlock()->usedHandleSlots / 8);
        return PlainShapeTarget::GetChannelRect(channel, buffer, row, column, rows, columns);
    }
    int mostImages = 0;
};

ShapeDescription FilledStrokedEllipse(int16_t size)
{
    ShapeDescription shape;
    shape.kind = kShapeEllipse;
    shape.bounds = ShortRect(10, 20, static_cast<int16_t>(size - 10), static_cast<int16_t>(size - 40));
    shape.outlined = 1;
    shape.penWidth = 60;
    shape.penColour[0] = 200;
    shape.solidFill = 1;
    shape.fillColour[0] = 90;
    return shape;
}

} // namespace

// The stroke and fill masks are tiled images of the target's size: they are
// there while the shape is painted and gone afterwards, their pages go to
// the spill files when the budget is small, and the pixels are those of a
// run with all the memory it wants.
TEST_F(ShapeFill, MasksAreTiledImagesThatSpillWithinTheBudget)
{
    const int16_t size = 1500;
    const ShapeDescription shape = FilledStrokedEllipse(size);
    ProbingTarget small(size, size, 1, 0);
    RasterizeShape(small, shape, false);
    EXPECT_EQ(small.mostImages, 2);
    TmmStatusBlock* status = TmmGetStatusBlock();
    EXPECT_EQ(status->usedHandleSlots, 0);
    EXPECT_GT(status->spillSlotsUsed[0] + status->spillSlotsUsed[1], 0);
    EXPECT_EQ(status->residentPages, 0);
    ExpectConsistent();

    TmmClose();
    Start(2000, 64, 64);
    PlainShapeTarget roomy(size, size, 1, 0);
    RasterizeShape(roomy, shape, false);
    EXPECT_EQ(TmmGetStatusBlock()->spillSlotsUsed[0], 0);
    int differing = 0, painted = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            differing += small.At(x, y) != roomy.At(x, y);
            painted += roomy.At(x, y) != 0;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(painted, size * size / 2);
    EXPECT_EQ(roomy.At(size / 2, size / 2), 90);
}

TEST_F(ShapeFill, BlendRampsReachTheMidColourAtTheMidpoint)
{
    std::vector<uint8_t> even = ShapeBlendRamp(0, 200, 100, 50);
    EXPECT_EQ(even[0], 0);
    EXPECT_EQ(even[25], 50);
    EXPECT_EQ(even[50], 100);
    EXPECT_GE(even[99], 196);
    std::vector<uint8_t> early = ShapeBlendRamp(0, 200, 100, 10);
    EXPECT_EQ(early[5], 50);
    EXPECT_EQ(early[10], 100);
    EXPECT_GT(early[50], 100);
    // Falling ramps and a midpoint of 0 stay within 0..255.
    std::vector<uint8_t> down = ShapeBlendRamp(255, 0, 10, 0);
    EXPECT_EQ(down[0], 255);
    EXPECT_EQ(down[1], 128);
    for (size_t i = 1; i < down.size(); ++i)
        EXPECT_LE(down[i], down[i - 1]);
}

TEST_F(ShapeFill, VerticalBlendOnAColourRectangle)
{
    PlainShapeTarget image(40, 120, kShapeColourImageType, 0);
    ShapeDescription shape = Rectangle(10, 10, 30, 110);
    shape.solidFill = 1;
    shape.fillStyle = kShapeFillVertical;
    shape.fillColour[0] = 0;
    shape.secondColour[0] = 208;
    shape.fillColour[2] = 208;
    shape.secondColour[2] = 0;
    shape.midpoint = 50;
    RasterizeShape(image, shape, false);
    // The blend runs over the fill area (the bounds widened by 2): rows 8 ..
    // 111, so its midpoint row is 8 + 52; a style turns the soft edge off.
    EXPECT_EQ(image.At(20, 60, 0), 104);
    EXPECT_EQ(image.At(20, 60, 2), 104);
    EXPECT_EQ(image.At(20, 10, 0), 4);
    EXPECT_EQ(image.At(20, 10, 2), 204);
    EXPECT_EQ(image.At(20, 10, 1), 0);
    EXPECT_EQ(image.At(9, 60, 0), 0);
    EXPECT_EQ(image.At(31, 60, 0), 0);
    shape.midpoint = 10;
    RasterizeShape(image, shape, false);
    EXPECT_EQ(image.At(20, 18, 0), 104); // f = 104 x 10 / 100 = 10 rows
}

TEST_F(ShapeFill, EdgeBlendDependsOnTheDistanceToTheNearestEdge)
{
    PlainShapeTarget image(40, 40, 1, 0);
    std::vector<ShortPoint> outline = Eighths({{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}});
    ShapeFillParameters fill;
    fill.kind = 1;
    fill.style = 3;
    fill.colourA[0] = 0;
    fill.colourB[0] = 100;
    fill.bounds = ShortRect(80, 80, 240, 240);
    FillShapeOutline(image, outline, fill);
    // Area 8 .. 31: each pixel takes the ramp at its distance to the nearest
    // edge of the area (the ramp is 12 steps: half the area's side).
    std::vector<uint8_t> ramp = ShapeBlendRamp(0, 100, 12, 50);
    EXPECT_EQ(image.At(10, 20), ramp[2]);
    EXPECT_EQ(image.At(20, 10), ramp[2]);
    EXPECT_EQ(image.At(30, 20), ramp[1]);
    EXPECT_EQ(image.At(20, 30), ramp[1]);
    EXPECT_EQ(image.At(20, 20), ramp[11]);
    EXPECT_EQ(image.At(15, 20), ramp[7]);
    EXPECT_EQ(image.At(9, 20), 0);
}

namespace {

struct RecordingTile : PatternTile {
    std::vector<ShortRect> rects;
    int FillRect(ShapeTarget& image, const ShortRect& rect, int flags) override
    {
        EXPECT_EQ(flags, 0);
        rects.push_back(rect);
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x) {
                uint8_t v = 50;
                image.PutChannelRect(1, &v, y, x, 1, 1);
            }
        return 1;
    }
};

RecordingTile* g_tile = nullptr;
PatternTile* CurrentTile() { return g_tile; }
std::vector<int16_t> g_reportCodes;
void RecordReport(int16_t code, int16_t) { g_reportCodes.push_back(code); }

} // namespace

TEST_F(ShapeFill, PatternFillsOnlyColourImagesAndReportsAMissingTile)
{
    std::vector<ShortPoint> outline = Eighths({{4, 4}, {9, 4}, {9, 7}, {4, 7}, {4, 4}});
    ShapeFillParameters fill;
    fill.kind = 3;
    fill.bounds = ShortRect(32, 32, 72, 56);
    SetReportErrorCodeHandler(RecordReport);
    g_reportCodes.clear();

    RecordingTile tile;
    g_tile = &tile;
    SetCurrentPatternTileProvider(CurrentTile);
    PlainShapeTarget grey(16, 16, 1, 0);
    FillShapeOutline(grey, outline, fill);
    EXPECT_TRUE(tile.rects.empty());
    EXPECT_EQ(CountNonZero(grey), 0);

    PlainShapeTarget colour(16, 16, kShapeColourImageType, 0);
    FillShapeOutline(colour, outline, fill);
    ASSERT_EQ(tile.rects.size(), 4u); // one run per row 4 .. 7
    for (size_t i = 0; i < tile.rects.size(); ++i)
        EXPECT_TRUE(tile.rects[i].Equals(ShortRect(4, static_cast<int16_t>(4 + i), 10, static_cast<int16_t>(5 + i))));
    EXPECT_EQ(CountNonZero(colour, 1), 6 * 4);
    EXPECT_TRUE(g_reportCodes.empty());

    SetCurrentPatternTileProvider(nullptr);
    PlainShapeTarget untouched(16, 16, kShapeColourImageType, 0);
    FillShapeOutline(untouched, outline, fill);
    ASSERT_EQ(g_reportCodes.size(), 1u);
    EXPECT_EQ(g_reportCodes[0], -kNoPatternTileString); // the status whose text is string 20107
    EXPECT_EQ(CountNonZero(untouched, 1), 0);
    SetReportErrorCodeHandler(nullptr);
    g_tile = nullptr;
}

// ---- Rotation engine switch -------------------------------------------------

namespace {

struct EngineLog {
    int begins = 0, runs = 0, ends = 0;
    int angle = 0;
} g_engine;

int FakeBegin(ShortRect* out, const ShortRect&, int, int, int angle, int, int, RotationSourceRows)
{
    ++g_engine.begins;
    g_engine.angle = angle;
    *out = ShortRect(0, 0, 33, 44);
    return 0;
}
int FakeRotate(uint8_t*, const ShortRect&)
{
    ++g_engine.runs;
    return -2;
}
void FakeEnd() { ++g_engine.ends; }

} // namespace

TEST(RotationEngineSwitch, ForwardsToTheTiledEngine)
{
    ShortRect out;
    EXPECT_EQ(StartRotationEngine(&out, ShortRect(0, 0, 10, 10), 256, 256, 450, 3, 2, nullptr), -1);
    StopRotationEngine();

    SetTiledRotationEngine(RotationEngineCalls{FakeBegin, FakeRotate, FakeEnd});
    EXPECT_EQ(StartRotationEngine(&out, ShortRect(0, 0, 10, 10), 256, 256, 450, 3, 2, nullptr), 0);
    EXPECT_EQ(SelectedRotationEngine(), kTiledRotationEngine);
    EXPECT_TRUE(out.Equals(ShortRect(0, 0, 33, 44)));
    EXPECT_EQ(g_engine.angle, 450);
    uint8_t pixels[16];
    EXPECT_EQ(RunRotationEngine(pixels, ShortRect(0, 0, 2, 2)), -2);
    StopRotationEngine();
    EXPECT_EQ(g_engine.begins, 1);
    EXPECT_EQ(g_engine.runs, 1);
    EXPECT_EQ(g_engine.ends, 1);
    SetTiledRotationEngine(RotationEngineCalls{});
}
