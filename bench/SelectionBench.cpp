// Selection work at the sizes people edit, on a 25-megapixel (5000 x 5000)
// mask of large blobs with wavy edges:
//   - the span seed fill of one blob, over rows held in memory (what the
//     fill itself costs) and over the work mask in the tiled memory (the
//     wand's path);
//   - the border band of width 8 over the whole mask in the tiled memory.
// bench/selection_peers.sh runs this beside `vips draw_flood` and
// `vips morph` on the same mask and prints the ratios.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_SelectionBench
#include <benchmark/benchmark.h>

#include "bench/OperationBenchEngine.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/Tmm.h"
#include "model/MaskBounds.h"
#include "model/SelectionOutline.h"
#include "tools/SelectionBorder.h"
#include "tools/SelectionWorkMask.h"

namespace {

constexpr int kSide = 5000;
// A point inside the largest blob, where the fills start.
constexpr int kSeedX = 2500;
constexpr int kSeedY = 2500;

vl::bench::OperationBenchEngine& Engine()
{
    static vl::bench::OperationBenchEngine engine(400, 400);
    return engine;
}

// 255 inside the blobs, 0 between them. Written as a PGM for the peers when
// VL_SELECTION_MASK names a file.
const std::vector<uint8_t>& Mask()
{
    static std::vector<uint8_t> mask;
    if (!mask.empty())
        return mask;
    mask.resize(static_cast<size_t>(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double v = std::sin(x / 173.0) + std::sin(y / 131.0) + std::sin((x + 2 * y) / 97.0) +
                             0.3 * std::sin((3 * x - y) / 11.0);
            mask[static_cast<size_t>(y) * kSide + x] = v > -0.4 ? 255 : 0;
        }
    mask[static_cast<size_t>(kSeedY) * kSide + kSeedX] = 255;
    if (const char* path = std::getenv("VL_SELECTION_MASK")) {
        std::ofstream out(path, std::ios::binary);
        out << "P5\n" << kSide << ' ' << kSide << "\n255\n";
        out.write(reinterpret_cast<const char*>(mask.data()), static_cast<std::streamsize>(mask.size()));
    }
    return mask;
}

struct Rows {
    std::vector<uint8_t> bytes;
};

uint8_t* ReadRow(int row, void* context)
{
    return static_cast<Rows*>(context)->bytes.data() + static_cast<size_t>(row) * kSide;
}

int16_t WriteRow(void*) { return 0; }

void BM_SeedFillRows25MP(benchmark::State& state)
{
    Rows rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows.bytes = Mask();
        state.ResumeTiming();
        if (SeedFillSpans(ReadRow, WriteRow, &rows, ShortPoint(kSeedX, kSeedY), ShortRect(0, 0, kSide, kSide), 0x80,
                          0x01) != 0)
            state.SkipWithError("fill failed");
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_SeedFillRows25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// The grey image whose selection mask holds the blobs.
ImageDescriptorRecord* MaskImage()
{
    static ImageDescriptorRecord* image = nullptr;
    Engine();
    if (image != nullptr)
        return image;
    image = AllocateImageDescriptor();
    if (image == nullptr)
        std::abort();
    image->depth = 8;
    image->type = kImageTypeGrey;
    image->width = image->height = kSide;
    image->currentPlane = 1;
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.depth = 8;
    plane.type = kImageTypeGrey;
    plane.width = plane.height = kSide;
    if (AllocateImagePixels(&plane, 0, image->serial) <= 0 || AllocateSelectionOutline(image) == nullptr)
        std::abort();
    return image;
}

void LoadMask(ImageDescriptorRecord* image)
{
    ImagePlaneDescriptor& plane = image->planes[0];
    const std::vector<uint8_t>& mask = Mask();
    TmmSelectImage(MaskPlaneHandle(&plane));
    for (int y = 0; y < kSide; y += 100)
        TmmPutPlaneRect(mask.data() + static_cast<size_t>(y) * kSide, y, 0, 100, kSide);
    ComputeMaskBounds(&plane, ShortRect(0, 0, kSide, kSide));
}

void BM_SeedFillWorkMask25MP(benchmark::State& state)
{
    ImageDescriptorRecord* image = MaskImage();
    const std::vector<uint8_t>& mask = Mask();
    for (auto _ : state) {
        state.PauseTiming();
        ImagePlaneDescriptor copy = image->planes[0];
        copy.selection = ShortRect(0, 0, kSide, kSide);
        if (SetUpSelectionWork(&copy, 0, 0) != 0) {
            state.SkipWithError("no work");
            break;
        }
        TmmSelectImage(copy.tmmImage);
        for (int y = 0; y < kSide; y += 100)
            TmmPutPlaneRect(mask.data() + static_cast<size_t>(y) * kSide, y, 0, 100, kSide);
        state.ResumeTiming();
        if (SeedFillSpans(SelectionWorkRowReader, SelectionWorkRowWriter, nullptr, ShortPoint(kSeedX, kSeedY),
                          ShortRect(0, 0, kSide, kSide), 0x80, 0x01) != 0)
            state.SkipWithError("fill failed");
        state.PauseTiming();
        EndSelectionWork();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_SeedFillWorkMask25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Border25MP(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    ImageDescriptorRecord* image = MaskImage();
    for (auto _ : state) {
        state.PauseTiming();
        LoadMask(image);
        state.ResumeTiming();
        if (MakeSelectionBorder(image, width) != 0)
            state.SkipWithError("border failed");
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_Border25MP)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
