#include "platform/framework/MdiClient.h"

#include "platform/win/Menu.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct ClientState {
    HMENU windowMenu = nullptr;
    UINT idFirstChild = 0;
    HWND active = nullptr;
    std::vector<HWND> children; // in creation order; ids follow this order
    bool maximized = false;
    int cascade = 0;
    // Items of the window list: the separator and one item per child.
    int listedItems = 0;
};

std::unordered_map<HWND, ClientState>& Clients()
{
    static std::unordered_map<HWND, ClientState> map;
    return map;
}

ClientState* StateOf(HWND client)
{
    auto it = Clients().find(client);
    return it != Clients().end() ? &it->second : nullptr;
}

int CaptionStep()
{
    return ::GetSystemMetrics(SM_CYCAPTION) + ::GetSystemMetrics(SM_CYFRAME);
}

// Removes the window list from the Window menu and writes it again: a
// separator, then "&1 title" ... with the active child checked.
void RefreshWindowMenu(ClientState& s)
{
    HMENU menu = s.windowMenu;
    if (menu == nullptr || !::IsMenu(menu))
        return;
    for (int i = 0; i < s.listedItems; ++i) {
        int count = ::GetMenuItemCount(menu);
        if (count <= 0)
            break;
        ::DeleteMenu(menu, static_cast<UINT>(count - 1), MF_BYPOSITION);
    }
    s.listedItems = 0;
    if (s.children.empty())
        return;
    ::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    s.listedItems = 1;
    // Every window is listed, so that each one can be reached from here;
    // the first nine have their digit as mnemonic.
    for (size_t i = 0; i < s.children.size(); ++i) {
        char title[256] = {};
        ::GetWindowText(s.children[i], title, sizeof title);
        std::string text = (i < 9 ? "&" : "") + std::to_string(i + 1) + " " + title;
        UINT flags = MF_STRING | (s.children[i] == s.active ? MF_CHECKED : MF_UNCHECKED);
        ::AppendMenu(menu, flags, s.idFirstChild + static_cast<UINT>(i), text.c_str());
        s.listedItems++;
    }
}

void Renumber(ClientState& s)
{
    for (size_t i = 0; i < s.children.size(); ++i)
        ::SetWindowLong(s.children[i], GWL_ID, static_cast<LONG_PTR>(s.idFirstChild + i));
}

void Activate(HWND client, ClientState& s, HWND child)
{
    if (child == s.active)
        return;
    HWND old = s.active;
    s.active = child;
    if (old != nullptr && ::IsWindow(old)) {
        // The maximised window steps back to its own size for the new one;
        // an icon stays an icon.
        if (s.maximized && child != nullptr && ::IsZoomed(old))
            ::ShowWindow(old, SW_RESTORE);
        ::SendMessage(old, WM_NCACTIVATE, FALSE, 0);
        ::SendMessage(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    }
    if (child != nullptr) {
        if (s.maximized)
            ::ShowWindow(child, SW_MAXIMIZE);
        ::SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ::SendMessage(child, WM_NCACTIVATE, TRUE, 0);
        ::SendMessage(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
        HWND focus = ::GetFocus();
        if (focus == nullptr || (focus != child && !::IsChild(child, focus)))
            if (::GetAncestor(client, GA_ROOT) == ::GetActiveWindow())
                ::SetFocus(child);
    }
    RefreshWindowMenu(s);
}

HWND NextChild(const ClientState& s, HWND from, bool previous)
{
    if (s.children.empty())
        return nullptr;
    auto it = std::find(s.children.begin(), s.children.end(), from);
    size_t index = it == s.children.end() ? 0 : static_cast<size_t>(it - s.children.begin());
    size_t n = s.children.size();
    size_t next = previous ? (index + n - 1) % n : (index + 1) % n;
    return s.children[next];
}

// The window that takes over from one made an icon: the topmost other
// document window that is shown and not an icon itself.
HWND NextShownChild(HWND client, const ClientState& s, HWND from)
{
    for (HWND c = ::GetWindow(client, GW_CHILD); c != nullptr; c = ::GetWindow(c, GW_HWNDNEXT)) {
        if (c == from || ::IsIconic(c) || !::IsWindowVisible(c))
            continue;
        if (std::find(s.children.begin(), s.children.end(), c) != s.children.end())
            return c;
    }
    return nullptr;
}

// The window that takes over from a closed one: the topmost other document
// window in sight, else the topmost icon; only when no other window is shown
// at all, the one made before it.
HWND NextChildAfterClose(HWND client, const ClientState& s, HWND from)
{
    if (s.children.size() < 2)
        return nullptr;
    if (HWND shown = NextShownChild(client, s, from))
        return shown;
    for (HWND c = ::GetWindow(client, GW_CHILD); c != nullptr; c = ::GetWindow(c, GW_HWNDNEXT)) {
        if (c == from || !::IsIconic(c) || !::IsWindowVisible(c))
            continue;
        if (std::find(s.children.begin(), s.children.end(), c) != s.children.end())
            return c;
    }
    return NextChild(s, from, true);
}

HWND CreateChild(HWND client, ClientState& s, const MDICREATESTRUCT* mcs)
{
    RECT area{};
    ::GetClientRect(client, &area);
    int x = mcs->x;
    int y = mcs->y;
    int cx = mcs->cx;
    int cy = mcs->cy;
    if (x == CW_USEDEFAULT) {
        // New children step down from the top-left corner.
        int step = CaptionStep();
        int slot = s.cascade++ % 8;
        x = y = slot * step;
    }
    if (cx == CW_USEDEFAULT || cy == CW_USEDEFAULT) {
        cx = (area.right - area.left) * 3 / 4;
        cy = (area.bottom - area.top) * 3 / 4;
    }
    DWORD style = mcs->style | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_CAPTION |
                  WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    bool visible = (style & WS_VISIBLE) != 0;
    style &= ~(WS_VISIBLE | WS_MAXIMIZE);
    UINT id = s.idFirstChild + static_cast<UINT>(s.children.size());
    HWND child = ::CreateWindowEx(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style, x, y, cx, cy, client,
                                  reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), mcs->hOwner,
                                  const_cast<MDICREATESTRUCT*>(mcs));
    if (child == nullptr)
        return nullptr;
    ClientState* again = StateOf(client); // creation may have run other MDI calls
    if (again == nullptr)
        return child;
    again->children.push_back(child);
    Renumber(*again);
    if (visible || again->maximized)
        ::ShowWindow(child, again->maximized || (mcs->style & WS_MAXIMIZE) ? SW_MAXIMIZE : SW_SHOW);
    if (mcs->style & WS_MAXIMIZE)
        again->maximized = true;
    Activate(client, *again, child);
    return child;
}

void DestroyChild(HWND client, ClientState& s, HWND child)
{
    auto it = std::find(s.children.begin(), s.children.end(), child);
    if (it == s.children.end())
        return;
    if (s.active == child) {
        HWND next = NextChildAfterClose(client, s, child);
        // The maximised state passes on to a window in sight; an icon that
        // takes over stays an icon and the state ends.
        bool maximized = s.maximized && next != nullptr && !::IsIconic(next);
        s.maximized = maximized;
        Activate(client, s, next);
        s.maximized = maximized;
        if (next == nullptr) {
            s.active = nullptr;
            ::SendMessage(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
        }
    }
    ClientState* state = StateOf(client);
    if (state == nullptr)
        return;
    state->children.erase(std::find(state->children.begin(), state->children.end(), child));
    Renumber(*state);
    RefreshWindowMenu(*state);
    if (state->children.empty())
        state->maximized = false;
    ::DestroyWindow(child);
}

void ArrangeIcons(HWND client, const ClientState& s);

void Arrange(HWND client, ClientState& s, UINT msg, WPARAM how)
{
    RECT area{};
    ::GetClientRect(client, &area);
    std::vector<HWND> shown;
    int iconic = 0;
    for (HWND c : s.children) {
        if (::IsIconic(c))
            ++iconic;
        else if (::IsWindowVisible(c))
            shown.push_back(c);
    }
    if (shown.empty())
        return;
    if (s.maximized && s.active != nullptr)
        ::ShowWindow(s.active, SW_RESTORE);
    s.maximized = false;
    int n = static_cast<int>(shown.size());
    int w = area.right - area.left;
    int h = area.bottom - area.top;
    // Minimised windows close up along the bottom first, and the others
    // are laid out above their rows, so that none lies under an icon.
    if (iconic > 0) {
        ArrangeIcons(client, s);
        const int perRow = std::max(1, w / std::max(1, ::GetSystemMetrics(SM_CXMINIMIZED)));
        const int rows = (iconic + perRow - 1) / perRow;
        h = std::max(::GetSystemMetrics(SM_CYMINIMIZED), h - rows * ::GetSystemMetrics(SM_CYMINIMIZED));
    }
    if (msg == WM_MDICASCADE) {
        // From the bottom of the stack to its top: each window lies a step
        // below and right of the one under it, so every caption shows.
        std::vector<HWND> stack;
        for (HWND c = ::GetWindow(client, GW_CHILD); c != nullptr; c = ::GetWindow(c, GW_HWNDNEXT))
            if (std::find(shown.begin(), shown.end(), c) != shown.end())
                stack.insert(stack.begin(), c);
        int step = CaptionStep();
        for (int i = 0; i < static_cast<int>(stack.size()); ++i)
            ::MoveWindow(stack[static_cast<size_t>(i)], i * step, i * step, w * 3 / 4, h * 3 / 4, TRUE);
        return;
    }
    // A grid of columns, each holding windows one above the other, the last
    // column taking what is left: tiled horizontally, as many columns as
    // the square root of the count (rounded down); tiled vertically, that
    // many windows in each column. Two or three windows so make a single
    // stack or row, and many windows never become strips too thin for their
    // frames, which would then reach over the captions next to them.
    const bool horizontal = (how & MDITILE_HORIZONTAL) != 0;
    int root = 1;
    while ((root + 1) * (root + 1) <= n)
        ++root;
    const int columns = horizontal ? root : n / root;
    const int perColumn = horizontal ? n / root : root;
    int next = 0;
    for (int column = 0; column < columns; ++column) {
        const int count = column + 1 < columns ? perColumn : n - next;
        const int left = w * column / columns;
        const int right = w * (column + 1) / columns;
        for (int k = 0; k < count; ++k, ++next) {
            const int top = h * k / count;
            const int bottom = h * (k + 1) / count;
            ::MoveWindow(shown[static_cast<size_t>(next)], left, top, right - left, bottom - top, TRUE);
        }
    }
}

// Minimised windows close up along the bottom, row above row, in the
// order they were made.
void ArrangeIcons(HWND client, const ClientState& s)
{
    RECT area{};
    ::GetClientRect(client, &area);
    const int cw = std::max(1, ::GetSystemMetrics(SM_CXMINIMIZED));
    const int ch = ::GetSystemMetrics(SM_CYMINIMIZED);
    const int perRow = std::max(1, static_cast<int>(area.right - area.left) / cw);
    int slot = 0;
    for (HWND c : s.children) {
        if (!::IsIconic(c))
            continue;
        ::SetWindowPos(c, nullptr, (slot % perRow) * cw, area.bottom - ch * (slot / perRow + 1), 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ++slot;
    }
}

LRESULT ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ClientState* s = StateOf(hwnd);
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        auto* ccs = cs != nullptr ? static_cast<CLIENTCREATESTRUCT*>(cs->lpCreateParams) : nullptr;
        ClientState state;
        if (ccs != nullptr) {
            state.windowMenu = ccs->hWindowMenu;
            state.idFirstChild = ccs->idFirstChild;
        }
        Clients()[hwnd] = state;
        return 0;
    }
    case WM_NCDESTROY:
        Clients().erase(hwnd);
        return ::DefWindowProc(hwnd, msg, wParam, lParam);
    default: break;
    }
    if (s == nullptr)
        return ::DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_MDICREATE: return reinterpret_cast<LRESULT>(CreateChild(hwnd, *s, reinterpret_cast<MDICREATESTRUCT*>(lParam)));
    case WM_MDIDESTROY: DestroyChild(hwnd, *s, reinterpret_cast<HWND>(wParam)); return 0;
    case WM_MDIACTIVATE: {
        HWND child = reinterpret_cast<HWND>(wParam);
        if (std::find(s->children.begin(), s->children.end(), child) != s->children.end())
            Activate(hwnd, *s, child);
        return 0;
    }
    case WM_MDIGETACTIVE:
        if (lParam != 0)
            *reinterpret_cast<BOOL*>(lParam) = s->maximized && s->active != nullptr;
        return reinterpret_cast<LRESULT>(s->active);
    case WM_MDIMAXIMIZE: {
        HWND child = reinterpret_cast<HWND>(wParam);
        if (child == nullptr)
            return 0;
        s->maximized = true;
        ::ShowWindow(child, SW_MAXIMIZE);
        return 0;
    }
    case WM_MDIRESTORE: {
        HWND child = reinterpret_cast<HWND>(wParam);
        if (child == nullptr)
            return 0;
        s->maximized = false;
        ::ShowWindow(child, SW_RESTORE);
        return 0;
    }
    case WM_MDINEXT: {
        HWND from = wParam != 0 ? reinterpret_cast<HWND>(wParam) : s->active;
        HWND next = NextChild(*s, from, lParam != 0);
        if (next != nullptr)
            Activate(hwnd, *s, next);
        return 0;
    }
    case WM_MDISETMENU: {
        HWND frame = ::GetParent(hwnd);
        HMENU old = ::GetMenu(frame);
        HMENU frameMenu = reinterpret_cast<HMENU>(wParam);
        HMENU windowMenu = reinterpret_cast<HMENU>(lParam);
        if (windowMenu != nullptr && windowMenu != s->windowMenu) {
            // The old Window menu loses its list; the new one gets it.
            HMENU keep = s->windowMenu;
            s->windowMenu = keep;
            if (keep != nullptr && ::IsMenu(keep)) {
                auto children = s->children;
                s->children.clear();
                RefreshWindowMenu(*s);
                s->children = children;
            }
            s->windowMenu = windowMenu;
            s->listedItems = 0;
        }
        if (frameMenu != nullptr && frameMenu != old)
            ::SetMenu(frame, frameMenu);
        RefreshWindowMenu(*s);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_MDIREFRESHMENU: RefreshWindowMenu(*s); return reinterpret_cast<LRESULT>(::GetMenu(::GetParent(hwnd)));
    case WM_MDICASCADE:
    case WM_MDITILE: Arrange(hwnd, *s, msg, wParam); return TRUE;
    case WM_MDIICONARRANGE: ArrangeIcons(hwnd, *s); return 0;
    case WM_SETFOCUS:
        if (s->active != nullptr && ::IsWindow(s->active))
            ::SetFocus(s->active);
        return 0;
    case WM_SIZE:
        if (s->maximized && s->active != nullptr) {
            ::ShowWindow(s->active, SW_MAXIMIZE);
            ::SendMessage(s->active, WM_SIZE, SIZE_MAXIMIZED, 0);
        }
        return ::DefWindowProc(hwnd, msg, wParam, lParam);
    default: return ::DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

HWND ClientOf(HWND child)
{
    HWND parent = ::GetParent(child);
    return StateOf(parent) != nullptr ? parent : nullptr;
}

} // namespace

void RegisterMdiClientClass()
{
    WNDCLASS existing{};
    if (::GetClassInfo(nullptr, kMdiClientClass, &existing))
        return;
    WNDCLASS wc{};
    wc.style = 0;
    wc.lpfnWndProc = ClientProc;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_APPWORKSPACE + 1));
    wc.lpszClassName = kMdiClientClass;
    ::RegisterClass(&wc);
}

LRESULT DefFrameProc(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ClientState* s = client != nullptr ? StateOf(client) : nullptr;
    switch (msg) {
    case WM_COMMAND:
        if (s != nullptr && lParam == 0) {
            UINT id = LOWORD(wParam);
            if (id >= s->idFirstChild && id < s->idFirstChild + s->children.size()) {
                HWND child = s->children[id - s->idFirstChild];
                // A minimised window chosen from the list comes back as well;
                // while the active window is maximised it comes back
                // maximised in its place, as any other window chosen then
                // does, and the maximised one steps back to its own size.
                const bool maximized = s->maximized && s->active != nullptr && s->active != child &&
                                       ::IsWindow(s->active) && ::IsZoomed(s->active);
                if (::IsIconic(child) && !maximized) {
                    ::SendMessage(child, WM_SYSCOMMAND, SC_RESTORE, 0);
                    s = StateOf(client);
                    if (s == nullptr || !::IsWindow(child))
                        return 0;
                }
                Activate(client, *s, child);
                return 0;
            }
        }
        break;
    case WM_SETFOCUS:
        if (client != nullptr && ::IsWindow(client)) {
            ::SetFocus(client);
            return 0;
        }
        break;
    case WM_SIZE:
        if (client != nullptr && ::IsWindow(client))
            ::MoveWindow(client, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        break;
    default: break;
    }
    return ::DefWindowProc(frame, msg, wParam, lParam);
}

LRESULT DefMDIChildProc(HWND child, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND client = ClientOf(child);
    ClientState* s = client != nullptr ? StateOf(client) : nullptr;
    if (s == nullptr)
        return ::DefWindowProc(child, msg, wParam, lParam);
    switch (msg) {
    case WM_CLOSE: ::SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0); return 0;
    case WM_CHILDACTIVATE:
    case WM_SETFOCUS:
        if (s->active != child)
            Activate(client, *s, child);
        return msg == WM_SETFOCUS ? ::DefWindowProc(child, msg, wParam, lParam) : 0;
    case WM_MOUSEACTIVATE:
        if (s->active != child)
            Activate(client, *s, child);
        return MA_ACTIVATE;
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        // A press anywhere on the frame (caption, its buttons, the border)
        // brings the window up and active first, as one in its client area
        // does: its maximise button then maximises the window now in front.
        if (s->active != child)
            Activate(client, *s, child);
        if (!::IsWindow(child))
            return 0;
        break;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE: s->maximized = true; break;
        case SC_RESTORE:
            if (::IsIconic(child)) {
                // An icon made from the maximised window comes back
                // maximised, and the maximised state with it.
                const LRESULT result = ::DefWindowProc(child, msg, wParam, lParam);
                if (ClientState* again = ::IsWindow(client) ? StateOf(client) : nullptr)
                    again->maximized = ::IsWindow(child) && ::IsZoomed(child);
                return result;
            }
            s->maximized = false;
            break;
        case SC_MINIMIZE:
            // The maximised window made an icon ends the maximised state:
            // no later window comes up maximised in its place, and a resized
            // client does not maximise the icon again.
            if (child == s->active)
                s->maximized = false;
            break;
        case SC_CLOSE: ::SendMessage(child, WM_CLOSE, 0, 0); return 0;
        case SC_NEXTWINDOW: ::SendMessage(client, WM_MDINEXT, reinterpret_cast<WPARAM>(child), 0); return 0;
        case SC_KEYMENU:
            // The menu bar is the frame's: Alt and a letter open its menus.
            if (lParam != '-') {
                ::SendMessage(::GetParent(client), WM_SYSCOMMAND, wParam, lParam);
                return 0;
            }
            break;
        case SC_PREVWINDOW: ::SendMessage(client, WM_MDINEXT, reinterpret_cast<WPARAM>(child), 1); return 0;
        default: break;
        }
        break;
    case WM_SYSCHAR:
        // Menu letters typed in a document window open the frame's menus;
        // Alt and the hyphen open the window's own system menu.
        if (wParam != '-') {
            ::SendMessage(::GetParent(client), WM_SYSCHAR, wParam, lParam);
            return 0;
        }
        ::SendMessage(child, WM_SYSCOMMAND, SC_KEYMENU, '-');
        return 0;
    case WM_SIZE:
        // The active window made an icon hands over to the next window that
        // is not one, so the menus and the keys act on a picture in sight;
        // with none such, the icon stays active.
        if (wParam == SIZE_MINIMIZED && s->active == child) {
            s->maximized = false;
            if (HWND next = NextShownChild(client, *s, child))
                Activate(client, *s, next);
        }
        break;
    case WM_SETTEXT: {
        LRESULT r = ::DefWindowProc(child, msg, wParam, lParam);
        RefreshWindowMenu(*s);
        return r;
    }
    default: break;
    }
    return ::DefWindowProc(child, msg, wParam, lParam);
}

void ActivateMdiChildAround(HWND hwnd)
{
    for (HWND h = hwnd; h != nullptr; h = ::GetParent(h)) {
        HWND parent = ::GetParent(h);
        ClientState* s = parent != nullptr ? StateOf(parent) : nullptr;
        if (s == nullptr)
            continue;
        if (s->active != h && std::find(s->children.begin(), s->children.end(), h) != s->children.end())
            Activate(parent, *s, h);
        return;
    }
}
