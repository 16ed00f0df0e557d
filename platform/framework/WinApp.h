// The application object: start-up and the message loop with idle time,
// settings under the program's registry key, the document templates, the
// recent-file list and the command line.
#pragma once

#include "platform/framework/FrameworkCommandIds.h"
#include "platform/framework/CmdTarget.h"
#include "platform/framework/String.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Profile.h"
#include "platform/win/User.h"

#include <memory>
#include <string>
#include <vector>

class CWnd;
class CDocument;
class CDocTemplate;
class CRecentFileList;

using POSITION = struct PositionTag*;

// Help contexts of resources (frames, dialogs) start here.
constexpr DWORD HID_BASE_RESOURCE = 0x20000;
// The first command id of the MDI window list in the Window menu.
constexpr UINT AFX_IDM_FIRST_MDICHILD = 0xFF00;

// What the command line asks for.
class CCommandLineInfo {
public:
    enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing = -1 };

    virtual ~CCommandLineInfo() = default;
    // One argument: a flag (after '/' or '-') or a parameter; `last` for the
    // final one.
    virtual void ParseParam(const char* param, BOOL flag, BOOL last);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    int m_nShellCommand = FileNew;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;

protected:
    void ParseParamFlag(const char* param);
    void ParseParamNotFlag(const char* param);
    void ParseLast(BOOL last);
};

// Help requests: the layer opens no help files, it records the last one.
struct HelpRequest {
    DWORD data = 0;
    UINT command = 0;
    int count = 0;
};
constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_INDEX = 0x0003;
constexpr UINT HELP_CONTENTS = 0x0003;
constexpr UINT HELP_HELPONHELP = 0x0004;
constexpr UINT HELP_FINDER = 0x000B;
BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, uintptr_t data);
const HelpRequest& LastHelpRequest();

// The application's main window as the framework sees it. The window system
// keeps the one record of which window is the main one
// (vl::platform::GetMainWindow); this reads it as the window's object and
// writes it from one, so the framework, the engine and the program agree.
// Assign a window that has been created: an object without a window names
// none.
class CMainWndSlot {
public:
    CMainWndSlot() = default;
    CMainWndSlot(const CMainWndSlot&) = delete;
    CMainWndSlot& operator=(const CMainWndSlot&) = delete;

    CMainWndSlot& operator=(CWnd* wnd);
    // The object bound to the main window; null when none is named or the
    // window is gone.
    operator CWnd*() const;
    CWnd* operator->() const { return *this; }
};

class CWinApp : public CCmdTarget {
    VL_RUNTIME_CLASS(CWinApp, CCmdTarget)
public:
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    // ---- Start-up and the message loop -----------------------------------
    virtual BOOL InitInstance();
    // The message loop: idle calls while nothing waits (count from 0 after
    // each message that is not a mouse move or timer), PreTranslateMessage
    // before dispatching; ends with ExitInstance on WM_QUIT.
    virtual int Run();
    // Idle work; answers TRUE while it wants more idle calls.
    virtual BOOL OnIdle(LONG count);
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Fetches and dispatches one message; FALSE on WM_QUIT.
    virtual BOOL PumpMessage();
    virtual BOOL IsIdleMessage(MSG* msg);
    virtual int ExitInstance();
    // Takes the program's arguments (argv[0] is the program).
    void SetCommandLine(int argc, const char* const* argv);

    // ---- Settings ------------------------------------------------------------
    void SetRegistryKey(LPCSTR company);
    UINT GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue);
    CString GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue = nullptr);
    BOOL GetProfileBinary(LPCSTR section, LPCSTR entry, std::vector<BYTE>& data);
    BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, int value);
    BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value);
    BOOL WriteProfileBinary(LPCSTR section, LPCSTR entry, const BYTE* data, UINT size);
    // Reads the recent-file list (at most `maxMRU` names; 0: none) and the
    // preview page count.
    void LoadStdProfileSettings(UINT maxMRU = 4);
    void SaveStdProfileSettings();
    virtual void AddToRecentFileList(LPCSTR path);

    // ---- Documents ----------------------------------------------------------
    void AddDocTemplate(CDocTemplate* docTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    const std::vector<CDocTemplate*>& DocTemplates() const { return m_templates; }
    // Opens the file with the template that suits it best (activating it
    // when it is open already); null when it cannot be opened.
    virtual CDocument* OpenDocumentFile(LPCSTR path);
    virtual void CloseAllDocuments(BOOL endSession);
    // Asks every modified document; FALSE when one was cancelled.
    virtual BOOL SaveAllModified();
    // Asks for a file name (the open and save dialogs); FALSE when cancelled.
    virtual BOOL DoPromptFileName(CString& fileName, UINT titleId, DWORD flags, BOOL openFileDialog,
                                  CDocTemplate* docTemplate);
    int GetOpenDocumentCount() const;

    // ---- Command line ---------------------------------------------------------
    void ParseCommandLine(CCommandLineInfo& info);
    // The same for other arguments (without the program's name): those a
    // later copy of the program handed over.
    static void ParseCommandLine(CCommandLineInfo& info, const std::vector<std::string>& arguments);
    // Does what the command line asked: new document, open a file, print;
    // FALSE when the program should end.
    BOOL ProcessShellCommand(CCommandLineInfo& info);

    // ---- Shell ----------------------------------------------------------------------
    // Documents are opened through the program's own command line (there is
    // no DDE server here); this only marks the registration for it.
    void EnableShellOpen();
    // Writes the document types of the templates under HKEY_CLASSES_ROOT:
    // the file type with its name, icon and open command, and the
    // extension pointing at it unless another program holds it. The
    // compatibility form adds the print commands and a "ShellNew" entry.
    void RegisterShellFileTypes(BOOL compat = FALSE);
    // Three-dimensional dialog controls are what the window system draws
    // anyway.
    BOOL Enable3dControls() { return TRUE; }

    // ---- Help and messages -------------------------------------------------------
    virtual void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT);
    virtual int DoMessageBox(LPCSTR prompt, UINT type, UINT helpId);

    // The help commands: help on the active frame's resource, the index,
    // help on help, the finder, and context help. Frames map the help
    // command ids to these.
    void OnHelp();
    void OnHelpIndex();
    void OnHelpUsing();
    void OnHelpFinder();
    void OnContextHelp();

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    const CommandMap* GetCommandMap() const override;

    CString m_pszAppName;
    CString m_pszRegistryKey;
    CString m_pszProfileName;
    CString m_pszHelpFilePath;
    CString m_lpCmdLine;
    std::vector<std::string> m_argv;
    HINSTANCE m_hInstance = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    CMainWndSlot m_pMainWnd;
    // The command line being carried out while its document prints ("/p",
    // and "/pt" with the printer it names); null otherwise.
    CCommandLineInfo* m_pCmdInfo = nullptr;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    UINT m_nNumPreviewPages = 0;
    MSG m_msgCur{};

protected:
    void OnFileNew();
    void OnFileOpen();
    BOOL OnOpenRecentFile(UINT id);
    void OnUpdateRecentFileMenu(CCmdUI* cmdUI);
    void OnAppExit();

    vl::platform::AppProfile m_profile;
    std::vector<CDocTemplate*> m_templates;
    BOOL m_bShellOpen = FALSE;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
LPCSTR AfxGetAppName();
// The open document of any template, other than `except`, whose file is
// `path`; null when none is.
CDocument* FindOpenDocument(LPCSTR path, const CDocument* except = nullptr);
// The document's first frame becomes the active one.
void BringDocumentToFront(CDocument* document);
// Message boxes captioned with the application's name.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT textId, UINT type = MB_OK, UINT helpId = UINT(-1));
