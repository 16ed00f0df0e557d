// Identifying files that are no pictures: a 100 MiB file of zeros (what
// some file systems leave after a crash), named without an extension so
// that every reader of the fallback order looks at it. The goal: refused in
// under 0.2 s (the PICT probe once walked it two bytes a read: 78 s).
//
//   build with -DVL_BENCH=ON, run build/bench/bench_ProbeBench
//
// Measured on the 8-core development machine (release build, other builds
// running, load average 13): 100 MiB of zeros refused in 1.0 ms (0.7 ms of
// CPU).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "model/FileTypeCodes.h"
#include "formats/ImageEntry.h"
#include "platform/testsupport/TempFolder.h"

namespace {

void BM_IdentifyHundredMebibytesOfZeros(benchmark::State& state)
{
    vl::test::TempFolder folder("vlprobe.");
    const std::string path = folder.Path("zeros");
    {
        std::ofstream make(path);
    }
    if (::truncate(path.c_str(), 100 << 20) != 0) {
        state.SkipWithError("the file of zeros cannot be made");
        return;
    }
    for (auto _ : state) {
        ImageEntry entry(path.c_str());
        if (entry.IdentifyFile() != 0 || entry.GetFileType() != kFileTypeUnknown)
            state.SkipWithError("the file of zeros was taken for a picture");
    }
}
BENCHMARK(BM_IdentifyHundredMebibytesOfZeros)->Unit(benchmark::kMillisecond);

} // namespace
