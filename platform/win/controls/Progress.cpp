// The progress bar: a sunken well filled from the left (from the bottom with
// PBS_VERTICAL) in proportion to its position within its range, in blocks
// or, with PBS_SMOOTH, as one bar. Every position is held inside the range.
#include "platform/win/controls/CommonControlsInternal.h"

#include <algorithm>

namespace vl::platform::controls {

namespace {

struct ProgressState {
    int min = 0;
    int max = 100;
    int pos = 0;
    int step = 10;
};

void Paint(HWND hwnd, HDC dc)
{
    ProgressState* s = StateOf<ProgressState>(hwnd);
    RECT r{};
    GetClientRect(hwnd, &r);
    auto style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    // A one-pixel well unless the window has a client edge of its own.
    RECT inner = r;
    if (!(GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) {
        Fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, COLOR_BTNSHADOW);
        Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, COLOR_BTNSHADOW);
        Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, COLOR_BTNHIGHLIGHT);
        Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, COLOR_BTNHIGHLIGHT);
        inner = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    Fill(dc, inner, COLOR_BTNFACE);
    RECT bar{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
    if (bar.right <= bar.left || bar.bottom <= bar.top)
        return;
    bool vertical = (style & PBS_VERTICAL) != 0;
    int length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    int span = s->max - s->min;
    int filled = span > 0 ? static_cast<int>(static_cast<int64_t>(s->pos - s->min) * length / span) : 0;
    if (style & PBS_SMOOTH) {
        RECT f = vertical ? RECT{bar.left, bar.bottom - filled, bar.right, bar.bottom}
                          : RECT{bar.left, bar.top, bar.left + filled, bar.bottom};
        Fill(dc, f, COLOR_HIGHLIGHT);
        return;
    }
    // Blocks two thirds of the bar's thickness long, two pixels apart; the
    // last one is drawn whole once it is begun.
    int thickness = vertical ? bar.right - bar.left : bar.bottom - bar.top;
    int block = std::max(2, thickness * 2 / 3);
    for (int at = 0; at < filled; at += block + 2) {
        int end = std::min(at + block, length);
        RECT f = vertical ? RECT{bar.left, bar.bottom - end, bar.right, bar.bottom - at}
                          : RECT{bar.left + at, bar.top, bar.left + end, bar.bottom};
        Fill(dc, f, COLOR_HIGHLIGHT);
    }
}

void Redraw(HWND hwnd)
{
    if (!IsWindowVisible(hwnd))
        return;
    HDC dc = GetDC(hwnd);
    if (dc == nullptr)
        return;
    Paint(hwnd, dc);
    ReleaseDC(hwnd, dc);
}

// Sets a position held inside the range; answers the previous one.
LRESULT MoveTo(HWND hwnd, ProgressState* s, int64_t pos)
{
    int old = s->pos;
    s->pos = static_cast<int>(std::clamp<int64_t>(pos, s->min, s->max));
    if (s->pos != old)
        Redraw(hwnd);
    return old;
}

LRESULT SetRange(HWND hwnd, ProgressState* s, int lo, int hi)
{
    LRESULT old = MAKELONG(static_cast<WORD>(s->min), static_cast<WORD>(s->max));
    s->min = lo;
    s->max = std::max(lo, hi);
    s->pos = std::clamp(s->pos, s->min, s->max);
    Redraw(hwnd);
    return old;
}

} // namespace

LRESULT ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCCREATE:
        CreateState<ProgressState>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
        DestroyState<ProgressState>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    default: break;
    }
    ProgressState* s = StateOf<ProgressState>(hwnd);
    if (s == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc != nullptr)
            Paint(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SIZE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case PBM_SETRANGE:
        // Both limits are unsigned 16-bit words here.
        return SetRange(hwnd, s, LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
    case PBM_SETRANGE32: return SetRange(hwnd, s, static_cast<int>(wParam), static_cast<int>(lParam));
    case PBM_GETRANGE:
        if (lParam != 0) {
            auto* range = reinterpret_cast<PBRANGE*>(lParam);
            range->iLow = s->min;
            range->iHigh = s->max;
        }
        return wParam ? s->min : s->max;
    case PBM_SETPOS: return MoveTo(hwnd, s, static_cast<int>(wParam));
    case PBM_GETPOS: return s->pos;
    case PBM_DELTAPOS: return MoveTo(hwnd, s, static_cast<int64_t>(s->pos) + static_cast<int>(wParam));
    case PBM_SETSTEP: {
        int old = s->step;
        s->step = static_cast<int>(wParam);
        return old;
    }
    case PBM_STEPIT: {
        // Past either end the bar starts over from the other.
        int64_t to = static_cast<int64_t>(s->pos) + s->step;
        if (to > s->max)
            to = s->min;
        else if (to < s->min)
            to = s->max;
        return MoveTo(hwnd, s, to);
    }
    default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace vl::platform::controls
