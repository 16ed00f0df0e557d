// Emboss of a 25-megapixel RGB plane (5000 x 5000) with the default window
// (3 x 3, bottom-right minus top-left, gain 1, level 127), in place in the
// tiled memory, with undo off as the edit dialog's previews run it.
// bench/emboss_peers.sh runs this beside `vips conv` with the same 3 x 3
// mask on the same picture and prints the ratio.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_EmbossBench
#include <benchmark/benchmark.h>

#include "bench/OperationBenchEngine.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/Tmm.h"
#include "operations/EmbossCommand.h"

namespace {

constexpr int kEmbossSide = 5000;

vl::bench::OperationBenchEngine& EmbossEngine()
{
    static vl::bench::OperationBenchEngine engine(1400, 2000);
    return engine;
}

// Smooth gradients with noise, the same in every run; written as a PPM for
// the peer when VL_EMBOSS_IMAGE names a file.
ImageDescriptorRecord* EmbossPicture()
{
    static ImageDescriptorRecord* image = nullptr;
    EmbossEngine();
    if (image != nullptr)
        return image;
    std::vector<uint8_t> bytes(static_cast<size_t>(kEmbossSide) * kEmbossSide * 3);
    std::mt19937 random(42);
    for (int y = 0; y < kEmbossSide; ++y)
        for (int x = 0; x < kEmbossSide; ++x) {
            uint8_t* p = bytes.data() + (static_cast<size_t>(y) * kEmbossSide + x) * 3;
            const int noise = static_cast<int>(random() % 32);
            p[0] = static_cast<uint8_t>((x * 255 / kEmbossSide + noise) & 0xFF);
            p[1] = static_cast<uint8_t>((y * 255 / kEmbossSide + noise) & 0xFF);
            p[2] = static_cast<uint8_t>(((x + y) * 127 / (2 * kEmbossSide) + 2 * noise) & 0xFF);
        }
    image = AllocateImageDescriptor();
    if (image == nullptr)
        std::abort();
    image->depth = 24;
    image->type = kImageTypeRgb;
    image->width = image->height = kEmbossSide;
    image->currentPlane = 1;
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.depth = 24;
    plane.type = kImageTypeRgb;
    plane.width = plane.height = kEmbossSide;
    plane.selection = ShortRect(0, 0, kEmbossSide, kEmbossSide);
    if (AllocateImagePixels(&plane, 0, image->serial) <= 0)
        std::abort();
    TmmSelectImage(plane.tmmImage);
    for (int y = 0; y < kEmbossSide; y += 128) {
        const int rows = std::min(128, kEmbossSide - y);
        TmmPutPixelRect(bytes.data() + static_cast<size_t>(y) * kEmbossSide * 3, y, 0, rows, kEmbossSide, 0x07);
    }
    if (const char* path = std::getenv("VL_EMBOSS_IMAGE")) {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << kEmbossSide << ' ' << kEmbossSide << "\n255\n";
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return image;
}

void BM_Emboss25MP(benchmark::State& state)
{
    ImageDescriptorRecord* image = EmbossPicture();
    EmbossCommand command;
    EmbossParameters record;
    SetupEmbossKernel(&record, 3, 100, 50, 135);
    for (auto _ : state) {
        command.SetParameters(&record);
        command.flags = static_cast<uint16_t>(command.flags & ~(kOperationShowProgress | kOperationRefreshWhenDone |
                                                                kOperationSaveUndo));
        if (command.RunOnPlanes(&image->planes[0], nullptr, &image->planes[0], nullptr) != 0)
            state.SkipWithError("emboss failed");
    }
}
BENCHMARK(BM_Emboss25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
