// The image mouse modes' steps: one move of a crop-frame drag over a view of
// a 25-megapixel picture (the inverted outline taken off and drawn again;
// the goal is under 2 ms a step), and one free-rotate step of a 1000 x 1000
// picture (the previous step undone, then the turn by 10 degrees through
// the tiled transform), timed beside `vips rotate` of the same picture in
// the same run (from and to .v files on one thread, with a plain `vips copy`
// for the file work alone).
//
//   build with -DVL_BENCH=ON, run build/bench/bench_ImageMouseModesBench
//   (the vips runs are skipped when libvips-tools is not installed)
//
// Recorded run: Release, --benchmark_min_time=1, libvips 8.14 on one
// thread, this shared 8-core machine at load average 20 to 21:
//   crop-frame drag step (1024 x 768 view)     42 us  (goal: under 2 ms)
//   free-rotate step, 1000 x 1000, 10 degrees  32 ms
//   vips rotate 10 from and to .v files       860 ms
//   vips copy of the file alone               756 ms (so about 100 ms of turning)

#include <benchmark/benchmark.h>

#include "bench/OperationBenchEngine.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "model/UndoStore.h"
#include "operations/geometry/ImageTransforms.h"
#include "operations/geometry/TiledTransform.h"
#include "platform/tests/GdiTestUtil.h"
#include "tools/CurrentEngineTool.h"
#include "tools/ImageMouseModes.h"
#include "tools/ViewMouseDispatch.h"

namespace {

constexpr int kRotateSide = 1000;

vl::bench::OperationBenchEngine& ModesEngine()
{
    static vl::bench::OperationBenchEngine engine(512, 1024);
    return engine;
}

void BM_CropFrameDragStep(benchmark::State& state)
{
    // A 5000 x 5000 picture at 1:4 in a 1024 x 768 view: the step's work is
    // on the window, whatever the picture's size.
    ModesEngine();
    ImageDescriptorRecord image;
    image.width = image.height = 5000;
    image.depth = 24;
    image.planes[0].width = image.planes[0].height = 5000;
    gditest::Canvas canvas(1024, 768);
    ImageWindowRecord window;
    window.dc = canvas.dc;
    window.image = &image;
    window.clientRect = ShortRect(0, 0, 1024, 768);
    window.zoomNumerator = 1;
    window.zoomDenominator = 4;
    window.zoomedWidth = window.zoomedHeight = 1250;
    window.visible = LongRect(0, 0, 1024, 768);
    window.viewMask = 0x87;
    ResetImageMouseModes();
    SetImageMouseMode(29);
    TrackCropFrame(&window, kEngineButtonDown, 40, 30);
    int step = 0;
    for (auto _ : state) {
        ++step;
        TrackCropFrame(&window, kEngineMouseMove, static_cast<int16_t>(300 + (step & 255)),
                       static_cast<int16_t>(200 + (step & 127)));
    }
    // The outline is on the canvas: count its pixels as a check.
    int64_t drawn = 0;
    for (int i = 0; i < canvas.w * canvas.h; ++i)
        drawn += canvas.bits[4 * i] != 0xFF ? 1 : 0;
    state.counters["outline_pixels"] = static_cast<double>(drawn);
    TrackCropFrame(&window, kEngineButtonUp, 41, 31);
    SetImageMouseMode(0);
    ResetImageMouseModes();
}
BENCHMARK(BM_CropFrameDragStep)->Unit(benchmark::kMicrosecond);

struct RotatePicture {
    ImageDescriptorRecord* image = nullptr;
    std::string ppm;
};

const RotatePicture& Picture()
{
    static RotatePicture picture = [] {
        ModesEngine();
        InstallTiledTransform();
        RotatePicture p;
        p.image = AllocateImageDescriptor();
        if (p.image == nullptr)
            std::abort();
        ImageDescriptorRecord* image = p.image;
        image->depth = 24;
        image->type = kImageTypeRgb;
        image->width = image->height = kRotateSide;
        image->xResolution = image->yResolution = 72;
        image->currentPlane = 1;
        ImagePlaneDescriptor& plane = image->planes[0];
        plane.depth = 24;
        plane.type = kImageTypeRgb;
        plane.width = plane.height = kRotateSide;
        plane.selection = ShortRect(0, 0, kRotateSide, kRotateSide);
        if (AllocateImagePixels(&plane, 0, image->serial) <= 0 || TmmSelectImage(plane.tmmImage) < 0)
            std::abort();
        std::mt19937 random(42);
        std::vector<uint8_t> row(kRotateSide * 3);
        p.ppm = ModesEngine().Path("picture.ppm");
        std::ofstream file(p.ppm, std::ios::binary);
        file << "P6\n" << kRotateSide << " " << kRotateSide << "\n255\n";
        for (int y = 0; y < kRotateSide; ++y) {
            vl::bench::NoisyGradientRow(random, y, kRotateSide, kRotateSide, row.data());
            TmmPutPixelRect(row.data(), y, 0, 1, kRotateSide, 0x07);
            file.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
        }
        return p;
    }();
    return picture;
}

void BM_FreeRotateStep(benchmark::State& state)
{
    ImageDescriptorRecord* image = Picture().image;
    TransformRequest request;
    request.source = ShortRect(0, 0, kRotateSide, kRotateSide);
    request.centre = ShortPoint(kRotateSide / 2, kRotateSide / 2);
    request.destination = ShortRect(0, 0, kRotateSide, kRotateSide);
    request.centreEighths = EighthsPoint(4 * kRotateSide - 4, 4 * kRotateSide - 4);
    request.angle = 100;
    bool turned = false;
    for (auto _ : state) {
        // As a drag's later releases: the step before is undone first.
        if (turned) {
            ShortRect scratch(0, 0, 0, 0);
            SwitchUndoVersion(image, &scratch, 5040);
        }
        if (TransformImagePlane(image, 0x87, request, 0xFFFFFF) != 0) {
            state.SkipWithError("the turn failed");
            break;
        }
        turned = true;
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kRotateSide} * kRotateSide);
}
BENCHMARK(BM_FreeRotateStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void VipsOnPicture(benchmark::State& state, const char* operation, const char* argument)
{
    const RotatePicture& p = Picture();
    static int ready = -1;
    const std::string vfile = ModesEngine().Path("picture.v");
    if (ready < 0)
        ready = std::system(("vips copy '" + p.ppm + "' '" + vfile + "' >/dev/null 2>&1").c_str()) == 0 ? 1 : 0;
    if (ready != 1) {
        state.SkipWithError("vips is not installed (apt-get install libvips-tools)");
        return;
    }
    const std::string command = std::string("VIPS_CONCURRENCY=1 vips ") + operation + " '" + vfile + "' '" +
                                ModesEngine().Path("out.v") + "' " + argument + " >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("vips failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kRotateSide} * kRotateSide);
}

} // namespace

BENCHMARK_CAPTURE(VipsOnPicture, rotate_10, "rotate", "10")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(VipsOnPicture, copy_files_only, "copy", "")->Unit(benchmark::kMillisecond)->UseRealTime();

