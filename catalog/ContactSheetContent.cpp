/*
 * Holds the items of a contact sheet: it builds the list from a folder, a search's matches or a
 * Photo CD disc, answers questions about each item, draws and opens them, and keeps the list in
 * step with changes on disk. BuildItemList counts the source first, sizes the parallel arrays
 * items_, made_ and info_ from that count and then fills them. A check that asks the user may
 * rebuild the list and delete its entries. Code that holds an entry or index across such a check
 * therefore compares generation_ before and after it.
 */
#include "catalog/ContactSheetContent.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "catalog/CatalogRecords.h"
#include "catalog/EntryFileTransfer.h"
#include "formats/ImageEntry.h"
#include "formats/RefusedFile.h"
#include "imagedoc/FileInformation.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/LoadedImageEntry.h"
#include "imagedoc/UntitledName.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageModeConversion.h"
#include "model/ImagingAppServices.h"
#include "model/MediaFile.h"
#include "platform/framework/String.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Clock.h"
#include "platform/win/Memory.h"
#include "services/DateTime.h"
#include "services/ProgressWindow.h"

// ---- Calls of the layers above ---------------------------------------------------------

namespace {

// Both tables start with null pointers, so each call through them is tested first; without an
// installed table the disc and page paths simply do not run.
ContactSheetPhotoCdCalls g_photoCdCalls;
ContactSheetPageCalls g_pageCalls;

// The New contact sheets' title counter and the untitled collections'
// number, both process-wide.
int g_newSheetCounter = 0;
int16_t g_nextUntitledCollection = 1;

// Where the one-item-per-call check of outside changes stands; shared by
// every content, as only one check runs at a time.
int g_outsideCheckCursor = 0;

std::string ResourceText(UINT id)
{
    CString text;
    text.LoadString(id);
    return std::string(static_cast<LPCSTR>(text));
}

std::string FormatWithNumber(UINT id, int number)
{
    char name[260] = {};
    FormatUntitledName(name, sizeof name, ResourceText(id).c_str(), number);
    return name;
}

// A string of the resource library with one text put in at its first %1
// (or %s); the string is not trusted as a format.
std::string FormatWithText(UINT id, const char* text)
{
    // Only the first marker is replaced, and %1 is looked for before %s. "Insert %1." with "ABC"
    // becomes "Insert ABC."; a string without a marker stays as it is.
    std::string message = ResourceText(id);
    size_t at = message.find("%1");
    if (at == std::string::npos)
        at = message.find("%s");
    if (at != std::string::npos)
        message.replace(at, 2, text != nullptr ? text : "");
    return message;
}

int FormattedMessage(UINT id, const char* text, UINT type)
{
    return AfxMessageBox(FormatWithText(id, text).c_str(), type, id);
}

bool IsRegularFile(const char* path)
{
    // stat follows links, so a link to a regular file counts as one.
    struct stat info {};
    return path != nullptr && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// True when the path names nothing in a folder that is there: the file was
// deleted already. A missing folder (a disc taken out) does not count.
bool IsGoneFromItsFolder(const char* path)
{
    struct stat info {};
    // lstat looks at the name itself, so a link whose target is gone still counts as present.
    // ENOENT is also what a missing folder gives, hence the separate look at the folder below.
    if (path == nullptr || lstat(path, &info) == 0 || errno != ENOENT)
        return false;
    std::string folder = path;
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos)
        return false;
    // The slash is kept, so "/a.jpg" leaves "/" and not an empty path.
    folder.erase(slash + 1);
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int32_t AutoThumbnail()
{
    ImagingAppServices* services = GetAppServices();
    return services != nullptr ? services->GetAutoThumbnail() : 0;
}

} // namespace

void SetContactSheetPhotoCdCalls(const ContactSheetPhotoCdCalls* calls)
{
    // The table is copied, so the caller's own need not outlive this call.
    g_photoCdCalls = calls != nullptr ? *calls : ContactSheetPhotoCdCalls{};
}

const ContactSheetPhotoCdCalls& GetContactSheetPhotoCdCalls() { return g_photoCdCalls; }

void SetContactSheetPageCalls(const ContactSheetPageCalls* calls)
{
    g_pageCalls = calls != nullptr ? *calls : ContactSheetPageCalls{};
}

const ContactSheetPageCalls& GetContactSheetPageCalls() { return g_pageCalls; }

void RestartOutsideChangeChecks() { g_outsideCheckCursor = 0; }

int16_t PeekNextUntitledCollectionNumber() { return g_nextUntitledCollection; }

int16_t TakeNextUntitledCollectionNumber()
{
    const int16_t number = g_nextUntitledCollection;
    // A 16-bit counter that never hands out 0 (0 means "no number").
    g_nextUntitledCollection = number == INT16_MAX ? 1 : static_cast<int16_t>(number + 1);
    return number;
}

int ContactSheetContent::ShowFormattedMessage(UINT id, const char* text, UINT type)
{
    return FormattedMessage(id, text, type);
}

// ---- Life --------------------------------------------------------------------------------

ContactSheetContent::ContactSheetContent() = default;

// The entries go before the disc is closed, as those of a disc were made with its handle.
ContactSheetContent::~ContactSheetContent()
{
    FreeItems();
    if (photoCdHandle_ != 0 && g_photoCdCalls.closeDisc != nullptr)
        g_photoCdCalls.closeDisc(photoCdHandle_);
    photoCdHandle_ = 0;
    FreeCollectionResults(&results_);
}

// Deletes the entries the list owns and leaves it empty with no arrays. Pointers from GetItem are
// dead after this.
void ContactSheetContent::FreeItems()
{
    if (items_ != nullptr)
        for (int i = 0; i < listCount_; ++i)
            delete items_[i];
    items_.reset();
    made_.reset();
    info_.reset();
    capacity_ = 0;
    listCount_ = 0;
}

// Makes an empty list of the given capacity in place of the present one. A capacity below 1 is
// raised to 1.
bool ContactSheetContent::MakeArrays(int capacity)
{
    capacity = std::max(capacity, 1);
    std::unique_ptr<MediaFile*[]> items(new (std::nothrow) MediaFile*[capacity]());
    std::unique_ptr<uint8_t[]> made(new (std::nothrow) uint8_t[capacity]());
    std::unique_ptr<ContactSheetItemInfo[]> info(new (std::nothrow) ContactSheetItemInfo[capacity]());
    // The old list is given up only once all three new arrays exist, so running out of memory
    // leaves it whole.
    if (items == nullptr || made == nullptr || info == nullptr)
        return false;
    FreeItems();
    items_ = std::move(items);
    made_ = std::move(made);
    info_ = std::move(info);
    capacity_ = static_cast<int16_t>(capacity);
    return true;
}

// Unlike MakeArrays this keeps the items: the entry pointers move to the new arrays and no entry
// is deleted. It fails, with the list unchanged, when memory runs out or the capacity would not
// fit the 16-bit capacity_.
bool ContactSheetContent::GrowArrays(int capacity)
{
    if (capacity > INT16_MAX)
        return false;
    capacity = std::max(capacity, 1);
    std::unique_ptr<MediaFile*[]> items(new (std::nothrow) MediaFile*[capacity]());
    std::unique_ptr<uint8_t[]> made(new (std::nothrow) uint8_t[capacity]());
    std::unique_ptr<ContactSheetItemInfo[]> info(new (std::nothrow) ContactSheetItemInfo[capacity]());
    if (items == nullptr || made == nullptr || info == nullptr)
        return false;
    for (int i = 0; i < listCount_ && i < capacity; ++i) {
        items[i] = items_[i];
        made[i] = made_[i];
        info[i] = info_[i];
    }
    items_ = std::move(items);
    made_ = std::move(made);
    info_ = std::move(info);
    capacity_ = static_cast<int16_t>(capacity);
    return true;
}

// ---- Documents -----------------------------------------------------------------------------

int ContactSheetContent::OnNewDocument()
{
    ImagingAppServices* services = GetAppServices();
    CollectionQuery* query = services != nullptr ? services->GetCollectionQuery() : nullptr;
    // Without a query there is nothing to search, and the document starts as a valid empty one.
    if (query == nullptr)
        return 1;
    // The content works on its own copy, because the application's query may change for the next
    // search.
    CopyCollectionQuery(query_, *query);
    // Also keeps CheckForOutsideChanges away from this content and makes SetTitleForBuild number
    // the title.
    UntitledFlag = 1;
    // The items are the search's matches.
    useResultList_ = 1;
    UpdateProgress(kProgressBegin, 0);
    int result = 0;
    // 0 means matches were found; 1, 2 and any other value each have their own message and leave
    // the result at 0.
    const int found = SearchFolders();
    if (found == 1)
        AfxMessageBox(kStringSearchFailed);
    else if (found == 2)
        AfxMessageBox(kStringSearchNothingFound);
    else if (found != 0)
        AfxMessageBox(kStringSearchError);
    else if (BuildItemList()) {
        built_ = 1;
        result = 1;
    }
    // The items are entries of their own, so the matches are not needed once the build has run,
    // whether it succeeded or not.
    if (found == 0)
        FreeCollectionResults(&results_);
    UpdateProgress(kProgressEnd, 0);
    return result;
}

int ContactSheetContent::OnOpenDocument(const FilePath& path)
{
    folderPath_ = path;
    useResultList_ = 0;
    const int result = BuildItemList();
    if (result)
        built_ = 1;
    UpdateProgress(kProgressEnd, 0);
    return result;
}

// ---- Building ------------------------------------------------------------------------------

int ContactSheetContent::CountSourceItems()
{
    // BeginItems and NextItem move through the source by changing the path they are given, so
    // folderPath_ is copied first.
    FilePath path(folderPath_);
    if (!BeginItems(path))
        return 0;
    int count = 0;
    do {
        // Companion thumbnails are not items. BuildItemList must leave out the same files in its
        // own walk, or the count and the list drift apart.
        if (!path.IsCompanionFile())
            ++count;
        // A source this large is refused whatever follows; stop counting.
    } while (count < kContactSheetItemLimit && NextItem(path));
    return count;
}

void ContactSheetContent::SetTitleForBuild()
{
    // A collection's own number comes before the untitled flag; a content with neither is named
    // after its path.
    if (untitledNumber_ != 0)
        SetName(FormatWithNumber(kStringUntitledCollection, untitledNumber_).c_str());
    else if (UntitledFlag)
        SetName(FormatWithNumber(kStringNewContactSheet, ++g_newSheetCounter).c_str());
    else
        SetName(folderPath_.GetPath() != nullptr ? folderPath_.GetPath() : "");
}

// Builds the list anew and returns 1, or returns 0 after a message or a cancel. When memory runs
// out the old list stays; an empty or too large source and a cancel leave the list empty.
int ContactSheetContent::BuildItemList()
{
    SetProgressTextById(kStringBuildingContactSheet);
    UpdateProgress(kProgressBegin, 0);
    // Raised before anything can fail, so a caller that compares generations sees even a build
    // that did not succeed.
    ++generation_;

    // The disc is opened once; later rebuilds go on with the handle that is already held.
    if (photoCdHandle_ == 0 && g_photoCdCalls.openDisc != nullptr && folderPath_.GetPath() != nullptr) {
        int32_t handle = 0;
        int16_t images = 0;
        char id[kPhotoCdDiscIdLength + 1] = {};
        if (g_photoCdCalls.openDisc(folderPath_.GetPath(), &handle, &images, id) && handle != 0) {
            photoCdHandle_ = handle;
            photoCdImageCount_ = std::max<int16_t>(images, 0);
            // The buffer was cleared first, so a shorter identity is padded with zeros and
            // CheckItemAvailable can compare the full 12 bytes.
            std::memcpy(discId_, id, kPhotoCdDiscIdLength);
            discId_[kPhotoCdDiscIdLength] = '\0';
        }
    }

    int count = 0;
    std::string title;
    if (photoCdHandle_ != 0) {
        count = photoCdImageCount_;
        title = FormatWithText(kStringPhotoCdTitle, discId_);
        SetName(title.c_str());
    } else {
        SetTitleForBuild();
        title = GetName().Text() != nullptr ? GetName().Text() : "";
        count = CountSourceItems();
    }

    // CountSourceItems stops at the limit, so a count equal to it already means too many.
    if (count <= 0 || count >= kContactSheetItemLimit) {
        AfxMessageBox(count <= 0 ? kStringNoItems : kStringTooManyItems);
        FreeItems();
        listChanged_ = 1;
        UpdateProgress(kProgressEnd, 0);
        return 0;
    }
    if (!MakeArrays(count)) {
        AfxMessageBox(kStringNoMemoryForItems);
        UpdateProgress(kProgressEnd, 0);
        return 0;
    }
    // From here on ItemTime, ItemSize and ItemExtension answer from info_, whose records start
    // zeroed.
    infoCacheValid_ = 1;

    if (photoCdHandle_ != 0) {
        for (int number = 1; number <= count; ++number) {
            FilePath path(folderPath_);
            MakePhotoCdItemPath(path, number);
            MediaFile* entry = g_photoCdCalls.makeImageEntry != nullptr
                                   ? g_photoCdCalls.makeImageEntry(path.GetPath(), photoCdHandle_, number)
                                   : nullptr;
            // An image without an entry is skipped, so after a gap an item's index is no longer
            // its disc number less one.
            if (entry == nullptr)
                continue;
            entry->SetKind(kEntryKindImage);
            items_[listCount_] = entry;
            // Marks the entry as not identified yet. OpenItem identifies it and fills its info
            // record, which stays zero until then.
            made_[listCount_] = 0;
            ++listCount_;
        }
    } else {
        FilePath path(folderPath_);
        int n = 0;
        bool more = BeginItems(path) != 0;
        // The second walk may find more files than the count: the arrays
        // hold the counted number.
        while (more && n < count) {
            if (!path.IsCompanionFile()) {
                // The percentage runs from 0 to 99: with 3 of 12 files done it is 25. A cancel
                // drops the partly filled list, so no half-built sheet is left.
                if (UpdateProgress(kProgressUpdateCancellable, static_cast<int16_t>(n * 100 / count)) ==
                    kStatusAlreadyReported) {
                    FreeItems();
                    listChanged_ = 1;
                    UpdateProgress(kProgressEnd, 0);
                    return 0;
                }
                // n counts the files met and listCount_ the entries made; a file that yields no
                // entry raises n alone.
                ++n;
                if (MediaFile* entry = MakeItemEntry(path)) {
                    items_[listCount_] = entry;
                    made_[listCount_] = 1;
                    ++listCount_;
                    // listCount_ is raised first, because CacheItemInfo goes through GetItem and
                    // its range check would refuse the new index.
                    CacheItemInfo(listCount_ - 1);
                }
            }
            more = NextItem(path) != 0;
        }
    }

    // This is the number of source files, not of entries. Otherwise a file that yields no entry
    // would make each recount differ and rebuild the list again.
    sourceCount_ = static_cast<int16_t>(count);
    checkTime_ = GetTickCount();
    listChanged_ = 0;
    SetName(title.c_str());
    UpdateProgress(kProgressEnd, 0);
    return 1;
}

// ---- Items ---------------------------------------------------------------------------------

int ContactSheetContent::IsItemFileReadable(int index)
{
    MediaFile* entry = GetItem(index);
    if (entry == nullptr)
        return 0;
    FilePath path;
    entry->GetPath(path);
    // When the application finds a low-resolution image in place of this path, the entry keeps the
    // new path for later calls too.
    if (ImagingAppServices* services = GetAppServices(); services != nullptr && services->LocateLowResolutionImage(&path))
        entry->SetPath(path);
    if (!entry->OpenFile(kEntryOpenRead))
        return 0;
    entry->CloseFile();
    return 1;
}

DynString ContactSheetContent::GetItemDriveLetter(int index)
{
    const DynString path = GetItemPath(index);
    const char* text = path.Text();
    // Only paths that start with a drive ("C:") have a letter.
    if (text == nullptr || std::strlen(text) < 2 || text[1] != ':')
        return DynString("");
    // "C:/pictures/a.jpg" gives "C".
    const char letter[2] = {text[0], '\0'};
    return DynString(letter);
}

int ContactSheetContent::GetItemCount() { return listCount_; }

// The content keeps ownership, and the pointer lasts until the item is removed or replaced or the
// list is rebuilt.
MediaFile* ContactSheetContent::GetItem(int index) { return InRange(index) ? items_[index] : nullptr; }

int ContactSheetContent::GetItemFileReference(int index, FileReferenceRecord* out)
{
    MediaFile* entry = GetItem(index);
    return entry != nullptr && out != nullptr && entry->GetFileReference(out) ? 1 : 0;
}

const ContactSheetItemInfo* ContactSheetContent::GetItemInfo(int index) const
{
    return InRange(index) && info_ != nullptr ? &info_[index] : nullptr;
}

int ContactSheetContent::IsItemMade(int index) const { return InRange(index) && made_[index] ? 1 : 0; }

// Returns 1 when a thumbnail was drawn and 0 when a placeholder or nothing was. A missing
// thumbnail is built on the way, and for images there is a second attempt through
// RebuildItemThumbnail.
int ContactSheetContent::DrawItem(ImageWindowRecord* display, int index, RECT* rect)
{
    MediaFile* entry = GetItem(index);
    if (entry == nullptr || display == nullptr || rect == nullptr)
        return 0;
    if (!entry->HasThumbnail()) {
        // An entry whose thumbnail was tried before gets the placeholder straight away, so
        // repainting does not ask about a missing file again.
        bool placeholder = entry->GetThumbnailTried() != 0;
        if (!placeholder) {
            const uint32_t generation = generation_;
            placeholder = CheckItemAvailable(index) == 0;
            // The check may have rebuilt the list: the entry is gone then.
            if (generation != generation_)
                return 0;
        }
        if (placeholder) {
            entry->DrawEntryPlaceholder(display, rect);
            return 0;
        }
    }
    // The draw call is handed the caller's rectangle and may change it; the second attempt has to
    // start from the original cell.
    RECT cell = *rect;
    if (entry->DrawThumbnailOrBuild(display, rect, AutoThumbnail()) == 0)
        return 1;
    if (IsItemImage(index)) {
        *rect = cell;
        // Rebuilding can show messages and replace the list, after which entry would point to a
        // deleted object.
        const uint32_t generation = generation_;
        const int rebuilt = RebuildItemThumbnail(index);
        if (generation != generation_)
            return 0;
        if (rebuilt && entry->DrawThumbnail(display, rect) == 0)
            return 1;
    }
    return 0;
}

void ContactSheetContent::PrintItem(int index, RECT* rect)
{
    MediaFile* entry = GetItem(index);
    if (entry == nullptr || rect == nullptr)
        return;
    entry->PrintEntryInBox(*rect, AutoThumbnail());
}

void ContactSheetContent::FitItemRect(int index, RECT* rect)
{
    MediaFile* entry = GetItem(index);
    // Items of other kinds keep the whole cell.
    if (entry != nullptr && rect != nullptr && entry->GetKind() == kEntryKindImage)
        entry->FitRectToImage(rect);
}

void ContactSheetContent::GetItemFileNameText(int index, char* buffer, size_t size)
{
    // An index out of range leaves the buffer untouched, whereas GetItemFolder and GetItemDateText
    // empty it first.
    if (buffer == nullptr || size == 0 || !InRange(index))
        return;
    const DynString name = GetItemFileName(index);
    std::snprintf(buffer, size, "%s", name.Text() != nullptr ? name.Text() : "");
}

DynString ContactSheetContent::GetItemFileName(int index)
{
    const DynString path = GetItemPath(index);
    if (path.IsEmpty())
        return DynString("");
    const FilePath file(path);
    return DynString(file.GetFileName());
}

DynString ContactSheetContent::GetItemPath(int index)
{
    MediaFile* entry = GetItem(index);
    if (entry == nullptr)
        return DynString("");
    return DynString(entry->GetPathText() != nullptr ? entry->GetPathText() : "");
}

void ContactSheetContent::GetItemFolder(int index, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    buffer[0] = '\0';
    const DynString path = GetItemPath(index);
    if (path.IsEmpty())
        return;
    const FilePath file(path);
    std::snprintf(buffer, size, "%s", file.GetFolder(1));
}

// File times are kept in 32 bits, as the catalogs keep them: a time beyond
// their range holds at its end instead of wrapping, so a file of 2039 is
// still the newest and shows no date of 1902.
int32_t ContactSheetContent::ItemTime(int index)
{
    // There is no range check here or in ItemSize and ItemExtension; the public getters make it.
    // With a valid cache the stored value is returned, so a change on disk shows only after the
    // record is refreshed.
    if (infoCacheValid_)
        return info_[index].fileTime;
    return ClampCatalogTime(static_cast<int64_t>(items_[index]->GetFileTimeA()));
}

uint32_t ContactSheetContent::ItemSize(int index)
{
    return infoCacheValid_ ? info_[index].fileSize : items_[index]->GetFileSize();
}

uint32_t ContactSheetContent::ItemExtension(int index)
{
    return infoCacheValid_ ? info_[index].extension : items_[index]->GetFileExtension();
}

int32_t ContactSheetContent::GetItemModificationTime(int index) { return InRange(index) ? ItemTime(index) : 0; }

void ContactSheetContent::GetItemDateText(int index, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    buffer[0] = '\0';
    if (!InRange(index))
        return;
    const time_t seconds = GetItemModificationTime(index);
    struct tm local {};
    if (localtime_r(&seconds, &local) == nullptr)
        return;
    char date[64] = {}, time[64] = {};
    FormatDate(date, sizeof date, &local, kDateShort);
    FormatTime(time, sizeof time, &local, 0);
    // One blank separates date and time, and SplitDateText of the property dialogs cuts at the
    // first one.
    std::snprintf(buffer, size, "%s %s", date, time);
}

uint32_t ContactSheetContent::GetItemFileSize(int index) { return InRange(index) ? ItemSize(index) : 0; }

uint32_t ContactSheetContent::GetItemExtensionCode(int index) { return InRange(index) ? ItemExtension(index) : 0; }

int ContactSheetContent::SetItemPathText(int index, const char* text)
{
    MediaFile* entry = GetItem(index);
    if (entry == nullptr || text == nullptr)
        return 0;
    entry->SetPathText(text);
    return 1;
}

int32_t ContactSheetContent::GetItemKind(int index)
{
    MediaFile* entry = GetItem(index);
    return entry != nullptr ? entry->GetKind() : 0;
}

void ContactSheetContent::ShowContentInfo()
{
    if (photoCdHandle_ == 0 || g_photoCdCalls.showDiscInfo == nullptr)
        return;
    // The first item stands for the disc. A path on drive D gives "D:/PHOTO_CD/"; one without a
    // drive letter gives "/PHOTO_CD/".
    const DynString drive = GetItemDriveLetter(0);
    std::string folder = drive.Text() != nullptr ? drive.Text() : "";
    folder += folder.empty() ? "/PHOTO_CD/" : ":/PHOTO_CD/";
    g_photoCdCalls.showDiscInfo(photoCdHandle_, folder.c_str());
}

void ContactSheetContent::ShowItemInfo(int index)
{
    MediaFile* entry = GetItem(index);
    if (entry == nullptr)
        return;
    // For a disc the image dialog of the Photo CD calls replaces the dialogs by kind; without that
    // call nothing is shown.
    if (photoCdHandle_ != 0) {
        if (g_photoCdCalls.showImageInfo != nullptr)
            g_photoCdCalls.showImageInfo(photoCdHandle_, entry);
        return;
    }
    switch (entry->GetKind()) {
    case kEntryKindImage:
        ShowImageFileInfo(entry, nullptr);
        break;
    case kEntryKindPhotoPage:
        // Opened just to see that the file is there; if not, no dialog appears.
        if (entry->OpenFile(kEntryOpenRead)) {
            entry->CloseFile();
            ShowPhotoPageFileInfo(entry, 432, 288);
        }
        break;
    case 7:
        ShowCountFileInfo(entry, entry->GetPageCount());
        break;
    case kEntryKindJournal:
        ShowJournalFileInfo(entry);
        break;
    default:
        break;
    }
}

int ContactSheetContent::IsItemImage(int index)
{
    MediaFile* entry = GetItem(index);
    if (entry == nullptr || entry->GetKind() != kEntryKindImage)
        return 0;
    ImageEntry* image = entry->AsImageEntry();
    // File type 203 does not count as an image although its kind says so. An entry that has no
    // ImageEntry form does.
    return image == nullptr || image->GetFileType() != 203 ? 1 : 0;
}

// Returns 1 when the item can be read now. It may put up messages, and for files it may rebuild
// the list, so callers take generation_ before the call and compare it afterwards.
int ContactSheetContent::CheckItemAvailable(int index)
{
    MediaFile* entry = GetItem(index);
    if (entry == nullptr)
        return 0;
    if (photoCdHandle_ != 0) {
        // Asks for the disc again and again until the listed one is in the drive or the user
        // cancels. Cancelling leaves the list as it is.
        for (;;) {
            // An identity that cannot be read stays empty, which is what a
            // disc without one was listed with.
            char id[kPhotoCdDiscIdLength + 1] = {};
            if (g_photoCdCalls.readDiscId == nullptr || !g_photoCdCalls.readDiscId(entry->GetPathText(), id))
                std::memset(id, 0, sizeof id);
            if (std::memcmp(id, discId_, kPhotoCdDiscIdLength) == 0)
                return 1;
            if (FormattedMessage(kStringInsertPhotoCd, discId_, MB_OKCANCEL) == IDCANCEL)
                return 0;
        }
    }
    return CheckItemFileOpens(entry);
}

int ContactSheetContent::CheckItemFileOpens(MediaFile* entry)
{
    if (entry->OpenFile(kEntryOpenRead)) {
        entry->CloseFile();
        return 1;
    }
    const std::string path = entry->GetPathText() != nullptr ? entry->GetPathText() : "";
    // No is the default. On Yes the rebuild deletes the entry passed in, so the caller must not
    // touch it again. The result is 0 either way.
    if (FormattedMessage(kStringItemFileMissing, path.c_str(), MB_YESNO | MB_DEFBUTTON2) == IDYES)
        BuildItemList();
    return 0;
}

// Returns 1 when a document was opened. The index needs no check of its own, as CheckItemAvailable
// refuses one out of range.
int ContactSheetContent::OpenItem(int index, int fullResolution, const ShortRect* area)
{
    const uint32_t generation = generation_;
    if (!CheckItemAvailable(index) || generation != generation_)
        return 0;
    // The right disc is enough for a thumbnail, which comes from the
    // disc's overview; the picture itself needs its image pack, and a pack
    // that is gone is said so rather than opening nothing.
    if (photoCdHandle_ != 0 && (!CheckItemFileOpens(items_[index]) || generation != generation_))
        return 0;
    MediaFile* entry = items_[index];
    FilePath path;
    entry->GetPath(path);
    if (g_photoCdCalls.setOpenImage != nullptr)
        g_photoCdCalls.setOpenImage(path.GetPath(),
                                    fullResolution ? kPhotoCdFullResolution : kPhotoCdScreenResolution);
    // An entry added without identification, from a disc or through AppendItem, is identified now,
    // so that its kind and info record are settled before the kind is read.
    if (!made_[index]) {
        entry->IdentifyFile();
        CacheItemInfo(index);
    }
    ImagingAppServices* services = GetAppServices();
    if (services == nullptr)
        return 0;
    const int32_t kind = entry->GetKind();
    // Other kinds are opened by path alone and count as opened whatever comes of it.
    if (kind != kEntryKindImage && kind != kEntryKindJournal) {
        services->OpenPathAsDocument(&path, static_cast<int16_t>(kind));
        return 1;
    }
    // The document gets an entry of its own, because the list may delete its entry while the
    // document is still open.
    MediaFile* open = MakeEntryToOpen(path, kind);
    if (open == nullptr) {
        // The file is there and opens (checked above) but no picture can be
        // read from it, most often because it was changed on disk since the
        // list was made: say why, as opening it from the File menu does.
        if (IsRegularFile(path.GetPath()))
            AfxMessageBox(RefusedFileMessage(path.GetPath()).c_str(), MB_OK, 0);
        return 0;
    }
    // Entry and area are left for the open that follows, so both must be set before
    // OpenPathAsDocument.
    SetPendingOpenEntry(open);
    SetPendingOpenArea(area);
    // Success is read from the number of image documents: going from 3 to 4 means the picture
    // opened, while staying at 3 means it did not.
    const int16_t before = GetImageDocumentCount();
    services->OpenPathAsDocument(&path, static_cast<int16_t>(kind));
    return GetImageDocumentCount() != before ? 1 : 0;
}

// ---- Thumbnails ------------------------------------------------------------------------------

namespace {

// The companion thumbnail of the picture when it is at least as new as the
// picture and reads; a stale one is deleted. A new image, or null.
ImageDescriptorRecord* ReadFreshCompanion(MediaFile* entry)
{
    FilePath companionPath(entry->GetPathText());
    companionPath.MakeCompanionName();
    ImageEntry companion(companionPath.GetPath());
    if (!companion.FileExists())
        return nullptr;
    // Equal times count as fresh. The regular-file test keeps the deletion away from a folder that
    // happens to have the companion's name.
    if (companion.GetFileTimeA() < entry->GetFileTimeA()) {
        if (IsRegularFile(companionPath.GetPath()))
            companion.DeleteFile();
        return nullptr;
    }
    if (!companion.IdentifyFile())
        return nullptr;
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr)
        return nullptr;
    // An image without pixel data is refused like a failed read. The descriptor is freed here in
    // both cases; on success the caller must free it.
    if (companion.OpenIntoImage(image, nullptr, kResolutionNormal, nullptr) != 0 || image->planes[0].tmmImage <= 0) {
        FreeImage(image);
        return nullptr;
    }
    return image;
}

// The thumbnail rows (3 bytes a pixel, packed) of a 24-bit image.
bool ReadThumbnailRows(const ImagePlaneDescriptor& plane, std::vector<uint8_t>* bits)
{
    if (plane.depth != 24 || plane.width <= 0 || plane.height <= 0 || plane.width > kContactSheetThumbnailSide ||
        plane.height > kContactSheetThumbnailSide)
        return false;
    // Rows follow one another without padding: 100 by 75 pixels take 300 bytes a row and 22500 in
    // all.
    bits->assign(static_cast<size_t>(plane.width) * 3 * plane.height, 0);
    return TmmSelectImage(plane.tmmImage) >= 0 &&
           TmmGetPixelRect(bits->data(), 0, 0, plane.height, plane.width, 0x07) >= 0;
}

} // namespace

// Takes the first source that works: a fresh companion file, converted to 24 bits and fitted if
// needed, or else the picture itself, loaded and reduced. The rows are then stored in the entry
// through SetItemThumbnail.
int ContactSheetContent::RebuildItemThumbnail(int index)
{
    const uint32_t generation = generation_;
    if (!CheckItemAvailable(index) || generation != generation_)
        return 0;
    MediaFile* entry = items_[index];
    ImageDescriptorRecord* thumbnail = ReadFreshCompanion(entry);
    // A companion that cannot be brought to 24 bits is dropped, and the picture is loaded instead.
    if (thumbnail != nullptr && thumbnail->planes[0].depth != 24 &&
        (ConvertImageMode(nullptr, thumbnail, kConvertToRgb) < 0 || thumbnail->planes[0].depth != 24)) {
        FreeImage(thumbnail);
        thumbnail = nullptr;
    }
    // A companion larger than a thumbnail (one saved from a file's own
    // bigger preview) is fitted like a picture, not refused.
    if (thumbnail != nullptr && (thumbnail->planes[0].width > kContactSheetThumbnailSide ||
                                 thumbnail->planes[0].height > kContactSheetThumbnailSide)) {
        // Fitting makes a new image, so the large one is freed here. If fitting fails, the null
        // result leads on to loading the picture.
        ImageDescriptorRecord* fitted = FitImageInThumbnail(thumbnail);
        FreeImage(thumbnail);
        thumbnail = fitted;
    }
    if (thumbnail == nullptr) {
        SetProgressTextById(kStringMakingThumbnails);
        JournalDocument* document = LoadItemImageDefault(this, index, kResolutionPreferred);
        // Loading checks the item once more and may have rebuilt the list. The index could then
        // name another file, which must not receive this thumbnail.
        if (generation != generation_) {
            delete document;
            return 0;
        }
        if (document == nullptr)
            return 0;
        ImageDescriptorRecord* picture = document->GetImage();
        if (picture != nullptr && picture->planes[0].depth != 24)
            ConvertImageMode(nullptr, picture, kConvertToRgb);
        // The picture belongs to the document, so it is reduced to a separate image before the
        // document is deleted.
        thumbnail = FitImageInThumbnail(picture);
        delete document;
        if (thumbnail == nullptr)
            return 0;
    }
    std::vector<uint8_t> bits;
    // Copied by value, because width and height are still needed after the descriptor is freed.
    const ImagePlaneDescriptor plane = thumbnail->planes[0];
    const bool read = ReadThumbnailRows(plane, &bits);
    FreeImage(thumbnail);
    if (!read)
        return 0;
    return SetItemThumbnail(index, bits.data(), plane.width, static_cast<int16_t>(plane.width * 3), plane.height, 24);
}

int ContactSheetContent::RefreshItemThumbnail(int index)
{
    MediaFile* entry = GetItem(index);
    if (entry == nullptr)
        return 0;
    int16_t width = 0, rowBytes = 0, rows = 0, depth = 0;
    // The stored bits come in a memory block that has to be freed here. RebuildItemThumbnail runs
    // only when there are none, not when storing them fails.
    if (HGLOBAL stored = entry->GetThumbnailBits(&width, &rowBytes, &rows, &depth)) {
        int result = 0;
        if (const void* bits = GlobalLock(stored)) {
            result = SetItemThumbnail(index, bits, width, rowBytes, rows, depth);
            GlobalUnlock(stored);
        }
        GlobalFree(stored);
        return result;
    }
    return RebuildItemThumbnail(index);
}

int ContactSheetContent::SetItemThumbnail(int index, const void* bits, int16_t width, int16_t rowBytes, int16_t rows,
                                          int16_t depth)
{
    MediaFile* entry = GetItem(index);
    if (entry == nullptr || bits == nullptr)
        return 0;
    entry->SetThumbnailBits(bits, width, rowBytes, rows, depth);
    // The record takes the file's present time and size; otherwise CheckForOutsideChanges would
    // see a difference and replace the entry that has just got its thumbnail.
    if (info_ != nullptr) {
        info_[index].fileTime = ClampCatalogTime(static_cast<int64_t>(entry->GetFileTimeA()));
        info_[index].fileSize = entry->GetFileSize();
    }
    return entry->HasThumbnail();
}

// ---- Changes of the list ---------------------------------------------------------------------

void ContactSheetContent::CloseItemGap(int index)
{
    // Deletes the entry and moves the later ones down in all three arrays: A B C D without index 1
    // becomes A C D and a null. The count is left to RemoveItem, which lowers it afterwards.
    delete items_[index];
    for (int i = index; i + 1 < listCount_; ++i) {
        items_[i] = items_[i + 1];
        made_[i] = made_[i + 1];
        info_[i] = info_[i + 1];
    }
    items_[listCount_ - 1] = nullptr;
}

int ContactSheetContent::DeleteItemFile(int index)
{
    MediaFile* entry = GetItem(index);
    if (entry == nullptr)
        return 0;
    // A file deleted already has nothing left to delete: its item goes.
    if (IsGoneFromItsFolder(entry->GetPathText())) {
        DropCompanionThumbnail(entry->GetPathText());
        // The qualified call removes the item in this class's way even when a derived content
        // overrides RemoveItem.
        return ContactSheetContent::RemoveItem(index);
    }
    // Only a file is deleted: a path that names a folder (or nothing that
    // can be looked at) is left alone, and so is the item.
    if (!IsRegularFile(entry->GetPathText()))
        return 0;
    entry->DeleteFile();
    // When the file could not be deleted, its item and its companion both stay.
    if (entry->GetStreamError() != 0)
        return 0;
    // Must come before RemoveItem, which deletes the entry that holds the path.
    DropCompanionThumbnail(entry->GetPathText());
    return ContactSheetContent::RemoveItem(index);
}

int ContactSheetContent::RemoveItem(int index)
{
    if (!InRange(index))
        return 0;
    CloseItemGap(index);
    // Makes the next CheckForOutsideChanges recount without waiting. sourceCount_ falls together
    // with listCount_, so after a deleted file the recount agrees and the list is not rebuilt.
    changed_ = 1;
    listChanged_ = 1;
    --listCount_;
    --sourceCount_;
    return 1;
}

// Takes ownership of the entry, also on failure, when it is deleted. A full list grows by one
// place at a time.
int ContactSheetContent::AppendItem(MediaFile* entry)
{
    if (listCount_ >= capacity_ && !GrowArrays(capacity_ + 1)) {
        AfxMessageBox(kStringNoMemoryForItems);
        delete entry;
        return 0;
    }
    if (entry == nullptr)
        return 0;
    items_[listCount_] = entry;
    // Not identified yet; OpenItem does that when the item is first opened.
    made_[listCount_] = 0;
    ++listCount_;
    CacheItemInfo(listCount_ - 1);
    ++sourceCount_;
    listChanged_ = 1;
    return 1;
}

void ContactSheetContent::CacheItemInfo(int index)
{
    MediaFile* entry = GetItem(index);
    if (entry == nullptr || info_ == nullptr)
        return;
    info_[index].fileTime = ClampCatalogTime(static_cast<int64_t>(entry->GetFileTimeA()));
    info_[index].fileSize = entry->GetFileSize();
    info_[index].extension = entry->GetFileExtension();
}

// Meant to be called again and again. Most calls compare a single item with its file; after a
// change or once the recount time has passed, the whole source is counted instead. Returns 1 when
// the list was rebuilt or an item replaced.
int ContactSheetContent::CheckForOutsideChanges()
{
    if (photoCdHandle_ != 0 || UntitledFlag)
        return 0;
    const DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps to 0: from 4294967290 to 4 is
    // 10 milliseconds.
    if (changed_ || now - checkTime_ > kContactSheetRecountMs) {
        int rebuilt = 0;
        if (CountSourceItems() != sourceCount_) {
            BuildItemList();
            rebuilt = 1;
        }
        changed_ = 0;
        listChanged_ = 0;
        checkTime_ = now;
        return rebuilt;
    }
    if (listCount_ <= 0)
        return 0;
    // The cursor is shared between contents, so a longer list may have left it beyond the end of
    // this one.
    if (g_outsideCheckCursor < 0 || g_outsideCheckCursor >= listCount_)
        g_outsideCheckCursor = 0;
    const int index = g_outsideCheckCursor;
    MediaFile* entry = items_[index];
    const int32_t time = ClampCatalogTime(static_cast<int64_t>(entry->GetFileTimeA()));
    const uint32_t size = entry->GetFileSize();
    if (info_ != nullptr && time == info_[index].fileTime && size == info_[index].fileSize) {
        ++g_outsideCheckCursor;
        return 0;
    }
    FilePath path;
    entry->GetPath(path);
    // The new entry is made before the old one is deleted, so a file that can no longer be read
    // leads to a rebuild and not to an empty place.
    MediaFile* replacement = MakeItemEntry(path);
    if (replacement == nullptr) {
        g_outsideCheckCursor = 0;
        BuildItemList();
        return 1;
    }
    // generation_ does not change here, so an entry pointer must not be held across this call even
    // when the generations agree.
    delete entry;
    items_[index] = replacement;
    CacheItemInfo(index);
    listChanged_ = 1;
    ++g_outsideCheckCursor;
    return 1;
}

// ---- Plain functions ---------------------------------------------------------------------------

JournalDocument* LoadItemImage(ContactSheetContent* content, int index, int mode, const ImageSizeRequest* values)
{
    if (content == nullptr)
        return nullptr;
    // The content is asked for its generation on both sides of the check, because a rebuilt list
    // may hold another file at this index.
    const uint32_t generation = content->GetListGeneration();
    if (!content->CheckItemAvailable(index) || generation != content->GetListGeneration())
        return nullptr;
    MediaFile* entry = content->GetItem(index);
    JournalDocument* document = nullptr;
    if (entry->GetKind() == kEntryKindPhotoPage) {
        const ContactSheetPageCalls& pages = GetContactSheetPageCalls();
        ImageDescriptorRecord* page = pages.renderPage != nullptr ? pages.renderPage(entry, 72) : nullptr;
        document = page != nullptr ? JournalDocument::ConstructFromImage(page, false) : nullptr;
        // The rendered page is the caller's until a document takes it, so it is freed here only
        // when no document was made.
        if (document == nullptr && page != nullptr)
            FreeImage(page);
        if (document == nullptr || document->GetStatus() != 0) {
            delete document;
            AfxMessageBox(kStringPictureNotLoaded);
            return nullptr;
        }
    } else {
        document = entry->GetKind() == kEntryKindJournal ? JournalDocument::ConstructFromJournalFile(entry)
                                                         : JournalDocument::ConstructFromEntry(entry);
        if (document == nullptr) {
            AfxMessageBox(kStringPictureNotLoaded);
            return nullptr;
        }
        // Loading is tried only on a document that was constructed without error; -1 stands for
        // the failed one and leads to the general message.
        const int16_t status = document->GetStatus() == 0 ? document->LoadImageAndReplay(nullptr, mode, values)
                                                          : int16_t{-1};
        if (status != 0) {
            delete document;
            // This status means the user has been told already, so no second message follows.
            if (status != kStatusAlreadyReported)
                AfxMessageBox(kStringPictureNotLoaded);
            return nullptr;
        }
    }
    if (ImageDescriptorRecord* image = document->GetImage()) {
        image->sourceKept = 0;
        image->sourceSerial = 0;
    }
    return document;
}

MediaFile* MakeEntryToOpen(const FilePath& path, int32_t kind)
{
    MediaFile* open = nullptr;
    if (kind == kEntryKindImage) {
        ImagingAppServices* services = GetAppServices();
        // The application's choice of entry comes first, and a plain ImageEntry is the fallback.
        // The caller owns the result.
        open = services != nullptr ? services->MediaEntryForPath(path) : nullptr;
        if (open == nullptr)
            open = new (std::nothrow) ImageEntry(path.GetPath());
    } else {
        open = new (std::nothrow) LoadedImageEntry(path.GetPath());
    }
    if (open == nullptr)
        return nullptr;
    open->SetKind(kind);
    // Null here means that the file could not be identified. OpenItem relies on this to explain
    // the refusal.
    if (!open->IdentifyFile()) {
        delete open;
        return nullptr;
    }
    return open;
}

JournalDocument* LoadItemImageDefault(ContactSheetContent* content, int index, int mode)
{
    return LoadItemImage(content, index, mode, nullptr);
}

int SetOpenResolutionForSelection(int, const int16_t*, int, int openFlag)
{
    // The selection is not looked at. An openFlag of 0 passes 1 and any other value passes 0, with
    // 72 in both cases.
    SetPendingOpenResolution(openFlag == 0 ? 1 : 0, 72);
    return 1;
}

int OpenSelectedItems(ContactSheetContent* content, const int16_t* indexes, int count, int fullResolution)
{
    if (content == nullptr || indexes == nullptr)
        return 0;
    const uint32_t generation = content->GetListGeneration();
    int opened = 0;
    for (int i = 0; i < count; ++i) {
        opened += content->OpenItem(indexes[i], fullResolution, nullptr);
        // The remaining indexes belong to the list as it was, so opening stops once it has been
        // rebuilt. Items opened before that still count in the result.
        if (content->GetListGeneration() != generation)
            break;
    }
    return opened;
}
