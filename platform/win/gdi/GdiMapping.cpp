// Mapping modes: window and viewport origins and extents.
#include "platform/win/gdi/GdiInternal.h"

#include <algorithm>

using namespace vl::platform;
using namespace vl::platform::gdi;

// Declares dc in the calling function and leaves it with ret when the handle is no DC. It expands
// to several statements and expects a parameter named hdc, so it belongs at the top of a function
// body, not under an unbraced if.
#define DC_OR(ret)              \
    DcObject* dc = GetDc(hdc);  \
    if (!dc)                    \
    return ret

// Returns the previous mode, or 0 for a bad DC or an unknown mode, in which case nothing changes.
int SetMapMode(HDC hdc, int mode)
{
    DC_OR(0);
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    int old = dc->st.mapMode;
    dc->st.mapMode = mode;
    // The fixed metric modes map 96 pixels per inch; y grows upwards.
    auto fixed = [&](int unitsPerInch) {
        // The window extent is the number of logical units in an inch and the viewport extent the
        // pixels in one. In MM_LOMETRIC, x = 254 becomes 254 * 96 / 254 = 96 pixels, and y = 254
        // becomes -96.
        dc->st.windowExt = SIZE{unitsPerInch, unitsPerInch};
        dc->st.viewportExt = SIZE{96, -96};
    };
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
    // The isotropic and anisotropic modes keep the extents in force, as a starting point for
    // SetWindowExtEx and SetViewportExtEx.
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
// Shared by the four origin setters; the member pointer picks the window or the viewport origin.
// With offset set, x and y are added to the current value instead of replacing it. The old value
// is stored before the change, and old may be null.
BOOL SetPoint(HDC hdc, POINT DcState::*field, int x, int y, POINT* old, bool offset)
{
    DC_OR(FALSE);
    POINT& p = dc->st.*field;
    if (old)
        *old = p;
    p = offset ? POINT{p.x + x, p.y + y} : POINT{x, y};
    return TRUE;
}
// Shared by both extent setters. The old extent is reported even when the call then changes
// nothing.
BOOL SetExtent(HDC hdc, SIZE DcState::*field, int x, int y, SIZE* old)
{
    DC_OR(FALSE);
    SIZE& s = dc->st.*field;
    if (old)
        *old = s;
    if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC)
        return TRUE; // ignored in the fixed modes
    // Extents serve as divisors when coordinates are converted, so a zero must not be stored.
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

// Converts the points in place; a count of 0 succeeds without touching the array.
BOOL LPtoDP(HDC hdc, POINT* pts, int count)
{
    DC_OR(FALSE);
    if (!pts || count < 0)
        return FALSE;
    for (int i = 0; i < count; ++i) {
        // ToDevice includes the DC's origin on its surface. Device coordinates are relative to
        // that origin, so it is taken off again.
        POINT d = ToDevice(*dc, pts[i].x, pts[i].y);
        pts[i] = POINT{d.x - dc->origin.x, d.y - dc->origin.y};
    }
    return TRUE;
}

// Undoes the mapping in reverse order: take off the viewport origin, scale by window over viewport
// extent, then add the window origin. With MM_LOENGLISH and both origins at 0, the device point
// (48, 48) gives 48 * 100 / 96 = 50 and 48 * 100 / -96 = -50.
BOOL DPtoLP(HDC hdc, POINT* pts, int count)
{
    DC_OR(FALSE);
    if (!pts || count < 0)
        return FALSE;
    const DcState& s = dc->st;
    for (int i = 0; i < count; ++i) {
        int dx = pts[i].x - s.viewportOrg.x, dy = pts[i].y - s.viewportOrg.y;
        // Both extents are 1 in MM_TEXT, so moving the origins is enough.
        if (s.mapMode == MM_TEXT) {
            pts[i] = POINT{dx + s.windowOrg.x, dy + s.windowOrg.y};
        } else {
            pts[i].x = MulDivRound(dx, s.windowExt.cx, s.viewportExt.cx) + s.windowOrg.x;
            pts[i].y = MulDivRound(dy, s.windowExt.cy, s.viewportExt.cy) + s.windowOrg.y;
        }
    }
    return TRUE;
}

