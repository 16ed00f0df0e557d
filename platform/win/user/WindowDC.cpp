// Device contexts of windows. Windows draw straight into the screen surface,
// clipped to the part of them that is visible, so what they draw stays on
// the screen until something else paints over it.
#include "platform/win/Display.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/user/WindowState.h"

#include <algorithm>

namespace vl::platform::user {
namespace {

struct WindowDCRecord {
    HDC dc;
    HWND hwnd;
};

std::vector<WindowDCRecord>& Records()
{
    static std::vector<WindowDCRecord> records;
    return records;
}

void SubtractRect(HRGN rgn, const RECT& r)
{
    if (RectEmpty(r))
        return;
    HRGN piece = CreateRectRgnIndirect(&r);
    CombineRgn(rgn, rgn, piece, RGN_DIFF);
    DeleteObject(piece);
}

// Whether a shown child hides what lies beneath it. A transparent one (a
// group box draws only its frame and caption) leaves its siblings below and
// its parent free to draw there.
bool Hides(const Window* c) { return (c->style & WS_VISIBLE) && !(c->exStyle & WS_EX_TRANSPARENT); }

// Removes the shown siblings above `w` from the region.
void SubtractSiblingsAbove(HRGN rgn, const Window* w)
{
    if (w->parent == nullptr)
        return;
    for (Window* s : w->parent->children) {
        if (s == w)
            break;
        if (w->parent->desktop ? (s->style & WS_VISIBLE) != 0 : Hides(s))
            SubtractRect(rgn, ScreenRectOf(s));
    }
}

} // namespace

// The visible part of a window (its client area or its whole rectangle), in
// screen coordinates. Empty when any ancestor is hidden.
HRGN VisibleRegion(Window* w, bool clientOnly)
{
    RECT area = clientOnly ? ScreenClientOf(w) : ScreenRectOf(w);
    if (!IsReallyVisible(w))
        return CreateRectRgn(0, 0, 0, 0);
    for (Window* p = w->parent; p != nullptr; p = p->parent)
        area = Intersect(area, ScreenClientOf(p));
    area = Intersect(area, Desktop()->rect);
    HRGN rgn = CreateRectRgnIndirect(&area);
    if (w->desktop) {
        for (Window* c : w->children)
            if (c->style & WS_VISIBLE)
                SubtractRect(rgn, ScreenRectOf(c));
        return rgn;
    }
    for (const Window* x = w; x != nullptr && !x->desktop; x = x->parent)
        SubtractSiblingsAbove(rgn, x);
    if (clientOnly && (w->style & WS_CLIPCHILDREN))
        for (Window* c : w->children)
            if (Hides(c))
                SubtractRect(rgn, ScreenRectOf(c));
    if (!clientOnly) {
        // Children are never drawn over by their parent's frame.
        RECT client = ScreenClientOf(w);
        for (Window* c : w->children)
            if (c->style & WS_VISIBLE)
                SubtractRect(rgn, Intersect(ScreenRectOf(c), client));
    }
    return rgn;
}

HDC AcquireWindowDC(Window* w, bool client, const UpdateArea* clip)
{
    if (w == nullptr)
        return nullptr;
    HRGN visible = VisibleRegion(w, client);
    POINT origin = client ? ClientOriginOf(w) : POINT{ScreenRectOf(w).left, ScreenRectOf(w).top};
    if (clip != nullptr) {
        if (clip->Region() == nullptr) {
            SetRectRgn(visible, 0, 0, 0, 0);
        } else {
            HRGN c = CreateRectRgn(0, 0, 0, 0);
            CombineRgn(c, clip->Region(), nullptr, RGN_COPY);
            OffsetRgn(c, origin.x, origin.y);
            CombineRgn(visible, visible, c, RGN_AND);
            DeleteObject(c);
        }
    }
    HDC dc = vl::platform::CreateSurfaceDC(&vl::platform::ScreenSurface(), origin, visible);
    DeleteObject(visible);
    if (dc != nullptr)
        Records().push_back(WindowDCRecord{dc, w->handle});
    return dc;
}

bool RegionBoxOnScreen(HRGN region, Window* w, RECT* out)
{
    RECT box;
    if (region == nullptr || GetRgnBox(region, &box) == ERROR)
        return false;
    POINT o = ClientOriginOf(w);
    *out = Offset(box, o.x, o.y);
    return true;
}

HBRUSH SysColorBrush(int index)
{
    static HBRUSH brushes[COLOR_INFOBK + 1] = {};
    if (index < 0 || index > COLOR_INFOBK)
        return nullptr;
    if (brushes[index] == nullptr)
        brushes[index] = CreateSolidBrush(GetSysColor(index));
    return brushes[index];
}

// A class brush given as a colour index plus one stands for that system colour.
HBRUSH ResolveBrush(HBRUSH brush)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(brush);
    if (v >= 1 && v <= COLOR_INFOBK + 1)
        return SysColorBrush(static_cast<int>(v - 1));
    return brush;
}

bool FillClassBackground(Window* w, HDC dc)
{
    HBRUSH brush = nullptr;
    if (w->desktop)
        brush = SysColorBrush(COLOR_BACKGROUND);
    else if (w->cls != nullptr)
        brush = ResolveBrush(w->cls->background);
    if (brush == nullptr)
        return false;
    if (dc != nullptr) {
        RECT r{0, 0, Width(w->client), Height(w->client)};
        FillRect(dc, &r, brush);
    }
    return true;
}

} // namespace vl::platform::user

using namespace vl::platform::user;

HDC GetDC(HWND hwnd) { return AcquireWindowDC(hwnd ? Get(hwnd) : Desktop(), true, nullptr); }
HDC GetWindowDC(HWND hwnd) { return AcquireWindowDC(hwnd ? Get(hwnd) : Desktop(), false, nullptr); }

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD)
{
    HDC dc = GetDC(hwnd);
    if (dc != nullptr && clip != nullptr)
        ExtSelectClipRgn(dc, clip, RGN_AND);
    return dc;
}

int ReleaseDC(HWND, HDC dc)
{
    auto& records = Records();
    auto it = std::find_if(records.begin(), records.end(), [&](const WindowDCRecord& r) { return r.dc == dc; });
    if (it == records.end())
        return 0;
    records.erase(it);
    vl::platform::ReleaseSurfaceDC(dc);
    return 1;
}

int vl::platform::HeldWindowDCs() { return static_cast<int>(Records().size()); }

HWND WindowFromDC(HDC dc)
{
    for (const auto& r : Records())
        if (r.dc == dc)
            return r.hwnd;
    return nullptr;
}

HBRUSH GetSysColorBrush(int index) { return SysColorBrush(index); }
