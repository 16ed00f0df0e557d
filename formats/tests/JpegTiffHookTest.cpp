// The hooks the TIFF codec stores JPEG pages with, over a stand-in for the
// TIFF directory layer that keeps the tags in a table: the tags a page
// gets, and the page read back from the tables and tile they point at.
#include "formats/tests/JpegTestSupport.h"

#include <map>

namespace {

using vl::test::CodecBytes;

// Holds the raw bytes of each tag by tag number, shared by the two hooks and the test bodies. The
// tests that loop over channel counts clear it on every pass, so that a tag left by the previous
// page cannot satisfy a check or a read.
std::map<uint16_t, CodecBytes> g_jpegTiffTags;
// The tag whose write is to fail. -1 equals no uint16_t value once both sides are compared as int,
// so by default every write succeeds.
int g_jpegTiffFailTag = -1;

int JpegTiffWriteTag(int, uint16_t tag, const void* value, uint32_t bytes)
{
    if (tag == g_jpegTiffFailTag)
        return -1;
    const auto* p = static_cast<const uint8_t*>(value);
    // Assigning replaces an earlier value, so a tag written twice keeps the last one. The bytes
    // are copied, and the caller's buffer need not outlive the call.
    g_jpegTiffTags[tag] = CodecBytes(p, p + bytes);
    return 0;
}

int JpegTiffReadTag(uint16_t tag, void* value, uint32_t bytes)
{
    const auto found = g_jpegTiffTags.find(tag);
    // A stored value longer than the request is accepted and its first bytes are handed out. A
    // missing or shorter one fails and leaves the caller's buffer untouched.
    if (found == g_jpegTiffTags.end() || found->second.size() < bytes)
        return -1;
    std::memcpy(value, found->second.data(), bytes);
    return 0;
}

uint32_t JpegTiffTagValue(uint16_t tag, size_t index = 0)
{
    // A tag that was never written makes at() throw, which fails the test instead of yielding a
    // made-up zero.
    const CodecBytes& b = g_jpegTiffTags.at(tag);
    // Two-byte values are put together low byte first, so 112 stored as 70 00 hex gives 112, and
    // index is ignored. Other values are taken as arrays of 32-bit numbers in host order, from
    // which index picks one.
    if (b.size() == 2)
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    uint32_t v = 0;
    std::memcpy(&v, b.data() + 4 * index, 4);
    return v;
}

class JpegTiffHookTest : public vl::test::CodecEngineTest {
protected:
    void SetUp() override
    {
        CodecEngineTest::SetUp();
        g_jpegTiffTags.clear();
        g_jpegTiffFailTag = -1;
        const TiffJpegTagCalls calls{JpegTiffWriteTag, JpegTiffReadTag};
        SetTiffJpegTagCalls(&calls);
    }
    void TearDown() override
    {
        // The hooks come off before the base class tears down, so later tests do not reach this
        // table through them.
        SetTiffJpegTagCalls(nullptr);
        CodecEngineTest::TearDown();
    }

    // Writes the image as a JPEG page after an 8-byte stand-in header.
    int16_t WritePage(const ImageDescriptorRecord& image, const std::string& path)
    {
        vl::test::WriteBytes(path, CodecBytes{'I', 'I', 42, 0, 0, 0, 0, 0});
        const HFILE file = _lopen(path.c_str(), OF_READWRITE);
        EXPECT_NE(file, HFILE_ERROR);
        auto c = std::make_unique<ImageCodecContext>();
        c->file = file;
        c->image.Assign(image.planes[0]);
        c->options = kJpegOptionTiffMode | (85u << 16);
        // The region is declared before the writer opens and lives until the function returns, so
        // it is still there when the writer closes.
        ScopedTmmRegionBuffer region(image.planes[0].tmmImage, 32768, kRegionStoredLayout);
        c->region = region.get();
        int16_t status = TiffJpegWriterOpen(c.get(), 0);
        // A writer that failed to open is not closed. The result is that of the open or of the
        // rows; the close adds nothing to it, so a failing position tag has to show in the result
        // of TiffJpegWriterWriteRows.
        if (status == 0) {
            status = TiffJpegWriterWriteRows(c.get(), 0);
            TiffJpegWriterClose(c.get());
        }
        _lclose(file);
        return status;
    }
};

TEST_F(JpegTiffHookTest, APageGetsItsTagsAndReadsBackFromThem)
{
    for (int channels : {3, 1}) {
        g_jpegTiffTags.clear();
        const CodecBytes pixels = vl::test::JpegSourcePixels(100, 100, channels, 2);
        vl::test::TestImage image(
            vl::test::MakeImageWithPixels(channels == 3 ? 24 : 8, channels == 3 ? 3 : 1, 100, 100, pixels));
        ASSERT_EQ(WritePage(*image, Path("page.tif")), kCodecRowsDone) << JpegLastError();
        EXPECT_EQ(JpegTiffTagValue(262), channels == 3 ? 6u : 1u);
        // The page is stored as one tile, whose sides are 100 rounded up to a multiple of 16: 7 *
        // 16 = 112. Grey pages get the same size, although their 8-pixel blocks would fit in 104.
        EXPECT_EQ(JpegTiffTagValue(322), 112u);
        EXPECT_EQ(JpegTiffTagValue(323), 112u);
        EXPECT_EQ(JpegTiffTagValue(512), 1u);
        EXPECT_EQ(JpegTiffTagValue(284), 1u);
        // These tags list one 32-bit table position per channel: 12 bytes for RGB, 4 for grey.
        for (uint16_t tag : {519, 520, 521})
            EXPECT_EQ(g_jpegTiffTags.at(tag).size(), 4u * channels) << tag;

        // The interchange stream is a JPEG file of its own, after the
        // stand-in header.
        const CodecBytes file = vl::test::ReadBytes(Path("page.tif"));
        const uint32_t start = JpegTiffTagValue(513);
        EXPECT_EQ(start, 10u);
        EXPECT_EQ(start + JpegTiffTagValue(514), file.size());
        // The tile's coded data stop two bytes before the end of the file, which leaves room for
        // the JPEG end marker.
        EXPECT_EQ(JpegTiffTagValue(324) + JpegTiffTagValue(325) + 2, file.size());
        vl::test::WriteBytes(Path("page.jpg"), CodecBytes(file.begin() + start - 2, file.end()));

        // Read back through the tags into a fresh image.
        vl::test::TestImage back(MakeFilledImage(channels == 3 ? 24 : 8, channels == 3 ? 3 : 1, 100, 100, 0));
        const HFILE in = _lopen(Path("page.tif").c_str(), OF_READ);
        auto c = std::make_unique<ImageCodecContext>();
        c->file = in;
        c->image.Assign(back->planes[0]);
        c->image.rowBytes = 100 * channels;
        c->options = kJpegOptionTiffMode;
        {
            // 16 * 300 bytes are 16 rows of the RGB page or 48 of the grey one, less than the 100
            // rows of either, so the page does not fit in the region at once.
            ScopedTmmRegionBuffer region(back->planes[0].tmmImage, 16 * 300, kRegionStoredLayout);
            c->region = region.get();
            EXPECT_EQ(ReadTiffJpegImage(c.get()), kCodecRowsDone) << JpegLastError();
        }
        _lclose(in);
        int16_t status = 0;
        vl::test::TestImage direct = vl::test::ReadImageFile(Path("page.jpg"), &status, kFileTypeJpeg);
        ASSERT_EQ(status, 0);
        // The stream's frame covers the whole tile, as readers of tiles
        // decode it; the page is its top left corner.
        ASSERT_EQ(direct->planes[0].width, 112);
        ASSERT_EQ(direct->planes[0].height, 112);
        const CodecBytes tile = vl::test::PlanePixels(direct->planes[0]);
        CodecBytes corner;
        // Cuts 100 pixels out of each 112-pixel tile row. For RGB, row 1 runs from byte 336 up to
        // byte 636.
        for (size_t y = 0; y < 100; ++y)
            corner.insert(corner.end(), tile.begin() + static_cast<std::ptrdiff_t>(y * 112 * channels),
                          tile.begin() + static_cast<std::ptrdiff_t>((y * 112 + 100) * channels));
        // Both sides decode the same stream, so they must match exactly although JPEG is lossy.
        // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of bytes.
        EXPECT_TRUE(vl::test::PlanePixels(back->planes[0]) == corner) << channels;
    }
}

// Pages whose stream declares the image's own size inside the larger tile
// (as written before frames covered the tile) read as well: a grey page's
// blocks are laid out by that size, so it must be the one decoded.
TEST_F(JpegTiffHookTest, APageWhoseFrameIsTheImageSizeReadsBack)
{
    for (int channels : {3, 1}) {
        g_jpegTiffTags.clear();
        const CodecBytes pixels = vl::test::JpegSourcePixels(100, 100, channels, 2);
        vl::test::TestImage image(
            vl::test::MakeImageWithPixels(channels == 3 ? 24 : 8, channels == 3 ? 3 : 1, 100, 100, pixels));
        const std::string path = Path("own.tif");
        vl::test::WriteBytes(path, CodecBytes{'I', 'I', 42, 0, 0, 0, 0, 0});
        HFILE file = _lopen(path.c_str(), OF_READWRITE);
        ASSERT_NE(file, HFILE_ERROR);
        // Moves to the end of the file, so that the plain writer appends after the 8-byte header
        // instead of overwriting it.
        ASSERT_EQ(_llseek(file, 0, 2), 8);
        auto c = std::make_unique<ImageCodecContext>();
        c->file = file;
        c->image.Assign(image->planes[0]);
        c->options = kJpegOptionTiffMode | (85u << 16);
        JpegStreamPositions p;
        {
            ScopedTmmRegionBuffer region(image->planes[0].tmmImage, 32768, kRegionStoredLayout);
            c->region = region.get();
            // The plain writer, in TIFF mode: a frame of the image's size.
            ASSERT_EQ(JpegWriterOpen(c.get()), 0);
            ASSERT_EQ(JpegWriterWriteRows(c.get()), kCodecRowsDone);
            // The positions are copied out while the writer is still open, and p is declared
            // outside the block because the tags are made from it after the region is gone.
            p = GetJpegStreamPositions(c.get());
            JpegWriterClose(c.get());
        }
        _lclose(file);
        // Fills the table directly, past JpegTiffWriteTag, with 32-bit values in host order. Only
        // the five tags put below exist for this page, so the reader has to manage without a tile
        // size or any byte counts.
        const auto put = [](uint16_t tag, const uint32_t* values, size_t count) {
            const auto* b = reinterpret_cast<const uint8_t*>(values);
            g_jpegTiffTags[tag] = CodecBytes(b, b + 4 * count);
        };
        put(519, p.quantTables, channels);
        put(520, p.dcTables, channels);
        put(521, p.acTables, channels);
        put(324, &p.scanStart, 1);
        put(513, &p.interchangeStart, 1);
        const CodecBytes bytes = vl::test::ReadBytes(path);
        vl::test::WriteBytes(Path("own.jpg"), CodecBytes(bytes.begin() + p.interchangeStart - 2, bytes.end()));

        vl::test::TestImage back(MakeFilledImage(channels == 3 ? 24 : 8, channels == 3 ? 3 : 1, 100, 100, 0));
        const HFILE in = _lopen(path.c_str(), OF_READ);
        auto r = std::make_unique<ImageCodecContext>();
        r->file = in;
        r->image.Assign(back->planes[0]);
        r->image.rowBytes = 100 * channels;
        r->options = kJpegOptionTiffMode;
        {
            ScopedTmmRegionBuffer region(back->planes[0].tmmImage, 16 * 300, kRegionStoredLayout);
            r->region = region.get();
            EXPECT_EQ(ReadTiffJpegImage(r.get()), kCodecRowsDone) << JpegLastError();
        }
        _lclose(in);
        int16_t status = 0;
        vl::test::TestImage direct = vl::test::ReadImageFile(Path("own.jpg"), &status, kFileTypeJpeg);
        ASSERT_EQ(status, 0);
        // The frame is 100 wide here, not 112, so the two planes are compared whole, without
        // cutting out a corner.
        ASSERT_EQ(direct->planes[0].width, 100);
        EXPECT_TRUE(vl::test::PlanePixels(back->planes[0]) == vl::test::PlanePixels(direct->planes[0])) << channels;
    }
}

TEST_F(JpegTiffHookTest, FailingAndMissingTagsAreReported)
{
    const CodecBytes pixels = vl::test::JpegSourcePixels(20, 20, 3, 2);
    vl::test::TestImage image(vl::test::MakeImageWithPixels(24, 3, 20, 20, pixels));
    g_jpegTiffFailTag = 323;
    EXPECT_EQ(WritePage(*image, Path("fail.tif")), -1);
    g_jpegTiffFailTag = 513; // a position tag, written after the stream
    EXPECT_EQ(WritePage(*image, Path("fail.tif")), -1);
    // Must be reset before the next page, which has to be written completely for the reads below.
    g_jpegTiffFailTag = -1;
    ASSERT_EQ(WritePage(*image, Path("ok.tif")), kCodecRowsDone);

    // Without this entry JpegTiffReadTag answers -1. The context below gets no region, as both
    // reads are expected to fail.
    g_jpegTiffTags.erase(520);
    const HFILE in = _lopen(Path("ok.tif").c_str(), OF_READ);
    auto c = std::make_unique<ImageCodecContext>();
    c->file = in;
    c->image.Assign(image->planes[0]);
    c->options = kJpegOptionTiffMode;
    EXPECT_EQ(ReadTiffJpegImage(c.get()), -1);
    // A table position that points at nothing of use.
    const uint32_t nowhere[3] = {1u << 30, 4, 4};
    g_jpegTiffTags[520] = CodecBytes(reinterpret_cast<const uint8_t*>(nowhere), reinterpret_cast<const uint8_t*>(nowhere) + 12);
    EXPECT_EQ(ReadTiffJpegImage(c.get()), kJpegStatusTiffReadFailed);
    _lclose(in);
}

} // namespace
