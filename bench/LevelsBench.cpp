// Levels: collecting the channel histograms and their composite of a
// 25-megapixel RGB selection (5000 x 5000) the way dialog 287 does when it
// opens, and one step of a thumb drag in the dialog: the tables rebuilt,
// the chart redrawn and the preview tables run over a 1024 x 768 view's
// pixels at 1:1 (target: under 16 ms, one frame). bench/levels_peers.sh
// runs the collection beside `vips hist_find` on one thread.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_LevelsBench
#include <benchmark/benchmark.h>

#include "bench/OperationBenchEngine.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImagingAppServices.h"
#include "operations/adjustments/HistogramCommand.h"
#include "operations/adjustments/LevelsOperation.h"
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

vl::bench::OperationBenchEngine& LevelsEngine()
{
    static vl::bench::OperationBenchEngine engine(600, 1000);
    return engine;
}

// The histogram command the adjustments ask the services for.
class LevelsBenchServices : public ImagingAppServices {
public:
    ImageOperation* FindCommandObject(int32_t id, int* second) override
    {
        if (second != nullptr)
            *second = 0;
        return id == 32902 ? &histogram : nullptr;
    }
    HistogramCommand histogram;
};

LevelsBenchServices& Services()
{
    static LevelsBenchServices services;
    return services;
}

// A 5000 x 5000 noisy gradient, the whole plane selected; written as a PPM
// for the peer when VL_LEVELS_IMAGE names a file.
ImageDescriptorRecord* BenchPicture()
{
    static ImageDescriptorRecord* image = nullptr;
    if (image != nullptr)
        return image;
    const int w = 5000, h = 5000;
    image = vl::bench::NewRgbBenchImage(w, h);
    image->planes[0].selection = ShortRect(0, 0, image->width, image->height);
    std::vector<uint8_t> rows(static_cast<size_t>(w) * 100 * 3);
    std::mt19937 random(7);
    std::ofstream out;
    if (const char* path = std::getenv("VL_LEVELS_IMAGE")) {
        out.open(path, std::ios::binary);
        out << "P6\n" << w << ' ' << h << "\n255\n";
    }
    TmmSelectImage(image->planes[0].tmmImage);
    for (int top = 0; top < h; top += 100) {
        const int band = std::min(100, h - top);
        for (int y = 0; y < band; ++y)
            vl::bench::NoisyGradientRow(random, top + y, w, h, rows.data() + static_cast<size_t>(y) * w * 3);
        TmmPutPixelRect(rows.data(), top, 0, static_cast<int16_t>(band), static_cast<int16_t>(w), 0x07);
        if (out)
            out.write(reinterpret_cast<const char*>(rows.data()),
                      static_cast<std::streamsize>(static_cast<size_t>(w) * band * 3));
    }
    return image;
}

void BM_LevelsCollect25MP(benchmark::State& state)
{
    LevelsEngine();
    Services();
    LevelsOperation levels;
    levels.destImage = BenchPicture();
    if (levels.BeginPreview(kTableKindRgb) != 0)
        state.SkipWithError("no tables");
    for (auto _ : state) {
        if (levels.CollectHistograms(3) != 0)
            state.SkipWithError("collecting failed");
        benchmark::DoNotOptimize(levels.compositeHistogram[128]);
    }
    levels.EndPreview(true);
    state.SetItemsProcessed(state.iterations() * int64_t{5000} * 5000);
}
BENCHMARK(BM_LevelsCollect25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// One drag step in dialog 287: new tables from the records, the composite
// rebuilt and the chart redrawn, then the preview tables over the view's
// 1024 x 768 pixels (what the display path runs for each repaint).
LevelsOperation* g_benchLevels = nullptr;
WindowRef g_benchRef = kNoWindowRef;

void BindBenchLevels()
{
    BindUserItem(g_benchRef, kLevelsChartItem, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    g_benchLevels->histogramDialog = g_benchRef;
}

void BM_LevelsThumbStep(benchmark::State& state)
{
    LevelsEngine();
    Services();
    vl::platform::test::UiDriver ui;
    HMODULE library = LoadLibrary((vl::platform::ProgramFolder() + "../bin/KESTROVA.DLL").c_str());
    if (library == nullptr) {
        state.SkipWithError("KESTROVA.DLL is missing");
        return;
    }
    InitEngineServices(library, "Velluna", "/opt/velluna/");
    InitDialogKit(library, "Velluna");
    HWND main = vl::test::MakeOwnerWindow("Main", 0, 0, 800, 600);
    SetEngineOwnerWindow(main);
    LevelsOperation levels;
    levels.destImage = BenchPicture();
    levels.BeginPreview(kTableKindRgb);
    levels.CollectHistograms(3);
    g_benchLevels = &levels;
    g_benchRef = OpenDialogRecord(0, kLevelsDialogTemplate, BindBenchLevels);
    HWND dialog = nullptr;
    CreateModelessDialog(g_benchRef, kLevelsDialogTemplate, &dialog, 1);
    ui.PumpUntilIdle();
    std::vector<uint8_t> view(static_cast<size_t>(1024) * 768 * 4);
    std::mt19937 random(5);
    for (uint8_t& b : view)
        b = static_cast<uint8_t>(random());
    LevelsRecord records[5];
    int step = 0;
    for (auto _ : state) {
        records[0].inLow = static_cast<int16_t>(step % 100);
        records[1].outHigh = static_cast<int16_t>(255 - step % 50);
        ++step;
        levels.ApplyLevels(records);
        levels.SelectHistogramChannel(0);
        levels.RedrawHistogram();
        ApplyPreviewLutToPixels(view.data(), 768, 1024, 1024 * 4, 4, 0, kImageTypeRgb, 0x07, 0);
        benchmark::DoNotOptimize(view[0]);
    }
    state.SetItemsProcessed(state.iterations());

    CloseDialogRecord(g_benchRef);
    levels.EndPreview(true);
    SetEngineOwnerWindow(nullptr);
    DestroyWindow(main);
    InitDialogKit(nullptr, "");
    InitEngineServices(nullptr, "", "");
    FreeLibrary(library);
}
BENCHMARK(BM_LevelsThumbStep)->Unit(benchmark::kMillisecond);

} // namespace
