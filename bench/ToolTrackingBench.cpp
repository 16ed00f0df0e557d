// The shape trackers' and the selection tracking's costs on a 25-megapixel
// image (6144 x 4096 for the trackers, the benchmark world's 6000 x 4200
// picture for the selection) in a 1024 x 683 window: one rubber-band step of the
// rectangle and line trackers (the old feedback taken off, the new one
// drawn) at 1:1 and at 1:4, goal under 2 ms; and the release of a
// rectangle selection through the view dispatch's selection handler, the
// mask rebuilt under undo, goal under 16 ms (the ants outline is built
// later, on display, and is not part of it).
//
//   build with -DVL_BENCH=ON, run build/bench/bench_ToolTrackingBench
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "imagedoc/ImageDisplayRenderer.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "imagedoc/OvImageMFCView.h"
#include "imagedoc/SelectionCommands.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "platform/framework/Frame.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/MainWindow.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "platform/tests/GdiTestUtil.h"
#include "services/EngineServices.h"
#include "tools/CurrentEngineTool.h"
#include "tools/SelectionToolMouse.h"
#include "tools/SelectionTracking.h"
#include "tools/ShapeHelpers.h"
#include "tools/ViewMouseDispatch.h"
#include "bench/ImageViewBenchWorld.h"

namespace {

constexpr int kTrackImageWidth = 6144;
constexpr int kTrackImageHeight = 4096;
constexpr int kTrackWindowWidth = 1024;
constexpr int kTrackWindowHeight = 683;

struct TrackWindow {
    gditest::Canvas canvas{kTrackWindowWidth, kTrackWindowHeight};
    ImageDescriptorRecord image{};
    ImageWindowRecord record{};

    explicit TrackWindow(int zoomDenominator)
    {
        // The records' drawing contexts are reached through the image windows' access.
        InstallImageWindowAccess();
        SetReportErrorCodeHandler([](int16_t, int16_t) {});
        for (int y = 0; y < kTrackWindowHeight; y += 4)
            for (int x = 0; x < kTrackWindowWidth; x += 4)
                SetPixel(canvas.dc, x, y, RGB(x & 255, y & 255, 128));
        image.width = kTrackImageWidth;
        image.height = kTrackImageHeight;
        Show(&image, zoomDenominator);
    }
    void Show(ImageDescriptorRecord* shown, int zoomDenominator)
    {
        record.dc = canvas.dc;
        record.image = shown;
        record.viewMask = 0x87;
        record.clientRect = ShortRect(0, 0, kTrackWindowWidth, kTrackWindowHeight);
        record.zoomNumerator = 1;
        record.zoomDenominator = static_cast<int16_t>(zoomDenominator);
        record.zoomedWidth = kTrackImageWidth / zoomDenominator;
        record.zoomedHeight = kTrackImageHeight / zoomDenominator;
        record.visible = LongRect(0, 0, std::min(kTrackWindowWidth, record.zoomedWidth),
                                  std::min(kTrackWindowHeight, record.zoomedHeight));
    }
};

void TrackPathPoint(int i, int* x, int* y)
{
    const double t = i * 0.013;
    *x = 512 + static_cast<int>(440 * std::sin(t * 1.7) * std::cos(t * 0.31));
    *y = 341 + static_cast<int>(300 * std::sin(t * 1.1 + 0.5));
    if (i & 1)
        *x += 1;
}

template <typename Tracker>
void RubberBandStep(benchmark::State& state)
{
    TrackWindow w(static_cast<int>(state.range(0)));
    Tracker tracker(&w.record);
    const uint32_t before = reinterpret_cast<const uint32_t*>(w.canvas.bits)[50 * kTrackWindowWidth + 60];
    tracker.TrackDown(0, 0, 60, 50);
    tracker.TrackMove(0, 0, 300, 200);
    if (reinterpret_cast<const uint32_t*>(w.canvas.bits)[50 * kTrackWindowWidth + 60] == before)
        state.SkipWithError("no feedback drawn");
    int i = 0, x = 0, y = 0;
    for (auto _ : state) {
        TrackPathPoint(++i, &x, &y);
        tracker.TrackMove(0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
    }
    tracker.HideFeedback();
    tracker.MarkFeedbackHidden();
}

void BM_RectangleRubberBandStep(benchmark::State& state) { RubberBandStep<RectangleShapeHelper>(state); }
BENCHMARK(BM_RectangleRubberBandStep)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_LineRubberBandStep(benchmark::State& state) { RubberBandStep<LineShapeHelper>(state); }
BENCHMARK(BM_LineRubberBandStep)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

int g_trackShapesMade = 0;
int16_t TrackCountedToolCommand(ImageDescriptorRecord* image, uint16_t viewCode, int16_t mode, int16_t type,
                                int32_t flag)
{
    const int16_t status = RunSelectionToolCommand(image, viewCode, mode, type, flag);
    g_trackShapesMade += status == 0 ? 1 : 0;
    return status;
}

void BM_RectangleSelectionRelease(benchmark::State& state)
{
    // The benchmark world's 25-megapixel picture in its view, fitted.
    CVellunaMFCView* view = vl::bench::ImageViewBenchWorld::Get().view();
    ImageWindowRecord* window = view->Core()->GetImageWindow();
    if (window == nullptr || window->image == nullptr) {
        state.SkipWithError("no picture");
        return;
    }
    static const SelectionTrackingCalls calls{TrackCountedToolCommand, RunSelectionCommand};
    SetSelectionTrackingCalls(&calls);
    SelectTool(2);
    g_trackShapesMade = 0;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int16_t x0 = static_cast<int16_t>(100 + (i & 7)), y0 = 80;
        const int16_t x1 = static_cast<int16_t>(700 - (i & 7)), y1 = 500;
        ++i;
        // With Shift, so that a press inside the last selection adds to it
        // rather than moving it.
        TrackSelectionToolMouse(window, kEngineButtonDown, kEngineShiftBit, x0, y0);
        TrackSelectionToolMouse(window, kEngineMouseMove, kEngineShiftBit, x1, y1);
        state.ResumeTiming();
        TrackSelectionToolMouse(window, kEngineButtonUp, kEngineShiftBit, x1, y1);
    }
    if (g_trackShapesMade != i)
        state.SkipWithError("a release made no selection");
    state.SetLabel("zoom " + std::to_string(window->zoomNumerator) + ":" + std::to_string(window->zoomDenominator) +
                   ", target 16 ms");
    SelectTool(-1);
    SetSelectionTrackingCalls(nullptr);
    ResetSelectionTracking();
    ResetSelectionToolMouse();
}
BENCHMARK(BM_RectangleSelectionRelease)->Iterations(12)->Unit(benchmark::kMillisecond);

} // namespace
