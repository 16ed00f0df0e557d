// Dithering stages, their row kernels and the shared noise table.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/convert/ConverterFactory.h"
#include "imaging/convert/DitherStages.h"
#include "imaging/convert/NoiseTable.h"
#include "services/ColorTripleArray.h"

namespace {

using Bytes = std::vector<BYTE>;

int CountWhite(const Bytes& bytes)
{
    int white = 0;
    for (BYTE b : bytes) {
        EXPECT_TRUE(b == 0 || b == 255);
        white += b == 255;
    }
    return white;
}

TEST(NoiseTable, WordsAndWrap)
{
    const uint8_t first[16] = {0, 143, 49, 206, 149, 122, 89, 228, 209, 190, 44, 219, 181, 130, 77, 3};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(NoiseTable::Bytes()[i], first[i]);
    EXPECT_EQ(NoiseTable::Bytes()[256], 205);
    g_noiseTable.SetCursor(0);
    EXPECT_EQ(NextNoiseWord(), 143);
    EXPECT_EQ(NextNoiseWord(), 49 * 256 + 206);
    EXPECT_EQ(g_noiseTable.cursor, 4);
    // The cursor returns to 0 after position 256, even inside a word.
    g_noiseTable.SetCursor(256);
    EXPECT_EQ(NextNoiseWord(), 205 * 256 + 0);
    EXPECT_EQ(g_noiseTable.cursor, 1);
}

TEST(OrderedBilevel, FixedThresholdAndDispersedScreen)
{
    OrderedBilevelStage fixed(4);
    ASSERT_EQ(fixed.Begin(2, nullptr, nullptr, 0), 1);
    Bytes row = {127, 128};
    fixed.ProcessRows(row.data(), 2, 2, 0, 1);
    EXPECT_EQ(row, (Bytes{0, 255}));

    // A 4 x 4 block of grey 128: 8 of 16 pixels white; 0 none, 255 all.
    OrderedBilevelStage dispersed(3);
    for (const auto& [grey, expected] : {std::pair{128, 8}, std::pair{0, 0}, std::pair{255, 16}}) {
        Bytes block(16, static_cast<BYTE>(grey));
        dispersed.ProcessRows(block.data(), 4, 4, 0, 4);
        EXPECT_EQ(CountWhite(block), expected) << grey;
    }
    // The matrix row follows the image row: row 1 of the screen is
    // 196 75 226 105.
    Bytes one = {150, 150, 150, 150};
    dispersed.ProcessRows(one.data(), 4, 4, 5, 1);
    EXPECT_EQ(one, (Bytes{0, 255, 0, 255}));
}

TEST(DiffusionBilevel, WhitesStayWhiteAndEveryPixelDrawsTwoWords)
{
    const int width = 37;
    const int rows = 3;
    std::unique_ptr<PixelConverter> converter(CreatePixelConverter(PixelGrey, nullptr, PixelBilevel, nullptr, 2));
    for (BYTE grey : {BYTE{255}, BYTE{0}}) {
        const Bytes source(width * rows, grey);
        Bytes packed(5 * rows, 0x5A);
        g_noiseTable.SetCursor(10);
        converter->ConvertRows(source.data(), packed.data(), rows, width, 0, 0, width, 5, 1, 1);
        EXPECT_EQ(g_noiseTable.cursor, (10 + 4 * width * rows) % 257);
        for (int r = 0; r < rows; ++r) {
            const BYTE full = grey == 255 ? 0xFF : 0x00;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(packed[r * 5 + k], full);
            EXPECT_EQ(packed[r * 5 + 4], grey == 255 ? 0xF8 : 0x00); // 5 pixels, then 0 bits
        }
    }
}

TEST(DiffusionBilevel, NoiseShiftedWeightsOnAFirstRow)
{
    // Two pixels of 100 from noise position 0, left to right. Pixel 0:
    // e = 25700, q = 1606, noise words 143 and 12750 give t1 = 3 and
    // t2 = 1562, so pixel 1 gains 7q + t2 = 12804 and turns white (38504).
    // Pixel 1: e = 27031, q = 1689, words 38266 and 23012 give t1 = 986 and
    // t2 = 2965. Below pixel 0: 5q - t2 = 6468, less 3q + t1 = 6053 from
    // pixel 1; below pixel 1: q - t1 = 1603, less 5480. The row below keeps
    // its errors biased by 32768, so the darkening ones carry down too.
    DiffusionBilevelStage stage;
    ASSERT_EQ(stage.Begin(2, nullptr, nullptr, 0), 1);
    g_noiseTable.SetCursor(0);
    g_ditherState.directionFlag = 0;
    Bytes row = {100, 100};
    stage.ProcessRows(row.data(), 2, 2, 0, 1);
    EXPECT_EQ(row, (Bytes{0, 255}));
    EXPECT_EQ(g_ditherState.nextWords[0], kGreyErrorBias + 415);
    EXPECT_EQ(g_ditherState.nextWords[1], kGreyErrorBias + 1603 - 5480);
    EXPECT_EQ(g_ditherState.nextWords[-1], kGreyErrorBias + 4821);
    EXPECT_EQ(g_noiseTable.cursor, 8);
}

TEST(DiffusionBilevel, WhiteShareFollowsTheGrey)
{
    // Errors of both signs reach the next row, so the share of white
    // follows the grey within a few pixels of the 4096.
    const int side = 64;
    DiffusionBilevelStage stage;
    ASSERT_EQ(stage.Begin(side, nullptr, nullptr, 0), 1);
    // The same start whichever test ran before in this process.
    g_noiseTable.SetCursor(0);
    g_ditherState.directionFlag = 0;
    double last = -1;
    for (int grey : {32, 64, 128, 192}) {
        Bytes block(side * side, static_cast<BYTE>(grey));
        stage.ProcessRows(block.data(), side, side, 0, side);
        const double share = CountWhite(block) / double(side * side);
        EXPECT_NEAR(share, grey / 255.0, 0.004) << grey;
        EXPECT_GT(share, last) << grey;
        last = share;
    }
}

// One pixel of 100 diffused with the noise switched off: the error behind
// the pixel on the row below (3/16) shows which way the row ran.
bool RowRanLeftToRight()
{
    uint16_t words[6] = {};
    DitherState& state = g_ditherState;
    state.width = 1;
    state.currentWords = words + 1;
    state.nextWords = words + 4;
    state.noiseAmount = 0;
    state.thresholdPercent = 50;
    state.serpentine = 1;
    words[1] = 100 * 257;
    BYTE out = 7;
    DiffuseRowBilevel(&out);
    EXPECT_EQ(out, 0);
    const uint16_t q = (100 * 257 + 8) >> 4;
    EXPECT_EQ(words[4], 5 * q);
    EXPECT_TRUE(words[3] == 3 * q || words[3] == q);
    return words[3] == 3 * q;
}

TEST(DiffusionBilevel, DirectionAlternatesAndPaletteRowsFlipIt)
{
    g_ditherState.directionFlag = 0; // as at program start
    EXPECT_TRUE(RowRanLeftToRight());
    EXPECT_FALSE(RowRanLeftToRight());
    EXPECT_TRUE(RowRanLeftToRight());
    // A palette diffusion row in between flips which way the next 1-bit row runs.
    const BYTE colors[] = {0, 0, 0};
    BYTE cells[9] = {128, 128, 128, 0, 0, 0, 0, 0, 0};
    BYTE next[9] = {};
    g_ditherState.width = 1;
    g_ditherState.nextBytes = next + 3;
    BYTE index = 0;
    DiffuseRowToPalette(cells, &index, nullptr, colors, 1);
    EXPECT_TRUE(RowRanLeftToRight());
}

TEST(CubeDither, SixAndFiveLevels)
{
    SixLevelCubeStage six;
    ASSERT_EQ(six.Begin(4, nullptr, nullptr, 0), 1);
    Bytes extremes = {255, 255, 255, 0, 0, 0};
    six.ProcessRows(extremes.data(), 2, 6, 0, 1);
    EXPECT_EQ(extremes[0], 215);
    EXPECT_EQ(extremes[1], 0);

    // Grey 128: index 86 where the matrix threshold is above 8, else 129.
    const int above8[16] = {0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0};
    for (int row = 0; row < 4; ++row) {
        Bytes greys(12, 128);
        six.ProcessRows(greys.data(), 4, 12, static_cast<int16_t>(row), 1);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(greys[c], above8[row * 4 + c] ? 86 : 129) << row << "," << c;
    }

    FiveLevelCubeStage five;
    Bytes white = {255, 255, 255};
    five.ProcessRows(white.data(), 1, 3, 0, 1);
    EXPECT_EQ(white[0], 124);
}

TEST(CubeDither, BlocksSplitAcrossCallsMatchOneCall)
{
    const int width = 5;
    const int rows = 8;
    Bytes source(width * rows * 3);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<BYTE>(i * 37 + 11);
    ColorTripleArray palette(216);
    std::unique_ptr<PixelConverter> converter(CreatePixelConverter(PixelRgb, nullptr, PixelIndexed, &palette, 3));
    Bytes whole(width * rows);
    converter->ConvertRows(source.data(), whole.data(), rows, width, 0, 0, width * 3, width, 3, 1);
    for (int split : {3, 4}) {
        Bytes parts(width * rows);
        converter->ConvertRows(source.data(), parts.data(), static_cast<int16_t>(split), width, 0, 0, width * 3,
                               width, 3, 1);
        converter->ConvertRows(source.data() + split * width * 3, parts.data() + split * width,
                               static_cast<int16_t>(rows - split), width, 0, static_cast<int16_t>(split),
                               width * 3, width, 3, 1);
        EXPECT_EQ(parts, whole) << split;
    }
}

TEST(PaletteStages, NearestCellsAndExactColoursPassNoError)
{
    const BYTE colors[] = {0, 0, 0, 255, 255, 255, 16, 32, 48};
    ColorTripleArray palette(3, colors);
    ASSERT_EQ(palette.BuildInverseMap(), 1);
    const BYTE* lookup = palette.GetInverseMap();
    // Two triples in one 5-5-5 cell get one index.
    NearestColorStage nearest;
    ASSERT_EQ(nearest.Begin(2, lookup, colors, 3), 1);
    Bytes pair = {16, 32, 48, 23, 39, 55};
    nearest.ProcessRows(pair.data(), 2, 6, 0, 1);
    EXPECT_EQ(pair[0], 2);
    EXPECT_EQ(pair[1], 2);

    // Pixels equal to the colour their cell names leave the error rows at 128.
    DiffusionColorStage diffusion;
    ASSERT_EQ(diffusion.Begin(4, lookup, colors, 3), 1);
    const Bytes row = {16, 32, 48, 16, 32, 48, 16, 32, 48, 16, 32, 48};
    Bytes rows = row;
    rows.insert(rows.end(), row.begin(), row.end());
    diffusion.ProcessRowsTo(rows.data(), 4, 4, 12, 0, 2);
    EXPECT_EQ(Bytes(rows.begin(), rows.begin() + 8), Bytes(8, 2));
    const BYTE* next = g_ditherState.nextBytes;
    for (int k = -3; k < 15; ++k)
        EXPECT_EQ(next[k], 128) << k;
}

TEST(PaletteStages, DiffusionToBlackAndWhiteKeepsTheMean)
{
    const BYTE colors[] = {0, 0, 0, 255, 255, 255};
    ColorTripleArray palette(2, colors);
    std::unique_ptr<PixelConverter> converter(CreatePixelConverter(PixelGrey, nullptr, PixelIndexed, &palette, 5));
    const int side = 32;
    const Bytes grey(side * side, 128);
    Bytes indices(side * side, 9);
    converter->ConvertRows(grey.data(), indices.data(), side, side, 0, 0, side, side, 1, 1);
    int ones = 0;
    for (BYTE index : indices) {
        ASSERT_LE(index, 1);
        ones += index;
    }
    EXPECT_NEAR(ones / double(side * side), 128 / 255.0, 0.03);
}

// The row kernels also reduce blocks in place with a mask byte before each
// pixel, the output packed at the front of the input.
TEST(RowKernelsInPlace, MaskBytesStayInFrontOfTheirPixels)
{
    const BYTE colors[] = {0, 0, 0, 255, 255, 255, 255, 0, 0};
    ColorTripleArray palette(3, colors);
    ASSERT_EQ(palette.BuildInverseMap(), 1);
    Bytes block = {11, 255, 0, 0, 22, 255, 255, 255, 33, 0, 0, 0};
    g_ditherState.width = 3;
    NearestRowToPalette(block.data() + 1, block.data() + 1, palette.GetInverseMap(), 4, 2, true);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 6), (Bytes{11, 2, 22, 1, 33, 0}));

    Bytes cube = {44, 255, 255, 255, 55, 0, 0, 0};
    SixLevelCubeStage six;
    g_ditherState.width = 2;
    g_ditherState.rowCounter = 0;
    g_ditherState.columnPhase = 0;
    OrderedRowToCube(cube.data() + 1, cube.data() + 1, six.LevelTable(), six.Flags(), 4, 2, true);
    EXPECT_EQ(Bytes(cube.begin(), cube.begin() + 4), (Bytes{44, 215, 55, 0}));
}

} // namespace
