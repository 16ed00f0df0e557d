// The non-client area of the plain theme: frame layout, hit testing, caption
// buttons, system commands and the move/size tracking loop.
#include "platform/win/user/NonClient.h"

#include "platform/win/MainWindow.h"
#include "platform/win/Modal.h"
#include "platform/win/NonClientHooks.h"
#include "platform/win/user/QueueInternal.h"

#include <algorithm>

namespace vl::platform::user {

// Drawing of the frame (NonClientPaint.cpp).
void DrawNonClient(Window* w, bool active, int pressedHit);

namespace {

// Turns mouse positions on a window's frame into hit codes, and presses there into system
// commands. NonClientButtonDown sends WM_SYSCOMMAND for most hits, and SystemCommand carries such
// commands out; moving, sizing and holding a caption button each run a nested message loop until
// the mouse or keyboard ends it. LayoutCaption serves both hit testing and button tracking, so the
// two agree on where the boxes are. Handlers run by a sent or dispatched message may destroy the
// window, so the loops keep its handle and look the Window up again.
FrameMetrics MetricsOf(const Window* w) { return FrameOf(w->style, w->exStyle, HasMenuBar(w)); }

// Gives coordinates from the window's top left corner, frame included, which is what
// LayoutCaption's boxes use: with the window at (100, 50), screen point (110, 55) becomes (10, 5).
POINT ToWindow(const Window* w, POINT screen)
{
    RECT r = ScreenRectOf(w);
    return POINT{screen.x - r.left, screen.y - r.top};
}

// The caption button held down with the mouse, and whether it shows
// pressed: every repaint of that window's frame while it is held (the
// activation that the press brings repaints the caption) draws it so.
struct HeldCaptionButton {
    HWND window = nullptr;
    int hit = HTNOWHERE;
    bool pressed = false;
};
// Set and cleared by TrackCaptionButton and read by NonClientPaint, so a repaint arriving in the
// middle of the press doesn't draw the button as released.
HeldCaptionButton g_held;

// A caption button pressed with the mouse: pressed while the pointer stays
// on it, chosen when released on it.
bool TrackCaptionButton(Window* w, int hit)
{
    HWND hwnd = w->handle;
    CaptionLayout layout = LayoutCaption(w);
    // Measured once, before the loop. Any hit other than close or maximize is taken as minimize,
    // so callers must pass one of the three button codes.
    RECT box = hit == HTCLOSE ? layout.closeBox : hit == HTMAXBUTTON ? layout.maxBox : layout.minBox;
    // With the capture, moves and the release still arrive here when the pointer has left the
    // window.
    SetCapture(hwnd);
    bool pressed = true;
    g_held = HeldCaptionButton{hwnd, hit, true};
    DrawNonClient(w, IsActiveLooking(w), hit);
    bool chosen = false;
    EnterModalLoop(hwnd);
    for (;;) {
        // A quit signal lets go of the button, choosing nothing.
        if (QuitCancelsModalWindows())
            break;
        MSG msg;
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // False means that nobody answered the loop; it then ends with nothing chosen.
            if (!ModalIdle(hwnd))
                break;
            continue;
        }
        if (msg.message == WM_QUIT) {
            // Posted again because this loop has already removed it, and the loops around this one
            // must see it too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        Window* again = Get(hwnd);
        if (again == nullptr)
            break;
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
            bool inside = Contains(box, ToWindow(again, msg.pt));
            // The frame is redrawn only when the pointer crosses the edge of the box, not on each
            // move.
            if (inside != pressed) {
                pressed = inside;
                g_held.pressed = pressed;
                DrawNonClient(again, IsActiveLooking(again), pressed ? hit : HTNOWHERE);
            }
            if (msg.message == WM_LBUTTONUP) {
                chosen = inside;
                break;
            }
            continue;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
            break;
        // Other mouse messages are dropped so that nothing else gets clicked while the button is
        // held.
        if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    LeaveModalLoop(hwnd);
    // Cleared before the capture is released and the frame redrawn, so that a repaint from here on
    // shows the button up.
    g_held = HeldCaptionButton{};
    // Another window may have taken the capture meanwhile; it must not lose it here.
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (Window* again = Get(hwnd))
        DrawNonClient(again, IsActiveLooking(again), HTNOWHERE);
    return chosen && IsWindow(hwnd);
}

RECT ToScreen(const Window* w, RECT r)
{
    POINT o = ClientOriginOf(w->parent);
    return Offset(r, o.x, o.y);
}

// The inverse of ToScreen. WM_MOVING and WM_SIZING handlers see and may edit a screen rectangle,
// while SetWindowPos takes a child's position relative to its parent's client area.
RECT FromScreen(const Window* w, RECT r)
{
    POINT o = ClientOriginOf(w->parent);
    return Offset(r, -o.x, -o.y);
}

// Moves or sizes a window with the mouse until the button comes up. Escape
// puts it back where it was.
void TrackMoveSize(Window* w, WPARAM cmd, POINT start)
{
    HWND hwnd = w->handle;
    bool sizing = (cmd & 0xFFF0) == SC_SIZE;
    // The low four bits say how the command began. SC_SIZE + WMSZ_RIGHT gives edge 2; a caption
    // drag, SC_MOVE + HTCAPTION, also leaves 2, which for a move only means that it isn't keyboard
    // driven.
    UINT edge = static_cast<UINT>(cmd & 0x000F);
    // Move or Size chosen from the system menu (no hit code) also follows
    // the arrow keys; sizing that way starts on the edge of the first arrow.
    bool keyboard = edge == 0;
    if (sizing && !(w->style & WS_THICKFRAME))
        return;
    if (sizing && !keyboard && (edge < WMSZ_LEFT || edge > WMSZ_BOTTOMRIGHT))
        return;
    if (w->style & (WS_MAXIMIZE | WS_MINIMIZE))
        return;
    MINMAXINFO mm{};
    if (sizing) {
        GetMinMaxInfo(w, &mm);
        // Asking for the limits can run the window's own code, so check that it still exists
        // before using w.
        if (!Get(hwnd))
            return;
    }
    // Each step is worked out from this rectangle and the start point, not from the previous step,
    // so clamping never builds up an error. It is also what cancelling restores.
    const RECT orig = w->rect;
    Send(w, WM_ENTERSIZEMOVE, 0, 0);
    SetCapture(hwnd);
    EnterModalLoop(hwnd);
    bool cancel = false;
    auto apply = [&](POINT pt) {
        Window* x = Get(hwnd);
        if (x == nullptr)
            return;
        int dx = pt.x - start.x;
        int dy = pt.y - start.y;
        RECT r = orig;
        if (!sizing) {
            r = Offset(orig, dx, dy);
            RECT s = ToScreen(x, r);
            Send(x, WM_MOVING, 0, reinterpret_cast<LPARAM>(&s));
            r = FromScreen(x, s);
            // SWP_NOSIZE means that a WM_MOVING handler can shift the window but not resize it.
            SetWindowPos(hwnd, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return;
        }
        bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
        bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
        bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
        bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
        // Dragging a left edge outwards makes dx negative: width 200 with dx -30 gives 200 + 30 =
        // 230. An edge not being dragged adds nothing.
        int width = Width(orig) + (right ? dx : 0) - (left ? dx : 0);
        int height = Height(orig) + (bottom ? dy : 0) - (top ? dy : 0);
        // A drag that would give 90 against a minimum of 112 stops at 112. std::clamp requires the
        // minimum not to exceed the maximum.
        width = std::clamp<int>(width, mm.ptMinTrackSize.x, mm.ptMaxTrackSize.x);
        height = std::clamp<int>(height, mm.ptMinTrackSize.y, mm.ptMaxTrackSize.y);
        // The edge opposite the one dragged stays where it was.
        if (left)
            r.left = r.right - width;
        else
            r.right = r.left + width;
        if (top)
            r.top = r.bottom - height;
        else
            r.bottom = r.top + height;
        RECT s = ToScreen(x, r);
        // The handler has the last word: its rectangle is applied without being clamped again.
        Send(x, WM_SIZING, edge, reinterpret_cast<LPARAM>(&s));
        r = FromScreen(x, s);
        SetWindowPos(hwnd, nullptr, r.left, r.top, Width(r), Height(r), SWP_NOZORDER | SWP_NOACTIVATE);
    };
    // Arrow keys move the pointer the tracking follows by 8 pixels.
    POINT keyPoint = start;
    // The first arrow fixes the edge for the rest of the loop, and apply sees it through its
    // reference capture. Two presses of Right move keyPoint by 16, so the window grows by 16; Up
    // or Down then changes nothing, as only the right edge is held.
    auto keyStep = [&](UINT vk) {
        if (sizing && edge == 0)
            edge = vk == VK_LEFT ? WMSZ_LEFT : vk == VK_RIGHT ? WMSZ_RIGHT : vk == VK_UP ? WMSZ_TOP : WMSZ_BOTTOM;
        constexpr int kStep = 8;
        keyPoint.x += vk == VK_LEFT ? -kStep : vk == VK_RIGHT ? kStep : 0;
        keyPoint.y += vk == VK_UP ? -kStep : vk == VK_DOWN ? kStep : 0;
        apply(keyPoint);
    };
    for (;;) {
        // A quit signal puts the window back, as Escape does.
        if (QuitCancelsModalWindows()) {
            cancel = true;
            break;
        }
        MSG msg;
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!ModalIdle(hwnd)) {
                cancel = true;
                break;
            }
            continue;
        }
        // Unlike the quit signal above, WM_QUIT doesn't set cancel, so the window stays where the
        // drag has brought it.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!IsWindow(hwnd))
            break;
        if (msg.message == WM_MOUSEMOVE) {
            // Until an arrow has chosen an edge there is nothing to size, so mouse moves are
            // ignored.
            if (!sizing || edge != 0)
                apply(msg.pt);
            continue;
        }
        if (msg.message == WM_LBUTTONUP) {
            if (!sizing || edge != 0)
                apply(msg.pt);
            break;
        }
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            if (msg.wParam == VK_ESCAPE) {
                cancel = true;
                break;
            }
            if (msg.wParam == VK_RETURN)
                break;
            // The four arrow codes are consecutive (left, up, right, down), so one range test
            // covers them. In a mouse drag they are swallowed without effect.
            if (keyboard && msg.wParam >= VK_LEFT && msg.wParam <= VK_DOWN)
                keyStep(static_cast<UINT>(msg.wParam));
            continue;
        }
        if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
            (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    LeaveModalLoop(hwnd);
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (cancel && IsWindow(hwnd))
        SetWindowPos(hwnd, nullptr, orig.left, orig.top, Width(orig), Height(orig), SWP_NOZORDER | SWP_NOACTIVATE);
    // Sent after any restoring, so the handler finds the final rectangle, and sent for cancelled
    // drags too, to match WM_ENTERSIZEMOVE.
    if (Window* again = Get(hwnd))
        Send(again, WM_EXITSIZEMOVE, 0, 0);
}

} // namespace

} // namespace vl::platform::user

namespace vl::platform {

namespace {
NonClientHooks g_hooks;
}

// Replaces the whole set: a member left null in the new one switches that hook off, and its
// callers then do nothing.
void SetNonClientHooks(const NonClientHooks& hooks) { g_hooks = hooks; }
const NonClientHooks& GetNonClientHooks() { return g_hooks; }

} // namespace vl::platform

namespace vl::platform::user {

// As with CreateWindow's menu parameter, id is a child's control number but a menu for other
// windows, so WS_CHILD must be ruled out first.
bool HasMenuBar(const Window* w) { return !(w->style & WS_CHILD) && w->id != 0; }

// The frame colours follow the last WM_NCACTIVATE the window handled by
// default, so child windows with captions (told by their frame) work too.
bool IsActiveLooking(const Window* w) { return w->ncActive; }

// Places the boxes from right to left in window coordinates. For width 200, borders of 4 and
// m.caption 19, the band is (4, 4, 196, 22) and boxes are 16 by 14: close spans x 178 to 194,
// maximize 160 to 176 after a 2 pixel gap, minimize 144 to 160.
CaptionLayout LayoutCaption(const Window* w)
{
    CaptionLayout l;
    FrameMetrics m = MetricsOf(w);
    if (m.caption == 0)
        return l;
    int width = Width(w->rect);
    l.caption = RECT{m.borderX, m.borderY, width - m.borderX, m.borderY + m.caption - 1};
    int bandHeight = Height(l.caption);
    int bh = bandHeight - 4;
    int bw = bh + 2;
    int y0 = l.caption.top + 2;
    int x = l.caption.right - 2;
    if (w->style & WS_SYSMENU) {
        l.closeBox = RECT{x - bw, y0, x, y0 + bh};
        x -= bw + 2;
        // Either style lays out both boxes; a small caption gets only the close box.
        if (!m.smallCaption && (w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) {
            l.maxBox = RECT{x - bw, y0, x, y0 + bh};
            x -= bw;
            l.minBox = RECT{x - bw, y0, x, y0 + bh};
        }
        if (!m.smallCaption)
            l.sysBox = RECT{l.caption.left + 1, l.caption.top + (bandHeight - 16) / 2, l.caption.left + 17,
                            l.caption.top + (bandHeight - 16) / 2 + 16};
    }
    return l;
}

// Takes the window rectangle in r and replaces it with the client rectangle. A minimized window
// gets an empty one at its top left corner.
void NonClientCalcSize(Window* w, RECT* r)
{
    if (w->style & WS_MINIMIZE) {
        r->right = r->left;
        r->bottom = r->top;
        return;
    }
    *r = ClientFromWindow(*r, MetricsOf(w));
}

// The order of the tests matters: the client area is ruled out before the frame, and the bands are
// then taken from the top down, each assuming that the earlier ones didn't match.
int NonClientHitTest(Window* w, POINT screen)
{
    RECT wr = ScreenRectOf(w);
    if (!Contains(wr, screen))
        return HTNOWHERE;
    if (w->style & WS_MINIMIZE)
        return HTCAPTION;
    if (Contains(ScreenClientOf(w), screen))
        return HTCLIENT;
    POINT p{screen.x - wr.left, screen.y - wr.top};
    int width = Width(wr);
    int height = Height(wr);
    FrameMetrics m = MetricsOf(w);
    bool inFrame = p.x < m.borderX || p.x >= width - m.borderX || p.y < m.borderY || p.y >= height - m.borderY;
    if (inFrame) {
        if (!(w->style & WS_THICKFRAME) || (w->style & WS_MAXIMIZE))
            return HTBORDER;
        // Corners reach along the edges by a caption button plus the border: 18 + 4 = 22, so on
        // the left edge row 21 is HTTOPLEFT and row 22 is HTLEFT.
        int corner = GetSystemMetrics(SM_CXSIZE) + m.borderX;
        if (p.x < m.borderX)
            return p.y < corner ? HTTOPLEFT : p.y >= height - corner ? HTBOTTOMLEFT : HTLEFT;
        if (p.x >= width - m.borderX)
            return p.y < corner ? HTTOPRIGHT : p.y >= height - corner ? HTBOTTOMRIGHT : HTRIGHT;
        if (p.y < m.borderY)
            return p.x < corner ? HTTOPLEFT : p.x >= width - corner ? HTTOPRIGHT : HTTOP;
        return p.x < corner ? HTBOTTOMLEFT : p.x >= width - corner ? HTBOTTOMRIGHT : HTBOTTOM;
    }
    int y = m.borderY;
    if (m.caption > 0 && p.y < y + m.caption) {
        CaptionLayout l = LayoutCaption(w);
        if (Contains(l.sysBox, p))
            return HTSYSMENU;
        if (Contains(l.closeBox, p))
            return HTCLOSE;
        if (Contains(l.maxBox, p))
            return HTMAXBUTTON;
        if (Contains(l.minBox, p))
            return HTMINBUTTON;
        return HTCAPTION;
    }
    y += m.caption;
    if (m.menu > 0 && p.y < y + m.menu)
        return HTMENU;
    // The bars lie just outside the client area, so they are found relative to it: with cw 300 and
    // a 16 pixel bar, c.x from 300 to 315 is the vertical one.
    RECT client = ScreenClientOf(w);
    POINT c{screen.x - client.left, screen.y - client.top};
    int cw = Width(client);
    int ch = Height(client);
    if (m.vscroll > 0 && c.x >= cw && c.x < cw + m.vscroll) {
        if (c.y >= 0 && c.y < ch)
            return HTVSCROLL;
        // The square where both bars meet acts as a size grip only on a resizable window.
        if (m.hscroll > 0 && c.y >= ch && c.y < ch + m.hscroll)
            return (w->style & WS_THICKFRAME) ? HTSIZE : HTNOWHERE;
    }
    if (m.hscroll > 0 && c.y >= ch && c.y < ch + m.hscroll && c.x >= 0 && c.x < cw)
        return HTHSCROLL;
    // The edge around a client area is border; a band that no part of the
    // theme claims (a caption the window draws itself) is nowhere, so that
    // the window's own hit test can name it.
    return m.edgeX > 0 || m.edgeY > 0 ? HTBORDER : HTNOWHERE;
}

void NonClientPaint(Window* w, bool active)
{
    const bool held = w != nullptr && w->handle == g_held.window && g_held.pressed;
    DrawNonClient(w, active, held ? g_held.hit : HTNOWHERE);
}

LRESULT NonClientButtonDown(Window* w, int hit, POINT screen)
{
    HWND hwnd = w->handle;
    // The WORD casts keep negative coordinates intact: -5 is packed as 0xFFFB, and GET_X_LPARAM in
    // SystemCommand reads it back as -5.
    LPARAM pt = MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y));
    switch (hit) {
    case HTCAPTION:
        // A caption of a child window activates it like a click on a top-level one.
        if (w->style & WS_CHILD) {
            SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            if (IsWindow(hwnd))
                Send(w, WM_CHILDACTIVATE, 0, 0);
        }
        if (IsWindow(hwnd))
            Send(w, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, pt);
        return 0;
    case HTSYSMENU:
        if (w->style & WS_SYSMENU)
            Send(w, WM_SYSCOMMAND, SC_MOUSEMENU + HTSYSMENU, pt);
        return 0;
    case HTMENU:
        Send(w, WM_SYSCOMMAND, SC_MOUSEMENU + HTMENU, pt);
        return 0;
    case HTHSCROLL:
    case HTVSCROLL:
        if (vl::platform::GetNonClientHooks().trackScrollBar != nullptr)
            vl::platform::GetNonClientHooks().trackScrollBar(hwnd, hit, screen);
        return 0;
    case HTMINBUTTON:
    case HTMAXBUTTON:
    case HTCLOSE: {
        if (!TrackCaptionButton(w, hit))
            return 0;
        Window* again = Get(hwnd);
        if (again == nullptr)
            return 0;
        WPARAM cmd = hit == HTCLOSE ? SC_CLOSE
                     : hit == HTMINBUTTON ? SC_MINIMIZE
                     : (again->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE;
        Send(again, WM_SYSCOMMAND, cmd, pt);
        return 0;
    }
    case HTLEFT:
    case HTRIGHT:
    case HTTOP:
    case HTTOPLEFT:
    case HTTOPRIGHT:
    case HTBOTTOM:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT:
        // The HT and WMSZ edge codes run in the same order, so a shift converts them: HTLEFT 10
        // becomes 1 and HTBOTTOMRIGHT 17 becomes 8, which TrackMoveSize reads from the low bits.
        Send(w, WM_SYSCOMMAND, SC_SIZE + static_cast<WPARAM>(hit - HTLEFT + WMSZ_LEFT), pt);
        return 0;
    default:
        return 0;
    }
}

LRESULT NonClientDoubleClick(Window* w, int hit, POINT screen)
{
    LPARAM pt = MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y));
    // WS_MAXIMIZEBOX is needed for restoring by double click as well as for maximizing.
    if (hit == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
        Send(w, WM_SYSCOMMAND, (w->style & (WS_MAXIMIZE | WS_MINIMIZE)) ? SC_RESTORE : SC_MAXIMIZE, pt);
    else if (hit == HTSYSMENU && (w->style & WS_SYSMENU))
        Send(w, WM_SYSCOMMAND, SC_CLOSE, pt);
    else if (hit == HTHSCROLL || hit == HTVSCROLL)
        // The second of two quick clicks on a window's bar is one more
        // click: each press on an arrow moves one line, however fast.
        return NonClientButtonDown(w, hit, screen);
    return 0;
}

LRESULT SystemCommand(Window* w, WPARAM cmd, LPARAM lParam)
{
    HWND hwnd = w->handle;
    // The low four bits carry a hit code or edge, so they are masked off to find the command.
    switch (cmd & 0xFFF0) {
    case SC_MOVE:
    case SC_SIZE:
        TrackMoveSize(w, cmd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case SC_MINIMIZE:
        ShowWindow(hwnd, SW_MINIMIZE);
        return 0;
    case SC_MAXIMIZE:
        ShowWindow(hwnd, SW_MAXIMIZE);
        return 0;
    case SC_RESTORE:
        ShowWindow(hwnd, SW_RESTORE);
        return 0;
    case SC_CLOSE:
        // Only asks: the window's WM_CLOSE handling decides whether it goes away.
        Send(w, WM_CLOSE, 0, 0);
        return 0;
    case SC_MOUSEMENU:
    case SC_KEYMENU:
        // The hook gets cmd unmasked, since its low bits tell the system menu (HTSYSMENU) from the
        // menu bar (HTMENU).
        if (vl::platform::GetNonClientHooks().trackMenu != nullptr)
            vl::platform::GetNonClientHooks().trackMenu(hwnd, cmd, lParam);
        return 0;
    default:
        return 0;
    }
}

} // namespace vl::platform::user
