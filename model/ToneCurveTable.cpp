#include "model/ToneCurveTable.h"

#include <cstdlib>
#include <new>

#include "services/Status.h"

namespace {

uint8_t* g_toneTable = nullptr;

// The shadow lift of output kinds 0, 4, 5 and 6 in percent.
constexpr int kShadowLiftPercent = 35;

// Fills curve[x0..x1] along the quadratic Bezier curve from (x0, curve[x0])
// through the control point (xc, yc) to (x1, curve[x1]).
void FillCurveSegment(uint8_t* curve, int x0, int xc, int yc, int x1)
{
    const double y0 = curve[x0];
    const double y1 = curve[x1];
    // Fine enough that no column between the knots is stepped over.
    constexpr int kSteps = 2048;
    for (int s = 0; s <= kSteps; ++s) {
        const double t = static_cast<double>(s) / kSteps;
        const double u = 1.0 - t;
        const double x = u * u * x0 + 2 * u * t * xc + t * t * x1;
        const double y = u * u * y0 + 2 * u * t * yc + t * t * y1;
        const int xi = static_cast<int>(x + 0.5);
        if (xi > x0 && xi < x1)
            curve[xi] = static_cast<uint8_t>(y < 0 ? 0 : (y > 255 ? 255 : static_cast<int>(y + 0.5)));
    }
}

int StepForKind(int16_t level, int16_t kind)
{
    static constexpr int kPhoto[4] = {5, 10, 15, 20};
    static constexpr int kScreen[4] = {15, 30, 35, 40};
    static constexpr int kOther[4] = {0, 15, 20, 25};
    const int index = level < 0 ? 0 : (level > 3 ? 3 : level);
    if (kind == 0 || kind == 4 || kind == 5 || kind == 6)
        return kPhoto[index];
    if (kind == 1)
        return kScreen[index];
    return kOther[index];
}

} // namespace

void BuildToneBumpTable(uint8_t* table, int16_t amount, int16_t darken)
{
    const int signedAmount = darken ? amount : -amount;
    const int b = static_cast<uint8_t>(std::abs(signedAmount) * 255 / 100);
    uint8_t h[256] = {};
    h[128] = static_cast<uint8_t>(b);
    if (b != 0) {
        if (signedAmount >= 0) {
            FillCurveSegment(h, 0, (b + b / 2) > 255 ? 255 : b + b / 2, b, 128);
            FillCurveSegment(h, 128, 255 - b, b, 255);
        } else {
            FillCurveSegment(h, 0, b, b, 128);
            FillCurveSegment(h, 128, (255 - b / 2 - b) < 0 ? 0 : 255 - b / 2 - b, b, 255);
        }
    }
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(signedAmount >= 0 ? i - h[i] : i + h[i]);
}

int16_t BuildToneCurveTable(int16_t level, int16_t outputKind, int16_t invert, int16_t darken)
{
    if (g_toneTable == nullptr) {
        g_toneTable = new (std::nothrow) uint8_t[256];
        if (g_toneTable == nullptr)
            return kStatusOutOfMemory;
    }
    BuildToneBumpTable(g_toneTable, static_cast<int16_t>(StepForKind(level, outputKind)), darken);
    if (outputKind == 0 || outputKind == 4 || outputKind == 5 || outputKind == 6) {
        const int b = kShadowLiftPercent * 255 / 100;
        uint8_t s[256] = {};
        s[96] = s[128] = static_cast<uint8_t>(b);
        FillCurveSegment(s, 0, 0, b, 96);
        for (int x = 97; x < 128; ++x)
            s[x] = static_cast<uint8_t>(b);
        FillCurveSegment(s, 128, 255 - b, b, 255);
        for (int i = 0; i < 256; ++i) {
            const int lifted = i + s[i];
            g_toneTable[i] = g_toneTable[lifted > 255 ? 255 : lifted];
        }
    }
    if (invert)
        for (int i = 0; i < 256; ++i)
            g_toneTable[i] = static_cast<uint8_t>(255 - g_toneTable[i]);
    return 0;
}

void ApplyToneCurveTable(uint8_t* bytes, uint32_t count)
{
    if (g_toneTable == nullptr || bytes == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = g_toneTable[bytes[i]];
}

void FreeToneCurveTable()
{
    delete[] g_toneTable;
    g_toneTable = nullptr;
}

const uint8_t* GetToneCurveTable() { return g_toneTable; }
