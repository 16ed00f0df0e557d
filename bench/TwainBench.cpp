// A letter page in colour at 300 dpi from SANE's test device acquired into a
// new image as the Acquire command does (manager and source opened, the
// transfer-ready event taken from the message loop, every memory block
// written into the tiled image, the image handed on, all closed again),
// beside scanimage with the same settings writing its picture nowhere, in
// the same run (target: within 1.2 times scanimage's time).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "acquire/TwainSession.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "model/ImagingAppServices.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/SaneTestConfig.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/User.h"
#include "services/EngineServices.h"

namespace {

using vl::test::SaneTestConfig;

std::unique_ptr<SaneTestConfig> LetterConfig()
{
    return std::make_unique<SaneTestConfig>(std::initializer_list<std::pair<std::string, std::string>>{
        {"mode", "Color"},
        {"resolution", "300.0"},
        {"test-picture", "\"Color pattern\""},
        {"br_x", "215.9"},
        {"br_y", "279.4"}});
}

// The services an acquisition hands its image to: taken, and let go again
// (an image no document adopts is freed by the transfer).
class TakingServices : public ImagingAppServices {
public:
    int OpenNewImageDocument(ImageDescriptorRecord* image, int32_t) override
    {
        if (image == nullptr)
            return 0;
        pixels = static_cast<int64_t>(image->width) * image->height;
        return 1;
    }
    int64_t pixels = 0;
};

// The tiled memory, large enough to hold the page without spilling.
struct BenchEngine {
    vl::test::TempFolder folder{"vltwainbench."};
    std::string spillFolder;
    std::unique_ptr<TmmSpillFiles> spill;
    bool started = false;
    BenchEngine()
    {
        spillFolder = folder.Folder() + "spill";
        std::filesystem::create_directories(spillFolder);
        const uint32_t reserve = 0;
        spill = std::make_unique<TmmFolderSpillFiles>(&spillFolder, &reserve, 1, "spill.tmp");
        TiledMemorySettings settings;
        settings.maxMemoryKB = 2048 * kTmmPageKB;
        settings.spillFileKB[0] = 2048 * kTmmPageKB;
        settings.spillFiles = spill.get();
        started = StartTiledMemory(settings) >= 0 && PrepareRegionWorkArea() >= 0;
        InitImageRegistry();
    }
    ~BenchEngine()
    {
        FreeImageRegistry();
        ReleaseRegionWorkArea();
        StopTiledMemory();
        TmmSetSpillFiles(nullptr);
    }
};

void BM_LetterColourAcquiredIntoANewImage(benchmark::State& state)
{
    auto config = LetterConfig();
    if (!SaneTestConfig::LibraryPresent()) {
        state.SkipWithError("libsane is not installed");
        return;
    }
    BenchEngine engine;
    TakingServices services;
    HWND window = vl::test::MakeOwnerWindow("TwainBench", 0, 0, 200, 100);
    InitTwainIdentity(window, "TwainBench");
    TwainAcquireOptions options{0, 0, 0};
    SetTwainAcquireOptions(&options);
    for (auto _ : state) {
        services.pixels = 0;
        if (!engine.started || RunTwainAcquire(0, nullptr) == 0) {
            state.SkipWithError("the acquisition could not start");
            break;
        }
        MSG msg{};
        while (IsTwainManagerOpen() != 0 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (ProcessTwainEvent(&msg) == 0) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
        if (services.pixels == 0) {
            state.SkipWithError("no image came");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * services.pixels * 3);
    CloseTwainSession();
    DestroyWindow(window);
}
BENCHMARK(BM_LetterColourAcquiredIntoANewImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LetterColourWithScanimage(benchmark::State& state)
{
    auto config = LetterConfig();
    if (std::system("command -v scanimage >/dev/null 2>&1") != 0) {
        state.SkipWithError("scanimage is not installed");
        return;
    }
    for (auto _ : state) {
        if (std::system("scanimage -d test --format=pnm > /dev/null 2>&1") != 0) {
            state.SkipWithError("scanimage failed");
            break;
        }
    }
}
BENCHMARK(BM_LetterColourWithScanimage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
