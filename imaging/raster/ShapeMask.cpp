/*
 * Keeps the rasteriser's masks in tiled memory and moves their bytes to and from a small window.
 * Transfers select the mask's image first, and a window writes its changed bytes back at its old
 * place before it reads a new one.
 */
#include "imaging/raster/ShapeMask.h"

#include <algorithm>
#include <cstring>

#include "imaging/tmm/Tmm.h"

ShapeMaskImage::ShapeMaskImage(int width, int height, uint8_t fill)
{
    // Both sides are passed on as int16_t, so 32767 is the largest that fits; a refused size
    // leaves the handle at 0.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return;
    // One 8-bit channel: the tiles of 256 x 192 bytes that one page holds.
    // Unwritten tiles cost no page until a window or piece is put there.
    const int16_t handle = TmmCreateImage(static_cast<int16_t>(height), static_cast<int16_t>(width), fill, 0, 8,
                                          0x01);
    if (handle <= 0)
        return;
    handle_ = handle;
    width_ = width;
    height_ = height;
}

ShapeMaskImage::~ShapeMaskImage()
{
    if (handle_ > 0)
        TmmDeleteImage(handle_);
}

int16_t ShapeMaskImage::Get(uint8_t* buffer, int row, int column, int rows, int columns) const
{
    if (handle_ <= 0)
        return kTmmInvalidHandle;
    const int16_t status = TmmSelectImage(handle_);
    return status < 0 ? status : TmmGetPlaneRect8(buffer, row, column, rows, columns, 1);
}

int16_t ShapeMaskImage::Put(const uint8_t* buffer, int row, int column, int rows, int columns)
{
    if (handle_ <= 0)
        return kTmmInvalidHandle;
    const int16_t status = TmmSelectImage(handle_);
    return status < 0 ? status : TmmPutPlaneRect8(buffer, row, column, rows, columns, 1);
}

void ShapeMaskWindow::Flush()
{
    if (dirty_ && width_ > 0 && height_ > 0)
        mask_.Put(bytes_, top_, left_, height_, width_);
    dirty_ = false;
}

void ShapeMaskWindow::MoveTo(int left, int top, int width, int height)
{
    // Must run before the fields change, because the write-back uses the old position and size.
    Flush();
    left_ = left;
    top_ = top;
    width_ = std::clamp(width, 0, kSide);
    height_ = std::clamp(height, 0, kSide);
    if (width_ == 0 || height_ == 0)
        return;
    if (mask_.Get(bytes_, top_, left_, height_, width_) != 0)
        std::memset(bytes_, 0, sizeof bytes_);
}

void ShapeMaskWindow::MoveAround(int x, int y)
{
    // In a mask 120 wide, x = 100 gives left 68 and a width of 52.
    const int left = x <= 32 ? 0 : x - 32;
    const int top = y <= 32 ? 0 : y - 32;
    MoveTo(left, top, std::min(mask_.Width() - left, kSide), std::min(mask_.Height() - top, kSide));
}
