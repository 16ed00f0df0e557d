/*
 * Implements the editing, clipboard and companion commands of a list of catalog entries, along
 * with its cell frames and command states. Commands act on content_ through the indexes in
 * selection_, of which the first selectedCount_ count. Copying fills a separate catalog and makes
 * it the application's clipboard content, cutting is a copy followed by a removal, and pasting
 * hands that catalog to the shown content. Steps that change the entries must then rebuild the
 * entry arrays and redraw the view.
 */
#include "catalog/CollectionListCore.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "catalog/CatalogClipboardContent.h"
#include "catalog/CatalogContentBase.h"
#include "catalog/CatalogFile.h"
#include "formats/ImageEntry.h"
#include "model/CommandUiState.h"
#include "model/ImagingAppServices.h"
#include "model/MediaFile.h"
#include "platform/framework/CmdTarget.h"
#include "platform/framework/WinApp.h"
#include "services/FeedbackDrawing.h"
#include "services/ProgressWindow.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey128 = RGB(128, 128, 128);

// Limits a coordinate to the 16-bit range instead of letting it wrap: 40000 becomes 32767, where a
// plain cast would give -25536.
int16_t Narrow(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

void Line(const ImageWindowRecord* record, int x1, int y1, int x2, int y2, COLORREF colour)
{
    DrawColorLine(record, Narrow(x1), Narrow(y1), Narrow(x2), Narrow(y2), GetRValue(colour), GetGValue(colour),
                  GetBValue(colour));
}

// The file types the companion program reads: TIFF, BMP and JPEG.
bool CompanionReadsType(int16_t type) { return type == 0 || type == 7 || type == 11; }

// A progress window around an editing step.
class ProgressScope {
public:
    explicit ProgressScope(int16_t parts) : level_(PushProgressStage(parts)) { BeginProgress(level_, 0); }
    // Runs on every way out of the block, including a break after a failed copy. The depth goes
    // back to this scope's own level before the text and title are ended.
    ~ProgressScope()
    {
        SetProgressDepth(level_);
        SetProgressText("");
        EndProgressTitle();
        UpdateProgress(kProgressEnd, 0);
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
    int16_t Level() const { return level_; }

private:
    int16_t level_;
};

} // namespace

// Records the state in the structure and passes it on to the framework's command object where
// there is one. A null state is ignored, so the Update methods need no check.
void ApplyCommandEnabled(CommandUiState* state, bool enabled)
{
    if (state == nullptr)
        return;
    state->enabled = enabled ? 1 : 0;
    if (state->commandUi != nullptr)
        state->commandUi->Enable(enabled ? TRUE : FALSE);
}

void ApplyCommandChecked(CommandUiState* state, bool checked)
{
    if (state == nullptr)
        return;
    state->checkState = checked ? 1 : 0;
    if (state->commandUi != nullptr)
        state->commandUi->SetCheck(checked ? 1 : 0);
}

// The catalog on the clipboard, or null when the content is of another kind or has no entries.
// Paste, its command state and Cut all ask here, so they agree on what can be pasted.
CatalogFile* GetClipboardCatalogEntries()
{
    ImagingAppServices* services = GetAppServices();
    ClipboardContent* content = services != nullptr ? services->GetClipboardContent() : nullptr;
    if (content == nullptr || content->GetKind() != kClipboardCatalogEntries)
        return nullptr;
    auto* source = dynamic_cast<CatalogClipboardSource*>(content);
    CatalogFile* catalog = source != nullptr ? source->GetClipboardCatalog() : nullptr;
    return catalog != nullptr && catalog->GetEntryCount() > 0 ? catalog : nullptr;
}

CollectionListCore::CollectionListCore() = default;
CollectionListCore::~CollectionListCore() = default;

// Null when there is no content or when it is not a catalog; callers must check.
CatalogContentBase* CollectionListCore::CatalogOfContent() const
{
    return dynamic_cast<CatalogContentBase*>(content_);
}

void CollectionListCore::Activate()
{
    ThumbnailListBase::Activate();
    activeCopy_ = 1;
}

void CollectionListCore::Deactivate()
{
    ThumbnailListBase::Deactivate();
    activeCopy_ = 0;
    // A drop position does not survive the loss of activation; -1 stands for none.
    dropPosition_ = -1;
}

// Saves the whole catalog; the selection plays no part. Content that is not a catalog is left
// alone.
void CollectionListCore::SaveSelectedAs()
{
    if (CatalogContentBase* catalog = CatalogOfContent())
        catalog->SaveCatalog();
}

void CollectionListCore::UpdateSave(CommandUiState* state)
{
    ApplyCommandEnabled(state, content_ != nullptr && content_->HasUntitledNumber() != 0);
}

void CollectionListCore::UpdateSaveAs(CommandUiState* state) { ApplyCommandEnabled(state, true); }

int CollectionListCore::OpenSelectedEntries(uint16_t flags)
{
    if (selectedCount_ == 0)
        return 0;
    return ThumbnailListBase::OpenSelectedEntries(flags);
}

// Draws white top and left edges and grey bottom and right ones, which makes the cell look raised.
// The grey lines come last and so win the corners they share with the white ones. The label goes
// into the gap below: with rowGap_ at 20 it gets a strip 16 high, from bottom + 2 to bottom + 18.
void CollectionListCore::DrawCellFrame(int entry, const ShortRect& cell)
{
    Line(&display_, cell.left, cell.top, cell.right, cell.top, kWhite);
    Line(&display_, cell.left, cell.top, cell.left, cell.bottom, kWhite);
    Line(&display_, cell.right - 1, cell.top, cell.right - 1, cell.bottom, kGrey128);
    Line(&display_, cell.left, cell.bottom - 1, cell.right, cell.bottom - 1, kGrey128);
    char name[256] = {};
    GetEntryLabel(entry, name, sizeof name);
    DrawLabelText(name, ShortRect(Narrow(cell.left + 3), Narrow(cell.bottom + 2), Narrow(cell.right - 3),
                                  Narrow(cell.bottom + rowGap_ - 2)));
}

// ---- Editing --------------------------------------------------------------------

void CollectionListCore::RemoveSelectedEntries()
{
    if (content_ == nullptr || selection_ == nullptr)
        return;
    const int count = selectedCount_;
    for (int i = 0; i < count; ++i) {
        const int16_t removed = selection_[i];
        // A collection file that cannot be changed keeps the rest as well.
        if (!content_->RemoveItem(removed))
            break;
        // The content renumbers the later entries: the selection follows,
        // so that its indexes still name the same entries.
        for (int j = 0; j < count; ++j)
            if (selection_[j] > removed)
                --selection_[j];
    }
    // Nothing stays selected, even when a removal was refused and some of the entries are still
    // there.
    selectedCount_ = 0;
    // The arrays follow the shorter list.
    RebuildEntryArrays();
    InvalidateView();
}

void CollectionListCore::DeleteSelectedEntries()
{
    // No is the default button, so pressing Enter at once removes nothing. Cut goes straight to
    // RemoveSelectedEntries and does not ask.
    if (AfxMessageBox(kStringRemoveEntriesQuestion, MB_YESNO | MB_DEFBUTTON2) != IDYES)
        return;
    RemoveSelectedEntries();
}

// Copies the selection into a new catalog and returns 1 once that is the clipboard content. The
// catalog is handed over only when complete, so a failure halfway never leaves part of the
// selection to paste.
int CollectionListCore::CopySelectedEntries()
{
    CatalogContentBase* source = CatalogOfContent();
    std::unique_ptr<CatalogClipboardContent> holder(new (std::nothrow) CatalogClipboardContent);
    if (holder == nullptr || !holder->Valid())
        return 0;
    bool copied = true;
    {
        ProgressScope progress(1);
        CatalogFile* target = holder->GetClipboardCatalog();
        const int16_t* map = source != nullptr ? source->GetIndexMap() : nullptr;
        CatalogFile* catalog = source != nullptr ? source->GetCatalogFile() : nullptr;
        for (int i = 0; i < selectedCount_; ++i) {
            const int index = selection_[i];
            // A list index is not a catalog index: the map translates it. Without a map, or
            // outside its range, -1 leads to the failure branch below.
            const int mapped = map != nullptr && index >= 0 && index < GetEntryCount() ? map[index] : -1;
            if (catalog == nullptr || mapped < 0 || catalog->CopyEntryTo(mapped, target) < 0) {
                AfxMessageBox(kStringCatalogCopyFailed);
                copied = false;
                break;
            }
            // Three entries give 33, 66 and 100 percent. The division cannot meet a zero, as the
            // loop does not run without a selection.
            UpdateProgress(kProgressUpdate, static_cast<int16_t>((i + 1) * 100 / selectedCount_));
        }
    }
    ImagingAppServices* services = GetAppServices();
    if (copied && services != nullptr) {
        // The object has to live on after this method, so the holder gives it up before it becomes
        // the clipboard content.
        holder.release()->MakeCurrent();
        return 1;
    }
    // The holder's destructor removes its temporary file.
    holder.reset();
    // A copy that fails here also drops the earlier clipboard content, unlike the return at the
    // top, which leaves it in place. That is why Cut goes by the return value and not by the
    // clipboard alone.
    if (services != nullptr)
        services->SetClipboardContent(nullptr);
    return 0;
}

void CollectionListCore::CutSelectedEntries()
{
    // Only entries that this copy put on the clipboard are removed: a copy
    // that failed (even one that could not start) leaves them all.
    if (!CopySelectedEntries())
        return;
    if (GetClipboardCatalogEntries() != nullptr)
        RemoveSelectedEntries();
}

// Does nothing unless the shown content is a catalog and the clipboard holds entries. The progress
// window is closed before the arrays are rebuilt and the view is redrawn.
void CollectionListCore::PasteEntries()
{
    CatalogContentBase* target = CatalogOfContent();
    CatalogFile* source = GetClipboardCatalogEntries();
    if (target == nullptr || source == nullptr)
        return;
    {
        ProgressScope progress(1);
        target->PasteCatalogEntries(source);
    }
    RebuildEntryArrays();
    InvalidateView();
}

void CollectionListCore::UpdateRemove(CommandUiState* state) { ApplyCommandEnabled(state, selectedCount_ > 0); }
void CollectionListCore::UpdateCut(CommandUiState* state) { ApplyCommandEnabled(state, selectedCount_ > 0); }
void CollectionListCore::UpdateCopy(CommandUiState* state) { ApplyCommandEnabled(state, selectedCount_ > 0); }

void CollectionListCore::UpdatePaste(CommandUiState* state)
{
    ApplyCommandEnabled(state, GetClipboardCatalogEntries() != nullptr);
}

// Undo and Redo are always disabled in this list.
void CollectionListCore::UpdateUndo(CommandUiState* state) { ApplyCommandEnabled(state, false); }
void CollectionListCore::UpdateRedo(CommandUiState* state) { ApplyCommandEnabled(state, false); }

// ---- Companion --------------------------------------------------------------------

void CollectionListCore::SendSelectionToCompanion()
{
    if (content_ == nullptr || selectedCount_ == 0 || !IsCompanionAvailable())
        return;
    // All entries are checked before anything is handed over: the first one with several pages is
    // named in a message and stops the whole selection. An index without an item is passed over.
    for (int i = 0; i < selectedCount_; ++i) {
        MediaFile* item = content_->GetItem(selection_[i]);
        if (item != nullptr && item->GetPageCount() > 1) {
            char label[256] = {};
            GetEntryLabel(selection_[i], label, sizeof label);
            ContactSheetContent::ShowFormattedMessage(kStringMultiPageNotOpened, label, MB_OK);
            return;
        }
    }
    HandOffToCompanion();
}

void CollectionListCore::UpdateSendToCompanion(CommandUiState* state)
{
    // The loop runs only while this is true, so content_ is not used when it is null, and the
    // first unsuitable entry ends it. Page counts are not looked at here; SendSelectionToCompanion
    // reports those with a message.
    bool enabled = content_ != nullptr && selectedCount_ > 0 && IsCompanionAvailable() != 0;
    // Every selected entry must be a picture the companion reads.
    for (int i = 0; enabled && i < selectedCount_; ++i) {
        auto* image = dynamic_cast<ImageEntry*>(content_->GetItem(selection_[i]));
        enabled = image != nullptr && CompanionReadsType(image->GetFileType());
    }
    ApplyCommandEnabled(state, enabled);
}
