/*
 * Makes dialog windows from templates and ties each one to its C++ object. The window comes to
 * life inside a system call, so the object is parked in g_binding just before that call, and
 * AfxDlgProc picks it up at the first message and subclasses the window. The binding is cleared
 * after the call, so a failed creation cannot leave it for the next dialog. From then on messages
 * reach the object's WindowProc, and OK and Cancel finish in EndDialog.
 */
#include "platform/framework/Dialog.h"

#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Resources.h"

namespace {

// The object waiting for the next dialog window.
CWnd* g_binding = nullptr;

// The pop-up frame styles a child dialog does without.
constexpr DWORD kPopupFrameStyles = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME |
                                    WS_VISIBLE;

// A parent without a window counts as no parent: the main window takes its place, and without one
// the dialog has no owner.
HWND OwnerFor(CWnd* parent)
{
    if (parent != nullptr && parent->m_hWnd != nullptr)
        return parent->m_hWnd;
    CWnd* main = AfxGetMainWnd();
    return main != nullptr ? main->m_hWnd : nullptr;
}

} // namespace

void AfxBindNextDialog(CWnd* wnd)
{
    g_binding = wnd;
}

INT_PTR AfxDlgProc(HWND hwnd, UINT msg, WPARAM, LPARAM)
{
    // The first message the dialog procedure sees (the font, before the
    // controls are made) binds the window; from then on every message goes
    // through the object first and reaches here only as its default.
    if (g_binding != nullptr && CWnd::FromHandlePermanent(hwnd) == nullptr) {
        CWnd* wnd = g_binding;
        // Cleared before subclassing, so a dialog made while this one starts up cannot take the
        // same object.
        g_binding = nullptr;
        wnd->SubclassWindow(hwnd);
    }
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

HWND AfxCreateDialogFor(CWnd* wnd, LPCSTR name, CWnd* parent, BOOL asChild)
{
    HINSTANCE module = AfxGetResourceHandle();
    vl::platform::DialogTemplate t;
    if (!vl::platform::ReadDialogResource(module, name, &t))
        return nullptr;
    if (asChild) {
        // WS_CHILD and WS_POPUP exclude each other. WS_VISIBLE goes too, so the child stays hidden
        // until its creator shows it, as CDialogBar::Create does.
        t.style = (t.style & ~kPopupFrameStyles) | WS_CHILD;
        t.x = 0;
        t.y = 0;
    }
    AfxBindNextDialog(wnd);
    HWND hwnd = ::CreateDialogIndirectParam(module, &t, parent != nullptr ? parent->m_hWnd : nullptr, AfxDlgProc, 0);
    AfxBindNextDialog(nullptr);
    return hwnd;
}

CDialog::CDialog() = default;

CDialog::CDialog(UINT idTemplate, CWnd* parent) : m_pParentWnd(parent), m_nIDTemplate(idTemplate)
{
    m_nIDHelp = idTemplate;
}

CDialog::CDialog(LPCSTR templateName, CWnd* parent) : m_pParentWnd(parent)
{
    if (IS_INTRESOURCE(templateName))
        m_nIDTemplate = static_cast<UINT>(reinterpret_cast<uintptr_t>(templateName));
    else
        m_strTemplateName = templateName;
}

LPCSTR CDialog::TemplateName() const
{
    // A name wins over an id, which is why Create with an id empties the name first.
    return m_strTemplateName.IsEmpty() ? MAKEINTRESOURCE(m_nIDTemplate) : m_strTemplateName.c_str();
}

INT_PTR CDialog::DoModal()
{
    HINSTANCE module = AfxGetResourceHandle();
    vl::platform::DialogTemplate t;
    if (!vl::platform::ReadDialogResource(module, TemplateName(), &t))
        return -1;
    // Set before the window exists, because EndDialog and PreTranslateMessage depend on it while
    // the dialog runs.
    m_bModal = TRUE;
    AfxBindNextDialog(this);
    INT_PTR result = ::DialogBoxIndirectParam(module, &t, OwnerFor(m_pParentWnd), AfxDlgProc, 0);
    AfxBindNextDialog(nullptr);
    m_bModal = FALSE;
    return result;
}

BOOL CDialog::Create(UINT idTemplate, CWnd* parent)
{
    m_nIDTemplate = idTemplate;
    m_strTemplateName.Empty();
    return Create(MAKEINTRESOURCE(idTemplate), parent);
}

BOOL CDialog::Create(LPCSTR templateName, CWnd* parent)
{
    if (!IS_INTRESOURCE(templateName))
        m_strTemplateName = templateName;
    else
        m_nIDTemplate = static_cast<UINT>(reinterpret_cast<uintptr_t>(templateName));
    m_pParentWnd = parent;
    m_bModal = FALSE;
    HINSTANCE module = AfxGetResourceHandle();
    AfxBindNextDialog(this);
    HWND hwnd = ::CreateDialogParam(module, TemplateName(), OwnerFor(parent), AfxDlgProc, 0);
    AfxBindNextDialog(nullptr);
    return hwnd != nullptr;
}

void CDialog::EndDialog(int result)
{
    if (m_hWnd == nullptr)
        return;
    ::EndDialog(m_hWnd, result);
    // A modeless dialog is only hidden here, not destroyed, so m_hWnd is not cleared by this
    // method.
    if (!m_bModal)
        ShowWindow(SW_HIDE);
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
        return OnInitDialog();
    return CWnd::WindowProc(msg, wParam, lParam);
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    // A modal dialog runs its own message loop, so only a modeless one needs IsDialogMessage here,
    // and only for keyboard messages.
    if (m_bModal || m_hWnd == nullptr || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
        return FALSE;
    return ::IsDialogMessage(m_hWnd, msg);
}

const CommandMap* CDialog::GetCommandMap() const
{
    // Built once and shared by all dialogs. The entries call OnOK and OnCancel, which are virtual,
    // so an override works without a new table entry.
    static const CommandMap map = CommandMapBuilder<CDialog>(CWnd::GetCommandMap())
                                      .OnCommand(IDOK, &CDialog::OnOkCommand)
                                      .OnCommand(IDCANCEL, &CDialog::OnCancelCommand)
                                      .Build();
    return &map;
}
