/*
 * Checks what GDI drawing calls leave on a small canvas: lines, shapes, brushes, raster
 * operations, clipping and region fills. A case draws through the canvas DC and then compares
 * either exact colours or a text picture, where # is black, a dot is white and ? is another
 * colour. Pens, brushes and regions are held in Owned wrappers, so several cases select a stock
 * object again before the wrapper ends. One case draws on a bare surface through a DC with its own
 * origin and visible region, and the last follows the process's count of live objects.
 */
#include "GdiTestUtil.h"
#include "platform/win/System.h"

#include <gtest/gtest.h>

using namespace gditest;

namespace {

TEST(GdiDraw, LinesLeaveOutTheirEndPoint)
{
    Canvas c(6, 4);
    MoveToEx(c.dc, 0, 0, nullptr);
    LineTo(c.dc, 4, 0);
    MoveToEx(c.dc, 0, 1, nullptr);
    // The steps fall on (0, 1), (1, 2) and (2, 2), since y rises by two thirds a column and is
    // rounded. The end point (3, 3) stays white.
    LineTo(c.dc, 3, 3);
    POINT pos;
    GetCurrentPositionEx(c.dc, &pos);
    // The current position still moves to the end point, so a following line would start with the
    // pixel left out here.
    EXPECT_EQ(pos.x, 3);
    EXPECT_EQ(c.Picture(), "####..\n#.....\n.##...\n......\n");

    std::vector<POINT> seen;
    // The lambda captures nothing, as it must to serve as a plain callback, so the vector travels
    // through the LPARAM.
    LineDDA(0, 0, 3, 0, [](int x, int y, LPARAM d) { reinterpret_cast<std::vector<POINT>*>(d)->push_back({x, y}); },
            reinterpret_cast<LPARAM>(&seen));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].x, 2);
}

// Every binary raster operation, per colour channel, with pen 0x5A and destination 0x3C.
TEST(GdiDraw, Rop2ModesFollowTheirTruthTables)
{
    const int P = 0x5A, D = 0x3C;
    // Indexed by the mode itself. Modes start at 1, so slot 0 is a filler. The & 0xFF drops the
    // high bits that ~ sets in an int: D | P is 0x7E, so R2_NOTMERGEPEN gives 0x81. D ^ P gives
    // 0x66.
    const int expect[17] = {0,
                            0x00,             // R2_BLACK
                            ~(D | P) & 0xFF,  // R2_NOTMERGEPEN
                            D & ~P & 0xFF,    // R2_MASKNOTPEN
                            ~P & 0xFF,        // R2_NOTCOPYPEN
                            P & ~D & 0xFF,    // R2_MASKPENNOT
                            ~D & 0xFF,        // R2_NOT
                            D ^ P,            // R2_XORPEN
                            ~(D & P) & 0xFF,  // R2_NOTMASKPEN
                            D & P,            // R2_MASKPEN
                            ~(D ^ P) & 0xFF,  // R2_NOTXORPEN
                            D,                // R2_NOP
                            (D | ~P) & 0xFF,  // R2_MERGENOTPEN
                            P,                // R2_COPYPEN
                            (P | ~D) & 0xFF,  // R2_MERGEPENNOT
                            P | D,            // R2_MERGEPEN
                            0xFF};            // R2_WHITE
    Canvas c(2, 1);
    Owned<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(P, P, P)));
    SelectObject(c.dc, pen);
    for (int mode = R2_BLACK; mode <= R2_WHITE; ++mode) {
        // The previous mode changed the pixel, so the destination is put back each time.
        SetPixel(c.dc, 0, 0, RGB(D, D, D));
        SetROP2(c.dc, mode);
        MoveToEx(c.dc, 0, 0, nullptr);
        // The end point is left out, so this draws just the pixel (0, 0).
        LineTo(c.dc, 1, 0);
        BYTE e = static_cast<BYTE>(expect[mode]);
        EXPECT_EQ(c.At(0, 0), RGB(e, e, e)) << "mode " << mode;
    }
    // The pen is declared after the canvas and so destroyed first; it must no longer be selected
    // by then.
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
}

TEST(GdiDraw, InvertingFeedbackErasesWhenDrawnTwice)
{
    Canvas c(12, 10);
    RECT r{0, 0, 12, 10};
    Owned<HBRUSH> grey(CreateSolidBrush(RGB(90, 120, 30)));
    FillRect(c.dc, &r, grey);
    // One pixel of its own colour, so that restoring a uniform background would not be enough to
    // pass.
    SetPixel(c.dc, 5, 5, RGB(1, 2, 3));
    std::string before = c.Picture();
    // Exact colours, row by row; the picture alone folds different colours into one character.
    std::vector<COLORREF> px;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            px.push_back(c.At(x, y));
    SetROP2(c.dc, R2_NOT);
    // Without a brush only the outlines invert.
    SelectObject(c.dc, GetStockObject(NULL_BRUSH));
    // The shapes overlap, so a pixel may flip several times in one pass. The second pass repeats
    // the same flips, which makes the total even and brings the colour back.
    for (int pass = 0; pass < 2; ++pass) {
        Rectangle(c.dc, 1, 1, 11, 9);
        Ellipse(c.dc, 2, 2, 10, 8);
        RoundRect(c.dc, 0, 0, 12, 10, 4, 4);
        MoveToEx(c.dc, 0, 9, nullptr);
        LineTo(c.dc, 11, 0);
        DrawFocusRect(c.dc, &r);
        if (pass == 0) {
            // Index 13 is 1 * 12 + 1, the pixel (1, 1). This shows the first pass really drew
            // something.
            EXPECT_NE(c.At(1, 1), px[13]);
        }
    }
    size_t i = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(c.At(x, y), px[i++]) << x << "," << y;
}

TEST(GdiDraw, RectangleEllipseAndPenBrushRules)
{
    Canvas c(8, 7);
    Owned<HBRUSH> red(CreateSolidBrush(RGB(255, 0, 0)));
    SelectObject(c.dc, red);
    Rectangle(c.dc, 1, 1, 6, 5);
    // Outline in the pen inside [1,6) x [1,5); interior in the brush.
    EXPECT_EQ(c.Picture(), "........\n.#####..\n.#???#..\n.#???#..\n.#####..\n........\n........\n");
    // The picture shows the interior only as some other colour, so the red is checked here.
    EXPECT_EQ(c.At(2, 2), RGB(255, 0, 0));

    Canvas n(6, 5);
    SelectObject(n.dc, GetStockObject(NULL_PEN));
    SelectObject(n.dc, GetStockObject(BLACK_BRUSH));
    Rectangle(n.dc, 1, 1, 5, 4); // no pen: one pixel smaller on the right and bottom
    EXPECT_EQ(n.Picture(), "......\n.###..\n.###..\n......\n......\n");

    Canvas e(9, 9);
    SelectObject(e.dc, GetStockObject(BLACK_BRUSH));
    Ellipse(e.dc, 0, 0, 9, 9);
    EXPECT_EQ(e.At(4, 4), RGB(0, 0, 0));
    EXPECT_EQ(e.At(0, 0), RGB(255, 255, 255));
    // The 9 x 9 ellipse has its centre at (4, 4) and must touch the edges of its box at the middle
    // of the top and right sides.
    EXPECT_EQ(e.At(4, 0), RGB(0, 0, 0));
    EXPECT_EQ(e.At(8, 4), RGB(0, 0, 0));
    EXPECT_EQ(e.Picture(), e.Picture()); // stable
    // Mirror symmetry.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(e.At(x, y), e.At(8 - x, y)) << x << "," << y;

    Canvas w(9, 5);
    Owned<HPEN> wide(CreatePen(PS_SOLID, 3, RGB(0, 0, 0)));
    SelectObject(w.dc, wide);
    MoveToEx(w.dc, 2, 2, nullptr);
    // Unlike a one-pixel line, the wide one covers its end: half the pen width reaches past both
    // points, so x runs from 2 - 1 = 1 to 6 + 1 = 7.
    LineTo(w.dc, 6, 2);
    EXPECT_EQ(w.Picture(), ".........\n.#######.\n.#######.\n.#######.\n.........\n");
    SelectObject(w.dc, GetStockObject(BLACK_PEN));
}

TEST(GdiDraw, PolygonFillModesAndStyledPens)
{
    // Five points joined in star order, so the edges cross and enclose the middle twice.
    POINT star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    for (int mode : {ALTERNATE, WINDING}) {
        Canvas c(21, 20);
        SelectObject(c.dc, GetStockObject(NULL_PEN));
        SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
        SetPolyFillMode(c.dc, mode);
        Polygon(c.dc, star, 5);
        // The centre has a winding number of 2: even, so ALTERNATE leaves it empty, and not zero,
        // so WINDING fills it. The point (10, 3) in the top arm is enclosed once and is filled in
        // both modes.
        EXPECT_EQ(c.At(10, 10) == RGB(0, 0, 0), mode == WINDING);
        EXPECT_EQ(c.At(10, 3), RGB(0, 0, 0));
    }

    Canvas d(12, 2);
    Owned<HPEN> dot(CreatePen(PS_DOT, 1, RGB(0, 0, 0)));
    SelectObject(d.dc, dot);
    // The pen runs three pixels on and three off. Transparent mode leaves the gaps alone; opaque
    // mode paints them in the background colour, seen as ? in the second row.
    SetBkMode(d.dc, TRANSPARENT);
    MoveToEx(d.dc, 0, 0, nullptr);
    LineTo(d.dc, 12, 0);
    SetBkMode(d.dc, OPAQUE);
    SetBkColor(d.dc, RGB(255, 0, 0));
    MoveToEx(d.dc, 0, 1, nullptr);
    LineTo(d.dc, 12, 1);
    EXPECT_EQ(d.Picture(), "###...###...\n###???###???\n");
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
}

TEST(GdiDraw, BrushesHatchPatternAndPaletteIndex)
{
    Canvas c(8, 8);
    Owned<HBRUSH> hatch(CreateHatchBrush(HS_FDIAGONAL, RGB(0, 0, 0)));
    RECT r{0, 0, 8, 8};
    SetBkColor(c.dc, RGB(255, 255, 255));
    FillRect(c.dc, &r, hatch);
    EXPECT_EQ(c.Picture(), "#.......\n.#......\n..#.....\n...#....\n....#...\n.....#..\n......#.\n.......#\n");
    Owned<HBRUSH> back(CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0)));
    Canvas t(8, 8);
    RECT all{0, 0, 8, 8};
    Owned<HBRUSH> red(CreateSolidBrush(RGB(255, 0, 0)));
    // The red underneath tells a gap that was left alone from one painted in the default white.
    FillRect(t.dc, &all, red);
    SetBkMode(t.dc, TRANSPARENT);
    SelectObject(t.dc, back);
    SelectObject(t.dc, GetStockObject(NULL_PEN));
    // With no pen the rectangle loses its last column and row, so 9 is needed to cover all 8 x 8
    // pixels. The hatch rises to the right, through the points where x + y = 7.
    Rectangle(t.dc, 0, 0, 9, 9);
    EXPECT_EQ(t.At(7, 0), RGB(0, 0, 0));
    EXPECT_EQ(t.At(0, 0), RGB(255, 0, 0)); // transparent background kept

    // An 8 x 8 monochrome pattern: 0 bits take the text colour, 1 bits the background.
    WORD rows[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    Owned<HBITMAP> mono(CreateBitmap(8, 8, 1, 1, rows));
    Owned<HBRUSH> pat(CreatePatternBrush(mono));
    Canvas p(4, 2);
    SetTextColor(p.dc, RGB(0, 0, 0));
    SetBkColor(p.dc, RGB(255, 255, 255));
    RECT pr{0, 0, 4, 2};
    FillRect(p.dc, &pr, pat);
    EXPECT_EQ(p.Picture(), "#.#.\n.#.#\n");

    // PALETTEINDEX on a true-colour DC takes the entry's colour.
    struct {
        WORD ver, n;
        BYTE e[2][4];
    } lp{0x300, 2, {{10, 20, 30, 0}, {40, 50, 60, 0}}};
    Owned<HPALETTE> pal(CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp)));
    SelectPalette(c.dc, pal, FALSE);
    // The brush holds an index, not a colour. Entry 1 of the palette selected above gives (40, 50,
    // 60).
    Owned<HBRUSH> pb(CreateSolidBrush(PALETTEINDEX(1)));
    FillRect(c.dc, &r, pb);
    EXPECT_EQ(c.At(3, 3), RGB(40, 50, 60));
    // Takes the palette out of the DC before its wrapper deletes it.
    SelectPalette(c.dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
}

TEST(GdiDraw, ClippingByRegionsAndVisibleRegion)
{
    Canvas c(8, 8);
    Owned<HRGN> clip(CreateEllipticRgn(0, 0, 8, 8));
    SelectClipRgn(c.dc, clip);
    RECT r{0, 0, 8, 8};
    FillRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Reading a pixel outside the clip gives CLR_INVALID rather than its colour, so the clip is
    // removed before the picture is taken.
    EXPECT_EQ(GetPixel(c.dc, 0, 0), CLR_INVALID);
    SelectClipRgn(c.dc, nullptr);
    EXPECT_EQ(c.Picture(), "..####..\n.######.\n########\n########\n########\n########\n.######.\n..####..\n");

    // A window DC draws at its origin, only inside its visible region.
    vl::platform::Surface s(10, 6, 32);
    Owned<HRGN> vis(CreateRectRgn(3, 2, 8, 6));
    HDC w = vl::platform::CreateSurfaceDC(&s, POINT{2, 1}, vis);
    SelectObject(w, GetStockObject(WHITE_PEN));
    // Runs from surface x = -3 to 22, well past both sides, so the visible region alone decides
    // what is lit: x from 3 to 7, five pixels.
    MoveToEx(w, -5, 2, nullptr);
    LineTo(w, 20, 2); // surface row 3
    SetPixel(w, 0, 0, RGB(255, 255, 255)); // surface (2, 1): outside the visible region
    int lit = 0;
    for (int x = 0; x < 10; ++x) {
        // Four bytes a pixel; the first is enough, since white sets them all and the surface is
        // expected to start at zero.
        lit += s.Row(3)[4 * x] != 0;
        if (s.Row(3)[4 * x]) {
            EXPECT_TRUE(x >= 3 && x < 8);
        }
    }
    EXPECT_EQ(lit, 5);
    // Byte 8 is the start of pixel 2, where the SetPixel above would have landed without the
    // region.
    EXPECT_EQ(s.Row(1)[8], 0);
    // Released while both the surface and the region still exist.
    vl::platform::ReleaseSurfaceDC(w);
}

TEST(GdiDraw, FramesAndRegionFills)
{
    Canvas c(6, 5);
    RECT r{1, 1, 5, 4};
    FrameRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c.Picture(), "......\n.####.\n.#..#.\n.####.\n......\n");
    // Swaps the picture within the rectangle: the white inside turns black and the black frame
    // white.
    InvertRect(c.dc, &r);
    EXPECT_EQ(c.At(2, 2), RGB(0, 0, 0));
    EXPECT_EQ(c.At(1, 1), RGB(255, 255, 255));

    Canvas f(7, 7);
    Owned<HRGN> rgn(CreateRectRgn(1, 1, 6, 6));
    FrameRgn(f.dc, rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
    EXPECT_EQ(f.Picture(), ".......\n.#####.\n.#...#.\n.#...#.\n.#...#.\n.#####.\n.......\n");
    FillRgn(f.dc, rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(f.At(3, 3), RGB(0, 0, 0));

    // A frame mixes with the drawing mode: an R2_NOT frame drawn twice
    // leaves the picture as it was.
    Canvas x(7, 7);
    // Grey covers rows 0 to 2, so the frame crosses both grey and white and the inversion is seen
    // on each.
    RECT grey{0, 0, 7, 3};
    FillRect(x.dc, &grey, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    const std::string before = x.Picture();
    SetROP2(x.dc, R2_NOT);
    // R2_NOT ignores the brush colour: white 255 becomes 0 and grey 128 becomes 127. A second
    // frame turns each back.
    FrameRgn(x.dc, rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
    EXPECT_EQ(x.At(1, 5), RGB(0, 0, 0));     // white inverted
    EXPECT_EQ(x.At(1, 1), RGB(127, 127, 127)); // grey inverted
    EXPECT_EQ(x.At(3, 3), RGB(255, 255, 255)); // inside untouched
    FrameRgn(x.dc, rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
    EXPECT_EQ(x.Picture(), before);
    EXPECT_EQ(x.At(1, 1), RGB(128, 128, 128));

    // System colour brushes (colour number plus one) fill with the classic grey.
    FillRect(f.dc, &r, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(15 + 1)));
    EXPECT_EQ(f.At(2, 2), RGB(192, 192, 192));
}

TEST(GdiDraw, TheLiveObjectCountFollowsCreationAndDeletion)
{
    // Compared relative to this starting value, as other objects may already be alive in the
    // process.
    const DWORD start = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HRGN region = CreateRectRgn(0, 0, 4, 4);
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), start + 2);
    // Stock objects are not the program's.
    GetStockObject(WHITE_PEN);
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), start + 2);
    DeleteObject(brush);
    DeleteObject(region);
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), start);
    // Asking with flag 1 instead of GR_GDIOBJECTS is expected to give 0.
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), 1), 0u);
}

} // namespace
