// The dialogs of the escape print path: its Print Setup, its Print dialog
// with the PostScript choices, and the PostScript options.
#include "output/EscapePrintPath.h"

#include "imaging/image/ImageDescriptor.h"
#include "output/OutputServices.h"
#include "output/PrintDialogs.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Memory.h"
#include "platform/win/Printing.h"
#include "platform/win/User.h"
#include "prefs/OutputSettings.h"
#include "prefs/PreferencesBlock.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/Status.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Width of the kOptionsFirstMarkBox run and of both postScriptOptions loops. The next item id,
// 1326, starts the radio group, so a seventh switch would read a radio button as a check box.
constexpr int kMarkSwitches = 6;
constexpr int kFrameChoices = 4;

// The escape path's own printer: its device mode and names.
PRINTDLG g_escapeDialog{};
// False means the record's contents are stale. The next EscapeDialogRecord call zeroes it before
// anyone reads it.
bool g_escapeDialogReady = false;

// What the Print dialog's hook was opened for, and what it kept.
bool g_hookPostScript = false;
// The hook reads depth, type and g_hookPostScript at WM_INITDIALOG, so RunEscapePrint must fill
// them before it opens the dialog.
int g_hookDepth = 24;
int g_hookType = 0;
// 0 while nothing is chosen, otherwise 129..133. RunEscapePrint clears it before each dialog, so a
// cancelled one leaves no earlier choice behind.
int16_t g_chosenKind = 0;
char g_chosenText[kPostScriptTextLimit + 1] = "";

// The button callbacks take no arguments, so they reach the open options dialog through this
// reference. It can describe only one options dialog at a time.
WindowRef g_optionsRef = kNoWindowRef;

// Print Setup, Print and the options dialog share this one record. Its hDevMode and hDevNames
// handles last between calls, so a printer picked in one dialog is the starting printer of the
// next. Callers set owner, flags and templates afresh on each use.
PRINTDLG& EscapeDialogRecord()
{
    if (!g_escapeDialogReady) {
        g_escapeDialog = PRINTDLG{};
        g_escapeDialog.lStructSize = sizeof(PRINTDLG);
        g_escapeDialogReady = true;
    }
    return g_escapeDialog;
}

// One of the three names of the record's DEVNAMES block; empty without one.
std::string DeviceName(const PRINTDLG& pd, bool driver)
{
    // Without a DEVNAMES block no printer is known yet. The empty result then simply fails the
    // PSCRIPT comparison.
    if (pd.hDevNames == nullptr)
        return "";
    const auto* names = static_cast<const char*>(GlobalLock(pd.hDevNames));
    if (names == nullptr)
        return "";
    DEVNAMES offsets;
    std::memcpy(&offsets, names, sizeof offsets);
    // The offsets count characters from the start of the block, so they are added to its base. The
    // text is copied into the string before the unlock, after which the pointer may no longer be
    // used.
    std::string name = names + (driver ? offsets.wDriverOffset : offsets.wDeviceOffset);
    GlobalUnlock(pd.hDevNames);
    return name;
}

// The same case-blind test as in SelectOutputKindForPrinter. The two must agree, or the dialog
// would offer choices that the kind selection then ignores.
bool IsPostScriptDriver(const std::string& driver) { return strcasecmp(driver.c_str(), "PSCRIPT") == 0; }

// The default printer, fetched without a dialog the first time.
bool FetchDefaultPrinter(PRINTDLG& pd)
{
    // A names block marks the printer as known, whether it came from the default or from a dialog,
    // so the user's pick is not overwritten.
    if (pd.hDevNames != nullptr)
        return true;
    // PD_RETURNDEFAULT requires both handles to be null on entry, so a leftover device mode is
    // freed and cleared first.
    if (pd.hDevMode != nullptr)
        GlobalFree(pd.hDevMode);
    pd.hDevMode = nullptr;
    // This flag stays in the record afterwards. A caller that goes on to show a dialog has to
    // assign Flags anew, or no dialog would appear.
    pd.Flags = PD_RETURNDEFAULT;
    return PrintDlg(&pd) != FALSE;
}

// ---- The options dialog -------------------------------------------------------------

void OnOptionsOk()
{
    OutputSettings& out = *GetOutputSettings();
    PreferencesBlock& prefs = *GetPreferences();
    for (int i = 0; i < kMarkSwitches; ++i) {
        const auto* state =
            static_cast<const int32_t*>(GetDialogItemValue(g_optionsRef, static_cast<int16_t>(kOptionsFirstMarkBox + i)));
        // An item without a value counts as switched off.
        const int32_t on = state != nullptr && *state != 0 ? 1 : 0;
        out.postScriptOptions[i] = on;
        prefs.postScriptOptions[i] = static_cast<uint32_t>(on);
    }
    // The radio group yields the id of the checked button: 1328 becomes 1328 - 1326 = 2. A missing
    // value or an id outside 1326..1329 leaves the stored choice as it was.
    const auto* chosen = static_cast<const int16_t*>(GetDialogItemValue(g_optionsRef, kOptionsFirstChoice));
    if (chosen != nullptr && *chosen >= kOptionsFirstChoice && *chosen < kOptionsFirstChoice + kFrameChoices)
        out.postScriptChoice = static_cast<int16_t>(*chosen - kOptionsFirstChoice);
    CloseDialogRecord(g_optionsRef);
}

void OnOptionsCancel() { CloseDialogRecord(g_optionsRef); }
void OnScreenButton() { RunScreenDialog(); }
void OnTransferButton() { RunTransferCurveDialog(); }
void OnBlackButton() { RunPrintOptionsDialog3(); }
void OnInkSetButton() { RunPrintOptionsDialog4(); }

void BindOptionsItems()
{
    const OutputSettings& out = *GetOutputSettings();
    PRINTDLG& pd = EscapeDialogRecord();
    // The result is not needed here: on failure the names block is missing and the device line is
    // left empty.
    FetchDefaultPrinter(pd);
    const std::string device = DeviceName(pd, false);
    BindPushButton(g_optionsRef, IDOK, OnOptionsOk);
    BindPushButton(g_optionsRef, IDCANCEL, OnOptionsCancel);
    BindStaticText(g_optionsRef, kOptionsDeviceItem, device.c_str(), 0, 0);
    for (int i = 0; i < kMarkSwitches; ++i)
        BindCheckBox(g_optionsRef, static_cast<int16_t>(kOptionsFirstMarkBox + i), out.postScriptOptions[i] != 0 ? 1 : 0,
                     nullptr);
    // A stored choice outside 0..3 still has to check a real button, so 7 is held to 3 and selects
    // 1329.
    const int choice = std::clamp<int>(out.postScriptChoice, 0, kFrameChoices - 1);
    BindRadioGroup(g_optionsRef, 0, kOptionsFirstChoice, kOptionsFirstChoice + kFrameChoices - 1,
                   static_cast<int16_t>(kOptionsFirstChoice + choice), nullptr);
    BindPushButton(g_optionsRef, kOptionsScreenButton, OnScreenButton);
    BindPushButton(g_optionsRef, kOptionsTransferButton, OnTransferButton);
    BindPushButton(g_optionsRef, kOptionsBlackButton, OnBlackButton);
    BindPushButton(g_optionsRef, kOptionsInkSetButton, OnInkSetButton);
}

} // namespace

int16_t vl::output::GetPostScriptPrintKind() { return g_chosenKind; }
const char* vl::output::GetPostScriptPrintText() { return g_chosenText; }

// Frees both handles and clears the ready flag instead of nulling the fields; the zeroing on next
// use keeps the freed handles from being used again.
void vl::output::ForgetEscapePrinter()
{
    PRINTDLG& pd = EscapeDialogRecord();
    if (pd.hDevMode != nullptr)
        GlobalFree(pd.hDevMode);
    if (pd.hDevNames != nullptr)
        GlobalFree(pd.hDevNames);
    g_escapeDialogReady = false;
    g_chosenKind = 0;
    g_chosenText[0] = '\0';
}

// Works on the shared record, so the printer accepted here is the one RunEscapePrint opens with.
// FetchDefaultPrinter then finds its names block and does nothing.
int RunEscapePrintSetup(HWND owner)
{
    PRINTDLG& pd = EscapeDialogRecord();
    pd.hwndOwner = owner != nullptr ? owner : GetEngineOwnerWindow();
    pd.hDC = nullptr;
    pd.Flags = PD_PRINTSETUP | PD_ENABLESETUPTEMPLATE | PD_HIDEPRINTTOFILE;
    pd.hInstance = PrintDialogResources();
    pd.lpSetupTemplateName = MAKEINTRESOURCE(kEscapeSetupTemplate);
    // Hold and release are a pair around the modal dialog; nothing between them may return early.
    const EngineWindowsHold hold = HoldEngineWindows();
    const int answer = RunPrintDialogWithRetry(&pd);
    ReleaseEngineWindows(hold);
    return answer == 1 ? 1 : 0;
}

int RunPostScriptOptionsDialog()
{
    return RunKitDialog(&g_optionsRef, kPostScriptOptionsTemplate, BindOptionsItems);
}

// Runs inside the Print dialog. It prepares the items at WM_INITDIALOG and collects the answers at
// IDOK, while the controls still exist. A return of 0 lets the dialog carry on with its own
// handling; 1 tells it the message is used up.
UINT_PTR PostScriptPrintHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        const PostScriptChoices choices = PostScriptKindChoices(g_hookPostScript, g_hookDepth, g_hookType);
        // The text item 1299 sits directly before the radio buttons, so one loop shows 1299..1304.
        // Only the buttons are enabled or disabled below.
        for (int id = kPostScriptTextItem; id <= kPostScriptChoiceLast; ++id)
            ShowWindow(GetDlgItem(dialog, id), SW_SHOW);
        ShowWindow(GetDlgItem(dialog, kEscapeSetupButton), SW_SHOW);
        // The product dialog's copies-per-page line and resolution switch
        // share the template and do not apply here.
        ShowWindow(GetDlgItem(dialog, kCopiesPerPageText), SW_HIDE);
        ShowWindow(GetDlgItem(dialog, kOwnResolutionBox), SW_HIDE);
        for (int id = kPostScriptChoiceFirst; id <= kPostScriptChoiceLast; ++id)
            EnableWindow(GetDlgItem(dialog, id), choices.enabled ? TRUE : FALSE);
        // The button is checked even when the group is disabled, and IDOK reads the check mark
        // alone. A 1-bit image on a PostScript printer therefore still yields 1301, which is kind
        // 130.
        CheckRadioButton(dialog, kPostScriptChoiceFirst, kPostScriptChoiceLast, choices.preselected);
        return 0;
    }
    if (message != WM_COMMAND)
        return 0;
    const int id = LOWORD(wParam);
    if (id == kEscapeSetupButton) {
        ReportErrorCode(kStatusEscapeSetupRefused, 0);
        return 1;
    }
    // Returning 0 after this block matters: the dialog must process OK itself to close and fill in
    // the record.
    if (id == IDOK) {
        g_chosenKind = 0;
        for (int choice = kPostScriptChoiceFirst; choice <= kPostScriptChoiceLast; ++choice)
            if (IsDlgButtonChecked(dialog, choice) == BST_CHECKED)
                g_chosenKind = PostScriptKindOfChoice(choice);
        g_chosenText[0] = '\0';
        // The size passed includes the terminating null, hence the limit plus one.
        GetDlgItemText(dialog, kPostScriptTextItem, g_chosenText, kPostScriptTextLimit + 1);
    }
    return 0;
}

// Takes the job from printer choice to finished output. It primes the hook, runs the dialog, then
// passes the DC to PrintImageThroughEscapes. A cancelled dialog gives the positive 1, which keeps
// it apart from the negative failures.
int16_t RunEscapePrint(HWND owner, ImageDescriptorRecord* image, const char* outputFile)
{
    if (image == nullptr)
        return kStatusPrintDialogFailed;
    PRINTDLG& pd = EscapeDialogRecord();
    if (!FetchDefaultPrinter(pd)) {
        ReportErrorCode(kStatusPrintDialogFailed, 0);
        return kStatusPrintDialogFailed;
    }
    g_hookPostScript = IsPostScriptDriver(DeviceName(pd, true));
    g_hookDepth = image->depth;
    g_hookType = image->type;
    g_chosenKind = 0;
    pd.hwndOwner = owner != nullptr ? owner : GetEngineOwnerWindow();
    pd.hDC = nullptr;
    // PD_RETURNDC asks for a DC of the chosen printer, which this function then owns and must
    // delete.
    pd.Flags = PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIES | PD_HIDEPRINTTOFILE | PD_RETURNDC |
               PD_ENABLEPRINTHOOK | PD_ENABLEPRINTTEMPLATE;
    pd.hInstance = PrintDialogResources();
    pd.lpPrintTemplateName = MAKEINTRESOURCE(kEscapePrintTemplate);
    pd.lpfnPrintHook = PostScriptPrintHookProc;
    const EngineWindowsHold hold = HoldEngineWindows();
    const int answer = RunPrintDialogWithRetry(&pd);
    ReleaseEngineWindows(hold);
    if (answer == 0)
        return 1;
    if (answer != 1 || pd.hDC == nullptr)
        return kStatusPrintDialogFailed;
    HDC dc = pd.hDC;
    // The DC is taken out of the record so that the long-lived record does not keep a handle that
    // is deleted below.
    pd.hDC = nullptr;
    // The driver name is read again because the user may have switched printers in the dialog;
    // g_hookPostScript describes only the one it opened with.
    int16_t kind = SelectOutputKindForPrinter(DeviceName(pd, true).c_str(), dc, image->depth);
    // The dialog's kind refines only the general PostScript kind 128. For other printers it is
    // ignored, even though a button was checked.
    if (kind == kOutputKindPostScript && g_chosenKind != 0)
        kind = g_chosenKind;
    const int16_t status = PrintImageThroughEscapes(dc, image, kind, GetApplicationName(), outputFile);
    DeleteDC(dc);
    // kStatusAlreadyReported also covers a cancelled job, so the user gets no error box for it.
    if (status < 0 && status != kStatusAlreadyReported)
        ReportErrorCode(status, 0);
    return status;
}
