// The operation framework on a 25-megapixel RGB picture (5000 x 5000) in the
// tiled memory: a null operation (every tile read into the region buffer
// and written back, nothing computed) and a one-table look-up adjustment
// (the same, with every byte through the table). bench/operation_peers.sh
// runs them beside `vips maplut` with the same table on the same picture,
// one thread each.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_OperationBench
#include <benchmark/benchmark.h>

#include "bench/OperationBenchEngine.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/tmm/Tmm.h"
#include "operations/ImageOperation.h"

namespace {

constexpr int kSide = 5000;

vl::bench::OperationBenchEngine& Engine()
{
    static vl::bench::OperationBenchEngine engine(1200, 3000);
    return engine;
}

// The benchmarks' photo-like picture, written as a PPM for the peers when
// VL_OPERATION_IMAGE names a file.
ImageDescriptorRecord* Picture()
{
    Engine();
    static ImageDescriptorRecord* image = nullptr;
    if (image != nullptr)
        return image;
    image = vl::bench::NewRgbBenchImage(kSide, kSide);
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.selection = ShortRect(0, 0, kSide, kSide);
    std::ofstream out;
    if (const char* path = std::getenv("VL_OPERATION_IMAGE")) {
        out.open(path, std::ios::binary);
        out << "P6\n" << kSide << ' ' << kSide << "\n255\n";
    }
    std::mt19937 random(42);
    std::vector<uint8_t> row(static_cast<size_t>(kSide) * 3);
    TmmSelectImage(plane.tmmImage);
    for (int y = 0; y < kSide; ++y) {
        vl::bench::NoisyGradientRow(random, y, kSide, kSide, row.data());
        TmmPutPixelRect(row.data(), static_cast<int16_t>(y), 0, 1, kSide, 0x07);
        if (out)
            out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
    return image;
}

// The table of both sides: a gamma-like curve, written as vips's 256 x 1
// look-up image (a PGM) when VL_OPERATION_TABLE names a file.
const uint8_t* BenchTable()
{
    static uint8_t table[256];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 256; ++i)
            table[i] = static_cast<uint8_t>((i * i + 127) / 255);
        if (const char* path = std::getenv("VL_OPERATION_TABLE")) {
            std::ofstream out(path, std::ios::binary);
            out << "P5\n256 1\n255\n";
            out.write(reinterpret_cast<const char*>(table), sizeof table);
        }
        made = true;
    }
    return table;
}

// Reads and writes every tile and computes nothing.
class NullOperation : public TiledOperation {
public:
    NullOperation() { flags = static_cast<uint16_t>((flags | kOperationAllChannelsAtOnce) & ~kOperationHasDialog); }
};

void BM_NullOperation25MP(benchmark::State& state)
{
    ImageDescriptorRecord* image = Picture();
    NullOperation null;
    for (auto _ : state)
        if (null.RunOnPlane(&image->planes[0], nullptr) != 0)
            state.SkipWithError("the walk failed");
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_NullOperation25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TableKindOne25MP(benchmark::State& state)
{
    ImageDescriptorRecord* image = Picture();
    uint8_t block[kTableBlockHeader + kTableBytes];
    const int16_t kind = kTableKindOne;
    std::memcpy(block, &kind, sizeof kind);
    std::memcpy(block + kTableBlockHeader, BenchTable(), kTableBytes);
    RemapOperation remap;
    for (auto _ : state) {
        remap.SetParameters(block);
        if (remap.RunOnPlane(&image->planes[0], nullptr) != 0)
            state.SkipWithError("the table failed");
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_TableKindOne25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
