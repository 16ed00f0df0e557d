// Pixel conversion throughput on a 6000 x 4000 RGB picture: RGB to grey,
// RGB to 8-bit palette indices with error diffusion, and RGB to 1-bit rows
// (error diffusion and the ordered screen), each as one ConvertRows call
// over the whole block, the way a typed image converts a rectangle.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_PixelBench
//   VL_PIXEL_IMAGE=<file.ppm> also writes the picture, for
//   bench/pixel_peers.sh to time other tools on the same pixels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "imaging/convert/ConverterFactory.h"
#include "services/ColorTripleArray.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A picture with smooth ramps, a fine texture and hard edges, so that the
// dithers meet every kind of area; the same bytes on every run.
const std::vector<BYTE>& Picture()
{
    static const std::vector<BYTE> picture = [] {
        std::vector<BYTE> p(static_cast<size_t>(kWidth) * kHeight * 3);
        uint32_t seed = 12345;
        BYTE* q = p.data();
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x, q += 3) {
                seed = seed * 1103515245u + 12345u;
                const int texture = static_cast<int>((seed >> 16) & 15) - 8;
                const bool block = ((x / 500) + (y / 500)) % 5 == 0;
                const int r = x * 255 / (kWidth - 1) + texture;
                const int g = y * 255 / (kHeight - 1) + texture;
                const int b = block ? 255 - (x + y) % 256 : ((x * 7 + y * 3) / 40) % 256;
                q[0] = static_cast<BYTE>(r < 0 ? 0 : r > 255 ? 255 : r);
                q[1] = static_cast<BYTE>(g < 0 ? 0 : g > 255 ? 255 : g);
                q[2] = static_cast<BYTE>(b);
            }
        }
        if (const char* path = std::getenv("VL_PIXEL_IMAGE")) {
            if (FILE* f = std::fopen(path, "wb")) {
                std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
                std::fwrite(p.data(), 1, p.size(), f);
                std::fclose(f);
            }
        }
        return p;
    }();
    return picture;
}

// 216 cube colours, then 40 greys: a fixed 256-colour palette.
ColorTripleArray& Palette()
{
    static ColorTripleArray palette = [] {
        std::vector<BYTE> colors;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    colors.insert(colors.end(), {BYTE(r * 51), BYTE(g * 51), BYTE(b * 51)});
        for (int i = 0; i < 40; ++i) {
            const BYTE v = static_cast<BYTE>(3 + i * 6);
            colors.insert(colors.end(), {v, v, v});
        }
        ColorTripleArray made(256, colors.data());
        made.BuildInverseMap();
        return made;
    }();
    return palette;
}

void Run(benchmark::State& state, PixelType target, DitherKind kind)
{
    const std::vector<BYTE>& picture = Picture();
    ColorTripleArray* palette = target == PixelIndexed ? &Palette() : nullptr;
    std::unique_ptr<PixelConverter> converter(CreatePixelConverter(PixelRgb, nullptr, target, palette, kind));
    const int32_t rowBytes = target == PixelBilevel ? (kWidth + 7) / 8 : kWidth;
    std::vector<BYTE> out(static_cast<size_t>(rowBytes) * kHeight);
    for (auto _ : state) {
        converter->ConvertRows(picture.data(), out.data(), kHeight, kWidth, 0, 0, kWidth * 3, rowBytes, 3, 1);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(kWidth) * kHeight, benchmark::Counter::kIsIterationInvariantRate);
}

void RgbToGrey(benchmark::State& state) { Run(state, PixelGrey, 0); }
void RgbToPaletteDiffused(benchmark::State& state) { Run(state, PixelIndexed, DitherDiffuseColor); }
void RgbToPaletteCube(benchmark::State& state) { Run(state, PixelIndexed, DitherColorCube); }
void RgbToBilevelDiffused(benchmark::State& state) { Run(state, PixelBilevel, DitherDiffuseBilevel); }
void RgbToBilevelOrdered(benchmark::State& state) { Run(state, PixelBilevel, DitherOrderedBilevel); }

BENCHMARK(RgbToGrey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RgbToPaletteDiffused)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RgbToPaletteCube)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RgbToBilevelDiffused)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RgbToBilevelOrdered)->Unit(benchmark::kMillisecond)->UseRealTime();

// Makes the picture (and writes it when asked) before any timing.
const bool g_pictureMade = (Picture(), true);

} // namespace
