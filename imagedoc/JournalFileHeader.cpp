/*
 * Converts a journal file's header between its stored bytes and a JournalFileHeader. Reading takes
 * two steps: JournalHeaderLength judges the 38-byte tag block and gives the length to read, then
 * ParseJournalFileHeader takes the header at exactly that length. Fields below byte 330 share
 * their offsets in both layouts, and a table of offsets serves those after the source description.
 * Parsing does not judge the thumbnail words or the units; JournalThumbnailFits and
 * SideFromJournalUnits do that when called.
 */
#include "imagedoc/JournalFileHeader.h"

#include <algorithm>
#include <cstring>

#include "model/JournalOperationRecord.h"
#include "services/ByteOrder.h"

namespace {

// Where the fields after the source description lie in each layout.
struct TailOffsets {
    int sourceBytes;
    int thumbnail;
    int itemCount;
    int textLength;
    int widthUnits;
    int heightUnits;
};

// The thumbnail words start where the source bytes end: 330 + 1313 = 1643 here, 330 + 287 = 617
// below.
constexpr TailOffsets kCurrentLayout{kJournalSourceBlockSize, 1643, 1651, 1653, 1655, 1659};
// The 287 bytes stop right after the format options (283 + 4), so this layout has no extra-data
// flag.
constexpr TailOffsets kOldLayout{287, 617, 625, 627, 629, 633};

void CopyTerminated(char* to, const uint8_t* from, int size)
{
    std::memcpy(to, from, static_cast<size_t>(size));
    to[size - 1] = '\0';
}

} // namespace

void StoreJournalFileHeader(const JournalFileHeader& h, uint8_t bytes[kJournalHeaderBytes])
{
    std::memset(bytes, 0, kJournalHeaderBytes);
    PutLe16(bytes, kJournalHeaderBytes);
    std::memcpy(bytes + 2, kJournalTag, sizeof kJournalTag);
    // The version must not be 1.1: JournalHeaderLength takes that pair for the 757-byte layout,
    // while the fields below go out in the 1783-byte one.
    PutLe16(bytes + 34, static_cast<uint16_t>(h.majorVersion));
    PutLe16(bytes + 36, static_cast<uint16_t>(h.minorVersion));
    std::memcpy(bytes + 38, h.tag, sizeof h.tag);
    // A tag that fills all 32 bytes loses its last one to the terminator.
    bytes[38 + kJournalTagFieldBytes - 1] = 0;
    std::memcpy(bytes + 70, h.label, sizeof h.label);
    bytes[70 + kJournalLabelFieldBytes - 1] = 0;
    PutLe32(bytes + 326, h.timeValue);
    std::memcpy(bytes + 330, h.source, kJournalSourceBlockSize);
    const TailOffsets& at = kCurrentLayout;
    PutLe16(bytes + at.thumbnail, static_cast<uint16_t>(h.thumbnailWidth));
    PutLe16(bytes + at.thumbnail + 2, static_cast<uint16_t>(h.thumbnailRowBytes));
    PutLe16(bytes + at.thumbnail + 4, static_cast<uint16_t>(h.thumbnailHeight));
    PutLe16(bytes + at.thumbnail + 6, static_cast<uint16_t>(h.thumbnailDepth));
    PutLe16(bytes + at.itemCount, h.itemCount);
    PutLe16(bytes + at.textLength, h.textLength);
    PutLe32(bytes + at.widthUnits, static_cast<uint32_t>(h.widthUnits));
    PutLe32(bytes + at.heightUnits, static_cast<uint32_t>(h.heightUnits));
}

int JournalHeaderLength(const uint8_t tagBlock[kJournalTagBlockBytes])
{
    // The tag is compared up to its terminator, which must lie in the field.
    if (std::memcmp(tagBlock + 2, kJournalTag, sizeof kJournalTag) != 0)
        return 0;
    const uint16_t major = Le16(tagBlock + 34);
    const uint16_t minor = Le16(tagBlock + 36);
    return major == 1 && minor == 1 ? kJournalOldHeaderBytes : kJournalHeaderBytes;
}

bool ParseJournalFileHeader(const uint8_t* bytes, int size, JournalFileHeader* h)
{
    // The minimum size is tested first because JournalHeaderLength reads 38 bytes. Its 0 for a
    // foreign tag cannot equal a size that passed that test. On false the caller's header is left
    // as it was.
    if (bytes == nullptr || size < kJournalTagBlockBytes || JournalHeaderLength(bytes) != size)
        return false;
    const TailOffsets& at = size == kJournalOldHeaderBytes ? kOldLayout : kCurrentLayout;
    *h = JournalFileHeader{};
    h->majorVersion = static_cast<int16_t>(Le16(bytes + 34));
    h->minorVersion = static_cast<int16_t>(Le16(bytes + 36));
    CopyTerminated(h->tag, bytes + 38, kJournalTagFieldBytes);
    CopyTerminated(h->label, bytes + 70, kJournalLabelFieldBytes);
    h->timeValue = Le32(bytes + 326);
    std::memcpy(h->source, bytes + 330, static_cast<size_t>(at.sourceBytes));
    h->thumbnailWidth = static_cast<int16_t>(Le16(bytes + at.thumbnail));
    h->thumbnailRowBytes = static_cast<int16_t>(Le16(bytes + at.thumbnail + 2));
    h->thumbnailHeight = static_cast<int16_t>(Le16(bytes + at.thumbnail + 4));
    h->thumbnailDepth = static_cast<int16_t>(Le16(bytes + at.thumbnail + 6));
    h->itemCount = Le16(bytes + at.itemCount);
    h->textLength = Le16(bytes + at.textLength);
    h->widthUnits = static_cast<int32_t>(Le32(bytes + at.widthUnits));
    h->heightUnits = static_cast<int32_t>(Le32(bytes + at.heightUnits));
    return true;
}

bool JournalThumbnailFits(int16_t width, int16_t rowBytes, int16_t height, int16_t depth)
{
    if (width < 0 || height < 0 || depth < 0 || rowBytes < 0)
        return false;
    if (width > kJournalThumbnailSide || height > kJournalThumbnailSide)
        return false;
    // Bits are rounded up to whole bytes: 10 pixels of depth 1 need 17 / 8 = 2 bytes, 96 pixels of
    // depth 24 need 288.
    return rowBytes >= (static_cast<int32_t>(depth) * width + 7) / 8;
}

int16_t SideFromJournalUnits(int64_t units, int64_t referenceSide)
{
    // 12288 units against 256 give 12288 * 256 / 24576 = 128; 10 units give 0, which the clamp
    // lifts to 1.
    const int64_t side = units * referenceSide / kJournalFullScale;
    return static_cast<int16_t>(std::clamp<int64_t>(side, 1, 32767));
}
