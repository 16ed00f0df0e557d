// Building a catalog: 500 entries added to a new catalog file, each with a
// 96 x 96 thumbnail JPEG-coded into its 4,096-byte block (quality 95 and
// lower until the stream fits), against cjpeg -quality 95 coding the same
// 500 thumbnails in the same run: once as 500 PPM files (one cjpeg each),
// and once as one picture of all 500 one below the other (one cjpeg, so
// that only the coding counts). The goal is at most 1.2 times cjpeg's
// time. Each add also writes its record and thumbnail block, links it to
// the chain and rewrites the header; the counters give the quality-loop
// rounds the thumbnails took and our time over cjpeg's.
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_CatalogFileBench
//
// Measured on the development machine (release build, other builds and
// tests running: load average 20 to 24), means in one run:
//   500 adds                          128 to 139 ms (0.27 ms an add)
//   cjpeg, 500 files                  15.5 to 16.1 s (31 ms a file, nearly
//                                     all of it starting the process)
//   cjpeg, one picture of all 500     162 ms (reading a 13.8 MB PPM too)
//   ours over cjpeg                   0.01 (files), 0.94 (one picture)
//   rounds                            2 a thumbnail (quality 90), at most 2
// The thumbnails have the texture of photographs, which quality 95 does not
// fit into 4,096 bytes at 96 x 96: each is coded twice. The adds pay for
// that and for their writes and still come out even with the coding alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/CodecBenchSupport.h"
#include "catalog/CatalogFile.h"
#include "catalog/CatalogThumbnail.h"
#include "model/MediaFile.h"
#include "services/ProgressWindow.h"

namespace {

constexpr int kThumbnails = 500;
constexpr int kSide = 96;
constexpr int kRowBytes = kSide * 3;

// A thumbnail as a photograph reduced to 96 pixels looks: smooth areas, an
// edge and some texture, different for each seed.
std::vector<uint8_t> Thumbnail(uint32_t seed)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(kRowBytes) * kSide);
    uint32_t noise = seed * 2654435761u + 1;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int texture = static_cast<int>((noise >> 16) % 13) - 6;
            const bool sky = y < kSide / 3 + static_cast<int>(seed % 20);
            uint8_t* p = rgb.data() + static_cast<size_t>(y) * kRowBytes + x * 3;
            const int r = sky ? 90 + y : 40 + (x * 2 + static_cast<int>(seed)) % 120;
            const int g = sky ? 140 + y / 2 : 70 + (y * 3) % 90;
            const int b = sky ? 220 - y : 30 + ((x + y) * 5) % 60;
            p[0] = static_cast<uint8_t>(std::clamp(r + texture, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(g + texture, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(b + texture, 0, 255));
        }
    return rgb;
}

void WritePpm(const std::string& path, const std::vector<uint8_t>& rgb)
{
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fprintf(file, "P6\n%d %d\n255\n", kSide, kSide);
        std::fwrite(rgb.data(), 1, rgb.size(), file);
        std::fclose(file);
    }
}

struct CatalogBenchSetup {
    vl::bench::CodecBenchEngine engine{"vlcatalogbench.", 2000, 4000};
    std::vector<std::vector<uint8_t>> thumbnails;
    std::vector<std::unique_ptr<MediaFile>> entries;
    std::string ppmFolder;
    double roundsPerThumbnail = 0;
    int mostRounds = 0;
    double addMilliseconds = 0;

    CatalogBenchSetup()
    {
        SetProgressWindowAllowed(0);
        ppmFolder = engine.temp.Path("ppm");
        std::filesystem::create_directories(ppmFolder);
        std::vector<uint8_t> block(kCatalogThumbnailBlockBytes);
        int rounds = 0;
        for (int i = 0; i < kThumbnails; ++i) {
            thumbnails.push_back(Thumbnail(static_cast<uint32_t>(i)));
            auto entry = std::make_unique<MediaFile>();
            entry->SetFileName(("/pictures/roll" + std::to_string(i / 36) + "/frame" + std::to_string(i) + ".jpg").c_str());
            entry->SetKind(kEntryKindImage);
            entries.push_back(std::move(entry));
            WritePpm(ppmFolder + "/" + std::to_string(i) + ".ppm", thumbnails.back());
            const CatalogJpegResult coded = EncodeCatalogThumbnail(thumbnails.back().data(), kSide, kRowBytes, kSide,
                                                                   24, block.data(), kCatalogThumbnailBlockBytes);
            rounds += coded.rounds;
            mostRounds = std::max(mostRounds, coded.rounds);
        }
        roundsPerThumbnail = static_cast<double>(rounds) / kThumbnails;
    }
};

CatalogBenchSetup& Setup()
{
    static CatalogBenchSetup setup;
    return setup;
}

void CatalogAdds(benchmark::State& state)
{
    CatalogBenchSetup& s = Setup();
    const std::string path = s.engine.temp.Path("bench.cat");
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CatalogFile catalog;
        if (!catalog.CreateCatalogAt(FilePath(path.c_str()))) {
            state.SkipWithError("the catalog could not be made");
            return;
        }
        for (int i = 0; i < kThumbnails; ++i)
            if (catalog.AddEntryWithBits(s.entries[static_cast<size_t>(i)].get(), "bench",
                                         s.thumbnails[static_cast<size_t>(i)].data(), kSide, kRowBytes, kSide, 24) !=
                i) {
                state.SkipWithError("an add failed");
                return;
            }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    s.addMilliseconds = total / static_cast<double>(state.iterations());
    state.counters["rounds_per_thumbnail"] = s.roundsPerThumbnail;
    state.counters["most_rounds"] = s.mostRounds;
}
BENCHMARK(CatalogAdds)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void CjpegQuality95(benchmark::State& state)
{
    CatalogBenchSetup& s = Setup();
    if (std::system("command -v cjpeg > /dev/null") != 0) {
        state.SkipWithError("cjpeg is not installed");
        return;
    }
    const std::string command = "cd '" + s.ppmFolder + "' && for f in *.ppm; do cjpeg -quality 95 \"$f\" > \"$f.jpg\"; done";
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cjpeg failed");
            return;
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double peer = total / static_cast<double>(state.iterations());
    if (s.addMilliseconds > 0)
        state.counters["adds_over_cjpeg"] = s.addMilliseconds / peer;
}
BENCHMARK(CjpegQuality95)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

// The coding alone: the 500 thumbnails one below the other in one picture
// (96 x 48,000), coded once by one cjpeg, so that no process start counts.
void CjpegQuality95OneProcess(benchmark::State& state)
{
    CatalogBenchSetup& s = Setup();
    if (std::system("command -v cjpeg > /dev/null") != 0) {
        state.SkipWithError("cjpeg is not installed");
        return;
    }
    const std::string stacked = s.engine.temp.Path("stacked.ppm");
    if (FILE* file = std::fopen(stacked.c_str(), "wb")) {
        std::fprintf(file, "P6\n%d %d\n255\n", kSide, kSide * kThumbnails);
        for (const std::vector<uint8_t>& rgb : s.thumbnails)
            std::fwrite(rgb.data(), 1, rgb.size(), file);
        std::fclose(file);
    }
    const std::string command = "cjpeg -quality 95 '" + stacked + "' > '" + stacked + ".jpg'";
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cjpeg failed");
            return;
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double peer = total / static_cast<double>(state.iterations());
    if (s.addMilliseconds > 0)
        state.counters["adds_over_coding"] = s.addMilliseconds / peer;
}
BENCHMARK(CjpegQuality95OneProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
