// Movie thumbnails beside ffmpegthumbnailer in the same run: the first
// frames of 1,000 small AVI files (half uncompressed 24-bit, half
// Motion-JPEG, 160 x 120) made into 96-pixel thumbnails by the movie
// entries, against `ffmpegthumbnailer -s 96` writing a PNG for each of the
// same files. The goal is at most twice the tool's time; ours runs inside
// the program while the tool starts a process per file, so the comparison
// is generous to us and mainly guards against a reader that reads more
// than the headers and one frame.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_AviThumbBench
//
// Measured on the 8-core development machine (Release, load average 17 to
// 18, other builds running): 1,000 thumbnails in 126 ms, against 940 s of
// wall time for ffmpegthumbnailer over the same files (about 0.9 s a
// process start, 1.4 s of its own CPU time in all).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testsupport/TempFolder.h"
#include "platform/win/Memory.h"
#include "slideshow/AviFileLibrary.h"
#include "slideshow/MediaFileEntries.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;

struct MovieSet {
    vl::test::TempFolder folder{"vlavibench."};
    std::vector<std::string> paths;
    bool ready = false;

    MovieSet()
    {
        const std::string raw = folder.Path("raw.avi");
        const std::string mjpeg = folder.Path("mjpeg.avi");
        const std::string source = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=1 -frames:v 1 ";
        if (std::system((source + "-c:v rawvideo -pix_fmt bgr24 " + raw).c_str()) != 0 ||
            std::system((source + "-c:v mjpeg " + mjpeg).c_str()) != 0)
            return;
        for (int i = 0; i < kFiles; ++i) {
            const std::string path = folder.Path("movie" + std::to_string(i) + ".avi");
            fs::copy_file(i % 2 == 0 ? raw : mjpeg, path, fs::copy_options::overwrite_existing);
            paths.push_back(path);
        }
        ready = true;
    }
};

MovieSet& Movies()
{
    static MovieSet set;
    return set;
}

void BM_MovieEntryThumbnails(benchmark::State& state)
{
    if (!Movies().ready) {
        state.SkipWithError("ffmpeg could not make the movies");
        return;
    }
    LoadAviFileLibrary();
    for (auto _ : state) {
        int made = 0;
        for (const std::string& path : Movies().paths) {
            MovieFileEntry entry(path.c_str());
            int16_t width = 0, rowBytes = 0, height = 0, depth = 0;
            if (HGLOBAL block = entry.GetThumbnailBits(&width, &rowBytes, &height, &depth)) {
                GlobalFree(block);
                ++made;
            }
        }
        if (made != kFiles)
            state.SkipWithError("a thumbnail was not made");
    }
    UnloadAviFileLibrary();
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_MovieEntryThumbnails)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Ffmpegthumbnailer(benchmark::State& state)
{
    if (!Movies().ready || std::system("command -v ffmpegthumbnailer > /dev/null") != 0) {
        state.SkipWithError("ffmpegthumbnailer or the movies are missing");
        return;
    }
    const std::string out = Movies().folder.Path("thumb.png");
    for (auto _ : state) {
        for (const std::string& path : Movies().paths)
            if (std::system(("ffmpegthumbnailer -s 96 -i " + path + " -o " + out + " 2>/dev/null").c_str()) != 0) {
                state.SkipWithError("ffmpegthumbnailer failed");
                return;
            }
    }
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_Ffmpegthumbnailer)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
