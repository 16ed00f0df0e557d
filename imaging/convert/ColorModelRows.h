// Colour models of the pixel views: HSV with hue 0 .. 251 in six sectors of
// 42 (red 0, green 84, blue 168), and luminance with two chroma bytes around
// 128. The row calls work on separate strided rows (steps in bytes); the
// pixel calls on one pixel, with the same integer formulas.
#pragma once

#include <cstdint>

// Shared by the per-pixel conversions below.
namespace colour_detail {

// Division rounding towards minus infinity, as the chroma formulas use.
inline int64_t FloorDiv65536(int64_t value) { return value >> 16; }

// Reciprocals that make x / d exact for every x below 2^24 and d of 1 .. 255,
// so the per-pixel divisions become multiplications.
struct Reciprocals {
    uint64_t m[256];
    constexpr Reciprocals() : m()
    {
        for (int d = 1; d < 256; ++d)
            m[d] = ((uint64_t{1} << 32) + static_cast<uint64_t>(d) - 1) / static_cast<uint64_t>(d);
    }
};
inline constexpr Reciprocals kReciprocals;

inline int Divide(int x, int d) { return static_cast<int>((static_cast<uint64_t>(x) * kReciprocals.m[d]) >> 32); }

inline int RoundedHue(int diff, int d)
{
    // (42 x diff +- d / 2) / d truncated, the half taking diff's sign.
    const int magnitude = Divide(42 * (diff < 0 ? -diff : diff) + d / 2, d);
    return diff < 0 ? -magnitude : magnitude;
}

inline constexpr int kChromaA[3] = {18663, -5302, -21647};
inline constexpr int kChromaB[3] = {10623, -11085, 29226};

} // namespace colour_detail

// Per pixel, inline so that the view loops need no call per pixel.
inline void RgbToHsvPixel(uint8_t r, uint8_t g, uint8_t b, uint8_t* h, uint8_t* s, uint8_t* v)
{
    const int max = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const int min = r < g ? (r < b ? r : b) : (g < b ? g : b);
    const int d = max - min;
    const int sat = max == 0 ? 0 : colour_detail::Divide(255 * d + max / 2, max);
    int hue = 0;
    if (sat != 0) {
        if (r == max) {
            hue = colour_detail::RoundedHue(g - b, d);
            if (hue < 0)
                hue += 252;
        } else if (g == max) {
            hue = 84 + colour_detail::RoundedHue(b - r, d);
        } else {
            hue = 168 + colour_detail::RoundedHue(r - g, d);
        }
    }
    *h = static_cast<uint8_t>(hue);
    *s = static_cast<uint8_t>(sat);
    *v = static_cast<uint8_t>(max);
}

inline void HsvToRgbPixel(uint8_t hue, uint8_t sat, uint8_t value, uint8_t* r, uint8_t* g, uint8_t* b)
{
    const int S = sat, V = value;
    if (S == 0) {
        *r = *g = *b = value;
        return;
    }
    const int h = hue >= 252 ? hue - 252 : hue;
    const int f = h % 42;
    const int p = ((255 - S) * V + 128) / 255;
    const int q = ((10710 - f * S) * V + 5355) / 10710;
    const int t = (V * ((f - 42) * S + 10710) + 5355) / 10710;
    int R = V, G = p, B = q;
    switch (h / 42) {
    case 0: R = V, G = t, B = p; break;
    case 1: R = q, G = V, B = p; break;
    case 2: R = p, G = V, B = t; break;
    case 3: R = p, G = q, B = V; break;
    case 4: R = t, G = p, B = V; break;
    default: R = V, G = p, B = q; break;
    }
    *r = static_cast<uint8_t>(R);
    *g = static_cast<uint8_t>(G);
    *b = static_cast<uint8_t>(B);
}

inline void RgbToLumaChromaPixel(uint8_t r, uint8_t g, uint8_t b, uint8_t* y, uint8_t* c1, uint8_t* c2)
{
    const int R = r, B = b;
    const int G = (r == 255 && b == 255 && g == 0) ? 1 : g;
    const int64_t s = 9798 * R + 19235 * G + 3736 * B;
    const int64_t s1 = 16384 * R - 7560 * G - 8825 * B;
    const int64_t s2 = 6641 * R - 16384 * G + 9744 * B;
    *y = static_cast<uint8_t>(colour_detail::FloorDiv65536(2 * s + 32767));
    *c1 = static_cast<uint8_t>(colour_detail::FloorDiv65536(2 * s1 + 32767) + 128);
    *c2 = static_cast<uint8_t>(colour_detail::FloorDiv65536(2 * s2 + 32767) + 128);
}

inline void LumaChromaToRgbPixel(uint8_t y, uint8_t c1, uint8_t c2, uint8_t* r, uint8_t* g, uint8_t* b)
{
    const int64_t e = 16384 * static_cast<int64_t>(y);
    const int d1 = c1 - 128, d2 = c2 - 128;
    uint8_t* out[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
        const int64_t s = e + colour_detail::kChromaA[c] * d1 + colour_detail::kChromaB[c] * d2;
        int64_t value = s <= 0 ? 0 : colour_detail::FloorDiv65536(4 * s + 32767);
        *out[c] = static_cast<uint8_t>(value > 255 ? 255 : value);
    }
}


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
// Y = 255 - B, K = 0, and back R = 255 - min(255, C + K). Steps may be
// negative, and a converter reads each pixel whole before it writes it, so
// a run may convert in place: forwards when the pixels narrow, backwards
// from the last pixel when they widen.
using SeparationPixelConverter = void (*)(const uint8_t* in, int inStep, uint8_t* out, int outStep, int count);
void SetSeparationConverters(SeparationPixelConverter cmykToRgb, SeparationPixelConverter rgbToCmyk);
void ConvertCmykPixelsToRgb(const uint8_t* cmyk, int inStep, uint8_t* rgb, int outStep, int count);
void ConvertRgbPixelsToCmyk(const uint8_t* rgb, int inStep, uint8_t* cmyk, int outStep, int count);
void ConvertRgbToCmykPlanar(int count, int inStep, const uint8_t* r, const uint8_t* g, const uint8_t* b, int outStep,
                            uint8_t* c, uint8_t* m, uint8_t* y, uint8_t* k);
void ConvertCmykToRgbPlanar(int count, int inStep, const uint8_t* c, const uint8_t* m, const uint8_t* y,
                            const uint8_t* k, int outStep, uint8_t* r, uint8_t* g, uint8_t* b);
