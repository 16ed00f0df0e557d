// The engine's shape codes through DispatchToolMouseMessage on an image
// window drawing into a canvas: lines rasterised under undo with no
// feedback left on the window, the readouts, chaining with the alternate
// press, the pattern stamping of lines and the pattern fill of rectangles,
// and the trackers' life across windows.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/raster/PatternTile.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/ImagingAppServices.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "model/UndoStore.h"
#include "model/ViewToolCalls.h"
#include "operations/filters/PatternTileFill.h"
#include "platform/tests/GdiTestUtil.h"
#include "platform/testsupport/TempFolder.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "services/Status.h"
#include "tools/PendingToolAction.h"
#include "tools/ShapeHelperDispatch.h"
#include "tools/ShapeHelpers.h"
#include "tools/ViewMouseDispatch.h"

namespace {

// The canvas is larger than the default 120 x 90 image of Window(), so comparing whole surfaces
// also catches feedback drawn beside the picture.
constexpr int kTrackCanvasW = 160;
constexpr int kTrackCanvasH = 120;

std::vector<ShortRect> g_trackRefreshes;
std::vector<int> g_trackNullRefreshes;
// Takes the place of the view's refresh call. A null area has no rectangle to copy, so it is
// counted in a list of its own; the pattern line test reads that list to tell a whole image
// repaint from a partial one.
void TrackRecordRefresh(const ShortRect* area)
{
    if (area == nullptr)
        g_trackNullRefreshes.push_back(1);
    else
        g_trackRefreshes.push_back(*area);
}

std::vector<int16_t> g_trackErrors;

class TrackRecordingServices : public ImagingAppServices {
public:
    void ShowLineStatus(const ImageWindowRecord*, POINT, POINT, double, double angle) override
    {
        angles.push_back(angle);
    }
    void ShowStatusMessage(UINT id) override { messages.push_back(id); }
    void ShowToolStatus(int indicator) override { indicators.push_back(indicator); }
    std::vector<double> angles;
    std::vector<UINT> messages;
    std::vector<int> indicators;
};

// A pattern tile that records what it is asked to paint.
struct TrackPatternCalls {
    int fills = 0;
    ShortRect fillRect;
    // Starts at -1 so that a fill that never came can't be mistaken for one that passed 0 or 1.
    int keepOrigin = -1;
    int stamps = 0;
    ShortPoint start, end;
    int16_t step = 0;
};
TrackPatternCalls g_trackPattern;
class TrackRecordingPattern : public PatternTile {
public:
    // This overload records nothing and returns 0, so a shape filled through it would leave the
    // fill count short in the tests.
    int FillRect(ShapeTarget&, const ShortRect&, int) override { return 0; }
    // Reports success without touching a pixel. Whatever the tests then find painted comes from
    // the shape's own drawing and not from the tile.
    int FillRect(ImageDescriptorRecord*, ShortRect* rect, int keepOrigin) override
    {
        ++g_trackPattern.fills;
        g_trackPattern.fillRect = *rect;
        g_trackPattern.keepOrigin = keepOrigin;
        return 1;
    }
    // Like the fill, it paints nothing and returns 1. The points are kept as they were passed, so
    // a test can compare them directly with the mouse positions of the drag.
    int StampAlongLine(ImageDescriptorRecord*, ShortPoint start, ShortPoint end, int16_t step) override
    {
        ++g_trackPattern.stamps;
        g_trackPattern.start = start;
        g_trackPattern.end = end;
        g_trackPattern.step = step;
        return 1;
    }
};
TrackRecordingPattern g_trackTile;
// The tile is a global, so the pointer handed out here stays valid for as long as a provider may
// be asked for it.
PatternTile* TrackTileProvider() { return &g_trackTile; }

class ShapeTrackerDispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Engine memory comes first because the images that Window() makes later depend on it;
        // TearDown gives it up last for the same reason.
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill"), 512);
        ASSERT_TRUE(memory_->Started());
        services_ = std::make_unique<TrackRecordingServices>();
        // Starts from the default calls and replaces just the refresh. The recorder draws nothing,
        // so a finished shape changes the image but never reaches the canvas. That is why a test
        // can expect the surface to equal its state before the drag even though a line was
        // painted.
        calls_ = DefaultViewToolCalls();
        calls_.refreshImageArea = TrackRecordRefresh;
        // The address of a member is handed over, so TearDown must withdraw it before the fixture
        // is destroyed.
        SetViewToolCalls(&calls_);
        g_trackRefreshes.clear();
        g_trackNullRefreshes.clear();
        g_trackErrors.clear();
        g_trackPattern = TrackPatternCalls{};
        // The lambda captures nothing and writes to a global list; of the two values it gets, only
        // the code is kept.
        SetReportErrorCodeHandler([](int16_t code, int16_t) { g_trackErrors.push_back(code); });
        SetCurrentPatternTileProvider(nullptr);
        PreferencesBlock* prefs = GetPreferences();
        // The preferences outlive a single test, so options set by an earlier test would otherwise
        // leak into the next. Each test then sets just the bits it needs.
        prefs->toolOption1 = prefs->toolOption3 = prefs->toolOption4 = prefs->toolOption5 = 0;
        prefs->toolOption2 = 0;
        // Black on white: the test images are filled with 255, so ink in the foreground colour
        // shows up as a byte below 255.
        const BYTE fg[4] = {0, 0, 0, 0}, bg[4] = {255, 255, 255, 0};
        SetForegroundColor(fg);
        SetBackgroundColor(bg);
        // Neighbouring pixels get different colours, for example (10, 40) is RGB(30, 200, 50) and
        // (11, 40) is RGB(33, 200, 51). Feedback that is taken back badly or one pixel off
        // therefore shows in a surface comparison, which a flat background could hide.
        for (int y = 0; y < kTrackCanvasH; ++y)
            for (int x = 0; x < kTrackCanvasW; ++x)
                SetPixel(canvas_.dc, x, y, RGB((x * 3) & 255, (y * 5) & 255, (x + y) & 255));
    }
    void TearDown() override
    {
        // A tracker may still be alive here, as the line's stays after its release. It has to end
        // while its window, its image and the hooks it may call still exist.
        FinishToolHelper();
        SetCurrentPatternTileProvider(nullptr);
        SetReportErrorCodeHandler(nullptr);
        SetViewToolCalls(nullptr);
        // The images are raw pointers owned by the fixture. They are freed before memory_ goes,
        // each after its selection outline.
        for (ImageDescriptorRecord* image : images_) {
            FreeSelectionOutline(image);
            FreeImage(image);
        }
        services_.reset();
        memory_.reset();
    }

    // A white RGB picture, wholly selected, on a window drawing into the
    // canvas at 1:1.
    ImageWindowRecord* Window(int width = 120, int height = 90)
    {
        ImageDescriptorRecord* image = MakeFilledImage(24, 3, width, height, 255);
        // Registered before the first check, so TearDown frees the image even when the selection
        // command fails.
        images_.push_back(image);
        EXPECT_EQ(ApplySelectionMaskCommand(image, 0, kSelectAllCommand), 0);
        // Each window is a separate allocation, so the pointer returned stays valid when a later
        // call makes the vector grow. Tests with two windows rely on that.
        windows_.push_back(std::make_unique<ImageWindowRecord>());
        ImageWindowRecord* window = windows_.back().get();
        window->image = image;
        window->viewMask = 0x87;
        window->dc = canvas_.dc;
        window->clientRect = ShortRect(0, 0, kTrackCanvasW, kTrackCanvasH);
        // With a zoom of 1/1 and both the client area and the visible part starting at (0, 0), a
        // mouse position is also the image pixel: a press at (10, 40) means pixel (10, 40).
        window->zoomNumerator = window->zoomDenominator = 1;
        window->zoomedWidth = width;
        window->zoomedHeight = height;
        window->visible = LongRect(0, 0, width, height);
        return window;
    }
    // The dispatcher takes the keys before the position; here they come last so that they can be
    // left out.
    static void Send(ImageWindowRecord* window, int16_t code, uint16_t message, int x, int y, uint16_t keys = 0)
    {
        DispatchToolMouseMessage(window, code, 10, message, keys, static_cast<int16_t>(x), static_cast<int16_t>(y));
    }
    // Plays a whole drag: the press, a move to the halfway point, a move to the end and the
    // release. From (10, 10) to (40, 10) the halfway point is (25, 10). Equal end points are
    // allowed and give a drag that stays in place.
    static void DragWith(ImageWindowRecord* window, int16_t code, ShortPoint from, ShortPoint to, uint16_t keys = 0,
                         uint16_t press = kEngineButtonDown)
    {
        Send(window, code, press, from.x, from.y, keys);
        Send(window, code, kEngineMouseMove, (from.x + to.x) / 2, (from.y + to.y) / 2, keys);
        Send(window, code, kEngineMouseMove, to.x, to.y, keys);
        // The release is taken to be the message number after the press, so press must be a
        // button-down code for which that holds, as with the normal and the alternate button.
        Send(window, code, static_cast<uint16_t>(press + 1), to.x, to.y, keys);
    }
    // Returns a copy of all 160 x 120 x 4 = 76800 bytes, so a snapshot taken before a drag is not
    // altered by what is drawn later.
    std::vector<uint8_t> Surface() const
    {
        return std::vector<uint8_t>(canvas_.bits, canvas_.bits + canvas_.w * canvas_.h * 4);
    }
    // Lists the pixels that are no longer white, row by row. It looks at the first of the three
    // bytes only, which is enough for black ink on the white pictures of Window() but would miss a
    // colour whose first byte is 255.
    static std::vector<ShortPoint> Painted(const ImageDescriptorRecord* image)
    {
        const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
        std::vector<ShortPoint> out;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                if (bytes[(static_cast<size_t>(y) * image->width + x) * 3] != 255)
                    out.emplace_back(static_cast<int16_t>(x), static_cast<int16_t>(y));
        return out;
    }

    // Declared first and so destroyed last, which keeps the folder in place for as long as the
    // engine memory that spills into it.
    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    std::unique_ptr<TrackRecordingServices> services_;
    ViewToolCalls calls_{};
    gditest::Canvas canvas_{kTrackCanvasW, kTrackCanvasH};
    std::vector<ImageDescriptorRecord*> images_;
    std::vector<std::unique_ptr<ImageWindowRecord>> windows_;
};

TEST_F(ShapeTrackerDispatchTest, ATwoPixelLineIsRasterisedUnderUndoAndLeavesNoFeedbackOnTheWindow)
{
    GetPreferences()->toolOption1 = 2; // two pixels, plain ends
    ImageWindowRecord* window = Window();
    const std::vector<uint8_t> before = Surface();
    Send(window, 83, kEngineButtonDown, 10, 40);
    Send(window, 83, kEngineMouseMove, 50, 40);
    EXPECT_NE(Surface(), before); // the rubber band is on the window
    Send(window, 83, kEngineMouseMove, 90, 40);
    Send(window, 83, kEngineButtonUp, 90, 40);
    // The feedback is gone: the window is as before the drag.
    EXPECT_EQ(Surface(), before);
    // The line: rows 39-41 at most, from x 10 to 90, nothing elsewhere.
    const std::vector<ShortPoint> painted = Painted(window->image);
    ASSERT_FALSE(painted.empty());
    // Both start outside the picture, on the wrong side, so the first painted pixel replaces them.
    int left = 999, right = -1;
    for (const ShortPoint& p : painted) {
        EXPECT_GE(p.y, 39);
        EXPECT_LE(p.y, 41);
        left = std::min<int>(left, p.x);
        right = std::max<int>(right, p.x);
    }
    // One pixel of play on either side allows for the smoothed ends.
    EXPECT_NEAR(left, 10, 1);
    EXPECT_NEAR(right, 90, 1);
    const std::vector<uint8_t> bytes = ReadPlanePixels(window->image->planes[0]);
    EXPECT_LT(bytes[(40 * 120 + 50) * 3], 16); // the foreground, black (smoothed edges)
    EXPECT_EQ(window->image->changed, 1);
    // The repaint covers the line grown by its width.
    ASSERT_EQ(g_trackRefreshes.size(), 1u);
    // The width of 2 is added on each side: 10 - 2 = 8, 90 + 2 = 92, 40 - 2 = 38 and 40 + 2 = 42.
    EXPECT_EQ(g_trackRefreshes[0].left, 8);
    EXPECT_EQ(g_trackRefreshes[0].right, 92);
    EXPECT_EQ(g_trackRefreshes[0].top, 38);
    EXPECT_EQ(g_trackRefreshes[0].bottom, 42);
    // The tracker stays for the next line; undo takes the line back.
    EXPECT_TRUE(HasToolHelper());
    ShortRect area;
    // A result of 0 means that an older version was there to switch to; without this check an
    // empty picture could not be credited to the undo.
    ASSERT_EQ(SwitchUndoVersion(window->image, &area, kUndoToOlder), 0);
    EXPECT_TRUE(Painted(window->image).empty());
}

TEST_F(ShapeTrackerDispatchTest, TheCurvesLineFollowsThePointerAndLeavesNoTrailBehindTheHandles)
{
    GetPreferences()->toolOption3 = 2; // two pixels
    ImageWindowRecord* window = Window();
    const std::vector<uint8_t> before = Surface();
    // Compares the three colour bytes of one canvas pixel and leaves the fourth byte of its four
    // out.
    auto at = [](const std::vector<uint8_t>& surface, int x, int y) {
        const size_t i = (static_cast<size_t>(y) * kTrackCanvasW + x) * 4;
        return std::vector<uint8_t>(surface.begin() + i, surface.begin() + i + 3);
    };
    // Dragging the line: the rubber band runs from the press to the pointer.
    Send(window, 84, kEngineButtonDown, 10, 40);
    Send(window, 84, kEngineMouseMove, 50, 40);
    EXPECT_NE(at(Surface(), 30, 40), at(before, 30, 40));
    Send(window, 84, kEngineMouseMove, 90, 40);
    EXPECT_NE(at(Surface(), 70, 40), at(before, 70, 40));
    // Released: the handles and the still straight curve between them are
    // shown (x 50 lies between the boxes of handles 3 and 4).
    Send(window, 84, kEngineButtonUp, 90, 40);
    EXPECT_NE(at(Surface(), 50, 40), at(before, 50, 40));
    // Bending it leaves no straight line behind, and once the curve is
    // drawn the window is as before.
    Send(window, 84, kEngineButtonDown, 63, 40); // handle 4
    Send(window, 84, kEngineMouseMove, 63, 10);
    Send(window, 84, kEngineButtonUp, 63, 10);
    EXPECT_EQ(at(Surface(), 50, 40), at(before, 50, 40));
    // The curve's tracker waits for further bending after a release, so the test ends it
    // explicitly before looking at the picture.
    FinishToolHelper();
    EXPECT_EQ(Surface(), before);
    EXPECT_FALSE(Painted(window->image).empty());
}

TEST_F(ShapeTrackerDispatchTest, TheLineReadsNinetyUpAndThreeSixtyRight)
{
    ImageWindowRecord* window = Window();
    struct Case {
        ShortPoint to;
        double angle;
    };
    // Window y grows downwards, so "up" is the smaller y: from (50, 40) to (50, 10) reads 90.
    // Straight right reads 360 and not 0.
    const Case cases[] = {{{50, 10}, 90}, {{20, 40}, 180}, {{50, 70}, 270}, {{80, 40}, 360}};
    for (const Case& c : cases) {
        services_->angles.clear();
        Send(window, 83, kEngineButtonDown, 50, 40);
        Send(window, 83, kEngineMouseMove, c.to.x, c.to.y);
        ASSERT_FALSE(services_->angles.empty());
        EXPECT_DOUBLE_EQ(services_->angles.back(), c.angle) << c.to.x << "," << c.to.y;
        Send(window, 83, kEngineButtonUp, c.to.x, c.to.y);
    }
    EXPECT_DOUBLE_EQ(DragAngle(10, 0), 360.0);
    // 3 down over 10 across is 16.7 degrees below the horizontal, and 360 - 16.7 = 343.3. With 8
    // up the angle is counted directly, 38.7.
    EXPECT_NEAR(DragAngle(10, 3), 343.3, 0.05);
    EXPECT_NEAR(DragAngle(10, -8), 38.7, 0.05);
}

TEST_F(ShapeTrackerDispatchTest, AnAlternatePressChainsLinesKeepsTheEllipseCentreAndNotInFanMode)
{
    GetPreferences()->toolOption1 = 2;
    ImageWindowRecord* window = Window();
    // Line: a second line with Ctrl starts at the first one's end.
    DragWith(window, 83, ShortPoint(10, 10), ShortPoint(40, 10));
    // The press is at (60, 50), but the segment starts at (40, 10). Halfway between them is (50,
    // 30), the pixel checked below.
    Send(window, 83, kEngineAltButtonDown, 60, 50);
    auto* line = static_cast<LineShapeHelper*>(GetToolHelper());
    ASSERT_NE(line, nullptr);
    Send(window, 83, kEngineMouseMove, 60, 50);
    Send(window, 83, kEngineAltButtonUp, 60, 50);
    // The second segment runs from (40, 10): pixels on its way at (50, 30).
    const std::vector<uint8_t> chained = ReadPlanePixels(window->image->planes[0]);
    EXPECT_NE(chained[(30 * 120 + 50) * 3], 255);
    FinishToolHelper();

    // Fan mode: the alternate press starts at the first point again.
    GetPreferences()->toolOption1 = 2u | (1u << 11);
    ImageWindowRecord* fan = Window();
    DragWith(fan, 83, ShortPoint(10, 10), ShortPoint(40, 10));
    // All messages of this drag are at (60, 50), so only the remembered first point can give the
    // line any length. From (10, 10) it crosses row 30 at x 35, while a chained line from (40, 10)
    // would cross it at x 50, which must stay white.
    DragWith(fan, 83, ShortPoint(60, 50), ShortPoint(60, 50), 0, kEngineAltButtonDown);
    const std::vector<uint8_t> fanned = ReadPlanePixels(fan->image->planes[0]);
    EXPECT_EQ(fanned[(30 * 120 + 50) * 3], 255);
    EXPECT_NE(fanned[(30 * 120 + 35) * 3], 255); // from (10, 10) to (60, 50)
    FinishToolHelper();

    // Ellipse: the alternate press keeps the centre of the first one.
    GetPreferences()->toolOption4 = (1u << 10) | (1u << 18);
    ImageWindowRecord* oval = Window();
    DragWith(oval, 86, ShortPoint(60, 45), ShortPoint(80, 55));
    Send(oval, 86, kEngineAltButtonDown, 100, 75);
    Send(oval, 86, kEngineMouseMove, 100, 75);
    Send(oval, 86, kEngineAltButtonUp, 100, 75);
    // Half-axes 40 and 30 round (60, 45): the left end at x 20.
    const std::vector<uint8_t> ovals = ReadPlanePixels(oval->image->planes[0]);
    // The first ellipse reaches left only to 60 - 20 = 40, so ink near x 20 can come from the
    // second one alone: 100 - 60 = 40 and 60 - 40 = 20.
    bool leftEnd = false;
    for (int x = 19; x <= 21; ++x)
        leftEnd = leftEnd || ovals[(45 * 120 + x) * 3] != 255;
    EXPECT_TRUE(leftEnd);
}

TEST_F(ShapeTrackerDispatchTest, APolylineDoubleClickedAfterOneSegmentDrawsNothingAndEnds)
{
    ImageWindowRecord* window = Window();
    DragWith(window, 82, ShortPoint(10, 10), ShortPoint(50, 40));
    EXPECT_TRUE(HasToolHelper());
    // One segment is not enough for a polyline, so the double click ends the tracker without
    // drawing, leaves the image unchanged and sets the status indicator back to 0.
    Send(window, 82, kEngineDoubleClick, 50, 40);
    EXPECT_FALSE(HasToolHelper());
    EXPECT_TRUE(Painted(window->image).empty());
    EXPECT_EQ(window->image->changed, 0);
    ASSERT_FALSE(services_->indicators.empty());
    EXPECT_EQ(services_->indicators.back(), 0);
}

TEST_F(ShapeTrackerDispatchTest, APressOnASecondWindowEndsTheFirstWindowsTracker)
{
    ImageWindowRecord* first = Window();
    ImageWindowRecord* second = Window();
    Send(first, 85, kEngineButtonDown, 10, 10);
    ToolHelperRoot* helper = GetToolHelper();
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->GetWindow(), first);
    // The first window never gets its release. Its tracker is ended by this press, so helper must
    // not be used from here on and the current one is fetched again.
    Send(second, 85, kEngineButtonDown, 20, 20);
    ASSERT_NE(GetToolHelper(), nullptr);
    EXPECT_EQ(GetToolHelper()->GetWindow(), second);
    Send(second, 85, kEngineButtonUp, 40, 40);
    EXPECT_FALSE(HasToolHelper()); // the rectangle is done at its release
}

TEST_F(ShapeTrackerDispatchTest, AMoveWithoutATrackerShowsTheCodesHint)
{
    ImageWindowRecord* window = Window();
    const struct {
        int16_t code;
        UINT hint;
    } cases[] = {{80, 1697}, {81, 1699}, {82, 1695}, {83, 1692}, {84, 1693}, {85, 1698}, {86, 1696}};
    for (const auto& c : cases) {
        services_->messages.clear();
        Send(window, c.code, kEngineMouseMove, 30, 30);
        ASSERT_EQ(services_->messages.size(), 1u) << c.code;
        EXPECT_EQ(services_->messages[0], c.hint) << c.code;
    }
    services_->messages.clear();
    // Code 5 is not one of the shape codes 80 to 86, so a move with it shows no hint.
    Send(window, 5, kEngineMouseMove, 30, 30);
    EXPECT_TRUE(services_->messages.empty());
}

TEST_F(ShapeTrackerDispatchTest, WithoutAPatternTheTrackersSayTwentyOneHundredSevenAndDrawNothing)
{
    PreferencesBlock* prefs = GetPreferences();
    // Rectangle, outlined and filled with the pattern (fill mode 4).
    prefs->toolOption3 = (2u << 12) | (1u << 20) | (1u << 21) | (4u << 22);
    // Line, stamping the pattern.
    prefs->toolOption1 = 2u | (1u << 12);
    // Ellipse outlined and filled (the fill mode is the rectangle's: 4).
    prefs->toolOption4 = (2u << 10) | (1u << 18) | (1u << 19);
    struct Case {
        const char* name;
        int16_t code;
    };
    const Case cases[] = {{"rectangle", 85}, {"line", 83}, {"ellipse", 86}};
    for (const Case& c : cases) {
        // A fresh window for each shape, so that the changed flag and the undo state belong to
        // this drag alone.
        ImageWindowRecord* window = Window();
        g_trackErrors.clear();
        DragWith(window, c.code, ShortPoint(20, 20), ShortPoint(60, 50));
        // The line's tracker outlives its release and would otherwise still be there when the next
        // shape starts.
        FinishToolHelper();
        // Exactly one report for a whole drag. The missing tile cancels the outline too, and it
        // does so before an undo version is saved, so the picture and its history stay as they
        // were.
        ASSERT_EQ(g_trackErrors.size(), 1u) << c.name;
        EXPECT_EQ(g_trackErrors[0], kStatusNoPatternTile) << c.name;
        EXPECT_EQ(StatusStringId(g_trackErrors[0]), 20107u);
        EXPECT_TRUE(Painted(window->image).empty()) << c.name;
        EXPECT_EQ(window->image->changed, 0) << c.name;
        ShortRect area;
        EXPECT_NE(SwitchUndoVersion(window->image, &area, kUndoToOlder), 0) << c.name << ": no undo was saved";
    }
}

TEST_F(ShapeTrackerDispatchTest, ThePatternFillsTheRectangleFromItsCornerAndTheOutlineFollows)
{
    SetCurrentPatternTileProvider(TrackTileProvider);
    GetPreferences()->toolOption3 = (2u << 12) | (1u << 20) | (1u << 21) | (4u << 22);
    ImageWindowRecord* window = Window();
    // Dragged from the bottom right to the top left on purpose: the tile must still be given an
    // ordered rectangle, (20, 20) to (60, 50).
    DragWith(window, 85, ShortPoint(60, 50), ShortPoint(20, 20));
    EXPECT_EQ(g_trackPattern.fills, 1);
    EXPECT_EQ(g_trackPattern.keepOrigin, 1);
    EXPECT_EQ(g_trackPattern.fillRect.left, 20);
    EXPECT_EQ(g_trackPattern.fillRect.top, 20);
    EXPECT_EQ(g_trackPattern.fillRect.right, 60);
    EXPECT_EQ(g_trackPattern.fillRect.bottom, 50);
    EXPECT_TRUE(g_trackErrors.empty());
    // The outline is drawn; the inside is the tile's (left white here).
    const std::vector<uint8_t> bytes = ReadPlanePixels(window->image->planes[0]);
    // (40, 20) lies on the top edge and (40, 35) well inside.
    EXPECT_NE(bytes[(20 * 120 + 40) * 3], 255);
    EXPECT_EQ(bytes[(35 * 120 + 40) * 3], 255);
    EXPECT_EQ(window->image->changed, 1);

    // Without the outline only the tile paints.
    GetPreferences()->toolOption3 = (2u << 12) | (1u << 21) | (4u << 22);
    ImageWindowRecord* plain = Window();
    DragWith(plain, 85, ShortPoint(20, 20), ShortPoint(60, 50));
    // The count runs on from the first drag, so 2 means one more fill.
    EXPECT_EQ(g_trackPattern.fills, 2);
    EXPECT_TRUE(Painted(plain->image).empty());
    // The image counts as changed although the recording tile altered no pixel.
    EXPECT_EQ(plain->image->changed, 1);
}

TEST_F(ShapeTrackerDispatchTest, APatternLineStampsFromTheAnchorToTheEndAtTheStampStep)
{
    SetCurrentPatternTileProvider(TrackTileProvider);
    GetPreferences()->toolOption1 = 2u | (1u << 12);
    // With pattern stamping on (bit 12 of toolOption1), this value is passed to the tile as its
    // step.
    GetPreferences()->toolOption2 = 7;
    ImageWindowRecord* window = Window();
    DragWith(window, 83, ShortPoint(10, 15), ShortPoint(70, 45));
    EXPECT_EQ(g_trackPattern.stamps, 1);
    EXPECT_EQ(g_trackPattern.start.x, 10);
    EXPECT_EQ(g_trackPattern.start.y, 15);
    EXPECT_EQ(g_trackPattern.end.x, 70);
    EXPECT_EQ(g_trackPattern.end.y, 45);
    EXPECT_EQ(g_trackPattern.step, 7);
    EXPECT_TRUE(Painted(window->image).empty()); // no drawn line besides the stamps
    EXPECT_EQ(window->image->changed, 1);
    EXPECT_EQ(g_trackNullRefreshes.size(), 1u); // the whole image
    EXPECT_TRUE(HasToolHelper());
}

} // namespace

namespace {

// With the program's own tile: a grey 4 x 4 tile fills the dragged
// rectangle (right and bottom exclusive) and is stamped along a line.
TEST_F(ShapeTrackerDispatchTest, TheProgramsTileFillsTheRectangleAndIsStampedAlongTheLine)
{
    InstallPatternTiles();
    // Grey 60 differs from both the white picture and the black foreground, so finding it proves
    // that the tile painted the pixel. One even colour also makes the result independent of where
    // the tile starts.
    ImageDescriptorRecord* tile = MakeFilledImage(24, 3, 4, 4, 60);
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(SetCurrentPatternFromImage(tile), 1);
    // The source image goes before anything is drawn, so the pattern can't depend on it
    // afterwards.
    FreeImage(tile);
    GetPreferences()->toolOption3 = (1u << 21) | (4u << 22); // filled with the pattern, no outline
    ImageWindowRecord* window = Window();
    DragWith(window, 85, ShortPoint(20, 10), ShortPoint(50, 30));
    const std::vector<uint8_t> filled = ReadPlanePixels(window->image->planes[0]);
    auto at = [&](const std::vector<uint8_t>& bytes, int x, int y) { return bytes[(y * 120 + x) * 3]; };
    // Dragging from (20, 10) to (50, 30) fills columns 20 to 49 and rows 10 to 29; the points just
    // outside on the right, left and top stay white.
    EXPECT_EQ(at(filled, 20, 10), 60);
    EXPECT_EQ(at(filled, 49, 29), 60);
    EXPECT_EQ(at(filled, 35, 20), 60);
    EXPECT_EQ(at(filled, 50, 20), 255);
    EXPECT_EQ(at(filled, 19, 20), 255);
    EXPECT_EQ(at(filled, 35, 9), 255);
    EXPECT_EQ(window->image->changed, 1);

    // A horizontal line at row 60 stamped every 10 pixels from x 10 to 70.
    GetPreferences()->toolOption1 = 2u | (1u << 12);
    GetPreferences()->toolOption2 = 10;
    ImageWindowRecord* line = Window();
    DragWith(line, 83, ShortPoint(10, 60), ShortPoint(70, 60));
    FinishToolHelper();
    const std::vector<uint8_t> stamped = ReadPlanePixels(line->image->planes[0]);
    // Seven stamps, at x 10, 20 and so on to 70, both ends included. The point (x + 1, 61) is
    // inside a 4 x 4 stamp whether its corner or its middle is placed at (x, 60).
    for (int x = 10; x <= 70; x += 10)
        EXPECT_EQ(at(stamped, x + 1, 61), 60) << x; // inside the stamp at x
    // Stamps 4 wide at a step of 10 leave gaps of 6 pixels, and x 15 falls into the first of them.
    EXPECT_EQ(at(stamped, 15, 61), 255); // between stamps
    EXPECT_EQ(at(stamped, 40, 65), 255); // below them
    // Dropped here, while the engine memory is still running, so that the tile is not carried over
    // into another test.
    DeleteCurrentPatternTile();
}

} // namespace
