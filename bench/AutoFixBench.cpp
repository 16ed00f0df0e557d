// The automatic levels and colour fixes on a 25-megapixel RGB picture
// (5000 x 5000) in the tiled memory: the levels count the luminance of the
// selection and hand their table to the look-up-table adjustment (here the
// benchmarks' stand-in, which applies one table to every channel); the
// colour fix counts hue, saturation and brightness, then maps every pixel
// there and back, after saving its undo state. bench/autofix_peers.sh runs
// them beside `vips hist_find` + `vips maplut` and `vips sRGB2HSV` +
// `vips HSV2sRGB` on the same picture, one thread each.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_AutoFixBench
#include <benchmark/benchmark.h>

#include "bench/BenchCommandObjects.h"
#include "bench/OperationBenchEngine.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "model/UndoStore.h"
#include "operations/adjustments/AutoFixes.h"

namespace {

constexpr int kAutoFixSide = 5000;

vl::bench::OperationBenchEngine& AutoFixEngine()
{
    static vl::bench::OperationBenchEngine engine(1200, 3000);
    return engine;
}

// The benchmarks' photo-like picture, written as a PPM for the peers when
// VL_AUTOFIX_IMAGE names a file.
ImageDescriptorRecord* AutoFixPicture()
{
    AutoFixEngine();
    static ImageDescriptorRecord* image = nullptr;
    if (image != nullptr)
        return image;
    image = vl::bench::NewRgbBenchImage(kAutoFixSide, kAutoFixSide);
    image->xResolution = image->yResolution = 72;
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.selection = ShortRect(0, 0, kAutoFixSide, kAutoFixSide);
    std::ofstream out;
    if (const char* path = std::getenv("VL_AUTOFIX_IMAGE")) {
        out.open(path, std::ios::binary);
        out << "P6\n" << kAutoFixSide << ' ' << kAutoFixSide << "\n255\n";
    }
    std::mt19937 random(42);
    std::vector<uint8_t> row(static_cast<size_t>(kAutoFixSide) * 3);
    TmmSelectImage(plane.tmmImage);
    for (int y = 0; y < kAutoFixSide; ++y) {
        vl::bench::NoisyGradientRow(random, y, kAutoFixSide, kAutoFixSide, row.data());
        TmmPutPixelRect(row.data(), static_cast<int16_t>(y), 0, 1, kAutoFixSide, 0x07);
        if (out)
            out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
    return image;
}

ImageWindowRecord* AutoFixWindow(ImageDescriptorRecord* image)
{
    static ImageWindowRecord* window = nullptr;
    if (window == nullptr) {
        window = AllocateImageWindowRecord();
        if (window == nullptr)
            std::abort();
        window->image = image;
        window->zoomNumerator = window->zoomDenominator = 1;
        window->viewMask = 0x87;
    }
    return window;
}

vl::bench::BenchCommandApp& AutoFixApp()
{
    static vl::bench::BenchCommandApp app;
    static vl::bench::BenchTableOperation table;
    static bool registered = false;
    if (!registered) {
        app.registry.Add(&table, -1, kLookupTableCommand);
        registered = true;
    }
    return app;
}

void BM_AutoLevels25MP(benchmark::State& state)
{
    ImageDescriptorRecord* image = AutoFixPicture();
    ImageWindowRecord* window = AutoFixWindow(image);
    AutoFixApp();
    for (auto _ : state)
        if (AutoLevelsImage(window, image) != 1)
            state.SkipWithError("levels failed");
}
BENCHMARK(BM_AutoLevels25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AutoColor25MP(benchmark::State& state)
{
    ImageDescriptorRecord* image = AutoFixPicture();
    ImageWindowRecord* window = AutoFixWindow(image);
    for (auto _ : state) {
        if (AutoColorImage(window, image) != 0)
            state.SkipWithError("colour fix failed");
        // Back to the picture as it was, outside the timing, so that the
        // runs do not pile up versions.
        state.PauseTiming();
        ShortRect area;
        SwitchUndoVersion(image, &area, kUndoToOlder);
        DiscardNewerVersions(&image->planes[0]);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AutoColor25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
