// Pages of the tiled memory: the memory budget that bounds resident pages,
// the least-recently-used order in which pages give their memory up, the
// spill files that keep pages on disk, the two page access slots and direct
// access to one tile.
#include <cstring>

#include "imaging/tmm/TmmManager.h"
#include "imaging/tmm/TmmMemory.h"

namespace {

// Keeps tile pages within a memory limit and moves them between memory and the spill files.
// LoadPage and NewPage get memory through GetPageMemory, which allocates below the limit, purges
// images, or takes the block of an old page once WritePageOut has saved it. Resident pages form
// one list from oldest to newest; a page's memory, its place in that list and the resident count
// have to change together. The two access slots hold short locks for copying and disk transfers,
// while TmmLockTile gives its caller one longer lock.
TmmPageRecord& Page(int16_t p) { return g_tmm.pages[static_cast<size_t>(p)]; }

bool ValidPage(int16_t p) { return p > 0 && static_cast<size_t>(p) < g_tmm.pages.size(); }

int64_t SlotOffset(uint32_t slotIndex) { return static_cast<int64_t>(slotIndex) * kTmmPageSize; }

void UnlockSlot(TmmAccessSlot& slot)
{
    if (slot.locked)
        TmmUnlockBlock(slot.block);
    slot = TmmAccessSlot{};
}

bool LockedInSlot(int16_t p, int slot)
{
    const TmmAccessSlot& s = g_tmm.slots[slot];
    return s.locked && Page(p).memory && s.block == Page(p).memory;
}

// Free records go on two lists, by whether they still own a place in a spill file. Freeing a page
// does not give that place back, so NewPage tries the list with slots first and the disk space is
// used again.
void PushFree(int16_t p)
{
    TmmPageRecord& page = Page(p);
    page.previous = 0;
    if (page.spillSlot != 0) {
        page.next = g_tmm.freeWithSlot;
        g_tmm.freeWithSlot = p;
    } else {
        page.next = g_tmm.freeWithoutSlot;
        g_tmm.freeWithoutSlot = p;
    }
}

// A page whose spill copy could not be read keeps no memory: its next access
// tries the disk again instead of serving whatever the failed read left.
void DropUnreadPage(int16_t p)
{
    UnlinkLruPage(p);
    FreePageMemory(p);
}

// At the limit, or when an allocation fails, a group of images is purged and the attempt repeated.
// False means nothing more could be purged, and GetPageMemory is left with taking another page's
// block.
bool AllocatePageMemory(int16_t p)
{
    for (;;) {
        if (g_tmm.residentCount < TmmEffectiveLimit()) {
            void* block = TmmAllocPage();
            if (block) {
                Page(p).memory = block;
                Page(p).flags |= kTmmPageResident;
                ++g_tmm.residentCount;
                if (g_tmmStatus.freePageBudget > 0)
                    --g_tmmStatus.freePageBudget;
                return true;
            }
        }
        if (!PurgeOldestGroup())
            return false;
    }
}

} // namespace

// The stored limit is clamped only when read, so that lowering and raising the budget cancel out.
// With a ceiling of 100 pages, raising by 20 stores 120 but still answers 100, and lowering by 20
// stores 100 again.
uint16_t TmmEffectiveLimit()
{
    if (g_tmm.workingLimit <= 0)
        return 0;
    if (g_tmm.workingLimit >= g_tmm.limitCeiling)
        return g_tmm.limitCeiling;
    return static_cast<uint16_t>(g_tmm.workingLimit);
}

void TmmExpectWholeImageWrite(int16_t handle)
{
    const TmmImageRecord* record = TmmRecordOfHandle(handle);
    if (record == nullptr)
        return;
    const uint32_t limit = TmmEffectiveLimit();
    // Only pages that still fit are filled ahead: with a limit of 100, 90 pages resident and an
    // image of 40 tiles, 10 are asked for.
    const uint32_t room = limit > g_tmm.residentCount ? limit - g_tmm.residentCount : 0;
    const uint32_t pages = static_cast<uint32_t>(record->TileCount());
    TmmFillPoolAhead(pages < room ? pages : room);
}

uint16_t TmmGetWorkingLimit() { return TmmEffectiveLimit(); }

// A page that is not on the list has both links 0 and is neither head nor tail, so unlinking it
// changes nothing. Clearing the links at the end keeps that true.
void UnlinkLruPage(int16_t p)
{
    TmmPageRecord& page = Page(p);
    if (page.previous != 0)
        Page(page.previous).next = page.next;
    else if (g_tmm.lruHead == p)
        g_tmm.lruHead = page.next;
    if (page.next != 0)
        Page(page.next).previous = page.previous;
    else if (g_tmm.lruTail == p)
        g_tmm.lruTail = page.previous;
    page.next = 0;
    page.previous = 0;
}

// The tail is the page used last, the head the first to be given up. Unlinking first lets this
// serve new pages and pages already on the list.
void AppendLruPage(int16_t p)
{
    if (g_tmm.lruTail == p)
        return;
    UnlinkLruPage(p);
    TmmPageRecord& page = Page(p);
    page.previous = g_tmm.lruTail;
    page.next = 0;
    if (g_tmm.lruTail != 0)
        Page(g_tmm.lruTail).next = p;
    else
        g_tmm.lruHead = p;
    g_tmm.lruTail = p;
}

// Callers unlink the page first, because the list may hold resident pages only. Access slots
// locked on the block are released before it is freed, so none keeps a dead address.
void FreePageMemory(int16_t p)
{
    TmmPageRecord& page = Page(p);
    if (!page.memory)
        return;
    for (TmmAccessSlot& slot : g_tmm.slots) {
        if (slot.locked && slot.block == page.memory)
            UnlockSlot(slot);
    }
    TmmFreeBlock(page.memory);
    page.memory = nullptr;
    ++g_tmmStatus.freePageBudget;
    --g_tmm.residentCount;
    page.flags &= static_cast<uint8_t>(~kTmmPageResident);
}

int16_t LockPageInAccessSlot(int16_t p, int slot)
{
    TmmAccessSlot& s = g_tmm.slots[slot];
    UnlockSlot(s);
    void* block = Page(p).memory;
    uint8_t* address = block ? static_cast<uint8_t*>(TmmLockBlock(block)) : nullptr;
    if (!address)
        return kTmmCannotFree;
    s.block = block;
    s.address = address;
    s.locked = true;
    return kTmmOk;
}

void UnlockAccessSlots()
{
    UnlockSlot(g_tmm.slots[0]);
    UnlockSlot(g_tmm.slots[1]);
}

// Makes the page resident, newest in the list and locked in the slot, but does not supply its
// contents: the block may still hold another page's bytes. LoadPage reads over them, and NewPage
// fills or copies unless its caller writes the page whole.
int16_t GetPageMemory(int16_t p, int slot)
{
    if (!(Page(p).flags & kTmmPageResident) && !AllocatePageMemory(p)) {
        // Take the memory of the least recently used page, after writing it
        // out. Neither the locked tile nor the page held in the other access
        // slot may give theirs.
        if (g_tmm.lruHead == 0 || !g_tmmStatus.stealEnabled || g_tmm.spillFileCount == 0)
            return kTmmNoPageMemory;
        int16_t victim = g_tmm.lruHead;
        // Passing over the other slot's page lets NewPage load a source into slot 1 without losing
        // the new page it has locked in slot 0.
        while (victim != 0 && (victim == g_tmm.lockedTile || LockedInSlot(victim, 1 - slot)))
            victim = Page(victim).next;
        if (victim == 0)
            return kTmmNoPageMemory;
        int16_t status = WritePageOut(victim, slot);
        if (status < 0)
            return status;
        // The block changes hands without being freed, so the victim's lock ends here. The
        // resident count stays as it is, since one page loses memory and one gains it.
        UnlockSlot(g_tmm.slots[slot]);
        void* block = Page(victim).memory;
        UnlinkLruPage(victim);
        Page(victim).memory = nullptr;
        Page(victim).flags &= static_cast<uint8_t>(~kTmmPageResident);
        Page(p).memory = block;
        Page(p).flags |= kTmmPageResident;
    }
    AppendLruPage(p);
    return LockPageInAccessSlot(p, slot);
}

int16_t LoadPage(int16_t p, int slot)
{
    if (!ValidPage(p))
        return kTmmInconsistent;
    if (Page(p).flags & kTmmPageResident) {
        AppendLruPage(p);
        return LockPageInAccessSlot(p, slot);
    }
    int16_t status = GetPageMemory(p, slot);
    if (status < 0)
        return status;
    TmmPageRecord& page = Page(p);
    // A derived page can have been dropped without ever being written. It has no spill slot then
    // and cannot be loaded; FindTileToRebuild reports such tiles.
    if (page.spillSlot == 0 || page.spillFile >= g_tmm.spillFileCount || !g_tmm.files) {
        DropUnreadPage(p);
        return kTmmSpillSeekFailed;
    }
    HFILE file = g_tmm.spillFiles[page.spillFile];
    if (g_tmm.files->Seek(file, SlotOffset(page.spillSlot - 1u)) < 0) {
        DropUnreadPage(p);
        return kTmmSpillSeekFailed;
    }
    if (g_tmm.files->Read(file, g_tmm.slots[slot].address, kTmmPageSize) != kTmmPageSize) {
        DropUnreadPage(p);
        return kTmmSpillShortRead;
    }
    page.flags &= static_cast<uint8_t>(~kTmmPageDirty);
    return kTmmOk;
}

// Makes a page with one share, locked in slot 0 and dirty, since no spill copy matches it yet. A
// source above 0 is a page to copy, and one share of it is released on success; 0 or below is a
// fill entry. On failure the source keeps its share, so the caller's tile entry still holds.
int16_t NewPage(int16_t source, bool uncleared)
{
    int16_t p = 0;
    for (;;) {
        if (g_tmm.freeWithSlot != 0) {
            p = g_tmm.freeWithSlot;
            g_tmm.freeWithSlot = Page(p).next;
            break;
        }
        if (g_tmm.freeWithoutSlot != 0) {
            p = g_tmm.freeWithoutSlot;
            g_tmm.freeWithoutSlot = Page(p).next;
            break;
        }
        // Page records live in a vector, yet each new one is charged 4 bytes of the record block.
        // Page records and image records so compete for the same space, and neither can grow
        // without bound.
        if (g_tmm.pageTableTop + 4 < g_tmm.recordLow && g_tmm.pages.size() <= static_cast<size_t>(kTmmMaxPageIndex)) {
            p = static_cast<int16_t>(g_tmm.pages.size());
            g_tmm.pages.emplace_back();
            g_tmm.pageTableTop += 4;
            break;
        }
        if (!PurgeOldestGroup())
            return kTmmNoRecordSpace;
    }
    TmmPageRecord& page = Page(p);
    page.next = 0;
    page.previous = 0;
    page.flags = kTmmPageDirty;
    page.shareCount = 1;
    int16_t status = GetPageMemory(p, 0);
    if (status < 0) {
        Page(p).shareCount = 0;
        Page(p).flags = 0;
        PushFree(p);
        return status;
    }
    if (uncleared) {
        // The caller writes the page whole: neither the fill nor the shared
        // page's bytes are needed.
        if (source > 0)
            ReleasePage(source);
    } else if (source <= 0) {
        std::memset(g_tmm.slots[0].address, TmmFillByteOf(source), kTmmPageSize);
    } else {
        status = LoadPage(source, 1);
        if (status < 0) {
            ReleasePage(p);
            return status;
        }
        std::memcpy(g_tmm.slots[0].address, g_tmm.slots[1].address, kTmmPageSize);
        ReleasePage(source);
    }
    return p;
}

// Drops one share; memory and record go with the last one. An invalid index or a page without
// shares is ignored. The spill slot stays with the record for its next use.
void ReleasePage(int16_t p)
{
    if (!ValidPage(p) || Page(p).shareCount == 0)
        return;
    if (--Page(p).shareCount != 0)
        return;
    if (Page(p).memory) {
        UnlinkLruPage(p);
        FreePageMemory(p);
    }
    Page(p).flags = 0;
    PushFree(p);
}

// Answers 0 when the page needs no write or was written, and -1 otherwise. The dirty flag is not
// cleared here; LoadPage does that when it reads the page back, because memory and disk agree from
// then on.
int WritePageToSpill(int16_t p, const uint8_t* address)
{
    TmmPageRecord& page = Page(p);
    if (!(page.flags & kTmmPageDirty))
        return 0;
    TmmSpillFiles* files = g_tmm.files;
    if (!files || g_tmm.spillFileCount == 0)
        return -1;
    if (page.spillSlot != 0) {
        if (page.spillFile >= g_tmm.spillFileCount ||
            files->Seek(g_tmm.spillFiles[page.spillFile], SlotOffset(page.spillSlot - 1u)) < 0)
            return -1;
    } else {
        bool placed = false;
        // A file takes new slots while its count is not above its capacity.
        for (int i = 0; i < g_tmm.spillFileCount && !placed; ++i) {
            if (g_tmm.slotsUsed[i] <= g_tmmStatus.spillCapacity[i] &&
                files->Seek(g_tmm.spillFiles[i], SlotOffset(g_tmm.slotsUsed[i])) >= 0) {
                page.spillFile = static_cast<uint8_t>(i);
                // Stored slot numbers start at 1, so that 0 can mean none. With 4 slots in use the
                // seek went to 4 * 49152 = 196608 and spillSlot becomes 5; later accesses reach
                // the same offset through spillSlot - 1.
                page.spillSlot = ++g_tmm.slotsUsed[i];
                placed = true;
            }
        }
        // Every file is full: grow the first one whose drive still has room.
        for (int j = 0; j < g_tmm.spillFileCount && !placed; ++j) {
            if (g_tmmStatus.spillCapacity[j] >= kTmmMaxSpillCapacity || files->FreeKB(j) < kTmmPageKB)
                continue;
            HFILE file = g_tmm.spillFiles[j];
            if (files->Seek(file, SlotOffset(g_tmmStatus.spillCapacity[j] + 1u)) >= 0 &&
                files->Seek(file, SlotOffset(g_tmm.slotsUsed[j])) >= 0) {
                ++g_tmmStatus.spillCapacity[j];
                page.spillFile = static_cast<uint8_t>(j);
                page.spillSlot = ++g_tmm.slotsUsed[j];
                placed = true;
            }
        }
        if (!placed)
            return -1;
    }
    // Each branch above ends with a seek in this file, which sets where the write starts. After a
    // short write the page keeps its slot and stays dirty, so a later attempt writes the same
    // place.
    uint32_t written = files->Write(g_tmm.spillFiles[page.spillFile], address, kTmmPageSize);
    return written == kTmmPageSize ? 0 : -1;
}

// Leaves the page locked in the slot on success; callers end that lock by freeing the page or
// unlocking the slot. A derived page passes as written without touching the disk.
int16_t WritePageOut(int16_t p, int slot)
{
    if (LockPageInAccessSlot(p, slot) < 0)
        return kTmmCannotFree;
    if (Page(p).flags & kTmmPageDerived)
        return kTmmOk;
    if (WritePageToSpill(p, g_tmm.slots[slot].address) != 0)
        return kTmmSpillWriteFailed;
    return kTmmOk;
}

// Deletes a purgeable image if there is one, otherwise spills the first resident page in index
// order, not the least recently used. An image may give back several pages or none, so FreeUntil
// checks the resident count after each call.
int16_t TmmFreeOneMemoryPage()
{
    const int16_t saved = g_tmm.current;
    if (const int16_t purgeable = TmmOldestFreePurgeable(); purgeable != 0) {
        int16_t result = TmmDeleteImage(purgeable);
        // TmmDeleteImage selects the older version of the image it deletes, so the caller's
        // selection is put back.
        g_tmm.current = saved;
        return result;
    }
    for (size_t i = 1; i < g_tmm.pages.size(); ++i) {
        const int16_t p = static_cast<int16_t>(i);
        if (!(Page(p).flags & kTmmPageResident) || p == g_tmm.lockedTile)
            continue;
        int16_t status = WritePageOut(p, 0);
        g_tmm.current = saved;
        if (status < 0) {
            UnlockAccessSlots();
            return status;
        }
        UnlinkLruPage(p);
        FreePageMemory(p);
        return kTmmOk;
    }
    g_tmm.current = saved;
    return kTmmCannotFree;
}

namespace {

int16_t FreeUntil(uint32_t limit)
{
    int16_t status = kTmmOk;
    while (g_tmm.residentCount > limit) {
        status = TmmFreeOneMemoryPage();
        if (status < 0)
            break;
        status = kTmmOk;
    }
    return status;
}

} // namespace

// The limit drops before pages are freed, so it holds even if freeing fails. Bytes are cut to
// whole pages: 100000 bytes at 49152 a page count as 2.
int16_t LowerMemoryBudget(uint32_t bytes)
{
    g_tmm.workingLimit -= bytes / kTmmPageSize;
    return FreeUntil(TmmEffectiveLimit());
}

void RaiseMemoryBudget(uint32_t bytes) { g_tmm.workingLimit += bytes / kTmmPageSize; }

// One earlier limit is kept for RestoreMemoryBudget; a second call before the restore replaces it.
// The new limit is set even when too few pages could be freed.
int16_t SetMemoryBudget(uint32_t bytes)
{
    g_tmm.rememberedLimit = g_tmm.workingLimit;
    int16_t status = FreeUntil(bytes / kTmmPageSize);
    g_tmm.workingLimit = bytes / kTmmPageSize;
    return status;
}

void RestoreMemoryBudget() { g_tmm.workingLimit = g_tmm.rememberedLimit; }

// Raises capacities file by file until they add up to totalPages. With capacities of 100 and 50
// and 200 pages wanted, 50 are missing; if the first drive has space for 30, the second file is
// asked for 20. Growth already made stays when a later file fails.
int16_t GrowSpillFiles(uint32_t totalPages)
{
    uint32_t sum = 0;
    for (int i = 0; i < g_tmm.spillFileCount; ++i)
        sum += g_tmmStatus.spillCapacity[i];
    if (sum == 0 || sum >= totalPages)
        return kTmmOk;
    uint32_t need = totalPages - sum;
    for (int i = 0; i < g_tmm.spillFileCount && need > 0; ++i) {
        uint32_t e = g_tmm.files->FreeKB(i) / kTmmPageKB;
        if (e > need)
            e = need;
        const uint32_t room = kTmmMaxSpillCapacity - g_tmmStatus.spillCapacity[i];
        if (e > room)
            e = room;
        if (e == 0)
            continue;
        // The file takes the disk space of its new slots now: the space was
        // counted as the spill files' own, and must not be found taken when
        // the pages come to be written.
        if (!g_tmm.files->Extend(g_tmm.spillFiles[i], SlotOffset(g_tmmStatus.spillCapacity[i] + e) + 1))
            return kTmmSpillSizeFailed;
        g_tmmStatus.spillCapacity[i] = static_cast<uint16_t>(g_tmmStatus.spillCapacity[i] + e);
        g_tmmStatus.freePageBudget += e;
        need -= e;
    }
    return need == 0 ? kTmmOk : kTmmSpillSizeFailed;
}

// Answers 1 when the block was a resident page's memory and its contents are saved. The block is
// not freed: the page lets go of it and the caller has it. On 0 the page, if there is one, keeps
// the block.
int SpillPageByMemoryBlock(void* block)
{
    int16_t p = g_tmm.lruHead;
    while (p != 0 && Page(p).memory != block)
        p = Page(p).next;
    if (p == 0)
        return 0;
    auto* address = static_cast<uint8_t*>(TmmLockBlock(block));
    int written = address ? WritePageToSpill(p, address) : -1;
    TmmUnlockBlock(block);
    if (written != 0)
        return 0;
    for (TmmAccessSlot& slot : g_tmm.slots) {
        if (slot.locked && slot.block == block)
            UnlockSlot(slot);
    }
    UnlinkLruPage(p);
    Page(p).flags &= static_cast<uint8_t>(~kTmmPageResident);
    Page(p).memory = nullptr;
    --g_tmm.residentCount;
    return 1;
}

// Purgeable images go first, so that their pages are not written for nothing. Freed pages leave
// the list, so each round starts again at the head. The locked tile's page stays, because its
// address is still handed out.
int16_t FlushAllPages()
{
    const int16_t saved = g_tmm.current;
    for (int16_t purgeable = TmmOldestFreePurgeable(); purgeable != 0; purgeable = TmmOldestFreePurgeable()) {
        const int16_t status = TmmDeleteImage(purgeable);
        g_tmm.current = saved;
        if (status < 0)
            break;
    }
    g_tmm.current = saved;
    // A page that cannot be written keeps its memory; the failure is answered.
    while (g_tmm.lruHead != 0) {
        int16_t p = g_tmm.lruHead;
        while (p != 0 && p == g_tmm.lockedTile)
            p = Page(p).next;
        if (p == 0)
            break;
        int16_t status = WritePageOut(p, 0);
        if (status < 0) {
            UnlockAccessSlots();
            return status;
        }
        UnlinkLruPage(p);
        FreePageMemory(p);
    }
    UnlockAccessSlots();
    return kTmmOk;
}

uint8_t* TmmLockTile(int row, int column, bool forWriting)
{
    TmmPlane plane{};
    if (TmmCurrentPlane(&plane) < 0)
        return nullptr;
    TmmImageRecord* record = plane.record;
    if (row < 0 || column < 0 || row >= record->rows || column >= record->columns)
        return nullptr;
    TmmUnlockTile();
    // Tiles are numbered row by row, and the address returned is the tile's first byte. With tiles
    // of 128 by 128 and 3 to a row, row 200 and column 270 give 3 * 1 + 2 = 5.
    const int index = record->tilesPerRow * (row / record->tileHeight) + column / record->tileWidth;
    int16_t entry = record->Entries()[index];
    // Reading a tile without a page does not create one: the scratch page is filled with the
    // tile's fill byte. It is reused for the next such tile, and anything written to it does not
    // reach the image.
    if (!forWriting && entry <= 0) {
        if (!g_tmm.scratchPage) {
            g_tmm.scratchPage = TmmAllocPage();
            if (!g_tmm.scratchPage)
                return nullptr;
        }
        auto* address = static_cast<uint8_t*>(TmmLockBlock(g_tmm.scratchPage));
        if (!address)
            return nullptr;
        std::memset(address, TmmFillByteOf(entry), kTmmPageSize);
        g_tmm.scratchHandedOut = true;
        g_tmm.lockedTileSlot = static_cast<int16_t>(g_tmm.current & ~7);
        return address;
    }
    // A tile is written only in a page of its own. A fill entry gets a new page, and a shared page
    // is copied first so that its other users keep their contents.
    if (forWriting && (entry <= 0 || Page(entry).shareCount != 1)) {
        int16_t made = NewPage(entry);
        if (made < 0) {
            UnlockAccessSlots();
            return nullptr;
        }
        // The record is looked up again because NewPage may purge images, and freeing record space
        // moves other records.
        TmmCurrentRecord()->Entries()[index] = made;
        entry = made;
    }
    if (LoadPage(entry, 0) < 0) {
        UnlockAccessSlots();
        return nullptr;
    }
    if (forWriting)
        Page(entry).flags |= kTmmPageDirty;
    // The block is noted before the slots are cleared and then locked anew, so the tile's lock
    // does not end when an access slot takes another page.
    void* block = g_tmm.slots[0].block;
    UnlockAccessSlots();
    g_tmm.lockedTile = entry;
    g_tmm.lockedTileSlot = static_cast<int16_t>(g_tmm.current & ~7);
    g_tmm.lockedTileBlock = block;
    return static_cast<uint8_t*>(TmmLockBlock(block));
}

void TmmUnlockTile()
{
    if (g_tmm.scratchHandedOut) {
        TmmUnlockBlock(g_tmm.scratchPage);
        g_tmm.scratchHandedOut = false;
    } else if (g_tmm.lockedTile > 0 && g_tmm.lockedTileBlock) {
        TmmUnlockBlock(g_tmm.lockedTileBlock);
    }
    g_tmm.lockedTile = -1;
    g_tmm.lockedTileSlot = 0;
    g_tmm.lockedTileBlock = nullptr;
}

namespace {

// The tile range of a rectangle of the current plane, columns in bytes.
struct TileRange {
    TmmImageRecord* record;
    int firstRow, lastRow, firstColumn, lastColumn; // tile indices
};

int16_t RectTiles(int row, int column, int rows, int columns, TileRange* range)
{
    TmmPlane plane{};
    int16_t status = TmmCurrentPlane(&plane);
    if (status < 0)
        return status;
    TmmImageRecord* record = plane.record;
    const int limitColumns = record->depth == 1 ? 8 * record->columns : record->columns;
    if (row < 0 || column < 0 || rows < 0 || columns < 0 || row + rows > record->rows ||
        column + columns > limitColumns)
        return kTmmOutOfBounds;
    range->record = record;
    if (rows == 0 || columns == 0) {
        range->firstRow = 0;
        range->lastRow = -1;
        range->firstColumn = 0;
        range->lastColumn = -1;
        return kTmmOk;
    }
    int firstByte = column, lastByte = column + columns - 1;
    // Columns are pixels in 1-bit images, eight to a byte. With tiles 256 bytes wide, 16 pixels
    // from column 2040 cover bytes 255 and 256, and so tile columns 0 and 1.
    if (record->depth == 1) {
        firstByte /= 8;
        lastByte /= 8;
    }
    range->firstRow = row / record->tileHeight;
    range->lastRow = (row + rows - 1) / record->tileHeight;
    range->firstColumn = firstByte / record->tileWidth;
    range->lastColumn = lastByte / record->tileWidth;
    return kTmmOk;
}

} // namespace

// Marks whole tiles, even where the rectangle covers only part of one. Marked pages lose their
// contents when their memory is taken, so the caller must be able to compute them again. The mark
// belongs to the page and applies to every image sharing it.
int16_t SetRectPagesDerived(int row, int column, int rows, int columns, bool derived)
{
    TileRange range{};
    int16_t status = RectTiles(row, column, rows, columns, &range);
    if (status < 0)
        return status;
    const int16_t* entries = range.record->Entries();
    for (int tr = range.firstRow; tr <= range.lastRow; ++tr) {
        for (int tc = range.firstColumn; tc <= range.lastColumn; ++tc) {
            int16_t entry = entries[tr * range.record->tilesPerRow + tc];
            if (entry <= 0)
                continue;
            Page(entry).flags &= static_cast<uint8_t>(~kTmmPageDerived);
            if (derived)
                Page(entry).flags |= kTmmPageDerived;
        }
    }
    return kTmmOk;
}

// Answers -1 for the first tile, row by row, that has to be computed, and replaces the four
// arguments by its rectangle, cut to the image. kTmmOk means there is none and leaves the
// arguments as they were.
int16_t FindTileToRebuild(int16_t* row, int16_t* column, int16_t* rows, int16_t* columns, uint8_t fillByte)
{
    TileRange range{};
    int16_t status = RectTiles(*row, *column, *rows, *columns, &range);
    if (status < 0)
        return status;
    const TmmImageRecord* record = range.record;
    const int16_t* entries = record->Entries();
    const int unit = record->depth == 1 ? 8 : 1;
    const int width = record->columns * unit;
    for (int tr = range.firstRow; tr <= range.lastRow; ++tr) {
        for (int tc = range.firstColumn; tc <= range.lastColumn; ++tc) {
            int16_t entry = entries[tr * record->tilesPerRow + tc];
            // A tile without a page counts only while it has the given fill byte; a page counts
            // once its memory is gone, even if a spill copy exists.
            bool rebuild = entry <= 0 ? entry == TmmFillEntry(fillByte) : !(Page(entry).flags & kTmmPageResident);
            if (!rebuild)
                continue;
            const int top = tr * record->tileHeight;
            const int left = tc * record->tileWidth * unit;
            const int height = record->tileHeight < record->rows - top ? record->tileHeight : record->rows - top;
            const int tileWidth = record->tileWidth * unit;
            *row = static_cast<int16_t>(top);
            *column = static_cast<int16_t>(left);
            *rows = static_cast<int16_t>(height);
            *columns = static_cast<int16_t>(tileWidth < width - left ? tileWidth : width - left);
            return -1;
        }
    }
    return kTmmOk;
}

// Locks end first, so that no block is freed while an access slot or the locked tile still holds
// it.
void TmmClosePages()
{
    UnlockAccessSlots();
    TmmUnlockTile();
    int16_t p = g_tmm.lruHead;
    int guard = 0;
    while (p != 0 && ValidPage(p) && guard++ < kTmmMaxPageIndex) {
        // Read before unlinking, which clears it. The guard bounds the walk if the links are
        // damaged.
        int16_t next = Page(p).next;
        UnlinkLruPage(p);
        FreePageMemory(p);
        p = next;
    }
    if (g_tmm.residentCount != 0)
        ReportTmmInternalError();
    // Nothing may leak even after a failed check.
    for (TmmPageRecord& page : g_tmm.pages) {
        if (page.memory) {
            TmmFreeBlock(page.memory);
            page.memory = nullptr;
        }
    }
    for (int i = 0; i < g_tmm.spillFileCount; ++i) {
        if (g_tmm.spillFiles[i] != HFILE_ERROR && g_tmm.files && g_tmm.files->Close(g_tmm.spillFiles[i]) == 0)
            g_tmm.files->Delete(i);
        g_tmm.spillFiles[i] = HFILE_ERROR;
    }
    g_tmm.spillFileCount = 0;
    g_tmm.pages.clear();
    if (g_tmm.scratchPage) {
        TmmFreeBlock(g_tmm.scratchPage);
        g_tmm.scratchPage = nullptr;
    }
}
