#include <gtest/gtest.h>

#include <vector>

#include "imaging/raster/TmmShapeTarget.h"
#include "imaging/tests/TmmTestSupport.h"

namespace {

// A colour image as the planes get them: channels filled with `fill`, and a
// mask plane selecting everything.
int16_t ColourImage(int16_t width, int16_t height, uint8_t fill)
{
    const int16_t image = TmmCreateImage(height, width, fill, 0, 8, 0x87);
    if (image <= 0 || TmmSelectImage(static_cast<int16_t>(image + 7)) < 0 ||
        TmmFillPlaneRect(255, 0, 0, height, width) != kTmmOk)
        return -1;
    return image;
}

std::vector<uint8_t> TiledImagePixels(int16_t image, int16_t width, int16_t height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    EXPECT_EQ(TmmSelectImage(image), image);
    EXPECT_EQ(TmmGetPixelRect8(pixels.data(), 0, 0, height, width, 0x07), kTmmOk);
    return pixels;
}

ShapeDescription FilledRectangle(ShortRect bounds, uint8_t red, uint8_t green, uint8_t blue)
{
    ShapeDescription shape;
    shape.kind = kShapeRectangle;
    shape.bounds = bounds;
    shape.solidFill = 1;
    shape.fillColour[0] = red;
    shape.fillColour[1] = green;
    shape.fillColour[2] = blue;
    return shape;
}

} // namespace

// The same shapes drawn into plain memory and into a tiled colour image
// (many tiles, with a budget that makes pages spill) give the same pixels,
// channel by channel, and the mask plane receives shapes drawn into the mask.
TEST_F(TmmTest, ShapesInTiledImagesMatchPlainMemory)
{
    Start(8, 200, 200);
    const int16_t w = 700, h = 400;
    const int16_t image = ColourImage(w, h, 0);
    ASSERT_GT(image, 0);
    TmmShapeTarget tiled(image, kShapeColourImageType);
    ASSERT_EQ(tiled.Width(), w);
    ASSERT_EQ(tiled.Height(), h);
    PlainShapeTarget plain(w, h, kShapeColourImageType, 0);

    ShapeDescription shape = FilledRectangle(ShortRect(200, 10, 690, 380), 10, 20, 30);
    shape.kind = kShapeStyledEllipse;
    shape.outlined = 1;
    shape.penWidth = 50;
    shape.penColour[0] = 250;
    RasterizeShape(tiled, shape, false);
    RasterizeShape(plain, shape, false);
    const ShortPoint points[4] = {ShortPoint(5, 5), ShortPoint(300, 390), ShortPoint(600, 20), ShortPoint(5, 5)};
    ShapeDescription polygon;
    polygon.kind = kShapePolygon;
    polygon.points = points;
    polygon.pointCount = 4;
    polygon.bounds = ShortRect(5, 5, 600, 390);
    polygon.solidFill = 1;
    polygon.fillStyle = kShapeFillHorizontal;
    polygon.fillColour[1] = 255;
    polygon.outlined = 1;
    polygon.penWidth = 35;
    polygon.penColour[2] = 180;
    RasterizeShape(tiled, polygon, false);
    RasterizeShape(plain, polygon, false);

    const std::vector<uint8_t> pixels = TiledImagePixels(image, w, h);
    int differing = 0, painted = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t v = pixels[(static_cast<size_t>(y) * w + x) * 3 + c];
                differing += v != plain.At(x, y, c);
                painted += v != 0;
            }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(painted, 100000);
    EXPECT_EQ(plain.At(650, 195, 1), 20); // the ellipse's fill, beside the polygon
    EXPECT_GT(TmmGetStatusBlock()->spillSlotsUsed[0], 0);

    shape = FilledRectangle(ShortRect(250, 20, 270, 40), 255, 0, 0);
    RasterizeShape(tiled, shape, true);
    uint8_t mask = 0;
    ASSERT_EQ(TmmSelectImage(static_cast<int16_t>(image + 7)), image + 7);
    ASSERT_EQ(TmmGetPlaneRect8(&mask, 30, 260, 1, 1, 1), kTmmOk);
    EXPECT_EQ(mask, 255);
    ExpectConsistent();
}

// Shapes are painted through the selection: where the mask plane is 0
// nothing changes, where it is 255 the shape's colour is taken, and a soft
// mask blends the two by its weight. A shape drawn into the mask plane is
// written there as it is.
TEST_F(TmmTest, ShapesChangeOnlyWhatIsSelected)
{
    Start(16);
    const int16_t w = 300, h = 80;
    const int16_t image = ColourImage(w, h, 40);
    ASSERT_GT(image, 0);
    // Columns 0 .. 99 unselected, 100 .. 199 half selected, 200 .. selected.
    std::vector<uint8_t> selection(static_cast<size_t>(w) * h, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 200; ++x)
            selection[static_cast<size_t>(y) * w + x] = x < 100 ? 0 : 128;
    ASSERT_EQ(TmmSelectImage(static_cast<int16_t>(image + 7)), image + 7);
    ASSERT_EQ(TmmPutPlaneRect8(selection.data(), 0, 0, h, w, 1), kTmmOk);
    {
        TmmShapeTarget target(image, kShapeColourImageType);
        RasterizeShape(target, FilledRectangle(ShortRect(0, 0, w, h), 240, 140, 40), false);
    }
    const std::vector<uint8_t> pixels = TiledImagePixels(image, w, h);
    auto at = [&](int x, int y, int c) { return pixels[(static_cast<size_t>(y) * w + x) * 3 + c]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 100; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(at(x, y, c), 40) << x << "," << y;
    // Weight 129 of 256 towards the new colour.
    EXPECT_EQ(at(150, 40, 0), (40 * 127 + 240 * 129) / 256);
    EXPECT_EQ(at(150, 40, 1), (40 * 127 + 140 * 129) / 256);
    EXPECT_EQ(at(150, 40, 2), 40);
    EXPECT_EQ(at(250, 40, 0), 240);
    EXPECT_EQ(at(250, 40, 1), 140);

    // An unselected image keeps every pixel; the mask plane still takes a
    // shape drawn into it.
    const int16_t none = TmmCreateImage(h, w, 40, 0, 8, 0x87);
    ASSERT_GT(none, 0);
    ASSERT_EQ(TmmSelectImage(static_cast<int16_t>(none + 7)), none + 7);
    ASSERT_EQ(TmmFillPlaneRect(0, 0, 0, h, w), kTmmOk);
    {
        TmmShapeTarget target(none, kShapeColourImageType);
        RasterizeShape(target, FilledRectangle(ShortRect(10, 10, 290, 70), 240, 140, 40), false);
        RasterizeShape(target, FilledRectangle(ShortRect(20, 20, 40, 40), 255, 0, 0), true);
    }
    EXPECT_EQ(TiledImagePixels(none, w, h), std::vector<uint8_t>(static_cast<size_t>(w) * h * 3, 40));
    uint8_t mask = 0;
    ASSERT_EQ(TmmSelectImage(static_cast<int16_t>(none + 7)), none + 7);
    ASSERT_EQ(TmmGetPlaneRect8(&mask, 30, 30, 1, 1, 1), kTmmOk);
    EXPECT_EQ(mask, 255);

    // An image without a mask plane is all selected.
    const int16_t bare = TmmCreateImage(h, w, 40, 0, 8, 0x07);
    ASSERT_GT(bare, 0);
    {
        TmmShapeTarget target(bare, kShapeColourImageType);
        RasterizeShape(target, FilledRectangle(ShortRect(10, 10, 290, 70), 240, 140, 40), false);
    }
    EXPECT_EQ(TiledImagePixels(bare, w, h)[(static_cast<size_t>(40) * w + 150) * 3], 240);
    ExpectConsistent();
}

// On a tiled picture 6000 pixels wide a shape on its right part lands where
// it is drawn, as in plain memory, and nothing is drawn at its left.
TEST_F(TmmTest, ShapesOnTheRightOfAWideTiledPictureMatchPlainMemory)
{
    Start(400, 200, 200);
    const int16_t w = 6000, h = 160;
    const int16_t image = ColourImage(w, h, 0);
    ASSERT_GT(image, 0);
    TmmShapeTarget tiled(image, kShapeColourImageType);
    PlainShapeTarget plain(w, h, kShapeColourImageType, 0);
    ShapeDescription shape = FilledRectangle(ShortRect(5000, 10, 5900, 150), 10, 20, 30);
    shape.kind = kShapeEllipse;
    shape.outlined = 1;
    shape.penWidth = 50;
    shape.penColour[0] = 250;
    RasterizeShape(tiled, shape, false);
    RasterizeShape(plain, shape, false);

    const std::vector<uint8_t> pixels = TiledImagePixels(image, w, h);
    int differing = 0, painted = 0, left = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const uint8_t v = pixels[(static_cast<size_t>(y) * w + x) * 3 + c];
                differing += v != plain.At(x, y, c);
                painted += v != 0;
                left += x < 4990 && v != 0;
            }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(painted, 100000);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(plain.At(5450, 80, 1), 20); // the fill at the middle
    EXPECT_EQ(plain.At(5000, 80, 0), 250); // the pen at the left end
    ExpectConsistent();
}
