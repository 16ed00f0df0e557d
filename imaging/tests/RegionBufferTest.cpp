// Region buffers: the pool, pixel views, colour models, masked writes and
// fills, and the tile walker.
#include <algorithm>
#include <bit>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/EngineMessages.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tests/TmmTestSupport.h"

namespace {

int g_reports = 0;
void CountReport(int16_t, int16_t) { ++g_reports; }

class RegionBufferTest : public TmmTest {
protected:
    void SetUp() override
    {
        TmmTest::SetUp();
        *TmmGetStatusBlock() = TmmStatusBlock{};
        settings_.maxMemoryKB = 64 * kTmmPageKB;
        settings_.spillFileKB[0] = 256 * kTmmPageKB;
        settings_.spillFiles = files_.get();
        ASSERT_EQ(StartTiledMemoryWithRegions(settings_), kTmmOk);
        SetSmoothMaskBlend(1);
        g_reports = 0;
        SetReportErrorCodeHandler(CountReport);
    }
    void TearDown() override
    {
        for (TmmRegionBuffer* b : open_)
            CloseTmmRegionBuffer(b);
        StopTiledMemoryWithRegions();
        SetReportErrorCodeHandler(nullptr);
        SetSmoothMaskBlend(1);
        TmmTest::TearDown();
    }
    TmmRegionBuffer* Open(int16_t image, uint32_t bytes, uint8_t layout)
    {
        TmmRegionBuffer* b = OpenTmmRegionBuffer(image, bytes, layout);
        if (b)
            open_.push_back(b);
        return b;
    }
    void Close(TmmRegionBuffer* b)
    {
        std::erase(open_, b);
        EXPECT_EQ(CloseTmmRegionBuffer(b), kTmmOk);
    }
    static void SetRect(TmmRegionBuffer* b, int left, int top, int right, int bottom, uint8_t planes)
    {
        b->left = static_cast<int16_t>(left);
        b->top = static_cast<int16_t>(top);
        b->right = static_cast<int16_t>(right);
        b->bottom = static_cast<int16_t>(bottom);
        b->requestedPlanes = planes;
    }
    // A 3 x 1 image of `mask` whose mask plane holds 0, 127 and 255.
    static int16_t MaskedImage(uint8_t mask, uint8_t old)
    {
        const int16_t image = TmmCreateImage(1, 3, old, 0, 8, mask);
        const uint8_t masks[3] = {0, 127, 255};
        EXPECT_EQ(TmmSelectImage(static_cast<int16_t>(image + 7)), image + 7);
        EXPECT_EQ(TmmPutPlaneRect(masks, 0, 0, 1, 3), kTmmOk);
        return image;
    }
    static std::vector<uint8_t> Pixels(int16_t image, int rows, int columns, uint8_t planes)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(rows) * columns * std::popcount(unsigned(planes)));
        EXPECT_EQ(TmmSelectImage(image), image);
        EXPECT_EQ(TmmGetPixelRect(bytes.data(), 0, 0, rows, columns, planes), kTmmOk);
        return bytes;
    }

    // Writes a rectangle of `rows` x `columns` pixels through a buffer that
    // blends by the mask into an image of `planes`, whose stored pixels are a
    // pattern and whose mask plane holds `masks` (or one fill byte,
    // `uniformMask` >= 0), with the stored mask or the caller's; then checks
    // every pixel and mask byte against the merge as the masks define it.
    void ExpectMaskedMerge(uint8_t planes, int rows, int columns, const std::vector<uint8_t>& masks,
                           int uniformMask, bool smooth, bool callerMask)
    {
        const uint8_t channels = planes & 0x0F;
        const int n = std::popcount(unsigned(channels));
        const int16_t image = TmmCreateImage(static_cast<int16_t>(rows), static_cast<int16_t>(columns), 0, 0, 8, planes);
        ASSERT_GT(image, 0);
        std::vector<uint8_t> stored(static_cast<size_t>(rows) * columns * n);
        for (size_t i = 0; i < stored.size(); ++i)
            stored[i] = static_cast<uint8_t>(i * 7 + i / 13);
        ASSERT_EQ(TmmSelectImage(image), image);
        ASSERT_EQ(TmmPutPixelRect(stored.data(), 0, 0, rows, columns, channels), kTmmOk);
        ASSERT_EQ(TmmSelectImage(static_cast<int16_t>(image + 7)), image + 7);
        if (uniformMask >= 0)
            ASSERT_EQ(TmmFillPlaneRectForDepth(static_cast<uint8_t>(uniformMask), 0, 0, rows, columns), kTmmOk);
        else
            ASSERT_EQ(TmmPutPlaneRect(masks.data(), 0, 0, rows, columns), kTmmOk);

        const int per = n + (callerMask ? 1 : 0);
        TmmRegionBuffer* b = Open(image, static_cast<uint32_t>(rows) * columns * per, kRegionMaskBlend);
        ASSERT_NE(b, nullptr);
        SetRect(b, 0, 0, columns, rows, callerMask ? planes : channels);
        b->rows = static_cast<int16_t>(rows);
        b->columns = static_cast<int16_t>(columns);
        for (int i = 0; i < rows * columns * per; ++i)
            b->data[i] = static_cast<uint8_t>(i * 13 + 5);
        const std::vector<uint8_t> incoming(b->data, b->data + rows * columns * per);
        SetSmoothMaskBlend(smooth ? 1 : 0);
        ASSERT_EQ(WriteTmmRegion(b), kTmmOk);
        SetSmoothMaskBlend(1);
        Close(b);

        const std::vector<uint8_t> got = Pixels(image, rows, columns, planes);
        for (int i = 0; i < rows * columns; ++i) {
            const uint8_t* px = incoming.data() + static_cast<size_t>(i) * per;
            const uint8_t m = callerMask ? px[0] : (uniformMask >= 0 ? static_cast<uint8_t>(uniformMask) : masks[i]);
            const int w = GetMaskWeightTable()[m];
            ASSERT_EQ(got[static_cast<size_t>(i) * (n + 1)], m) << i;
            for (int c = 0; c < n; ++c) {
                const int s = stored[static_cast<size_t>(i) * n + c];
                const int v = px[(callerMask ? 1 : 0) + c];
                const int expected = smooth ? (s * (256 - w) + w * v) / 256 : (m >= 128 ? v : s);
                ASSERT_EQ(got[static_cast<size_t>(i) * (n + 1) + 1 + c], expected)
                    << "planes " << int(planes) << " mask " << uniformMask << (smooth ? " smooth" : " hard")
                    << (callerMask ? " caller's mask" : " stored mask") << ", pixel " << i % columns << ","
                    << i / columns;
            }
        }
        TmmDeleteImage(image);
    }

    TiledMemorySettings settings_;
    std::vector<TmmRegionBuffer*> open_;
};

TEST_F(RegionBufferTest, SixthBufferIsRefusedAndBuffersCountAgainstTheBudget)
{
    const int16_t image = TmmCreateImage(10, 10, 0, 0, 8, 0x87);
    const uint16_t limit = TmmGetWorkingLimit();
    TmmRegionBuffer* buffers[5];
    for (auto& b : buffers) {
        b = Open(image, 2 * kTmmPageSize, kRegionStoredLayout);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->status, kTmmOk);
        EXPECT_EQ(b->availablePlanes, 0x87);
        EXPECT_EQ(b->rowScale, 256);
        EXPECT_EQ(b->reserved0, 0xFF);
    }
    EXPECT_EQ(TmmGetWorkingLimit(), limit - 10);
    EXPECT_EQ(OpenTmmRegionBuffer(image, 100, 0), nullptr);
    EXPECT_EQ(DefaultRegionBufferSize(), 147456u); // 3072 KB of memory is not above 3072
    const uint16_t* weights = GetMaskWeightTable();
    EXPECT_EQ(weights[0], 0);
    EXPECT_EQ(weights[1], 2);
    EXPECT_EQ(weights[127], 128);
    EXPECT_EQ(weights[255], 256);
    EXPECT_EQ(OpenTmmRegionBufferCount(), 5);
    EXPECT_EQ(TmmGetWorkingLimit(), limit - 10);

    // A buffer closed out of order is the one handed out again; the others
    // keep their memory.
    uint8_t* thirdData = buffers[3]->data;
    Close(buffers[1]);
    TmmRegionBuffer* again = Open(image, 64, kRegionNoImage);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, buffers[1]);
    EXPECT_EQ(again->status, kRegionNoBuffer); // no image selected
    EXPECT_EQ(buffers[3]->data, thirdData);
    for (TmmRegionBuffer* b : std::vector<TmmRegionBuffer*>(open_))
        Close(b);
    EXPECT_EQ(TmmGetWorkingLimit(), limit);
    // Closing a free record reports and refuses.
    EXPECT_EQ(CloseTmmRegionBuffer(buffers[0]), kTmmInvalidHandle);
    EXPECT_EQ(g_reports, 1);
}

TEST_F(RegionBufferTest, ScopedBufferIsClosedOnEveryWayOut)
{
    const int16_t image = TmmCreateImage(10, 10, 0, 0, 8, 0x87);
    const uint16_t limit = TmmGetWorkingLimit();
    // Left by a return from inside the scope.
    auto readFirstByte = [image, limit](uint8_t* out) -> int16_t {
        ScopedTmmRegionBuffer b(image, kTmmPageSize, kRegionStoredLayout);
        if (!b)
            return -1;
        EXPECT_EQ(OpenTmmRegionBufferCount(), 1);
        EXPECT_EQ(TmmGetWorkingLimit(), limit - 1);
        b->right = b->bottom = 1;
        b->requestedPlanes = 0x01;
        if (ReadTmmRegion(b.get()) < 0)
            return -2;
        *out = b->data[0];
        return 0;
    };
    uint8_t first = 1;
    EXPECT_EQ(readFirstByte(&first), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
    EXPECT_EQ(TmmGetWorkingLimit(), limit);

    // Closed early, it is not closed again when the scope ends.
    {
        ScopedTmmRegionBuffer b(image, 64, kRegionStoredLayout);
        ASSERT_TRUE(b);
        EXPECT_EQ(b.Close(), kTmmOk);
        EXPECT_EQ(b.get(), nullptr);
        EXPECT_EQ(b.Close(), 0);
        EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
    }
    EXPECT_EQ(g_reports, 0);

    // A refused open leaves nothing to close.
    for (int i = 0; i < kMaxRegionBuffers; ++i)
        ASSERT_NE(Open(image, 64, kRegionStoredLayout), nullptr);
    {
        ScopedTmmRegionBuffer refused(image, 64, kRegionStoredLayout);
        EXPECT_FALSE(refused);
    }
    EXPECT_EQ(OpenTmmRegionBufferCount(), kMaxRegionBuffers);
    EXPECT_EQ(g_reports, 0);
}

// The work area is made by the engine start beside the tiled memory, not by
// the tiled memory itself: with it made, a buffer takes one allocation; after
// a start of the tiled memory alone the first open makes the work area first.
TEST_F(RegionBufferTest, TiledMemoryAloneLeavesTheWorkAreaToTheFirstOpen)
{
    int16_t image = TmmCreateImage(10, 10, 0, 0, 8, 0x87);
    TmmFailAllocationsAfterForTests(1);
    TmmRegionBuffer* b = Open(image, 64, kRegionStoredLayout);
    TmmFailAllocationsAfterForTests(-1);
    ASSERT_NE(b, nullptr);
    Close(b);

    StopTiledMemoryWithRegions();
    ASSERT_EQ(StartTiledMemory(settings_), kTmmOk);
    image = TmmCreateImage(10, 10, 0, 0, 8, 0x87);
    const uint16_t limit = TmmGetWorkingLimit();
    TmmFailAllocationsAfterForTests(1);
    EXPECT_EQ(Open(image, 64, kRegionStoredLayout), nullptr);
    TmmFailAllocationsAfterForTests(-1);
    EXPECT_EQ(TmmGetWorkingLimit(), limit);
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
    // The refused open made the work area, so the next one needs only its buffer.
    TmmFailAllocationsAfterForTests(1);
    b = Open(image, 64, kRegionStoredLayout);
    TmmFailAllocationsAfterForTests(-1);
    ASSERT_NE(b, nullptr);
    Close(b);
}

TEST_F(RegionBufferTest, ColourModelsGiveTheKnownValues)
{
    struct Case {
        uint8_t r, g, b, h, s, v;
    };
    const Case cases[] = {
        {255, 0, 0, 0, 255, 255},   {0, 255, 0, 84, 255, 255},  {0, 0, 255, 168, 255, 255},
        {255, 0, 10, 250, 255, 255}, {255, 0, 255, 210, 255, 255}, {255, 0, 1, 0, 255, 255},
        {0, 0, 0, 0, 0, 0},         {90, 90, 90, 0, 0, 90},
    };
    for (const Case& c : cases) {
        uint8_t h, s, v, r, g, b;
        RgbToHsvPixel(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_EQ(h, c.h) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(v, c.v);
        HsvToRgbPixel(h, s, v, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 3);
        EXPECT_NEAR(g, c.g, 3);
        EXPECT_NEAR(b, c.b, 3);
    }
    // Greys keep their value and sit at chroma 128 both ways.
    for (int v = 0; v < 256; ++v) {
        uint8_t y, c1, c2, r, g, b;
        RgbToLumaChromaPixel(uint8_t(v), uint8_t(v), uint8_t(v), &y, &c1, &c2);
        ASSERT_EQ(y, v);
        ASSERT_EQ(c1, 128);
        ASSERT_EQ(c2, 128);
        LumaChromaToRgbPixel(y, c1, c2, &r, &g, &b);
        ASSERT_EQ(r, v);
        ASSERT_EQ(g, v);
        ASSERT_EQ(b, v);
    }
    // Colours go through both models and come back close.
    int worstHsv = 0, worstLuma = 0;
    for (int r = 0; r < 256; r += 15) {
        for (int g = 0; g < 256; g += 17) {
            for (int b = 0; b < 256; b += 13) {
                uint8_t x, y, z, rr, gg, bb;
                RgbToHsvPixel(uint8_t(r), uint8_t(g), uint8_t(b), &x, &y, &z);
                HsvToRgbPixel(x, y, z, &rr, &gg, &bb);
                worstHsv = std::max({worstHsv, std::abs(rr - r), std::abs(gg - g), std::abs(bb - b)});
                RgbToLumaChromaPixel(uint8_t(r), uint8_t(g), uint8_t(b), &x, &y, &z);
                LumaChromaToRgbPixel(x, y, z, &rr, &gg, &bb);
                worstLuma = std::max({worstLuma, std::abs(rr - r), std::abs(gg - g), std::abs(bb - b)});
            }
        }
    }
    EXPECT_LE(worstHsv, 3); // the largest error over every colour
    EXPECT_LE(worstLuma, 2);

    // Chroma scaled to nothing leaves grey; the ramp runs over the luminance.
    uint8_t luma = 100, c1 = 200, c2 = 40;
    ScaleChromaWithinGamutRow(1, 1, nullptr, &luma, &c1, &c2, 0, 0);
    EXPECT_EQ(c1, 128);
    EXPECT_EQ(c2, 128);
    uint8_t ramp[256 * 3];
    BuildTintRamp(ramp, 128, 128, 256, 255);
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[3 * 255], 255);
    EXPECT_EQ(ramp[3 * 100 + 1], 128);
    // A strong chroma at full luminance is pulled back into 0 .. 255.
    BuildTintRamp(ramp, 255, 0, 256, 255);
    uint8_t r, g, b;
    LumaChromaToRgbPixel(ramp[3 * 250], ramp[3 * 250 + 1], ramp[3 * 250 + 2], &r, &g, &b);
    EXPECT_LT(ramp[3 * 250 + 1], 255);
}

TEST_F(RegionBufferTest, GreyImageInHsvViewIsMaskThenZeroZeroGrey)
{
    const int16_t image = TmmCreateImage(2, 2, 0, 0, 8, 0x81);
    const uint8_t pixels[8] = {255, 10, 128, 20, 0, 30, 7, 40};
    ASSERT_EQ(TmmPutPixelRect(pixels, 0, 0, 2, 2, 0x81), kTmmOk);
    TmmRegionBuffer* b = Open(image, 16, kRegionHsvView);
    ASSERT_NE(b, nullptr);
    SetRect(b, 0, 0, 2, 2, 0x81);
    EXPECT_EQ(RegionBytesPerPixel(b), 4);
    ASSERT_EQ(ReadTmmRegion(b), kTmmOk);
    const uint8_t expected[16] = {255, 0, 0, 10, 128, 0, 0, 20, 0, 0, 0, 30, 7, 0, 0, 40};
    EXPECT_EQ(std::vector<uint8_t>(b->data, b->data + 16), std::vector<uint8_t>(expected, expected + 16));
    ASSERT_EQ(WriteTmmRegion(b), kTmmOk);
    EXPECT_EQ(Pixels(image, 2, 2, 0x81), std::vector<uint8_t>(pixels, pixels + 8));
    // The luminance/chroma view of the same pixels.
    b->layout = kRegionLumaChromaView;
    ASSERT_EQ(ReadTmmRegion(b), kTmmOk);
    EXPECT_EQ(b->data[1], 10);
    EXPECT_EQ(b->data[2], 128);
    EXPECT_EQ(b->data[3], 128);
    // Too small a buffer for the view.
    TmmRegionBuffer* small = Open(image, 15, kRegionHsvView);
    SetRect(small, 0, 0, 2, 2, 0x81);
    EXPECT_EQ(ReadTmmRegion(small), kTmmBufferTooSmall);
    EXPECT_EQ(small->status, kTmmBufferTooSmall);
    small->layout |= kRegionRefused;
    EXPECT_EQ(ReadTmmRegion(small), kTmmLayoutNotSupported);
}

TEST_F(RegionBufferTest, RgbViewsRoundTripAndLeaveTheCallersPixels)
{
    const int16_t image = TmmCreateImage(40, 300, 0, 0, 8, 0x87);
    std::vector<uint8_t> rgb(40 * 300 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>((i * 37) ^ (i >> 5));
    ASSERT_EQ(TmmPutPixelRect(rgb.data(), 0, 0, 40, 300, 0x07), kTmmOk);

    for (uint8_t view : {kRegionHsvView, kRegionLumaChromaView}) {
        TmmRegionBuffer* b = Open(image, 40 * 300 * 4, view);
        ASSERT_NE(b, nullptr);
        SetRect(b, 0, 0, 300, 40, 0x07);
        ASSERT_EQ(ReadTmmRegion(b), kTmmOk);
        EXPECT_EQ(b->rows, 40);
        EXPECT_EQ(b->columns, 300);
        for (size_t p = 0; p < 40 * 300; p += 97) {
            uint8_t x, y, z;
            if (view == kRegionHsvView)
                RgbToHsvPixel(rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2], &x, &y, &z);
            else
                RgbToLumaChromaPixel(rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2], &x, &y, &z);
            ASSERT_EQ(b->data[3 * p], x);
            ASSERT_EQ(b->data[3 * p + 1], y);
            ASSERT_EQ(b->data[3 * p + 2], z);
        }
        const std::vector<uint8_t> viewBytes(b->data, b->data + rgb.size());
        ASSERT_EQ(WriteTmmRegion(b), kTmmOk);
        EXPECT_EQ(std::vector<uint8_t>(b->data, b->data + rgb.size()), viewBytes);
        const std::vector<uint8_t> back = Pixels(image, 40, 300, 0x07);
        int worst = 0;
        for (size_t i = 0; i < rgb.size(); ++i)
            worst = std::max(worst, std::abs(int(back[i]) - int(rgb[i])));
        EXPECT_LE(worst, view == kRegionHsvView ? 3 : 2);
        ASSERT_EQ(TmmSelectImage(image), image);
        ASSERT_EQ(TmmPutPixelRect(rgb.data(), 0, 0, 40, 300, 0x07), kTmmOk);
        Close(b);
    }

    // A scaled read takes a block of that size at the corner.
    TmmRegionBuffer* b = Open(image, 40 * 300 * 3, kRegionStoredLayout);
    SetRect(b, 10, 4, 110, 24, 0x07);
    b->rowScale = 128;
    b->columnScale = 64;
    ASSERT_EQ(ReadTmmRegion(b), kTmmOk);
    EXPECT_EQ(b->rows, 10);
    EXPECT_EQ(b->columns, 25);
    EXPECT_EQ(b->data[0], rgb[(4 * 300 + 10) * 3]);
}

TEST_F(RegionBufferTest, FourChannelImageReadsAsRgb)
{
    const int16_t image = TmmCreateImage(2, 3, 0, 0, 8, 0x8F);
    const uint8_t cmyk[24] = {0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 10, 20, 30, 40, 1, 2, 3, 250};
    ASSERT_EQ(TmmPutPixelRect(cmyk, 0, 0, 2, 3, 0x0F), kTmmOk);
    TmmRegionBuffer* b = Open(image, 64, kRegionRgbView);
    SetRect(b, 0, 0, 3, 2, 0x87);
    EXPECT_EQ(RegionBytesPerPixel(b), 4);
    ASSERT_EQ(ReadTmmRegion(b), kTmmOk);
    const uint8_t expected[8] = {0, 255, 255, 255, 0, 0, 255, 255};
    EXPECT_EQ(std::vector<uint8_t>(b->data, b->data + 8), std::vector<uint8_t>(expected, expected + 8));
    EXPECT_EQ(b->data[4 * 4 + 1], 255 - 50);
    // Whole RGB cannot be written back through this view; one channel can.
    EXPECT_EQ(WriteTmmRegion(b), kTmmLayoutNotSupported);
}

TEST_F(RegionBufferTest, MaskedWritesAtMask0And127And255)
{
    // Grey and RGB images, their own channels: smooth blending by the
    // stored mask, then hard, then with the caller's mask byte.
    for (uint8_t mask : {uint8_t(0x81), uint8_t(0x87)}) {
        const int n = std::popcount(unsigned(mask & 0x0F));
        const uint8_t channels = mask & 0x0F;
        const int16_t image = MaskedImage(mask, 100);
        TmmRegionBuffer* b = Open(image, 64, kRegionMaskBlend);
        SetRect(b, 0, 0, 3, 1, channels);
        b->rows = 1;
        b->columns = 3;
        std::fill(b->data, b->data + 3 * n, 200);
        ASSERT_EQ(WriteTmmRegion(b), kTmmOk);
        std::vector<uint8_t> got = Pixels(image, 1, 3, channels);
        EXPECT_EQ(got[0], 100);
        EXPECT_EQ(got[n], 150);
        EXPECT_EQ(got[2 * n], 200);

        ASSERT_EQ(TmmSelectImage(image), image);
        ASSERT_EQ(TmmFillPixelRectForDepth(0x64646464, 0, 0, 1, 3, channels), kTmmOk);
        SetSmoothMaskBlend(0);
        ASSERT_EQ(WriteTmmRegion(b), kTmmOk);
        got = Pixels(image, 1, 3, channels);
        EXPECT_EQ(got[0], 100);
        EXPECT_EQ(got[n], 100);
        EXPECT_EQ(got[2 * n], 200);
        SetSmoothMaskBlend(1);

        // The caller's mask byte weighs the merge and becomes the mask.
        ASSERT_EQ(TmmSelectImage(image), image);
        ASSERT_EQ(TmmFillPixelRectForDepth(0x64646464, 0, 0, 1, 3, channels), kTmmOk);
        b->requestedPlanes = mask;
        const uint8_t callerMasks[3] = {255, 127, 0};
        for (int i = 0; i < 3; ++i) {
            b->data[i * (n + 1)] = callerMasks[i];
            std::fill(b->data + i * (n + 1) + 1, b->data + (i + 1) * (n + 1), 200);
        }
        ASSERT_EQ(WriteTmmRegion(b), kTmmOk);
        got = Pixels(image, 1, 3, mask);
        EXPECT_EQ(got[0], 255);
        EXPECT_EQ(got[1], 200);
        EXPECT_EQ(got[n + 1], 127);
        EXPECT_EQ(got[n + 2], 150);
        EXPECT_EQ(got[2 * (n + 1)], 0);
        EXPECT_EQ(got[2 * (n + 1) + 1], 100);
        Close(b);
    }

    // One channel of an RGB image blends through the stored mask; the mask
    // plane alone takes the union of both masks.
    const int16_t image = MaskedImage(0x87, 100);
    TmmRegionBuffer* b = Open(image, 64, kRegionMaskBlend);
    SetRect(b, 0, 0, 3, 1, 0x02);
    b->rows = 1;
    b->columns = 3;
    std::fill(b->data, b->data + 3, 200);
    ASSERT_EQ(WriteTmmRegion(b), kTmmOk);
    std::vector<uint8_t> got = Pixels(image, 1, 3, 0x07);
    EXPECT_EQ(got[1], 100);
    EXPECT_EQ(got[4], 150);
    EXPECT_EQ(got[7], 200);
    EXPECT_EQ(got[6], 100); // other channels untouched
    b->requestedPlanes = 0x80;
    const uint8_t more[3] = {0x0F, 0x80, 0};
    std::copy(more, more + 3, b->data);
    ASSERT_EQ(WriteTmmRegion(b), kTmmOk);
    EXPECT_EQ(b->data[0], 0x0F);
    EXPECT_EQ(b->data[1], 0xFF);
    EXPECT_EQ(b->data[2], 0xFF);
    got = Pixels(image, 1, 3, 0x87);
    EXPECT_EQ(got[0], 0x0F);
    EXPECT_EQ(got[4], 0xFF);
}

// The stored mask of the merge test: a band of 255 (whole pixels replaced),
// a band of every byte with long and short runs of 0 and 255 among them, and
// a band of 0.
uint8_t RegionMergeStoredMask(int x, int y)
{
    if (y < 175)
        return 255;
    if (y >= 350)
        return 0;
    if (y % 4 == 0)
        return 255;
    if (y % 4 == 1)
        return 0;
    if (x < 10)
        return x % 2 == 0 ? 255 : 0;
    return static_cast<uint8_t>(x * 37 + y * 11);
}

// The mask bytes of a plane of `rows` x `columns`, byte (x, y) from `mask`.
std::vector<uint8_t> RegionMaskPlane(int rows, int columns, uint8_t (*mask)(int x, int y))
{
    std::vector<uint8_t> masks(static_cast<size_t>(rows) * columns);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            masks[static_cast<size_t>(y) * columns + x] = mask(x, y);
    return masks;
}

TEST_F(RegionBufferTest, MaskedWritesMergeEveryMaskByteAcrossBands)
{
    // 70 columns make bands of 175 rows, so the 400 rows take three; every
    // pixel is checked against the merge as the masks define it, for grey,
    // RGB and four-channel pixels, both blends, with the stored mask and
    // with the caller's.
    constexpr int kColumns = 70, kRows = 400;
    const std::vector<uint8_t> masks = RegionMaskPlane(kRows, kColumns, RegionMergeStoredMask);
    for (uint8_t planes : {uint8_t(0x81), uint8_t(0x87), uint8_t(0x8F)})
        for (const bool smooth : {true, false})
            for (const bool callerMask : {false, true}) {
                SCOPED_TRACE(testing::Message() << "planes " << int(planes) << (smooth ? " smooth" : " hard"));
                ExpectMaskedMerge(planes, kRows, kColumns, masks, -1, smooth, callerMask);
                if (HasFatalFailure())
                    return;
            }
}

// The stored mask of the run test: per row one pattern of runs of equal
// bytes, long and short, about the length from which a run is weighed with
// one weight.
uint8_t RegionRunStoredMask(int x, int y)
{
    switch (y % 8) {
    case 0: return 0x80;                                           // one run the whole row
    case 1: return x < 15 ? 0x40 : (x < 31 ? 0xC0 : (x < 48 ? 0 : 255)); // 15, 16, 17, rest
    case 2: return static_cast<uint8_t>(x / 16 * 60 + 1);          // runs of 16, each of another byte
    case 3: return x % 17 == 16 ? 0x33 : 0x80;                     // 16 then a break
    case 4: return static_cast<uint8_t>(x * 7);                    // no runs
    case 5: return x < 40 ? static_cast<uint8_t>(x % 3 == 0 ? 255 : 0) : 0x90; // short 0/255, then long
    case 6: return x >= 51 ? 0x10 : 0xF0;                          // long run that ends the row
    default: return x == 33 ? 254 : 1;
    }
}

TEST_F(RegionBufferTest, MaskedWritesMergeRunsOfEqualMaskBytes)
{
    // Rows of runs of one mask byte, long and short, ending inside and at
    // the end of bands (67 columns make bands of 183 rows); a mask plane of
    // one fill byte (0x80, 0 and 255). Every pixel against the merge as the
    // mask defines it, both blends; the mask plane stays as it was.
    constexpr int kColumns = 67, kRows = 190;
    const std::vector<uint8_t> masks = RegionMaskPlane(kRows, kColumns, RegionRunStoredMask);
    for (uint8_t planes : {uint8_t(0x81), uint8_t(0x87), uint8_t(0x8F)})
        for (const int uniform : {-1, 0x80, 0, 255})
            for (const bool smooth : {true, false}) {
                ExpectMaskedMerge(planes, kRows, kColumns, masks, uniform, smooth, false);
                if (HasFatalFailure())
                    return;
            }
}

TEST_F(RegionBufferTest, MaskedFillAtMask0And127And255)
{
    const int16_t image = MaskedImage(0x87, 100);
    TmmRegionBuffer* b = Open(image, 64, kRegionMaskBlend);
    SetRect(b, 0, 0, 3, 1, 0x07);
    b->rows = 1;
    b->columns = 3;
    const uint8_t values[3] = {200, 0, 255};
    ASSERT_EQ(FillTmmRegion(b, values), kTmmOk);
    std::vector<uint8_t> got = Pixels(image, 1, 3, 0x07);
    const std::vector<uint8_t> expected = {100, 100, 100, (127 * 200 + 129 * 100) / 256, (129 * 100) / 256,
                                           (127 * 255 + 129 * 100) / 256, 200, 0, 255};
    EXPECT_EQ(got, expected);

    // Without the blend bit, or under a mask of 255 everywhere, it is plain.
    ASSERT_EQ(TmmSelectImage(static_cast<int16_t>(image + 7)), image + 7);
    ASSERT_EQ(TmmFillPlaneRect(255, 0, 0, 1, 3), kTmmOk);
    ASSERT_EQ(FillRegionPlanes(b, 9), kTmmOk);
    EXPECT_EQ(Pixels(image, 1, 3, 0x07), std::vector<uint8_t>(9, 9));
    b->layout = kRegionStoredLayout;
    b->requestedPlanes = 0x80;
    ASSERT_EQ(FillRegionPlanes(b, 0), kTmmOk);
    b->layout = kRegionMaskBlend;
    b->requestedPlanes = 0x02;
    ASSERT_EQ(FillRegionPlanes(b, 50), kTmmOk); // mask 0: nothing changes
    EXPECT_EQ(Pixels(image, 1, 3, 0x87), std::vector<uint8_t>({0, 9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9}));
}

// A square-tip stroke fills through the mask. In hard mode (an indexed
// plane, whose bytes are palette entry numbers) each byte takes the value
// where the mask is 128 or more and keeps its old one below, never a number
// between the two; in smooth mode the same fill weighs them.
TEST_F(RegionBufferTest, MaskedFillInHardModeTakesTheValueOrKeepsTheOldByte)
{
    constexpr uint8_t kOld = 3, kValue = 200;
    for (const int smooth : {0, 1}) {
        const int16_t image = TmmCreateImage(2, 256, kOld, 0, 8, 0x81);
        ASSERT_GT(image, 0);
        std::vector<uint8_t> masks(2 * 256);
        for (int i = 0; i < 2 * 256; ++i)
            masks[i] = static_cast<uint8_t>(i);
        ASSERT_EQ(TmmSelectImage(static_cast<int16_t>(image + 7)), image + 7);
        ASSERT_EQ(TmmPutPlaneRect(masks.data(), 0, 0, 2, 256), kTmmOk);
        TmmRegionBuffer* b = Open(image, 2 * 256, kRegionMaskBlend);
        ASSERT_NE(b, nullptr);
        SetRect(b, 0, 0, 256, 2, 0x01);
        b->rows = 2;
        b->columns = 256;
        SetSmoothMaskBlend(smooth);
        ASSERT_EQ(FillRegionPlanes(b, kValue), kTmmOk);
        SetSmoothMaskBlend(1);
        Close(b);
        const std::vector<uint8_t> got = Pixels(image, 2, 256, 0x01);
        for (int i = 0; i < 2 * 256; ++i) {
            const int m = masks[i];
            const int expected = smooth ? (m == 255 ? kValue : (m * kValue + (256 - m) * kOld) / 256)
                                        : (m >= 128 ? kValue : kOld);
            ASSERT_EQ(got[i], expected) << "mask " << m << (smooth ? " smooth" : " hard");
        }
    }
}

struct WalkLog {
    int pieces = 0;
    int stopAfter = -1;
    uint8_t value = 0;
    int bytesPerPixel = 3;
};

int MarkPiece(uint8_t* piece, const ShortRect& rect, int rowBytes, void* user)
{
    auto* log = static_cast<WalkLog*>(user);
    for (int r = 0; r < rect.bottom - rect.top; ++r)
        std::fill(piece + r * rowBytes, piece + r * rowBytes + (rect.right - rect.left) * log->bytesPerPixel,
                  static_cast<uint8_t>(log->value + (rect.left + rect.top) % 7));
    return ++log->pieces == log->stopAfter ? 1 : 0;
}

TEST_F(RegionBufferTest, TileWalkerDirectAndBuffered)
{
    ImagePlaneDescriptor plane;
    plane.width = 300;
    plane.height = 200;
    plane.depth = 24;
    plane.tmmImage = TmmCreateImage(200, 300, 0, 0, 8, 0x87);
    ASSERT_GT(plane.tmmImage, 0);
    const ShortRect rect(-5, 100, 260, 400); // cut to 0 .. 260 x 100 .. 200

    auto check = [&](uint8_t base, int channel, int bytes, uint8_t planes) {
        const std::vector<uint8_t> got = Pixels(plane.tmmImage, 200, 300, planes);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 300; ++x) {
                const bool inside = x < 260 && y >= 100;
                const uint8_t v = got[(static_cast<size_t>(y) * 300 + x) * bytes + channel];
                if (!inside)
                    ASSERT_EQ(v, 0) << x << "," << y;
                else
                    ASSERT_GE(v, base) << x << "," << y;
            }
        }
    };

    // Direct: whole tiles of 128 x 128 handed out in place.
    WalkLog direct{0, -1, 40, 3};
    ASSERT_EQ(ForEachImageTile(&plane, rect, 1, kRegionStoredLayout, 0x07, MarkPiece, &direct), kTmmOk);
    EXPECT_EQ(direct.pieces, 3 * 2); // tile columns 0..2, tile rows 0..1
    check(40, 0, 3, 0x07);
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);

    // Buffered: the mask plane is requested, pieces are bands of the tiles.
    WalkLog buffered{0, -1, 90, 4};
    ASSERT_EQ(ForEachImageTile(&plane, rect, 1, kRegionStoredLayout, 0x87, MarkPiece, &buffered), kTmmOk);
    EXPECT_GT(buffered.pieces, 6);
    check(90, 0, 4, 0x87);
    check(90, 1, 4, 0x87);
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);

    // A callback that asks to stop ends the walk with 1 and closes the buffer.
    WalkLog stopping{0, 2, 1, 3};
    EXPECT_EQ(ForEachImageTile(&plane, rect, 0, kRegionHsvView, 0x07, MarkPiece, &stopping), 1);
    EXPECT_EQ(stopping.pieces, 2);
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
    stopping.pieces = 0;
    EXPECT_EQ(ForEachImageTile(&plane, rect, 0, kRegionStoredLayout, 0x07, MarkPiece, &stopping), 1);
}

int FillPiece(uint8_t* piece, const ShortRect& rect, int rowBytes, void* user)
{
    const int bytes = *static_cast<int*>(user);
    for (int r = 0; r < rect.bottom - rect.top; ++r)
        std::fill(piece + r * rowBytes, piece + r * rowBytes + (rect.right - rect.left) * bytes, 255);
    return 0;
}

TEST_F(RegionBufferTest, TileWalkerOnBilevelImages)
{
    ImagePlaneDescriptor plane;
    plane.width = 20;
    plane.height = 10;
    plane.depth = 1;
    plane.tmmImage = TmmCreateImage(10, 3, 0, 0, 1, 0x81);
    ASSERT_GT(plane.tmmImage, 0);
    // Buffered (the mask plane is asked for): pixels one byte each.
    int bytes = 2;
    ASSERT_EQ(ForEachImageTile(&plane, ShortRect(3, 2, 11, 5), 1, 0, 0x81, FillPiece, &bytes), kTmmOk);
    std::vector<uint8_t> pixels(10 * 20);
    ASSERT_EQ(TmmSelectImage(plane.tmmImage), plane.tmmImage);
    ASSERT_EQ(BilevelGetRect(pixels.data(), 0, 0, 10, 20, 1), kTmmOk);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(pixels[y * 20 + x], (x >= 3 && x < 11 && y >= 2 && y < 5) ? 255 : 0) << x << "," << y;
    // Direct: the tile's bytes, eight pixels each, columns counted in bytes.
    bytes = 1;
    ASSERT_EQ(ForEachImageTile(&plane, ShortRect(9, 6, 20, 8), 1, 0, 0x01, FillPiece, &bytes), kTmmOk);
    ASSERT_EQ(TmmSelectImage(plane.tmmImage), plane.tmmImage);
    ASSERT_EQ(BilevelGetRect(pixels.data(), 0, 0, 10, 20, 1), kTmmOk);
    EXPECT_EQ(pixels[6 * 20 + 8], 255);  // byte 1 starts at pixel 8
    EXPECT_EQ(pixels[6 * 20 + 7], 0);
    EXPECT_EQ(pixels[7 * 20 + 19], 255);
    EXPECT_EQ(pixels[8 * 20 + 19], 0);
}

} // namespace

TEST(RegionWeighing, EveryWeightMatchesTheSumInPlaceAndApart)
{
    // Every weight 0 .. 256, lengths about the vector widths and a dab's
    // rows, at odd offsets; in place (into the second run) and into a third.
    std::vector<uint8_t> a(5000), b(5000), out(5000), want(5000);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<uint8_t>(i * 37 + i / 5);
        b[i] = static_cast<uint8_t>(255 - i * 11);
    }
    for (int weight = 0; weight <= 256; ++weight) {
        for (size_t count : {0, 1, 7, 15, 16, 17, 31, 32, 33, 63, 64, 65, 191, 192, 4097}) {
            for (size_t offset : {0, 3}) {
                for (size_t i = 0; i < count; ++i)
                    want[i] = static_cast<uint8_t>((a[offset + i] * weight + b[offset + i] * (256 - weight)) >> 8);
                std::fill(out.begin(), out.end(), uint8_t{0x5C});
                WeighRegionBytes(out.data() + offset, a.data() + offset, b.data() + offset, count,
                                 static_cast<uint16_t>(weight));
                for (size_t i = 0; i < count; ++i)
                    ASSERT_EQ(out[offset + i], want[i]) << "apart, weight " << weight << ", " << count << " bytes";
                ASSERT_EQ(out[offset + count], 0x5C);
                std::vector<uint8_t> inPlace(b);
                WeighRegionBytes(inPlace.data() + offset, a.data() + offset, inPlace.data() + offset, count,
                                 static_cast<uint16_t>(weight));
                for (size_t i = 0; i < count; ++i)
                    ASSERT_EQ(inPlace[offset + i], want[i]) << "in place, weight " << weight << ", " << count;
                ASSERT_EQ(inPlace[offset + count], b[offset + count]);
            }
        }
    }
}

TEST_F(RegionBufferTest, WeighedWritesMatchAWeighingAndAWrite)
{
    // The weighed write against the two steps it stands for: the weighing
    // into the buffer and WriteTmmRegion. Two images alike, one written each
    // way; every byte of every plane must agree. Grey, RGB and four-channel
    // images; plain and mask-blending buffers over masks of one byte, runs and
    // mixed bytes; rectangles across tile edges and at the image's end; the
    // caller's mask bytes and a colour view, which go the two-step way.
    constexpr int kRows = 300, kColumns = 290;
    struct Rect { int left, top, right, bottom; };
    const Rect rects[] = {{120, 120, 190, 200}, {0, 0, 1, 1}, {283, 250, 290, 300}, {5, 60, 262, 131}};
    for (uint8_t planes : {uint8_t(0x81), uint8_t(0x87), uint8_t(0x8F)}) {
        const uint8_t channels = planes & 0x0F;
        for (const int maskKind : {0, 1, 2, 3}) { // 0x80 everywhere, 0, runs and mixed bytes, 255
            for (const uint8_t layout : {uint8_t(0), kRegionMaskBlend, uint8_t(kRegionMaskBlend | kRegionHsvView)}) {
                if ((layout & 0x0F) == kRegionHsvView && channels != 0x07)
                    continue;
                for (const bool callerMask : {false, true}) {
                    for (const int weight : {0, 1, 128, 229, 256}) {
                        int16_t images[2];
                        for (int16_t& image : images) {
                            image = TmmCreateImage(kRows, kColumns, 0, 0, 8, planes);
                            ASSERT_GT(image, 0);
                            std::vector<uint8_t> stored(static_cast<size_t>(kRows) * kColumns * 4);
                            for (size_t i = 0; i < stored.size(); ++i)
                                stored[i] = static_cast<uint8_t>(i * 7 + i / 13);
                            ASSERT_EQ(TmmSelectImage(image), image);
                            ASSERT_EQ(TmmPutPixelRect(stored.data(), 0, 0, kRows, kColumns, channels), kTmmOk);
                            ASSERT_EQ(TmmSelectImage(static_cast<int16_t>(image + 7)), image + 7);
                            if (maskKind == 0 || maskKind == 1 || maskKind == 3) {
                                const uint8_t m = maskKind == 0 ? 0x80 : (maskKind == 1 ? 0 : 255);
                                ASSERT_EQ(TmmFillPlaneRectForDepth(m, 0, 0, kRows, kColumns), kTmmOk);
                            } else {
                                std::vector<uint8_t> masks(static_cast<size_t>(kRows) * kColumns);
                                for (int y = 0; y < kRows; ++y)
                                    for (int x = 0; x < kColumns; ++x)
                                        masks[static_cast<size_t>(y) * kColumns + x] =
                                            y % 3 == 0 ? RegionRunStoredMask(x % 67, y) : RegionMergeStoredMask(x % 70, y);
                                ASSERT_EQ(TmmPutPlaneRect(masks.data(), 0, 0, kRows, kColumns), kTmmOk);
                            }
                        }
                        for (const Rect& r : rects) {
                            std::vector<uint8_t> a, other;
                            for (int way = 0; way < 2; ++way) {
                                TmmRegionBuffer* b = Open(images[way], 300000, layout);
                                ASSERT_NE(b, nullptr);
                                b->requestedPlanes = callerMask ? planes : channels;
                                SetTmmRegionRect(b, r.left, r.top, r.right, r.bottom);
                                const size_t bytes = static_cast<size_t>(RegionBytesPerPixel(b)) *
                                                     (r.right - r.left) * (r.bottom - r.top);
                                if (a.empty()) {
                                    a.resize(bytes);
                                    other.resize(bytes);
                                    for (size_t i = 0; i < bytes; ++i) {
                                        a[i] = static_cast<uint8_t>(i * 13 + 5);
                                        other[i] = static_cast<uint8_t>(255 - i * 3);
                                    }
                                }
                                if (way == 0) {
                                    WeighRegionBytes(b->data, a.data(), other.data(), bytes,
                                                     static_cast<uint16_t>(weight));
                                    ASSERT_EQ(WriteTmmRegion(b), kTmmOk);
                                } else {
                                    ASSERT_EQ(WriteWeighedTmmRegion(b, a.data(), other.data(),
                                                                    static_cast<uint16_t>(weight)),
                                              kTmmOk);
                                }
                                Close(b);
                            }
                        }
                        const std::vector<uint8_t> two = Pixels(images[0], kRows, kColumns, planes);
                        const std::vector<uint8_t> one = Pixels(images[1], kRows, kColumns, planes);
                        ASSERT_EQ(one, two) << "planes " << int(planes) << ", mask " << maskKind << ", layout "
                                            << int(layout) << (callerMask ? ", caller's mask" : "") << ", weight "
                                            << weight;
                        TmmDeleteImage(images[0]);
                        TmmDeleteImage(images[1]);
                    }
                }
            }
        }
    }
}
