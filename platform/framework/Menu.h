// The framework's menu object: a thin owner of the layer's HMENU.
#pragma once

#include "platform/framework/Object.h"
#include "platform/framework/String.h"
#include "platform/win/WinTypes.h"

class CWnd;

// Objects made by the caller own their menu. Those returned by FromHandle, GetSubMenu and the like
// do not, and must not be kept past idle time.
class CMenu : public CObject {
    VL_RUNTIME_CLASS(CMenu, CObject)
public:
    CMenu() = default;
    // Destroys a menu it still owns.
    ~CMenu() override;
    // Two objects with the same handle would both destroy it, so copying is ruled out.
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // Null while there is no menu. Whatever is here at destruction is destroyed, so call Detach
    // when another owner takes the menu over.
    HMENU m_hMenu = nullptr;
    HMENU GetSafeHmenu() const { return m_hMenu; }
    // Ownership stays with the object when it is passed as an HMENU.
    operator HMENU() const { return m_hMenu; }
    BOOL Attach(HMENU menu);
    HMENU Detach();
    // A temporary object for a menu handle (deleted in idle time).
    static CMenu* FromHandle(HMENU menu);
    static void DeleteTempMap();

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL LoadMenu(UINT id);
    BOOL DestroyMenu();
    CMenu* GetSubMenu(int position) const;
    UINT GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const;
    UINT GetMenuState(UINT id, UINT flags) const;
    int GetMenuString(UINT id, CString& text, UINT flags) const;
    BOOL AppendMenu(UINT flags, UINT_PTR idNewItem = 0, LPCSTR text = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idNewItem = 0, LPCSTR text = nullptr);
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR idNewItem = 0, LPCSTR text = nullptr);
    BOOL DeleteMenu(UINT position, UINT flags);
    BOOL RemoveMenu(UINT position, UINT flags);
    UINT EnableMenuItem(UINT id, UINT enable);
    UINT CheckMenuItem(UINT id, UINT check);
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* wnd, LPCRECT rect = nullptr);
};
