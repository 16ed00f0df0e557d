// Whole-row arithmetic for the brush kernels. A kernel hands over one row
// of a stamp at a time: the row's pixel bytes, the bytes each moves toward
// (a source row, or the paint colour spread over a row), and the row of
// brush mask bytes, one per pixel. Pixels are `bytesPerPixel` bytes, the
// first `lead` of which (a leading selection-mask byte) are never changed.
//
// A pixel under mask byte 0 is left alone; under mask byte m the weight of
// each of its channel bytes is m + 1. The results equal those of the
// per-pixel forms (MaskedStep, and v + ((t - v) (m + 1) >> 8)), noise draws
// included: the bytes that draw do so in memory order from the program's
// one noise table, so the cursor ends where the per-pixel form leaves it.
#pragma once

#include <cstdint>

// The widest pixel the rows handle: a mask byte and four channels.
constexpr int kBrushRowMaxPixelBytes = 5;

// The paint colour spread over a row of `width` pixels: byte c of each
// pixel (after the lead) is colour[c]; lead bytes are 0.
void SpreadColourRow(uint8_t* row, const uint8_t* colour, int width, int bytesPerPixel, int lead);

// Each channel byte under a non-zero mask byte moves toward its target by
// MaskedStep's rule.
void MaskedStepRow(uint8_t* pixels, const uint8_t* targets, const uint8_t* mask, int width, int bytesPerPixel,
                   int lead);
// Each channel byte v under a non-zero mask byte m becomes
// v + ((t - v) (m + 1) >> 8).
void BlendTowardRow(uint8_t* pixels, const uint8_t* targets, const uint8_t* mask, int width, int bytesPerPixel,
                    int lead);

// Every row of a stamp: `height` rows of `width` pixels, `stride` bytes
// apart in pixels and targets. With targets null every pixel moves toward
// `colour` (one byte per channel after the lead). The step's mask rows are
// `width` bytes apart, the blend's `maskStride` (at least `width`).
void MaskedStepStamp(uint8_t* pixels, const uint8_t* targets, int stride, const uint8_t* colour, const uint8_t* mask,
                     int width, int height, int bytesPerPixel, int lead);
void BlendTowardStamp(uint8_t* pixels, const uint8_t* targets, int stride, const uint8_t* colour, const uint8_t* mask,
                      int width, int height, int maskStride, int bytesPerPixel, int lead);

// Soften (or sharpen) a row of pixels: each channel byte under a non-zero
// mask byte steps toward the mean of its eight source neighbours
// (`bytesPerPixel` and `stride` away), or toward twice the source byte
// less that mean, clamped. Neighbours are read only from the first to the
// last pixel under the mask, so the source needs a pixel of margin around
// those only.
void NeighbourStepRow(uint8_t* pixels, const uint8_t* source, const uint8_t* mask, int width, int stride,
                      int bytesPerPixel, int lead, bool sharpen);

// The same rows a byte at a time, with no vector instructions: the forms
// the vector paths are checked against, and the paths used where the
// processor has no 256-bit integer vectors.
void MaskedStepRowPlain(uint8_t* pixels, const uint8_t* targets, const uint8_t* mask, int width, int bytesPerPixel,
                        int lead);
void BlendTowardRowPlain(uint8_t* pixels, const uint8_t* targets, const uint8_t* mask, int width, int bytesPerPixel,
                         int lead);

// Whether the vector paths are in use on this processor.
bool BrushRowsUseVectors();
// Whether the path in use writes a row's last short block through a byte
// mask (the AVX-512 path), so that a row of any width costs whole blocks.
bool BrushRowsWriteShortBlocksMasked();
// The widest vector path this processor offers: 0 none, 1 AVX2 (32-byte
// blocks), 2 AVX-512 with byte permutes and byte expansion (64-byte blocks).
// The rows use the widest path up to the cap (the widest there is unless
// set), so tests can hold each path against the plain bytes.
int BrushRowVectorLevel();
void SetBrushRowVectorCap(int level);
