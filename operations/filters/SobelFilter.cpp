/*
 * Replaces each sample with the strength of the edge through it: the absolute horizontal and
 * vertical differences over its 3 x 3 neighbourhood are added, multiplied by the gain and capped
 * at 255. SetParameters or the derived class's constructor supplies the gain, and ApplyToTile
 * passes it to the row routine for each tile.
 */
#include "operations/filters/SobelFilter.h"

#include <cstring>

#include "services/EngineServices.h"

void SobelMagnitudeRows(uint8_t* destination, int width, int rows, const uint8_t* source, unsigned gain)
{
    // Source rows carry one neighbour at each end, while destination rows are packed at `width`
    // bytes.
    const size_t stride = static_cast<size_t>(width) + 2;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* above = source + static_cast<size_t>(y) * stride;
        const uint8_t* row = above + stride;
        const uint8_t* below = row + stride;
        uint8_t* out = destination + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const int gx = 2 * (row[x + 2] - row[x]) + (above[x + 2] - above[x]) + (below[x + 2] - below[x]);
            const int gy = 2 * (below[x + 1] - above[x + 1]) + (below[x] - above[x]) + (below[x + 2] - above[x + 2]);
            // A vertical step from 0 to 10 gives gx = 20 + 10 + 10 = 40 and gy = 0, so 40 at gain
            // 1; a step to 100 gives 400, stored as 255. Flat areas give 0.
            const unsigned magnitude = static_cast<unsigned>((gx < 0 ? -gx : gx) + (gy < 0 ? -gy : gy)) * gain;
            out[x] = static_cast<uint8_t>(magnitude > 255 ? 255 : magnitude);
        }
    }
}

SobelFilter::SobelFilter()
{
    progressTextId = 5221;
    // The differences are taken between adjacent bytes, which must belong to the same channel.
    flags = static_cast<uint16_t>(flags & ~kOperationAllChannelsAtOnce);
    anyRectangleSize_ = true;
}

void SobelFilter::SetParameters(const void* block)
{
    if (block == nullptr) {
        flags |= kOperationShowDialogNow;
        return;
    }
    SobelBlock values;
    std::memcpy(&values, block, sizeof values);
    highThreshold = values.highThreshold;
    lowThreshold = values.lowThreshold;
    gain = values.gain;
    // Bit 0 alone decides; the other bits of the word are ignored.
    magnitudeMode = (values.modeWord & 1) != 0;
    flags = static_cast<uint16_t>(flags & ~kOperationShowDialogNow);
}

int16_t SobelFilter::OptionsDialog()
{
    ShowEngineMessage("Sobel Dialog Goes Here");
    return kOperationNotRun;
}

int16_t SobelFilter::Prepare()
{
    kernelSize = 3;
    return KernelFilterOperation::Prepare();
}

int16_t SobelFilter::ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source)
{
    // Only the magnitude mode exists; every caller selects it.
    SobelMagnitudeRows(destination, tile.right - tile.left, tile.bottom - tile.top, source, gain);
    return 0;
}

// Presets the values a block would otherwise bring and clears both dialog flags, so it can run
// without SetParameters.
SobelEdgesFilter::SobelEdgesFilter()
{
    progressTextId = 5331;
    highThreshold = 1;
    lowThreshold = 1;
    gain = 1;
    magnitudeMode = true;
    flags = static_cast<uint16_t>(flags & ~(kOperationHasDialog | kOperationShowDialogNow));
}
