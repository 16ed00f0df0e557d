// Window classes: registration, look-up by name or atom, class longs.
#include "platform/win/user/WindowState.h"

#include <strings.h>

namespace vl::platform::user {

// Keeps the registered window classes in the list held by Wm() and answers questions about them.
// FindClass is the common look-up: a small integer passed as a name is taken as an atom, any other
// name is compared without regard to case, and null finds nothing. Both registration calls end in
// Register, which copies the caller's data into a new record. Windows point at that record and
// count themselves in it, so a class can be removed only when its count is back to zero.
WindowClass* FindClass(LPCSTR name)
{
    if (name == nullptr)
        return nullptr;
    WindowManager& wm = Wm();
    if (IS_INTRESOURCE(name)) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (auto& c : wm.classes)
            if (c->atom == atom)
                return c.get();
        return nullptr;
    }
    for (auto& c : wm.classes)
        if (strcasecmp(c->name.c_str(), name) == 0)
            return c.get();
    return nullptr;
}

namespace {

ATOM Register(const WNDCLASSEX& wc)
{
    // A class needs a name and a procedure; negative extra sizes are refused because the later
    // offset checks compare against them.
    if (wc.lpszClassName == nullptr || wc.lpfnWndProc == nullptr || wc.cbClsExtra < 0 || wc.cbWndExtra < 0)
        return 0;
    // The name must be real text, not an atom, and must not be taken already; since FindClass
    // ignores case, "Edit" blocks "EDIT".
    if (IS_INTRESOURCE(wc.lpszClassName) || FindClass(wc.lpszClassName) != nullptr)
        return 0;
    WindowManager& wm = Wm();
    auto c = std::make_unique<WindowClass>();
    c->name = wc.lpszClassName;
    c->atom = wm.nextAtom++;
    c->style = wc.style;
    c->proc = wc.lpfnWndProc;
    c->clsExtra = wc.cbClsExtra;
    c->wndExtra = wc.cbWndExtra;
    c->instance = wc.hInstance;
    c->icon = wc.hIcon;
    c->iconSmall = wc.hIconSm;
    c->cursor = wc.hCursor;
    c->background = wc.hbrBackground;
    // A text menu name is copied, so the caller's buffer may go away after registration. A
    // resource number is not a real pointer and is kept as it stands.
    if (wc.lpszMenuName != nullptr && !IS_INTRESOURCE(wc.lpszMenuName)) {
        c->menuNameText = wc.lpszMenuName;
        c->menuName = nullptr;
    } else {
        c->menuName = wc.lpszMenuName;
    }
    // Read before the move below, which leaves c empty.
    ATOM atom = c->atom;
    wm.classes.push_back(std::move(c));
    return atom;
}

// Prefers the class's own copy of the text and falls back to the resource number, or null if there
// is no menu.
LPCSTR MenuNameOf(const WindowClass& c)
{
    return c.menuNameText.empty() ? c.menuName : c.menuNameText.c_str();
}

} // namespace
} // namespace vl::platform::user

using namespace vl::platform::user;

ATOM RegisterClass(const WNDCLASS* wc)
{
    if (wc == nullptr)
        return 0;
    // Widens the older structure so both calls share one path; the trailing null is the small
    // icon, which WNDCLASS lacks.
    WNDCLASSEX ex{sizeof(WNDCLASSEX), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                  wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
    return Register(ex);
}

ATOM RegisterClassEx(const WNDCLASSEX* wc) { return wc == nullptr ? 0 : Register(*wc); }

// Refuses while windows of the class exist, because each holds a plain pointer to the record
// erased here. The instance is ignored, as it is in the queries below.
BOOL UnregisterClass(LPCSTR className, HINSTANCE)
{
    WindowClass* c = FindClass(className);
    if (c == nullptr || c->windows > 0)
        return FALSE;
    auto& list = Wm().classes;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == c) {
            list.erase(it);
            return TRUE;
        }
    return FALSE;
}

// The name and any menu text in the result point into the class record, so they are valid only
// while the class stays registered.
BOOL GetClassInfoEx(HINSTANCE, LPCSTR className, WNDCLASSEX* out)
{
    WindowClass* c = FindClass(className);
    if (c == nullptr || out == nullptr)
        return FALSE;
    *out = WNDCLASSEX{sizeof(WNDCLASSEX), c->style, c->proc, c->clsExtra, c->wndExtra, c->instance, c->icon,
                      c->cursor, c->background, MenuNameOf(*c), c->name.c_str(), c->iconSmall};
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, WNDCLASS* out)
{
    WNDCLASSEX ex{};
    if (out == nullptr || !GetClassInfoEx(instance, className, &ex))
        return FALSE;
    *out = WNDCLASS{ex.style, ex.lpfnWndProc, ex.cbClsExtra, ex.cbWndExtra, ex.hInstance,
                    ex.hIcon, ex.hCursor, ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
    return TRUE;
}

int GetClassName(HWND hwnd, LPSTR buffer, int size)
{
    Window* w = Get(hwnd);
    if (w == nullptr || w->cls == nullptr || buffer == nullptr || size <= 0)
        return 0;
    int n = static_cast<int>(w->cls->name.size());
    // One byte is kept for the terminator: "Button" with a size of 4 is cut to "But". The result
    // counts the characters without the terminator.
    if (n > size - 1)
        n = size - 1;
    w->cls->name.copy(buffer, static_cast<size_t>(n));
    // std::string::copy does not write a terminator, so it is added here.
    buffer[n] = '\0';
    return n;
}

LONG_PTR GetClassLong(HWND hwnd, int index)
{
    Window* w = Get(hwnd);
    if (w == nullptr || w->cls == nullptr)
        return 0;
    WindowClass* c = w->cls;
    switch (index) {
    case GCL_MENUNAME: return reinterpret_cast<LONG_PTR>(MenuNameOf(*c));
    case GCL_HBRBACKGROUND: return reinterpret_cast<LONG_PTR>(c->background);
    case GCL_HCURSOR: return reinterpret_cast<LONG_PTR>(c->cursor);
    case GCL_HICON: return reinterpret_cast<LONG_PTR>(c->icon);
    case GCL_HICONSM: return reinterpret_cast<LONG_PTR>(c->iconSmall);
    case GCL_HMODULE: return reinterpret_cast<LONG_PTR>(c->instance);
    case GCL_CBWNDEXTRA: return c->wndExtra;
    case GCL_CBCLSEXTRA: return c->clsExtra;
    case GCL_WNDPROC: return reinterpret_cast<LONG_PTR>(c->proc);
    case GCL_STYLE: return c->style;
    case GCW_ATOM: return c->atom;
    default:
        // Extra class data works like extra window data: entries keyed by offset, 0 if never
        // written, and four bytes must fit within clsExtra.
        if (index >= 0 && index + 4 <= c->clsExtra) {
            auto it = c->extra.find(index);
            return it == c->extra.end() ? 0 : it->second;
        }
        return 0;
    }
}

// Changes the shared record and returns the old value, or 0 if the index can't be set; the atom
// and the extra sizes are read-only here.
LONG_PTR SetClassLong(HWND hwnd, int index, LONG_PTR value)
{
    Window* w = Get(hwnd);
    if (w == nullptr || w->cls == nullptr)
        return 0;
    WindowClass* c = w->cls;
    LONG_PTR old = GetClassLong(hwnd, index);
    switch (index) {
    case GCL_HBRBACKGROUND: c->background = reinterpret_cast<HBRUSH>(value); break;
    case GCL_HCURSOR: c->cursor = reinterpret_cast<HCURSOR>(value); break;
    case GCL_HICON: c->icon = reinterpret_cast<HICON>(value); break;
    case GCL_HICONSM: c->iconSmall = reinterpret_cast<HICON>(value); break;
    // Affects only windows created later, because CreateWindowEx copies the procedure into each
    // window.
    case GCL_WNDPROC: c->proc = reinterpret_cast<WNDPROC>(value); break;
    case GCL_STYLE: c->style = static_cast<UINT>(value); break;
    default:
        if (index >= 0 && index + 4 <= c->clsExtra)
            c->extra[index] = value;
        else
            return 0;
    }
    return old;
}
