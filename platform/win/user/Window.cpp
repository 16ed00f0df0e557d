// Windows: the handle table, creation and destruction with their message
// sequences, relations, window longs, properties and text.
#include "platform/win/user/WindowState.h"

#include "platform/win/user/MenuState.h"

#include "platform/win/Clipboard.h"
#include "platform/win/gdi/GdiPalette.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace vl::platform::user {

// Keeps the tree of windows behind HWND handles and walks each window through the messages of its
// birth and death. Wm() holds the shared state: the owning handle table, the desktop, and the
// focus, active and capture pointers. Parents list their children as raw pointers, front first in
// z-order. A message can run application code that destroys the window, so creation and
// destruction look the handle up again with Get after sending. Destruction runs in two passes,
// SendDestroy and then FreeWindow, which parks the object in the graveyard until CollectGarbage
// may delete it.
WindowClass* FindClass(LPCSTR name);
HWND NewHandleForDesktop();

namespace {

constexpr int kDefaultScreenWidth = 1024;
constexpr int kDefaultScreenHeight = 768;

LRESULT DesktopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Handles come from a counter that steps by 4, so the handle of a destroyed window is not picked
// up by the next window created.
HWND NewHandle()
{
    WindowManager& wm = Wm();
    HWND h = reinterpret_cast<HWND>(wm.nextHandle);
    wm.nextHandle += 4;
    return h;
}

// Default place of the n-th overlapped window created with CW_USEDEFAULT.
int g_cascade = 0;

} // namespace

WindowManager& Wm()
{
    // Built on first use and held by a plain pointer, so it is not torn down at exit. The
    // initialiser must not call Wm() itself, since re-entering a static's initialisation is
    // undefined; that is why the desktop does not get its handle from NewHandle.
    static WindowManager* wm = [] {
        auto* m = new WindowManager;
        auto d = std::make_unique<Window>();
        d->handle = NewHandleForDesktop();
        d->desktop = true;
        d->style = WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
        d->proc = DesktopProc;
        // The desktop's rect and client are the same rectangle at the origin, which lets the
        // coordinate helpers below treat it as the end of their recursion.
        d->rect = RECT{0, 0, kDefaultScreenWidth, kDefaultScreenHeight};
        d->client = d->rect;
        d->text = "Desktop";
        // The screen starts out owing the desktop's background.
        d->update.Add(d->rect);
        d->erasePending = true;
        // The raw pointer is taken before the unique_ptr moves into the table; moving the owner
        // leaves the object where it is, so the pointer stays good.
        m->desktop = d.get();
        m->windows.emplace(d->handle, std::move(d));
        // Realising a palette that changes the system palette tells every
        // top-level window, so each can realise its own again.
        SetSystemPaletteChangedHandler([](HDC dc) { BroadcastPaletteChanged(WindowFromDC(dc)); });
        return m;
    }();
    return *wm;
}

HWND NewHandleForDesktop() { return reinterpret_cast<HWND>(uintptr_t{0x00010010}); }

// Turns a handle into a live window, or null for a null, unknown or already freed one. FreeWindow
// clears alive before it removes the table entry, so look-ups made during that clean-up fail as
// well.
Window* Get(HWND hwnd)
{
    if (hwnd == nullptr)
        return nullptr;
    WindowManager& wm = Wm();
    auto it = wm.windows.find(hwnd);
    if (it == wm.windows.end() || !it->second->alive)
        return nullptr;
    return it->second.get();
}

Window* Desktop() { return Wm().desktop; }

// Goes by the parent link and not by style bits, so owned popups count as top-level too.
bool IsTopLevel(const Window* w) { return w != nullptr && !w->desktop && w->parent == Wm().desktop; }

// Climbs until the parent is the desktop. Gives null for null and for the desktop itself, which
// has no top-level window above it.
Window* TopLevelOf(Window* w)
{
    while (w != nullptr && !w->desktop && w->parent != nullptr && !w->parent->desktop)
        w = w->parent;
    return (w != nullptr && w->desktop) ? nullptr : w;
}

// Strict: a window is not its own descendant. It follows parent links only, so an owned popup is
// not a descendant of its owner.
bool IsDescendant(const Window* ancestor, const Window* w)
{
    for (const Window* p = w ? w->parent : nullptr; p != nullptr; p = p->parent)
        if (p == ancestor)
            return true;
    return false;
}

// Every window up to and including the desktop needs WS_VISIBLE. Null falls straight through to
// true, so a caller with a doubtful handle has to test for null separately.
bool IsReallyVisible(const Window* w)
{
    for (; w != nullptr; w = w->parent)
        if (!(w->style & WS_VISIBLE))
            return false;
    return true;
}

// Climbs only out of WS_CHILD windows, so a disabled parent disables its children, while a
// disabled owner has no effect on the popups it owns.
bool IsReallyEnabled(const Window* w)
{
    for (; w != nullptr && !w->desktop; w = (w->style & WS_CHILD) ? w->parent : nullptr)
        if (w->style & WS_DISABLED)
            return false;
    return true;
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
// Rectangles that don't meet give all zeros and not an inverted rectangle: {0,0,10,10} with
// {20,0,30,10} first yields left 20, right 10, which RectEmpty catches.
RECT Intersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (RectEmpty(r))
        r = RECT{0, 0, 0, 0};
    return r;
}
RECT Offset(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
// The right and bottom edges lie outside: a rectangle from 0 to 100 contains x = 99 but not x =
// 100.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Screen position of the client area's corner. A window's rect is relative to its parent's client
// area and its client is relative to its own rect, so both are added at each level. With a
// top-level window at left 100 and client left 4, a child at left 10 with client left 0 starts at
// 100 + 4 + 10 + 0 = 114.
POINT ClientOriginOf(const Window* w)
{
    if (w == nullptr || w->desktop)
        return POINT{0, 0};
    POINT parent = ClientOriginOf(w->parent);
    return POINT{parent.x + w->rect.left + w->client.left, parent.y + w->rect.top + w->client.top};
}

RECT ScreenRectOf(const Window* w)
{
    if (w == nullptr)
        return RECT{0, 0, 0, 0};
    if (w->desktop)
        return w->rect;
    POINT p = ClientOriginOf(w->parent);
    return Offset(w->rect, p.x, p.y);
}

RECT ScreenClientOf(const Window* w)
{
    if (w == nullptr)
        return RECT{0, 0, 0, 0};
    if (w->desktop)
        return w->rect;
    RECT r = ScreenRectOf(w);
    return Offset(w->client, r.left, r.top);
}

// Frees windows destroyed earlier once no window procedure is running any
// more, so that no procedure returns into a freed window.
void CollectGarbage()
{
    WindowManager& wm = Wm();
    // The graveyard holds the owning pointers taken from the handle table, so clearing it is what
    // deletes the windows. While callDepth is above zero they wait for a later call.
    if (wm.callDepth == 0)
        wm.graveyard.clear();
}

namespace {

// Tells each ancestor in turn about the same window: the id and handle stay those of w while c
// climbs. The climb ends at the first window that is not a child or has WS_EX_NOPARENTNOTIFY, and
// before the desktop.
void SendParentNotify(Window* w, UINT event)
{
    for (Window* c = w; (c->style & WS_CHILD) && !(c->exStyle & WS_EX_NOPARENTNOTIFY); c = c->parent) {
        Window* p = c->parent;
        if (p == nullptr || p->desktop || !p->alive)
            break;
        // The event goes in the low word and the id in the high word: WM_CREATE (1) for a child
        // with id 7 gives 0x00070001.
        Send(p, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(event), static_cast<WORD>(w->id)),
             reinterpret_cast<LPARAM>(w->handle));
    }
}

// Removes w from its parent's list but leaves w->parent set, so a caller that keeps the window has
// to assign the new parent itself.
void Unlink(Window* w)
{
    if (w->parent != nullptr) {
        auto& list = w->parent->children;
        list.erase(std::remove(list.begin(), list.end(), w), list.end());
    }
}

// Sends WM_DESTROY to a window and then its descendants, parents first.
void SendDestroy(Window* w)
{
    // Set before any message goes out, so a DestroyWindow call on this window from its own
    // WM_DESTROY handler returns FALSE and does not start over.
    w->destroying = true;
    if (Wm().capture == w)
        ReleaseCapture();
    // A clipboard owner renders what it still promises before it goes.
    ClipboardWindowDestroyed(w->handle);
    Send(w, WM_DESTROY, 0, 0);
    // Works on a copy because a handler may destroy or move children, which would change the list
    // under the loop.
    std::vector<Window*> kids = w->children;
    for (Window* c : kids)
        if (c->alive && !c->destroying)
            SendDestroy(c);
}

// Sends WM_NCDESTROY children first and frees the handles.
void FreeWindow(Window* w)
{
    std::vector<Window*> kids = w->children;
    for (Window* c : kids)
        if (c->alive)
            FreeWindow(c);
    WindowManager& wm = Wm();
    // Sent while the window is still alive, so its procedure can use the handle one last time.
    // After alive is cleared below, Get no longer finds it.
    Send(w, WM_NCDESTROY, 0, 0);
    DestroyWindowMenus(w);
    w->alive = false;
    if (wm.focus == w)
        wm.focus = nullptr;
    if (wm.active == w)
        wm.active = nullptr;
    if (wm.capture == w)
        wm.capture = nullptr;
    KillWindowTimers(w->handle);
    DropPostedMessages(w->handle);
    // Balances the increment in CreateWindowEx; UnregisterClass refuses a class while this count
    // is above zero.
    if (w->cls != nullptr)
        w->cls->windows--;
    Unlink(w);
    // Owned windows lose their owner.
    for (auto& [h, other] : wm.windows)
        if (other->owner == w)
            other->owner = nullptr;
    auto it = wm.windows.find(w->handle);
    if (it != wm.windows.end()) {
        // Ownership moves to the graveyard and the object is not deleted here, because a procedure
        // of this window may still be on the call stack.
        wm.graveyard.push_back(std::move(it->second));
        wm.windows.erase(it);
    }
}

} // namespace

LRESULT Send(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace vl::platform::user

using namespace vl::platform::user;

// Builds the window, enters it in the table and then sends its first messages in order: size
// limits, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, then the parent's notice and
// the first show. Returns null when the class or a given parent is unknown, when a handler
// refuses, or when the window is gone after a step.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parentHandle, HMENU menu, HINSTANCE instance, LPVOID param)
{
    WindowManager& wm = Wm();
    WindowClass* cls = FindClass(className);
    if (cls == nullptr)
        return nullptr;

    Window* parent = nullptr;
    Window* owner = nullptr;
    // The parent handle has two meanings. For WS_CHILD it is the real parent and must be valid;
    // otherwise the parent is the desktop and the handle, if there is one, names the owner.
    if (style & WS_CHILD) {
        parent = Get(parentHandle);
        if (parent == nullptr)
            return nullptr;
    } else {
        parent = wm.desktop;
        if (parentHandle != nullptr) {
            Window* o = Get(parentHandle);
            if (o == nullptr)
                return nullptr;
            // An owner is raised to its top-level window, so passing a control's handle makes the
            // dialog around it the owner. The desktop counts as no owner.
            owner = o->desktop ? nullptr : TopLevelOf(o);
        }
    }

    auto holder = std::make_unique<Window>();
    Window* w = holder.get();
    w->handle = NewHandle();
    w->cls = cls;
    w->proc = cls->proc;
    w->text = windowName != nullptr ? windowName : "";
    // Overlapped windows always have a caption and a border.
    if (!(style & (WS_CHILD | WS_POPUP)))
        style |= WS_CAPTION | WS_CLIPSIBLINGS;
    if (style & WS_CHILD)
        exStyle &= ~WS_EX_TOPMOST;
    if ((exStyle & WS_EX_DLGMODALFRAME) || (style & WS_THICKFRAME))
        exStyle |= WS_EX_WINDOWEDGE;
    // The visible, minimised and maximised bits are held back here and applied at the end from the
    // local style, once the window has been through its creation messages.
    w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    w->exStyle = exStyle;
    w->parent = parent;
    w->owner = owner;
    // A top-level window created without a menu gets its class's menu.
    if (!(style & WS_CHILD) && menu == nullptr) {
        LPCSTR menuName = cls->menuNameText.empty() ? cls->menuName : cls->menuNameText.c_str();
        if (menuName != nullptr)
            menu = LoadMenu(instance, menuName);
    }
    // One field serves two uses: a child passes its control id in the menu argument, while a
    // top-level window keeps its menu handle here.
    w->id = reinterpret_cast<UINT_PTR>(menu);
    w->instance = instance;
    cls->windows++;

    // Default position and size of overlapped windows.
    RECT area = parent->client;
    if (!(style & (WS_CHILD | WS_POPUP))) {
        if (x == CW_USEDEFAULT) {
            // Each defaulted window sits 26 pixels further right and down, starting over after
            // ten: counter 9 gives 234, counter 10 gives 0. The caller's y is ignored when x is
            // CW_USEDEFAULT.
            int step = (g_cascade++ % 10) * 26;
            x = step;
            y = step;
        }
        if (width == CW_USEDEFAULT) {
            // Three quarters of the desktop: 768 by 576 on a 1024 by 768 screen. A defaulted width
            // also overrides the height.
            width = Width(area) * 3 / 4;
            height = Height(area) * 3 / 4;
        }
    } else {
        // Children and popups have no default placement, so CW_USEDEFAULT becomes zero, and x
        // decides for y as width does for height.
        if (x == CW_USEDEFAULT)
            x = y = 0;
        if (width == CW_USEDEFAULT)
            width = height = 0;
    }

    // Carries the full requested style, including the bits held back from w->style. The size is
    // filled in again below once the limits have been applied.
    CREATESTRUCT cs{param, instance, menu, parentHandle, height, width, y, x, static_cast<LONG>(style), windowName,
                    className, exStyle};
    // The table takes ownership before the first message, so the procedure can already use the new
    // handle.
    wm.windows.emplace(w->handle, std::move(holder));
    // New windows go to the top of their z-order (below any topmost ones).
    parent->children.insert(parent->children.begin(), w);
    PlaceInZOrder(w, (exStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_TOP);

    // The size limits apply to windows with a sizing frame and to overlapped windows.
    if ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD))) {
        MINMAXINFO mm{};
        GetMinMaxInfo(w, &mm);
        if (!Get(w->handle))
            return nullptr;
        // The maximum is applied first and the minimum last, so the minimum wins if the two
        // conflict.
        width = std::min<int>(width, mm.ptMaxTrackSize.x);
        height = std::min<int>(height, mm.ptMaxTrackSize.y);
        width = std::max<int>(width, mm.ptMinTrackSize.x);
        height = std::max<int>(height, mm.ptMinTrackSize.y);
    }
    // Catches negative sizes of windows that skip the limits above, such as plain children.
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    cs.cx = width;
    cs.cy = height;
    w->rect = RECT{x, y, x + width, y + height};
    // Until WM_NCCALCSIZE answers, the whole window counts as client area.
    w->client = RECT{0, 0, width, height};
    w->normalRect = w->rect;

    HWND hwnd = w->handle;
    // A zero result refuses the window. The handler may have destroyed it already, hence the check
    // before DestroyWindow.
    if (!Send(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (Get(hwnd))
            DestroyWindow(hwnd);
        return nullptr;
    }
    if (!Get(hwnd))
        return nullptr;

    // Client area from the frame.
    RECT r = w->rect;
    Send(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
    if (!Get(hwnd))
        return nullptr;
    // The rectangle goes out as the window in parent coordinates and comes back as its client
    // area, so the window's corner is subtracted. For a window at (100, 50), a client corner
    // returned as (104, 73) is stored as (4, 23).
    w->client = Offset(r, -w->rect.left, -w->rect.top);

    // Only -1 cancels creation here; any other result, zero included, goes on.
    if (Send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (Get(hwnd))
            DestroyWindow(hwnd);
        return nullptr;
    }
    if (!Get(hwnd))
        return nullptr;

    // The first size and position.
    Send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(Width(w->client)), static_cast<WORD>(Height(w->client))));
    if (!Get(hwnd))
        return nullptr;
    // WM_MOVE reports the corner of the client area in parent coordinates, not the corner of the
    // window.
    Send(w, WM_MOVE, 0,
         MAKELPARAM(static_cast<WORD>(w->rect.left + w->client.left), static_cast<WORD>(w->rect.top + w->client.top)));
    if (!Get(hwnd))
        return nullptr;

    if (style & (WS_MINIMIZE | WS_MAXIMIZE)) {
        RECT nr{};
        MinMaximize(w, (style & WS_MINIMIZE) ? SW_MINIMIZE : SW_MAXIMIZE, &nr);
        SetWindowPos(hwnd, nullptr, nr.left, nr.top, Width(nr), Height(nr),
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        if (!Get(hwnd))
            return nullptr;
    }

    SendParentNotify(w, WM_CREATE);
    if (!Get(hwnd))
        return nullptr;

    if (style & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOW);
    // Showing the window sends messages too, so the handle is checked a last time before it is
    // returned.
    return Get(hwnd) ? hwnd : nullptr;
}

// Fails for an unknown handle, the desktop, or a window already being destroyed. If a handler
// finishes the job midway, the handle no longer resolves and the result is TRUE, since the window
// is gone as asked.
BOOL DestroyWindow(HWND hwnd)
{
    Window* w = Get(hwnd);
    if (w == nullptr || w->desktop || w->destroying)
        return FALSE;
    WindowManager& wm = Wm();

    if (w->style & WS_CHILD)
        SendParentNotify(w, WM_DESTROY);
    if (!Get(hwnd))
        return TRUE;

    // Hide it first so that whatever was under it gets repainted.
    if (w->style & WS_VISIBLE) {
        if (w->style & WS_CHILD)
            ShowWindow(hwnd, SW_HIDE);
        else
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    }
    if (!Get(hwnd))
        return TRUE;

    // Owned windows go first.
    if (IsTopLevel(w)) {
        // Handles are collected first because each nested DestroyWindow erases entries from the
        // table, which would upset a loop running over it.
        std::vector<HWND> owned;
        for (auto& [h, other] : wm.windows)
            if (other->alive && other->owner == w)
                owned.push_back(h);
        for (HWND o : owned)
            if (Window* ow = Get(o)) {
                // An owned window already being destroyed further up the call stack is not
                // destroyed again; it only loses its link to this owner.
                if (!ow->destroying)
                    DestroyWindow(o);
                else
                    ow->owner = nullptr;
            }
    }
    if (!Get(hwnd))
        return TRUE;

    // Activation and focus move away while the window is still whole, and also when they sit on
    // one of its descendants.
    if (wm.active == w || (wm.active != nullptr && IsDescendant(w, wm.active)))
        ActivateOtherThan(w);
    if (wm.focus == w || (wm.focus != nullptr && IsDescendant(w, wm.focus)))
        FocusLeavesWindow(w);

    // The whole subtree hears WM_DESTROY before any part of it is freed, so a parent's handler can
    // still reach its children.
    SendDestroy(w);
    if (!Get(hwnd))
        return TRUE;
    FreeWindow(w);
    CollectGarbage();
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Get(hwnd) != nullptr; }

// Climbs only through windows with WS_CHILD, so unlike IsDescendant it does not count a popup as a
// child of the desktop.
BOOL IsChild(HWND parent, HWND hwnd)
{
    Window* p = Get(parent);
    Window* w = Get(hwnd);
    if (p == nullptr || w == nullptr)
        return FALSE;
    for (Window* c = w; c != nullptr && (c->style & WS_CHILD); c = c->parent)
        if (c->parent == p)
            return TRUE;
    return FALSE;
}

// The second test is needed because IsReallyVisible answers true for null.
BOOL IsWindowVisible(HWND hwnd) { return IsReallyVisible(Get(hwnd)) && Get(hwnd) != nullptr; }

// Looks at the window's own bit only; IsReallyEnabled is the one that takes the parents into
// account.
BOOL IsWindowEnabled(HWND hwnd)
{
    Window* w = Get(hwnd);
    return w != nullptr && !(w->style & WS_DISABLED);
}

BOOL IsIconic(HWND hwnd)
{
    Window* w = Get(hwnd);
    return w != nullptr && (w->style & WS_MINIMIZE) != 0;
}

BOOL IsZoomed(HWND hwnd)
{
    Window* w = Get(hwnd);
    return w != nullptr && (w->style & WS_MAXIMIZE) != 0;
}

// Gives the parent for a child and the owner for a popup. An overlapped window gets null even if
// it has an owner; GetWindow with GW_OWNER finds that one.
HWND GetParent(HWND hwnd)
{
    Window* w = Get(hwnd);
    if (w == nullptr || w->desktop)
        return nullptr;
    if (w->style & WS_CHILD)
        return w->parent->handle;
    if (w->style & WS_POPUP)
        return w->owner != nullptr ? w->owner->handle : nullptr;
    return nullptr;
}

// Returns the previous parent, or null on failure. A null newParent means the desktop. The window
// is hidden around the move and shown again after it. Its rect keeps its numbers, now counted from
// the new parent's client area, and its WS_CHILD bit is left alone.
HWND SetParent(HWND hwnd, HWND newParent)
{
    Window* w = Get(hwnd);
    if (w == nullptr || w->desktop)
        return nullptr;
    Window* p = newParent != nullptr ? Get(newParent) : Desktop();
    // A window placed under itself or its own descendant would close the parent chain into a loop,
    // and the climbing helpers would not end.
    if (p == nullptr || p == w || IsDescendant(w, p))
        return nullptr;
    HWND old = w->parent->handle;
    bool shown = (w->style & WS_VISIBLE) != 0;
    if (shown)
        ShowWindow(hwnd, SW_HIDE);
    Unlink(w);
    w->parent = p;
    if (p->desktop)
        w->owner = nullptr;
    p->children.insert(p->children.begin(), w);
    PlaceInZOrder(w, HWND_TOP);
    SetWindowPos(hwnd, HWND_TOP, w->rect.left, w->rect.top, 0, 0, SWP_NOSIZE);
    if (shown)
        ShowWindow(hwnd, SW_SHOW);
    return old;
}

HWND GetAncestor(HWND hwnd, UINT flags)
{
    Window* w = Get(hwnd);
    if (w == nullptr || w->desktop)
        return nullptr;
    switch (flags) {
    case GA_PARENT:
        return w->parent->handle;
    case GA_ROOT: {
        Window* t = TopLevelOf(w);
        return t != nullptr ? t->handle : nullptr;
    }
    case GA_ROOTOWNER: {
        Window* t = TopLevelOf(w);
        // GA_ROOT stops at the top-level window; this case goes on from owner to owner, so a
        // dialog opened from a dialog leads back to the main window.
        while (t != nullptr && t->owner != nullptr)
            t = t->owner;
        return t != nullptr ? t->handle : nullptr;
    }
    default:
        return nullptr;
    }
}

HWND GetWindow(HWND hwnd, UINT cmd)
{
    Window* w = Get(hwnd);
    if (w == nullptr)
        return nullptr;
    if (cmd == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front()->handle;
    if (cmd == GW_OWNER)
        return w->owner != nullptr ? w->owner->handle : nullptr;
    if (cmd == GW_ENABLEDPOPUP)
        return nullptr;
    // Only the desktop has no parent, and so no siblings to step through.
    if (w->parent == nullptr)
        return nullptr;
    auto& list = w->parent->children;
    auto it = std::find(list.begin(), list.end(), w);
    switch (cmd) {
    case GW_HWNDFIRST: return list.front()->handle;
    case GW_HWNDLAST: return list.back()->handle;
    // The list runs from top to bottom, so next means the window just below and previous the one
    // just above. Either end gives null.
    case GW_HWNDNEXT: return (it + 1) != list.end() ? (*(it + 1))->handle : nullptr;
    case GW_HWNDPREV: return it != list.begin() ? (*(it - 1))->handle : nullptr;
    default: return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd)
{
    Window* w = hwnd != nullptr ? Get(hwnd) : Desktop();
    return (w == nullptr || w->children.empty()) ? nullptr : w->children.front()->handle;
}

HWND GetDesktopWindow() { return Desktop()->handle; }

HWND GetDlgItem(HWND dialog, int id)
{
    Window* w = Get(dialog);
    if (w == nullptr)
        return nullptr;
    // Searches direct children only; if two share an id, the one higher in z-order wins.
    for (Window* c : w->children)
        if (static_cast<int>(c->id) == id)
            return c->handle;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
    Window* w = Get(hwnd);
    // For a window that is not a child the id field holds a menu handle, so zero is returned
    // instead.
    return (w == nullptr || !(w->style & WS_CHILD)) ? 0 : static_cast<int>(w->id);
}

// Searches direct children in z-order, starting after childAfter. A null class or title matches
// anything, but a class name that is not registered finds nothing. Titles are compared exactly,
// case included, with the stored text and without asking the window.
HWND FindWindowEx(HWND parentHandle, HWND childAfter, LPCSTR className, LPCSTR windowName)
{
    Window* p = parentHandle != nullptr ? Get(parentHandle) : Desktop();
    if (p == nullptr)
        return nullptr;
    WindowClass* cls = className != nullptr ? FindClass(className) : nullptr;
    if (className != nullptr && cls == nullptr)
        return nullptr;
    bool started = childAfter == nullptr;
    for (Window* c : p->children) {
        // Skips up to and including childAfter; if that handle is not among the children, the
        // search never starts and the result is null.
        if (!started) {
            started = c->handle == childAfter;
            continue;
        }
        if (cls != nullptr && c->cls != cls)
            continue;
        if (windowName != nullptr && c->text != windowName)
            continue;
        return c->handle;
    }
    return nullptr;
}

HWND FindWindow(LPCSTR className, LPCSTR windowName) { return FindWindowEx(nullptr, nullptr, className, windowName); }

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam)
{
    // The callback may create or destroy windows, so the loop runs over a snapshot of handles and
    // skips those that have died since.
    std::vector<HWND> list;
    for (Window* c : Desktop()->children)
        list.push_back(c->handle);
    for (HWND h : list)
        if (IsWindow(h) && !proc(h, lParam))
            return FALSE;
    return TRUE;
}

namespace {
// Lists each child before its own descendants, in z-order at every level.
void CollectDescendants(Window* w, std::vector<HWND>& out)
{
    for (Window* c : w->children) {
        out.push_back(c->handle);
        CollectDescendants(c, out);
    }
}
} // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    Window* p = parent != nullptr ? Get(parent) : Desktop();
    if (p == nullptr)
        return FALSE;
    std::vector<HWND> list;
    CollectDescendants(p, list);
    for (HWND h : list)
        if (IsWindow(h) && !proc(h, lParam))
            return FALSE;
    return TRUE;
}

LONG_PTR GetWindowLong(HWND hwnd, int index)
{
    Window* w = Get(hwnd);
    if (w == nullptr)
        return 0;
    switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT: {
        HWND p = GetParent(hwnd);
        return reinterpret_cast<LONG_PTR>(p);
    }
    case GWL_ID: return static_cast<LONG_PTR>(w->id);
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWL_USERDATA: return w->userData;
    default:
        // Extra window data is held as entries keyed by offset, and one never written reads as 0.
        // The four bytes must fit: with wndExtra 8, index 4 is accepted and index 5 is not.
        if (index >= 0 && w->cls != nullptr && index + 4 <= w->cls->wndExtra) {
            auto it = w->extra.find(index);
            return it == w->extra.end() ? 0 : it->second;
        }
        return 0;
    }
}

// Returns the previous value, read before anything changes, or 0 on failure. As 0 can also be a
// real old value, the result alone does not prove an error.
LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value)
{
    Window* w = Get(hwnd);
    if (w == nullptr)
        return 0;
    LONG_PTR old = GetWindowLong(hwnd, index);
    switch (index) {
    case GWL_WNDPROC:
        if (value == 0)
            return 0;
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
    case GWL_HWNDPARENT:
        if (!(w->style & WS_CHILD)) {
            Window* o = Get(reinterpret_cast<HWND>(value));
            // A null or dead handle clears the owner. Child windows are left unchanged by this
            // index.
            w->owner = o != nullptr ? TopLevelOf(o) : nullptr;
        }
        break;
    case GWL_ID: w->id = static_cast<UINT_PTR>(value); break;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
        STYLESTRUCT ss{static_cast<DWORD>(old), static_cast<DWORD>(value)};
        // The procedure sees the new style before it is stored and may edit it in ss; the edited
        // value is the one used below.
        Send(w, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        if (!Get(hwnd))
            return 0;
        if (index == GWL_STYLE) {
            // The visible and the child bits are only changed by their own calls.
            DWORD keep = WS_VISIBLE | WS_CHILD;
            // A visible window given style 0 therefore keeps WS_VISIBLE, so the bit can't drift
            // from what is on screen.
            w->style = (ss.styleNew & ~keep) | (w->style & keep);
        } else {
            w->exStyle = ss.styleNew;
        }
        // WM_STYLECHANGED reports what was really stored, which may differ from what the caller
        // asked for.
        ss.styleNew = index == GWL_STYLE ? w->style : w->exStyle;
        Send(w, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        break;
    }
    case GWL_USERDATA: w->userData = value; break;
    default:
        if (index >= 0 && w->cls != nullptr && index + 4 <= w->cls->wndExtra)
            w->extra[index] = value;
        else
            return 0;
    }
    return old;
}

WORD GetWindowWord(HWND hwnd, int index)
{
    Window* w = Get(hwnd);
    if (w == nullptr || index < 0 || w->cls == nullptr || index + 2 > w->cls->wndExtra)
        return 0;
    auto it = w->extra.find(index);
    return it == w->extra.end() ? 0 : static_cast<WORD>(it->second);
}

WORD SetWindowWord(HWND hwnd, int index, WORD value)
{
    Window* w = Get(hwnd);
    if (w == nullptr || index < 0 || w->cls == nullptr || index + 2 > w->cls->wndExtra)
        return 0;
    WORD old = GetWindowWord(hwnd, index);
    w->extra[index] = value;
    return old;
}

namespace {

// Properties named by an atom are kept under "#<atom>".
std::string PropKey(LPCSTR name)
{
    // Atom 100 becomes "#100", so the string "#100" and the atom name the same property.
    if (!IS_INTRESOURCE(name))
        return std::string(name);
    std::string key(1, '#');
    key += std::to_string(reinterpret_cast<uintptr_t>(name));
    return key;
}

} // namespace

// Names match without regard to case. Setting an existing one replaces its value and keeps the
// first spelling, so a name appears only once in the list.
BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE data)
{
    Window* w = Get(hwnd);
    if (w == nullptr || name == nullptr)
        return FALSE;
    std::string key = PropKey(name);
    for (auto& [k, v] : w->props)
        if (strcasecmp(k.c_str(), key.c_str()) == 0) {
            v = data;
            return TRUE;
        }
    w->props.emplace_back(key, data);
    return TRUE;
}

HANDLE GetProp(HWND hwnd, LPCSTR name)
{
    Window* w = Get(hwnd);
    if (w == nullptr || name == nullptr)
        return nullptr;
    std::string key = PropKey(name);
    for (auto& [k, v] : w->props)
        if (strcasecmp(k.c_str(), key.c_str()) == 0)
            return v;
    return nullptr;
}

// Hands the stored value back to the caller and only drops the entry; whatever the handle refers
// to is not freed.
HANDLE RemoveProp(HWND hwnd, LPCSTR name)
{
    Window* w = Get(hwnd);
    if (w == nullptr || name == nullptr)
        return nullptr;
    std::string key = PropKey(name);
    for (auto it = w->props.begin(); it != w->props.end(); ++it)
        if (strcasecmp(it->first.c_str(), key.c_str()) == 0) {
            HANDLE v = it->second;
            w->props.erase(it);
            return v;
        }
    return nullptr;
}

int EnumProps(HWND hwnd, PROPENUMPROC proc)
{
    Window* w = Get(hwnd);
    if (w == nullptr || proc == nullptr)
        return -1;
    // The copy lets the callback call RemoveProp or SetProp on this window during the walk. The
    // result is that of the last callback, or -1 if there were no properties.
    auto copy = w->props;
    int last = -1;
    for (auto& [k, v] : copy) {
        last = proc(hwnd, k.c_str(), v);
        if (!last)
            break;
    }
    return last;
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    // Leaves an empty string in the buffer if the window is gone or its procedure writes nothing.
    buffer[0] = '\0';
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) { return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL SetWindowText(HWND hwnd, LPCSTR text)
{
    if (!IsWindow(hwnd))
        return FALSE;
    return static_cast<BOOL>(SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}
