// Device contexts: creation, saved states, mapping and clipping.
#include "platform/win/GdiInternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace vl::platform::gdi {

// Gives back the references taken by RefState in NewDc and SaveDC, and the one on the bitmap taken
// in CreateCompatibleDC. The current state and each saved copy hold their own.
DcObject::~DcObject()
{
    UnrefState(st);
    for (auto& s : saved)
        UnrefState(s);
    Unref(bitmap);
}

// The type is checked before the downcast, so a handle to a pen or a bitmap gives null. The public
// functions rely on this to reject wrong handles.
DcObject* GetDc(HDC dc)
{
    GdiObject* o = Lookup(static_cast<HGDIOBJ>(dc));
    return o && o->type == OBJ_DC ? static_cast<DcObject*>(o) : nullptr;
}

namespace {

DcState DefaultState()
{
    DcState st;
    st.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    st.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    st.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    st.palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    return st;
}

// The state is filled before RefState runs, so the references taken here are for the same objects
// that the destructor or RestoreDC later releases.
DcObject* NewDc(DcKind kind, Surface* surface)
{
    auto* dc = new DcObject();
    dc->kind = kind;
    dc->surface = surface;
    dc->st = DefaultState();
    RefState(dc->st);
    Register(dc);
    return dc;
}

HDC Handle(DcObject* dc) { return static_cast<HDC>(static_cast<HGDIOBJ>(dc)); }

void DestroyDc(DcObject* dc) { Destroy(dc); }

// Scales v by num/den, rounding halves away from zero.
int MulDivRound(int v, int num, int den)
{
    // Without a divisor there is no scale, so the value passes through unchanged.
    if (den == 0)
        return v;
    // The product is formed in 64 bits because two ints can overflow 32. Half the divisor then
    // pushes the value away from zero before the truncating division: 5 * 1 / 2 becomes (5 + 1) /
    // 2 = 3, and -5 gives -3.
    long long p = static_cast<long long>(v) * num;
    long long q = p >= 0 ? (p + std::llabs(den) / 2) / den : (p - std::llabs(den) / 2) / den;
    return static_cast<int>(q);
}

bool Scaled(const DcObject& dc) { return dc.st.mapMode != MM_TEXT; }

} // namespace

// Maps a logical point to surface pixels: subtract the window origin, scale by viewport over
// window extent, add the viewport origin, then add the DC's place on the surface. With zero
// origins, MM_LOMETRIC maps (254, 254) to (96, -96). Callers that want the DC's own device units
// must take dc.origin off again, as LPtoDP does.
POINT ToDevice(const DcObject& dc, int x, int y)
{
    const DcState& s = dc.st;
    POINT p;
    if (!Scaled(dc)) {
        p.x = x - s.windowOrg.x + s.viewportOrg.x;
        p.y = y - s.windowOrg.y + s.viewportOrg.y;
    } else {
        p.x = MulDivRound(x - s.windowOrg.x, s.viewportExt.cx, s.windowExt.cx) + s.viewportOrg.x;
        p.y = MulDivRound(y - s.windowOrg.y, s.viewportExt.cy, s.windowExt.cy) + s.viewportOrg.y;
    }
    p.x += dc.origin.x;
    p.y += dc.origin.y;
    return p;
}

// For lengths and distances, so no origin is added. The sign of the extents still counts: in a
// metric mode a positive height becomes negative.
int ScaleX(const DcObject& dc, int v) { return Scaled(dc) ? MulDivRound(v, dc.st.viewportExt.cx, dc.st.windowExt.cx) : v; }
int ScaleY(const DcObject& dc, int v) { return Scaled(dc) ? MulDivRound(v, dc.st.viewportExt.cy, dc.st.windowExt.cy) : v; }

// A negative extent swaps the edges, so they are sorted again: in MM_LOMETRIC top 0 and bottom 254
// map to 0 and -96, and the result has top -96 and bottom 0.
RECT ToSurfaceRect(const DcObject& dc, const RECT& r)
{
    POINT a = ToDevice(dc, r.left, r.top);
    POINT b = ToDevice(dc, r.right, r.bottom);
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Gives the area drawing may touch, in surface pixels: the surface bounds cut by the visible
// region and by the selected clip. The result is cached, so code that changes one of these inputs
// calls Invalidate. The reference points into the DC, and a later recomputation replaces its
// contents.
const Region& EffectiveClip(DcObject& dc)
{
    int w = dc.surface ? dc.surface->width : 0, h = dc.surface ? dc.surface->height : 0;
    // A surface resized under the DC (a new screen format, a resized window
    // surface) must never be drawn past its new edges.
    if (!dc.effectiveStale && w == dc.effectiveWidth && h == dc.effectiveHeight)
        return dc.effective;
    dc.effectiveStale = false;
    dc.effectiveWidth = w;
    dc.effectiveHeight = h;
    RECT bounds{0, 0, w, h};
    Region r(bounds);
    if (dc.hasVisible)
        r = Region::Combine(r, dc.visible, RGN_AND);
    if (dc.st.hasClip) {
        // The selected clip is stored in device units, while the bounds and the visible region are
        // in surface pixels. A copy is shifted by the origin, so the stored clip stays right when
        // the origin moves.
        Region c = dc.st.clip;
        c.Offset(dc.origin.x, dc.origin.y);
        r = Region::Combine(r, c, RGN_AND);
    }
    dc.effective = std::move(r);
    return dc.effective;
}

} // namespace vl::platform::gdi

using namespace vl::platform;
using namespace vl::platform::gdi;

namespace vl::platform {

HDC CreateSurfaceDC(Surface* target, POINT origin, HRGN visibleClip)
{
    if (!target)
        return nullptr;
    DcObject* dc = NewDc(DcKind::Surface, target);
    dc->origin = origin;
    SetSurfaceDCVisibleRegion(Handle(dc), visibleClip);
    return Handle(dc);
}

// Acts only on DCs made by CreateSurfaceDC. Memory, screen and information contexts are left alone
// and go through DeleteDC.
void ReleaseSurfaceDC(HDC hdc)
{
    DcObject* dc = GetDc(hdc);
    if (dc && dc->kind == DcKind::Surface)
        DestroyDc(dc);
}

// The region's contents are stored, not the handle. When the handle gives no region, hasVisible is
// false and only the surface bounds and the selected clip limit drawing.
void SetSurfaceDCVisibleRegion(HDC hdc, HRGN visibleClip)
{
    DcObject* dc = GetDc(hdc);
    if (!dc)
        return;
    auto* r = Get<RegionObject>(visibleClip, OBJ_REGION);
    dc->hasVisible = r != nullptr;
    dc->visible = r ? r->rgn : Region();
    Invalidate(*dc);
}

void SetSurfaceDCOrigin(HDC hdc, POINT origin)
{
    if (DcObject* dc = GetDc(hdc)) {
        dc->origin = origin;
        // The selected clip moves on the surface along with the origin, so the cached region no
        // longer fits.
        Invalidate(*dc);
    }
}

void SetSurfaceDCDeviceCap(HDC hdc, int index, int value)
{
    DcObject* dc = GetDc(hdc);
    if (!dc)
        return;
    // An existing entry is overwritten, so an index set through this function appears once in the
    // list.
    for (auto& c : dc->caps)
        if (c.first == index) {
            c.second = value;
            return;
        }
    dc->caps.emplace_back(index, value);
}

Surface* SurfaceOfDC(HDC hdc)
{
    DcObject* dc = GetDc(hdc);
    return dc ? dc->surface : nullptr;
}

} // namespace vl::platform

// A null hdc is accepted, but a handle that is not a DC fails. Only the device capabilities come
// from the source; pens, mapping and clip start from the defaults.
HDC CreateCompatibleDC(HDC hdc)
{
    DcObject* from = GetDc(hdc);
    if (hdc && !from)
        return nullptr;
    DcObject* dc = NewDc(DcKind::Memory, nullptr);
    if (from)
        dc->caps = from->caps;
    dc->bitmap = DefaultBitmap();
    // The surface pointer set next points inside the bitmap object, so the DC must hold a
    // reference for as long as it may draw there.
    Ref(dc->bitmap);
    dc->surface = &Get<BitmapObject>(dc->bitmap, OBJ_BITMAP)->surface;
    return static_cast<HDC>(static_cast<HGDIOBJ>(dc));
}

HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR, const void*)
{
    // The device name is looked at only when driver is null, so a driver other than "DISPLAY"
    // fails whatever the device says. Letter case does not matter.
    const char* name = driver ? driver : device;
    if (!name || strcasecmp(name, "DISPLAY") != 0)
        return nullptr;
    DcObject* dc = NewDc(DcKind::Screen, &ScreenSurface());
    return static_cast<HDC>(static_cast<HGDIOBJ>(dc));
}

HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init)
{
    HDC h = CreateDC(driver, device, output, init);
    if (DcObject* dc = GetDc(h)) {
        // An information context answers questions but draws nothing.
        dc->kind = DcKind::Info;
        // An empty visible region makes the intersection in EffectiveClip empty, whatever the size
        // of the screen surface.
        dc->hasVisible = true;
        dc->visible = Region();
    }
    return h;
}

BOOL DeleteDC(HDC hdc)
{
    DcObject* dc = GetDc(hdc);
    if (!dc)
        return FALSE;
    DestroyDc(dc);
    return TRUE;
}

// Returns the new depth, which is also the level to hand to RestoreDC for this state; 0 means
// failure.
int SaveDC(HDC hdc)
{
    DcObject* dc = GetDc(hdc);
    if (!dc)
        return 0;
    dc->saved.push_back(dc->st);
    // The saved copy names the same pen, brush and other objects as the current state, so they
    // need a second set of references.
    RefState(dc->st);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int level)
{
    DcObject* dc = GetDc(hdc);
    if (!dc || level == 0)
        return FALSE;
    int n = static_cast<int>(dc->saved.size());
    // A positive level is absolute, counted from 1; a negative one counts back from the newest.
    // With three saved states, -1 gives 3 and -3 gives 1, while -4 gives 0 and is refused.
    int target = level < 0 ? n + level + 1 : level;
    if (target < 1 || target > n)
        return FALSE;
    // The current state is about to be overwritten, and its references would be lost with it.
    UnrefState(dc->st);
    dc->st = dc->saved[static_cast<size_t>(target - 1)];
    // The restored state keeps the references its saved copy held; the
    // states saved after it are dropped.
    for (int i = n - 1; i >= target; --i)
        UnrefState(dc->saved[static_cast<size_t>(i)]);
    // The restored entry goes too, since its references now belong to the current state. Restoring
    // level 2 of 3 leaves one saved state.
    dc->saved.resize(static_cast<size_t>(target - 1));
    // The clip is part of the saved state, so the cached region may be out of date.
    Invalidate(*dc);
    return TRUE;
}

// ---- Simple state ----

#define DC_OR(ret)              \
    DcObject* dc = GetDc(hdc);  \
    if (!dc)                    \
    return ret

int SetROP2(HDC hdc, int mode)
{
    DC_OR(0);
    if (mode < R2_BLACK || mode > R2_WHITE)
        return 0;
    // After the swap, mode holds the previous value, which is the return value. The other setters
    // with a single value work the same way.
    std::swap(dc->st.rop2, mode);
    return mode;
}
int GetROP2(HDC hdc)
{
    DC_OR(0);
    return dc->st.rop2;
}
int SetBkMode(HDC hdc, int mode)
{
    DC_OR(0);
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    std::swap(dc->st.bkMode, mode);
    return mode;
}
int GetBkMode(HDC hdc)
{
    DC_OR(0);
    return dc->st.bkMode;
}
COLORREF SetBkColor(HDC hdc, COLORREF c)
{
    // Zero is a valid colour, black, so failure needs a value of its own here.
    DC_OR(CLR_INVALID);
    std::swap(dc->st.bkColor, c);
    return c;
}
COLORREF GetBkColor(HDC hdc)
{
    DC_OR(CLR_INVALID);
    return dc->st.bkColor;
}
COLORREF SetTextColor(HDC hdc, COLORREF c)
{
    DC_OR(CLR_INVALID);
    std::swap(dc->st.textColor, c);
    return c;
}
COLORREF GetTextColor(HDC hdc)
{
    DC_OR(CLR_INVALID);
    return dc->st.textColor;
}
int SetStretchBltMode(HDC hdc, int mode)
{
    DC_OR(0);
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    std::swap(dc->st.stretchMode, mode);
    return mode;
}
int GetStretchBltMode(HDC hdc)
{
    DC_OR(0);
    return dc->st.stretchMode;
}
int SetPolyFillMode(HDC hdc, int mode)
{
    DC_OR(0);
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    std::swap(dc->st.polyFillMode, mode);
    return mode;
}
int GetPolyFillMode(HDC hdc)
{
    DC_OR(0);
    return dc->st.polyFillMode;
}
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old)
{
    DC_OR(FALSE);
    if (old)
        *old = dc->st.brushOrg;
    dc->st.brushOrg = POINT{x, y};
    return TRUE;
}
BOOL GetBrushOrgEx(HDC hdc, POINT* org)
{
    DC_OR(FALSE);
    if (!org)
        return FALSE;
    *org = dc->st.brushOrg;
    return TRUE;
}
BOOL GetCurrentPositionEx(HDC hdc, POINT* pos)
{
    DC_OR(FALSE);
    if (!pos)
        return FALSE;
    *pos = dc->st.pos;
    return TRUE;
}
// This is the DC's place on its surface, not the window or viewport origin of the mapping.
BOOL GetDCOrgEx(HDC hdc, POINT* org)
{
    DC_OR(FALSE);
    if (!org)
        return FALSE;
    *org = dc->origin;
    return TRUE;
}

// ---- Mapping ----

int SetMapMode(HDC hdc, int mode)
{
    DC_OR(0);
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    int old = dc->st.mapMode;
    dc->st.mapMode = mode;
    // The fixed metric modes map 96 pixels per inch; y grows upwards.
    auto fixed = [&](int unitsPerInch) {
        dc->st.windowExt = SIZE{unitsPerInch, unitsPerInch};
        dc->st.viewportExt = SIZE{96, -96};
    };
    // MM_ISOTROPIC and MM_ANISOTROPIC reach the default case and keep the extents of the previous
    // mode until SetExtent changes them. Origins are kept in every mode. As an example of a fixed
    // mode, MM_TWIPS maps y = 720 to 720 * -96 / 1440 = -48.
    switch (mode) {
    case MM_TEXT:
        dc->st.windowExt = SIZE{1, 1};
        dc->st.viewportExt = SIZE{1, 1};
        break;
    case MM_LOMETRIC: fixed(254); break;
    case MM_HIMETRIC: fixed(2540); break;
    case MM_LOENGLISH: fixed(100); break;
    case MM_HIENGLISH: fixed(1000); break;
    case MM_TWIPS: fixed(1440); break;
    default: break;
    }
    return old;
}
int GetMapMode(HDC hdc)
{
    DC_OR(0);
    return dc->st.mapMode;
}

namespace {
// The member pointer selects the window or viewport origin. No Invalidate is needed after a
// mapping change, because the clip is stored in device units and EffectiveClip does not use the
// mapping.
BOOL SetPoint(HDC hdc, POINT DcState::*field, int x, int y, POINT* old, bool offset)
{
    DC_OR(FALSE);
    POINT& p = dc->st.*field;
    if (old)
        *old = p;
    p = offset ? POINT{p.x + x, p.y + y} : POINT{x, y};
    return TRUE;
}
// The old extent is reported before any check, so the caller gets it even when the new one is
// ignored or refused.
BOOL SetExtent(HDC hdc, SIZE DcState::*field, int x, int y, SIZE* old)
{
    DC_OR(FALSE);
    SIZE& s = dc->st.*field;
    if (old)
        *old = s;
    if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC)
        return TRUE; // ignored in the fixed modes
    // Each extent serves as a divisor in one direction, window in ToDevice and viewport in DPtoLP.
    // Negative values are allowed and flip the axis.
    if (x == 0 || y == 0)
        return FALSE;
    s = SIZE{x, y};
    return TRUE;
}
} // namespace

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) { return SetPoint(hdc, &DcState::windowOrg, x, y, old, false); }
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) { return SetPoint(hdc, &DcState::viewportOrg, x, y, old, false); }
BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, POINT* old) { return SetPoint(hdc, &DcState::windowOrg, x, y, old, true); }
BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, POINT* old) { return SetPoint(hdc, &DcState::viewportOrg, x, y, old, true); }
BOOL GetWindowOrgEx(HDC hdc, POINT* org)
{
    DC_OR(FALSE);
    if (!org)
        return FALSE;
    *org = dc->st.windowOrg;
    return TRUE;
}
BOOL GetViewportOrgEx(HDC hdc, POINT* org)
{
    DC_OR(FALSE);
    if (!org)
        return FALSE;
    *org = dc->st.viewportOrg;
    return TRUE;
}
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) { return SetExtent(hdc, &DcState::windowExt, x, y, old); }
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) { return SetExtent(hdc, &DcState::viewportExt, x, y, old); }
BOOL GetWindowExtEx(HDC hdc, SIZE* ext)
{
    DC_OR(FALSE);
    if (!ext)
        return FALSE;
    *ext = dc->st.windowExt;
    return TRUE;
}
BOOL GetViewportExtEx(HDC hdc, SIZE* ext)
{
    DC_OR(FALSE);
    if (!ext)
        return FALSE;
    *ext = dc->st.viewportExt;
    return TRUE;
}

BOOL LPtoDP(HDC hdc, POINT* pts, int count)
{
    DC_OR(FALSE);
    if (!pts || count < 0)
        return FALSE;
    for (int i = 0; i < count; ++i) {
        POINT d = ToDevice(*dc, pts[i].x, pts[i].y);
        // ToDevice ends in surface pixels; taking the origin off gives the DC's own device units.
        pts[i] = POINT{d.x - dc->origin.x, d.y - dc->origin.y};
    }
    return TRUE;
}

// Undoes LPtoDP in place. Rounding makes the round trip inexact: in MM_LOMETRIC a logical x of 1
// becomes pixel 0 and comes back as 0.
BOOL DPtoLP(HDC hdc, POINT* pts, int count)
{
    DC_OR(FALSE);
    if (!pts || count < 0)
        return FALSE;
    const DcState& s = dc->st;
    for (int i = 0; i < count; ++i) {
        int dx = pts[i].x - s.viewportOrg.x, dy = pts[i].y - s.viewportOrg.y;
        if (s.mapMode == MM_TEXT) {
            pts[i] = POINT{dx + s.windowOrg.x, dy + s.windowOrg.y};
        } else {
            // The extents change places compared with ToDevice: in MM_LOMETRIC, pixel 48 gives 48
            // * 254 / 96 = 127.
            pts[i].x = MulDivRound(dx, s.windowExt.cx, s.viewportExt.cx) + s.windowOrg.x;
            pts[i].y = MulDivRound(dy, s.windowExt.cy, s.viewportExt.cy) + s.windowOrg.y;
        }
    }
    return TRUE;
}

// ---- Clipping ----

namespace {

// A logical rectangle in device coordinates (the DC's own, without its origin on the surface).
RECT DeviceRect(const DcObject& dc, int l, int t, int r, int b)
{
    RECT s = ToSurfaceRect(dc, RECT{l, t, r, b});
    OffsetRect(&s, -dc.origin.x, -dc.origin.y);
    return s;
}

// The region drawing may use, in device coordinates, when no clip is set.
Region DeviceBounds(DcObject& dc)
{
    Region r = EffectiveClip(dc);
    r.Offset(-dc.origin.x, -dc.origin.y);
    return r;
}

// Last step of each clip change. Invalidate must come first, or EffectiveClip could answer from
// the old cache. The kind returned describes the whole drawable area, not the selected clip alone.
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
        // Without a region, only RGN_COPY has a meaning: it removes the clip.
        if (mode != RGN_COPY)
            return ERROR;
        dc->st.hasClip = false;
        dc->st.clip = Region();
        return ResultKind(*dc);
    }
    // Clip regions are given in device units.
    if (mode == RGN_COPY || !dc->st.hasClip) {
        if (mode == RGN_COPY || mode == RGN_AND) {
            // With no clip set, RGN_AND starts from the drawable area, so the stored clip is
            // already cut to the present surface and visible region.
            dc->st.clip = mode == RGN_COPY ? r->rgn : Region::Combine(DeviceBounds(*dc), r->rgn, RGN_AND);
        } else {
            // Combining with "no clip" means combining with the whole device.
            Region whole(RECT{-32768, -32768, 32767, 32767});
            // RGN_DIFF leaves everything outside the given region, and RGN_OR with a region inside
            // these limits leaves the whole.
            dc->st.clip = Region::Combine(whole, r->rgn, mode);
        }
    } else {
        dc->st.clip = Region::Combine(dc->st.clip, r->rgn, mode);
    }
    dc->st.hasClip = true;
    return ResultKind(*dc);
}

int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

// Takes logical coordinates, unlike ExtSelectClipRgn. They are converted once, here, so a later
// mapping change does not move the clip.
int IntersectClipRect(HDC hdc, int l, int t, int r, int b)
{
    DC_OR(ERROR);
    Region add(DeviceRect(*dc, l, t, r, b));
    dc->st.clip = dc->st.hasClip ? Region::Combine(dc->st.clip, add, RGN_AND) : add;
    dc->st.hasClip = true;
    return ResultKind(*dc);
}

int ExcludeClipRect(HDC hdc, int l, int t, int r, int b)
{
    DC_OR(ERROR);
    Region cut(DeviceRect(*dc, l, t, r, b));
    // With no clip set there is no region to cut from, so a very large rectangle stands in for the
    // whole device.
    Region base = dc->st.hasClip ? dc->st.clip : Region(RECT{-32768, -32768, 32767, 32767});
    dc->st.clip = Region::Combine(base, cut, RGN_DIFF);
    dc->st.hasClip = true;
    return ResultKind(*dc);
}

// The distances are logical and scaled without origins: in MM_TWIPS, dy = 1440 moves the clip 96
// pixels up. With no clip set nothing moves, but the current kind is still returned.
int OffsetClipRgn(HDC hdc, int dx, int dy)
{
    DC_OR(ERROR);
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
    // The box goes from surface pixels to device units here, then to logical units in DPtoLP. The
    // corners are sorted afterwards because a flipped axis swaps top and bottom.
    POINT pts[2] = {{box.left - dc->origin.x, box.top - dc->origin.y}, {box.right - dc->origin.x, box.bottom - dc->origin.y}};
    DPtoLP(hdc, pts, 2);
    *rect = RECT{std::min(pts[0].x, pts[1].x), std::min(pts[0].y, pts[1].y), std::max(pts[0].x, pts[1].x),
                 std::max(pts[0].y, pts[1].y)};
    return eff.Kind();
}

// Returns 1 with the selected clip in device units, 0 when none is set, leaving rgn unchanged, and
// -1 on a bad handle. The surface bounds and the visible region are not included.
int GetClipRgn(HDC hdc, HRGN rgn)
{
    DC_OR(-1);
    auto* r = Get<RegionObject>(rgn, OBJ_REGION);
    if (!r)
        return -1;
    if (!dc->st.hasClip)
        return 0;
    r->rgn = dc->st.clip;
    return 1;
}

BOOL PtVisible(HDC hdc, int x, int y)
{
    DC_OR(FALSE);
    // The effective clip is in surface pixels, so the point has to be converted to the same space
    // before the test.
    POINT p = ToDevice(*dc, x, y);
    return EffectiveClip(*dc).Contains(p.x, p.y);
}

BOOL RectVisible(HDC hdc, const RECT* rect)
{
    DC_OR(FALSE);
    if (!rect)
        return FALSE;
    return EffectiveClip(*dc).Touches(ToSurfaceRect(*dc, *rect));
}
