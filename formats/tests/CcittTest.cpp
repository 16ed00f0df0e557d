/*
 * Checks the run-length fax coder in both directions against code bits written out by hand, then
 * by round trips and with damaged streams. Bits turns text into a stream, EncodeRows collects what
 * the encoder writes through the global codec buffer, and DecodeRows feeds a stream back through
 * the same buffer into guarded memory. A clear pixel bit is white and a set one black. A stream
 * encoded with ends of line starts with one, which has to be skipped before the first row is
 * decoded.
 */
#include "formats/coders/Ccitt.h"
#include "formats/streams/BufferedCodecFile.h"
#include "formats/testsupport/CodecTestSupport.h"

#include <gtest/gtest.h>

namespace {

using vl::test::Bytes;

// Bytes from a text of bits (spaces ignored), zero-filled to a whole byte.
Bytes Bits(const std::string& text)
{
    Bytes bytes;
    int count = 0;
    for (char c : text) {
        if (c != '0' && c != '1')
            continue;
        // A new zero byte starts at every eighth bit, so the unused bits of the last one stay
        // zero.
        if (count % 8 == 0)
            bytes.push_back(0);
        // The first bit is the highest of its byte: "00000011 11" becomes 0x03 0xC0.
        if (c == '1')
            bytes.back() = static_cast<BYTE>(bytes.back() | (0x80 >> (count % 8)));
        ++count;
    }
    return bytes;
}

// Width 0 codes every bit of the row bytes, while a positive width stops the runs at that pixel.
Bytes EncodeRows(const Bytes& rows, int32_t rowBytes, bool endOfLine, int32_t width = 0)
{
    return vl::test::WriteThroughCodecFile([&] {
        EXPECT_EQ(EncodeCcittRuns(rows.data(), rowBytes, static_cast<int32_t>(rows.size()), endOfLine, width), 0);
    });
}

// Decodes rows; `skipFirstEol` first skips the end of line before the
// first row, as a reader of whole strips does.
int16_t DecodeRows(const Bytes& stream, int32_t rowBytes, int32_t n, bool endOfLine, Bytes* out,
                   bool skipFirstEol = false, int32_t width = 0)
{
    // One case passes a negative size, which would turn into a huge one as size_t.
    vl::test::GuardedBuffer destination(static_cast<size_t>(std::max(n, 0)));
    int16_t result;
    {
        // The inner block ends the memory source before the results are examined.
        vl::test::CodecSource source(stream);
        result = skipFirstEol ? SkipToFirstEol() : 0;
        if (result == 0)
            result = DecodeCcittRows(destination.data(), rowBytes, n, endOfLine, width);
    }
    // Checked on every call, so failing streams also prove that nothing was written outside the
    // destination.
    EXPECT_TRUE(destination.GuardsIntact());
    *out = destination.Contents();
    return result;
}

Bytes FilledRow(size_t bytes, BYTE fill) { return Bytes(bytes, fill); }

TEST(CcittTest, RowsAreCodedWithTheModifiedHuffmanCodes)
{
    // Each row begins with a white run, of length 0 if need be. A run of 64 or more takes make-up
    // codes and then a code for the remainder, even when that is 0: 213 bytes are 1704 pixels,
    // coded as 1664 + 40.
    const struct {
        const char* name;
        Bytes row;
        std::string codes;
    } cases[] = {
        {"white 30 then black 2", {0x00, 0x00, 0x00, 0x03}, "00000011 11"},
        {"a row starting black begins with white 0; black 64 ends with black 0",
         FilledRow(8, 0xFF), "00110101 0000001111 0000110111"},
        {"1728 white: make-up 1728 and white 0", FilledRow(216, 0x00), "010011011 00110101"},
        {"3000 white: make-up 2560, make-up 384, white 56", FilledRow(375, 0x00), "000000011111 00110111 01011001"},
        {"a 1700-pixel image codes 1704 pixels: 1664 and 40", FilledRow(213, 0x00), "011000 00101001"},
        {"black 2000: the shared make-up 1984 and black 16", FilledRow(250, 0xFF),
         "00110101 000000010010 0000010111"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeRows(c.row, static_cast<int32_t>(c.row.size()), false), Bits(c.codes)) << c.name;
        Bytes out;
        const int32_t bytes = static_cast<int32_t>(c.row.size());
        // The size equals the row bytes, so exactly one row is decoded.
        EXPECT_EQ(DecodeRows(Bits(c.codes), bytes, bytes, false, &out), 0) << c.name;
        EXPECT_EQ(out, c.row) << c.name;
    }
}

TEST(CcittTest, WithEndOfLineEveryRowEndsWithAOneBitThatEndsAByte)
{
    // An end of line needs at least 11 zero bits before its 1, and that 1 closes a byte. With 3
    // bits used, 5 + 7 = 12 zeros are enough. With 5 used, 3 + 7 = 10 are too few, so a zero byte
    // is put between.
    const struct {
        const char* name;
        BYTE row;
        Bytes coded;
    } cases[] = {
        // White 1, black 7: 000111 00011, 3 bits used in the second byte.
        {"3 bits used: that byte, then 0x01", 0x7F, {0x1C, 0x60, 0x01}},
        // White 8: 10011, 5 bits used.
        {"5 bits used: that byte, a zero byte, then 0x01", 0x00, {0x98, 0x00, 0x01}},
        // White 2, black 6: 0111 0010, a whole byte.
        {"a whole byte: an empty byte, then 0x01", 0x3F, {0x72, 0x00, 0x01}},
    };
    for (const auto& c : cases) {
        // The data start with an end of line of their own.
        Bytes expected = {0x00, 0x01};
        expected.insert(expected.end(), c.coded.begin(), c.coded.end());
        EXPECT_EQ(EncodeRows({c.row}, 1, true), expected) << c.name;
        Bytes out;
        // The decoder expects the leading end of line to be gone already, so it gets the coded row
        // without it.
        EXPECT_EQ(DecodeRows(c.coded, 1, 1, true, &out), 0) << c.name;
        EXPECT_EQ(out, Bytes{c.row}) << c.name;
    }
    // Without the flag the last byte is padded and nothing follows.
    EXPECT_EQ(EncodeRows({0x7F}, 1, false), (Bytes{0x1C, 0x60}));
}

TEST(CcittTest, TheDecoderChecksTheEndOfLine)
{
    Bytes out;
    // White 8, then 11 zero bits and a 1: a valid end of line.
    EXPECT_EQ(DecodeRows(Bits("10011 00000000000 1"), 1, 1, true, &out), 0);
    EXPECT_EQ(DecodeRows(Bits("10011 0000000000 1"), 1, 1, true, &out), -1) << "10 zero bits";
    // 0x72 is a complete row, and 0x01 adds seven zeros before its 1.
    EXPECT_EQ(DecodeRows({0x72, 0x01}, 1, 1, true, &out), -1) << "7 zero bits";
    EXPECT_EQ(DecodeRows({0x72}, 1, 1, true, &out), -1) << "no end of line";
    EXPECT_EQ(DecodeRows({0x72}, 1, 1, false, &out), 0) << "none asked for";
}

TEST(CcittTest, SkipToFirstEolNeedsTwelveZeroBits)
{
    // In the second case 8 + 3 = 11 zeros do not count, and the search goes on to the longer run
    // behind them. In the third, 8 + 4 = 12 zeros do, and the three bits left in that byte are
    // dropped, so reading resumes at a whole byte.
    const struct {
        const char* name;
        Bytes stream;
        int next; // the byte read after the skip
    } cases[] = {
        {"15 zero bits and a 1", {0x00, 0x01, 0xAA}, 0xAA},
        {"11 zero bits are not enough", {0x00, 0x10, 0x00, 0x01, 0x55}, 0x55},
        {"ones before the fill", {0xFF, 0x00, 0x08, 0x66}, 0x66},
    };
    for (const auto& c : cases) {
        vl::test::CodecSource source(c.stream);
        EXPECT_EQ(SkipToFirstEol(), 0) << c.name;
        EXPECT_EQ(GetCodecByte(), c.next) << c.name;
    }
    // With no 1 bit in the stream, the search must stop at the end of the input.
    vl::test::CodecSource zeros(Bytes(100, 0x00));
    EXPECT_EQ(SkipToFirstEol(), -1);
}

TEST(CcittTest, RowsOfEveryRunLengthRoundTrip)
{
    // 216 bytes are 1728 pixels, and 400 bytes are 3200, where a run can exceed the largest
    // make-up code of 2560.
    for (int rowBytes : {1, 3, 213, 216, 400}) {
        const Bytes rows = vl::test::BilevelRuns(rowBytes, 40, static_cast<uint32_t>(rowBytes));
        for (bool endOfLine : {false, true}) {
            const Bytes coded = EncodeRows(rows, rowBytes, endOfLine);
            Bytes out;
            // The flag is passed twice because a stream with ends of line also opens with one.
            EXPECT_EQ(DecodeRows(coded, rowBytes, static_cast<int32_t>(rows.size()), endOfLine, &out, endOfLine), 0)
                << rowBytes << (endOfLine ? " with" : " without") << " end of line";
            EXPECT_EQ(out, rows) << rowBytes << (endOfLine ? " with" : " without") << " end of line";
        }
    }
}

TEST(CcittTest, RowsCodeTheirWidthAndTheSpareBitsComeBackWhite)
{
    // 37 pixels in 5 bytes: the runs stop at the width, whatever the spare
    // bits hold, and a stream of 37-pixel rows is not one of 40.
    const Bytes rows = vl::test::BilevelRuns(5, 12, 5);
    // 37 pixels are four bytes and 5 bits, so 0xF8 keeps the pixels of each fifth byte and 0x07
    // marks the 3 spare bits.
    Bytes expected = rows;
    for (size_t r = 4; r < expected.size(); r += 5)
        expected[r] = static_cast<BYTE>(expected[r] & 0xF8);
    Bytes withSpareBits = rows;
    for (size_t r = 4; r < withSpareBits.size(); r += 5)
        withSpareBits[r] = static_cast<BYTE>(withSpareBits[r] | 0x07);
    for (bool endOfLine : {false, true}) {
        const Bytes coded = EncodeRows(withSpareBits, 5, endOfLine, 37);
        Bytes out;
        EXPECT_EQ(DecodeRows(coded, 5, static_cast<int32_t>(rows.size()), endOfLine, &out, endOfLine, 37), 0);
        EXPECT_EQ(out, expected) << (endOfLine ? "with" : "without") << " end of line";
    }
    Bytes out;
    EXPECT_EQ(DecodeRows(EncodeRows(rows, 5, false, 37), 5, 5, false, &out, false, 41), -1) << "wider than the row";
}

TEST(CcittTest, AnEndOfLineInsideARowLeavesTheRestWhite)
{
    // Row 1: white 4, black 4, then an end of line; row 2: white 16.
    Bytes stream = Bits("1011 011 000000000001");
    // The first row takes 4 + 3 + 12 = 19 bits, filled up to 24. The second begins at the next
    // byte, so the decoder has to drop the fill.
    const Bytes second = Bits("101010");
    stream.insert(stream.end(), second.begin(), second.end());
    Bytes out;
    EXPECT_EQ(DecodeRows(stream, 2, 4, false, &out), 0);
    EXPECT_EQ(out, (Bytes{0x0F, 0x00, 0x00, 0x00}));
}

TEST(CcittTest, BadStreamsFailWithoutWritingOutsideTheRows)
{
    // Here n is the size of the destination in bytes, not a number of rows.
    const struct {
        const char* name;
        Bytes stream;
        int32_t rowBytes;
        int32_t n;
    } cases[] = {
        {"twelve zero bits are no code", Bits("000000000000 1"), 1, 1},
        {"a run beyond the row", Bits("11011"), 1, 1}, // white make-up 64 in an 8-pixel row
        {"white 4 and black 8 in an 8-pixel row", Bits("1011 000101"), 1, 1},
        {"an end of line in a black run", Bits("1011 000000000001"), 1, 1},
        {"input ends inside a row", Bits("1011"), 2, 2},
        {"input ends before the second row", Bits("10011"), 1, 2},
        {"no row bytes", Bits("10011"), 0, 1},
        {"negative size", Bits("10011"), 1, -1},
    };
    for (const auto& c : cases) {
        Bytes out;
        EXPECT_EQ(DecodeRows(c.stream, c.rowBytes, c.n, false, &out), -1) << c.name;
    }
    // A destination shorter than a row holds no row: nothing is read or written.
    Bytes out;
    // Three bytes cannot hold a row of four, so the call succeeds with no rows and the buffer's
    // initial fill remains.
    EXPECT_EQ(DecodeRows(Bits("10011"), 4, 3, false, &out), 0);
    EXPECT_EQ(out, Bytes(3, 0xCD));
}

TEST(CcittTest, AFailedWriteAnswersMinusOne)
{
    // There is enough data to force writes during the encoding, so the error has to travel back
    // out of the encoder.
    const Bytes rows = vl::test::BilevelRuns(216, 400, 5);
    int16_t result = 0;
    if (!vl::test::WriteToFullDevice(
            [&] { result = EncodeCcittRuns(rows.data(), 216, static_cast<int32_t>(rows.size()), true); }))
        GTEST_SKIP() << "no /dev/full here";
    EXPECT_EQ(result, -1);
}

} // namespace
