#include "operations/CallbackTileOperation.h"

namespace {

// The planes a descriptor asks for when it names fewer than its depth holds:
// 0x80 the selection mask alone, else the named channels (with the mask
// byte when the tiles carry it); 0 keeps the request as prepared.
uint8_t NarrowedPlanes(const ImagePlaneDescriptor* plane, uint8_t prepared)
{
    if (plane == nullptr)
        return 0;
    if (plane->planeMask == 0x80)
        return 0x80;
    const auto named = static_cast<uint8_t>(plane->planeMask & 0x0F);
    const auto held = static_cast<uint8_t>(prepared & 0x0F);
    if (named == 0 || named == held || (named & ~held) != 0)
        return 0;
    return static_cast<uint8_t>(named | (prepared & 0x80));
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

int16_t CallbackTileOperation::Prepare()
{
    if (const int16_t status = TiledOperation::Prepare(); status != 0)
        return status;
    // The buffers were sized for the wider request, so they hold the
    // narrower one too.
    if (const uint8_t planes = NarrowedPlanes(sourcePlane, sourceRegion.channelMask))
        sourceRegion.channelMask = planes;
    if (const uint8_t planes = NarrowedPlanes(destPlane, destRegion.channelMask)) {
        destRegion.channelMask = planes;
        // The selection mask itself is written as it is, not through itself.
        if (planes == 0x80)
            destRegion.layoutKind = static_cast<uint8_t>(destRegion.layoutKind & ~0x80);
    }
    return 0;
}

int16_t CallbackTileOperation::ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source)
{
    if (tileCallback != nullptr)
        tileCallback(destination, tile, source);
    return 0;
}
