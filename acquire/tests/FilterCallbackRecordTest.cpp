// The second filter interface's host record, through its own callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "acquire/FilterCallbackRecord.h"
#include "acquire/tests/TwainTestEnvironment.h"
#include "imaging/image/ImageCopies.h"
#include "platform/win/Memory.h"
#include "prefs/PreferencesBlock.h"
#include "services/ProgressWindow.h"

namespace {

using namespace vl::test;

// Global because the progress callback is a lambda without captures, passed where a plain function
// is expected, and so has no other place to put its values.
std::vector<int16_t> g_progress;

// Fixture that builds images and the callback records over them and keeps both until the test
// ends, so a test can use the returned pointers without freeing anything.
class FilterCallbackRecordTest : public TwainTest {
protected:
    FilterCallbackRecordTest() : TwainTest({}) {}
    void TearDown() override
    {
        // Records are freed before the images they were made from, and the progress callback is
        // removed so that later tests do not write into this file's list.
        for (HLOCAL block : blocks_)
            FreeFilterCallbackRecord(block);
        for (ImageDescriptorRecord* image : images_)
            FreeImage(image);
        SetProgressCallback(nullptr);
        TwainTest::TearDown();
    }
    ImageDescriptorRecord* Image(int depth, int type, int width, int height)
    {
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, width, height, 0);
        // The selection is set to the whole plane; a record made from it reports partialSelection
        // 0. A test that wants a partial one changes the rectangle before it makes the record.
        image->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        images_.push_back(image);
        return image;
    }
    FilterCallbackRecord* Record(ImageDescriptorRecord* image, uint8_t channels, const ShortRect& source,
                                 const ShortRect& destination)
    {
        // 11 and 22 are the caller's own two values, which the record must hand back unchanged in
        // callerValues. The block stays locked, so the returned pointer holds until TearDown frees
        // it.
        HLOCAL block = MakeFilterCallbackRecord(image, channels, source, destination, 11, 22);
        EXPECT_NE(block, nullptr);
        blocks_.push_back(block);
        return static_cast<FilterCallbackRecord*>(LocalLock(block));
    }

    std::vector<HLOCAL> blocks_;
    std::vector<ImageDescriptorRecord*> images_;
};

TEST_F(FilterCallbackRecordTest, ModesAndColoursFollowThePlane)
{
    const uint8_t fore[4] = {10, 20, 30, 0};
    const uint8_t back[4] = {200, 210, 220, 0};
    const uint8_t foreCmyk[4] = {1, 2, 3, 4};
    const uint8_t backCmyk[4] = {5, 6, 7, 8};
    SetForegroundColor(fore);
    SetBackgroundColor(back);
    SetForegroundCmyk(foreCmyk);
    SetBackgroundCmyk(backCmyk);
    SetForegroundIndex(40);
    SetBackgroundIndex(250);
    // Type 8 shares mode 1 with type 1, and type 9 shares mode 3 with type 3. Colour images take
    // the RGB colours and type 4 the CMYK ones, while one-channel images repeat the index three
    // times, 40 to {40, 40, 40, 0}.
    struct Case {
        int depth, type;
        int16_t mode;
        std::vector<uint8_t> foreground, background;
    } cases[] = {
        {24, 3, 3, {10, 20, 30, 0}, {200, 210, 220, 0}},
        {8, 1, 1, {40, 40, 40, 0}, {250, 250, 250, 0}},
        {8, 8, 1, {40, 40, 40, 0}, {250, 250, 250, 0}},
        {24, 9, 3, {10, 20, 30, 0}, {200, 210, 220, 0}},
        {32, 4, 4, {1, 2, 3, 4}, {5, 6, 7, 8}},
        {1, 0, 0, {40, 40, 40, 0}, {250, 250, 250, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ImageDescriptorRecord* image = Image(c.depth, c.type, 8, 8);
        FilterCallbackRecord* r = Record(image, 0x87, ShortRect(0, 0, 8, 8), ShortRect(0, 0, 8, 8));
        EXPECT_EQ(r->imageMode, c.mode);
        EXPECT_EQ(std::vector<uint8_t>(r->foreground, r->foreground + 4), c.foreground);
        EXPECT_EQ(std::vector<uint8_t>(r->background, r->background + 4), c.background);
        EXPECT_EQ(r->callerValues[0], 11);
        EXPECT_EQ(r->callerValues[1], 22);
        EXPECT_EQ(r->partialSelection, 0);
    }
    ImageDescriptorRecord* image = Image(24, 3, 8, 8);
    // Leaving out the first row and column is enough to make the selection partial. The rectangles
    // passed to Record play no part in this, as they are empty here.
    image->planes[0].selection = ShortRect(1, 1, 8, 8);
    EXPECT_EQ(Record(image, 0x87, ShortRect(), ShortRect())->partialSelection, 1);
}

TEST_F(FilterCallbackRecordTest, RegionsReadTheImageAndWriteOnlyWhatLiesInIt)
{
    const uint8_t back[4] = {9, 8, 7, 0};
    SetBackgroundColor(back);
    ImageDescriptorRecord* image = Image(24, 3, 8, 6);
    std::vector<uint8_t> pixels(8 * 6 * 3);
    // Values from 100 to 249, so no image byte can be mistaken for the background's 9, 8, 7 or for
    // the 1 written later.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(100 + i % 150);
    WritePlanePixels(image->planes[0], pixels);
    image->changed = 0;
    // The destination reaches 2 columns and 2 rows past the image.
    FilterCallbackRecord* r = Record(image, 0x87, ShortRect(2, 1, 6, 4), ShortRect(6, 4, 10, 8));
    ASSERT_EQ(r->openRegions(), 0);
    ASSERT_NE(r->sourceData, nullptr);
    // The source covers columns 2 to 5 and rows 1 to 3; four pixels of three channels make 12
    // bytes, with no padding between the rows.
    EXPECT_EQ(r->sourceRowBytes, 12);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(0, std::memcmp(r->sourceData + y * 12, pixels.data() + ((1 + y) * 8 + 2) * 3, 12)) << y;
    EXPECT_EQ(r->destinationRowBytes, 12);
    // (6, 4) and (7, 4) come from the image, the rest is the background.
    EXPECT_EQ(0, std::memcmp(r->destinationData, pixels.data() + (4 * 8 + 6) * 3, 6));
    EXPECT_EQ(r->destinationData[6], 9);
    EXPECT_EQ(r->destinationData[7], 8);
    EXPECT_EQ(r->destinationData[3 * 12 + 11], 7);

    // All 4 x 4 destination pixels are overwritten, also those outside the image. Only columns 6
    // and 7 of rows 4 and 5 exist there, so 6 bytes in each of two rows may change.
    std::memset(r->destinationData, 1, 4 * 12);
    ASSERT_EQ(r->writeDestination(), 0);
    std::vector<uint8_t> expected = pixels;
    for (int y = 4; y < 6; ++y)
        std::memset(expected.data() + (y * 8 + 6) * 3, 1, 6);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), expected);
    EXPECT_EQ(image->changed, 1);
    r->closeRegions();
    EXPECT_EQ(r->destinationData, nullptr);
    // Once the regions are closed there is no buffer to write from, and the call answers an error
    // instead of touching the image.
    EXPECT_EQ(r->writeDestination(), -7001);

    // One channel: one byte a pixel.
    FilterCallbackRecord* green = Record(image, 0x82, ShortRect(0, 0, 2, 1), ShortRect(0, 0, 2, 1));
    ASSERT_EQ(green->openRegions(), 0);
    // 0x82 picks green alone: two pixels give two bytes, taken from offsets 1 and 4 of the
    // interleaved picture.
    EXPECT_EQ(green->sourceRowBytes, 2);
    EXPECT_EQ(green->sourceData[0], pixels[1]);
    EXPECT_EQ(green->sourceData[1], pixels[4]);
}

TEST_F(FilterCallbackRecordTest, ErrorsProgressAndMemory)
{
    ImageDescriptorRecord* image = Image(8, 1, 4, 4);
    FilterCallbackRecord* r = Record(image, 0x81, ShortRect(0, 0, 4, 4), ShortRect(0, 0, 4, 4));
    // A status of 0 reports nothing. -12345 has its own answer, -6023, reported with 0; the other
    // two cases become -7001 and carry the original status as the second value.
    struct Case {
        int16_t status, answer;
        std::vector<std::pair<int16_t, int16_t>> reports;
    } cases[] = {
        {0, 0, {}},
        {-12345, -6023, {{-6023, 0}}},
        {-30, -7001, {{-7001, -30}}},
        {5, -7001, {{-7001, 5}}},
    };
    for (const Case& c : cases) {
        TwainReports().clear();
        EXPECT_EQ(r->reportError(c.status), c.answer) << c.status;
        EXPECT_EQ(TwainReports(), c.reports) << c.status;
    }

    g_progress.clear();
    SetProgressCallback([](int16_t value) { g_progress.push_back(value); });
    UpdateProgress(kProgressBegin, 0);
    // 50 of 200 is passed on as 25 percent, and 300 of 200 is held at 100. Both calls answer 0,
    // meaning no cancel. The begin and end calls around them open and close the progress run.
    EXPECT_EQ(r->progress(50, 200), 0);
    EXPECT_EQ(r->progress(300, 200), 0);
    EXPECT_EQ(r->lastProgress(), 0);
    UpdateProgress(kProgressEnd, 0);
    ASSERT_GE(g_progress.size(), 2u);
    EXPECT_NE(std::find(g_progress.begin(), g_progress.end(), 25), g_progress.end());
    EXPECT_NE(std::find(g_progress.begin(), g_progress.end(), 100), g_progress.end());

    HLOCAL block = r->allocate(64);
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<uint8_t*>(r->lock(block));
    ASSERT_NE(bytes, nullptr);
    // The last byte is checked because the whole block must come back zeroed, not just its start.
    EXPECT_EQ(bytes[63], 0);
    r->unlock(block);
    r->free(block);
}

} // namespace
