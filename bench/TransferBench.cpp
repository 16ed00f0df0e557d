// Pixel transfer throughput on a 6000 x 4000 RGB image held in the tiled
// memory: to 1 bit with error diffusion, to 8-bit palette indices with the
// ordered pattern (a 6 x 6 x 6 colour cube), and a 50% resample, each a
// whole TransferPixels call whose row callback only takes the bands.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_TransferBench;
//   bench/transfer_peers.sh times ImageMagick (and vips when installed) on
//   the same picture.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/image/ImagePlanes.h"
#include "imaging/convert/PixelTransfer.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

int64_t g_pixels = 0;
int TakeBand(TmmRegionBuffer* b)
{
    g_pixels += static_cast<int64_t>(b->rows) * b->columns;
    return 1;
}

// The tiled memory with room for the picture, started once.
const ImagePlaneDescriptor& Picture()
{
    static ImagePlaneDescriptor plane = [] {
        // Spill space in a temporary folder, so that scratch images can be reserved.
        static std::string folder = std::filesystem::temp_directory_path() / "vl-transfer-bench";
        std::filesystem::create_directories(folder);
        static const uint32_t reserve = 0;
        static TmmFolderSpillFiles spill(&folder, &reserve, 1, "spill.tmp");
        TiledMemorySettings settings;
        settings.maxMemoryKB = 4000 * kTmmPageKB;
        settings.spillFileKB[0] = 4000 * kTmmPageKB;
        settings.spillFiles = &spill;
        StartTiledMemory(settings);
        PrepareRegionWorkArea();
        ImagePlaneDescriptor p;
        p.depth = 24;
        p.type = 3;
        p.width = kWidth;
        p.height = kHeight;
        AllocateImagePixelsUnreserved(&p, 0, 0);
        std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
        uint32_t seed = 12345;
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* q = row.data();
            for (int x = 0; x < kWidth; ++x, q += 3) {
                seed = seed * 1103515245u + 12345u;
                const int texture = static_cast<int>((seed >> 16) & 15) - 8;
                const int r = x * 255 / (kWidth - 1) + texture;
                const int g = y * 255 / (kHeight - 1) + texture;
                q[0] = static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
                q[1] = static_cast<uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
                q[2] = static_cast<uint8_t>(((x * 7 + y * 3) / 40) % 256);
            }
            TmmSelectImage(p.tmmImage);
            TmmPutPixelRect(row.data(), y, 0, 1, kWidth, 0x07);
        }
        return p;
    }();
    return plane;
}

void Run(benchmark::State& state, int depth, int type, int width, int height, uint32_t flags, uint8_t mask,
         const uint8_t* palette)
{
    const ImagePlaneDescriptor& source = Picture();
    ImagePlaneDescriptor target;
    target.depth = static_cast<int16_t>(depth);
    target.type = static_cast<int16_t>(type);
    target.width = static_cast<int16_t>(width);
    target.height = static_cast<int16_t>(height);
    const ShortRect whole(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        g_pixels = 0;
        const int16_t status = TransferPixels(&source, &whole, &target, flags, mask, 0, TakeBand, nullptr, nullptr,
                                              palette);
        if (status < 0 || g_pixels != static_cast<int64_t>(width) * height)
            state.SkipWithError(("transfer failed: " + std::to_string(status)).c_str());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

void ToBitmapDiffused(benchmark::State& state) { Run(state, 1, 0, kWidth, kHeight, 0x10, 7, nullptr); }

void ToCubeOrdered(benchmark::State& state)
{
    static uint8_t cube[1024] = {};
    for (int i = 0; i < 216; ++i) {
        cube[i * 4] = static_cast<uint8_t>(i / 36 * 51);
        cube[i * 4 + 1] = static_cast<uint8_t>(i / 6 % 6 * 51);
        cube[i * 4 + 2] = static_cast<uint8_t>(i % 6 * 51);
    }
    Run(state, 8, 2, kWidth, kHeight, 0x800, 7, cube);
}

void ResampleHalf(benchmark::State& state) { Run(state, 24, 3, kWidth / 2, kHeight / 2, 0, 7, nullptr); }

BENCHMARK(ToBitmapDiffused)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ToCubeOrdered)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ResampleHalf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
