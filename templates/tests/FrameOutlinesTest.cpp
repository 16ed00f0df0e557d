// Frame outlines by line style: the area repainted, the mat insets, which
// drawing operations each style asks of the view, the clips, and a drawn
// double mat in the work image.
#include "templates/FrameOutlines.h"
#include "templates/tests/TemplateTestSupport.h"

namespace {

using namespace template_test;

// Checks how a frame's style turns into geometry and drawing calls. Styles built here go into the
// bounds, inset, outline and clip functions, and the results are compared with tables, either as
// rectangles or as the calls that a RecordingView collected. The last test draws into a real work
// image and reads pixels instead. Line widths are in 1/256 pixel, so the default of 256 is one
// pixel. The fill colour starts with 10 while the line colour keeps the style's default, which
// lets a check on the first colour byte tell a double mat's band from the mat around it.
ShapeStyle StyleOf(int32_t lineStyle, int16_t width = 256)
{
    ShapeStyle style;
    style.lineStyle = lineStyle;
    style.lineWidth = width;
    style.fillColour[0] = 10;
    style.fillColour[1] = 20;
    style.fillColour[2] = 30;
    return style;
}

class FrameOutlinesTest : public TemplateTest {};

TEST_F(FrameOutlinesTest, DisplayBoundsAndMatInsets)
{
    // 100 wide but 50 high, so swapped sides would show in the expected bounds.
    const ShortRect rect(100, 100, 200, 150);
    struct Case {
        FrameShape shape;
        int32_t lineStyle;
        int16_t width;
        // Selection widens the bounds by 3 pixels a side, but the corner marks already reach 39
        // pixels out, so their bounds are the same with and without it.
        int selected;
        ShortRect bounds;
        int inset;
    };
    // The insets follow the width rounded to whole pixels, (width + 128) / 256. A rectangle gets 6
    // plus 3 per pixel: 768 is 3 pixels and gives 15, 384 rounds to 2 and gives 12, 127 rounds to
    // 0 and gives 6. An ellipse gets 2 per pixel, so 127 leaves no inset at all. Where two margins
    // apply, the larger one counts: a selected shadow rectangle grows by 3 at the left and top and
    // by the shadow's 10 at the right and bottom.
    const Case cases[] = {
        {kFrameRectangle, kLinePlain, 768, 0, {100, 100, 200, 150}, 15},
        {kFrameRectangle, kLinePlain, 768, 1, {97, 97, 203, 153}, 15},
        {kFrameRectangle, kLineDropShadow, 256, 0, {100, 100, 210, 160}, 9},
        {kFrameRectangle, kLineDropShadow, 256, 1, {97, 97, 210, 160}, 9},
        {kFrameRectangle, kLineMat, 127, 0, {98, 98, 202, 152}, 6},
        {kFrameRectangle, kLineDoubleMat, 384, 1, {97, 97, 203, 153}, 12},
        {kFrameRectangle, kLineCornerMarks, 256, 0, {61, 61, 239, 189}, 9},
        {kFrameRectangle, kLineDouble, 256, 0, {100, 100, 200, 150}, 9},
        {kFrameEllipse, kLinePlain, 768, 0, {98, 98, 202, 152}, 6},
        {kFrameEllipse, kLineDouble, 127, 0, {100, 100, 200, 150}, 0},
        {kFrameEllipse, kLineDropShadow, 256, 0, {100, 100, 208, 158}, 2},
        {kFrameEllipse, kLineMat, 127, 0, {98, 98, 202, 152}, 0},
        {kFrameEllipse, kLineMat, 384, 0, {98, 98, 202, 152}, 4},
        {kFrameEllipse, kLineCornerMarks, 256, 1, {61, 61, 239, 189}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shape) + " style " + std::to_string(c.lineStyle) + " width " +
                     std::to_string(c.width) + (c.selected ? " selected" : ""));
        const ShapeStyle style = StyleOf(c.lineStyle, c.width);
        EXPECT_EQ(RectText(FrameDisplayBounds(c.shape, rect, style, c.selected)), RectText(c.bounds));
        EXPECT_EQ(FrameMatInset(c.shape, style), c.inset);
    }
    // An inset that leaves nothing: half the smaller side, less 2.
    EXPECT_EQ(RectText(FrameMatInner(kFrameRectangle, ShortRect(0, 0, 20, 10), StyleOf(kLineMat, 768))),
              RectText(ShortRect(3, 3, 17, 7)));
}

TEST_F(FrameOutlinesTest, EachLineStyleAsksForItsOwnOutline)
{
    const ShortRect rect(100, 100, 200, 180);
    // The placed picture sticks out of the frame at the left, right and bottom but starts 20
    // pixels below its top, so the top is the one side where it can cut the mat.
    const ShortRect placed(90, 120, 260, 200);
    struct Case {
        const char* name;
        FrameShape shape;
        ShapeStyle style;
        int holdsPicture;
        std::vector<std::string> calls;
    };
    // At width 256 a rectangle's inset is 9, enough for both rings of a double mat; at 127 it is 6
    // and one ring is drawn. The ellipse draws both rings even at 127, where its inset is 0. Style
    // 9 is no known line style and gets the plain outline.
    const Case cases[] = {
        {"plain empty rectangle", kFrameRectangle, StyleOf(kLinePlain), 0, {"DrawRectangle"}},
        {"double line rectangle", kFrameRectangle, StyleOf(kLineDouble), 1, {"DrawRectangle"}},
        {"shadow rectangle", kFrameRectangle, StyleOf(kLineDropShadow), 0, {"DrawShadowFrame"}},
        {"mat rectangle", kFrameRectangle, StyleOf(kLineMat), 1, {"DrawMatFrame"}},
        {"double mat rectangle", kFrameRectangle, StyleOf(kLineDoubleMat), 0, {"DrawMatFrame", "DrawMatFrame"}},
        {"double mat under an 8-px inset", kFrameRectangle, StyleOf(kLineDoubleMat, 127), 0, {"DrawMatFrame"}},
        {"corner marks", kFrameRectangle, StyleOf(kLineCornerMarks), 0, {"DrawCornerMarks"}},
        {"unknown style", kFrameRectangle, StyleOf(9), 0, {"DrawRectangle"}},
        {"plain ellipse", kFrameEllipse, StyleOf(kLinePlain, 300), 1, {"DrawEllipse"}},
        {"shadow ellipse", kFrameEllipse, StyleOf(kLineDropShadow), 1, {"DrawOvalShadowFrame"}},
        {"mat ellipse", kFrameEllipse, StyleOf(kLineMat), 0, {"DrawOvalMatFrame"}},
        {"double mat ellipse", kFrameEllipse, StyleOf(kLineDoubleMat, 127), 0,
         {"DrawOvalMatFrame", "DrawOvalMatFrame"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingView view;
        DrawFrameOutline(&view, c.shape, rect, c.style, c.holdsPicture, c.holdsPicture ? &placed : nullptr);
        // Has to stop the test on a mismatch, because back() on an empty list is undefined.
        ASSERT_EQ(view.Names(), c.calls);
        const ViewCall& call = view.calls.back();
        // The last call reaches the frame's own rectangle (a mat as its outer edge).
        EXPECT_EQ(RectText(call.name.find("Mat") != std::string::npos ? call.second : call.rect), RectText(rect));
    }

    // The details: fill only while empty, the ellipse's width rounded up
    // plus a pixel, the rectangle mat cut to the picture, the double mat's
    // band in the fill colour, the marks' sizes and the empty flag.
    RecordingView view;
    // The calls pile up in one list, so their order fixes the indexes below: 0 and 1 are the plain
    // rectangles, 2 the ellipse, 3 the mat, 4 and 5 the double mat, 6 the marks, 7 and 8 the
    // double mat ellipse.
    DrawFrameOutline(&view, kFrameRectangle, rect, StyleOf(kLinePlain), 0, nullptr);
    DrawFrameOutline(&view, kFrameRectangle, rect, StyleOf(kLinePlain), 1, &placed);
    DrawFrameOutline(&view, kFrameEllipse, rect, StyleOf(kLinePlain, 600), 0, nullptr);
    DrawFrameOutline(&view, kFrameRectangle, rect, StyleOf(kLineMat), 1, &placed);
    DrawFrameOutline(&view, kFrameRectangle, rect, StyleOf(kLineDoubleMat), 0, nullptr);
    DrawFrameOutline(&view, kFrameRectangle, rect, StyleOf(kLineCornerMarks), 0, nullptr);
    DrawFrameOutline(&view, kFrameEllipse, rect, StyleOf(kLineDoubleMat, 127), 0, nullptr);
    ASSERT_EQ(view.calls.size(), 9u);
    EXPECT_EQ(view.calls[0].style.fillMode, kFillSolid);
    EXPECT_EQ(view.calls[1].style.fillMode, kFillNone);
    EXPECT_EQ(view.calls[2].style.lineWidth, 3 * 256); // (600 + 128) / 256 + 1 pixels
    // The inset of 9 gives an inner edge of 109, 109, 191, 171; the picture starts at 120, which
    // moves the top down to 120.
    EXPECT_EQ(RectText(view.calls[3].rect), RectText(ShortRect(109, 120, 191, 171)));
    // The band is drawn first, from the inner edge at 109 out to 104, which is 5 pixels outside
    // it.
    EXPECT_EQ(RectText(view.calls[4].rect), RectText(ShortRect(109, 109, 191, 171)));
    EXPECT_EQ(RectText(view.calls[4].second), RectText(ShortRect(104, 104, 196, 176)));
    EXPECT_EQ(view.calls[4].style.lineColour[0], 10);
    // The outer ring starts where the band ended and runs to the frame's edge in the line colour.
    EXPECT_EQ(RectText(view.calls[5].rect), RectText(ShortRect(104, 104, 196, 176)));
    EXPECT_EQ(RectText(view.calls[5].second), RectText(rect));
    EXPECT_EQ(view.calls[5].style.lineColour[0], 0);
    EXPECT_EQ(RectText(view.calls[6].second), RectText(ShortRect(36, 1, 3, 0)));
    // The mode carries the empty flag here: 1, because the frame held no picture.
    EXPECT_EQ(view.calls[6].mode, 1);
    // With an inset of 0 the ellipse's inner edge is the frame itself, so its band lies 5 pixels
    // inside that edge instead of outside.
    EXPECT_EQ(RectText(view.calls[7].rect), RectText(ShortRect(105, 105, 195, 175)));
    EXPECT_EQ(RectText(view.calls[7].second), RectText(rect));
    EXPECT_EQ(view.calls[7].style.lineColour[0], 10);
    EXPECT_EQ(RectText(view.calls[8].rect), RectText(rect));
}

TEST_F(FrameOutlinesTest, ClipsOfTheFrames)
{
    struct Case {
        const char* name;
        FrameShape shape;
        int32_t lineStyle;
        bool inside;
        std::string call;
        ShortRect clip;
    };
    const ShortRect rect(20, 30, 120, 90);
    // The marks reach 39 pixels out, but the rectangle's clip stops at the page edge: 20 - 39 and
    // 30 - 39 both become 0. The ellipse's clip is 2 pixels wider on each side of that result,
    // hence -2 and 161. On the inside, the double line takes 7 pixels off a rectangle, while an
    // ellipse loses 1 and is clipped by an elliptical call.
    const Case cases[] = {
        {"rectangle decorated", kFrameRectangle, kLinePlain, false, "SetClipRect", {20, 30, 120, 90}},
        {"rectangle marks decorated", kFrameRectangle, kLineCornerMarks, false, "SetClipRect", {0, 0, 159, 129}},
        {"ellipse decorated", kFrameEllipse, kLineMat, false, "SetClipRect", {18, 28, 122, 92}},
        {"ellipse marks decorated", kFrameEllipse, kLineCornerMarks, false, "SetClipRect", {-2, -2, 161, 131}},
        {"rectangle inside", kFrameRectangle, kLinePlain, true, "SetClipRect", {20, 30, 120, 90}},
        {"double line inside", kFrameRectangle, kLineDouble, true, "SetClipRect", {27, 37, 113, 83}},
        {"ellipse inside", kFrameEllipse, kLineDouble, true, "SetClipEllipse", {21, 31, 119, 89}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingView view(72, 72, 400, 300);
        const ShapeStyle style = StyleOf(c.lineStyle, 768);
        if (c.inside)
            ClipFrameToInside(&view, c.shape, rect, style);
        else
            ClipFrameToDecoratedArea(&view, c.shape, rect, style);
        // One clip call and no drawing; the index below depends on it.
        ASSERT_EQ(view.calls.size(), 1u);
        EXPECT_EQ(view.calls[0].name, c.call);
        EXPECT_EQ(RectText(view.calls[0].rect), RectText(c.clip));
        // Ending the clip frees the whole page again.
        EndFrameClip(&view);
        // No clip in the table equals the whole page, so the rectangle checked next can only come
        // from a new call made by ending the clip.
        EXPECT_EQ(view.GetClipKind(), kClipNone);
        EXPECT_EQ(RectText(view.calls.back().rect), RectText(ShortRect(0, 0, 400, 300)));
    }
    // Feedback uses the plain shapes of both frame kinds and differs from an ordinary outline by
    // its mode.
    RecordingView view;
    DrawFrameFeedback(&view, kFrameRectangle, rect, StyleOf(kLinePlain));
    DrawFrameFeedback(&view, kFrameEllipse, rect, StyleOf(kLinePlain));
    EXPECT_EQ(view.Names(), (std::vector<std::string>{"DrawRectangle", "DrawEllipse"}));
    EXPECT_EQ(view.calls[0].mode, kDrawFeedback);
    EXPECT_EQ(view.calls[1].mode, kDrawFeedback);
}

TEST_F(FrameOutlinesTest, ADoubleMatDrawsItsBandInsideTheMat)
{
    std::unique_ptr<ITmplRenderView> view = MakeView(80, 80);
    ShapeStyle style = StyleOf(kLineDoubleMat, 256); // inset 9
    // The frame spans 10 to 70, so row 40 crosses it halfway down, clear of the corners where the
    // bevels meet. Column 8 lies outside the frame and is still painted, matching the 2 pixels
    // that a mat adds to the display bounds.
    DrawFrameOutline(view.get(), kFrameRectangle, ShortRect(10, 10, 70, 70), style, 0, nullptr);
    // Across row 40 from the left: the frame's raised bevel, the mat in the
    // line colour, the sunken bevel at the band, the band in the fill colour
    // from 14 (5 outside the inner edge at 19), its sunken inner bevel, the
    // untouched inside.
    const std::vector<std::pair<int, Rgb>> row = {
        {8, {200, 200, 200}}, {10, {0, 0, 128}}, {11, {0, 0, 128}}, {12, {75, 75, 75}}, {14, {10, 20, 30}},
        {16, {10, 20, 30}},   {17, {75, 75, 75}}, {18, {75, 75, 75}}, {19, kWhite},      {40, kWhite},
    };
    for (const auto& [x, colour] : row)
        EXPECT_EQ(PixelAt(*view, x, 40), colour) << x;
}

} // namespace
