// Records, constants and status codes of the tiled image memory: every pixel
// of every image lives in 49152-byte tiles that are kept in memory pages while
// the memory budget allows and in spill files on disk otherwise.
#pragma once

#include <cstdint>

// Status codes of the tiled memory. They stay inside the imaging engine;
// callers further up turn them into the engine's own reported codes.
constexpr int16_t kTmmOk = 0;
constexpr int16_t kTmmNoPageMemory = -2;        // no page memory and nothing may be evicted
constexpr int16_t kTmmInconsistent = -3;        // version links broken, attached page unreadable, no record block
constexpr int16_t kTmmNoRecordSpace = -4;       // no room in the record block
constexpr int16_t kTmmNoFreeSlot = -5;          // all image slots taken
constexpr int16_t kTmmInvalidHandle = -6;       // bad handle, missing plane or refused plane mask
constexpr int16_t kTmmOutOfBounds = -8;         // rectangle or byte range outside the image or area
constexpr int16_t kTmmBadParameters = -12;      // creation parameters refused
constexpr int16_t kTmmLayoutNotSupported = -13; // region buffer layout (region buffers)
constexpr int16_t kTmmBufferTooSmall = -14;     // region buffer too small (region buffers)
constexpr int16_t kTmmCannotFree = -18;         // nothing to free, page lock failed, staging block missing
constexpr int16_t kTmmSpillSeekFailed = static_cast<int16_t>(0x9000);    // -28672
constexpr int16_t kTmmSpillShortRead = static_cast<int16_t>(0x9FFE);     // -24578
constexpr int16_t kTmmSpillWriteFailed = static_cast<int16_t>(0x9FFF);   // -24577
constexpr int16_t kTmmSpillOpenFailed = static_cast<int16_t>(0x9FF0);    // -24592
constexpr int16_t kTmmSpillSizeFailed = static_cast<int16_t>(0x9FF1);    // -24591

// Geometry and sizes.
constexpr uint32_t kTmmPageSize = 49152;         // bytes of one tile page and one spill slot
constexpr uint32_t kTmmPageKB = 48;              // the same in KB
// The one bookkeeping block. Every tile of every image takes 6 bytes of it
// (its page entry and its page's record pointer), so 128 KB held about
// 20000 tiles: one 12000 x 12000 RGB picture has 8836 and could not be
// turned or converted beside its undo version. 1 MB holds the records of
// every page the manager can index, several times over.
constexpr uint32_t kTmmRecordBlockSize = 1048576;
constexpr uint16_t kTmmMaximumHandle = 2048;     // largest image slot
constexpr int kTmmMaxPageIndex = 32767;          // page indices run 1 .. 32767
constexpr int kTmmMaxSpillFiles = 4;
constexpr uint16_t kTmmMaxSpillCapacity = 65534; // slots are 16-bit and a file serves capacity + 1
constexpr int kTmmSeparateTileRows = 192;        // separate planes always use 192 x 256 tiles
constexpr int kTmmSeparateTileColumns = 256;
constexpr uint32_t kTmmHandleTableBytes = 10000; // reservation table: 500 entries of 20 bytes

// Plane-mask bits.
constexpr uint8_t kTmmChannelBits = 0x0F;
constexpr uint8_t kTmmSeparateBits = 0xF0;
constexpr uint8_t kTmmMaskPlaneBit = 0x80;
constexpr int kTmmMaskPlaneIndex = 7;

// Page entries: > 0 a page index; negative a fill entry 0x8000 + fill byte
// standing for a tile (or attached page) that was never written.
constexpr int16_t TmmFillEntry(uint8_t fill)
{
    return static_cast<int16_t>(static_cast<uint16_t>(0x8000u | fill));
}
constexpr uint8_t TmmFillByteOf(int16_t entry) { return static_cast<uint8_t>(entry & 0xFF); }

// One image record in the record block: the interleaved channels of an image
// (its base record) or one separate plane. The page entries follow the fixed
// 26 bytes: one per tile, row-major, then one per attached page.
struct TmmImageRecord {
    uint16_t recordSize;    // 26 + 2 x number of entries
    uint8_t planeBits;      // base: channel bits 0-3; separate plane: its single bit
    uint8_t depth;          // bits per sample: 8 or 1
    int16_t rows;
    int16_t columns;        // samples per row; bytes per row for 1-bit images
    int16_t tilesPerRow;
    int16_t tileHeight;
    int16_t tileWidth;
    uint16_t attachedPages; // whole pages of linear data after the tiles (base record only)
    int16_t derivedKind;    // 0 ordinary; 1 or 2 a colour-model copy of the region buffers
    int16_t cloneSource;    // slot of the older version, 0 none
    int16_t clone;          // slot of the newer version, 0 none
    int16_t groupNext;      // next slot of the group ring; own handle when alone
    int16_t listLink;       // next slot on the purgeable or purged list, 0 none

    int16_t* Entries() { return reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(this) + 26); }
    const int16_t* Entries() const
    {
        return reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(this) + 26);
    }
    int EntryCount() const { return (recordSize - 26) / 2; }
    int TileRows() const { return (rows + tileHeight - 1) / tileHeight; }
    int TileCount() const { return TileRows() * tilesPerRow; }
    bool IsSeparatePlane() const { return (planeBits & kTmmChannelBits) == 0; }
    // Bytes (8-bit) or stacked channel planes (1-bit) of one pixel in a tile.
    int BytesPerPixel() const;
};
static_assert(sizeof(TmmImageRecord) == 26, "image record header is 26 bytes");

// One page: a 49152-byte memory block while resident, a slot in a spill file
// once written out.
struct TmmPageRecord {
    uint8_t flags = 0;      // kTmmPageResident | kTmmPageDerived | kTmmPageDirty
    uint8_t shareCount = 0; // page entries referring to the page; 0 = free record
    uint8_t spillFile = 0;  // 0 .. 3
    void* memory = nullptr; // the page's block while resident
    uint16_t spillSlot = 0; // 1-based slot in its spill file, 0 none
    int16_t next = 0;       // least-recently-used list; also links the free lists
    int16_t previous = 0;
};
constexpr uint8_t kTmmPageResident = 0x04;
constexpr uint8_t kTmmPageDerived = 0x10;
constexpr uint8_t kTmmPageDirty = 0x20;

// Parameters and statistics of the tiled memory, read and written by name.
// Counts that could pass 65535 on large machines (free block bytes, the
// free page budget) are 32-bit.
struct TmmStatusBlock {
    uint16_t tileRows = 192;
    uint16_t tileColumns = 256;
    uint32_t pageSize = kTmmPageSize;
    uint16_t maximumHandle = kTmmMaximumHandle;
    uint16_t spillEnabled = 1;
    uint16_t stealEnabled = 1;
    uint16_t residentPageLimit = 128;
    uint16_t spillCapacity[4] = {0, 0, 0, 0};
    uint16_t pageRecordCount = 0;
    uint16_t spillSlotsUsed[4] = {0, 0, 0, 0};
    uint32_t freeBlockBytes = 0;
    uint16_t secondResidentCount = 0;
    uint16_t residentPages = 0;
    uint16_t freePageRecords = 0;
    uint16_t usedHandleSlots = 0;
    uint16_t unusedHandleSlots = 0;
    uint16_t purgeableImages = 0;
    uint16_t purgedImages = 0;
    uint16_t statusCalls = 0;
    uint32_t freePageBudget = 0;
    uint32_t internalErrorSwitch = 0;
};
