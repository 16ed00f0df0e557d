// The one tone curve of the program's output paths: a 256-entry table that
// printing and PostScript output build for an output kind and a strength
// level, run their 8-bit samples through just before they leave, and free.
// The curve is a smooth mid-tone bump (darker or lighter), for output kinds
// 0, 4, 5 and 6 joined with a fixed lift of the shadows, optionally
// inverted. No table is a valid state in which applying changes nothing.
#pragma once

#include <cstdint>

// Builds the table (reusing the one there): 0, or -7001 without memory.
// Strength by output kind and level 0, 1, 2, 3 and above: kinds 0, 4, 5, 6
// 5/10/15/20 percent; kind 1 15/30/35/40; any other kind 0/15/20/25 (so
// level 0 of those kinds builds the identity). `darken` 0 lightens.
int16_t BuildToneCurveTable(int16_t level, int16_t outputKind, int16_t invert, int16_t darken);
// Maps `count` bytes in place; nothing without a table.
void ApplyToneCurveTable(uint8_t* bytes, uint32_t count);
void FreeToneCurveTable();
// The table while one is built, else null.
const uint8_t* GetToneCurveTable();
// The bump alone: table[i] = i - H[i] (darken) or i + H[i], H rising from 0
// at 0 to amount x 255 / 100 at 128 and back to 0 at 255.
void BuildToneBumpTable(uint8_t* table, int16_t amount, int16_t darken);
