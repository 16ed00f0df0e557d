// Reading the entries of a catalog: thumbnails, entry objects and the
// fields of the records.
#include "catalog/CatalogFile.h"

#include <cstring>
#include <new>
#include <string>

#include "catalog/CatalogThumbnail.h"
#include "formats/ImageEntry.h"
#include "model/ImagingAppServices.h"
#include "platform/win/Memory.h"
#include "services/DateTime.h"

namespace {

// Held by value and empty until SetCatalogEntryMakers fills it. A null member makes
// MakeEntryObject use a plain MediaFile for that kind.
CatalogEntryMakers g_entryMakers;

// A copy of the bytes of a moveable block into a new moveable block.
HGLOBAL CopyBlock(const void* bytes, size_t size)
{
    // GMEM_MOVEABLE gives a handle, not an address, so the bytes can be written only between
    // GlobalLock and GlobalUnlock. If the lock fails, the new block is freed before null is
    // returned, and the caller has nothing to release.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    void* target = block != nullptr ? GlobalLock(block) : nullptr;
    if (target == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        return nullptr;
    }
    std::memcpy(target, bytes, size);
    GlobalUnlock(block);
    return block;
}

// Returns the caller's own buffer, so the result lives only as long as that buffer does. With a
// null buffer or a size of 0 nothing is written.
char* FormatEntryTime(time_t seconds, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return buffer;
    ReadDateTimeLocale();
    struct tm local {};
    localtime_r(&seconds, &local);
    FormatDate(buffer, size, &local, kDateShort);
    const size_t used = std::strlen(buffer);
    // The time is added only when the blank and at least a terminator still fit. With a size of 20
    // and a date of 8 characters, the blank goes to index 8 and FormatTime gets the 11 bytes from
    // index 9. A date that fills the buffer stands alone.
    if (used + 1 < size) {
        buffer[used] = ' ';
        FormatTime(buffer + used + 1, size - used - 1, &local, 0);
    }
    return buffer;
}

} // namespace

// ---- Reading entries ---------------------------------------------------------------------

HGLOBAL CatalogFile::GetEntryThumbnail(int index, int16_t* width, int16_t* rowBytes, int16_t* rows, int16_t* depth)
{
    if (!IsLiveIndex(index))
        return nullptr;
    CatalogEntrySlot& place = table_[static_cast<size_t>(index)];
    // A discarded block still has its handle but has lost its memory. Freeing it and clearing the
    // field lets the null test below decode the thumbnail again from the file.
    if (place.cachedThumbnail != nullptr && (GlobalFlags(place.cachedThumbnail) & GMEM_DISCARDED)) {
        GlobalFree(place.cachedThumbnail);
        place.cachedThumbnail = nullptr;
    }
    // The size of the decoded pixels, not of the JPEG data in the file: 288 bytes a row and 96
    // rows make 27,648 bytes.
    const size_t bytes = static_cast<size_t>(place.thumbnailRowBytes) * static_cast<size_t>(place.thumbnailRows);
    if (place.cachedThumbnail == nullptr) {
        if (place.thumbnailDepth == 0 || bytes == 0)
            return nullptr;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        auto* pixels = block != nullptr ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
        // Remembered so that the file is closed below only if this call opened it; one kept open
        // by HoldOpenForReading stays open for the next entry.
        const bool wasOpen = open_;
        bool decoded = pixels != nullptr && OpenForReading();
        if (decoded) {
            // The JPEG data follows the record in the same slot. The decoder is given a file
            // handle but no offset, so the seek has to succeed before it runs.
            const int32_t at = place.offset + kCatalogRecordBytes;
            decoded = SeekFile(at) == at &&
                      DecodeCatalogThumbnail(GetFileHandle(), place.thumbnailWidth, place.thumbnailRowBytes,
                                             place.thumbnailRows, place.thumbnailDepth, pixels);
            if (!wasOpen)
                CloseCatalog(0);
        }
        if (pixels != nullptr)
            GlobalUnlock(block);
        // The block reaches the table only after a complete decode. On failure it is freed here,
        // the cache stays null and the caller's size variables are left untouched.
        if (!decoded) {
            if (block != nullptr)
                GlobalFree(block);
            return nullptr;
        }
        place.cachedThumbnail = block;
    }
    // The cached block belongs to the table place, which frees it, so the caller gets a block of
    // its own.
    HGLOBAL copy = nullptr;
    if (const void* cached = GlobalLock(place.cachedThumbnail)) {
        copy = CopyBlock(cached, bytes);
        GlobalUnlock(place.cachedThumbnail);
    }
    // The decoded copy is not kept.
    DropThumbnailCache(index);
    if (copy == nullptr)
        return nullptr;
    *width = place.thumbnailWidth;
    *rowBytes = place.thumbnailRowBytes;
    *rows = place.thumbnailRows;
    *depth = place.thumbnailDepth;
    return copy;
}

// Checks the bounds of the table rather than whether the entry is live, so it also works on a
// place whose offset is 0. Clearing the handle makes a second call harmless.
void CatalogFile::DropThumbnailCache(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= table_.size())
        return;
    CatalogEntrySlot& place = table_[static_cast<size_t>(index)];
    if (place.cachedThumbnail != nullptr)
        GlobalFree(place.cachedThumbnail);
    place.cachedThumbnail = nullptr;
}

int CatalogFile::HasEntryThumbnail(int index)
{
    if (!IsLiveIndex(index))
        return 0;
    const CatalogEntrySlot& place = table_[static_cast<size_t>(index)];
    return place.cachedThumbnail != nullptr || place.thumbnailDepth != 0 ? 1 : 0;
}

// The record kind picks the class of the new object, and the path is then set on whichever object
// came out. Only the image kind goes on to receive the type, colour, size and resolution fields.
MediaFile* CatalogFile::MakeEntryObject(int index)
{
    CatalogEntryRecord record;
    if (!ReadRecordOf(index, &record))
        return nullptr;
    MediaFile* entry = nullptr;
    ImageEntry* image = nullptr;
    switch (record.recordKind) {
    case kRecordKindImage:
        entry = image = new (std::nothrow) ImageEntry();
        break;
    case kRecordKindMovie:
        entry = g_entryMakers.movie != nullptr ? g_entryMakers.movie() : new (std::nothrow) MediaFile();
        break;
    case kRecordKindSound:
        entry = g_entryMakers.sound != nullptr ? g_entryMakers.sound() : new (std::nothrow) MediaFile();
        break;
    case kRecordKindSource: {
        // The record's field may be filled to its last byte without a terminator; the extra zeroed
        // byte ends the string.
        char source[kCatalogSourceBytes + 1] = {};
        std::memcpy(source, record.source, kCatalogSourceBytes);
        ImagingAppServices* services = GetAppServices();
        entry = services != nullptr ? services->CatalogEntryForPath(source) : nullptr;
        break;
    }
    default:
        entry = new (std::nothrow) MediaFile();
        break;
    }
    if (entry == nullptr)
        return nullptr;
    // An object made for a source record comes from the application services and keeps the kind
    // they gave it.
    if (record.recordKind != kRecordKindSource)
        entry->SetKind(RecordKindToEntryKind(record.recordKind));
    entry->SetPath(FilePath(record.path));
    if (image != nullptr) {
        image->SetFileType(RecordTypeToFileType(record.recordType));
        image->SetFileOptions(record.formatOptions);
        image->SetBitsPerPixel(record.bitsPerPixel);
        image->SetColorType(RecordCodeToColorType(record.colorCode));
        image->SetWidth(record.width);
        image->SetHeight(record.height);
        image->SetHorizontalResolution(record.xResolution);
        image->SetVerticalResolution(record.yResolution);
    }
    return entry;
}

DWORD CatalogFile::GetEntryExtension(int index)
{
    const CatalogEntrySlot* place = GetEntrySlot(index);
    if (place == nullptr || place->path == nullptr || place->path->Text() == nullptr)
        return 0;
    const std::string path = place->path->Text();
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder name: "/a.b/file" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return 0;
    DWORD code = 0;
    // Packs the dot and up to three characters, the first in the low byte. ".jpg" becomes
    // 0x67706A2E, while ".jpeg" is cut to ".jpe". The cast to unsigned char keeps bytes of 0x80
    // and above from being sign-extended over the other places.
    for (size_t k = 0; k < 4 && dot + k < path.size(); ++k)
        code |= static_cast<DWORD>(static_cast<unsigned char>(path[dot + k])) << (8 * k);
    return code;
}

int16_t CatalogFile::GetEntryFileType(int index)
{
    CatalogEntryRecord record;
    if (!ReadRecordOf(index, &record))
        return static_cast<int16_t>(0x8000);
    return RecordTypeToFileType(record.recordType);
}

DWORD CatalogFile::GetEntryFileSize(int index)
{
    // Like the other field getters, this reads the whole record from the file for one value. A
    // loop over many entries or fields is cheaper under HoldOpenForReading or with one
    // GetEntryRecord call.
    CatalogEntryRecord record;
    return ReadRecordOf(index, &record) ? record.fileSize : 0;
}

time_t CatalogFile::GetEntryAddedTime(int index)
{
    CatalogEntryRecord record;
    return ReadRecordOf(index, &record) ? static_cast<time_t>(record.addedTime) : 0;
}

time_t CatalogFile::GetEntryChangedTime(int index)
{
    CatalogEntryRecord record;
    return ReadRecordOf(index, &record) ? static_cast<time_t>(record.changedTime) : 0;
}

time_t CatalogFile::GetEntryCreatedTime(int index)
{
    CatalogEntryRecord record;
    return ReadRecordOf(index, &record) ? static_cast<time_t>(record.createdTime) : 0;
}

time_t CatalogFile::GetEntryModifiedTime(int index)
{
    CatalogEntryRecord record;
    return ReadRecordOf(index, &record) ? static_cast<time_t>(record.modifiedTime) : 0;
}

char* CatalogFile::GetEntryCreatedText(int index, char* buffer, size_t size)
{
    return FormatEntryTime(GetEntryCreatedTime(index), buffer, size);
}

char* CatalogFile::GetEntryModifiedText(int index, char* buffer, size_t size)
{
    return FormatEntryTime(GetEntryModifiedTime(index), buffer, size);
}

DynString CatalogFile::GetEntryPath(int index)
{
    CatalogEntryRecord record;
    return ReadRecordOf(index, &record) ? DynString(record.path) : DynString();
}

DynString CatalogFile::GetEntryPathCopy(int index) { return GetEntryPath(index); }

DynString CatalogFile::GetEntryDriveLetter(int index)
{
    const DynString path = GetEntryPath(index);
    // The letter test comes before the look at text[1], so an empty string is refused at its
    // terminator and nothing past it is read.
    const char* text = path.Text();
    // Only a path that starts with a letter and a colon names a drive.
    if (text == nullptr || !((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) ||
        text[1] != ':')
        return DynString();
    const char letter[2] = {text[0], '\0'};
    return DynString(letter);
}

DynString* CatalogFile::GetEntryText(int index)
{
    CatalogEntryRecord record;
    // Null means a failed read or no memory; a record without a text gives an empty string object
    // instead.
    if (!ReadRecordOf(index, &record))
        return nullptr;
    return new (std::nothrow) DynString(record.text);
}

// Copies the structure, so the caller's need not outlive the call. Null restores the empty set,
// and with it the plain entries.
void SetCatalogEntryMakers(const CatalogEntryMakers* makers)
{
    g_entryMakers = makers != nullptr ? *makers : CatalogEntryMakers{};
}
