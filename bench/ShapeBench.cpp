// Shapes drawn into tiled images: a filled and stroked ellipse, a filled
// rectangle and a stroked polygon on a 2000 x 2000 RGB image in memory; and
// a filled and stroked ellipse 4000 pixels across on a 12000 x 12000 RGB
// image (432 MB of pixels, and stroke and fill masks of 144 MB each) with a
// 6 MB page budget, beside the same with all the memory it wants. Each large
// run is made in a child process of its own, so that its peak resident
// memory is its own; the two runs' pixels are compared by a hash of every
// byte of the image.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_ShapeBench
//
// Measured on the 8-core development machine (RelWithDebInfo, spill folder
// on the local disk, load average about 15 from other builds; best of 2):
//   2000 x 2000 RGB    filled and stroked ellipse    91 ms
//                      filled rectangle              47 ms
//                      stroked polygon               22 ms
//   12000 x 12000 RGB  filled and stroked ellipse (36 MB of pixel bytes changed)
//                      6 MB budget: peak resident 14.8 MB, 0.45 s
//                      no limit:    peak resident 48.9 MB, 0.89 s
//                      pixels equal
//   With the masks as whole-image heap buffers, as before, the 6 MB run
//   peaked at 285 MB resident.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "imaging/raster/TmmShapeTarget.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "platform/testsupport/TempFolder.h"

namespace {

constexpr int16_t kLargeSide = 12000;
// Outlines are kept in eighth pixels of 16 bits, so shapes lie within the
// first 4095 pixels each way; the masks are the whole image's size.
constexpr ShortRect kLargeShapeBounds(60, 90, 4060, 4050);
constexpr uint32_t kSmallBudgetKB = 6 * 1024;
constexpr uint32_t kUnlimitedKB = 65535u * kTmmPageKB; // every page the manager can count

// A spill folder of its own and the running manager.
class Engine {
public:
    static Engine& Get()
    {
        static Engine engine;
        return engine;
    }
    Engine()
    {
        if (!folder_.Made())
            std::abort();
        const std::string folder = folder_.Root();
        const uint32_t reserve = 0;
        files_ = std::make_unique<TmmFolderSpillFiles>(&folder, &reserve, 1, "velluna.tmp");
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    void Start(uint32_t budgetKB)
    {
        StopTiledMemoryAndRegions();
        TiledMemorySettings settings;
        settings.maxMemoryKB = budgetKB;
        settings.spillFileKB[0] = 1000 * kTmmPageKB; // grows on demand
        settings.spillFiles = files_.get();
        if (StartTiledMemory(settings) != 0 || PrepareRegionWorkArea() != 0)
            std::abort();
    }
    static void StopTiledMemoryAndRegions()
    {
        ReleaseRegionWorkArea();
        StopTiledMemory();
    }
    ~Engine() { StopTiledMemoryAndRegions(); }

private:
    vl::test::TempFolder folder_{"vl-shape-bench-"};
    std::unique_ptr<TmmFolderSpillFiles> files_;
};

// A white colour image with its mask plane selecting everything.
int16_t WhiteImage(int16_t side)
{
    const int16_t image = TmmCreateImage(side, side, 255, 0, 8, 0x87);
    if (image <= 0)
        std::abort();
    return image;
}

ShapeDescription FilledStrokedEllipse(ShortRect bounds)
{
    ShapeDescription shape;
    shape.kind = kShapeEllipse;
    shape.bounds = bounds;
    shape.outlined = 1;
    shape.penWidth = 120;
    shape.penColour[0] = 20;
    shape.penColour[1] = 40;
    shape.penColour[2] = 200;
    shape.solidFill = 1;
    shape.fillColour[0] = 250;
    shape.fillColour[1] = 180;
    shape.fillColour[2] = 30;
    return shape;
}

void RunSmall(benchmark::State& state, const ShapeDescription& shape)
{
    constexpr int16_t side = 2000;
    Engine::Get().Start(2000 * kTmmPageKB); // in memory
    for (auto _ : state) {
        state.PauseTiming();
        const int16_t image = WhiteImage(side);
        state.ResumeTiming();
        {
            TmmShapeTarget target(image, kShapeColourImageType);
            RasterizeShape(target, shape, false);
        }
        state.PauseTiming();
        TmmDeleteImage(image);
        state.ResumeTiming();
    }
}

void BM_ShapeFilledStrokedEllipse(benchmark::State& state)
{
    RunSmall(state, FilledStrokedEllipse(ShortRect(30, 50, 1970, 1950)));
}

void BM_ShapeFilledRectangle(benchmark::State& state)
{
    ShapeDescription shape;
    shape.kind = kShapeRectangle;
    shape.bounds = ShortRect(100, 100, 1900, 1900);
    shape.solidFill = 1;
    shape.fillColour[0] = 90;
    RunSmall(state, shape);
}

void BM_ShapeStrokedPolygon(benchmark::State& state)
{
    static const ShortPoint points[] = {{100, 100}, {1900, 300}, {1000, 1900}, {150, 1200}, {100, 100}};
    ShapeDescription shape;
    shape.kind = kShapePolygon;
    shape.points = points;
    shape.pointCount = 5;
    shape.bounds = ShortRect(100, 100, 1900, 1900);
    shape.outlined = 1;
    shape.penWidth = 80;
    shape.penColour[2] = 255;
    RunSmall(state, shape);
}

// FNV-1a over every byte of the image, read in pieces of 128 rows and 1024
// columns so that the reading needs little memory of its own.
uint64_t HashImage(int16_t image, int16_t side, uint64_t* changed)
{
    *changed = 0;
    uint64_t hash = 1469598103934665603ull;
    std::vector<uint8_t> piece(static_cast<size_t>(128) * 1024 * 3);
    for (int row = 0; row < side; row += 128) {
        const int rows = std::min(128, side - row);
        for (int column = 0; column < side; column += 1024) {
            const int columns = std::min(1024, side - column);
            if (TmmSelectImage(image) < 0 || TmmGetPixelRect8(piece.data(), row, column, rows, columns, 0x07) != 0)
                std::abort();
            const size_t count = static_cast<size_t>(rows) * columns * 3;
            for (size_t i = 0; i < count; ++i) {
                hash = (hash ^ piece[i]) * 1099511628211ull;
                *changed += piece[i] != 255;
            }
        }
    }
    return hash;
}

struct LargeRun {
    uint64_t hash = 0;
    uint64_t changed = 0; // bytes no longer white
    double seconds = 0;
    double peakMB = 0;
};

// Draws the ellipse on the large image in a child process: its pixel hash,
// the time the drawing took and the child's peak resident memory.
LargeRun RunLarge(uint32_t budgetKB)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        std::abort();
    const pid_t child = fork();
    if (child < 0)
        std::abort();
    if (child == 0) {
        close(pipeEnds[0]);
        LargeRun run;
        {
            Engine engine; // its own spill folder, removed at the end
            engine.Start(budgetKB);
            const int16_t image = WhiteImage(kLargeSide);
            const auto start = std::chrono::steady_clock::now();
            {
                TmmShapeTarget target(image, kShapeColourImageType);
                RasterizeShape(target, FilledStrokedEllipse(kLargeShapeBounds), false);
            }
            run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            run.hash = HashImage(image, kLargeSide, &run.changed);
            TmmDeleteImage(image);
        }
        _exit(write(pipeEnds[1], &run, sizeof run) == static_cast<ssize_t>(sizeof run) ? 0 : 1);
    }
    close(pipeEnds[1]);
    LargeRun run;
    const bool got = read(pipeEnds[0], &run, sizeof run) == static_cast<ssize_t>(sizeof run);
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    run.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

void BM_LargeShapeWithinPageBudget(benchmark::State& state)
{
    // The children start from a stopped manager and spill into folders of
    // their own.
    Engine::StopTiledMemoryAndRegions();
    for (auto _ : state) {
        const LargeRun budgeted = RunLarge(kSmallBudgetKB);
        const LargeRun unlimited = RunLarge(kUnlimitedKB);
        state.SetIterationTime(budgeted.seconds);
        state.counters["budgeted_s"] = budgeted.seconds;
        state.counters["budgeted_peak_rss_MB"] = budgeted.peakMB;
        state.counters["unlimited_s"] = unlimited.seconds;
        state.counters["unlimited_peak_rss_MB"] = unlimited.peakMB;
        state.counters["pixels_equal"] = budgeted.hash == unlimited.hash ? 1 : 0;
        state.counters["changed_MB"] = static_cast<double>(budgeted.changed) / (1024.0 * 1024.0);
        if (budgeted.hash != unlimited.hash)
            state.SkipWithError("the budgeted run's pixels differ from the unlimited run's");
        else if (budgeted.peakMB >= 64.0)
            state.SkipWithError(("the budgeted run peaked at " + std::to_string(budgeted.peakMB) +
                                 " MB resident, 64 MB allowed")
                                    .c_str());
    }
}

} // namespace

BENCHMARK(BM_ShapeFilledStrokedEllipse)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ShapeFilledRectangle)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ShapeStrokedPolygon)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LargeShapeWithinPageBudget)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
