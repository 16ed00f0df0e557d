/*
 * Runs the Windows print dialogs on a PRINTDLG record, with hooks that centre them and handle the
 * product's own controls. RunPrintSetupDialog and RunProductPrintDialog fill the record, and
 * RunPrintDialogWithRetry shows the dialog and sorts OK from Cancel and failure. The product
 * dialog talks to its hook through file-level variables, which must be set before the dialog
 * opens. The check box state comes back the same way and becomes the job's resolution mode, while
 * Print Setup hands the returned DC to AdoptChosenPrinter.
 */
#include "output/PrintDialogs.h"

#include "output/OutputServices.h"
#include "output/PrintJob.h"
#include "platform/framework/Module.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Memory.h"
#include "platform/win/User.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"
#include "services/HelpContext.h"
#include "services/WindowHelpers.h"

#include <cstring>
#include <string>

namespace {

// The product dialog's state: its kept check box, and the job it runs for.
int32_t g_ownResolution = 0;
int g_productKind = 0;
int16_t g_copiesPerPage = 1;

void FreeDeviceBlocks(PRINTDLG* pd)
{
    if (pd->hDevMode != nullptr)
        GlobalFree(pd->hDevMode);
    if (pd->hDevNames != nullptr)
        GlobalFree(pd->hDevNames);
    // Null handles make PrintDlg start from the default printer; the freed ones must not reach it
    // again.
    pd->hDevMode = pd->hDevNames = nullptr;
}

} // namespace

HINSTANCE PrintDialogResources()
{
    HINSTANCE library = GetDialogKitInstance();
    return library != nullptr ? library : AfxGetResourceHandle();
}

int32_t vl::output::GetOwnResolutionFlag() { return g_ownResolution; }
void vl::output::SetOwnResolutionFlag(int32_t flag) { g_ownResolution = flag; }

int RunPrintDialogWithRetry(PRINTDLG* pd)
{
    if (PrintDlg(pd))
        return 1;
    // PrintDlg returns FALSE for Cancel as well as for errors. An extended error of 0 means
    // Cancel, which needs neither a retry nor a message.
    if (CommDlgExtendedError() == 0)
        return 0;
    // The device blocks may name a printer that is gone: try once more on
    // the default printer.
    FreeDeviceBlocks(pd);
    if (PrintDlg(pd))
        return 1;
    if (CommDlgExtendedError() == 0)
        return 0;
    ReportErrorCode(kStatusPrintDialogFailed, 0);
    return kStatusPrintDialogFailed;
}

UINT_PTR PrintSetupHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        CenterDialogWindow(dialog);
    } else if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        if (id == pshHelp || id == IDHELP)
            ShowHelpForContext(kPrintSetupHelpTopic);
    }
    // Zero lets the standard dialog process the message too, so its own buttons keep working.
    return 0;
}

UINT_PTR ProductPrintHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        CenterDialogWindow(dialog);
        CheckDlgButton(dialog, kOwnResolutionBox, g_ownResolution ? BST_CHECKED : BST_UNCHECKED);
        ShowWindow(GetDlgItem(dialog, kOwnResolutionBox), g_productKind == kPrintKindPhotoPage ? SW_SHOW : SW_HIDE);
        char format[256] = "";
        // The control's own text serves as the format: it is read, filled with the number of
        // copies and put back.
        GetDlgItemText(dialog, kCopiesPerPageText, format, sizeof format);
        SetDlgItemText(dialog, kCopiesPerPageText, FormatResourceText(format, nullptr, g_copiesPerPage).c_str());
        // The page range and print-to-file controls do not apply; the group
        // box that frames the range goes with them, so no empty frame is left.
        for (int id : {chx1, stc2, stc3, rad1, rad2, rad3, edt1, edt2, psh2, grp1})
            ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
    } else if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        if (id == kOwnResolutionBox) {
            const bool checked = IsDlgButtonChecked(dialog, kOwnResolutionBox) == BST_CHECKED;
            // Sets the opposite of the state just read, which relies on the template's box not
            // toggling itself.
            CheckDlgButton(dialog, kOwnResolutionBox, checked ? BST_UNCHECKED : BST_CHECKED);
        }
        // Comes after the flip, so the flag takes the new state of the box.
        if (id == kOwnResolutionBox || id == IDOK)
            g_ownResolution = IsDlgButtonChecked(dialog, kOwnResolutionBox) == BST_CHECKED ? 1 : 0;
    }
    return 0;
}

int HasOwnPrintDialog(int kind) { return kind == kPrintKindImage || kind == kPrintKindPhotoPage ? 1 : 0; }

int RunProductPrintDialog(int kind, PrintRequest* job, PRINTDLG* pd)
{
    if (!HasOwnPrintDialog(kind) || pd == nullptr)
        return 0;
    // The record is shared, so hook and template flags from an earlier dialog may still be set.
    // They are cleared before the ones for this dialog go in.
    pd->Flags &= ~(PD_SHOWHELP | PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK | PD_ENABLEPRINTTEMPLATE |
                   PD_ENABLESETUPTEMPLATE | PD_ENABLEPRINTTEMPLATEHANDLE | PD_ENABLESETUPTEMPLATEHANDLE);
    pd->Flags |= PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK | PD_ENABLEPRINTTEMPLATE | PD_RETURNDC;
    pd->hInstance = PrintDialogResources();
    pd->lpfnPrintHook = ProductPrintHookProc;
    pd->lpfnSetupHook = ProductPrintHookProc;
    // The layer reports Windows NT 4, which has the new shell.
    pd->lpPrintTemplateName = MAKEINTRESOURCE(kProductPrintTemplate);
    g_productKind = kind;
    g_copiesPerPage = job != nullptr ? job->copiesPerPage : int16_t{1};

    const EngineWindowsHold hold = HoldEngineWindows();
    const int answer = RunPrintDialogWithRetry(pd);
    ReleaseEngineWindows(hold);
    if (answer != 1)
        return 0;
    // A ticked box gives mode 0, with which PrepareJobLayout sends a photo page at the image's own
    // resolution; mode 3 keeps the one worked out for the printer.
    if (job != nullptr)
        job->resolutionMode = g_ownResolution ? 0 : 3;
    return 1;
}

int RunPrintSetupDialog(HWND owner)
{
    PRINTDLG& pd = GetPrintDialogRecord();
    pd.hwndOwner = owner != nullptr ? owner : GetEngineOwnerWindow();
    pd.hDC = nullptr;
    pd.Flags = PD_PRINTSETUP | PD_RETURNDC | PD_ENABLESETUPHOOK | PD_HIDEPRINTTOFILE;
    pd.lpfnSetupHook = PrintSetupHookProc;
    pd.hInstance = PrintDialogResources();
    const int answer = RunPrintDialogWithRetry(&pd);
    if (answer != 1)
        return 0;
    // The chosen printer is the current one from now on.
    HDC dc = pd.hDC;
    // AdoptChosenPrinter deletes the DC, so the shared record must not go on holding it.
    pd.hDC = nullptr;
    AdoptChosenPrinter(dc);
    return 1;
}
