#include "formats/coders/LzwDecoder.h"
#include "formats/coders/LzwEncoder.h"
#include "formats/streams/BufferedCodecFile.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "platform/win/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using vl::test::Bytes;
using vl::test::WideCode;

struct Encoded {
    Bytes bytes; // TIFF: the codes; GIF: the sub-blocks without a terminator
    uint32_t counter = 0;
};

// Encodes `symbols` in pieces of at most `piece` symbols per call.
Encoded EncodeWithLzw(LzwVariant variant, int dataSize, const Bytes& symbols, uint32_t count, uint32_t piece = 1u << 30)
{
    Encoded result;
    result.bytes = vl::test::WriteThroughCodecFile([&] {
        EXPECT_EQ(BeginLzwEncoder(static_cast<int16_t>(dataSize), variant), 1);
        uint32_t done = 0;
        while (done < count) {
            const uint32_t n = std::min(piece, count - done);
            // Bilevel symbols are bits: the next call goes on at the first
            // byte not yet started.
            const size_t offset = dataSize == 1 ? (done + 7) / 8 : done;
            // The result is the bytes completed so far, which may still be 0
            // for a few bilevel symbols; a failure shows in the error flag.
            LzwEncodeBytes(symbols.data() + offset, n);
            EXPECT_EQ(g_codecFile.error, 0);
            done += n;
        }
        result.counter = EndLzwEncoder();
    });
    return result;
}

// Decodes all of a code stream, asking for `n` symbols.
int32_t DecodeWithLzw(LzwVariant variant, int dataSize, const Bytes& stream, int32_t n, Bytes* out)
{
    vl::test::GuardedBuffer destination(dataSize == 1 ? (static_cast<size_t>(n) + 7) / 8 : static_cast<size_t>(n));
    int32_t result;
    {
        vl::test::CodecSource source(stream);
        EXPECT_EQ(BeginLzwDecoder(static_cast<int16_t>(dataSize), variant), 0);
        result = LzwDecodeBytes(destination.data(), n);
        EndLzwDecoder();
    }
    EXPECT_TRUE(destination.GuardsIntact());
    *out = destination.Contents();
    return result;
}

Bytes Terminated(const Bytes& blocks)
{
    Bytes all = blocks;
    all.push_back(0);
    return all;
}

// The width a conforming decoder reads code number j (1 for the first code
// after a clear) with, for 8-bit data, when every code before it added one
// string: GIF widens once string 512 exists, TIFF once string 511 does.
int WidthOfCode(LzwVariant variant, int j)
{
    const int newest = j >= 2 ? 256 + j : 257;
    const int early = variant == LzwVariant::Tiff ? 1 : 0;
    if (newest < 512 - early)
        return 9;
    if (newest < 1024 - early)
        return 10;
    if (newest < 2048 - early)
        return 11;
    return 12;
}

// Data that is one run of zeros, cut so that the encoder sends the strings
// of 1, 2, 3, ... `longest` zeros: the codes 0, 258, 259, ..., each adding
// one string to the table.
Bytes GrowingRuns(int longest)
{
    return Bytes(static_cast<size_t>(longest) * (longest + 1) / 2, 0);
}

class LzwVariants : public ::testing::TestWithParam<LzwVariant> {};

INSTANTIATE_TEST_SUITE_P(BothVariants, LzwVariants, ::testing::Values(LzwVariant::Gif, LzwVariant::Tiff),
                         [](const auto& info) { return info.param == LzwVariant::Gif ? "Gif" : "Tiff"; });

// The codes of an encoding read back with the given widths (after the
// sub-blocks are joined for GIF).
std::vector<int> CodesOf(LzwVariant variant, const Encoded& encoded, const std::vector<int>& widths)
{
    Bytes codeBytes = encoded.bytes;
    if (variant == LzwVariant::Gif) {
        bool ok = false;
        codeBytes = vl::test::JoinSubBlocks(encoded.bytes, false, &ok);
        EXPECT_TRUE(ok);
    }
    return vl::test::UnpackCodes(variant, codeBytes, widths);
}

// The widths of the clear code and the codes of GrowingRuns(longest).
std::vector<int> GrowingRunWidths(LzwVariant variant, int longest)
{
    std::vector<int> widths = {9};
    for (int j = 1; j <= longest; ++j)
        widths.push_back(WidthOfCode(variant, j));
    return widths;
}

TEST_P(LzwVariants, EncoderStartsWithAClearCodeAndWidensWithTheDecoder)
{
    const LzwVariant variant = GetParam();
    const int longest = 300;
    const Bytes data = GrowingRuns(longest);
    const Encoded encoded = EncodeWithLzw(variant, 8, data, static_cast<uint32_t>(data.size()));
    const std::vector<int> widths = GrowingRunWidths(variant, longest + 1); // the end code last
    std::vector<int> expected = {256, 0};
    for (int j = 2; j <= longest; ++j)
        expected.push_back(256 + j);
    expected.push_back(257);
    EXPECT_EQ(CodesOf(variant, encoded, widths), expected);
    // GIF: codes after the string that received 512 are 10 bits wide; TIFF:
    // after the one that received 511.
    const int firstWide = variant == LzwVariant::Gif ? 256 : 255;
    EXPECT_EQ(expected[firstWide], firstWide + 256);
    EXPECT_EQ(widths[firstWide - 1], 9);
    EXPECT_EQ(widths[firstWide], 10);
}

// Strings of 1 to 3836 zeros fill the table up to code 4092. One zero more
// finds it full: a clear code at the old width, the zero alone at the reset
// width, the end code. Data that end right there get a clear code before the
// end code, and no symbol beyond the input.
TEST_P(LzwVariants, AFullTableIsClearedAfter4093Strings)
{
    const LzwVariant variant = GetParam();
    const int longest = 3836;
    const struct {
        bool oneMore;
        std::vector<int> tailWidths;
        std::vector<int> tail;
    } cases[] = {
        {true, {12, 9, 9}, {4092, 256, 0, 257}},
        {false, {12, 9}, {4092, 256, 257}},
    };
    for (const auto& c : cases) {
        Bytes data = GrowingRuns(longest);
        if (c.oneMore)
            data.push_back(0);
        const Encoded encoded = EncodeWithLzw(variant, 8, data, static_cast<uint32_t>(data.size()));
        std::vector<int> widths = GrowingRunWidths(variant, longest);
        widths.insert(widths.end(), c.tailWidths.begin(), c.tailWidths.end());
        const std::vector<int> codes = CodesOf(variant, encoded, widths);
        ASSERT_EQ(codes.size(), widths.size());
        EXPECT_EQ(std::vector<int>(codes.end() - static_cast<long>(c.tail.size()), codes.end()), c.tail);
        Bytes out;
        const Bytes stream = variant == LzwVariant::Gif ? Terminated(encoded.bytes) : encoded.bytes;
        const int32_t size = static_cast<int32_t>(data.size());
        EXPECT_EQ(DecodeWithLzw(variant, 8, stream, size + 10, &out), size) << "no symbol beyond the input";
        out.resize(data.size());
        EXPECT_EQ(out, data);
    }
}

TEST_P(LzwVariants, RandomDataRoundTripsThroughManyTableResets)
{
    const LzwVariant variant = GetParam();
    for (uint32_t seed : {1u, 2u}) {
        Bytes data = vl::test::RandomBytes(150000, seed);
        // Some repetition, so that strings grow long as well.
        for (size_t i = 40000; i < 80000; ++i)
            data[i] = data[i % 997];
        const Encoded encoded = EncodeWithLzw(variant, 8, data, static_cast<uint32_t>(data.size()), 4099);
        const Bytes stream = variant == LzwVariant::Gif ? Terminated(encoded.bytes) : encoded.bytes;
        if (variant == LzwVariant::Tiff) {
            EXPECT_EQ(encoded.counter, encoded.bytes.size()) << "the TIFF byte count is exact";
        }
        Bytes out;
        const int32_t size = static_cast<int32_t>(data.size());
        EXPECT_EQ(DecodeWithLzw(variant, 8, stream, size, &out), size);
        EXPECT_EQ(out, data);
    }
}

// A string is copied from where it came out earlier in the same call, and
// spelt out from the table when that was in an earlier call's destination:
// asking for a few symbols at a time must give the same symbols as asking
// for all at once. Long runs of zeros give strings of hundreds of symbols.
TEST_P(LzwVariants, DecodingInPiecesGivesTheSymbolsOfOneCall)
{
    const LzwVariant variant = GetParam();
    Bytes data = vl::test::RandomBytes(60000, 5);
    for (size_t i = 10000; i < 30000; ++i)
        data[i] = data[i % 331];
    const Bytes runs = GrowingRuns(250);
    data.insert(data.begin() + 40000, runs.begin(), runs.end());
    const Encoded encoded = EncodeWithLzw(variant, 8, data, static_cast<uint32_t>(data.size()));
    const Bytes stream = variant == LzwVariant::Gif ? Terminated(encoded.bytes) : encoded.bytes;
    for (int32_t piece : {1, 7, 16, 17, 300, 4099}) {
        vl::test::CodecSource source(stream);
        ASSERT_EQ(BeginLzwDecoder(8, variant), 0);
        Bytes got;
        while (got.size() < data.size()) {
            vl::test::GuardedBuffer destination(static_cast<size_t>(piece));
            const int32_t result = LzwDecodeBytes(destination.data(), piece);
            ASSERT_TRUE(destination.GuardsIntact()) << piece;
            ASSERT_GT(result, 0) << piece;
            const Bytes contents = destination.Contents();
            got.insert(got.end(), contents.begin(), contents.begin() + result);
        }
        BYTE after[4];
        EXPECT_EQ(LzwDecodeBytes(after, 4), 0) << "the end code follows the data";
        EndLzwDecoder();
        EXPECT_EQ(got, data) << "pieces of " << piece;
    }
}

TEST_P(LzwVariants, BilevelDataUsesClear4End5AndWidth3AndRoundTrips)
{
    const LzwVariant variant = GetParam();
    // One set bit: the codes clear, 1, end, three bits each.
    const Encoded one = EncodeWithLzw(variant, 1, {0x80}, 1);
    if (variant == LzwVariant::Gif) {
        EXPECT_EQ(one.bytes, (Bytes{0x02, 0x4C, 0x01})) << "100 100 101, least significant bit first";
    } else {
        EXPECT_EQ(one.bytes, (Bytes{0x86, 0x80})) << "100 001 101, most significant bit first";
    }

    const Bytes bits = vl::test::BilevelRuns(40, 500, 17);
    const uint32_t pixels = static_cast<uint32_t>(bits.size() * 8);
    // Pieces of 13 pixels: a part-used byte carries over to the next call.
    const Encoded whole = EncodeWithLzw(variant, 1, bits, pixels);
    const Encoded pieces = EncodeWithLzw(variant, 1, bits, pixels, 13);
    EXPECT_EQ(pieces.bytes, whole.bytes);
    Bytes out;
    const Bytes stream = variant == LzwVariant::Gif ? Terminated(whole.bytes) : whole.bytes;
    EXPECT_EQ(DecodeWithLzw(variant, 1, stream, static_cast<int32_t>(pixels), &out), static_cast<int32_t>(pixels));
    EXPECT_EQ(out, bits);
}

TEST(LzwEncoderTest, GifSubBlocksHoldAtMost255Bytes)
{
    const Bytes data = vl::test::RandomBytes(5000, 4);
    const Encoded encoded = EncodeWithLzw(LzwVariant::Gif, 8, data, static_cast<uint32_t>(data.size()));
    bool ok = false;
    std::vector<int> sizes;
    vl::test::JoinSubBlocks(encoded.bytes, false, &ok, &sizes);
    ASSERT_TRUE(ok);
    ASSERT_GT(sizes.size(), 2u);
    for (size_t i = 0; i + 1 < sizes.size(); ++i)
        EXPECT_EQ(sizes[i], 255);
    EXPECT_GT(sizes.back(), 0);
    EXPECT_LE(sizes.back(), 255);
}

TEST(LzwEncoderTest, TiffEndCodeTailsWriteTheirPendingBits)
{
    // Distinct symbols give one 9-bit code each, with the clear and end
    // codes: 13 codes leave 5 bits of a 16-bit word pending, 12 codes 12.
    const struct {
        int symbols;
        size_t bytes;
    } cases[] = {{11, 15}, {10, 14}};
    for (const auto& c : cases) {
        Bytes data(static_cast<size_t>(c.symbols));
        for (int i = 0; i < c.symbols; ++i)
            data[i] = static_cast<BYTE>('A' + i);
        const Encoded encoded = EncodeWithLzw(LzwVariant::Tiff, 8, data, static_cast<uint32_t>(data.size()));
        EXPECT_EQ(encoded.bytes.size(), c.bytes) << c.symbols;
        EXPECT_EQ(encoded.counter, c.bytes) << c.symbols;
        std::vector<int> widths(static_cast<size_t>(c.symbols) + 2, 9);
        const std::vector<int> codes = vl::test::UnpackCodes(LzwVariant::Tiff, encoded.bytes, widths);
        EXPECT_EQ(codes.front(), 256);
        EXPECT_EQ(codes.back(), 257);
    }
}

// Codes `data` with the strip encoder into a guarded buffer of the room it
// asks for.
Bytes LzwTestStripBytes(LzwStripEncoder& strip, const Bytes& data)
{
    const uint32_t n = static_cast<uint32_t>(data.size());
    vl::test::GuardedBuffer out(LzwStripEncoder::Bound(n));
    const uint32_t coded = strip.Encode(data.data(), n, out.data());
    EXPECT_TRUE(out.GuardsIntact()) << n << " bytes";
    EXPECT_LE(coded, out.size());
    Bytes bytes = out.Contents();
    bytes.resize(std::min<size_t>(coded, bytes.size()));
    return bytes;
}

TEST(LzwStripEncoderTest, GivesTheStreamingEncodersBytesStripAfterStripThroughOneDictionary)
{
    Bytes distinct;
    for (int i = 0; i < 11; ++i)
        distinct.push_back(static_cast<BYTE>('A' + i));
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"one byte", {42}},
        {"distinct bytes", distinct},
        {"noise filling the table many times", vl::test::RandomBytes(70000, 8)},
        {"a long run, after the full tables", Bytes(100000, 7)},
        {"a noisy gradient", vl::test::NoisyGradient(300, 40, 3, 5)},
        {"eight-bit samples of few values", vl::test::NoisyGradient(5000, 12, 1, 2)},
    };
    LzwStripEncoder strip;
    ASSERT_TRUE(strip.Begin());
    for (const auto& c : cases) {
        const uint32_t n = static_cast<uint32_t>(c.data.size());
        EXPECT_EQ(LzwTestStripBytes(strip, c.data), EncodeWithLzw(LzwVariant::Tiff, 8, c.data, n).bytes) << c.name;
    }
}

TEST(LzwStripEncoderTest, StripsEndingAroundAFullTableEndAsTheStreamingEncoderDoes)
{
    // Noise gives nearly a new string a byte: the table fills after about
    // 3840 bytes, so these lengths end just before, at and after it.
    const Bytes noise = vl::test::RandomBytes(4300, 11);
    LzwStripEncoder strip;
    ASSERT_TRUE(strip.Begin());
    for (size_t n = 3780; n <= noise.size(); ++n) {
        const Bytes data(noise.begin(), noise.begin() + static_cast<std::ptrdiff_t>(n));
        ASSERT_EQ(LzwTestStripBytes(strip, data), EncodeWithLzw(LzwVariant::Tiff, 8, data, static_cast<uint32_t>(n)).bytes)
            << n << " bytes";
    }
}

TEST(LzwEncoderTest, AFailedWriteAnswersZeroAndAFailedStartMinusOne)
{
    const Bytes data = vl::test::RandomBytes(20000, 8);
    uint32_t result = 1;
    if (!vl::test::WriteToFullDevice([&] {
            BeginLzwEncoder(8, LzwVariant::Tiff);
            result = LzwEncodeBytes(data.data(), static_cast<uint32_t>(data.size()));
            EXPECT_EQ(EndLzwEncoder(), 0u);
        }))
        GTEST_SKIP() << "no /dev/full here";
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(BeginLzwEncoder(9, LzwVariant::Gif), -1);
    EXPECT_EQ(BeginLzwEncoder(0, LzwVariant::Gif), -1);
    vl::platform::FailAllocationsAfter(1);
    EXPECT_EQ(BeginLzwEncoder(8, LzwVariant::Gif), -1) << "the sub-block buffer cannot be had";
    vl::platform::FailAllocationsAfter(-1);
    EXPECT_EQ(LzwEncodeBytes(data.data(), 10), 0u) << "not started";
}

// Code streams written by hand.
Bytes Tiff9(std::initializer_list<int> codes)
{
    std::vector<WideCode> wide;
    for (int c : codes)
        wide.push_back({c, 9});
    return vl::test::PackCodes(LzwVariant::Tiff, wide);
}

TEST(LzwDecoderTest, DecodesTheStringsOfTheTable)
{
    const struct {
        const char* name;
        Bytes stream;
        Bytes expected;
    } cases[] = {
        {"two literals", Tiff9({256, 65, 66, 257}), {65, 66}},
        {"a code defined by itself", Tiff9({256, 65, 258, 257}), {65, 65, 65}},
        {"a string from the table", Tiff9({256, 65, 66, 258, 257}), {65, 66, 65, 66}},
        {"no leading clear code", Tiff9({65, 66, 258, 257}), {65, 66, 65, 66}},
        {"the code after the next free one", Tiff9({256, 65, 259, 257}), {65, 65, 65}},
        {"clear codes in a row", Tiff9({256, 256, 66, 256, 67, 257}), {66, 67}},
        {"a clear code drops the table", Tiff9({256, 65, 66, 256, 67, 68, 258, 257}), {65, 66, 67, 68, 67, 68}},
    };
    for (const auto& c : cases) {
        Bytes out;
        const int32_t size = static_cast<int32_t>(c.expected.size());
        EXPECT_EQ(DecodeWithLzw(LzwVariant::Tiff, 8, c.stream, 20, &out), size) << c.name;
        out.resize(c.expected.size());
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(LzwDecoderTest, CodesThatNameNoStringFail)
{
    const struct {
        const char* name;
        Bytes stream;
    } cases[] = {
        {"a code defined by itself with no string before it", Tiff9({256, 258, 257})},
        {"the same without a clear code", Tiff9({258, 257})},
        {"a code beyond the next free one plus one", Tiff9({256, 65, 260, 257})},
        {"a code beyond after a clear code", Tiff9({256, 65, 66, 256, 300})},
        {"no end code", Tiff9({256, 65, 66})},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        Bytes out;
        EXPECT_EQ(DecodeWithLzw(LzwVariant::Tiff, 8, c.stream, 20, &out), -1) << c.name;
    }
}

TEST_P(LzwVariants, TheWidthGrowsWhenTheNextFreeCodeReachesTheLimit)
{
    const LzwVariant variant = GetParam();
    // After the first code every code adds a string; TIFF widens when the
    // next free code is 511 (after 253 strings), GIF when it is 512.
    const int narrowCodes = variant == LzwVariant::Tiff ? 254 : 255;
    std::vector<WideCode> codes = {{256, 9}};
    for (int i = 0; i < narrowCodes; ++i)
        codes.push_back({0, 9});
    const int newest = variant == LzwVariant::Tiff ? 510 : 511;
    codes.push_back({newest, 10}); // two zeros
    codes.push_back({257, 10});
    Bytes out;
    EXPECT_EQ(DecodeWithLzw(variant, 8, vl::test::PackCodes(variant, codes), 1000, &out), narrowCodes + 2);
}

TEST_P(LzwVariants, AFullTableTakesNoMoreStrings)
{
    const LzwVariant variant = GetParam();
    // Strings 258 to 4095 are "A" + "A"; the table is then full, and the
    // codes after it are all 12 bits wide and change nothing.
    std::vector<WideCode> codes = {{256, 9}, {65, 9}};
    int nextFree = 258;
    int width = 9;
    const int early = variant == LzwVariant::Tiff ? 1 : 0;
    for (; nextFree < 4096; ++nextFree) {
        codes.push_back({65, width});
        if (nextFree + 1 >= (1 << width) - early && width < 12)
            ++width;
    }
    ASSERT_EQ(width, 12);
    for (int code : {4095, 65, 300, 66, 4095})
        codes.push_back({code, 12});
    codes.push_back({257, 12});
    const size_t expected = 1 + (4096 - 258) + 2 + 1 + 2 + 1 + 2;
    Bytes out;
    const Bytes stream = vl::test::PackCodes(variant, codes);
    ASSERT_EQ(DecodeWithLzw(variant, 8, stream, 10000, &out), static_cast<int32_t>(expected));
    out.resize(expected);
    const Bytes tail(out.end() - 8, out.end());
    EXPECT_EQ(tail, (Bytes{65, 65, 65, 65, 65, 66, 65, 65}));
}

TEST(LzwDecoderTest, NeverWritesMoreThanTheSymbolsAskedFor)
{
    // 65, then 65 65, then 65 65 65.
    const Bytes stream = Tiff9({256, 65, 258, 259, 257});
    vl::test::CodecSource source(stream);
    ASSERT_EQ(BeginLzwDecoder(8, LzwVariant::Tiff), 0);
    Bytes got;
    for (int32_t n : {2, 2, 1, 10}) {
        vl::test::GuardedBuffer destination(static_cast<size_t>(n));
        const int32_t result = LzwDecodeBytes(destination.data(), n);
        EXPECT_TRUE(destination.GuardsIntact());
        ASSERT_GE(result, 0);
        const Bytes piece = destination.Contents();
        got.insert(got.end(), piece.begin(), piece.begin() + result);
    }
    EndLzwDecoder();
    EXPECT_EQ(got, Bytes(6, 65));
}

TEST(LzwDecoderTest, BilevelPixelsArePackedAndAShortLastByteIsZeroFilled)
{
    // GIF, code size 1: clear 4, then 1, 1 (adding string 6, "1 1"), 0
    // (adding string 7, after which codes are 4 bits wide), 6, end; pixels
    // 1 1 0 1 1.
    const Bytes stream = vl::test::PackCodes(LzwVariant::Gif, {{4, 3}, {1, 3}, {1, 3}, {0, 3}, {6, 4}, {5, 4}});
    Bytes out;
    EXPECT_EQ(DecodeWithLzw(LzwVariant::Gif, 1, stream, 5, &out), 5);
    EXPECT_EQ(out, (Bytes{0xD8}));
}

TEST(LzwDecoderTest, GifDataEndsAtAZeroLengthSubBlock)
{
    // The codes clear, 65 and 66 in one sub-block, then the terminator: no
    // end code, so the request runs out of input.
    Bytes stream = vl::test::PackCodes(LzwVariant::Gif, {{256, 9}, {65, 9}, {66, 9}});
    stream.push_back(0x3B);
    Bytes out;
    EXPECT_EQ(DecodeWithLzw(LzwVariant::Gif, 8, stream, 3, &out), -1);

    // With the end code, ending the decoder reads it and leaves the block
    // terminator for the reader.
    Bytes complete = vl::test::PackCodes(LzwVariant::Gif, {{256, 9}, {65, 9}, {66, 9}, {257, 9}});
    complete.push_back(0x3B);
    vl::test::CodecSource source(complete);
    ASSERT_EQ(BeginLzwDecoder(8, LzwVariant::Gif), 0);
    BYTE two[2];
    EXPECT_EQ(LzwDecodeBytes(two, 2), 2);
    EndLzwDecoder();
    EXPECT_EQ(GetCodecByte(), 0x00);
    EXPECT_EQ(GetCodecByte(), 0x3B);
}

TEST(LzwDecoderTest, AfterAFailureEveryCallFailsAndBadSizesAreRefused)
{
    vl::test::CodecSource source(Tiff9({256, 65, 300}));
    ASSERT_EQ(BeginLzwDecoder(8, LzwVariant::Tiff), 0);
    BYTE out[8];
    EXPECT_EQ(LzwDecodeBytes(out, 8), -1);
    EXPECT_EQ(LzwDecodeBytes(out, 8), -1);
    EndLzwDecoder();
    EXPECT_EQ(LzwDecodeBytes(out, 8), -1) << "not started";
    for (int16_t size : {0, 9, 12, -1})
        EXPECT_EQ(BeginLzwDecoder(size, LzwVariant::Gif), -1) << size;
    // Without the buffers an ended decoder keeps, a decoder allocates its own.
    ReleaseLzwDecoderBuffers();
    vl::platform::FailAllocationsAfter(1);
    EXPECT_EQ(BeginLzwDecoder(8, LzwVariant::Gif), -1) << "the stack cannot be had";
    vl::platform::FailAllocationsAfter(-1);
}

} // namespace
