// The colour picker and the colour read-out:
//
// - the picker's preparation on opening: the wheel template built, set to
//   the colour's brightness and rendered (target: under 16 ms);
// - the preparation of a later opening, which keeps the template and only
//   sets the brightness and renders;
// - one read-out update: the pixel under the pointer of a 2000 x 1500 RGB
//   image read and its three texts set in the shown window (target: under
//   0.5 ms).
//
//   build with -DVL_BENCH=ON, run build/bench/bench_ColorPickerBench
//   (VL_BIN_DIR=build/bin for the read-out's dialog template)
//
// Measured on the 8-core development machine, shared and loaded (load 10):
// first opening 0.32 ms, later opening 81 us, read-out update 2.6 us.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/win/CommonControls.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"
#include "tools/ColorReadoutWindow.h"
#include "tools/ColorWheel.h"
#include "tools/ToolWindows.h"

namespace {

void BM_PickerFirstOpeningPreparation(benchmark::State& state)
{
    std::vector<uint8_t> wheelTemplate(kColorWheelBytes), rendered(kColorWheelBytes);
    for (auto _ : state) {
        BuildColorWheelTemplate(wheelTemplate.data());
        SetWheelBrightness(wheelTemplate.data(), 78);
        RenderColorWheel(wheelTemplate.data(), rendered.data());
        benchmark::DoNotOptimize(rendered.data());
    }
}
BENCHMARK(BM_PickerFirstOpeningPreparation)->Unit(benchmark::kMillisecond);

void BM_PickerLaterOpeningPreparation(benchmark::State& state)
{
    std::vector<uint8_t> wheelTemplate(kColorWheelBytes), rendered(kColorWheelBytes);
    BuildColorWheelTemplate(wheelTemplate.data());
    int16_t brightness = 0;
    for (auto _ : state) {
        SetWheelBrightness(wheelTemplate.data(), brightness);
        RenderColorWheel(wheelTemplate.data(), rendered.data());
        benchmark::DoNotOptimize(rendered.data());
        brightness = static_cast<int16_t>((brightness + 7) % 101);
    }
}
BENCHMARK(BM_PickerLaterOpeningPreparation)->Unit(benchmark::kMicrosecond);

constexpr int kWidth = 2000;
constexpr int kHeight = 1500;

// The tiled memory with one RGB image, the program's resource library and
// the shown read-out window.
class ReadoutWorld {
public:
    ReadoutWorld()
    {
        TiledMemorySettings settings;
        settings.maxMemoryKB = 400 * kTmmPageKB;
        if (StartTiledMemory(settings) != 0 || PrepareRegionWorkArea() != 0)
            std::abort();
        descriptor_.depth = 24;
        descriptor_.type = kImageTypeRgb;
        descriptor_.width = kWidth;
        descriptor_.height = kHeight;
        descriptor_.planes[0].tmmImage = TmmCreateImage(kHeight, kWidth, 0, 0, 8, 0x87);
        if (descriptor_.planes[0].tmmImage <= 0)
            std::abort();
        std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<uint8_t>(i * 7);
        for (int y = 0; y < kHeight; ++y)
            if (TmmPutPixelRect(row.data(), y, 0, 1, kWidth, 0x07) != 0)
                std::abort();
        view_.image = &descriptor_;
        view_.viewMask = kViewAllColorChannels;

        resources_ = vl::test::LoadProgramResources();
        if (resources_ == nullptr)
            return;
        InitEngineServices(resources_, "Velluna", "");
        InitDialogKit(resources_, "Velluna");
        InitCommonControls();
        owner_ = vl::test::MakeOwnerWindow("Main", 0, 0, 900, 700);
        SetEngineOwnerWindow(owner_);
        CreateColorReadoutWindow();
        SetColorReadoutSwitch(1);
        ShowColorReadout();
    }
    ~ReadoutWorld()
    {
        DestroyColorReadoutWindow();
        SetEngineOwnerWindow(nullptr);
        ReleaseRegionWorkArea();
        StopTiledMemory();
    }
    ImageWindowRecord* View() { return &view_; }
    bool HasWindow() const { return GetColorReadoutDialogWindow() != nullptr; }

private:
    ImageDescriptorRecord descriptor_;
    ImageWindowRecord view_;
    HMODULE resources_ = nullptr;
    HWND owner_ = nullptr;
};

void BM_ReadoutUpdate(benchmark::State& state)
{
    static ReadoutWorld world;
    if (!world.HasWindow()) {
        state.SkipWithError("no resource library (set VL_BIN_DIR)");
        return;
    }
    int16_t x = 0, y = 0;
    for (auto _ : state) {
        UpdateColorReadout(world.View(), x, y);
        x = static_cast<int16_t>((x + 37) % kWidth);
        y = static_cast<int16_t>((y + 23) % kHeight);
    }
}
BENCHMARK(BM_ReadoutUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
