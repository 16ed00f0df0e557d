/*
 * Keeps a catalog file and its table in memory in step: opening, checking, loading, creating, and
 * raw reads and writes. A load checks the header against the file length, then follows the chain
 * of entry records from slot to slot and fills the table in that order. Later calls turn an index
 * into a slot offset through the table and read the record afresh. Writes pass through WriteAt,
 * which hands the old bytes to a Change when one is in progress, so an uncommitted change can be
 * undone. A path has to be set and loaded, or a catalog created, before indexes mean anything.
 */
#include "catalog/CatalogFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/image/ImageWindows.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"
#include "platform/win/User.h"
#include "services/DibResources.h"

namespace {

// Empty until SetCatalogTempFolder is called; GetCatalogTempFolder then asks the system instead.
std::string g_tempFolder;

// The slots of a header's file start after the sound area, when it has one.
int32_t SlotBaseOf(const CatalogHeader& header)
{
    return header.soundOffset != 0 ? kCatalogFirstSlotOffset : kCatalogHeaderBytes;
}

// Computed in 64 bits so that the product cannot overflow before it is compared with the real file
// length.
int64_t ExpectedSizeOf(const CatalogHeader& header)
{
    return SlotBaseOf(header) + static_cast<int64_t>(kCatalogSlotBytes) * header.slotCount;
}

// Whether the offset starts one of the header's slots.
bool IsSlotOffsetOf(const CatalogHeader& header, int32_t offset)
{
    // Offset 0 lies before the first slot and is refused, so callers test for "no entry"
    // separately. With three slots, the distances of 0, 1 and 2 slots from the base pass; a
    // distance of 3 is the end of the file and does not.
    const int64_t from = static_cast<int64_t>(offset) - SlotBaseOf(header);
    return from >= 0 && from % kCatalogSlotBytes == 0 && from / kCatalogSlotBytes < header.slotCount;
}

// Valid only for an offset that IsSlotOffsetOf accepts; another one is rounded to some slot number
// or gives a negative one.
int SlotNumberOf(const CatalogHeader& header, int32_t offset)
{
    return static_cast<int>((static_cast<int64_t>(offset) - SlotBaseOf(header)) / kCatalogSlotBytes);
}

} // namespace

// ---- The change in progress -------------------------------------------------------------

CatalogFile::Change::Change(CatalogFile& file) : file_(file), header_(file.header_), length_(file.ExpectedFileSize())
{
    // From here on WriteAt reports to this object. It must be made before header_ is altered,
    // because the copy and the length taken above are what an undo returns to. There is one
    // pointer, so changes cannot be nested.
    file_.change_ = this;
}

CatalogFile::Change::~Change()
{
    // Detached first, so nothing after this point is recorded as part of the change.
    file_.change_ = nullptr;
    if (committed_)
        return;
    // The header in memory is restored even when the file is closed; the bytes in the file can be
    // put back only while it is open for writing.
    file_.header_ = header_;
    if (!file_.open_ || !file_.openWritable_)
        return;
    // Goes backwards because the same bytes may have been written twice. If a byte went from A to
    // B to C, the list holds A and then B; writing B first and A last leaves A.
    for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved) {
        if (file_.SeekFile(saved->offset) == saved->offset)
            file_.WriteToFile(saved->bytes.data(), static_cast<UINT>(saved->bytes.size()));
    }
    if (file_.CurrentFileSize() > length_)
        static_cast<void>(::ftruncate(file_.GetFileHandle(), length_));
}

bool CatalogFile::Change::Remember(int32_t offset, int32_t count)
{
    // Only bytes inside the old length need saving, since cutting the file removes the rest. With
    // a length of 1000, a write of 100 bytes at 950 saves 50, and a write at 1000 saves nothing.
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(offset) + count, length_);
    if (end <= offset)
        return true;
    Saved saved{offset, std::vector<uint8_t>(static_cast<size_t>(end - offset))};
    // A failed read makes WriteAt give up before it has touched the bytes, so nothing is
    // overwritten that could not be restored.
    if (!file_.ReadAt(offset, saved.bytes.data(), static_cast<int32_t>(saved.bytes.size())))
        return false;
    saved_.push_back(std::move(saved));
    return true;
}

// ---- Construction ------------------------------------------------------------------------

CatalogFile::CatalogFile() { SetKind(kEntryKindCatalog); }

CatalogFile::~CatalogFile()
{
    ClearTable();
    if (open_) {
        if (deleteOnClose_)
            MediaFile::DeleteFile();
        else
            MediaFile::CloseFile();
    }
}

void CatalogFile::SetPath(const FilePath& path)
{
    // Must come before the base class takes the new path, while the open file is still the one the
    // old path names.
    if (open_)
        CloseCatalog(0);
    MediaFile::SetPath(path);
    // Valid only provisionally, until CheckHeader or a load looks at the file. The old table may
    // still be there, but with loaded_ at No, IsLiveIndex refuses its indexes.
    valid_ = 1;
    loadFailed_ = false;
    deleteOnClose_ = 0;
    loaded_ = Loaded::No;
}

int CatalogFile::IdentifyFile() { return CheckHeader(); }

void CatalogFile::DrawEntryPlaceholder(ImageWindowRecord* display, RECT* rect)
{
    HGLOBAL bitmap = LoadBitmapResource(kCatalogPlaceholderBitmap);
    HDC dc = display != nullptr ? display->dc : nullptr;
    // Without a device context in the display record one is borrowed from its window, and each way
    // out below gives it back.
    const bool ownDc = dc == nullptr && display != nullptr;
    if (ownDc)
        dc = GetDC(display->window);
    if (bitmap == nullptr || dc == nullptr) {
        if (ownDc && dc != nullptr)
            ReleaseDC(display->window, dc);
        MediaFile::DrawEntryPlaceholder(display, rect);
        return;
    }
    // Centres the square: in a rectangle 100 wide that starts at 10, the left edge is 10 + (100 -
    // 64) / 2 = 28.
    const LONG left = rect->left + (rect->right - rect->left - kCatalogPlaceholderSide) / 2;
    const LONG top = rect->top + (rect->bottom - rect->top - kCatalogPlaceholderSide) / 2;
    DrawDibResource(dc, bitmap, left, top, kCatalogPlaceholderSide, kCatalogPlaceholderSide, 0, 0);
    if (ownDc)
        ReleaseDC(display->window, dc);
    *rect = RECT{left, top, left + kCatalogPlaceholderSide, top + kCatalogPlaceholderSide};
}

// ---- Opening, loading, closing -----------------------------------------------------------

int CatalogFile::OpenCatalog(const FilePath* path, int headerOnly)
{
    if (path != nullptr) {
        SetPath(*path);
    } else {
        // Creating leaves the new file closed, so the load below reads it back like one that
        // already existed.
        FilePath temporary;
        if (!MakeTempCatalogPath(temporary) || !CreateCatalogAt(temporary))
            return 0;
    }
    return LoadCatalog(headerOnly);
}

int CatalogFile::IsCatalogValid() { return CheckHeader(); }

int CatalogFile::CheckHeader()
{
    // A failed load sticks: a good header does not make the catalog valid again until a new path,
    // a new catalog or a successful load clears the flag.
    if (loadFailed_)
        return valid_ = 0;
    // An open file keeps the answer it already has. Reading the header here would move the file
    // position under the operation that holds it open.
    if (open_)
        return valid_;
    CatalogHeader header;
    const bool opened = OpenForReading();
    const bool good = opened && ReadCheckedHeader(&header);
    if (opened)
        CloseCatalog(0);
    return valid_ = good ? 1 : 0;
}

int CatalogFile::EnsureOpen()
{
    if (open_ && openWritable_)
        return 1;
    // A file open only for reading is closed and opened again for both. If that fails it is not
    // open at all, so a caller that held it for reading has lost its hold.
    if (open_)
        CloseCatalog(0);
    open_ = OpenFile(kEntryOpenReadWrite) != FALSE;
    openWritable_ = open_;
    return open_ ? 1 : 0;
}

bool CatalogFile::OpenForReading()
{
    // A file already open for writing serves reads as well and keeps its mode.
    if (open_)
        return true;
    open_ = OpenFile(kEntryOpenRead) != FALSE;
    openWritable_ = false;
    return open_;
}

void CatalogFile::CloseCatalog(int deleteFile)
{
    if (open_)
        MediaFile::CloseFile();
    open_ = false;
    openWritable_ = false;
    if (deleteFile) {
        MediaFile::DeleteFile();
        deleteOnClose_ = 0;
    }
}

int CatalogFile::LoadCatalog(int headerOnly)
{
    if (open_)
        return valid_;
    ClearTable();
    loaded_ = Loaded::No;
    // The failed state is set first, so each early way out leaves the catalog invalid; only the
    // end of the method clears it.
    valid_ = 0;
    loadFailed_ = true;
    if (!OpenForReading())
        return 0;
    CatalogHeader header;
    bool good = ReadCheckedHeader(&header);
    if (good) {
        // WalkEntryChain works from header_ and writes into the table, so both must be in place
        // before it runs.
        header_ = header;
        table_.resize(kCatalogMaxEntries);
        workBuffer_.assign(kCatalogThumbnailBlockBytes, 0);
        good = headerOnly || WalkEntryChain();
    }
    CloseCatalog(0);
    if (!good) {
        ClearTable();
        header_ = CatalogHeader{};
        return 0;
    }
    // After a header-only load the table has its full size but no entries, and IsLiveIndex refuses
    // each index.
    loaded_ = headerOnly ? Loaded::HeaderOnly : Loaded::Entries;
    loadFailed_ = false;
    return valid_ = 1;
}

bool CatalogFile::ReadCheckedHeader(CatalogHeader* out)
{
    uint8_t bytes[kCatalogHeaderBytes];
    if (!ReadAt(0, bytes, kCatalogHeaderBytes))
        return false;
    CatalogHeader header;
    UnpackCatalogHeader(bytes, &header);
    if (header.magic != kCatalogMagic || header.slotCount < 0 || header.entryCount < 0 ||
        header.thumbnailWidth != kCatalogThumbnailSide || header.thumbnailHeight != kCatalogThumbnailSide ||
        header.version != kCatalogVersion)
        return false;
    // Slots may outnumber entries, because deleted ones stay in the file for reuse; the reverse
    // cannot be true. The upper limit also keeps the walk inside the table.
    if (header.entryCount > header.slotCount || header.entryCount > kCatalogMaxEntries)
        return false;
    // Checked before the length, since the sound offset decides where the slots start and so what
    // length is expected.
    if (header.soundOffset != 0 && header.soundOffset != kCatalogSoundAreaOffset)
        return false;
    const int32_t soundLimit = header.soundOffset != 0 ? kCatalogSoundLimit : 0;
    if (header.soundLength < 0 || header.soundLength > soundLimit)
        return false;
    // A slot that an interrupted add left behind may follow the last one.
    const int64_t size = CurrentFileSize();
    // CurrentFileSize gives -1 on failure, which is below any expected size and is refused here.
    // At most one slot more than the header counts is let through.
    const int64_t expected = ExpectedSizeOf(header);
    if (size < expected || size > expected + kCatalogSlotBytes)
        return false;
    for (int32_t offset : {header.firstFree, header.firstEntry, header.lastEntry})
        if (offset != 0 && !IsSlotOffsetOf(header, offset))
            return false;
    // The first and last offsets must both be 0 in an empty catalog and both be set in one with
    // entries.
    const bool empty = header.entryCount == 0;
    if ((header.firstEntry == 0) != empty || (header.lastEntry == 0) != empty)
        return false;
    *out = header;
    return true;
}

bool CatalogFile::WalkEntryChain()
{
    // One flag for each slot, so a chain that returns to a slot it has visited is refused instead
    // of being followed in a circle.
    std::vector<bool> seen(static_cast<size_t>(header_.slotCount), false);
    int count = 0;
    int32_t previous = 0;
    int32_t offset = header_.firstEntry;
    while (offset != 0) {
        // The offset is checked before it becomes a slot number, which keeps the index into the
        // flags in range; the count does the same for the table.
        if (count >= header_.entryCount || count >= kCatalogMaxEntries || !IsSlotOffset(offset))
            return false;
        const int slot = SlotNumberOf(header_, offset);
        if (seen[static_cast<size_t>(slot)])
            return false;
        seen[static_cast<size_t>(slot)] = true;
        CatalogEntryRecord record;
        // Each record must name the one just left as its previous, and the first must name 0. A
        // next of -1 is not accepted on a live entry.
        if (!ReadEntryRecord(offset, &record) || record.next == -1 || record.previous != previous)
            return false;
        CatalogEntrySlot& place = table_[static_cast<size_t>(count)];
        place.offset = offset;
        // A thumbnail whose sizes this file cannot hold is not decoded: the
        // entry stays, without it.
        if (record.thumbnailDepth != 0 &&
            IsCatalogThumbnailShape(record.thumbnailWidth, record.thumbnailRowBytes, record.thumbnailRows,
                                    record.thumbnailDepth) &&
            record.jpegLength > 0 && record.jpegLength <= kCatalogThumbnailBlockBytes) {
            // These fields are set only for an accepted thumbnail. Otherwise the depth stays 0,
            // which HasEntryThumbnail and GetEntryThumbnail take as none.
            place.thumbnailWidth = record.thumbnailWidth;
            place.thumbnailRowBytes = record.thumbnailRowBytes;
            place.thumbnailRows = record.thumbnailRows;
            place.thumbnailDepth = record.thumbnailDepth;
            place.jpegLength = record.jpegLength;
        }
        place.path.reset(new (std::nothrow) DynString(record.path));
        if (place.path == nullptr || place.path->GetError() != 0)
            return false;
        ++count;
        // The chain ends at the header's last entry: a next offset there can
        // only point into what an interrupted add left behind.
        if (offset == header_.lastEntry)
            break;
        previous = offset;
        offset = record.next;
    }
    // A chain that stops early is refused too: two entries followed by a next of 0 fail when the
    // header says three.
    return count == header_.entryCount;
}

// ---- Creating ----------------------------------------------------------------------------

int CatalogFile::CreateCatalogAt(const FilePath& path)
{
    SetPath(path);
    CreateCatalog();
    return valid_;
}

int CatalogFile::CreateCatalog()
{
    if (open_)
        CloseCatalog(0);
    // The new file starts empty; nothing of an existing one at this path is kept.
    if (FileExists())
        MediaFile::DeleteFile();
    ClearTable();
    header_ = CatalogHeader{};
    open_ = OpenFile(kEntryOpenCreate | kEntryOpenReadWrite) != FALSE;
    openWritable_ = open_;
    valid_ = open_ ? 1 : 0;
    deleteOnClose_ = open_ ? 1 : 0;
    loadFailed_ = false;
    bool good = open_;
    if (good) {
        table_.resize(kCatalogMaxEntries);
        workBuffer_.assign(kCatalogThumbnailBlockBytes, 0);
        good = WriteCatalogHeader() != 0;
    }
    if (!good) {
        // Closes and deletes what was begun, so a half-written header is not left at the path.
        CloseCatalog(1);
        ClearTable();
        valid_ = 0;
        loaded_ = Loaded::No;
        return 0;
    }
    CloseCatalog(0);
    // No load is needed before adding: an empty table is already the true state of a new catalog.
    loaded_ = Loaded::Entries;
    return 1;
}

int CatalogFile::MakeTempCatalogPath(FilePath& out)
{
    std::string folder = GetCatalogTempFolder();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // mkstemp replaces the six X characters in place, so the path has to be in a string that can
    // be written to.
    std::string name = vl::platform::AbsolutePath((folder + "CATXXXXXX").c_str());
    if (name.empty())
        return 0;
    // Creates the file as well as the name, which keeps other callers from being given the same
    // one. Only the path is wanted, so the descriptor is closed at once.
    const int file = ::mkstemp(name.data());
    if (file < 0)
        return 0;
    ::close(file);
    out = FilePath(name.c_str());
    return 1;
}

// ---- File access -------------------------------------------------------------------------

bool CatalogFile::ReadAt(int32_t offset, void* buffer, int32_t count)
{
    if (!open_ || offset < 0 || count < 0 || SeekFile(offset) != offset)
        return false;
    return count == 0 || ReadFromFile(buffer, static_cast<UINT>(count)) == static_cast<UINT>(count);
}

bool CatalogFile::WriteAt(int32_t offset, const void* buffer, int32_t count)
{
    if (!open_ || !openWritable_ || offset < 0 || count < 0)
        return false;
    // Has to come before the seek: Remember reads the old bytes through ReadAt and leaves the file
    // position behind them. In the other order the new bytes would land in the wrong place.
    if (change_ != nullptr && !change_->Remember(offset, count))
        return false;
    if (SeekFile(offset) != offset)
        return false;
    return count == 0 || WriteToFile(buffer, static_cast<UINT>(count)) == static_cast<UINT>(count);
}

int64_t CatalogFile::CurrentFileSize()
{
    // Asks the descriptor for the size, which leaves the file position where it is.
    struct stat info {};
    if (!open_ || ::fstat(GetFileHandle(), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}

int32_t CatalogFile::SlotBase() const { return SlotBaseOf(header_); }

int32_t CatalogFile::ExpectedFileSize() const { return static_cast<int32_t>(ExpectedSizeOf(header_)); }

bool CatalogFile::IsSlotOffset(int32_t offset) const { return IsSlotOffsetOf(header_, offset); }

int CatalogFile::ReadEntryRecord(int32_t offset, CatalogEntryRecord* record)
{
    uint8_t bytes[kCatalogRecordBytes];
    // An offset of 0 stands for no entry in the links, so it is refused before any read; the
    // caller's record is then unchanged.
    if (offset == 0 || !ReadAt(offset, bytes, kCatalogRecordBytes))
        return 0;
    UnpackCatalogEntryRecord(bytes, record);
    return 1;
}

int CatalogFile::WriteEntryRecord(int32_t offset, const CatalogEntryRecord& record)
{
    uint8_t bytes[kCatalogRecordBytes];
    PackCatalogEntryRecord(record, bytes);
    return offset != 0 && WriteAt(offset, bytes, kCatalogRecordBytes) ? 1 : 0;
}

int CatalogFile::WriteCatalogHeader()
{
    uint8_t bytes[kCatalogHeaderBytes];
    PackCatalogHeader(header_, bytes);
    if (!WriteAt(0, bytes, kCatalogHeaderBytes))
        return 0;
    if (!HasSoundArea())
        return 1;
    // With a sound area the header is written in two parts. Both go through WriteAt, so a change
    // in progress can undo the pair.
    const uint8_t mark = kCatalogEndMark;
    return WriteAt(kCatalogEndMarkOffset, &mark, 1) ? 1 : 0;
}

bool CatalogFile::CutTail()
{
    const int64_t expected = ExpectedFileSize();
    if (CurrentFileSize() <= expected)
        return true;
    // The header alone decides what belongs to the file: if it counts five slots and part of a
    // sixth follows, the file is cut back to five.
    if (::ftruncate(GetFileHandle(), expected) != 0)
        return false;
    // The add that left the tail may have linked the last entry to it.
    CatalogEntryRecord last;
    if (header_.lastEntry == 0)
        return true;
    if (!ReadEntryRecord(header_.lastEntry, &last))
        return false;
    if (last.next == 0)
        return true;
    // WalkEntryChain stops at the last entry and would not notice this link, but it must not go on
    // pointing at bytes that are gone.
    last.next = 0;
    return WriteEntryRecord(header_.lastEntry, last) != 0;
}

bool CatalogFile::WriteThumbnailBlock(int32_t offset, const uint8_t* block)
{
    return WriteAt(offset + kCatalogRecordBytes, block, kCatalogThumbnailBlockBytes);
}

// ---- The table ---------------------------------------------------------------------------

void CatalogFile::ClearTable()
{
    // The table places do not free their thumbnail handles themselves, so this must run before the
    // table is emptied; the path strings go with their places.
    for (CatalogEntrySlot& place : table_)
        if (place.cachedThumbnail != nullptr)
            GlobalFree(place.cachedThumbnail);
    table_.clear();
}

int CatalogFile::LowestFreePlace() const
{
    // With places 0 to 4 in use and entry 2 deleted, the next add gets 2 and the other indexes do
    // not move. A full table gives -1, and so does one that was cleared and not sized again.
    for (size_t i = 0; i < table_.size(); ++i)
        if (table_[i].offset == 0)
            return static_cast<int>(i);
    return -1;
}

bool CatalogFile::HasPath(const char* path) const
{
    if (path == nullptr)
        return false;
    // Compares with the paths held in the table, so no file access is needed; free places are
    // skipped.
    for (const CatalogEntrySlot& place : table_)
        if (place.offset != 0 && place.path != nullptr && place.path->Text() != nullptr &&
            std::strcmp(place.path->Text(), path) == 0)
            return true;
    return false;
}

bool CatalogFile::IsLiveIndex(int index) const
{
    // The one test behind index-based reads: entries loaded, index in range and place in use. The
    // range check must come before the table is touched.
    return loaded_ == Loaded::Entries && index >= 0 && static_cast<size_t>(index) < table_.size() &&
           table_[static_cast<size_t>(index)].offset != 0;
}

const CatalogEntrySlot* CatalogFile::GetEntrySlot(int index) const
{
    return IsLiveIndex(index) ? &table_[static_cast<size_t>(index)] : nullptr;
}

bool CatalogFile::ReadRecordOf(int index, CatalogEntryRecord* record)
{
    if (!IsLiveIndex(index))
        return false;
    // Leaves the file as it was found: opened and closed for a single read, but kept open when a
    // caller or a change already holds it.
    const bool wasOpen = open_;
    if (!OpenForReading())
        return false;
    const bool read = ReadEntryRecord(table_[static_cast<size_t>(index)].offset, record) != 0;
    if (!wasOpen)
        CloseCatalog(0);
    return read;
}

int CatalogFile::ContainsFile(MediaFile* file)
{
    return file != nullptr && HasPath(file->GetPathText()) ? 1 : 0;
}

// ---- Calls of the layers above -----------------------------------------------------------

MediaFile* MakeCatalogEntry(const char* path)
{
    auto* catalog = new (std::nothrow) CatalogFile();
    if (catalog == nullptr)
        return nullptr;
    catalog->SetPath(FilePath(path));
    // Only the header and the length are checked here. The caller owns the object and must load it
    // before using entry indexes.
    if (catalog->IdentifyFile())
        return catalog;
    delete catalog;
    return nullptr;
}

void SetCatalogTempFolder(const std::string& folder) { g_tempFolder = folder; }

std::string GetCatalogTempFolder()
{
    if (!g_tempFolder.empty())
        return g_tempFolder;
    // The system's folder is asked for on each call and not stored, so a folder set later takes
    // effect at once.
    char folder[MAX_PATH] = {};
    GetTempPath(sizeof folder, folder);
    return folder;
}
