/*
 * Builds the resize bar and drop target on the in-place frame itself, and the tool bar inside the
 * container's frame window.
 */
#include "imagedoc/OvImageInPlaceFrame.h"

#include <iterator>

int OvImageInPlaceFrame::OnCreate(CREATESTRUCT* cs)
{
    if (COleIPFrameWnd::OnCreate(cs) == -1)
        return -1;
    if (!resizeBar_.Create(this))
        return -1;
    if (!dropTarget_.Register(this))
        return -1;
    return 0;
}

BOOL OvImageInPlaceFrame::OnCreateControlBars(CFrameWnd* frameWnd, CFrameWnd*)
{
    // The chain stops at the first bar that fails, and the later ones are then not attempted.
    return CreateInPlaceToolBar(frameWnd) && CreateSecondInPlaceBar(frameWnd) && CreateThirdInPlaceBar(frameWnd);
}

BOOL OvImageInPlaceFrame::CreateInPlaceToolBar(CFrameWnd* frameWnd)
{
    if (frameWnd == nullptr || !toolBar_.Create(frameWnd, kInPlaceToolBarStyle, AFX_IDW_TOOLBAR) ||
        !toolBar_.LoadBitmap(kInPlaceToolBarBitmap) ||
        !toolBar_.SetButtons(kInPlaceToolBarButtons, static_cast<int>(std::size(kInPlaceToolBarButtons))))
        return FALSE;
    // The bar's parent is the container's frame; without this owner its commands would go there.
    toolBar_.SetOwner(this);
    return TRUE;
}

BOOL OvImageInPlaceFrame::CreateSecondInPlaceBar(CFrameWnd*) { return TRUE; }
BOOL OvImageInPlaceFrame::CreateThirdInPlaceBar(CFrameWnd*) { return TRUE; }
