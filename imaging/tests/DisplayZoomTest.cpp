// Zoomed display: rectangles between view and image, enlarging by
// repetition, shrinking by stepping, and averaging of marked-grey masks.
#include "DisplayTestScreen.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/display/ZoomedDisplay.h"

using displaytest::Screen;

namespace {

// Checks how a zoom ratio maps view rectangles to image rectangles and how bands of source rows
// become screen rows. Begin sets the ratio on the window and starts the zoom, whose state is
// shared and read back with GetZoomState; ZoomBand then turns a band of rows into output rows and
// the view rectangle they cover, and ZoomRows does the row work directly. One test sends the
// zoomed bands on through the display path to an emulated 8-bit screen. TearDown ends the zoom,
// and a test may begin several times before that.
class Zoom : public ::testing::Test {
protected:
    ImageWindowRecord window;
    ImageDescriptorRecord image;
    void SetUp() override
    {
        image.type = kImageTypeRgb;
        image.depth = 24;
        image.width = 400;
        image.height = 300;
        window.image = &image;
        window.viewMask = 0x87;
    }
    void TearDown() override { EndZoomedDisplay(); }
    // The ratio is screen pixels to image pixels, so (1, 2) is half size and (4, 1) enlarges. The
    // rectangle and step arguments may be left out. A view that is passed in can come back
    // changed, widened to whole source columns.
    void Begin(int numerator, int denominator, LongRect* view = nullptr, ShortRect* mapped = nullptr,
               int* step = nullptr)
    {
        window.zoomNumerator = static_cast<int16_t>(numerator);
        window.zoomDenominator = static_cast<int16_t>(denominator);
        BeginZoomedDisplay(&window, view, mapped, step);
    }
};

bool Equal(const ShortRect& a, const ShortRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(Zoom, HalfSizeMapsExactly)
{
    LongRect view(0, 0, 100, 50);
    ShortRect mapped;
    int step = 0;
    Begin(1, 2, &view, &mapped, &step);
    EXPECT_TRUE(Equal(mapped, ShortRect(0, 0, 200, 100)));
    // The step is the distance in source pixels per screen pixel, in 1/256: 2 x 256 = 512. The int
    // answered beside it is in whole pixels.
    EXPECT_EQ(GetZoomState().step, 512u);
    EXPECT_EQ(step, 2);
    EXPECT_EQ(view.right, 100);
    EXPECT_EQ(view.bottom, 50);
    // A view reaching past the image is clipped to it and snapped back.
    LongRect wide(150, 140, 260, 170);
    MapViewRectToImage(&wide, &mapped);
    // Doubling gives (300, 280, 520, 340), which is cut to the 400 x 300 image. Halving the cut
    // edges brings the view back to right 200 and bottom 150.
    EXPECT_TRUE(Equal(mapped, ShortRect(300, 280, 400, 300)));
    EXPECT_EQ(wide.left, 150);
    EXPECT_EQ(wide.right, 200);
    EXPECT_EQ(wide.bottom, 150);
}

TEST_F(Zoom, TwoThirdsStepsAlternatelyOverOneAndTwoColumns)
{
    LongRect view(10, 4, 30, 20);
    ShortRect mapped;
    int step = 0;
    Begin(2, 3, &view, &mapped, &step);
    EXPECT_EQ(GetZoomState().step, 384u);
    // One and a half source columns a screen column, rounded up to whole ones.
    EXPECT_EQ(step, 2);
    EXPECT_EQ(mapped.left, 15); // 10 screen columns consume 15 source columns
    EXPECT_EQ(mapped.top, 6);
    // Screen column 30 falls on source column 45, and the mapping takes one more. Column 46 goes
    // back to 30.67, so the view's right edge is rounded up to 31.
    EXPECT_EQ(mapped.right, 46);
    EXPECT_EQ(view.right, 31);

    // A row whose pixels name their own column: the produced row shows which
    // source columns each screen column took.
    std::vector<uint8_t> source(60);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i);
    DisplayRows rows;
    rows.width = 60;
    rows.rows = 1;
    rows.rowBytes = 60;
    rows.depth = 8;
    rows.pixels = source.data();
    DisplayRows out;
    LongRect shown;
    ShortRect band(0, 0, 60, 1);
    ZoomBand(&rows, &out, &band, &shown);
    ASSERT_EQ(out.width, 40);
    EXPECT_EQ(shown.left, 0);
    EXPECT_EQ(shown.right, 40);
    // Steps of 384/256 land on columns 0, 1, 3, 4, 6 and so on: a move of one to each odd screen
    // column and of two to each even one.
    for (int i = 1; i < out.width; ++i)
        EXPECT_EQ(out.pixels[i] - out.pixels[i - 1], i % 2 == 1 ? 1 : 2) << i;
}

TEST_F(Zoom, FourToOneRepeatsEveryPixelAndRowFourTimes)
{
    LongRect view(0, 0, 12, 8);
    ShortRect mapped;
    int step = 0;
    Begin(4, 1, &view, &mapped, &step);
    EXPECT_TRUE(Equal(mapped, ShortRect(0, 0, 3, 2)));
    EXPECT_EQ(step, 1);
    EXPECT_EQ(GetZoomState().step, 64u);
    uint8_t rgb[2][9];
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 9; ++i)
            rgb[y][i] = static_cast<uint8_t>(y * 100 + i);
    DisplayRows rows;
    rows.width = 3;
    rows.rows = 2;
    rows.rowBytes = 9;
    rows.depth = 24;
    rows.pixels = &rgb[0][0];
    DisplayRows out;
    LongRect shown;
    // The rows hold only the band, so their first pixel is image pixel (5, 7). The band's place
    // sets just the rectangle shown: 5 x 4 = 20 to 8 x 4 = 32 across.
    ShortRect band(5, 7, 8, 9); // the band's place in the image
    ZoomBand(&rows, &out, &band, &shown);
    EXPECT_EQ(shown.left, 20);
    EXPECT_EQ(shown.top, 28);
    EXPECT_EQ(shown.right, 32);
    EXPECT_EQ(shown.bottom, 36);
    ASSERT_EQ(out.width, 12);
    ASSERT_EQ(out.rows, 8);
    // Twelve pixels of three bytes, with no padding at the end of a row.
    EXPECT_EQ(out.rowBytes, 36);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(out.pixels[y * 36 + x * 3 + c], rgb[y / 4][(x / 4) * 3 + c]) << x << "," << y;
}

TEST_F(Zoom, OneToOneHandsTheRowsOn)
{
    Begin(1, 1);
    uint8_t grey[4] = {1, 2, 3, 4};
    DisplayRows rows;
    rows.width = 4;
    rows.rows = 1;
    rows.rowBytes = 4;
    rows.depth = 8;
    rows.pixels = grey;
    DisplayRows out;
    LongRect shown;
    ShortRect band(2, 3, 6, 4);
    ZoomBand(&rows, &out, &band, &shown);
    // The pointer itself is compared: at 1:1 the output borrows the caller's rows without a copy,
    // so these must live as long as the output is used.
    EXPECT_EQ(out.pixels, grey);
    EXPECT_EQ(shown.left, 2);
    EXPECT_EQ(shown.right, 6);
}

TEST_F(Zoom, WorkingDepthFollowsTheChannelsViewed)
{
    // The depth the zoom works in for an image type and the channels viewed. An indexed image
    // needs 32 even with mask 0x81, which gives 8 for the RGB and grey images.
    struct Case {
        int16_t type, depth;
        uint16_t viewMask;
        int working;
    };
    const Case cases[] = {
        {kImageTypeRgb, 24, 0x87, 32},     {kImageTypeRgb, 24, 0x81, 8},
        {kImageTypeRgb, 24, 0x280, 32},    {kImageTypeFourChannel, 32, 0x8F, 32},
        {kImageTypeGrey, 8, 0x81, 8},      {kImageTypeIndexed, 8, 0x81, 32},
        {kImageTypeGrey, 8, 0x280, 8},
    };
    for (const Case& c : cases) {
        image.type = c.type;
        image.depth = c.depth;
        window.viewMask = c.viewMask;
        // Begins again without ending in between, so each start has to replace the depth left by
        // the one before.
        Begin(1, 2);
        EXPECT_EQ(GetZoomState().workingDepth, c.working) << c.type << " " << std::hex << c.viewMask;
    }
    // The nearest entries to black and white of an indexed image's palette.
    image.type = kImageTypeIndexed;
    image.depth = 8;
    image.palette.count = 3;
    const uint8_t entries[3][3] = {{250, 250, 240}, {20, 10, 0}, {128, 0, 0}};
    std::memcpy(image.palette.entries, entries, sizeof entries);
    Begin(1, 2);
    EXPECT_EQ(GetZoomState().darkIndex, 1);
    EXPECT_EQ(GetZoomState().lightIndex, 0);
    // The light colour is the palette entry's own, blue 240 included, and not an ideal white.
    EXPECT_EQ(GetZoomState().lightColor[2], 240);
}

// Marked-grey masks shrunk 1:4 are averaged over 4 x 4 blocks.
TEST_F(Zoom, AveragingMarkedGreyBlocks)
{
    image.type = kImageTypeGrey;
    image.depth = 8;
    image.width = 12;
    image.height = 4;
    window.viewMask = 0x1081;
    Begin(1, 4);
    // Averaging is on for this grey image with mask 0x1081; the numbers below hold only in that
    // mode.
    ASSERT_EQ(GetZoomState().averaging, 1);
    // The high bit of a mask byte is the mark and the low seven bits are the level. Block 0 has no
    // mark and must give its plain mean, 100.
    std::vector<uint8_t> mask(12 * 4, 100);
    // Block 1: one marked pixel, levels summing to 15 x 100 + 100 > 1024.
    mask[1 * 12 + 5] = 0x80 | 100;
    // Block 2: one marked pixel among low levels: 15 x 10 + 10 <= 1024.
    for (int y = 0; y < 4; ++y)
        for (int x = 8; x < 12; ++x)
            mask[static_cast<size_t>(y * 12 + x)] = 10;
    mask[2 * 12 + 9] = 0x80 | 10;
    DisplayRows rows;
    rows.width = 12;
    rows.rows = 4;
    rows.rowBytes = 12;
    rows.depth = 8;
    rows.pixels = mask.data();
    DisplayRows out;
    LongRect shown;
    ShortRect band(0, 0, 12, 4);
    ZoomBand(&rows, &out, &band, &shown);
    ASSERT_EQ(out.width, 3);
    ASSERT_EQ(out.rows, 1);
    EXPECT_EQ(out.pixels[0], 100);
    EXPECT_EQ(out.pixels[1], 255);
    EXPECT_EQ(out.pixels[2], 128);
}

// Shrinking 1:d with averaging, every screen pixel is the mean level of its
// d x d block (the last of a row of the columns that are left), or 255 or
// 128 when a marked pixel is in it.
TEST_F(Zoom, AveragesAreTheMeansOfTheirBlocksAtEveryReduction)
{
    image.type = kImageTypeGrey;
    image.depth = 8;
    window.viewMask = 0x1081;
    uint32_t seed = 4321;
    // Covers both powers of two and other divisors, so a shortcut for either kind would be checked
    // against the plain mean.
    for (int d : {2, 3, 4, 5, 8, 16}) {
        SCOPED_TRACE(d);
        Begin(1, d);
        ASSERT_EQ(GetZoomState().averaging, 1);
        // One partly filled block follows 61 whole ones. For d = 5 the width is 307, giving 62
        // pixels, the last made of two columns.
        const int width = 61 * d + d / 2; // the last pixel covers fewer columns
        std::vector<uint8_t> mask(static_cast<size_t>(width * d));
        for (uint8_t& v : mask) {
            // A fixed seed makes the same masks at each run. It carries on from one reduction to
            // the next, so each gets a different mask.
            seed = seed * 1103515245u + 12345u;
            v = static_cast<uint8_t>((seed >> 16) & 127);
            // About one pixel in 256 is marked, so that small blocks are mostly without a mark.
            if (((seed >> 8) & 255) == 0)
                v |= 0x80;
        }
        const int pixels = (width + d - 1) / d;
        std::vector<uint8_t> out(static_cast<size_t>(pixels));
        ZoomRows(mask.data(), width, width, d, out.data(), pixels, pixels, 1, 8, 0, 0);
        int marked = 0;
        for (int i = 0; i < pixels; ++i) {
            uint32_t sum = 0, cells = 0;
            bool markers = false;
            for (int y = 0; y < d; ++y)
                for (int x = i * d; x < (i + 1) * d && x < width; ++x, ++cells) {
                    sum += mask[static_cast<size_t>(y * width + x)] & 127;
                    markers = markers || (mask[static_cast<size_t>(y * width + x)] & 0x80);
                }
            // A marked block gives 255 if its mean level is above 64 and 128 otherwise, which
            // keeps it apart from plain means, at most 127. A plain mean is rounded down.
            const uint8_t mean = markers ? (sum > cells * 64 ? 255 : 128) : static_cast<uint8_t>(sum / cells);
            ASSERT_EQ(out[static_cast<size_t>(i)], mean) << "pixel " << i;
            marked += markers;
        }
        // At least one block must have been without a mark, or the plain mean would have gone
        // unchecked.
        EXPECT_LT(marked, pixels);
        EndZoomedDisplay();
    }
}

TEST_F(Zoom, AveragingAtTheRightEdgeUsesAtLeastOneColumn)
{
    image.type = kImageTypeGrey;
    image.depth = 8;
    image.width = 10;
    image.height = 4;
    window.viewMask = 0x1081;
    Begin(1, 4);
    std::vector<uint8_t> mask(10 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            mask[static_cast<size_t>(y * 10 + x)] = static_cast<uint8_t>(x < 8 ? 20 : 60);
    // The band gives 10 columns: the third screen pixel covers only two.
    DisplayRows rows;
    rows.width = 10;
    rows.rows = 4;
    rows.rowBytes = 10;
    rows.depth = 8;
    rows.pixels = mask.data();
    DisplayRows out;
    LongRect shown;
    ShortRect band(0, 0, 10, 4);
    ZoomBand(&rows, &out, &band, &shown);
    ASSERT_EQ(out.width, 3);
    // Two columns of four rows sum to 480, and 480 / 8 = 60. Dividing by a full block of 16 would
    // give 30.
    EXPECT_EQ(out.pixels[2], 60);
    // Asked for more screen pixels than the columns cover, the extra ones
    // take the last column rather than dividing by nothing.
    uint8_t wide[6] = {7, 7, 7, 7, 7, 7};
    ZoomRows(mask.data(), 10, 10, 4, wide, 6, 6, 1, 8, 0, 0);
    EXPECT_EQ(wide[0], 20);
    EXPECT_EQ(wide[2], 60);
    EXPECT_EQ(wide[3], 60);
    EXPECT_EQ(wide[5], 60);
    // Starting past the columns: each pixel still averages one column.
    uint8_t one[1] = {0};
    // The source starts at the last column with one column left, while the row stride stays 10, so
    // the four rows are still found.
    ZoomRows(mask.data() + 9, 10, 1, 4, one, 1, 1, 1, 8, 0, 0);
    EXPECT_EQ(one[0], 60);
}

TEST_F(Zoom, BandsAreCutToTheRowBuffer)
{
    image.width = 4000;
    image.height = 8;
    Begin(4, 1);
    // The whole band enlarged would be 8000 pixels by 8 rows, 192000 bytes at three bytes a pixel.
    std::vector<uint8_t> rgb(2000 * 2 * 3, 9);
    DisplayRows rows;
    rows.width = 2000;
    rows.rows = 2;
    rows.rowBytes = 6000;
    rows.depth = 24;
    rows.pixels = rgb.data();
    DisplayRows out;
    LongRect shown;
    ShortRect band(0, 0, 2000, 2);
    ZoomBand(&rows, &out, &band, &shown);
    ASSERT_GT(out.rows, 0);
    EXPECT_LE(static_cast<int32_t>(out.rows) * out.rowBytes, kZoomRowBufferBytes);
    // The output may cover less than the band asked for, so the rectangle shown has to shrink with
    // it; drawing by the original band would stretch or misplace the rows.
    EXPECT_EQ(shown.bottom - shown.top, out.rows);
    EXPECT_EQ(shown.right - shown.left, out.width);
    // Reads the last byte of the output to show that the cut rows are filled to their very end.
    EXPECT_EQ(out.pixels[out.rowBytes * out.rows - 1], 9);
}

TEST_F(Zoom, ZoomedBandsDrawThroughTheDisplayPath)
{
    Screen screen(8, 64, 32);
    image.width = 8;
    image.height = 4;
    Begin(4, 1);
    std::vector<uint8_t> rgb(8 * 4 * 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = rgb.data() + (y * 8 + x) * 3;
            p[0] = static_cast<uint8_t>(x * 36);
            p[1] = static_cast<uint8_t>(y * 80);
            p[2] = static_cast<uint8_t>(255 - x * 36);
        }
    // One source row a band. Each becomes four screen rows, starting at 4 x top.
    for (int top = 0; top < 4; ++top) {
        DisplayRows rows;
        rows.width = 8;
        rows.rows = 1;
        rows.rowBytes = 24;
        rows.depth = 24;
        rows.pixels = rgb.data() + top * 24;
        DisplayRows out;
        LongRect shown;
        ShortRect band(0, static_cast<int16_t>(top), 8, static_cast<int16_t>(top + 1));
        ZoomBand(&rows, &out, &band, &shown);
        screen.window.dc = screen.dc;
        // Drawing goes through the screen's own window, which is at 1:1; the rows are enlarged
        // already and must not be scaled twice. Every band has its own begin and end.
        ASSERT_EQ(BeginImageDisplay(&screen.window, &out, 0), 0);
        DisplayImageRows(&screen.window, &out, shown.left, shown.top);
        EndImageDisplay(&screen.window);
    }
    screen.SavePng("zoom-4to1-8bit.png");
    // Every 4 x 4 cell shows its source colour dithered: one source pixel's
    // dither cell never shows more than the two cube levels around it.
    const uint8_t* gamma = DisplayGammaTable();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            COLORREF c = screen.At(x, y);
            // Four screen columns share a source pixel, and its red is 36 times the column.
            int red = x / 4 * 36;
            int lower = -1;
            for (int l = 0; l < 6; ++l)
                if (gamma[l * 51] == GetRValue(c))
                    lower = l;
            // Fails if the red on screen is none of the six cube levels after gamma.
            ASSERT_GE(lower, 0);
            // Source column 3 has red 108, between levels 102 and 153, which are 6 and 45 away.
            // Level 51 would be 57 away and fail.
            EXPECT_LE(std::abs(lower * 51 - red), 51) << x << "," << y;
        }
}

} // namespace
