// Flips and quarter turns between tiled images against a naive per-pixel
// reference: small fixtures, planes whose blocks cross the 64-pixel grid
// with origin and clipping, and the refused flags and layouts.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <random>
#include <vector>

#include "imaging/image/FlipRotateRegion.h"
#include "imaging/tests/TmmTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// Moves rectangles between tiled images with FlipRotateRegion and compares the destination, read
// back as bytes, with pixels got another way: literal strings, the loop in Reference, or the
// output of pamflip. The usual path is Image for source and destination, the move, Get for the
// result, then the comparison. Destinations start with a known fill, so writes outside the
// expected area show up as well. The vector here collects what the progress callback hears; it
// stands at file scope because the lambda that fills it has no captures.
std::vector<int16_t> g_flipProgressValues;

// Pixels travel through these helpers as interleaved bytes, row after row without padding, so the
// pixel at (row, column) starts at (row * columns + column) * Bytes(layout).
class FlipRotateRegionTest : public TmmTest {
protected:
    void SetUp() override
    {
        TmmTest::SetUp();
        Start(64, 64, 64);
    }
    // A new image of `rows` x `columns` pixels in the layout, each byte a
    // seeded random value (or `fill` when the seed is 0).
    static int16_t Image(int rows, int columns, uint8_t layout, unsigned seed, uint8_t fill = 0)
    {
        const int16_t handle = TmmCreateImage(static_cast<int16_t>(rows), static_cast<int16_t>(columns), fill, 0, 8,
                                              layout);
        // A failed creation is only recorded, because ASSERT_GT needs a function returning void;
        // the caller goes on with the bad handle.
        EXPECT_GT(handle, 0);
        if (seed != 0) {
            std::mt19937 random(seed);
            std::vector<uint8_t> bytes(static_cast<size_t>(rows) * columns * Bytes(layout));
            for (uint8_t& b : bytes)
                b = static_cast<uint8_t>(random());
            Put(handle, layout, bytes, rows, columns);
        }
        return handle;
    }
    // Each set bit of the layout is one channel and one byte a pixel: 0x01 gives 1, 0x07 gives 3,
    // and 0x0F and 0x87 both give 4.
    static int Bytes(uint8_t layout) { return std::popcount(static_cast<unsigned>(layout)); }
    static std::vector<uint8_t> Get(int16_t handle, uint8_t layout, int rows, int columns)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(rows) * columns * Bytes(layout));
        // TmmGetPixelRect takes no handle and reads the selected image, so the select has to come
        // first.
        EXPECT_GE(TmmSelectImage(handle), 0);
        EXPECT_EQ(TmmGetPixelRect(bytes.data(), 0, 0, rows, columns, layout), kTmmOk);
        return bytes;
    }
    static void Put(int16_t handle, uint8_t layout, const std::vector<uint8_t>& bytes, int rows, int columns)
    {
        // A failing ASSERT leaves only this helper; the calling test runs on with the failure
        // recorded.
        ASSERT_GE(TmmSelectImage(handle), 0);
        ASSERT_EQ(TmmPutPixelRect(bytes.data(), 0, 0, rows, columns, layout), kTmmOk);
    }

    // What the move should leave in the destination: each source pixel of
    // the cut rectangle at its place by the table, where the clip allows.
    static std::vector<uint8_t> Reference(const std::vector<uint8_t>& source, int sourceColumns, int sourceRows,
                                          std::vector<uint8_t> destination, int destinationColumns,
                                          int destinationRows, int bytes, ShortRect rect, ShortRect clip,
                                          ShortPoint origin, int flags)
    {
        // The rectangle is cut to the source before W and H are taken, and mirrored positions are
        // measured from the cut size. The rectangle (-6, -4, 140, 90) on a 130 x 70 source gives W
        // = 130 and H = 70, so flag 5 sends the first pixel to row 129, not to a row counted from
        // the uncut width of 146.
        const int left = std::max<int>(rect.left, 0), top = std::max<int>(rect.top, 0);
        const int right = std::min<int>(rect.right, sourceColumns), bottom = std::min<int>(rect.bottom, sourceRows);
        const int W = right - left, H = bottom - top;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                int r = 0, c = 0;
                // Bit 1 reverses the rows of the result, bit 2 its columns, and bit 4 swaps rows
                // and columns first. Flag 5 thus takes a pixel to row x, column y, and then
                // reverses the row to W - 1 - x. Other flags match no case and would pile every
                // pixel on (0, 0), so callers keep to kValidFlags.
                switch (flags) {
                case 0: r = y, c = x; break;
                case 1: r = H - 1 - y, c = x; break;
                case 2: r = y, c = W - 1 - x; break;
                case 3: r = H - 1 - y, c = W - 1 - x; break;
                case 5: r = W - 1 - x, c = y; break;
                case 6: r = x, c = H - 1 - y; break;
                }
                // The origin is added after the turn, so it places the top left corner of the
                // turned rectangle. The clip is in destination coordinates too.
                r += origin.y;
                c += origin.x;
                if (r < clip.top || r >= clip.bottom || c < clip.left || c >= clip.right || r < 0 ||
                    r >= destinationRows || c < 0 || c >= destinationColumns)
                    continue;
                for (int k = 0; k < bytes; ++k)
                    destination[(static_cast<size_t>(r) * destinationColumns + c) * bytes + k] =
                        source[(static_cast<size_t>(top + y) * sourceColumns + left + x) * bytes + k];
            }
        }
        return destination;
    }
};

// 4 and 7, the transpose alone and the transpose with both reversals, are missing because
// FlipRotateRegion refuses them.
constexpr int kValidFlags[] = {0, 1, 2, 3, 5, 6};

TEST_F(FlipRotateRegionTest, EachFlagOnThreeByTwoMatchesTheTable)
{
    // 3 x 2 grey: a b c / d e f.
    const int16_t source = Image(2, 3, 0x01, 0);
    const std::vector<uint8_t> pixels = {'a', 'b', 'c', 'd', 'e', 'f'};
    Put(source, 0x01, pixels, 2, 3);
    struct Case {
        int flags;
        int rows, columns;
        const char* expected;
    };
    // For flag 5, 'c' at x = 2, y = 0 goes to row 3 - 1 - 2 = 0, column 0, and 'a' goes to row 2,
    // column 0, so the rows read cf, be, ad. Flag 6 turns the other way and starts with 'd', the
    // lower left pixel.
    const Case cases[] = {
        {0, 2, 3, "abcdef"}, {1, 2, 3, "defabc"}, {2, 2, 3, "cbafed"},
        {3, 2, 3, "fedcba"}, {5, 3, 2, "cfbead"}, {6, 3, 2, "daebfc"},
    };
    for (const Case& c : cases) {
        // No source letter is a '.', so a pixel the move missed is visible in the string.
        const int16_t destination = Image(c.rows, c.columns, 0x01, 0, '.');
        ASSERT_EQ(FlipRotateRegion(source, 0x01, destination, 0x01, ShortRect(0, 0, 3, 2),
                                   ShortRect(0, 0, 100, 100), ShortPoint(0, 0), c.flags, 0, 256),
                  0)
            << c.flags;
        const std::vector<uint8_t> got = Get(destination, 0x01, c.rows, c.columns);
        EXPECT_EQ(std::string(got.begin(), got.end()), c.expected) << "flags " << c.flags;
        TmmDeleteImage(destination);
    }
}

TEST_F(FlipRotateRegionTest, PlanesCrossingTheGridWithOriginAndClipMatchTheReference)
{
    struct Layout {
        uint8_t layout;
        unsigned seed;
    };
    // One channel, three interleaved channels, and three channels with the
    // separate mask plane (four bytes a pixel).
    const Layout layouts[] = {{0x01, 11}, {0x07, 12}, {0x87, 13}};
    struct Placement {
        ShortRect rect;
        ShortRect clip;
        ShortPoint origin;
    };
    const Placement placements[] = {
        // The whole plane into a large destination, nothing clipped.
        {ShortRect(0, 0, 130, 70), ShortRect(0, 0, 200, 200), ShortPoint(0, 0)},
        // An inner rectangle off the grid, moved and clipped on every side.
        {ShortRect(5, 3, 127, 69), ShortRect(9, 7, 121, 101), ShortPoint(3, 2)},
        // A rectangle reaching past the source image is cut first.
        {ShortRect(-6, -4, 140, 90), ShortRect(0, 0, 140, 140), ShortPoint(1, 1)},
    };
    for (const Layout& l : layouts) {
        const int bytes = Bytes(l.layout);
        // With 70 rows and 130 columns the last tiles are cut short, to 6 rows at the bottom and 2
        // columns at the right.
        const int16_t source = Image(70, 130, l.layout, l.seed);
        const std::vector<uint8_t> sourcePixels = Get(source, l.layout, 70, 130);
        for (const Placement& p : placements) {
            // Upright and turned results meet different edges of the clip. The second placement is
            // 122 x 66 pixels: upright it covers columns 3 to 124 and rows 2 to 67 and is cut at
            // the left, top and right; turned it covers columns 3 to 68 and rows 2 to 123 and is
            // cut at the left, top and bottom.
            for (int flags : kValidFlags) {
                const int16_t destination = Image(140, 140, l.layout, 0, 77);
                const std::vector<uint8_t> before = Get(destination, l.layout, 140, 140);
                ASSERT_EQ(FlipRotateRegion(source, l.layout, destination, l.layout, p.rect, p.clip, p.origin, flags,
                                           0, 256),
                          0);
                const std::vector<uint8_t> expected = Reference(sourcePixels, 130, 70, before, 140, 140, bytes,
                                                                p.rect, p.clip, p.origin, flags);
                EXPECT_EQ(Get(destination, l.layout, 140, 140), expected)
                    << "layout " << int(l.layout) << " flags " << flags << " rect " << p.rect.left << ","
                    << p.rect.top;
                TmmDeleteImage(destination);
            }
        }
    }
}

// A netpbm file of the pixels (PGM for one byte, PPM for three, PAM for
// four) and back: the header lines, then the raw bytes.
void WriteNetpbm(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height, int bytes)
{
    // Binary mode keeps pixel bytes that look like line ends unchanged. The stream closes when the
    // function returns, so pamflip finds the whole file.
    std::ofstream out(path, std::ios::binary);
    if (bytes == 4)
        out << "P7\nWIDTH " << width << "\nHEIGHT " << height << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    else
        out << (bytes == 1 ? "P5\n" : "P6\n") << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
}

// The raw bytes after the header of a netpbm file, with its width and height.
std::vector<uint8_t> ReadNetpbm(const std::string& path, int* width, int* height)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    if (magic == "P7") {
        std::string key;
        // The rest of the line is skipped for other keys, so that a value such as RGB_ALPHA is not
        // taken for a key. The loop also stops when the input runs out.
        while (in >> key && key != "ENDHDR") {
            if (key == "WIDTH")
                in >> *width;
            else if (key == "HEIGHT")
                in >> *height;
            else
                in.ignore(1000, '\n');
        }
    } else {
        int maximum = 0;
        in >> *width >> *height >> maximum;
    }
    // Exactly one byte, the line end that closes the header, is dropped. Reading on with >> would
    // also swallow first pixels whose value happens to be white space, such as 10 or 32.
    in.get();
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(FlipRotateRegionTest, EveryFlagMatchesPamflipOnOddSizedPlanes)
{
    // The shell's command -v exits with a non-zero status when it finds no such program; the test
    // is then skipped, not failed.
    if (std::system("command -v pamflip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "netpbm's pamflip is missing";
    struct Peer {
        int flags;
        const char* option;
    };
    // pamflip counts its turns counterclockwise: -r90 brings the right column to the top row, as
    // flag 5 does in the 3 x 2 fixture, and -r270 is the clockwise quarter turn of flag 6.
    const Peer peers[] = {{0, "-null"}, {1, "-tb"}, {2, "-lr"}, {3, "-r180"}, {5, "-r90"}, {6, "-r270"}};
    const int W = 131, H = 67; // across the 64-pixel grid both ways
    for (uint8_t layout : {uint8_t{0x01}, uint8_t{0x07}, uint8_t{0x0F}}) {
        const int bytes = Bytes(layout);
        const int16_t source = Image(H, W, layout, 40 + layout);
        const std::vector<uint8_t> pixels = Get(source, layout, H, W);
        const std::string in = dir_ + "/in.pam";
        WriteNetpbm(in, pixels, W, H, bytes);
        for (const Peer& p : peers) {
            const std::string out = dir_ + "/out.pam";
            ASSERT_EQ(std::system(("pamflip " + std::string(p.option) + " " + in + " > " + out).c_str()), 0);
            // The zeros remain if the output cannot be opened, and the size checks below then fail
            // before an image is made from them.
            int peerWidth = 0, peerHeight = 0;
            const std::vector<uint8_t> expected = ReadNetpbm(out, &peerWidth, &peerHeight);
            const bool turned = (p.flags & kFlipTranspose) != 0;
            ASSERT_EQ(peerWidth, turned ? H : W);
            ASSERT_EQ(peerHeight, turned ? W : H);
            const int16_t destination = Image(peerHeight, peerWidth, layout, 0);
            ASSERT_EQ(FlipRotateRegion(source, layout, destination, layout, ShortRect(0, 0, W, H),
                                       ShortRect(0, 0, static_cast<int16_t>(peerWidth), static_cast<int16_t>(peerHeight)),
                                       ShortPoint(0, 0), p.flags, 0, 256),
                      0);
            EXPECT_TRUE(Get(destination, layout, peerHeight, peerWidth) == expected)
                << "layout " << int(layout) << ", pamflip " << p.option;
            TmmDeleteImage(destination);
        }
        TmmDeleteImage(source);
    }
}

TEST_F(FlipRotateRegionTest, RefusesBadFlagsAndLayouts)
{
    // Seed 0 keeps the plain fills, and the three differ, so the last check can tell an untouched
    // destination from one that received source bytes.
    const int16_t rgb = Image(10, 10, 0x07, 0, 1);
    const int16_t grey = Image(10, 10, 0x01, 0, 2);
    const int16_t other = Image(10, 10, 0x07, 0, 3);
    const ShortRect rect(0, 0, 10, 10);
    for (int flags : {4, 7, 8, -1})
        EXPECT_EQ(FlipRotateRegion(rgb, 0x07, other, 0x07, rect, rect, ShortPoint(), flags, 0, 256),
                  kFlipRotateBadLayout)
            << flags;
    // Different channel counts, and a layout short of its image's channels.
    EXPECT_EQ(FlipRotateRegion(rgb, 0x07, grey, 0x01, rect, rect, ShortPoint(), 0, 0, 256), kFlipRotateBadLayout);
    // Both layouts count two channels and agree with each other, yet each image has three.
    EXPECT_EQ(FlipRotateRegion(rgb, 0x03, other, 0x03, rect, rect, ShortPoint(), 0, 0, 256), kFlipRotateBadLayout);
    // Nothing was written by the refusals.
    EXPECT_EQ(Get(other, 0x07, 10, 10), std::vector<uint8_t>(300, 3));
}

// One channel of a colour image moves on its own through the handle of its
// plane, into a one-channel image and back into another channel; a handle
// that addresses another plane than the layout names, or a plane the image
// lacks, is refused.
TEST_F(FlipRotateRegionTest, OneChannelOfAColourImageMovesThroughItsPlaneHandle)
{
    const int rows = 70, columns = 90; // blocks cross the grid
    const int16_t rgb = Image(rows, columns, 0x07, 31);
    const std::vector<uint8_t> pixels = Get(rgb, 0x07, rows, columns);
    const ShortRect rect(5, 3, 80, 68);
    const ShortRect all(0, 0, columns, rows);
    for (int channel = 0; channel < 3; ++channel) {
        for (int flags : {1, 2, 6}) {
            SCOPED_TRACE(::testing::Message() << "channel " << channel << ", flags " << flags);
            // The handle rgb + channel addresses one plane, and the layout has to name the same
            // plane by its bit: channel 2 goes with 0x04.
            const uint8_t bit = static_cast<uint8_t>(1 << channel);
            std::vector<uint8_t> plane(static_cast<size_t>(rows) * columns);
            for (size_t i = 0; i < plane.size(); ++i)
                plane[i] = pixels[i * 3 + channel];
            // 90 rows by 110 columns hold the 75 x 65 rectangle turned as well: flag 6 makes it 75
            // rows high, from the origin's row 2 to row 76.
            const int16_t grey = Image(rows + 20, columns + 20, 0x01, 0, 9);
            ASSERT_EQ(FlipRotateRegion(static_cast<int16_t>(rgb + channel), bit, grey, 0x01, rect, ShortRect(0, 0, 110, 90),
                                       ShortPoint(4, 2), flags, 0, 256),
                      0);
            const std::vector<uint8_t> expected =
                Reference(plane, columns, rows, std::vector<uint8_t>(static_cast<size_t>(rows + 20) * (columns + 20), 9),
                          columns + 20, rows + 20, 1, rect, ShortRect(0, 0, 110, 90), ShortPoint(4, 2), flags);
            EXPECT_TRUE(Get(grey, 0x01, rows + 20, columns + 20) == expected);

            // Back into the next channel of another colour image, the
            // other channels untouched.
            const int16_t other = Image(rows, columns, 0x07, 0, 7);
            const int next = (channel + 1) % 3;
            // The source is again the plane of the colour image, not the grey copy, so the same
            // extracted plane serves the reference. Turned, the rectangle would need 75 rows where
            // this image has 70; flag 1 takes the place of 6 here and in the reference.
            ASSERT_EQ(FlipRotateRegion(rgb + channel, bit, static_cast<int16_t>(other + next),
                                       static_cast<uint8_t>(1 << next), rect, all, ShortPoint(0, 0), flags == 6 ? 1 : flags,
                                       0, 256),
                      0);
            const std::vector<uint8_t> moved =
                Reference(plane, columns, rows, std::vector<uint8_t>(static_cast<size_t>(rows) * columns, 7), columns,
                          rows, 1, rect, all, ShortPoint(0, 0), flags == 6 ? 1 : flags);
            const std::vector<uint8_t> got = Get(other, 0x07, rows, columns);
            int wrong = 0;
            // Mismatches are counted over all three channels, so a spill into a neighbouring
            // channel counts like a wrong pixel in the target channel.
            for (size_t i = 0; i < moved.size(); ++i)
                for (int k = 0; k < 3; ++k)
                    wrong += got[i * 3 + k] != (k == next ? moved[i] : 7);
            EXPECT_EQ(wrong, 0);
            TmmDeleteImage(grey);
            TmmDeleteImage(other);
        }
    }
    const int16_t grey = Image(rows, columns, 0x01, 0, 5);
    // The three refusals are the handle of the first plane with the bit of the second, a fourth
    // plane of a three-channel image, and a second plane of a one-channel image.
    EXPECT_EQ(FlipRotateRegion(rgb, 0x02, grey, 0x01, rect, all, ShortPoint(), 2, 0, 256), kFlipRotateBadLayout);
    EXPECT_EQ(FlipRotateRegion(static_cast<int16_t>(rgb + 3), 0x08, grey, 0x01, rect, all, ShortPoint(), 2, 0, 256),
              kFlipRotateBadLayout);
    EXPECT_EQ(FlipRotateRegion(static_cast<int16_t>(grey + 1), 0x02, rgb, 0x01, rect, all, ShortPoint(), 2, 0, 256),
              kFlipRotateBadLayout);
    EXPECT_EQ(Get(grey, 0x01, rows, columns), std::vector<uint8_t>(static_cast<size_t>(rows) * columns, 5));
    EXPECT_EQ(Get(rgb, 0x07, rows, columns), pixels);
}

TEST_F(FlipRotateRegionTest, ProgressMapsIntoTheCallersShareOfTheBar)
{
    const int16_t source = Image(70, 130, 0x07, 21);
    const int16_t destination = Image(130, 70, 0x07, 0);
    SetProgressCallback([](int16_t value) { g_flipProgressValues.push_back(value); });
    struct Case {
        int base, scale;
        std::vector<int16_t> values; // after each row of blocks (64 of 70 rows, then all), then the end
    };
    // Progress follows the 70 source rows, not the 130 rows of the turned result: 64 * 100 / 70 is
    // 91, then 100. A scale of 128 halves the share to 45 and 50, and a base of 50 shifts these to
    // 95 and 100. The closing 0 is neither scaled nor shifted.
    const Case cases[] = {{0, 256, {91, 100, 0}}, {0, 128, {45, 50, 0}}, {50, 128, {95, 100, 0}}};
    for (const Case& c : cases) {
        g_flipProgressValues.clear();
        ASSERT_EQ(FlipRotateRegion(source, 0x07, destination, 0x07, ShortRect(0, 0, 130, 70),
                                   ShortRect(0, 0, 70, 130), ShortPoint(0, 0), 6, c.base, c.scale),
                  0);
        EXPECT_EQ(g_flipProgressValues, c.values) << c.base << "," << c.scale;
    }
    // The callback is cleared so that moves made after this test no longer add to the vector.
    SetProgressCallback(nullptr);
}

TEST_F(FlipRotateRegionTest, ClipBlockCutsRowsAndPacksColumns)
{
    // A 3 x 4 block of one-byte pixels at (10, 20), cut to rows 11.. and
    // columns 21..22.
    uint8_t block[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // The position and size go in as the whole block and come back as the part that is left, so
    // the second call below starts from the block already cut.
    int row = 10, column = 20, rows = 3, columns = 4;
    uint8_t* start = nullptr;
    ASSERT_EQ(ClipBlockToRect(block, 0x01, &row, &column, &rows, &columns, ShortRect(21, 11, 23, 50), &start), 0);
    EXPECT_EQ(row, 11);
    EXPECT_EQ(column, 21);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 2);
    // The rows 4 5 6 7 and 8 9 10 11 each lose their first and last byte. Four consecutive bytes
    // from start hold the rest, so the second row follows the first without the old gap.
    EXPECT_EQ(std::vector<uint8_t>(start, start + 4), (std::vector<uint8_t>{5, 6, 9, 10}));
    // The remaining block starts at row 11, column 21, and the rectangle ends before row 5 and
    // column 5, so nothing is left to keep.
    EXPECT_EQ(ClipBlockToRect(block, 0x01, &row, &column, &rows, &columns, ShortRect(0, 0, 5, 5), &start),
              kTmmOutOfBounds);
}

} // namespace
