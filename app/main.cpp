// velluna: the program. Makes the application object, runs its start-up
// (resource library, single instance, engine, main frame) and its message
// loop until File Exit, the main window's closing or a quit signal (SIGTERM,
// SIGINT, SIGHUP or SIGQUIT); the main window is on the display when there
// is one, headless otherwise. A quit signal already pending when the program
// starts (blocked by whoever starts it) ends it as soon as start-up is done:
// the way to time a start to quit.
#include "app/ProductApp.h"
#include "platform/present/SdlAudio.h"
#include "platform/present/SdlPresenter.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Presenter.h"
#include "platform/win/WaveAudio.h"
#include "platform/win/gdi/Gdi.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

// The quit signals stay blocked and are collected here, so one that arrives
// at any moment waits for a message loop instead of ending the process
// midway: the settings written at exit are written whichever signal asks.
sigset_t g_quitSignals;
std::atomic<bool> g_quitSignalled{false};

bool QuitRequested()
{
    if (g_quitSignalled.exchange(false))
        return true;
    timespec noWait {0, 0};
    return sigtimedwait(&g_quitSignals, nullptr, &noWait) > 0;
}

// Looked at by every message loop from the first on, start-up's included: a
// quit signal closes the main window as File Exit does, after the menu, the
// message boxes and the dialogs that are up have been cancelled (the system
// shutting down waits for nobody), or, before there is a main window, ends
// start-up at its next loop.
void QuitCheck()
{
    if (QuitRequested())
        vl::platform::RequestQuitCancellingModalWindows();
}

CProductApp* g_app = nullptr;

// The display went away (the X server ended): the settings are written, the
// spill files removed and the single-instance lock given up, as at File
// Exit; the presenter then ends the process with status 1.
void EndAfterDisplayLost()
{
    if (g_app != nullptr)
        g_app->ShutdownEngine();
}

// Waits for the quit signals on a thread of its own and wakes the message
// loop for each, which then runs QuitCheck: an idle program sleeps until
// then instead of looking for signals on a timer.
void WatchQuitSignals()
{
    std::thread([] {
        for (;;) {
            int signal = 0;
            if (sigwait(&g_quitSignals, &signal) != 0)
                return;
            g_quitSignalled.store(true);
            vl::platform::WakeMessageLoop();
        }
    }).detach();
}

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

} // namespace

int main(int argc, char** argv)
{
    sigemptyset(&g_quitSignals);
    sigaddset(&g_quitSignals, SIGTERM);
    sigaddset(&g_quitSignals, SIGINT);
    sigaddset(&g_quitSignals, SIGHUP);
    sigaddset(&g_quitSignals, SIGQUIT);
    pthread_sigmask(SIG_BLOCK, &g_quitSignals, nullptr);
    // A file-size limit (ulimit -f) makes a write fail with EFBIG, reported
    // as a full disk, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    WatchQuitSignals();
    // fontconfig sets itself up while start-up goes on (its thread keeps
    // the quit signals blocked, as begun after the mask).
    vl::platform::BeginFontSetUp();

    if (HasDisplay()) {
        if (auto display = vl::platform::CreateSdlPresenter("Velluna"))
            vl::platform::SetPresenter(std::move(display));
    }
    // Sound recording and playing go through SDL audio whatever shows the
    // screen; without an audio device there are no wave devices.
    vl::platform::InstallSdlWaveAudio();

    int exitCode = 0;
    {
        CProductApp app;
        g_app = &app;
        vl::platform::SetDisplayLostHandler(EndAfterDisplayLost);
        app.SetCommandLine(argc, argv);
        vl::platform::SetWakeHandler(QuitCheck);
        if (!app.InitInstance()) {
            app.ExitInstance();
            exitCode = app.StartupExitCode();
        } else {
            // A signal that came during start-up (or before it: one sent
            // to start and quit at once) is seen as the loop starts.
            QuitCheck();
            exitCode = app.Run();
        }
        vl::platform::SetWakeHandler(nullptr);
        vl::platform::SetDisplayLostHandler(nullptr);
        g_app = nullptr;
    }
    vl::platform::SetWaveAudio(nullptr);
    vl::platform::SetPresenter(nullptr);
    return exitCode;
}
