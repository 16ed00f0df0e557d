// Scroll bars: the SCROLLBAR control and the standard bars in the frame of
// windows with WS_HSCROLL / WS_VSCROLL. Both share the range, the drawing
// and the mouse tracking: a press on an arrow or a page area sends its
// request at once and repeats it on the layer clock while the button is
// held; a dragged thumb sends SB_THUMBTRACK as its position changes and
// SB_THUMBPOSITION where it is let go; every press ends with SB_ENDSCROLL.
// The bar never moves its own position: the owner answers with SetScrollPos.
#include "platform/win/controls/CommonControlsInternal.h"

#include "platform/win/MainWindow.h"
#include "platform/win/Modal.h"
#include "platform/win/NonClientHooks.h"

#include <algorithm>
#include <map>
#include <strings.h>

namespace vl::platform::controls {

namespace {

// Keeps a range, page and position for each bar, draws it, and turns presses into WM_HSCROLL and
// WM_VSCROLL requests. FindBar leads to the state: a control's own, or a map entry for a window's
// frame bars. MakeLayout turns state and rectangle into pixels for painting and hit testing alike,
// so the two agree. A press runs through BeginTrack, TrackMove or TrackTick, and EndTrack, all
// sharing the single g_track. The control feeds them from its messages, a frame bar from a modal
// loop. Scroll requests run the owner's code, which may destroy the window, so the handle is
// tested again before further use.
constexpr int kMinThumb = 8;

// Both limits are inclusive, so 0 to 99 is 100 positions. Once Clamp has run, max is not below
// min, page lies between 0 and the number of positions, and pos lies between min and MaxPos. A
// page of 0 means that no page size was given.
struct BarState {
    int min = 0;
    int max = 0;
    int page = 0;
    int pos = 0;
    UINT disabledArrows = ESB_ENABLE_BOTH;
    bool disabledForNoScroll = false;  // by SetScrollInfo with SIF_DISABLENOSCROLL
};

// The control keeps its bar in its state; the frame bars of a window live
// here until the window is gone.
struct ControlState {
    BarState bar;
    bool focus = false;
};

// Frame bars start with the range 0 to 100. A control starts with 0 to 0, which Scrollable refuses
// until a range is set.
struct WindowBars {
    BarState horz{0, 100};
    BarState vert{0, 100};
};

// A std::map leaves its elements in place when others come or go, so a BarState pointer from
// FindBar stays good until that window's own entry is erased.
std::map<HWND, WindowBars>& FrameBars()
{
    static std::map<HWND, WindowBars> bars;
    return bars;
}

// Forgets the bars of destroyed windows (handles are never reused).
void SweepFrameBars()
{
    auto& bars = FrameBars();
    for (auto it = bars.begin(); it != bars.end();)
        it = IsWindow(it->first) ? std::next(it) : bars.erase(it);
}

// StateOf takes the state's type from its caller, so FindBar asks for the class first and does not
// read another control's state as a ControlState.
bool IsScrollBarControl(HWND hwnd)
{
    char cls[32] = {};
    GetClassName(hwnd, cls, sizeof cls);
    return strcasecmp(cls, "SCROLLBAR") == 0;
}

// Answers null for a dead window, for SB_CTL on another class, and for codes such as SB_BOTH.
// Setters pass `create` as true; readers pass false, so that merely asking about a bar adds no map
// entry.
BarState* FindBar(HWND hwnd, int bar, bool create)
{
    if (!IsWindow(hwnd))
        return nullptr;
    if (bar == SB_CTL) {
        if (!IsScrollBarControl(hwnd))
            return nullptr;
        ControlState* s = StateOf<ControlState>(hwnd);
        return s != nullptr ? &s->bar : nullptr;
    }
    if (bar != SB_HORZ && bar != SB_VERT)
        return nullptr;
    auto& bars = FrameBars();
    auto it = bars.find(hwnd);
    if (it == bars.end()) {
        if (!create) {
            static BarState defaults{0, 100};
            // Set afresh for each reader, so nothing written through an earlier pointer shows up
            // here. The object is shared, so the pointer is only good for immediate reading.
            defaults = BarState{0, 100};
            return &defaults;
        }
        // Dead entries are cleared just when a new window joins, which keeps the map from growing
        // with every window that ever had bars.
        SweepFrameBars();
        it = bars.emplace(hwnd, WindowBars{}).first;
    }
    return bar == SB_VERT ? &it->second.vert : &it->second.horz;
}

bool IsVertical(HWND hwnd, int bar)
{
    if (bar == SB_CTL)
        return (GetWindowLong(hwnd, GWL_STYLE) & SBS_VERT) != 0;
    return bar == SB_VERT;
}

bool Scrollable(const BarState& b)
{
    // With 0 to 100 and a page of 100 there is still one step to go, and 100 >= 100 holds. A page
    // of 101 shows everything, and the bar has nothing to scroll.
    return b.max - b.min >= std::max(b.page, 1);
}

// The largest position the page lets the bar reach.
int MaxPos(const BarState& b) { return std::max(b.min, b.max - std::max(b.page - 1, 0)); }

// The order matters: the page limit needs a valid range, and the position limit needs both. A
// range given backwards shrinks to min alone.
void Clamp(BarState& b)
{
    if (b.max < b.min)
        b.max = b.min;
    int range = b.max - b.min + 1;
    b.page = std::clamp(b.page, 0, range);
    // With 0 to 100 and a page of 10 the last position is 91, so that the final page covers 91 to
    // 100. A request for 95 becomes 91.
    b.pos = std::clamp(b.pos, b.min, MaxPos(b));
}

// ---- Geometry --------------------------------------------------------------------

enum class Part { None, ArrowLow, PageLow, Thumb, PageHigh, ArrowHigh };

// Apart from `start`, the numbers are sizes or offsets within the bar, so one layout works for
// client, window and screen rectangles.
struct Layout {
    bool vertical = false;
    int start = 0;      // first pixel of the bar along its axis
    int length = 0;     // along the axis
    int arrow = 0;      // size of each arrow box
    int thumbStart = 0; // from `start`; 0 size: no thumb
    int thumbSize = 0;
};

int TrackLength(const Layout& l) { return l.length - 2 * l.arrow; }

// A result with thumbSize 0 means no thumb: the bar is disabled, has nothing to scroll, or its
// track is too short. `shownPos` is passed apart from b.pos so that a dragged thumb can stand
// where the mouse holds it.
Layout MakeLayout(const BarState& b, RECT r, bool vertical, bool enabled, int shownPos)
{
    Layout l;
    l.vertical = vertical;
    l.start = vertical ? r.top : r.left;
    l.length = vertical ? r.bottom - r.top : r.right - r.left;
    int thick = vertical ? r.right - r.left : r.bottom - r.top;
    // On a short bar the arrows share the length: 20 long and 16 thick gives two arrows of 10 and
    // no track.
    l.arrow = std::min(thick, l.length / 2);
    int track = TrackLength(l);
    if (!enabled || b.disabledArrows == ESB_DISABLE_BOTH || !Scrollable(b) || track <= 0)
        return l;
    // A track of 200 pixels with the range 0 to 99 and a page of 25 gives 200 * 25 / 100 = 50. The
    // product is taken in 64 bits because a large range would overflow an int. Without a page the
    // thumb is as long as the bar is thick.
    int size = b.page > 0 ? static_cast<int>(static_cast<int64_t>(track) * b.page / (b.max - b.min + 1)) : thick;
    size = std::max(size, kMinThumb);
    if (size > track)
        return l;
    int span = MaxPos(b) - b.min;
    int at = std::clamp(shownPos, b.min, MaxPos(b)) - b.min;
    l.thumbSize = size;
    // In the same example MaxPos is 75 and 150 pixels are free, so position 30 lies 150 * 30 / 75
    // = 60 pixels past the arrow. At MaxPos the thumb touches the far arrow.
    l.thumbStart = l.arrow + (span > 0 ? static_cast<int>(static_cast<int64_t>(track - size) * at / span) : 0);
    return l;
}

// The position for a thumb whose leading edge is at `thumbStart`.
int PosFromThumb(const BarState& b, const Layout& l, int thumbStart)
{
    int room = TrackLength(l) - l.thumbSize;
    int span = MaxPos(b) - b.min;
    if (room <= 0 || span <= 0)
        return b.min;
    // The pointer may be dragged beyond either end of the track; the thumb stops there.
    int offset = std::clamp(thumbStart - l.arrow, 0, room);
    // Adding half the room rounds to the nearest position. With a span of 75 and a room of 150,
    // offset 61 gives (4575 + 75) / 150 = 31. An offset equal to the room gives exactly MaxPos.
    return b.min + static_cast<int>((static_cast<int64_t>(offset) * span + room / 2) / room);
}

Part HitPart(const Layout& l, int along, bool scrollable)
{
    int a = along - l.start;
    if (a < 0 || a >= l.length)
        return Part::None;
    if (a < l.arrow)
        return Part::ArrowLow;
    if (a >= l.length - l.arrow)
        return Part::ArrowHigh;
    // A track too short for a thumb can still page: its halves stand for the two page areas.
    if (l.thumbSize == 0)
        return !scrollable ? Part::None : (a < l.length / 2 ? Part::PageLow : Part::PageHigh);
    if (a < l.thumbStart)
        return Part::PageLow;
    if (a < l.thumbStart + l.thumbSize)
        return Part::Thumb;
    return Part::PageHigh;
}

// ---- Drawing ---------------------------------------------------------------------

RECT Span(RECT r, bool vertical, int from, int to)
{
    // `from` and `to` run along the bar's axis, while the other direction keeps its full extent.
    if (vertical)
        return RECT{r.left, r.top + from, r.right, r.top + to};
    return RECT{r.left + from, r.top, r.left + to, r.bottom};
}

// Holds no state of its own: the pressed part and shown position come from the caller, which takes
// them from the tracking.
void PaintBar(HDC dc, RECT r, const BarState& b, bool vertical, bool enabled, Part pressed, int shownPos,
              HBRUSH trackBrush)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    Layout l = MakeLayout(b, r, vertical, enabled, shownPos);
    // An arrow is greyed when its own bit is set, but also when the whole bar has nothing to
    // scroll.
    bool lowOn = enabled && !(b.disabledArrows & ESB_DISABLE_LTUP) && Scrollable(b);
    bool highOn = enabled && !(b.disabledArrows & ESB_DISABLE_RTDN) && Scrollable(b);
    DrawArrowButton(dc, Span(r, vertical, 0, l.arrow), vertical ? ArrowGlyph::Up : ArrowGlyph::Left,
                    pressed == Part::ArrowLow, lowOn);
    DrawArrowButton(dc, Span(r, vertical, l.length - l.arrow, l.length),
                    vertical ? ArrowGlyph::Down : ArrowGlyph::Right, pressed == Part::ArrowHigh, highOn);
    RECT track = Span(r, vertical, l.arrow, l.length - l.arrow);
    if (track.right <= track.left || track.bottom <= track.top)
        return;
    FillRect(dc, &track, trackBrush);
    if (l.thumbSize == 0)
        return;
    // A held page area shows dark up to the thumb.
    if (pressed == Part::PageLow)
        Fill(dc, Span(r, vertical, l.arrow, l.thumbStart), COLOR_3DDKSHADOW);
    else if (pressed == Part::PageHigh)
        Fill(dc, Span(r, vertical, l.thumbStart + l.thumbSize, l.length - l.arrow), COLOR_3DDKSHADOW);
    RECT thumb = Span(r, vertical, l.thumbStart, l.thumbStart + l.thumbSize);
    Fill(dc, RaisedEdge(dc, thumb), COLOR_BTNFACE);
}

// The bar's rectangle: for a control its client area (client coordinates);
// for a frame bar the strip beside the client area (window coordinates).
RECT BarRect(HWND hwnd, int bar)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    if (bar == SB_CTL)
        return client;
    RECT window{};
    GetWindowRect(hwnd, &window);
    POINT o{0, 0};
    ClientToScreen(hwnd, &o);
    // Moves the client rectangle into window coordinates, as a window DC uses them. If the window
    // starts at x 100 and its client area at 104, the shift is 4.
    OffsetRect(&client, o.x - window.left, o.y - window.top);
    if (bar == SB_VERT)
        return RECT{client.right, client.top, client.right + GetSystemMetrics(SM_CXVSCROLL), client.bottom};
    return RECT{client.left, client.bottom, client.right, client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
}

// Tracking works in screen coordinates, since client coordinates of a control and window
// coordinates of a frame bar have different origins.
RECT ScreenBarRect(HWND hwnd, int bar)
{
    RECT r = BarRect(hwnd, bar);
    POINT o{0, 0};
    if (bar == SB_CTL) {
        ClientToScreen(hwnd, &o);
    } else {
        RECT window{};
        GetWindowRect(hwnd, &window);
        o = POINT{window.left, window.top};
    }
    OffsetRect(&r, o.x, o.y);
    return r;
}

bool HasFrameBar(HWND hwnd, int bar)
{
    auto style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    return (style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
}

// Runs the parent's code during painting. The brush is not the caller's to delete: it belongs to
// the parent or is the shared one from TrackBrush.
HBRUSH ControlTrackBrush(HWND hwnd, HDC dc)
{
    HWND parent = GetParent(hwnd);
    if (parent != nullptr) {
        auto brush = reinterpret_cast<HBRUSH>(
            SendMessage(parent, WM_CTLCOLORSCROLLBAR, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
        // The theme's own answer means the standard dither.
        if (brush != nullptr && brush != GetSysColorBrush(COLOR_BTNFACE) && brush != GetSysColorBrush(COLOR_SCROLLBAR))
            return brush;
    }
    return TrackBrush();
}

// ---- Tracking --------------------------------------------------------------------

// The one press being tracked (the mouse has one left button).
struct Tracking {
    bool active = false;
    HWND hwnd = nullptr;
    int bar = SB_CTL;
    Part part = Part::None;
    bool over = false;  // the pointer is over the pressed part
    int grab = 0;       // pointer minus thumb start, along the axis
    // Where the dragged thumb is shown; the bar's own pos stays untouched until the owner sets it.
    int trackPos = 0;
    // Set by the first tick, which switches the timer from the first delay to the repeat interval.
    bool repeated = false;
};

Tracking g_track;

// Once the pointer leaves the pressed part it is drawn as released, although the press is still
// tracked.
Part ShownPressed(HWND hwnd, int bar)
{
    if (!g_track.active || g_track.hwnd != hwnd || g_track.bar != bar || !g_track.over)
        return Part::None;
    return g_track.part;
}

// During a drag the thumb follows the mouse whatever the owner does. Afterwards b.pos counts
// again, so the thumb goes back unless the owner has set a new position.
int ShownPos(HWND hwnd, int bar, const BarState& b)
{
    if (g_track.active && g_track.hwnd == hwnd && g_track.bar == bar && g_track.part == Part::Thumb)
        return g_track.trackPos;
    return b.pos;
}

// Paints at once instead of waiting for WM_PAINT, so an arrow looks pressed before the owner
// starts on the request.
void RedrawBar(HWND hwnd, int bar)
{
    if (!IsWindowVisible(hwnd))
        return;
    BarState* b = FindBar(hwnd, bar, false);
    if (b == nullptr)
        return;
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    if (bar == SB_CTL) {
        HDC dc = GetDC(hwnd);
        if (dc == nullptr)
            return;
        PaintBar(dc, BarRect(hwnd, bar), *b, IsVertical(hwnd, bar), enabled, ShownPressed(hwnd, bar),
                 ShownPos(hwnd, bar, *b), ControlTrackBrush(hwnd, dc));
        ReleaseDC(hwnd, dc);
        return;
    }
    if (!HasFrameBar(hwnd, bar))
        return;
    // Frame bars lie outside the client area, where an ordinary client DC cannot draw.
    HDC dc = GetWindowDC(hwnd);
    if (dc == nullptr)
        return;
    PaintBar(dc, BarRect(hwnd, bar), *b, bar == SB_VERT, enabled, ShownPressed(hwnd, bar), ShownPos(hwnd, bar, *b),
             TrackBrush());
    ReleaseDC(hwnd, dc);
}

void SendScroll(HWND hwnd, int bar, WORD code, int pos)
{
    // The message has room for 16 bits of position: 70000 arrives as 4464. During a drag an owner
    // with a larger range can read the full value from nTrackPos through GetScrollInfo.
    WPARAM wParam = MAKEWPARAM(code, static_cast<WORD>(pos));
    if (bar == SB_CTL) {
        HWND parent = GetParent(hwnd);
        if (parent != nullptr)
            SendMessage(parent, IsVertical(hwnd, bar) ? WM_VSCROLL : WM_HSCROLL, wParam, reinterpret_cast<LPARAM>(hwnd));
        return;
    }
    SendMessage(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, wParam, 0);
}

// The left and right codes have the same values as the up and down ones, so a single set serves
// both directions.
WORD CodeOf(Part part)
{
    switch (part) {
    case Part::ArrowLow: return SB_LINEUP;
    case Part::ArrowHigh: return SB_LINEDOWN;
    case Part::PageLow: return SB_PAGEUP;
    case Part::PageHigh: return SB_PAGEDOWN;
    default: return SB_ENDSCROLL;
    }
}

Layout CurrentLayout(HWND hwnd, int bar, const BarState& b)
{
    return MakeLayout(b, ScreenBarRect(hwnd, bar), IsVertical(hwnd, bar), IsWindowEnabled(hwnd) != FALSE,
                      ShownPos(hwnd, bar, b));
}

int Along(const Layout& l, POINT screen) { return l.vertical ? screen.y : screen.x; }

bool ArrowEnabled(const BarState& b, Part part)
{
    if (part == Part::ArrowLow)
        return !(b.disabledArrows & ESB_DISABLE_LTUP);
    if (part == Part::ArrowHigh)
        return !(b.disabledArrows & ESB_DISABLE_RTDN);
    return true;
}

// Starts tracking a press at a screen point; false when it hit nothing live.
bool BeginTrack(HWND hwnd, int bar, POINT screen)
{
    BarState* b = FindBar(hwnd, bar, true);
    if (b == nullptr || !IsWindowEnabled(hwnd) || b->disabledArrows == ESB_DISABLE_BOTH || !Scrollable(*b))
        return false;
    Layout l = CurrentLayout(hwnd, bar, *b);
    Part part = HitPart(l, Along(l, screen), true);
    if (part == Part::None || !ArrowEnabled(*b, part))
        return false;
    // Starting from a fresh Tracking clears what an earlier press left behind, such as `repeated`.
    g_track = Tracking{};
    g_track.active = true;
    g_track.hwnd = hwnd;
    g_track.bar = bar;
    g_track.part = part;
    g_track.over = true;
    g_track.trackPos = b->pos;
    if (part == Part::Thumb) {
        // Remembers where the thumb was caught. Without it the thumb's leading edge would jump to
        // the pointer on the first move.
        g_track.grab = Along(l, screen) - (l.start + l.thumbStart);
        RedrawBar(hwnd, bar);
        return true;
    }
    RedrawBar(hwnd, bar);
    SendScroll(hwnd, bar, CodeOf(part), 0);
    // The owner has just handled the first request and may have ended the press or destroyed the
    // window, and then no timer may start.
    if (g_track.active && IsWindow(hwnd))
        SetTimer(hwnd, kRepeatTimerId, kRepeatFirstMs, nullptr);
    return true;
}

// Whether the pointer is over the pressed part as the bar now stands (a page
// area shrinks as the thumb comes towards the pointer).
bool OverPressedPart(POINT screen)
{
    BarState* b = FindBar(g_track.hwnd, g_track.bar, false);
    if (b == nullptr)
        return false;
    RECT r = ScreenBarRect(g_track.hwnd, g_track.bar);
    // HitPart looks only along the axis, so this test catches a pointer that has left the bar
    // sideways.
    if (!PtInRect(&r, screen))
        return false;
    Layout l = CurrentLayout(g_track.hwnd, g_track.bar, *b);
    return HitPart(l, Along(l, screen), true) == g_track.part;
}

void TrackMove(POINT screen)
{
    if (!g_track.active)
        return;
    HWND hwnd = g_track.hwnd;
    int bar = g_track.bar;
    BarState* b = FindBar(hwnd, bar, false);
    if (b == nullptr)
        return;
    // For arrows and page areas a move changes only the pressed look; further requests come from
    // TrackTick.
    if (g_track.part != Part::Thumb) {
        bool over = OverPressedPart(screen);
        if (over != g_track.over) {
            g_track.over = over;
            RedrawBar(hwnd, bar);
        }
        return;
    }
    Layout l = CurrentLayout(hwnd, bar, *b);
    // The pointer less the grab is the thumb's edge on the screen, and less the start its offset
    // in the bar: 150 - 6 - 40 = 104.
    int pos = PosFromThumb(*b, l, Along(l, screen) - g_track.grab - l.start);
    // Several pixels may stand for one position, and moving among them sends nothing.
    if (pos == g_track.trackPos)
        return;
    g_track.trackPos = pos;
    RedrawBar(hwnd, bar);
    SendScroll(hwnd, bar, SB_THUMBTRACK, pos);
}

void TrackTick()
{
    if (!g_track.active || g_track.part == Part::Thumb)
        return;
    HWND hwnd = g_track.hwnd;
    if (!g_track.repeated) {
        g_track.repeated = true;
        // Setting a timer with the same id replaces it, so only the interval changes.
        SetTimer(hwnd, kRepeatTimerId, kRepeatNextMs, nullptr);
    }
    // The pointer is read directly because the thumb can move under a mouse that stands still,
    // with no WM_MOUSEMOVE to tell of it.
    POINT pt{};
    GetCursorPos(&pt);
    bool over = OverPressedPart(pt);
    if (over != g_track.over) {
        g_track.over = over;
        RedrawBar(hwnd, g_track.bar);
    }
    // Off the part the requests pause but the timer runs on, so moving back takes them up again.
    if (over)
        SendScroll(hwnd, g_track.bar, CodeOf(g_track.part), 0);
}

// Ends the press: the thumb reports where it was let go, then every press
// ends with SB_ENDSCROLL. `notify` is false when the press was broken off.
void EndTrack(bool notify)
{
    if (!g_track.active)
        return;
    // The press is copied and marked over before anything is sent. A nested EndTrack, set off by
    // the owner's code, then returns at once, and the redraw shows the bar's real position.
    Tracking t = g_track;
    g_track.active = false;
    if (IsWindow(t.hwnd))
        KillTimer(t.hwnd, kRepeatTimerId);
    if (!IsWindow(t.hwnd))
        return;
    RedrawBar(t.hwnd, t.bar);
    if (!notify)
        return;
    if (t.part == Part::Thumb)
        SendScroll(t.hwnd, t.bar, SB_THUMBPOSITION, t.trackPos);
    // The owner may have destroyed the window while handling SB_THUMBPOSITION.
    if (IsWindow(t.hwnd))
        SendScroll(t.hwnd, t.bar, SB_ENDSCROLL, 0);
}

// ---- Frame bars ------------------------------------------------------------------

void DrawFrameBarHook(HWND hwnd, HDC dc, int bar, const RECT& rect)
{
    BarState* b = FindBar(hwnd, bar, false);
    if (b == nullptr)
        return;
    PaintBar(dc, rect, *b, bar == SB_VERT, IsWindowEnabled(hwnd) != FALSE, ShownPressed(hwnd, bar),
             ShownPos(hwnd, bar, *b), TrackBrush());
}

// A press on a frame bar: the bar follows the mouse in a loop of its own
// until the button comes up, since the window's procedure is not ours.
void TrackFrameBarHook(HWND hwnd, int hit, POINT screen)
{
    int bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
    if (!BeginTrack(hwnd, bar, screen))
        return;
    // Capture brings mouse moves outside the window to this loop. BeginTrack has already sent the
    // first request, so the press may be over by now; the loop condition covers that.
    SetCapture(hwnd);
    EnterModalLoop(hwnd);
    while (g_track.active && IsWindow(hwnd)) {
        // A quit signal ends the drag as letting go of the button would.
        if (QuitCancelsModalWindows()) {
            if (GetCapture() == hwnd)
                ReleaseCapture();
            EndTrack(true);
            break;
        }
        MSG msg;
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A false answer ends the loop, and the EndTrack(false) at the bottom breaks the press
            // off.
            if (!ModalIdle(hwnd))
                break;
            continue;
        }
        if (msg.message == WM_QUIT) {
            // This loop has taken WM_QUIT out of the queue, so it is posted again for the loop
            // outside.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Handled here and not dispatched, because the timer id belongs to this tracking and means
        // nothing to the window's own procedure.
        if (msg.message == WM_TIMER && msg.hwnd == hwnd && msg.wParam == kRepeatTimerId) {
            TrackTick();
            continue;
        }
        if (msg.message == WM_MOUSEMOVE) {
            // msg.pt is in screen coordinates, which TrackMove expects, unlike the position in
            // lParam.
            TrackMove(msg.pt);
            continue;
        }
        if (msg.message == WM_LBUTTONUP) {
            if (GetCapture() == hwnd)
                ReleaseCapture();
            EndTrack(true);
            break;
        }
        // Other mouse and key input is dropped while the button is held. What remains, such as
        // painting and other timers, is dispatched below.
        if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) || msg.message == WM_KEYDOWN ||
            msg.message == WM_KEYUP || msg.message == WM_CHAR)
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    LeaveModalLoop(hwnd);
    if (IsWindow(hwnd) && GetCapture() == hwnd)
        ReleaseCapture();
    // After a normal release this does nothing, since the press is already over. Otherwise it
    // stops the timer and redraws the bar without telling the owner.
    EndTrack(false);
}

void InstallFrameHooks()
{
    const NonClientHooks& now = GetNonClientHooks();
    if (now.drawScrollBar == DrawFrameBarHook && now.trackScrollBar == TrackFrameBarHook)
        return;
    // Copying the present hooks first keeps the other entries as they are.
    NonClientHooks hooks = now;
    hooks.drawScrollBar = DrawFrameBarHook;
    hooks.trackScrollBar = TrackFrameBarHook;
    SetNonClientHooks(hooks);
}

// Shows or hides frame bars by their style bits; the frame is laid out anew.
bool ShowFrameBars(HWND hwnd, DWORD bits, bool show)
{
    auto style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    DWORD wanted = show ? (style | bits) : (style & ~bits);
    // Nothing to change means no new frame layout, so repeated calls with the same answer stay
    // cheap.
    if (wanted == style)
        return false;
    SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG_PTR>(wanted));
    // SWP_FRAMECHANGED has the client area worked out again, making room for the bar or giving it
    // back; the other flags leave size, place and order alone.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

// Settles a frame bar after its range or page changed: a bar with nothing
// to scroll is hidden, or disabled when the caller asked for that.
void SettleFrameBar(HWND hwnd, int bar, BarState* b, bool disableNoScroll)
{
    DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    if (Scrollable(*b)) {
        // Takes back only what this function did below. Arrows disabled through EnableScrollBar
        // stay disabled, because that call clears the flag.
        if (b->disabledForNoScroll) {
            b->disabledForNoScroll = false;
            b->disabledArrows = ESB_ENABLE_BOTH;
        }
        ShowFrameBars(hwnd, bit, true);
        return;
    }
    if (disableNoScroll) {
        // A bar that is already disabled is not marked, or a later range would enable arrows that
        // someone else had turned off.
        if (HasFrameBar(hwnd, bar) && b->disabledArrows != ESB_DISABLE_BOTH) {
            b->disabledArrows = ESB_DISABLE_BOTH;
            b->disabledForNoScroll = true;
        }
        return;
    }
    ShowFrameBars(hwnd, bit, false);
}

// Fields outside the mask keep their values, yet the position can still move: on 0 to 100 at
// position 95, setting only a page of 20 pulls it to 81. The answer is the position after that.
int ApplyInfo(BarState* b, const SCROLLINFO& info)
{
    if (info.fMask & SIF_RANGE) {
        b->min = info.nMin;
        b->max = info.nMax;
    }
    // nPage is unsigned, and a huge value would turn negative in the cast. Clamp then cuts it down
    // to the range.
    if (info.fMask & SIF_PAGE)
        b->page = static_cast<int>(std::min<UINT>(info.nPage, 0x7FFFFFFF));
    if (info.fMask & SIF_POS)
        b->pos = info.nPos;
    Clamp(*b);
    return b->pos;
}

void FillInfo(HWND hwnd, int bar, const BarState& b, SCROLLINFO* info)
{
    if (info->fMask & SIF_RANGE) {
        info->nMin = b.min;
        info->nMax = b.max;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = static_cast<UINT>(b.page);
    if (info->fMask & SIF_POS)
        info->nPos = b.pos;
    // Outside a thumb drag of this bar, this equals nPos.
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = ShownPos(hwnd, bar, b);
}

// ---- The control -------------------------------------------------------------------

void AlignControl(HWND hwnd, DWORD style)
{
    if (style & (SBS_SIZEBOX | SBS_SIZEGRIP))
        return;
    // SBS_LEFTALIGN and SBS_RIGHTALIGN have the same values as the top and bottom flags, so this
    // mask covers vertical bars too.
    DWORD align = style & (SBS_TOPALIGN | SBS_BOTTOMALIGN);
    if (align == 0)
        return;
    RECT r{};
    GetWindowRect(hwnd, &r);
    HWND parent = GetParent(hwnd);
    // GetWindowRect answers in screen coordinates, but MoveWindow places a child in those of its
    // parent.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    if (style & SBS_VERT) {
        int w = GetSystemMetrics(SM_CXVSCROLL);
        int x = (align & SBS_LEFTALIGN) ? r.left : r.right - w;
        MoveWindow(hwnd, x, r.top, w, r.bottom - r.top, FALSE);
    } else {
        int h = GetSystemMetrics(SM_CYHSCROLL);
        int y = (align & SBS_TOPALIGN) ? r.top : r.bottom - h;
        MoveWindow(hwnd, r.left, y, r.right - r.left, h, FALSE);
    }
}

void PaintSizeBox(HWND hwnd, HDC dc)
{
    RECT r{};
    GetClientRect(hwnd, &r);
    Fill(dc, r, COLOR_BTNFACE);
    if (!(GetWindowLong(hwnd, GWL_STYLE) & SBS_SIZEGRIP))
        return;
    // Three diagonal ridges in the bottom-right corner.
    for (int k = 0; k < 3; ++k) {
        // The ridges run 3, 7 and 11 pixels in from the corner, each a highlight line with a
        // shadow to its right.
        int o = 4 * k + 3;
        for (int i = 0; i < o && i < r.right && i < r.bottom; ++i) {
            SetPixel(dc, r.right - o + i, r.bottom - 1 - i, GetSysColor(COLOR_BTNHIGHLIGHT));
            SetPixel(dc, r.right - o + i + 1, r.bottom - 1 - i, GetSysColor(COLOR_BTNSHADOW));
        }
    }
}

// Either pair of arrow keys works whatever the bar's direction. Each key message is a whole press
// of its own, with its SB_ENDSCROLL, and leaves g_track alone.
bool HandleKey(HWND hwnd, WPARAM vk)
{
    WORD code;
    switch (vk) {
    case VK_UP:
    case VK_LEFT: code = SB_LINEUP; break;
    case VK_DOWN:
    case VK_RIGHT: code = SB_LINEDOWN; break;
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_END: code = SB_BOTTOM; break;
    default: return false;
    }
    SendScroll(hwnd, SB_CTL, code, 0);
    if (IsWindow(hwnd))
        SendScroll(hwnd, SB_CTL, SB_ENDSCROLL, 0);
    return true;
}

} // namespace

void DrawArrowButton(HDC dc, RECT box, ArrowGlyph glyph, bool pressed, bool enabled)
{
    if (box.right <= box.left || box.bottom <= box.top)
        return;
    RECT inner;
    if (pressed) {
        Frame(dc, box, COLOR_BTNSHADOW);
        inner = RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    } else {
        inner = RaisedEdge(dc, box);
    }
    Fill(dc, inner, COLOR_BTNFACE);
    int w = box.right - box.left;
    int h = box.bottom - box.top;
    int shift = pressed ? 1 : 0;
    int cx = box.left + w / 2 + shift;
    int cy = box.top + h / 2 + shift;
    bool upDown = glyph == ArrowGlyph::Up || glyph == ArrowGlyph::Down;
    // A triangle rows deep across the shorter side.
    int rows = std::clamp(((upDown ? std::min(w, h * 2) : std::min(h, w * 2)) - 4) / 3, 1, 4);
    // `rows` comes to (16 - 4) / 3 = 4 for a 16 by 16 box, and the rows are then 1, 3, 5 and 7
    // pixels wide from the tip.
    auto drawTriangle = [&](int dx, int dy, int color) {
        for (int k = 0; k < rows; ++k) {
            if (upDown) {
                // k counts from the tip, so Up runs downwards from it and Down runs upwards.
                int row = glyph == ArrowGlyph::Up ? cy - rows / 2 + k : cy + (rows - 1) / 2 - k;
                Fill(dc, RECT{cx - k - 1 + dx, row + dy, cx + k + dx, row + 1 + dy}, color);
            } else {
                int col = glyph == ArrowGlyph::Left ? cx - rows / 2 + k : cx + (rows - 1) / 2 - k;
                Fill(dc, RECT{col + dx, cy - k - 1 + dy, col + 1 + dx, cy + k + dy}, color);
            }
        }
    };
    if (enabled) {
        drawTriangle(0, 0, COLOR_BTNTEXT);
    } else {
        // The highlight goes first, one pixel down and right. Drawn second, it would cover part of
        // the shadow triangle.
        drawTriangle(1, 1, COLOR_BTNHIGHLIGHT);
        drawTriangle(0, 0, COLOR_BTNSHADOW);
    }
}

// Made on first use and shared from then on, so callers must not delete it.
HBRUSH TrackBrush()
{
    static HBRUSH brush = [] {
        DWORD bits[64];
        COLORREF a = GetSysColor(COLOR_BTNHIGHLIGHT);
        COLORREF b = GetSysColor(COLOR_BTNFACE);
        // A COLORREF has red in its lowest byte while a 32-bit bitmap has blue there, so the two
        // change places.
        auto px = [](COLORREF c) { return static_cast<DWORD>(GetBValue(c) | (GetGValue(c) << 8) | (GetRValue(c) << 16)); };
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                bits[y * 8 + x] = ((x + y) & 1) ? px(a) : px(b);
        HBITMAP pattern = CreateBitmap(8, 8, 1, 32, bits);
        HBRUSH made = CreatePatternBrush(pattern);
        DeleteObject(pattern);
        return made;
    }();
    return brush;
}

LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCCREATE:
        CreateState<ControlState>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
        // Dropped without EndTrack, which would send scroll messages on behalf of a window that is
        // going away.
        if (g_track.active && g_track.hwnd == hwnd)
            g_track.active = false;
        DestroyState<ControlState>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    default: break;
    }
    ControlState* s = StateOf<ControlState>(hwnd);
    if (s == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    auto style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    bool sizeBox = (style & (SBS_SIZEBOX | SBS_SIZEGRIP)) != 0;
    switch (msg) {
    case WM_CREATE: AlignControl(hwnd, style); return 0;
    // Without this a dialog would use the arrow keys to move the focus, and HandleKey would not
    // see them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc != nullptr) {
            if (sizeBox)
                PaintSizeBox(hwnd, dc);
            else
                PaintBar(dc, BarRect(hwnd, SB_CTL), s->bar, IsVertical(hwnd, SB_CTL), IsWindowEnabled(hwnd) != FALSE,
                         ShownPressed(hwnd, SB_CTL), ShownPos(hwnd, SB_CTL, s->bar), ControlTrackBrush(hwnd, dc));
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SIZE:
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (sizeBox)
            return 0;
        if ((style & WS_TABSTOP) && GetFocus() != hwnd)
            SetFocus(hwnd);
        // SetFocus runs other windows' code, which may have destroyed this control.
        if (!IsWindow(hwnd))
            return 0;
        POINT pt = PointOf(lParam);
        ClientToScreen(hwnd, &pt);
        // Captured before BeginTrack, since that already sends a request. If its handler takes the
        // capture away, WM_CAPTURECHANGED finds a live press and ends it. A press that hit nothing
        // gives the capture back.
        SetCapture(hwnd);
        if (!BeginTrack(hwnd, SB_CTL, pt) && GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    }
    case WM_MOUSEMOVE:
        if (g_track.active && g_track.hwnd == hwnd) {
            POINT pt = PointOf(lParam);
            ClientToScreen(hwnd, &pt);
            TrackMove(pt);
        }
        return 0;
    case WM_LBUTTONUP:
        if (g_track.active && g_track.hwnd == hwnd) {
            // Off the tracking first, so losing the capture breaks nothing off.
            Tracking t = g_track;
            g_track.active = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
            // EndTrack acts only on a live press, so the saved one is put back for it.
            g_track = t;
            EndTrack(true);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Capture lost to another window counts as a release, so the owner still gets its
        // SB_ENDSCROLL.
        if (g_track.active && g_track.hwnd == hwnd)
            EndTrack(true);
        return 0;
    case WM_TIMER:
        if (wParam == kRepeatTimerId) {
            TrackTick();
            return 0;
        }
        break;
    case WM_KEYDOWN:
        if (HandleKey(hwnd, wParam))
            return 0;
        break;
    case WM_SETFOCUS: s->focus = true; return 0;
    case WM_KILLFOCUS: s->focus = false; return 0;
    case SBM_SETPOS: return SetScrollPos(hwnd, SB_CTL, static_cast<int>(wParam), static_cast<BOOL>(lParam));
    case SBM_GETPOS: return s->bar.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        // Read first, since the new range may move the position and the message answers the old
        // one.
        int old = s->bar.pos;
        SetScrollRange(hwnd, SB_CTL, static_cast<int>(wParam), static_cast<int>(lParam), msg == SBM_SETRANGEREDRAW);
        return old;
    }
    case SBM_GETRANGE:
        if (wParam != 0)
            *reinterpret_cast<int*>(wParam) = s->bar.min;
        if (lParam != 0)
            *reinterpret_cast<int*>(lParam) = s->bar.max;
        return 0;
    case SBM_ENABLE_ARROWS: return EnableScrollBar(hwnd, SB_CTL, static_cast<UINT>(wParam));
    case SBM_SETSCROLLINFO: {
        const auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
        if (info == nullptr)
            return s->bar.pos;
        int pos = ApplyInfo(&s->bar, *info);
        if (wParam)
            RedrawBar(hwnd, SB_CTL);
        return pos;
    }
    case SBM_GETSCROLLINFO: {
        auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
        if (info == nullptr)
            return FALSE;
        FillInfo(hwnd, SB_CTL, s->bar, info);
        return TRUE;
    }
    default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace vl::platform::controls

using namespace vl::platform::controls;

// Answers the previous position and sends no scroll message, so an owner can call it from its
// WM_HSCROLL or WM_VSCROLL handler without setting off another request.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw)
{
    InstallFrameHooks();
    BarState* b = FindBar(hwnd, bar, true);
    if (b == nullptr)
        return 0;
    int old = b->pos;
    b->pos = pos;
    Clamp(*b);
    if (redraw)
        RedrawBar(hwnd, bar);
    return old;
}

int GetScrollPos(HWND hwnd, int bar)
{
    BarState* b = FindBar(hwnd, bar, false);
    return b != nullptr ? b->pos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw)
{
    InstallFrameHooks();
    BarState* b = FindBar(hwnd, bar, true);
    if (b == nullptr)
        return FALSE;
    b->min = minPos;
    b->max = maxPos;
    Clamp(*b);
    // A control is a window of its own; only frame bars come and go with their range.
    if (bar != SB_CTL) {
        // An empty range takes the bar away; a real one brings it back.
        ShowFrameBars(hwnd, bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL, minPos != maxPos);
    }
    if (redraw)
        RedrawBar(hwnd, bar);
    return TRUE;
}

// Either pointer may be null. On failure the outputs become 0 and are not left unset.
BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos)
{
    BarState* b = FindBar(hwnd, bar, false);
    if (b == nullptr) {
        if (minPos != nullptr)
            *minPos = 0;
        if (maxPos != nullptr)
            *maxPos = 0;
        return FALSE;
    }
    if (minPos != nullptr)
        *minPos = b->min;
    if (maxPos != nullptr)
        *maxPos = b->max;
    return TRUE;
}

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw)
{
    InstallFrameHooks();
    if (info == nullptr)
        return 0;
    // A control is reached by message, so its own procedure applies the change. The class test
    // keeps the message from windows that are not scroll bars.
    if (bar == SB_CTL)
        return IsScrollBarControl(hwnd)
                   ? static_cast<int>(SendMessage(hwnd, SBM_SETSCROLLINFO, static_cast<WPARAM>(redraw),
                                                  reinterpret_cast<LPARAM>(info)))
                   : 0;
    BarState* b = FindBar(hwnd, bar, true);
    if (b == nullptr)
        return 0;
    int pos = ApplyInfo(b, *info);
    // A new position alone cannot change whether there is anything to scroll, so showing and
    // hiding wait for a range or page.
    if (info->fMask & (SIF_RANGE | SIF_PAGE))
        SettleFrameBar(hwnd, bar, b, (info->fMask & SIF_DISABLENOSCROLL) != 0);
    if (redraw)
        RedrawBar(hwnd, bar);
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info)
{
    if (info == nullptr)
        return FALSE;
    if (bar == SB_CTL)
        return IsScrollBarControl(hwnd)
                   ? static_cast<BOOL>(SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)))
                   : FALSE;
    BarState* b = FindBar(hwnd, bar, false);
    if (b == nullptr)
        return FALSE;
    FillInfo(hwnd, bar, *b, info);
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show)
{
    InstallFrameHooks();
    if (!IsWindow(hwnd))
        return FALSE;
    // Only visibility changes here: range, page and position are kept, and a bar shown again
    // stands where it was.
    switch (bar) {
    case SB_CTL: ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE); return TRUE;
    case SB_HORZ: ShowFrameBars(hwnd, WS_HSCROLL, show != FALSE); return TRUE;
    case SB_VERT: ShowFrameBars(hwnd, WS_VSCROLL, show != FALSE); return TRUE;
    case SB_BOTH: ShowFrameBars(hwnd, WS_HSCROLL | WS_VSCROLL, show != FALSE); return TRUE;
    default: return FALSE;
    }
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows)
{
    InstallFrameHooks();
    // Stray bits would spoil the later comparisons with ESB_DISABLE_BOTH.
    arrows &= ESB_DISABLE_BOTH;
    if (bar == SB_BOTH) {
        // Each bar gets a statement of its own; inside one || expression a change to the first
        // would skip the second.
        BOOL h = EnableScrollBar(hwnd, SB_HORZ, arrows);
        BOOL v = EnableScrollBar(hwnd, SB_VERT, arrows);
        return h || v;
    }
    BarState* b = FindBar(hwnd, static_cast<int>(bar), true);
    if (b == nullptr)
        return FALSE;
    // An explicit setting takes over from SIF_DISABLENOSCROLL, so SettleFrameBar will not undo it
    // when a larger range arrives.
    b->disabledForNoScroll = false;
    bool changed = b->disabledArrows != arrows;
    b->disabledArrows = arrows;
    // A control disabled at both ends is a disabled window.
    if (bar == SB_CTL) {
        bool enable = arrows != ESB_DISABLE_BOTH;
        if ((IsWindowEnabled(hwnd) != FALSE) != enable)
            EnableWindow(hwnd, enable);
    }
    if (changed)
        RedrawBar(hwnd, static_cast<int>(bar));
    return changed ? TRUE : FALSE;
}

namespace vl::platform {

void RegisterScrollBarClass()
{
    InstallFrameHooks();
    WNDCLASS probe{};
    // A class that is already registered is left alone, so repeated calls do no harm.
    if (GetClassInfo(nullptr, "SCROLLBAR", &probe))
        return;
    WNDCLASS wc{};
    // With CS_DBLCLKS the second of two quick clicks arrives as WM_LBUTTONDBLCLK, which
    // ScrollBarProc handles as another press.
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ScrollBarProc;
    wc.cbWndExtra = static_cast<int>(sizeof(void*));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "SCROLLBAR";
    RegisterClass(&wc);
}

} // namespace vl::platform
