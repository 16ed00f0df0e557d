/*
 * Replaces each sample by its difference from the one a stride earlier, and back, modulo 256 and
 * with every row on its own. Applying reads untouched source rows, so it can work in blocks;
 * undoing needs the sums already restored to the left, so it goes byte by byte.
 */
#include "formats/coders/HorizontalDifferencing.h"

#include <cstring>

namespace {

int StrideFor(int samplesPerPixel)
{
    if (samplesPerPixel == 1)
        return 1;
    return samplesPerPixel == 4 ? 4 : 3;
}

} // namespace

void ApplyHorizontalDifferencing(const BYTE* rows, BYTE* differences, int32_t rowBytes, int32_t rowCount,
                                 int samplesPerPixel)
{
    const int32_t stride = StrideFor(samplesPerPixel);
    if (rowBytes <= 0 || rowCount <= 0)
        return;
    // A row shorter than one pixel is copied whole, and the loops below then do not run.
    const int32_t first = rowBytes < stride ? rowBytes : stride;
    for (int32_t r = 0; r < rowCount; ++r) {
        const BYTE* __restrict row = rows + static_cast<size_t>(r) * static_cast<size_t>(rowBytes);
        BYTE* __restrict out = differences + static_cast<size_t>(r) * static_cast<size_t>(rowBytes);
        for (int32_t i = 0; i < first; ++i)
            out[i] = row[i];
        // Sixteen samples at a time: each is its own lane, so the
        // differences of neighbouring pixels do not mix.
        using Lanes = BYTE __attribute__((vector_size(16)));
        int32_t i = stride;
        for (; i + 16 <= rowBytes; i += 16) {
            Lanes now, before;
            std::memcpy(&now, row + i, sizeof now);
            std::memcpy(&before, row + i - stride, sizeof before);
            now -= before;
            std::memcpy(out + i, &now, sizeof now);
        }
        // Differences wrap: 5 after 250 is stored as 11, and undoing gives 250 + 11 = 261, which
        // is 5 again.
        for (; i < rowBytes; ++i)
            out[i] = static_cast<BYTE>(row[i] - row[i - stride]);
    }
}

void UndoHorizontalDifferencing(BYTE* rows, int32_t rowBytes, int32_t rowCount, int samplesPerPixel)
{
    const int stride = StrideFor(samplesPerPixel);
    if (rowBytes <= stride || rowCount <= 0)
        return;
    for (int32_t r = 0; r < rowCount; ++r) {
        BYTE* row = rows + static_cast<size_t>(r) * static_cast<size_t>(rowBytes);
        // Must run left to right: with stride 1, 10, 2, 3 becomes 10, 12, 15.
        for (int32_t i = stride; i < rowBytes; ++i)
            row[i] = static_cast<BYTE>(row[i] + row[i - stride]);
    }
}
