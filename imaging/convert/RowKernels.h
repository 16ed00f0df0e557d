// Row kernels of the pixel converters: each walks `rows` rows top to bottom
// and `columns` pixels left to right, advancing each side by its own row step
// (signed bytes from one row's first pixel to the next row's) and pixel step
// (bytes from one pixel to the next). Integer arithmetic only.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

class ColorTripleArray;

// Moves columns x source-pixel-step bytes per row (overlap-safe); nothing
// when both sides are the same address.
void CopyRows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
              int32_t destinationRowStep, int sourcePixelStep, int destinationPixelStep);
// grey = (77 first + 150 second + 29 third) >> 8.
void RgbToGreyRows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                   int32_t destinationRowStep, int sourcePixelStep, int destinationPixelStep);
// The grey byte goes into all three bytes.
void GreyToRgbRows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                   int32_t destinationRowStep, int sourcePixelStep, int destinationPixelStep);
// Exchanges the first and third byte; in place when a row starts at the same
// address on both sides with equal pixel steps.
void SwapRedBlueRows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                     int32_t destinationRowStep, int sourcePixelStep, int destinationPixelStep);
// Index n takes the palette's triple n; an index beyond the palette's
// colours (or no palette) gives black.
void PaletteToRgbRows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                      int32_t destinationRowStep, int sourcePixelStep, int destinationPixelStep,
                      const ColorTripleArray* palette);
// Packed bits (first pixel in the top bit) to 255 for set and 0 for clear.
void UnpackBilevelRows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                       int32_t destinationRowStep, int destinationPixelStep);
// Consecutive bytes above 128 become set bits; a short last byte is filled
// with 0 bits.
void PackBilevelRows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                     int32_t destinationRowStep);
// Hue (0 .. 251 in six sectors of 42), saturation and value bytes.
void RgbToHsvRows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                  int32_t destinationRowStep, int sourcePixelStep, int destinationPixelStep);
void HsvToRgbRows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                  int32_t destinationRowStep, int sourcePixelStep, int destinationPixelStep);
// A 16-bit word (R >> 3) x 1024 + (G >> 3) x 32 + (B >> 3) per pixel.
void RgbTo555Rows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                  int32_t destinationRowStep, int sourcePixelStep, int destinationPixelStep);
