// A contact-sheet content whose items are also kept in a catalog file:
// every item has a catalog entry with its description record, thumbnail
// and text, so that a collection can be saved, reopened without its files,
// searched and shown with the stored thumbnails. Item i is catalog entry
// GetIndexMap()[i]; a negative place marks an item whose add failed.
//
// The content makes its catalog (a temporary one for a search or a folder,
// or the file it opens) and keeps it for its whole life; a temporary
// catalog is deleted with the content. A catalog holds at most 999
// entries, and so does the list: the 1000th item is refused.
//
//   content.OnOpenDocument(FilePath("/photos/trip.col"));   // or a folder pattern
//   content.AppendItem(entry);                              // entry and catalog entry
#pragma once

#include <cstdint>
#include <memory>

#include "catalog/CatalogFile.h"
#include "catalog/ContactSheetContent.h"

// Strings of the resource library.
constexpr UINT kStringCatalogNoMemory = 12001;
constexpr UINT kStringCatalogNotOpened = 12002;
constexpr UINT kStringCatalogCopyFailed = 12003;
constexpr UINT kStringCatalogEntriesSkipped = 12004;
constexpr UINT kStringCatalogDuplicate = 12005;
constexpr UINT kStringCatalogAppendFailed = 12006;
constexpr UINT kStringCatalogFull = 12007;
constexpr UINT kStringCatalogPathTooLong = 12008;
constexpr UINT kStringCatalogBadEntry = 12009;
constexpr UINT kStringCollectionNothingFound = 12051;
constexpr UINT kStringEntryNotMade = 12053;
// The progress text while a catalog is filled.
constexpr const char* kBuildingCatalogText = "Building catalog";
// A catalog content checks one item per idle call and starts a new pass at
// most this often.
constexpr DWORD kCatalogCheckPassMs = 5000;

// Implemented by the clipboard content of copied catalog entries (kind 3).
class CatalogClipboardSource {
public:
    virtual CatalogFile* GetClipboardCatalog() = 0;

protected:
    ~CatalogClipboardSource() = default;
};

class CatalogContentBase : public ContactSheetContent {
public:
    CatalogContentBase();
    ~CatalogContentBase() override;

    // ---- Contact-sheet operations --------------------------------------------
    int OnOpenDocument(const FilePath& path) override { return OpenCatalogOrFolder(path); }
    MediaFile* GetMediaEntry() override { return catalog_.get(); }
    int GetItemCount() override;
    int DrawItem(ImageWindowRecord* display, int index, RECT* rect) override;
    void PrintItem(int index, RECT* rect) override;
    DynString GetItemFileName(int index) override;
    DynString GetItemPath(int index) override;
    int32_t GetItemModificationTime(int index) override;
    void GetItemDateText(int index, char* buffer, size_t size) override;
    uint32_t GetItemFileSize(int index) override;
    uint32_t GetItemExtensionCode(int index) override;
    void ShowContentInfo() override {}
    void ShowItemInfo(int index) override { EditItemProperties(index); }
    int SetItemThumbnail(int index, const void* bits, int16_t width, int16_t rowBytes, int16_t rows,
                         int16_t depth) override;
    int DeleteItemFile(int index) override { return DeleteCatalogItemFile(index); }
    // The entry and its catalog record take the new path; 1 when both did.
    int SetItemPathText(int index, const char* text) override;
    // The user takes the entry out of the list: a change of the list.
    int RemoveItem(int index) override;
    int CheckForOutsideChanges() override { return CheckCatalogForOutsideChanges(); }
    int AppendItem(MediaFile* entry) override { return AppendCatalogItem(entry); }
    int CopyItemToContent(int index, ContactSheetContent* target) override;
    int AddDroppedImage(ImageDescriptorRecord* image) override;
    void AddItemsFromDialog() override {}
    int BuildItemList() override { return BuildCatalogItemList(); }
    int CheckItemAvailable(int index) override { return CheckCatalogItemAvailable(index); }

    // ---- Its own, in order ------------------------------------------------------
    // A new collection from the application's current query (or an empty
    // one without a query); 1 when made.
    virtual int BuildCatalog(const char* title);
    virtual int OpenContent(const FilePath& path) { return OnOpenDocument(path); }
    // Writes the catalog to the path and goes on with that file; 1 when saved.
    virtual int SaveCatalogToPath(const char* path);
    // Saving in place belongs to the catalog document; 0 here.
    virtual int SaveCatalog() { return 0; }
    // Each takes the entry (deleted when it is not appended); 1 when the item
    // and its catalog entry were added.
    virtual int AppendItemWithBits(MediaFile* entry, const DynString* text, const void* bits, int16_t width,
                                   int16_t rowBytes, int16_t rows, int16_t depth);
    virtual int AppendItemWithText(MediaFile* entry, const DynString* text);
    virtual int AppendItemAlwaysFlagged(MediaFile* entry, const DynString* text);
    // The properties dialog of the collection dialogs replaces this; 0 here.
    virtual int EditItemProperties(int) { return 0; }
    virtual CollectionQuery* GetApplicationQuery();
    virtual int GetItemText(int index, DynString& out);
    virtual CatalogFile* GetCatalogFile() { return catalog_.get(); }
    virtual void GetCatalogPath(FilePath& out);
    virtual int SetItemText(int index, const DynString& text);
    virtual int16_t* GetIndexMap() { return indexMap_.get(); }
    // The catalog document asks for the path; 0 here.
    virtual int AskSaveCatalogPath(FilePath&) { return 0; }
    virtual void SetDocumentPathFromCatalog() {}
    virtual int MakeSafeSavePath(FilePath& out) { return catalog_->MakeTempCatalogPath(out); }
    // Saving through a temporary file belongs to the catalog document; 0 here.
    virtual int SaveCatalogSafely(FilePath&) { return 0; }

    // ---- Filling and copying ---------------------------------------------------------
    // Opens a catalog file, or turns a folder pattern into a temporary
    // catalog; 1 when items were loaded.
    int OpenCatalogOrFolder(const FilePath& path);
    // Adds every item to the catalog (with the thumbnails kept in the files
    // when asked); 1 when every item was added.
    int WriteItemsToCatalog(int withStoredThumbnails);
    // The items of the result list's collection matches (or, without
    // matches, those of the folder); 1 when built.
    int BuildCatalogItemList();
    // The items rebuilt from the catalog's live entries; 1 when rebuilt.
    int LoadItemsFromCatalog();
    // A sheet opened on a folder reads the folder again: entries of files
    // gone are dropped, new files added, the others keep their entries and
    // thumbnails. 1 when the folder was read.
    int RereadFolderIntoCatalog();
    // 1 while the list comes from a folder pattern: the catalog is still
    // the temporary one made for it (once saved, it is a collection).
    int IsFolderSheet() const { return folderSheet_ && catalog_->GetDeleteOnClose() ? 1 : 0; }
    // 1 once the user changed the list or its texts: added or removed
    // entries, renamed or moved an entry's file, edited an entry's text or
    // the collection's description. What the program does on its own
    // (thumbnails, a folder read again, entries of files gone from a
    // folder) is no such change, and neither is a sort: the order is the
    // program's setting, not the collection's, so saving would keep nothing
    // of it.
    int HasUserChanges() const { return userChanged_; }
    void MarkUserChanged() { userChanged_ = 1; }
    // The mapped entry copied into another catalog; 1 when copied.
    int CopyItemToCatalog(int index, CatalogFile* target);
    // Adds copies of the source's entries (entries whose path is listed
    // already are skipped, and said so once); 1 unless a failure ended it.
    int PasteCatalogEntries(CatalogFile* source);
    int ClipboardHoldsCatalogEntries();
    // Adds the file to the catalog at the path (made when missing); 1 when
    // added.
    static int AddFileToCatalogAt(MediaFile* file, const char* text, const FilePath& path);
    // The message of a catalog result (-5 to -1); other values show nothing.
    static void ReportCatalogError(int code);

    int16_t GetCheckCursor() const { return checkCursor_; }
    // 1 while a pass of the outside-change check is under way: the next idle
    // call checks an item. 0 between passes, once checking has stopped, and
    // while a check waits for the user (idle time then has nothing to do).
    int IsCheckPassUnderWay() const
    {
        return checkRunning_ == 0 && checkCursor_ >= 0 && checkCursor_ < listCount_ ? 1 : 0;
    }
    int CheckCatalogForOutsideChanges();
    int RemoveCatalogItem(int index);
    int DeleteCatalogItemFile(int index);
    int AppendCatalogItem(MediaFile* entry);
    int CheckCatalogItemAvailable(int index);
    int DrawCatalogItem(ImageWindowRecord* display, int index, RECT* rect);

protected:
    int MappedEntry(int index) const { return InRange(index) ? indexMap_[index] : -1; }
    // Refuses (with the catalog's full message) an item beyond the 999th.
    bool RoomForOneMore();
    // Removes the last item again after its catalog add failed.
    void DropLastItem();
    void MoveIndexMapDown(int index);
    // One step of CheckCatalogForOutsideChanges: the item at the cursor.
    int CheckNextItemForOutsideChanges();

    std::unique_ptr<int16_t[]> indexMap_;
    std::unique_ptr<CatalogFile> catalog_;
    int16_t checkCursor_ = 0;
    DWORD checkPassStart_ = 0;
    // Set while a check runs: a thumbnail it rebuilds may put up a message
    // (a picture that does not read), whose idle time and paints come back
    // here.
    int checkRunning_ = 0;
    int folderSheet_ = 0;
    int userChanged_ = 0;
};
