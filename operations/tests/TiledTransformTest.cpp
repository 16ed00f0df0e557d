// The scale-and-turn transform between tiled images: the sizes it computes,
// the signs-only mapping of a quarter turn, corners a turn leaves alone and
// edges an unturned request replicates, pre-reduction of halving, five-byte
// planes with their mask, refused scales, cancel, and a turn of a smooth
// gradient beside ImageMagick's bilinear distortion.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "formats/testsupport/CodecTestSupport.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/RotationEngine.h"
#include "imaging/tests/TmmTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "operations/geometry/TiledTransform.h"
#include "platform/win/Clock.h"
#include "platform/win/System.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// A rectangle as its four sides, for comparing.
std::vector<int> Sides(const ShortRect& r) { return {r.left, r.top, r.right, r.bottom}; }

class TiledTransformTest : public TmmTest {
protected:
    void SetUp() override
    {
        TmmTest::SetUp();
        Start(256, 256, 256);
        InstallTiledTransform();
        SetTransformSampling(2);
    }
    void TearDown() override
    {
        SetImageOperationServices(nullptr);
        SetTiledRotationEngine(RotationEngineCalls{});
        ResetProgress();
        TmmTest::TearDown();
    }
    static int Bytes(uint8_t layout) { return std::popcount(static_cast<unsigned>(layout)); }
    static int16_t Image(int rows, int columns, uint8_t layout, uint8_t fill)
    {
        const int16_t handle =
            TmmCreateImage(static_cast<int16_t>(rows), static_cast<int16_t>(columns), fill, 0, 8, layout);
        EXPECT_GT(handle, 0);
        return handle;
    }
    static std::vector<uint8_t> Get(int16_t handle, uint8_t layout, int rows, int columns)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(rows) * columns * Bytes(layout));
        EXPECT_GE(TmmSelectImage(handle), 0);
        EXPECT_EQ(TmmGetPixelRect(bytes.data(), 0, 0, rows, columns, layout), kTmmOk);
        return bytes;
    }
    static void Put(int16_t handle, uint8_t layout, const std::vector<uint8_t>& bytes, int rows, int columns)
    {
        ASSERT_GE(TmmSelectImage(handle), 0);
        ASSERT_EQ(TmmPutPixelRect(bytes.data(), 0, 0, rows, columns, layout), kTmmOk);
    }
    // The whole of a source image into a destination image, centred.
    static int16_t Transform(int16_t source, int16_t destination, uint8_t layout, int width, int height,
                             int destinationWidth, int destinationHeight, int xScale, int yScale, int angle,
                             ShortRect* size = nullptr)
    {
        ShortRect out;
        const ShortRect clip(0, 0, static_cast<int16_t>(destinationWidth), static_cast<int16_t>(destinationHeight));
        return TiledTransformRegion(source, layout, destination, layout,
                                    ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)),
                                    size ? size : &out, &clip, EighthsPoint(destinationWidth * 4, destinationHeight * 4),
                                    xScale, yScale, angle, 0);
    }
};

TEST_F(TiledTransformTest, ComputeOnlyGivesTheSizeWithoutTouchingImages)
{
    struct Case {
        int width, height, xScale, yScale, angle;
        ShortRect clip;
        int16_t wantWidth, wantHeight;
    };
    const Case cases[] = {
        // 1:1 unturned: one step up, w + w / 256 by h + h / 256, then the clip.
        {1000, 700, 256, 256, 0, ShortRect(0, 0, 4000, 4000), 1003, 702},
        {1000, 700, 256, 256, 0, ShortRect(0, 0, 1000, 700), 1000, 700},
        {255, 300, 256, 256, 0, ShortRect(0, 0, 4000, 4000), 255, 301},
        {1000, 700, 128, 512, 0, ShortRect(0, 0, 4000, 4000), 503, 1402},
        // Turned sizes are the bounds of the turned block and ignore the clip.
        {300, 200, 256, 256, 900, ShortRect(0, 0, 10, 10), 200, 300},
        {300, 200, 256, 256, 1800, ShortRect(0, 0, 10, 10), 300, 200},
        {100, 100, 256, 256, 450, ShortRect(0, 0, 10, 10), 140, 140},
    };
    for (const Case& c : cases) {
        ShortRect size(5, 5, 5, 5);
        EXPECT_EQ(TiledTransformRegion(0, 0, 0, 0, ShortRect(0, 0, c.width, c.height), &size, &c.clip,
                                       EighthsPoint(0, 0), c.xScale, c.yScale, c.angle, 1),
                  0);
        EXPECT_EQ(Sides(size), Sides(ShortRect(0, 0, c.wantWidth, c.wantHeight)))
            << c.width << "x" << c.height << " scale " << c.xScale << "/" << c.yScale << " angle " << c.angle;
    }
}

TEST_F(TiledTransformTest, RefusesScalesBelowOneAndHoldsTheInverseOfTheSmallestInFullWidth)
{
    ShortRect size;
    const ShortRect clip(0, 0, 100, 100);
    for (int scale : {0, -1, -256}) {
        EXPECT_EQ(TiledTransformRegion(0, 0, 0, 0, ShortRect(0, 0, 10, 10), &size, &clip, EighthsPoint(0, 0), scale,
                                       256, 450, 1),
                  kTransformBadRequest);
        EXPECT_EQ(TiledTransformRegion(0, 0, 0, 0, ShortRect(0, 0, 10, 10), &size, &clip, EighthsPoint(0, 0), 256,
                                       scale, 0, 1),
                  kTransformBadRequest);
    }
    // Scales 1 and 2 give inverse scales of 65536 and 32769: 256 and 128
    // source pixels per destination pixel, never a wrapped 16-bit value.
    ASSERT_EQ(BeginRotation(&size, ShortRect(0, 0, 512, 512), 1, 2, 0, 1, 2, nullptr), 0);
    EXPECT_EQ(RotationShrinkStep(0), 256);
    EXPECT_EQ(RotationShrinkStep(1), 128);
    EXPECT_EQ(Sides(size), Sides(ShortRect(0, 0, 2, 4)));
    EndRotation();

    // A real 1:512 reduction of a flat picture stays flat.
    const int16_t source = Image(512, 512, 0x01, 77);
    const int16_t destination = Image(4, 4, 0x01, 0);
    ASSERT_EQ(Transform(source, destination, 0x01, 512, 512, 4, 4, 1, 1, 0), 0);
    for (uint8_t b : Get(destination, 0x01, 4, 4))
        EXPECT_EQ(b, 77);
}

TEST_F(TiledTransformTest, QuarterTurnMapsBySignsOnly)
{
    // 900 has a zero cosine: each destination pixel (x, y) takes the source
    // pixel at row H - x, column y exactly (nearest or interpolated: the
    // fractions are 0). Column 0 maps to row H, outside the source, and is
    // left as it was.
    const int W = 7, H = 5;
    const int16_t source = Image(H, W, 0x07, 0);
    std::vector<uint8_t> pixels(W * H * 3);
    std::mt19937 random(3);
    for (uint8_t& b : pixels)
        b = static_cast<uint8_t>(random());
    Put(source, 0x07, pixels, H, W);
    for (int sampling : {1, 2}) {
        SetTransformSampling(sampling);
        const int16_t destination = Image(W, H, 0x07, 9);
        ShortRect size;
        ASSERT_EQ(Transform(source, destination, 0x07, W, H, H, W, 256, 256, 900, &size), 0);
        EXPECT_EQ(Sides(size), Sides(ShortRect(0, 0, H, W)));
        const std::vector<uint8_t> out = Get(destination, 0x07, W, H);
        for (int y = 0; y < W; ++y)
            for (int x = 0; x < H; ++x)
                for (int k = 0; k < 3; ++k) {
                    const uint8_t want = x == 0 ? 9 : pixels[((H - x) * W + y) * 3 + k];
                    ASSERT_EQ(out[(y * H + x) * 3 + k], want) << "sampling " << sampling << " at " << x << "," << y;
                }
        TmmDeleteImage(destination);
    }
}

TEST_F(TiledTransformTest, TurnsLeaveOuterCornersAloneWhileUnturnedRequestsReplicateEdges)
{
    const int16_t source = Image(40, 40, 0x01, 10);
    // Doubling unturned reads past the last row and column: edge pixels,
    // not white, so the whole result stays 10.
    const int16_t doubled = Image(80, 80, 0x01, 200);
    ASSERT_EQ(Transform(source, doubled, 0x01, 40, 40, 80, 80, 512, 512, 0), 0);
    for (uint8_t b : Get(doubled, 0x01, 80, 80))
        ASSERT_EQ(b, 10);

    // A 45-degree turn of 40 x 40 is 56 x 56; its four corner triangles lie
    // outside the turned source and keep the destination's 200; the middle
    // is the source's 10.
    const int16_t turned = Image(56, 56, 0x01, 200);
    ShortRect size;
    ASSERT_EQ(Transform(source, turned, 0x01, 40, 40, 56, 56, 256, 256, 450, &size), 0);
    EXPECT_EQ(Sides(size), Sides(ShortRect(0, 0, 56, 56)));
    const std::vector<uint8_t> out = Get(turned, 0x01, 56, 56);
    for (int y : {0, 1, 2, 53, 54, 55})
        for (int x : {0, 1, 2, 53, 54, 55})
            EXPECT_EQ(out[y * 56 + x], 200) << x << "," << y;
    for (int y = 18; y < 38; ++y)
        for (int x = 18; x < 38; ++x)
            EXPECT_EQ(out[y * 56 + x], 10) << x << "," << y;
}

TEST_F(TiledTransformTest, HalvingPreReducesPairsBeforeSampling)
{
    // Columns alternate 0 and 200. Scale 128 gives a shrink step of 2: each
    // pair is reduced first. One or two channels take the pair's mean (100);
    // three to five take (mean + 3 x the pair's second pixel) >> 2 (175);
    // nearest takes the first pixel (0). Without the reduction the sampler
    // would land on single columns.
    struct Case {
        uint8_t layout;
        int sampling;
        uint8_t want;
    };
    const Case cases[] = {{0x01, 2, 100}, {0x07, 2, 175}, {0x01, 1, 0}, {0x07, 1, 0}};
    for (const Case& c : cases) {
        SetTransformSampling(c.sampling);
        const int n = Bytes(c.layout);
        const int16_t source = Image(64, 64, c.layout, 0);
        std::vector<uint8_t> pixels(64 * 64 * n);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                for (int k = 0; k < n; ++k)
                    pixels[(y * 64 + x) * n + k] = x % 2 ? 200 : 0;
        Put(source, c.layout, pixels, 64, 64);
        const int16_t destination = Image(32, 32, c.layout, 1);
        ASSERT_EQ(Transform(source, destination, c.layout, 64, 64, 32, 32, 127, 127, 0), 0);
        EXPECT_EQ(RotationShrinkStep(0), 2);
        const std::vector<uint8_t> out = Get(destination, c.layout, 32, 32);
        // Away from the last column, where the reduced tile ends.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(out[(y * 32 + x) * n], c.want) << int(c.layout) << "/" << c.sampling << " " << x << "," << y;
        TmmDeleteImage(source);
        TmmDeleteImage(destination);
    }
}

TEST_F(TiledTransformTest, FiveBytePlanesWithTheirMaskTransformAtOneToOneAndEnlarged)
{
    // A CMYK plane with its selection mask is five bytes a pixel: 64 x 64
    // blocks of it fill 20 KB, more than a 16 KB buffer would hold.
    for (int scale : {256, 512}) {
        const int16_t source = Image(90, 70, 0x8F, 0);
        std::vector<uint8_t> pixels(90 * 70 * 5);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(10 * (i % 5) + 1);
        Put(source, 0x8F, pixels, 90, 70);
        const int w = 70 * scale / 256, h = 90 * scale / 256;
        const int16_t destination = Image(h, w, 0x8F, 0);
        ASSERT_EQ(Transform(source, destination, 0x8F, 70, 90, w, h, scale, scale, 0), 0) << scale;
        const std::vector<uint8_t> out = Get(destination, 0x8F, h, w);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], 10 * (i % 5) + 1) << scale << " byte " << i;
    }
}

TEST_F(TiledTransformTest, RefusesLayoutsThatDoNotFitTheirImages)
{
    const int16_t rgb = Image(10, 10, 0x07, 0);
    const int16_t grey = Image(10, 10, 0x01, 0);
    ShortRect size;
    const ShortRect clip(0, 0, 10, 10);
    const ShortRect all(0, 0, 10, 10);
    EXPECT_EQ(TiledTransformRegion(rgb, 0x03, rgb, 0x03, all, &size, &clip, EighthsPoint(40, 40), 256, 256, 0, 0),
              kTransformBadRequest);
    EXPECT_EQ(TiledTransformRegion(rgb, 0x07, grey, 0x01, all, &size, &clip, EighthsPoint(40, 40), 256, 256, 0, 0),
              kTransformBadRequest);
    EXPECT_EQ(TiledTransformRegion(rgb, 0x07, rgb, 0x07, all, &size, &clip, EighthsPoint(40, 40), 256, 256, 0, 0), 0);
}

// One channel of a colour picture is moved on its own through the handle of
// its plane, as the flips and quarter turns move it; the layout must name
// the plane the handle addresses.
TEST_F(TiledTransformTest, AOneChannelLayoutMovesThePlaneItsHandleAddresses)
{
    const int16_t rgb = Image(10, 12, 0x07, 0);
    std::mt19937 random(31);
    std::vector<uint8_t> noise(10 * 12 * 3);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(random());
    Put(rgb, 0x07, noise, 10, 12);
    const int16_t turned = Image(16, 16, 0x07, 9);
    ASSERT_EQ(Transform(rgb, turned, 0x07, 12, 10, 16, 16, 256, 256, 450), 0);
    const std::vector<uint8_t> all = Get(turned, 0x07, 16, 16);
    for (int channel = 0; channel < 3; ++channel) {
        const uint8_t layout = static_cast<uint8_t>(1 << channel);
        const int16_t grey = Image(16, 16, 0x01, 9);
        ShortRect out;
        const ShortRect clip(0, 0, 16, 16);
        ASSERT_EQ(TiledTransformRegion(static_cast<int16_t>(rgb + channel), layout, grey, 0x01, ShortRect(0, 0, 12, 10),
                                       &out, &clip, EighthsPoint(64, 64), 256, 256, 450, 0),
                  0)
            << channel;
        const std::vector<uint8_t> one = Get(grey, 0x01, 16, 16);
        for (size_t at = 0; at < one.size(); ++at)
            ASSERT_EQ(one[at], all[at * 3 + channel]) << channel << " at " << at;
    }
    ShortRect out;
    const ShortRect clip(0, 0, 16, 16);
    const int16_t grey = Image(16, 16, 0x01, 9);
    EXPECT_EQ(TiledTransformRegion(rgb, 0x02, grey, 0x01, ShortRect(0, 0, 12, 10), &out, &clip, EighthsPoint(64, 64),
                                   256, 256, 450, 0),
              kTransformBadRequest);
}

TEST_F(TiledTransformTest, CancelKeepsTheBlocksWrittenSoFar)
{
    const int16_t source = Image(300, 300, 0x01, 50);
    const int16_t destination = Image(300, 300, 0x01, 0);
    // Escape waits for the transform's first look at the keyboard, after
    // its first block (an ended progress display looks at once).
    vl::platform::UseManualClock(100000);
    UpdateProgress(kProgressEnd, 0);
    PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(Transform(source, destination, 0x01, 300, 300, 300, 300, 256, 256, 0), kStatusAlreadyReported);
    UpdateProgress(kProgressEnd, 0);
    vl::platform::UseRealClock();
    const std::vector<uint8_t> out = Get(destination, 0x01, 300, 300);
    EXPECT_EQ(out[0], 50) << "the first block is kept";
    EXPECT_EQ(out[299 * 300 + 299], 0) << "the last block was never written";
}

// 8-bit grey PGM files for ImageMagick.
void WritePgm(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height)
{
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
}

std::vector<uint8_t> ReadPgm(const std::string& path, int* width, int* height)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> *width >> *height >> maximum;
    in.get();
    std::vector<uint8_t> pixels(static_cast<size_t>(*width) * *height);
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return magic == "P5" && maximum == 255 && in ? pixels : std::vector<uint8_t>();
}

TEST_F(TiledTransformTest, SeventeenDegreeTurnOfAGradientMatchesImageMagickBilinear)
{
    if (!vl::test::RunCommand("command -v convert >/dev/null"))
        GTEST_SKIP() << "ImageMagick's convert is missing";
    const int W = 200, H = 160;
    std::vector<uint8_t> gradient(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            gradient[y * W + x] = static_cast<uint8_t>(30 + x * 2 / 5 + y * 3 / 10);
    const std::string in = dir_ + "/gradient.pgm", out = dir_ + "/turned.pgm";
    WritePgm(in, gradient, W, H);
    // +distort keeps the whole turned picture, centred as ours is.
    ASSERT_TRUE(vl::test::RunCommand("convert " + vl::test::Quote(in) +
                                     " -interpolate bilinear -virtual-pixel edge +distort SRT 17 +repage " +
                                     vl::test::Quote(out)));
    int peerWidth = 0, peerHeight = 0;
    const std::vector<uint8_t> peer = ReadPgm(out, &peerWidth, &peerHeight);
    ASSERT_FALSE(peer.empty());

    const int16_t source = Image(H, W, 0x01, 0);
    Put(source, 0x01, gradient, H, W);
    ShortRect size;
    ASSERT_EQ(TiledTransformRegion(0, 0, 0, 0, ShortRect(0, 0, W, H), &size, nullptr, EighthsPoint(0, 0), 256, 256,
                                   170, 1),
              0);
    const int dw = size.right, dh = size.bottom;
    const int16_t destination = Image(dh, dw, 0x01, 0);
    ASSERT_EQ(Transform(source, destination, 0x01, W, H, dw, dh, 256, 256, 170), 0);
    const std::vector<uint8_t> ours = Get(destination, 0x01, dh, dw);

    // The same picture centre in both; compare where both lie well inside
    // the turned source.
    const double cx = W / 2.0, cy = H / 2.0, radians = 17 * 3.14159265358979 / 180;
    int compared = 0, worst = 0;
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            const int px = x - (dw - peerWidth) / 2, py = y - (dh - peerHeight) / 2;
            if (px < 0 || py < 0 || px >= peerWidth || py >= peerHeight)
                continue;
            // The source point of this pixel, to stay 4 pixels from the edges.
            const double dx = x + 0.5 - dw / 2.0, dy = y + 0.5 - dh / 2.0;
            const double sx = dx * std::cos(radians) + dy * std::sin(radians) + cx;
            const double sy = -dx * std::sin(radians) + dy * std::cos(radians) + cy;
            if (sx < 4 || sy < 4 || sx > W - 4 || sy > H - 4)
                continue;
            ++compared;
            worst = std::max(worst, std::abs(ours[y * dw + x] - peer[py * peerWidth + px]));
        }
    }
    EXPECT_GT(compared, W * H / 2);
    EXPECT_LE(worst, 2) << "ours " << dw << "x" << dh << ", ImageMagick " << peerWidth << "x" << peerHeight;
}

} // namespace
