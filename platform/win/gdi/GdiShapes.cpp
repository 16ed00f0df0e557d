// Lines, shapes and fills through the selected pen and brush.
#include "platform/win/gdi/GdiPaint.h"
#include "platform/win/User.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace vl::platform;
using namespace vl::platform::gdi;

namespace {

// Walks a line from a to b, leaving out b, one pixel per step.
template <class F> void WalkLine(int x0, int y0, int x1, int y1, F visit)
{
    // The longer axis moves one pixel per step, and err decides when the shorter one follows. From
    // (0,0) to (4,2), err starts at 2 and the visited pixels are (0,0), (1,0), (2,1) and (3,1).
    // Equal end points give zero steps, so nothing is visited.
    int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int steps = std::max(dx, dy);
    if (dx >= dy) {
        int err = dx / 2;
        for (int i = 0; i < steps; ++i) {
            visit(x0, y0);
            x0 += sx;
            err -= dy;
            if (err < 0) {
                y0 += sy;
                err += dx;
            }
        }
    } else {
        int err = dy / 2;
        for (int i = 0; i < steps; ++i) {
            visit(x0, y0);
            y0 += sy;
            err -= dx;
            if (err < 0) {
                x0 += sx;
                err += dy;
            }
        }
    }
}

// Dash patterns of the styled pens, in pixels: on, off, on, off...
const std::vector<int>& DashesOf(int style)
{
    static const std::vector<int> none, dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3};
    switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    default: return none;
    }
}

// A missing pen and a PS_NULL pen both come back as null, so callers need only one test for "no
// outline".
PenObject* DcPen(DcObject& dc)
{
    auto* p = Get<PenObject>(dc.st.pen, OBJ_PEN);
    return p && p->style != PS_NULL ? p : nullptr;
}

int PenWidth(DcObject& dc, const PenObject& pen)
{
    // Widths of 0 and 1 mean one pixel whatever the mapping mode. Larger widths are scaled, but
    // never fall below one pixel.
    return pen.width <= 1 ? 1 : std::max(1, std::abs(ScaleX(dc, pen.width)));
}

Region Disc(int cx, int cy, int w)
{
    // The box is exactly w pixels wide for odd and even widths: w = 5 spans cx - 2 up to but not
    // including cx + 3, and w = 4 spans cx - 2 up to cx + 2.
    int a = w / 2;
    return Region::Ellipse(RECT{cx - a, cy - a, cx - a + w, cy - a + w});
}

// The pixels a wide pen covers from a to b: the band around the segment with
// round ends.
Region WideSegment(POINT a, POINT b, int w)
{
    Region r = Region::Combine(Disc(a.x, a.y, w), Disc(b.x, b.y, w), RGN_OR);
    double dx = b.x - a.x, dy = b.y - a.y;
    double len = std::sqrt(dx * dx + dy * dy);
    // A segment of zero length has no direction to divide by; it stays a single disc.
    if (len > 0) {
        // (nx, ny) is the segment's unit normal scaled to half the pen width, so the four corners
        // lie on either side of the two end points.
        double nx = -dy / len * w / 2.0, ny = dx / len * w / 2.0;
        double cx = 0.5, cy = 0.5; // centre the band on the pixel centres
        POINT quad[4] = {
            {static_cast<LONG>(std::lround(a.x + cx + nx)), static_cast<LONG>(std::lround(a.y + cy + ny))},
            {static_cast<LONG>(std::lround(b.x + cx + nx)), static_cast<LONG>(std::lround(b.y + cy + ny))},
            {static_cast<LONG>(std::lround(b.x + cx - nx)), static_cast<LONG>(std::lround(b.y + cy - ny))},
            {static_cast<LONG>(std::lround(a.x + cx - nx)), static_cast<LONG>(std::lround(a.y + cy - ny))},
        };
        const POINT* polys[1] = {quad};
        int counts[1] = {4};
        r = Region::Combine(r, Region::Polygon(polys, counts, 1, WINDING), RGN_OR);
    }
    return r;
}

// Draws one segment in surface coordinates with the DC's pen.
void StrokeSegment(DcObject& dc, POINT a, POINT b)
{
    PenObject* pen = DcPen(dc);
    if (!pen)
        return;
    int w = PenWidth(dc, *pen);
    uint32_t color = DcColorToPixel(dc, pen->color);
    if (w > 1) {
        PaintRegion(dc, WideSegment(a, b, w), SolidPaint(color), dc.st.rop2);
        return;
    }
    // Only one-pixel pens reach the dash patterns; a wider pen has already been painted solid,
    // whatever its style.
    const auto& dashes = DashesOf(pen->style);
    if (dashes.empty()) {
        PixelRows rows;
        WalkLine(a.x, a.y, b.x, b.y, [&](int x, int y) { rows.Add(x, y); });
        PaintRegion(dc, rows.ToRegion(), SolidPaint(color), dc.st.rop2);
        return;
    }
    PixelRows on, off;
    size_t seg = 0;
    // left counts the pixels remaining in the current dash or gap. It starts anew with each call,
    // so every segment begins with a full dash: PS_DASH gives 18 pixels on, then 6 off.
    int left = dashes[0];
    WalkLine(a.x, a.y, b.x, b.y, [&](int x, int y) {
        ((seg % 2) == 0 ? on : off).Add(x, y);
        if (--left == 0) {
            seg = (seg + 1) % dashes.size();
            left = dashes[seg];
        }
    });
    PaintRegion(dc, on.ToRegion(), SolidPaint(color), dc.st.rop2);
    // Gaps take the background colour only in OPAQUE mode; otherwise the picture shows through
    // them.
    if (dc.st.bkMode == OPAQUE)
        PaintRegion(dc, off.ToRegion(), SolidPaint(DcColorToPixel(dc, dc.st.bkColor)), dc.st.rop2);
}

// The pixels of a closed or open polyline drawn with a one-pixel pen.
Region OutlineOf(DcObject& dc, const std::vector<POINT>& pts, bool closed)
{
    PenObject* pen = DcPen(dc);
    if (!pen || pts.size() < 2)
        return Region();
    int w = PenWidth(dc, *pen);
    // A closed line has one more edge, from the last point back to the first, which the modulo
    // below wraps around. As WalkLine leaves out each end point, the next edge supplies that
    // corner.
    size_t n = closed ? pts.size() : pts.size() - 1;
    if (w > 1) {
        Region r;
        for (size_t i = 0; i < n; ++i)
            r = Region::Combine(r, WideSegment(pts[i], pts[(i + 1) % pts.size()], w), RGN_OR);
        return r;
    }
    PixelRows rows;
    for (size_t i = 0; i < n; ++i) {
        POINT a = pts[i], b = pts[(i + 1) % pts.size()];
        WalkLine(a.x, a.y, b.x, b.y, [&](int x, int y) { rows.Add(x, y); });
    }
    if (!closed)
        rows.Add(pts.back().x, pts.back().y); // a shape's last corner is drawn
    return rows.ToRegion();
}

// Paints the brush first, then the pen. The callers pass regions that don't overlap, so with a
// mixing mode such as R2_XORPEN no pixel is changed twice. Either part is skipped when the DC has
// no usable brush or pen.
void FillAndFrame(DcObject& dc, const Region& interior, const Region& outline)
{
    Paint brush;
    if (BrushPaint(dc, dc.st.brush, brush))
        PaintRegion(dc, interior, brush, dc.st.rop2);
    if (PenObject* pen = DcPen(dc))
        PaintRegion(dc, outline, SolidPaint(DcColorToPixel(dc, pen->color)), dc.st.rop2);
}

// A logical region in surface coordinates.
Region ToSurfaceRegion(DcObject& dc, const Region& logical)
{
    // In MM_TEXT one logical unit is one pixel, so moving the region by the mapped origin is
    // enough. In other modes each rectangle is mapped on its own and the results are joined.
    if (dc.st.mapMode == MM_TEXT) {
        Region r = logical;
        POINT o = ToDevice(dc, 0, 0);
        r.Offset(o.x, o.y);
        return r;
    }
    Region out;
    for (const RECT& q : logical.rects)
        out = Region::Combine(out, Region(ToSurfaceRect(dc, q)), RGN_OR);
    return out;
}

// Nothing is clamped: insetting a box 4 wide by 3 puts its right edge left of its left edge.
RECT Inset(RECT r, int d) { return RECT{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// Outer box of a framed shape: centred on the boundary, or inside it for
// inside-frame pens.
RECT OuterBox(DcObject& dc, RECT box)
{
    PenObject* pen = DcPen(dc);
    if (!pen)
        return box;
    int w = PenWidth(dc, *pen);
    if (w <= 1 || pen->style == PS_INSIDEFRAME)
        return box;
    // The box grows by w - 1 in total on each axis. With w = 3, a box from 0 to 10 becomes -1 to
    // 11, so the left band covers pixels -1, 0 and 1. With an even width the extra pixel goes to
    // the left and top.
    int a = w / 2;
    return RECT{box.left - a, box.top - a, box.right + (w - 1 - a), box.bottom + (w - 1 - a)};
}

// Zero means there is no pen; the shape functions use it to choose the fill-only path.
int FrameWidth(DcObject& dc)
{
    PenObject* pen = DcPen(dc);
    return pen ? PenWidth(dc, *pen) : 0;
}

// Shapes drawn without a pen lose their right and bottom edge.
RECT NoPenBox(RECT box) { return RECT{box.left, box.top, box.right - 1, box.bottom - 1}; }

} // namespace

// Declares dc in the calling function and returns from it when the DC is unknown or has no
// surface. It relies on a parameter named hdc and must stand as a statement of its own, not as the
// body of an if.
#define DC_OR(ret)              \
    DcObject* dc = GetDc(hdc);  \
    if (!dc || !dc->surface)    \
    return ret

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    DC_OR(CLR_INVALID);
    POINT p = ToDevice(*dc, x, y);
    // The clip test comes before the write, so a clipped pixel changes nothing and adds no damage.
    // The returned -1 is the value of CLR_INVALID, which SetPixelV tests for.
    if (!EffectiveClip(*dc).Contains(p.x, p.y))
        return static_cast<COLORREF>(-1);
    uint32_t v = DcColorToPixel(*dc, color);
    WritePixel(*dc->surface, p.x, p.y, v);
    NoteScreenDamage(dc->surface, RECT{p.x, p.y, p.x + 1, p.y + 1});
    // Converts the stored value back, so the caller gets the colour the surface could hold, which
    // may differ from the one asked for.
    return PixelToColor(*dc->surface, v);
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y)
{
    DC_OR(CLR_INVALID);
    POINT p = ToDevice(*dc, x, y);
    if (!EffectiveClip(*dc).Contains(p.x, p.y))
        return CLR_INVALID;
    return PixelToColor(*dc->surface, ReadPixel(*dc->surface, p.x, p.y));
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old)
{
    DcObject* dc = GetDc(hdc);
    if (!dc)
        return FALSE;
    if (old)
        *old = dc->st.pos;
    // The position is kept in logical units and is mapped only when a line is drawn, so a change
    // of mapping in between affects where that line starts.
    dc->st.pos = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y)
{
    DC_OR(FALSE);
    POINT a = ToDevice(*dc, dc->st.pos.x, dc->st.pos.y);
    POINT b = ToDevice(*dc, x, y);
    StrokeSegment(*dc, a, b);
    // The position advances even when the pen is null and nothing was painted.
    dc->st.pos = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int count)
{
    DC_OR(FALSE);
    if (!pts || count < 2)
        return FALSE;
    std::vector<POINT> dev;
    for (int i = 0; i < count; ++i)
        dev.push_back(ToDevice(*dc, pts[i].x, pts[i].y));
    PenObject* pen = DcPen(*dc);
    // Dashed pens go segment by segment, and their pattern restarts at each point. A DC without a
    // pen takes that branch too, where StrokeSegment returns at once.
    if (pen && DashesOf(pen->style).empty()) {
        // One region so that no pixel is drawn twice at the joins.
        PixelRows rows;
        Region r;
        if (PenWidth(*dc, *pen) > 1) {
            for (int i = 0; i + 1 < count; ++i)
                r = Region::Combine(r, WideSegment(dev[i], dev[i + 1], PenWidth(*dc, *pen)), RGN_OR);
        } else {
            for (int i = 0; i + 1 < count; ++i)
                WalkLine(dev[i].x, dev[i].y, dev[i + 1].x, dev[i + 1].y, [&](int px, int py) { rows.Add(px, py); });
            r = rows.ToRegion();
        }
        PaintRegion(*dc, r, SolidPaint(DcColorToPixel(*dc, pen->color)), dc->st.rop2);
    } else {
        for (int i = 0; i + 1 < count; ++i)
            StrokeSegment(*dc, dev[i], dev[i + 1]);
    }
    return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count)
{
    DcObject* dc = GetDc(hdc);
    if (!dc || !pts)
        return FALSE;
    // LineTo moves the current position each time, so the segments join up and the position ends
    // on the last point. With a count of zero the position stays put and the call succeeds.
    for (DWORD i = 0; i < count; ++i)
        LineTo(hdc, pts[i].x, pts[i].y);
    return TRUE;
}

BOOL LineDDA(int x1, int y1, int x2, int y2, LINEDDAPROC proc, LPARAM data)
{
    if (!proc)
        return FALSE;
    // The callback gets the start point but not the end point, as WalkLine leaves that out.
    WalkLine(x1, y1, x2, y2, [&](int x, int y) { proc(x, y, data); });
    return TRUE;
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b)
{
    DC_OR(FALSE);
    RECT box = ToSurfaceRect(*dc, RECT{l, t, r, b});
    int w = FrameWidth(*dc);
    if (w == 0) {
        Paint brush;
        if (BrushPaint(*dc, dc->st.brush, brush))
            PaintRect(*dc, NoPenBox(box), brush, dc->st.rop2);
        return TRUE;
    }
    RECT outer = OuterBox(*dc, box);
    // The pen lies between outer and inner. A one-pixel pen on a box from 0 to 10 gives an inner
    // box from 1 to 9, and the brush fills just that.
    RECT inner = Inset(outer, w);
    Region outline = Region::Combine(Region(outer), Region(inner), RGN_DIFF);
    FillAndFrame(*dc, Region(inner), outline);
    return TRUE;
}

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int ew, int eh)
{
    DC_OR(FALSE);
    RECT box = ToSurfaceRect(*dc, RECT{l, t, r, b});
    // The corner sizes are lengths, so the sign that a mirrored mapping may give them is dropped.
    ew = std::abs(ScaleX(*dc, ew));
    eh = std::abs(ScaleY(*dc, eh));
    int w = FrameWidth(*dc);
    if (w == 0) {
        Paint brush;
        if (BrushPaint(*dc, dc->st.brush, brush))
            PaintRegion(*dc, Region::RoundRect(NoPenBox(box), ew, eh), brush, dc->st.rop2);
        return TRUE;
    }
    RECT outer = OuterBox(*dc, box);
    Region out = Region::RoundRect(outer, ew, eh);
    // Each corner ellipse loses the pen width on both sides: a width of 20 with a 3-pixel pen
    // leaves 14 inside. The clamp at zero covers pens thicker than the corner.
    Region in = Region::RoundRect(Inset(outer, w), std::max(0, ew - 2 * w), std::max(0, eh - 2 * w));
    FillAndFrame(*dc, in, Region::Combine(out, in, RGN_DIFF));
    return TRUE;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b)
{
    DC_OR(FALSE);
    RECT box = ToSurfaceRect(*dc, RECT{l, t, r, b});
    int w = FrameWidth(*dc);
    if (w == 0) {
        Paint brush;
        if (BrushPaint(*dc, dc->st.brush, brush))
            PaintRegion(*dc, Region::Ellipse(NoPenBox(box)), brush, dc->st.rop2);
        return TRUE;
    }
    RECT outer = OuterBox(*dc, box);
    Region out = Region::Ellipse(outer);
    Region in = Region::Ellipse(Inset(outer, w));
    FillAndFrame(*dc, in, Region::Combine(out, in, RGN_DIFF));
    return TRUE;
}

BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polygons)
{
    DC_OR(FALSE);
    if (!pts || !counts || polygons <= 0)
        return FALSE;
    std::vector<std::vector<POINT>> dev(static_cast<size_t>(polygons));
    const POINT* p = pts;
    for (int i = 0; i < polygons; ++i) {
        // One polygon with fewer than two points fails the whole call, and nothing has been
        // painted by then.
        if (counts[i] < 2)
            return FALSE;
        for (int k = 0; k < counts[i]; ++k)
            dev[static_cast<size_t>(i)].push_back(ToDevice(*dc, p[k].x, p[k].y));
        p += counts[i];
    }
    // These pointers refer to the buffers inside dev, so dev must not change while they are in
    // use.
    std::vector<const POINT*> starts;
    for (auto& d : dev)
        starts.push_back(d.data());
    Region interior = Region::Polygon(starts.data(), counts, polygons, dc->st.polyFillMode);
    Region outline;
    for (auto& d : dev)
        outline = Region::Combine(outline, OutlineOf(*dc, d, true), RGN_OR);
    // The outline is taken out of the interior so that each pixel gets either the brush or the
    // pen. Otherwise a mixing drawing mode would apply both along the edges.
    FillAndFrame(*dc, Region::Combine(interior, outline, RGN_DIFF), outline);
    return TRUE;
}

// The address of count serves as a count array with one element.
BOOL Polygon(HDC hdc, const POINT* pts, int count) { return PolyPolygon(hdc, pts, &count, 1); }

namespace {

// Brushes given as a system colour number plus one take the window
// manager's colour of that number.
HBRUSH RealBrush(HBRUSH brush, HBRUSH& temp)
{
    // Values from 1 to 31 are colour numbers plus one, so 6 means system colour 5. Zero and
    // anything above 31 pass through unchanged.
    auto v = reinterpret_cast<uintptr_t>(brush);
    temp = nullptr;
    if (v == 0 || v > 31)
        return brush;
    // The new brush is also left in temp, which tells the caller that it has to be deleted.
    temp = CreateSolidBrush(GetSysColor(static_cast<int>(v - 1)));
    return temp;
}

struct TempBrush {
    // temp must stay declared before real. Members are initialised in declaration order, and
    // RealBrush writes temp while real is being set; the other way round, the nullptr initialiser
    // would wipe the handle and the brush would never be deleted.
    HBRUSH temp = nullptr;
    HBRUSH real;
    explicit TempBrush(HBRUSH b) : real(RealBrush(b, temp)) {}
    ~TempBrush()
    {
        if (temp)
            DeleteObject(temp);
    }
};

} // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    DC_OR(0);
    TempBrush tb(brush);
    Paint paint;
    if (!rect || !BrushPaint(*dc, tb.real, paint))
        return 0;
    // Uses R2_COPYPEN whatever drawing mode is set in the DC. tb lives until the function returns,
    // so a temporary brush outlasts the painting.
    PaintRect(*dc, ToSurfaceRect(*dc, *rect), paint, R2_COPYPEN);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    DC_OR(0);
    TempBrush tb(brush);
    Paint paint;
    if (!rect || !BrushPaint(*dc, tb.real, paint))
        return 0;
    RECT r = ToSurfaceRect(*dc, *rect);
    if (r.right <= r.left || r.bottom <= r.top)
        return 0;
    // The inset is made in surface coordinates, so the frame is one pixel thick in every mapping
    // mode.
    Region frame = Region::Combine(Region(r), Region(Inset(r, 1)), RGN_DIFF);
    PaintRegion(*dc, frame, paint, R2_COPYPEN);
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect)
{
    DC_OR(FALSE);
    if (!rect)
        return FALSE;
    // R2_NOT inverts what is already there and ignores the paint, so the colour 0 has no effect. A
    // second call with the same rectangle restores the picture.
    PaintRect(*dc, ToSurfaceRect(*dc, *rect), SolidPaint(0), R2_NOT);
    return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect)
{
    DC_OR(FALSE);
    if (!rect)
        return FALSE;
    RECT r = ToSurfaceRect(*dc, *rect);
    if (r.right <= r.left || r.bottom <= r.top)
        return FALSE;
    // Every other pixel of the frame is inverted, so drawing it again restores it.
    Paint dots;
    dots.solid = false;
    dots.hasMask = true;
    // The pattern starts at the rectangle's own corner, so the same rectangle yields the same dots
    // each time.
    dots.orgX = r.left;
    dots.orgY = r.top;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            dots.pattern[y][x] = PixelMask(*dc->surface);
            // A checkerboard: the mask is set where x + y is even, which includes the corner
            // itself.
            dots.mask[y][x] = ((x + y) & 1) == 0;
        }
    Region frame = Region::Combine(Region(r), Region(Inset(r, 1)), RGN_DIFF);
    PaintRegion(*dc, frame, dots, R2_XORPEN);
    return TRUE;
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush)
{
    DC_OR(FALSE);
    auto* r = Get<RegionObject>(rgn, OBJ_REGION);
    TempBrush tb(brush);
    Paint paint;
    if (!r || !BrushPaint(*dc, tb.real, paint))
        return FALSE;
    PaintRegion(*dc, ToSurfaceRegion(*dc, r->rgn), paint, R2_COPYPEN);
    return TRUE;
}

BOOL PaintRgn(HDC hdc, HRGN rgn)
{
    DC_OR(FALSE);
    auto* r = Get<RegionObject>(rgn, OBJ_REGION);
    Paint paint;
    if (!r || !BrushPaint(*dc, dc->st.brush, paint))
        return FALSE;
    // Unlike FillRgn, this takes both the brush and the drawing mode from the DC.
    PaintRegion(*dc, ToSurfaceRegion(*dc, r->rgn), paint, dc->st.rop2);
    return TRUE;
}

BOOL InvertRgn(HDC hdc, HRGN rgn)
{
    DC_OR(FALSE);
    auto* r = Get<RegionObject>(rgn, OBJ_REGION);
    if (!r)
        return FALSE;
    PaintRegion(*dc, ToSurfaceRegion(*dc, r->rgn), SolidPaint(0), R2_NOT);
    return TRUE;
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height)
{
    DC_OR(FALSE);
    auto* r = Get<RegionObject>(rgn, OBJ_REGION);
    TempBrush tb(brush);
    Paint paint;
    if (!r || width <= 0 || height <= 0 || !BrushPaint(*dc, tb.real, paint))
        return FALSE;
    // The frame is what erosion by the brush size takes off the region.
    Region inner = r->rgn;
    // A pixel stays in inner only if the pixels width to its left and right and height above and
    // below also belong to the region. A 10 by 10 square with width 2 and height 1 keeps x from 2
    // to 8 and y from 1 to 9. This is done before mapping, so both sizes are logical units.
    const int shifts[4][2] = {{width, 0}, {-width, 0}, {0, height}, {0, -height}};
    for (auto& s : shifts) {
        Region moved = r->rgn;
        moved.Offset(s[0], s[1]);
        inner = Region::Combine(inner, moved, RGN_AND);
    }
    // The frame mixes with the DC's drawing mode, so that an R2_NOT frame
    // drawn twice leaves the picture as it was.
    PaintRegion(*dc, ToSurfaceRegion(*dc, Region::Combine(r->rgn, inner, RGN_DIFF)), paint, dc->st.rop2);
    return TRUE;
}
