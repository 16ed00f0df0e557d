#include "operations/adjustments/ColorReplaceOperation.h"

#include <cstring>
#include <new>

namespace {
ColorReplaceMaker g_colorReplaceMaker = nullptr;
} // namespace

void ColorReplaceOperation::SetParameters(const void* block)
{
    // A tolerance runs without asking; none asks for the options again.
    if (block == nullptr) {
        flags |= kOperationShowDialogNow;
        return;
    }
    std::memcpy(&tolerance_, block, sizeof tolerance_);
    flags = static_cast<uint16_t>(flags & ~kOperationShowDialogNow);
}

void SetColorReplaceMaker(ColorReplaceMaker maker) { g_colorReplaceMaker = maker; }

ImageOperation* MakeColorReplaceOperation()
{
    if (g_colorReplaceMaker != nullptr)
        return g_colorReplaceMaker();
    return new (std::nothrow) ColorReplaceOperation;
}
