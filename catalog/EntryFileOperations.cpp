// The files behind the selected entries of a contact sheet: rename one,
// move or copy them to another folder, delete them, and make their
// thumbnails again.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/ContactSheetContent.h"
#include "catalog/EntryFileOperations.h"
#include "catalog/EntryFileTransfer.h"
#include "catalog/QueryValues.h"
#include "catalog/ThumbnailListBase.h"
#include "formats/FolderChooser.h"
#include "platform/framework/WinApp.h"
#include "platform/win/UserConstants.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// Holds one folder or one file name with its closing zero. Joined paths are built in std::string,
// so this limit applies to each part and not to the whole path.
constexpr size_t kNameBufferSize = 260;

// The buffer starts out empty, so a load that writes nothing yields an empty string.
std::string ResourceText(UINT id)
{
    char text[1024] = "";
    LoadResourceString(id, text, sizeof text);
    return text;
}

// Adds the '/' that callers count on when they put a file name straight after the folder: "/pics"
// becomes "/pics/". An empty folder stays empty, since a lone '/' would turn the bare name into a
// path in the root folder.
std::string ItemFolder(ContactSheetContent* content, int entry)
{
    char folder[kNameBufferSize] = "";
    content->GetItemFolder(entry, folder, sizeof folder);
    std::string text = folder;
    if (!text.empty() && text.back() != '/')
        text += '/';
    return text;
}

std::string ItemFileName(ContactSheetContent* content, int entry)
{
    char name[kNameBufferSize] = "";
    content->GetItemFileNameText(entry, name, sizeof name);
    return name;
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone: the name is
// taken either way. A failed lstat counts as absent, whatever the reason.
bool Exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// ---- The rename dialog ------------------------------------------------------------

WindowRef g_renameRef = kNoWindowRef;
std::string g_currentName;
// The name typed last; the dialog shows it when it comes back.
std::string g_newName;
// Cleared before each run and set only by OnRenameOk, so Cancel and a dialog that does not open
// both come back as 0.
int g_renameOk = 0;

// Closes the dialog only for a usable name. A refused one leaves the dialog open, with g_newName
// and g_renameOk unchanged.
void OnRenameOk()
{
    char text[kNameBufferSize + 1] = "";
    GetDialogItemText(g_renameRef, kRenameNameEdit, text, sizeof text);
    if (!IsValidFileNameHere(text)) {
        AfxMessageBox(kStringRenameBadName);
        return;
    }
    g_newName = text;
    g_renameOk = 1;
    CloseDialogRecord(g_renameRef);
}

void OnRenameCancel() { CloseDialogRecord(g_renameRef); }

// Puts g_newName into the edit: empty on the first round, the name that failed when
// RenameSelectedEntry comes round again. The limit of 255 matches the longest name
// IsValidFileNameHere accepts.
void BindRenameItems()
{
    BindPushButton(g_renameRef, IDOK, OnRenameOk);
    BindPushButton(g_renameRef, IDCANCEL, OnRenameCancel);
    BindEditText(g_renameRef, kRenameNameEdit, "", nullptr);
    LimitDialogItemText(g_renameRef, kRenameNameEdit, 255);
    SetDialogItemText(g_renameRef, kRenameNameEdit, g_newName.c_str());
    BindStaticText(g_renameRef, kRenameCurrentName, g_currentName.c_str(), 0, 0);
}

int RunRenameDialog()
{
    g_renameOk = 0;
    const WindowRef ref = OpenDialogRecord(0, kRenameTemplate, BindRenameItems);
    if (ref == kNoWindowRef)
        return 0;
    // The binder and both button handlers find the dialog through this global, so it has to be set
    // before the modal run and is cleared after it.
    g_renameRef = ref;
    if (RunModalDialog(ref, kRenameTemplate) == 0)
        CloseDialogRecord(ref);
    g_renameRef = kNoWindowRef;
    return g_renameOk;
}

} // namespace

// ---- Rename ----------------------------------------------------------------------

void ThumbnailListBase::RenameSelectedEntry()
{
    if (content_ == nullptr || selectedCount_ <= 0)
        return;
    // Only the first selected entry is renamed, however many are selected.
    const int entry = selection_[0];
    const std::string folder = ItemFolder(content_, entry);
    g_currentName = ItemFileName(content_, entry);
    g_newName.clear();
    // Goes round until a rename succeeds or the dialog ends without OK. The folder, the current
    // name and g_newName carry over, so the user can correct the name that failed.
    for (;;) {
        if (!RunRenameDialog())
            return;
        const std::string source = folder + g_currentName;
        const std::string target = folder + g_newName;
        // The file is renamed first and never over another file; the entry
        // follows only a rename that took place.
        bool renamed = RenameEntryFile(source.c_str(), target.c_str()) != 0;
        // When the entry does not take the new path, the file is renamed back so that the two
        // agree, and the round counts as failed.
        if (renamed && !content_->SetItemPathText(entry, target.c_str())) {
            RenameEntryFile(target.c_str(), source.c_str());
            renamed = false;
        }
        if (renamed) {
            // Both companions go. The one under the old name has lost its picture, and one under
            // the new name must come from an earlier file, because the rename never replaces an
            // existing picture.
            DropCompanionThumbnail(source.c_str());
            DropCompanionThumbnail(target.c_str());
            break;
        }
        AfxMessageBox(kStringRenameFailed);
    }
    // The new name can change the entry's place in the sort order.
    SortEntries();
    InvalidateView();
}

// ---- Move and copy -----------------------------------------------------------------

namespace {

// The folder the user chose (ending with '/'), or empty when cancelled.
std::string ChooseTargetFolder(const std::string& start, int16_t kind)
{
    char buffer[kNameBufferSize] = "";
    // Copies at most 259 characters into the zeroed buffer, so the last byte stays zero and a
    // longer start folder is cut off.
    std::strncpy(buffer, start.c_str(), sizeof buffer - 1);
    if (BrowseForFolder(buffer, kind) != kFolderChosen)
        return {};
    std::string chosen = buffer;
    // The chooser may end the folder with a name pattern.
    const size_t slash = chosen.rfind('/');
    if (slash != std::string::npos && chosen.find_first_of("*?", slash) != std::string::npos)
        chosen.erase(slash + 1);
    if (!chosen.empty() && chosen.back() != '/')
        chosen += '/';
    return chosen;
}

} // namespace

// Handles the entries one by one, each with its own question and its own failure message, so one
// that fails or is declined does not undo the others. The chooser starts in the folder of the
// first selected entry.
void ThumbnailListBase::TransferSelectedFiles(bool move)
{
    if (content_ == nullptr || selectedCount_ <= 0)
        return;
    // Works on a copy of the selection, so the loop does not depend on selection_ while dialogs
    // are up.
    const std::vector<int16_t> entries(selection_.get(), selection_.get() + selectedCount_);
    const std::string target =
        ChooseTargetFolder(ItemFolder(content_, entries.front()), move ? kFolderKindMove : kFolderKindCopy);
    if (target.empty())
        return;
    // Paired with EndModalUi at the end. The loop leaves by break or continue and never by return,
    // which would skip that call.
    if (move)
        BeginModalUi();
    for (int16_t entry : entries) {
        const std::string name = ItemFileName(content_, entry);
        const std::string source = ItemFolder(content_, entry) + name;
        const std::string destination = target + name;
        // Any answer but Yes skips this entry and goes on with the next. No is the default button.
        if (Exists(destination) &&
            ContactSheetContent::ShowFormattedMessage(kStringDestinationExists, destination.c_str(),
                                                      MB_YESNO | MB_DEFBUTTON2) != IDYES)
            continue;
        // An existing destination is replaced in the same step, so that a
        // failure leaves it as it was.
        const int done = move ? MoveEntryFile(source.c_str(), destination.c_str())
                              : CopyEntryFile(source.c_str(), destination.c_str());
        if (done) {
            // A companion at the destination belongs to the picture just replaced or to an earlier
            // one of that name. After a copy the source keeps its companion, as its picture is
            // still there.
            DropCompanionThumbnail(destination.c_str());
            if (move)
                DropCompanionThumbnail(source.c_str());
        }
        // A moved file's entry follows it, as a renamed one does: the
        // collection keeps the picture, not a path where nothing is.
        if (done && move)
            content_->SetItemPathText(entry, destination.c_str());
        if (done)
            continue;
        // Yes stops the remaining entries; files already transferred stay where they are.
        if (ContactSheetContent::ShowFormattedMessage(move ? kStringMoveFailed : kStringCopyFailed,
                                                      destination.c_str(), MB_YESNO) == IDYES)
            break;
    }
    // Only a move changes entry paths, so a copy needs no rebuilding.
    if (move) {
        RebuildEntryArrays();
        EndModalUi();
    }
}

void ThumbnailListBase::MoveSelectedFiles() { TransferSelectedFiles(true); }

void ThumbnailListBase::CopySelectedFiles() { TransferSelectedFiles(false); }

// ---- Delete ----------------------------------------------------------------------

void ThumbnailListBase::DeleteSelectedFiles()
{
    if (content_ == nullptr || selectedCount_ <= 0)
        return;
    // A copy that can be changed, because the entry numbers still to come are corrected after each
    // deletion.
    std::vector<int16_t> entries(selection_.get(), selection_.get() + selectedCount_);
    int answer = IDNO;
    if (entries.size() == 1) {
        const std::string path = ItemFolder(content_, entries[0]) + ItemFileName(content_, entries[0]);
        answer = ContactSheetContent::ShowFormattedMessage(kStringDeleteOneFile, path.c_str(),
                                                           MB_YESNO | MB_DEFBUTTON2);
    } else {
        char question[1024] = "";
        std::snprintf(question, sizeof question, ResourceText(kStringDeleteFiles).c_str(),
                      static_cast<int>(entries.size()));
        answer = AfxMessageBox(question, MB_YESNO | MB_DEFBUTTON2, kStringDeleteFiles);
    }
    if (answer != IDYES)
        return;
    const int16_t depth = PushProgressStage(1);
    UpdateProgress(kProgressBegin, 0);
    std::vector<std::string> kept;
    const size_t count = entries.size();
    for (size_t i = 0; i < count; ++i) {
        const int16_t entry = entries[i];
        // Read before the deletion, as afterwards the same number may stand for the next entry.
        const std::string path = ItemFolder(content_, entry) + ItemFileName(content_, entry);
        if (!content_->DeleteItemFile(entry)) {
            // The file is still there, and so is its entry.
            kept.push_back(path);
        } else {
            // A deleted entry closes its gap, so higher numbers move down by one. With 2, 5 and 7
            // selected, deleting 2 turns the rest into 4 and 6. The selection need not be in
            // ascending order: lower numbers are left alone.
            for (size_t k = i + 1; k < count; ++k)
                if (entries[k] > entry)
                    --entries[k];
        }
        // Percent of entries handled, whether deleted or kept: with three files it reports 33, 66
        // and 100.
        UpdateProgress(kProgressUpdate, static_cast<int16_t>((i + 1) * 100 / count));
    }
    RebuildEntryArrays();
    InvalidateView();
    UpdateView();
    // The stage closes first, so that this end is the outermost one and
    // takes the window, the wait cursor and a Cancel away with it.
    SetProgressDepth(depth);
    UpdateProgress(kProgressEnd, 0);
    // Failures are gathered and shown in one message after the progress has ended, instead of
    // stopping the run at each file.
    if (!kept.empty()) {
        std::string names;
        for (const std::string& path : kept)
            names += "\n" + path;
        ContactSheetContent::ShowFormattedMessage(kStringFilesNotDeleted, names.c_str(), MB_OK | MB_ICONEXCLAMATION);
    }
}

// ---- Thumbnails ------------------------------------------------------------------

void ThumbnailListBase::RefreshSelectedThumbnails()
{
    if (content_ == nullptr || selectedCount_ <= 0)
        return;
    const std::vector<int16_t> entries(selection_.get(), selection_.get() + selectedCount_);
    // One progress part for each selected entry, including those skipped below because they are
    // not images.
    const int16_t parts = static_cast<int16_t>(entries.size());
    const int16_t depth = PushProgressStage(parts);
    SetProgressTextById(kStringMakingThumbnails);
    UpdateProgress(kProgressBegin, 0);
    for (int16_t i = 0; i < parts; ++i) {
        if (parts > 1)
            SetProgressStageDone(depth, i);
        const int entry = entries[static_cast<size_t>(i)];
        if (!content_->IsItemImage(entry))
            continue;
        // A status of kStatusAlreadyReported ends the run without another message. Other results
        // without a new thumbnail only skip the drawing.
        const int rebuilt = content_->RebuildItemThumbnail(entry);
        if (rebuilt == kStatusAlreadyReported)
            break;
        ShortRect cell;
        // Cells out of view are drawn when they scroll in.
        if (rebuilt > 0 && GetCellRect(entry, &cell)) {
            DrawEntryImage(entry, cell);
            InvalidateView();
        }
        // Leaves by break, so that the progress stage is still closed below. Thumbnails made
        // before a cancel are not undone.
        if (UpdateProgress(kProgressUpdateCancellable, 100) == kStatusAlreadyReported)
            break;
    }
    SetProgressDepth(depth);
    UpdateProgress(kProgressEnd, 0);
}
