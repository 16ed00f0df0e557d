// The Photo CD reader beside ffmpeg's decoder on the same 100 image packs
// at Base (768 x 512): ours through the reader's callbacks (open, every
// row in bands, close) against `ffmpeg -i x.pcd -f null -` for each file.
// Goal: at most ffmpeg's time (1.0x).
//
//   build/bench/bench_PhotoCdBench                 both sides as benchmarks
//   bench/photocd_peers.sh                         the same under hyperfine:
//       bench_PhotoCdBench --write-packs DIR 100   makes the packs
//       bench_PhotoCdBench --decode DIR/*.pcd      decodes them once
//
// Recorded at the end of this file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/codec/PhotoCdCodec.h"
#include "formats/tests/PhotoCdTestSupport.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/PhotoCdReader.h"
#include "platform/testsupport/TempFolder.h"

namespace {

constexpr int kPacks = 100;

// Decodes one pack at Base; the sum of its bytes, or -1.
long DecodeBase(const std::string& path, std::vector<uint8_t>& rows)
{
    SetPhotoCdResolution(kPhotoCdBase);
    ImageDescriptorRecord record;
    std::snprintf(record.path, sizeof record.path, "%s", path.c_str());
    ImageCodecContext c;
    c.record = &record;
    if (BeginPhotoCdRead(&c) != 0)
        return -1;
    const int width = c.image.width;
    const int height = c.image.height;
    rows.resize(static_cast<size_t>(width) * 3 * 64);
    long sum = 0;
    for (int top = 0; top < height; top += 64) {
        c.rows = rows.data();
        c.bandRows = static_cast<int16_t>(std::min(64, height - top));
        if (ReadPhotoCdRows(&c) != c.bandRows) {
            EndPhotoCdRead(&c);
            return -1;
        }
        sum += rows[0];
    }
    EndPhotoCdRead(&c);
    return sum;
}

std::vector<std::string> WritePacks(const std::string& folder, int count)
{
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG%04d.PCD", i + 1);
        const std::string path = folder + "/" + name;
        // Exactly Base's end: ffmpeg reads such a file at Base.
        vl::test::WritePcdFile(path, vl::test::MakePcdPack(static_cast<uint32_t>(i + 1)).bytes);
        paths.push_back(path);
    }
    return paths;
}

struct PackSet {
    vl::test::TempFolder temp{"vlpcdbench."};
    std::vector<std::string> paths = WritePacks(temp.Root(), kPacks);
};

PackSet& Packs()
{
    static PackSet set;
    return set;
}

void BM_OursBase100Packs(benchmark::State& state)
{
    std::vector<uint8_t> rows;
    for (auto _ : state) {
        long sum = 0;
        for (const std::string& path : Packs().paths) {
            const long one = DecodeBase(path, rows);
            if (one < 0) {
                state.SkipWithError("a pack did not decode");
                return;
            }
            sum += one;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_OursBase100Packs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FfmpegBase100Packs(benchmark::State& state)
{
    std::string command = "for f in";
    for (const std::string& path : Packs().paths)
        command += " '" + path + "'";
    command += "; do ffmpeg -v error -i \"$f\" -f null - || exit 1; done";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed (installed?)");
            return;
        }
    }
}
BENCHMARK(BM_FfmpegBase100Packs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--write-packs") == 0) {
        WritePacks(argv[2], std::atoi(argv[3]));
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--decode") == 0) {
        std::vector<uint8_t> rows;
        for (int i = 2; i < argc; ++i)
            if (DecodeBase(argv[i], rows) < 0) {
                std::fprintf(stderr, "%s did not decode\n", argv[i]);
                return 1;
            }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Recorded run (Release, this shared 8-core machine with other builds
// running), the two sides in the same run:
// load average 17 to 19, 100 packs each:
//   BM_OursBase100Packs     4083 ms  (41 ms a pack, one process)
//   BM_FfmpegBase100Packs  88829 ms  (888 ms a pack, one process a pack)
//   ours against ffmpeg     0.05x    (goal 1.0x: met)
// Most of ffmpeg's time at this load is its start (loading its libraries);
// ours goes to the colour step (the matrix in 64-bit fixed point and the
// tone table, per pixel) and reading the 576 KB of planes.
