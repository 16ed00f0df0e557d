// The framework's Choose Font dialog: a CHOOSEFONT record over the object's
// own LOGFONT, run by DoModal, and the choice read back.
#pragma once

#include "platform/framework/String.h"
#include "platform/framework/Wnd.h"
#include "platform/win/CommonDialogs.h"

class CFontDialog : public CWnd {
    VL_RUNTIME_CLASS(CFontDialog, CWnd)
public:
    // `initial`: the font the dialog starts on (CF_INITTOLOGFONTSTRUCT is
    // added); null starts on the dialog's own choice.
    explicit CFontDialog(const LOGFONT* initial = nullptr, DWORD flags = CF_EFFECTS | CF_SCREENFONTS,
                         HDC printerDC = nullptr, CWnd* parentWnd = nullptr);

    CHOOSEFONT m_cf{};
    LOGFONT m_lf{};

    // IDOK when a font was chosen, IDCANCEL otherwise.
    virtual INT_PTR DoModal();

    void GetCurrentFont(LOGFONT* out) const { *out = m_lf; }
    CString GetFaceName() const { return CString(m_lf.lfFaceName); }
    int GetSize() const { return m_cf.iPointSize; } // tenths of a point
    COLORREF GetColor() const { return m_cf.rgbColors; }
    int GetWeight() const { return m_lf.lfWeight; }
    BOOL IsBold() const { return m_lf.lfWeight >= FW_SEMIBOLD; }
    BOOL IsItalic() const { return m_lf.lfItalic != 0; }
    BOOL IsUnderline() const { return m_lf.lfUnderline != 0; }
    BOOL IsStrikeOut() const { return m_lf.lfStrikeOut != 0; }

private:
    CWnd* m_parentWnd;
};
