// The framework document of the contact sheets and the content behind it.
// The content supplies what a contact-sheet list leaves open: the files of a
// folder pattern or of a search's result list, Photo CD image paths, the
// media entry of a path, the search of folders and the search inside
// collection files.
//
//   CollectionQuery query;          // name contains "sun", in /photos and below
//   query.scope = 1; query.criterion = 0; query.text = &sun;
//   query.drive = -1; query.rootFolder = "/photos"; query.subfolders = 1;
//   content.GetQuery() = query;     // (CopyCollectionQuery)
//   content.SearchFolders();        // 0: the result list holds the matches
//
// Folder searches walk the tree with the directory calls themselves: entries
// whose names start with '.' are hidden (files skipped, folders not
// entered), links to folders are never followed, and the working folder is
// never changed.
#pragma once

#include <cstdint>
#include <string>

#include "catalog/CatalogContent.h"
#include "platform/framework/Document.h"

class OvContactSheetMFCDoc;
struct CatalogEntryRecord;

// The command that adds files to a collection through the Open dialog.
constexpr UINT kCommandAddFilesToCollection = 32978;
// Strings of the resource library.
constexpr UINT kStringSearchFoundCount = 11104;
constexpr UINT kStringCollectionSearchFoundCount = 11105;

// A search ends with what it found at this many matches.
constexpr int16_t kSearchMatchLimit = 999;
constexpr const char* kSearchLimitText = "Stopping search after 999 matches.";
constexpr const char* kSearchStopText = "Stop";

// Search results.
constexpr int kSearchFound = 0;
constexpr int kSearchStopped = 1;
constexpr int kSearchNothingFound = 2;
constexpr int kSearchNothingInCollections = 3;
constexpr int kSearchRootMissing = 4;

// File-type code of collection files.
constexpr int16_t kCollectionFileType = 202;

// The FindFirstFile pattern of a query: the type's pattern for criterion 2,
// the query text for criterion 0, "*.*" otherwise.
std::string SearchPatternForQuery(const CollectionQuery& query);
// The query's text test on a text (a file name, a stored path or an entry
// text), letters without regard to case. A query text with '*' or '?' is a
// pattern: "contains" and "equal" mean the whole text matches it, "not
// equal" and "does not contain" that it does not.
int TextMatchesQuery(const CollectionQuery& query, const char* text);
// The type code a search gives a found file's entry; -1 for kinds without
// one.
int16_t SearchTypeCodeOfEntry(MediaFile* entry);
// Whether the name ends with an extension a folder search looks at
// (".col" only while collections are listed).
bool SearchableExtension(const char* name, bool collectionSearch);
// The local day (midnight) of a time.
int64_t LocalDayOf(int64_t time);

class ContactSheetDocContent : public CatalogContent {
public:
    explicit ContactSheetDocContent(OvContactSheetMFCDoc* document = nullptr) : document_(document) {}
    ~ContactSheetDocContent() override;

    int BeginItems(FilePath& path) override;
    int NextItem(FilePath& path) override;
    void MakePhotoCdItemPath(FilePath& path, int number) override;
    MediaFile* MakeItemEntry(const FilePath& path) override;
    int SearchFolders() override;
    int SearchCollections() override;

    OvContactSheetMFCDoc* GetDocument() const { return document_; }
    void SetDocument(OvContactSheetMFCDoc* document) { document_ = document; }

    // The file test of a folder search: 1 when the file matches the query.
    int FileMatchesQuery(const char* path);
    // The entry test of a collection search over an open catalog.
    int CatalogEntryMatchesQuery(CatalogFile& catalog, int index);
    int EntryRecordMatchesQuery(const CatalogEntryRecord& record);

private:
    struct FolderWalk;
    int SearchFolderTree(FolderWalk& walk, const std::string& folder, int depth);
    int ContinueSearch();

    OvContactSheetMFCDoc* document_;
    // The folder listing of a folder pattern.
    HANDLE find_ = INVALID_HANDLE_VALUE;
    int firstFound_ = 0;
    std::string findFolder_;
    // The result-list cursor.
    CollectionResultNode* cursor_ = nullptr;
    // The running search.
    int16_t matchCount_ = 0;
    int16_t shownCount_ = -1;
    int16_t percent_ = 0;
    bool collectionSearch_ = false;
    // The folder being searched, and whether the progress window shows it.
    std::string currentFolder_;
    bool detailShown_ = false;
    // The progress window whose button reads Stop.
    HWND stopWindow_ = nullptr;
};

// The document of the contact sheets: one content, made with the document.
class OvContactSheetMFCDoc : public CDocument {
    VL_RUNTIME_CLASS(OvContactSheetMFCDoc, CDocument)
public:
    OvContactSheetMFCDoc();
    ~OvContactSheetMFCDoc() override;

    ContactSheetDocContent* GetContent() const { return content_; }

    // A new collection from the application's query.
    BOOL OnNewDocument() override;
    // A catalog file or a folder pattern.
    BOOL OnOpenDocument(LPCSTR path) override;
    // The path shown is the content's folder (or the Photo CD's name); it
    // never goes to the recent-file list.
    void SetPathName(LPCSTR path, BOOL addToMRU = TRUE) override;
    // The document title and the content's name.
    void SetDocumentTitles(const char* text);

    const CommandMap* GetCommandMap() const override;

protected:
    // Takes the content (owned from then on).
    explicit OvContactSheetMFCDoc(ContactSheetDocContent* content);
    void OnAddFiles();

    ContactSheetDocContent* content_;
};
