// The framework's Print and Print Setup dialog: a PRINTDLG record run by
// DoModal or answered with the default printer by GetDefaults, and the
// chosen printer and range read back. The device-mode and device-name blocks
// stay the caller's after the dialog, as with the plain call.
#pragma once

#include "platform/framework/String.h"
#include "platform/framework/Wnd.h"
#include "platform/win/CommonDialogs.h"

class CPrintDialog : public CWnd {
    VL_RUNTIME_CLASS(CPrintDialog, CWnd)
public:
    explicit CPrintDialog(BOOL printSetupOnly,
                          DWORD flags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                        PD_NOSELECTION,
                          CWnd* parentWnd = nullptr);
    // Deletes a device context the dialog returned.
    ~CPrintDialog() override;

    PRINTDLG m_pd{};

    virtual INT_PTR DoModal();
    // The default printer without a dialog.
    BOOL GetDefaults();

    CString GetDeviceName() const;
    CString GetDriverName() const;
    CString GetPortName() const;
    // A copy of the chosen device mode; FALSE when there is none.
    BOOL GetDevMode(DEVMODE* out) const;
    int GetCopies() const;
    BOOL PrintAll() const { return !PrintRange() && !PrintSelection(); }
    BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
    BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) != 0; }
    BOOL PrintCollate() const { return (m_pd.Flags & PD_COLLATE) != 0; }
    int GetFromPage() const { return PrintRange() ? m_pd.nFromPage : -1; }
    int GetToPage() const { return PrintRange() ? m_pd.nToPage : -1; }
    // A device context for the chosen printer (the caller deletes it); the
    // one the dialog returned with PD_RETURNDC when there is one.
    HDC CreatePrinterDC();
    HDC GetPrinterDC() const { return m_pd.hDC; }

private:
    CString DevName(int which) const;
    CWnd* m_parentWnd;
};
