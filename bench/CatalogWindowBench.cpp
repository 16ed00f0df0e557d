// Resizing a catalog window over a collection of 999 entries: each frame of
// a window drag lays the grid out for the new size and marks the visible
// cells for drawing, in each of the three view formats. The goal is
//   one resize step (layout and repaint marking)   under 16 ms
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_CatalogWindowBench
//
// Measured on the development machine (other builds and tests running: load
// average about 29):
//   big cards       0.6 us per step
//   small           2.8 us per step
//   list            0.6 us per step
#include <benchmark/benchmark.h>

#include <iterator>

#include "bench/ContactSheetBenchWorld.h"
#include "catalog/ThumbnailGrid.h"

namespace {

using vl::bench::BenchCatalogContent;

// The grid follows the view's size as a view core does.
class BenchCore : public ThumbnailGrid {
public:
    void RecalculateLayout() override
    {
        int16_t w = display_.clientRect.right, h = display_.clientRect.bottom;
        LayoutGrid(&w, &h, 0);
    }
};

using SheetBenchSetup = vl::bench::SheetBenchWorld<BenchCore>;

SheetBenchSetup& Setup()
{
    static SheetBenchSetup setup("vlcatalogwindowbench.");
    return setup;
}

// Sizes a window drag passes through: narrower and wider, shorter and taller.
constexpr int kSizes[][2] = {{424, 300}, {520, 360}, {640, 480}, {800, 560}, {1000, 740}, {760, 420}};

void ResizeStep(benchmark::State& state)
{
    SheetBenchSetup& s = Setup();
    if (!s.ready) {
        state.SkipWithError("the catalog could not be made");
        return;
    }
    switch (state.range(0)) {
    case 1: s.core.SetSmallFormat(); break;
    case 2: s.core.SetListFormat(); break;
    default: s.core.SetBigFormat(); break;
    }
    size_t step = 0;
    int64_t marked = 0;
    for (auto _ : state) {
        const auto& size = kSizes[step++ % std::size(kSizes)];
        s.core.DrawingRecord().clientRect = ShortRect(0, 0, static_cast<int16_t>(size[0]), static_cast<int16_t>(size[1]));
        s.core.OnSize(size[0], size[1]);
        s.core.RedrawRect(nullptr);
        marked += s.core.HasDirtyCells();
    }
    state.counters["columns_last"] = s.core.GetColumnCount();
    state.counters["marked_frames"] = static_cast<double>(marked);
}
BENCHMARK(ResizeStep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
