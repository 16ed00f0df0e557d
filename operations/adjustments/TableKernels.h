// The pixel loops of the look-up-table adjustments, shared by the tile pass
// of RemapOperation and the display-time preview: each works on `count`
// pixels `stride` bytes apart, from a pointer to the first colour byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "imaging/convert/ColorModelRows.h"

namespace table_kernels {

// One table on every byte of a run.
inline void MapBytes(uint8_t* p, size_t count, const uint8_t* t)
{
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        p[i] = t[p[i]];
        p[i + 1] = t[p[i + 1]];
        p[i + 2] = t[p[i + 2]];
        p[i + 3] = t[p[i + 3]];
        p[i + 4] = t[p[i + 4]];
        p[i + 5] = t[p[i + 5]];
        p[i + 6] = t[p[i + 6]];
        p[i + 7] = t[p[i + 7]];
    }
    for (; i < count; ++i)
        p[i] = t[p[i]];
}

// A table per channel: byte c of each pixel through table c.
inline void MapChannels3(uint8_t* p, size_t count, int stride, const uint8_t* t0, const uint8_t* t1,
                         const uint8_t* t2)
{
    for (size_t i = 0; i < count; ++i, p += stride) {
        p[0] = t0[p[0]];
        p[1] = t1[p[1]];
        p[2] = t2[p[2]];
    }
}

inline void MapChannels4(uint8_t* p, size_t count, int stride, const uint8_t* const t[4])
{
    for (size_t i = 0; i < count; ++i, p += stride) {
        p[0] = t[0][p[0]];
        p[1] = t[1][p[1]];
        p[2] = t[2][p[2]];
        p[3] = t[3][p[3]];
    }
}

inline int Luminance(const uint8_t* rgb) { return (77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2]) >> 8; }

// The table on each pixel's luminance; the pixel becomes that grey.
inline void MapLuminance(uint8_t* p, size_t count, int stride, const uint8_t* t)
{
    for (size_t i = 0; i < count; ++i, p += stride)
        p[0] = p[1] = p[2] = t[Luminance(p)];
}

// The chroma of each pixel scaled by the two factors (1/256), pulled
// towards the grey of the same luminance where it leaves the RGB range.
inline void ScaleChroma(uint8_t* p, size_t count, int stride, int factor1, int factor2)
{
    const int n = static_cast<int>(count);
    ConvertRgbToLumaChromaRow(n, stride, p, p + 1, p + 2, stride, p, p + 1, p + 2);
    ScaleChromaWithinGamutRow(n, stride, nullptr, p, p + 1, p + 2, factor1, factor2);
    ConvertLumaChromaToRgbRow(n, stride, p, p + 1, p + 2, stride, p, p + 1, p + 2);
}

// Hue, saturation and value each through their table.
inline void MapHsv(uint8_t* p, size_t count, int stride, const uint8_t* th, const uint8_t* ts, const uint8_t* tv)
{
    for (size_t i = 0; i < count; ++i, p += stride) {
        uint8_t h, s, v;
        RgbToHsvPixel(p[0], p[1], p[2], &h, &s, &v);
        HsvToRgbPixel(th[h], ts[s], tv[v], &p[0], &p[1], &p[2]);
    }
}

// t'[i] = 255 - t[255 - i]: a table given in the sense of RGB values made
// to act on ink amounts.
inline void InvertedSense(uint8_t* out, const uint8_t* t)
{
    for (int i = 0; i < 256; ++i)
        out[i] = static_cast<uint8_t>(255 - t[255 - i]);
}

} // namespace table_kernels
