// The kernel record shared by the custom kernel dialog, the kernel filters,
// the layer commands' journal and the quick fixes: a side of 3 or 5, an
// offset added after the division, a divisor, then side x side weights row
// by row, top row first. A journal keeps 12 values (24 bytes) for a 3 x 3
// kernel and all 28 (56 bytes) for a 5 x 5 one.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kMaxKernelWeights = 25;

struct ConvolutionKernelRecord {
    int16_t side = 3;    // 3 or 5
    int16_t offset = 0;  // -255..255 from the dialog
    int16_t divisor = 1; // 1..511 from the dialog; never 0
    int16_t weights[kMaxKernelWeights] = {}; // -127..127 from the dialog
};
static_assert(sizeof(ConvolutionKernelRecord) == 56, "28 16-bit values");

// Bytes of a record of the side as a journal keeps it: 56 for side 5, 24
// otherwise.
constexpr size_t ConvolutionRecordBytes(int side) { return side == 5 ? 56 : 24; }
