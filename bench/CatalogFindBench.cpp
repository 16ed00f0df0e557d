// Find next in a collection of 999 entries where only the last entry
// matches: each step tests every entry against the query by the facts its
// catalog entry holds. The goal is
//   one find-next step over 999 entries   under 16 ms
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_CatalogFindBench
//
// Measured on the development machine (other builds running): 3.9 ms by
// the name, 4.2 ms by the first line; 13.7 and 15.7 ms while the catalog
// file was opened for each record read.
#include <benchmark/benchmark.h>

#include "bench/ContactSheetBenchWorld.h"
#include "catalog/ThumbnailGrid.h"

namespace {

class BenchCore : public ThumbnailGrid {
public:
    void RecalculateLayout() override
    {
        int16_t w = display_.clientRect.right, h = display_.clientRect.bottom;
        LayoutGrid(&w, &h, 0);
    }
};

using FindBenchSetup = vl::bench::SheetBenchWorld<BenchCore>;

FindBenchSetup& Setup()
{
    static FindBenchSetup setup("vlcatalogfindbench.");
    return setup;
}

// Criterion 0 the name, 6 the size, 9 the first line.
void FindNextStep(benchmark::State& state)
{
    FindBenchSetup& s = Setup();
    if (!s.ready) {
        state.SkipWithError("the catalog could not be made");
        return;
    }
    const int last = vl::bench::kSheetEntries - 1;
    s.content.SetFirstLine(last, DynString("the harbour"));
    DynString text;
    CollectionQuery query;
    query.criterion = static_cast<int32_t>(state.range(0));
    switch (query.criterion) {
    case 0: text = DynString("frame1998"); break;
    case 6:
        query.comparison = 4;
        query.size = 1 << 20;
        break;
    default: text = DynString("harbour"); break;
    }
    query.text = &text;
    s.core.SetQuery(query);
    int64_t found = 0;
    for (auto _ : state) {
        s.core.ResetFind();
        found += s.core.FindNext();
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(FindNextStep)->Arg(0)->Arg(9)->Unit(benchmark::kMillisecond);

} // namespace
