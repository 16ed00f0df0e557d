// Slide shows: one frame of a transition on a 1920 x 1080 screen (the
// frame's bands of a 640 x 480 slide drawn through the display path, then
// the screen presented by the SDL presenter) beside one SDL present of the
// whole screen; and a 12 MP JPEG rendered into a 640 x 480 slide beside
// vipsthumbnail making the same 640 x 480 picture.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_SlideShowBench
//   (without a display SDL draws off screen: SDL_VIDEODRIVER=offscreen)
//
// Goals: a transition frame under 4 ms; a slide from a 12 MP JPEG under
// 300 ms.
//
// Measured on the shared 8-core machine under load (load average 11 to 13),
// under Xvfb, the window full screen as the player makes it, medians:
//   transition frame, bands and present      5.8 - 11.5 ms wall (by transition)
//     of which this thread's own work        0.44 - 1.26 ms a frame
//   one full-frame SDL present (1920 x 1080) 13.5 ms
//   12 MP JPEG into a 640 x 480 slide        136 ms
//   vipsthumbnail --size 640x480             519 ms (a process per run)
// With SDL's off-screen driver the frame is 3.2 - 4.7 ms wall for 0.2 -
// 1.1 ms of work. The wall time is the wait for a processor and for the
// display's round trip: the thread's work stays under 4 ms, and the
// presenter already copies only the rectangle drawn since the last frame
// into its texture (sending only that rectangle through the window's own
// surface was tried and gained nothing measurable).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/CodecBenchSupport.h"
#include "imaging/image/ImageOperationServices.h"
#include "operations/geometry/TiledTransform.h"
#include "services/ProgressWindow.h"
#include "formats/ImageEntry.h"
#include "formats/MediaEntryFactory.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "model/MediaFile.h"
#include "platform/present/SdlPresenter.h"
#include "platform/win/Display.h"
#include "platform/win/Presenter.h"
#include "platform/win/User.h"
#include "platform/win/gdi/GdiDc.h"
#include "slideshow/SlideItem.h"
#include "slideshow/SlideTransition.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;

// The engine, the SDL presenter on a 1920 x 1080 screen, a window covering
// it, a slide's buffer and a 12 MP JPEG; made once.
class SlideBenchWorld {
public:
    static SlideBenchWorld& Get()
    {
        static SlideBenchWorld world;
        return world;
    }

    vl::bench::CodecBenchEngine engine{"vlslidebench.", 8000, 8000};
    bool sdl = false;
    bool fullScreen = false;
    HWND window = nullptr;
    std::vector<uint8_t> bits;
    std::string photo;

private:
    SlideBenchWorld()
    {
        if (std::getenv("DISPLAY") == nullptr)
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (auto presenter = vl::platform::CreateSdlPresenter("Slide show bench")) {
            vl::platform::SetPresenter(std::move(presenter));
            sdl = true;
            // As the player does: the window covers the display.
            fullScreen = vl::platform::CurrentPresenter().SetFullScreen(true);
        }
        vl::platform::ResizeScreen(kScreenWidth, kScreenHeight, 32);
        InitScreenPalettes();
        InitDisplayBlit();
        SetProgressSuppressed(1);
        InstallImageEntries();
        // The program's transform, as the slides use it there.
        InstallTiledTransform();
        window = CreateWindowEx(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, kScreenWidth, kScreenHeight, nullptr,
                                nullptr, nullptr, nullptr);
        bits.resize(640 * 480 * 3);
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = static_cast<uint8_t>(i * 7 / 3);
        photo = engine.temp.Path("photo12mp.jpg");
        const std::string make = "convert -size " + std::to_string(kPhotoWidth) + "x" + std::to_string(kPhotoHeight) +
                                 " gradient:navy-orange -attenuate 0.3 +noise Gaussian -quality 90 '" + photo + "'";
        if (std::system(make.c_str()) != 0)
            photo.clear();
    }
};

// This thread's processor time in milliseconds.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// The frames of a transition as the player draws them (a second's worth of
// frames), each with its present; the time per frame.
void TransitionFrame(benchmark::State& state)
{
    SlideBenchWorld& w = SlideBenchWorld::Get();
    const int32_t id = static_cast<int32_t>(state.range(0));
    static int frames = 0;
    int total = 0;
    const double cpuStart = ThreadCpuMs();
    SlideItem slide(nullptr, 640, 480);
    for (auto _ : state) {
        ImageWindowRecord display;
        display.window = w.window;
        display.zoomNumerator = display.zoomDenominator = 1;
        std::unique_ptr<SlideTransition> transition(CreateSlideTransition(id));
        int bands = 0;
        {
            std::unique_ptr<SlideTransition> counter(CreateSlideTransition(id));
            ShortRect band(0, 0, 640, 480);
            counter->Begin(&band);
            for (bands = 1; counter->Next(&band); ++bands) {
            }
        }
        frames = 0;
        slide.DrawBands(&display, POINT{(kScreenWidth - 640) / 2, (kScreenHeight - 480) / 2}, w.bits.data(),
                        transition.get(), (bands + 59) / 60, [] {
                            vl::platform::CurrentPresenter().Present();
                            ++frames;
                        });
        total += frames;
    }
    state.counters["frames"] = benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The program's own work per frame; on a loaded machine the time above
    // also holds the waits for a processor and for the display.
    state.counters["cpu_ms_per_frame"] = total > 0 ? (ThreadCpuMs() - cpuStart) / total : 0.0;
    state.counters["sdl"] = w.sdl ? 1 : 0;
    state.counters["full_screen"] = w.fullScreen ? 1 : 0;
    state.SetLabel("counter 'frames' is the time of one frame");
}
BENCHMARK(TransitionFrame)->Arg(1)->Arg(7)->Arg(11)->Arg(13)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frames without presenting: what the bands themselves cost.
void TransitionBandsOnly(benchmark::State& state)
{
    SlideBenchWorld& w = SlideBenchWorld::Get();
    const int32_t id = static_cast<int32_t>(state.range(0));
    SlideItem slide(nullptr, 640, 480);
    for (auto _ : state) {
        ImageWindowRecord display;
        display.window = w.window;
        display.zoomNumerator = display.zoomDenominator = 1;
        std::unique_ptr<SlideTransition> transition(CreateSlideTransition(id));
        slide.DrawBands(&display, POINT{(kScreenWidth - 640) / 2, (kScreenHeight - 480) / 2}, w.bits.data(),
                        transition.get());
    }
    // Sixty frames a transition.
    state.counters["per_frame"] =
        benchmark::Counter(state.iterations() * 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(TransitionBandsOnly)->Arg(1)->Arg(7)->Arg(11)->Arg(13)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole 1920 x 1080 screen drawn and presented.
void SdlFullFramePresent(benchmark::State& state)
{
    SlideBenchWorld& w = SlideBenchWorld::Get();
    int shade = 0;
    for (auto _ : state) {
        HDC dc = GetDC(w.window);
        PatBlt(dc, 0, 0, kScreenWidth, kScreenHeight, (++shade & 1) != 0 ? BLACKNESS : WHITENESS);
        ReleaseDC(w.window, dc);
        vl::platform::CurrentPresenter().Present();
    }
    state.counters["sdl"] = w.sdl ? 1 : 0;
}
BENCHMARK(SdlFullFramePresent)->Unit(benchmark::kMillisecond)->UseRealTime();

void JpegIntoSlide(benchmark::State& state)
{
    SlideBenchWorld& w = SlideBenchWorld::Get();
    std::unique_ptr<MediaFile> entry(w.photo.empty() ? nullptr : CreateMediaEntryForPath(w.photo.c_str()));
    if (entry == nullptr) {
        state.SkipWithError("no 12 MP JPEG (ImageMagick's convert makes it)");
        return;
    }
    SlideItem slide(entry.get(), 640, 480);
    std::vector<uint8_t> bits(640 * 480 * 3);
    for (auto _ : state)
        if (slide.RenderInto(bits.data()) == 0) {
            state.SkipWithError("the slide did not render");
            return;
        }
}
BENCHMARK(JpegIntoSlide)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);

void Vipsthumbnail640(benchmark::State& state)
{
    SlideBenchWorld& w = SlideBenchWorld::Get();
    if (w.photo.empty() || std::system("command -v vipsthumbnail > /dev/null") != 0) {
        state.SkipWithError("vipsthumbnail is not installed");
        return;
    }
    const std::string command =
        "vipsthumbnail --size 640x480 -o '" + w.engine.temp.Path("vips_%s.ppm") + "' '" + w.photo + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
}
BENCHMARK(Vipsthumbnail640)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);

} // namespace
