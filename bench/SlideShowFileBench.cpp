// Saving a slide show: a show of 200 slides of 640 x 480 (96 x 72
// thumbnails, 188 MB) opened from its file and saved over itself (written
// beside the old file, then renamed over it), beside `cp` copying the
// resulting file in the same run.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_SlideShowFileBench
//
// Goal: the save within 1.5 times the time of `cp` on the saved file.
//
// Measured on the shared 8-core machine under load (load average 19 to 21,
// other builds running), page cache warm, 5 rounds a run, three runs:
//   save of 200 slides over itself   366 / 419 / 373 ms
//   cp of the 188 MB file            263 / 342 / 319 ms
//   save / cp                        1.39 / 1.23 / 1.17
// The save reads each stored block and appends it to the new file, one
// block a time through one buffer; both sides are bound by the file
// system (about 120 ms of the save is processor time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/CodecBenchSupport.h"
#include "catalog/CatalogFile.h"
#include "services/ProgressWindow.h"
#include "slideshow/SlideShowContent.h"
#include "slideshow/SlideShowModel.h"

namespace {

constexpr int kSlides = 200;
constexpr int16_t kWidth = 640;
constexpr int16_t kHeight = 480;

// The engine and a 200-slide show file; made once.
class ShowBenchWorld {
public:
    static ShowBenchWorld& Get()
    {
        static ShowBenchWorld world;
        return world;
    }
    vl::bench::CodecBenchEngine engine{"vlshowbench.", 2000, 4000};
    std::string path;
    bool ready = false;

private:
    ShowBenchWorld()
    {
        SetProgressWindowAllowed(0);
        SetCatalogTempFolder(engine.temp.Path(""));
        path = engine.temp.Path("show.shw");
        SlideShowContent file;
        if (!file.CreateNamed(kSlides, path.c_str(), kWidth, kHeight, 96, 72))
            return;
        std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 3), thumb(96 * 72 * 3);
        for (int i = 0; i < kSlides; ++i) {
            for (size_t k = 0; k < picture.size(); ++k)
                picture[k] = static_cast<uint8_t>(k * 7 + i);
            const int16_t slot = file.AllocateSlot();
            if (slot < 0 || file.WriteThumbnail(slot, thumb.data(), 96, 72) != 0 ||
                file.WritePicture(slot, picture.data(), kWidth, kHeight) != 0)
                return;
            SlideProperties p;
            file.WriteProperties(slot, p);
        }
        ready = file.WriteTable() == 1;
    }
};

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_SaveShowBesideCp(benchmark::State& state)
{
    ShowBenchWorld& world = ShowBenchWorld::Get();
    if (!world.ready) {
        state.SkipWithError("the show could not be made");
        return;
    }
    SlideShowModel model;
    if (!model.CreateTempFile() || !model.OnOpenDocument(FilePath(world.path.c_str())) ||
        model.GetCount() != kSlides) {
        state.SkipWithError("the show could not be opened");
        return;
    }
    const std::string copy = world.path + ".cp";
    double save = 0, cp = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!model.SaveTo(world.path.c_str(), 1)) {
            state.SkipWithError("the save failed");
            return;
        }
        const double s = Seconds(start);
        // Like the save, which replaces the old show, cp replaces the copy
        // it made the round before (from the first round on).
        start = std::chrono::steady_clock::now();
        const int rc = std::system(("cp --reflink=never '" + world.path + "' '" + copy + "'").c_str());
        const double c = Seconds(start);
        if (rc != 0) {
            state.SkipWithError("cp failed");
            return;
        }
        save += s;
        cp += c;
        state.SetIterationTime(s);
    }
    std::filesystem::remove(copy);
    state.counters["save_ms"] = benchmark::Counter(save * 1000.0 / state.iterations());
    state.counters["cp_ms"] = benchmark::Counter(cp * 1000.0 / state.iterations());
    state.counters["save_per_cp"] = benchmark::Counter(cp > 0 ? save / cp : 0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(world.path)));
}
BENCHMARK(BM_SaveShowBesideCp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
