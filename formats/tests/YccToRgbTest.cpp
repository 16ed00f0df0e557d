// The JPEG decoder's YCbCr to RGB step: every possible sample triple, and
// rows of every length around the sixteen- and thirty-two-pixel blocks of
// the fast paths, on every path this processor has.
#include "formats/codec/YccToRgb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The conversion as written down: integer division truncating towards zero,
// then limited to 0..255.
uint8_t Limited(int numerator)
{
    const int v = numerator / 1024;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

void Reference(int y, int cb, int cr, uint8_t* rgb)
{
    rgb[0] = Limited(1024 * y + 512 + 1436 * cr - 183808);
    rgb[1] = Limited(1024 * y + 512 - 731 * cr - 352 * cb + 138624);
    rgb[2] = Limited(1024 * y + 512 + 1815 * cb - 232320);
}

TEST(YccToRgbTest, EveryTripleConvertsAsTheFormulas)
{
    // One row of all 2^24 triples, converted by the fast path and the plain
    // loop alike.
    constexpr int kPixels = 1 << 24;
    std::vector<uint8_t> fast(static_cast<size_t>(kPixels) * 3);
    for (int i = 0; i < kPixels; ++i) {
        fast[3 * i] = static_cast<uint8_t>(i >> 16);
        fast[3 * i + 1] = static_cast<uint8_t>(i >> 8);
        fast[3 * i + 2] = static_cast<uint8_t>(i);
    }
    const std::vector<uint8_t> triples = fast;
    std::vector<uint8_t> plain = fast;
    YccToRgbInPlace(fast.data(), kPixels);
    YccToRgbInPlaceScalar(plain.data(), kPixels);
    // Each path the processor has gives the plain loop's bytes.
    for (const YccToRgbPath path : {YccToRgbPath::Plain, YccToRgbPath::Ssse3, YccToRgbPath::Avx2}) {
        if (!YccToRgbPathAvailable(path))
            continue;
        std::vector<uint8_t> converted = triples;
        YccToRgbInPlaceBy(path, converted.data(), kPixels);
        EXPECT_TRUE(converted == plain) << "path " << static_cast<int>(path);
    }
    int mismatches = 0;
    for (int i = 0; i < kPixels && mismatches < 5; ++i) {
        uint8_t expected[3];
        Reference(i >> 16, (i >> 8) & 255, i & 255, expected);
        for (int k = 0; k < 3; ++k) {
            if (fast[3 * i + k] != expected[k] || plain[3 * i + k] != expected[k]) {
                ADD_FAILURE() << "Y " << (i >> 16) << " Cb " << ((i >> 8) & 255) << " Cr " << (i & 255) << " sample "
                              << k << ": fast " << int(fast[3 * i + k]) << ", plain " << int(plain[3 * i + k])
                              << ", expected " << int(expected[k]);
                ++mismatches;
            }
        }
    }
}

TEST(YccToRgbTest, RowsOfAnyLengthConvertOnlyTheirOwnPixels)
{
    for (int width = 0; width <= 100; ++width) {
        // Guard bytes either side must stay as they are.
        std::vector<uint8_t> row(static_cast<size_t>(width) * 3 + 8);
        uint32_t seed = 77u + static_cast<uint32_t>(width);
        for (uint8_t& b : row) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<uint8_t>(seed >> 16);
        }
        std::vector<uint8_t> expected = row;
        for (int x = 0; x < width; ++x)
            Reference(row[4 + 3 * x], row[5 + 3 * x], row[6 + 3 * x], &expected[4 + 3 * x]);
        for (const YccToRgbPath path : {YccToRgbPath::Plain, YccToRgbPath::Ssse3, YccToRgbPath::Avx2}) {
            if (!YccToRgbPathAvailable(path))
                continue;
            std::vector<uint8_t> converted = row;
            YccToRgbInPlaceBy(path, converted.data() + 4, width);
            EXPECT_EQ(converted, expected) << "width " << width << ", path " << static_cast<int>(path);
        }
        YccToRgbInPlace(row.data() + 4, width);
        EXPECT_EQ(row, expected) << "width " << width;
    }
}

} // namespace

namespace {

// The planes form against the interleaved plain loop: every triple in one
// long row, and rows of every length around the blocks, on every path.
TEST(YccToRgbTest, PlanesConvertAsTheInterleavedSamplesDo)
{
    constexpr int kPixels = 1 << 24;
    std::vector<uint8_t> ys(kPixels), cbs(kPixels), crs(kPixels), expected(static_cast<size_t>(kPixels) * 3);
    for (int i = 0; i < kPixels; ++i) {
        ys[i] = expected[3 * i] = static_cast<uint8_t>(i >> 16);
        cbs[i] = expected[3 * i + 1] = static_cast<uint8_t>(i >> 8);
        crs[i] = expected[3 * i + 2] = static_cast<uint8_t>(i);
    }
    YccToRgbInPlaceScalar(expected.data(), kPixels);
    for (const YccToRgbPath path : {YccToRgbPath::Plain, YccToRgbPath::Ssse3, YccToRgbPath::Avx2}) {
        if (!YccToRgbPathAvailable(path))
            continue;
        SCOPED_TRACE(static_cast<int>(path));
        std::vector<uint8_t> rgb(expected.size());
        YccPlanesToRgbBy(path, ys.data(), cbs.data(), crs.data(), rgb.data(), kPixels);
        EXPECT_TRUE(rgb == expected);
        for (int width = 0; width <= 100; ++width) {
            const int start = width * 4099; // anywhere in the planes
            std::vector<uint8_t> row(static_cast<size_t>(width) * 3 + 8, 0xA5);
            YccPlanesToRgbBy(path, ys.data() + start, cbs.data() + start, crs.data() + start, row.data() + 4, width);
            std::vector<uint8_t> want(row.size(), 0xA5);
            std::copy_n(expected.begin() + 3 * start, 3 * width, want.begin() + 4);
            ASSERT_EQ(row, want) << "width " << width;
        }
    }
    std::vector<uint8_t> rgb(expected.size());
    YccPlanesToRgb(ys.data(), cbs.data(), crs.data(), rgb.data(), kPixels);
    EXPECT_TRUE(rgb == expected);
}

} // namespace
