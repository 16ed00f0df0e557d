// Moire removal at amount 5 (the menu command) on a 25-megapixel RGB image
// (5000 x 5000), from one image into another in the tiled memory, with the
// memory budget above both. bench/moire_peers.sh runs it beside
// `vips gaussblur` with sigma 1 as a reference local filter of the same
// reach, both on one thread.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_MoireBench
#include <benchmark/benchmark.h>

#include "bench/OperationBenchEngine.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmManager.h"
#include "operations/filters/MoireRemoval.h"
#include "platform/testsupport/TempFolder.h"
#include "services/ProgressWindow.h"

namespace {

constexpr int kMoireSide = 5000;

struct MoireBenchEngine {
    static vl::bench::OperationBenchEngine& Get()
    {
        static vl::bench::OperationBenchEngine engine(600, 1000);
        return engine;
    }
};

ImageDescriptorRecord* NewMoireImage()
{
    return vl::bench::NewRgbBenchImage(kMoireSide, kMoireSide);
}

// A scanned-print-like picture: smooth gradients under a fine dot pattern
// with noise, the same in every run; written as a PPM for the peers when
// VL_MOIRE_IMAGE names a file.
void LoadMoirePicture(const ImagePlaneDescriptor& plane)
{
    std::vector<uint8_t> rows(static_cast<size_t>(kMoireSide) * 100 * 3);
    std::mt19937 random(42);
    std::ofstream out;
    if (const char* path = std::getenv("VL_MOIRE_IMAGE")) {
        out.open(path, std::ios::binary);
        out << "P6\n" << kMoireSide << ' ' << kMoireSide << "\n255\n";
    }
    TmmSelectImage(plane.tmmImage);
    for (int top = 0; top < kMoireSide; top += 100) {
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < kMoireSide; ++x) {
                const int dots = ((x + top + y) % 4 < 2) ? 4 : 0;
                const int noise = static_cast<int>(random() % 4);
                uint8_t* p = rows.data() + (static_cast<size_t>(y) * kMoireSide + x) * 3;
                p[0] = static_cast<uint8_t>(x * 200 / kMoireSide + dots + noise);
                p[1] = static_cast<uint8_t>((top + y) * 200 / kMoireSide + dots + noise);
                p[2] = static_cast<uint8_t>(100 + dots + noise);
            }
        TmmPutPixelRect(rows.data(), top, 0, 100, kMoireSide, 0x07);
        if (out)
            out.write(reinterpret_cast<const char*>(rows.data()), static_cast<std::streamsize>(rows.size()));
    }
}

void BM_MoireRemoval25MP(benchmark::State& state)
{
    MoireBenchEngine::Get();
    static ImageDescriptorRecord* source = nullptr;
    static ImageDescriptorRecord* destination = nullptr;
    if (source == nullptr) {
        source = NewMoireImage();
        destination = NewMoireImage();
        LoadMoirePicture(source->planes[0]);
    }
    const ShortRect whole(0, 0, kMoireSide, kMoireSide);
    // The first run gives the destination its pages; the timed runs write
    // into pages that exist, as a second application does.
    static const int16_t warm = SmoothMoireArea(source->planes[0], destination->planes[0], 5, &whole);
    if (warm != 0)
        state.SkipWithError("moire removal failed");
    for (auto _ : state) {
        if (SmoothMoireArea(source->planes[0], destination->planes[0], 5, &whole) != 0)
            state.SkipWithError("moire removal failed");
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kMoireSide} * kMoireSide);
}
BENCHMARK(BM_MoireRemoval25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
