// Colour models of the pixel views: HSV with hue 0 .. 251 in six sectors of
// 42 (red 0, green 84, blue 168), and luminance with two chroma bytes around
// 128. The row calls work on separate strided rows (steps in bytes); the
// pixel calls on one pixel, with the same integer formulas.
#pragma once

#include <cstdint>

void RgbToHsvPixel(uint8_t r, uint8_t g, uint8_t b, uint8_t* h, uint8_t* s, uint8_t* v);
void HsvToRgbPixel(uint8_t h, uint8_t s, uint8_t v, uint8_t* r, uint8_t* g, uint8_t* b);
void RgbToLumaChromaPixel(uint8_t r, uint8_t g, uint8_t b, uint8_t* y, uint8_t* c1, uint8_t* c2);
void LumaChromaToRgbPixel(uint8_t y, uint8_t c1, uint8_t c2, uint8_t* r, uint8_t* g, uint8_t* b);

void ConvertRgbToHsvRow(int count, int inStep, const uint8_t* r, const uint8_t* g, const uint8_t* b, int outStep,
                        uint8_t* h, uint8_t* s, uint8_t* v);
void ConvertHsvToRgbRow(int count, int inStep, const uint8_t* h, const uint8_t* s, const uint8_t* v, int outStep,
                        uint8_t* r, uint8_t* g, uint8_t* b);
void ConvertRgbToLumaChromaRow(int count, int inStep, const uint8_t* r, const uint8_t* g, const uint8_t* b,
                               int outStep, uint8_t* y, uint8_t* c1, uint8_t* c2);
void ConvertLumaChromaToRgbRow(int count, int inStep, const uint8_t* y, const uint8_t* c1, const uint8_t* c2,
                               int outStep, uint8_t* r, uint8_t* g, uint8_t* b);
// Shrinks the chroma of every pixel (every pixel whose mask byte is not 0
// when a mask row is given) by the two scales in 1/256, then further where a
// channel would leave 0 .. 255, towards the grey of the same luminance. The
// chroma rows are changed in place; the luminance row is not.
void ScaleChromaWithinGamutRow(int count, int step, const uint8_t* mask, const uint8_t* luma, uint8_t* chroma1,
                               uint8_t* chroma2, int scale1, int scale2);
// 256 (luminance, chroma 1, chroma 2) triples: luminance i x 256 / range
// (rounded, at most 255), the chroma values scaled into the gamut.
void BuildTintRamp(uint8_t* table, uint8_t chroma1, uint8_t chroma2, int chromaScale, int range);

// Four-channel pixels to and from RGB through the print separation
// conversions installed by printing; until then C = 255 - R, M = 255 - G,
// Y = 255 - B, K = 0, and back R = 255 - min(255, C + K).
using SeparationPixelConverter = void (*)(const uint8_t* in, int inStep, uint8_t* out, int outStep, int count);
void SetSeparationConverters(SeparationPixelConverter cmykToRgb, SeparationPixelConverter rgbToCmyk);
void ConvertCmykPixelsToRgb(const uint8_t* cmyk, int inStep, uint8_t* rgb, int outStep, int count);
void ConvertRgbPixelsToCmyk(const uint8_t* rgb, int inStep, uint8_t* cmyk, int outStep, int count);
void ConvertRgbToCmykPlanar(int count, int inStep, const uint8_t* r, const uint8_t* g, const uint8_t* b, int outStep,
                            uint8_t* c, uint8_t* m, uint8_t* y, uint8_t* k);
void ConvertCmykToRgbPlanar(int count, int inStep, const uint8_t* c, const uint8_t* m, const uint8_t* y,
                            const uint8_t* k, int outStep, uint8_t* r, uint8_t* g, uint8_t* b);
