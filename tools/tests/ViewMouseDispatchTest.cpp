// The view mouse dispatch: the image point under the window point, the
// status readout, the Shift constraint, the refusal to paint on indexed
// images, the handlers by engine code (paint, scroll, zoom and the tools
// reached through ViewDispatchCalls), autoscroll, the repaint of an image
// area in every window, and the colour and channel an operation takes.
#include "tools/ViewMouseDispatch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/ImageToolCalls.h"
#include "model/ImagingAppServices.h"
#include "model/ToolRepaint.h"
#include "model/ViewToolCalls.h"
#include "prefs/PreferencesBlock.h"
#include "services/CursorShape.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EditToolCalls.h"
#include "tools/ViewDispatchCalls.h"

namespace {

// Everything the dispatch handed on, in order.
struct DispatchLog {
    std::vector<std::string> calls;
    std::vector<POINT> positions;     // pointer position readouts
    std::vector<POINT> colours;       // pointer colour readouts
    // Each entry flattens a readout into six numbers: current x and y, anchor x and y, then width
    // and height.
    std::vector<std::vector<int>> rectangles; // drag readouts: current, anchor, size
    std::vector<ShortPoint> imagePoints; // as the fill tool or paint engine got them
    // The message words as the recorders received them, flag bits included, so a test can see what
    // the dispatch left in or took out.
    std::vector<uint16_t> messages;
    std::vector<std::pair<int16_t, int16_t>> scrolls;
    std::vector<std::vector<int>> zooms;
    std::vector<ShortRect> drawn;
    // The handler appends the code and then the detail, so one report fills two entries.
    std::vector<int16_t> errors;
    // What the recording paint engine returns. A test sets it to 0 to play an engine that refuses
    // the press.
    int16_t engineAnswer = 1;
    int progress = 0;
    // What the recording range check answers. It is read at the time of the call, so a test can
    // change it after SetUp.
    int outOfRange = 0;
};

// The recorders are lambdas without captures and cannot reach the fixture, so they share this one
// static log. It outlives each test, which is why SetUp assigns a fresh one.
DispatchLog& Log()
{
    static DispatchLog log;
    return log;
}

// Records the three status readouts instead of showing them. The window argument is ignored, as
// the fixture works with a single window_.
class StatusServices : public ImagingAppServices {
public:
    void ShowPointerPosition(const ImageWindowRecord*, POINT point) override { Log().positions.push_back(point); }
    void ShowPointerColour(const ImageWindowRecord*, POINT point) override { Log().colours.push_back(point); }
    void ShowRectangleStatus(const ImageWindowRecord*, POINT current, POINT anchor, SIZE size) override
    {
        Log().rectangles.push_back({current.x, current.y, anchor.x, anchor.y, size.cx, size.cy});
    }
};

// Starts from the default table and replaces the entries the tests observe; the entries not
// assigned here keep their default behaviour.
ViewDispatchCalls RecordingCalls()
{
    ViewDispatchCalls calls = DefaultViewDispatchCalls();
    calls.imageDisplayRenderer = [](ImageWindowRecord*, ShortRect* area) {
        Log().drawn.push_back(*area);
        return 0;
    };
    calls.scrollImageWindow = [](ImageWindowRecord* window, int16_t dx, int16_t dy) {
        Log().scrolls.emplace_back(dx, dy);
        // The recorder also moves the visible rectangle, as later steps of a drag depend on it.
        // Without this the edge stops and the autoscrolled paint point would be worked out from
        // the old position.
        window->visible.Offset(dx, dy);
        return 1;
    };
    calls.zoomAtPoint = [](ImageWindowRecord*, int message, int x, int y) {
        Log().zooms.push_back({message, x, y});
        return 1;
    };
    // Both zoom arguments are ignored; the log alone decides the answer.
    calls.isZoomOutOfRange = [](const ImageWindowRecord*, int, int) { return Log().outOfRange; };
    calls.trackSelectionToolMouse = [](ImageWindowRecord*, uint16_t message, uint16_t, int16_t, int16_t) -> int16_t {
        Log().calls.push_back("selection");
        Log().messages.push_back(message);
        return 1;
    };
    calls.runFillToolMouse = [](ImageWindowRecord*, uint16_t message, int16_t ix, int16_t iy, int16_t, int16_t,
                                int16_t code) -> int16_t {
        Log().calls.push_back("fill " + std::to_string(code));
        Log().messages.push_back(message);
        Log().imagePoints.emplace_back(ix, iy);
        return 1;
    };
    calls.trackImageMouse = [](ImageWindowRecord*, uint16_t message, int16_t, int16_t) -> int16_t {
        // The mode is read while the tracker runs, so the entry shows which mode the dispatch had
        // in force at that moment, not the code the test selected.
        Log().calls.push_back("mode " + std::to_string(GetImageMouseMode()));
        Log().messages.push_back(message);
        // Differs from the 1 of the other recorders, so a test can tell that the tracker's own
        // answer comes back through the dispatch.
        return 7;
    };
    return calls;
}

// Replaces only the paint engine's entry in the default table.
EditToolCalls RecordingEngine()
{
    EditToolCalls calls = DefaultEditToolCalls();
    calls.paintEngineHandleMessage = [](ImageWindowRecord*, uint16_t message, uint16_t, int16_t x,
                                        int16_t y) -> int16_t {
        // The two digits are the painting flag and then the display flag as they stand during the
        // call. "paint 10" therefore means painting on and display off.
        Log().calls.push_back("paint " + std::to_string(GetToolPaintingFlag()) + std::to_string(GetDisplayEnabledFlag()));
        Log().messages.push_back(message);
        Log().imagePoints.emplace_back(x, y);
        return Log().engineAnswer;
    };
    return calls;
}

// Drives the dispatch with one window over a 400 x 300 RGB image that has no pixel memory behind
// it. Everything the dispatch would hand to tools, renderer or status display ends in the log, so
// tests compare log entries and the dispatch's state getters.
class ViewMouseDispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log comes first, so that nothing recorded by an earlier test is counted in this one.
        Log() = DispatchLog{};
        ResetEngineToolState();
        ResetViewMouseDispatch();
        viewCalls_ = RecordingCalls();
        // The tables are fixture members, so the addresses handed over stay valid until TearDown
        // passes null.
        SetViewDispatchCalls(&viewCalls_);
        editCalls_ = RecordingEngine();
        SetEditToolCalls(&editCalls_);
        SetReportErrorCodeHandler([](int16_t code, int16_t detail) {
            Log().errors.push_back(code);
            Log().errors.push_back(detail);
        });
        // Type and depth are kept twice, in the descriptor and in its base plane. Tests that
        // change the kind of image set both where both matter.
        image_.type = kImageTypeRgb;
        image_.depth = 24;
        image_.currentPlane = 1;
        SetPlane(400, 300, 24, kImageTypeRgb);
        window_.image = &image_;
        window_.viewMask = 0x87;
        // Comes after SetPlane, because the zoomed size is computed from the plane's width and
        // height.
        Show(1, 1, 0, 0);
    }
    void TearDown() override
    {
        // The tool state, the call tables and the error handler are global, so they are put back
        // here or the next fixture would inherit them.
        SetViewDispatchCalls(nullptr);
        SetEditToolCalls(nullptr);
        SetReportErrorCodeHandler(nullptr);
        ResetEngineToolState();
        ResetViewMouseDispatch();
    }

    // Sets up plane 0 only and selects all of it. The descriptor's own type and depth and the
    // window's zoomed size stay as they were, so a caller that needs them changed does so itself.
    void SetPlane(int width, int height, int depth, int type)
    {
        ImagePlaneDescriptor& base = image_.planes[0];
        base.width = static_cast<int16_t>(width);
        base.height = static_cast<int16_t>(height);
        base.depth = static_cast<int16_t>(depth);
        base.type = static_cast<int16_t>(type);
        base.selection = ShortRect(0, 0, base.width, base.height);
    }
    // Zoom screen:image, scrolled to (left, top), a 200 x 100 client area.
    void Show(int screen, int imageUnits, int left, int top)
    {
        // The visible rectangle is in zoomed pixels, not image units. At 2:1 the 400 x 300 plane
        // becomes 800 x 600, and a left of 100 means 50 image columns are scrolled away. The size
        // is taken from image_ even when the window shows another image.
        window_.zoomNumerator = static_cast<int16_t>(screen);
        window_.zoomDenominator = static_cast<int16_t>(imageUnits);
        window_.clientRect = ShortRect(0, 0, 200, 100);
        window_.zoomedWidth = image_.planes[0].width * screen / imageUnits;
        window_.zoomedHeight = image_.planes[0].height * screen / imageUnits;
        window_.visible = LongRect(left, top, left + 200, top + 100);
    }
    // Takes plain ints and narrows them to the 16-bit coordinates of the dispatch, whose result it
    // returns unchanged.
    int16_t Send(uint16_t message, int x, int y)
    {
        return RunViewToolMouseDispatch(&window_, message, static_cast<int16_t>(x), static_cast<int16_t>(y));
    }

    StatusServices services_;
    ViewDispatchCalls viewCalls_{};
    EditToolCalls editCalls_{};
    ImageDescriptorRecord image_{};
    ImageWindowRecord window_{};
};

TEST_F(ViewMouseDispatchTest, TheReadoutShowsTheImagePointUnderZoomAndScroll)
{
    // The image point is the scroll offset plus the window point, divided by the zoom and cut to a
    // whole number. With the offset (100, 40) and the pointer at (10, 10) the sum is (110, 50):
    // 2:1 gives (55, 25), 1:4 gives (440, 200), and 3:1 gives 36.67 and 16.67, so (36, 16).
    struct Case {
        int screen, imageUnits;
        int x, y;
    } const cases[] = {{2, 1, 55, 25}, {1, 4, 440, 200}, {1, 1, 110, 50}, {3, 1, 36, 16}};
    for (const Case& c : cases) {
        Show(c.screen, c.imageUnits, 100, 40);
        // Cleared for each case, so the size check proves that one move gives exactly one readout.
        Log().positions.clear();
        EXPECT_EQ(Send(kEngineMouseMove, 10, 10), 1);
        ASSERT_EQ(Log().positions.size(), 1u) << c.screen << ":" << c.imageUnits;
        EXPECT_EQ(Log().positions[0].x, c.x) << c.screen << ":" << c.imageUnits;
        EXPECT_EQ(Log().positions[0].y, c.y) << c.screen << ":" << c.imageUnits;
    }
}

TEST_F(ViewMouseDispatchTest, ColourCodesReadTheColourAndAPlainPressLeavesTheReadoutAlone)
{
    // Each of these codes must ask for the colour once per move, whichever handler the move then
    // goes to.
    for (int16_t code : {11, 12, 13, 34}) {
        SelectTool(code);
        Log().colours.clear();
        Send(kEngineMouseMove, 4, 6);
        EXPECT_EQ(Log().colours.size(), 1u) << code;
    }
    SelectTool(2);
    Log().positions.clear();
    Send(kEngineButtonDown, 4, 6);
    EXPECT_TRUE(Log().positions.empty());
    // The same press with Shift does give a position readout, so only the modifier makes the
    // difference.
    Send(kEngineButtonDown | kEngineShiftBit, 4, 6);
    EXPECT_EQ(Log().positions.size(), 1u);
}

TEST_F(ViewMouseDispatchTest, ShiftHoldsTheDragToOneAxisBeyondFivePixels)
{
    // From a Shift press at (100, 50) with the fill tool, one move by
    // (dx, dy): what reaches the tool and the state afterwards.
    struct Case {
        // The states seen here are 1 while the axis is undecided, 2 for a horizontal drag and 3
        // for a vertical one. The image point is compared only when the move was handed on. For
        // (7, 3), 7 is over five and larger than 3, so x becomes 107 and y stays 50.
        int dx, dy;
        bool handedOn;
        int16_t state;
        int imageX, imageY;
    } const cases[] = {
        {5, 5, false, 1, 0, 0},      // within the dead zone: ends at once
        {7, 3, true, 2, 107, 50},    // horizontal: y stays at the anchor's
        {4, 4, false, 1, 0, 0},      // still pending
        {6, 6, true, 3, 100, 56},    // |dx| = |dy|: vertical
        {-9, 2, true, 2, 91, 50},
    };
    for (const Case& c : cases) {
        // The constraint state outlives a drag, and the cases send no release, so each starts from
        // a reset.
        ResetViewMouseDispatch();
        SelectTool(17);
        image_.type = kImageTypeRgb;
        Send(kEngineButtonDown | kEngineShiftBit, 100, 50);
        ASSERT_EQ(GetShiftConstraintState(), 1);
        Log().calls.clear();
        Log().imagePoints.clear();
        // The dispatch answers 1 even when it swallows the move, so the result cannot tell the
        // cases apart; the calls can. At 1:1 without scroll, window and image points are the same.
        EXPECT_EQ(Send(kEngineMouseMove | kEngineShiftBit, 100 + c.dx, 50 + c.dy), 1);
        EXPECT_EQ(GetShiftConstraintState(), c.state) << c.dx << "," << c.dy;
        ASSERT_EQ(Log().calls.size(), c.handedOn ? 1u : 0u) << c.dx << "," << c.dy;
        if (c.handedOn) {
            EXPECT_EQ(Log().imagePoints[0].x, c.imageX);
            EXPECT_EQ(Log().imagePoints[0].y, c.imageY);
        }
    }
    // The release ends it.
    Send(kEngineButtonUp, 130, 50);
    // The release carries no Shift bit and still clears the state the last case left at 2.
    EXPECT_EQ(GetShiftConstraintState(), 0);
}

TEST_F(ViewMouseDispatchTest, TheSkippedCodesNeverConstrain)
{
    // The press and move are the (7, 3) drag that makes the fill tool horizontal, so a state of 0
    // comes from the tool code and not from too short a move.
    for (int16_t code : {2, 3, 6, 12, 13, 14, 15, 16, 18, 27, 48, 68, 257, 258}) {
        ResetViewMouseDispatch();
        // A mouse mode wins over the selected tool, so one left from an earlier code would hide
        // the code under test.
        SetImageMouseMode(0);
        SelectTool(code);
        Send(kEngineButtonDown | kEngineShiftBit, 100, 50);
        Send(kEngineMouseMove | kEngineShiftBit, 107, 53);
        EXPECT_EQ(GetShiftConstraintState(), 0) << code;
        // Ends what the press began, such as the scroll drag of code 6, before the next code is
        // selected.
        Send(kEngineButtonUp, 107, 53);
    }
}

TEST_F(ViewMouseDispatchTest, TheRectangleReadoutOfAConstrainedDragStartsAtThePress)
{
    // Window and image points differ here on purpose: the press is (20 + 40) / 2 = 30 and (10 +
    // 30) / 2 = 20.
    SelectTool(1);
    Show(2, 1, 20, 10);
    Send(kEngineButtonDown | kEngineShiftBit, 40, 30); // image (30, 20)
    Send(kEngineMouseMove | kEngineShiftBit, 60, 34);  // image (40, 22), held to y 20
    ASSERT_FALSE(Log().rectangles.empty());
    // The move maps to (40, 22). It went 20 window pixels across and 4 down, so y is held at 20.
    // The readout is current (40, 20), anchor (30, 20) and size (10, 0), where an unheld drag
    // would show a height of 2.
    EXPECT_EQ(Log().rectangles.back(), (std::vector<int>{40, 20, 30, 20, 10, 0}));
}

TEST_F(ViewMouseDispatchTest, PaintingOnAnIndexedImageIsRefusedOnceWithoutCapture)
{
    image_.type = kImageTypeIndexed;
    SetPlane(64, 64, 8, kImageTypeIndexed);
    // These codes must be turned away before any handler runs. Code 7 is not among them; it is
    // allowed on indexed images and has its own test.
    for (int16_t code : {8, 9, 10, 11, 17, 21, 22, 23, 26, 34, 41}) {
        SelectTool(code);
        Log().errors.clear();
        Log().calls.clear();
        EXPECT_EQ(Send(kEngineButtonDown, 5, 5), 0) << code;
        // Code and detail are both -7009. Exactly two entries mean that the press was reported
        // once.
        EXPECT_EQ(Log().errors, (std::vector<int16_t>{-7009, -7009})) << code;
        EXPECT_TRUE(Log().calls.empty()) << code;
        // A refused press must not count as held, or the moves that follow would be taken for
        // painting.
        EXPECT_EQ(GetPaintButtonState(), 0);
    }
    // A one-bit base plane is refused alike, also for the shape trackers.
    image_.type = kImageTypeBitmap;
    // Only the plane and type change here; the refusal also has to hold for the alternate button,
    // which the next press uses.
    SetPlane(64, 64, 1, kImageTypeBitmap);
    SelectTool(82);
    Log().errors.clear();
    EXPECT_EQ(Send(kEngineAltButtonDown, 5, 5), 0);
    // Two entries are one report, its code and its detail.
    EXPECT_EQ(Log().errors.size(), 2u);
    // Moves are not presses: nothing is reported.
    SelectTool(8);
    // The image is still the one-bit one, so a press with this code would be refused; only the
    // kind of message differs.
    Log().errors.clear();
    Send(kEngineMouseMove, 6, 6);
    EXPECT_TRUE(Log().errors.empty());
}

TEST_F(ViewMouseDispatchTest, ScrollToolDragStopsAtTheImageEdges)
{
    // The drag moves the picture with the pointer, so the visible rectangle moves the opposite
    // way, limited to 0 and the zoomed size less the visible size.
    SelectTool(6);
    Show(1, 1, 30, 20);
    EXPECT_EQ(Send(kEngineButtonDown, 50, 50), 1);
    EXPECT_EQ(GetScrollDragState(), 1);
    // Dragging right by 100 would go past the left edge: stops at 0.
    Send(kEngineMouseMove, 150, 50);
    ASSERT_EQ(Log().scrolls.size(), 1u);
    // Unlimited, the left edge would go to 30 - 100 = -70. It stops at 0, so the step handed to
    // the scroller is -30 and not -100.
    EXPECT_EQ(Log().scrolls[0].first, -30);
    EXPECT_EQ(Log().scrolls[0].second, 0);
    EXPECT_EQ(window_.visible.left, 0);
    // Dragging far left stops at the right edge: 400 - 200.
    Send(kEngineMouseMove, -500, 50);
    // The vertical position never changes in this drag; only the horizontal limit is reached.
    EXPECT_EQ(window_.visible.left, 200);
    Send(kEngineButtonUp, -500, 50);
    EXPECT_EQ(GetScrollDragState(), 0);
    Log().scrolls.clear();
    // With the drag over, a large move must not scroll, although the scroll tool is still
    // selected.
    Send(kEngineMouseMove, 0, 0);
    EXPECT_TRUE(Log().scrolls.empty());
}

// Ctrl pressed during a drag makes the release the alternate one: the drag
// still ends there, and the picture no longer follows the pointer.
TEST_F(ViewMouseDispatchTest, ScrollToolDragEndsAtAReleaseWithCtrlHeld)
{
    SelectTool(6);
    Show(1, 1, 30, 20);
    EXPECT_EQ(Send(kEngineButtonDown, 50, 50), 1);
    // Ten pixels to the left scroll the view from 30 to 40, the value that must still stand after
    // the release.
    Send(kEngineMouseMove, 40, 50);
    ASSERT_EQ(Log().scrolls.size(), 1u);
    Send(kEngineAltButtonUp, 40, 50);
    EXPECT_EQ(GetScrollDragState(), 0);
    Log().scrolls.clear();
    Send(kEngineMouseMove, 10, 30);
    EXPECT_TRUE(Log().scrolls.empty());
    // The move to (10, 30) after the release would have changed both edges if the drag were still
    // on.
    EXPECT_EQ(window_.visible.left, 40);
    EXPECT_EQ(window_.visible.top, 20);
    // The alternate press still starts no drag.
    EXPECT_EQ(Send(kEngineAltButtonDown, 50, 50), 1);
    EXPECT_EQ(GetScrollDragState(), 0);
}

TEST_F(ViewMouseDispatchTest, ZoomToolsZoomAtThePressWithTheirCursors)
{
    // Code 18 hands on 0x201 with cursor 2 and code 27 hands on 0x204 with cursor 27. The
    // alternate button swaps them for a press, and Ctrl swaps the cursor for a move. At 8:1 for
    // code 18 and 1:8 for code 27 the cursor is 47, as there is no further step that way.
    struct Case {
        int16_t code;
        uint16_t message;
        int screen, imageUnits;
        int16_t cursor;
        int zoom; // 0: no zoom
    } const cases[] = {
        {18, kEngineButtonDown, 1, 1, 2, 0x201},    {18, kEngineAltButtonDown, 1, 1, 27, 0x204},
        {27, kEngineButtonDown, 1, 1, 27, 0x204},   {27, kEngineAltButtonDown, 1, 1, 2, 0x201},
        {18, kEngineMouseMove, 1, 1, 2, 0},         {18, kEngineMouseMove | kEngineControlBit, 1, 1, 27, 0},
        {27, kEngineMouseMove | kEngineControlBit, 1, 1, 2, 0},
        {18, kEngineMouseMove, 8, 1, 47, 0},        {27, kEngineMouseMove, 1, 8, 47, 0},
    };
    for (const Case& c : cases) {
        // The tool is selected before the zoom is set, so the cursor has to follow the zoom found
        // at the message.
        SelectTool(c.code);
        Show(c.screen, c.imageUnits, 0, 0);
        Log().zooms.clear();
        Send(c.message, 12, 34);
        // The cursor is checked for moves and presses alike; the zoom call is expected for presses
        // only, with the window point passed on unchanged.
        EXPECT_EQ(GetCursorShape(), c.cursor) << c.code << " " << c.message;
        if (c.zoom == 0)
            EXPECT_TRUE(Log().zooms.empty());
        else
            EXPECT_EQ(Log().zooms, (std::vector<std::vector<int>>{{c.zoom, 12, 34}}));
    }
    // Enlarging past the range shows the no-zoom cursor.
    Log().outOfRange = 1;
    // 4:1 is below the 8:1 of the table above, so here the cursor comes from the range check's
    // answer alone.
    SelectTool(18);
    Show(4, 1, 0, 0);
    Send(kEngineMouseMove, 1, 1);
    EXPECT_EQ(GetCursorShape(), 47);
}

TEST_F(ViewMouseDispatchTest, HandlersByCodeAndImageMouseMode)
{
    // The result shows whose answer was returned: 1 from the selection and fill recorders, 7 from
    // the mode tracker. Code 258 runs under mode 257.
    struct Case {
        int16_t code;
        const char* call;
        int16_t result;
    } const cases[] = {
        {1, "selection", 1}, {15, "selection", 1}, {5, "fill 5", 1}, {17, "fill 17", 1},
        {29, "mode 29", 7},  {31, "mode 31", 7},  {257, "mode 257", 7}, {258, "mode 257", 7},
    };
    for (const Case& c : cases) {
        // Clears the mode an earlier case may have left, which would otherwise win over the code
        // selected next.
        SetImageMouseMode(0);
        SelectTool(c.code);
        Log().calls.clear();
        EXPECT_EQ(Send(kEngineMouseMove, 3, 3), c.result) << c.code;
        EXPECT_EQ(Log().calls, (std::vector<std::string>{c.call})) << c.code;
    }
    // A mouse mode wins over the tool; free resize gets Shift back.
    SelectTool(2);
    // Set directly while an ordinary tool is selected, so the message can reach the tracker only
    // through the mode.
    SetImageMouseMode(30);
    Log().messages.clear();
    Send(kEngineMouseMove | kEngineShiftBit, 3, 3);
    EXPECT_EQ(Log().messages, (std::vector<uint16_t>{0x600}));
    // The wand does nothing while the mask is viewed alone.
    SetImageMouseMode(0);
    SelectTool(13);
    // Changes the view alone; the tool and the message are ones that are dispatched in other
    // views.
    window_.viewMask = 0x80;
    Log().calls.clear();
    Send(kEngineMouseMove, 3, 3);
    EXPECT_TRUE(Log().calls.empty());
    // Ctrl turns the fill tool into the picker (a paint code).
    window_.viewMask = 0x87;
    SelectTool(5);
    Log().calls.clear();
    Send(kEngineMouseMove | kEngineControlBit, 3, 3);
    // The entry begins with "paint" and not "fill", so the move went to the paint engine, with the
    // painting flag on and the display off.
    EXPECT_EQ(Log().calls, (std::vector<std::string>{"paint 10"}));
}

TEST_F(ViewMouseDispatchTest, AutoscrollStepsTenPixelsWhereTheImageGoesOn)
{
    // There are 50 pixels of picture hidden to the left and above, and more to the right and
    // below, so each direction has room for a step.
    Show(1, 1, 50, 50);
    int16_t dx = 0, dy = 0;
    // 250 lies past the client's right edge at 200, so x steps by 10, while 50 lies within the
    // height of 100 and gives no step.
    AutoScrollImageWindow(&window_, ShortPoint(250, 50), &dx, &dy);
    EXPECT_EQ(dx, 10);
    EXPECT_EQ(dy, 0);
    AutoScrollImageWindow(&window_, ShortPoint(-5, -5), &dx, &dy);
    EXPECT_EQ(dx, -10);
    EXPECT_EQ(dy, -10);
    // The outputs still hold -10 from the call before, so this also proves that they are written
    // when nothing scrolls.
    AutoScrollImageWindow(&window_, ShortPoint(100, 50), &dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    // At the image's left edge nothing scrolls further.
    Show(1, 1, 0, 0);
    AutoScrollImageWindow(&window_, ShortPoint(-5, 50), &dx, &dy);
    EXPECT_EQ(dx, 0);
    // Only the first two calls moved the window. A step of zero in both directions does not reach
    // the scroller.
    EXPECT_EQ(Log().scrolls.size(), 2u);
}

TEST_F(ViewMouseDispatchTest, RefreshImageAreaMapsAreasIntoEveryWindowOfTheImage)
{
    // Records are allocated because the refresh finds windows by itself; it is given an area only.
    // Both are copies of window_ and share image_.
    ImageWindowRecord* first = AllocateImageWindowRecord();
    ImageWindowRecord* second = AllocateImageWindowRecord();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    *first = window_;
    *second = window_;
    SetActiveImageWindow(first);
    // The area is in image pixels and the drawn rectangle in zoomed ones. At 3:1, 10 to 20 becomes
    // 30 to 60. At 1:3 the edges fall at 3.33 and 6.67, and the expected 2 to 8 reaches more than
    // a pixel beyond them, so no partly covered pixel is missed.
    struct Case {
        int screen, imageUnits;
        ShortRect expected;
    } const cases[] = {{3, 1, ShortRect(30, 30, 60, 60)}, {1, 3, ShortRect(2, 2, 8, 8)}, {1, 1, ShortRect(10, 10, 20, 20)}};
    // While the painting flag is set the refresh shows no progress. It is cleared again after the
    // loop.
    SetToolPaintingFlag(1);
    for (const Case& c : cases) {
        for (ImageWindowRecord* w : {first, second}) {
            w->zoomNumerator = static_cast<int16_t>(c.screen);
            w->zoomDenominator = static_cast<int16_t>(c.imageUnits);
            w->visible = LongRect(0, 0, 200, 100);
        }
        Log().drawn.clear();
        const ShortRect area(10, 10, 20, 20);
        RefreshImageAreaInWindows(&area);
        // One drawing for each of the two windows. The fixture's own window_ was not allocated and
        // gets none.
        ASSERT_EQ(Log().drawn.size(), 2u);
        for (const ShortRect& r : Log().drawn) {
            EXPECT_EQ(r.left, c.expected.left);
            EXPECT_EQ(r.top, c.expected.top);
            EXPECT_EQ(r.right, c.expected.right);
            EXPECT_EQ(r.bottom, c.expected.bottom);
        }
    }
    SetToolPaintingFlag(0);
    // The records are freed here; image_ belongs to the fixture and outlives them.
    FreeImageWindowRecord(second);
    FreeImageWindowRecord(first);
}

TEST_F(ViewMouseDispatchTest, OnlyAreasWiderThan80PixelsShowProgressAndNeverWhilePainting)
{
    // The callback counts calls only, whatever value it is given.
    SetProgressCallback([](int16_t) { ++Log().progress; });
    // The width alone decides: 81 gives two callbacks and 80 gives none. The painting flag
    // suppresses them even at 81.
    struct Case {
        int right;
        int painting;
        int calls;
    } const cases[] = {{81, 0, 2}, {80, 0, 0}, {81, 1, 0}};
    for (const Case& c : cases) {
        Log().progress = 0;
        SetToolPaintingFlag(c.painting);
        const ShortRect area(0, 0, static_cast<int16_t>(c.right), 10);
        RefreshImageAreaInWindows(&area);
        EXPECT_EQ(Log().progress, c.calls) << c.right << " " << c.painting;
    }
    Log().progress = 0;
    SetToolPaintingFlag(0);
    // A null area is accepted and shows progress like a wide one.
    RefreshImageAreaInWindows(nullptr);
    EXPECT_EQ(Log().progress, 2);
    // The callback is global, so it is taken out before the next test.
    SetProgressCallback(nullptr);
}

TEST_F(ViewMouseDispatchTest, OperationChannelCodeFollowsTheFloatingLayer)
{
    // On plane 1 the code is the low byte of the view, so 0x282 gives 0x82. On planes 2 and 3 a
    // single channel widens to all channels of the depth: 0x81 becomes 0x87 at 24 bits and 0x8F at
    // 32. At 8 bits 0x81 stays, and so does the 0x80 view.
    struct Case {
        int currentPlane, depth;
        uint16_t view;
        uint8_t code;
    } const cases[] = {{2, 24, 0x80, 0x80}, {2, 24, 0x87, 0x87}, {2, 32, 0x8F, 0x8F}, {2, 8, 0x81, 0x81},
                       {1, 24, 0x282, 0x82}, {3, 24, 0x81, 0x87}, {2, 24, 0x81, 0x87}, {2, 32, 0x81, 0x8F}};
    for (const Case& c : cases) {
        // Only the descriptor's plane number and depth are changed; the base plane keeps its 24
        // bits throughout.
        image_.currentPlane = static_cast<int16_t>(c.currentPlane);
        image_.depth = static_cast<int16_t>(c.depth);
        EXPECT_EQ(GetOperationChannelCode(&image_, c.view), c.code) << c.currentPlane << " " << c.depth;
    }
}

TEST_F(ViewMouseDispatchTest, PaintColourByViewCodeAndImageType)
{
    // Every component differs, so a swapped byte order or a mix-up of foreground and background
    // shows in the result.
    const BYTE fg[4] = {200, 100, 50, 0}, bg[4] = {10, 20, 30, 0};
    const BYTE fgCmyk[4] = {1, 2, 3, 4}, bgCmyk[4] = {5, 6, 7, 8};
    SetForegroundColor(fg);
    SetBackgroundColor(bg);
    SetForegroundCmyk(fgCmyk);
    SetBackgroundCmyk(bgCmyk);
    // These are the values that the grey cases expect: 77 is 0x4D and 9 is 0x09, each repeated in
    // three bytes.
    SetForegroundIndex(77);
    SetBackgroundIndex(9);
    // Foreground (200, 100, 50) is nearest to entry 2 (190, 110, 40), and background (10, 20, 30)
    // to entry 1 (12, 18, 33). Neither matches exactly, so the search has to measure distance.
    image_.palette.count = 3;
    const uint8_t palette[3][3] = {{0, 0, 0}, {12, 18, 33}, {190, 110, 40}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            image_.palette.entries[i][k] = palette[i][k];
    // The first component goes into the lowest byte: 200, 100, 50 are 0xC8, 0x64, 0x32 and pack to
    // 0x3264C8. CMYK 1, 2, 3, 4 packs to 0x04030201 in the same way.
    struct Case {
        int type;
        uint16_t view;
        int foreground;
        uint32_t value;
    } const cases[] = {
        {0, 0x81, 1, 0x4D4D4D}, {1, 0x81, 0, 0x090909},   // grey level in three bytes
        {2, 0x81, 1, 0x020202}, {2, 0x81, 0, 0x010101},   // nearest palette entry
        {3, 0x87, 1, 0x3264C8}, {3, 0x87, 0, 0x1E140A},   // RGB
        {4, 0x8F, 1, 0x04030201}, {4, 0x8F, 0, 0x08070605}, // CMYK
        {3, 0x81, 1, 0x4D4D4D},                          // one channel of a colour image
    };
    for (const Case& c : cases) {
        image_.type = static_cast<int16_t>(c.type);
        EXPECT_EQ(GetPaintColorForImage(&image_, c.view, c.foreground), c.value)
            << c.type << " " << c.view << " " << c.foreground;
    }
}

// Painting needs the undo store's save and so an image in tiled memory.
class ViewMousePaintTest : public ViewMouseDispatchTest {
protected:
    void SetUp() override
    {
        ViewMouseDispatchTest::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        memory_ = std::make_unique<ScopedEngineMemory>(
            ::testing::TempDir() + "/view-mouse-paint-" + std::to_string(getpid()), 512);
        ASSERT_TRUE(memory_->Started());
    }
    void TearDown() override
    {
        // The image goes before the engine memory that holds its tiles, and the base fixture
        // resets the global state last.
        if (painted_ != nullptr)
            FreeImageDescriptor(painted_);
        memory_.reset();
        ViewMouseDispatchTest::TearDown();
    }
    // Points the window at a 64 x 48 image with real pixels instead of image_. The assertion
    // leaves only this helper when the image cannot be made. A later Show sets the zoomed size
    // from image_ again.
    void PaintOn(int depth, int type)
    {
        painted_ = MakeFilledImage(depth, type, 64, 48, 128);
        ASSERT_NE(painted_, nullptr);
        painted_->planes[0].selection = ShortRect(0, 0, 64, 48);
        window_.image = painted_;
        window_.viewMask = depth == 24 ? 0x87 : 0x81;
        window_.zoomedWidth = 64;
        window_.zoomedHeight = 48;
    }

    std::unique_ptr<ScopedEngineMemory> memory_;
    ImageDescriptorRecord* painted_ = nullptr;
};

TEST_F(ViewMousePaintTest, Code7ReachesTheEngineOnAnIndexedImageWithItsSizeByZoom)
{
    PaintOn(8, kImageTypeIndexed);
    InitToolPaletteState();
    // The size is 16 divided by the zoom, with 32 as the upper limit: 4:1 gives 4, 2:1 gives 8 and
    // 1:2 gives 32. At 1:3 it would be 48 and is held to 32.
    struct Case {
        int screen, imageUnits;
        int16_t size;
    } const cases[] = {{1, 1, 16}, {1, 3, 32}, {4, 1, 4}, {2, 1, 8}, {1, 2, 32}};
    for (const Case& c : cases) {
        // Deselects first, so that code 7 is chosen anew in each case. The zoom is set after the
        // choice, so the size must come from the zoom at the press.
        SelectTool(-1);
        SelectTool(7);
        Show(c.screen, c.imageUnits, 0, 0);
        Log().calls.clear();
        Log().errors.clear();
        EXPECT_EQ(Send(kEngineButtonDown, 10, 10), 1);
        EXPECT_TRUE(Log().errors.empty());
        // Reaching the engine without an error is what sets code 7 apart from the paint codes
        // refused on indexed images.
        EXPECT_EQ(Log().calls, (std::vector<std::string>{"paint 10"}));
        ASSERT_NE(GetToolOptionRecord(), nullptr);
        EXPECT_EQ(GetToolOptionRecord()->Width, c.size) << c.screen << ":" << c.imageUnits;
        EXPECT_EQ(GetToolOptionRecord()->Height, c.size);
        EXPECT_EQ(GetPaintButtonState(), 1);
        // The press alone marks the image as changed, before any move or release.
        EXPECT_EQ(painted_->changed, 1);
        Send(kEngineButtonUp, 10, 10);
        EXPECT_EQ(GetPaintButtonState(), 0);
    }
    // Outside the engine call both flags are back at rest, the reverse of the "10" recorded during
    // it.
    EXPECT_EQ(GetToolPaintingFlag(), 0);
    EXPECT_EQ(GetDisplayEnabledFlag(), 1);
}

TEST_F(ViewMousePaintTest, AHeldButtonClampsAndAutoscrollsThePaintPoint)
{
    PaintOn(24, kImageTypeRgb);
    SelectTool(20);
    Show(1, 1, 0, 0);
    // Set after Show, which would put back its 200 x 100 client area. The smaller window leaves
    // part of the 64 x 48 image to scroll to.
    window_.clientRect = ShortRect(0, 0, 32, 24);
    window_.visible = LongRect(0, 0, 32, 24);
    ASSERT_EQ(Send(kEngineButtonDown, 10, 10), 1);
    Log().imagePoints.clear();
    // Past the client's right: the window scrolls 10 and the point moves 10.
    Send(kEngineMouseMove, 40, 10);
    ASSERT_EQ(Log().imagePoints.size(), 1u);
    // The pointer's 40 plus the new scroll offset of 10. Without the scroll the point would be 40.
    EXPECT_EQ(Log().imagePoints[0].x, 50);
    EXPECT_EQ(Log().imagePoints[0].y, 10);
    // Far beyond the image: held to its last pixel.
    Send(kEngineMouseMove, 500, -90);
    // Index 1, as the log was not cleared after the first move. The last column of 64 is 63, and
    // the negative y is held to row 0.
    EXPECT_EQ(Log().imagePoints[1].x, 63);
    EXPECT_EQ(Log().imagePoints[1].y, 0);
    // A second press while the button is held is ignored.
    Log().calls.clear();
    // The answer is 1 although nothing was called, so the caller sees the press as handled.
    EXPECT_EQ(Send(kEngineAltButtonDown, 5, 5), 1);
    EXPECT_TRUE(Log().calls.empty());
    Send(kEngineButtonUp, 5, 5);
}

TEST_F(ViewMousePaintTest, APressTheEngineRefusesHoldsNoButton)
{
    PaintOn(24, kImageTypeRgb);
    SelectTool(20);
    // Changed after SetUp, which starts the log with an accepting engine.
    Log().engineAnswer = 0;
    EXPECT_EQ(Send(kEngineButtonDown, 10, 10), 0);
    // The engine's 0 comes back as the result and the button state stays clear, so following moves
    // do not paint.
    EXPECT_EQ(GetPaintButtonState(), 0);
}

} // namespace

namespace {

// Kept apart from DispatchLog, so SetUp does not clear it; the test does so before each case.
struct FloatLog {
    std::vector<std::string> calls;
};
FloatLog& Floats()
{
    static FloatLog log;
    return log;
}

TEST_F(ViewMouseDispatchTest, CommittingTheFloatingLayerPlacesOrMergesIt)
{
    // A fresh recording table with one more entry replaced, used in place of the fixture's.
    ViewDispatchCalls calls = RecordingCalls();
    calls.placeFloatImage = [](ImageDescriptorRecord*, int32_t argument) -> int16_t {
        Floats().calls.push_back("place " + std::to_string(argument));
        return 0;
    };
    SetViewDispatchCalls(&calls);
    FloatImageServices services;
    services.merge = [](ImageDescriptorRecord*) { Floats().calls.push_back("merge"); };
    services.discard = [](ImageDescriptorRecord*) {
        Floats().calls.push_back("discard");
        return 1;
    };
    SetFloatImageServices(&services);
    // The display flags are global and are changed by the cases, so they are kept for restoring at
    // the end.
    const int flags = GetSelectionDisplayFlags();
    image_.planes[0].selection = ShortRect(5, 6, 50, 60);
    image_.currentPlane = 2;

    // Bit 0 of the layer flags chooses the way: with it the layer is placed, without it the layer
    // is merged and then discarded, in that order. The expected status equals the recorder's
    // answer, 0 from placing and 1 from discarding.
    struct Case {
        uint16_t layerFlags;
        int displayFlags;
        std::vector<std::string> calls;
        int16_t status;
        ShortRect area;
    } const cases[] = {
        {0x101, 1, {"place 77"}, 0, ShortRect(0, 0, 400, 300)}, // mask overlay shown: the whole plane
        {0x101, 0, {"place 77"}, 0, ShortRect(5, 6, 50, 60)},   // else the operation rectangle
        {0x100, 0, {"merge", "discard"}, 1, ShortRect(5, 6, 50, 60)},
    };
    for (const Case& c : cases) {
        Floats().calls.clear();
        image_.layerFlags = c.layerFlags;
        SetSelectionDisplayFlags(c.displayFlags);
        // Starts at a value that no case expects, so an output left unwritten fails the check.
        int16_t status = -1;
        ShortRect area;
        CommitFloatImage(&image_, 77, &status, &area);
        // The 77 passed to the commit has to arrive unchanged at the placing call.
        EXPECT_EQ(Floats().calls, c.calls);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(area.left, c.area.left);
        EXPECT_EQ(area.top, c.area.top);
        EXPECT_EQ(area.right, c.area.right);
        EXPECT_EQ(area.bottom, c.area.bottom);
    }
    SetSelectionDisplayFlags(flags);
    SetFloatImageServices(nullptr);
}

} // namespace
