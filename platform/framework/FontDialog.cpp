/*
 * Seeds a CHOOSEFONT record that points at the object's own LOGFONT, then runs the common font
 * dialog, which writes the choice back into both.
 */
#include "platform/framework/FontDialog.h"

#include "platform/framework/WinApp.h"

CFontDialog::CFontDialog(const LOGFONT* initial, DWORD flags, HDC printerDC, CWnd* parentWnd)
    : m_parentWnd(parentWnd)
{
    m_cf.lStructSize = sizeof m_cf;
    m_cf.lpLogFont = &m_lf;
    m_cf.Flags = flags;
    m_cf.hDC = printerDC;
    if (initial != nullptr) {
        m_lf = *initial;
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
    }
}

INT_PTR CFontDialog::DoModal()
{
    // An owner the caller put in the record wins over the parent and main window.
    if (m_cf.hwndOwner == nullptr) {
        CWnd* owner = m_parentWnd != nullptr ? m_parentWnd : AfxGetMainWnd();
        m_cf.hwndOwner = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
    }
    // The record always answers into the object's own font.
    m_cf.lpLogFont = &m_lf;
    return ::ChooseFont(&m_cf) ? IDOK : IDCANCEL;
}
