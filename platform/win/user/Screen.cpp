// The screen's size and the painting of everything at once.
#include "platform/win/Display.h"

#include "platform/win/gdi/Gdi.h"
#include "platform/win/user/WindowState.h"

namespace vl::platform {

using namespace vl::platform::user;

bool ResizeScreen(int width, int height, int bits)
{
    if (width <= 0 || height <= 0)
        return false;
    Surface& screen = ScreenSurface();
    if (bits == 0)
        bits = screen.bitsPerPixel;
    if (!SetScreenFormat(width, height, bits))
        return false;
    Window* d = Desktop();
    d->rect = RECT{0, 0, width, height};
    d->client = d->rect;
    std::vector<HWND> tops;
    for (Window* c : d->children)
        tops.push_back(c->handle);
    for (HWND h : tops)
        if (Window* t = Get(h))
            Send(t, WM_DISPLAYCHANGE, static_cast<WPARAM>(bits == 32 ? 24 : bits), MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
    InvalidateScreenArea(d->rect);
    return true;
}

void PaintAllWindows() { RedrawWindow(nullptr, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }

} // namespace vl::platform
