// Dialog boxes of the framework: a C++ object bound to a dialog made from a
// template, modal (DoModal) or modeless (Create). Its controls' commands go
// through the object's command table; OnInitDialog fills the controls from
// the members, OnOK takes them back (refusing to close while a check fails).
#pragma once

#include "platform/framework/Wnd.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ResourceTemplates.h"

// The dialog procedure of framework dialogs: binds the new dialog window to
// the object waiting for it (AfxBindNextDialog), then leaves every message
// to the object.
INT_PTR AfxDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The object the next dialog window made with AfxDlgProc is bound to.
void AfxBindNextDialog(CWnd* wnd);
// Makes a dialog window from template `name` of the resource module bound
// to `wnd`; a child (WS_CHILD instead of a pop-up frame) with `asChild`.
// Null when the template is missing or the window cannot be made.
HWND AfxCreateDialogFor(CWnd* wnd, LPCSTR name, CWnd* parent, BOOL asChild);

class CDialog : public CWnd {
    VL_RUNTIME_CLASS(CDialog, CWnd)
public:
    CDialog();
    explicit CDialog(UINT idTemplate, CWnd* parent = nullptr);
    explicit CDialog(LPCSTR templateName, CWnd* parent = nullptr);

    // Runs the dialog until EndDialog: answers its value (IDOK, IDCANCEL,
    // ...), -1 when it could not be made.
    virtual INT_PTR DoModal();
    // A modeless dialog; FALSE when it cannot be made.
    BOOL Create(UINT idTemplate, CWnd* parent = nullptr);
    BOOL Create(LPCSTR templateName, CWnd* parent = nullptr);
    void EndDialog(int result);

    // The controls get the members' values; TRUE lets the dialog manager
    // put the focus on the first control.
    virtual BOOL OnInitDialog();
    // Takes the values back and ends the dialog with IDOK, unless a check
    // refused a value (the dialog stays, the control has the focus).
    virtual void OnOK();
    virtual void OnCancel();

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    const CommandMap* GetCommandMap() const override;
    // The keyboard interface of a modeless dialog (Tab, arrows, Enter,
    // Escape) in the program's message loop.
    BOOL PreTranslateMessage(MSG* msg) override;

    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;

protected:
    LPCSTR TemplateName() const;
    void OnOkCommand() { OnOK(); }
    void OnCancelCommand() { OnCancel(); }

    UINT m_nIDTemplate = 0;
    CString m_strTemplateName;
    BOOL m_bModal = FALSE;
};
