// Gradient bars on a dialog of the 8- and 32-bit screen: a 256 x 20 hue bar
// and a 20 x 64 vertical brightness bar, each one pass of the display path
// (target: under 16 ms, one frame).
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "operations/panels/GradientBars.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "services/DialogKit.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"

#include <benchmark/benchmark.h>

namespace {

// The slider benchmark's dialog serves as the bars' canvas.
constexpr int16_t kCanvasTemplate = 410;

// Puts up the real screen, palettes, blit and dialog for one depth and takes them down again on
// destruction, so each benchmark run starts from its own setup.
class GradientCanvas {
public:
    explicit GradientCanvas(int depth)
    {
        templates_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_slider_bench.so").c_str());
        // After a return here main_ and dialog_ are still null: Ready() answers false and the
        // destructor has at most the library to free.
        if (templates_ == nullptr || !vl::platform::SetScreenFormat(1024, 768, depth))
            return;
        InitScreenPalettes();
        InitDisplayBlit();
        InitDialogKit(templates_, "Velluna");
        main_ = vl::test::MakeOwnerWindow("Main", 0, 0, 800, 600);
        SetEngineOwnerWindow(main_);
        ref_ = OpenDialogRecord(0, kCanvasTemplate, nullptr);
        CreateModelessDialog(ref_, kCanvasTemplate, &dialog_, 1);
        // Handles the messages left by the dialog's creation now, so that they don't fall into the
        // timed loop.
        ui_.PumpUntilIdle();
    }
    ~GradientCanvas()
    {
        if (templates_ == nullptr)
            return;
        if (main_ != nullptr) {
            // The record is closed while its owner window still exists, and the engine lets go of
            // that window before it is destroyed.
            CloseDialogRecord(ref_);
            SetEngineOwnerWindow(nullptr);
            DestroyWindow(main_);
            ShutdownDialogKit();
            // Replaces the module handle the kit was given at setup, before FreeLibrary unloads
            // that module.
            InitDialogKit(nullptr, "");
            EndDisplayBlit();
            FreeScreenPalettes();
        }
        FreeLibrary(templates_);
    }
    // A copy would release the same window, record and library a second time.
    GradientCanvas(const GradientCanvas&) = delete;
    GradientCanvas& operator=(const GradientCanvas&) = delete;

    bool Ready() const { return dialog_ != nullptr; }
    WindowRef Ref() const { return ref_; }

private:
    // Being a member, it is built before the constructor's body and outlives the destructor's, so
    // it spans the whole setup and teardown.
    vl::platform::test::UiDriver ui_;
    HMODULE templates_ = nullptr;
    HWND main_ = nullptr;
    HWND dialog_ = nullptr;
    WindowRef ref_ = 0;
};

void BM_HsbHueBar(benchmark::State& state)
{
    // Built outside the loop, so the setup isn't timed; range(0) is the screen depth, 8 or 32.
    GradientCanvas canvas(static_cast<int>(state.range(0)));
    if (!canvas.Ready()) {
        state.SkipWithError("vl_slider_bench.so is missing");
        return;
    }
    // The rectangle is 264 - 8 = 256 wide and 28 - 8 = 20 high; hue runs from 0 to 360 while the
    // other two pairs stay at 100.
    for (auto _ : state)
        DrawHsbGradientBar(canvas.Ref(), ShortRect(8, 8, 264, 28), 0, 360, 100, 100, 100, 100);
    // One item is one whole bar, so the reported rate is bars per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HsbHueBar)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_VerticalHsbBar(benchmark::State& state)
{
    GradientCanvas canvas(static_cast<int>(state.range(0)));
    if (!canvas.Ready()) {
        state.SkipWithError("vl_slider_bench.so is missing");
        return;
    }
    // Hue stays at 200 and saturation at 100; only the last pair changes, taking brightness from
    // 100 down to 0 over 72 - 8 = 64 rows.
    for (auto _ : state)
        DrawVerticalHsbGradient(canvas.Ref(), ShortRect(280, 8, 300, 72), 200, 200, 100, 100, 100, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VerticalHsbBar)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_VerticalRgbBar(benchmark::State& state)
{
    GradientCanvas canvas(static_cast<int>(state.range(0)));
    if (!canvas.Ready()) {
        state.SkipWithError("vl_slider_bench.so is missing");
        return;
    }
    // Same 20 x 64 rectangle as the HSB bar, so the two vertical timings compare directly.
    for (auto _ : state)
        DrawVerticalRgbGradient(canvas.Ref(), ShortRect(280, 8, 300, 72), 0, 255, 0, 128, 255, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VerticalRgbBar)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

} // namespace
