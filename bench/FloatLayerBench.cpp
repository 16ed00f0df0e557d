// Merging a floating layer the size of a 25-megapixel RGB picture (5000 x
// 5000) into it at opacity 60: every row of the picture and of the layer
// read through region buffers, blended and written back.
// bench/float_layer_peers.sh runs it beside `vips composite2` (the layer
// with a constant alpha of 60 % over the picture), one thread each.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_FloatLayerBench
#include <benchmark/benchmark.h>

#include "bench/OperationBenchEngine.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageToolCalls.h"
#include "tools/FloatingLayer.h"

namespace {

constexpr int kSide = 5000;

vl::bench::OperationBenchEngine& Engine()
{
    static vl::bench::OperationBenchEngine engine(2000, 4000);
    return engine;
}

// Fills the plane with the photo-like picture of the seed, row by row, and
// writes it as a PPM when the variable names a file.
void FillPicture(int16_t handle, unsigned seed, const char* variable, bool mirrored)
{
    std::ofstream out;
    if (const char* path = std::getenv(variable)) {
        out.open(path, std::ios::binary);
        out << "P6\n" << kSide << ' ' << kSide << "\n255\n";
    }
    std::mt19937 random(seed);
    std::vector<uint8_t> row(static_cast<size_t>(kSide) * 3);
    TmmSelectImage(handle);
    for (int y = 0; y < kSide; ++y) {
        vl::bench::NoisyGradientRow(random, mirrored ? kSide - 1 - y : y, kSide, kSide, row.data());
        TmmPutPixelRect(row.data(), static_cast<int16_t>(y), 0, 1, kSide, 0x07);
        if (out)
            out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
}

// The picture with its whole self lifted as a layer, which then gets a
// picture of its own.
ImageDescriptorRecord* LayeredPicture()
{
    Engine();
    static ImageDescriptorRecord* image = nullptr;
    if (image != nullptr)
        return image;
    image = vl::bench::NewRgbBenchImage(kSide, kSide);
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.selection = ShortRect(0, 0, kSide, kSide);
    FillPicture(plane.tmmImage, 42, "VL_FLOAT_BASE", false);
    if (TmmSelectImage(MaskPlaneHandle(&plane)) < 0 || TmmFillPlaneRectForDepth(255, 0, 0, kSide, kSide) < 0)
        std::abort();
    if (LiftFloatLayer(image, 135, kFloatSelectionCopy, 0) != 0)
        std::abort();
    FillPicture(image->planes[1].tmmImage, 7, "VL_FLOAT_LAYER", true);
    return image;
}

void BM_MergeLayerOpacity60_25MP(benchmark::State& state)
{
    ImageDescriptorRecord* image = LayeredPicture();
    GetFloatImageControls().opacity = 60;
    for (auto _ : state)
        if (MergeFloatLayer(image) != 0)
            state.SkipWithError("the merge failed");
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_MergeLayerOpacity60_25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
