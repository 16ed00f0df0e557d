// The trackbar (slider): a thumb over a channel with tick marks. It keeps
// its own position and tells its parent with WM_HSCROLL (WM_VSCROLL when
// vertical), lParam the trackbar: a dragged thumb sends TB_THUMBTRACK as the
// position changes, TB_THUMBPOSITION when let go and TB_ENDTRACK; a press on
// the channel pages towards the pointer (repeating while held) and ends with
// TB_ENDTRACK; keys send TB_LINE*, TB_PAGE*, TB_TOP, TB_BOTTOM and, when the
// key comes up, TB_ENDTRACK. A press gives the trackbar the focus.
#include "platform/win/controls/CommonControlsInternal.h"

#include <algorithm>
#include <vector>

namespace vl::platform::controls {

namespace {

constexpr int kThumbWidth = 11;  // along the channel
constexpr int kMargin = 3 + kThumbWidth / 2;
constexpr int kTickArea = 4;     // a 3-pixel tick and a gap
constexpr int kMaxThumbLength = 20;

struct TrackbarState {
    int min = 0;
    int max = 100;
    int pos = 0;
    int line = 1;
    int page = 20;
    bool pageSet = false;
    int ticFreq = 1;
    std::vector<int> tics;  // sorted, inside the range
    int selStart = 0;
    int selEnd = 0;
    bool focus = false;
    // Mouse.
    bool dragging = false;
    int grab = 0;
    int pagingDir = 0;  // -1 / +1 while a channel press pages
    POINT pressAt{};
    bool repeated = false;
    // Keys whose release ends a keyboard move.
    bool keyMoved = false;
};

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }
bool Vertical(HWND hwnd) { return (StyleOf(hwnd) & TBS_VERT) != 0; }

struct Geometry {
    bool vertical = false;
    RECT client{};
    RECT channel{};
    int axisFrom = 0;    // first pixel a position maps to, along the axis
    int axisTo = 0;      // last pixel
    int thumbFrom = 0;   // thumb extent across the axis
    int thumbTo = 0;
    bool ticksLow = false;   // above / left of the thumb
    bool ticksHigh = false;  // below / right
};

Geometry Layout(HWND hwnd)
{
    Geometry g;
    DWORD style = StyleOf(hwnd);
    g.vertical = (style & TBS_VERT) != 0;
    GetClientRect(hwnd, &g.client);
    int along = g.vertical ? g.client.bottom : g.client.right;
    int across = g.vertical ? g.client.right : g.client.bottom;
    bool ticks = !(style & TBS_NOTICKS);
    g.ticksLow = ticks && ((style & TBS_BOTH) || (style & TBS_TOP));
    g.ticksHigh = ticks && ((style & TBS_BOTH) || !(style & TBS_TOP));
    int room = across - 4 - (g.ticksLow ? kTickArea : 0) - (g.ticksHigh ? kTickArea : 0);
    int length = std::clamp(room, 6, kMaxThumbLength);
    int top = 2 + (g.ticksLow ? kTickArea : 0) + std::max(0, (room - length) / 2);
    g.thumbFrom = top;
    g.thumbTo = top + length;
    g.axisFrom = kMargin;
    g.axisTo = std::max(kMargin, along - kMargin - 1);
    // The channel is a groove; it widens to show a selection range.
    int mid = (g.thumbFrom + g.thumbTo) / 2;
    int half = (style & TBS_ENABLESELRANGE) ? 4 : 2;
    if (g.vertical)
        g.channel = RECT{mid - half, kMargin - 5, mid + half, along - kMargin + 5};
    else
        g.channel = RECT{kMargin - 5, mid - half, along - kMargin + 5, mid + half};
    return g;
}

int PixelOf(const TrackbarState& s, const Geometry& g, int value)
{
    int span = s.max - s.min;
    if (span <= 0)
        return g.axisFrom;
    int64_t px = static_cast<int64_t>(value - s.min) * (g.axisTo - g.axisFrom) / span;
    return g.axisFrom + static_cast<int>(px);
}

int ValueAt(const TrackbarState& s, const Geometry& g, int pixel)
{
    int width = g.axisTo - g.axisFrom;
    int span = s.max - s.min;
    if (width <= 0 || span <= 0)
        return s.min;
    int offset = std::clamp(pixel - g.axisFrom, 0, width);
    return s.min + static_cast<int>((static_cast<int64_t>(offset) * span + width / 2) / width);
}

RECT ThumbRect(const TrackbarState& s, const Geometry& g)
{
    int c = PixelOf(s, g, s.pos);
    int a = c - kThumbWidth / 2;
    if (g.vertical)
        return RECT{g.thumbFrom, a, g.thumbTo, a + kThumbWidth};
    return RECT{a, g.thumbFrom, a + kThumbWidth, g.thumbTo};
}

void RebuildAutoTicks(HWND hwnd, TrackbarState& s)
{
    if (!(StyleOf(hwnd) & TBS_AUTOTICKS))
        return;
    s.tics.clear();
    int freq = std::max(s.ticFreq, 1);
    for (int64_t v = static_cast<int64_t>(s.min) + freq; v < s.max; v += freq)
        s.tics.push_back(static_cast<int>(v));
}

void ClampPos(TrackbarState& s)
{
    if (s.max < s.min)
        s.max = s.min;
    s.pos = std::clamp(s.pos, s.min, s.max);
    if (!s.pageSet)
        s.page = std::max(1, (s.max - s.min) / 5);
}

// The thumb: a raised block, its far end drawn as a point when `point` is
// +1 (towards the bottom or right) or -1 (top or left). A disabled thumb has
// a hatched face.
void DrawThumb(HDC dc, RECT r, bool vertical, int point, bool enabled)
{
    int w = vertical ? r.bottom - r.top : r.right - r.left;  // along the channel
    int len = vertical ? r.right - r.left : r.bottom - r.top;  // across it
    int tip = point != 0 ? w / 2 : 0;
    int body = len - tip;
    COLORREF colors[] = {GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW),
                         GetSysColor(COLOR_3DDKSHADOW)};
    enum { Face, Light, Shadow, Dark };
    for (int v = 0; v < len; ++v) {
        int inset = v < body ? 0 : v - body + 1;
        for (int u = inset; u < w - inset; ++u) {
            int c = enabled || ((u + v) & 1) ? Face : Light;
            bool flatEnd = v == 0;
            bool farEnd = point == 0 && v == len - 1;
            if (u == w - 1 - inset || farEnd)
                c = Dark;
            else if ((u == w - 2 - inset && v > 0) || (point == 0 && v == len - 2 && u > 0))
                c = Shadow;
            else if (u == inset || flatEnd)
                c = point < 0 && flatEnd ? Dark : Light;
            // Measured from the flat end; a thumb pointing up or left is flipped.
            int across = point < 0 ? len - 1 - v : v;
            int x = vertical ? r.left + across : r.left + u;
            int y = vertical ? r.top + u : r.top + across;
            SetPixelV(dc, x, y, colors[c]);
        }
    }
}

void Paint(HWND hwnd, HDC dc)
{
    TrackbarState* s = StateOf<TrackbarState>(hwnd);
    Geometry g = Layout(hwnd);
    HBRUSH brush = ControlBrush(hwnd, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &g.client, brush);
    DWORD style = StyleOf(hwnd);
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // The channel, sunken, with the selection range lit.
    RECT inner = SunkenEdge(dc, g.channel);
    Fill(dc, inner, COLOR_WINDOW);
    if ((style & TBS_ENABLESELRANGE) && s->selEnd > s->selStart) {
        int a = PixelOf(*s, g, s->selStart);
        int b = PixelOf(*s, g, s->selEnd);
        RECT sel = g.vertical ? RECT{inner.left, a, inner.right, b + 1} : RECT{a, inner.top, b + 1, inner.bottom};
        Fill(dc, sel, COLOR_HIGHLIGHT);
    }
    // Ticks: both ends always, then the stored ones.
    auto tick = [&](int value, int extra) {
        int p = PixelOf(*s, g, value);
        if (g.ticksLow) {
            RECT t = g.vertical ? RECT{g.thumbFrom - 4 - extra, p, g.thumbFrom - 1, p + 1}
                                : RECT{p, g.thumbFrom - 4 - extra, p + 1, g.thumbFrom - 1};
            Fill(dc, t, COLOR_BTNTEXT);
        }
        if (g.ticksHigh) {
            RECT t = g.vertical ? RECT{g.thumbTo + 1, p, g.thumbTo + 4 + extra, p + 1}
                                : RECT{p, g.thumbTo + 1, p + 1, g.thumbTo + 4 + extra};
            Fill(dc, t, COLOR_BTNTEXT);
        }
    };
    if (g.ticksLow || g.ticksHigh) {
        tick(s->min, 0);
        tick(s->max, 0);
        for (int v : s->tics)
            tick(v, 0);
    }
    if (!(style & TBS_NOTHUMB)) {
        // With ticks on one side only the thumb points at them.
        int point = g.ticksLow == g.ticksHigh ? 0 : g.ticksHigh ? 1 : -1;
        DrawThumb(dc, ThumbRect(*s, g), g.vertical, point, enabled);
    }
    if (s->focus) {
        RECT f = g.client;
        DrawFocusRect(dc, &f);
    }
}

// Through WM_PAINT, so that a subclass that paints the trackbar its own way
// (a bitmap slider) is not painted over by the plain look. While the window
// it sits in still owes a paint (the trackbar was just hidden and shown
// again, or the dialog is being shown), that paint would erase the
// trackbar after it drew itself: then it waits and paints after its parent.
void Redraw(HWND hwnd)
{
    if (!IsWindowVisible(hwnd))
        return;
    InvalidateRect(hwnd, nullptr, FALSE);
    HWND parent = GetParent(hwnd);
    RECT owed{};
    if (parent != nullptr && GetUpdateRect(parent, &owed, FALSE))
        return;
    UpdateWindow(hwnd);
}

void NotifyScroll(HWND hwnd, WORD code, int pos = 0)
{
    HWND parent = GetParent(hwnd);
    if (parent == nullptr)
        return;
    WPARAM wParam = MAKEWPARAM(code, static_cast<WORD>(pos));
    SendMessage(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, wParam, reinterpret_cast<LPARAM>(hwnd));
}

// Moves the position by a request; false (and nothing sent) when it was
// already at the end it moves to.
bool Step(HWND hwnd, TrackbarState* s, WORD code)
{
    int to = s->pos;
    switch (code) {
    case TB_LINEUP: to = s->pos - s->line; break;
    case TB_LINEDOWN: to = s->pos + s->line; break;
    case TB_PAGEUP: to = s->pos - s->page; break;
    case TB_PAGEDOWN: to = s->pos + s->page; break;
    case TB_TOP: to = s->min; break;
    case TB_BOTTOM: to = s->max; break;
    default: return false;
    }
    bool down = code == TB_LINEDOWN || code == TB_PAGEDOWN || code == TB_BOTTOM;
    if ((down && s->pos >= s->max) || (!down && s->pos <= s->min))
        return false;
    s->pos = std::clamp(to, s->min, s->max);
    Redraw(hwnd);
    NotifyScroll(hwnd, code);
    return true;
}

// One page step of a channel press, while the thumb has not reached the
// point pressed.
void PageTowardsPress(HWND hwnd, TrackbarState* s)
{
    Geometry g = Layout(hwnd);
    RECT thumb = ThumbRect(*s, g);
    int at = g.vertical ? s->pressAt.y : s->pressAt.x;
    int from = g.vertical ? thumb.top : thumb.left;
    int to = g.vertical ? thumb.bottom : thumb.right;
    if (s->pagingDir < 0 && at < from)
        Step(hwnd, s, TB_PAGEUP);
    else if (s->pagingDir > 0 && at >= to)
        Step(hwnd, s, TB_PAGEDOWN);
}

WORD KeyCode(WPARAM vk)
{
    switch (vk) {
    case VK_LEFT:
    case VK_UP: return TB_LINEUP;
    case VK_RIGHT:
    case VK_DOWN: return TB_LINEDOWN;
    case VK_PRIOR: return TB_PAGEUP;
    case VK_NEXT: return TB_PAGEDOWN;
    case VK_HOME: return TB_TOP;
    case VK_END: return TB_BOTTOM;
    default: return 0xFFFF;
    }
}

void SetTics(HWND hwnd, TrackbarState* s, int value)
{
    if (value < s->min || value > s->max)
        return;
    auto it = std::lower_bound(s->tics.begin(), s->tics.end(), value);
    if (it == s->tics.end() || *it != value)
        s->tics.insert(it, value);
    (void)hwnd;
}

} // namespace

LRESULT TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCCREATE:
        CreateState<TrackbarState>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
        DestroyState<TrackbarState>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    default: break;
    }
    TrackbarState* s = StateOf<TrackbarState>(hwnd);
    if (s == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    auto redrawIf = [&](WPARAM flag) {
        if (flag)
            Redraw(hwnd);
    };
    switch (msg) {
    case WM_CREATE: RebuildAutoTicks(hwnd, *s); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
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
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    // The focus often arrives while the window it sits in is being shown,
    // before that window has erased its background: painting at once would
    // be wiped by the erase, so the focus outline is left to the next paint.
    case WM_SETFOCUS:
        s->focus = true;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_KILLFOCUS:
        s->focus = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        if (!IsWindow(hwnd))
            return 0;
        POINT pt = PointOf(lParam);
        Geometry g = Layout(hwnd);
        RECT thumb = ThumbRect(*s, g);
        SetCapture(hwnd);
        if (!(StyleOf(hwnd) & TBS_NOTHUMB) && PtInRect(&thumb, pt)) {
            s->dragging = true;
            s->grab = (g.vertical ? pt.y : pt.x) - PixelOf(*s, g, s->pos);
            Redraw(hwnd);
            return 0;
        }
        s->pressAt = pt;
        int at = g.vertical ? pt.y : pt.x;
        s->pagingDir = at < (g.vertical ? thumb.top : thumb.left) ? -1 : 1;
        s->repeated = false;
        PageTowardsPress(hwnd, s);
        if (IsWindow(hwnd) && s->pagingDir != 0)
            SetTimer(hwnd, kRepeatTimerId, kRepeatFirstMs, nullptr);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->dragging) {
            POINT pt = PointOf(lParam);
            Geometry g = Layout(hwnd);
            int value = ValueAt(*s, g, (g.vertical ? pt.y : pt.x) - s->grab);
            if (value != s->pos) {
                s->pos = value;
                Redraw(hwnd);
                NotifyScroll(hwnd, TB_THUMBTRACK, value);
            }
        } else if (s->pagingDir != 0) {
            s->pressAt = PointOf(lParam);
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
        bool dragging = s->dragging;
        bool paging = s->pagingDir != 0;
        if (!dragging && !paging)
            return 0;
        s->dragging = false;
        s->pagingDir = 0;
        KillTimer(hwnd, kRepeatTimerId);
        if (msg == WM_LBUTTONUP && GetCapture() == hwnd)
            ReleaseCapture();
        Redraw(hwnd);
        if (dragging)
            NotifyScroll(hwnd, TB_THUMBPOSITION, s->pos);
        if (IsWindow(hwnd))
            NotifyScroll(hwnd, TB_ENDTRACK);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kRepeatTimerId) {
            if (s->pagingDir == 0) {
                KillTimer(hwnd, kRepeatTimerId);
                return 0;
            }
            if (!s->repeated) {
                s->repeated = true;
                SetTimer(hwnd, kRepeatTimerId, kRepeatNextMs, nullptr);
            }
            PageTowardsPress(hwnd, s);
            return 0;
        }
        break;
    case WM_KEYDOWN: {
        WORD code = KeyCode(wParam);
        if (code == 0xFFFF)
            break;
        // Vertical bars run top to bottom, so Up moves towards the minimum.
        Step(hwnd, s, code);
        s->keyMoved = true;
        return 0;
    }
    case WM_KEYUP:
        if (KeyCode(wParam) != 0xFFFF && s->keyMoved) {
            s->keyMoved = false;
            NotifyScroll(hwnd, TB_ENDTRACK);
            return 0;
        }
        break;
    case TBM_GETPOS: return s->pos;
    case TBM_GETRANGEMIN: return s->min;
    case TBM_GETRANGEMAX: return s->max;
    case TBM_GETTIC: {
        auto i = static_cast<size_t>(wParam);
        return i < s->tics.size() ? s->tics[i] : -1;
    }
    case TBM_SETTIC:
        if (lParam < s->min || lParam > s->max)
            return FALSE;
        SetTics(hwnd, s, static_cast<int>(lParam));
        Redraw(hwnd);
        return TRUE;
    case TBM_SETPOS:
        s->pos = std::clamp(static_cast<int>(lParam), s->min, s->max);
        redrawIf(wParam);
        return 0;
    case TBM_SETRANGE:
        s->min = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam)));
        s->max = static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam)));
        ClampPos(*s);
        RebuildAutoTicks(hwnd, *s);
        redrawIf(wParam);
        return 0;
    case TBM_SETRANGEMIN:
        s->min = static_cast<int>(lParam);
        if (s->max < s->min)
            s->max = s->min;
        ClampPos(*s);
        RebuildAutoTicks(hwnd, *s);
        redrawIf(wParam);
        return 0;
    case TBM_SETRANGEMAX:
        s->max = static_cast<int>(lParam);
        if (s->min > s->max)
            s->min = s->max;
        ClampPos(*s);
        RebuildAutoTicks(hwnd, *s);
        redrawIf(wParam);
        return 0;
    case TBM_CLEARTICS:
        s->tics.clear();
        redrawIf(wParam);
        return 0;
    case TBM_SETSEL:
        s->selStart = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam)));
        s->selEnd = static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam)));
        redrawIf(wParam);
        return 0;
    case TBM_SETSELSTART: s->selStart = static_cast<int>(lParam); redrawIf(wParam); return 0;
    case TBM_SETSELEND: s->selEnd = static_cast<int>(lParam); redrawIf(wParam); return 0;
    case TBM_GETSELSTART: return s->selStart;
    case TBM_GETSELEND: return s->selEnd;
    case TBM_CLEARSEL:
        s->selStart = s->selEnd = 0;
        redrawIf(wParam);
        return 0;
    case TBM_GETNUMTICS:
        if (StyleOf(hwnd) & TBS_NOTICKS)
            return 0;
        return static_cast<LRESULT>(s->tics.size()) + 2;
    case TBM_GETTICPOS: {
        auto i = static_cast<size_t>(wParam);
        if (i >= s->tics.size())
            return -1;
        return PixelOf(*s, Layout(hwnd), s->tics[i]);
    }
    case TBM_SETTICFREQ:
        if (StyleOf(hwnd) & TBS_AUTOTICKS) {
            s->ticFreq = std::max(1, static_cast<int>(wParam));
            RebuildAutoTicks(hwnd, *s);
            Redraw(hwnd);
        }
        return 0;
    case TBM_SETPAGESIZE: {
        int old = s->page;
        s->page = static_cast<int>(lParam);
        s->pageSet = true;
        return old;
    }
    case TBM_GETPAGESIZE: return s->page;
    case TBM_SETLINESIZE: {
        int old = s->line;
        s->line = static_cast<int>(lParam);
        return old;
    }
    case TBM_GETLINESIZE: return s->line;
    case TBM_GETTHUMBRECT:
        if (lParam != 0)
            *reinterpret_cast<RECT*>(lParam) = ThumbRect(*s, Layout(hwnd));
        return 0;
    case TBM_GETCHANNELRECT:
        if (lParam != 0)
            *reinterpret_cast<RECT*>(lParam) = Layout(hwnd).channel;
        return 0;
    default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace vl::platform::controls
