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

constexpr int kEntries = 999;
constexpr int kSide = 96;
constexpr int kRowBytes = kSide * 3;

// A catalog read from its file; it lists no folder of its own.
class BenchCatalogContent : public CatalogContent {
public:
    int BeginItems(FilePath&) override { return 0; }
    int NextItem(FilePath&) override { return 0; }
    void MakePhotoCdItemPath(FilePath&, int) override {}
    MediaFile* MakeItemEntry(const FilePath&) override { return nullptr; }
    int SearchFolders() override { return 2; }
    int SearchCollections() override { return 3; }
    int CheckForOutsideChanges() override { return 0; }
};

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

std::vector<uint8_t> Thumbnail(uint32_t seed)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(kRowBytes) * kSide);
    uint32_t noise = seed * 2654435761u + 1;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int texture = static_cast<int>((noise >> 16) % 13) - 6;
            uint8_t* p = rgb.data() + static_cast<size_t>(y) * kRowBytes + x * 3;
            p[0] = static_cast<uint8_t>(std::clamp(90 + y + texture, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(70 + (x * 3 + static_cast<int>(seed)) % 90 + texture, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(220 - y + texture, 0, 255));
        }
    return rgb;
}

struct SheetBenchSetup {
    vl::bench::CodecBenchEngine engine{"vlsheetbench.", 2000, 4000};
    HMODULE library = nullptr;
    HWND window = nullptr;
    BenchCatalogContent content;
    BenchCore core;
    bool ready = false;

    SheetBenchSetup()
    {
        SetProgressWindowAllowed(0);
        // The resource library beside the test programs gives the status texts.
        char exe[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) {
            const std::string folder = std::filesystem::path(std::string(exe, static_cast<size_t>(n))).parent_path();
            library = LoadLibrary((folder + "/../bin/KESTROVA.DLL").c_str());
            if (library != nullptr)
                InitEngineServices(library, "Velluna", "");
        }
        vl::platform::SetScreenFormat(1024, 768, 32);
        InitScreenPalettes();
        InitDisplayBlit();
        window = vl::test::MakeOwnerWindow("Contact sheet", 0, 0, 1024, 768);

        const std::string path = engine.temp.Path("bench.cat");
        {
            CatalogFile catalog;
            if (!catalog.CreateCatalogAt(FilePath(path.c_str())))
                return;
            for (int i = 0; i < kEntries; ++i) {
                MediaFile entry;
                entry.SetFileName(("/pictures/frame" + std::to_string(1000 + i) + ".jpg").c_str());
                entry.SetKind(kEntryKindImage);
                const std::vector<uint8_t> bits = Thumbnail(static_cast<uint32_t>(i));
                if (catalog.AddEntryWithBits(&entry, "bench", bits.data(), kSide, kRowBytes, kSide, 24) != i)
                    return;
            }
        }
        if (content.OnOpenDocument(FilePath(path.c_str())) != 1 || content.GetListCount() != kEntries)
            return;
        // The view takes the new list, which clears the content's flag.
        content.SetListChangedFlag(0);
        SetContactSheetLabelSettings(0, 1, 1, RGB(255, 0, 0));
        core.DrawingRecord().window = window;
        core.SetContent(&content);
        core.PrepareForDrawing();
        RECT client{};
        GetClientRect(window, &client);
        core.OnSize(client.right, client.bottom);
        core.Activate();
        ready = true;
    }
};

SheetBenchSetup& Setup()
{
    static SheetBenchSetup setup;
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
