// Photo-page pictures.
//
// Screen picture: a 6000 x 4000 RGB TIFF (uncompressed, made by ImageMagick)
// opened through its journal and held at 320 pixels (the reduction walk of
// the picture), beside `vipsthumbnail --size 320` making a thumbnail of the
// same file. Goal: at most 1.5x vipsthumbnail.
//
// Panning: a frame filling a 512 x 512 page whose picture is zoomed past
// the frame, panned by a pixel and redrawn (the visible part copied from
// the display copy into the page). Goal: under 16 ms a frame.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_TemplateImageBench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/OperationBenchEngine.h"
#include "formats/ImageEntry.h"
#include "formats/codec/CodecFrame.h"
#include "imagedoc/JournalDocument.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "platform/testsupport/TempFolder.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "templates/PictureFrameShape.h"
#include "templates/TemplateDatabase.h"
#include "templates/TmplImage.h"
#include "templates/TmplRenderView.h"

namespace {

// The benchmark engine with the codecs.
struct Engine : vl::bench::OperationBenchEngine {
    static Engine& Get()
    {
        static Engine engine;
        return engine;
    }
    Engine() : OperationBenchEngine(141, 141)
    {
        SetReportErrorCodeHandler([](int16_t, int16_t) {});
        SetProgressWindowAllowed(0);
        InstallCodecFrame();
    }
};

// A TIFF of the size made by ImageMagick; empty when it could not be made.
std::string MakeTiff(int width, int height)
{
    const std::string path = Engine::Get().Path("picture-" + std::to_string(width) + ".tif");
    const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                " plasma:fractal -seed 7 -depth 8 -type TrueColor -compress None '" + path +
                                "' 2> /dev/null";
    return std::system(command.c_str()) == 0 ? path : std::string();
}

std::unique_ptr<ITmplImage> ScreenPicture(const std::string& path)
{
    ImageEntry entry(path.c_str());
    if (entry.IdentifyFile() == 0)
        return nullptr;
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromEntry(&entry));
    if (journal == nullptr || journal->LoadImageAndReplay(nullptr, 0, nullptr) != 0)
        return nullptr;
    auto picture = std::make_unique<ITmplImage>(journal.get(), 72, 72);
    return picture->GetStatus() == 0 ? std::move(picture) : nullptr;
}

double g_oursMilliseconds = 0;

void BM_ScreenPictureOfLargeTiff(benchmark::State& state)
{
    Engine::Get();
    static const std::string path = MakeTiff(6000, 4000);
    if (path.empty()) {
        state.SkipWithError("ImageMagick could not make the TIFF");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<ITmplImage> picture = ScreenPicture(path);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (picture == nullptr || picture->Width() != 320) {
            state.SkipWithError("the picture did not load");
            return;
        }
    }
    g_oursMilliseconds = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScreenPictureOfLargeTiff)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VipsThumbnailOfLargeTiff(benchmark::State& state)
{
    Engine::Get();
    static const std::string path = MakeTiff(6000, 4000);
    if (path.empty() || std::system("command -v vipsthumbnail > /dev/null") != 0) {
        state.SkipWithError("vipsthumbnail or the TIFF is missing");
        return;
    }
    const std::string out = Engine::Get().Path("thumb.ppm");
    const std::string command = "vipsthumbnail --size 320 -o '" + out + "' '" + path + "'";
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double peer = total / static_cast<double>(state.iterations());
    if (g_oursMilliseconds > 0 && peer > 0)
        state.counters["ours_over_vips"] = g_oursMilliseconds / peer;
}
BENCHMARK(BM_VipsThumbnailOfLargeTiff)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PanPictureOn512Page(benchmark::State& state)
{
    Engine::Get();
    static const std::string path = MakeTiff(2000, 1500);
    std::unique_ptr<ITmplImage> picture = path.empty() ? nullptr : ScreenPicture(path);
    if (picture == nullptr) {
        state.SkipWithError("the picture did not load");
        return;
    }
    ITmplRenderView view(72, 72);
    TemplateDatabase page(&view, 512, 512);
    view.SetTemplateDatabase(&page);
    view.SetOwnsDatabase(0);
    auto* frame = new RectFilledShape();
    frame->SetRect(ShortRect(0, 0, 512, 512));
    page.AddItem(frame);
    frame->SetImage(picture.release(), 1);
    frame->SetPlacedRect(ShortRect(-100, -40, 800, 635)); // zoomed past the frame
    frame->Draw(nullptr);
    int step = 0;
    for (auto _ : state) {
        const int16_t dx = static_cast<int16_t>(step++ % 100);
        frame->BeginPan(ShortPoint(200, 200));
        frame->Pan(ShortPoint(static_cast<int16_t>(200 + (dx < 50 ? dx : 100 - dx)), 200));
    }
}
BENCHMARK(BM_PanPictureOn512Page)->Unit(benchmark::kMillisecond);

} // namespace

// Recorded run (release build, 8-core machine busy with other builds, load
// average 17):
//   BM_ScreenPictureOfLargeTiff      184 ms
//   BM_VipsThumbnailOfLargeTiff     1520 ms   ours_over_vips 0.12
//   BM_PanPictureOn512Page          0.21 ms a frame
