// Checked size arithmetic at the edges where plain arithmetic wraps.
#include "platform/win/Limits.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

using vl::platform::CheckedAdd;
using vl::platform::CheckedImageBytes;
using vl::platform::CheckedMul;
using vl::platform::CheckedRowBytes;
using vl::platform::RangeFits;

namespace {

// The extreme values of each type, used as operands so that one more step leaves the range.
constexpr uint64_t kMaxU64 = std::numeric_limits<uint64_t>::max();
constexpr uint32_t kMaxU32 = std::numeric_limits<uint32_t>::max();
constexpr int32_t kMaxI32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinI32 = std::numeric_limits<int32_t>::min();

TEST(CheckedArithmetic, ProductsAndSumsFitOrFailWithoutTouchingTheResult)
{
    // Product and sum have separate flags because one can fit while the other does not: -6 x -7 is
    // 42, but -6 + -7 is -13, which no unsigned type holds. At the upper edge 65535 x 65537 is
    // exactly 4294967295, and 65536 x 65536 is one more.
    struct Case {
        const char* what;
        int64_t a, b;
        bool mulFits32;  // a x b into uint32_t
        bool addFits32;  // a + b into uint32_t
    };
    const Case cases[] = {
        {"small", 3, 4, true, true},
        {"zero times huge", 0, kMaxI32, true, true},
        {"largest 32-bit product", 65535, 65537, true, true},
        {"one past the 32-bit product", 65536, 65536, false, true},
        {"largest 32-bit sum", kMaxU32 - 1, 1, true, true},
        {"one past the 32-bit sum", kMaxU32, 1, true, false},
        {"negative factor", -1, 5, false, true},
        {"negative sum", -10, 3, false, false},
        {"two negatives multiply to a positive", -6, -7, true, false},
    };
    for (const Case& c : cases) {
        // 77 is a marker: a call that fails must leave it in place, so callers never see a wrapped
        // value.
        uint32_t product = 77, sum = 77;
        EXPECT_EQ(CheckedMul(c.a, c.b, &product), c.mulFits32) << c.what;
        EXPECT_EQ(CheckedAdd(c.a, c.b, &sum), c.addFits32) << c.what;
        if (c.mulFits32)
            EXPECT_EQ(product, static_cast<uint32_t>(c.a * c.b)) << c.what;
        else
            EXPECT_EQ(product, 77u) << c.what;
        if (c.addFits32)
            EXPECT_EQ(sum, static_cast<uint32_t>(c.a + c.b)) << c.what;
        else
            EXPECT_EQ(sum, 77u) << c.what;
    }

    uint64_t wide = 0;
    EXPECT_TRUE(CheckedMul(kMaxU32, kMaxU32, &wide));
    EXPECT_EQ(wide, uint64_t{kMaxU32} * kMaxU32);
    EXPECT_FALSE(CheckedMul(kMaxU64, 2, &wide));
    EXPECT_FALSE(CheckedAdd(kMaxU64, 1, &wide));
    int32_t narrow = 0;
    // Negating the smallest int32_t gives 2147483648, one more than the largest.
    EXPECT_FALSE(CheckedMul(kMinI32, -1, &narrow));
    EXPECT_TRUE(CheckedAdd(kMinI32, kMaxI32, &narrow));
    EXPECT_EQ(narrow, -1);

    // Evaluated while compiling, so the build breaks if CheckedMul stops being usable in constant
    // expressions.
    static_assert([] {
        size_t n = 0;
        return CheckedMul(6, 7, &n) && n == 42;
    }());
}

TEST(CheckedArithmetic, RowAndImageBytesRoundUpAndRefuseWhatDoesNotFit)
{
    // Bits are rounded up to whole bytes, then bytes up to a multiple of the alignment. 3 pixels
    // of 24 bits are 72 bits, 9 bytes, and 12 once aligned to 4. Negative sizes and a zero
    // alignment are refused. INT64_MAX / 8 pixels of 8 bits need 2^60 - 1 bytes, which alignment
    // lifts to 2^60.
    struct Case {
        int64_t width, bits, alignment;
        bool fits;
        size_t rowBytes;
    };
    const Case cases[] = {
        {1, 1, 1, true, 1},         {9, 1, 1, true, 2},          {9, 1, 2, true, 2},
        {17, 1, 2, true, 4},        {3, 24, 4, true, 12},        {5, 8, 4, true, 8},
        {1, 32, 4, true, 4},        {0, 24, 4, true, 0},         {65535, 32, 4, true, 262140},
        {-1, 8, 4, false, 0},       {4, -8, 4, false, 0},        {4, 8, 0, false, 0},
        {INT64_MAX, 2, 1, false, 0}, {INT64_MAX, 3, 1, false, 0},
        {INT64_MAX / 8, 8, 4, true, size_t{1} << 60},
    };
    for (const Case& c : cases) {
        // 99 plays the same part as a marker; a refused row must not overwrite it.
        size_t row = 99;
        EXPECT_EQ(CheckedRowBytes(c.width, c.bits, c.alignment, &row), c.fits) << c.width << " x " << c.bits;
        EXPECT_EQ(row, c.fits ? c.rowBytes : 99u) << c.width << " x " << c.bits;
    }

    size_t total = 0, row = 0;
    // A row of 12 bytes times 5 rows gives 60. The row size is an optional output, left out in the
    // calls below.
    ASSERT_TRUE(CheckedImageBytes(3, 5, 24, 4, &total, &row));
    EXPECT_EQ(row, 12u);
    EXPECT_EQ(total, 60u);
    EXPECT_FALSE(CheckedImageBytes(3, -1, 24, 4, &total));
    // Each side fits on its own; the whole picture does not.
    EXPECT_TRUE(CheckedImageBytes(kMaxI32, 1, 32, 4, &total));
    // A row of nearly 2^33 bytes times nearly 2^61 rows is far beyond 64 bits.
    EXPECT_FALSE(CheckedImageBytes(kMaxI32, INT64_MAX / 4, 32, 4, &total));
}

TEST(CheckedArithmetic, RangesInsideABlock)
{
    // An empty range may start right at the end, as offset 10 in size 10 does, but not beyond it.
    // The rows with kMaxU64 are those where offset + count wraps: 1 + kMaxU64 becomes 0 and
    // kMaxU64 + 2 becomes 1, both of which a plain comparison with 10 would accept.
    struct Case {
        uint64_t offset, count, size;
        bool fits;
    };
    const Case cases[] = {
        {0, 0, 0, true},      {0, 10, 10, true},  {10, 0, 10, true},  {4, 6, 10, true},
        {4, 7, 10, false},    {11, 0, 10, false}, {1, kMaxU64, 10, false},
        {kMaxU64, 2, 10, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RangeFits(c.offset, c.count, c.size), c.fits) << c.offset << " + " << c.count << " in " << c.size;
}

} // namespace
