/*
 * Runs the pixel formulas along strided rows, pulls chroma back into the RGB range, and passes
 * CMYK pixels through a replaceable pair of converters. BuildTintRamp fills an interleaved table
 * and then hands it to ScaleChromaWithinGamutRow as three rows with step 3. The CMYK calls, packed
 * and planar, share two process-wide function pointers, so SetSeparationConverters changes the
 * result of all later calls.
 */
#include "imaging/convert/ColorModelRows.h"

namespace {

void DefaultCmykToRgb(const uint8_t* in, int inStep, uint8_t* out, int outStep, int count)
{
    for (int i = 0; i < count; ++i, in += inStep, out += outStep) {
        for (int c = 0; c < 3; ++c) {
            // Black adds to each ink and the sum is capped: C 200 with K 100 gives 300, held at
            // 255, so red becomes 0.
            const int sum = in[c] + in[3];
            out[c] = static_cast<uint8_t>(255 - (sum > 255 ? 255 : sum));
        }
    }
}

void DefaultRgbToCmyk(const uint8_t* in, int inStep, uint8_t* out, int outStep, int count)
{
    for (int i = 0; i < count; ++i, in += inStep, out += outStep) {
        // Read whole before writing, since in place the wider output overlaps the input: pixel 1
        // starts at byte 3 on input and byte 4 on output, so out[0] lands on in[1].
        const uint8_t r = in[0], g = in[1], b = in[2];
        out[0] = static_cast<uint8_t>(255 - r);
        out[1] = static_cast<uint8_t>(255 - g);
        out[2] = static_cast<uint8_t>(255 - b);
        out[3] = 0;
    }
}

// Neither pointer is ever null: they start at the defaults, and the setter puts a default back for
// null. The callers therefore call without a test.
SeparationPixelConverter g_cmykToRgb = DefaultCmykToRgb;
SeparationPixelConverter g_rgbToCmyk = DefaultRgbToCmyk;

} // namespace

void ConvertRgbToHsvRow(int count, int inStep, const uint8_t* r, const uint8_t* g, const uint8_t* b, int outStep,
                        uint8_t* h, uint8_t* s, uint8_t* v)
{
    for (int i = 0; i < count; ++i) {
        uint8_t hh, ss, vv;
        RgbToHsvPixel(r[i * inStep], g[i * inStep], b[i * inStep], &hh, &ss, &vv);
        h[i * outStep] = hh;
        s[i * outStep] = ss;
        v[i * outStep] = vv;
    }
}

void ConvertHsvToRgbRow(int count, int inStep, const uint8_t* h, const uint8_t* s, const uint8_t* v, int outStep,
                        uint8_t* r, uint8_t* g, uint8_t* b)
{
    for (int i = 0; i < count; ++i) {
        uint8_t rr, gg, bb;
        HsvToRgbPixel(h[i * inStep], s[i * inStep], v[i * inStep], &rr, &gg, &bb);
        r[i * outStep] = rr;
        g[i * outStep] = gg;
        b[i * outStep] = bb;
    }
}

void ConvertRgbToLumaChromaRow(int count, int inStep, const uint8_t* r, const uint8_t* g, const uint8_t* b,
                               int outStep, uint8_t* y, uint8_t* c1, uint8_t* c2)
{
    for (int i = 0; i < count; ++i) {
        uint8_t yy, a, bb;
        RgbToLumaChromaPixel(r[i * inStep], g[i * inStep], b[i * inStep], &yy, &a, &bb);
        y[i * outStep] = yy;
        c1[i * outStep] = a;
        c2[i * outStep] = bb;
    }
}

void ConvertLumaChromaToRgbRow(int count, int inStep, const uint8_t* y, const uint8_t* c1, const uint8_t* c2,
                               int outStep, uint8_t* r, uint8_t* g, uint8_t* b)
{
    for (int i = 0; i < count; ++i) {
        uint8_t rr, gg, bb;
        LumaChromaToRgbPixel(y[i * inStep], c1[i * inStep], c2[i * inStep], &rr, &gg, &bb);
        r[i * outStep] = rr;
        g[i * outStep] = gg;
        b[i * outStep] = bb;
    }
}

void ScaleChromaWithinGamutRow(int count, int step, const uint8_t* mask, const uint8_t* luma, uint8_t* chroma1,
                               uint8_t* chroma2, int scale1, int scale2)
{
    for (int i = 0; i < count; ++i) {
        const int at = i * step;
        if (mask && mask[at] == 0)
            continue;
        // Luminance in units of 1/16384, the scale of the chroma coefficients, so full white is
        // 255 x 16384 = 4177920.
        const int64_t e = 16384 * static_cast<int64_t>(luma[at]);
        // The shift rounds down, also below zero: scale 128 turns an offset of 100 into 50, but -1
        // into -1 rather than 0.
        int64_t c1 = (static_cast<int64_t>(scale1) * (chroma1[at] - 128)) >> 8;
        int64_t c2 = (static_cast<int64_t>(scale2) * (chroma2[at] - 128)) >> 8;
        // Red, green and blue are checked in turn, each with the chroma already reduced for the
        // channels before it. Both chroma values shrink by the same factor, which keeps their
        // proportion apart from rounding.
        for (int c = 0; c < 3; ++c) {
            const int64_t h = colour_detail::kChromaA[c] * c1 + colour_detail::kChromaB[c] * c2;
            const int64_t magnitude = h < 0 ? -h : h;
            // -1 marks a channel that fits. 0 is a real factor: at luminance 0 or 255 there is no
            // room on one side, and the chroma is removed.
            int64_t k = -1;
            // The upper limit matches the rounding in LumaChromaToRgbPixel, where a sum of 4186112
            // still gives 255 and 4186113 gives 256.
            if (e + h >= 4186113)
                k = (4177920 - e) / (magnitude / 32767 + 1);
            else if (e + h < -8192)
                k = e / (magnitude / 32767 + 1);
            if (k >= 0) {
                c1 = colour_detail::FloorDiv65536(2 * c1 * k + 32767);
                c2 = colour_detail::FloorDiv65536(2 * c2 * k + 32767);
            }
        }
        // Scales above 256 may push chroma past a byte: it stays at the edge.
        c1 += 128;
        c2 += 128;
        chroma1[at] = static_cast<uint8_t>(c1 < 0 ? 0 : (c1 > 255 ? 255 : c1));
        chroma2[at] = static_cast<uint8_t>(c2 < 0 ? 0 : (c2 > 255 ? 255 : c2));
    }
}

void BuildTintRamp(uint8_t* table, uint8_t chroma1, uint8_t chroma2, int chromaScale, int range)
{
    // Avoids a division by zero; with range 1 every entry after the first has luminance 255.
    if (range < 1)
        range = 1;
    for (int i = 0; i < 256; ++i) {
        // Half the range is added to round: with range 100, entry 50 gives 12850 / 100 = 128, and
        // entry 100 gives 256, capped to 255 below.
        const int luminance = (range / 2 + 256 * i) / range;
        table[3 * i] = static_cast<uint8_t>(luminance > 255 ? 255 : luminance);
        table[3 * i + 1] = chroma1;
        table[3 * i + 2] = chroma2;
    }
    // Runs after the fill because the gamut limit of each entry depends on its final luminance.
    // The null mask includes all 256 entries.
    ScaleChromaWithinGamutRow(256, 3, nullptr, table, table + 1, table + 2, chromaScale, chromaScale);
}

void SetSeparationConverters(SeparationPixelConverter cmykToRgb, SeparationPixelConverter rgbToCmyk)
{
    // Each direction is set on its own, so a null restores the default for that one only.
    g_cmykToRgb = cmykToRgb ? cmykToRgb : DefaultCmykToRgb;
    g_rgbToCmyk = rgbToCmyk ? rgbToCmyk : DefaultRgbToCmyk;
}

void ConvertCmykPixelsToRgb(const uint8_t* cmyk, int inStep, uint8_t* rgb, int outStep, int count)
{
    g_cmykToRgb(cmyk, inStep, rgb, outStep, count);
}

void ConvertRgbPixelsToCmyk(const uint8_t* rgb, int inStep, uint8_t* cmyk, int outStep, int count)
{
    g_rgbToCmyk(rgb, inStep, cmyk, outStep, count);
}

void ConvertRgbToCmykPlanar(int count, int inStep, const uint8_t* r, const uint8_t* g, const uint8_t* b, int outStep,
                            uint8_t* c, uint8_t* m, uint8_t* y, uint8_t* k)
{
    for (int i = 0; i < count; ++i) {
        // The converters take interleaved pixels, so each planar pixel is packed, converted with a
        // count of 1 and spread out again. This costs one indirect call per pixel.
        const uint8_t rgb[3] = {r[i * inStep], g[i * inStep], b[i * inStep]};
        uint8_t out[4];
        g_rgbToCmyk(rgb, 3, out, 4, 1);
        c[i * outStep] = out[0];
        m[i * outStep] = out[1];
        y[i * outStep] = out[2];
        k[i * outStep] = out[3];
    }
}

void ConvertCmykToRgbPlanar(int count, int inStep, const uint8_t* c, const uint8_t* m, const uint8_t* y,
                            const uint8_t* k, int outStep, uint8_t* r, uint8_t* g, uint8_t* b)
{
    for (int i = 0; i < count; ++i) {
        // The packing order C, M, Y, K is the one the converters index by; black must be the
        // fourth byte.
        const uint8_t cmyk[4] = {c[i * inStep], m[i * inStep], y[i * inStep], k[i * inStep]};
        uint8_t out[3];
        g_cmykToRgb(cmyk, 4, out, 3, 1);
        r[i * outStep] = out[0];
        g[i * outStep] = out[1];
        b[i * outStep] = out[2];
    }
}
