/*
 * Slides a buffer of source rows down the work rectangle, gathers the samples around each pixel
 * into one compact block and lets ApplyToTile reduce that block to the output pixel. Prepare fixes
 * the row layout and allocates the buffers, ExecuteMode3 runs ProcessWindows over all channels
 * together or one at a time, and Finish releases the buffers. The samples reach ApplyToTile
 * through the shared window member, not through its source argument; ModeFilter reads them there
 * to find the most frequent value per channel.
 */
#include "operations/filters/WindowFilterOperation.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/ImageViewCoreWindow.h"
#include "services/EngineServices.h"
#include "services/Status.h"

namespace {

uint8_t* Allocate(size_t bytes, std::unique_ptr<uint8_t[]>& holder)
{
    // The nothrow form turns a shortage of memory into null, which Prepare can answer with a
    // retry; a request for 0 bytes still gets one byte.
    holder.reset(new (std::nothrow) uint8_t[std::max<size_t>(bytes, 1)]);
    return holder.get();
}

} // namespace

WindowFilterOperation::WindowFilterOperation() { executeMode = 3; }

WindowFilterOperation::~WindowFilterOperation() = default;

void WindowFilterOperation::SetParameters(const void* block)
{
    if (block == nullptr) {
        flags |= kOperationShowDialogNow;
        return;
    }
    int16_t values[2];
    std::memcpy(values, block, sizeof values);
    windowWidth = values[0];
    windowHeight = values[1];
    flags = static_cast<uint16_t>(flags & ~kOperationShowDialogNow);
}

int16_t WindowFilterOperation::OptionsDialog()
{
    ShowEngineMessage("Grid Dialog Goes Here");
    return kOperationNotRun;
}

bool WindowFilterOperation::AllocateBuffers()
{
    const size_t row = static_cast<size_t>(rowBytes);
    // The chain stops at the first failure and leaves the earlier blocks with their holders, so
    // the caller runs FreeBuffers before it retries or gives up.
    return Allocate(row * static_cast<size_t>(windowHeight), windowRowsMemory_) != nullptr &&
           Allocate(row, spareRowMemory_) != nullptr &&
           Allocate(static_cast<size_t>(bytesPerPixel) * kMaximumWindowSamples, windowMemory_) != nullptr;
}

void WindowFilterOperation::FreeBuffers()
{
    windowRowsMemory_.reset();
    spareRowMemory_.reset();
    windowMemory_.reset();
    windowRows = spareRow = window = nullptr;
}

int16_t WindowFilterOperation::Prepare()
{
    // The sides are tested before their product, which is taken as int and can't overflow: 7 x 7 =
    // 49 passes, 8 x 7 = 56 is refused. ProcessWindows relies on this bound for its fixed array of
    // line pointers.
    if (destPlane == nullptr || windowWidth < 1 || windowHeight < 1 ||
        int{windowWidth} * windowHeight > kMaximumWindowSamples)
        return kOperationNotRun;
    const int width = destRect.right - destRect.left;
    if (width <= 0 || destRect.bottom <= destRect.top)
        return kOperationNotRun;
    flags |= kOperationSeparateSource | kOperationReadDestination;
    // Buffers of one row each: the rows are read one at a time.
    destRegion.rect = ShortRect(destRect.left, destRect.top, destRect.right, static_cast<int16_t>(destRect.top + 1));
    sourceRegion.rect = destRegion.rect;
    // As the root's preparation lays the rows out: every colour channel of
    // the plane when they go together, one byte otherwise.
    const int16_t type = ProcessedImageType(destPlane->type);
    // The low four bits of the mask stand for channels, so their count is the bytes per pixel:
    // 0x8F gives 4 at depth 32, and 0x87 gives 3 at other depths above 8.
    const uint16_t mask = destPlane->depth == 32 ? 0x8F : (destPlane->depth > 8 ? 0x87 : 0x81);
    bytesPerPixel = (flags & kOperationAllChannelsAtOnce) && type >= 3 && type <= 6
                        ? static_cast<int16_t>(std::popcount(static_cast<unsigned>(mask & 0x0F)))
                        : 1;
    rowWidth = static_cast<int16_t>(width);
    rowBytes = static_cast<int32_t>(width) * bytesPerPixel;
    if (!AllocateBuffers()) {
        FreeBuffers();
        if (!(flags & kOperationAllChannelsAtOnce))
            return kOperationNotRun;
        // Short of memory: one channel at a time needs a third of it.
        flags = static_cast<uint16_t>(flags & ~kOperationAllChannelsAtOnce);
        bytesPerPixel = 1;
        rowBytes = width;
        if (!AllocateBuffers()) {
            FreeBuffers();
            return kOperationNotRun;
        }
    }
    windowRows = windowRowsMemory_.get();
    spareRow = spareRowMemory_.get();
    window = windowMemory_.get();
    // Runs last, once the flags, the one-row regions and the channel layout are settled, since the
    // retry above may have cleared the all-channels flag.
    return ImageOperation::Prepare();
}

void WindowFilterOperation::Finish()
{
    FreeBuffers();
    ImageOperation::Finish();
}

int16_t WindowFilterOperation::ExecuteMode3()
{
    int16_t status = 0;
    // Separate passes apply to types 3 and 4 with a full channel mask; a narrower mask goes
    // through a single pass unchanged.
    const bool channelPasses = (imageType == 3 || imageType == 4) && !(flags & kOperationAllChannelsAtOnce) &&
                               (planeMask == 0x87 || planeMask == 0x8F);
    if (!channelPasses) {
        status = ProcessWindows();
    } else {
        const int passes = imageType == 4 && planeMask == 0x8F ? 4 : 3;
        // Bit 0x80 of each region's mask is kept through the passes while the low bits select one
        // channel: pass 2 with the bit set gives 0x84.
        const uint8_t sourceMaskBit = sourceRegion.channelMask & 0x80;
        const uint8_t destMaskBit = destRegion.channelMask & 0x80;
        for (int pass = 0; pass < passes && status == 0; ++pass) {
            const auto channel = static_cast<uint8_t>(1u << pass);
            sourceRegion.channelMask = static_cast<uint8_t>(channel | sourceMaskBit);
            destRegion.channelMask = static_cast<uint8_t>(channel | destMaskBit);
            status = ProcessWindows();
        }
    }
    if (status == kOperationUndone)
        status = kStatusAlreadyReported;
    if (status != 0)
        lastStatus = status;
    return status;
}

int16_t WindowFilterOperation::ReadSourceRow(int y, uint8_t* line)
{
    // The source row lying where the work row lies in the destination.
    const int sourceY = sourceRect.top + (y - workRect.top);
    const auto left = static_cast<int16_t>(sourceRect.left + (workRect.left - destRect.left));
    sourceRegion.rect = ShortRect(left, static_cast<int16_t>(sourceY), static_cast<int16_t>(left + rowWidth),
                                  static_cast<int16_t>(sourceY + 1));
    // Only the source: the destination row is computed whole.
    const uint16_t saved = flags;
    // The destination bit is dropped for this one call and restored before the status is tested,
    // so a failed read leaves the flags as they were.
    flags = static_cast<uint16_t>(flags & ~kOperationReadDestination);
    const int16_t status = ReadRegions();
    flags = saved;
    if (status != 0)
        return status;
    // The source region covers one row at a time, so the row must be copied to outlive the next
    // read.
    std::memcpy(line, sourcePixels, static_cast<size_t>(rowBytes));
    return 0;
}

int16_t WindowFilterOperation::ProcessWindows()
{
    const int height = windowHeight, width = windowWidth;
    const int bpp = bytesPerPixel;
    const size_t row = static_cast<size_t>(rowBytes);
    const int lastRow = workRect.bottom - 1;
    // The window's lines, top first; they rotate as the window slides down.
    uint8_t* lines[kMaximumWindowSamples];
    for (int j = 0; j < height; ++j)
        lines[j] = windowRows + static_cast<size_t>(j) * row;
    // Counts the lines from the top through the pixel's own row: height 3 gives 2 with one row
    // below, height 4 also gives 2 with two rows below.
    const int above = (height + 1) / 2;
    for (int y = workRect.top; y < workRect.bottom; ++y) {
        if (IsCancelled())
            return kOperationUndone;
        const uint8_t* lastRead;
        if (y == workRect.top) {
            if (const int16_t status = ReadSourceRow(y, lines[0]); status != 0)
                return status;
            for (int j = 1; j < above; ++j)
                std::memcpy(lines[j], lines[0], row);
            // The rows below, held to the rectangle's last row as on every
            // later row.
            for (int j = above; j < height; ++j) {
                if (const int16_t status = ReadSourceRow(std::min(y + (j - above + 1), lastRow), lines[j]);
                    status != 0)
                    return status;
            }
            lastRead = lines[height - 1];
        } else {
            // Only the pointers rotate: the top line, no longer needed, becomes the bottom one and
            // is refilled. With height 3 at row y it receives row y + 1, or the last row again at
            // the bottom edge.
            uint8_t* first = lines[0];
            for (int j = 0; j + 1 < height; ++j)
                lines[j] = lines[j + 1];
            lines[height - 1] = first;
            if (const int16_t status = ReadSourceRow(std::min(y + height / 2, lastRow), first); status != 0)
                return status;
            lastRead = first;
        }
        destRegion.rect = ShortRect(workRect.left, static_cast<int16_t>(y), workRect.right, static_cast<int16_t>(y + 1));
        std::memcpy(destPixels, lastRead, row);
        for (int x = 0; x < rowWidth; ++x) {
            uint8_t* out = window;
            for (int j = 0; j < height; ++j) {
                const uint8_t* line = lines[j];
                for (int k = 0; k < width; ++k) {
                    // For width 3 at x = 0 the columns -1, 0, 1 become 0, 0, 1; for width 4 at x =
                    // 5 they are 3 to 6.
                    const int column = std::clamp(x - width / 2 + k, 0, rowWidth - 1);
                    std::memcpy(out, line + static_cast<size_t>(column) * bpp, static_cast<size_t>(bpp));
                    out += bpp;
                }
            }
            // The destination pointer is already at pixel x while the rectangle describes the
            // entire row, so an implementation must write bytesPerPixel bytes and not fill the
            // rectangle.
            if (const int16_t status = ApplyToTile(destPixels + static_cast<size_t>(x) * bpp, destRegion.rect,
                                                   sourcePixels);
                status != 0)
                return status;
        }
        if (const int16_t status = WriteRegion(); status != 0)
            return status;
        ++progressDone;
        StepProgress();
    }
    return 0;
}

// ---- Mode ----------------------------------------------------------------------------------

ModeFilter::ModeFilter()
{
    progressTextId = 5316;
    flags |= kOperationAllChannelsAtOnce;
}

bool ModeFilter::IsApplicable(ImageViewCore* view)
{
    ImageWindowRecord* record = view != nullptr ? GetViewCoreImageWindow(view) : nullptr;
    const ImageDescriptorRecord* image = record != nullptr ? record->image : nullptr;
    return image != nullptr && (image->depth >= 24 || image->type == kImageTypeGrey || image->type == kImageTypeIndexed);
}

int16_t ModeFilter::ApplyToTile(uint8_t* destination, const ShortRect&, const uint8_t*)
{
    const int samples = windowWidth * windowHeight;
    const int bpp = bytesPerPixel;
    // At most 49 samples: a count fits a byte. The counts are cleared
    // again sample by sample, never as a whole table.
    uint8_t* counts = counts_;
    for (int c = 0; c < bpp; ++c) {
        const uint8_t* first = window + c;
        for (int s = 0; s < samples; ++s)
            ++counts[first[s * bpp]];
        int best = first[0];
        int bestCount = 0;
        for (int s = 0; s < samples; ++s) {
            const int v = first[s * bpp];
            // Samples 7, 3, 3, 7 give both values a count of 2: 7 leads first, then 3 replaces it
            // on the tie because it is lower, so the result doesn't depend on the order of the
            // samples.
            if (counts[v] > bestCount || (counts[v] == bestCount && v < best)) {
                best = v;
                bestCount = counts[v];
            }
        }
        // The reset must come before the next channel, or this channel's counts would add to the
        // next one's.
        for (int s = 0; s < samples; ++s)
            counts[first[s * bpp]] = 0;
        destination[c] = static_cast<uint8_t>(best);
    }
    return 0;
}
