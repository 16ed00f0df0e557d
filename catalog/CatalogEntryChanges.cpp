// Changing a catalog's entries: adding, deleting, rewriting records and
// thumbnails, copying entries to another catalog and saving it whole under
// another name.
#include "catalog/CatalogFile.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "catalog/CatalogThumbnail.h"
#include "formats/ImageEntry.h"
#include "model/ImagingAppServices.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"
#include "platform/win/ReplacingFile.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"

namespace {

// Carries out the changes to an open catalog's file and then repeats them in the table kept in
// memory. The methods that alter entries check their input, open the file, make their writes under
// a Change that is committed only when the writes succeeded, close the file, and touch table_
// last, so the table does not get ahead of the file. Entries sit in slots, a record followed by
// its thumbnail block, chained by file offset in both directions from the header; freed slots form
// a second chain. CodeThumbnail leaves its result in the shared workBuffer_, which has to be
// written before the next thumbnail is coded. Saving under another name copies entry by entry into
// a fresh catalog and then moves this object over to it.
int32_t Now() { return ClampCatalogTime(static_cast<int64_t>(std::time(nullptr))); }

// A picture deeper than 24 bits (a CMYK file) opens nowhere, and reading it
// says so in a box of its own: no thumbnail is made from it.
bool MayReadForThumbnail(MediaFile* file)
{
    const ImageEntry* image = file->AsImageEntry();
    // An entry that is not a picture passes, having no depth to judge; 24 bits still pass, 32 do
    // not.
    return image == nullptr || image->GetBitsPerPixel() <= 24;
}

} // namespace

// ---- Adding ------------------------------------------------------------------------------

void CatalogFile::FillRecordFromFile(CatalogEntryRecord* record, MediaFile* file)
{
    // Serves both a new record and a refreshed one, so the picture fields are set to 0 for other
    // kinds of file instead of keeping earlier values. Links, text, times, file size and thumbnail
    // sizes are left to the caller.
    const int32_t kind = file->GetKind();
    ImageEntry* image = file->AsImageEntry();
    record->recordKind = EntryKindToRecordKind(kind);
    record->recordType = image != nullptr ? FileTypeToRecordType(image->GetFileType()) : EntryKindToRecordType(kind);
    record->formatOptions = image != nullptr ? image->GetFileOptions() : 0;
    record->bitsPerPixel = image != nullptr ? image->GetBitsPerPixel() : 0;
    record->colorCode = image != nullptr ? ColorTypeToRecordCode(image->GetColorType()) : 0;
    record->width = image != nullptr ? image->GetWidth() : 0;
    record->height = image != nullptr ? image->GetHeight() : 0;
    record->xResolution = image != nullptr ? image->GetHorizontalResolution() : 0;
    record->yResolution = image != nullptr ? image->GetVerticalResolution() : 0;
    // AddEntryRecord and RefreshEntry turn down a path of kCatalogPathBytes or more before they
    // come here, so the path is not stored cut short.
    CopyCatalogText(record->path, sizeof record->path, file->GetPathText());
}

// False means the encoder failed and the caller has to give up its change. True with all sizes 0
// means the entry simply has no thumbnail: no bits, sizes that make no sense, or a stream too
// large for the block.
bool CatalogFile::CodeThumbnail(const void* bits, int16_t width, int16_t rowBytes, int16_t rows, int16_t depth,
                                CatalogEntryRecord* record)
{
    // Cleared before any return, so that a caller writing the block after an early return stores
    // zeros and not the stream of the entry coded before.
    std::fill(workBuffer_.begin(), workBuffer_.end(), 0);
    // A record read back from the file still holds its old sizes; without this a rejected
    // thumbnail would keep them beside an empty block.
    record->thumbnailWidth = record->thumbnailRowBytes = record->thumbnailRows = record->thumbnailDepth = 0;
    record->jpegLength = 0;
    if (bits == nullptr || width <= 0 || rows <= 0 || (depth != 8 && depth != 24))
        return true;
    // More than 96 x 96 pixels: the first rows that fit are kept.
    int keptRows = rows;
    // With 128 x 96 the product is 12288, above 9216, so 9216 / 128 = 72 rows stay. A width over
    // 9216 gives 0 rows and is turned down below.
    if (static_cast<int32_t>(width) * rows > kCatalogThumbnailPixels)
        keptRows = kCatalogThumbnailPixels / width;
    // The bytes of a row without padding: 100 pixels at 24 bits make 300. A source row may be
    // longer, as 304, but a shorter one would have the encoder read past it.
    const int packed = width * (depth / 8);
    if (keptRows < 1 || rowBytes < packed)
        return true;
    const CatalogJpegResult coded = EncodeCatalogThumbnail(static_cast<const uint8_t*>(bits), width, rowBytes,
                                                           keptRows, depth, workBuffer_.data(),
                                                           kCatalogThumbnailBlockBytes);
    if (coded.status == CatalogJpegStatus::Failed)
        return false;
    // A round that did not fit may have left bytes behind the stream.
    std::fill(workBuffer_.begin() + (coded.status == CatalogJpegStatus::Encoded ? coded.length : 0),
              workBuffer_.end(), 0);
    // Too large is no failure: the buffer is all zeros by now and the sizes are still 0, so the
    // entry goes on without a thumbnail.
    if (coded.status == CatalogJpegStatus::TooLarge)
        return true;
    record->thumbnailWidth = width;
    // The unpadded length is recorded, not the caller's rowBytes. It fits 16 bits because it was
    // found to be no larger than rowBytes.
    record->thumbnailRowBytes = static_cast<int16_t>(packed);
    record->thumbnailRows = static_cast<int16_t>(keptRows);
    record->thumbnailDepth = depth;
    record->jpegLength = coded.length;
    return true;
}

// Only looks at the head of the free chain and changes nothing; the caller moves firstFree on once
// its writes are through. False sends the caller to the end of the file.
bool CatalogFile::TakeFreeSlot(int32_t* slot, int32_t* nextFree)
{
    if (header_.firstFree == 0 || !IsSlotOffset(header_.firstFree))
        return false;
    CatalogEntryRecord free;
    // A free slot is known by next == -1; in a linked entry next is an offset, or 0 at the end of
    // the chain.
    if (!ReadEntryRecord(header_.firstFree, &free) || free.next != -1)
        return false;
    // In a free slot, previous holds the offset of the next free one, 0 at the end. A slot naming
    // itself would be handed out again and again.
    if (free.previous != 0 && (!IsSlotOffset(free.previous) || free.previous == header_.firstFree))
        return false;
    *slot = header_.firstFree;
    *nextFree = free.previous;
    return true;
}

// Sets both directions of the link: the old last entry points forward to the new one, which points
// back to it. The header is changed in memory only, so the caller still has to write it.
bool CatalogFile::LinkEntryAtTail(CatalogEntryRecord* record, int32_t offset)
{
    record->previous = header_.lastEntry;
    record->next = 0;
    if (header_.lastEntry != 0) {
        CatalogEntryRecord last;
        if (!ReadEntryRecord(header_.lastEntry, &last))
            return false;
        last.next = offset;
        if (!WriteEntryRecord(header_.lastEntry, last))
            return false;
    } else {
        // An empty chain has no last entry to update; the new one becomes both first and last.
        header_.firstEntry = offset;
    }
    header_.lastEntry = offset;
    // Writes the whole record, not just its links. AddEntryRecord relies on this, as its first
    // write came before the thumbnail sizes were known.
    return WriteEntryRecord(offset, *record) != 0;
}

// Returns the entry's index in table_, or one of the kCatalog codes when nothing was added.
int CatalogFile::AddEntryRecord(MediaFile* file, const char* text, const void* bits, int16_t width,
                                int16_t rowBytes, int16_t rows, int16_t depth, time_t created, time_t modified,
                                DWORD size)
{
    int result = kCatalogFailed;
    if (file == nullptr || !CanChange())
        return result;
    const char* path = file->GetPathText();
    // The longest path accepted is one byte short of the field, which leaves room for the closing
    // zero.
    if (path == nullptr || std::strlen(path) >= static_cast<size_t>(kCatalogPathBytes))
        return result;
    if (HasPath(path))
        return kCatalogDuplicate;
    // The place is an index in table_ and has nothing to do with the slot, which is an offset in
    // the file; the two are chosen separately.
    const int place = LowestFreePlace();
    if (place < 0)
        return result;
    // Allocated before the file is touched: running out of memory after the commit would leave an
    // entry in the file that the table does not know.
    auto pathCopy = std::unique_ptr<DynString>(new (std::nothrow) DynString(path));
    if (pathCopy == nullptr || pathCopy->GetError() != 0)
        return kCatalogNoMemory;
    if (!EnsureOpen())
        return result;

    CatalogEntryRecord record;
    int32_t slot = 0;
    // Unless every write succeeds, the change puts the file back before it
    // is closed.
    int failure = 0;
    {
        Change change(*this);
        failure = [&]() {
            int result = kCatalogFailed;
            if (!CutTail())
                return result;
            int32_t nextFree = 0;
            const bool reused = TakeFreeSlot(&slot, &nextFree);
            if (!reused) {
                // A free chain that leads nowhere is given up; new slots go
                // at the end.
                header_.firstFree = 0;
                // Only a new slot meets this limit of 32767; a full catalog can still take an
                // entry into a freed slot.
                if (header_.slotCount == INT16_MAX)
                    return result;
                slot = ExpectedFileSize();
                // From here a failed write of the new slot is reported as a failed append; for a
                // reused slot the result stays kCatalogFailed.
                result = kCatalogAppendFailed;
            }
            // Until LinkEntryAtTail sets the real links, the record bears the mark of a slot
            // outside the chain.
            record.next = -1;
            record.previous = 0;
            record.addedTime = record.changedTime = Now();
            record.createdTime = ClampCatalogTime(static_cast<int64_t>(created));
            record.modifiedTime = ClampCatalogTime(static_cast<int64_t>(modified));
            record.fileSize = size;
            FillRecordFromFile(&record, file);
            CopyCatalogText(record.text, sizeof record.text, text);
            if (!WriteEntryRecord(slot, record) || !CodeThumbnail(bits, width, rowBytes, rows, depth, &record) ||
                !WriteThumbnailBlock(slot, workBuffer_.data()))
                return result;
            if (!LinkEntryAtTail(&record, slot))
                return kCatalogFailed;
            ++header_.entryCount;
            // A reused slot leaves the free chain and was counted when it was first made, so only
            // an appended one raises slotCount.
            if (reused)
                header_.firstFree = nextFree;
            else
                ++header_.slotCount;
            return WriteCatalogHeader() ? 0 : kCatalogFailed;
        }();
        if (failure == 0)
            change.Commit();
    }
    CloseCatalog(0);
    if (failure != 0)
        return failure;

    // Reached only after the commit. The sizes come from the record as CodeThumbnail left it, not
    // from the arguments, since rows may have been cut or the thumbnail dropped.
    CatalogEntrySlot& entry = table_[static_cast<size_t>(place)];
    entry.offset = slot;
    entry.cachedThumbnail = nullptr;
    entry.thumbnailWidth = record.thumbnailWidth;
    entry.thumbnailRowBytes = record.thumbnailRowBytes;
    entry.thumbnailRows = record.thumbnailRows;
    entry.thumbnailDepth = record.thumbnailDepth;
    entry.jpegLength = record.jpegLength;
    entry.path = std::move(pathCopy);
    return place;
}

int CatalogFile::AddEntryWithBits(MediaFile* file, const char* text, const void* bits, int16_t width,
                                  int16_t rowBytes, int16_t rows, int16_t depth)
{
    if (file == nullptr)
        return kCatalogFailed;
    // GetFileTimeB goes in as the created time and GetFileTimeA as the modified time; RefreshEntry
    // pairs them the same way.
    return AddEntryRecord(file, text, bits, width, rowBytes, rows, depth, file->GetFileTimeB(), file->GetFileTimeA(),
                          file->GetFileSize());
}

// Looks for a thumbnail in order of effort: the one the file already has, then its thumbnail bits,
// and only when asked for, one built from the picture. Finding none still adds the entry.
int CatalogFile::AddFile(MediaFile* file, const char* text, int buildThumbnail)
{
    if (file == nullptr)
        return kCatalogFailed;
    int16_t width = 0, rowBytes = 0, rows = 0, depth = 0;
    HGLOBAL bits = nullptr;
    if (file->HasThumbnail()) {
        bits = file->GetThumbnail(&width, &rowBytes, &rows, &depth);
    } else {
        bits = file->GetThumbnailBits(&width, &rowBytes, &rows, &depth);
        if (bits == nullptr && buildThumbnail && MayReadForThumbnail(file)) {
            // A thumbnail made here is not also kept beside the picture.
            ImagingAppServices* services = GetAppServices();
            // The setting is shared by the whole program, so it is kept here and put back after
            // the build.
            const int32_t saving = services != nullptr ? services->GetSaveThumbnails() : 0;
            if (services != nullptr)
                services->SetSaveThumbnails(0);
            // Adding says nothing of its own: a picture that cannot be read
            // joins with the placeholder, and a folder of them does not
            // stop the build at a box for each.
            {
                const ScopedNoMessageBoxes quiet;
                file->BuildThumbnail();
            }
            if (services != nullptr)
                services->SetSaveThumbnails(static_cast<int16_t>(saving));
            bits = file->GetThumbnail(&width, &rowBytes, &rows, &depth);
        }
    }
    // 300 bytes a row and 96 rows need a block of 28800 bytes; with a smaller one the entry joins
    // without a thumbnail. Negative sizes count as 0 here, so they pass this check and are turned
    // down by CodeThumbnail.
    const void* pixels = bits != nullptr ? GlobalLock(bits) : nullptr;
    // Sizes the block does not hold are not read.
    if (pixels != nullptr &&
        static_cast<size_t>(std::max<int16_t>(rowBytes, 0)) * static_cast<size_t>(std::max<int16_t>(rows, 0)) >
            GlobalSize(bits))
        pixels = nullptr;
    const int result = AddEntryWithBits(file, text, pixels, width, rowBytes, rows, depth);
    // Tests the handle and not pixels, which may have been set to null while the block is still
    // locked. The block is released here whether or not the entry was added.
    if (bits != nullptr) {
        GlobalUnlock(bits);
        GlobalFree(bits);
    }
    return result;
}

// ---- Changing entries --------------------------------------------------------------------

int CatalogFile::DeleteEntry(int index)
{
    if (!CanChange() || !IsLiveIndex(index) || !EnsureOpen())
        return 0;
    CatalogEntrySlot& place = table_[static_cast<size_t>(index)];
    const int32_t offset = place.offset;
    bool done = false;
    {
        Change change(*this);
        // Takes the entry out of a doubly linked chain. With A, B, C and B deleted, A's next
        // becomes C, C's previous becomes A, and B heads the free chain. Deleting the only entry
        // leaves both ends of the header at 0.
        done = [&]() {
            CatalogEntryRecord record;
            if (!CutTail() || !ReadEntryRecord(offset, &record))
                return false;
            // The ends of the chain are the header's, whatever the record says.
            const int32_t previous = offset == header_.firstEntry ? 0 : record.previous;
            const int32_t next = offset == header_.lastEntry ? 0 : record.next;
            // Both neighbours are checked before the first write, so a record with bad links is
            // refused while the file is still untouched.
            if ((previous != 0 && !IsSlotOffset(previous)) || (next != 0 && !IsSlotOffset(next)))
                return false;
            // The slot first, then the links around it, then the header.
            CatalogEntryRecord free;
            // The form TakeFreeSlot expects: -1 as the mark, and the former head of the free chain
            // in previous. The slot freed last is therefore reused first.
            free.next = -1;
            free.previous = header_.firstFree;
            const std::vector<uint8_t> zeros(kCatalogThumbnailBlockBytes, 0);
            if (!WriteEntryRecord(offset, free) || !WriteThumbnailBlock(offset, zeros.data()))
                return false;
            CatalogEntryRecord neighbour;
            if (previous != 0) {
                if (!ReadEntryRecord(previous, &neighbour))
                    return false;
                neighbour.next = next;
                if (!WriteEntryRecord(previous, neighbour))
                    return false;
            } else {
                header_.firstEntry = next;
            }
            if (next != 0) {
                if (!ReadEntryRecord(next, &neighbour))
                    return false;
                neighbour.previous = previous;
                if (!WriteEntryRecord(next, neighbour))
                    return false;
            } else {
                header_.lastEntry = previous;
            }
            // slotCount stays as it is, since the slot remains part of the file.
            --header_.entryCount;
            header_.firstFree = offset;
            return WriteCatalogHeader() != 0;
        }();
        if (done)
            change.Commit();
    }
    CloseCatalog(0);
    if (!done)
        return 0;
    DropThumbnailCache(index);
    // Offset 0 marks the place as empty. The other entries keep their indexes; nothing moves up to
    // fill the gap.
    place.offset = 0;
    place.thumbnailWidth = place.thumbnailRowBytes = place.thumbnailRows = place.thumbnailDepth = 0;
    place.jpegLength = 0;
    place.path.reset();
    return 1;
}

int CatalogFile::RefreshEntry(int index, MediaFile* file)
{
    if (file == nullptr || !CanChange() || !IsLiveIndex(index))
        return 0;
    const char* path = file->GetPathText();
    // EnsureOpen stands last in the test, so a refusal for any other reason returns without having
    // opened a file that would need closing.
    if (path == nullptr || std::strlen(path) >= static_cast<size_t>(kCatalogPathBytes) || !EnsureOpen())
        return 0;
    const int32_t offset = table_[static_cast<size_t>(index)].offset;
    int done = 0;
    {
        Change change(*this);
        CatalogEntryRecord record;
        // The record is read first because it is written back whole: links, added time, text and
        // thumbnail sizes have to survive the refresh.
        if (CutTail() && ReadEntryRecord(offset, &record)) {
            record.changedTime = Now();
            record.createdTime = ClampCatalogTime(static_cast<int64_t>(file->GetFileTimeB()));
            record.modifiedTime = ClampCatalogTime(static_cast<int64_t>(file->GetFileTimeA()));
            record.fileSize = file->GetFileSize();
            FillRecordFromFile(&record, file);
            if (WriteEntryRecord(offset, record)) {
                change.Commit();
                done = 1;
            }
        }
    }
    CloseCatalog(0);
    return done;
}

int CatalogFile::SetEntryText(int index, const DynString* text)
{
    if (!CanChange() || !IsLiveIndex(index) || !EnsureOpen())
        return 0;
    const int32_t offset = table_[static_cast<size_t>(index)].offset;
    int done = 0;
    {
        Change change(*this);
        CatalogEntryRecord record;
        if (CutTail() && ReadEntryRecord(offset, &record)) {
            // Only the entry's changed time moves; the created and modified times describe the
            // file on the disk, which a new text does not touch.
            record.changedTime = Now();
            CopyCatalogText(record.text, sizeof record.text, text != nullptr ? text->Text() : nullptr);
            if (WriteEntryRecord(offset, record)) {
                change.Commit();
                done = 1;
            }
        }
    }
    CloseCatalog(0);
    return done;
}

int CatalogFile::SetEntryThumbnail(int index, const void* bits, int16_t width, int16_t rowBytes, int16_t rows,
                                   int16_t depth)
{
    if (!CanChange() || !IsLiveIndex(index) || !EnsureOpen())
        return 0;
    CatalogEntrySlot& place = table_[static_cast<size_t>(index)];
    CatalogEntryRecord record;
    int done = 0;
    {
        Change change(*this);
        // Null bits clear the thumbnail: CodeThumbnail answers true with sizes of 0 and an empty
        // block, and both are written. The block goes before the record that gives its length.
        if (CutTail() && ReadEntryRecord(place.offset, &record) &&
            CodeThumbnail(bits, width, rowBytes, rows, depth, &record) &&
            WriteThumbnailBlock(place.offset, workBuffer_.data())) {
            record.changedTime = Now();
            if (WriteEntryRecord(place.offset, record)) {
                change.Commit();
                done = 1;
            }
        }
    }
    CloseCatalog(0);
    if (!done)
        return 0;
    // The cached picture belongs to the old block, so it goes once the new one is committed; after
    // a failed change it still matches the file and stays.
    DropThumbnailCache(index);
    place.thumbnailWidth = record.thumbnailWidth;
    place.thumbnailRowBytes = record.thumbnailRowBytes;
    place.thumbnailRows = record.thumbnailRows;
    place.thumbnailDepth = record.thumbnailDepth;
    place.jpegLength = record.jpegLength;
    return 1;
}

// ---- Copies ------------------------------------------------------------------------------

int CatalogFile::CopyEntryTo(int index, CatalogFile* target)
{
    // Unlike AddEntryRecord this returns 0 on success, not the new index. Copying a catalog to
    // itself is refused.
    if (!IsLiveIndex(index) || target == nullptr || target == this)
        return kCatalogFailed;
    const CatalogEntrySlot& source = table_[static_cast<size_t>(index)];
    CatalogEntryRecord record;
    std::vector<uint8_t> block(kCatalogThumbnailBlockBytes);
    // A source that was already open stays open; one opened only for this read is closed again, on
    // failure too.
    const bool wasOpen = open_;
    bool read = OpenForReading() && ReadEntryRecord(source.offset, &record) &&
                ReadAt(source.offset + kCatalogRecordBytes, block.data(), kCatalogThumbnailBlockBytes);
    if (!wasOpen)
        CloseCatalog(0);
    if (!read)
        return kCatalogFailed;
    if (!target->CanChange())
        return kCatalogFailed;
    if (target->HasPath(record.path))
        return kCatalogDuplicate;
    const int place = target->LowestFreePlace();
    // The copy is always appended and never takes a freed slot, so the slot limit applies here
    // without exception.
    if (place < 0 || target->header_.slotCount == INT16_MAX)
        return kCatalogFailed;
    auto pathCopy = std::unique_ptr<DynString>(new (std::nothrow) DynString(record.path));
    if (pathCopy == nullptr || pathCopy->GetError() != 0)
        return kCatalogNoMemory;
    if (!target->EnsureOpen())
        return kCatalogFailed;
    const int32_t offset = target->ExpectedFileSize();
    int failure = 0;
    {
        Change change(*target);
        failure = [&]() {
            // The slot first, not yet linked; then the links and the header.
            record.next = -1;
            // The links read from the source are offsets in another file; LinkEntryAtTail replaces
            // them with this target's own. Text, times and sizes travel unchanged.
            record.previous = 0;
            if (!target->CutTail() || !target->WriteEntryRecord(offset, record) ||
                !target->WriteThumbnailBlock(offset, block.data()) || !target->LinkEntryAtTail(&record, offset))
                return kCatalogAppendFailed;
            ++target->header_.slotCount;
            ++target->header_.entryCount;
            return target->WriteCatalogHeader() ? 0 : kCatalogFailed;
        }();
        if (failure == 0)
            change.Commit();
    }
    target->CloseCatalog(0);
    if (failure != 0)
        return failure;
    CatalogEntrySlot& copy = target->table_[static_cast<size_t>(place)];
    copy.offset = offset;
    copy.cachedThumbnail = nullptr;
    // The block was copied as coded, without decoding, so the source's sizes hold for the copy as
    // well.
    copy.thumbnailWidth = source.thumbnailWidth;
    copy.thumbnailRowBytes = source.thumbnailRowBytes;
    copy.thumbnailRows = source.thumbnailRows;
    copy.thumbnailDepth = source.thumbnailDepth;
    copy.jpegLength = source.jpegLength;
    copy.path = std::move(pathCopy);
    return 0;
}

// Live entries are appended in table order, so freed slots are left behind and the new chain
// follows the table, not the old chain. On success this object goes on with the new file.
int CatalogFile::SaveCatalogAs(const FilePath& path)
{
    if (!CanChange() || path.GetPath() == nullptr)
        return 0;
    const std::string targetPath = vl::platform::AbsolutePath(path.GetPath());
    if (targetPath.empty())
        return 0;
    std::vector<uint8_t> sound;
    // The sound is read before any file is made; if it cannot be read, the save ends here instead
    // of producing a catalog without it.
    if (HasSoundArea() && header_.soundLength > 0 && !ReadSoundAnnotation(&sound))
        return 0;
    // The copy is written beside the target and takes its place whole; a
    // copy that the program dies in is removed at the next start.
    vl::platform::TemporarySibling sibling;
    if (!sibling.Make(targetPath))
        return 0;
    const std::string temporary = sibling.Path();

    // Counts the entries still to copy. Only 0 lets the copy take the target's place; -1 stands
    // for any failure around the copying.
    int left = header_.entryCount;
    {
        CatalogFile copy;
        bool written = copy.CreateCatalogAt(FilePath(temporary.c_str())) && copy.IsCatalogValid();
        if (written) {
            // Set in memory only; it reaches the file with a later header write.
            std::memcpy(copy.header_.description, header_.description, sizeof header_.description);
            written = sound.empty() || copy.WriteSoundAnnotation(sound.data(), static_cast<int32_t>(sound.size()));
        }
        if (written) {
            SetProgressTextById(kCatalogSaveProgressString);
            UpdateProgress(kProgressBegin, 0);
            const int count = header_.entryCount;
            for (size_t i = 0; i < table_.size() && left > 0; ++i) {
                if (table_[i].offset == 0)
                    continue;
                // Any entry that cannot be copied ends the loop with left above 0, so the save is
                // given up and no partial catalog replaces the target.
                if (CopyEntryTo(static_cast<int>(i), &copy) < 0)
                    break;
                DropThumbnailCache(static_cast<int>(i));
                --left;
                // With 40 entries and 30 left this gives 10 * 100 / 40 = 25. The division cannot
                // meet a count of 0, as the loop does not run then.
                UpdateProgress(kProgressUpdate, static_cast<int16_t>((count - left) * 100 / count));
            }
            UpdateProgress(kProgressUpdate, 100);
            UpdateProgress(kProgressEnd, 0);
            // The last header write carries the description also when
            // there were no entries to copy; the copy is on the disk before
            // it takes the target's place.
            written = left == 0 && copy.EnsureOpen() && copy.WriteCatalogHeader() &&
                      ::fsync(copy.GetFileHandle()) == 0;
        }
        copy.CloseCatalog(0);
        if (!written)
            left = -1;
    }
    // Until the rename succeeds this catalog keeps its path and its file, so after a failed save
    // it can be used as before.
    if (left != 0 || !sibling.RenameTo(targetPath))
        return 0;

    const std::string oldPath = vl::platform::AbsolutePath(GetPathText());
    // 1 is passed only for a catalog marked deleteOnClose_ that moves to another path. When it is
    // saved over its own path, that name already belongs to the new copy, so 0 is passed.
    CloseCatalog(deleteOnClose_ && oldPath != targetPath ? 1 : 0);
    SetPath(FilePath(targetPath.c_str()));
    // The offsets in table_ belong to the old file and the copied slots lie elsewhere, so the
    // table has to be loaded anew; its result is the result of the save.
    return LoadCatalog(0);
}
