// The PICT reader through the codec frame: pictures made field by field in
// each pixel form it reads, the opcodes it passes over, rows stored without
// counts, and the files it refuses.
#include "formats/tests/CodecFrameTestSupport.h"

#include "formats/codec/PictCodec.h"

#include <functional>

namespace {

using vl::test::CodecBytes;
using vl::test::TestImage;

// Appends the low `bytes` bytes of the value, highest first, and drops whatever lies above them:
// 0x0C00 with 2 gives 0C 00. `bytes` may be at most 4, since a larger one would shift a 32-bit
// value by its full width.
void PictPutBe(CodecBytes& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The file order is top, left, bottom, right. The cast to 16 bits keeps negative coordinates as
// two's complement, so the reversed frame's right edge of -5 is stored as FF FB.
void PictPutRect(CodecBytes& out, int top, int left, int bottom, int right)
{
    for (int v : {top, left, bottom, right})
        PictPutBe(out, static_cast<uint16_t>(v), 2);
}

// A marker rather than a width. It lies far from zero so that a case can still ask for a small
// negative frame width such as -5.
constexpr int kPictSameWidth = -1000; // the frame as wide as the bounds

// A version 2 picture made field by field around one bitmap opcode.
struct PictFields {
    // The defaults describe a valid 3 x 2 picture of 8-bit grey, and a case changes just the
    // fields it is about. Nothing checks the fields against each other, so a case can also
    // describe a picture that contradicts itself.
    CodecBytes header = CodecBytes(512, 0);
    int width = 3;
    int height = 2;
    int frameWidth = kPictSameWidth;
    CodecBytes opcodes;  // between the header opcode and the bitmap
    uint16_t opcode = 0x98;
    // Bit 15 marks a pixmap, with depth and colour fields, rather than a plain bitmap; the low
    // bits are the unpacked row length. Eight bytes is the shortest row that is stored packed,
    // which is why three pixels get a row this long.
    uint16_t rowBytes = 0x8000 | 8;
    uint16_t packType = 0;
    uint16_t resolution = 150;
    uint16_t pixelType = 0;
    uint16_t pixelSize = 8;
    uint16_t cmpCount = 1;
    uint16_t cmpSize = 8;
    std::vector<std::array<uint16_t, 3>> table = {{0xFFFF, 0xFFFF, 0xFFFF}, {0x8080, 0x8080, 0x8080},
                                                  {0, 0, 0}};
    // Written to the file as it stands, and the file's field holds the number of entries less one:
    // 256 there claims 257 entries while `table` still supplies three.
    int tableSize = -1; // -1: the entries given
    // Two packed rows of 8 bytes with 1-byte counts: a literal of three
    // pixels, then a run of five zeros.
    CodecBytes rows = {5, 0x02, 0, 1, 2, 0xFC, 0, 5, 0x02, 2, 1, 0, 0xFC, 0};
};

// Lays the fields out in file order: header, frame, version, header opcode, extra opcodes, bitmap
// opcode with its pixmap, colour table if there is one, rectangles, mode, rows, end opcode. The
// reader finds each field by its position, so adding or moving a write shifts all that follows,
// including the sizes the `cut` cases depend on.
CodecBytes MakePict(const PictFields& f)
{
    CodecBytes out = f.header;
    PictPutBe(out, 0, 2);
    const int frameWidth = f.frameWidth == kPictSameWidth ? f.width : f.frameWidth;
    PictPutRect(out, 0, 0, f.height, frameWidth);
    PictPutBe(out, 0x0011, 2);
    PictPutBe(out, 0x02FF, 2);
    // The header opcode is followed by exactly 24 bytes: two words, two resolutions, a rectangle
    // and a reserved long.
    PictPutBe(out, 0x0C00, 2);
    PictPutBe(out, 0xFFFE, 2);
    PictPutBe(out, 0, 2);
    // Resolutions are 16.16 fixed point, so 150 dpi is stored as 0x00960000.
    PictPutBe(out, static_cast<uint32_t>(f.resolution) << 16, 4);
    PictPutBe(out, static_cast<uint32_t>(f.resolution) << 16, 4);
    PictPutRect(out, 0, 0, f.height, frameWidth);
    PictPutBe(out, 0, 4);
    out.insert(out.end(), f.opcodes.begin(), f.opcodes.end());
    PictPutBe(out, f.opcode, 2);
    // The direct-pixel opcode 0x9A has a 4-byte base address before its pixmap; the indexed opcode
    // goes straight to rowBytes.
    if (f.opcode == 0x9A)
        PictPutBe(out, 0xFF, 4);
    PictPutBe(out, f.rowBytes, 2);
    PictPutRect(out, 0, 0, f.height, f.width);
    PictPutBe(out, 0, 2); // pmVersion
    PictPutBe(out, f.packType, 2);
    PictPutBe(out, 0, 4);
    PictPutBe(out, static_cast<uint32_t>(f.resolution) << 16, 4);
    PictPutBe(out, static_cast<uint32_t>(f.resolution) << 16, 4);
    for (uint16_t v : {f.pixelType, f.pixelSize, f.cmpCount, f.cmpSize})
        PictPutBe(out, v, 2);
    out.insert(out.end(), 12, 0); // planeBytes, pmTable, pmReserved
    // Direct pixels carry their own colour, so only the other opcodes are followed by a table: a
    // seed, flags, the last index, then 8 bytes for each entry, its index and three 16-bit
    // channels.
    if (f.opcode != 0x9A) {
        PictPutBe(out, 0, 4);
        PictPutBe(out, 0, 2);
        PictPutBe(out, static_cast<uint16_t>(f.tableSize < 0 ? static_cast<int>(f.table.size()) - 1 : f.tableSize), 2);
        for (size_t i = 0; i < f.table.size(); ++i) {
            PictPutBe(out, static_cast<uint32_t>(i), 2);
            for (uint16_t c : f.table[i])
                PictPutBe(out, c, 2);
        }
    }
    PictPutRect(out, 0, 0, f.height, f.width);
    PictPutRect(out, 0, 0, f.height, f.width);
    PictPutBe(out, 0, 2);
    out.insert(out.end(), f.rows.begin(), f.rows.end());
    // Opcodes in a version 2 picture start on even offsets, so rows that end on an odd one get a
    // zero byte before the end opcode.
    if (out.size() % 2 != 0)
        out.push_back(0);
    PictPutBe(out, 0x00FF, 2);
    return out;
}

class PictCodecTest : public vl::test::CodecEngineTest {
protected:
    // Each call writes the same in.pct again, so the file on disk is the picture read last.
    // MalformedFilesAreRefused depends on this when it reopens that path.
    TestImage Read(const CodecBytes& bytes, int16_t* status)
    {
        return vl::test::ReadImageFile(vl::test::WriteBytes(Path("in.pct"), bytes), status, kFileTypePict);
    }
};

TEST_F(PictCodecTest, EachPixelFormReads)
{
    struct Case {
        const char* what;
        // Gets a fresh default PictFields, so anything the function leaves alone keeps its default
        // value.
        std::function<void(PictFields&)> change;
        int depth;
        int type;
        CodecBytes pixels; // as the plane holds them
    } cases[] = {
        // A grey table: pixels become their entry's grey.
        {"8-bit grey", [](PictFields&) {}, 8, kImageTypeGrey, {0xFF, 0x80, 0, 0, 0x80, 0xFF}},
        {"index past the table reads as entry 0",
         [](PictFields& f) { f.rows = {5, 0x02, 0, 9, 1, 0xFC, 0, 5, 0x02, 2, 1, 0, 0xFC, 0}; }, 8, kImageTypeGrey,
         {0xFF, 0xFF, 0x80, 0x00, 0x80, 0xFF}},
        {"8-bit colour table is a palette",
         [](PictFields& f) { f.table = {{0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF}}; }, 8, kImageTypeIndexed,
         {0, 1, 2, 2, 1, 0}},
        {"4-bit falling ramp is 16-level grey",
         [](PictFields& f) {
             f.pixelSize = f.cmpSize = 4;
             // Three 4-bit pixels need 12 bits, hence 2 bytes a row. Bytes 0F 30 are indices 0, 15
             // and 3, and entry v has grey 0xFF - 0x11 * v, giving FF, 00 and CC.
             f.rowBytes = 0x8000 | 2;
             f.table.clear();
             for (int v = 0; v < 16; ++v)
                 f.table.push_back({static_cast<uint16_t>(0xFFFF - 0x1111 * v), static_cast<uint16_t>(0xFFFF - 0x1111 * v),
                                    static_cast<uint16_t>(0xFFFF - 0x1111 * v)});
             f.rows = {0x0F, 0x30, 0x12, 0x00}; // narrow rows: stored, no counts
         },
         8, kImageTypeGrey16, {0xFF, 0x00, 0xCC, 0xEE, 0xDD, 0xFF}},
        {"1-bit pixmap is inverted to a bitmap",
         [](PictFields& f) {
             f.pixelSize = f.cmpSize = 1;
             f.rowBytes = 0x8000 | 2;
             f.table = {{0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}};
             // Index 1 is black in this table. 0xA0 starts with bits 1 0 1, so the first row is
             // expected as 00 FF 00.
             f.rows = {0xA0, 0x00, 0x40, 0x00};
         },
         1, kImageTypeBitmap, {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF}},
        {"16-bit direct widens five bits to eight",
         [](PictFields& f) {
             f.opcode = 0x9A;
             f.pixelType = 16;
             f.pixelSize = 16;
             f.cmpCount = 3;
             f.cmpSize = 5;
             f.rowBytes = 0x8000 | 6;
             // Each pixel is a big-endian word of 5-bit red, green and blue under an unused top
             // bit. The last, 0x4210, has 16 in each channel, which widens to (16 << 3) | (16 >>
             // 2) = 132. At 6 bytes the rows are too short to be packed.
             f.rows = {0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0x7F, 0xFF, 0x00, 0x00, 0x42, 0x10};
         },
         24, kImageTypeRgbFive,
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 132, 132, 132}},
        {"16-bit rows packed in whole pixels",
         [](PictFields& f) {
             f.opcode = 0x9A;
             f.width = 4;
             f.pixelType = 16;
             f.pixelSize = 16;
             f.cmpCount = 3;
             f.cmpSize = 5;
             // Four 2-byte pixels reach the 8 bytes at which rows are packed. The run and literal
             // codes then count pixels, not bytes: 0xFD repeats the word 7C 00 four times, and
             // 0x03 copies four words, or 8 bytes.
             f.rowBytes = 0x8000 | 8;
             // A run of four red pixels; a literal of four.
             f.rows = {3, 0xFD, 0x7C, 0x00, 9, 0x03, 0x03, 0xE0, 0x00, 0x1F, 0x7F, 0xFF, 0x00, 0x00};
         },
         24, kImageTypeRgbFive,
         {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0}},
        {"32-bit planar rows with counts, alpha plane skipped",
         [](PictFields& f) {
             f.opcode = 0x9A;
             f.width = 3;
             f.packType = 4;
             f.pixelType = 16;
             f.pixelSize = 32;
             f.cmpCount = 4;
             // Three pixels of four components make 12 bytes, held one component after another.
             // The first row has red 1 2 3, green 4 5 6 and blue 7 8 9, so its first pixel comes
             // out as 1, 4, 7.
             f.rowBytes = 0x8000 | 12;
             // Each row: a count, then a literal of 12 bytes: A A A R R R G G G B B B.
             f.rows = {13, 11, 9, 9, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 11, 9, 9, 9, 10, 20, 30, 40, 50, 60, 70, 80, 90};
         },
         24, kImageTypeRgb, {1, 4, 7, 2, 5, 8, 3, 6, 9, 10, 40, 70, 20, 50, 80, 30, 60, 90}},
    };
    for (const Case& c : cases) {
        PictFields f;
        c.change(f);
        int16_t status = 0;
        TestImage image = Read(MakePict(f), &status);
        // The checks below dereference the image, so a failed read has to stop here; the remaining
        // cases are then not run.
        ASSERT_EQ(status, 0) << c.what;
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(image->planes[0].depth, c.depth) << c.what;
        EXPECT_EQ(image->type, c.type) << c.what;
        EXPECT_EQ(image->planes[0].width, f.width) << c.what;
        EXPECT_EQ(image->planes[0].xResolution, 150) << c.what;
        EXPECT_TRUE(vl::test::PlanePixels(image->planes[0]) == c.pixels) << c.what;
    }
}

TEST_F(PictCodecTest, OpcodesBeforeTheImageArePassedOver)
{
    PictFields f;
    // A clip region, pen size, a long comment and a short comment.
    f.opcodes = {0x00, 0x01, 0x00, 0x0A, 0, 0, 0, 0, 0, 2, 0, 3, 0x00, 0x07, 0, 1, 0, 1,
                 0x00, 0xA1, 0, 100, 0, 3, 'a', 'b', 'c', 0, 0x00, 0xA0, 0, 5};
    // Index 27 is the zero after 'c'. Without it the short comment's opcode follows the three
    // bytes directly, at an odd offset, and the test expects the reader to pick it up there.
    f.opcodes.erase(f.opcodes.begin() + 27); // the comment's 3 bytes leave the word order odd
    int16_t status = 0;
    TestImage image = Read(MakePict(f), &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->type, kImageTypeGrey);
    EXPECT_EQ(PictOpcodeDataBytes(0x28), -1);
    EXPECT_EQ(PictOpcodeDataBytes(0x01), 10);
}

// Version 1 opcodes are single bytes: 0x11 0x01 is the version, 0x90 the bitmap and 0xFF the end.
// The file stores no resolution, so the expected 72 dpi is the reader's default.
TEST_F(PictCodecTest, AVersionOnePlainBitmapOpensAsOneBitAt72Dpi)
{
    CodecBytes v1(512, 0);
    PictPutBe(v1, 0, 2);
    PictPutRect(v1, 0, 0, 2, 9);
    v1.insert(v1.end(), {0x11, 0x01, 0x90});
    // With bit 15 clear no pixmap fields or colour table follow, just the bounds, two rectangles
    // and the mode. Nine pixels need 2 bytes a row, so the rows are stored without counts.
    PictPutBe(v1, 2, 2); // rowBytes, bit 15 clear
    PictPutRect(v1, 0, 0, 2, 9);
    PictPutRect(v1, 0, 0, 2, 9);
    PictPutRect(v1, 0, 0, 2, 9);
    PictPutBe(v1, 0, 2);
    // FF 80 sets the nine bits of the first row and 00 00 clears the second. A set bit is black,
    // so the plane holds nine 0 values and then nine 0xFF.
    v1.insert(v1.end(), {0xFF, 0x80, 0x00, 0x00, 0xFF});
    int16_t status = 0;
    TestImage image = Read(v1, &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->planes[0].depth, 1);
    EXPECT_EQ(image->type, kImageTypeBitmap);
    EXPECT_EQ(image->planes[0].xResolution, 72);
    EXPECT_EQ(image->planes[0].yResolution, 72);
    CodecBytes black(9, 0);
    CodecBytes white(9, 0xFF);
    CodecBytes expected = black;
    expected.insert(expected.end(), white.begin(), white.end());
    EXPECT_TRUE(vl::test::PlanePixels(image->planes[0]) == expected);
}

TEST_F(PictCodecTest, MalformedFilesAreRefused)
{
    constexpr int16_t kOpen = -6015;
    // Expected where the header is readable and only the rows are bad; the info check at the end
    // of the loop relies on that split.
    constexpr int16_t kRows = -12345;
    struct Case {
        const char* what;
        std::function<void(PictFields&)> change;
        int16_t status;
        size_t cut = 0; // bytes taken off the end
    } cases[] = {
        {"non-zero 512-byte header", [](PictFields& f) { f.header[300] = 1; }, kOpen},
        {"text opcode before the image", [](PictFields& f) { f.opcodes = {0x00, 0x28, 0, 0, 0, 0, 1, 'x'}; }, kOpen},
        {"end opcode before the image", [](PictFields& f) { f.opcodes = {0x00, 0xFF}; }, kOpen},
        {"two-byte opcode above 0xFF", [](PictFields& f) { f.opcodes = {0x01, 0x00}; }, kOpen},
        {"packType 3", [](PictFields& f) {
             f.opcode = 0x9A;
             f.packType = 3;
             f.pixelSize = 16;
         }, kOpen},
        {"frame narrower than the bounds", [](PictFields& f) { f.frameWidth = 2; }, kOpen},
        {"reversed frame", [](PictFields& f) { f.frameWidth = -5; }, kOpen},
        {"colour table of 257 entries", [](PictFields& f) { f.tableSize = 256; }, kOpen},
        {"row length below the pixels", [](PictFields& f) { f.rowBytes = 0x8000 | 2; }, kOpen},
        {"empty bounds", [](PictFields& f) { f.width = 0; }, kOpen},
        {"pixel size 3", [](PictFields& f) { f.pixelSize = 3; }, kOpen},
        {"long comment past the file", [](PictFields& f) { f.opcodes = {0x00, 0xA1, 0, 1, 0x7F, 0xFF}; },
         -2, 0},
        {"truncated header", [](PictFields&) {}, kOpen, 90},
        {"truncated rows", [](PictFields&) {}, kRows, 8},
        {"packed run past its row", [](PictFields& f) { f.rows = {5, 0x02, 0, 1, 2, 0xFB, 0, 5, 0x02, 2, 1, 0, 0xFC, 0}; }, kRows},
    };
    for (const Case& c : cases) {
        PictFields f;
        c.change(f);
        CodecBytes bytes = MakePict(f);
        // The default picture is 666 bytes with rows from offset 650. Cutting 90 ends the file
        // inside the pixmap fields; cutting 8 leaves the first row and one byte of the second. The
        // min keeps the unsigned subtraction from wrapping.
        bytes.resize(bytes.size() - std::min(c.cut, bytes.size()));
        vl::test::CodecReports().clear();
        int16_t status = 0;
        TestImage image = Read(bytes, &status);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_FALSE(image) << c.what;
        ImagePlaneDescriptor info;
        const HFILE file = _lopen(Path("in.pct").c_str(), OF_READ);
        ASSERT_NE(file, HFILE_ERROR);
        // Reading the info does not touch the rows, so it is expected to succeed on a picture
        // whose only damage is there. EXPECT rather than ASSERT lets the loop go on to close the
        // file after a mismatch.
        EXPECT_EQ(ReadPictImageInfo(file, &info), c.status == kRows ? 1 : 0) << c.what;
        _lclose(file);
    }
}

} // namespace
