// The fill tools on large pictures: a radial and a linear gradient over a
// 25-megapixel RGB picture (5000 x 5000, wholly selected), and the bucket's
// similar-colour fill of a 20-megapixel flat area (5000 x 4000) clicked in
// its middle, each as the tools run them (under an undo version, taken back
// between runs outside the timing). bench/fill_peers.sh runs the bucket
// beside `vips draw_flood` on one thread.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_FillToolBench
#include <benchmark/benchmark.h>

#include "bench/OperationBenchEngine.h"

#include <cstdlib>
#include <fstream>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"
#include "model/SelectionMaskCommands.h"
#include "model/UndoStore.h"
#include "tools/FillEngine.h"
#include "tools/FillTools.h"

namespace {

vl::bench::OperationBenchEngine& Engine()
{
    static vl::bench::OperationBenchEngine engine(900, 2000);
    return engine;
}

// A wholly selected RGB picture of one grey; written as a PPM for the peers
// when VL_FILL_IMAGE names a file.
ImageDescriptorRecord* FlatPicture(int width, int height, uint8_t grey, const char* ppm)
{
    ImageDescriptorRecord* image = vl::bench::NewRgbBenchImage(width, height);
    TmmSelectImage(image->planes[0].tmmImage);
    TmmFillPixelRectForDepth(grey * 0x010101u, 0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width), 0x07);
    ApplySelectionMaskCommand(image, 0, kSelectAllCommand);
    image->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
    if (ppm != nullptr) {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << width << ' ' << height << "\n255\n";
        const std::vector<uint8_t> row(static_cast<size_t>(width) * 3, grey);
        for (int y = 0; y < height; ++y)
            out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
    return image;
}

void TakeBack(ImageDescriptorRecord* image)
{
    ShortRect area;
    SwitchUndoVersion(image, &area, kUndoToOlder);
    DiscardNewerVersions(&image->planes[0]);
}

void RunFill(benchmark::State& state, ImageDescriptorRecord* image, int16_t type, const uint8_t* record)
{
    for (auto _ : state) {
        if (ApplyFillCommand(image, 0x87, type, record) != 0)
            state.SkipWithError("fill failed");
        state.PauseTiming();
        TakeBack(image);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{image->width} * image->height);
}

void BM_Gradient25MP(benchmark::State& state)
{
    Engine();
    static ImageDescriptorRecord* image = FlatPicture(5000, 5000, 128, nullptr);
    GradientFillRecord gradient;
    gradient.shape = static_cast<uint8_t>(state.range(0));
    gradient.start = ShortPoint(1000, 1500);
    gradient.end = ShortPoint(4200, 3900);
    const uint8_t red[4] = {255, 0, 0, 0}, blue[4] = {0, 0, 255, 0};
    std::copy(red, red + 4, gradient.startColour);
    std::copy(blue, blue + 4, gradient.endColour);
    uint8_t record[20];
    PackGradientRecord(gradient, record);
    RunFill(state, image, kFillRecordGradient, record);
}
BENCHMARK(BM_Gradient25MP)->Arg(0)->Arg(1)->ArgNames({"linear"})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BucketFlat20MP(benchmark::State& state)
{
    Engine();
    static ImageDescriptorRecord* image = FlatPicture(5000, 4000, 128, std::getenv("VL_FILL_IMAGE"));
    BucketFillRecord bucket;
    bucket.area = 0;
    bucket.click = ShortPoint(2500, 2000);
    bucket.colour[0] = 200;
    bucket.colour[1] = 30;
    bucket.colour[2] = 40;
    uint8_t record[10];
    PackBucketRecord(bucket, record);
    RunFill(state, image, kFillRecordBucket, record);
}
BENCHMARK(BM_BucketFlat20MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
