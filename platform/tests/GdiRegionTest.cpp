/*
 * Checks rectangle helpers and region handles against small shapes whose results can be worked out
 * by hand. Regions are turned into text, one character per pixel, so a failed comparison shows the
 * shape itself. The handles a test keeps belong to a scope object that deletes them on exit.
 */
#include "platform/win/gdi/Gdi.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Draws the region's pixels inside [0,w) x [0,h) as rows of '#' and '.'.
std::string Picture(HRGN rgn, int w, int h)
{
    std::string s;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            s += PtInRegion(rgn, x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

// Owns a region handle for one scope and converts to HRGN for calls. Do not copy it, as each copy
// would delete the same handle.
struct Rgn {
    HRGN h;
    explicit Rgn(HRGN r) : h(r) {}
    ~Rgn() { DeleteObject(h); }
    operator HRGN() const { return h; }
};

TEST(GdiRect, HelpersFollowHalfOpenRules)
{
    RECT a, b, r;
    SetRect(&a, 0, 0, 10, 10);
    SetRect(&b, 5, 5, 15, 15);
    EXPECT_TRUE(IntersectRect(&r, &a, &b));
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.right, 10);
    // The right edge is exclusive, so rectangles that meet at x = 10 share no pixel.
    RECT touching{10, 0, 20, 10};
    EXPECT_FALSE(IntersectRect(&r, &a, &touching));
    EXPECT_TRUE(IsRectEmpty(&r));
    RECT empty{3, 3, 3, 9};
    EXPECT_TRUE(UnionRect(&r, &a, &empty));
    EXPECT_TRUE(EqualRect(&r, &a));
    EXPECT_TRUE(PtInRect(&a, POINT{9, 9}));
    EXPECT_FALSE(PtInRect(&a, POINT{10, 9}));
    // r is 0,0,10,10 here. Growing it by 2 and 1 gives -2,-1,12,11, and the shift then gives
    // 0,-2,14,10.
    InflateRect(&r, 2, 1);
    EXPECT_EQ(r.left, -2);
    EXPECT_EQ(r.bottom, 11);
    OffsetRect(&r, 2, -1);
    EXPECT_EQ(r.top, -2);

    // The result has to be one rectangle, so a cut shortens a only when it spans the full width or
    // height.
    struct Case {
        RECT cut;
        RECT expect;
        BOOL result;
    } cases[] = {
        {{0, 0, 10, 4}, {0, 4, 10, 10}, TRUE},   // top strip
        {{-1, 6, 11, 12}, {0, 0, 10, 6}, TRUE},  // bottom strip
        {{0, -5, 3, 15}, {3, 0, 10, 10}, TRUE},  // left strip
        {{4, 4, 6, 6}, {0, 0, 10, 10}, TRUE},    // hole: unchanged
        {{-1, -1, 11, 11}, {0, 0, 0, 0}, FALSE}, // everything
    };
    for (auto& c : cases) {
        EXPECT_EQ(SubtractRect(&r, &a, &c.cut), c.result);
        EXPECT_TRUE(EqualRect(&r, &c.expect)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST(GdiRegion, CombineModes)
{
    Rgn a(CreateRectRgn(0, 0, 4, 4));
    Rgn b(CreateRectRgn(2, 2, 6, 6));
    // CombineRgn needs an existing destination region; an empty one will do.
    Rgn d(CreateRectRgn(0, 0, 0, 0));
    EXPECT_EQ(CombineRgn(d, a, b, RGN_AND), SIMPLEREGION);
    EXPECT_EQ(Picture(d, 6, 6), "......\n......\n..##..\n..##..\n......\n......\n");
    EXPECT_EQ(CombineRgn(d, a, b, RGN_OR), COMPLEXREGION);
    EXPECT_EQ(Picture(d, 6, 6), "####..\n####..\n######\n######\n..####\n..####\n");
    EXPECT_EQ(CombineRgn(d, a, b, RGN_XOR), COMPLEXREGION);
    EXPECT_EQ(Picture(d, 6, 6), "####..\n####..\n##..##\n##..##\n..####\n..####\n");
    EXPECT_EQ(CombineRgn(d, a, b, RGN_DIFF), COMPLEXREGION);
    EXPECT_EQ(Picture(d, 6, 6), "####..\n####..\n##....\n##....\n......\n......\n");
    EXPECT_EQ(CombineRgn(d, b, nullptr, RGN_COPY), SIMPLEREGION);
    EXPECT_TRUE(EqualRgn(d, b));
    Rgn far(CreateRectRgn(10, 10, 12, 12));
    EXPECT_EQ(CombineRgn(d, a, far, RGN_AND), NULLREGION);
    // RGN_COPY does without a second source, but RGN_OR with a null one is an error.
    EXPECT_EQ(CombineRgn(d, a, nullptr, RGN_OR), ERROR);

    // A union that makes a rectangle again is simple again.
    Rgn left(CreateRectRgn(0, 0, 3, 5));
    Rgn right(CreateRectRgn(3, 0, 7, 5));
    EXPECT_EQ(CombineRgn(d, left, right, RGN_OR), SIMPLEREGION);
    RECT box;
    EXPECT_EQ(GetRgnBox(d, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 7);
    Rgn top(CreateRectRgn(0, 5, 7, 8));
    // d is source and destination at once; the strip from y = 5 to 8 extends it to 0,0,7,8.
    EXPECT_EQ(CombineRgn(d, d, top, RGN_OR), SIMPLEREGION);
}

TEST(GdiRegion, PolygonFillModes)
{
    // A five-pointed star: the centre is outside with ALTERNATE, inside with WINDING.
    POINT star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    Rgn alt(CreatePolygonRgn(star, 5, ALTERNATE));
    Rgn wind(CreatePolygonRgn(star, 5, WINDING));
    // The outline winds twice round the centre, which is even but not zero, and once round the tip
    // at (10, 3), so the modes differ only at the centre.
    EXPECT_FALSE(PtInRegion(alt, 10, 10));
    EXPECT_TRUE(PtInRegion(wind, 10, 10));
    EXPECT_TRUE(PtInRegion(alt, 10, 3));
    EXPECT_TRUE(PtInRegion(wind, 10, 3));
    EXPECT_FALSE(PtInRegion(wind, 1, 18));

    POINT tri[] = {{0, 0}, {4, 0}, {0, 4}};
    // The slanted edge is x + y = 4. Pixel (2, 0) has its centre at (2.5, 0.5), sum 3, and is in;
    // pixel (3, 0) sums to exactly 4 and is out.
    Rgn t(CreatePolygonRgn(tri, 3, ALTERNATE));
    // Pixels whose centres lie inside belong to the region.
    EXPECT_EQ(Picture(t, 5, 5), "###..\n##...\n#....\n.....\n.....\n");
    EXPECT_EQ(CreatePolygonRgn(tri, 3, 7), nullptr);
}

TEST(GdiRegion, OffsetEllipseQueriesAndData)
{
    Rgn r(CreateRectRgn(0, 0, 3, 2));
    EXPECT_EQ(OffsetRgn(r, 5, 7), SIMPLEREGION);
    RECT box;
    GetRgnBox(r, &box);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.top, 7);
    // The region is now 5,7,8,9, so q shares just pixel (5, 7) with it and miss stops one short
    // both ways.
    RECT q{0, 0, 6, 8};
    EXPECT_TRUE(RectInRegion(r, &q));
    RECT miss{0, 0, 5, 7};
    EXPECT_FALSE(RectInRegion(r, &miss));
    // Corners in reverse order are swapped, giving 1,1,4,4.
    EXPECT_TRUE(SetRectRgn(r, 4, 4, 1, 1));
    GetRgnBox(r, &box);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.bottom, 4);

    Rgn e(CreateEllipticRgn(0, 0, 8, 8));
    EXPECT_EQ(Picture(e, 8, 8), "..####..\n.######.\n########\n########\n########\n########\n.######.\n..####..\n");

    // Without a buffer the call returns the size in bytes to allocate.
    DWORD need = GetRegionData(e, 0, nullptr);
    std::vector<char> buf(need);
    auto* data = reinterpret_cast<RGNDATA*>(buf.data());
    ASSERT_EQ(GetRegionData(e, need, data), need);
    // Equal rows form one rectangle: row 0, row 1, rows 2 to 5, row 6 and row 7.
    EXPECT_EQ(data->rdh.nCount, 5u); // three bands above and below merge pairwise
    EXPECT_EQ(data->rdh.rcBound.right, 8);

    EXPECT_FALSE(PtInRegion(nullptr, 0, 0));
    EXPECT_EQ(OffsetRgn(reinterpret_cast<HRGN>(&box), 1, 1), ERROR); // not a handle of ours
}

} // namespace
