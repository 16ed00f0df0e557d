// One colour between RGB or CMYK and hue, saturation and brightness as the
// colour pickers and the automatic colour fix show them: hue 0..360,
// saturation and brightness 0..100. They go through the engine's HSV (hue
// 0..251 in six sectors of 42, saturation and value 0..255), so a colour
// converted there and back lands on the nearest of the engine's steps.
//
//   int16_t h, s, b;
//   HsbFromRgb(255, 0, 0, &h, &s, &b);   // 0, 100, 100
//   uint8_t r, g, bl;
//   RgbFromHsb(120, 100, 100, &r, &g, &bl);
#pragma once

#include <cstdint>

void HsbFromRgb(uint8_t red, uint8_t green, uint8_t blue, int16_t* hue, int16_t* saturation, int16_t* brightness);
void RgbFromHsb(int16_t hue, int16_t saturation, int16_t brightness, uint8_t* red, uint8_t* green, uint8_t* blue);
// Four-channel colours pass through the print separation conversions.
void HsbFromCmyk(uint8_t cyan, uint8_t magenta, uint8_t yellow, uint8_t black, int16_t* hue, int16_t* saturation,
                 int16_t* brightness);
void CmykFromHsb(int16_t hue, int16_t saturation, int16_t brightness, uint8_t* cyan, uint8_t* magenta,
                 uint8_t* yellow, uint8_t* black);

// The steps of the two conversions apart, for passes over many pixels that
// convert with the engine's HSV rows and map the bytes through tables.
int16_t HueFromEngineHue(uint8_t h);
int16_t PercentFromEngineByte(uint8_t v);
uint8_t EngineHueFromHue(int16_t hue);
uint8_t EngineByteFromPercent(int16_t percent);

// One colour between RGB and CMYK through the print separation conversions
// (so the answers follow the print settings, and a round trip need not give
// the start colour back), and between RGB and CMY as plain complements.
void CmykFromRgb(uint8_t red, uint8_t green, uint8_t blue, uint8_t* cyan, uint8_t* magenta, uint8_t* yellow,
                 uint8_t* black);
void RgbFromCmyk(uint8_t cyan, uint8_t magenta, uint8_t yellow, uint8_t black, uint8_t* red, uint8_t* green,
                 uint8_t* blue);
void CmyFromRgb(uint8_t red, uint8_t green, uint8_t blue, uint8_t* cyan, uint8_t* magenta, uint8_t* yellow);
void RgbFromCmy(uint8_t cyan, uint8_t magenta, uint8_t yellow, uint8_t* red, uint8_t* green, uint8_t* blue);
