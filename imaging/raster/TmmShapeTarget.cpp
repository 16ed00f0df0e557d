#include "imaging/raster/TmmShapeTarget.h"

#include "imaging/tmm/Tmm.h"

TmmShapeTarget::TmmShapeTarget(int16_t handle, int16_t imageType, uint16_t xResolution)
    : handle_(handle), type_(imageType), xResolution_(xResolution)
{
    if (const TmmImageRecord* record = TmmGetImageRecord(handle)) {
        width_ = record->columns;
        height_ = record->rows;
        channelBits_ = record->planeBits & kTmmChannelBits;
        channels_ = record->BytesPerPixel();
    }
}

int16_t TmmShapeTarget::Select(int channel)
{
    const int16_t handle =
        channel == kShapeMaskChannel ? static_cast<int16_t>((handle_ & ~7) + kTmmMaskPlaneIndex) : handle_;
    const int16_t status = TmmSelectImage(handle);
    return status < 0 ? status : 0;
}

int16_t TmmShapeTarget::GetChannelRect(int channel, uint8_t* buffer, int row, int column, int rows, int columns)
{
    if (rows <= 0 || columns <= 0)
        return -1;
    if (int16_t status = Select(channel); status < 0)
        return status;
    if (channel == kShapeMaskChannel)
        return TmmGetPlaneRect8(buffer, row, column, rows, columns, 1);
    if (channel < 0 || channel >= channels_)
        return -1;
    scratch_.resize(static_cast<size_t>(rows) * columns * channels_);
    const int16_t status = TmmGetPixelRect8(scratch_.data(), row, column, rows, columns, channelBits_);
    if (status < 0)
        return status;
    StridedCopy(buffer, scratch_.data() + channel, static_cast<size_t>(rows) * columns, 1,
                static_cast<size_t>(channels_));
    return 0;
}

int16_t TmmShapeTarget::PutChannelRect(int channel, const uint8_t* buffer, int row, int column, int rows,
                                       int columns)
{
    if (rows <= 0 || columns <= 0)
        return -1;
    if (int16_t status = Select(channel); status < 0)
        return status;
    if (channel == kShapeMaskChannel)
        return TmmPutPlaneRect8(buffer, row, column, rows, columns, 1);
    if (channel < 0 || channel >= channels_)
        return -1;
    scratch_.resize(static_cast<size_t>(rows) * columns * channels_);
    int16_t status = TmmGetPixelRect8(scratch_.data(), row, column, rows, columns, channelBits_);
    if (status < 0)
        return status;
    StridedCopy(scratch_.data() + channel, buffer, static_cast<size_t>(rows) * columns,
                static_cast<size_t>(channels_), 1);
    status = TmmPutPixelRect8(scratch_.data(), row, column, rows, columns, channelBits_);
    return status < 0 ? status : 0;
}
