// The image view core's mouse as the program wires it: with no tool
// current, and with a registered tool that forwards to the dispatch, a
// pointer move shows the image point under the window point in the status
// readout, and a press that cannot paint is refused without capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "imagedoc/ImageViewCore.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "imaging/image/ImageWindows.h"
#include "model/ImagingAppServices.h"
#include "model/ViewToolCalls.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "tools/CurrentEngineTool.h"
#include "tools/ProductToolRegistry.h"
#include "tools/ViewDispatchCalls.h"
#include "tools/ViewMouseDispatch.h"

namespace {

// Drives mouse messages through a view core whose repaint, resize and layout hooks do nothing, so
// the checks rest on recorded effects alone. A services override and an error handler append to
// two namespace-scope vectors, which SetUp empties for each test. Show puts an image, zoom and
// scroll position straight into the core's window record, and has to run before a message is sent.
// The tests then compare the recorded points, error codes and press state.
class PlainViewCore : public ImageViewCore {
public:
    void Invalidate(const ShortRect*) override {}
    void ImageSizeChanged(int32_t, int32_t, int32_t) override {}
    void Relayout() override {}
};

std::vector<POINT> g_readouts;
std::vector<int16_t> g_reports;

class ReadoutServices : public ImagingAppServices {
public:
    void ShowPointerPosition(const ImageWindowRecord*, POINT point) override { g_readouts.push_back(point); }
};

class ViewDispatchWiringTest : public imagedoc_test::ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        ApplyLayoutDefaults();
        ResetEngineToolState();
        ResetViewMouseDispatch();
        SetViewTrackingFlag(0);
        g_readouts.clear();
        g_reports.clear();
        // The lambda can do without a capture because g_reports has namespace scope; the second
        // argument is dropped, so tests see codes only.
        SetReportErrorCodeHandler([](int16_t code, int16_t) { g_reports.push_back(code); });
        SetViewDispatchCalls(nullptr);
        InstallViewToolMouseDispatch();
        core_ = std::make_unique<PlainViewCore>();
        ASSERT_NE(core_->GetImageWindow(), nullptr);
        services_ = std::make_unique<ReadoutServices>();
    }
    void TearDown() override
    {
        services_.reset();
        core_.reset();
        // Stays null in tests that create no registry, where delete does nothing. Clearing the
        // pointer keeps the fixture from holding a dangling one.
        delete registry_;
        registry_ = nullptr;
        SetViewToolCalls(nullptr);
        SetReportErrorCodeHandler(nullptr);
        SetActiveImageWindow(nullptr);
        SetViewTrackingFlag(0);
        ResetEngineToolState();
        ResetViewMouseDispatch();
        ImageDocTest::TearDown();
    }

    // A failed assertion in here returns from Show only, and the calling test carries on.
    void Show(int depth, int type, int n, int d, LONG left, LONG top)
    {
        ImageDescriptorRecord* image = MakeImage(depth, type, 1200, 900, 0);
        ASSERT_NE(image, nullptr);
        ImageWindowRecord* window = core_->GetImageWindow();
        window->image = image;
        window->viewMask = depth == 24 ? 0x87 : 0x81;
        window->zoomNumerator = static_cast<int16_t>(n);
        window->zoomDenominator = static_cast<int16_t>(d);
        // Multiplying first matters in integer arithmetic: at 1:4 the width is 1200 * 1 / 4 = 300,
        // while 1 / 4 taken first would give 0.
        window->zoomedWidth = 1200 * n / d;
        window->zoomedHeight = 900 * n / d;
        window->clientRect = ShortRect(0, 0, 200, 150);
        // Measured in zoomed pixels, not image pixels, with the same 200 by 150 extent as the
        // client rectangle.
        window->visible = LongRect(left, top, left + 200, top + 150);
    }
    static ViewMouseMessage Message(uint16_t word, int16_t x, int16_t y)
    {
        ViewMouseMessage m;
        m.point = ShortPoint(x, y);
        m.message = word;
        return m;
    }

    std::unique_ptr<ReadoutServices> services_;
    std::unique_ptr<PlainViewCore> core_;
    ProductToolRegistry* registry_ = nullptr;
};

TEST_F(ViewDispatchWiringTest, AMoveShowsTheImagePointUnderZoomAndScroll)
{
    struct Case {
        int n, d;
        bool scrollTool; // the scroll tool current, else none
        // Scroll plus window point, divided by the zoom: at 2:1, (100 + 10) / 2 = 55 and (40 + 10)
        // / 2 = 25; at 1:4, 110 * 4 = 440 and 50 * 4 = 200.
        int x, y;
    } const cases[] = {{2, 1, false, 55, 25}, {1, 4, false, 440, 200}, {2, 1, true, 55, 25}, {1, 4, true, 440, 200}};
    registry_ = new ProductToolRegistry;
    registry_->PopulateToolRegistry();
    for (const Case& c : cases) {
        if (c.scrollTool)
            registry_->SetCurrentTool(registry_->FindTool(0x3101));
        else
            registry_->ClearCurrentTool();
        Show(24, kImageTypeRgb, c.n, c.d, 100, 40);
        // Without this, a point left by the previous case could satisfy the checks below.
        g_readouts.clear();
        core_->OnMouseMove(Message(0x200, 10, 10));
        // Must be fatal, since front() on an empty vector is undefined.
        ASSERT_FALSE(g_readouts.empty()) << c.n << ":" << c.d << " " << c.scrollTool;
        EXPECT_EQ(g_readouts.front().x, c.x) << c.n << ":" << c.d << " " << c.scrollTool;
        EXPECT_EQ(g_readouts.front().y, c.y) << c.n << ":" << c.d << " " << c.scrollTool;
    }
}

TEST_F(ViewDispatchWiringTest, AnAirbrushPressOnAnIndexedImageIsRefusedWithoutCapture)
{
    Show(8, kImageTypeIndexed, 1, 1, 0, 0);
    SelectTool(8);
    EXPECT_EQ(core_->OnLButtonDown(Message(0x201, 10, 10)), 0);
    // Comparing the whole vector also proves that the refusal is reported exactly once.
    EXPECT_EQ(g_reports, (std::vector<int16_t>{-7009}));
    EXPECT_EQ(GetViewTrackingFlag(), 0);
    EXPECT_EQ(GetPaintButtonState(), 0);
}

} // namespace
