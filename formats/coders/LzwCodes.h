// What the LZW encoder and decoder agree on: the two variants and the codes
// and widths that follow from the data size.
//
// GIF packs codes least significant bit first into sub-blocks of at most 255
// bytes and widens the code after the code that reaches a power of two; TIFF
// packs them most significant bit first and widens one code earlier.
#pragma once

#include <cstdint>

enum class LzwVariant { Gif, Tiff };

constexpr int kLzwMaxWidth = 12;
constexpr int kLzwTableSize = 1 << kLzwMaxWidth;

// The codes of a data size s (bits per symbol, 1 to 8): clear = 2^s, but 4
// for s = 1, so that bilevel data has room for its two symbols and the two
// control codes; end = clear + 1; the width after a reset is s + 1, but 3
// for s = 1.
struct LzwCodeSizes {
    int clear;
    int end;
    int resetWidth;
};

constexpr bool LzwDataSizeValid(int dataSize) { return dataSize >= 1 && dataSize <= 8; }

constexpr LzwCodeSizes LzwSizesFor(int dataSize)
{
    if (dataSize == 1)
        return {4, 5, 3};
    return {1 << dataSize, (1 << dataSize) + 1, dataSize + 1};
}
