/*
 * Runs two tile-by-tile operations: one writes a constant colour over the pixels, the other turns
 * them into a brown-toned grey. In both, Prepare settles the tile and channel layout through
 * TiledOperation::Prepare, and ApplyToTile then relies on it. The region's channel mask describes
 * a pixel in the buffer: bit 0x80 stands for a leading mask byte, which neither operation writes,
 * and the low bits for colour channels.
 */
#include "operations/adjustments/ColorFillOperation.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/convert/ColorModelRows.h"
#include "services/EngineServices.h"

namespace {

constexpr int16_t kFillTileSize = 64;
constexpr int16_t kFourByteFillTileSize = 32;

// A rectangle with its edges reversed counts as empty instead of giving a huge unsigned number.
size_t TilePixels(const ShortRect& tile)
{
    return static_cast<size_t>(std::max(tile.right - tile.left, 0)) * std::max(tile.bottom - tile.top, 0);
}

} // namespace

// ---- Fill -------------------------------------------------------------------------------

ColorFillOperation::ColorFillOperation()
{
    flags |= kOperationAllChannelsAtOnce;
    progressTextId = 5230;
}

void ColorFillOperation::SetParameters(const void* block)
{
    if (block == nullptr) {
        flags |= kOperationShowDialogNow;
        return;
    }
    ColorFillParameters parameters;
    // The values are copied into the operation, so the caller's block need not outlive this call.
    std::memcpy(&parameters, block, sizeof parameters);
    fillChannels = parameters.channels;
    std::memcpy(fillColor, parameters.value, sizeof fillColor);
    // Clears the request that an earlier call with a null block may have left.
    flags = static_cast<uint16_t>(flags & ~kOperationShowDialogNow);
}

int16_t ColorFillOperation::OptionsDialog()
{
    ShowEngineMessage("Color Fill Dialog Goes Here");
    return kOperationNotRun;
}

int16_t ColorFillOperation::Prepare()
{
    // The tile side decides the size of the buffers the preparation opens,
    // so it is fixed before them.
    tileSize = fillChannels == 4 ? kFourByteFillTileSize : kFillTileSize;
    if (const int16_t status = TiledOperation::Prepare(); status != 0)
        return status;
    if (fillChannels == 4)
        std::memcpy(fillCmyk, fillColor, 4);
    else if (fillChannels == 3)
        std::memcpy(fillRgb, fillColor, 3);
    else
        fillByte = fillColor[0];
    // Has to follow the base preparation, which sets up the requests changed here. Both are
    // narrowed alike so that their pixels keep one layout, and bit 0x80 is kept: channel 2 turns
    // 0x87 into 0x82.
    if (onlyChannel_ != 0 && imageType >= 3 && (planeMask & onlyChannel_) != 0) {
        for (RegionRequest* request : {&sourceRegion, &destRegion})
            request->channelMask = static_cast<uint8_t>(onlyChannel_ | (request->channelMask & 0x80));
    }
    return 0;
}

int16_t ColorFillOperation::ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t*)
{
    const uint8_t held = destRegion.channelMask;
    // The stride follows from the mask: 0x87 gives one mask byte and three colours, so 4; 0x82
    // gives 2.
    const int maskBytes = (held & 0x80) ? 1 : 0;
    const int colourBytes = std::popcount(static_cast<unsigned>(held & 0x0F));
    const int stride = maskBytes + colourBytes;
    const uint8_t* value = fillChannels == 4 ? fillCmyk : (fillChannels == 3 ? fillRgb : &fillByte);
    // Never wider than the colour bytes held, or the copy would run into the next pixel's mask
    // byte.
    const int width = std::min<int>(fillChannels == 4 ? 4 : (fillChannels == 3 ? 3 : 1), colourBytes);
    if (width <= 0)
        return 0;
    const size_t count = TilePixels(tile);
    uint8_t* pixel = destination + maskBytes;
    for (size_t i = 0; i < count; ++i, pixel += stride)
        std::memcpy(pixel, value, static_cast<size_t>(width));
    return 0;
}

// ---- Brown tone -------------------------------------------------------------------------

BrownToneOperation::BrownToneOperation()
{
    flags = static_cast<uint16_t>((flags | kOperationAllChannelsAtOnce) & ~kOperationHasDialog);
    progressTextId = 5227;
}

int16_t BrownToneOperation::Prepare()
{
    // Only 24-bit RGB and 32-bit four-channel planes are toned. They are
    // told apart before the preparation saves an undo state, so a refused
    // run leaves no empty undo step behind.
    if (destPlane != nullptr) {
        const int16_t type = ProcessedImageType(destPlane->type);
        const bool rgb = type == 3 && destPlane->depth > 8 && destPlane->depth != 32;
        const bool four = type == 4 && destPlane->depth == 32;
        if (!rgb && !four) {
            // Refusing still goes through Finish, here and after the preparation.
            Finish();
            return kOperationNotRun;
        }
    }
    if (const int16_t status = TiledOperation::Prepare(); status != 0)
        return status;
    // Toning mixes the channels, so the mask byte and every colour channel must be present: 0x87
    // for three colours, 0x8F for four.
    if ((imageType == 3 && planeMask == 0x87) || (imageType == 4 && planeMask == 0x8F))
        return 0;
    Finish();
    return kOperationNotRun;
}

int16_t BrownToneOperation::ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t*)
{
    const int maskBytes = (destRegion.channelMask & 0x80) ? 1 : 0;
    const bool four = imageType == 4;
    const int stride = maskBytes + (four ? 4 : 3);
    const int count = static_cast<int>(TilePixels(tile));
    uint8_t* first = destination + maskBytes;
    // Converted in place with the stride unchanged; the RGB values take the first three of the
    // four ink bytes, and the loop below can treat both layouts alike.
    if (four)
        ConvertCmykPixelsToRgb(first, stride, first, stride, count);
    for (int i = 0; i < count; ++i) {
        uint8_t* p = first + static_cast<size_t>(i) * stride;
        // Each result is a share of the mean: 200, 100, 60 average 120 and become 120, 60, 30. The
        // mean must be taken before the first byte is overwritten.
        const int g = (p[0] + p[1] + p[2]) / 3;
        p[0] = static_cast<uint8_t>(g);
        p[1] = static_cast<uint8_t>(g / 2);
        p[2] = static_cast<uint8_t>(g / 4);
    }
    if (four)
        ConvertRgbPixelsToCmyk(first, stride, first, stride, count);
    return 0;
}
