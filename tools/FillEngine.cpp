/*
 * Colours the selected rectangle of an image plane with a solid colour, a tint, a repeated pattern
 * or a two-colour gradient. FillPlaneRect clips the rectangle, turns the fill code, depth and
 * channel code into a FillJob, and takes the picture through a region buffer in bands: read,
 * FillRow on the rows, write back. The job is settled before the first band and only read from
 * then on. A gradient pixel gets a position from 0 to 256 along the drawn line, and
 * GradientKernelPixel mixes the two colours by it. The midpoint percentage is the one setting kept
 * between calls.
 */
#include "tools/FillEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/ImagePlaneDescriptor.h"
#include "imaging/tmm/RegionBuffer.h"
#include "platform/win/Memory.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "tools/CapturedPattern.h"

namespace {

// Counts pixels: the band height is this number divided by the rectangle's width, so a width of
// 1000 gives 16 rows.
constexpr int kBandPixelBytes = 16384;
constexpr int kRgbWrap = 255;
// Hues go round a circle of 251 steps, so a hue that leaves the range comes back in at the other
// end.
constexpr int kHueWrap = 251;

int g_midpoint = 50;

int Popcount(unsigned bits) { return std::popcount(bits); }

// What one fill needs while it walks the rows.
struct FillJob {
    int16_t code = 0;
    // The plane's depth, or 8 when only some channels of a colour plane are filled; below 24 the
    // fill works with a single value.
    int workDepth = 8;
    int pixelBytes = 1;   // bytes of one pixel in the band
    int writeBytes = 1;   // colour bytes the kernel writes per pixel
    uint8_t colour[4] = {};
    // Tint.
    const uint8_t* ramp = nullptr;
    // Pattern.
    const uint8_t* pattern = nullptr;
    int patternWidth = 0, patternHeight = 0, patternBytes = 1;
    int phaseX = 0, phaseY = 0;
    // Gradients.
    int channels = 1;     // interpolated channels
    // The colour at position 0; the difference below is the signed way to the colour at position
    // 256, which for a hue may lead across the end of the circle.
    int start[4] = {};
    int difference[4] = {};
    int wrap[4] = {kRgbWrap, kRgbWrap, kRgbWrap, kRgbWrap};
    int64_t sx = 0, sy = 0, ex = 0, ey = 0;
    // Fraction bits of the distances. A distance and the length it is compared with must carry the
    // same shift.
    int shift = 8;
    int64_t length = 0;   // |S - E| shifted left by `shift`
    int midpoint = 50;
};

// The remainder operator keeps the sign of the value, which would index before the pattern for
// pixels left of or above its phase. With a side of 8, -3 becomes 5.
int Modulo(int value, int side)
{
    const int r = value % side;
    return r < 0 ? r + side : r;
}

void GradientKernelPixel(const FillJob& job, int t, uint8_t* pixel)
{
    for (int c = 0; c < job.channels; ++c) {
        // Adding 128 before the shift rounds to the nearest value, and t = 256 lands exactly on
        // start plus difference. A hue going down from 10 to 240 has the difference -21: halfway
        // gives 0, and the end gives -11, which the wrap of 251 turns into 240.
        int value = job.start[c] + ((job.difference[c] * t + 128) >> 8);
        if (value < 0)
            value += job.wrap[c];
        else if (value > job.wrap[c])
            value -= job.wrap[c];
        pixel[c] = static_cast<uint8_t>(value);
    }
    // One channel of a colour plane filled as one: the value in each
    // channel the band holds.
    for (int c = job.channels; c < job.writeBytes; ++c)
        pixel[c] = pixel[0];
}

int RadialPosition(const FillJob& job, int x, int y)
{
    const int64_t dx = x - job.sx, dy = y - job.sy;
    // The squared distance is shifted by twice the fraction bits, so the root comes out with real
    // fraction bits: one pixel across and one down at shift 8 gives 362, about 1.41 times 256.
    const int64_t d = FillIntegerSqrt(static_cast<uint64_t>(dx * dx + dy * dy) << (2 * job.shift));
    return GradientPosition(d, job.length, job.midpoint);
}

// The foot of the pixel on the line S-E, held to the segment, measured on
// the dominant axis.
int LinearPosition(const FillJob& job, int x, int y)
{
    const int64_t dx = job.ex - job.sx, dy = job.ey - job.sy;
    const int64_t lengthSquared = dx * dx + dy * dy;
    // A line without length would divide by zero below; its pixels take the end colour.
    if (lengthSquared == 0)
        return 256;
    const int64_t dot = (x - job.sx) * dx + (y - job.sy) * dy;
    if (dot <= 0)
        return 0;
    if (dot >= lengthSquared)
        return 256;
    // The longer axis is never zero once the length is not, so the span can serve as a divisor.
    const bool alongX = std::llabs(dy) < std::llabs(dx);
    const int64_t span = alongX ? dx : dy;
    // The foot's offset from S on the dominant axis, to the nearest pixel.
    const int64_t offset = (2 * dot * span + (span >= 0 ? lengthSquared : -lengthSquared)) / (2 * lengthSquared);
    // With S at 0,0 and E at 10,0, the pixel 3,7 has the dot product 30 and the offset 3. At shift
    // 8 that is 768 of 2560, which is position 77 at a midpoint of 50.
    const int64_t d = std::llabs(offset) << job.shift;
    const int64_t full = std::llabs(span) << job.shift;
    return GradientPosition(d, full, job.midpoint);
}

// The row pointer is at the band's first pixel of that row, while left and y are picture
// coordinates. Patterns and gradients are computed from these, so they run on from one band to the
// next without a seam.
void FillRow(const FillJob& job, uint8_t* row, int left, int width, int y)
{
    const int step = job.pixelBytes;
    switch (job.code) {
    case kFillForeground:
    case kFillBackground:
        for (int i = 0; i < width; ++i)
            std::memcpy(row + static_cast<size_t>(i) * step, job.colour, static_cast<size_t>(job.writeBytes));
        break;
    case kFillTint:
        for (int i = 0; i < width; ++i) {
            uint8_t* p = row + static_cast<size_t>(i) * step;
            // The band is in the luma and chroma view here, so the first byte is the pixel's luma.
            // It picks a three-byte entry of the ramp before the copy overwrites it.
            std::memcpy(p, job.ramp + 3 * p[0], 3);
        }
        break;
    case kFillPattern: {
        // The phase is the picture position where the pattern's first pixel falls: with height 8
        // and phase 3, picture row 1 takes pattern row 6.
        const int py = Modulo(y - job.phaseY, job.patternHeight);
        const uint8_t* patternRow = job.pattern + static_cast<size_t>(py) * job.patternWidth * job.patternBytes;
        int px = Modulo(left - job.phaseX, job.patternWidth);
        for (int i = 0; i < width; ++i) {
            uint8_t* p = row + static_cast<size_t>(i) * step;
            const uint8_t* source = patternRow + static_cast<size_t>(px) * job.patternBytes;
            // A pattern with fewer bytes than are written gives its one value to them all, as when
            // two channels of a colour plane are filled from the 8-bit pattern.
            if (job.patternBytes >= job.writeBytes)
                std::memcpy(p, source, static_cast<size_t>(job.writeBytes));
            else
                std::memset(p, source[0], static_cast<size_t>(job.writeBytes));
            if (++px == job.patternWidth)
                px = 0;
        }
        break;
    }
    case kFillLinearGradient:
        for (int i = 0; i < width; ++i)
            GradientKernelPixel(job, LinearPosition(job, left + i, y), row + static_cast<size_t>(i) * step);
        break;
    case kFillRadialGradient:
        for (int i = 0; i < width; ++i)
            GradientKernelPixel(job, RadialPosition(job, left + i, y), row + static_cast<size_t>(i) * step);
        break;
    default:
        break;
    }
}

// Four-channel colours are taken to RGB where a conversion reads colour.
void ColourAsRgb(const uint8_t colour[4], bool fourChannel, uint8_t rgb[3])
{
    if (fourChannel)
        ConvertCmykPixelsToRgb(colour, 4, rgb, 3, 1);
    else
        std::memcpy(rgb, colour, 3);
}

// Sets the gradient part of the job. For the hue models it also changes the layout and the pixel
// size to three HSV bytes, so it has to run before the band is sized and the region buffer is
// opened.
void PrepareGradient(FillJob& job, const ImagePlaneDescriptor& plane, const ShortRect& rect, ShortPoint s,
                     ShortPoint e, int16_t model, const uint8_t* fg, const uint8_t* bg, uint8_t* layout)
{
    job.sx = s.x, job.sy = s.y, job.ex = e.x, job.ey = e.y;
    const int64_t dx = job.ex - job.sx, dy = job.ey - job.sy;
    const uint32_t len = FillIntegerSqrt(static_cast<uint64_t>(dx * dx + dy * dy));
    // Together with farY this gives the distance from the start point to the farthest corner of
    // the rectangle, the most a filled pixel can be away.
    const int64_t farX = std::max<int64_t>(rect.right - job.sx, job.sx - rect.left);
    const int64_t farY = std::max<int64_t>(rect.bottom - job.sy, job.sy - rect.top);
    const uint32_t reach = FillIntegerSqrt(static_cast<uint64_t>(farX * farX + farY * farY));
    static constexpr uint32_t kLimits[] = {4096, 2048, 1024, 512, 256, 128, 64};
    job.shift = 8;
    // The farther the fill reaches, the fewer fraction bits it keeps: a reach of 64 has 8 bits and
    // one of 300 has 5. Up to a reach of 8192 the scaled distances stay within 16384.
    for (int i = 0; i < 7; ++i) {
        if (reach > kLimits[i]) {
            job.shift = i + 1;
            break;
        }
    }
    job.length = static_cast<int64_t>(len) << job.shift;
    job.midpoint = g_midpoint;

    if (job.workDepth < 24) {
        job.channels = 1;
        job.start[0] = fg[0];
        job.difference[0] = bg[0] - fg[0];
        job.wrap[0] = kRgbWrap;
        return;
    }
    const bool four = plane.depth == 32;
    // Any model number other than the two hue models is mixed channel by channel. Both ends lie
    // within 0 to 255, so no value between them needs wrapping.
    if (model != kGradientModelHueDown && model != kGradientModelHueUp) {
        job.channels = four ? 4 : 3;
        for (int c = 0; c < job.channels; ++c) {
            job.start[c] = fg[c];
            job.difference[c] = bg[c] - fg[c];
            job.wrap[c] = kRgbWrap;
        }
        return;
    }
    uint8_t fgRgb[3], bgRgb[3], fgHsv[3], bgHsv[3];
    ColourAsRgb(fg, four, fgRgb);
    ColourAsRgb(bg, four, bgRgb);
    ConvertRgbToHsvRow(1, 3, &fgRgb[0], &fgRgb[1], &fgRgb[2], 3, &fgHsv[0], &fgHsv[1], &fgHsv[2]);
    ConvertRgbToHsvRow(1, 3, &bgRgb[0], &bgRgb[1], &bgRgb[2], 3, &bgHsv[0], &bgHsv[1], &bgHsv[2]);
    *layout = kRegionHsvView;
    job.pixelBytes = job.writeBytes = 3;
    job.channels = 3;
    for (int c = 0; c < 3; ++c) {
        job.start[c] = fgHsv[c];
        job.difference[c] = bgHsv[c] - fgHsv[c];
        job.wrap[c] = kRgbWrap;
    }
    // The sign of the hue difference fixes the direction round the circle. From 10 to 240,
    // decreasing gives -21 and increasing gives 230; two equal hues make one whole turn.
    const int f = fgHsv[0], b = bgHsv[0];
    if (model == kGradientModelHueDown)
        job.difference[0] = f > b ? b - f : b - f - kHueWrap;
    else
        job.difference[0] = f < b ? b - f : b - f + kHueWrap;
    job.wrap[0] = kHueWrap;
}

} // namespace

// The limits keep both parts of the gradient from shrinking to nothing, as GradientPosition
// divides by the midpoint and by 100 minus the midpoint.
void SetGradientMidpoint(int midpoint) { g_midpoint = std::clamp(midpoint, 1, 99); }

int GetGradientMidpoint() { return g_midpoint; }

uint32_t FillIntegerSqrt(uint64_t value)
{
    // The floating-point root is within one of the integer root for every
    // value below 2^64; the corrections make it exact.
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(value)));
    while (r > 0 && r * r > value)
        --r;
    while ((r + 1) * (r + 1) <= value)
        ++r;
    return static_cast<uint32_t>(r);
}

// Stretches the part before the midpoint over positions 0 to 128 and the rest over 128 to 256.
// With midpoint 25 and length 1000, a distance of 125 gives h = 250 and position 64, and a
// distance of 250 gives h = 500 and position 128.
int GradientPosition(int64_t d, int64_t length, int midpoint)
{
    if (length <= 0 || d >= length)
        return 256;
    const int64_t m = std::clamp(midpoint, 1, 99);
    const int64_t mid = (m * length + 50) / 100;
    int64_t h = 0;
    if (d < mid)
        h = (m / 2 + 50 * d) / m;
    else
        h = ((100 - m) / 2 + 50 * (d - mid)) / (100 - m) + length / 2;
    const int64_t t = (256 * h + length / 2) / length;
    return static_cast<int>(std::clamp<int64_t>(t, 0, 256));
}

int16_t FillPlaneRect(const ImagePlaneDescriptor* plane, int16_t fillCode, const ShortPoint* start,
                      const ShortPoint* end, int16_t colourModel, uint16_t channelCode, const uint8_t foreground[4],
                      const uint8_t background[4])
{
    // The range test relies on the six fill codes being consecutive numbers.
    if (plane == nullptr || plane->tmmImage == 0 || fillCode < kFillForeground || fillCode > kFillRadialGradient)
        return kStatusOutOfMemory;
    // Clipped so that the bands address only pixels the plane has. An empty result counts as
    // success and ends before any progress is shown.
    const ShortRect rect(std::max<int16_t>(plane->selection.left, 0), std::max<int16_t>(plane->selection.top, 0),
                         std::min(plane->selection.right, plane->width),
                         std::min(plane->selection.bottom, plane->height));
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return 0;

    FillJob job;
    job.code = fillCode;
    job.workDepth = plane->depth;
    // 135 has its low three bits set and 143 its low four, so they keep the full depth. A code
    // such as 1 or 128 on a colour plane is worked as single values.
    if ((plane->depth == 24 && (channelCode & 7) != 7) || (plane->depth == 32 && (channelCode & 15) != 15))
        job.workDepth = 8;
    const uint8_t code = static_cast<uint8_t>(channelCode);
    // Bit 7 is dropped from a code such as 135, which leaves the channel bits 7; it is kept only
    // where it stands alone and means the mask itself.
    const uint8_t requested = code == 0x80 ? 0x80 : static_cast<uint8_t>(code & 0x7F);
    if (requested == 0)
        return 0;
    uint8_t layout = plane->depth == 32 ? kRegionFourChannelHook : kRegionRgbView;
    const bool oneChannel = job.workDepth < 24;
    // Below 24 bits the band holds one byte for each requested channel, so code 6 gives two bytes
    // per pixel.
    job.pixelBytes = job.writeBytes = oneChannel ? Popcount(requested) : (plane->depth == 32 ? 4 : 3);

    std::vector<uint8_t> ramp;
    HGLOBAL patternBlock = nullptr;
    switch (fillCode) {
    case kFillForeground:
    case kFillBackground: {
        const uint8_t* colour = fillCode == kFillForeground ? foreground : background;
        if (oneChannel)
            std::memset(job.colour, colour[0], sizeof job.colour);
        else
            std::memcpy(job.colour, colour, 4);
        break;
    }
    case kFillTint: {
        // A single channel has no chroma to replace, so a tint leaves it unchanged and answers
        // success.
        if (oneChannel)
            return 0;
        uint8_t rgb[3], luma = 0, c1 = 0, c2 = 0;
        ColourAsRgb(foreground, plane->depth == 32, rgb);
        // Only the foreground's two chroma values go into the ramp; its luma is dropped, because
        // the pixels bring their own.
        ConvertRgbToLumaChromaRow(1, 3, &rgb[0], &rgb[1], &rgb[2], 1, &luma, &c1, &c2);
        ramp.assign(768, 0);
        BuildTintRamp(ramp.data(), c1, c2, 256, 256);
        job.ramp = ramp.data();
        layout = kRegionLumaChromaView;
        job.pixelBytes = job.writeBytes = 3;
        break;
    }
    case kFillPattern: {
        CapturedPatternView view;
        int found = 0;
        if (job.workDepth == 1)
            found = GetCapturedPattern(1, 1, &view);
        else if (oneChannel)
            found = plane->type == 2 ? 0 : GetCapturedPattern(8, 1, &view);
        else
            found = GetCapturedPattern(plane->depth, plane->depth == 32 ? 4 : 3, &view);
        // Reported here, before the buffer is opened and the progress begins, so a caller need
        // only pass the status on.
        if (found == 0 || view.pixels == nullptr || view.width <= 0 || view.height <= 0) {
            ReportErrorCode(kFillNoPattern, kFillNoPattern);
            return kFillNoPattern;
        }
        // The block stays locked while the rows are filled. Once the lock has succeeded, both
        // later ways out go through releasePattern, which unlocks the block but does not free it.
        patternBlock = view.pixels;
        job.pattern = static_cast<const uint8_t*>(GlobalLock(patternBlock));
        if (job.pattern == nullptr)
            return kStatusOutOfMemory;
        job.patternWidth = view.width;
        job.patternHeight = view.height;
        job.patternBytes = job.workDepth == 32 ? 4 : (job.workDepth == 24 ? 3 : 1);
        job.phaseX = view.phaseX;
        job.phaseY = view.phaseY;
        break;
    }
    default: {
        const ShortPoint s = start != nullptr ? *start : ShortPoint();
        const ShortPoint e = end != nullptr ? *end : ShortPoint();
        PrepareGradient(job, *plane, rect, s, e, colourModel, foreground, background, &layout);
        break;
    }
    }

    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // The width is at least 1 after the empty test, and a row wider than the band size still gets
    // a band to itself.
    const int bandRows = std::max(kBandPixelBytes / width, 1);
    // Room for the stored pixels as well as their view.
    const uint32_t bytes = static_cast<uint32_t>(std::max(job.pixelBytes, 4) * width * bandRows);
    auto releasePattern = [&]() {
        if (patternBlock != nullptr)
            GlobalUnlock(patternBlock);
    };
    ScopedTmmRegionBuffer region(plane->tmmImage, bytes, static_cast<uint8_t>(layout | kRegionMaskBlend));
    if (!region) {
        releasePattern();
        return kStatusOutOfMemory;
    }
    // Must name the same channels that pixelBytes was counted from, or the rows in the band would
    // not have the width FillRow expects.
    region->requestedPlanes = requested;

    int16_t status = 0;
    // Paired with kProgressEnd after the loop, which is why failures inside the loop break out and
    // do not return.
    UpdateProgress(kProgressBegin, 0);
    for (int top = rect.top; top < rect.bottom; top += bandRows) {
        const int bottom = std::min(top + bandRows, static_cast<int>(rect.bottom));
        SetTmmRegionRect(region.get(), rect.left, top, rect.right, bottom);
        // The stored pixels have to be in the band before FillRow runs, since the tint reads their
        // luma.
        if (ReadTmmRegion(region.get()) < 0) {
            status = kStatusOutOfMemory;
            break;
        }
        for (int y = top; y < bottom; ++y)
            FillRow(job, region->data + static_cast<size_t>(y - top) * width * job.pixelBytes, rect.left, width, y);
        if (WriteTmmRegion(region.get()) < 0) {
            status = kStatusOutOfMemory;
            break;
        }
        // The percentage is taken from the band's top, so the first band shows 0 and 100 comes
        // only after the loop. A non-zero answer stops the fill with the bands written so far
        // still in the plane; ApplyFillCommand then returns to the version saved before.
        const int16_t answer =
            UpdateProgress(kProgressUpdateCancellable, static_cast<int16_t>((top - rect.top) * 100 / height));
        if (answer != 0) {
            status = answer;
            break;
        }
    }
    if (status == 0)
        UpdateProgress(kProgressUpdate, 100);
    region.Close();
    releasePattern();
    UpdateProgress(kProgressEnd, 0);
    return status;
}
