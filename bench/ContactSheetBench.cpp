// The contact-sheet grid on a catalog of 999 entries in a 1024 x 768 view
// (large cells: 7 columns, 5 visible rows of 143): the goals are
//   marking the visible cells after a scroll     under 1 ms
//   one idle call: a catalog thumbnail JPEG
//   decoded and displayed with its frames         under 2 ms
//   select all with its status text               under 16 ms
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_ContactSheetBench
//
// Measured on the development machine (release build, other builds and
// tests running: load average about 10):
//   marking after a scroll       0.35 us (35 cells)
//   one idle cell                154 to 230 us
//   select all with its text     1.7 ms
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/CodecBenchSupport.h"
#include "bench/ContactSheetBenchWorld.h"
#include "catalog/CatalogContent.h"
#include "catalog/CatalogFile.h"
#include "catalog/ContactSheetLabels.h"
#include "catalog/ThumbnailListBase.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "model/MediaFile.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Resources.h"
#include "platform/win/gdi/GdiDc.h"
#include "services/ProgressWindow.h"

namespace {

using vl::bench::BenchCatalogContent;

// The grid follows the view's size as a view core does.
class BenchCore : public ThumbnailListBase {
public:
    void RecalculateLayout() override
    {
        int16_t w = display_.clientRect.right, h = display_.clientRect.bottom;
        LayoutGrid(&w, &h, 0);
    }
    void Publish() { PublishStatusText(); }
};

using SheetBenchSetup = vl::bench::SheetBenchWorld<BenchCore>;

SheetBenchSetup& Setup()
{
    static SheetBenchSetup setup("vlsheetbench.");
    return setup;
}

void MarkAfterScroll(benchmark::State& state)
{
    SheetBenchSetup& s = Setup();
    if (!s.ready) {
        state.SkipWithError("the catalog could not be made");
        return;
    }
    const int last = s.core.GetTotalRowCount() - s.core.GetVisibleRowCount();
    int row = 0;
    for (auto _ : state) {
        row = row >= last ? 0 : row + 1;
        s.core.ScrollToRow(row);
        s.core.RedrawRect(nullptr);
    }
    state.counters["columns"] = s.core.GetColumnCount();
    state.counters["visible_rows"] = s.core.GetVisibleRowCount();
}
BENCHMARK(MarkAfterScroll)->Unit(benchmark::kMicrosecond);

void OneIdleCell(benchmark::State& state)
{
    SheetBenchSetup& s = Setup();
    if (!s.ready) {
        state.SkipWithError("the catalog could not be made");
        return;
    }
    s.core.ScrollToRow(0);
    int64_t drawn = 0;
    for (auto _ : state) {
        if (!s.core.HasDirtyCells()) {
            state.PauseTiming();
            s.core.RedrawRect(nullptr);
            state.ResumeTiming();
        }
        const bool dirty = s.core.IsCellDirty(0) || s.core.HasDirtyCells();
        s.core.OnIdle(0);
        drawn += dirty ? 1 : 0;
    }
    state.counters["cells_drawn"] = static_cast<double>(drawn);
    // The first cell shows its thumbnail: the centre of its box is no
    // longer the window's background.
    ShortRect cell;
    s.core.GetCellRect(s.core.GetEntryAtPosition(0), &cell);
    const COLORREF centre = vl::test::WindowPixel(s.window, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    state.counters["thumbnail_shown"] = centre != GetSysColor(COLOR_BTNFACE) && centre != RGB(255, 255, 255) ? 1 : 0;
}
BENCHMARK(OneIdleCell)->Unit(benchmark::kMicrosecond);

void SelectAllWithStatusText(benchmark::State& state)
{
    SheetBenchSetup& s = Setup();
    if (!s.ready) {
        state.SkipWithError("the catalog could not be made");
        return;
    }
    for (auto _ : state) {
        s.core.SelectAllEntries();
        s.core.Publish();
    }
    state.counters["selected"] = s.core.GetSelectedCount();
}
BENCHMARK(SelectAllWithStatusText)->Unit(benchmark::kMillisecond);

} // namespace
