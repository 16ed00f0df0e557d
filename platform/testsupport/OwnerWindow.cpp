/*
 * Creates top-level windows for tests and reads back what was drawn in their client areas. A
 * window's class is found by its procedure and registered at first use. Pixel reads borrow the
 * window's device context and release it before returning.
 */
#include "platform/testsupport/OwnerWindow.h"

#include "platform/win/gdi/GdiDraw.h"

#include <map>
#include <string>

namespace vl::test {

const char* TestWindowClass(WNDPROC proc)
{
    // Class registrations outlive the window-system resets between tests,
    // so each procedure's class is registered the first time only.
    static std::map<WNDPROC, std::string> names;
    auto it = names.find(proc);
    if (it != names.end())
        return it->second.c_str();
    // The count before insertion keeps the names apart: VlTestWindow0, then VlTestWindow1.
    std::string name = "VlTestWindow" + std::to_string(names.size());
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name.c_str();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClass(&wc);
    // The pointer stays valid after return: map nodes do not move, and no entry is erased.
    return names.emplace(proc, name).first->second.c_str();
}

HWND MakeOwnerWindow(const char* title, int x, int y, int width, int height, WNDPROC proc, DWORD style)
{
    return CreateWindowEx(0, TestWindowClass(proc), title, style, x, y, width, height, nullptr, nullptr, nullptr,
                          nullptr);
}

COLORREF WindowPixel(HWND window, int x, int y)
{
    HDC dc = GetDC(window);
    const COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return color;
}

// Right and bottom are exclusive: for the area {10, 20, 14, 22}, pixel (11, 21) lands at index 5.
std::vector<COLORREF> WindowPixels(HWND window, const RECT& area)
{
    std::vector<COLORREF> pixels;
    HDC dc = GetDC(window);
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    ReleaseDC(window, dc);
    return pixels;
}

} // namespace vl::test
