// The reservation table and the check that the spill files can take every
// page of every reserved image, growing them or asking the user when the
// disk is short.
#include "imaging/tmm/TmmReservations.h"

#include <bit>
#include <cstring>

#include "imaging/image/EngineMessages.h"
#include "imaging/tmm/TmmManager.h"

namespace {

uint32_t g_lastNeededKB = 0;
uint32_t g_lastFreeKB = 0;

TmmReservation* Table() { return reinterpret_cast<TmmReservation*>(TmmGetImageHandleTable()); }

uint16_t CeilDiv(int a, int b) { return a <= 0 ? 0 : static_cast<uint16_t>((a + b - 1) / b); }

uint16_t Narrow(uint32_t value) { return value > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(value); }

int SeparateTiles(const TmmReservation& e)
{
    return static_cast<int>(e.separateTilesPerRow) * e.separateTileRows;
}

// What an image takes of the record block: each of its records (26 bytes
// and a 2-byte entry per tile or attached page), and 4 bytes of page table
// for every page it can come to hold.
constexpr uint32_t kRecordHeaderBytes = 26;
constexpr uint32_t kRecordEntryBytes = 2;
constexpr uint32_t kPageTableEntryBytes = 4;

uint32_t SeparatePlaneRecordBytes(uint32_t tiles)
{
    return kRecordHeaderBytes + (kRecordEntryBytes + kPageTableEntryBytes) * tiles;
}

// The entry of an image of the rectangle's size; `recordBytes` gets its
// record-block bytes uncut (the entry keeps them in 16 bits).
TmmReservation MakeEntry(uint16_t owner, uint16_t kind, const ShortRect& rect, int depth, uint8_t planeMask,
                         uint32_t* recordBytes)
{
    int width = rect.right - rect.left;
    if (depth == 1)
        width = (width + 7) / 8;
    const int height = rect.bottom - rect.top;
    int16_t tileHeight = 192, tileWidth = 256;
    const int channels = std::popcount(static_cast<unsigned>(planeMask & kTmmChannelBits));
    TmmTileGeometryFor(channels == 0 ? 1 : channels, &tileHeight, &tileWidth);
    TmmReservation e{};
    e.owner = owner;
    e.kind = kind;
    e.channelBits = planeMask & kTmmChannelBits;
    e.tilesPerRow = CeilDiv(width, tileWidth);
    e.tileRows = CeilDiv(height, tileHeight);
    e.separateBits = planeMask & kTmmSeparateBits;
    e.separateTilesPerRow = CeilDiv(width, kTmmSeparateTileColumns);
    e.separateTileRows = CeilDiv(height, kTmmSeparateTileRows);
    const uint32_t separatePlanes = static_cast<uint32_t>(std::popcount(static_cast<unsigned>(e.separateBits)));
    const uint32_t basePages = static_cast<uint32_t>(e.tilesPerRow) * e.tileRows + 1;
    const uint32_t pages = separatePlanes * static_cast<uint32_t>(SeparateTiles(e)) + basePages;
    e.pages = Narrow(pages);
    *recordBytes = kRecordHeaderBytes + (kRecordEntryBytes + kPageTableEntryBytes) * basePages +
                   separatePlanes * SeparatePlaneRecordBytes(static_cast<uint32_t>(SeparateTiles(e)));
    e.recordBytes = Narrow(*recordBytes);
    return e;
}

// The mask plane's pages leave the spill count; its record is made all the
// same and its pages may still come, so its record bytes stay.
void RemoveMaskPlane(TmmReservation* e)
{
    if (!(e->separateBits & kTmmMaskPlaneBit))
        return;
    e->separateBits &= static_cast<uint16_t>(~kTmmMaskPlaneBit);
    const int tiles = SeparateTiles(*e);
    e->pages = static_cast<uint16_t>(e->pages - tiles);
}

void AddMaskPlane(TmmReservation* e)
{
    if (e->separateBits & kTmmMaskPlaneBit)
        return;
    e->separateBits |= kTmmMaskPlaneBit;
    const uint32_t tiles = static_cast<uint32_t>(SeparateTiles(*e));
    e->pages = Narrow(e->pages + tiles);
    e->recordBytes = Narrow(e->recordBytes + SeparatePlaneRecordBytes(tiles));
}

// The record bytes an entry stands for. Its 16-bit field holds them up to
// 65534; an entry of a picture near the side limit takes more, and then they
// are worked out again from its tiles, with its mask plane's record counted
// whether or not its pages are (a bound from above).
uint32_t EntryRecordBytes(const TmmReservation& e)
{
    if (e.recordBytes != 0xFFFF)
        return e.recordBytes;
    const uint32_t basePages = static_cast<uint32_t>(e.tilesPerRow) * e.tileRows + 1;
    const uint32_t separatePlanes =
        static_cast<uint32_t>(std::popcount(static_cast<unsigned>(e.separateBits | kTmmMaskPlaneBit)));
    return kRecordHeaderBytes + (kRecordEntryBytes + kPageTableEntryBytes) * basePages +
           separatePlanes * SeparatePlaneRecordBytes(static_cast<uint32_t>(SeparateTiles(e)));
}

uint64_t SpillDrivesFreeKB()
{
    TmmSpillFiles* files = g_tmm.files;
    if (!files)
        return 0;
    uint64_t total = 0;
    const int count = files->Count() < kTmmMaxSpillFiles ? files->Count() : kTmmMaxSpillFiles;
    for (int i = 0; i < count; ++i)
        total += files->FreeKB(i);
    return total;
}

} // namespace

int16_t ReserveTmmImageSpace(uint16_t owner, const ShortRect& rect, int depth, uint8_t planeMask, uint16_t kind,
                             int mode, int ask)
{
    TmmGetStatusBlock();
    TmmReservation* table = Table();
    if (!table) {
        ReportErrorCode(kStatusReservationTableFull, kStatusReservationTableFull);
        return kStatusReservationTableFull;
    }
    int index = -1;
    for (int i = 0; i < kTmmReservationEntries && index < 0; ++i) {
        if (table[i].owner == owner && table[i].kind == kind && owner != 0)
            index = i;
    }
    for (int i = 0; i < kTmmReservationEntries && index < 0; ++i) {
        if (table[i].owner == 0)
            index = i;
    }
    if (index < 0) {
        ReportErrorCode(kStatusReservationTableFull, kStatusReservationTableFull);
        return kStatusReservationTableFull;
    }

    uint32_t entryRecordBytes = 0;
    TmmReservation entry = MakeEntry(owner, kind, rect, depth, planeMask, &entryRecordBytes);
    if (planeMask & kTmmMaskPlaneBit) {
        if (mode & 1) {
            // Only the floating layer counts its own mask plane.
            if (kind != kReserveSecondPlane)
                RemoveMaskPlane(&entry);
        } else if (table[index].owner != 0) {
            AddMaskPlane(&table[index]);
        }
    }

    // Totals over every used entry, the found entry with its old values too.
    // The record bytes are what the records and page table really take, and
    // are summed in 32 bits so that the check can refuse.
    uint32_t pages = 0;
    uint32_t recordBytes = 0;
    uint32_t widestSeparate = 0;
    for (int i = 0; i < kTmmReservationEntries; ++i) {
        const TmmReservation& e = table[i];
        if (e.owner == 0)
            continue;
        pages += e.pages;
        recordBytes += EntryRecordBytes(e);
        if (e.separateTilesPerRow > widestSeparate)
            widestSeparate = e.separateTilesPerRow;
    }
    const uint32_t needed = pages + 30 + widestSeparate + entry.pages;
    recordBytes += entryRecordBytes;
    // The images' records and page records all have to fit in the space the
    // record block has beside its handle table.
    const uint32_t blockSpace = g_tmm.running ? kTmmRecordBlockSize - (g_tmm.tableBytes + 4)
                                              : kTmmRecordBlockSize - ((g_tmmStatus.maximumHandle * 4u + 35) & ~3u) - 4;
    if (recordBytes > blockSpace) {
        ReportErrorCode(kStatusReservationTableFull, kStatusReservationTableFull);
        return kStatusReservationTableFull;
    }

    const bool store = (mode & (1 | 8)) != 0;
    const uint32_t spillTotalKB = TmmGetSpillTotalKB();
    if (spillTotalKB / kTmmPageKB >= needed) {
        if (store)
            table[index] = entry;
        return kTmmOk;
    }
    const uint64_t freeKB = SpillDrivesFreeKB() + spillTotalKB;
    if (freeKB / kTmmPageKB < needed) {
        g_lastNeededKB = needed * kTmmPageKB;
        g_lastFreeKB = freeKB > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<uint32_t>(freeKB);
        if (ask) {
            ReportErrorWithArgs(kStatusSpillSpaceInfo, kStatusSpillSpaceInfo,
                                static_cast<int32_t>(g_lastNeededKB), static_cast<int32_t>(g_lastFreeKB));
            return kStatusReservationRefused;
        }
        if (ReportErrorWithArgs(kStatusSpillSpaceQuestion, kStatusSpillSpaceQuestion, static_cast<int32_t>(g_lastNeededKB),
                                static_cast<int32_t>(g_lastFreeKB)) != 0)
            return kStatusReservationRefused;
        return 1;
    }
    if (GrowSpillFiles(needed) != kTmmOk) {
        // The total counts only what the files really hold (some of them may
        // have grown): a total raised to the need would let the next check
        // pass with no room behind it, and pages would then fail to be
        // written out in the middle of an operation.
        uint32_t heldKB = 0;
        for (int i = 0; i < 4; ++i)
            heldKB += g_tmmStatus.spillCapacity[i] * kTmmPageKB;
        if (heldKB > spillTotalKB)
            TmmSetSpillTotalKB(heldKB);
        ReportErrorCode(kStatusSpillCannotGrow, kStatusSpillCannotGrow);
        return kStatusSpillCannotGrow;
    }
    TmmSetSpillTotalKB(needed * kTmmPageKB);
    if (store)
        table[index] = entry;
    return kTmmOk;
}

void ClearTmmReservation(uint16_t owner)
{
    TmmReservation* table = Table();
    if (!table)
        return;
    for (int i = 0; i < kTmmReservationEntries; ++i) {
        if (table[i].owner == owner) {
            table[i] = TmmReservation{};
            return;
        }
    }
}

void ClearTmmReservationOfKind(uint16_t owner, uint16_t kind)
{
    TmmReservation* table = Table();
    if (!table)
        return;
    for (int i = 0; i < kTmmReservationEntries; ++i) {
        if (table[i].owner == owner && table[i].kind == kind) {
            table[i] = TmmReservation{};
            return;
        }
    }
}

int CountTmmReservations()
{
    const TmmReservation* table = Table();
    int count = 0;
    for (int i = 0; table && i < kTmmReservationEntries; ++i)
        count += table[i].owner != 0 ? 1 : 0;
    return count;
}

const TmmReservation* FindTmmReservation(uint16_t owner, uint16_t kind)
{
    const TmmReservation* table = Table();
    for (int i = 0; table && i < kTmmReservationEntries; ++i) {
        if (table[i].owner == owner && table[i].kind == kind)
            return &table[i];
    }
    return nullptr;
}

void GetLastReservationShortage(uint32_t* neededKB, uint32_t* freeKB)
{
    if (neededKB)
        *neededKB = g_lastNeededKB;
    if (freeKB)
        *freeKB = g_lastFreeKB;
}
