// The sample "Invert" filter module (acquire/tests/plugins, built with the
// tests) run by the plug-in host over a 25-megapixel RGB plane
// (5000 x 5000) in an image window: the record's bands moved out of and
// back into the tiled memory, the undo version taken first. The module is
// looked for in VL_PLUGIN_SAMPLES, else in tests/plugins/ of the build.
// bench/plugin_peers.sh runs this beside `vips invert` on the same picture
// (one thread each) and prints the ratio; the goal is at most 1.5.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_PluginBench
#include <benchmark/benchmark.h>

#include "bench/OperationBenchEngine.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "acquire/PluginHost.h"
#include "imaging/image/ImageWindows.h"
#include "model/UndoStore.h"

namespace {

constexpr int kSide = 5000;

std::string SampleFolder()
{
    if (const char* folder = std::getenv("VL_PLUGIN_SAMPLES"))
        return std::string(folder) + "/";
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
    path = path.substr(0, path.rfind('/'));  // bench/
    path = path.substr(0, path.rfind('/'));  // the build
    return path + "/tests/plugins/";
}

ImageWindowRecord* PictureWindow()
{
    static vl::bench::OperationBenchEngine engine(1400, 2000);
    static ImageWindowRecord* window = nullptr;
    if (window != nullptr)
        return window;
    ImageDescriptorRecord* image = vl::bench::NewRgbBenchImage(kSide, kSide);
    image->planes[0].selection = ShortRect(0, 0, kSide, kSide);
    std::vector<uint8_t> row(static_cast<size_t>(kSide) * 3);
    std::mt19937 random(42);
    std::ofstream out;
    if (const char* path = std::getenv("VL_PLUGIN_IMAGE")) {
        out.open(path, std::ios::binary);
        out << "P6\n" << kSide << ' ' << kSide << "\n255\n";
    }
    TmmSelectImage(image->planes[0].tmmImage);
    for (int y = 0; y < kSide; ++y) {
        vl::bench::NoisyGradientRow(random, y, kSide, kSide, row.data());
        TmmPutPixelRect(row.data(), y, 0, 1, kSide, 0x07);
        if (out)
            out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
    window = AllocateImageWindowRecord();
    window->image = image;
    SetActiveImageWindow(window);
    return window;
}

void BM_InvertPlugin25MP(benchmark::State& state)
{
    ImageWindowRecord* window = PictureWindow();
    InstallPluginHost([] { return uint32_t{1400 * 1024}; });
    ResetPluginCommandIds();
    BeginPluginRegistration();
    ScanPluginFile(SampleFolder() + "Invert.8bf");
    EndPluginRegistration();
    PluginModule* invert = nullptr;
    for (PluginModule* m = GetPluginListHead(); m != nullptr; m = m->next)
        if (m->Name() == "Invert")
            invert = m;
    if (invert == nullptr || !invert->LoadPluginModule()) {
        state.SkipWithError("no Invert.8bf: build the tests or set VL_PLUGIN_SAMPLES");
        return;
    }
    for (auto _ : state) {
        if (RunPluginFilter(invert, window) != 0)
            state.SkipWithError("the filter failed");
        // Keep one version: the next run saves again from the current one.
        state.PauseTiming();
        DiscardOlderVersions(&window->image->planes[0]);
        state.ResumeTiming();
    }
    invert->UnloadPluginModule();
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_InvertPlugin25MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
