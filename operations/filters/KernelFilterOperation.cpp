#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "model/ImageViewCoreWindow.h"
#include "operations/ImageOperation.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

constexpr int kBandRows = 32;

uint8_t ChannelBits(int channels) { return static_cast<uint8_t>((1u << channels) - 1u); }

} // namespace

// A band row is computed from the source into `output`, and written only
// after the next band row has been read: the next row's top margin lies in
// this row, so a destination that is its own source (no older version to
// read) still gives every band the pixels as they were.
struct KernelFilterOperation::BandMemory {
    std::vector<uint8_t> padded;   // each channel of a band row with its margins, one after another
    std::vector<uint8_t> channel;  // each channel of a band row's result, one after another
    std::vector<uint8_t> output[2]; // interleaved results of the last two band rows
    TmmRegionBuffer* source = nullptr;
    TmmRegionBuffer* destination = nullptr;
};

KernelFilterOperation::KernelFilterOperation() { executeMode = 2; }

int16_t KernelFilterOperation::ApplyToBand(uint8_t*, const ShortRect&, const uint8_t*) { return 1; }

int16_t KernelFilterOperation::RunOnView(ImageViewCore* view, const ShortRect* rect)
{
    ImageWindowRecord* window = view != nullptr ? GetViewCoreImageWindow(view) : nullptr;
    ImageDescriptorRecord* image = window != nullptr ? window->image : nullptr;
    if (image == nullptr)
        return 1;
    ImagePlaneDescriptor* plane = &image->planes[image->currentPlane == 2 ? 1 : 0];
    destView = view;
    destImage = image;
    sourcePlane = destPlane = plane;
    sourceRect = destRect = rect != nullptr ? *rect : plane->selection;
    return Run();
}

int16_t KernelFilterOperation::RunOnPlanes(const ImagePlaneDescriptor* source, const ShortRect* sourceRectangle,
                                           const ImagePlaneDescriptor* destination, const ShortRect* destRectangle)
{
    if (source == nullptr || destination == nullptr)
        return 1;
    sourcePlane = source;
    destPlane = destination;
    sourceRect = sourceRectangle != nullptr ? *sourceRectangle : source->selection;
    destRect = destRectangle != nullptr ? *destRectangle : destination->selection;
    return Run();
}

int16_t KernelFilterOperation::Prepare()
{
    const int width = destRect.right - destRect.left, height = destRect.bottom - destRect.top;
    const int depth = destPlane != nullptr ? destPlane->depth : 0;
    const bool refused = kernelSize < 3 || destPlane == nullptr || sourcePlane == nullptr ||
                         destPlane->type == kImageTypeIndexed || (depth != 8 && depth != 24 && depth != 32) ||
                         sourcePlane->depth != depth || width < kernelSize || height < kernelSize;
    if (refused) {
        Finish();
        return 1;
    }
    // Saving undo moves the plane to a newer version; the copy keeps naming
    // the one before, which the bands read.
    readPlane_ = *sourcePlane;
    if (const int16_t status = PrepareBinding(); status != 0)
        return status;
    work_ = destRect;
    channels_ = depth / 8;
    memory_ = new (std::nothrow) BandMemory;
    const int margin = kernelSize / 2;
    const uint32_t paddedBytes = static_cast<uint32_t>(width + 2 * margin) * (kBandRows + 2 * margin);
    const uint32_t rowBytes = static_cast<uint32_t>(width) * kBandRows;
    try {
        if (memory_ != nullptr) {
            memory_->padded.resize(static_cast<size_t>(paddedBytes) * channels_);
            memory_->channel.resize(static_cast<size_t>(rowBytes) * channels_);
            memory_->output[0].resize(rowBytes * channels_);
            memory_->output[1].resize(rowBytes * channels_);
        }
    } catch (const std::bad_alloc&) {
        delete memory_;
        memory_ = nullptr;
    }
    if (memory_ != nullptr) {
        memory_->source = OpenTmmRegionBuffer(readPlane_.tmmImage, paddedBytes * channels_,
                                              RegionLayoutForDepth(readPlane_.depth));
        uint8_t layout = RegionLayoutForDepth(depth);
        if (flags & kOperationMaskedWrite)
            layout |= kRegionMaskBlend;
        if (memory_->source != nullptr)
            memory_->destination = OpenTmmRegionBuffer(destPlane->tmmImage, rowBytes * channels_, layout);
    }
    if (memory_ == nullptr || memory_->source == nullptr || memory_->destination == nullptr) {
        lastStatus = kStatusOutOfMemory;
        Finish();
        return kStatusOutOfMemory;
    }
    memory_->source->requestedPlanes = ChannelBits(channels_);
    memory_->destination->requestedPlanes = ChannelBits(channels_);
    if (flags & kOperationShowProgress)
        UpdateProgress(kProgressBegin, 0);
    return 0;
}

// Reads the source of the band row [top, bottom) of the work rectangle with
// its margins, clipped to the source plane, and computes every channel into
// the output of the row's parity. Beyond the plane the margins repeat the
// edge pixels.
int16_t KernelFilterOperation::ReadBandRow(int top, int bottom)
{
    const int margin = kernelSize / 2;
    const int width = work_.right - work_.left, rows = bottom - top;
    const int dx = sourceRect.left - work_.left, dy = sourceRect.top - work_.top;
    const int wantLeft = work_.left + dx - margin, wantTop = top + dy - margin;
    const int wantRight = work_.right + dx + margin, wantBottom = bottom + dy + margin;
    const int left = std::max(wantLeft, 0), right = std::min<int>(wantRight, readPlane_.width);
    const int upper = std::max(wantTop, 0), lower = std::min<int>(wantBottom, readPlane_.height);
    if (left >= right || upper >= lower)
        return -1;
    SetTmmRegionRect(memory_->source, left, upper, right, lower);
    if (ReadTmmRegion(memory_->source) < 0)
        return -1;
    const int readWidth = right - left;
    const int paddedWidth = width + 2 * margin, paddedRows = rows + 2 * margin;
    const uint8_t* read = memory_->source->data;
    uint8_t* padded = memory_->padded.data();
    uint8_t* output = memory_->output[(top - work_.top) / kBandRows % 2].data();
    const ShortRect band(static_cast<int16_t>(work_.left), static_cast<int16_t>(top), static_cast<int16_t>(work_.right),
                         static_cast<int16_t>(bottom));
    const int c = channels_;
    const size_t planeBytes = static_cast<size_t>(paddedWidth) * paddedRows;
    const int inside = left - wantLeft;
    const int after = paddedWidth - inside - readWidth;
    // The channels apart, each with its edge copies, in one pass over the rows.
    for (int y = 0; y < paddedRows; ++y) {
        const int sy = std::clamp(wantTop + y, upper, lower - 1) - upper;
        const uint8_t* from = read + static_cast<size_t>(sy) * readWidth * c;
        for (int channel = 0; channel < c; ++channel) {
            uint8_t* to = padded + channel * planeBytes + static_cast<size_t>(y) * paddedWidth;
            std::memset(to, from[channel], static_cast<size_t>(inside));
            std::memset(to + inside + readWidth, from[static_cast<size_t>(readWidth - 1) * c + channel],
                        static_cast<size_t>(after));
        }
        uint8_t* to0 = padded + static_cast<size_t>(y) * paddedWidth + inside;
        if (c == 1) {
            std::memcpy(to0, from, static_cast<size_t>(readWidth));
        } else if (c == 3) {
            uint8_t* to1 = to0 + planeBytes;
            uint8_t* to2 = to1 + planeBytes;
            for (int x = 0; x < readWidth; ++x) {
                to0[x] = from[3 * x];
                to1[x] = from[3 * x + 1];
                to2[x] = from[3 * x + 2];
            }
        } else {
            for (int x = 0; x < readWidth; ++x)
                for (int channel = 0; channel < c; ++channel)
                    to0[channel * planeBytes + x] = from[static_cast<size_t>(x) * c + channel];
        }
    }
    const size_t count = static_cast<size_t>(width) * rows;
    uint8_t* result = memory_->channel.data();
    for (int channel = 0; channel < c; ++channel)
        if (const int16_t status = ApplyToBand(result + channel * count, band, padded + channel * planeBytes);
            status != 0)
            return status;
    if (c == 1) {
        std::memcpy(output, result, count);
    } else if (c == 3) {
        const uint8_t *r0 = result, *r1 = result + count, *r2 = result + 2 * count;
        for (size_t i = 0; i < count; ++i) {
            output[3 * i] = r0[i];
            output[3 * i + 1] = r1[i];
            output[3 * i + 2] = r2[i];
        }
    } else {
        for (size_t i = 0; i < count; ++i)
            for (int channel = 0; channel < c; ++channel)
                output[i * c + channel] = result[channel * count + i];
    }
    return 0;
}

int16_t KernelFilterOperation::WriteBandRow(int top, int bottom)
{
    const std::vector<uint8_t>& output = memory_->output[(top - work_.top) / kBandRows % 2];
    std::memcpy(memory_->destination->data, output.data(),
                static_cast<size_t>(work_.right - work_.left) * (bottom - top) * channels_);
    SetTmmRegionRect(memory_->destination, work_.left, top, work_.right, bottom);
    return WriteTmmRegion(memory_->destination) < 0 ? -1 : 0;
}

int16_t KernelFilterOperation::Execute()
{
    const int height = work_.bottom - work_.top;
    int pending = -1; // top of the computed band row not yet written
    int16_t status = 0;
    for (int top = work_.top; top < work_.bottom; top += kBandRows) {
        const int bottom = std::min<int>(top + kBandRows, work_.bottom);
        if (flags & kOperationShowProgress) {
            if (UpdateProgress(kProgressUpdateCancellable, static_cast<int16_t>(100 * (top - work_.top) / height)) ==
                kStatusAlreadyReported) {
                flags |= kOperationCancelled;
                lastStatus = kStatusAlreadyReported;
                return 2;
            }
        }
        status = ReadBandRow(top, bottom);
        if (status == 0 && pending >= 0)
            status = WriteBandRow(pending, std::min<int>(pending + kBandRows, work_.bottom));
        if (status != 0) {
            lastStatus = status;
            return -1;
        }
        pending = top;
    }
    if (pending >= 0 && WriteBandRow(pending, std::min<int>(pending + kBandRows, work_.bottom)) != 0) {
        lastStatus = -1;
        return -1;
    }
    return 0;
}

void KernelFilterOperation::Finish()
{
    if (memory_ != nullptr) {
        if (memory_->destination != nullptr)
            CloseTmmRegionBuffer(memory_->destination);
        if (memory_->source != nullptr)
            CloseTmmRegionBuffer(memory_->source);
        delete memory_;
        memory_ = nullptr;
    }
    ImageOperation::Finish();
}
