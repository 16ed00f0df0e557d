// The 256-entry tables that the look-up-table adjustments and their effect
// panels build: the identity ramp, brightness and contrast, the three tonal
// zones of a curve, and a clamped offset.
#pragma once

#include <cstdint>

// table[i] = i for first .. last (nothing when first > last).
void FillIdentityRamp(uint8_t* table, int first, int last);
// Rewrites each entry v: slope s = (contrast + 8) x 16 above 0, else
// contrast x 4 + 128, shifted right by 2; (((v - 127) x s) >> 5) +
// 4 x brightness + 127, held to 0 .. 255.
void BuildBrightnessContrastTable(uint8_t* table, int brightness, int contrast);
// Bends the table's curve by three signed percentages: a smooth bump
// peaking at 64 (shadows), 128 (midtones) and 192 (highlights), added for a
// positive amount and taken off for a negative one.
void BuildThreeRangeTable(uint8_t* table, int shadows, int midtones, int highlights);
// Adds the offset to entries first .. last, held to 0 .. 255.
void OffsetTableEntries(uint8_t* table, int first, int last, int offset);
