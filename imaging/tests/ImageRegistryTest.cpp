/*
 * Exercises the tables of image descriptors and image windows through their public functions:
 * filling them to the limit, reusing slots, looking records up by index, and following the active
 * window. The registry tests share a fixture that sets the registry up and afterwards frees
 * whatever records are left, so a test may stop early or leave its records behind. The serial
 * tests do without the fixture and call only the counter, which runs on through the whole process;
 * for that reason the registry tests compare serials with one another and never expect an exact
 * value.
 */
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win/Memory.h"

namespace {

class ImageRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { InitImageRegistry(); }
    void TearDown() override
    {
        // An ASSERT that fails leaves the test at once, perhaps while allocations are still set to
        // fail; -1 lifts that before anything else runs, so the next test does not inherit it.
        vl::platform::FailAllocationsAfter(-1);
        // Index 0 means the first occupied slot, so after each free the next record moves up to
        // index 0 and the loop ends when none is left. Counting an index upwards instead would
        // skip records.
        while (ImageDescriptorRecord* record = GetImageDescriptorByIndex(0))
            FreeImageDescriptor(record);
        // The windows go after the descriptors, and both must go before FreeImageRegistry.
        while (ImageWindowRecord* record = GetImageWindowByIndex(0))
            FreeImageWindowRecord(record);
        FreeImageRegistry();
    }
};

TEST(ImageSerialTest, FirstSerialOfTheProcessIsTwo)
{
    // A fresh process, so no other test has used the counter yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The && calls the counter from left to right, so the first call has to give 2 and the second
    // 3. The child process can report only through its exit code, which is 0 when both match.
    EXPECT_EXIT(std::exit(NextImageSerial() == 2 && NextImageSerial() == 3 ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

TEST(ImageSerialTest, RunsToTheTopThenWrapsToOneAndNeverGivesZero)
{
    // The counter may stand anywhere by now, so the walk starts from whatever it gives. The bound
    // of 70000 is more than the 65535 values there are, so a counter that never reaches the top
    // fails the check below instead of looping for ever.
    uint16_t serial = NextImageSerial();
    int steps = 0;
    while (serial != 65535 && steps < 70000) {
        const uint16_t next = NextImageSerial();
        ASSERT_NE(next, 0);
        // serial + 1 is computed as int and cannot wrap here, because the loop stops once serial
        // is 65535.
        ASSERT_EQ(next, serial + 1);
        serial = next;
        ++steps;
    }
    ASSERT_EQ(serial, 65535);
    EXPECT_EQ(NextImageSerial(), 1);
    EXPECT_EQ(NextImageSerial(), 2);
}

TEST_F(ImageRegistryTest, FreshRecordIsZeroedWithASerialAndAnEmptyPath)
{
    ImageDescriptorRecord* record = AllocateImageDescriptor();
    ASSERT_NE(record, nullptr);
    const uint16_t serial = record->serial;
    EXPECT_GE(serial, 1);
    // memset rather than an initialiser, so that padding bytes are zero too; the memcmp below
    // compares the whole record, padding included. Only the serial may differ from zero, so it is
    // copied over first.
    ImageDescriptorRecord expected;
    std::memset(static_cast<void*>(&expected), 0, sizeof expected);
    expected.serial = serial;
    EXPECT_EQ(std::memcmp(record, &expected, sizeof(ImageDescriptorRecord)), 0);
    EXPECT_EQ(record->path[0], '\0');
    EXPECT_EQ(record->currentPlane, 0);
    ImageDescriptorRecord* second = AllocateImageDescriptor();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->serial, serial);
}

TEST_F(ImageRegistryTest, LimitOf1200WithSlotReuse)
{
    EXPECT_EQ(GetImageDescriptorLimit(), 1200);
    std::vector<ImageDescriptorRecord*> records;
    for (int i = 0; i < 1200; ++i) {
        ImageDescriptorRecord* record = AllocateImageDescriptor();
        ASSERT_NE(record, nullptr) << i;
        records.push_back(record);
    }
    EXPECT_EQ(CountImageDescriptors(), 1200);
    EXPECT_EQ(AllocateImageDescriptor(), nullptr);
    EXPECT_EQ(CountImageDescriptors(), 1200);

    // A slot in the middle, so that neither appending at the end nor restarting at the front could
    // pass. With the table full, index and slot number are the same.
    FreeImageDescriptor(records[517]);
    EXPECT_EQ(CountImageDescriptors(), 1199);
    ImageDescriptorRecord* again = AllocateImageDescriptor();
    ASSERT_NE(again, nullptr);
    // It took exactly the freed slot: the 518th record in slot order.
    EXPECT_EQ(GetImageDescriptorByIndex(517), again);
    // The last slot kept its record, and 1200 is one past the end, which gives null.
    EXPECT_EQ(GetImageDescriptorByIndex(1199), records[1199]);
    EXPECT_EQ(GetImageDescriptorByIndex(1200), nullptr);
}

TEST_F(ImageRegistryTest, IndexCountsOccupiedSlotsOnly)
{
    EXPECT_EQ(GetImageDescriptorByIndex(0), nullptr);
    std::vector<ImageDescriptorRecord*> records;
    for (int i = 0; i < 8; ++i)
        records.push_back(AllocateImageDescriptor());
    // Freeing leaves holes and moves nothing: slot 3 is now index 0 and slot 7 is index 1, while
    // index 2 and negative indices give null.
    for (int i : {0, 1, 2, 4, 5, 6})
        FreeImageDescriptor(records[i]);
    // Records left in slots 3 and 7.
    EXPECT_EQ(GetImageDescriptorByIndex(0), records[3]);
    EXPECT_EQ(GetImageDescriptorByIndex(1), records[7]);
    EXPECT_EQ(GetImageDescriptorByIndex(2), nullptr);
    EXPECT_EQ(GetImageDescriptorByIndex(-1), nullptr);
}

TEST_F(ImageRegistryTest, FreeReleasesTheTextLayerAndIgnoresStrangers)
{
    ImageDescriptorRecord* record = AllocateImageDescriptor();
    ASSERT_NE(record, nullptr);
    record->textLayer = GlobalAlloc(GMEM_MOVEABLE, 8836);
    record->textLayerSize = 8836;

    // A record that is not registered: only its text layer goes.
    ImageDescriptorRecord stranger{};
    // The stranger lives on the stack, so it can still be read after the call and shows that the
    // handle was cleared. The registered record must not be read once freed, so for that one only
    // the count is checked.
    stranger.textLayer = GlobalAlloc(GMEM_MOVEABLE, 16);
    FreeImageDescriptor(&stranger);
    EXPECT_EQ(stranger.textLayer, nullptr);
    EXPECT_EQ(CountImageDescriptors(), 1);
    FreeImageDescriptor(nullptr);
    EXPECT_EQ(CountImageDescriptors(), 1);

    FreeImageDescriptor(record);
    EXPECT_EQ(CountImageDescriptors(), 0);
}

TEST_F(ImageRegistryTest, OutOfMemoryChangesNothing)
{
    // 0 lets not even one allocation through. A failed allocation must not leave its slot taken,
    // which the counts check once allocations work again.
    vl::platform::FailAllocationsAfter(0);
    EXPECT_EQ(AllocateImageDescriptor(), nullptr);
    EXPECT_EQ(AllocateImageWindowRecord(), nullptr);
    vl::platform::FailAllocationsAfter(-1);
    EXPECT_EQ(CountImageDescriptors(), 0);
    EXPECT_EQ(CountImageWindows(), 0);
}

TEST_F(ImageRegistryTest, AssignCopiesEveryFieldIncludingTheSerial)
{
    ImageDescriptorRecord* source = AllocateImageDescriptor();
    ASSERT_NE(source, nullptr);
    source->type = kImageTypeRgb;
    source->depth = 24;
    std::strcpy(source->path, "/pictures/boat.jpg");
    // Values go into the palette, two planes, the source plane and the plain fields, so a part
    // that Assign left out would show in the memcmp. No text layer is set, so no handle ends up in
    // two records.
    source->palette.count = 2;
    source->palette.entries[1][2] = 200;
    source->planes[2].tmmImage = 24;
    source->planes[0].selection = ShortRect(1, 2, 3, 4);
    source->sourcePlane.origin = ShortPoint(5, 6);
    source->textWindowRef = 77;
    ImageDescriptorRecord copy{};
    EXPECT_EQ(&copy.Assign(*source), &copy);
    EXPECT_EQ(std::memcmp(&copy, source, sizeof(ImageDescriptorRecord)), 0);
    EXPECT_EQ(copy.serial, source->serial);

    ImagePlaneDescriptor plane;
    EXPECT_EQ(&plane.Assign(source->planes[0]), &plane);
    // ShortRect takes left, top, right, bottom, so right is the third argument, 3.
    EXPECT_EQ(plane.selection.right, 3);
}

// ---- Image windows --------------------------------------------------------

TEST_F(ImageRegistryTest, WindowLimitOf120WithSlotReuseAndZeroedRecords)
{
    EXPECT_EQ(GetImageWindowLimit(), 120);
    std::vector<ImageWindowRecord*> records;
    for (int i = 0; i < 120; ++i) {
        ImageWindowRecord* record = AllocateImageWindowRecord();
        ASSERT_NE(record, nullptr) << i;
        // Scribble, so a reused block would show if records were not cleared.
        std::memset(static_cast<void*>(record), 0xA5, sizeof(ImageWindowRecord));
        records.push_back(record);
    }
    EXPECT_EQ(AllocateImageWindowRecord(), nullptr);
    EXPECT_EQ(CountImageWindows(), 120);

    // This record and those TearDown frees are still full of 0xA5, so FreeImageWindowRecord must
    // not follow pointers or handles it finds in a record.
    FreeImageWindowRecord(records[1]);
    ImageWindowRecord* again = AllocateImageWindowRecord();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetImageWindowByIndex(1), again);
    const std::vector<unsigned char> zero(sizeof(ImageWindowRecord), 0);
    EXPECT_EQ(std::memcmp(static_cast<void*>(again), zero.data(), zero.size()), 0);
    EXPECT_EQ(again->dc, nullptr);
    EXPECT_EQ(again->offsetByClient, 0);
}

TEST_F(ImageRegistryTest, FreeingTheCurrentRecordMakesARemainingOneCurrent)
{
    ImageWindowRecord* slots[4];
    for (ImageWindowRecord*& record : slots)
        record = AllocateImageWindowRecord();
    FreeImageWindowRecord(slots[0]);
    // Records in slots 1, 2 and 3; the current one in slot 3 goes away.
    // (remaining count - 1 would name slot 1 here, but with slot 2 freed
    // first it would be an empty slot.)
    FreeImageWindowRecord(slots[2]);
    SetActiveImageWindow(slots[3]);
    FreeImageWindowRecord(slots[3]);
    EXPECT_EQ(GetActiveImageWindow(), slots[1]);
    EXPECT_EQ(CountImageWindows(), 1);

    // Freeing another record keeps the current one.
    ImageWindowRecord* other = AllocateImageWindowRecord();
    // The new record was never made current, so removing it leaves the choice alone. Only when the
    // last record goes does the active window become null.
    FreeImageWindowRecord(other);
    EXPECT_EQ(GetActiveImageWindow(), slots[1]);

    FreeImageWindowRecord(slots[1]);
    EXPECT_EQ(GetActiveImageWindow(), nullptr);
    EXPECT_EQ(CountImageWindows(), 0);
}

TEST_F(ImageRegistryTest, WindowLookUps)
{
    ImageDescriptorRecord* a = AllocateImageDescriptor();
    ImageDescriptorRecord* b = AllocateImageDescriptor();
    ImageWindowRecord* first = AllocateImageWindowRecord();
    ImageWindowRecord* second = AllocateImageWindowRecord();
    first->image = b;
    second->image = b;
    // Both windows show b; the look-up gives the one in the lower slot.
    EXPECT_EQ(FindImageWindowForImage(b), first);
    EXPECT_EQ(FindImageWindowForImage(a), nullptr);
    EXPECT_EQ(GetImageWindowByIndex(1), second);
    EXPECT_EQ(GetImageWindowByIndex(2), nullptr);
    // Allocating windows and giving them images makes none of them active; SetActiveImageWindow
    // has to be called first.
    EXPECT_EQ(GetActiveImage(), nullptr);
    SetActiveImageWindow(second);
    EXPECT_EQ(GetActiveImage(), b);
}

TEST_F(ImageRegistryTest, ActiveImageFormat)
{
    struct Case {
        int16_t depth, type;
        uint16_t viewMask;
        int16_t wantDepth, wantType;
    };
    // The image's own depth is reported only when the mask has a bit for every channel: the low
    // three for RGB (0x87), the low four for four channels (0x8F). With fewer, as in 0x81 or 0x83,
    // the answer is 8. Grey and bitmap images keep their depth of 8 or 1 with a single bit. The
    // type never changes.
    const Case cases[] = {
        {24, kImageTypeRgb, 0x87, 24, kImageTypeRgb},
        {24, kImageTypeRgb, 0x81, 8, kImageTypeRgb},
        {32, kImageTypeFourChannel, 0x83, 8, kImageTypeFourChannel},
        {32, kImageTypeFourChannel, 0x8F, 32, kImageTypeFourChannel},
        {8, kImageTypeGrey, 0x81, 8, kImageTypeGrey},
        {1, kImageTypeBitmap, 0x81, 1, kImageTypeBitmap},
    };
    int16_t depth = 0, type = 0;
    // With no active window the answer is 24-bit RGB; both variables start at 0, so the call has
    // to write them.
    GetActiveImageFormat(&depth, &type);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(type, kImageTypeRgb);

    ImageDescriptorRecord* image = AllocateImageDescriptor();
    ImageWindowRecord* window = AllocateImageWindowRecord();
    SetActiveImageWindow(window);
    GetActiveImageFormat(&depth, &type); // no image shown yet
    EXPECT_EQ(depth, 24);
    window->image = image;
    for (const Case& c : cases) {
        image->depth = c.depth;
        image->type = c.type;
        window->viewMask = c.viewMask;
        GetActiveImageFormat(&depth, &type);
        EXPECT_EQ(depth, c.wantDepth) << c.depth << " " << c.viewMask;
        EXPECT_EQ(type, c.wantType);
    }
}

TEST_F(ImageRegistryTest, DefaultImageWindow)
{
    ImageWindowRecord* record = GetDefaultImageWindow();
    ASSERT_NE(record, nullptr);
    // The default record exists from the start but takes no slot in the table.
    EXPECT_EQ(CountImageWindows(), 0);
    ASSERT_EQ(PrepareDefaultImageWindow(), 0);
    ASSERT_NE(record->image, nullptr);
    EXPECT_EQ(record->image->type, kImageTypeRgbPlane2);
    EXPECT_EQ(record->image->depth, 24);
    EXPECT_EQ(record->viewMask, 0x87);
    EXPECT_EQ(record->window, nullptr);
    EXPECT_EQ(GetDefaultWindowInUse(), nullptr);

    ImageDescriptorRecord* image = UseDefaultImageWindow();
    EXPECT_EQ(image, record->image);
    EXPECT_EQ(GetDefaultWindowInUse(), record);
    // A made-up handle, there only to show that ReleaseDefaultImageWindow clears the field.
    record->window = reinterpret_cast<HWND>(0x10);
    ReleaseDefaultImageWindow();
    EXPECT_EQ(record->window, nullptr);
    EXPECT_EQ(GetDefaultWindowInUse(), nullptr);

    record->clientRect = ShortRect(0, 0, 10, 10);
    record->visible = LongRect(1, 2, 3, 4);
    record->pendingRect = ShortRect(5, 5, 6, 6);
    ClearDefaultWindowRects();
    // Each member checked was set to a value other than 0 above (10, 4 and 5), so the zero can
    // only come from the clearing.
    EXPECT_EQ(record->clientRect.right, 0);
    EXPECT_EQ(record->visible.bottom, 0);
    EXPECT_EQ(record->pendingRect.left, 0);
    // The default record is never counted among the image windows.
    EXPECT_EQ(CountImageWindows(), 0);
}

} // namespace
