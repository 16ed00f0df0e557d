// A fast brush drag through the window system's queue: the press, a few
// far moves and the release are all queued before the program takes any of
// them, as when the user flicks the mouse faster than the program paints.
// The stroke still runs through every point the pointer went through up to
// the release, at every zoom; the picture is checked pixel by pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "imagedoc/ImageZoom.h"
#include "imagedoc/OvImageMFCView.h"
#include "app/tests/BrushTestSupport.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "imaging/image/ImageWindows.h"
#include "platform/framework/Mdi.h"
#include "platform/win/TestDriver.h"
#include "tools/BrushEngine.h"
#include "tools/BrushTools.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EditToolCalls.h"
#include "tools/EngineToolHooks.h"
#include "tools/PaintEngine.h"
#include "tools/PaintStrokePoints.h"
#include "tools/ProductToolRegistry.h"
#include "tools/ViewMouseDispatch.h"

namespace {

constexpr int kFastW = 400;
constexpr int kFastH = 340;

class FastBrushDragTest : public imagedoc_test::ImageWindowsTest {
protected:
    void SetUp() override
    {
        ImageWindowsTest::SetUp();
        const BYTE fg[4] = {250, 20, 10, 0}, bg[4] = {0, 0, 255, 0};
        app_test::ResetBrushPainting(fg, bg);
        main_ = new CMDIFrameWnd;
        OpenMainWindow(main_);
        registry_ = new ProductToolRegistry;
        registry_->PopulateToolRegistry();
    }
    void TearDown() override
    {
        CloseMainWindow();
        delete registry_;
        registry_ = nullptr;
        SetViewTrackingFlag(0);
        ResetPaintEngine();
        FreeBrushEngine();
        FreePaintPointList();
        ResetEngineToolState();
        ResetEngineToolHooks();
        ResetViewMouseDispatch();
        ImageWindowsTest::TearDown();
    }

    CMDIFrameWnd* main_ = nullptr;
    ProductToolRegistry* registry_ = nullptr;
};

struct FastPoint {
    int x, y;
};

// Whether the brush left its colour at image point (x, y) or right beside it.
bool PaintedNear(const std::vector<uint8_t>& rgb, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= kFastW || py >= kFastH)
                continue;
            const size_t i = (static_cast<size_t>(py) * kFastW + px) * 3;
            if (rgb[i] == 250 && rgb[i + 1] == 20 && rgb[i + 2] == 10)
                return true;
        }
    return false;
}

TEST_F(FastBrushDragTest, AStrokeQueuedFasterThanItIsPaintedPassesEveryPointAtEveryZoom)
{
    struct Case {
        int16_t zoomCommand; // 0 for 1:1
        int steps;
        int n, d;
    };
    const Case cases[] = {{0, 0, 1, 1}, {kZoomIn, 1, 2, 1}, {kZoomIn, 2, 3, 1}, {kZoomOut, 1, 1, 2}};
    // A square hook in view points: three far moves, then the release
    // where the last move ended.
    const std::vector<FastPoint> path = {{20, 20}, {180, 20}, {180, 140}, {30, 140}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + ":" + std::to_string(c.d));
        ImageDescriptorRecord* image = MakeImage(24, kImageTypeRgb, kFastW, kFastH, 255);
        ASSERT_NE(image, nullptr);
        CVellunaMFCDoc* document = Keep(OpenPreparedDocument(image));
        ASSERT_NE(document, nullptr);
        CMDIChildWnd* frame = OpenFrame<CMDIChildWnd, CVellunaMFCView>(document, CRect(0, 0, 260, 240));
        ASSERT_NE(frame, nullptr);
        auto* view = dynamic_cast<CVellunaMFCView*>(frame->GetActiveView());
        ASSERT_NE(view, nullptr);
        ImageWindowRecord* window = view->Core()->GetImageWindow();
        for (int i = 0; i < c.steps; ++i)
            ASSERT_EQ(ZoomViewCommand(window, c.zoomCommand), 1);
        ui_.PumpUntilIdle();
        ASSERT_EQ(window->zoomNumerator, c.n);
        ASSERT_EQ(window->zoomDenominator, c.d);
        RECT client{};
        view->GetClientRect(&client);
        ASSERT_GT(client.right, 190);
        ASSERT_GT(client.bottom, 150);

        registry_->SetCurrentTool(registry_->FindTool(0x1101));
        auto* tool = dynamic_cast<BrushToolBase*>(registry_->FindTool(0x1101));
        ASSERT_NE(tool, nullptr);
        tool->SetOpacity(100);
        tool->SetStrength(100);
        tool->SetBrushTip(3); // a hard tip: full paint at the centre
        tool->MutableOptions().StrokeFlags = 0;

        // Everything is queued before anything is taken.
        ui_.MouseDown(view->m_hWnd, path[0].x, path[0].y);
        for (size_t i = 1; i < path.size(); ++i)
            ui_.MoveMouse(view->m_hWnd, path[i].x, path[i].y);
        ui_.MouseUp(view->m_hWnd, path.back().x, path.back().y);
        ui_.PumpUntilIdle();

        EXPECT_EQ(image->changed, 1);
        const std::vector<uint8_t> rgb = Pixels(image->planes[0], 7);
        ASSERT_EQ(rgb.size(), static_cast<size_t>(kFastW) * kFastH * 3);
        auto imageX = [&](int vx) { return static_cast<int>((vx + window->visible.left) * c.d / c.n); };
        auto imageY = [&](int vy) { return static_cast<int>((vy + window->visible.top) * c.d / c.n); };
        // Every leg of the hook, at its ends and along it.
        for (size_t i = 0; i + 1 < path.size(); ++i)
            for (int k = 0; k <= 8; ++k) {
                const int vx = path[i].x + (path[i + 1].x - path[i].x) * k / 8;
                const int vy = path[i].y + (path[i + 1].y - path[i].y) * k / 8;
                EXPECT_TRUE(PaintedNear(rgb, imageX(vx), imageY(vy)))
                    << "leg " << i << " view point " << vx << "," << vy;
            }
        // The straight line from the press to the release is no part of it.
        const int mx = (path[0].x + path.back().x) / 2, my = (path[0].y + path.back().y) / 2;
        EXPECT_FALSE(PaintedNear(rgb, imageX(mx), imageY(my)));
        CloseFrame(frame);
    }
}

} // namespace
