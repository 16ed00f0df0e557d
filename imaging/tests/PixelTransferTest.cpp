// Pixel transfer: the depth matrix with small golden results, cancel (also
// by Escape through the engine's progress service), failure statuses of the
// scaled path, scales, compositing, and the band and row converters.
#include <bit>
#include <string>
#include <utility>
#include <vector>

#include "imaging/image/EngineMessages.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/convert/PixelTransfer.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tests/TmmTestSupport.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Clock.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "services/ProgressWindow.h"

namespace {

// Collect appends to both vectors and clears neither, so bytes pile up across bands and across
// transfers. A test that compares the whole of g_out after a second transfer has to clear it
// first.
std::vector<uint8_t> g_out;
std::vector<ShortRect> g_bands;
// Collect hands this back for every band. With 1 the transfer runs on; a negative value such as -5
// ends it and becomes the result of TransferPixels.
int g_callbackAnswer = 1;
// Pump hands this back when the transfer asks about progress. 0 lets it go on, and
// kStatusAlreadyReported makes it stop with that status.
int g_pumpAnswer = 0;

int Collect(TmmRegionBuffer* b)
{
    // One byte is delivered per requested plane, so the number of set bits is the pixel size: mask
    // 0x07 gives 3, 0x0F gives 4, and a single plane such as 0x20 gives 1. The copy below takes
    // the rows as packed, with no padding between them.
    const int bpp = std::popcount(static_cast<unsigned>(b->requestedPlanes));
    g_out.insert(g_out.end(), b->data, b->data + static_cast<size_t>(bpp) * b->rows * b->columns);
    g_bands.push_back(ShortRect(b->left, b->top, b->right, b->bottom));
    return g_callbackAnswer;
}
int Pump() { return g_pumpAnswer; }

// Palette entries 0 .. 3: red, green, blue, mid grey; the rest black.
std::vector<uint8_t> TestPalette()
{
    // Room for 256 entries of 4 bytes. The colour takes the first three bytes and the fourth stays
    // 0, so entry 3 starts at byte 12.
    std::vector<uint8_t> p(1024, 0);
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 128, 128}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            p[i * 4 + k] = colours[i][k];
    return p;
}

// Runs each test on freshly started engine memory, with Collect's globals reset and the transfer
// hooks set to known values. Tests describe the two ends with Plane and Target, run
// TransferPixels, and read the result from g_out and g_bands.
class PixelTransferTest : public TmmTest {
protected:
    void SetUp() override
    {
        TmmTest::SetUp();
        StartEngineMemory(64, 256);
        // A fatal assertion inside a called function leaves just that function, so the failure has
        // to be looked for here. Without this the set-up would carry on with memory that did not
        // start.
        if (HasFatalFailure())
            return;
        g_out.clear();
        g_bands.clear();
        g_callbackAnswer = 1;
        g_pumpAnswer = 0;
        SetTransferProgress(TransferProgress{Pump, nullptr});
        SetTransferBackgroundColor(255, 255, 255);
        // The handler swallows error reports, so a test that provokes a failure judges it by the
        // returned status alone.
        SetReportErrorCodeHandler([](int16_t, int16_t) {});
    }
    void TearDown() override
    {
        // The hooks are set through free functions and would outlive the fixture, so whatever a
        // test installed is taken out here. That covers the service table, which the scaling tests
        // keep in a local variable. It happens before the memory stops and the base class is torn
        // down.
        SetImageOperationServices(nullptr);
        SetTransferProgress(TransferProgress{});
        SetReportErrorCodeHandler(nullptr);
        StopTiledMemoryWithRegions();
        TmmTest::TearDown();
    }
    // A plane of the depth and type holding the pixels (channels interleaved).
    static ImagePlaneDescriptor Plane(int depth, int type, int width, int height, const std::vector<uint8_t>& pixels)
    {
        // Allocates real storage for the image, which the caller may release early when it builds
        // many of them. The checks are EXPECT because a function that returns a value cannot use
        // ASSERT. An empty pixel vector leaves the storage unwritten.
        ImagePlaneDescriptor plane;
        plane.depth = static_cast<int16_t>(depth);
        plane.type = static_cast<int16_t>(type);
        plane.width = static_cast<int16_t>(width);
        plane.height = static_cast<int16_t>(height);
        EXPECT_GT(AllocateImagePixelsUnreserved(&plane, 0, 0), 0);
        if (!pixels.empty()) {
            // One bit per interleaved channel: three for 24-bit, four for 32-bit, one for the
            // rest. It has to agree with the layout of the pixels, since it decides how many bytes
            // are read for a pixel. Note that the call below takes height before width.
            const uint8_t channels = depth == 24 ? 0x07 : (depth == 32 ? 0x0F : 0x01);
            EXPECT_GE(TmmSelectImage(plane.tmmImage), 0);
            EXPECT_EQ(TmmPutPixelRect(pixels.data(), 0, 0, height, width, channels), kTmmOk);
        }
        return plane;
    }
    static ImagePlaneDescriptor Target(int depth, int type, int width, int height)
    {
        // Gives just format and size and allocates nothing: the converted pixels go to the
        // callback, not into a target image. So there is nothing to free afterwards.
        ImagePlaneDescriptor plane;
        plane.depth = static_cast<int16_t>(depth);
        plane.type = static_cast<int16_t>(type);
        plane.width = static_cast<int16_t>(width);
        plane.height = static_cast<int16_t>(height);
        return plane;
    }
};

// One conversion of a 2 x 2 image. The mask is the plane mask passed to TransferPixels, and
// expected lists the bytes as Collect gathers them, row by row with the channels interleaved.
struct MatrixCase {
    const char* name;
    int sourceDepth, sourceType;
    std::vector<uint8_t> source;
    int targetDepth, targetType;
    uint8_t mask;
    std::vector<uint8_t> expected;
};

// Runs every listed pair of source and target formats at equal size with no option flags, so each
// result comes from the depth conversion alone and can be compared byte for byte.
TEST_F(PixelTransferTest, DepthMatrixGivesGoldenBands)
{
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 128, 128};
    // The same four colours as rgb, each channel taken from 255 and the fourth left at 0. Red 255,
    // 0, 0 becomes 0, 255, 255, 0, and grey 128 becomes 127 three times. Black is therefore made
    // of the three colours, not of the fourth channel.
    const std::vector<uint8_t> cmyk = {0, 255, 255, 0, 255, 0, 255, 0, 255, 255, 0, 0, 127, 127, 127, 0};
    const std::vector<uint8_t> grey = {0, 100, 200, 255};
    const std::vector<uint8_t> indices = {0, 1, 2, 3};
    const std::vector<uint8_t> bits = {0, 255, 255, 0};
    // The weights are 77, 150 and 29 of 256, cut down rather than rounded. Pure red is 77 * 255 >>
    // 8 = 76, green 149 and blue 28. The weights add up to 256, so grey 128 stays 128.
    const std::vector<uint8_t> rgbGrey = {76, 149, 28, 128};
    // The 1-bit results depend on the pixel's place in the dither matrix, whose row 1 begins 13,
    // 5. Grey 200 is level 12 and lies below 13 at row 1, column 0, so it turns black. Blue from
    // the palette is grey 28, level 1, and turns black there too, while mid grey is level 8 and
    // passes 5.
    const std::vector<MatrixCase> cases = {
        {"24 to grey", 24, 3, rgb, 8, 1, 7, rgbGrey},
        {"24 to 24", 24, 3, rgb, 24, 3, 7, rgb},
        {"24 to 32", 24, 3, rgb, 32, 4, 7, {0, 255, 255, 0, 255, 0, 255, 0, 255, 255, 0, 0, 127, 127, 127, 0}},
        {"32 to grey", 32, 4, cmyk, 8, 1, 15, rgbGrey},
        {"32 to 24", 32, 4, cmyk, 24, 3, 15, rgb},
        {"32 to 32", 32, 4, cmyk, 32, 4, 15, cmyk},
        {"grey to 24", 8, 1, grey, 24, 3, 7, {0, 0, 0, 100, 100, 100, 200, 200, 200, 255, 255, 255}},
        {"grey to 32", 8, 1, grey, 32, 4, 7, {255, 255, 255, 0, 155, 155, 155, 0, 55, 55, 55, 0, 0, 0, 0, 0}},
        {"grey to 1, ordered", 8, 1, grey, 1, 0, 1, {0, 0, 0, 255}},
        {"grey to grey", 8, 1, grey, 8, 1, 1, grey},
        {"indexed to grey", 8, 2, indices, 8, 1, 1, rgbGrey},
        {"indexed to indexed", 8, 2, indices, 8, 2, 1, indices},
        {"indexed to 24", 8, 2, indices, 24, 3, 7, rgb},
        {"indexed to 1, ordered", 8, 2, indices, 1, 0, 1, {255, 255, 0, 255}},
        {"1 to grey", 1, 0, bits, 8, 1, 7, bits},
        {"1 to 24", 1, 0, bits, 24, 3, 7, {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}},
        {"1 to 32", 1, 0, bits, 32, 4, 7, {255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0}},
        {"1 to 1", 1, 0, bits, 1, 0, 1, bits},
    };
    const std::vector<uint8_t> palette = TestPalette();
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_out.clear();
        g_bands.clear();
        ImagePlaneDescriptor source = Plane(c.sourceDepth, c.sourceType, 2, 2, c.source);
        ImagePlaneDescriptor target = Target(c.targetDepth, c.targetType, 2, 2);
        const ShortRect rect(0, 0, 2, 2);
        // Only an indexed source gets a palette. No target palette is passed, and in the indexed
        // to indexed case the indices are expected to arrive unchanged.
        const uint8_t* sourcePalette = c.sourceType == 2 ? palette.data() : nullptr;
        EXPECT_EQ(TransferPixels(&source, &rect, &target, 0, c.mask, 0, Collect, nullptr, sourcePalette, nullptr), 0);
        EXPECT_EQ(g_out, c.expected);
        // An image this small has to come in a single band. The check is fatal because the next
        // line reads the first element.
        ASSERT_EQ(g_bands.size(), 1u);
        EXPECT_EQ(g_bands[0].bottom, 2);
        EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
        // The loop makes a new source for each case, so the old one is released here rather than
        // left until TearDown.
        TmmDeleteImage(source.tmmImage);
    }
}

// Covers the two reductions that need a choice of nearest value: error diffusion to black and
// white, and matching to palette entries.
TEST_F(PixelTransferTest, ReductionToBitmapAndToPaletteIndices)
{
    // 24-bit to 1-bit through error diffusion: a flat mid grey comes out
    // about half white; pure black and white stay.
    std::vector<uint8_t> rgb(64 * 8 * 3, 128);
    for (int i = 0; i < 64 * 3; ++i)
        rgb[i] = 0;                  // row 0 black
    for (int i = 64 * 3; i < 128 * 3; ++i)
        rgb[i] = 255;                // row 1 white
    // The black and white rows come first, before any grey, so no error has built up that could
    // put a stray dot in them. The grey rows follow and may take any pattern.
    ImagePlaneDescriptor source = Plane(24, 3, 64, 8, rgb);
    ImagePlaneDescriptor target = Target(1, 0, 64, 8);
    const ShortRect rect(0, 0, 64, 8);
    ASSERT_EQ(TransferPixels(&source, &rect, &target, kTransferDiffuseToBitmap, 7, 0, Collect, nullptr, nullptr,
                             nullptr),
              0);
    ASSERT_EQ(g_out.size(), 64u * 8);
    int whites = 0;
    for (size_t i = 0; i < g_out.size(); ++i) {
        ASSERT_TRUE(g_out[i] == 0 || g_out[i] == 255);
        if (i < 64)
            EXPECT_EQ(g_out[i], 0);
        else if (i < 128)
            EXPECT_EQ(g_out[i], 255);
        else
            whites += g_out[i] == 255;
    }
    // Six grey rows of 64 pixels are left, 384 in all, so half is 192. The tolerance of 16 accepts
    // 176 to 208, because the exact number of dots depends on how the error runs at the edges.
    EXPECT_NEAR(whites, 64 * 6 / 2, 16);

    // 24-bit to an indexed palette: exact palette colours map to their index.
    const std::vector<uint8_t> palette = TestPalette();
    ImagePlaneDescriptor colours = Plane(24, 3, 2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 128, 128});
    ImagePlaneDescriptor indexed = Target(8, 2, 2, 2);
    const ShortRect small(0, 0, 2, 2);
    g_out.clear();
    // The palette goes in as the last argument, which belongs to the target. The argument before
    // it is for an indexed source and stays null here.
    ASSERT_EQ(TransferPixels(&colours, &small, &indexed, 0x1000, 7, 0, Collect, nullptr, nullptr, palette.data()), 0);
    EXPECT_EQ(g_out, (std::vector<uint8_t>{0, 1, 2, 3}));
}

// The pump stops the transfer before the first band is delivered, so the callback must not have
// run. The region buffer count shows that the early way out leaves no buffer open.
TEST_F(PixelTransferTest, CancelAnswersCancelledAndCallsNothing)
{
    ImagePlaneDescriptor source = Plane(8, 1, 4, 4, std::vector<uint8_t>(16, 7));
    ImagePlaneDescriptor target = Target(8, 1, 4, 4);
    const ShortRect rect(0, 0, 4, 4);
    g_pumpAnswer = kStatusAlreadyReported;
    EXPECT_EQ(TransferPixels(&source, &rect, &target, 0, 1, 0, Collect, nullptr, nullptr, nullptr),
              kStatusAlreadyReported);
    EXPECT_TRUE(g_bands.empty());
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
}

TEST_F(PixelTransferTest, EscapeDuringATransferCancelsIt)
{
    // The engine's own progress service: Escape pressed in the focus window
    // while no progress window is shown stops the transfer.
    vl::platform::test::UiDriver ui;
    ui.AdvanceClock(1000);
    HWND view = vl::test::MakeOwnerWindow("View", 10, 10, 200, 150);
    SetFocus(view);
    ui.PumpUntilIdle();
    ResetProgress();
    // Takes out the Pump that SetUp installed. With an empty hook the transfer falls back on the
    // engine's own progress service, which is what this test is about.
    SetTransferProgress(TransferProgress{});
    ImagePlaneDescriptor source = Plane(8, 1, 4, 4, std::vector<uint8_t>(16, 7));
    ImagePlaneDescriptor target = Target(8, 1, 4, 4);
    const ShortRect rect(0, 0, 4, 4);
    UpdateProgress(kProgressBegin, 0);
    // A first transfer with no key pressed has to succeed. It shows that the second one is stopped
    // by Escape and not by the progress state set up above.
    EXPECT_EQ(TransferPixels(&source, &rect, &target, 0, 1, 0, Collect, nullptr, nullptr, nullptr), 0);
    ui.Press(VK_ESCAPE);
    // Escape is looked for at intervals, so the clock has to move on by one interval before the
    // next transfer will notice the key.
    vl::platform::AdvanceClock(kProgressEscapePollMs);
    // The first transfer delivered its band into this vector. Without the clear, the emptiness
    // check below would see that band.
    g_bands.clear();
    EXPECT_EQ(TransferPixels(&source, &rect, &target, 0, 1, 0, Collect, nullptr, nullptr, nullptr),
              kStatusAlreadyReported);
    EXPECT_TRUE(g_bands.empty());
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
    UpdateProgress(kProgressEnd, 0);
    ResetProgress();
    EXPECT_TRUE(ui.Failures().empty());
}

// An equal size takes the direct path and a halved size the scaled one, which works through a
// scratch image. Both have to hand back the callback's own status and release what they opened.
TEST_F(PixelTransferTest, CallbackStatusStopsBothPaths)
{
    ImagePlaneDescriptor source = Plane(8, 1, 8, 8, std::vector<uint8_t>(64, 90));
    const ShortRect rect(0, 0, 8, 8);
    g_callbackAnswer = -5;
    ImagePlaneDescriptor same = Target(8, 1, 8, 8);
    EXPECT_EQ(TransferPixels(&source, &rect, &same, 0, 1, 0, Collect, nullptr, nullptr, nullptr), -5);
    // The scaled path reports the failure too, with the aspect ratio kept.
    const int16_t images = TmmGetStatusBlock()->unusedHandleSlots;
    ImagePlaneDescriptor half = Target(8, 1, 4, 4);
    EXPECT_EQ(TransferPixels(&source, &rect, &half, 0, 1, 1, Collect, nullptr, nullptr, nullptr), -5);
    EXPECT_EQ(TmmGetStatusBlock()->unusedHandleSlots, images); // the scratch image is gone
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
}

int g_transformCalls = 0;
int g_lastXScale = 0, g_lastYScale = 0;
int16_t g_transformAnswer = 0;
// Stands in for the engine's transform: it notes the call and its scales, then either fails with
// the set answer without touching the pixels, or passes everything on to the default. The call is
// counted in both cases.
int16_t RecordingTransform(int16_t sh, uint8_t sm, int16_t th, uint8_t tm, int mode, const ShortRect* sr,
                           const ShortRect* tr, const ShortRect* b, EighthsPoint c, int xs, int ys, int a, int alt)
{
    ++g_transformCalls;
    g_lastXScale = xs;
    g_lastYScale = ys;
    if (g_transformAnswer < 0)
        return g_transformAnswer;
    return DefaultImageOperationServices().transformTmmRegion(sh, sm, th, tm, mode, sr, tr, b, c, xs, ys, a, alt);
}

// Scales are 8.8 fixed point, so 256 means unchanged. Going from 100 x 50 to 50 x 50 gives 128
// across and 256 down. With the aspect ratio kept, the smaller of the two serves for both
// directions.
TEST_F(PixelTransferTest, ScaledPathScalesAndPropagatesTransformFailure)
{
    ImageOperationServices services = DefaultImageOperationServices();
    services.transformTmmRegion = RecordingTransform;
    SetImageOperationServices(&services);
    g_transformCalls = 0;
    g_transformAnswer = 0;

    // Equal sizes: no transform; 100 x 50 to 50 x 50 keeping the aspect: 128 both ways.
    ImagePlaneDescriptor source = Plane(8, 1, 100, 50, std::vector<uint8_t>(5000, 200));
    const ShortRect rect(0, 0, 100, 50);
    ImagePlaneDescriptor same = Target(8, 1, 100, 50);
    EXPECT_EQ(TransferPixels(&source, &rect, &same, 0, 1, 0, Collect, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(g_transformCalls, 0);
    EXPECT_EQ(g_out, std::vector<uint8_t>(5000, 200));

    g_out.clear();
    ImagePlaneDescriptor square = Target(8, 1, 50, 50);
    EXPECT_EQ(TransferPixels(&source, &rect, &square, 0, 1, 1, Collect, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(g_transformCalls, 1);
    EXPECT_EQ(g_lastXScale, 128);
    EXPECT_EQ(g_lastYScale, 128);
    // The whole 50 x 50 target is delivered although the picture, halved both ways, covers just
    // its upper 25 rows. The checks below therefore look at both ends of the first row and not at
    // the rest.
    ASSERT_EQ(g_out.size(), 2500u);
    EXPECT_EQ(g_out[0], 200);
    EXPECT_EQ(g_out[49], 200); // a flat image scales to the same level

    // Without the aspect ratio the two scales differ.
    EXPECT_EQ(TransferPixels(&source, &rect, &square, 0, 1, 0, Collect, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(g_lastXScale, 128);
    EXPECT_EQ(g_lastYScale, 256);

    // A failed transform is the transfer's failure, aspect kept or not.
    g_transformAnswer = -11;
    EXPECT_EQ(TransferPixels(&source, &rect, &square, 0, 1, 1, Collect, nullptr, nullptr, nullptr), -11);
    EXPECT_EQ(TransferPixels(&source, &rect, &square, 0, 1, 0, Collect, nullptr, nullptr, nullptr), -11);
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
}

// Holds the horizontal and vertical scale of each transform pass in order, so a test can see how
// many passes a transfer took.
std::vector<std::pair<int, int>> g_scales;
int16_t ScaleRecordingTransform(int16_t sh, uint8_t sm, int16_t th, uint8_t tm, int mode, const ShortRect* sr,
                                const ShortRect* tr, const ShortRect* b, EighthsPoint c, int xs, int ys, int a,
                                int alt)
{
    g_scales.emplace_back(xs, ys);
    return DefaultImageOperationServices().transformTmmRegion(sh, sm, th, tm, mode, sr, tr, b, c, xs, ys, a, alt);
}

// A picture a few pixels small drawn large (a 1 x 1 image in a 128-pixel
// preview) asks for an enlargement of 128 and more, beyond what the 8.8
// scale's 16 bits hold: the source is first repeated a whole number of
// times, and the transform takes it the rest of the way. Every pixel
// delivered is the picture's; sizes the field holds take one pass as
// before.
TEST_F(PixelTransferTest, TinyPicturesDrawnLargeAreEnlargedInTwoSteps)
{
    ImageOperationServices services = DefaultImageOperationServices();
    services.transformTmmRegion = ScaleRecordingTransform;
    SetImageOperationServices(&services);
    using Scales = std::vector<std::pair<int, int>>;
    // For 1 x 1 to 128 x 128 a single pass would need 128 * 256 = 32768, one more than a signed
    // 16-bit field holds. A first pass at 512 doubles the picture, and the second at 16384
    // enlarges it 64 times: 2 * 64 = 128. For 256 the first factor is 3, and 65536 / 3 is cut to
    // 21845.
    struct Case {
        int sourceWidth, sourceHeight, width, height, keepAspect;
        // The directions are split on their own. For 300 x 200 the width is first tripled and the
        // height doubled, which leaves 100 times, or 25600, for both. For the 1 x 200 source the
        // height needs no first step and stays at 256, then shrinks by 128 * 256 / 200, cut to
        // 163.
        Scales scales; // of every transform pass
    } cases[] = {
        {1, 1, 128, 128, 0, {{512, 512}, {16384, 16384}}}, // 128 x 256 once wrapped to -32768
        {1, 1, 256, 256, 1, {{768, 768}, {21845, 21845}}}, // once wrapped to 0
        {1, 1, 300, 200, 0, {{768, 512}, {25600, 25600}}},
        {1, 200, 128, 128, 0, {{512, 256}, {16384, 163}}},
        {3, 2, 128, 85, 1, {{10880, 10880}}}, // within the field: one pass as it was
        {2, 2, 128, 128, 0, {{16384, 16384}}},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.sourceWidth) + " x " + std::to_string(c.sourceHeight) + " to " +
                                 std::to_string(c.width) + " x " + std::to_string(c.height);
        const int count = c.sourceWidth * c.sourceHeight;
        ImagePlaneDescriptor source = Plane(8, 1, c.sourceWidth, c.sourceHeight, std::vector<uint8_t>(count, 77));
        // Counted with the source in place, so that after the transfer the number differs only if
        // a scratch image was left behind.
        const int images = TmmGetStatusBlock()->unusedHandleSlots;
        const ShortRect rect(0, 0, static_cast<int16_t>(c.sourceWidth), static_cast<int16_t>(c.sourceHeight));
        ImagePlaneDescriptor target = Target(8, 1, c.width, c.height);
        g_out.clear();
        g_scales.clear();
        EXPECT_EQ(TransferPixels(&source, &rect, &target, 0, 1, c.keepAspect, Collect, nullptr, nullptr, nullptr), 0)
            << name;
        EXPECT_EQ(g_scales, c.scales) << name;
        // A flat source must give a flat target of full size. Any pixel that the two passes failed
        // to cover would show as a value other than 77.
        EXPECT_EQ(g_out, std::vector<uint8_t>(static_cast<size_t>(c.width) * c.height, 77)) << name;
        EXPECT_EQ(OpenTmmRegionBufferCount(), 0) << name;
        EXPECT_EQ(TmmGetStatusBlock()->unusedHandleSlots, images) << name; // both scratch images are gone
        FreeImagePixels(&source, 0, 0);
    }
}

TEST_F(PixelTransferTest, ScaledGradientKeepsOrderAndRepairsTheEdges)
{
    // Columns rise from 0 to 224 in steps of 32 and all rows are alike. Halving averages
    // neighbours, so (0 + 32) / 2 gives 16 and (64 + 96) / 2 gives 80.
    std::vector<uint8_t> ramp(8 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ramp[y * 8 + x] = static_cast<uint8_t>(x * 32);
    ImagePlaneDescriptor source = Plane(8, 1, 8, 8, ramp);
    ImagePlaneDescriptor target = Target(8, 1, 4, 4);
    const ShortRect rect(0, 0, 8, 8);
    ASSERT_EQ(TransferPixels(&source, &rect, &target, 0, 1, 0, Collect, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(g_out.size(), 16u);
    // Bilinear halves: 16, 80, 144, 208; pixel 0 repeats pixel 1.
    EXPECT_EQ(std::vector<uint8_t>(g_out.begin(), g_out.begin() + 4), (std::vector<uint8_t>{80, 80, 144, 208}));
    // The ramp does not change downwards, so the second row has to equal the first, edge repair
    // included.
    EXPECT_EQ(std::vector<uint8_t>(g_out.begin() + 4, g_out.begin() + 8), (std::vector<uint8_t>{80, 80, 144, 208}));
}

TEST_F(PixelTransferTest, CompositesMaskedPixelsOverTheBackground)
{
    ImagePlaneDescriptor source = Plane(24, 3, 3, 1, {255, 0, 0, 255, 0, 0, 0, 0, 0});
    const uint8_t masks[3] = {0, 128, 255};
    // The mask lives in a plane of its own, seven handles after the image. It is selected and
    // written separately because Plane fills just the colour channels.
    ASSERT_GE(TmmSelectImage(static_cast<int16_t>(source.tmmImage + 7)), 0);
    ASSERT_EQ(TmmPutPlaneRect(masks, 0, 0, 1, 3), kTmmOk);
    SetTransferBackgroundColor(0, 0, 200);
    ImagePlaneDescriptor target = Target(24, 3, 3, 1);
    const ShortRect rect(0, 0, 3, 1);
    // Each channel is (pixel * m + background * (256 - m)) >> 8. The middle pixel gets red 255 *
    // 128 >> 8 = 127 and blue 200 * 128 >> 8 = 100. The mask is used up in the process: three
    // bytes per pixel come out.
    ASSERT_EQ(TransferPixels(&source, &rect, &target, kTransferCompositeMask, 7, 0, Collect, nullptr, nullptr,
                             nullptr),
              0);
    // m 0: the background; m 128: half and half; m 255: the pixel with 1/256 of the background.
    EXPECT_EQ(g_out, (std::vector<uint8_t>{0, 0, 200, 127, 0, 100, 0, 0, 0}));

    // Pairs of mask and index. Indices are not blended: masks 0 and 200 both give the entry
    // nearest the background, which is grey 3, and 255 keeps index 2. A blend at 200 would be
    // about 28, 225, 27 and would have stayed green. The results are packed to one byte each at
    // the front.
    uint8_t indexed[6] = {0, 2, 255, 2, 200, 1};
    const std::vector<uint8_t> palette = TestPalette();
    const uint8_t background[3] = {130, 120, 125};
    CompositeIndexedOverBackground(indexed, 3, background, palette.data());
    EXPECT_EQ(std::vector<uint8_t>(indexed, indexed + 3), (std::vector<uint8_t>{3, 2, 3}));
    // Pairs of mask and grey level, packed to one byte per pixel like the indices. The opaque
    // pixel is (10 * 255 + 123) >> 8 = 10, so the last 1/256 of background does not show.
    uint8_t grey[4] = {0, 10, 255, 10};
    CompositeGreyOverBackground(grey, 2, background);
    EXPECT_EQ(grey[0], 123); // (77*130 + 150*120 + 29*125) >> 8
    EXPECT_EQ(grey[1], 10);
}

TEST(TransferConverters, ThresholdsDitherAndSpecialKinds)
{
    // The two thresholds differ by one at the middle: RGB 128 turns white, while in the grey
    // converter below 128 is still black and 129 is the first white. The RGB result is packed to
    // one byte per pixel, so the second pixel is at index 1.
    uint8_t rgb[6] = {128, 128, 128, 127, 127, 127};
    ThresholdRgbToBitmap(rgb, 2, false);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    uint8_t grey[3] = {128, 129, 0};
    ThresholdGreyToBitmap(grey, 3, false);
    EXPECT_EQ(grey[0], 0);
    EXPECT_EQ(grey[1], 255);

    // Levels between black and white keep the matrix's pattern: level 15
    // (grey 254) leaves the one cell of threshold 16 black.
    std::vector<uint8_t> nearWhite(8 * 4, 254);
    // The matrix is 4 x 4 and the band 8 x 4, so it repeats twice side by side. The cell of
    // threshold 16 therefore occurs twice, at row 3 in columns 0 and 4.
    DitherGreyToBitmap(nearWhite.data(), 8, 4, 0, false);
    EXPECT_EQ(std::count(nearWhite.begin(), nearWhite.end(), 0), 2);
    EXPECT_EQ(nearWhite[3 * 8 + 0], 0);
    // The row index runs on from the band's first row.
    std::vector<uint8_t> level(4, 0x90); // level 9
    // The band starts at row 5, and 5 modulo 4 is matrix row 1. Level 9 reaches 5 and 7 but not 13
    // and 15, which gives black, white, black, white.
    DitherGreyToBitmap(level.data(), 4, 1, 5, false); // row 1 of the matrix: 13 5 15 7
    EXPECT_EQ(level, (std::vector<uint8_t>{0, 255, 0, 255}));

    // The mask byte comes first in each pair and must survive. The level is the upper four bits
    // times 17, so 0xFF gives 15 * 17 = 255 and 0x1F gives 17.
    uint8_t masked[4] = {7, 0xFF, 9, 0x1F};
    PosterizeGreyTo16Levels(masked, 2, true);
    EXPECT_EQ(std::vector<uint8_t>(masked, masked + 4), (std::vector<uint8_t>{7, 255, 9, 17}));
    // The upper five bits are kept and their top bits fill the lower three. 0x87 is 16 in five
    // bits, which gives 128 + 4 = 0x84, and full white stays 0xFF.
    uint8_t five[3] = {0xFF, 0x87, 0x07};
    QuantizeRgbTo5Bits(five, 1, 3, false);
    EXPECT_EQ(std::vector<uint8_t>(five, five + 3), (std::vector<uint8_t>{0xFF, 0x84, 0x00}));

    // Expanding converters walk from the end and keep the mask bytes.
    uint8_t band[8] = {9, 50, 8, 60};
    ExpandGreyToRgbInPlace(band, 2, true);
    EXPECT_EQ(std::vector<uint8_t>(band, band + 8), (std::vector<uint8_t>{9, 50, 50, 50, 8, 60, 60, 60}));
    ConvertRgbToGreyInPlace(band, 2, true);
    EXPECT_EQ(std::vector<uint8_t>(band, band + 4), (std::vector<uint8_t>{9, 50, 8, 60}));
}

// White stays white and black stays black at every cell of the ordered
// dither, through each converter to 1 bit (with and without the mask byte)
// and through each transfer that ends in a 1-bit image.
TEST(TransferConverters, OrderedDitherKeepsWhiteAndBlackAtEveryCell)
{
    std::vector<uint8_t> palette(1024, 0);
    palette[4] = palette[5] = palette[6] = 255; // entry 1 white, entry 0 black
    for (const uint8_t value : {uint8_t{255}, uint8_t{0}}) {
        SCOPED_TRACE(static_cast<int>(value));
        for (const bool withMask : {false, true}) {
            // The mask byte stands before the pixel's own bytes, so with a mask each pixel is one
            // byte longer and its value starts one byte later.
            const int lead = withMask ? 1 : 0;
            std::vector<uint8_t> grey(8 * 8 * (1 + lead), value);
            std::vector<uint8_t> rgb(8 * 8 * (3 + lead), value);
            std::vector<uint8_t> indexed(8 * 8 * (1 + lead), value == 255 ? 1 : 0);
            DitherGreyToBitmap(grey.data(), 8, 8, 0, withMask);
            DitherRgbToBitmap(rgb.data(), 8, 8, 0, withMask);
            DitherIndexedToBitmap(indexed.data(), 8, 8, 0, withMask, palette.data());
            for (int i = 0; i < 64; ++i) {
                // All three converters pack their output to one value per pixel, after the mask
                // byte if there is one. The same position therefore serves the RGB buffer too,
                // although its input was wider. With a mask, pixel 1 is at 1 * 2 + 1 = 3.
                const size_t at = static_cast<size_t>(i) * (1 + lead) + lead;
                // The matrix has a cell of threshold 16 and grey 254 is just level 15, so full
                // white must count for more than that to stay white in every cell.
                EXPECT_EQ(grey[at], value) << "grey " << i;
                EXPECT_EQ(rgb[at], value) << "rgb " << i;
                EXPECT_EQ(indexed[at], value) << "indexed " << i;
            }
        }
    }
}

TEST_F(PixelTransferTest, OneBitTransfersKeepWhiteAndBlackImages)
{
    std::vector<uint8_t> palette(1024, 0);
    palette[4] = palette[5] = palette[6] = 255; // entry 1 white, entry 0 black
    struct Path {
        const char* name;
        int depth, type;
    };
    const Path paths[] = {{"1 to 1", 1, 0}, {"grey to 1", 8, 1}, {"indexed to 1", 8, 2}, {"24 to 1", 24, 3}};
    for (const Path& path : paths) {
        for (const uint8_t value : {uint8_t{255}, uint8_t{0}}) {
            SCOPED_TRACE(std::string(path.name) + (value ? ", white" : ", black"));
            const int channels = path.depth == 24 ? 3 : 1;
            // An indexed image stores the entry number and not the level, so white is 1 and black
            // 0 according to the palette above.
            const uint8_t stored = path.type == 2 ? (value ? 1 : 0) : value;
            std::vector<uint8_t> pixels(static_cast<size_t>(8) * 8 * channels, stored);
            ImagePlaneDescriptor source = Plane(path.depth, path.type, 8, 8, pixels);
            ImagePlaneDescriptor target = Target(1, 0, 8, 8);
            const ShortRect rect(0, 0, 8, 8);
            g_out.clear();
            EXPECT_EQ(TransferPixels(&source, &rect, &target, 0, 1, 0, Collect, nullptr,
                                     path.type == 2 ? palette.data() : nullptr, nullptr),
                      0);
            EXPECT_EQ(g_out, std::vector<uint8_t>(64, value));
            TmmDeleteImage(source.tmmImage);
        }
    }
}

// A 1-bit row wider than the bilevel band budget is converted to RGB and
// CMYK whole: every pixel arrives, the last column too.
TEST_F(PixelTransferTest, WideOneBitRowsBecomeColourWhole)
{
    constexpr int kWidth = 12000;
    std::vector<uint8_t> bits(static_cast<size_t>(kWidth) * 2, 255);
    for (int x = 0; x < kWidth; x += 3)
        bits[x] = 0;
    // The pattern blackens every third pixel of the first row, and column 11999 is not among them.
    // This makes the very last pixel of the image black against a white row, so a lost or repeated
    // last column shows up.
    bits[kWidth * 2 - 1] = 0;
    struct Way {
        const char* name;
        int depth, type, channels;
        // The value of the first channel for a black pixel; white is 255 minus it.
        uint8_t black, mask;
    };
    const Way ways[] = {{"1 to 24", 24, 3, 3, 0, 7}, {"1 to 32", 32, 4, 4, 255, 7}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        g_out.clear();
        ImagePlaneDescriptor source = Plane(1, 0, kWidth, 2, bits);
        ImagePlaneDescriptor target = Target(way.depth, way.type, kWidth, 2);
        const ShortRect rect(0, 0, kWidth, 2);
        EXPECT_EQ(TransferPixels(&source, &rect, &target, 0, way.mask, 0, Collect, nullptr, nullptr, nullptr), 0);
        // Fatal because the loop below indexes up to this size: 72000 bytes for RGB and 96000 for
        // CMYK.
        ASSERT_EQ(g_out.size(), static_cast<size_t>(kWidth) * 2 * way.channels);
        for (int i = 0; i < kWidth * 2; ++i) {
            const bool black = bits[i] == 0;
            // The first channel: 0 for black in RGB, full cyan in CMYK.
            const uint8_t expected = black ? way.black : static_cast<uint8_t>(255 - way.black);
            ASSERT_EQ(g_out[static_cast<size_t>(i) * way.channels], expected) << "pixel " << i;
        }
        TmmDeleteImage(source.tmmImage);
    }
}

TEST(TransferConverters, RowConvertersWorkInPlace)
{
    // Sized for four bytes per pixel from the start, because the same buffer holds grey, then RGB,
    // then CMYK. The widening steps get one pointer as both source and target.
    std::vector<uint8_t> row(11 * 4);
    for (int i = 0; i < 11; ++i)
        row[i] = static_cast<uint8_t>(i * 20);
    ConvertGreyRowToRgb(row.data(), row.data(), 11);
    for (int i = 0; i < 11; ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(row[i * 3 + k], i * 20);
    std::vector<uint8_t> grey(11);
    ConvertRgbRowToGrey(grey.data(), row.data(), 11);
    // The three weights add up to 256, so a pixel with equal channels returns its own level
    // without loss.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(grey[i], (256 * i * 20) >> 8);
    ConvertRgbRowToCmyk(row.data(), row.data(), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(row[i * 4], 255 - i * 20);
        EXPECT_EQ(row[i * 4 + 3], 0);
    }
    std::vector<uint8_t> rgb(33);
    ConvertCmykRowToRgb(rgb.data(), row.data(), 11);
    // Byte 30 is the first channel of the last pixel, whose level is 200. It went through CMYK as
    // 55 and comes back as 255 - 55.
    EXPECT_EQ(rgb[30], 200);
    ConvertCmykRowToGrey(grey.data(), row.data(), 11);
    EXPECT_EQ(grey[10], 200);
    std::vector<uint8_t> cmyk(44);
    ConvertGreyRowToCmyk(cmyk.data(), grey.data(), 11);
    EXPECT_EQ(cmyk[40], 55);
    InvertRow(grey.data(), 11);
    EXPECT_EQ(grey[0], 255);
    EXPECT_EQ(grey[10], 55);
}

} // namespace

namespace {

// A colour channel or a separate plane alone moves as it is stored, to a
// grey page of the same size: the channel pages and separate-plane saves of
// the file writers.
TEST_F(PixelTransferTest, OnePlaneAloneMovesAsStored)
{
    const int width = 5, height = 3;
    ImagePlaneDescriptor source;
    source.depth = 24;
    source.type = 3;
    source.width = width;
    source.height = height;
    // Made directly and not through Plane, because the test needs the separate planes next to the
    // colour channels. Mask 0xF7 holds bits 0 to 2 for the colours and bits 4 to 7 for the others.
    source.tmmImage = TmmCreateImage(height, width, 0, 0, 8, 0xF7);
    ASSERT_GT(source.tmmImage, 0);
    std::vector<uint8_t> rgb(width * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * 7 + 1);
    ASSERT_GE(TmmSelectImage(source.tmmImage), 0);
    ASSERT_EQ(TmmPutPixelRect(rgb.data(), 0, 0, height, width, 0x07), kTmmOk);
    // Separate planes 0x10, 0x20 and 0x40 hold 40 + index, 80 + ..., 120 + ...
    for (int k = 0; k < 3; ++k) {
        std::vector<uint8_t> plane(width * height);
        for (size_t i = 0; i < plane.size(); ++i)
            plane[i] = static_cast<uint8_t>(40 * (k + 1) + i);
        // The plane of bit 4 + k is reached at the image's handle plus the same number, so 0x10 is
        // at 4 and 0x40 at 6. Fifteen pixels per plane keep the ranges 40 to 54, 80 to 94 and 120
        // to 134 apart.
        ASSERT_GE(TmmSelectImage(static_cast<int16_t>(source.tmmImage + 4 + k)), 0);
        ASSERT_EQ(TmmPutPlaneRect(plane.data(), 0, 0, height, width), kTmmOk);
    }
    const ShortRect whole(0, 0, width, height);
    const ImagePlaneDescriptor page = Target(8, 1, width, height);
    const uint8_t masks[] = {0x01, 0x02, 0x04, 0x10, 0x20, 0x40};
    for (int m = 0; m < 6; ++m) {
        g_out.clear();
        ASSERT_EQ(TransferPixels(&source, &whole, &page, 0, masks[m], 0, Collect, nullptr, nullptr, nullptr), 0)
            << int(masks[m]);
        ASSERT_EQ(g_out.size(), static_cast<size_t>(width * height)) << int(masks[m]);
        for (size_t i = 0; i < g_out.size(); ++i) {
            // The first three masks pick a channel out of the interleaved colours. The others are
            // the separate planes, where m = 3 gives the base 40 and m = 5 gives 120.
            const uint8_t expected = m < 3 ? rgb[i * 3 + m] : static_cast<uint8_t>(40 * (m - 2) + i);
            ASSERT_EQ(g_out[i], expected) << int(masks[m]) << " pixel " << i;
        }
    }
    TmmDeleteImage(source.tmmImage);
}

} // namespace
