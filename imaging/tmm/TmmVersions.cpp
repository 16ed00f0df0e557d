// Copy-on-write versions of images: a clone shares every page of its source
// and a page is copied only when one of the sharers writes it. Versions form
// a chain through the clone-source and clone links; the comparison of two
// versions tells which tiles, and which rows of them, differ.
#include <cstring>

#include "imaging/tmm/TmmManager.h"

namespace {

TmmPageRecord& Page(int16_t p) { return g_tmm.pages[static_cast<size_t>(p)]; }

// Deletes an image together with the other members of its group ring.
int16_t DeleteWithGroup(int16_t slot)
{
    if (TmmUnmarkPurgeable(slot) < 0)
        return kTmmInconsistent;
    for (int guard = 0; guard <= kTmmMaximumHandle / 8; ++guard) {
        TmmImageRecord* record = TmmRecordOfHandle(slot);
        if (!record)
            return kTmmInconsistent;
        const int16_t next = record->groupNext;
        if (next == slot)
            break;
        if (TmmUnmarkPurgeable(next) < 0 || TmmDeleteImage(next) < 0)
            return kTmmInconsistent;
    }
    return TmmDeleteImage(slot) < 0 ? kTmmInconsistent : kTmmOk;
}

// Whether the two records describe images of one shape, so that their tile
// entries can be compared index by index.
bool SameShape(const TmmImageRecord* a, const TmmImageRecord* b)
{
    return (a->planeBits & kTmmChannelBits) == (b->planeBits & kTmmChannelBits) && a->depth == b->depth &&
           a->rows == b->rows && a->columns == b->columns;
}

struct TileBox {
    int16_t row, column, rows, columns;
};

TileBox WholeTile(const TmmImageRecord* record, int index)
{
    const int tileRow = index / record->tilesPerRow;
    const int tileColumn = index % record->tilesPerRow;
    const int top = tileRow * record->tileHeight;
    const int left = tileColumn * record->tileWidth;
    const int rows = record->rows - top < record->tileHeight ? record->rows - top : record->tileHeight;
    const int columns = record->columns - left < record->tileWidth ? record->columns - left : record->tileWidth;
    return {static_cast<int16_t>(top), static_cast<int16_t>(left), static_cast<int16_t>(rows),
            static_cast<int16_t>(columns)};
}

// Whether row `row` of a tile holds the same bytes in both pages.
bool TileRowsEqual(const TmmImageRecord* record, const uint8_t* a, const uint8_t* b, int row)
{
    const size_t width = static_cast<size_t>(record->tileWidth);
    if (record->depth == 1) {
        // 1-bit tiles keep each channel's rows one block after the other.
        const size_t block = width * static_cast<size_t>(record->tileHeight);
        for (int c = 0; c < record->BytesPerPixel(); ++c) {
            const size_t at = c * block + static_cast<size_t>(row) * width;
            if (std::memcmp(a + at, b + at, width) != 0)
                return false;
        }
        return true;
    }
    const size_t bytes = width * static_cast<size_t>(record->BytesPerPixel());
    const size_t at = static_cast<size_t>(row) * bytes;
    return std::memcmp(a + at, b + at, bytes) == 0;
}

int g_differencePosition = 0;

// The record a handle names for a comparison: a separate plane (the
// selection mask, say) has tiles of its own; the channel handles share the
// image's interleaved record.
const TmmImageRecord* ComparedRecord(int16_t handle)
{
    if ((handle & 7) >= 4) {
        if (const TmmImageRecord* plane = TmmRecordOfHandle(handle))
            return plane;
    }
    return TmmRecordOfHandle(static_cast<int16_t>(handle & ~7));
}

} // namespace

int16_t TmmCloneImage(int16_t handle)
{
    int16_t source = TmmValidateHandle(handle);
    if (source < 0)
        return source;
    // An image waiting to be purged is taken off the list first: making the
    // clone's records could otherwise purge the image being copied, and the
    // clone would share pages that were already released.
    int16_t status = TmmUnmarkPurgeable(source);
    if (status < 0)
        return status;

    // Every newer version goes first; deleting one makes its own clone the
    // image's clone, so the loop runs down the whole chain.
    for (;;) {
        TmmImageRecord* record = TmmRecordOfHandle(source);
        if (!record)
            return kTmmInconsistent;
        if (record->clone == 0)
            break;
        if (DeleteWithGroup(record->clone) < 0)
            return kTmmInconsistent;
    }

    TmmImageRecord* base = TmmRecordOfHandle(source);
    uint8_t planeMask = static_cast<uint8_t>(base->planeBits & kTmmChannelBits);
    const uint32_t* table = TmmOffsetTable();
    for (int plane = 4; plane < 8; ++plane) {
        if (table[source + plane] != 0)
            planeMask |= static_cast<uint8_t>(1u << plane);
    }
    if ((planeMask & kTmmChannelBits) == 0)
        return kTmmInconsistent;
    const int16_t clone = TmmCreateImage(base->rows, base->columns, 0,
                                         static_cast<uint32_t>(base->attachedPages) * kTmmPageSize, base->depth,
                                         planeMask);
    if (clone < 0)
        return clone;
    // Making the records may have purged other groups and moved records;
    // the source itself must have survived untouched.
    if (TmmValidateHandle(source) != source) {
        TmmDeleteImage(clone);
        return kTmmInvalidHandle;
    }

    // Copy each record, entries included, and count the new references.
    int16_t failure = kTmmOk;
    for (int plane = 0; plane < 8; ++plane) {
        if (plane != 0 && plane < 4)
            continue;
        TmmImageRecord* from = TmmRecordOfHandle(static_cast<int16_t>(source + plane));
        TmmImageRecord* to = TmmRecordOfHandle(static_cast<int16_t>(clone + plane));
        if (!from || !to)
            continue;
        if (from->recordSize != to->recordSize) {
            failure = kTmmInconsistent;
            to->cloneSource = 0;
            to->clone = 0;
            for (int i = 0; i < to->EntryCount(); ++i)
                to->Entries()[i] = TmmFillEntry(0);
            continue;
        }
        const int16_t ownHandle = to->groupNext;
        std::memcpy(to, from, from->recordSize);
        to->groupNext = ownHandle;
        to->cloneSource = 0;
        to->clone = 0;
        to->listLink = 0;
        int16_t* entries = to->Entries();
        const int count = to->EntryCount();
        for (int i = 0; i < count; ++i) {
            if (failure < 0) {
                entries[i] = TmmFillEntry(0);
                continue;
            }
            const int16_t page = entries[i];
            if (page <= 0)
                continue;
            if (Page(page).shareCount < 255) {
                ++Page(page).shareCount;
                continue;
            }
            // The count cannot take one more sharer: this version gets its
            // own copy of the page instead. Making the copy gives up one
            // reference to the page, which is counted back afterwards.
            const int16_t saved = g_tmm.current;
            const int16_t copy = NewPage(page);
            g_tmm.current = saved;
            if (copy < 0) {
                failure = copy;
                entries[i] = TmmFillEntry(0);
                continue;
            }
            ++Page(page).shareCount;
            // Making the page may have moved records.
            to = TmmRecordOfHandle(static_cast<int16_t>(clone + plane));
            entries = to->Entries();
            entries[i] = copy;
        }
    }
    UnlockAccessSlots();
    if (failure < 0) {
        TmmDeleteImage(clone);
        g_tmm.current = source;
        return failure;
    }

    TmmImageRecord* cloneRecord = TmmRecordOfHandle(clone);
    cloneRecord->groupNext = clone;
    cloneRecord->cloneSource = source;
    cloneRecord->clone = 0;
    cloneRecord->listLink = 0;
    TmmRecordOfHandle(source)->clone = clone;
    g_tmm.current = clone;
    return clone;
}

int16_t TmmGetCloneSource(int16_t handle)
{
    int16_t slot = TmmValidateHandle(handle);
    return slot < 0 ? slot : TmmRecordOfHandle(slot)->cloneSource;
}

int16_t TmmSetCloneSource(int16_t handle, int16_t slot)
{
    int16_t own = TmmValidateHandle(handle);
    if (own < 0)
        return own;
    TmmRecordOfHandle(own)->cloneSource = slot;
    return slot;
}

int16_t TmmGetClone(int16_t handle)
{
    int16_t slot = TmmValidateHandle(handle);
    return slot < 0 ? slot : TmmRecordOfHandle(slot)->clone;
}

int16_t TmmSetClone(int16_t handle, int16_t slot)
{
    int16_t own = TmmValidateHandle(handle);
    if (own < 0)
        return own;
    TmmRecordOfHandle(own)->clone = slot;
    return slot;
}

int16_t TmmFindChangedArea(int16_t handle, int16_t* row, int16_t* column, int16_t* rows, int16_t* columns)
{
    int16_t slot = TmmValidateHandle(handle);
    if (slot < 0)
        return slot;
    const TmmImageRecord* other = ComparedRecord(handle);
    const TmmImageRecord* current = ComparedRecord(g_tmm.current);
    if (!current || !other)
        return kTmmInvalidHandle;
    if (!SameShape(other, current)) {
        *row = 0;
        *column = 0;
        *rows = current->rows;
        *columns = current->columns;
        return -1;
    }
    const int tiles = current->TileCount();
    int firstRow = tiles, lastRow = -1, firstColumn = tiles, lastColumn = -1;
    const int16_t* a = other->Entries();
    const int16_t* b = current->Entries();
    for (int i = 0; i < tiles; ++i) {
        if (a[i] == b[i])
            continue;
        const int tr = i / current->tilesPerRow;
        const int tc = i % current->tilesPerRow;
        firstRow = tr < firstRow ? tr : firstRow;
        lastRow = tr > lastRow ? tr : lastRow;
        firstColumn = tc < firstColumn ? tc : firstColumn;
        lastColumn = tc > lastColumn ? tc : lastColumn;
    }
    if (lastRow < 0)
        return kTmmOk;
    const int top = firstRow * current->tileHeight;
    const int left = firstColumn * current->tileWidth;
    int height = (lastRow - firstRow + 1) * current->tileHeight;
    int width = (lastColumn - firstColumn + 1) * current->tileWidth;
    if (top + height > current->rows)
        height = current->rows - top;
    if (left + width > current->columns)
        width = current->columns - left;
    *row = static_cast<int16_t>(top);
    *column = static_cast<int16_t>(left);
    *rows = static_cast<int16_t>(height);
    *columns = static_cast<int16_t>(width);
    return -1;
}

void ResetTileDifferences() { g_differencePosition = 0; }

int16_t NextTileDifference(int16_t handle, int16_t* row, int16_t* column, int16_t* rows, int16_t* columns)
{
    int16_t slot = TmmValidateHandle(handle);
    if (slot < 0)
        return slot;
    const int16_t currentSlot = static_cast<int16_t>(g_tmm.current & ~7);
    TmmImageRecord* current = TmmRecordOfHandle(currentSlot);
    if (!current)
        return kTmmInvalidHandle;
    if (!SameShape(TmmRecordOfHandle(slot), current)) {
        // Images of different shapes differ everywhere, in one piece.
        if (g_differencePosition != 0)
            return kTmmOk;
        g_differencePosition = current->TileCount();
        *row = 0;
        *column = 0;
        *rows = current->rows;
        *columns = current->columns;
        return -1;
    }
    const int tiles = current->TileCount();
    while (g_differencePosition < tiles) {
        const int index = g_differencePosition++;
        const int16_t a = TmmRecordOfHandle(slot)->Entries()[index];
        const int16_t b = TmmRecordOfHandle(currentSlot)->Entries()[index];
        if (a == b)
            continue;
        TileBox box = WholeTile(TmmRecordOfHandle(currentSlot), index);
        if (a > 0 && b > 0) {
            int16_t status = LoadPage(a, 0);
            if (status >= 0)
                status = LoadPage(b, 1);
            if (status < 0) {
                UnlockAccessSlots();
                return status;
            }
            const uint8_t* pa = g_tmm.slots[0].address;
            const uint8_t* pb = g_tmm.slots[1].address;
            const TmmImageRecord* record = TmmRecordOfHandle(currentSlot);
            int first = 0;
            int last = box.rows - 1;
            while (last >= first && TileRowsEqual(record, pa, pb, last))
                --last;
            while (first <= last && TileRowsEqual(record, pa, pb, first))
                ++first;
            if (last < first)
                continue;
            box.row = static_cast<int16_t>(box.row + first);
            box.rows = static_cast<int16_t>(last - first + 1);
        }
        UnlockAccessSlots();
        *row = box.row;
        *column = box.column;
        *rows = box.rows;
        *columns = box.columns;
        return -1;
    }
    UnlockAccessSlots();
    return kTmmOk;
}
