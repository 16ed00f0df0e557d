// Truncated, bit-flipped and made-up input for every decoder: each answers
// its failure status or decodes something, never writes outside the
// destination it was given, and leaves no memory behind.
#include "formats/coders/Ccitt.h"
#include "formats/coders/LzwDecoder.h"
#include "formats/coders/LzwEncoder.h"
#include "formats/coders/PackBits.h"
#include "formats/streams/BufferedCodecFile.h"
#include "formats/testsupport/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <random>

namespace {

using vl::test::Bytes;

// One decoder under test with everything Feed needs to run it and judge its answer. The meaning of
// a status differs between decoders, so each brings its own success check.
struct Decoder {
    const char* name;
    Bytes valid;  // a stream this decoder reads whole
    int32_t size; // the destination's bytes
    // Decodes into `destination`; answers the status.
    std::function<int32_t(BYTE* destination)> decode;
    // Whether a status means success.
    std::function<bool(int32_t)> succeeded;
};

// Returns the count LzwDecodeBytes answers, or its failure status. A refused start gives -99,
// which Feed accepts neither as success nor as a failure, so it shows up as a test error.
// EndLzwDecoder runs after a failed decode too.
int32_t RunLzwDecoder(LzwVariant variant, int dataSize, BYTE* destination, int32_t symbols)
{
    if (BeginLzwDecoder(static_cast<int16_t>(dataSize), variant) < 0)
        return -99;
    const int32_t result = LzwDecodeBytes(destination, symbols);
    EndLzwDecoder();
    return result;
}

// Encodes sample pictures with the matching encoders to get streams that are known to decode. The
// lambdas capture sizes by value because the locals here are gone by the time they run.
std::vector<Decoder> Decoders()
{
    std::vector<Decoder> decoders;
    const Bytes picture = vl::test::NoisyGradient(120, 40, 1, 3);
    const int32_t pictureBytes = static_cast<int32_t>(picture.size());
    for (LzwVariant variant : {LzwVariant::Tiff, LzwVariant::Gif}) {
        Bytes stream = vl::test::WriteThroughCodecFile([&] {
            BeginLzwEncoder(8, variant);
            LzwEncodeBytes(picture.data(), static_cast<uint32_t>(picture.size()));
            EndLzwEncoder();
        });
        // This GIF stream gets a closing zero byte, the empty sub-block that ends image data in a
        // GIF file.
        if (variant == LzwVariant::Gif)
            stream.push_back(0);
        decoders.push_back({variant == LzwVariant::Gif ? "GIF LZW" : "TIFF LZW", stream, pictureBytes,
                            [variant, pictureBytes](BYTE* d) { return RunLzwDecoder(variant, 8, d, pictureBytes); },
                            [pictureBytes](int32_t r) { return r >= 0 && r <= pictureBytes; }});
    }
    const Bytes bits = vl::test::BilevelRuns(30, 40, 2);
    const Bytes bilevel = vl::test::WriteThroughCodecFile([&] {
        BeginLzwEncoder(1, LzwVariant::Gif);
        LzwEncodeBytes(bits.data(), static_cast<uint32_t>(bits.size() * 8));
        EndLzwEncoder();
    });
    // The decoder counts one-bit symbols while the destination is sized in bytes, hence eight
    // symbols per byte here and the plain byte count in the entry below.
    const int32_t pixels = static_cast<int32_t>(bits.size() * 8);
    decoders.push_back({"bilevel GIF LZW", bilevel, static_cast<int32_t>(bits.size()),
                        [pixels](BYTE* d) { return RunLzwDecoder(LzwVariant::Gif, 1, d, pixels); },
                        [pixels](int32_t r) { return r >= 0 && r <= pixels; }});
    const Bytes packed = vl::test::WriteThroughCodecFile([&] { PackBitsRows(picture.data(), 120, 40); });
    decoders.push_back({"PackBits", packed, pictureBytes, [](BYTE* d) { return UnpackBitsRows(d, 120, 40); },
                        [pictureBytes](int32_t r) { return r == pictureBytes; }});
    const int32_t bitBytes = static_cast<int32_t>(bits.size());
    for (bool endOfLine : {false, true}) {
        const Bytes coded = vl::test::WriteThroughCodecFile(
            [&] { EncodeCcittRuns(bits.data(), 30, bitBytes, endOfLine); });
        // CCITT decoding reports 0 for success rather than a byte count. With end-of-line codes
        // the decoder must first be moved past the first one, and a stream without any counts as
        // failure -1.
        decoders.push_back({endOfLine ? "CCITT with end of line" : "CCITT", coded, bitBytes,
                            [endOfLine, bitBytes](BYTE* d) {
                                if (endOfLine && SkipToFirstEol() < 0)
                                    return -1;
                                return static_cast<int32_t>(DecodeCcittRows(d, 30, bitBytes, endOfLine));
                            },
                            [](int32_t r) { return r == 0; }});
    }
    return decoders;
}

// Feeds `stream` to the decoder; checks the destination's guards and that
// the status is success or one of the failures -1 and -2.
int32_t Feed(const Decoder& decoder, const Bytes& stream)
{
    vl::test::GuardedBuffer destination(static_cast<size_t>(decoder.size));
    // Declared outside the block so that the codec source is gone before the guards and the status
    // are checked.
    int32_t result;
    {
        vl::test::CodecSource source(stream);
        result = decoder.decode(destination.data());
    }
    EXPECT_TRUE(destination.GuardsIntact()) << decoder.name;
    EXPECT_TRUE(decoder.succeeded(result) || result == -1 || result == -2) << decoder.name << ": " << result;
    return result;
}

TEST(HostileInputTest, TheValidStreamsDecode)
{
    for (const Decoder& decoder : Decoders())
        EXPECT_TRUE(decoder.succeeded(Feed(decoder, decoder.valid))) << decoder.name;
}

TEST(HostileInputTest, TruncatedStreamsFail)
{
    for (const Decoder& decoder : Decoders()) {
        // The cuts run from an empty stream to nine tenths of a valid one. Here exactly -1 is
        // required, which is stricter than Feed, where -2 or a success would also pass.
        for (size_t keep : {size_t(0), size_t(1), decoder.valid.size() / 3, decoder.valid.size() / 2,
                            decoder.valid.size() * 9 / 10}) {
            const Bytes cut(decoder.valid.begin(), decoder.valid.begin() + static_cast<long>(keep));
            EXPECT_EQ(Feed(decoder, cut), -1) << decoder.name << " cut to " << keep << " bytes";
        }
    }
}

TEST(HostileInputTest, BitFlipsAndGarbageNeverWriteOutsideTheDestination)
{
    // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
    std::mt19937 random(2024);
    for (const Decoder& decoder : Decoders()) {
        for (int trial = 0; trial < 300; ++trial) {
            Bytes stream = decoder.valid;
            // One to four single-bit flips. Two may hit the same bit and cancel out, and a damaged
            // stream may still decode, so the status itself is not compared here; Feed does the
            // checking.
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int f = 0; f < flips; ++f)
                stream[random() % stream.size()] ^= static_cast<BYTE>(1u << (random() % 8));
            Feed(decoder, stream);
        }
        for (int trial = 0; trial < 100; ++trial) {
            const Bytes garbage = vl::test::RandomBytes(1 + random() % 3000, static_cast<uint32_t>(random()));
            Feed(decoder, garbage);
        }
        // Long stretches of zeros and of ones.
        Feed(decoder, Bytes(5000, 0x00));
        Feed(decoder, Bytes(5000, 0xFF));
    }
}

// Every block a decoder takes is given back, whether it succeeds or fails.
TEST(HostileInputTest, NoMemoryIsLeftBehind)
{
    // Built once, outside the measured rounds, so that encoding the samples does not disturb the
    // heap count.
    const std::vector<Decoder> decoders = Decoders();
    std::mt19937 random(7);
    auto round = [&] {
        for (const Decoder& decoder : decoders) {
            Feed(decoder, decoder.valid);
            Bytes stream = decoder.valid;
            stream[random() % stream.size()] ^= 0x10;
            Feed(decoder, stream);
            const long half = static_cast<long>(decoder.valid.size() / 2);
            Feed(decoder, Bytes(decoder.valid.begin(), decoder.valid.begin() + half));
        }
    };
    // A first round lets buffers that are allocated once and then kept come into being before the
    // count is taken.
    round();
    // The bytes malloc currently has handed out. After twenty more rounds the number must be
    // exactly equal, so even a small block lost on one failure path is noticed.
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 20; ++i)
        round();
    EXPECT_EQ(mallinfo2().uordblks, before);
}

} // namespace
