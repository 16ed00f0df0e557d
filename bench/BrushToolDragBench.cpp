// The paint brush (tool 0x1101 with its own settings: size 20, opacity 90
// so that the stroke's opacity copy runs, the paper texture) dragged 1000
// pixels across a 25 MP RGB picture (6000 x 4200) of an image document,
// through the image view core's mouse handlers as the program's view hands
// them on: the press with its undo copy, one move per pixel, the release
// with its journal item. Each move paints its stamps and draws the changed
// area into the view at once (the batch repaint), as the engine start
// wires the repaint.
//
// Goal: under 5 ms per mouse event, the repaint included.
//
// Measured on the shared 8-core development machine (load 28), Release:
// 10 to 12 us per event (11.5 to 15 ms per 1000-pixel stroke).
//
//   build with -DVL_BENCH=ON, run build/bench/bench_BrushToolDragBench
#include <benchmark/benchmark.h>

#include <string>

// The world's header expects the renderer's declarations before it.
#include "imagedoc/ImageDisplayRenderer.h"
#include "bench/ImageViewBenchWorld.h"
#include "imagedoc/ImageViewCore.h"
#include "imaging/image/ImageWindows.h"
#include "model/ToolRepaint.h"
#include "tools/BrushTools.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EngineToolHooks.h"
#include "tools/PaintEngine.h"
#include "tools/PaintStrokePoints.h"
#include "tools/ProductToolRegistry.h"
#include "tools/ViewDispatchCalls.h"
#include "tools/ViewMouseDispatch.h"

namespace {

using BrushDragWorld = vl::bench::ImageViewBenchWorld;

void RepaintBrushArea(ImageDescriptorRecord*, const ShortRect* area) { RefreshImageArea(area); }

void InstallBrushPainting()
{
    static const ViewDispatchCalls calls = [] {
        ViewDispatchCalls c = DefaultViewDispatchCalls();
        c.imageDisplayRenderer = ImageDisplayRenderer;
        return c;
    }();
    SetViewDispatchCalls(&calls);
    InstallViewToolMouseDispatch();
    SetPaintJournalCallbacks(RepaintBrushArea, GetEngineToolHooks().journalRecord, GetEngineToolHooks().journalSpare);
    SetPaintPointCallbacks([]() -> void* { return LockPaintPointList(); }, UnlockPaintPointList, ClearPaintPointList,
                           AppendPaintPoint);
}

ViewMouseMessage BrushDragMessage(uint16_t word, int x, int y)
{
    ViewMouseMessage m;
    m.message = word;
    m.point = ShortPoint(static_cast<int16_t>(x), static_cast<int16_t>(y));
    return m;
}

// Each iteration is one stroke: press, 1000 one-pixel moves, release. The
// time per event is the iteration's time over the 1002 events.
void BM_PaintBrushDrag1000Pixels(benchmark::State& state)
{
    CVellunaMFCView* view = BrushDragWorld::Get().view();
    InstallBrushPainting();
    static ProductToolRegistry* registry = [] {
        auto* made = new ProductToolRegistry;
        made->PopulateToolRegistry();
        return made;
    }();
    registry->SetCurrentTool(registry->FindTool(0x1101));
    ImageViewCore* core = view->Core();
    ImageWindowRecord* window = core->GetImageWindow();
    SetActiveImageWindow(window);
    core->ActualPixels();
    int row = 40;
    for (auto _ : state) {
        // A new row for each stroke, inside the visible part of the view.
        row = row >= 700 ? 40 : row + 24;
        if (core->OnLButtonDown(BrushDragMessage(0x201, 10, row)) == 0) {
            state.SkipWithError("the press was refused");
            break;
        }
        for (int i = 1; i <= 1000; ++i)
            core->OnMouseMove(BrushDragMessage(0x200, 10 + i, row));
        core->OnLButtonUp(BrushDragMessage(0x202, 1010, row));
        // A 20-pixel brush at spacing 15 lays a stamp every 3 pixels.
        if (GetPaintEngineSnapshot().stampsLaid < 300) {
            state.SkipWithError(("only " + std::to_string(GetPaintEngineSnapshot().stampsLaid) + " stamps").c_str());
            break;
        }
    }
    state.counters["per_event_us"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 1002, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("0x1101 defaults on 6000 x 4200 RGB, target 5 ms per event");
}
BENCHMARK(BM_PaintBrushDrag1000Pixels)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
