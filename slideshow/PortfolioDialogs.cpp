/*
 * Runs the two questions of the export. The save dialog is a common file dialog with its own
 * template: DoModal resets its state, OnInitDialog fills in the needed space, and list selections
 * and ShowFolder end in MeasureShownFolder, which rewrites the free-space text only when the mount
 * point changed. The new-folder button steers the list by typing a pattern into the name field.
 * The transition question keeps its state in g_transition, since its callbacks take no arguments,
 * so only one can be open at a time.
 */
#include "slideshow/PortfolioDialogs.h"

#include <cstdio>
#include <cstring>

#include "formats/save/NewFolderDialog.h"
#include "platform/framework/Module.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Drives.h"
#include "platform/win/Files.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "slideshow/PortfolioScript.h"
#include "slideshow/SlideItem.h"
#include "slideshow/SlideShowModel.h"

namespace {

constexpr size_t kPortfolioPathLimit = 4096;

std::string DialogItemString(HWND dialog, int id)
{
    char text[kPortfolioPathLimit] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// Both kinds of slash count: "Trips/show.scr" gives 6, and a bare file name gives 0, so substr
// from here is the file name.
size_t FileNameStart(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? 0 : cut + 1;
}

std::string ParentOf(const std::string& folder)
{
    const size_t cut = folder.find_last_of('/');
    if (cut == std::string::npos)
        return folder;
    return cut == 0 ? std::string("/") : folder.substr(0, cut);
}

} // namespace

// ---- The save dialog ----------------------------------------------------------------

PortfolioExportDialog::PortfolioExportDialog(uint32_t neededBytes, const char* proposedName, CWnd* parent)
    : CFileDialog(FALSE, "SCR", proposedName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  "Portfolio scripts (*.SCR)|*.SCR||", parent),
      needed_(neededBytes), separator_(PortfolioDecimalSeparator())
{
}

INT_PTR PortfolioExportDialog::DoModal()
{
    // The older style: the template is the whole dialog.
    m_ofn.Flags = (m_ofn.Flags & ~OFN_EXPLORER) | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
    m_ofn.lpTemplateName = MAKEINTRESOURCE(kPortfolioDialogTemplate);
    m_ofn.hInstance = AfxGetResourceHandle();
    // What an earlier run measured is forgotten: with the same mount point kept here,
    // MeasureShownFolder would return early and leave the new window's text unset.
    measured_ = false;
    lastMount_.clear();
    return CFileDialog::DoModal();
}

BOOL PortfolioExportDialog::OnInitDialog()
{
    const BOOL answer = CFileDialog::OnInitDialog();
    CenterOverMainWindow(m_hWnd);
    // Rounded up, while the free space is rounded down, so rounding errs toward too little room:
    // 1181763 bytes show as 1.2 Mb here and would show as 1.1 Mb there.
    SetDlgItemText(m_hWnd, kPortfolioNeededText, FormatPortfolioSize(needed_, true, separator_).c_str());
    // The lists open on a folder as if it had been chosen in them.
    MeasureShownFolder();
    return answer;
}

void PortfolioExportDialog::OnLBSelChangedNotify(UINT, UINT, UINT code)
{
    if (code == CD_LBSELCHANGE)
        MeasureShownFolder();
}

const CommandMap* PortfolioExportDialog::GetCommandMap() const
{
    static const CommandMap map = CommandMapBuilder<PortfolioExportDialog>(CFileDialog::GetCommandMap())
                                      .OnCommand(kPortfolioNewFolderButton, &PortfolioExportDialog::OnNewFolder)
                                      .Build();
    return &map;
}

std::string PortfolioExportDialog::FreeSpaceText(const std::string& folder, char separator)
{
    vl::platform::MountPoint mount;
    ULONGLONG free = 0;
    // The free space is asked of the mount point, not of the folder itself. A file system that
    // answers with zero free bytes shows "Unknown" as well, not "0 Kb".
    if (folder.empty() || !vl::platform::FindMountPoint(folder, &mount) ||
        !GetDiskFreeSpaceEx(mount.path.c_str(), &free, nullptr, nullptr) || free == 0)
        return "Unknown";
    return FormatPortfolioSize(free, false, separator);
}

std::string PortfolioExportDialog::ShownFolder() const
{
    char folder[kPortfolioPathLimit] = "";
    // The answer counts the ending zero. It is negative on an error and larger than the buffer
    // when the path does not fit, and both give an empty string.
    const LRESULT n = ::SendMessage(m_hWnd, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
    return n > 0 && static_cast<size_t>(n) <= sizeof folder ? std::string(folder) : std::string();
}

void PortfolioExportDialog::MeasureShownFolder()
{
    if (m_hWnd == nullptr)
        return;
    const std::string folder = ShownFolder();
    vl::platform::MountPoint mount;
    const std::string where = !folder.empty() && vl::platform::FindMountPoint(folder, &mount) ? mount.path : "";
    // An empty lastMount_ can mean that nothing was measured yet or that the last folder had no
    // mount point; measured_ tells the two apart, so the first call writes the text in either
    // case.
    if (measured_ && where == lastMount_)
        return;
    measured_ = true;
    lastMount_ = where;
    SetDlgItemText(m_hWnd, kPortfolioFreeText, FreeSpaceText(folder, separator_).c_str());
}

// The dialog shows the folder as a typed folder name and OK would.
void PortfolioExportDialog::ShowFolder(const std::string& folder)
{
    const std::string typed = DialogItemString(m_hWnd, edt1);
    const std::string pattern = (folder == "/" ? folder : folder + "/") + "*.scr";
    SetDlgItemText(m_hWnd, edt1, pattern.c_str());
    ::SendMessage(m_hWnd, WM_COMMAND, IDOK, 0);
    SetDlgItemText(m_hWnd, edt1, typed.c_str());
    MeasureShownFolder();
}

void PortfolioExportDialog::OnNewFolder()
{
    // The folder part of the typed name is proposed; a pattern proposes
    // nothing, and a folder that exists already is shown from its parent.
    const std::string typed = DialogItemString(m_hWnd, edt1);
    std::string proposal = typed.substr(0, FileNameStart(typed));
    while (proposal.size() > 1 && (proposal.back() == '/' || proposal.back() == '\\'))
        proposal.pop_back();
    if (typed.find_first_of("*?") != std::string::npos)
        proposal.clear();
    std::string parent = ShownFolder();
    if (!proposal.empty()) {
        // With "/home/me" shown, "Trips/Rome/show.scr" proposes "Trips/Rome", tested as
        // "/home/me/Trips/Rome". If that is a folder already, the dialog moves to "/home/me/Trips"
        // and the question opens there without a proposal.
        const std::string existing = proposal[0] == '/' ? proposal : parent + (parent == "/" ? "" : "/") + proposal;
        DWORD attributes = GetFileAttributes(existing.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            proposal.clear();
            parent = ParentOf(existing);
            ShowFolder(parent);
        }
    }
    const std::string made = AskForNewFolder(m_hWnd, parent, proposal);
    ::SetFocus(::GetDlgItem(m_hWnd, edt1));
    if (made.empty())
        return;
    ShowFolder(made);
    // The typed name now names its file in the new folder.
    if (!proposal.empty())
        SetDlgItemText(m_hWnd, edt1, typed.substr(FileNameStart(typed)).c_str());
}

// ---- The transition choice ---------------------------------------------------------

namespace {

struct TransitionRun {
    WindowRef ref = kNoWindowRef;
    std::string question;
    int choice = 0;
};
TransitionRun g_transition;

void OnTransitionOk()
{
    const auto* id = static_cast<const int16_t*>(GetDialogItemValue(g_transition.ref, kPortfolioFirstTransition));
    // The radio group's value is the control id of the chosen button: 1574 becomes 1574 - 1572 + 1
    // = 3. No value, or one outside 1 to 4, counts as the first.
    const int picked = id != nullptr ? *id - kPortfolioFirstTransition + 1 : 1;
    g_transition.choice = picked >= 1 && picked <= 4 ? picked : 1;
    CloseDialogRecord(g_transition.ref);
}

void OnTransitionCancel() { CloseDialogRecord(g_transition.ref); }

void BindTransitionItems()
{
    const WindowRef ref = g_transition.ref;
    BindPushButton(ref, IDOK, OnTransitionOk);
    BindPushButton(ref, IDCANCEL, OnTransitionCancel);
    BindStaticText(ref, kPortfolioTransitionText, g_transition.question.c_str(), 0, 0);
    BindRadioGroup(ref, 0, kPortfolioFirstTransition, kPortfolioLastTransition, kPortfolioFirstTransition, nullptr);
}

} // namespace

int ChoosePortfolioTransition(SlideShowModel& model, int index, int* choice)
{
    // The index counts from 0 and SlideAt from 1. A question that is already open also gives 0,
    // since a second one would overwrite the state its callbacks use.
    SlideItem* slide = model.SlideAt(index + 1);
    if (slide == nullptr || choice == nullptr || g_transition.ref != kNoWindowRef)
        return 0;
    g_transition = TransitionRun{};
    const std::string format = LoadResourceText(kPortfolioTransitionString, 256);
    const std::string name =
        LoadResourceText(kPortfolioTransitionString + static_cast<unsigned>(slide->GetTransition()), 128);
    g_transition.question = FormatResourceText(format.c_str(), name.c_str(), index + 1);
    const WindowRef ref = OpenDialogRecord(0, kPortfolioTransitionTemplate, BindTransitionItems);
    if (ref == kNoWindowRef) {
        g_transition = TransitionRun{};
        return 0;
    }
    // Must be set before the dialog runs, because the OK and Cancel handlers close the record
    // through it.
    g_transition.ref = ref;
    const int16_t result = RunModalDialog(ref, kPortfolioTransitionTemplate);
    if (result == 0)
        CloseDialogRecord(ref);
    const int picked = g_transition.choice;
    g_transition = TransitionRun{};
    if (result != 1 || picked == 0)
        return 0;
    *choice = picked;
    return 1;
}
