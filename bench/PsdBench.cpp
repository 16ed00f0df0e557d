// The PSD codec beside ImageMagick on the same 25-megapixel RGB picture in
// the same run, ImageMagick single-threaded (MAGICK_THREAD_LIMIT=1) and
// called by name: decoding ImageMagick's raw and PackBits files into the
// tiled memory against ImageMagick decoding the raw file to PPM, and
// encoding from the tiled memory against ImageMagick encoding the PPM. The
// goal: both at most half ImageMagick's time.
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_PsdBench
//
// Measured on the 8-core development machine (RelWithDebInfo, other builds
// running: load average 13), medians of 3, ours against ImageMagick 6
// (Q16) in the same run:
//   PSD decode, raw     204 ms against 3157 ms   0.06x
//   PSD decode, packed  257 ms                   0.08x
//   PSD encode          184 ms against 1480 ms   0.12x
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

using vl::test::Quote;
using vl::test::RunCommand;

constexpr const char* kMagick = "MAGICK_THREAD_LIMIT=1 convert-im6.q16";

// The tiled memory with room for the picture and a read, the frame, the
// colour picture in an image and the files every side starts from.
struct PsdBenchSetup {
    vl::bench::CodecBenchEngine engine{"vlpsdbench.", 6000, 12000};
    vl::test::TempFolder& temp = engine.temp;
    ImageDescriptorRecord* colour = nullptr;
    std::string ppm;
    std::string raw;
    std::string packed;

    PsdBenchSetup()
    {
        ppm = temp.Path("picture.ppm");
        colour = vl::bench::MakeBenchPictureAndPpm(ppm);
        raw = temp.Path("picture.psd");
        packed = temp.Path("packed.psd");
        RunCommand(std::string(kMagick) + " " + Quote(ppm) + " -depth 8 -compress None " + Quote(raw));
        RunCommand(std::string(kMagick) + " " + Quote(ppm) + " -depth 8 -compress RLE " + Quote(packed));
    }
};

PsdBenchSetup& Setup()
{
    static PsdBenchSetup setup;
    return setup;
}

void Decode(benchmark::State& state, int16_t fileType, const std::string& path, int bytesPerPixel)
{
    vl::bench::TimeBenchRead(state, fileType, path, bytesPerPixel);
}

void Encode(benchmark::State& state, ImageDescriptorRecord* picture, int16_t fileType, const std::string& path,
            int bytesPerPixel)
{
    vl::bench::TimeBenchWrite(state, picture, fileType, path, bytesPerPixel);
}

void Peer(benchmark::State& state, const std::string& command, int bytesPerPixel)
{
    vl::bench::TimePeerCommand(state, command, bytesPerPixel, "ImageMagick failed (convert-im6.q16 installed?)");
}

void PsdDecodeRaw(benchmark::State& state) { Decode(state, kFileTypePsd, Setup().raw, 3); }
void PsdDecodePacked(benchmark::State& state) { Decode(state, kFileTypePsd, Setup().packed, 3); }
void MagickPsdDecode(benchmark::State& state)
{
    PsdBenchSetup& s = Setup();
    Peer(state, std::string(kMagick) + " " + Quote(s.raw) + " " + Quote(s.temp.Path("peer.ppm")), 3);
}
void PsdEncode(benchmark::State& state)
{
    PsdBenchSetup& s = Setup();
    Encode(state, s.colour, kFileTypePsd, s.temp.Path("ours.psd"), 3);
}
void MagickPsdEncode(benchmark::State& state)
{
    PsdBenchSetup& s = Setup();
    Peer(state,
         std::string(kMagick) + " " + Quote(s.ppm) + " -depth 8 -compress None " + Quote(s.temp.Path("peer.psd")), 3);
}

BENCHMARK(PsdDecodeRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PsdDecodePacked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MagickPsdDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PsdEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MagickPsdEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
