// Icons made from bitmaps: a colour image and a mask. A window shows the
// icon it was given with WM_SETICON, else its class icon; the presenter
// puts the main window's icon on the display's window.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <vector>

// WM_SETICON and WM_GETICON: which of the window's two icons.
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;   // set bits: transparent; twice the height without a colour bitmap
    HBITMAP hbmColor;  // null for a black-and-white icon (the mask's lower half)
};

// Copies the bitmaps into a new icon; null when they cannot be read.
HICON CreateIconIndirect(const ICONINFO* info);
BOOL DestroyIcon(HICON icon);

namespace vl::platform {

// An icon's pixels for a presenter: rows top-down, each pixel 0xAARRGGBB.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
bool GetIconImage(HICON icon, IconImage* image);

} // namespace vl::platform
