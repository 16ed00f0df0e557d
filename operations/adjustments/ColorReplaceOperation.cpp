#include "operations/adjustments/ColorReplaceOperation.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "imaging/image/ImageDescriptor.h"
#include "model/ImageToolCalls.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"

namespace {

ColorReplaceMaker g_colorReplaceMaker = nullptr;

constexpr int16_t kReplaceTileSize = 66;
constexpr int16_t kFourChannelReplaceTileSize = 33;

} // namespace

ColorReplaceOperation::ColorReplaceOperation()
{
    flags |= kOperationAllChannelsAtOnce;
    progressTextId = 5326;
}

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

int16_t ColorReplaceOperation::OptionsDialog()
{
    ShowEngineMessage("Color Replace Dialog Goes Here");
    return kOperationNotRun;
}

int16_t ColorReplaceOperation::Prepare()
{
    if (tolerance_ < 0 || tolerance_ > 255)
        return kOperationNotRun;
    // The plane about to be prepared decides the tile, not the last run.
    const bool four = destPlane != nullptr && ProcessedImageType(destPlane->type) == kImageTypeFourChannel;
    tileSize = four ? kFourChannelReplaceTileSize : kReplaceTileSize;
    return TiledOperation::Prepare();
}

int16_t ColorReplaceOperation::ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t*)
{
    const uint8_t held = destRegion.channelMask;
    const int maskBytes = (held & 0x80) ? 1 : 0;
    const int colourBytes = std::popcount(static_cast<unsigned>(held & 0x0F));
    if (colourBytes <= 0)
        return 0;
    const int stride = maskBytes + colourBytes;
    uint8_t from[4] = {}, to[4] = {};
    if (colourBytes == 4) {
        // CMYK pixels are matched and painted with the CMYK colours.
        std::memcpy(from, GetForegroundCmyk(), 4);
        std::memcpy(to, GetBackgroundCmyk(), 4);
    } else if (colourBytes == 3) {
        std::memcpy(from, GetForegroundColor(), 4);
        std::memcpy(to, GetBackgroundColor(), 4);
    } else {
        // One byte a pixel: the colours as this image's pixel values (the
        // grey level, or the nearest palette entry).
        from[0] = static_cast<uint8_t>(GetPaintColorForImage(destImage, 0, 1));
        to[0] = static_cast<uint8_t>(GetPaintColorForImage(destImage, 0, 0));
    }
    int low[4], high[4];
    for (int i = 0; i < 4; ++i) {
        low[i] = std::max(from[i] - tolerance_, 0);
        high[i] = std::min(from[i] + tolerance_, 255);
    }
    const size_t count = static_cast<size_t>(std::max(tile.right - tile.left, 0)) * std::max(tile.bottom - tile.top, 0);
    uint8_t* pixel = destination + maskBytes;
    for (size_t n = 0; n < count; ++n, pixel += stride) {
        bool inside = true;
        for (int i = 0; i < colourBytes && inside; ++i)
            inside = pixel[i] >= low[i] && pixel[i] <= high[i];
        if (inside)
            std::memcpy(pixel, to, static_cast<size_t>(colourBytes));
    }
    return 0;
}

void SetColorReplaceMaker(ColorReplaceMaker maker) { g_colorReplaceMaker = maker; }

ImageOperation* MakeColorReplaceOperation()
{
    if (g_colorReplaceMaker != nullptr)
        return g_colorReplaceMaker();
    return new (std::nothrow) ColorReplaceOperation;
}
