// Checked size arithmetic. Every size computed from outside data (a file
// header, a resource record, a settings value) goes through these before
// anything is allocated or indexed: a hostile width, count or offset then
// fails the check instead of wrapping round to a small, wrong size.
//
// Each call answers false, leaving *out untouched, when the exact result
// does not fit the type of *out; a negative result never fits an unsigned
// type, so negative widths and counts are refused on the way.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace vl::platform {

// a x b.
template <std::integral Out, std::integral A, std::integral B>
constexpr bool CheckedMul(A a, B b, Out* out)
{
    Out result;
    if (__builtin_mul_overflow(a, b, &result))
        return false;
    *out = result;
    return true;
}

// a + b.
template <std::integral Out, std::integral A, std::integral B>
constexpr bool CheckedAdd(A a, B b, Out* out)
{
    Out result;
    if (__builtin_add_overflow(a, b, &result))
        return false;
    *out = result;
    return true;
}

// The bytes of one row of `width` pixels of `bitsPerPixel` bits, rounded up
// to whole bytes and then to a multiple of `alignment` bytes (1 for packed
// rows, 2 for device bitmaps, 4 for DIB rows). False for a negative width or
// depth, an alignment below 1, or a result that does not fit.
constexpr bool CheckedRowBytes(int64_t width, int64_t bitsPerPixel, int64_t alignment, size_t* out)
{
    if (width < 0 || bitsPerPixel < 0 || alignment < 1)
        return false;
    uint64_t bits = 0;
    uint64_t alignmentBits = 0;
    uint64_t padded = 0;
    if (!CheckedMul(width, bitsPerPixel, &bits) || !CheckedMul(alignment, 8, &alignmentBits) ||
        !CheckedAdd(bits, alignmentBits - 1, &padded))
        return false;
    return CheckedMul(padded / alignmentBits, alignment, out);
}

// The bytes of `height` rows as CheckedRowBytes makes them; the row size
// goes to *rowBytes when that is not null.
constexpr bool CheckedImageBytes(int64_t width, int64_t height, int64_t bitsPerPixel, int64_t alignment, size_t* out,
                                 size_t* rowBytes = nullptr)
{
    size_t row = 0;
    size_t total = 0;
    if (height < 0 || !CheckedRowBytes(width, bitsPerPixel, alignment, &row) || !CheckedMul(row, height, &total))
        return false;
    if (rowBytes)
        *rowBytes = row;
    *out = total;
    return true;
}

// True when `count` bytes from `offset` lie inside a block of `size` bytes.
constexpr bool RangeFits(uint64_t offset, uint64_t count, uint64_t size)
{
    return offset <= size && count <= size - offset;
}

} // namespace vl::platform
