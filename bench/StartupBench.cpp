// The product's start-up to its first idle time and its shut-down, in
// process and headless, as the program runs them: resource library, engine
// and working memory, main frame and side panel, splash, then the idle call
// that follows; shut-down writes the settings and takes the engine down.
// Target: start to idle and shut-down together well under 300 ms. The
// shut-down waits for its closing sound by design, so its time includes the
// sound's length (reported apart).
//
// Recorded run: Release, this shared 8-core machine at load average 15 to
// 17: 236 ms a round, start to idle 16 ms, shut-down 219 ms of which 200 ms
// is the closing sound.
#include "app/EngineStart.h"
#include "app/ProductApp.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Folders.h"
#include "platform/win/MainWindow.h"
#include "platform/win/TestDriver.h"
#include "services/EngineServices.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

// The resource library and the sounds lie beside the program, in bin/.
class BenchProductApp : public CProductApp {
protected:
    std::string ExecutableFolder() override { return vl::platform::ProgramFolder() + "../bin/"; }
};

void ForgetEngine()
{
    SetEngineStarted(0);
    SetResourceInstance(nullptr);
    SetEngineOwnerWindow(nullptr);
    InitEngineServices(nullptr, "", "");
    vl::platform::test::ResetWindowSystem();
}

void BM_StartToIdleAndShutDown(benchmark::State& state)
{
    vl::test::SettingsHome home;
    const std::string runtime = home.Folder() + "run/";
    std::filesystem::create_directory(runtime);
    vl::test::ScopedEnv runtimeEnv;
    runtimeEnv.Set("XDG_RUNTIME_DIR", runtime.c_str());
    double startSeconds = 0, exitSeconds = 0;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const auto begin = Clock::now();
        {
            BenchProductApp app;
            const char* arguments[] = {"velluna"};
            app.SetCommandLine(1, arguments);
            if (!app.InitInstance()) {
                state.SkipWithError("start-up failed (is the resource library built?)");
                break;
            }
            app.OnIdle(0);
            const auto idle = Clock::now();
            app.ExitInstance();
            startSeconds += std::chrono::duration<double>(idle - begin).count();
            exitSeconds += std::chrono::duration<double>(Clock::now() - idle).count();
        }
        ForgetEngine();
    }
    if (state.iterations() > 0) {
        state.counters["start_ms"] = 1000 * startSeconds / static_cast<double>(state.iterations());
        state.counters["exit_ms"] = 1000 * exitSeconds / static_cast<double>(state.iterations());
    }
}
BENCHMARK(BM_StartToIdleAndShutDown)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
