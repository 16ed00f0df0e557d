// The MDI client window ("MDICLIENT"): holds the document frames of a
// multiple-document main window, keeps one of them active, maximises and
// restores them together, and lists them in the Window menu. The default
// procedures of MDI frames and MDI children hand their part to it.
#pragma once

#include "platform/win/User.h"

struct CLIENTCREATESTRUCT {
    HMENU hWindowMenu;
    UINT idFirstChild;
};

struct MDICREATESTRUCT {
    LPCSTR szClass;
    LPCSTR szTitle;
    HINSTANCE hOwner;
    int x;
    int y;
    int cx;
    int cy;
    DWORD style;
    LPARAM lParam;
};

constexpr const char* kMdiClientClass = "MDICLIENT";
// Client style: document windows keep every style they are made with.
constexpr DWORD MDIS_ALLCHILDSTYLES = 0x0001;
constexpr UINT MDITILE_VERTICAL = 0x0000;
constexpr UINT MDITILE_HORIZONTAL = 0x0001;

// Registers the MDICLIENT class (safe to call again).
void RegisterMdiClientClass();
LRESULT DefFrameProc(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefMDIChildProc(HWND child, UINT msg, WPARAM wParam, LPARAM lParam);
// A press in a window inside an MDI child that is not the active one makes
// that child active (the window system only asks windows of inactive
// top-level windows about activation).
void ActivateMdiChildAround(HWND hwnd);
