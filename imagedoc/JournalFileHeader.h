// The header of a journal file, little-endian. A journal file holds no
// image: it names the source file and lists the operations to replay on it.
//
//   0     2    header size: 1783
//   2     32   the journal tag, zero-filled
//   34    2    major version (1)
//   36    2    minor version (2)
//   38    32   tag field of the document
//   70    256  label field of the document
//   326   4    time value
//   330   1313 source description (JournalSourceBlock.h)
//   1643  8    thumbnail width, bytes per row, height, depth
//   1651  2    number of operation items
//   1653  2    length of the text-object block
//   1655  4    image width in journal units
//   1659  4    image height in journal units
//   1663  120  0
//
// Then the thumbnail pixels (bytes per row x height, top row first), the
// operation items and the text-object block.
//
// Version 1.1 files have a 757-byte header: the same up to 329, then only
// the first 287 bytes of the source description, the thumbnail words (617),
// the item count (625), the text length (627), the units (629, 633) and 120
// bytes of 0. They are read into the 1783-byte layout; only that layout is
// written.
#pragma once

#include <cstdint>

#include "imagedoc/JournalSourceBlock.h"
#include "model/JournalFileTag.h"

constexpr int kJournalTagBlockBytes = 38;
constexpr int kJournalHeaderBytes = 1783;
constexpr int kJournalOldHeaderBytes = 757;
constexpr int kJournalTagFieldBytes = 32;
constexpr int kJournalLabelFieldBytes = 256;
// The longer side of a journal's thumbnail.
constexpr int kJournalThumbnailSide = 96;

struct JournalFileHeader {
    int16_t majorVersion = 1;
    int16_t minorVersion = 2;
    char tag[kJournalTagFieldBytes] = {};     // zero-terminated
    char label[kJournalLabelFieldBytes] = {}; // zero-terminated
    uint32_t timeValue = 0;
    uint8_t source[kJournalSourceBlockSize] = {};
    int16_t thumbnailWidth = 0;
    int16_t thumbnailRowBytes = 0;
    int16_t thumbnailHeight = 0;
    int16_t thumbnailDepth = 0;
    uint16_t itemCount = 0;
    uint16_t textLength = 0;
    int32_t widthUnits = 0;
    int32_t heightUnits = 0;
};

// The 1783-byte header for the fields; every byte not listed is 0.
void StoreJournalFileHeader(const JournalFileHeader& header, uint8_t bytes[kJournalHeaderBytes]);

// The header length the tag block announces: 757 for version 1.1, 1783 for
// any other; 0 when the 38 bytes are not a journal's tag block.
int JournalHeaderLength(const uint8_t tagBlock[kJournalTagBlockBytes]);
// Reads a header of the length JournalHeaderLength gave (a 1.1 header is
// taken into the 1783-byte layout, the source description's bytes 287 on
// set to 0). The text fields always end in a zero. False when `size` is
// not that length or the tag block is not a journal's.
bool ParseJournalFileHeader(const uint8_t* bytes, int size, JournalFileHeader* header);

// Whether the thumbnail words can describe a thumbnail this program makes:
// sides of at most 96 pixels and at least (depth x width + 7) / 8 bytes a
// row. No thumbnail (all 0) fits.
bool JournalThumbnailFits(int16_t width, int16_t rowBytes, int16_t height, int16_t depth);

// A side in pixels from journal units against a reference side, in 64-bit
// arithmetic, held to 1..32767.
int16_t SideFromJournalUnits(int64_t units, int64_t referenceSide);
