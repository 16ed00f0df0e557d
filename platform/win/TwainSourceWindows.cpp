/*
 * Builds and runs three small windows around a scanner source: a modeless settings dialog, a modal
 * pick list and a progress window with Cancel. The settings dialog copies the source's mode,
 * resolution and frame into its controls, and on Scan sends them back, rereads what the source
 * took and only then asks for the scan. The pick list hands its row index back through the dialog
 * result. The progress window shares three file-level variables with its pump function, so it must
 * be created before the pump is called and destroyed when the transfer ends, and one such window
 * can be in use at a time.
 */
#include "platform/win/TwainSourceWindows.h"

#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Presenter.h"
#include "platform/win/commdlg/CommonDialogCore.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace vl::platform::twain {

namespace {

using commdlg::TemplateBuilder;

// Returns string literals, so the pointer stays valid after the call. Types without a case share
// the text "Other"; the combo rows stay distinct because each keeps its number as item data.
const char* PixelTypeName(TW_UINT16 type)
{
    switch (type) {
    case TWPT_BW: return "Black and white";
    case TWPT_GRAY: return "Gray";
    case TWPT_RGB: return "Color";
    case TWPT_PALETTE: return "Palette";
    case TWPT_CMY: return "CMY";
    default: return "Other";
    }
}

std::string ItemText(HWND dialog, int id)
{
    // Zeroed first, so a read that writes nothing gives an empty string. Text beyond 63 characters
    // is cut.
    char text[64] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// Both the filling of the area fields and the test for edits go through this one format. If they
// differed, untouched fields would look edited.
std::string NumberText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

void SetNumberText(HWND dialog, int id, double value)
{
    SetDlgItemText(dialog, id, NumberText(value).c_str());
}

// The area fields show the frame rounded; one still showing its own value
// has not been edited.
bool AreaEdited(HWND dialog, const FrameInches& shown)
{
    // Texts are compared, not numbers. A left edge of 0.1968 is shown as "0.20" and still matches
    // "0.20", while a typed "0.2" counts as an edit.
    const std::pair<int, double> fields[] = {{kSourceLeftEdit, shown.left},
                                             {kSourceTopEdit, shown.top},
                                             {kSourceRightEdit, shown.right},
                                             {kSourceBottomEdit, shown.bottom}};
    for (const auto& [id, value] : fields)
        if (ItemText(dialog, id) != NumberText(value))
            return true;
    return false;
}

// Reads a number from an edit; false when the text is none.
bool ItemNumber(HWND dialog, int id, double* value)
{
    std::string text = ItemText(dialog, id);
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // The end pointer must reach the terminator, so "8.5in" is refused. An empty text also ends
    // there, which is why it is tested separately. The value is overwritten even when the answer
    // is false.
    return !text.empty() && end != nullptr && *end == '\0';
}

// Shows the settings in force: the mode, the resolution and the area.
void ShowSourceSettings(HWND dialog, DataSource* source)
{
    // The combo must already hold its rows, since the current mode is looked up among them by item
    // data. If no row matches, the selection stays as it was.
    TW_UINT16 condition = 0;
    CapabilityValue type;
    HWND combo = GetDlgItem(dialog, kSourceModeCombo);
    if (source->GetCapability(ICAP_PIXELTYPE, &type, &condition) != TWRC_FAILURE) {
        const LRESULT count = SendMessage(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i)
            if (static_cast<TW_UINT32>(SendMessage(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == type.Current())
                SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    }
    CapabilityValue dpi;
    // The item carries the resolution as a packed 16.16 number. Adding 0.5 before the cast rounds
    // to the nearest whole dpi: 299.6 becomes 300.1 and is shown as 300.
    if (source->GetCapability(ICAP_XRESOLUTION, &dpi, &condition) != TWRC_FAILURE)
        SetDlgItemInt(dialog, kSourceResolutionEdit,
                      static_cast<UINT>(Fix32ToFloat(ItemToFix32(dpi.Current())) + 0.5), FALSE);
    FrameInches f = source->Frame(false);
    SetNumberText(dialog, kSourceLeftEdit, f.left);
    SetNumberText(dialog, kSourceTopEdit, f.top);
    SetNumberText(dialog, kSourceRightEdit, f.right);
    SetNumberText(dialog, kSourceBottomEdit, f.bottom);
}

void FillSourceDialog(HWND dialog)
{
    // With no open source the dialog still appears, but its fields stay empty.
    DataSource* source = OpenDataSource();
    if (source == nullptr)
        return;
    TW_UINT16 condition = 0;
    CapabilityValue types;
    HWND combo = GetDlgItem(dialog, kSourceModeCombo);
    if (source->GetCapability(ICAP_PIXELTYPE, &types, &condition) != TWRC_FAILURE) {
        // A range is not expanded into rows; its current value becomes the single choice.
        std::vector<TW_UINT32> items = types.conType == TWON_RANGE ? std::vector<TW_UINT32>{types.Current()} : types.items;
        for (TW_UINT32 t : items) {
            LRESULT at = SendMessage(combo, CB_ADDSTRING, 0,
                                     reinterpret_cast<LPARAM>(PixelTypeName(static_cast<TW_UINT16>(t))));
            // The number goes to the row index that the insertion returned, so text and number
            // stay together. Reading the selection later depends on this item data, not on the row
            // order.
            SendMessage(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(t));
        }
    }
    // Comes after the rows are added, because it selects one of them.
    ShowSourceSettings(dialog, source);
}

// Hands the dialog's settings to the source; what it refuses stays as it
// was, and the dialog then shows what the scan uses.
void ApplySourceDialog(HWND dialog)
{
    DataSource* source = OpenDataSource();
    if (source == nullptr)
        return;
    // Read before mode and resolution are sent. The fields were filled from this frame, and the
    // source may change its frame in answer to the new settings.
    const FrameInches shown = source->Frame(false);
    TW_UINT16 condition = 0;
    HWND combo = GetDlgItem(dialog, kSourceModeCombo);
    LRESULT sel = SendMessage(combo, CB_GETCURSEL, 0, 0);
    // No selection gives -1, and the mode is then left alone.
    if (sel >= 0) {
        auto type = static_cast<TW_UINT32>(SendMessage(combo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
        source->SetCapability(ICAP_PIXELTYPE, TWTY_UINT16, type, &condition);
    }
    BOOL ok = FALSE;
    UINT dpi = GetDlgItemInt(dialog, kSourceResolutionEdit, &ok, FALSE);
    // An empty field clears ok, and zero is no usable resolution; either way the source keeps its
    // own. Otherwise one value serves both axes.
    if (ok && dpi > 0) {
        TW_UINT32 item = Fix32ToItem(FloatToFix32(dpi));
        source->SetCapability(ICAP_XRESOLUTION, TWTY_FIX32, item, &condition);
        source->SetCapability(ICAP_YRESOLUTION, TWTY_FIX32, item, &condition);
    }
    // Setting the rounded frame back would move the device's own edges.
    FrameInches f;
    // One field that is not a number stops the chain, so the area is sent whole or not at all.
    if (AreaEdited(dialog, shown) && ItemNumber(dialog, kSourceLeftEdit, &f.left) &&
        ItemNumber(dialog, kSourceTopEdit, &f.top) && ItemNumber(dialog, kSourceRightEdit, &f.right) &&
        ItemNumber(dialog, kSourceBottomEdit, &f.bottom))
        source->SetFrame(f, &condition);
    ShowSourceSettings(dialog, source);
}

// Closing is passed to the manager through SourceDialogClose; this procedure does not destroy the
// window itself. The close box, the Close button and Escape all take that path.
INT_PTR SourceDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_INITDIALOG) {
        FillSourceDialog(dialog);
        return TRUE;
    }
    if (msg == WM_CLOSE) {
        SourceDialogClose();
        return TRUE;
    }
    if (msg != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wParam)) {
    case kSourceScanButton:
    case IDOK:
        // The settings must reach the source before the transfer is announced, or the scan would
        // run with the previous ones.
        ApplySourceDialog(dialog);
        SourceDialogScan();
        return TRUE;
    case kSourceCloseButton:
    case IDCANCEL: SourceDialogClose(); return TRUE;
    default: return FALSE;
    }
}

// Start data for SourceListProc. It borrows the caller's names and lives on the stack of
// RunSourceList, which works because the modal call returns only after the dialog has ended.
struct SourceList {
    const std::vector<std::string>* names;
    int initial;
};

INT_PTR SourceListProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        const auto* list = reinterpret_cast<const SourceList*>(lParam);
        HWND box = GetDlgItem(dialog, kSourceListBox);
        for (const std::string& name : *list->names)
            SendMessage(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        // The list box has no sort style, so row i is names[i] and the index can be used directly
        // in both directions.
        SendMessage(box, LB_SETCURSEL, static_cast<WPARAM>(list->initial), 0);
        return TRUE;
    }
    if (msg != WM_COMMAND)
        return FALSE;
    int id = LOWORD(wParam);
    // A double click on a row counts as Select. The control identifier is checked too, since
    // notification codes have meaning only together with their control.
    if (id == IDOK || (id == kSourceListBox && HIWORD(wParam) == LBN_DBLCLK)) {
        LRESULT sel = SendDlgItemMessage(dialog, kSourceListBox, LB_GETCURSEL, 0, 0);
        EndDialog(dialog, sel >= 0 ? sel : -1);
        return TRUE;
    }
    if (id == IDCANCEL) {
        EndDialog(dialog, -1);
        return TRUE;
    }
    return FALSE;
}

// Set by ProgressProc or a quit signal and read by PumpTransferProgress. It stays set until the
// window is destroyed or a new one is created.
bool g_progressCancelled = false;
long g_progressRange = 100;
// The row count last sent to the bar, from which the next step is measured.
long g_progressShown = 0;

// Cancel only raises the flag. The window stays until the transfer code has seen the answer of the
// pump and calls DestroyTransferProgress.
INT_PTR ProgressProc(HWND, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_INITDIALOG)
        return TRUE;
    if ((msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || msg == WM_CLOSE) {
        g_progressCancelled = true;
        return TRUE;
    }
    return FALSE;
}

} // namespace

// Positions and sizes are dialog units, not pixels. Each label comes directly before its control,
// because its Alt key moves the focus to the next control that can take it; the order of the calls
// is also the Tab order.
HWND CreateSourceDialog(HWND owner, const std::string& productName)
{
    TemplateBuilder b(productName.c_str(), 196, 118, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
    b.Static(-1, "&Mode:", 7, 9, 50, 8);
    // The height of 60 includes the list when dropped down.
    b.Add("COMBOBOX", kSourceModeCombo, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 64, 7, 120, 60);
    b.Static(-1, "&Resolution (dpi):", 7, 27, 56, 8);
    // Digits only, which suits the unsigned read in ApplySourceDialog. The area fields lack this
    // style because they need a decimal point.
    b.Add("EDIT", kSourceResolutionEdit, "", ES_NUMBER | WS_BORDER | WS_TABSTOP, 64, 25, 40, 12);
    b.Add("BUTTON", -1, "Area (inches)", BS_GROUPBOX, 7, 42, 182, 46);
    b.Static(-1, "&Left:", 13, 56, 22, 8);
    b.Add("EDIT", kSourceLeftEdit, "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 36, 54, 40, 12);
    b.Static(-1, "&Top:", 98, 56, 22, 8);
    b.Add("EDIT", kSourceTopEdit, "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 122, 54, 40, 12);
    b.Static(-1, "R&ight:", 13, 72, 22, 8);
    b.Add("EDIT", kSourceRightEdit, "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 36, 70, 40, 12);
    b.Static(-1, "&Bottom:", 98, 72, 24, 8);
    b.Add("EDIT", kSourceBottomEdit, "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 122, 70, 40, 12);
    b.Button(kSourceScanButton, "&Scan", BS_DEFPUSHBUTTON, 80, 96, 50, 14);
    b.Button(kSourceCloseButton, "&Close", BS_PUSHBUTTON, 136, 96, 50, 14);
    return CreateDialogIndirectParam(nullptr, &b.Template(), owner, SourceDialogProc, 0);
}

int RunSourceList(HWND owner, const std::vector<std::string>& names, int initial)
{
    TemplateBuilder b("Select Source", 186, 112, DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    b.Static(-1, "&Sources:", 7, 7, 100, 8);
    b.Add("LISTBOX", kSourceListBox, "", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 7, 18, 172, 66);
    b.Button(IDOK, "Select", BS_DEFPUSHBUTTON, 73, 91, 50, 14);
    b.Button(IDCANCEL, "Cancel", BS_PUSHBUTTON, 129, 91, 50, 14);
    SourceList list{&names, initial};
    INT_PTR chosen = DialogBoxIndirectParam(nullptr, &b.Template(), owner, SourceListProc,
                                            reinterpret_cast<LPARAM>(&list));
    // Cancel and a failed dialog both end as -1. With three names, 0 to 2 pass.
    return chosen >= 0 && chosen < static_cast<INT_PTR>(names.size()) ? static_cast<int>(chosen) : -1;
}

HWND CreateTransferProgress(HWND owner, long rows)
{
    // Registers the progress bar class; without it the dialog could not create that control.
    InitCommonControls();
    TemplateBuilder b("Scanning", 160, 50, DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_VISIBLE);
    b.Add(PROGRESS_CLASS, kTransferProgressBar, "", WS_BORDER, 7, 8, 146, 10);
    b.Button(IDCANCEL, "Cancel", BS_PUSHBUTTON, 55, 28, 50, 14);
    g_progressCancelled = false;
    // The range is also used to derive the step, so an unknown count is replaced by 100, which
    // gives steps of one row.
    g_progressRange = rows > 0 ? rows : 100;
    g_progressShown = 0;
    HWND progress = CreateDialogIndirectParam(nullptr, &b.Template(), owner, ProgressProc, 0);
    if (progress != nullptr)
        SendDlgItemMessage(progress, kTransferProgressBar, PBM_SETRANGE32, 0, g_progressRange);
    return progress;
}

bool PumpTransferProgress(HWND progress, long rowsDone)
{
    // The bar moves in steps of a hundredth, not with every read.
    if (rowsDone - g_progressShown >= g_progressRange / 100 || rowsDone < g_progressShown) {
        // With 3300 rows the step is 33: 32 rows leave the bar alone and 33 move it. Below 100
        // rows the step is 0 and every call updates. A count lower than the last one moves the bar
        // back at once.
        g_progressShown = rowsDone;
        SendDlgItemMessage(progress, kTransferProgressBar, PBM_SETPOS, static_cast<WPARAM>(rowsDone), 0);
    }
    // The scan reads without the message loop: the display's clicks and
    // keys come into the queue, and the window is shown, only from here.
    vl::platform::PresentDuringWork();
    MSG msg;
    // Only messages of the progress window and its children are taken; those of other windows stay
    // queued. The handle must be a real window, as null would widen the filter. The loop stops as
    // soon as Cancel is seen.
    while (!g_progressCancelled && PeekMessage(&msg, progress, 0, 0, PM_REMOVE)) {
        // IsDialogMessage also dispatches what it handles, so such a message must not be
        // dispatched a second time.
        if (!IsDialogMessage(progress, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    // A quit signal (the system shutting down) stops the scan as Cancel does.
    if (vl::platform::QuitCancelsModalWindows())
        g_progressCancelled = true;
    return g_progressCancelled;
}

void DestroyTransferProgress(HWND progress)
{
    DestroyWindow(progress);
    // Cleared after the destruction, so that nothing set on the way out carries over to the next
    // transfer.
    g_progressCancelled = false;
}

} // namespace vl::platform::twain
