// The print look dialog on a 25-megapixel RGB picture (5000 x 5000): one
// move of the sample frame while it is dragged (the outline redrawn by
// inverting), which is to stay under a frame (16 ms), and a release, which
// rebuilds the nine variation cells of the new sample and redraws the grid
// and the preview (under 150 ms).
//
//   build with -DVL_BENCH=ON, run VL_BIN_DIR=build/bin build/bench/bench_PrintLookBench
#include <benchmark/benchmark.h>

#include "bench/BenchCommandObjects.h"
#include "bench/OperationBenchEngine.h"

#include <random>
#include <vector>

#include "app/ProductCommandObjects.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/tmm/Tmm.h"
#include "output/PrintLookDialog.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"

namespace {

// Times two mouse gestures on a live print look dialog by feeding it synthetic input. Both
// benchmarks hand a body to WithLookDialog, which sets up the screen, services and command
// objects, opens the dialog and calls the body from the responder, so the timing loop runs inside
// the dialog call. The picture and its engine are built once and shared by both benchmarks, while
// the window system and services are set up and torn down around each dialog. The gestures read
// the frame position and drag state back through GetPrintLookState.
constexpr int kLookPictureSide = 5000;

vl::bench::OperationBenchEngine& LookEngine()
{
    static vl::bench::OperationBenchEngine engine(600, 1200);
    return engine;
}

ImageDescriptorRecord* LookPicture()
{
    static ImageDescriptorRecord* image = nullptr;
    // Called for its construction on first use: the engine has to exist before the picture is
    // allocated and filled.
    LookEngine();
    if (image != nullptr)
        return image;
    std::vector<uint8_t> row(static_cast<size_t>(kLookPictureSide) * 3);
    std::mt19937 random(11);
    image = vl::bench::NewRgbBenchImage(kLookPictureSide, kLookPictureSide);
    image->xResolution = image->yResolution = 300;
    image->planes[0].xResolution = image->planes[0].yResolution = 300;
    // TmmPutPixelRect names no image, so the plane has to be selected before the loop. Writing row
    // by row keeps the buffer at 15,000 bytes instead of 75,000,000 for the whole picture.
    TmmSelectImage(image->planes[0].tmmImage);
    for (int y = 0; y < kLookPictureSide; ++y) {
        vl::bench::NoisyGradientRow(random, y, kLookPictureSide, kLookPictureSide, row.data());
        TmmPutPixelRect(row.data(), y, 0, 1, kLookPictureSide, 0x07);
    }
    return image;
}

// Runs the dialog; `body` acts while it is up, then it is cancelled.
template <typename Body>
bool WithLookDialog(Body body)
{
    ImageDescriptorRecord* image = LookPicture();
    HMODULE library = vl::test::LoadProgramResources();
    if (library == nullptr)
        return false;
    vl::platform::SetScreenFormat(1024, 768, 32);
    InitScreenPalettes();
    InitDisplayBlit();
    InitEngineServices(library, "Velluna", "/opt/velluna/");
    InitDialogKit(library, "Velluna");
    // The program's sharpen filter makes the sharpened columns.
    vl::bench::BenchCommandApp app;
    RegisterProductCommandObjects(app.registry);
    HWND owner = vl::test::MakeOwnerWindow("Main", 20, 20, 900, 700);
    SetEngineOwnerWindow(owner);
    vl::platform::test::UiDriver ui;
    bool done = false;
    // The flag is set before the body runs because the body pumps messages, and a nested call must
    // not start it again. Cancel is clicked even when the body returns early, so the dialog does
    // not stay open.
    ui.SetResponder([&](HWND dialog) {
        if (!done) {
            done = true;
            body(ui, dialog);
        }
        ui.Click(GetDlgItem(dialog, IDCANCEL), 3, 3);
        return true;
    });
    RunPrintLookDialogFor(image);
    ui.SetResponder(nullptr);
    app.registry.DeleteObjects();
    app.registry.FreeNodes();
    SetEngineOwnerWindow(nullptr);
    DestroyWindow(owner);
    vl::platform::test::ResetWindowSystem();
    // The dialog kit and the services let go of the library handle before FreeLibrary drops it.
    InitDialogKit(nullptr, "");
    InitEngineServices(nullptr, "", "");
    EndDisplayBlit();
    FreeScreenPalettes();
    FreeLibrary(library);
    return true;
}

POINT FrameCentre()
{
    // Read from the live state, so a frame moved by an earlier drag is found again at its new
    // place.
    const ShortRect& f = vl::output::GetPrintLookState().sampleFrame;
    return POINT{(f.left + f.right) / 2, (f.top + f.bottom) / 2};
}

void BM_PrintLookFrameDragMove(benchmark::State& state)
{
    const bool ran = WithLookDialog([&](vl::platform::test::UiDriver& ui, HWND dialog) {
        const POINT start = FrameCentre();
        ui.MouseDown(dialog, start.x, start.y);
        ui.PumpUntilIdle();
        if (!vl::output::GetPrintLookState().dragging) {
            state.SkipWithError("the press missed the sample frame");
            return;
        }
        int step = 0;
        for (auto _ : state) {
            // dx runs from -10 to 9 and then jumps back to -10, so x changes on every move. dx / 2
            // truncates toward zero, so y stays at the start for dx of -1, 0 and 1.
            const int dx = (step++ % 20) - 10;
            ui.MoveMouse(dialog, start.x + dx, start.y + dx / 2);
            // Pumping inside the loop counts the handling of the move, not just its posting.
            ui.PumpUntilIdle();
        }
        ui.MouseUp(dialog, start.x, start.y);
        ui.PumpUntilIdle();
    });
    if (!ran)
        state.SkipWithError("VL_BIN_DIR must name the folder of KESTROVA.DLL");
}
BENCHMARK(BM_PrintLookFrameDragMove)->Unit(benchmark::kMillisecond);

void BM_PrintLookRebuildOnRelease(benchmark::State& state)
{
    const bool ran = WithLookDialog([&](vl::platform::test::UiDriver& ui, HWND dialog) {
        int step = 0;
        for (auto _ : state) {
            state.PauseTiming();
            const POINT from = FrameCentre();
            // Opposite offsets on alternate passes keep the frame near its starting place however
            // many iterations run.
            const int dx = step++ % 2 == 0 ? 6 : -6;
            ui.MouseDown(dialog, from.x, from.y);
            ui.MoveMouse(dialog, from.x + dx, from.y + dx);
            ui.PumpUntilIdle();
            // The press and the drag stay untimed; only the release and the work it queues are
            // measured.
            state.ResumeTiming();
            ui.MouseUp(dialog, from.x + dx, from.y + dx);
            ui.PumpUntilIdle();
        }
        state.counters["cellsBuilt"] = vl::output::GetPrintLookState().cellsBuilt ? 1 : 0;
    });
    if (!ran)
        state.SkipWithError("VL_BIN_DIR must name the folder of KESTROVA.DLL");
}
BENCHMARK(BM_PrintLookRebuildOnRelease)->Unit(benchmark::kMillisecond);

} // namespace
