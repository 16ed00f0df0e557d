#include <gtest/gtest.h>

#include <vector>

#include "imaging/raster/TmmShapeTarget.h"
#include "imaging/tests/TmmTestSupport.h"

// The same filled rectangle drawn into plain memory and into a tiled colour
// image (spanning more than one tile) gives the same pixels, channel by
// channel, and the mask plane receives shapes drawn into the mask.
TEST_F(TmmTest, ShapesInTiledImagesMatchPlainMemory)
{
    Start(8);
    const int16_t w = 300, h = 90;
    const int16_t image = TmmCreateImage(h, w, 0, 0, 8, 0x87);
    ASSERT_GT(image, 0);
    TmmShapeTarget tiled(image, kShapeColourImageType);
    ASSERT_EQ(tiled.Width(), w);
    ASSERT_EQ(tiled.Height(), h);
    PlainShapeTarget plain(w, h, kShapeColourImageType, 0);

    ShapeDescription shape;
    shape.kind = kShapeStyledEllipse;
    shape.bounds = ShortRect(200, 10, 290, 80);
    shape.outlined = 1;
    shape.penWidth = 50;
    shape.penColour[0] = 250;
    shape.solidFill = 1;
    shape.fillColour[0] = 10;
    shape.fillColour[1] = 20;
    shape.fillColour[2] = 30;
    RasterizeShape(tiled, shape, false);
    RasterizeShape(plain, shape, false);

    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
    ASSERT_EQ(TmmSelectImage(image), image);
    ASSERT_EQ(TmmGetPixelRect8(pixels.data(), 0, 0, h, w, 0x07), kTmmOk);
    int differing = 0, painted = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t v = pixels[(static_cast<size_t>(y) * w + x) * 3 + c];
                differing += v != plain.At(x, y, c);
                painted += v != 0;
            }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(painted, 1000);
    EXPECT_EQ(plain.At(245, 45, 1), 20); // the fill inside

    shape.kind = kShapeRectangle;
    shape.outlined = 0;
    shape.fillColour[0] = 255;
    shape.bounds = ShortRect(250, 20, 270, 40);
    RasterizeShape(tiled, shape, true);
    uint8_t mask = 0;
    ASSERT_EQ(TmmSelectImage(static_cast<int16_t>(image + 7)), image + 7);
    ASSERT_EQ(TmmGetPlaneRect8(&mask, 30, 260, 1, 1, 1), kTmmOk);
    EXPECT_EQ(mask, 255);
    ASSERT_EQ(TmmGetPlaneRect8(&mask, 30, 240, 1, 1, 1), kTmmOk);
    EXPECT_EQ(mask, 0);
}
