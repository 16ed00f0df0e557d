// Emboss of a 25-megapixel RGB plane (5000 x 5000) with the default window
// (3 x 3, bottom-right minus top-left, gain 1, level 127), in place in the
// tiled memory, with undo off as the edit dialog's previews run it.
// bench/emboss_peers.sh runs this beside `vips conv` with the same 3 x 3
// mask on the same picture and prints the ratio.
//
// The edit dialog's redraws on the same picture, each to stay under a frame
// (16 ms): the interactive preview pane drawn from its buffer, and the nine
// cells of the brightness and contrast panel rendered (each a clone of the
// 96-pixel work image through a look-up table) and drawn.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_EmbossBench
#include <benchmark/benchmark.h>

#include "bench/BenchCommandObjects.h"
#include "bench/OperationBenchEngine.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <fstream>
#include <random>
#include <vector>

#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/Tmm.h"
#include "model/CommandRegistry.h"
#include "model/ImagingAppServices.h"
#include "operations/CallbackTileOperation.h"
#include "operations/filters/EmbossCommand.h"
#include "operations/panels/EffectPanels.h"
#include "operations/panels/PreviewPane.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "platform/win/gdi/GdiDc.h"
#include "services/DialogItems.h"
#include "services/DialogKit.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"

namespace {

constexpr int kEmbossSide = 5000;

vl::bench::OperationBenchEngine& EmbossEngine()
{
    static vl::bench::OperationBenchEngine engine(1400, 2000);
    return engine;
}

// Smooth gradients with noise, the same in every run; written as a PPM for
// the peer when VL_EMBOSS_IMAGE names a file.
ImageDescriptorRecord* EmbossPicture()
{
    static ImageDescriptorRecord* image = nullptr;
    EmbossEngine();
    if (image != nullptr)
        return image;
    std::vector<uint8_t> bytes(static_cast<size_t>(kEmbossSide) * kEmbossSide * 3);
    std::mt19937 random(42);
    for (int y = 0; y < kEmbossSide; ++y)
        vl::bench::NoisyGradientRow(random, y, kEmbossSide, kEmbossSide,
                                    bytes.data() + static_cast<size_t>(y) * kEmbossSide * 3);
    image = vl::bench::NewRgbBenchImage(kEmbossSide, kEmbossSide);
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.selection = ShortRect(0, 0, kEmbossSide, kEmbossSide);
    TmmSelectImage(plane.tmmImage);
    for (int y = 0; y < kEmbossSide; y += 128) {
        const int rows = std::min(128, kEmbossSide - y);
        TmmPutPixelRect(bytes.data() + static_cast<size_t>(y) * kEmbossSide * 3, y, 0, rows, kEmbossSide, 0x07);
    }
    if (const char* path = std::getenv("VL_EMBOSS_IMAGE")) {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << kEmbossSide << ' ' << kEmbossSide << "\n255\n";
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return image;
}

void BM_Emboss25MP(benchmark::State& state)
{
    ImageDescriptorRecord* image = EmbossPicture();
    EmbossCommand command;
    EmbossParameters record;
    SetupEmbossKernel(&record, 3, 100, 50, 135);
    for (auto _ : state) {
        command.SetParameters(&record);
        command.flags = static_cast<uint16_t>(command.flags & ~(kOperationShowProgress | kOperationRefreshWhenDone |
                                                                kOperationSaveUndo));
        if (command.RunOnPlanes(&image->planes[0], nullptr, &image->planes[0], nullptr) != 0)
            state.SkipWithError("emboss failed");
    }
}
BENCHMARK(BM_Emboss25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int16_t kEffectBenchDialog = 4902;

class BenchPaneOwner : public PreviewPaneOwner {
public:
    void OnPreviewSampleChanged() override {}
};
class BenchPanelOwner : public OperationPanelOwner {
public:
    void OnImageChanged(int, int, int) override {}
};

// The dialog with the pane and the panel over the 25-megapixel picture.
struct EffectBenchDialog {
    EffectBenchDialog()
    {
        image = EmbossPicture();
        vl::platform::SetScreenFormat(1024, 768, 32);
        InitScreenPalettes();
        InitDisplayBlit();
        templates = LoadLibrary((vl::platform::ProgramFolder() + "vl_effect_bench.so").c_str());
        if (templates == nullptr)
            return;
        InitDialogKit(templates, "Velluna");
        owner = vl::test::MakeOwnerWindow("Main", 20, 20, 900, 700);
        SetEngineOwnerWindow(owner);
        app.registry.Add(&table, 33351, 33199);
        ref = OpenDialogRecord(0, kEffectBenchDialog, BindGrid);
        HWND window = nullptr;
        CreateModelessDialog(ref, kEffectBenchDialog, &window, 1);
        ui.PumpUntilIdle();
        pane = std::make_unique<PreviewPane>(&paneOwner, ref, 16732, image->planes[0], true);
        pane->RebuildPreviewBuffer();
        panel.reset(CreateEffectPanel(0, &panelOwner, ref, 16717, image, ShortRect(2000, 2000, 2400, 2300)));
    }
    ~EffectBenchDialog()
    {
        panel.reset();
        pane.reset();
        if (ref != 0)
            CloseDialogRecord(ref);
        app.registry.FreeNodes();
        SetEngineOwnerWindow(nullptr);
        vl::platform::test::ResetWindowSystem();
        InitDialogKit(nullptr, "");
        if (templates != nullptr)
            FreeLibrary(templates);
        EndDisplayBlit();
        FreeScreenPalettes();
    }
    static void BindGrid()
    {
        BindUserItem(MakeDialogRef(GetCurrentDialogIndex()), 16717, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    }

    ImageDescriptorRecord* image = nullptr;
    vl::platform::test::UiDriver ui;
    vl::bench::BenchCommandApp app;
    vl::bench::BenchTableOperation table;
    HMODULE templates = nullptr;
    HWND owner = nullptr;
    WindowRef ref = 0;
    BenchPaneOwner paneOwner;
    BenchPanelOwner panelOwner;
    std::unique_ptr<PreviewPane> pane;
    std::unique_ptr<OperationPanel> panel;
};

void BM_PreviewPaneRedraw(benchmark::State& state)
{
    EffectBenchDialog dialog;
    if (dialog.pane == nullptr || !dialog.pane->HasBuffer()) {
        state.SkipWithError("no pane");
        return;
    }
    for (auto _ : state)
        dialog.pane->Draw();
}
BENCHMARK(BM_PreviewPaneRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NineCellRedraw(benchmark::State& state)
{
    EffectBenchDialog dialog;
    if (dialog.panel == nullptr || dialog.panel->RenderCells() != 1 || !dialog.panel->cellRendered[4]) {
        state.SkipWithError("no panel");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(dialog.panel->RenderCells());
}
BENCHMARK(BM_NineCellRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
