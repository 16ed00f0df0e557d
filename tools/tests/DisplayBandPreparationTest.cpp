// The rows an image window shows, prepared from real images in the tiled
// memory: the overlay's tint of unselected pixels, the mask view under the
// overlay, one channel of three- and four-channel images, four channels to
// RGB, indexed pixels through their palette, a preview that changes what
// is drawn and nothing of the image, and the floating layer composited over
// the band except while it is dragged.
#include "tools/DisplayBandPreparation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "model/DisplayBands.h"
#include "model/ImageToolCalls.h"
#include "model/SelectionOutline.h"
#include "platform/testsupport/TempFolder.h"
#include "services/EngineServices.h"
#include "tools/FloatingLayer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Drops both report arguments. The tests here judge return codes, plan fields and delivered bytes,
// so reports need not be collected.
void BandIgnoreReport(int16_t, int16_t) {}

// Packs red into the lowest byte, green into the next and blue above it: Tint(100, 50, 0) is 100 +
// 50 * 256 = 12900, or 0x003264.
constexpr uint32_t Tint(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

// Row builds a one-row image with its mask, and Band runs a whole prepare, fill and release cycle
// on it through the one window record the fixture holds. Band rewrites the record's image, view
// mask and tint on each call, so a test can show several images or views in turn. The preview flag
// is left alone by Band and must be set by the test.
class DisplayBandPreparationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Engine memory is started before the first record or image is allocated, and TearDown
        // releases it after they are freed.
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 256);
        ASSERT_TRUE(memory_->Started());
        SetReportErrorCodeHandler(BandIgnoreReport);
        ResetFloatImageControls();
        record_ = AllocateImageWindowRecord();
        ASSERT_NE(record_, nullptr);
    }
    void TearDown() override
    {
        SetFloatDragActive(0);
        // The preview test leaves its function installed, and it is held outside the window
        // record, so this line is what keeps it from reaching the next test.
        SetDisplayPreviewLut(nullptr);
        EndFloatLayerCompositing();
        for (ImageDescriptorRecord* image : images_) {
            // This also runs for images that had no layer, and a second time for the bitmap image
            // whose test has already discarded its own.
            DiscardFloatLayer(image);
            FreeImage(image);
        }
        FreeImageWindowRecord(record_);
        memory_.reset();
        SetReportErrorCodeHandler(nullptr);
        ResetFloatImageControls();
    }

    // One row of pixels with its mask.
    ImageDescriptorRecord* Row(int depth, int type, const Bytes& pixels, const Bytes& mask)
    {
        // The mask holds one byte per pixel, so its size is the width. The pixel bytes must match
        // it: a 24-bit row with a two-byte mask needs six.
        const int width = static_cast<int>(mask.size());
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, width, 1, 0);
        images_.push_back(image);
        // The plane number counts from 1 while planes[] counts from 0: after a lift the tests
        // expect currentPlane 2 and find the layer in planes[1].
        image->currentPlane = 1;
        WritePlanePixels(image->planes[0], pixels);
        // TmmPutPlaneRect takes no handle and writes to the image selected last, so the mask plane
        // has to be selected first.
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
        EXPECT_GE(TmmPutPlaneRect(mask.data(), 0, 0, 1, width), 0);
        // ShortRect takes left, top, right, bottom, while the rectangle call above takes rows
        // before columns. The rectangle spans the whole row even where the mask is 0; the mask
        // alone decides pixel by pixel.
        image->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(width), 1);
        return image;
    }
    // The delivered bytes of the whole image in the view.
    Bytes Band(ImageDescriptorRecord* image, uint16_t viewMask, uint32_t tint, DisplayBandPlan* planOut = nullptr)
    {
        record_->image = image;
        record_->viewMask = viewMask;
        record_->color = tint;
        DisplayBandPlan plan;
        EXPECT_EQ(PrepareSelectionDisplayBands(record_, &plan), 0);
        if (planOut != nullptr)
            *planOut = plan;
        Bytes out;
        // When the plan uses no region buffer the result stays empty, so tests of that case look
        // at the plan and not at the bytes.
        if (plan.useRegionBuffer) {
            const ShortRect all(0, 0, image->planes[0].width, image->planes[0].height);
            const uint8_t* rows = FillSelectionDisplayBand(record_, all, plan.regionBuffer, nullptr);
            EXPECT_NE(rows, nullptr);
            // The rows are copied out before the buffer is released below. Two pixels of four
            // source bytes give 2 * 1 * 4 = 8 bytes.
            if (rows != nullptr)
                out.assign(rows, rows + static_cast<size_t>(all.right) * all.bottom * plan.sourceBytes);
        }
        // Release is called whether or not a buffer was used, and the count after it must be 0, so
        // a buffer left open by one call fails at that call.
        ReleaseSelectionDisplayBands(record_, plan.regionBuffer);
        EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
        return out;
    }

    // Declared before memory_, so it is destroyed after it: the spill path lies inside this
    // folder.
    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    ImageWindowRecord* record_ = nullptr;
    std::vector<ImageDescriptorRecord*> images_;
};

TEST_F(DisplayBandPreparationTest, TheOverlayTintsUnselectedPixelsOnly)
{
    struct Case {
        const char* name;
        Bytes rgb;
        uint8_t mask;
        uint32_t tint;
        Bytes shown; // red, green, blue
        // Expected first byte of the delivered pixel, which is the pixel's mask value.
        uint8_t marker;
    };
    // The tinted results fit one rule: half the brightest channel plus the tint's channel, capped
    // at 255, with a zero tint channel staying 0. White under Tint(100, 0, 0) gives 127 + 100 =
    // 227; {200, 40, 10} under Tint(100, 50, 0) gives 100 + 100 = 200 and 100 + 50 = 150. A mask
    // of 1 is enough to keep a pixel's own colour.
    const std::vector<Case> cases = {
        {"white, red tint", {255, 255, 255}, 0, Tint(255, 0, 0), {255, 0, 0}, 0},
        {"black, red tint", {0, 0, 0}, 0, Tint(255, 0, 0), {255, 0, 0}, 0},
        {"grey, red tint", {128, 128, 128}, 0, Tint(255, 0, 0), {255, 0, 0}, 0},
        {"white, dark red tint", {255, 255, 255}, 0, Tint(100, 0, 0), {227, 0, 0}, 0},
        {"brightest channel halved", {200, 40, 10}, 0, Tint(100, 50, 0), {200, 150, 0}, 0},
        {"partly selected", {255, 255, 255}, 128, Tint(255, 0, 0), {255, 255, 255}, 128},
        {"barely selected", {10, 20, 30}, 1, Tint(255, 0, 0), {10, 20, 30}, 1},
        {"selected", {10, 20, 30}, 255, Tint(255, 0, 0), {10, 20, 30}, 255},
    };
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = Row(24, kImageTypeRgb, c.rgb, {c.mask});
        DisplayBandPlan plan;
        const Bytes shown = Band(image, 0x87 | kViewMaskOverlay, c.tint, &plan);
        EXPECT_EQ(plan.displayBits, 32) << c.name;
        EXPECT_EQ(shown, (Bytes{c.marker, c.shown[0], c.shown[1], c.shown[2]})) << c.name;
    }
    // Without the overlay bit, or with a white tint, nothing is tinted: the
    // tiles go to the screen as they are.
    ImageDescriptorRecord* image = Row(24, kImageTypeRgb, {10, 20, 30, 40, 50, 60}, {0, 0});
    DisplayBandPlan plan;
    // The returned bytes are ignored because they are empty here; the plan carries the answer.
    Band(image, 0x87, Tint(255, 0, 0), &plan);
    EXPECT_EQ(plan.useRegionBuffer, 0);
    EXPECT_EQ(plan.displayBits, 24);
    Band(image, 0x87 | kViewMaskOverlay, Tint(255, 255, 255), &plan);
    EXPECT_EQ(plan.useRegionBuffer, 0);
}

TEST_F(DisplayBandPreparationTest, TheMaskViewUnderTheOverlayShowsTheTintedImage)
{
    // The first pixel is unselected and turns red, while the second has mask 200 and keeps its
    // colour behind that marker.
    ImageDescriptorRecord* image = Row(24, kImageTypeRgb, {255, 255, 255, 20, 40, 60}, {0, 200});
    DisplayBandPlan plan;
    EXPECT_EQ(Band(image, 0x80 | kViewMaskOverlay, Tint(255, 0, 0), &plan), (Bytes{0, 255, 0, 0, 200, 20, 40, 60}));
    EXPECT_EQ(plan.displayBits, 32);
    // The mask alone: 7-bit levels of the mask.
    EXPECT_EQ(Band(image, 0x80, Tint(255, 0, 0), &plan), (Bytes{0, 100}));
    // One byte per pixel is delivered now: mask 200 is halved to 100.
    EXPECT_EQ(plan.displayBits, 8);
}

TEST_F(DisplayBandPreparationTest, OneChannelIsHalvedAndInvertedForFourChannelImages)
{
    struct Case {
        const char* name;
        int depth, type;
        Bytes pixels;
        uint16_t view;
        Bytes shown;
    };
    // Halving keeps levels within 0 to 127 and leaves the top bit free for the overlay's mark on
    // unselected pixels. Green 20 becomes 10, or 138 when marked. Four-channel values are inverted
    // before halving: 10 gives 245 >> 1 = 122, and 250 gives 5 >> 1 = 2.
    const std::vector<Case> cases = {
        {"first of four", 32, kImageTypeFourChannel, {10, 20, 30, 40, 250, 0, 0, 0}, 0x81, {(255 - 10) >> 1, 2}},
        {"fourth of four", 32, kImageTypeFourChannel, {10, 20, 30, 40, 0, 0, 0, 255}, 0x88, {(255 - 40) >> 1, 0}},
        {"green of three", 24, kImageTypeRgb, {10, 20, 30, 0, 255, 0}, 0x82, {10, 127}},
        {"overlay marks the unselected", 24, kImageTypeRgb, {10, 20, 30, 0, 255, 0}, 0x82 | kViewMaskOverlay,
         {10 | 0x80, 127}},
        {"grey image", 8, kImageTypeGrey, {200, 7}, 0x81 | kViewMaskOverlay, {100 | 0x80, 3}},
    };
    for (const Case& c : cases) {
        // The first pixel is unselected and the second selected, so under the overlay just the
        // first may carry the mark.
        ImageDescriptorRecord* image = Row(c.depth, c.type, c.pixels, {0, 255});
        DisplayBandPlan plan;
        EXPECT_EQ(Band(image, c.view, Tint(255, 0, 0), &plan), c.shown) << c.name;
        EXPECT_EQ(plan.displayBits, 8) << c.name;
    }
}

TEST_F(DisplayBandPreparationTest, FourChannelAndIndexedPixelsBecomeRgb)
{
    // Four zero channels must come out white, and full first and third channels must leave green
    // alone. The leading 255 of each delivered pixel is not a colour.
    ImageDescriptorRecord* cmyk = Row(32, kImageTypeFourChannel, {0, 0, 0, 0, 255, 0, 255, 0}, {255, 255});
    EXPECT_EQ(Band(cmyk, 0x8F, Tint(255, 255, 255)), (Bytes{255, 255, 255, 255, 255, 0, 255, 0}));
    // Pixel 6 has mask 0 and would turn red if the overlay applied. It is expected in its palette
    // colour, with a leading byte of 255 all the same.
    ImageDescriptorRecord* indexed = Row(8, kImageTypeIndexed, {5, 6}, {255, 0});
    indexed->palette.entries[5][0] = 1;
    indexed->palette.entries[5][1] = 2;
    indexed->palette.entries[5][2] = 3;
    // Just the red of entry 6 is set; the expected {250, 0, 0} relies on the new image's other
    // palette bytes being 0.
    indexed->palette.entries[6][0] = 250;
    indexed->palette.tag = 999; // not the screen's
    // The overlay is off for indexed images.
    EXPECT_EQ(Band(indexed, 0x81 | kViewMaskOverlay, Tint(255, 0, 0)), (Bytes{255, 1, 2, 3, 255, 250, 0, 0}));
}

// Inverts the colour bytes in place, stepping by the strides it is given, and uses the view bits
// to tell how a pixel is laid out.
void InvertPreview(uint8_t* pixels, int rows, int count, int rowStride, int pixelStride, int, int16_t, uint8_t view,
                   int)
{
    // With bit 0x80 set a pixel starts with its mask byte, which must be skipped or the selection
    // would be inverted too.
    const int first = (view & 0x80) != 0 ? 1 : 0;
    // The four-channel test has to come first, since 0x0F also contains 0x07: 0x8F gives 4, 0x87
    // gives 3 and 0x81 gives 1.
    const int colours = (view & 0x0F) == 0x0F ? 4 : (view & 0x07) == 0x07 ? 3 : 1;
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < colours; ++c) {
                uint8_t& v = pixels[r * rowStride + i * pixelStride + first + c];
                v = static_cast<uint8_t>(255 - v);
            }
}

TEST_F(DisplayBandPreparationTest, APreviewChangesWhatIsDrawnAndNothingOfTheImage)
{
    const Bytes pixels{10, 20, 30, 40, 50, 60};
    ImageDescriptorRecord* image = Row(24, kImageTypeRgb, pixels, {255, 255});
    SetDisplayPreviewLut(InvertPreview);
    // A preview needs both the installed function and this flag. Clearing the flag further down
    // brings back the plain drawing while the function stays installed.
    record_->displayPreview = 1;
    EXPECT_EQ(Band(image, 0x87, Tint(255, 255, 255)), (Bytes{255, 245, 235, 225, 255, 215, 205, 195}));
    // The inversion comes before the halving: (255 - 10) >> 1 is 122, whereas halving first would
    // give 255 - 5 = 250.
    EXPECT_EQ(Band(image, 0x81, Tint(255, 255, 255)), (Bytes{245 >> 1, 215 >> 1}));
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), pixels);
    record_->displayPreview = 0;
    DisplayBandPlan plan;
    Band(image, 0x87, Tint(255, 255, 255), &plan);
    EXPECT_EQ(plan.useRegionBuffer, 0);
    EXPECT_EQ(Band(image, 0x81, Tint(255, 255, 255)), (Bytes{10 >> 1, 40 >> 1}));
}

TEST_F(DisplayBandPreparationTest, TheFloatingLayerShowsOverTheBandExceptWhileDragged)
{
    ImageDescriptorRecord* image = Row(24, kImageTypeRgb, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
                                       {255, 255, 255, 255});
    // Narrows the selection to the first two pixels, so the lifted layer is two pixels wide.
    image->planes[0].selection = ShortRect(0, 0, 2, 1);
    ASSERT_EQ(LiftFloatLayer(image, 0x87, kFloatSelectionCopy, 0), 0);
    ASSERT_EQ(image->currentPlane, 2);
    image->planes[1].origin = ShortPoint(2, 0);
    // The base is repainted after the lift, so 10 can come from the layer alone and 200 from the
    // base alone.
    WritePlanePixels(image->planes[0], Bytes(12, 200));
    const Bytes layered{255, 200, 200, 200, 255, 200, 200, 200, 255, 10, 10, 10, 255, 10, 10, 10};
    EXPECT_EQ(Band(image, 0x87, Tint(255, 255, 255)), layered);
    SetFloatDragActive(1);
    const Bytes base{255, 200, 200, 200, 255, 200, 200, 200, 255, 200, 200, 200, 255, 200, 200, 200};
    EXPECT_EQ(Band(image, 0x87, Tint(255, 255, 255)), base);
    SetFloatDragActive(0);
    // Ending the drag brings the layer back without another lift, so the drag hides it and does
    // not discard it.
    EXPECT_EQ(Band(image, 0x87, Tint(255, 255, 255)), layered);
}

// A layer over a black-and-white picture is composited into pairs of mask
// and value, as a grey picture's band is (the plain plane bytes had no room
// for them).
TEST_F(DisplayBandPreparationTest, TheFloatingLayerShowsOverABlackAndWhiteBand)
{
    ImageDescriptorRecord* image =
        Row(1, kImageTypeBitmap, {255, 255, 0, 0, 0, 0, 0, 0}, {255, 255, 255, 255, 255, 255, 255, 255});
    image->planes[0].selection = ShortRect(0, 0, 2, 1);
    ASSERT_EQ(LiftFloatLayer(image, 0x81, kFloatSelectionCopy, 0), 0);
    ASSERT_EQ(image->currentPlane, 2);
    image->planes[1].origin = ShortPoint(4, 0);
    // The base is cleared after the lift, so the two lit pixels at columns 4 and 5 can come from
    // the moved layer alone, as 255 >> 1 = 127.
    WritePlanePixels(image->planes[0], Bytes(8, 0));
    DisplayBandPlan plan;
    EXPECT_EQ(Band(image, 0x81, Tint(255, 255, 255), &plan), (Bytes{0, 0, 0, 0, 127, 127, 0, 0}));
    EXPECT_EQ(plan.sourceBytes, 1);
    // Without a layer the plane's bytes are shown as before.
    DiscardFloatLayer(image);
    EXPECT_EQ(Band(image, 0x81, Tint(255, 255, 255)), Bytes(8, 0));
}

} // namespace
