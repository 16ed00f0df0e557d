// The gradient bars drawn behind colour sliders and colour ramps: between
// two RGB colours or two hue/saturation/brightness triples (hue 0 to 360,
// saturation and brightness 0 to 100), left to right or top to bottom. A
// bar is one block of 32-bit pixels (255, red, green, blue) drawn through
// the display path like an image, so it takes the screen's depth and
// palette.
//
//   DrawRgbGradientBar(ref, ShortRect(10, 10, 266, 30), 0, 255, 0, 0, 0, 0); // black to red
//
// Column i of a horizontal bar w pixels wide is start + i x (end - start) / w,
// the step added once per column in double precision and truncated, so the
// last column stops one step short of the end value. An allocation failure
// draws nothing.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/DialogKitTable.h"
#include "services/Geometry.h"

void DrawRgbGradientBar(WindowRef ref, const ShortRect& rect, int red0, int red1, int green0, int green1, int blue0,
                        int blue1);
void DrawHsbGradientBar(WindowRef ref, const ShortRect& rect, int hue0, int hue1, int saturation0, int saturation1,
                        int brightness0, int brightness1);
void DrawVerticalRgbGradient(WindowRef ref, const ShortRect& rect, int red0, int red1, int green0, int green1,
                             int blue0, int blue1);
void DrawVerticalHsbGradient(WindowRef ref, const ShortRect& rect, int hue0, int hue1, int saturation0,
                             int saturation1, int brightness0, int brightness1);

// Draws `rows` rows of `columns` 32-bit pixels at the rectangle's top-left
// corner through the display path (pixel layout 135, 32 bits a pixel).
void DrawPixelBuffer(WindowRef ref, const ShortRect& rect, uint8_t* buffer, int columns, int rows);
