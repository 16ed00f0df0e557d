// The data object behind every contact-sheet document: the list of items
// (one media entry per picture, movie, sound or document) that a
// contact-sheet view shows as thumbnails. Where the items come from is left
// to the document's content class: it supplies the six source operations
// (BeginItems, NextItem, MakePhotoCdItemPath, MakeItemEntry, SearchFolders,
// SearchCollections). Catalog-backed contents (CatalogContentBase) keep a
// catalog file behind the list.
//
// The view cores reach the items only through the operations below, by
// item index (0 to the list count - 1); an index out of range answers 0, an
// empty text or none.
//
//   content.OnOpenDocument(FilePath("/photos/*.*"));  // counts, then makes the entries
//   for (int i = 0; i < content.GetItemCount(); ++i)
//       content.DrawItem(&display, i, &cell);
//
// The virtual operations keep one fixed order, which the derived contents
// rely on; add new ones at the end.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>

#include "catalog/CollectionQuery.h"
#include "catalog/ContactSheetCalls.h"
#include "imagedoc/DocumentContentBase.h"
#include "model/EntryThumbnail.h"
#include "platform/win/WinTypes.h"
#include "services/DynString.h"
#include "services/FilePath.h"

class CatalogFile;
class JournalDocument;
class MediaFile;
struct FileReferenceRecord;
struct ImageDescriptorRecord;
struct ImageSizeRequest;
struct ImageWindowRecord;
struct ShortRect;

// A content lists fewer items than this.
constexpr int kContactSheetItemLimit = 1000;
// The longer side of an item's thumbnail.
constexpr int kContactSheetThumbnailSide = 96;
// Outside changes: a full recount at least this often, else one item per
// idle call.
constexpr DWORD kContactSheetRecountMs = 10000;

// Strings of the resource library.
constexpr UINT kStringBuildingContactSheet = 5456;
constexpr UINT kStringMakingThumbnails = 5313;
constexpr UINT kStringUntitledCollection = 8504;
constexpr UINT kStringPictureNotLoaded = 10002;
constexpr UINT kStringSearchNothingFound = 11004;
constexpr UINT kStringSearchFailed = 11006;
constexpr UINT kStringSearchError = 11007;
constexpr UINT kStringTooManyItems = 11008;
constexpr UINT kStringNoMemoryForItems = 11009;
constexpr UINT kStringNoItems = 11010;
constexpr UINT kStringItemFileMissing = 11011;
constexpr UINT kStringRootFolderMissing = 11013;
constexpr UINT kStringPhotoCdTitle = 11102;
constexpr UINT kStringNewContactSheet = 11103;
constexpr UINT kStringInsertPhotoCd = 16003;

// Per item: what its file looked like when the entry was made.
struct ContactSheetItemInfo {
    int32_t fileTime = 0;
    uint32_t fileSize = 0;
    uint32_t extension = 0;
};

class ContactSheetContent : public DocumentContentBase {
public:
    ContactSheetContent();
    ~ContactSheetContent() override;

    // ---- Document content ----------------------------------------------------
    // A new content from the application's current query (a search, then
    // the list); 1 when made, 1 with an empty list without a query.
    int OnNewDocument() override;
    // The path is a folder pattern ("/photos/*.*"): the items are its files.
    int OnOpenDocument(const FilePath& path) override;
    int AskToSave() override { return 1; }
    int CanClose() override { return 1; }

    // ---- Items -------------------------------------------------------------
    virtual void ReservedItemOperation() {}
    // 1 when the item's file (or where the picture-disk lookup says it now
    // lies) opens for reading.
    virtual int IsItemFileReadable(int index);
    virtual DynString GetItemDriveLetter(int index);
    virtual int GetItemCount();
    virtual int CanUseItem(int) { return 1; }
    // The item's entry, still the content's.
    virtual MediaFile* GetItem(int index);
    virtual int GetItemFileReference(int index, FileReferenceRecord* out);
    virtual int16_t GetFoundCount() { return foundCount_; }
    virtual void SetFoundCount(int16_t count) { foundCount_ = count; }
    virtual int16_t GetItemCapacity() { return capacity_; }
    virtual void SetItemCapacity(int16_t capacity) { capacity_ = capacity; }
    virtual int16_t GetListCount() { return listCount_; }
    virtual void SetListCount(int16_t count) { listCount_ = count; }
    virtual void DecrementListCount() { --listCount_; }
    virtual void IncrementListCount() { ++listCount_; }
    // Draws the item's thumbnail (or placeholder) fitted and centred in the
    // rectangle, which becomes the area covered; 1 when a thumbnail was drawn.
    virtual int DrawItem(ImageWindowRecord* display, int index, RECT* rect);
    virtual void PrintItem(int index, RECT* rect);
    virtual void FitItemRect(int index, RECT* rect);
    // The file name with its extension; nothing out of range.
    virtual void GetItemFileNameText(int index, char* buffer, size_t size);
    virtual DynString GetItemFileName(int index);
    virtual DynString GetItemPath(int index);
    // The item's folder with a trailing separator.
    virtual void GetItemFolder(int index, char* buffer, size_t size);
    virtual int32_t GetItemModificationTime(int index);
    // Short date, a blank, time with seconds; empty out of range.
    virtual void GetItemDateText(int index, char* buffer, size_t size);
    virtual uint32_t GetItemFileSize(int index);
    virtual uint32_t GetItemExtensionCode(int index);
    virtual int SetItemPathText(int index, const char* text);
    virtual int32_t GetItemKind(int index);
    virtual void ShowContentInfo();
    virtual void ShowItemInfo(int index);
    // Opens the item in an image document (or the document of its kind);
    // 1 when it was opened.
    virtual int OpenItem(int index, int fullResolution, const ShortRect* area);
    virtual int IsItemImage(int index);
    // A new thumbnail from the companion file or the picture; 1 when the
    // item has one.
    virtual int RebuildItemThumbnail(int index);
    virtual int RefreshItemThumbnail(int index);
    virtual int SetItemThumbnail(int index, const void* bits, int16_t width, int16_t rowBytes, int16_t rows,
                                 int16_t depth);
    // Deletes the item's file (a regular file only), then the item.
    virtual int DeleteItemFile(int index);
    virtual int RemoveItem(int index);
    // Idle time: 1 when the list changed.
    virtual int CheckForOutsideChanges();
    // Takes the entry (owned from then on, and deleted when it is not
    // appended); 1 when it was appended.
    virtual int AppendItem(MediaFile* entry);
    virtual int CopyItemToContent(int, ContactSheetContent*) { return 0; }
    virtual int AddDroppedImage(ImageDescriptorRecord*) { return 0; }
    virtual void AddItemsFromDialog() {}
    virtual int GetListChangedFlag() { return listChanged_; }
    virtual int IsPhotoCdContent() { return photoCdHandle_ != 0; }
    virtual int HasUntitledNumber() { return untitledNumber_ != 0; }
    virtual void SetListChangedFlag(int value) { listChanged_ = value; }
    // Counts and makes the items of the source; 1 when built.
    virtual int BuildItemList();
    virtual void SetDownloadFlag(int value) { downloadCollection_ = value; }
    virtual int GetDownloadFlag() { return downloadCollection_; }
    virtual void ReservedListOperation() {}
    // 1 when the item's file opens (or the right disc is in the drive).
    // When it is missing the user may rebuild the list; 0 then.
    virtual int CheckItemAvailable(int index);

    // ---- The source, supplied by the document's content class ---------------
    // The first item path of the source (`path` is in and out); 0 when none.
    virtual int BeginItems(FilePath& path) = 0;
    virtual int NextItem(FilePath& path) = 0;
    virtual void MakePhotoCdItemPath(FilePath& path, int number) = 0;
    // A new entry for the path, or null.
    virtual MediaFile* MakeItemEntry(const FilePath& path) = 0;
    // 0 found, 2 nothing found, 4 root folder missing, others failures.
    virtual int SearchFolders() = 0;
    // 0 found, 3 nothing found.
    virtual int SearchCollections() = 0;

    virtual void CacheItemInfo(int index);

    // ---- Not virtual ---------------------------------------------------------
    int IsBuilt() const { return built_; }
    const FilePath& GetFolderPath() const { return folderPath_; }
    void SetFolderPath(const FilePath& path) { folderPath_ = path; }
    int16_t GetSourceCount() const { return sourceCount_; }
    int16_t GetUntitledNumber() const { return untitledNumber_; }
    int GetChangedFlag() const { return changed_; }
    int GetUsesResultList() const { return useResultList_; }
    void SetUsesResultList(int value) { useResultList_ = value; }
    CollectionQuery& GetQuery() { return query_; }
    CollectionResultNode*& ResultList() { return results_; }
    int IsInfoCacheValid() const { return infoCacheValid_; }
    const ContactSheetItemInfo* GetItemInfo(int index) const;
    int IsItemMade(int index) const;
    // Raised each time the list is rebuilt, so that a loop over indexes of
    // the old list knows to stop.
    uint32_t GetListGeneration() const { return generation_; }
    int32_t GetPhotoCdHandle() const { return photoCdHandle_; }
    const char* GetPhotoCdDiscId() const { return discId_; }

    // A message box of string `id` with the text put in at its first %1 (or
    // %s); the answer.
    static int ShowFormattedMessage(UINT id, const char* text, UINT type);

protected:
    bool InRange(int index) const { return index >= 0 && index < listCount_; }
    // Frees every item and the three arrays.
    void FreeItems();
    // New arrays of `capacity` places (at least 1), the old ones freed;
    // false when memory ran out (nothing freed then).
    bool MakeArrays(int capacity);
    // The arrays one place larger, keeping what they hold.
    bool GrowArrays(int capacity);
    // Counts the source's items, companion files left out.
    int CountSourceItems();
    void SetTitleForBuild();
    // Moves items, made flags and (while valid) info cache down by one from
    // the index and deletes the entry there.
    void CloseItemGap(int index);
    // 1 when the entry's file opens for reading; otherwise the user is
    // told it is missing and may have the list read again; 0 then.
    int CheckItemFileOpens(MediaFile* entry);
    int32_t ItemTime(int index);
    uint32_t ItemSize(int index);
    uint32_t ItemExtension(int index);

    int32_t built_ = 0;
    FilePath folderPath_;
    int32_t changed_ = 0;
    DWORD checkTime_ = 0;
    int16_t sourceCount_ = 0;
    int32_t listChanged_ = 0;
    int16_t untitledNumber_ = 0;
    int32_t downloadCollection_ = 0;
    int32_t useResultList_ = 0;
    int16_t foundCount_ = 0;
    CollectionQuery query_;
    CollectionResultNode* results_ = nullptr;
    int32_t photoCdHandle_ = 0;
    int16_t photoCdImageCount_ = 0;
    char discId_[kPhotoCdDiscIdLength + 1] = {};
    int16_t capacity_ = 0;
    int16_t listCount_ = 0;
    std::unique_ptr<MediaFile*[]> items_;
    std::unique_ptr<uint8_t[]> made_;
    std::unique_ptr<ContactSheetItemInfo[]> info_;
    int32_t infoCacheValid_ = 1;
    uint32_t generation_ = 0;
};

// The picture of an item loaded into a new journal document the caller
// owns, or null (a failure other than a cancel is reported).
JournalDocument* LoadItemImage(ContactSheetContent* content, int index, int mode, const ImageSizeRequest* values);
JournalDocument* LoadItemImageDefault(ContactSheetContent* content, int index, int mode);
// A new media entry (the caller's) for opening the file at the path as an
// image (kind 1, the application's own entry for the path when it has one)
// or as a journal; null when the file cannot be identified.
MediaFile* MakeEntryToOpen(const FilePath& path, int32_t kind);
// The next image documents open at 72 dots per inch: fitted (mode 1) when
// they are not opened outright (openFlag 0), else as they are (mode 0).
int SetOpenResolutionForSelection(int count, const int16_t* indexes, int controlKey, int openFlag);
// Opens the listed items in turn; stops when an open rebuilt the list (its
// indexes then name other items). The number opened.
int OpenSelectedItems(ContactSheetContent* content, const int16_t* indexes, int count, int fullResolution);

// The one-item-per-call check of outside changes starts again at the
// first item.
void RestartOutsideChangeChecks();

// The process-wide number of New contact sheets made so far, and the next
// untitled collection number (starts at 1).
int16_t PeekNextUntitledCollectionNumber();
int16_t TakeNextUntitledCollectionNumber();
