// RGB to CMYK and back through the separation tables, as runs of pixels,
// as separate planes and one colour at a time. Every form reads a pixel
// whole before it writes one, so a run may convert in place when the target
// does not run ahead of the source. Until tables are built (or after they
// are freed) the conversions are the plain complement the engine uses
// without them.
#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "imaging/convert/ColorModelRows.h"
#include "output/OutputServices.h"
#include "output/SeparationState.h"
#include "output/SeparationTables.h"

namespace vl::output {
namespace {

struct Inks {
    uint8_t c, m, y, k;
};
struct Channels {
    uint8_t r, g, b;
};

// How black is generated: none (level 0), by under-colour removal (1..3) or
// as much as the neutral component allows (4).
enum BlackKind { kNoBlack, kUnderColourRemoval, kMaximumBlack };

inline uint8_t ValueOf(const SeparationState& s, int32_t density)
{
    return s.dot[(std::clamp(density, 0, kMaxSeparationDensity) + 32) >> 6];
}

// The darkest neutral at or below `black` whose density in this ink does
// not exceed the ink's own density (0 at the least): the black a colour can
// take without the ink going negative.
inline unsigned LowerBlack(const SeparationState& s, int ink, unsigned black, int32_t density)
{
    const int16_t* neu = s.neu[ink];
    if (!s.neuRising[ink]) {
        while (black > 0 && neu[black] > density)
            --black;
        return black;
    }
    if (black == 0 || neu[black] <= density)
        return black;
    unsigned low = 0, high = black; // neu[high] > density; low is 0 or fits
    while (high - low > 1) {
        const unsigned mid = (low + high) / 2;
        if (neu[mid] <= density)
            low = mid;
        else
            high = mid;
    }
    return low;
}

template <BlackKind Kind>
inline Inks Separate(const SeparationState& s, unsigned r, unsigned g, unsigned b)
{
    const unsigned c = s.gb[255 - r], m = s.gb[255 - g], y = s.gb[255 - b];
    const int32_t dc = s.den[c], dm = s.den[m], dy = s.den[y];
    const int32_t half = s.det / 2;
    int32_t d[3];
    for (int ink = 0; ink < 3; ++ink) {
        const int32_t* row = s.adjugate[ink];
        d[ink] = s.byDet.Divide(row[0] * dc + row[1] * dm + row[2] * dy + half);
    }
    unsigned inks[3];
    unsigned black = 0;
    if constexpr (Kind == kMaximumBlack) {
        black = std::min({c, m, y});
        for (int ink = 0; ink < 3; ++ink)
            black = LowerBlack(s, ink, black, d[ink]);
        for (int ink = 0; ink < 3; ++ink)
            inks[ink] = ValueOf(s, d[ink] - s.neu[ink][black]);
    } else {
        for (int ink = 0; ink < 3; ++ink)
            inks[ink] = ValueOf(s, d[ink]);
        if constexpr (Kind == kUnderColourRemoval) {
            black = s.bk[std::min({inks[0], inks[1], inks[2]})];
            if (black != 0)
                for (int ink = 0; ink < 3; ++ink)
                    inks[ink] = ValueOf(s, s.den[inks[ink]] - s.neu[ink][black]);
        }
    }
    return {s.out[inks[0]], s.out[inks[1]], s.out[inks[2]], s.out[black]};
}

inline Channels Combine(const SeparationState& s, unsigned c, unsigned m, unsigned y, unsigned k)
{
    unsigned inks[3] = {s.outInverse[c], s.outInverse[m], s.outInverse[y]};
    k = s.outInverse[k];
    // Without black generation the black ink is not part of the model.
    if (s.level != 0 && k > 0)
        for (int ink = 0; ink < 3; ++ink)
            inks[ink] = ValueOf(s, s.den[inks[ink]] + s.neu[ink][k]);
    const int32_t dc = s.den[inks[0]], dm = s.den[inks[1]], dy = s.den[inks[2]];
    const int32_t* p = s.impurity;
    const int32_t cyan = (100 * dc + p[0] * dm + p[1] * dy + 50) / 100;
    const int32_t magenta = (p[2] * dc + 100 * dm + p[3] * dy + 50) / 100;
    const int32_t yellow = (p[5] * dc + p[4] * dm + 100 * dy + 50) / 100;
    return {static_cast<uint8_t>(255 - s.gbInverse[ValueOf(s, cyan)]),
            static_cast<uint8_t>(255 - s.gbInverse[ValueOf(s, magenta)]),
            static_cast<uint8_t>(255 - s.gbInverse[ValueOf(s, yellow)])};
}

// The conversions without tables.
inline Inks Complement(unsigned r, unsigned g, unsigned b)
{
    return {static_cast<uint8_t>(255 - r), static_cast<uint8_t>(255 - g), static_cast<uint8_t>(255 - b), 0};
}

inline Channels ComplementBack(unsigned c, unsigned m, unsigned y, unsigned k)
{
    auto back = [k](unsigned ink) { return static_cast<uint8_t>(255 - std::min(255u, ink + k)); };
    return {back(c), back(m), back(y)};
}

// Calls `run` with the separation of the present tables (or the complement
// without them) as a callable of (r, g, b) -> Inks.
template <typename Run>
void WithSeparation(Run&& run)
{
    const SeparationState* s = CurrentSeparation();
    if (s == nullptr)
        run([](unsigned r, unsigned g, unsigned b) { return Complement(r, g, b); });
    else if (s->level == 0)
        run([s](unsigned r, unsigned g, unsigned b) { return Separate<kNoBlack>(*s, r, g, b); });
    else if (s->level == 4)
        run([s](unsigned r, unsigned g, unsigned b) { return Separate<kMaximumBlack>(*s, r, g, b); });
    else
        run([s](unsigned r, unsigned g, unsigned b) { return Separate<kUnderColourRemoval>(*s, r, g, b); });
}

template <typename Run>
void WithCombination(Run&& run)
{
    const SeparationState* s = CurrentSeparation();
    if (s == nullptr)
        run([](unsigned c, unsigned m, unsigned y, unsigned k) { return ComplementBack(c, m, y, k); });
    else
        run([s](unsigned c, unsigned m, unsigned y, unsigned k) { return Combine(*s, c, m, y, k); });
}

void SeparateRun(int count, ptrdiff_t inStep, const uint8_t* in, ptrdiff_t outStep, uint8_t* out, bool lead)
{
    if (count <= 0)
        return;
    WithSeparation([&](auto separate) {
        const int at = lead ? 1 : 0;
        for (int i = 0; i < count; ++i, in += inStep, out += outStep) {
            const uint8_t x = in[0];
            const Inks v = separate(in[at], in[at + 1], in[at + 2]);
            if (lead)
                out[0] = x;
            out[at] = v.c;
            out[at + 1] = v.m;
            out[at + 2] = v.y;
            out[at + 3] = v.k;
        }
    });
}

void CombineRun(int count, ptrdiff_t inStep, const uint8_t* in, ptrdiff_t outStep, uint8_t* out, bool lead)
{
    if (count <= 0)
        return;
    WithCombination([&](auto combine) {
        const int at = lead ? 1 : 0;
        for (int i = 0; i < count; ++i, in += inStep, out += outStep) {
            const uint8_t x = in[0];
            const Channels v = combine(in[at], in[at + 1], in[at + 2], in[at + 3]);
            if (lead)
                out[0] = x;
            out[at] = v.r;
            out[at + 1] = v.g;
            out[at + 2] = v.b;
        }
    });
}

// The engine's converters: runs without a leading byte, any count.
void SeparateForEngine(const uint8_t* in, int inStep, uint8_t* out, int outStep, int count)
{
    SeparateRun(count, inStep, in, outStep, out, false);
}

void CombineForEngine(const uint8_t* in, int inStep, uint8_t* out, int outStep, int count)
{
    CombineRun(count, inStep, in, outStep, out, false);
}

} // namespace

void InstallSeparationRunConverters() { SetSeparationConverters(CombineForEngine, SeparateForEngine); }

} // namespace vl::output

using namespace vl::output;

void ConvertRgbPixelsToCmyk(int16_t count, int16_t sourceStep, const BYTE* source, int16_t targetStep, BYTE* target,
                            BOOL leadByte)
{
    SeparateRun(count, sourceStep, source, targetStep, target, leadByte != 0);
}

void ConvertCmykPixelsToRgb(int16_t count, int16_t sourceStep, const BYTE* source, int16_t targetStep, BYTE* target,
                            BOOL leadByte)
{
    CombineRun(count, sourceStep, source, targetStep, target, leadByte != 0);
}

void ConvertRgbPlanesToCmyk(int16_t count, int16_t sourceStep, const BYTE* red, const BYTE* green, const BYTE* blue,
                            int16_t targetStep, BYTE* cyan, BYTE* magenta, BYTE* yellow, BYTE* black)
{
    if (count <= 0)
        return;
    WithSeparation([&](auto separate) {
        for (ptrdiff_t i = 0, from = 0, to = 0; i < count; ++i, from += sourceStep, to += targetStep) {
            const Inks v = separate(red[from], green[from], blue[from]);
            cyan[to] = v.c;
            magenta[to] = v.m;
            yellow[to] = v.y;
            black[to] = v.k;
        }
    });
}

void ConvertCmykPlanesToRgb(int16_t count, int16_t sourceStep, const BYTE* cyan, const BYTE* magenta,
                            const BYTE* yellow, const BYTE* black, int16_t targetStep, BYTE* red, BYTE* green,
                            BYTE* blue)
{
    if (count <= 0)
        return;
    WithCombination([&](auto combine) {
        for (ptrdiff_t i = 0, from = 0, to = 0; i < count; ++i, from += sourceStep, to += targetStep) {
            const Channels v = combine(cyan[from], magenta[from], yellow[from], black[from]);
            red[to] = v.r;
            green[to] = v.g;
            blue[to] = v.b;
        }
    });
}

void ConvertRgbPixelToCmyk(BYTE* cmyk, const BYTE* rgb)
{
    if (cmyk != nullptr && rgb != nullptr)
        SeparateRun(1, 3, rgb, 4, cmyk, false);
}

void ConvertCmykPixelToRgb(BYTE* rgb, const BYTE* cmyk)
{
    if (rgb != nullptr && cmyk != nullptr)
        CombineRun(1, 4, cmyk, 3, rgb, false);
}
