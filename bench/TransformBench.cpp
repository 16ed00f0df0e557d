// Flips and quarter turns of a 25-megapixel RGB plane (5000 x 5000) between
// two tiled images, beside libvips doing the same (`vips rot`, `vips flip`)
// in the same run: the vips runs read and write .v files in a temporary
// folder and run on one thread like ours, and a plain `vips copy` of the
// picture is timed as well so that its file work can be taken off. The goal
// is at most the vips time for each orientation. The general transform's
// resizes to 50 % and 150 % and its 10-degree turn run beside `vips resize
// --kernel linear` and `vips rotate` the same way.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_TransformBench
//   (vips runs are skipped when libvips-tools is not installed)
//
// Recorded runs: Release, libvips 8.14 on one thread, this shared 8-core
// machine at load average 8 to 15, --benchmark_min_time=1, three runs;
// ranges over the runs.
//                        ours        vips           vips's file copy alone
//   quarter turn         29-46 ms    3005-4477 ms   428-844 ms
//   half turn            30-50 ms     421-745 ms
//   left-right mirror    31-52 ms     518-730 ms
//   top-bottom mirror    22-31 ms     366-796 ms
//   general transform, Release, same run, load average 20-22 (real time;
//   our CPU time in brackets); vips from and to .v files:
//     resize to 50 %       550 ms (105 ms)   vips resize 0.5 linear   2421 ms
//     resize to 150 %     2807 ms (917 ms)   vips resize 1.5 linear   9868 ms
//     turn by 10 degrees  2040 ms (694 ms)   vips rotate 10          23790 ms
//     vips copy of the file alone                                     2573 ms
//   With the file copy taken off, vips's 50 % resize is within the noise
//   of that load (about 0 ms), so that comparison says nothing; 150 % is
//   about 0.4x of vips's 7.3 s and the turn about 0.1x of its 21 s
//   (bench/transform_peers.sh times vips alone).
// For the flips and turns vips's file work is most of its time, and ours
// runs between tiled images in memory, so the comparison says only that the
// block walk is well within the goal of 1.0x (about 0.01x for the quarter
// turn, 0.04 to 0.1x for the others).

#include <benchmark/benchmark.h>

#include "bench/OperationBenchEngine.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/image/FlipRotateRegion.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "operations/geometry/TiledTransform.h"
#include "platform/testsupport/TempFolder.h"
#include "services/ProgressWindow.h"

namespace {

constexpr int kSide = 5000;

struct TransformBenchEngine {
    static vl::bench::OperationBenchEngine& Get()
    {
        static vl::bench::OperationBenchEngine engine(1400, 2000);
        return engine;
    }
};

// The source picture (smooth gradients with noise) and a destination of the
// same size, made once; the picture is also written as a PPM for vips.
struct Planes {
    int16_t source = 0;
    int16_t destination = 0;
    std::string ppm;
};

const Planes& Pictures()
{
    static Planes planes;
    if (planes.source != 0)
        return planes;
    vl::bench::OperationBenchEngine& engine = TransformBenchEngine::Get();
    planes.source = vl::bench::NewRgbBenchPlane(kSide, kSide);
    planes.destination = vl::bench::NewRgbBenchPlane(kSide, kSide);
    std::vector<uint8_t> row(static_cast<size_t>(kSide) * 3);
    std::mt19937 random(42);
    planes.ppm = engine.Path("picture.ppm");
    std::ofstream out(planes.ppm, std::ios::binary);
    out << "P6\n" << kSide << ' ' << kSide << "\n255\n";
    TmmSelectImage(planes.source);
    for (int y = 0; y < kSide; ++y) {
        vl::bench::NoisyGradientRow(random, y, kSide, kSide, row.data());
        TmmPutPixelRect(row.data(), y, 0, 1, kSide, 0x07);
        out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
    // The destination's pages are made by its first write, which is not
    // what the runs measure.
    const ShortRect whole(0, 0, kSide, kSide);
    FlipRotateRegion(planes.source, 0x07, planes.destination, 0x07, whole, whole, ShortPoint(0, 0), 0, 0, 256);
    return planes;
}

void BM_FlipRotate25MP(benchmark::State& state)
{
    const int flags = static_cast<int>(state.range(0));
    const Planes& p = Pictures();
    const ShortRect whole(0, 0, kSide, kSide);
    for (auto _ : state) {
        if (FlipRotateRegion(p.source, 0x07, p.destination, 0x07, whole, whole, ShortPoint(0, 0), flags, 0, 256) != 0)
            state.SkipWithError("flip or turn failed");
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
// 6 quarter turn, 3 half turn, 2 left-right mirror, 1 top-bottom mirror.
BENCHMARK(BM_FlipRotate25MP)->Arg(6)->Arg(3)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A destination plane of the transform's size, made once per size; its
// pages are made by a first run outside the timing.
int16_t DestinationFor(int width, int height)
{
    static std::map<std::pair<int, int>, int16_t> planes;
    int16_t& plane = planes[{width, height}];
    if (plane == 0)
        plane = vl::bench::NewRgbBenchPlane(width, height);
    return plane;
}

// The tiled transform of the whole picture: resizes by the 8.8 scale as the
// image size command asks for them (256 x new / old), turns at 1:1.
void BM_GeneralTransform25MP(benchmark::State& state)
{
    const int angle = static_cast<int>(state.range(0));
    const int scale = static_cast<int>(state.range(1));
    const Planes& p = Pictures();
    InstallTiledTransform();
    SetTransformSampling(2);
    const ShortRect source(0, 0, kSide, kSide);
    ShortRect size;
    TiledTransformRegion(0, 0, 0, 0, source, &size, nullptr, EighthsPoint(0, 0), scale, scale, angle, 1);
    if (angle == 0)
        size = ShortRect(0, 0, static_cast<int16_t>(kSide * scale / 256), static_cast<int16_t>(kSide * scale / 256));
    const int16_t destination = DestinationFor(size.right, size.bottom);
    const EighthsPoint centre(size.right * 4, size.bottom * 4);
    ShortRect out;
    TiledTransformRegion(p.source, 0x07, destination, 0x07, source, &out, &size, centre, scale, scale, angle, 0);
    for (auto _ : state) {
        if (TiledTransformRegion(p.source, 0x07, destination, 0x07, source, &out, &size, centre, scale, scale, angle,
                                 0) != 0) {
            state.SkipWithError("the transform failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
// Resize to 50 % and 150 %, and a 10-degree turn at 1:1.
BENCHMARK(BM_GeneralTransform25MP)
    ->Args({0, 128})
    ->Args({0, 384})
    ->Args({100, 256})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- libvips on the same picture -----------------------------------------------

bool VipsReady(const Planes& p, std::string* vfile)
{
    static int ready = -1;
    *vfile = TransformBenchEngine::Get().Path("picture.v");
    if (ready < 0) {
        const std::string convert = "vips copy '" + p.ppm + "' '" + *vfile + "' >/dev/null 2>&1";
        ready = std::system(convert.c_str()) == 0 ? 1 : 0;
    }
    return ready == 1;
}

// The vips operations take their argument after the files.
void VipsWith(benchmark::State& state, const char* operation, const char* argument)
{
    const Planes& p = Pictures();
    std::string vfile;
    if (!VipsReady(p, &vfile)) {
        state.SkipWithError("vips is not installed (apt-get install libvips-tools)");
        return;
    }
    const std::string out = TransformBenchEngine::Get().Path("out.v");
    const std::string command = std::string("VIPS_CONCURRENCY=1 vips ") + operation + " '" + vfile + "' '" + out +
                                "' " + argument + " >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("vips failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

} // namespace

BENCHMARK_CAPTURE(VipsWith, rot_d90, "rot", "d90")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(VipsWith, rot_d180, "rot", "d180")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(VipsWith, flip_horizontal, "flip", "horizontal")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(VipsWith, flip_vertical, "flip", "vertical")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(VipsWith, resize_half_linear, "resize", "0.5 --kernel linear")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(VipsWith, resize_150_linear, "resize", "1.5 --kernel linear")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(VipsWith, rotate_10, "rotate", "10")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(VipsWith, copy_files_only, "copy", "")->Unit(benchmark::kMillisecond)->UseRealTime();
