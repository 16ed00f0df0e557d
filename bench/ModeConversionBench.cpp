// Image > Mode on a 25-megapixel RGB picture (5000 x 5000) in the tiled
// memory, one thread, beside libvips doing the same sums on the same
// pixels in the same run:
//
//   ToGrey       Image > Mode > Grey (the luminance (77 R + 150 G + 29 B) >> 8)
//   VipsBw       `vips colourspace in.v out.v b-w`
//   ToCmyk       Image > Mode > CMYK through the print separation tables
//                (black generation level 2, as printing sets them up)
//   VipsRecomb   `vips recomb in.v out.v` with a 3 x 4 matrix (three
//                bands in, four out)
//
// The picture is read into the tiled memory before each timing; the peers
// read and write vips' own uncompressed format, memory mapped, with
// VIPS_CONCURRENCY=1. The goal is at most the peer's time (1.0x).
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_ModeConversionBench
//   (--benchmark_repetitions=3 --benchmark_report_aggregates_only=true)
//
// Measured on the shared 8-core development machine (release build, other
// builds running), medians of 3 in one run:
//   ToGrey    69 ms   against VipsBw       954 ms (0.07x)
//   ToCmyk   230 ms   against VipsRecomb  4001 ms (0.06x)
// The peers' times include starting vips and writing their results (the
// recombination writes float bands), so only the order of the times
// compares; both conversions are well inside the goal.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/CodecBenchSupport.h"
#include "formats/codec/CodecFrame.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageRegistry.h"
#include "model/FileTypeCodes.h"
#include "model/ImageModeConversion.h"
#include "output/OutputServices.h"
#include "platform/win/Files.h"
#include "prefs/PreferencesBlock.h"

namespace {

constexpr int kWidth = 5000;
constexpr int kHeight = 5000;
constexpr int64_t kPixels = int64_t{kWidth} * kHeight;

struct ModeBenchSetup {
    vl::bench::CodecBenchEngine engine{"vlmodebench.", 9000, 12000};
    std::string tiff, vips, matrix;
    bool ready = false;

    ModeBenchSetup()
    {
        // Red across, green down, a slow blue pattern and a little noise.
        std::vector<uint8_t> rgb(static_cast<size_t>(kPixels) * 3);
        uint32_t seed = 12345;
        uint8_t* p = rgb.data();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x, p += 3) {
                seed = seed * 1103515245u + 12345u;
                const int noise = static_cast<int>((seed >> 16) & 15) - 8;
                const int r = x * 255 / (kWidth - 1) + noise, g = y * 255 / (kHeight - 1) + noise;
                p[0] = static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
                p[1] = static_cast<uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
                p[2] = static_cast<uint8_t>(((x * 7 + y * 3) / 40) % 256);
            }
        const std::string single = engine.temp.Write(
            "single.tif", vl::test::ToString(vl::test::WriteTinyTiff(vl::test::PlainTiff(
                              kWidth, kHeight, 3, 8, 2, vl::test::Bytes(rgb.begin(), rgb.end())))));
        tiff = engine.temp.Path("picture.tif");
        vips = engine.temp.Path("picture.v");
        matrix = engine.temp.Path("cmyk.mat");
        // The linear part of a plain separation: each ink against its
        // colour, black against all three.
        std::ofstream(matrix) << "3 4 1 0\n-1 0 0\n0 -1 0\n0 0 -1\n-0.33 -0.33 -0.34\n";
        ready = vl::test::RunCommand("tiffcp -c none -r 8 " + vl::test::Quote(single) + " " + vl::test::Quote(tiff)) &&
                vl::test::RunCommand("vips copy " + vl::test::Quote(tiff) + " " + vl::test::Quote(vips));
    }
};

ModeBenchSetup& Setup()
{
    static ModeBenchSetup setup;
    return setup;
}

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

void Convert(benchmark::State& state, int16_t command, int16_t depth)
{
    ModeBenchSetup& s = Setup();
    OutputSettings* settings = GetOutputSettings();
    SetPrintDefaults();
    settings->blackGenerationLevel = 2;
    BuildSeparationTables(settings);
    for (auto _ : state) {
        state.PauseTiming();
        ImageDescriptorRecord* image = s.ready ? ReadPicture(s.tiff) : nullptr;
        state.ResumeTiming();
        if (image == nullptr || ConvertImageMode(nullptr, image, command) < 0 || image->depth != depth)
            state.SkipWithError("the picture was not converted (tiffcp and vips installed?)");
        state.PauseTiming();
        if (image != nullptr)
            FreeImage(image);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void ToGrey(benchmark::State& state) { Convert(state, kConvertToGrey, 8); }
void ToCmyk(benchmark::State& state) { Convert(state, kConvertToCmyk, 32); }

void Vips(benchmark::State& state, const std::string& arguments)
{
    ModeBenchSetup& s = Setup();
    const std::string command = "VIPS_CONCURRENCY=1 vips " + arguments;
    for (auto _ : state)
        if (!s.ready || !vl::test::RunCommand(command))
            state.SkipWithError("vips failed (libvips-tools installed?)");
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void VipsBw(benchmark::State& state)
{
    ModeBenchSetup& s = Setup();
    Vips(state, "colourspace " + vl::test::Quote(s.vips) + " " + vl::test::Quote(s.engine.temp.Path("bw.v")) + " b-w");
}

void VipsRecomb(benchmark::State& state)
{
    ModeBenchSetup& s = Setup();
    Vips(state, "recomb " + vl::test::Quote(s.vips) + " " + vl::test::Quote(s.engine.temp.Path("cmyk.v")) + " " +
                    vl::test::Quote(s.matrix));
}

BENCHMARK(ToGrey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsBw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ToCmyk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsRecomb)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
