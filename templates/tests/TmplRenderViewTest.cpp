// The work-image render view: what its rectangles, frames, shadows, bevels,
// corner marks, masked fills and picture rows leave in the work image's
// pixels, the pending area and Update, fitting to a window, the clip mask,
// and the anti-aliased ellipse bands beside cairo's coverage.
#include <cairo.h>

#include <functional>

#include "imaging/tests/RasterTestCanvas.h"
#include "imaging/tmm/Tmm.h"
#include "templates/tests/TemplateTestSupport.h"

namespace {

using namespace template_test;

// Line() below sets no line colour, so navy is what a default ShapeStyle draws with.
constexpr Rgb kNavy{0, 0, 128};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kShadow{191, 191, 191}; // white darkened by 64
// The two tones of a bevel; raised and sunken differ only in which sides get which.
constexpr Rgb kLight{200, 200, 200};
constexpr Rgb kDark{75, 75, 75};

// Line widths count in 1/256 of a pixel at 72 dpi: 256 is 1 px there and 2 px at 144 dpi. The fill
// colour is set even for kFillNone, so a fill drawn by mistake would show as green.
ShapeStyle Line(int16_t width, int32_t lineStyle = kLinePlain, int32_t fillMode = kFillNone)
{
    ShapeStyle style;
    style.lineWidth = width;
    style.lineStyle = lineStyle;
    style.fillMode = fillMode;
    style.fillColour[0] = 0;
    style.fillColour[1] = 255;
    style.fillColour[2] = 0;
    return style;
}

// A pixel of the work image and the exact colour it must have.
struct Probe {
    int x, y;
    Rgb colour;
};

// The operation draws on a fresh white 60 x 60 view at the given resolution, and then the probes
// are read. Probes just past an edge matter as much as those on it, because they catch a shape
// that is one pixel too large.
struct PixelCase {
    const char* name;
    int16_t resolution;
    std::function<void(ITmplRenderView&)> draw;
    std::vector<Probe> probes;
};

class TmplRenderViewTest : public TemplateTest {};

TEST_F(TmplRenderViewTest, DrawingOperationsLeaveTheirPixels)
{
    const std::vector<PixelCase> cases = {
        {"a rectangle 9 px wide draws nothing", 72,
         [](ITmplRenderView& v) {
             // Line and fill are both asked for, so a white pixel shows that the whole rectangle
             // is skipped and not just one part of it.
             const ShapeStyle s = Line(256, kLinePlain, kFillSolid);
             v.DrawRectangle(ShortRect(10, 10, 19, 30), kDrawNormal, &s);
         },
         {{10, 10, kWhite}, {14, 20, kWhite}}},
        {"a rectangle 10 px wide draws its bars", 72,
         [](ITmplRenderView& v) {
             // Right and bottom are exclusive: column 19 and row 29 are the last ones painted,
             // while column 20 and row 30 stay white.
             const ShapeStyle s = Line(256);
             v.DrawRectangle(ShortRect(10, 10, 20, 30), kDrawNormal, &s);
         },
         {{10, 10, kNavy}, {19, 29, kNavy}, {15, 20, kWhite}, {20, 10, kWhite}, {10, 30, kWhite}}},
        {"feedback mode draws nothing", 72,
         [](ITmplRenderView& v) {
             // The rectangle is large enough to be drawn in normal mode, so only the mode can keep
             // it away.
             const ShapeStyle s = Line(256);
             v.DrawRectangle(ShortRect(10, 10, 40, 30), kDrawFeedback, &s);
         },
         {{10, 10, kWhite}}},
        {"line width 128 gives 1-px bars", 72,
         [](ITmplRenderView& v) {
             // 128 / 256 is half a pixel and rounds up to 1. The right bar is column 39, just
             // inside the exclusive edge at 40.
             const ShapeStyle s = Line(128);
             v.DrawRectangle(ShortRect(10, 10, 40, 40), kDrawNormal, &s);
         },
         {{10, 20, kNavy}, {11, 20, kWhite}, {39, 20, kNavy}, {38, 20, kWhite}, {20, 39, kNavy}}},
        {"line width 127 shows only the fill", 72,
         [](ITmplRenderView& v) {
             // Just under half a pixel rounds to 0, so there are no bars and the fill reaches the
             // rectangle's edge, the corner pixel included.
             const ShapeStyle s = Line(127, kLinePlain, kFillSolid);
             v.DrawRectangle(ShortRect(10, 10, 40, 40), kDrawNormal, &s);
         },
         {{10, 10, kGreen}, {10, 20, kGreen}, {25, 25, kGreen}, {40, 20, kWhite}}},
        {"a double width not smaller than the side fills the rectangle", 72,
         [](ITmplRenderView& v) {
             // 1280 / 256 is 5 px. Two bars of 5 take up the full width of 10, which leaves no
             // room for an interior.
             const ShapeStyle s = Line(1280);
             v.DrawRectangle(ShortRect(10, 10, 20, 40), kDrawNormal, &s);
         },
         {{15, 25, kNavy}, {19, 39, kNavy}, {20, 25, kWhite}}},
        {"line style 4 with 3 px adds a 2-px frame 5 px inside", 72,
         [](ITmplRenderView& v) {
             // 768 / 256 is 3 px: the outer bar takes columns 10 to 12, the gap 13 and 14, and the
             // inner frame 15 and 16. On the right, column 44 is the inner frame's outer column,
             // 50 - 5 - 1.
             const ShapeStyle s = Line(768, kLineDouble);
             v.DrawRectangle(ShortRect(10, 10, 50, 50), kDrawNormal, &s);
         },
         {{12, 30, kNavy}, {13, 30, kWhite}, {14, 30, kWhite}, {15, 30, kNavy}, {16, 30, kNavy}, {17, 30, kWhite},
          {30, 15, kNavy}, {30, 16, kNavy}, {44, 30, kNavy}, {30, 44, kNavy}}},
        {"drop shadows are 8 px at 72 dpi", 72,
         [](ITmplRenderView& v) { v.DrawShadowFrame(ShortRect(10, 10, 30, 30), 0, nullptr); },
         {{20, 30, kShadow}, {20, 37, kShadow}, {20, 38, kWhite}, {17, 35, kWhite}, {18, 35, kShadow},
          {37, 20, kShadow}, {38, 20, kWhite}, {35, 17, kWhite}, {35, 18, kShadow}, {20, 20, kWhite}}},
        {"drop shadows are 16 px at 144 dpi", 144,
         [](ITmplRenderView& v) {
             // Twice the resolution doubles both measures. The shadow starts at 10 + 16 = 26 and
             // stops before 30 + 16 = 46, and a line width of 256 becomes 2 px, columns 10 and 11.
             const ShapeStyle s = Line(256);
             v.DrawShadowFrame(ShortRect(10, 10, 30, 30), 1, &s);
         },
         {{28, 45, kShadow}, {28, 46, kWhite}, {25, 40, kWhite}, {26, 40, kShadow}, {45, 28, kShadow},
          {46, 28, kWhite}, {10, 20, kNavy}, {11, 20, kNavy}, {12, 20, kWhite}}},
        {"channels below 64 darken to 0", 72,
         [](ITmplRenderView& v) {
             // 64 is taken from each channel and stops at zero: 40 becomes 0 instead of wrapping
             // round, 100 becomes 36 and 200 becomes 136.
             const uint8_t colour[3] = {40, 100, 200};
             v.FillRect(ShortRect(0, 0, 20, 20), colour);
             v.DarkenRect(ShortRect(5, 5, 10, 10), 0);
         },
         {{6, 6, {0, 36, 136}}, {4, 6, {40, 100, 200}}}},
        {"a raised bevel is light above and left, dark below and right", 72,
         [](ITmplRenderView& v) { v.DrawBevel(ShortRect(20, 20, 40, 40), 0); },
         {{30, 18, kLight}, {30, 19, kLight}, {18, 30, kLight}, {19, 30, kLight}, {30, 40, kDark}, {30, 41, kDark},
          {40, 30, kDark}, {41, 30, kDark}, {30, 30, kWhite}, {30, 42, kWhite}}},
        {"a sunken bevel is dark above and left, light below and right", 72,
         [](ITmplRenderView& v) { v.DrawBevel(ShortRect(20, 20, 40, 40), 3); },
         {{30, 18, kDark}, {18, 30, kDark}, {30, 40, kLight}, {30, 41, kLight}, {40, 30, kLight}, {41, 30, kLight}}},
        {"a mat fills between the rectangles in the line colour", 72,
         [](ITmplRenderView& v) {
             // The band between the rectangles gets the line colour. The probes next to it show
             // two bevels: the opening looks sunken (dark at row 19, light at row 40), the outer
             // edge raised (light at row 8, dark at row 51).
             const ShapeStyle s = Line(256);
             v.DrawMatFrame(ShortRect(20, 20, 40, 40), ShortRect(10, 10, 50, 50), 0, &s);
         },
         {{15, 30, kNavy}, {45, 30, kNavy}, {30, 15, kNavy}, {30, 45, kNavy}, {30, 30, kWhite},
          {30, 19, kDark}, {30, 40, kLight}, {30, 8, kLight}, {30, 51, kDark}}},
        {"an oval shadow darkens the ellipse moved by 8 px and leaves the frame's ellipse as clip", 72,
         [](ITmplRenderView& v) {
             // The shadow ellipse lies in 18..48 around (33, 33). The probe (25, 25) shows that
             // the part under the frame is darkened too, and (46, 46) is inside the rectangle but
             // outside the ellipse.
             v.DrawOvalShadowFrame(ShortRect(10, 10, 40, 40), 0, nullptr);
             // Checked inside the lambda, while the view is still in the state the call left it
             // in.
             EXPECT_EQ(v.GetClipKind(), kClipEllipse);
             EXPECT_EQ(RectText(v.GetClipRect()), RectText(ShortRect(10, 10, 40, 40)));
         },
         {{45, 33, kShadow}, {33, 45, kShadow}, {25, 25, kShadow}, {46, 46, kWhite}, {12, 12, kWhite}}},
        {"an oval mat fills the band between its ellipses", 72,
         [](ITmplRenderView& v) {
             // The ellipses are circles of radius 10 and 20 around (30, 30). (15, 30) lies 15
             // away, in the band; (11, 11) lies about 27 away, outside both.
             const ShapeStyle s = Line(256);
             v.DrawOvalMatFrame(ShortRect(20, 20, 40, 40), ShortRect(10, 10, 50, 50), 0, &s);
         },
         {{15, 30, kNavy}, {30, 45, kNavy}, {30, 30, kWhite}, {11, 11, kWhite}}},
        {"picture rows of 32 bits lose their first byte, 24-bit rows stand", 72,
         [](ITmplRenderView& v) {
             // The 9 that leads each four-byte pixel must not show up in the image; the three
             // bytes after it are the colour.
             const uint8_t wide[2 * 4] = {9, 10, 20, 30, 9, 40, 50, 60};
             v.DrawImageRows(ImageRows{2, 1, 8, 32, wide}, ShortPoint(3, 4));
             const uint8_t packed[2 * 3] = {1, 2, 3, 4, 5, 6};
             v.DrawImageRows(ImageRows{2, 1, 6, 24, packed}, ShortPoint(3, 5));
             // A row hanging over the left edge lands from its second pixel.
             v.DrawImageRows(ImageRows{2, 1, 6, 24, packed}, ShortPoint(-1, 6));
         },
         {{3, 4, {10, 20, 30}}, {4, 4, {40, 50, 60}}, {5, 4, kWhite}, {3, 5, {1, 2, 3}}, {4, 5, {4, 5, 6}},
          {0, 6, {4, 5, 6}}, {1, 6, kWhite}}},
        {"picture rows are drawn only inside the clip", 72,
         [](ITmplRenderView& v) {
             // The row starts at x = 3, one column before the clip. Its first pixel is dropped and
             // the second keeps its place at x = 4 instead of sliding over.
             v.SetClipRect(ShortRect(4, 0, 60, 60));
             const uint8_t packed[2 * 3] = {1, 2, 3, 4, 5, 6};
             v.DrawImageRows(ImageRows{2, 1, 6, 24, packed}, ShortPoint(3, 5));
         },
         {{3, 5, kWhite}, {4, 5, {4, 5, 6}}}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each case, so neither pixels nor a clip left by one case can reach the
        // next.
        std::unique_ptr<ITmplRenderView> view = MakeView(60, 60, c.resolution);
        c.draw(*view);
        for (const Probe& p : c.probes)
            EXPECT_EQ(PixelAt(*view, p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    }
}

TEST_F(TmplRenderViewTest, CornerMarksAreEightBarsAndNothingElse)
{
    std::unique_ptr<ITmplRenderView> view = MakeView(120, 120);
    ShapeStyle style = Line(256);
    // The marks are 36 long and 1 thick and keep 3 px away from the rectangle. The left bar on row
    // 50 therefore starts at 50 - 3 - 36 = 11, and the right one ends at 70 + 3 + 36 - 1 = 108.
    view->DrawCornerMarks(ShortRect(50, 50, 70, 70), 0, &style, 36, 1, 3);
    // Each bar by its far end and the pixel past it.
    const std::vector<std::pair<Probe, Probe>> bars = {
        {{11, 50, kNavy}, {10, 50, kWhite}},  {{50, 11, kNavy}, {50, 10, kWhite}},
        {{69, 11, kNavy}, {69, 10, kWhite}},  {{108, 50, kNavy}, {109, 50, kWhite}},
        {{108, 69, kNavy}, {109, 69, kWhite}}, {{69, 108, kNavy}, {69, 109, kWhite}},
        {{50, 108, kNavy}, {50, 109, kWhite}}, {{11, 69, kNavy}, {10, 69, kWhite}},
    };
    for (const auto& [end, past] : bars) {
        EXPECT_EQ(PixelAt(*view, end.x, end.y), end.colour) << end.x << "," << end.y;
        EXPECT_EQ(PixelAt(*view, past.x, past.y), past.colour) << past.x << "," << past.y;
    }
    const std::vector<uint8_t> pixels = WorkPixels(*view);
    // Navy has 0 in its first channel and white 255, so that channel alone tells marked pixels.
    // Exactly 8 x 36 = 288 of them rules out stray pixels as well as bars that overlap.
    int marked = 0;
    for (size_t i = 0; i < pixels.size(); i += 3)
        marked += pixels[i] != 255;
    EXPECT_EQ(marked, 8 * 36);
    // Without a style the marks are near-black, and an empty frame gets its
    // 2-px line.
    view->DrawCornerMarks(ShortRect(50, 50, 70, 70), 1, nullptr, 36, 1, 3);
    EXPECT_EQ(PixelAt(*view, 11, 50), (Rgb{1, 1, 1}));
    // The frame is asked for here as well, but without a style it is not drawn.
    EXPECT_EQ(PixelAt(*view, 51, 60), kWhite);
    // The same call with a style draws the frame: its left line reaches column 51 and stops before
    // 52.
    view->DrawCornerMarks(ShortRect(50, 50, 70, 70), 1, &style, 36, 1, 3);
    EXPECT_EQ(PixelAt(*view, 51, 60), kNavy);
    EXPECT_EQ(PixelAt(*view, 52, 60), kWhite);
}

TEST_F(TmplRenderViewTest, MaskValuesBlendMaskedFillsAndShadows)
{
    // One mask value with the results of both masked operations on white paper.
    struct Case {
        uint8_t mask;
        Rgb filled;   // black through the mask on white
        Rgb darkened; // white darkened through the mask
    };
    // At 127 the fill leaves 255 - 127 = 128, and the darkening takes 64 x 127 / 255, about 32,
    // which gives 223. Mask 0 leaves the paper as it is, and 255 gives the same result as no mask.
    const Case cases[] = {
        {0, kWhite, kWhite},
        {127, {128, 128, 128}, {223, 223, 223}},
        {255, {0, 0, 0}, kShadow},
    };
    std::unique_ptr<ITmplRenderView> view = MakeView(30, 10);
    const ImagePlaneDescriptor& plane = view->GetWorkImage()->planes[0];
    // TmmFillPlaneRect takes no handle; it works on the image selected last, so the mask plane has
    // to be selected first.
    ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
    // Three strips side by side, 10 px wide and as high as the view, one for each mask value.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(TmmFillPlaneRect(cases[i].mask, 0, i * 10, 10, 10), kTmmOk);
    const uint8_t black[3] = {0, 0, 0};
    // The fill takes the upper five rows and the darkening the lower five, so one view shows both
    // for each strip, read at its middle column.
    view->FillRectMasked(ShortRect(0, 0, 30, 5), black);
    view->DarkenRect(ShortRect(0, 5, 30, 10), 1);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(static_cast<int>(cases[i].mask));
        EXPECT_EQ(PixelAt(*view, i * 10 + 5, 2), cases[i].filled);
        EXPECT_EQ(PixelAt(*view, i * 10 + 5, 7), cases[i].darkened);
    }
    // The unmasked forms ignore the mask.
    view->FillRect(ShortRect(0, 0, 30, 5), black);
    // This pixel is in the strip with mask 0, where the masked fill above left white.
    EXPECT_EQ(PixelAt(*view, 5, 2), (Rgb{0, 0, 0}));
}

TEST_F(TmplRenderViewTest, ClipRectAndEllipseFillTheMaskPlane)
{
    std::unique_ptr<ITmplRenderView> view = MakeView(40, 30);
    // The rectangle reaches beyond the left and bottom edges of the 40 x 30 image. It is stored
    // cut to the image, as (0, 10)..(20, 30).
    view->SetClipRect(ShortRect(-5, 10, 20, 50));
    EXPECT_EQ(view->GetClipKind(), kClipRect);
    EXPECT_EQ(RectText(view->GetClipRect()), RectText(ShortRect(0, 10, 20, 30)));
    std::vector<uint8_t> mask = MaskPixels(*view);
    // The mask has one byte per pixel in rows of 40, so the index is y x 40 + x. The four probes
    // sit on both sides of the top and right edges of the clip.
    EXPECT_EQ(mask[9 * 40 + 5], 0);
    EXPECT_EQ(mask[10 * 40 + 0], 255);
    EXPECT_EQ(mask[29 * 40 + 19], 255);
    EXPECT_EQ(mask[29 * 40 + 20], 0);

    // The new clip replaces the old one in the mask plane as well: the corners lie outside the
    // ellipse and must read 0, also where the rectangle had set 255.
    view->SetClipEllipse(ShortRect(0, 0, 40, 30), 0);
    EXPECT_EQ(view->GetClipKind(), kClipEllipse);
    EXPECT_EQ(RectText(view->GetClipRect()), RectText(ShortRect(0, 0, 40, 30)));
    mask = MaskPixels(*view);
    EXPECT_EQ(mask[15 * 40 + 20], 255); // the centre
    EXPECT_EQ(mask[0], 0);              // the corners
    EXPECT_EQ(mask[29 * 40 + 39], 0);
    EXPECT_EQ(mask[1 * 40 + 1], 0);
}

TEST_F(TmplRenderViewTest, EllipsesFillTheirRectangleAndRoundTheCorners)
{
    std::unique_ptr<ITmplRenderView> view = MakeView(60, 60);
    // 512 is a 2-px line, so the outline covers columns 10 and 11 where the ellipse is widest.
    ShapeStyle style = Line(512, kLinePlain, kFillSolid);
    view->DrawEllipse(ShortRect(10, 10, 50, 50), kDrawNormal, &style);
    EXPECT_EQ(PixelAt(*view, 30, 30), kGreen);
    EXPECT_EQ(PixelAt(*view, 11, 11), kWhite);
    // The pixel is checked by range because anti-aliasing may mix colours on the rim. Little red
    // rules out the white paper, and blue above 64 rules out the green fill.
    const Rgb edge = PixelAt(*view, 11, 30);
    EXPECT_LT(edge[0], 64);
    EXPECT_GT(edge[2], 64);
    EXPECT_EQ(RectText(view->GetLastBounds()), RectText(ShortRect(10, 10, 50, 50)));
    // The ring of an oval mat: the band only, the middle untouched.
    std::unique_ptr<ITmplRenderView> ring = MakeView(60, 60);
    // A 6-px band covers columns 10 to 15 on the left and rows 44 to 49 at the bottom, which is
    // where the two navy probes lie.
    ShapeStyle band = Line(6 * 256);
    ring->DrawEllipseRing(ShortRect(10, 10, 50, 50), kDrawNormal, &band);
    EXPECT_EQ(PixelAt(*ring, 30, 30), kWhite);
    EXPECT_EQ(PixelAt(*ring, 12, 30), kNavy);
    EXPECT_EQ(PixelAt(*ring, 30, 47), kNavy);
    EXPECT_EQ(PixelAt(*ring, 11, 11), kWhite);
}

// The band's coverage as our view draws it (black on white), beside what the
// polygon filler reports for the same paths and what cairo fills for them,
// even-odd. The view must give exactly the filler's coverage. Beside cairo
// the filler's rule shows twice per row: it counts the sub-column where a
// run ends in full, and a band's row has two runs, one ending on the inner
// edge; a thin band is mostly edge. So an edge pixel may be off by up to
// half (a full ellipse: a third), and the area by up to 10 %.
TEST_F(TmplRenderViewTest, EllipseBandsAgreeWithTheFillerAndCairo)
{
    // The second ellipse cuts the hole. The bands are 8, 3 and 3 px thick; in thin ones most of
    // the pixels are edge pixels, the hard part of the comparison.
    struct Case {
        ShortRect outer, inner;
    };
    const Case cases[] = {
        {{4, 6, 60, 50}, {12, 14, 52, 42}},
        {{10, 3, 31, 61}, {13, 6, 28, 58}},
        {{2, 2, 62, 62}, {5, 5, 59, 59}},
    };
    constexpr int kSize = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(RectText(c.outer));
        std::unique_ptr<ITmplRenderView> view = MakeView(kSize, kSize);
        // The sink passes the filler's runs on to the view, so it needs the view before the band
        // is filled.
        SpanSink sink;
        sink.view = view.get();
        view->FillEllipseBand(c.outer, c.inner, &sink);
        const std::vector<uint8_t> pixels = WorkPixels(*view);

        RasterTestCanvas canvas(kSize, kSize);
        {
            // The same filler runs a second time without a view, and its coverage is collected in
            // the canvas. That makes the view's own drawing the only thing compared in the first
            // check.
            PolyRenderer renderer(nullptr, RasterTestCanvas::Partial, nullptr, 4, 4, &canvas);
            renderer.SetFlatness(0.1f);
            // Both ellipses go into one path before the fill. Under the odd-even rule the inside
            // of the inner one is crossed twice and so stays empty.
            for (const ShortRect& r : {c.outer, c.inner}) {
                const EllipsePath path = MakeEllipsePath(r);
                renderer.MoveTo(path.start.x, path.start.y);
                for (const auto& arc : path.arcs)
                    renderer.CurveTo(arc[0].x, arc[0].y, arc[1].x, arc[1].y, arc[2].x, arc[2].y);
            }
            renderer.FillOddEven();
        }
        int unlike = 0;
        // Black on white turns coverage into 255 minus the pixel value. A difference of 1 is
        // allowed for rounding; anything more counts as unlike.
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                unlike += std::abs(255 - pixels[(static_cast<size_t>(y) * kSize + x) * 3] - canvas.At(x, y)) > 1;
        EXPECT_EQ(unlike, 0);
        // The filler must not report coverage beyond the canvas.
        EXPECT_EQ(canvas.outside, 0);

        // An A8 surface holds one coverage byte per pixel, directly comparable with the values
        // above.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
        cairo_t* cr = cairo_create(surface);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_tolerance(cr, 0.01);
        // In cairo whole coordinates lie on the edges between pixels. The shift of half a pixel
        // puts them on pixel centres, so both fillers see the ellipse at the same place.
        cairo_translate(cr, 0.5, 0.5);
        for (const ShortRect& r : {c.outer, c.inner}) {
            // The curves come from the same function as for the filler, so a difference found here
            // is due to the filling and not to the shape.
            const EllipsePath path = MakeEllipsePath(r);
            cairo_move_to(cr, path.start.x, path.start.y);
            for (const auto& arc : path.arcs)
                cairo_curve_to(cr, arc[0].x, arc[0].y, arc[1].x, arc[1].y, arc[2].x, arc[2].y);
            cairo_close_path(cr);
        }
        cairo_fill(cr);
        // Cairo needs the flush before its pixel memory is read directly.
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Cairo may pad its rows, so a row begins at y x stride rather than y x 64.
        const int stride = cairo_image_surface_get_stride(surface);

        double areaOurs = 0, areaTheirs = 0, edgeDiff = 0;
        int worst = 0, edgePixels = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const int ours = 255 - pixels[(static_cast<size_t>(y) * kSize + x) * 3];
                const int theirs = data[y * stride + x];
                const int diff = std::abs(ours - theirs);
                worst = std::max(worst, diff);
                areaOurs += ours / 255.0;
                areaTheirs += theirs / 255.0;
                // Pixels that are fully in or out on both sides are left out of the average; the
                // many of them would hide a bad edge.
                if (diff != 0 || (theirs != 0 && theirs != 255)) {
                    edgeDiff += diff;
                    ++edgePixels;
                }
                // A pixel cairo covers completely must be at least half covered in the view, and
                // below, an empty one at most half.
                if (theirs == 255) {
                    EXPECT_GE(ours, 128) << x << "," << y;
                }
                if (theirs == 0) {
                    EXPECT_LE(ours, 128) << x << "," << y;
                }
            }
        }
        EXPECT_LE(worst, 128);
        // The average error per edge pixel, about 13 percent of full coverage. The max keeps the
        // division valid if there were no edge pixels.
        EXPECT_LE(edgeDiff / std::max(1, edgePixels), 34.0);
        EXPECT_NEAR(areaTheirs, areaOurs, 0.10 * areaTheirs);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}

TEST_F(TmplRenderViewTest, UpdateRedrawsThePendingAreaOnce)
{
    std::unique_ptr<ITmplRenderView> view = MakeView(50, 40);
    // The page is a test double that records each background and drawing request with its
    // rectangle, so the checks can count them.
    page_->background = {10, 20, 30};
    // A new work image is pending with nothing in it: the whole page.
    EXPECT_EQ(view->IsPending(), 1);
    EXPECT_EQ(view->Update(nullptr), 1);
    ASSERT_EQ(page_->backgrounds.size(), 1u);
    EXPECT_EQ(RectText(page_->backgrounds[0]), RectText(ShortRect(0, 0, 50, 40)));
    ASSERT_EQ(page_->drawn.size(), 1u);
    // The last pixel of the image shows that the background fill reached the far corner.
    EXPECT_EQ(PixelAt(*view, 49, 39), (Rgb{10, 20, 30}));
    // Nothing pending: nothing drawn, 1.
    EXPECT_EQ(view->Update(nullptr), 1);
    EXPECT_EQ(page_->backgrounds.size(), 1u);
    EXPECT_EQ(page_->drawn.size(), 1u);
    // Invalidated rectangles add up; the background is cut to the image and
    // the page's answer is Update's.
    view->Invalidate(ShortRect(5, 5, 10, 10));
    // Together with the first rectangle this gives the bounding box (5, 5)..(60, 45). The page is
    // asked to draw all of it, while the background fill stops at the image's 50 x 40.
    view->Invalidate(ShortRect(30, 20, 60, 45));
    page_->drawResult = 0;
    EXPECT_EQ(view->Update(nullptr), 0);
    ASSERT_EQ(page_->backgrounds.size(), 2u);
    EXPECT_EQ(RectText(page_->backgrounds[1]), RectText(ShortRect(5, 5, 50, 40)));
    EXPECT_EQ(RectText(page_->drawn[1]), RectText(ShortRect(5, 5, 60, 45)));
    // A background picture paints itself: no fill.
    page_->backgroundPicture = 1;
    // The pending area started afresh after the last Update, even though that one returned 0.
    view->Invalidate(ShortRect(0, 0, 5, 5));
    view->Update(nullptr);
    EXPECT_EQ(page_->backgrounds.size(), 2u);
    EXPECT_EQ(page_->drawn.size(), 3u);
}

TEST_F(TmplRenderViewTest, FitToWindowNeverEnlargesAndUsesTheTighterAxis)
{
    struct Case {
        int16_t width, height;
        double scale;
        int16_t windowWidth, windowHeight;
    };
    // The scale is the smaller of the two ratios and at most 1. For 150 x 60 they are 0.75 and
    // 0.6, so 0.6 makes the 200 x 100 page 120 x 60.
    const Case cases[] = {
        {500, 300, 1.0, 200, 100},  // larger window
        {100, 100, 0.5, 100, 50},   // half as wide
        {200, 50, 0.5, 100, 50},    // half as high
        {150, 60, 0.6, 120, 60},    // the height is tighter
    };
    std::unique_ptr<ITmplRenderView> view = MakeView(200, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        view->FitToWindow(c.width, c.height);
        EXPECT_DOUBLE_EQ(view->GetXScale(), c.scale);
        EXPECT_DOUBLE_EQ(view->GetYScale(), c.scale);
        EXPECT_EQ(view->GetPageWindowWidth(), c.windowWidth);
        EXPECT_EQ(view->GetPageWindowHeight(), c.windowHeight);
        EXPECT_EQ(RectText(view->GetPageWindowRect()), RectText(ShortRect(0, 0, c.windowWidth, c.windowHeight)));
    }
    // At scale 0.5 the page position 21 becomes 10.5 and is cut to 10 on the device, while device
    // 21 goes back to page 42.
    view->FitToWindow(100, 100);
    EXPECT_EQ(view->ToDevice(ShortPoint(21, 41)).x, 10);
    EXPECT_EQ(view->ToPage(ShortPoint(11, 21)).y, 42);
}

TEST_F(TmplRenderViewTest, AWorkImageThatCannotBeMadeLeavesStatusMinusOne)
{
    auto view = std::make_unique<ITmplRenderView>(72, 72);
    // A page of width 0 has no area to make an image from.
    auto* page = new TestPage(0, 20);
    view->SetTemplateDatabase(page);
    // From here on the view deletes its page, when another one replaces it or when the view itself
    // goes.
    view->SetOwnsDatabase(1);
    EXPECT_EQ(view->GetStatus(), -1);
    EXPECT_EQ(view->GetWorkImage(), nullptr);
    EXPECT_EQ(view->GetWorkWindow(), nullptr);
    // The page stays attached although its work image failed, so the view can still be asked for
    // it.
    EXPECT_EQ(view->GetTemplateDatabase(), page);
    // Drawing without a work image does nothing.
    const uint8_t black[3] = {0, 0, 0};
    view->FillRect(ShortRect(0, 0, 5, 5), black);
    // A second page replaces the first (deleted) and gets its work image.
    view->SetTemplateDatabase(new TestPage(20, 10));
    EXPECT_EQ(view->GetStatus(), 0);
    ASSERT_NE(view->GetWorkImage(), nullptr);
    EXPECT_EQ(view->GetWorkImage()->width, 20);
    // The window shows the work image itself, not a copy.
    EXPECT_EQ(view->GetWorkWindow()->image, view->GetWorkImage());
    EXPECT_EQ(view->GetHandlesShown(), 1);
    EXPECT_EQ(view->GetPageWidth(), 20);
}

TEST_F(TmplRenderViewTest, PolygonsShowTheirNameAndDrawNothing)
{
    std::unique_ptr<ITmplRenderView> view = MakeView(20, 20);
    // The call opens a message box, which needs an answer ready.
    app_->answers = {IDOK};
    const ShortPoint points[3] = {{1, 1}, {15, 1}, {8, 15}};
    // Line and fill are both set, so a drawn triangle would certainly change the pixel at (8, 5),
    // which lies inside it.
    ShapeStyle style = Line(256, kLinePlain, kFillSolid);
    view->DrawPolygon(points, 3, kDrawNormal, &style);
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, "ITmplRenderView::DrawPolygon");
    // The mask 0xF0 picks the icon bits out of the message box type, so the buttons do not matter
    // here.
    EXPECT_EQ(app_->boxes[0].type & 0xF0, MB_ICONWARNING);
    EXPECT_EQ(PixelAt(*view, 8, 5), kWhite);
}

} // namespace
