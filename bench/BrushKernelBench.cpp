// One stamp of each brush kernel over a 64 x 64 round brush (a soft-edged
// disc mask) on RGB pixels (three bytes; one byte for the one-byte kernels),
// with a one-pixel source border for the kernels that read neighbours. The
// stroke engine stamps many times per mouse move, so these are the inputs to
// the 16 ms a stroke segment may take.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_BrushKernelBench
//
// Recorded (Release, one thread, this shared 8-core machine under load), CPU
// time per 64 x 64 stamp, the 13 KB reset copy included:
//   blend toward source (RGB)    57 us
//   paint toward colour          19 us
//   lighten / darken             14 / 8 us
//   brighten / saturate (HSV)    17 / 18 us
//   sharpen                      29 us
//   scatter                      21 us
//   tint (luma-chroma)           5 us
//   step toward colour           12 us
//   despeckle (RGB)              19 us
// Even the slowest leaves room for well over 200 stamps in 16 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/BrushEffectModes.h"
#include "tools/BrushEngine.h"
#include "tools/BrushKernels.h"
#include "tools/PaintKernels.h"
#include "imaging/convert/PixelTransfer.h"
#include "platform/win/Memory.h"
#include <cstring>

namespace {

constexpr int kSide = 64;

struct StampBuffers {
    explicit StampBuffers(int bytesPerPixel)
        : bpp(bytesPerPixel), stride((kSide + 2) * bytesPerPixel),
          pixels(static_cast<size_t>(stride) * (kSide + 2)), source(pixels.size()), mask(kSide * kSide)
    {
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<uint8_t>((i * 37) & 0xFF);
            source[i] = static_cast<uint8_t>((i * 101 + 7) & 0xFF);
        }
        // A disc, full inside, fading over its last 8 pixels.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const double r = std::hypot(x - 31.5, y - 31.5);
                const double m = r >= 32 ? 0 : (r <= 24 ? 255 : 255 * (32 - r) / 8);
                mask[y * kSide + x] = static_cast<uint8_t>(m);
            }
        settings.Width = kSide;
        settings.Height = kSide;
        settings.MaskPointer = mask.data();
        settings.Color[0] = 200;
        settings.Color[1] = 90;
        settings.Color[2] = 170;
        settings.Fade = 20;
    }
    uint8_t* Work() { return pixels.data() + stride + bpp; }
    const uint8_t* Source() const { return source.data() + stride + bpp; }

    int bpp;
    int stride;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> source;
    std::vector<uint8_t> mask;
    BrushStrokeSettings settings;
};

void RunKernel(benchmark::State& state, const PaintKernelSet& set, int bytesPerPixel)
{
    StampBuffers b(bytesPerPixel);
    uint16_t flags = 0;
    if (set.Prepare != nullptr)
        set.Prepare(&b.settings, &flags);
    if (set.Pick != nullptr)
        set.Pick(&b.settings, b.source.data(), 0, 0);
    // Each stamp starts from the same pixels (a copy of 13 KB, included in
    // the time), so kernels that converge do not run on settled pixels.
    const std::vector<uint8_t> start = b.pixels;
    for (auto _ : state) {
        std::copy(start.begin(), start.end(), b.pixels.begin());
        set.Stamp(&b.settings, b.Work(), b.Source(), b.stride, 32, 32);
        benchmark::DoNotOptimize(b.pixels.data());
        benchmark::ClobberMemory();
    }
    if (set.Teardown != nullptr)
        set.Teardown();
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_BlendTowardSource(benchmark::State& s) { RunKernel(s, kBlendTowardSourceKernel, 3); }
void BM_PaintTowardColor(benchmark::State& s) { RunKernel(s, kPaintTowardColorKernel, 1); }
void BM_Lighten(benchmark::State& s) { RunKernel(s, kLightenKernel, 1); }
void BM_Darken(benchmark::State& s) { RunKernel(s, kDarkenKernel, 1); }
void BM_BrightenDesaturate(benchmark::State& s) { RunKernel(s, kBrightenDesaturateKernel, 3); }
void BM_SaturateDarken(benchmark::State& s) { RunKernel(s, kSaturateDarkenKernel, 3); }
void BM_Sharpen(benchmark::State& s) { RunKernel(s, kSharpenKernel, 1); }
void BM_Scatter(benchmark::State& s) { RunKernel(s, kScatterKernel, 1); }
void BM_Tint(benchmark::State& s) { RunKernel(s, kTintBrushKernel, 3); }
void BM_StepTowardColor(benchmark::State& s) { RunKernel(s, kStepTowardColorKernel, 1); }
void BM_Despeckle(benchmark::State& s) { RunKernel(s, kDespeckleBrushKernel, 3); }

BENCHMARK(BM_BlendTowardSource)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintTowardColor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lighten)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Darken)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrightenDesaturate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaturateDarken)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sharpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scatter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepTowardColor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Despeckle)->Unit(benchmark::kMicrosecond);


// ---- Paint families per pixel layout, beside a memcpy of the same bytes ----
//
// The argument is the layout's bytes per pixel: 1 (one-byte planes), 3 (RGB),
// 4 (CMYK), 5 (a mask byte, then CMYK). Each family stamps a 64 x 64 disc
// over a region with a margin of 3; the colour (or the clone source) flips
// between two values every stamp so nothing settles, and no reset copy is
// timed. BM_StampMemcpy copies the stamp's bytes (64 x 64 x layout) once per
// iteration: the goal is blend, airbrush and clone at most 4 times that.
//
// Recorded (-O2 bench build, this shared 8-core machine at load 5.5 to 6.2),
// CPU us per stamp, medians of 5 runs with the build before this change
// interleaved run by run, for layouts 1 / 3 / 4 / 5 bytes, with the times a
// memcpy of the stamp's bytes (median of the per-run ratios) in brackets:
//   memcpy of the stamp    0.064 / 0.138 / 0.163 / 0.205 (hot in the cache)
//   blend                  0.26 / 0.56 / 0.72 / 0.97   (4.1 / 4.4 / 4.4 / 4.7)
//   airbrush               0.60 / 1.21 / 1.42 / 1.82   (9.5 / 8.7 / 8.9 / 8.0)
//   clone                  0.62 / 1.26 / 1.37 / 1.43   (9.9 / 9.1 / 8.8 / 6.8)
// The build before, in the same runs: blend 0.30 / 0.62 / 0.75 / 0.90 (5.0 /
// 4.8 / 4.3 / 4.5), airbrush 0.63 / 1.15 / 1.46 / 1.74 (10.4 / 8.7 / 8.6 /
// 8.2), clone 0.62 / 1.13 / 1.39 / 1.52 (10.3 / 8.9 / 8.1 / 7.4). This
// change sets each stamp up once (the colour's blocks spread by one shuffle
// each instead of a row built by copies, constants kept across rows, forms
// without a lead byte chosen when the stamp starts) and lets the noise
// cursor run along a longer repeated table, wrapped once a row: the one-byte
// blend gains about a sixth, the rest stay within the machine's noise. The
// step (airbrush, clone) now runs at the vector units' rate: about 45
// vector operations per 32-byte block under a soft mask edge (two 16-bit
// multiplies, the split of whole step and fraction, the in-lane count that
// hands out the noise bytes in memory order), with no one chain holding it
// back; splitting the products by shifts instead of shuffles was slower.
// The other families, from the round before (load 2.4 to 4.0):
//   clone with conversion  4.7 (RGB to grey) / 4.0 (grey to RGB) / 4.5 (RGB to CMYK)
//   soften / sharpen       5.0 / 5.0, 6.3 / 7.5, 7.3 / 9.3, 8.6 / 10.0
//   sample paint           7.2 / 10.9 / 12.6 / 14.1
//   pattern                6.1 / 9.7 / 9.0 / 9.2
//   smudge / diffuse       9.7 / 27, 20 / 30, 32 / 31, 33 / 29
//   effect blur / edges    23 / 8.4, 61 / 29, 84 / 32, 99 / 33
// Before the rows were vectorised at all: 3.4 / 14 / 16 / 16 (blend), 14 /
// 50 / 55 / 52 (airbrush) and 17 / 43 / 60 / 45 us (clone). Blocks under
// mask 0 pass over themselves, blocks wholly under 255 take their target,
// the blend is one signed multiply-add per byte pair
// (tools/BrushKernelsRow.cpp). The 4x-memcpy goal is about met by the blend;
// airbrush and clone stay at 7-10x. Fewer operations per byte need wider
// blocks: this processor has 512-bit integer vectors with byte expansion,
// which would hand out a block's noise bytes in one step, but the rows'
// processor check offers only the 256-bit path so far.
//
// With the 512-bit path (chosen at run time where the processor has AVX-512
// with byte permutes and byte expansion; the 256-bit path stays where it
// has not), medians of 5 runs interleaved with the build before, load 2.8
// to 3.3, CPU us per stamp for layouts 1 / 3 / 4 / 5 bytes with the median
// per-run ratio to the memcpy in brackets:
//   memcpy of the stamp    0.067 / 0.143 / 0.193 / 0.241
//   blend                  0.19 / 0.67 / 0.67 / 1.00   (2.9 / 4.2 / 2.8 / 4.2)
//   airbrush               0.35 / 1.06 / 1.09 / 1.53   (5.4 / 6.4 / 4.8 / 5.9)
//   clone                  0.40 / 1.10 / 1.23 / 1.22   (5.5 / 6.9 / 5.1 / 4.8)
// The build before, in the same runs (memcpy 0.060 / 0.133 / 0.184 /
// 0.237): blend 0.26 / 0.55 / 0.68 / 0.94 (4.6 / 4.4 / 4.0 / 4.6), airbrush
// 0.59 / 1.09 / 1.36 / 1.76 (10.4 / 8.8 / 8.2 / 9.6), clone 0.62 / 1.09 /
// 1.33 / 1.39 (11.1 / 8.7 / 8.1 / 6.9). The machine's speed wandered by a
// fifth between runs here, so the ratios say more than the times. Blocks
// are 64 bytes with the per-byte choices in mask registers: a block's mask
// spread by one byte permute, a step's noise bytes handed out in memory
// order by one expansion of the bytes at the cursor (cursor += count of
// drawing bytes), a row's last short block read and written under a byte
// mask instead of a byte at a time. The blend is now within 4x but for the
// wider layouts at about 4.2x; airbrush and clone went from 7-11x to 5-7x.
// What did not pay here: the expansion's memory form (far slower than a
// load and the register form), the same instructions on 32-byte blocks
// (which fall more often wholly under 0 or 255, yet ran slower on every
// layout), splitting the products into even and odd lanes to save
// shuffles, masked stores for blocks under 255 with a lead byte. One-byte
// rows skip the tests for blocks wholly under 0 or 255 (under a round brush
// each 64-pixel row is one mixed block; about a fifth faster). The rest is
// the vector units' rate: about 25 512-bit operations per mixed block,
// which this processor runs as two 256-bit halves, so the wider blocks gain
// from fewer instructions rather than from width. Taking the noise
// expansion out altogether (wrong bytes, for timing only) gained about 5%.
// The families that hand their rows over one at a time also take the
// 512-bit rows (medians of 3 interleaved runs, load 2.6 to 3.0, us, before
// -> after): soften 4.4 -> 3.3, 5.7 -> 5.1, 6.2 -> 5.4, 7.3 -> 6.4; sharpen
// 4.3 -> 3.3, 6.5 -> 5.8, 7.0 -> 5.9, 8.4 -> 7.3; sample paint and clone
// with conversion unchanged within the noise (6.5 / 9.7 / 10.9 / 10.9 and
// 4.9 / 3.8 / 3.8-5.5), their time being the picking and the conversion.
//
// Tried later on the 512-bit blocks, none kept (3 runs interleaved with the
// build before, medians of the ratios to the memcpy, load 1 to 2): the mask
// spread and widened once per brush and kept for the next stamps (checking
// that the mask is unchanged costs a pass over it, as much as the work it
// saves: blend 2.1 -> 6.0 on one-byte rows, airbrush 5.8 -> 5.7 on RGB);
// the step's products split into even and odd bytes by shifts and bit
// selects instead of byte permutes (airbrush 5.9 -> 5.7, clone 5.8 -> 6.0,
// within the noise); rows cut where the mask fades, painted in blocks of
// whole pixels from the first pixel under the mask (a block then reads
// bytes the block before has just written, most likely waiting for them: 2 to 6
// times slower); and a block whose fading bytes lie in one half worked as
// that half alone at 32 bytes (airbrush 6.4 -> 6.9 on RGB, 4.8 -> 6.2 on
// CMYK: the halves' extraction costs more than the narrower work saves).

constexpr int kMargin = 3;

struct LayoutStamp {
    explicit LayoutStamp(int layoutBytes)
        : bpp(layoutBytes), stride((kSide + 2 * kMargin) * layoutBytes),
          pixels(static_cast<size_t>(stride) * (kSide + 2 * kMargin)), source(pixels.size()),
          other(pixels.size()), mask(kSide * kSide)
    {
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<uint8_t>((i * 37) & 0xFF);
            source[i] = static_cast<uint8_t>((i * 101 + 7) & 0xFF);
            other[i] = static_cast<uint8_t>((i * 53 + 99) & 0xFF);
        }
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const double r = std::hypot(x - 31.5, y - 31.5);
                const double m = r >= 32 ? 0 : (r <= 24 ? 255 : 255 * (32 - r) / 8);
                mask[y * kSide + x] = static_cast<uint8_t>(m);
            }
        static const BrushStrokeSettings zero;
        settings = zero;
        settings.Width = kSide;
        settings.Height = kSide;
        settings.MaskPointer = mask.data();
        settings.OptionFlags = layoutBytes == 4 ? 0x8000 : layoutBytes == 5 ? 0xC000 : 0;
        settings.Strength = 50;
    }
    size_t Offset() const { return static_cast<size_t>(kMargin) * stride + static_cast<size_t>(kMargin) * bpp; }
    uint8_t* Work() { return pixels.data() + Offset(); }
    const uint8_t* Source(bool flip) const { return (flip ? other : source).data() + Offset(); }

    int bpp;
    int stride;
    std::vector<uint8_t> pixels, source, other;
    std::vector<uint8_t> mask;
    BrushStrokeSettings settings;
};

bool Colour(int layoutBytes) { return layoutBytes != 1; }

void RunFamily(benchmark::State& state, const PaintKernelSet& set, int16_t paintMode = 0, bool resetEach = false)
{
    const int layout = static_cast<int>(state.range(0));
    LayoutStamp b(layout);
    b.settings.PaintMode = paintMode;
    uint16_t flags = 0;
    if (set.Prepare != nullptr)
        set.Prepare(&b.settings, &flags);
    if (set.Pick != nullptr)
        set.Pick(&b.settings, b.source.data(), 0, 0);
    if (set.FirstStamp != nullptr)
        set.FirstStamp(&b.settings, b.Work(), b.Source(false), b.stride, 32, 32);
    bool flip = false;
    int16_t x = 32;
    for (auto _ : state) {
        flip = !flip;
        std::memset(b.settings.Color, flip ? 40 : 210, 4);
        if (resetEach)
            std::memcpy(b.pixels.data(), b.source.data(), b.pixels.size());
        set.Stamp(&b.settings, b.Work(), b.Source(flip), b.stride, x, 32);
        x = static_cast<int16_t>(x + 70); // mosaic and pattern positions move on
        benchmark::DoNotOptimize(b.pixels.data());
        benchmark::ClobberMemory();
    }
    if (set.EndStroke != nullptr)
        set.EndStroke();
    if (set.Teardown != nullptr)
        set.Teardown();
    state.SetItemsProcessed(state.iterations());
    state.counters["stamps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_StampMemcpy(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(kSide) * kSide * state.range(0);
    std::vector<uint8_t> from(bytes, 7), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["stamps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FamilyBlend(benchmark::State& s)
{
    RunFamily(s, Colour(static_cast<int>(s.range(0))) ? kPaintBlendColourKernel : kPaintBlendByteKernel);
}
void BM_FamilyAirbrush(benchmark::State& s)
{
    RunFamily(s, Colour(static_cast<int>(s.range(0))) ? kAirbrushKernel : kPaintTowardColorKernel);
}
void BM_FamilySoften(benchmark::State& s)
{
    RunFamily(s, Colour(static_cast<int>(s.range(0))) ? kSoftenColourKernel : kSoftenByteKernel);
}
void BM_FamilySharpen(benchmark::State& s)
{
    RunFamily(s, Colour(static_cast<int>(s.range(0))) ? kSharpenColourKernel : kSharpenKernel);
}
void BM_FamilyClone(benchmark::State& s)
{
    RunFamily(s, Colour(static_cast<int>(s.range(0))) ? kBlendTowardSourceKernel : kCloneByteKernel);
}
// Clone from a picture of another layout, as the stroke clones across
// images: each stamp first copies the source region as the other picture
// stores it and converts it in place (RGB to grey, grey to RGB, RGB to
// CMYK), then blends toward it. The copy and conversion are timed.
void BM_FamilyCloneConverted(benchmark::State& state)
{
    const int layout = static_cast<int>(state.range(0));
    LayoutStamp b(layout);
    const int fromBytes = layout == 3 ? 1 : 3;
    const int count = (kSide + 2 * kMargin) * (kSide + 2 * kMargin);
    std::vector<uint8_t> stored(static_cast<size_t>(count) * fromBytes);
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<uint8_t>((i * 101 + 7) & 0xFF);
    const PaintKernelSet& set = Colour(layout) ? kBlendTowardSourceKernel : kCloneByteKernel;
    uint16_t flags = 0;
    set.Prepare(&b.settings, &flags);
    // The source buffer holds the region in the larger of the two layouts.
    std::vector<uint8_t> region(static_cast<size_t>(count) * std::max(fromBytes, layout));
    for (auto _ : state) {
        std::memcpy(region.data(), stored.data(), stored.size());
        if (layout == 1)
            ConvertRgbToGreyInPlace(region.data(), count, false);
        else if (layout == 3)
            ExpandGreyToRgbInPlace(region.data(), count, false);
        else
            ConvertRgbToCmykInPlace(region.data(), count, false);
        set.Stamp(&b.settings, b.Work(), region.data() + b.Offset(), b.stride, 32, 32);
        benchmark::DoNotOptimize(b.pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["stamps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_FamilySamplePaint(benchmark::State& s)
{
    RunFamily(s, Colour(static_cast<int>(s.range(0))) ? kSamplePaintKernel : kScatterKernel);
}
void BM_FamilyPattern(benchmark::State& s)
{
    const int layout = static_cast<int>(s.range(0));
    const int n = layout == 1 ? 1 : layout == 3 ? 3 : 4;
    HGLOBAL handle = GlobalAlloc(0, static_cast<size_t>(kSide) * kSide * n);
    auto* p = static_cast<uint8_t*>(GlobalLock(handle));
    for (int i = 0; i < kSide * kSide * n; ++i)
        p[i] = static_cast<uint8_t>(i * 7);
    GlobalUnlock(handle);
    // The pattern kernel reads its sizes from the settings; RunFamily's
    // record gets them through a wrapper set whose Prepare fills them in.
    static HGLOBAL s_handle;
    s_handle = handle;
    PaintKernelSet set = Colour(layout) ? kPatternColourKernel : kPatternByteKernel;
    set.Prepare = [](BrushStrokeSettings* st, uint16_t* flags) {
        st->PatternImage = s_handle;
        st->PatternWidth = kSide;
        st->PatternHeight = kSide;
        *flags = 0;
        return true;
    };
    RunFamily(s, set);
    GlobalFree(handle);
}
void BM_FamilySmudge(benchmark::State& s)
{
    RunFamily(s, Colour(static_cast<int>(s.range(0))) ? kSmudgeColourKernel : kSmudgeByteKernel, 3);
}
void BM_FamilyDiffuse(benchmark::State& s)
{
    RunFamily(s, Colour(static_cast<int>(s.range(0))) ? kSmudgeColourKernel : kSmudgeByteKernel, 4);
}
void EffectMode(benchmark::State& s, int mode, bool reset)
{
    InstallBrushEffectModes();
    const bool colour = Colour(static_cast<int>(s.range(0)));
    SetBrushEffectSelector(static_cast<uint8_t>(mode));
    RunFamily(s, colour ? kEffectColourModeKernel : kEffectApplyModeKernel, 0, reset);
    SetBrushEffectSelector(0);
}
void BM_FamilyEffectBlur(benchmark::State& s) { EffectMode(s, 4, false); }
// Edges decide a pixel once per stroke, so each stamp starts from the source
// (the reset copy is timed here).
void BM_FamilyEffectEdges(benchmark::State& s) { EffectMode(s, 7, true); }

#define VL_LAYOUTS ->Arg(1)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_StampMemcpy) VL_LAYOUTS;
BENCHMARK(BM_FamilyBlend) VL_LAYOUTS;
BENCHMARK(BM_FamilyAirbrush) VL_LAYOUTS;
BENCHMARK(BM_FamilyClone) VL_LAYOUTS;
BENCHMARK(BM_FamilyCloneConverted)->Arg(1)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FamilySoften) VL_LAYOUTS;
BENCHMARK(BM_FamilySharpen) VL_LAYOUTS;
BENCHMARK(BM_FamilySamplePaint) VL_LAYOUTS;
BENCHMARK(BM_FamilyPattern) VL_LAYOUTS;
BENCHMARK(BM_FamilySmudge) VL_LAYOUTS;
BENCHMARK(BM_FamilyDiffuse) VL_LAYOUTS;
BENCHMARK(BM_FamilyEffectBlur) VL_LAYOUTS;
BENCHMARK(BM_FamilyEffectEdges) VL_LAYOUTS;
#undef VL_LAYOUTS

} // namespace
