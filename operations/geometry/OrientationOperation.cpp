/*
 * Mirrors or turns a rectangle of one plane into a rectangle of another, centring the result when
 * the sizes differ. The constructor fixes the orientation, and SetParameters supplies the
 * background before RunOnPlanes uses it. A run fills the destination if the result leaves part of
 * it bare, then copies the channels, then the masks if both planes have one; a failing step stops
 * those after it.
 */
#include "operations/geometry/OrientationOperation.h"

#include <cstring>

#include "imaging/image/FlipRotateRegion.h"
#include "imaging/image/ImagePlaneDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"
#include "operations/geometry/ImageTransforms.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

constexpr uint16_t kOperationShowsProgress = 0x0001;
constexpr unsigned kOrientationProgressText = 5162;
// Serves both as the planeMask bit of a plane with a mask and as the channel code for copying that
// mask.
constexpr uint8_t kMaskLayout = 0x80;

// The background as a pixel value of the plane: packed RGB for colour
// planes, its grey for one-channel planes.
uint32_t PackedBackground(const uint8_t rgb[4], int depth)
{
    if (depth >= 24)
        return rgb[0] | (rgb[1] << 8) | (rgb[2] << 16);
    // The weights add up to 256, so white stays 255 after the shift. Pure red gives 255 x 77 >> 8
    // = 76, which a 1-bit plane turns into 0.
    const int grey = (rgb[0] * 77 + rgb[1] * 150 + rgb[2] * 29) >> 8;
    if (depth == 1)
        return grey >= 128 ? 255 : 0;
    return static_cast<uint32_t>(grey);
}

} // namespace

OrientationOperation::OrientationOperation(int16_t orientation) : orientation_(orientation)
{
    progressTextId = static_cast<int16_t>(kOrientationProgressText);
}

void OrientationOperation::SetParameters(const void* block)
{
    // A null block keeps the present background; any other must hold at least as many bytes as
    // background_.
    if (block != nullptr)
        std::memcpy(background_, block, sizeof background_);
}

int16_t OrientationOperation::RunOnPlanes(const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                                          const ImagePlaneDescriptor* destination, const ShortRect* destRect)
{
    const int engine = OrientationEngineCode(orientation_);
    if (source == nullptr || destination == nullptr || engine < 0)
        return 1;
    const ShortRect from = sourceRect != nullptr ? *sourceRect : source->selection;
    const ShortRect to = destRect != nullptr ? *destRect : destination->selection;
    const int sw = from.right - from.left, sh = from.bottom - from.top;
    const int dw = to.right - to.left, dh = to.bottom - to.top;
    // An empty rectangle counts as success, and returning here means progress is never begun.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return 0;
    const bool quarter = orientation_ == kOrientTurnClockwise || orientation_ == kOrientTurnAnticlockwise;
    const int tw = quarter ? sh : sw, th = quarter ? sw : sh;
    // A 100 x 40 source turned clockwise becomes 40 x 100 and starts 10 pixels in from the left of
    // a 60 x 100 destination. A result larger than the destination gets a negative offset.
    const ShortPoint origin(static_cast<int16_t>(to.left + (dw - tw) / 2), static_cast<int16_t>(to.top + (dh - th) / 2));
    const uint8_t sourceChannels = static_cast<uint8_t>(source->planeMask & 0x0F);
    const uint8_t destinationChannels = static_cast<uint8_t>(destination->planeMask & 0x0F);
    const bool masks = (source->planeMask & kMaskLayout) && (destination->planeMask & kMaskLayout);

    const bool progress = (flags & kOperationShowsProgress) != 0;
    if (progress) {
        SetProgressTextById(kOrientationProgressText);
        UpdateProgress(kProgressBegin, 0);
    }
    int16_t status = 0;
    // The whole rectangle is filled, so this has to come before the copies, which then cover the
    // middle.
    if (tw < dw || th < dh) {
        status = TmmSelectImage(destination->tmmImage);
        if (status >= 0 && destinationChannels != 0)
            status = TmmFillPixelRectForDepth(PackedBackground(background_, destination->depth), to.top, to.left, dh,
                                              dw, destinationChannels);
        if (status >= 0 && masks)
            status = TmmSelectImage(MaskPlaneHandle(destination));
        // Mask value 255 makes the bare margins opaque, so the background shows there.
        if (status >= 0 && masks)
            status = TmmFillPlaneRectForDepth(255, to.top, to.left, dh, dw);
        // Positive answers are cleared because the copies below run only on 0.
        status = status < 0 ? status : 0;
    }
    // With masks this copy gets half the progress scale, and the mask copy goes on from 50.
    if (status == 0 && sourceChannels != 0 && destinationChannels != 0)
        status = FlipRotateRegion(source->tmmImage, sourceChannels, destination->tmmImage, destinationChannels, from, to,
                                  origin, engine, 0, masks ? 128 : 256);
    if (status == 0 && masks)
        status = FlipRotateRegion(MaskPlaneHandle(source), kMaskLayout, MaskPlaneHandle(destination), kMaskLayout,
                                  from, to, origin, engine, 50, 128);
    if (progress)
        UpdateProgress(kProgressEnd, 0);
    // A status already reported is not shown twice, but it is still returned.
    if (status != 0 && status != kStatusAlreadyReported)
        ReportErrorCode(kStatusTransformFailed, status);
    return status;
}
