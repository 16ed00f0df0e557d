// The screen's size and the painting of everything at once.
#include "platform/win/Display.h"

#include "platform/win/Presenter.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/user/WindowState.h"

#include <algorithm>

namespace vl::platform {

using namespace vl::platform::user;

namespace {

// The move that brings a rectangle back inside a screen that no longer
// reaches its right or bottom edge: just far enough to end at the edge, but
// never past the screen's top-left corner, so a caption stays within reach.
// A rectangle that already started above or left of the screen was put
// there on purpose and keeps that side.
int ShiftInto(int start, int end, int limit)
{
    if (end <= limit)
        return 0;
    return std::max(limit - end, std::min(0, -start));
}

RECT KeptOnScreen(const RECT& r, int width, int height)
{
    return Offset(r, ShiftInto(r.left, r.right, width), ShiftInto(r.top, r.bottom, height));
}

// After the screen changed size, a maximised window fills the new screen
// and every other top-level window is moved back where it can be reached.
// Restored places are kept on the screen too, so restoring a window later
// does not put it out of sight.
void FitTopLevelWindows(int width, int height)
{
    std::vector<HWND> tops;
    for (Window* c : Desktop()->children)
        tops.push_back(c->handle);
    for (HWND h : tops) {
        Window* t = Get(h);
        if (t == nullptr)
            continue;
        t->normalRect = KeptOnScreen(t->normalRect, width, height);
        const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
        if (t->style & WS_MAXIMIZE) {
            MINMAXINFO mm{};
            GetMinMaxInfo(t, &mm);
            if (Get(h) != nullptr)
                SetWindowPos(h, nullptr, mm.ptMaxPosition.x, mm.ptMaxPosition.y, mm.ptMaxSize.x, mm.ptMaxSize.y, flags);
            continue;
        }
        RECT kept = KeptOnScreen(t->rect, width, height);
        if (kept.left != t->rect.left || kept.top != t->rect.top)
            SetWindowPos(h, nullptr, kept.left, kept.top, 0, 0, flags | SWP_NOSIZE);
    }
}

} // namespace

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
    FitTopLevelWindows(width, height);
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

void PaintUncoveredByModal()
{
    if (CurrentPresenter().IsInteractive())
        PaintAllWindows();
}

} // namespace vl::platform
