// Device contexts of windows.
#include "platform/win/user/WindowState.h"

namespace vl::platform::user {

HDC AcquireWindowDC(Window*, bool, const UpdateArea*) { return nullptr; }

bool RegionBoxOnScreen(HRGN, Window*, RECT*) { return false; }

} // namespace vl::platform::user

using namespace vl::platform::user;

HDC GetDC(HWND hwnd) { return AcquireWindowDC(hwnd ? Get(hwnd) : Desktop(), true, nullptr); }
HDC GetWindowDC(HWND hwnd) { return AcquireWindowDC(hwnd ? Get(hwnd) : Desktop(), false, nullptr); }
HDC GetDCEx(HWND hwnd, HRGN, DWORD) { return GetDC(hwnd); }
int ReleaseDC(HWND, HDC dc) { return dc != nullptr ? 1 : 0; }
HWND WindowFromDC(HDC) { return nullptr; }

namespace vl::platform::user {

bool FillClassBackground(Window* w, HDC)
{
    return w->cls != nullptr && w->cls->background != nullptr;
}

} // namespace vl::platform::user
