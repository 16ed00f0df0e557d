// Horizontal differencing of 8-bit samples (the TIFF predictor 2), row by
// row and in place: every sample from the second pixel on is stored as its
// difference from the same sample of the pixel before it, which LZW then
// compresses better on smooth images.
//
// The sample stride is 1 for one sample per pixel, 4 for four, and 3 for any
// other count.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>

// Replaces the samples of `rows` rows of rowBytes bytes by their differences,
// working from the right end of each row leftwards.
void ApplyHorizontalDifferencing(BYTE* rows, int32_t rowBytes, int32_t rowCount, int samplesPerPixel);

// Undoes ApplyHorizontalDifferencing: adds every sample to the one before it
// from the left.
void UndoHorizontalDifferencing(BYTE* rows, int32_t rowBytes, int32_t rowCount, int samplesPerPixel);
