// State of the one tiled-memory manager and the page operations the record,
// rectangle and version code share. Not for use outside imaging/ (tests
// read it to check pages and spill slots).
#pragma once

#include <vector>

#include "imaging/tmm/Tmm.h"

struct TmmAccessSlot {
    void* block = nullptr;
    uint8_t* address = nullptr;
    bool locked = false;
};

struct TmmManager {
    bool running = false;

    // The record block: handle offset table from 0, page table above it,
    // image records packed downwards from the end.
    void* blockHandle = nullptr;
    uint8_t* block = nullptr;
    uint32_t tableBytes = 0;   // T: length of the handle offset table
    uint32_t pageTableTop = 0; // byte offset of the page table's top
    uint32_t recordLow = kTmmRecordBlockSize;

    int16_t current = 0;

    // Page records by page index (index 0 is never used).
    std::vector<TmmPageRecord> pages;
    int16_t lruHead = 0;
    int16_t lruTail = 0;
    int16_t freeWithSlot = 0;
    int16_t freeWithoutSlot = 0;
    uint16_t residentCount = 0;

    // The working limit is kept wide and signed so that lowering and raising
    // the budget are exact inverses; the limit in force is it clamped to
    // 0 .. limitCeiling.
    int64_t workingLimit = 0;
    int64_t rememberedLimit = 0;
    uint16_t limitCeiling = 0;

    TmmAccessSlot slots[2];
    int16_t lockedTile = -1;
    int16_t lockedTileSlot = 0; // image of the locked tile
    void* lockedTileBlock = nullptr;
    bool scratchHandedOut = false;
    void* scratchPage = nullptr;

    TmmSpillFiles* files = nullptr;
    HFILE spillFiles[4] = {HFILE_ERROR, HFILE_ERROR, HFILE_ERROR, HFILE_ERROR};
    int spillFileCount = 0;
    uint16_t slotsUsed[4] = {0, 0, 0, 0};

    int16_t purgeableHead = 0;
    int16_t purgedHead = 0;
    // Open accesses per image slot (slot / 8): a held image is never purged.
    uint16_t holds[kTmmMaximumHandle / 8 + 1] = {};

    uint32_t internalErrors = 0;
};

extern TmmManager g_tmm;
extern TmmStatusBlock g_tmmStatus;

// A ring or list holds each image slot at most once, so no walk along one
// needs more links than there are slots; walks stop there, so that a broken
// link cannot loop them.
constexpr int kTmmMaxLinks = kTmmMaximumHandle / 8 + 1;

// Records and handles.
uint32_t* TmmOffsetTable();
TmmImageRecord* TmmRecordAt(uint32_t offset);
TmmImageRecord* TmmRecordOfHandle(int16_t handle); // null when out of range or absent
int16_t TmmValidateHandle(int16_t handle);          // slot, or -6 / -3
// Whether the slot is on the purgeable or purged list that starts at `head`.
bool TmmListHolds(int16_t head, int16_t slot);
bool TmmIsOnPurgedList(int16_t slot);
void ReportTmmInternalError();
// The oldest image on the purgeable list whose group may go: no member is
// the current image, the image of the locked tile or held by an open
// access. 0 when there is none.
int16_t TmmOldestFreePurgeable();
void FreeImageRecordSpace(int16_t slot);
void ReleaseImagePages(int16_t slot);

// Pages.
uint16_t TmmEffectiveLimit();
void UnlinkLruPage(int16_t page);
void AppendLruPage(int16_t page);
void FreePageMemory(int16_t page);
int16_t LockPageInAccessSlot(int16_t page, int slot);
int16_t GetPageMemory(int16_t page, int slot);
int16_t LoadPage(int16_t page, int slot);
// A page of its own for a tile: filled with the fill byte of entry
// `source` (<= 0) or copied from page `source`, or, `uncleared`, left as the
// pool gives it, for a caller that writes all of it.
int16_t NewPage(int16_t source, bool uncleared = false);
void ReleasePage(int16_t page);
void UnlockAccessSlots();
int WritePageToSpill(int16_t page, const uint8_t* address);
int16_t WritePageOut(int16_t page, int slot);
void TmmClosePages();


// The current plane as the rectangle calls see it.
struct TmmPlane {
    TmmImageRecord* record;
    int bytesPerPixel; // interleaved bytes (8-bit) or stacked channels (1-bit) of a tile
    int channel;       // the plane's byte position (8-bit) or channel index (1-bit)
};
int16_t TmmCurrentPlane(TmmPlane* plane);
TmmImageRecord* TmmCurrentRecord();
// Gives tile entry `index` of the current record its own page (made from
// its fill byte or copied from a shared page), loaded in access slot 0 and
// marked dirty. Answers the page index or a status. `writtenWhole`: the
// caller writes every byte of the tile that lies inside the image (or of
// the whole attached page), so a new page is not filled first; only the part
// of an edge tile outside the image is.
int16_t TmmMakeTileWritable(int index, bool writtenWhole = false);
// Loads page `page` into access slot 0; its address or null (status in *status).
uint8_t* TmmLoadForReading(int16_t page, int16_t* status);

// Uniform-fill report of the last plane read.
extern bool g_tmmUniformFill;
extern uint8_t g_tmmUniformByte;
