/*
 * Runs the system's open and save dialogs behind a CWnd object and reads the chosen paths back.
 * DoModal puts the object's address into the OPENFILENAME record; HookProc picks it up at
 * WM_INITDIALOG, attaches the window and passes later notifications to the virtual On... methods.
 * While the window is attached, GetPathName asks the dialog itself; afterwards it reads the buffer
 * the dialog filled. The record points into buffers owned by the object, so these must keep their
 * size and place.
 */
#include "platform/framework/FileDialog.h"

#include "platform/framework/WinApp.h"

#include <cstring>

namespace {

// Room for one path, or for a folder and many names when several files may
// be chosen.
constexpr size_t kOneFileBuffer = 4096;
constexpr size_t kManyFilesBuffer = 65536;

// Positions of GetNextPathName are offsets into the answer, counted from 1
// so that no position is null.
POSITION ToPosition(size_t offset) { return reinterpret_cast<POSITION>(offset + 1); }
// The inverse of ToPosition: offset 6 travels as position 7. A null position must be ruled out
// before the call, since subtracting 1 from it would wrap round.
size_t FromPosition(POSITION pos) { return reinterpret_cast<size_t>(pos) - 1; }

CString JoinFolder(const char* folder, const char* name)
{
    CString path(folder);
    // The empty test comes first because it guards the index of the last character. "/work" and
    // "a.txt" give "/work/a.txt", while the root "/" gets no second slash.
    if (path.IsEmpty() || path[path.GetLength() - 1] != '/')
        path += '/';
    path += name;
    return path;
}

} // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         CWnd* parentWnd)
    : m_bOpenFileDialog(openFileDialog), m_parentWnd(parentWnd)
{
    // The buffers get their final size before the record takes their addresses; growing one later
    // would leave the record pointing at freed memory.
    m_fileBuffer.assign((flags & OFN_ALLOWMULTISELECT) ? kManyFilesBuffer : kOneFileBuffer, '\0');
    m_titleBuffer.assign(kOneFileBuffer, '\0');
    // A longer name is cut. The buffer starts as all zeros and its last byte is never written
    // here, so the text stays terminated.
    if (fileName != nullptr)
        std::strncpy(m_fileBuffer.data(), fileName, m_fileBuffer.size() - 1);
    if (defExt != nullptr)
        m_defExt = defExt;
    // The framework's filter separates its texts with '|'; the dialog wants
    // zeros and a closing double zero.
    if (filter != nullptr) {
        m_filter = filter;
        // "Text|*.txt" becomes "Text", a zero, "*.txt", and then the two zeros appended below. The
        // string keeps its length despite the zeros inside it.
        for (char& c : m_filter)
            if (c == '|')
                c = '\0';
        m_filter.append(2, '\0');
    }
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.lpstrFile = m_fileBuffer.data();
    m_ofn.nMaxFile = static_cast<DWORD>(m_fileBuffer.size());
    m_ofn.lpstrFileTitle = m_titleBuffer.data();
    m_ofn.nMaxFileTitle = static_cast<DWORD>(m_titleBuffer.size());
    // These pointers lead into the object's own strings, which must not change while the record is
    // in use.
    m_ofn.lpstrDefExt = m_defExt.empty() ? nullptr : m_defExt.c_str();
    m_ofn.lpstrFilter = m_filter.empty() ? nullptr : m_filter.c_str();
    m_ofn.Flags = flags | OFN_ENABLEHOOK | OFN_EXPLORER;
    m_ofn.lpfnHook = &CFileDialog::HookProc;
}

CFileDialog::~CFileDialog()
{
    // The dialog's windows belong to the dialog, never to this object.
    if (m_hWnd != nullptr)
        Detach();
}

INT_PTR CFileDialog::DoModal()
{
    // An owner already set in the record wins, then the parent given to the constructor, then the
    // main window.
    if (m_ofn.hwndOwner == nullptr) {
        CWnd* owner = m_parentWnd != nullptr ? m_parentWnd : AfxGetMainWnd();
        m_ofn.hwndOwner = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
    }
    // The hook finds the object through the record.
    m_ofn.Flags |= OFN_ENABLEHOOK;
    // Set again, because m_ofn may have been changed since the constructor and the object depends
    // on this hook.
    m_ofn.lpfnHook = &CFileDialog::HookProc;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    // Does not return until the dialog has closed; HookProc runs many times inside this call.
    BOOL chosen = m_bOpenFileDialog ? ::GetOpenFileName(&m_ofn) : ::GetSaveFileName(&m_ofn);
    // Needed when the window went away without WM_NCDESTROY reaching the hook, or the object would
    // keep a dead handle.
    if (m_hWnd != nullptr)
        Detach();
    // IDCANCEL also stands for a dialog that could not be shown.
    return chosen ? IDOK : IDCANCEL;
}

UINT_PTR CFileDialog::HookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Registered once, on the first call; the system gives the same number for the same text
    // throughout the session.
    static const UINT lbSelChanged = ::RegisterWindowMessage(LBSELCHSTRING);
    static const UINT fileOk = ::RegisterWindowMessage(FILEOKSTRING);

    // The one message whose lParam carries the record. The window is not yet tied to an object, so
    // lCustData is the way to find it.
    if (msg == WM_INITDIALOG) {
        auto* ofn = reinterpret_cast<OPENFILENAME*>(lParam);
        auto* self = ofn != nullptr ? reinterpret_cast<CFileDialog*>(ofn->lCustData) : nullptr;
        if (self == nullptr)
            return FALSE;
        if (self->m_hWnd == nullptr)
            self->Attach(hwnd);
        return self->OnInitDialog();
    }
    // From here on the window map leads to the object. Messages that come before the attachment
    // find none and get the default treatment.
    auto* self = dynamic_cast<CFileDialog*>(CWnd::FromHandlePermanent(hwnd));
    if (self == nullptr)
        return 0;
    if (msg == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr == nullptr)
            return 0;
        switch (hdr->code) {
        case CDN_INITDONE: self->OnInitDone(); return 0;
        case CDN_SELCHANGE: self->OnFileNameChange(); return 0;
        case CDN_FOLDERCHANGE: self->OnFolderChange(); return 0;
        case CDN_TYPECHANGE: self->OnTypeChange(); return 0;
        // OnFileNameOK answers TRUE to refuse the name and keep the dialog open. The dialog reads
        // the refusal from DWLP_MSGRESULT, so the return value alone would not be enough.
        case CDN_FILEOK: {
            BOOL refused = self->OnFileNameOK();
            ::SetWindowLong(hwnd, DWLP_MSGRESULT, refused ? 1 : 0);
            return refused ? 1 : 0;
        }
        default: return 0;
        }
    }
    // Registration answers 0 when it fails, and 0 is also the number of WM_NULL; the second test
    // keeps the two apart.
    if (msg == lbSelChanged && msg != 0) {
        self->OnLBSelChangedNotify(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    }
    if (msg == fileOk && msg != 0)
        return self->OnFileNameOK() ? 1 : 0;
    if (msg == WM_COMMAND)
        return self->OnCommand(wParam, lParam) ? 1 : 0;
    // The last message a window gets, so the object lets go of the handle here.
    if (msg == WM_NCDESTROY)
        self->Detach();
    return 0;
}

// The dialog itself: the parent of the explorer-style child.
HWND CFileDialog::DialogWindow() const
{
    if (m_hWnd == nullptr)
        return nullptr;
    // The hook of an explorer-style dialog gets a child window, while the CDM_ messages must go to
    // its parent.
    if (m_ofn.Flags & OFN_EXPLORER)
        return ::GetParent(m_hWnd);
    return m_hWnd;
}

CString CFileDialog::RunningPath(UINT message) const
{
    HWND dialog = DialogWindow();
    if (dialog == nullptr)
        return CString();
    char buffer[kOneFileBuffer];
    LRESULT n = ::SendMessage(dialog, message, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    // The answer is a length: zero or less means failure, and more than the buffer means that the
    // path did not fit. Both give an empty string, never a cut path.
    if (n <= 0 || static_cast<size_t>(n) > sizeof buffer)
        return CString();
    return CString(buffer);
}

CString CFileDialog::GetPathName() const
{
    // While the dialog runs, the buffer does not yet hold the choice, so the window is asked.
    if (m_hWnd != nullptr && (m_ofn.Flags & OFN_EXPLORER))
        return RunningPath(CDM_GETFILEPATH);
    // With several names the first one stands for the answer.
    if ((m_ofn.Flags & OFN_ALLOWMULTISELECT) && m_ofn.nFileOffset > 0 &&
        m_ofn.lpstrFile[m_ofn.nFileOffset - 1] == '\0') {
        POSITION pos = GetStartPosition();
        return GetNextPathName(pos);
    }
    return CString(m_ofn.lpstrFile);
}

CString CFileDialog::GetFileName() const
{
    CString path = GetPathName();
    int slash = path.ReverseFind('/');
    // Without a slash the whole text is the name.
    return slash < 0 ? path : path.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    // Only the last dot counts: "plan.tar.gz" has the extension "gz" and the title "plan.tar". A
    // name without a dot has no extension, and its title is the full name.
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const
{
    if (!(m_ofn.Flags & OFN_EXPLORER))
        return CString();
    // Gives an answer only while the dialog is running; otherwise RunningPath finds no window and
    // returns an empty string.
    return RunningPath(CDM_GETFOLDERPATH);
}

POSITION CFileDialog::GetStartPosition() const
{
    // An empty buffer holds no names, so the walk ends before it starts.
    if (m_ofn.lpstrFile == nullptr || m_ofn.lpstrFile[0] == '\0')
        return nullptr;
    return ToPosition(0);
}

CString CFileDialog::GetNextPathName(POSITION& pos) const
{
    const char* text = m_ofn.lpstrFile;
    if (pos == nullptr || text == nullptr)
        return CString();
    size_t at = FromPosition(pos);
    // Stops a position beyond the buffer before any text is read through it.
    if (at >= m_ofn.nMaxFile) {
        pos = nullptr;
        return CString();
    }
    // One name: the whole text is the path. Several: the folder, a zero,
    // then each name and a zero, and a closing zero.
    bool several = (m_ofn.Flags & OFN_ALLOWMULTISELECT) && m_ofn.nFileOffset > 0 &&
                   text[m_ofn.nFileOffset - 1] == '\0';
    if (!several) {
        pos = nullptr;
        return CString(text);
    }
    // Offset 0 is the folder, not a name, so the first step jumps to the first name. For "/work",
    // "a.txt" and "b.txt", each followed by a zero, that is 6.
    if (at == 0)
        at = m_ofn.nFileOffset;
    size_t length = ::strnlen(text + at, m_ofn.nMaxFile - at);
    CString path = JoinFolder(text, text + at);
    // Continuing that example, 6 + 5 + 1 gives 12, where "b.txt" starts, so the position becomes
    // 13. The next call reaches 18, finds the closing zero and sets the position to null.
    size_t next = at + length + 1;
    pos = (next < m_ofn.nMaxFile && text[next] != '\0') ? ToPosition(next) : nullptr;
    return path;
}

void CFileDialog::SetControlText(int id, LPCSTR text)
{
    // Without a running dialog nothing happens, so controls can be changed from OnInitDone on but
    // not before DoModal.
    if (HWND dialog = DialogWindow())
        ::SendMessage(dialog, CDM_SETCONTROLTEXT, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(text));
}

void CFileDialog::HideControl(int id)
{
    if (HWND dialog = DialogWindow())
        ::SendMessage(dialog, CDM_HIDECONTROL, static_cast<WPARAM>(id), 0);
}

void CFileDialog::SetDefExt(LPCSTR ext)
{
    // Changes the running dialog only; the extension in the record stays the one given to the
    // constructor.
    if (HWND dialog = DialogWindow())
        ::SendMessage(dialog, CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(ext));
}

BOOL CFileDialog::OnInitDialog() { return TRUE; }
// FALSE accepts the chosen name; a derived dialog returns TRUE to keep the user in the dialog.
BOOL CFileDialog::OnFileNameOK() { return FALSE; }
// This and the handlers below do nothing by themselves; HookProc calls them so that a derived
// dialog can react.
void CFileDialog::OnLBSelChangedNotify(UINT, UINT, UINT) {}
void CFileDialog::OnInitDone() {}
void CFileDialog::OnFileNameChange() {}
void CFileDialog::OnFolderChange() {}
void CFileDialog::OnTypeChange() {}
