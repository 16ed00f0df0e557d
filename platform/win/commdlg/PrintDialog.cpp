// Print and Print Setup: the printer chosen among the offered printers, the
// page range, copies, print to file, paper and orientation; the answer goes
// into a DEVMODE and a DEVNAMES in moveable memory, and a printer DC when
// asked for. PD_RETURNDEFAULT answers the default printer without a dialog.
#include "platform/win/gdi/Gdi.h"
#include "platform/win/commdlg/CommonDialogCore.h"
#include "platform/win/Printing.h"
#include "platform/win/print/PrintJobs.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace vl::platform::commdlg {

namespace {

// Name of the window property that ties a dialog window to its PrintDialog. PrintProc sets it at
// WM_INITDIALOG, StateOf reads it, and WM_NCDESTROY removes it.
constexpr const char* kStateProp = "VlPrintDialog";

// Sizes are in tenths of a millimetre, the unit of dmPaperWidth and dmPaperLength, so MakeDevMode
// copies them unscaled: A4 is 2100 by 2970, that is 210 by 297 mm.
struct Paper {
    const char* name;
    SHORT code;
    SHORT widthMm10;
    SHORT heightMm10;
};
constexpr Paper kPapers[] = {
    {"Letter", DMPAPER_LETTER, 2159, 2794},
    {"Legal", DMPAPER_LEGAL, 2159, 3556},
    {"A4", DMPAPER_A4, 2100, 2970},
};

// The settings a dialog shows and changes.
struct Settings {
    PrinterDevice printer;
    SHORT orientation = DMORIENT_PORTRAIT;
    SHORT paper = 0; // 0: the printer's own
    SHORT copies = 1;
    bool collate = false;
};

// State of one dialog run. It lives on PrintDlg's stack and the window holds only a pointer to it,
// so it has to outlive the window.
struct PrintDialog {
    PRINTDLG* pd = nullptr;
    bool setup = false;
    HWND dialog = nullptr;
    // Filled once before the dialog opens. A position in this list is also the position in the
    // printer combo box, so it must not be reordered while the dialog is up.
    std::vector<PrinterDevice> printers;
    Settings settings;
    // PrintDlg hands the address of this flag to RunCommonDialog; OK and Cancel both set it, and
    // so does an answer that could not be stored.
    bool done = false;
    // Set only once the answer has been stored; it decides what PrintDlg returns after the dialog
    // has run.
    bool chosen = false;
    // Number of the registered HELPMSGSTRING message, sent to the owner window when Help is
    // pressed.
    UINT help = 0;
    LPPRINTHOOKPROC hook = nullptr;
};

// Null until WM_INITDIALOG has set the property and again after WM_NCDESTROY, so PrintProc has to
// test it.
PrintDialog* StateOf(HWND dialog) { return static_cast<PrintDialog*>(GetProp(dialog, kStateProp)); }

// Points into the constant table, or is null for a code that is not listed. 0 is not listed
// either, which is how "the printer's own paper" falls through to the printer's values in
// MakeDevMode.
const Paper* PaperOf(SHORT code)
{
    for (const Paper& p : kPapers)
        if (p.code == code)
            return &p;
    return nullptr;
}

// The device named by the caller's handles; the block sizes bound every read.
std::string NamedDevice(HGLOBAL devNames, HGLOBAL devMode)
{
    std::string name;
    // The DEVNAMES block is asked first; the DEVMODE name counts only when this yields nothing.
    // With neither, the result is empty and StartingSettings stays with the default printer.
    if (devNames != nullptr) {
        size_t size = GlobalSize(devNames);
        if (const auto* bytes = static_cast<const char*>(GlobalLock(devNames))) {
            if (size >= sizeof(DEVNAMES)) {
                DEVNAMES names;
                std::memcpy(&names, bytes, sizeof names);
                // The offset must point past the header and inside the block, and the text may end
                // at the block's end without a terminator. In a block of 40 bytes with offset 17,
                // at most 23 bytes are read.
                if (names.wDeviceOffset >= sizeof(DEVNAMES) && names.wDeviceOffset < size)
                    name.assign(bytes + names.wDeviceOffset, strnlen(bytes + names.wDeviceOffset, size - names.wDeviceOffset));
            }
            GlobalUnlock(devNames);
        }
    }
    if (name.empty() && devMode != nullptr && GlobalSize(devMode) >= sizeof(DEVMODE)) {
        if (const auto* mode = static_cast<const DEVMODE*>(GlobalLock(devMode))) {
            // dmDeviceName is a fixed array that a long name can fill completely, so the length is
            // capped at CCHDEVICENAME instead of relying on a terminator.
            name.assign(mode->dmDeviceName, strnlen(mode->dmDeviceName, CCHDEVICENAME));
            GlobalUnlock(devMode);
        }
    }
    return name;
}

// Builds the initial state in layers: default printer, then the printer named by the caller's
// handles, then the fields the caller's DEVMODE marks as valid, and last the PD_COLLATE flag. A
// name that matches nothing leaves the default printer in place.
Settings StartingSettings(const PRINTDLG& pd)
{
    Settings s;
    s.printer = DefaultPrinterDevice();
    std::string named = NamedDevice(pd.hDevNames, pd.hDevMode);
    bool listed = false;
    for (const PrinterDevice& p : PrinterDevices())
        if (!named.empty() && strcasecmp(p.device.c_str(), named.c_str()) == 0) {
            s.printer = p;
            listed = true;
        }
    // A name WIN.INI [devices] maps to a listed printer (the fax line).
    PrinterDevice mapped;
    if (!listed && !named.empty() && FindPrinterDevice(named, &mapped))
        s.printer = mapped;
    // A caller's count of 0 becomes 1. The DEVMODE count below replaces this one only under
    // PD_USEDEVMODECOPIES.
    s.copies = static_cast<SHORT>(std::max<int>(1, pd.nCopies));
    if (pd.hDevMode != nullptr && GlobalSize(pd.hDevMode) >= sizeof(DEVMODE)) {
        if (const auto* mode = static_cast<const DEVMODE*>(GlobalLock(pd.hDevMode))) {
            // A DEVMODE member means something only when its bit in dmFields is set, so each one
            // is tested before use.
            if ((mode->dmFields & DM_ORIENTATION) && mode->dmOrientation == DMORIENT_LANDSCAPE)
                s.orientation = DMORIENT_LANDSCAPE;
            // A size missing from kPapers is ignored and paper stays 0, because neither the list
            // in Print Setup nor MakeDevMode could look it up.
            if ((mode->dmFields & DM_PAPERSIZE) && PaperOf(mode->dmPaperSize) != nullptr)
                s.paper = mode->dmPaperSize;
            if ((pd.Flags & PD_USEDEVMODECOPIES) && (mode->dmFields & DM_COPIES) && mode->dmCopies > 0)
                s.copies = mode->dmCopies;
            if (mode->dmFields & DM_COLLATE)
                s.collate = mode->dmCollate != 0;
            GlobalUnlock(pd.hDevMode);
        }
    }
    // The flag can only switch collating on; without it, the DEVMODE's own setting stands.
    if (pd.Flags & PD_COLLATE)
        s.collate = true;
    return s;
}

DEVMODE MakeDevMode(const Settings& s)
{
    DEVMODE mode{};
    // Copies at most CCHDEVICENAME - 1 characters into a zeroed structure, so even a truncated
    // name ends with a terminator.
    std::strncpy(mode.dmDeviceName, s.printer.device.c_str(), CCHDEVICENAME - 1);
    mode.dmSpecVersion = DM_SPECVERSION;
    mode.dmSize = sizeof(DEVMODE);
    mode.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_COPIES |
                    DM_PRINTQUALITY | DM_COLOR | DM_YRESOLUTION | DM_COLLATE;
    mode.dmOrientation = s.orientation;
    const Paper* paper = PaperOf(s.paper);
    // Code, width and length must come from the same source: all three from the table entry, or,
    // when paper is 0, all three from the printer.
    mode.dmPaperSize = paper != nullptr ? paper->code : s.printer.paperSize;
    mode.dmPaperWidth = static_cast<SHORT>(paper != nullptr ? paper->widthMm10 : s.printer.paperWidthMm10);
    mode.dmPaperLength = static_cast<SHORT>(paper != nullptr ? paper->heightMm10 : s.printer.paperHeightMm10);
    mode.dmScale = 100;
    mode.dmCopies = s.copies;
    mode.dmPrintQuality = static_cast<SHORT>(s.printer.dpiX);
    mode.dmYResolution = static_cast<SHORT>(s.printer.dpiY);
    mode.dmColor = s.printer.color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    mode.dmCollate = s.collate ? 1 : 0;
    return mode;
}

// Puts bytes into the caller's handle, reusing it when it is a block of
// the right size; false when memory runs out.
bool StoreBlock(HGLOBAL* handle, const void* bytes, size_t size)
{
    if (*handle != nullptr && GlobalSize(*handle) != size) {
        // The caller's old handle is gone after this. It is cleared at once so that a failed
        // allocation leaves null behind and not a freed handle.
        GlobalFree(*handle);
        *handle = nullptr;
    }
    if (*handle == nullptr)
        *handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (*handle == nullptr)
        return false;
    void* p = GlobalLock(*handle);
    if (p == nullptr)
        return false;
    std::memcpy(p, bytes, size);
    GlobalUnlock(*handle);
    return true;
}

// Shared by the dialog and by PD_RETURNDEFAULT. The handles are written to the caller's structure
// before the DC is created, so they are already filled in when creating the DC fails. Each failure
// sets its own extended error.
bool StoreAnswer(PRINTDLG& pd, const Settings& s)
{
    DEVMODE mode = MakeDevMode(s);
    // Space for the header comes first, so the offsets append returns count from the start of the
    // block, as DEVNAMES requires. With its 8-byte header, the driver name starts at 8; if that
    // name has 8 characters plus a terminator, the device name starts at 17.
    std::vector<char> names(sizeof(DEVNAMES));
    DEVNAMES header{};
    auto append = [&names](const std::string& text) {
        WORD at = static_cast<WORD>(names.size());
        names.insert(names.end(), text.begin(), text.end());
        names.push_back('\0');
        return at;
    };
    header.wDriverOffset = append(s.printer.driver);
    header.wDeviceOffset = append(s.printer.device);
    header.wOutputOffset = append(s.printer.port);
    header.wDefault = strcasecmp(s.printer.device.c_str(), DefaultPrinterDevice().device.c_str()) == 0 ? DN_DEFAULTPRN : 0;
    // The header goes in last: its offsets are known only after the three appends, and those may
    // have moved the vector's storage.
    std::memcpy(names.data(), &header, sizeof header);
    if (!StoreBlock(&pd.hDevMode, &mode, sizeof mode) || !StoreBlock(&pd.hDevNames, names.data(), names.size())) {
        SetExtendedError(CDERR_MEMALLOCFAILURE);
        return false;
    }
    if (pd.Flags & (PD_RETURNDC | PD_RETURNIC)) {
        // The last argument is true only when PD_RETURNIC was asked for alone; with both flags
        // set, PD_RETURNDC wins.
        pd.hDC = CreatePrinterDC(s.printer, &mode, (pd.Flags & PD_RETURNDC) == 0);
        if (pd.hDC == nullptr) {
            SetExtendedError(PDERR_CREATEICFAILURE);
            return false;
        }
    }
    return true;
}

void FillPrinters(PrintDialog& s, int id)
{
    HWND box = GetDlgItem(s.dialog, id);
    // A caller's own template may lack the control; the dialog then keeps the starting printer,
    // since ReadPrinter finds no selection either.
    if (box == nullptr)
        return;
    for (size_t i = 0; i < s.printers.size(); ++i) {
        // Strings go in by list position, and ReadPrinter uses the selected index directly on
        // s.printers. The box therefore must not sort its entries.
        SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.printers[i].device.c_str()));
        if (strcasecmp(s.printers[i].device.c_str(), s.settings.printer.device.c_str()) == 0)
            SendMessage(box, CB_SETCURSEL, i, 0);
    }
}

void ReadPrinter(PrintDialog& s, int id)
{
    LRESULT at = SendDlgItemMessage(s.dialog, id, CB_GETCURSEL, 0, 0);
    if (at < 0 || static_cast<size_t>(at) >= s.printers.size())
        return;
    const PrinterDevice& chosen = s.printers[static_cast<size_t>(at)];
    // Another printer prints on its own paper, not on the one chosen for
    // the printer before (Print Setup shows it, and the user may change it).
    if (strcasecmp(chosen.device.c_str(), s.settings.printer.device.c_str()) != 0)
        s.settings.paper = 0;
    // Assigned after the comparison above, which needs the previous printer's name.
    s.settings.printer = chosen;
}

// Print Setup: the paper list follows the printer chosen in the list.
void ShowPrinterPaper(PrintDialog& s)
{
    LRESULT at = SendDlgItemMessage(s.dialog, cmb1, CB_GETCURSEL, 0, 0);
    HWND papers = GetDlgItem(s.dialog, cmb2);
    if (papers == nullptr || at < 0 || static_cast<size_t>(at) >= s.printers.size())
        return;
    const SHORT code = s.printers[static_cast<size_t>(at)].paperSize;
    // -1 clears the selection when the printer's paper is not in the list. OnOk then reads no
    // paper, and the 0 that ReadPrinter sets for a changed printer makes MakeDevMode use the
    // printer's own size.
    LRESULT shown = -1;
    for (LRESULT i = 0; i < SendMessage(papers, CB_GETCOUNT, 0, 0); ++i)
        if (SendMessage(papers, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == code)
            shown = i;
    SendMessage(papers, CB_SETCURSEL, static_cast<WPARAM>(shown), 0);
}

void InitialiseSetup(PrintDialog& s)
{
    HWND dialog = s.dialog;
    FillPrinters(s, cmb1);
    if (HWND papers = GetDlgItem(dialog, cmb2)) {
        SHORT current = s.settings.paper != 0 ? s.settings.paper : s.settings.printer.paperSize;
        for (const Paper& p : kPapers) {
            LRESULT at = SendMessage(papers, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name));
            // The paper code travels as item data, so OnOk and ShowPrinterPaper do not depend on
            // the order of the entries.
            SendMessage(papers, CB_SETITEMDATA, static_cast<WPARAM>(at), p.code);
            if (p.code == current)
                SendMessage(papers, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        }
    }
    CheckRadioButton(dialog, rad1, rad2, s.settings.orientation == DMORIENT_LANDSCAPE ? rad2 : rad1);
    // This focus holds because PrintProc answers WM_INITDIALOG with FALSE; TRUE would let the
    // dialog manager choose the focus.
    if (HWND printers = GetDlgItem(dialog, cmb1))
        SetFocus(printers);
}

void InitialisePrint(PrintDialog& s)
{
    HWND dialog = s.dialog;
    const PRINTDLG& pd = *s.pd;
    FillPrinters(s, cmb4);
    // rad1 is all pages, rad2 the selection, rad3 the page range. If the caller sets both
    // PD_PAGENUMS and PD_SELECTION, the page range wins.
    CheckRadioButton(dialog, rad1, rad3,
                     (pd.Flags & PD_PAGENUMS) ? rad3 : (pd.Flags & PD_SELECTION) ? rad2 : rad1);
    if (pd.Flags & PD_NOSELECTION)
        EnableWindow(GetDlgItem(dialog, rad2), FALSE);
    if (pd.Flags & PD_NOPAGENUMS)
        for (int id : {rad3, stc2, edt1, stc3, edt2})
            EnableWindow(GetDlgItem(dialog, id), FALSE);
    SetDlgItemInt(dialog, edt1, pd.nFromPage, FALSE);
    SetDlgItemInt(dialog, edt2, pd.nToPage, FALSE);
    SetDlgItemInt(dialog, edt3, static_cast<UINT>(s.settings.copies), FALSE);
    CheckDlgButton(dialog, chx2, s.settings.collate ? BST_CHECKED : BST_UNCHECKED);
    if (pd.Flags & PD_HIDEPRINTTOFILE)
        ShowWindow(GetDlgItem(dialog, chx1), SW_HIDE);
    else if (pd.Flags & PD_DISABLEPRINTTOFILE)
        EnableWindow(GetDlgItem(dialog, chx1), FALSE);
    // Set even when the box is hidden or disabled, because OnOk clears PD_PRINTTOFILE and rebuilds
    // it from this box; the caller's flag survives that way.
    CheckDlgButton(dialog, chx1, (pd.Flags & PD_PRINTTOFILE) ? BST_CHECKED : BST_UNCHECKED);
    if (HWND ok = GetDlgItem(dialog, IDOK))
        SetFocus(ok);
}

// Reads the controls into the settings, checks them and stores the answer. Invalid input returns
// with done still false, leaving the dialog open, and before the caller's PRINTDLG has been
// changed.
void OnOk(PrintDialog& s)
{
    PRINTDLG& pd = *s.pd;
    HWND dialog = s.dialog;
    if (s.setup) {
        ReadPrinter(s, cmb1);
        s.settings.orientation = IsDlgButtonChecked(dialog, rad2) == BST_CHECKED ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        LRESULT at = SendDlgItemMessage(dialog, cmb2, CB_GETCURSEL, 0, 0);
        // Must come after ReadPrinter, which resets the paper to 0 when the printer changed and
        // would wipe out the size picked here.
        if (at >= 0)
            s.settings.paper = static_cast<SHORT>(SendDlgItemMessage(dialog, cmb2, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    } else {
        ReadPrinter(s, cmb4);
        BOOL ok = FALSE;
        UINT copies = GetDlgItemInt(dialog, edt3, &ok, FALSE);
        // The check applies only when the edit field exists; a caller's template without it keeps
        // the starting count.
        if (GetDlgItem(dialog, edt3) != nullptr && (!ok || copies < 1 || copies > 9999)) {
            Ask(dialog, "The number of copies must be between 1 and 9999.", MB_OK | MB_ICONWARNING);
            SetFocus(GetDlgItem(dialog, edt3));
            return;
        }
        if (GetDlgItem(dialog, edt3) != nullptr)
            s.settings.copies = static_cast<SHORT>(copies);
        WORD from = pd.nFromPage, to = pd.nToPage;
        bool pages = IsDlgButtonChecked(dialog, rad3) == BST_CHECKED;
        // The page fields are checked only when the range is chosen; otherwise the caller's
        // nFromPage and nToPage stay as they were.
        if (pages) {
            BOOL okFrom = FALSE, okTo = FALSE;
            UINT f = GetDlgItemInt(dialog, edt1, &okFrom, FALSE);
            UINT t = GetDlgItemInt(dialog, edt2, &okTo, FALSE);
            if (!okFrom || !okTo || f < pd.nMinPage || t > pd.nMaxPage || f > t) {
                Ask(dialog,
                    "This value is not within the page range.\nEnter a number between " + std::to_string(pd.nMinPage) +
                        " and " + std::to_string(pd.nMaxPage) + ".",
                    MB_OK | MB_ICONWARNING);
                // Focus goes to the first field unless its number is readable and not below the
                // minimum. With pages 1 to 10 allowed, from 0 returns to edt1, while from 5 to 3
                // goes to edt2.
                SetFocus(GetDlgItem(dialog, okFrom && f >= pd.nMinPage ? edt2 : edt1));
                return;
            }
            // Both casts keep the value: f is at most t, and t at most nMaxPage, which is itself a
            // WORD.
            from = static_cast<WORD>(f);
            to = static_cast<WORD>(t);
        }
        s.settings.collate = IsDlgButtonChecked(dialog, chx2) == BST_CHECKED;
        // All four result flags are cleared first, so what the caller passed in cannot linger
        // beside the user's new choice.
        pd.Flags &= ~(PD_SELECTION | PD_PAGENUMS | PD_PRINTTOFILE | PD_COLLATE);
        if (pages)
            pd.Flags |= PD_PAGENUMS;
        else if (IsDlgButtonChecked(dialog, rad2) == BST_CHECKED)
            pd.Flags |= PD_SELECTION;
        if (IsDlgButtonChecked(dialog, chx1) == BST_CHECKED)
            pd.Flags |= PD_PRINTTOFILE;
        // Under PD_USEDEVMODECOPIES collating is reported in dmCollate alone; otherwise the flag
        // is set as well.
        if (s.settings.collate && !(pd.Flags & PD_USEDEVMODECOPIES))
            pd.Flags |= PD_COLLATE;
        pd.nFromPage = from;
        pd.nToPage = to;
    }
    // A copy, so that moving the count to the caller below does not alter the dialog's own
    // settings.
    Settings answer = s.settings;
    if (!s.setup) {
        // The copies go into the device mode, or stay with the caller.
        if (pd.Flags & PD_USEDEVMODECOPIES) {
            // The count is reported in one place and the other says 1, so that it is not applied
            // twice. Three copies give nCopies 1 and dmCopies 3 here, but nCopies 3 and dmCopies 1
            // in the other branch.
            pd.nCopies = 1;
        } else {
            pd.nCopies = static_cast<WORD>(answer.copies);
            answer.copies = 1;
        }
    }
    if (!StoreAnswer(pd, answer)) {
        // The dialog ends here too, but chosen stays false: PrintDlg returns FALSE and StoreAnswer
        // has left the reason in the extended error.
        s.done = true;
        return;
    }
    s.chosen = true;
    s.done = true;
}

INT_PTR PrintProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        PrintDialog& s = *reinterpret_cast<PrintDialog*>(lParam);
        s.dialog = dialog;
        // Set before the controls are filled, since filling them already sends WM_COMMAND
        // notifications back to this procedure.
        SetProp(dialog, kStateProp, &s);
        if (s.setup)
            InitialiseSetup(s);
        else
            InitialisePrint(s);
        if (!(s.pd->Flags & PD_SHOWHELP))
            ShowWindow(GetDlgItem(dialog, pshHelp), SW_HIDE);
        if (s.hook != nullptr)
            s.hook(dialog, WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(s.pd));
        return FALSE;
    }
    PrintDialog* sp = StateOf(dialog);
    if (sp == nullptr)
        return FALSE;
    PrintDialog& s = *sp;
    if (msg == WM_NCDESTROY) {
        // The state belongs to PrintDlg's stack frame, so the window gives up its pointer while
        // being destroyed.
        RemoveProp(dialog, kStateProp);
        return FALSE;
    }
    if (s.hook != nullptr) {
        // A nonzero result means the hook has dealt with the message, and the handling below is
        // skipped, OK and Cancel included.
        if (INT_PTR r = static_cast<INT_PTR>(s.hook(dialog, msg, wParam, lParam)))
            return r;
        // The hook may have destroyed the dialog, after which its controls must not be touched.
        if (!IsWindow(dialog))
            return TRUE;
    }
    if (msg != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK: OnOk(s); return TRUE;
    // chosen stays false, which makes PrintDlg return FALSE.
    case IDCANCEL: s.done = true; return TRUE;
    case cmb1:
        // Only Print Setup has a paper list to update.
        if (s.setup && HIWORD(wParam) == CBN_SELCHANGE)
            ShowPrinterPaper(s);
        return TRUE;
    case pshHelp:
        if (s.pd->hwndOwner != nullptr)
            SendMessage(s.pd->hwndOwner, s.help, reinterpret_cast<WPARAM>(dialog), reinterpret_cast<LPARAM>(s.pd));
        return TRUE;
    case edt1:
    case edt2:
        // Typing a page number chooses the page range.
        if (HIWORD(wParam) == EN_CHANGE && GetFocus() == reinterpret_cast<HWND>(lParam) &&
            IsWindowEnabled(GetDlgItem(dialog, rad3)))
            CheckRadioButton(dialog, rad1, rad3, rad3);
        return TRUE;
    default: return FALSE;
    }
}

// The order of the items is the tab order, and a label's mnemonic moves to the control after it,
// so each static stands directly before its field. OnOk and InitialisePrint find the controls by
// these ids.
DialogTemplate PrintTemplate()
{
    TemplateBuilder b("Print", 230, 132, DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    b.Static(stc1, "&Name:", 7, 9, 30, 8);
    b.Add("COMBOBOX", cmb4, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 40, 7, 183, 80);
    b.Button(chx1, "Print to fi&le", BS_AUTOCHECKBOX, 7, 25, 80, 10);
    b.Button(rad1, "&All", BS_AUTORADIOBUTTON | WS_GROUP, 13, 52, 60, 10);
    b.Button(rad3, "Pa&ges", BS_AUTORADIOBUTTON, 13, 66, 35, 10);
    // Only the first radio button keeps its tab stop at the start; the arrow keys move within the
    // group that WS_GROUP on rad1 opens and WS_GROUP on edt1 closes.
    b.Template().items.back().style &= ~WS_TABSTOP;
    b.Button(rad2, "&Selection", BS_AUTORADIOBUTTON, 13, 80, 60, 10);
    b.Template().items.back().style &= ~WS_TABSTOP;
    b.Static(stc2, "&from:", 50, 67, 18, 8);
    b.Add("EDIT", edt1, "", ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 68, 65, 18, 12);
    b.Static(stc3, "&to:", 89, 67, 10, 8);
    b.Add("EDIT", edt2, "", ES_NUMBER | WS_BORDER | WS_TABSTOP, 100, 65, 18, 12);
    b.Static(stc5, "Number of &copies:", 130, 52, 62, 8);
    b.Add("EDIT", edt3, "", ES_NUMBER | WS_BORDER | WS_TABSTOP, 194, 50, 24, 12);
    b.Button(chx2, "C&ollate", BS_AUTOCHECKBOX, 130, 70, 60, 10);
    b.Button(pshHelp, "&Help", BS_PUSHBUTTON, 66, 112, 50, 14);
    b.Button(IDOK, "OK", BS_DEFPUSHBUTTON, 120, 112, 50, 14);
    b.Button(IDCANCEL, "Cancel", BS_PUSHBUTTON, 174, 112, 50, 14);
    b.Add("BUTTON", grp1, "Print range", BS_GROUPBOX, 7, 40, 115, 66);
    b.Add("BUTTON", grp2, "Copies", BS_GROUPBOX, 124, 40, 99, 66);
    return b.Template();
}

// Uses cmb1 for the printers where the Print dialog uses cmb4, and rad1 and rad2 for the
// orientation instead of the page choice, so code reading these ids has to check setup first.
DialogTemplate SetupTemplate()
{
    TemplateBuilder b("Print Setup", 220, 96, DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    b.Static(stc1, "&Name:", 7, 9, 30, 8);
    b.Add("COMBOBOX", cmb1, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 40, 7, 173, 80);
    b.Static(stc2, "Si&ze:", 13, 40, 24, 8);
    b.Add("COMBOBOX", cmb2, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 40, 38, 70, 60);
    b.Button(rad1, "P&ortrait", BS_AUTORADIOBUTTON | WS_GROUP, 130, 38, 70, 10);
    b.Button(rad2, "L&andscape", BS_AUTORADIOBUTTON, 130, 52, 70, 10);
    b.Template().items.back().style &= ~WS_TABSTOP;
    b.Button(pshHelp, "&Help", BS_PUSHBUTTON, 56, 76, 50, 14);
    b.Button(IDOK, "OK", BS_DEFPUSHBUTTON, 110, 76, 50, 14);
    b.Button(IDCANCEL, "Cancel", BS_PUSHBUTTON, 164, 76, 50, 14);
    b.Add("BUTTON", grp1, "Paper", BS_GROUPBOX, 7, 26, 110, 44);
    b.Add("BUTTON", grp2, "Orientation", BS_GROUPBOX, 122, 26, 91, 44);
    return b.Template();
}

} // namespace

} // namespace vl::platform::commdlg

using namespace vl::platform;
using namespace vl::platform::commdlg;

BOOL PrintDlg(PRINTDLG* pd)
{
    // Clears what an earlier call left behind, so a code found afterwards belongs to this call.
    SetExtendedError(0);
    if (pd == nullptr || (pd->lStructSize != sizeof(PRINTDLG) && pd->lStructSize != PRINTDLG_CLASSIC_SIZE)) {
        SetExtendedError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    bool setup = (pd->Flags & PD_PRINTSETUP) != 0;
    if (pd->Flags & PD_RETURNDEFAULT) {
        // Only with empty handles: the answer is the default printer.
        if (pd->hDevMode != nullptr || pd->hDevNames != nullptr) {
            SetExtendedError(PDERR_RETDEFFAILURE);
            return FALSE;
        }
        // Paper 0 and portrait come from the defaults, so the answer carries the printer's own
        // paper size. No dialog state, hook or template is involved.
        Settings s;
        s.printer = DefaultPrinterDevice();
        s.copies = 1;
        return StoreAnswer(*pd, s) ? TRUE : FALSE;
    }
    PrintDialog s;
    s.pd = pd;
    s.setup = setup;
    // Refreshed before the list is copied, and before StartingSettings looks up the caller's
    // printer.
    print::RefreshPrinterList();
    s.printers = PrinterDevices();
    s.settings = StartingSettings(*pd);
    s.help = RegisterWindowMessage(HELPMSGSTRING);
    DWORD hookFlag = setup ? PD_ENABLESETUPHOOK : PD_ENABLEPRINTHOOK;
    if (pd->Flags & hookFlag) {
        // Print and Print Setup have separate hooks and flags; a flag set without its function
        // ends the call before a window exists.
        s.hook = setup ? pd->lpfnSetupHook : pd->lpfnPrintHook;
        if (s.hook == nullptr) {
            SetExtendedError(CDERR_NOHOOK);
            return FALSE;
        }
    }
    // Templates given as a memory handle are refused; those named in the caller's module are
    // loaded below.
    if (pd->Flags & (setup ? PD_ENABLESETUPTEMPLATEHANDLE : PD_ENABLEPRINTTEMPLATEHANDLE)) {
        SetExtendedError(CDERR_NOTEMPLATE);
        return FALSE;
    }
    DialogTemplate t;
    if (pd->Flags & (setup ? PD_ENABLESETUPTEMPLATE : PD_ENABLEPRINTTEMPLATE)) {
        if (!LoadCallerTemplate(pd->hInstance, setup ? pd->lpSetupTemplateName : pd->lpPrintTemplateName, &t))
            return FALSE;
    } else {
        t = setup ? SetupTemplate() : PrintTemplate();
    }
    if (!RunCommonDialog(pd->hInstance, t, pd->hwndOwner, PrintProc, reinterpret_cast<LPARAM>(&s), &s.done)) {
        // A more specific error that is already recorded is kept; the general one only fills the
        // gap.
        if (CommDlgExtendedError() == 0)
            SetExtendedError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    return s.chosen ? TRUE : FALSE;
}
