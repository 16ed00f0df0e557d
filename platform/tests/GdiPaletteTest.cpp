#include "GdiTestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace gditest;
using vl::platform::ScreenSurface;

namespace {

struct LogPal {
    WORD ver = 0x300, n = 0;
    PALETTEENTRY e[16];
    LogPal(std::initializer_list<PALETTEENTRY> list)
    {
        for (auto& p : list)
            e[n++] = p;
    }
    const LOGPALETTE* Get() const { return reinterpret_cast<const LOGPALETTE*>(this); }
};

// Each test runs on a fresh emulated 8-bit screen and leaves the default screen behind.
class GdiPalette : public ::testing::Test {
protected:
    HDC dc = nullptr;
    // The window manager's own handler, put back afterwards so that later
    // tests still hear of palette changes.
    std::function<void(HDC)> saved;
    void SetUp() override
    {
        saved = vl::platform::SetSystemPaletteChangedHandler(nullptr);
        ASSERT_TRUE(vl::platform::SetScreenFormat(64, 32, 8));
        dc = vl::platform::CreateSurfaceDC(&ScreenSurface(), POINT{0, 0}, nullptr);
    }
    void TearDown() override
    {
        SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
        vl::platform::ReleaseSurfaceDC(dc);
        vl::platform::SetSystemPaletteChangedHandler(std::move(saved));
        vl::platform::SetScreenFormat(1024, 768, 32);
    }
    BYTE Index(int x, int y) { return ScreenSurface().Row(y)[x]; }
};

TEST_F(GdiPalette, RealisingCountsChangedEntriesAndDibsReadBackDeviceIndices)
{
    int changes = 0;
    HDC lastFrom = nullptr;
    vl::platform::SetSystemPaletteChangedHandler([&](HDC from) {
        lastFrom = from;
        ++changes;
    });
    // Two new colours and one static colour (white), which needs no entry.
    LogPal lp{{10, 20, 30, 0}, {200, 100, 50, 0}, {255, 255, 255, 0}};
    Owned<HPALETTE> pal(CreatePalette(lp.Get()));
    SelectPalette(dc, pal, FALSE);
    EXPECT_EQ(RealizePalette(dc), 2u);
    EXPECT_EQ(RealizePalette(dc), 0u); // nothing changes the second time
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(lastFrom, dc);
    PALETTEENTRY sys[256];
    ASSERT_EQ(GetSystemPaletteEntries(dc, 0, 256, sys), 256u);
    EXPECT_EQ(sys[10].peRed, 10);
    EXPECT_EQ(sys[11].peRed, 200);
    EXPECT_EQ(sys[255].peRed, 255);

    // DIB_RGB_COLORS: colours go to the nearest system entry.
    struct {
        BITMAPINFOHEADER h;
        WORD idx[4];
    } pbi{};
    pbi.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, -1, 1, 8, BI_RGB, 0, 0, 0, 3, 0};
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[3];
    } rbi{};
    rbi.h = pbi.h;
    rbi.c[0] = RGBQUAD{30, 20, 10, 0};
    rbi.c[1] = RGBQUAD{50, 100, 200, 0};
    rbi.c[2] = RGBQUAD{0, 0, 0, 0};
    BYTE px[4] = {0, 1, 2, 0};
    SetDIBitsToDevice(dc, 0, 0, 3, 1, 0, 0, 0, 1, px, reinterpret_cast<BITMAPINFO*>(&rbi), DIB_RGB_COLORS);
    EXPECT_EQ(Index(0, 0), 10);
    EXPECT_EQ(Index(1, 0), 11);
    EXPECT_EQ(Index(2, 0), 0);
    // DIB_PAL_COLORS: the table holds logical palette indices.
    pbi.idx[0] = 2;
    pbi.idx[1] = 0;
    pbi.idx[2] = 1;
    SetDIBitsToDevice(dc, 0, 1, 3, 1, 0, 0, 0, 1, px, reinterpret_cast<BITMAPINFO*>(&pbi), DIB_PAL_COLORS);
    EXPECT_EQ(Index(0, 1), 255);
    EXPECT_EQ(Index(1, 1), 10);
    EXPECT_EQ(Index(2, 1), 11);

    // PALETTEINDEX and PALETTERGB brushes land on the realised entries; plain
    // colours take the nearest static colour.
    RECT r{0, 2, 1, 3};
    Owned<HBRUSH> b1(CreateSolidBrush(PALETTEINDEX(1)));
    FillRect(dc, &r, b1);
    EXPECT_EQ(Index(0, 2), 11);
    Owned<HBRUSH> b2(CreateSolidBrush(PALETTERGB(12, 20, 30)));
    FillRect(dc, &r, b2);
    EXPECT_EQ(Index(0, 2), 10);
    Owned<HBRUSH> b3(CreateSolidBrush(RGB(12, 20, 30)));
    FillRect(dc, &r, b3);
    EXPECT_EQ(Index(0, 2), 0);
    EXPECT_EQ(GetNearestColor(dc, RGB(250, 5, 5)), RGB(255, 0, 0));
    EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(190, 90, 60)), 1u);

    // A background palette only takes entries left free.
    LogPal bg{{1, 2, 3, 0}, {10, 20, 30, 0}};
    Owned<HPALETTE> pal2(CreatePalette(bg.Get()));
    HDC other = vl::platform::CreateSurfaceDC(&ScreenSurface(), POINT{0, 0}, nullptr);
    SelectPalette(other, pal2, TRUE);
    EXPECT_EQ(RealizePalette(other), 1u); // (10, 20, 30) is already there
    GetSystemPaletteEntries(dc, 12, 1, sys);
    EXPECT_EQ(sys[0].peBlue, 3);
    SelectPalette(other, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    vl::platform::ReleaseSurfaceDC(other);

    // Re-realising the first palette in the foreground keeps it as it was.
    SelectPalette(dc, pal, FALSE);
    EXPECT_EQ(RealizePalette(dc), 0u);
}

TEST_F(GdiPalette, AnimationExplicitEntriesAndDeviceBitmaps)
{
    LogPal lp{{50, 50, 50, PC_RESERVED}, {7, 0, 0, PC_EXPLICIT}, {60, 60, 60, 0}};
    Owned<HPALETTE> pal(CreatePalette(lp.Get()));
    SelectPalette(dc, pal, FALSE);
    EXPECT_EQ(RealizePalette(dc), 2u);
    RECT r{0, 0, 2, 1};
    Owned<HBRUSH> anim(CreateSolidBrush(PALETTEINDEX(0)));
    FillRect(dc, &r, anim);
    BYTE slot = Index(0, 0);
    EXPECT_EQ(slot, 10);
    Owned<HBRUSH> expl(CreateSolidBrush(PALETTEINDEX(1)));
    FillRect(dc, &r, expl);
    EXPECT_EQ(Index(0, 0), 7); // the explicit entry names system index 7

    PALETTEENTRY next[3] = {{90, 0, 90, PC_RESERVED}, {1, 1, 1, 0}, {2, 2, 2, 0}};
    EXPECT_TRUE(AnimatePalette(pal, 0, 3, next));
    PALETTEENTRY sys[1];
    GetSystemPaletteEntries(dc, slot, 1, sys);
    EXPECT_EQ(sys[0].peRed, 90); // the reserved entry moved on screen
    PALETTEENTRY mine[3];
    GetPaletteEntries(pal, 0, 3, mine);
    EXPECT_EQ(mine[2].peRed, 60); // entries not reserved for animation stay
    EXPECT_EQ(ScreenSurface().colors[slot].rgbRed, 90);

    // Device bitmaps of a palette screen hold device indices: a blit copies them as they are.
    HDC mem = CreateCompatibleDC(dc);
    Owned<HBITMAP> bm(CreateCompatibleBitmap(dc, 4, 1));
    HGDIOBJ old = SelectObject(mem, bm);
    BitBlt(mem, 0, 0, 4, 1, dc, 0, 0, SRCCOPY);
    BYTE bits[4] = {};
    GetBitmapBits(bm, 4, bits);
    EXPECT_EQ(bits[0], 7);
    Owned<HBRUSH> grey(CreateSolidBrush(PALETTEINDEX(2)));
    SelectPalette(mem, pal, TRUE);
    FillRect(mem, &r, grey);
    GetBitmapBits(bm, 4, bits);
    BitBlt(dc, 0, 3, 4, 1, mem, 0, 0, SRCCOPY);
    EXPECT_EQ(Index(0, 3), Index(1, 3));
    EXPECT_EQ(ScreenSurface().colors[Index(0, 3)].rgbRed, 60);
    SelectObject(mem, old);
    SelectPalette(mem, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteDC(mem);

    // Inverting on a palette screen flips index bits, so static colours invert to static colours.
    SetPixel(dc, 5, 5, RGB(255, 255, 255));
    RECT one{5, 5, 6, 6};
    InvertRect(dc, &one);
    EXPECT_EQ(Index(5, 5), 0);
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, RC_PALETTE);
}

TEST(GdiScreenFormats, DrawingOnEveryScreenDepth)
{
    for (int bits : {1, 4, 8, 16, 32}) {
        ASSERT_TRUE(vl::platform::SetScreenFormat(16, 8, bits));
        HDC dc = vl::platform::CreateSurfaceDC(&ScreenSurface(), POINT{0, 0}, nullptr);
        RECT r{0, 0, 16, 8};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetPixel(dc, 3, 3, RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(dc, 3, 3), RGB(0, 0, 0)) << bits;
        EXPECT_EQ(GetPixel(dc, 4, 3), RGB(255, 255, 255)) << bits;
        InvertRect(dc, &r);
        EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 255, 255)) << bits;
        EXPECT_EQ(GetPixel(dc, 4, 3), RGB(0, 0, 0)) << bits;
        // A 24-bit DIB through the display path.
        BYTE px[4] = {0, 0, 255, 0}; // one red pixel
        BITMAPINFO bi{};
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        SetDIBitsToDevice(dc, 0, 0, 1, 1, 0, 0, 0, 1, px, &bi, DIB_RGB_COLORS);
        COLORREF red = GetPixel(dc, 0, 0);
        if (bits >= 4) {
            EXPECT_EQ(red, RGB(255, 0, 0)) << bits;
        }
        vl::platform::ReleaseSurfaceDC(dc);
    }
    vl::platform::SetScreenFormat(1024, 768, 32);
}

} // namespace
