// RGB to CMYK and back through the separation tables, as runs of pixels,
// as separate planes and one colour at a time. Every form reads a pixel
// whole before it writes one, so a run may convert in place when the target
// does not run ahead of the source (or, widening, when both run backwards
// from their last pixel). Until tables are built (or after they are freed)
// the conversions are the plain complement the engine uses without them.
#include <algorithm>
#include <cstddef>

#include "imaging/convert/ColorModelRows.h"
#include "output/OutputServices.h"
#include "output/SeparationState.h"
#include "output/SeparationTables.h"

#define VL_ALWAYS_INLINE [[gnu::always_inline]] inline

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

VL_ALWAYS_INLINE uint8_t ValueOf(const SeparationState& t, int32_t density)
{
    return t.dot[(std::clamp(density, 0, kMaxSeparationDensity) + 32) >> 6];
}

// The darkest neutral at or below `black` whose density in this ink does
// not exceed the ink's own density (0 at the least): the black a colour can
// take without the ink going negative.
VL_ALWAYS_INLINE unsigned LowerBlack(const SeparationState& t, int ink, unsigned black, int32_t density)
{
    if (t.neuRising[ink]) {
        const unsigned limit =
            density < 0 ? 0u : density >= t.blackLimitSize[ink] ? 255u : t.blackLimits[ink][density];
        return std::min(black, limit);
    }
    const int16_t* neu = t.neu[ink];
    while (black > 0 && neu[black] > density)
        --black;
    return black;
}

// The grey-balanced channel values c, m, y (GB[255 - R], ...) become
// densities, the adjugate's rows turn them into ink densities (divisions by
// the determinant, rounded) and DOT turns those into ink values; black
// generation then moves the neutral part into black, and OUT shapes every
// ink.
template <BlackKind Kind>
VL_ALWAYS_INLINE Inks Separate(const SeparationState& t, unsigned r, unsigned g, unsigned b)
{
    const int32_t(*terms)[3][256] = t.inkTerms;
    const int32_t n0 = terms[0][0][r] + terms[0][1][g] + terms[0][2][b] + t.half;
    const int32_t n1 = terms[1][0][r] + terms[1][1][g] + terms[1][2][b] + t.half;
    const int32_t n2 = terms[2][0][r] + terms[2][1][g] + terms[2][2][b] + t.half;
    unsigned c, m, y, k = 0;
    if constexpr (Kind == kMaximumBlack) {
        const int32_t dc = t.byDet.Divide(n0), dm = t.byDet.Divide(n1), dy = t.byDet.Divide(n2);
        k = std::min({t.gb[255 - r], t.gb[255 - g], t.gb[255 - b]});
        k = LowerBlack(t, 0, k, dc);
        k = LowerBlack(t, 1, k, dm);
        k = LowerBlack(t, 2, k, dy);
        c = ValueOf(t, dc - t.neu[0][k]);
        m = ValueOf(t, dm - t.neu[1][k]);
        y = ValueOf(t, dy - t.neu[2][k]);
    } else {
        // ValueOf (n / det) without the signed division: a negative density
        // clamps to 0, and so does every numerator below 0.
        auto value = [&t](int32_t n) {
            const uint32_t index = t.byDotStep.Divide(static_cast<uint32_t>(std::max(n, 0)) + t.dotRound);
            return t.dot[std::min<uint32_t>(index, 255)];
        };
        c = value(n0);
        m = value(n1);
        y = value(n2);
        if constexpr (Kind == kUnderColourRemoval) {
            k = t.bk[std::min({c, m, y})];
            if (k != 0) {
                c = t.removal[0][k][c];
                m = t.removal[1][k][m];
                y = t.removal[2][k][y];
            }
        }
    }
    return {t.out[c], t.out[m], t.out[y], t.out[k]};
}

VL_ALWAYS_INLINE Channels Combine(const SeparationState& t, unsigned c, unsigned m, unsigned y, unsigned k)
{
    c = t.outInverse[c];
    m = t.outInverse[m];
    y = t.outInverse[y];
    k = t.outInverse[k];
    // Without black generation the black ink is not part of the model.
    if (t.level != 0 && k > 0) {
        c = ValueOf(t, t.den[c] + t.neu[0][k]);
        m = ValueOf(t, t.den[m] + t.neu[1][k]);
        y = ValueOf(t, t.den[y] + t.neu[2][k]);
    }
    const int32_t dc = t.den[c], dm = t.den[m], dy = t.den[y];
    const int32_t* p = t.impurity;
    const int32_t cyan = (100 * dc + p[0] * dm + p[1] * dy + 50) / 100;
    const int32_t magenta = (p[2] * dc + 100 * dm + p[3] * dy + 50) / 100;
    const int32_t yellow = (p[5] * dc + p[4] * dm + 100 * dy + 50) / 100;
    return {static_cast<uint8_t>(255 - t.gbInverse[ValueOf(t, cyan)]),
            static_cast<uint8_t>(255 - t.gbInverse[ValueOf(t, magenta)]),
            static_cast<uint8_t>(255 - t.gbInverse[ValueOf(t, yellow)])};
}

// The conversions as callables for the loops, always inlined into them. A
// holder is the state itself (a copy, for long runs) or a pointer to it
// (short runs, where the copy would cost more than it saves).
VL_ALWAYS_INLINE const SeparationState& Held(const SeparationState& s) { return s; }
VL_ALWAYS_INLINE const SeparationState& Held(const SeparationState* s) { return *s; }

template <BlackKind Kind, typename Holder>
struct Separation {
    Holder tables;
    VL_ALWAYS_INLINE Inks operator()(unsigned r, unsigned g, unsigned b) const
    {
        return Separate<Kind>(Held(tables), r, g, b);
    }
};

template <typename Holder>
struct Combination {
    Holder tables;
    VL_ALWAYS_INLINE Channels operator()(unsigned c, unsigned m, unsigned y, unsigned k) const
    {
        return Combine(Held(tables), c, m, y, k);
    }
};

struct Complementing {
    VL_ALWAYS_INLINE Inks operator()(unsigned r, unsigned g, unsigned b) const
    {
        return {static_cast<uint8_t>(255 - r), static_cast<uint8_t>(255 - g), static_cast<uint8_t>(255 - b), 0};
    }
};

struct ComplementingBack {
    VL_ALWAYS_INLINE Channels operator()(unsigned c, unsigned m, unsigned y, unsigned k) const
    {
        auto back = [k](unsigned ink) { return static_cast<uint8_t>(255 - std::min(255u, ink + k)); };
        return {back(c), back(m), back(y)};
    }
};

// Runs shorter than this use the tables where they are.
constexpr int kCopyTablesFrom = 16;

template <typename Holder, typename Run>
void RunSeparation(const Holder& tables, Run& run)
{
    switch (Held(tables).level) {
    case 0: run(Separation<kNoBlack, Holder>{tables}); break;
    case 4: run(Separation<kMaximumBlack, Holder>{tables}); break;
    default: run(Separation<kUnderColourRemoval, Holder>{tables}); break;
    }
}

// Calls `run` with the separation of the present tables (or the complement
// without them) as a callable of (r, g, b) -> Inks.
template <typename Run>
void WithSeparation(int count, Run run)
{
    const SeparationState* s = CurrentSeparation();
    if (s == nullptr)
        run(Complementing{});
    else if (count < kCopyTablesFrom)
        RunSeparation(s, run);
    else
        RunSeparation(*s, run);
}

template <typename Run>
void WithCombination(int count, Run run)
{
    const SeparationState* s = CurrentSeparation();
    if (s == nullptr)
        run(ComplementingBack{});
    else if (count < kCopyTablesFrom)
        run(Combination<const SeparationState*>{s});
    else
        run(Combination<SeparationState>{*s});
}

// The loops take the conversion and every pointer and step by value.
template <typename Convert>
void SeparateLoop(Convert separate, int count, ptrdiff_t inStep, const uint8_t* in, ptrdiff_t outStep, uint8_t* out,
                  int at)
{
    // Offsets rather than moving pointers: a backward run never forms a
    // pointer before its first pixel.
    for (ptrdiff_t i = 0, from = 0, to = 0; i < count; ++i, from += inStep, to += outStep) {
        const uint8_t* s = in + from;
        uint8_t* d = out + to;
        const uint8_t x = s[0];
        const Inks v = separate(s[at], s[at + 1], s[at + 2]);
        if (at != 0)
            d[0] = x;
        d[at] = v.c;
        d[at + 1] = v.m;
        d[at + 2] = v.y;
        d[at + 3] = v.k;
    }
}

template <typename Convert>
void CombineLoop(Convert combine, int count, ptrdiff_t inStep, const uint8_t* in, ptrdiff_t outStep, uint8_t* out,
                 int at)
{
    for (ptrdiff_t i = 0, from = 0, to = 0; i < count; ++i, from += inStep, to += outStep) {
        const uint8_t* s = in + from;
        uint8_t* d = out + to;
        const uint8_t x = s[0];
        const Channels v = combine(s[at], s[at + 1], s[at + 2], s[at + 3]);
        if (at != 0)
            d[0] = x;
        d[at] = v.r;
        d[at + 1] = v.g;
        d[at + 2] = v.b;
    }
}

template <typename Convert>
void SeparatePlanesLoop(Convert separate, int count, ptrdiff_t inStep, const uint8_t* red, const uint8_t* green,
                        const uint8_t* blue, ptrdiff_t outStep, uint8_t* cyan, uint8_t* magenta, uint8_t* yellow,
                        uint8_t* black)
{
    for (ptrdiff_t i = 0, from = 0, to = 0; i < count; ++i, from += inStep, to += outStep) {
        const Inks v = separate(red[from], green[from], blue[from]);
        cyan[to] = v.c;
        magenta[to] = v.m;
        yellow[to] = v.y;
        black[to] = v.k;
    }
}

template <typename Convert>
void CombinePlanesLoop(Convert combine, int count, ptrdiff_t inStep, const uint8_t* cyan, const uint8_t* magenta,
                       const uint8_t* yellow, const uint8_t* black, ptrdiff_t outStep, uint8_t* red, uint8_t* green,
                       uint8_t* blue)
{
    for (ptrdiff_t i = 0, from = 0, to = 0; i < count; ++i, from += inStep, to += outStep) {
        const Channels v = combine(cyan[from], magenta[from], yellow[from], black[from]);
        red[to] = v.r;
        green[to] = v.g;
        blue[to] = v.b;
    }
}

void SeparateRun(int count, ptrdiff_t inStep, const uint8_t* in, ptrdiff_t outStep, uint8_t* out, bool lead)
{
    if (count > 0)
        WithSeparation(count,
                       [=](auto separate) { SeparateLoop(separate, count, inStep, in, outStep, out, lead ? 1 : 0); });
}

void CombineRun(int count, ptrdiff_t inStep, const uint8_t* in, ptrdiff_t outStep, uint8_t* out, bool lead)
{
    if (count > 0)
        WithCombination(count,
                        [=](auto combine) { CombineLoop(combine, count, inStep, in, outStep, out, lead ? 1 : 0); });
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
    if (count > 0)
        WithSeparation(count, [=](auto separate) {
            SeparatePlanesLoop(separate, count, sourceStep, red, green, blue, targetStep, cyan, magenta, yellow, black);
        });
}

void ConvertCmykPlanesToRgb(int16_t count, int16_t sourceStep, const BYTE* cyan, const BYTE* magenta,
                            const BYTE* yellow, const BYTE* black, int16_t targetStep, BYTE* red, BYTE* green,
                            BYTE* blue)
{
    if (count > 0)
        WithCombination(count, [=](auto combine) {
            CombinePlanesLoop(combine, count, sourceStep, cyan, magenta, yellow, black, targetStep, red, green, blue);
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
