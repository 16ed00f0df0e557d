#include "output/SeparationTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/convert/ColorModelRows.h"
#include "operations/adjustments/CurveTable.h"
#include "output/OutputServices.h"
#include "output/SeparationState.h"
#include "platform/win/Memory.h"
#include "services/Status.h"

namespace vl::output {
namespace {

HGLOBAL g_block = nullptr;
uint8_t* g_tables = nullptr;
const OutputSettings* g_settings = nullptr;
// What the conversions read: pointers into the block, and tables derived
// from it that turn a pixel's products, divisions and clamps into look-ups
// (see SeparationState).
SeparationState g_state;
int32_t g_inkTerms[3][3][256];
uint8_t g_removal[3][256][256];
uint8_t g_blackLimits[3][32768];

// One density of a value: 6400 x log10(256 / (256 - i)), truncated.
int16_t Density(int i) { return static_cast<int16_t>(6400.0 * std::log10(256.0 / (256 - i))); }

// The value of a density of j hundredths: 256 - 256 x 10^(-j / 100), truncated.
uint8_t DotValue(int j) { return static_cast<uint8_t>(256.0 - 256.0 * std::pow(10.0, -j / 100.0)); }

// The inverse of a rising curve: 0 and 255 stay, every curve[i] maps back to
// i, and the entries between two neighbours' images follow a smooth curve.
void InvertCurve(const uint8_t* curve, uint8_t* inverse)
{
    std::memset(inverse, 0, 256);
    inverse[255] = 255;
    SetCurveTable(inverse);
    for (int i = 1; i < 255; ++i) {
        inverse[curve[i]] = static_cast<uint8_t>(i);
        SubdivideCurveSegment(curve[i - 1], curve[i], static_cast<uint8_t>(i), curve[i]);
    }
}

// The midtone curve of an amount -100..100: a bump of |amount| x 255 / 100 at
// 128, falling to 0 at both ends, taken from the identity for a positive
// amount and added to it for a negative one. With the flag the bump leans as
// when darkening whatever the sign; without it the amount is turned first.
void MakeBumpCurve(uint8_t* target, int amount, bool flag)
{
    const int b = static_cast<uint8_t>(std::abs(amount) * 255 / 100);
    if (!flag)
        amount = -amount;
    uint8_t bump[256] = {};
    bump[128] = static_cast<uint8_t>(b);
    SetCurveTable(bump);
    SubdivideCurveSegment(0, static_cast<uint8_t>(flag ? b + b / 2 : b), static_cast<uint8_t>(b), 128);
    SubdivideCurveSegment(128, static_cast<uint8_t>(flag ? 255 - b : (255 - (b >> 1)) - b), static_cast<uint8_t>(b),
                          255);
    for (int i = 0; i < 256; ++i)
        target[i] = static_cast<uint8_t>(amount < 0 ? i + bump[i] : i - bump[i]);
}

struct Adjugate {
    int32_t m[3][3];
    int32_t det;
};

Adjugate AdjugateOf(const int16_t p[6])
{
    const int32_t p1 = p[0], p2 = p[1], p3 = p[2], p4 = p[3], p5 = p[4], p6 = p[5];
    Adjugate a{{{10000 - p4 * p5, p2 * p5 - 100 * p1, p1 * p4 - 100 * p2},
                {p6 * p4 - 100 * p3, 10000 - p2 * p6, p3 * p2 - 100 * p4},
                {p3 * p5 - 100 * p6, p1 * p6 - 100 * p5, 10000 - p3 * p1}},
               0};
    a.det = ((10000 - p3 * p1) * 100 + (p4 * p1 - 100 * p2) * p6 + (p3 * p2 - 100 * p4) * p5) / 100;
    return a;
}

// Black generation level, maximum black and midtone come from the settings
// (and so from the settings file); the tables use them within their ranges.
struct TableSettings {
    int level;
    int maxBlack;
    int midtone;
};

TableSettings TableSettingsOf(const OutputSettings& s)
{
    return {std::clamp<int>(s.blackGenerationLevel, 0, 4), std::clamp<int>(s.maxBlackPercent, 50, 100),
            s.printLookChosen ? std::clamp<int>(s.midtoneAdjust, -40, 40) : 0};
}

void StoreInt16(uint8_t* at, int16_t value) { std::memcpy(at, &value, sizeof value); }

// Fills the whole block (all 5,120 bytes) from the settings.
void FillTables(uint8_t* block, const TableSettings& settings, const Adjugate& a)
{
    std::memset(block, 0, kSeparationTablesSize);
    int16_t den[256];
    for (int i = 0; i < 256; ++i) {
        den[i] = Density(i);
        StoreInt16(block + kDensityTable + 2 * i, den[i]);
        block[kDotTable + i] = DotValue(i);
    }

    // Grey balance: lifts the middle tones so that a 50 % neutral comes out
    // with its cyan at 144. 1926 is the density of a 50 % value; like every
    // density it is taken within 0 .. 16320, so that a nearly singular ink
    // set cannot push the value out of a byte.
    const int32_t half = a.det / 2;
    const int32_t v = std::clamp((1926 * (a.m[0][0] + a.m[0][1] + a.m[0][2]) + half) / a.det, 0,
                                 kMaxSeparationDensity);
    const int x = static_cast<int>(256.0 - 256.0 * std::pow(10.0, -v / 6400.0));
    const int s = x < 144 ? 144 - x : 0;
    uint8_t scratch[256] = {};
    scratch[128] = scratch[192] = static_cast<uint8_t>(s);
    SetCurveTable(scratch);
    SubdivideCurveSegment(0, 0, static_cast<uint8_t>(s / 3), 128);
    SubdivideCurveSegment(128, 128, static_cast<uint8_t>(s), 192);
    SubdivideCurveSegment(192, 255, static_cast<uint8_t>(s >> 1), 255);
    uint8_t* gb = block + kGreyBalanceTable;
    for (int i = 0; i < 256; ++i)
        gb[i] = static_cast<uint8_t>(std::min(255, i + scratch[i]));
    InvertCurve(gb, block + kGreyBalanceInverse);

    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            block[kInputCurves + 256 * c + i] = static_cast<uint8_t>(i);

    uint8_t* bkf = block + kFixedBlackCurve;
    bkf[160] = 160;
    bkf[255] = 244;
    SetCurveTable(bkf);
    SubdivideCurveSegment(0, 160, 160, 160);
    SubdivideCurveSegment(160, 244, 244, 255);

    // Black: none at level 0, all of the neutral at level 4, between them a
    // curve that starts later and rises less the lower the level.
    static constexpr int kLevelPercent[5] = {100, 50, 35, 20, 0};
    const int b = kLevelPercent[settings.level] * 255 / 100;
    uint8_t* bk = block + kBlackCurve;
    if (b == 0) {
        for (int i = 0; i < 256; ++i)
            bk[i] = static_cast<uint8_t>(i);
    } else if (b != 255) {
        const auto knee = static_cast<uint8_t>(128 + (b >> 1));
        bk[knee] = 128;
        bk[255] = 255;
        SetCurveTable(bk);
        SubdivideCurveSegment(static_cast<uint8_t>(b >> 2), static_cast<uint8_t>(b), 0, knee);
        SubdivideCurveSegment(knee, 255, 255, 255);
        for (int i = 0; i < 256; ++i)
            bk[i] = static_cast<uint8_t>((bk[i] * settings.maxBlack + 50) / 100);
    }

    MakeBumpCurve(block + kOutputCurve, settings.midtone, true);
    InvertCurve(block + kOutputCurve, block + kOutputCurveInverse);

    // The density each ink has in a neutral grey of every value. A nearly
    // singular ink set would take these past 16 bits: they saturate.
    for (int ink = 0; ink < 3; ++ink) {
        const int32_t sum = a.m[ink][0] + a.m[ink][1] + a.m[ink][2];
        for (int i = 0; i < 256; ++i) {
            const int32_t neutral = std::clamp<int32_t>((sum * den[i] + half) / a.det, INT16_MIN, INT16_MAX);
            StoreInt16(block + kNeutralDensities + 512 * ink + 2 * i, static_cast<int16_t>(neutral));
        }
    }
    // The table routine's current table is ours no longer.
    SetCurveTable(nullptr);
}

void PrepareConversions(const uint8_t* block, const TableSettings& settings, const Adjugate& a, const int16_t p[6])
{
    SeparationState& s = g_state;
    s.den = reinterpret_cast<const int16_t*>(block + kDensityTable);
    s.dot = block + kDotTable;
    s.gb = block + kGreyBalanceTable;
    s.gbInverse = block + kGreyBalanceInverse;
    s.out = block + kOutputCurve;
    s.outInverse = block + kOutputCurveInverse;
    s.bk = block + kBlackCurve;
    for (int ink = 0; ink < 3; ++ink) {
        const int16_t* neu = reinterpret_cast<const int16_t*>(block + kNeutralDensities + 512 * ink);
        s.neu[ink] = neu;
        s.neuRising[ink] = std::is_sorted(neu, neu + 256);
        s.blackLimits[ink] = g_blackLimits[ink];
        s.blackLimitSize[ink] = s.neuRising[ink] ? neu[255] : 0;
        for (int j = 0; j < 255 && s.neuRising[ink]; ++j)
            for (int d = std::max<int>(neu[j], 0); d < neu[j + 1]; ++d)
                g_blackLimits[ink][d] = static_cast<uint8_t>(j);
        for (int channel = 0; channel < 3; ++channel)
            for (int v = 0; v < 256; ++v)
                g_inkTerms[ink][channel][v] = a.m[ink][channel] * s.den[s.gb[255 - v]];
        if (settings.level == 0 || settings.level == 4)
            continue;
        for (int k = 0; k < 256; ++k)
            for (int v = 0; v < 256; ++v) {
                const int32_t left = std::clamp(s.den[v] - neu[k], 0, kMaxSeparationDensity);
                g_removal[ink][k][v] = s.dot[(left + 32) >> 6];
            }
    }
    s.inkTerms = g_inkTerms;
    s.removal = g_removal;
    s.level = settings.level;
    s.det = a.det;
    s.half = a.det / 2;
    s.dotRound = static_cast<uint32_t>(32 * a.det);
    s.byDet.SetDivisor(a.det);
    s.byDotStep.SetDivisor(64 * static_cast<uint64_t>(a.det));
    for (int i = 0; i < 6; ++i)
        s.impurity[i] = p[i];
}

} // namespace

int32_t InkImpurityDeterminant(const int16_t impurity[6]) { return AdjugateOf(impurity).det; }

bool InkImpuritiesUsable(const int16_t impurity[6])
{
    for (int i = 0; i < 6; ++i)
        if (impurity[i] < 0 || impurity[i] > 100)
            return false;
    return InkImpurityDeterminant(impurity) > 0;
}

const uint8_t* GetSeparationTables() { return g_tables; }

const OutputSettings* GetSeparationSettings() { return g_settings; }

const SeparationState* CurrentSeparation() { return g_tables != nullptr ? &g_state : nullptr; }

} // namespace vl::output

using namespace vl::output;

int16_t BuildSeparationTables(OutputSettings* settings)
{
    if (settings == nullptr)
        return kStatusNotSupported;
    // Impurities without a positive determinant have no inverse to separate
    // with (the dialogs allow such values): the tables stay as they were.
    if (!InkImpuritiesUsable(settings->inkImpurity))
        return kStatusNotSupported;
    if (g_block == nullptr) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kSeparationTablesSize);
        auto* locked = block != nullptr ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
        if (locked == nullptr) {
            if (block != nullptr)
                GlobalFree(block);
            return kStatusOutOfMemory;
        }
        g_block = block;
        g_tables = locked;
    }
    g_settings = settings;
    const TableSettings tableSettings = TableSettingsOf(*settings);
    const Adjugate adjugate = AdjugateOf(settings->inkImpurity);
    FillTables(g_tables, tableSettings, adjugate);
    PrepareConversions(g_tables, tableSettings, adjugate, settings->inkImpurity);
    InstallSeparationRunConverters();
    return 0;
}

void FreeSeparationTables()
{
    // The engine's four-channel paths go back to the plain complement first:
    // nothing may read the block once it is gone.
    SetSeparationConverters(nullptr, nullptr);
    if (g_block == nullptr)
        return;
    GlobalUnlock(g_block);
    GlobalFree(g_block);
    g_block = nullptr;
    g_tables = nullptr;
    g_settings = nullptr;
}
