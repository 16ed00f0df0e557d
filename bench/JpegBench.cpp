// The JPEG codec beside libjpeg-turbo's own tools on the same 25-megapixel
// picture at quality 75 in the same run: decoding a JPEG file into the tiled
// memory (opening, allocating, decoding band by band, converting YCbCr to
// RGB ourselves) against djpeg turning it into a PPM, and encoding the
// picture from the tiled memory into a JPEG file against cjpeg turning the
// PPM into one. Both sides use the same library for the coding itself, so
// the difference is our glue: the goal is at most 1.2 times the tool's time
// each way. bench/jpeg_peers.sh times the tools alone.
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_JpegBench
//
// Measured on the 8-core development machine (RelWithDebInfo, medians of 5,
// other builds running: load average 19 to 21), ours against the tool in
// the same run:
//   decode  339 to 401 ms against 260 to 450 ms   0.75x to 1.55x
//   encode   95 to 109 ms against 195 to 210 ms   about 0.5x
// With the YCbCr to RGB step sixteen pixels at a time (SSSE3) and the tiled
// memory's pages from a huge-page pool, left uncleared where the decoder
// writes them whole (Release, load average about 20, medians of 5 in the
// same run):
//   before  decode 348 ms against djpeg 328 ms    1.06x
//   after   decode 130 ms against djpeg 293 ms    0.44x
// and as whole processes (bench/tools/OpenSaveDriver.cpp opening the
// 25-megapixel JPEG against `djpeg -rgb -ppm` into a file, 5 paired runs,
// median of the ratios): before 3.44x, after 0.85x; peak 80 MB.
//
// Then the library's colour step itself was replaced by ours (its
// method pointer set after jpeg_start_decompress): the three upsampled
// planes become RGB rows in one pass, 32 pixels a step with AVX2, where the
// library interleaved the YCbCr samples a byte at a time (a fifth of the
// decode) for our second pass to convert. Release, load average 4: decode
// 67.7 ms against djpeg 183 ms (medians of 5); whole processes
// (bench/open_save_peers.sh's picture, 7 interleaved runs, medians, load 5)
// before 94 ms (1.48x djpeg), after 71 ms against 65 ms (1.13x), and
// 1.09x with both held to one processor; with the band buffer's memory
// put in at once (one call instead of 144 faults) 63 ms against 58 ms
// (1.12x; before 84 ms, 1.49x) in a later run. Of the rest, about 10 ms is the
// process start-up before main (shared libraries and relocations; djpeg's
// is about 3 ms), about 4 ms copying bands into tiles and 3 ms filling
// the parts of tiles a band does not cover.
//
// Before those changes, decoding spent about 40 % of its time in the tiled memory giving the
// picture fresh pages (clearing them, and the page faults of new memory),
// as the BMP decode does; the library's decoding and our YCbCr to RGB
// conversion share most of the rest. djpeg pays none of that: it writes
// into the page cache. cjpeg reads a 75 MB PPM first, which is why our
// encode from memory comes out ahead.
#include <benchmark/benchmark.h>

#include "bench/CodecBenchSupport.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/codec/CodecFrame.h"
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

bool Run(const std::string& command) { return std::system(("{ " + command + "; } 2>/dev/null").c_str()) == 0; }

constexpr int kWidth = vl::bench::kPictureWidth;
constexpr int kHeight = vl::bench::kPictureHeight;

// The tiled memory with room for two pictures, the frame, the picture in an
// image and the files the peers and we start from, made once.
struct JpegBenchSetup {
    vl::bench::CodecBenchEngine engine{"vljpegbench."};
    vl::test::TempFolder& temp = engine.temp;
    ImageDescriptorRecord* picture = nullptr;
    std::string ppm;
    std::string jpeg;

    JpegBenchSetup()
    {
        ppm = temp.Path("picture.ppm");
        picture = vl::bench::MakeBenchPictureAndPpm(ppm);
        jpeg = temp.Path("picture.jpg");
        Run("cjpeg -quality 75 '" + ppm + "' > '" + jpeg + "'");
    }
};

JpegBenchSetup& Setup()
{
    static JpegBenchSetup setup;
    return setup;
}

void JpegDecode(benchmark::State& state)
{
    JpegBenchSetup& s = Setup();
    for (auto _ : state)
        if (!vl::bench::ReadBenchFile(s.jpeg, kFileTypeJpeg))
            state.SkipWithError("the picture did not read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

void JpegEncode(benchmark::State& state)
{
    JpegBenchSetup& s = Setup();
    const std::string out = s.temp.Path("ours.jpg");
    for (auto _ : state)
        if (!vl::bench::WriteBenchFile(s.picture, kFileTypeJpeg, 75 << 16, out))
            state.SkipWithError("the picture was not written");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

void DjpegDecode(benchmark::State& state)
{
    JpegBenchSetup& s = Setup();
    const std::string out = s.temp.Path("peer.ppm");
    for (auto _ : state)
        if (!Run("djpeg -rgb -ppm '" + s.jpeg + "' > '" + out + "'"))
            state.SkipWithError("djpeg failed (libjpeg-turbo-progs installed?)");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

void CjpegEncode(benchmark::State& state)
{
    JpegBenchSetup& s = Setup();
    const std::string out = s.temp.Path("peer.jpg");
    for (auto _ : state)
        if (!Run("cjpeg -baseline -quality 75 '" + s.ppm + "' > '" + out + "'"))
            state.SkipWithError("cjpeg failed (libjpeg-turbo-progs installed?)");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

BENCHMARK(JpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DjpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JpegEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CjpegEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
