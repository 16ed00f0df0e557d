/*
 * Checks the .shw slide file class against bytes built apart from it, so that a mistake shared by
 * its reader and its writer still shows. Shows are created by name or as temporary files, filled
 * slot by slot with a thumbnail, a picture and properties, and closed with a table write that
 * makes the entries readable on disk. The tests then compare raw bytes, open the file again, spoil
 * it field by field, or send JPEG streams through ImageMagick in both directions. Other tests
 * follow process-wide state that the class touches: the resident-page limit of tiled memory and
 * the profile entries that record temporary files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/tmm/Tmm.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/PpmPeer.h"
#include "slideshow/SlideShowContent.h"
#include "slideshow/tests/SlideShowFileSupport.h"
#include "slideshow/tests/SlideTestSupport.h"

using namespace shw_test;

namespace {

// Supplies the same three slides in two forms, written through the class and as plain data for
// WriteLayout. Both forms pass the slide's index to SlideRows and must keep the same sizes, or the
// byte comparison between them fails.
class ShwContentTest : public slide_test::SlideTest {
protected:
    // Three slides of 640 x 480 with 96 x 72 thumbnails, written through
    // the file class into `path`.
    void WriteThreeSlides(const std::string& path)
    {
        // The object lives only as long as this helper, so callers read the file after its writer
        // is gone.
        SlideShowContent file;
        // A failed ASSERT leaves this helper only, and the calling test runs on, so an error here
        // can be followed by further ones there.
        ASSERT_EQ(file.CreateNamed(3, path.c_str(), 640, 480, 96, 72), 1);
        for (int i = 0; i < 3; ++i) {
            const int16_t slot = file.AllocateSlot();
            ASSERT_EQ(slot, i);
            // The picture and thumbnail writes return 0 for success, while the calls for
            // properties, table and creation return 1. The thumbnail goes first because blocks are
            // appended in the order of the calls, and the layout expects the first thumbnail
            // directly behind the table.
            EXPECT_EQ(file.WriteThumbnail(slot, SlideRows(96, 72, i).data(), 96, 72), 0);
            EXPECT_EQ(file.WritePicture(slot, SlideRows(640, 480, i).data(), 640, 480), 0);
            SlideProperties p;
            p.seconds = 5;
            p.autoAdvance = 1;
            p.transition = 1;
            EXPECT_EQ(file.WriteProperties(slot, p), 1);
        }
        // The table comes last, since an entry's offsets and sizes are known only once its blocks
        // have been appended.
        EXPECT_EQ(file.WriteTable(), 1);
    }
    static std::vector<LayoutSlide> ThreeLayoutSlides()
    {
        // Only the pixel rows are set. The remaining fields keep the defaults of LayoutSlide,
        // which have to match the 5 seconds, advance 1 and transition 1 of WriteThreeSlides for
        // the files to be equal byte for byte.
        std::vector<LayoutSlide> slides(3);
        for (int i = 0; i < 3; ++i) {
            slides[i].thumbnail = SlideRows(96, 72, i);
            slides[i].picture = SlideRows(640, 480, i);
        }
        return slides;
    }
    // A missing key reads as an empty string, which is how the tests see that a record was
    // removed. The text is copied into the std::string before the temporary returned by the
    // profile call is destroyed.
    std::string ProfileValue(const char* key) { return static_cast<LPCSTR>(AfxGetApp()->GetProfileString(kSlideTempSection, key, "")); }
};

// The resident-page limit while a block is being appended.
class ShwLimitWatcher : public SlideShowContent {
public:
    // Holds one value for each block appended, so its size also tells how many blocks a call made.
    std::vector<uint16_t> limits;

protected:
    int64_t AllocateSpace(uint32_t size) override
    {
        // Read before the base class does its work, while the limit lowered by the picture or
        // thumbnail write is still in force.
        limits.push_back(TmmGetStatusBlock()->residentPageLimit);
        return SlideShowContent::AllocateSpace(size);
    }
};

} // namespace

TEST_F(ShwContentTest, ThreeSlidesMakeTheLayoutsBytesAndReadBack)
{
    const std::string path = temp_.Path("three.shw");
    WriteThreeSlides(path);
    const std::vector<uint8_t> bytes = ReadAll(path);
    // 26 + 3 x 92 = 302 bytes of header and table, then 20736 + 921600
    // bytes a slide.
    EXPECT_EQ(bytes.size(), 2827310u);
    // Byte 12 of an entry holds the offset of its thumbnail, here in the first entry behind the
    // 26-byte header.
    EXPECT_EQ(Get32(bytes, 26 + 12), 302u) << "the first thumbnail follows the table";
    EXPECT_EQ(bytes, WriteLayout(640, 480, 96, 72, ThreeLayoutSlides()));

    SlideShowContent file;
    int16_t w = 0, h = 0, tw = 0, th = 0;
    ASSERT_EQ(file.Open(path.c_str(), &w, &h, &tw, &th), 1) << "the largest end equals the size";
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(tw, 96);
    EXPECT_EQ(th, 72);
    EXPECT_EQ(file.GetUsed(), 3);
    for (int16_t i = 0; i < 3; ++i) {
        std::vector<uint8_t> picture(640 * 480 * 3), thumbnail(96 * 72 * 3);
        EXPECT_EQ(file.ReadPicture(i, picture.data(), 640, 480), 1);
        EXPECT_EQ(file.ReadThumbnail(i, thumbnail.data(), 96, 72), 1);
        EXPECT_EQ(picture, SlideRows(640, 480, i));
        EXPECT_EQ(thumbnail, SlideRows(96, 72, i));
        EXPECT_EQ(file.ReadPicture(i, picture.data(), 320, 240), 0) << "another size is not this file's";
    }
}

TEST_F(ShwContentTest, AShowWithoutSlidesOpensAgain)
{
    const std::string path = temp_.Path("empty.shw");
    {
        SlideShowContent file;
        // With a capacity of 0 there are no entries, so header and table together are just the 26
        // header bytes.
        ASSERT_EQ(file.CreateNamed(0, path.c_str(), 512, 384, 96, 72), 1);
        EXPECT_EQ(file.WriteTable(), 1);
    }
    EXPECT_EQ(std::filesystem::file_size(path), 26u);
    SlideShowContent file;
    EXPECT_EQ(file.Open(path.c_str()), 1);
    EXPECT_EQ(file.GetUsed(), 0);
}

// Each case spoils the valid three-slide file in one way.
TEST_F(ShwContentTest, MalformedShowsAreRefused)
{
    // Small sides keep the many rewrites cheap: a thumbnail takes 16 x 12 x 3 = 576 bytes and a
    // picture 64 x 48 x 3 = 9216, so the file has 302 + 3 x 9792 = 29678 bytes.
    const std::vector<uint8_t> good = WriteLayout(64, 48, 16, 12, [] {
        std::vector<LayoutSlide> slides(3);
        for (int i = 0; i < 3; ++i) {
            slides[i].thumbnail = SlideRows(16, 12, i);
            slides[i].picture = SlideRows(64, 48, i);
        }
        return slides;
    }());
    // Within an entry the flags are at 0, the thumbnail's size and offset at 8 and 12, the
    // picture's size and offset at 16 and 20.
    const size_t e1 = 26 + 92; // the second entry
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    // Several values are picked to defeat careless arithmetic. The picture offset 0xFFFFFF00 plus
    // 9216 wraps in 32 bits to 8960, which lies inside the file, and a size of 0xFFFFFFFF would
    // put a block's end one byte before its start. Capacity 0x7FFF needs a table of 3014564 bytes;
    // the count is raised with it, so that the case is not simply one of a count that differs.
    // Offset 30 falls into the first entry, as the table runs from 26 to 302.
    const Case cases[] = {
        {"version 513", [](std::vector<uint8_t>& b) { Put16(b, 4, 513); }},
        {"magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"count above capacity", [](std::vector<uint8_t>& b) { Put16(b, 8, 4); }},
        {"capacity beyond the file", [](std::vector<uint8_t>& b) { Put16(b, 6, 0x7FFF), Put16(b, 8, 0x7FFF); }},
        {"short header", [](std::vector<uint8_t>& b) { b.resize(20); }},
        {"short table", [](std::vector<uint8_t>& b) { b.resize(26 + 92 + 10); }},
        {"cut short", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"a byte too many", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"offset past the end", [e1](std::vector<uint8_t>& b) { Put32(b, e1 + 20, 0xFFFFFF00u); }},
        {"offset inside the table", [e1](std::vector<uint8_t>& b) { Put32(b, e1 + 12, 30); }},
        {"overlapping blocks", [e1](std::vector<uint8_t>& b) { Put32(b, e1 + 12, Get32(b, e1 + 12) - 8); }},
        {"picture size 0", [e1](std::vector<uint8_t>& b) { Put32(b, e1 + 16, 0); }},
        {"picture size 0xFFFFFFFF", [e1](std::vector<uint8_t>& b) { Put32(b, e1 + 16, 0xFFFFFFFFu); }},
        {"thumbnail size 0xFFFFFFFF", [e1](std::vector<uint8_t>& b) { Put32(b, e1 + 8, 0xFFFFFFFFu); }},
        {"compressed flag over garbage",
         [e1](std::vector<uint8_t>& b) {
             // Bit 1 marks the entry as in use. The size of 100 is below the raw 9216, so being
             // smaller than a raw picture must not be enough for a compressed block to be
             // accepted.
             Put16(b, e1, 1 | 2);
             Put32(b, e1 + 16, 100); // a smaller block of raw pixel bytes
         }},
        {"compressed flag on the raw size", [e1](std::vector<uint8_t>& b) { Put16(b, e1, 1 | 4); }},
        {"free entry with a picture", [e1](std::vector<uint8_t>& b) { Put16(b, e1, 0); }},
        {"slide side 0", [](std::vector<uint8_t>& b) { Put16(b, 16, 0); }},
        {"slide side 4097", [](std::vector<uint8_t>& b) { Put16(b, 14, 4097); }},
        {"thumbnail side 60000", [](std::vector<uint8_t>& b) { Put16(b, 20, 60000); }},
    };
    const std::string path = temp_.Path("bad.shw");
    WriteAll(path, good);
    {
        // Proves that the refusals below come from the spoiled field and not from the common base
        // file.
        SlideShowContent file;
        ASSERT_EQ(file.Open(path.c_str()), 1) << "the unspoilt file is good";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so the damage never adds up.
        std::vector<uint8_t> bytes = good;
        c.spoil(bytes);
        WriteAll(path, bytes);
        SlideShowContent file;
        EXPECT_EQ(file.Open(path.c_str()), 0);
        EXPECT_EQ(file.IsValid(), 0);
        EXPECT_EQ(file.GetCapacity(), 0) << "no table is kept";
        std::vector<uint8_t> picture(64 * 48 * 3);
        // Slot 1 is a good slot of the base file, yet after a refused open it must not be
        // readable.
        EXPECT_EQ(file.ReadPicture(1, picture.data(), 64, 48), 0);
    }
}

TEST_F(ShwContentTest, SlotsFreedAreReusedFirstAndTheTableIsWritten)
{
    SlideShowContent file;
    // The whole table is laid down at creation, 26 + 10 x 92 = 946 bytes, before any slot is
    // taken.
    ASSERT_EQ(file.CreateTemporary(10, 32, 24, 8, 6), 1);
    const std::string path = file.GetPathText();
    EXPECT_EQ(std::filesystem::file_size(path), 26u + 10 * 92);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(file.AllocateSlot(), i);
    file.FreeSlot(1);
    file.FreeSlot(1);
    EXPECT_EQ(file.GetUsed(), 3) << "a slot freed twice counts once";
    // Slots 0, 2 and 3 are in use here, so slot 1 is handed out before slot 4, which was never
    // taken.
    EXPECT_EQ(file.AllocateSlot(), 1) << "the freed slot comes first";
    EXPECT_EQ(file.AllocateSlotAt(1), 0) << "a slot in use";
    EXPECT_EQ(file.AllocateSlotAt(4), 1);
    EXPECT_EQ(file.GetUsed(), 5);
    SlideProperties p;
    for (int16_t i = 0; i < 5; ++i) {
        p.seconds = static_cast<int16_t>(10 + i);
        std::snprintf(p.caption, sizeof p.caption, "slide %d", i);
        ASSERT_EQ(file.WriteProperties(i, p), 1);
    }
    ASSERT_EQ(file.WriteTable(), 1);
    const std::vector<uint8_t> bytes = ReadAll(path);
    // Properties live inside the entries and no picture was written, so the file has not grown.
    ASSERT_EQ(bytes.size(), 26u + 10 * 92);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // Byte 0 is the low byte of the flags and byte 2 that of the seconds, where 10 to 14 fit
        // into one byte. The caption starts at byte 32 and must end in a zero byte, because it is
        // read as a C string.
        const uint8_t* entry = bytes.data() + 26 + i * 92;
        if (i < 5) {
            EXPECT_EQ(entry[0], 1);
            EXPECT_EQ(entry[2], 10 + i);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry + 32)), "slide " + std::to_string(i));
        } else {
            EXPECT_EQ(std::vector<uint8_t>(entry, entry + 92), std::vector<uint8_t>(92, 0));
        }
    }
    EXPECT_EQ(bytes[8], 0) << "the header's count of a temporary file stays 0";
    EXPECT_EQ(bytes[6] | bytes[7] << 8, 10);
}

TEST_F(ShwContentTest, PictureWritesMakeRoomInTiledMemoryAndPutTheLimitBack)
{
    // 640 x 480 x 3 = 921600 bytes = 18.75 pages, so 19 pages make room.
    struct Case {
        uint16_t limit;
        uint16_t during;
    };
    // The limit drops by 19 but never below 2: 100 gives 81, 22 gives 3 and 21 gives exactly 2.
    // For 5 a plain 16-bit subtraction would wrap to 65522 instead of stopping at 2, and a limit
    // already at 2 stays there.
    const Case cases[] = {{100, 81}, {22, 3}, {21, 2}, {5, 2}, {2, 2}};
    ShwLimitWatcher file;
    ASSERT_EQ(file.CreateTemporary(8, 640, 480, 96, 72), 1);
    TmmStatusBlock* status = TmmGetStatusBlock();
    // The status block is shared by the whole process, so the limit is kept here and put back at
    // the end for the tests that follow.
    const uint16_t saved = status->residentPageLimit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        status->residentPageLimit = c.limit;
        // Cleared before the slot is taken, so the single value expected below also shows that
        // AllocateSlot appends no block.
        file.limits.clear();
        const int16_t slot = file.AllocateSlot();
        EXPECT_EQ(file.WritePicture(slot, SlideRows(640, 480, 1).data(), 640, 480), 0);
        ASSERT_EQ(file.limits.size(), 1u);
        EXPECT_EQ(file.limits[0], c.during);
        EXPECT_EQ(status->residentPageLimit, c.limit);
    }
    // A thumbnail of 20736 bytes takes one page.
    status->residentPageLimit = 50;
    file.limits.clear();
    // Slot 0 is still in use from the first case. A page holds 49152 bytes, so the thumbnail
    // lowers the limit from 50 to 49.
    EXPECT_EQ(file.WriteThumbnail(0, SlideRows(96, 72, 1).data(), 96, 72), 0);
    ASSERT_EQ(file.limits.size(), 1u);
    EXPECT_EQ(file.limits[0], 49);
    status->residentPageLimit = saved;
    TmmApplyMemoryLimit();
}

TEST_F(ShwContentTest, TemporaryFilesAreRecordedWhileTheyExist)
{
    // Declared outside the blocks, because the paths are needed after the objects, and with them
    // the files, are gone.
    std::string firstPath, secondPath;
    {
        SlideShowContent first;
        ASSERT_EQ(first.CreateTemporary(1000, 512, 384, 96, 72), 1);
        firstPath = first.GetPathText();
        EXPECT_EQ(std::filesystem::path(firstPath).filename().string().rfind("SHW", 0), 0u);
        EXPECT_EQ(std::filesystem::path(firstPath).parent_path(), std::filesystem::path(temp_.Path("catalogs")));
        EXPECT_EQ(std::filesystem::file_size(firstPath), 26u + 1000 * 92);
        EXPECT_EQ(ProfileValue("Temp00001"), firstPath);
        EXPECT_EQ(AfxGetApp()->GetProfileInt(kSlideTempSection, "TempMax", 0), 1u);
        {
            // The inner block ends the second file first, which shows that removing one record
            // leaves the other in place.
            SlideShowContent second;
            ASSERT_EQ(second.CreateTemporary(1, 512, 384, 96, 72), 1);
            secondPath = second.GetPathText();
            EXPECT_EQ(ProfileValue("Temp00002"), secondPath);
            EXPECT_EQ(AfxGetApp()->GetProfileInt(kSlideTempSection, "TempMax", 0), 2u);
        }
        EXPECT_FALSE(std::filesystem::exists(secondPath));
        EXPECT_EQ(ProfileValue("Temp00002"), "");
        EXPECT_EQ(ProfileValue("Temp00001"), firstPath) << "the first one is still there";
    }
    EXPECT_FALSE(std::filesystem::exists(firstPath));
    EXPECT_EQ(ProfileValue("Temp00001"), "");
    // The default of 0 is what a missing key gives, so this holds once TempMax has been removed
    // along with the paths.
    EXPECT_EQ(AfxGetApp()->GetProfileInt(kSlideTempSection, "TempMax", 0), 0u) << "the section is gone";
    EXPECT_EQ(GetSlideTempFileCount(), 0);
    // Without a temporary folder no temporary file is made.
    SetCatalogTempFolder(temp_.Path("missing/"));
    SlideShowContent none;
    EXPECT_EQ(none.CreateTemporary(10, 512, 384, 96, 72), 0);
    EXPECT_EQ(GetSlideTempFileCount(), 0);
}

TEST_F(ShwContentTest, CompressedPicturesRoundTripThroughJpeg)
{
    const std::string path = temp_.Path("jpeg.shw");
    std::vector<uint8_t> jpeg(64 * 48 * 3);
    const std::vector<uint8_t> picture = SlideRows(64, 48, 2);
    // The result is the length of the stream, which is shorter than the buffer, so later calls
    // must pass this size and not that of the vector.
    const uint32_t size = SlideShowContent::EncodeJpegPicture(picture.data(), 64, 48, jpeg.data(),
                                                              static_cast<uint32_t>(jpeg.size()));
    ASSERT_GT(size, 0u);
    ASSERT_LT(size, jpeg.size());
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    {
        SlideShowContent file;
        ASSERT_EQ(file.CreateNamed(1, path.c_str(), 64, 48, 16, 12), 1);
        ASSERT_EQ(file.AllocateSlot(), 0);
        EXPECT_EQ(file.WriteThumbnail(0, SlideRows(16, 12, 2).data(), 16, 12), 0);
        // The raw write takes the stream as already encoded and returns 1 for success, unlike
        // WritePicture. It also marks the entry as compressed, which tells a later read to decode
        // it.
        EXPECT_EQ(file.WritePictureRaw(0, jpeg.data(), size), 1);
        EXPECT_EQ(file.GetEntry(0)->flags, kSlideEntryInUse | kSlideEntryPictureCompressed);
        EXPECT_EQ(file.WriteTable(), 1);
    }
    SlideShowContent file;
    ASSERT_EQ(file.Open(path.c_str()), 1);
    std::vector<uint8_t> back(64 * 48 * 3);
    ASSERT_EQ(file.ReadPicture(0, back.data(), 64, 48), 1);
    // JPEG loses detail, so the largest difference of any channel value is bounded instead of
    // asking for equal bytes. The subtraction is done in int and can go negative before abs.
    int worst = 0;
    for (size_t i = 0; i < back.size(); ++i)
        worst = std::max(worst, std::abs(back[i] - picture[i]));
    EXPECT_LE(worst, 24);
    // A stream of another size is not decoded into the slide's buffer.
    std::vector<uint8_t> small(32 * 24 * 3);
    const uint32_t smallSize = SlideShowContent::EncodeJpegPicture(SlideRows(32, 24, 1).data(), 32, 24, jpeg.data(),
                                                                   static_cast<uint32_t>(jpeg.size()));
    ASSERT_GT(smallSize, 0u);
    SlideShowContent other;
    ASSERT_EQ(other.CreateNamed(1, temp_.Path("other.shw").c_str(), 64, 48, 16, 12), 1);
    ASSERT_EQ(other.AllocateSlot(), 0);
    // Storing the 32 x 24 stream succeeds in a 64 x 48 show; the mismatch is found only when the
    // picture is read and decoded.
    ASSERT_EQ(other.WritePictureRaw(0, jpeg.data(), smallSize), 1);
    EXPECT_EQ(other.ReadPicture(0, back.data(), 64, 48), 0);
}

TEST_F(ShwContentTest, CompressedPicturesAgreeWithImageMagick)
{
    const std::vector<uint8_t> picture = SlideRows(64, 48, 3);
    // ImageMagick's JPEG of the picture, stored as a compressed slide.
    const std::string jpegText =
        vl::test::PeerOutputOnPpm(temp_.Path("in.ppm"), picture, 64, 48, "convert \"$INPUT\" -quality 90 jpeg:-");
    if (jpegText.empty())
        GTEST_SKIP() << "ImageMagick is missing";
    std::vector<LayoutSlide> slides(1);
    slides[0].thumbnail = SlideRows(16, 12, 3);
    slides[0].picture.assign(jpegText.begin(), jpegText.end());
    // A compressed picture has to be smaller than the raw 9216 bytes, since a compressed flag on a
    // block of raw size counts as malformed.
    ASSERT_LT(slides[0].picture.size(), picture.size());
    const std::string path = temp_.Path("magick.shw");
    // The file is put together without the class, so this half tests its reading and decoding
    // alone.
    WriteAll(path, WriteLayout(64, 48, 16, 12, slides));
    SlideShowContent file;
    ASSERT_EQ(file.Open(path.c_str()), 1);
    std::vector<uint8_t> back(picture.size());
    ASSERT_EQ(file.ReadPicture(0, back.data(), 64, 48), 1);
    int worst = 0;
    for (size_t i = 0; i < back.size(); ++i)
        worst = std::max(worst, std::abs(back[i] - picture[i]));
    EXPECT_LE(worst, 24);

    // Our JPEG, decoded by ImageMagick.
    std::vector<uint8_t> jpeg(picture.size());
    const uint32_t size =
        SlideShowContent::EncodeJpegPicture(picture.data(), 64, 48, jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    ASSERT_GT(size, 0u);
    // Only the first bytes up to the stream's length are written; the rest of the buffer is not
    // part of the JPEG.
    WriteAll(temp_.Path("ours.jpg"), std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + size));
    // The command names our JPEG itself and does not use $INPUT; the picture is passed only
    // because the helper takes one.
    const std::string rgb = vl::test::PeerOutputOnPpm(temp_.Path("unused.ppm"), picture, 64, 48,
                                                      "convert '" + temp_.Path("ours.jpg") + "' -depth 8 rgb:-");
    ASSERT_EQ(rgb.size(), picture.size());
    worst = 0;
    // The peer's output is a string whose char may be signed, where a byte of 200 would read as
    // -56, hence the cast to uint8_t before subtracting.
    for (size_t i = 0; i < picture.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<uint8_t>(rgb[i]) - picture[i]));
    EXPECT_LE(worst, 24);
}

TEST_F(ShwContentTest, PicturesOfEngineImagesAndTimingsGoIntoTheirEntries)
{
    // 700 pixels a row: 2100 bytes, so bands of 7 rows fit 16384 bytes.
    ImageDescriptorRecord* image = MakePatternImage(700, 50, [](int x, int y, int c) {
        // Red follows the column, wrapping after 255, green the row and blue both, so a shifted
        // row, a misplaced band or swapped channels change the bytes.
        return static_cast<uint8_t>(c == 0 ? x : c == 1 ? y * 5 : x ^ y);
    });
    ASSERT_NE(image, nullptr);
    SlideShowContent file;
    ASSERT_EQ(file.CreateTemporary(2, 700, 50, 10, 10), 1);
    const int16_t slot = file.AllocateSlot();
    // Eight rows would need 16800 bytes, so 50 rows make seven full bands and a last one of a
    // single row, which covers the short band at the end.
    EXPECT_EQ(file.WritePictureImage(slot, image), 0);
    std::vector<uint8_t> back(700 * 50 * 3);
    ASSERT_EQ(file.ReadPicture(slot, back.data(), 700, 50), 1);
    EXPECT_EQ(back, Pixels(image->planes[0], 0x07));
    EXPECT_EQ(file.WritePictureImage(1, image), kSlideStatusFileError) << "a slot not in use";
    FreeImage(image);

    int16_t seconds = 0, advance = 0, transition = 0;
    // Three different values, so that fields stored or returned in the wrong order are noticed.
    EXPECT_EQ(file.SetTiming(slot, 9, 2, 13), 1);
    EXPECT_EQ(file.GetTiming(slot, &seconds, &advance, &transition), 1);
    EXPECT_EQ(seconds, 9);
    EXPECT_EQ(advance, 2);
    EXPECT_EQ(transition, 13);
    EXPECT_EQ(file.GetTiming(1, &seconds, &advance, &transition), 0);
}
