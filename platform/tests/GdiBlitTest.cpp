#include "GdiTestUtil.h"

#include <gtest/gtest.h>

using namespace gditest;

namespace {

// The result of a raster operation code on one bit of pattern, source and destination.
int RopBit(DWORD rop, int p, int s, int d)
{
    int code = (rop >> 16) & 0xFF;
    return (code >> ((p << 2) | (s << 1) | d)) & 1;
}

// Each code through BitBlt: per channel, pattern 0xF0, source 0xCC, destination 0xAA
// cover all eight combinations of the three inputs bit by bit.
TEST(GdiBlit, RasterOperationsFollowTheirTruthTables)
{
    const DWORD codes[] = {SRCCOPY,  SRCPAINT, SRCAND,    SRCINVERT, SRCERASE, NOTSRCCOPY, NOTSRCERASE,
                           MERGECOPY, MERGEPAINT, PATCOPY, PATPAINT, PATINVERT, DSTINVERT, BLACKNESS,
                           WHITENESS, 0x00B8074A, 0x00E20746, 0x001B0000, 0x00960000, 0x00690000};
    const int P = 0xF0, S = 0xCC, D = 0xAA;
    Canvas src(3, 2), dst(3, 2);
    Owned<HBRUSH> brush(CreateSolidBrush(RGB(P, P, P)));
    SelectObject(dst.dc, brush);
    for (DWORD rop : codes) {
        RECT r{0, 0, 3, 2};
        Owned<HBRUSH> sb(CreateSolidBrush(RGB(S, S, S)));
        Owned<HBRUSH> db(CreateSolidBrush(RGB(D, D, D)));
        FillRect(src.dc, &r, sb);
        FillRect(dst.dc, &r, db);
        ASSERT_TRUE(BitBlt(dst.dc, 1, 0, 2, 2, src.dc, 0, 0, rop));
        int expect = 0;
        for (int bit = 0; bit < 8; ++bit)
            expect |= RopBit(rop, (P >> bit) & 1, (S >> bit) & 1, (D >> bit) & 1) << bit;
        BYTE e = static_cast<BYTE>(expect);
        EXPECT_EQ(dst.At(1, 1), RGB(e, e, e)) << std::hex << rop;
        EXPECT_EQ(dst.At(0, 0), RGB(D, D, D)) << std::hex << rop; // outside the block
    }
    SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
    // Spot checks of the fast paths against plain arithmetic.
    EXPECT_EQ(RopBit(SRCAND, 0, 1, 1), 1);
    EXPECT_EQ(RopBit(0x00E20746, 1, 1, 0), 1); // pattern where the source is set
    EXPECT_EQ(RopBit(0x00B8074A, 1, 1, 0), 0); // destination where the source is set
}

TEST(GdiBlit, MonochromeAndColourConversion)
{
    // Monochrome to colour: 1 bits take the destination's background, 0 bits its text colour.
    BYTE rows[4] = {0xA0, 0, 0x40, 0}; // 1 0 1 / 0 1 0, rows word aligned
    Owned<HBITMAP> mono(CreateBitmap(3, 2, 1, 1, rows));
    HDC mdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mdc, mono);
    Canvas c(3, 2);
    SetTextColor(c.dc, RGB(255, 0, 0));
    SetBkColor(c.dc, RGB(0, 0, 255));
    BitBlt(c.dc, 0, 0, 3, 2, mdc, 0, 0, SRCCOPY);
    EXPECT_EQ(c.At(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(c.At(1, 0), RGB(255, 0, 0));
    EXPECT_EQ(c.At(1, 1), RGB(0, 0, 255));

    // Colour to monochrome: the source's background colour becomes 1, all else 0.
    Canvas col(3, 1);
    SetPixel(col.dc, 0, 0, RGB(0, 255, 0));
    SetPixel(col.dc, 1, 0, RGB(10, 10, 10));
    SetPixel(col.dc, 2, 0, RGB(0, 255, 0));
    SetBkColor(col.dc, RGB(0, 255, 0));
    Owned<HBITMAP> mask(CreateBitmap(3, 1, 1, 1, nullptr));
    SelectObject(mdc, mask);
    BitBlt(mdc, 0, 0, 3, 1, col.dc, 0, 0, SRCCOPY);
    WORD bits = 0;
    GetBitmapBits(mask, 2, &bits);
    EXPECT_EQ(bits & 0xE0, 0xA0);

    // The classic transparent draw: AND the mask, then XOR the image with the key blacked out.
    Canvas scene(3, 1);
    Owned<HBRUSH> grey(CreateSolidBrush(RGB(100, 100, 100)));
    RECT r{0, 0, 3, 1};
    FillRect(scene.dc, &r, grey);
    SetPixel(col.dc, 0, 0, RGB(0, 0, 0));
    SetPixel(col.dc, 2, 0, RGB(0, 0, 0));
    SetTextColor(scene.dc, RGB(0, 0, 0));
    SetBkColor(scene.dc, RGB(255, 255, 255));
    BitBlt(scene.dc, 0, 0, 3, 1, mdc, 0, 0, SRCAND);
    BitBlt(scene.dc, 0, 0, 3, 1, col.dc, 0, 0, SRCINVERT);
    EXPECT_EQ(scene.At(0, 0), RGB(100, 100, 100));
    EXPECT_EQ(scene.At(1, 0), RGB(10, 10, 10));

    // A compatible bitmap of a fresh memory DC is monochrome.
    HDC fresh = CreateCompatibleDC(nullptr);
    Owned<HBITMAP> comp(CreateCompatibleBitmap(fresh, 4, 4));
    BITMAP info{};
    GetObject(comp, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 1);
    DeleteDC(fresh);
    SelectObject(mdc, old);
    DeleteDC(mdc);
}

TEST(GdiBlit, OverlappingCopyAndStretch)
{
    Canvas c(6, 1);
    for (int x = 0; x < 6; ++x)
        SetPixel(c.dc, x, 0, RGB(x * 10, 0, 0));
    BitBlt(c.dc, 1, 0, 5, 1, c.dc, 0, 0, SRCCOPY); // shift right within one surface
    EXPECT_EQ(c.At(1, 0), RGB(0, 0, 0));
    EXPECT_EQ(c.At(5, 0), RGB(40, 0, 0));

    Canvas s(2, 2);
    SetPixel(s.dc, 0, 0, RGB(255, 0, 0));
    SetPixel(s.dc, 1, 0, RGB(0, 255, 0));
    SetPixel(s.dc, 0, 1, RGB(0, 0, 255));
    SetPixel(s.dc, 1, 1, RGB(0, 0, 0));
    Canvas big(4, 4);
    StretchBlt(big.dc, 0, 0, 4, 4, s.dc, 0, 0, 2, 2, SRCCOPY);
    EXPECT_EQ(big.At(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(big.At(2, 1), RGB(0, 255, 0));
    EXPECT_EQ(big.At(3, 3), RGB(0, 0, 0));
    Canvas small(1, 1);
    SetStretchBltMode(small.dc, COLORONCOLOR);
    StretchBlt(small.dc, 0, 0, 1, 1, big.dc, 0, 0, 4, 4, SRCCOPY);
    EXPECT_EQ(small.At(0, 0), RGB(0, 0, 0)); // nearest pixel to the centre
    // A negative width mirrors.
    Canvas m(2, 2);
    StretchBlt(m.dc, 1, 0, -2, 2, s.dc, 0, 0, 2, 2, SRCCOPY);
    EXPECT_EQ(m.At(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(m.At(1, 0), RGB(255, 0, 0));

    // Blits clip to the destination's clip region and to the source bitmap.
    Canvas d(4, 1);
    IntersectClipRect(d.dc, 0, 0, 2, 1);
    BitBlt(d.dc, 0, 0, 4, 1, s.dc, 0, 0, NOTSRCCOPY);
    SelectClipRgn(d.dc, nullptr);
    EXPECT_EQ(d.At(0, 0), RGB(0, 255, 255));
    EXPECT_EQ(d.At(2, 0), RGB(255, 255, 255));
    EXPECT_TRUE(BitBlt(d.dc, 0, 0, 4, 1, s.dc, 1, 0, SRCCOPY));
    EXPECT_EQ(d.At(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(d.At(1, 0), RGB(255, 0, 255)); // beyond the source: kept from the blit before

    EXPECT_TRUE(PatBlt(d.dc, 0, 0, 4, 1, BLACKNESS));
    EXPECT_EQ(d.At(3, 0), RGB(0, 0, 0));
    EXPECT_TRUE(PatBlt(d.dc, 0, 0, 2, 1, DSTINVERT));
    EXPECT_EQ(d.At(1, 0), RGB(255, 255, 255));
    EXPECT_FALSE(PatBlt(d.dc, 0, 0, 2, 1, SRCCOPY));
}

TEST(GdiBlit, IndexedSurfacesOperateOnIndices)
{
    RGBQUAD table[4] = {{0, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 255, 255, 0}};
    Canvas a(4, 1, 8, table, 4), b(4, 1, 8, table, 4);
    a.bits[0] = 1;
    a.bits[1] = 2;
    b.bits[0] = 2;
    b.bits[1] = 2;
    BitBlt(b.dc, 0, 0, 2, 1, a.dc, 0, 0, SRCINVERT);
    EXPECT_EQ(b.bits[0], 3);
    EXPECT_EQ(b.bits[1], 0);
    // Colour from a 32-bit source maps to the nearest table entry.
    Canvas c(2, 1);
    SetPixel(c.dc, 0, 0, RGB(250, 10, 5));
    SetPixel(c.dc, 1, 0, RGB(240, 250, 250));
    BitBlt(b.dc, 0, 0, 2, 1, c.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(b.bits[0], 1);
    EXPECT_EQ(b.bits[1], 3);
}

} // namespace

namespace {

// Halving a two-pixel stripe in each stretch mode.
TEST(GdiBlit, StretchModesWhenShrinking)
{
    Canvas s(4, 2);
    for (int y = 0; y < 2; ++y) {
        SetPixel(s.dc, 0, y, RGB(0, 0, 0));
        SetPixel(s.dc, 1, y, RGB(255, 255, 255));
        SetPixel(s.dc, 2, y, RGB(200, 100, 0));
        SetPixel(s.dc, 3, y, RGB(100, 50, 200));
    }
    struct Case {
        int mode;
        COLORREF first, second;
    } cases[] = {
        {BLACKONWHITE, RGB(0, 0, 0), RGB(200 & 100, 100 & 50, 0 & 200)},
        {WHITEONBLACK, RGB(255, 255, 255), RGB(200 | 100, 100 | 50, 0 | 200)},
        {HALFTONE, RGB(127, 127, 127), RGB(150, 75, 100)},
        {COLORONCOLOR, RGB(255, 255, 255), RGB(100, 50, 200)},
    };
    for (auto& c : cases) {
        Canvas d(2, 1);
        SetStretchBltMode(d.dc, c.mode);
        StretchBlt(d.dc, 0, 0, 2, 1, s.dc, 0, 0, 4, 2, SRCCOPY);
        EXPECT_EQ(d.At(0, 0), c.first) << c.mode;
        EXPECT_EQ(d.At(1, 0), c.second) << c.mode;
    }
    // A mirrored shrink combines the same pixels, in reverse order.
    Canvas m(2, 1);
    SetStretchBltMode(m.dc, BLACKONWHITE);
    StretchBlt(m.dc, 1, 0, -2, 1, s.dc, 0, 0, 4, 2, SRCCOPY);
    EXPECT_EQ(m.At(1, 0), RGB(0, 0, 0));
}

} // namespace

namespace {

// Whole-number stretches take their own paths: check them against the general rule
// at sizes that leave odd remainders.
TEST(GdiBlit, WholeNumberStretchesMatchNearestPixel)
{
    Canvas s(13, 3);
    for (int x = 0; x < 13; ++x)
        for (int y = 0; y < 3; ++y)
            SetPixel(s.dc, x, y, RGB(x * 19, y * 80, 7));
    struct Case {
        int sx, sw, dw;
    } cases[] = {{0, 13, 6}, {1, 12, 6}, {0, 13, 26}, {2, 5, 10}, {0, 12, 4}};
    for (auto& c : cases) {
        Canvas d(30, 3);
        SetStretchBltMode(d.dc, COLORONCOLOR);
        // Clipped to start at an odd column of the stretch.
        IntersectClipRect(d.dc, 4, 0, 30, 3);
        StretchBlt(d.dc, 1, 0, c.dw, 3, s.dc, c.sx, 0, c.sw, 3, SRCCOPY);
        SelectClipRgn(d.dc, nullptr);
        for (int i = 0; i < c.dw; ++i) {
            if (1 + i < 4) {
                EXPECT_EQ(d.At(1 + i, 1), RGB(255, 255, 255));
                continue;
            }
            int src = c.sx + static_cast<int>((2LL * i + 1) * c.sw / (2LL * c.dw));
            EXPECT_EQ(d.At(1 + i, 1), RGB(src * 19, 80, 7)) << c.sw << "->" << c.dw << " at " << i;
        }
        EXPECT_EQ(d.At(0, 1), RGB(255, 255, 255));
    }
}

} // namespace
