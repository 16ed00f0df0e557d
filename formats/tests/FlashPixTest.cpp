// FlashPix files through the codec frame: round trips with JPEG tiles, the
// level read, the thumbnail from the stored bitmap or from a level, file
// times kept by reading, an interrupted write finished as incomplete, the
// peers (Pillow's FlashPix reader, gsf) reading our files, and hostile
// compound files refused.
#include "formats/codec/FlashPixCodec.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "formats/ImageEntry.h"
#include "formats/QuickThumbnail.h"
#include "formats/codec/FpxStore.h"
#include "formats/save/SaveTargets.h"
#include "formats/storage/CompoundFile.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "imaging/image/CurrentFilePath.h"
#include "services/ByteOrder.h"

namespace {

using vl::test::CodecBytes;
using vl::test::TestImage;

// Builds width x height pixels of three bytes with no row padding, the layout the tests compare
// with PlanePixels. The first byte runs from 0 to 255 across the width and the second down the
// height; in a 300-wide image x = 299 gives 299 * 255 / 299 = 255.
CodecBytes FpxRamp(int width, int height)
{
    // Smooth colours, which JPEG keeps close.
    CodecBytes pixels(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 3;
            // The divisor is at least 1, so an image one pixel wide or high gives 0 here instead
            // of dividing by zero.
            p[0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
            // The sizes used here stay within a byte: at 1000 x 700 the top right pixel gives 128
            // + 999 / 8 = 252 and the bottom left 128 - 699 / 8 = 41. A much wider or higher ramp
            // would wrap and put a hard edge into the picture.
            p[2] = static_cast<uint8_t>(128 + (x - y) / 8);
        }
    return pixels;
}

int FpxLargestDifference(const CodecBytes& a, const CodecBytes& b)
{
    // Sizes that differ answer 1000, more than two bytes can ever differ by (255), so every
    // EXPECT_LE on the result fails instead of comparing a part.
    if (a.size() != b.size())
        return 1000;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

class FlashPixTest : public vl::test::CodecEngineTest {
protected:
    // Saves through the codec frame and returns the full path for reading back. The status is
    // checked with EXPECT because an ASSERT cannot be used in a function that returns a value;
    // after a failed save the test goes on with the path.
    std::string FpxWrite(const std::string& name, int width, int height, const CodecBytes& pixels)
    {
        TestImage image(vl::test::MakeImageWithPixels(24, kImageTypeRgb, width, height, pixels));
        const std::string path = Path(name);
        std::strncpy(image->path, path.c_str(), sizeof image->path - 1);
        int16_t status = 0;
        vl::test::SaveImageFile(image.get(), path, 0, &status, kFileTypeFlashPix);
        EXPECT_EQ(status, 0) << name;
        return path;
    }
    TestImage FpxRead(const std::string& path, int16_t* status)
    {
        // The current file path has to name the file before the read. ReadFpxImageInfo and
        // ReadFpxThumbnail take no path of their own, so the tests set it before those calls as
        // well.
        SetCurrentFilePath(path.c_str());
        return vl::test::ReadImageFile(path, status, kFileTypeFlashPix);
    }
};

TEST_F(FlashPixTest, ImagesGoThroughWithJpegTiles)
{
    // The sizes sit around the level limits: 1 x 1 and 64 x 64 need no halving, 65 x 3 is one
    // pixel over and needs one, and 129 x 257 has both sides one pixel over a power of two.
    struct Size {
        int width, height;
    } sizes[] = {{1, 1}, {64, 64}, {65, 3}, {300, 200}, {129, 257}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        const CodecBytes pixels = FpxRamp(s.width, s.height);
        const std::string path = FpxWrite("ramp.fpx", s.width, s.height, pixels);
        int16_t status = 0;
        TestImage back = FpxRead(path, &status);
        ASSERT_NE(back, nullptr) << status;
        EXPECT_EQ(back->planes[0].width, s.width);
        EXPECT_EQ(back->planes[0].height, s.height);
        EXPECT_EQ(back->planes[0].xResolution, 72);
        // JPEG loses a little, so the pixels are held to a largest difference of 12 per byte, not
        // to equality.
        EXPECT_LE(FpxLargestDifference(vl::test::PlanePixels(back->planes[0]), pixels), 12);
        // FpxReaderLevel answers for the read just made, so it must be asked before another file
        // is read. It shows that the full-size level was decoded and not a smaller one.
        EXPECT_EQ(FpxReaderLevel(), FpxFullLevelIndex(s.width, s.height));
    }
}

TEST_F(FlashPixTest, TheFullSizeLevelIsCountedByHalvings)
{
    // The longer side is halved, rounding up, until it is at most 64: 1000, 500, 250, 125, 63 is
    // four halvings, so the full size has index 4. Level 0 is the smallest, which makes the level
    // count one more than the index.
    EXPECT_EQ(FpxFullLevelIndex(1000, 700), 4u);
    EXPECT_EQ(FpxFullLevelIndex(64, 64), 0u);
    // 65 halves to 33, so a single pixel over 64 already costs a level even though the other side
    // is 1.
    EXPECT_EQ(FpxFullLevelIndex(65, 1), 1u);
    EXPECT_EQ(FpxLevelCount(1000, 700), 5u);
    const std::string path = FpxWrite("wide.fpx", 1000, 700, FpxRamp(1000, 700));
    int16_t status = 0;
    TestImage back = FpxRead(path, &status);
    ASSERT_NE(back, nullptr) << status;
    EXPECT_EQ(FpxReaderLevel(), 4u);
    ImagePlaneDescriptor info;
    SetCurrentFilePath(path.c_str());
    // The information alone is read from the current file path and answers 1 when it succeeds.
    // Width and height must be those of the full-size level.
    ASSERT_EQ(ReadFpxImageInfo(&info), 1);
    EXPECT_EQ(info.width, 1000);
    EXPECT_EQ(info.height, 700);
    EXPECT_EQ(info.depth, 24);
}

TEST_F(FlashPixTest, ReadingLeavesTheFileTimes)
{
    const std::string path = FpxWrite("times.fpx", 100, 80, FpxRamp(100, 80));
    // The first entry is the access time and the second the modification time; they differ so that
    // a mix-up shows. The access time is the older one, and then even a mount that updates access
    // times sparingly (relatime) changes it on a read, so the check below is not met by chance.
    struct timespec old[2] = {{1000000000, 0}, {1100000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    int16_t status = 0;
    TestImage back = FpxRead(path, &status);
    ASSERT_NE(back, nullptr) << status;
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(after.st_atim.tv_sec, 1000000000);
}

TEST_F(FlashPixTest, PeersReadOurFiles)
{
    // Pillow needs the olefile module for FlashPix, so both are looked for and the test is skipped
    // when either is absent.
    if (!vl::test::HavePillow() || !vl::test::RunCommand("/usr/bin/python3 -c 'import olefile'"))
        GTEST_SKIP() << "no Pillow with olefile";
    const int width = 300, height = 200;
    const std::string path = FpxWrite("peer.fpx", width, height, FpxRamp(width, height));
    int16_t status = 0;
    TestImage ours = FpxRead(path, &status);
    ASSERT_NE(ours, nullptr) << status;
    const std::string raw = Path("peer.rgb");
    std::string output;
    ASSERT_TRUE(vl::test::RunPillow("import sys\nfrom PIL import Image\n"
                                    "im = Image.open(sys.argv[1])\n"
                                    "print(im.format, im.mode, im.size)\n"
                                    "open(sys.argv[2], 'wb').write(im.convert('RGB').tobytes())\n",
                                    {path, raw}, &output))
        << output;
    EXPECT_EQ(output, "FPX RGB (300, 200)\n");
    // Pillow's pixels are compared with our own reading, not with the ramp: both decode the same
    // JPEG data, so only rounding may differ and the limit is 2 instead of 12.
    EXPECT_LE(FpxLargestDifference(vl::test::ReadBytes(raw), vl::test::PlanePixels(ours->planes[0])), 2);

    // gsf is optional and only adds a look at the names in the file. 300 halves to 150, 75 and 38,
    // three halvings, so the full-size level is "Resolution 0003".
    if (vl::test::RunCommand("command -v gsf")) {
        ASSERT_TRUE(vl::test::RunCommand("gsf list " + vl::test::Quote(path), &output)) << output;
        for (const char* name : {"Data Object Store 000001", "Resolution 0003", "Subimage 0000 Data",
                                 "SummaryInformation"})
            EXPECT_NE(output.find(name), std::string::npos) << name << " in " << output;
    }
}

// The offset of the stored thumbnail's bitmap header in the file.
size_t FpxThumbnailAt(const CodecBytes& file, int width, int height)
{
    // The first 16 bytes of a 24-bit bitmap header: its size of 40, the width, the height, one
    // plane and 24 bits, all little-endian. Searching for all of them together makes a chance
    // match in the pixel data unlikely.
    uint8_t header[16] = {40, 0, 0, 0};
    PutLe32(header + 4, static_cast<uint32_t>(width));
    PutLe32(header + 8, static_cast<uint32_t>(height));
    PutLe16(header + 12, 1);
    PutLe16(header + 14, 24);
    const auto found = std::search(file.begin(), file.end(), header, header + sizeof header);
    // 0 means not found. It cannot be a real position, since a compound file starts with its own
    // header.
    return found == file.end() ? 0 : static_cast<size_t>(found - file.begin());
}

TEST_F(FlashPixTest, ThumbnailsComeFromTheStoredBitmapOrALevel)
{
    // 180 x 120 has the levels 45 x 30, 90 x 60 and 180 x 120; the stored
    // thumbnail is the 90 x 60 level.
    const std::string path = FpxWrite("thumb.fpx", 180, 120, FpxRamp(180, 120));
    // The unchanged bytes are kept because the lambda below writes every variant over the same
    // path.
    const CodecBytes good = vl::test::ReadBytes(path);
    const size_t at = FpxThumbnailAt(good, 90, 60);
    ASSERT_NE(at, 0u);

    // Writes the given bytes as the file, reads its thumbnail and copies the pixels out. The block
    // belongs to the caller after an answer of 1, so it is unlocked and freed here; on another
    // answer `pixels` keeps what it held.
    auto thumbnail = [&](const CodecBytes& file, ImagePlaneDescriptor* info, CodecBytes* pixels) {
        vl::test::WriteBytes(path, file);
        SetCurrentFilePath(path.c_str());
        HGLOBAL block = nullptr;
        const int read = ReadFpxThumbnail(info, &block);
        if (read == 1) {
            const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
            pixels->assign(p, p + static_cast<size_t>(info->rowBytes) * info->height);
            GlobalUnlock(block);
            GlobalFree(block);
        }
        return read;
    };
    ImagePlaneDescriptor info;
    CodecBytes stored;
    ASSERT_EQ(thumbnail(good, &info, &stored), 1);
    EXPECT_EQ(info.width, 90);
    EXPECT_EQ(info.height, 60);
    EXPECT_EQ(info.depth, 24);
    // 90 pixels of three bytes: the rows handed back carry no padding, which the offset of the
    // bottom row below relies on.
    EXPECT_EQ(info.rowBytes, 270);

    // The stored bitmap is used as it is: its first stored row is the
    // bottom one, its pixels blue, green, red.
    CodecBytes marked = good;
    // The pixels start right after the 40-byte header. This mark also tells the two sources apart:
    // it exists only in the stored bitmap, never in the JPEG level.
    marked[at + 40] = 1;
    marked[at + 41] = 2;
    marked[at + 42] = 3;
    CodecBytes pixels;
    ASSERT_EQ(thumbnail(marked, &info, &pixels), 1);
    // Row 59 is the last of 60, so its first pixel is at 59 * 270 = 15930. The stored 1, 2, 3 come
    // back as 3, 2, 1.
    const size_t bottomLeft = static_cast<size_t>(59) * 270;
    EXPECT_EQ(CodecBytes(pixels.begin() + bottomLeft, pixels.begin() + bottomLeft + 3), (CodecBytes{3, 2, 1}));

    // A stored bitmap that does not fit its property or is not 24-bit
    // uncompressed is passed over for the level (F39).
    struct Case {
        // `offset` counts from the start of the bitmap header, and `word` chooses a 16-bit write.
        // Planes and bit count are neighbouring 16-bit fields, so a 32-bit write at 12 would wipe
        // out the bit count too and spoil more than the case names.
        const char* what;
        size_t offset;
        uint32_t value;
        bool word;
    } cases[] = {
        {"rows beyond the property", 8, 61, false},
        {"width beyond the property", 4, 2000, false},
        {"32 bits", 14, 32, true},
        {"two planes", 12, 2, true},
        {"compressed", 16, 1, false},
        {"header size", 0, 12, false},
    };
    CodecBytes fromLevel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the marked file, so a bad header that was used after all would
        // give itself away by the 3, 2, 1 pixel.
        CodecBytes bad = marked;
        if (c.word)
            PutLe16(bad.data() + at + c.offset, c.value);
        else
            PutLe32(bad.data() + at + c.offset, c.value);
        ASSERT_EQ(thumbnail(bad, &info, &pixels), 1);
        EXPECT_EQ(info.width, 90);
        EXPECT_EQ(info.height, 60);
        EXPECT_NE(CodecBytes(pixels.begin() + bottomLeft, pixels.begin() + bottomLeft + 3), (CodecBytes{3, 2, 1}));
        // The first case supplies the reference and the later ones must match it byte for byte:
        // whatever is wrong with the header, the same level is decoded.
        if (fromLevel.empty())
            fromLevel = pixels;
        EXPECT_EQ(pixels, fromLevel);
    }
    // The level is the JPEG-coded twin of the stored bitmap.
    EXPECT_LE(FpxLargestDifference(fromLevel, stored), 12);
}

TEST_F(FlashPixTest, QuickThumbnailsOfFlashPixFiles)
{
    // A bare record with only the file type and the path is enough for ReadQuickThumbnail. The
    // size checked below shows that an odd side rounds up when halved, 75 to 38.
    const std::string path = FpxWrite("quick.fpx", 400, 300, FpxRamp(400, 300));
    TestImage image(AllocateImageDescriptor());
    image->fileType = kFileTypeFlashPix;
    std::strncpy(image->path, path.c_str(), sizeof image->path - 1);
    ImagePlaneDescriptor preview;
    HGLOBAL block = ReadQuickThumbnail(image.get(), &preview, 0, nullptr);
    ASSERT_NE(block, nullptr);
    // 400 x 300 halves to 200 x 150, then 100 x 75, then 50 x 38.
    EXPECT_EQ(preview.width, 50);
    EXPECT_EQ(preview.height, 38);
    // The caller owns the returned block.
    GlobalFree(block);
}

TEST_F(FlashPixTest, AnInterruptedWriteIsFinishedAndStillOpens)
{
    const int width = 100, height = 150;
    const CodecBytes pixels = FpxRamp(width, height);
    TestImage record(AllocateImageDescriptor());
    const std::string path = Path("cut.fpx");
    std::strncpy(record->path, path.c_str(), sizeof record->path - 1);
    // The writer is driven directly here, without the frame, because the frame would deliver all
    // the rows. The context is declared after the record it points to and so is destroyed before
    // it.
    auto c = std::make_unique<ImageCodecContext>();
    c->record = record.get();
    c->image.width = width;
    c->image.height = height;
    ASSERT_EQ(FpxWriterOpen(c.get()), 0);
    // 40 of the 150 rows, 40 * 300 = 12000 bytes. WriteRows answers the number of rows it took.
    CodecBytes band(pixels.begin(), pixels.begin() + width * 3 * 40);
    c->rows = band.data();
    c->bandRows = 40;
    ASSERT_EQ(FpxWriterWriteRows(c.get()), 40);
    // The save stops here; the close finishes the file.
    EXPECT_EQ(FpxWriterClose(c.get()), 0);

    int16_t status = 0;
    TestImage back = FpxRead(path, &status);
    ASSERT_NE(back, nullptr) << status;
    const CodecBytes read = vl::test::PlanePixels(back->planes[0]);
    // Only 32 of the 40 written rows are compared. A JPEG block across the cut mixes written and
    // blank rows, as a block of 16 rows from 32 to 47 would.
    EXPECT_LE(FpxLargestDifference(CodecBytes(read.begin(), read.begin() + width * 3 * 32),
                                   CodecBytes(pixels.begin(), pixels.begin() + width * 3 * 32)),
              12);
    // The last 8 rows were never delivered and must read back as exact zeros, not as leftovers
    // from memory.
    EXPECT_EQ(CodecBytes(read.end() - width * 3 * 8, read.end()), CodecBytes(static_cast<size_t>(width) * 3 * 8, 0));
}

TEST_F(FlashPixTest, MalformedFilesAreRefusedAndNothingIsAdopted)
{
    const std::string path = FpxWrite("base.fpx", 200, 100, FpxRamp(200, 100));
    const CodecBytes good = vl::test::ReadBytes(path);
    // Returns a copy of the good file with one byte changed, at `offset` from the first match of
    // the pattern. The length is passed because the patterns contain zero bytes, where a C string
    // would end.
    auto patched = [&](const char* pattern, size_t length, size_t offset, uint8_t value) {
        CodecBytes bad = good;
        const auto found = std::search(bad.begin(), bad.end(), pattern, pattern + length);
        EXPECT_NE(found, bad.end()) << pattern;
        if (found != bad.end())
            *(found + static_cast<long>(offset)) = value;
        return bad;
    };
    // UTF-16 names in the directory.
    const char contents[] = {'I', 0, 'm', 0, 'a', 0, 'g', 0, 'e', 0, ' ', 0, 'C', 0};
    // 200 halves to 100 and 50, so level 2 is the full-size one of this 200 x 100 file. Changing
    // the first letter of its name leaves the data in place but makes the level impossible to find
    // by name.
    const char level[] = {'R', 0, 'e', 0, 's', 0, 'o', 0, 'l', 0, 'u', 0, 't', 0, 'i', 0, 'o', 0, 'n', 0, ' ', 0,
                          '0', 0, '0', 0, '0', 0, '2', 0};
    // The thumbnail (50 x 25, stored) needs no full-size level.
    struct Case {
        // `thumbnail` is the answer expected from ReadFpxThumbnail: 1 only where the stored bitmap
        // can still be reached.
        const char* what;
        CodecBytes bytes;
        int thumbnail;
    } cases[] = {
        {"not a compound file", CodecBytes(600, 7), 0},
        {"cut short", CodecBytes(good.begin(), good.begin() + 1536), 0},
        {"another root class", patched("\x00\x67\x61\x56", 4, 0, 0x11), 0},
        {"no image contents", patched(contents, sizeof contents, 0, 'X'), 0},
        {"no full-size level", patched(level, sizeof level, 0, 'X'), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bad = vl::test::WriteBytes(Path("bad.fpx"), c.bytes);
        int16_t status = 0;
        TestImage image = FpxRead(bad, &status);
        EXPECT_EQ(image, nullptr);
        // Either status counts as a refusal. What matters is that no image comes back.
        EXPECT_TRUE(status == kStatusNotSupported || status == kStatusAlreadyReported) << status;
        ImagePlaneDescriptor info;
        SetCurrentFilePath(bad.c_str());
        HGLOBAL block = nullptr;
        EXPECT_EQ(ReadFpxThumbnail(&info, &block), c.thumbnail);
        // The block must be set exactly when the answer is 1, so a refused file leaves the caller
        // nothing to free.
        EXPECT_EQ(block != nullptr, c.thumbnail == 1);
        if (block != nullptr)
            GlobalFree(block);
    }
}

TEST_F(FlashPixTest, SavedOverItsOwnFileAndIdentifiedByItsEntry)
{
    // Save As writes by name beside the handle it opens; replacing the own
    // file keeps the new file, not the empty target or the old one.
    const std::string path = FpxWrite("own.fpx", 90, 70, FpxRamp(90, 70));
    // The new picture has another size than the 90 x 70 file it replaces, so the width read back
    // tells which of the two survived.
    const CodecBytes newer = FpxRamp(120, 40);
    TestImage image(vl::test::MakeImageWithPixels(24, kImageTypeRgb, 120, 40, newer));
    std::strncpy(image->path, path.c_str(), sizeof image->path - 1);
    image->fileType = kFileTypeFlashPix;
    EXPECT_EQ(SaveImageAs(image.get(), kFileTypeFlashPix, path.c_str(), 5004), 1);
    int16_t status = 0;
    TestImage back = FpxRead(path, &status);
    ASSERT_NE(back, nullptr) << status;
    EXPECT_EQ(back->planes[0].width, 120);
    EXPECT_LE(FpxLargestDifference(vl::test::PlanePixels(back->planes[0]), newer), 12);

    // Named otherwise, the file is still found to be FlashPix.
    const std::string renamed = Path("picture.dat");
    ASSERT_EQ(std::rename(path.c_str(), renamed.c_str()), 0);
    // The extension .dat says nothing about the format, so the entry has to recognise the file by
    // its contents.
    ImageEntry entry(renamed.c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    EXPECT_EQ(entry.GetFileType(), kFileTypeFlashPix);
    int16_t width = 0, rowBytes = 0, height = 0, depth = 0;
    HGLOBAL thumbnail = entry.GetThumbnailBits(&width, &rowBytes, &height, &depth);
    ASSERT_NE(thumbnail, nullptr);
    // 120 x 40 has one smaller level, 60 x 20, and that is the thumbnail's size.
    EXPECT_EQ(width, 60);
    EXPECT_EQ(height, 20);
    EXPECT_EQ(depth, 24);
    GlobalFree(thumbnail);
}

} // namespace
