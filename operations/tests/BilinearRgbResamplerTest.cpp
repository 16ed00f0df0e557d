// The RGB resampler of photo-page frames: equal sizes copy, doubling blends
// neighbours with weights 128 and 64, the last column and row read their
// neighbour beyond, the source block covers what is read, and the tables of
// a large reduction match a 64-bit reference.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "operations/geometry/BilinearRgbResampler.h"

namespace {

// A source block of width x height RGB pixels of seeded noise.
std::vector<uint8_t> NoisePlane(uint32_t width, uint32_t height, unsigned seed)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    std::mt19937 random(seed);
    for (uint8_t& b : pixels)
        b = static_cast<uint8_t>(random());
    return pixels;
}

TEST(BilinearRgbResamplerTest, EqualSizesCopyEveryPixel)
{
    const uint32_t W = 9, H = 6;
    BilinearRgbResampler resampler(W, H, W, H);
    ASSERT_TRUE(resampler.HasTables());
    uint32_t firstColumn, columns, firstRow, rows;
    resampler.SourceSpan(&firstColumn, &columns, &firstRow, &rows, 0, W, 0, H);
    EXPECT_EQ(firstColumn, 0u);
    EXPECT_EQ(columns, W + 1) << "the neighbour column beyond the last";
    EXPECT_EQ(firstRow, 0u);
    EXPECT_EQ(rows, H + 1);
    const std::vector<uint8_t> source = NoisePlane(W + 1, H + 1, 5);
    std::vector<uint8_t> out(W * H * 3);
    resampler.ResampleRows(out.data(), 0, H, W * 3, source.data(), 0, (W + 1) * 3);
    for (uint32_t y = 0; y < H; ++y) {
        EXPECT_EQ(resampler.RowWeight(y), 128);
        for (uint32_t x = 0; x < W * 3; ++x)
            ASSERT_EQ(out[y * W * 3 + x], source[y * (W + 1) * 3 + x]) << x / 3 << "," << y;
    }
    for (uint32_t x = 0; x <= W; ++x)
        EXPECT_EQ(resampler.ColumnWeight(x), 128);
}

TEST(BilinearRgbResamplerTest, DoublingAlternatesWeightsAndReadsOneBeyondAtTheEnd)
{
    // 5 x 3 to 10 x 6: even columns and rows fall on source pixels (weight
    // 128), odd ones half-way (64), the last of them between the last source
    // pixel and the one beyond, which the caller's block holds.
    const uint32_t SW = 5, SH = 3, DW = 10, DH = 6;
    BilinearRgbResampler resampler(DW, DH, SW, SH);
    for (uint32_t i = 0; i < DW; ++i) {
        EXPECT_EQ(resampler.ColumnWeight(i), i % 2 ? 64 : 128) << i;
        EXPECT_EQ(resampler.ColumnOffset(i), 3 * (i / 2)) << i;
    }
    uint32_t firstColumn, columns, firstRow, rows;
    resampler.SourceSpan(&firstColumn, &columns, &firstRow, &rows, 0, DW, 0, DH);
    EXPECT_EQ(columns, SW + 1);
    EXPECT_EQ(rows, SH + 1);
    const uint32_t stride = (SW + 1) * 3;
    const std::vector<uint8_t> source = NoisePlane(SW + 1, SH + 1, 11);
    std::vector<uint8_t> out(DW * DH * 3);
    resampler.ResampleRows(out.data(), 0, DH, DW * 3, source.data(), 0, stride);
    auto at = [&](uint32_t x, uint32_t y, int k) { return static_cast<int>(source[y * stride + x * 3 + k]); };
    for (uint32_t y = 0; y < DH; ++y)
        for (uint32_t x = 0; x < DW; ++x)
            for (int k = 0; k < 3; ++k) {
                const uint32_t sx = x / 2, sy = y / 2;
                // Across first, each stage truncated, as the blend does.
                const int upper = x % 2 ? (at(sx, sy, k) + at(sx + 1, sy, k)) / 2 : at(sx, sy, k);
                const int lower = x % 2 ? (at(sx, sy + 1, k) + at(sx + 1, sy + 1, k)) / 2 : at(sx, sy + 1, k);
                const int want = y % 2 ? (upper + lower) / 2 : upper;
                ASSERT_EQ(out[(y * DW + x) * 3 + k], want) << x << "," << y << " channel " << k;
            }
}

TEST(BilinearRgbResamplerTest, BlocksMatchTheWholeFrameFromTheirOwnSourceSpans)
{
    // Blocks resampled from exactly the source block SourceSpan names give
    // the pixels of the whole frame: the span covers every read.
    const uint32_t SW = 37, SH = 23, DW = 50, DH = 17;
    BilinearRgbResampler resampler(DW, DH, SW, SH);
    const std::vector<uint8_t> source = NoisePlane(SW + 1, SH + 1, 23);
    const size_t stride = (SW + 1) * 3;
    std::vector<uint8_t> whole(DW * DH * 3);
    resampler.ResampleRows(whole.data(), 0, DH, DW * 3, source.data(), 0, stride);
    for (uint32_t by = 0; by < DH; by += 7) {
        for (uint32_t bx = 0; bx < DW; bx += 12) {
            const uint32_t w = std::min(12u, DW - bx), h = std::min(7u, DH - by);
            uint32_t firstColumn, columns, firstRow, rows;
            resampler.SourceSpan(&firstColumn, &columns, &firstRow, &rows, bx, w, by, h);
            ASSERT_LE(firstColumn + columns, SW + 1);
            ASSERT_LE(firstRow + rows, SH + 1);
            // A block of exactly the span, in memory of its own.
            std::vector<uint8_t> block(static_cast<size_t>(columns) * rows * 3);
            for (uint32_t r = 0; r < rows; ++r)
                std::copy_n(source.begin() + (firstRow + r) * stride + firstColumn * 3, columns * 3,
                            block.begin() + r * columns * 3);
            std::vector<uint8_t> out(w * h * 3);
            resampler.Resample(out.data(), bx, w, by, h, w * 3, block.data(), firstColumn, firstRow, columns * 3);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w * 3; ++x)
                    ASSERT_EQ(out[y * w * 3 + x], whole[((by + y) * DW + bx) * 3 + x]) << bx << "," << by;
        }
    }
}

TEST(BilinearRgbResamplerTest, LargeReductionsKeepTheirWeights)
{
    // i x 12000 x 128 passes 2^32 from the 2797th column of a 3000-pixel
    // frame: the tables must hold what 64-bit arithmetic gives.
    struct Case {
        uint32_t source, destination;
    };
    for (const Case& c : {Case{12000, 3000}, Case{12001, 3000}, Case{12287, 2999}}) {
        BilinearRgbResampler resampler(c.destination, 7, c.source, 7);
        for (uint32_t i = 0; i <= c.destination; ++i) {
            const uint64_t at = i < c.destination ? i : c.destination - 1;
            const uint64_t position = at * c.source;
            const uint32_t fraction = static_cast<uint32_t>(position % c.destination * 128 / c.destination);
            ASSERT_EQ(resampler.ColumnWeight(i), 128 - fraction) << c.source << " to " << c.destination << " at " << i;
            ASSERT_EQ(resampler.ColumnOffset(i), 3 * (position / c.destination)) << i;
        }
    }
}

} // namespace
