// The record of the program's main window.
#include "platform/win/MainWindow.h"

namespace vl::platform {
namespace {

HWND g_mainWindow = nullptr;

} // namespace

void SetMainWindow(HWND hwnd) { g_mainWindow = hwnd; }

HWND GetMainWindow() { return g_mainWindow; }

} // namespace vl::platform
