#include "platform/framework/FormView.h"

#include "platform/framework/Dialog.h"
#include "platform/framework/Document.h"
#include "platform/framework/Frame.h"

CFormView::CFormView(LPCSTR templateName)
{
    if (IS_INTRESOURCE(templateName))
        m_nIDTemplate = static_cast<UINT>(reinterpret_cast<uintptr_t>(templateName));
    else
        m_strTemplateName = templateName;
}

LPCSTR CFormView::TemplateName() const
{
    return m_strTemplateName.IsEmpty() ? MAKEINTRESOURCE(m_nIDTemplate) : m_strTemplateName.c_str();
}

BOOL CFormView::Create(LPCSTR, LPCSTR, DWORD style, const RECT& rect, CWnd* parent, UINT id, CCreateContext* context)
{
    HWND hwnd = AfxCreateDialogFor(this, TemplateName(), parent, TRUE);
    if (hwnd == nullptr) {
        PostNcDestroy();
        return FALSE;
    }
    SetDlgCtrlID(static_cast<int>(id));
    // The view joins its document as views made by the frame do.
    if (context != nullptr && context->m_pCurrentDoc != nullptr)
        context->m_pCurrentDoc->AddView(this);
    if (rect.right > rect.left && rect.bottom > rect.top)
        MoveWindow(&rect, FALSE);
    if (style & WS_VISIBLE)
        ShowWindow(SW_SHOWNA);
    return TRUE;
}

void CFormView::OnInitialUpdate()
{
    UpdateData(FALSE);
    CView::OnInitialUpdate();
}

BOOL CFormView::PreTranslateMessage(MSG* msg)
{
    if (m_hWnd == nullptr || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
        return FALSE;
    // The dialog keys would take every key of the form's controls, the
    // frames' shortcuts among them: the frames around the form translate
    // first, the nearest one first.
    for (CFrameWnd* frame = GetParentFrame(); frame != nullptr; frame = frame->GetParentFrame())
        if (frame->PreTranslateMessage(msg))
            return TRUE;
    return ::IsDialogMessage(m_hWnd, msg);
}

void CFormView::OnPaint()
{
    CWnd::OnPaint();
}
