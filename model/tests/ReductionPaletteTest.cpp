// The reduction palette: the uniform palettes and their box maps, the
// adaptive median cut with its key colours and exact map, the palettes
// images bring of their own, and the web-palette test.
#include "model/ReductionPalette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "platform/testsupport/TempFolder.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "services/tests/ProgramDialogHost.h"

namespace {

ImagePalette CubePaletteRecord(bool backward)
{
    ImagePalette palette;
    palette.count = 256;
    int index = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b, ++index) {
                uint8_t* e = palette.entries[backward ? 255 - index : index];
                e[0] = static_cast<uint8_t>(r * 51);
                e[1] = static_cast<uint8_t>(g * 51);
                e[2] = static_cast<uint8_t>(b * 51);
            }
    return palette;
}

int Cell(int r, int g, int b) { return (r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3); }
uint8_t CellValue(int c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); }

// An engine with tiled memory and RGB planes made of cell lists.
class ReductionPlanes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.Made());
        engine_ = std::make_unique<ScopedEngineMemory>(temp_.Root(), 256);
        ASSERT_TRUE(engine_->Started());
    }
    void TearDown() override
    {
        FreeReductionPalette();
        for (ImageDescriptorRecord* image : images_)
            FreeImageDescriptor(image);
        engine_.reset();
    }
    // A plane of `width` columns whose pixels are the cell values of the
    // cells (5-bit triples), the last one repeated to fill the rows.
    const ImagePlaneDescriptor& PlaneOfCells(const std::vector<std::array<int, 3>>& cells, int width)
    {
        const int height = static_cast<int>((cells.size() + width - 1) / width);
        std::vector<uint8_t> rgb;
        for (int i = 0; i < width * height; ++i) {
            const auto& c = cells[std::min<size_t>(i, cells.size() - 1)];
            for (int k = 0; k < 3; ++k)
                rgb.push_back(CellValue(c[k]));
        }
        ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgb, width, height, 0);
        images_.push_back(image);
        EXPECT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
        EXPECT_EQ(TmmPutPixelRect(rgb.data(), 0, 0, height, width, 0x07), kTmmOk);
        return image->planes[0];
    }
    // `count` distinct cells away from the key colours (red 2 .. 13, green
    // 2 .. 29, blue 2 .. 29), in a scrambled order.
    static std::vector<std::array<int, 3>> Cells(int count)
    {
        std::vector<std::array<int, 3>> cells;
        for (int i = 0; static_cast<int>(cells.size()) < count; ++i) {
            const int n = (i * 7919) % (12 * 28 * 28);
            cells.push_back({2 + n / (28 * 28), 2 + n / 28 % 28, 2 + n % 28});
        }
        return cells;
    }
    // Whether an entry lies in the colour's cell.
    static bool PaletteHas(int r, int g, int b)
    {
        const uint8_t* p = GetReductionPalette();
        for (int i = 0; i < GetReductionPaletteSize(); ++i)
            if (Cell(p[i * 4], p[i * 4 + 1], p[i * 4 + 2]) == Cell(r, g, b))
                return true;
        return false;
    }

    vl::test::TempFolder temp_;
    std::unique_ptr<ScopedEngineMemory> engine_;
    std::vector<ImageDescriptorRecord*> images_;
};

TEST_F(ReductionPlanes, UniformPalettesAreCubesWithBoxMaps)
{
    struct Case {
        uint32_t flags;
        int count;
        int white; // entry of (255, 255, 255)
    };
    for (const Case c : {Case{0x2000, 226, 215}, Case{0x4000, 125, 124}}) {
        SCOPED_TRACE(c.flags);
        ASSERT_EQ(ChooseReductionPalette(nullptr, c.flags), 0);
        EXPECT_EQ(GetReductionPaletteSize(), c.count);
        const uint8_t* p = GetReductionPalette();
        const uint8_t* map = GetReductionInverseMap();
        EXPECT_EQ(p[c.white * 4], 255);
        EXPECT_EQ(p[c.white * 4 + 1], 255);
        EXPECT_EQ(map[Cell(255, 255, 255)], c.white);
        EXPECT_EQ(map[Cell(0, 0, 0)], 0);
        // Every cell maps to an entry inside the count.
        EXPECT_LT(*std::max_element(map, map + 32768), c.count);
    }
    // The 226 colours: the cube steps, the ten greys, and beyond the count
    // ramps of the greys in blue, green and red.
    ASSERT_EQ(BuildReductionPalette(nullptr, 8, 1), 0);
    const uint8_t* p = GetReductionPalette();
    const uint8_t* map = GetReductionInverseMap();
    EXPECT_EQ(p[1 * 4 + 2], 51);
    EXPECT_EQ(p[43 * 4], 51);
    const uint8_t greys[10] = {17, 34, 68, 85, 119, 136, 170, 187, 221, 238};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(p[(216 + i) * 4 + 1], greys[i]);
        EXPECT_EQ(p[(226 + i) * 4 + 2], greys[i]);
        EXPECT_EQ(p[(226 + i) * 4], 0);
        EXPECT_EQ(p[(236 + i) * 4 + 1], greys[i]);
        EXPECT_EQ(p[(246 + i) * 4], greys[i]);
        // The grey's own cell, and the cross around it.
        EXPECT_EQ(map[Cell(greys[i], greys[i], greys[i])], 216 + i) << int{greys[i]};
    }
    EXPECT_EQ(map[Cell(8, 0, 8)], 216);  // red and blue in [1,3), green one below
    EXPECT_EQ(map[Cell(0, 8, 8)], 216);  // red one below the grey's range
    EXPECT_EQ(map[Cell(0, 0, 8)], 0);    // outside every arm of the cross
    EXPECT_EQ(map[Cell(24, 24, 0)], 42); // cell 3 starts cube level 1
    EXPECT_EQ(map[Cell(255, 0, 0)], 180);
    // Level k ends at cell ((2k + 1) x 255 / 5 + 8) >> 4: 3, 10, 16, 22, 29.
    const int ends[5] = {3, 10, 16, 22, 29};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(map[(ends[k] - 1) * 1024], k * 36) << k;
        EXPECT_EQ(map[ends[k] * 1024], (k + 1) * 36) << k;
    }
}

TEST_F(ReductionPlanes, TheSixteenColourPaletteHasItsFixedBoxes)
{
    ASSERT_EQ(BuildReductionPalette(nullptr, 4, 1), 0);
    EXPECT_EQ(GetReductionPaletteSize(), 16);
    const uint8_t* p = GetReductionPalette();
    EXPECT_EQ(p[7 * 4], 192);
    EXPECT_EQ(p[9 * 4], 255);
    EXPECT_EQ(p[9 * 4 + 1], 0);
    const uint8_t* map = GetReductionInverseMap();
    struct Case {
        int r, g, b, entry;
    };
    for (const Case c : {Case{128, 128, 128, 8}, Case{170, 170, 170, 7}, Case{200, 200, 200, 7},
                         Case{255, 255, 255, 15}, Case{0, 0, 0, 0}, Case{255, 0, 0, 9}, Case{0, 100, 255, 14},
                         Case{100, 0, 255, 13}, Case{100, 100, 255, 12}, Case{255, 100, 100, 9}})
        EXPECT_EQ(map[Cell(c.r, c.g, c.b)], c.entry) << c.r << "," << c.g << "," << c.b;
}

TEST_F(ReductionPlanes, FewerCellsThanColoursGiveOneEntryPerCellInCellOrder)
{
    const auto cells = Cells(100);
    ASSERT_EQ(ChooseReductionPalette(&PlaneOfCells(cells, 10), 0), 0);
    ASSERT_EQ(GetReductionPaletteSize(), 100);
    std::vector<int> sorted;
    for (const auto& c : cells)
        sorted.push_back(c[0] * 1024 + c[1] * 32 + c[2]);
    std::sort(sorted.begin(), sorted.end());
    const uint8_t* p = GetReductionPalette();
    const uint8_t* map = GetReductionInverseMap();
    for (int i = 0; i < 100; ++i) {
        const int cell = sorted[i];
        EXPECT_EQ(p[i * 4], CellValue(cell >> 10)) << i;
        EXPECT_EQ(p[i * 4 + 1], CellValue(cell >> 5 & 31)) << i;
        EXPECT_EQ(p[i * 4 + 2], CellValue(cell & 31)) << i;
        EXPECT_EQ(map[cell], i);
    }
    for (int i = 100; i < 256; ++i)
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(p[i * 4 + k], 255) << i;
}

TEST_F(ReductionPlanes, KeyColoursAreWeightedFrom272Cells)
{
    struct Case {
        int cells;
        bool keys;
    };
    for (const Case c : {Case{271, false}, Case{272, true}, Case{300, true}}) {
        SCOPED_TRACE(c.cells);
        ASSERT_EQ(ChooseReductionPalette(&PlaneOfCells(Cells(c.cells), 20), 0), 0);
        EXPECT_EQ(GetReductionPaletteSize(), 256);
        EXPECT_EQ(PaletteHas(0, 0, 0), c.keys);
        EXPECT_EQ(PaletteHas(255, 255, 255), c.keys);
        EXPECT_EQ(PaletteHas(132, 132, 132), c.keys);
        EXPECT_EQ(PaletteHas(0, 132, 132), c.keys);
        EXPECT_EQ(PaletteHas(255, 0, 255), c.keys);
    }
    // Fewer colours than 256 aimed at: no key colours.
    ASSERT_EQ(BuildReductionPalette(&PlaneOfCells(Cells(272), 20), 7), 0);
    EXPECT_EQ(GetReductionPaletteSize(), 128);
    EXPECT_FALSE(PaletteHas(0, 0, 0));
}

TEST_F(ReductionPlanes, ABoxOfSeveralCellsTakesTheMeanOfTheirCentres)
{
    // Nine cells along red, one pixel each, cut into eight boxes: one box
    // keeps two neighbouring cells and stands at the mean of their centres
    // (8 c + 4), not at their dark edges or at their expanded cell values.
    std::vector<std::array<int, 3>> cells;
    for (int red = 2; red <= 10; ++red)
        cells.push_back({red, 16, 16});
    ASSERT_EQ(BuildReductionPalette(&PlaneOfCells(cells, 9), 3, 0), 0);
    ASSERT_EQ(GetReductionPaletteSize(), 8);
    const uint8_t* p = GetReductionPalette();
    const uint8_t* map = GetReductionInverseMap();
    int shared = 0;
    for (int i = 0; i < 8; ++i) {
        std::vector<int> reds;
        for (const auto& c : cells)
            if (map[c[0] * 1024 + c[1] * 32 + c[2]] == i)
                reds.push_back(c[0]);
        ASSERT_FALSE(reds.empty()) << i;
        if (reds.size() == 1) {
            // A box one cell wide takes the cell's value; a wider one with
            // a single occupied cell, that cell's centre.
            EXPECT_TRUE(p[i * 4] == CellValue(reds[0]) || p[i * 4] == 8 * reds[0] + 4) << i << " " << int{p[i * 4]};
        } else {
            ASSERT_EQ(reds.size(), 2u) << i;
            ASSERT_EQ(reds[1], reds[0] + 1) << i;
            EXPECT_EQ(p[i * 4], 4 * (reds[0] + reds[1]) + 4) << i;
            ++shared;
        }
        // Green and blue: the boxes span the whole axis, the mean is the
        // one occupied cell's centre, 132, which is also its cell value.
        EXPECT_EQ(p[i * 4 + 1], 132) << i;
        EXPECT_EQ(p[i * 4 + 2], 132) << i;
    }
    EXPECT_EQ(shared, 1);
}

TEST_F(ReductionPlanes, EveryCellOccupiedIsAValidHistogram)
{
    std::vector<std::array<int, 3>> cells;
    for (int cell = 0; cell < 32768; ++cell)
        cells.push_back({cell >> 10, cell >> 5 & 31, cell & 31});
    ASSERT_EQ(ChooseReductionPalette(&PlaneOfCells(cells, 256), 0), 0);
    EXPECT_EQ(GetReductionPaletteSize(), 256);
    // The map is the exact nearest-colour map of the palette.
    const uint8_t* p = GetReductionPalette();
    const uint8_t* map = GetReductionInverseMap();
    for (int cell = 0; cell < 32768; cell += 97) {
        const int c[3] = {(cell >> 10) * 8 + 4, (cell >> 5 & 31) * 8 + 4, (cell & 31) * 8 + 4};
        int best = 0, bestDistance = 1 << 30;
        for (int i = 0; i < 256; ++i) {
            int d = 0;
            for (int k = 0; k < 3; ++k)
                d += (p[i * 4 + k] - c[k]) * (p[i * 4 + k] - c[k]);
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        ASSERT_EQ(map[cell], best) << cell;
    }
}

TEST_F(ReductionPlanes, AnImageWithoutColourFailsAndABuildReplacesTheLastOne)
{
    EXPECT_EQ(ChooseReductionPalette(nullptr, 0), kStatusOutOfMemory);
    EXPECT_EQ(GetReductionPalette(), nullptr);
    EXPECT_EQ(GetReductionInverseMap(), nullptr);
    ASSERT_EQ(ChooseReductionPalette(nullptr, 0x2000), 0);
    ASSERT_EQ(ChooseReductionPalette(&PlaneOfCells(Cells(3), 3), 0), 0);
    EXPECT_EQ(GetReductionPaletteSize(), 3);
}

// The colour count of an adaptive palette says what it does on the progress
// display; a uniform palette counts nothing and shows nothing.
std::string g_progressTextSeen;
void NoteProgressText(int16_t) { g_progressTextSeen = GetProgressStatusText(); }

TEST_F(ReductionPlanes, TheColourCountShowsItsProgressText)
{
    vl::test::ProgramDialogHost host;
    ASSERT_NE(host.Resources(), nullptr);
    ResetProgress();
    char expected[kProgressTextSize] = "";
    ASSERT_GT(LoadResourceString(kCountingColoursText, expected, kProgressTextSize), 0);
    SetProgressCallback(NoteProgressText);
    struct Case {
        uint32_t flags;
        std::string text;
    };
    for (const Case& c : {Case{0, expected}, Case{0x2000, ""}}) {
        g_progressTextSeen.clear();
        ASSERT_EQ(ChooseReductionPalette(&PlaneOfCells(Cells(40), 8), c.flags), 0);
        EXPECT_EQ(g_progressTextSeen, c.text) << c.flags;
        FreeReductionPalette();
    }
    SetProgressCallback(nullptr);
    ResetProgress();
}

TEST(ReductionPalette, EquallyNearColoursGoToTheLowerIndex)
{
    // Cell 0's centre (4, 4, 4) is as near to (0, 0, 0) as to (8, 8, 8),
    // whichever comes first; a repeated colour never wins.
    uint8_t map[32768];
    const uint8_t pairs[2][6] = {{0, 0, 0, 8, 8, 8}, {8, 8, 8, 0, 0, 0}};
    for (const auto& pair : pairs) {
        BuildInverseColorMap(map, 5, pair, 2);
        EXPECT_EQ(map[0], 0);
    }
    const uint8_t twice[9] = {100, 100, 100, 200, 10, 10, 100, 100, 100};
    BuildInverseColorMap(map, 5, twice, 3);
    EXPECT_EQ(std::count(map, map + 32768, 2), 0);
    EXPECT_EQ(map[Cell(255, 0, 0)], 1);
    std::fill(map, map + 32768, 77);
    BuildInverseColorMap(map, 5, twice, 0);
    EXPECT_EQ(map[0], 77);
}

TEST(ReductionPalette, IndexedImagesGiveNearestEntriesMapsAndExpandedRows)
{
    ImageDescriptorRecord image;
    image.type = kImageTypeIndexed;
    image.palette.count = 3;
    const uint8_t entries[3][3] = {{10, 10, 10}, {200, 0, 0}, {200, 0, 0}};
    std::memcpy(image.palette.entries, entries, sizeof entries);
    const uint8_t red[3] = {210, 5, 5};
    EXPECT_EQ(NearestImagePaletteIndex(&image, red), 1);
    const uint8_t exact[3] = {10, 10, 10};
    EXPECT_EQ(NearestImagePaletteIndex(&image, exact), 0);
    image.type = kImageTypeRgb;
    EXPECT_EQ(NearestImagePaletteIndex(&image, red), 0);

    const uint8_t* map = GetInverseMapForPalette(&image.palette);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[Cell(255, 0, 0)], 1);
    EXPECT_EQ(map[Cell(0, 0, 0)], 0);
    EXPECT_EQ(GetReductionPalette(), nullptr); // the palette is not touched
    EXPECT_EQ(GetInverseMapForPalette(nullptr), map); // the map there is kept
    FreeReductionPalette();

    image.type = kImageTypeIndexed;
    ASSERT_EQ(PrepareReductionPalette(&image, 3, 0), 0);
    // In place, with and without mask bytes.
    uint8_t row[12] = {2, 0, 1};
    ExpandIndexedRow(row, row, 3, 0);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 9), (std::vector<uint8_t>{200, 0, 0, 10, 10, 10, 200, 0, 0}));
    uint8_t masked[12] = {255, 1, 0, 0, 7, 2};
    ExpandIndexedRow(masked, masked, 3, 1);
    EXPECT_EQ(std::vector<uint8_t>(masked, masked + 12),
              (std::vector<uint8_t>{255, 200, 0, 0, 0, 10, 10, 10, 7, 200, 0, 0}));
    ImageDescriptorRecord target;
    target.type = kImageTypeIndexed;
    StoreReductionPaletteInImage(&target);
    EXPECT_EQ(target.palette.count, 3);
    EXPECT_EQ(target.palette.entries[1][0], 200);
    FreeReductionPalette();
}

TEST(ReductionPalette, ImagesBringTheirOwnPalettes)
{
    ImageDescriptorRecord image;
    image.type = kImageTypeIndexed;
    image.palette.count = 3;
    image.palette.entries[2][0] = 77;
    ASSERT_EQ(PrepareReductionPalette(&image, 3, 0), 0);
    EXPECT_EQ(GetReductionPaletteSize(), 3);
    EXPECT_EQ(GetReductionPalette()[2 * 4], 77);
    EXPECT_EQ(GetReductionInverseMap(), nullptr);
    FreeReductionPalette();

    image.type = kImageTypeGrey;
    ASSERT_EQ(PrepareReductionPalette(&image, 256, 0), 0);
    EXPECT_EQ(GetReductionPaletteSize(), 256);
    EXPECT_EQ(GetReductionPalette()[200 * 4 + 1], 200);
    FreeReductionPalette();

    image.type = kImageTypeBitmap;
    ASSERT_EQ(PrepareReductionPalette(&image, 2, 0), 0);
    EXPECT_EQ(GetReductionPalette(), nullptr);
}

TEST(ReductionPalette, TheWebPaletteIsRecognisedInEitherOrder)
{
    const ImagePalette forward = CubePaletteRecord(false);
    const ImagePalette backward = CubePaletteRecord(true);
    EXPECT_EQ(IsWebPalette(&forward), 1);
    EXPECT_EQ(IsWebPalette(&backward), 1);
    ImagePalette grey;
    grey.count = 256;
    for (int i = 0; i < 256; ++i)
        std::memset(grey.entries[i], i, 3);
    EXPECT_EQ(IsWebPalette(&grey), 0);
    ImagePalette shifted = forward;
    shifted.entries[1][2] = 50;  // the forward steps fail
    shifted.entries[41][0] = 52; // and so does a sample entry
    EXPECT_EQ(IsWebPalette(&shifted), 0);
    EXPECT_EQ(IsWebPalette(nullptr), 0);
    // Entry 0 of (1, 0, 0) fails the forward steps and the samples; the
    // reversed cube at the end still passes.
    ImagePalette reddish = forward;
    reddish.entries[0][0] = 1;
    EXPECT_EQ(IsWebPalette(&reddish), 0);
    ImagePalette reversedEnd = backward;
    reversedEnd.entries[0][0] = 1;
    EXPECT_EQ(IsWebPalette(&reversedEnd), 1);
}

} // namespace
