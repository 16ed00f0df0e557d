#include "operations/adjustments/AdjustmentTables.h"

#include <algorithm>
#include <cstring>

namespace {

// A quadratic from (x0, table[x0]) to (x2, table[x2]) with control point
// (x1, y1), drawn by halving.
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

void ApplyBump(uint8_t* table, int peakIndex, int peak, bool add)
{
    uint8_t bump[256] = {};
    bump[peakIndex] = static_cast<uint8_t>(std::clamp(peak, 0, 255));
    SmoothCurveSegment(bump, 0, 0, bump[peakIndex], peakIndex);
    SmoothCurveSegment(bump, peakIndex, 255, bump[peakIndex], 255);
    for (int i = 0; i < 256; ++i)
        table[i] = add ? static_cast<uint8_t>(std::min(table[i] + bump[i], 255))
                       : static_cast<uint8_t>(bump[i] < table[i] ? table[i] - bump[i] : 0);
}

} // namespace

void FillIdentityRamp(uint8_t* table, int first, int last)
{
    for (int i = first; i <= last; ++i)
        table[i] = static_cast<uint8_t>(i);
}

void BuildBrightnessContrastTable(uint8_t* table, int brightness, int contrast)
{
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

void OffsetTableEntries(uint8_t* table, int first, int last, int offset)
{
    for (int i = first; i <= last; ++i)
        table[i] = static_cast<uint8_t>(std::clamp(table[i] + offset, 0, 255));
}
