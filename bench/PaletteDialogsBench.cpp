// The palette dialogs of Image > Palette, one step of a slider drag each,
// with everything the step repaints (target: under 16 ms, one frame):
//
// - Hue and Tint: the contrast slider moved (the 256 entries adjusted, the
//   swatch grid drawn again) and the hue slider moved (the tint bar too);
// - Swatches: a slider moved and released (preview, three gradient bars,
//   the selected cell);
// - Colour Field: the slider released in hue/saturation/brightness (the
//   whole field rendered through the colour conversion and drawn, the
//   marker, the slider's bar) and one step of a drag over the field
//   (marker, fields, preview, bar, cell).
//
//   build with -DVL_BENCH=ON, run build/bench/bench_PaletteDialogsBench
//   (VL_BIN_DIR=build/bin for the dialog templates)
//
// Measured on the 8-core development machine, shared and loaded (load 17):
// contrast step 0.21 ms, hue step with a tint 0.21 ms, Swatches slider
// step and release 0.07 ms, Colour Field slider release in HSB 0.71 ms,
// Colour Field drag step 0.07 ms.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineScreen.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "services/tests/ProgramDialogHost.h"
#include "tools/ColorFieldPaletteEditor.h"
#include "tools/PaletteAdjustDialog.h"
#include "tools/SwatchPaletteEditor.h"

namespace {

struct PaletteDialogWorld {
    PaletteDialogWorld()
    {
        InstallImageWindowAccess();
        InitImageRegistry();
        screen.Open();
        host = std::make_unique<vl::test::ProgramDialogHost>(900, 700);
        ui.SetResponder([this](HWND dialog) {
            ui.PumpUntilIdle();
            if (turn)
                turn(dialog);
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            return true;
        });
        entries.resize(256 * 4);
        for (int i = 0; i < 256; ++i) {
            entries[i * 4] = static_cast<uint8_t>(i);
            entries[i * 4 + 1] = static_cast<uint8_t>(255 - i);
            entries[i * 4 + 2] = static_cast<uint8_t>(i * 7);
        }
    }
    bool Ready() const { return host->Resources() != nullptr; }

    vl::test::EngineScreen screen;
    std::unique_ptr<vl::test::ProgramDialogHost> host;
    vl::platform::test::UiDriver ui;
    std::function<void(HWND)> turn;
    std::vector<uint8_t> entries;
};

PaletteDialogWorld& World()
{
    static PaletteDialogWorld* world = new PaletteDialogWorld();
    return *world;
}

void Scroll(HWND dialog, int id, int position, WORD code, UINT message = WM_HSCROLL)
{
    HWND bar = GetDlgItem(dialog, id);
    SendMessage(bar, TBM_SETPOS, TRUE, position);
    SendMessage(dialog, message, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(bar));
}

// Runs the dialog with the steps inside its modal turn.
template <typename Open>
void InDialog(benchmark::State& state, Open open, const std::function<void(HWND, int)>& step,
              const std::function<void(HWND)>& finish = nullptr)
{
    PaletteDialogWorld& world = World();
    if (!world.Ready()) {
        state.SkipWithError("no resource library (VL_BIN_DIR must name the folder of KESTROVA.DLL)");
        return;
    }
    world.turn = [&](HWND dialog) {
        int i = 0;
        for (auto _ : state)
            step(dialog, i++);
        if (finish)
            finish(dialog);
    };
    std::vector<uint8_t> entries = world.entries;
    open(entries.data());
    world.turn = nullptr;
}

void BM_HueAndTintContrastStep(benchmark::State& state)
{
    InDialog(state, [](uint8_t* e) { RunPaletteAdjustDialog(e, 256); },
             [](HWND dialog, int i) { Scroll(dialog, kPaletteAdjustContrastSlider, (i % 200) - 100, TB_THUMBTRACK); });
}
BENCHMARK(BM_HueAndTintContrastStep)->Unit(benchmark::kMillisecond);

void BM_HueAndTintHueStepWithTint(benchmark::State& state)
{
    InDialog(state,
             [](uint8_t* e) { RunPaletteAdjustDialog(e, 256); },
             [](HWND dialog, int i) {
                 if (i == 0)
                     Scroll(dialog, kPaletteAdjustTintSlider, 60, TB_ENDTRACK);
                 Scroll(dialog, kPaletteAdjustHueSlider, i % 361, TB_THUMBTRACK);
             });
}
BENCHMARK(BM_HueAndTintHueStepWithTint)->Unit(benchmark::kMillisecond);

void BM_SwatchesSliderStepAndRelease(benchmark::State& state)
{
    InDialog(state, [](uint8_t* e) { RunSwatchPaletteDialog(e, 256, 9); },
             [](HWND dialog, int i) {
                 Scroll(dialog, kSwatchEditorFirstSlider + 1, i % 256, TB_THUMBTRACK);
                 Scroll(dialog, kSwatchEditorFirstSlider + 1, i % 256, TB_ENDTRACK);
             });
}
BENCHMARK(BM_SwatchesSliderStepAndRelease)->Unit(benchmark::kMillisecond);

void BM_ColourFieldHsbSliderRelease(benchmark::State& state)
{
    SetColorFieldModel(kPaletteModelHsb);
    InDialog(state, [](uint8_t* e) { RunColorFieldPaletteDialog(e, 256); },
             [](HWND dialog, int i) { Scroll(dialog, kColorFieldSlider, i % 361, TB_ENDTRACK, WM_VSCROLL); });
    SetColorFieldModel(kPaletteModelRgb);
}
BENCHMARK(BM_ColourFieldHsbSliderRelease)->Unit(benchmark::kMillisecond);

void BM_ColourFieldDragStep(benchmark::State& state)
{
    PaletteDialogWorld& world = World();
    InDialog(state, [](uint8_t* e) { RunColorFieldPaletteDialog(e, 256); },
             [&world](HWND dialog, int i) {
                 const ShortRect f = GetColorFieldRect();
                 if (i == 0) {
                     world.ui.MouseDown(dialog, f.left + 5, f.top + 5);
                     world.ui.PumpUntilIdle();
                 }
                 const int span = f.right - f.left;
                 world.ui.MoveMouse(dialog, f.left + (i * 7) % span, f.top + (i * 3) % span);
                 world.ui.PumpUntilIdle();
             },
             [&world](HWND dialog) {
                 world.ui.MouseUp(dialog, 0, 0);
                 world.ui.PumpUntilIdle();
             });
}
BENCHMARK(BM_ColourFieldDragStep)->Unit(benchmark::kMillisecond);

} // namespace
