// The image mouse modes on a headless window: the frame's geometry (angles,
// hit tests, handle squares), the crop frame driven by the mouse down to
// the cropped pixels and their undo, the inverted feedback taken off again,
// the straighten line and the stages of free resize and rotate.
#include "tools/ImageMouseModes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "model/SelectionOutline.h"
#include "model/UndoStore.h"
#include "operations/geometry/TiledTransform.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/tests/GdiTestUtil.h"
#include "services/EngineServices.h"
#include "tools/CurrentEngineTool.h"
#include "model/DisplayToolCalls.h"
#include "tools/EditToolCalls.h"
#include "tools/ViewDispatchCalls.h"
#include "tools/ImageCommandDispatch.h"
#include "tools/TextLayer.h"
#include "tools/TextStyle.h"
#include "tools/ViewMouseDispatch.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kModesCanvasW = 320;
constexpr int kModesCanvasH = 240;
constexpr int kModesImageW = 300;
constexpr int kModesImageH = 200;

void ModesIgnoreReport(int16_t, int16_t) {}

ImageWindowRecord ZoomedWindow(int16_t n, int16_t d)
{
    ImageWindowRecord w;
    w.zoomNumerator = n;
    w.zoomDenominator = d;
    return w;
}

TEST(ImageFrameGeometryTest, FrameAngleOfTheFourDirections)
{
    const ImageWindowRecord w = ZoomedWindow(1, 1);
    const ShortPoint c(50, 50);
    EXPECT_EQ(FrameAngle(&w, c, ShortPoint(80, 50)), 0);
    EXPECT_EQ(FrameAngle(&w, c, ShortPoint(50, 80)), -900);
    EXPECT_EQ(FrameAngle(&w, c, ShortPoint(20, 50)), -1800);
    EXPECT_EQ(FrameAngle(&w, c, ShortPoint(50, 20)), -2700);
    // Diagonals: down-right -450, up-left -(450 + 1800), up-right -(-450 + 3600).
    EXPECT_EQ(FrameAngle(&w, c, ShortPoint(60, 60)), -450);
    EXPECT_EQ(FrameAngle(&w, c, ShortPoint(40, 40)), -2250);
    EXPECT_EQ(FrameAngle(&w, c, ShortPoint(60, 40)), -3150);
}

TEST(ImageFrameGeometryTest, StraightenAnglesAndAccumulation)
{
    struct Case {
        int dx, dy, angle;
    };
    for (const Case& c : {Case{100, 10, -57}, Case{10, 100, 57}, Case{-100, 10, 57}, Case{10, -100, -57},
                          Case{100, 100, -450}, Case{0, 50, 0}})
        EXPECT_EQ(StraightenAngle(c.dx, c.dy), c.angle) << c.dx << "," << c.dy;
    EXPECT_EQ(AccumulateRotation(3500, 200), 100);
    EXPECT_EQ(AccumulateRotation(-3500, -200), -100);
    EXPECT_EQ(AccumulateRotation(-3599, 0), -3599);
    EXPECT_EQ(AccumulateRotation(100, -50), 50);
}

TEST(ImageFrameGeometryTest, ResizeFactorsKeepAtLeastTenOver256)
{
    EXPECT_EQ(ResizeFactor(50, 100), 128);
    EXPECT_EQ(ResizeFactor(2, 100), 10);   // 5/256 would shrink to nothing
    EXPECT_EQ(ResizeFactor(-2, 100), -10);
    EXPECT_EQ(ResizeFactor(-300, 100), -768);
    EXPECT_EQ(ResizeFactor(0, 100), 10);
}

TEST(ImageFrameGeometryTest, HitTestsInsideAndOnHandles)
{
    ShortPoint frame[4];
    FrameFromPoints(ShortPoint(110, 60), ShortPoint(10, 20), frame);
    EXPECT_EQ(frame[0].x, 10);
    EXPECT_EQ(frame[0].y, 20);
    EXPECT_EQ(frame[2].x, 110);
    EXPECT_EQ(frame[2].y, 60);
    EXPECT_TRUE(IsPointInFrame(frame, ShortPoint(50, 40)));
    // Points on an edge or a corner are outside.
    for (const ShortPoint p : {ShortPoint(10, 40), ShortPoint(110, 40), ShortPoint(50, 20), ShortPoint(50, 60),
                               ShortPoint(10, 20), ShortPoint(200, 40)})
        EXPECT_FALSE(IsPointInFrame(frame, p)) << p.x << "," << p.y;
    EXPECT_EQ(HitFrameCorner(frame, ShortPoint(15, 25)), 0);  // 5 away grabs
    EXPECT_EQ(HitFrameCorner(frame, ShortPoint(16, 20)), -1); // 6 away does not
    EXPECT_EQ(HitFrameCorner(frame, ShortPoint(105, 55)), 2);
    EXPECT_EQ(HitFrameCorner(frame, ShortPoint(10, 65)), 3);
    // A rotated frame keeps its corner order; its inside turns with it.
    // A quarter turn about (50, 50): the top-left corner goes to the top
    // right (truncation may leave it a pixel short).
    ShortPoint turned[4];
    RotateFrameCorners(ShortPoint(0, 0), ShortPoint(100, 100), 900, turned);
    EXPECT_NEAR(turned[0].x, 100, 1);
    EXPECT_NEAR(turned[0].y, 0, 1);
    EXPECT_NEAR(turned[1].x, 100, 1);
    EXPECT_NEAR(turned[1].y, 100, 1);
    EXPECT_TRUE(IsPointInFrame(turned, ShortPoint(50, 50)));
}

TEST(ImageFrameGeometryTest, HandleSquaresFollowTheZoom)
{
    struct Case {
        int16_t n, d;
        ShortPoint corner;
        ShortRect square;
    };
    for (const Case& c : {Case{3, 1, ShortPoint(10, 10), ShortRect(15, 15, 48, 48)},
                          Case{1, 2, ShortPoint(10, 10), ShortRect(0, 0, 11, 11)},
                          Case{1, 1, ShortPoint(10, 10), ShortRect(5, 5, 16, 16)}}) {
        const ImageWindowRecord w = ZoomedWindow(c.n, c.d);
        const ShortRect r = FrameHandleRect(&w, c.corner);
        EXPECT_EQ(r.left, c.square.left) << c.n << ":" << c.d;
        EXPECT_EQ(r.top, c.square.top);
        EXPECT_EQ(r.right, c.square.right);
        EXPECT_EQ(r.bottom, c.square.bottom);
    }
}

class ImageMouseModesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 512);
        ASSERT_TRUE(memory_->Started());
        SetReportErrorCodeHandler(ModesIgnoreReport);
        ResetImageMouseModes();
        ResetEngineToolState();
        InstallImageMouseModes();
        // Turns by any angle go through the tiled transform, as at engine start.
        InstallTiledTransform();
        record_ = AllocateImageWindowRecord();
        ASSERT_NE(record_, nullptr);
        record_->dc = canvas_.dc;
        record_->clientRect = ShortRect(0, 0, kModesCanvasW, kModesCanvasH);
        record_->viewMask = 0x87;
        image_ = MakeFilledImage(24, kImageTypeRgb, kModesImageW, kModesImageH, 0);
        ASSERT_NE(image_, nullptr);
        original_.resize(static_cast<size_t>(kModesImageW) * kModesImageH * 3);
        for (int y = 0; y < kModesImageH; ++y)
            for (int x = 0; x < kModesImageW; ++x)
                for (int c = 0; c < 3; ++c)
                    original_[(static_cast<size_t>(y) * kModesImageW + x) * 3 + c] =
                        static_cast<uint8_t>(c == 0 ? x : c == 1 ? y : (x * 7 + y * 3));
        WritePlanePixels(image_->planes[0], original_);
        image_->planes[0].selection = ShortRect(0, 0, kModesImageW, kModesImageH);
        record_->image = image_;
        record_->zoomNumerator = record_->zoomDenominator = 1;
        record_->zoomedWidth = kModesImageW;
        record_->zoomedHeight = kModesImageH;
        record_->visible = LongRect(0, 0, kModesImageW, kModesImageH);
        SetActiveImageWindow(record_);
        SelectTool(29);
        SetImageMouseMode(29);
    }
    void TearDown() override
    {
        SetImageMouseMode(0);
        ResetImageMouseModes();
        SetEditToolCalls(nullptr);
        SetViewDispatchCalls(nullptr);
        SetDisplayToolCalls(nullptr);
        SetActiveImageWindow(nullptr);
        FreeImage(image_);
        FreeImageWindowRecord(record_);
        ResetEngineToolState();
        memory_.reset();
        SetReportErrorCodeHandler(nullptr);
    }

    int16_t Send(uint16_t message, int x, int y)
    {
        return TrackImageMouse(record_, message, static_cast<int16_t>(x), static_cast<int16_t>(y));
    }
    void Drag(int x0, int y0, int x1, int y1)
    {
        Send(kEngineButtonDown, x0, y0);
        Send(kEngineMouseMove, (x0 + x1) / 2, (y0 + y1) / 2);
        Send(kEngineMouseMove, x1, y1);
        Send(kEngineButtonUp, x1, y1);
    }
    // A rectangular selection: its mask, its rectangle and its outline
    // (shown with its marching ants unless `shown` is false).
    void SelectRect(const ShortRect& r, bool shown = true)
    {
        std::vector<uint8_t> mask(static_cast<size_t>(kModesImageW) * kModesImageH, 0);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                mask[static_cast<size_t>(y) * kModesImageW + x] = 255;
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image_->planes[0])), 0);
        ASSERT_GE(TmmPutPlaneRect(mask.data(), 0, 0, kModesImageH, kModesImageW), 0);
        image_->planes[0].selection = r;
        ASSERT_NE(AllocateSelectionOutline(image_), nullptr);
        if (shown) {
            ActivateSelectionOutline(image_);
            ResetSelectionOutline(image_);
        }
    }
    Bytes Surface() const { return Bytes(canvas_.bits, canvas_.bits + canvas_.w * canvas_.h * 4); }
    uint32_t Pixel(int x, int y) const
    {
        return *reinterpret_cast<const uint32_t*>(canvas_.bits + (y * canvas_.w + x) * 4) & 0xFFFFFF;
    }
    Bytes Region(int left, int top, int width, int height) const
    {
        Bytes out;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                for (int c = 0; c < 3; ++c)
                    out.push_back(original_[(static_cast<size_t>(y) * kModesImageW + x) * 3 + c]);
        return out;
    }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    gditest::Canvas canvas_{kModesCanvasW, kModesCanvasH};
    ImageWindowRecord* record_ = nullptr;
    ImageDescriptorRecord* image_ = nullptr;
    Bytes original_;
};

TEST_F(ImageMouseModesTest, ADraggedFrameShowsInvertedAndAClickInsideCropsUndoably)
{
    const Bytes blank = Surface();
    Drag(30, 20, 230, 170);
    const ImageFrameSnapshot frame = GetImageFrameSnapshot();
    ASSERT_TRUE(frame.exists);
    EXPECT_EQ(frame.corners[0].x, 30);
    EXPECT_EQ(frame.corners[0].y, 20);
    EXPECT_EQ(frame.corners[2].x, 230);
    EXPECT_EQ(frame.corners[2].y, 170);
    // The outline and the handles are on the white canvas, inverted.
    EXPECT_EQ(Pixel(100, 20), 0x000000u);
    EXPECT_EQ(Pixel(100, 100), 0xFFFFFFu);
    EXPECT_NE(Surface(), blank);
    // Over a handle, inside and outside: the crop cursors.
    Send(kEngineMouseMove, 100, 100);
    EXPECT_EQ(frame.pressed, false);

    EXPECT_EQ(Send(kEngineButtonDown, 100, 100), 1);
    EXPECT_EQ(GetImageMouseMode(), 0);
    EXPECT_EQ(GetEffectiveToolId(), -1);
    EXPECT_FALSE(GetImageFrameSnapshot().exists);
    ASSERT_EQ(image_->width, 200);
    ASSERT_EQ(image_->height, 150);
    EXPECT_EQ(ReadPlanePixels(image_->planes[0]), Region(30, 20, 200, 150));
    EXPECT_EQ(record_->zoomedWidth, 200);
    EXPECT_EQ(record_->zoomedHeight, 150);

    ShortRect area;
    SwitchUndoVersion(image_, &area, 5040);
    EXPECT_EQ(image_->width, kModesImageW);
    EXPECT_EQ(image_->height, kModesImageH);
    EXPECT_EQ(ReadPlanePixels(image_->planes[0]), original_);
}

TEST_F(ImageMouseModesTest, TheCropClipsTheTextObjectsToTheFrame)
{
    for (const auto& [text, box] : {std::pair{"inside", ShortRect(50, 50, 90, 70)},
                                    std::pair{"outside", ShortRect(250, 180, 290, 195)},
                                    std::pair{"across", ShortRect(200, 150, 260, 190)}}) {
        TextStyle style;
        style.SetText(text);
        style.SetRect(box);
        textlayer::StoreEditedText(record_, &style);
        textlayer::LockedLayer layer(image_, false);
        ASSERT_TRUE(layer);
        layer->selected.Set(-1);
    }
    Drag(30, 20, 230, 170);
    Send(kEngineButtonDown, 100, 100);
    ASSERT_EQ(image_->width, 200);
    textlayer::LockedLayer layer(image_, false);
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->Count(), 2);
    EXPECT_STREQ(layer->entries[0].GetText(), "inside");
    const ShortRect inside = layer->entries[0].box.Get();
    EXPECT_EQ(inside.left, 20);
    EXPECT_EQ(inside.top, 30);
    EXPECT_EQ(inside.right, 60);
    EXPECT_EQ(inside.bottom, 50);
    EXPECT_STREQ(layer->entries[1].GetText(), "across");
    const ShortRect across = layer->entries[1].box.Get();
    EXPECT_EQ(across.right, 200);
    EXPECT_EQ(across.bottom, 150);
}

TEST_F(ImageMouseModesTest, AReleaseOnThePressRowOrColumnMakesNoFrame)
{
    const Bytes blank = Surface();
    for (const auto& end : {std::pair{30, 20}, std::pair{150, 20}, std::pair{30, 120}}) {
        Drag(30, 20, end.first, end.second);
        EXPECT_FALSE(GetImageFrameSnapshot().exists) << end.first << "," << end.second;
        EXPECT_EQ(Surface(), blank) << "the rubber band came off";
    }
    // A press then finds no frame to crop.
    Send(kEngineButtonDown, 40, 40);
    EXPECT_EQ(image_->width, kModesImageW);
    Send(kEngineButtonUp, 40, 40);
}

TEST_F(ImageMouseModesTest, AFrameComesOffTheWindowOnCancelAndOnAnyCommand)
{
    const Bytes blank = Surface();
    Drag(30, 20, 230, 170);
    ASSERT_TRUE(GetImageFrameSnapshot().exists);
    CancelCropFrame(record_);
    EXPECT_FALSE(GetImageFrameSnapshot().exists);
    EXPECT_EQ(Surface(), blank);

    // A zoom command through the dispatcher ends the mode and the frame.
    SetImageMouseMode(29);
    Drag(30, 20, 230, 170);
    ASSERT_TRUE(GetImageFrameSnapshot().exists);
    DispatchImageCommand(record_, 5430);
    EXPECT_EQ(GetImageMouseMode(), 0);
    EXPECT_FALSE(GetImageFrameSnapshot().exists);
    EXPECT_EQ(image_->width, kModesImageW);
}

TEST_F(ImageMouseModesTest, AHandleGrabbedResizesTheFrameBeforeTheCrop)
{
    Drag(30, 20, 230, 170);
    // Grab the bottom-right handle 4 pixels off and pull it in.
    Drag(226, 166, 130, 120);
    const ImageFrameSnapshot frame = GetImageFrameSnapshot();
    ASSERT_TRUE(frame.exists);
    EXPECT_EQ(frame.corners[0].x, 30);
    EXPECT_EQ(frame.corners[0].y, 20);
    EXPECT_EQ(frame.corners[2].x, 130);
    EXPECT_EQ(frame.corners[2].y, 120);
    Send(kEngineButtonDown, 60, 60);
    EXPECT_EQ(image_->width, 100);
    EXPECT_EQ(image_->height, 100);
    EXPECT_EQ(ReadPlanePixels(image_->planes[0]), Region(30, 20, 100, 100));
}

TEST_F(ImageMouseModesTest, AStraightenLineTurnsTheImageAndEndsTheMode)
{
    SetImageMouseMode(257);
    const Bytes blank = Surface();
    // Along one row nothing turns.
    Send(kEngineButtonDown, 50, 50);
    Send(kEngineMouseMove, 150, 50);
    Send(kEngineButtonUp, 150, 50);
    EXPECT_EQ(GetImageMouseMode(), 0);
    EXPECT_EQ(ReadPlanePixels(image_->planes[0]), original_);
    EXPECT_EQ(Surface(), blank);

    SetImageMouseMode(257);
    Send(kEngineButtonDown, 50, 50);
    Send(kEngineMouseMove, 100, 60);
    EXPECT_NE(Surface(), blank) << "the feedback line";
    Send(kEngineMouseMove, 150, 60);
    Send(kEngineButtonUp, 150, 60);
    EXPECT_EQ(GetImageMouseMode(), 0);
    EXPECT_EQ(Surface(), blank) << "the line came off";
    EXPECT_NE(ReadPlanePixels(image_->planes[0]), original_);
    EXPECT_EQ(image_->width, kModesImageW);
    ShortRect area;
    SwitchUndoVersion(image_, &area, 5040);
    EXPECT_EQ(ReadPlanePixels(image_->planes[0]), original_);
}

TEST_F(ImageMouseModesTest, StagesBeginAndEndResizeAndRotate)
{
    SetImageMouseMode(0);
    // Without a selection the palette's check beeps and refuses.
    EXPECT_EQ(RunFreeResizeStage(record_, 2), 0);
    EXPECT_EQ(RunFreeRotateStage(record_, 2), 0);
    const Bytes blank = Surface();
    EXPECT_EQ(RunFreeResizeStage(record_, 1), 1);
    EXPECT_TRUE(GetImageFrameSnapshot().resizeActive);
    EXPECT_NE(Surface(), blank);
    EXPECT_EQ(RunFreeResizeStage(record_, 0), 1);
    EXPECT_FALSE(GetImageFrameSnapshot().resizeActive);
    EXPECT_EQ(Surface(), blank);

    EXPECT_EQ(RunFreeRotateStage(record_, 1), 1);
    EXPECT_TRUE(GetImageFrameSnapshot().rotateActive);
    EXPECT_TRUE(GetImageFrameSnapshot().wholeImage);
    EXPECT_EQ(RunFreeRotateStage(record_, 0), 1);
    EXPECT_FALSE(GetImageFrameSnapshot().rotateActive);
    EXPECT_EQ(Surface(), blank);
    EXPECT_EQ(ReadPlanePixels(image_->planes[0]), original_);
}

TEST_F(ImageMouseModesTest, AFreeTurnOfTheWholeImageGrowsItAndUndoesInOneStep)
{
    SetImageMouseMode(31);
    ASSERT_EQ(RunFreeRotateStage(record_, 1), 1);
    ASSERT_TRUE(GetImageFrameSnapshot().wholeImage);
    // Grab the bottom-right handle and pull it down: a turn about the centre.
    EXPECT_EQ(Send(kEngineButtonDown, 298, 198), 1);
    Send(kEngineMouseMove, 290, 230);
    Send(kEngineButtonUp, 270, 240);
    EXPECT_EQ(GetImageMouseMode(), 0);
    EXPECT_FALSE(GetImageFrameSnapshot().rotateActive);
    EXPECT_GT(image_->width, kModesImageW);
    EXPECT_GT(image_->height, kModesImageH);
    EXPECT_EQ(record_->zoomedWidth, image_->width);
    ShortRect area;
    SwitchUndoVersion(image_, &area, 5040);
    EXPECT_EQ(image_->width, kModesImageW);
    EXPECT_EQ(ReadPlanePixels(image_->planes[0]), original_);
}

TEST_F(ImageMouseModesTest, AFreeResizeOfTheSelectionScalesItIntoALayerAndAStepReplacesTheLast)
{
    // A selection of (20, 20) - (120, 100).
    ASSERT_NO_FATAL_FAILURE(SelectRect(ShortRect(20, 20, 120, 100)));
    SetImageMouseMode(30);
    ASSERT_EQ(RunFreeResizeStage(record_, 2), 1);
    ASSERT_EQ(RunFreeResizeStage(record_, 1), 1);

    // The bottom-right handle pulled out to (170, 140): 150 x 120.
    EXPECT_EQ(Send(kEngineButtonDown, 119, 99), 1);
    Send(kEngineMouseMove, 150, 120);
    Send(kEngineMouseMove, 170, 140);
    EXPECT_EQ(Send(kEngineButtonUp, 170, 140), 1);
    EXPECT_TRUE(GetImageFrameSnapshot().transformed);
    ASSERT_EQ(image_->currentPlane, 2);
    EXPECT_EQ(image_->planes[1].width, 150);
    EXPECT_EQ(image_->planes[1].height, 120);
    EXPECT_EQ(image_->planes[1].origin.x, 20);
    EXPECT_EQ(image_->planes[1].origin.y, 20);
    EXPECT_EQ(image_->width, kModesImageW);

    // Shrunk to almost nothing: the factors stay at 10/256 or more and the
    // step replaces the one before.
    EXPECT_EQ(Send(kEngineButtonDown, 168, 138), 1);
    Send(kEngineMouseMove, 10, 10);
    EXPECT_EQ(Send(kEngineButtonUp, 10, 10), 1);
    ASSERT_EQ(image_->currentPlane, 2);
    EXPECT_EQ(image_->planes[1].width, 1);
    EXPECT_EQ(image_->planes[1].height, 1);

    EXPECT_EQ(RunFreeResizeStage(record_, 0), 1);
    EXPECT_EQ(GetImageMouseMode(), 0);
    FreeSelectionOutline(image_);
}

// The handles stay where the press drew them while a corner is dragged;
// whatever ends the interaction takes them off there, so the window keeps
// no corner squares of any frame (nothing here repaints the picture, so
// the feedback alone must cancel out).
TEST_F(ImageMouseModesTest, AResizeStepLeavesNoHandlesOfTheOldFrameBehind)
{
    ASSERT_NO_FATAL_FAILURE(SelectRect(ShortRect(20, 20, 120, 100), false));
    const Bytes before = Surface();
    SetImageMouseMode(30);
    ASSERT_EQ(RunFreeResizeStage(record_, 1), 1);

    // The bottom-right handle pulled out to (170, 140), with a repaint of
    // the window's feedback in the middle of the drag.
    EXPECT_EQ(Send(kEngineButtonDown, 119, 99), 1);
    Send(kEngineMouseMove, 150, 120);
    RedrawModeFrame(record_, 0);
    EXPECT_EQ(Pixel(115, 103), 0xFFFFFFu); // the pressed handle is off too
    RedrawModeFrame(record_, 1);
    Send(kEngineMouseMove, 170, 140);
    EXPECT_EQ(Send(kEngineButtonUp, 170, 140), 1);
    ASSERT_TRUE(GetImageFrameSnapshot().transformed);

    EXPECT_EQ(RunFreeResizeStage(record_, 0), 1);
    EXPECT_TRUE(Surface() == before);
    EXPECT_EQ(Pixel(115, 103), 0xFFFFFFu);
    EXPECT_EQ(Pixel(165, 143), 0xFFFFFFu);
    FreeSelectionOutline(image_);
}

// A click inside the frame after a resize ends the interaction. The mode
// is gone by the time the button comes up, so the release never reaches
// the layer's drag: the click must not leave one begun, which would hide
// the layer from the window and stand ready to put back a stale copy of
// the picture at the next press anywhere.
TEST_F(ImageMouseModesTest, AClickThatEndsTheResizeLeavesNoLayerDragHanging)
{
    ASSERT_NO_FATAL_FAILURE(SelectRect(ShortRect(20, 20, 120, 100)));
    SetImageMouseMode(30);
    ASSERT_EQ(RunFreeResizeStage(record_, 1), 1);
    EXPECT_EQ(Send(kEngineButtonDown, 119, 99), 1);
    Send(kEngineMouseMove, 170, 140);
    EXPECT_EQ(Send(kEngineButtonUp, 170, 140), 1);
    ASSERT_EQ(image_->currentPlane, 2);

    Send(kEngineButtonDown, 60, 60);
    EXPECT_EQ(GetImageMouseMode(), 0);
    EXPECT_FALSE(GetImageFrameSnapshot().resizeActive);
    EXPECT_EQ(IsFloatDragActive(), 0);
    EXPECT_EQ(image_->currentPlane, 2);
    EXPECT_EQ(image_->planes[1].origin.x, 20);
    EXPECT_EQ(image_->planes[1].width, 150);
    FreeSelectionOutline(image_);
}

// After a turn of the selection the turned frame shows its corner squares,
// where the next turn is grabbed; ending the interaction takes them off.
TEST_F(ImageMouseModesTest, ATurnedFrameShowsTheHandlesForTheNextTurn)
{
    ASSERT_NO_FATAL_FAILURE(SelectRect(ShortRect(60, 40, 160, 120)));
    const Bytes before = Surface();
    SetImageMouseMode(31);
    ASSERT_EQ(RunFreeRotateStage(record_, 1), 1);

    // The bottom-right corner turned a little clockwise about the centre.
    EXPECT_EQ(Send(kEngineButtonDown, 160, 120), 1);
    Send(kEngineMouseMove, 150, 130);
    Send(kEngineMouseMove, 140, 135);
    Send(kEngineButtonUp, 140, 135);
    const ImageFrameSnapshot turned = GetImageFrameSnapshot();
    ASSERT_NE(turned.accumulated, 0);
    for (const ShortPoint& corner : turned.corners) {
        const ShortRect square = FrameHandleRect(record_, corner);
        EXPECT_NE(Pixel(square.left, (square.top + square.bottom) / 2), 0xFFFFFFu)
            << corner.x << "," << corner.y;
    }

    EXPECT_EQ(RunFreeRotateStage(record_, 0), 1);
    EXPECT_TRUE(Surface() == before);
    FreeSelectionOutline(image_);
}

TEST_F(ImageMouseModesTest, RepaintTakesTheFrameOffAndPutsItBack)
{
    Drag(30, 20, 230, 170);
    const Bytes shown = Surface();
    RedrawModeFrame(record_, 0);
    EXPECT_EQ(Pixel(100, 20), 0xFFFFFFu);
    RedrawModeFrame(record_, 1);
    EXPECT_EQ(Surface(), shown);
    // Another window than the active one is left alone.
    SetActiveImageWindow(nullptr);
    RedrawModeFrame(record_, 0);
    EXPECT_EQ(Surface(), shown);
    SetActiveImageWindow(record_);
}

} // namespace
