// velluna: the program. Makes the application object, runs its start-up
// (resource library, single instance, engine, main frame) and its message
// loop until File Exit, the main window's closing or a quit signal (SIGTERM
// or SIGINT); the main window is on the display when there is one, headless
// otherwise.
#include "app/ProductApp.h"
#include "platform/present/SdlPresenter.h"

#include <csignal>
#include <cstdlib>
#include <ctime>

namespace {

constexpr UINT_PTR kQuitCheckTimer = 0x5651;
constexpr UINT kQuitCheckMs = 100;

// The quit signals stay blocked and are collected here, so one that arrives
// at any moment waits for the loop instead of ending the process midway.
sigset_t g_quitSignals;

bool QuitRequested()
{
    timespec noWait {0, 0};
    return sigtimedwait(&g_quitSignals, nullptr, &noWait) > 0;
}

// A quit signal closes the main window as File Exit does.
void QuitCheck(HWND hwnd, UINT, UINT_PTR, DWORD)
{
    if (QuitRequested())
        PostMessage(hwnd, WM_CLOSE, 0, 0);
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
    pthread_sigmask(SIG_BLOCK, &g_quitSignals, nullptr);

    if (HasDisplay()) {
        if (auto display = vl::platform::CreateSdlPresenter("Velluna"))
            vl::platform::SetPresenter(std::move(display));
    }

    int exitCode = 0;
    {
        CProductApp app;
        app.SetCommandLine(argc, argv);
        if (!app.InitInstance()) {
            app.ExitInstance();
            exitCode = app.StartupExitCode();
        } else {
            SetTimer(app.m_pMainWnd->GetSafeHwnd(), kQuitCheckTimer, kQuitCheckMs, QuitCheck);
            exitCode = app.Run();
        }
    }
    vl::platform::SetPresenter(nullptr);
    return exitCode;
}
