// What the zoom, crop, free resize, free rotate and text tools add to the
// dispatching tools: the zoom direction selected at once, and the pending
// frame or interaction ended when the tool is left or its view goes
// inactive; a view that went away is forgotten.
#include "tools/ViewDispatchTool.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/ImageViewCoreWindow.h"
#include "model/ViewToolCalls.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/tests/GdiTestUtil.h"
#include "services/EngineServices.h"
#include "tools/CurrentEngineTool.h"
#include "model/DisplayToolCalls.h"
#include "tools/EditToolCalls.h"
#include "tools/ViewDispatchCalls.h"
#include "tools/ImageMouseModes.h"
#include "tools/ProductToolRegistry.h"
#include "tools/ViewMouseDispatch.h"

namespace {

// The view reader set in SetUp is a lambda without captures, so it finds the fixture's window
// through this global.
ImageWindowRecord* g_overrideWindow = nullptr;
// Stand for views by address only. No object lies behind them, so code under test may compare them
// or pass them on but not look inside.
ImageViewCore* const kOverrideView = reinterpret_cast<ImageViewCore*>(uintptr_t{0x5000});
ImageViewCore* const kOverrideOtherView = reinterpret_cast<ImageViewCore*>(uintptr_t{0x6000});
void OverrideIgnoreReport(int16_t, int16_t) {}

// Runs the registered tools with the mouse modes and the dispatch installed, on one window that
// draws into a memory canvas. Tests check each frame twice: in the snapshot state and in the
// canvas pixels.
class ViewToolOverridesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 256);
        ASSERT_TRUE(memory_->Started());
        SetReportErrorCodeHandler(OverrideIgnoreReport);
        // State is reset before the modes and the dispatch are installed, so the installation is
        // not undone.
        ResetEngineToolState();
        ResetImageMouseModes();
        InstallImageMouseModes();
        InstallViewToolMouseDispatch();
        record_ = AllocateImageWindowRecord();
        ASSERT_NE(record_, nullptr);
        // What the tools draw lands in the canvas, where Surface can read it.
        record_->dc = canvas_.dc;
        record_->clientRect = ShortRect(0, 0, 200, 150);
        record_->viewMask = 0x87;
        image_ = MakeFilledImage(24, kImageTypeRgb, 160, 120, 40);
        image_->planes[0].selection = ShortRect(0, 0, 160, 120);
        record_->image = image_;
        // At 1:1 and without scroll the points sent to the tools are also image points.
        record_->zoomNumerator = record_->zoomDenominator = 1;
        record_->zoomedWidth = 160;
        record_->zoomedHeight = 120;
        record_->visible = LongRect(0, 0, 160, 120);
        SetActiveImageWindow(record_);
        g_overrideWindow = record_;
        SetViewCoreWindowReader([](const ImageViewCore* view) {
            // Only the one view has a window. Any other gets null, which is how a test gives a
            // tool a view without a window.
            return view == kOverrideView ? g_overrideWindow : nullptr;
        });
        registry_ = std::make_unique<ProductToolRegistry>();
        registry_->PopulateToolRegistry();
        registry_->SetTargetView(kOverrideView);
        // Taken last, as the picture that must return once a frame is removed.
        blank_ = Surface();
    }
    void TearDown() override
    {
        // The tools go first, while the window record, the image and the installed calls they may
        // use still exist.
        registry_.reset();
        SetViewCoreWindowReader(nullptr);
        SetViewToolCalls(nullptr);
        SetImageMouseMode(0);
        ResetImageMouseModes();
        SetEditToolCalls(nullptr);
        SetViewDispatchCalls(nullptr);
        SetDisplayToolCalls(nullptr);
        SetActiveImageWindow(nullptr);
        // The image is freed before the engine memory is shut down further on.
        FreeImage(image_);
        FreeImageWindowRecord(record_);
        ResetEngineToolState();
        memory_.reset();
        SetReportErrorCodeHandler(nullptr);
    }
    std::vector<uint8_t> Surface() const
    {
        // Four bytes for each canvas pixel, copied so that later drawing does not change the
        // result.
        return std::vector<uint8_t>(canvas_.bits, canvas_.bits + canvas_.w * canvas_.h * 4);
    }
    // A frame dragged with the crop tool current.
    void DragCropFrame()
    {
        // Selecting through the registry makes the crop tool current, so leaving it later runs the
        // same path as a tool change.
        registry_->SetCurrentTool(registry_->FindTool(0x3200));
        EditingTool* crop = registry_->GetCurrentTool();
        crop->OnButtonDown(kOverrideView, ShortPoint(20, 20), 0);
        crop->OnMouseMove(kOverrideView, ShortPoint(90, 80), 0);
        crop->OnButtonUp(kOverrideView, ShortPoint(90, 80), 0);
        ASSERT_TRUE(GetImageFrameSnapshot().exists);
        // Proves that the frame was drawn. Otherwise the later comparison with blank_ would pass
        // without anything having been erased.
        ASSERT_NE(Surface(), blank_);
    }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    gditest::Canvas canvas_{200, 150};
    ImageWindowRecord* record_ = nullptr;
    ImageDescriptorRecord* image_ = nullptr;
    std::unique_ptr<ProductToolRegistry> registry_;
    std::vector<uint8_t> blank_;
};

TEST_F(ViewToolOverridesTest, SetZoomOutSelectsTheDirectionAtOnce)
{
    auto* zoom = dynamic_cast<ZoomTool*>(registry_->FindTool(0x3100));
    ASSERT_NE(zoom, nullptr);
    // Activated directly and not through the registry, with the engine's tool code following at
    // once.
    zoom->Activate(kOverrideView);
    EXPECT_EQ(GetEffectiveToolId(), 18);
    // No mouse message lies between this call and the check, so the engine's code must change
    // within the call itself.
    zoom->SetZoomOut(1);
    EXPECT_EQ(zoom->ToolCode, 27);
    EXPECT_EQ(zoom->IsZoomOut(), 1);
    EXPECT_EQ(GetEffectiveToolId(), 27);
    zoom->SetZoomOut(0);
    EXPECT_EQ(zoom->ToolCode, 18);
    EXPECT_EQ(GetEffectiveToolId(), 18);
}

TEST_F(ViewToolOverridesTest, LeavingTheCropToolOrItsViewRemovesTheFrame)
{
    DragCropFrame();
    registry_->SetCurrentTool(registry_->FindTool(0x3101)); // the scroll tool
    // The state and the pixels are checked separately, since a frame could be forgotten and still
    // stay on the canvas.
    EXPECT_FALSE(GetImageFrameSnapshot().exists);
    EXPECT_EQ(Surface(), blank_);

    DragCropFrame();
    // The crop tool stays current this time; only its view goes inactive, and that alone has to
    // end the frame.
    registry_->OnViewDeactivated(kOverrideView);
    EXPECT_FALSE(GetImageFrameSnapshot().exists);
    EXPECT_EQ(Surface(), blank_);
    // The frame was dropped and not applied, so the image keeps its full width.
    EXPECT_EQ(image_->width, 160);
}

TEST_F(ViewToolOverridesTest, AViewThatWentAwayIsForgotten)
{
    DragCropFrame();
    registry_->DetachView(kOverrideView);
    // Both the registry and the current tool must let go of the view, as either could pass it on
    // later.
    EXPECT_EQ(registry_->GetTargetView(), nullptr);
    EXPECT_EQ(registry_->GetCurrentTool()->GetTargetView(), nullptr);
    // Leaving the tool now reaches no window; the mode's end still takes
    // the frame away.
    registry_->ClearCurrentTool();
    EXPECT_FALSE(GetImageFrameSnapshot().exists);
    // A view without a window leaves everything as it is.
    registry_->SetTargetView(kOverrideOtherView);
    // The reader has no window for this view, so the resize that normally begins on selection does
    // not start.
    registry_->SetCurrentTool(registry_->FindTool(0x3201));
    EXPECT_FALSE(GetImageFrameSnapshot().resizeActive);
}

TEST_F(ViewToolOverridesTest, FreeResizeAndRotateBeginWhenCurrentAndEndWhenLeft)
{
    // Needs no mouse message: with a target view set, making the tool current starts the
    // interaction and draws its frame.
    registry_->SetCurrentTool(registry_->FindTool(0x3201));
    EXPECT_EQ(GetEffectiveToolId(), 30);
    EXPECT_TRUE(GetImageFrameSnapshot().resizeActive);
    EXPECT_NE(Surface(), blank_);
    registry_->SetCurrentTool(registry_->FindTool(0x3202));
    // Changing straight from one tool to the other ends the resize before the state is read, so
    // the two are never active together here.
    EXPECT_FALSE(GetImageFrameSnapshot().resizeActive);
    EXPECT_TRUE(GetImageFrameSnapshot().rotateActive);
    registry_->OnViewDeactivated(kOverrideView);
    EXPECT_FALSE(GetImageFrameSnapshot().rotateActive);
    EXPECT_EQ(Surface(), blank_);
    // Starts again after the view went inactive, so that leaving through ClearCurrentTool is
    // tested as well.
    registry_->SetCurrentTool(registry_->FindTool(0x3201));
    registry_->ClearCurrentTool();
    EXPECT_FALSE(GetImageFrameSnapshot().resizeActive);
    // The mode must return to 0, because a mode left set would win over the next tool.
    EXPECT_EQ(GetImageMouseMode(), 0);
    EXPECT_EQ(Surface(), blank_);
}

} // namespace

namespace {

TEST_F(ViewToolOverridesTest, MadeCurrentWithoutAViewTheTurnBeginsWhereTheMouseFirstComes)
{
    registry_->DetachView(kOverrideView); // as when chosen from the menu before any view was a target
    registry_->SetCurrentTool(registry_->FindTool(0x3202));
    // Without a target there is no window to draw in, so selecting the tool neither starts the
    // turn nor touches the canvas.
    EXPECT_FALSE(GetImageFrameSnapshot().rotateActive);
    EXPECT_EQ(Surface(), blank_);
    EditingTool* rotate = registry_->GetCurrentTool();
    // The first move brings the view along: the tool takes it as its target and begins the turn
    // there, without a press.
    rotate->OnMouseMove(kOverrideView, ShortPoint(50, 50), 0);
    EXPECT_TRUE(GetImageFrameSnapshot().rotateActive);
    EXPECT_EQ(rotate->GetTargetView(), kOverrideView);
    EXPECT_NE(Surface(), blank_);
    // Leaving the tool ends it on that view.
    registry_->ClearCurrentTool();
    // The view was learned from the mouse and not from the registry, and the tool must still end
    // the turn and erase its frame on it.
    EXPECT_FALSE(GetImageFrameSnapshot().rotateActive);
    EXPECT_EQ(Surface(), blank_);
}

} // namespace
