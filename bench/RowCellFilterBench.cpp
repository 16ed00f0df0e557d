// The row, cell, window and distortion filters on a 25-megapixel RGB plane
// (5000 x 5000), in place in the tiled memory with undo off, as the edit
// dialog's previews run them:
//   - the mode filter (oil paint) with windows of 3 x 3 and 7 x 7;
//   - the mosaic with cells of 8 and 32;
//   - the zigzag (span 15), the motion blur (amount 10, directions 1 and 4)
//     and the squish and stretch distortions (amount 50), which read the
//     previous version of the picture: each run gets a fresh version first,
//     outside the timing, as the caller's undo save would.
// bench/row_cell_peers.sh runs this beside `convert -statistic Mode`,
// `vips shrink` + `vips zoom`, `convert -motion-blur` and `convert -implode`
// on the same picture and prints the ratios.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_RowCellFilterBench
#include <benchmark/benchmark.h>

#include "bench/OperationBenchEngine.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"
#include "operations/filters/AreaFilterOperation.h"
#include "operations/filters/CellFilters.h"
#include "operations/filters/RadialDistortion.h"
#include "operations/filters/WindowFilterOperation.h"
#include "operations/panels/EffectPanelBlocks.h"

namespace {

constexpr int kSide = 5000;

struct RowCellBenchEngine {
    static vl::bench::OperationBenchEngine& Get()
    {
        static vl::bench::OperationBenchEngine engine(1400, 2000);
        return engine;
    }
};

// The photo-like picture, loaded again before every benchmark; written as a
// PPM for the peers when VL_ROWCELL_IMAGE names a file.
ImageDescriptorRecord* BenchPicture()
{
    static ImageDescriptorRecord* image = nullptr;
    static std::vector<uint8_t> bytes;
    RowCellBenchEngine::Get();
    if (image == nullptr) {
        bytes.resize(static_cast<size_t>(kSide) * kSide * 3);
        std::mt19937 random(42);
        for (int y = 0; y < kSide; ++y)
            vl::bench::NoisyGradientRow(random, y, kSide, kSide, bytes.data() + static_cast<size_t>(y) * kSide * 3);
        image = vl::bench::NewRgbBenchImage(kSide, kSide);
        if (const char* path = std::getenv("VL_ROWCELL_IMAGE")) {
            std::ofstream out(path, std::ios::binary);
            out << "P6\n" << kSide << ' ' << kSide << "\n255\n";
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    ImagePlaneDescriptor& plane = image->planes[0];
    TmmSelectImage(plane.tmmImage);
    for (int y = 0; y < kSide; y += 128) {
        const int rows = std::min(128, kSide - y);
        TmmPutPixelRect(bytes.data() + static_cast<size_t>(y) * kSide * 3, y, 0, rows, kSide, 0x07);
    }
    plane.selection = ShortRect(0, 0, kSide, kSide);
    return image;
}

void Quiet(ImageOperation& filter)
{
    filter.flags = static_cast<uint16_t>(filter.flags & ~(kOperationShowProgress | kOperationRefreshWhenDone |
                                                          kOperationSaveUndo | kOperationShowDialogNow));
}

void RunInPlace(benchmark::State& state, ImageOperation& filter, ImageDescriptorRecord* image)
{
    Quiet(filter);
    if (filter.RunOnPlanes(&image->planes[0], nullptr, &image->planes[0], nullptr) != 0)
        state.SkipWithError("filter failed");
}

void BM_ModeFilter25MP(benchmark::State& state)
{
    ImageDescriptorRecord* image = BenchPicture();
    ModeFilter filter;
    const int16_t window[2] = {static_cast<int16_t>(state.range(0)), static_cast<int16_t>(state.range(0))};
    for (auto _ : state) {
        filter.SetParameters(window);
        RunInPlace(state, filter, image);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_ModeFilter25MP)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Mosaic25MP(benchmark::State& state)
{
    ImageDescriptorRecord* image = BenchPicture();
    MosaicFilter filter;
    const auto cell = static_cast<int16_t>(state.range(0));
    for (auto _ : state) {
        filter.SetParameters(&cell);
        RunInPlace(state, filter, image);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_Mosaic25MP)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Zigzag25MP(benchmark::State& state)
{
    ImageDescriptorRecord* image = BenchPicture();
    ZigzagFilter filter;
    const int16_t span = 15;
    for (auto _ : state) {
        filter.SetParameters(&span);
        RunInPlace(state, filter, image);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_Zigzag25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MotionBlur25MP(benchmark::State& state)
{
    ImageDescriptorRecord* image = BenchPicture();
    MotionBlurFilter filter;
    MotionBlurBlock block;
    block.level = 10;
    block.cell = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        filter.SetParameters(&block);
        RunInPlace(state, filter, image);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_MotionBlur25MP)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The distortions read the version before theirs: a fresh version is made
// before each run and the older ones dropped after it, outside the timing.
void RunOnFreshVersion(benchmark::State& state, DistortionOperation& filter, ImageDescriptorRecord* image)
{
    ImagePlaneDescriptor& plane = image->planes[0];
    for (auto _ : state) {
        state.PauseTiming();
        const int16_t clone = TmmCloneImage(plane.tmmImage);
        if (clone <= 0) {
            state.SkipWithError("no version");
            break;
        }
        plane.tmmImage = clone;
        state.ResumeTiming();
        RunInPlace(state, filter, image);
        state.PauseTiming();
        DiscardOlderVersions(&plane);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

void BM_Squish25MP(benchmark::State& state)
{
    SquishDistortion filter;
    AmountWithPlaneBlock block;
    block.amount = 50;
    filter.SetParameters(&block);
    RunOnFreshVersion(state, filter, BenchPicture());
}
BENCHMARK(BM_Squish25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Stretch25MP(benchmark::State& state)
{
    StretchDistortion filter;
    AmountWithPlaneBlock block;
    block.amount = 50;
    filter.SetParameters(&block);
    RunOnFreshVersion(state, filter, BenchPicture());
}
BENCHMARK(BM_Stretch25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
