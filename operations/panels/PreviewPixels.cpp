/*
 * Reads part of a plane, scaled, into a packed block of pixels and draws such a block in a window.
 * ReadPreviewPixelsInto checks the request, sets up g_target and starts the pixel transfer, which
 * hands its rows to AppendPreviewRows; that callback converts them and adds them to the block.
 * ReadPreviewPixels allocates the block around this, and ReadPreviewPixelsQuietly also holds back
 * the progress display. DisplayPreviewPixels relies on the same bytes per pixel and the same
 * halved grey values, so reading and drawing must change together.
 */
#include "operations/panels/PreviewPixels.h"

#include <cstring>
#include <new>
#include <vector>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/convert/PixelTransfer.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/ReductionPalette.h"
#include "platform/win/Memory.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

int PreviewBytesPerPixel(const ImagePlaneDescriptor& plane)
{
    return plane.depth == 32 ? 4 : (plane.depth == 24 ? 3 : 1);
}

namespace {

// The block the running read appends to; one transfer runs at a time.
struct PreviewTarget {
    uint8_t* block = nullptr;
    size_t size = 0;
    // Bytes written so far, which is also where the next rows go; it does not pass size.
    size_t used = 0;
    int convert = 0;
    int type = 0;
    int bytes = 1;
};
// The callback receives only the region buffer, so the state of the read is kept here. It is set
// just before the transfer and cleared right after.
PreviewTarget g_target;

// The pixel transfer's answer when the callback's rows were the last it
// wanted; the read counts it as done.
constexpr int16_t kTransferStoppedEarly = -30584;

// Appends the delivered rows to the block in the form the plane asks for.
int AppendPreviewRows(TmmRegionBuffer* buffer)
{
    PreviewTarget& t = g_target;
    const size_t count = static_cast<size_t>(buffer->rows) * static_cast<size_t>(buffer->columns);
    const size_t bytes = count * static_cast<size_t>(t.bytes);
    if (count == 0)
        return 1;
    // Comparing with the space left avoids a sum that could overflow. Rows that do not fit are
    // refused whole, before anything is written.
    if (t.block == nullptr || bytes > t.size - t.used)
        return -1;
    const uint8_t* from = buffer->data;
    uint8_t* to = t.block + t.used;
    if (t.convert != 0 && t.type == kImageTypeFourChannel) {
        // Byte 0 keeps the block's 255; the inks become red, green, blue.
        ConvertCmykPixelsToRgb(from, 4, to + 1, 4, static_cast<int>(count));
    } else if (t.convert != 0 && t.type == kImageTypeGrey) {
        // 255 becomes 127 and 128 becomes 64, the levels that markedGrey announces when the block
        // is drawn.
        for (size_t i = 0; i < count; ++i)
            to[i] = static_cast<uint8_t>(from[i] >> 1);
    } else {
        std::memcpy(to, from, bytes);
    }
    t.used += bytes;
    return 1;
}

} // namespace

int16_t ReadPreviewPixelsInto(HGLOBAL block, const ImagePlaneDescriptor* plane, const ShortRect& source,
                              const ShortRect& destination, int convert)
{
    if (plane == nullptr || block == nullptr)
        return kStatusOutOfMemory;
    const int sw = source.right - source.left, sh = source.bottom - source.top;
    const int dw = destination.right - destination.left, dh = destination.bottom - destination.top;
    // The source must lie wholly inside the plane, while only the size of the destination counts,
    // not its position. These checks come before the progress display begins, so an early return
    // leaves none open.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || source.left < 0 || source.top < 0 ||
        source.right > plane->width || source.bottom > plane->height || plane->tmmImage <= 0)
        return kStatusOutOfMemory;
    const size_t size = static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4;
    if (GlobalSize(block) < size)
        return kStatusOutOfMemory;

    UpdateProgress(kProgressBegin, 0);
    // The target keeps the plane's type at 32, 24 or 8 bits.
    ImagePlaneDescriptor target;
    target.type = plane->type;
    // The depth, the channel mask and PreviewBytesPerPixel must agree: 32 bits with four channels,
    // 24 with three, anything else with one byte. Otherwise the callback would count the wrong
    // number of bytes.
    target.depth = static_cast<int16_t>(plane->depth == 32 ? 32 : (plane->depth == 24 ? 24 : 8));
    const uint8_t channels = plane->depth == 32 ? 0x0F : (plane->depth == 24 ? 0x07 : 0x01);
    target.planeMask = channels;
    target.width = static_cast<int16_t>(dw);
    target.height = static_cast<int16_t>(dh);
    target.rowBytes = (int32_t{target.depth} * dw + 7) / 8;
    target.xResolution = plane->xResolution;
    target.yResolution = plane->yResolution;

    auto* pixels = static_cast<uint8_t*>(GlobalLock(block));
    int16_t status = kStatusOutOfMemory;
    if (pixels != nullptr) {
        // This supplies byte 0 of each converted CMYK pixel, and pixels the transfer does not
        // deliver stay at 255.
        std::memset(pixels, 255, size);
        g_target = PreviewTarget{pixels, size, 0, convert, plane->type, PreviewBytesPerPixel(*plane)};
        status = TransferPixels(plane, &source, &target, 0, channels, 0, AppendPreviewRows,
                                const_cast<uint8_t*>(GetReductionInverseMap()), nullptr, GetReductionPalette());
        // The pointer is dropped before the block is unlocked, since a moveable block may change
        // its address afterwards.
        g_target = PreviewTarget{};
        GlobalUnlock(block);
    }
    if (status == kTransferStoppedEarly)
        status = 0;
    UpdateProgress(kProgressEnd, 0);
    return status < 0 ? status : 0;
}

HGLOBAL ReadPreviewPixels(const ImagePlaneDescriptor* plane, const ShortRect& source, const ShortRect& destination,
                          int convert)
{
    const int dw = destination.right - destination.left, dh = destination.bottom - destination.top;
    if (plane == nullptr || dw <= 0 || dh <= 0)
        return nullptr;
    // Four bytes a pixel are reserved for any depth, as ReadPreviewPixelsInto demands: 100 x 50
    // takes 20000 bytes, though a grey plane fills only 5000. The caller owns the block and
    // releases it with GlobalFree.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4);
    if (block == nullptr)
        return nullptr;
    if (ReadPreviewPixelsInto(block, plane, source, destination, convert) != 0) {
        GlobalFree(block);
        return nullptr;
    }
    return block;
}

HGLOBAL ReadPreviewPixelsQuietly(const ImagePlaneDescriptor* plane, const ShortRect& source,
                                 const ShortRect& destination)
{
    UpdateProgress(kProgressBegin, 0);
    // Suppression starts after the outer begin and ends before the outer end, so only the inner
    // read's own begin and end fall within it. It is lifted after a failed read too.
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
    // The pixels already have their final size, so they are shown one to one.
    record.zoomNumerator = record.zoomDenominator = 1;
    record.viewMask = kViewAllColorChannels;
    DisplayRows block;
    block.width = static_cast<uint16_t>(width);
    block.rows = static_cast<uint16_t>(rows);
    const int bytes = PreviewBytesPerPixel(plane);
    block.depth = static_cast<int16_t>(bytes * 8);
    // The transfer's pixels were appended without gaps, so a row has no padding: 50 pixels of 3
    // bytes take 150.
    block.rowBytes = width * bytes;
    block.pixels = static_cast<uint8_t*>(GlobalLock(pixels));
    if (bytes == 1) {
        // Only a grey plane's values come halved; the others are shown as
        // the grey values they are, unless the active image lends them its
        // palette.
        const ImageDescriptorRecord* active = record.image;
        // The palette is borrowed from the active image by address, and there may be no active
        // image, hence the null test.
        if (plane.type == kImageTypeIndexed && active != nullptr && active->type == kImageTypeIndexed)
            block.palette = &active->palette;
        else if (plane.type == kImageTypeGrey)
            block.markedGrey = 1;
    }
    // The display is ended only if it began, but the block is unlocked either way. It is not
    // freed, so the caller can draw it again.
    if (BeginImageDisplay(&record, &block, 0) == 0) {
        DisplayImageRows(&record, &block, x, y);
        EndImageDisplay(&record);
    }
    GlobalUnlock(pixels);
}
