// The palette editor (Image > Palette > Edit Palette): opening the dialog
// on 256 entries until it is up and painted (the 8 x 32 grid, the two
// swatches), then Cancel; and the grid's full redraw alone (after a ramp),
// on the 32-bit screen and on the emulated 256-colour screen. Target: the
// opening with its grid under 16 ms on both screens.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_PaletteEditorBench
//   (VL_BIN_DIR=build/bin for the dialog template)
//
// Measured on the 8-core development machine, shared and loaded: opening
// 1.1 ms on the 32-bit screen, 1.3 ms on the 256-colour one; the grid's
// redraw 0.15 ms and 0.78 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "platform/win/gdi/GdiDc.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"
#include "tools/PaletteEditorDialog.h"
#include "tools/SwatchPalette.h"

namespace {

// The program's resource library, an owner window and a screen of the depth.
class PaletteEditorWorld {
public:
    explicit PaletteEditorWorld(int depth)
    {
        if (!vl::platform::SetScreenFormat(1024, 768, depth))
            return;
        InitScreenPalettes();
        InitDisplayBlit();
        resources_ = vl::test::LoadProgramResources();
        if (resources_ == nullptr)
            return;
        InitEngineServices(resources_, "Velluna", "");
        InitDialogKit(resources_, "Velluna");
        InitCommonControls();
        owner_ = vl::test::MakeOwnerWindow("Main", 0, 0, 900, 700);
        SetEngineOwnerWindow(owner_);
        for (int i = 0; i < 256; ++i) {
            entries_[4 * i] = static_cast<uint8_t>(i);
            entries_[4 * i + 1] = static_cast<uint8_t>(255 - i);
            entries_[4 * i + 2] = static_cast<uint8_t>(i * 7);
        }
        ready_ = true;
    }
    ~PaletteEditorWorld()
    {
        SetEngineOwnerWindow(nullptr);
        vl::platform::test::ResetWindowSystem();
        InitDialogKit(nullptr, "");
        InitEngineServices(nullptr, "Velluna", "");
        if (resources_ != nullptr)
            FreeLibrary(resources_);
        EndDisplayBlit();
        FreeScreenPalettes();
        vl::platform::SetScreenFormat(1024, 768, 32);
    }
    bool Ready() const { return ready_; }
    uint8_t* Entries() { return entries_.data(); }
    HWND Owner() const { return owner_; }

private:
    bool ready_ = false;
    HMODULE resources_ = nullptr;
    HWND owner_ = nullptr;
    std::vector<uint8_t> entries_ = std::vector<uint8_t>(256 * 4);
};

void BM_OpenPaletteEditor(benchmark::State& state)
{
    PaletteEditorWorld world(static_cast<int>(state.range(0)));
    if (!world.Ready()) {
        state.SkipWithError("no resource library (set VL_BIN_DIR) or screen");
        return;
    }
    vl::platform::test::UiDriver ui;
    ui.SetResponder([&ui](HWND dialog) {
        // Up and painted, then closed.
        ui.PumpUntilIdle();
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return true;
    });
    for (auto _ : state)
        benchmark::DoNotOptimize(RunPaletteEditorDialog(world.Entries(), 256));
}
BENCHMARK(BM_OpenPaletteEditor)->Arg(32)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_DrawPaletteGrid(benchmark::State& state)
{
    PaletteEditorWorld world(static_cast<int>(state.range(0)));
    if (!world.Ready()) {
        state.SkipWithError("no resource library (set VL_BIN_DIR) or screen");
        return;
    }
    ImageWindowRecord display;
    display.window = world.Owner();
    display.clientRect = ShortRect(10, 10, 526, 142);
    display.viewMask = kViewAllColorChannels;
    PrepareWindowPalette(&display);
    SwatchPalette grid(256 * 4);
    grid.AttachEntries(&display, 8, 32, 0, 256, world.Entries());
    grid.SetSelectionStart(2);
    grid.SetSelectionEnd(200);
    for (auto _ : state)
        grid.DrawAll();
}
BENCHMARK(BM_DrawPaletteGrid)->Arg(32)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace
