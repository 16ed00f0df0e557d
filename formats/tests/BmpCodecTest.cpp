// The BMP codec through the codec frame, on files made field by field and
// on files it writes itself: every depth both ways, resolution, strides,
// bilevel and grey palettes, top-down rows, longer headers and short colour
// tables, reduction to 8 bits, packed bitmaps in memory and device bitmaps.
#include "formats/tests/CodecFrameTestSupport.h"

#include "formats/codec/BmpCodec.h"
#include "model/ReductionPalette.h"

namespace {

using vl::test::BmpFields;
using vl::test::CodecBytes;
using vl::test::LeAt;
using vl::test::TestImage;

// Read leaves its bytes behind in in.bmp and Save leaves its result in out.bmp. Some tests open
// these names again by hand after the call, so the names here and there must stay the same.
class BmpCodecTest : public vl::test::CodecEngineTest {
protected:
    TestImage Read(const BmpFields& fields, int16_t* status)
    {
        return vl::test::ReadBmpBytes(Path("in.bmp"), vl::test::MakeBmp(fields), status);
    }
    CodecBytes Save(ImageDescriptorRecord* image, uint32_t options, int16_t* status)
    {
        return vl::test::SaveImageFile(image, Path("out.bmp"), options, status);
    }
};

TEST(BmpResolution, ConvertsBetweenDotsPerInchAndPixelsPerMetre)
{
    // Written with the file format's own rounding term, read back to the
    // same value; the usual values of other writers read as well.
    EXPECT_EQ(BmpPixelsPerMetre(96), 3799);
    // One dot per inch is about 39.4 pixels per metre. 96 / 0.0254 is 3779.5, so the written 3799
    // lies almost half a dot too high; 3799 x 0.0254 = 96.49 still rounds to 96.
    EXPECT_EQ(BmpDotsPerInch(3799), 96);
    EXPECT_EQ(BmpPixelsPerMetre(72), 2854);
    EXPECT_EQ(BmpDotsPerInch(2854), 72);
    EXPECT_EQ(BmpDotsPerInch(2835), 72);
    EXPECT_EQ(BmpDotsPerInch(3780), 96);
    EXPECT_EQ(BmpPixelsPerMetre(300), 11830);
    // 11811 x 0.0254 is 299.9994, so a reader that truncated instead of rounding would answer 299.
    EXPECT_EQ(BmpDotsPerInch(11811), 300);
    // Zero and negative values carry no usable resolution, and 0x7FFFFFFF would be some 54 million
    // dots per inch; all three fall back to 72.
    EXPECT_EQ(BmpDotsPerInch(0), 72);
    EXPECT_EQ(BmpDotsPerInch(-5000), 72);
    EXPECT_EQ(BmpDotsPerInch(0x7FFFFFFF), 72);
    for (uint16_t dpi = 1; dpi < 3000; ++dpi)
        ASSERT_EQ(BmpDotsPerInch(BmpPixelsPerMetre(dpi)), dpi);
}

// One set of fields serves four reads in turn: the size and resolution stay, while the depth,
// palette and rows are replaced before each. The rows are given top row first and without padding,
// which is also how the planes are compared.
TEST_F(BmpCodecTest, EveryDepthReadsWithItsPixelsTypeAndResolution)
{
    BmpFields f;
    f.width = 5;
    f.height = 3;
    // The two axes differ, 96 and 300 dots per inch, so a reader that swaps them or uses one for
    // both fails.
    f.xPixelsPerMetre = 3799;
    f.yPixelsPerMetre = 11811;

    // 24 bits: stored blue, green, red.
    f.bits = 24;
    f.rows = vl::test::PatternBytes(15 * 3, 1);
    int16_t status = 0;
    TestImage rgb = Read(f, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(rgb->type, kImageTypeRgb);
    EXPECT_EQ(rgb->depth, 24);
    EXPECT_EQ(rgb->xResolution, 96);
    EXPECT_EQ(rgb->yResolution, 300);
    CodecBytes expected = f.rows;
    // The plane holds red first, so the outer bytes of each triple change places before the
    // comparison.
    for (size_t i = 0; i < expected.size(); i += 3)
        std::swap(expected[i], expected[i + 2]);
    EXPECT_EQ(vl::test::PlanePixels(rgb->planes[0]), expected);

    // 8 bits, a colour palette.
    f.bits = 8;
    // Three entries where 8 bits could index 256: the count must come from the file. The colours
    // are not grey, which keeps the image indexed.
    f.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    f.rows = {0, 1, 2, 1, 0, 2, 2, 2, 1, 1, 0, 0, 0, 1, 2};
    TestImage indexed = Read(f, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(indexed->type, kImageTypeIndexed);
    EXPECT_EQ(indexed->depth, 8);
    EXPECT_EQ(indexed->palette.count, 3);
    EXPECT_EQ(indexed->palette.entries[1][0], 40);
    EXPECT_EQ(indexed->palette.entries[2][2], 90);
    EXPECT_NE(indexed->palette.tag, 0);
    EXPECT_EQ(vl::test::PlanePixels(indexed->planes[0]), f.rows);

    // 4 bits: two pixels a byte, high nibble first; always indexed.
    f.bits = 4;
    // Even a grey ramp leaves a 4-bit file indexed, whereas a ramp of 256 entries makes an 8-bit
    // file a grey image.
    f.palette = vl::test::GreyRamp(16);
    // Five pixels take two and a half bytes, so the last low nibble of a row is filler: 0x12 0x34
    // 0x50 gives 1 2 3 4 5, and the final 0 must not become a pixel.
    f.rows = {0x12, 0x34, 0x50, 0x67, 0x89, 0xA0, 0xBC, 0xDE, 0xF0};
    TestImage nibbles = Read(f, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(nibbles->type, kImageTypeIndexed);
    EXPECT_EQ(nibbles->depth, 8);
    EXPECT_EQ(nibbles->palette.count, 16);
    EXPECT_EQ(vl::test::PlanePixels(nibbles->planes[0]),
              (CodecBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));

    // 1 bit, black then white.
    f.bits = 1;
    f.palette = {{0, 0, 0}, {255, 255, 255}};
    // Only the top five bits of each byte are pixels: 0xA8 is 10101 and three unused bits, which
    // reads as 255, 0, 255, 0, 255.
    f.rows = {0xA8, 0x50, 0xF8};
    TestImage bilevel = Read(f, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(bilevel->type, kImageTypeBitmap);
    EXPECT_EQ(bilevel->depth, 1);
    EXPECT_EQ(vl::test::PlanePixels(bilevel->planes[0]),
              (CodecBytes{255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 255, 255, 255, 255}));
    EXPECT_TRUE(vl::test::CodecReports().empty());
}

TEST_F(BmpCodecTest, ZeroPixelsPerMetreReadsAs72DotsPerInch)
{
    BmpFields f;
    f.xPixelsPerMetre = 0;
    f.yPixelsPerMetre = 0;
    f.rows = {1, 2, 3};
    int16_t status = 0;
    TestImage image = Read(f, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(image->xResolution, 72);
    EXPECT_EQ(image->yResolution, 72);
    // A twip is 1/1440 inch, so one pixel at 72 dots per inch is 1440 / 72 = 20 twips wide.
    EXPECT_EQ(image->widthTwips, 20);
}

TEST_F(BmpCodecTest, BilevelFilesWithAWhiteThenBlackPaletteReadInverted)
{
    BmpFields f;
    f.bits = 1;
    f.width = 4;
    // With black first, a set bit reads as 255. Here entry 1 is black, so the same bits must come
    // out as their complement, or the picture would be a negative.
    f.palette = {{255, 255, 255}, {0, 0, 0}};
    f.rows = {0xA0};
    int16_t status = 0;
    TestImage image = Read(f, &status);
    ASSERT_EQ(status, 0);
    // Bits 1 0 1 0 are black, white, black, white.
    EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), (CodecBytes{0, 255, 0, 255}));
}

// A 1-bit file keeps its two colours: unless they are black and white it
// reads as an indexed image of one index a byte, with the file's palette.
TEST_F(BmpCodecTest, TwoColourFilesReadWithTheirColours)
{
    struct Case {
        const char* what;
        std::vector<std::array<uint8_t, 3>> palette;
        int16_t depth;
        CodecBytes pixels; // of the bits 1011 0001 0100 0000 (bilevel ones unpacked)
    };
    const CodecBytes kIndices{1, 0, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    CodecBytes white(16), black(16);
    // The two expected bilevel results: index 1 becomes 255 when the second entry is white and 0
    // when it is black.
    for (size_t i = 0; i < 16; ++i) {
        white[i] = kIndices[i] != 0 ? 255 : 0;
        black[i] = static_cast<uint8_t>(255 - white[i]);
    }
    // The near misses matter most. Yellow differs from white in the blue channel alone, so all
    // three channels count; the two greys have equal channels but are not 0 and 255. A table of
    // one entry has no colour for index 1, and such a file reads as plain bilevel, without its
    // red.
    const Case cases[] = {
        {"red and blue", {{200, 30, 30}, {30, 60, 220}}, 8, kIndices},
        {"yellow and black", {{255, 255, 0}, {0, 0, 0}}, 8, kIndices},
        {"two greys", {{40, 40, 40}, {180, 180, 180}}, 8, kIndices},
        {"black and white", {{0, 0, 0}, {255, 255, 255}}, 1, white},
        {"white and black", {{255, 255, 255}, {0, 0, 0}}, 1, black},
        {"one entry", {{200, 30, 30}}, 1, white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmpFields f;
        f.bits = 1;
        f.width = 16;
        f.palette = c.palette;
        f.rows = {0xB1, 0x40};
        int16_t status = 0;
        TestImage image = Read(f, &status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(image->planes[0].depth, c.depth);
        EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), c.pixels);
        // A bilevel result has no colours to compare, so these cases end here; the palette and
        // information checks below are for the indexed ones.
        if (c.depth == 1) {
            EXPECT_EQ(image->type, kImageTypeBitmap);
            continue;
        }
        EXPECT_EQ(image->type, kImageTypeIndexed);
        ASSERT_EQ(image->palette.count, 2);
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(image->palette.entries[i][k], c.palette[i][k]) << i << "," << k;
        // The information reader tells the same depth.
        ImagePlaneDescriptor info;
        // Read has left the file in place. The information reader must look at the colours as
        // well, since the bit count of 1 alone would suggest a depth of 1.
        HFILE file = _lopen(Path("in.bmp").c_str(), OF_READ);
        ASSERT_NE(file, HFILE_ERROR);
        EXPECT_EQ(ReadBmpImageInfo(file, &info), 1);
        _lclose(file);
        EXPECT_EQ(info.depth, 8);
        EXPECT_EQ(info.type, kImageTypeIndexed);
    }
}

TEST_F(BmpCodecTest, AnInvertedGreyPaletteReadsAsGreyLevels)
{
    BmpFields f;
    f.bits = 8;
    f.width = 4;
    // The ramp runs from white to black, so index i stands for level 255 - i. The pixels are
    // turned into levels, not kept as indices: 200 becomes 55.
    f.palette = vl::test::GreyRamp(256, true);
    f.rows = {0, 1, 200, 255};
    int16_t status = 0;
    TestImage image = Read(f, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(image->type, kImageTypeGrey);
    EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), (CodecBytes{255, 254, 55, 0}));
}

TEST_F(BmpCodecTest, TopDownFilesReadUpright)
{
    BmpFields f;
    f.bits = 8;
    f.width = 2;
    // A negative height marks rows stored from the top down; the image takes its magnitude, 3.
    f.height = -3;
    f.palette = vl::test::GreyRamp(256);
    f.rows = {1, 2, 3, 4, 5, 6};
    int16_t status = 0;
    TestImage topDown = Read(f, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(topDown->height, 3);
    EXPECT_EQ(vl::test::PlanePixels(topDown->planes[0]), f.rows);
    // The same picture stored bottom row first must give the same plane, so the reader may reverse
    // the rows of one form only.
    f.height = 3;
    TestImage bottomUp = Read(f, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(vl::test::PlanePixels(bottomUp->planes[0]), f.rows);
}

TEST_F(BmpCodecTest, LongerHeadersAndShortColourTablesAreHonoured)
{
    BmpFields f;
    f.bits = 8;
    f.width = 3;
    f.infoSize = 124; // the fifth version's header
    // The table has 2 entries, not 256, so the pixels start at 14 + 124 + 2 x 4 = 146. Assuming a
    // 40-byte header or a full table would take colours and pixels from the wrong place.
    f.palette = {{9, 9, 9}, {200, 10, 10}};
    f.rows = {1, 0, 1};
    int16_t status = 0;
    TestImage image = Read(f, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(image->type, kImageTypeIndexed);
    EXPECT_EQ(image->palette.count, 2);
    EXPECT_EQ(image->palette.entries[1][0], 200);
    EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), f.rows);

    // The same in memory: the pixels follow the header and the two entries.
    f.fileHeader = false;
    // Without the file header there is no stored pixel offset; the reader has to work it out from
    // the header size and colour count, here 124 + 2 x 4 = 132.
    TestImage inMemory = vl::test::ReadBmpFromMemory(vl::test::MakeBmp(f), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(vl::test::PlanePixels(inMemory->planes[0]), f.rows);
}

TEST_F(BmpCodecTest, CompressionsAndDeepPixelsAreRefused)
{
    BmpFields f;
    f.bits = 8;
    f.palette = vl::test::GreyRamp(256);
    f.rows = {7};
    // Depth, palette and pixels are those of a readable file, so the compression field alone
    // causes the refusal.
    for (uint32_t compression : {1u, 2u, 3u, 4u}) {
        f.compression = compression;
        int16_t status = 0;
        EXPECT_EQ(Read(f, &status), nullptr);
        EXPECT_EQ(status, -6015) << "compression " << compression;
    }
    // Compression goes back to 0 so that the loop below tests nothing but the bit count.
    f.compression = 0;
    f.palette.clear();
    for (uint16_t bits : {uint16_t{16}, uint16_t{32}, uint16_t{2}, uint16_t{0}}) {
        f.bits = bits;
        f.rows.assign(8, 0);
        int16_t status = 0;
        EXPECT_EQ(Read(f, &status), nullptr);
        EXPECT_EQ(status, -6015) << bits << " bits";
    }
    EXPECT_TRUE(vl::test::CodecReports().empty());
}

TEST_F(BmpCodecTest, InformationReaderDescribesBmpFilesOnly)
{
    BmpFields f;
    f.bits = 4;
    f.width = 7;
    // A top-down file: the reader must report the height as 2, without the sign.
    f.height = -2;
    f.palette = vl::test::GreyRamp(16);
    const std::string path = vl::test::WriteBytes(Path("info.bmp"), vl::test::MakeBmp(f));
    HFILE file = _lopen(path.c_str(), OF_READ);
    ImagePlaneDescriptor info;
    EXPECT_EQ(ReadBmpImageInfo(file, &info), 1);
    _lclose(file);
    EXPECT_EQ(info.width, 7);
    EXPECT_EQ(info.height, 2);
    // The answer describes the image as it would be read, not as it is stored: 4-bit pixels widen
    // to one byte each. Hence 7 bytes a row below, where the file's own row takes 4.
    EXPECT_EQ(info.depth, 8);
    EXPECT_EQ(info.type, kImageTypeIndexed);
    EXPECT_EQ(info.rowBytes, 7);

    // The name ends in .bmp but the contents begin like a GIF, so the signature must decide and
    // the answer is 0.
    const std::string other = vl::test::WriteBytes(Path("other.bmp"), CodecBytes{'G', 'I', 'F', '8', '9', 'a'});
    file = _lopen(other.c_str(), OF_READ);
    EXPECT_EQ(ReadBmpImageInfo(file, &info), 0);
    _lclose(file);
}

// ---- Writing -------------------------------------------------------------------------

TEST_F(BmpCodecTest, WritesHeadersStridesAndResolution)
{
    CodecBytes pixels = vl::test::PatternBytes(3 * 2 * 3, 5);
    TestImage rgb(vl::test::MakeImageWithPixels(24, kImageTypeRgb, 3, 2, pixels, 96));
    int16_t status = 0;
    const CodecBytes file = Save(rgb.get(), 0, &status);
    ASSERT_EQ(status, 0);
    // Three pixels are 9 bytes, padded to a stride of 12, so the file is 14 + 40 + 24 = 78 bytes,
    // with no colour table at 24 bits.
    ASSERT_EQ(file.size(), 14u + 40 + 2 * 12);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // Offsets below 14 lie in the file header and those from 14 on in the information header. The
    // pixel offset at 10 is 54, the two headers together.
    EXPECT_EQ(LeAt(file, 2, 4), file.size());
    EXPECT_EQ(LeAt(file, 10, 4), 54u);
    EXPECT_EQ(LeAt(file, 14, 4), 40u);
    EXPECT_EQ(LeAt(file, 18, 4), 3u);
    EXPECT_EQ(LeAt(file, 22, 4), 2u);
    EXPECT_EQ(LeAt(file, 26, 2), 1u);
    EXPECT_EQ(LeAt(file, 28, 2), 24u);
    EXPECT_EQ(LeAt(file, 30, 4), 0u);
    EXPECT_EQ(LeAt(file, 34, 4), 24u); // stride 12 x 2 rows
    EXPECT_EQ(LeAt(file, 38, 4), 3799u);
    EXPECT_EQ(LeAt(file, 42, 4), 3799u);
    EXPECT_EQ(LeAt(file, 46, 4), 0u);
    // The bottom row first, blue first, padded with zeros.
    EXPECT_EQ(file[54], pixels[9 + 2]);
    // The bottom row begins at pixels[9] with its red, which lands third in the file after blue
    // and green.
    EXPECT_EQ(file[56], pixels[9]);
    EXPECT_EQ(file[54 + 9], 0);
    // One stride further on comes the top row, again with its blue byte, pixels[2], first.
    EXPECT_EQ(file[54 + 12], pixels[2]);

    TestImage dot(vl::test::MakeImageWithPixels(1, kImageTypeBitmap, 1, 1, CodecBytes{255}));
    const CodecBytes bilevel = Save(dot.get(), 0, &status);
    ASSERT_EQ(status, 0);
    // A single pixel still takes a full 4-byte row, after two 4-byte colour entries: 66 bytes in
    // all.
    ASSERT_EQ(bilevel.size(), 14u + 40 + 8 + 4);
    EXPECT_EQ(LeAt(bilevel, 28, 2), 1u);
    EXPECT_EQ(LeAt(bilevel, 34, 4), 4u); // stride 4
    EXPECT_EQ(LeAt(bilevel, 46, 4), 2u);
    EXPECT_EQ(LeAt(bilevel, 54, 4), 0x000000u);  // black
    EXPECT_EQ(LeAt(bilevel, 58, 4), 0xFFFFFFu);  // white
    // The leftmost pixel is the highest bit, so one white pixel is 0x80 and the unused bits stay
    // 0.
    EXPECT_EQ(bilevel[62], 0x80);
}

TEST_F(BmpCodecTest, WrittenFilesReadBackAsTheyWere)
{
    // The first two fields describe the image in memory and fileBits the depth the writer should
    // choose for it. The two differ in the 4-bit case, where an 8-bit image has a palette small
    // enough for nibbles.
    struct Case {
        int depth;
        int type;
        int fileBits;
    } cases[] = {
        {24, kImageTypeRgb, 24},
        {8, kImageTypeGrey, 8},
        {8, kImageTypeIndexed, 8},
        {8, kImageTypeIndexed, 4}, // a palette of 16 entries
        {1, kImageTypeBitmap, 1},
    };
    for (const Case& c : cases) {
        // A width of 11 needs padding at each depth: rows of 33, 11, 6 and 2 bytes grow to 36, 12,
        // 8 and 4. A wrong stride would shift the rows after the first.
        const int width = 11, height = 5;
        CodecBytes pixels = vl::test::PatternBytes(static_cast<size_t>(width) * height * (c.depth == 24 ? 3 : 1), 9);
        if (c.depth == 1)
            for (uint8_t& p : pixels)
                p = p & 1 ? 255 : 0;
        // Indices must stay below the 16 palette entries, or they would not fit a nibble.
        if (c.fileBits == 4)
            for (uint8_t& p : pixels)
                p &= 15;
        TestImage image(vl::test::MakeImageWithPixels(c.depth, c.type, width, height, pixels, 300));
        if (c.type == kImageTypeIndexed) {
            // This count is what tells the two indexed cases apart for the writer.
            image->palette.count = static_cast<uint16_t>(c.fileBits == 4 ? 16 : 256);
            // The three channels run differently, so swapped channels show and the palette cannot
            // pass for a grey ramp. Entry 40 is 40, 215 and 280 - 256 = 24.
            for (int i = 0; i < 256; ++i) {
                image->palette.entries[i][0] = static_cast<uint8_t>(i);
                image->palette.entries[i][1] = static_cast<uint8_t>(255 - i);
                image->palette.entries[i][2] = static_cast<uint8_t>(i * 7);
            }
        }
        int16_t status = 0;
        const CodecBytes file = Save(image.get(), 0, &status);
        ASSERT_EQ(status, 0) << c.fileBits;
        EXPECT_EQ(LeAt(file, 28, 2), static_cast<uint32_t>(c.fileBits));
        TestImage back = vl::test::ReadImageFile(Path("out.bmp"), &status);
        ASSERT_EQ(status, 0) << c.fileBits;
        EXPECT_EQ(back->type, c.type) << c.fileBits;
        EXPECT_EQ(back->xResolution, 300);
        EXPECT_EQ(vl::test::PlanePixels(back->planes[0]), pixels) << c.fileBits;
        if (c.type == kImageTypeIndexed) {
            // The comparison covers just the entries read back, at three bytes each.
            EXPECT_EQ(std::memcmp(back->palette.entries, image->palette.entries, 3u * back->palette.count), 0);
        }
    }
}

TEST_F(BmpCodecTest, WallpaperCodeWritesBmp)
{
    TestImage image(MakeFilledImage(24, kImageTypeRgb, 2, 2, 33));
    int16_t status = 0;
    const CodecBytes file = vl::test::SaveImageFile(image.get(), Path("wallpaper.bmp"), 0, &status,
                                                    kFileTypeBmpWallpaper);
    ASSERT_EQ(status, 0);
    // Two pixels are 6 bytes, padded to 8, so the file is 70 bytes. The bytes are an ordinary BMP;
    // only the type code differs, and the save must leave it in the image.
    ASSERT_EQ(file.size(), 14u + 40 + 2 * 8);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[54], 33);
    EXPECT_EQ(image->fileType, kFileTypeBmpWallpaper);
}

TEST_F(BmpCodecTest, ReductionOptionsWriteEightBitsWithTheReductionPalette)
{
    CodecBytes pixels;
    // Four colours, repeated in both rows. The second, 0, 51, 102, has channels that 5 bits cannot
    // hold exactly, so it shows the rounding to cells.
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 51, 102}, {255, 255, 255}, {0, 0, 0}};
    for (int i = 0; i < 8; ++i)
        pixels.insert(pixels.end(), colours[i % 4], colours[i % 4] + 3);
    TestImage image(vl::test::MakeImageWithPixels(24, kImageTypeRgb, 4, 2, pixels));
    int16_t status = 0;
    const CodecBytes file = Save(image.get(), 0x1000, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(LeAt(file, 28, 2), 8u);
    EXPECT_EQ(LeAt(file, 46, 4), 256u);
    // The table is written with all 256 entries, 1024 bytes, though the picture has four colours;
    // rows of 4 pixels need no padding.
    ASSERT_EQ(file.size(), 14u + 40 + 1024 + 2 * 4);
    // Each pixel is the palette entry of its colour's 5-5-5 cell: the
    // adaptive palette of four cells is the four cell values, a cell value
    // c standing for (c << 3) | (c >> 2).
    const auto cellValue = [](uint8_t v) { return static_cast<uint8_t>(((v >> 3) << 3) | (v >> 5)); };
    // For 51 the cell is 51 >> 3 = 6 and the expected value 48 | 1 = 49; for 102 it is 12, giving
    // 96 | 3 = 99. 0 and 255 come out unchanged.
    for (int i = 0; i < 8; ++i) {
        const int row = i / 4, x = i % 4;
        // Rows are stored bottom first, so picture row 0 is the second in the file: its pixel 1
        // lies at 1078 + 4 + 1 = 1083. Looking the index up in the file's own table keeps the test
        // independent of the palette's order.
        const uint8_t index = file[14 + 40 + 1024 + (1 - row) * 4 + x];
        const size_t entry = 54 + 4u * index;
        EXPECT_EQ(file[entry + 2], cellValue(colours[x][0])) << i;
        EXPECT_EQ(file[entry + 1], cellValue(colours[x][1])) << i;
        EXPECT_EQ(file[entry], cellValue(colours[x][2])) << i;
    }
    // The palette built for this save must not remain set once the save is over.
    EXPECT_EQ(GetReductionPalette(), nullptr);

    // 0x400 chooses the same 8-bit form (the pattern dither may move a
    // colour to a neighbour of the cube).
    const CodecBytes patterned = Save(image.get(), 0x400, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(LeAt(patterned, 28, 2), 8u);
    EXPECT_EQ(patterned.size(), 14u + 40 + 1024 + 2 * 4);
}

TEST_F(BmpCodecTest, PackedBitmapsInMemoryLeaveOutTheFileHeader)
{
    CodecBytes pixels = vl::test::PatternBytes(5 * 3, 3);
    TestImage grey(vl::test::MakeImageWithPixels(8, kImageTypeGrey, 5, 3, pixels));
    int16_t status = 0;
    const CodecBytes packed = vl::test::SaveImageToMemory(grey.get(), 0, &status);
    ASSERT_EQ(status, 0);
    // Five pixels are padded to 8, and the block starts directly with the 40-byte header: 40 +
    // 1024 + 24 = 1088 bytes. Fields sit 14 bytes lower than in a file, so the colour count is at
    // 32, not 46.
    ASSERT_EQ(packed.size(), 40u + 1024 + 3 * 8);
    EXPECT_EQ(LeAt(packed, 0, 4), 40u);
    EXPECT_EQ(LeAt(packed, 4, 4), 5u);
    EXPECT_EQ(LeAt(packed, 32, 4), 256u);
    EXPECT_EQ(packed[40 + 1024], pixels[10]); // the bottom row first
    TestImage back = vl::test::ReadBmpFromMemory(packed, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(back->type, kImageTypeGrey);
    EXPECT_EQ(vl::test::PlanePixels(back->planes[0]), pixels);
}

TEST_F(BmpCodecTest, DeviceBitmapsInMemoryHaveTheShortHeaderAndRowsInOrder)
{
    CodecBytes pixels = vl::test::PatternBytes(5 * 2, 4);
    TestImage grey(vl::test::MakeImageWithPixels(8, kImageTypeGrey, 5, 2, pixels));
    int16_t status = 0;
    const CodecBytes bitmap = vl::test::SaveImageToMemory(grey.get(), kCodecOptionDeviceBitmap, &status);
    ASSERT_EQ(status, 0);
    // This form has a 24-byte header and no colour table, so the pixels start at 24.
    ASSERT_EQ(bitmap.size(), 24u + 2 * 8);
    EXPECT_EQ(LeAt(bitmap, 0, 4), 0u);
    EXPECT_EQ(LeAt(bitmap, 4, 4), 5u);
    EXPECT_EQ(LeAt(bitmap, 8, 4), 2u);
    EXPECT_EQ(LeAt(bitmap, 12, 4), 5u);
    EXPECT_EQ(LeAt(bitmap, 16, 2), 1u);
    EXPECT_EQ(LeAt(bitmap, 18, 2), 8u);
    EXPECT_EQ(LeAt(bitmap, 20, 4), 0u);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.begin() + 5, bitmap.begin() + 24));
    // The rows stand 8 bytes apart, so the second starts at 24 + 8 = 32. The top row comes first
    // here, unlike in the packed form.
    EXPECT_TRUE(std::equal(pixels.begin() + 5, pixels.end(), bitmap.begin() + 32));
}

TEST_F(BmpCodecTest, AFullDiskFailsTheSaveWithAWriteFailure)
{
    TestImage image(MakeFilledImage(24, kImageTypeRgb, 64, 64, 9));
    // Writes to /dev/full fail for want of space, which brings about a full disk without filling
    // one. Systems without the device skip the test.
    const HFILE full = _lopen("/dev/full", OF_WRITE);
    if (full == HFILE_ERROR)
        GTEST_SKIP() << "no /dev/full";
    // The image is set up by hand because the save has to go to a handle that is already open, not
    // to a new file. The test opened the handle and closes it itself.
    image->fileType = kFileTypeBmp;
    image->formatOptions = 0;
    image->codecHandle = full;
    EXPECT_EQ(SaveImageByType(image.get(), nullptr, kSaveImageAsIs), -7003);
    _lclose(full);
    EXPECT_TRUE(vl::test::CodecReports().empty());
}

} // namespace
