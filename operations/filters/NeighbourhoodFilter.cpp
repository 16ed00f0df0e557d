/*
 * Computes a rectangle of a plane row by row while holding just three padded source rows and one
 * output row in memory. RunNeighbourhoodFilter allocates the rows and brackets the work with
 * progress calls. FilterRows primes the row above and the first row, then for each y fetches the
 * row below, combines the three, writes the result and rotates the row pointers.
 */
#include "operations/filters/NeighbourhoodFilter.h"

#include <cstring>

#include "imaging/tmm/Tmm.h"
#include "platform/win/Memory.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

bool IsConstantEdge(uint8_t edgeValue) { return edgeValue == 0 || edgeValue == 255; }

// Gives a padded row its margins, replicated or constant, and prepares it.
void PadRow(uint8_t* row, int width, uint8_t edgeValue, NeighbourhoodPrepareRow prepareRow)
{
    if (IsConstantEdge(edgeValue)) {
        row[0] = edgeValue;
        row[width + 1] = edgeValue;
    } else {
        row[0] = row[1];
        row[width + 1] = row[width];
    }
    // The margins must be set by now, because prepareRow runs over all width + 2 bytes and changes
    // them too.
    prepareRow(row, width + 2);
}

// A whole padded row of the edge value, prepared: what lies beyond the
// rectangle's top and bottom in the constant mode.
void ConstantRow(uint8_t* row, int width, uint8_t edgeValue, NeighbourhoodPrepareRow prepareRow)
{
    std::memset(row, edgeValue, static_cast<size_t>(width) + 2);
    prepareRow(row, width + 2);
}

int16_t FilterRows(uint8_t* block, int16_t planeHandle, const ShortRect& rect, uint8_t edgeValue,
                   NeighbourhoodPrepareRow prepareRow, NeighbourhoodCombineRows combineRows)
{
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const size_t padded = static_cast<size_t>(width) + 2;
    uint8_t* previous = block;
    uint8_t* current = block + padded;
    uint8_t* next = block + 2 * padded;
    // The output row has no margins, so a width of 100 needs 3 * 102 + 100 = 406 bytes in all.
    uint8_t* output = block + 3 * padded;
    const bool constant = IsConstantEdge(edgeValue);

    int16_t status = TmmSelectImage(planeHandle);
    if (status < 0)
        return status;
    status = TmmGetPlaneRect(current + 1, rect.top, rect.left, 1, width);
    if (status < 0)
        return status;
    PadRow(current, width, edgeValue, prepareRow);
    // In replicating mode the row above the top is the first row as already prepared; preparing it
    // again would transform it twice.
    if (constant)
        ConstantRow(previous, width, edgeValue, prepareRow);
    else
        std::memcpy(previous, current, padded);

    for (int y = rect.top; y < rect.bottom; ++y) {
        if (y + 1 < rect.bottom) {
            // Row y + 1 is fetched before row y is written, so each combination sees source pixels
            // and not results, although both go to the same plane.
            status = TmmGetPlaneRect(next + 1, y + 1, rect.left, 1, width);
            if (status < 0)
                return status;
            PadRow(next, width, edgeValue, prepareRow);
        } else if (constant) {
            // Built afresh, since this buffer last held an older row.
            ConstantRow(next, width, edgeValue, prepareRow);
        } else {
            std::memcpy(next, current, padded);
        }
        combineRows(output, previous, current, next, width);
        status = TmmPutPlaneRect(output, y, rect.left, 1, width);
        if (status < 0)
            return status;
        const int written = y - rect.top + 1;
        // Reports after rows 1, 33, 65 and so on; at height 200 the second report is 33 * 100 /
        // 200 = 16 percent.
        if (written % 32 == 1) {
            status = UpdateProgress(kProgressUpdateCancellable, static_cast<int16_t>(written * 100 / height));
            if (status != 0)
                return status;
        }
        // Only pointers move: the oldest buffer becomes the target of the next fetch.
        uint8_t* spare = previous;
        previous = current;
        current = next;
        next = spare;
    }
    return 0;
}

} // namespace

int16_t RunNeighbourhoodFilter(int16_t planeHandle, const ShortRect& rect, uint8_t edgeValue,
                               NeighbourhoodPrepareRow prepareRow, NeighbourhoodCombineRows combineRows)
{
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // An empty rectangle counts as success, without any progress calls.
    if (width <= 0 || height <= 0)
        return 0;
    UpdateProgress(kProgressBegin, 0);
    // Three padded rows and the output row, counted in 32 bits.
    const uint32_t bytes = 3u * (static_cast<uint32_t>(width) + 2) + static_cast<uint32_t>(width);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    auto* block = memory != nullptr ? static_cast<uint8_t*>(GlobalLock(memory)) : nullptr;
    // Stays the answer when the allocation or the lock fails.
    int16_t status = kStatusOutOfMemory;
    if (block != nullptr)
        status = FilterRows(block, planeHandle, rect, edgeValue, prepareRow, combineRows);
    UpdateProgress(kProgressEnd, 0);
    if (block != nullptr)
        GlobalUnlock(memory);
    if (memory != nullptr)
        GlobalFree(memory);
    return status;
}
