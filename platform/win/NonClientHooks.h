// Places where the menu and scroll-bar code takes part in the non-client
// area the window manager draws: the menu band of top-level windows and the
// scroll bars of windows with WS_HSCROLL / WS_VSCROLL.
#pragma once

#include "platform/win/WinTypes.h"

namespace vl::platform {

struct NonClientHooks {
    // Draws a window's menu bar into `band` (window coordinates of `dc`).
    void (*drawMenuBar)(HWND hwnd, HDC dc, const RECT& band) = nullptr;
    // Runs the menu for WM_SYSCOMMAND SC_MOUSEMENU or SC_KEYMENU (the
    // message's wParam and lParam as they came).
    void (*trackMenu)(HWND hwnd, WPARAM command, LPARAM lParam) = nullptr;
    // Draws a scroll bar (SB_HORZ 0, SB_VERT 1) into `bar` (window coordinates of `dc`).
    void (*drawScrollBar)(HWND hwnd, HDC dc, int bar, const RECT& rect) = nullptr;
    // Tracks a press on a scroll bar (HTHSCROLL or HTVSCROLL at a screen point).
    void (*trackScrollBar)(HWND hwnd, int hit, POINT screen) = nullptr;
};

void SetNonClientHooks(const NonClientHooks& hooks);
const NonClientHooks& GetNonClientHooks();

} // namespace vl::platform
