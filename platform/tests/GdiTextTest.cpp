/*
 * Checks text measuring and drawing with real fonts on small white bitmaps. Sizes are mostly
 * compared with each other or held within ranges, and drawn text is judged by the box around its
 * non-white pixels. Each test puts the stock SYSTEM_FONT back before it ends, because a font
 * declared after its canvas is deleted while that canvas's DC still exists.
 */
#include "GdiTestUtil.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace gditest;

namespace {

// The escapement, in tenths of a degree, is passed as the orientation too, so glyphs turn together
// with their baseline. A negative height asks for the character height without internal leading.
HFONT Font(const char* face, int height, int weight = FW_NORMAL, int escapement = 0, BYTE pitchFamily = 0)
{
    return CreateFont(height, 0, escapement, escapement, weight, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, pitchFamily, face);
}

// The box of all pixels that are not white.
RECT Ink(const Canvas& c)
{
    // Starts inside out, so the first coloured pixel sets all four sides: one at (3, 4) gives
    // 3,4,4,5, with right and bottom exclusive. A white canvas leaves right at -1, which lets a
    // caller test for ink with right > 0.
    RECT r{c.w, c.h, -1, -1};
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (c.At(x, y) != RGB(255, 255, 255)) {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x + 1);
                r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    return r;
}

TEST(GdiText, MetricsAndExtents)
{
    Canvas c(10, 10);
    // 8 points at 96 dpi is 768 / 72 = 10.67, which MulDiv rounds to 11. The internal leading
    // below is therefore the cell height less 11.
    Owned<HFONT> sans(Font("MS Sans Serif", -MulDiv(8, 96, 72)));
    SelectObject(c.dc, sans);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GE(tm.tmHeight, 11);
    EXPECT_LE(tm.tmHeight, 15);
    EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 11);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH); // set means proportional
    EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_SWISS);

    SIZE ab, a, b;
    GetTextExtentPoint32(c.dc, "ab", 2, &ab);
    GetTextExtentPoint32(c.dc, "a", 1, &a);
    GetTextExtentPoint32(c.dc, "b", 1, &b);
    // Extents have to be the plain sum of the character widths, so kerning between the pair would
    // break this.
    EXPECT_EQ(ab.cx, a.cx + b.cx);
    EXPECT_EQ(ab.cy, tm.tmHeight);
    // The range 'a' to 'b' includes its last character, hence two entries.
    INT widths[2];
    ASSERT_TRUE(GetCharWidth(c.dc, 'a', 'b', widths));
    EXPECT_EQ(widths[0], a.cx);
    SIZE ii, ww;
    // Narrow against wide letters tells a proportional font from a fixed one; the same strings
    // must come out equally wide in Courier New below.
    GetTextExtentPoint32(c.dc, "iiii", 4, &ii);
    GetTextExtentPoint32(c.dc, "WWWW", 4, &ww);
    EXPECT_LT(ii.cx, ww.cx);

    // A positive height asks for the cell height.
    Owned<HFONT> cell(Font("Arial", 20));
    SelectObject(c.dc, cell);
    GetTextMetrics(c.dc, &tm);
    EXPECT_EQ(tm.tmHeight, 20);

    Owned<HFONT> mono(Font("Courier New", -13));
    SelectObject(c.dc, mono);
    GetTextMetrics(c.dc, &tm);
    EXPECT_FALSE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);
    EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_MODERN);
    GetTextExtentPoint32(c.dc, "iiii", 4, &ii);
    GetTextExtentPoint32(c.dc, "WWWW", 4, &ww);
    EXPECT_EQ(ii.cx, ww.cx);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
}

TEST(GdiText, DrawTextWordBreakIsStable)
{
    Canvas c(10, 10);
    Owned<HFONT> f(Font("MS Sans Serif", -11));
    SelectObject(c.dc, f);
    const char* text = "The quick brown fox jumps over the lazy dog and keeps running far away";
    TEXTMETRIC tm;
    GetTextMetrics(c.dc, &tm);
    RECT r1{0, 0, 120, 0}, r2{0, 0, 120, 0};
    // DT_CALCRECT draws nothing and writes the size back into the rectangle, so each call gets a
    // fresh one. The width of 120 passed in is the limit for wrapping.
    int h1 = DrawText(c.dc, text, -1, &r1, DT_CALCRECT | DT_WORDBREAK);
    int h2 = DrawText(c.dc, text, -1, &r2, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(h1, h2);
    EXPECT_TRUE(EqualRect(&r1, &r2));
    EXPECT_EQ(h1 % tm.tmHeight, 0);
    EXPECT_GE(h1 / tm.tmHeight, 3);
    EXPECT_LE(r1.right, 120);
    EXPECT_EQ(r1.bottom, h1);
    RECT narrow{0, 0, 60, 0};
    EXPECT_GT(DrawText(c.dc, text, -1, &narrow, DT_CALCRECT | DT_WORDBREAK), h1);
    // Single line: the width of the whole text, one line high.
    RECT one{5, 5, 6, 6};
    SIZE ext;
    GetTextExtentPoint32(c.dc, "Hello", 5, &ext);
    EXPECT_EQ(DrawText(c.dc, "Hello", 5, &one, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
    // The box passed in is only 1 pixel wide, which does not limit a single line: right becomes
    // the left edge, 5, plus the text width.
    EXPECT_EQ(one.right, 5 + ext.cx);
    // Prefixes measure without their ampersand; explicit line breaks count.
    RECT pre{0, 0, 0, 0};
    DrawText(c.dc, "&Hello", -1, &pre, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(pre.right, ext.cx);
    RECT two{0, 0, 0, 0};
    // CR and LF together make one break, so this is two lines and not three.
    EXPECT_EQ(DrawText(c.dc, "a\r\nb", -1, &two, DT_CALCRECT), 2 * tm.tmHeight);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
}

TEST(GdiText, EllipsesFitTheRectangle)
{
    Canvas c(200, 20);
    Owned<HFONT> f(Font("MS Sans Serif", -11));
    SelectObject(c.dc, f);
    const char* path = "/home/someone/pictures/holidays/2019/summer/beach/IMG_0001.JPG";
    SIZE full, name;
    GetTextExtentPoint32(c.dc, path, static_cast<int>(strlen(path)), &full);
    // Serves as the lower bound for the path ellipsis, which must keep the whole file name after
    // the dots.
    GetTextExtentPoint32(c.dc, ".../IMG_0001.JPG", 16, &name);
    RECT r{0, 0, 150, 20};
    DrawText(c.dc, path, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_PATH_ELLIPSIS);
    EXPECT_LE(r.right, 150);
    EXPECT_GE(r.right, name.cx);
    RECT e{0, 0, 150, 20};
    DrawText(c.dc, path, -1, &e, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_LE(e.right, 150);
    EXPECT_GT(e.right, 100);
    // Drawn, it stays inside the rectangle.
    RECT d{10, 0, 160, 20};
    // The box starts at 10 so that its width, 160 - 10 = 150, differs from its right edge; fitting
    // the text to 160 could let ink run past the box.
    DrawText(c.dc, path, -1, &d, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    RECT ink = Ink(c);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 160);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
}

TEST(GdiText, AlignmentBackgroundAndRotation)
{
    Canvas c(80, 30);
    Owned<HFONT> f(Font("Arial", -14));
    SelectObject(c.dc, f);
    SetBkMode(c.dc, TRANSPARENT);
    RECT r{0, 0, 80, 30};
    DrawText(c.dc, "Mid", 3, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RECT ink = Ink(c);
    // The middle of the ink should be near 40 of 80 across and 15 of 30 down. The slack is there
    // because glyphs do not fill their cell evenly.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 40, 3);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 15, 4);

    Canvas o(40, 20);
    SelectObject(o.dc, f);
    SetBkMode(o.dc, OPAQUE);
    SetBkColor(o.dc, RGB(255, 0, 0));
    TextOut(o.dc, 2, 2, "x", 1);
    EXPECT_EQ(o.At(2, 2), RGB(255, 0, 0)); // the cell is filled with the background
    // x = 30 lies well past a single narrow letter, so the background fill must end with the cell.
    EXPECT_EQ(o.At(30, 2), RGB(255, 255, 255));

    // Escapement 900 runs upwards from the reference point, 1800 leftwards.
    Canvas v(40, 120);
    Owned<HFONT> up(Font("Arial", -16, FW_NORMAL, 900));
    SelectObject(v.dc, up);
    SetBkMode(v.dc, TRANSPARENT);
    // Starts near the bottom of a 120-pixel canvas to leave room for text that climbs. The ink's
    // bottom is exclusive, so the limit of 111 allows ink down to row 110, the reference row.
    TextOut(v.dc, 5, 110, "Vertical", 8);
    RECT vi = Ink(v);
    EXPECT_GT(vi.bottom - vi.top, 2 * (vi.right - vi.left));
    EXPECT_LE(vi.bottom, 111);
    EXPECT_GE(vi.left, 4);
    Canvas h(120, 40);
    Owned<HFONT> flip(Font("Arial", -16, FW_NORMAL, 1800));
    SelectObject(h.dc, flip);
    SetBkMode(h.dc, TRANSPARENT);
    TextOut(h.dc, 110, 30, "Upside", 6);
    RECT hi = Ink(h);
    EXPECT_LE(hi.right, 111);
    EXPECT_GT(hi.right - hi.left, hi.bottom - hi.top);
    EXPECT_LE(hi.bottom, 31); // turned over: the glyphs hang above the reference
    // f is selected into both c and o, so both have to let go of it.
    for (Canvas* k : {&c, &o, &v, &h})
        SelectObject(k->dc, GetStockObject(SYSTEM_FONT));
}

TEST(GdiText, MissingFaceFallsBackAndFamiliesEnumerate)
{
    Canvas c(60, 20);
    Owned<HFONT> f(Font("No Such Face Anywhere", -12, FW_BOLD));
    ASSERT_NE(static_cast<HFONT>(f), nullptr);
    SelectObject(c.dc, f);
    TEXTMETRIC tm;
    EXPECT_TRUE(GetTextMetrics(c.dc, &tm));
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    SetBkMode(c.dc, TRANSPARENT);
    EXPECT_TRUE(TextOut(c.dc, 1, 1, "Abc", 3));
    EXPECT_GT(Ink(c).right, 0);
    char face[LF_FACESIZE];
    GetTextFace(c.dc, sizeof face, face);
    // GetTextFace answers with the name that was asked for, although another font does the
    // drawing.
    EXPECT_STREQ(face, "No Such Face Anywhere");
    LOGFONT lf{};
    // Reads the request back from the handle, so the file lookup starts from the same values as
    // the drawing did.
    GetObject(f, sizeof lf, &lf);
    char file[512];
    ASSERT_TRUE(vl::platform::FontFileFor(lf, file, sizeof file));
    EXPECT_EQ(access(file, R_OK), 0);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));

    std::vector<std::string> names;
    // Families in TrueType or OpenType files are TrueType fonts; those only
    // in Type 1 files are vector fonts (type 0).
    std::vector<std::pair<std::string, DWORD>> typed;
    // The callback captures nothing, so it converts to a plain function pointer, and the vector
    // reaches it through the LPARAM. Returning 1 asks for the next family.
    EnumFontFamilies(c.dc, nullptr, [](const LOGFONT* l, const TEXTMETRIC*, DWORD type, LPARAM d) {
        EXPECT_TRUE(type == TRUETYPE_FONTTYPE || type == 0) << type;
        reinterpret_cast<std::vector<std::pair<std::string, DWORD>>*>(d)->emplace_back(l->lfFaceName, type);
        return 1;
    }, reinterpret_cast<LPARAM>(&typed));
    for (const auto& [name, type] : typed)
        names.push_back(name);
    const auto liberation = std::find(names.begin(), names.end(), "Liberation Sans");
    ASSERT_NE(liberation, names.end());
    // names was filled from typed in order, so a position in one is valid in the other.
    EXPECT_EQ(typed[static_cast<size_t>(liberation - names.begin())].second, static_cast<DWORD>(TRUETYPE_FONTTYPE));
    int styles = 0;
    // With a face name the callback runs for the styles of that one family rather than once per
    // family.
    EnumFontFamilies(c.dc, "Arial", [](const LOGFONT*, const TEXTMETRIC*, DWORD, LPARAM d) {
        ++*reinterpret_cast<int*>(d);
        return 1;
    }, reinterpret_cast<LPARAM>(&styles));
    EXPECT_EQ(styles, 4);
    int stopped = 0;
    // Returning 0 stops the listing after the first call, and EnumFontFamilies passes that last
    // value back.
    EXPECT_EQ(EnumFontFamilies(c.dc, nullptr, [](const LOGFONT*, const TEXTMETRIC*, DWORD, LPARAM d) {
        ++*reinterpret_cast<int*>(d);
        return 0;
    }, reinterpret_cast<LPARAM>(&stopped)), 0);
    EXPECT_EQ(stopped, 1);
}

} // namespace

namespace {

TEST(GdiText, DrawTextExMarginsAndTabs)
{
    Canvas c(10, 10);
    Owned<HFONT> f(Font("MS Sans Serif", -11));
    SelectObject(c.dc, f);
    // After the size come a tab length of 4 characters, a left margin of 5 and a right margin of
    // 7.
    DRAWTEXTPARAMS p{sizeof(DRAWTEXTPARAMS), 4, 5, 7, 0};
    char text[] = "a\tb";
    RECT r{0, 0, 100, 0};
    DrawTextEx(c.dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS, &p);
    SIZE plain;
    // With stops every 4 characters, the tab after 'a' is expected to take up columns 1 to 3, as
    // wide as three spaces.
    GetTextExtentPoint32(c.dc, "a   b", 5, &plain);
    EXPECT_EQ(r.right, 5 + plain.cx + 7);
    // Counts characters of the source text, 'a', tab and 'b', not the five columns they expand to.
    EXPECT_EQ(p.uiLengthDrawn, 3u);
    // A cbSize that does not match the structure makes the call fail with 0.
    p.cbSize = 3;
    EXPECT_EQ(DrawTextEx(c.dc, text, -1, &r, DT_CALCRECT, &p), 0);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
}

} // namespace

namespace {

TEST(GdiText, EditControlBreaksLongWordsAndHidesPartLines)
{
    Canvas c(60, 40);
    Owned<HFONT> f(Font("MS Sans Serif", -11));
    SelectObject(c.dc, f);
    TEXTMETRIC tm;
    GetTextMetrics(c.dc, &tm);
    const char* word = "Supercalifragilisticexpialidocious";
    RECT plain{0, 0, 50, 0}, edit{0, 0, 50, 0};
    EXPECT_EQ(DrawText(c.dc, word, -1, &plain, DT_CALCRECT | DT_WORDBREAK), tm.tmHeight);
    EXPECT_GT(plain.right, 50); // kept whole, wider than the box
    int h = DrawText(c.dc, word, -1, &edit, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL);
    EXPECT_GE(h, 3 * tm.tmHeight);
    EXPECT_LE(edit.right, 50);
    // Drawn into a box one and a half lines high, only the first line shows.
    RECT box{0, 0, 50, tm.tmHeight * 3 / 2};
    SetBkMode(c.dc, TRANSPARENT);
    DrawText(c.dc, word, -1, &box, DT_WORDBREAK | DT_EDITCONTROL);
    // The second line must be left out whole, not clipped. With a line height of 13, say, the box
    // is 19 high and the second line would need 26. ASSERT stops at the first coloured pixel
    // instead of reporting each one.
    for (int y = tm.tmHeight; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            ASSERT_EQ(c.At(x, y), RGB(255, 255, 255)) << x << "," << y;
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
}

} // namespace
