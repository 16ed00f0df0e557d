// The BMP codec beside netpbm on the same 25-megapixel 24-bit picture in
// the same run: decoding a BMP file into the tiled memory (opening,
// allocating, reading band by band) against bmptopnm turning it into a PPM,
// and encoding the picture from the tiled memory into a BMP file against
// ppmtobmp turning the PPM into a BMP. The goal is at most half netpbm's
// time each way.
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_BmpBench
//
// Measured on the 8-core development machine (RelWithDebInfo, medians of 3
// and 5, other builds running: load average 11 to 17), ours against netpbm
// in the same run:
//   decode  250 to 690 ms against 1310 to 1600 ms   0.19x to 0.43x
//   encode  176 to 202 ms against 1560 to 4770 ms   0.04x to 0.11x
// Decoding spends most of its time in the tiled memory giving the picture
// fresh pages (filling them and the page faults of new memory), not in the
// codec, whose row conversion is about 1 % of the run.
#include <benchmark/benchmark.h>

#include "bench/CodecBenchSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/codec/CodecFrame.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "model/FileTypeCodes.h"
#include "model/ImageWindowSetup.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Files.h"
#include "services/EngineServices.h"

namespace {

constexpr int kWidth = vl::bench::kPictureWidth;
constexpr int kHeight = vl::bench::kPictureHeight;

// The tiled memory with room for two pictures, the frame, the picture in an
// image and the files the peers and we start from, made once.
struct BmpBenchSetup {
    vl::bench::CodecBenchEngine engine{"vlbmpbench."};
    vl::test::TempFolder& temp = engine.temp;
    ImageDescriptorRecord* picture = nullptr;
    std::string ppm;
    std::string bmp;

    BmpBenchSetup()
    {
        ppm = temp.Path("picture.ppm");
        picture = vl::bench::MakeBenchPictureAndPpm(ppm);
        bmp = temp.Path("picture.bmp");
        vl::test::RunCommand("{ ppmtobmp " + vl::test::Quote(ppm) + " > " + vl::test::Quote(bmp) + "; } 2>/dev/null");
    }
};

BmpBenchSetup& Setup()
{
    static BmpBenchSetup setup;
    return setup;
}

void BmpDecode(benchmark::State& state)
{
    BmpBenchSetup& s = Setup();
    for (auto _ : state)
        if (!vl::bench::ReadBenchFile(s.bmp, kFileTypeBmp))
            state.SkipWithError("the picture did not read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

void BmpEncode(benchmark::State& state)
{
    BmpBenchSetup& s = Setup();
    const std::string out = s.temp.Path("ours.bmp");
    for (auto _ : state)
        if (!vl::bench::WriteBenchFile(s.picture, kFileTypeBmp, 0, out))
            state.SkipWithError("the picture was not written");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

void NetpbmDecode(benchmark::State& state)
{
    BmpBenchSetup& s = Setup();
    const std::string out = s.temp.Path("peer.ppm");
    for (auto _ : state)
        if (!vl::test::RunCommand("{ bmptopnm " + vl::test::Quote(s.bmp) + " > " + vl::test::Quote(out) + "; } 2>/dev/null"))
            state.SkipWithError("bmptopnm failed (netpbm installed?)");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

void NetpbmEncode(benchmark::State& state)
{
    BmpBenchSetup& s = Setup();
    const std::string out = s.temp.Path("peer.bmp");
    for (auto _ : state)
        if (!vl::test::RunCommand("{ ppmtobmp " + vl::test::Quote(s.ppm) + " > " + vl::test::Quote(out) + "; } 2>/dev/null"))
            state.SkipWithError("ppmtobmp failed (netpbm installed?)");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

BENCHMARK(BmpDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NetpbmDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BmpEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NetpbmEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
