#include "platform/framework/DialogBar.h"

#include "platform/framework/Dialog.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"

namespace {

// Controls that are disabled when nothing handles their command: push
// buttons and owner-drawn buttons. Automatic check boxes and radio
// buttons, group boxes and other controls keep their state.
bool DisabledWithoutHandler(HWND control)
{
    if ((::SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON) == 0)
        return false;
    DWORD type = static_cast<DWORD>(::GetWindowLong(control, GWL_STYLE)) & 0x0F;
    return type != BS_AUTOCHECKBOX && type != BS_AUTO3STATE && type != BS_GROUPBOX && type != BS_AUTORADIOBUTTON;
}

} // namespace

CDialogBar::CDialogBar() = default;

BOOL CDialogBar::Create(CWnd* parent, UINT idTemplate, UINT style, UINT id)
{
    return Create(parent, MAKEINTRESOURCE(idTemplate), style, id);
}

BOOL CDialogBar::Create(CWnd* parent, LPCSTR templateName, UINT style, UINT id)
{
    if (parent == nullptr || parent->m_hWnd == nullptr)
        return FALSE;
    m_dwStyle = style & CBRS_ALL;
    HWND hwnd = AfxCreateDialogFor(this, templateName, parent, TRUE);
    if (hwnd == nullptr)
        return FALSE;
    SetDlgCtrlID(static_cast<int>(id));
    CRect rect;
    GetWindowRect(&rect);
    m_sizeDefault = rect.Size();
    m_pDockSite = DynamicDowncast<CFrameWnd>(parent);
    if (m_pDockSite == nullptr)
        m_pDockSite = parent->GetParentFrame();
    if (style & WS_VISIBLE)
        ShowWindow(SW_SHOWNA);
    // The controls' tips: the text after '\n' in the string of their id.
    if (m_dwStyle & CBRS_TOOLTIPS)
        EnableToolTips(TRUE);
    if (m_pDockSite != nullptr) {
        m_pDockSite->AddControlBar(this);
        m_pDockSite->RecalcLayout();
    }
    return TRUE;
}

CSize CDialogBar::CalcFixedLayout(BOOL stretch, BOOL horz)
{
    CSize borders = CControlBar::CalcFixedLayout(FALSE, horz);
    CSize size(m_sizeDefault.cx + borders.cx, m_sizeDefault.cy + borders.cy);
    if (stretch) {
        if (horz)
            size.cx = 32767;
        else
            size.cy = 32767;
    }
    return size;
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler)
{
    CCmdUI state;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        int id = ::GetDlgCtrlID(child);
        if (id <= 0 || id >= 0xFFFF)
            continue;
        state.m_nID = static_cast<UINT>(id);
        state.m_pOther = CWnd::FromHandle(child);
        // The bar's own update handlers first (not routed further) ...
        if (CWnd::OnCmdMsg(state.m_nID, CN_UPDATE_COMMAND_UI, &state, nullptr))
            continue;
        // ... then the frame's routing, which greys buttons nobody handles.
        state.DoUpdate(target, disableIfNoHandler && DisabledWithoutHandler(child));
    }
}
