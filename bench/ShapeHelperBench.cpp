// The shape trackers' drag frames on a 25-megapixel image (6144 x 4096)
// shown at fit zoom (1:6) in a 1024 x 683 window: one mouse move of a
// curve handle (the curve and its four handles taken off and drawn again)
// and one of a rounded rectangle's corner. The goal is a frame under 16 ms.
// Also the layout of 100 characters along a path (their advances measured
// in DejaVu Sans with pair kerning, then their chords), recorded.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_ShapeHelperBench
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "platform/tests/GdiTestUtil.h"
#include "services/EngineServices.h"
#include "tools/CurveHelper.h"
#include "tools/RoundRectHelper.h"
#include "tools/TextLayerRender.h"
#include "tools/TextMask.h"
#include "tools/TextStyle.h"

namespace {

constexpr int kImageWidth = 6144;
constexpr int kImageHeight = 4096;
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 683;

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
        image.type = 3;
        record.dc = canvas.dc;
        record.image = &image;
        record.clientRect = ShortRect(0, 0, kWindowWidth, kWindowHeight);
        record.zoomNumerator = 1;
        record.zoomDenominator = 6;
        record.zoomedWidth = kImageWidth / 6;
        record.zoomedHeight = kImageHeight / 6;
        record.visible = LongRect(0, 0, record.zoomedWidth, record.zoomedHeight);
    }
};

// A wandering pointer, one point a step, never still.
void Wander(int i, int16_t* x, int16_t* y)
{
    const double t = i * 0.013;
    *x = static_cast<int16_t>(512 + 440 * std::sin(t * 1.7) * std::cos(t * 0.31) + (i & 1));
    *y = static_cast<int16_t>(341 + 300 * std::sin(t * 1.1 + 0.5));
}

void BM_CurveHandleDragFrame(benchmark::State& state)
{
    FitWindow w;
    auto* curve = new CurveHelper(&w.record);
    curve->TrackDown(0, 0, 80, 600);
    curve->TrackMove(0, 0, 940, 80);
    curve->TrackUp(0, 0, 940, 80);
    const ShortPoint handle = curve->Handle(3);
    curve->TrackDown(0, 0, handle.x, handle.y);
    int i = 0;
    for (auto _ : state) {
        int16_t x, y;
        Wander(++i, &x, &y);
        curve->TrackMove(0, 0, x, y);
    }
    curve->TrackUp(0, 0, handle.x, handle.y);
    // The curve is not drawn into this image (it has no pixels): its
    // feedback goes, and without a window the commit draws nothing.
    curve->HideFeedback();
    curve->MarkFeedbackHidden();
    curve->SetWindow(nullptr);
    delete curve;
}
BENCHMARK(BM_CurveHandleDragFrame)->Unit(benchmark::kMicrosecond);

void BM_RoundRectDragFrame(benchmark::State& state)
{
    FitWindow w;
    RoundRectHelper helper(&w.record);
    helper.TrackDown(0, 0, 512, 341);
    int i = 0;
    for (auto _ : state) {
        int16_t x, y;
        Wander(++i, &x, &y);
        helper.TrackMove(0, 0, x, y);
    }
    helper.HideFeedback();
    helper.MarkFeedbackHidden();
}
BENCHMARK(BM_RoundRectDragFrame)->Unit(benchmark::kMicrosecond);

int MeasureWidth(const void* context, const char* text, int length)
{
    int16_t width = 0, height = 0;
    const std::string piece(text, static_cast<size_t>(length));
    textlayer::MeasureTextLine(static_cast<const TextStyle*>(context), piece.c_str(), &width, &height);
    return width;
}

void BM_HundredCharactersAlongAPath(benchmark::State& state)
{
    TextStyle style;
    style.logFont.height.Set(-24);
    std::strcpy(style.logFont.faceName, "DejaVu Sans");
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += static_cast<char>('A' + i % 26);
    std::vector<ShortPoint> path;
    for (int i = 0; i <= 400; ++i)
        path.emplace_back(static_cast<int16_t>(100 + i * 10), static_cast<int16_t>(2000 + 300 * std::sin(i * 0.05)));
    std::vector<textlayer::PathChord> chords;
    for (auto _ : state) {
        const std::vector<int> advances =
            textlayer::TextAdvances(text.c_str(), static_cast<int>(text.size()), MeasureWidth, &style);
        const int placed =
            textlayer::LayoutTextOnPath(advances, path.data(), static_cast<int>(path.size()), &chords);
        int16_t angles = 0;
        for (const textlayer::PathChord& chord : chords)
            angles = static_cast<int16_t>(angles ^ textlayer::CharAngle(chord));
        benchmark::DoNotOptimize(placed);
        benchmark::DoNotOptimize(angles);
    }
    state.counters["placed"] = static_cast<double>(chords.size());
}
BENCHMARK(BM_HundredCharactersAlongAPath)->Unit(benchmark::kMicrosecond);

} // namespace
