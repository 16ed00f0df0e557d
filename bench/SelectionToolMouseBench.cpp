// The selection tools' mouse steps on a 25-megapixel image (6144 x 4096)
// shown at fit zoom (1:6) in a 1024 x 683 window, each step what one mouse
// move costs the user: the lasso's next point with its inverted line, the
// polygon's rubber band taken off and drawn again, the rectangle's feedback
// taken off, moved and drawn again. The goal is well under 1 ms a step,
// inside a 16 ms frame; the last case takes a whole 8192-point lasso off
// the window, as the editing core does when the gesture completes.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_SelectionToolMouseBench
#include <benchmark/benchmark.h>

#include <cmath>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "platform/tests/GdiTestUtil.h"
#include "services/EngineServices.h"
#include "tools/CurrentEngineTool.h"
#include "tools/SelectionPointList.h"
#include "tools/SelectionToolMouse.h"

namespace {

constexpr int kImageWidth = 6144;
constexpr int kImageHeight = 4096;
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 683;

// A headless window surface showing the image at 1:6.
struct FitWindow {
    gditest::Canvas canvas{kWindowWidth, kWindowHeight};
    ImageDescriptorRecord image{};
    ImageWindowRecord record{};

    FitWindow()
    {
        InitImageRegistry();
        SetReportErrorCodeHandler([](int16_t, int16_t) {});
        for (int y = 0; y < kWindowHeight; y += 4)
            for (int x = 0; x < kWindowWidth; x += 4)
                SetPixel(canvas.dc, x, y, RGB(x & 255, y & 255, 128));
        image.width = kImageWidth;
        image.height = kImageHeight;
        record.dc = canvas.dc;
        record.image = &image;
        record.clientRect = ShortRect(0, 0, kWindowWidth, kWindowHeight);
        record.zoomNumerator = 1;
        record.zoomDenominator = 6;
        record.zoomedWidth = kImageWidth / 6;
        record.zoomedHeight = kImageHeight / 6;
        record.visible = LongRect(0, 0, record.zoomedWidth, record.zoomedHeight);
    }
    int16_t Send(uint16_t message, int x, int y)
    {
        return SelectionToolWindowProc(&record, message, static_cast<int16_t>(x), static_cast<int16_t>(y));
    }
};

// A wandering path over the window, one point a step, never still.
void PathPoint(int i, int* x, int* y)
{
    const double t = i * 0.013;
    *x = 512 + static_cast<int>(440 * std::sin(t * 1.7) * std::cos(t * 0.31));
    *y = 341 + static_cast<int>(300 * std::sin(t * 1.1 + 0.5));
    if (i & 1)
        *x += 1;
}

void BM_LassoMoveStep(benchmark::State& state)
{
    FitWindow w;
    SelectTool(15);
    int i = 0;
    int x = 0;
    int y = 0;
    auto start = [&] {
        i = 0;
        PathPoint(i, &x, &y);
        w.Send(kSelLeftDown, x, y);
    };
    start();
    for (auto _ : state) {
        PathPoint(++i, &x, &y);
        w.Send(kSelMouseMove, x, y);
        if (i == kSelectionPointLimit - 2) {
            state.PauseTiming();
            w.Send(kSelLeftUp, x, y);
            EraseSelectionToolFeedback(&w.record);
            start();
            state.ResumeTiming();
        }
    }
    CancelPendingSelectionShape(&w.record);
    SelectTool(-1);
    ResetSelectionToolMouse();
}
BENCHMARK(BM_LassoMoveStep)->Unit(benchmark::kMicrosecond);

void BM_PolygonRubberBandStep(benchmark::State& state)
{
    FitWindow w;
    SelectTool(3);
    w.Send(kSelLeftDown, 512, 341);
    w.Send(kSelLeftUp, 512, 341);
    int i = 0;
    int x = 0;
    int y = 0;
    for (auto _ : state) {
        PathPoint(++i, &x, &y);
        w.Send(kSelMouseMove, x, y);
    }
    CancelPendingSelectionShape(&w.record);
    SelectTool(-1);
    ResetSelectionToolMouse();
}
BENCHMARK(BM_PolygonRubberBandStep)->Unit(benchmark::kMicrosecond);

void BM_RectangleDragStep(benchmark::State& state)
{
    FitWindow w;
    SelectTool(2);
    w.Send(kSelLeftDown, 100, 80);
    int i = 0;
    int x = 0;
    int y = 0;
    for (auto _ : state) {
        PathPoint(++i, &x, &y);
        w.Send(kSelMouseMove, x, y);
    }
    CancelPendingSelectionShape(&w.record);
    SelectTool(-1);
    ResetSelectionToolMouse();
}
BENCHMARK(BM_RectangleDragStep)->Unit(benchmark::kMicrosecond);

void BM_EraseWholeLasso(benchmark::State& state)
{
    FitWindow w;
    SelectTool(15);
    for (auto _ : state) {
        state.PauseTiming();
        int x = 0;
        int y = 0;
        PathPoint(0, &x, &y);
        w.Send(kSelLeftDown, x, y);
        for (int i = 1; i < kSelectionPointLimit; ++i) {
            PathPoint(i, &x, &y);
            w.Send(kSelMouseMove, x, y);
        }
        w.Send(kSelLeftUp, x, y);
        state.ResumeTiming();
        EraseSelectionToolFeedback(&w.record);
    }
    SelectTool(-1);
    ResetSelectionToolMouse();
}
BENCHMARK(BM_EraseWholeLasso)->Unit(benchmark::kMillisecond);

} // namespace
