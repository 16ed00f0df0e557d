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

#include "tools/BrushKernels.h"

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

} // namespace
