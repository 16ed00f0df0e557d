// Building a collection of a folder: 500 photographs (3000 x 2000 JPEG)
// listed, turned into entries, each picture read and reduced to its 96-pixel
// thumbnail and written into a temporary catalog, against vipsthumbnail
// --size 96 making the thumbnails of the same files in the same run (one
// process for all of them). The goal is at most 3 times vipsthumbnail's
// time, with a peak resident size under one picture (18 MB) plus 64 MB.
// The counters give our time over the peer's and the peak resident size
// in MB.
//
// The photographs are made once, in a folder of the system's temporary
// folder that later runs find again: ten different pictures written by
// cjpeg, each copied fifty times.
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_CatalogBuildBench
//
// Measured on the development machine (release build, other builds and
// tests running), means of three runs in one run:
//   our build of the collection      25.9 s (52 ms a photograph: decoding
//                                    the whole JPEG, then averaging every
//                                    pixel into the thumbnail, about 16 ms)
//   vipsthumbnail --size 96          17.6 s
//   ours over vipsthumbnail          1.44
//   peak resident size               29 MB (goal 81 MB): the pictures pass
//                                    through 24 MB of tiled memory
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/CodecBenchSupport.h"
#include "catalog/CatalogContent.h"
#include "formats/ImageEntry.h"
#include "formats/MediaEntryFactory.h"
#include "model/ImagingAppServices.h"
#include "services/ProgressWindow.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 500;
constexpr int kDistinct = 10;
constexpr int kWidth = 3000;
constexpr int kHeight = 2000;

// The photographs' folder; made when it is not complete.
std::string PhotoFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    const fs::path folder = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / "velluna-catalog-build-bench";
    const fs::path last = folder / ("photo" + std::to_string(kPhotos - 1) + ".jpg");
    if (fs::exists(last))
        return folder.string() + "/";
    fs::create_directories(folder);
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int d = 0; d < kDistinct; ++d) {
        // Sky, a horizon and textured ground, different for each picture.
        uint32_t noise = static_cast<uint32_t>(d) * 2654435761u + 7;
        const int horizon = kHeight / 3 + d * 60;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                noise = noise * 1103515245u + 12345u;
                const int texture = static_cast<int>((noise >> 16) % 21) - 10;
                uint8_t* p = rgb.data() + (static_cast<size_t>(y) * kWidth + x) * 3;
                const double wave = std::sin(x * 0.004 + d) * 40;
                const bool sky = y < horizon + wave;
                const int r = sky ? 80 + y / 16 : 60 + (x / 7 + d * 13) % 110;
                const int g = sky ? 130 + y / 24 : 90 + (y / 9) % 80;
                const int b = sky ? 230 - y / 12 : 40 + ((x + y) / 11) % 50;
                p[0] = static_cast<uint8_t>(std::clamp(r + texture, 0, 255));
                p[1] = static_cast<uint8_t>(std::clamp(g + texture, 0, 255));
                p[2] = static_cast<uint8_t>(std::clamp(b + texture, 0, 255));
            }
        const std::string ppm = (folder / "source.ppm").string();
        if (FILE* file = std::fopen(ppm.c_str(), "wb")) {
            std::fprintf(file, "P6\n%d %d\n255\n", kWidth, kHeight);
            std::fwrite(rgb.data(), 1, rgb.size(), file);
            std::fclose(file);
        }
        const std::string first = (folder / ("photo" + std::to_string(d) + ".jpg")).string();
        if (std::system(("cjpeg -quality 90 '" + ppm + "' > '" + first + "'").c_str()) != 0)
            return "";
        fs::remove(ppm);
    }
    for (int i = kDistinct; i < kPhotos; ++i)
        fs::copy_file(folder / ("photo" + std::to_string(i % kDistinct) + ".jpg"),
                      folder / ("photo" + std::to_string(i) + ".jpg"), fs::copy_options::overwrite_existing);
    return folder.string() + "/";
}

// The folder's files as the items.
class FolderCollection : public CatalogContent {
public:
    int BeginItems(FilePath& path) override
    {
        names_.clear();
        next_ = 0;
        const fs::path folder = fs::path(path.GetPath()).parent_path();
        for (const auto& item : fs::directory_iterator(folder))
            if (item.is_regular_file())
                names_.push_back(item.path().string());
        std::sort(names_.begin(), names_.end());
        return NextItem(path);
    }
    int NextItem(FilePath& path) override
    {
        if (next_ >= names_.size())
            return 0;
        path = FilePath(names_[next_++].c_str());
        return 1;
    }
    void MakePhotoCdItemPath(FilePath&, int) override {}
    MediaFile* MakeItemEntry(const FilePath& path) override { return CreateMediaEntryForPath(path.GetPath()); }
    int SearchFolders() override { return 2; }
    int SearchCollections() override { return 3; }

private:
    std::vector<std::string> names_;
    size_t next_ = 0;
};

struct BuildBenchSetup {
    // About 24 MB of tiled memory: more than that spills.
    vl::bench::CodecBenchEngine engine{"vlcatalogbuild.", 512, 4000};
    ImagingAppServices services; // thumbnails built while adding
    std::string photos = PhotoFolder();
    double buildMilliseconds = 0;

    BuildBenchSetup()
    {
        SetProgressWindowAllowed(0);
        InstallImageEntries();
        const std::string catalogs = engine.temp.Path("catalogs/");
        fs::create_directories(catalogs);
        SetCatalogTempFolder(catalogs);
    }
};

BuildBenchSetup& Setup()
{
    static BuildBenchSetup setup;
    return setup;
}

double PeakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BuildCollectionOf500Photos(benchmark::State& state)
{
    BuildBenchSetup& s = Setup();
    if (s.photos.empty()) {
        state.SkipWithError("the photographs could not be made (cjpeg)");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FolderCollection collection;
        if (!collection.OnOpenDocument(FilePath((s.photos + "*.*").c_str())) || collection.GetListCount() != kPhotos) {
            state.SkipWithError("the collection was not built");
            return;
        }
        int thumbnails = 0;
        for (int i = 0; i < kPhotos; ++i)
            thumbnails += collection.GetCatalogFile()->HasEntryThumbnail(collection.GetIndexMap()[i]);
        if (thumbnails != kPhotos) {
            state.SkipWithError("entries without thumbnails");
            return;
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    s.buildMilliseconds = total / static_cast<double>(state.iterations());
    state.counters["peak_rss_mb"] = PeakResidentMegabytes();
    state.counters["rss_goal_mb"] = kWidth * kHeight * 3 / 1048576.0 + 64;
}
BENCHMARK(BuildCollectionOf500Photos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void Vipsthumbnail96(benchmark::State& state)
{
    BuildBenchSetup& s = Setup();
    if (s.photos.empty() || std::system("command -v vipsthumbnail > /dev/null") != 0) {
        state.SkipWithError("vipsthumbnail is not installed");
        return;
    }
    const std::string out = s.engine.temp.Path("vips");
    fs::create_directories(out);
    const std::string command = "vipsthumbnail --size 96 -o '" + out + "/%s.jpg' '" + s.photos + "'*.jpg";
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double peer = total / static_cast<double>(state.iterations());
    if (s.buildMilliseconds > 0)
        state.counters["ours_over_vips"] = s.buildMilliseconds / peer;
}
BENCHMARK(Vipsthumbnail96)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

} // namespace
