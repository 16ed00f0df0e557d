// Drawing text styles into a 32-bit window surface: the committed pictures
// of "Ab" with outline and shadow at 1:1, 2:1 and turned, where the shadow
// falls, the ink against Pillow's rendering of the same font file, the box
// in window coordinates and the edit margin.
#include "tools/TextStyle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "platform/testsupport/TempFolder.h"
#include "model/ImagingAppServices.h"
#include "services/DynString.h"
#include "tools/FontCharSet.h"

namespace {

// A 32-bit top-down surface on a memory context, white to start.
class Canvas {
public:
    // The surface is a DIB section, so the test reads the pixels straight from memory through
    // bits_. That memory belongs to bitmap_, and bits_ is valid only as long as the bitmap lives.
    Canvas(int width, int height) : width_(width), height_(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height makes the rows run from the top down, so At can find a pixel as y *
        // width + x. With a positive height the first row in memory would be the bottom one and
        // every picture would come out upside down.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<uint32_t*>(bits);
        // The object selected before is kept because the destructor has to put it back.
        old_ = SelectObject(dc_, bitmap_);
        std::fill(bits_, bits_ + static_cast<size_t>(width) * height, 0xFFFFFFu);
    }
    ~Canvas()
    {
        // The order matters: a bitmap still selected into a context cannot be deleted, so the old
        // object goes back first, then the bitmap is deleted, then the context.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC Dc() const { return dc_; }
    // The top byte of a 32-bit pixel carries no colour and is masked off, so callers compare plain
    // 0xRRGGBB values: red is 0xFF0000 here, not the COLORREF order. The coordinates are not
    // checked and must lie inside the surface.
    uint32_t At(int x, int y) const { return bits_[static_cast<size_t>(y) * width_ + x] & 0xFFFFFF; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // One character a pixel: '.' white, '#' black, 'o' red, 's' blue, '?' else.
    std::string Art() const
    {
        std::string out;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                switch (At(x, y)) {
                case 0xFFFFFF: out += '.'; break;
                case 0x000000: out += '#'; break;
                case 0xFF0000: out += 'o'; break;
                case 0x0000FF: out += 's'; break;
                default: out += '?'; break;
                }
            }
            out += '\n';
        }
        return out;
    }
    // The smallest rectangle holding every pixel of the colour; empty when none.
    RECT InkBox(uint32_t color) const
    {
        // The box starts inside out, and the first matching pixel pulls all four sides to itself.
        // Right and bottom are exclusive: a single pixel at (3, 4) gives {3, 4, 4, 5}. Without a
        // match the box stays inside out, left = width and right = 0, so left < right is the test
        // for having found any ink.
        RECT box{width_, height_, 0, 0};
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (At(x, y) == color) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
};

// Writes the four bytes of a style colour in the order red, green, blue, zero. The target must
// have room for all four.
void SetColor(uint8_t* to, uint8_t r, uint8_t g, uint8_t b)
{
    to[0] = r;
    to[1] = g;
    to[2] = b;
    to[3] = 0;
}

// "Ab" in Liberation Serif, `pixels` high on an image of 100 rows, black
// with a red outline and a blue shadow.
TextStyle AbStyle(int32_t pixels, const ShortRect& box)
{
    TextStyle s;
    s.SetFont(DynString("Liberation Serif"), 12);
    // This has to follow SetFont, which sets a height of its own from the 12 points. The negative
    // sign asks for a character height of that many pixels rather than a cell height.
    s.logFont.height.Set(-pixels);
    // The reference equals the 100 rows that Window gives its image by default, so the
    // image-to-reference ratio is 1 and the drawn size depends only on `pixels` and the zoom.
    s.referenceHeight.Set(100);
    s.outline.Set(1);
    s.shadow.Set(1);
    SetColor(s.outlineColor, 255, 0, 0);
    SetColor(s.shadowColor, 0, 0, 255);
    s.SetText("Ab");
    s.SetRect(box);
    return s;
}

// The least a style needs to draw: an image, a context and a zoom. record.image points to the
// image member of the same object, so a copy would still point into the original; the tests build
// each one in place and keep it until the drawing is done.
struct Window {
    ImageDescriptorRecord image;
    ImageWindowRecord record;
    Window(HDC dc, int16_t n, int16_t d, int16_t imageHeight = 100)
    {
        image.height = imageHeight;
        image.width = 100;
        record.image = &image;
        record.dc = dc;
        record.zoomNumerator = n;
        record.zoomDenominator = d;
    }
};

// Without VL_SOURCE_DIR the path is relative to the current directory, so the tests must then run
// from the top of the source tree.
std::string GoldenPath(const std::string& name)
{
    const char* source = std::getenv("VL_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/tools/tests/data/" + name;
}

// Compares with the committed picture; VL_WRITE_GOLDEN=1 writes it instead.
void ExpectGolden(const Canvas& canvas, const std::string& name)
{
    const std::string art = canvas.Art();
    const std::string path = GoldenPath(name);
    // A run in this mode compares nothing with the files, so it says nothing about whether the
    // pictures are still right. The new files have to be looked at before they are kept.
    if (std::getenv("VL_WRITE_GOLDEN") != nullptr) {
        std::ofstream(path) << art;
        return;
    }
    std::ifstream in(path);
    // The assertion leaves this helper only; the calling test goes on with its remaining checks
    // and cases.
    ASSERT_TRUE(in.good()) << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(art, golden.str()) << name << ":\n" << art;
}

TEST(TextStyleDraw, AbWithOutlineAndShadowMatchesTheCommittedPictures)
{
    // The 2:1 canvas is twice as large in both directions because the box grows with the zoom: its
    // right edge 60 becomes 120 and its bottom 36 becomes 72, which still fit in 128 by 80.
    const struct {
        const char* name;
        int16_t n, d;
        int canvasW, canvasH;
        int turned;
    } cases[] = {
        {"text_style_ab_1x.txt", 1, 1, 64, 40, 0},
        {"text_style_ab_2x.txt", 2, 1, 128, 80, 0},
        {"text_style_ab_turned.txt", 1, 1, 64, 40, 1},
    };
    for (const auto& c : cases) {
        Canvas canvas(c.canvasW, c.canvasH);
        Window window(canvas.Dc(), c.n, c.d);
        TextStyle s = AbStyle(24, ShortRect(2, 2, 60, 36));
        const ShortRect extent(0, 0, static_cast<int16_t>(c.canvasW), static_cast<int16_t>(c.canvasH));
        // The same value goes into both flags, since a half turn needs both set; one flag alone
        // draws upright, as the next test shows.
        ASSERT_EQ(s.Draw(&window.record, &extent, c.turned, c.turned), 1);
        ExpectGolden(canvas, c.name);
        // Every colour of the style shows; nothing else does.
        const std::string art = canvas.Art();
        for (char k : {'#', 'o', 's'})
            EXPECT_NE(art.find(k), std::string::npos) << c.name << " " << k;
        // A '?' would be a colour outside the style's three and the white ground, such as a
        // blended edge pixel. Its absence shows that the glyphs are drawn without smoothing, which
        // the exact comparisons in these tests rely on.
        EXPECT_EQ(art.find('?'), std::string::npos) << c.name;
    }
}

TEST(TextStyleDraw, TurnedTextIsTheUprightPictureTurnedWithinTheExtent)
{
    Canvas upright(64, 40), turned(64, 40);
    TextStyle s = AbStyle(24, ShortRect(2, 2, 60, 36));
    Window a(upright.Dc(), 1, 1), b(turned.Dc(), 1, 1);
    const ShortRect extent(0, 0, 64, 40);
    ASSERT_EQ(s.Draw(&a.record, &extent, 0, 0), 1);
    ASSERT_EQ(s.Draw(&b.record, &extent, 1, 1), 1);
    // Turning by 180 degrees within the 64 by 40 extent sends (x, y) to (63 - x, 39 - y): the
    // upright pixel (2, 2) is expected at (61, 37). The turn is about the extent and not about the
    // text box.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(turned.At(63 - x, 39 - y), upright.At(x, y)) << x << "," << y;
    // One flag alone draws upright.
    Canvas one(64, 40);
    Window c(one.Dc(), 1, 1);
    ASSERT_EQ(s.Draw(&c.record, &extent, 1, 0), 1);
    EXPECT_EQ(one.Art(), upright.Art());
}

TEST(TextStyleDraw, TheShadowOfAFortyPixelFontLiesFivePixelsRightAndDown)
{
    // With the shadow: blue where the text's own pass leaves it.
    Canvas with(120, 70);
    Window w(with.Dc(), 1, 1);
    TextStyle s = AbStyle(40, ShortRect(4, 4, 110, 60));
    // Without the outline two passes remain, and red text over a blue shadow lets each pixel be
    // told apart by its colour.
    s.outline.Set(0);
    SetColor(s.textColor, 255, 0, 0);
    ASSERT_EQ(s.Draw(&w.record, nullptr, 0, 0), 1);

    // The text alone in the shadow's colour, its box moved by 5 pixels.
    Canvas moved(120, 70);
    Window m(moved.Dc(), 1, 1);
    TextStyle t = s;
    t.shadow.Set(0);
    t.textColor[0] = 0;
    t.textColor[2] = 255;
    // The box (4, 4, 110, 60) is moved by 5 on all four sides, so its width of 106 and height of
    // 56 stay the same and the text is laid out exactly as before.
    t.SetRect(ShortRect(9, 9, 115, 65));
    ASSERT_EQ(t.Draw(&m.record, nullptr, 0, 0), 1);

    int blue = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool shadowThere = moved.At(x, y) == 0x0000FF;
            const bool red = with.At(x, y) == 0xFF0000;
            // A pixel must be blue exactly where the moved copy has ink and the text has not
            // covered it. This checks the distance and also the order, since the text has to be
            // drawn over its shadow.
            ASSERT_EQ(with.At(x, y) == 0x0000FF, shadowThere && !red) << x << "," << y;
            blue += with.At(x, y) == 0x0000FF;
        }
    // Two blank canvases would satisfy the comparison above at each pixel; this makes sure that a
    // shadow was really there.
    EXPECT_GT(blue, 50);
}

TEST(TextStyleDraw, TheInkMatchesPillowsRenderingOfTheSameFontFile)
{
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "Pillow is not installed";
    TextStyle s = AbStyle(40, ShortRect(0, 0, 200, 80));
    s.outline.Set(0);
    s.shadow.Set(0);
    Canvas canvas(200, 80);
    Window w(canvas.Dc(), 1, 1);
    ASSERT_EQ(s.Draw(&w.record, nullptr, 0, 0), 1);
    const RECT ours = canvas.InkBox(0x000000);
    ASSERT_LT(ours.left, ours.right);

    // The file is looked up from the same LOGFONT the style draws with, so both renderers load the
    // same outlines and a difference can only come from the rendering.
    LOGFONT font = s.logFont.ToLogFont();
    char file[512] = "";
    ASSERT_TRUE(vl::platform::FontFileFor(font, file, sizeof file));
    vl::test::TempFolder temp("vltextink.");
    const std::string out = temp.Path("box.txt");
    // The script draws black on white in a one-bit image, with fontmode '1' to turn smoothing off.
    // getbbox finds the pixels that are not zero, so the image is inverted first to make the ink
    // count instead of the ground. The text sits at (10, 10), unlike ours, which is harmless
    // because only the box's width and height are written out.
    const std::string script = "import sys\n"
                               "from PIL import Image, ImageDraw, ImageFont\n"
                               "f = ImageFont.truetype(sys.argv[1], 40)\n"
                               "im = Image.new('1', (200, 80), 1)\n"
                               "d = ImageDraw.Draw(im)\n"
                               "d.fontmode = '1'\n"
                               "d.text((10, 10), 'Ab', font=f, fill=0)\n"
                               "from PIL import ImageOps\n"
                               "b = ImageOps.invert(im.convert('L')).getbbox()\n"
                               "open(sys.argv[2], 'w').write('%d %d' % (b[2] - b[0], b[3] - b[1]))\n";
    const std::string scriptPath = temp.Path("ink.py");
    std::ofstream(scriptPath) << script;
    const std::string command = "/usr/bin/python3 " + scriptPath + " '" + file + "' " + out;
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Both start at zero, so if the result cannot be read the comparison fails instead of using a
    // stray value.
    int width = 0, height = 0;
    std::ifstream(out) >> width >> height;
    EXPECT_NEAR(ours.right - ours.left, width, 1);
    EXPECT_NEAR(ours.bottom - ours.top, height, 1);
}

TEST(TextStyleDraw, BoxesMapToTheWindowAndTheEditMarginFollows)
{
    // Left and top round down while right and bottom round up, so the window box covers the whole
    // image box: at 1:3, left 10 gives 3 (3.33) and right 20 gives 7 (6.67). The scroll position
    // is taken off after the zoom, in window pixels: at 3:1 scrolled by 4, the edge 1 becomes 1 *
    // 3 - 4 = -1. The margin is not a matter of zoom alone: the first and fifth rows differ only
    // in scroll, yet expect 4 and 2.
    const struct {
        int16_t n, d;
        int32_t sx, sy;
        ShortRect box, window;
        int margin;
    } cases[] = {
        {1, 1, 0, 0, ShortRect(10, 20, 30, 40), ShortRect(10, 20, 30, 40), 4},
        {2, 1, 0, 0, ShortRect(10, 20, 31, 41), ShortRect(20, 40, 62, 82), 2},
        {1, 2, 0, 0, ShortRect(11, 21, 31, 41), ShortRect(5, 10, 16, 21), 2},
        {1, 3, 0, 0, ShortRect(10, 30, 20, 40), ShortRect(3, 10, 7, 14), 1},
        {1, 1, 5, 7, ShortRect(10, 20, 30, 40), ShortRect(5, 13, 25, 33), 2},
        {3, 1, 4, 4, ShortRect(0, 0, 1, 1), ShortRect(-4, -4, -1, -1), 1},
    };
    for (const auto& c : cases) {
        ImageWindowRecord window;
        window.zoomNumerator = c.n;
        window.zoomDenominator = c.d;
        window.visible.left = c.sx;
        window.visible.top = c.sy;
        TextStyle s;
        s.SetRect(c.box);
        ShortRect got;
        s.ToWindowRect(&window, &got);
        EXPECT_TRUE(got.Equals(c.window)) << got.left << " " << got.top << " " << got.right << " " << got.bottom;
        EXPECT_EQ(s.EditMargin(&window), c.margin) << c.n << "/" << c.d;
    }
}

TEST(TextStyleDraw, TheTextIsWrappedAndAlignedInsideItsBox)
{
    // Left, centred and right: the ink moves right in that order and stays
    // inside the box narrowed by half an average character.
    LONG lefts[3] = {};
    for (int align = 1; align <= 3; ++align) {
        Canvas canvas(160, 60);
        Window w(canvas.Dc(), 1, 1);
        TextStyle s = AbStyle(20, ShortRect(10, 5, 150, 55));
        s.outline.Set(0);
        s.shadow.Set(0);
        s.alignment.Set(align);
        ASSERT_EQ(s.Draw(&w.record, nullptr, 0, 0), 1);
        const RECT ink = canvas.InkBox(0);
        // Were nothing drawn, the inside-out box would give left = 160 and right = 0 and pass both
        // bounds below; the strict order of the three lefts after the loop is what catches that.
        lefts[align - 1] = ink.left;
        EXPECT_GE(ink.left, 10);
        EXPECT_LE(ink.right, 150);
    }
    EXPECT_LT(lefts[0], lefts[1]);
    EXPECT_LT(lefts[1], lefts[2]);

    // Two lines by CR LF; the soft break of the edit box does not break.
    const auto lines = [](const char* text) {
        Canvas canvas(160, 80);
        Window w(canvas.Dc(), 1, 1);
        TextStyle s = AbStyle(20, ShortRect(0, 0, 160, 80));
        s.outline.Set(0);
        s.shadow.Set(0);
        s.SetText(text);
        s.Draw(&w.record, nullptr, 0, 0);
        const RECT ink = canvas.InkBox(0);
        return ink.bottom - ink.top;
    };
    // The soft break is dropped, so "abcd" stands on one line, while CR LF starts a second. For a
    // 20-pixel font that must add more than 15 pixels of ink height.
    EXPECT_GT(lines("ab\r\ncd"), lines("ab\r\r\ncd") + 15);
}

// Answers the country code with a fixed value, which decides the code page that stored text is
// read in.
class CountryServices : public ImagingAppServices {
public:
    explicit CountryServices(int32_t country) : country_(country) {}
    int32_t GetCountryCode() override { return country_; }

private:
    int32_t country_;
};

// The picture of stored text bytes drawn through a style, and of UTF-8
// text drawn straight with the same font and place.
std::string StyleArt(const char* stored)
{
    Canvas canvas(80, 40);
    Window w(canvas.Dc(), 1, 1);
    // Canvas size, box and font height match those in DirectArt, and at 1:1 with a reference of
    // 100 nothing is scaled. The two pictures can therefore differ only in how the bytes were
    // turned into characters.
    TextStyle s = AbStyle(24, ShortRect(0, 0, 80, 40));
    s.outline.Set(0);
    s.shadow.Set(0);
    s.SetText(stored);
    s.Draw(&w.record, nullptr, 0, 0);
    return canvas.Art();
}

std::string DirectArt(const char* utf8)
{
    Canvas canvas(80, 40);
    TextStyle s = AbStyle(24, ShortRect(0, 0, 80, 40));
    // The style serves only as the source of the font here; its outline and shadow do not matter,
    // because the text is drawn by DrawTextClipped and not by the style.
    LOGFONT font = s.logFont.ToLogFont();
    HFONT f = CreateFontIndirect(&font);
    HGDIOBJ old = SelectObject(canvas.Dc(), f);
    SetBkMode(canvas.Dc(), TRANSPARENT);
    RECT r{0, 0, 80, 40};
    DrawTextClipped(canvas.Dc(), utf8, static_cast<int>(std::strlen(utf8)), &r, DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(canvas.Dc(), old);
    DeleteObject(f);
    return canvas.Art();
}

TEST(TextStyleDraw, StoredBytesAreReadAsTheSystemsCodePage)
{
    // Western: Windows-1252, where 0x80 is the euro and 0x93 0x94 quotes.
    EXPECT_EQ(StyleArt("\x80 \x93x\x94 \xE9"), DirectArt("\u20AC \u201Cx\u201D \u00E9"));
    // Byte 0x80 must not pass through as the character of the same number, which is a control
    // character in Unicode.
    EXPECT_NE(StyleArt("\x80"), DirectArt("\u0080"));
    // Japanese: Shift-JIS; the stored bytes stay as they are.
    CountryServices japan(kJapanCountryCode);
    TextStyle s;
    // The literal is split because a hex escape takes in every hex digit that follows: "\xa0A"
    // would read the A as part of the number.
    s.SetText("\x82\xa0" "A");
    EXPECT_EQ(StyleArt("\x82\xa0" "A"), DirectArt("\u3042A"));
    EXPECT_STREQ(s.GetText(), "\x82\xa0" "A");
}

TEST(TextStyleDraw, RestyleTakesTheSourcesStyleAndKeepsTheTextAndBox)
{
    TextStyle source = AbStyle(30, ShortRect(0, 0, 10, 10));
    source.SetFont(DynString("DejaVu Sans Mono"), 20);
    source.alignment.Set(2);
    // Set after the last SetFont, so the source's font has not taken it in; the weight of 700
    // expected below has to be worked out from this flag by Restyle.
    source.bold.Set(1);
    SetColor(source.textColor, 0, 0, 0);
    source.referenceHeight.Set(100);
    // The lock belongs to the style that holds it and must not travel, so the target is expected
    // to stay at 0.
    source.locked.Set(1);

    Canvas canvas(120, 60);
    Window w(canvas.Dc(), 1, 1);
    TextStyle s;
    s.SetText("Ab");
    s.SetRect(ShortRect(5, 5, 115, 55));
    ASSERT_EQ(s.Restyle(&source, &w.record), 1);
    EXPECT_STREQ(s.logFont.faceName, "DejaVu Sans Mono");
    EXPECT_EQ(s.logFont.weight.Get(), 700);
    EXPECT_EQ(s.alignment.Get(), 2);
    EXPECT_EQ(s.outline.Get(), 1);
    EXPECT_EQ(s.locked.Get(), 0);
    EXPECT_STREQ(s.GetText(), "Ab");
    EXPECT_TRUE(s.box.Get().Equals(ShortRect(5, 5, 115, 55)));
    EXPECT_EQ(s.fixedPitch.Get(), 1);
    EXPECT_EQ(s.lineHeight.Get(), s.metrics.height.Get() + s.metrics.externalLeading.Get());
    EXPECT_EQ(s.avgCharWidth.Get(), s.metrics.aveCharWidth.Get());
    // It was drawn: the outline and the text show.
    const std::string art = canvas.Art();
    EXPECT_NE(art.find('#'), std::string::npos);
    EXPECT_NE(art.find('o'), std::string::npos);

    // A proportional face is no fixed-pitch font; no source keeps the style.
    TextStyle serif;
    serif.SetFont(DynString("Liberation Serif"), 12);
    // A wrong value on purpose: Restyle has to find the pitch from the font itself and not keep
    // what the record says. Null for both arguments means no source to copy from and no window to
    // draw in.
    serif.fixedPitch.Set(1);
    ASSERT_EQ(serif.Restyle(nullptr, nullptr), 1);
    EXPECT_EQ(serif.fixedPitch.Get(), 0);
    EXPECT_STREQ(serif.logFont.faceName, "Liberation Serif");
}

} // namespace
