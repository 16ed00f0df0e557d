// Enabling, activation, keyboard focus and mouse capture.
#include "platform/win/user/WindowState.h"

#include "platform/win/Modal.h"

namespace vl::platform::user {

Window* ModalWindowTakingKeys()
{
    Window* modal = Get(CurrentModalWindow());
    modal = modal != nullptr && !modal->desktop ? TopLevelOf(modal) : nullptr;
    return modal != nullptr && modal->alive && !modal->destroying && (modal->style & WS_VISIBLE) &&
                   !(modal->style & WS_DISABLED)
               ? modal
               : nullptr;
}

namespace {

// The innermost modal window that is not `leaving` or one of its own, when
// it can take the keys.
Window* ModalWindowTakingKeysBesides(Window* leaving)
{
    for (int i = ModalDepth() - 1; i >= 0; --i) {
        Window* modal = Get(ModalWindowAt(i));
        modal = modal != nullptr && !modal->desktop ? TopLevelOf(modal) : nullptr;
        if (modal != nullptr && (modal == leaving || IsDescendant(leaving, modal)))
            continue;
        const bool takesKeys = modal != nullptr && modal->alive && !modal->destroying &&
                               (modal->style & WS_VISIBLE) && !(modal->style & WS_DISABLED);
        return takesKeys ? modal : nullptr;
    }
    return nullptr;
}

void SendActivateApp(bool active, Window* except)
{
    std::vector<HWND> tops;
    for (Window* c : Desktop()->children)
        if (c != except)
            tops.push_back(c->handle);
    if (except != nullptr)
        tops.insert(tops.begin(), except->handle);
    for (HWND h : tops)
        if (Window* t = Get(h))
            Send(t, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

void ChangeFocus(Window* to)
{
    WindowManager& wm = Wm();
    Window* from = wm.focus;
    if (from == to)
        return;
    wm.focus = to;
    HWND toHandle = to != nullptr ? to->handle : nullptr;
    HWND fromHandle = from != nullptr ? from->handle : nullptr;
    if (Window* f = Get(fromHandle))
        Send(f, WM_KILLFOCUS, reinterpret_cast<WPARAM>(toHandle), 0);
    if (wm.focus != to)
        return;  // the focus moved again inside WM_KILLFOCUS
    if (Window* t = Get(toHandle))
        Send(t, WM_SETFOCUS, reinterpret_cast<WPARAM>(fromHandle), 0);
}

} // namespace

void ActivateWindow(Window* w, UINT how)
{
    WindowManager& wm = Wm();
    Window* prev = wm.active;
    if (prev == w)
        return;
    HWND handle = w != nullptr ? w->handle : nullptr;
    HWND prevHandle = prev != nullptr ? prev->handle : nullptr;

    // The window comes to the top of the z-order first.
    if (w != nullptr && !w->parent->children.empty() && w->parent->children.front() != w)
        SetWindowPos(handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (w != nullptr && !Get(handle))
        return;

    wm.active = w;
    if (w != nullptr)
        wm.activateWhenEnabled = nullptr;
    if (Window* p = Get(prevHandle)) {
        Send(p, WM_NCACTIVATE, FALSE, 0);
        if (Window* p2 = Get(prevHandle))
            Send(p2, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, (p2->style & WS_MINIMIZE) ? 1 : 0),
                 reinterpret_cast<LPARAM>(handle));
    }
    if (wm.active != w)
        return;
    if (w == nullptr) {
        if (wm.appActive) {
            wm.appActive = false;
            SendActivateApp(false, nullptr);
        }
        ChangeFocus(nullptr);
        return;
    }
    // The window about to take the focus may realise its palette in the
    // foreground first.
    Send(w, WM_QUERYNEWPALETTE, 0, 0);
    if (wm.active != w || !Get(handle))
        return;
    if (!wm.appActive) {
        wm.appActive = true;
        SendActivateApp(true, w);
    }
    if (Window* a = Get(handle)) {
        Send(a, WM_NCACTIVATE, TRUE, 0);
        if (Window* a2 = Get(handle)) {
            Send(a2, WM_ACTIVATE, MAKEWPARAM(static_cast<WORD>(how), (a2->style & WS_MINIMIZE) ? 1 : 0),
                 reinterpret_cast<LPARAM>(prevHandle));
        }
    }
    // A focus left outside the new active window does not stay there.
    Window* f = wm.focus;
    if (wm.active == w && Get(handle) && f != nullptr && f != w && !IsDescendant(w, f))
        ChangeFocus(nullptr);
}

void BroadcastPaletteChanged(HWND changer)
{
    // A window that realises its palette while handling the broadcast may
    // change the system palette again; that change is not broadcast anew,
    // so two windows can never hand the palette back and forth for ever.
    static bool broadcasting = false;
    if (broadcasting)
        return;
    broadcasting = true;
    std::vector<HWND> tops;
    for (Window* c : Desktop()->children)
        tops.push_back(c->handle);
    for (HWND h : tops)
        if (Window* t = Get(h))
            Send(t, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(changer), 0);
    broadcasting = false;
}

// Activation moves on when the active window is hidden or destroyed: to its
// owner when it can take it, otherwise to the next shown window.
void ActivateOtherThan(Window* leaving)
{
    WindowManager& wm = Wm();
    Window* next = nullptr;
    Window* owner = leaving->owner;
    const bool leavingActive = wm.active == leaving || (wm.active != nullptr && IsDescendant(leaving, wm.active));
    if (owner != nullptr && owner->alive && (owner->style & WS_VISIBLE) && !(owner->style & WS_DISABLED))
        next = owner;
    if (next == nullptr && leavingActive) {
        // A window shown and gone while a box or dialog runs its modal loop
        // (a progress window over a message box) hands the activation back
        // to that box: its owner stays disabled until the box is answered,
        // and the box is where the keys have to go meanwhile. A modal window
        // that goes itself hands it to the modal window it was run from (a
        // box a dialog's OK raised over the window the dialog holds
        // disabled gives the keys back to the dialog).
        next = ModalWindowTakingKeysBesides(leaving);
    }
    if (next == nullptr && leavingActive && owner != nullptr && owner->alive && (owner->style & WS_VISIBLE)) {
        // The owner is still disabled by whoever ran the modal window (the
        // engine's boxes enable it only after the box has gone): it takes
        // the activation back when it is enabled, rather than a window the
        // user was not working in.
        ActivateWindow(nullptr, WA_INACTIVE);
        if (Get(owner->handle) && wm.active == nullptr)
            wm.activateWhenEnabled = owner->handle;
        return;
    }
    if (next == nullptr) {
        for (Window* c : Desktop()->children) {
            if (c == leaving || IsDescendant(leaving, c) || c->destroying)
                continue;
            if ((c->style & WS_VISIBLE) && !(c->style & WS_DISABLED) && !(c->exStyle & WS_EX_TOOLWINDOW)) {
                next = c;
                break;
            }
        }
    }
    if (wm.active == leaving || (wm.active != nullptr && IsDescendant(leaving, wm.active)))
        ActivateWindow(next, WA_ACTIVE);
}

void FocusLeavesWindow(Window* w)
{
    WindowManager& wm = Wm();
    if (wm.focus == nullptr || (wm.focus != w && !IsDescendant(w, wm.focus)))
        return;
    Window* to = nullptr;
    if ((w->style & WS_CHILD) && w->parent != nullptr && !w->parent->desktop && !w->parent->destroying)
        to = w->parent;
    else if (wm.active != nullptr && wm.active != w && !IsDescendant(w, wm.active))
        to = wm.active;
    ChangeFocus(to);
}

} // namespace vl::platform::user

using namespace vl::platform::user;

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    Window* w = Get(hwnd);
    if (w == nullptr)
        return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable && wasDisabled) {
        w->style &= ~WS_DISABLED;
        Send(w, WM_ENABLE, TRUE, 0);
        WindowManager& wm = Wm();
        if (wm.activateWhenEnabled == hwnd) {
            wm.activateWhenEnabled = nullptr;
            if (wm.active == nullptr && Get(hwnd) && (w->style & WS_VISIBLE))
                ActivateWindow(w, WA_ACTIVE);
        }
    } else if (!enable && !wasDisabled) {
        Send(w, WM_CANCELMODE, 0, 0);
        if (!Get(hwnd))
            return FALSE;
        w->style |= WS_DISABLED;
        WindowManager& wm = Wm();
        if (wm.focus == w || IsDescendant(w, wm.focus))
            ChangeFocus(nullptr);
        if (wm.capture == w)
            ReleaseCapture();
        if (Window* again = Get(hwnd))
            Send(again, WM_ENABLE, FALSE, 0);
    }
    // The window's own scroll bars show its state (no thumb while it is
    // disabled): they are drawn again when it changes, or a bar drawn while
    // a modal dialog had the window disabled would stay blank after it.
    if ((enable != FALSE) == (wasDisabled != FALSE)) {
        if (Window* now = Get(hwnd); now != nullptr && (now->style & (WS_HSCROLL | WS_VSCROLL)) != 0)
            RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    }
    return wasDisabled;
}

HWND SetActiveWindow(HWND hwnd)
{
    WindowManager& wm = Wm();
    HWND prev = wm.active != nullptr ? wm.active->handle : nullptr;
    Window* w = nullptr;
    if (hwnd != nullptr) {
        w = Get(hwnd);
        if (w == nullptr)
            return nullptr;
        w = TopLevelOf(w);
        if (w == nullptr || (w->style & WS_DISABLED))
            return nullptr;
    }
    ActivateWindow(w, WA_ACTIVE);
    return prev;
}

HWND GetActiveWindow()
{
    Window* a = Wm().active;
    return a != nullptr ? a->handle : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd) != nullptr || GetActiveWindow() == hwnd; }
HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetFocus(HWND hwnd)
{
    WindowManager& wm = Wm();
    HWND prev = wm.focus != nullptr ? wm.focus->handle : nullptr;
    if (hwnd == nullptr) {
        ChangeFocus(nullptr);
        return prev;
    }
    Window* w = Get(hwnd);
    if (w == nullptr || w->desktop)
        return nullptr;
    // A window inside a minimised or disabled top-level does not take the focus.
    Window* top = TopLevelOf(w);
    if (top == nullptr)
        return nullptr;
    for (Window* p = w; p != nullptr && !p->desktop; p = p->parent)
        if ((p->style & WS_MINIMIZE) && p != w)
            return nullptr;
    if (wm.active != top) {
        ActivateWindow(top, WA_ACTIVE);
        if (!Get(hwnd) || wm.active != top)
            return nullptr;
    }
    ChangeFocus(w);
    return prev;
}

HWND GetFocus()
{
    Window* f = Wm().focus;
    return f != nullptr ? f->handle : nullptr;
}

HWND SetCapture(HWND hwnd)
{
    WindowManager& wm = Wm();
    Window* w = Get(hwnd);
    Window* prev = wm.capture;
    HWND prevHandle = prev != nullptr ? prev->handle : nullptr;
    if (w == nullptr)
        return prevHandle;
    wm.capture = w;
    if (prev != nullptr && prev != w && Get(prevHandle))
        Send(prev, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return prevHandle;
}

BOOL ReleaseCapture()
{
    WindowManager& wm = Wm();
    Window* prev = wm.capture;
    wm.capture = nullptr;
    if (prev != nullptr && Get(prev->handle))
        Send(prev, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    Window* c = Wm().capture;
    return c != nullptr ? c->handle : nullptr;
}

HWND GetLastActivePopup(HWND hwnd)
{
    Window* w = Get(hwnd);
    if (w == nullptr)
        return nullptr;
    for (Window* c : Desktop()->children)
        if (c->owner == w && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
            return c->handle;
    return hwnd;
}
