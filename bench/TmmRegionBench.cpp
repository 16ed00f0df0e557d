// Region buffers over a 4000 x 3000 RGB image held in memory: the whole
// image read and written in bands of one tile row through a region buffer,
// in the stored layout and in the HSV and luminance/chroma views, beside a
// memcpy of the same bytes between a flat image and the band.
//
// BM_DabRegion reads (and writes back) 64 x 64 brush dabs at 16-pixel
// steps, beside one memcpy of a dab's bytes.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_TmmRegionBench
//
// Recorded (-O2, shared 8-core machine at load 2, 5 runs interleaved with the
// build before, medians), us per dab before / after merging masked writes in
// place: read 0.84 / 0.80 (memcpy 0.12), read and write 1.2 / 1.3, read and
// a write through a mask plane of 0x80 5.8 / 2.8.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"

namespace {

constexpr int kRows = 3000;
constexpr int kColumns = 4000;
constexpr int kChannels = 3;
constexpr int kBand = 128; // tile height of 3-channel images
constexpr size_t kImageBytes = static_cast<size_t>(kRows) * kColumns * kChannels;
constexpr uint32_t kBandBytes = static_cast<uint32_t>(kBand) * kColumns * kChannels;

// The running manager with the image, made once for every run.
class Engine {
public:
    static Engine& Get()
    {
        static Engine engine;
        return engine;
    }
    int16_t image() const { return image_; }
    ~Engine()
    {
        ReleaseRegionWorkArea();
        StopTiledMemory();
    }

private:
    Engine()
    {
        TiledMemorySettings settings;
        settings.maxMemoryKB = 2000 * kTmmPageKB; // every tile page and the buffers fit
        if (StartTiledMemory(settings) != 0 || PrepareRegionWorkArea() != 0)
            std::abort();
        image_ = TmmCreateImage(kRows, kColumns, 0, 0, 8, 0x87);
        std::vector<uint8_t> band(kBandBytes);
        for (size_t i = 0; i < band.size(); ++i)
            band[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
        for (int row = 0; row < kRows; row += kBand) {
            const int rows = kRows - row < kBand ? kRows - row : kBand;
            if (TmmPutPixelRect(band.data(), row, 0, rows, kColumns, 0x07) != 0)
                std::abort();
        }
    }
    int16_t image_ = 0;
};

void Report(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageBytes));
}

template <typename Step>
void EachBand(TmmRegionBuffer* buffer, Step step)
{
    for (int row = 0; row < kRows; row += kBand) {
        buffer->left = 0;
        buffer->right = kColumns;
        buffer->top = static_cast<int16_t>(row);
        buffer->bottom = static_cast<int16_t>(kRows - row < kBand ? kRows : row + kBand);
        buffer->rows = static_cast<int16_t>(buffer->bottom - buffer->top);
        buffer->columns = kColumns;
        if (step(buffer) != 0)
            std::abort();
    }
}

// range(0): the layout (0 stored, 2 HSV, 3 luminance/chroma).
void BM_RegionRead(benchmark::State& state)
{
    TmmRegionBuffer* buffer =
        OpenTmmRegionBuffer(Engine::Get().image(), kBandBytes, static_cast<uint8_t>(state.range(0)));
    if (!buffer)
        std::abort();
    buffer->requestedPlanes = 0x07;
    for (auto _ : state) {
        EachBand(buffer, ReadTmmRegion);
        benchmark::DoNotOptimize(buffer->data);
    }
    CloseTmmRegionBuffer(buffer);
    Report(state);
}

void BM_RegionWrite(benchmark::State& state)
{
    TmmRegionBuffer* buffer =
        OpenTmmRegionBuffer(Engine::Get().image(), kBandBytes, static_cast<uint8_t>(state.range(0)));
    if (!buffer)
        std::abort();
    buffer->requestedPlanes = 0x07;
    std::memset(buffer->data, 0x5A, kBandBytes);
    for (auto _ : state)
        EachBand(buffer, WriteTmmRegion);
    CloseTmmRegionBuffer(buffer);
    Report(state);
}

// The floor: the same bands copied out of and into a flat image.
void BM_MemcpyRead(benchmark::State& state)
{
    static std::vector<uint8_t> flat(kImageBytes, 1);
    std::vector<uint8_t> band(kBandBytes);
    for (auto _ : state) {
        for (size_t at = 0; at < kImageBytes; at += kBandBytes) {
            const size_t bytes = kImageBytes - at < kBandBytes ? kImageBytes - at : kBandBytes;
            std::memcpy(band.data(), flat.data() + at, bytes);
            benchmark::DoNotOptimize(band.data());
        }
    }
    Report(state);
}

void BM_MemcpyWrite(benchmark::State& state)
{
    static std::vector<uint8_t> flat(kImageBytes, 1);
    std::vector<uint8_t> band(kBandBytes, 2);
    for (auto _ : state) {
        for (size_t at = 0; at < kImageBytes; at += kBandBytes) {
            const size_t bytes = kImageBytes - at < kBandBytes ? kImageBytes - at : kBandBytes;
            std::memcpy(flat.data() + at, band.data(), bytes);
        }
        benchmark::DoNotOptimize(flat.data());
    }
    Report(state);
}

// Brush dabs: a 64 x 64 region read and written back at 16-pixel steps
// along the rows of the image, as a stroke lays them. range(0): 0 read only,
// 1 read and write, 2 read and a write merged through a mask plane of 0x80.
// The counter beside: one memcpy of the dab's bytes.
void BM_DabRegion(benchmark::State& state)
{
    constexpr int kDab = 64, kStep = 16;
    constexpr uint32_t kDabBytes = kDab * kDab * kChannels;
    const int mode = static_cast<int>(state.range(0));
    const int16_t image = Engine::Get().image();
    TmmSelectImage(static_cast<int16_t>(image + 7));
    TmmFillPlaneRectForDepth(mode == 2 ? 0x80 : 0xFF, 0, 0, kRows, kColumns);
    TmmRegionBuffer* buffer =
        OpenTmmRegionBuffer(image, kDabBytes, mode == 2 ? kRegionMaskBlend : kRegionStoredLayout);
    if (!buffer)
        std::abort();
    buffer->requestedPlanes = 0x07;
    int x = 0, y = 0;
    int64_t dabs = 0;
    for (auto _ : state) {
        SetTmmRegionRect(buffer, x, y, x + kDab, y + kDab);
        if (ReadTmmRegion(buffer) != 0 || (mode != 0 && WriteTmmRegion(buffer) != 0))
            std::abort();
        ++dabs;
        x += kStep;
        if (x + kDab > kColumns) {
            x = 0;
            y = y + 2 * kDab + kDab > kRows ? 0 : y + 2 * kDab;
        }
    }
    CloseTmmRegionBuffer(buffer);
    std::vector<uint8_t> from(kDabBytes, 1), to(kDabBytes);
    const auto start = std::chrono::steady_clock::now();
    constexpr int kCopies = 20000;
    for (int i = 0; i < kCopies; ++i) {
        from[static_cast<size_t>(i) % kDabBytes] = static_cast<uint8_t>(i);
        std::memcpy(to.data(), from.data(), kDabBytes);
        benchmark::DoNotOptimize(to.data());
    }
    const double copyUs =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kCopies;
    state.counters["memcpy_us"] = copyUs;
    state.counters["dab_us"] = benchmark::Counter(static_cast<double>(dabs) * 1e-6,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(dabs);
}

} // namespace

BENCHMARK(BM_DabRegion)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionRead)->Arg(0)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionWrite)->Arg(0)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
