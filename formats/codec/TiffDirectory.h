// The TIFF directory layer: every TIFF read and write goes through it. It
// reads the file header, walks the chain of image file directories, finds
// the directory of a wanted subfile, reads tag values with the byte order
// put right, and edits the directories of files being written one tag at a
// time, directly in the file.
//
//   offset 0  "II" little-endian (anything else is read as big-endian)
//          2  42
//          4  offset of the first directory
//   directory: entry count (16), entries of 12 bytes, next offset (32; 0 ends)
//   entry:     tag (16), field type (16), count (32), value or offset (32)
//
// The layer keeps one byte-order flag, one free offset and one link offset
// for the whole program: one TIFF file is read or written at a time.
//
// Subfile kinds come from a directory's first entry (TiffSubfileKind):
// NewSubfileType gives its value, SubfileType 2 and 3 give 1 and 2, any
// other first tag 0. This program's own files use 4 for a same-size extra
// plane (a colour channel or the selection mask) and 32769 for the second
// plane of a two-plane bilevel image.
//
// Outside bytes are never trusted: every read is checked, the walk stops at
// kMaxTiffDirectories directories or at an offset seen before, and an out-of-
// line value is read only as far as the caller's buffer reaches.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"

// Field types.
constexpr uint16_t kTiffByte = 1;
constexpr uint16_t kTiffAscii = 2;
constexpr uint16_t kTiffShort = 3;
constexpr uint16_t kTiffLong = 4;
constexpr uint16_t kTiffRational = 5;
constexpr uint16_t kTiffUndefined = 7;

// Subfile kinds.
constexpr uint32_t kTiffKindMain = 0;
constexpr uint32_t kTiffKindReduced = 1; // the thumbnail
constexpr uint32_t kTiffKindPage = 2;
constexpr uint32_t kTiffKindPlane = 4;         // same-size channel or mask plane
constexpr uint32_t kTiffKindSecondPlane = 32769; // second plane of a two-plane bilevel image

// Tags the codec works with.
constexpr uint16_t kTiffTagNewSubfileType = 254;
constexpr uint16_t kTiffTagSubfileType = 255;
constexpr uint16_t kTiffTagImageWidth = 256;
constexpr uint16_t kTiffTagImageLength = 257;
constexpr uint16_t kTiffTagBitsPerSample = 258;
constexpr uint16_t kTiffTagCompression = 259;
constexpr uint16_t kTiffTagPhotometric = 262;
constexpr uint16_t kTiffTagFillOrder = 266;
constexpr uint16_t kTiffTagStripOffsets = 273;
constexpr uint16_t kTiffTagSamplesPerPixel = 277;
constexpr uint16_t kTiffTagRowsPerStrip = 278;
constexpr uint16_t kTiffTagStripByteCounts = 279;
constexpr uint16_t kTiffTagXResolution = 282;
constexpr uint16_t kTiffTagYResolution = 283;
constexpr uint16_t kTiffTagPlanarConfig = 284;
constexpr uint16_t kTiffTagResolutionUnit = 296;
constexpr uint16_t kTiffTagPageNumber = 297;
constexpr uint16_t kTiffTagSoftware = 305;
constexpr uint16_t kTiffTagPredictor = 317;
constexpr uint16_t kTiffTagColorMap = 320;
constexpr uint16_t kTiffTagTileOffsets = 324;
constexpr uint16_t kTiffTagSideBlock = 333; // this program's side block (InkNames elsewhere)
constexpr uint16_t kTiffTagJpegQTables = 519;
constexpr uint16_t kTiffTagJpegDcTables = 520;
constexpr uint16_t kTiffTagJpegAcTables = 521;

// The walk gives up after this many directories.
constexpr int kMaxTiffDirectories = 1024;

// One directory entry with tag, type and count in host order. The value
// field holds its bytes as a little-endian file would: an inline value is
// put right element by element (two SHORTs of a big-endian file stay two
// SHORTs), an offset as one 32-bit value.
struct TiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint8_t value[4] = {};

    // The value field as a 32-bit number (an offset, a LONG, or a SHORT with
    // zero above it).
    uint32_t Value() const;
    // Element i (0 or 1) of an inline SHORT pair.
    uint16_t ShortAt(int i) const;
    // count x the type's size; 0 for a type that has no size.
    uint64_t ByteCount() const;
};

// Bytes of one value of a field type: 1 for BYTE, ASCII and UNDEFINED, 2
// SHORT, 4 LONG, 8 RATIONAL, 0 for anything else.
int TiffFieldTypeSize(uint16_t type);
// The field type this program writes a tag with; 0 for a tag it never writes.
uint16_t TiffTagFieldType(uint16_t tag);

// Whether the last header read was big-endian.
bool IsTiffBigEndian();
// Reverses 2 or 4 bytes in place when the file read is big-endian.
void SwapTiffBytes(void* bytes, int size);

// Reads the 8-byte header into `buffer`, sets the byte order and puts the
// magic and the first offset right: 1 when the magic is 42, else 0.
int16_t ReadTiffHeader(HFILE file, uint8_t* buffer);
// 8 when the file's header is valid, 0 otherwise or without a buffer.
int16_t CheckTiffFileHeader(HFILE file, uint8_t* buffer);

// The kind of a directory from its first entry; false when that entry ends
// the search (a count other than 1, NewSubfileType not LONG, SubfileType not
// SHORT).
bool TiffSubfileKind(const TiffEntry& first, uint32_t* kind);

// Finds the directory of the kind and key: for pages (2) and second planes
// (32769) the key-th directory of kind 0 or 2, for planes (4) the key-th of
// kind 4, for other kinds the first of that kind. Found: 1, the file stands
// at the first entry, *count is the entry count, *link the position of the
// offset that points at the directory, and the free offset the directory's
// own. Absent: 0, the free offset the end of the file and *link the last
// next-offset field seen (4 for an empty chain).
int16_t FindTiffDirectory(HFILE file, uint32_t kind, uint16_t* count, uint32_t* link, int16_t key);

// While one lives, the directories found in `file` and their entries are
// kept, so that a reader asking for tag after tag walks the chain of
// directories once rather than for every tag. Only for code that does not
// write the file meanwhile (the reader's open); one at a time.
class TiffDirectoryCache {
public:
    explicit TiffDirectoryCache(HFILE file);
    ~TiffDirectoryCache();
    TiffDirectoryCache(const TiffDirectoryCache&) = delete;
    TiffDirectoryCache& operator=(const TiffDirectoryCache&) = delete;

private:
    bool owner_ = false;
};

// Copies the tag's value from the directory of the kind and key: the bytes
// copied (count x type size, at most `size` for out-of-line values), 0 when
// the directory or the tag is absent or the value cannot be read. A 2-byte
// value copied into a 4-byte buffer is followed by two zero bytes. Out-of-
// line values are put right per element; the file position is kept.
int32_t FindTiffTagValue(HFILE file, uint32_t kind, uint16_t tag, void* buffer, int32_t size, int16_t key);
// 1 and the entry when the directory has the tag (the file then stands
// just after that entry), else 0.
int16_t FindTiffTagInDirectory(HFILE file, uint32_t kind, uint16_t tag, TiffEntry* out, int16_t key);

// Offset 0: the header's first-directory offset (-1 when the header is not
// valid); otherwise the next offset of the directory at `offset` (-1 when it
// cannot be read).
int64_t GetNextTiffIfdOffset(HFILE file, uint32_t offset);
// 2 + 12 x the entry count of the directory at the offset; 0 when unread.
int32_t GetTiffIfdSize(HFILE file, uint32_t offset);
// Reads every entry of the directory at the offset, put right; its size as
// GetTiffIfdSize gives it, or 0.
int32_t ReadTiffIfd(HFILE file, uint32_t offset, std::vector<TiffEntry>* entries);
// Reads the entry's values from its value offset into `buffer` (count x
// type size bytes, which must fit `size`), put right per element: 1 or 0.
int16_t ReadTiffEntryArray(HFILE file, const TiffEntry& entry, void* buffer, uint32_t size);

// Gives the tag of the directory of the kind and key the value (`bytes`
// bytes), making the directory when the file has none yet, and writes the
// directory again after the last data. 1, or 0 on a failed read, write or
// allocation, a tag this program does not write, or a big-endian file
// (which is never edited).
int16_t SetTiffTag(HFILE file, uint32_t kind, uint16_t tag, const void* value, uint32_t bytes, int16_t key);

// Where the next out-of-line value or directory goes.
uint32_t GetTiffFreeOffset();

// JPEG-in-TIFF mode: directories made while it answers non-zero get no
// empty strip entries (the JPEG stream is reached through its own tags).
// The JPEG glue installs its query; without one the mode is off.
void SetTiffJpegModeQuery(int (*query)());
