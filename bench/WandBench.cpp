// The selection tools at the sizes people edit, on a 25-megapixel
// (5000 x 5000) RGB picture: one flat colour over 20 megapixels, the right
// fifth a noisy band.
//   - the magic wand with no tolerance clicked in the flat area: the whole
//     build (mask cleared, rows classified, fill, neighbourhood pass,
//     combination, selection rectangle);
//   - a lasso of 8192 points (a wavy ring round most of the picture) made a
//     new selection: edges drawn, outside flooded, edges redrawn, combined.
// bench/wand_peers.sh runs this beside `vips draw_flood` on the same
// picture and prints the ratio (goal: the wand at most 1.0 of vips).
//
//   build with -DVL_BENCH=ON, run build/bench/bench_WandBench
//
// Recorded (Release, one thread, this shared 8-core machine under load):
//   wand 20 MP flat area           125-195 ms (vips draw_flood 376-594 ms)
//   lasso of 8192 points           155-193 ms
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
#include "model/SelectionMaskCommands.h"
#include "tools/SelectionPointList.h"
#include "tools/SelectionToolShape.h"
#include "tools/ToolTypeOptions.h"

namespace {

constexpr int kSide = 5000;
constexpr int kFlatWidth = 4000; // 4000 x 5000: the 20-megapixel flat area
constexpr uint8_t kFlat[3] = {60, 120, 180};

vl::bench::OperationBenchEngine& Engine()
{
    static vl::bench::OperationBenchEngine engine(600, 600);
    return engine;
}

// The picture's rows; written as a PPM for the peers when VL_WAND_PICTURE
// names a file.
ImageDescriptorRecord* Picture()
{
    static ImageDescriptorRecord* image = nullptr;
    Engine();
    if (image != nullptr)
        return image;
    image = AllocateImageDescriptor();
    if (image == nullptr)
        std::abort();
    image->depth = 24;
    image->type = kImageTypeRgb;
    image->width = image->height = kSide;
    image->currentPlane = 1;
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.depth = 24;
    plane.type = kImageTypeRgb;
    plane.width = plane.height = kSide;
    if (AllocateImagePixels(&plane, 0, image->serial) <= 0)
        std::abort();
    std::ofstream peer;
    if (const char* path = std::getenv("VL_WAND_PICTURE")) {
        peer.open(path, std::ios::binary);
        peer << "P6\n" << kSide << ' ' << kSide << "\n255\n";
    }
    std::vector<uint8_t> row(3 * static_cast<size_t>(kSide));
    uint32_t noise = 7;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = row.data() + 3 * static_cast<size_t>(x);
            if (x < kFlatWidth) {
                p[0] = kFlat[0];
                p[1] = kFlat[1];
                p[2] = kFlat[2];
            } else {
                noise = noise * 1664525u + 1013904223u;
                p[0] = static_cast<uint8_t>(noise >> 24);
                p[1] = static_cast<uint8_t>(noise >> 16);
                p[2] = static_cast<uint8_t>(noise >> 8);
            }
        }
        TmmSelectImage(plane.tmmImage);
        if (TmmPutPixelRect(row.data(), y, 0, 1, kSide, 0x07) != 0)
            std::abort();
        if (peer.is_open())
            peer.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
    ToolTypeOptionRecord wand;
    GetToolTypeOptions(&wand, kToolTypeWand);
    for (int i = 0; i < 6; ++i)
        wand.words[i] = 0;
    wand.words[6] = 0; // no feather
    wand.words[7] = 0; // no smoothing
    wand.words[8] = 0;
    SetToolTypeOptions(&wand, kToolTypeWand);
    ToolTypeOptionRecord lasso;
    GetToolTypeOptions(&lasso, kToolTypeLasso);
    lasso.words[2] = 0;
    lasso.words[3] = 0;
    SetToolTypeOptions(&lasso, kToolTypeLasso);
    return image;
}

void BM_Wand25MP(benchmark::State& state)
{
    ImageDescriptorRecord* image = Picture();
    LockSelectionPointList();
    ClearSelectionPointList();
    AppendSelectionPoint(ShortPoint(100, 100));
    UnlockSelectionPointList();
    for (auto _ : state) {
        if (ApplySelectionToolShape(image, 0x87, 1, kToolTypeWand, 0) != 0)
            state.SkipWithError("wand failed");
    }
    const ShortRect& r = image->planes[0].selection;
    if (r.right != kFlatWidth || r.bottom != kSide)
        state.SkipWithError("the wand did not take the flat area");
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_Wand25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Lasso8192Points(benchmark::State& state)
{
    ImageDescriptorRecord* image = Picture();
    LockSelectionPointList();
    ClearSelectionPointList();
    for (int i = 0; i < kSelectionPointLimit; ++i) {
        const double a = 2 * M_PI * i / kSelectionPointLimit;
        const double radius = 2000 + 300 * std::sin(17 * a);
        AppendSelectionPoint(ShortPoint(static_cast<int16_t>(2500 + radius * std::cos(a)),
                                        static_cast<int16_t>(2500 + radius * std::sin(a))));
    }
    UnlockSelectionPointList();
    for (auto _ : state) {
        if (ApplySelectionToolShape(image, 0x87, 1, kToolTypeLasso, 0) != 0)
            state.SkipWithError("lasso failed");
    }
    state.SetItemsProcessed(state.iterations() * kSelectionPointLimit);
}
BENCHMARK(BM_Lasso8192Points)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
