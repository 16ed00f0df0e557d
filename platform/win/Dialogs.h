// The dialog manager and message boxes: dialogs built from templates, their
// keyboard interface (Tab, arrows, Enter, Escape), the helpers that reach
// their controls by id, and MessageBox. Dialog units convert with the fixed
// base units 8 x 16 (a horizontal unit is a quarter of 8 pixels, a vertical
// one an eighth of 16).
#pragma once

#include "platform/win/ResourceTemplates.h"
#include "platform/win/User.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// ---- Command ids ------------------------------------------------------------
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;
constexpr int IDC_STATIC = -1;

// ---- Message boxes ------------------------------------------------------------
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_MODEMASK = 0x00003000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

// The icons a message box or an SS_ICON static shows.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)

// The id of a message box's text control.
constexpr int kMessageBoxTextId = 0xFFFF;

// ---- Dialog styles, messages, codes -------------------------------------------
constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_NOFAILCREATE = 0x0010;
constexpr DWORD DS_LOCALEDIT = 0x0020;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_NOIDLEMSG = 0x0100;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr UINT DM_REPOSITION = WM_USER + 2;
constexpr WORD DC_HASDEFID = 0x534B;

// WM_GETDLGCODE answers.
constexpr UINT DLGC_WANTARROWS = 0x0001;
constexpr UINT DLGC_WANTTAB = 0x0002;
constexpr UINT DLGC_WANTALLKEYS = 0x0004;
constexpr UINT DLGC_WANTMESSAGE = 0x0004;
constexpr UINT DLGC_HASSETSEL = 0x0008;
constexpr UINT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr UINT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr UINT DLGC_RADIOBUTTON = 0x0040;
constexpr UINT DLGC_WANTCHARS = 0x0080;
constexpr UINT DLGC_STATIC = 0x0100;
constexpr UINT DLGC_BUTTON = 0x2000;

// Window extra slots of dialogs (pointer-sized).
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;
constexpr int DWL_MSGRESULT = DWLP_MSGRESULT;
constexpr int DWL_DLGPROC = DWLP_DLGPROC;
constexpr int DWL_USER = DWLP_USER;
constexpr int DLGWINDOWEXTRA = 30;

// The class of dialogs that name no class of their own.
#define WC_DIALOG MAKEINTRESOURCE(0x8002)
constexpr const char* kDialogClassName = "#32770";

// ---- Message boxes ---------------------------------------------------------------
// Shows a modal message box owned by `owner` (its top-level window is
// disabled meanwhile) and answers the id of the pressed button (IDOK, IDYES,
// ...); 0 when the box could not be made or its loop gave up unanswered.
// A null caption shows "Error". MessageBeep is called with the icon type.
// When nobody can answer it (ModalWindowsCanBeAnswered), no box is made: the
// text goes to standard error and the answer is Cancel, No or Abort where
// the box has one, else OK.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

namespace vl::platform {
// How often the user has been told something went wrong since the program
// started: every message box asked for (shown, or written to standard error
// headless) counts, and so does a failure the user caused or was already
// told about elsewhere (a cancelled operation, NoteUserTold). A caller can
// tell whether a failure below it still needs saying.
unsigned UserToldCount();
void NoteUserTold();

// Told around every message box that is shown. `before` runs first and may
// take a window out of sight while the box is up (the progress window of an
// operation that waits for the answer); it answers that window, or null. A
// box meant to be owned by that window, or by one of its children, is owned
// by that window's owner instead. `after` runs once the box is gone.
struct MessageBoxBracket {
    HWND (*before)() = nullptr;
    void (*after)() = nullptr;
};
void SetMessageBoxBracket(const MessageBoxBracket& bracket);
} // namespace vl::platform

// ---- Dialogs -----------------------------------------------------------------------
// Modal dialogs answer the value given to EndDialog, -1 when the dialog could
// not be made or its loop gave up without EndDialog.
INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
inline INT_PTR DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc)
{
    return DialogBoxParam(instance, templateName, owner, proc, 0);
}
HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
inline HWND CreateDialog(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc)
{
    return CreateDialogParam(instance, templateName, owner, proc, 0);
}
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL IsDialogMessage(HWND dialog, MSG* msg);
BOOL MapDialogRect(HWND dialog, RECT* rect);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// Reads a decimal number (leading and trailing blanks allowed); *ok is FALSE
// and 0 is answered when the text is no number or does not fit.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);

// Dialogs from a template in memory (the decoded form the resource library
// gives, or one a caller builds).
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const vl::platform::DialogTemplate* dialogTemplate, HWND owner,
                               DLGPROC proc, LPARAM param);
HWND CreateDialogIndirectParam(HINSTANCE instance, const vl::platform::DialogTemplate* dialogTemplate, HWND owner,
                               DLGPROC proc, LPARAM param);

// ==== Directory lists ===========================================================
// Kinds of names a directory list shows (DlgDirList, LB_DIR, CB_DIR).
constexpr UINT DDL_READWRITE = 0x0000;
constexpr UINT DDL_READONLY = 0x0001;
constexpr UINT DDL_HIDDEN = 0x0002;
constexpr UINT DDL_SYSTEM = 0x0004;
constexpr UINT DDL_DIRECTORY = 0x0010;
constexpr UINT DDL_ARCHIVE = 0x0020;
constexpr UINT DDL_POSTMSGS = 0x2000;
constexpr UINT DDL_DRIVES = 0x4000;
constexpr UINT DDL_EXCLUSIVE = 0x8000;

// Fills list box `listId` with what `pathSpec` finds: a folder part (when
// given) becomes the layer's working folder, and the name pattern ("*.TMP";
// "*.*" when none) selects the files. DDL_DIRECTORY adds the folders as
// "[name]" (".." included, every folder whatever the pattern), DDL_DRIVES the
// drives (mount points) as "[-/mount/point/-]", DDL_EXCLUSIVE leaves the files
// out. The static `staticId` (0: none) shows the working folder. `pathSpec`
// is rewritten to the name pattern alone. FALSE when the folder cannot be
// listed (nothing changes then).
int DlgDirList(HWND dialog, LPSTR pathSpec, int listId, int staticId, UINT fileType);
// The selection of a directory list: a file name (answer FALSE), a folder as
// "name/" or a drive's mount point (answer TRUE). At most `count` - 1
// characters and the terminator are written; FALSE and an empty text when
// nothing is selected.
BOOL DlgDirSelectEx(HWND dialog, LPSTR out, int count, int listId);
