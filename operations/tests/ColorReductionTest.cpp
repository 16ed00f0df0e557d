// The row reducer and the clustered halftone: grey thresholds and error
// diffusion (byte for byte and by density beside netpbm and ImageMagick),
// rows kept in their own place across blocks, the colour look-up, ordered
// dither and diffusion, mask bytes, the tone curve, and halftone tiles.
#include "operations/modes/ColorReduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "formats/testsupport/CodecTestSupport.h"
#include "imaging/convert/DitherStages.h"
#include "imaging/convert/NoiseTable.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "model/ReductionPalette.h"
#include "model/ToneCurveTable.h"
#include "platform/testsupport/PpmPeer.h"
#include "platform/testsupport/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace color_reduction;

class ColorReductionTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        EndReduction();
        FreeToneCurveTable();
        FreeReductionPalette();
    }
    // Reduces a whole grey picture in blocks of `block` rows.
    static Bytes ReduceGrey(Bytes pixels, int width, uint32_t flags, int block = 7)
    {
        const int height = static_cast<int>(pixels.size()) / width;
        EXPECT_EQ(BeginReduction(flags, 8, width), 0);
        for (int top = 0; top < height; top += block) {
            const int rows = std::min(block, height - top);
            EXPECT_EQ(ReduceRows(pixels.data() + static_cast<size_t>(top) * width, rows, width, top, 0, nullptr,
                                 nullptr),
                      1);
        }
        EndReduction();
        return pixels;
    }
    // The PBM a command (netpbm or ImageMagick, reading a PGM of the pixels
    // on its input) makes, as 0 (black) and 255 bytes; empty when it fails.
    Bytes Netpbm(const Bytes& grey, int width, const std::string& tool)
    {
        const int height = static_cast<int>(grey.size()) / width;
        const std::string in = temp_.Path("in.pgm"), out = temp_.Path("out.pbm");
        {
            std::ofstream f(in, std::ios::binary);
            f << "P5\n" << width << " " << height << "\n255\n";
            f.write(reinterpret_cast<const char*>(grey.data()), static_cast<std::streamsize>(grey.size()));
        }
        if (!vl::test::RunCommand("cat " + vl::test::Quote(in) + " | " + tool + " | pamtopnm > " + vl::test::Quote(out)))
            return {};
        std::ifstream f(out, std::ios::binary);
        std::string magic;
        int w = 0, h = 0;
        f >> magic >> w >> h;
        f.get();
        if (magic != "P4" || w != width || h != height)
            return {};
        Bytes result;
        const int rowBytes = (width + 7) / 8;
        std::vector<char> row(static_cast<size_t>(rowBytes));
        for (int y = 0; y < height; ++y) {
            f.read(row.data(), rowBytes);
            for (int x = 0; x < width; ++x)
                result.push_back((row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255);
        }
        return f ? result : Bytes{};
    }
    static double WhiteShare(const Bytes& bilevel)
    {
        return std::count(bilevel.begin(), bilevel.end(), 255) / static_cast<double>(bilevel.size());
    }

    vl::test::TempFolder temp_{"vl-reduce."};
};

TEST_F(ColorReductionTest, ThresholdsOfTheGreyMethods)
{
    struct Case {
        uint32_t flags;
        int row;         // image row of the pixel
        int column;      // column in the row
        uint8_t value;   // grey value
        uint8_t result;
    };
    for (const Case c : {Case{0, 0, 0, 127, 0}, Case{0, 3, 9, 128, 255},        // a threshold of 128
                         Case{0x08, 0, 0, 14, 0}, Case{0x08, 0, 0, 15, 255},     // dispersed, row 0: 15 136 45 166
                         Case{0x08, 5, 2, 225, 0}, Case{0x08, 5, 2, 226, 255},   // row 1, column 2: 226
                         Case{0x20, 6, 7, 12, 0}, Case{0x20, 6, 7, 13, 255},     // clustered: row 0, column 1
                         Case{0x40, 4, 4, 4, 255}, Case{0x40, 4, 4, 3, 0},       // horizontal lines, row 4
                         Case{0x80, 3, 4, 4, 255}, Case{0x80, 3, 4, 3, 0},       // vertical lines, row 3
                         Case{0x28, 0, 1, 13, 255}}) {                           // 0x20 is tested before 0x08
        Bytes row(16, 0);
        row[c.column] = c.value;
        ASSERT_EQ(BeginReduction(c.flags, 8, 16), 0);
        ReduceRows(row.data(), 1, 16, c.row, 0, nullptr, nullptr);
        EXPECT_EQ(row[c.column], c.result) << std::hex << c.flags << " " << int{c.value};
    }
}

TEST_F(ColorReductionTest, ThresholdPicturesEqualNetpbmAndImageMagick)
{
    const int width = 61, height = 23;
    Bytes grey(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<uint8_t>((i * 37 + i / width * 11) % 256);
    const Bytes ours = ReduceGrey(grey, width, 0);
    const Bytes netpbm = Netpbm(grey, width, "pamditherbw -threshold -value 0.5");
    ASSERT_FALSE(netpbm.empty()) << "pamditherbw did not run";
    EXPECT_EQ(ours, netpbm);
    const Bytes magick = Netpbm(grey, width, "convert pgm:- -threshold 50% pbm:-");
    ASSERT_FALSE(magick.empty()) << "ImageMagick did not run";
    EXPECT_EQ(ours, magick);
}

TEST_F(ColorReductionTest, GreyDiffusionKeepsEveryRowInItsPlaceAcrossBlocks)
{
    // Rows of white, black, white, black, mid grey, white: pure rows carry
    // no error, so each comes out as it went in, the last one too.
    const int width = 9;
    Bytes grey;
    for (uint8_t v : {255, 0, 255, 0, 0, 255})
        grey.insert(grey.end(), width, v);
    for (int block : {1, 2, 4, 6})
        EXPECT_EQ(ReduceGrey(grey, width, kGreyDiffusion, block), grey) << block;
    // With mask bytes: the mask bytes stay, the values are diffused.
    Bytes masked;
    for (int i = 0; i < 2 * width; ++i)
        masked.insert(masked.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i < width ? 255 : 0)});
    ASSERT_EQ(BeginReduction(kGreyDiffusion, 8, width), 0);
    ReduceRows(masked.data(), 2, width, 0, 1, nullptr, nullptr);
    for (int i = 0; i < 2 * width; ++i) {
        EXPECT_EQ(masked[2 * i], i);
        EXPECT_EQ(masked[2 * i + 1], i < width ? 255 : 0);
    }
}

TEST_F(ColorReductionTest, GreyDiffusionRunsLeftToRightThenRightToLeft)
{
    // Two pixels of 100 from noise position 0: the first pixel quantised
    // stays black and pushes the second to white; the direction toggle is
    // program-wide and survives the end of a reduction.
    g_ditherState.directionFlag = 0;
    for (const Bytes& expected : {Bytes{0, 255}, Bytes{255, 0}, Bytes{0, 255}}) {
        g_noiseTable.SetCursor(0);
        EXPECT_EQ(ReduceGrey(Bytes{100, 100}, 2, kGreyDiffusion), expected);
    }
}

TEST_F(ColorReductionTest, DiffusionDensityFollowsNetpbm)
{
    // pamditherbw diffuses light intensity, taking its input as BT.709
    // coded; coding the greys first makes its intensities the greys. Its
    // error rows start from random numbers, here from a fixed seed.
    const int side = 256;
    for (int grey : {16, 51, 100, 128, 160, 204, 240}) {
        const Bytes flat(side * side, static_cast<uint8_t>(grey));
        const Bytes ours = ReduceGrey(flat, side, kGreyDiffusion, 16);
        const Bytes theirs = Netpbm(flat, side, "pamdepth 65535 | pnmgamma -lineartobt709 | pamditherbw -fs -randomseed=1");
        ASSERT_FALSE(theirs.empty()) << "pamditherbw did not run";
        // The values being diffused are held to 0 .. 65280, which loses
        // some of the large errors of the rare pixels of pale and deep
        // greys: there the shares part by up to 2/255.
        const double bound = grey >= 40 && grey <= 180 ? 1.0 / 255 : 2.5 / 255;
        EXPECT_NEAR(WhiteShare(ours), WhiteShare(theirs), bound) << grey;
    }
}

TEST_F(ColorReductionTest, TheToneCurveMapsColourBytesAndLeavesMaskBytes)
{
    ASSERT_EQ(BuildToneCurveTable(0, 2, 1, 0), 0); // the identity, inverted
    // Grey with mask bytes, threshold 128: 100 becomes 155 and so white.
    Bytes grey = {0, 100, 7, 200};
    ASSERT_EQ(BeginReduction(kToneCurve, 8, 2), 0);
    ReduceRows(grey.data(), 1, 2, 0, 1, nullptr, nullptr);
    EXPECT_EQ(grey, (Bytes{0, 255, 7, 0}));
    // Colour rows: every colour byte goes through the curve before the map.
    std::vector<uint8_t> map(32768, 0);
    map[(255 >> 3) * 1024 + (0 >> 3) * 32 + (55 >> 3)] = 9;
    Bytes rgb = {0, 255, 200, 3, 0, 255, 200};
    ASSERT_EQ(BeginReduction(kToneCurve, 24, 1), 0);
    ReduceRows(rgb.data(), 1, 1, 0, 0, map.data(), nullptr);
    EXPECT_EQ(rgb[0], 9);
    rgb = {3, 0, 255, 200};
    ReduceRows(rgb.data(), 1, 1, 0, 1, map.data(), nullptr);
    EXPECT_EQ(rgb[0], 3);
    EXPECT_EQ(rgb[1], 9);
}

TEST_F(ColorReductionTest, ColourRowsByLookUpAndOrderedDither)
{
    ASSERT_EQ(ChooseReductionPalette(nullptr, 0x2000), 0);
    const uint8_t* map = GetReductionInverseMap();
    // Look-up, packed at the front of the block, mask bytes before indexes.
    Bytes rgb = {9, 255, 255, 255, 8, 0, 0, 0, 7, 255, 0, 0};
    ASSERT_EQ(BeginReduction(0, 24, 3), 0);
    EXPECT_EQ(ReduceRows(rgb.data(), 1, 3, 0, 1, map, GetReductionPalette()), 1);
    EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 6), (Bytes{9, 215, 8, 0, 7, 180}));
    // Ordered dither: white and black whatever the matrix value.
    struct Case {
        uint32_t flags;
        uint8_t white;
    };
    for (const Case c : {Case{kOrderedDither | kSixLevels, 215}, Case{kOrderedDither | kDivisor1008, 124}}) {
        Bytes rows;
        for (int i = 0; i < 8; ++i)
            rows.insert(rows.end(), 12, static_cast<uint8_t>(i % 2 ? 255 : 0));
        ASSERT_EQ(BeginReduction(c.flags, 24, 4), 0);
        ReduceRows(rows.data(), 2, 4, 1, 0, nullptr, nullptr);
        EXPECT_EQ(Bytes(rows.begin(), rows.begin() + 8), (Bytes{0, 0, 0, 0, c.white, c.white, c.white, c.white}))
            << std::hex << c.flags;
        Bytes white(12, 255);
        ReduceRows(white.data(), 1, 4, 3, 0, nullptr, nullptr);
        EXPECT_EQ(Bytes(white.begin(), white.begin() + 4), Bytes(4, c.white)) << std::hex << c.flags;
    }
    // A grey between two levels dithers: 25 % of 51 above level 2 of six
    // (t = 127 x 256 / 809 = 40: level 2, 8 sixteenths) gives level 3
    // where the matrix value is at most 8: half the pixels.
    Bytes block(4 * 4 * 3, 127);
    ASSERT_EQ(BeginReduction(kOrderedDither | kSixLevels, 24, 4), 0);
    ReduceRows(block.data(), 4, 4, 0, 0, nullptr, nullptr);
    const int up = static_cast<int>(std::count(block.begin(), block.begin() + 16, uint8_t{3 * 43}));
    EXPECT_EQ(up, 8);
    EXPECT_EQ(std::count(block.begin(), block.begin() + 16, uint8_t{2 * 43}), 8);
}

TEST_F(ColorReductionTest, ColourDiffusionMixesEntriesToTheColourAndKeepsMasks)
{
    // Black and white only: a field of 64 is a quarter white.
    ImageDescriptorRecord image;
    image.type = kImageTypeIndexed;
    image.palette.count = 2;
    std::fill(image.palette.entries[1], image.palette.entries[1] + 3, 255);
    ASSERT_EQ(PrepareReductionPalette(&image, 2, 0), 0);
    const uint8_t* map = GetInverseMapForPalette(&image.palette);
    const int width = 32, height = 32;
    Bytes rows(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rows.size(); i += 4) {
        rows[i] = static_cast<uint8_t>(i / 4);
        std::fill(rows.begin() + i + 1, rows.begin() + i + 4, 64);
    }
    ASSERT_EQ(BeginReduction(kColourDiffusion, 24, width), 0);
    for (int top = 0; top < height; top += 8)
        ReduceRows(rows.data() + static_cast<size_t>(top) * width * 4, 8, width, top, 1, map, GetReductionPalette());
    int whites = 0;
    for (int block = 0; block < height / 8; ++block)
        for (int i = 0; i < 8 * width; ++i) {
            const uint8_t* pixel = rows.data() + static_cast<size_t>(block) * 8 * width * 4 + 2 * i;
            ASSERT_EQ(pixel[0], static_cast<uint8_t>(block * 8 * width + i));
            whites += pixel[1];
        }
    EXPECT_NEAR(whites / double(width * height), 64.0 / 255, 0.02);
}

// ---- Halftone ---------------------------------------------------------------

class HalftoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.Made());
        engine_ = std::make_unique<ScopedEngineMemory>(temp_.Root(), 128);
        ASSERT_TRUE(engine_->Started());
    }
    void TearDown() override
    {
        for (ImageDescriptorRecord* image : images_)
            FreeImageDescriptor(image);
        engine_.reset();
        FreeToneCurveTable();
    }
    // Halftones a grey picture of whole tiles and answers its pixels.
    Bytes Halftone(const Bytes& grey, int width, int cluster, int toneCurve = 0)
    {
        const int height = static_cast<int>(grey.size()) / width;
        ImageDescriptorRecord* image = MakeFilledImage(8, kImageTypeGrey, width, height, 0);
        images_.push_back(image);
        const int16_t handle = image->planes[0].tmmImage;
        EXPECT_GE(TmmSelectImage(handle), 0);
        EXPECT_EQ(TmmPutPlaneRect(grey.data(), 0, 0, height, width), kTmmOk);
        EXPECT_EQ(HalftoneGreyBand(handle, cluster, toneCurve, 0, 0, height, width), 0);
        Bytes out(grey.size());
        EXPECT_GE(TmmSelectImage(handle), 0);
        EXPECT_EQ(TmmGetPlaneRect(out.data(), 0, 0, height, width), kTmmOk);
        return out;
    }

    vl::test::TempFolder temp_{"vl-halftone."};
    std::unique_ptr<ScopedEngineMemory> engine_;
    std::vector<ImageDescriptorRecord*> images_;
};

TEST_F(HalftoneTest, TheCurveVisitsEveryPixelOfTheTileOnce)
{
    const uint16_t* curve = HalftoneCurveOrder();
    const std::vector<uint16_t> first(curve, curve + 16);
    EXPECT_EQ(first, (std::vector<uint16_t>{0, 128, 129, 1, 2, 3, 131, 130, 258, 259, 387, 386, 385, 257, 256, 384}));
    EXPECT_EQ(curve[16383], 127);
    std::vector<uint16_t> sorted(curve, curve + 16384);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 16384; ++i)
        ASSERT_EQ(sorted[i], i);
    // Neighbours along the curve are neighbours in the tile.
    for (int i = 1; i < 16384; ++i) {
        const int a = curve[i - 1], b = curve[i];
        ASSERT_EQ(std::abs(a / 128 - b / 128) + std::abs(a % 128 - b % 128), 1) << i;
    }
}

TEST_F(HalftoneTest, ClusterLengthsFollowTheFlags)
{
    struct Case {
        uint32_t flags;
        int length;
    };
    for (const Case c : {Case{0, 7}, Case{0x10000, 7}, Case{0x20000, 11}, Case{0x60000, 19}}) {
        EXPECT_EQ(SetHalftoneClusterLength(c.flags), 1);
        EXPECT_EQ(HalftoneClusterLength(), c.length);
    }
}

TEST_F(HalftoneTest, FlatTilesAndTheCarry)
{
    EXPECT_EQ(Halftone(Bytes(128 * 128, 255), 128, 7), Bytes(128 * 128, 255));
    EXPECT_EQ(Halftone(Bytes(128 * 128, 0), 128, 11), Bytes(128 * 128, 0));
    // 128 with clusters of 7: the first cluster's sum 896 is worth 4 white
    // pixels (the first four along the curve), the carry -124 leaves the
    // second 772, worth 3.
    const Bytes out = Halftone(Bytes(128 * 128, 128), 128, 7);
    const uint16_t* curve = HalftoneCurveOrder();
    Bytes along;
    for (int i = 0; i < 14; ++i)
        along.push_back(out[curve[i]]);
    EXPECT_EQ(along, (Bytes{255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0}));
}

TEST_F(HalftoneTest, WhitePixelsAddUpToTheGreySumOnEveryTile)
{
    // Every cluster's remainder goes on to the next, so a tile's white
    // count is its grey sum / 255 to within the last carry; the short last
    // cluster (16384 = 7 x 2340 + 4) counts too. Two tiles side by side.
    const int width = 256;
    Bytes grey(static_cast<size_t>(width) * 128);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<uint8_t>((i * 2654435761u >> 13) % 256 / (i % width < 128 ? 1 : 3));
    for (int cluster : {7, 11, 19}) {
        const Bytes out = Halftone(grey, width, cluster);
        for (int tile = 0; tile < 2; ++tile) {
            long sum = 0, whites = 0;
            for (int y = 0; y < 128; ++y)
                for (int x = tile * 128; x < tile * 128 + 128; ++x) {
                    sum += grey[static_cast<size_t>(y) * width + x];
                    whites += out[static_cast<size_t>(y) * width + x] == 255;
                    ASSERT_TRUE(out[static_cast<size_t>(y) * width + x] % 255 == 0);
                }
            EXPECT_NEAR(whites, sum / 255.0, 1.0) << cluster << " " << tile;
        }
    }
    // The tone curve runs first: inverted, a black tile comes out white.
    ASSERT_EQ(BuildToneCurveTable(0, 2, 1, 0), 0);
    EXPECT_EQ(Halftone(Bytes(128 * 128, 0), 128, 7, 1), Bytes(128 * 128, 255));
}

TEST_F(HalftoneTest, DensityFollowsNetpbmsHilbertHalftone)
{
    const int side = 128;
    for (int grey : {20, 64, 128, 190, 235}) {
        const Bytes flat(side * side, static_cast<uint8_t>(grey));
        const Bytes ours = Halftone(flat, side, 7);
        vl::test::TempFolder folder("vl-hilbert.");
        const std::string in = folder.Path("in.pgm"), out = folder.Path("out.pbm");
        {
            std::ofstream f(in, std::ios::binary);
            f << "P5\n" << side << " " << side << "\n255\n";
            f.write(reinterpret_cast<const char*>(flat.data()), static_cast<std::streamsize>(flat.size()));
        }
        ASSERT_TRUE(vl::test::RunCommand("pamditherbw -hilbert -clump 7 " + vl::test::Quote(in) + " | pamtopnm > " +
                                         vl::test::Quote(out)))
            << "pamditherbw did not run";
        std::ifstream f(out, std::ios::binary);
        std::string magic;
        int w = 0, h = 0;
        f >> magic >> w >> h;
        f.get();
        ASSERT_EQ(magic, "P4");
        std::vector<unsigned char> bits(static_cast<size_t>(side / 8) * side);
        f.read(reinterpret_cast<char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
        long black = 0;
        for (unsigned char b : bits)
            black += __builtin_popcount(b);
        const double theirs = 1.0 - black / double(side * side);
        const double share = std::count(ours.begin(), ours.end(), 255) / double(side * side);
        EXPECT_NEAR(share, theirs, 1.0 / 255) << grey;
    }
}

// ---- A photo reduced to 256 colours ------------------------------------------

using PhotoReductionTest = HalftoneTest;

TEST_F(PhotoReductionTest, AnAdaptivePaletteIsWithinOneDecibelOfNetpbms)
{
    // ImageMagick's built-in pictures, looked up through the 5-5-5 inverse
    // map without dithering beside netpbm's median cut and nearest-colour
    // remap, and diffused against the palette beside netpbm's
    // Floyd-Steinberg. The diffusion keeps its bound loosely: it runs one
    // way along every row, truncates the spread errors and goes through the
    // 5-5-5 map, and the fifteen key colours the palette keeps cost it most
    // on a picture of few colours (the wizard loses 0.8 dB to them).
    struct Picture {
        const char* arguments;
        double diffusionBound; // dB below pnmremap -floyd
    };
    for (const Picture& p : {Picture{"rose: -resize 300%", 1.0}, Picture{"wizard: -resize 50%", 1.5},
                             Picture{"logo: -resize 50%", 1.0}}) {
        const char* picture = p.arguments;
        SCOPED_TRACE(picture);
        const std::string photo = temp_.Path("photo.ppm"), map = temp_.Path("map.ppm");
        const std::string nofs = temp_.Path("nofs.ppm"), floyd = temp_.Path("floyd.ppm");
        ASSERT_TRUE(vl::test::RunCommand("convert " + std::string(picture) + " " + vl::test::Quote(photo)))
            << "ImageMagick did not run";
        // (The tools' messages go to the command's output, not into the files.)
        ASSERT_TRUE(vl::test::RunCommand("(pnmcolormap 256 " + vl::test::Quote(photo) + " > " + vl::test::Quote(map) +
                                         " && pnmremap -nofs -mapfile=" + vl::test::Quote(map) + " " +
                                         vl::test::Quote(photo) + " > " + vl::test::Quote(nofs) +
                                         " && pnmremap -floyd -mapfile=" + vl::test::Quote(map) + " " +
                                         vl::test::Quote(photo) + " > " + vl::test::Quote(floyd) + ")"))
            << "netpbm did not run";
        int width = 0, height = 0, w2 = 0, h2 = 0;
        const Bytes rgb = vl::test::ReadPpmPixels(photo, &width, &height);
        const Bytes remapped = vl::test::ReadPpmPixels(nofs, &w2, &h2);
        const Bytes diffused = vl::test::ReadPpmPixels(floyd, &w2, &h2);
        ASSERT_FALSE(rgb.empty());
        ASSERT_EQ(remapped.size(), rgb.size());
        ASSERT_EQ(diffused.size(), rgb.size());

        ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgb, width, height, 0);
        images_.push_back(image);
        ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
        ASSERT_EQ(TmmPutPixelRect(rgb.data(), 0, 0, height, width, 0x07), kTmmOk);
        ASSERT_EQ(ChooseReductionPalette(&image->planes[0], 0), 0);
        EXPECT_EQ(GetReductionPaletteSize(), 256);
        // The rows through the reducer, back to colours.
        const auto reduce = [&](uint32_t flags) {
            Bytes rows = rgb;
            EXPECT_EQ(BeginReduction(flags, 24, width), 0);
            ReduceRows(rows.data(), height, width, 0, 0, GetReductionInverseMap(), GetReductionPalette());
            EndReduction();
            rows.resize(static_cast<size_t>(width) * height);
            Bytes colours(rgb.size());
            ExpandIndexedRow(colours.data(), rows.data(), width * height, 0);
            return colours;
        };
        const Bytes looked = reduce(0x400), spread = reduce(0x1000);
        FreeReductionPalette();
        const double psnr = vl::test::PsnrOf(rgb, looked), peer = vl::test::PsnrOf(rgb, remapped);
        EXPECT_GE(psnr, peer - 1.0) << "ours " << psnr << " dB, pnmremap -nofs " << peer << " dB";
        const double spreadPsnr = vl::test::PsnrOf(rgb, spread), spreadPeer = vl::test::PsnrOf(rgb, diffused);
        EXPECT_GE(spreadPsnr, spreadPeer - p.diffusionBound) << "ours " << spreadPsnr << " dB, pnmremap -floyd " << spreadPeer << " dB";
        std::printf("%s: look-up %.2f dB (pnmremap -nofs %.2f), diffused %.2f dB (pnmremap -floyd %.2f)\n", picture,
                    psnr, peer, spreadPsnr, spreadPeer);
    }
}

} // namespace
