// Colour reduction on a 25-megapixel photo-like picture (5000 x 5000): the
// adaptive palette with its inverse map (histogram pass through the tiled
// memory, median cut, exact map), the exact map alone, the look-up of every
// pixel, Floyd-Steinberg against the palette, and grey error diffusion of
// the picture's greys. bench/reduction_peers.sh runs `pnmcolormap 256`,
// `pnmremap -nofs`, `pnmremap -floyd` and `pamditherbw -fs` beside them.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_ReductionBench
#include <benchmark/benchmark.h>

#include "bench/OperationBenchEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/tmm/Tmm.h"
#include "model/ReductionPalette.h"
#include "operations/modes/ColorReduction.h"

namespace {

constexpr int kWidth = 5000;
constexpr int kHeight = 5000;
// Rows reduced per call, as the pixel transfer hands them over.
constexpr int kBandRows = 16;

vl::bench::OperationBenchEngine& Engine()
{
    static vl::bench::OperationBenchEngine engine(600, 1000);
    return engine;
}

// The picture's RGB bytes in memory, and in a tiled image; written as a
// PPM and its greys as a PGM for the peers when VL_REDUCTION_IMAGE names
// the PPM (the PGM gets the same name with .pgm added).
struct Picture {
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> grey;
    ImageDescriptorRecord* image = nullptr;
};

const Picture& BenchPicture()
{
    static Picture picture;
    if (picture.image != nullptr)
        return picture;
    Engine();
    picture.rgb.resize(static_cast<size_t>(kWidth) * kHeight * 3);
    picture.grey.resize(static_cast<size_t>(kWidth) * kHeight);
    std::mt19937 random(42);
    for (int y = 0; y < kHeight; ++y)
        vl::bench::NoisyGradientRow(random, y, kWidth, kHeight, picture.rgb.data() + static_cast<size_t>(y) * kWidth * 3);
    for (size_t i = 0; i < picture.grey.size(); ++i) {
        const uint8_t* p = picture.rgb.data() + 3 * i;
        picture.grey[i] = static_cast<uint8_t>((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8);
    }
    picture.image = vl::bench::NewRgbBenchImage(kWidth, kHeight);
    TmmSelectImage(picture.image->planes[0].tmmImage);
    for (int top = 0; top < kHeight; top += 100)
        TmmPutPixelRect(picture.rgb.data() + static_cast<size_t>(top) * kWidth * 3, top, 0, 100, kWidth, 0x07);
    if (const char* path = std::getenv("VL_REDUCTION_IMAGE")) {
        std::ofstream ppm(path, std::ios::binary);
        ppm << "P6\n" << kWidth << ' ' << kHeight << "\n255\n";
        ppm.write(reinterpret_cast<const char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
        std::ofstream pgm(std::string(path) + ".pgm", std::ios::binary);
        pgm << "P5\n" << kWidth << ' ' << kHeight << "\n255\n";
        pgm.write(reinterpret_cast<const char*>(picture.grey.data()), static_cast<std::streamsize>(picture.grey.size()));
    }
    return picture;
}

void BM_PaletteAndMap25MP(benchmark::State& state)
{
    const Picture& picture = BenchPicture();
    for (auto _ : state) {
        if (ChooseReductionPalette(&picture.image->planes[0], 0) != 0)
            state.SkipWithError("no palette");
        benchmark::DoNotOptimize(GetReductionInverseMap()[100]);
        FreeReductionPalette();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_PaletteAndMap25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExactMap256(benchmark::State& state)
{
    const Picture& picture = BenchPicture();
    ChooseReductionPalette(&picture.image->planes[0], 0);
    uint8_t triples[256 * 3];
    for (int i = 0; i < 256; ++i)
        std::memcpy(triples + 3 * i, GetReductionPalette() + 4 * i, 3);
    FreeReductionPalette();
    std::vector<uint8_t> map(32768);
    for (auto _ : state) {
        BuildInverseColorMap(map.data(), 5, triples, 256);
        benchmark::DoNotOptimize(map[100]);
    }
}
BENCHMARK(BM_ExactMap256)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs the reducer over the whole picture in bands, on a copy of its rows.
void Reduce(benchmark::State& state, uint32_t flags, int depth)
{
    const Picture& picture = BenchPicture();
    if (ChooseReductionPalette(&picture.image->planes[0], 0) != 0)
        state.SkipWithError("no palette");
    const std::vector<uint8_t>& source = depth == 24 ? picture.rgb : picture.grey;
    std::vector<uint8_t> rows(source.size());
    const size_t band = static_cast<size_t>(kWidth) * kBandRows * (depth / 8);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(rows.data(), source.data(), rows.size());
        state.ResumeTiming();
        BeginReduction(flags, depth, kWidth);
        for (int top = 0; top < kHeight; top += kBandRows)
            ReduceRows(rows.data() + band * (top / kBandRows), std::min(kBandRows, kHeight - top), kWidth, top, 0,
                       GetReductionInverseMap(), GetReductionPalette());
        EndReduction();
        benchmark::DoNotOptimize(rows[100]);
    }
    FreeReductionPalette();
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

void BM_LookUp25MP(benchmark::State& state) { Reduce(state, 0x400, 24); }
BENCHMARK(BM_LookUp25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FloydSteinberg25MP(benchmark::State& state) { Reduce(state, color_reduction::kColourDiffusion, 24); }
BENCHMARK(BM_FloydSteinberg25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GreyDiffusion25MP(benchmark::State& state) { Reduce(state, color_reduction::kGreyDiffusion, 8); }
BENCHMARK(BM_GreyDiffusion25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
