/*
 * Moves one channel's rectangle at a time between a caller's unpadded buffer and an image in tiled
 * memory. Reads, and writes to the mask plane, first select a plane and then copy through that
 * selection, so nothing may select another plane between the two calls. Pixel writes select
 * nothing: they fill a temporary region buffer with the bytes, the plane and the rectangle, and
 * hand it to the region writer.
 */
#include "imaging/raster/TmmShapeTarget.h"

#include <cstring>

#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"

// Clearing the low three bits gives the slot's base handle, to which Select adds a plane index:
// 0x2B becomes 0x28. Without an image record the size stays 0 x 0 with one channel.
TmmShapeTarget::TmmShapeTarget(int16_t handle, int16_t imageType, uint16_t xResolution)
    : handle_(static_cast<int16_t>(handle & ~7)), type_(imageType), xResolution_(xResolution)
{
    if (const TmmImageRecord* record = TmmGetImageRecord(handle_)) {
        width_ = record->columns;
        height_ = record->rows;
        channels_ = record->BytesPerPixel();
    }
    TmmHoldImage(handle_);
}

TmmShapeTarget::~TmmShapeTarget() { TmmDropImageHold(handle_); }

int16_t TmmShapeTarget::Select(int channel)
{
    if (channel != kShapeMaskChannel && (channel < 0 || channel >= channels_))
        return -1;
    const int16_t plane = channel == kShapeMaskChannel ? kTmmMaskPlaneIndex : static_cast<int16_t>(channel);
    const int16_t status = TmmSelectImage(static_cast<int16_t>(handle_ + plane));
    // Positive answers become 0, so callers need to test only for a negative status.
    return status < 0 ? status : 0;
}

int16_t TmmShapeTarget::GetChannelRect(int channel, uint8_t* buffer, int row, int column, int rows, int columns)
{
    if (rows <= 0 || columns <= 0)
        return -1;
    if (int16_t status = Select(channel); status < 0)
        return status;
    return TmmGetPlaneRect8(buffer, row, column, rows, columns, 1);
}

int16_t TmmShapeTarget::PutChannelRect(int channel, const uint8_t* buffer, int row, int column, int rows,
                                       int columns)
{
    if (rows <= 0 || columns <= 0)
        return -1;
    if (channel == kShapeMaskChannel) {
        if (int16_t status = Select(channel); status < 0)
            return status;
        return TmmPutPlaneRect8(buffer, row, column, rows, columns, 1);
    }
    if (channel < 0 || channel >= channels_)
        return -1;
    const uint32_t bytes = static_cast<uint32_t>(rows) * static_cast<uint32_t>(columns);
    ScopedTmmRegionBuffer region(handle_, bytes, kRegionMaskBlend);
    if (!region)
        return kTmmCannotFree;
    // One bit per plane: channel 2 gives 4.
    region->requestedPlanes = static_cast<uint8_t>(1u << channel);
    region->left = static_cast<int16_t>(column);
    region->top = static_cast<int16_t>(row);
    // Right and bottom are exclusive: column 10 with 5 columns gives 15.
    region->right = static_cast<int16_t>(column + columns);
    region->bottom = static_cast<int16_t>(row + rows);
    region->rows = static_cast<int16_t>(rows);
    region->columns = static_cast<int16_t>(columns);
    std::memcpy(region->data, buffer, bytes);
    const int16_t status = WriteTmmRegion(region.get());
    return status < 0 ? status : 0;
}
