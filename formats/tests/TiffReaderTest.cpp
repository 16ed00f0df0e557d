// The TIFF reader on files made field by field: where rows are read from,
// strips of every shape, seeks in single-strip coded files, the
// resolutions, extra pages and planes, the thumbnail, and one table of
// damaged and hostile files that must each fail cleanly.
#include "formats/tests/TiffTestSupport.h"

#include "formats/ImageEntry.h"
#include "formats/codec/TiffReader.h"
#include "imaging/image/ImageRegistry.h"
#include "formats/coders/Ccitt.h"
#include "formats/coders/LzwEncoder.h"
#include "formats/coders/PackBits.h"
#include "formats/codec/FormatOptionBits.h"
#include "formats/streams/BufferedCodecFile.h"
#include "formats/testsupport/CodecTestSupport.h"

namespace {

using vl::test::CodecBytes;
using vl::test::TestImage;
using vl::test::TiffFileHandle;
using vl::test::TiffTestFile;

// Codes the bytes as one TIFF LZW stream and returns what the encoder wrote. Begin and End bracket
// a single call, so StripedGreyTiff, which calls this once for each strip, gets strips that can be
// decoded independently of each other.
CodecBytes TiffLzw(const CodecBytes& bytes)
{
    return vl::test::WriteThroughCodecFile([&] {
        BeginLzwEncoder(8, LzwVariant::Tiff);
        LzwEncodeBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EndLzwEncoder();
    });
}

// Codes whole rows, with the row count taken from the size: 888 bytes at 24 a row are 37 rows. A
// remainder would be dropped by the division, so the bytes must be a multiple of rowBytes, and
// rowBytes must not be 0.
CodecBytes TiffPackBits(const CodecBytes& bytes, int32_t rowBytes)
{
    return vl::test::WriteThroughCodecFile(
        [&] { PackBitsRows(bytes.data(), rowBytes, static_cast<int32_t>(bytes.size() / rowBytes)); });
}

// Takes the total byte count where PackBitsRows takes a row count. The seek test passes endOfLine
// as true for compression 3 and false for compression 2, which is the one difference between its
// two fax strips.
CodecBytes TiffCcitt(const CodecBytes& bytes, int32_t rowBytes, bool endOfLine)
{
    return vl::test::WriteThroughCodecFile(
        [&] { EncodeCcittRuns(bytes.data(), rowBytes, static_cast<int32_t>(bytes.size()), endOfLine); });
}

// A grey image of `height` rows in strips of `rowsPerStrip` rows, each
// coded by `code`; directories before or after the strips.
CodecBytes StripedGreyTiff(uint32_t width, uint32_t height, uint32_t rowsPerStrip, uint32_t compression,
                           const CodecBytes& pixels, bool stripsLast)
{
    // The strips are coded before any tag is written, because their coded sizes feed both the byte
    // counts and, with the strips last, the offsets.
    std::vector<CodecBytes> strips;
    // The last strip may be short: 37 rows at 5 a strip give seven full strips and one of 2 rows.
    // rowsPerStrip must not be 0, or the loop would not advance.
    for (uint32_t row = 0; row < height; row += rowsPerStrip) {
        const uint32_t rows = std::min(rowsPerStrip, height - row);
        CodecBytes part(pixels.begin() + row * width, pixels.begin() + (row + rows) * width);
        // A value other than 5 or 32773 leaves the strip as plain bytes, though the Compression
        // tag below still carries that value.
        if (compression == 5)
            part = TiffLzw(part);
        else if (compression == 32773)
            part = TiffPackBits(part, static_cast<int32_t>(width));
        strips.push_back(part);
    }
    // Writes the directory into a given file. It is a lambda because the strips-last layout needs
    // it twice, once to learn the directory's size and once with the real offsets.
    auto build = [&](TiffTestFile& tiff, uint32_t firstOffset) {
        std::vector<uint32_t> offsets;
        std::vector<uint32_t> counts;
        uint32_t at = firstOffset;
        for (const CodecBytes& strip : strips) {
            // With the strips last, nothing is added to the file here and the offset is reckoned
            // by running total. Otherwise AddData places the strip ahead of the directory and
            // gives its offset.
            offsets.push_back(stripsLast ? at : tiff.AddData(strip));
            counts.push_back(static_cast<uint32_t>(strip.size()));
            at += static_cast<uint32_t>(strip.size());
        }
        tiff.NewDirectory();
        tiff.Long(kTiffTagImageWidth, {width});
        tiff.Long(kTiffTagImageLength, {height});
        tiff.Short(kTiffTagBitsPerSample, {8});
        tiff.Short(kTiffTagCompression, {compression});
        tiff.Short(kTiffTagPhotometric, {1});
        // Offsets are stored as LONG whatever their value, so the directory has the same size in
        // both passes. A type chosen by value could shift the strips away from the offsets worked
        // out for them.
        tiff.Long(kTiffTagStripOffsets, offsets);
        tiff.Long(kTiffTagRowsPerStrip, {rowsPerStrip});
        // Uncompressed strips need no byte counts.
        if (compression != 1)
            tiff.Long(kTiffTagStripByteCounts, counts);
    };
    TiffTestFile tiff;
    // For strips placed first this is the finished layout and the 0 is not used. For strips last
    // it is a trial run whose offsets are wrong but whose length is right.
    build(tiff, 0);
    if (!stripsLast)
        return tiff.Finish();
    TiffTestFile placed;
    // The trial's end is where the first strip will start. The second pass writes the same tags
    // with the same number of values, so its length matches and the offsets point at the bytes
    // appended below.
    build(placed, tiff.End());
    CodecBytes out = placed.Finish();
    // The strips must follow in the order in which build added up their sizes, with no padding
    // between them, or each offset after the first would be off.
    for (const CodecBytes& strip : strips)
        out.insert(out.end(), strip.begin(), strip.end());
    return out;
}

class TiffReaderTest : public vl::test::CodecEngineTest {
protected:
    TestImage Read(const CodecBytes& bytes, int16_t* status, const std::string& name = "read.tif")
    {
        // Reports gather across reads, so they are cleared here. A test that counts them after
        // Read then sees those of this read alone.
        vl::test::CodecReports().clear();
        return vl::test::ReadImageFile(vl::test::WriteBytes(Path(name), bytes), status, kFileTypeTiff);
    }

    // One row after another from the strip reader, as a band read would.
    CodecBytes StripRows(HFILE file, const std::vector<int>& rows, uint32_t rowBytes)
    {
        CodecBytes out;
        CodecBytes row(rowBytes);
        // A failed row is noted but does not stop the loop, so the result still has one row for
        // each number asked for and the callers' index arithmetic stays in range.
        for (int r : rows) {
            EXPECT_EQ(ReadTiffStripRows(file, kTiffKindMain, 0, r, 1, row.data(), rowBytes, 0), 1) << r;
            out.insert(out.end(), row.begin(), row.end());
        }
        // Closing drops the position the reader has reached, so the next StripRows on the same
        // handle starts afresh instead of carrying on from this one's last row.
        CloseTiffReader(file);
        return out;
    }
};

TEST_F(TiffReaderTest, UncompressedRowsAreReadFromTheirPlace)
{
    // 100 rows in one strip, the file cut after row 49: rows 40 to 49 come
    // straight from offset + 40 x row bytes, nothing before or after needed.
    const uint32_t width = 16;
    const CodecBytes pixels = vl::test::PatternBytes(width * 100, 3);
    // The strip goes after the directory so that the cut below takes away pixels and leaves the
    // tags whole.
    CodecBytes bytes = StripedGreyTiff(width, 100, 100, 1, pixels, true);
    const size_t stripStart = bytes.size() - pixels.size();
    // Keeps 50 x 16 = 800 of the strip's 1600 bytes, so row 49 is the last complete one while the
    // directory still claims 100 rows.
    bytes.resize(stripStart + 50 * width);
    TiffFileHandle file(Path("cut.tif"), bytes);
    // Room for ten rows, 160 bytes. The request for 20 rows further down needs 320, which is what
    // makes it fail.
    CodecBytes rows(10 * width);
    ASSERT_EQ(ReadTiffStripRows(file.get(), kTiffKindMain, 0, 40, 10, rows.data(), rows.size(), 0), 10);
    EXPECT_TRUE(rows == CodecBytes(pixels.begin() + 40 * width, pixels.begin() + 50 * width));
    // Row 50 begins exactly where the file now ends. It lies within the stated height, so it is
    // the missing data that gives 0 here.
    EXPECT_EQ(ReadTiffStripRows(file.get(), kTiffKindMain, 0, 50, 1, rows.data(), rows.size(), 0), 0);
    // A count beyond the height is cut; beyond the destination it fails.
    EXPECT_EQ(ReadTiffStripRows(file.get(), kTiffKindMain, 0, 45, 20, rows.data(), rows.size(), 0), 0);
    EXPECT_EQ(ReadTiffStripRows(file.get(), kTiffKindMain, 1, 40, 1, rows.data(), rows.size(), 0), 0)
        << "a flag other than 0";
    // Rows count from 0, so 100 is the first number past the end of a 100-row image.
    EXPECT_EQ(ReadTiffStripRows(file.get(), kTiffKindMain, 0, 100, 1, rows.data(), rows.size(), 0), 0);
    CloseTiffReader(file.get());
}

TEST_F(TiffReaderTest, StripShapesReadTheSamePixels)
{
    const uint32_t width = 24;
    const uint32_t height = 37;
    const CodecBytes pixels = vl::test::PatternBytes(width * height, 9);
    struct Case {
        uint32_t rowsPerStrip;
        uint32_t compression;
    };
    // With 37 rows the cases cover one strip (37), a short last strip (5 leaves 2 rows, 4 and 6
    // leave 1) and a strip for each row (1). 0xFFFFFFFF stands for a single strip of all rows.
    for (const Case& c : {Case{37, 1}, Case{5, 1}, Case{0xFFFFFFFF, 1}, Case{37, 5}, Case{4, 5}, Case{0xFFFFFFFF, 5},
                          Case{37, 32773}, Case{6, 32773}, Case{0xFFFFFFFF, 32773}, Case{1, 32773}}) {
        SCOPED_TRACE(::testing::Message() << "rows per strip " << c.rowsPerStrip << ", compression " << c.compression);
        // StripedGreyTiff gets the clamped value, 37 in place of 0xFFFFFFFF. A difference between
        // the two marks the cases that are built again below with the unclamped tag.
        const uint32_t perStrip = std::min(c.rowsPerStrip, height);
        CodecBytes bytes = StripedGreyTiff(width, height, perStrip, c.compression, pixels, false);
        if (c.rowsPerStrip != perStrip) {
            // The same file, saying "all rows" the way some writers do.
            TiffTestFile tiff;
            const CodecBytes strip = c.compression == 5       ? TiffLzw(pixels)
                                     : c.compression == 32773 ? TiffPackBits(pixels, width)
                                                              : pixels;
            const uint32_t at = tiff.AddData(strip);
            tiff.NewDirectory();
            vl::test::TiffImageTags(tiff, width, height, 1, 8, 1, at, static_cast<uint32_t>(strip.size()),
                                    c.compression);
            // Any RowsPerStrip set by TiffImageTags has to go first, so that the directory does
            // not hold the tag twice. The raw entry then carries 0xFFFFFFFF itself as its single
            // LONG value.
            tiff.Drop(kTiffTagRowsPerStrip);
            tiff.RawEntry(kTiffTagRowsPerStrip, kTiffLong, 1, c.rowsPerStrip);
            bytes = tiff.Finish();
        }
        int16_t status = 0;
        TestImage image = Read(bytes, &status);
        ASSERT_EQ(status, 0);
        EXPECT_TRUE(vl::test::PlanePixels(image->planes[0]) == pixels);
        EXPECT_TRUE(vl::test::CodecReports().empty());
    }
}

// Single-strip PackBits and fax files are decoded row by row; a read after
// a seek backwards or forwards gives what a straight read gives.
TEST_F(TiffReaderTest, SeeksInSingleStripCodedFilesMatchAStraightRead)
{
    const uint32_t width = 64;
    const uint32_t height = 100;
    struct Case {
        uint32_t compression;
        // Bytes in a decoded row: 64 for the 8-bit grey case, 8 for the bilevel fax cases, where a
        // byte holds eight pixels.
        uint32_t rowBytes;
        CodecBytes pixels;
    };
    const CodecBytes grey = vl::test::PatternBytes(width * height, 5);
    const CodecBytes runs = vl::test::BilevelRuns(static_cast<int>(width / 8), static_cast<int>(height), 7);
    for (const Case& c : {Case{32773, width, grey}, Case{2, width / 8, runs}, Case{3, width / 8, runs}}) {
        SCOPED_TRACE(::testing::Message() << "compression " << c.compression);
        CodecBytes strip = c.compression == 32773
                               ? TiffPackBits(c.pixels, static_cast<int32_t>(c.rowBytes))
                               : TiffCcitt(c.pixels, static_cast<int32_t>(c.rowBytes), c.compression == 3);
        TiffTestFile tiff;
        const uint32_t at = tiff.AddData(strip);
        tiff.NewDirectory();
        vl::test::TiffImageTags(tiff, width, height, 1, c.compression == 32773 ? 8 : 1, 1, at,
                                static_cast<uint32_t>(strip.size()), c.compression);
        TiffFileHandle file(Path("single.tif"), tiff.Finish());

        std::vector<int> straight(height);
        for (uint32_t r = 0; r < height; ++r)
            straight[r] = static_cast<int>(r);
        const CodecBytes whole = StripRows(file.get(), straight, c.rowBytes);
        // The jumps below are compared with this straight read, so a mismatch here ends the test
        // at once; later comparisons would mean nothing.
        ASSERT_TRUE(whole == c.pixels);
        // The order mixes long jumps back (70 to 10, 99 to 31), single steps forward (31 to 32)
        // and back (64 to 63), and a return to row 0.
        const std::vector<int> jumps{70, 10, 99, 31, 32, 0, 64, 63, 65, 33, 96, 1};
        // The straight read closed its reader, so this one starts with nothing decoded and has to
        // skip 70 rows to reach its first.
        const CodecBytes jumped = StripRows(file.get(), jumps, c.rowBytes);
        for (size_t i = 0; i < jumps.size(); ++i)
            EXPECT_TRUE(std::equal(jumped.begin() + i * c.rowBytes, jumped.begin() + (i + 1) * c.rowBytes,
                                   whole.begin() + jumps[i] * c.rowBytes))
                << "row " << jumps[i];
        // Positions are kept across jumps within one open reader as well.
        CodecBytes row(c.rowBytes);
        // Unlike the runs above, these four reads are checked one by one while the reader stays
        // open: forward to 90, back to 40, forward to 95, back to 5.
        for (int r : {90, 40, 95, 5}) {
            ASSERT_EQ(ReadTiffStripRows(file.get(), kTiffKindMain, 0, r, 1, row.data(), c.rowBytes, 0), 1);
            EXPECT_TRUE(std::equal(row.begin(), row.end(), whole.begin() + r * c.rowBytes)) << "row " << r;
        }
        // Closed before the handle goes out of scope and the next case writes single.tif again, so
        // that no decoding state passes from one compression to the next.
        CloseTiffReader(file.get());
    }
}

TEST_F(TiffReaderTest, ResolutionsAndBilevelSense)
{
    struct Case {
        // Wider than the tag's 32-bit value, so that -1 can mean "no tag" without taking a value a
        // file could hold.
        int64_t numerator; // -1: no tag
        uint32_t denominator;
        uint16_t dpi;
        uint32_t unit = 0; // ResolutionUnit, 0: no tag
    };
    // Per centimetre, 118 is 299.72 per inch (ImageMagick's "118 x 118
    // PixelsPerCentimeter" file), truncated as the JPEG reader does.
    for (const Case& c : {Case{50, 1, 72}, Case{-1, 1, 300}, Case{600, 0, 300}, Case{601, 2, 300}, Case{9000, 1, 9000},
                          Case{118, 1, 299, 3}, Case{236, 2, 299, 3}, Case{300, 1, 300, 2}, Case{300, 1, 300, 1}}) {
        TiffTestFile tiff;
        // Row 0 is 00001111 and row 1 is 10100101. In the one-byte-per-pixel result, indices 0 and
        // 4 fall on a 0 and a 1 bit of the first row, 8 and 9 on a 1 and a 0 bit of the second.
        const CodecBytes bits{0x0F, 0xA5};
        const uint32_t at = tiff.AddData(bits);
        tiff.NewDirectory();
        // WhiteIsZero: black pixels are 1 bits, which the engine holds as 0.
        vl::test::TiffImageTags(tiff, 8, 2, 1, 1, 0, at, 2);
        if (c.numerator >= 0)
            tiff.Rational(kTiffTagXResolution, static_cast<uint32_t>(c.numerator), c.denominator);
        if (c.unit != 0)
            tiff.Short(kTiffTagResolutionUnit, {c.unit});
        int16_t status = 0;
        TestImage image = Read(tiff.Finish(), &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(image->xResolution, c.dpi) << c.numerator << "/" << c.denominator;
        // The test sets the horizontal tag alone, so the vertical value stays at 300 whatever the
        // numerator or unit of the case.
        EXPECT_EQ(image->yResolution, 300);
        const CodecBytes pixels = vl::test::PlanePixels(image->planes[0]);
        EXPECT_EQ(pixels[0], 255) << "a 0 bit of a WhiteIsZero file is white";
        EXPECT_EQ(pixels[4], 0);
        EXPECT_EQ(pixels[8], 0);
        EXPECT_EQ(pixels[9], 255);
    }
}

TEST_F(TiffReaderTest, LzwAndPackBitsStripsAreReadInAnyOrder)
{
    // Strips of several rows decode as their rows are asked for; a row
    // before the one decoded last starts its strip again.
    const uint32_t width = 30;
    const uint32_t height = 40;
    const CodecBytes pixels = vl::test::PatternBytes(width * height, 23);
    for (uint32_t compression : {5u, 32773u}) {
        // Seven rows a strip put strip starts at 0, 7, 14, 21, 28 and 35, the last with 5 rows; 40
        // makes the whole image one strip.
        for (uint32_t rowsPerStrip : {7u, 40u}) {
            SCOPED_TRACE(std::to_string(compression) + ", " + std::to_string(rowsPerStrip) + " rows a strip");
            TiffFileHandle file(Path("strips.tif"),
                                StripedGreyTiff(width, height, rowsPerStrip, compression, pixels, false));
            CodecBytes row(width);
            // With 7 rows a strip, 5 then 3 goes back inside a strip, while 20 then 21 and 6 then
            // 7 cross from a strip's last row to the next one's first. With one strip, 39 to 20,
            // 21 to 6 and 7 to 0 are further restarts.
            for (int32_t y : {0, 1, 5, 3, 39, 20, 21, 6, 7, 0}) {
                ASSERT_EQ(ReadTiffStripRows(file.get(), kTiffKindMain, 0, y, 1, row.data(), width, 0), 1) << y;
                EXPECT_TRUE(std::equal(row.begin(), row.end(), pixels.begin() + y * width)) << "row " << y;
            }
            CloseTiffReader(file.get());
        }
    }
}

// Pages marked in a big-endian file: the PageNumber pair must be read as
// page, count (not count, page) for page 2 to be found.
TEST_F(TiffReaderTest, BigEndianPagesAreFoundByTheirNumber)
{
    TiffTestFile tiff(true);
    for (uint32_t page = 1; page <= 2; ++page) {
        // The two pages differ in height and colour: page 1 is one row of 40, page 2 two rows of
        // 80. The checks at the end can thus tell which one was read.
        const CodecBytes pixels(static_cast<size_t>(page) * 4, static_cast<uint8_t>(page * 40));
        const uint32_t at = tiff.AddData(pixels);
        tiff.NewDirectory();
        tiff.Long(kTiffTagNewSubfileType, {2});
        vl::test::TiffImageTags(tiff, 4, page, 1, 8, 1, at, static_cast<uint32_t>(pixels.size()));
        // Page 1 holds the pair (1, 2) and page 2 holds (2, 2). Read the wrong way round, the
        // first pair would also say page 2, and the image read would be one row high.
        tiff.Short(kTiffTagPageNumber, {page, 2});
    }
    const CodecBytes bytes = tiff.Finish();
    {
        // The handle lives in its own block, so it is gone before Read writes pages.tif again.
        TiffFileHandle file(Path("pages.tif"), bytes);
        EXPECT_EQ(CountTiffPages(file.get()), 2);
    }
    // The page must be chosen before the read, because the reader picks its directory when it
    // opens the file.
    SetTiffPage(1, 2);
    int16_t status = 0;
    TestImage image = Read(bytes, &status, "pages.tif");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), CodecBytes(8, 80));
}

// Runs the reader's callbacks on a context of its own, as the frame would
// for one page: the page's rows, or empty when a step fails.
CodecBytes TiffPageThroughCallbacks(HFILE file, int page, ImageCodecContext* c)
{
    // The callbacks run in the frame's order: open, begin page, read rows, end page, close. The
    // page number counts from 0, and pageCount has its value once the open has succeeded.
    c->file = file;
    if (TiffReaderOpen(c) != 0 || page >= c->pageCount)
        return {};
    const ImagePlaneDescriptor& p = c->pages[page];
    // The buffer holds the whole page, so one band from row 0 with all its rows is enough. The
    // band fields must be set before ReadRows, which takes its destination and range from the
    // context.
    CodecBytes rows(static_cast<size_t>(p.rowBytes) * p.height);
    c->currentPage = static_cast<int16_t>(page);
    c->rows = rows.data();
    c->bandStart = 0;
    c->bandRows = p.height;
    // ReadRows is skipped when BeginPage fails, but EndPage and Close below run either way. The
    // result is kept in a flag so that it outlasts both calls.
    const bool read = TiffReaderBeginPage(c) == 0 && TiffReaderReadRows(c) == 0;
    TiffReaderEndPage(c);
    TiffReaderClose(c);
    return read ? rows : CodecBytes{};
}

// An RGB image as our writer lays it out: the main image, a thumbnail, and
// planes 1 to 4 (red, green and blue channels, the selection mask).
TEST_F(TiffReaderTest, PlanesBecomePagesAndTheThumbnailIsRead)
{
    const uint32_t width = 6;
    const uint32_t height = 4;
    const CodecBytes rgb = vl::test::PatternBytes(width * height * 3, 11);
    // Each plane has a seed of its own, 12 to 15, so a page that returned another plane's rows
    // would not match.
    std::vector<CodecBytes> planes;
    for (uint32_t seed = 12; seed < 16; ++seed)
        planes.push_back(vl::test::PatternBytes(width * height, seed));
    // Two by two pixels of three bytes, 12 in all, which is the amount compared with the thumbnail
    // block below.
    const CodecBytes thumb{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    TiffTestFile tiff;
    const uint32_t rgbAt = tiff.AddData(rgb);
    const uint32_t thumbAt = tiff.AddData(thumb);
    std::vector<uint32_t> planesAt;
    for (const CodecBytes& plane : planes)
        planesAt.push_back(tiff.AddData(plane));
    tiff.NewDirectory();
    tiff.Long(kTiffTagNewSubfileType, {0});
    vl::test::TiffImageTags(tiff, width, height, 3, 8, 2, rgbAt, static_cast<uint32_t>(rgb.size()));
    tiff.NewDirectory();
    tiff.Long(kTiffTagNewSubfileType, {1});
    vl::test::TiffImageTags(tiff, 2, 2, 3, 8, 2, thumbAt, static_cast<uint32_t>(thumb.size()));
    tiff.Rational(kTiffTagXResolution, 0, 0);
    for (uint32_t key = 1; key <= 4; ++key) {
        tiff.NewDirectory();
        tiff.Long(kTiffTagNewSubfileType, {4});
        vl::test::TiffImageTags(tiff, width, height, 1, 8, 1, planesAt[key - 1], width * height);
        // The number here is the plane's key, not a page of a document. Pages 1 to 4 of the
        // context have to come back in this order, each with the layout that belongs to its key.
        tiff.Short(kTiffTagPageNumber, {key});
    }
    TiffFileHandle file(Path("planes.tif"), tiff.Finish());

    ImagePlaneDescriptor info;
    ASSERT_EQ(ReadTiffImageInfo(file.get(), &info), 1);
    EXPECT_EQ(info.width, 6);
    EXPECT_EQ(info.depth, 24);
    // Planes and thumbnail do not count as pages of the document, so five further directories
    // still leave a count of 1.
    EXPECT_EQ(info.number, 1) << "the page count";
    EXPECT_EQ(CountTiffPages(file.get()), 1);

    HGLOBAL block = nullptr;
    ImagePlaneDescriptor small;
    // On success the block belongs to the caller, which is why it is unlocked and freed here once
    // compared.
    ASSERT_EQ(ReadTiffThumbnail(file.get(), &small, &block), 1);
    EXPECT_EQ(small.width, 2);
    EXPECT_EQ(small.depth, 24);
    EXPECT_EQ(small.xResolution, 75) << "a zero denominator counts as 75";
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(GlobalLock(block), thumb.data(), thumb.size()), 0);
    GlobalUnlock(block);
    GlobalFree(block);

    // Pages: the image, then each plane with its layout, read by its key.
    for (int page = 0; page <= 4; ++page) {
        ImageCodecContext context;
        const CodecBytes rows = TiffPageThroughCallbacks(file.get(), page, &context);
        EXPECT_TRUE(rows == (page == 0 ? rgb : planes[page - 1])) << "page " << page;
        // The main image and its four planes make five; the thumbnail directory is not a page. The
        // context's page tables are still read here after the helper has closed the reader.
        ASSERT_EQ(context.pageCount, 5);
        const int16_t layouts[5] = {kPageLayoutRgb, kPageLayoutChannel1, kPageLayoutChannel2, kPageLayoutChannel3,
                                    kPageLayoutMask};
        EXPECT_EQ(context.pageLayouts[page], layouts[page]) << "page " << page;
        EXPECT_EQ(context.pages[page].depth, page == 0 ? 24 : 8);
        EXPECT_TRUE(context.options & kTiffOptionThumbnail);
        EXPECT_TRUE(context.options & kTiffOptionUncompressed);
    }
}

// A two-plane bilevel image: page 0 of kind 2 and its second plane, both
// keyed by the record's number field (0 for an image from a file), with the
// side block in tag 333.
TEST_F(TiffReaderTest, TwoPlaneBilevelImagesAndTheirSideBlock)
{
    // The tag holds a two-byte length, low byte first, and then five letters. A length of 5 fits
    // exactly, while 6 claims one byte more than the tag has.
    for (uint32_t sideLength : {5u, 6u}) {
        TiffTestFile tiff;
        const uint32_t first = tiff.AddData({0xF0, 0x0F});
        const uint32_t second = tiff.AddData({0x33, 0xCC});
        for (const auto& [kind, at] : {std::pair<uint32_t, uint32_t>{2, first}, {kTiffKindSecondPlane, second}}) {
            tiff.NewDirectory();
            tiff.Long(kTiffTagNewSubfileType, {kind});
            vl::test::TiffImageTags(tiff, 8, 2, 1, 1, 1, at, 2);
            tiff.Short(kTiffTagPageNumber, {0});
            if (kind == 2)
                tiff.AsciiBytes(kTiffTagSideBlock, {static_cast<uint8_t>(sideLength), 0, 'a', 'b', 'c', 'd', 'e'});
        }
        TiffFileHandle file(Path("pair.tif"), tiff.Finish());
        ImageCodecContext context;
        // The second plane is read first, with a new context, so reaching it does not depend on
        // page 0 having been read before.
        EXPECT_TRUE(TiffPageThroughCallbacks(file.get(), 1, &context) == CodecBytes({0x33, 0xCC}));
        EXPECT_EQ(context.pageCount, 2);
        EXPECT_EQ(context.image.type, kImageTypeBitmapPair);
        EXPECT_EQ(context.pageLayouts[1], 2);
        ImageCodecContext firstContext;
        EXPECT_TRUE(TiffPageThroughCallbacks(file.get(), 0, &firstContext) == CodecBytes({0xF0, 0x0F}));

        uint16_t size = 0;
        // Asked for after the reader was closed, so the block found by the last open has to
        // outlive that reader. The size given back leaves out the two length bytes.
        const uint8_t* side = GetTiffSideBlock(&size);
        if (sideLength == 5) {
            ASSERT_NE(side, nullptr);
            EXPECT_EQ(std::string(side, side + size), "abcde");
        } else {
            EXPECT_EQ(side, nullptr) << "a length beyond the tag is not taken";
        }
        // With an image record, the block becomes the record's own.
        ImageDescriptorRecord* record = AllocateImageDescriptor();
        ASSERT_NE(record, nullptr);
        ImageCodecContext withRecord;
        // The record must be in the context before the open, since it is the open that hands the
        // side block over to it. No rows need to be read for that.
        withRecord.record = record;
        withRecord.file = file.get();
        ASSERT_EQ(TiffReaderOpen(&withRecord), 0);
        TiffReaderClose(&withRecord);
        if (sideLength == 5) {
            ASSERT_NE(record->sideBlock, nullptr);
            ASSERT_EQ(record->sideBlockSize, 5);
            EXPECT_EQ(std::memcmp(GlobalLock(record->sideBlock), "abcde", 5), 0);
            GlobalUnlock(record->sideBlock);
        } else {
            EXPECT_EQ(record->sideBlock, nullptr);
        }
        FreeImageDescriptor(record);
    }
}

// Identification takes a TIFF file under any name, through the fallback
// order when the extension names another format.
TEST_F(TiffReaderTest, EntriesIdentifyTiffFiles)
{
    TiffTestFile tiff;
    // 7 x 3 pixels of one byte each, the 21 bytes that the tags below state.
    const uint32_t at = tiff.AddData(CodecBytes(21, 7));
    tiff.NewDirectory();
    vl::test::TiffImageTags(tiff, 7, 3, 1, 8, 1, at, 21, 1);
    tiff.Rational(kTiffTagXResolution, 150, 1);
    const CodecBytes bytes = tiff.Finish();
    // The three names give the right extension, that of another format, and none at all. The
    // result has to be the same for each, so it comes from the file's content.
    for (const char* name : {"scan.tif", "scan.bmp", "scan"}) {
        ImageEntry entry(vl::test::WriteBytes(Path(name), bytes).c_str());
        EXPECT_EQ(entry.IdentifyFile(), 1) << name;
        EXPECT_EQ(entry.GetFileType(), kFileTypeTiff) << name;
        EXPECT_EQ(entry.GetWidth(), 7) << name;
        EXPECT_EQ(entry.GetHeight(), 3) << name;
        EXPECT_EQ(entry.GetBitsPerPixel(), 8) << name;
        EXPECT_EQ(entry.GetHorizontalResolution(), 150) << name;
    }
}

TEST_F(TiffReaderTest, JpegCompressedRowsAreRefusedOnce)
{
    TiffTestFile tiff;
    const uint32_t at = tiff.AddData(CodecBytes(8, 0));
    tiff.NewDirectory();
    // Compression 6 passes the open and fails when rows are asked for, so the frame reports it and
    // returns kStatusAlreadyReported. Compression 7, in the table of damaged files below, is
    // refused by the open with no report.
    vl::test::TiffImageTags(tiff, 4, 2, 1, 8, 1, at, 8, 6);
    const CodecBytes bytes = tiff.Finish();
    int16_t status = 0;
    EXPECT_EQ(Read(bytes, &status), nullptr);
    EXPECT_EQ(status, kStatusAlreadyReported);
    ASSERT_EQ(vl::test::CodecReports().size(), 1u);
    EXPECT_EQ(vl::test::CodecReports()[0].first, kStatusNotSupported);
}

// Damaged and hostile files: each fails with its status, reported once by
// the frame when the open had succeeded, adopts no image and leaves the
// file as it was.
TEST_F(TiffReaderTest, DamagedAndHostileFilesFailCleanly)
{
    const uint32_t width = 20;
    const uint32_t height = 12;
    const CodecBytes pixels = vl::test::PatternBytes(width * height, 17);
    // -6015 from the open, -12345 after one report, or either.
    constexpr int16_t kEitherFailure = 0;
    struct Case {
        std::string name;
        CodecBytes bytes;
        // The expected status, or kEitherFailure. That marker can be 0 because a read that
        // succeeds is caught separately by the check for a null image.
        int16_t status;
    };
    std::vector<Case> cases;

    // Truncated at every length: directories after the strips (mostly the
    // open fails, a cut in the strip table fails the first band) and strips
    // after the directories (a band fails). The last byte of an LZW file may
    // hold nothing but the end code, so that cut is left out.
    for (uint32_t compression : {1u, 5u}) {
        const CodecBytes whole = StripedGreyTiff(width, height, 5, compression, pixels, false);
        // Starts from an empty file and goes up to one byte short of the whole.
        for (size_t n = 0; n < whole.size(); ++n)
            cases.push_back({"cut at " + std::to_string(n) + ", compression " + std::to_string(compression),
                             CodecBytes(whole.begin(), whole.begin() + n), kEitherFailure});
        const CodecBytes late = StripedGreyTiff(width, height, 5, compression, pixels, true);
        const vl::test::TiffStrips parsed = vl::test::ReadTiffStrips(late);
        ASSERT_FALSE(parsed.offsets.empty());
        const size_t end = compression == 5 ? late.size() - 1 : late.size();
        // The first cut falls where the strips begin, so each of these files has complete
        // directories. The open succeeds, and the failure has to come from a band.
        for (size_t n = parsed.offsets[0]; n < end; ++n)
            cases.push_back({"strips cut at " + std::to_string(n) + ", compression " + std::to_string(compression),
                             CodecBytes(late.begin(), late.begin() + n), kStatusAlreadyReported});
    }

    // Builds a one-directory file from the given tags. The strip is the same 240 bytes whatever
    // size the tags claim; without a strip the offset passed on is 0 and the file holds no pixels.
    auto image = [&](const std::function<void(TiffTestFile&, uint32_t)>& tags, bool withStrip = true) {
        TiffTestFile tiff;
        const uint32_t at = withStrip ? tiff.AddData(pixels) : 0;
        tiff.NewDirectory();
        tags(tiff, at);
        return tiff.Finish();
    };
    auto plain = [&](uint32_t w, uint32_t h, uint32_t samples, uint32_t bits, uint32_t photometric) {
        // Captures by value, because the returned lambda runs after plain has returned and its
        // parameters are gone.
        return [=](TiffTestFile& tiff, uint32_t at) {
            vl::test::TiffImageTags(tiff, w, h, samples, bits, photometric, at, w * h * samples * bits / 8);
        };
    };
    {
        TiffTestFile cyclic;
        cyclic.NewDirectory();
        cyclic.Long(kTiffTagNewSubfileType, {1});
        cyclic.Long(kTiffTagImageWidth, {4});
        // The file has no data before its directory, which therefore sits at offset 8, right after
        // the header; its next offset leads back to itself. It is marked as a reduced image, so a
        // search for the main image follows the link.
        cyclic.NextOffset(8);
        cases.push_back({"cyclic chain", cyclic.Finish(), kStatusNotSupported});
    }
    cases.push_back({"1-bit wider than 32767", image(plain(40000, 2, 1, 1, 1)), kStatusNotSupported});
    cases.push_back({"grey wider than 12288", image(plain(13000, 2, 1, 8, 1)), kStatusNotSupported});
    // Cut to 16 bits, 65544 would become 8 and pass for a sensible width, so the limit has to be
    // checked on the full value. The height of 70000 below would likewise become 4464.
    cases.push_back({"width 65536 + 8", image(plain(65544, 2, 1, 8, 1)), kStatusNotSupported});
    cases.push_back({"height 70000", image(plain(8, 70000, 1, 8, 1)), kStatusNotSupported});
    cases.push_back({"width 0", image(plain(0, 2, 1, 8, 1)), kStatusNotSupported});
    cases.push_back({"16 bits", image(plain(4, 2, 1, 16, 1)), kStatusNotSupported});
    cases.push_back({"five samples", image(plain(4, 2, 5, 8, 2)), kStatusNotSupported});
    cases.push_back({"grey with alpha", image(plain(4, 2, 2, 8, 1)), kStatusNotSupported});
    cases.push_back({"three 1-bit samples", image(plain(8, 2, 3, 1, 2)), kStatusNotSupported});
    cases.push_back({"no width", image([](TiffTestFile& t, uint32_t) { t.Long(kTiffTagImageLength, {2}); }),
                     kStatusNotSupported});
    cases.push_back({"compression 7", image([&](TiffTestFile& t, uint32_t at) {
                         vl::test::TiffImageTags(t, width, height, 1, 8, 1, at, width * height, 7);
                     }),
                     kStatusNotSupported});
    cases.push_back({"short colour map", image([&](TiffTestFile& t, uint32_t at) {
                         vl::test::TiffImageTags(t, width, height, 1, 8, 3, at, width * height);
                         // An 8-bit palette needs 3 x 256 = 768 values; this map has 765, one
                         // short for each colour.
                         t.Short(kTiffTagColorMap, std::vector<uint32_t>(3 * 255, 0));
                     }),
                     kStatusNotSupported});
    cases.push_back({"strip beyond the file", image([&](TiffTestFile& t, uint32_t) {
                         // The offset is close to the top of the signed 32-bit range, but adding
                         // the 240 bytes of pixels gives 0x7FFFFFF0, still positive. The failure
                         // thus comes from reading past the end of the file, not from a sign
                         // change.
                         vl::test::TiffImageTags(t, width, height, 1, 8, 1, 0x7FFFFF00, width * height);
                     }, false),
                     kStatusAlreadyReported});
    cases.push_back({"offset table beyond the file", image([&](TiffTestFile& t, uint32_t) {
                         vl::test::TiffImageTags(t, width, height, 1, 8, 1, 0, width * height);
                         t.Drop(kTiffTagStripOffsets);
                         t.Drop(kTiffTagRowsPerStrip);
                         // The table is said to start at 65536, past the end of this small file.
                         // Its size, 0xFFFFFFFF entries of 4 bytes, does not fit in 32 bits, so a
                         // product taken in 32 bits would come out wrong.
                         t.RawEntry(kTiffTagStripOffsets, kTiffLong, 0xFFFFFFFF, 0x10000);
                         t.RawEntry(kTiffTagRowsPerStrip, kTiffLong, 1, 1);
                     }),
                     kStatusAlreadyReported});
    cases.push_back({"offset table shorter than the strips", image([&](TiffTestFile& t, uint32_t at) {
                         vl::test::TiffImageTags(t, width, height, 1, 8, 1, at, width * height);
                         t.Drop(kTiffTagStripOffsets);
                         t.Drop(kTiffTagRowsPerStrip);
                         // Two rows a strip make six strips for 12 rows, but there are two
                         // offsets. Rows 0 to 3 have a place in the file; row 4 has none.
                         t.Long(kTiffTagStripOffsets, {at, at + width * 2});
                         t.Long(kTiffTagRowsPerStrip, {2});
                     }),
                     kStatusAlreadyReported});
    cases.push_back({"byte counts shorter than the strips", image([&](TiffTestFile& t, uint32_t at) {
                         vl::test::TiffImageTags(t, width, height, 1, 8, 1, at, width * height, 32773);
                         t.Drop(kTiffTagStripOffsets);
                         t.Drop(kTiffTagRowsPerStrip);
                         // Three strips of four rows have their three offsets, but the byte counts
                         // still hold the single value from TiffImageTags, so the second strip has
                         // no coded length.
                         t.Long(kTiffTagStripOffsets, {at, at, at});
                         t.Long(kTiffTagRowsPerStrip, {4});
                     }),
                     kStatusAlreadyReported});
    cases.push_back({"rows per strip 0", image([&](TiffTestFile& t, uint32_t at) {
                         vl::test::TiffImageTags(t, width, height, 1, 8, 1, at, width * height);
                         t.Drop(kTiffTagRowsPerStrip);
                         // A strip's index is a row number divided by this value, so 0 has to be
                         // caught before the division.
                         t.RawEntry(kTiffTagRowsPerStrip, kTiffLong, 1, 0);
                     }),
                     kStatusAlreadyReported});
    cases.push_back({"garbage LZW", image([&](TiffTestFile& t, uint32_t at) {
                         vl::test::TiffImageTags(t, width, height, 1, 8, 1, at, width * height, 5);
                     }),
                     kStatusAlreadyReported});
    cases.push_back({"huge PackBits strips", image([&](TiffTestFile& t, uint32_t at) {
                         // A row is 36000 bytes, and the first strip claims 11999 of them, about
                         // 432 MB, from 100 coded bytes. PackBits turns two bytes into at most
                         // 128, so those 100 give no more than 6400, less than one row.
                         vl::test::TiffImageTags(t, 12000, 12000, 3, 8, 2, at, 100, 32773);
                         t.Drop(kTiffTagStripOffsets);
                         t.Drop(kTiffTagStripByteCounts);
                         t.Drop(kTiffTagRowsPerStrip);
                         t.Long(kTiffTagStripOffsets, {at, at});
                         t.Long(kTiffTagStripByteCounts, {100, 100});
                         t.Long(kTiffTagRowsPerStrip, {11999});
                     }),
                     kStatusAlreadyReported});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("bad.tif");
        int16_t status = 0;
        TestImage read = Read(c.bytes, &status, "bad.tif");
        EXPECT_EQ(read, nullptr);
        if (c.status == kEitherFailure) {
            EXPECT_TRUE(status == kStatusNotSupported || status == kStatusAlreadyReported) << status;
        } else {
            EXPECT_EQ(status, c.status);
        }
        // A refusal by the open comes back as its own status with nothing reported. A later
        // failure is reported once with the real reason, and the caller gets
        // kStatusAlreadyReported.
        const size_t reports = status == kStatusAlreadyReported ? 1 : 0;
        ASSERT_EQ(vl::test::CodecReports().size(), reports);
        if (reports == 1) {
            EXPECT_EQ(vl::test::CodecReports()[0].first, kStatusNotSupported);
        }
        EXPECT_EQ(vl::test::ReadBytes(path), c.bytes) << "the file was changed";
        // The services for the entries fail as cleanly.
        TiffFileHandle file(path);
        ImagePlaneDescriptor info;
        // The results of these two calls are not checked, since they differ from case to case: a
        // file cut inside its strips still has directories that can be read. What counts is that
        // both calls return.
        ReadTiffImageInfo(file.get(), &info);
        CountTiffPages(file.get());
        HGLOBAL block = nullptr;
        // The cyclic file does have a directory marked as a thumbnail, but with a width and
        // nothing else to read. It too must give 0 and leave the block null, so there is nothing
        // to free.
        EXPECT_EQ(ReadTiffThumbnail(file.get(), &info, &block), 0);
        EXPECT_EQ(block, nullptr);
    }
}

} // namespace
