// What a repaint of an image area does to the screen as the program wires
// it: while a brush paints, the area is drawn into every window showing the
// image at once, without a paint message, and the selection outline's
// animation keeps its users; otherwise the windows are only told to
// repaint the area.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "imagedoc/ImageDisplayRenderer.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineScreen.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/SelectionOutline.h"
#include "model/ToolRepaint.h"
#include "model/ViewToolCalls.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/User.h"
#include "tools/ViewDispatchCalls.h"
#include "tools/ViewMouseDispatch.h"

namespace {

int g_paints = 0;

// Counts paint messages and draws nothing of its own, so what the renderer
// put into the window stays.
LRESULT CountingViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND)
        return 1;
    if (message == WM_PAINT) {
        ++g_paints;
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

void PumpMessages()
{
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&message);
}

// Draws what the window is asked to repaint, as an image view does.
ImageWindowRecord* g_drawnRecord = nullptr;

LRESULT DrawingViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND)
        return 1;
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        ShortRect area(static_cast<int16_t>(paint.rcPaint.left), static_cast<int16_t>(paint.rcPaint.top),
                       static_cast<int16_t>(paint.rcPaint.right), static_cast<int16_t>(paint.rcPaint.bottom));
        if (g_drawnRecord != nullptr)
            while (ImageDisplayRenderer(g_drawnRecord, &area) != 0) {
            }
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// A 200 x 200 window showing the 64 x 64 picture at 200 %.
ImageWindowRecord* ZoomedTwiceRecord(HWND view, ImageDescriptorRecord* image, uint16_t viewMask)
{
    ImageWindowRecord* record = AllocateImageWindowRecord();
    if (record == nullptr)
        return nullptr;
    record->window = view;
    record->clientRect = ShortRect(0, 0, 200, 200);
    record->image = image;
    record->viewMask = viewMask;
    record->zoomNumerator = 2;
    record->zoomDenominator = 1;
    record->zoomedWidth = record->zoomedHeight = 128;
    record->visible = LongRect(0, 0, 128, 128);
    return record;
}

void Blacken(HWND window)
{
    HDC dc = GetDC(window);
    RECT all{0, 0, 200, 200};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(window, dc);
}

TEST(ToolRepaintTest, WhileABrushPaintsTheAreaIsDrawnAtOnceWithoutAPaintMessage)
{
    vl::test::EngineScreen screen;
    ASSERT_TRUE(screen.Open(32, 320, 300));
    ScopedEngineMemory memory(::testing::TempDir() + "/tool-repaint-" + std::to_string(getpid()), 256);
    ASSERT_TRUE(memory.Started());
    ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgb, 64, 64, 200);
    ASSERT_NE(image, nullptr);
    image->planes[0].selection = ShortRect(0, 0, 64, 64);
    HWND view = vl::test::MakeOwnerWindow("View", 0, 0, 200, 200, CountingViewProc, WS_POPUP | WS_VISIBLE);
    ImageWindowRecord* record = ZoomedTwiceRecord(view, image, kViewAllColorChannels);
    ASSERT_NE(record, nullptr);
    SetActiveImageWindow(record);

    ViewDispatchCalls calls = DefaultViewDispatchCalls();
    calls.imageDisplayRenderer = ImageDisplayRenderer;
    SetViewDispatchCalls(&calls);
    InstallViewToolMouseDispatch();

    PumpMessages();
    Blacken(view);
    g_paints = 0;
    ResetMarchingAntsUsers();
    StartMarchingAntsTimer();
    const int32_t users = GetMarchingAntsUsers();

    // Painting: image pixels (10, 10) to (13, 13) are window (20, 20) to
    // (27, 27) at 2:1, drawn before any message is handled.
    SetToolPaintingFlag(1);
    const ShortRect stroke(10, 10, 14, 14);
    RefreshImageArea(&stroke);
    SetToolPaintingFlag(0);
    EXPECT_EQ(vl::test::WindowPixel(view, 21, 21), RGB(200, 200, 200));
    EXPECT_EQ(vl::test::WindowPixel(view, 26, 26), RGB(200, 200, 200));
    EXPECT_EQ(vl::test::WindowPixel(view, 100, 100), RGB(0, 0, 0));
    PumpMessages();
    EXPECT_EQ(g_paints, 0);
    EXPECT_EQ(GetMarchingAntsUsers(), users);

    // Not painting: nothing is drawn at once; the window gets a paint
    // message for the area.
    const ShortRect command(30, 30, 34, 34);
    RefreshImageArea(&command);
    EXPECT_EQ(vl::test::WindowPixel(view, 61, 61), RGB(0, 0, 0));
    PumpMessages();
    EXPECT_GE(g_paints, 1);

    StopMarchingAntsTimer();
    ResetMarchingAntsUsers();
    SetViewToolCalls(nullptr);
    SetViewDispatchCalls(nullptr);
    SetActiveImageWindow(nullptr);
    FreeImageWindowRecord(record);
    DestroyWindow(view);
    FreeImageDescriptor(image);
}

// A click's release is queued while its press paints: on an indexed
// picture, drawn in bands that stop for waiting input, the dab the press
// laid still reaches the screen once that input has been handled.
TEST(ToolRepaintTest, AnAreaWhoseDrawStoppedForWaitingInputIsDrawnAfterIt)
{
    vl::test::EngineScreen screen;
    ASSERT_TRUE(screen.Open(32, 320, 300));
    ScopedEngineMemory memory(::testing::TempDir() + "/tool-repaint-input-" + std::to_string(getpid()), 256);
    ASSERT_TRUE(memory.Started());
    ImageDescriptorRecord* image = MakeFilledImage(8, kImageTypeIndexed, 64, 64, 1);
    ASSERT_NE(image, nullptr);
    image->planes[0].selection = ShortRect(0, 0, 64, 64);
    image->palette.count = 2;
    image->palette.tag = 4242; // not the screen's: the rows are drawn as colours
    image->palette.entries[0][0] = image->palette.entries[0][1] = image->palette.entries[0][2] = 0;
    image->palette.entries[1][0] = 250;
    image->palette.entries[1][1] = image->palette.entries[1][2] = 10;
    HWND view = vl::test::MakeOwnerWindow("View", 0, 0, 200, 200, DrawingViewProc, WS_POPUP | WS_VISIBLE);
    ImageWindowRecord* record = ZoomedTwiceRecord(view, image, 0x81);
    ASSERT_NE(record, nullptr);
    SetActiveImageWindow(record);
    ViewDispatchCalls calls = DefaultViewDispatchCalls();
    calls.imageDisplayRenderer = ImageDisplayRenderer;
    SetViewDispatchCalls(&calls);
    InstallViewToolMouseDispatch();
    const DrawingInterruptCheck check = GetDrawingInterruptCheck();
    SetDrawingInterruptCheck(CheckDrawingInterrupt);
    PumpMessages();
    g_drawnRecord = record;
    Blacken(view);

    // The stroke's area, image pixels 10 to 29, with a message waiting.
    PostMessage(view, WM_USER + 7, 0, 0);
    SetToolPaintingFlag(1);
    const ShortRect stroke(10, 10, 30, 30);
    RefreshImageArea(&stroke);
    SetToolPaintingFlag(0);
    PumpMessages();
    EXPECT_EQ(vl::test::WindowPixel(view, 21, 21), RGB(250, 10, 10));
    EXPECT_EQ(vl::test::WindowPixel(view, 58, 58), RGB(250, 10, 10));
    EXPECT_EQ(vl::test::WindowPixel(view, 100, 100), RGB(0, 0, 0));

    g_drawnRecord = nullptr;
    SetDrawingInterruptCheck(check);
    SetViewToolCalls(nullptr);
    SetViewDispatchCalls(nullptr);
    SetActiveImageWindow(nullptr);
    FreeImageWindowRecord(record);
    DestroyWindow(view);
    FreeImageDescriptor(image);
}

} // namespace
