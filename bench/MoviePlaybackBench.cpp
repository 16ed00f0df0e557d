// Movie playback beside ffmpeg in the same run: every frame of a 640 x 480
// Motion-JPEG movie (ffmpeg's test picture, 100 frames) decoded by the
// movie reader and drawn 1:1 into a 640 x 480 bitmap as the video window
// draws it, against `ffmpeg -threads 1` decoding the same frames to nothing.
// The goal is at most 1.0x ffmpeg's time, and well inside a 33 ms frame.
//
// Measured on the shared 8-core development machine (Release, load 4 to
// 10, other builds running), CPU time a frame over two runs: decoding 0.55
// and 0.78 ms; decoding and copying at the picture's size (the video
// window's usual case) 0.60 and 0.89 ms; decoding and stretching 0.78 and
// 1.24 ms; ffmpeg 0.96 and 0.76 ms. Against ffmpeg in the same run: copying
// 0.63x and 1.17x, stretching 0.81x and 1.6x; the machine's load moves the
// figures more than the difference. Every case is 25 times inside a frame of
// a 30 fps movie.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_MoviePlaybackBench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/testsupport/TempFolder.h"
#include "platform/win/AviFile.h"
#include "platform/win/gdi/Gdi.h"

namespace {

constexpr int kFrames = 100;

struct PlaybackMovie {
    vl::test::TempFolder folder{"vlplaybench."};
    std::string path;
    bool ready = false;

    PlaybackMovie()
    {
        path = folder.Path("movie.avi");
        ready = std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=640x480:rate=30 -frames:v " +
                             std::to_string(kFrames) + " -c:v mjpeg -q:v 3 " + path)
                                .c_str()) == 0;
    }
};

PlaybackMovie& Movie()
{
    static PlaybackMovie movie;
    return movie;
}

void BM_DecodeAndDrawMotionJpeg(benchmark::State& state)
{
    if (!Movie().ready) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    if (AVIFileOpenA(&file, Movie().path.c_str(), 0, nullptr) != AVIERR_OK ||
        AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) != AVIERR_OK) {
        state.SkipWithError("the movie did not open");
        return;
    }
    PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
    const LONG count = vl::platform::AviFrameCount(frames);
    // The video window's drawing target.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 640;
    info.bmiHeader.biHeight = 480;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    for (auto _ : state) {
        for (LONG i = 0; i < count; ++i) {
            const auto* dib = static_cast<const BYTE*>(AVIStreamGetFrame(frames, i));
            if (dib == nullptr) {
                state.SkipWithError("a frame did not decode");
                break;
            }
            if (state.range(0) == 0)
                continue;
            BITMAPINFOHEADER header{};
            std::memcpy(&header, dib, sizeof header);
            if (state.range(0) == 2)
                SetDIBitsToDevice(dc, 0, 0, 640, 480, 0, 0, 0, 480, dib + 40, reinterpret_cast<const BITMAPINFO*>(dib),
                                  DIB_RGB_COLORS);
            else
                StretchDIBits(dc, 0, 0, 640, 480, 0, 0, header.biWidth, header.biHeight, dib + 40,
                              reinterpret_cast<const BITMAPINFO*>(dib), DIB_RGB_COLORS, SRCCOPY);
        }
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
    AVIStreamGetFrameClose(frames);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
    state.counters["frames"] = static_cast<double>(count);
}
// Range 2: decoded and copied, as the video window draws a picture at its
// own size; range 1: decoded and stretched (the same size, through the
// stretching path the window takes at any other size); range 0: decoded only.
BENCHMARK(BM_DecodeAndDrawMotionJpeg)->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);

// ffmpeg's CPU time (its own -benchmark figure, user and system) decoding
// the movie 20 times over (range 20: 2,000 frames) or only its first frame
// (range 0: start-up and one frame, to be taken off the first figure). CPU
// time rather than wall time: the machine is shared.
void BM_FfmpegSingleThreadedDecode(benchmark::State& state)
{
    if (!Movie().ready) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    const int64_t loops = state.range(0);
    const std::string command = "ffmpeg -hide_banner -nostats -benchmark -threads 1 " +
                                (loops > 0 ? "-stream_loop " + std::to_string(loops - 1) + " " : std::string()) +
                                "-i " + Movie().path + (loops == 0 ? " -frames:v 1" : "") + " -f null - 2>&1";
    for (auto _ : state) {
        std::FILE* run = popen(command.c_str(), "r");
        if (run == nullptr) {
            state.SkipWithError("ffmpeg did not start");
            return;
        }
        std::string output;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, run) != nullptr)
            output += buffer;
        pclose(run);
        double user = 0, system = 0;
        const size_t at = output.find("utime=");
        if (at == std::string::npos || std::sscanf(output.c_str() + at, "utime=%lfs stime=%lfs", &user, &system) != 2) {
            state.SkipWithError("ffmpeg gave no figures");
            return;
        }
        state.SetIterationTime(user + system);
    }
    state.counters["frames"] = loops > 0 ? static_cast<double>(loops * kFrames) : 1.0;
}
BENCHMARK(BM_FfmpegSingleThreadedDecode)->Arg(20)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
