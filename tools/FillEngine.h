// The fill engine of the bucket and gradient tools (and the text tool's
// rendering): fills the selection rectangle of one image plane, band by
// band through a region buffer that writes back through the selection
// mask, with the foreground or background colour, a tint of the
// foreground, the captured pattern, or a linear or radial gradient.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

struct ImagePlaneDescriptor;

// Fill codes.
constexpr int16_t kFillForeground = 5170;
constexpr int16_t kFillBackground = 5171;
constexpr int16_t kFillTint = 5172;
constexpr int16_t kFillPattern = 5173;
constexpr int16_t kFillLinearGradient = 5174;
constexpr int16_t kFillRadialGradient = 5175;

// Colour models of the gradients: RGB, hue decreasing, hue increasing.
constexpr int16_t kGradientModelRgb = 20751;
constexpr int16_t kGradientModelHueDown = 20752;
constexpr int16_t kGradientModelHueUp = 20753;

constexpr int16_t kFillNoPattern = -7024;

// The midpoint percentage of the gradients (1..99; others are held to it),
// shared by the gradient tool, its options and the fills. Starts at 50.
void SetGradientMidpoint(int midpoint);
int GetGradientMidpoint();

// Fills the plane's selection rectangle. `start` and `end` (image
// coordinates of the plane) and the colour model are read only by the
// gradient codes. The channel code is that of GetOperationChannelCode: 129
// one channel, 135 RGB, 143 four channels, a lower code one channel of a
// colour plane, 128 the selection mask itself. Colours are four bytes: red,
// green, blue, spare; or C, M, Y, K; or the value in the first byte.
// 0; the progress window's cancel status; -7001 when the region buffer or
// the tint ramp cannot be had or a band cannot be read or written; -7024
// (reported) when the plane's depth has no captured pattern.
int16_t FillPlaneRect(const ImagePlaneDescriptor* plane, int16_t fillCode, const ShortPoint* start,
                      const ShortPoint* end, int16_t colourModel, uint16_t channelCode, const uint8_t foreground[4],
                      const uint8_t background[4]);

// The integer square root (the largest r with r * r <= value).
uint32_t FillIntegerSqrt(uint64_t value);

// The position (0..256) of a pixel at distance `d` along a gradient of
// length `length` with the midpoint percentage; both in the same fixed
// point. Exposed for the tests of the midpoint's placement.
int GradientPosition(int64_t d, int64_t length, int midpoint);
