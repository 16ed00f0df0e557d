#include "operations/CallbackTileOperation.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "imaging/tmm/RegionBuffer.h"
#include "services/Geometry.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// The planes an operation reads of a plane: the selection mask alone for a
// mask plane, else the colour channels, with the mask byte when asked for.
uint8_t PlanesOf(const ImagePlaneDescriptor& plane, bool withMask)
{
    if (plane.planeMask == 0x80)
        return 0x80;
    const uint8_t channels = static_cast<uint8_t>(plane.planeMask & 0x0F);
    return withMask ? static_cast<uint8_t>(channels | 0x80) : channels;
}

} // namespace

CallbackTileOperation::CallbackTileOperation(bool allChannelsAtOnce, bool masked, TileCallback callback,
                                             bool separateSource, bool readDestination, bool noWriteBack)
    : tileCallback(callback)
{
    flags = static_cast<uint16_t>(flags & ~(kOperationHasDialog | kOperationAllChannelsAtOnce | kOperationMaskedWrite |
                                            kOperationWithMaskChannel | kOperationSeparateSource |
                                            kOperationReadDestination | kOperationNoWriteBack));
    if (allChannelsAtOnce)
        flags |= kOperationAllChannelsAtOnce;
    if (masked)
        flags |= kOperationMaskedWrite | kOperationWithMaskChannel;
    if (separateSource)
        flags |= kOperationSeparateSource;
    if (readDestination)
        flags |= kOperationReadDestination;
    if (noWriteBack)
        flags |= kOperationNoWriteBack;
}

int16_t CallbackTileOperation::RunOnPlanes(const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                                           const ImagePlaneDescriptor* destination, const ShortRect* destRect)
{
    if (destination == nullptr || tileCallback == nullptr)
        return 1;
    const bool separate = (flags & kOperationSeparateSource) != 0 && source != nullptr;
    const bool withMask = (flags & kOperationWithMaskChannel) != 0;
    const ShortRect work = destRect != nullptr ? *destRect : destination->selection;
    const ShortRect from = separate ? (sourceRect != nullptr ? *sourceRect : source->selection) : work;
    const int width = work.right - work.left;
    const int height = work.bottom - work.top;
    if (width <= 0 || height <= 0)
        return 0;
    const int side = std::max<int>(1, tileSize);
    const uint8_t destPlanes = PlanesOf(*destination, withMask);
    const int bpp = std::popcount(static_cast<unsigned>(destPlanes));
    const uint32_t bytes = static_cast<uint32_t>(side) * static_cast<uint32_t>(side) * static_cast<uint32_t>(bpp);

    uint8_t destLayout = RegionLayoutForDepth(destination->depth);
    if ((flags & kOperationMaskedWrite) && destination->planeMask != 0x80)
        destLayout |= kRegionMaskBlend;
    TmmRegionBuffer* sourceBuffer = separate ? OpenTmmRegionBuffer(source->tmmImage, bytes, RegionLayoutForDepth(source->depth)) : nullptr;
    TmmRegionBuffer* destBuffer =
        !separate || sourceBuffer != nullptr ? OpenTmmRegionBuffer(destination->tmmImage, bytes, destLayout) : nullptr;
    if (destBuffer == nullptr) {
        if (sourceBuffer != nullptr)
            CloseTmmRegionBuffer(sourceBuffer);
        return kStatusOutOfMemory;
    }
    if (separate)
        sourceBuffer->requestedPlanes = PlanesOf(*source, withMask);
    destBuffer->requestedPlanes = destPlanes;

    UpdateProgress(kProgressBegin, 0);
    int16_t status = 0;
    for (int top = work.top; top < work.bottom && status == 0; top += side) {
        const int bottom = std::min<int>(top + side, work.bottom);
        for (int left = work.left; left < work.right && status == 0; left += side) {
            const int right = std::min<int>(left + side, work.right);
            if (UpdateProgress(kProgressUpdateCancellable, static_cast<int16_t>(100 * (top - work.top) / height)) !=
                0) {
                status = kStatusAlreadyReported;
                break;
            }
            SetTmmRegionRect(destBuffer, left, top, right, bottom);
            if (flags & kOperationReadDestination)
                status = ReadTmmRegion(destBuffer);
            const uint8_t* sourcePixels = destBuffer->data;
            if (status == 0 && separate) {
                const int dx = from.left - work.left, dy = from.top - work.top;
                SetTmmRegionRect(sourceBuffer, left + dx, top + dy, right + dx, bottom + dy);
                status = ReadTmmRegion(sourceBuffer);
                sourcePixels = sourceBuffer->data;
            }
            if (status < 0)
                break;
            const ShortRect tile(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                                 static_cast<int16_t>(bottom));
            tileCallback(destBuffer->data, tile, sourcePixels);
            if (!(flags & kOperationNoWriteBack)) {
                SetTmmRegionRect(destBuffer, left, top, right, bottom);
                status = WriteTmmRegion(destBuffer);
            }
        }
    }
    UpdateProgress(kProgressEnd, 0);
    CloseTmmRegionBuffer(destBuffer);
    if (sourceBuffer != nullptr)
        CloseTmmRegionBuffer(sourceBuffer);
    return status < 0 ? status : 0;
}
