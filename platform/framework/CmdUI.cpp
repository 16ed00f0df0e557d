// Command-update objects applied to menu items and other windows.
#include "platform/framework/CmdTarget.h"

#include "platform/framework/Wnd.h"
#include "platform/win/Menu.h"

namespace {

// The flags that keep an item what it is when its text changes.
UINT KeptItemFlags(HMENU menu, UINT index)
{
    UINT state = ::GetMenuState(menu, index, MF_BYPOSITION);
    if (state == 0xFFFFFFFFu)
        return 0;
    return state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBREAK | MF_MENUBARBREAK);
}

} // namespace

void CCmdUI::Enable(BOOL on)
{
    if (m_pMenu != nullptr) {
        if (m_pSubMenu != nullptr)
            return; // pop-ups that open a sub-menu are left alone
        ::EnableMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    } else if (m_pOther != nullptr) {
        // A window that loses its enabled state hands the focus on first.
        if (!on && ::GetFocus() == m_pOther->m_hWnd)
            ::SetFocus(::GetParent(m_pOther->m_hWnd));
        m_pOther->EnableWindow(on);
    }
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check)
{
    if (m_pMenu != nullptr) {
        if (m_pSubMenu != nullptr)
            return;
        ::CheckMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (check != 0 ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther != nullptr) {
        m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
    }
}

void CCmdUI::SetRadio(BOOL on)
{
    if (m_pMenu != nullptr && m_pSubMenu == nullptr && on) {
        ::CheckMenuRadioItem(m_pMenu, m_nIndex, m_nIndex, m_nIndex, MF_BYPOSITION);
        return;
    }
    SetCheck(on ? 1 : 0);
}

void CCmdUI::SetText(const char* text)
{
    if (m_pMenu != nullptr) {
        if (m_pSubMenu != nullptr)
            return;
        UINT kept = KeptItemFlags(m_pMenu, m_nIndex);
        ::ModifyMenu(m_pMenu, m_nIndex, MF_BYPOSITION | MF_STRING | kept, m_nID, text);
    } else if (m_pOther != nullptr) {
        m_pOther->SetWindowText(text);
    }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
{
    if (m_nID == 0 || target == nullptr)
        return TRUE; // separators and items without a command stay as they are
    m_bEnableChanged = FALSE;
    BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (disableIfNoHandler && !m_bEnableChanged) {
        // No update handler said whether the item works (there is none, or
        // it only set the check mark): the item works when someone carries
        // its command out, and is greyed when no one does. A shared menu
        // must not keep the grey another window gave the item.
        AFX_CMDHANDLERINFO info;
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return handled;
}
