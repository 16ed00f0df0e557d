// The selection tools' tracking through the view mouse dispatch's handler:
// what a press chooses (new, add, subtract, move), the polygon's double
// click, a click that removes the selection, the wand's refusal on indexed
// images; and the five selection tool objects and two fill tool objects
// writing their settings and handing their events on.
#include "tools/SelectionTracking.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageViewCoreWindow.h"
#include "model/SelectionOutline.h"
#include "model/ViewToolCalls.h"
#include "operations/filters/PatternTileFill.h"
#include "platform/tests/GdiTestUtil.h"
#include "platform/testsupport/TempFolder.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "tools/CurrentEngineTool.h"
#include "tools/FloatDrag.h"
#include "tools/FloatingLayer.h"
#include "tools/SelectionPointList.h"
#include "tools/SelectionToolMouse.h"
#include "tools/SelectionToolObjects.h"
#include "tools/ToolTypeOptions.h"
#include "tools/ViewMouseDispatch.h"

namespace {

using TrackBytes = std::vector<uint8_t>;

// What is kept of one tool command. The image record and the unnamed 16-bit argument are dropped,
// so a test can check what was chosen but not on which image.
struct TrackToolCommand {
    int16_t mode, toolType;
    int32_t flag;
};
// The callbacks are plain functions with no context argument, so what they record has to live in
// globals. SetUp empties all four lists, or a test would count the commands of the one before it.
std::vector<TrackToolCommand> g_selToolCommands;
std::vector<int16_t> g_selCommands;
std::vector<int16_t> g_selErrors;
std::vector<int16_t> g_selFloatCommands;

// Recording takes the place of running the command, so a finished drag leaves the selection mask
// as the test set it. A test that needs a selection calls Select itself.
int16_t SelRecordToolCommand(ImageDescriptorRecord*, uint16_t, int16_t mode, int16_t toolType, int32_t flag)
{
    g_selToolCommands.push_back({mode, toolType, flag});
    return 0;
}
int16_t SelRecordCommand(ImageDescriptorRecord*, uint16_t, int16_t command)
{
    g_selCommands.push_back(command);
    return 0;
}
int16_t SelRecordFloat(ImageDescriptorRecord*, uint16_t, int16_t command, ShortPoint)
{
    g_selFloatCommands.push_back(command);
    return 0;
}
// The table is handed over by address. As a namespace constant it outlasts the fixtures that
// install it.
const SelectionTrackingCalls kSelRecordingCalls{SelRecordToolCommand, SelRecordCommand};

// Larger than the 100 x 80 image, so 40 columns to the right and 30 rows below it lie outside the
// picture.
constexpr int kSelCanvasW = 140;
constexpr int kSelCanvasH = 110;

// Holds one image in one window with real drawing underneath. image_ and record_ are raw pointers
// that TearDown frees; the device context in record_ is borrowed from canvas_.
class SelectionTrackingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Engine memory starts before the image and window records are made, and TearDown ends it
        // after they are freed.
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 256);
        ASSERT_TRUE(memory_->Started());
        ResetEngineToolState();
        ResetSelectionToolMouse();
        ResetSelectionTracking();
        ResetToolTypeOptions();
        g_selToolCommands.clear();
        g_selCommands.clear();
        g_selErrors.clear();
        g_selFloatCommands.clear();
        // From here on the tracker's commands, the float commands and the error codes end in the
        // recording lists. The setters are global, so TearDown has to take the recorders out
        // again.
        SetSelectionTrackingCalls(&kSelRecordingCalls);
        SetFloatImageCommandRunner(SelRecordFloat);
        SetReportErrorCodeHandler([](int16_t code, int16_t) { g_selErrors.push_back(code); });
        record_ = AllocateImageWindowRecord();
        ASSERT_NE(record_, nullptr);
        record_->dc = canvas_.dc;
        record_->clientRect = ShortRect(0, 0, kSelCanvasW, kSelCanvasH);
        // With this value a press inside the selection moves it. The move test later puts 0x80
        // here, and the same press then starts a new selection.
        record_->viewMask = 0x87;
        image_ = MakeFilledImage(24, kImageTypeRgb, 100, 80, 50);
        image_->currentPlane = 1;
        record_->image = image_;
        // Zoom 1:1 with the whole image visible makes client coordinates equal to image pixels: a
        // press at (10, 10) is pixel (10, 10). The expected bounds in the tests rely on this.
        record_->zoomNumerator = record_->zoomDenominator = 1;
        record_->zoomedWidth = 100;
        record_->zoomedHeight = 80;
        record_->visible = LongRect(0, 0, 100, 80);
        SetActiveImageWindow(record_);
    }
    void TearDown() override
    {
        // Open gestures are cancelled while the image and the window still exist, because they
        // refer to both. The window also stops being the active one before it is freed.
        CancelSelectionDrag();
        CancelPendingSelectionShape();
        ResetSelectionTracking();
        ResetSelectionToolMouse();
        ResetEngineToolState();
        ResetToolTypeOptions();
        SetActiveImageWindow(nullptr);
        // The float layer and the outline are reached through the image, so they go before the
        // image itself.
        DiscardFloatLayer(image_);
        FreeSelectionOutline(image_);
        FreeImage(image_);
        FreeImageWindowRecord(record_);
        FreeSelectionPointList();
        SetSelectionTrackingCalls(nullptr);
        SetFloatImageCommandRunner(nullptr);
        SetReportErrorCodeHandler(nullptr);
        memory_.reset();
    }

    // The selection (20, 20) - (50, 50).
    void Select()
    {
        // One byte per pixel in rows of 100: pixel (20, 20) is at index 2020. Columns and rows 20
        // to 49 are set, 30 x 30 = 900 pixels.
        TrackBytes mask(100 * 80, 0);
        for (int y = 20; y < 50; ++y)
            for (int x = 20; x < 50; ++x)
                mask[y * 100 + x] = 255;
        // Selecting the mask plane comes first, since the write that follows names no plane. Its
        // rectangle is given rows first: top 0, left 0, bottom 80, right 100.
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image_->planes[0])), 0);
        ASSERT_GE(TmmPutPlaneRect(mask.data(), 0, 0, 80, 100), 0);
        // This box has to agree with the mask bytes. Right and bottom are exclusive, so 50 is the
        // first column and row not selected.
        image_->planes[0].selection = ShortRect(20, 20, 50, 50);
        // The outline has to exist before it can be activated and reset. A failed ASSERT in this
        // helper leaves the helper but not the test that called it.
        ASSERT_NE(AllocateSelectionOutline(image_), nullptr);
        ActivateSelectionOutline(image_);
        ResetSelectionOutline(image_);
    }
    int16_t Send(uint16_t message, int x, int y, uint16_t keys = 0)
    {
        // The result is passed back because the wand test tells a refused press (0) from an
        // accepted one (1) by it.
        return TrackSelectionToolMouse(record_, message, keys, static_cast<int16_t>(x), static_cast<int16_t>(y));
    }
    // Press, two moves and the release of the same button.
    void Drag(ShortPoint from, ShortPoint to, uint16_t keys = 0, uint16_t press = kEngineButtonDown)
    {
        // Both moves matter for small drags. From (70, 70) to (71, 70) the midpoint is 141 / 2 =
        // 70, so the first move goes nowhere and just the second one covers the single pixel.
        Send(press, from.x, from.y, keys);
        Send(kEngineMouseMove, (from.x + to.x) / 2, (from.y + to.y) / 2, keys);
        Send(kEngineMouseMove, to.x, to.y, keys);
        // Relies on each release message being one above its press, for the plain button and for
        // the alternate one. Another press constant passed here must keep to that.
        Send(static_cast<uint16_t>(press + 1), to.x, to.y, keys);
    }

    // The folder is declared before memory_ and so is destroyed after it; the engine memory has
    // its spill path inside this folder.
    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    gditest::Canvas canvas_{kSelCanvasW, kSelCanvasH};
    ImageDescriptorRecord* image_ = nullptr;
    ImageWindowRecord* record_ = nullptr;
};

TEST_F(SelectionTrackingTest, ARectangleDragMakesANewSelectionShiftAddsAndCtrlShiftSubtracts)
{
    SelectTool(2);
    Drag(ShortPoint(10, 10), ShortPoint(60, 40));
    // The whole gesture sends one command. The press fixes the mode, and the moves add no command
    // of their own.
    ASSERT_EQ(g_selToolCommands.size(), 1u);
    EXPECT_EQ(g_selToolCommands[0].mode, kSelectionModeNew);
    EXPECT_EQ(g_selToolCommands[0].toolType, 2);
    EXPECT_EQ(g_selToolCommands[0].flag, 0);
    EXPECT_EQ(GetSelectionTracking(), 0);

    Select();
    // The recorder applies nothing, so the square made by Select is still there for each row.
    // Subtract also comes in with the alternate button, unlike the other two.
    const struct {
        uint16_t press;
        uint16_t keys;
        int16_t mode;
    } cases[] = {
        {kEngineButtonDown, kEngineShiftBit, kSelectionModeAdd},
        {kEngineAltButtonDown, static_cast<uint16_t>(kEngineShiftBit | kEngineControlBit), kSelectionModeSubtract},
        {kEngineButtonDown, 0, kSelectionModeNew},
    };
    for (const auto& c : cases) {
        // Cleared for each row so that a size of 1 means one command from this drag.
        g_selToolCommands.clear();
        // Outside the selection (and inside with Shift: Shift never moves).
        const ShortPoint from = c.keys != 0 ? ShortPoint(30, 30) : ShortPoint(60, 10);
        // The plain press starts at (60, 10), outside columns 20 to 49. Inside the square it would
        // be taken as a move and send no tool command.
        Drag(from, ShortPoint(90, 70), c.keys, c.press);
        ASSERT_EQ(g_selToolCommands.size(), 1u) << c.mode;
        EXPECT_EQ(g_selToolCommands[0].mode, c.mode);
    }
    // A press wrongly taken as a move would show up here, for example the Shift press at (30, 30),
    // which lies inside the square.
    EXPECT_TRUE(g_selFloatCommands.empty());
}

TEST_F(SelectionTrackingTest, APressInsideTheSelectionMovesItUnlessTheViewShowsTheMaskAlone)
{
    SelectTool(2);
    Select();
    // (30, 30) is inside the square, so the drag of 40 across and 30 down goes to the float code,
    // which asks for a cut, and no tool command is sent.
    Drag(ShortPoint(30, 30), ShortPoint(70, 60));
    EXPECT_TRUE(g_selToolCommands.empty());
    ASSERT_EQ(g_selFloatCommands.size(), 1u);
    EXPECT_EQ(g_selFloatCommands[0], kDragCommandCut);
    EXPECT_EQ(GetSelectionTrackingMode(), kSelectionModeNone);

    // The mask alone: the same press starts a new selection.
    CancelSelectionDrag();
    // Clears what the first drag can leave behind (drag state, float layer, current plane,
    // recorded command), so that the second press differs from the first in the view mask alone.
    DiscardFloatLayer(image_);
    image_->currentPlane = 1;
    g_selFloatCommands.clear();
    record_->viewMask = 0x80;
    // Sent step by step instead of through Drag, because the mode and the tracking flag are
    // checked while the button is still down.
    Send(kEngineButtonDown, 30, 30);
    EXPECT_EQ(GetSelectionTrackingMode(), kSelectionModeNew);
    EXPECT_EQ(GetSelectionTracking(), 1);
    Send(kEngineMouseMove, 60, 60);
    Send(kEngineButtonUp, 60, 60);
    ASSERT_EQ(g_selToolCommands.size(), 1u);
    EXPECT_EQ(g_selToolCommands[0].mode, kSelectionModeNew);
    EXPECT_TRUE(g_selFloatCommands.empty());
}

TEST_F(SelectionTrackingTest, ThePolygonIgnoresReleasesAndEndsAtADoubleClick)
{
    SelectTool(3);
    // With releases ignored, the presses give the vertices: (10, 10), then (60, 10), then (10, 60)
    // below. Two complete drags therefore leave the polygon open, with tracking still at 1.
    Drag(ShortPoint(10, 10), ShortPoint(60, 10));
    Drag(ShortPoint(60, 10), ShortPoint(60, 60));
    EXPECT_TRUE(g_selToolCommands.empty());
    EXPECT_EQ(GetSelectionTracking(), 1);
    Send(kEngineButtonDown, 10, 60);
    Send(kEngineButtonUp, 10, 60);
    // The double click lands on the last vertex after that vertex's own press and release, which
    // is the order in which Windows delivers one.
    Send(kEngineDoubleClick, 10, 60);
    ASSERT_EQ(g_selToolCommands.size(), 1u);
    EXPECT_EQ(g_selToolCommands[0].toolType, 3);
    EXPECT_EQ(g_selToolCommands[0].mode, kSelectionModeNew);
    EXPECT_EQ(GetSelectionTracking(), 0);
}

TEST_F(SelectionTrackingTest, APolygonLeftOpenOnOnePictureIsDroppedWhenAnotherPictureIsClicked)
{
    // Two vertices and the band on picture A; then a polygon of three
    // vertices on picture B, ended by a double click. A's vertices must not
    // join B's shape:
    //
    //   A: (10,10)-(50,10)~band~(50,40)      B: (60,50)-(90,50)-(90,75)
    const struct {
        const char* name;
        bool closeFirst; // A's window is closed before B is clicked
    } cases[] = {{"the first picture stays open", false}, {"the first picture is closed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture empties this list once per test, not once per case, so the second case needs
        // its own start.
        g_selToolCommands.clear();
        // New canvases for each case, so lines left on A when its window was closed cannot reach
        // the next comparison.
        gditest::Canvas canvasA(kSelCanvasW, kSelCanvasH), canvasB(kSelCanvasW, kSelCanvasH);
        ImageDescriptorRecord* imageB = MakeFilledImage(24, kImageTypeRgb, 100, 80, 50);
        ImageWindowRecord* windows[2] = {AllocateImageWindowRecord(), AllocateImageWindowRecord()};
        gditest::Canvas* canvases[2] = {&canvasA, &canvasB};
        ImageDescriptorRecord* images[2] = {image_, imageB};
        // Each window starts as a copy of record_, pointers included, so the device context and
        // the image are replaced. Zoom and visible area stay the same, and a point means the same
        // pixel in both windows.
        for (int i = 0; i < 2; ++i) {
            ASSERT_NE(windows[i], nullptr);
            *windows[i] = *record_;
            windows[i]->dc = canvases[i]->dc;
            windows[i]->image = images[i];
        }
        const auto send = [](ImageWindowRecord* window, uint16_t message, int x, int y) {
            TrackSelectionToolMouse(window, message, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
        };
        // The canvas has four bytes per pixel: 140 x 110 x 4 = 61600 bytes are compared.
        const TrackBytes clean(canvasA.bits, canvasA.bits + kSelCanvasW * kSelCanvasH * 4);
        SelectTool(3);
        send(windows[0], kEngineButtonDown, 10, 10);
        send(windows[0], kEngineButtonUp, 10, 10);
        send(windows[0], kEngineButtonDown, 50, 10);
        send(windows[0], kEngineButtonUp, 50, 10);
        send(windows[0], kEngineMouseMove, 50, 40);
        const TrackBytes drawn(canvasA.bits, canvasA.bits + kSelCanvasW * kSelCanvasH * 4);
        // Proves that lines were really drawn. Without it, the later check that they are gone
        // would pass even if nothing had ever appeared.
        ASSERT_NE(drawn, clean);
        if (c.closeFirst)
            FreeImageWindowRecord(windows[0]);

        // The pointer passing over B leaves A's polygon and draws nothing.
        const TrackBytes cleanB(canvasB.bits, canvasB.bits + kSelCanvasW * kSelCanvasH * 4);
        send(windows[1], kEngineMouseMove, 70, 60);
        // A move over another picture neither ends nor takes over the polygon; it stays open until
        // that picture is pressed.
        EXPECT_EQ(GetSelectionTracking(), 1);
        EXPECT_TRUE(TrackBytes(canvasB.bits, canvasB.bits + kSelCanvasW * kSelCanvasH * 4) == cleanB);

        SetActiveImageWindow(windows[1]);
        for (const ShortPoint p : {ShortPoint(60, 50), ShortPoint(90, 50), ShortPoint(90, 75)}) {
            send(windows[1], kEngineButtonDown, p.x, p.y);
            send(windows[1], kEngineButtonUp, p.x, p.y);
        }
        send(windows[1], kEngineDoubleClick, 90, 75);

        ASSERT_EQ(g_selToolCommands.size(), 1u);
        EXPECT_EQ(g_selToolCommands[0].mode, kSelectionModeNew);
        // The bounds are half open: x runs from 60 to 90 and gives right 91, y from 50 to 75 and
        // gives bottom 76. If A's vertex (10, 10) had joined the shape, left and top would both be
        // 10.
        const ShortRect box = GetSelectionGestureBounds();
        EXPECT_EQ(box.left, 60);
        EXPECT_EQ(box.top, 50);
        EXPECT_EQ(box.right, 91);
        EXPECT_EQ(box.bottom, 76);
        // An open A has its lines taken off; a closed one is not drawn on.
        const TrackBytes after(canvasA.bits, canvasA.bits + kSelCanvasW * kSelCanvasH * 4);
        EXPECT_TRUE(after == (c.closeFirst ? drawn : clean));

        // The feedback on B is taken off, and the active window goes back to the fixture's own,
        // while B's record still exists. image_ is left for TearDown.
        EraseSelectionToolFeedback(windows[1]);
        SetActiveImageWindow(record_);
        FreeImageWindowRecord(windows[0]);
        FreeImageWindowRecord(windows[1]);
        FreeSelectionOutline(imageB);
        FreeImage(imageB);
    }
}

// Views as the image view cores hand them to the tools.
ImageWindowRecord* g_selViewWindows[2] = {};
// Made-up addresses, 0x7300 and 0x7310, that serve purely as identities. The reader compares them,
// and nothing may read through them.
ImageViewCore* SelView(int n) { return reinterpret_cast<ImageViewCore*>(uintptr_t{0x7300} + 16u * n); }

TEST_F(SelectionTrackingTest, LeavingThePolygonToolTakesTheLinesOffTheWindowThePolygonIsOn)
{
    // The polygon tool is made current on view 0; a polygon of two vertices
    // and its band is left open on a window; then the user picks another
    // tool. The lines come off the window they are on, and a view that has
    // gone is not read or drawn on.
    SetViewCoreWindowReader([](const ImageViewCore* view) {
        // The answer is looked up at each call, so a test can change what a view answers while the
        // tool still holds that view. An unknown view gets null.
        for (int n = 0; n < 2; ++n)
            if (view == SelView(n))
                return g_selViewWindows[n];
        return static_cast<ImageWindowRecord*>(nullptr);
    });
    gditest::Canvas otherCanvas(kSelCanvasW, kSelCanvasH);
    ImageWindowRecord* other = AllocateImageWindowRecord();
    ASSERT_NE(other, nullptr);
    *other = *record_;
    // The copy still points to image_, so both windows show one picture. Only the surface differs,
    // and that is how the test tells where lines were drawn or removed.
    other->dc = otherCanvas.dc;
    const auto bytes = [](const gditest::Canvas& canvas) {
        return TrackBytes(canvas.bits, canvas.bits + kSelCanvasW * kSelCanvasH * 4);
    };
    gditest::Canvas goneCanvas(kSelCanvasW, kSelCanvasH);
    // A local record with a canvas of its own. Anything drawn through the closed view would change
    // goneCanvas, which is compared after each case.
    ImageWindowRecord gone = *record_;
    gone.dc = goneCanvas.dc;
    const TrackBytes goneClean = bytes(goneCanvas);
    const struct {
        const char* name;
        bool polygonOnOther; // the polygon runs on the other window, not view 0's
        bool viewGone;       // view 0 is closed (and detached) before the tool changes
    } cases[] = {
        {"the polygon is on the view the tool came to", false, false},
        {"the polygon is on another picture", true, false},
        {"the tool's first view has been closed", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_selViewWindows[0] = record_;
        ImageWindowRecord* on = c.polygonOnOther ? other : record_;
        gditest::Canvas& onCanvas = c.polygonOnOther ? otherCanvas : canvas_;
        gditest::Canvas& offCanvas = c.polygonOnOther ? canvas_ : otherCanvas;
        // The canvases are shared by the three cases, so each case takes its own pictures before
        // drawing and compares against those.
        const TrackBytes clean = bytes(onCanvas), offClean = bytes(offCanvas);
        SelectionToolObject polygon(0x2003);
        polygon.Activate(SelView(0));
        // These events go straight to the tracker and not through the tool object, so the object
        // is not told by them which window the polygon is on.
        TrackSelectionToolMouse(on, kEngineButtonDown, 0, 10, 10);
        TrackSelectionToolMouse(on, kEngineButtonUp, 0, 10, 10);
        TrackSelectionToolMouse(on, kEngineButtonDown, 0, 50, 10);
        TrackSelectionToolMouse(on, kEngineButtonUp, 0, 50, 10);
        TrackSelectionToolMouse(on, kEngineMouseMove, 0, 50, 40);
        ASSERT_TRUE(IsSelectionToolBusy());
        // Without a visible change here, the comparison after Deactivate would prove nothing.
        ASSERT_NE(bytes(onCanvas), clean);
        if (c.viewGone) {
            // What is left of the closed view answers with a record that is
            // no open window: nothing may be drawn through it.
            g_selViewWindows[0] = &gone;
            polygon.DetachView(SelView(0));
        }
        // Deactivate is given no window. In the last two cases the lines are not on the window
        // that view 0 stood for at Activate, so the window has to come from the tracking itself.
        polygon.Deactivate();
        EXPECT_FALSE(IsSelectionToolBusy());
        EXPECT_EQ(GetSelectionTracking(), 0);
        EXPECT_TRUE(bytes(onCanvas) == clean);
        EXPECT_TRUE(bytes(offCanvas) == offClean);
        EXPECT_TRUE(bytes(goneCanvas) == goneClean);
    }
    FreeImageWindowRecord(other);
    // g_selViewWindows still holds the address of gone, a local of this test, so the reader must
    // be out of use before the test returns.
    SetViewCoreWindowReader(nullptr);
}

TEST_F(SelectionTrackingTest, AClickWithoutAShapeRemovesTheSelection)
{
    SelectTool(2);
    // Without a selection the click changes nothing.
    Drag(ShortPoint(70, 70), ShortPoint(71, 70));
    EXPECT_TRUE(g_selCommands.empty());
    EXPECT_TRUE(g_selToolCommands.empty());
    Select();
    // One pixel across and none down makes no shape. The press at (70, 70) is also outside the
    // selected square; inside it, the gesture would be a move.
    Drag(ShortPoint(70, 70), ShortPoint(71, 70));
    ASSERT_EQ(g_selCommands.size(), 1u);
    EXPECT_EQ(g_selCommands[0], kCommandRemoveSelection);
    EXPECT_TRUE(g_selToolCommands.empty());
    EXPECT_EQ(GetSelectionTracking(), 0);
}

TEST_F(SelectionTrackingTest, TheWandRefusesIndexedImagesOutsideTheSelection)
{
    // Nothing is selected here, so each press counts as outside the selection.
    SelectTool(13);
    image_->type = 2;
    // The refused press returns 0, reports one error and leaves tracking off, so no gesture is
    // left half begun.
    EXPECT_EQ(Send(kEngineButtonDown, 70, 70), 0);
    ASSERT_EQ(g_selErrors.size(), 1u);
    EXPECT_EQ(g_selErrors[0], -7009);
    EXPECT_EQ(GetSelectionTracking(), 0);
    image_->type = kImageTypeRgb;
    // The same point again with just the image type changed, which ties the refusal to the type.
    // This press is not released; TearDown clears it.
    EXPECT_EQ(Send(kEngineButtonDown, 70, 70), 1);
    EXPECT_EQ(GetSelectionTracking(), 1);
}

TEST_F(SelectionTrackingTest, AnAlternateReleaseOfANewSelectionSetsTheToolFlag)
{
    SelectTool(2);
    // No keys and no selection, so the mode is still new. The plain button gave flag 0 for the
    // same drag, so the 1 comes from the alternate button.
    Drag(ShortPoint(10, 10), ShortPoint(60, 40), 0, kEngineAltButtonDown);
    ASSERT_EQ(g_selToolCommands.size(), 1u);
    EXPECT_EQ(g_selToolCommands[0].mode, kSelectionModeNew);
    EXPECT_EQ(g_selToolCommands[0].flag, 1);
}

// ---- Tool objects ---------------------------------------------------------------------

std::vector<uint16_t> g_selDispatched;
// Stands in for the real mouse dispatch and keeps the message word alone. No event gets as far as
// the tracking, which is why these tests can pass null views.
int16_t SelRecordDispatch(ImageWindowRecord*, uint16_t message, int16_t, int16_t)
{
    g_selDispatched.push_back(message);
    return 1;
}

class SelectionToolObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 64);
        ASSERT_TRUE(memory_->Started());
        ResetEngineToolState();
        ResetToolTypeOptions();
        g_selDispatched.clear();
        // Starts from the default table, so the entries a test does not replace keep their usual
        // functions.
        calls_ = DefaultViewToolCalls();
        calls_.viewToolMouseDispatch = SelRecordDispatch;
        // Installed by address: the activation test changes calls_ afterwards and expects the
        // change to count. The pointer is to a member, so TearDown uninstalls it before the
        // fixture is gone.
        SetViewToolCalls(&calls_);
        // The preferences block is shared by the whole program, so the fill bits are saved here
        // and put back at the end.
        savedFill_ = GetPreferences()->fillPaintBits;
    }
    void TearDown() override
    {
        SetViewToolCalls(nullptr);
        ResetEngineToolState();
        ResetToolTypeOptions();
        GetPreferences()->fillPaintBits = savedFill_;
        memory_.reset();
    }
    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    ViewToolCalls calls_{};
    uint32_t savedFill_ = 0;
};

TEST_F(SelectionToolObjectsTest, RecordsHaveTheirSizesAndDefaults)
{
    const struct {
        int32_t id;
        int16_t size;
        int16_t code;
    } cases[] = {{0x2001, 14, 2}, {0x2002, 16, 14}, {0x2003, 4, 3}, {0x2004, 8, 15}, {0x2005, 18, 13}};
    for (const auto& c : cases) {
        SelectionToolObject tool(c.id);
        EXPECT_EQ(tool.GetOptionRecordSize(), c.size) << std::hex << c.id;
        EXPECT_EQ(tool.EngineCode(), c.code);
        // Larger than the biggest record, 18 bytes, so the marker byte behind the record is still
        // inside the buffer.
        uint8_t record[32];
        std::memset(record, 0xEE, sizeof record);
        EXPECT_EQ(tool.CopyOptionsOut(record), c.size);
        EXPECT_EQ(record[c.size], 0xEE); // not a byte more
        EXPECT_EQ(tool.GetFeather(), 0);
    }
    SelectionToolObject rect(0x2001);
    uint8_t bytes[14];
    rect.CopyOptionsOut(bytes);
    // Seven 16-bit words, low byte first: 0, 0, 1, 1, 64, 64, 0.
    const uint8_t expected[14] = {0, 0, 0, 0, 1, 0, 1, 0, 64, 0, 64, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, 14), 0);
    SelectionToolObject wand(0x2005);
    EXPECT_EQ(wand.GetTolerance(), 32);
}

TEST_F(SelectionToolObjectsTest, APressWritesTheFeatherIntoTheToolTypesRecord)
{
    ToolTypeOptionRecord before;
    GetToolTypeOptions(&before, 2);
    SelectionToolObject rect(0x2001);
    rect.SetFeather(5);
    EXPECT_EQ(rect.GetFeather(), 5);
    rect.OnButtonDown(nullptr, ShortPoint(3, 4), 0);
    ToolTypeOptionRecord after;
    GetToolTypeOptions(&after, 2);
    EXPECT_EQ(after.words[5], 5);
    // Compared with the value read before the press, because for type 2 the press must leave word
    // 6 alone, while for the ellipse it sets that word.
    EXPECT_EQ(after.words[6], before.words[6]);

    // The ellipse sets its smooth edge.
    ToolTypeOptionRecord ellipse;
    GetToolTypeOptions(&ellipse, 14);
    // Cleared beforehand, so the 1 found afterwards can only come from the press. The record is
    // read first because the setter writes a whole one.
    ellipse.words[6] = 0;
    SetToolTypeOptions(&ellipse, 14);
    SelectionToolObject oval(0x2002);
    oval.OnButtonDown(nullptr, ShortPoint(3, 4), 0);
    GetToolTypeOptions(&ellipse, 14);
    EXPECT_EQ(ellipse.words[6], 1);

    // The lasso: feather in word 2, smooth word 3.
    SelectionToolObject lasso(0x2004);
    lasso.SetFeather(9);
    lasso.OnButtonDown(nullptr, ShortPoint(0, 0), 0);
    ToolTypeOptionRecord free;
    GetToolTypeOptions(&free, 15);
    EXPECT_EQ(free.words[2], 9);
    EXPECT_EQ(free.words[3], 1);
}

TEST_F(SelectionToolObjectsTest, TheWandsSixTolerancesReachTheSharedColourRangeRecord)
{
    SelectionToolObject wand(0x2005);
    wand.SetAllTolerances(10);
    int16_t six[6];
    wand.GetTolerances(six);
    for (int16_t t : six)
        EXPECT_EQ(t, 10);
    wand.SetFeather(3);
    wand.OnButtonDown(nullptr, ShortPoint(0, 0), 0);
    ToolTypeOptionRecord wandRecord, trimmed;
    GetToolTypeOptions(&wandRecord, 13);
    // One press fills two records. Tool type 4 gets the same six tolerances as the wand's type 13;
    // the feather and the smooth word are checked on the wand's record alone.
    GetToolTypeOptions(&trimmed, 4);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(wandRecord.words[i], 10) << i;
        EXPECT_EQ(trimmed.words[i], 10) << i;
    }
    EXPECT_EQ(wandRecord.words[6], 3);
    EXPECT_EQ(wandRecord.words[7], 1);
    // Other tools keep no tolerances.
    SelectionToolObject rect(0x2001);
    rect.SetAllTolerances(10);
    // The setter accepts the call on a tool without tolerances, and the getter goes on answering
    // 0.
    EXPECT_EQ(rect.GetTolerance(), 0);
}

// The tolerance dialog writes the shared record; the wand's next press keeps
// those values (and takes them over) unless the panel set its own since.
TEST_F(SelectionToolObjectsTest, TolerancesFromTheDialogSurviveTheWandsNextPress)
{
    SelectionToolObject wand(0x2005);
    // This first press writes the tool's own tolerances, so the record set afterwards is certainly
    // the later of the two.
    wand.OnButtonDown(nullptr, ShortPoint(0, 0), 0);
    // Reads the record before changing it, so the words behind the given values, such as the
    // feather in word 6, keep what they had.
    auto setRecord = [](std::initializer_list<int16_t> values) {
        ToolTypeOptionRecord record;
        GetToolTypeOptions(&record, 13);
        int i = 0;
        for (int16_t v : values)
            record.words[i++] = v;
        SetToolTypeOptions(&record, 13);
    };
    auto recordWords = [] {
        ToolTypeOptionRecord record;
        GetToolTypeOptions(&record, 13);
        return std::vector<int16_t>(record.words, record.words + 6);
    };
    // Unequal values, so that a word that was swapped, or spread over all six, would be noticed.
    setRecord({0, 0, 5, 5, 7, 9}); // the dialog's OK
    wand.OnButtonDown(nullptr, ShortPoint(0, 0), 0);
    EXPECT_EQ(recordWords(), (std::vector<int16_t>{0, 0, 5, 5, 7, 9}));
    int16_t six[6];
    wand.GetTolerances(six);
    EXPECT_EQ(std::vector<int16_t>(six, six + 6), (std::vector<int16_t>{0, 0, 5, 5, 7, 9}));
    // The panel's slider after the dialog: its value goes in.
    wand.SetAllTolerances(20);
    wand.OnButtonDown(nullptr, ShortPoint(0, 0), 0);
    // Round brackets make six elements of 20. Braces would make a vector of two elements, 6 and
    // 20.
    EXPECT_EQ(recordWords(), std::vector<int16_t>(6, 20));
    // A press with nothing changed writes the same again.
    wand.OnButtonDown(nullptr, ShortPoint(0, 0), 0);
    EXPECT_EQ(recordWords(), std::vector<int16_t>(6, 20));
}

// The panel's slider and Edit > Wand Tolerance set the same six values:
// the slider shows what the dialog set before any click, and the dialog
// opens with what the slider set.
TEST_F(SelectionToolObjectsTest, ThePanelAndTheToleranceDialogShowEachOthersValues)
{
    SelectionToolObject wand(0x2005);
    auto setRecord = [](int16_t value) {
        ToolTypeOptionRecord record;
        GetToolTypeOptions(&record, 13);
        for (int i = 0; i < 6; ++i)
            record.words[i] = value;
        SetToolTypeOptions(&record, 13);
    };
    auto recordWords = [] {
        ToolTypeOptionRecord record;
        GetToolTypeOptions(&record, 13);
        return std::vector<int16_t>(record.words, record.words + 6);
    };
    setRecord(60); // the dialog's OK
    // No press has happened yet, so the getter has to take the value from the shared record and
    // not from a copy made at the last press.
    EXPECT_EQ(wand.GetTolerance(), 60);
    wand.SetAllTolerances(12); // the slider
    // In the other direction the slider's value is in the record at once, without waiting for a
    // press.
    EXPECT_EQ(recordWords(), std::vector<int16_t>(6, 12));
    setRecord(3); // the dialog again, still before any click
    EXPECT_EQ(wand.GetTolerance(), 3);
    wand.OnButtonDown(nullptr, ShortPoint(0, 0), 0);
    // The press keeps the 3 that came last and does not bring back the slider's earlier 12.
    EXPECT_EQ(recordWords(), std::vector<int16_t>(6, 3));
}

TEST_F(SelectionToolObjectsTest, KeysBecomeTheDispatchsMessageWords)
{
    SelectionToolObject rect(0x2001);
    // How the words come about: key bit 0x1000 turns the press 0x201 into 0x204 and the release
    // 0x202 into 0x205, and 0x0400 is added on top, so 0x1400 gives 0x604. The double click drops
    // both bits and stays 0x203. The move 0x200 with keys 0x0401 gives 0x601.
    rect.OnButtonDown(nullptr, ShortPoint(1, 1), 0x1400);
    rect.OnButtonUp(nullptr, ShortPoint(1, 1), 0x0400);
    rect.OnButtonUp(nullptr, ShortPoint(1, 1), 0x1000);
    rect.OnDoubleClick(nullptr, ShortPoint(1, 1), 0x1400);
    rect.OnMouseMove(nullptr, ShortPoint(1, 1), 0x0401);
    const std::vector<uint16_t> expected = {0x604, 0x602, 0x205, 0x203, 0x601};
    EXPECT_EQ(g_selDispatched, expected);
    // The fill tools drop the keys.
    FillToolObject bucket(0x3001);
    g_selDispatched.clear();
    bucket.OnButtonDown(nullptr, ShortPoint(1, 1), 0x1400);
    bucket.OnMouseMove(nullptr, ShortPoint(1, 1), 0x0400);
    EXPECT_EQ(g_selDispatched, (std::vector<uint16_t>{0x201, 0x200}));
}

int g_selWholeRepaints = 0;
// A null area means the whole view; calls with a rectangle are not counted.
void SelCountWholeRepaint(const ShortRect* area) { g_selWholeRepaints += area == nullptr ? 1 : 0; }

TEST_F(SelectionToolObjectsTest, ActivationSelectsTheEngineToolAndLeavingThePolygonDropsIt)
{
    // SetUp does not clear this counter, so it is set to zero here.
    g_selWholeRepaints = 0;
    calls_.refreshImageArea = SelCountWholeRepaint;
    // A polygon half drawn on a window: two vertices, the band following.
    gditest::Canvas canvas(120, 100);
    ImageDescriptorRecord image{};
    image.width = 100;
    image.height = 80;
    ImageWindowRecord record{};
    record.dc = canvas.dc;
    record.image = &image;
    record.clientRect = ShortRect(0, 0, 120, 100);
    record.zoomNumerator = record.zoomDenominator = 1;
    record.zoomedWidth = 100;
    record.zoomedHeight = 80;
    record.visible = LongRect(0, 0, 100, 80);
    SelectionToolObject polygon(0x2003);
    polygon.Activate(nullptr);
    EXPECT_EQ(GetEffectiveToolId(), 3);
    // Sent to the window procedure directly, because this fixture's dispatch just records and
    // would leave the polygon undrawn and the tool idle.
    SelectionToolWindowProc(&record, kSelLeftDown, 10, 10);
    SelectionToolWindowProc(&record, kSelLeftUp, 10, 10);
    SelectionToolWindowProc(&record, kSelLeftDown, 50, 10);
    SelectionToolWindowProc(&record, kSelLeftUp, 50, 10);
    SelectionToolWindowProc(&record, kSelMouseMove, 50, 40);
    ASSERT_TRUE(IsSelectionToolBusy());
    polygon.Deactivate();
    // Leaving the polygon also gives up the engine tool: the id goes from 3 to -1.
    EXPECT_EQ(GetEffectiveToolId(), -1);
    EXPECT_FALSE(IsSelectionToolBusy());
    EXPECT_EQ(GetSelectionTracking(), 0);
    EXPECT_EQ(g_selWholeRepaints, 1);
    // Other tools leave without a repaint.
    SelectionToolObject lasso(0x2004);
    lasso.Activate(nullptr);
    lasso.Deactivate();
    EXPECT_EQ(g_selWholeRepaints, 1);
    // The mouse state and the point list are global, and this fixture's TearDown does not clear
    // them. It is done here while record and canvas, both locals, still exist.
    ResetSelectionToolMouse();
    FreeSelectionPointList();
}

TEST_F(SelectionToolObjectsTest, TheFillToolsWriteTheirSourceAndFlag)
{
    PreferencesBlock* prefs = GetPreferences();
    // The low bits are a source plus a flag: 1 for 0x3000, 0 for 0x3001, 2 for either with a
    // pattern, and 0x10 when the flag is set. 0x3000 with flag 1 gives 1 + 0x10 = 0x11.
    const struct {
        int32_t id;
        int32_t flag;
        bool pattern;
        uint32_t low6;
    } cases[] = {
        {0x3000, 0, false, 1}, {0x3000, 1, false, 0x11}, {0x3001, 0, false, 0},
        {0x3001, 1, false, 0x10}, {0x3001, 0, true, 2},  {0x3000, 0, true, 2},
    };
    for (const auto& c : cases) {
        FillToolObject tool(c.id);
        tool.SetFillFlag(c.flag);
        if (c.pattern)
            tool.SetPatternImage(MakeFilledImage(24, kImageTypeRgb, 4, 4, 10));
        prefs->fillPaintBits = 0xFFFFFF3F; // bits 6 up stay, 0-5 are written
        tool.Activate(nullptr);
        EXPECT_EQ(prefs->fillPaintBits & 0x3F, c.low6) << std::hex << c.id << " " << c.flag << c.pattern;
        // Bits 6 and 7 were 0 at the start and must stay so, which leaves 0xFFFFFF00. The low six
        // started as ones, so old bits that were not cleared would show in the check above.
        EXPECT_EQ(prefs->fillPaintBits & ~0x3Fu, 0xFFFFFF00u);
        EXPECT_EQ(GetEffectiveToolId(), kFillEngineCode);
        // Dropping the pattern goes back to the plain source.
        tool.SetPatternImage(nullptr);
        tool.Activate(nullptr);
        // The mask 0x0F leaves out the flag bit 0x10, which is still set in the rows with flag 1.
        EXPECT_EQ(prefs->fillPaintBits & 0x0F, c.id == 0x3000 ? 1u : 0u);
    }
}

// The panel's pattern button makes 0x3000 current: with a tile chosen for
// the program it fills the clicked region with that tile; only without any
// tile does it fall back to the whole selection.
TEST_F(SelectionToolObjectsTest, ThePatternFillToolUsesTheProgramsTile)
{
    PreferencesBlock* prefs = GetPreferences();
    InstallPatternTiles();
    ImageDescriptorRecord* tile = MakeFilledImage(24, kImageTypeRgb, 4, 4, 60);
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(SetCurrentPatternFromImage(tile), 1);
    // The source image is freed at once, and the fill still finds its tile below, so the program's
    // tile does not depend on it.
    FreeImage(tile);
    FillToolObject pattern(0x3000);
    FillToolObject colour(0x3001);
    // Zero to begin with, so the 2 can only have been written by Activate.
    prefs->fillPaintBits = 0;
    pattern.Activate(nullptr);
    EXPECT_EQ(prefs->fillPaintBits & 0x0F, 2u);
    // Every press writes the settings again.
    prefs->fillPaintBits = 1;
    pattern.OnButtonDown(nullptr, ShortPoint(1, 1), 0);
    EXPECT_EQ(prefs->fillPaintBits & 0x0F, 2u);
    // The same tile is still chosen, but tool 0x3001 does not take it and writes source 0.
    colour.Activate(nullptr);
    EXPECT_EQ(prefs->fillPaintBits & 0x0F, 0u);
    // Besides making the fallback source 1 appear, this removes the tile for the whole program, so
    // later tests do not find it.
    DeleteCurrentPatternTile();
    pattern.Activate(nullptr);
    EXPECT_EQ(prefs->fillPaintBits & 0x0F, 1u);
}

TEST_F(SelectionToolObjectsTest, TheFillToolsColourIsTheCurrentForeground)
{
    FillToolObject bucket(0x3001);
    EXPECT_EQ(bucket.GetOptionRecordSize(), 20);
    uint8_t in[20] = {};
    // The colour 1, 2, 3 goes in at bytes 4 to 6, but the record that comes out holds 90, 80, 70:
    // on output the program's current foreground counts, not what was copied in.
    in[4] = 1, in[5] = 2, in[6] = 3;
    bucket.CopyOptionsIn(in);
    const BYTE fg[4] = {90, 80, 70, 0};
    SetForegroundColor(fg);
    uint8_t out[20];
    bucket.CopyOptionsOut(out);
    EXPECT_EQ(out[4], 90);
    EXPECT_EQ(out[5], 80);
    EXPECT_EQ(out[6], 70);
    const uint8_t red[4] = {255, 0, 0, 0};
    // The tool's setter changes the program's foreground as well; the next line reads it back
    // through the global function and not through the tool.
    bucket.SetForegroundColor(red);
    EXPECT_EQ(GetForegroundColor()[0], 255);
    uint8_t got[4];
    bucket.GetForegroundColor(got);
    EXPECT_EQ(got[0], 255);
    EXPECT_EQ(got[1], 0);
    FillToolObject fill(0x3000);
    EXPECT_EQ(fill.GetOptionRecordSize(), 8);
}

} // namespace

namespace {

// The panel's sliders reach the tools through SelectionToolAccess.
TEST_F(SelectionToolObjectsTest, ThePanelsAccessReachesTheMadeTools)
{
    // The caller owns the tool that comes back, hence the unique_ptr.
    std::unique_ptr<EditingTool> wand(MakeSelectionOrFillTool(0x2005));
    // The panel side knows just the general tool type and asks for the slider interface by a cast.
    // The fill tool below answers null, so the result must be checked before use.
    auto* access = dynamic_cast<SelectionToolAccess*>(wand.get());
    ASSERT_NE(access, nullptr);
    access->SetAllTolerances(44);
    access->SetFeather(6);
    EXPECT_EQ(access->GetTolerance(), 44);
    wand->OnButtonDown(nullptr, ShortPoint(0, 0), 0);
    ToolTypeOptionRecord record;
    GetToolTypeOptions(&record, 13);
    EXPECT_EQ(record.words[0], 44);
    EXPECT_EQ(record.words[6], 6);
    std::unique_ptr<EditingTool> bucket(MakeSelectionOrFillTool(0x3001));
    EXPECT_NE(dynamic_cast<FillToolObject*>(bucket.get()), nullptr);
    EXPECT_EQ(dynamic_cast<SelectionToolAccess*>(bucket.get()), nullptr);
    // An id that belongs to neither group gives null, which a caller has to expect.
    EXPECT_EQ(MakeSelectionOrFillTool(0x1200), nullptr);
}

} // namespace
