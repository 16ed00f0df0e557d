// The template library's first grid: a category of 200 templates is listed
// (every file opened and checked, the entries kept in name order) and the
// first page of cells (3 x 2 in a 400 x 300 grid) draws its thumbnails into
// a window. Goal: under 300 ms.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_TemplateLibraryBench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/CodecBenchSupport.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "model/MediaFile.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"
#include "services/ProgressWindow.h"
#include "templates/TemplateContent.h"
#include "templates/TemplateLibrary.h"

namespace {

constexpr int kTemplates = 200;

// Shared fixture, built once by the benchmark's static local. engine is declared first, so its
// temp folder exists before the constructor body writes templates into it. Any failed template
// leaves the constructor early with ready still false, and the benchmark then skips.
struct LibraryWorld {
    vl::bench::CodecBenchEngine engine{"vl-template-library-bench-", 3000, 6000};
    HWND window = nullptr;
    bool ready = false;

    LibraryWorld()
    {
        SetProgressWindowAllowed(0);
        vl::platform::SetScreenFormat(1024, 768, 32);
        InitScreenPalettes();
        InitDisplayBlit();
        window = vl::test::MakeOwnerWindow("Template library", 0, 0, 600, 400);
        InstallTemplateContent();
        const std::string folder = engine.temp.Path("TEMPLATE");
        // The subfolder name is the category: CollectTemplates("Many") must use the same word. One
        // call makes both TEMPLATE and Many.
        std::filesystem::create_directories(folder + "/Many");
        SetTemplateFolder(folder);
        // Pages of every layout, each written as a template.
        for (int i = 0; i < kTemplates; ++i) {
            // Set before NewPage so that the new page takes this layout; the remainder keeps the
            // index within 0 to kPanelLayoutCount - 1.
            SetNewPageLayoutIndex(static_cast<int16_t>(i % kPanelLayoutCount));
            TemplateContent content;
            if (content.NewPage() != 1)
                return;
            // Starting at 1000 keeps every number at four digits (t1000 to t1199), so name order
            // matches the order of writing.
            const std::string path = folder + "/Many/t" + std::to_string(1000 + i) + ".SST";
            if (content.WriteTemplateFile(path.c_str(), 1) != 0)
                return;
        }
        // Put back to the first layout, as the loop leaves the index of its last template behind.
        SetNewPageLayoutIndex(0);
        ready = true;
    }
};

void BM_FirstGridOf200Templates(benchmark::State& state)
{
    static LibraryWorld world;
    if (!world.ready) {
        state.SkipWithError("the templates could not be written");
        return;
    }
    const ShortRect grid(1, 1, 401, 301);
    const TemplateGridShape shape = TemplateGridShapeFor(grid);
    for (auto _ : state) {
        std::vector<MediaFile*> list = CollectTemplates("Many");
        // Besides checking the listing, this keeps list[i] below in range: the first page needs 6
        // entries (3 x 2) of the 200.
        if (static_cast<int>(list.size()) != kTemplates) {
            state.SkipWithError("not every template was listed");
            break;
        }
        HDC dc = ::GetDC(world.window);
        ImageWindowRecord display;
        display.window = world.window;
        display.dc = dc;
        display.clientRect = ShortRect(0, 0, 6000, 6000);
        for (int i = 0; i < shape.columns * shape.rowsPerPage; ++i) {
            const ShortRect cell = TemplateCellRect(grid, shape.columns, i, 0);
            // A margin of 13 pixels on each side, so the thumbnail area is 26 pixels narrower and
            // lower than its cell.
            RECT area{cell.left + 13, cell.top + 13, cell.right - 13, cell.bottom - 13};
            list[i]->DrawThumbnail(&display, &area);
        }
        ::ReleaseDC(world.window, dc);
        // The caller owns the listed entries. Freeing them is inside the timed loop, so it counts
        // towards each round.
        for (MediaFile* entry : list)
            delete entry;
    }
}
BENCHMARK(BM_FirstGridOf200Templates)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
