/*
 * Shows, prints and edits a list of media entries whose data is kept in a catalog file. indexMap_
 * leads from a list place to the entry's place in the catalog, with -1 for none, so it has to move
 * together with items_ and info_ whenever the list changes. The append functions extend the list
 * first and take the item back when the catalog refuses it, while RemoveCatalogItem asks the
 * catalog first. A check that handles one item per call compares the list with the files, and
 * generation_ shows whether the list was made again during a wait for the user.
 */
#include "catalog/CatalogContentBase.h"
#include "model/PrintingCalls.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "formats/ImageEntry.h"
#include "imagedoc/ClipboardContent.h"
#include "imagedoc/JournalDocument.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/EntryThumbnail.h"
#include "model/ImageModeConversion.h"
#include "model/ImagingAppServices.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Clock.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/DateTime.h"
#include "services/ProgressWindow.h"

namespace {

// Without application services the setting reads as off.
int32_t AutoThumbnail()
{
    ImagingAppServices* services = GetAppServices();
    return services != nullptr ? services->GetAutoThumbnail() : 0;
}

// A null object and a null text both become "", so callers can compare the result or pass it on
// without a test.
const char* TextOf(const DynString* text) { return text != nullptr && text->Text() != nullptr ? text->Text() : ""; }

// A decoded catalog thumbnail, freed with the object.
struct CatalogThumbnailBits {
    HGLOBAL block = nullptr;
    const uint8_t* bits = nullptr;
    int16_t width = 0, rowBytes = 0, rows = 0, depth = 0;

    // A negative index, a missing thumbnail and a block that fails the checks all leave bits null,
    // so that is the one thing callers need to test. For an 8-bit thumbnail 96 pixels wide with 64
    // rows stored without padding, the block must hold at least 96 * 64 = 6144 bytes.
    CatalogThumbnailBits(CatalogFile& catalog, int index)
    {
        if (index < 0)
            return;
        // The block belongs to this object from here on, even if the checks below reject it.
        block = catalog.GetEntryThumbnail(index, &width, &rowBytes, &rows, &depth);
        if (block == nullptr)
            return;
        const size_t pixelBytes = depth == 24 ? 3 : 1;
        const bool sane = (depth == 8 || depth == 24) && width > 0 && rows > 0 &&
                          rowBytes >= static_cast<int>(width * pixelBytes) &&
                          GlobalSize(block) >= static_cast<size_t>(rowBytes) * static_cast<size_t>(rows);
        bits = sane ? static_cast<const uint8_t*>(GlobalLock(block)) : nullptr;
    }
    // bits and block are tested apart, because a rejected block was never locked but still has to
    // be freed. The unlock comes before the free.
    ~CatalogThumbnailBits()
    {
        if (bits != nullptr)
            GlobalUnlock(block);
        if (block != nullptr)
            GlobalFree(block);
    }
    // A copy would unlock and free the same block a second time.
    CatalogThumbnailBits(const CatalogThumbnailBits&) = delete;
    CatalogThumbnailBits& operator=(const CatalogThumbnailBits&) = delete;
};

// Whether nothing stands under the path any more (a file only out of
// reach, behind a folder that cannot be read, is not gone).
bool NameIsGone(const char* path)
{
    struct stat info {};
    // lstat looks at a link itself, so a link whose target is missing still counts as there.
    // Errors other than ENOENT do not count as gone.
    return path != nullptr && *path != '\0' && ::lstat(path, &info) != 0 && errno == ENOENT;
}

// Whether the drive that holds the path (or, for a path that is gone, the
// nearest folder above it that is still there) is one whose media can be
// taken out.
bool LiesOnRemovableMedia(const char* path)
{
    std::string place = path != nullptr ? path : "";
    // If nothing is found for "/media/disc/a.jpg", the loop tries "/media/disc/" and then
    // "/media/", and gives up with false at "/". The search for a separator starts one character
    // before the last, as it would otherwise find the closing separator again and never get
    // shorter.
    while (!place.empty()) {
        const UINT type = GetDriveType(place.c_str());
        if (type != DRIVE_NO_ROOT_DIR)
            return type == DRIVE_REMOVABLE || type == DRIVE_CDROM;
        const size_t cut = place.find_last_of("/\\", place.size() > 1 ? place.size() - 2 : std::string::npos);
        if (cut == std::string::npos)
            break;
        place.resize(cut + 1);
        if (place == "/")
            return false;
    }
    return false;
}

} // namespace

CatalogContentBase::CatalogContentBase()
    : indexMap_(new int16_t[kCatalogMaxEntries]), catalog_(std::make_unique<CatalogFile>())
{
    // The map has its full length from the start, whatever the capacity of the other arrays. New
    // memory is not cleared, so each place is set to -1 before anything reads it.
    std::fill(indexMap_.get(), indexMap_.get() + kCatalogMaxEntries, int16_t{-1});
}

CatalogContentBase::~CatalogContentBase()
{
    // A catalog the content made for itself goes with it.
    if (catalog_->GetDeleteOnClose())
        catalog_->CloseCatalog(1);
    else
        catalog_->CloseCatalog(0);
}

void CatalogContentBase::ReportCatalogError(int code)
{
    UINT id = 0;
    switch (code) {
    case -5: id = kStringCatalogBadEntry; break;
    case -4: id = kStringCatalogPathTooLong; break;
    case -3: id = kStringCatalogDuplicate; break;
    case -2: id = kStringCatalogFull; break;
    case -1: id = kStringCatalogAppendFailed; break;
    // Results of 0 and above are entry places, not errors, and show nothing; the same goes for
    // negative codes not listed here.
    default: return;
    }
    AfxMessageBox(id);
}

// ---- Items through the catalog ---------------------------------------------------------------

int CatalogContentBase::GetItemCount()
{
    // Never more than the list holds, whatever the file says.
    return std::min<int>(catalog_->GetEntryCount(), listCount_);
}

// The path is taken from the catalog record, not from the entry object, and is empty for an item
// without a catalog entry.
DynString CatalogContentBase::GetItemPath(int index)
{
    const int mapped = MappedEntry(index);
    if (mapped < 0)
        return DynString("");
    return catalog_->GetEntryPath(mapped);
}

DynString CatalogContentBase::GetItemFileName(int index)
{
    const DynString path = GetItemPath(index);
    if (path.IsEmpty())
        return DynString("");
    const FilePath file(path);
    return DynString(file.GetFileName());
}

int32_t CatalogContentBase::GetItemModificationTime(int index)
{
    if (!InRange(index))
        return 0;
    // While the cache is valid the answer costs no catalog access. Code that replaces an entry
    // must therefore renew info_ as well, or the old values keep being returned.
    if (infoCacheValid_)
        return info_[index].fileTime;
    const int mapped = MappedEntry(index);
    return mapped >= 0 ? static_cast<int32_t>(catalog_->GetEntryModifiedTime(mapped)) : 0;
}

void CatalogContentBase::GetItemDateText(int index, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    // Emptied first, so the caller has a readable string whichever way the function ends.
    buffer[0] = '\0';
    if (!InRange(index))
        return;
    if (infoCacheValid_) {
        ContactSheetContent::GetItemDateText(index, buffer, size);
        return;
    }
    const int mapped = MappedEntry(index);
    if (mapped >= 0)
        catalog_->GetEntryModifiedText(mapped, buffer, size);
}

uint32_t CatalogContentBase::GetItemFileSize(int index)
{
    if (!InRange(index))
        return 0;
    if (infoCacheValid_)
        return info_[index].fileSize;
    const int mapped = MappedEntry(index);
    return mapped >= 0 ? catalog_->GetEntryFileSize(mapped) : 0;
}

uint32_t CatalogContentBase::GetItemExtensionCode(int index)
{
    if (!InRange(index))
        return 0;
    if (infoCacheValid_)
        return info_[index].extension;
    const int mapped = MappedEntry(index);
    return mapped >= 0 ? catalog_->GetEntryExtension(mapped) : 0;
}

// Only the catalog gets the new bits; the entry object in items_ is not touched.
int CatalogContentBase::SetItemThumbnail(int index, const void* bits, int16_t width, int16_t rowBytes, int16_t rows,
                                         int16_t depth)
{
    const int mapped = MappedEntry(index);
    if (mapped < 0 || bits == nullptr)
        return 0;
    return catalog_->SetEntryThumbnail(mapped, bits, width, rowBytes, rows, depth);
}

int CatalogContentBase::GetItemText(int index, DynString& out)
{
    const int mapped = MappedEntry(index);
    // The catalog hands out a string that the caller has to delete, so it is copied into out and
    // freed here. When there is none, out is emptied, so it never keeps an earlier text.
    DynString* text = mapped >= 0 ? catalog_->GetEntryText(mapped) : nullptr;
    if (text == nullptr) {
        out = DynString("");
        return 0;
    }
    out = *text;
    delete text;
    return 1;
}

int CatalogContentBase::SetItemText(int index, const DynString& text)
{
    const int mapped = MappedEntry(index);
    if (mapped < 0)
        return 0;
    DynString old;
    // The old text must be read before the new one is stored. Storing the same text again succeeds
    // but does not count as a change by the user.
    GetItemText(index, old);
    if (!catalog_->SetEntryText(mapped, &text))
        return 0;
    const char* before = old.Text() != nullptr ? old.Text() : "";
    const char* after = text.Text() != nullptr ? text.Text() : "";
    if (std::strcmp(before, after) != 0)
        userChanged_ = 1;
    return 1;
}

void CatalogContentBase::GetCatalogPath(FilePath& out) { catalog_->GetPath(out); }

CollectionQuery* CatalogContentBase::GetApplicationQuery()
{
    ImagingAppServices* services = GetAppServices();
    return services != nullptr ? services->GetCollectionQuery() : nullptr;
}

int CatalogContentBase::SaveCatalogToPath(const char* path)
{
    return path != nullptr && catalog_->SaveCatalogAs(FilePath(path)) ? 1 : 0;
}

// ---- Drawing ----------------------------------------------------------------------------------

int CatalogContentBase::DrawItem(ImageWindowRecord* display, int index, RECT* rect)
{
    return DrawCatalogItem(display, index, rect);
}

int CatalogContentBase::DrawCatalogItem(ImageWindowRecord* display, int index, RECT* rect)
{
    if (!InRange(index) || display == nullptr || rect == nullptr)
        return 0;
    MediaFile* entry = items_[index];
    CatalogThumbnailBits thumbnail(*catalog_, MappedEntry(index));
    if (thumbnail.bits == nullptr) {
        const int32_t kind = entry->GetKind();
        if (kind == kEntryKindMovie || kind == kEntryKindSound) {
            entry->DrawEntryPlaceholder(display, rect);
            return 0;
        }
        RECT fitted = *rect;
        entry->FitRectToImage(&fitted);
        const LONG width = fitted.right - fitted.left;
        const LONG height = fitted.bottom - fitted.top;
        // The fitted box is centred in the cell: in a cell 100 wide starting at 10, a box 60 wide
        // starts at 10 + (100 - 60) / 2 = 30 and ends at 90.
        fitted.left = rect->left + ((rect->right - rect->left) - width) / 2;
        fitted.top = rect->top + ((rect->bottom - rect->top) - height) / 2;
        fitted.right = fitted.left + width;
        fitted.bottom = fitted.top + height;
        *rect = fitted;
        HDC dc = display->dc;
        const bool ownDc = dc == nullptr;
        // A context is borrowed from the window only when the display has none, and only a
        // borrowed one is released below.
        if (ownDc)
            dc = GetDC(display->window);
        if (dc == nullptr)
            return 0;
        HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, RGB(192, 192, 192));
        FillRect(dc, &fitted, hatch);
        DeleteObject(hatch);
        if (ownDc)
            ReleaseDC(display->window, dc);
        return 0;
    }

    // The step is in 256ths of a source pixel for each display pixel. With 384, display column 5
    // takes source column 5 * 384 >> 8 = 7. FitThumbnailInBox also sets rect, so width and height
    // must be read after it.
    const int step = FitThumbnailInBox(thumbnail.width, thumbnail.rows, rect);
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;

    // Display rows: 24-bit thumbnails as 32-bit pixels (a 0, then the three
    // stored bytes), 8-bit ones as halved grey levels.
    const bool colour = thumbnail.depth == 24;
    const int pixelBytes = colour ? 4 : 1;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * pixelBytes * height);
    for (int y = 0; y < height; ++y) {
        // The min keeps the last display rows within the thumbnail when the rounded step would
        // lead past its end; the columns are limited the same way.
        const uint8_t* source = thumbnail.bits + static_cast<size_t>(std::min(y * step >> 8, thumbnail.rows - 1)) *
                                                     thumbnail.rowBytes;
        uint8_t* to = pixels.data() + static_cast<size_t>(y) * width * pixelBytes;
        for (int x = 0; x < width; ++x) {
            const int column = std::min(x * step >> 8, thumbnail.width - 1);
            if (colour) {
                const uint8_t* from = source + column * 3;
                to[0] = 0;
                to[1] = from[0];
                to[2] = from[1];
                to[3] = from[2];
                to += 4;
            } else {
                *to++ = static_cast<uint8_t>(source[column] >> 1);
            }
        }
    }
    // Works on a copy, so the window's own zoom and offset stay as they are. The zoom is 1 to 1
    // because the pixels were already scaled above.
    ImageWindowRecord record = *display;
    record.zoomCode = 0;
    record.zoomNumerator = record.zoomDenominator = 1;
    record.visible = LongRect();
    record.offsetByClient = 0;
    DisplayRows rows;
    rows.width = static_cast<uint16_t>(width);
    rows.rows = static_cast<uint16_t>(height);
    rows.rowBytes = width * pixelBytes;
    rows.depth = static_cast<int16_t>(colour ? 32 : 8);
    // rows only points at the buffer, so pixels has to live until the display calls are done.
    rows.pixels = pixels.data();
    rows.markedGrey = colour ? 0 : 1;
    // A display that did not begin is not ended either; rect keeps its fitted values even so.
    if (BeginImageDisplay(&record, &rows, 0) != 0)
        return 0;
    DisplayImageRows(&record, &rows, rect->left, rect->top);
    EndImageDisplay(&record);
    return 1;
}

void CatalogContentBase::PrintItem(int index, RECT* rect)
{
    if (!InRange(index) || rect == nullptr)
        return;
    CatalogThumbnailBits thumbnail(*catalog_, MappedEntry(index));
    // Without a catalog thumbnail the entry prints its own.
    if (thumbnail.bits == nullptr) {
        // Here the entry gets the whole box and the thumbnail setting, and does its own fitting.
        items_[index]->PrintEntryInBox(*rect, AutoThumbnail());
        return;
    }
    PrintThumbnailRecord record;
    record.width = static_cast<uint16_t>(thumbnail.width);
    record.height = static_cast<uint16_t>(thumbnail.rows);
    record.depth = thumbnail.depth;
    record.rowBytes = thumbnail.rowBytes;
    record.pixels = thumbnail.bits;
    // Stepped down into the box as on the screen and centred, one
    // thumbnail pixel a point: a thumbnail wider than a small cell would
    // print over its neighbours.
    RECT points = *rect;
    // Only the rectangle matters here: the step is not used, as the printing gets the full
    // thumbnail and the box to put it in. The caller's rect stays unchanged.
    FitThumbnailInBox(thumbnail.width, thumbnail.rows, &points);
    PrintThumbnail(&record, &points);
}

// ---- Changes of the list -----------------------------------------------------------------------

bool CatalogContentBase::RoomForOneMore()
{
    if (listCount_ < kCatalogMaxEntries)
        return true;
    ReportCatalogError(kCatalogFailed);
    return false;
}

// Takes back an append that the catalog refused, so it may only follow directly on a successful
// one. It deletes the entry, which callers must not use afterwards.
void CatalogContentBase::DropLastItem()
{
    --listCount_;
    --sourceCount_;
    delete items_[listCount_];
    items_[listCount_] = nullptr;
    indexMap_[listCount_] = -1;
}

// Closes the gap a removed item leaves: taking index 1 out of 4, 7, 9 gives 4, 9, -1. The removed
// item's own mapping is overwritten and has to be read beforehand.
void CatalogContentBase::MoveIndexMapDown(int index)
{
    for (int i = index; i + 1 < kCatalogMaxEntries; ++i)
        indexMap_[i] = indexMap_[i + 1];
    indexMap_[kCatalogMaxEntries - 1] = -1;
}

// Takes the entry over: it is deleted when the list is full or the catalog refuses it, so the
// caller must not use it after a 0. The checks for room, the list and the catalog come in this
// order, so a refusal leaves the list as it was.
int CatalogContentBase::AppendCatalogItem(MediaFile* entry)
{
    if (!RoomForOneMore()) {
        delete entry;
        return 0;
    }
    if (!ContactSheetContent::AppendItem(entry))
        return 0;
    const int index = listCount_ - 1;
    const int result = catalog_->AddFile(entry, "", AutoThumbnail());
    indexMap_[index] = static_cast<int16_t>(std::max(result, -1));
    if (result < 0) {
        DropLastItem();
        ReportCatalogError(result);
        return 0;
    }
    // A second try at a thumbnail, for download collections only and with the setting on. Once the
    // item has one, the catalog record is brought up to date from the entry.
    if (!catalog_->HasEntryThumbnail(result) && downloadCollection_ && AutoThumbnail() &&
        RebuildItemThumbnail(index))
        catalog_->RefreshEntry(result, entry);
    listChanged_ = 1;
    userChanged_ = 1;
    return 1;
}

// Like AppendCatalogItem, but with a text and a finished thumbnail, which goes into the record as
// it is. The bits stay the caller's and must last until the return.
int CatalogContentBase::AppendItemWithBits(MediaFile* entry, const DynString* text, const void* bits, int16_t width,
                                           int16_t rowBytes, int16_t rows, int16_t depth)
{
    if (!RoomForOneMore()) {
        delete entry;
        return 0;
    }
    if (!ContactSheetContent::AppendItem(entry))
        return 0;
    const int index = listCount_ - 1;
    const int result = catalog_->AddEntryWithBits(entry, TextOf(text), bits, width, rowBytes, rows, depth);
    if (result < 0) {
        DropLastItem();
        ReportCatalogError(result);
        return 0;
    }
    indexMap_[index] = static_cast<int16_t>(result);
    userChanged_ = 1;
    return 1;
}

// For an entry that has a text but no finished thumbnail; whether one is made follows the
// application's setting.
int CatalogContentBase::AppendItemWithText(MediaFile* entry, const DynString* text)
{
    if (!RoomForOneMore()) {
        delete entry;
        return 0;
    }
    if (!ContactSheetContent::AppendItem(entry))
        return 0;
    const int index = listCount_ - 1;
    const int result = catalog_->AddFile(entry, TextOf(text), AutoThumbnail());
    if (result < 0) {
        DropLastItem();
        ReportCatalogError(result);
        return 0;
    }
    indexMap_[index] = static_cast<int16_t>(result);
    userChanged_ = 1;
    return 1;
}

int CatalogContentBase::AppendItemAlwaysFlagged(MediaFile* entry, const DynString* text)
{
    const int result = AppendItemWithText(entry, text);
    // Set even when the append failed, so the next check for outside changes reports the list as
    // changed in either case.
    listChanged_ = 1;
    return result;
}

// The removal asked for by the user. The check for outside changes calls RemoveCatalogItem
// directly, so a picture that vanished from its folder does not count as the user's change.
int CatalogContentBase::RemoveItem(int index)
{
    if (!RemoveCatalogItem(index))
        return 0;
    userChanged_ = 1;
    return 1;
}

int CatalogContentBase::RemoveCatalogItem(int index)
{
    if (!InRange(index))
        return 0;
    // Read before the removal shifts the map. An item with -1 has no record to delete and just
    // leaves the list.
    const int mapped = indexMap_[index];
    // An entry the file keeps stays in the list too: the collection shows
    // what it holds.
    if (mapped >= 0 && !catalog_->DeleteEntry(mapped)) {
        ReportCatalogError(kCatalogFailed);
        return 0;
    }
    ContactSheetContent::RemoveItem(index);
    // The map must close up at the same place as the list, or each later item would show and
    // change its neighbour's entry.
    MoveIndexMapDown(index);
    listChanged_ = 1;
    return 1;
}

int CatalogContentBase::SetItemPathText(int index, const char* text)
{
    MediaFile* entry = GetItem(index);
    if (entry == nullptr || text == nullptr)
        return 0;
    // A copy, not the entry's own pointer, as the old path is needed again after the entry has
    // been given the new one.
    const std::string old = entry->GetPathText() != nullptr ? entry->GetPathText() : "";
    if (!ContactSheetContent::SetItemPathText(index, text))
        return 0;
    const int mapped = indexMap_ != nullptr ? indexMap_[index] : -1;
    if (mapped >= 0 && !catalog_->RefreshEntry(mapped, entry)) {
        // The catalog did not take the new path, so the entry gets its old one back and list and
        // catalog agree again. The change flags are set only after both steps have worked.
        ContactSheetContent::SetItemPathText(index, old.c_str());
        return 0;
    }
    changed_ = 1;
    listChanged_ = 1;
    // Only the user renames or moves an entry's file.
    userChanged_ = 1;
    return 1;
}

int CatalogContentBase::DeleteCatalogItemFile(int index)
{
    if (!InRange(index))
        return 0;
    // The item's own entry, taken before the list closes the gap.
    const int mapped = indexMap_[index];
    // The file goes first: if it cannot be deleted, the catalog entry and the index map stay as
    // they are.
    if (!ContactSheetContent::DeleteItemFile(index))
        return 0;
    if (mapped >= 0)
        catalog_->DeleteEntry(mapped);
    MoveIndexMapDown(index);
    listChanged_ = 1;
    return 1;
}

// Tests a file by opening and closing it. A 0 may mean that the list was made again after a Yes,
// so callers must then give up any index or entry they hold.
int CatalogContentBase::CheckCatalogItemAvailable(int index)
{
    MediaFile* entry = GetItem(index);
    if (entry == nullptr)
        return 0;
    if (photoCdHandle_ != 0)
        return ContactSheetContent::CheckItemAvailable(index);
    if (entry->OpenFile(kEntryOpenRead)) {
        entry->CloseFile();
        return 1;
    }
    // No is the default button, so a hasty Enter does not make the list again.
    if (ShowFormattedMessage(kStringItemFileMissing, entry->GetPathText(), MB_YESNO | MB_DEFBUTTON2) == IDYES) {
        // The list is made again: its indexes change. A folder sheet reads
        // its folder; a collection keeps its entries (it has no folder to
        // read, and the file may only be out of reach for now).
        ++generation_;
        if (IsFolderSheet())
            RereadFolderIntoCatalog();
        else
            LoadItemsFromCatalog();
        listChanged_ = 1;
    }
    return 0;
}

int CatalogContentBase::CheckCatalogForOutsideChanges()
{
    // A check under way waits for the user: the one item it holds is not
    // checked again underneath it (a second message for the same picture,
    // and an entry replaced while the first check still uses it).
    if (checkRunning_)
        return 0;
    checkRunning_ = 1;
    const int answer = CheckNextItemForOutsideChanges();
    checkRunning_ = 0;
    return answer;
}

// Handles at most one item a call and returns nonzero when the list has changed, by this call or
// since the last one. checkCursor_ is the next item to look at; at the end of the list it waits
// for the next pass, and -1 switches the check off.
int CatalogContentBase::CheckNextItemForOutsideChanges()
{
    // The flag is picked up and cleared at once, so a change made elsewhere is reported a single
    // time, even while the check itself is off or waiting.
    const int changed = listChanged_;
    listChanged_ = 0;
    if (checkCursor_ < 0)
        return changed;
    if (checkCursor_ >= listCount_) {
        const DWORD now = GetTickCount();
        // A new pass at most every 5 seconds (and at once when the tick
        // count wrapped).
        if (now - checkPassStart_ < kCatalogCheckPassMs && now >= checkPassStart_)
            return changed;
        checkCursor_ = 0;
        checkPassStart_ = now;
        if (listCount_ == 0)
            return changed;
    }
    const int index = checkCursor_;
    MediaFile* entry = items_[index];
    // Brought into the 32-bit range that info_ holds, as the two are compared below.
    const int32_t time = ClampCatalogTime(static_cast<int64_t>(entry->GetFileTimeA()));
    const bool gone = entry->GetStreamError() != 0;
    const uint32_t size = entry->GetFileSize();
    if (gone && LiesOnRemovableMedia(entry->GetPathText())) {
        // The disc or card was taken out: nothing more is checked.
        checkCursor_ = -1;
        return changed;
    }
    // Idle time also comes while a job waits for an answer (a question
    // about one of these very entries): an entry goes only once no job runs,
    // so no list changes and no sort runs under it.
    if (gone && IsFolderSheet() && !IsProgressRunning() && NameIsGone(entry->GetPathText())) {
        // A sheet shows what its folder holds: a picture deleted or moved
        // away outside leaves it, instead of staying behind as a cell that
        // only asks where its file went. The next item moves into this
        // place, so the cursor stays. A collection keeps its entries: it
        // shows what it holds, files out of reach or not.
        ++generation_;
        if (!RemoveCatalogItem(index)) {
            // The temporary catalog no longer takes changes; the message
            // was shown once and is not shown again at every pass.
            checkCursor_ = -1;
            return 1;
        }
        if (ImagingAppServices* services = GetAppServices())
            services->ClearStatusText();
        return 1;
    }
    int answer = changed;
    // Either difference is enough, so a file rewritten at the same size is noticed by its time,
    // and one with its old time by its size.
    if (info_ != nullptr && (time != info_[index].fileTime || size != info_[index].fileSize)) {
        FilePath path;
        entry->GetPath(path);
        // If no new entry can be made, the old one stays and the cursor moves on.
        if (MediaFile* replacement = MakeItemEntry(path)) {
            const int mapped = indexMap_[index];
            // Asked before the catalog record is refreshed from the replacement, so it tells
            // whether the item had a thumbnail up to now.
            const bool hadThumbnail = mapped >= 0 && catalog_->HasEntryThumbnail(mapped);
            delete entry;
            items_[index] = replacement;
            if (hadThumbnail && !replacement->HasThumbnail()) {
                const uint32_t generation = generation_;
                RefreshItemThumbnail(index);
                // The list was made again meanwhile (Yes to the question
                // for a file gone in between): the replacement went with
                // the old list.
                if (generation != generation_)
                    return 1;
            }
            // Without the new time and size in info_, every pass would find the same difference
            // and replace the entry again.
            CacheItemInfo(index);
            if (mapped >= 0)
                catalog_->RefreshEntry(mapped, replacement);
            if (ImagingAppServices* services = GetAppServices())
                services->ClearStatusText();
            listChanged_ = 1;
            answer = 1;
        }
    }
    ++checkCursor_;
    return answer;
}

// ---- Copies between contents and catalogs --------------------------------------------------------

int CatalogContentBase::CopyItemToContent(int index, ContactSheetContent* target)
{
    // Only a content backed by a catalog can take the text and the thumbnail, so any other target
    // is refused.
    auto* catalogTarget = dynamic_cast<CatalogContentBase*>(target);
    if (!InRange(index) || catalogTarget == nullptr)
        return 0;
    const DynString pathText = GetItemPath(index);
    const FilePath path(pathText);
    MediaFile* entry = nullptr;
    if (ImagingAppServices* services = GetAppServices())
        entry = services->MediaEntryForPath(path);
    // The application is asked for an entry first; the content makes one itself only when that
    // gives nothing. The append below then takes the entry over.
    if (entry == nullptr)
        entry = MakeItemEntry(path);
    if (entry == nullptr) {
        AfxMessageBox(kStringEntryNotMade);
        return 0;
    }
    DynString text;
    GetItemText(index, text);
    // Keeps the block locked until the function returns, so the bits are still there while the
    // target's append reads them.
    CatalogThumbnailBits thumbnail(*catalog_, MappedEntry(index));
    if (thumbnail.bits != nullptr)
        return catalogTarget->AppendItemWithBits(entry, &text, thumbnail.bits, thumbnail.width, thumbnail.rowBytes,
                                                 thumbnail.rows, thumbnail.depth);
    return catalogTarget->AppendItemWithText(entry, &text);
}

int CatalogContentBase::AddDroppedImage(ImageDescriptorRecord* image)
{
    // A picture without a path is turned down, as a catalog entry stands for a file.
    if (image == nullptr || image->path[0] == '\0')
        return 0;
    auto* entry = new (std::nothrow) ImageEntry(image->path);
    if (entry == nullptr)
        return 0;
    entry->SetKind(kEntryKindImage);
    if (!entry->HasThumbnail()) {
        // The thumbnail is made from a copy: the dropped picture stays as it is.
        if (ImageDescriptorRecord* copy = JournalDocument::CloneImageRecord(image)) {
            // The thumbnail is made from 24-bit pixels only. Other depths are converted in the
            // copy first, and if that fails the entry goes on without a thumbnail from here.
            if (copy->depth == 24 || (ConvertImageMode(nullptr, copy, kConvertToRgb) >= 0 && copy->depth == 24))
                MakeEntryThumbnail(entry, copy);
            FreeImage(copy);
        }
    }
    if (!entry->IdentifyFile()) {
        delete entry;
        AfxMessageBox(kStringEntryNotMade);
        return 0;
    }
    // From here the append owns the entry and deletes it on a refusal, unlike the failed
    // identification above.
    return AppendCatalogItem(entry);
}

// Copies the record from catalog to catalog without making an entry object, and leaves this
// content's list alone.
int CatalogContentBase::CopyItemToCatalog(int index, CatalogFile* target)
{
    const int mapped = MappedEntry(index);
    if (mapped < 0 || target == nullptr)
        return 0;
    if (catalog_->CopyEntryTo(mapped, target) < 0) {
        AfxMessageBox(kStringCatalogCopyFailed);
        return 0;
    }
    return 1;
}

// Adds the entries of another catalog to this one. Duplicates are passed over and mentioned once
// at the end; any other error stops the paste with 0, and what was pasted before it stays.
int CatalogContentBase::PasteCatalogEntries(CatalogFile* source)
{
    if (source == nullptr || !source->IsCatalogValid())
        return 0;
    const int incoming = std::max<int>(source->GetEntryCount(), 0);
    // Room for everything expected is made in one go: 18 listed and 5 incoming entries ask for 23
    // places, within the catalog's limit.
    const int wanted = std::min(listCount_ + incoming, kCatalogMaxEntries);
    if (wanted > capacity_ && !GrowArrays(wanted)) {
        AfxMessageBox(kStringCatalogNoMemory);
        return 0;
    }
    bool skipped = false;
    int result = 1;
    for (int place = 0; place < kCatalogMaxEntries; ++place) {
        if (source->GetEntrySlot(place) == nullptr)
            continue;
        if (listCount_ >= kCatalogMaxEntries) {
            ReportCatalogError(kCatalogFailed);
            result = 0;
            break;
        }
        // Needed when the source has more occupied places than its entry count said, as the arrays
        // were sized by that count.
        if (listCount_ >= capacity_ && !GrowArrays(listCount_ + 1)) {
            AfxMessageBox(kStringCatalogNoMemory);
            result = 0;
            break;
        }
        MediaFile* entry = source->MakeEntryObject(place);
        if (entry == nullptr)
            continue;
        DynString* text = source->GetEntryText(place);
        CatalogThumbnailBits thumbnail(*source, place);
        const int added = catalog_->AddEntryWithBits(entry, TextOf(text), thumbnail.bits, thumbnail.width,
                                                     thumbnail.rowBytes, thumbnail.rows, thumbnail.depth);
        delete text;
        source->DropThumbnailCache(place);
        if (added == kCatalogDuplicate) {
            skipped = true;
            delete entry;
            continue;
        }
        if (added < 0) {
            delete entry;
            ReportCatalogError(added);
            result = 0;
            break;
        }
        // Unlike the append functions, the list takes the entry only after the catalog has, so a
        // refusal leaves nothing to undo.
        items_[listCount_] = entry;
        made_[listCount_] = 0;
        indexMap_[listCount_] = static_cast<int16_t>(added);
        ++listCount_;
        ++sourceCount_;
        CacheItemInfo(listCount_ - 1);
        // Set for each entry really added, so a paste of nothing but duplicates does not count as
        // the user's change.
        userChanged_ = 1;
    }
    listChanged_ = 1;
    if (skipped)
        AfxMessageBox(kStringCatalogEntriesSkipped);
    return result;
}

int CatalogContentBase::ClipboardHoldsCatalogEntries()
{
    ImagingAppServices* services = GetAppServices();
    ClipboardContent* content = services != nullptr ? services->GetClipboardContent() : nullptr;
    if (content == nullptr || content->GetKind() != kClipboardCatalogEntries)
        return 0;
    // The kind alone does not give access to the catalog; the content must also offer the
    // CatalogClipboardSource interface. A catalog without entries counts as nothing to paste.
    auto* source = dynamic_cast<CatalogClipboardSource*>(content);
    CatalogFile* catalog = source != nullptr ? source->GetClipboardCatalog() : nullptr;
    return catalog != nullptr && catalog->GetEntryCount() > 0 ? 1 : 0;
}

// Works on a catalog file of its own, so neither this content's catalog nor its list changes. The
// file object stays with the caller.
int CatalogContentBase::AddFileToCatalogAt(MediaFile* file, const char* text, const FilePath& path)
{
    if (file == nullptr)
        return 0;
    CatalogFile catalog;
    // An existing catalog gets one more entry; only a missing one is made.
    int valid = 0;
    if (FilePath(path).GetPath() != nullptr && GetFileAttributes(path.GetPath()) != INVALID_FILE_ATTRIBUTES)
        valid = catalog.OpenCatalog(&path, 0) && catalog.IsCatalogValid();
    else
        valid = catalog.CreateCatalogAt(path);
    if (!valid) {
        AfxMessageBox(kStringCatalogNotOpened);
        return 0;
    }
    const int result = catalog.AddFile(file, text != nullptr ? text : "", AutoThumbnail());
    // The file is the user's now, not a temporary one.
    catalog.CloseCatalog(0);
    if (result < 0) {
        // The message comes after the catalog is closed, so the file is not held open while the
        // user reads it.
        ReportCatalogError(result);
        return 0;
    }
    return 1;
}
