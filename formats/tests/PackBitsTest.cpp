/*
 * Checks the run-length packing of byte rows and of 16-bit words against encodings written out by
 * hand, and that unpacking gives the input back. Packing calls run inside a callback whose file
 * output is captured as bytes; unpacking calls take their input from a CodecSource that must be in
 * scope around them. Destinations carry guards, so a write outside them shows even when the return
 * value is right. Packing answers the number of bytes written, or 0 when the write fails;
 * unpacking answers the number of bytes produced, or -1 on bad input.
 */
#include "formats/coders/PackBits.h"
#include "formats/streams/BufferedCodecFile.h"
#include "formats/testsupport/CodecTestSupport.h"

#include <gtest/gtest.h>

namespace {

using vl::test::Bytes;

Bytes Pack(const Bytes& rows, int32_t rowBytes, int32_t* result = nullptr)
{
    int32_t written = -1;
    // A row size of zero gives no rows instead of a division by zero. Bytes after the last whole
    // row are left out: 10 bytes in rows of 4 make 2 rows.
    const int32_t rowCount = rowBytes ? static_cast<int32_t>(rows.size()) / rowBytes : 0;
    Bytes out = vl::test::WriteThroughCodecFile([&] { written = PackBitsRows(rows.data(), rowBytes, rowCount); });
    if (result)
        *result = written;
    return out;
}

// Unpacks into a guarded destination; the guards must survive every input.
int32_t Unpack(const Bytes& packed, int32_t rowBytes, int32_t rows, Bytes* out)
{
    vl::test::GuardedBuffer destination(static_cast<size_t>(rowBytes) * rows);
    int32_t result;
    {
        // The source has its own block so that it is gone before the guards and contents are
        // looked at.
        vl::test::CodecSource source(packed);
        result = UnpackBitsRows(destination.data(), rowBytes, rows);
    }
    EXPECT_TRUE(destination.GuardsIntact());
    *out = destination.Contents();
    return result;
}

TEST(PackBitsTest, UnpacksRunsAndLiteralsAcrossRowEnds)
{
    Bytes out;
    // A header byte is a signed count: FE is -2 and repeats the next byte 3 times, and 02 copies
    // the next 3 bytes as they are. The 80 inside the literal is data, not a skip header.
    EXPECT_EQ(Unpack({0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A}, 6, 1, &out), 6);
    EXPECT_EQ(out, (Bytes{0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A}));
    // The same bytes as three rows of two; a -128 header is skipped.
    EXPECT_EQ(Unpack({0x80, 0xFE, 0xAA, 0x80, 0x02, 0x80, 0x00, 0x2A}, 2, 3, &out), 6);
    EXPECT_EQ(out, (Bytes{0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A}));
}

TEST(PackBitsTest, PacksEachRowWithTwoByteRunsFoldedIntoLiterals)
{
    struct Case {
        const char* name;
        Bytes row;
        Bytes packed;
    };
    Bytes different130(130);
    for (int i = 0; i < 130; ++i)
        different130[i] = static_cast<BYTE>(i);
    // A literal of 128 (header 7F), then one of 2 (header 01).
    Bytes literal128;
    // Gives 7F, the bytes 0 to 127, then 01, 128 and 129: 132 bytes for a row of 130.
    for (int i = 0; i < 130; ++i) {
        if (i == 0 || i == 128)
            literal128.push_back(i == 0 ? 0x7F : 0x01);
        literal128.push_back(static_cast<BYTE>(i));
    }
    const Case cases[] = {
        {"literal of three then a run of three", {1, 2, 2, 3, 3, 3}, {0x02, 1, 2, 2, 0xFE, 3}},
        {"130 different bytes", different130, literal128},
        {"a lone two-byte run", {5, 5}, {0xFF, 5}},
        {"two-byte runs in a row", {5, 5, 6, 6, 7, 7, 7}, {0xFF, 5, 0xFF, 6, 0xFE, 7}},
        {"a two-byte run then one byte", {5, 5, 6}, {0x02, 5, 5, 6}},
        {"a long run stops at 127", Bytes(130, 9), {0x82, 9, 0xFE, 9}},
        {"a single byte", {4}, {0x00, 4}},
    };
    // Each case is one row as long as its data, so no row end splits a run. A pair joins a literal
    // next to it (1, 2, 2 becomes one literal of three) but stays a run when only runs surround
    // it. 130 equal bytes split into 82, which is -126 or 127 copies, and FE for the other 3.
    for (const Case& c : cases) {
        int32_t result = 0;
        EXPECT_EQ(Pack(c.row, static_cast<int32_t>(c.row.size()), &result), c.packed) << c.name;
        EXPECT_EQ(result, static_cast<int32_t>(c.packed.size())) << c.name;
    }
}

TEST(PackBitsTest, RowsArePackedOnTheirOwnAndRoundTrip)
{
    // Two rows of the same byte: no run crosses the row end.
    EXPECT_EQ(Pack(Bytes(8, 1), 4), (Bytes{0xFD, 1, 0xFD, 1}));
    // Rows of one byte, rows of a few, rows just past the 128-byte literal limit, and long rows
    // that need many headers.
    const struct {
        int rowBytes;
        int rows;
        uint32_t seed;
    } shapes[] = {{1, 5, 1}, {3, 7, 2}, {130, 9, 3}, {700, 20, 4}};
    for (const auto& shape : shapes) {
        Bytes rows = vl::test::NoisyGradient(shape.rowBytes, shape.rows, 1, shape.seed);
        // Flat stretches, pairs and noise.
        for (size_t i = 0; i < rows.size(); i += 17)
            for (size_t k = i; k < std::min(rows.size(), i + 9); ++k)
                rows[k] = static_cast<BYTE>(i);
        // The overlay above puts 9 equal bytes at every 17th position and leaves 8 bytes of the
        // gradient between them. It ignores row ends, so some flat stretches continue into the
        // next row, where packing must start afresh.
        const Bytes packed = Pack(rows, shape.rowBytes);
        Bytes out;
        EXPECT_EQ(Unpack(packed, shape.rowBytes, shape.rows, &out), shape.rowBytes * shape.rows);
        EXPECT_EQ(out, rows) << shape.rowBytes << " x " << shape.rows;
    }
}

TEST(PackBitsTest, BadInputFailsWithoutWritingPastTheDestination)
{
    const struct {
        const char* name;
        Bytes packed;
        int32_t rowBytes;
        int32_t rows;
    } cases[] = {
        {"empty", {}, 4, 1},
        {"header without its run byte", {0xFD}, 4, 1},
        {"short literal cut off", {0x03, 1, 2}, 4, 1},
        {"long literal cut off", {0x0F, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 16, 1},
        {"run longer than the bytes expected", {0x81, 7}, 4, 1},
        {"literal longer than the bytes expected", {0x09, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 2, 3},
        {"run past the last row", {0x00, 1, 0xFE, 2}, 1, 3},
        {"only skip headers", {0x80, 0x80, 0x80}, 2, 1},
        {"negative size", {0x00, 1}, -1, 1},
        {"size overflows", {0x00, 1}, 0x10000, 0x10000},
    };
    for (const auto& c : cases) {
        Bytes out;
        // The two cases with an impossible size get an empty destination, while the call below
        // still receives the real numbers. 0x10000 rows of 0x10000 bytes are 2^32 bytes, more than
        // a 32-bit result can tell.
        const int32_t rows = c.rowBytes > 0 && c.rowBytes < 0x10000 ? c.rows : 0;
        vl::test::GuardedBuffer destination(static_cast<size_t>(std::max(c.rowBytes, 0)) * rows);
        {
            vl::test::CodecSource source(c.packed);
            // An overlong code must fail without its excess being stored: 81 asks for 128 copies
            // where 4 bytes are expected, and in the one-byte rows a literal of 1 plus a run of 3
            // makes 4 bytes for 3 rows.
            EXPECT_EQ(UnpackBitsRows(destination.data(), c.rowBytes, c.rows), -1) << c.name;
        }
        EXPECT_TRUE(destination.GuardsIntact()) << c.name;
    }
}

TEST(PackBitsTest, AFailedWriteAnswersZero)
{
    const Bytes rows = vl::test::RandomBytes(20000, 11);
    // Starts at -1 so that the 0 expected below can only come from the packing call.
    int32_t result = -1;
    if (!vl::test::WriteToFullDevice([&] { result = PackBitsRows(rows.data(), 1000, 20); }))
        GTEST_SKIP() << "no /dev/full here";
    EXPECT_EQ(result, 0);
}

} // namespace

namespace {

// The 16-bit pixel form: known encodings, and every row coming back whole
// from its packing, with the guards of the destination intact.
TEST(PackBitsTest, SixteenBitPixelsPackAndUnpackAsWholeWords)
{
    // 300 words: stretches of equal words, runs longer than 128 and words
    // that all differ.
    Bytes pattern;
    for (int i = 0; i < 300; ++i) {
        // Words 0 to 139 are all 7, one run longer than 128; words 140 to 199 change at each
        // multiple of 3, giving short runs; from 200 on, steps of 37 make neighbours differ. The
        // high byte is stored first.
        const int v = i < 140 ? 7 : (i < 200 ? i / 3 : i * 37);
        pattern.push_back(static_cast<BYTE>(v >> 8));
        pattern.push_back(static_cast<BYTE>(v));
    }
    struct Case {
        const char* name;
        Bytes row;
        Bytes packed; // empty: only the round trip is checked
    } cases[] = {
        {"a run of three words", {0x12, 0x34, 0x12, 0x34, 0x12, 0x34}, {0xFE, 0x12, 0x34}},
        {"a literal, then a run", {0x00, 0x01, 0x00, 0x02, 0x7F, 0xFF, 0x7F, 0xFF},
         {0x01, 0x00, 0x01, 0x00, 0x02, 0xFF, 0x7F, 0xFF}},
        {"equal bytes in unequal words stay literal", {0x00, 0x00, 0x00, 0x07}, {0x01, 0x00, 0x00, 0x00, 0x07}},
        {"one word", {0xAB, 0xCD}, {0x00, 0xAB, 0xCD}},
        {"300 words of a pattern", pattern, {}},
    };
    // Counts are in words here but the results are in bytes: FE 12 34 stands for three words and
    // unpacks to 6. Unlike a byte pair, a pair of equal words after a literal is coded as a run of
    // its own.
    for (const Case& c : cases) {
        const int32_t words = static_cast<int32_t>(c.row.size() / 2);
        int32_t written = -1;
        const Bytes packed = vl::test::WriteThroughCodecFile([&] { written = PackBitsWords(c.row.data(), words); });
        EXPECT_EQ(written, static_cast<int32_t>(packed.size())) << c.name;
        if (!c.packed.empty()) {
            EXPECT_EQ(packed, c.packed) << c.name;
        }
        vl::test::GuardedBuffer destination(c.row.size());
        int32_t result;
        {
            vl::test::CodecSource source(packed);
            result = UnpackBitsWords(destination.data(), words);
        }
        EXPECT_TRUE(destination.GuardsIntact()) << c.name;
        EXPECT_EQ(result, static_cast<int32_t>(c.row.size())) << c.name;
        EXPECT_EQ(destination.Contents(), c.row) << c.name;
    }
    // A run reaching past the row, and input ending early, fail.
    vl::test::GuardedBuffer destination(4);
    {
        // FD asks for 4 copies of the word 1122, while the destination holds 2 words.
        vl::test::CodecSource source({0xFD, 0x11, 0x22});
        EXPECT_EQ(UnpackBitsWords(destination.data(), 2), -1);
    }
    {
        // The literal announces 2 words, which take 4 bytes, but only 3 follow.
        vl::test::CodecSource source({0x01, 0x11, 0x22, 0x33});
        EXPECT_EQ(UnpackBitsWords(destination.data(), 2), -1);
    }
    EXPECT_TRUE(destination.GuardsIntact());
}

} // namespace
