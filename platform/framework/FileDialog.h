// The framework's Open and Save As dialog: an OPENFILENAME record the caller
// may adjust before DoModal, the answer read back as path, name, extension
// and title, and virtual handlers for the dialog's notifications.
//
// While the dialog runs the object stands for the window the hook sees: in
// the explorer style the child dialog of the caller's template (so
// GetParent() is the dialog itself), in the older style the dialog itself.
// Commands of controls in the caller's template reach the object's command
// table.
#pragma once

#include "platform/framework/Collections.h"
#include "platform/framework/Wnd.h"
#include "platform/win/CommonDialogs.h"

#include <string>
#include <vector>

class CFileDialog : public CWnd {
    VL_RUNTIME_CLASS(CFileDialog, CWnd)
public:
    // `filter` is the framework's form: "Text (*.txt)|*.txt|All Files (*.*)|*.*||".
    explicit CFileDialog(BOOL openFileDialog, LPCSTR defExt = nullptr, LPCSTR fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                         CWnd* parentWnd = nullptr);
    ~CFileDialog() override;

    OPENFILENAME m_ofn{};

    // IDOK when a file was chosen, IDCANCEL otherwise (CommDlgExtendedError
    // tells a failure from Cancel).
    virtual INT_PTR DoModal();

    // The chosen file after DoModal; while an explorer-style dialog runs,
    // what it shows now.
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    // The shown folder, while an explorer-style dialog runs.
    CString GetFolderPath() const;
    BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
    // The chosen files one by one (several with OFN_ALLOWMULTISELECT).
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;

    // Explorer style, while running: the standard controls by their ids.
    void SetControlText(int id, LPCSTR text);
    void HideControl(int id);
    void SetDefExt(LPCSTR ext);

protected:
    // WM_INITDIALOG of the hooked window; TRUE lets the dialog set the focus.
    virtual BOOL OnInitDialog();
    // Asked before the dialog ends with a name; TRUE refuses the name and
    // keeps the dialog open.
    virtual BOOL OnFileNameOK();
    // Older style: the selection of a list moved.
    virtual void OnLBSelChangedNotify(UINT idBox, UINT curSel, UINT code);
    // Explorer style notifications.
    virtual void OnInitDone();
    virtual void OnFileNameChange();
    virtual void OnFolderChange();
    virtual void OnTypeChange();

    BOOL m_bOpenFileDialog;

private:
    static UINT_PTR HookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    HWND DialogWindow() const;
    CString RunningPath(UINT message) const;

    std::vector<char> m_fileBuffer;
    std::vector<char> m_titleBuffer;
    std::string m_filter;
    std::string m_defExt;
    CWnd* m_parentWnd;
};
