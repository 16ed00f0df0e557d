// The variation panels' redraws on a 6-megapixel RGB picture (3000 x 2000)
// with the program's own operations registered as the program registers
// them:
//
// - the posterize panel (a look-up-table panel: nine copy-on-write clones of
//   the 96-pixel work image through the table) rendered and drawn, which is
//   to stay under a frame (16 ms);
// - the filter panels that render through the image (emboss directions,
//   mosaic, zigzag, edges, cell rotation and shuffle, the quarter turns),
//   each cell the filter on the 400 x 300 sample of the picture itself with
//   the version taken back, recorded for comparison;
// - the print look's nine variations of a 400 x 300 area (copy, sharpen,
//   tone curve).
//
//   build with -DVL_BENCH=ON, run build/bench/bench_VariationPanelBench
#include <benchmark/benchmark.h>

#include "bench/BenchCommandObjects.h"
#include "bench/OperationBenchEngine.h"

#include <memory>
#include <random>
#include <vector>

#include "app/ProductCommandObjects.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "operations/panels/EffectPanels.h"
#include "operations/panels/PreviewCellImage.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "services/DialogItems.h"
#include "services/DialogKit.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"

namespace {

constexpr int kPictureWidth = 3000;
constexpr int kPictureHeight = 2000;
constexpr int16_t kPanelBenchDialog = 4902;
const ShortRect kSample(1200, 800, 1600, 1100);

vl::bench::OperationBenchEngine& PanelEngine()
{
    static vl::bench::OperationBenchEngine engine(600, 1000);
    return engine;
}

ImageDescriptorRecord* PanelPicture()
{
    static ImageDescriptorRecord* image = nullptr;
    PanelEngine();
    if (image != nullptr)
        return image;
    std::vector<uint8_t> row(static_cast<size_t>(kPictureWidth) * 3);
    std::mt19937 random(7);
    image = vl::bench::NewRgbBenchImage(kPictureWidth, kPictureHeight);
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.selection = ShortRect(0, 0, kPictureWidth, kPictureHeight);
    TmmSelectImage(plane.tmmImage);
    for (int y = 0; y < kPictureHeight; ++y) {
        vl::bench::NoisyGradientRow(random, y, kPictureWidth, kPictureHeight, row.data());
        TmmPutPixelRect(row.data(), y, 0, 1, kPictureWidth, 0x07);
    }
    return image;
}

class PanelBenchOwner : public OperationPanelOwner {
public:
    void OnImageChanged(int, int, int) override {}
};

// The panel grid on a dialog, with the program's command objects.
struct PanelBenchDialog {
    PanelBenchDialog()
    {
        image = PanelPicture();
        vl::platform::SetScreenFormat(1024, 768, 32);
        InitScreenPalettes();
        InitDisplayBlit();
        SetProgressSuppressed(1);
        templates = LoadLibrary((vl::platform::ProgramFolder() + "vl_effect_bench.so").c_str());
        if (templates == nullptr)
            return;
        InitDialogKit(templates, "Velluna");
        owner = vl::test::MakeOwnerWindow("Main", 20, 20, 900, 700);
        SetEngineOwnerWindow(owner);
        RegisterProductCommandObjects(app.registry);
        ref = OpenDialogRecord(0, kPanelBenchDialog, BindGrid);
        HWND window = nullptr;
        CreateModelessDialog(ref, kPanelBenchDialog, &window, 1);
        ui.PumpUntilIdle();
    }
    ~PanelBenchDialog()
    {
        panel.reset();
        FreePreviewCellImage();
        if (ref != 0)
            CloseDialogRecord(ref);
        app.registry.DeleteObjects();
        app.registry.FreeNodes();
        SetEngineOwnerWindow(nullptr);
        vl::platform::test::ResetWindowSystem();
        InitDialogKit(nullptr, "");
        if (templates != nullptr)
            FreeLibrary(templates);
        SetProgressSuppressed(0);
        EndDisplayBlit();
        FreeScreenPalettes();
    }
    OperationPanel* Open(int effect)
    {
        panel.reset(CreateEffectPanel(effect, &panelOwner, ref, 16717, image, kSample));
        return panel.get();
    }
    static void BindGrid()
    {
        BindUserItem(MakeDialogRef(GetCurrentDialogIndex()), 16717, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    }

    ImageDescriptorRecord* image = nullptr;
    vl::platform::test::UiDriver ui;
    vl::bench::BenchCommandApp app;
    HMODULE templates = nullptr;
    HWND owner = nullptr;
    WindowRef ref = 0;
    PanelBenchOwner panelOwner;
    std::unique_ptr<OperationPanel> panel;
};

void RenderPanel(benchmark::State& state, int effect)
{
    PanelBenchDialog dialog;
    OperationPanel* panel = dialog.ref != 0 ? dialog.Open(effect) : nullptr;
    if (panel == nullptr || panel->RenderCells() != 1 || !panel->cellRendered[panel->cellCount - 1]) {
        state.SkipWithError("no panel");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(panel->RenderCells());
}

void BM_PosterizePanelNineCells(benchmark::State& state) { RenderPanel(state, 4); }
BENCHMARK(BM_PosterizePanelNineCells)->Unit(benchmark::kMillisecond)->UseRealTime();

// Effect ids: 8 emboss directions, 9 mosaic, 11 zigzag, 13 edges, 42 cell
// rotation, 43 cell shuffle, 21 quarter and half turns.
void BM_FilterPanelThroughTheImage(benchmark::State& state) { RenderPanel(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_FilterPanelThroughTheImage)
    ->Arg(8)
    ->Arg(9)
    ->Arg(11)
    ->Arg(13)
    ->Arg(42)
    ->Arg(43)
    ->Arg(21)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PrintLookNineVariations(benchmark::State& state)
{
    PanelBenchDialog dialog;
    ImageWindowRecord window;
    window.image = dialog.image;
    for (auto _ : state) {
        if (BuildVariationPreviewCells(&window, kSample) != 0) {
            state.SkipWithError("no sheet");
            break;
        }
    }
    FreePreviewCellImage();
}
BENCHMARK(BM_PrintLookNineVariations)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
