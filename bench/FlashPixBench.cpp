// The FlashPix codec on the shared 25-megapixel RGB picture: reading our
// file into the tiled memory against Pillow loading the same file (its
// FlashPix reader decodes the same JPEG tiles) in the same run, and our
// writing beside our TIFF writer with LZW and the predictor. The goal:
// reading in at most Pillow's time.
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_FlashPixBench
//
// One run on the 8-core development machine (RelWithDebInfo, other builds
// running), medians of 3:
//   FlashPix read    1048 ms against Pillow's 3720 ms   0.28x
//   FlashPix write    634 ms; TIFF LZW + predictor write 930 ms
#include <benchmark/benchmark.h>

#include "bench/CodecBenchSupport.h"

#include <cstring>
#include <string>

#include "formats/codec/FormatOptionBits.h"
#include "imaging/image/CurrentFilePath.h"
#include "model/FileTypeCodes.h"

namespace {

using vl::test::Quote;

struct FpxBenchSetup {
    vl::bench::CodecBenchEngine engine{"vlfpxbench.", 6000, 12000};
    vl::test::TempFolder& temp = engine.temp;
    ImageDescriptorRecord* colour = nullptr;
    std::string file;
    bool ready = false;

    FpxBenchSetup()
    {
        colour = vl::bench::MakeBenchPictureAndPpm(temp.Path("picture.ppm"));
        file = temp.Path("picture.fpx");
        std::strncpy(colour->path, file.c_str(), sizeof colour->path - 1);
        ready = vl::bench::WriteBenchFile(colour, kFileTypeFlashPix, 0, file);
    }
};

FpxBenchSetup& Setup()
{
    static FpxBenchSetup setup;
    return setup;
}

void FpxDecode(benchmark::State& state)
{
    FpxBenchSetup& s = Setup();
    if (!s.ready) {
        state.SkipWithError("the picture was not written");
        return;
    }
    // The reader opens the file by the current path.
    SetCurrentFilePath(s.file.c_str());
    vl::bench::TimeBenchRead(state, kFileTypeFlashPix, s.file, 3);
}

void PillowFpxDecode(benchmark::State& state)
{
    FpxBenchSetup& s = Setup();
    vl::bench::TimePeerCommand(state,
                               "/usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).load()' " +
                                   Quote(s.file),
                               3, "Pillow failed (python3-pil and python3-olefile installed?)");
}

void FpxEncode(benchmark::State& state)
{
    FpxBenchSetup& s = Setup();
    const std::string path = s.temp.Path("ours.fpx");
    std::strncpy(s.colour->path, path.c_str(), sizeof s.colour->path - 1);
    vl::bench::TimeBenchWrite(state, s.colour, kFileTypeFlashPix, path, 3);
}

void TiffLzwEncode(benchmark::State& state)
{
    FpxBenchSetup& s = Setup();
    for (auto _ : state)
        if (!vl::bench::WriteBenchFile(s.colour, kFileTypeTiff, kTiffOptionLzw | kTiffOptionLzwPredictor,
                                       s.temp.Path("ours.tif")))
            state.SkipWithError("the TIFF was not written");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * vl::bench::kPictureWidth *
                            vl::bench::kPictureHeight * 3);
}

BENCHMARK(FpxDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PillowFpxDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FpxEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffLzwEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
