/*
 * Turns brushes into pixel values and paints them through a DC's clip with a raster operation.
 * BrushPaint resolves a brush into a Paint, either one value or an 8 x 8 pattern with an optional
 * mask. PaintRect and PaintRegion cut the area to the clip, report the damaged box, and pass each
 * remaining rectangle down to PaintSpan, which works row by row. Spans that cannot be written
 * directly are unpacked to 32-bit values, combined by ApplyRop2 and packed again, using row
 * buffers kept per thread. PixelRows collects loose pixels and spans and turns them into a region.
 */
#include "platform/win/gdi/GdiPaint.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vl::platform::gdi {

namespace {

// 8 x 8 hatch patterns: a set bit draws the hatch colour.
bool HatchBit(int hatch, int x, int y)
{
    switch (hatch) {
    case HS_HORIZONTAL: return y == 4;
    case HS_VERTICAL: return x == 4;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 4 || y == 4;
    case HS_DIAGCROSS: return x == y || x + y == 7;
    default: return false;
    }
}

} // namespace

// Sets the value alone and relies on a default Paint being solid.
Paint SolidPaint(uint32_t value)
{
    Paint p;
    p.value = value;
    return p;
}

// Returns false when there is nothing to paint with: an unknown handle, a null brush or a DC
// without a surface. Colours are resolved against the DC as it is now, so a Paint must be built
// again after its colours, background mode or brush origin change.
bool BrushPaint(DcObject& dc, HBRUSH hbrush, Paint& out)
{
    auto* b = Get<BrushObject>(hbrush, OBJ_BRUSH);
    if (!b || b->style == BS_NULL || !dc.surface)
        return false;
    out = Paint();
    if (b->style == BS_SOLID) {
        out.value = DcColorToPixel(dc, b->color);
        return true;
    }
    out.solid = false;
    // The pattern is anchored in surface coordinates, so it moves with the DC's origin and lines
    // up between separate paint calls.
    out.orgX = dc.origin.x + dc.st.brushOrg.x;
    out.orgY = dc.origin.y + dc.st.brushOrg.y;
    if (b->style == BS_HATCHED) {
        uint32_t fg = DcColorToPixel(dc, b->color);
        uint32_t bg = DcColorToPixel(dc, dc.st.bkColor);
        // In transparent mode the gaps between hatch lines leave the surface untouched; otherwise
        // they take the background colour.
        out.hasMask = dc.st.bkMode == TRANSPARENT;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool on = HatchBit(b->hatch, x, y);
                out.pattern[y][x] = on ? fg : bg;
                out.mask[y][x] = on;
            }
        return true;
    }
    if (!b->pattern)
        return false;
    const Surface& pat = *b->pattern;
    if (b->monoPattern) {
        // Monochrome patterns: 0 bits take the text colour, 1 bits the background.
        uint32_t fg = DcColorToPixel(dc, dc.st.textColor);
        uint32_t bg = DcColorToPixel(dc, dc.st.bkColor);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                out.pattern[y][x] = ReadPixel(pat, x, y) ? bg : fg;
        return true;
    }
    // Colours go through RGB because the pattern may have another pixel format than the surface
    // being painted.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            out.pattern[y][x] = DcColorToPixel(dc, PixelToColor(pat, ReadPixel(pat, x, y)));
    return true;
}

// The bits of t form a truth table: bit 0 is the result for p = 0, d = 0, bit 1 for p = 0, d = 1,
// bit 2 for p = 1, d = 0 and bit 3 for both 1. So 6, binary 0110, is exclusive or, and 12, binary
// 1100, copies p. The mask drops the high bits an inversion would set beyond the pixel's width.
void ApplyRop2(uint32_t* d, const uint32_t* p, int n, int t, uint32_t mask)
{
    switch (t) {
    case 0: std::fill(d, d + n, 0u); break;
    case 1: for (int i = 0; i < n; ++i) d[i] = ~(d[i] | p[i]) & mask; break;
    case 2: for (int i = 0; i < n; ++i) d[i] = d[i] & ~p[i]; break;
    case 3: for (int i = 0; i < n; ++i) d[i] = ~p[i] & mask; break;
    case 4: for (int i = 0; i < n; ++i) d[i] = p[i] & ~d[i] & mask; break;
    case 5: for (int i = 0; i < n; ++i) d[i] = ~d[i] & mask; break;
    case 6: for (int i = 0; i < n; ++i) d[i] = (d[i] ^ p[i]) & mask; break;
    case 7: for (int i = 0; i < n; ++i) d[i] = ~(d[i] & p[i]) & mask; break;
    case 8: for (int i = 0; i < n; ++i) d[i] = d[i] & p[i]; break;
    case 9: for (int i = 0; i < n; ++i) d[i] = ~(d[i] ^ p[i]) & mask; break;
    case 10: break;
    case 11: for (int i = 0; i < n; ++i) d[i] = (d[i] | ~p[i]) & mask; break;
    case 12: std::memcpy(d, p, sizeof(uint32_t) * static_cast<size_t>(n)); break;
    case 13: for (int i = 0; i < n; ++i) d[i] = (p[i] | ~d[i]) & mask; break;
    case 14: for (int i = 0; i < n; ++i) d[i] = (p[i] | d[i]) & mask; break;
    default: std::fill(d, d + n, mask); break;
    }
}

namespace {

// Fills n pixels by doubling copies of the first: a handful of block moves
// instead of a loop over every pixel.
void FillPixels(uint32_t* d, int n, uint32_t value)
{
    // The first pixel is written unconditionally below, so an empty span must leave here.
    if (n <= 0)
        return;
    d[0] = value;
    size_t done = 1;
    const size_t total = static_cast<size_t>(n);
    while (done < total) {
        // The copied part doubles until the rest is shorter: for n = 10 the steps are 1, 2, 4 and
        // 2. A step is at most done, so source and target do not overlap, as memcpy requires.
        const size_t step = std::min(done, total - done);
        std::memcpy(d + done, d, step * sizeof(uint32_t));
        done += step;
    }
}

// Paints [x0, x1) of row y, already clipped.
void PaintSpan(Surface& s, int y, int x0, int x1, const Paint& paint, int rop2, uint32_t* dbuf, uint32_t* pbuf)
{
    int n = x1 - x0;
    // R2_ values start at 1, so R2_COPYPEN, 13, becomes the table value 12 tested below. A plain
    // copy needs no look at the old pixels and can be written straight into the row.
    int t = rop2 - 1;
    if (paint.solid && t == 12 && s.bitsPerPixel == 32) {
        FillPixels(reinterpret_cast<uint32_t*>(s.Row(y)) + x0, n, paint.value);
        return;
    }
    if (paint.solid && t == 12 && s.bitsPerPixel == 8) {
        std::memset(s.Row(y) + x0, static_cast<int>(paint.value), static_cast<size_t>(n));
        return;
    }
    uint32_t mask = PixelMask(s);
    const uint32_t* prow = nullptr;
    if (paint.solid) {
        FillPixels(pbuf, n, paint.value);
    } else {
        // Taking the low three bits also wraps positions left of or above the origin: -1 & 7 is 7,
        // where a remainder would give -1.
        int py = (y - paint.orgY) & 7;
        prow = paint.pattern[py];
        for (int i = 0; i < n; ++i)
            pbuf[i] = prow[(x0 + i - paint.orgX) & 7];
    }
    UnpackRow(s, y, x0, n, dbuf);
    // Pixels outside the mask keep the value just unpacked, so packing the whole span writes them
    // back unchanged.
    if (paint.hasMask) {
        int py = (y - paint.orgY) & 7;
        for (int i = 0; i < n; ++i) {
            if (!paint.mask[py][(x0 + i - paint.orgX) & 7])
                continue;
            ApplyRop2(dbuf + i, pbuf + i, 1, t, mask);
        }
    } else {
        ApplyRop2(dbuf, pbuf, n, t, mask);
    }
    PackRow(s, y, x0, n, dbuf);
}

} // namespace

namespace {

// Row buffers for the spans that cannot be written in place, kept between
// calls: painting a window's frame and controls is many small rectangles.
struct SpanBuffers {
    std::vector<uint32_t> d, p;
    void Fit(size_t n)
    {
        // The buffers grow but do not shrink. Both are resized together, so testing one is enough.
        if (d.size() < n) {
            d.resize(n);
            p.resize(n);
        }
    }
};

SpanBuffers& Buffers()
{
    // One set per thread, so threads painting at the same time do not share row buffers.
    thread_local SpanBuffers buffers;
    return buffers;
}

// The rectangle must already be clipped and not empty: its width sizes the buffers, and the rows
// are written without further checks.
void PaintBox(Surface& s, const RECT& r, const Paint& paint, int rop2, SpanBuffers& b)
{
    b.Fit(static_cast<size_t>(r.right - r.left));
    for (int y = r.top; y < r.bottom; ++y)
        PaintSpan(s, y, r.left, r.right, paint, rop2, b.d.data(), b.p.data());
}

void Grow(RECT& box, const RECT& r)
{
    // An empty box is replaced, not extended; otherwise the initial box at 0, 0 would stretch the
    // damage to the surface's corner.
    if (box.right <= box.left) {
        box = r;
        return;
    }
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
}

} // namespace

void PaintRegion(DcObject& dc, const Region& rgn, const Paint& paint, int rop2)
{
    if (!dc.surface || rop2 == R2_NOP || rgn.Empty())
        return;
    // A single rectangle takes the cheaper path, which does not build a combined region.
    if (rgn.rects.size() == 1) {
        PaintRect(dc, rgn.rects.front(), paint, rop2);
        return;
    }
    Region clipped = Region::Combine(rgn, EffectiveClip(dc), RGN_AND);
    NoteScreenDamage(dc.surface, clipped.Box());
    SpanBuffers& buffers = Buffers();
    for (const RECT& r : clipped.rects)
        PaintBox(*dc.surface, r, paint, rop2, buffers);
}

// Takes surface coordinates; empty rectangles and R2_NOP are dropped before the clip is worked
// out.
void PaintRect(DcObject& dc, RECT r, const Paint& paint, int rop2)
{
    if (!dc.surface || rop2 == R2_NOP || r.right <= r.left || r.bottom <= r.top)
        return;
    // The clip's rectangles are disjoint, so their overlaps with one
    // rectangle are too: no region needs to be built.
    SpanBuffers& buffers = Buffers();
    RECT damage{0, 0, 0, 0};
    for (const RECT& c : EffectiveClip(dc).rects) {
        RECT part{std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right),
                  std::min(r.bottom, c.bottom)};
        if (part.right <= part.left || part.bottom <= part.top)
            continue;
        Grow(damage, part);
        PaintBox(*dc.surface, part, paint, rop2, buffers);
    }
    // Damage is reported once, as the box around the painted parts, and not at all when the clip
    // hid everything.
    if (damage.right > damage.left)
        NoteScreenDamage(dc.surface, damage);
}

void PixelRows::Add(int x, int y) { rows_.push_back({y, {x, x + 1}}); }

void PixelRows::AddSpan(int y, int x0, int x1)
{
    if (x1 > x0)
        rows_.push_back({y, {x0, x1}});
}

// Pixels and spans may have been added in any order and more than once. Sorting by row and then by
// left edge leaves the overlaps next to each other, where one pass can merge them.
Region PixelRows::ToRegion() const
{
    if (rows_.empty())
        return Region();
    auto sorted = rows_;
    std::sort(sorted.begin(), sorted.end());
    int top = sorted.front().first, bottom = sorted.back().first + 1;
    // One list per row from top to bottom; rows without pixels keep an empty list, since FromRows
    // finds the row by its position.
    std::vector<std::vector<std::pair<int, int>>> spans(static_cast<size_t>(bottom - top));
    for (auto& [y, s] : sorted) {
        auto& row = spans[static_cast<size_t>(y - top)];
        // Spans that merely touch are joined as well: [2, 5) and [5, 7) become [2, 7). The maximum
        // keeps [2, 5) whole when [3, 4) follows.
        if (!row.empty() && row.back().second >= s.first)
            row.back().second = std::max(row.back().second, s.second);
        else
            row.push_back(s);
    }
    return Region::FromRows(top, spans);
}

} // namespace vl::platform::gdi
