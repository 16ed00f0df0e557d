// Filling a catalog content: a new collection from the application's query,
// an existing catalog file, a folder turned into a temporary catalog, and
// the items of a search written into the content's catalog.
#include "catalog/CatalogContentBase.h"

#include <algorithm>
#include <new>
#include <set>
#include <string>

#include "imagedoc/UntitledName.h"
#include "model/ImagingAppServices.h"
#include "platform/framework/String.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Memory.h"
#include "services/ProgressWindow.h"

namespace {

// Gives 0 when there are no application services, so thumbnail making then counts as switched off.
int32_t AutoThumbnail()
{
    ImagingAppServices* services = GetAppServices();
    return services != nullptr ? services->GetAutoThumbnail() : 0;
}

// The resource string is the pattern and the number goes into it. The buffer starts zeroed and its
// size is handed along, which limits the name to 260 bytes with its terminator.
std::string UntitledCollectionName(int number)
{
    CString format;
    format.LoadString(kStringUntitledCollection);
    char name[260] = {};
    FormatUntitledName(name, sizeof name, static_cast<LPCSTR>(format), number);
    return name;
}

// What a search's result code shows.
UINT SearchFailureMessage(int code)
{
    switch (code) {
    case 1: return kStringSearchFailed;
    case 2: return kStringSearchNothingFound;
    case 3: return kStringCollectionNothingFound;
    case 4: return kStringRootFolderMissing;
    // Any code without a case of its own ends here, negative ones included. BuildCatalog does not
    // pass 0, as that is a search that succeeded.
    default: return kStringSearchError;
    }
}

// The temporary catalog of a new collection; without one (its folder is
// gone or cannot be written) the user is told, as nothing else shows.
bool MadeTemporaryCatalog(CatalogFile* catalog)
{
    if (catalog->OpenCatalog(nullptr, 0) && catalog->IsCatalogValid())
        return true;
    AfxMessageBox(kStringCatalogAppendFailed);
    return false;
}

// A missing object or a null path matches nothing, not even another null, so the caller treats it
// as a new collection. The texts are compared exactly: two spellings of one place count as
// different.
bool SamePathText(const FilePath& a, const FilePath* b)
{
    return b != nullptr && a.GetPath() != nullptr && b->GetPath() != nullptr &&
           std::string(a.GetPath()) == b->GetPath();
}

} // namespace

// Fills a new content from the application's query. Without a query, or with scope 0, it becomes
// an empty untitled collection. Scope 1 searches folders, builds the item list and writes it with
// WriteItemsToCatalog; scope 2 searches collections and copies the matching records in
// BuildCatalogItemList. The result is 1 only when the catalog was made and its filling went
// through.
int CatalogContentBase::BuildCatalog(const char* title)
{
    if (catalog_ == nullptr)
        return 0;
    CollectionQuery* query = GetApplicationQuery();
    if (query != nullptr && query->scope == 0)
        query = nullptr;
    if (query == nullptr) {
        // An empty collection.
        untitledNumber_ = TakeNextUntitledCollectionNumber();
        SetName(UntitledCollectionName(untitledNumber_).c_str());
        return MadeTemporaryCatalog(catalog_.get()) ? 1 : 0;
    }

    useResultList_ = 1;
    CopyCollectionQuery(query_, *query);
    UpdateProgress(kProgressBegin, 0);
    // Stays -1 when the scope is neither 1 nor 2: no search runs, no message is shown and the
    // function ends with 0.
    int found = -1;
    if (query_.scope == 1)
        found = SearchFolders();
    else if (query_.scope == 2)
        found = SearchCollections();
    int result = 0;
    if (found == 0) {
        if (title != nullptr) {
            SetName(title);
        } else {
            untitledNumber_ = TakeNextUntitledCollectionNumber();
            SetName(UntitledCollectionName(untitledNumber_).c_str());
        }
        const DynString name = GetName();
        if (MadeTemporaryCatalog(catalog_.get())) {
            if (query_.scope == 1) {
                UpdateProgress(kProgressBegin, 0);
                SetProgressText(kBuildingCatalogText);
                if (ContactSheetContent::BuildItemList())
                    result = WriteItemsToCatalog(1);
            } else {
                SetProgressText(kBuildingCatalogText);
                result = BuildCatalogItemList();
            }
        }
        // The list's own title gives way to the collection's.
        SetName(name);
        // The results are needed up to this point: WriteItemsToCatalog looks items up in them and
        // BuildCatalogItemList walks through them.
        FreeCollectionResults(&results_);
    } else if (query_.scope == 1 || query_.scope == 2) {
        AfxMessageBox(SearchFailureMessage(found));
    }
    // Reached after a failed search and a failed build as well, so the progress begun above always
    // gets its end.
    UpdateProgress(kProgressEnd, 0);
    if (result)
        built_ = 1;
    return result;
}

// Tries the path as a catalog file first and takes it for a folder pattern only when that fails.
// Both ways end in LoadItemsFromCatalog, so the list of a folder sheet also comes from its
// temporary catalog and its index map is built the same way.
int CatalogContentBase::OpenCatalogOrFolder(const FilePath& given)
{
    // A bare folder (ending in its separator, as the folder chooser gives
    // it) stands for all its files.
    std::string text = given.GetPath() != nullptr ? given.GetPath() : "";
    if (!text.empty() && (text.back() == '/' || text.back() == '\\'))
        text += "*.*";
    const FilePath path(text.c_str());
    const bool catalogFile = catalog_->OpenCatalog(&path, 0) && catalog_->IsCatalogValid();
    if (!catalogFile) {
        // A folder pattern: its pictures make a temporary catalog.
        if (!ContactSheetContent::OnOpenDocument(path))
            return 0;
        if (!MadeTemporaryCatalog(catalog_.get()))
            return 0;
        const int written = WriteItemsToCatalog(1);
        // Done before the result is looked at, so that a failed or cancelled write ends its
        // progress too.
        UpdateProgress(kProgressEnd, 0);
        if (!written)
            return 0;
        untitledNumber_ = TakeNextUntitledCollectionNumber();
        SetName(UntitledCollectionName(untitledNumber_).c_str());
        folderSheet_ = 1;
    }
    // A catalog file goes by its file name; a sheet by its folder with the
    // pattern, as the pattern alone ("*.*") names every folder's sheet alike.
    SetName(catalogFile ? path.GetFileName() : path.GetPath());
    const int loaded = LoadItemsFromCatalog();
    if (loaded)
        built_ = 1;
    return loaded;
}

// Adds each listed item to the catalog and notes in indexMap_ which entry it got. A match from
// another collection brings the thumbnail, text, times and size of its record there; other items
// supply their own. The first error or a cancel stops the loop with 0, and what was written before
// that stays in the catalog.
int CatalogContentBase::WriteItemsToCatalog(int withStoredThumbnails)
{
    // At least one step, so that an empty list does not push a stage of length 0.
    const int16_t depth = PushProgressStage(static_cast<int16_t>(std::max<int>(listCount_, 1)));
    const int32_t build = AutoThumbnail();
    if (build) {
        SetProgressTextById(kStringMakingThumbnails);
        UpdateProgress(kProgressBegin, 0);
    }
    int result = 1;
    for (int i = 0; i < listCount_; ++i) {
        SetProgressStageDone(depth, static_cast<int16_t>(i));
        MediaFile* entry = items_[i];
        // The path is the only link between an item and its search result, so this lookup must run
        // while results_ still exists.
        const CollectionResultNode* node = FindCollectionResult(results_, entry->GetPathText());

        HGLOBAL bits = nullptr;
        int16_t width = 0, rowBytes = 0, rows = 0, bitsDepth = 0;
        DynString* text = nullptr;
        time_t created = 0, modified = 0;
        DWORD size = 0;
        if (node != nullptr && node->collection != nullptr) {
            CatalogFile source;
            // When the source collection does not open, the values stay at null and 0, and the
            // item goes in through AddFile below with an empty note.
            if (source.OpenCatalog(node->collection, 0) && source.IsCatalogValid()) {
                bits = source.GetEntryThumbnail(node->entryIndex, &width, &rowBytes, &rows, &bitsDepth);
                text = source.GetEntryText(node->entryIndex);
                created = source.GetEntryCreatedTime(node->entryIndex);
                modified = source.GetEntryModifiedTime(node->entryIndex);
                size = source.GetEntryFileSize(node->entryIndex);
            }
        } else {
            if (withStoredThumbnails)
                bits = entry->GetThumbnailBits(&width, &rowBytes, &rows, &bitsDepth);
            created = entry->GetFileTimeB();
            modified = entry->GetFileTimeA();
            size = entry->GetFileSize();
        }
        const char* note = text != nullptr && text->Text() != nullptr ? text->Text() : "";

        int added = 0;
        const void* pixels = bits != nullptr ? GlobalLock(bits) : nullptr;
        // Bits that a file's preview described are checked before use.
        const bool usable = pixels != nullptr && (bitsDepth == 8 || bitsDepth == 24) && width > 0 && rows > 0 &&
                            rowBytes >= width * (bitsDepth / 8) &&
                            GlobalSize(bits) >= static_cast<size_t>(rowBytes) * static_cast<size_t>(rows);
        // For a 24-bit thumbnail 100 pixels wide with 75 rows, rowBytes must be at least 300, and
        // with exactly 300 the block must hold at least 22500 bytes. Anything smaller would let
        // the catalog read past the block.
        if (usable) {
            added = catalog_->AddEntryRecord(entry, note, pixels, width, rowBytes, rows, bitsDepth, created, modified,
                                             size);
        } else {
            // The times and the size collected above are not passed on this way; AddFile gets just
            // the entry, the note and the thumbnail setting.
            added = catalog_->AddFile(entry, note, build);
        }
        if (pixels != nullptr)
            GlobalUnlock(bits);
        // The block belongs to this loop whether its bits were usable or not, and so does the text
        // deleted below.
        if (bits != nullptr)
            GlobalFree(bits);
        // Every error code is stored as -1, the mark for an item without a catalog entry: a result
        // of -3 becomes -1, a result of 12 stays 12.
        indexMap_[i] = static_cast<int16_t>(std::max(added, -1));
        delete text;
        // The catalog keeps the thumbnail now; the entry need not.
        entry->DiscardThumbnail();

        if (added < 0) {
            ReportCatalogError(added);
            result = 0;
            break;
        }
        // A stop through the progress window ends the loop like an error, but without a message
        // from here.
        if (UpdateProgress(kProgressUpdateCancellable, 100) == kStatusAlreadyReported) {
            result = 0;
            break;
        }
    }
    // Both breaks lead here too, so the stage pushed at the start does not stay behind.
    SetProgressDepth(depth);
    listChanged_ = 1;
    return result;
}

// Builds the list for a search through collections by copying the matching records straight into
// this catalog, with list and index map filled in step. Without any counted matches the ordinary
// item list is built instead.
int CatalogContentBase::BuildCatalogItemList()
{
    if (foundCount_ == 0)
        return ContactSheetContent::BuildItemList();
    // Code that noted the earlier value can tell that its indexes and entries belonged to the old
    // list.
    ++generation_;
    const int found = std::min<int>(foundCount_, kCatalogMaxEntries);
    if (!MakeArrays(found)) {
        AfxMessageBox(kStringCatalogNotOpened);
        UpdateProgress(kProgressEnd, 0);
        return 0;
    }
    infoCacheValid_ = 0;
    std::fill(indexMap_.get(), indexMap_.get() + kCatalogMaxEntries, int16_t{-1});

    int result = 1;
    std::unique_ptr<CatalogFile> source;
    const FilePath* sourcePath = nullptr;
    int made = 0;
    for (CollectionResultNode* node = results_; node != nullptr && made < found; node = node->next) {
        if (node->collection == nullptr)
            continue;
        // Matches of one collection follow each other: it is opened once.
        if (source == nullptr || !SamePathText(*node->collection, sourcePath)) {
            // sourcePath points into the result node instead of holding a copy. That works because
            // BuildCatalog frees the results only after this function has returned.
            source = std::make_unique<CatalogFile>();
            source->OpenCatalog(node->collection, 0);
            sourcePath = node->collection;
        }
        // A collection that did not open is remembered like any other, so its further matches are
        // passed over without opening it again.
        if (!source->IsCatalogValid())
            continue;
        const int index = node->entryIndex;
        MediaFile* entry = source->MakeEntryObject(index);
        if (entry == nullptr)
            continue;
        int16_t width = 0, rowBytes = 0, rows = 0, depth = 0;
        HGLOBAL bits = source->GetEntryThumbnail(index, &width, &rowBytes, &rows, &depth);
        DynString* text = source->GetEntryText(index);
        const time_t modified = source->GetEntryModifiedTime(index);
        const DWORD size = source->GetEntryFileSize(index);
        const void* pixels = bits != nullptr ? GlobalLock(bits) : nullptr;
        const int added = catalog_->AddEntryRecord(entry, text != nullptr && text->Text() != nullptr ? text->Text() : "",
                                                   pixels, width, rowBytes, rows, depth,
                                                   source->GetEntryCreatedTime(index), modified, size);
        if (pixels != nullptr)
            GlobalUnlock(bits);
        if (bits != nullptr)
            GlobalFree(bits);
        source->DropThumbnailCache(index);
        delete text;
        if (added < 0) {
            // The entry is not in items_ yet, so it has to be deleted here.
            delete entry;
            ReportCatalogError(added);
            result = 0;
            break;
        }
        items_[made] = entry;
        made_[made] = 1;
        indexMap_[made] = static_cast<int16_t>(added);
        info_[made].fileTime = static_cast<int32_t>(modified);
        info_[made].fileSize = size;
        info_[made].extension = source->GetEntryExtension(index);
        ++made;
        listCount_ = static_cast<int16_t>(made);
        // The third of 12 matches reports 3 * 100 / 12 = 25 percent.
        UpdateProgress(kProgressUpdate, static_cast<int16_t>(made * 100 / found));
    }
    // This can be less than found, as matches whose collection or entry cannot be had are passed
    // over.
    listCount_ = static_cast<int16_t>(made);
    sourceCount_ = static_cast<int16_t>(made);
    infoCacheValid_ = 1;
    listChanged_ = 1;
    return result;
}

// Brings the catalog of a folder sheet in line with its folder without starting over: entries of
// files still there keep their notes and thumbnails, entries of missing files are deleted and new
// files are added. Contents that are not folder sheets are left alone.
int CatalogContentBase::RereadFolderIntoCatalog()
{
    if (!IsFolderSheet())
        return 0;
    // The folder build titles the list after the folder; the sheet keeps
    // its own name.
    const DynString name = GetName();
    const int read = ContactSheetContent::BuildItemList();
    UpdateProgress(kProgressEnd, 0);
    SetName(name);
    // A folder left without a single picture (or gone itself) lists
    // nothing, which the folder build reports as a failure: every entry
    // goes then, instead of the list coming back from the catalog whole.
    const bool emptied = !read && CountSourceItems() == 0;
    // When the read failed but source items are still counted, the catalog is not touched and the
    // list simply comes back from it below.
    if (read || emptied) {
        std::set<std::string> listed;
        for (int i = 0; i < listCount_; ++i)
            if (items_[i] != nullptr && items_[i]->GetPathText() != nullptr)
                listed.insert(items_[i]->GetPathText());
        // Entries of files that are gone go; the others stay as they are.
        std::set<std::string> kept;
        for (int place = 0; place < kCatalogMaxEntries; ++place) {
            if (catalog_->GetEntrySlot(place) == nullptr)
                continue;
            const DynString stored = catalog_->GetEntryPath(place);
            const std::string text = stored.Text() != nullptr ? stored.Text() : "";
            // The insert fails for a path that is already kept, so a second entry for the same
            // file is deleted just like one whose file is gone.
            if (listed.count(text) != 0 && kept.insert(text).second)
                continue;
            if (!catalog_->DeleteEntry(place)) {
                ReportCatalogError(kCatalogFailed);
                break;
            }
        }
        // Files new to the folder join the catalog.
        const int32_t build = AutoThumbnail();
        for (int i = 0; i < listCount_; ++i) {
            MediaFile* entry = items_[i];
            if (entry == nullptr || entry->GetPathText() == nullptr || kept.count(entry->GetPathText()) != 0)
                continue;
            const int added = catalog_->AddFile(entry, "", build);
            if (added < 0) {
                ReportCatalogError(added);
                break;
            }
        }
    }
    // The list is made from the catalog, as when the folder was opened.
    LoadItemsFromCatalog();
    // Tells how the folder build went, not the reload: an emptied folder gives 0 although its list
    // was made again.
    return read;
}

// Makes items_, info_ and indexMap_ anew from the catalog's occupied places. It does not step
// generation_ itself; a caller whose own callers may hold on to old entries has to do that first.
int CatalogContentBase::LoadItemsFromCatalog()
{
    const int count = std::clamp<int>(catalog_->GetEntryCount(), 0, kCatalogMaxEntries);
    // An empty catalog still gets arrays with one place.
    if (!MakeArrays(std::max(count, 1))) {
        AfxMessageBox(kStringCatalogNoMemory);
        return 0;
    }
    std::fill(indexMap_.get(), indexMap_.get() + kCatalogMaxEntries, int16_t{-1});
    // Entries keep their table places, which deletions leave with gaps.
    int made = 0;
    for (int place = 0; place < kCatalogMaxEntries && made < count; ++place) {
        if (catalog_->GetEntrySlot(place) == nullptr)
            continue;
        MediaFile* entry = catalog_->MakeEntryObject(place);
        if (entry == nullptr)
            continue;
        items_[made] = entry;
        made_[made] = 1;
        // With entries at table places 0, 2 and 5, the items 0, 1 and 2 are mapped to 0, 2 and 5.
        // List index and table place must not be mixed up.
        indexMap_[made] = static_cast<int16_t>(place);
        info_[made].fileTime = static_cast<int32_t>(catalog_->GetEntryModifiedTime(place));
        info_[made].fileSize = catalog_->GetEntryFileSize(place);
        info_[made].extension = catalog_->GetEntryExtension(place);
        ++made;
    }
    listCount_ = static_cast<int16_t>(made);
    sourceCount_ = static_cast<int16_t>(made);
    // From here on the time, size and extension getters answer from info_, which the loop has
    // filled for each item made.
    infoCacheValid_ = 1;
    listChanged_ = 1;
    return 1;
}
