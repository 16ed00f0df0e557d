// Tiled memory throughput: an 8000 x 8000 RGB image written and read in
// bands of tile height, and random 64 x 64 rectangles read from it, with the
// memory budget at a quarter of the image (spilling) and above it (in
// memory). Each has a memcpy of the same bytes beside it as the floor.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_TmmBench
//
// Pages from the huge-page pool, uncleared where a write covers them whole
// (medians of 5, Release, the same machine and load, before and after):
//   BM_TmmBandWrite/1 (spilling)   103 ms -> 57 ms
//   BM_TmmBandWrite/0 (in memory)  18.9 ms -> 17.3 ms
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "imaging/tmm/Tmm.h"

namespace {

constexpr int kRows = 8000;
constexpr int kColumns = 8000;
constexpr int kChannels = 3;
constexpr size_t kImageBytes = static_cast<size_t>(kRows) * kColumns * kChannels;
constexpr int kBand = 128; // tile height of 3-channel images
constexpr int kRectangles = 2000;
constexpr int kRectSide = 64;

double PeakRssMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The spill folder and the running manager, shared by the tiled-memory runs.
class Engine {
public:
    static Engine& Get()
    {
        static Engine engine;
        return engine;
    }
    // Restarts the manager with the given budget in KB.
    void Start(uint32_t budgetKB)
    {
        StopTiledMemory();
        TiledMemorySettings settings;
        settings.maxMemoryKB = budgetKB;
        settings.spillFileKB[0] = 300000;
        settings.spillFiles = files_.get();
        if (StartTiledMemory(settings) != 0)
            std::abort();
    }
    ~Engine()
    {
        StopTiledMemory();
        std::filesystem::remove_all(folder_);
    }

private:
    Engine()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vl-tmm-bench-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data()))
            std::abort();
        folder_ = name.data();
        const uint32_t reserve = 0;
        files_ = std::make_unique<TmmFolderSpillFiles>(&folder_, &reserve, 1, "velluna.tmp");
    }
    std::string folder_;
    std::unique_ptr<TmmFolderSpillFiles> files_;
};

uint32_t BudgetKB(bool spilling)
{
    // A quarter of the image's bytes, or enough for every tile page.
    return spilling ? static_cast<uint32_t>(kImageBytes / 4 / 1024) : 4000u * 48;
}

std::vector<uint8_t> Band()
{
    std::vector<uint8_t> band(static_cast<size_t>(kBand) * kColumns * kChannels);
    for (size_t i = 0; i < band.size(); ++i)
        band[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
    return band;
}

int16_t WriteImage(const std::vector<uint8_t>& band)
{
    int16_t image = TmmCreateImage(kRows, kColumns, 0, 0, 8, 0x07);
    for (int row = 0; row < kRows; row += kBand) {
        const int rows = std::min(kBand, kRows - row);
        if (TmmPutPixelRect(band.data(), row, 0, rows, kColumns, 0x07) != 0)
            std::abort();
    }
    return image;
}

void ReportMemory(benchmark::State& state)
{
    uint32_t residentKB = 0;
    GetTiledMemoryUsage(&residentKB, nullptr, nullptr);
    state.counters["resident_MB"] = residentKB / 1024.0;
    state.counters["peak_rss_MB"] = PeakRssMB();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageBytes));
}

void BM_TmmBandWrite(benchmark::State& state)
{
    const bool spilling = state.range(0) != 0;
    Engine::Get().Start(BudgetKB(spilling));
    const std::vector<uint8_t> band = Band();
    for (auto _ : state) {
        int16_t image = WriteImage(band);
        state.PauseTiming();
        ReportMemory(state);
        TmmDeleteImage(image);
        state.ResumeTiming();
    }
    ReportMemory(state);
}

// Writing over an image whose tiles all have pages already.
void BM_TmmBandOverwrite(benchmark::State& state)
{
    const bool spilling = state.range(0) != 0;
    Engine::Get().Start(BudgetKB(spilling));
    const std::vector<uint8_t> band = Band();
    int16_t image = WriteImage(band);
    for (auto _ : state) {
        for (int row = 0; row < kRows; row += kBand) {
            const int rows = std::min(kBand, kRows - row);
            if (TmmPutPixelRect(band.data(), row, 0, rows, kColumns, 0x07) != 0)
                std::abort();
        }
    }
    ReportMemory(state);
    TmmDeleteImage(image);
}

void BM_TmmBandRead(benchmark::State& state)
{
    const bool spilling = state.range(0) != 0;
    Engine::Get().Start(BudgetKB(spilling));
    std::vector<uint8_t> band = Band();
    int16_t image = WriteImage(band);
    for (auto _ : state) {
        for (int row = 0; row < kRows; row += kBand) {
            const int rows = std::min(kBand, kRows - row);
            if (TmmGetPixelRect(band.data(), row, 0, rows, kColumns, 0x07) != 0)
                std::abort();
        }
        benchmark::DoNotOptimize(band.data());
    }
    ReportMemory(state);
    TmmDeleteImage(image);
}

std::vector<std::pair<int, int>> RectanglePositions()
{
    std::mt19937 rng(20261214);
    std::vector<std::pair<int, int>> positions;
    for (int i = 0; i < kRectangles; ++i)
        positions.emplace_back(std::uniform_int_distribution<int>(0, kRows - kRectSide)(rng),
                               std::uniform_int_distribution<int>(0, kColumns - kRectSide)(rng));
    return positions;
}

void BM_TmmRandomRect(benchmark::State& state)
{
    const bool spilling = state.range(0) != 0;
    Engine::Get().Start(BudgetKB(spilling));
    std::vector<uint8_t> band = Band();
    int16_t image = WriteImage(band);
    const auto positions = RectanglePositions();
    std::vector<uint8_t> rect(kRectSide * kRectSide * kChannels);
    for (auto _ : state) {
        for (const auto& [row, column] : positions) {
            if (TmmGetPixelRect(rect.data(), row, column, kRectSide, kRectSide, 0x07) != 0)
                std::abort();
            benchmark::DoNotOptimize(rect.data());
        }
    }
    uint32_t residentKB = 0;
    GetTiledMemoryUsage(&residentKB, nullptr, nullptr);
    state.counters["resident_MB"] = residentKB / 1024.0;
    state.counters["peak_rss_MB"] = PeakRssMB();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRectangles * static_cast<int64_t>(rect.size()));
    TmmDeleteImage(image);
}

// The floors: the same bytes moved with memcpy into and out of one flat image.
std::vector<uint8_t>& FlatImage()
{
    static std::vector<uint8_t> flat(kImageBytes, 1);
    return flat;
}

void BM_MemcpyBandWrite(benchmark::State& state)
{
    std::vector<uint8_t>& flat = FlatImage();
    const std::vector<uint8_t> band = Band();
    for (auto _ : state) {
        for (int row = 0; row < kRows; row += kBand) {
            const size_t bytes = static_cast<size_t>(std::min(kBand, kRows - row)) * kColumns * kChannels;
            std::memcpy(flat.data() + static_cast<size_t>(row) * kColumns * kChannels, band.data(), bytes);
        }
        benchmark::DoNotOptimize(flat.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageBytes));
}

// The floor of a first write: the flat image is new memory each time.
void BM_MemcpyBandWriteNewMemory(benchmark::State& state)
{
    const std::vector<uint8_t> band = Band();
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> flat(new uint8_t[kImageBytes]);
        for (int row = 0; row < kRows; row += kBand) {
            const size_t bytes = static_cast<size_t>(std::min(kBand, kRows - row)) * kColumns * kChannels;
            std::memcpy(flat.get() + static_cast<size_t>(row) * kColumns * kChannels, band.data(), bytes);
        }
        benchmark::DoNotOptimize(flat.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageBytes));
}

void BM_MemcpyBandRead(benchmark::State& state)
{
    std::vector<uint8_t>& flat = FlatImage();
    std::vector<uint8_t> band = Band();
    for (auto _ : state) {
        for (int row = 0; row < kRows; row += kBand) {
            const size_t bytes = static_cast<size_t>(std::min(kBand, kRows - row)) * kColumns * kChannels;
            std::memcpy(band.data(), flat.data() + static_cast<size_t>(row) * kColumns * kChannels, bytes);
        }
        benchmark::DoNotOptimize(band.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageBytes));
}

void BM_MemcpyRandomRect(benchmark::State& state)
{
    std::vector<uint8_t>& flat = FlatImage();
    const auto positions = RectanglePositions();
    std::vector<uint8_t> rect(kRectSide * kRectSide * kChannels);
    const size_t rowBytes = kRectSide * kChannels;
    for (auto _ : state) {
        for (const auto& [row, column] : positions) {
            for (int r = 0; r < kRectSide; ++r)
                std::memcpy(rect.data() + r * rowBytes,
                            flat.data() + (static_cast<size_t>(row + r) * kColumns + column) * kChannels, rowBytes);
            benchmark::DoNotOptimize(rect.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRectangles * static_cast<int64_t>(rect.size()));
}

} // namespace

// Tiled-memory runs first, so that their peak memory is measured before the
// flat images of the floors exist. Argument: 1 spilling (budget a quarter of
// the image), 0 in memory.
BENCHMARK(BM_TmmBandWrite)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TmmBandOverwrite)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TmmBandRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TmmRandomRect)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MemcpyBandWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MemcpyBandWriteNewMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MemcpyBandRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MemcpyRandomRect)->Unit(benchmark::kMillisecond)->Iterations(5);
