/*
 * Copies a scaled rectangle of a plane into a global memory block, row by row. Each destination
 * row picks one source line, reads it from tiled memory and then picks pixels from it, so a single
 * source line is held at a time. On success the caller owns the block.
 */
#include "operations/PreviewPixels.h"

#include <vector>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "imaging/tmm/Tmm.h"
#include "platform/win/Memory.h"

namespace {

// One bit for each byte of a pixel, in step with `bytes` below, which sizes the row buffer.
uint8_t ChannelsOf(int depth) { return depth == 24 ? 0x07 : (depth == 32 ? 0x0F : 0x01); }

} // namespace

HGLOBAL ReadPreviewPixels(const ImagePlaneDescriptor* plane, const ShortRect& source, const ShortRect& destination,
                          int /*convert*/)
{
    if (plane == nullptr || plane->tmmImage <= 0)
        return nullptr;
    const int sw = source.right - source.left, sh = source.bottom - source.top;
    const int dw = destination.right - destination.left, dh = destination.bottom - destination.top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || source.left < 0 || source.top < 0 ||
        source.right > plane->width || source.bottom > plane->height)
        return nullptr;
    const int bytes = plane->depth == 24 ? 3 : (plane->depth == 32 ? 4 : 1);
    const size_t rowBytes = static_cast<size_t>(dw) * bytes;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, rowBytes * static_cast<size_t>(dh));
    if (block == nullptr)
        return nullptr;
    auto* out = static_cast<uint8_t*>(GlobalLock(block));
    std::vector<uint8_t> row(static_cast<size_t>(sw) * bytes);
    // A failed lock becomes a negative status, which skips the loop and leads to the block being
    // freed.
    int16_t status = out != nullptr ? TmmSelectImage(plane->tmmImage) : -1;
    for (int y = 0; y < dh && status >= 0; ++y) {
        // Doubling finds the row's centre without fractions: 10 source rows into 4 pick 1, 3, 6
        // and 8. The 64-bit product cannot overflow.
        const int sy = source.top + static_cast<int>((int64_t{y} * 2 + 1) * sh / (int64_t{dh} * 2));
        status = TmmGetPixelRect(row.data(), sy, source.left, 1, sw, ChannelsOf(plane->depth));
        uint8_t* to = out + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < dw && status >= 0; ++x) {
            const int sx = static_cast<int>((int64_t{x} * 2 + 1) * sw / (int64_t{dw} * 2));
            for (int k = 0; k < bytes; ++k)
                to[static_cast<size_t>(x) * bytes + k] = row[static_cast<size_t>(sx) * bytes + k];
        }
    }
    if (out != nullptr)
        GlobalUnlock(block);
    if (status < 0) {
        GlobalFree(block);
        return nullptr;
    }
    return block;
}
