// Captured pattern tiles: the selection or the 32 x 32 square round a point
// becomes the tile of the image's depth, with the phase that keeps it
// aligned to where it was taken.
#include "tools/CapturedPattern.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/image/ImageRegistry.h"
#include "imaging/tests/EngineTestSupport.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Memory.h"
#include "services/EngineServices.h"

namespace {

std::vector<int16_t> g_cpReported;
void CpNoteReport(int16_t code, int16_t) { g_cpReported.push_back(code); }

class CapturedPatternTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(memory_.Started());
        FreeCapturedPatterns();
        g_cpReported.clear();
        SetReportErrorCodeHandler(CpNoteReport);
    }
    void TearDown() override
    {
        FreeCapturedPatterns();
        SetReportErrorCodeHandler(nullptr);
        for (ImageDescriptorRecord* image : images_) {
            FreeImagePixels(&image->planes[0], 0, image->serial);
            FreeImageDescriptor(image);
        }
    }
    // A grey image whose pixel (x, y) holds x + 3 y (low byte).
    ImageDescriptorRecord* Ramp(int width, int height, int type = kImageTypeGrey)
    {
        ImageDescriptorRecord* image = MakeFilledImage(8, type, width, height, 0);
        std::vector<uint8_t> bytes(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bytes[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(x + 3 * y);
        WritePlanePixels(image->planes[0], bytes);
        images_.push_back(image);
        return image;
    }
    // The tile's pixels, checked against the ramp from (left, top).
    static void ExpectRampTile(int left, int top, int width, int height)
    {
        CapturedPatternView tile;
        ASSERT_EQ(GetCapturedPattern(8, 1, &tile), 1);
        ASSERT_EQ(tile.width, width);
        ASSERT_EQ(tile.height, height);
        const auto* pixels = static_cast<const uint8_t*>(GlobalLock(tile.pixels));
        ASSERT_NE(pixels, nullptr);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(pixels[y * width + x], static_cast<uint8_t>(left + x + 3 * (top + y))) << x << "," << y;
        GlobalUnlock(tile.pixels);
    }

    vl::test::TempFolder temp_{"vlpattern."};
    ScopedEngineMemory memory_{temp_.Path("spill"), 64};
    std::vector<ImageDescriptorRecord*> images_;
};

// The largest selection is taken; one pixel wider is refused with -7010 and
// the tile taken before stays.
TEST_F(CapturedPatternTest, SelectionsUpTo32PixelsBecomeTheTile)
{
    ImageDescriptorRecord* image = Ramp(60, 50);
    image->planes[0].selection = ShortRect(4, 6, 36, 38);
    EXPECT_EQ(CapturePatternFromSelection(image->planes[0]), 1);
    ExpectRampTile(4, 6, 32, 32);
    image->planes[0].selection = ShortRect(0, 0, 33, 32);
    EXPECT_EQ(CapturePatternFromSelection(image->planes[0]), 0);
    EXPECT_EQ(g_cpReported, std::vector<int16_t>{kStatusPatternTooLarge});
    ExpectRampTile(4, 6, 32, 32);
}

// The square round the point is kept inside the plane, and cut to a plane
// smaller than 32 pixels.
TEST_F(CapturedPatternTest, TheSquareRoundAPointStaysInsideThePlane)
{
    struct Case {
        int width, height, x, y;
        int left, top, tileWidth, tileHeight;
    };
    const Case cases[] = {
        {100, 100, 3, 3, 0, 0, 32, 32},      {100, 100, 99, 99, 68, 68, 32, 32},
        {100, 100, 50, 40, 34, 24, 32, 32},  {20, 12, 5, 5, 0, 0, 20, 12},
        {20, 100, 19, 99, 0, 68, 20, 32},
    };
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = Ramp(c.width, c.height);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.x << "," << c.y);
        EXPECT_EQ(CapturePatternAt(image->planes[0], c.x, c.y), 1);
        ExpectRampTile(c.left, c.top, c.tileWidth, c.tileHeight);
    }
    EXPECT_TRUE(g_cpReported.empty());
}

// The phase is (left - 1) and (top - 1) modulo the tile, truncating: a tile
// at the left edge has phase -1.
TEST_F(CapturedPatternTest, ThePhaseKeepsTheTileAlignedWithItsPlace)
{
    ImageDescriptorRecord* image = Ramp(60, 50);
    struct Case {
        ShortRect rect;
        int16_t phaseX, phaseY;
    };
    const Case cases[] = {
        {ShortRect(10, 20, 18, 28), 1, 3},
        {ShortRect(0, 0, 8, 8), -1, -1},
        {ShortRect(33, 7, 41, 12), 0, 1}, // 8 x 5
    };
    for (const Case& c : cases) {
        image->planes[0].selection = c.rect;
        ASSERT_EQ(CapturePatternFromSelection(image->planes[0]), 1);
        CapturedPatternView tile;
        ASSERT_EQ(GetCapturedPattern(8, 1, &tile), 1);
        EXPECT_EQ(tile.phaseX, c.phaseX) << c.rect.left;
        EXPECT_EQ(tile.phaseY, c.phaseY) << c.rect.top;
    }
}

// One tile per depth: an indexed 8-bit image has none even while the grey
// tile exists, and an 8-bit tile is given for one channel only.
TEST_F(CapturedPatternTest, IndexedImagesHaveNoPattern)
{
    ImageDescriptorRecord* grey = Ramp(40, 40);
    ImageDescriptorRecord* indexed = Ramp(40, 40, kImageTypeIndexed);
    ASSERT_EQ(CapturePatternAt(grey->planes[0], 10, 10), 1);
    EXPECT_EQ(HasCapturedPattern(grey), 1);
    EXPECT_EQ(HasCapturedPattern(indexed), 0);
    EXPECT_EQ(GetCapturedPattern(8, 3, nullptr), 0);
    EXPECT_EQ(GetCapturedPattern(24, 3, nullptr), 0);
    EXPECT_EQ(GetCapturedPattern(16, 1, nullptr), 0);
}

} // namespace
