// Clip regions of DCs, in device units, apart from the visible region.
#include "platform/win/gdi/GdiInternal.h"

#include <algorithm>

using namespace vl::platform;
using namespace vl::platform::gdi;

// Declares dc in the calling function and leaves with ret for an unknown handle. It expects a
// parameter named hdc and can be used once per scope.
#define DC_OR(ret)              \
    DcObject* dc = GetDc(hdc);  \
    if (!dc)                    \
    return ret

namespace {

// A logical rectangle in device coordinates (the DC's own, without its origin on the surface).
RECT DeviceRect(const DcObject& dc, int l, int t, int r, int b)
{
    // ToSurfaceRect includes the DC's origin, which is taken off again: with origin x = 100,
    // surface column 110 is stored as 10.
    RECT s = ToSurfaceRect(dc, RECT{l, t, r, b});
    OffsetRect(&s, -dc.origin.x, -dc.origin.y);
    return s;
}

// Every change to the clip ends here. The DC is invalidated before the effective clip is asked
// for, and the kind returned is that of the effective clip, not of the stored region alone.
int ResultKind(DcObject& dc)
{
    Invalidate(dc);
    return EffectiveClip(dc).Kind();
}

} // namespace

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode)
{
    DC_OR(ERROR);
    auto* r = Get<RegionObject>(rgn, OBJ_REGION);
    if (!r) {
        // A missing or wrong handle removes the clip in copy mode and is an error in the others.
        if (mode != RGN_COPY)
            return ERROR;
        dc->st.hasClip = false;
        dc->st.clip = Region();
        return ResultKind(*dc);
    }
    // Clip regions are given in device units. Combining with "no clip" means
    // combining with the whole device; the window manager's visible region
    // stays apart, so that it can change under the clip.
    if (mode == RGN_COPY) {
        dc->st.clip = r->rgn;
    } else if (!dc->st.hasClip) {
        // With no clip set, this large rectangle stands for the whole device, so that RGN_DIFF,
        // for example, has something to cut from.
        Region whole(RECT{-32768, -32768, 32767, 32767});
        dc->st.clip = Region::Combine(whole, r->rgn, mode);
    } else {
        dc->st.clip = Region::Combine(dc->st.clip, r->rgn, mode);
    }
    dc->st.hasClip = true;
    return ResultKind(*dc);
}

int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

int IntersectClipRect(HDC hdc, int l, int t, int r, int b)
{
    DC_OR(ERROR);
    Region add(DeviceRect(*dc, l, t, r, b));
    // Without a clip, intersecting with everything leaves just the new rectangle.
    dc->st.clip = dc->st.hasClip ? Region::Combine(dc->st.clip, add, RGN_AND) : add;
    dc->st.hasClip = true;
    return ResultKind(*dc);
}

int ExcludeClipRect(HDC hdc, int l, int t, int r, int b)
{
    DC_OR(ERROR);
    Region cut(DeviceRect(*dc, l, t, r, b));
    Region base = dc->st.hasClip ? dc->st.clip : Region(RECT{-32768, -32768, 32767, 32767});
    dc->st.clip = Region::Combine(base, cut, RGN_DIFF);
    dc->st.hasClip = true;
    return ResultKind(*dc);
}

int OffsetClipRgn(HDC hdc, int dx, int dy)
{
    DC_OR(ERROR);
    // The distances are logical and are scaled to device units. With no clip there is nothing to
    // move, yet the kind is still returned.
    if (dc->st.hasClip)
        dc->st.clip.Offset(ScaleX(*dc, dx), ScaleY(*dc, dy));
    return ResultKind(*dc);
}

int GetClipBox(HDC hdc, RECT* rect)
{
    DC_OR(ERROR);
    if (!rect)
        return ERROR;
    const Region& eff = EffectiveClip(*dc);
    RECT box = eff.Box();
    POINT pts[2] = {{box.left - dc->origin.x, box.top - dc->origin.y}, {box.right - dc->origin.x, box.bottom - dc->origin.y}};
    // Mapping to logical units can flip an axis, so the corners are sorted again afterwards.
    DPtoLP(hdc, pts, 2);
    *rect = RECT{std::min(pts[0].x, pts[1].x), std::min(pts[0].y, pts[1].y), std::max(pts[0].x, pts[1].x),
                 std::max(pts[0].y, pts[1].y)};
    return eff.Kind();
}

int GetClipRgn(HDC hdc, HRGN rgn)
{
    DC_OR(-1);
    auto* r = Get<RegionObject>(rgn, OBJ_REGION);
    if (!r)
        return -1;
    // Zero means that no clip is set and leaves the caller's region unchanged; the visible region
    // is not reported here.
    if (!dc->st.hasClip)
        return 0;
    r->rgn = dc->st.clip;
    return 1;
}

BOOL PtVisible(HDC hdc, int x, int y)
{
    DC_OR(FALSE);
    POINT p = ToDevice(*dc, x, y);
    return EffectiveClip(*dc).Contains(p.x, p.y);
}

BOOL RectVisible(HDC hdc, const RECT* rect)
{
    DC_OR(FALSE);
    if (!rect)
        return FALSE;
    // The rectangle is brought to surface coordinates, in which the effective clip is kept.
    return EffectiveClip(*dc).Touches(ToSurfaceRect(*dc, *rect));
}
