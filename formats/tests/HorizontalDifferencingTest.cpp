/*
 * Runs byte rows through ApplyHorizontalDifferencing into a second buffer, compares the result
 * with known values, then lets UndoHorizontalDifferencing restore that buffer in place. The first
 * test pins exact bytes for small single rows, and the second checks a whole noisy picture for row
 * independence and a lossless round trip.
 */
#include "formats/coders/HorizontalDifferencing.h"
#include "formats/testsupport/CodecTestSupport.h"

#include <gtest/gtest.h>

namespace {

using vl::test::Bytes;

TEST(HorizontalDifferencingTest, EachSampleBecomesItsDifferenceFromThePixelBefore)
{
    // Differences wrap modulo 256: with one sample, 11 after 12 gives 255 and 0 after 255 gives 1.
    // Two samples still subtract the byte three places back, so 4 - 1 gives 3.
    const struct {
        const char* name;
        int samples;
        Bytes row;
        Bytes differences;
    } cases[] = {
        {"one sample", 1, {10, 12, 11, 255, 0}, {10, 2, 255, 244, 1}},
        {"three samples", 3, {10, 20, 30, 11, 22, 33, 9, 20, 40}, {10, 20, 30, 1, 2, 3, 254, 254, 7}},
        {"four samples", 4, {1, 2, 3, 4, 5, 7, 9, 11}, {1, 2, 3, 4, 4, 5, 6, 7}},
        {"two samples take a stride of three", 2, {1, 2, 3, 4}, {1, 2, 3, 3}},
        {"a row of one pixel is left alone", 4, {9, 8, 7, 6}, {9, 8, 7, 6}},
        {"three bytes of three samples are left alone", 3, {9, 8, 7}, {9, 8, 7}},
    };
    for (const auto& c : cases) {
        Bytes row(c.row.size());
        const int32_t rowBytes = static_cast<int32_t>(row.size());
        ApplyHorizontalDifferencing(c.row.data(), row.data(), rowBytes, 1, c.samples);
        EXPECT_EQ(row, c.differences) << c.name;
        UndoHorizontalDifferencing(row.data(), rowBytes, 1, c.samples);
        EXPECT_EQ(row, c.row) << c.name;
    }
}

TEST(HorizontalDifferencingTest, RowsAreDifferencedEachOnTheirOwn)
{
    for (int samples : {1, 3, 4}) {
        const Bytes picture = vl::test::NoisyGradient(37, 11, samples, 3);
        const int32_t rowBytes = 37 * samples;
        Bytes rows(picture.size());
        ApplyHorizontalDifferencing(picture.data(), rows.data(), rowBytes, 11, samples);
        // A difference carried over from the row above would change these leading samples.
        for (int r = 0; r < 11; ++r)
            for (int s = 0; s < samples; ++s)
                EXPECT_EQ(rows[r * rowBytes + s], picture[r * rowBytes + s]) << "first pixel of row " << r;
        UndoHorizontalDifferencing(rows.data(), rowBytes, 11, samples);
        EXPECT_EQ(rows, picture) << samples;
    }
}

} // namespace
