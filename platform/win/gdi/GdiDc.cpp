// Device contexts: creation, the window manager's surface DCs, saved states and simple state.
#include "platform/win/gdi/GdiInternal.h"
#include "platform/win/Printing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace vl::platform::gdi {

// Drops the references held by the current state, by each state still on the save stack and by the
// selected bitmap. SaveDC takes a set of references for each pushed copy, so an unbalanced SaveDC
// leaks nothing here. The surface is only pointed to and is left alone.
DcObject::~DcObject()
{
    UnrefState(st);
    for (auto& s : saved)
        UnrefState(s);
    Unref(bitmap);
}

DcObject* GetDc(HDC dc)
{
    GdiObject* o = Lookup(static_cast<HGDIOBJ>(dc));
    // The type check keeps a pen or bitmap handle from being cast to a DC, so callers need only
    // test for null.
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

DcObject* NewDc(DcKind kind, Surface* surface)
{
    auto* dc = new DcObject();
    dc->kind = kind;
    dc->surface = surface;
    dc->st = DefaultState();
    // The default objects are counted like any others, which balances the UnrefState in the
    // destructor.
    RefState(dc->st);
    Register(dc);
    return dc;
}

HDC Handle(DcObject* dc) { return static_cast<HDC>(static_cast<HGDIOBJ>(dc)); }

void DestroyDc(DcObject* dc) { Destroy(dc); }

} // namespace

// Scales v by num/den, rounding halves away from zero.
int MulDivRound(int v, int num, int den)
{
    // A zero extent leaves the value unscaled instead of dividing by zero.
    if (den == 0)
        return v;
    // The product is formed in 64 bits, since two large ints would overflow. Half the divisor is
    // then added away from zero before the truncating division: 5 * 1 / 2 gives (5 + 1) / 2 = 3,
    // and -5 gives (-5 - 1) / 2 = -3.
    long long p = static_cast<long long>(v) * num;
    long long q = p >= 0 ? (p + std::llabs(den) / 2) / den : (p - std::llabs(den) / 2) / den;
    return static_cast<int>(q);
}

namespace {

bool Scaled(const DcObject& dc) { return dc.st.mapMode != MM_TEXT; }

} // namespace

POINT ToDevice(const DcObject& dc, int x, int y)
{
    // The window origin comes off before scaling and the viewport origin goes on after it; the
    // DC's place on its surface is added last. With window origin 10, extents 2:1, viewport origin
    // 5 and DC origin 100, x = 30 becomes 20 * 2 + 5 + 100 = 145.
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

// For lengths, not positions: no origin is applied, and a negative extent ratio gives a negative
// length.
int ScaleX(const DcObject& dc, int v) { return Scaled(dc) ? MulDivRound(v, dc.st.viewportExt.cx, dc.st.windowExt.cx) : v; }
int ScaleY(const DcObject& dc, int v) { return Scaled(dc) ? MulDivRound(v, dc.st.viewportExt.cy, dc.st.windowExt.cy) : v; }

RECT ToSurfaceRect(const DcObject& dc, const RECT& r)
{
    POINT a = ToDevice(dc, r.left, r.top);
    POINT b = ToDevice(dc, r.right, r.bottom);
    // Extents of opposite sign mirror an axis and swap the corners, so they are sorted again to
    // keep left <= right and top <= bottom.
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Returns the drawable pixels in surface coordinates: surface bounds, visible region and clip
// region intersected. The result is cached in the DC, so the reference shows new contents after a
// later rebuild. Code that changes the origin, the visible region or the clip must call
// Invalidate; a size change is noticed here.
const Region& EffectiveClip(DcObject& dc)
{
    // Without a surface the bounds are 0 x 0, so nothing can be drawn.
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
        // The clip region is stored relative to the DC's origin, while the visible region is
        // already in surface coordinates. A copy is shifted so that the stored clip stays valid
        // when the origin moves.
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

void ReleaseSurfaceDC(HDC hdc)
{
    DcObject* dc = GetDc(hdc);
    // DCs of other kinds are ignored. The deletion hook runs only in DeleteDC, not here.
    if (dc && dc->kind == DcKind::Surface)
        DestroyDc(dc);
}

void SetSurfaceDCVisibleRegion(HDC hdc, HRGN visibleClip)
{
    DcObject* dc = GetDc(hdc);
    if (!dc)
        return;
    auto* r = Get<RegionObject>(visibleClip, OBJ_REGION);
    // A handle that yields no region lifts the restriction, whereas a valid but empty region hides
    // everything.
    dc->hasVisible = r != nullptr;
    dc->visible = r ? r->rgn : Region();
    Invalidate(*dc);
}

void SetSurfaceDCOrigin(HDC hdc, POINT origin)
{
    if (DcObject* dc = GetDc(hdc)) {
        dc->origin = origin;
        // The clip region moves with the origin, so the cached intersection no longer holds.
        Invalidate(*dc);
    }
}

void SetSurfaceDCDeviceCap(HDC hdc, int index, int value)
{
    DcObject* dc = GetDc(hdc);
    if (!dc)
        return;
    // An index already present is overwritten, which keeps one entry per index.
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

HDC CreateCompatibleDC(HDC hdc)
{
    DcObject* from = GetDc(hdc);
    // Null is a valid request, but a handle that is not a DC fails.
    if (hdc && !from)
        return nullptr;
    DcObject* dc = NewDc(DcKind::Memory, nullptr);
    // The answers are copied once; later changes to the source DC do not reach this one.
    if (from)
        dc->caps = from->caps;
    dc->bitmap = DefaultBitmap();
    Ref(dc->bitmap);
    // The surface lives inside the bitmap object, so the reference just taken is also what keeps
    // this pointer valid.
    dc->surface = &Get<BitmapObject>(dc->bitmap, OBJ_BITMAP)->surface;
    return static_cast<HDC>(static_cast<HGDIOBJ>(dc));
}

namespace {

bool IsDisplay(LPCSTR driver, LPCSTR device)
{
    // The device name counts only when no driver is given.
    const char* name = driver ? driver : device;
    return name != nullptr && strcasecmp(name, "DISPLAY") == 0;
}

// A printer DC (or information context) for a device name, with the device
// mode given.
HDC PrinterDc(LPCSTR device, const void* init, bool informationOnly)
{
    PrinterDevice printer;
    if (device == nullptr || !FindPrinterDevice(device, &printer))
        return nullptr;
    return CreatePrinterDC(printer, static_cast<const DEVMODE*>(init), informationOnly);
}

} // namespace

HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR, const void* init)
{
    if (!IsDisplay(driver, device))
        return PrinterDc(device, init, false);
    DcObject* dc = NewDc(DcKind::Screen, &ScreenSurface());
    return static_cast<HDC>(static_cast<HGDIOBJ>(dc));
}

HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init)
{
    if (!IsDisplay(driver, device))
        return PrinterDc(device, init, true);
    HDC h = CreateDC(driver, device, output, init);
    if (DcObject* dc = GetDc(h)) {
        // An information context answers questions but draws nothing.
        dc->kind = DcKind::Info;
        // With the flag set, the empty region makes EffectiveClip empty; with it clear, the whole
        // screen would be drawable.
        dc->hasVisible = true;
        dc->visible = Region();
    }
    return h;
}

namespace {
DcDeletionHook g_deletionHook = nullptr;
}

void vl::platform::SetDcDeletionHook(DcDeletionHook hook) { g_deletionHook = hook; }

BOOL DeleteDC(HDC hdc)
{
    DcObject* dc = GetDc(hdc);
    if (!dc)
        return FALSE;
    // The hook runs while the handle still resolves to a live DC. It must not delete that DC, as
    // the pointer is used again below.
    if (g_deletionHook != nullptr)
        g_deletionHook(hdc);
    DestroyDc(dc);
    return TRUE;
}

int SaveDC(HDC hdc)
{
    DcObject* dc = GetDc(hdc);
    if (!dc)
        return 0;
    dc->saved.push_back(dc->st);
    // Two copies of the state now exist, and each needs its own references. The returned level is
    // the new stack depth, so the first save gives 1.
    RefState(dc->st);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int level)
{
    DcObject* dc = GetDc(hdc);
    if (!dc || level == 0)
        return FALSE;
    int n = static_cast<int>(dc->saved.size());
    // With three saved states, -1 means level 3 and -3 means level 1, while -4 gives 0 and is
    // rejected.
    int target = level < 0 ? n + level + 1 : level;
    if (target < 1 || target > n)
        return FALSE;
    // The current state's references must go before it is overwritten, or they could no longer be
    // found.
    UnrefState(dc->st);
    dc->st = dc->saved[static_cast<size_t>(target - 1)];
    // The restored state keeps the references its saved copy held; the
    // states saved after it are dropped.
    for (int i = n - 1; i >= target; --i)
        UnrefState(dc->saved[static_cast<size_t>(i)]);
    dc->saved.resize(static_cast<size_t>(target - 1));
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
    // The swap leaves the previous mode in the parameter, which is then returned; the other
    // setters below do the same. Valid modes start at 1, so 0 can signal failure.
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
    // Zero is a real colour, black, so failure needs CLR_INVALID.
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
BOOL GetDCOrgEx(HDC hdc, POINT* org)
{
    // Reports the DC's place on its surface, not the window or viewport origin.
    DC_OR(FALSE);
    if (!org)
        return FALSE;
    *org = dc->origin;
    return TRUE;
}

