// The program's main window, recorded once, here. The framework's main
// window (CWinApp::m_pMainWnd, AfxGetMainWnd), the engine's owner window
// unless something moved it, the drawing interrupt test, the single-instance
// hand-over, the application's clipboard and the display's quit request all
// read this one record, so they cannot disagree about which window it is.
#pragma once

#include "platform/win/WinTypes.h"

namespace vl::platform {

// Names the main window; null forgets it.
void SetMainWindow(HWND hwnd);
// The window named, as it was named: null when none is, and a handle that no
// longer names a window once that window is gone (handles are never reused).
HWND GetMainWindow();

} // namespace vl::platform
