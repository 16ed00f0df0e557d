#include "operations/panels/PreviewPixels.h"

#include <cstring>
#include <new>
#include <vector>

#include "imaging/display/DisplayPath.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "platform/win/Memory.h"
#include "services/ProgressWindow.h"

int PreviewBytesPerPixel(const ImagePlaneDescriptor& plane)
{
    return plane.depth == 32 ? 4 : (plane.depth == 24 ? 3 : 1);
}

HGLOBAL ReadPreviewPixels(const ImagePlaneDescriptor* plane, const ShortRect& source, const ShortRect& destination,
                          int convert)
{
    if (plane == nullptr)
        return nullptr;
    const int sw = source.right - source.left, sh = source.bottom - source.top;
    const int dw = destination.right - destination.left, dh = destination.bottom - destination.top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || source.left < 0 || source.top < 0 ||
        source.right > plane->width || source.bottom > plane->height)
        return nullptr;
    const int out = PreviewBytesPerPixel(*plane);
    // Converted four-channel planes are read through the region buffer's
    // RGB view.
    const bool asRgb = out == 4 && convert != 0;
    const int in = asRgb ? 3 : out;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(dw) * dh * out);
    if (block == nullptr)
        return nullptr;
    auto* pixels = static_cast<uint8_t*>(GlobalLock(block));
    std::vector<uint8_t> row;
    std::vector<int> columns(static_cast<size_t>(dw));
    try {
        row.resize(static_cast<size_t>(sw) * in);
    } catch (const std::bad_alloc&) {
        GlobalUnlock(block);
        GlobalFree(block);
        return nullptr;
    }
    for (int x = 0; x < dw; ++x)
        columns[static_cast<size_t>(x)] = static_cast<int>(static_cast<int64_t>(x) * sw / dw);
    ScopedTmmRegionBuffer buffer(plane->tmmImage, static_cast<uint32_t>(sw) * in,
                                 asRgb ? kRegionRgbView : RegionLayoutForDepth(plane->depth));
    if (!buffer) {
        GlobalUnlock(block);
        GlobalFree(block);
        return nullptr;
    }
    buffer->requestedPlanes = static_cast<uint8_t>(out == 1 ? 0x01 : (out == 4 && !asRgb ? 0x0F : 0x07));
    const bool halve = convert != 0 && out == 1 && plane->type != 2;
    int lastRow = -1;
    for (int y = 0; y < dh; ++y) {
        const int sy = source.top + static_cast<int>(static_cast<int64_t>(y) * sh / dh);
        if (sy != lastRow) {
            SetTmmRegionRect(buffer.get(), source.left, sy, source.right, sy + 1);
            if (ReadTmmRegion(buffer.get()) < 0) {
                GlobalUnlock(block);
                GlobalFree(block);
                return nullptr;
            }
            std::memcpy(row.data(), buffer->data, row.size());
            lastRow = sy;
        }
        uint8_t* to = pixels + static_cast<size_t>(y) * dw * out;
        for (int x = 0; x < dw; ++x) {
            const uint8_t* from = row.data() + static_cast<size_t>(columns[static_cast<size_t>(x)]) * in;
            if (asRgb) {
                to[0] = 255;
                std::memcpy(to + 1, from, 3);
            } else if (out >= 3) {
                std::memcpy(to, from, static_cast<size_t>(out));
            } else {
                to[0] = halve ? static_cast<uint8_t>(from[0] >> 1) : from[0];
            }
            to += out;
        }
    }
    GlobalUnlock(block);
    return block;
}

HGLOBAL ReadPreviewPixelsQuietly(const ImagePlaneDescriptor* plane, const ShortRect& source,
                                 const ShortRect& destination)
{
    UpdateProgress(kProgressBegin, 0);
    SetProgressSuppressed(1);
    HGLOBAL pixels = ReadPreviewPixels(plane, source, destination, 1);
    SetProgressSuppressed(0);
    UpdateProgress(kProgressEnd, 0);
    return pixels;
}

void DisplayPreviewPixels(HWND window, const ImagePlaneDescriptor& plane, HGLOBAL pixels, int width, int rows, int x,
                          int y, const ShortRect& displayArea)
{
    if (pixels == nullptr || width <= 0 || rows <= 0)
        return;
    ImageWindowRecord record;
    record.window = window;
    record.clientRect = displayArea;
    record.image = GetActiveImage();
    record.zoomNumerator = record.zoomDenominator = 1;
    record.viewMask = kViewAllColorChannels;
    DisplayRows block;
    block.width = static_cast<uint16_t>(width);
    block.rows = static_cast<uint16_t>(rows);
    const int bytes = PreviewBytesPerPixel(plane);
    block.depth = static_cast<int16_t>(bytes * 8);
    block.rowBytes = width * bytes;
    block.pixels = static_cast<uint8_t*>(GlobalLock(pixels));
    if (bytes == 1) {
        const ImageDescriptorRecord* active = record.image;
        if (plane.type == kImageTypeIndexed && active != nullptr && active->type == kImageTypeIndexed)
            block.palette = &active->palette;
        else
            block.markedGrey = 1;
    }
    if (BeginImageDisplay(&record, &block, 0) == 0) {
        DisplayImageRows(&record, &block, x, y);
        EndImageDisplay(&record);
    }
    GlobalUnlock(pixels);
}
