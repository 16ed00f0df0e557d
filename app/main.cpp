// velluna: the program. Loads the resource library KESTROVA.DLL from the
// program folder, puts up the main window (on the display when there is one,
// headless otherwise) and runs the message loop until the window is closed
// or the process is asked to quit (SIGTERM or SIGINT).
#include "platform/present/Presenter.h"
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr UINT_PTR kQuitCheckTimer = 1;
constexpr UINT kQuitCheckMs = 100;

// The quit signals stay blocked and are collected here, so one that arrives
// at any moment waits for the loop instead of ending the process midway.
sigset_t g_quitSignals;

bool QuitRequested()
{
    timespec noWait {0, 0};
    return sigtimedwait(&g_quitSignals, nullptr, &noWait) > 0;
}

LRESULT MainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_TIMER:
        if (wParam == kQuitCheckTimer && QuitRequested())
            DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        KillTimer(hwnd, kQuitCheckTimer);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

} // namespace

int main()
{
    sigemptyset(&g_quitSignals);
    sigaddset(&g_quitSignals, SIGTERM);
    sigaddset(&g_quitSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &g_quitSignals, nullptr);

    const std::string path = vl::platform::ProgramFolder() + "KESTROVA.DLL";
    HINSTANCE resources = LoadLibrary(path.c_str());
    if (resources == nullptr) {
        std::fputs("Unable to load resource DLL for application.\n", stderr);
        return 1;
    }

    char title[256] = "";
    LoadString(resources, 2, title, sizeof title);

    if (HasDisplay()) {
        if (auto display = vl::platform::CreateSdlPresenter(title))
            vl::platform::SetPresenter(std::move(display));
    }

    WNDCLASS wc {};
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = resources;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1));
    wc.lpszClassName = "VellunaMainFrame";
    RegisterClass(&wc);
    HWND frame = CreateWindowEx(0, "VellunaMainFrame", title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, resources, nullptr);
    if (frame == nullptr) {
        FreeLibrary(resources);
        return 1;
    }
    vl::platform::SetMainWindow(frame);
    SetTimer(frame, kQuitCheckTimer, kQuitCheckMs, nullptr);
    ShowWindow(frame, SW_SHOWMAXIMIZED);
    UpdateWindow(frame);

    MSG msg {};
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }

    vl::platform::SetPresenter(nullptr);
    FreeLibrary(resources);
    return static_cast<int>(msg.wParam);
}
