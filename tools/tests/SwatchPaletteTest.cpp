// The swatch grid on a real window of the headless screen: the layout of
// square cells centred in the area, the cells and grid lines as drawn,
// crosses past the entry count, the two framed selection ends and the entry
// copies in and out.
#include "tools/SwatchPalette.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineScreen.h"
#include "platform/testsupport/OwnerWindow.h"

namespace {

constexpr COLORREF kSwBlack = RGB(0, 0, 0);
constexpr COLORREF kSwWhite = RGB(255, 255, 255);

std::vector<uint8_t> SwEntries(int count)
{
    std::vector<uint8_t> entries(static_cast<size_t>(count) * 4);
    for (int i = 0; i < count; ++i) {
        entries[i * 4 + 0] = static_cast<uint8_t>(20 * i + 10);
        entries[i * 4 + 1] = static_cast<uint8_t>(100 + i);
        entries[i * 4 + 2] = static_cast<uint8_t>(200 - 3 * i);
        entries[i * 4 + 3] = static_cast<uint8_t>(i);
    }
    return entries;
}

COLORREF SwEntryColour(const std::vector<uint8_t>& entries, int i)
{
    return RGB(entries[i * 4], entries[i * 4 + 1], entries[i * 4 + 2]);
}

class SwatchPaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitImageRegistry();
        ASSERT_TRUE(screen_.Open());
        window_ = screen_.OpenOwner("Swatches", 10, 10, 400, 300);
        display_.window = window_;
    }
    void TearDown() override { screen_.Close(); }
    COLORREF At(int x, int y) const { return vl::test::WindowPixel(window_, x, y); }

    vl::test::EngineScreen screen_;
    HWND window_ = nullptr;
    ImageWindowRecord display_;
};

// Cells are as large as both directions allow; the grid is centred, an odd
// remainder leaving the extra pixel on the right and bottom, and takes one
// more pixel each way for its closing lines.
TEST_F(SwatchPaletteTest, CellsAreSquareAndTheGridIsCentred)
{
    struct Case {
        ShortRect area;
        int16_t rows, columns;
        int16_t cell;
        ShortRect grid;
    };
    const Case cases[] = {
        {ShortRect(0, 0, 257, 100), 8, 32, 8, ShortRect(0, 18, 257, 83)},
        {ShortRect(10, 10, 45, 30), 2, 3, 10, ShortRect(12, 10, 43, 31)},
        {ShortRect(5, 5, 25, 85), 8, 2, 10, ShortRect(5, 5, 26, 86)},
    };
    const std::vector<uint8_t> entries = SwEntries(256);
    for (const Case& c : cases) {
        display_.clientRect = c.area;
        SwatchPalette grid(256 * 4);
        ASSERT_EQ(grid.IsValid(), 1);
        grid.AttachEntries(&display_, c.rows, c.columns, 0, static_cast<int16_t>(c.rows * c.columns), entries.data());
        ShortRect out;
        grid.GetGridRect(&out);
        EXPECT_EQ(grid.GetCellSize(), c.cell) << c.area.right;
        EXPECT_TRUE(out.Equals(c.grid)) << out.left << "," << out.top << "," << out.right << "," << out.bottom;
    }
}

// Six entries in a grid of 2 x 4 cells of 10 pixels at (10, 10):
//
//   +--+--+--+--+
//   |0 |1 |2 |3 |
//   +--+--+--+--+
//   |4 |5 |\/|\/|     cells 6 and 7 are past the count
//   +--+--+--+--+
TEST_F(SwatchPaletteTest, TheDrawnGridShowsCellsLinesAndCrossesPastTheCount)
{
    display_.clientRect = ShortRect(10, 10, 51, 31);
    const std::vector<uint8_t> entries = SwEntries(6);
    SwatchPalette grid(8 * 4);
    grid.AttachEntries(&display_, 2, 4, 0, 6, entries.data());
    grid.DrawAll();
    for (int i = 0; i < 6; ++i) {
        const int x0 = 10 + (i % 4) * 10, y0 = 10 + (i / 4) * 10;
        EXPECT_EQ(At(x0 + 5, y0 + 5), SwEntryColour(entries, i)) << i;
        EXPECT_EQ(At(x0, y0 + 5), kSwBlack) << i;   // the line on its left
        EXPECT_EQ(At(x0 + 5, y0), kSwBlack) << i;   // and on its top
    }
    EXPECT_EQ(At(50, 15), kSwBlack); // the closing right line
    EXPECT_EQ(At(25, 30), kSwBlack); // and the bottom one
    for (int i = 6; i < 8; ++i) {
        const int x0 = 10 + (i % 4) * 10, y0 = 20;
        EXPECT_EQ(At(x0 + 5, y0 + 5), kSwBlack) << i; // where the diagonals cross
        EXPECT_EQ(At(x0 + 3, y0 + 3), kSwBlack) << i;
        EXPECT_EQ(At(x0 + 7, y0 + 3), kSwBlack) << i;
        EXPECT_EQ(At(x0 + 2, y0 + 5), kSwWhite) << i;
        EXPECT_EQ(At(x0 + 5, y0 + 8), kSwWhite) << i;
    }
}

// Points map to cells by rows or by columns; the closing lines belong to the
// last column and row; cells past the count give -1.
TEST_F(SwatchPaletteTest, PointsMapToCellsAndPastTheCountToNone)
{
    display_.clientRect = ShortRect(10, 10, 51, 31);
    const std::vector<uint8_t> entries = SwEntries(6);
    struct Case {
        int32_t order;
        ShortPoint point;
        int16_t cell;
    };
    const Case cases[] = {
        {0, ShortPoint(15, 15), 0},  {0, ShortPoint(25, 15), 1}, {0, ShortPoint(15, 25), 4},
        {0, ShortPoint(50, 15), 3},  {0, ShortPoint(35, 25), -1}, {0, ShortPoint(50, 30), -1},
        {1, ShortPoint(15, 25), 1},  {1, ShortPoint(25, 15), 2},  {1, ShortPoint(35, 25), 5},
        {1, ShortPoint(45, 15), -1},
    };
    for (const Case& c : cases) {
        SwatchPalette grid(8 * 4);
        grid.AttachEntries(&display_, 2, 4, c.order, 6, entries.data());
        EXPECT_EQ(grid.ContainsPoint(c.point), 1);
        EXPECT_EQ(grid.CellFromPoint(c.point), c.cell) << c.order << " " << c.point.x << "," << c.point.y;
    }
    SwatchPalette grid(8 * 4);
    grid.AttachEntries(&display_, 2, 4, 0, 6, entries.data());
    EXPECT_EQ(grid.ContainsPoint(ShortPoint(51, 15)), 0);
    EXPECT_EQ(grid.ContainsPoint(ShortPoint(9, 15)), 0);
}

// Only the two ends of a selected range are framed (in white); clearing
// puts the plain black lines back.
TEST_F(SwatchPaletteTest, OnlyTheTwoEndsOfTheSelectionAreFramed)
{
    // One row of eight cells, so that no two cells share a top edge.
    display_.clientRect = ShortRect(10, 10, 91, 21);
    const std::vector<uint8_t> entries = SwEntries(8);
    SwatchPalette grid(8 * 4);
    grid.AttachEntries(&display_, 1, 8, 0, 8, entries.data());
    grid.DrawAll();
    auto topEdge = [&](int cell) { return At(10 + cell * 10 + 5, 10); };
    grid.SelectRange(1, 6);
    EXPECT_EQ(grid.GetSelectionStart(), 1);
    EXPECT_EQ(grid.GetSelectionEnd(), 6);
    const std::array<COLORREF, 8> framed = {kSwBlack, kSwWhite, kSwBlack, kSwBlack, kSwBlack, kSwBlack, kSwWhite, kSwBlack};
    for (int cell = 0; cell < 8; ++cell)
        EXPECT_EQ(topEdge(cell), framed[cell]) << cell;
    grid.DrawAll(); // a repaint keeps the frames
    for (int cell = 0; cell < 8; ++cell)
        EXPECT_EQ(topEdge(cell), framed[cell]) << cell;
    grid.SetSelectionEnd(3);
    EXPECT_EQ(topEdge(6), kSwBlack);
    EXPECT_EQ(topEdge(3), kSwWhite);
    EXPECT_EQ(topEdge(1), kSwWhite);
    grid.ClearSelection();
    for (int cell = 0; cell < 8; ++cell)
        EXPECT_EQ(topEdge(cell), kSwBlack) << cell;
    EXPECT_EQ(grid.GetSelectionStart(), -1);
}

// Entries go in and out by count; what lies past the count reads white, and
// a short write whitens the rest. A single entry outside the count is
// refused; a changed entry is drawn at once.
TEST_F(SwatchPaletteTest, EntriesCopyInAndOutAndEditsRedrawTheirCell)
{
    display_.clientRect = ShortRect(10, 10, 51, 31);
    const std::vector<uint8_t> entries = SwEntries(8);
    SwatchPalette grid(8 * 4);
    grid.AttachEntries(&display_, 2, 4, 0, 8, entries.data());
    grid.DrawAll();
    std::vector<uint8_t> out(10 * 4, 7);
    EXPECT_EQ(grid.GetEntries(out.data(), 10), 8);
    EXPECT_TRUE(std::equal(entries.begin(), entries.end(), out.begin()));
    for (int i = 8; i < 10; ++i) {
        EXPECT_EQ(out[i * 4], 255);
        EXPECT_EQ(out[i * 4 + 2], 255);
        EXPECT_EQ(out[i * 4 + 3], 7); // the fourth byte is left alone
    }
    EXPECT_EQ(grid.SetEntries(entries.data(), 3), 3);
    uint8_t entry[4] = {};
    ASSERT_EQ(grid.GetEntry(entry, 5), 1);
    EXPECT_EQ(entry[0], 255);
    EXPECT_EQ(entry[1], 255);
    const uint8_t red[4] = {255, 0, 0, 0};
    EXPECT_EQ(grid.SetEntry(red, 8, 1), 0);
    EXPECT_EQ(grid.SetEntry(red, -1, 1), 0);
    EXPECT_EQ(grid.SetEntry(nullptr, 2, 1), 0);
    EXPECT_EQ(grid.SetEntry(red, 2, 1), 1);
    EXPECT_EQ(At(35, 15), RGB(255, 0, 0));
    EXPECT_EQ(At(30, 15), kSwBlack);
    EXPECT_EQ(grid.GetEntries(nullptr, 4), 0);
}

// Entries larger than the block made for them are refused, not copied past
// its end.
TEST_F(SwatchPaletteTest, AnAttachLargerThanTheBlockIsRefused)
{
    display_.clientRect = ShortRect(10, 10, 51, 31);
    const std::vector<uint8_t> entries = SwEntries(8);
    SwatchPalette grid(4 * 4);
    ASSERT_EQ(grid.IsValid(), 1);
    grid.AttachEntries(&display_, 2, 4, 0, 8, entries.data());
    EXPECT_EQ(grid.GetCount(), 0);
    std::vector<uint8_t> out(8 * 4, 0);
    EXPECT_EQ(grid.GetEntries(out.data(), 8), 0);
    grid.AttachEntries(&display_, 2, 4, 0, 4, entries.data());
    EXPECT_EQ(grid.GetCount(), 4);
    EXPECT_EQ(grid.GetEntries(out.data(), 4), 4);
}

} // namespace
