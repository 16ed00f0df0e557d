/*
 * Shrinks a search rectangle to the set bytes of a plane's mask and stores the result as the
 * plane's selection. Scans from the top and from the bottom find the outer rows, and merging the
 * rows between them finds the columns. All reads go through one row buffer, so each read
 * overwrites the one before.
 */
#include "model/MaskBounds.h"

#include <memory>
#include <new>

#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"
#include "services/ProgressWindow.h"

namespace {

bool RowHasSetByte(const uint8_t* row, int count)
{
    for (int i = 0; i < count; ++i) {
        if (row[i] != 0)
            return true;
    }
    return false;
}

} // namespace

void ComputeMaskBounds(ImagePlaneDescriptor* plane, const ShortRect& search)
{
    // Stored first, so that the early returns and an empty mask leave this value behind.
    plane->selection = search;
    const int width = search.right - search.left;
    if (width <= 0 || search.bottom <= search.top)
        return;
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[static_cast<size_t>(width)]);
    // The trailing parentheses zero the array, which the merging of rows below relies on.
    std::unique_ptr<uint8_t[]> columns(new (std::nothrow) uint8_t[static_cast<size_t>(width)]());
    if (!row || !columns)
        return;
    UpdateProgress(kProgressBegin, 0);
    auto readRow = [&](int y) {
        return TmmSelectImage(MaskPlaneHandle(plane)) >= 0 &&
               TmmGetPlaneRect(row.get(), y, search.left, 1, width) >= 0;
    };
    // The first and last rows with a set byte, then every row between them
    // folded into one row whose set bytes give the columns.
    int top = -1;
    for (int y = search.top; y < search.bottom && top < 0; ++y) {
        if (readRow(y) && RowHasSetByte(row.get(), width))
            top = y;
    }
    if (top >= 0) {
        int bottom = top;
        for (int y = search.bottom - 1; y > top; --y) {
            if (readRow(y) && RowHasSetByte(row.get(), width)) {
                bottom = y;
                break;
            }
        }
        for (int y = top; y <= bottom; ++y) {
            if (!readRow(y))
                continue;
            for (int x = 0; x < width; ++x)
                columns[x] |= row[x];
        }
        int first = 0;
        while (first < width && columns[first] == 0)
            ++first;
        int last = width - 1;
        while (last > first && columns[last] == 0)
            --last;
        // Right and bottom lie one past the last set byte: with search.left 10, first 3 and last
        // 7, the columns run from 13 to 18.
        plane->selection = ShortRect(static_cast<int16_t>(search.left + first), static_cast<int16_t>(top),
                                     static_cast<int16_t>(search.left + last + 1), static_cast<int16_t>(bottom + 1));
    }
    UpdateProgress(kProgressEnd, 0);
}
