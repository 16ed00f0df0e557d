// A button drawn from four bitmaps: up (normal), down (selected), focused
// and disabled. AutoLoad binds a dialog item and takes the bitmaps named
// after its caption with the suffixes "U", "D", "F" and "X".
#pragma once

#include "platform/framework/ControlWrappers.h"
#include "platform/framework/Dc.h"

// A bitmap resource of the resource module as a 32-bit bitmap; null when it
// is missing or damaged.
HBITMAP AfxLoadResourceBitmap(LPCSTR name);

class CBitmapButton : public CButton {
    VL_RUNTIME_CLASS(CBitmapButton, CButton)
public:
    // The up bitmap is required; the others may be null (the up bitmap is
    // drawn in their place). FALSE when one that is named cannot be loaded.
    BOOL LoadBitmaps(LPCSTR up, LPCSTR down = nullptr, LPCSTR focus = nullptr, LPCSTR disabled = nullptr);
    BOOL LoadBitmaps(UINT up, UINT down = 0, UINT focus = 0, UINT disabled = 0);
    // Binds dialog item `id` of `parent`, loads "<caption>U", "D", "F" and
    // "X" and sizes the button to the up bitmap. FALSE when the item is
    // missing or the up bitmap cannot be loaded.
    virtual BOOL AutoLoad(UINT id, CWnd* parent);
    // Sizes the window to the up bitmap (no move).
    void SizeToContent();
    void DrawItem(DRAWITEMSTRUCT* item) override;

    CBitmap m_bitmap;
    CBitmap m_bitmapSel;
    CBitmap m_bitmapFocus;
    CBitmap m_bitmapDisabled;
};
