// The PICT writer through the codec frame: the bytes of a whole picture,
// each pixel form with its header fields and colour table read back by our
// reader, the second writer (code 12), thumbnails, embedded pictures in a
// file and in memory, and the writes that fail.
#include "formats/tests/CodecFrameTestSupport.h"

#include "formats/codec/FormatOptionBits.h"
#include "formats/codec/PictCodec.h"
#include "formats/testsupport/CodecTestSupport.h"

#include <functional>

namespace {

using vl::test::CodecBytes;
using vl::test::TestImage;

void PictWPutBe(CodecBytes& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PictWPutRect(CodecBytes& out, int bottom, int right)
{
    for (int v : {0, 0, bottom, right})
        PictWPutBe(out, static_cast<uint16_t>(v), 2);
}

uint32_t PictWBeAt(const CodecBytes& b, size_t offset, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | b.at(offset + i);
    return v;
}

// What a picture we wrote says at its fixed places, from the picture's
// start (its size word).
struct PictWFields {
    uint16_t opcode = 0;
    uint16_t rowBytes = 0;
    int bottom = 0, right = 0;
    uint16_t packType = 0, pixelType = 0, pixelSize = 0, cmpCount = 0, cmpSize = 0;
    std::vector<std::array<uint16_t, 3>> table;
};

PictWFields PictWFieldsOf(const CodecBytes& file, size_t start = 512)
{
    PictWFields f;
    f.opcode = static_cast<uint16_t>(PictWBeAt(file, start + 52, 2));
    const size_t pixMap = start + (f.opcode == 0x9A ? 58 : 54);
    f.rowBytes = static_cast<uint16_t>(PictWBeAt(file, pixMap, 2));
    f.bottom = static_cast<int>(PictWBeAt(file, pixMap + 6, 2));
    f.right = static_cast<int>(PictWBeAt(file, pixMap + 8, 2));
    f.packType = static_cast<uint16_t>(PictWBeAt(file, pixMap + 12, 2));
    f.pixelType = static_cast<uint16_t>(PictWBeAt(file, pixMap + 26, 2));
    f.pixelSize = static_cast<uint16_t>(PictWBeAt(file, pixMap + 28, 2));
    f.cmpCount = static_cast<uint16_t>(PictWBeAt(file, pixMap + 30, 2));
    f.cmpSize = static_cast<uint16_t>(PictWBeAt(file, pixMap + 32, 2));
    if (f.opcode == 0x98) {
        const size_t table = pixMap + 46;
        const uint32_t entries = PictWBeAt(file, table + 6, 2) + 1;
        for (uint32_t i = 0; i < entries; ++i) {
            const size_t e = table + 8 + 8 * i;
            EXPECT_EQ(PictWBeAt(file, e, 2), i);
            f.table.push_back({static_cast<uint16_t>(PictWBeAt(file, e + 2, 2)),
                               static_cast<uint16_t>(PictWBeAt(file, e + 4, 2)),
                               static_cast<uint16_t>(PictWBeAt(file, e + 6, 2))});
        }
    }
    return f;
}

class PictWriterTest : public vl::test::CodecEngineTest {
protected:
    CodecBytes Save(ImageDescriptorRecord* image, uint32_t options, int16_t* status, int16_t code = kFileTypePict)
    {
        return vl::test::SaveImageFile(image, Path("out.pct"), options, status, code);
    }
    TestImage ReadBack(int16_t* status)
    {
        return vl::test::ReadImageFile(Path("out.pct"), status, kFileTypePict);
    }
};

TEST_F(PictWriterTest, ADirectPictureIsWrittenFieldByField)
{
    // 100 x 50 at 150 dpi, each row one colour, so every plane of a row
    // packs into one run.
    constexpr int kWidth = 100;
    constexpr int kHeight = 50;
    CodecBytes pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels.insert(pixels.end(), {static_cast<uint8_t>(y * 5), static_cast<uint8_t>(255 - y),
                                         static_cast<uint8_t>(y * 7 % 256)});
    TestImage image(vl::test::MakeImageWithPixels(24, kImageTypeRgb, kWidth, kHeight, pixels, 150));
    int16_t status = 0;
    const CodecBytes file = Save(image.get(), 0, &status);
    ASSERT_EQ(status, 0);

    CodecBytes expected(512, 0);
    PictWPutBe(expected, 0, 2);       // the size, checked below
    PictWPutRect(expected, 24, 48);   // picFrame in points
    PictWPutBe(expected, 0x0011, 2);
    PictWPutBe(expected, 0x02FF, 2);
    PictWPutBe(expected, 0x0C00, 2);
    PictWPutBe(expected, 0xFFFE, 2);
    PictWPutBe(expected, 0, 2);
    PictWPutBe(expected, 150u << 16, 4);
    PictWPutBe(expected, 150u << 16, 4);
    PictWPutRect(expected, 50, 100);  // srcRect in pixels
    PictWPutBe(expected, 0, 4);
    PictWPutBe(expected, 0x0001, 2);  // the clip region
    PictWPutBe(expected, 10, 2);
    PictWPutRect(expected, 50, 100);
    PictWPutBe(expected, 0x009A, 2);
    PictWPutBe(expected, 0xFF, 4);    // baseAddr
    PictWPutBe(expected, 400 | 0x8000, 2);
    PictWPutRect(expected, 50, 100);
    PictWPutBe(expected, 0, 2);       // pmVersion
    PictWPutBe(expected, 4, 2);       // packType: planes
    PictWPutBe(expected, 0, 4);
    PictWPutBe(expected, 150u << 16, 4);
    PictWPutBe(expected, 150u << 16, 4);
    for (uint16_t v : {16, 32, 3, 8})
        PictWPutBe(expected, v, 2);
    expected.insert(expected.end(), 12, 0);
    PictWPutRect(expected, 50, 100);
    PictWPutRect(expected, 50, 100);
    PictWPutBe(expected, 0, 2);
    for (int y = 0; y < kHeight; ++y) {
        PictWPutBe(expected, 6, 2); // two-byte counts: rows of 400 bytes
        for (int c = 0; c < 3; ++c)
            expected.insert(expected.end(), {static_cast<uint8_t>(1 - 100), pixels[static_cast<size_t>(y) * 300 + c]});
    }
    if ((expected.size() - 512) % 2 != 0)
        expected.push_back(0);
    PictWPutBe(expected, 0x00FF, 2);
    const size_t size = expected.size() - 512;
    expected[512] = static_cast<uint8_t>(size >> 8);
    expected[513] = static_cast<uint8_t>(size);
    EXPECT_EQ(file, expected);

    TestImage back = ReadBack(&status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(back->planes[0].xResolution, 150);
    EXPECT_EQ(vl::test::PlanePixels(back->planes[0]), pixels);
}

// An image of the depth and type with pixels the form can hold exactly.
TestImage PictWSource(int depth, int type, int width, int height)
{
    CodecBytes pixels = vl::test::PatternBytes(static_cast<size_t>(width) * height * vl::test::BytesOfDepth(depth), 77);
    for (size_t i = 0; i < pixels.size(); ++i) {
        uint8_t& p = pixels[i];
        if (depth == 1)
            p = (p & 1) ? 255 : 0;
        else if (type == kImageTypeGrey16)
            p = static_cast<uint8_t>(p / 16 * 17);
        else if (type == kImageTypeRgbFive)
            p = static_cast<uint8_t>((p & 0xF8) | (p >> 5));
        else if (type == kImageTypeIndexed)
            p = static_cast<uint8_t>(p % 7);
        if (i % 11 < 4) // some runs
            p = pixels[i - i % 11];
    }
    TestImage image(vl::test::MakeImageWithPixels(depth, type, width, height, pixels, 96));
    if (image && type == kImageTypeIndexed) {
        image->palette.count = 7;
        for (int i = 0; i < 7; ++i) {
            image->palette.entries[i][0] = static_cast<uint8_t>(i * 40);
            image->palette.entries[i][1] = static_cast<uint8_t>(255 - i * 30);
            image->palette.entries[i][2] = static_cast<uint8_t>(i * i * 5);
        }
    }
    return image;
}

TEST_F(PictWriterTest, EachFormHasItsFieldsAndTableAndReadsBack)
{
    struct Case {
        const char* what;
        int depth;
        int type;
        int width;
        int16_t code;
        uint16_t opcode;
        uint16_t pixelSize;
        uint16_t rowBytes;
        uint16_t packType;
        size_t entries;
        int readType; // what our reader makes of it
    } cases[] = {
        {"bitmap of width 17", 1, kImageTypeBitmap, 17, kFileTypePict, 0x98, 1, 4, 0, 2, kImageTypeBitmap},
        {"grey", 8, kImageTypeGrey, 9, kFileTypePict, 0x98, 8, 10, 0, 256, kImageTypeGrey},
        {"16 greys", 8, kImageTypeGrey16, 9, kFileTypePict, 0x98, 4, 6, 0, 16, kImageTypeGrey16},
        {"indexed", 8, kImageTypeIndexed, 9, kFileTypePict, 0x98, 8, 10, 0, 256, kImageTypeIndexed},
        {"five bits a component", 24, kImageTypeRgbFive, 9, kFileTypePict, 0x9A, 16, 18, 0, 0, kImageTypeRgbFive},
        {"rgb", 24, kImageTypeRgb, 9, kFileTypePict, 0x9A, 32, 36, 4, 0, kImageTypeRgb},
        {"grey, code 12", 8, kImageTypeGrey, 9, kFileTypePictSecondWriter, 0x98, 8, 10, 0, 256, kImageTypeGrey},
        {"16 greys, code 12: 8 bits", 8, kImageTypeGrey16, 9, kFileTypePictSecondWriter, 0x98, 8, 10, 0, 256,
         kImageTypeGrey},
        {"five bits, code 12: 32 bits", 24, kImageTypeRgbFive, 9, kFileTypePictSecondWriter, 0x9A, 32, 36, 4, 0,
         kImageTypeRgb},
        // Rows below 8 bytes are packed and counted too.
        {"narrow grey", 8, kImageTypeGrey, 5, kFileTypePict, 0x98, 8, 6, 0, 256, kImageTypeGrey},
        {"narrow five bits", 24, kImageTypeRgbFive, 3, kFileTypePict, 0x9A, 16, 6, 0, 0, kImageTypeRgbFive},
        {"wide rgb rows take two-byte counts", 24, kImageTypeRgb, 70, kFileTypePict, 0x9A, 32, 280, 4, 0,
         kImageTypeRgb},
    };
    for (const Case& c : cases) {
        TestImage image = PictWSource(c.depth, c.type, c.width, 5);
        ASSERT_TRUE(image) << c.what;
        int16_t status = 0;
        const CodecBytes file = Save(image.get(), 0, &status, c.code);
        ASSERT_EQ(status, 0) << c.what;
        const PictWFields f = PictWFieldsOf(file);
        EXPECT_EQ(f.opcode, c.opcode) << c.what;
        EXPECT_EQ(f.pixelSize, c.pixelSize) << c.what;
        EXPECT_EQ(f.cmpSize, c.pixelSize == 32 ? 8 : (c.pixelSize == 16 ? 5 : c.pixelSize)) << c.what;
        EXPECT_EQ(f.cmpCount, c.opcode == 0x9A ? 3 : 1) << c.what;
        EXPECT_EQ(f.pixelType, c.opcode == 0x9A ? 16 : 0) << c.what;
        EXPECT_EQ(f.rowBytes, c.rowBytes | 0x8000) << c.what;
        EXPECT_EQ(f.packType, c.packType) << c.what;
        EXPECT_EQ(f.right, c.width) << c.what;
        ASSERT_EQ(f.table.size(), c.entries) << c.what;
        // Stored values are inverted: value v is the colour of 255 - v
        // (15 - v, 1 - v).
        for (size_t v = 0; v < f.table.size(); ++v) {
            const size_t index = f.table.size() - 1 - v;
            std::array<uint16_t, 3> colour;
            if (c.type == kImageTypeIndexed) {
                for (int k = 0; k < 3; ++k)
                    colour[k] = static_cast<uint16_t>(image->palette.entries[index][k] * 257);
            } else {
                colour.fill(static_cast<uint16_t>(index * (0xFFFF / (f.table.size() - 1))));
            }
            EXPECT_EQ(f.table[v], colour) << c.what << ", entry " << v;
        }

        TestImage back = ReadBack(&status);
        ASSERT_EQ(status, 0) << c.what;
        EXPECT_EQ(back->type, c.readType) << c.what;
        EXPECT_EQ(back->planes[0].xResolution, 96) << c.what;
        // An indexed picture reads with its table in file order, so the
        // indices and the palette come back reversed, to the same colours.
        if (c.type == kImageTypeIndexed) {
            EXPECT_EQ(vl::test::ImageAsRgb(*back), vl::test::ImageAsRgb(*image)) << c.what;
        } else {
            EXPECT_EQ(vl::test::PlanePixels(back->planes[0]), vl::test::PlanePixels(image->planes[0])) << c.what;
        }
    }
}

TEST_F(PictWriterTest, ReducedColoursTakeTheReductionPaletteAndIndexedCode12GoesOutAsGreys)
{
    // Web colours; the adaptive reduction palette holds the value of each
    // one's 5-5-5 cell, (c << 3) | (c >> 2) for cell c.
    CodecBytes pixels;
    for (int i = 0; i < 24; ++i)
        pixels.insert(pixels.end(), {static_cast<uint8_t>(i % 6 * 51), static_cast<uint8_t>(i / 6 * 51),
                                     static_cast<uint8_t>(255 - i % 4 * 51)});
    for (int16_t code : {kFileTypePict, kFileTypePictSecondWriter}) {
        TestImage image(vl::test::MakeImageWithPixels(24, kImageTypeRgb, 8, 3, pixels));
        int16_t status = 0;
        const CodecBytes file = Save(image.get(), 0x1000, &status, code); // the six-level cube, undithered
        ASSERT_EQ(status, 0) << code;
        const PictWFields f = PictWFieldsOf(file);
        EXPECT_EQ(f.opcode, 0x98) << code;
        EXPECT_EQ(f.pixelSize, 8) << code;
        EXPECT_EQ(f.table.size(), 256u) << code;
        TestImage back = ReadBack(&status);
        ASSERT_EQ(status, 0) << code;
        EXPECT_EQ(back->type, kImageTypeIndexed) << code;
        CodecBytes cells = pixels;
        for (uint8_t& v : cells)
            v = static_cast<uint8_t>(((v >> 3) << 3) | (v >> 5));
        EXPECT_EQ(vl::test::ImageAsRgb(*back), cells) << code;
    }

    // The second writer's 8-bit table is a grey ramp: an indexed image
    // goes out as the greys of its colours.
    TestImage indexed(vl::test::MakeImageWithPixels(8, kImageTypeIndexed, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0}));
    indexed->palette.count = 4;
    const uint8_t greys[4] = {10, 200, 90, 255};
    for (int i = 0; i < 4; ++i)
        std::memset(indexed->palette.entries[i], greys[i], 3);
    int16_t status = 0;
    Save(indexed.get(), 0, &status, kFileTypePictSecondWriter);
    ASSERT_EQ(status, 0);
    TestImage back = ReadBack(&status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(back->type, kImageTypeGrey);
    EXPECT_EQ(vl::test::PlanePixels(back->planes[0]), (CodecBytes{10, 200, 90, 255, 255, 90, 200, 10}));
}

TEST_F(PictWriterTest, AThumbnailIsA120PixelPageTheImageIsScaledInto)
{
    // Left half red, right half blue; greys likewise dark and light.
    struct Case {
        int depth;
        int type;
        uint16_t pixelSize;
    } cases[] = {{24, kImageTypeRgb, 32}, {8, kImageTypeGrey, 8}, {1, kImageTypeBitmap, 8}};
    for (const Case& c : cases) {
        const int bytes = vl::test::BytesOfDepth(c.depth);
        CodecBytes pixels;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                for (int k = 0; k < bytes; ++k)
                    pixels.push_back(bytes == 3 ? (x < 20 ? (k == 0 ? 255 : 0) : (k == 2 ? 255 : 0))
                                                : (x < 20 ? 0 : 255));
        TestImage image(vl::test::MakeImageWithPixels(c.depth, c.type, 40, 30, pixels));
        int16_t status = 0;
        const CodecBytes file = Save(image.get(), kPictOptionThumbnail, &status);
        ASSERT_EQ(status, 0) << c.depth;
        const PictWFields f = PictWFieldsOf(file);
        EXPECT_EQ(f.pixelSize, c.pixelSize) << c.depth;
        EXPECT_EQ(f.right, 120) << c.depth;
        EXPECT_EQ(f.bottom, 120) << c.depth;
        TestImage back = ReadBack(&status);
        ASSERT_EQ(status, 0) << c.depth;
        ASSERT_EQ(back->width, 120);
        ASSERT_EQ(back->height, 120);
        const CodecBytes rgb = vl::test::ImageAsRgb(*back);
        // A row through the middle: the left end as the image's left, the
        // right end as its right.
        const size_t row = 60 * 120 * 3;
        const CodecBytes left(rgb.begin() + row, rgb.begin() + row + 3);
        const CodecBytes right(rgb.begin() + row + 119 * 3, rgb.begin() + row + 120 * 3);
        EXPECT_EQ(left, bytes == 3 ? CodecBytes({255, 0, 0}) : CodecBytes({0, 0, 0})) << c.depth;
        EXPECT_EQ(right, bytes == 3 ? CodecBytes({0, 0, 255}) : CodecBytes({255, 255, 255})) << c.depth;
    }

    // The codes written as PICT write the same thumbnail as code 4.
    TestImage pattern = PictWSource(24, kImageTypeRgb, 40, 30);
    int16_t written = 0;
    const CodecBytes asPict = Save(pattern.get(), kPictOptionThumbnail, &written);
    ASSERT_EQ(written, 0);
    const CodecBytes asAlias = Save(pattern.get(), kPictOptionThumbnail, &written, 15);
    ASSERT_EQ(written, 0);
    EXPECT_TRUE(asAlias == asPict);

    // The second writer has no thumbnails.
    TestImage image = PictWSource(24, kImageTypeRgb, 9, 4);
    int16_t status = 0;
    const CodecBytes file = Save(image.get(), kPictOptionThumbnail, &status, kFileTypePictSecondWriter);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(PictWFieldsOf(file).right, 9);
}

TEST_F(PictWriterTest, AnEmbeddedPictureStartsWhereTheFileStandsAndReadsFromFileOrMemory)
{
    TestImage image = PictWSource(8, kImageTypeGrey, 13, 6);
    const CodecBytes expected = vl::test::PlanePixels(image->planes[0]);
    // The picture follows 37 bytes of its holder's own: an odd start.
    const std::string path = Path("holder.bin");
    const CodecBytes prefix(37, 0xA5);
    vl::test::WriteBytes(path, prefix);
    HFILE file = _lopen(path.c_str(), OF_READWRITE);
    ASSERT_NE(file, HFILE_ERROR);
    ASSERT_EQ(SeekFile64(file, 0, FILE_END), 37);
    image->fileType = kFileTypePict;
    image->formatOptions = static_cast<int32_t>(kPictOptionEmbedded);
    image->codecHandle = file;
    ASSERT_EQ(SaveImageByType(image.get(), nullptr, kSaveImageAsIs), 0);
    _lclose(file);
    const CodecBytes holder = vl::test::ReadBytes(path);
    ASSERT_TRUE(std::equal(prefix.begin(), prefix.end(), holder.begin()));
    const CodecBytes picture(holder.begin() + 37, holder.end());
    // The size word counts the whole picture, which ends on an even offset
    // from its start with the end opcode.
    EXPECT_EQ(PictWBeAt(picture, 0, 2), picture.size());
    EXPECT_EQ(picture.size() % 2, 0u);
    EXPECT_EQ(PictWBeAt(picture, picture.size() - 2, 2), 0x00FFu);
    EXPECT_EQ(PictWFieldsOf(picture, 0).right, 13);

    // Read from the holder at the picture's position.
    file = _lopen(path.c_str(), OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    ASSERT_EQ(SeekFile64(file, 37, FILE_BEGIN), 37);
    TestImage fromFile(AllocateImageDescriptor());
    fromFile->fileType = kFileTypePict;
    fromFile->formatOptions = static_cast<int32_t>(kPictOptionEmbedded);
    fromFile->codecHandle = file;
    ASSERT_EQ(OpenImageAndAllocate(fromFile.get()), 0);
    ASSERT_EQ(ReadOpenedImage(fromFile.get()), 0);
    _lclose(file);
    EXPECT_EQ(vl::test::PlanePixels(fromFile->planes[0]), expected);

    // Read from a block in memory with no file: the picture as it lies in
    // memory, the opcodes from byte 10.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, picture.size());
    ASSERT_NE(block, nullptr);
    std::memcpy(GlobalLock(block), picture.data(), picture.size());
    GlobalUnlock(block);
    ASSERT_NE(AttachMemoryStream(block, static_cast<uint32_t>(picture.size())), nullptr);
    TestImage fromMemory(AllocateImageDescriptor());
    fromMemory->fileType = kFileTypePict;
    fromMemory->formatOptions = static_cast<int32_t>(kPictOptionEmbedded);
    fromMemory->codecHandle = HFILE_ERROR;
    EXPECT_EQ(OpenImageAndAllocate(fromMemory.get()), 0);
    EXPECT_EQ(ReadOpenedImage(fromMemory.get()), 0);
    EXPECT_EQ(vl::test::PlanePixels(fromMemory->planes[0]), expected);
    // A block cut inside the rows opens but fails while reading.
    g_memoryStream.size = static_cast<uint32_t>(picture.size() - 20);
    TestImage cut(AllocateImageDescriptor());
    cut->fileType = kFileTypePict;
    cut->formatOptions = static_cast<int32_t>(kPictOptionEmbedded);
    cut->codecHandle = HFILE_ERROR;
    EXPECT_EQ(OpenImageAndAllocate(cut.get()), 0);
    EXPECT_EQ(ReadOpenedImage(cut.get()), kStatusAlreadyReported);
    GlobalFree(DetachMemoryStream());
}

TEST_F(PictWriterTest, FailedWritesAndRowsTooLongGive7003)
{
    // Planes of 8192 pixels make a 32768-byte row.
    TestImage wide(MakeFilledImage(24, kImageTypeRgb, 8192, 1, 7));
    int16_t status = 0;
    const CodecBytes written = Save(wide.get(), 0, &status);
    EXPECT_EQ(status, kStatusWriteFailed);
    EXPECT_TRUE(written.empty());
    TestImage widest(MakeFilledImage(24, kImageTypeRgb, 8191, 1, 7));
    Save(widest.get(), 0, &status);
    EXPECT_EQ(status, 0);

    const HFILE full = _lopen("/dev/full", OF_WRITE);
    if (full == HFILE_ERROR)
        GTEST_SKIP() << "no /dev/full";
    TestImage image = PictWSource(24, kImageTypeRgb, 300, 40);
    image->fileType = kFileTypePict;
    image->formatOptions = 0;
    image->codecHandle = full;
    EXPECT_EQ(SaveImageByType(image.get(), nullptr, kSaveImageAsIs), kStatusWriteFailed);
    _lclose(full);
}

} // namespace

// The picture frame is the picture's size in points. A tiny picture at a
// fine resolution still has a frame of at least one point (an empty frame
// is an empty picture to other readers), and a wide one at a coarse
// resolution stops at the largest coordinate instead of wrapping round to a
// frame whose right lies left of its left, which no reader, ours included,
// takes.
TEST_F(PictWriterTest, TheFrameIsNeverEmptyNorWrapsRound)
{
    struct Case {
        int width, height, dpi;
        int frameBottom, frameRight;
    } cases[] = {
        {100, 50, 150, 24, 48},    // the plain conversion
        {1, 1, 150, 1, 1},         // would be 0 x 0
        {3, 2, 300, 1, 1},         // would be 0 x 0
        {129, 2, 150, 1, 61},      // would be 0 high
        {600, 10, 1, 720, 32767}, // 43,200 points would wrap round
        {20, 1000, 2, 32767, 720}, // 36,000 likewise
    };
    const bool magick = vl::test::RunCommand("command -v convert-im6.q16");
    for (const Case& t : cases) {
        SCOPED_TRACE(std::to_string(t.width) + " x " + std::to_string(t.height) + " at " + std::to_string(t.dpi));
        for (int depth : {1, 8, 24}) {
            SCOPED_TRACE(depth);
            const int type = depth == 1 ? kImageTypeBitmap : depth == 8 ? kImageTypeGrey : kImageTypeRgb;
            CodecBytes pixels = vl::test::PatternBytes(
                static_cast<size_t>(t.width) * t.height * vl::test::BytesOfDepth(depth), 3);
            if (depth == 1)
                for (uint8_t& p : pixels)
                    p = p & 1 ? 255 : 0;
            TestImage image(vl::test::MakeImageWithPixels(depth, type, t.width, t.height, pixels,
                                                          static_cast<uint16_t>(t.dpi)));
            ASSERT_TRUE(image);
            int16_t status = 0;
            const CodecBytes file = Save(image.get(), 0, &status);
            ASSERT_EQ(status, 0);
            EXPECT_EQ(PictWBeAt(file, 514, 4), 0u); // top, left
            EXPECT_EQ(static_cast<int>(PictWBeAt(file, 518, 2)), t.frameBottom);
            EXPECT_EQ(static_cast<int>(PictWBeAt(file, 520, 2)), t.frameRight);

            TestImage back = ReadBack(&status);
            ASSERT_EQ(status, 0);
            EXPECT_EQ(vl::test::PlanePixels(back->planes[0]), pixels);
            // ImageMagick reads the pictures that were empty before; it
            // takes rows of fewer than 8 bytes for unpacked ones (ours are
            // packed) and sizes its canvas by the frame, so it is asked
            // about wider rows at fine resolutions only.
            const int rowBytes = depth == 1 ? ((t.width + 7) / 8 + 1) & ~1
                                 : depth == 8 ? (t.width + 1) & ~1
                                              : 4 * t.width;
            if (magick && rowBytes >= 8 && t.dpi >= 72) {
                const std::string rgb = Path("out.rgb");
                EXPECT_TRUE(vl::test::RunCommand("convert-im6.q16 " + vl::test::Quote(Path("out.pct")) + " -depth 8 " +
                                                 vl::test::Quote("rgb:" + rgb)));
                EXPECT_TRUE(vl::test::ReadBytes(rgb) == vl::test::ImageAsRgb(*image)) << "ImageMagick";
            }
        }
    }
}
