// Speech balloons: the outline mapped into a rectangle with its flips, the
// tail corner a drag leaves, the feedback while dragging, drawing, and a
// balloon read back from its record.
#include <sys/mman.h>
#include <unistd.h>

#include "templates/BalloonShape.h"
#include "templates/tests/TemplateTestSupport.h"

namespace {

using namespace template_test;

class BalloonShapeTest : public TemplateTest {};

TEST_F(BalloonShapeTest, TheOutlineMapsIntoTheRectangleWithBothFlips)
{
    struct Case {
        int h, v;
        ShortPoint tip;  // points 0 and 64
        ShortPoint top;  // point 27, the top of the body (1776, 0)
        ShortPoint root; // point 1 (3100, 2250)
    };
    // A box of 100 x 200 at (100, 50): x scale 100 / 3634, y scale 200 / 5117.
    const ShortRect rect(100, 50, 200, 250);
    const Case cases[] = {
        {0, 0, {100, 250}, {148, 50}, {185, 137}},
        {1, 0, {200, 250}, {151, 50}, {114, 137}},
        {0, 1, {100, 50}, {148, 250}, {185, 162}},
        {1, 1, {200, 50}, {151, 250}, {114, 162}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.h) + std::to_string(c.v));
        ShortPoint points[BalloonShape::kOutlinePoints];
        BalloonShape::MapOutline(rect, c.h, c.v, points);
        for (int i : {0, 64}) {
            EXPECT_EQ(points[i].x, c.tip.x);
            EXPECT_EQ(points[i].y, c.tip.y);
        }
        EXPECT_EQ(points[27].x, c.top.x);
        EXPECT_EQ(points[27].y, c.top.y);
        EXPECT_EQ(points[1].x, c.root.x);
        EXPECT_EQ(points[1].y, c.root.y);
        for (const ShortPoint& p : points)
            EXPECT_TRUE(p.x >= rect.left && p.x <= rect.right && p.y >= rect.top && p.y <= rect.bottom);
    }
}

TEST_F(BalloonShapeTest, TheTailCornerFollowsTheDragOfANewBalloon)
{
    struct Case {
        ShortPoint to;
        ShortRect rect;
        int32_t corner, h, v;
    };
    // Drawn from the tail at (50, 50).
    const Case cases[] = {
        {{80, 90}, {50, 50, 80, 90}, kTailTopLeft, 0, 1},
        {{20, 90}, {20, 50, 50, 90}, kTailTopRight, 1, 1},
        {{80, 10}, {50, 10, 80, 50}, kTailBottomLeft, 0, 0},
        {{20, 10}, {20, 10, 50, 50}, kTailBottomRight, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(RectText(c.rect));
        TestPage page(200, 200);
        BalloonShape balloon(ShortPoint(50, 50));
        balloon.SetDatabase(&page);
        EXPECT_EQ(balloon.Style().lineWidth, 512);
        EXPECT_EQ(balloon.Style().lineColour[0], 255);
        EXPECT_EQ(balloon.Style().fillMode, kFillNone);
        balloon.OnMouseMove(c.to);
        // While drawing, the flips follow the tail against the rectangle.
        EXPECT_EQ(balloon.HorizontalFlip(), c.h);
        EXPECT_EQ(balloon.VerticalFlip(), c.v);
        balloon.OnButtonUp(c.to);
        EXPECT_EQ(RectText(balloon.Rect()), RectText(c.rect));
        EXPECT_EQ(balloon.TailCorner(), c.corner);
        EXPECT_EQ(balloon.HorizontalFlip(), c.h);
        EXPECT_EQ(balloon.VerticalFlip(), c.v);
        EXPECT_EQ(balloon.TailPoint().x, 50);
        EXPECT_EQ(balloon.TailPoint().y, 50);
    }
}

TEST_F(BalloonShapeTest, DragsOfAnExistingBalloonCarryItsTail)
{
    TestPage page(300, 300);
    BalloonShape balloon(ShortPoint(50, 50));
    balloon.SetDatabase(&page);
    balloon.OnMouseMove(ShortPoint(150, 10));
    balloon.OnButtonUp(ShortPoint(150, 10)); // tail at the bottom left of (50, 10, 150, 50)
    ASSERT_EQ(balloon.TailCorner(), kTailBottomLeft);

    // A move takes the tail along.
    balloon.OnButtonDown(ShortPoint(100, 30));
    balloon.OnMouseMove(ShortPoint(110, 60));
    balloon.OnButtonUp(ShortPoint(110, 60));
    EXPECT_EQ(RectText(balloon.Rect()), RectText(ShortRect(60, 40, 160, 80)));
    EXPECT_EQ(balloon.TailPoint().x, 60);
    EXPECT_EQ(balloon.TailPoint().y, 80);
    EXPECT_EQ(balloon.TailCorner(), kTailBottomLeft);

    // The bottom-left corner dragged: the tail goes with both edges.
    balloon.OnButtonDown(ShortPoint(60, 80));
    balloon.OnMouseMove(ShortPoint(40, 100));
    EXPECT_EQ(balloon.TailPoint().x, 40);
    EXPECT_EQ(balloon.TailPoint().y, 100);
    balloon.OnButtonUp(ShortPoint(40, 100));
    EXPECT_EQ(balloon.TailCorner(), kTailBottomLeft);

    // The top-right corner dragged past the left: the tail keeps its place
    // and ends on the right, at the bottom.
    balloon.OnButtonDown(ShortPoint(160, 40));
    balloon.OnMouseMove(ShortPoint(20, 60));
    EXPECT_EQ(RectText(balloon.TrackingRect()), RectText(ShortRect(20, 60, 40, 100)));
    EXPECT_EQ(balloon.TailPoint().x, 40);
    EXPECT_EQ(balloon.HorizontalFlip(), 1);
    EXPECT_EQ(balloon.VerticalFlip(), 0);
    balloon.OnButtonUp(ShortPoint(20, 60));
    EXPECT_EQ(balloon.TailCorner(), kTailBottomRight);
}

TEST_F(BalloonShapeTest, FeedbackTakesThePreviousOutlineAwayExceptOnTheFirstMove)
{
    TestPage page(300, 300);
    RecordingView view;
    page.SetRenderView(&view);
    BalloonShape balloon(ShortPoint(50, 50));
    balloon.SetDatabase(&page);
    balloon.OnMouseMove(ShortPoint(80, 90));
    EXPECT_EQ(view.Names(), std::vector<std::string>{"DrawPolygon"});
    view.calls.clear();
    balloon.OnMouseMove(ShortPoint(90, 95));
    ASSERT_EQ(view.Names(), (std::vector<std::string>{"DrawPolygon", "DrawPolygon"}));
    for (const ViewCall& call : view.calls) {
        EXPECT_EQ(call.mode, kDrawFeedback);
        ASSERT_EQ(call.points.size(), 65u);
    }
    // First the old outline (to 80, 90), then the new (to 90, 95); the tip
    // is the tail, on top after the vertical flip.
    EXPECT_EQ(view.calls[0].points[0].x, 50);
    EXPECT_EQ(view.calls[0].points[0].y, 50);
    EXPECT_EQ(view.calls[0].points[9].x, 80);
    EXPECT_EQ(view.calls[1].points[9].x, 90);
    // A pointer that does not change the rectangle draws nothing.
    view.calls.clear();
    balloon.OnMouseMove(ShortPoint(90, 95));
    EXPECT_TRUE(view.calls.empty());
    balloon.OnButtonUp(ShortPoint(90, 95));
    view.calls.clear();

    // An existing balloon shows its handles again after each outline.
    balloon.OnButtonDown(ShortPoint(70, 70));
    balloon.OnMouseMove(ShortPoint(75, 70));
    const std::vector<std::string> handles(4, "DrawHandle");
    std::vector<std::string> expected = {"DrawPolygon"};
    expected.insert(expected.end(), handles.begin(), handles.end());
    expected.push_back("DrawPolygon");
    expected.insert(expected.end(), handles.begin(), handles.end());
    EXPECT_EQ(view.Names(), expected);
}

TEST_F(BalloonShapeTest, ABalloonDrawsAsAnEllipseWithItsHandles)
{
    TestPage page(300, 300);
    RecordingView view;
    page.SetRenderView(&view);
    BalloonShape balloon(ShortPoint(50, 50));
    balloon.SetDatabase(&page);
    balloon.OnMouseMove(ShortPoint(80, 90));
    balloon.OnButtonUp(ShortPoint(80, 90));
    view.calls.clear();
    EXPECT_EQ(balloon.Draw(nullptr), 1);
    ASSERT_EQ(view.Names(), std::vector<std::string>{"DrawEllipse"});
    EXPECT_EQ(RectText(view.calls[0].rect), RectText(ShortRect(50, 50, 80, 90)));
    EXPECT_EQ(view.calls[0].mode, kDrawNormal);
    balloon.MarkSelected(0);
    view.calls.clear();
    balloon.Draw(nullptr);
    EXPECT_EQ(view.calls.size(), 5u);
    ShortRect bounds;
    balloon.GetDisplayBounds(&bounds);
    EXPECT_EQ(RectText(bounds), RectText(ShortRect(47, 47, 83, 93)));
    // A copy starts afresh: tail at the bottom left, no flips.
    BalloonShape copy(balloon);
    EXPECT_EQ(copy.TailCorner(), kTailBottomLeft);
    EXPECT_EQ(copy.VerticalFlip(), 0);
    EXPECT_EQ(copy.IsSelected(), 0);
    EXPECT_EQ(RectText(copy.Rect()), RectText(balloon.Rect()));

    // Drawn in a work image: the red ring of the ellipse.
    std::unique_ptr<ITmplRenderView> work = MakeView(100, 100);
    page_->SetRenderView(work.get());
    BalloonShape drawn(copy);
    drawn.SetDatabase(page_);
    drawn.Draw(nullptr);
    EXPECT_EQ(PixelAt(*work, 65, 70), kWhite);
    const Rgb edge = PixelAt(*work, 51, 70);
    EXPECT_GT(edge[0], 200);
    EXPECT_LT(edge[1], 100);
}

TEST_F(BalloonShapeTest, ABalloonReadBackHasItsTailAtTheBottomLeft)
{
    TestPage page(300, 300);
    BalloonShape balloon(ShortPoint(50, 50));
    balloon.SetDatabase(&page);
    balloon.OnMouseMove(ShortPoint(20, 90));
    balloon.OnButtonUp(ShortPoint(20, 90));
    ASSERT_EQ(balloon.TailCorner(), kTailTopRight);
    const int fd = memfd_create("balloon", 0);
    page.SetFileHandle(fd);
    ASSERT_EQ(balloon.Write(0), 0);
    lseek(fd, 0, SEEK_SET);
    BalloonShape back(&page);
    close(fd);
    ASSERT_EQ(back.ErrorFlag(), 0);
    EXPECT_EQ(RectText(back.Rect()), RectText(ShortRect(20, 50, 50, 90)));
    EXPECT_EQ(back.Style().lineWidth, 512);
    EXPECT_EQ(back.TailCorner(), kTailBottomLeft);
    EXPECT_EQ(back.TailPoint().x, 0);
    EXPECT_EQ(back.TailPoint().y, 0);
    EXPECT_EQ(back.HorizontalFlip(), 0);
    EXPECT_EQ(back.VerticalFlip(), 0);
}

} // namespace
