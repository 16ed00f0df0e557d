/*
 * Builds and edits 256-entry byte tables for level adjustments, and keeps a small random generator
 * whose seed is shared by its callers. The line and curve fillers work from end entries already in
 * the table, so those are set first. Some builders overwrite the table while others adjust what it
 * holds and need it filled beforehand.
 */
#include "operations/adjustments/AdjustmentTables.h"

#include <algorithm>
#include <cstring>

#include "imaging/display/ScreenPalettes.h"

namespace {

constexpr uint16_t kRandomSeedStart = 131;
uint16_t g_randomSeed16 = kRandomSeedStart;

int Entry(int i) { return std::clamp(i, 0, 255); }

void ApplyBump(uint8_t* table, int peakIndex, int peak, bool add)
{
    uint8_t bump[256] = {};
    bump[peakIndex] = static_cast<uint8_t>(std::clamp(peak, 0, 255));
    // Both control points sit at peak height, so the hump rises fast, levels off around
    // `peakIndex` and drops towards 255. For index 64 and peak 32 the first point set is entry 16,
    // at 24.
    SmoothCurveSegment(bump, 0, 0, bump[peakIndex], peakIndex);
    SmoothCurveSegment(bump, peakIndex, 255, bump[peakIndex], 255);
    if (add)
        AddTables(table, bump, 0, 255);
    else
        SubtractTables(table, bump, 0, 255);
}

} // namespace

void FillIdentityRamp(uint8_t* table, int first, int last)
{
    for (int i = first; i <= last; ++i)
        table[i] = static_cast<uint8_t>(i);
}

// Halves the span repeatedly: recursion takes the left half, the loop the right. With 0 at entry 0
// and 100 at entry 4, entries 1 to 3 become 25, 50 and 75.
void FillLinearSegment(uint8_t* table, int a, int b)
{
    a = Entry(a);
    b = Entry(b);
    while (a + 1 < b) {
        const int m = (a + b + 1) >> 1;
        table[m] = static_cast<uint8_t>((table[a] + table[b] + 1) >> 1);
        FillLinearSegment(table, a, m);
        a = m;
    }
}

// Splits a quadratic Bezier curve at its middle, with ends at entries `x0` and `x2` and control
// point (`x1`, `y1`); the left half recurses and the loop goes on with the right.
void SmoothCurveSegment(uint8_t* table, int x0, int x1, int y1, int x2)
{
    while (x0 + 1 < x2) {
        const int m = (x0 + 2 * x1 + x2) >> 2;
        table[m] = static_cast<uint8_t>((table[x0] + 2 * y1 + table[x2]) >> 2);
        SmoothCurveSegment(table, x0, (x0 + x1) >> 1, (y1 + table[x0]) >> 1, m);
        const int nextX1 = (x1 + x2) >> 1, nextY1 = (y1 + table[x2]) >> 1;
        x0 = m;
        x1 = nextX1;
        y1 = nextY1;
    }
}

void AddToTableRange(uint8_t* table, int first, int last, int delta)
{
    for (int i = Entry(first); i <= Entry(last); ++i)
        table[i] = static_cast<uint8_t>(std::clamp(table[i] + delta, 0, 255));
}

void BuildStepTable(uint8_t* table, int n, const uint8_t* values)
{
    if (n < 2)
        return;
    // Three values get 85 entries each and entry 255 repeats the last. Above 256 values the run is
    // 0 and the last value fills the table.
    const int run = 256 / n;
    int at = 0;
    for (int k = 0; k < n && run > 0; ++k)
        for (int j = 0; j < run; ++j)
            table[at++] = values[k];
    while (at < 256)
        table[at++] = values[n - 1];
}

void InvertTableRange(uint8_t* table, int first, int last)
{
    for (int i = Entry(first); i <= Entry(last); ++i)
        table[i] = static_cast<uint8_t>(255 - table[i]);
}

void BuildTentTable(uint8_t* table, int a, int b)
{
    a = Entry(a);
    b = Entry(b);
    const int m = (a + b + 1) >> 1;
    table[a] = 0;
    table[m] = 255;
    // Written after the peak, so that for neighbouring `a` and `b`, where `m` equals `b`, the end
    // stays 0.
    table[b] = 0;
    FillLinearSegment(table, a, m);
    FillLinearSegment(table, m, b);
}

void AddTables(uint8_t* table, const uint8_t* other, int first, int last)
{
    for (int i = Entry(first); i <= Entry(last); ++i)
        table[i] = static_cast<uint8_t>(std::min(table[i] + other[i], 255));
}

void SubtractTables(uint8_t* table, const uint8_t* other, int first, int last)
{
    for (int i = Entry(first); i <= Entry(last); ++i)
        table[i] = static_cast<uint8_t>(other[i] < table[i] ? table[i] - other[i] : 0);
}

void BuildBrightnessContrastTable(uint8_t* table, int brightness, int contrast)
{
    // A slope of 32 changes nothing, as the product is shifted right by 5. Contrast 8 gives 64,
    // doubling the distance from 127; -16 gives 16, halving it.
    const int slope = (contrast > 0 ? (contrast + 8) * 16 : contrast * 4 + 128) >> 2;
    for (int i = 0; i < 256; ++i) {
        const int e = (((table[i] - 127) * slope) >> 5) + brightness * 4 + 127;
        table[i] = static_cast<uint8_t>(std::clamp(e, 0, 255));
    }
}

void BuildThreeRangeTable(uint8_t* table, int shadows, int midtones, int highlights)
{
    if (shadows != 0)
        ApplyBump(table, 64, shadows > 0 ? 32 * shadows / 100 : 128 * shadows / -100, shadows > 0);
    if (midtones != 0)
        ApplyBump(table, 128, midtones > 0 ? 64 * midtones / 100 : 64 * midtones / -100, midtones > 0);
    if (highlights != 0)
        ApplyBump(table, 192, highlights > 0 ? 128 * highlights / 100 : 32 * highlights / -100, highlights > 0);
}

void BuildContrastRamp(uint8_t* table, int brightness, int contrast)
{
    // Beyond +-255 there is nothing left to clip.
    const int c = std::clamp(contrast, -255, 255);
    if (c >= 0) {
        std::memset(table, 0, static_cast<size_t>(c) + 1);
        std::memset(table + (255 - c), 255, static_cast<size_t>(c) + 1);
        FillLinearSegment(table, c, 255 - c);
    } else {
        // At -100 the ramp runs from 100 to 155; below -127 it slopes down, and -255 gives a full
        // negative.
        table[0] = static_cast<uint8_t>(-c);
        table[255] = static_cast<uint8_t>(255 + c);
        FillLinearSegment(table, 0, 255);
    }
    AddToTableRange(table, 0, 255, brightness);
}

int16_t NextRandom16()
{
    // The product wraps to 16 bits: the starting seed 131 gives 49692, returned as -15844.
    g_randomSeed16 = static_cast<uint16_t>(g_randomSeed16 * 9353u + 4097u);
    return static_cast<int16_t>(g_randomSeed16);
}

uint16_t GetRandomSeed16() { return g_randomSeed16; }

void SetRandomSeed16(uint16_t seed) { g_randomSeed16 = seed; }

void SwapRedBlue(uint8_t* pixels, uint16_t count)
{
    for (uint32_t i = 0; i < count; ++i, pixels += 3)
        std::swap(pixels[0], pixels[2]);
}

void EndPreviewPalette() { EndPalettePreview(); }
