// BitBlt, StretchBlt and PatBlt.
#include "platform/win/gdi/GdiBlitCore.h"

#include <algorithm>
#include <cstdlib>

using namespace vl::platform;
using namespace vl::platform::gdi;

// Combines pattern, source and destination pixels under a raster operation code. BitBlt and
// StretchBlt pass codes that use no source to PatBlt, and BitBlt passes mapped DCs on to
// StretchBlt. The remaining blits read source rows through a RowConverter into the destination's
// format, and BlitRows writes them. When both DCs share one surface, the source is copied first,
// so that pixels already written are not read back. StretchRows works out which source pixels feed
// each destination pixel, then either picks one of them or has ShrinkCombined merge them.
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop)
{
    DcObject* dc = GetDc(hdc);
    if (!dc || !dc->surface)
        return FALSE;
    int code = Rop3Code(rop);
    if (UsesSource(code))
        return FALSE;
    Paint paint;
    // Without a usable brush a solid paint of 0 stands in, so codes that ignore the pattern still
    // run.
    if (!BrushPaint(*dc, dc->st.brush, paint))
        paint = SolidPaint(0);
    paint.hasMask = false;
    // Without a source, the code reduces to a binary operation of pattern and destination.
    int t = 0;
    // Bit (P<<2 | S<<1 | D) of the code is the result for those inputs; S is held at 0 here, as
    // the code does not depend on it. PATCOPY, 0xF0, has bits 4 and 5 set, which gives t = 12.
    for (int pb = 0; pb < 2; ++pb)
        for (int db = 0; db < 2; ++db)
            if (code & (1 << ((pb << 2) | db)))
                t |= 1 << ((pb << 1) | db);
    // Binary operations are numbered from 1, hence t + 1: PATCOPY's 12 becomes 13, R2_COPYPEN.
    PaintRect(*dc, ToSurfaceRect(*dc, RECT{x, y, x + w, y + h}), paint, t + 1);
    return TRUE;
}

namespace {

// A copy of a surface area, for blits whose source and destination overlap.
struct Snapshot {
    Surface copy;
    // The area must lie inside the surface: BitBlt passes a clipped rectangle, StretchBlt the
    // whole surface. Rows pass through one 32-bit value per pixel, so the left edge need not fall
    // on a byte boundary at low depths.
    Snapshot(const Surface& s, RECT r)
    {
        copy.Resize(r.right - r.left, r.bottom - r.top, s.bitsPerPixel);
        // The copy keeps depth and colours, so a converter built for the source DC fits it too.
        copy.colors = s.colors;
        std::vector<uint32_t> buf(static_cast<size_t>(copy.width));
        for (int y = 0; y < copy.height; ++y) {
            UnpackRow(s, r.top + y, r.left, copy.width, buf.data());
            PackRow(copy, y, 0, copy.width, buf.data());
        }
    }
};

// Clips a source rectangle to its surface and moves the destination with it.
bool ClipToSource(RECT& dst, RECT& src, int sw, int sh)
{
    // Each side loses the same number of pixels in both rectangles, which keeps the copy one to
    // one. With sw = 5, source columns -3 to 7 become 0 to 5, and destination columns 100 to 110
    // become 103 to 108. A source wholly outside ends up empty or reversed, and the result is
    // false.
    int dl = std::max(0, -static_cast<int>(src.left)), dt = std::max(0, -static_cast<int>(src.top));
    int dr = std::max(0, static_cast<int>(src.right) - sw), db = std::max(0, static_cast<int>(src.bottom) - sh);
    src = RECT{src.left + dl, src.top + dt, src.right - dr, src.bottom - db};
    dst = RECT{dst.left + dl, dst.top + dt, dst.right - dr, dst.bottom - db};
    return src.right > src.left && src.bottom > src.top;
}

} // namespace

BOOL BitBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int xs, int ys, DWORD rop)
{
    int code = Rop3Code(rop);
    // This comes before the handles are looked up, so hsrc is not examined for such codes.
    if (!UsesSource(code))
        return PatBlt(hdst, x, y, w, h, rop);
    DcObject* dst = GetDc(hdst);
    DcObject* src = GetDc(hsrc);
    if (!dst || !src || !dst->surface || !src->surface)
        return FALSE;
    // The code below maps only the corner and uses w and h as device pixels, which holds in
    // MM_TEXT alone. StretchRows maps both corners instead.
    if (dst->st.mapMode != MM_TEXT || src->st.mapMode != MM_TEXT)
        return StretchBlt(hdst, x, y, w, h, hsrc, xs, ys, w, h, rop);
    // Nothing to draw counts as success, as does a source wholly off its surface below. Negative
    // sizes do not mirror on this path.
    if (w <= 0 || h <= 0)
        return TRUE;
    POINT d = ToDevice(*dst, x, y);
    POINT s = ToDevice(*src, xs, ys);
    RECT drect{d.x, d.y, d.x + w, d.y + h};
    RECT srect{s.x, s.y, s.x + w, s.y + h};
    if (!ClipToSource(drect, srect, src->surface->width, src->surface->height))
        return TRUE;
    SourceFormat fmt = FormatOf(*src);
    RowConverter conv(fmt, *dst);
    if (src->surface == dst->surface) {
        // The copy holds just the clipped area, so its rows are read from 0, 0 and not from
        // srect's corner.
        Snapshot snap(*src->surface, srect);
        BlitRows(*dst, drect, SourceOf(snap.copy), conv, 0, 0, nullptr, nullptr, rop);
    } else {
        BlitRows(*dst, drect, SourceOf(*src->surface), conv, srect.left, srect.top, nullptr, nullptr, rop);
    }
    return TRUE;
}

namespace vl::platform::gdi {

// Nearest-pixel maps for a stretch: dest column i of count takes source
// column map[i]; a negative extent mirrors.
std::vector<int> StretchMap(int srcStart, int srcExtent, int dstExtent)
{
    std::vector<int> map(static_cast<size_t>(std::abs(dstExtent)));
    int n = std::abs(dstExtent);
    int se = std::abs(srcExtent);
    // Two negative extents cancel out; just one reverses the order.
    bool flip = (srcExtent < 0) != (dstExtent < 0);
    int base = srcExtent < 0 ? srcStart + srcExtent : srcStart;
    for (int i = 0; i < n; ++i) {
        // Samples at the centre of each destination pixel. Shrinking 4 to 2 gives sources 1 and 3;
        // growing 2 to 4 gives 0, 0, 1, 1. The product is formed in 64 bits so that large extents
        // do not overflow.
        long long v = (static_cast<long long>(2 * i + 1) * se) / (2LL * n);
        int k = static_cast<int>(std::min<long long>(v, se - 1));
        map[static_cast<size_t>(i)] = base + (flip ? se - 1 - k : k);
    }
    return map;
}

namespace {

// For each destination pixel of [from, to): the source span [first, last) it
// covers when shrinking, in source order (mirrored extents reverse it).
std::vector<std::pair<int, int>> SpanMap(int srcStart, int srcExtent, int dstExtent, int limit, int from, int to)
{
    int n = std::abs(dstExtent), se = std::abs(srcExtent);
    bool flip = (srcExtent < 0) != (dstExtent < 0);
    int base = srcExtent < 0 ? srcStart + srcExtent : srcStart;
    std::vector<std::pair<int, int>> spans;
    for (int i = from; i < to; ++i) {
        // Mirroring takes the span of the opposite pixel, so each span itself still runs upwards.
        int k = flip ? n - 1 - i : i;
        int a = static_cast<int>(static_cast<long long>(k) * se / n);
        // Neighbouring spans meet without gaps: 5 to 2 gives [0, 2) and [2, 5). The minimum of one
        // pixel matters on an axis that grows while the other shrinks, where the division can give
        // an empty span.
        int b = std::max(a + 1, static_cast<int>(static_cast<long long>(k + 1) * se / n));
        // Spans partly off the source are cut to it but keep at least one pixel; limit must be at
        // least 1.
        a = std::clamp(base + a, 0, limit - 1);
        b = std::clamp(base + b, a + 1, limit);
        spans.emplace_back(a, b);
    }
    return spans;
}

// Shrinks by combining every source pixel a destination pixel covers: AND
// (keeps black), OR (keeps white) or the average colour (halftone).
void ShrinkCombined(DcObject& dst, RECT kept, const RowSource& src, RowConverter& conv,
                    const std::vector<std::pair<int, int>>& cols, const std::vector<std::pair<int, int>>& rows, DWORD rop)
{
    const Surface& ds = *dst.surface;
    int w = kept.right - kept.left, h = kept.bottom - kept.top;
    // The merged pixels are gathered here in the destination's format, so the raster operation is
    // applied once per destination pixel, not once per source pixel.
    Surface tmp(w, h, ds.bitsPerPixel);
    tmp.colors = ds.colors;
    int mode = dst.st.stretchMode;
    uint32_t mask = PixelMask(ds);
    // The union of all column spans lets each source row be converted in one call. Neither list
    // may be empty; StretchRows returns early when nothing is kept.
    int minX = cols.front().first, maxX = cols.front().second;
    for (auto& c : cols) {
        minX = std::min(minX, c.first);
        maxX = std::max(maxX, c.second);
    }
    std::vector<uint32_t> line(static_cast<size_t>(maxX - minX)), out(static_cast<size_t>(w));
    std::vector<uint64_t> sum(static_cast<size_t>(w) * 3);
    std::vector<uint32_t> count(static_cast<size_t>(w));
    for (int j = 0; j < h; ++j) {
        auto [y0, y1] = rows[static_cast<size_t>(j)];
        // Starts from the value that leaves the first pixel unchanged: 0 for OR, all pixel bits
        // set for AND.
        std::fill(out.begin(), out.end(), mode == WHITEONBLACK ? 0u : mask);
        std::fill(sum.begin(), sum.end(), 0);
        std::fill(count.begin(), count.end(), 0);
        for (int sy = y0; sy < y1; ++sy) {
            conv.Convert(src.Row(sy), minX, maxX - minX, line.data());
            for (int i = 0; i < w; ++i) {
                auto [x0, x1] = cols[static_cast<size_t>(i)];
                for (int sx = x0; sx < x1; ++sx) {
                    uint32_t v = line[static_cast<size_t>(sx - minX)];
                    if (mode == HALFTONE) {
                        // Averaging needs real colours, since a pixel value may be an index into
                        // the colour table. AND and OR work on the pixel values themselves.
                        COLORREF c = PixelToColor(ds, v);
                        sum[3 * static_cast<size_t>(i)] += GetRValue(c);
                        sum[3 * static_cast<size_t>(i) + 1] += GetGValue(c);
                        sum[3 * static_cast<size_t>(i) + 2] += GetBValue(c);
                        ++count[static_cast<size_t>(i)];
                    } else if (mode == WHITEONBLACK) {
                        out[static_cast<size_t>(i)] |= v;
                    } else {
                        out[static_cast<size_t>(i)] &= v;
                    }
                }
            }
        }
        if (mode == HALFTONE)
            for (int i = 0; i < w; ++i) {
                // The average is rounded down: 255 and 0 give 127.
                uint32_t n = std::max(1u, count[static_cast<size_t>(i)]);
                COLORREF c = RGB(static_cast<BYTE>(sum[3 * static_cast<size_t>(i)] / n), static_cast<BYTE>(sum[3 * static_cast<size_t>(i) + 1] / n),
                                 static_cast<BYTE>(sum[3 * static_cast<size_t>(i) + 2] / n));
                out[static_cast<size_t>(i)] = ColorToPixel(ds, c);
            }
        PackRow(tmp, j, 0, w, out.data());
    }
    SourceFormat same;
    same.bits = ds.bitsPerPixel;
    // The rows in tmp are already destination pixels, so the second pass must not convert them
    // again.
    same.sameAsDest = true;
    RowConverter identity(same, dst);
    BlitRows(dst, kept, SourceOf(tmp), identity, 0, 0, nullptr, nullptr, rop);
}

} // namespace

// Stretches from any row source into a DC: the shared core of StretchBlt and StretchDIBits.
void StretchRows(DcObject& dst, int x, int y, int w, int h, const RowSource& src, RowConverter& conv, int xs, int ys,
                 int sw, int sh, DWORD rop)
{
    // Mapping both corners yields the size in device units and shows by its sign whether an axis
    // runs backwards.
    POINT a = ToDevice(dst, x, y);
    POINT b = ToDevice(dst, x + w, y + h);
    int dw = b.x - a.x, dh = b.y - a.y;
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0)
        return;
    // Device extents that run backwards mirror too.
    std::vector<int> xmap = StretchMap(xs, sw, dw);
    std::vector<int> ymap = StretchMap(ys, sh, dh);
    // A negative extent runs back from the start pixel, which it includes.
    RECT drect{dw > 0 ? a.x : b.x + 1, dh > 0 ? a.y : b.y + 1, dw > 0 ? b.x : a.x + 1, dh > 0 ? b.y : a.y + 1};
    // Leave out destination pixels whose source lies outside the source.
    int l = 0, r = static_cast<int>(xmap.size());
    // For xs = -2, ten columns drawn unscaled from a source 6 wide map to -2 through 7, so l
    // becomes 2 and r becomes 8.
    while (l < r && (xmap[static_cast<size_t>(l)] < 0 || xmap[static_cast<size_t>(l)] >= src.width))
        ++l;
    while (r > l && (xmap[static_cast<size_t>(r - 1)] < 0 || xmap[static_cast<size_t>(r - 1)] >= src.width))
        --r;
    int t = 0, btm = static_cast<int>(ymap.size());
    while (t < btm && (ymap[static_cast<size_t>(t)] < 0 || ymap[static_cast<size_t>(t)] >= src.height))
        ++t;
    while (btm > t && (ymap[static_cast<size_t>(btm - 1)] < 0 || ymap[static_cast<size_t>(btm - 1)] >= src.height))
        --btm;
    if (l >= r || t >= btm)
        return;
    // A map with a hole in the middle (mirrored partly off the source) cannot
    // happen: maps are monotonic, so the kept part is contiguous.
    RECT kept{drect.left + l, drect.top + t, drect.left + r, drect.top + btm};
    // Shrinking on one axis is enough; SpanMap then repeats single pixels along the other.
    bool shrinking = std::abs(dw) < std::abs(sw) || std::abs(dh) < std::abs(sh);
    // COLORONCOLOR simply drops the pixels in between, and codes that use no source have nothing
    // to merge.
    if (shrinking && dst.st.stretchMode != COLORONCOLOR && Rop3Code(rop) != 0 && UsesSource(Rop3Code(rop))) {
        // Both maps get the same trimmed ranges as kept, so entry 0 belongs to its top left pixel.
        ShrinkCombined(dst, kept, src, conv, SpanMap(xs, sw, dw, src.width, l, r), SpanMap(ys, sh, dh, src.height, t, btm), rop);
        return;
    }
    BlitRows(dst, kept, src, conv, 0, 0, xmap.data() + l, ymap.data() + t, rop);
}

} // namespace vl::platform::gdi

BOOL StretchBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int xs, int ys, int sw, int sh, DWORD rop)
{
    int code = Rop3Code(rop);
    if (!UsesSource(code))
        return PatBlt(hdst, x, y, w, h, rop);
    DcObject* dst = GetDc(hdst);
    DcObject* src = GetDc(hsrc);
    if (!dst || !src || !dst->surface || !src->surface)
        return FALSE;
    // The source corners go through the source DC's own mapping, so either DC may scale or flip
    // independently.
    POINT s0 = ToDevice(*src, xs, ys);
    POINT s1 = ToDevice(*src, xs + sw, ys + sh);
    SourceFormat fmt = FormatOf(*src);
    RowConverter conv(fmt, *dst);
    if (src->surface == dst->surface) {
        // The whole surface is copied, so source coordinates stay valid unchanged, including those
        // beyond its edges, which StretchRows trims.
        Snapshot snap(*src->surface, RECT{0, 0, src->surface->width, src->surface->height});
        StretchRows(*dst, x, y, w, h, SourceOf(snap.copy), conv, s0.x, s0.y, s1.x - s0.x, s1.y - s0.y, rop);
    } else {
        StretchRows(*dst, x, y, w, h, SourceOf(*src->surface), conv, s0.x, s0.y, s1.x - s0.x, s1.y - s0.y, rop);
    }
    return TRUE;
}
