// The 256-entry tables that the look-up-table adjustments, their dialogs and
// their effect panels build (entry = new value of the old value), and the
// small routines that go with them. Indices are clamped to 0 .. 255 where a
// range is given, so a careless range never writes outside a table.
#pragma once

#include <cstdint>

// ---- Ramps and segments ---------------------------------------------------------------

// table[i] = i for first .. last (nothing when first > last).
void FillIdentityRamp(uint8_t* table, int first, int last);
// The entries strictly between a and b by repeated halving: the middle m =
// (a + b + 1) / 2 gets the rounded mean of table[a] and table[b], then each
// half the same way.
void FillLinearSegment(uint8_t* table, int a, int b);
// A quadratic curve from (x0, table[x0]) to (x2, table[x2]) with the control
// point (x1, y1), drawn by halving.
void SmoothCurveSegment(uint8_t* table, int x0, int x1, int y1, int x2);
// Adds delta to entries first .. last, held to 0 .. 255.
void AddToTableRange(uint8_t* table, int first, int last, int delta);
// n of 2 or more: each of the n values fills 256 / n entries in turn, the
// entries left at the end take the last value; fewer than 2 change nothing.
void BuildStepTable(uint8_t* table, int n, const uint8_t* values);
// Entries first .. last become 255 - entry.
void InvertTableRange(uint8_t* table, int first, int last);
// 0 at a and b, 255 halfway, straight lines between.
void BuildTentTable(uint8_t* table, int a, int b);
// Entry + other entry, at most 255; entry - other entry, at least 0.
void AddTables(uint8_t* table, const uint8_t* other, int first, int last);
void SubtractTables(uint8_t* table, const uint8_t* other, int first, int last);

// ---- Adjustments ----------------------------------------------------------------------

// Rewrites each entry v: slope s = (contrast + 8) x 16 above 0, else
// contrast x 4 + 128, shifted right by 2; (((v - 127) x s) >> 5) +
// 4 x brightness + 127, held to 0 .. 255.
void BuildBrightnessContrastTable(uint8_t* table, int brightness, int contrast);
// Bends the table's curve by three signed percentages: a smooth bump
// peaking at 64 (shadows), 128 (midtones) and 192 (highlights), added for a
// positive amount and taken off for a negative one.
void BuildThreeRangeTable(uint8_t* table, int shadows, int midtones, int highlights);
// A contrast ramp: contrast c of 0 or more clips 0 .. c to 0 and 255 - c ..
// 255 to 255; below 0 the ends become -c and 255 + c. Straight between,
// then the brightness added to every entry.
void BuildContrastRamp(uint8_t* table, int brightness, int contrast);

// ---- Pixel routines -------------------------------------------------------------------

// The adjustments' own 16-bit pseudo-random numbers: the seed (131 at start)
// becomes seed x 9353 + 4097 modulo 65536, answered as a signed value.
int16_t NextRandom16();
// The seed as it is now, and set again (tests start from 131).
uint16_t GetRandomSeed16();
void SetRandomSeed16(uint16_t seed);
// Exchanges the first and third byte of `count` three-byte pixels.
void SwapRedBlue(uint8_t* pixels, uint16_t count);
// Ends the screen palette's preview (the failure paths of a preview's set-up).
void EndPreviewPalette();
