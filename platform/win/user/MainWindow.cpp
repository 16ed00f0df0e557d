// The record of the program's main window and the quit requests held for it.
#include "platform/win/MainWindow.h"

#include "platform/win/Menu.h"
#include "platform/win/Modal.h"
#include "platform/win/User.h"

namespace vl::platform {
namespace {

HWND g_mainWindow = nullptr;
bool g_quitHeld = false;
bool g_cancelModal = false; // the held request cancels boxes and dialogs

} // namespace

void SetMainWindow(HWND hwnd)
{
    if (hwnd != g_mainWindow) {
        g_quitHeld = false; // a request was for the window that went
        g_cancelModal = false;
    }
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
    // A menu holds no work of anyone's: it closes, choosing nothing.
    EndMenu();
    // Wakes a loop waiting for input, so that the request is seen at once.
    PostMessage(g_mainWindow, WM_NULL, 0, 0);
}

void RequestQuitCancellingModalWindows()
{
    RequestQuit();
    g_cancelModal = g_quitHeld;
}

bool QuitCancelsModalWindows() { return g_quitHeld && g_cancelModal; }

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
    // The close's own questions (save the changes?) are answered by the
    // user, whatever asked for the close.
    g_quitHeld = false;
    g_cancelModal = false;
    SendMessage(g_mainWindow, WM_CLOSE, 0, 0);
    return true;
}

} // namespace vl::platform
