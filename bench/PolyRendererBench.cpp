// Filling 1000 ellipses with the polygon filler, without anti-aliasing
// (1 x 1 samples, flatness 0.4) and with it (4 x 4, flatness 0.1), beside
// cairo filling the same paths into an 8-bit surface of the same size; on a
// 1024 x 768 canvas and, with every ellipse twice as large, on 2048 x 1536
// (the argument is the scale). The larger canvas shows how the cost grows
// with the covered area: four times the area, twice the edge length.
// Goal with anti-aliasing: at most 1.0x cairo at 1024 x 768 and at most
// 1.2x at 2048 x 1536.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_PolyRendererBench
//
// Recorded runs: see the end of this file.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/raster/PolyRenderer.h"

namespace {

constexpr int kBaseWidth = 1024;
constexpr int kBaseHeight = 768;
constexpr int kEllipses = 1000;
constexpr float kCircle = 0.5522847f;

struct EllipseShape {
    float cx, cy, rx, ry;
};

std::vector<EllipseShape> MakeEllipses(int scale)
{
    std::vector<EllipseShape> out;
    uint32_t seed = 12345;
    auto next = [&seed](float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * float(seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < kEllipses; ++i) {
        EllipseShape e;
        e.rx = next(4, 160);
        e.ry = next(4, 120);
        e.cx = next(e.rx, kBaseWidth - 1 - e.rx);
        e.cy = next(e.ry, kBaseHeight - 1 - e.ry);
        e.cx *= float(scale);
        e.cy *= float(scale);
        e.rx *= float(scale);
        e.ry *= float(scale);
        out.push_back(e);
    }
    return out;
}

struct Canvas {
    int width = 0;
    std::vector<uint8_t> pixels;
    explicit Canvas(int scale)
        : width(kBaseWidth * scale), pixels(size_t(kBaseWidth) * scale * kBaseHeight * scale, 0)
    {
    }
};

int SolidSpan(int32_t x0, int32_t y, int32_t x1, void* params, const uint8_t*)
{
    auto* canvas = static_cast<Canvas*>(params);
    std::memset(&canvas->pixels[size_t(y) * canvas->width + x0], 255, size_t(x1 - x0 + 1));
    return 0;
}

// Composites the opacities over the canvas, as cairo's OVER does on A8.
int PartialSpan(int32_t x0, int32_t y, int32_t x1, void* params, const uint8_t* opacity)
{
    auto* canvas = static_cast<Canvas*>(params);
    uint8_t* row = &canvas->pixels[size_t(y) * canvas->width];
    for (int32_t x = x0; x <= x1; ++x) {
        const uint32_t a = opacity ? opacity[x - x0] : 255;
        row[x] = uint8_t(a + (row[x] * (255 - a) + 127) / 255);
    }
    return 0;
}

void FillWithRenderer(benchmark::State& state, int samples, float flatness)
{
    const int scale = static_cast<int>(state.range(0));
    const std::vector<EllipseShape> ellipses = MakeEllipses(scale);
    Canvas canvas(scale);
    for (auto _ : state) {
        for (const EllipseShape& e : ellipses) {
            PolyRenderer renderer(SolidSpan, PartialSpan, nullptr, samples, samples, &canvas);
            renderer.SetFlatness(flatness);
            const float kx = kCircle * e.rx, ky = kCircle * e.ry;
            renderer.MoveTo(e.cx + e.rx, e.cy);
            renderer.CurveTo(e.cx + e.rx, e.cy + ky, e.cx + kx, e.cy + e.ry, e.cx, e.cy + e.ry);
            renderer.CurveTo(e.cx - kx, e.cy + e.ry, e.cx - e.rx, e.cy + ky, e.cx - e.rx, e.cy);
            renderer.CurveTo(e.cx - e.rx, e.cy - ky, e.cx - kx, e.cy - e.ry, e.cx, e.cy - e.ry);
            renderer.CurveTo(e.cx + kx, e.cy - e.ry, e.cx + e.rx, e.cy - ky, e.cx + e.rx, e.cy);
            renderer.FillOddEven();
        }
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kEllipses);
}

void FillWithCairo(benchmark::State& state, cairo_antialias_t antialias, double tolerance)
{
    const int scale = static_cast<int>(state.range(0));
    const std::vector<EllipseShape> ellipses = MakeEllipses(scale);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kBaseWidth * scale, kBaseHeight * scale);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, antialias);
    cairo_set_tolerance(cr, tolerance);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (auto _ : state) {
        for (const EllipseShape& e : ellipses) {
            const double kx = kCircle * e.rx, ky = kCircle * e.ry;
            cairo_move_to(cr, e.cx + e.rx, e.cy);
            cairo_curve_to(cr, e.cx + e.rx, e.cy + ky, e.cx + kx, e.cy + e.ry, e.cx, e.cy + e.ry);
            cairo_curve_to(cr, e.cx - kx, e.cy + e.ry, e.cx - e.rx, e.cy + ky, e.cx - e.rx, e.cy);
            cairo_curve_to(cr, e.cx - e.rx, e.cy - ky, e.cx - kx, e.cy - e.ry, e.cx, e.cy - e.ry);
            cairo_curve_to(cr, e.cx + kx, e.cy - e.ry, e.cx + e.rx, e.cy - ky, e.cx + e.rx, e.cy);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    state.SetItemsProcessed(state.iterations() * kEllipses);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void BM_PolyRendererEllipses1x1(benchmark::State& state)
{
    FillWithRenderer(state, 1, 0.4f);
}

void BM_CairoEllipsesNoAntialias(benchmark::State& state)
{
    FillWithCairo(state, CAIRO_ANTIALIAS_NONE, 0.4);
}

void BM_PolyRendererEllipses4x4(benchmark::State& state)
{
    FillWithRenderer(state, 4, 0.1f);
}

void BM_CairoEllipsesAntialias(benchmark::State& state)
{
    FillWithCairo(state, CAIRO_ANTIALIAS_DEFAULT, 0.1);
}

BENCHMARK(BM_PolyRendererEllipses1x1)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoEllipsesNoAntialias)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyRendererEllipses4x4)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoEllipsesAntialias)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

// Recorded runs: Release, this shared 8-core machine at load average 10 to
// 18, the program before and after the change run alternately three times;
// medians of the per-run ratios to cairo in the same run.
//   4 x 4 samples        1024 x 768            2048 x 1536
//   counted per pixel    52.7 ms, 1.88x cairo  147 ms, 3.02x cairo
//   kept as differences  24.7 ms, 0.85x cairo  48.5 ms, 0.97x cairo
// (cairo 28-35 ms and 44-62 ms in these runs). Before, every sampled run
// added into each pixel it covered and every row was read pixel by pixel;
// now a run touches the few pixels where it starts and ends, and a row is
// read only where its coverage changes.
