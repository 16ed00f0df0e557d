// Images of every kind drawn through the display path on screens of every
// depth, checked by what each screen can show, and saved as PNG pictures.
#include "DisplayTestScreen.h"
#include "imaging/convert/DitherStages.h"
#include "imaging/display/DisplayRowConverters.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using displaytest::Screen;

namespace {

// Small pictures are built in memory, drawn through the display path, and read back pixel by pixel
// from the screen. The main test lays twelve flat patches out in a grid. MakePicture encodes the
// grid for one pixel format, MeaningOf says what a patch stands for, and CheckPatch turns that
// into what a given depth can show. The other tests drive single rules: tiling, scrolling,
// palettes, marked pixels, mask blits and the begin, draw, end order. Palette, gamma, dither state
// and tile count are shared by the whole program, so tests set or reset them before relying on
// them.
constexpr int kPatch = 8;            // patches of one colour, 8 x 8, aligned to the dither
// The grid makes a 32 x 24 picture of 12 patches. The value tables below are sized by kPatches, so
// a larger grid with no new values would silently give the added patches zeros.
constexpr int kColumns = 4, kRowsOfPatches = 3;
constexpr int kWidth = kPatch * kColumns, kHeight = kPatch * kRowsOfPatches;
constexpr int kPatches = kColumns * kRowsOfPatches;

struct Rgb {
    int r, g, b;
};

// Listed row by row, four to a row. The first four have equal channels and so take the grey
// branches of CheckPatch, while the other eight take the colour branches.
constexpr Rgb kColours[kPatches] = {
    {0, 0, 0},     {255, 255, 255}, {128, 128, 128}, {200, 200, 200}, {255, 0, 0},    {0, 255, 0},
    {0, 0, 255},   {200, 100, 50},  {30, 160, 220},  {90, 90, 200},   {250, 240, 10}, {60, 30, 120},
};
// Full 8-bit greys; MeaningOf halves them to 7-bit levels, so 17 becomes level 8 and 255 becomes
// level 127.
constexpr int kGreys[kPatches] = {0, 255, 128, 200, 17, 64, 100, 240, 34, 150, 8, 222};
// Marked-grey values: level in bits 0-6, marker in bit 7.
constexpr int kMarked[kPatches] = {0, 127, 64, 100, 0x80 | 64, 255, 10, 0x80 | 10, 50, 90, 0x80 | 100, 120};

// Integer division finds the patch, counted row by row: pixel (17, 9) is in column 2 of row 1,
// which is patch 6.
int PatchOf(int x, int y) { return (y / kPatch) * kColumns + x / kPatch; }

// The numeric value is what CheckPatch prints in its failure trace, so reordering changes how
// those messages read.
enum class Kind { Rgb24, Rgb32, Grey, Indexed, Marked };

// Owns the pixels and the palette that `rows` points into. Copying or moving a picture does not
// redirect those pointers, so whoever stores one elsewhere has to set them again before drawing.
struct PathPicture {
    std::vector<uint8_t> pixels;
    ImagePalette palette;
    DisplayRows rows;
};

// Encodes the same patch grid in the wanted format. The returned `rows` may still refer to the
// local object's palette, which is why the drawing test renews the pointers once the pictures have
// settled in their vector.
PathPicture MakePicture(Kind kind)
{
    PathPicture p;
    int bytes = kind == Kind::Rgb24 ? 3 : kind == Kind::Rgb32 ? 4 : 1;
    p.pixels.resize(static_cast<size_t>(kWidth * kHeight * bytes));
    // The palette gets the patch colours in patch order, so an indexed pixel is simply its patch
    // number. It is filled for all kinds but attached to the rows only for Indexed.
    for (int i = 0; i < kPatches; ++i) {
        p.palette.entries[i][0] = static_cast<uint8_t>(kColours[i].r);
        p.palette.entries[i][1] = static_cast<uint8_t>(kColours[i].g);
        p.palette.entries[i][2] = static_cast<uint8_t>(kColours[i].b);
    }
    p.palette.count = kPatches;
    p.palette.tag = 77;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            int k = PatchOf(x, y);
            // Rows are packed without padding, which rowBytes below has to match: 32 pixels of 3
            // bytes give 96 bytes a row.
            uint8_t* d = p.pixels.data() + (y * kWidth + x) * bytes;
            switch (kind) {
            case Kind::Rgb24:
                d[0] = static_cast<uint8_t>(kColours[k].r), d[1] = static_cast<uint8_t>(kColours[k].g),
                d[2] = static_cast<uint8_t>(kColours[k].b);
                break;
            case Kind::Rgb32:
                // The colour sits in bytes 1 to 3. With 255 in byte 0, a reader that took that
                // byte for red would turn the black patch red.
                d[0] = 255, d[1] = static_cast<uint8_t>(kColours[k].r), d[2] = static_cast<uint8_t>(kColours[k].g),
                d[3] = static_cast<uint8_t>(kColours[k].b);
                break;
            case Kind::Grey: d[0] = static_cast<uint8_t>(kGreys[k]); break;
            case Kind::Indexed: d[0] = static_cast<uint8_t>(k); break;
            case Kind::Marked: d[0] = static_cast<uint8_t>(kMarked[k]); break;
            }
        }
    p.rows.width = kWidth;
    p.rows.rows = kHeight;
    p.rows.rowBytes = kWidth * bytes;
    p.rows.depth = static_cast<int16_t>(bytes * 8);
    p.rows.pixels = p.pixels.data();
    p.rows.markedGrey = kind == Kind::Marked ? 1 : 0;
    p.rows.palette = kind == Kind::Indexed ? &p.palette : nullptr;
    return p;
}

// The colour a patch stands for, and whether it is a grey (drawn from the
// grey tables) or a marked pixel shown in the marker colour.
struct Meaning {
    // The full colour, compared directly on 16-bit and 32-bit screens and as an average on
    // dithered ones.
    Rgb colour;
    // Stays false for the yellow marked pixel, so that CheckPatch gets past its grey branch to the
    // marked one.
    bool grey;
    bool markedYellow;
    // Runs from 0 to 127; the monochrome, 16-colour and 8-bit grey checks derive their
    // expectations from it.
    int level; // 7-bit grey level for the grey paths
};

// Gives the expected appearance independent of the screen; CheckPatch then narrows it to the depth
// at hand.
Meaning MeaningOf(Kind kind, int k)
{
    switch (kind) {
    case Kind::Rgb24:
    case Kind::Rgb32:
    case Kind::Indexed: {
        Rgb c = kColours[k];
        bool grey = c.r == c.g && c.g == c.b;
        // The weights add up to 256, so shifting by 9 takes the weighted mean and halves it to 7
        // bits. White gives 65280 >> 9 = 127 and grey 128 gives 64.
        return {c, grey, false, (77 * c.r + 150 * c.g + 29 * c.b) >> 9};
    }
    case Kind::Grey: return {{kGreys[k], kGreys[k], kGreys[k]}, true, false, kGreys[k] >> 1};
    case Kind::Marked: {
        // The marker bit is dropped and the level doubled, so both 64 and 0x80 | 64 stand for grey
        // 128, and the brightest plain value is 254.
        int level = kMarked[k] & 127, v = level * 2;
        // Only the marker together with the top level means yellow; a marked pixel of any lower
        // level shows as its plain grey.
        if (kMarked[k] == 255)
            return {{255, 255, 0}, false, true, level};
        return {{v, v, v}, true, false, level};
    }
    }
    // Reached by no listed kind, since each case returns; it gives the function a result for a
    // value outside the enumeration.
    return {};
}

int R(COLORREF c) { return GetRValue(c); }
int G(COLORREF c) { return GetGValue(c); }
int B(COLORREF c) { return GetBValue(c); }

// The cube level (0 .. levels - 1) whose gamma-corrected value is shown.
int LevelShown(int value, int levels)
{
    // Steps are l * 255 / (levels - 1): six levels give 0, 51, 102 up to 255, and five give 0, 63,
    // 127, 191, 255. The match is exact, so a near miss counts as no level.
    const uint8_t* gamma = DisplayGammaTable();
    for (int l = 0; l < levels; ++l)
        if (gamma[l * 255 / (levels - 1)] == value)
            return l;
    // Tells the caller that the value is no cube step at all; CheckPatch asserts on it before
    // averaging.
    return -1;
}

// Each depth has its own branch that returns when done, and whatever is left at the end is treated
// as the 8-bit screen. A failed ASSERT leaves only this function, so the caller still goes on to
// the remaining patches.
void CheckPatch(const Screen& s, Kind kind, int k, int left, int top)
{
    const Meaning m = MeaningOf(kind, k);
    // Patch 6 is column 2 of row 1 and so starts 16 pixels right of and 8 below the picture's
    // corner.
    const int px = left + (k % kColumns) * kPatch, py = top + (k / kColumns) * kPatch;
    SCOPED_TRACE(::testing::Message() << "depth " << s.bits << " kind " << static_cast<int>(kind) << " patch " << k);
    if (s.bits == 32 || s.bits == 16) {
        // A channel of five bits has 32 steps about 8 apart, so a 16-bit screen may miss the value
        // by up to that much; 32 bits must match exactly.
        const int tolerance = s.bits == 32 ? 0 : 8;
        for (int y = py; y < py + kPatch; ++y)
            for (int x = px; x < px + kPatch; ++x) {
                COLORREF c = s.At(x, y);
                ASSERT_LE(std::abs(R(c) - m.colour.r), tolerance);
                ASSERT_LE(std::abs(G(c) - m.colour.g), tolerance);
                ASSERT_LE(std::abs(B(c) - m.colour.b), tolerance);
            }
        return;
    }
    if (s.bits == 1) {
        // Whites per 4 x 4 cell: the thresholds below the grey level.
        constexpr int kThresholds[16] = {8, 68, 23, 83, 98, 38, 113, 53, 30, 90, 15, 75, 120, 60, 105, 45};
        // Only the number of thresholds matters, not their places. Level 64 has 8 of the 16 below
        // it, so half the cell is white; level 0 gives none and level 127 gives all 16.
        int expected = 0;
        for (int t : kThresholds)
            expected += t < m.level ? 1 : 0;
        // An 8 x 8 patch holds four whole cells. In a flat colour any 4 x 4 window meets each
        // threshold of a repeating 4 x 4 matrix once, so the count holds whatever the phase of the
        // pattern.
        for (int cy = py; cy < py + kPatch; cy += 4)
            for (int cx = px; cx < px + kPatch; cx += 4) {
                int whites = 0;
                for (int y = cy; y < cy + 4; ++y)
                    for (int x = cx; x < cx + 4; ++x) {
                        COLORREF c = s.At(x, y);
                        ASSERT_TRUE(c == RGB(0, 0, 0) || c == RGB(255, 255, 255));
                        whites += c == RGB(255, 255, 255) ? 1 : 0;
                    }
                ASSERT_EQ(whites, expected);
            }
        return;
    }
    if (s.bits == 4) {
        // Marked pictures belong here even for the yellow patch, because without a marker view in
        // the window they appear as greys.
        if (m.grey || kind == Kind::Marked) {
            for (int y = py; y < py + kPatch; ++y)
                for (int x = px; x < px + kPatch; ++x) {
                    COLORREF c = s.At(x, y);
                    ASSERT_TRUE(c == RGB(0, 0, 0) || c == RGB(128, 128, 128) || c == RGB(192, 192, 192) ||
                                c == RGB(255, 255, 255))
                        << std::hex << c;
                }
            // The two ends of the range must reach pure black and pure white, which the set of
            // four allowed greys alone would not prove.
            if (m.level == 0) {
                EXPECT_EQ(s.At(px, py), RGB(0, 0, 0));
            }
            if (m.level == 127) {
                EXPECT_EQ(s.At(px, py), RGB(255, 255, 255));
            }
            return;
        }
        // Colours are mixed from pixels whose channels are fully on or off, so only the patch
        // average can be compared with the wanted colour.
        double sum[3] = {};
        for (int y = py; y < py + kPatch; ++y)
            for (int x = px; x < px + kPatch; ++x) {
                COLORREF c = s.At(x, y);
                for (int ch : {R(c), G(c), B(c)})
                    ASSERT_TRUE(ch == 0 || ch == 255) << ch;
                sum[0] += R(c), sum[1] += G(c), sum[2] += B(c);
            }
        const int n = kPatch * kPatch;
        // A 4 x 4 pattern of on and off pixels gives averages in steps of 255 / 16, about 16, so
        // 18 leaves room for one step.
        EXPECT_NEAR(sum[0] / n, m.colour.r, 18);
        EXPECT_NEAR(sum[1] / n, m.colour.g, 18);
        EXPECT_NEAR(sum[2] / n, m.colour.b, 18);
        return;
    }
    // 8-bit palette screen, 6 x 6 x 6 cube: greys are never dithered and
    // show the nearest of 16 greys; colours dither between neighbouring
    // cube levels with the right mean.
    const uint8_t* gamma = DisplayGammaTable();
    if (m.grey) {
        // Eight neighbouring levels share one of 16 greys that lie 17 apart: level 100 gives step
        // 12 and value 204, which then goes through the gamma table.
        int shown = gamma[17 * (m.level >> 3)];
        for (int y = py; y < py + kPatch; ++y)
            for (int x = px; x < px + kPatch; ++x)
                ASSERT_EQ(s.At(x, y), RGB(shown, shown, shown));
        return;
    }
    if (m.markedYellow) {
        // Kind 3 with a white tint: the marked value 255 shows the top grey.
        ASSERT_EQ(s.At(px, py), RGB(255, 255, 255));
        return;
    }
    double sum[3] = {};
    for (int y = py; y < py + kPatch; ++y)
        for (int x = px; x < px + kPatch; ++x) {
            COLORREF c = s.At(x, y);
            // Gamma bends the shown values, so averaging them directly would miss the colour. Each
            // channel is first turned back into its cube level, and the level counts as its linear
            // value.
            int l[3] = {LevelShown(R(c), 6), LevelShown(G(c), 6), LevelShown(B(c), 6)};
            for (int ch = 0; ch < 3; ++ch) {
                ASSERT_GE(l[ch], 0) << std::hex << c;
                sum[ch] += l[ch] * 51;
            }
        }
    const int n = kPatch * kPatch;
    // Sixteen dither positions between levels 51 apart give steps of about 3.2. Red 30, for
    // example, comes out as 9 of 16 pixels at 51, an average of 28.7, within the 6 allowed.
    EXPECT_NEAR(sum[0] / n, m.colour.r, 6);
    EXPECT_NEAR(sum[1] / n, m.colour.g, 6);
    EXPECT_NEAR(sum[2] / n, m.colour.b, 6);
}

class DisplayPathDepth : public ::testing::TestWithParam<int> {};

// Draws all five kinds side by side on one screen before checking any, so each check also proves
// that later drawings left the earlier pictures alone.
TEST_P(DisplayPathDepth, EveryKindOfImageShowsWhatTheScreenCan)
{
    const int depth = GetParam();
    // Five pictures 32 wide with gaps of 4 start at x = 4, 40, 76, 112 and 148; the last ends at
    // 180 and all lie within rows 8 to 31.
    Screen screen(depth, 200, 40);
    EXPECT_EQ(GetScreenDepth(), depth);
    const Kind kinds[] = {Kind::Rgb24, Kind::Rgb32, Kind::Grey, Kind::Indexed, Kind::Marked};
    // Growing this vector moves the pictures, and the palette lives inside the picture itself, so
    // palette addresses taken earlier go stale.
    std::vector<PathPicture> pictures;
    for (Kind kind : kinds)
        pictures.push_back(MakePicture(kind));
    for (size_t i = 0; i < pictures.size(); ++i) {
        // Row pointers stay valid: the vector is not resized any more.
        pictures[i].rows.pixels = pictures[i].pixels.data();
        pictures[i].rows.palette = kinds[i] == Kind::Indexed ? &pictures[i].palette : nullptr;
        ASSERT_EQ(screen.Draw(pictures[i].rows, 4 + static_cast<int>(i) * (kWidth + 4), 8), 0);
    }
    // Saved ahead of the checks, so a failing run still leaves a picture to look at.
    screen.SavePng("display-" + std::to_string(depth) + ".png");
    for (size_t i = 0; i < pictures.size(); ++i)
        for (int k = 0; k < kPatches; ++k)
            CheckPatch(screen, kinds[i], k, 4 + static_cast<int>(i) * (kWidth + 4), 8);
}

// Another depth would fall through to the 8-bit branch of CheckPatch, so it needs a branch of its
// own first.
INSTANTIATE_TEST_SUITE_P(Depths, DisplayPathDepth, ::testing::Values(1, 4, 8, 16, 32));

// Calls begin, draw and end directly instead of Screen::Draw, to look at the rows between the
// steps.
TEST(DisplayPath, ThirtyTwoBitScreenShowsColoursUnalteredAndMarkedWhiteAsYellow)
{
    Screen screen(32, 16, 4);
    // The exact values below hold only with gamma off.
    EXPECT_EQ(GetDisplayGamma(), 0);
    // Level 50 with the marker, the one value that shows yellow, plain level 127, and black.
    uint8_t marked[4] = {0x80 | 50, 255, 127, 0};
    DisplayRows rows;
    rows.width = 4;
    rows.rows = 1;
    rows.rowBytes = 4;
    rows.depth = 8;
    rows.pixels = marked;
    rows.markedGrey = 1;
    screen.window.dc = screen.dc;
    ASSERT_EQ(BeginImageDisplay(&screen.window, &rows, 0), 0);
    EXPECT_EQ(rows.markedGrey, 0); // 8-bit rows are handed back as plain rows
    // Begin has cleared the flag, but the bytes still hold marked grey. Without setting it again
    // the draw would describe them as plain 8-bit grey.
    rows.markedGrey = 1;
    DisplayImageRows(&screen.window, &rows, 0, 0);
    EndImageDisplay(&screen.window);
    EXPECT_EQ(screen.At(0, 0), RGB(100, 100, 100)); // the marker alone shows nothing
    EXPECT_EQ(screen.At(1, 0), RGB(255, 255, 0));
    EXPECT_EQ(screen.At(2, 0), RGB(254, 254, 254));
    EXPECT_EQ(screen.At(3, 0), RGB(0, 0, 0));
}

TEST(DisplayPath, ThreeHundredByTwoHundredBlockGoesOutInSixTiles)
{
    for (int depth : {32, 16}) {
        Screen screen(depth, 320, 240);
        // Every byte is the same, so any two pixels of the block must look alike at either depth,
        // which the corner comparison at the end uses.
        std::vector<uint8_t> pixels(300 * 200 * 3, 90);
        DisplayRows rows;
        rows.width = 300;
        rows.rows = 200;
        rows.rowBytes = 900;
        rows.depth = 24;
        rows.pixels = pixels.data();
        // The count runs on across draws, so it is cleared for each depth. Tiles of 128 x 128
        // split 300 into 128 + 128 + 44 and 200 into 128 + 72, three across and two down.
        ResetDisplayTileCount();
        ASSERT_EQ(screen.Draw(rows, 10, 20), 0);
        EXPECT_EQ(GetDisplayTileCount(), 6) << depth;
        // The last tile (44 x 72) lands at the block's bottom-right corner.
        EXPECT_NE(screen.At(309, 219), RGB(255, 255, 255));
        // The block covers x from 10 to 309 and y from 20 to 219; the pixels one step outside must
        // keep the white background.
        EXPECT_EQ(screen.At(310, 219), RGB(255, 255, 255));
        EXPECT_EQ(screen.At(309, 220), RGB(255, 255, 255));
        EXPECT_EQ(screen.At(10, 20), screen.At(309, 219));
    }
}

// Draws columns [first, first + width) of a dithered picture at x = 0 with
// the view scrolled so that column `first` is the window's first.
std::vector<COLORREF> DrawScrolled(Screen& screen, const std::vector<uint8_t>& rgb, int imageWidth, int first,
                                   int width, int height)
{
    // The visible rectangle carries the scroll position, from which the display path takes the
    // phase of the dither.
    screen.window.visible = LongRect(first, 0, first + width, height);
    DisplayRows rows;
    rows.width = static_cast<uint16_t>(width);
    rows.rows = static_cast<uint16_t>(height);
    // The step from row to row is that of the whole image, though only `width` columns are drawn
    // and the pointer starts `first` pixels in.
    rows.rowBytes = imageWidth * 3;
    rows.depth = 24;
    rows.pixels = const_cast<uint8_t*>(rgb.data()) + first * 3;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(screen.Draw(rows, 0, 0), 0);
    // Filled row by row, so the pixel at (x, y) is found at y * width + x.
    std::vector<COLORREF> shown;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            shown.push_back(screen.At(x, y));
    return shown;
}

TEST(DisplayPath, DitherStaysWithTheImageWhenTheViewScrollsByOnePixel)
{
    for (int depth : {1, 4, 8}) {
        Screen screen(depth, 64, 16);
        // One column more than is drawn, so that the view scrolled by one still has 32 columns of
        // image to show.
        const int w = 33, h = 8;
        std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3));
        // A flat colour: any difference between neighbouring pixels can only come from the dither.
        for (size_t i = 0; i < rgb.size(); i += 3)
            rgb[i] = 120, rgb[i + 1] = 70, rgb[i + 2] = 200;
        std::vector<COLORREF> before = DrawScrolled(screen, rgb, w, 0, 32, h);
        std::vector<COLORREF> after = DrawScrolled(screen, rgb, w, 1, 32, h);
        int differences = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x + 1 < 32; ++x) {
                // Image column x + 1 was at screen x + 1 and is now at x.
                EXPECT_EQ(after[static_cast<size_t>(y * 32 + x)], before[static_cast<size_t>(y * 32 + x + 1)])
                    << "depth " << depth << " at " << x << "," << y;
                // Counts neighbours that differ in the first drawing. In an undithered picture the
                // shifted comparison would hold trivially.
                differences += before[static_cast<size_t>(y * 32 + x)] != before[static_cast<size_t>(y * 32 + x + 1)];
            }
        EXPECT_GT(differences, 0) << "the colour must be dithered for the test to mean anything";
    }
}

TEST(DisplayPath, FiveLevelCubeDithersFiftyOneAndKeepsFullChannelsAtTheTop)
{
    Screen screen(8, 16, 8);
    // The 5 x 5 x 5 palette with the grey and tint ramps.
    uint8_t fixed[4 + 3 * 226];
    // Writes a four-byte header, with the entry count in bytes 2 and 3, low byte first, followed
    // by three bytes per colour. Entry i therefore starts at 4 + 3 * i.
    BuildFixedScreenPalette(fixed, kPaletteKindTint);
    ASSERT_EQ(fixed[2] | (fixed[3] << 8), 221);
    PALETTEENTRY entries[221];
    for (int i = 0; i < 221; ++i)
        entries[i] = PALETTEENTRY{fixed[4 + 3 * i], fixed[5 + 3 * i], fixed[6 + 3 * i], 0};
    // Has to follow the making of the screen, since it replaces the six-level palette in use with
    // this five-level one and changes the maps the drawing goes through.
    InstallScreenPalette(entries, 221, kPaletteKindTint);
    ASSERT_EQ(GetScreenPaletteKind(), kPaletteKindTint);
    ASSERT_EQ(GetScreenMaps().levels, 5);
    std::vector<uint8_t> rgb(8 * 4 * 3);
    // Red is at the top, green lies between two levels and blue is zero, so only green may dither.
    for (size_t i = 0; i < rgb.size(); i += 3)
        rgb[i] = 255, rgb[i + 1] = 51, rgb[i + 2] = 0;
    DisplayRows rows;
    rows.width = 8;
    rows.rows = 4;
    rows.rowBytes = 24;
    rows.depth = 24;
    rows.pixels = rgb.data();
    ASSERT_EQ(screen.Draw(rows, 0, 0), 0);
    // Holds 1 to 16 once each. Levels are 63.75 apart, so 51 is 0.8 of a step, or 12.8 sixteenths:
    // twelve positions go up to 63 and four stay at 0. In the second row, 13 and 15 stay down
    // while 5 and 7 go up.
    constexpr int kD[16] = {1, 9, 3, 11, 13, 5, 15, 7, 4, 12, 2, 10, 16, 8, 14, 6};
    const uint8_t* gamma = DisplayGammaTable();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            COLORREF c = screen.At(x, y);
            EXPECT_EQ(R(c), gamma[255]) << x << "," << y;
            EXPECT_EQ(G(c), kD[(y & 3) * 4 + (x & 3)] <= 12 ? gamma[63] : gamma[0]) << x << "," << y;
            EXPECT_EQ(B(c), 0);
        }
}

// Colour rows on the 8-bit screen take the indexes the ordered cube kernel
// of the conversions gives (through the screen's cube map), greys the grey
// map's, on both cubes and with the view scrolled so that the block starts
// inside the dither matrix.
TEST(DisplayPath, ColourRowsOnAnEightBitScreenTakeTheCubeKernelsIndexes)
{
    // An odd width and height, so rows end in the middle of the dither matrix.
    constexpr int kW = 37, kH = 9;
    std::vector<uint8_t> rgb(kW * kH * 3);
    // A fixed seed with unsigned wrap-around gives the same pixels in each run, so a failure can
    // be repeated.
    uint32_t seed = 99;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        seed = seed * 1103515245u + 12345u;
        const uint8_t v = static_cast<uint8_t>(seed >> 16);
        if ((seed >> 28) == 0) { // about one in sixteen a grey
            rgb[i] = rgb[i + 1] = rgb[i + 2] = v;
        } else {
            rgb[i] = v;
            rgb[i + 1] = static_cast<uint8_t>(seed >> 8);
            rgb[i + 2] = static_cast<uint8_t>(v * 7 + 3);
        }
    }
    for (int levels : {6, 5}) {
        Screen screen(8, 48, 12);
        if (levels == 5) {
            uint8_t fixed[4 + 3 * 226];
            BuildFixedScreenPalette(fixed, kPaletteKindTint);
            PALETTEENTRY entries[221];
            for (int i = 0; i < 221; ++i)
                entries[i] = PALETTEENTRY{fixed[4 + 3 * i], fixed[5 + 3 * i], fixed[6 + 3 * i], 0};
            InstallScreenPalette(entries, 221, kPaletteKindTint);
        }
        // Starts the block at image column 5 and row 3; the kernel's state below has to repeat
        // these two numbers.
        screen.window.visible = LongRect(5, 3, 5 + kW, 3 + kH);
        DisplayRows rows;
        rows.width = kW;
        rows.rows = kH;
        rows.rowBytes = kW * 3;
        rows.depth = 24;
        rows.pixels = rgb.data();
        ASSERT_EQ(screen.Draw(rows, 0, 0), 0);
        const ScreenMaps& maps = GetScreenMaps();
        ASSERT_EQ(maps.levels, levels);
        const SixLevelCubeStage six;
        const FiveLevelCubeStage five;
        // The cast gives both branches a common base type, which two sibling classes lack. The
        // reference binds to the named stages, so nothing is copied or sliced.
        const CubeDitherStage& kernel = levels == 6 ? static_cast<const CubeDitherStage&>(six) : five;
        int dithered = 0;
        for (int y = 0; y < kH; ++y) {
            std::vector<uint8_t> cube(kW);
            // The kernel takes its width and position from this global state, not from arguments,
            // so it is set afresh for each row before the call.
            g_ditherState.width = kW;
            g_ditherState.rowCounter = 3 + y;
            g_ditherState.columnPhase = 5;
            OrderedRowToCube(rgb.data() + y * kW * 3, cube.data(), kernel.LevelTable(), kernel.Flags());
            for (int x = 0; x < kW; ++x) {
                const uint8_t* p = rgb.data() + (y * kW + x) * 3;
                // Judged from the bytes themselves, because the colour branch of the generator can
                // also happen to produce three equal channels.
                const bool grey = p[0] == p[1] && p[1] == p[2];
                // Greys skip the kernel's result and use the map by 7-bit level; colours turn the
                // kernel's cube index into a palette index through the cube map.
                const uint8_t expected = grey ? maps.greyMap[p[0] >> 1] : maps.cubeMap[cube[static_cast<size_t>(x)]];
                // Compares the palette indexes stored in the surface, so two entries that merely
                // look alike are still told apart.
                ASSERT_EQ(vl::platform::ScreenSurface().Row(y)[x], expected) << levels << " levels at " << x << "," << y;
                dithered += !grey;
            }
        }
        // Guards against a picture that is mostly grey, which would leave the kernel comparison
        // nearly empty.
        EXPECT_GT(dithered, kW * kH / 2);
    }
}

// Uses a window record of its own instead of the screen's, because the tint palette is chosen from
// the record's image, view mask and colour.
TEST(DisplayPath, GreyRowsOnAnEightBitScreenNeedNoPaletteAndMarkedRowsUseTheTintRamp)
{
    Screen screen(8, 16, 8);
    ImageWindowRecord* window = AllocateImageWindowRecord();
    ASSERT_NE(window, nullptr);
    ImageDescriptorRecord image;
    image.type = kImageTypeGrey;
    image.depth = 8;
    window->image = &image;
    window->viewMask = 0x81;
    window->color = RGB(128, 0, 0);
    window->dc = screen.dc;
    // Must run after the fields above are filled in and before the display begins, since it
    // installs the palette the rows are then mapped to.
    PrepareWindowPalette(window);
    EXPECT_EQ(WindowPaletteWasPrepared(), 1);
    ASSERT_EQ(GetScreenPaletteKind(), kPaletteKindTint);
    // Marked levels 0 and 127 test both ends of the tint ramp, plain levels 60 and 127 the grey
    // ramp.
    uint8_t values[4] = {0x80 | 0, 0x80 | 127, 60, 127};
    DisplayRows rows;
    rows.width = 4;
    rows.rows = 1;
    rows.rowBytes = 4;
    rows.depth = 8;
    rows.pixels = values;
    rows.markedGrey = 1;
    ASSERT_EQ(BeginImageDisplay(window, &rows, 0), 0);
    DisplayImageRows(window, &rows, 0, 0);
    EndImageDisplay(window);
    const uint8_t* gamma = DisplayGammaTable();
    // Tint ramp: the window's red plus 0 ... 127 within a byte.
    EXPECT_EQ(screen.At(0, 0), RGB(gamma[128], 0, 0));
    EXPECT_EQ(screen.At(1, 0), RGB(gamma[255], 0, 0));
    // Grey ramp of 64 steps: level 60 is step 30, grey 7 + 4 x 29.
    EXPECT_EQ(screen.At(2, 0), RGB(gamma[123], gamma[123], gamma[123]));
    // Level 127 is step 63, grey 7 + 4 x 62 = 255.
    EXPECT_EQ(screen.At(3, 0), RGB(gamma[255], gamma[255], gamma[255]));
    // The descriptor is a local variable, so the record lets go of it before being freed.
    window->image = nullptr;
    FreeImageWindowRecord(window);
}

TEST(DisplayPath, WideRowsAreConvertedInSlicesThatFitTheChunk)
{
    // 8-bit marked-grey rows on a 32-bit screen convert through a 16 KB
    // chunk; a 5000-pixel row (20000 bytes converted) must not overrun it.
    Screen screen(32, 5100, 2);
    // The values stay below 128, so no pixel carries the marker; the flag alone sends the row
    // through the converter.
    std::vector<uint8_t> values(5000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<uint8_t>(i % 128);
    DisplayRows rows;
    rows.width = 5000;
    rows.rows = 1;
    rows.rowBytes = 5000;
    rows.depth = 8;
    rows.pixels = values.data();
    rows.markedGrey = 1;
    ASSERT_EQ(screen.Draw(rows, 0, 0), 0);
    // At four bytes a pixel, 16 KB holds 4096 pixels, so 4095 and 4096 stand on either side of the
    // first slice's end. They must show 254 and 0.
    for (int x : {0, 1, 4095, 4096, 4999}) {
        int v = (x % 128) * 2;
        EXPECT_EQ(screen.At(x, 0), RGB(v, v, v)) << x;
    }
    EXPECT_EQ(screen.At(5000, 0), RGB(255, 255, 255));
}

TEST(DisplayPath, OneBitRowsOnEveryScreen)
{
    for (int depth : {1, 4, 8, 16, 32}) {
        Screen screen(depth, 16, 2);
        uint8_t bits[2] = {0xA5, 0x0F};
        DisplayRows rows;
        rows.width = 16;
        rows.rows = 1;
        rows.rowBytes = 2;
        rows.depth = 1;
        rows.pixels = bits;
        ASSERT_EQ(screen.Draw(rows, 0, 0), 0);
        for (int x = 0; x < 16; ++x) {
            // The leftmost pixel is the highest bit: 0xA5 starts with white at x = 0, and 0x0F
            // starts with black at x = 8. Set bits are white though no palette is given.
            bool white = (bits[x / 8] >> (7 - x % 8)) & 1;
            EXPECT_EQ(screen.At(x, 0), white ? RGB(255, 255, 255) : RGB(0, 0, 0)) << depth << " " << x;
        }
    }
}

TEST(DisplayPath, BandBlitterDrawsGreyRowsHalvedAndFillsRectangles)
{
    Screen screen(32, 64, 32);
    std::vector<uint8_t> grey(20 * 10);
    // The largest value is 19 * 12 + 9 = 237, so no byte wraps.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            grey[static_cast<size_t>(y * 20 + x)] = static_cast<uint8_t>(x * 12 + y);
    // The same size is refused with 2 as the last argument and accepted with 1. Only the accepted
    // begin is followed by rows and an end.
    ASSERT_EQ(BeginWindowImageDraw(nullptr, 20, 10, 2), 0);
    ASSERT_EQ(BeginWindowImageDraw(nullptr, 20, 10, 1), 1);
    DrawWindowImageRows(grey.data(), 3, 4);
    EndWindowImageDraw();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            // The lowest bit is lost in halving: 13 becomes level 6 and shows as 12.
            int v = (x * 12 + y) & ~1; // halved to a level, shown as level x 2
            ASSERT_EQ(screen.At(3 + x, 4 + y), RGB(v, v, v)) << x << "," << y;
        }
    // Right and bottom are exclusive, so (39, 29) is the last pixel filled and x = 40 stays white.
    RECT r{30, 2, 40, 30};
    FillWindowRectWithColor(nullptr, &r, RGB(10, 200, 30));
    EXPECT_EQ(screen.At(30, 2), RGB(10, 200, 30));
    EXPECT_EQ(screen.At(39, 29), RGB(10, 200, 30));
    EXPECT_EQ(screen.At(40, 29), RGB(255, 255, 255));
}

TEST(DisplayPath, MaskBlitterInvertsAndKeepsItsPatternMoving)
{
    Screen screen(32, 32, 16);
    RECT all{0, 0, 32, 16};
    // Inverting black gives white, so the set mask bits stand out against a known background.
    FillRect(screen.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Two bytes a row, of which only the first matters at a width of 8: left half set in the first
    // two rows, right half in the last two.
    uint8_t mask[2 * 4] = {0xF0, 0, 0xF0, 0, 0x0F, 0, 0x0F, 0};
    DisplayRows rows;
    rows.width = 8;
    rows.rows = 4;
    rows.rowBytes = 2;
    rows.depth = 1;
    rows.pixels = mask;
    screen.window.visible = LongRect(0, 0, 32, 16);
    // Success is 1 here, while BeginImageDisplay reports it as 0.
    ASSERT_EQ(BeginMaskBlit(&screen.window, &rows, kMaskBlitInvert, 0), 1);
    DrawMaskRows(&screen.window, &rows, 2, 3);
    EndMaskBlit(&screen.window);
    // The record is given its DC again after the end call, so the next blit does not depend on
    // what that call left there.
    screen.window.dc = screen.dc;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            bool set = (mask[y * 2] >> (7 - x)) & 1;
            EXPECT_EQ(screen.At(2 + x, 3 + y), set ? RGB(255, 255, 255) : RGB(0, 0, 0)) << x << "," << y;
        }
    // Inverting again restores the screen.
    ASSERT_EQ(BeginMaskBlit(&screen.window, &rows, kMaskBlitInvert, 1), 1);
    DrawMaskRows(&screen.window, &rows, 2, 3);
    EndMaskBlit(&screen.window);
    screen.window.dc = screen.dc;
    // Both pixels lie under set bits, (2, 3) in the mask's first row and (7, 5) in its third, so
    // the first blit had made them white.
    EXPECT_EQ(screen.At(2, 3), RGB(0, 0, 0));
    EXPECT_EQ(screen.At(7, 5), RGB(0, 0, 0));
}

} // namespace

namespace {

// Builds a new descriptor for each call, which matters because beginning a display clears the
// marked flag in the one it is given. It only points at `values`, so the caller's array must
// outlive the draw.
DisplayRows MarkedRow(uint8_t* values, int width)
{
    DisplayRows rows;
    rows.width = static_cast<uint16_t>(width);
    rows.rows = 1;
    rows.rowBytes = width;
    rows.depth = 8;
    rows.pixels = values;
    rows.markedGrey = 1;
    return rows;
}

TEST(DisplayPath, MarkerViewInvertsMarkedPixelsOnTheMonochromeScreen)
{
    Screen screen(1, 8, 8);
    // Marked white, marked black, plain white and plain black. Levels 0 and 127 are beyond all
    // dither thresholds, so each pixel has one certain result in all rows.
    uint8_t values[4] = {0x80 | 127, 0x80 | 0, 127, 0};
    for (int y = 0; y < 4; ++y)
        ASSERT_EQ(screen.Draw(MarkedRow(values, 4), 0, y), 0);
    // Without the marker view the marker is ignored.
    EXPECT_EQ(screen.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(screen.At(1, 0), RGB(0, 0, 0));
    screen.window.viewMask = 0x287;
    // Drawn beside the first block with the same bytes: the marked pair swaps black and white
    // while the plain pair stays as it was.
    for (int y = 0; y < 4; ++y)
        ASSERT_EQ(screen.Draw(MarkedRow(values, 4), 4, y), 0);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(screen.At(4, y), RGB(0, 0, 0)) << y;
        EXPECT_EQ(screen.At(5, y), RGB(255, 255, 255)) << y;
        EXPECT_EQ(screen.At(6, y), RGB(255, 255, 255)) << y;
        EXPECT_EQ(screen.At(7, y), RGB(0, 0, 0)) << y;
    }
}

TEST(DisplayPath, MarkerViewShowsMarkedPixelsInTheWindowColourOnSixteenColours)
{
    Screen screen(4, 8, 8);
    screen.window.viewMask = 0x287;
    screen.window.color = RGB(200, 0, 0); // shown as pure red
    // All pixels are marked at level 127. Four rows of four cover each position of the dither
    // matrix once.
    uint8_t values[4] = {255, 255, 255, 255};
    for (int y = 0; y < 4; ++y)
        ASSERT_EQ(screen.Draw(MarkedRow(values, 4), 0, y), 0);
    int red = 0, black = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            COLORREF c = screen.At(x, y);
            red += c == RGB(255, 0, 0);
            black += c == RGB(0, 0, 0);
        }
    // Level 1 of the marked ramp, one step up where the dither threshold is
    // at most 4: twelve pixels in the window colour, four beyond it.
    EXPECT_EQ(red, 12);
    // Twelve and four make up all 16 pixels, so no third colour can have appeared.
    EXPECT_EQ(black, 4);
}

TEST(DisplayPath, PreviewOfTheImagesOwnPaletteUsesItsIndicesDirectly)
{
    Screen screen(8, 8, 2);
    // The order matters: the palette is chosen, animation allowed and the palette realized before
    // the preview begins and its colours are put in.
    SelectScreenPaletteForImage(&screen.window);
    SetPaletteAnimationAllowed(1);
    RealizeEnginePalette(&screen.window);
    std::vector<uint8_t> colours(226 * 4);
    for (int i = 0; i < 226; ++i) {
        // Red rises and blue falls with the index, so each entry has its own colour and a wrong
        // index shows at once.
        colours[static_cast<size_t>(4 * i)] = static_cast<uint8_t>(i);
        colours[static_cast<size_t>(4 * i + 1)] = 40;
        colours[static_cast<size_t>(4 * i + 2)] = static_cast<uint8_t>(225 - i);
    }
    BeginPalettePreview();
    AnimatePreviewPalette(colours.data(), kPaletteKindPreview);
    ImagePalette palette;
    // The tag equal to the screen palette's is what marks these indices as ready for the screen.
    // The entries are not filled in here, so mapping by colour could not give the expected result.
    palette.tag = static_cast<uint16_t>(GetScreenPaletteTag());
    palette.count = 226;
    uint8_t indices[4] = {0, 17, 100, 225};
    DisplayRows rows;
    rows.width = 4;
    rows.rows = 1;
    rows.rowBytes = 4;
    rows.depth = 8;
    rows.pixels = indices;
    rows.palette = &palette;
    ASSERT_EQ(screen.Draw(rows, 0, 0), 0);
    EndPalettePreview();
    SetPaletteAnimationAllowed(0);
    const uint8_t* gamma = DisplayGammaTable();
    // The preview's colours must still be in place after it ends: index 17 shows red 17, green 40
    // and blue 208, each through the gamma table.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(screen.At(i, 0), RGB(gamma[indices[i]], gamma[40], gamma[225 - indices[i]])) << i;
}

TEST(DisplayPath, PatternedMaskBlitMovesItsPatternOnePixelPerCall)
{
    Screen screen(32, 16, 8);
    RECT all{0, 0, 16, 8};
    FillRect(screen.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    uint8_t ones[8 * 2];
    // Only the first byte of each two-byte row is set, which covers the full width of 8, so the
    // pattern alone decides which pixels turn white.
    for (int i = 0; i < 16; i += 2)
        ones[i] = 0xFF, ones[i + 1] = 0;
    DisplayRows rows;
    rows.width = 8;
    rows.rows = 8;
    rows.rowBytes = 2;
    rows.depth = 1;
    rows.pixels = ones;
    screen.window.visible = LongRect(0, 0, 16, 8);
    // Two separate blits side by side, each with its own begin and end, so that the pattern has
    // moved on between them.
    for (int x : {0, 8}) {
        screen.window.dc = screen.dc;
        ASSERT_EQ(BeginMaskBlit(&screen.window, &rows, kMaskBlitPattern, 1), 1);
        DrawMaskRows(&screen.window, &rows, x, 0);
        EndMaskBlit(&screen.window);
    }
    int whites = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The second pattern is the first rotated one pixel to the right.
            EXPECT_EQ(screen.At(8 + (x + 1) % 8, y), screen.At(x, y)) << x << "," << y;
            whites += screen.At(x, y) == RGB(255, 255, 255);
        }
    EXPECT_EQ(whites, 32); // four of eight bits set in every row
}

} // namespace

namespace {

// The begin call sees a width of 0 and the rows that follow are 300 wide, so room for conversion
// cannot be settled by the first description alone.
TEST(DisplayPath, BlocksWiderThanTheFirstAreConvertedWhole)
{
    Screen screen(8, 400, 2);
    DisplayRows first;
    first.width = 0; // described before any row is known
    first.rows = 1;
    first.depth = 24;
    screen.window.dc = screen.dc;
    ASSERT_EQ(BeginImageDisplay(&screen.window, &first, 0), 0);
    std::vector<uint8_t> grey(300 * 3, 200);
    DisplayRows rows;
    rows.width = 300;
    rows.rows = 1;
    rows.rowBytes = 900;
    rows.depth = 24;
    rows.pixels = grey.data();
    DisplayImageRows(&screen.window, &rows, 0, 0);
    EndImageDisplay(&screen.window);
    // Grey 200 falls in step 12 of 16, value 204 before gamma.
    const int shown = DisplayGammaTable()[17 * (200 >> 4)];
    // The first and last pixels, and the two on either side of a 128-pixel boundary.
    for (int x : {0, 127, 128, 299})
        EXPECT_EQ(screen.At(x, 0), RGB(shown, shown, shown)) << x;
    EXPECT_EQ(screen.At(300, 0), RGB(255, 255, 255));
}

} // namespace

namespace {

// Grey rows the 32-bit screen takes through the converter (marked grey) or
// straight (plain grey); `value` fills the row.
struct GreyRow {
    std::vector<uint8_t> values;
    // Its pixel pointer refers to `values` of this same object, so a copied GreyRow would still
    // draw the original's pixels.
    DisplayRows rows;
    GreyRow(int width, uint8_t value, bool marked) : values(static_cast<size_t>(width), value)
    {
        rows.width = static_cast<uint16_t>(width);
        rows.rows = 1;
        rows.rowBytes = width;
        rows.depth = 8;
        rows.pixels = values.data();
        rows.markedGrey = marked ? 1 : 0;
    }
};

TEST(DisplaySession, EndsAtTheEndOfItsScopeAndReleasesTheDcItTook)
{
    Screen screen(32, 16, 4);
    screen.window.dc = nullptr; // the session takes the screen's DC itself
    GreyRow marked(8, 50, true);
    HDC taken = nullptr;
    {
        // The constructor begins the display and the destructor ends it, so the inner block fixes
        // the moment at which the DC is given back.
        ImageDisplaySession display(&screen.window, &marked.rows, 0);
        ASSERT_EQ(display.Status(), 0);
        EXPECT_EQ(marked.rows.markedGrey, 0);
        // Kept beyond the session, because the record's own field is cleared at the end and the
        // handle is needed to see whether it was released.
        taken = screen.window.dc;
        ASSERT_NE(taken, nullptr);
        marked.rows.markedGrey = 1;
        display.Draw(&marked.rows, 2, 1);
    }
    EXPECT_EQ(screen.window.dc, nullptr);
    // GetObjectType gives 0 for a handle that is no longer valid, which shows that the DC was
    // released and not just forgotten.
    EXPECT_EQ(GetObjectType(taken), 0u);
    EXPECT_EQ(screen.At(2, 1), RGB(100, 100, 100));
    // Eight pixels from x = 2 end at 9, so x = 10 must still be background.
    EXPECT_EQ(screen.At(9, 1), RGB(100, 100, 100));
    EXPECT_EQ(screen.At(10, 1), RGB(255, 255, 255));
}

TEST(DisplaySession, BeginningAnotherDisplayEndsTheOneBefore)
{
    Screen screen(32, 16, 4);
    // A copy makes a second, separate record; both are then given the same DC, so only one display
    // at a time can own the drawing.
    ImageWindowRecord other = screen.window;
    screen.window.dc = screen.dc;
    other.dc = screen.dc;
    GreyRow plain(4, 200, false), marked(4, 30, true);
    // Held by pointer so that it can be destroyed while the second session is still running, which
    // scopes alone would not allow.
    auto first = std::make_unique<ImageDisplaySession>(&screen.window, &plain.rows, 0);
    ASSERT_EQ(first->Status(), 0);
    // The second converts through a chunk, which the first's end must not take.
    ImageDisplaySession second(&other, &marked.rows, 0);
    ASSERT_EQ(second.Status(), 0);
    EXPECT_EQ(screen.window.dc, nullptr); // the first display was ended
    first->Draw(&plain.rows, 0, 0);       // and draws nothing now
    // Destroying the session that was already ended must leave the running one alone; the DC still
    // in `other` and the draw that follows prove it.
    first.reset();
    EXPECT_EQ(other.dc, screen.dc);
    second.Draw(&marked.rows, 0, 1);
    // Still white, so the late draw through the ended session painted nothing.
    EXPECT_EQ(screen.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(screen.At(0, 1), RGB(60, 60, 60));
    EXPECT_EQ(screen.At(3, 1), RGB(60, 60, 60));

    // The calls without a session end the display they hold the same way.
    ASSERT_EQ(BeginImageDisplay(&screen.window, &plain.rows, 0), 0);
    // The second session has lost its display while its object lives on, and its destructor runs
    // only at the end of the test. The record of `screen` had no DC at this begin, so the display
    // takes one itself.
    EXPECT_EQ(other.dc, nullptr);
    DisplayImageRows(&screen.window, &plain.rows, 0, 2);
    EndImageDisplay(&screen.window);
    EXPECT_EQ(screen.At(0, 2), RGB(200, 200, 200));
}

// The 24-bit rows' blit to the 32-bit screen's tiles works four pixels a
// step and ends each row with the four pixels that close it: every width
// gives every pixel in blue, green, red, 0, reads nothing past the row (the
// source is exactly the row) and writes nothing past it.
TEST(DisplayPathTest, RgbRowsOfEveryWidthBlitWholeToThirtyTwoBitTiles)
{
    // The expected bytes are the source bytes reordered, which holds only while the gamma table
    // maps each value to itself.
    ASSERT_TRUE(DisplayGammaIsIdentity());
    DisplayRows rows;
    rows.depth = 24;
    const BlitConverter blit = ChooseBlitConverter(rows, 32, false);
    ASSERT_NE(blit, nullptr);
    const ConverterContext context;
    // Covers widths below one four-pixel step, each remainder after whole steps, and widths past
    // 128.
    for (int width = 1; width <= 140; ++width) {
        SCOPED_TRACE(width);
        std::vector<uint8_t> source(static_cast<size_t>(width) * 3);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<uint8_t>(i * 7 + 1);
        // Sixteen guard bytes follow the row. The same fill in the row itself shows whether the
        // fourth byte of a pixel is really written as 0.
        std::vector<uint8_t> tile(static_cast<size_t>(width) * kTilePixelBytes + 16, 0xA5);
        blit(context, source.data(), tile.data(), width);
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &tile[static_cast<size_t>(x) * kTilePixelBytes];
            const uint8_t* s = &source[static_cast<size_t>(x) * 3];
            ASSERT_EQ(p[0], s[2]) << "pixel " << x;
            ASSERT_EQ(p[1], s[1]) << "pixel " << x;
            ASSERT_EQ(p[2], s[0]) << "pixel " << x;
            ASSERT_EQ(p[3], 0) << "pixel " << x;
        }
        for (size_t i = static_cast<size_t>(width) * kTilePixelBytes; i < tile.size(); ++i)
            ASSERT_EQ(tile[i], 0xA5) << "byte " << i;
    }
}

} // namespace
