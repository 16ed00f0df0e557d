// Horizontal differencing of 8-bit samples (the TIFF predictor 2), row by
// row: every sample from the second pixel on is stored as its
// difference from the same sample of the pixel before it, which LZW then
// compresses better on smooth images.
//
// The sample stride is 1 for one sample per pixel, 4 for four, and 3 for any
// other count.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>

// Stores the differences of `rowCount` rows of rowBytes bytes at
// `differences`, which does not overlap the rows.
void ApplyHorizontalDifferencing(const BYTE* rows, BYTE* differences, int32_t rowBytes, int32_t rowCount,
                                 int samplesPerPixel);

// Undoes ApplyHorizontalDifferencing in place: adds every sample to the one
// before it from the left.
void UndoHorizontalDifferencing(BYTE* rows, int32_t rowBytes, int32_t rowCount, int samplesPerPixel);
