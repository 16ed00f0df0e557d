/*
 * Paints one brush stamp at a time into a work buffer: each kernel set at the end bundles a
 * function that reports what the stroke needs, an optional pick, a first stamp, the later stamps
 * and an end. Most stamps walk the brush mask and change the pixels under it in place, some
 * reading a source region laid out with the same stride. Sample, pattern and smudge painting keep
 * state in file-level globals between calls, so their pick or first stamp must come before the
 * other stamps, and the state lasts until the end entry or FreePaintKernelState drops it.
 * FindPaintRowRule also offers the plain colour stamps as row functions.
 */
#include "tools/PaintKernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/convert/NoiseTable.h"
#include "operations/adjustments/AdjustmentTables.h"
#include "platform/win/Memory.h"
#include "prefs/PreferencesBlock.h"
#include "tools/BrushEngine.h"
#include "tools/BrushKernelsRow.h"
#include "tools/BrushShapes.h"

namespace {

// Where the channels of a pixel sit.
struct Layout {
    int lead;     // 1 when a mask byte leads the pixel
    int channels; // colour channels
    int bpp;
};

// With colour false there is one channel whatever the four-byte option says; the leading byte is
// counted either way. A four-byte colour pixel with a leading byte gives lead 1, channels 4 and
// bpp 5.
Layout LayoutOf(const BrushStrokeSettings* s, bool colour)
{
    Layout l;
    l.lead = (s->OptionFlags & kOptionLeadingMaskByte) != 0 ? 1 : 0;
    l.channels = colour ? ((s->OptionFlags & kOptionFourBytePixels) != 0 ? 4 : 3) : 1;
    l.bpp = l.lead + l.channels;
    return l;
}

// Calls visit(channels of the work pixel, channels of the source pixel or
// null, mask byte, row, column) for every brush pixel under the mask.
template <typename Visit>
void ForEachMasked(const BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, const Layout& l,
                   Visit visit)
{
    const uint8_t* mask = s->MaskPointer;
    // After this test the visitors may divide by Width and Height and index the mask freely.
    if (mask == nullptr || work == nullptr || s->Width <= 0 || s->Height <= 0)
        return;
    for (int r = 0; r < s->Height; ++r, mask += s->Width) {
        // The pointer starts past the leading byte, so visitors index channels from 0 and the mask
        // byte in front of the pixel stays as it was.
        uint8_t* p = work + static_cast<ptrdiff_t>(r) * stride + l.lead;
        const uint8_t* src = source != nullptr ? source + static_cast<ptrdiff_t>(r) * stride + l.lead : nullptr;
        for (int c = 0; c < s->Width; ++c, p += l.bpp) {
            // The walk goes row by row, left to right. Visitors that write pixels they later read,
            // or that draw random numbers, depend on this order.
            if (mask[c] != 0)
                visit(p, src, mask[c], r, c);
            if (src != nullptr)
                src += l.bpp;
        }
    }
}

// The weight is m + 1 over 256, so mask 255 lands exactly on t: v 100 and t 200 give 200 at mask
// 255 and 150 at mask 127. The shift rounds down, so a step towards a darker t moves by at least
// 1, while a small step upwards can come to 0.
uint8_t Blend(uint8_t v, uint8_t t, uint8_t m) { return ClampByte(v + (((t - v) * (m + 1)) >> 8)); }

// ---- Prepare entries that only write flags ----

template <uint16_t Flags>
bool PrepareFlags(BrushStrokeSettings*, uint16_t* flags)
{
    *flags = Flags;
    return true;
}

// ---- Blend, airbrush, marker, additive, channel fill ----

// Blend, airbrush and channel fill hand whole rows to the row arithmetic
// (tools/BrushKernelsRow.h): the paint colour spread over a row once per
// stamp, the mask row spread to per-byte weights as it goes. The blend
// never leaves the range between pixel and colour, so no clamp is needed.
template <bool Colour>
void StampPaintBlend(BrushStrokeSettings* s, uint8_t* work, const uint8_t*, int stride, int16_t, int16_t)
{
    const uint8_t* mask = s->MaskPointer;
    if (mask == nullptr || work == nullptr || s->Width <= 0 || s->Height <= 0)
        return;
    const Layout l = LayoutOf(s, Colour);
    // Only the first 64 pixels of a row are painted (the widest brush);
    // the mask rows still advance by the whole width.
    const int width = std::min<int>(s->Width, kBrushMaxSide);
    // The clipped width limits what is painted, while the full s->Width goes along separately as
    // the distance between mask rows. Passing the clipped width for both would skew the mask of a
    // wider brush.
    BlendTowardStamp(work, nullptr, stride, s->Color, mask, width, s->Height, s->Width, l.bpp, l.lead);
}

void StampAirbrush(BrushStrokeSettings* s, uint8_t* work, const uint8_t*, int stride, int16_t, int16_t)
{
    const Layout l = LayoutOf(s, true);
    // The null source makes the single colour s->Color the target for the whole stamp.
    MaskedStepStamp(work, nullptr, stride, s->Color, s->MaskPointer, s->Width, s->Height, l.bpp, l.lead);
}

void StampMarker(BrushStrokeSettings* s, uint8_t* work, const uint8_t*, int stride, int16_t, int16_t)
{
    const Layout l = LayoutOf(s, true);
    ForEachMasked(s, work, nullptr, stride, l, [s, &l](uint8_t* p, const uint8_t*, uint8_t m, int, int) {
        for (int c = 0; c < l.channels; ++c) {
            const int a = s->Color[c];
            const int v = p[c];
            // Darkens by the colour's distance from white, scaled by the mask. With v 200, colour
            // 55, mask 255 and ColorFloor 50, this gives 0, the floor lifts it to 27, and
            // averaging with the old value stores 113.
            int t = ClampByte(v + (((a - 255) * (m + 1)) >> 8));
            // ColorFloor is a percentage of the paint colour that limits how dark the target gets
            // before the averaging.
            t = std::max(t, a * s->ColorFloor / 100);
            t = (t + v) >> 1;
            // The minimum with v means the marker never lightens: a pixel already below the floor
            // would be pulled up by the averaging, and keeps its value instead.
            p[c] = static_cast<uint8_t>(std::clamp(std::min(t, v), 0, 255));
        }
    });
}

void StampAdditive(BrushStrokeSettings* s, uint8_t* work, const uint8_t*, int stride, int16_t, int16_t)
{
    const Layout l = LayoutOf(s, true);
    ForEachMasked(s, work, nullptr, stride, l, [s, &l](uint8_t* p, const uint8_t*, uint8_t m, int, int) {
        // A full mask adds a third of the colour, so overlapping stamps build up: colour 240 adds
        // 80 each time, and a channel at 200 stops at 255.
        for (int c = 0; c < l.channels; ++c)
            p[c] = ClampByte(p[c] + (((s->Color[c] / 3) * (m + 1)) >> 8));
    });
}

void StampChannelFill(BrushStrokeSettings* s, uint8_t* work, const uint8_t*, int stride, int16_t, int16_t)
{
    const Layout l = LayoutOf(s, true);
    // The first colour byte is spread over all four places, so each colour channel steps towards
    // the same value.
    const uint8_t target[4] = {s->Color[0], s->Color[0], s->Color[0], s->Color[0]};
    MaskedStepStamp(work, nullptr, stride, target, s->MaskPointer, s->Width, s->Height, l.bpp, l.lead);
}

// ---- Colour replace ----

void (*g_currentColorsReader)(PaintCurrentColors*) = nullptr;

PaintCurrentColors CurrentColors()
{
    PaintCurrentColors colors;
    // An installed reader answers alone; the program's own colours are then not asked.
    if (g_currentColorsReader != nullptr) {
        g_currentColorsReader(&colors);
        return colors;
    }
    // The program's current colours, as the colour tools keep them.
    if (const BYTE* foreground = GetForegroundColor())
        std::copy(foreground, foreground + 4, colors.foreground);
    // A null pointer from either getter leaves that colour as PaintCurrentColors initialises it.
    if (const BYTE* background = GetBackgroundColor())
        std::copy(background, background + 4, colors.background);
    colors.foregroundGrey = GetForegroundIndex();
    colors.backgroundGrey = GetBackgroundIndex();
    return colors;
}

template <bool Colour>
void StampColorReplace(BrushStrokeSettings* s, uint8_t* work, const uint8_t*, int stride, int16_t, int16_t)
{
    const Layout l = LayoutOf(s, Colour);
    // Tolerance and colours are read once per stamp, so a change made during a stroke takes effect
    // from the next stamp.
    const int tol = ColorReplaceTolerance();
    const PaintCurrentColors colors = CurrentColors();
    uint8_t from[4], to[4];
    if (Colour) {
        std::memcpy(from, colors.foreground, 4);
        std::memcpy(to, colors.background, 4);
    } else {
        // Only element 0 is filled; that is enough because LayoutOf gives one channel when Colour
        // is false.
        from[0] = colors.foregroundGrey;
        to[0] = colors.backgroundGrey;
    }
    ForEachMasked(s, work, nullptr, stride, l, [&](uint8_t* p, const uint8_t*, uint8_t, int, int) {
        for (int c = 0; c < l.channels; ++c) {
            // The range includes both ends and is cut at 0 and 255: colour 100 with tolerance 20
            // matches 80 to 120, colour 10 matches 0 to 30.
            const int lo = std::max(0, from[c] - tol), hi = std::min(255, from[c] + tol);
            // One channel outside its range rejects the whole pixel; the return leaves only this
            // visit, and the walk goes on.
            if (p[c] < lo || p[c] > hi)
                return;
        }
        // The mask only selects pixels here and its strength is not used: a match is replaced
        // outright, without blending.
        std::memcpy(p, to, static_cast<size_t>(l.channels));
    });
}

// ---- Soften and sharpen (source region with a margin of one pixel) ----

template <bool Colour, bool Sharpen>
void StampNeighbourhood(BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, int16_t, int16_t)
{
    if (source == nullptr)
        return;
    const Layout l = LayoutOf(s, Colour);
    const int bpp = l.bpp;
    if (source == work) {
        // Reading the pixels as they change: a pixel at a time.
        ForEachMasked(s, work, source, stride, l, [stride, bpp, &l](uint8_t* p, const uint8_t* src, uint8_t m, int, int) {
            for (int c = 0; c < l.channels; ++c) {
                const uint8_t* q = src + c;
                // The eight neighbours are read without bounds checks, also at the brush's border,
                // so the source needs a pixel of margin on each side. The soften and sharpen sets
                // ask for it with kKernelMargin1.
                const int sum = q[-stride - bpp] + q[-stride] + q[-stride + bpp] + q[-bpp] + q[bpp] +
                                q[stride - bpp] + q[stride] + q[stride + bpp];
                // The centre is left out of the mean. With centre 100 and neighbours adding up to
                // 640 the mean is 80: softening aims at 80, sharpening at the mirrored value, 2 x
                // 100 - 80 = 120.
                const int target = Sharpen ? std::clamp(2 * q[0] - (sum >> 3), 0, 255) : (sum >> 3);
                p[c] = MaskedStep(p[c], static_cast<uint8_t>(target), m);
            }
        });
        return;
    }
    // A row of targets, then the row steps toward them.
    const uint8_t* mask = s->MaskPointer;
    if (mask == nullptr || work == nullptr || s->Width <= 0 || s->Height <= 0)
        return;
    for (int r = 0; r < s->Height; ++r, mask += s->Width) {
        const size_t at = static_cast<size_t>(r) * stride;
        // Source and work are different buffers here, so pixels already painted do not feed into
        // their neighbours' targets, as they do in the branch above.
        NeighbourStepRow(work + at, source + at, mask, s->Width, stride, bpp, l.lead, Sharpen);
    }
}

// ---- Clone and despeckle on one-byte planes ----

void StampCloneByte(BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, int16_t, int16_t)
{
    if (source == nullptr)
        return;
    const Layout l = LayoutOf(s, false);
    // With the colour null, the source pixel at the same place in the region is the target; any
    // offset to the clone source must already be in the source pointer.
    MaskedStepStamp(work, source, stride, nullptr, s->MaskPointer, s->Width, s->Height, l.bpp, l.lead);
}

void StampDespeckleByte(BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, int16_t, int16_t)
{
    if (source == nullptr)
        return;
    const Layout l = LayoutOf(s, false);
    // Turns the strength from a percentage into a byte threshold: 10 becomes 25, 50 becomes 127. A
    // higher strength therefore changes fewer pixels.
    const int f = static_cast<int>(s->Strength * 2.55) & 0xFF;
    const int bpp = l.bpp;
    ForEachMasked(s, work, source, stride, l, [f, stride, bpp](uint8_t* p, const uint8_t* src, uint8_t, int, int) {
        const int g = *p;
        const int up = src[-stride], down = src[stride], left = src[-bpp], right = src[bpp];
        // The pixel must differ from all four neighbours in the same direction by more than f. A
        // pixel on an edge usually has a similar neighbour and stays. With f 25, a pixel of 200
        // among 100, 110, 120 and 130 becomes 460 >> 2 = 115.
        const bool above = g - up > f && g - down > f && g - left > f && g - right > f;
        const bool below = up - g > f && down - g > f && left - g > f && right - g > f;
        if (above || below)
            *p = static_cast<uint8_t>((up + down + left + right) >> 2);
    });
}

// ---- Red eye (hue, saturation, value pixels) ----

void StampRedEye(BrushStrokeSettings* s, uint8_t* work, const uint8_t*, int stride, int16_t, int16_t)
{
    ForEachMasked(s, work, nullptr, stride, LayoutOf(s, true), [](uint8_t* p, const uint8_t*, uint8_t, int, int) {
        const int hue = p[0];
        // Hue is circular, so red lies at both ends of the byte range and needs two tests. The
        // saturation test spares pixels that are nearly grey.
        if ((hue > 240 || hue < kRedEyeHueTolerance) && p[1] > kRedEyeSaturationThreshold) {
            // Removing the saturation turns the pixel grey. It also fails the test above from then
            // on, for a threshold of 0 or more, so an overlapping stamp does not darken it again.
            p[1] = 0;
            // The comparison stops the value at 0; a plain byte subtraction would wrap a dark
            // pixel round to a bright one.
            p[2] = p[2] <= kRedEyeValueDecrement ? 0 : static_cast<uint8_t>(p[2] - kRedEyeValueDecrement);
        }
    });
}

// ---- Sample paint ----

std::unique_ptr<uint8_t[]> g_sample;
// Counted in pixels, with g_sampleBytes bytes each. It is above 0 only while g_sample holds a
// complete copy.
int g_sampleCount = 0;
int g_sampleBytes = 3;
// Carries on from stamp to stamp and from stroke to stroke; neither a new pick nor
// FreePaintKernelState resets it.
uint16_t g_sampleSeed = 0;

void PickSample(BrushStrokeSettings* s, const uint8_t* pixels, int16_t, int16_t)
{
    // The old sample goes first, so a failed pick leaves nothing to paint with rather than stale
    // pixels.
    g_sample.reset();
    g_sampleCount = 0;
    if (pixels == nullptr || s->Width <= 0 || s->Height <= 0)
        return;
    const int n = (s->OptionFlags & kOptionFourBytePixels) != 0 ? 4 : 3;
    const int count = s->Width * s->Height;
    g_sample.reset(new (std::nothrow) uint8_t[static_cast<size_t>(count) * n]);
    if (g_sample == nullptr)
        return;
    // The picked pixels are read as packed rows without padding or leading bytes, unlike the
    // strided work buffer.
    std::memcpy(g_sample.get(), pixels, static_cast<size_t>(count) * n);
    g_sampleCount = count;
    g_sampleBytes = n;
}

void StampSample(BrushStrokeSettings* s, uint8_t* work, const uint8_t*, int stride, int16_t, int16_t)
{
    if (g_sample == nullptr || g_sampleCount == 0)
        return;
    const uint8_t* mask = s->MaskPointer;
    if (mask == nullptr || work == nullptr || s->Width <= 0 || s->Height <= 0)
        return;
    const Layout l = LayoutOf(s, true);
    // A three-byte sample on four-channel pixels supplies three channels; the loop below fills the
    // fourth target from the pixel itself.
    const int n = std::min(l.channels, g_sampleBytes);
    // The drawn sample pixels of a row first (the seed moves on under the
    // mask only; channels the sample lacks aim at themselves and so stay),
    // then the row steps toward them.
    constexpr int kChunk = 256;
    // One buffer serves all the chunks and is not cleared between them. Pixels outside the mask
    // may hold leftovers, so MaskedStepRow has to leave those pixels alone.
    uint8_t targets[kChunk * kBrushRowMaxPixelBytes] = {};
    uint16_t seed = g_sampleSeed;
    for (int r = 0; r < s->Height; ++r, mask += s->Width)
        for (int x = 0; x < s->Width; x += kChunk) {
            const int count = std::min(kChunk, s->Width - x);
            uint8_t* row = work + static_cast<size_t>(r) * stride + static_cast<size_t>(x) * l.bpp;
            for (int i = 0; i < count; ++i) {
                if (mask[x + i] == 0)
                    continue;
                // The cast keeps the seed to 16 bits, so the sequence can be repeated from a saved
                // seed. From seed 0 the next value is 4097.
                seed = static_cast<uint16_t>(seed * 9353u + 4097u);
                // Scales the seed to an index that stays below the count, as seed / 65536 is less
                // than 1. With 256 sample pixels, seed 4097 picks number 16.
                const uint32_t pick = (static_cast<uint32_t>(g_sampleCount) * seed) >> 16;
                const uint8_t* sample = g_sample.get() + static_cast<size_t>(pick) * g_sampleBytes;
                uint8_t* t = targets + static_cast<size_t>(i) * l.bpp + l.lead;
                const uint8_t* p = row + static_cast<size_t>(i) * l.bpp + l.lead;
                for (int c = 0; c < l.channels; ++c)
                    t[c] = c < n ? sample[c] : p[c];
            }
            MaskedStepRow(row, targets, mask + x, count, l.bpp, l.lead);
        }
    // Stored once at the end; the early returns above leave the sequence where it was.
    g_sampleSeed = seed;
}

// ---- Pattern ----

HGLOBAL g_patternHandle = nullptr;
// Non-null only while g_patternHandle is locked. The two are set and cleared together.
const uint8_t* g_patternPixels = nullptr;

template <bool Colour>
void StampPattern(BrushStrokeSettings* s, uint8_t* work, const uint8_t*, int stride, int16_t x, int16_t y)
{
    if (g_patternPixels == nullptr || work == nullptr)
        return;
    const Layout l = LayoutOf(s, Colour);
    const int pw = s->PatternWidth, ph = s->PatternHeight, n = l.channels;
    // The block must hold the whole pattern at this pixel's channel count, otherwise the stamp
    // paints nothing. This keeps the row reads below within the block, for instance when a
    // one-byte pattern meets colour pixels.
    if (pw <= 0 || ph <= 0 || static_cast<size_t>(pw) * ph * n > GlobalSize(g_patternHandle))
        return;
    // The remainder of a negative number is negative in C++, so m is added and the remainder taken
    // again: -3 with m 8 gives 5.
    auto wrap = [](int v, int m) { return ((v % m) + m) % m; };
    for (int i = 0; i < s->Height; ++i) {
        uint8_t* p = work + static_cast<ptrdiff_t>(i) * stride + l.lead;
        int row, col;
        // With Spacing 0 the pattern is tied to the stamp's position, so overlapping stamps
        // continue the same tiling. With width 8, offset 0 and pattern width 7, position 12 reads
        // column 6 both from a stamp at 10 and from one at 12. With any other Spacing each stamp
        // starts at the pattern's top left corner.
        if (s->Spacing == 0) {
            row = wrap(y + i + s->Height - s->PatternOffsetY, ph);
            col = wrap(x + s->Width - s->PatternOffsetX, pw);
        } else {
            row = i % ph;
            col = 0;
        }
        const uint8_t* line = g_patternPixels + static_cast<size_t>(row) * pw * n;
        for (int j = 0; j < s->Width; ++j, p += l.bpp) {
            // The mask is not consulted: the full Width by Height rectangle is overwritten, apart
            // from leading bytes.
            std::memcpy(p, line + static_cast<size_t>(col) * n, static_cast<size_t>(n));
            if (++col >= pw)
                col = 0;
        }
    }
}

template <bool Colour>
void FirstStampPattern(BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, int16_t x, int16_t y)
{
    // The pattern is locked once and stays locked for the later stamps. A pattern still locked is
    // kept, so EndPattern must run before another image can take its place.
    if (g_patternPixels == nullptr && s->PatternImage != nullptr) {
        g_patternPixels = static_cast<const uint8_t*>(GlobalLock(s->PatternImage));
        // The handle is recorded only when the lock succeeded, so that EndPattern unlocks exactly
        // what was locked.
        if (g_patternPixels != nullptr)
            g_patternHandle = s->PatternImage;
    }
    StampPattern<Colour>(s, work, source, stride, x, y);
}

void EndPattern()
{
    // The pointer tells whether a lock is held; clearing it below makes a second call harmless, as
    // when FreePaintKernelState follows the end of a stroke.
    if (g_patternPixels != nullptr)
        GlobalUnlock(g_patternHandle);
    g_patternPixels = nullptr;
    g_patternHandle = nullptr;
}

// ---- Smudge, diffuse, look-up ----

std::unique_ptr<uint8_t[]> g_smudgeBlock;
// Also tells what the block is: the byte size of the brush region in mode 3, 256 for the look-up
// table in mode 5, 0 when there is none.
size_t g_smudgeBytes = 0;

// Only the look-up, mode 5, asks for a source region; modes 3 and 4 work on the work pixels alone.
bool PrepareSmudge(BrushStrokeSettings* s, uint16_t* flags)
{
    *flags = s->PaintMode == 5 ? kKernelSourceRegion : 0;
    return true;
}

size_t RegionBytes(const BrushStrokeSettings* s, int stride, const Layout& l)
{
    // The last row counts only up to its last pixel, so a copy does not run past the region:
    // height 3, stride 100, width 10 and 3 bytes per pixel give 230, not 300. Height must be at
    // least 1, which both callers check.
    return static_cast<size_t>(s->Height - 1) * stride + static_cast<size_t>(s->Width) * l.bpp;
}

template <bool Colour>
void FirstStampSmudge(BrushStrokeSettings* s, uint8_t* work, const uint8_t*, int stride, int16_t, int16_t)
{
    if (work == nullptr || s->Width <= 0 || s->Height <= 0)
        return;
    const Layout l = LayoutOf(s, Colour);
    g_smudgeBlock.reset();
    g_smudgeBytes = 0;
    // Mode 3 picks up the pixels under the first stamp, which the next stamp smears. If the
    // allocation fails, the size stays 0 and the later stamps do nothing.
    if (s->PaintMode == 3) {
        const size_t bytes = RegionBytes(s, stride, l);
        g_smudgeBlock.reset(new (std::nothrow) uint8_t[bytes]);
        if (g_smudgeBlock != nullptr) {
            std::memcpy(g_smudgeBlock.get(), work, bytes);
            g_smudgeBytes = bytes;
        }
    } else if (s->PaintMode == 5) {
        g_smudgeBlock.reset(new (std::nothrow) uint8_t[256]);
        if (g_smudgeBlock != nullptr) {
            // The table starts as the identity, so without the contrast flag mode 5 writes the
            // source values through unchanged.
            FillIdentityRamp(g_smudgeBlock.get(), 0, 255);
            // The contrast percentage is scaled to at most 32 for 100; 50 gives 16.
            if ((s->StrokeFlags & kStrokeLookupContrast) != 0)
                BuildBrightnessContrastTable(g_smudgeBlock.get(), 0, s->LutContrast * 32 / 100);
            g_smudgeBytes = 256;
        }
    }
}

template <bool Colour>
void StampSmudge(BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, int16_t, int16_t)
{
    if (work == nullptr || s->MaskPointer == nullptr || s->Width <= 0 || s->Height <= 0)
        return;
    const Layout l = LayoutOf(s, Colour);
    const uint8_t* mask = s->MaskPointer;
    switch (s->PaintMode) {
    case 3: {
        // The copy fits only a brush region of the same size and stride; after a change in either
        // that alters the byte count, the stamp paints nothing.
        if (g_smudgeBlock == nullptr || g_smudgeBytes != RegionBytes(s, stride, l))
            return;
        const uint8_t* copy = g_smudgeBlock.get();
        ForEachMasked(s, work, copy, stride, l, [&l](uint8_t* p, const uint8_t* from, uint8_t m, int, int) {
            for (int c = 0; c < l.channels; ++c)
                p[c] = Blend(p[c], from[c], m);
        });
        // The blended result becomes the paint carried to the next stamp, so the smear fades as it
        // goes. With mask 127, a carried 200 over a pixel of 100 gives 150, and 150 over the next
        // 100 gives 125.
        std::memcpy(g_smudgeBlock.get(), work, g_smudgeBytes);
        break;
    }
    case 4:
        // Swaps each masked pixel with a random pixel of the brush that is
        // also under the mask, so nothing leaves the brush.
        ForEachMasked(s, work, nullptr, stride, l, [&](uint8_t* p, const uint8_t*, uint8_t, int, int) {
            // Two noise bytes are drawn for each masked pixel, column first, even when the swap is
            // then refused. Changing the order or the number of draws changes the result for the
            // same noise.
            const int c2 = g_noiseTable.NextByte() % s->Width;
            const int r2 = g_noiseTable.NextByte() % s->Height;
            if (mask[r2 * s->Width + c2] == 0)
                return;
            uint8_t* q = work + static_cast<ptrdiff_t>(r2) * stride + c2 * l.bpp + l.lead;
            for (int c = 0; c < l.channels; ++c)
                std::swap(p[c], q[c]);
        });
        break;
    case 5: {
        if (g_smudgeBlock == nullptr || g_smudgeBytes != 256)
            return;
        const uint8_t* table = g_smudgeBlock.get();
        // With a source, overlapping stamps look up the same source values again; without one the
        // table is applied to its own output and the effect adds up.
        const uint8_t* from = source != nullptr ? source : work;
        ForEachMasked(s, work, from, stride, l, [table, &l](uint8_t* p, const uint8_t* src, uint8_t, int, int) {
            for (int c = 0; c < l.channels; ++c)
                p[c] = table[src[c]];
        });
        break;
    }
    default:
        break;
    }
}

// The first stamp only sets up the state and paints nothing; in all three modes painting starts
// with the second stamp.
template <bool Colour>
void FirstStampSmudgeOrDiffuse(BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, int16_t x,
                               int16_t y)
{
    FirstStampSmudge<Colour>(s, work, source, stride, x, y);
}

void EndSmudge()
{
    g_smudgeBlock.reset();
    g_smudgeBytes = 0;
}

// ---- Delegate ----

PaintDelegate* g_delegate = nullptr;

bool PrepareDelegate(BrushStrokeSettings*, uint16_t* flags)
{
    *flags = 0;
    // Without a delegate the preparation still succeeds; the stamp entries then return without
    // painting.
    if (g_delegate == nullptr)
        return true;
    const uint8_t f = g_delegate->QueryFlags();
    uint16_t out = 0;
    if ((f & 0x1) != 0)
        out |= kKernelSourceRegion;
    // The two pixel formats exclude each other; when both bits are set, the hue format wins.
    if ((f & 0x2) != 0)
        out |= kKernelHsvPixels;
    else if ((f & 0x4) != 0)
        out |= kKernelLumaChromaPixels;
    // The margin goes into bits 8 to 11: 3 becomes 0x300, and 20 is cut to 15, or 0xF00. Without
    // the clamp a large margin would spill into higher flag bits.
    out |= static_cast<uint16_t>((std::clamp(g_delegate->QueryMargin(), 0, 15)) << 8);
    *flags = out;
    return true;
}

void FirstStampDelegate(BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, int16_t x, int16_t y)
{
    if (g_delegate == nullptr)
        return;
    const PaintStampDescriptor d{s->Width, s->Height, s->MaskPointer};
    g_delegate->FirstStamp(work, source, d, stride, x, y);
    // The delegate gets Stamp for the first position too, right after FirstStamp, so FirstStamp
    // need only prepare.
    g_delegate->Stamp(work, source, d, stride, x, y);
}

void StampDelegate(BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, int16_t x, int16_t y)
{
    if (g_delegate == nullptr)
        return;
    g_delegate->Stamp(work, source, PaintStampDescriptor{s->Width, s->Height, s->MaskPointer}, stride, x, y);
}

void EndDelegate()
{
    if (g_delegate != nullptr)
        g_delegate->EndStroke();
}

} // namespace

namespace {

void BlendRows(uint8_t* pixels, int stride, const uint8_t* target, const uint8_t* mask, int maskStride, int width,
               int height, int bpp, int lead)
{
    // Unlike StampPaintBlend, this does not limit the width to kBrushMaxSide; the caller's width
    // is used as it is.
    BlendTowardStamp(pixels, nullptr, stride, target, mask, width, height, maskStride, bpp, lead);
}

void StepRows(uint8_t* pixels, int stride, const uint8_t* target, const uint8_t* mask, int maskStride, int width,
              int height, int bpp, int lead)
{
    // MaskedStepStamp takes no mask stride and is given rows that lie width apart. A mask with
    // wider rows is therefore handed over one row at a time.
    if (maskStride == width) {
        MaskedStepStamp(pixels, nullptr, stride, target, mask, width, height, bpp, lead);
        return;
    }
    for (int r = 0; r < height; ++r)
        MaskedStepStamp(pixels + static_cast<ptrdiff_t>(r) * stride, nullptr, stride, target,
                        mask + static_cast<ptrdiff_t>(r) * maskStride, width, 1, bpp, lead);
}

} // namespace

// Recognises a kernel by the address of its stamp function. Null means there is no row form, as
// for stamps that need a source, a position or kept state. The rules are static, so the pointer
// stays valid and must not be freed.
const PaintRowRule* FindPaintRowRule(KernelStampEntry stamp)
{
    static const PaintRowRule kBlendColour{BlendRows, true, false, true};
    static const PaintRowRule kBlendByte{BlendRows, false, false, true};
    static const PaintRowRule kStepColour{StepRows, true, false, false};
    // The third value is set only here: channel fill spreads the first colour byte over the
    // channels, and StepRows does not do that itself.
    static const PaintRowRule kStepGrey{StepRows, true, true, false};
    static const PaintRowRule kStepByte{StepRows, false, false, false};
    if (stamp == nullptr)
        return nullptr;
    if (stamp == StampPaintBlend<true>)
        return &kBlendColour;
    if (stamp == StampPaintBlend<false>)
        return &kBlendByte;
    if (stamp == StampAirbrush)
        return &kStepColour;
    if (stamp == StampChannelFill)
        return &kStepGrey;
    // The one-byte step toward the colour of the brush kernels.
    if (stamp == kPaintTowardColorKernel.Stamp || stamp == kStepTowardColorKernel.Stamp)
        return &kStepByte;
    return nullptr;
}

void SetPaintCurrentColorsReader(void (*reader)(PaintCurrentColors* out)) { g_currentColorsReader = reader; }

int ColorReplaceTolerance()
{
    const PreferencesBlock* prefs = GetPreferences();
    // The tolerance sits in bits 21 to 28, giving 0 to 255; a word of 0x02800000 gives 20. Without
    // preferences it is 0, and only exact matches are replaced.
    return prefs != nullptr ? static_cast<int>((prefs->optionWords[0] >> 21) & 0xFF) : 0;
}

int IsPickedPatternReady() { return g_sample != nullptr && g_sampleCount > 0 ? 1 : 0; }
uint16_t SamplePaintSeed() { return g_sampleSeed; }
void SetSamplePaintSeed(uint16_t seed) { g_sampleSeed = seed; }

// The pointer is only borrowed: nothing here deletes it, and EndDelegate leaves it set, so it must
// outlive its use or be replaced with null.
void SetPaintDelegate(PaintDelegate* delegate) { g_delegate = delegate; }
PaintDelegate* GetPaintDelegate() { return g_delegate; }

// Releases the sample, the smudge block and the pattern lock. The seed, the delegate and the
// colours reader stay.
void FreePaintKernelState()
{
    g_sample.reset();
    g_sampleCount = 0;
    EndSmudge();
    EndPattern();
}

// The same function stands in both stamp places where the first stamp needs no setup.
const PaintKernelSet kPaintBlendColourKernel{PrepareFlags<0>, nullptr, StampPaintBlend<true>, StampPaintBlend<true>,
                                             nullptr, nullptr};
const PaintKernelSet kAirbrushKernel{PrepareFlags<0>, nullptr, StampAirbrush, StampAirbrush, nullptr, nullptr};
const PaintKernelSet kMarkerKernel{PrepareFlags<0>, nullptr, StampMarker, StampMarker, nullptr, nullptr};
const PaintKernelSet kAdditiveKernel{PrepareFlags<0>, nullptr, StampAdditive, StampAdditive, nullptr, nullptr};
const PaintKernelSet kColorReplaceColourKernel{PrepareFlags<0>, nullptr, StampColorReplace<true>,
                                               StampColorReplace<true>, nullptr, nullptr};
const PaintKernelSet kSoftenColourKernel{PrepareFlags<kKernelSourceRegion | kKernelMargin1>, nullptr,
                                         StampNeighbourhood<true, false>, StampNeighbourhood<true, false>, nullptr,
                                         nullptr};
const PaintKernelSet kSharpenColourKernel{PrepareFlags<kKernelSourceRegion | kKernelMargin1>, nullptr,
                                          StampNeighbourhood<true, true>, StampNeighbourhood<true, true>, nullptr,
                                          nullptr};
// StampRedEye reads its bytes as hue, saturation and value, so it depends on this flag; on other
// pixels its tests would be meaningless.
const PaintKernelSet kRedEyeKernel{PrepareFlags<kKernelHsvPixels>, nullptr, StampRedEye, StampRedEye, nullptr, nullptr};
// The pick flag goes with PickSample: StampSample paints nothing until a pick has succeeded.
const PaintKernelSet kSamplePaintKernel{PrepareFlags<kKernelPickOnPress>, PickSample, StampSample, StampSample, nullptr,
                                        nullptr};
const PaintKernelSet kPatternColourKernel{PrepareFlags<0>, nullptr, FirstStampPattern<true>, StampPattern<true>,
                                          EndPattern, nullptr};
const PaintKernelSet kSmudgeColourKernel{PrepareSmudge, nullptr, FirstStampSmudgeOrDiffuse<true>, StampSmudge<true>,
                                         EndSmudge, nullptr};
const PaintKernelSet kChannelFillColourKernel{PrepareFlags<0>, nullptr, StampChannelFill, StampChannelFill, nullptr,
                                              nullptr};
const PaintKernelSet kDelegateKernel{PrepareDelegate, nullptr, FirstStampDelegate, StampDelegate, EndDelegate, nullptr};

const PaintKernelSet kPaintBlendByteKernel{PrepareFlags<0>, nullptr, StampPaintBlend<false>, StampPaintBlend<false>,
                                           nullptr, nullptr};
const PaintKernelSet kColorReplaceByteKernel{PrepareFlags<0>, nullptr, StampColorReplace<false>,
                                             StampColorReplace<false>, nullptr, nullptr};
const PaintKernelSet kSoftenByteKernel{PrepareFlags<kKernelSourceRegion | kKernelMargin1>, nullptr,
                                       StampNeighbourhood<false, false>, StampNeighbourhood<false, false>, nullptr,
                                       nullptr};
// The source is read only at the pixel's own place, so unlike soften and despeckle no margin is
// requested.
const PaintKernelSet kCloneByteKernel{PrepareFlags<kKernelClone | kKernelSourceRegion>, nullptr, StampCloneByte,
                                      StampCloneByte, nullptr, nullptr};
const PaintKernelSet kPatternByteKernel{PrepareFlags<0>, nullptr, FirstStampPattern<false>, StampPattern<false>,
                                        EndPattern, nullptr};
const PaintKernelSet kSmudgeByteKernel{PrepareSmudge, nullptr, FirstStampSmudgeOrDiffuse<false>, StampSmudge<false>,
                                       EndSmudge, nullptr};
// The margin is needed for the four neighbours that StampDespeckleByte reads at the brush's
// border.
const PaintKernelSet kDespeckleByteKernel{PrepareFlags<kKernelSourceRegion | kKernelMargin1>, nullptr,
                                          StampDespeckleByte, StampDespeckleByte, nullptr, nullptr};
