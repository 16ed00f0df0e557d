#include "platform/framework/DialogBar.h"

#include "platform/framework/Dialog.h"

namespace {

// Routes an update first through the bar, then through the frame.
class BarThenFrame : public CCmdTarget {
public:
    BarThenFrame(CCmdTarget* bar, CCmdTarget* frame) : bar_(bar), frame_(frame) {}
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override
    {
        return bar_->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) ||
               (frame_ != nullptr && frame_->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo));
    }

private:
    CCmdTarget* bar_;
    CCmdTarget* frame_;
};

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

void CDialogBar::OnUpdateCmdUI(CFrameWnd* target, BOOL)
{
    BarThenFrame route(this, target);
    CCmdUI state;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        int id = ::GetDlgCtrlID(child);
        if (id <= 0 || id >= 0xFFFF)
            continue;
        state.m_nID = static_cast<UINT>(id);
        state.m_pOther = CWnd::FromHandle(child);
        state.DoUpdate(&route, FALSE);
    }
}
