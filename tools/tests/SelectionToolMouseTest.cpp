// The selection tools' mouse on a headless image window: clicks against
// shapes, the constrained polygon, fixed-size and ellipse shapes, the full
// point list, auto-scroll, and feedback that leaves the window as it was.
#include "tools/SelectionToolMouse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "model/ImagingAppServices.h"
#include "platform/tests/GdiTestUtil.h"
#include "services/EngineServices.h"
#include "tools/CurrentEngineTool.h"
#include "tools/SelectionPointList.h"
#include "tools/ToolTypeOptions.h"

namespace {

// Feeds mouse messages to SelectionToolWindowProc over a memory bitmap and checks its return
// values, the stored points, the gesture bounds, the reported errors and scrolls, and the pixels.
// The tools' state lives outside the fixture, so SetUp and TearDown both reset it. A test sets the
// options and the tool, sends a press, moves and a release, then reads the shape through Points().
// Feedback is erased before the pixels are compared with an earlier copy. In these tests a release
// or double click that returns 1 made no shape, and 0 means a shape is ready.
constexpr int kWindowWidth = 200;
constexpr int kWindowHeight = 160;

// The handlers that fill these two lists are lambdas without captures, so the lists sit at
// namespace scope. SetUp empties them, which lets a test compare the whole list and not just its
// tail.
std::vector<std::pair<int, int>> g_errors;
std::vector<std::pair<int, int>> g_scrolls;

std::vector<ShortPoint> Points()
{
    // The points are copied while the list is locked, so the caller's vector stays valid after the
    // unlock and is not changed by later gestures.
    const SelectionPointList* list = LockSelectionPointList();
    std::vector<ShortPoint> points(list->points, list->points + list->count);
    UnlockSelectionPointList();
    return points;
}

class SelectionToolMouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitImageRegistry();
        ResetEngineToolState();
        ResetSelectionToolMouse();
        ResetToolTypeOptions();
        g_errors.clear();
        g_scrolls.clear();
        SetReportErrorCodeHandler([](int16_t code, int16_t detail) { g_errors.emplace_back(code, detail); });
        Paint();
        record_.dc = canvas_.dc;
        record_.clientRect = ShortRect(0, 0, kWindowWidth, kWindowHeight);
        record_.image = &image_;
        // At 1:1 the 150 by 120 image is smaller than the 200 by 160 window. That leaves a margin
        // to the right and below where a click is inside the window but outside the image.
        ShowImage(150, 120, 1, 1);
    }
    void TearDown() override
    {
        ResetSelectionToolMouse();
        ResetEngineToolState();
        ResetToolTypeOptions();
        // Only the scrolling test installs a scroller, but it is cleared after every test so that
        // none is carried over to the next one.
        SetImageWindowScroller(nullptr);
        SetReportErrorCodeHandler(nullptr);
        FreeSelectionPointList();
    }

    // The image's size and the zoom it is shown at, scrolled to the top left.
    void ShowImage(int width, int height, int num, int den)
    {
        image_.width = static_cast<int16_t>(width);
        image_.height = static_cast<int16_t>(height);
        record_.zoomNumerator = static_cast<int16_t>(num);
        record_.zoomDenominator = static_cast<int16_t>(den);
        // The division drops the remainder: 12000 pixels at 1:128 give a zoomed width of 93, not
        // 93.75. The product is taken first, because num / den alone would be 0 when zoomed out.
        record_.zoomedWidth = width * num / den;
        record_.zoomedHeight = height * num / den;
        // The visible part is counted in zoomed pixels, not image pixels, and is cut to the window
        // when the zoomed image is larger.
        record_.visible = LongRect(0, 0, std::min(kWindowWidth, record_.zoomedWidth),
                                   std::min(kWindowHeight, record_.zoomedHeight));
    }
    // Many colours, so that an inverted line shows anywhere.
    void Paint()
    {
        for (int y = 0; y < canvas_.h; ++y)
            for (int x = 0; x < canvas_.w; ++x)
                SetPixel(canvas_.dc, x, y, RGB(x, (y * 2) & 255, (x + y) & 255));
    }
    std::vector<uint8_t> Surface() const
    {
        // Four bytes a pixel over the whole canvas, so a stray line in the margin outside the
        // image is caught as well.
        return std::vector<uint8_t>(canvas_.bits, canvas_.bits + canvas_.w * canvas_.h * 4);
    }
    int16_t Send(uint16_t message, int x, int y)
    {
        // The coordinates are signed 16-bit values, so a pointer left of the window, such as x =
        // -40, arrives as a negative number.
        return SelectionToolWindowProc(&record_, message, static_cast<int16_t>(x), static_cast<int16_t>(y));
    }
    void SetShapeStyle(int type, int16_t style, int16_t ratioW, int16_t ratioH, int16_t fixedW, int16_t fixedH)
    {
        ToolTypeOptionRecord record;
        // The style picks which of the other words count: the cases below use 0 for a free shape,
        // 1 for a fixed ratio and 2 for a fixed size. The ratio and the size are filled in
        // whatever the style.
        record.words[0] = style;
        record.words[1] = ratioW;
        record.words[2] = ratioH;
        record.words[3] = fixedW;
        record.words[4] = fixedH;
        SetShapeToolConstraint(&record, type);
    }
    void SetFreehandConstraint(int type, int16_t on, int16_t vertical)
    {
        ToolTypeOptionRecord record;
        // The current options are read first because only the first two words are replaced; the
        // rest of the record goes back as it was.
        GetToolTypeOptions(&record, type);
        record.words[0] = on;
        record.words[1] = vertical;
        SetToolTypeOptions(&record, type);
    }

    // record_ points at image_ and uses this canvas's dc, so the three must live together. SetUp
    // connects them.
    gditest::Canvas canvas_{kWindowWidth, kWindowHeight};
    ImageDescriptorRecord image_{};
    ImageWindowRecord record_{};
};

TEST_F(SelectionToolMouseTest, ALassoThatMovedThreePixelsOrLessIsAClick)
{
    struct Case {
        const char* name;
        int16_t tool;
        std::vector<std::pair<int, int>> moves;
        int16_t expected;
    };
    // The first lasso moves 1, 1 and 1 pixels, 3 in all, and is a click. The second moves 1, 1 and
    // 2, which makes 4 and a shape. Tools 13 and 4 return 0 here, the wand even when it has not
    // moved at all.
    const std::vector<Case> cases = {
        {"no move", 15, {}, 1},
        {"three pixels in all", 15, {{51, 50}, {52, 50}, {52, 51}}, 1},
        {"four pixels in all", 15, {{51, 50}, {52, 50}, {52, 52}}, 0},
        {"a stroke", 15, {{70, 50}, {70, 70}, {50, 70}}, 0},
        {"the wand's lone point is its seed", 13, {}, 0},
        {"the trimmed shape's stroke", 4, {{60, 52}, {64, 60}}, 0},
    };
    for (const Case& c : cases) {
        SelectTool(c.tool);
        EXPECT_EQ(Send(kSelLeftDown, 50, 50), 0) << c.name;
        EXPECT_TRUE(IsSelectionToolBusy()) << c.name;
        for (const auto& [x, y] : c.moves)
            EXPECT_EQ(Send(kSelMouseMove, x, y), 0) << c.name;
        // The release comes at the last move's position, or at the press if there was none. It
        // adds no point of its own, which is why the list is expected to hold the moves plus one.
        EXPECT_EQ(Send(kSelLeftUp, c.moves.empty() ? 50 : c.moves.back().first,
                       c.moves.empty() ? 50 : c.moves.back().second),
                  c.expected)
            << c.name;
        EXPECT_FALSE(IsSelectionToolBusy()) << c.name;
        // A lasso click still leaves its points in the list. The drag tools differ: their click
        // leaves the list empty.
        EXPECT_EQ(Points().size(), c.moves.size() + 1) << c.name;
        // The gesture's kind can still be read after the gesture has ended.
        EXPECT_EQ(GetLastSelectionGestureKind(), c.tool) << c.name;
        EraseSelectionToolFeedback(&record_);
    }
    // The stroke's bounds, right and bottom exclusive after the release.
    SelectTool(15);
    Send(kSelLeftDown, 40, 45);
    Send(kSelMouseMove, 90, 45);
    Send(kSelMouseMove, 60, 100);
    Send(kSelLeftUp, 60, 100);
    // The largest x among the points is 90 and the largest y is 100, so the exclusive edges are 91
    // and 101.
    const ShortRect box = GetSelectionGestureBounds();
    EXPECT_EQ(box.left, 40);
    EXPECT_EQ(box.top, 45);
    EXPECT_EQ(box.right, 91);
    EXPECT_EQ(box.bottom, 101);
}

TEST_F(SelectionToolMouseTest, ADragEndingWithinThreePixelsIsAClickExceptAtAFixedSize)
{
    struct Case {
        const char* name;
        int16_t tool;
        int16_t style;
        int dx, dy;
        int16_t expected;
    };
    // The limit holds for each axis by itself: 3 by 3 is a click although the two add up to 6,
    // while 4 in one direction is enough for a shape. With a fixed size the options give the
    // extent, so even a press without movement makes a shape.
    const std::vector<Case> cases = {
        {"free, 3 by 3", 2, 0, 3, 3, 1},
        {"free, 3 left and up", 2, 0, -3, -3, 1},
        {"free, 4 across", 2, 0, 4, 0, 0},
        {"free, 4 down", 2, 0, 0, 4, 0},
        {"ellipse, 3 by 2", 14, 0, 3, 2, 1},
        {"ellipse, 4 by 4", 14, 0, 4, 4, 0},
        {"fixed ratio, 3 across", 2, 1, 3, 0, 1},
        {"fixed ratio, 4 across", 2, 1, 4, 0, 0},
        {"fixed size, not moved", 2, 2, 0, 0, 0},
        {"fixed size, 1 across", 14, 2, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SetShapeStyle(c.tool, c.style, 100, 100, 20, 10);
        SelectTool(c.tool);
        EXPECT_EQ(Send(kSelLeftDown, 60, 60), 0) << c.name;
        // The unmoved case sends no move at all, so the press and the release alone have to
        // produce the fixed-size shape.
        if (c.dx != 0 || c.dy != 0)
            Send(kSelMouseMove, 60 + c.dx, 60 + c.dy);
        EXPECT_EQ(Send(kSelLeftUp, 60 + c.dx, 60 + c.dy), c.expected) << c.name;
        EXPECT_FALSE(IsSelectionToolBusy()) << c.name;
        EXPECT_EQ(Points().empty(), c.expected == 1) << c.name;
        EraseSelectionToolFeedback(&record_);
    }
    // The rectangle's shape is its four corners.
    SetShapeStyle(2, 0, 100, 100, 20, 10);
    SelectTool(2);
    Send(kSelLeftDown, 30, 20);
    Send(kSelMouseMove, 70, 50);
    ASSERT_EQ(Send(kSelLeftUp, 70, 50), 0);
    const std::vector<ShortPoint> corners = Points();
    ASSERT_EQ(corners.size(), 4u);
    // Corner 0 is the top left and corner 2 the one opposite. The corners are the pixels
    // themselves, so the right side is 70 and not 71, unlike the exclusive bounds of the lasso
    // above.
    EXPECT_EQ(corners[0].x, 30);
    EXPECT_EQ(corners[0].y, 20);
    EXPECT_EQ(corners[2].x, 70);
    EXPECT_EQ(corners[2].y, 50);
}

TEST_F(SelectionToolMouseTest, TheConstrainedPolygonHoldsToEightDirections)
{
    const ShortPoint last(100, 100);
    struct Case {
        int dx, dy;
        int ex, ey;
    };
    // The diagonals do not all get their length the same way. (10, -12) and (-10, 12) come out 10
    // long, while (-10, -12) and (10, 12) come out 12 long. A change to the snapping has to keep
    // this difference between the quarters.
    const std::vector<Case> cases = {
        {10, -12, 10, -10}, // the 45-degree example
        {20, 3, 20, 0},      // nearly horizontal
        {3, -20, 0, -20},    // nearly vertical, up
        {-10, -12, -12, -12}, // up and left
        {-20, -2, -20, 0},
        {-10, 12, -10, 10},  // down and left
        {2, 20, 0, 20},
        {10, 12, 12, 12},    // down and right
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ShortPoint s =
            SnapToEightDirections(last, ShortPoint(static_cast<int16_t>(100 + c.dx), static_cast<int16_t>(100 + c.dy)));
        EXPECT_EQ(s.x - 100, c.ex) << c.dx << "," << c.dy;
        EXPECT_EQ(s.y - 100, c.ey) << c.dx << "," << c.dy;
    }

    // On the window: the rubber band goes to the snapped point.
    Paint();
    const std::vector<uint8_t> before = Surface();
    SetFreehandConstraint(kToolTypePolygon, 1, 0);
    SelectTool(3);
    Send(kSelLeftDown, 50, 50);
    Send(kSelLeftUp, 50, 50);
    // The release does not end a polygon. It stays busy between clicks, and the moves in between
    // pull the band from the last vertex.
    EXPECT_TRUE(IsSelectionToolBusy());
    // The offset from the vertex is (10, -12), which snaps to (60, 40). The band then runs through
    // (55, 45). A line straight to the pointer would pass (59, 39) instead, so that pixel must
    // keep its painted colour.
    Send(kSelMouseMove, 60, 38);
    EXPECT_NE(canvas_.At(55, 45), RGB(55, 90, 100)) << "the band passes the diagonal";
    EXPECT_EQ(canvas_.At(59, 39), RGB(59, 78, 98)) << "not toward the pointer itself";
    // The next vertex lands where the band ends; a third and the double click
    // close the polygon.
    Send(kSelLeftDown, 60, 40);
    Send(kSelLeftUp, 60, 40);
    // (20, 1) from the last vertex is nearly horizontal, so the band ends at (80, 40), where the
    // next press follows.
    Send(kSelMouseMove, 80, 41);
    Send(kSelLeftDown, 80, 40);
    Send(kSelLeftUp, 80, 40);
    EXPECT_EQ(Send(kSelLeftDoubleClick, 80, 40), 0);
    EXPECT_FALSE(IsSelectionToolBusy());
    const std::vector<ShortPoint> points = Points();
    // The double click falls on the third vertex and adds no fourth: the list holds (50, 50), (60,
    // 40) and (80, 40).
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1].x, 60);
    EXPECT_EQ(points[1].y, 40);
    EraseSelectionToolFeedback(&record_);
    EXPECT_EQ(Surface(), before);

    // A double click outside the image reports no shape.
    Send(kSelLeftDown, 10, 10);
    Send(kSelLeftUp, 10, 10);
    Send(kSelMouseMove, 40, 30);
    EXPECT_EQ(Send(kSelLeftDoubleClick, 190, 150), 1);
    EXPECT_FALSE(IsSelectionToolBusy());
    EraseSelectionToolFeedback(&record_);
    EXPECT_EQ(Surface(), before);
}

TEST_F(SelectionToolMouseTest, AFixedSizeRectangleIsPlacedInsideTheImage)
{
    struct Case {
        const char* name;
        int16_t fixedW, fixedH;
        int pressX, pressY;
        ShortRect expected;
    };
    // The expected corners are inclusive: 40 pixels from 20 end at 59. Near the far edge the
    // rectangle is pushed back to start at 150 - 40 = 110 and 120 - 30 = 90. One larger than the
    // image is cut to the whole image, 0 to 149 by 0 to 119.
    const std::vector<Case> cases = {
        {"inside", 40, 30, 20, 10, ShortRect(20, 10, 59, 39)},
        {"at the far edges", 40, 30, 140, 110, ShortRect(110, 90, 149, 119)},
        {"larger than the image", 300, 200, 30, 20, ShortRect(0, 0, 149, 119)},
    };
    for (const Case& c : cases) {
        SetShapeStyle(2, 2, 100, 100, c.fixedW, c.fixedH);
        SelectTool(2);
        Send(kSelLeftDown, c.pressX, c.pressY);
        ASSERT_EQ(Send(kSelLeftUp, c.pressX, c.pressY), 0) << c.name;
        const std::vector<ShortPoint> p = Points();
        ASSERT_EQ(p.size(), 4u) << c.name;
        EXPECT_EQ(p[0].x, c.expected.left) << c.name;
        EXPECT_EQ(p[0].y, c.expected.top) << c.name;
        EXPECT_EQ(p[2].x, c.expected.right) << c.name;
        EXPECT_EQ(p[2].y, c.expected.bottom) << c.name;
        EraseSelectionToolFeedback(&record_);
    }
}

TEST_F(SelectionToolMouseTest, EllipsePointsAreSymmetricAndInsideTheirBox)
{
    // The boxes mix odd and even sides, 41 by 26 and 22 by 22 pixels among them, because an even
    // side puts the centre between two pixels. The last one is only 6 wide and 41 high.
    const std::vector<ShortRect> boxes = {ShortRect(10, 10, 50, 35), ShortRect(20, 30, 41, 51),
                                          ShortRect(5, 5, 140, 110), ShortRect(60, 60, 65, 100)};
    for (const ShortRect& b : boxes) {
        SelectTool(14);
        Send(kSelLeftDown, b.left, b.top);
        Send(kSelMouseMove, b.right, b.bottom);
        ASSERT_EQ(Send(kSelLeftUp, b.right, b.bottom), 0);
        const std::vector<ShortPoint> p = Points();
        ASSERT_GE(p.size(), 8u);
        std::set<std::pair<int, int>> set;
        for (const ShortPoint& q : p) {
            EXPECT_TRUE(q.x >= b.left && q.x <= b.right && q.y >= b.top && q.y <= b.bottom);
            set.emplace(q.x, q.y);
        }
        for (const ShortPoint& q : p) {
            // A point's mirror image is the sum of the two sides minus its coordinate: in the
            // first box x = 12 is matched by 10 + 50 - 12 = 48. The set makes the check
            // independent of the order of the points.
            EXPECT_TRUE(set.count({b.left + b.right - q.x, q.y})) << q.x << "," << q.y;
            EXPECT_TRUE(set.count({q.x, b.top + b.bottom - q.y})) << q.x << "," << q.y;
        }
        // It reaches every side of its box: top and bottom at the middle
        // column, left and right at the middle rows.
        const auto [minX, maxX] = std::minmax_element(p.begin(), p.end(), [](auto a, auto c) { return a.x < c.x; });
        const auto [minY, maxY] = std::minmax_element(p.begin(), p.end(), [](auto a, auto c) { return a.y < c.y; });
        EXPECT_EQ(minX->x, b.left);
        EXPECT_EQ(maxX->x, b.right);
        EXPECT_EQ(minY->y, b.top);
        EXPECT_EQ(maxY->y, b.bottom);
        EraseSelectionToolFeedback(&record_);
    }
}

TEST_F(SelectionToolMouseTest, ACircleLargerThanThePointListHoldsStillGoesAllTheWayRound)
{
    // 11265 pixels across: four quarters of a point for each step of the
    // edge would need about 22500 points.
    ShowImage(12000, 12000, 1, 128);
    SelectTool(14);
    Send(kSelLeftDown, 2, 2);
    Send(kSelMouseMove, 90, 90);
    ASSERT_EQ(Send(kSelLeftUp, 90, 90), 0);
    const std::vector<ShortPoint> p = Points();
    ASSERT_LE(p.size(), static_cast<size_t>(kSelectionPointLimit));
    // The lower bound rules out a list that fits only because the outline was thinned to a handful
    // of points.
    ASSERT_GE(p.size(), 4000u);
    const auto [minX, maxX] = std::minmax_element(p.begin(), p.end(), [](auto a, auto c) { return a.x < c.x; });
    const auto [minY, maxY] = std::minmax_element(p.begin(), p.end(), [](auto a, auto c) { return a.y < c.y; });
    EXPECT_EQ(minX->x, 2 * 128);
    EXPECT_EQ(maxX->x, 90 * 128);
    EXPECT_EQ(minY->y, 2 * 128);
    EXPECT_EQ(maxY->y, 90 * 128);
    // Round the four quarters, mirrored: no step between neighbours (the
    // closing one included) jumps across the ellipse.
    std::set<std::pair<int, int>> set;
    for (const ShortPoint& q : p)
        set.emplace(q.x, q.y);
    for (size_t i = 0; i < p.size(); ++i) {
        // The index wraps round, so the last point is also compared with the first. A jump across
        // this ellipse would be thousands of pixels, far above the 200 allowed between neighbours.
        const ShortPoint a = p[i], c = p[(i + 1) % p.size()];
        EXPECT_LE(std::abs(a.y - c.y) + std::abs(a.x - c.x), 200) << i;
        EXPECT_TRUE(set.count({2 * 128 + 90 * 128 - a.x, a.y})) << a.x << "," << a.y;
        EXPECT_TRUE(set.count({a.x, 2 * 128 + 90 * 128 - a.y})) << a.x << "," << a.y;
    }
    EraseSelectionToolFeedback(&record_);
}

TEST_F(SelectionToolMouseTest, AFullPointListReportsAndEndsTheGesture)
{
    SelectTool(15);
    ASSERT_EQ(Send(kSelLeftDown, 10, 10), 0);
    // The press stores the first point, so this loop adds the limit less one and fills the list
    // exactly, with no error yet. x alternates between 11 and 10 so that no move repeats the
    // position before it.
    for (int i = 1; i < kSelectionPointLimit; ++i)
        ASSERT_EQ(Send(kSelMouseMove, 10 + (i & 1), 10), 0);
    EXPECT_TRUE(g_errors.empty());
    EXPECT_TRUE(IsSelectionToolBusy());
    EXPECT_EQ(Points().size(), static_cast<size_t>(kSelectionPointLimit));
    // The list is full: the next point is reported and the lasso closes
    // with what it has.
    EXPECT_EQ(Send(kSelMouseMove, 40, 40), 0);
    EXPECT_EQ(g_errors, (std::vector<std::pair<int, int>>{{-7035, -7035}}));
    EXPECT_FALSE(IsSelectionToolBusy());
    EXPECT_EQ(GetLastSelectionGestureKind(), 15);
    EXPECT_EQ(Points().size(), static_cast<size_t>(kSelectionPointLimit));
}

TEST_F(SelectionToolMouseTest, FeedbackDrawnAndErasedLeavesTheWindowAsItWas)
{
    struct Case {
        const char* name;
        int16_t tool;
        std::vector<std::pair<uint16_t, std::pair<int, int>>> messages;
    };
    const auto down = kSelLeftDown;
    const auto up = kSelLeftUp;
    const auto move = kSelMouseMove;
    // The paths are chosen for the ways drawing and erasing can get out of step. The rectangle
    // crosses its starting corner, one lasso closes on its own start, and the polygon is pressed
    // at (80, 90) while its band was last drawn to (90, 90). A release also follows one double
    // click and must not start anything.
    const std::vector<Case> cases = {
        {"lasso", 15, {{down, {20, 20}}, {move, {60, 25}}, {move, {90, 80}}, {move, {30, 70}}, {up, {30, 70}}}},
        {"lasso ending at its start", 15, {{down, {20, 20}}, {move, {60, 25}}, {move, {20, 20}}, {up, {20, 20}}}},
        {"wand stroke", 13, {{down, {20, 20}}, {move, {60, 25}}, {move, {90, 80}}, {up, {90, 80}}}},
        {"rectangle dragged about",
         2,
         {{down, {20, 20}}, {move, {60, 25}}, {move, {90, 80}}, {move, {10, 5}}, {move, {120, 100}}, {up, {120, 100}}}},
        {"ellipse", 14, {{down, {30, 20}}, {move, {90, 80}}, {move, {100, 60}}, {up, {100, 60}}}},
        {"rectangle click", 2, {{down, {30, 20}}, {up, {31, 21}}}},
        {"polygon with a wandering band",
         3,
         {{down, {20, 20}},
          {up, {20, 20}},
          {move, {70, 30}},
          {move, {90, 90}},
          {down, {80, 90}},
          {up, {80, 90}},
          {move, {40, 100}},
          {down, {40, 100}},
          {up, {40, 100}},
          {move, {45, 104}},
          {kSelLeftDoubleClick, {45, 104}},
          {up, {45, 104}}}},
        {"polygon of two points",
         3,
         {{down, {20, 20}}, {up, {20, 20}}, {move, {70, 30}}, {down, {70, 30}}, {up, {70, 30}}, {kSelLeftDoubleClick, {70, 30}}}},
        {"release without a press", 2, {{up, {20, 20}}}},
    };
    for (const Case& c : cases) {
        Paint();
        const std::vector<uint8_t> before = Surface();
        SelectTool(c.tool);
        bool drew = false;
        for (const auto& [message, at] : c.messages) {
            Send(message, at.first, at.second);
            // Noted after each message, because feedback may be drawn and gone again before the
            // gesture ends. Without this a tool that draws nothing would pass the comparison
            // below.
            drew = drew || Surface() != before;
        }
        EXPECT_FALSE(IsSelectionToolBusy()) << c.name;
        EraseSelectionToolFeedback(&record_);
        EXPECT_EQ(Surface(), before) << c.name;
        EraseSelectionToolFeedback(&record_); // nothing left to take away
        EXPECT_EQ(Surface(), before) << c.name;
        // The click and the lone release have two messages or fewer and need not draw anything, so
        // they are left out of this check.
        if (c.messages.size() > 2) {
            EXPECT_TRUE(drew) << c.name;
        }
    }

    // A gesture given up half-way takes its feedback with it.
    for (int16_t tool : {15, 2, 3}) {
        Paint();
        const std::vector<uint8_t> before = Surface();
        SelectTool(tool);
        Send(down, 20, 20);
        Send(move, 60, 25);
        Send(move, 90, 80);
        // Cancelling must restore the pixels by itself; no separate erase is called before the
        // comparison.
        CancelPendingSelectionShape(&record_);
        EXPECT_FALSE(IsSelectionToolBusy()) << tool;
        EXPECT_EQ(Surface(), before) << tool;
    }
}

TEST_F(SelectionToolMouseTest, ADragPastTheWindowEdgeScrollsTheViewInSteps)
{
    ShowImage(400, 300, 1, 1);
    // This scroller only records the step and shifts the visible part. It moves no pixels, so the
    // canvas can still be compared with the copy taken before the drag.
    SetImageWindowScroller([](ImageWindowRecord* window, int16_t dx, int16_t dy) {
        g_scrolls.emplace_back(dx, dy);
        window->visible.Offset(dx, dy);
        return 1;
    });
    Paint();
    const std::vector<uint8_t> before = Surface();
    SelectTool(2);
    Send(kSelLeftDown, 100, 80);
    Send(kSelMouseMove, 230, 80); // beyond the right edge
    Send(kSelMouseMove, 230, 80); // held there: scrolls again
    EXPECT_EQ(record_.visible.left, 20);
    // The window is 200 wide and the view has moved by 20, so the edge is 220 and not 230 + 20:
    // the pointer is held to the window's edge before it is mapped.
    EXPECT_EQ(GetSelectionGestureBounds().right, 220); // the window's far column, scrolled
    Send(kSelMouseMove, 150, 190); // beyond the bottom
    EXPECT_EQ(record_.visible.top, 10);
    Send(kSelMouseMove, -40, 50); // back past the left edge
    EXPECT_EQ(record_.visible.left, 10);
    // The same on the left: the edge is one less than the view's left side of 10, however far
    // outside the pointer is.
    EXPECT_EQ(GetSelectionGestureBounds().left, 9);
    Send(kSelMouseMove, 100, 100); // inside: no scrolling
    EXPECT_EQ(g_scrolls, (std::vector<std::pair<int, int>>{{10, 0}, {10, 0}, {0, 10}, {-10, 0}}));
    EXPECT_EQ(Send(kSelLeftUp, 100, 100), 0);
    EraseSelectionToolFeedback(&record_);
    EXPECT_EQ(Surface(), before);

    // Near the image's far edge the view scrolls only as far as the image.
    g_scrolls.clear();
    // Only 5 of the image's 400 columns are left beyond 395. The first move scrolls by 5 instead
    // of 10, and the second does not call the scroller at all.
    record_.visible = LongRect(195, 0, 395, 160);
    Send(kSelLeftDown, 100, 80);
    Send(kSelMouseMove, 210, 80);
    Send(kSelMouseMove, 210, 80);
    Send(kSelLeftUp, 210, 80);
    EXPECT_EQ(g_scrolls, (std::vector<std::pair<int, int>>{{5, 0}}));
    EXPECT_EQ(record_.visible.right, 400);
}

TEST_F(SelectionToolMouseTest, ZoomedWindowsMapPointsToImagePixels)
{
    // At 2:1 the point tools round up and the drag tools down.
    ShowImage(80, 60, 2, 1);
    SelectTool(15);
    Send(kSelLeftDown, 21, 31);
    Send(kSelMouseMove, 41, 31);
    Send(kSelLeftUp, 41, 31);
    std::vector<ShortPoint> p = Points();
    ASSERT_EQ(p.size(), 2u);
    // Rounded up, 21 / 2 gives 11 and 31 / 2 gives 16. The rectangle below is pressed at the same
    // place and starts at (10, 15).
    EXPECT_EQ(p[0].x, 11);
    EXPECT_EQ(p[0].y, 16);
    EXPECT_EQ(p[1].x, 21);
    EraseSelectionToolFeedback(&record_);

    SelectTool(2);
    Send(kSelLeftDown, 21, 31);
    Send(kSelMouseMove, 61, 51);
    ASSERT_EQ(Send(kSelLeftUp, 61, 51), 0);
    p = Points();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].x, 10);
    EXPECT_EQ(p[0].y, 15);
    EXPECT_EQ(p[2].x, 30);
    EXPECT_EQ(p[2].y, 25);
    EraseSelectionToolFeedback(&record_);

    // A press outside the image starts nothing.
    EXPECT_EQ(Send(kSelLeftDown, 170, 10), 0);
    EXPECT_FALSE(IsSelectionToolBusy());
    EXPECT_EQ(Send(kSelLeftUp, 170, 10), 1);
}

// Zoomed in, the wand's seed is the pixel clicked, in the picture's last
// column and row too (rounding up took the pixel below and to the right,
// and a click in the last column or row fell outside the picture).
TEST_F(SelectionToolMouseTest, TheWandSeedsThePixelUnderThePointerWhenZoomedIn)
{
    ShowImage(20, 10, 8, 1);
    SelectTool(13);
    // The first three presses have x = 44, 47 and 40, all within the block 40 to 47 that shows
    // column 5. The last has x = 156 and y = 76, in the blocks of column 19 and row 9, the last of
    // the 20 by 10 image.
    const struct {
        int x, y;
        ShortPoint seed;
    } cases[] = {
        {5 * 8 + 4, 2 * 8 + 4, ShortPoint(5, 2)},
        {5 * 8 + 7, 2 * 8 + 7, ShortPoint(5, 2)},
        {5 * 8, 2 * 8, ShortPoint(5, 2)},
        {19 * 8 + 4, 9 * 8 + 4, ShortPoint(19, 9)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Send(kSelLeftDown, c.x, c.y), 0) << c.x;
        EXPECT_EQ(Send(kSelLeftUp, c.x, c.y), 0) << c.x;
        const std::vector<ShortPoint> p = Points();
        ASSERT_EQ(p.size(), 1u) << c.x;
        EXPECT_EQ(p[0].x, c.seed.x) << c.x;
        EXPECT_EQ(p[0].y, c.seed.y) << c.x;
    }
}

// The status bar is told the pointer's image position and the dragged
// rectangle.
class StatusRecorder : public ImagingAppServices {
public:
    void ShowPointerPosition(const ImageWindowRecord*, POINT point) override
    {
        // Both calls write to one log as text, so a test checks their order along with their
        // values.
        log.push_back("at " + std::to_string(point.x) + "," + std::to_string(point.y));
    }
    void ShowRectangleStatus(const ImageWindowRecord*, POINT first, POINT second, SIZE size) override
    {
        log.push_back("box " + std::to_string(first.x) + "," + std::to_string(first.y) + " " +
                      std::to_string(second.x) + "," + std::to_string(second.y) + " " + std::to_string(size.cx) +
                      "x" + std::to_string(size.cy));
    }
    std::vector<std::string> log;
};

TEST_F(SelectionToolMouseTest, TheStatusBarShowsThePointerAndTheRectangle)
{
    // The recorder is not handed to the tools anywhere here; constructing it is what puts it in
    // use. It therefore has to exist before the first message is sent.
    StatusRecorder status;
    ShowImage(80, 60, 2, 1);
    SelectTool(2);
    Send(kSelLeftDown, 20, 30);
    Send(kSelMouseMove, 41, 51);
    // Each message reports the pointer first and then the box. The press at (20, 30) is pixel (10,
    // 15) with a box of one pixel. The move to (41, 51) rounds down to (20, 25), and the size
    // counts both ends: 20 - 10 + 1 = 11.
    EXPECT_EQ(status.log, (std::vector<std::string>{"at 10,15", "box 10,15 10,15 1x1", "at 20,25",
                                                    "box 10,15 20,25 11x11"}));
    Send(kSelLeftUp, 41, 51);
    EraseSelectionToolFeedback(&record_);
    // The release may have logged more, so the log is emptied before the lasso's single entry is
    // checked. The lasso reports a rounded-up position and no box.
    status.log.clear();
    SelectTool(15);
    Send(kSelLeftDown, 21, 31);
    EXPECT_EQ(status.log, (std::vector<std::string>{"at 11,16"}));
    // The lasso is still in progress, so it is given up here while the recorder is alive.
    CancelPendingSelectionShape(&record_);
}

} // namespace
