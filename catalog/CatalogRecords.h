// The bytes of a catalog or collection file ("Cat!"), field by field and
// little-endian, and the codes its entry records keep for the kinds, file
// types and colour types of the entries.
//
//   0        header, 293 bytes (magic 0x43617421, version 259)
//   293      sound area, 262,145 bytes: the WAV bytes of the annotation
//   262438   slot 0: entry record (1,601 bytes), then JPEG block (4,096)
//   268135   slot 1 ...
//
// A file written before sound annotations existed has no sound area (sound
// offset 0): its slots start right after the header.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kCatalogMagic = 0x43617421u; // bytes 21 74 61 43
constexpr uint16_t kCatalogVersion = 259;
constexpr int32_t kCatalogHeaderBytes = 293;
constexpr int32_t kCatalogSoundAreaOffset = 293;
constexpr int32_t kCatalogSoundAreaBytes = 0x40001; // 262,145
// The largest annotation: the sound area less the byte every header write
// puts at its end.
constexpr int32_t kCatalogSoundLimit = kCatalogSoundAreaBytes - 1;
// Every header write puts this byte here, so that a file with a sound area
// is never shorter than the area.
constexpr int32_t kCatalogEndMarkOffset = kCatalogSoundAreaOffset + kCatalogSoundAreaBytes - 1;
constexpr uint8_t kCatalogEndMark = 0x25;
constexpr int32_t kCatalogRecordBytes = 1601;
constexpr int32_t kCatalogThumbnailBlockBytes = 4096;
constexpr int32_t kCatalogSlotBytes = kCatalogRecordBytes + kCatalogThumbnailBlockBytes; // 5,697
constexpr int kCatalogMaxEntries = 999;
constexpr int16_t kCatalogThumbnailSide = 96;
// The most pixels a stored thumbnail has (96 x 96); longer ones lose rows.
constexpr int32_t kCatalogThumbnailPixels = 96 * 96;
constexpr int kCatalogPathBytes = 260;
constexpr int kCatalogSourceBytes = 1024;
constexpr int kCatalogTextBytes = 257;
constexpr int kCatalogDescriptionBytes = 257;
// The longest text a record or the header keeps (the last byte ends it).
constexpr int kCatalogTextLimit = 256;
// The offset of the first slot of a file with a sound area.
constexpr int32_t kCatalogFirstSlotOffset = kCatalogSoundAreaOffset + kCatalogSoundAreaBytes; // 262,438

struct CatalogHeader {
    uint32_t magic = kCatalogMagic;
    uint16_t version = kCatalogVersion;
    uint16_t spare = 1; // written as 1, never read
    int16_t slotCount = 0;
    int16_t entryCount = 0;
    int32_t firstFree = 0;
    int32_t lastEntry = 0;
    int32_t firstEntry = 0;
    int16_t thumbnailWidth = kCatalogThumbnailSide;
    int16_t thumbnailHeight = kCatalogThumbnailSide;
    int32_t soundLength = 0;
    int32_t soundOffset = kCatalogSoundAreaOffset;
    char description[kCatalogDescriptionBytes] = {};
};

// An entry record. In a free record `next` is -1 and `previous` holds the
// offset of the next free record.
struct CatalogEntryRecord {
    int32_t next = 0;
    int32_t previous = 0;
    int32_t addedTime = 0;
    int32_t changedTime = 0;
    int32_t createdTime = 0;
    int32_t modifiedTime = 0;
    uint32_t fileSize = 0;
    int16_t recordKind = 0;
    int16_t thumbnailWidth = 0;
    int16_t thumbnailRowBytes = 0;
    int16_t thumbnailRows = 0;
    int16_t thumbnailDepth = 0;
    int32_t jpegLength = 0;
    int16_t recordType = 0;
    int32_t formatOptions = 0;
    int16_t bitsPerPixel = 0;
    int16_t colorCode = 0;
    int16_t width = 0;
    int16_t height = 0;
    int16_t xResolution = 0;
    int16_t yResolution = 0;
    char path[kCatalogPathBytes] = {};
    uint8_t source[kCatalogSourceBytes] = {};
    char text[kCatalogTextBytes] = {};
};

// Texts read from a file always end inside their field: the last byte of
// each text field is made 0.
void UnpackCatalogHeader(const uint8_t bytes[kCatalogHeaderBytes], CatalogHeader* out);
void PackCatalogHeader(const CatalogHeader& header, uint8_t bytes[kCatalogHeaderBytes]);
void UnpackCatalogEntryRecord(const uint8_t bytes[kCatalogRecordBytes], CatalogEntryRecord* out);
void PackCatalogEntryRecord(const CatalogEntryRecord& record, uint8_t bytes[kCatalogRecordBytes]);

// Copies the text into a field of `fieldBytes` bytes, zero-filled: at most
// fieldBytes - 1 bytes, cut before a UTF-8 character that would not fit
// whole. Null clears the field.
void CopyCatalogText(char* field, size_t fieldBytes, const char* text);

// Whether a thumbnail's sizes are ones this file keeps: depth 8 or 24, at
// least one pixel each way, at most 96 x 96 pixels in all, and rows packed
// (row bytes = width x depth / 8).
bool IsCatalogThumbnailShape(int width, int rowBytes, int rows, int depth);

// Seconds as a record keeps them: 1970 to 2038, so they fit 32 signed bits.
int32_t ClampCatalogTime(int64_t seconds);

// ---- Codes of the entry records -----------------------------------------------------

// Entry kinds of MediaFile::GetKind that have no class of their own: the
// "other" entries and a reserved one.
constexpr int32_t kEntryKindOther = 7;
constexpr int32_t kEntryKindReserved14 = 14;

// Record kinds (offset 28).
constexpr int16_t kRecordKindSource = 0; // made from the record's source text
constexpr int16_t kRecordKindImage = 1;
constexpr int16_t kRecordKindCatalog = 3;
constexpr int16_t kRecordKindSound = 6;
constexpr int16_t kRecordKindMovie = 7;

int16_t EntryKindToRecordKind(int32_t entryKind);
int32_t RecordKindToEntryKind(int16_t recordKind);
// The record type (offset 42) of an image entry's file-type code, and back.
int16_t FileTypeToRecordType(int16_t fileType);
int16_t RecordTypeToFileType(int16_t recordType);
// The record type of an entry that is no image.
int16_t EntryKindToRecordType(int32_t entryKind);
// The colour code (offset 50) of an image's colour type, and back.
int16_t ColorTypeToRecordCode(int16_t colorType);
int16_t RecordCodeToColorType(int16_t code);
