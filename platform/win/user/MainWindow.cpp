// The record of the program's main window and the quit requests held for it.
#include "platform/win/MainWindow.h"

#include "platform/win/Modal.h"
#include "platform/win/User.h"

namespace vl::platform {
namespace {

HWND g_mainWindow = nullptr;
bool g_quitHeld = false;

} // namespace

void SetMainWindow(HWND hwnd)
{
    if (hwnd != g_mainWindow)
        g_quitHeld = false; // a request was for the window that went
    g_mainWindow = hwnd;
}

HWND GetMainWindow() { return g_mainWindow; }

void RequestQuit()
{
    if (g_mainWindow == nullptr || !IsWindow(g_mainWindow)) {
        PostQuitMessage(0);
        return;
    }
    g_quitHeld = true;
    // Wakes a loop waiting for input, so that the request is seen at once.
    PostMessage(g_mainWindow, WM_NULL, 0, 0);
}

void HoldQuitRequest() { g_quitHeld = g_mainWindow != nullptr; }

bool QuitRequestHeld() { return g_quitHeld; }

bool MainWindowMayClose()
{
    return g_mainWindow != nullptr && IsWindow(g_mainWindow) && IsWindowEnabled(g_mainWindow) && ModalDepth() == 0;
}

bool ActOnQuitRequest()
{
    if (!g_quitHeld)
        return false;
    if (g_mainWindow == nullptr || !IsWindow(g_mainWindow)) {
        g_quitHeld = false;
        return false;
    }
    if (!MainWindowMayClose())
        return false;
    g_quitHeld = false;
    SendMessage(g_mainWindow, WM_CLOSE, 0, 0);
    return true;
}

} // namespace vl::platform
