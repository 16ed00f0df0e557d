// Dragging the selection and the floating layer on a headless window: a
// click issues nothing and leaves the record as it was, a layer dragged far
// keeps 16 pixels over the image, the buttons choose cut, copy, move or
// merge, and while the drag runs only the inverted outline follows the
// pointer (no ants), taken off again at the release.
#include "tools/FloatDrag.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageToolCalls.h"
#include "model/SelectionOutline.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/tests/GdiTestUtil.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "tools/FloatingLayer.h"
#include "tools/SelectionOutlineDisplay.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The canvas is 20 pixels larger each way than the 100 x 80 image, so the window also has ground
// outside the image.
constexpr int kDragCanvasWidth = 120;
constexpr int kDragCanvasHeight = 100;

// One call of the command runner, kept so that a test can check what a release issued.
struct Issued {
    int16_t command;
    ShortPoint point;
    int16_t currentPlane; // as the runner found the record
};
std::vector<Issued> g_issued;
// What RecordCommand returns to the drag. With 0 the release counts as taken and returns 1; with
// -1 it returns 0.
int16_t g_answer = 0;

// Stands in for the real command runner: it notes the call and changes nothing in the image, so
// several drags in one test start from the same place. The current plane is read during the call,
// which shows whether the drag had already put the record back.
int16_t RecordCommand(ImageDescriptorRecord* image, uint16_t, int16_t command, ShortPoint point)
{
    g_issued.push_back(Issued{command, point, image->currentPlane});
    return g_answer;
}

void DragIgnoreReport(int16_t, int16_t) {}

class FloatDragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 256);
        ASSERT_TRUE(memory_->Started());
        // The handler, the display flags, the runner and the active window are global to the
        // process, so each one set here is put back in TearDown.
        SetReportErrorCodeHandler(DragIgnoreReport);
        ResetFloatImageControls();
        ResetMarchingAntsUsers();
        FreeOutlineTileBitmap();
        flags_ = GetSelectionDisplayFlags();
        SetSelectionDisplayFlags(2);
        g_issued.clear();
        g_answer = 0;
        SetFloatImageCommandRunner(RecordCommand);
        record_ = AllocateImageWindowRecord();
        ASSERT_NE(record_, nullptr);
        record_->dc = canvas_.dc;
        record_->clientRect = ShortRect(0, 0, kDragCanvasWidth, kDragCanvasHeight);
        record_->viewMask = 0x87;
        record_->color = 0xFFFFFF;
        // A pattern instead of a flat fill, so that a pixel drawn in the wrong place shows up when
        // surfaces are compared.
        for (int y = 0; y < canvas_.h; ++y)
            for (int x = 0; x < canvas_.w; ++x)
                SetPixel(canvas_.dc, x, y, RGB((x * 5) & 255, (y * 3) & 255, (x + y) & 255));
        // A 100 x 80 image with the selection (10, 10) - (30, 30) less one
        // pixel, shown at 1:1.
        image_ = MakeFilledImage(24, kImageTypeRgb, 100, 80, 50);
        image_->currentPlane = 1;
        // One byte per pixel in rows of 100: 255 is selected, 0 is not. The loops stop before 30,
        // which gives the 20 x 20 area that the selection rectangle below describes with exclusive
        // right and bottom edges.
        Bytes mask(100 * 80, 0);
        for (int y = 10; y < 30; ++y)
            for (int x = 10; x < 30; ++x)
                mask[y * 100 + x] = 255;
        mask[20 * 100 + 20] = 0;
        // The put call names no image, it writes to the one selected here, so the mask plane has
        // to be selected first.
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image_->planes[0])), 0);
        ASSERT_GE(TmmPutPlaneRect(mask.data(), 0, 0, 80, 100), 0);
        image_->planes[0].selection = ShortRect(10, 10, 30, 30);
        ASSERT_NE(AllocateSelectionOutline(image_), nullptr);
        ActivateSelectionOutline(image_);
        ResetSelectionOutline(image_);
        record_->image = image_;
        // At 1:1 and with the visible area starting at (0, 0), pointer coordinates are image
        // coordinates, and the tests can use the same numbers for both.
        record_->zoomNumerator = record_->zoomDenominator = 1;
        record_->zoomedWidth = 100;
        record_->zoomedHeight = 80;
        record_->visible = LongRect(0, 0, 100, 80);
        SetActiveImageWindow(record_);
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT can leave a drag running, so it is ended while the
        // window record and the image still exist. The layer and outline then go before the image,
        // and the image before the engine memory.
        CancelSelectionDrag();
        SetActiveImageWindow(nullptr);
        DiscardFloatLayer(image_);
        FreeSelectionOutline(image_);
        FreeImage(image_);
        FreeImageWindowRecord(record_);
        FreeOutlineTileBitmap();
        SetSelectionBuildZoom(1, 1);
        SetFloatImageCommandRunner(nullptr);
        ResetMarchingAntsUsers();
        SetSelectionDisplayFlags(flags_);
        memory_.reset();
        SetReportErrorCodeHandler(nullptr);
        ResetFloatImageControls();
    }

    // Passes one mouse message to the tool and returns its answer, 1 when taken and 0 when not.
    // The numbers are the Windows messages: 512 move, 513 and 514 left button down and up, 516 and
    // 517 right button down and up.
    int16_t Send(uint16_t message, int x, int y)
    {
        return TrackSelectionTool(record_, message, static_cast<int16_t>(x), static_cast<int16_t>(y));
    }
    // A copy of all canvas bytes, four per pixel, so later drawing does not change a snapshot
    // already taken.
    Bytes Surface() const { return Bytes(canvas_.bits, canvas_.bits + canvas_.w * canvas_.h * 4); }
    // The fields a drag changes while it runs.
    struct Fields {
        int16_t currentPlane;
        uint16_t layerFlags;
        ShortPoint origin;
        int16_t width, height, tmmImage;
        ShortRect layerSelection, baseSelection;
        bool operator==(const Fields& o) const
        {
            return currentPlane == o.currentPlane && layerFlags == o.layerFlags && origin.x == o.origin.x &&
                   origin.y == o.origin.y && width == o.width && height == o.height && tmmImage == o.tmmImage &&
                   Same(layerSelection, o.layerSelection) && Same(baseSelection, o.baseSelection);
        }
        static bool Same(const ShortRect& a, const ShortRect& b)
        {
            return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
        }
    };
    // Copies the values out, so a result taken before the press can be compared with the record
    // after the release.
    Fields Record() const
    {
        const ImagePlaneDescriptor& layer = image_->planes[1];
        return Fields{image_->currentPlane, image_->layerFlags, layer.origin,        layer.width,
                      layer.height,         layer.tmmImage,     layer.selection, image_->planes[0].selection};
    }

    // Declared before memory_, which spills into this folder, so the folder is also destroyed
    // after it.
    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    gditest::Canvas canvas_{kDragCanvasWidth, kDragCanvasHeight};
    ImageWindowRecord* record_ = nullptr;
    ImageDescriptorRecord* image_ = nullptr;
    int flags_ = 0;
};

TEST_F(FloatDragTest, AClickOnTheSelectionIssuesNothingAndLeavesTheRecord)
{
    const Fields before = Record();
    EXPECT_EQ(Send(513, 15, 15), 1);
    EXPECT_EQ(IsFloatDragActive(), 1);
    EXPECT_EQ(Send(512, 16, 17), 1); // within the click's slop
    EXPECT_EQ(Send(514, 17, 17), 0);
    EXPECT_TRUE(g_issued.empty());
    EXPECT_EQ(IsFloatDragActive(), 0);
    EXPECT_TRUE(Record() == before);
    // Outside the selection (and on its hole) nothing starts.
    EXPECT_EQ(Send(513, 50, 50), 0);
    // (20, 20) lies inside the selection rectangle, so only the mask can refuse this press.
    EXPECT_EQ(Send(513, 20, 20), 0);
    EXPECT_EQ(IsFloatDragActive(), 0);
    EXPECT_EQ(Send(512, 60, 60), 0);
    EXPECT_EQ(Send(514, 60, 60), 0);
}

TEST_F(FloatDragTest, ALayerDraggedFarKeepsSixteenPixelsOverTheImage)
{
    ASSERT_EQ(Send(513, 15, 15), 1); // grabbed 5 pixels into the 20 x 20 layer
    EXPECT_EQ(image_->currentPlane, 2);
    EXPECT_EQ(Send(512, 500, 400), 1); // clamped to the image first
    // Even with the pointer held at the image's edge, a grab 5 pixels in would put the origin at
    // about (95, 75). The 16 pixel limit brings it back to (84, 64).
    EXPECT_EQ(image_->planes[1].origin.x, 100 - 16);
    EXPECT_EQ(image_->planes[1].origin.y, 80 - 16);
    EXPECT_EQ(Send(512, 0, 0), 1);
    // The pointer at 0 asks for origin -5, which would leave 15 of the 20 pixels over the image,
    // so the origin stops at -4.
    EXPECT_EQ(image_->planes[1].origin.x + image_->planes[1].width, 16);
    EXPECT_EQ(image_->planes[1].origin.y + image_->planes[1].height, 16);
    EXPECT_EQ(Send(514, 0, 0), 1);
    ASSERT_EQ(g_issued.size(), 1u);
    // The command gets the layer's limited origin, not the pointer's position.
    EXPECT_EQ(g_issued[0].point.x, -4);
    EXPECT_EQ(g_issued[0].point.y, -4);
    // The command finds the record as it was at the press.
    EXPECT_EQ(g_issued[0].currentPlane, 1);
    EXPECT_EQ(image_->currentPlane, 1);
}

TEST_F(FloatDragTest, TheButtonsChooseCutCopyMoveOrMerge)
{
    struct Case {
        const char* name;
        bool floating;
        uint16_t press, release;
        int16_t command;
    };
    // The selection cases come first because nothing in the loop drops a layer once it is lifted.
    const Case cases[] = {
        {"left drag of a selection cuts", false, 513, 514, kDragCommandCut},
        {"right drag of a selection copies", false, 516, 517, kDragCommandCopy},
        {"left drag of a layer moves", true, 513, 514, kDragCommandMove},
        {"right drag of a layer merges", true, 516, 517, kDragCommandMerge},
    };
    for (const Case& c : cases) {
        g_issued.clear();
        // The recorder leaves the layer floating after the third case, so the fourth uses it again
        // and does not lift a second one.
        if (c.floating && image_->currentPlane != 2) {
            ASSERT_EQ(LiftFloatLayer(image_, 0x87, kFloatSelectionCopy, 0), 0) << c.name;
        }
        ASSERT_EQ(Send(c.press, 12, 12), 1) << c.name;
        EXPECT_EQ(Send(512, 40, 30), 1) << c.name;
        EXPECT_EQ(Send(c.release, 40, 30), 1) << c.name;
        ASSERT_EQ(g_issued.size(), 1u) << c.name;
        EXPECT_EQ(g_issued[0].command, c.command) << c.name;
        // Origin 10 plus the pointer's travel: 10 + (40 - 12) = 38 across and 10 + (30 - 12) = 28
        // down.
        EXPECT_EQ(g_issued[0].point.x, 38) << c.name;
        EXPECT_EQ(g_issued[0].point.y, 28) << c.name;
    }
    // A failing command is not taken.
    g_answer = -1;
    ASSERT_EQ(Send(513, 12, 12), 1);
    Send(512, 40, 30);
    EXPECT_EQ(Send(514, 40, 30), 0);
}

TEST_F(FloatDragTest, WhileDraggingOnlyTheInvertedOutlineFollowsThePointer)
{
    const Bytes before = Surface();
    ASSERT_EQ(Send(513, 15, 15), 1);
    // The timer's ants stay off.
    DrawSelectionOutlineInWindow(record_);
    EXPECT_EQ(Surface(), before);
    Send(512, 45, 35);
    const Bytes moved = Surface();
    EXPECT_NE(moved, before);
    // The outline is at the layer's new place (40, 30) - (60, 50), the
    // pointer still 5 pixels into it: its corner changed, the selection's
    // old corner did not.
    auto changed = [&](const Bytes& a, const Bytes& b, int x, int y) {
        // Rows are kDragCanvasWidth pixels of four bytes; only the three colour bytes are
        // compared.
        const size_t at = (static_cast<size_t>(y) * kDragCanvasWidth + x) * 4;
        return a[at] != b[at] || a[at + 1] != b[at + 1] || a[at + 2] != b[at + 2];
    };
    EXPECT_TRUE(changed(before, moved, 40, 30));
    EXPECT_FALSE(changed(before, moved, 10, 10));
    // A second move, to origin (50, 35), so the outline at (40, 30) has to be taken off as well
    // for the last comparison to hold.
    Send(512, 55, 40);
    // The left button began this drag, yet the right button's release ends it too.
    EXPECT_EQ(Send(517, 55, 40), 1);
    EXPECT_EQ(Surface(), before);
}

} // namespace
