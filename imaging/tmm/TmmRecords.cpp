// The tiled memory's bookkeeping: the record block, image handles and
// records with their tile geometry, creation, selection and deletion, the
// status block with its consistency checks, start and stop.
#include <bit>
#include <cstring>
#include <new>

#include "imaging/tmm/TmmManager.h"
#include "imaging/tmm/TmmMemory.h"
#include "services/Status.h"

// Keeps the books of tiled images in one fixed-size block: a table of offsets indexed by handle at
// the start, image records packed downward from the end, and space charged for page records
// growing up between them. Creating an image takes a group of eight handles and lays down its
// records, purging other images when either runs short; deleting one releases its pages, closes
// the gap and corrects the offsets. StartTiledMemory turns settings into page counts for TmmInit,
// which has to succeed before images can be created; TmmClose undoes it.
TmmManager g_tmm;
// Holds settings as well as reported figures. TmmInit wipes g_tmm but reads the highest handle,
// the page limit and the spill capacities from here, so they must be set before it runs.
TmmStatusBlock g_tmmStatus;

namespace {

TmmReleaseHook g_releaseHook = nullptr;
TmmInternalErrorReporter g_errorReporter = nullptr;
// A block of its own, apart from the record block. It stays locked from the first start until
// StopTiledMemory, also across TmmClose and TmmInit.
void* g_handleTable = nullptr;
uint8_t* g_handleTableAddress = nullptr;
uint32_t g_minimumMemoryKB = 0;
uint32_t g_maximumMemoryKB = 0;
uint32_t g_spillTotalKB = 0;

struct TileGeometry {
    int16_t height;
    int16_t width;
};

// Every channel count gets 49152-byte tiles, so one page size serves all.
TileGeometry GeometryFor(int channels)
{
    // Height times width times channels is the same each time: 192 * 256, 192 * 128 * 2, 128 * 128
    // * 3 and 96 * 128 * 4 all give 49152.
    switch (channels) {
    case 1: return {192, 256};
    case 2: return {192, 128};
    case 3: return {128, 128};
    default: return {96, 128};
    }
}

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

// The highest image slot still has seven plane handles after it, so a maximum of 800 allows
// handles up to 807.
uint32_t HandleLimit() { return static_cast<uint32_t>(g_tmmStatus.maximumHandle) + 7; }

} // namespace

void TmmTileGeometryFor(int channels, int16_t* height, int16_t* width)
{
    const TileGeometry geometry = GeometryFor(channels);
    *height = geometry.height;
    *width = geometry.width;
}

int TmmImageRecord::BytesPerPixel() const
{
    // A separate plane's record carries none of the channel bits, so counting them would give 0
    // instead of 1.
    return IsSeparatePlane() ? 1 : std::popcount(static_cast<unsigned>(planeBits & kTmmChannelBits));
}

uint32_t* TmmOffsetTable() { return reinterpret_cast<uint32_t*>(g_tmm.block); }

// The pointer holds only until records move, which FreeImageRecordSpace causes; look it up again
// after anything that may delete an image.
TmmImageRecord* TmmRecordAt(uint32_t offset) { return reinterpret_cast<TmmImageRecord*>(g_tmm.block + offset); }

TmmImageRecord* TmmRecordOfHandle(int16_t handle)
{
    if (!g_tmm.block || handle < 0 || static_cast<uint32_t>(handle) > HandleLimit())
        return nullptr;
    // Offset 0 is the table itself and cannot be a record, so it marks an unused handle. Entry 0
    // stays 0, which makes handle 0 answer null.
    uint32_t offset = TmmOffsetTable()[handle];
    return offset == 0 ? nullptr : TmmRecordAt(offset);
}

TmmImageRecord* TmmGetImageRecord(int16_t handle) { return TmmRecordOfHandle(handle); }

void TmmSetReleaseHook(TmmReleaseHook hook) { g_releaseHook = hook; }
void TmmSetInternalErrorReporter(TmmInternalErrorReporter reporter) { g_errorReporter = reporter; }
uint32_t TmmInternalErrorCount() { return g_tmm.internalErrors; }

// Errors are counted whether or not they are reported; the switch and the reporter only decide
// about the message.
void ReportTmmInternalError()
{
    ++g_tmm.internalErrors;
    if (g_tmmStatus.internalErrorSwitch != 0 && g_errorReporter)
        g_errorReporter("Tmm internal error");
}

bool TmmListHolds(int16_t head, int16_t slot)
{
    int guard = 0;
    for (int16_t s = head; s != 0 && guard < kTmmMaxLinks; ++guard) {
        if (s == slot)
            return true;
        TmmImageRecord* record = TmmRecordOfHandle(s);
        if (!record)
            break;
        s = record->listLink;
    }
    return false;
}

bool TmmIsOnPurgedList(int16_t slot) { return TmmListHolds(g_tmm.purgedHead, slot); }

// Accepts any handle of an image and answers its slot, the handle with the low three bits cleared:
// 19 gives 16. Handles 0 to 7 belong to no image. Purged images are refused although their records
// still exist, and the links to the older and newer version must point back to this slot.
int16_t TmmValidateHandle(int16_t handle)
{
    if (!g_tmm.block || handle < 0 || static_cast<uint32_t>(handle) > HandleLimit())
        return kTmmInvalidHandle;
    int16_t slot = static_cast<int16_t>(handle & ~7);
    if (slot == 0 || slot > g_tmmStatus.maximumHandle)
        return kTmmInvalidHandle;
    TmmImageRecord* record = TmmRecordOfHandle(slot);
    if (!record || TmmIsOnPurgedList(slot))
        return kTmmInvalidHandle;
    if (record->cloneSource != 0) {
        TmmImageRecord* older = TmmRecordOfHandle(record->cloneSource);
        if (!older || older->clone != slot)
            return kTmmInconsistent;
    }
    if (record->clone != 0) {
        TmmImageRecord* newer = TmmRecordOfHandle(record->clone);
        if (!newer || newer->cloneSource != slot)
            return kTmmInconsistent;
    }
    return slot;
}

int16_t TmmSelectImage(int16_t handle)
{
    int16_t slot = TmmValidateHandle(handle);
    if (slot < 0)
        return slot;
    // A valid slot does not mean that this plane exists: handle 22 needs a separate plane 6 in
    // slot 16. A failure leaves the selection unchanged.
    if (!TmmRecordOfHandle(handle))
        return kTmmInvalidHandle;
    g_tmm.current = handle;
    return handle;
}

int16_t TmmGetCurrentImage() { return g_tmm.current; }

int16_t TmmCreateImage(int16_t rows, int16_t columns, uint8_t fillByte, uint32_t extraBytes, int depth,
                       uint8_t planeMask)
{
    if (!g_tmm.running)
        return kTmmInvalidHandle;
    if ((depth != 8 && depth != 1) || (planeMask & kTmmChannelBits) == 0 || rows <= 0 || columns <= 0)
        return kTmmBadParameters;
    const int channels = std::popcount(static_cast<unsigned>(planeMask & kTmmChannelBits));
    const int separates = std::popcount(static_cast<unsigned>(planeMask & kTmmSeparateBits));
    const TileGeometry geometry = GeometryFor(channels);
    const uint32_t attached = (extraBytes + (kTmmPageSize - 1)) / kTmmPageSize;
    // The sum above can wrap for sizes near 4 GB, but this test refuses those sizes before the
    // result is used.
    if (extraBytes > 0xFFFFFFFFu - kTmmPageSize || attached > 0xFFFF)
        return kTmmBadParameters;
    const int tilesPerRow = CeilDiv(columns, geometry.width);
    const uint32_t baseEntries = static_cast<uint32_t>(CeilDiv(rows, geometry.height) * tilesPerRow) + attached;
    const uint32_t sepEntries = static_cast<uint32_t>(CeilDiv(rows, kTmmSeparateTileRows) *
                                                      CeilDiv(columns, kTmmSeparateTileColumns));
    // A record is a 26-byte header and 2 bytes for each entry. An image of 300 by 300 with three
    // channels has 3 * 3 = 9 tiles; 100000 extra bytes add 3 attached pages, making 12 entries and
    // 50 bytes.
    const uint32_t baseSize = 26 + 2 * baseEntries;
    const uint32_t sepSize = 26 + 2 * sepEntries;
    const uint32_t total = baseSize + static_cast<uint32_t>(separates) * sepSize;
    if (baseSize > 0xFFFF)
        return kTmmNoRecordSpace; // a record of that size can never be kept

    int16_t slot = 0;
    // Runs until both a free slot and enough room are found. Each shortage purges one group and
    // starts over, so that the slots and records just purged are reclaimed before the next search.
    // When nothing can be purged, no image is left selected.
    for (;;) {
        // Slots of purged images are reclaimed before any search.
        while (g_tmm.purgedHead != 0) {
            int16_t purged = g_tmm.purgedHead;
            TmmImageRecord* record = TmmRecordOfHandle(purged);
            // The link has to be read before the record's space is freed and written over.
            g_tmm.purgedHead = record ? record->listLink : 0;
            if (record)
                FreeImageRecordSpace(purged);
        }
        slot = 0;
        for (int s = 8; s <= g_tmmStatus.maximumHandle; s += 8) {
            if (TmmOffsetTable()[s] == 0) {
                slot = static_cast<int16_t>(s);
                break;
            }
        }
        if (slot == 0) {
            if (PurgeOldestGroup())
                continue;
            g_tmm.current = 0;
            return kTmmNoFreeSlot;
        }
        if (g_tmm.recordLow - g_tmm.pageTableTop < total) {
            if (PurgeOldestGroup())
                continue;
            g_tmm.current = 0;
            return kTmmNoRecordSpace;
        }
        break;
    }

    uint32_t* table = TmmOffsetTable();
    for (int i = 0; i < 8; ++i)
        table[slot + i] = 0;
    auto makeRecord = [&](uint32_t size, uint8_t bits, int16_t tileHeight, int16_t tileWidth, int16_t perRow,
                          uint16_t attachedPages, int16_t ownHandle) {
        g_tmm.recordLow -= size;
        // The space may hold bytes of records deleted earlier, so the new record is set to its
        // defaults before the fields are filled in.
        auto* record = new (g_tmm.block + g_tmm.recordLow) TmmImageRecord{};
        record->recordSize = static_cast<uint16_t>(size);
        record->planeBits = bits;
        record->depth = static_cast<uint8_t>(depth);
        record->rows = rows;
        record->columns = columns;
        record->tilesPerRow = perRow;
        record->tileHeight = tileHeight;
        record->tileWidth = tileWidth;
        record->attachedPages = attachedPages;
        record->groupNext = ownHandle;
        int16_t* entries = record->Entries();
        const int16_t fill = TmmFillEntry(fillByte);
        for (int i = 0; i < record->EntryCount(); ++i)
            entries[i] = fill;
        return g_tmm.recordLow;
    };
    uint32_t baseOffset = makeRecord(baseSize, static_cast<uint8_t>(planeMask & kTmmChannelBits), geometry.height,
                                     geometry.width, static_cast<int16_t>(tilesPerRow),
                                     static_cast<uint16_t>(attached), slot);
    // All channel handles share the base record, while each separate plane has its own. With three
    // channels in slot 16, handles 16 to 18 lead to the base, 19 stays unused and 20 to 23 are for
    // separate planes.
    for (int i = 0; i < channels; ++i)
        table[slot + i] = baseOffset;
    for (int plane = 4; plane < 8; ++plane) {
        const uint8_t bit = static_cast<uint8_t>(1u << plane);
        if (planeMask & bit) {
            uint32_t offset = makeRecord(sepSize, bit, kTmmSeparateTileRows, kTmmSeparateTileColumns,
                                         static_cast<int16_t>(CeilDiv(columns, kTmmSeparateTileColumns)), 0,
                                         static_cast<int16_t>(slot + plane));
            table[slot + plane] = offset;
        }
    }
    g_tmm.current = slot;
    return slot;
}

// Removes an image's records and moves the ones below up over the gap; its pages must have been
// released before. This relies on TmmCreateImage laying separate planes directly below the base.
// With a 44-byte base at 1000, a 36-byte plane at 964 and recordLow at 900, size is 80 and lowest
// 964: the 64 bytes from 900 move to 980, and recordLow becomes 980.
void FreeImageRecordSpace(int16_t slot)
{
    uint32_t* table = TmmOffsetTable();
    const uint32_t baseOffset = table[slot];
    if (baseOffset == 0)
        return;
    TmmImageRecord* base = TmmRecordAt(baseOffset);
    uint32_t size = base->recordSize;
    for (int plane = 4; plane < 8; ++plane) {
        if (table[slot + plane] != 0)
            size += TmmRecordAt(table[slot + plane])->recordSize;
    }
    const uint32_t lowest = baseOffset + base->recordSize - size;
    if (lowest > g_tmm.recordLow)
        std::memmove(g_tmm.block + g_tmm.recordLow + size, g_tmm.block + g_tmm.recordLow, lowest - g_tmm.recordLow);
    const uint32_t limit = HandleLimit();
    for (uint32_t h = 1; h <= limit; ++h) {
        // Each handle has its own copy of the offset, so channel handles sharing a record are
        // corrected one by one. Records above the base did not move.
        if (table[h] != 0 && table[h] < baseOffset)
            table[h] += size;
    }
    for (int i = 0; i < 8; ++i)
        table[slot + i] = 0;
    g_tmm.recordLow += size;
}

void ReleaseImagePages(int16_t slot)
{
    uint32_t* table = TmmOffsetTable();
    TmmImageRecord* base = TmmRecordOfHandle(slot);
    if (!base)
        return;
    if (base->attachedPages != 0 && g_releaseHook) {
        // The undo layer keeps data in the attached pages; it is told before
        // they go, judged by the current image's first attached page.
        if (GetAttachedPageShareCount() == 1) {
            g_releaseHook(slot);
            // The hook may delete images or move records, so the pointer from before the call is
            // not used again.
            base = TmmRecordOfHandle(slot);
            if (!base)
                return;
        }
    }
    // Unlink from the version chain.
    TmmImageRecord* older = base->cloneSource ? TmmRecordOfHandle(base->cloneSource) : nullptr;
    TmmImageRecord* newer = base->clone ? TmmRecordOfHandle(base->clone) : nullptr;
    // Removing slot 16 from the versions 8, 16, 24 makes 24 the clone of 8 and 8 the clone source
    // of 24.
    if (older)
        older->clone = base->clone;
    if (newer)
        newer->cloneSource = base->cloneSource;
    base->cloneSource = 0;
    base->clone = 0;
    auto releaseAll = [](TmmImageRecord* record) {
        int16_t* entries = record->Entries();
        for (int i = 0; i < record->EntryCount(); ++i) {
            if (entries[i] > 0) {
                ReleasePage(entries[i]);
                // With the entry back to a fill value, a second pass finds no page to release. A
                // page shared with another image only loses one share.
                entries[i] = TmmFillEntry(0);
            }
        }
    };
    releaseAll(base);
    for (int plane = 4; plane < 8; ++plane) {
        if (table[slot + plane] != 0)
            releaseAll(TmmRecordAt(table[slot + plane]));
    }
}

// Answers the handle of the next older version, which becomes the current image, or 0 if there is
// none; it does not answer the handle deleted. Callers that free memory in passing therefore
// restore the selection.
int16_t TmmDeleteImage(int16_t handle)
{
    TmmUnmarkPurgeable(handle);
    int16_t slot = TmmValidateHandle(handle);
    if (slot < 0)
        return slot;
    int16_t status = TmmLeaveGroup(slot);
    if (status < 0)
        return status;
    // Taken before ReleaseImagePages, which clears the link when it removes the image from its
    // version chain.
    g_tmm.current = TmmRecordOfHandle(slot)->cloneSource;
    ReleaseImagePages(slot);
    FreeImageRecordSpace(slot);
    UnlockAccessSlots();
    return g_tmm.current;
}

namespace {

// Walks a list of page records linked through `next`, at most `limit` steps.
template <typename Visit>
int WalkPages(int16_t head, Visit visit)
{
    int count = 0;
    const int limit = static_cast<int>(g_tmm.pages.size());
    for (int16_t p = head; p != 0; p = g_tmm.pages[p].next) {
        // The index is checked before the page is visited, and the count ends the walk when
        // damaged links form a ring.
        if (p < 0 || p >= limit || count > limit) {
            ReportTmmInternalError();
            break;
        }
        visit(p);
        ++count;
    }
    return count;
}

// Recounts the lists and compares them with the running counters. Mismatches are reported and
// counted but not repaired.
void CheckConsistency()
{
    // Lists of images.
    const uint32_t limit = HandleLimit();
    // Shared by both walks, so an image found twice on one list or on both lists is reported.
    std::vector<uint8_t> onList(limit + 1, 0);
    auto walkImages = [&](int16_t head) {
        int count = 0;
        for (int16_t s = head; s != 0 && count < kTmmMaxLinks; ++count) {
            if (s < 0 || static_cast<uint32_t>(s) > limit) {
                ReportTmmInternalError();
                break;
            }
            if (onList[s])
                ReportTmmInternalError();
            onList[s] = 1;
            TmmImageRecord* record = TmmRecordOfHandle(s);
            if (!record) {
                ReportTmmInternalError();
                break;
            }
            s = record->listLink;
        }
        return count;
    };
    g_tmmStatus.purgeableImages = static_cast<uint16_t>(walkImages(g_tmm.purgeableHead));
    g_tmmStatus.purgedImages = static_cast<uint16_t>(walkImages(g_tmm.purgedHead));
    uint16_t used = 0, unused = 0;
    for (int s = 8; s <= g_tmmStatus.maximumHandle; s += 8) {
        TmmImageRecord* record = TmmRecordOfHandle(static_cast<int16_t>(s));
        if (!record) {
            unused += 8;
            continue;
        }
        used += 8;
        // A link of 0 can mean the last image of a list or an image on none, so only images with a
        // link can be checked here.
        if (record->listLink != 0 && !onList[s])
            ReportTmmInternalError();
        if (record->listLink != 0 &&
            (static_cast<uint32_t>(record->listLink) > limit || !TmmRecordOfHandle(record->listLink)))
            ReportTmmInternalError();
    }
    g_tmmStatus.usedHandleSlots = used;
    g_tmmStatus.unusedHandleSlots = unused;

    // Resident pages.
    int lruLength = WalkPages(g_tmm.lruHead, [](int16_t p) {
        const TmmPageRecord& page = g_tmm.pages[p];
        if (!(page.flags & kTmmPageResident) || !page.memory || p == g_tmm.freeWithSlot ||
            p == g_tmm.freeWithoutSlot || page.shareCount == 0)
            ReportTmmInternalError();
    });
    // Free page records.
    int freeCount = WalkPages(g_tmm.freeWithoutSlot, [](int16_t p) {
        if (g_tmm.pages[p].spillSlot != 0 || g_tmm.pages[p].memory)
            ReportTmmInternalError();
    });
    freeCount += WalkPages(g_tmm.freeWithSlot, [](int16_t p) {
        if (g_tmm.pages[p].spillSlot == 0 || g_tmm.pages[p].memory)
            ReportTmmInternalError();
    });
    g_tmmStatus.freePageRecords = static_cast<uint16_t>(freeCount);
    // Every page record.
    int resident = 0;
    int perFile[4] = {0, 0, 0, 0};
    for (size_t p = 1; p < g_tmm.pages.size(); ++p) {
        const TmmPageRecord& page = g_tmm.pages[p];
        if (page.spillSlot != 0) {
            if (page.spillFile >= 4)
                ReportTmmInternalError();
            else
                ++perFile[page.spillFile];
        }
        if (page.memory)
            ++resident;
    }
    // Page records with memory, the running count and the length of the least-recently-used list
    // must agree.
    if (resident != g_tmm.residentCount || resident != lruLength)
        ReportTmmInternalError();
    for (int i = 0; i < 4; ++i) {
        // A freed page record keeps its spill slot, so the slots found on records must equal the
        // number handed out from each file.
        if (perFile[i] != g_tmm.slotsUsed[i])
            ReportTmmInternalError();
    }
}

} // namespace

// While the manager runs, each call refreshes the figures and checks all lists, which takes time
// proportional to the pages and handles. Otherwise the block is answered as it stands. It is the
// live block, so changes made through the pointer are changes to the settings.
TmmStatusBlock* TmmGetStatusBlock()
{
    if (!g_tmm.running)
        return &g_tmmStatus;
    ++g_tmmStatus.statusCalls;
    g_tmmStatus.residentPages = g_tmm.residentCount;
    g_tmmStatus.pageRecordCount = static_cast<uint16_t>(g_tmm.pages.empty() ? 0 : g_tmm.pages.size() - 1);
    for (int i = 0; i < 4; ++i)
        g_tmmStatus.spillSlotsUsed[i] = g_tmm.slotsUsed[i];
    g_tmmStatus.freeBlockBytes = g_tmm.recordLow - g_tmm.pageTableTop;
    g_tmmStatus.secondResidentCount = 0;
    CheckConsistency();
    return &g_tmmStatus;
}

// Puts a changed page limit into force without freeing pages. TmmEffectiveLimit still holds it to
// the ceiling fixed at the start.
void TmmApplyMemoryLimit() { g_tmm.workingLimit = g_tmmStatus.residentPageLimit; }

void GetTiledMemoryUsage(uint32_t* residentKB, uint32_t* secondKB, uint32_t* spillKB)
{
    const uint32_t pageKB = g_tmmStatus.pageSize / 1024;
    uint32_t spillPages = 0;
    const int configured = g_tmm.files ? g_tmm.files->Count() : 0;
    // Spill use is reported as the capacity of the files, not as the slots that hold pages.
    for (int i = 0; i < configured && i < kTmmMaxSpillFiles; ++i)
        spillPages += g_tmmStatus.spillCapacity[i];
    if (residentKB)
        *residentKB = static_cast<uint32_t>(g_tmm.residentCount) * pageKB;
    if (secondKB)
        *secondKB = 0;
    if (spillKB)
        *spillKB = spillPages * pageKB;
}

void TmmGetBlockPointers(uint8_t** block, uint32_t** offsetTable)
{
    if (block)
        *block = g_tmm.block;
    if (offsetTable)
        *offsetTable = TmmOffsetTable();
}

void TmmSetSpillFiles(TmmSpillFiles* files) { g_tmm.files = files; }

bool TmmIsRunning() { return g_tmm.running; }

// Starts with fresh state, closing a running manager first. The spill files object is carried
// over, because it was set before this call.
int16_t TmmInit()
{
    if (g_tmm.running)
        TmmClose();
    TmmSpillFiles* files = g_tmm.files;
    g_tmm = TmmManager{};
    g_tmm.files = files;
    g_tmmStatus.freePageBudget = 0;

    const uint32_t maxHandle = g_tmmStatus.maximumHandle;
    // Room for handles 0 to maxHandle + 7 at 4 bytes each: for 800 that is (3200 + 35) rounded
    // down to 3232, or 808 entries.
    const uint32_t tableBytes = (maxHandle * 4 + 35) & ~3u;
    if (maxHandle % 8 != 0 || maxHandle > 32752 || tableBytes + 4 + 100 >= kTmmRecordBlockSize)
        return kTmmNoRecordSpace;
    g_tmm.blockHandle = TmmAllocZeroedBlock(kTmmRecordBlockSize);
    g_tmm.block = g_tmm.blockHandle ? static_cast<uint8_t*>(TmmLockBlock(g_tmm.blockHandle)) : nullptr;
    if (!g_tmm.block) {
        if (g_tmm.blockHandle)
            TmmFreeBlock(g_tmm.blockHandle);
        g_tmm.blockHandle = nullptr;
        return kTmmInconsistent;
    }
    g_tmm.tableBytes = tableBytes;
    g_tmm.pageTableTop = tableBytes + 4;
    g_tmm.recordLow = kTmmRecordBlockSize;
    // Record 0 is a placeholder, so that index 0 can mean no page in links and tile entries.
    g_tmm.pages.resize(1);

    // Failures after this point go through TmmClose, which closes the spill files opened so far
    // and frees the record block. That is why the file count is raised right after each file is
    // opened.
    auto failStart = [](int16_t status) {
        g_tmm.running = true;
        TmmClose();
        return status;
    };
    if (g_tmmStatus.spillEnabled && g_tmm.files) {
        const int count = g_tmm.files->Count() < kTmmMaxSpillFiles ? g_tmm.files->Count() : kTmmMaxSpillFiles;
        for (int i = 0; i < count; ++i) {
            HFILE file = g_tmm.files->Open(i);
            if (file == HFILE_ERROR)
                return failStart(kTmmSpillOpenFailed);
            g_tmm.spillFiles[i] = file;
            g_tmm.spillFileCount = i + 1;
            if (g_tmmStatus.spillCapacity[i] > kTmmMaxSpillCapacity)
                g_tmmStatus.spillCapacity[i] = kTmmMaxSpillCapacity;
            if (g_tmm.files->Seek(file, static_cast<int64_t>(g_tmmStatus.spillCapacity[i]) * kTmmPageSize) < 0)
                return failStart(kTmmSpillSizeFailed);
            g_tmmStatus.freePageBudget += g_tmmStatus.spillCapacity[i];
        }
    }
    // Without spill capacity the budget would be 0 from the start, so it gets a fixed figure
    // instead.
    if (g_tmmStatus.freePageBudget == 0)
        g_tmmStatus.freePageBudget = 32767;

    // The limit in force never exceeds what the manager was started with,
    // nor what page indices can count.
    uint32_t ceiling = g_tmmStatus.residentPageLimit;
    g_tmm.limitCeiling = static_cast<uint16_t>(ceiling > kTmmMaxPageIndex ? kTmmMaxPageIndex : ceiling);
    g_tmm.workingLimit = g_tmm.limitCeiling;
    g_tmm.rememberedLimit = g_tmm.workingLimit;
    g_tmm.running = true;
    g_tmmStatus.statusCalls = 0;
    TmmGetStatusBlock();
    return kTmmOk;
}

// Does nothing when there is neither a block nor a running manager, so it can be called again.
int16_t TmmClose()
{
    if (!g_tmm.block && !g_tmm.running)
        return kTmmOk;
    g_tmm.running = false;
    TmmClosePages();
    if (g_tmm.blockHandle) {
        TmmUnlockBlock(g_tmm.blockHandle);
        TmmFreeBlock(g_tmm.blockHandle);
    }
    TmmSpillFiles* files = g_tmm.files;
    // Read after the pages are closed, since closing them can itself report an error. The count
    // and the spill files object outlive the reset.
    uint32_t errors = g_tmm.internalErrors;
    g_tmm = TmmManager{};
    g_tmm.files = files;
    g_tmm.internalErrors = errors;
    return kTmmOk;
}

int16_t StartTiledMemory(const TiledMemorySettings& settings)
{
    // The table is allocated at the first start and reused afterwards, but cleared at each start.
    if (!g_handleTable) {
        g_handleTable = TmmAllocBlock(kTmmHandleTableBytes);
        g_handleTableAddress = g_handleTable ? static_cast<uint8_t*>(TmmLockBlock(g_handleTable)) : nullptr;
        if (!g_handleTableAddress) {
            if (g_handleTable)
                TmmFreeBlock(g_handleTable);
            g_handleTable = nullptr;
            return kStatusOutOfMemory;
        }
    }
    std::memset(g_handleTableAddress, 0, kTmmHandleTableBytes);

    // Memory sizes stay in 32-bit KB; the page counts derived from them are
    // clamped to what the manager can index instead of wrapping.
    uint32_t limit = settings.maxMemoryKB / kTmmPageKB;
    g_tmmStatus.residentPageLimit = static_cast<uint16_t>(limit > kTmmMaxPageIndex ? kTmmMaxPageIndex : limit);
    g_minimumMemoryKB = settings.minMemoryKB;
    g_maximumMemoryKB = settings.maxMemoryKB;
    g_tmm.files = settings.spillFiles;
    const int configured = settings.spillFiles ? settings.spillFiles->Count() : 0;
    uint64_t totalKB = 0;
    for (int i = 0; i < kTmmMaxSpillFiles; ++i) {
        if (i < configured) {
            uint32_t pages = settings.spillFileKB[i] / kTmmPageKB;
            g_tmmStatus.spillCapacity[i] =
                static_cast<uint16_t>(pages > kTmmMaxSpillCapacity ? kTmmMaxSpillCapacity : pages);
            totalKB += settings.spillFileKB[i];
        } else {
            g_tmmStatus.spillCapacity[i] = 0;
        }
    }
    // The sum is kept in 64 bits so that several large files cannot wrap it, and is cut to the
    // largest 32-bit value. It adds up the sizes as configured, not the clamped capacities.
    g_spillTotalKB = totalKB > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(totalKB);
    return TmmInit();
}

// Can be called without a start. The address of the handle table given out earlier is invalid
// afterwards, and the getter answers null.
void StopTiledMemory()
{
    TmmClose();
    if (g_handleTable) {
        TmmUnlockBlock(g_handleTable);
        TmmFreeBlock(g_handleTable);
        g_handleTable = nullptr;
        g_handleTableAddress = nullptr;
    }
}

uint32_t TmmGetMinimumMemoryKB() { return g_minimumMemoryKB; }
uint32_t TmmGetMaximumMemoryKB() { return g_maximumMemoryKB; }
uint32_t TmmGetSpillTotalKB() { return g_spillTotalKB; }
// Changes only the figure reported; no spill file grows or shrinks.
void TmmSetSpillTotalKB(uint32_t kb) { g_spillTotalKB = kb; }
uint8_t* TmmGetImageHandleTable() { return g_handleTableAddress; }
