/*
 * Checks device contexts over surfaces and in memory: clipping, saved state, coordinate mapping
 * and device capabilities. The surface tests open a DC with an origin and an optional visible
 * region, change one of the limits, and read the outcome mostly through GetClipBox, which answers
 * in the DC's logical coordinates. What can be drawn is the overlap of the DC's own clip, the
 * visible region and the surface. A Surface has to outlive its DC, which ends with
 * ReleaseSurfaceDC, while memory DCs end with DeleteDC. The screen format is shared between tests,
 * so the one that changes it sets 32 bits at its end.
 */
#include "platform/win/gdi/Gdi.h"

#include <gtest/gtest.h>

using vl::platform::Surface;

namespace {

TEST(GdiDc, SurfaceDcClipsToVisibleRegionAtItsOrigin)
{
    Surface s(100, 80, 32);
    HRGN vis = CreateRectRgn(10, 10, 60, 50);
    HDC dc = vl::platform::CreateSurfaceDC(&s, POINT{10, 10}, vis);
    DeleteObject(vis); // the DC keeps its own copy
    ASSERT_NE(dc, nullptr);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    // The visible region is given in surface coordinates and the box is relative to the origin:
    // 10..60 by 10..50 less (10, 10) gives 0..50 by 0..40.
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 50);
    EXPECT_EQ(box.bottom, 40);

    EXPECT_EQ(IntersectClipRect(dc, 5, 5, 100, 100), SIMPLEREGION);
    GetClipBox(dc, &box);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.right, 50);
    // Cutting a hole into the box leaves more than one rectangle. (15, 15) lies in the hole, (25,
    // 15) to the right of it.
    EXPECT_EQ(ExcludeClipRect(dc, 10, 10, 20, 20), COMPLEXREGION);
    EXPECT_FALSE(PtVisible(dc, 15, 15));
    EXPECT_TRUE(PtVisible(dc, 25, 15));

    // The window manager moves the visible region; the DC's own clip stays.
    HRGN moved = CreateRectRgn(0, 0, 100, 80);
    vl::platform::SetSurfaceDCVisibleRegion(dc, moved);
    DeleteObject(moved);
    GetClipBox(dc, &box);
    EXPECT_EQ(box.right, 90); // clipped by the surface: 100 - origin 10
    EXPECT_EQ(SelectClipRgn(dc, nullptr), SIMPLEREGION);
    GetClipBox(dc, &box);
    // Without its own clip the DC reaches the whole visible region again, which starts 10 pixels
    // left of its origin.
    EXPECT_EQ(box.left, -10);
    vl::platform::ReleaseSurfaceDC(dc);
    EXPECT_EQ(GetObjectType(dc), 0u);
}

TEST(GdiDc, SaveRestoreAndMapping)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(dc, pen);
    int level = SaveDC(dc);
    EXPECT_EQ(level, 1);
    SetROP2(dc, R2_NOT);
    SetBkColor(dc, RGB(1, 2, 3));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SetViewportOrgEx(dc, 5, 6, nullptr);
    EXPECT_EQ(SaveDC(dc), 2);
    // Only two states are saved, so level 3 fails and leaves the DC as it was.
    EXPECT_FALSE(RestoreDC(dc, 3));
    // A negative level counts back from the newest: -2 undoes both saves and returns to the state
    // before the first, with the red pen selected and the other settings at their defaults.
    EXPECT_TRUE(RestoreDC(dc, -2));
    EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
    EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
    POINT org;
    GetViewportOrgEx(dc, &org);
    EXPECT_EQ(org.x, 0);
    // Deleted while selected: it stays usable in the DC until the DC lets it go.
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));

    // The mode comes first, because the extents are ignored in modes with a fixed scale.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 100, 100, nullptr);
    SetViewportExtEx(dc, 50, -50, nullptr);
    SetViewportOrgEx(dc, 10, 100, nullptr);
    POINT p[2] = {{20, 20}, {0, 0}};
    LPtoDP(dc, p, 2);
    // x is 20 * 50 / 100 + 10 = 20, and y is 20 * -50 / 100 + 100 = 90; the negative extent turns
    // the y axis upwards.
    EXPECT_EQ(p[0].x, 20);
    EXPECT_EQ(p[0].y, 90);
    DPtoLP(dc, p, 1);
    EXPECT_EQ(p[0].x, 20);
    EXPECT_EQ(p[0].y, 20);

    DeleteDC(dc);
    // The pen deleted earlier goes only now, with the DC that still had it selected.
    EXPECT_EQ(GetObjectType(pen), 0u);
}

TEST(GdiDc, DeviceCapsForEachScreenFormat)
{
    struct Case {
        // `bits` is the format asked for and the rest is what the DC reports: 32 bits answer as
        // 24, and NUMCOLORS is -1 above 8 bits. Only the 8-bit screen has a palette, with 256
        // entries and 20 fixed colours.
        int bits, bitspixel, numcolors, sizepalette;
        bool palette;
    } cases[] = {
        {32, 24, -1, 0, false}, {16, 16, -1, 0, false}, {8, 8, 20, 256, true}, {4, 4, 16, 0, false}, {1, 1, 2, 0, false},
    };
    for (auto& c : cases) {
        // Set before CreateIC, so that the new DC answers for this format.
        ASSERT_TRUE(vl::platform::SetScreenFormat(1024, 768, c.bits));
        HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
        EXPECT_EQ(GetDeviceCaps(ic, BITSPIXEL), c.bitspixel) << c.bits;
        EXPECT_EQ(GetDeviceCaps(ic, NUMCOLORS), c.numcolors) << c.bits;
        EXPECT_EQ(GetDeviceCaps(ic, SIZEPALETTE), c.sizepalette) << c.bits;
        EXPECT_EQ((GetDeviceCaps(ic, RASTERCAPS) & RC_PALETTE) != 0, c.palette) << c.bits;
        EXPECT_EQ(GetDeviceCaps(ic, HORZRES), 1024);
        EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSY), 96);
        DeleteDC(ic);
    }
    EXPECT_FALSE(vl::platform::SetScreenFormat(1024, 768, 24));
    ASSERT_TRUE(vl::platform::SetScreenFormat(1024, 768, 32));
    EXPECT_EQ(vl::platform::ScreenSurface().width, 1024);
    EXPECT_EQ(CreateIC("PRINTER", nullptr, nullptr, nullptr), nullptr);
}

} // namespace

namespace {

TEST(GdiDc, SurfaceResizedUnderADcIsNeverOverrun)
{
    vl::platform::Surface s(50, 50, 32);
    HDC dc = vl::platform::CreateSurfaceDC(&s, POINT{0, 0}, nullptr);
    RECT all{0, 0, 50, 50};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    s.Resize(10, 10, 32);
    // Still uses the old 50 by 50 rectangle, so the fill must be cut to the 10 by 10 pixels that
    // are left.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT box;
    GetClipBox(dc, &box);
    EXPECT_EQ(box.right, 10);
    // Four bytes a pixel make byte 36 the start of pixel 9, the last one in the last row: the fill
    // reached the corner.
    EXPECT_EQ(s.Row(9)[36], 255);
    vl::platform::ReleaseSurfaceDC(dc);
}

} // namespace

namespace {

TEST(GdiDc, DcsForOtherDevicesAnswerTheirOwnCaps)
{
    vl::platform::Surface band(100, 10, 32);
    HDC dc = vl::platform::CreateSurfaceDC(&band, POINT{0, 0}, nullptr);
    vl::platform::SetSurfaceDCDeviceCap(dc, LOGPIXELSY, 300);
    vl::platform::SetSurfaceDCDeviceCap(dc, TECHNOLOGY, DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96); // not overridden
    // A compatible DC takes over the capabilities set on the DC it is made from.
    HDC mem = CreateCompatibleDC(dc);
    EXPECT_EQ(GetDeviceCaps(mem, TECHNOLOGY), DT_RASPRINTER);
    DeleteDC(mem);
    vl::platform::ReleaseSurfaceDC(dc);
}

} // namespace

namespace {

TEST(GdiDc, ClipRegionModesStayApartFromTheVisibleRegion)
{
    vl::platform::Surface s(40, 40, 32);
    HRGN vis = CreateRectRgn(0, 0, 20, 20);
    HDC dc = vl::platform::CreateSurfaceDC(&s, POINT{0, 0}, vis);
    HRGN r = CreateRectRgn(10, 10, 30, 30);
    // The box shows the overlap of 10..30 with the visible 0..20, but the DC keeps its own clip
    // whole. That is why the right edge becomes 30 once the visible region grows.
    EXPECT_EQ(ExtSelectClipRgn(dc, r, RGN_AND), SIMPLEREGION);
    RECT box;
    GetClipBox(dc, &box);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.right, 20);
    // The window grows: the DC's own clip was not cut to the old visible region.
    SetRectRgn(vis, 0, 0, 40, 40);
    vl::platform::SetSurfaceDCVisibleRegion(dc, vis);
    GetClipBox(dc, &box);
    EXPECT_EQ(box.right, 30);
    HRGN extra = CreateRectRgn(0, 0, 5, 5);
    // The small square doesn't touch 10..30, so the union is two rectangles; RGN_DIFF takes it out
    // again and leaves the region equal to `r`.
    EXPECT_EQ(ExtSelectClipRgn(dc, extra, RGN_OR), COMPLEXREGION);
    EXPECT_TRUE(PtVisible(dc, 2, 2));
    EXPECT_EQ(ExtSelectClipRgn(dc, extra, RGN_DIFF), SIMPLEREGION);
    EXPECT_FALSE(PtVisible(dc, 2, 2));
    // GetClipRgn fills an existing region, so an empty one is made first. It returns 1 when the DC
    // has its own clip and 0 when it has none.
    HRGN got = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(dc, got), 1);
    EXPECT_TRUE(EqualRgn(got, r));
    EXPECT_EQ(ExtSelectClipRgn(dc, nullptr, RGN_COPY), SIMPLEREGION);
    EXPECT_EQ(GetClipRgn(dc, got), 0);
    for (HRGN h : {vis, r, extra, got})
        DeleteObject(h);
    vl::platform::ReleaseSurfaceDC(dc);
}

} // namespace
