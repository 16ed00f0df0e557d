/*
 * Translates a catalog's header and entry records between structs and their fixed little-endian
 * byte layout, and maps entry kinds, file types and colour types to the codes stored in records.
 * Each unpack function reads the offsets its pack partner writes, so a layout change has to be
 * made in both. Texts go out through CopyCatalogText, which cuts at a character boundary, and come
 * in through ReadText, which forces an ending. The code tables are plain functions without shared
 * state; a value they don't know becomes a fixed fallback instead of an error.
 */
#include "catalog/CatalogRecords.h"

#include <cstring>

#include "services/ByteOrder.h"

namespace {

// The cast brings back the sign the unsigned read drops: bytes FF FF give -1, not 65535.
int16_t LeShort(const uint8_t* p) { return static_cast<int16_t>(Le16(p)); }
int32_t LeLong(const uint8_t* p) { return static_cast<int32_t>(Le32(p)); }

// The last byte is overwritten even when the file holds text there, so a field without an ending
// still stops inside its bounds. `bytes` must be at least 1.
void ReadText(char* field, size_t bytes, const uint8_t* from)
{
    std::memcpy(field, from, bytes);
    field[bytes - 1] = '\0';
}

// How many bytes the UTF-8 character starting with `lead` takes; 1 for a
// byte that starts none (it is kept as it is).
size_t Utf8Length(unsigned char lead)
{
    // F5 and above would start characters beyond U+10FFFF, so they count as single bytes.
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    // C0 and C1 could only start overlong forms, so the range begins at C2.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    return 1;
}

} // namespace

// The values are taken over as they stand; magic, version and offsets are not judged here.
void UnpackCatalogHeader(const uint8_t bytes[kCatalogHeaderBytes], CatalogHeader* out)
{
    out->magic = Le32(bytes + 0);
    out->version = Le16(bytes + 4);
    out->spare = Le16(bytes + 6);
    out->slotCount = LeShort(bytes + 8);
    out->entryCount = LeShort(bytes + 10);
    out->firstFree = LeLong(bytes + 12);
    out->lastEntry = LeLong(bytes + 16);
    out->firstEntry = LeLong(bytes + 20);
    out->thumbnailWidth = LeShort(bytes + 24);
    out->thumbnailHeight = LeShort(bytes + 26);
    out->soundLength = LeLong(bytes + 28);
    out->soundOffset = LeLong(bytes + 32);
    // 36 + 257 = 293, so the description runs exactly to the end of the header.
    ReadText(out->description, sizeof out->description, bytes + 36);
}

void PackCatalogHeader(const CatalogHeader& header, uint8_t bytes[kCatalogHeaderBytes])
{
    std::memset(bytes, 0, kCatalogHeaderBytes);
    PutLe32(bytes + 0, header.magic);
    PutLe16(bytes + 4, header.version);
    PutLe16(bytes + 6, header.spare);
    PutLe16(bytes + 8, static_cast<uint16_t>(header.slotCount));
    PutLe16(bytes + 10, static_cast<uint16_t>(header.entryCount));
    PutLe32(bytes + 12, static_cast<uint32_t>(header.firstFree));
    PutLe32(bytes + 16, static_cast<uint32_t>(header.lastEntry));
    PutLe32(bytes + 20, static_cast<uint32_t>(header.firstEntry));
    PutLe16(bytes + 24, static_cast<uint16_t>(header.thumbnailWidth));
    PutLe16(bytes + 26, static_cast<uint16_t>(header.thumbnailHeight));
    PutLe32(bytes + 28, static_cast<uint32_t>(header.soundLength));
    PutLe32(bytes + 32, static_cast<uint32_t>(header.soundOffset));
    CopyCatalogText(reinterpret_cast<char*>(bytes + 36), kCatalogDescriptionBytes, header.description);
}

void UnpackCatalogEntryRecord(const uint8_t bytes[kCatalogRecordBytes], CatalogEntryRecord* out)
{
    out->next = LeLong(bytes + 0);
    out->previous = LeLong(bytes + 4);
    out->addedTime = LeLong(bytes + 8);
    out->changedTime = LeLong(bytes + 12);
    out->createdTime = LeLong(bytes + 16);
    out->modifiedTime = LeLong(bytes + 20);
    out->fileSize = Le32(bytes + 24);
    out->recordKind = LeShort(bytes + 28);
    out->thumbnailWidth = LeShort(bytes + 30);
    out->thumbnailRowBytes = LeShort(bytes + 32);
    out->thumbnailRows = LeShort(bytes + 34);
    out->thumbnailDepth = LeShort(bytes + 36);
    // Offset 38 is not a multiple of 4. The record is packed without padding, which is why it is
    // read field by field and not copied over the struct.
    out->jpegLength = LeLong(bytes + 38);
    out->recordType = LeShort(bytes + 42);
    out->formatOptions = LeLong(bytes + 44);
    out->bitsPerPixel = LeShort(bytes + 48);
    out->colorCode = LeShort(bytes + 50);
    out->width = LeShort(bytes + 52);
    out->height = LeShort(bytes + 54);
    out->xResolution = LeShort(bytes + 56);
    out->yResolution = LeShort(bytes + 58);
    ReadText(out->path, sizeof out->path, bytes + 60);
    // The source is raw bytes without a forced ending. It fills 320 to 1343, directly after the
    // 260 bytes of path.
    std::memcpy(out->source, bytes + 320, sizeof out->source);
    ReadText(out->text, sizeof out->text, bytes + 1344);
}

void PackCatalogEntryRecord(const CatalogEntryRecord& record, uint8_t bytes[kCatalogRecordBytes])
{
    std::memset(bytes, 0, kCatalogRecordBytes);
    PutLe32(bytes + 0, static_cast<uint32_t>(record.next));
    PutLe32(bytes + 4, static_cast<uint32_t>(record.previous));
    PutLe32(bytes + 8, static_cast<uint32_t>(record.addedTime));
    PutLe32(bytes + 12, static_cast<uint32_t>(record.changedTime));
    PutLe32(bytes + 16, static_cast<uint32_t>(record.createdTime));
    PutLe32(bytes + 20, static_cast<uint32_t>(record.modifiedTime));
    PutLe32(bytes + 24, record.fileSize);
    PutLe16(bytes + 28, static_cast<uint16_t>(record.recordKind));
    PutLe16(bytes + 30, static_cast<uint16_t>(record.thumbnailWidth));
    PutLe16(bytes + 32, static_cast<uint16_t>(record.thumbnailRowBytes));
    PutLe16(bytes + 34, static_cast<uint16_t>(record.thumbnailRows));
    PutLe16(bytes + 36, static_cast<uint16_t>(record.thumbnailDepth));
    PutLe32(bytes + 38, static_cast<uint32_t>(record.jpegLength));
    PutLe16(bytes + 42, static_cast<uint16_t>(record.recordType));
    PutLe32(bytes + 44, static_cast<uint32_t>(record.formatOptions));
    PutLe16(bytes + 48, static_cast<uint16_t>(record.bitsPerPixel));
    PutLe16(bytes + 50, static_cast<uint16_t>(record.colorCode));
    PutLe16(bytes + 52, static_cast<uint16_t>(record.width));
    PutLe16(bytes + 54, static_cast<uint16_t>(record.height));
    PutLe16(bytes + 56, static_cast<uint16_t>(record.xResolution));
    PutLe16(bytes + 58, static_cast<uint16_t>(record.yResolution));
    CopyCatalogText(reinterpret_cast<char*>(bytes + 60), kCatalogPathBytes, record.path);
    std::memcpy(bytes + 320, record.source, sizeof record.source);
    CopyCatalogText(reinterpret_cast<char*>(bytes + 1344), kCatalogTextBytes, record.text);
}

// Walks the text one character at a time, counting the bytes that fit, and copies them in one go.
// The field is cleared before the text is read, so the two must not overlap.
void CopyCatalogText(char* field, size_t fieldBytes, const char* text)
{
    std::memset(field, 0, fieldBytes);
    // A size of 0 has to leave here, since fieldBytes - 1 would wrap round to a huge limit.
    if (text == nullptr || fieldBytes == 0)
        return;
    const size_t limit = fieldBytes - 1;
    size_t used = 0;
    while (text[used] != '\0') {
        const size_t length = Utf8Length(static_cast<unsigned char>(text[used]));
        // A lead byte without its continuation bytes starts no character:
        // it is taken as one byte.
        size_t whole = 1;
        // The ending 0 is no continuation byte, so this stops at it and a character cut short at
        // the end of the text is not read past.
        while (whole < length && (static_cast<unsigned char>(text[used + whole]) & 0xC0) == 0x80)
            ++whole;
        // For E2 82 41, length is 3 but whole stops at 2, so E2 is taken alone; 82 and 41 follow
        // as single bytes.
        const size_t step = whole == length ? length : 1;
        // With a 257-byte field the limit is 256: at used = 255 a two-byte character ends the
        // copy, and the last two bytes stay 0.
        if (used + step > limit)
            break;
        used += step;
    }
    std::memcpy(field, text, used);
}

bool IsCatalogThumbnailShape(int width, int rowBytes, int rows, int depth)
{
    if (depth != 8 && depth != 24)
        return false;
    // The limit is on the area, not on each side: 200 x 46 = 9,200 pixels passes, 200 x 47 = 9,400
    // does not. The product is taken in 64 bits so that large sizes can't overflow.
    if (width < 1 || rows < 1 || static_cast<int64_t>(width) * rows > kCatalogThumbnailPixels)
        return false;
    // A 10-pixel row at depth 24 must be exactly 30 bytes; padded rows are refused.
    return static_cast<int64_t>(rowBytes) == static_cast<int64_t>(width) * depth / 8;
}

// Times outside the range move to its nearer end: -5 becomes 0, and anything past INT32_MAX
// becomes INT32_MAX.
int32_t ClampCatalogTime(int64_t seconds)
{
    if (seconds < 0)
        return 0;
    if (seconds > INT32_MAX)
        return INT32_MAX;
    return static_cast<int32_t>(seconds);
}

// ---- Codes --------------------------------------------------------------------------

int16_t EntryKindToRecordKind(int32_t entryKind)
{
    switch (entryKind) {
    case 1: return 1;
    case 7: return 2;
    case 6: return 3;
    case 5: return 4;
    case 8: return 5;
    case 13: return 6;
    case 12: return 7;
    case 14: return 8;
    default: return 0;
    }
}

// Undoes EntryKindToRecordKind for its eight kinds, so a new case belongs in both. A kind that was
// stored as 0 comes back as 0, not as what it was.
int32_t RecordKindToEntryKind(int16_t recordKind)
{
    switch (recordKind) {
    case 1: return 1;
    case 2: return 7;
    case 3: return 6;
    case 4: return 5;
    case 5: return 8;
    case 6: return 13;
    case 7: return 12;
    case 8: return 14;
    default: return 0;
    }
}

int16_t FileTypeToRecordType(int16_t fileType)
{
    // Shifting by one keeps 0 free for "no known type": file type 0 is stored as 1 and 26 as 27.
    // File type 27 has no record type and gives 0.
    if (fileType >= 0 && fileType <= 26)
        return static_cast<int16_t>(fileType + 1);
    switch (fileType) {
    case 28: return 30;
    case 200: return 28;
    case 202: return 29;
    default: return 0;
    }
}

int16_t RecordTypeToFileType(int16_t recordType)
{
    if (recordType >= 1 && recordType <= 27)
        return static_cast<int16_t>(recordType - 1);
    switch (recordType) {
    case 28: return 200;
    case 29: return 202;
    case 30: return 28;
    // File type 0 is a real one, so an unknown record type gives -32768 instead.
    // FileTypeToRecordType turns that back into 0.
    default: return static_cast<int16_t>(0x8000);
    }
}

// These numbers also come out of FileTypeToRecordType (file type 200 gives 28 too), so a record
// type can only be understood together with the record kind.
int16_t EntryKindToRecordType(int32_t entryKind)
{
    switch (entryKind) {
    case 5: return 24;
    case 6: return 29;
    case 7: return 28;
    case 8: return 22;
    default: return 0;
    }
}

int16_t ColorTypeToRecordCode(int16_t colorType)
{
    switch (colorType) {
    case 0: return 6;
    case 1: return 4;
    case 2: return 3;
    case 3: return 1;
    case 4: return 7;
    case 5: return 8;
    case 6: return 9;
    case 7: return 10;
    case 8: return 5;
    case 9: return 2;
    default: return 0;
    }
}

// Code 1 has no case of its own because the default already gives its colour type, 3. Code 0 ends
// there too: an unknown colour type 42 is stored as 0 and read back as 3.
int16_t RecordCodeToColorType(int16_t code)
{
    switch (code) {
    case 2: return 9;
    case 3: return 2;
    case 4: return 1;
    case 5: return 8;
    case 6: return 0;
    case 7: return 4;
    case 8: return 5;
    case 9: return 6;
    case 10: return 7;
    default: return 3;
    }
}
