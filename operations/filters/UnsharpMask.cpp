/*
 * Sharpens the selected part of a plane in two stages: a separable Gaussian blur overwrites the
 * plane, then a callback tile operation merges each blurred byte with its unblurred counterpart
 * from the plane's older version. UnsharpMaskArea drives both stages and hands the factor and
 * threshold to the combining callback through two file-level variables, so they must be set before
 * the second stage runs.
 */
#include "operations/filters/UnsharpMask.h"

#include <algorithm>
#include <cstdlib>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/tmm/Tmm.h"
#include "model/MaskBounds.h"
#include "model/SelectionOutline.h"
#include "operations/CallbackTileOperation.h"
#include "operations/filters/GaussianBlur.h"
#include "operations/filters/SeparableFilter.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

int g_factor = 100;
int g_threshold = 0;

SeparableRowFunction GaussianRowFor(int bytesPerPixel)
{
    switch (bytesPerPixel) {
    case 2:
        return GaussianRow2;
    case 3:
        return GaussianRow3;
    case 4:
        return GaussianRow4;
    default:
        return GaussianRow1;
    }
}

// Whether `older` can stand for the plane before the blur: an image of the
// same shape. A version of another size (the step before a resize) cannot.
bool SameShapeAs(int16_t older, int16_t current)
{
    // The low three bits of the handle are cleared to reach the record of the whole image;
    // UnsharpMaskArea carries those bits over to the older handle when it builds the source plane.
    const TmmImageRecord* a = TmmGetImageRecord(static_cast<int16_t>(older & ~7));
    const TmmImageRecord* b = TmmGetImageRecord(static_cast<int16_t>(current & ~7));
    return a != nullptr && b != nullptr && a->rows == b->rows && a->columns == b->columns && a->depth == b->depth &&
           a->planeBits == b->planeBits;
}

} // namespace

int UnsharpFactor(int amount)
{
    // Above 100 the divisor 2f - 100 would reach 0 and turn negative.
    const int held = std::clamp(amount, 0, 100);
    // The division truncates: amount 50 gives 49 x 50 / 100 = 24 and a factor of 76, while amount
    // 100 gives 51, which leaves a divisor of 2.
    return 100 - 49 * held / 100;
}

void SetUnsharpParameters(int factor, int threshold)
{
    // The lower bound of 51 keeps 2f - 100 at 2 or more, so the division in UnsharpCombineRows
    // can't meet a zero, whatever factor is passed.
    g_factor = std::clamp(factor, 51, 100);
    g_threshold = threshold;
}

void UnsharpCombineRows(uint8_t* destination, const ShortRect& tile, const uint8_t* source)
{
    const int f = g_factor;
    const int threshold = g_threshold;
    const int divisor = 2 * f - 100;
    const int count = (tile.right - tile.left) * (tile.bottom - tile.top) * FilterBytesPerPixel();
    for (int i = 0; i < count; ++i) {
        const int blurred = destination[i];
        const int original = source[i];
        if (std::abs(blurred - original) <= threshold) {
            destination[i] = static_cast<uint8_t>(original);
            continue;
        }
        // With f = 76, an original of 120 and a blurred 100 give (9120 - 2400) / 52 = 129; the
        // clamp is needed because overshoot near black or white leaves the byte range.
        const int value = (f * original - (100 - f) * blurred) / divisor;
        destination[i] = static_cast<uint8_t>(std::clamp(value, 0, 255));
    }
}

int16_t UnsharpMaskArea(ImageDescriptorRecord* image, uint16_t layout, int amount, int radius, int threshold)
{
    const int n = ClampGaussianRadius(radius);
    ImagePlaneDescriptor* plane = CurrentFilterPlane(image);
    // The unblurred pixels are read from the older version after the blur,
    // so without one nothing may be blurred at all.
    const int16_t older = plane->tmmImage > 0 ? TmmGetCloneSource(plane->tmmImage) : 0;
    if (older <= 0 || !SameShapeAs(older, plane->tmmImage))
        return kStatusOutOfMemory;
    SetUnsharpParameters(UnsharpFactor(amount), threshold);
    int16_t status = BuildGaussianTables(n);
    if (status != 0)
        return kStatusOutOfMemory;
    const ShortRect rect = FilterRectangle(*plane, layout, n);

    UpdateProgress(kProgressBegin, 0);
    SetProgressTextById(kUnsharpProgressText);
    const int16_t depth = PushProgressStage(2);
    SetProgressStageDone(depth, 0);
    status = RunSeparableFilter(plane, layout, rect, n, n, n, n, GaussianRowFor(FilterLayoutBytesPerPixel(layout)),
                                GaussianColumns);
    // Freed before the status is looked at, so a failed or cancelled blur releases the tables as
    // well.
    FreeGaussianTables();
    SetProgressStageDone(depth, 1);

    if (status == 0) {
        ImagePlaneDescriptor destination;
        destination.Assign(*plane);
        ImagePlaneDescriptor source;
        source.Assign(*plane);
        source.tmmImage = static_cast<int16_t>(older + (plane->tmmImage & 7));
        const uint8_t planes = FilterLayoutPlanes(layout);
        destination.planeMask = planes;
        source.planeMask = planes;
        CallbackTileOperation combine(true, false, UnsharpCombineRows, true, true, false);
        status = combine.RunOnPlanes(&source, &rect, &destination, &rect);
        // A change to the mask layout changes the selection itself, so its bounds and outline are
        // refreshed once the new bytes are in place.
        if (status == 0 && layout == kMaskLayout) {
            ComputeMaskBounds(plane, rect);
            ResetSelectionOutline(image);
        }
    }
    SetProgressDepth(depth);
    UpdateProgress(kProgressEnd, 0);
    return status;
}
