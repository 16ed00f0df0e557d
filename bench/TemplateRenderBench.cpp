// Drawing template pages into a render view's work image.
//
// Ellipse bands (4 x 4 anti-aliased, flatness 0.1) and oval mats on a
// 1024 x 1024 page, beside cairo drawing the same shapes into an RGB surface
// of the same size (the same band paths filled even-odd; for the mats two
// 5-pixel edge rings and the band). Goal: at most 1.5x cairo.
//
// A 1024 x 768 page with four framed items of each line style (plain, drop
// shadow, mat, double mat, double line, corner marks; rectangles and
// ellipses), redrawn whole as Update does: background, then per item the
// inside clip and fill, the decorated clip, the outline and the end of the
// clip. Goal: under 16 ms.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_TemplateRenderBench
//
// Recorded runs: see the end of this file.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/OperationBenchEngine.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "platform/testsupport/TempFolder.h"
#include "templates/FrameOutlines.h"
#include "templates/TemplateDatabase.h"
#include "templates/TmplRenderView.h"

namespace {

// The tiled memory, its region work area and the image registry, once.
struct Engine : vl::bench::OperationBenchEngine {
    static Engine& Get()
    {
        static Engine engine;
        return engine;
    }
    Engine() : OperationBenchEngine(94, 47) {}
};

struct Frame {
    FrameShape shape;
    ShortRect rect;
    ShapeStyle style;
};

// A page with a white background and frames without pictures.
class BenchPage : public TemplateDatabase {
public:
    BenchPage(int16_t width, int16_t height) : width_(width), height_(height) {}
    int16_t GetPageWidth() const override { return width_; }
    int16_t GetPageHeight() const override { return height_; }
    int RenderPageBackground(ITmplRenderView* view, const ShortRect* rect) override
    {
        static const uint8_t white[3] = {255, 255, 255};
        view->FillRectColour(rect != nullptr ? *rect : ShortRect(0, 0, width_, height_), white, 0);
        return 1;
    }
    int DrawItems(const ShortRect*) override
    {
        RenderViewBase* view = GetRenderView();
        for (const Frame& f : frames) {
            // An oval shadow goes under the frame's inside.
            const bool shadowFirst = f.shape == kFrameEllipse && f.style.lineStyle == kLineDropShadow;
            if (shadowFirst)
                DrawFrameOutline(view, f.shape, f.rect, f.style, 0, nullptr);
            ClipFrameToInside(view, f.shape, f.rect, f.style);
            if (f.shape == kFrameEllipse)
                view->FillRectMasked(f.rect, f.style.fillColour);
            else
                view->FillRect(f.rect, f.style.fillColour);
            if (!shadowFirst) {
                ClipFrameToDecoratedArea(view, f.shape, f.rect, f.style);
                DrawFrameOutline(view, f.shape, f.rect, f.style, 0, nullptr);
            }
            EndFrameClip(view);
        }
        return 1;
    }
    std::vector<Frame> frames;

private:
    int16_t width_, height_;
};

std::unique_ptr<ITmplRenderView> MakeView(BenchPage* page)
{
    Engine::Get();
    auto view = std::make_unique<ITmplRenderView>(72, 72);
    page->SetRenderView(view.get());
    view->SetTemplateDatabase(page);
    view->SetOwnsDatabase(1);
    if (view->GetStatus() != 0)
        std::abort();
    return view;
}

constexpr int kSide = 1024;
constexpr int kBands = 200;

struct Band {
    ShortRect outer, inner;
};

std::vector<Band> MakeBands(int count, int width)
{
    std::vector<Band> bands;
    uint32_t seed = 777;
    auto next = [&seed](int low, int high) {
        seed = seed * 1664525u + 1013904223u;
        return low + static_cast<int>((seed >> 8) % static_cast<uint32_t>(high - low));
    };
    for (int i = 0; i < count; ++i) {
        const int w = next(40, 500), h = next(40, 500);
        const int l = next(0, kSide - w), t = next(0, kSide - h);
        const ShortRect outer(static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(l + w),
                              static_cast<int16_t>(t + h));
        const ShortRect inner(static_cast<int16_t>(l + width), static_cast<int16_t>(t + width),
                              static_cast<int16_t>(l + w - width), static_cast<int16_t>(t + h - width));
        bands.push_back({outer, inner});
    }
    return bands;
}

void AddEllipsePath(cairo_t* cr, const ShortRect& r)
{
    const EllipsePath path = MakeEllipsePath(r);
    cairo_move_to(cr, path.start.x, path.start.y);
    for (const auto& arc : path.arcs)
        cairo_curve_to(cr, arc[0].x, arc[0].y, arc[1].x, arc[1].y, arc[2].x, arc[2].y);
    cairo_close_path(cr);
}

struct CairoCanvas {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    CairoCanvas()
    {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_tolerance(cr, 0.1);
        cairo_translate(cr, 0.5, 0.5);
    }
    ~CairoCanvas()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

void BM_ViewEllipseBands(benchmark::State& state)
{
    const std::vector<Band> bands = MakeBands(kBands, static_cast<int>(state.range(0)));
    std::unique_ptr<ITmplRenderView> view = MakeView(new BenchPage(kSide, kSide));
    SpanSink sink;
    sink.view = view.get();
    sink.colour[2] = 128;
    for (auto _ : state)
        for (const Band& b : bands)
            view->FillEllipseBand(b.outer, b.inner, &sink);
}

void BM_CairoEllipseBands(benchmark::State& state)
{
    const std::vector<Band> bands = MakeBands(kBands, static_cast<int>(state.range(0)));
    CairoCanvas canvas;
    cairo_set_source_rgb(canvas.cr, 0, 0, 0.5);
    for (auto _ : state) {
        for (const Band& b : bands) {
            AddEllipsePath(canvas.cr, b.outer);
            AddEllipsePath(canvas.cr, b.inner);
            cairo_fill(canvas.cr);
        }
        cairo_surface_flush(canvas.surface);
    }
}

constexpr int kMats = 40;

void BM_ViewOvalMats(benchmark::State& state)
{
    const std::vector<Band> mats = MakeBands(kMats, 12);
    std::unique_ptr<ITmplRenderView> view = MakeView(new BenchPage(kSide, kSide));
    ShapeStyle style;
    style.lineColour[0] = 120;
    for (auto _ : state)
        for (const Band& m : mats)
            view->DrawOvalMatFrame(m.inner, m.outer, 0, &style);
}

void BM_CairoOvalMats(benchmark::State& state)
{
    const std::vector<Band> mats = MakeBands(kMats, 12);
    CairoCanvas canvas;
    cairo_set_line_width(canvas.cr, 5);
    for (auto _ : state) {
        for (const Band& m : mats) {
            for (const ShortRect& r : {m.outer, m.inner}) {
                cairo_new_path(canvas.cr);
                AddEllipsePath(canvas.cr, r);
                cairo_set_source_rgb(canvas.cr, 0.06, 0.06, 0.06);
                cairo_fill_preserve(canvas.cr);
                cairo_set_source_rgb(canvas.cr, 0.94, 0.94, 0.94);
                cairo_stroke(canvas.cr);
            }
            AddEllipsePath(canvas.cr, m.outer);
            AddEllipsePath(canvas.cr, m.inner);
            cairo_set_source_rgb(canvas.cr, 0.47, 0, 0);
            cairo_fill(canvas.cr);
        }
        cairo_surface_flush(canvas.surface);
    }
}

void BM_PageRedraw(benchmark::State& state)
{
    auto* page = new BenchPage(1024, 768);
    std::unique_ptr<ITmplRenderView> view = MakeView(page);
    const int32_t styles[] = {kLinePlain, kLineDropShadow, kLineMat, kLineDoubleMat, kLineDouble, kLineCornerMarks};
    for (int s = 0; s < 6; ++s) {
        for (int i = 0; i < 4; ++i) {
            Frame f;
            f.shape = i % 2 == 0 ? kFrameRectangle : kFrameEllipse;
            const int16_t left = static_cast<int16_t>(50 + i * 240);
            const int16_t top = static_cast<int16_t>(50 + s * 118);
            f.rect = ShortRect(left, top, static_cast<int16_t>(left + 180), static_cast<int16_t>(top + 80));
            f.style.lineStyle = styles[s];
            f.style.lineWidth = 768;
            f.style.fillColour[0] = 230;
            f.style.fillColour[1] = 220;
            f.style.fillColour[2] = 200;
            page->frames.push_back(f);
        }
    }
    for (auto _ : state) {
        view->Invalidate(ShortRect(0, 0, 1024, 768));
        view->Update(nullptr);
    }
}

BENCHMARK(BM_ViewEllipseBands)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoEllipseBands)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewOvalMats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoOvalMats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageRedraw)->Unit(benchmark::kMillisecond);

} // namespace

// Recorded runs: Release, this shared 8-core machine at load average 17 to
// 26 (other builds running), CPU time, medians of 3 repetitions; the
// spread between runs is wide at this load:
//   ellipse bands, 200 of 4 px   view 34-51 ms   cairo 42-52 ms   0.8-1.0x
//   ellipse bands, 200 of 16 px  view 43-51 ms   cairo 32-48 ms   0.9-1.6x
//   oval mats, 40                view 58-85 ms   cairo 23-25 ms   2.3-3.7x
//   page of 24 framed items      11-17 ms
// The bands are at cairo's speed. The oval mats are held up by the shape
// rasteriser, which draws their two 5-pixel edges: it stamps an
// anti-aliased pen at every eighth-pixel step of the outline into a stroke
// mask, then blends the stroke into the pixels through a region buffer.
// Making its pen tip once per width and shape, stamping whole rows of the
// tip, and blending only the column runs the stroke reaches took the page
// from 19-22 ms and the mats from 97-140 ms (3.3-4.1x cairo) to the above.
