// The common dialogs: Open and Save As, the folder browser, Choose Font and
// Print / Print Setup, drawn by our own window system from dialog templates
// built in code (or given by the caller), with the hooks, notifications,
// messages and standard control ids that callers rely on.
//
// Every dialog is modal: the owner's top-level window is disabled while it
// runs, and tests answer it through the responder (UiDriver::SetResponder),
// which is handed the dialog window itself. A failure that is not a Cancel
// is told by CommDlgExtendedError.
//
// Open and Save As in the explorer style (OFN_EXPLORER): a hook and a child
// template live in a child dialog of the main dialog; the hook's dialog gets
// WM_INITDIALOG (lParam: the OPENFILENAME) and WM_NOTIFY with an OFNOTIFY for
// the CDN_ codes, and sends the CDM_ messages to its parent. A child template
// that holds stc32 gets the standard controls at that control's place;
// without it, the child template goes below them. In the older style the
// template replaces the whole dialog and the hook sees the dialog's own
// messages first, with the registered messages LBSELCHSTRING, FILEOKSTRING
// and SHAREVISTRING.
//
// Folders and files come from the layer's find-file calls; a folder path
// answered by the dialogs has no trailing '/' except the root "/".
#pragma once

#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/gdi/GdiText.h"
#include "platform/win/Memory.h"

#include <string>
#include <vector>

// ---- Extended errors ----------------------------------------------------------------
constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD CDERR_NOTEMPLATE = 0x0003;
constexpr DWORD CDERR_NOHINSTANCE = 0x0004;
constexpr DWORD CDERR_LOADSTRFAILURE = 0x0005;
constexpr DWORD CDERR_FINDRESFAILURE = 0x0006;
constexpr DWORD CDERR_LOADRESFAILURE = 0x0007;
constexpr DWORD CDERR_LOCKRESFAILURE = 0x0008;
constexpr DWORD CDERR_MEMALLOCFAILURE = 0x0009;
constexpr DWORD CDERR_MEMLOCKFAILURE = 0x000A;
constexpr DWORD CDERR_NOHOOK = 0x000B;
constexpr DWORD CDERR_REGISTERMSGFAIL = 0x000C;
constexpr DWORD PDERR_SETUPFAILURE = 0x1001;
constexpr DWORD PDERR_PARSEFAILURE = 0x1002;
constexpr DWORD PDERR_RETDEFFAILURE = 0x1003;
constexpr DWORD PDERR_LOADDRVFAILURE = 0x1004;
constexpr DWORD PDERR_GETDEVMODEFAIL = 0x1005;
constexpr DWORD PDERR_INITFAILURE = 0x1006;
constexpr DWORD PDERR_NODEVICES = 0x1007;
constexpr DWORD PDERR_NODEFAULTPRN = 0x1008;
constexpr DWORD PDERR_DNDMMISMATCH = 0x1009;
constexpr DWORD PDERR_CREATEICFAILURE = 0x100A;
constexpr DWORD PDERR_PRINTERNOTFOUND = 0x100B;
constexpr DWORD CFERR_NOFONTS = 0x2001;
constexpr DWORD CFERR_MAXLESSTHANMIN = 0x2002;
constexpr DWORD FNERR_SUBCLASSFAILURE = 0x3001;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// The error of the last common dialog call; 0 after success or Cancel.
DWORD CommDlgExtendedError();

// ---- Standard control ids ------------------------------------------------------------
constexpr int psh1 = 0x0400;
constexpr int psh2 = 0x0401;
constexpr int psh3 = 0x0402;
constexpr int psh4 = 0x0403;
constexpr int pshHelp = 0x040E; // 1038
constexpr int chx1 = 0x0410;    // 1040
constexpr int chx2 = 0x0411;
constexpr int rad1 = 0x0420;    // 1056
constexpr int rad2 = 0x0421;
constexpr int rad3 = 0x0422;
constexpr int rad4 = 0x0423;
constexpr int grp1 = 0x0430;    // 1072
constexpr int grp2 = 0x0431;
constexpr int grp3 = 0x0432;
constexpr int stc1 = 0x0440;    // 1088
constexpr int stc2 = 0x0441;
constexpr int stc3 = 0x0442;    // 1090: the file-name label
constexpr int stc4 = 0x0443;
constexpr int stc5 = 0x0444;
constexpr int stc6 = 0x0445;
constexpr int stc32 = 0x045F;   // 1119: where a child template wants the standard controls
constexpr int lst1 = 0x0460;    // 1120: the file list
constexpr int lst2 = 0x0461;    // 1121: the folder list of the older dialog
constexpr int cmb1 = 0x0470;    // 1136: the file types
constexpr int cmb2 = 0x0471;    // 1137: the folder box
constexpr int cmb3 = 0x0472;
constexpr int cmb4 = 0x0473;    // 1139
constexpr int edt1 = 0x0480;    // 1152: the file name
constexpr int edt2 = 0x0481;
constexpr int edt3 = 0x0482;

using LPCCHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// ---- Open and Save As ----------------------------------------------------------------
constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_SHOWHELP = 0x00000010;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_ENABLETEMPLATEHANDLE = 0x00000080;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_SHAREAWARE = 0x00004000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
constexpr DWORD OFN_NOTESTFILECREATE = 0x00010000;
constexpr DWORD OFN_NONETWORKBUTTON = 0x00020000;
constexpr DWORD OFN_NOLONGNAMES = 0x00040000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_NODEREFERENCELINKS = 0x00100000;
constexpr DWORD OFN_LONGNAMES = 0x00200000;

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAME {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;      // the module of lpTemplateName
    LPCSTR lpstrFilter;       // pairs of texts, description then patterns ("*.a;*.b"), ended by an empty text
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;       // 1-based; answered with the chosen row
    LPSTR lpstrFile;          // in: initial name; out: the path(s)
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;     // out: the file name alone
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;         // where the name starts in lpstrFile
    WORD nFileExtension;      // where the extension starts (after the dot), 0 when none
    LPCSTR lpstrDefExt;       // appended, with a dot, to a name that has no extension
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
};
using LPOPENFILENAME = OPENFILENAME*;

// The classic byte size of the record, accepted beside sizeof.
constexpr DWORD OPENFILENAME_SIZE_VERSION_400 = 76;

// Run the dialog; TRUE when the user chose a file, FALSE on Cancel or failure
// (CommDlgExtendedError tells them apart). With OFN_ALLOWMULTISELECT and
// several files chosen, lpstrFile holds the folder, a zero, each name and a
// zero, and one more zero; nFileOffset is then the first name's offset.
BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);

// Explorer-style notifications (WM_NOTIFY to the hook's dialog).
constexpr UINT CDN_FIRST = 0U - 601U;
constexpr UINT CDN_INITDONE = CDN_FIRST - 0;
constexpr UINT CDN_SELCHANGE = CDN_FIRST - 1;
constexpr UINT CDN_FOLDERCHANGE = CDN_FIRST - 2;
constexpr UINT CDN_SHAREVIOLATION = CDN_FIRST - 3;
constexpr UINT CDN_HELP = CDN_FIRST - 4;
constexpr UINT CDN_FILEOK = CDN_FIRST - 5;   // a non-zero DWLP_MSGRESULT keeps the dialog open
constexpr UINT CDN_TYPECHANGE = CDN_FIRST - 6;

struct OFNOTIFY {
    NMHDR hdr;          // hwndFrom: the main dialog
    OPENFILENAME* lpOFN;
    LPSTR pszFile;
};
using LPOFNOTIFY = OFNOTIFY*;

// Messages the hook sends to the main dialog (its parent in the explorer
// style). The text messages answer the length with the terminating zero,
// or the size needed when the buffer is too small; negative on failure.
constexpr UINT CDM_FIRST = WM_USER + 100;
constexpr UINT CDM_GETSPEC = CDM_FIRST + 0;       // wParam buffer size, lParam buffer: the file-name box
constexpr UINT CDM_GETFILEPATH = CDM_FIRST + 1;   // the path of the selected or typed file
constexpr UINT CDM_GETFOLDERPATH = CDM_FIRST + 2; // the shown folder
constexpr UINT CDM_GETFOLDERIDLIST = CDM_FIRST + 3;
constexpr UINT CDM_SETCONTROLTEXT = CDM_FIRST + 4; // wParam control id, lParam text
constexpr UINT CDM_HIDECONTROL = CDM_FIRST + 5;    // wParam control id
constexpr UINT CDM_SETDEFEXT = CDM_FIRST + 6;      // lParam extension

// The registered messages of the older dialog (RegisterWindowMessage).
#define LBSELCHSTRING "commdlg_LBSelChangedNotify"
#define SHAREVISTRING "commdlg_ShareViolation"
#define FILEOKSTRING "commdlg_FileNameOK"
#define HELPMSGSTRING "commdlg_help"
// LBSELCHSTRING's lParam: MAKELPARAM(index, one of these).
constexpr WORD CD_LBSELNOITEMS = static_cast<WORD>(-1);
constexpr WORD CD_LBSELCHANGE = 0;
constexpr WORD CD_LBSELSUB = 1;
constexpr WORD CD_LBSELADD = 2;
// Answers to SHAREVISTRING and CDN_SHAREVIOLATION.
constexpr UINT OFN_SHAREFALLTHROUGH = 2;
constexpr UINT OFN_SHARENOWARN = 1;
constexpr UINT OFN_SHAREWARN = 0;

// ---- Folder browser ------------------------------------------------------------------
// A shell item: here a folder path. Free with ILFree.
struct ITEMIDLIST {
    std::string path;
};
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
void ILFree(LPITEMIDLIST pidl);
// Copies the path (at most MAX_PATH bytes with the zero); FALSE for none.
BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, LPSTR path);

using BFFCALLBACK = int (*)(HWND dialog, UINT msg, LPARAM lParam, LPARAM data);

struct BROWSEINFO {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;  // null: the root of the file system
    LPSTR pszDisplayName;    // out: the chosen folder's name (MAX_PATH bytes)
    LPCSTR lpszTitle;        // shown above the folders
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;           // handed to lpfn
    int iImage;
};

constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x0002;
constexpr UINT BIF_STATUSTEXT = 0x0004;
constexpr UINT BIF_RETURNFSANCESTORS = 0x0008;

// Callback messages (lParam of BFFM_SELCHANGED: the selected LPCITEMIDLIST).
constexpr UINT BFFM_INITIALIZED = 1;
constexpr UINT BFFM_SELCHANGED = 2;
// Messages to the browser window: status text (lParam text), OK enabled
// (lParam non-zero), selection (wParam TRUE: lParam a path, else an item).
constexpr UINT BFFM_SETSTATUSTEXT = WM_USER + 100;
constexpr UINT BFFM_ENABLEOK = WM_USER + 101;
constexpr UINT BFFM_SETSELECTION = WM_USER + 102;

// The chosen folder, or null on Cancel.
LPITEMIDLIST SHBrowseForFolder(BROWSEINFO* info);

// ---- Choose Font -------------------------------------------------------------------------
constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_PRINTERFONTS = 0x00000002;
constexpr DWORD CF_BOTH = 0x00000003;
constexpr DWORD CF_SHOWHELP = 0x00000004;
constexpr DWORD CF_ENABLEHOOK = 0x00000008;
constexpr DWORD CF_ENABLETEMPLATE = 0x00000010;
constexpr DWORD CF_ENABLETEMPLATEHANDLE = 0x00000020;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_USESTYLE = 0x00000080;
constexpr DWORD CF_EFFECTS = 0x00000100;
constexpr DWORD CF_APPLY = 0x00000200;
constexpr DWORD CF_ANSIONLY = 0x00000400;
constexpr DWORD CF_NOVECTORFONTS = 0x00000800;
constexpr DWORD CF_NOSIMULATIONS = 0x00001000;
constexpr DWORD CF_LIMITSIZE = 0x00002000;
constexpr DWORD CF_FIXEDPITCHONLY = 0x00004000;
constexpr DWORD CF_WYSIWYG = 0x00008000;
constexpr DWORD CF_FORCEFONTEXIST = 0x00010000;
constexpr DWORD CF_SCALABLEONLY = 0x00020000;
constexpr DWORD CF_TTONLY = 0x00040000;
constexpr DWORD CF_NOFACESEL = 0x00080000;
constexpr DWORD CF_NOSTYLESEL = 0x00100000;
constexpr DWORD CF_NOSIZESEL = 0x00200000;

constexpr WORD BOLD_FONTTYPE = 0x0100;
constexpr WORD ITALIC_FONTTYPE = 0x0200;
constexpr WORD REGULAR_FONTTYPE = 0x0400;
constexpr WORD SCREEN_FONTTYPE = 0x2000;
constexpr WORD PRINTER_FONTTYPE = 0x4000;
constexpr WORD SIMULATED_FONTTYPE = 0x8000;

// The sample text of the dialog (a static).
constexpr int kFontSampleId = stc5;

struct CHOOSEFONT {
    DWORD lStructSize;
    HWND hwndOwner;
    HDC hDC;
    LOGFONT* lpLogFont;   // in with CF_INITTOLOGFONTSTRUCT; out: the chosen font
    INT iPointSize;       // out: tenths of a point
    DWORD Flags;
    COLORREF rgbColors;   // the text colour with CF_EFFECTS
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    HINSTANCE hInstance;
    LPSTR lpszStyle;      // with CF_USESTYLE: in and out, the style name
    WORD nFontType;
    WORD reserved;
    INT nSizeMin;         // with CF_LIMITSIZE, in points
    INT nSizeMax;
};
using LPCHOOSEFONT = CHOOSEFONT*;
constexpr DWORD CHOOSEFONT_CLASSIC_SIZE = 60;

BOOL ChooseFont(CHOOSEFONT* cf);

// ---- Print and Print Setup ------------------------------------------------------------------
constexpr DWORD PD_ALLPAGES = 0x00000000;
constexpr DWORD PD_SELECTION = 0x00000001;
constexpr DWORD PD_PAGENUMS = 0x00000002;
constexpr DWORD PD_NOSELECTION = 0x00000004;
constexpr DWORD PD_NOPAGENUMS = 0x00000008;
constexpr DWORD PD_COLLATE = 0x00000010;
constexpr DWORD PD_PRINTTOFILE = 0x00000020;
constexpr DWORD PD_PRINTSETUP = 0x00000040;
constexpr DWORD PD_NOWARNING = 0x00000080;
constexpr DWORD PD_RETURNDC = 0x00000100;
constexpr DWORD PD_RETURNIC = 0x00000200;
constexpr DWORD PD_RETURNDEFAULT = 0x00000400;
constexpr DWORD PD_SHOWHELP = 0x00000800;
constexpr DWORD PD_ENABLEPRINTHOOK = 0x00001000;
constexpr DWORD PD_ENABLESETUPHOOK = 0x00002000;
constexpr DWORD PD_ENABLEPRINTTEMPLATE = 0x00004000;
constexpr DWORD PD_ENABLESETUPTEMPLATE = 0x00008000;
constexpr DWORD PD_ENABLEPRINTTEMPLATEHANDLE = 0x00010000;
constexpr DWORD PD_ENABLESETUPTEMPLATEHANDLE = 0x00020000;
constexpr DWORD PD_USEDEVMODECOPIES = 0x00040000;
constexpr DWORD PD_USEDEVMODECOPIESANDCOLLATE = 0x00040000;
constexpr DWORD PD_DISABLEPRINTTOFILE = 0x00080000;
constexpr DWORD PD_HIDEPRINTTOFILE = 0x00100000;
constexpr DWORD PD_NONETWORKBUTTON = 0x00200000;

using LPPRINTHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPSETUPHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct PRINTDLG {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;    // moveable block holding a DEVMODE; in and out
    HGLOBAL hDevNames;   // moveable block holding a DEVNAMES; in and out
    HDC hDC;             // out with PD_RETURNDC / PD_RETURNIC
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPPRINTHOOKPROC lpfnPrintHook;
    LPSETUPHOOKPROC lpfnSetupHook;
    LPCSTR lpPrintTemplateName;
    LPCSTR lpSetupTemplateName;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
};
using LPPRINTDLG = PRINTDLG*;
constexpr DWORD PRINTDLG_CLASSIC_SIZE = 66;

// TRUE on OK (or when PD_RETURNDEFAULT found the default printer).
BOOL PrintDlg(PRINTDLG* pd);

// The device mode in its 148-byte form (what callers allocate and pass).
#define CCHDEVICENAME 32
#define CCHFORMNAME 32
struct DEVMODE {
    char dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    SHORT dmOrientation;
    SHORT dmPaperSize;
    SHORT dmPaperLength;   // tenths of a millimetre
    SHORT dmPaperWidth;
    SHORT dmScale;
    SHORT dmCopies;
    SHORT dmDefaultSource;
    SHORT dmPrintQuality;  // dots per inch, or a negative DMRES_ value
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    char dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
};
static_assert(sizeof(DEVMODE) == 148, "the device mode keeps its 148-byte form");
using LPDEVMODE = DEVMODE*;

constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_PAPERLENGTH = 0x00000004;
constexpr DWORD DM_PAPERWIDTH = 0x00000008;
constexpr DWORD DM_SCALE = 0x00000010;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr DWORD DM_COLOR = 0x00000800;
constexpr DWORD DM_DUPLEX = 0x00001000;
constexpr DWORD DM_YRESOLUTION = 0x00002000;
constexpr DWORD DM_COLLATE = 0x00008000;
constexpr SHORT DMORIENT_PORTRAIT = 1;
constexpr SHORT DMORIENT_LANDSCAPE = 2;
constexpr SHORT DMPAPER_LETTER = 1;
constexpr SHORT DMPAPER_LEGAL = 5;
constexpr SHORT DMPAPER_A4 = 9;
constexpr SHORT DMCOLOR_MONOCHROME = 1;
constexpr SHORT DMCOLOR_COLOR = 2;
constexpr WORD DM_SPECVERSION = 0x0400;

// Offsets (in bytes from the start of the block) of three zero-ended texts.
struct DEVNAMES {
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault; // DN_DEFAULTPRN when the names are the default printer's
};
constexpr WORD DN_DEFAULTPRN = 0x0001;

namespace vl::platform {

// A printer the dialogs offer. The print layer fills the list from CUPS on
// first use (platform/win/Printing.h); the file printer is always there, also
// when the list is set empty.
struct PrinterDevice {
    std::string device;   // the name shown and stored in DEVMODE / DEVNAMES
    std::string driver;
    std::string port;
    std::string queue;    // the CUPS queue jobs go to; empty for the file printer
    int dpiX = 300;
    int dpiY = 300;
    int bitsPerPixel = 24;
    bool color = true;
    SHORT paperSize = DMPAPER_LETTER;
    int paperWidthMm10 = 2159;  // tenths of a millimetre, portrait
    int paperHeightMm10 = 2794;
    int maxCopies = 9999;
};

// The device name of the file printer.
constexpr const char* kFilePrinterName = "File";

// The offered printers: the file printer first, then the list set last.
std::vector<PrinterDevice> PrinterDevices();
// Replaces the list (the file printer stays) and stops asking CUPS until
// ReloadPrinterDevices; `defaultDevice` names the default printer (empty or
// unknown: the file printer).
void SetPrinterDevices(const std::vector<PrinterDevice>& printers, const std::string& defaultDevice);
// The default printer (the one PD_RETURNDEFAULT answers).
PrinterDevice DefaultPrinterDevice();

// A device context standing for a printer: by default a memory DC that
// answers the printer's GetDeviceCaps questions. The print layer may put its
// own maker in place (null restores the default).
using PrinterDcMaker = HDC (*)(const PrinterDevice& printer, const DEVMODE* mode, bool informationOnly);
void SetPrinterDcMaker(PrinterDcMaker maker);
HDC CreatePrinterDC(const PrinterDevice& printer, const DEVMODE* mode, bool informationOnly);

} // namespace vl::platform
