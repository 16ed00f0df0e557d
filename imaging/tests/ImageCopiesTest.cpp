// Image copies: duplicates sharing pages, the floating plane merged, resampled
// and 1-bit copies, failures leaving nothing behind, and freeing.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/image/EngineMessages.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/TmmReservations.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tests/TmmTestSupport.h"
#include "platform/win/Memory.h"
#include "services/CursorShape.h"
#include "services/ProgressWindow.h"

namespace {

// Checks that image copies have the right pixels and sizes, own their side data, and leave no
// pages, handles or records behind. MakeImage supplies a registered source, DuplicateImage or
// ResampleImage makes the copy, ReadPlanePixels reads the planes back and FreeImage releases both.
// Leak checks read the reservation, handle slot and descriptor counts before the work and compare
// them afterwards. Services, error handler, progress callback, cursor shape and interpolation are
// shared settings: TearDown resets the first two, and a test that changes one of the others puts
// it back. The last test compares the transform itself with a per-pixel calculation.
class ImageCopiesTest : public TmmTest {
protected:
    void SetUp() override
    {
        TmmTest::SetUp();
        StartEngineMemory(128, 512);
        // A fatal failure inside a helper returns only from that helper, so it has to be asked for
        // here before the registry is built on memory that did not start.
        if (HasFatalFailure())
            return;
        // The empty handler takes the error codes, so the tests that provoke failures judge them
        // by the returned pointer alone.
        SetReportErrorCodeHandler([](int16_t, int16_t) {});
        InitImageRegistry();
    }
    void TearDown() override
    {
        // Replaced services are dropped first, so that nothing below runs through a test's own
        // transform. The registry is freed while tiled memory is still up, and the base fixture
        // goes last, in the reverse order of SetUp.
        SetImageOperationServices(nullptr);
        SetReportErrorCodeHandler(nullptr);
        FreeImageRegistry();
        StopTiledMemoryWithRegions();
        TmmTest::TearDown();
    }
    // A registered image of the depth, filled with `value` in every channel.
    static ImageDescriptorRecord* MakeImage(int depth, int type, int width, int height, uint8_t value)
    {
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, width, height, value);
        if (image != nullptr) {
            // The resolution of 300 is what the tests' resample targets are measured against: a
            // target of 150 with half the width keeps the printed size.
            image->xResolution = image->yResolution = 300;
            image->outlineShown = 1;
        }
        return image;
    }
};

TEST_F(ImageCopiesTest, DuplicateSharesPagesUntilWrittenAndCopiesTheTextLayer)
{
    ImageDescriptorRecord* source = MakeImage(24, 3, 40, 30, 90);
    source->outline = GlobalAlloc(GMEM_MOVEABLE, 16);
    source->textLayer = GlobalAlloc(GMEM_MOVEABLE, 5);
    source->textLayerSize = 5;
    // Five bytes take in the terminating zero, which lets the copy be compared as a string further
    // down. The side block is stored without one and is compared by length.
    std::memcpy(GlobalLock(source->textLayer), "text", 5);
    GlobalUnlock(source->textLayer);
    ASSERT_TRUE(StoreImageSideBlock(source, reinterpret_cast<const uint8_t*>("side"), 4));

    ImageDescriptorRecord* copy = DuplicateImage(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->serial, source->serial);
    // The outline handle is not carried over although its shown flag is, so a copy can have the
    // flag set with no outline behind it.
    EXPECT_EQ(copy->outline, nullptr);
    EXPECT_EQ(copy->outlineShown, 1);
    ASSERT_NE(copy->textLayer, nullptr);
    EXPECT_NE(copy->textLayer, source->textLayer);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(copy->textLayer)), "text");
    GlobalUnlock(copy->textLayer);
    // The side block is the copy's own too.
    ASSERT_NE(copy->sideBlock, nullptr);
    EXPECT_NE(copy->sideBlock, source->sideBlock);
    ASSERT_EQ(copy->sideBlockSize, 4);
    EXPECT_EQ(std::memcmp(GlobalLock(copy->sideBlock), "side", 4), 0);
    GlobalUnlock(copy->sideBlock);
    // Shared pages, and no version link either way.
    ASSERT_GE(TmmSelectImage(copy->planes[0].tmmImage), 0);
    int16_t r, c, rs, cs;
    // The search takes only the source's handle and works against the selected image, here the
    // copy. A result of 0 means that no area differs.
    EXPECT_EQ(TmmFindChangedArea(source->planes[0].tmmImage, &r, &c, &rs, &cs), 0);
    // A handle above 0 would be a linked version. Zero and negative results both count as no link.
    EXPECT_LE(TmmGetCloneSource(copy->planes[0].tmmImage), 0);
    EXPECT_LE(TmmGetClone(source->planes[0].tmmImage), 0);
    // Writing the copy leaves the source as it was.
    ASSERT_GE(TmmSelectImage(copy->planes[0].tmmImage), 0);
    // Writing a single pixel is enough to part the two images: the copy then starts with 255 while
    // all 3600 bytes of the source are still 90.
    ASSERT_EQ(TmmFillPixelRectForDepth(0x00FFFFFF, 0, 0, 1, 1, 0x07), kTmmOk);
    EXPECT_EQ(ReadPlanePixels(source->planes[0], 0x07), std::vector<uint8_t>(40 * 30 * 3, 90));
    EXPECT_EQ(ReadPlanePixels(copy->planes[0], 0x07)[0], 255);

    // The test allocated this handle and frees it itself. The field is cleared so that FreeImage
    // does not meet a handle that is already gone.
    GlobalFree(source->outline);
    source->outline = nullptr;
    FreeImage(copy);
    FreeImage(source);
}

// After an undo the picture's image has newer versions, the steps Redo
// brings back. A copy of the picture leaves them where they were, whether
// they are kept or may be purged, and the copy is no version of either.
TEST_F(ImageCopiesTest, CopiesLeaveTheNewerVersionsOfTheSourceInPlace)
{
    // Both counts are taken before the first source exists, so at the end they cover the sources,
    // their newer versions and all the copies.
    const int reservations = CountTmmReservations();
    const uint16_t slots = TmmGetStatusBlock()->unusedHandleSlots;
    for (bool purgeable : {false, true}) {
        SCOPED_TRACE(purgeable);
        ImageDescriptorRecord* source = MakeImage(24, 3, 40, 30, 90);
        ASSERT_NE(source, nullptr);
        const int16_t current = source->planes[0].tmmImage;
        // Two steps undone: current <- newer <- newest.
        const int16_t newer = TmmCloneImage(current);
        ASSERT_GT(newer, 0);
        ASSERT_EQ(TmmFillPixelRectForDepth(0x00C8C8C8, 0, 0, 30, 40, 0x07), kTmmOk);
        const int16_t newest = TmmCloneImage(newer);
        ASSERT_GT(newest, 0);
        ASSERT_EQ(TmmFillPixelRectForDepth(0x00FAFAFA, 0, 0, 30, 40, 0x07), kTmmOk);
        if (purgeable) {
            ASSERT_GE(TmmMarkPurgeable(newer), 0);
            ASSERT_GE(TmmMarkPurgeable(newest), 0);
        }

        // The width equals that of the source, which makes ResampleImage duplicate instead of
        // scale, so both entry points are held to the same rule.
        const ResampleTarget sameWidth{300, 40};
        ImageDescriptorRecord* copies[] = {DuplicateImage(source), ResampleImage(source, &sameWidth, 0)};
        for (ImageDescriptorRecord* copy : copies) {
            ASSERT_NE(copy, nullptr);
            EXPECT_LE(TmmGetCloneSource(copy->planes[0].tmmImage), 0);
            EXPECT_LE(TmmGetClone(copy->planes[0].tmmImage), 0);
            EXPECT_EQ(ReadPlanePixels(copy->planes[0], 0x07), std::vector<uint8_t>(40 * 30 * 3, 90));
        }
        // The chain is checked from both ends of each link, since a copy that slipped in between
        // could leave one direction right and the other wrong.
        EXPECT_EQ(TmmGetClone(current), newer);
        EXPECT_EQ(TmmGetCloneSource(newer), current);
        EXPECT_EQ(TmmGetClone(newer), newest);
        EXPECT_EQ(TmmGetCloneSource(newest), newer);
        // The newer versions have no descriptor of their own. Depth, type and size are borrowed
        // from the source's plane and only the handle is exchanged, which is enough for reading.
        ImagePlaneDescriptor newerPlane = source->planes[0], newestPlane = source->planes[0];
        newerPlane.tmmImage = newer;
        newestPlane.tmmImage = newest;
        EXPECT_EQ(ReadPlanePixels(newerPlane, 0x07), std::vector<uint8_t>(40 * 30 * 3, 200));
        EXPECT_EQ(ReadPlanePixels(newestPlane, 0x07), std::vector<uint8_t>(40 * 30 * 3, 250));
        EXPECT_EQ(ReadPlanePixels(source->planes[0], 0x07), std::vector<uint8_t>(40 * 30 * 3, 90));

        for (ImageDescriptorRecord* copy : copies)
            FreeImage(copy);
        // Freeing the image takes its newer versions along: neither handle has a record
        // afterwards, whether or not it was marked purgeable.
        FreeImage(source);
        EXPECT_EQ(TmmGetImageRecord(newer), nullptr);
        EXPECT_EQ(TmmGetImageRecord(newest), nullptr);
    }
    EXPECT_EQ(CountTmmReservations(), reservations);
    EXPECT_EQ(TmmGetStatusBlock()->unusedHandleSlots, slots);
}

TEST_F(ImageCopiesTest, FloatingPlaneIsMergedByDuplicateAndRefusedByResample)
{
    ImageDescriptorRecord* source = MakeImage(8, 1, 16, 16, 10);
    ImagePlaneDescriptor& floating = source->planes[1];
    floating.depth = 8;
    floating.type = 1;
    floating.width = 4;
    floating.height = 2;
    // The plane's depth, type and size have to be filled in before this call, which works from the
    // descriptor.
    ASSERT_GT(AllocateImagePixels(&floating, 1, source->serial), 0);
    ASSERT_GE(TmmSelectImage(floating.tmmImage), 0);
    ASSERT_EQ(TmmFillPixelRectForDepth(200, 0, 0, 2, 4, 0x01), kTmmOk);
    floating.origin = ShortPoint(3, 5);
    // With plane 2 current and pixels in planes[1] the source has a floating plane. The duplicate
    // comes back with plane 1 current and no second plane image.
    source->currentPlane = 2;

    const ResampleTarget half{150, 8};
    EXPECT_EQ(ResampleImage(source, &half, 0), nullptr);

    ImageDescriptorRecord* copy = DuplicateImage(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->currentPlane, 1);
    EXPECT_EQ(copy->planes[1].tmmImage, 0);
    const std::vector<uint8_t> merged = ReadPlanePixels(copy->planes[0], 0x01);
    // The 4 x 2 plane at x = 3, y = 5 covers columns 3 to 6 and rows 5 and 6. The checks take its
    // first and last pixel, then the neighbour to the left and the one below, which keep the
    // background of 10.
    EXPECT_EQ(merged[5 * 16 + 3], 200);
    EXPECT_EQ(merged[6 * 16 + 6], 200);
    EXPECT_EQ(merged[5 * 16 + 2], 10);
    EXPECT_EQ(merged[7 * 16 + 3], 10);
    EXPECT_EQ(ReadPlanePixels(source->planes[0], 0x01), std::vector<uint8_t>(256, 10));
    EXPECT_GT(source->planes[1].tmmImage, 0);

    FreeImage(copy);
    // The floating pixels are released with the same count and serial they were allocated with,
    // before the image that holds their descriptor goes.
    FreeImagePixels(&source->planes[1], 1, source->serial);
    FreeImage(source);
}

TEST_F(ImageCopiesTest, ResampleGivesTheTruncatedSizeAndFreeImageRestoresTheCounts)
{
    const int reservations = CountTmmReservations();
    const uint16_t slots = TmmGetStatusBlock()->unusedHandleSlots;
    const int16_t records = CountImageDescriptors();

    ImageDescriptorRecord* source = MakeImage(8, 1, 1000, 750, 77);
    const ResampleTarget target{150, 333};
    ImageDescriptorRecord* copy = ResampleImage(source, &target, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->width, 333);
    // 750 * 333 / 1000 is 249.75, and the fraction is dropped instead of rounded up to 250.
    EXPECT_EQ(copy->height, 249);
    EXPECT_EQ(copy->planes[0].width, 333);
    EXPECT_EQ(copy->planes[0].rowBytes, 333);
    EXPECT_EQ(copy->xResolution, 150);
    EXPECT_EQ(copy->planes[0].yResolution, 150);
    // A twip is 1/1440 inch, so pixels * 1440 / resolution gives the printed size. Integer
    // division truncates here as well: 3196 for the width and 2390 for the height.
    EXPECT_EQ(copy->widthTwips, 333 * 1440 / 150);
    EXPECT_EQ(copy->heightTwips, 249 * 1440 / 150);
    EXPECT_EQ(ReadPlanePixels(copy->planes[0], 0x01), std::vector<uint8_t>(333 * 249, 77));

    // The same width is a duplicate; a 1-bit source with mode 1 is scaled as it is.
    const ResampleTarget same{300, 1000};
    ImageDescriptorRecord* duplicate = ResampleImage(source, &same, 0);
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(duplicate->width, 1000);
    ImageDescriptorRecord* bits = MakeImage(1, 0, 64, 32, 255);
    const ResampleTarget halfBits{72, 32};
    ImageDescriptorRecord* smallBits = ResampleImage(bits, &halfBits, 1);
    ASSERT_NE(smallBits, nullptr);
    EXPECT_EQ(smallBits->height, 16);
    // The plane is read as one byte a pixel although it stores one bit, so a set bit comes back as
    // 255 and the vector has 32 * 16 entries.
    EXPECT_EQ(ReadPlanePixels(smallBits->planes[0], 0x01), std::vector<uint8_t>(32 * 16, 255));

    for (ImageDescriptorRecord* image : {copy, duplicate, smallBits, bits, source})
        FreeImage(image);
    EXPECT_EQ(CountTmmReservations(), reservations);
    EXPECT_EQ(TmmGetStatusBlock()->unusedHandleSlots, slots);
    EXPECT_EQ(CountImageDescriptors(), records);
}

// What the progress service heard and when the transform ran: 'b' a begin
// or update, 'e' an end, 't' the transform.
std::string g_progressEvents;

// Records the moment of the transform and then passes everything on unchanged. It calls the
// default table and not the installed one, which would lead back into this function.
int16_t ProgressRecordingTransform(int16_t source, uint8_t sourceMask, int16_t destination, uint8_t destinationMask, int mode,
                           const ShortRect* from, const ShortRect* to, const ShortRect* bounds, EighthsPoint centre,
                           int xScale, int yScale, int angle, int flags)
{
    g_progressEvents += 't';
    return DefaultImageOperationServices().transformTmmRegion(source, sourceMask, destination, destinationMask, mode,
                                                              from, to, bounds, centre, xScale, yScale, angle, flags);
}

TEST_F(ImageCopiesTest, ResampleReportsProgressAroundItsTransform)
{
    ImageDescriptorRecord* source = MakeImage(8, 1, 100, 50, 9);
    // The table starts as a copy of the defaults, so only the transform is exchanged and the other
    // services keep working.
    ImageOperationServices services = DefaultImageOperationServices();
    services.transformTmmRegion = ProgressRecordingTransform;
    SetImageOperationServices(&services);
    g_progressEvents.clear();
    // The cursor shape tells the modes apart: the wait cursor while an
    // operation runs, the arrow at its end.
    SetProgressCallback([](int16_t) { g_progressEvents += GetCursorShape() == kCursorWait ? 'b' : 'e'; });
    // The width differs from the source's 100; an equal width would only duplicate the image, and
    // no 't' would be recorded.
    const ResampleTarget target{72, 40};
    ImageDescriptorRecord* copy = ResampleImage(source, &target, 0);
    SetProgressCallback(nullptr);
    ASSERT_NE(copy, nullptr);
    // The string fixes the order and the number of events: one report before the transform, none
    // during it, and one at the end.
    EXPECT_EQ(g_progressEvents, "bte");
    FreeImage(copy);
    FreeImage(source);
    // The cursor shape outlives the test, so it is put back to the arrow.
    SetCursorShape(kCursorArrow);
}

// Fails at once with a negative status and leaves the destination untouched, so the caller has to
// clean up a copy it has already begun.
int16_t FailingTransform(int16_t, uint8_t, int16_t, uint8_t, int, const ShortRect*, const ShortRect*,
                         const ShortRect*, EighthsPoint, int, int, int, int)
{
    return -11;
}

TEST_F(ImageCopiesTest, BitmapCopyThroughTheTransferAndItsFailures)
{
    ImageDescriptorRecord* source = MakeImage(24, 3, 64, 48, 255);
    const ResampleTarget target{100, 32};
    ImageDescriptorRecord* bitmap = ResampleImage(source, &target, 1);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->depth, 1);
    EXPECT_EQ(bitmap->type, 0);
    EXPECT_EQ(bitmap->planes[0].depth, 1);
    EXPECT_EQ(bitmap->width, 32);
    EXPECT_EQ(bitmap->height, 24);
    // 32 pixels at one bit each fill 4 bytes. The height follows the width as in the other mode:
    // 48 * 32 / 64 = 24.
    EXPECT_EQ(bitmap->planes[0].rowBytes, 4);
    EXPECT_EQ(ReadPlanePixels(bitmap->planes[0], 0x01), std::vector<uint8_t>(32 * 24, 255)); // white stays white
    FreeImage(bitmap);

    // A failed scaled transfer gives no copy and leaves nothing behind.
    const int reservations = CountTmmReservations();
    const uint16_t slots = TmmGetStatusBlock()->unusedHandleSlots;
    const int16_t records = CountImageDescriptors();
    ImageOperationServices services = DefaultImageOperationServices();
    services.transformTmmRegion = FailingTransform;
    SetImageOperationServices(&services);
    // Both modes run through the replaced transform, the 1-bit copy first and then the copy at
    // full depth.
    EXPECT_EQ(ResampleImage(source, &target, 1), nullptr);
    EXPECT_EQ(ResampleImage(source, &target, 0), nullptr);
    EXPECT_EQ(CountTmmReservations(), reservations);
    EXPECT_EQ(TmmGetStatusBlock()->unusedHandleSlots, slots);
    EXPECT_EQ(CountImageDescriptors(), records);
    EXPECT_EQ(ResampleImage(source, nullptr, 1), nullptr);
    FreeImage(source);
    // A null image is accepted and nothing happens, so callers may free the result of a failed
    // copy without a check.
    FreeImage(nullptr);
}

// The working transform's pixels, worked out one by one: the bilinear mean
// of the four source pixels around each target pixel's centre, taken across
// first and rounded at each step, with the positions clamped at the right and
// bottom edges. Halving takes a faster path (a 2 x 2 mean) and the rows are
// read and written in bands; the pixels must be the same.
struct TransformReference {
    // This is a reference, not a copy, so the caller's vector has to outlive the struct.
    const std::vector<uint8_t>& pixels; // the whole source image
    int imageWidth, bpp;
    ShortRect source, target, out;
    int scale;
    bool nearest;

    // Maps a target index to a source pixel and a fraction in 1/256. The centre of the target
    // pixel is index * step + step / 2, and 128 is taken off because source centres lie at half
    // pixels. Halving has step 512: index 0 gives 128, pixel 0 with fraction 128, an even mix of
    // pixels 0 and 1; index 1 gives 640, pixel 2 with fraction 128. Nearest mode adds the 128 back
    // and drops the fraction, so index 0 takes pixel 1.
    static void Position(int64_t index, int64_t step, int size, bool nearest, int* at, int* fraction)
    {
        int64_t pos = index * step + step / 2 - 128 + (nearest ? 128 : 0);
        if (pos < 0)
            pos = 0;
        *at = static_cast<int>(pos >> 8);
        *fraction = nearest ? 0 : static_cast<int>(pos & 255);
        // At the last pixel the fraction becomes 0, which keeps the callers from reading a
        // neighbour outside the source rectangle. A source one row high always ends up here.
        if (*at >= size - 1) {
            *at = size - 1;
            *fraction = 0;
        }
    }
    uint8_t At(int x, int y, int k) const
    {
        // x and y count from the corner of the source rectangle, while the vector holds the whole
        // image, hence the offset and the full image width as stride.
        return pixels[(static_cast<size_t>(source.top + y) * imageWidth + source.left + x) * bpp + k];
    }
    std::vector<uint8_t> ReadPlanePixels() const
    {
        const int sw = source.right - source.left, sh = source.bottom - source.top;
        // The step is the source distance per target pixel in 1/256, cut to a whole number: scale
        // 128 gives 512, and scale 85 gives 771.
        const int64_t step = (int64_t{256} * 256) / scale;
        std::vector<uint8_t> result;
        // Only the cut window is walked, but positions are measured from the target's own corner,
        // so a tighter bound selects fewer pixels without shifting them.
        for (int y = out.top; y < out.bottom; ++y) {
            int iy, fy;
            Position(y - target.top, step, sh, nearest, &iy, &fy);
            for (int x = out.left; x < out.right; ++x) {
                int ix, fx;
                Position(x - target.left, step, sw, nearest, &ix, &fx);
                for (int k = 0; k < bpp; ++k) {
                    auto across = [&](int row) {
                        // The 128 rounds to the nearest value before the shift: 10 and 13 at
                        // fraction 128 give (1280 + 1664 + 128) >> 8 = 12. With a fraction of 0
                        // the right neighbour is not read, as it may lie outside.
                        return fx ? (At(ix, row, k) * (256 - fx) + At(ix + 1, row, k) * fx + 128) >> 8 : At(ix, row, k);
                    };
                    int value = across(iy);
                    // The second mean works on values already rounded to whole bytes. One combined
                    // rounding at the end could differ by one from the transform.
                    if (fy)
                        value = (value * (256 - fy) + across(iy + 1) * fy + 128) >> 8;
                    result.push_back(static_cast<uint8_t>(value));
                }
            }
        }
        return result;
    }
};

TEST_F(ImageCopiesTest, TransformPixelsAreTheBilinearMeansAtHalvesAndOtherScales)
{
    struct Case {
        const char* name;
        int depth;
        ShortRect source;
        int scale; // 1/256
        ShortRect bounds; // cuts the target rectangle (0, 0, w * scale, h * scale)
        bool nearest;
    };
    const Case cases[] = {
        {"grey, half", 8, ShortRect(0, 0, 203, 97), 128, ShortRect(0, 0, 200, 100), false},
        {"RGB, half of an even picture", 24, ShortRect(0, 0, 130, 64), 128, ShortRect(0, 0, 200, 100), false},
        {"RGB, half of an odd piece", 24, ShortRect(3, 5, 130, 98), 128, ShortRect(0, 0, 200, 100), false},
        {"RGB, half cut to a window", 24, ShortRect(0, 0, 203, 97), 128, ShortRect(7, 3, 60, 41), false},
        {"RGB, half over the edge", 24, ShortRect(0, 0, 203, 97), 128, ShortRect(0, 0, 110, 60), false},
        {"RGB, 75 %", 24, ShortRect(1, 2, 203, 97), 192, ShortRect(0, 0, 200, 100), false},
        {"grey, a third", 8, ShortRect(0, 0, 203, 97), 85, ShortRect(0, 0, 200, 100), false},
        {"RGB, enlarged 2.5 times", 24, ShortRect(10, 10, 60, 40), 640, ShortRect(5, 5, 200, 100), false},
        {"grey, two rows halved", 8, ShortRect(0, 50, 203, 52), 128, ShortRect(0, 0, 200, 100), false},
        {"grey, one row enlarged", 8, ShortRect(0, 50, 203, 51), 640, ShortRect(0, 0, 600, 100), false},
        {"RGB, half, nearest pixel", 24, ShortRect(0, 0, 203, 97), 128, ShortRect(0, 0, 200, 100), true},
    };
    constexpr int kWidth = 203, kHeight = 97;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int bpp = c.depth / 8;
        const uint8_t mask = c.depth == 24 ? 0x07 : 0x01;
        ImageDescriptorRecord* picture = MakeImage(c.depth, c.depth == 24 ? 3 : 1, kWidth, kHeight, 0);
        ASSERT_NE(picture, nullptr);
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * bpp);
        // The generator restarts with the same seed in each case, so a failing case shows the same
        // pixels when it is run alone.
        uint32_t seed = 99;
        for (uint8_t& p : pixels) {
            seed = seed * 1103515245u + 12345u;
            p = static_cast<uint8_t>(seed >> 23);
        }
        ASSERT_GE(TmmSelectImage(picture->planes[0].tmmImage), 0);
        ASSERT_EQ(TmmPutPixelRect(pixels.data(), 0, 0, kHeight, kWidth, mask), kTmmOk);

        const int sw = c.source.right - c.source.left, sh = c.source.bottom - c.source.top;
        // The target size is truncated: 203 x 97 halved is 101 x 48. In the thin cases two rows
        // become one, and one row at 640 / 256 becomes two.
        const ShortRect target(0, 0, static_cast<int16_t>(sw * c.scale / 256), static_cast<int16_t>(sh * c.scale / 256));
        ShortRect out(std::max(target.left, c.bounds.left), std::max(target.top, c.bounds.top),
                      std::min(target.right, c.bounds.right), std::min(target.bottom, c.bounds.bottom));
        // An empty window would compare two empty vectors and pass without testing anything.
        ASSERT_LT(out.left, out.right);
        ASSERT_LT(out.top, out.bottom);
        ImageDescriptorRecord* result = MakeImage(c.depth, c.depth == 24 ? 3 : 1, target.right, target.bottom, 0);
        ASSERT_NE(result, nullptr);
        SetTransformInterpolation(c.nearest ? 1 : 2);
        EXPECT_EQ(TransformTmmRegion(picture->planes[0].tmmImage, mask, result->planes[0].tmmImage, mask, 0, &c.source,
                                     &target, &c.bounds, ShortPoint(0, 0), c.scale, c.scale, 0, 0),
                  0);
        // The interpolation mode is a global setting, so it goes back to 2, the bilinear mode,
        // before other code scales an image.
        SetTransformInterpolation(2);

        const TransformReference reference{pixels, kWidth, bpp, c.source, target, out, c.scale, c.nearest};
        std::vector<uint8_t> got(static_cast<size_t>(out.right - out.left) * (out.bottom - out.top) * bpp);
        ASSERT_GE(TmmSelectImage(result->planes[0].tmmImage), 0);
        // Only the window inside the bounds is read back, in the same row and channel order in
        // which the reference lists its pixels.
        ASSERT_EQ(TmmGetPixelRect(got.data(), out.top, out.left, out.bottom - out.top, out.right - out.left, mask),
                  kTmmOk);
        EXPECT_EQ(got, reference.ReadPlanePixels());
        FreeImage(result);
        FreeImage(picture);
    }
}

} // namespace
