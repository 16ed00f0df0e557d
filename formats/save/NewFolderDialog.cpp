/*
 * Runs a modal dialog that makes a folder and gives its path back to the caller. The button
 * callbacks take no arguments, so AskForNewFolder shares g_folderRun with them: parent and
 * proposal go in before the dialog record is opened, and made comes out after the run.
 * OnMakeFolder closes the dialog only once the folder exists, while OnCancelFolder closes it with
 * made still empty.
 */
#include "formats/save/NewFolderDialog.h"

#include "platform/win/Dialogs.h"
#include "platform/win/Files.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"

namespace {

constexpr size_t kFolderNameLimit = 260;
// The runtime's error number of a refused access.
constexpr int kRuntimeAccessDenied = 13;

// The dialog while it runs.
struct NewFolderRun {
    WindowRef ref = kNoWindowRef;
    std::string parent;
    std::string proposal;
    std::string made;
};
NewFolderRun g_folderRun;

std::string WithoutTrailingSeparator(std::string folder)
{
    // Stops at one character, so the root "/" stays as it is.
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

void OnMakeFolder()
{
    char name[kFolderNameLimit] = "";
    GetDialogItemText(g_folderRun.ref, kNewFolderNameField, name, sizeof name);
    // An empty name does nothing: the dialog stays open without a message.
    if (name[0] == '\0')
        return;
    // A name starting with '/' ignores the parent; "Trip" under "/home/me/" gives "/home/me/Trip".
    const std::string path =
        name[0] == '/' ? std::string(name) : WithoutTrailingSeparator(g_folderRun.parent) + "/" + name;
    if (!CreateDirectory(path.c_str(), nullptr)) {
        // The dialog stays for another name.
        const unsigned text = LastRuntimeError() == kRuntimeAccessDenied ? kNewFolderAccessDeniedString : kNewFolderNotMadeString;
        MessageBox(GetDialogWindow(g_folderRun.ref), LoadResourceText(text, 256).c_str(),
                   LoadResourceText(2, 64).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    g_folderRun.made = path;
    CloseDialogRecord(g_folderRun.ref);
}

void OnCancelFolder() { CloseDialogRecord(g_folderRun.ref); }

void BindFolderItems()
{
    BindPushButton(g_folderRun.ref, IDOK, OnMakeFolder);
    BindPushButton(g_folderRun.ref, IDCANCEL, OnCancelFolder);
    BindEditText(g_folderRun.ref, kNewFolderNameField, g_folderRun.proposal.c_str(), nullptr);
}

} // namespace

std::string AskForNewFolder(HWND owner, const std::string& parent, const std::string& proposal)
{
    // g_folderRun serves one dialog at a time, so a call during a run answers empty rather than
    // overwrite its state.
    if (g_folderRun.ref != kNoWindowRef)
        return {};
    g_folderRun = NewFolderRun{};
    g_folderRun.parent = parent;
    g_folderRun.proposal = proposal;
    const WindowRef ref = OpenDialogRecord(0, kNewFolderDialogTemplate, BindFolderItems);
    if (ref == kNoWindowRef) {
        g_folderRun = NewFolderRun{};
        return {};
    }
    g_folderRun.ref = ref;
    // The kit gives the engine windows back when its dialog closes; the
    // file dialog still holds the main window.
    HWND engine = GetEngineOwnerWindow();
    // Both states are noted before the run, because afterwards they could no longer be told from
    // what the closing dialog changed.
    const bool engineHeld = engine != nullptr && !IsWindowEnabled(engine);
    const bool modalUi = IsModalUiActive() != 0;
    if (RunModalDialogOwnedBy(ref, kNewFolderDialogTemplate, owner) == 0)
        CloseDialogRecord(ref);
    if (engineHeld)
        EnableWindow(engine, FALSE);
    if (modalUi)
        BeginModalUi();
    if (owner != nullptr && IsWindow(owner))
        SetActiveWindow(owner);
    // Copied out first, as the reset clears made; the reset also clears ref, which lets the next
    // call through.
    const std::string made = g_folderRun.made;
    g_folderRun = NewFolderRun{};
    return made;
}
