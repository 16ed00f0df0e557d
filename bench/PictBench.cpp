// The PICT codec beside ImageMagick and netpbm on the same 25-megapixel RGB
// picture in the same run, ImageMagick single-threaded
// (MAGICK_THREAD_LIMIT=1) and called by name: decoding ImageMagick's and
// our own 32-bit pictures into the tiled memory against ImageMagick decoding
// its picture to PPM, and encoding from the tiled memory against ImageMagick
// encoding the PPM. The goal: both at most half ImageMagick's time. Writing
// 8-bit pictures is also timed beside ppmtopict, which writes only those:
// ours reduces the picture to the six-level colour cube as it writes, and
// ppmtopict encodes the picture already reduced to the same colours.
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_PictBench
//
// Measured on the 8-core development machine (RelWithDebInfo, other builds
// running: load average 14 to 17), medians of 3, ours against the peers in
// the same run:
//   PICT decode, ImageMagick's file    930 ms against 47540 ms   0.02x
//   PICT decode, our file             1024 ms                    0.02x
//   PICT encode, 32 bits               912 ms against  8984 ms   0.10x
//   PICT encode, 8 bits               3001 ms against ppmtopict's 13287 ms   0.23x
#include <benchmark/benchmark.h>

#include "bench/CodecBenchSupport.h"

#include <cstdio>
#include <string>
#include <vector>

#include "formats/codec/CodecFrame.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "model/FileTypeCodes.h"
#include "platform/testsupport/TempFolder.h"

namespace {

constexpr int kWidth = vl::bench::kPictureWidth;
constexpr int kHeight = vl::bench::kPictureHeight;
// The frame's reduction to the six-level cube, without dithering.
constexpr int32_t kCubeReduction = 0x1000;

using vl::test::Quote;
using vl::test::RunCommand;

constexpr const char* kMagick = "MAGICK_THREAD_LIMIT=1 convert-im6.q16";

// The picture as a PPM with every component on the cube's levels, for
// ppmtopict (at most 216 colours).
void WriteCubePpm(const std::string& from, const std::string& to)
{
    FILE* in = std::fopen(from.c_str(), "rb");
    FILE* out = std::fopen(to.c_str(), "wb");
    if (in == nullptr || out == nullptr) {
        if (in != nullptr)
            std::fclose(in);
        if (out != nullptr)
            std::fclose(out);
        return;
    }
    int width = 0, height = 0, maxval = 0;
    if (std::fscanf(in, "P6 %d %d %d", &width, &height, &maxval) == 3) {
        std::fgetc(in);
        std::fprintf(out, "P6\n%d %d\n255\n", width, height);
        std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
        for (int y = 0; y < height && std::fread(row.data(), 1, row.size(), in) == row.size(); ++y) {
            for (uint8_t& v : row)
                v = static_cast<uint8_t>((v + 25) / 51 * 51);
            std::fwrite(row.data(), 1, row.size(), out);
        }
    }
    std::fclose(in);
    std::fclose(out);
}

// The tiled memory with room for the picture and a read, the frame, the
// colour picture in an image and the files every side starts from.
struct PictBenchSetup {
    vl::bench::CodecBenchEngine engine{"vlpictbench.", 6000, 12000};
    vl::test::TempFolder& temp = engine.temp;
    ImageDescriptorRecord* colour = nullptr;
    std::string ppm;
    std::string cubePpm;
    std::string magickPict;
    std::string ourPict;

    PictBenchSetup()
    {
        ppm = temp.Path("picture.ppm");
        colour = vl::bench::MakeBenchPictureAndPpm(ppm);
        cubePpm = temp.Path("cube.ppm");
        WriteCubePpm(ppm, cubePpm);
        magickPict = temp.Path("magick.pct");
        RunCommand(std::string(kMagick) + " " + Quote(ppm) + " -depth 8 " + Quote("PICT:" + magickPict));
        ourPict = temp.Path("ours.pct");
        vl::bench::WriteBenchFile(colour, kFileTypePict, 0, ourPict);
    }
};

PictBenchSetup& Setup()
{
    static PictBenchSetup setup;
    return setup;
}

void Peer(benchmark::State& state, const std::string& command, const char* failure)
{
    vl::bench::TimePeerCommand(state, command, 3, failure);
}

void PictDecodeMagicksFile(benchmark::State& state)
{
    vl::bench::TimeBenchRead(state, kFileTypePict, Setup().magickPict, 3);
}
void PictDecodeOurFile(benchmark::State& state) { vl::bench::TimeBenchRead(state, kFileTypePict, Setup().ourPict, 3); }
void MagickPictDecode(benchmark::State& state)
{
    PictBenchSetup& s = Setup();
    Peer(state, std::string(kMagick) + " " + Quote(s.magickPict) + " " + Quote(s.temp.Path("peer.ppm")),
         "ImageMagick failed (convert-im6.q16 installed?)");
}
void PictEncode(benchmark::State& state)
{
    PictBenchSetup& s = Setup();
    vl::bench::TimeBenchWrite(state, s.colour, kFileTypePict, s.temp.Path("encoded.pct"), 3);
}
void MagickPictEncode(benchmark::State& state)
{
    PictBenchSetup& s = Setup();
    Peer(state, std::string(kMagick) + " " + Quote(s.ppm) + " -depth 8 " + Quote("PICT:" + s.temp.Path("peer.pct")),
         "ImageMagick failed (convert-im6.q16 installed?)");
}
void PictEncode8Bit(benchmark::State& state)
{
    PictBenchSetup& s = Setup();
    const std::string path = s.temp.Path("encoded8.pct");
    for (auto _ : state)
        if (!vl::bench::WriteBenchFile(s.colour, kFileTypePict, kCubeReduction, path))
            state.SkipWithError("the picture was not written");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}
void PpmtopictEncode(benchmark::State& state)
{
    PictBenchSetup& s = Setup();
    Peer(state, "ppmtopict " + Quote(s.cubePpm) + " > " + Quote(s.temp.Path("netpbm.pct")),
         "ppmtopict failed (netpbm installed?)");
}

BENCHMARK(PictDecodeMagicksFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PictDecodeOurFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MagickPictDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PictEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MagickPictEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PictEncode8Bit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PpmtopictEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
