// The emboss window: two sample points on opposite sides of a small square
// window, whose difference (scaled by a gain and lifted by a level) makes
// the relief. The user gives a size, a gain and a level in percent and the
// direction of the light in degrees; the set-up turns them into the record
// the Emboss command applies.
#pragma once

#include <cstdint>

struct EmbossParameters {
    int16_t size = 3;   // side of the window, odd
    int16_t gain = 128; // 128 is a gain of 1
    int16_t level = 127; // added to every difference
    int16_t row1 = 2, column1 = 2; // first sample point in the window
    int16_t row2 = 0, column2 = 0; // second sample point, mirrored through the centre
};
static_assert(sizeof(EmbossParameters) == 14, "seven 16-bit words");

// Fills the record from a size (3 .. 7; an even size takes the next odd
// one), gain and level percentages (0 .. 100) and an angle (-180 .. 180).
// The angle is quantised to the steps one border cell makes (45 degrees at
// size 3, 22.5 at 5, 15 at 7) by a division that truncates toward zero,
// so -180 is not the same as 180. Sizes and angles outside those ranges
// are held to them.
void SetupEmbossKernel(EmbossParameters* record, int size, int gain, int level, int angle);

// True for a record the kernel can apply: size 3, 5 or 7 and both points
// inside the window.
bool IsValidEmbossRecord(const EmbossParameters& record);

// One channel of a band: for each output pixel the window's top-left corner
// is at the pixel's own place in `padded` (rows of width + size - 1 bytes);
// the result is ((P1 - P2) x gain >> 7, rounding down) + level, held to
// 0 .. 255.
void EmbossRows(uint8_t* output, int width, int rows, const uint8_t* padded, const EmbossParameters& record);
