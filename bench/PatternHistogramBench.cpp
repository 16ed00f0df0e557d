// The histogram of a 25-megapixel RGB selection (5000 x 5000), a pattern
// fill of a 4000 x 3000 RGB image with a 64 x 64 tile, and one redraw of the
// histogram chart in dialog 229 (what the dialog does when the channel
// changes; target: under 16 ms, one frame). bench/pattern_histogram_peers.sh
// runs the first two beside `vips hist_find` and `vips replicate` plus
// `crop` on one thread.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_PatternHistogramBench
#include <benchmark/benchmark.h>

#include "bench/OperationBenchEngine.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/Tmm.h"
#include "operations/adjustments/HistogramCommand.h"
#include "operations/filters/PatternTileFill.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "services/DialogItems.h"
#include "services/DialogKit.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"

namespace {

// The engine is a function-local static, built on the first call and then shared. Each benchmark
// calls this before it makes an image, so whichever one runs first, or alone under a filter, sets
// the engine up.
vl::bench::OperationBenchEngine& PatternHistogramEngine()
{
    static vl::bench::OperationBenchEngine engine(600, 1000);
    return engine;
}

// The benchmarks' RGB image, its whole plane selected.
ImageDescriptorRecord* NewBenchRgbImage(int width, int height)
{
    ImageDescriptorRecord* image = vl::bench::NewRgbBenchImage(width, height);
    image->planes[0].selection = ShortRect(0, 0, image->width, image->height);
    return image;
}

// Noisy gradients, the same in every run; written as a PPM for the peers
// when the environment variable names a file.
void LoadBenchPicture(const ImageDescriptorRecord& image, const char* ppmVariable)
{
    const int w = image.width, h = image.height;
    // Room for 100 rows of interleaved RGB, refilled for each band: 1,500,000 bytes at a width of
    // 5000, where the whole picture would take 75,000,000.
    std::vector<uint8_t> rows(static_cast<size_t>(w) * 100 * 3);
    std::mt19937 random(7);
    std::ofstream out;
    if (const char* path = std::getenv(ppmVariable)) {
        out.open(path, std::ios::binary);
        out << "P6\n" << w << ' ' << h << "\n255\n";
    }
    // TmmPutPixelRect below names no image, so the destination has to be selected before the first
    // band is put.
    TmmSelectImage(image.planes[0].tmmImage);
    for (int top = 0; top < h; top += 100) {
        // The last band may be short: the 64-row tile is one band of 64, while 3000 rows would
        // make 30 full bands.
        const int band = std::min(100, h - top);
        for (int y = 0; y < band; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = rows.data() + (static_cast<size_t>(y) * w + x) * 3;
                const int noise = static_cast<int>(random() % 16);
                // The ramp is scaled to 240 and not 256 to leave room for the noise: the last
                // column gives at most 239, and 239 + 15 = 254 still fits the byte. Green keeps
                // the same bound down the rows and shares the pixel's noise value.
                p[0] = static_cast<uint8_t>(x * 240 / w + noise);
                p[1] = static_cast<uint8_t>((top + y) * 240 / h + noise);
                p[2] = static_cast<uint8_t>((x + top + y) % 256);
            }
        TmmPutPixelRect(rows.data(), top, 0, static_cast<int16_t>(band), static_cast<int16_t>(w), 0x07);
        // A failed open or write leaves the stream false, and the later bands then go to the image
        // alone.
        if (out)
            out.write(reinterpret_cast<const char*>(rows.data()),
                      static_cast<std::streamsize>(static_cast<size_t>(w) * band * 3));
    }
}

void BM_Histogram25MP(benchmark::State& state)
{
    PatternHistogramEngine();
    static ImageDescriptorRecord* image = nullptr;
    // The library may call this function several times while it settles the iteration count, so
    // the picture is made once and kept.
    if (image == nullptr) {
        image = NewBenchRgbImage(5000, 5000);
        LoadBenchPicture(*image, "VL_HISTOGRAM_IMAGE");
    }
    HistogramCommand command;
    command.destImage = image;
    if (command.BeginPreview(1) != 0)
        state.SkipWithError("no histogram tables");
    for (auto _ : state) {
        if (command.CollectHistograms(1) != 0)
            state.SkipWithError("collecting failed");
        benchmark::DoNotOptimize(command.compositeHistogram[128]);
    }
    command.EndPreview(true);
    // The product is taken in 64 bits, because 86 iterations of 25,000,000 pixels already pass the
    // 32-bit signed limit.
    state.SetItemsProcessed(state.iterations() * int64_t{5000} * 5000);
}
// Wall-clock time, not the main thread's CPU time, decides the iteration count and the pixel rate.
BENCHMARK(BM_Histogram25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PatternFill4000x3000(benchmark::State& state)
{
    PatternHistogramEngine();
    static ImageDescriptorRecord* target = nullptr;
    if (target == nullptr) {
        target = NewBenchRgbImage(4000, 3000);
        ImageDescriptorRecord* tile = NewBenchRgbImage(64, 64);
        LoadBenchPicture(*tile, "VL_PATTERN_TILE_IMAGE");
        // The pattern set here stays current for later calls of this function, which skip the
        // block and only fetch it below.
        if (SetCurrentPatternFromImage(tile) != 1)
            std::abort();
        FreeImage(tile);
    }
    PatternTileImage* tile = CurrentPatternTileImage();
    // The first fill gives the target its pages; the timed fills write into
    // pages that exist.
    ShortRect first(0, 0, 4000, 3000);
    tile->FillRect(target, &first, 0);
    for (auto _ : state) {
        // A fresh rectangle for each fill, so every iteration asks for the full area whatever the
        // call does with the one it is given.
        ShortRect area(0, 0, 4000, 3000);
        if (tile->FillRect(target, &area, 0) != 1)
            state.SkipWithError("fill failed");
    }
    state.SetItemsProcessed(state.iterations() * int64_t{4000} * 3000);
}
BENCHMARK(BM_PatternFill4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The chart of dialog 229 drawn again from a full histogram.
HistogramCommand* g_benchChart = nullptr;
// BindBenchChart takes no arguments, so the command and the dialog reference reach it through
// these two globals.
WindowRef g_benchChartRef = kNoWindowRef;

void BindBenchChart()
{
    BindUserItem(g_benchChartRef, kHistogramChartItem, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // RedrawHistogram is called without arguments, so the command has to carry the dialog and the
    // item it draws into.
    g_benchChart->histogramDialog = g_benchChartRef;
    g_benchChart->histogramItemId = kHistogramChartItem;
}

void BM_HistogramChartRedraw(benchmark::State& state)
{
    PatternHistogramEngine();
    vl::platform::test::UiDriver ui;
    HMODULE library = LoadLibrary((vl::platform::ProgramFolder() + "../bin/KESTROVA.DLL").c_str());
    if (library == nullptr) {
        // Nothing but the driver and the shared engine exists yet, so this return has no teardown
        // to do.
        state.SkipWithError("KESTROVA.DLL is missing");
        return;
    }
    InitEngineServices(library, "Velluna", "/opt/velluna/");
    InitDialogKit(library, "Velluna");
    HWND main = vl::test::MakeOwnerWindow("Main", 0, 0, 800, 600);
    SetEngineOwnerWindow(main);
    // A tiny image is enough, since the bins are filled with made-up counts from 0 to 4999 below
    // and not collected from its pixels.
    ImageDescriptorRecord* image = NewBenchRgbImage(16, 16);
    HistogramCommand command;
    command.destImage = image;
    command.BeginPreview(1);
    std::mt19937 random(3);
    for (int i = 0; i < 256; ++i)
        command.compositeHistogram[i] = random() % 5000;
    g_benchChart = &command;
    // The reference must be in the global before the dialog is created, because the binding
    // function reads it from there.
    g_benchChartRef = OpenDialogRecord(0, kHistogramDialogTemplate, BindBenchChart);
    HWND dialog = nullptr;
    CreateModelessDialog(g_benchChartRef, kHistogramDialogTemplate, &dialog, 1);
    // Messages left over from creating the dialog are handled here, outside the timed loop.
    ui.PumpUntilIdle();
    ShortRect chart;
    if (GetDialogItemRect(g_benchChartRef, kHistogramChartItem, &chart) == 0)
        state.SkipWithError("the chart item is missing");
    for (auto _ : state)
        command.RedrawHistogram();
    state.SetItemsProcessed(state.iterations());

    // The dialog goes first, while the command it was bound to and the image still exist.
    CloseDialogRecord(g_benchChartRef);
    command.EndPreview(true);
    FreeImage(image);
    SetEngineOwnerWindow(nullptr);
    DestroyWindow(main);
    // Both services were given the library handle, so they are initialised again with null before
    // FreeLibrary ends its use here.
    InitDialogKit(nullptr, "");
    InitEngineServices(nullptr, "", "");
    FreeLibrary(library);
}
BENCHMARK(BM_HistogramChartRedraw)->Unit(benchmark::kMillisecond);

} // namespace
