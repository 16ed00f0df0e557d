#include "operations/adjustments/ColorReplaceOperation.h"

#include <cstring>
#include <new>

namespace {
ColorReplaceMaker g_colorReplaceMaker = nullptr;
} // namespace

void ColorReplaceOperation::SetParameters(const void* block)
{
    if (block != nullptr)
        std::memcpy(&tolerance_, block, sizeof tolerance_);
}

void SetColorReplaceMaker(ColorReplaceMaker maker) { g_colorReplaceMaker = maker; }

ImageOperation* MakeColorReplaceOperation()
{
    if (g_colorReplaceMaker != nullptr)
        return g_colorReplaceMaker();
    return new (std::nothrow) ColorReplaceOperation;
}
