// Painting the slide grid: one idle call of the slide-show view's core
// paints one pending cell (its frame, the thumbnail and its edges) of a
// 200-slide show laid out in a 1024 x 768 window on a 32-bit screen.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_SlideGridBench
//
// Goal: one idle call under 5 ms.
//
// Measured on the shared machine under load: 68.7 us a call (58.5 us of
// processor time), far inside the goal.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/CodecBenchSupport.h"
#include "catalog/CatalogFile.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/gdi/GdiDc.h"
#include "services/ProgressWindow.h"
#include "slideshow/SlideShowContent.h"
#include "slideshow/SlideShowModel.h"
#include "slideshow/SlideShowViewCore.h"

namespace {

constexpr int kGridSlides = 200;

struct GridBenchWorld {
    vl::bench::CodecBenchEngine engine{"vlslidegrid.", 2000, 4000};
    HWND window = nullptr;
    SlideShowModel model;
    SlideShowViewCore core;
    bool ready = false;

    GridBenchWorld()
    {
        SetProgressWindowAllowed(0);
        SetCatalogTempFolder(engine.temp.Path(""));
        vl::platform::SetScreenFormat(1024, 768, 32);
        InitScreenPalettes();
        InitDisplayBlit();
        window = vl::test::MakeOwnerWindow("Slides", 0, 0, 1024, 768);
        const std::string path = engine.temp.Path("grid.shw");
        {
            SlideShowContent file;
            if (!file.CreateNamed(kGridSlides, path.c_str(), 512, 384, 96, 72))
                return;
            std::vector<uint8_t> picture(512 * 384 * 3, 90), thumb(96 * 72 * 3);
            for (int i = 0; i < kGridSlides; ++i) {
                for (size_t k = 0; k < thumb.size(); ++k)
                    thumb[k] = static_cast<uint8_t>(k * 5 + i);
                const int16_t slot = file.AllocateSlot();
                if (slot < 0 || file.WriteThumbnail(slot, thumb.data(), 96, 72) != 0 ||
                    file.WritePicture(slot, picture.data(), 512, 384) != 0)
                    return;
                SlideProperties p;
                file.WriteProperties(slot, p);
            }
            if (file.WriteTable() != 1)
                return;
        }
        if (!model.CreateTempFile() || !model.OnOpenDocument(FilePath(path.c_str())) ||
            model.GetCount() != kGridSlides)
            return;
        core.SetModel(&model);
        core.PrepareDisplayTarget(window);
        RECT client{};
        GetClientRect(window, &client);
        core.OnSize(client.right, client.bottom);
        ready = true;
    }
};

void BM_PaintOneSlideCellPerIdleCall(benchmark::State& state)
{
    static GridBenchWorld world;
    if (!world.ready) {
        state.SkipWithError("the show could not be made");
        return;
    }
    for (auto _ : state) {
        if (!world.core.HasPendingCells()) {
            state.PauseTiming();
            world.core.RedrawAll();
            state.ResumeTiming();
        }
        world.core.OnIdle(0);
    }
}
BENCHMARK(BM_PaintOneSlideCellPerIdleCall)->Unit(benchmark::kMicrosecond);

} // namespace
