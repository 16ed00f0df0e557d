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
//
// BM_ProcessStartToQuit times the program as a process, started with a quit
// signal pending; `hyperfine -N 'startquit bin/velluna'` with a launcher
// that blocks SIGTERM, raises it and execs the program measures the same.
// Target: under 80 ms warm without the closing sound. See the end of this
// file for recorded runs.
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
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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

// The program itself, started with a quit signal already pending (blocked
// and raised before it is started, as `kill -TERM` at once would be): the
// whole process from exec to exit, headless, with settings from an earlier
// run (warm). range(0) 1 runs the program as built, which plays its closing
// sound at shut-down and waits for it by design (200 ms); 0 runs a copy of
// the program and its resource library without the Sounds folder beside
// them, so that what remains is start-up and shut-down themselves.
void BM_ProcessStartToQuit(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const std::string bin = vl::platform::ProgramFolder() + "../bin/";
    vl::test::SettingsHome home;
    std::string folder = bin;
    if (state.range(0) == 0) {
        folder = home.Folder() + "quiet/";
        std::error_code error;
        fs::create_directory(folder, error);
        fs::copy_file(bin + "velluna", folder + "velluna", fs::copy_options::overwrite_existing, error);
        fs::copy_file(bin + "KESTROVA.DLL", folder + "KESTROVA.DLL", fs::copy_options::overwrite_existing, error);
        if (error) {
            state.SkipWithError("the program could not be copied");
            return;
        }
    }
    const std::string program = folder + "velluna";
    const std::string runtime = home.Folder() + "run/";
    fs::create_directory(runtime);
    const std::string settings = home.Folder();
    auto run = [&]() {
        const pid_t child = fork();
        if (child == 0) {
            setenv("VELLUNA_HOME", settings.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            sigset_t quit;
            sigemptyset(&quit);
            sigaddset(&quit, SIGTERM);
            sigprocmask(SIG_BLOCK, &quit, nullptr);
            kill(getpid(), SIGTERM);
            char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
            execv(program.c_str(), arguments);
            _exit(127);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    if (!run()) { // the settings of a first run
        state.SkipWithError("the program did not start and quit (is it built?)");
        return;
    }
    for (auto _ : state) {
        if (!run()) {
            state.SkipWithError("the program did not start and quit");
            break;
        }
    }
    state.SetLabel(state.range(0) ? "as built, closing sound included" : "without the sounds, target 80 ms");
}
BENCHMARK(BM_ProcessStartToQuit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

} // namespace

// Recorded runs of start to quit (Release, headless, warm settings, the
// program and its resource library copied without the sounds), hyperfine
// with the launcher, the program before and after the change alternately,
// three rounds of ten, at load average 24 to 27 on this shared machine:
// medians 824, 935, 1161 ms before and 839, 863, 894 ms after. At that load
// the runs say little; the parts that do not depend on it: a quit signal
// pending at start waited for the 100 ms quit-check timer after start-up
// and is now seen as the message loop starts, and a fresh settings folder
// was written 33 times from start to quit (each write with fsync and a
// rename; 15 during start-up, 14 for the bar layout at close) and is now
// written 3 times (once during start-up). The goal of 80 ms is not met on
// this machine: a profile of one start shows most of the time in loading
// and relocating the shared libraries, in page faults of the screen and
// the working memory, and in fontconfig reading its configuration.
//
// What a start to quit spent (callgrind, one warm run headless, 59.7 M
// instructions): fontconfig reading its configuration 27.6 M (46 %, at the
// splash's first text), the dynamic loader 13 M (22 %: 60 shared libraries,
// 45 of them brought by SDL2 though a headless run never opens a display),
// start-up proper about 17 M (the main frame and its bars 8 M, three font
// matches 6 M, the engine layer 3.7 M, the 3 MB screen 3.4 M), shut-down
// the rest. Now SDL2 is loaded only when a presenter is made (14 libraries
// at start) and fontconfig sets itself up on a thread of its own from the
// first line of main: 49.4 M instructions, of which 27.8 M on that thread.
// hyperfine -N with the launcher, warm, without the sounds, the program
// before and after in one run of 60 each at load average 5: mean 29.1 ms
// (min 24.2) before, 17.2 ms (min 15.5) after; at load 13, 40 runs each:
// 25.2 ms (min 23.8) before, 16.1 ms (min 14.6) after. BM_ProcessStartToQuit
// after, at load 10: 37.8 ms without the sounds (the child of a large
// forked process), 219 ms as built with the 200 ms closing sound. The goal
// of 80 ms is met.
