// The full-screen view of a 25 MP RGB picture (6000 x 4200) on the 1024 x
// 768 screen: the view opened (the dialog made, the visible part of the
// picture read, the first paint) and closed again; and a repaint of the
// open view, which should stay under 16 ms.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_FullScreenBench
//
// Measured on the 8-core development machine, shared and loaded (medians
// of 3): open, first paint and close 9.3 ms; repaint 2.1 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/OperationBenchEngine.h"
#include "imagedoc/FullScreenPreview.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "model/ImageWindowSetup.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"

namespace {

constexpr int kFullScreenPictureWidth = 6000;
constexpr int kFullScreenPictureHeight = 4200;

// The engine with the picture, the resource library for the dialog's
// template and a main window; made once for every run.
class FullScreenBenchWorld {
public:
    static FullScreenBenchWorld& Get()
    {
        static FullScreenBenchWorld world;
        return world;
    }
    ImageDescriptorRecord* picture() const { return picture_; }
    bool ready() const { return library_ != nullptr; }

private:
    FullScreenBenchWorld() : engine_(160, 240)
    {
        library_ = LoadLibrary((vl::platform::ProgramFolder() + "../bin/KESTROVA.DLL").c_str());
        if (library_ == nullptr)
            return;
        InitEngineServices(library_, "Velluna", "/opt/velluna/");
        InitDialogKit(library_, "Velluna");
        InitScreenPalettes();
        InitDisplayBlit();
        main_ = vl::test::MakeOwnerWindow("Main", 0, 0, 1024, 768);
        SetEngineOwnerWindow(main_);
        picture_ = MakePicture();
    }

    // The benchmarks' photo-like picture as a new image.
    static ImageDescriptorRecord* MakePicture()
    {
        ImageDescriptorRecord* image = AllocateImageDescriptor();
        if (image == nullptr)
            std::abort();
        image->type = kImageTypeRgb;
        image->width = kFullScreenPictureWidth;
        image->height = kFullScreenPictureHeight;
        image->xResolution = image->yResolution = 72;
        if (AllocateNewImagePlanes(image) != 0 || TmmSelectImage(image->planes[0].tmmImage) < 0)
            std::abort();
        std::mt19937 random(42);
        std::vector<uint8_t> row(static_cast<size_t>(kFullScreenPictureWidth) * 3);
        for (int y = 0; y < kFullScreenPictureHeight; ++y) {
            vl::bench::NoisyGradientRow(random, y, kFullScreenPictureWidth, kFullScreenPictureHeight, row.data());
            if (TmmPutPixelRect(row.data(), y, 0, 1, kFullScreenPictureWidth, 0x07) != 0)
                std::abort();
        }
        return image;
    }

    vl::bench::OperationBenchEngine engine_;
    HMODULE library_ = nullptr;
    HWND main_ = nullptr;
    ImageDescriptorRecord* picture_ = nullptr;
};

// The view opened on the picture, painted once and closed with Escape as
// soon as its loop is idle.
void BM_FullScreenOpenAndFirstPaint(benchmark::State& state)
{
    FullScreenBenchWorld& world = FullScreenBenchWorld::Get();
    if (!world.ready()) {
        state.SkipWithError("KESTROVA.DLL is missing");
        return;
    }
    vl::platform::test::UiDriver ui;
    ui.SetResponder([&ui](HWND) {
        ui.Press(VK_ESCAPE);
        return true;
    });
    for (auto _ : state)
        benchmark::DoNotOptimize(ShowFullScreen(world.picture()));
    ui.SetResponder(nullptr);
    state.SetLabel("6000 x 4200 RGB on 1024 x 768");
}
BENCHMARK(BM_FullScreenOpenAndFirstPaint)->Unit(benchmark::kMillisecond);

// One WM_PAINT of the open view: the item erased, the screen's part of the
// picture drawn through the display path.
void BM_FullScreenRepaint(benchmark::State& state)
{
    FullScreenBenchWorld& world = FullScreenBenchWorld::Get();
    if (!world.ready()) {
        state.SkipWithError("KESTROVA.DLL is missing");
        return;
    }
    vl::platform::test::UiDriver ui;
    bool measured = false;
    ui.SetResponder([&](HWND dialog) {
        if (!measured) {
            measured = true;
            for (auto _ : state)
                RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        }
        ui.Press(VK_ESCAPE);
        return true;
    });
    ShowFullScreen(world.picture());
    ui.SetResponder(nullptr);
    if (!measured)
        state.SkipWithError("the view did not open");
    state.SetLabel("1024 x 768 of 6000 x 4200 RGB, target 16 ms");
}
BENCHMARK(BM_FullScreenRepaint)->Unit(benchmark::kMillisecond);

} // namespace
