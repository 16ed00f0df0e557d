// Brightness, contrast and a tint towards a hue, applied to a whole palette
// at once (the Hue and Tint dialog previews and applies it). Entries are
// four bytes: red, green, blue and a fourth byte left as it is.
//
//   AdjustPaletteEntries(saved, working, 256, 0, 50, 0, 0);   // more contrast
#pragma once

#include <cstdint>

// Brightness and contrast -100..100, hue 0..360 degrees, tint -100..100.
struct PaletteAdjustment {
    int16_t brightness = 0;
    int16_t contrast = 0;
    int16_t hue = 0;
    int16_t tint = 0;
};

// Writes `count` adjusted copies of `source` into `destination` (the two may
// be the same block). Red, green and blue pass through the contrast ramp
// with the brightness added; a tint then pulls each channel towards the
// colour of the hue (a negative tint towards the opposite hue), a channel
// rising at most 85 above the entry's largest one, and the three are scaled
// down together when the largest passes 255. Nothing for null blocks or a
// count of 0 or less.
void AdjustPaletteEntries(const uint8_t* source, uint8_t* destination, int count, const PaletteAdjustment& values);

// Whether the values leave every colour as it is (the hue alone changes
// nothing without a tint).
bool IsNeutralPaletteAdjustment(const PaletteAdjustment& values);
