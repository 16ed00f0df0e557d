/*
 * Warps a rectangle of an image around its centre by raising each pixel's relative distance from
 * the centre to a power. DistortionOperation works out the geometry the quarters share, and
 * RadialDistortionOperation turns destination points into source points and copies the pixels; the
 * two classes at the end only choose the exponent. Prepare must come first, since it opens the
 * source buffer, allocates the map and sets the exponent; ExecuteMode4 then fills the map and
 * works through four quarters, and Finish releases both. Pixels are read from the destination's
 * clone source, not from the destination itself, so rows already written do not feed back into
 * later ones.
 */
#include "operations/filters/RadialDistortion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/UndoStore.h"
#include "operations/panels/EffectPanelBlocks.h"
#include "services/EngineServices.h"
#include "services/Status.h"

namespace {

// Offsets beyond any plane: a point this far out is outside every
// rectangle, and the conversion to an integer stays defined.
constexpr double kFarOffset = 1.0e6;

// Drops the fraction towards zero, so -2.7 becomes -2. The tests are negated so that a NaN, which
// fails every comparison, leaves at the first one with -1000000 instead of reaching the cast.
int Truncated(double v)
{
    if (!(v > -kFarOffset))
        return -static_cast<int>(kFarOffset);
    if (!(v < kFarOffset))
        return static_cast<int>(kFarOffset);
    return static_cast<int>(v);
}

// Map entries are 16 bits wide. A clamped coordinate stays at the far end of the range, where
// plain narrowing could wrap a distant point back into the rectangle.
int16_t Saturated16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

} // namespace

// ---- Distortion --------------------------------------------------------------------------

DistortionOperation::DistortionOperation()
{
    executeMode = 4;
    flags = static_cast<uint16_t>((flags | kOperationAllChannelsAtOnce) &
                                  ~(kOperationHasDialog | kOperationShowDialogNow));
}

DistortionOperation::~DistortionOperation()
{
    // Finish sets the pointer to null after closing, so this closes only a buffer that Finish has
    // not already released.
    if (cloneSourceBuffer != nullptr)
        CloseTmmRegionBuffer(cloneSourceBuffer);
}

void DistortionOperation::SetParameters(const void* block)
{
    // With no block the amount keeps its present value and the dialog is requested instead.
    if (block == nullptr) {
        flags |= kOperationShowDialogNow;
        return;
    }
    AmountWithPlaneBlock values;
    // Copied bytewise because an untyped pointer promises no alignment; the block must hold at
    // least sizeof values bytes.
    std::memcpy(&values, block, sizeof values);
    amount = values.amount;
    flags = static_cast<uint16_t>(flags & ~kOperationShowDialogNow);
}

int16_t DistortionOperation::OptionsDialog()
{
    ShowEngineMessage("Distortion Dialog Goes Here");
    return kOperationNotRun;
}

int16_t DistortionOperation::Run()
{
    // Cleared for each run, or a failure in an earlier run would roll back a later good one. Fetch
    // sets it; a cancel or a failed write does not, so those do not lead to the rollback below.
    sourceReadFailed_ = false;
    const int16_t status = ImageOperation::Run();
    // The rows written before the failure were fetched from a source that
    // then failed: nothing of them is worth keeping.
    if (sourceReadFailed_ && destImage != nullptr && (flags & kOperationSaveUndo)) {
        // Dropped as well, so that Redo cannot bring them back.
        RollBackToSavedVersion(destImage);
    }
    return status;
}

int16_t DistortionOperation::ApplyToTile(uint8_t*, const ShortRect&, const uint8_t*) { return 0; }

int16_t DistortionOperation::Prepare()
{
    if (destPlane == nullptr)
        return kOperationNotRun;
    flags = static_cast<uint16_t>((flags & ~kOperationSeparateSource) | kOperationReadDestination);
    const int16_t type = ProcessedImageType(destPlane->type);
    const uint16_t mask = destPlane->depth == 32 ? 0x8F : (destPlane->depth > 8 ? 0x87 : 0x81);
    // The low four mask bits stand for the channels handled together, and their count is the pixel
    // size: 0x8F gives 4 bytes, 0x87 gives 3 and 0x81 gives 1. Other image types, or one channel
    // at a time, use 1.
    bytesPerPixel = (flags & kOperationAllChannelsAtOnce) && type >= 3 && type <= 6
                        ? static_cast<int16_t>(std::popcount(static_cast<unsigned>(mask & 0x0F)))
                        : 1;
    workRect = destRect;
    const int width = destRect.right - destRect.left, height = destRect.bottom - destRect.top;
    // Halves round up, so with an odd size the left and upper quarters get the extra column or
    // row: a width of 5 gives 3 columns left of centreX and 2 from centreX on. The radius rounds
    // down, and comes from the longer side.
    halfWidth = static_cast<int16_t>((width + 1) / 2);
    halfHeight = static_cast<int16_t>((height + 1) / 2);
    centreX = static_cast<int16_t>(destRect.left + halfWidth);
    centreY = static_cast<int16_t>(destRect.top + halfHeight);
    radius = std::max(width / 2, height / 2);
    // An empty rectangle contains no point, so the first Fetch has to read and cannot match a
    // block left from an earlier run.
    cachedBlock = ShortRect();
    progressTotal = std::max(height, 0);
    progressDone = 0;
    lastStatus = 0;
    return ImageOperation::Prepare();
}

void DistortionOperation::Finish()
{
    if (cloneSourceBuffer != nullptr)
        CloseTmmRegionBuffer(cloneSourceBuffer);
    cloneSourceBuffer = nullptr;
    ImageOperation::Finish();
}

// ---- Radial distortion -------------------------------------------------------------------

int16_t RadialDistortionOperation::Prepare()
{
    if (destPlane == nullptr)
        return kOperationNotRun;
    const int width = destRect.right - destRect.left, height = destRect.bottom - destRect.top;
    // A rectangle without a radius (less than two pixels both ways) has
    // nothing to move.
    if (width <= 0 || height <= 0 || std::max(width / 2, height / 2) < 1)
        return kOperationNotRun;
    // One row, wide enough for the longest piece ProcessQuarter handles (half the width, rounded
    // up) plus two columns, but never wider than the rectangle itself.
    const int segment = std::min((width + 1) / 2 + 2, width);
    destRegion.rect = ShortRect(destRect.left, destRect.top, static_cast<int16_t>(destRect.left + segment),
                                static_cast<int16_t>(destRect.top + 1));
    sourceRegion.rect = destRegion.rect;
    if (const int16_t prepared = DistortionOperation::Prepare(); prepared != 0)
        return prepared;

    const uint8_t layout = static_cast<uint8_t>(destRegion.layoutKind & 0x7F);
    // Room for five rows of halfWidth + 2 pixels, while Fetch asks for at most four rows of
    // halfWidth + 1. With halfWidth 50 and 3 bytes per pixel that is 780 bytes for a block of at
    // most 612. Enlarging the block in Fetch means enlarging this too.
    const uint32_t bytes = static_cast<uint32_t>(halfWidth + 2) * static_cast<uint32_t>(bytesPerPixel) * 5;
    const int16_t older = TmmGetCloneSource(destHandle);
    cloneSourceBuffer = older > 0 ? OpenTmmRegionBuffer(older, bytes, layout) : nullptr;
    if (cloneSourceBuffer == nullptr || cloneSourceBuffer->status < 0) {
        // The base Prepare has already succeeded here, so its set-up is undone before the
        // operation declines to run.
        Finish();
        return kOperationNotRun;
    }

    // Two coordinates for each point of the upper left quarter; the other quarters are mirrored
    // from it. If the allocation fails the operation still runs, with SourcePoint computing every
    // point directly.
    map_.reset(new (std::nothrow) int16_t[static_cast<size_t>(halfHeight) * halfWidth * 2]);
    mapValid = map_ != nullptr;
    // Each row is written in two pieces, left and right of the centre, and each piece counts as
    // one step.
    progressTotal *= 2;
    progressDone = 0;
    lastStatus = 0;
    exponent = ExponentForAmount(amount);
    return 0;
}

void RadialDistortionOperation::Finish()
{
    map_.reset();
    mapValid = false;
    DistortionOperation::Finish();
}

double RadialDistortionOperation::ExponentForAmount(double value) const { return value; }

// Finds where the pixel at (x, y) takes its colour from. The distance from the centre, as a
// fraction of the radius, is raised to the exponent while the direction is kept. The centre maps
// to itself.
DistortionPoint RadialDistortionOperation::MapRadialPoint(int x, int y) const
{
    const int dx = x - centreX, dy = centreY - y;
    const double c = std::abs(dx), d = std::abs(dy);
    int offsetX = 0, offsetY = 0;
    if (c != 0 || d != 0) {
        // The larger side divides, so the ratio stays within 0 .. 1.
        if (d >= c) {
            // d * root is the true distance, and dividing by root again turns the new distance
            // back into its larger side. With c = 30, d = 40, radius 100 and exponent 2: m is
            // 0.75, root 1.25, the fraction 0.5 becomes 0.25, so v is 20 and the offsets are 15
            // and 20.
            const double m = c / d, root = std::sqrt(m * m + 1);
            const double v = std::pow(d * root / radius, exponent) / root * radius;
            offsetX = Truncated(m * v);
            offsetY = Truncated(v);
        } else {
            const double l = d / c, root = std::sqrt(l * l + 1);
            const double v = std::pow(c * root / radius, exponent) / root * radius;
            offsetX = Truncated(v);
            offsetY = Truncated(l * v);
        }
    }
    // Signs are restored after truncation, so points on opposite sides of the centre get equal
    // offsets.
    if (dx < 0)
        offsetX = -offsetX;
    if (dy < 0)
        offsetY = -offsetY;
    return {centreX + offsetX, centreY - offsetY};
}

// Looks up the map for a point of any quarter; (x, y) must lie in workRect. In a rectangle from 0
// to 100, x = 70 uses the entry of column 30, and if that holds 40 the result is 70 + 30 - 40 =
// 60.
DistortionPoint RadialDistortionOperation::SourcePoint(int x, int y, int quarter) const
{
    if (!mapValid)
        return MapRadialPoint(x, y);
    const bool right = quarter == 2 || quarter == 4, lower = quarter == 3 || quarter == 4;
    // The column at centreX can mirror onto itself, which is outside the map, so it borrows the
    // last mapped column; rows do the same.
    const int mx = right ? std::min(workRect.left + workRect.right - x, centreX - 1) : x;
    const int my = lower ? std::min(workRect.top + workRect.bottom - y, centreY - 1) : y;
    const int16_t* entry = map_.get() + (static_cast<size_t>(my - workRect.top) * halfWidth + (mx - workRect.left)) * 2;
    DistortionPoint point{entry[0], entry[1]};
    // The lower bound keeps the point on its own side of the centre, inside the half of the
    // columns that Fetch loads for this quarter.
    if (right)
        point.x = std::max(x + mx - point.x, static_cast<int>(centreX));
    if (lower)
        point.y = std::max(y + my - point.y, static_cast<int>(centreY));
    return point;
}

int16_t RadialDistortionOperation::Fetch(const DistortionPoint& point, int quarter, uint8_t* pixel)
{
    const size_t bpp = static_cast<size_t>(bytesPerPixel);
    // Points that map outside the rectangle are filled with 255 in every channel, even where the
    // image continues beyond it.
    if (point.x < workRect.left || point.x >= workRect.right || point.y < workRect.top || point.y >= workRect.bottom) {
        std::memset(pixel, 255, bpp);
        return 0;
    }
    const bool inside = point.x >= cachedBlock.left && point.x < cachedBlock.right && point.y >= cachedBlock.top &&
                        point.y < cachedBlock.bottom;
    if (!inside) {
        // Four rows around the point and the quarter's half of the columns.
        const int top = std::max(point.y - 2, static_cast<int>(workRect.top));
        const int bottom = std::min(top + 4, static_cast<int>(workRect.bottom));
        const bool right = quarter == 2 || quarter == 4;
        int left = right ? workRect.left + halfWidth : workRect.left;
        // The extra column matters on the left side: an offset that truncates to 0 lands on
        // centreX itself, one past the left half.
        int end = std::min(left + halfWidth + 1, static_cast<int>(workRect.right));
        // Mapped points keep to their side of the centre; should one not,
        // the block moves to take it rather than read past the buffer.
        if (point.x < left || point.x >= end) {
            left = std::max(point.x - halfWidth, static_cast<int>(workRect.left));
            end = std::min(left + halfWidth + 1, static_cast<int>(workRect.right));
        }
        cloneSourceBuffer->requestedPlanes = bytesPerPixel == 3 ? 7 : (bytesPerPixel == 4 ? 15 : 1);
        SetTmmRegionRect(cloneSourceBuffer, left, top, end, bottom);
        if (const int16_t read = ReadTmmRegion(cloneSourceBuffer); read < 0) {
            // The buffer no longer matches the old rectangle after a failed read, so the cache is
            // emptied. The flag tells Run to roll back.
            cachedBlock = ShortRect();
            sourceReadFailed_ = true;
            return read;
        }
        cachedBlock = ShortRect(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(end),
                                static_cast<int16_t>(bottom));
    }
    const size_t columns = static_cast<size_t>(cachedBlock.right - cachedBlock.left);
    // Rows in the buffer follow one another without padding, each as wide as the cached block,
    // which may be narrower than the buffer allows.
    const uint8_t* from = cloneSourceBuffer->data +
                          ((static_cast<size_t>(point.y - cachedBlock.top) * columns) + (point.x - cachedBlock.left)) * bpp;
    std::memcpy(pixel, from, bpp);
    return 0;
}

int16_t RadialDistortionOperation::ProcessQuarter(int quarter, int left, int top, int right, int bottom)
{
    // A rectangle one pixel wide has no right half.
    if (left >= right)
        return 0;
    const size_t bpp = static_cast<size_t>(bytesPerPixel);
    for (int y = top; y < bottom; ++y) {
        if (IsCancelled())
            return kOperationUndone;
        destRegion.rect = ShortRect(static_cast<int16_t>(left), static_cast<int16_t>(y), static_cast<int16_t>(right),
                                    static_cast<int16_t>(y + 1));
        sourceRegion.rect = destRegion.rect;
        if (const int16_t status = ReadRegions(); status != 0)
            return status;
        uint8_t* pixel = destPixels;
        for (int x = left; x < right; ++x, pixel += bpp) {
            if (const int16_t status = Fetch(SourcePoint(x, y, quarter), quarter, pixel); status != 0)
                return status;
        }
        if (const int16_t status = WriteRegion(); status != 0)
            return status;
        ++progressDone;
        StepProgress();
    }
    return 0;
}

int16_t RadialDistortionOperation::ExecuteMode4()
{
    const int left = workRect.left, top = workRect.top, right = workRect.right, bottom = workRect.bottom;
    const int midX = left + halfWidth, midY = top + halfHeight;
    if (mapValid) {
        // Entries are stored row by row, x before y, in the order SourcePoint indexes them. The
        // whole map must be filled before the first quarter, since all four read it.
        int16_t* entry = map_.get();
        for (int y = top; y < midY; ++y)
            for (int x = left; x < midX; ++x, entry += 2) {
                const DistortionPoint point = MapRadialPoint(x, y);
                entry[0] = Saturated16(point.x);
                entry[1] = Saturated16(point.y);
            }
    }
    // Quarters run upper left, upper right, lower left, lower right; the numbers tell SourcePoint
    // and Fetch which sides to mirror. The first nonzero status skips the rest.
    int16_t status = ProcessQuarter(1, left, top, midX, midY);
    if (status == 0)
        status = ProcessQuarter(2, midX, top, right, midY);
    if (status == 0)
        status = ProcessQuarter(3, left, midY, midX, bottom);
    if (status == 0)
        status = ProcessQuarter(4, midX, midY, right, bottom);
    // Cancelling is returned to the caller but not recorded as an error.
    if (status != 0 && status != kOperationUndone)
        lastStatus = status;
    return status;
}

// ---- Squish and stretch -----------------------------------------------------------------

SquishDistortion::SquishDistortion()
{
    progressTextId = 5323;
    amount = 50;
}

// Amount 50 gives exponent 0.5, so a pixel at a quarter of the radius is taken from half the
// radius and the picture shrinks towards the centre. Amount 0 gives 1, which leaves distances
// unchanged apart from rounding.
double SquishDistortion::ExponentForAmount(double value) const { return 1 - value * 0.01; }

StretchDistortion::StretchDistortion()
{
    progressTextId = 5322;
    amount = 50;
}

double StretchDistortion::ExponentForAmount(double value) const
{
    // Both branches give 2 at amount 50, so the effect grows without a jump; above that it climbs
    // faster, reaching 7 at 100. With exponent 2 a pixel at half the radius is taken from a
    // quarter of it, which enlarges the middle.
    return value <= 50 ? 1 + value * 0.02 : value * 0.1 - 3;
}
