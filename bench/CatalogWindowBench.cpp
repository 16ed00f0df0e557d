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

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/CodecBenchSupport.h"
#include "catalog/CatalogContent.h"
#include "catalog/CatalogFile.h"
#include "catalog/ContactSheetLabels.h"
#include "catalog/ThumbnailGrid.h"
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
class BenchCore : public ThumbnailGrid {
public:
    void RecalculateLayout() override
    {
        int16_t w = display_.clientRect.right, h = display_.clientRect.bottom;
        LayoutGrid(&w, &h, 0);
    }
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
    vl::bench::CodecBenchEngine engine{"vlcatalogwindowbench.", 2000, 4000};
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
