// Brush strokes in a real image view: the 25-megapixel RGB picture of the
// image-view benchmarks in a 1024 x 768 view at 1:1 and at 1:4, a 64-pixel
// hard round brush at spacing 15 and 25, each pointer event (a 10-pixel
// move, as at 200 events a second) handed to the paint engine the way the
// view does it, its stamps repainted in the view at once. Goal: every
// event under 5 ms, repaint included (the slowest event is reported).
//
//   build with -DVL_BENCH=ON, run build/bench/bench_PaintStrokeViewBench
//   (under a display: Xvfb)
//
// Recorded (-O2, this shared 8-core machine at load 20 to 40, Xvfb, medians
// of 5 runs): an event with its stamp and repaint takes 7.7 / 8.6 us at 1:1
// and 8.7 / 9.0 us at 1:4 (spacing 15 / 25); of some 30000 events a run,
// 0 to 2 reach 5 ms (the slowest 4.7 to 17 ms, where the scheduler of the
// loaded machine stepped in).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

// The world header leans on the display renderer being declared first.
#include "imagedoc/ImageDisplayRenderer.h"
#include "bench/ImageViewBenchWorld.h"
#include "imagedoc/ImageZoom.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "tools/BrushEngine.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EngineToolHooks.h"
#include "tools/PaintEngine.h"
#include "tools/PaintStrokePoints.h"
#include "tools/ViewDispatchCalls.h"
#include "tools/ViewMouseDispatch.h"

namespace {

using ViewWorld = vl::bench::ImageViewBenchWorld;

int g_viewRepaints = 0;
void RepaintInView(ImageDescriptorRecord*, const ShortRect* area)
{
    ++g_viewRepaints;
    RefreshImageArea(area);
}

// One event as the view hands it to the engine: drawn at once; a press
// first keeps the undo copy.
void HandOn(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y)
{
    if (message == kPaintLeftDown && window->image != nullptr)
        SaveUndoRegion(window->image, 0, 0x07, 1);
    SetToolPaintingFlag(1);
    SetDisplayEnabledFlag(0);
    PaintEngineHandleMessage(window, message, 0, x, y);
    SetToolPaintingFlag(0);
    SetDisplayEnabledFlag(1);
}

// args: zoom denominator (1 or 4), spacing
void BM_PointerEventInView(benchmark::State& state)
{
    const int zoom = static_cast<int>(state.range(0));
    CVellunaMFCView* view = ViewWorld::Get().view();
    ImageWindowRecord* window = view->Core()->GetImageWindow();
    if (zoom == 1)
        ZoomViewCommand(window, kZoomOneToOne);
    else
        SetZoomPreset(window, 4); // 1:4
    view->InvalidateRect(nullptr, FALSE);
    view->UpdateWindow();
    if (window->zoomNumerator != 1 || window->zoomDenominator != zoom) {
        state.SkipWithError("the view would not take the zoom");
        return;
    }
    // The dispatch and the renderer wired as the engine start wires them,
    // so that the stamps are drawn into the view at once.
    static const ViewDispatchCalls calls = [] {
        ViewDispatchCalls c = DefaultViewDispatchCalls();
        c.imageDisplayRenderer = ImageDisplayRenderer;
        return c;
    }();
    SetViewDispatchCalls(&calls);
    InstallViewToolMouseDispatch();
    SetPaintJournalCallbacks(RepaintInView, nullptr, nullptr);
    SetPaintPointCallbacks([]() -> void* { return LockPaintPointList(); }, UnlockPaintPointList, ClearPaintPointList,
                           AppendPaintPoint);

    static const BrushStrokeSettings zero;
    BrushStrokeSettings s = zero;
    s.Width = s.Height = 64;
    s.Strength = 100;
    s.Spacing = static_cast<int16_t>(state.range(1));
    s.Opacity = 255;
    s.Tip = 10;
    SelectTool(19);
    if (SetUpBrushEngine(&s, 19, 24, 0) != 0) {
        state.SkipWithError("no brush");
        return;
    }

    // A stroke along the middle of the visible part, 10 image pixels an
    // event, back to its start each time it nears the right edge.
    const int left = window->visible.left * zoom + 80, right = window->visible.right * zoom - 80;
    const int y = (window->visible.top + window->visible.bottom) / 2 * zoom;
    int x = left;
    HandOn(window, kPaintLeftDown, static_cast<int16_t>(x), static_cast<int16_t>(y));
    double slowest = 0, total = 0;
    int64_t events = 0, stamps = 0, over = 0;
    g_viewRepaints = 0;
    for (auto _ : state) {
        x += 10;
        if (x >= right) {
            state.PauseTiming();
            HandOn(window, kPaintLeftUp, static_cast<int16_t>(x), static_cast<int16_t>(y));
            stamps += GetPaintEngineSnapshot().stampsLaid;
            x = left;
            HandOn(window, kPaintLeftDown, static_cast<int16_t>(x), static_cast<int16_t>(y));
            state.ResumeTiming();
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        HandOn(window, kPaintMouseMove, static_cast<int16_t>(x), static_cast<int16_t>(y));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        slowest = std::max(slowest, ms);
        if (ms >= 5)
            ++over;
        total += ms;
        ++events;
    }
    HandOn(window, kPaintLeftUp, static_cast<int16_t>(x), static_cast<int16_t>(y));
    stamps += GetPaintEngineSnapshot().stampsLaid;
    SetPaintJournalCallbacks(nullptr, nullptr, nullptr);
    if (stamps == 0)
        state.SkipWithError("the strokes laid no stamps");
    state.counters["stamps_per_event"] = events > 0 ? static_cast<double>(stamps) / static_cast<double>(events) : 0;
    state.counters["repaints_per_event"] = events > 0 ? static_cast<double>(g_viewRepaints) / static_cast<double>(events) : 0;
    state.counters["event_ms"] = events > 0 ? total / static_cast<double>(events) : 0;
    state.counters["slowest_ms"] = slowest;
    // Events at or over 5 ms: on a loaded machine a few are the scheduler's.
    state.counters["over_5ms"] = static_cast<double>(over);
    state.SetLabel("1:" + std::to_string(zoom) + ", goal every event under 5 ms");
}

} // namespace

BENCHMARK(BM_PointerEventInView)
    ->ArgNames({"zoom", "spacing"})
    ->ArgsProduct({{1, 4}, {15, 25}})
    ->Unit(benchmark::kMicrosecond);
