// The window mode filter on real planes: the worked example, windows of
// every shape against a whole-picture statement, indexed pictures, the
// windows the filter refuses, the rectangle's last row, ImageMagick's mode
// statistic, and undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/UndoStore.h"
#include "operations/filters/WindowFilterOperation.h"
#include "operations/tests/PictureFilterTestSupport.h"

namespace {

using operation_test::Bytes;
using operation_test::Noise;

class WindowFiltersTest : public operation_test::PictureFilterTest {
protected:
    int16_t Mode(ImageDescriptorRecord* image, int width, int height, const ShortRect* rect = nullptr)
    {
        ModeFilter filter;
        const int16_t window[2] = {static_cast<int16_t>(width), static_cast<int16_t>(height)};
        filter.SetParameters(window);
        return RunQuiet(filter, image, rect);
    }
};

// The most frequent value of each channel over the window of (x, y): rows
// y - (height - 1) / 2 .. y + height / 2 and columns x - width / 2 ..
// x + (width - 1) / 2, held to the picture; the lowest value on ties.
Bytes ModeReference(const Bytes& in, int w, int h, int c, int width, int height)
{
    Bytes out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < c; ++ch) {
                int counts[256] = {};
                for (int j = 0; j < height; ++j)
                    for (int k = 0; k < width; ++k) {
                        const int yy = std::clamp(y - (height - 1) / 2 + j, 0, h - 1);
                        const int xx = std::clamp(x - width / 2 + k, 0, w - 1);
                        ++counts[in[(static_cast<size_t>(yy) * w + xx) * c + ch]];
                    }
                out[(static_cast<size_t>(y) * w + x) * c + ch] =
                    static_cast<uint8_t>(std::max_element(counts, counts + 256) - counts);
            }
    return out;
}

TEST_F(WindowFiltersTest, TheLowestOfTheMostFrequentValuesWins)
{
    ImageDescriptorRecord* image = Picture(8, 3, 3, {5, 5, 7, 7, 9, 9, 1, 2, 3});
    ASSERT_EQ(Mode(image, 3, 3), 0);
    EXPECT_EQ(Pixels(image)[4], 5);
}

// Odd and even windows, wide and tall, over grey, RGB and four-channel
// pictures with few levels (so that modes are not all ties).
TEST_F(WindowFiltersTest, EveryWindowShapeMatchesTheWholePictureStatement)
{
    struct Shape {
        int width, height;
    };
    const Shape shapes[] = {{3, 3}, {2, 2}, {4, 1}, {1, 4}, {7, 7}, {6, 3}, {5, 2}};
    int seed = 1;
    for (int depth : {8, 24, 32})
        for (const Shape& s : shapes) {
            SCOPED_TRACE(::testing::Message() << "depth " << depth << " window " << s.width << " x " << s.height);
            const int w = 31, h = 17, c = depth / 8;
            const Bytes bytes = Noise(static_cast<size_t>(w) * h * c, static_cast<unsigned>(seed++), 6);
            ImageDescriptorRecord* image = Picture(depth, w, h, bytes);
            ASSERT_EQ(Mode(image, s.width, s.height), 0);
            EXPECT_EQ(Pixels(image), ModeReference(bytes, w, h, c, s.width, s.height));
        }
}

TEST_F(WindowFiltersTest, AOneByOneWindowAndIndexedPicturesKeepTheirValues)
{
    const Bytes rgb = Noise(20 * 9 * 3, 4);
    ImageDescriptorRecord* colour = Picture(24, 20, 9, rgb);
    ASSERT_EQ(Mode(colour, 1, 1), 0);
    EXPECT_EQ(Pixels(colour), rgb);

    // Indices are never mixed: every result is an index of its window.
    const int w = 25, h = 14;
    const Bytes indices = Noise(static_cast<size_t>(w) * h, 7);
    ImageDescriptorRecord* indexed = Picture(8, w, h, indices, kImageTypeIndexed);
    ASSERT_EQ(Mode(indexed, 3, 3), 0);
    const Bytes after = Pixels(indexed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool found = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    found |= indices[static_cast<size_t>(std::clamp(y + dy, 0, h - 1)) * w + std::clamp(x + dx, 0, w - 1)] ==
                             after[static_cast<size_t>(y) * w + x];
            ASSERT_TRUE(found) << x << ", " << y;
        }
}

// The window never reads below the rectangle's last row, not even on its
// first row: a one-row rectangle with a window of four rows sees only its
// own row (the rows below would win the tie).
TEST_F(WindowFiltersTest, TheFirstRowsWindowStopsAtTheRectanglesLastRow)
{
    const int w = 6, h = 5;
    Bytes bytes(static_cast<size_t>(w) * h, 10);
    for (int x = 0; x < w; ++x)
        bytes[static_cast<size_t>(2) * w + x] = 50;
    ImageDescriptorRecord* image = Picture(8, w, h, bytes);
    const ShortRect oneRow(0, 2, 6, 3);
    ASSERT_EQ(Mode(image, 1, 4, &oneRow), 0);
    EXPECT_EQ(Pixels(image), bytes);

    // A rectangle inside the picture repeats its own edges, not the
    // pixels around it.
    const Bytes noise = Noise(static_cast<size_t>(30) * 20, 9, 4);
    ImageDescriptorRecord* framed = Picture(8, 30, 20, noise);
    const ShortRect inner(5, 4, 22, 15);
    ASSERT_EQ(Mode(framed, 5, 5, &inner), 0);
    Bytes part;
    for (int y = 4; y < 15; ++y)
        part.insert(part.end(), noise.begin() + y * 30 + 5, noise.begin() + y * 30 + 22);
    const Bytes expected = ModeReference(part, 17, 11, 1, 5, 5);
    const Bytes after = Pixels(framed);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool inside = x >= 5 && x < 22 && y >= 4 && y < 15;
            const size_t i = static_cast<size_t>(y) * 30 + x;
            ASSERT_EQ(after[i], inside ? expected[static_cast<size_t>(y - 4) * 17 + (x - 5)] : noise[i]) << x << ", " << y;
        }
}

TEST_F(WindowFiltersTest, WindowsOfNoSideOrOverFortyNineSamplesAreRefused)
{
    const Bytes bytes = Noise(12 * 8 * 3, 3, 5);
    struct Case {
        int width, height;
        int16_t status;
    };
    const Case cases[] = {{0, 3, 1},  {3, 0, 1},  {-1, 3, 1}, {SHRT_MIN, SHRT_MIN, 1}, {SHRT_MAX, 1, 1}, {1, SHRT_MAX, 1},
                          {8, 7, 1},  {50, 1, 1}, {7, 7, 0},  {49, 1, 0},           {1, 49, 0},       {SHRT_MAX, SHRT_MAX, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.width << " x " << k.height);
        ImageDescriptorRecord* image = Picture(24, 12, 8, bytes);
        EXPECT_EQ(Mode(image, k.width, k.height), k.status);
        EXPECT_EQ(Pixels(image), k.status == 0 ? ModeReference(bytes, 12, 8, 3, k.width, k.height) : bytes);
    }
}

// Rows of 12000 colour pixels (36000 bytes, past 16 bits) slide whole.
TEST_F(WindowFiltersTest, RowsWiderThanSixteenBitsOfBytesAreWhole)
{
    const int w = 12000, h = 4;
    const Bytes bytes = Noise(static_cast<size_t>(w) * h * 3, 13, 3);
    ImageDescriptorRecord* image = Picture(24, w, h, bytes);
    ASSERT_EQ(Mode(image, 5, 3), 0);
    EXPECT_EQ(Pixels(image), ModeReference(bytes, w, h, 3, 5, 3));
}

// On pictures of two levels a window of odd size has no ties: the mode is
// ImageMagick's too, away from the edges (where it fills differently).
TEST_F(WindowFiltersTest, TieFreePicturesAgreeWithImageMagicksModeStatistic)
{
    if (std::system("convert -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    const int w = 64, h = 48;
    Bytes bytes = Noise(static_cast<size_t>(w) * h, 11, 2);
    for (uint8_t& b : bytes)
        b = b != 0 ? 200 : 40;
    const std::string in = folder_.Path("mode.pgm"), out = folder_.Path("moded.pgm");
    {
        std::ofstream file(in, std::ios::binary);
        file << "P5\n" << w << " " << h << "\n255\n";
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (int side : {3, 7}) {
        SCOPED_TRACE(side);
        const std::string command = "convert -limit thread 1 " + in + " -statistic Mode " + std::to_string(side) + "x" +
                                    std::to_string(side) + " -depth 8 " + out;
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream file(out, std::ios::binary);
        const Bytes moded((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_GE(moded.size(), bytes.size());
        const Bytes theirs(moded.end() - static_cast<long>(bytes.size()), moded.end());
        ImageDescriptorRecord* image = Picture(8, w, h, bytes);
        ASSERT_EQ(Mode(image, side, side), 0);
        const Bytes ours = Pixels(image);
        const int band = side / 2;
        for (int y = band; y < h - band; ++y)
            for (int x = band; x < w - band; ++x)
                ASSERT_EQ(ours[static_cast<size_t>(y) * w + x], theirs[static_cast<size_t>(y) * w + x]) << x << ", " << y;
    }
}

TEST_F(WindowFiltersTest, TheModeIsTakenBackByUndoAndShowsItsPlaceholderWithoutAWindow)
{
    const Bytes bytes = Noise(30 * 20 * 3, 8, 4);
    ModeFilter mode;
    const int16_t window[2] = {3, 3};
    mode.SetParameters(window);
    ImageDescriptorRecord* image = Picture(24, 30, 20, bytes);
    ASSERT_EQ(RunWithUndo(mode, image), 0);
    EXPECT_NE(Pixels(image), bytes);
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(Pixels(image), bytes);

    mode.SetParameters(nullptr);
    EXPECT_EQ(RunQuiet(mode, image), kOperationNotRun);
    EXPECT_EQ(boxes_, std::vector<std::string>{"Grid Dialog Goes Here"});
    EXPECT_EQ(Pixels(image), bytes);
}

} // namespace
