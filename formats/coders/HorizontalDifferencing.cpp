#include "formats/coders/HorizontalDifferencing.h"

namespace {

int StrideFor(int samplesPerPixel)
{
    if (samplesPerPixel == 1)
        return 1;
    return samplesPerPixel == 4 ? 4 : 3;
}

} // namespace

void ApplyHorizontalDifferencing(BYTE* rows, int32_t rowBytes, int32_t rowCount, int samplesPerPixel)
{
    const int stride = StrideFor(samplesPerPixel);
    if (rowBytes <= stride || rowCount <= 0)
        return;
    for (int32_t r = 0; r < rowCount; ++r) {
        BYTE* row = rows + static_cast<size_t>(r) * static_cast<size_t>(rowBytes);
        for (int32_t i = rowBytes - 1; i >= stride; --i)
            row[i] = static_cast<BYTE>(row[i] - row[i - stride]);
    }
}

void UndoHorizontalDifferencing(BYTE* rows, int32_t rowBytes, int32_t rowCount, int samplesPerPixel)
{
    const int stride = StrideFor(samplesPerPixel);
    if (rowBytes <= stride || rowCount <= 0)
        return;
    for (int32_t r = 0; r < rowCount; ++r) {
        BYTE* row = rows + static_cast<size_t>(r) * static_cast<size_t>(rowBytes);
        for (int32_t i = stride; i < rowBytes; ++i)
            row[i] = static_cast<BYTE>(row[i] + row[i - stride]);
    }
}
