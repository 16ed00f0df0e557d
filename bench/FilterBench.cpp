// The filter engine and undo versions at the sizes people edit:
//   - Gaussian blur of radius 2, 8 and 64 and unsharp masking (radius 4,
//     amount 50) of a 25-megapixel RGB plane (5000 x 5000), in place in the
//     tiled memory, with the memory budget above the image;
//   - undo on a 4000 x 3000 RGB image with 20 versions recorded, each step
//     writing a 400 x 300 patch: the save, the switch (undo plus redo), and
//     the pages a version costs beside the pages its change wrote.
// bench/filter_peers.sh runs this beside `vips gaussblur` and `vips sharpen`
// on the same picture and prints the ratios.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_FilterBench
#include <benchmark/benchmark.h>

#include "bench/OperationBenchEngine.h"

#include <cstdlib>
#include <cstring>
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
#include "model/UndoStore.h"
#include "operations/filters/GaussianBlur.h"
#include "operations/filters/UnsharpMask.h"
#include "platform/testsupport/TempFolder.h"
#include "services/ProgressWindow.h"

namespace {

constexpr int kFilterSide = 5000;
constexpr int kUndoWidth = 4000;
constexpr int kUndoHeight = 3000;
constexpr int kUndoSteps = 20;

// The running tiled memory with room for the pictures and their versions.
struct FilterBenchEngine {
    static vl::bench::OperationBenchEngine& Get()
    {
        static vl::bench::OperationBenchEngine engine(1400, 2000);
        return engine;
    }
};

// A photo-like picture: smooth gradients with noise, the same in every run.
std::vector<uint8_t> Picture(int width, int height)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 3);
    std::mt19937 random(42);
    for (int y = 0; y < height; ++y)
        vl::bench::NoisyGradientRow(random, y, width, height, bytes.data() + static_cast<size_t>(y) * width * 3);
    return bytes;
}

void Load(const ImagePlaneDescriptor& plane, const std::vector<uint8_t>& bytes)
{
    TmmSelectImage(plane.tmmImage);
    for (int y = 0; y < plane.height; y += 128) {
        const int rows = std::min(128, plane.height - y);
        TmmPutPixelRect(bytes.data() + static_cast<size_t>(y) * plane.width * 3, y, 0, rows, plane.width, 0x07);
    }
}

// The 25-megapixel picture, loaded once; written as a PPM for the peers when
// VL_FILTER_IMAGE names a file.
ImageDescriptorRecord* FilterPicture()
{
    static ImageDescriptorRecord* image = nullptr;
    static std::vector<uint8_t> bytes;
    FilterBenchEngine::Get();
    if (image == nullptr) {
        bytes = Picture(kFilterSide, kFilterSide);
        image = vl::bench::NewRgbBenchImage(kFilterSide, kFilterSide);
        if (const char* path = std::getenv("VL_FILTER_IMAGE")) {
            std::ofstream out(path, std::ios::binary);
            out << "P6\n" << kFilterSide << ' ' << kFilterSide << "\n255\n";
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    Load(image->planes[0], bytes);
    return image;
}

void BM_GaussianBlur25MP(benchmark::State& state)
{
    const int radius = static_cast<int>(state.range(0));
    ImageDescriptorRecord* image = FilterPicture();
    for (auto _ : state) {
        if (GaussianBlurArea(&image->planes[0], 135, ShortRect(0, 0, kFilterSide, kFilterSide), radius) != 0)
            state.SkipWithError("blur failed");
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kFilterSide} * kFilterSide);
}
BENCHMARK(BM_GaussianBlur25MP)->Arg(2)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Unsharp25MP(benchmark::State& state)
{
    ImageDescriptorRecord* image = FilterPicture();
    ImagePlaneDescriptor& plane = image->planes[0];
    image->planes[0].selection = ShortRect(0, 0, kFilterSide, kFilterSide);
    for (auto _ : state) {
        // The caller's undo save: a fresh version over the unsharpened one.
        state.PauseTiming();
        const int16_t clone = TmmCloneImage(plane.tmmImage);
        if (clone <= 0) {
            state.SkipWithError("no version");
            break;
        }
        plane.tmmImage = clone;
        state.ResumeTiming();
        if (UnsharpMaskArea(image, 135, 50, 4, 0) != 0)
            state.SkipWithError("unsharp failed");
        state.PauseTiming();
        DiscardOlderVersions(&plane);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kFilterSide} * kFilterSide);
}
BENCHMARK(BM_Unsharp25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// Tile pages held by any image, resident or spilled.
uint32_t PagesInUse()
{
    uint32_t used = 0;
    for (size_t p = 1; p < g_tmm.pages.size(); ++p)
        used += g_tmm.pages[p].shareCount != 0 ? 1 : 0;
    return used;
}

// 20 recorded steps of a 4000 x 3000 picture, each writing one patch.
struct UndoBenchImage {
    ImageDescriptorRecord* image = nullptr;
    double pagesPerVersion = 0;
    double pagesWrittenPerStep = 0;
};

UndoBenchImage& UndoPicture()
{
    static UndoBenchImage picture;
    FilterBenchEngine::Get();
    if (picture.image != nullptr)
        return picture;
    picture.image = vl::bench::NewRgbBenchImage(kUndoWidth, kUndoHeight);
    Load(picture.image->planes[0], Picture(kUndoWidth, kUndoHeight));
    const std::vector<uint8_t> patch(400 * 300 * 3, 128);
    const uint32_t before = PagesInUse();
    for (int step = 0; step < kUndoSteps; ++step) {
        if (SaveUndoRegion(picture.image, 0, 135, 1) != 0)
            std::abort();
        ImagePlaneDescriptor& plane = picture.image->planes[0];
        TmmSelectImage(plane.tmmImage);
        TmmPutPixelRect(patch.data(), (step * 137) % (kUndoHeight - 300), (step * 211) % (kUndoWidth - 400), 300, 400,
                        0x07);
    }
    const uint32_t after = PagesInUse();
    picture.pagesPerVersion = static_cast<double>(after - before) / kUndoSteps;
    // A 400 x 300 patch touches at most 4 x 3 tiles of 128 x 128, plus the
    // version's attached page.
    int16_t tileHeight = 0, tileWidth = 0;
    TmmTileGeometryFor(3, &tileHeight, &tileWidth);
    picture.pagesWrittenPerStep = (400.0 / tileWidth + 1) * (300.0 / tileHeight + 1) + 1;
    return picture;
}

void BM_UndoSaveStep(benchmark::State& state)
{
    UndoBenchImage& picture = UndoPicture();
    ShortRect area;
    for (auto _ : state) {
        // Each round saves a step and undoes it again, so the chain stays at
        // its length.
        if (SaveUndoRegion(picture.image, 0, 135, 1) != 0)
            state.SkipWithError("save failed");
        state.PauseTiming();
        SwitchUndoVersion(picture.image, &area, kUndoToOlder);
        state.ResumeTiming();
    }
    state.counters["pages per version"] = picture.pagesPerVersion;
    state.counters["pages written per step"] = picture.pagesWrittenPerStep;
}
BENCHMARK(BM_UndoSaveStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_UndoSwitch(benchmark::State& state)
{
    UndoBenchImage& picture = UndoPicture();
    ShortRect area;
    for (auto _ : state) {
        if (SwitchUndoVersion(picture.image, &area, kUndoToOlder) != 0 ||
            SwitchUndoVersion(picture.image, &area, kRedoToNewer) != 0)
            state.SkipWithError("switch failed");
    }
    state.counters["switches"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()));
    state.counters["pages per version"] = picture.pagesPerVersion;
}
BENCHMARK(BM_UndoSwitch)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
