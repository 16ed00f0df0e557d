// The cell filters on real planes: cell means (hand-computed, edge cells,
// against ImageMagick's box scaling), quarter turns, the shuffle's golden
// permutation and what it keeps, tile sizes, refusals and undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/UndoStore.h"
#include "operations/filters/CellFilters.h"
#include "operations/tests/PictureFilterTestSupport.h"
#include "services/RuntimeRandom.h"

namespace {

using operation_test::Bytes;
using operation_test::Noise;

// Cells takes a reference to MosaicFilter, from which the rotate and shuffle filters derive, so
// one helper sets the cell size and runs any of the three.
class CellFiltersTest : public operation_test::PictureFilterTest {
protected:
    int16_t Cells(MosaicFilter& filter, ImageDescriptorRecord* image, int cell, const ShortRect* rect = nullptr)
    {
        // The parameter block is a single 16-bit value. It stays alive until RunQuiet returns, and
        // the sizes passed in, SHRT_MIN and SHRT_MAX among them, fit it without wrapping.
        const auto value = static_cast<int16_t>(cell);
        filter.SetParameters(&value);
        return RunQuiet(filter, image, rect);
    }
};

TEST_F(CellFiltersTest, MosaicCellsTakeTheirTruncatedMeanEdgeCellsIncluded)
{
    MosaicFilter mosaic;
    // The mean is 11.75, so 11 proves truncation; rounding would leave 12.
    ImageDescriptorRecord* four = Picture(8, 2, 2, {10, 11, 12, 14});
    ASSERT_EQ(Cells(mosaic, four, 2), 0);
    EXPECT_EQ(Pixels(four), Bytes(4, 11)); // 47 / 4

    // 10 wide with cells of 4: widths 4, 4 and 2; 5 high: heights 4 and 1.
    const int w = 10, h = 5;
    const Bytes bytes = Noise(w * h, 3);
    ImageDescriptorRecord* image = Picture(8, w, h, bytes);
    ASSERT_EQ(Cells(mosaic, image, 4), 0);
    const Bytes after = Pixels(image);
    // Neighbouring entries bound one cell. The last column spans 8 to 10 and the last row 4 to 5,
    // so the corner cell has only 2 samples and its sum is divided by 2, not by 16.
    const int columnStarts[] = {0, 4, 8, 10}, rowStarts[] = {0, 4, 5};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            int sum = 0, count = 0;
            for (int y = rowStarts[r]; y < rowStarts[r + 1]; ++y)
                for (int x = columnStarts[c]; x < columnStarts[c + 1]; ++x, ++count)
                    sum += bytes[static_cast<size_t>(y) * w + x];
            // Each sample of the cell has to hold the mean taken from the untouched input, which
            // shows that no cell reads another's result.
            for (int y = rowStarts[r]; y < rowStarts[r + 1]; ++y)
                for (int x = columnStarts[c]; x < columnStarts[c + 1]; ++x)
                    ASSERT_EQ(after[static_cast<size_t>(y) * w + x], sum / count) << "cell " << c << ", " << r;
        }
}

// Tiles hold whole cells: the largest multiple of the cell up to 64 (32 for
// four-channel pictures), one cell when the cell is larger.
TEST_F(CellFiltersTest, TilesAreWholeMultiplesOfTheCell)
{
    struct Case {
        int depth, cell, tile;
    };
    // The expected side is the cell times the smallest whole number that reaches 64, or 32 at
    // depth 32: 7 x 10 = 70, 4 x 10 = 40, 11 x 3 = 33. A cell already past that, such as 100 or
    // 255, is one tile by itself.
    const Case cases[] = {{8, 10, 70}, {32, 10, 40}, {24, 64, 64}, {24, 100, 100}, {8, 2, 64}, {32, 3, 33}, {8, 255, 255}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "depth " << k.depth << " cell " << k.cell);
        // A new filter for each case, so the tile size read after the run can't be left from the
        // case before.
        MosaicFilter mosaic;
        ImageDescriptorRecord* image = Picture(k.depth, 150, 90, Noise(150 * 90 * (k.depth / 8), 2));
        ASSERT_EQ(Cells(mosaic, image, k.cell), 0);
        EXPECT_EQ(mosaic.tileSize, k.tile);
    }
}

// Where the cell divides the picture, ImageMagick's box scaling down and
// back up gives the same means (it rounds where we truncate).
TEST_F(CellFiltersTest, MosaicAgreesWithImageMagicksBoxScaleWithinOne)
{
    if (std::system("convert -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    // 96 / 8 = 12 and 64 / 8 = 8 leave no part cells; a part cell would be averaged differently by
    // a plain scale to 12 x 8.
    const int w = 96, h = 64, cell = 8;
    const Bytes bytes = Noise(static_cast<size_t>(w) * h * 3, 17);
    const std::string in = folder_.Path("mosaic.ppm"), out = folder_.Path("scaled.ppm");
    {
        std::ofstream file(in, std::ios::binary);
        file << "P6\n" << w << " " << h << "\n255\n";
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Scaling down makes each pixel the mean of one 8 x 8 cell, and scaling up repeats it over the
    // cell. The "!" forces the exact size whatever the aspect ratio, and depth 8 keeps one byte a
    // sample so the files can be compared.
    const std::string command = "convert -limit thread 1 " + in + " -scale " + std::to_string(w / cell) + "x" +
                                std::to_string(h / cell) + "! -scale " + std::to_string(w) + "x" + std::to_string(h) +
                                "! -depth 8 " + out;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream file(out, std::ios::binary);
    const Bytes scaled((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The samples are the last 96 x 64 x 3 = 18432 bytes, so they are taken from the end and the
    // header need not be parsed. This check must come first, or the iterator below could step
    // before the start of a short file.
    ASSERT_GE(scaled.size(), bytes.size());
    const Bytes theirs(scaled.end() - static_cast<long>(bytes.size()), scaled.end());

    MosaicFilter mosaic;
    ImageDescriptorRecord* image = Picture(24, w, h, bytes);
    ASSERT_EQ(Cells(mosaic, image, cell), 0);
    const Bytes ours = Pixels(image);
    for (size_t i = 0; i < ours.size(); ++i)
        ASSERT_LE(std::abs(ours[i] - theirs[i]), 1) << "byte " << i;
}

TEST_F(CellFiltersTest, CellRotateTurnsSquareCellsClockwiseAndLeavesEdgeCells)
{
    CellRotateFilter rotate;
    // Read as rows, a b / c d becomes c a / d b: the left column, from the bottom up, is the new
    // top row.
    ImageDescriptorRecord* four = Picture(8, 2, 2, {'a', 'b', 'c', 'd'});
    ASSERT_EQ(Cells(rotate, four, 2), 0);
    EXPECT_EQ(Pixels(four), (Bytes{'c', 'a', 'd', 'b'}));

    // 3 x 3: only the top-left 2 x 2 cell is square.
    ImageDescriptorRecord* nine = Picture(8, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The right column, the bottom row and the corner form cells of 1 x 2, 2 x 1 and 1 x 1, which
    // can't turn in place, so 3, 6, 7, 8 and 9 stay.
    ASSERT_EQ(Cells(rotate, nine, 2), 0);
    EXPECT_EQ(Pixels(nine), (Bytes{4, 1, 3, 5, 2, 6, 7, 8, 9}));

    // Colour pixels turn whole; a 3 x 3 cell of an RGB picture.
    Bytes rgb(27);
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 3; ++c)
            rgb[static_cast<size_t>(i) * 3 + c] = static_cast<uint8_t>(10 * (i + 1) + c);
    ImageDescriptorRecord* colour = Picture(24, 3, 3, rgb);
    ASSERT_EQ(Cells(rotate, colour, 3), 0);
    // 1 2 3 / 4 5 6 / 7 8 9 turned: 7 4 1 / 8 5 2 / 9 6 3.
    const int order[] = {7, 4, 1, 8, 5, 2, 9, 6, 3};
    const Bytes after = Pixels(colour);
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(after[static_cast<size_t>(i) * 3 + c], 10 * order[i] + c) << i;
}

// The shuffle draws the runtime's numbers (41, 18467, 6334, ... after
// srand(1)): sample i of a cell is exchanged with sample rand() mod n x n.
TEST_F(CellFiltersTest, CellShuffleGivesTheGoldenPermutationAndMovesPixelsWhole)
{
    CellShuffleFilter shuffle;
    ImageDescriptorRecord* grey = Picture(8, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The grey result depends on this seed. With 9 samples the first draws give 41 mod 9 = 5,
    // 18467 mod 9 = 8 and 6334 mod 9 = 7, so samples 0 and 5, 1 and 8, then 2 and 7 change places;
    // six more exchanges give the order below.
    RuntimeSrand(1);
    ASSERT_EQ(Cells(shuffle, grey, 3), 0);
    EXPECT_EQ(Pixels(grey), (Bytes{3, 1, 8, 7, 2, 9, 5, 4, 6}));

    // Colour pictures start every channel pass at seed 1, whatever the
    // state: the golden permutation again, the same in every channel.
    RuntimeSrand(12345);
    Bytes rgb(27);
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 3; ++c)
            rgb[static_cast<size_t>(i) * 3 + c] = static_cast<uint8_t>(10 * (i + 1) + c);
    ImageDescriptorRecord* colour = Picture(24, 3, 3, rgb);
    ASSERT_EQ(Cells(shuffle, colour, 3), 0);
    const int golden[] = {3, 1, 8, 7, 2, 9, 5, 4, 6};
    const Bytes after = Pixels(colour);
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(after[static_cast<size_t>(i) * 3 + c], 10 * golden[i] + c) << i;
}

TEST_F(CellFiltersTest, CellShuffleKeepsEveryCellsSamplesAndEachPixelsChannelsTogether)
{
    // Neither side is a multiple of 7: 45 leaves a column of cells 3 wide and 38 a row 3 high, so
    // cut-off cells are shuffled too.
    const int w = 45, h = 38, cell = 7;
    Bytes bytes(static_cast<size_t>(w) * h * 3);
    const Bytes red = Noise(static_cast<size_t>(w) * h, 5);
    for (size_t i = 0; i < red.size(); ++i) {
        // Green and blue are computed from red, so each pixel carries its own check: red 10 goes
        // with 245 and 80. If one channel were permuted differently, the relation would break.
        bytes[i * 3] = red[i];
        bytes[i * 3 + 1] = static_cast<uint8_t>(255 - red[i]);
        bytes[i * 3 + 2] = static_cast<uint8_t>(red[i] ^ 0x5A);
    }
    CellShuffleFilter shuffle;
    ImageDescriptorRecord* image = Picture(24, w, h, bytes);
    ASSERT_EQ(Cells(shuffle, image, cell), 0);
    const Bytes after = Pixels(image);
    // Without this, a shuffle that did nothing would pass the checks below.
    EXPECT_NE(after, bytes);
    for (int top = 0; top < h; top += cell)
        for (int left = 0; left < w; left += cell) {
            // Sorted lists compare the samples with their repeats counted, so a sample lost,
            // doubled or moved into a neighbouring cell is found whatever the order inside the
            // cell.
            std::vector<int> was, is;
            for (int y = top; y < std::min(top + cell, h); ++y)
                for (int x = left; x < std::min(left + cell, w); ++x) {
                    const size_t i = (static_cast<size_t>(y) * w + x) * 3;
                    was.push_back(bytes[i]);
                    is.push_back(after[i]);
                    ASSERT_EQ(after[i + 1], 255 - after[i]) << x << ", " << y;
                    ASSERT_EQ(after[i + 2], after[i] ^ 0x5A) << x << ", " << y;
                }
            std::sort(was.begin(), was.end());
            std::sort(is.begin(), is.end());
            ASSERT_EQ(is, was) << "cell at " << left << ", " << top;
        }
}

TEST_F(CellFiltersTest, CellSizesOutsideTwoToTwoHundredFiftyFiveAreRefusedOrHeld)
{
    const int w = 300, h = 9;
    const Bytes bytes = Noise(static_cast<size_t>(w) * h * 3, 6);
    struct Case {
        int cell;
        int16_t status;
        int held;
    };
    // Sizes below 2 are refused with status 1 and leave the picture alone; sizes above 255 run as
    // 255. The held value of a refused case is never read, because the loop goes on before it.
    const Case cases[] = {{SHRT_MIN, 1, 0}, {-1, 1, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 2}, {255, 0, 255}, {256, 0, 255}, {SHRT_MAX, 0, 255}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cell);
        MosaicFilter mosaic;
        CellRotateFilter rotate;
        CellShuffleFilter shuffle;
        for (MosaicFilter* filter : std::vector<MosaicFilter*>{&mosaic, &rotate, &shuffle}) {
            ImageDescriptorRecord* image = Picture(24, w, h, bytes);
            RuntimeSrand(1);
            EXPECT_EQ(Cells(*filter, image, k.cell), k.status);
            if (k.status != 0) {
                EXPECT_EQ(Pixels(image), bytes);
                continue;
            }
            EXPECT_EQ(filter->cellSize, k.held);
            // A second picture with the same bytes is run at the held size: 256 must give what 255
            // gives. Both runs start from the same seed so that the shuffles can be compared byte
            // for byte.
            ImageDescriptorRecord* held = Picture(24, w, h, bytes);
            RuntimeSrand(1);
            ASSERT_EQ(Cells(*filter, held, k.held), 0);
            EXPECT_EQ(Pixels(image), Pixels(held));
        }
    }
}

TEST_F(CellFiltersTest, EachCellFilterIsTakenBackByUndoAndShowsItsPlaceholderWithoutACell)
{
    const Bytes bytes = Noise(40 * 30 * 3, 8);
    MosaicFilter mosaic;
    CellRotateFilter rotate;
    CellShuffleFilter shuffle;
    for (MosaicFilter* filter : std::vector<MosaicFilter*>{&mosaic, &rotate, &shuffle}) {
        ImageDescriptorRecord* image = Picture(24, 40, 30, bytes);
        const int16_t cell = 5;
        filter->SetParameters(&cell);
        ASSERT_EQ(RunWithUndo(*filter, image), 0);
        // The run must have changed something, or the comparison after the undo would prove
        // nothing.
        EXPECT_NE(Pixels(image), bytes);
        ShortRect area;
        ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
        EXPECT_EQ(Pixels(image), bytes);

        // Emptied for each filter, so the list below holds only this run's box. All three filters
        // show the same text.
        boxes_.clear();
        filter->SetParameters(nullptr);
        EXPECT_EQ(RunQuiet(*filter, image), kOperationNotRun);
        EXPECT_EQ(boxes_, std::vector<std::string>{"Mosaic Dialog Goes Here"});
        EXPECT_EQ(Pixels(image), bytes);
    }
}

} // namespace
