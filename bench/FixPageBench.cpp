// The fix-by-example page open on a 25-megapixel RGB picture (5000 x 5000)
// with the program's own template, art and operations, laid over a
// 1000 x 700 main window:
//
// - a repaint of the whole open page (art, backdrop, buttons, labels, the
//   three panes and the nine brightness cells), which is to stay under a
//   frame (16 ms);
// - a click on a brightness cell of the grid: the variation applied to the
//   whole picture under undo, the panes and cells drawn again; recorded
//   (Reset takes it back after each run, outside the timing).
//
//   build with -DVL_BENCH=ON, run build/bench/bench_FixPageBench
#include <benchmark/benchmark.h>

#include "bench/BenchCommandObjects.h"
#include "bench/OperationBenchEngine.h"
#include "bench/ProgramDialogBench.h"

#include <functional>
#include <random>
#include <vector>

#include "app/ProductCommandObjects.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/tmm/Tmm.h"
#include "panel/FixByExamplePage.h"
#include "platform/framework/Module.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Controls.h"
#include "platform/win/Folders.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "services/DialogItems.h"
#include "services/DialogKit.h"
#include "services/DibResources.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"

namespace {

constexpr int kFixPictureSide = 5000;

vl::bench::OperationBenchEngine& FixEngine()
{
    static vl::bench::OperationBenchEngine engine(800, 1600);
    return engine;
}

ImageDescriptorRecord* FixPicture()
{
    static ImageDescriptorRecord* image = nullptr;
    FixEngine();
    if (image == nullptr)
        image = vl::bench::NoisyRgbBenchPicture(kFixPictureSide, 7);
    return image;
}

// The program's resources and operations, a main window, and the page
// opened modally; the measuring runs inside the page's modal turn.
struct FixBenchWorld {
    // Opens the adjustments face and runs `measure` while it is up, then
    // cancels.
    bool Run(const std::function<void(HWND, FixByExamplePage*)>& measure)
    {
        if (program.resources == nullptr)
            return false;
        bool ran = false;
        ui.SetResponder([&](HWND window) {
            FixByExamplePage* page = GetOpenFixByExamplePage();
            if (page == nullptr || ran)
                return false;
            ran = true;
            measure(window, page);
            page->CancelPage();
            return true;
        });
        OpenFixByExamplePage(image, kFixAdjustmentsCommandId);
        ui.SetResponder(nullptr);
        return ran;
    }

    // The picture and the driver first, as the program's setup expects.
    ImageDescriptorRecord* image = FixPicture();
    vl::platform::test::UiDriver ui;
    vl::bench::ProgramDialogBench program{0, 0, 1000, 700};
};

void ClickCell(HWND window, const OperationPanel* panel, int cell)
{
    const ShortRect& c = panel->cellRects[cell];
    const LPARAM at = MAKELPARAM((c.left + c.right) / 2, (c.top + c.bottom) / 2);
    SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(window, WM_LBUTTONUP, 0, at);
}

void BM_FixPageRepaint(benchmark::State& state)
{
    FixBenchWorld world;
    const bool ran = world.Run([&](HWND window, FixByExamplePage*) {
        for (auto _ : state) {
            InvalidateRect(window, nullptr, TRUE);
            UpdateWindow(window);
        }
    });
    if (!ran)
        state.SkipWithError("no page (KESTROVA.DLL beside the program?)");
}
BENCHMARK(BM_FixPageRepaint)->Unit(benchmark::kMillisecond);

void BM_FixPageGridClick25MP(benchmark::State& state)
{
    FixBenchWorld world;
    const bool ran = world.Run([&](HWND window, FixByExamplePage* page) {
        if (page->panel == nullptr) {
            state.SkipWithError("no panel");
            return;
        }
        for (auto _ : state) {
            ClickCell(window, page->panel, 8);
            state.PauseTiming();
            page->OnRevert();
            state.ResumeTiming();
        }
    });
    if (!ran)
        state.SkipWithError("no page (KESTROVA.DLL beside the program?)");
}
BENCHMARK(BM_FixPageGridClick25MP)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
