// Redrawing a 1024 x 768 view of a 4000 x 3000 RGB picture through the
// display path, at 1:1, 1:4 and 4:1, on the 32-bit and on the 8-bit screen,
// beside a plain memcpy of the view's bytes on the 32-bit screen (1024 x 768
// x 4, contiguous) and a row-by-row memcpy of the view's pixels out of the
// picture. The picture sits in one plain buffer: reading it from the tiled
// memory is the view renderer's part and is measured elsewhere.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_DisplayBench.
//
// Measured on the 8-core development machine (medians of 5): memcpy of the
// view 0.075 ms; 32-bit screen 1:1 0.21 ms (2.8 x the memcpy), 1:4 1.1 ms,
// 4:1 0.56 ms; 8-bit screen 1:1 3.5 ms, 1:4 5.0 ms, 4:1 3.9 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "imaging/display/DisplayPath.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/display/ScreenDisplay.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/display/ZoomedDisplay.h"
#include "platform/win/gdi/Gdi.h"

namespace {

constexpr int kImageWidth = 4000;
constexpr int kImageHeight = 3000;
constexpr int kViewWidth = 1024;
constexpr int kViewHeight = 768;

const std::vector<uint8_t>& Picture()
{
    static std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(static_cast<size_t>(kImageWidth) * kImageHeight * 3);
        uint32_t seed = 12345;
        uint8_t* q = p.data();
        for (int y = 0; y < kImageHeight; ++y)
            for (int x = 0; x < kImageWidth; ++x, q += 3) {
                seed = seed * 1103515245u + 12345u;
                const int texture = static_cast<int>((seed >> 16) & 15);
                q[0] = static_cast<uint8_t>(x * 255 / kImageWidth + texture / 2);
                q[1] = static_cast<uint8_t>(y * 255 / kImageHeight);
                q[2] = static_cast<uint8_t>((x + y) & 255);
            }
        return p;
    }();
    return pixels;
}

// The screen at a depth, a DC on it and a window record showing the view.
struct View {
    HDC dc = nullptr;
    ImageWindowRecord window;
    ImageDescriptorRecord image;
    explicit View(int depth)
    {
        vl::platform::SetScreenFormat(kViewWidth, kViewHeight, depth);
        InitScreenDisplay(nullptr);
        dc = vl::platform::CreateSurfaceDC(&vl::platform::ScreenSurface(), POINT{0, 0}, nullptr);
        image.type = kImageTypeRgb;
        image.depth = 24;
        image.width = kImageWidth;
        image.height = kImageHeight;
        window.image = &image;
        window.viewMask = 0x87;
        window.color = 0xFFFFFF;
        window.clientRect = ShortRect(0, 0, kViewWidth, kViewHeight);
        window.dc = dc;
        SelectScreenPaletteForImage(&window);
    }
    ~View()
    {
        SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
        vl::platform::ReleaseSurfaceDC(dc);
        FreeScreenDisplay();
        vl::platform::SetScreenFormat(1024, 768, 32);
    }
};

DisplayRows ImageRows(int left, int top, int width, int rows)
{
    DisplayRows r;
    r.width = static_cast<uint16_t>(width);
    r.rows = static_cast<uint16_t>(rows);
    r.rowBytes = kImageWidth * 3;
    r.depth = 24;
    r.pixels = const_cast<uint8_t*>(Picture().data()) + (static_cast<size_t>(top) * kImageWidth + left) * 3;
    return r;
}

// One full redraw of the view at numerator : denominator, in bands as the
// view renderer paints them.
void Redraw(View& view, int numerator, int denominator)
{
    view.window.zoomNumerator = static_cast<int16_t>(numerator);
    view.window.zoomDenominator = static_cast<int16_t>(denominator);
    if (numerator == denominator) {
        DisplayRows rows = ImageRows(0, 0, kViewWidth, kViewHeight);
        view.window.dc = view.dc;
        BeginImageDisplay(&view.window, &rows, 0);
        DisplayImageRows(&view.window, &rows, 0, 0);
        EndImageDisplay(&view.window);
        return;
    }
    LongRect area(0, 0, kViewWidth, kViewHeight);
    ShortRect source;
    int step = 0;
    BeginZoomedDisplay(&view.window, &area, &source, &step);
    // Source rows per band: as many as fill the row buffer once zoomed.
    const int zoomedRowBytes = kViewWidth * 3;
    int screenRows = kZoomRowBufferBytes / zoomedRowBytes;
    int bandRows = numerator > denominator ? screenRows / numerator : screenRows * denominator / numerator;
    if (bandRows < 1)
        bandRows = 1;
    DisplayRows first = ImageRows(source.left, source.top, source.right - source.left, 1);
    view.window.dc = view.dc;
    BeginImageDisplay(&view.window, &first, 0);
    for (int top = source.top; top < source.bottom; top += bandRows) {
        const int rows = source.bottom - top < bandRows ? source.bottom - top : bandRows;
        DisplayRows band = ImageRows(source.left, top, source.right - source.left, rows);
        ShortRect bandRect(source.left, static_cast<int16_t>(top), source.right, static_cast<int16_t>(top + rows));
        DisplayRows zoomed;
        LongRect shown;
        ZoomBand(&band, &zoomed, &bandRect, &shown);
        if (zoomed.rows > 0)
            DisplayImageRows(&view.window, &zoomed, shown.left, shown.top);
    }
    EndImageDisplay(&view.window);
    EndZoomedDisplay();
}

void BM_MemcpyView(benchmark::State& state)
{
    std::vector<uint8_t> from(static_cast<size_t>(kViewWidth) * kViewHeight * 4, 7), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(from.size()));
}
BENCHMARK(BM_MemcpyView)->Unit(benchmark::kMillisecond);

// The view's pixels copied row by row out of the picture, as they lie there
// (1024 x 3 bytes a row, rows 12000 bytes apart).
void BM_MemcpyViewRows(benchmark::State& state)
{
    const uint8_t* picture = Picture().data();
    std::vector<uint8_t> to(static_cast<size_t>(kViewWidth) * kViewHeight * 3);
    for (auto _ : state) {
        for (int y = 0; y < kViewHeight; ++y)
            std::memcpy(to.data() + static_cast<size_t>(y) * kViewWidth * 3,
                        picture + static_cast<size_t>(y) * kImageWidth * 3, static_cast<size_t>(kViewWidth) * 3);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(to.size()));
}
BENCHMARK(BM_MemcpyViewRows)->Unit(benchmark::kMillisecond);

void BM_Redraw(benchmark::State& state)
{
    Picture();
    View view(static_cast<int>(state.range(0)));
    const int numerator = static_cast<int>(state.range(1)), denominator = static_cast<int>(state.range(2));
    for (auto _ : state)
        Redraw(view, numerator, denominator);
    state.SetLabel(std::to_string(state.range(0)) + "-bit screen " + std::to_string(numerator) + ":" +
                   std::to_string(denominator));
}
BENCHMARK(BM_Redraw)
    ->ArgNames({"screen", "num", "den"})
    ->Args({32, 1, 1})
    ->Args({32, 1, 4})
    ->Args({32, 4, 1})
    ->Args({8, 1, 1})
    ->Args({8, 1, 4})
    ->Args({8, 4, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
