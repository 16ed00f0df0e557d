#include "tools/StrokeStamping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/convert/NoiseTable.h"
#include "imaging/convert/PixelTransfer.h"
#include "imaging/image/ImageWindows.h"
#include "model/HsbColor.h"
#include "services/EngineServices.h"
#include "services/FeedbackDrawing.h"
#include "services/Status.h"
#include "tools/BrushEngine.h"
#include "tools/BrushKernelsRow.h"
#include "tools/EngineToolHooks.h"
#include "tools/PaintKernels.h"

namespace {

constexpr int kStrokeRepaintInterval = 16;

int KernelMargin(uint16_t flags)
{
    const int bits = (flags & 0xF00) >> 8;
    if (bits != 0)
        return bits;
    return (flags & kKernelMargin1) != 0 ? 1 : 0;
}

int64_t IntegerSqrt(int64_t v)
{
    if (v <= 0)
        return 0;
    int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v)
        --r;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

void JoinBatch(PaintStrokeState& st, const ShortRect& r)
{
    if (st.batchStamps == 0)
        st.batch = r;
    else
        st.batch.UnionWith(r);
    ++st.batchStamps;
}

// Grows the batch by a pixel, moves it into the image and hands it on.
void FlushBatch(PaintStrokeState& st)
{
    if (st.batchStamps == 0)
        return;
    ShortRect r = st.batch;
    r.Inflate(1, 1);
    r.Offset(st.plane.origin.x, st.plane.origin.y);
    st.batchStamps = 0;
    if (PaintRepaintCallback repaint = GetEngineToolHooks().repaint; repaint != nullptr)
        repaint(st.image, &r);
}

// The grey of a source pixel turned into the work pixel layout.
void ConvertSourceRegion(PaintStrokeState& st, uint8_t* data, int count)
{
    const uint8_t from = st.sourceLayout & 0x7F;
    const uint8_t to = st.layout & 0x7F;
    const bool complementGrey = st.sourceMode == 4 && (st.sourceLayout & 0x0F) != 0;
    auto complement = [&](int n) {
        for (int i = 0; i < n; ++i)
            data[i] = static_cast<uint8_t>(255 - data[i]);
    };
    const bool fromRgb = from == 0x07, fromCmyk = from == 0x0F;
    if (to == 0x0F) {
        if (fromRgb) {
            ConvertRgbToCmykInPlace(data, count, false);
        } else if (!fromCmyk) {
            if (complementGrey)
                complement(count);
            ConvertGreyToCmykInPlace(data, count, false);
        }
    } else if (to == 0x07) {
        if (fromCmyk) {
            ConvertCmykPixelsToRgb(data, 4, data, 3, count);
        } else if (!fromRgb) {
            if (complementGrey)
                complement(count);
            ExpandGreyToRgbInPlace(data, count, false);
        }
    } else {
        if (fromCmyk) {
            ConvertCmykPixelsToRgb(data, 4, data, 3, count);
            ConvertRgbToGreyInPlace(data, count, false);
        } else if (fromRgb) {
            ConvertRgbToGreyInPlace(data, count, false);
        } else if (complementGrey) {
            complement(count);
        }
        if (st.plane.depth == 32 && (st.layout & 0x0F) != 0)
            complement(count);
    }
}

bool g_inPlaceStamps = true;

// A stamp painted in the plane's tiles: the rows' rule, its target pixel
// and the brush mask.
struct InPlaceStamp {
    const PaintRowRule* rule = nullptr;
    const uint8_t* mask = nullptr;
    int width = 0;
    int bytesPerPixel = 0;
    int lead = 0;
    uint8_t target[4] = {};
    bool shortRowsMasked = false;
};

// Pixels whose bytes make whole 32-byte blocks, the unit the row
// arithmetic takes in vector registers.
int WholeBlockPixels(int bpp) { return 32 / std::gcd(32, bpp); }

// Copies `columns` pixels of `rows` rows between tile rows and a block of
// rows `blockStride` bytes apart.
void MoveBandPart(uint8_t* tile, size_t rowBytes, uint8_t* block, size_t blockStride, int rows, size_t bytes, bool in)
{
    for (int r = 0; r < rows; ++r, tile += rowBytes, block += blockStride) {
        if (in)
            CopyTileRowBytes(block, tile, bytes);
        else
            CopyTileRowBytes(tile, block, bytes);
    }
}

// A band inside one tile is painted there as the kernel paints a stamp. A
// band across tiles whose rule draws noise is gathered, painted whole and
// put back, so that its rows give the bytes and noise draws of whole rows
// (a stamp's rows are painted alike a band at a time or all at once). Under
// a pixelwise rule the two pieces of a band are painted in the tiles, each
// in whole vector blocks, and only the few pixels around the tiles' edge
// between them are gathered.
void PaintInPlaceBand(const TmmBandPieces& band, void* user)
{
    const InPlaceStamp& job = *static_cast<const InPlaceStamp*>(user);
    const uint8_t* mask = job.mask + static_cast<size_t>(band.rectRow) * job.width;
    const int bpp = job.bytesPerPixel;
    const PaintRowRule& rule = *job.rule;
    if (band.count == 1) {
        rule.rows(band.pixels[0], static_cast<int>(band.rowBytes), job.target, mask, job.width, band.columns[0],
                  band.rows, bpp, job.lead);
        return;
    }
    if (rule.pixelwise && job.shortRowsMasked) {
        // The rows write a row's last short block through a byte mask, so
        // a piece of a dab row costs no more painted where it lies, its own
        // width wide, than gathered with its neighbour.
        int column = 0;
        for (int i = 0; i < band.count; ++i) {
            rule.rows(band.pixels[i], static_cast<int>(band.rowBytes), job.target, mask + column, job.width,
                      band.columns[i], band.rows, bpp, job.lead);
            column += band.columns[i];
        }
        return;
    }
    uint8_t block[kBrushMaskBytes * kBrushRowMaxPixelBytes];
    if (rule.pixelwise && band.count == 2) {
        const int unit = WholeBlockPixels(bpp);
        const int a = band.columns[0], b = band.columns[1];
        const int leftWhole = a / unit * unit, rightWhole = b / unit * unit;
        const int edge = a - leftWhole + b - rightWhole;
        const int stride = static_cast<int>(band.rowBytes);
        if (leftWhole > 0)
            rule.rows(band.pixels[0], stride, job.target, mask, job.width, leftWhole, band.rows, bpp, job.lead);
        if (rightWhole > 0)
            rule.rows(band.pixels[1] + static_cast<size_t>(b - rightWhole) * bpp, stride, job.target,
                      mask + a + (b - rightWhole), job.width, rightWhole, band.rows, bpp, job.lead);
        if (edge > 0) {
            const size_t left = static_cast<size_t>(a - leftWhole) * bpp;
            const size_t right = static_cast<size_t>(b - rightWhole) * bpp;
            const size_t blockStride = left + right;
            uint8_t* leftTile = band.pixels[0] + static_cast<size_t>(leftWhole) * bpp;
            MoveBandPart(leftTile, band.rowBytes, block, blockStride, band.rows, left, true);
            MoveBandPart(band.pixels[1], band.rowBytes, block + left, blockStride, band.rows, right, true);
            rule.rows(block, static_cast<int>(blockStride), job.target, mask + leftWhole, job.width, edge, band.rows,
                      bpp, job.lead);
            MoveBandPart(leftTile, band.rowBytes, block, blockStride, band.rows, left, false);
            MoveBandPart(band.pixels[1], band.rowBytes, block + left, blockStride, band.rows, right, false);
        }
        return;
    }
    const size_t stride = static_cast<size_t>(job.width) * bpp;
    size_t at = 0;
    for (int i = 0; i < band.count; ++i) {
        MoveBandPart(band.pixels[i], band.rowBytes, block + at, stride, band.rows,
                     static_cast<size_t>(band.columns[i]) * bpp, true);
        at += static_cast<size_t>(band.columns[i]) * bpp;
    }
    rule.rows(block, static_cast<int>(stride), job.target, mask, job.width, job.width, band.rows, bpp, job.lead);
    at = 0;
    for (int i = 0; i < band.count; ++i) {
        MoveBandPart(band.pixels[i], band.rowBytes, block + at, stride, band.rows,
                     static_cast<size_t>(band.columns[i]) * bpp, false);
        at += static_cast<size_t>(band.columns[i]) * bpp;
    }
}

// Below full opacity a stamp painted in place goes into the stroke's copy,
// and the plane is weighed from it and the picture before the stroke, tile
// to tile: the plane's buffer and the pre-stroke one must hold stored
// pixels with no mask to blend through.
bool WeighsInPlace(const PaintStrokeState& st, const BrushStrokeSettings& s)
{
    return s.Opacity >= 0 && s.Opacity <= 256 && st.source != nullptr && st.preStroke != nullptr &&
           st.sourceHandle == st.plane.tmmImage && CanPaintTmmRegionInPlace(st.source) &&
           CanPaintTmmRegionInPlace(st.preStroke);
}

// The row rule under which the segment's stamps may be painted in place,
// or null when they go through the work buffer: a kernel of rows needing
// nothing around them, no lighten or darken limit, no drips, no second
// stamp in the background colour, no colour pickup, and a work buffer whose
// pixels are the plane's as stored (through the mask at full opacity only).
const PaintRowRule* InPlaceRuleOf(const PaintStrokeState& st, const BrushStrokeSettings& s, KernelStampEntry stamp,
                                  uint16_t kflags, int margin, int bytesPerPixel)
{
    if (!g_inPlaceStamps || margin != 0 ||
        (kflags & (kKernelClone | kKernelSourceRegion | kKernelHsvPixels | kKernelLumaChromaPixels)) != 0 ||
        st.limitMode != 0 || (s.Opacity != 255 && !WeighsInPlace(st, s)) || (s.StrokeFlags & (0x20 | 0x800)) != 0 ||
        s.ColorPickup != 0 || s.MaskPointer == nullptr || s.Width <= 0 || s.Height <= 0 || s.Width > kBrushMaxSide ||
        st.work == nullptr || !CanPaintTmmRegionInPlace(st.work, s.Opacity == 255))
        return nullptr;
    const PaintRowRule* rule = FindPaintRowRule(stamp);
    if (rule == nullptr)
        return nullptr;
    const int lead = (s.OptionFlags & kOptionLeadingMaskByte) != 0 ? 1 : 0;
    const int channels = rule->colour ? ((s.OptionFlags & kOptionFourBytePixels) != 0 ? 4 : 3) : 1;
    return lead + channels == bytesPerPixel && bytesPerPixel <= kBrushRowMaxPixelBytes ? rule : nullptr;
}

// Paints the stamp of the work buffer's rectangle where it lies: true when
// painted, false when nothing was (the region then goes the long way).
bool PaintStampInPlace(PaintStrokeState& st, const BrushStrokeSettings& s, const PaintRowRule* rule,
                       int bytesPerPixel)
{
    InPlaceStamp job;
    job.rule = rule;
    job.mask = s.MaskPointer;
    job.width = s.Width;
    job.bytesPerPixel = bytesPerPixel;
    job.lead = (s.OptionFlags & kOptionLeadingMaskByte) != 0 ? 1 : 0;
    job.shortRowsMasked = BrushRowsWriteShortBlocksMasked();
    for (int c = 0; c < 4; ++c)
        job.target[c] = rule->greyTarget ? s.Color[0] : s.Color[c];
    return PaintTmmRegionInPlace(st.work, PaintInPlaceBand, &job) >= 0;
}

// Asks ahead for the lines of a stamp's region in the plane and, where the
// stroke weighs or limits, in the stroke's copy and the picture before it:
// only the part outside the region of the stamp being painted, whose lines
// that stamp brings in itself.
void PrefetchStampRegion(const PaintStrokeState& st, const ShortRect& next, const ShortRect& now, bool before)
{
    auto ask = [&](int left, int top, int right, int bottom) {
        if (right <= left || bottom <= top)
            return;
        TmmPrefetchPixelRect(st.plane.tmmImage, top, left, bottom - top, right - left);
        if (!before)
            return;
        if (st.work != nullptr && st.work->image != st.plane.tmmImage)
            TmmPrefetchPixelRect(st.work->image, top, left, bottom - top, right - left);
        if (st.preStroke != nullptr)
            TmmPrefetchPixelRect(st.preStroke->image, top, left, bottom - top, right - left);
    };
    const int top = std::max(next.top, now.top), bottom = std::min(next.bottom, now.bottom);
    if (bottom <= top || next.right <= now.left || now.right <= next.left) {
        ask(next.left, next.top, next.right, next.bottom);
        return;
    }
    ask(next.left, next.top, next.right, top);
    ask(next.left, bottom, next.right, next.bottom);
    ask(next.left, top, std::min(next.right, now.left), bottom);
    ask(std::max(next.left, now.right), top, next.right, bottom);
}

bool NearPaintColour(const uint8_t* pixel, const uint8_t* colour, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        if (std::abs(pixel[i] - colour[i]) > 10)
            return false;
    return true;
}

} // namespace

int StrokeStampCount(int dx, int dy, int width, int height, int spacing)
{
    if (spacing == 0)
        return 1;
    int step = (std::max(width, height) * spacing + 50) / 100;
    if (step < 1)
        step = 1;
    const int64_t distance = IntegerSqrt(static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy);
    return static_cast<int>((distance + step / 2) / step);
}

namespace {

// The larger or the smaller of each pair of bytes, on whole vectors.
void KeepLargerBytes(uint8_t* __restrict work, const uint8_t* __restrict before, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        work[i] = std::max(work[i], before[i]);
}

void KeepSmallerBytes(uint8_t* __restrict work, const uint8_t* __restrict before, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        work[i] = std::min(work[i], before[i]);
}

} // namespace

// Four-channel pixels are inks: the lighter of two has the smaller bytes.
void KeepLighterBytes(uint8_t* work, const uint8_t* before, size_t count, int bytesPerPixel)
{
    if (bytesPerPixel >= 4)
        KeepSmallerBytes(work, before, count);
    else
        KeepLargerBytes(work, before, count);
}

void KeepDarkerBytes(uint8_t* work, const uint8_t* before, size_t count, int bytesPerPixel)
{
    if (bytesPerPixel >= 4)
        KeepLargerBytes(work, before, count);
    else
        KeepSmallerBytes(work, before, count);
}

void BlendStrokeOpacity(uint8_t* plane, const uint8_t* painted, const uint8_t* before, size_t count, int opacity)
{
    if (opacity >= 0 && opacity <= 256) {
        // The masked writes' weighing, on whole vectors.
        WeighRegionBytes(plane, painted, before, count, static_cast<uint16_t>(opacity));
        return;
    }
    for (size_t i = 0; i < count; ++i)
        plane[i] = static_cast<uint8_t>((opacity * painted[i] + (256 - opacity) * before[i]) >> 8);
}

void SetInPlaceStrokeStamps(bool on) { g_inPlaceStamps = on; }

void ShiftPaintHue(uint8_t* colour)
{
    int16_t h = 0, s = 0, b = 0;
    HsbFromRgb(colour[0], colour[1], colour[2], &h, &s, &b);
    h = static_cast<int16_t>(h + 6);
    if (h >= 360)
        h = static_cast<int16_t>(h - 360);
    s = static_cast<int16_t>(s * 75 / 100 + 25);
    b = static_cast<int16_t>(b * 70 / 100 + 20);
    RgbFromHsb(h, s, b, &colour[0], &colour[1], &colour[2]);
}

void FadePaintColor(uint8_t* colour, int segment, const uint8_t* foreground, const uint8_t* background)
{
    const int t = std::min(segment, 30);
    for (int i = 0; i < 4; ++i)
        colour[i] = static_cast<uint8_t>((foreground[i] * (30 - t) + background[i] * t) / 30);
}

void StampStrokeSegment(int32_t x, int32_t y, bool first)
{
    PaintStrokeState& st = GetPaintStrokeState();
    PaintEngineState& engine = GetPaintEngineState();
    BrushStrokeSettings& s = engine.settings;
    const uint16_t kflags = engine.kernelFlags;
    const int code = engine.engineToolCode;
    const int W = s.Width, H = s.Height;
    const int hw = (W + 1) / 2, hh = (H + 1) / 2;
    const int m = KernelMargin(kflags);
    const int RW = W + 2 * m, RH = H + 2 * m;
    const int pw = st.plane.width, ph = st.plane.height;
    const bool airbrush = code == 8 || (s.StrokeFlags & 0x8) != 0;

    int n = 1;
    int dx = 0, dy = 0, speedStep = 0;
    if (first) {
        st.lastX = x;
        st.lastY = y;
        st.segmentCounter = 0;
    } else {
        dx = x - st.lastX;
        dy = y - st.lastY;
        speedStep = st.speedPercent - st.previousSpeedPercent;
        n = StrokeStampCount(dx, dy, W, H, s.Spacing);
        if (airbrush && n < 1)
            n = 1;
        if (n == 0) {
            st.lastSegmentStamps = 0;
            return;
        }
        ++st.segmentCounter;
    }
    st.lastSegmentStamps = 0;
    TmmRegionBuffer* work = st.work;
    if (work == nullptr)
        return;
    const PaintKernelSet& set = engine.kernelSet;
    const PaintRowRule* rowRule =
        InPlaceRuleOf(st, s, first && set.FirstStamp != nullptr ? set.FirstStamp : set.Stamp, kflags, m,
                      RegionBytesPerPixel(work));

    const int32_t baseX = st.lastX, baseY = st.lastY;
    for (int k = 1; k <= n; ++k) {
        int32_t xk = first ? x : static_cast<int32_t>(baseX + int64_t{k} * dx / n);
        int32_t yk = first ? y : static_cast<int32_t>(baseY + int64_t{k} * dy / n);
        if (s.Scatter != 0) {
            const int sc = s.Scatter * 128 / 100;
            const int r1 = g_noiseTable.NextByte(), r2 = g_noiseTable.NextByte();
            xk += (sc * (((r1 - 128) * W) >> 8)) >> 7;
            yk += (sc * (((r2 - 128) * H) >> 8)) >> 7;
        }
        // Pulled inside so that the brush and its margin fit, as far as the
        // plane's first and last pixels: the region starts at
        // xk - hw - m + 1, so it touches the left edge at xk = hw + m - 1
        // and the right edge at xk = pw - RW + hw + m - 1. (Stopping one
        // pixel short of either left the picture's outermost columns and
        // rows out of every stroke.) On a plane too small for the region,
        // centred on the plane (and cut to it below).
        if (pw < RW)
            xk = (pw - RW) / 2 + hw + m - 1;
        else
            xk = std::clamp<int32_t>(xk, hw + m - 1, pw - RW + hw + m - 1);
        if (ph < RH)
            yk = (ph - RH) / 2 + hh + m - 1;
        else
            yk = std::clamp<int32_t>(yk, hh + m - 1, ph - RH + hh + m - 1);
        const int left = xk - hw - m + 1, top = yk - hh - m + 1;

        // The region, cut to the plane when the plane is smaller than the
        // brush and its margin; the brush pixels then shrink with it, so
        // that the kernel only ever sees pixels of the plane.
        const int rl = std::max(left, 0), rt = std::max(top, 0);
        const int rr = std::min(left + RW, pw), rb = std::min(top + RH, ph);
        const int bl = std::max(left + m, rl + m), bt = std::max(top + m, rt + m);
        const int br = std::min(left + m + W, rr - m), bb = std::min(top + m + H, rb - m);
        if (br <= bl || bb <= bt)
            break;
        const bool clipped = rl != left || rt != top || rr != left + RW || rb != top + RH;
        const int rw = rr - rl, rh = rb - rt;

        SetTmmRegionRect(work, rl, rt, rr, rb);
        const bool inPlace = rowRule != nullptr && !clipped;
        if (!first) {
            // The next stamp's lines are asked for while this one paints:
            // the next of the segment, or after its last, one more step the
            // same way (where the next segment most likely goes on).
            const int next = k + 1;
            const int32_t nx = next <= n ? static_cast<int32_t>(baseX + int64_t{next} * dx / n) : x + dx / n;
            const int32_t ny = next <= n ? static_cast<int32_t>(baseY + int64_t{next} * dy / n) : y + dy / n;
            const int nl = nx - hw - m + 1, nt = ny - hh - m + 1;
            PrefetchStampRegion(st, ShortRect(static_cast<int16_t>(nl), static_cast<int16_t>(nt),
                                              static_cast<int16_t>(nl + RW), static_cast<int16_t>(nt + RH)),
                                ShortRect(static_cast<int16_t>(rl), static_cast<int16_t>(rt), static_cast<int16_t>(rr),
                                          static_cast<int16_t>(rb)),
                                s.Opacity != 255 || st.limitMode != 0);
        }
        if (!inPlace && ReadTmmRegion(work) < 0)
            break;
        const int B = RegionBytesPerPixel(work);
        const int stride = rw * B;
        const size_t bytes = static_cast<size_t>(stride) * rh;
        const bool before = st.limitMode != 0 || s.Opacity != 255;
        if (before && st.preStroke == nullptr)
            break;
        if (before) {
            SetTmmRegionRect(st.preStroke, rl, rt, rr, rb);
            if (!inPlace && ReadTmmRegion(st.preStroke) < 0)
                break;
        }
        if ((kflags & (kKernelClone | kKernelSourceRegion)) != 0 && st.source != nullptr) {
            if (code == 25 || (kflags & kKernelClone) == 0) {
                SetTmmRegionRect(st.source, rl, rt, rr, rb);
                if (ReadTmmRegion(st.source) < 0)
                    break;
            } else {
                std::memcpy(st.source->data, work->data, bytes);
                if (st.markerDrawn) {
                    DrawCloneSourceMarker(st.markerX, st.markerY);
                    st.markerDrawn = false;
                }
                const int ox = st.sourceX - st.firstDestX, oy = st.sourceY - st.firstDestY;
                const int sl = rl + ox, st_ = rt + oy, sr = rr + ox, sb = rb + oy;
                const int sw = st.sourcePlane.width, sh = st.sourcePlane.height;
                if (sl >= 0 && sl <= sw && sr >= 0 && sr <= sw && st_ >= 0 && st_ <= sh && sb >= 0 && sb <= sh) {
                    SetTmmRegionRect(st.source, sl, st_, sr, sb);
                    if (ReadTmmRegion(st.source) < 0)
                        break;
                    ConvertSourceRegion(st, st.source->data, rw * rh);
                    const int32_t mx = xk - st.firstDestX + st.sourceX, my = yk - st.firstDestY + st.sourceY;
                    const int reach = std::max({W, H, 16});
                    if (std::abs(mx - xk) > reach || std::abs(my - yk) > reach) {
                        st.markerX = mx;
                        st.markerY = my;
                        DrawCloneSourceMarker(mx, my);
                        st.markerDrawn = true;
                    }
                }
            }
        }

        // The mask of this stamp.
        const uint8_t* maskSource;
        if ((s.StrokeFlags & 0x10) != 0)
            maskSource = GetPressureLevelMask(speedStep * k / n + st.previousSpeedPercent);
        else if (s.Fade != 0 && st.fade != nullptr)
            maskSource = BrushWorkingMask();
        else
            maskSource = BrushPressureLevel(0);
        if ((s.StrokeFlags & (kStrokePaperTexture | kStrokeRoughEdge | kStrokeSpeckle)) != 0)
            TextureWorkingMask(maskSource, static_cast<int16_t>(xk), static_cast<int16_t>(yk));
        else if ((s.StrokeFlags & 0x10) != 0 && maskSource != nullptr && BrushWorkingMask() != nullptr)
            std::memcpy(BrushWorkingMask(), maskSource, static_cast<size_t>(W) * H);
        if ((s.StrokeFlags & 0x200) != 0)
            ShiftPaintHue(s.Color);
        if ((s.StrokeFlags & 0x100) != 0)
            FadePaintColor(s.Color, st.segmentCounter, st.foreground, st.background);
        if (s.ColorPickup != 0) {
            uint8_t sample[4] = {};
            if (SampleColorAtPoint(sample, st.plane, st.channelCode, xk, yk, st.image->type == 2, st.sample) == 0) {
                for (int c = 0; c < 4; ++c) {
                    int v = s.Color[c];
                    if (s.PaintMode == 1) {
                        const int d = std::max(0, s.ColorPickup * (v - sample[c]) / 100);
                        const int reduced = v - d * (d + 1) / 256;
                        v = (reduced * (100 - s.PickupBias) + st.startColor[c] * s.PickupBias) / 100;
                    } else {
                        v = (v * (100 - s.ColorPickup) + sample[c] * s.ColorPickup) / 100;
                    }
                    s.Color[c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
                }
            }
        }

        // The kernel, on the brush pixels of the region.
        uint8_t* brushPixels = work->data + static_cast<size_t>(bt - rt) * stride + static_cast<size_t>(bl - rl) * B;
        const uint8_t* sourcePixels =
            st.source != nullptr ? st.source->data + (brushPixels - work->data) : brushPixels;
        uint8_t subMask[kBrushMaskBytes];
        uint8_t hardMask[kBrushMaskBytes];
        const int16_t savedW = s.Width, savedH = s.Height;
        const uint8_t* savedMask = s.MaskPointer;
        // Palette entries: the stamp's mask as it stands now (level, texture
        // or fade) is hardened, so that no kernel weighs two entries.
        if (st.paletteEntries && savedMask != nullptr) {
            HardenBrushMask(hardMask, savedMask, W * H);
            s.MaskPointer = hardMask;
        }
        const uint8_t* stampMask = s.MaskPointer;
        if (clipped && stampMask != nullptr) {
            const int cw = br - bl, ch = bb - bt;
            const int mx0 = bl - (left + m), my0 = bt - (top + m);
            for (int r = 0; r < ch; ++r)
                std::memcpy(subMask + r * cw, stampMask + (my0 + r) * W + mx0, static_cast<size_t>(cw));
            s.Width = static_cast<int16_t>(cw);
            s.Height = static_cast<int16_t>(ch);
            s.MaskPointer = subMask;
        }
        bool painted = false;
        if (inPlace) {
            painted = PaintStampInPlace(st, s, rowRule, B);
            if (!painted && (ReadTmmRegion(work) < 0 || (before && ReadTmmRegion(st.preStroke) < 0)))
                break;
        }
        if (!painted && first && set.FirstStamp != nullptr) {
            set.FirstStamp(&s, brushPixels, sourcePixels, stride, static_cast<int16_t>(rl), static_cast<int16_t>(rt));
        } else if (!painted && set.Stamp != nullptr) {
            set.Stamp(&s, brushPixels, sourcePixels, stride, static_cast<int16_t>(rl), static_cast<int16_t>(rt));
            if ((s.StrokeFlags & 0x800) != 0) {
                if ((s.StrokeFlags & kStrokeSpeckle) != 0 && !clipped) {
                    TextureWorkingMask(maskSource, static_cast<int16_t>(xk), static_cast<int16_t>(yk));
                    if (st.paletteEntries && savedMask != nullptr)
                        HardenBrushMask(hardMask, savedMask, W * H);
                }
                uint8_t keep[4];
                std::memcpy(keep, s.Color, 4);
                const bool colourPlane = (st.channelCode & 1) != 0;
                if (st.plane.depth != 32 && colourPlane)
                    std::memcpy(s.Color, st.background, 3);
                else if (st.plane.depth == 32 && colourPlane)
                    std::memcpy(s.Color, st.background, 4);
                else
                    s.Color[0] = s.Color[1] = s.Color[2] = st.background[0];
                set.Stamp(&s, brushPixels, sourcePixels, stride, static_cast<int16_t>(rl), static_cast<int16_t>(rt));
                std::memcpy(s.Color, keep, 4);
            }
        }
        s.Width = savedW;
        s.Height = savedH;
        s.MaskPointer = savedMask;

        if (s.Fade != 0 && st.fade != nullptr) {
            uint8_t* mask = BrushWorkingMask();
            for (int i = 0; i < st.fadeCount; ++i) {
                uint16_t& a = st.fade[i];
                a = static_cast<uint16_t>(a - a / s.Fade);
                if (mask != nullptr)
                    mask[i] = static_cast<uint8_t>(a >> 8);
            }
        }
        if (st.limitMode == 16)
            KeepLighterBytes(work->data, st.preStroke->data, bytes, B);
        else if (st.limitMode == 32)
            KeepDarkerBytes(work->data, st.preStroke->data, bytes, B);
        if (s.Opacity != 255 && st.source != nullptr) {
            TmmRegionBuffer* plane = st.source;
            const uint8_t keepPlanes = plane->requestedPlanes;
            RebindTmmRegionBuffer(plane, st.plane.tmmImage);
            plane->requestedPlanes = st.layout;
            // Every byte of the region is blended afresh, so the plane's
            // own pixels need no reading: the blend goes into the plane's
            // tiles as it is written (through the mask where it blends).
            SetTmmRegionRect(plane, rl, rt, rr, rb);
            bool ok = true;
            bool weighed = false;
            if (painted) {
                // Straight from the stroke's copy and the picture before the
                // stroke; failing that, their regions are read after all.
                weighed = WriteWeighedTmmImages(plane, work->image, st.preStroke->image,
                                                static_cast<uint16_t>(s.Opacity)) >= 0;
                if (!weighed)
                    ok = ReadTmmRegion(work) >= 0 && ReadTmmRegion(st.preStroke) >= 0;
            }
            if (!weighed && ok && (plane->layout & 0x80) != 0) {
                // Through a selection mask each stamp is weighed against the
                // picture before the stroke, not against what the stroke's
                // earlier stamps left: the region goes back to those bytes
                // past the mask first. A partly selected pixel so takes the
                // stroke at its selection weight once, however often the
                // stroke crosses it, as the opacity holds for the whole.
                plane->layout = static_cast<uint8_t>(plane->layout & ~0x80);
                ok = WriteWeighedTmmRegion(plane, st.preStroke->data, st.preStroke->data, 256) >= 0;
                plane->layout = static_cast<uint8_t>(plane->layout | 0x80);
            }
            if (!weighed && ok) {
                if (s.Opacity >= 0 && s.Opacity <= 256) {
                    ok = WriteWeighedTmmRegion(plane, work->data, st.preStroke->data,
                                               static_cast<uint16_t>(s.Opacity)) >= 0;
                } else {
                    BlendStrokeOpacity(plane->data, work->data, st.preStroke->data, bytes, s.Opacity);
                    ok = WriteTmmRegion(plane) >= 0;
                }
            }
            RebindTmmRegionBuffer(plane, st.sourceHandle);
            plane->requestedPlanes = keepPlanes;
            if (!ok)
                break;
        }
        if (!painted && WriteTmmRegion(work) < 0) {
            ReportErrorCode(kStatusOutOfMemory, kDetailBufferUnavailable);
            break;
        }
        ++st.stampsLaid;
        st.stampsInPlace += painted ? 1 : 0;
        ++st.lastSegmentStamps;
        JoinBatch(st, ShortRect(static_cast<int16_t>(rl), static_cast<int16_t>(rt), static_cast<int16_t>(rr),
                                static_cast<int16_t>(rb)));
        if (st.batchStamps >= kStrokeRepaintInterval)
            FlushBatch(st);

        // Drips: a stamp that stayed where the paint already is.
        if (!first && n == 1 && (s.StrokeFlags & 0x20) != 0 && s.PaintMode == 0 && !clipped) {
            const uint8_t* probe = work->data + static_cast<size_t>(3 * RH / 4) * stride + static_cast<size_t>(RW / 2) * B;
            const int check = st.plane.depth == 32 ? 4 : (st.plane.depth == 24 ? 3 : 1);
            const int lead = (s.OptionFlags & 0x4000) != 0 ? 1 : 0;
            if (NearPaintColour(probe + lead, s.Color, check)) {
                const int dripBottom = std::min(ph, rb + RH / 2);
                const int dripTop = dripBottom - RH;
                if (dripTop >= 0) {
                    SetTmmRegionRect(work, rl, dripTop, rr, dripBottom);
                    if (ReadTmmRegion(work) < 0)
                        break;
                    if (AddPaintDrip(&s, work->data + lead, stride, B, st.plane.depth, RH)) {
                        if (WriteTmmRegion(work) < 0)
                            break;
                        JoinBatch(st, ShortRect(static_cast<int16_t>(rl), static_cast<int16_t>(dripTop),
                                                static_cast<int16_t>(rr), static_cast<int16_t>(dripBottom)));
                    }
                }
            }
        }
    }
    FlushBatch(st);
    st.lastX = x;
    st.lastY = y;
}

int AddPaintDrip(const BrushStrokeSettings* s, uint8_t* region, int stride, int bytesPerPixel, int depth, int regionRows)
{
    const int W = std::max<int>(s->Width, 1), H = s->Height;
    const int r1 = g_noiseTable.NextByte(), r2 = g_noiseTable.NextByte(), r3 = g_noiseTable.NextByte();
    const int d = r1 % W;
    const int c = (d + W / 2 + (r2 % std::max(std::max(W, 3) / 3, 1)) - W / 6) / 2;
    const int e = c - W / 2;
    const int length = H - (std::abs(e) * 3) / 2;
    if (length < 0)
        return 0;
    const int rows = (((r3 * 50) >> 8) + 50) * length / 100;
    const int channels = depth == 24 ? 3 : (depth == 32 ? 4 : 1);
    if (c < 0 || c * bytesPerPixel + channels > stride)
        return 1;
    for (int r = 0; r < rows && r < regionRows; ++r) {
        uint8_t* p = region + static_cast<size_t>(r) * stride + static_cast<size_t>(c) * bytesPerPixel;
        for (int k = 0; k < channels; ++k)
            p[k] = static_cast<uint8_t>((s->Color[k] + p[k]) >> 1);
    }
    return 1;
}

void PaintSquareTipLine(int32_t x, int32_t y, bool first)
{
    PaintStrokeState& st = GetPaintStrokeState();
    const BrushStrokeSettings& s = GetPaintEngineState().settings;
    if (first) {
        st.lastX = x;
        st.lastY = y;
    }
    TmmRegionBuffer* work = st.work;
    const int W = s.Width, H = s.Height;
    int32_t px = st.lastX, py = st.lastY;
    const int32_t ddx = x - px, ddy = y - py;
    const int steps = std::max(std::abs(ddx), std::abs(ddy));
    const int sx = ddx > 0 ? 1 : (ddx < 0 ? -1 : 0), sy = ddy > 0 ? 1 : (ddy < 0 ? -1 : 0);
    const int ax = std::abs(ddx), ay = std::abs(ddy);
    int error = 0;
    bool any = false;
    ShortRect area;
    st.lastSegmentStamps = 0;
    for (int i = 0; i <= steps && work != nullptr; ++i) {
        const int l = std::max<int>(px - W / 2, 0), t = std::max<int>(py - H / 2, 0);
        const int r = std::min<int>(px - W / 2 + W, st.plane.width), b = std::min<int>(py - H / 2 + H, st.plane.height);
        if (r > l && b > t) {
            SetTmmRegionRect(work, l, t, r, b);
            if (FillTmmRegion(work, s.Color) < 0)
                break;
            const ShortRect filled(static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
                                   static_cast<int16_t>(b));
            if (!any)
                area = filled;
            else
                area.UnionWith(filled);
            any = true;
            ++st.stampsLaid;
            ++st.lastSegmentStamps;
        }
        // The next point of the line: the longer axis always steps.
        if (ax >= ay) {
            px += sx;
            error += ay;
            if (2 * error >= ax && ax != 0) {
                py += sy;
                error -= ax;
            }
        } else {
            py += sy;
            error += ax;
            if (2 * error >= ay) {
                px += sx;
                error -= ay;
            }
        }
    }
    st.lastX = x;
    st.lastY = y;
    if (any) {
        area.Offset(st.plane.origin.x, st.plane.origin.y);
        if (PaintRepaintCallback repaint = GetEngineToolHooks().repaint; repaint != nullptr)
            repaint(st.image, &area);
    }
}

void DrawCloneSourceMarker(int32_t x, int32_t y)
{
    PaintStrokeState& st = GetPaintStrokeState();
    const ImageWindowRecord* window = st.outlineWindow;
    if (window == nullptr)
        return;
    const int32_t n = window->zoomNumerator > 0 ? window->zoomNumerator : 1;
    const int32_t d = window->zoomDenominator > 0 ? window->zoomDenominator : 1;
    const int32_t wx = x * n / d - window->visible.left, wy = y * n / d - window->visible.top;
    DrawFeedbackLine(window, static_cast<int16_t>(wx - 7), static_cast<int16_t>(wy), static_cast<int16_t>(wx + 8),
                     static_cast<int16_t>(wy), 2, 1);
    DrawFeedbackLine(window, static_cast<int16_t>(wx), static_cast<int16_t>(wy - 7), static_cast<int16_t>(wx),
                     static_cast<int16_t>(wy + 8), 2, 1);
}
