/*
 * Wraps menu handles in CMenu objects and passes their calls to the window layer. A menu that is
 * created, loaded or attached belongs to its CMenu and is destroyed with it. Handles that come
 * from elsewhere, such as a window's menu or a submenu, go through FromHandle, which keeps one
 * non-owning wrapper per handle in a shared map until DeleteTempMap empties it.
 */
#include "platform/framework/Menu.h"

#include "platform/framework/Module.h"
#include "platform/framework/Wnd.h"
#include "platform/win/Menu.h"

#include <memory>
#include <unordered_map>

namespace {

// Clears the handle before ~CMenu runs, so DestroyMenu finds null there and the menu itself
// survives its wrapper.
class TempMenu : public CMenu {
public:
    ~TempMenu() override { m_hMenu = nullptr; }
};

std::unordered_map<HMENU, std::unique_ptr<TempMenu>>& TempMenus()
{
    static std::unordered_map<HMENU, std::unique_ptr<TempMenu>> map;
    return map;
}

} // namespace

CMenu::~CMenu()
{
    DestroyMenu();
}

BOOL CMenu::Attach(HMENU menu)
{
    // Null is refused, so when a create or load call fails the object keeps what it had and the
    // caller gets FALSE.
    if (menu == nullptr)
        return FALSE;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    return h;
}

// Looks only among the temporary wrappers. For a menu that a lasting CMenu owns it still returns a
// separate object, so compare handles, not pointers.
CMenu* CMenu::FromHandle(HMENU menu)
{
    if (menu == nullptr)
        return nullptr;
    auto& map = TempMenus();
    auto it = map.find(menu);
    if (it != map.end())
        return it->second.get();
    auto wrapper = std::make_unique<TempMenu>();
    wrapper->m_hMenu = menu;
    CMenu* result = wrapper.get();
    map.emplace(menu, std::move(wrapper));
    return result;
}

// Pointers handed out by FromHandle are invalid after this; the menus behind them are untouched.
void CMenu::DeleteTempMap()
{
    TempMenus().clear();
}

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(UINT id) { return Attach(::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(id))); }

BOOL CMenu::DestroyMenu()
{
    if (m_hMenu == nullptr)
        return FALSE;
    // Detach empties m_hMenu first, so a second call, or the destructor after it, returns at the
    // null test.
    return ::DestroyMenu(Detach());
}

CMenu* CMenu::GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }

UINT CMenu::GetMenuItemCount() const
{
    int n = ::GetMenuItemCount(m_hMenu);
    // A failed count of -1 becomes 0xFFFFFFFF. Test for that before using the result as a loop
    // limit.
    return n < 0 ? 0xFFFFFFFFu : static_cast<UINT>(n);
}

UINT CMenu::GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
UINT CMenu::GetMenuState(UINT id, UINT flags) const { return ::GetMenuState(m_hMenu, id, flags); }

int CMenu::GetMenuString(UINT id, CString& text, UINT flags) const
{
    char buffer[512];
    int n = ::GetMenuString(m_hMenu, id, buffer, sizeof buffer, flags);
    // On failure the text becomes empty rather than keeping its old value.
    text = CString(buffer, n > 0 ? n : 0);
    return n;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idNewItem, LPCSTR text) { return ::AppendMenu(m_hMenu, flags, idNewItem, text); }

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR text)
{
    return ::InsertMenu(m_hMenu, position, flags, idNewItem, text);
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR text)
{
    return ::ModifyMenu(m_hMenu, position, flags, idNewItem, text);
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
BOOL CMenu::RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
UINT CMenu::EnableMenuItem(UINT id, UINT enable) { return static_cast<UINT>(::EnableMenuItem(m_hMenu, id, enable)); }
UINT CMenu::CheckMenuItem(UINT id, UINT check) { return ::CheckMenuItem(m_hMenu, id, check); }

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* wnd, LPCRECT rect)
{
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, wnd != nullptr ? wnd->m_hWnd : nullptr, rect);
}

CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }

BOOL CWnd::SetMenu(CMenu* menu)
{
    return ::SetMenu(m_hWnd, menu != nullptr ? menu->m_hMenu : nullptr);
}

void CWnd::DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
CMenu* CWnd::GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }
