// Movie playback beside ffmpeg in the same run: every frame of a 640 x 480
// Motion-JPEG movie (ffmpeg's test picture, 100 frames) decoded by the
// movie reader and drawn 1:1 into a 640 x 480 bitmap as the video window
// draws it, against `ffmpeg -threads 1` decoding the same frames to nothing.
// The goal is at most 1.0x ffmpeg's time, and well inside a 33 ms frame.
// ffmpeg's figure includes its process start (a few tens of milliseconds),
// which the 100 frames make small.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_MoviePlaybackBench
#include <benchmark/benchmark.h>

#include <chrono>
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
            BITMAPINFOHEADER header{};
            std::memcpy(&header, dib, sizeof header);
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
    state.counters["ms_per_frame"] = benchmark::Counter(static_cast<double>(count) * 1000.0,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}
BENCHMARK(BM_DecodeAndDrawMotionJpeg)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FfmpegSingleThreadedDecode(benchmark::State& state)
{
    if (!Movie().ready) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    const std::string command = "ffmpeg -loglevel error -threads 1 -i " + Movie().path + " -f null - 2>/dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["frames"] = kFrames;
}
BENCHMARK(BM_FfmpegSingleThreadedDecode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
