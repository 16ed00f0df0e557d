// The EPS writer beside netpbm's pnmtops on the same 25-megapixel RGB
// picture in the same run: our hexadecimal EPS written from the tiled
// memory (red, green, blue and grey rows) against pnmtops writing its
// hexadecimal PostScript from the PPM. The goal: at most half pnmtops'
// time.
//
//   build with -DVL_BENCH=ON (and the tests), run
//   VL_BIN_DIR=build/bin build/bench/bench_EpsBench
//
// Measured on the 8-core development machine (RelWithDebInfo, other builds
// running: load average 17), medians of 3, ours against pnmtops in the same
// run (ours writes a fourth, grey row per image row):
//   EPS encode, hex     316 ms against 1049 ms   0.30x
#include <benchmark/benchmark.h>

#include "bench/CodecBenchSupport.h"

#include <string>

#include "formats/testsupport/CodecTestSupport.h"
#include "model/FileTypeCodes.h"
#include "platform/testsupport/ProgramResources.h"
#include "services/EngineServices.h"

namespace {

using vl::test::Quote;

// The tiled memory with room for the picture, the frame, the picture in an
// image and the PPM pnmtops starts from; the PostScript texts from the
// resource library built beside the program.
struct EpsBenchSetup {
    vl::bench::CodecBenchEngine engine{"vlepsbench.", 6000, 12000};
    vl::test::TempFolder& temp = engine.temp;
    ImageDescriptorRecord* colour = nullptr;
    std::string ppm;

    EpsBenchSetup()
    {
        InitEngineServices(vl::test::LoadProgramResources(), "Velluna", "");
        ppm = temp.Path("picture.ppm");
        colour = vl::bench::MakeBenchPictureAndPpm(ppm);
    }
};

EpsBenchSetup& Setup()
{
    static EpsBenchSetup setup;
    return setup;
}

void EpsEncodeHex(benchmark::State& state)
{
    EpsBenchSetup& s = Setup();
    vl::bench::TimeBenchWrite(state, s.colour, kFileTypeEps, s.temp.Path("ours.eps"), 3);
}

void PnmtopsEncodeHex(benchmark::State& state)
{
    EpsBenchSetup& s = Setup();
    vl::bench::TimePeerCommand(state,
                               "pnmtops -equalpixels -noturn " + Quote(s.ppm) + " > " + Quote(s.temp.Path("peer.ps")),
                               3, "pnmtops failed (netpbm installed?)");
}

BENCHMARK(EpsEncodeHex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PnmtopsEncodeHex)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
