#include "operations/SeparableFilter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/RegionBuffer.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

int g_bytesPerPixel = 1;

// The region buffers' mode for the plane's depth: four-channel pixels,
// three-channel pixels, or single bytes.
uint8_t BufferModeForDepth(int depth)
{
    if (depth >= 32)
        return kRegionFourChannelHook;
    if (depth >= 24)
        return kRegionRgbView;
    return kRegionStoredLayout;
}

void SetRect(TmmRegionBuffer* buffer, int left, int top, int right, int bottom)
{
    buffer->left = static_cast<int16_t>(left);
    buffer->top = static_cast<int16_t>(top);
    buffer->right = static_cast<int16_t>(right);
    buffer->bottom = static_cast<int16_t>(bottom);
    buffer->rows = static_cast<int16_t>(bottom - top);
    buffer->columns = static_cast<int16_t>(right - left);
}

// Copies the first pixel into the `before` slots ahead of it and the last
// into the `after` slots behind the `count` pixels.
void ReplicateEnds(uint8_t* centre, int count, int before, int after, int bpp)
{
    for (int i = 1; i <= before; ++i)
        std::memcpy(centre - i * bpp, centre, static_cast<size_t>(bpp));
    const uint8_t* last = centre + (count - 1) * bpp;
    for (int i = 1; i <= after; ++i)
        std::memcpy(centre + (count - 1 + i) * bpp, last, static_cast<size_t>(bpp));
}

// One pass over the lines of the rectangle: rows when `columns` is false.
// Each line is read through the output buffer, padded in the scratch line,
// filtered into the output buffer and written back.
int16_t RunPass(TmmRegionBuffer* line, TmmRegionBuffer* output, const ShortRect& rect, bool columns, int before,
                int after, SeparableRowFunction rowFunction, int16_t progressBase)
{
    const int bpp = g_bytesPerPixel;
    const int lines = columns ? rect.right - rect.left : rect.bottom - rect.top;
    const int length = columns ? rect.bottom - rect.top : rect.right - rect.left;
    uint8_t* centre = line->data + static_cast<size_t>(before) * bpp;
    for (int k = 0; k < lines; ++k) {
        if (columns)
            SetRect(output, rect.left + k, rect.top, rect.left + k + 1, rect.bottom);
        else
            SetRect(output, rect.left, rect.top + k, rect.right, rect.top + k + 1);
        int16_t status = ReadTmmRegion(output);
        if (status < 0)
            return status;
        std::memcpy(centre, output->data, static_cast<size_t>(length) * bpp);
        ReplicateEnds(centre, length, before, after, bpp);
        rowFunction(output->data, centre, length);
        if (columns)
            SetRect(output, rect.left + k, rect.top, rect.left + k + 1, rect.bottom);
        else
            SetRect(output, rect.left, rect.top + k, rect.right, rect.top + k + 1);
        status = WriteTmmRegion(output);
        if (status < 0)
            return status;
        const int16_t progress = static_cast<int16_t>(progressBase + 50 * k / lines);
        status = UpdateProgress(kProgressUpdateCancellable, progress);
        if (status != 0)
            return status;
    }
    return 0;
}

} // namespace

uint8_t FilterLayoutPlanes(uint16_t layout)
{
    if (layout == kMaskLayout)
        return static_cast<uint8_t>(kMaskLayout);
    return static_cast<uint8_t>(layout & 0x7F);
}

int FilterLayoutBytesPerPixel(uint16_t layout)
{
    return std::popcount(static_cast<unsigned>(FilterLayoutPlanes(layout)));
}

int FilterBytesPerPixel() { return g_bytesPerPixel; }

int16_t RunSeparableFilter(const ImagePlaneDescriptor* plane, uint16_t layout, const ShortRect& rect,
                           int leftMargin, int rightMargin, int topMargin, int bottomMargin,
                           SeparableRowFunction rowFunction)
{
    UpdateProgress(kProgressBegin, 0);
    const uint8_t planes = FilterLayoutPlanes(layout);
    g_bytesPerPixel = std::max(1, FilterLayoutBytesPerPixel(layout));
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0 || planes == 0) {
        UpdateProgress(kProgressEnd, 0);
        return 0;
    }
    // The longest padded line in 32 bits: a plane side of 32767 with a
    // margin of 64 on either side would wrap a 16-bit count.
    const int32_t longest = std::max(width + leftMargin + rightMargin, height + topMargin + bottomMargin);
    const uint32_t bytes = 4u * static_cast<uint32_t>(longest);

    const uint8_t mode = BufferModeForDepth(plane->depth);
    const bool mask = layout == kMaskLayout;
    TmmRegionBuffer* line = OpenTmmRegionBuffer(plane->tmmImage, bytes, mode);
    TmmRegionBuffer* output =
        line != nullptr
            ? OpenTmmRegionBuffer(plane->tmmImage, bytes, static_cast<uint8_t>(mask ? mode : mode | kRegionMaskBlend))
            : nullptr;
    int16_t status = 0;
    if (line == nullptr || output == nullptr) {
        status = kStatusOutOfMemory;
    } else {
        line->requestedPlanes = planes;
        output->requestedPlanes = planes;
        // The fill byte of the output buffer: nothing around a mask, opaque
        // white around pixels.
        output->reserved0 = mask ? 0 : 255;
        TmmSelectImage(PlaneHandleFromMask(plane, planes));
        status = RunPass(line, output, rect, false, leftMargin, rightMargin, rowFunction, 0);
        if (status == 0)
            status = RunPass(line, output, rect, true, topMargin, bottomMargin, rowFunction, 50);
    }
    UpdateProgress(kProgressEnd, 0);
    if (output != nullptr)
        CloseTmmRegionBuffer(output);
    if (line != nullptr)
        CloseTmmRegionBuffer(line);
    return status;
}
