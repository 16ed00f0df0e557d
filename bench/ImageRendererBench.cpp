// Full redraws of a 1024 x 768 image window by the view renderer, reading a
// 25 MP RGB picture (6000 x 4200) from the tiled memory in place (locked
// tiles handed to the display path, no copy of a band first): at every
// step of the zoom commands from 1:8 to 8:1 (reductions with and without
// the averaging bit), on the 32-bit and on the 8-bit screen, beside a
// memcpy of the view's bytes (1024 x 768 x 4) in the same run. Every
// redraw should stay under 16 ms, and 1:1 on the 32-bit screen within 3x
// the memcpy.
//
// BM_RedrawGrey does the same for the grey picture of the same size.
//
// For reductions the time from input arriving to the renderer returning is
// measured too (BM_StopLatency): input arriving right after a question for
// input waits until the next question, then the renderer cleans up and
// returns. RGB pictures are shown tile by tile (a question after every tile
// piece, 32 display rows of 32 columns at 1:4); the grey picture beside it
// is read in bands (a question after every display row, the band shown
// after every 16th).
//
//   build with -DVL_BENCH=ON, run build/bench/bench_ImageRendererBench
//
// Rows reach the screen in one pass where the window shows all of them: on
// the 32-bit screen each tile row is converted straight into the screen
// (B, G, R, 0) and on the 8-bit screen the dithered device indices are
// written there, with no tile buffer and no blit per tile; windows partly
// covered still go tile by tile through the blit. Colour rows on the 8-bit
// screen are dithered through per-cell tables of each channel's part of
// the cube index.
//
// Recorded on the shared 8-core machine, the program before and after the
// change in one run at load average 4 to 5, full redraws in ms (before /
// after; averaging bit set / not for reductions):
//   32-bit screen  1:8 4.5 / 2.3 (4.3 / 2.4), 1:4 3.9 / 2.7 (3.9 / 2.8),
//                  1:2 2.5 / 1.9 (2.5 / 2.0), 1:1 0.85 / 0.40,
//                  2:1 1.5 / 1.1, 4:1 1.3 / 0.81, 8:1 1.7 / 0.84
//   8-bit screen   1:8 12.3 / 4.0 (12.3 / 3.9), 1:4 14.5 / 5.2 (14.7 / 5.4),
//                  1:2 10.6 / 4.3 (10.5 / 4.1), 1:1 8.3 / 2.9,
//                  2:1 9.8 / 3.5, 4:1 9.0 / 3.2, 8:1 10.6 / 3.6
//   memcpy of the view 0.39 / 0.30.
// 1:1 on the 32-bit screen against the memcpy of the same run: 2.2x and
// 3.0x before, 1.3x and 1.3x after (two alternating runs); at load 12,
// two more alternating runs: 2.6x to 2.7x before, 1.3x to 1.4x after. Every
// zoom stays under 16 ms on both screens; before, the 8-bit screen's 1:4
// took 15 to 18 ms when the machine was loaded.
// Instructions of one redraw (callgrind, ImageDisplayRenderer inclusive),
// before / after: 32-bit 1:1 3.93 M / 2.75 M, 32-bit 1:4 23.4 M / 17.6 M,
// 8-bit 1:1 64.2 M / 19.3 M, 8-bit 1:4 94.4 M / 34.8 M, 8-bit 8:1 77.3 M /
// 22.1 M.
//
// The grey picture at every zoom (BM_RedrawGrey, read in bands), after the
// change at load 3, ms: 32-bit screen 1:8 9.5 (4.5 without averaging),
// 1:4 8.4 (3.3), 1:2 4.5 (2.4), 1:1 1.7, 2:1 1.3, 4:1 1.1, 8:1 1.1; 8-bit
// screen 1:8 12.4 (6.6), 1:4 10.1 (3.3), 1:2 5.4 (2.5), 1:1 1.9, 2:1 1.4,
// 4:1 1.1, 8:1 1.0.
// Input to return at 1:4 with averaging (BM_StopLatency), before / after,
// same run at load 8 to 10: time per display row of a full redraw in
// microseconds, RGB tiles 6.5 / 4.0 (32-bit) and 18.9 / 8.0 (8-bit), grey
// bands 59.3 / 21.2 (32-bit) and 60.4 / 19.5 (8-bit): the grey picture's
// averaged reduction adds each column's rows up once, sixteen columns at a
// time, and divides by a reciprocal, so a full redraw of it takes about
// 15 ms where it took 45. Latency in display rows (gap + stop over row):
// RGB 1.3 / 1.6 and 1.1 / 1.3, grey 1.1 / 1.3 and 1.2 / 1.3; the stop
// itself, a few microseconds, did not change, the rows got shorter. Single
// waits reach a few hundred microseconds where a 16-row band is shown, and
// more when the machine preempts the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imagedoc/ImageDisplayRenderer.h"
#include "imaging/display/ScreenDisplay.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/gdi/Gdi.h"

namespace {

constexpr int kPictureWidth = 6000;
constexpr int kPictureHeight = 4200;
constexpr int kViewWidth = 1024;
constexpr int kViewHeight = 768;

using Clock = std::chrono::steady_clock;

// The tiled memory with both pictures, made once for every run.
class RendererEngine {
public:
    static RendererEngine& Get()
    {
        static RendererEngine engine;
        return engine;
    }
    ImageDescriptorRecord* rgb() const { return rgb_; }
    ImageDescriptorRecord* grey() const { return grey_; }

private:
    RendererEngine() : spillFolder_("vl-bench-renderer.")
    {
        const std::string folder = spillFolder_.Root();
        const uint32_t reserve = 0;
        spill_ = std::make_unique<TmmFolderSpillFiles>(&folder, &reserve, 1, "spill.tmp");
        TiledMemorySettings settings;
        settings.maxMemoryKB = 3000 * kTmmPageKB; // both pictures and their masks stay in memory
        settings.spillFileKB[0] = 4000 * kTmmPageKB;
        settings.spillFiles = spill_.get();
        if (StartTiledMemory(settings) < 0 || PrepareRegionWorkArea() < 0)
            std::abort();
        InitImageRegistry();
        rgb_ = Make(24, kImageTypeRgb);
        grey_ = Make(8, kImageTypeGrey);
    }

    static ImageDescriptorRecord* Make(int depth, int type)
    {
        ImageDescriptorRecord* image = AllocateImageDescriptor();
        if (image == nullptr)
            std::abort();
        image->depth = static_cast<int16_t>(depth);
        image->type = static_cast<int16_t>(type);
        image->width = kPictureWidth;
        image->height = kPictureHeight;
        image->xResolution = image->yResolution = 72;
        image->currentPlane = 1;
        ImagePlaneDescriptor& plane = image->planes[0];
        plane.depth = image->depth;
        plane.type = image->type;
        plane.width = image->width;
        plane.height = image->height;
        if (AllocateImagePixels(&plane, 0, image->serial) <= 0 || TmmSelectImage(plane.tmmImage) < 0)
            std::abort();
        const int channels = depth / 8;
        constexpr int kStrip = 128;
        std::vector<uint8_t> strip(static_cast<size_t>(kStrip) * kPictureWidth * channels);
        uint32_t seed = 12345;
        for (int top = 0; top < kPictureHeight; top += kStrip) {
            const int rows = std::min(kStrip, kPictureHeight - top);
            uint8_t* q = strip.data();
            for (int y = top; y < top + rows; ++y)
                for (int x = 0; x < kPictureWidth; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    const int texture = static_cast<int>((seed >> 16) & 15);
                    *q++ = static_cast<uint8_t>(x * 255 / kPictureWidth + texture / 2);
                    if (channels == 3) {
                        *q++ = static_cast<uint8_t>(y * 255 / kPictureHeight);
                        *q++ = static_cast<uint8_t>((x + y) & 255);
                    }
                }
            if (TmmPutPixelRect(strip.data(), top, 0, rows, kPictureWidth, channels == 3 ? 0x07 : 0x01) != 0)
                std::abort();
        }
        return image;
    }

    vl::test::TempFolder spillFolder_;
    std::unique_ptr<TmmSpillFiles> spill_;
    ImageDescriptorRecord* rgb_ = nullptr;
    ImageDescriptorRecord* grey_ = nullptr;
};

// The screen at a depth with a 1024 x 768 window on it and its record.
struct RendererView {
    HWND window = nullptr;
    ImageWindowRecord* record = nullptr;

    explicit RendererView(int depth)
    {
        vl::platform::SetScreenFormat(kViewWidth, kViewHeight, depth);
        InitScreenDisplay(nullptr);
        window = vl::test::MakeOwnerWindow("View", 0, 0, kViewWidth, kViewHeight, DefWindowProc,
                                           WS_POPUP | WS_VISIBLE);
        record = AllocateImageWindowRecord();
        if (window == nullptr || record == nullptr)
            std::abort();
        record->window = window;
        record->clientRect = ShortRect(0, 0, kViewWidth, kViewHeight);
        record->color = 0xFFFFFF;
    }
    ~RendererView()
    {
        FreeImageWindowRecord(record);
        DestroyWindow(window);
        FreeScreenDisplay();
        vl::platform::SetScreenFormat(1024, 768, 32);
    }

    // Shows the picture at n:d around its centre.
    void Show(ImageDescriptorRecord* image, int n, int d, bool averaging)
    {
        record->image = image;
        record->viewMask = static_cast<uint16_t>((image->depth >= 24 ? 0x87 : 0x81) | (averaging ? 0x1000 : 0));
        record->zoomNumerator = static_cast<int16_t>(n);
        record->zoomDenominator = static_cast<int16_t>(d);
        record->zoomedWidth = kPictureWidth * n / d;
        record->zoomedHeight = kPictureHeight * n / d;
        const LONG x = std::max<LONG>(0, (record->zoomedWidth - kViewWidth) / 2);
        const LONG y = std::max<LONG>(0, (record->zoomedHeight - kViewHeight) / 2);
        record->visible = LongRect(x, y, std::min<LONG>(x + kViewWidth, record->zoomedWidth),
                                   std::min<LONG>(y + kViewHeight, record->zoomedHeight));
    }

    void Redraw()
    {
        ShortRect all(0, 0, kViewWidth, kViewHeight);
        if (ImageDisplayRenderer(record, &all) != 0)
            std::abort();
    }
};

void BM_MemcpyView(benchmark::State& state)
{
    std::vector<uint8_t> from(static_cast<size_t>(kViewWidth) * kViewHeight * 4, 7), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyView)->Unit(benchmark::kMillisecond);

// range(0): screen depth; range(1), range(2): the ratio; range(3): averaging.
void Redraw(benchmark::State& state, ImageDescriptorRecord* image, const char* picture)
{
    RendererView view(static_cast<int>(state.range(0)));
    view.Show(image, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)), state.range(3) != 0);
    SetDrawingInterruptCheck(nullptr);
    for (auto _ : state)
        view.Redraw();
    state.SetLabel(std::string(picture) + std::to_string(state.range(0)) + "-bit screen " +
                   std::to_string(state.range(1)) + ":" + std::to_string(state.range(2)) +
                   (state.range(3) ? " averaging" : "") + ", target 16 ms");
}
void BM_Redraw(benchmark::State& state) { Redraw(state, RendererEngine::Get().rgb(), ""); }
// The grey picture, read in bands through the region buffer.
void BM_RedrawGrey(benchmark::State& state) { Redraw(state, RendererEngine::Get().grey(), "grey, "); }
// Every step of the zoom commands, 1:8 to 8:1, on both screens; reductions
// with and without the averaging bit.
void RedrawArguments(benchmark::internal::Benchmark* b)
{
    for (int screen : {32, 8}) {
        for (int d : {8, 4, 2}) {
            b->Args({screen, 1, d, 1});
            b->Args({screen, 1, d, 0});
        }
        for (int n : {1, 2, 4, 8})
            b->Args({screen, n, 1, 0});
    }
}
BENCHMARK(BM_Redraw)->Apply(RedrawArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawGrey)->Apply(RedrawArguments)->Unit(benchmark::kMillisecond);

// The questions for input during a draw: their times, and whether the n-th
// one says "stop".
struct StopWatch {
    std::vector<Clock::time_point> asked;
    size_t stopAt = 0; // 0: never
};
StopWatch g_stopWatch;

int RecordQuestion()
{
    g_stopWatch.asked.push_back(Clock::now());
    return g_stopWatch.stopAt != 0 && g_stopWatch.asked.size() == g_stopWatch.stopAt ? 1 : 0;
}

// range(0): screen depth; range(1): 1 the RGB picture (tiles), 0 the grey
// picture (bands); 1:4 with averaging. Counters in microseconds: `row` the
// time per display row of a full redraw, `gap` the mean and `gap_max` the
// longest time between two questions for input (input arriving right after
// a question waits that long), `stop` from the question that says "stop"
// to the renderer's return; `latency_rows` is (gap + stop) / row.
void BM_StopLatency(benchmark::State& state)
{
    RendererEngine& engine = RendererEngine::Get();
    RendererView view(static_cast<int>(state.range(0)));
    view.Show(state.range(1) ? engine.rgb() : engine.grey(), 1, 4, true);
    SetDrawingInterruptCheck(RecordQuestion);
    double gapMean = 0, gapMax = 0, stop = 0, row = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        // A full redraw: the gaps between the questions and the time per row.
        g_stopWatch = StopWatch{};
        const Clock::time_point start = Clock::now();
        view.Redraw();
        const Clock::time_point end = Clock::now();
        const std::vector<Clock::time_point> asked = g_stopWatch.asked;
        double longest = 0;
        for (size_t i = 1; i < asked.size(); ++i)
            longest = std::max(longest, std::chrono::duration<double, std::micro>(asked[i] - asked[i - 1]).count());
        // Input waiting at the middle question: from there to the return.
        g_stopWatch.stopAt = std::max<size_t>(1, asked.size() / 2);
        g_stopWatch.asked.clear();
        ShortRect all(0, 0, kViewWidth, kViewHeight);
        const int stopped = ImageDisplayRenderer(view.record, &all);
        const Clock::time_point returned = Clock::now();
        if (stopped != 1 || asked.size() < 2)
            std::abort();
        gapMean += std::chrono::duration<double, std::micro>(asked.back() - asked.front()).count() /
                   static_cast<double>(asked.size() - 1);
        gapMax = std::max(gapMax, longest);
        stop += std::chrono::duration<double, std::micro>(returned - g_stopWatch.asked.back()).count();
        row += std::chrono::duration<double, std::micro>(end - start).count() / kViewHeight;
        ++rounds;
    }
    SetDrawingInterruptCheck(nullptr);
    const double n = static_cast<double>(rounds);
    state.counters["row"] = row / n;
    state.counters["gap"] = gapMean / n;
    state.counters["gap_max"] = gapMax;
    state.counters["stop"] = stop / n;
    state.counters["latency_rows"] = (gapMean + stop) / row;
    state.SetLabel(std::string(state.range(1) ? "RGB tiles" : "grey bands") + ", " + std::to_string(state.range(0)) +
                   "-bit screen, 1:4 averaging");
}
BENCHMARK(BM_StopLatency)->Args({32, 1})->Args({32, 0})->Args({8, 1})->Args({8, 0})->Unit(benchmark::kMillisecond);

} // namespace
