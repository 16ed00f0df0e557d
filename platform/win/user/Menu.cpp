// Menu objects behind HMENU handles: creation from calls and from menu
// resources, items by command or by position, their states, window menu
// bars and system menus.
#include "platform/win/Menu.h"

#include "platform/win/Resources.h"
#include "platform/win/user/MenuState.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace vl::platform::user {
namespace {

struct MenuRegistry {
    std::unordered_map<HMENU, std::unique_ptr<MenuObject>> menus;
    uintptr_t next = 0x00C00010;
    std::unordered_map<HWND, HMENU> systemMenus;
};

MenuRegistry& R()
{
    static MenuRegistry r;
    return r;
}

HMENU NewMenu(bool popup)
{
    MenuRegistry& r = R();
    auto m = std::make_unique<MenuObject>();
    m->handle = reinterpret_cast<HMENU>(r.next);
    r.next += 4;
    m->popup = popup;
    HMENU h = m->handle;
    r.menus.emplace(h, std::move(m));
    return h;
}

// True when `sub` is `menu` or one of the pop-ups below it.
bool Contains(HMENU menu, HMENU sub, int depth = 0)
{
    if (menu == sub)
        return true;
    MenuObject* m = GetMenuObject(menu);
    if (m == nullptr || depth > 64)
        return false;
    for (const MenuItem& it : m->items)
        if (it.submenu != nullptr && Contains(it.submenu, sub, depth + 1))
            return true;
    return false;
}

MenuItem* FindByCommand(MenuObject* m, UINT id, MenuObject** owner, int* position, int depth)
{
    if (depth > 64)
        return nullptr;
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        if (it.submenu != nullptr) {
            if (MenuObject* sub = GetMenuObject(it.submenu))
                if (MenuItem* found = FindByCommand(sub, id, owner, position, depth + 1))
                    return found;
        } else if (it.id == id && !(it.type & MF_SEPARATOR)) {
            if (owner != nullptr)
                *owner = m;
            if (position != nullptr)
                *position = static_cast<int>(i);
            return &it;
        }
    }
    return nullptr;
}

// Sets an item from the MF_ flags of InsertMenu / ModifyMenu.
bool FillItem(MenuItem* item, HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR text)
{
    if (flags & MF_POPUP) {
        HMENU sub = reinterpret_cast<HMENU>(idNewItem);
        MenuObject* s = GetMenuObject(sub);
        // A menu cannot hold itself or one of its own parents.
        if (s == nullptr || Contains(sub, menu))
            return false;
        s->popup = true;
        item->submenu = sub;
        item->id = static_cast<UINT>(idNewItem);
    } else {
        item->submenu = nullptr;
        item->id = static_cast<UINT>(idNewItem);
    }
    item->type = flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP | MF_MENUBREAK | MF_MENUBARBREAK | MF_RIGHTJUSTIFY);
    item->state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT | MF_HILITE);
    if (item->type & MF_SEPARATOR) {
        item->text.clear();
        item->id = 0;
        item->submenu = nullptr;
    } else if (item->type & (MF_OWNERDRAW | MF_BITMAP)) {
        item->data = reinterpret_cast<ULONG_PTR>(text);
        item->text.clear();
    } else {
        item->text = text != nullptr ? text : "";
    }
    return true;
}

void DestroyTree(HMENU menu, int depth)
{
    MenuRegistry& r = R();
    auto it = r.menus.find(menu);
    if (it == r.menus.end() || depth > 64)
        return;
    std::unique_ptr<MenuObject> m = std::move(it->second);
    r.menus.erase(it);
    for (const MenuItem& item : m->items)
        if (item.submenu != nullptr)
            DestroyTree(item.submenu, depth + 1);
    for (auto s = r.systemMenus.begin(); s != r.systemMenus.end();) {
        if (s->second == menu)
            s = r.systemMenus.erase(s);
        else
            ++s;
    }
}

HMENU BuildFromTemplate(const std::vector<MenuTemplateItem>& items, bool popup, int depth)
{
    if (depth > kMenuMaxDepth)
        return nullptr;
    HMENU menu = NewMenu(popup);
    for (const MenuTemplateItem& t : items) {
        if (t.flags & MF_POPUP) {
            HMENU sub = BuildFromTemplate(t.items, true, depth + 1);
            if (sub == nullptr) {
                DestroyTree(menu, 0);
                return nullptr;
            }
            AppendMenu(menu, (t.flags & ~MF_SEPARATOR) | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), t.text.c_str());
        } else {
            AppendMenu(menu, t.flags, t.id, t.text.c_str());
        }
    }
    return menu;
}

void FillSystemMenu(HMENU menu, DWORD style)
{
    bool full = (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)) != 0;
    if (full) {
        AppendMenu(menu, MF_STRING, SC_RESTORE, "&Restore");
        AppendMenu(menu, MF_STRING, SC_MOVE, "&Move");
        AppendMenu(menu, MF_STRING, SC_SIZE, "&Size");
        AppendMenu(menu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
        AppendMenu(menu, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
        AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    } else {
        AppendMenu(menu, MF_STRING, SC_MOVE, "&Move");
    }
    // A document window inside a frame closes with Ctrl+F4; Alt+F4 there
    // closes the frame and with it the program.
    AppendMenu(menu, MF_STRING, SC_CLOSE, (style & WS_CHILD) ? "&Close\tCtrl+F4" : "&Close\tAlt+F4");
}

} // namespace

MenuObject* GetMenuObject(HMENU menu)
{
    auto it = R().menus.find(menu);
    return it == R().menus.end() ? nullptr : it->second.get();
}

MenuItem* FindMenuItem(HMENU menu, UINT item, UINT flags, MenuObject** owner, int* position)
{
    MenuObject* m = GetMenuObject(menu);
    if (m == nullptr)
        return nullptr;
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size())
            return nullptr;
        if (owner != nullptr)
            *owner = m;
        if (position != nullptr)
            *position = static_cast<int>(item);
        return &m->items[item];
    }
    return FindByCommand(m, item, owner, position, 0);
}

bool IsItemDisabled(const MenuItem& item) { return (item.state & (MF_GRAYED | MF_DISABLED)) != 0; }
bool IsSelectable(const MenuItem& item) { return !(item.type & MF_SEPARATOR); }

int MnemonicOf(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return std::tolower(static_cast<unsigned char>(text[i + 1]));
    }
    return 0;
}

void DestroyWindowMenus(Window* w)
{
    MenuRegistry& r = R();
    auto s = r.systemMenus.find(w->handle);
    if (s != r.systemMenus.end()) {
        HMENU sys = s->second;
        r.systemMenus.erase(s);
        DestroyTree(sys, 0);
    }
    if (w->style & WS_CHILD)
        return;
    HMENU bar = reinterpret_cast<HMENU>(w->id);
    if (GetMenuObject(bar) != nullptr) {
        w->id = 0;
        DestroyTree(bar, 0);
    }
}

void ResetMenus()
{
    ResetMenuTracking();
    ResetAccelerators();
    R().menus.clear();
    R().systemMenus.clear();
}

} // namespace vl::platform::user

using namespace vl::platform::user;

HMENU CreateMenu()
{
    InstallMenuHooks();
    return NewMenu(false);
}

HMENU CreatePopupMenu()
{
    InstallMenuHooks();
    return NewMenu(true);
}

BOOL DestroyMenu(HMENU menu)
{
    MenuObject* m = GetMenuObject(menu);
    if (m == nullptr)
        return FALSE;
    if (m->window != nullptr)
        if (Window* w = Get(m->window); w != nullptr && w->id == reinterpret_cast<UINT_PTR>(menu))
            w->id = 0;
    DestroyTree(menu, 0);
    return TRUE;
}

BOOL IsMenu(HMENU menu) { return GetMenuObject(menu) != nullptr ? TRUE : FALSE; }

HMENU LoadMenu(HINSTANCE instance, LPCSTR name)
{
    vl::platform::MenuTemplate t;
    if (!vl::platform::ReadMenuResource(instance, name, &t))
        return nullptr;
    return LoadMenuIndirect(&t);
}

HMENU LoadMenuIndirect(const vl::platform::MenuTemplate* menuTemplate)
{
    if (menuTemplate == nullptr)
        return nullptr;
    InstallMenuHooks();
    return BuildFromTemplate(menuTemplate->items, false, 0);
}

BOOL SetMenu(HWND hwnd, HMENU menu)
{
    Window* w = Get(hwnd);
    if (w == nullptr || (w->style & WS_CHILD) || w->desktop)
        return FALSE;
    MenuObject* m = nullptr;
    if (menu != nullptr) {
        m = GetMenuObject(menu);
        if (m == nullptr)
            return FALSE;
    }
    InstallMenuHooks();
    if (MenuObject* old = GetMenuObject(reinterpret_cast<HMENU>(w->id)); old != nullptr && old->window == hwnd)
        old->window = nullptr;
    w->id = reinterpret_cast<UINT_PTR>(menu);
    if (m != nullptr)
        m->window = hwnd;
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

HMENU GetMenu(HWND hwnd)
{
    Window* w = Get(hwnd);
    if (w == nullptr || (w->style & WS_CHILD))
        return nullptr;
    HMENU m = reinterpret_cast<HMENU>(w->id);
    return GetMenuObject(m) != nullptr ? m : nullptr;
}

BOOL DrawMenuBar(HWND hwnd)
{
    if (GetMenu(hwnd) == nullptr)
        return FALSE;
    RedrawMenuBar(hwnd, TrackedBarSelection(hwnd));
    return TRUE;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert)
{
    Window* w = Get(hwnd);
    if (w == nullptr || w->desktop)
        return nullptr;
    MenuRegistry& r = R();
    auto it = r.systemMenus.find(hwnd);
    if (revert) {
        if (it != r.systemMenus.end()) {
            HMENU old = it->second;
            r.systemMenus.erase(it);
            DestroyTree(old, 0);
        }
        return nullptr;
    }
    if (it != r.systemMenus.end())
        return it->second;
    InstallMenuHooks();
    HMENU menu = NewMenu(true);
    GetMenuObject(menu)->system = true;
    FillSystemMenu(menu, w->style);
    r.systemMenus.emplace(hwnd, menu);
    return menu;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    MenuItem* it = FindMenuItem(menu, static_cast<UINT>(position), MF_BYPOSITION);
    if (position < 0 || it == nullptr)
        return nullptr;
    return it->submenu;
}

int GetMenuItemCount(HMENU menu)
{
    MenuObject* m = GetMenuObject(menu);
    return m == nullptr ? -1 : static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU menu, int position)
{
    MenuItem* it = position < 0 ? nullptr : FindMenuItem(menu, static_cast<UINT>(position), MF_BYPOSITION);
    if (it == nullptr || it->submenu != nullptr)
        return 0xFFFFFFFFu;
    return it->id;
}

int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int bufferMax, UINT flags)
{
    MenuItem* it = FindMenuItem(menu, item, flags);
    if (it == nullptr)
        return 0;
    int len = static_cast<int>(it->text.size());
    if (buffer == nullptr || bufferMax <= 0)
        return len;
    int n = std::min(len, bufferMax - 1);
    std::memcpy(buffer, it->text.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    MenuItem* it = FindMenuItem(menu, item, flags);
    if (it == nullptr)
        return 0xFFFFFFFFu;
    UINT bits = (it->type & ~MFT_RADIOCHECK) | it->state;
    if (it->submenu != nullptr) {
        int count = GetMenuItemCount(it->submenu);
        return (static_cast<UINT>(std::max(count, 0)) << 8) | (bits & 0xFF) | MF_POPUP;
    }
    return bits;
}

BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFO* info)
{
    MenuItem* it = FindMenuItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (it == nullptr || info == nullptr)
        return FALSE;
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE))
        info->fType = it->type;
    if (info->fMask & MIIM_STATE)
        info->fState = it->state;
    if (info->fMask & MIIM_ID)
        info->wID = it->id;
    if (info->fMask & MIIM_SUBMENU)
        info->hSubMenu = it->submenu;
    if (info->fMask & MIIM_CHECKMARKS)
        info->hbmpChecked = info->hbmpUnchecked = nullptr;
    if (info->fMask & MIIM_DATA)
        info->dwItemData = it->data;
    if (info->fMask & (MIIM_TYPE | MIIM_STRING)) {
        UINT len = static_cast<UINT>(it->text.size());
        if (info->dwTypeData != nullptr && info->cch > 0) {
            UINT n = std::min(len, info->cch - 1);
            std::memcpy(info->dwTypeData, it->text.data(), n);
            info->dwTypeData[n] = '\0';
            info->cch = n;
        } else {
            info->cch = len;
        }
    }
    return TRUE;
}

namespace {

bool ApplyItemInfo(HMENU menu, MenuItem* it, const MENUITEMINFO* info)
{
    if (info->fMask & MIIM_SUBMENU) {
        if (info->hSubMenu != nullptr) {
            MenuObject* s = GetMenuObject(info->hSubMenu);
            if (s == nullptr || Contains(info->hSubMenu, menu))
                return false;
            s->popup = true;
        }
        it->submenu = info->hSubMenu;
    }
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE))
        it->type = info->fType & kMenuTypeBits;
    if (info->fMask & MIIM_STATE)
        it->state = info->fState & kMenuStateBits;
    if (info->fMask & MIIM_ID)
        it->id = info->wID;
    if (info->fMask & MIIM_DATA)
        it->data = info->dwItemData;
    if (info->fMask & (MIIM_TYPE | MIIM_STRING))
        if (!(it->type & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP)))
            it->text = info->dwTypeData != nullptr ? info->dwTypeData : "";
    return true;
}

} // namespace

BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info)
{
    MenuObject* owner = nullptr;
    MenuItem* it = FindMenuItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner);
    if (it == nullptr || info == nullptr)
        return FALSE;
    MenuItem copy = *it;
    if (!ApplyItemInfo(owner->handle, &copy, info))
        return FALSE;
    *it = copy;
    return TRUE;
}

BOOL InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info)
{
    if (info == nullptr)
        return FALSE;
    MenuObject* owner = GetMenuObject(menu);
    if (owner == nullptr)
        return FALSE;
    size_t at = owner->items.size();
    if (byPosition) {
        if (item < at)
            at = item;
    } else {
        MenuObject* holder = nullptr;
        int pos = 0;
        if (FindMenuItem(menu, item, MF_BYCOMMAND, &holder, &pos) == nullptr)
            return FALSE;
        owner = holder;
        at = static_cast<size_t>(pos);
    }
    MenuItem fresh;
    if (!ApplyItemInfo(owner->handle, &fresh, info))
        return FALSE;
    owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(at), fresh);
    return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR newItem)
{
    MenuObject* owner = GetMenuObject(menu);
    if (owner == nullptr)
        return FALSE;
    size_t at = owner->items.size();
    if (flags & MF_BYPOSITION) {
        if (position < at)
            at = position;
    } else {
        MenuObject* holder = nullptr;
        int pos = 0;
        if (FindMenuItem(menu, position, MF_BYCOMMAND, &holder, &pos) == nullptr)
            return FALSE;
        owner = holder;
        at = static_cast<size_t>(pos);
    }
    MenuItem item;
    if (!FillItem(&item, owner->handle, flags, idNewItem, newItem))
        return FALSE;
    owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(at), item);
    return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR newItem)
{
    return InsertMenu(menu, 0xFFFFFFFFu, (flags & ~MF_BYPOSITION) | MF_BYPOSITION, idNewItem, newItem);
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR newItem)
{
    MenuObject* owner = nullptr;
    MenuItem* it = FindMenuItem(menu, position, flags, &owner);
    if (it == nullptr)
        return FALSE;
    MenuItem copy = *it;
    HMENU oldSub = it->submenu;
    if (!FillItem(&copy, owner->handle, flags, idNewItem, newItem))
        return FALSE;
    *it = copy;
    // A pop-up replaced by something else is destroyed, as DeleteMenu would.
    if (oldSub != nullptr && oldSub != copy.submenu)
        DestroyTree(oldSub, 0);
    return TRUE;
}

namespace {

BOOL TakeOut(HMENU menu, UINT position, UINT flags, bool destroy)
{
    MenuObject* owner = nullptr;
    int pos = -1;
    if (FindMenuItem(menu, position, flags, &owner, &pos) == nullptr)
        return FALSE;
    HMENU sub = owner->items[static_cast<size_t>(pos)].submenu;
    owner->items.erase(owner->items.begin() + pos);
    if (destroy && sub != nullptr)
        DestroyTree(sub, 0);
    return TRUE;
}

} // namespace

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return TakeOut(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return TakeOut(menu, position, flags, false); }

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check)
{
    MenuItem* it = FindMenuItem(menu, item, check & MF_BYPOSITION);
    if (it == nullptr)
        return 0xFFFFFFFFu;
    DWORD old = it->state & MF_CHECKED;
    if (check & MF_CHECKED)
        it->state |= MF_CHECKED;
    else
        it->state &= ~MF_CHECKED;
    return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable)
{
    MenuObject* owner = nullptr;
    MenuItem* it = FindMenuItem(menu, item, enable & MF_BYPOSITION, &owner);
    if (it == nullptr)
        return -1;
    BOOL old = static_cast<BOOL>(it->state & (MF_GRAYED | MF_DISABLED));
    it->state = (it->state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags)
{
    if (flags & MF_BYPOSITION) {
        MenuObject* m = GetMenuObject(menu);
        if (m == nullptr || first > last || last >= m->items.size() || check < first || check > last)
            return FALSE;
        for (UINT i = first; i <= last; ++i) {
            MenuItem& it = m->items[i];
            if (i == check) {
                it.state |= MF_CHECKED;
                it.type |= MFT_RADIOCHECK;
            } else {
                it.state &= ~MF_CHECKED;
            }
        }
        return TRUE;
    }
    // By command: the items of first..last in the menu that holds `first`.
    MenuObject* owner = nullptr;
    if (FindMenuItem(menu, first, MF_BYCOMMAND, &owner) == nullptr)
        return FALSE;
    UINT lo = std::min(first, last);
    UINT hi = std::max(first, last);
    bool found = false;
    for (MenuItem& it : owner->items) {
        if (it.submenu != nullptr || (it.type & MF_SEPARATOR) || it.id < lo || it.id > hi)
            continue;
        if (it.id == check) {
            it.state |= MF_CHECKED;
            it.type |= MFT_RADIOCHECK;
            found = true;
        } else {
            it.state &= ~MF_CHECKED;
        }
    }
    return found ? TRUE : FALSE;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition)
{
    MenuObject* m = GetMenuObject(menu);
    if (m == nullptr)
        return FALSE;
    MenuItem* target = nullptr;
    if (item != 0xFFFFFFFFu) {
        if (byPosition) {
            if (item >= m->items.size())
                return FALSE;
            target = &m->items[item];
        } else {
            for (MenuItem& it : m->items)
                if (it.submenu == nullptr && it.id == item && !(it.type & MF_SEPARATOR))
                    target = &it;
            if (target == nullptr)
                return FALSE;
        }
    }
    for (MenuItem& it : m->items)
        it.state &= ~MF_DEFAULT;
    if (target != nullptr)
        target->state |= MF_DEFAULT;
    return TRUE;
}

UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags)
{
    MenuObject* m = GetMenuObject(menu);
    if (m == nullptr)
        return 0xFFFFFFFFu;
    for (size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem& it = m->items[i];
        if (!(it.state & MF_DEFAULT))
            continue;
        if (IsItemDisabled(it) && !(flags & GMDI_USEDISABLED))
            return 0xFFFFFFFFu;
        if (it.submenu != nullptr && (flags & GMDI_GOINTOPOPUPS)) {
            UINT inner = GetMenuDefaultItem(it.submenu, byPosition, flags);
            if (inner != 0xFFFFFFFFu)
                return inner;
        }
        return byPosition ? static_cast<UINT>(i) : it.id;
    }
    return 0xFFFFFFFFu;
}

BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT hilite)
{
    MenuItem* it = FindMenuItem(menu, item, hilite & MF_BYPOSITION);
    if (it == nullptr)
        return FALSE;
    if (hilite & MF_HILITE)
        it->state |= MF_HILITE;
    else
        it->state &= ~MF_HILITE;
    if (GetMenu(hwnd) == menu)
        RedrawMenuBar(hwnd, TrackedBarSelection(hwnd));
    return TRUE;
}
