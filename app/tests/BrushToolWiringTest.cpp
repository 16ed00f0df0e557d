// The brush tools as the program wires them to the image view core: the
// registry's paint brush made current, a drag through the core's mouse
// handlers paints the picture, marks it changed, and undo and redo switch
// the pixels back and forth; a Ctrl-press is the alternate press, points
// are mapped through scroll and zoom, and the view's timer reaches the
// engine only for the airbrush.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "imagedoc/ImageViewCore.h"
#include "app/tests/BrushTestSupport.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "imaging/image/ImageWindows.h"
#include "model/UndoStore.h"
#include "prefs/PreferencesBlock.h"
#include "tools/BrushEngine.h"
#include "tools/BrushShapes.h"
#include "tools/BrushTools.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EditToolCalls.h"
#include "tools/EngineToolHooks.h"
#include "tools/PaintEngine.h"
#include "tools/PaintStrokePoints.h"
#include "tools/ProductToolRegistry.h"
#include "tools/ViewMouseDispatch.h"

namespace {

class BrushWiringViewCore : public ImageViewCore {
public:
    void Invalidate(const ShortRect*) override {}
    void ImageSizeChanged(int32_t, int32_t, int32_t) override {}
    void Relayout() override {}
};

struct BrushWiringCall {
    uint16_t message;
    int16_t x, y;
    bool operator==(const BrushWiringCall&) const = default;
};
std::vector<BrushWiringCall> g_brushWiringCalls;

class BrushToolWiringTest : public imagedoc_test::ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        const BYTE fg[4] = {250, 20, 10, 0}, bg[4] = {0, 0, 255, 0};
        app_test::ResetBrushPainting(fg, bg);
        g_brushWiringCalls.clear();
        core_ = std::make_unique<BrushWiringViewCore>();
        ASSERT_NE(core_->GetImageWindow(), nullptr);
        registry_ = new ProductToolRegistry;
        registry_->PopulateToolRegistry();
    }
    void TearDown() override
    {
        SetEditToolCalls(nullptr);
        core_.reset();
        delete registry_;
        registry_ = nullptr;
        SetActiveImageWindow(nullptr);
        SetViewTrackingFlag(0);
        ResetPaintEngine();
        FreeBrushEngine();
        FreePaintPointList();
        ResetEngineToolState();
        ResetEngineToolHooks();
        ResetViewMouseDispatch();
        ImageDocTest::TearDown();
    }

    ImageDescriptorRecord* Show(int n, int d, LONG left, LONG top) { return Show(*core_, n, d, left, top); }
    // A grey picture of 200 x 120 in the core's window.
    static ImageDescriptorRecord* Show(ImageViewCore& core, int n, int d, LONG left, LONG top)
    {
        ImageDescriptorRecord* image = MakeImage(24, kImageTypeRgb, 200, 120, 90);
        EXPECT_NE(image, nullptr);
        image->planes[0].selection = ShortRect(0, 0, 200, 120);
        std::vector<uint8_t> all(static_cast<size_t>(200) * 120, 255);
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
        EXPECT_GE(TmmPutPlaneRect(all.data(), 0, 0, 120, 200), 0);
        ImageWindowRecord* window = core.GetImageWindow();
        window->image = image;
        window->viewMask = 0x87;
        window->zoomNumerator = static_cast<int16_t>(n);
        window->zoomDenominator = static_cast<int16_t>(d);
        window->zoomedWidth = 200 * n / d;
        window->zoomedHeight = 120 * n / d;
        window->clientRect = ShortRect(0, 0, 200, 120);
        window->visible = LongRect(left, top, left + 200, top + 120);
        return image;
    }
    void Use(int32_t id) { registry_->SetCurrentTool(registry_->FindTool(id)); }
    static ViewMouseMessage Message(uint16_t word, int16_t x, int16_t y, uint16_t flags = 0)
    {
        ViewMouseMessage m;
        m.point = ShortPoint(x, y);
        m.message = word;
        m.flags = flags;
        return m;
    }
    void Record()
    {
        calls_ = DefaultEditToolCalls();
        calls_.paintEngineHandleMessage = [](ImageWindowRecord*, uint16_t message, uint16_t, int16_t x,
                                             int16_t y) -> int16_t {
            g_brushWiringCalls.push_back({message, x, y});
            return 1;
        };
        SetEditToolCalls(&calls_);
    }

    std::unique_ptr<BrushWiringViewCore> core_;
    ProductToolRegistry* registry_ = nullptr;
    EditToolCalls calls_{};
};

std::vector<uint8_t> BrushWiringPixel(const std::vector<uint8_t>& all, int x, int y)
{
    const size_t i = (static_cast<size_t>(y) * 200 + x) * 3;
    return {all[i], all[i + 1], all[i + 2]};
}

TEST_F(BrushToolWiringTest, ADragWithThePaintBrushPaintsMarksChangedAndUndoesAndRedoes)
{
    ImageDescriptorRecord* image = Show(1, 1, 0, 0);
    Use(0x1101);
    image->changed = 0;
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    // The first press carries the colours the tool took at its last
    // refresh; a stroke before takes the current ones in.
    EXPECT_EQ(core_->OnLButtonDown(Message(0x201, 20, 60)), 1);
    for (int x = 25; x <= 180; x += 5)
        core_->OnMouseMove(Message(0x200, static_cast<int16_t>(x), 60));
    core_->OnLButtonUp(Message(0x202, 180, 60));
    EXPECT_EQ(image->changed, 1);
    const std::vector<uint8_t> painted = ReadPlanePixels(image->planes[0]);
    EXPECT_NE(painted, before);
    // Along the path the paint moved the grey toward the foreground.
    for (int x = 40; x <= 160; x += 20) {
        const auto p = BrushWiringPixel(painted, x, 60);
        EXPECT_NE(p, BrushWiringPixel(before, x, 60)) << x;
    }
    // Beyond the brush's radius nothing changed.
    for (int y : {0, 30, 90, 119})
        for (int x = 0; x < 200; x += 9)
            EXPECT_EQ(BrushWiringPixel(painted, x, y), BrushWiringPixel(before, x, y)) << x << "," << y;

    ShortRect area;
    ASSERT_TRUE(CanUndo(image));
    EXPECT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    ASSERT_TRUE(CanRedo(image));
    EXPECT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), 0);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), painted);
}

TEST_F(BrushToolWiringTest, TheSecondStrokePaintsInTheCurrentForeground)
{
    ImageDescriptorRecord* image = Show(1, 1, 0, 0);
    Use(0x1101);
    auto* tool = dynamic_cast<BrushToolBase*>(registry_->FindTool(0x1101));
    ASSERT_NE(tool, nullptr);
    tool->SetOpacity(100);
    tool->SetStrength(100);
    tool->SetBrushTip(3); // a hard tip: full paint at the centre
    tool->MutableOptions().StrokeFlags = 0;
    for (int stroke = 0; stroke < 2; ++stroke) {
        core_->OnLButtonDown(Message(0x201, 100, 60));
        core_->OnLButtonUp(Message(0x202, 100, 60));
    }
    EXPECT_EQ(BrushWiringPixel(ReadPlanePixels(image->planes[0]), 100, 60), (std::vector<uint8_t>{250, 20, 10}));
}

TEST_F(BrushToolWiringTest, ACtrlPressIsTheAlternatePressAtTheMappedImagePoint)
{
    Show(2, 1, 100, 40);
    Use(0x1101);
    Record();
    EXPECT_EQ(core_->OnLButtonDown(Message(kViewControlDown, 10, 10)), 1);
    core_->OnMouseMove(Message(0x200, 12, 10, 0x1000));
    core_->OnLButtonUp(Message(kViewControlUp, 14, 10));
    EXPECT_EQ(g_brushWiringCalls,
              (std::vector<BrushWiringCall>{{0x204, 55, 25}, {0x200, 56, 25}, {0x205, 57, 25}}));
}

TEST_F(BrushToolWiringTest, TheViewsTimerReachesTheEngineOnlyForTheAirbrush)
{
    Show(1, 1, 0, 0);
    Record();
    struct Case {
        int32_t id;
        size_t ticks;
    } const cases[] = {{0x1101, 0}, {0x1201, 2}};
    for (const Case& c : cases) {
        Use(c.id);
        g_brushWiringCalls.clear();
        ASSERT_EQ(core_->OnLButtonDown(Message(0x201, 30, 30)), 1);
        core_->OnTimerTick(Message(0, 31, 30));
        core_->OnTimerTick(Message(0, 32, 30));
        core_->OnLButtonUp(Message(0x202, 32, 30));
        size_t ticks = 0;
        for (const BrushWiringCall& call : g_brushWiringCalls)
            ticks += call.message == 0x300 ? 1 : 0;
        EXPECT_EQ(ticks, c.ticks) << c.id;
    }
}

// A window closed from the keyboard while its press is still held (Ctrl+F4
// with the button down): the press ends there as its release would, and the
// next press in another window paints. A stroke so ended is one undo step
// on its own picture, painted up to where the pointer was.
TEST_F(BrushToolWiringTest, AWindowClosedDuringAPressEndsItThereAndTheNextPressPaints)
{
    const struct {
        const char* name;
        int32_t tool;
        uint16_t press;
        uint16_t keys;
    } cases[] = {
        {"paint stroke", 0x1101, kViewLeftDown, 0},
        {"eyedropper drag", 0x1C04, kViewLeftDown, 0},
        {"colour pick with Ctrl", 0x1101, kViewControlDown, 0x1000},
    };
    const BYTE fg[4] = {250, 20, 10, 0};
    for (const auto& c : cases) {
        BrushWiringViewCore closing;
        ImageDescriptorRecord* gone = Show(closing, 1, 1, 0, 0);
        Use(c.tool);
        const std::vector<uint8_t> untouched = ReadPlanePixels(gone->planes[0]);
        ASSERT_EQ(closing.OnLButtonDown(Message(c.press, 20, 60)), 1) << c.name;
        for (int x = 25; x <= 100; x += 5)
            closing.OnMouseMove(Message(0x200, static_cast<int16_t>(x), 60, c.keys));
        closing.ReleaseWindow();
        EXPECT_EQ(GetViewTrackingFlag(), 0) << c.name;
        if (c.tool == 0x1101 && c.press == kViewLeftDown) {
            const std::vector<uint8_t> painted = ReadPlanePixels(gone->planes[0]);
            EXPECT_NE(BrushWiringPixel(painted, 95, 60), BrushWiringPixel(untouched, 95, 60)) << c.name;
            EXPECT_EQ(BrushWiringPixel(painted, 150, 60), BrushWiringPixel(untouched, 150, 60)) << c.name;
            ShortRect area;
            ASSERT_TRUE(CanUndo(gone)) << c.name;
            EXPECT_EQ(SwitchUndoVersion(gone, &area, kUndoToOlder), 0);
            EXPECT_EQ(ReadPlanePixels(gone->planes[0]), untouched) << c.name;
        } else {
            EXPECT_EQ(ReadPlanePixels(gone->planes[0]), untouched) << c.name;
        }

        // The paint brush in the window that stays, in a red foreground.
        ImageDescriptorRecord* image = Show(1, 1, 0, 0);
        Use(0x1101);
        SetForegroundColor(fg);
        dynamic_cast<BrushToolBase*>(registry_->FindTool(0x1101))->RefreshColors();
        const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
        EXPECT_EQ(core_->OnLButtonDown(Message(kViewLeftDown, 20, 60)), 1) << c.name;
        for (int x = 25; x <= 180; x += 5)
            core_->OnMouseMove(Message(0x200, static_cast<int16_t>(x), 60));
        core_->OnLButtonUp(Message(kViewLeftUp, 180, 60));
        const std::vector<uint8_t> after = ReadPlanePixels(image->planes[0]);
        for (int x = 40; x <= 160; x += 40)
            EXPECT_NE(BrushWiringPixel(after, x, 60), BrushWiringPixel(before, x, 60)) << c.name << " at " << x;
    }
}

// Painted while the view shows the selection mask alone, a stroke paints
// the mask, and on release the selection follows it: its bounds hold the
// painted mask bytes, so the commands that follow work on them.
TEST_F(BrushToolWiringTest, PaintingTheMaskShownAloneMakesTheSelectionOfWhatWasPainted)
{
    ImageDescriptorRecord* image = Show(1, 1, 0, 0);
    ImagePlaneDescriptor& plane = image->planes[0];
    std::vector<uint8_t> mask(static_cast<size_t>(200) * 120, 0);
    const auto readMask = [&] {
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        EXPECT_GE(TmmGetPlaneRect(mask.data(), 0, 0, 120, 200), 0);
        return mask;
    };
    ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
    ASSERT_GE(TmmPutPlaneRect(mask.data(), 0, 0, 120, 200), 0);
    plane.selection = ShortRect();
    core_->GetImageWindow()->viewMask = 0x80;
    const BYTE white[4] = {255, 255, 255, 0};
    SetForegroundColor(white);
    SetForegroundIndex(255);
    Use(0x1101);
    const std::vector<uint8_t> pixels = ReadPlanePixels(plane);

    ASSERT_EQ(core_->OnLButtonDown(Message(kViewLeftDown, 60, 40)), 1);
    for (int x = 65; x <= 140; x += 5)
        core_->OnMouseMove(Message(0x200, static_cast<int16_t>(x), 40));
    core_->OnLButtonUp(Message(kViewLeftUp, 140, 40));

    const std::vector<uint8_t> painted = readMask();
    int left = 200, top = 120, right = 0, bottom = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x)
            if (painted[static_cast<size_t>(y) * 200 + x] != 0) {
                left = std::min(left, x), right = std::max(right, x + 1);
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
            }
    ASSERT_LT(left, right);
    EXPECT_LE(left, 60);
    EXPECT_GE(right, 141);
    EXPECT_EQ((std::vector<int>{plane.selection.left, plane.selection.top, plane.selection.right,
                                plane.selection.bottom}),
              (std::vector<int>{left, top, right, bottom}));
    EXPECT_EQ(ReadPlanePixels(plane), pixels);
    EXPECT_EQ(image->changed, 1);
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    // Undo takes the stroke and the selection it made back together.
    EXPECT_EQ(readMask(), std::vector<uint8_t>(mask.size(), 0));
    EXPECT_EQ(plane.selection.right - plane.selection.left, 0);
}

} // namespace
