// The fill engine: colour, tint, pattern and gradient fills of a plane's
// selection rectangle, written through the selection mask.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "platform/testsupport/TempFolder.h"
#include "services/EngineServices.h"
#include "services/Status.h"
#include "tools/CapturedPattern.h"
#include "tools/FillEngine.h"

namespace {

// Collects the reported code and detail pairs. It stands at namespace scope because the handler
// that fills it captures nothing and could not reach a fixture member; SetUp empties it.
std::vector<std::pair<int16_t, int16_t>> g_fillEngineReports;

// Image supplies a wholly selected plane of one value; a test then narrows the mask or paints
// pixels, calls FillPlaneRect and compares what ReadPlanePixels returns. The fill engine works on
// the plane directly here, with no window, undo or journal involved.
class FillEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill"), 256);
        ASSERT_TRUE(memory_->Started());
        g_fillEngineReports.clear();
        SetReportErrorCodeHandler([](int16_t code, int16_t detail) { g_fillEngineReports.emplace_back(code, detail); });
        // FillPlaneRect has no midpoint argument, so its gradients depend on this setting kept
        // outside the call. At 50 the change is proportional to the distance, which the gradient
        // tests count on.
        SetGradientMidpoint(50);
    }
    void TearDown() override
    {
        SetReportErrorCodeHandler(nullptr);
        // Captured patterns are held apart from the images and are freed while engine memory is
        // still running.
        FreeCapturedPatterns();
        for (ImageDescriptorRecord* image : images_) {
            FreeSelectionOutline(image);
            // Freeing the pixels reads planes[0] and the serial from the descriptor, so the
            // descriptor itself has to go last.
            FreeImagePixels(&image->planes[0], 0, image->serial);
            FreeImageDescriptor(image);
        }
        memory_.reset();
    }

    // A wholly selected image of one value.
    ImageDescriptorRecord* Image(int depth, int type, int width, int height, uint8_t value)
    {
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, width, height, value);
        images_.push_back(image);
        // The command selects the whole mask, and the rectangle is then set to match. A fill is
        // bounded by the rectangle and weighted by the mask, so both have to cover the image.
        EXPECT_EQ(ApplySelectionMaskCommand(image, 0, kSelectAllCommand), 0);
        image->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        return image;
    }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    std::vector<ImageDescriptorRecord*> images_;
};

// Colours are four bytes wide because the same arguments also serve four-channel planes; on RGB
// planes the first three count.
const uint8_t kRed[4] = {255, 0, 0, 0};
const uint8_t kBlue[4] = {0, 0, 255, 0};
const uint8_t kBlack[4] = {0, 0, 0, 0};
const uint8_t kWhite[4] = {255, 255, 255, 0};

// Pixel (x, y) of bytes with `n` per pixel.
const uint8_t* At(const std::vector<uint8_t>& bytes, int width, int n, int x, int y)
{
    // For width 8 and three bytes per pixel, pixel (5, 2) starts at (2 * 8 + 5) * 3 = 63. The
    // bounds are not checked.
    return bytes.data() + (static_cast<size_t>(y) * width + x) * n;
}

TEST_F(FillEngineTest, ColourFillsWriteTheirBytesIntoTheChannelsOfTheCode)
{
    struct Case {
        int depth, type;
        uint16_t code;
        int16_t fill;
        std::vector<uint8_t> pixel; // what every pixel becomes
    };
    // The low bits of the code pick the channels: 0x02 the second, 0x04 the third, 0x87 all three
    // of RGB and 0x8F all four. Channels outside the code must keep their starting value 7.
    const Case cases[] = {
        {24, 3, 0x87, kFillForeground, {10, 20, 30}},
        {24, 3, 0x87, kFillBackground, {40, 50, 60}},
        // One channel of RGB: the colour's first byte into that channel.
        {24, 3, 0x02, kFillForeground, {7, 10, 7}},
        {24, 3, 0x04, kFillBackground, {7, 7, 40}},
        {32, 4, 0x8F, kFillForeground, {10, 20, 30, 99}},
        {8, 1, 0x81, kFillBackground, {40}},
    };
    const uint8_t fg[4] = {10, 20, 30, 99};
    const uint8_t bg[4] = {40, 50, 60, 77};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " " << c.code << " " << c.fill);
        // The starting value 7 occurs in neither colour, so an untouched channel cannot be
        // mistaken for a filled one.
        ImageDescriptorRecord* image = Image(c.depth, c.type, 9, 5, 7);
        ASSERT_EQ(FillPlaneRect(&image->planes[0], c.fill, nullptr, nullptr, 0, c.code, fg, bg), 0);
        const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
        for (size_t i = 0; i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], c.pixel[i % c.pixel.size()]) << i;
    }
}

TEST_F(FillEngineTest, OnlySelectedPixelsChangeAndPartlySelectedOnesBlend)
{
    ImageDescriptorRecord* image = Image(24, 3, 8, 4, 0);
    std::vector<uint8_t> mask(8 * 4, 0);
    mask[1 * 8 + 2] = 255; // (2, 1) wholly
    mask[2 * 8 + 5] = 128; // (5, 2) half
    ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
    ASSERT_EQ(TmmPutPlaneRect(mask.data(), 0, 0, 4, 8), kTmmOk);
    // Right and bottom are exclusive: the rectangle covers columns 2 to 5 and rows 1 to 2, just
    // enough to hold both masked pixels.
    image->planes[0].selection = ShortRect(2, 1, 6, 3);
    ASSERT_EQ(FillPlaneRect(&image->planes[0], kFillForeground, nullptr, nullptr, 0, 0x87, kWhite, kBlack), 0);
    const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // The first channel is enough, since white over black gives three equal channels.
            const uint8_t v = At(bytes, 8, 3, x, y)[0];
            if (x == 2 && y == 1) {
                EXPECT_EQ(v, 255);
            } else if (x == 5 && y == 2) {
                // White over black at mask 128 gives 255 * 128 / 255 = 128; the tolerance of 2
                // leaves room for rounding.
                EXPECT_NEAR(v, 128, 2);
            } else {
                EXPECT_EQ(v, 0) << x << "," << y;
            }
        }
}

TEST_F(FillEngineTest, TintFollowsLuminanceOnColourAndDoesNothingOnEightBits)
{
    ImageDescriptorRecord* grey = Image(8, 1, 6, 4, 90);
    // The tint on an 8-bit plane is reported as success, not as an error, and all 24 pixels stay
    // at 90.
    EXPECT_EQ(FillPlaneRect(&grey->planes[0], kFillTint, nullptr, nullptr, 0, 0x81, kRed, kBlack), 0);
    EXPECT_EQ(ReadPlanePixels(grey->planes[0]), std::vector<uint8_t>(24, 90));

    // Dark and light grey pixels take a red tint, keeping their order of
    // brightness.
    ImageDescriptorRecord* rgb = Image(24, 3, 2, 1, 0);
    WritePlanePixels(rgb->planes[0], {60, 60, 60, 200, 200, 200});
    ASSERT_EQ(FillPlaneRect(&rgb->planes[0], kFillTint, nullptr, nullptr, 0, 0x87, kRed, kBlack), 0);
    const std::vector<uint8_t> bytes = ReadPlanePixels(rgb->planes[0]);
    // More red than green shows that the tint took hold on both pixels, and the last check that
    // the pixel which was 60 stays darker than the one which was 200. Exact values are left open.
    EXPECT_GT(bytes[0], bytes[1]);
    EXPECT_GT(bytes[3], bytes[4]);
    EXPECT_LT(bytes[0], bytes[3]);
}

TEST_F(FillEngineTest, WithoutACapturedPatternThePatternFillReportsOnce)
{
    ImageDescriptorRecord* image = Image(24, 3, 4, 4, 33);
    EXPECT_EQ(FillPlaneRect(&image->planes[0], kFillPattern, nullptr, nullptr, 0, 0x87, kRed, kBlack),
              kFillNoPattern);
    // The list must hold exactly one pair, with the status as both code and detail. A report per
    // row or tile would fail here.
    EXPECT_EQ(g_fillEngineReports, (std::vector<std::pair<int16_t, int16_t>>{{kFillNoPattern, kFillNoPattern}}));
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), std::vector<uint8_t>(48, 33));
}

TEST_F(FillEngineTest, PatternFillsTileFromTheCapturedPhaseWithTheirOwnPixelSize)
{
    for (const int depth : {24, 32}) {
        SCOPED_TRACE(depth);
        const int n = depth / 8;
        ImageDescriptorRecord* source = Image(depth, depth == 24 ? 3 : 4, 6, 6, 0);
        std::vector<uint8_t> bytes(36 * n);
        // Multiplying by 7 gives no repeat within 256 bytes, and the source has at most 36 * 4 =
        // 144. Every source byte is therefore distinct, and a wrong channel or offset cannot match
        // by chance.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        WritePlanePixels(source->planes[0], bytes);
        // Takes a tile 2 wide and 3 high at (1, 2). Success is 1 here, while FillPlaneRect answers
        // 0.
        ASSERT_EQ(CapturePattern(source->planes[0], 1, 2, 2, 3), 1);
        // Seven is a multiple of neither 2 nor 3, so tiles are cut off at the target's edges
        // whatever the phase.
        ImageDescriptorRecord* target = Image(depth, depth == 24 ? 3 : 4, 7, 7, 0);
        const uint16_t code = depth == 24 ? 0x87 : 0x8F;
        ASSERT_EQ(FillPlaneRect(&target->planes[0], kFillPattern, nullptr, nullptr, 0, code, kRed, kBlack), 0);
        const std::vector<uint8_t> filled = ReadPlanePixels(target->planes[0]);
        // The tile (taken at (1, 2)) repeats from its phase, every channel
        // of every pixel.
        CapturedPatternView view;
        ASSERT_EQ(GetCapturedPattern(depth, n, &view), 1);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) {
                // In C++ the remainder takes the sign of the dividend, so the period is added and
                // the remainder taken again. With x = 0 and a phase of 1, -1 % 2 is -1, then (-1 +
                // 2) % 2 = 1, and the source column is 2.
                const int sx = 1 + ((x - view.phaseX) % 2 + 2) % 2, sy = 2 + ((y - view.phaseY) % 3 + 3) % 3;
                for (int c = 0; c < n; ++c)
                    ASSERT_EQ(At(filled, 7, n, x, y)[c], At(bytes, 6, n, sx, sy)[c]) << x << "," << y << "," << c;
            }
    }
}

TEST_F(FillEngineTest, RadialGradientsEndInTheEndColourBeyondTheEndPoint)
{
    ImageDescriptorRecord* image = Image(24, 3, 40, 30, 0);
    // The two points are 10 apart, which makes the radius 10.
    const ShortPoint s(10, 10), e(20, 10);
    ASSERT_EQ(FillPlaneRect(&image->planes[0], kFillRadialGradient, &s, &e, kGradientModelRgb, 0x87, kBlack, kWhite),
              0);
    const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // Squared distances avoid a root: beyond the end point means more than 10 * 10 = 100.
            // Pixels exactly on the circle are left unchecked.
            const int d2 = (x - 10) * (x - 10) + (y - 10) * (y - 10);
            const uint8_t v = At(bytes, 40, 3, x, y)[0];
            if (d2 > 100) {
                ASSERT_EQ(v, 255) << x << "," << y;
            }
        }
    EXPECT_EQ(At(bytes, 40, 3, 10, 10)[0], 0);
    // Five of ten pixels out is half the change, about 128. The next check takes the same distance
    // downwards, since the distance and not the direction decides.
    EXPECT_NEAR(At(bytes, 40, 3, 15, 10)[0], 128, 3);
    EXPECT_NEAR(At(bytes, 40, 3, 10, 15)[0], 128, 3);
}

TEST_F(FillEngineTest, LinearGradientsHoldTheStartColourBehindTheStartAndTheEndColourBeyondTheEnd)
{
    struct Case {
        ShortPoint s, e;
    };
    // The lines run right, left, down and on a slant, so a sign error or swapped axes shows in at
    // least one of them.
    for (const Case& c : {Case{{10, 5}, {30, 5}}, Case{{30, 5}, {10, 5}}, Case{{20, 0}, {20, 19}},
                          Case{{10, 2}, {30, 12}}}) {
        SCOPED_TRACE(testing::Message() << c.s.x << "," << c.s.y << " -> " << c.e.x << "," << c.e.y);
        ImageDescriptorRecord* image = Image(24, 3, 40, 20, 0);
        ASSERT_EQ(FillPlaneRect(&image->planes[0], kFillLinearGradient, &c.s, &c.e, kGradientModelRgb, 0x87, kRed,
                                kBlue),
                  0);
        const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
        const int dx = c.e.x - c.s.x, dy = c.e.y - c.s.y;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                // The dot product projects the pixel onto the line, with 0 at the start and the
                // squared length at the end. For (10, 2) to (30, 12) the squared length is 500,
                // and pixel (20, 7) gives 10 * 20 + 5 * 10 = 250, halfway.
                const int dot = (x - c.s.x) * dx + (y - c.s.y) * dy;
                const uint8_t* p = At(bytes, 40, 3, x, y);
                if (dot <= 0) {
                    ASSERT_EQ(p[0], 255) << x << "," << y;
                } else if (dot >= dx * dx + dy * dy) {
                    ASSERT_EQ(p[2], 255) << x << "," << y;
                }
                // Green is 0 in both end colours, so an RGB blend has to leave it 0 at every
                // pixel.
                ASSERT_EQ(p[1], 0);
            }
        // Along the line the red falls as the blue rises.
        const uint8_t* mid = At(bytes, 40, 3, (c.s.x + c.e.x) / 2, (c.s.y + c.e.y) / 2);
        // The tolerance covers midpoints rounded to whole pixels: from row 0 to row 19 the middle
        // is row 9, where 9 / 19 of the change leaves red near 134.
        EXPECT_NEAR(mid[0], 128, 16);
        EXPECT_NEAR(mid[2], 128, 16);
    }
}

TEST_F(FillEngineTest, AHueGradientFromRedToRedRunsThroughTheWholeRainbow)
{
    for (const int16_t model : {kGradientModelHueDown, kGradientModelHueUp}) {
        SCOPED_TRACE(model);
        ImageDescriptorRecord* image = Image(24, 3, 256, 1, 0);
        const ShortPoint s(0, 0), e(255, 0);
        // Both end colours are red, so a blend in RGB would be flat. Other hues can come from the
        // hue model alone.
        ASSERT_EQ(FillPlaneRect(&image->planes[0], kFillLinearGradient, &s, &e, model, 0x87, kRed, kRed), 0);
        const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
        // Red at both ends, and on the way the green and the blue pixels.
        EXPECT_GT(bytes[0], 240);
        EXPECT_GT(bytes[255 * 3], 200);
        std::set<int> dominant;
        // A pixel counts when one channel is above 200 and the other two are below 60; mixtures
        // such as yellow count for none. The set does not record the order of the hues, so the
        // same check serves both directions.
        for (int x = 0; x < 256; ++x) {
            const uint8_t* p = At(bytes, 256, 3, x, 0);
            if (p[0] > 200 && p[1] < 60 && p[2] < 60)
                dominant.insert(0);
            if (p[1] > 200 && p[0] < 60 && p[2] < 60)
                dominant.insert(1);
            if (p[2] > 200 && p[0] < 60 && p[1] < 60)
                dominant.insert(2);
        }
        EXPECT_EQ(dominant, (std::set<int>{0, 1, 2}));
    }
}

TEST_F(FillEngineTest, TheMidpointPlacesHalfTheChange)
{
    // Position and length are both scaled by 64 and their ratio gives the result: 250 of 1000 at
    // midpoint 50 is 250 * 256 / 1000 = 64.
    const int64_t length = 1000 << 6;
    // Midpoint 50: proportional to the distance.
    for (const int d : {0, 100, 250, 500, 750, 999})
        EXPECT_NEAR(GradientPosition(int64_t{d} << 6, length, 50), d * 256 / 1000, 1) << d;
    // Midpoint 10: half the change in the first tenth.
    EXPECT_NEAR(GradientPosition(int64_t{100} << 6, length, 10), 128, 1);
    EXPECT_NEAR(GradientPosition(int64_t{50} << 6, length, 10), 64, 1);
    // Past the midpoint the second half of the change spreads over the remaining 900: (550 - 100)
    // / 900 is one half, so 128 + 64 = 192.
    EXPECT_NEAR(GradientPosition(int64_t{550} << 6, length, 10), 192, 1);
    // The scale ends at 256, not 255, so a position does not fit a byte.
    EXPECT_EQ(GradientPosition(length, length, 10), 256);
    EXPECT_EQ(GradientPosition(0, 0, 50), 256); // no length: the end colour
}

TEST_F(FillEngineTest, IntegerSquareRootsAreExact)
{
    // An exact root r satisfies r * r <= v < (r + 1) * (r + 1): 99 gives 9, while 100 and 101 give
    // 10. For 4294967295 the root is 65535 and the upper product is 65536 squared, which would
    // wrap to 0 in 32 bits, so the products are widened.
    for (const uint64_t v : {0ull, 1ull, 2ull, 3ull, 4ull, 99ull, 100ull, 101ull, 4294967295ull, 1ull << 40})
        EXPECT_TRUE(uint64_t{FillIntegerSqrt(v)} * FillIntegerSqrt(v) <= v &&
                    (uint64_t{FillIntegerSqrt(v)} + 1) * (FillIntegerSqrt(v) + 1) > v)
            << v;
}

} // namespace
