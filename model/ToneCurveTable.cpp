/*
 * Builds a curve in one shared 256-byte table and maps samples through it. A build writes the bump
 * first, then for some output kinds re-reads it through a shadow lift, and inverts last, so each
 * step works on the result of the one before. Applying needs an earlier build; without one the
 * samples pass unchanged.
 */
#include "model/ToneCurveTable.h"

#include <cstdlib>
#include <new>

#include "model/CurveSegment.h"
#include "services/Status.h"

namespace {

// Owned here and rewritten in place by a rebuild, so a pointer from GetToneCurveTable sees the new
// curve but dangles after FreeToneCurveTable.
uint8_t* g_toneTable = nullptr;

// The shadow lift of output kinds 0, 4, 5 and 6 in percent.
constexpr int kShadowLiftPercent = 35;

int StepForKind(int16_t level, int16_t kind)
{
    static constexpr int kPhoto[4] = {5, 10, 15, 20};
    static constexpr int kScreen[4] = {15, 30, 35, 40};
    static constexpr int kOther[4] = {0, 15, 20, 25};
    // Levels outside 0 to 3 are clamped: -2 reads entry 0 and 7 reads entry 3.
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
    // From here on the sign carries the direction: negative lightens.
    if (!darken)
        amount = static_cast<int16_t>(-amount);
    // An amount of 15 gives b = 38 and half = 19, both rounded down.
    const auto b = static_cast<uint8_t>(std::abs(amount) * 255 / 100);
    const auto half = static_cast<uint8_t>(b >> 1);
    uint8_t h[256] = {};
    h[128] = b;
    if (amount >= 0) {
        FillCurveSegment(h, 0, static_cast<uint8_t>(b + half), b, 128);
        FillCurveSegment(h, 128, static_cast<uint8_t>(255 - b), b, 255);
    } else {
        FillCurveSegment(h, 0, b, b, 128);
        FillCurveSegment(h, 128, static_cast<uint8_t>(255 - half - b), b, 255);
    }
    // The cast wraps rather than clamps, so h[i] must not exceed i when darkening, nor 255 - i
    // when lightening.
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(amount >= 0 ? i - h[i] : i + h[i]);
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
        // Shadows rise steeply, stay level from 96 to 128 and fall back to
        // the identity at 255; every lifted index is at least its own, so
        // the composition runs in place.
        const auto b = static_cast<uint8_t>(kShadowLiftPercent * 255 / 100);
        uint8_t s[256] = {};
        s[96] = s[128] = b;
        FillCurveSegment(s, 0, 0, b, 96);
        FillCurveSegment(s, 96, 96, b, 128);
        FillCurveSegment(s, 128, static_cast<uint8_t>(255 - b), b, 255);
        // The lift moves the index, not the output: with b = 89, entry 96 takes the bump's value
        // at 185. Going upward reads only entries not yet replaced.
        for (int i = 0; i < 256; ++i)
            g_toneTable[i] = g_toneTable[static_cast<uint8_t>(i + s[i])];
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
