// Resampling a 24-megapixel RGB picture (6000 x 4000) between two tiled
// images with the working bilinear transform: to half size (3000 x 2000),
// the case the 2 x 2 box path serves, and to 75 % and 33 %, which take the
// general path; beside libvips halving the same picture
// (`vips resize 0.5 --kernel linear`) on one thread in the same run. vips
// reads and writes .v files in a temporary folder, so a plain `vips copy`
// of the picture and vips's start-up alone (a one-pixel picture) are timed
// too. Goal: half size at most 0.8x vips.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_ResampleBench
//   (vips runs are skipped when libvips-tools is not installed)
//
// Recorded runs: see the end of this file.

#include <benchmark/benchmark.h>

#include "bench/OperationBenchEngine.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/Tmm.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

vl::bench::OperationBenchEngine& Engine()
{
    static vl::bench::OperationBenchEngine engine(800, 1200);
    return engine;
}

// The source picture (smooth gradients with noise) and a target as large as
// the largest result, made once; the picture is also written as a PPM for
// vips.
struct ResamplePlanes {
    int16_t source = 0;
    int16_t target = 0;
    std::string ppm;
};

const ResamplePlanes& Pictures()
{
    static ResamplePlanes planes;
    if (planes.source != 0)
        return planes;
    vl::bench::OperationBenchEngine& engine = Engine();
    planes.source = vl::bench::NewRgbBenchPlane(kWidth, kHeight);
    planes.target = vl::bench::NewRgbBenchPlane(kWidth * 3 / 4, kHeight * 3 / 4);
    std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
    std::mt19937 random(42);
    planes.ppm = engine.Path("picture.ppm");
    std::ofstream out(planes.ppm, std::ios::binary);
    out << "P6\n" << kWidth << ' ' << kHeight << "\n255\n";
    TmmSelectImage(planes.source);
    for (int y = 0; y < kHeight; ++y) {
        vl::bench::NoisyGradientRow(random, y, kWidth, kHeight, row.data());
        TmmPutPixelRect(row.data(), y, 0, 1, kWidth, 0x07);
        out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
    // The target's pages are made by its first write, which is not what the
    // runs measure.
    std::vector<uint8_t> blank(static_cast<size_t>(kWidth) * 3 / 4 * 3);
    TmmSelectImage(planes.target);
    for (int y = 0; y < kHeight * 3 / 4; ++y)
        TmmPutPixelRect(blank.data(), y, 0, 1, kWidth * 3 / 4, 0x07);
    return planes;
}

// range(0): the scale in 1/256.
void BM_Resample24MP(benchmark::State& state)
{
    const int scale = static_cast<int>(state.range(0));
    const ResamplePlanes& p = Pictures();
    const ShortRect source(0, 0, kWidth, kHeight);
    const ShortRect target(0, 0, static_cast<int16_t>(kWidth * scale / 256), static_cast<int16_t>(kHeight * scale / 256));
    const ShortPoint centre(static_cast<int16_t>(target.right * 4 - 4), static_cast<int16_t>(target.bottom * 4 - 4));
    SetTransformInterpolation(2);
    for (auto _ : state) {
        if (TransformTmmRegion(p.source, 0x07, p.target, 0x07, 128, &source, &target, &target, centre, scale, scale, 0,
                               0) != 0) {
            state.SkipWithError("the transform failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
    state.SetLabel(std::to_string(target.right) + " x " + std::to_string(target.bottom));
}
// Half size, 75 %, 33 %.
BENCHMARK(BM_Resample24MP)->Arg(128)->Arg(192)->Arg(85)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- libvips on the same picture -----------------------------------------------

bool VipsPictureReady(std::string* vfile)
{
    static int ready = -1;
    const ResamplePlanes& p = Pictures();
    *vfile = Engine().Path("picture.v");
    if (ready < 0) {
        const std::string convert = "vips copy '" + p.ppm + "' '" + *vfile + "' >/dev/null 2>&1";
        ready = std::system(convert.c_str()) == 0 ? 1 : 0;
    }
    return ready == 1;
}

void VipsRun(benchmark::State& state, const char* operation, const char* arguments)
{
    std::string vfile;
    if (!VipsPictureReady(&vfile)) {
        state.SkipWithError("vips is not installed (apt-get install libvips-tools)");
        return;
    }
    const std::string out = Engine().Path("out.v");
    const std::string command = std::string("VIPS_CONCURRENCY=1 vips ") + operation + " '" + vfile + "' '" + out +
                                "' " + arguments + " >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("vips failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

// vips's own start-up: a one-pixel picture made and written.
void VipsStartUpOnly(benchmark::State& state)
{
    std::string vfile;
    if (!VipsPictureReady(&vfile)) {
        state.SkipWithError("vips is not installed (apt-get install libvips-tools)");
        return;
    }
    const std::string command = "VIPS_CONCURRENCY=1 vips black '" + Engine().Path("tiny.v") + "' 1 1 >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("vips failed");
            break;
        }
    }
}

} // namespace

BENCHMARK(VipsStartUpOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(VipsRun, resize_half_linear, "resize", "0.5 --kernel linear")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(VipsRun, copy_files_only, "copy", "")->Unit(benchmark::kMillisecond)->UseRealTime();

// Recorded runs: Release, this shared 8-core machine at load average 13 to
// 16, the program before and after the change run alternately three times,
// medians:
//                          before     after
//   half (3000 x 2000)     79.0 ms    31.1 ms
//   75 % (4500 x 3000)     167 ms     86.7 ms
//   33 % (1992 x 1328)     41.8 ms    31.9 ms
// Before, both source rows of every target row were read one at a time and
// taken across pixel by pixel for each target row; now the source is read
// in bands of 16 rows, each source row is taken across once and kept while
// target rows use it, halves take the 2 x 2 mean with pixel sizes known
// when compiled, and target rows are written 16 at a time.
// vips in the same runs: resize 900-1245 ms, copy 722-964 ms, start-up
// alone 430-484 ms; half size is thus 0.03x vips's whole command and under
// 0.07x vips net of its start-up. Most of vips's time here is its process
// and file work, so the ratio says only that the goal of 0.8x holds.
