/*
 * Places, paints and tears down the art-backed forms of the panel pages; a form's end is reported
 * to its owner through FormGone unless the owner was detached first, as DestroyPanelForm does.
 */
#include "panel/PanelArtForm.h"

#include "panel/VellunaRemoteControl.h"
#include "services/DibResources.h"

void PlacePanelItem(CWnd* parent, UINT id, int left, int top, int width, int height)
{
    if (parent == nullptr || parent->m_hWnd == nullptr)
        return;
    HWND item = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
    if (item != nullptr)
        ::SetWindowPos(item, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL PanelArtForm::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                          CCreateContext* context)
{
    // Only the corner of the caller's rectangle counts: 0, 147, 162, 399 is passed on as 0, 147,
    // 0, 147, and SWP_NOSIZE below makes the zero size there ignored.
    const RECT corner{rect.left, rect.top, rect.left, rect.top};
    if (!CFormView::Create(className, windowName, style, corner, parent, id, context))
        return FALSE;
    SetWindowPos(nullptr, rect.left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

BOOL PanelArtForm::OnEraseBkgnd(CDC* dc)
{
    HDC target = dc != nullptr ? dc->GetSafeHdc() : nullptr;
    if (target == nullptr)
        return TRUE;
    if (GetDeviceCaps(target, BITSPIXEL) < 16)
        BlitResourceBitmap(target, static_cast<int>(paletteArt_), 0, 0);
    else
        DrawBitmapResource(target, deepArt_, 0, 0);
    return TRUE;
}

int PanelArtForm::OnMouseActivate(CWnd*, UINT, UINT) { return MA_ACTIVATE; }

void PanelArtForm::OnDestroy()
{
    PanelFormOwner* owner = owner_;
    // Cleared before the call, so the owner is told at most once.
    owner_ = nullptr;
    if (owner != nullptr)
        owner->FormGone(this);
    CFormView::OnDestroy();
}

void DestroyPanelForm(PanelArtForm*& form)
{
    PanelArtForm* going = form;
    // Cleared first, so nothing that runs while the window is destroyed finds the dying form
    // through the caller's pointer.
    form = nullptr;
    if (going == nullptr)
        return;
    going->DetachOwner();
    if (going->m_hWnd != nullptr)
        going->DestroyWindow();
}
