// The level of the contact-sheet core that edits a collection's entry list:
// removing entries (never their files), cut, copy and paste of entries
// through the application's clipboard holder, saving the collection and the
// hand-off of the selection to the companion program.
//
// Copies go through a temporary catalog (CatalogClipboardContent), so a
// paste works while the source collection changes or closes:
//
//   source.CopySelectedEntries();   // the clipboard holds the copies
//   target.PasteEntries();          // the target's content adds them
#pragma once

#include <cstdint>
#include <memory>

#include "catalog/ThumbnailListBase.h"
#include "services/DynString.h"

class CatalogContentBase;
class CatalogFile;

// Strings of the resource library.
constexpr UINT kStringRemoveEntriesQuestion = 12050;

// The catalog the application's clipboard holder holds when it holds
// catalog entries (kind 3 with at least one entry), else null.
CatalogFile* GetClipboardCatalogEntries();

class CollectionListCore : public ThumbnailListBase {
public:
    CollectionListCore();
    ~CollectionListCore() override;

    void Activate() override;
    void Deactivate() override;
    // Saves the collection (the content's SaveCatalog).
    void SaveSelectedAs() override;
    void UpdateSave(CommandUiState* state) override;
    void UpdateSaveAs(CommandUiState* state) override;
    int OpenSelectedEntries(uint16_t flags) override;
    void DrawCellFrame(int entry, const ShortRect& cell) override;

    // ---- Its own, in order ----------------------------------------------------
    virtual void SaveCollectionCommand() { SaveSelectedAs(); }
    // Asks first (No is the default); removes the selected entries.
    virtual void DeleteSelectedEntries();
    // Copies, then removes the selection when the copy reached the
    // clipboard.
    virtual void CutSelectedEntries();
    // 1 when every selected entry went to a new clipboard catalog.
    virtual int CopySelectedEntries();
    // The Copy command.
    void CopyEntriesCommand() { CopySelectedEntries(); }
    virtual void PasteEntries();
    virtual void UndoCommand() {}
    virtual void RedoCommand() {}
    virtual void UpdateRemove(CommandUiState* state);
    virtual void UpdateCut(CommandUiState* state);
    virtual void UpdateCopy(CommandUiState* state);
    virtual void UpdatePaste(CommandUiState* state);
    virtual void UpdateUndo(CommandUiState* state);
    virtual void UpdateRedo(CommandUiState* state);
    virtual void SendSelectionToCompanion();
    virtual void UpdateSendToCompanion(CommandUiState* state);
    // The catalog cores find the companion program; none here.
    virtual int PrepareCompanion() { return 0; }
    virtual int IsCompanionAvailable() { return 0; }
    virtual int HandOffToCompanion() { return 0; }

    int16_t GetDropPosition() const { return dropPosition_; }
    int32_t IsActiveCopy() const { return activeCopy_; }
    const DynString* GetCompanionPath() const { return companionPath_.get(); }

protected:
    // Removes the selected entries from the content without a question
    // and empties the selection.
    void RemoveSelectedEntries();
    CatalogContentBase* CatalogOfContent() const;
    void SetCompanionPath(std::unique_ptr<DynString> path) { companionPath_ = std::move(path); }

    int16_t dropPosition_ = -1;
    int32_t activeCopy_ = 0;
    std::unique_ptr<DynString> companionPath_;
};

// Sets the state's enabled field and applies it to its command-update object.
void ApplyCommandEnabled(CommandUiState* state, bool enabled);
void ApplyCommandChecked(CommandUiState* state, bool checked);
