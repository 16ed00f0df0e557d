// A kit-drawn slider of three thumbs on a dialog: one step of a drag (the
// pointer moves, the dialog offers the move, the thumb's outline is erased
// and drawn again) and a repaint of its groove and thumbs through the
// dialog's WM_PAINT (target for each: under 16 ms, one frame).
#include "platform/win/Folders.h"
#include "platform/win/Input.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "services/DialogKit.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/SliderItems.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int16_t kLevelsTemplate = 410;
constexpr int16_t kLevelsSlider = 400;
// The slider's placeholder in the dialog: (16, 16) to (298, 40), its track
// from x 29 for 256 pixels.
constexpr int kTrackLeft = 29;
constexpr int kThumbRow = 25;

WindowRef g_ref = 0;

void BindLevels()
{
    const int16_t levels[3] = {16, 128, 240};
    AddMultiThumbSliderItem(g_ref, kLevelsSlider, 0, 255, 3, levels, nullptr, nullptr);
}

// The engine and a modeless dialog with the slider; torn down with the
// object.
class LevelsDialog {
public:
    LevelsDialog()
    {
        templates_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_slider_bench.so").c_str());
        if (templates_ == nullptr)
            return;
        InitDialogKit(templates_, "Velluna");
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "SliderBenchMain";
        RegisterClass(&wc);
        main_ = CreateWindowEx(0, wc.lpszClassName, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                               nullptr, nullptr, nullptr);
        SetEngineOwnerWindow(main_);
        g_ref = OpenDialogRecord(0, kLevelsTemplate, BindLevels);
        CreateModelessDialog(g_ref, kLevelsTemplate, &dialog_, 1);
        ui_.PumpUntilIdle();
    }
    ~LevelsDialog()
    {
        if (templates_ == nullptr)
            return;
        CloseDialogRecord(g_ref);
        SetEngineOwnerWindow(nullptr);
        DestroyWindow(main_);
        ShutdownDialogKit();
        InitDialogKit(nullptr, "");
        FreeLibrary(templates_);
    }
    LevelsDialog(const LevelsDialog&) = delete;
    LevelsDialog& operator=(const LevelsDialog&) = delete;

    bool Ready() const { return dialog_ != nullptr; }
    HWND Dialog() const { return dialog_; }
    vl::platform::test::UiDriver& Ui() { return ui_; }

private:
    vl::platform::test::UiDriver ui_;
    HMODULE templates_ = nullptr;
    HWND main_ = nullptr;
    HWND dialog_ = nullptr;
};

void BM_SliderDragStep(benchmark::State& state)
{
    LevelsDialog levels;
    if (!levels.Ready()) {
        state.SkipWithError("vl_slider_bench.so is missing");
        return;
    }
    // Hold the middle thumb, then move it to and fro within its room.
    levels.Ui().MouseDown(levels.Dialog(), kTrackLeft + 128, kThumbRow);
    levels.Ui().PumpUntilIdle();
    if (GetDraggedSliderThumb() != 1) {
        state.SkipWithError("the press did not take the middle thumb");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        const int x = kTrackLeft + 100 + (step++ % 56);
        levels.Ui().MoveMouse(levels.Dialog(), x, kThumbRow);
        levels.Ui().PumpUntilIdle();
    }
    benchmark::DoNotOptimize(GetSliderValue(g_ref, kLevelsSlider, kSliderMiddleThumb));
    levels.Ui().MouseUp(levels.Dialog(), kTrackLeft + 128, kThumbRow);
    levels.Ui().PumpUntilIdle();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SliderDragStep)->Unit(benchmark::kMillisecond);

void BM_SliderGrooveAndThumbsRepaint(benchmark::State& state)
{
    LevelsDialog levels;
    if (!levels.Ready()) {
        state.SkipWithError("vl_slider_bench.so is missing");
        return;
    }
    const RECT slider{16, 16, 298, 40};
    for (auto _ : state) {
        InvalidateRect(levels.Dialog(), &slider, FALSE);
        UpdateWindow(levels.Dialog());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SliderGrooveAndThumbsRepaint)->Unit(benchmark::kMillisecond);

} // namespace
