// Our coders against libtiff (through tiffcp) and Pillow: strips the peers
// compress decode here to the bytes they hold, and what is compressed here,
// wrapped in a minimal TIFF or GIF file, decodes there to the input.
#include "formats/coders/Ccitt.h"
#include "formats/coders/HorizontalDifferencing.h"
#include "formats/coders/LzwDecoder.h"
#include "formats/coders/LzwEncoder.h"
#include "formats/coders/PackBits.h"
#include "formats/streams/BufferedCodecFile.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Files.h"

#include <gtest/gtest.h>

namespace {

using vl::test::Bytes;
using vl::test::TempFolder;
using vl::test::TiffStrips;

#define REQUIRE_TIFFCP()                                              \
    if (!vl::test::HaveTiffcp())                                      \
    GTEST_SKIP() << "tiffcp is not installed (libtiff-tools)"
#define REQUIRE_PILLOW()                                              \
    if (!vl::test::HavePillow())                                      \
    GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3 (python3-pil)"

// Decodes one strip of `rows` rows of a TIFF file with our coders, reading
// it from a file of its own through the codec buffer (so that fill order 2
// goes through the buffer's translation).
int DecodeStrip(const TiffStrips& tiff, const Bytes& strip, int rows, Bytes* out)
{
    const int32_t rowBytes = static_cast<int32_t>(tiff.RowBytes());
    const int32_t n = rowBytes * rows;
    out->assign(static_cast<size_t>(n), 0xCD);
    TempFolder temp("vlstrip.");
    const std::string path = temp.Write("strip.bin", vl::test::ToString(strip));
    HFILE file = _lopen(path.c_str(), OF_READ);
    BeginCodecBuffer();
    StartCodecRead(file);
    g_codecFile.translate = tiff.fillOrder == 2;
    int result = -99;
    switch (tiff.compression) {
    case 2:
        result = DecodeCcittRows(out->data(), rowBytes, n, false);
        break;
    case 3:
        // libtiff puts an end of line before every row and none after the
        // last: skip the first, read every row but the last with the one
        // that follows it, and the last row alone.
        result = SkipToFirstEol();
        if (result == 0 && rows > 1)
            result = DecodeCcittRows(out->data(), rowBytes, n - rowBytes, true);
        if (result == 0)
            result = DecodeCcittRows(out->data() + (n - rowBytes), rowBytes, rowBytes, false);
        break;
    case 5:
        BeginLzwDecoder(8, LzwVariant::Tiff);
        result = LzwDecodeBytes(out->data(), n) == n ? 0 : -1;
        EndLzwDecoder();
        if (tiff.predictor == 2)
            UndoHorizontalDifferencing(out->data(), rowBytes, rows, tiff.samples);
        break;
    case 32773:
        result = UnpackBitsRows(out->data(), rowBytes, rows) == n ? 0 : -1;
        break;
    default:
        break;
    }
    g_codecFile.translate = 0;
    EndCodecBuffer();
    _lclose(file);
    return result;
}

// Decodes every strip of a file; false when one fails.
bool DecodeAllStrips(const TiffStrips& tiff, Bytes* pixels)
{
    pixels->clear();
    for (size_t s = 0; s < tiff.strips.size(); ++s) {
        const int rows = std::min(tiff.rowsPerStrip, tiff.height - static_cast<int>(s) * tiff.rowsPerStrip);
        Bytes strip;
        if (DecodeStrip(tiff, tiff.strips[s], rows, &strip) != 0)
            return false;
        pixels->insert(pixels->end(), strip.begin(), strip.end());
    }
    return true;
}

TiffStrips ReadTiffFile(const std::string& path)
{
    return vl::test::ReadTiffStrips(vl::test::ToBytes(vl::test::ReadAll(path)));
}

// Pillow's pixels of a picture file, as its tobytes() gives them, and its
// mode.
bool PillowPixels(const std::string& path, Bytes* pixels, std::string* mode)
{
    TempFolder temp("vlpixels.");
    const std::string out = temp.Path("pixels.bin");
    const char* script = "import sys\n"
                         "from PIL import Image\n"
                         "im = Image.open(sys.argv[1])\n"
                         "im.load()\n"
                         "open(sys.argv[2], 'wb').write(im.tobytes())\n"
                         "print(im.mode, end='')\n";
    std::string output;
    if (!vl::test::RunPillow(script, {path, out}, &output)) {
        ADD_FAILURE() << "Pillow could not read " << path << ": " << output;
        return false;
    }
    *mode = output;
    *pixels = vl::test::ToBytes(vl::test::ReadAll(out));
    return true;
}

// The LZW data of the first image of a GIF file (its sub-blocks and the
// terminator), its code size and its global table; empty when the file has
// a local table or is interlaced.
Bytes GifImageData(const std::string& path, int* codeSize, Bytes* table)
{
    const Bytes file = vl::test::ToBytes(vl::test::ReadAll(path));
    if (file.size() < 13)
        return {};
    const size_t tableBytes = (file[10] & 0x80) ? 3u << ((file[10] & 7) + 1) : 0u;
    table->assign(file.begin() + 13, file.begin() + static_cast<long>(std::min(file.size(), 13 + tableBytes)));
    size_t at = 13 + tableBytes;
    while (at < file.size() && file[at] == 0x21) {
        at += 2;
        while (at < file.size() && file[at] != 0)
            at += file[at] + 1u;
        ++at;
    }
    if (at + 11 > file.size() || file[at] != 0x2C || (file[at + 9] & 0xC0) != 0)
        return {};
    *codeSize = file[at + 10];
    return Bytes(file.begin() + static_cast<long>(at) + 11, file.end());
}

Bytes Inverted(Bytes bytes)
{
    for (BYTE& b : bytes)
        b = static_cast<BYTE>(~b);
    return bytes;
}

// One row of bits as one byte per pixel (0 or 1).
Bytes Unpacked(const Bytes& bits, int width, int height)
{
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    Bytes pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back((bits[y * rowBytes + x / 8] >> (7 - x % 8)) & 1);
    return pixels;
}

TEST(PeerTest, StripsThatTiffcpCompressesDecodeToTheUncompressedBytes)
{
    REQUIRE_TIFFCP();
    TempFolder temp("vlpeer.");
    const struct {
        int samples;
        const char* compression;
    } cases[] = {
        {1, "lzw"}, {3, "lzw"}, {1, "lzw:2"}, {3, "lzw:2"}, {4, "lzw:2"}, {1, "packbits"}, {3, "packbits"},
    };
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.samples) + " samples, " + c.compression;
        const vl::test::TinyTiff raw = vl::test::PlainTiff(301, 97, c.samples, 8, c.samples == 1 ? 1 : 2,
                                                           vl::test::NoisyGradient(301, 97, c.samples, 5));
        const std::string in = temp.Write("in.tif", vl::test::ToString(vl::test::WriteTinyTiff(raw)));
        const std::string packed = temp.Path("packed.tif");
        const std::string plain = temp.Path("plain.tif");
        std::string output;
        ASSERT_TRUE(vl::test::RunCommand("tiffcp -r 16 -c " + std::string(c.compression) + " " + vl::test::Quote(in) +
                                             " " + vl::test::Quote(packed),
                                         &output))
            << output;
        ASSERT_TRUE(vl::test::RunCommand("tiffcp -c none " + vl::test::Quote(packed) + " " + vl::test::Quote(plain),
                                         &output))
            << output;
        const TiffStrips tiff = ReadTiffFile(packed);
        ASSERT_TRUE(tiff.ok) << label;
        ASSERT_GT(tiff.strips.size(), 1u) << label;
        EXPECT_EQ(tiff.predictor, std::string(c.compression) == "lzw:2" ? 2 : 1) << label;
        Bytes ours;
        ASSERT_TRUE(DecodeAllStrips(tiff, &ours)) << label;
        const TiffStrips reference = ReadTiffFile(plain);
        EXPECT_EQ(ours, reference.Joined()) << label;
        EXPECT_EQ(ours, raw.strip) << label;
    }
}

// Bilevel pictures drawn by Pillow with CCITT compression (TIFF 2), and by
// tiffcp as Group 3 with end-of-line codes and fill (TIFF 3) and with the
// bits of each byte reversed (fill order 2).
TEST(PeerTest, CcittStripsOfPillowAndTiffcpDecodeToTheirPixels)
{
    REQUIRE_PILLOW();
    REQUIRE_TIFFCP();
    TempFolder temp("vlccitt.");
    const std::string ccitt = temp.Path("ccitt.tif");
    const char* draw = "import sys, random\n"
                       "from PIL import Image, ImageDraw\n"
                       "random.seed(4)\n"
                       "im = Image.new('1', (1728, 120), 1)\n"
                       "d = ImageDraw.Draw(im)\n"
                       "for i in range(60):\n"
                       "    x, y = random.randrange(1728), random.randrange(120)\n"
                       "    d.rectangle((x, y, x + random.randrange(1, 2600), y + random.randrange(1, 30)), fill=0)\n"
                       "for i in range(400):\n"
                       "    d.point((random.randrange(1728), random.randrange(120)), fill=0)\n"
                       "im.save(sys.argv[1], compression='tiff_ccitt')\n";
    std::string output;
    ASSERT_TRUE(vl::test::RunPillow(draw, {ccitt}, &output)) << output;
    const TiffStrips tiff = ReadTiffFile(ccitt);
    ASSERT_TRUE(tiff.ok);
    ASSERT_EQ(tiff.compression, 2);
    Bytes ours;
    ASSERT_TRUE(DecodeAllStrips(tiff, &ours));
    Bytes pillow;
    std::string mode;
    ASSERT_TRUE(PillowPixels(ccitt, &pillow, &mode));
    ASSERT_EQ(mode, "1");
    // Pillow's bilevel pixels are 1 for white; the file's bits are 1 for
    // white when the photometric interpretation is 1 (black is zero).
    EXPECT_EQ(tiff.photometric == 1 ? ours : Inverted(ours), pillow);

    const struct {
        const char* name;
        const char* options;
        int compression;
        int fillOrder;
    } cases[] = {
        {"Modified Huffman in fill order 2", "-f lsb2msb", 2, 2},
        {"Group 3 with end-of-line codes", "-c g3:1d:fill", 3, 1},
        {"Group 3 in fill order 2", "-c g3:1d:fill -f lsb2msb", 3, 2},
    };
    for (const auto& c : cases) {
        const std::string copy = temp.Path("copy.tif");
        ASSERT_TRUE(vl::test::RunCommand(std::string("tiffcp -r 40 ") + c.options + " " + vl::test::Quote(ccitt) + " " +
                                             vl::test::Quote(copy),
                                         &output))
            << c.name << ": " << output;
        const TiffStrips peer = ReadTiffFile(copy);
        ASSERT_TRUE(peer.ok) << c.name;
        EXPECT_EQ(peer.compression, c.compression) << c.name;
        EXPECT_EQ(peer.fillOrder, c.fillOrder) << c.name;
        Bytes decoded;
        ASSERT_TRUE(DecodeAllStrips(peer, &decoded)) << c.name;
        EXPECT_EQ(decoded, ours) << c.name;
    }
}

// What our coders write, in a one-strip TIFF file of the test's making.
TEST(PeerTest, OurStripsDecodeInTiffcpAndPillow)
{
    REQUIRE_TIFFCP();
    const bool pillow = vl::test::HavePillow();
    TempFolder temp("vlours.");
    const struct {
        const char* name;
        int samples;
        int compression;
        int predictor;
        bool noise;
    } cases[] = {
        {"LZW", 3, 5, 1, false},
        {"LZW of noise, through many table resets", 1, 5, 1, true},
        {"LZW with differencing", 3, 5, 2, false},
        {"LZW with differencing of four samples", 4, 5, 2, false},
        {"PackBits", 3, 32773, 1, false},
        {"CCITT Modified Huffman", 0, 2, 1, false},
        {"CCITT Group 3 with end-of-line codes", 0, 3, 1, false},
    };
    for (const auto& c : cases) {
        vl::test::TinyTiff tiff;
        tiff.compression = c.compression;
        tiff.predictor = c.predictor;
        Bytes pixels;
        int32_t rowBytes;
        if (c.samples == 0) {
            // Bilevel, 0 for white as the CCITT codes have it.
            tiff.width = 1728;
            tiff.height = 90;
            tiff.bitsPerSample = 1;
            tiff.photometric = 0;
            rowBytes = 216;
            pixels = vl::test::BilevelRuns(rowBytes, tiff.height, 8);
            if (c.compression == 3)
                tiff.t4Options = 4; // every end of line ends a byte
        } else {
            tiff.width = c.noise ? 256 : 263;
            tiff.height = c.noise ? 256 : 71;
            tiff.samples = c.samples;
            tiff.photometric = c.samples == 1 ? 1 : 2;
            rowBytes = tiff.width * c.samples;
            pixels = c.noise ? vl::test::RandomBytes(static_cast<size_t>(rowBytes) * tiff.height, 9)
                             : vl::test::NoisyGradient(tiff.width, tiff.height, c.samples, 6);
        }
        const int32_t n = static_cast<int32_t>(pixels.size());
        tiff.strip = vl::test::WriteThroughCodecFile([&] {
            switch (c.compression) {
            case 2:
            case 3:
                EXPECT_EQ(EncodeCcittRuns(pixels.data(), rowBytes, n, c.compression == 3), 0);
                break;
            case 5: {
                Bytes rows = pixels;
                if (c.predictor == 2)
                    ApplyHorizontalDifferencing(pixels.data(), rows.data(), rowBytes, tiff.height, c.samples);
                BeginLzwEncoder(8, LzwVariant::Tiff);
                EXPECT_NE(LzwEncodeBytes(rows.data(), static_cast<uint32_t>(n)), 0u);
                EndLzwEncoder();
                break;
            }
            default:
                EXPECT_GT(PackBitsRows(pixels.data(), rowBytes, tiff.height), 0);
                break;
            }
        });
        const std::string ours = temp.Write("ours.tif", vl::test::ToString(vl::test::WriteTinyTiff(tiff)));
        const std::string back = temp.Path("back.tif");
        std::string output;
        ASSERT_TRUE(vl::test::RunCommand("tiffcp -c none " + vl::test::Quote(ours) + " " + vl::test::Quote(back),
                                         &output))
            << c.name << ": " << output;
        EXPECT_EQ(output.find("Warning"), std::string::npos) << c.name << ": " << output;
        EXPECT_EQ(ReadTiffFile(back).Joined(), pixels) << c.name;
        if (!pillow)
            continue;
        Bytes seen;
        std::string mode;
        ASSERT_TRUE(PillowPixels(ours, &seen, &mode)) << c.name;
        EXPECT_EQ(c.samples == 0 ? Inverted(seen) : seen, pixels) << c.name << " (Pillow mode " << mode << ")";
    }
    if (!pillow)
        GTEST_SKIP() << "checked with tiffcp only: Pillow is not installed for /usr/bin/python3 (python3-pil)";
}

// The GIF mode of the encoder, in a one-image GIF file of the test's
// making, and of the decoder, on a GIF file Pillow writes.
TEST(PeerTest, GifImageDataMatchesPillow)
{
    REQUIRE_PILLOW();
    TempFolder temp("vlgif.");
    const struct {
        const char* name;
        int dataSize;
        int width;
        int height;
        bool noise;
    } cases[] = {
        {"8-bit pixels", 8, 211, 67, false},
        {"8-bit noise through many table resets", 8, 256, 200, true},
        {"bilevel pixels", 1, 320, 90, false},
    };
    for (const auto& c : cases) {
        Bytes symbols;
        Bytes pixels;
        uint32_t count;
        if (c.dataSize == 1) {
            symbols = vl::test::BilevelRuns(c.width / 8, c.height, 12);
            pixels = Unpacked(symbols, c.width, c.height);
            count = static_cast<uint32_t>(c.width * c.height);
        } else {
            symbols = c.noise ? vl::test::RandomBytes(static_cast<size_t>(c.width) * c.height, 13)
                              : vl::test::NoisyGradient(c.width, c.height, 1, 14);
            pixels = symbols;
            count = static_cast<uint32_t>(symbols.size());
        }
        const Bytes blocks = vl::test::WriteThroughCodecFile([&] {
            BeginLzwEncoder(static_cast<int16_t>(c.dataSize), LzwVariant::Gif);
            // Row by row, as the GIF writer hands them over.
            const uint32_t rowSymbols = count / static_cast<uint32_t>(c.height);
            const size_t rowBytes = c.dataSize == 1 ? rowSymbols / 8 : rowSymbols;
            for (int y = 0; y < c.height; ++y)
                LzwEncodeBytes(symbols.data() + y * rowBytes, rowSymbols);
            EndLzwEncoder();
        });
        const int codeSize = c.dataSize == 1 ? 2 : 8;
        const std::string path =
            temp.Write("ours.gif", vl::test::ToString(vl::test::WriteTinyGif(c.width, c.height, codeSize, blocks)));
        Bytes seen;
        std::string mode;
        ASSERT_TRUE(PillowPixels(path, &seen, &mode)) << c.name;
        EXPECT_EQ(seen, pixels) << c.name << " (Pillow mode " << mode << ")";
    }

    // Pillow's own GIF: a grey picture with 256 levels.
    const std::string theirs = temp.Path("theirs.gif");
    const char* write = "import sys\n"
                        "from PIL import Image\n"
                        "im = Image.new('L', (173, 61))\n"
                        "im.putdata([(x * 3 + y * 7 + (x * y) % 13) % 256 for y in range(61) for x in range(173)])\n"
                        "im.save(sys.argv[1], interlace=False)\n";
    std::string output;
    ASSERT_TRUE(vl::test::RunPillow(write, {theirs}, &output)) << output;
    int codeSize = 0;
    Bytes table;
    const Bytes data = GifImageData(theirs, &codeSize, &table);
    ASSERT_FALSE(data.empty());
    ASSERT_EQ(table.size(), 3u * 256) << "a table of 256 entries expected";
    Bytes ours(173 * 61, 0);
    {
        vl::test::CodecSource source(data);
        ASSERT_EQ(BeginLzwDecoder(static_cast<int16_t>(codeSize), LzwVariant::Gif), 0);
        EXPECT_EQ(LzwDecodeBytes(ours.data(), static_cast<int32_t>(ours.size())), static_cast<int32_t>(ours.size()));
        EndLzwDecoder();
    }
    // Pillow shows the grey levels of the table, which need not be in order.
    for (BYTE& index : ours)
        index = table[3 * index];
    Bytes seen;
    std::string mode;
    ASSERT_TRUE(PillowPixels(theirs, &seen, &mode));
    EXPECT_EQ(ours, seen) << "Pillow mode " << mode;
}

// Two-colour GIF files have the code size 2, which the GIF reader decodes as
// bilevel data (clear code 4, pixels packed 8 to a byte). Pillow writes no
// such files; ImageMagick does.
TEST(PeerTest, BilevelGifDataOfImageMagickDecodesToPillowsPixels)
{
    REQUIRE_PILLOW();
    if (!vl::test::RunCommand("command -v convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    TempFolder temp("vlmono.");
    const std::string mono = temp.Path("mono.gif");
    std::string output;
    ASSERT_TRUE(vl::test::RunCommand("convert -size 203x57 xc:white -fill black -draw 'ellipse 100,28 90,25 0,360' "
                                     "-fill white -draw 'rectangle 20,20 180,24' -type bilevel +dither -colors 2 " +
                                         vl::test::Quote(mono),
                                     &output))
        << output;
    int codeSize = 0;
    Bytes table;
    const Bytes data = GifImageData(mono, &codeSize, &table);
    ASSERT_FALSE(data.empty());
    ASSERT_EQ(codeSize, 2);
    const int width = 203;
    const int height = 57;
    const int32_t rowBytes = (width + 7) / 8;
    Bytes bits(static_cast<size_t>(rowBytes) * height, 0);
    {
        vl::test::CodecSource source(data);
        ASSERT_EQ(BeginLzwDecoder(1, LzwVariant::Gif), 0);
        // Row by row, as the GIF reader asks: the row's pixels, whole bytes.
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(LzwDecodeBytes(bits.data() + y * rowBytes, width), width) << "row " << y;
        EndLzwDecoder();
    }
    Bytes seen;
    std::string mode;
    ASSERT_TRUE(PillowPixels(mono, &seen, &mode));
    ASSERT_EQ(mode, "P");
    EXPECT_EQ(Unpacked(bits, width, height), seen);
}

} // namespace
