/*
 * Runs an image operation over its rectangle in square tiles. Prepare sets the rectangle and the
 * first tile and must come before ExecuteMode0, which calls WalkTiles either once for the whole
 * area or once per channel within each band. WalkTiles reads, processes and normally writes back
 * each tile, and the first nonzero status ends the run.
 */
#include <algorithm>

#include "operations/ImageOperation.h"
#include "services/RuntimeRandom.h"
#include "services/Status.h"

namespace {

constexpr int16_t kDefaultTileSize = 64;

} // namespace

TiledOperation::TiledOperation()
{
    tileSize = kDefaultTileSize;
    executeMode = 0;
}

int16_t TiledOperation::Prepare()
{
    workRect = destRect;
    const int side = std::max<int>(tileSize, 1);
    // The first tile is cut to the rectangle: 150 x 40 with a side of 64 gives 64 x 40. No later
    // tile of this rectangle is larger.
    const ShortRect first(destRect.left, destRect.top,
                          static_cast<int16_t>(destRect.left + std::clamp(destRect.right - destRect.left, 0, side)),
                          static_cast<int16_t>(destRect.top + std::clamp(destRect.bottom - destRect.top, 0, side)));
    sourceRegion.rect = first;
    destRegion.rect = first;
    return ImageOperation::Prepare();
}

int16_t TiledOperation::WalkTiles()
{
    // A side of at least 1 keeps both loops moving when `tileSize` is zero or negative.
    const int side = std::max<int>(tileSize, 1);
    for (int top = workRect.top; top < workRect.bottom; top += side) {
        const int rowEnd = std::min<int>(top + side, workRect.bottom);
        for (int left = workRect.left; left < workRect.right; left += side) {
            if (IsCancelled())
                return kOperationUndone;
            const ShortRect tile(static_cast<int16_t>(left), static_cast<int16_t>(top),
                                 static_cast<int16_t>(std::min<int>(left + side, workRect.right)),
                                 static_cast<int16_t>(rowEnd));
            sourceRegion.rect = tile;
            destRegion.rect = tile;
            if (const int16_t status = ReadRegions(); status != 0)
                return status;
            if (const int16_t status = ApplyToTile(destPixels, tile, sourcePixels); status != 0)
                return status;
            if (!(flags & kOperationNoWriteBack)) {
                if (const int16_t status = WriteRegion(); status != 0)
                    return status;
            }
        }
        progressDone += rowEnd - top;
        StepProgress();
    }
    return 0;
}

int16_t TiledOperation::ExecuteMode0()
{
    int16_t status = 0;
    const bool channelPasses = imageType >= 3 && imageType <= 6 && !(flags & kOperationAllChannelsAtOnce) &&
                               (planeMask == 0x87 || planeMask == 0x8F);
    if (!channelPasses) {
        status = WalkTiles();
    } else {
        // One channel at a time, band by band, so that a band's tiles are
        // read once per channel while they are still in memory. Every pass
        // draws the same random numbers, whichever channel it works on.
        const ShortRect work = workRect, dest = destRect;
        // Four passes need both mask 0x8F and image type 4; the other cases that get here do the
        // three low channels.
        const int passes = planeMask == 0x8F && imageType == 4 ? 4 : 3;
        const int side = std::max<int>(tileSize, 1);
        // Bit 7 is carried over into each pass's mask, so 0x87 becomes 0x81, 0x82 and 0x84 in
        // turn.
        const uint8_t sourceMaskBit = sourceRegion.channelMask & 0x80;
        const uint8_t destMaskBit = destRegion.channelMask & 0x80;
        for (int top = work.top; top < work.bottom && status == 0; top += side) {
            const int bottom = std::min<int>(top + side, work.bottom);
            workRect.top = static_cast<int16_t>(top);
            workRect.bottom = static_cast<int16_t>(bottom);
            // The destination moves by the same offset as the band: with work from 10, dest from
            // 30 and a side of 64, the second band starts at 74 and 94.
            destRect.top = static_cast<int16_t>(dest.top + (top - work.top));
            destRect.bottom = static_cast<int16_t>(dest.top + (bottom - work.top));
            for (int pass = 0; pass < passes && status == 0; ++pass) {
                RuntimeSrand(1);
                const auto channel = static_cast<uint8_t>(1u << pass);
                // The source of a pass is the same channel as its destination.
                sourceRegion.channelMask = static_cast<uint8_t>(channel | sourceMaskBit);
                destRegion.channelMask = static_cast<uint8_t>(channel | destMaskBit);
                status = WalkTiles();
            }
        }
        // The bands narrowed both rectangles, so the full ones go back even after a failure.
        workRect = work;
        destRect = dest;
    }
    // WalkTiles reports a cancel as kOperationUndone; the caller gets the already-reported status
    // instead.
    if (status == kOperationUndone)
        status = kStatusAlreadyReported;
    if (status != 0)
        lastStatus = status;
    return status;
}
