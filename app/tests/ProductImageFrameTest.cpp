// Image frames in a main window, driven through the window system's queue:
// sizing to the image at the first layout only, 1:8 for a large image, the
// view limited to the zoomed image, the frame kept inside the main window,
// the tiled strip with its tool tip and cursor, the etched lines of a
// maximised frame, and dragging the image out of the strip.
#include "app/OvVellunaImageFrameWnd.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/InternalDrag.h"
#include "imagedoc/ImageCommandExecutor.h"
#include "imagedoc/ImageViewCore.h"
#include "imagedoc/ImageZoom.h"
#include "imagedoc/OvImageMFCView.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "platform/framework/Mdi.h"
#include "platform/win/CommonControls.h"
#include "platform/win/MainWindow.h"
#include "platform/win/TestDriver.h"
#include "platform/win/gdi/Gdi.h"
#include "resources/CommandIds.h"
#include "services/CursorShape.h"
#include "services/DibResources.h"

namespace imagedoc_test {
namespace {

constexpr COLORREF kFrameTestGrey = RGB(192, 192, 192);
constexpr COLORREF kFrameTestDark = RGB(128, 128, 128);
constexpr COLORREF kFrameTestWhite = RGB(255, 255, 255);

// A window that takes drops of the program's own drags and says so in the
// application's drag record, as the contact sheets and pages do.
class FrameTestDropTarget : public COleDropTarget {
public:
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_COPY; }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_COPY; }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint point) override
    {
        InternalDrag* drag = GetApplicationInternalDrag();
        activeAtDrop = drag != nullptr ? drag->IsActive() : -1;
        offered = data->Formats().size();
        if (drag != nullptr) {
            DragRecord* record = drag->Info();
            record->target = this;
            record->dropKind = 6;
            record->dropX = static_cast<int16_t>(point.x);
            record->dropY = static_cast<int16_t>(point.y);
        }
        return TRUE;
    }
    int32_t activeAtDrop = -2;
    size_t offered = 0;
};

class ImageFrameTest : public ImageWindowsTest {
protected:
    void SetUp() override
    {
        ImageWindowsTest::SetUp();
        // The strip's bitmap comes from the resource library.
        SetBitmapResourceInstance(library_);
        main_ = new CMDIFrameWnd;
        OpenMainWindow(main_);
    }
    void TearDown() override
    {
        CloseMainWindow();
        SetBitmapResourceInstance(nullptr);
        EXPECT_TRUE(ui_.Failures().empty());
        ImageWindowsTest::TearDown();
    }

    // A document of an 8-bit grey picture read from a file (no title number).
    CVellunaMFCDoc* GreyDocument(int width, int height)
    {
        return Keep(OpenPreparedDocument(MakeImage(8, kImageTypeGrey, width, height, 120)));
    }

    OvVellunaImageFrameWnd* OpenFrame(CDocument* document, CRect rect)
    {
        return ImageWindowsTest::OpenFrame<OvVellunaImageFrameWnd, CVellunaMFCView>(document, rect);
    }

    static SIZE WindowSize(CWnd* wnd)
    {
        RECT r{};
        wnd->GetWindowRect(&r);
        return SIZE{r.right - r.left, r.bottom - r.top};
    }
    static ImageWindowRecord* Window(OvImageFrameWnd* frame) { return frame->ActiveCore()->GetImageWindow(); }
    static COLORREF PixelOf(HWND window, int x, int y)
    {
        HDC dc = GetDC(window);
        const COLORREF colour = GetPixel(dc, x, y) & 0xFFFFFF;
        ReleaseDC(window, dc);
        return colour;
    }
    // The text of the tool tip that shows, empty when none does.
    std::string ShownTip() const
    {
        for (HWND tip = ui_.FindByClass(TOOLTIPS_CLASS); tip != nullptr;) {
            if (!IsWindowVisible(tip))
                return {};
            char text[256] = {};
            GetWindowText(tip, text, sizeof text);
            return text;
        }
        return {};
    }

    CMDIFrameWnd* main_ = nullptr;
};

// Frame size from the view's size: edge 2 + frame 4 + 4 across; edge 2 +
// caption 18 + frame 4 + 4 + the strip's caption 18 down.
SIZE SizedFrame(int width, int height) { return SIZE{width + 10, height + 46}; }

TEST_F(ImageFrameTest, TheFirstLayoutShrinksTheFrameAroundASmallerImageAndLaterLayoutsDoNot)
{
    OvVellunaImageFrameWnd* frame = OpenFrame(GreyDocument(220, 180), CRect(10, 10, 410, 330));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->LaidOut());
    const SIZE sized = WindowSize(frame);
    EXPECT_EQ(sized.cx, SizedFrame(220, 180).cx);
    EXPECT_EQ(sized.cy, SizedFrame(220, 180).cy);
    EXPECT_EQ(Window(frame)->zoomNumerator, 1);
    EXPECT_EQ(Window(frame)->zoomDenominator, 1);

    frame->MoveWindow(10, 10, 300, 260, TRUE);
    frame->RecalcLayout();
    ui_.PumpUntilIdle();
    EXPECT_EQ(WindowSize(frame).cx, 300);
    EXPECT_EQ(WindowSize(frame).cy, 260);
}

TEST_F(ImageFrameTest, AFrameSizedToATinyImageStopsAtItsLeastSizeWithThePictureInItsMiddle)
{
    // Below the least size the frame's own limits allow, a frame sized to
    // its image keeps that size: its caption, buttons and strip stay whole,
    // and the picture sits in the middle of the grey area.
    struct Case {
        int width;
        int height;
    };
    for (const Case c : {Case{1, 1}, Case{40, 100}, Case{300, 12}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        OvVellunaImageFrameWnd* frame = OpenFrame(GreyDocument(c.width, c.height), CRect(10, 10, 410, 330));
        ASSERT_NE(frame, nullptr);
        ui_.PumpUntilIdle();
        MINMAXINFO limits{};
        frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        const SIZE wanted = SizedFrame(c.width, c.height);
        const SIZE sized = WindowSize(frame);
        EXPECT_EQ(sized.cx, std::max<LONG>(wanted.cx, limits.ptMinTrackSize.x));
        EXPECT_EQ(sized.cy, std::max<LONG>(wanted.cy, limits.ptMinTrackSize.y));
        EXPECT_GE(sized.cx, 128);
        EXPECT_GE(sized.cy, 128);
        EXPECT_EQ(Window(frame)->zoomDenominator, 1);

        CView* view = frame->GetActiveView();
        ASSERT_NE(view, nullptr);
        RECT client{}, shown{};
        frame->GetClientRect(&client);
        view->GetWindowRect(&shown);
        frame->ScreenToClient(&shown);
        // Centred across; down, centred below the strip.
        EXPECT_LE(std::abs((shown.left + shown.right) - client.right), 1);
        EXPECT_GT(shown.top, 0);
        EXPECT_LT(shown.bottom, client.bottom);
        EXPECT_EQ(PixelOf(view->m_hWnd, 0, 0), RGB(120, 120, 120));
        CloseFrame(frame);
    }
}

TEST_F(ImageFrameTest, AnImageTenTimesTheClientAreaShowsAtOneToEightAndKeepsTheClientSize)
{
    // The client area a 300 x 240 frame has before it is sized (the frame
    // goes with its window).
    RECT client{};
    auto* plain = new CMDIChildWnd;
    ASSERT_TRUE(plain->Create(nullptr, "Plain", WS_CHILD | WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 240), main_));
    plain->GetClientRect(&client);
    plain->DestroyWindow();
    const int width = client.right * 10, height = client.bottom * 10;
    OvVellunaImageFrameWnd* frame = OpenFrame(GreyDocument(width, height), CRect(0, 0, 300, 240));
    ASSERT_NE(frame, nullptr);
    ImageWindowRecord* window = Window(frame);
    EXPECT_EQ(window->zoomNumerator, 1);
    EXPECT_EQ(window->zoomDenominator, 8);
    EXPECT_EQ(window->zoomedWidth, width / 8);
    EXPECT_EQ(window->zoomedHeight, height / 8);
    // The zoomed image is still larger: the client rectangle is kept.
    const SIZE sized = WindowSize(frame);
    EXPECT_EQ(sized.cx, SizedFrame(client.right, client.bottom).cx);
    EXPECT_EQ(sized.cy, SizedFrame(client.right, client.bottom).cy);
}

TEST_F(ImageFrameTest, TheViewIsTheZoomedImageUnlessItScrollsAndFitModeFitsFirst)
{
    OvVellunaImageFrameWnd* frame = OpenFrame(GreyDocument(900, 600), CRect(0, 0, 400, 300));
    ASSERT_NE(frame, nullptr);
    ImageWindowRecord* window = Window(frame);
    // Sized at 1:3: the view takes the zoomed image where it fits.
    ASSERT_EQ(window->zoomDenominator, 3);
    RECT area{0, 0, 500, 400};
    frame->AdjustViewRect(&area);
    EXPECT_EQ(area.right, 300);
    EXPECT_EQ(area.bottom, 200);
    // Wider than the area: the view takes all of it, so that its scroll
    // bars run along the frame's edges.
    area = RECT{0, 0, 250, 400};
    frame->AdjustViewRect(&area);
    EXPECT_EQ(area.right, 250);
    EXPECT_EQ(area.bottom, 400);

    window->viewMask |= kViewFitInWindow;
    area = RECT{0, 0, 300, 100};
    frame->AdjustViewRect(&area);
    // 100:600 fits the height; the width follows.
    EXPECT_EQ(window->zoomNumerator, 100);
    EXPECT_EQ(window->zoomDenominator, 600);
    EXPECT_EQ(area.right, 150);
    EXPECT_EQ(area.bottom, 100);
    EXPECT_EQ(window->visible.left, 0);
    EXPECT_EQ(window->visible.top, 0);

    // An empty area is left as it is, and the ratio too.
    for (RECT empty : {RECT{0, 0, 0, 80}, RECT{0, 0, 80, -4}}) {
        const RECT before = empty;
        frame->AdjustViewRect(&empty);
        EXPECT_EQ(empty.right, before.right);
        EXPECT_EQ(empty.bottom, before.bottom);
        EXPECT_EQ(window->zoomDenominator, 600);
    }
}

TEST_F(ImageFrameTest, AFitIntoANarrowAreaIsComputedInThirtyTwoBits)
{
    // 2600 x 256 / 10 is 66560, which a 16-bit quotient would wrap to 1024,
    // below the height's 300 x 256 / 60 = 1280: the height would then
    // decide, at 60:300.
    OvVellunaImageFrameWnd* frame = OpenFrame(GreyDocument(2600, 300), CRect(0, 0, 400, 300));
    ASSERT_NE(frame, nullptr);
    ImageWindowRecord* window = Window(frame);
    window->viewMask |= kViewFitInWindow;
    RECT area{0, 0, 10, 60};
    frame->AdjustViewRect(&area);
    // The width decides: 10:2600 is below 1:16, so 1:16.
    EXPECT_EQ(window->zoomNumerator, 1);
    EXPECT_EQ(window->zoomDenominator, 16);
    EXPECT_EQ(area.right, 10);
}

TEST_F(ImageFrameTest, AFrameMovedOrDraggedPastTheMainWindowsRightEdgeSnapsBack)
{
    OvVellunaImageFrameWnd* frame = OpenFrame(GreyDocument(100, 60), CRect(10, 10, 300, 200));
    ASSERT_NE(frame, nullptr);
    RECT client{};
    GetClientRect(GetParent(frame->m_hWnd), &client);
    const SIZE size = WindowSize(frame);

    frame->MoveWindow(client.right - 40, 30, size.cx, size.cy, TRUE);
    ui_.PumpUntilIdle();
    RECT placed{};
    frame->GetWindowRect(&placed);
    MapWindowPoints(nullptr, GetParent(frame->m_hWnd), reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.right, client.right);
    EXPECT_EQ(placed.top, 30);
    EXPECT_EQ(placed.right - placed.left, size.cx);

    // Dragged by its caption far to the right.
    frame->MoveWindow(20, 30, size.cx, size.cy, TRUE);
    ui_.PumpUntilIdle();
    RECT screen{};
    frame->GetWindowRect(&screen);
    const POINT grip{screen.left + 40, screen.top + 10};
    ui_.MouseDownScreen(grip);
    ui_.MoveMouseScreen(POINT{grip.x + 500, grip.y});
    ui_.MoveMouseScreen(POINT{grip.x + 2000, grip.y + 5});
    ui_.MouseUpScreen(POINT{grip.x + 2000, grip.y + 5});
    ui_.PumpUntilIdle();
    frame->GetWindowRect(&placed);
    MapWindowPoints(nullptr, GetParent(frame->m_hWnd), reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.right, client.right);
    EXPECT_EQ(placed.top, 35);
}

TEST_F(ImageFrameTest, TheStripBitmapIsTiledAcrossTheStripWithItsTipAndCursorThereOnly)
{
    OvVellunaImageFrameWnd* frame = OpenFrame(GreyDocument(200, 100), CRect(10, 10, 400, 300));
    ASSERT_NE(frame, nullptr);
    RedrawWindow(frame->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    ui_.PumpUntilIdle();
    ASSERT_EQ(frame->PaintedStripHeight(), 20);
    RECT client{};
    frame->GetClientRect(&client);
    // Each copy of the 64-pixel tile shows its grip mark.
    int copies = 0;
    for (int left = 0; left + 34 <= client.right; left += 64, ++copies) {
        EXPECT_EQ(PixelOf(frame->m_hWnd, left + 30, 10), kFrameTestWhite) << left;
        EXPECT_EQ(PixelOf(frame->m_hWnd, left + 31, 10), kFrameTestGrey) << left;
        EXPECT_EQ(PixelOf(frame->m_hWnd, left + 33, 10), kFrameTestDark) << left;
        EXPECT_EQ(PixelOf(frame->m_hWnd, left + 10, 10), kFrameTestGrey) << left;
    }
    EXPECT_GE(copies, 3);

    // The tool: the strip's width and height, and nothing below it.
    TOOLINFO info{};
    EXPECT_EQ(frame->OnToolHitTest(CPoint(50, 19), &info), 21047);
    EXPECT_EQ(info.uId, 21047u);
    EXPECT_EQ(info.rect.right, client.right);
    EXPECT_EQ(info.rect.bottom, 20);
    EXPECT_EQ(frame->OnToolHitTest(CPoint(50, 20), nullptr), -1);
    // Its text is string 21047, shown after the delay.
    frame->MDIActivate();
    ui_.PumpUntilIdle();
    ui_.MoveMouse(frame->m_hWnd, 50, 8);
    ui_.MoveMouse(frame->m_hWnd, 52, 8);
    ui_.AdvanceClock(1000);
    ui_.PumpUntilIdle();
    EXPECT_EQ(ShownTip(), ResourceString(21047));

    // Cursor shape 7 over the strip, not below it.
    SetCursorShape(0);
    ui_.MoveMouse(frame->m_hWnd, 60, 12);
    ui_.PumpUntilIdle();
    EXPECT_EQ(GetCursorShape(), 7);
    SetCursorShape(0);
    ui_.MoveMouse(frame->m_hWnd, 60, 40);
    ui_.PumpUntilIdle();
    EXPECT_NE(GetCursorShape(), 7);
}

TEST_F(ImageFrameTest, AMaximisedFrameDrawsTheEtchedLines)
{
    OvVellunaImageFrameWnd* frame = OpenFrame(GreyDocument(200, 100), CRect(10, 10, 400, 300));
    ASSERT_NE(frame, nullptr);
    frame->MDIMaximize();
    ui_.PumpUntilIdle();
    ASSERT_TRUE(frame->IsZoomed());
    RedrawWindow(frame->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    ui_.PumpUntilIdle();
    RECT client{};
    frame->GetClientRect(&client);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW) & 0xFFFFFF;
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT) & 0xFFFFFF;
    for (int x : {5, static_cast<int>(client.right) / 2, static_cast<int>(client.right) - 3}) {
        EXPECT_EQ(PixelOf(frame->m_hWnd, x, 0), shadow) << x;
        EXPECT_EQ(PixelOf(frame->m_hWnd, x, 1), light) << x;
        EXPECT_EQ(PixelOf(frame->m_hWnd, x, client.bottom - 2), shadow) << x;
        EXPECT_EQ(PixelOf(frame->m_hWnd, x, client.bottom - 1), light) << x;
    }
}

TEST_F(ImageFrameTest, AMaximisedFrameCoversTheMainWindowsAreaAndShowsThePicturesFirstColumn)
{
    // A maximised frame's borders lie outside the main window's area by
    // design: they are no overshoot to snap back from, or the picture's
    // first columns would lie left of the area, out of reach of scrolling.
    OvVellunaImageFrameWnd* frame = OpenFrame(GreyDocument(1600, 1200), CRect(10, 10, 400, 300));
    ASSERT_NE(frame, nullptr);
    RECT before{};
    frame->GetWindowRect(&before);
    frame->MDIMaximize();
    ui_.PumpUntilIdle();
    ASSERT_TRUE(frame->IsZoomed());
    RECT area{}, client{}, viewClient{};
    ::GetClientRect(main_->m_hWndMDIClient, &area);
    ::MapWindowPoints(main_->m_hWndMDIClient, nullptr, reinterpret_cast<POINT*>(&area), 2);
    frame->GetClientRect(&client);
    frame->ClientToScreen(&client);
    EXPECT_EQ(client.left, area.left);
    EXPECT_EQ(client.right, area.right);
    CView* view = frame->GetActiveView();
    ASSERT_NE(view, nullptr);
    view->GetClientRect(&viewClient);
    view->ClientToScreen(&viewClient);
    EXPECT_GE(viewClient.left, area.left);
    EXPECT_LE(viewClient.right, area.right);

    // Restored, it goes back where it was.
    frame->MDIRestore();
    ui_.PumpUntilIdle();
    RECT restored{};
    frame->GetWindowRect(&restored);
    EXPECT_EQ(restored.left, before.left);
    EXPECT_EQ(restored.top, before.top);
    EXPECT_EQ(restored.right, before.right);
}

TEST_F(ImageFrameTest, AFittedPictureShowsItsNewRatioInTheTitleWhenTheFrameIsMaximisedOrRestored)
{
    CVellunaMFCDoc* document = GreyDocument(1600, 1200);
    OvVellunaImageFrameWnd* frame = OpenFrame(document, CRect(10, 10, 400, 300));
    ASSERT_NE(frame, nullptr);
    ImageViewCore* core = frame->ActiveCore();
    ASSERT_NE(core, nullptr);
    const auto percentInTitle = [&] {
        const std::string title = document->GetTitle().c_str();
        const size_t gap = title.rfind(' ');
        return gap == std::string::npos ? -1 : std::atoi(title.c_str() + gap + 1);
    };
    const auto percentOfRatio = [&] {
        const ImageWindowRecord* window = Window(frame);
        return window->zoomNumerator * 100 / window->zoomDenominator;
    };
    core->FitInWindow();
    ui_.PumpUntilIdle();
    const int fitted = percentOfRatio();
    EXPECT_EQ(percentInTitle(), fitted);

    frame->MDIMaximize();
    ui_.PumpUntilIdle();
    ASSERT_NE(Window(frame)->viewMask & kViewFitInWindow, 0);
    EXPECT_GT(percentOfRatio(), fitted);
    EXPECT_EQ(percentInTitle(), percentOfRatio());

    frame->MDIRestore();
    ui_.PumpUntilIdle();
    EXPECT_EQ(percentOfRatio(), fitted);
    EXPECT_EQ(percentInTitle(), fitted);
}

// Fit in Window is the window's, not the picture's: a change of mode, its
// undo and its redo leave it on, and the next size of the frame fits the
// picture again.
TEST_F(ImageFrameTest, AFittedPictureStaysFittedThroughAModeChangeItsUndoAndRedo)
{
    // The engine's own commands, so that Undo and Redo run as in the program.
    SetImageCommandRunner(RunImageCommand);
    CVellunaMFCDoc* document = GreyDocument(1600, 1200);
    OvVellunaImageFrameWnd* frame = OpenFrame(document, CRect(10, 10, 400, 300));
    ASSERT_NE(frame, nullptr);
    CView* view = frame->GetActiveView();
    ASSERT_NE(view, nullptr);
    ImageWindowRecord* window = Window(frame);
    const auto percent = [&] { return window->zoomNumerator * 100 / window->zoomDenominator; };
    frame->ActiveCore()->FitInWindow();
    ui_.PumpUntilIdle();
    const int fitted = percent();
    ASSERT_LT(fitted, 100);

    struct Step {
        const char* name;
        UINT command;
        int depth;
    };
    for (const Step& step : {Step{"to RGB", kCommandModeRgb, 24}, Step{"undone", ID_EDIT_UNDO, 8},
                             Step{"redone", ID_EDIT_REDO, 24}, Step{"back to grey", kCommandModeGrey, 8}}) {
        SCOPED_TRACE(step.name);
        view->SendMessage(WM_COMMAND, step.command, 0);
        ui_.PumpUntilIdle();
        ASSERT_EQ(document->GetImage()->depth, step.depth);
        EXPECT_NE(window->viewMask & kViewFitInWindow, 0);
        RecordingCmdUI fit(kCmdFitInWindow);
        ASSERT_TRUE(view->OnCmdMsg(kCmdFitInWindow, CN_UPDATE_COMMAND_UI, &fit, nullptr));
        EXPECT_EQ(fit.checked, 1);

        // A larger frame fits the picture larger, all of it on the screen;
        // the frame as it was fits it as before.
        frame->MDIMaximize();
        ui_.PumpUntilIdle();
        EXPECT_GT(percent(), fitted);
        RECT client{};
        view->GetClientRect(&client);
        EXPECT_LE(window->zoomedWidth, client.right);
        EXPECT_LE(window->zoomedHeight, client.bottom);
        ::RedrawWindow(view->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        ui_.PumpUntilIdle();
        EXPECT_EQ(PixelOf(view->m_hWnd, window->zoomedWidth - 1, window->zoomedHeight - 1), RGB(120, 120, 120));
        frame->MDIRestore();
        ui_.PumpUntilIdle();
        EXPECT_EQ(percent(), fitted);
    }
}

// A large picture fitted into a small frame is shown below 1:8: the menu
// offers Zoom In, which goes to 1:8 around the same middle of the picture,
// but not Zoom Out (it would step beyond 1:8), nor 1:16 and 1:32; the 1:8
// ratio is offered and taken. Zoom In, 1:8 and Actual Pixels from the fit keep
// the picture point in the middle of the view there, once the view has
// left the fitted size for the whole area less its scroll bars.
TEST_F(ImageFrameTest, AFitBelowOneToEightZoomsInToOneToEightButNotOut)
{
    // Each pixel tells where it is: red and green the column and row in
    // steps of 16, blue the place within the step.
    const auto place = [](int x, int y, int channel) {
        return static_cast<uint8_t>(channel == 0 ? x / 16 : channel == 1 ? y / 16 : x % 16 * 16 + y % 16);
    };
    CVellunaMFCDoc* document = Keep(OpenPreparedDocument(MakePatternImage(4000, 3000, place)));
    OvVellunaImageFrameWnd* frame = OpenFrame(document, CRect(10, 10, 400, 300));
    ASSERT_NE(frame, nullptr);
    CView* view = frame->GetActiveView();
    ASSERT_NE(view, nullptr);
    ImageWindowRecord* window = Window(frame);
    const auto offered = [&](UINT id) {
        RecordingCmdUI ui(id);
        EXPECT_TRUE(view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
        return ui.enabled;
    };
    // The picture point in the middle of the visible part, rounded up as
    // the zoom commands take it.
    const auto middle = [&] {
        const int64_t n = window->zoomNumerator, d = window->zoomDenominator;
        const auto point = [&](LONG from, LONG to) {
            return static_cast<LONG>((d * (from + (to - from) / 2) + n - 1) / n);
        };
        return POINT{point(window->visible.left, window->visible.right),
                     point(window->visible.top, window->visible.bottom)};
    };
    const auto fit = [&] {
        frame->ActiveCore()->FitInWindow();
        ui_.PumpUntilIdle();
        ASSERT_GE(window->zoomDenominator / window->zoomNumerator, 10);
        ASSERT_NE(window->viewMask & kViewFitInWindow, 0);
    };
    fit();
    EXPECT_EQ(offered(kCmdZoomIn), TRUE);
    EXPECT_EQ(offered(kCmdZoomOut), FALSE);
    EXPECT_EQ(offered(kCmdZoomPresets[0]), FALSE); // 1:32
    EXPECT_EQ(offered(kCmdZoomPresets[1]), FALSE); // 1:16
    EXPECT_EQ(offered(kCmdZoomPresets[2]), TRUE);  // 1:8

    struct Step {
        const char* name;
        UINT command;
        int denominator;
    };
    for (const Step& step : {Step{"zoom in", kCmdZoomIn, 8}, Step{"1:8", kCmdZoomPresets[2], 8},
                             Step{"actual pixels", kCmdActualPixels, 1}}) {
        SCOPED_TRACE(step.name);
        fit();
        RECT fittedClient{};
        view->GetClientRect(&fittedClient);
        const POINT fitted = middle();
        view->SendMessage(WM_COMMAND, step.command, 0);
        ui_.PumpUntilIdle();
        EXPECT_EQ(window->zoomNumerator, 1);
        EXPECT_EQ(window->zoomDenominator, step.denominator);
        EXPECT_EQ(window->zoomedWidth, 4000 / step.denominator);
        EXPECT_EQ(window->zoomedHeight, 3000 / step.denominator);
        EXPECT_EQ(window->viewMask & kViewFitInWindow, 0);
        // The view has grown from the fitted size; the point that was in
        // its middle is in its middle now, and the view scrolls there.
        RECT client{};
        view->GetClientRect(&client);
        EXPECT_TRUE(client.right != fittedClient.right || client.bottom != fittedClient.bottom);
        const LONG shownX = fitted.x / step.denominator - window->visible.left;
        const LONG shownY = fitted.y / step.denominator - window->visible.top;
        EXPECT_LE(std::abs(shownX - client.right / 2), 1) << shownX << " of " << client.right;
        EXPECT_LE(std::abs(shownY - client.bottom / 2), 1) << shownY << " of " << client.bottom;
        const POINT scrolled = static_cast<CScrollView*>(view)->GetScrollPosition();
        EXPECT_EQ(scrolled.x, window->visible.left);
        EXPECT_EQ(scrolled.y, window->visible.top);
        // And the screen shows it there: at 1:1 the very pixel, at 1:8 one
        // of its step of 16.
        ::RedrawWindow(view->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        ui_.PumpUntilIdle();
        const COLORREF shown = PixelOf(view->m_hWnd, client.right / 2, client.bottom / 2);
        if (step.denominator == 1) {
            EXPECT_EQ(GetRValue(shown) * 16 + GetBValue(shown) / 16, fitted.x);
            EXPECT_EQ(GetGValue(shown) * 16 + GetBValue(shown) % 16, fitted.y);
        } else {
            EXPECT_LE(std::abs(GetRValue(shown) - fitted.x / 16), 1) << fitted.x;
            EXPECT_LE(std::abs(GetGValue(shown) - fitted.y / 16), 1) << fitted.y;
        }
        const std::string title = document->GetTitle().c_str();
        if (step.denominator == 8) {
            EXPECT_EQ(title.substr(title.rfind(' ') + 1), "12%") << title;
            EXPECT_EQ(offered(kCmdZoomIn), TRUE); // on to 1:7
            EXPECT_EQ(offered(kCmdZoomOut), FALSE);
        }
    }

    // Sizing the frame by hand keeps the scroll origin where it is.
    CScrollView* scrolling = static_cast<CScrollView*>(view);
    const POINT before = scrolling->GetScrollPosition();
    ASSERT_GT(before.x, 0);
    ASSERT_GT(before.y, 0);
    RECT client{};
    view->GetClientRect(&client);
    frame->SetWindowPos(nullptr, 0, 0, 480, 360, SWP_NOMOVE | SWP_NOZORDER);
    ui_.PumpUntilIdle();
    RECT larger{};
    view->GetClientRect(&larger);
    ASSERT_GT(larger.right, client.right);
    ASSERT_GT(larger.bottom, client.bottom);
    EXPECT_EQ(scrolling->GetScrollPosition().x, before.x);
    EXPECT_EQ(scrolling->GetScrollPosition().y, before.y);
    EXPECT_EQ(window->visible.left, before.x);
    EXPECT_EQ(window->visible.top, before.y);
}

// A wide picture scrolls sideways, so its view takes the whole area and
// reaches below the few rows the picture has at 1:8. Zoom In, Actual
// Pixels, Zoom Out and the ratios still zoom, around the same column.
TEST_F(ImageFrameTest, AWidePictureInATallerViewStillZoomsAroundTheSameColumn)
{
    CVellunaMFCDoc* document = GreyDocument(6000, 40);
    OvVellunaImageFrameWnd* frame = OpenFrame(document, CRect(10, 10, 400, 300));
    ASSERT_NE(frame, nullptr);
    CView* view = frame->GetActiveView();
    ASSERT_NE(view, nullptr);
    ImageWindowRecord* window = Window(frame);
    const auto repaint = [&] {
        ::RedrawWindow(view->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        ui_.PumpUntilIdle();
    };
    const auto middleColumn = [&] {
        return (window->visible.left + window->visible.right) / 2 * window->zoomDenominator / window->zoomNumerator;
    };
    repaint();
    ASSERT_EQ(window->zoomNumerator, 1);
    ASSERT_EQ(window->zoomDenominator, 8);
    ASSERT_GT(window->visible.bottom, window->zoomedHeight);
    const LONG column = middleColumn();

    struct Step {
        UINT command;
        int n, d;
    };
    for (const Step& step : {Step{kCmdZoomIn, 1, 7}, Step{kCmdActualPixels, 1, 1}, Step{kCmdZoomOut, 1, 2},
                             Step{kCmdZoomPresets[3], 1, 4}}) {
        SCOPED_TRACE(step.command);
        RecordingCmdUI ui(step.command);
        ASSERT_TRUE(view->OnCmdMsg(step.command, CN_UPDATE_COMMAND_UI, &ui, nullptr));
        EXPECT_EQ(ui.enabled, TRUE);
        view->SendMessage(WM_COMMAND, step.command, 0);
        repaint();
        EXPECT_EQ(window->zoomNumerator, step.n);
        EXPECT_EQ(window->zoomDenominator, step.d);
        EXPECT_LE(std::abs(middleColumn() - column), 16) << middleColumn() << " from " << column;
    }
}

TEST_F(ImageFrameTest, APictureOpenedBesideAMaximisedWindowShowsItsRatioInTheTitleAtOnce)
{
    // Maximised, the new window is not sized to its picture, which is
    // where the title otherwise gets its ratio; no idle time need come
    // before the next key or click.
    OvVellunaImageFrameWnd* first = OpenFrame(GreyDocument(300, 200), CRect(10, 10, 400, 300));
    ASSERT_NE(first, nullptr);
    first->MDIMaximize();
    ui_.PumpUntilIdle();
    CVellunaMFCDoc* document = GreyDocument(200, 100);
    document->SetTitle("second.bmp");
    OvVellunaImageFrameWnd* frame = OpenFrame(document, CRect(10, 10, 400, 300));
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->IsZoomed());
    const std::string title = document->GetTitle().c_str();
    EXPECT_NE(title.find("  100%"), std::string::npos) << title;
}

TEST_F(ImageFrameTest, AThinPictureKeepsAPixelOnTheScreenWhenItIsReduced)
{
    // 7001 x 3 is reduced for a 400 x 300 frame; a third of a pixel's row
    // is still a row on the screen, not nothing.
    struct Case {
        int width;
        int height;
    };
    for (const Case c : {Case{7001, 3}, Case{3, 7001}, Case{5000, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        OvVellunaImageFrameWnd* frame = OpenFrame(GreyDocument(c.width, c.height), CRect(0, 0, 400, 300));
        ASSERT_NE(frame, nullptr);
        ImageWindowRecord* window = Window(frame);
        ASSERT_GT(window->zoomDenominator, window->zoomNumerator);
        CView* view = frame->GetActiveView();
        ASSERT_NE(view, nullptr);
        const auto showsThePicture = [&](const char* step) {
            SCOPED_TRACE(step);
            EXPECT_GE(window->zoomedWidth, 1);
            EXPECT_GE(window->zoomedHeight, 1);
            frame->RecalcLayout();
            ::RedrawWindow(view->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            ui_.PumpUntilIdle();
            RECT client{};
            view->GetClientRect(&client);
            ASSERT_GE(client.right, 1);
            ASSERT_GE(client.bottom, 1);
            // The grey picture's level 120, shown as 7-bit grey.
            EXPECT_EQ(PixelOf(view->m_hWnd, 0, 0), RGB(120, 120, 120));
        };
        showsThePicture("sized to the frame");
        while (ZoomViewCommand(window, kZoomOut) != 0) {
        }
        EXPECT_EQ(window->zoomDenominator, 8);
        showsThePicture("zoomed out to 1:8");
        frame->ActiveCore()->FitInWindow();
        ui_.PumpUntilIdle();
        showsThePicture("fitted");
        CloseFrame(frame);
    }
}

TEST_F(ImageFrameTest, TwoWindowsOnAPictureEachShowTheirOwnRatioInTheirTitles)
{
    CVellunaMFCDoc* document = GreyDocument(300, 200);
    OvVellunaImageFrameWnd* first = OpenFrame(document, CRect(0, 0, 400, 300));
    OvVellunaImageFrameWnd* second = OpenFrame(document, CRect(20, 20, 420, 320));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Titled by their document, as the template's frames are.
    first->ModifyStyle(0, FWS_ADDTOTITLE);
    second->ModifyStyle(0, FWS_ADDTOTITLE);
    document->UpdateFrameCounts();
    second->ActiveCore()->ZoomIn();
    ui_.PumpUntilIdle();
    ASSERT_EQ(Window(first)->zoomNumerator, 1);
    ASSERT_EQ(Window(second)->zoomNumerator, 2);
    const auto titleOf = [](CWnd* frame) { return std::string(frame->GetWindowText().c_str()); };
    EXPECT_EQ(titleOf(first), "  100%:1");
    EXPECT_EQ(titleOf(second), "  200%:2");

    // The first window zoomed out later: the second keeps its own ratio.
    first->ActiveCore()->ZoomOut();
    ui_.PumpUntilIdle();
    EXPECT_EQ(titleOf(first), "  50%:1");
    EXPECT_EQ(titleOf(second), "  200%:2");

    // Alone again, the window loses its number and keeps its own ratio,
    // whichever window titled the document last.
    CloseFrame(first);
    ui_.PumpUntilIdle();
    EXPECT_EQ(titleOf(second), "  200%");
    // The same when the other window goes first.
    OvVellunaImageFrameWnd* third = OpenFrame(document, CRect(40, 40, 440, 340));
    ASSERT_NE(third, nullptr);
    third->ModifyStyle(0, FWS_ADDTOTITLE);
    document->UpdateFrameCounts();
    ui_.PumpUntilIdle();
    EXPECT_EQ(titleOf(second), "  200%:1");
    EXPECT_EQ(titleOf(third), "  100%:2");
    CloseFrame(second);
    ui_.PumpUntilIdle();
    EXPECT_EQ(titleOf(third), "  100%");
}

TEST_F(ImageFrameTest, AnUntitledImageAsksBeforeItIsDraggedAndNoEndsTheDrag)
{
    CVellunaMFCDoc* document = Keep(NewImageDocument());
    ASSERT_NE(document->GetImage()->untitledNumber, 0);
    OvVellunaImageFrameWnd* frame = OpenFrame(document, CRect(10, 10, 300, 200));
    ASSERT_NE(frame, nullptr);
    app_->answers = {IDNO};
    ui_.Click(frame->m_hWnd, 5, 5);
    ui_.PumpUntilIdle();
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, ResourceString(14011));
    EXPECT_EQ(app_->boxes[0].type & 0xF, static_cast<UINT>(MB_YESNO));
    EXPECT_TRUE(app_->drops.empty());
    EXPECT_EQ(app_->Info()->firstKind, 0);
    EXPECT_EQ(app_->IsActive(), 0);
}

TEST_F(ImageFrameTest, ADropIntoAnotherWindowHandsTheJournalDocumentAndItsImageToTheApplication)
{
    CVellunaMFCDoc* document = GreyDocument(90, 60);
    ASSERT_EQ(document->GetImage()->untitledNumber, 0);
    document->m_strPathName = temp_.Path("grey.bmp").c_str();
    OvVellunaImageFrameWnd* frame = OpenFrame(document, CRect(10, 10, 300, 200));
    ASSERT_NE(frame, nullptr);
    CWnd sheet;
    ASSERT_TRUE(sheet.Create(nullptr, "Sheet", WS_CHILD | WS_VISIBLE, CRect(600, 300, 900, 600), main_, 4321));
    FrameTestDropTarget target;
    ASSERT_TRUE(target.Register(&sheet));
    ui_.PumpUntilIdle();

    ui_.MouseDown(frame->m_hWnd, 20, 5);
    ui_.MoveMouse(sheet.m_hWnd, 40, 50);
    ui_.MoveMouse(sheet.m_hWnd, 50, 60);
    ui_.MouseUp(sheet.m_hWnd, 50, 60);
    ui_.PumpUntilIdle();

    // The drag was the program's own while it lasted, with the image's
    // five formats (links offered, the document has a file).
    EXPECT_EQ(target.activeAtDrop, 1);
    EXPECT_EQ(target.offered, 5u);
    EXPECT_EQ(app_->IsActive(), 0);
    ASSERT_EQ(app_->drops.size(), 1u);
    const DragRecord& drop = app_->drops[0];
    EXPECT_EQ(drop.loadedDocument, document->GetJournalDocument());
    EXPECT_EQ(drop.sourceImage, document->GetImage());
    EXPECT_EQ(drop.firstKind, 1);
    EXPECT_EQ(drop.target, &target);
    EXPECT_EQ(drop.dropKind, 6);
    EXPECT_EQ(drop.dropX, 50);
    EXPECT_EQ(drop.dropY, 60);
    EXPECT_EQ(frame->StripDragRecord().target, &target);
    target.Revoke();
    sheet.DestroyWindow();
}

} // namespace
} // namespace imagedoc_test
