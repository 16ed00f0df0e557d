// RGB to CMYK through the separation tables on a 24-megapixel picture
// (6000 x 4000), single-threaded.
//
//   SeparateRows/L   the run conversion alone, row by row from memory into
//                    memory, at black generation level L (2 is the
//                    default); the goal is at least 50 megapixels a second
//                    (items_per_second).
//   CombineRows      CMYK back to RGB the same way, for comparison.
//   ModeConversion   Image > Mode > CMYK on the picture in the tiled memory
//                    (read beforehand, outside the timing).
//   TiffToCmykTiff   the whole job as the program does it: an uncompressed
//                    RGB TIFF read into the tiled memory, Image > Mode >
//                    CMYK, saved as an uncompressed TIFF. The goal is at most
//                    Tificc's time in the same run.
//   Tificc           lcms2's tificc on the same file to the same kind of file
//                    (sRGB to Ghostscript's default CMYK profile).
//   ImageMagick      `convert -colorspace CMYK` on the same file, one thread,
//                    recorded beside them.
// The peers use other colour models, so only the times compare.
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_SeparationBench
//   (--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
//
// Measured on the shared 8-core development machine (release build, load
// average 19 to 23 from other builds), medians of 5 in one run:
//   SeparateRows/0   126 ms  190 M items/s     CombineRows      240 ms  100 M/s
//   SeparateRows/2   164 ms  147 M items/s     ModeConversion   720 ms
//   SeparateRows/4   287 ms   84 M items/s
//   TiffToCmykTiff  1035 ms against Tificc 1193 ms (0.87x); ImageMagick 3900 ms
// Other runs under the same load gave 0.97x, 1.15x and 1.5x: most of the
// job is the tiled memory's first writes to fresh pages (20 to 45 us a page
// on these machines), not the separation. With the allocator's huge pages
// (GLIBC_TUNABLES=glibc.malloc.hugetlb=1) ModeConversion takes 253 ms and
// TiffToCmykTiff 687 ms against 1246 ms (0.55x).
// A conversion costs about 75 instructions a pixel at level 0, 86 at level 2
// and 155 at level 4 (valgrind --tool=callgrind, counted inside
// ConvertRgbPixelsToCmyk).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/CodecBenchSupport.h"
#include "formats/codec/CodecFrame.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "model/FileTypeCodes.h"
#include "model/ImageModeConversion.h"
#include "output/OutputServices.h"
#include "platform/win/Files.h"
#include "prefs/PreferencesBlock.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int64_t kPixels = int64_t{kWidth} * kHeight;
constexpr const char* kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Red across, green down, a slow blue pattern and a little noise.
void PictureRow(int y, uint8_t* rgb, uint32_t& seed)
{
    for (int x = 0; x < kWidth; ++x, rgb += 3) {
        seed = seed * 1103515245u + 12345u;
        const int texture = static_cast<int>((seed >> 16) & 15) - 8;
        const int r = x * 255 / (kWidth - 1) + texture;
        const int g = y * 255 / (kHeight - 1) + texture;
        rgb[0] = static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
        rgb[1] = static_cast<uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
        rgb[2] = static_cast<uint8_t>(((x * 7 + y * 3) / 40) % 256);
    }
}

// The engine, the picture in memory and as an uncompressed TIFF file.
struct SeparationBenchSetup {
    vl::bench::CodecBenchEngine engine{"vlseparationbench.", 9000, 12000};
    std::vector<uint8_t> rgb;
    std::string tiff;
    bool ready = false;

    SeparationBenchSetup() : rgb(static_cast<size_t>(kPixels) * 3)
    {
        uint32_t seed = 12345;
        for (int y = 0; y < kHeight; ++y)
            PictureRow(y, rgb.data() + static_cast<size_t>(y) * kWidth * 3, seed);
        const std::string single = engine.temp.Write(
            "single.tif", vl::test::ToString(vl::test::WriteTinyTiff(vl::test::PlainTiff(
                              kWidth, kHeight, 3, 8, 2, vl::test::Bytes(rgb.begin(), rgb.end())))));
        tiff = engine.temp.Path("picture.tif");
        ready = vl::test::RunCommand("tiffcp -c none -r 8 " + vl::test::Quote(single) + " " + vl::test::Quote(tiff));
    }
};

SeparationBenchSetup& Setup()
{
    static SeparationBenchSetup setup;
    return setup;
}

// The tables of the print defaults with black generation level `level`.
void BuildTables(int level)
{
    OutputSettings* settings = GetOutputSettings();
    SetPrintDefaults();
    settings->blackGenerationLevel = static_cast<int16_t>(level);
    BuildSeparationTables(settings);
}

void SeparateRows(benchmark::State& state)
{
    SeparationBenchSetup& s = Setup();
    BuildTables(static_cast<int>(state.range(0)));
    std::vector<uint8_t> cmyk(static_cast<size_t>(kPixels) * 4);
    for (auto _ : state)
        for (int y = 0; y < kHeight; ++y)
            ConvertRgbPixelsToCmyk(kWidth, 3, s.rgb.data() + static_cast<size_t>(y) * kWidth * 3, 4,
                                   cmyk.data() + static_cast<size_t>(y) * kWidth * 4, FALSE);
    benchmark::DoNotOptimize(cmyk.data());
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void CombineRows(benchmark::State& state)
{
    SeparationBenchSetup& s = Setup();
    BuildTables(2);
    std::vector<uint8_t> cmyk(static_cast<size_t>(kPixels) * 4);
    for (int y = 0; y < kHeight; ++y)
        ConvertRgbPixelsToCmyk(kWidth, 3, s.rgb.data() + static_cast<size_t>(y) * kWidth * 3, 4,
                               cmyk.data() + static_cast<size_t>(y) * kWidth * 4, FALSE);
    std::vector<uint8_t> back(static_cast<size_t>(kPixels) * 3);
    for (auto _ : state)
        for (int y = 0; y < kHeight; ++y)
            ConvertCmykPixelsToRgb(kWidth, 4, cmyk.data() + static_cast<size_t>(y) * kWidth * 4, 3,
                                   back.data() + static_cast<size_t>(y) * kWidth * 3, FALSE);
    benchmark::DoNotOptimize(back.data());
    state.SetItemsProcessed(state.iterations() * kPixels);
}

// The TIFF read into a new image (null when it does not read).
ImageDescriptorRecord* ReadPicture(const std::string& path)
{
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    const HFILE file = _lopen(path.c_str(), OF_READ);
    image->fileType = kFileTypeTiff;
    image->codecHandle = file;
    int16_t status = OpenImageAndAllocate(image);
    if (status >= 0)
        status = ReadOpenedImage(image);
    _lclose(file);
    if (status < 0) {
        FreeImage(image);
        return nullptr;
    }
    return image;
}

// Reads the TIFF, converts it to CMYK as the Image menu does and saves it.
bool SeparateFile(const std::string& in, const std::string& out)
{
    ImageDescriptorRecord* image = ReadPicture(in);
    if (image == nullptr)
        return false;
    int16_t status = ConvertImageMode(nullptr, image, kConvertToCmyk);
    if (status >= 0) {
        const HFILE file = _lcreat(out.c_str(), 0);
        image->fileType = kFileTypeTiff;
        image->formatOptions = 0;
        image->codecHandle = file;
        status = SaveImageByType(image, nullptr, kSaveImageAsIs);
        _lclose(file);
    }
    const bool separated = status >= 0 && image->type == kImageTypeFourChannel;
    FreeImage(image);
    return separated;
}

// The conversion step of the job alone: Image > Mode > CMYK on the picture
// read beforehand (outside the timing).
void ModeConversion(benchmark::State& state)
{
    SeparationBenchSetup& s = Setup();
    BuildTables(2);
    for (auto _ : state) {
        state.PauseTiming();
        ImageDescriptorRecord* image = s.ready ? ReadPicture(s.tiff) : nullptr;
        state.ResumeTiming();
        if (image == nullptr || ConvertImageMode(nullptr, image, kConvertToCmyk) < 0)
            state.SkipWithError("the picture was not converted");
        state.PauseTiming();
        if (image != nullptr)
            FreeImage(image);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void TiffToCmykTiff(benchmark::State& state)
{
    SeparationBenchSetup& s = Setup();
    BuildTables(2);
    const std::string out = s.engine.temp.Path("ours.tif");
    for (auto _ : state)
        if (!s.ready || !SeparateFile(s.tiff, out))
            state.SkipWithError("the picture was not separated (tiffcp installed?)");
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void Peer(benchmark::State& state, const std::string& command, const char* failure)
{
    SeparationBenchSetup& s = Setup();
    for (auto _ : state)
        if (!s.ready || !vl::test::RunCommand(command))
            state.SkipWithError(failure);
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void Tificc(benchmark::State& state)
{
    SeparationBenchSetup& s = Setup();
    Peer(state,
         std::string("tificc -o") + kCmykProfile + " " + vl::test::Quote(s.tiff) + " " +
             vl::test::Quote(s.engine.temp.Path("tificc.tif")),
         "tificc failed (liblcms2-utils and ghostscript's profiles installed?)");
}

void ImageMagick(benchmark::State& state)
{
    SeparationBenchSetup& s = Setup();
    Peer(state,
         "MAGICK_THREAD_LIMIT=1 convert " + vl::test::Quote(s.tiff) + " -colorspace CMYK -compress none " +
             vl::test::Quote(s.engine.temp.Path("magick.tif")),
         "ImageMagick's convert failed");
}

BENCHMARK(SeparateRows)->Arg(0)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CombineRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ModeConversion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffToCmykTiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Tificc)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

