// Plain top-level windows for tests: the owners of the controls, dialogs and
// message boxes a test opens, and stand-ins for a program's main and tool
// windows.
#pragma once

#include "platform/win/User.h"

#include <vector>

namespace vl::test {

// Registers (once for each window procedure) a class for a test's own
// windows and answers its name: the arrow cursor and the button-face
// background of a dialog.
const char* TestWindowClass(WNDPROC proc = DefWindowProc);

// A top-level window of that class, shown unless `style` says otherwise.
HWND MakeOwnerWindow(const char* title, int x, int y, int width, int height, WNDPROC proc = DefWindowProc,
                     DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE);

// The colour of a pixel of the window's client area as it was drawn.
COLORREF WindowPixel(HWND window, int x, int y);
// The colours of a rectangle of the window's client area, row by row.
std::vector<COLORREF> WindowPixels(HWND window, const RECT& area);

} // namespace vl::test
