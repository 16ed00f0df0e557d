/*
 * Builds, combines and queries pixel regions, and exposes them through region handles. A region is
 * a list of half-open rectangles in bands: bands run from top to bottom, the rectangles of a band
 * share top and bottom, and they run left to right without touching. Shapes are first turned into
 * spans per pixel row, while combinations cut both operands into common bands; both paths end in
 * AppendBand, which joins equal neighbouring bands. Searches that stop early and the comparison of
 * regions depend on that order and on the joining. The handle functions below look up the object,
 * put corners in order where needed and pass the work to Region.
 */
#include "platform/win/gdi/GdiInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vl::platform::gdi {

namespace {

using Spans = std::vector<std::pair<int, int>>;

// The spans of the band covering row y, starting the search at `index`
// (advanced past bands that end at or above y).
Spans SpansAt(const std::vector<RECT>& rects, int y, size_t& index)
{
    Spans out;
    // index never moves back, so one caller must ask for rows in rising order. It stops at the
    // first rectangle of the band that may cover y, ready for the next call.
    while (index < rects.size() && rects[index].bottom <= y)
        ++index;
    for (size_t i = index; i < rects.size() && rects[i].top <= y; ++i)
        if (rects[i].bottom > y)
            out.emplace_back(rects[i].left, rects[i].right);
    return out;
}

// Decides membership in the result from membership in each operand. A mode not listed keeps the
// first operand.
bool Apply(int mode, bool a, bool b)
{
    switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    default: return a;
    }
}

// Cuts the row at every edge of either operand; between two neighbouring edges membership cannot
// change, so one test settles each piece. For [0, 10) and [5, 15) the cuts are 0, 5, 10 and 15:
// RGN_XOR keeps [0, 5) and [10, 15), and RGN_OR joins all three pieces into [0, 15). Both inputs
// must be sorted and free of overlaps.
Spans CombineSpans(const Spans& a, const Spans& b, int mode)
{
    std::vector<int> xs;
    xs.reserve((a.size() + b.size()) * 2);
    for (auto& s : a) {
        xs.push_back(s.first);
        xs.push_back(s.second);
    }
    for (auto& s : b) {
        xs.push_back(s.first);
        xs.push_back(s.second);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    Spans out;
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        int x0 = xs[i], x1 = xs[i + 1];
        // Spans ending at or before x0 cannot matter for later pieces either, so both cursors only
        // move forward.
        while (ia < a.size() && a[ia].second <= x0)
            ++ia;
        while (ib < b.size() && b[ib].second <= x0)
            ++ib;
        bool inA = ia < a.size() && a[ia].first <= x0;
        bool inB = ib < b.size() && b[ib].first <= x0;
        if (!Apply(mode, inA, inB))
            continue;
        // Pieces that meet are joined, so spans of a band never touch. Without this the same area
        // could be stored in different ways and operator== would miss it.
        if (!out.empty() && out.back().second == x0)
            out.back().second = x1;
        else
            out.emplace_back(x0, x1);
    }
    return out;
}

// Appends one band [top, bottom) with the given spans, merging it into the
// band above when that one ends at top with identical spans.
void AppendBand(std::vector<RECT>& rects, size_t& lastBandStart, int top, int bottom, const Spans& spans)
{
    // A band without spans leaves no rectangle, only a gap. The next band then fails the test for
    // adjoining bottoms and starts afresh.
    if (spans.empty() || bottom <= top)
        return;
    if (!rects.empty() && rects.back().bottom == top) {
        size_t n = rects.size() - lastBandStart;
        if (n == spans.size()) {
            bool same = true;
            for (size_t i = 0; i < n && same; ++i)
                same = rects[lastBandStart + i].left == spans[i].first && rects[lastBandStart + i].right == spans[i].second;
            // Every rectangle of the band grows together, because those of one band must share
            // their bottom.
            if (same) {
                for (size_t i = lastBandStart; i < rects.size(); ++i)
                    rects[i].bottom = bottom;
                return;
            }
        }
    }
    lastBandStart = rects.size();
    for (auto& s : spans)
        rects.push_back(RECT{s.first, top, s.second, bottom});
}

} // namespace

// Corners are not swapped here: an inverted or empty rectangle makes the region empty. SetRectRgn
// orders them before calling.
void Region::SetRect(const RECT& r)
{
    rects.clear();
    if (r.right > r.left && r.bottom > r.top)
        rects.push_back(r);
}

// The first rectangle already has the smallest top because bands are sorted; the other three sides
// need the full pass. An empty region gives an all-zero box.
RECT Region::Box() const
{
    if (rects.empty())
        return RECT{0, 0, 0, 0};
    RECT b = rects.front();
    for (auto& r : rects) {
        b.left = std::min(b.left, r.left);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

// Moving everything by the same amount keeps the band order, so nothing has to be rebuilt.
void Region::Offset(int dx, int dy)
{
    for (auto& r : rects) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

// Tops never decrease along the list, so the first rectangle starting below y ends the search.
// Right and bottom edges are outside.
bool Region::Contains(int x, int y) const
{
    for (auto& r : rects) {
        if (r.top > y)
            break;
        if (y < r.bottom && x >= r.left && x < r.right)
            return true;
    }
    return false;
}

// Sharing an edge is not enough: a region ending at x = 10 does not touch a rectangle starting at
// 10. An empty q touches nothing.
bool Region::Touches(const RECT& q) const
{
    if (q.right <= q.left || q.bottom <= q.top)
        return false;
    for (auto& r : rects) {
        if (r.top >= q.bottom)
            break;
        if (r.bottom > q.top && r.left < q.right && r.right > q.left)
            return true;
    }
    return false;
}

// Comparing the lists one by one is enough because equal areas have the same banded form. A region
// whose bands were not joined could compare unequal to the same area.
bool Region::operator==(const Region& o) const
{
    if (rects.size() != o.rects.size())
        return false;
    return std::equal(rects.begin(), rects.end(), o.rects.begin(), [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    });
}

// Splits the plane at every top and bottom of either operand, so that within a strip each operand
// has constant spans and one sample at its top row will do. Joining (0, 0, 10, 10) with (5, 5, 15,
// 15) gives strips at 0, 5 and 10 with the spans [0, 10), [0, 15) and [5, 15). RGN_COPY ignores b.
Region Region::Combine(const Region& a, const Region& b, int mode)
{
    if (mode == RGN_COPY)
        return a;
    if (mode == RGN_AND) {
        // Most clipping is one rectangle against another.
        if (a.rects.empty() || b.rects.empty())
            return Region();
        if (a.rects.size() == 1 && b.rects.size() == 1) {
            const RECT& p = a.rects.front();
            const RECT& q = b.rects.front();
            RECT r{std::max(p.left, q.left), std::max(p.top, q.top), std::min(p.right, q.right),
                   std::min(p.bottom, q.bottom)};
            Region out;
            if (r.right > r.left && r.bottom > r.top)
                out.rects.push_back(r);
            return out;
        }
    }
    std::vector<int> ys;
    ys.reserve((a.rects.size() + b.rects.size()) * 2);
    for (auto& r : a.rects) {
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    for (auto& r : b.rects) {
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Region out;
    size_t ia = 0, ib = 0, last = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        Spans sa = SpansAt(a.rects, ys[i], ia);
        Spans sb = SpansAt(b.rects, ys[i], ib);
        AppendBand(out.rects, last, ys[i], ys[i + 1], CombineSpans(sa, sb, mode));
    }
    return out;
}

// Each element is one pixel row, counted from top, with its spans sorted and apart. Runs of
// identical rows collapse into one band, so a plain rectangle ends up as a single entry.
Region Region::FromRows(int top, const std::vector<Spans>& spans)
{
    Region out;
    size_t last = 0;
    for (size_t i = 0; i < spans.size(); ++i)
        AppendBand(out.rects, last, top + static_cast<int>(i), top + static_cast<int>(i) + 1, spans[i]);
    return out;
}

// Scan conversion: for each pixel row it finds where the edges cross the row's centre line, sorts
// the crossings and fills between them by the chosen rule. All polygons share one edge list, so
// they interact under the fill rule, as with holes. Polygons with fewer than two points are
// skipped.
Region Region::Polygon(const POINT* const* polys, const int* counts, int polygons, int fillMode)
{
    struct Edge {
        double x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    int minY = std::numeric_limits<int>::max(), maxY = std::numeric_limits<int>::min();
    for (int p = 0; p < polygons; ++p) {
        const POINT* pts = polys[p];
        int n = counts[p];
        if (!pts || n < 2)
            continue;
        for (int i = 0; i < n; ++i) {
            // The modulo closes the outline from the last point to the first, so callers need not
            // repeat the starting point.
            POINT a = pts[i], b = pts[(i + 1) % n];
            minY = std::min<int>(minY, a.y);
            maxY = std::max<int>(maxY, a.y);
            // A horizontal edge never crosses a centre line, and it would divide by zero when the
            // crossing is computed.
            if (a.y == b.y)
                continue;
            // Edges are stored from top to bottom, and dir remembers which way they were drawn,
            // for the winding count.
            if (a.y < b.y)
                edges.push_back({double(a.x), double(a.y), double(b.x), double(b.y), 1});
            else
                edges.push_back({double(b.x), double(b.y), double(a.x), double(a.y), -1});
        }
    }
    if (edges.empty() || maxY <= minY)
        return Region();
    std::vector<Spans> rows(static_cast<size_t>(maxY - minY));
    std::vector<std::pair<double, int>> hits;
    for (int y = minY; y < maxY; ++y) {
        // Vertices have whole coordinates, so a line at half a pixel never meets one. Each edge is
        // either crossed once or not at all, and corners are not counted twice.
        double cy = y + 0.5;
        hits.clear();
        for (auto& e : edges) {
            if (cy < e.y0 || cy >= e.y1)
                continue;
            double x = e.x0 + (cy - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
            hits.emplace_back(x, e.dir);
        }
        std::sort(hits.begin(), hits.end(), [](auto& l, auto& r) { return l.first < r.first; });
        Spans& row = rows[static_cast<size_t>(y - minY)];
        int wind = 0;
        for (size_t i = 0; i + 1 < hits.size(); ++i) {
            wind += hits[i].second;
            // WINDING fills while the running sum of directions is not zero; the other mode fills
            // every second gap. Two nested squares drawn in the same direction give sums 1, 2, 1,
            // 0, so WINDING fills the inner one and ALTERNATE leaves it open.
            bool inside = fillMode == WINDING ? wind != 0 : (i % 2) == 0;
            if (!inside)
                continue;
            // A pixel belongs when its centre lies inside.
            int x0 = static_cast<int>(std::ceil(hits[i].first - 0.5));
            // A crossing at 1.5 gives 1 and one at 4.5 gives 4, so pixels 1 to 3 are filled: a
            // centre exactly on the left edge counts, one on the right edge does not. Shapes
            // sharing an edge therefore neither overlap nor leave a gap there.
            int x1 = static_cast<int>(std::ceil(hits[i + 1].first - 0.5));
            if (x1 <= x0)
                continue;
            // Joins a span that meets the previous one, as the banded form requires.
            if (!row.empty() && row.back().second >= x0)
                row.back().second = std::max(row.back().second, x1);
            else
                row.emplace_back(x0, x1);
        }
    }
    return FromRows(minY, rows);
}

// Each row is the full width less an equal inset on both sides. ew and eh are the full width and
// height of the corner ellipse; their sign is ignored and they are limited to the box. Corners of
// the box may come in any order.
Region Region::RoundRect(const RECT& box, int ew, int eh)
{
    RECT b{std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right),
           std::max(box.top, box.bottom)};
    int w = b.right - b.left, h = b.bottom - b.top;
    if (w <= 0 || h <= 0)
        return Region();
    ew = std::clamp(std::abs(ew), 0, w);
    eh = std::clamp(std::abs(eh), 0, h);
    std::vector<Spans> rows(static_cast<size_t>(h));
    double rx = ew / 2.0, ry = eh / 2.0;
    for (int y = 0; y < h; ++y) {
        double cy = y + 0.5;
        double inset = 0;
        // If either measure is zero the corners are square, and the division by ry is avoided.
        if (ry > 0 && rx > 0) {
            double dy = 0;
            if (cy < ry)
                dy = ry - cy;
            else if (cy > h - ry)
                dy = cy - (h - ry);
            if (dy > 0) {
                // dy is how far the row's centre lies beyond the straight part of the sides, and
                // the ellipse equation gives the inset. In a 10 x 10 circle the first row has dy =
                // 4.5, an inset of about 2.82, and so pixels 3 to 6.
                double t = 1.0 - (dy * dy) / (ry * ry);
                inset = rx - rx * std::sqrt(std::max(0.0, t));
            }
        }
        int x0 = static_cast<int>(std::ceil(inset - 0.5));
        int x1 = static_cast<int>(std::ceil(w - inset - 0.5));
        if (x1 > x0)
            rows[static_cast<size_t>(y)].emplace_back(b.left + x0, b.left + x1);
    }
    return FromRows(b.top, rows);
}

// An ellipse is a rounded rectangle whose corners take up the whole box, leaving no straight
// sides.
Region Region::Ellipse(const RECT& box)
{
    return RoundRect(box, std::abs(box.right - box.left), std::abs(box.bottom - box.top));
}

} // namespace vl::platform::gdi

using namespace vl::platform::gdi;

namespace {

RegionObject* Rgn(HRGN h) { return Get<RegionObject>(h, OBJ_REGION); }

HRGN NewRegion(Region r)
{
    auto* o = new RegionObject();
    o->rgn = std::move(r);
    return static_cast<HRGN>(Register(o));
}

} // namespace

// Corners may come in any order, so they are sorted first; the Region itself treats an inverted
// rectangle as empty.
HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    return NewRegion(Region(r));
}

HRGN CreateRectRgnIndirect(const RECT* rect)
{
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

// Needs no sorting of its own, since RoundRect orders the corners.
HRGN CreateEllipticRgn(int left, int top, int right, int bottom)
{
    return NewRegion(Region::Ellipse(RECT{left, top, right, bottom}));
}

HRGN CreateEllipticRgnIndirect(const RECT* rect)
{
    return rect ? CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ew, int eh)
{
    return NewRegion(Region::RoundRect(RECT{left, top, right, bottom}, ew, eh));
}

// The case of a single polygon; the fill mode is checked by the function it calls. A count of 0 or
// 1 is accepted and yields an empty region, not a null handle.
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode)
{
    if (!points || count < 0)
        return nullptr;
    return CreatePolyPolygonRgn(points, &count, 1, fillMode);
}

HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode)
{
    if (!points || !counts || polygons <= 0 || (fillMode != ALTERNATE && fillMode != WINDING))
        return nullptr;
    std::vector<const POINT*> starts;
    // The points of all polygons lie one after another, so each start is found by adding up the
    // counts: with counts 3 and 4 the second polygon starts at point 3.
    const POINT* p = points;
    for (int i = 0; i < polygons; ++i) {
        if (counts[i] < 0)
            return nullptr;
        starts.push_back(p);
        p += counts[i];
    }
    return NewRegion(Region::Polygon(starts.data(), counts, polygons, fillMode));
}

// dst must be an existing region and its old contents are replaced. It may also be one of the
// sources, because Combine finishes a separate result before the assignment. src2 is not looked at
// for RGN_COPY.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode)
{
    RegionObject* d = Rgn(dst);
    RegionObject* a = Rgn(src1);
    if (!d || !a || mode < RGN_AND || mode > RGN_COPY)
        return ERROR;
    if (mode == RGN_COPY) {
        d->rgn = a->rgn;
        return d->rgn.Kind();
    }
    RegionObject* b = Rgn(src2);
    if (!b)
        return ERROR;
    d->rgn = Region::Combine(a->rgn, b->rgn, mode);
    return d->rgn.Kind();
}

int OffsetRgn(HRGN rgn, int dx, int dy)
{
    RegionObject* r = Rgn(rgn);
    if (!r)
        return ERROR;
    r->rgn.Offset(dx, dy);
    return r->rgn.Kind();
}

BOOL PtInRegion(HRGN rgn, int x, int y)
{
    RegionObject* r = Rgn(rgn);
    return r && r->rgn.Contains(x, y);
}

BOOL RectInRegion(HRGN rgn, const RECT* rect)
{
    RegionObject* r = Rgn(rgn);
    if (!r || !rect)
        return FALSE;
    // The corners are put in order because Touches reports nothing for an inverted rectangle.
    RECT q{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom), std::max(rect->left, rect->right),
           std::max(rect->top, rect->bottom)};
    return r->rgn.Touches(q);
}

int GetRgnBox(HRGN rgn, RECT* box)
{
    RegionObject* r = Rgn(rgn);
    if (!r || !box)
        return ERROR;
    *box = r->rgn.Box();
    // An empty region is not an error: the box is all zeros and the kind tells the caller.
    return r->rgn.Kind();
}

BOOL EqualRgn(HRGN a, HRGN b)
{
    RegionObject* ra = Rgn(a);
    RegionObject* rb = Rgn(b);
    if (!ra || !rb)
        return FALSE;
    return ra->rgn == rb->rgn;
}

// Replaces the area of an existing region, so the handle stays valid for whoever holds it.
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom)
{
    RegionObject* r = Rgn(rgn);
    if (!r)
        return FALSE;
    r->rgn.SetRect(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
    return TRUE;
}

DWORD GetRegionData(HRGN rgn, DWORD size, RGNDATA* data)
{
    RegionObject* r = Rgn(rgn);
    if (!r)
        return 0;
    DWORD need = static_cast<DWORD>(sizeof(RGNDATAHEADER) + r->rgn.rects.size() * sizeof(RECT));
    // A missing or short buffer gets the size needed and nothing is written. Callers can ask with
    // a null pointer first, then call again with enough room.
    if (!data || size < need)
        return need;
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(r->rgn.rects.size());
    data->rdh.nRgnSize = static_cast<DWORD>(r->rgn.rects.size() * sizeof(RECT));
    data->rdh.rcBound = r->rgn.Box();
    // The rectangles follow the header directly, in band order. An empty region skips the copy, as
    // its list may have no storage to point at.
    if (!r->rgn.rects.empty())
        std::memcpy(reinterpret_cast<BYTE*>(data) + sizeof(RGNDATAHEADER), r->rgn.rects.data(),
                    r->rgn.rects.size() * sizeof(RECT));
    return need;
}
