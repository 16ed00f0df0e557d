#include "operations/adjustments/AutoContrastOperation.h"

#include <algorithm>
#include <cstring>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/tmm/RegionBuffer.h"
#include "operations/adjustments/AdjustmentTables.h"
#include "services/Status.h"

namespace {

// Each end clips this many thousandths of the pixels.
constexpr int64_t kClipThousandths = 25;
constexpr int kPiece = 64;
constexpr uint8_t kRgbPlanes = 0x07;
// The stretch's accumulator: 1/64 steps, at most 255 in whole steps.
constexpr int kStretchOne = 16384;
constexpr int kStretchCeiling = 16320;

} // namespace

AutoContrastOperation::AutoContrastOperation()
{
    flags = static_cast<uint16_t>(flags & ~(kOperationHasDialog | kOperationShowDialogNow));
}

void AutoContrastOperation::ClipPoints(const uint32_t* counts, int64_t total, int16_t* low, int16_t* high)
{
    const int64_t t = total * kClipThousandths / 1000;
    int found = -1;
    int64_t sum = 0;
    for (int i = 0; i < 256; ++i) {
        sum += counts[i];
        if (sum >= t) {
            found = i;
            break;
        }
    }
    *low = static_cast<int16_t>(found < 0 || found == 255 ? 0 : found);
    found = -1;
    sum = 0;
    for (int i = 255; i >= 0; --i) {
        sum += counts[i];
        if (sum >= t) {
            found = i;
            break;
        }
    }
    *high = static_cast<int16_t>(found <= 0 ? 255 : found);
}

void AutoContrastOperation::StretchTable(uint8_t* table, int low, int high)
{
    // Clip points that meet leave nothing to stretch: most of the channel
    // lies on one level, and a step there would turn that level, and so
    // most of the picture, black (a picture of one colour came out black).
    // Such a channel keeps its table.
    if (low >= high)
        return;
    int a = 0, b = 255;
    if (low != 0) {
        for (int i = 0; i < 256; ++i) {
            if (table[i] <= low) {
                table[i] = 0;
                a = i;
            }
        }
    }
    if (high != 255) {
        bool any = false;
        for (int i = 0; i < 256; ++i) {
            if (table[i] >= high) {
                table[i] = 255;
                if (!any)
                    b = i;
                any = true;
            }
        }
    }
    if (b <= a || (low == 0 && high == 255))
        return;
    const int step = kStretchOne / (b - a);
    uint16_t accumulator = 0;
    for (int i = a; i <= b; ++i) {
        table[i] = static_cast<uint8_t>(accumulator >> 6);
        accumulator = static_cast<uint16_t>(std::min(accumulator + step, kStretchCeiling));
    }
}

int64_t AutoContrastOperation::CountChannels()
{
    const ImagePlaneDescriptor* plane = destPlane;
    const ShortRect work = destRect;
    if (plane == nullptr || work.right <= work.left || work.bottom <= work.top)
        return 0;
    ScopedTmmRegionBuffer region(plane->tmmImage, static_cast<uint32_t>(kPiece * kPiece * 3),
                                 RegionLayoutForDepth(plane->depth));
    // Without a buffer the histograms stay empty and nothing is stretched.
    if (!region)
        return 0;
    region->requestedPlanes = kRgbPlanes;
    uint32_t* red = channelHistograms[0];
    uint32_t* green = channelHistograms[1];
    uint32_t* blue = channelHistograms[2];
    int64_t total = 0;
    for (int top = work.top; top < work.bottom; top += kPiece) {
        const int bottom = std::min(top + kPiece, static_cast<int>(work.bottom));
        for (int left = work.left; left < work.right; left += kPiece) {
            const int right = std::min(left + kPiece, static_cast<int>(work.right));
            SetTmmRegionRect(region.get(), left, top, right, bottom);
            if (ReadTmmRegion(region.get()) < 0)
                continue;
            const int count = (right - left) * (bottom - top);
            const uint8_t* p = region->data;
            for (int i = 0; i < count; ++i, p += 3) {
                ++red[p[0]];
                ++green[p[1]];
                ++blue[p[2]];
            }
            total += count;
        }
    }
    return total;
}

int16_t AutoContrastOperation::Prepare()
{
    // A run without a block of the caller's stretches identity tables of
    // its own rather than running on nothing.
    if (tables == nullptr || tables == ownTables_) {
        const int16_t kind = kTableKindRgb;
        std::memcpy(ownTables_, &kind, sizeof kind);
        for (int c = 0; c < 3; ++c)
            FillIdentityRamp(ownTables_ + kTableBlockHeader + c * kTableBytes, 0, 255);
        tables = ownTables_;
    }
    // Only RGB is stretched. The type is known from the plane before the
    // preparation saves an undo state, so a refused run leaves no empty
    // undo step behind.
    if (destPlane != nullptr && ProcessedImageType(destPlane->type) != kImageTypeRgb) {
        Finish();
        return kOperationNotRun;
    }
    if (const int16_t status = RemapOperation::Prepare(); status != 0)
        return status;
    if (imageType != kImageTypeRgb) {
        Finish();
        return kOperationNotRun;
    }
    if (!AllocateHistograms(kImageTypeRgb)) {
        Finish();
        return kStatusOutOfMemory;
    }
    histogramMode = kTableKindRgb;
    const int64_t total = CountChannels();
    // The channel tables are rewritten where they lie: the caller's block
    // holds the stretch afterwards, and the tiles read the same tables.
    if (TablesKind() == kTableKindRgb || TablesKind() == kTableKindPreview) {
        auto* channel = const_cast<uint8_t*>(tables) + kTableBlockHeader;
        for (int c = 0; c < 3; ++c) {
            int16_t low = 0, high = 255;
            ClipPoints(channelHistograms[c], total, &low, &high);
            StretchTable(channel + c * kTableBytes, low, high);
        }
    }
    return 0;
}

void AutoContrastOperation::Finish()
{
    FreeHistograms();
    RemapOperation::Finish();
}
