// The default handling of every message a window procedure passes on.
#include "platform/win/Icon.h"
#include "platform/win/user/MenuState.h"
#include "platform/win/user/NonClient.h"
#include "platform/win/user/WindowState.h"

#include <algorithm>
#include <cstring>

namespace vl::platform::user {

// Background filling of WM_ERASEBKGND (WindowDC.cpp).
bool FillClassBackground(Window* w, HDC dc);

namespace {

// Supplies the default result for messages that window procedures hand on, and the CallWindowProc
// wrapper that invokes a procedure. DefWindowProc looks the window up and dispatches on the
// message: frame work goes to the NonClient functions, menu keys to MenuKeyDefault, and some
// messages climb to the parent, whose procedure may pass them here again. Several defaults send
// further messages, such as WM_MOVE and WM_SIZE after a position change. A handler of those can
// destroy the window, so it is looked up again before further use.
LRESULT SetCursorDefault(Window* w, WPARAM wParam, LPARAM lParam)
{
    if ((w->style & WS_CHILD) && w->parent != nullptr && !w->parent->desktop) {
        // The parent is asked first, and a nonzero answer means it has set the cursor and the
        // child must leave it alone.
        if (Send(w->parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
    }
    // The hit code is signed: HTERROR is -2 and arrives as 0xFFFE, so without the SHORT cast its
    // case would not match.
    int hit = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam)));
    UINT msg = HIWORD(static_cast<uintptr_t>(lParam));
    LPCSTR shape = IDC_ARROW;
    switch (hit) {
    case HTERROR:
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN)
            MessageBeep(0);
        break;
    case HTCLIENT:
        // wParam names the window under the mouse. A parent asked on behalf of its child answers
        // FALSE here, so the child goes on to use its own class cursor.
        if (reinterpret_cast<HWND>(wParam) != w->handle)
            return FALSE;
        if (w->cls != nullptr && w->cls->cursor != nullptr) {
            SetCursor(w->cls->cursor);
            return TRUE;
        }
        return FALSE;
    case HTLEFT:
    case HTRIGHT: shape = IDC_SIZEWE; break;
    case HTTOP:
    case HTBOTTOM: shape = IDC_SIZENS; break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
    default: break;
    }
    SetCursor(LoadCursor(nullptr, shape));
    return TRUE;
}

// A window that is not a child, or whose parent is the desktop, ends the climb with 0.
LRESULT PassToParent(Window* w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if ((w->style & WS_CHILD) && w->parent != nullptr && !w->parent->desktop)
        return Send(w->parent, msg, wParam, lParam);
    return 0;
}

} // namespace
} // namespace vl::platform::user

using namespace vl::platform::user;

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (proc == nullptr)
        return 0;
    WindowManager& wm = Wm();
    // The depth is raised just while the procedure runs, so nested calls count up and unwind in
    // step. A null procedure returns before it is touched.
    wm.callDepth++;
    LRESULT r = proc(hwnd, msg, wParam, lParam);
    wm.callDepth--;
    return r;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = Get(hwnd);
    if (w == nullptr)
        return 0;
    switch (msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_NCCALCSIZE:
        if (lParam != 0) {
            // With wParam set, lParam points to NCCALCSIZE_PARAMS, whose first rectangle is the
            // one to adjust; otherwise it points to a bare RECT. Either is changed in place.
            RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
            NonClientCalcSize(w, r);
        }
        return 0;
    case WM_NCHITTEST:
        return NonClientHitTest(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT:
        NonClientPaint(w, IsActiveLooking(w));
        return 0;
    case WM_NCACTIVATE:
        // The state is recorded even for a hidden window, which is not painted now.
        w->ncActive = wParam != FALSE;
        if (!w->desktop && IsReallyVisible(w))
            NonClientPaint(w, wParam != FALSE);
        return TRUE;
    case WM_NCLBUTTONDOWN:
        return NonClientButtonDown(w, static_cast<int>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCLBUTTONDBLCLK:
        return NonClientDoubleClick(w, static_cast<int>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_SYSCOMMAND:
        return SystemCommand(w, wParam, lParam);
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    // The empty BeginPaint and EndPaint pair validates the update region; without it WM_PAINT
    // would keep coming back.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return FillClassBackground(w, reinterpret_cast<HDC>(wParam)) ? 1 : 0;
    case WM_SETTEXT:
        w->text = lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "";
        // WS_CAPTION is made of two style bits, so the comparison has to be for both: a window
        // with just WS_BORDER has no caption to repaint.
        if ((w->style & WS_CAPTION) == WS_CAPTION && IsReallyVisible(w))
            NonClientPaint(w, IsActiveLooking(w));
        return TRUE;
    case WM_GETTEXT: {
        // A size of 0 must stop here, because the subtraction below would wrap round to a huge
        // count.
        if (wParam == 0 || lParam == 0)
            return 0;
        auto* out = reinterpret_cast<char*>(lParam);
        // The size includes the terminator: 5 with the text "Settings" copies "Sett" and a zero,
        // and returns 4.
        size_t n = std::min(static_cast<size_t>(wParam) - 1, w->text.size());
        std::memcpy(out, w->text.data(), n);
        out[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_SETICON: {
        // Any wParam other than ICON_BIG selects the small icon. The old icon is returned, not
        // destroyed, so it stays the caller's to deal with.
        HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
        HICON old = slot;
        slot = reinterpret_cast<HICON>(lParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
    case WM_SETCURSOR:
        return SetCursorDefault(w, wParam, lParam);
    case WM_MOUSEACTIVATE:
        if ((w->style & WS_CHILD) && w->parent != nullptr && !w->parent->desktop) {
            LRESULT r = Send(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (r != 0)
                return r;
        }
        return MA_ACTIVATE;
    case WM_ACTIVATE:
        // ActivateWindow marks the window active before it sends this message, so SetFocus finds
        // it so and does not start another activation.
        if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE))
            SetFocus(hwnd);
        return 0;
    case WM_WINDOWPOSCHANGING: {
        // A window with a sizing frame, or an overlapped one, is never
        // sized below its least tracking size, as at its creation: a frame
        // sized to a one-pixel picture still shows its caption. (Larger
        // than the screen stays allowed: full screen puts the caption and
        // menu above it.)
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        if (wp == nullptr || (wp->flags & SWP_NOSIZE) || (w->style & WS_MINIMIZE))
            return 0;
        if (!(w->style & WS_THICKFRAME) && (w->style & (WS_POPUP | WS_CHILD)))
            return 0;
        MINMAXINFO mm{};
        GetMinMaxInfo(w, &mm);
        if (!Get(hwnd))
            return 0;
        // The size is raised, not lowered: with a least width of 112, a request for 1 becomes 112
        // and one for 3000 stays.
        wp->cx = std::max<int>(wp->cx, mm.ptMinTrackSize.x);
        wp->cy = std::max<int>(wp->cy, mm.ptMinTrackSize.y);
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        if (wp == nullptr)
            return 0;
        // WM_MOVE carries the client area's corner, not the frame's: a window at 100 with its
        // client area 4 further in reports 104.
        if (!(wp->flags & SWP_NOMOVE))
            Send(w, WM_MOVE, 0,
                 MAKELPARAM(static_cast<WORD>(w->rect.left + w->client.left),
                            static_cast<WORD>(w->rect.top + w->client.top)));
        if (Get(hwnd) && !(wp->flags & SWP_NOSIZE)) {
            // Minimised is tested first, so a window with both style bits set reports
            // SIZE_MINIMIZED.
            UINT kind = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
            Send(w, WM_SIZE, kind,
                 MAKELPARAM(static_cast<WORD>(Width(w->client)), static_cast<WORD>(Height(w->client))));
        }
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYUP:
        MenuKeyDefault(w, msg, wParam, lParam);
        return 0;
    // The 0x2000 tested in the high word is bit 29 of lParam, set while Alt is held. It is needed
    // because system key messages can also arrive without Alt.
    case WM_SYSKEYDOWN:
        // Alt alone and F10 enter the menu bar.
        if (MenuKeyDefault(w, msg, wParam, lParam))
            return 0;
        // Alt+F4 closes the window that holds the focus: from a control, its
        // dialog or frame.
        if (wParam == VK_F4 && (HIWORD(static_cast<uintptr_t>(lParam)) & 0x2000))
            Send(TopLevelOf(w), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCHAR:
        // A letter typed with Alt in a child goes up the parents, so that a
        // document window or the frame can open its menu by it.
        if (wParam != ' ' && (w->style & WS_CHILD) && w->parent != nullptr && !w->parent->desktop)
            return Send(w->parent, WM_SYSCHAR, wParam, lParam);
        // Space skips the climb through the parents and goes straight to the top-level window, as
        // does a letter that has reached the last parent.
        Send(TopLevelOf(w), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
        return 0;
    // Just the style bit changes: nothing is hidden, shown or invalidated, so a caller that turns
    // drawing on again has to ask for the repaint itself.
    case WM_SETREDRAW:
        if (wParam)
            w->style |= WS_VISIBLE;
        else
            w->style &= ~WS_VISIBLE;
        return 0;
    // EnableWindow sends this before it disables a window, so the default gives up a capture the
    // window still holds.
    case WM_CANCELMODE:
        if (Wm().capture == w)
            ReleaseCapture();
        return 0;
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
    case WM_HELP:
        return PassToParent(w, msg, wParam, lParam);
    case WM_QUERYOPEN:
    case WM_QUERYENDSESSION:
        return TRUE;
    // Returning 0 leaves the limits in the sender's MINMAXINFO as they were filled in.
    case WM_SHOWWINDOW:
    case WM_GETMINMAXINFO:
    default:
        return 0;
    }
}
