/*
 * Runs a program from its command line to its exit code and ties its documents, settings and help
 * together. Building a CWinApp publishes it through g_app, which the free Afx functions read.
 * SetCommandLine stores the arguments, ParseCommandLine sorts them into a CCommandLineInfo, and
 * ProcessShellCommand acts on the result, so they run in that order and after the document
 * templates are added, since opening a file needs one. Run then alternates between idle work and
 * messages until a quit message ends it through ExitInstance. The template list is the shared
 * state behind opening, finding, saving, closing and shell registration.
 */
#include "platform/framework/WinApp.h"

#include "platform/framework/Dc.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/FileDialog.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Mdi.h"
#include "platform/framework/Menu.h"
#include "platform/framework/Module.h"
#include "platform/framework/RecentFileList.h"
#include "platform/framework/View.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Files.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Registry.h"
#include "platform/win/System.h"

#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

// Null before an application object exists and after it is destroyed, so each reader checks it
// first.
CWinApp* g_app = nullptr;
HelpRequest g_lastHelp;

} // namespace

// Opens no help window: the request is only stored for LastHelpRequest, and the answer is TRUE
// whatever was asked. The count lets a caller tell a repeated request from the one before it.
BOOL WinHelp(HWND, LPCSTR, UINT command, uintptr_t data)
{
    g_lastHelp.data = static_cast<DWORD>(data);
    g_lastHelp.command = command;
    g_lastHelp.count++;
    return TRUE;
}

const HelpRequest& LastHelpRequest()
{
    return g_lastHelp;
}

// The slot keeps a window handle in the platform layer, not a CWnd pointer. Assign it once the
// window has been created, because only the handle held at that moment is stored; each read looks
// the CWnd up again from the handle.
CMainWndSlot& CMainWndSlot::operator=(CWnd* wnd)
{
    vl::platform::SetMainWindow(wnd != nullptr ? wnd->m_hWnd : nullptr);
    return *this;
}

CMainWndSlot::operator CWnd*() const { return CWnd::FromHandlePermanent(vl::platform::GetMainWindow()); }

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app != nullptr ? static_cast<CWnd*>(g_app->m_pMainWnd) : nullptr; }

LPCSTR AfxGetAppName() { return g_app != nullptr ? g_app->m_pszAppName.c_str() : ""; }

// With an application the box gets an icon, an owner and the application's name from DoMessageBox;
// without one it is shown with no owner and the type just as given.
int AfxMessageBox(LPCSTR text, UINT type, UINT helpId)
{
    if (g_app != nullptr)
        return g_app->DoMessageBox(text, type, helpId);
    return ::MessageBox(nullptr, text, nullptr, type);
}

int AfxMessageBox(UINT textId, UINT type, UINT helpId)
{
    CString text;
    text.LoadString(textId);
    // A help id of -1 means none was given, and the text's own id takes its place.
    return AfxMessageBox(text, type, helpId == UINT(-1) ? textId : helpId);
}

// ---- Command line --------------------------------------------------------------

void CCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL last)
{
    if (flag)
        ParseParamFlag(param);
    else
        ParseParamNotFlag(param);
    // Comes after the argument is stored, because ParseLast looks at the file name that this very
    // argument may have supplied.
    ParseLast(last);
}

// The two print flags count only while the command is still FileNew, so the first of "/p" and
// "/pt" wins. The unregister and dde flags replace whatever was chosen before, and an unknown flag
// changes nothing.
void CCommandLineInfo::ParseParamFlag(const char* param)
{
    if (::strcasecmp(param, "pt") == 0 && m_nShellCommand == FileNew)
        m_nShellCommand = FilePrintTo;
    else if (::strcasecmp(param, "p") == 0 && m_nShellCommand == FileNew)
        m_nShellCommand = FilePrint;
    else if (::strcasecmp(param, "Unregister") == 0 || ::strcasecmp(param, "Unregserver") == 0)
        m_nShellCommand = AppUnregister;
    else if (::strcasecmp(param, "dde") == 0)
        m_nShellCommand = FileDDE;
    else if (::strcasecmp(param, "Embedding") == 0) {
        m_bRunEmbedded = TRUE;
        m_bShowSplash = FALSE;
    } else if (::strcasecmp(param, "Automation") == 0) {
        m_bRunAutomated = TRUE;
        m_bShowSplash = FALSE;
    }
}

// Names fill the slots in a fixed order: the file first, then, only once "/pt" has been seen,
// printer, driver and port. "/pt a.txt P D O" gives file a.txt, printer P, driver D and port O;
// without "/pt" the names after the first are dropped.
void CCommandLineInfo::ParseParamNotFlag(const char* param)
{
    if (m_strFileName.IsEmpty())
        m_strFileName = param;
    else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty())
        m_strPrinterName = param;
    else if (m_nShellCommand == FilePrintTo && m_strDriverName.IsEmpty())
        m_strDriverName = param;
    else if (m_nShellCommand == FilePrintTo && m_strPortName.IsEmpty())
        m_strPortName = param;
}

void CCommandLineInfo::ParseLast(BOOL last)
{
    // A bare file name means open, but this is settled only at the last argument. In "a.txt /p"
    // the command is still FileNew when "/p" arrives, so the file is printed; switching to
    // FileOpen at the name would make the print flag ignored.
    if (last && m_nShellCommand == FileNew && !m_strFileName.IsEmpty())
        m_nShellCommand = FileOpen;
}

namespace {

// Flags start with '-', or with '/' when a known flag follows: a full path
// starts with '/' here and must stay a file name.
bool IsFlag(const char* arg, const char** name)
{
    // A lone "-" is not a flag and stays a file name.
    if (arg[0] == '-' && arg[1] != '\0') {
        *name = arg + 1;
        return true;
    }
    if (arg[0] == '/') {
        // These are the names ParseParamFlag knows; a flag added there works with '/' only if it
        // is listed here too. "/p" matches, while "/home/p" is compared as "home/p" and remains a
        // path.
        static const char* const known[] = {"p", "pt", "dde", "Embedding", "Automation", "Unregister",
                                            "Unregserver"};
        for (const char* k : known)
            if (::strcasecmp(arg + 1, k) == 0) {
                *name = arg + 1;
                return true;
            }
    }
    return false;
}

} // namespace

// ---- The application ---------------------------------------------------------------

CWinApp::CWinApp(LPCSTR appName)
{
    // Without a name the member stays empty, which lets SetCommandLine take one from the program's
    // path.
    if (appName != nullptr)
        m_pszAppName = appName;
    g_app = this;
}

CWinApp::~CWinApp()
{
    // Templates belong to the application once added. They are deleted while g_app still points
    // here, so code in their destructors can still reach the application.
    for (CDocTemplate* t : m_templates)
        delete t;
    m_templates.clear();
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

// Keeps the arguments twice: separately in m_argv, which parsing uses, and joined by single spaces
// in m_lpCmdLine without the program name. The joined form has no quotes, so "a b" and "c" become
// "a b c" and cannot be split back reliably.
void CWinApp::SetCommandLine(int argc, const char* const* argv)
{
    m_argv.clear();
    std::string line;
    for (int i = 0; i < argc; ++i) {
        m_argv.emplace_back(argv[i] != nullptr ? argv[i] : "");
        if (i > 0) {
            if (i > 1)
                line += ' ';
            line += m_argv.back();
        }
    }
    m_lpCmdLine = CString(line);
    // Only an unset name is filled in: "/usr/bin/tool" gives "tool", and a path without a slash is
    // used whole.
    if (m_pszAppName.IsEmpty() && !m_argv.empty()) {
        std::string name = m_argv[0];
        size_t slash = name.find_last_of('/');
        if (slash != std::string::npos)
            name.erase(0, slash + 1);
        m_pszAppName = CString(name);
    }
}

// Each round first does idle work while the queue is empty, then handles messages until it is
// empty again. Once OnIdle has answered FALSE, the loop waits inside PumpMessage rather than
// spinning.
int CWinApp::Run()
{
    // Starts as TRUE so that command states are brought up to date even before the first message
    // arrives.
    BOOL idle = TRUE;
    LONG idleCount = 0;
    for (;;) {
        MSG peek;
        // This is the outermost loop: a quit request held while a modal
        // loop ran is acted on here, between messages.
        vl::platform::ActOnQuitRequest();
        // Peeking leaves the message in the queue for PumpMessage. With the base OnIdle an
        // undisturbed idle period makes two calls: count 0 returns TRUE, count 1 returns FALSE and
        // ends it.
        while (idle && !::PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++))
                idle = FALSE;
        }
        do {
            if (!PumpMessage())
                return ExitInstance();
            // Any message that counts as activity starts the idle work again from count 0; the
            // others leave the idle state as it was.
            if (IsIdleMessage(&m_msgCur)) {
                idle = TRUE;
                idleCount = 0;
            }
            vl::platform::ActOnQuitRequest();
        } while (::PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE));
    }
}

// FALSE means the quit message was taken, which stays in m_msgCur for ExitInstance to read. A
// message that PreTranslateMessage accepts is finished there and is neither translated nor
// dispatched.
BOOL CWinApp::PumpMessage()
{
    if (!::GetMessage(&m_msgCur, nullptr, 0, 0))
        return FALSE;
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessage(&m_msgCur);
    }
    return TRUE;
}

// Paint messages are left out as well: idle updates can themselves cause repainting, which would
// otherwise set off another round of updates.
BOOL CWinApp::IsIdleMessage(MSG* msg)
{
    // Mouse moves and timer ticks do not restart the idle count, so that a
    // moving mouse does not keep the idle work busy.
    return msg->message != WM_MOUSEMOVE && msg->message != WM_NCMOUSEMOVE && msg->message != WM_TIMER &&
           msg->message != WM_PAINT;
}

// Spreads the work over two calls: count 0 refreshes command states in a visible main window and
// its descendants, count 1 frees temporary wrappers. The result asks for another call only after
// the first step.
BOOL CWinApp::OnIdle(LONG count)
{
    if (count <= 0) {
        CWnd* main = m_pMainWnd;
        if (main != nullptr && main->m_hWnd != nullptr && main->IsWindowVisible()) {
            AfxCallWndProc(main, main->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
            main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
    } else if (count == 1) {
        // Temporary wrappers made for bare handles last only until this point, so a pointer to one
        // must not be kept from one message to a later one.
        CWnd::DeleteTempMap();
        CMenu::DeleteTempMap();
        CDC::DeleteTempMap();
        CGdiObject::DeleteTempMap();
    }
    return count < 1;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg)
{
    // The window the message is for and each window above it may take it;
    // the main window always gets its chance.
    HWND mainWnd = m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : nullptr;
    bool mainSeen = false;
    for (HWND h = msg->hwnd; h != nullptr; h = ::GetParent(h)) {
        CWnd* wnd = CWnd::FromHandlePermanent(h);
        if (wnd != nullptr && wnd->PreTranslateMessage(msg))
            return TRUE;
        if (h == mainWnd) {
            mainSeen = true;
            break;
        }
    }
    if (!mainSeen && m_pMainWnd != nullptr && m_pMainWnd->m_hWnd != nullptr &&
        ::GetAncestor(msg->hwnd, GA_ROOT) == mainWnd)
        return m_pMainWnd->PreTranslateMessage(msg);
    return FALSE;
}

// The exit code is the wParam of the quit message that ended Run. Settings are written only if a
// recent file list exists.
int CWinApp::ExitInstance()
{
    if (m_pRecentFileList != nullptr)
        SaveStdProfileSettings();
    return static_cast<int>(m_msgCur.wParam);
}

void CWinApp::SetRegistryKey(LPCSTR company)
{
    m_pszRegistryKey = company;
    m_pszProfileName = m_pszAppName;
    m_profile.SetRegistryKey(company != nullptr ? company : "");
    m_profile.SetApplicationName(m_pszAppName.str());
}

// The application name is handed over again before each access, here and in the other profile
// calls, because SetCommandLine or an assignment can change it after SetRegistryKey has run.
UINT CWinApp::GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue)
{
    m_profile.SetApplicationName(m_pszAppName.str());
    return m_profile.GetProfileInt(section, entry, defaultValue);
}

CString CWinApp::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue)
{
    m_profile.SetApplicationName(m_pszAppName.str());
    return CString(m_profile.GetProfileString(section, entry, defaultValue));
}

BOOL CWinApp::GetProfileBinary(LPCSTR section, LPCSTR entry, std::vector<BYTE>& data)
{
    m_profile.SetApplicationName(m_pszAppName.str());
    return m_profile.GetProfileBinary(section, entry, data);
}

BOOL CWinApp::WriteProfileInt(LPCSTR section, LPCSTR entry, int value)
{
    m_profile.SetApplicationName(m_pszAppName.str());
    return m_profile.WriteProfileInt(section, entry, value);
}

BOOL CWinApp::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value)
{
    m_profile.SetApplicationName(m_pszAppName.str());
    return m_profile.WriteProfileString(section, entry, value);
}

BOOL CWinApp::WriteProfileBinary(LPCSTR section, LPCSTR entry, const BYTE* data, UINT size)
{
    m_profile.SetApplicationName(m_pszAppName.str());
    return m_profile.WriteProfileBinary(section, entry, data, size);
}

// A count of 0 makes no recent file list, and its menu item is then disabled. Larger counts are
// cut to 16, the number of ids in the recent-file command range: 20 becomes 16, 4 stays 4.
void CWinApp::LoadStdProfileSettings(UINT maxMRU)
{
    if (maxMRU != 0) {
        // The menu shows each name in at most 30 characters.
        m_pRecentFileList = std::make_unique<CRecentFileList>(0, "Recent File List", "File%d",
                                                              static_cast<int>(std::min<UINT>(maxMRU, 16)), 30);
        m_pRecentFileList->ReadList();
    }
    m_nNumPreviewPages = GetProfileInt("Settings", "PreviewPages", 0);
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList != nullptr)
        m_pRecentFileList->WriteList();
    // Zero is not written; it is also the default when the entry is read.
    if (m_nNumPreviewPages != 0)
        WriteProfileInt("Settings", "PreviewPages", static_cast<int>(m_nNumPreviewPages));
}

void CWinApp::AddToRecentFileList(LPCSTR path)
{
    if (m_pRecentFileList != nullptr && path != nullptr && *path != '\0')
        m_pRecentFileList->Add(path);
}

// Takes ownership of the template. The order of adding matters: the first template serves
// OnFileNew, wins ties in OpenDocumentFile and comes first in the open dialog, and a template's
// place sets its icon number in RegisterShellFileTypes.
void CWinApp::AddDocTemplate(CDocTemplate* docTemplate)
{
    docTemplate->LoadTemplate();
    m_templates.push_back(docTemplate);
}

// A position is the template's index plus one, so that index 0 differs from null, which means the
// end.
POSITION CWinApp::GetFirstDocTemplatePosition() const
{
    return m_templates.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const
{
    // For a null position the subtraction wraps round, so the null test beside the range test is
    // needed. With two templates the positions run 1, 2, null: position 1 gives index 0 and moves
    // on to 0 + 2.
    size_t index = reinterpret_cast<uintptr_t>(pos) - 1;
    if (pos == nullptr || index >= m_templates.size()) {
        pos = nullptr;
        return nullptr;
    }
    pos = index + 1 < m_templates.size() ? reinterpret_cast<POSITION>(index + 2) : nullptr;
    return m_templates[index];
}

// The given path is made absolute and then compared as text with each open document's path. The
// document in `except` is passed over, so a caller can ask whether some other document holds the
// file.
CDocument* FindOpenDocument(LPCSTR path, const CDocument* except)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr || path == nullptr || *path == '\0')
        return nullptr;
    const std::string full = vl::platform::AbsolutePath(path);
    for (POSITION at = app->GetFirstDocTemplatePosition(); at != nullptr;) {
        CDocTemplate* docTemplate = app->GetNextDocTemplate(at);
        if (docTemplate == nullptr)
            continue;
        for (POSITION pos = docTemplate->GetFirstDocPosition(); pos != nullptr;) {
            CDocument* open = docTemplate->GetNextDoc(pos);
            if (open != nullptr && open != except && open->GetPathName() == full.c_str())
                return open;
        }
    }
    return nullptr;
}

// Goes by the first view's frame. An MDI child is activated through its own MDI call, any other
// frame directly; a document without a view or frame is left alone.
void BringDocumentToFront(CDocument* document)
{
    if (document == nullptr)
        return;
    POSITION pos = document->GetFirstViewPosition();
    CView* view = document->GetNextView(pos);
    CFrameWnd* frame = view != nullptr ? view->GetParentFrame() : nullptr;
    if (frame == nullptr)
        return;
    if (auto* child = DynamicDowncast<CMDIChildWnd>(frame))
        child->MDIActivate();
    else
        frame->ActivateFrame();
}

// Asks the templates how well they match and lets the best one open the file. A null result means
// there was no path, no template matched or the chosen template returned null.
CDocument* CWinApp::OpenDocumentFile(LPCSTR path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    CDocTemplate* best = nullptr;
    CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
    CDocument* open = nullptr;
    for (CDocTemplate* t : m_templates) {
        CDocument* match = nullptr;
        CDocTemplate::Confidence c = t->MatchDocType(path, match);
        // Strictly greater, so the earlier template wins a tie and one that answers noAttempt is
        // never chosen. The matching document is kept together with its template.
        if (c > bestMatch) {
            bestMatch = c;
            best = t;
            open = match;
        }
        // Nothing can beat a document that is already open, so the remaining templates are not
        // asked.
        if (c == CDocTemplate::yesAlreadyOpen)
            break;
    }
    if (bestMatch == CDocTemplate::yesAlreadyOpen && open != nullptr) {
        // Brought to the front instead of opened twice.
        BringDocumentToFront(open);
        return open;
    }
    if (best == nullptr) {
        AfxMessageBox(AfxFrameworkString(AFX_IDP_FAILED_TO_OPEN_DOC));
        return nullptr;
    }
    return best->OpenDocumentFile(path);
}

void CWinApp::CloseAllDocuments(BOOL endSession)
{
    for (CDocTemplate* t : m_templates)
        t->CloseAllDocuments(endSession);
}

// Stops at the first template that refuses; documents that earlier templates have saved by then
// stay saved.
BOOL CWinApp::SaveAllModified()
{
    for (CDocTemplate* t : m_templates)
        if (!t->SaveAllModified())
            return FALSE;
    return TRUE;
}

// `fileName` goes in as the dialog's starting name and comes out as the chosen path; on cancel it
// is left unchanged.
BOOL CWinApp::DoPromptFileName(CString& fileName, UINT titleId, DWORD flags, BOOL openFileDialog,
                                CDocTemplate* docTemplate)
{
    // A filter row for the given template (saving) or for every template
    // (opening), then one for all files; the first row gives the default
    // extension.
    std::string filter;
    CString defExt;
    // A template with the name "Text" and the extension ".txt" adds "Text|*.txt|" and, as the
    // first row, the default extension "txt" without its dot. A template lacking either string
    // gets no row.
    auto addRow = [&](CDocTemplate* t) {
        CString name, ext;
        if (!t->GetDocString(name, CDocTemplate::filterName) || name.IsEmpty() ||
            !t->GetDocString(ext, CDocTemplate::filterExt) || ext.IsEmpty())
            return;
        filter += name.c_str();
        filter += "|*";
        filter += ext.c_str();
        filter += '|';
        if (defExt.IsEmpty())
            defExt = ext[0] == '.' ? ext.Mid(1) : ext;
    };
    if (docTemplate != nullptr) {
        addRow(docTemplate);
    } else {
        for (CDocTemplate* t : m_templates)
            addRow(t);
    }
    // The doubled bar closes the whole filter list.
    filter += "All Files (*.*)|*.*||";
    flags |= OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | (openFileDialog ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
    CFileDialog dialog(openFileDialog, defExt.IsEmpty() ? nullptr : defExt.c_str(), fileName, flags, filter.c_str());
    CString title;
    if (titleId != 0 && title.LoadString(titleId))
        dialog.m_ofn.lpstrTitle = title;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    fileName = dialog.GetPathName();
    return TRUE;
}

int CWinApp::GetOpenDocumentCount() const
{
    int n = 0;
    // GetNextDoc stands in the loop's step only to move the position on; its result is not needed
    // for counting.
    for (CDocTemplate* t : m_templates)
        for (POSITION pos = t->GetFirstDocPosition(); pos != nullptr; t->GetNextDoc(pos))
            n++;
    return n;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info)
{
    // The first entry is the program itself and is skipped. The check for an empty list keeps
    // begin() + 1 within the vector.
    if (!m_argv.empty())
        ParseCommandLine(info, std::vector<std::string>(m_argv.begin() + 1, m_argv.end()));
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info, const std::vector<std::string>& arguments)
{
    // After "--" every argument is a file name, as with other programs here:
    // the way to name a file whose name starts with '-'.
    std::vector<std::pair<const char*, bool>> params;
    bool flagsEnded = false;
    for (const std::string& argument : arguments) {
        const char* name = nullptr;
        const char* arg = argument.c_str();
        if (!flagsEnded && argument == "--") {
            flagsEnded = true;
            continue;
        }
        const bool flag = !flagsEnded && IsFlag(arg, &name);
        params.emplace_back(flag ? name : arg, flag);
    }
    for (size_t i = 0; i < params.size(); ++i)
        info.ParseParam(params[i].first, params[i].second, i + 1 == params.size());
}

// TRUE tells the caller to go on and run the program; FALSE tells it to stop, either after a
// failure or because the command was complete in itself.
BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info)
{
    BOOL result = TRUE;
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        // Routing the command first lets a derived class's own handler for a new file take over;
        // OnFileNew is the fallback. Success is judged by whether a main window exists afterwards.
        if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr))
            OnFileNew();
        if (m_pMainWnd == nullptr)
            result = FALSE;
        break;
    case CCommandLineInfo::FileOpen:
        if (OpenDocumentFile(info.m_strFileName) == nullptr)
            result = FALSE;
        break;
    case CCommandLineInfo::FilePrintTo:
    case CCommandLineInfo::FilePrint:
        // Print and end: the document opens hidden, prints, and the
        // program stops.
        m_nCmdShow = SW_HIDE;
        if (OpenDocumentFile(info.m_strFileName) != nullptr && m_pMainWnd != nullptr) {
            // The print reads the printer "/pt" names from here.
            m_pCmdInfo = &info;
            // SendMessage returns only after the command has been handled, so m_pCmdInfo points at
            // the caller's object just for that time and is cleared before the object can go away.
            m_pMainWnd->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
            m_pCmdInfo = nullptr;
        }
        result = FALSE;
        break;
    case CCommandLineInfo::FileDDE:
        m_nCmdShow = SW_HIDE;
        break;
    case CCommandLineInfo::AppUnregister:
        result = FALSE;
        break;
    default:
        break;
    }
    return result;
}

void CWinApp::WinHelp(DWORD_PTR data, UINT command)
{
    ::WinHelp(m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : nullptr, m_pszHelpFilePath, command, data);
}

int CWinApp::DoMessageBox(LPCSTR prompt, UINT type, UINT)
{
    // An icon chosen by the caller is kept. Otherwise the buttons decide: yes/no questions get the
    // question mark, the other listed kinds the exclamation mark.
    if ((type & MB_ICONMASK) == 0) {
        switch (type & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL: type |= MB_ICONEXCLAMATION; break;
        case MB_YESNO:
        case MB_YESNOCANCEL: type |= MB_ICONQUESTION; break;
        case MB_ABORTRETRYIGNORE:
        case MB_RETRYCANCEL: type |= MB_ICONEXCLAMATION; break;
        default: break;
        }
    }
    HWND owner = m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : nullptr;
    // If a dialog is open over the main window, the box is owned by that dialog, so it appears
    // above it and not behind it.
    if (owner != nullptr)
        owner = ::GetLastActivePopup(owner);
    return ::MessageBox(owner, prompt, m_pszAppName, type);
}

BOOL CWinApp::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Built once, on the first call, on top of the base class's table. The handlers for new, open and
// help are not entered here, so a derived class's table has to name those it wants as commands.
const CommandMap* CWinApp::GetCommandMap() const
{
    static const CommandMap map = CommandMapBuilder<CWinApp>(CCmdTarget::GetCommandMap())
                                      .OnCommand(ID_APP_EXIT, &CWinApp::OnAppExit)
                                      .OnUpdate(ID_FILE_MRU_FILE1, &CWinApp::OnUpdateRecentFileMenu)
                                      .OnCommandRangeEx(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16,
                                                        &CWinApp::OnOpenRecentFile)
                                      .Build();
    return &map;
}

void CWinApp::OnFileNew()
{
    // With one template there is nothing to choose; with more, the program
    // offers its own choice (a derived class handles ID_FILE_NEW).
    if (!m_templates.empty())
        m_templates.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen()
{
    CString name;
    if (DoPromptFileName(name, 0, 0, TRUE, nullptr))
        OpenDocumentFile(name);
}

BOOL CWinApp::OnOpenRecentFile(UINT id)
{
    if (m_pRecentFileList == nullptr)
        return FALSE;
    int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
    // The first recent-file id is index 0. An id beyond the current list is refused with FALSE,
    // which leaves the command unhandled.
    if (index < 0 || index >= m_pRecentFileList->GetSize())
        return FALSE;
    // Taken as a copy, since the list may change while the file is being opened.
    CString path = (*m_pRecentFileList)[index];
    // A file that cannot be opened any more leaves the list.
    if (OpenDocumentFile(path) == nullptr)
        m_pRecentFileList->Remove(index);
    return TRUE;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* cmdUI)
{
    if (m_pRecentFileList == nullptr)
        cmdUI->Enable(FALSE);
    else
        m_pRecentFileList->UpdateMenu(cmdUI);
}

// Asks the main window to close instead of ending the loop, so that the window's own close
// handling decides whether the program ends.
void CWinApp::OnAppExit()
{
    if (m_pMainWnd != nullptr)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::OnHelp()
{
    // Help on the frame the user works in: the active document frame, else
    // the main frame, by the resource id it was made from.
    auto* main = DynamicDowncast<CFrameWnd>(m_pMainWnd);
    CFrameWnd* frame = main != nullptr ? main->GetActiveFrame() : nullptr;
    // A frame made from resource 128 asks for the topic HID_BASE_RESOURCE + 128; without a frame
    // or an id the index is asked for instead.
    if (frame != nullptr && frame->m_nIDHelp != 0)
        WinHelp(HID_BASE_RESOURCE + frame->m_nIDHelp, HELP_CONTEXT);
    else
        WinHelp(0, HELP_INDEX);
}

void CWinApp::OnHelpIndex() { WinHelp(0, HELP_INDEX); }
void CWinApp::OnHelpUsing() { WinHelp(0, HELP_HELPONHELP); }
void CWinApp::OnHelpFinder() { WinHelp(0, HELP_FINDER); }

void CWinApp::OnContextHelp()
{
    // There is no help mode to enter: the request is recorded like the
    // others.
    WinHelp(0, HELP_CONTEXT);
}

void CWinApp::EnableShellOpen()
{
    m_bShellOpen = TRUE;
}

namespace {

// Without a value name this sets the key's default value through RegSetValue, whose length leaves
// out the closing zero. A named value needs the key opened first, and RegSetValueEx counts the
// closing zero, hence the + 1.
BOOL SetClassesKey(const std::string& key, const std::string& value, const char* valueName = nullptr)
{
    if (valueName == nullptr)
        return ::RegSetValue(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(),
                             static_cast<DWORD>(value.size())) == ERROR_SUCCESS;
    HKEY h = nullptr;
    if (::RegCreateKey(HKEY_CLASSES_ROOT, key.c_str(), &h) != ERROR_SUCCESS)
        return FALSE;
    LONG r = ::RegSetValueEx(h, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1));
    ::RegCloseKey(h);
    return r == ERROR_SUCCESS;
}

// A missing key and an empty default value both come back as an empty string, which the caller
// takes to mean that nobody holds the key.
std::string ClassesKeyValue(const std::string& key)
{
    char buffer[520] = {};
    LONG size = sizeof buffer;
    if (::RegQueryValue(HKEY_CLASSES_ROOT, key.c_str(), buffer, &size) != ERROR_SUCCESS)
        return std::string();
    return buffer;
}

} // namespace

// Writes, for each template with a type id, the type's name, icon and open command, then links its
// extension to that id. `compat` adds the print commands and the entry for new files.
void CWinApp::RegisterShellFileTypes(BOOL compat)
{
    char program[MAX_PATH] = {};
    ::GetModuleFileName(nullptr, program, sizeof program);
    // The path is quoted, as is the file argument, so that spaces in either do not split the
    // command.
    std::string quoted = std::string("\"") + program + "\"";
    int iconIndex = 0;
    for (CDocTemplate* t : m_templates) {
        // Counted before templates without a type id are skipped, so the number follows the
        // template's place in the list: if the first has no id, the second still gets icon 1.
        int icon = iconIndex++;
        CString id, name, ext;
        if (!t->GetDocString(id, CDocTemplate::regFileTypeId) || id.IsEmpty())
            continue;
        if (!t->GetDocString(name, CDocTemplate::regFileTypeName))
            name = id;
        std::string key = id.str();
        SetClassesKey(key, name.str());
        SetClassesKey(key + "\\DefaultIcon", std::string(program) + "," + std::to_string(icon));
        SetClassesKey(key + "\\shell\\open\\command", quoted + " \"%1\"");
        if (compat) {
            // These are the flags ParseParamFlag reads back, and the four "/pt" arguments come in
            // the order in which ParseParamNotFlag fills file, printer, driver and port.
            SetClassesKey(key + "\\shell\\print\\command", quoted + " /p \"%1\"");
            SetClassesKey(key + "\\shell\\printto\\command", quoted + " /pt \"%1\" \"%2\" \"%3\" \"%4\"");
        }
        if (!t->GetDocString(ext, CDocTemplate::filterExt) || ext.IsEmpty())
            continue;
        // Only the first extension of a list is registered, without its star: "*.txt;*.text" is
        // cut to "*.txt" and then to ".txt". A template for all files ends up as ".*" and is
        // skipped.
        std::string extension = ext.str();
        size_t semicolon = extension.find(';');
        if (semicolon != std::string::npos)
            extension.erase(semicolon);
        if (!extension.empty() && extension[0] == '*')
            extension.erase(0, 1);
        if (extension.empty() || extension == ".*")
            continue;
        // An extension another program holds stays with it.
        std::string current = ClassesKeyValue(extension);
        // A key that already names this type passes, so registering again simply writes the same
        // link once more.
        if (!current.empty() && current != key)
            continue;
        SetClassesKey(extension, key);
        // NullFile tells the shell's New menu to create an empty file of this type.
        if (compat)
            SetClassesKey(extension + "\\ShellNew", "", "NullFile");
    }
}
