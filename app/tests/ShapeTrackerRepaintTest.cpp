// A line dragged with the engine's line code on a real window with the
// program's renderer: a repaint while the rubber band is up keeps the band,
// and after the release the window equals a clean redraw of the picture
// with its new line (no band left behind) and differs from the window
// before the drag only along the line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "imagedoc/ImageDisplayRenderer.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineScreen.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/DisplayToolCalls.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "model/ToolRepaint.h"
#include "model/ViewToolCalls.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "tools/PendingToolAction.h"
#include "tools/ShapeHelperDispatch.h"
#include "tools/ViewDispatchCalls.h"
#include "tools/ViewMouseDispatch.h"

namespace {

constexpr int kLineViewW = 200;
constexpr int kLineViewH = 160;
ImageWindowRecord* g_lineRecord = nullptr;

// Paints the invalid part with the program's renderer.
LRESULT LineRenderingViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND)
        return 1;
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        ShortRect area(static_cast<int16_t>(paint.rcPaint.left), static_cast<int16_t>(paint.rcPaint.top),
                       static_cast<int16_t>(paint.rcPaint.right), static_cast<int16_t>(paint.rcPaint.bottom));
        if (g_lineRecord != nullptr)
            ImageDisplayRenderer(g_lineRecord, &area);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

void LinePump()
{
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&message);
}

std::vector<COLORREF> LineSurface(HWND view)
{
    std::vector<COLORREF> out;
    out.reserve(kLineViewW * kLineViewH);
    for (int y = 0; y < kLineViewH; ++y)
        for (int x = 0; x < kLineViewW; ++x)
            out.push_back(vl::test::WindowPixel(view, x, y));
    return out;
}

TEST(ShapeTrackerRepaintTest, ALineDragLeavesTheWindowAsACleanRedrawOfThePictureWithItsLine)
{
    vl::test::EngineScreen screen;
    ASSERT_TRUE(screen.Open(32, 320, 300));
    ScopedEngineMemory memory(::testing::TempDir() + "/shape-repaint-" + std::to_string(getpid()), 256);
    ASSERT_TRUE(memory.Started());
    ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgb, 100, 80, 200);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(ApplySelectionMaskCommand(image, 0, kSelectAllCommand), 0);
    HWND view = vl::test::MakeOwnerWindow("View", 0, 0, kLineViewW, kLineViewH, LineRenderingViewProc,
                                          WS_POPUP | WS_VISIBLE);
    ImageWindowRecord* record = AllocateImageWindowRecord();
    ASSERT_NE(record, nullptr);
    record->window = view;
    record->clientRect = ShortRect(0, 0, kLineViewW, kLineViewH);
    record->image = image;
    record->viewMask = kViewAllColorChannels;
    record->zoomNumerator = 2;
    record->zoomDenominator = 1;
    record->zoomedWidth = 200;
    record->zoomedHeight = 160;
    record->visible = LongRect(0, 0, 200, 160);
    g_lineRecord = record;
    SetActiveImageWindow(record);

    ViewDispatchCalls calls = DefaultViewDispatchCalls();
    calls.imageDisplayRenderer = ImageDisplayRenderer;
    calls.dispatchToolMouseMessage = DispatchToolMouseMessage;
    SetViewDispatchCalls(&calls);
    InstallViewToolMouseDispatch();
    InstallShapeHelperDispatch();
    PreferencesBlock* prefs = GetPreferences();
    const uint32_t savedLine = prefs->toolOption1;
    prefs->toolOption1 = 2;
    const BYTE black[4] = {0, 0, 0, 0};
    SetForegroundColor(black);

    InvalidateRect(view, nullptr, FALSE);
    LinePump();
    const std::vector<COLORREF> before = LineSurface(view);
    ASSERT_EQ(before[50 * kLineViewW + 50], RGB(200, 200, 200));

    // Window (20, 60) to (180, 60): image row 30 at 2:1.
    auto send = [&](uint16_t message, int x, int y) {
        DispatchToolMouseMessage(record, 83, 10, message, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
    };
    send(kEngineButtonDown, 20, 60);
    send(kEngineMouseMove, 100, 60);
    EXPECT_NE(vl::test::WindowPixel(view, 60, 60), RGB(200, 200, 200)); // the band
    // A repaint across the band while it is up keeps the band and the rest clean.
    SetToolPaintingFlag(1);
    const ShortRect crossing(25, 25, 35, 35);
    RefreshImageArea(&crossing);
    SetToolPaintingFlag(0);
    EXPECT_NE(vl::test::WindowPixel(view, 60, 60), RGB(200, 200, 200));
    EXPECT_EQ(vl::test::WindowPixel(view, 60, 56), RGB(200, 200, 200));
    EXPECT_EQ(vl::test::WindowPixel(view, 120, 60), RGB(200, 200, 200)); // past the band's end
    send(kEngineMouseMove, 180, 60);
    send(kEngineButtonUp, 180, 60);
    LinePump();
    const std::vector<COLORREF> after = LineSurface(view);

    // A clean redraw of the whole window changes nothing: no band is left.
    InvalidateRect(view, nullptr, FALSE);
    LinePump();
    EXPECT_EQ(LineSurface(view), after);
    // Only the line changed: rows about 60 (image row 30 at 2:1), columns
    // 20 to 180.
    int changed = 0, stray = 0;
    for (int y = 0; y < kLineViewH; ++y)
        for (int x = 0; x < kLineViewW; ++x) {
            if (after[y * kLineViewW + x] == before[y * kLineViewW + x])
                continue;
            ++changed;
            stray += y < 56 || y > 64 || x < 16 || x > 184;
        }
    EXPECT_GT(changed, 300);
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(image->changed, 1);

    FinishToolHelper();
    prefs->toolOption1 = savedLine;
    g_lineRecord = nullptr;
    SetViewToolCalls(nullptr);
    SetViewDispatchCalls(nullptr);
    SetDisplayToolCalls(nullptr);
    SetActiveImageWindow(nullptr);
    FreeImageWindowRecord(record);
    DestroyWindow(view);
    FreeSelectionOutline(image);
    FreeImage(image);
}

} // namespace
