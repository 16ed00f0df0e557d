// Image views in document frames of a main window, driven through the
// window system's queue on the hand-driven clock: what a paint and a draw
// hand the renderer and what they leave pending, idle time finishing it
// (pixels checked), the mouse reaching the tools with capture, the watch
// timer and the tools' timers, scroll commands over every view of a
// document, titles, the backdrop beyond the image, and views that cannot
// be made.
#include "imagedoc/OvImageMFCView.h"

#include <memory>
#include <string>
#include <vector>

#include "formats/ImageEntry.h"
#include "imagedoc/ImageCommandExecutor.h"
#include "imagedoc/ImageDisplayRenderer.h"
#include "imagedoc/ImageFileCommands.h"
#include "imagedoc/ImageViewCommands.h"
#include "imagedoc/ImageZoom.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/OvImageFrameWnd.h"
#include "imagedoc/tests/DisplayToolRecorder.h"
#include "imagedoc/tests/ViewToolRecorder.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "operations/geometry/ImageTransforms.h"
#include "platform/framework/Mdi.h"
#include "platform/framework/PrintInfo.h"
#include "platform/win/Controls.h"
#include "platform/win/MainWindow.h"
#include "platform/win/TestDriver.h"
#include "platform/win/gdi/Gdi.h"
#include "prefs/PreferencesBlock.h"
#include "tools/CurrentEngineTool.h"
#include "model/FileFormatCalls.h"
#include "model/PrintingCalls.h"
#include "model/TextObjectLayer.h"
#include "model/UndoStore.h"
#include "model/testsupport/SelectionTestSupport.h"
#include "tools/TextEditBox.h"

namespace {

using imagedoc_test::RecordingViewTool;
using imagedoc_test::RecordingCmdUI;

// Waiting input as the test says: the renderer stops at its first question
// while set.
bool g_viewInputWaits = false;
int ViewInputWaits() { return g_viewInputWaits ? 1 : 0; }

// The pattern of the test pictures, one value per channel.
uint8_t ViewPattern(int x, int y, int channel)
{
    switch (channel) {
    case 0: return static_cast<uint8_t>(x * 5 + y);
    case 1: return static_cast<uint8_t>(y * 3 + x / 2);
    default: return static_cast<uint8_t>((x ^ y) * 7);
    }
}

// The text objects' texts, from the layer's stored form.
std::vector<std::string> StoredTexts(ImageDescriptorRecord* image)
{
    std::vector<uint8_t> block(8836);
    std::vector<std::string> out;
    if (CopyTextLayerOut(image, block.data()))
        for (int i = 0; i < (block[0] | block[1] << 8); ++i)
            out.emplace_back(reinterpret_cast<const char*>(&block[4 + 1104 * i + 592]));
    return out;
}

// No text object selected, as a press on empty picture leaves the layer;
// false when the layer could not be read or written.
bool DeselectTextObjects(ImageDescriptorRecord* image)
{
    std::vector<uint8_t> block(8836);
    if (!CopyTextLayerOut(image, block.data()))
        return false;
    block[2] = block[3] = 0xFF;
    return CopyTextLayerIn(image, block.data());
}

// The main window: it counts the palette requests the views send it.
class PaletteCountingFrame : public CMDIFrameWnd {
public:
    BOOL OnQueryNewPalette() override
    {
        ++paletteRequests;
        return FALSE;
    }
    int paletteRequests = 0;
};

class OvImageMFCViewTest : public imagedoc_test::ImageWindowsTest {
protected:
    void SetUp() override
    {
        ImageWindowsTest::SetUp();
        ApplyLayoutDefaults();
        ResetEngineToolState();
        SetViewTrackingFlag(0);
        g_viewInputWaits = false;
        SetDrawingInterruptCheck(ViewInputWaits);
        main_ = new PaletteCountingFrame;
        OpenMainWindow(main_);
    }
    void TearDown() override
    {
        CloseMainWindow();
        delete registry_;
        registry_ = nullptr;
        SetDrawingInterruptCheck(nullptr);
        SetViewTrackingFlag(0);
        ResetEngineToolState();
        ImageWindowsTest::TearDown();
    }

    // A document holding a 24-bit picture of the pattern.
    CVellunaMFCDoc* PatternDocument(int width, int height)
    {
        return Keep(OpenPreparedDocument(MakePatternImage(width, height, ViewPattern)));
    }

    // A document frame in the main window with a view of the class; null
    // when the frame could not be made.
    template <class View>
    View* OpenView(CDocument* document, CRect rect = CRect(0, 0, 240, 200))
    {
        CMDIChildWnd* frame = OpenFrame<CMDIChildWnd, View>(document, rect);
        return frame != nullptr ? dynamic_cast<View*>(frame->GetActiveView()) : nullptr;
    }

    static RECT Client(CWnd* view)
    {
        RECT client{};
        view->GetClientRect(&client);
        return client;
    }

    static COLORREF PixelOf(CWnd* view, int x, int y)
    {
        HDC dc = GetDC(view->m_hWnd);
        const COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(view->m_hWnd, dc);
        return colour;
    }

    static void Blacken(CWnd* view)
    {
        HDC dc = GetDC(view->m_hWnd);
        const RECT all = Client(view);
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(view->m_hWnd, dc);
    }

    // Every pixel of the client area shows the picture at 1:1 from (sx, sy).
    static int WrongPixels(CWnd* view, int sx, int sy)
    {
        const RECT client = Client(view);
        int wrong = 0;
        for (int y = 0; y < client.bottom; ++y)
            for (int x = 0; x < client.right; ++x) {
                const int px = x + sx, py = y + sy;
                if (PixelOf(view, x, y) != RGB(ViewPattern(px, py, 0), ViewPattern(px, py, 1), ViewPattern(px, py, 2)))
                    ++wrong;
            }
        return wrong;
    }

    static ShortRect Pending(OvImageMFCView* view) { return view->Core()->GetImageWindow()->pendingRect; }

    RecordingViewTool* UseRecordingTool()
    {
        registry_ = new ToolRegistry;
        auto* tool = new RecordingViewTool;
        registry_->AddTool(tool);
        registry_->SetCurrentTool(tool);
        return tool;
    }

    // A 300 x 200 picture of the pattern in a view whose presses go to a
    // recording tool.
    CVellunaMFCView* RecordedPatternView(RecordingViewTool*& tool)
    {
        tool = UseRecordingTool();
        CVellunaMFCView* view = OpenView<CVellunaMFCView>(PatternDocument(300, 200));
        tool->events.clear(); // what opening the view told it
        return view;
    }

    // A quarter turn of a 200 x 150 picture, which makes it 150 x 200.
    static TransformRequest QuarterTurnOf200By150()
    {
        TransformRequest turn;
        turn.source = ShortRect(0, 0, 200, 150);
        turn.destination = ShortRect(0, 0, 150, 200);
        turn.centreEighths = ShortPoint(150 * 4 - 4, 200 * 4 - 4);
        turn.centre = ShortPoint(100, 75);
        turn.angle = 900;
        return turn;
    }

    PaletteCountingFrame* main_ = nullptr;
    ToolRegistry* registry_ = nullptr;
};

#define EXPECT_RECT(rect, l, t, r, b)                                                                         \
    EXPECT_TRUE((rect).left == (l) && (rect).top == (t) && (rect).right == (r) && (rect).bottom == (b))       \
        << (rect).left << "," << (rect).top << "," << (rect).right << "," << (rect).bottom

// ---- Painting and drawing ---------------------------------------------------------------------

TEST_F(OvImageMFCViewTest, APaintHandsTheDrawItsRectangleOnePixelLargerAndPendingAreasAreUnited)
{
    CVellunaMFCDoc* document = PatternDocument(400, 300);
    const int requestsBefore = main_->paletteRequests;
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    // The first draw asked the main window for its palette.
    EXPECT_EQ(main_->paletteRequests, requestsBefore + 1);
    ImageWindowRecord* window = view->Core()->GetImageWindow();
    EXPECT_EQ(window->window, view->m_hWnd);
    const RECT client = Client(view);
    EXPECT_RECT(window->clientRect, 0, 0, client.right, client.bottom);
    EXPECT_EQ(window->pendingRedraw, 0);
    EXPECT_EQ(WrongPixels(view, 0, 0), 0);

    // Waiting input stops each draw at its start, so what a draw was asked
    // for is what it leaves pending.
    g_viewInputWaits = true;
    const RECT first{20, 30, 60, 70};
    view->InvalidateRect(&first, FALSE);
    view->UpdateWindow();
    EXPECT_EQ(window->pendingRedraw, 1);
    EXPECT_RECT(Pending(view), 19, 29, 61, 71);
    // The next paint's area is united with it.
    const RECT second{100, 100, 120, 110};
    view->InvalidateRect(&second, FALSE);
    view->UpdateWindow();
    EXPECT_RECT(Pending(view), 19, 29, 121, 111);

    // A draw without a paint draws the whole display rectangle.
    window->pendingRedraw = 0;
    view->OnDraw(nullptr);
    EXPECT_RECT(Pending(view), 0, 0, client.right, client.bottom);

    // Under a modal box waiting input does not stop a draw, and the
    // interruptible setting is back afterwards.
    BeginModalUi();
    view->OnDraw(nullptr);
    EndModalUi();
    EXPECT_EQ(window->pendingRedraw, 0);
    EXPECT_EQ(SetRedrawInterruptible(1), 1);

    // Idle time finishes it: the flag is cleared and every pixel is the
    // picture's.
    Blacken(view);
    window->pendingRedraw = 0;
    view->OnDraw(nullptr);
    ASSERT_EQ(window->pendingRedraw, 1);
    g_viewInputWaits = false;
    view->Core()->DisableDrawing();
    view->Core()->OnIdle(0);
    EXPECT_EQ(window->pendingRedraw, 1); // not while drawing is off
    view->Core()->EnableDrawing();
    view->Core()->OnIdle(0);
    EXPECT_EQ(window->pendingRedraw, 0);
    EXPECT_EQ(WrongPixels(view, 0, 0), 0);

    // Only the first draw asked the main window for its palette.
    EXPECT_EQ(main_->paletteRequests, requestsBefore + 1);
    EXPECT_FALSE(view->PaletteRequestPending());
}

TEST_F(OvImageMFCViewTest, AScrollMovesTheAreaStillToBeDrawnWithThePicture)
{
    // A draw stopped by waiting input leaves part of the window undrawn;
    // scrolling moves that part on the screen, and the pending redraw must
    // follow it, or the undrawn pixels stay for good.
    struct Case {
        int dx, dy;
        UINT bar; // 0: the view scrolls itself; else a line up or left of that scroll bar per 8 pixels
    };
    const Case cases[] = {{30, 20, 0}, {-25, 0, 0}, {0, -15, 0}, {200, 0, 0}, {-24, 0, WM_HSCROLL}, {0, -16, WM_VSCROLL}};
    for (const Case& c : cases) {
        CVellunaMFCDoc* document = PatternDocument(600, 500);
        CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
        ASSERT_NE(view, nullptr);
        ImageWindowRecord* window = view->Core()->GetImageWindow();
        view->ScrollViewTo(POINT{100, 100});
        view->InvalidateRect(nullptr, FALSE);
        ui_.PumpUntilIdle();
        ASSERT_EQ(WrongPixels(view, 100, 100), 0);

        // The stopped draw leaves its area as it was: black here.
        const RECT undrawn{20, 30, 60, 70};
        HDC dc = GetDC(view->m_hWnd);
        FillRect(dc, &undrawn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(view->m_hWnd, dc);
        g_viewInputWaits = true;
        view->InvalidateRect(&undrawn, FALSE);
        view->UpdateWindow();
        ASSERT_EQ(window->pendingRedraw, 1);

        g_viewInputWaits = false;
        if (c.bar == 0)
            view->ScrollViewTo(POINT{100 + c.dx, 100 + c.dy});
        else
            for (int step = 0; step < (c.dx + c.dy) / -8; ++step)
                view->SendMessage(c.bar, MAKEWPARAM(SB_LINEUP, 0), 0);
        ASSERT_EQ(view->GetDeviceScrollPosition(), CPoint(100 + c.dx, 100 + c.dy));
        ui_.PumpUntilIdle();
        view->Core()->OnIdle(0);
        EXPECT_EQ(window->pendingRedraw, 0);
        EXPECT_EQ(WrongPixels(view, 100 + c.dx, 100 + c.dy), 0) << c.dx << "," << c.dy;
    }
}

TEST_F(OvImageMFCViewTest, TheBackdropBeyondTheImageIsGrey)
{
    CVellunaMFCDoc* document = PatternDocument(60, 40);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    const RECT client = Client(view);
    ASSERT_GT(client.right, 80);
    ASSERT_GT(client.bottom, 60);
    EXPECT_EQ(PixelOf(view, 70, 10), kViewBackdropColor);
    EXPECT_EQ(PixelOf(view, 10, 50), kViewBackdropColor);
    EXPECT_EQ(PixelOf(view, client.right - 1, client.bottom - 1), kViewBackdropColor);
    EXPECT_EQ(PixelOf(view, 59, 39), RGB(ViewPattern(59, 39, 0), ViewPattern(59, 39, 1), ViewPattern(59, 39, 2)));
}

TEST_F(OvImageMFCViewTest, AnImageOfANewSizeMovesTheScrollAreaAndTheBackdropFollows)
{
    CVellunaMFCDoc* document = PatternDocument(200, 150);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    ImageWindowRecord* window = view->Core()->GetImageWindow();
    ASSERT_EQ(view->GetTotalSize(), CSize(200, 150));

    // A quarter turn makes the picture 150 x 200; the transform tells every
    // view of the document.
    const TransformRequest turn = QuarterTurnOf200By150();
    Blacken(view);
    ASSERT_EQ(TransformImageArea(window, turn), 0);
    ui_.PumpUntilIdle();

    EXPECT_EQ(view->GetTotalSize(), CSize(150, 200));
    // Where the wider picture was, the backdrop shows now.
    const RECT client = Client(view);
    ASSERT_GT(client.right, 170);
    EXPECT_EQ(PixelOf(view, 170, 10), kViewBackdropColor);
    EXPECT_NE(PixelOf(view, 140, 10), kViewBackdropColor);
}

TEST_F(OvImageMFCViewTest, EveryViewOfTheDocumentFollowsANewSizeAtItsOwnZoom)
{
    CVellunaMFCDoc* document = PatternDocument(200, 150);
    CVellunaMFCView* first = OpenView<CVellunaMFCView>(document, CRect(0, 0, 300, 260));
    CVellunaMFCView* second = OpenView<CVellunaMFCView>(document, CRect(320, 0, 620, 260));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ImageWindowRecord* window = first->Core()->GetImageWindow();
    ImageWindowRecord* other = second->Core()->GetImageWindow();
    ASSERT_NE(window, other);
    // The second view shows the picture at 1:2.
    ApplyZoom(other, 0, 0, 1, 2);
    document->UpdateAllViews(0);
    ui_.PumpUntilIdle();
    ASSERT_EQ(second->GetTotalSize(), CSize(100, 75));

    // A quarter turn through the first view's window record.
    const TransformRequest turn = QuarterTurnOf200By150();
    Blacken(second);
    ASSERT_EQ(TransformImageArea(window, turn), 0);
    ui_.PumpUntilIdle();

    EXPECT_EQ(first->GetTotalSize(), CSize(150, 200));
    EXPECT_EQ(second->GetTotalSize(), CSize(75, 100));
    EXPECT_EQ(other->zoomedWidth, 75);
    EXPECT_EQ(other->zoomedHeight, 100);
    // Beside the narrower picture the second view shows the backdrop, not
    // what was there before.
    const RECT client = Client(second);
    ASSERT_GT(client.right, 90);
    EXPECT_EQ(PixelOf(second, 90, 10), kViewBackdropColor);
    EXPECT_NE(PixelOf(second, 60, 10), kViewBackdropColor);
}

// ---- Mouse and timers ---------------------------------------------------------------------------

TEST_F(OvImageMFCViewTest, ClicksReachTheToolWhichHoldsTheMouseTillTheRelease)
{
    RecordingViewTool* tool = nullptr;
    CVellunaMFCView* view = RecordedPatternView(tool);
    ASSERT_NE(view, nullptr);

    ui_.MouseDown(view->m_hWnd, 10, 12);
    ui_.PumpUntilIdle();
    EXPECT_EQ(GetCapture(), view->m_hWnd);
    EXPECT_EQ(GetViewTrackingFlag(), 1);
    ui_.MouseUp(view->m_hWnd, 10, 12);
    ui_.PumpUntilIdle();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetViewTrackingFlag(), 0);

    ui_.AdvanceClock(1000);
    ui_.KeyDown(VK_CONTROL);
    ui_.Click(view->m_hWnd, 20, 22);
    ui_.KeyUp(VK_CONTROL);
    ui_.AdvanceClock(1000);
    ui_.Click(view->m_hWnd, 30, 32, vl::platform::MouseButton::Right);
    ui_.PumpUntilIdle();

    std::vector<std::string> kinds;
    std::vector<uint16_t> keys;
    for (const imagedoc_test::ToolEvent& e : tool->events)
        if (e.kind == "down" || e.kind == "up") {
            kinds.push_back(e.kind);
            keys.push_back(e.keys);
        }
    EXPECT_EQ(kinds, (std::vector<std::string>{"down", "up", "down", "up"}));
    EXPECT_EQ(keys, (std::vector<uint16_t>{0, 0, 0x1000, 0x1000}));
    // The view took the focus on the click.
    EXPECT_EQ(GetFocus(), view->m_hWnd);

    // A refused press leaves the mouse free.
    tool->downAnswer = 0;
    ui_.AdvanceClock(1000);
    ui_.MouseDown(view->m_hWnd, 10, 12);
    ui_.PumpUntilIdle();
    EXPECT_EQ(GetCapture(), nullptr);
    ui_.MouseUp(view->m_hWnd, 10, 12);
    ui_.PumpUntilIdle();
}

// A number field that refuses its value with a box as the focus leaves it,
// as a tool page's box does, until the value is put right.
bool g_fieldRefuses = false;
LRESULT RefusingFieldProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KILLFOCUS && g_fieldRefuses)
        MessageBox(hwnd, "Please enter an integer between 3 and 9.", "Velluna", MB_OK | MB_ICONEXCLAMATION);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(OvImageMFCViewTest, APressWhoseReleaseABoxTookStartsNothingAndTheNextDragIsItsOwn)
{
    RecordingViewTool* tool = nullptr;
    CVellunaMFCView* view = RecordedPatternView(tool);
    ASSERT_NE(view, nullptr);
    static bool registered = false;
    if (!registered) {
        WNDCLASS field{};
        field.lpfnWndProc = RefusingFieldProc;
        field.lpszClassName = "VlRefusingField";
        registered = RegisterClass(&field) != 0;
    }
    HWND box = CreateWindow("VlRefusingField", "", WS_CHILD | WS_VISIBLE, 250, 0, 40, 20, main_->m_hWnd, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    SetFocus(box);
    g_fieldRefuses = true;
    tool->events.clear();

    // The press in the picture brings up the box; the button is let go
    // while it is up, and the box is answered once the value is put right.
    int boxes = 0;
    ui_.SetResponder([&](HWND) {
        ++boxes;
        g_fieldRefuses = false;
        ui_.MouseUp(view->m_hWnd, 10, 12);
        ui_.Press(VK_RETURN);
        return true;
    });
    ui_.MouseDown(view->m_hWnd, 10, 12);
    ui_.PumpUntilIdle();
    ui_.SetResponder(nullptr);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(GetViewTrackingFlag(), 0);
    EXPECT_EQ(GetCapture(), nullptr);

    // The next drag is a press and a release of its own.
    ui_.AdvanceClock(1000);
    ui_.MouseDown(view->m_hWnd, 50, 60);
    ui_.PumpUntilIdle();
    ui_.MouseUp(view->m_hWnd, 70, 80);
    ui_.PumpUntilIdle();
    std::vector<std::string> presses;
    for (const imagedoc_test::ToolEvent& e : tool->events)
        if (e.kind == "down" || e.kind == "up")
            presses.push_back(e.kind + " " + std::to_string(e.point.x) + "," + std::to_string(e.point.y));
    EXPECT_EQ(presses, (std::vector<std::string>{"down 50,60", "up 70,80"}));
    EXPECT_EQ(GetCapture(), nullptr);
    DestroyWindow(box);
}

// A menu opened from the keyboard in the middle of a drag takes the mouse
// from the view, and the release goes to the menu. The press ends where the
// pointer last was, and the next press starts anew instead of being ignored
// while its drag continues the old one.
TEST_F(OvImageMFCViewTest, APressWhoseMouseAnotherWindowTakesEndsWhereThePointerWas)
{
    RecordingViewTool* tool = nullptr;
    CVellunaMFCView* view = RecordedPatternView(tool);
    ASSERT_NE(view, nullptr);

    ui_.MouseDown(view->m_hWnd, 10, 12);
    ui_.MoveMouse(view->m_hWnd, 40, 30);
    ui_.PumpUntilIdle();
    ASSERT_EQ(GetCapture(), view->m_hWnd);
    SetCapture(main_->m_hWnd); // as the menu loop does when it begins
    ui_.PumpUntilIdle();
    EXPECT_EQ(GetViewTrackingFlag(), 0);
    ASSERT_FALSE(tool->events.empty());
    EXPECT_EQ(tool->events.back().kind, "up");
    EXPECT_EQ(tool->events.back().point.x, 40);
    EXPECT_EQ(tool->events.back().point.y, 30);
    ui_.MouseUp(main_->m_hWnd, 600, 500);
    ReleaseCapture();
    ui_.PumpUntilIdle();

    tool->events.clear();
    ui_.AdvanceClock(1000);
    ui_.MouseDown(view->m_hWnd, 50, 60);
    ui_.PumpUntilIdle();
    ASSERT_FALSE(tool->events.empty());
    EXPECT_EQ(tool->events.back().kind, "down");
    EXPECT_EQ(GetViewTrackingFlag(), 1);
    ui_.MouseUp(view->m_hWnd, 50, 60);
    ui_.PumpUntilIdle();
    EXPECT_EQ(tool->events.back().kind, "up");
    EXPECT_EQ(GetViewTrackingFlag(), 0);
}

TEST_F(OvImageMFCViewTest, TheWatchTimerStopsOnceTheCursorLeftWithoutCapture)
{
    CVellunaMFCDoc* document = PatternDocument(300, 200);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document, CRect(0, 0, 240, 200));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->WatchTimerRunning());
    ui_.MoveMouse(view->m_hWnd, 10, 10);
    ui_.PumpUntilIdle();
    EXPECT_TRUE(view->WatchTimerRunning());
    EXPECT_EQ(view->WatchTimerId(), reinterpret_cast<UINT_PTR>(view->m_hWnd) + 0x19540411);
    ui_.AdvanceClock(30);
    EXPECT_TRUE(view->WatchTimerRunning());

    // Out over the main window, the mouse held by the view: it keeps going.
    ui_.MouseDown(view->m_hWnd, 10, 10);
    ui_.PumpUntilIdle();
    ASSERT_EQ(GetCapture(), view->m_hWnd);
    ui_.MoveMouse(main_->m_hWnd, 600, 500);
    ui_.PumpUntilIdle();
    ui_.AdvanceClock(30);
    EXPECT_TRUE(view->WatchTimerRunning());
    ui_.MouseUp(main_->m_hWnd, 600, 500);
    ui_.PumpUntilIdle();
    ui_.AdvanceClock(10);
    EXPECT_FALSE(view->WatchTimerRunning());

    // Back in: it starts again.
    ui_.MoveMouse(view->m_hWnd, 20, 20);
    ui_.PumpUntilIdle();
    EXPECT_TRUE(view->WatchTimerRunning());
}

TEST_F(OvImageMFCViewTest, ToolTimersReachTheToolWithTheKeysAndTheCursor)
{
    RecordingViewTool* tool = nullptr;
    CVellunaMFCView* view = RecordedPatternView(tool);
    ASSERT_NE(view, nullptr);
    ui_.MoveMouse(view->m_hWnd, 15, 16);
    ui_.PumpUntilIdle();
    tool->events.clear();
    SetTimer(view->m_hWnd, 7, 30, nullptr);
    ui_.KeyDown(VK_SHIFT);
    ui_.AdvanceClock(30);
    ui_.KeyUp(VK_SHIFT);
    KillTimer(view->m_hWnd, 7);
    std::vector<imagedoc_test::ToolEvent> ticks;
    for (const imagedoc_test::ToolEvent& e : tool->events)
        if (e.kind == "tick")
            ticks.push_back(e);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0].keys, 0x0400);
    EXPECT_EQ(ticks[0].point.x, 15);
    EXPECT_EQ(ticks[0].point.y, 16);
}

TEST_F(OvImageMFCViewTest, MovesShowTheHintAndActivationTellsTheApplication)
{
    CVellunaMFCDoc* document = PatternDocument(300, 200);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->ActiveMark(), 1);
    EXPECT_EQ(GetActiveImageWindow(), view->Core()->GetImageWindow());
    // The main window is up and active and the document has its image.
    ASSERT_FALSE(app_->activeViewKinds.empty());
    EXPECT_EQ(app_->activeViewKinds.back(), 1);

    SelectTool(18);
    app_->statusMessages.clear();
    ui_.MoveMouse(view->m_hWnd, 40, 40);
    ui_.PumpUntilIdle();
    EXPECT_EQ(app_->statusMessages, std::vector<UINT>{1905});
}

// ---- Scrolling --------------------------------------------------------------------------------

TEST_F(OvImageMFCViewTest, ScrollCommandsMoveThisViewOrEveryViewOfTheDocument)
{
    CVellunaMFCDoc* document = PatternDocument(600, 500);
    CVellunaMFCView* first = OpenView<CVellunaMFCView>(document, CRect(0, 0, 240, 200));
    CVellunaMFCView* second = OpenView<CVellunaMFCView>(document, CRect(300, 0, 560, 240));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const RECT c1 = Client(first), c2 = Client(second);
    const auto at = [](OvImageMFCView* view) { return view->GetDeviceScrollPosition(); };

    first->SendMessage(WM_COMMAND, kCmdScrollAllBottomRight);
    EXPECT_EQ(at(first), CPoint(600 - c1.right, 500 - c1.bottom));
    EXPECT_EQ(at(second), CPoint(600 - c2.right, 500 - c2.bottom));
    // The window records follow.
    EXPECT_EQ(second->Core()->GetImageWindow()->visible.left, 600 - c2.right);
    second->SendMessage(WM_COMMAND, kCmdScrollAllTopLeft);
    EXPECT_EQ(at(first), CPoint(0, 0));
    EXPECT_EQ(at(second), CPoint(0, 0));
    first->SendMessage(WM_COMMAND, kCmdScrollAllCentre);
    EXPECT_EQ(at(first), CPoint(300 - c1.right / 2, 250 - c1.bottom / 2));
    EXPECT_EQ(at(second), CPoint(300 - c2.right / 2, 250 - c2.bottom / 2));
    first->SendMessage(WM_COMMAND, kCmdScrollAllTopRight);
    EXPECT_EQ(at(second), CPoint(600 - c2.right, 0));
    first->SendMessage(WM_COMMAND, kCmdScrollAllBottomLeft);
    EXPECT_EQ(at(second), CPoint(0, 500 - c2.bottom));

    // The plain commands move this view only.
    first->SendMessage(WM_COMMAND, kCmdScrollBottomRight);
    EXPECT_EQ(at(first), CPoint(600 - c1.right, 500 - c1.bottom));
    EXPECT_EQ(at(second), CPoint(0, 500 - c2.bottom));
    first->SendMessage(WM_COMMAND, kCmdScrollTopLeft);
    EXPECT_EQ(at(first), CPoint(0, 0));

    // What the scroll shows is the picture from there.
    second->SendMessage(WM_COMMAND, kCmdScrollBottomRight);
    ui_.PumpUntilIdle();
    EXPECT_EQ(WrongPixels(second, 600 - c2.right, 500 - c2.bottom), 0);
}

TEST_F(OvImageMFCViewTest, AReleaseInModeThirtyThreeScrollsTheOtherViewsToThePoint)
{
    CVellunaMFCDoc* document = PatternDocument(800, 600);
    CVellunaMFCView* first = OpenView<CVellunaMFCView>(document, CRect(0, 0, 240, 200));
    CVellunaMFCView* second = OpenView<CVellunaMFCView>(document, CRect(300, 0, 560, 240));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The second view at 2:1.
    second->Core()->SetZoomPreset(8);
    EXPECT_EQ(second->GetTotalSize(), CSize(1600, 1200));
    first->ScrollViewTo(POINT{100, 50});
    const RECT c2 = Client(second);

    SetImageMouseMode(kScrollSiblingsMode);
    ui_.Click(first->m_hWnd, 80, 60);
    ui_.PumpUntilIdle();
    // Image point (180, 110): at 2:1 (360, 220), less half the client area.
    EXPECT_EQ(second->GetDeviceScrollPosition(), CPoint(360 - c2.right / 2, 220 - c2.bottom / 2));
    EXPECT_EQ(first->GetDeviceScrollPosition(), CPoint(100, 50));

    // Near the origin the position stops at 0.
    ui_.AdvanceClock(1000);
    first->ScrollViewTo(POINT{0, 0});
    ui_.Click(first->m_hWnd, 5, 5);
    ui_.PumpUntilIdle();
    EXPECT_EQ(second->GetDeviceScrollPosition(), CPoint(0, 0));
}

// With two windows on one picture, the picture's commands act through the
// window the user works in, whichever was opened first: its viewed channels
// decide what Clear or a fill changes, its zoom what a crop recomputes. A
// window of another picture in front leaves the first window in charge.
TEST_F(OvImageMFCViewTest, ThePicturesCommandsActThroughItsActiveWindow)
{
    CVellunaMFCDoc* document = PatternDocument(60, 40);
    CVellunaMFCView* views[2] = {OpenView<CVellunaMFCView>(document, CRect(0, 0, 240, 200)),
                                 OpenView<CVellunaMFCView>(document, CRect(300, 0, 560, 240))};
    CVellunaMFCDoc* other = PatternDocument(30, 20);
    CVellunaMFCView* otherView = OpenView<CVellunaMFCView>(other, CRect(0, 300, 240, 500));
    ASSERT_NE(views[0], nullptr);
    ASSERT_NE(views[1], nullptr);
    ASSERT_NE(otherView, nullptr);
    ImageWindowRecord* windows[2] = {views[0]->Core()->GetImageWindow(), views[1]->Core()->GetImageWindow()};
    ASSERT_NE(windows[0], windows[1]);

    for (int active : {1, 0, 1}) {
        SCOPED_TRACE(active);
        main_->MDIActivate(views[active]->GetParentFrame());
        ui_.PumpUntilIdle();
        ASSERT_EQ(main_->MDIGetActive(), views[active]->GetParentFrame());
        document->RefreshImageWindow();
        EXPECT_EQ(document->GetCurrentImageWindow(), windows[active]);
        EXPECT_EQ(document->GetImageWindow(), windows[active]);
    }
    main_->MDIActivate(otherView->GetParentFrame());
    ui_.PumpUntilIdle();
    EXPECT_EQ(document->GetImageWindow(), windows[0]);
    EXPECT_EQ(other->GetImageWindow(), otherView->Core()->GetImageWindow());
}

// The mouse wheel scrolls the picture as the bars do: down a taller picture
// and back, across one only wider than the view, never past its ends, and
// what shows is the picture at the new place.
TEST_F(OvImageMFCViewTest, TheWheelScrollsThePictureDownOrAcross)
{
    const auto wheel = [](CVellunaMFCView* view, int notches) {
        view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<SHORT>(-notches * WHEEL_DELTA))), 0);
    };
    CVellunaMFCView* tall = OpenView<CVellunaMFCView>(PatternDocument(600, 500));
    ASSERT_NE(tall, nullptr);
    const RECT client = Client(tall);
    wheel(tall, 1);
    const LONG notch = tall->GetDeviceScrollPosition().y;
    EXPECT_GT(notch, 0);
    EXPECT_EQ(tall->GetDeviceScrollPosition().x, 0);
    EXPECT_EQ(GetScrollPos(tall->m_hWnd, SB_VERT), notch);
    ui_.PumpUntilIdle();
    EXPECT_EQ(tall->Core()->GetImageWindow()->visible.top, notch);
    EXPECT_EQ(WrongPixels(tall, 0, notch), 0);
    // Far notches move a page at most; enough of them reach either end.
    wheel(tall, 100);
    EXPECT_LE(tall->GetDeviceScrollPosition().y, notch + client.bottom);
    for (int i = 0; i < 20; ++i)
        wheel(tall, 100);
    EXPECT_EQ(tall->GetDeviceScrollPosition().y, 500 - client.bottom);
    for (int i = 0; i < 20; ++i)
        wheel(tall, -100);
    EXPECT_EQ(tall->GetDeviceScrollPosition(), CPoint(0, 0));

    CVellunaMFCView* wide = OpenView<CVellunaMFCView>(PatternDocument(600, 60));
    ASSERT_NE(wide, nullptr);
    wheel(wide, 1);
    EXPECT_GT(wide->GetDeviceScrollPosition().x, 0);
    EXPECT_EQ(wide->GetDeviceScrollPosition().y, 0);
    ui_.PumpUntilIdle();
    const LONG across = wide->GetDeviceScrollPosition().x;
    int wrong = 0;
    for (int y = 0; y < 60; y += 7)
        for (int x = 0; x < Client(wide).right; x += 5)
            if (PixelOf(wide, x, y) != RGB(ViewPattern(x + across, y, 0), ViewPattern(x + across, y, 1),
                                           ViewPattern(x + across, y, 2)))
                ++wrong;
    EXPECT_EQ(wrong, 0);
}

TEST_F(OvImageMFCViewTest, ScrollsStayInsideTheZoomedImage)
{
    CVellunaMFCDoc* document = PatternDocument(600, 500);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    ImageWindowRecord* window = view->Core()->GetImageWindow();
    const RECT client = Client(view);

    view->Core()->ScrollBy(50, 40);
    EXPECT_EQ(view->GetDeviceScrollPosition(), CPoint(50, 40));
    view->Core()->ScrollBy(-80, 1000);
    EXPECT_EQ(view->GetDeviceScrollPosition(), CPoint(0, 500 - client.bottom));
    EXPECT_EQ(window->visible.left, 0);
    EXPECT_EQ(window->visible.bottom, 500);

    // The engine's scroll moves the view with it: the next paint keeps it.
    view->ScrollViewTo(POINT{0, 0});
    EXPECT_EQ(ScrollImageWindow(window, 30, 20), 1);
    EXPECT_EQ(view->GetDeviceScrollPosition(), CPoint(30, 20));
    EXPECT_EQ(GetScrollPos(view->m_hWnd, SB_HORZ), 30);
    view->InvalidateRect(nullptr, FALSE);
    ui_.PumpUntilIdle();
    EXPECT_EQ(window->visible.left, 30);
    EXPECT_EQ(window->visible.top, 20);
    EXPECT_EQ(WrongPixels(view, 30, 20), 0);

    // Zoomed out the origin comes back inside the smaller zoomed image.
    view->ScrollViewTo(POINT{600 - client.right, 500 - client.bottom});
    view->Core()->ZoomOut(); // 1:2 around the centre
    EXPECT_EQ(view->GetTotalSize(), CSize(300, 250));
    EXPECT_GE(window->visible.left, 0);
    EXPECT_LE(window->visible.left + window->clientRect.right, 300);
    EXPECT_LE(window->visible.top + window->clientRect.bottom, 250);
    EXPECT_EQ(view->GetDeviceScrollPosition(), CPoint(window->visible.left, window->visible.top));
}

TEST_F(OvImageMFCViewTest, ANewTypeOfImageShowsAllItsChannelsAgain)
{
    CVellunaMFCDoc* document = PatternDocument(200, 150);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    ImageWindowRecord* window = view->Core()->GetImageWindow();
    view->SendMessage(WM_COMMAND, 32938); // green alone
    EXPECT_EQ(window->viewMask & 0xFF, 2);
    EXPECT_EQ(view->Core()->CachedType(), kImageTypeRgb);
    // The picture turned into a grey one under the view.
    ImageDescriptorRecord* image = document->GetImage();
    image->type = kImageTypeGrey;
    image->depth = 8;
    view->Core()->RefreshGeometry();
    EXPECT_EQ(window->viewMask, kViewAllGrey);
    EXPECT_EQ(view->Core()->CachedType(), kImageTypeGrey);
    image->type = kImageTypeRgb;
    image->depth = 24;
    view->Core()->RefreshGeometry();
    EXPECT_EQ(window->viewMask, kViewAllRgb);
}

// The mask overlay is on for every window while View > Mask Overlay is
// checked: a picture that changes its type under it (a mode change, or the
// undo of one, tells the views so) shows all its new channels and still the
// overlay.
TEST_F(OvImageMFCViewTest, APictureOfANewTypeKeepsTheMaskOverlayTheMenuShows)
{
    const int flags = GetSelectionDisplayFlags();
    SetSelectionDisplayFlags(flags | kDisplayFlagOverlay);
    CVellunaMFCDoc* document = PatternDocument(200, 150);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    ImageWindowRecord* window = view->Core()->GetImageWindow();
    ASSERT_EQ(window->viewMask, kViewAllRgb | kViewMaskOverlay);
    ImageDescriptorRecord* image = document->GetImage();
    struct NewType {
        int16_t type;
        int16_t depth;
        uint16_t allChannels;
    };
    for (const NewType& t : {NewType{kImageTypeGrey, 8, kViewAllGrey}, NewType{kImageTypeRgb, 24, kViewAllRgb}}) {
        SCOPED_TRACE(t.depth);
        image->type = t.type;
        image->depth = t.depth;
        document->UpdateAllViews(LPARAM{0});
        EXPECT_EQ(view->Core()->CachedType(), t.type);
        EXPECT_EQ(window->viewMask, t.allChannels | kViewMaskOverlay);
        RecordingCmdUI overlay(kCmdToggleMaskOverlay);
        view->OnCmdMsg(overlay.m_nID, CN_UPDATE_COMMAND_UI, &overlay, nullptr);
        EXPECT_EQ(overlay.checked, 1);
    }
    // Without the overlay the new type's channels come alone, as before.
    SetSelectionDisplayFlags(flags & ~kDisplayFlagOverlay);
    image->type = kImageTypeGrey;
    image->depth = 8;
    document->UpdateAllViews(LPARAM{0});
    EXPECT_EQ(window->viewMask, kViewAllGrey);
    image->type = kImageTypeRgb;
    image->depth = 24;
    document->UpdateAllViews(LPARAM{0});
    EXPECT_EQ(window->viewMask, kViewAllRgb);
    SetSelectionDisplayFlags(flags);
}

// ---- Titles, zoom and commands -------------------------------------------------------------------

TEST_F(OvImageMFCViewTest, TitlesShowTheZoomAndTheProductsViewTheModifiedMark)
{
    CVellunaMFCDoc* document = PatternDocument(300, 200);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    const std::string name = document->GetName().Text();
    view->Core()->OnIdle(0);
    EXPECT_EQ(std::string(document->GetTitle()), name + "  100%");
    view->Core()->ZoomOut();
    EXPECT_EQ(std::string(document->GetTitle()), name + "  50%");
    document->SetModified(1);
    EXPECT_EQ(std::string(document->GetTitle()), name + "  50%");
    view->Core()->OnIdle(0);
    EXPECT_EQ(std::string(document->GetTitle()), name + "*  50%");
    EXPECT_EQ(view->RememberedModified(), 1);

    // The plain scrolling view: the zoom only when it is not 1:1.
    CVellunaMFCDoc* plain = PatternDocument(300, 200);
    OvImageMFCView* other = OpenView<OvImageMFCView>(plain);
    ASSERT_NE(other, nullptr);
    const std::string plainName = plain->GetName().Text();
    other->Core()->ZoomOut();
    EXPECT_EQ(std::string(plain->GetTitle()), plainName + " (50%)");
    other->Core()->ActualPixels();
    EXPECT_EQ(std::string(plain->GetTitle()), plainName);
}

// A picture saved under a new name (Save As of an unchanged picture, or
// the name put back after Save Selection As) keeps its zoom in the title.
TEST_F(OvImageMFCViewTest, ANewFileNameKeepsTheZoomInTheTitle)
{
    CVellunaMFCDoc* document = PatternDocument(300, 200);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    view->Core()->ZoomOut();
    view->Core()->OnIdle(0);
    const std::string file = temp_.Write("renamed.pcx", "written by the save");
    ImageEntry written(file.c_str());
    document->AdoptSavedFile(&written, 2, 0);
    view->Core()->OnIdle(0);
    EXPECT_EQ(std::string(document->GetTitle()), "renamed.pcx  50%");

    document->SetFilePath(FilePath(temp_.Path("other.tif").c_str()));
    document->OnPathChanged();
    EXPECT_EQ(std::string(document->GetTitle()), "other.tif  50%");
}

TEST_F(OvImageMFCViewTest, SnapsToTheProductsPresets)
{
    CVellunaMFCView view;
    struct Snap {
        int16_t n, d, toN, toD;
    };
    const Snap snaps[] = {{5, 2, 2, 1}, {1, 64, 1, 32}, {1, 1, 1, 1}, {20, 1, 16, 1}, {3, 4, 1, 2}, {9, 1, 8, 1}};
    for (const Snap& s : snaps) {
        int16_t n = s.n, d = s.d;
        view.SnapZoomToPreset(n, d);
        EXPECT_EQ(n, s.toN) << s.n << ":" << s.d;
        EXPECT_EQ(d, s.toD) << s.n << ":" << s.d;
    }
    // The plain view leaves the ratio alone.
    OvImageMFCView plain;
    int16_t n = 5, d = 2;
    plain.SnapZoomToPreset(n, d);
    EXPECT_EQ(n, 5);
}

TEST_F(OvImageMFCViewTest, CommandsGoThroughTheViewsMapAndPresetsFollowTheScrollSizes)
{
    CVellunaMFCDoc* document = PatternDocument(300, 200);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    ImageWindowRecord* window = view->Core()->GetImageWindow();

    view->SendMessage(WM_COMMAND, kCmdZoomPresets[8]); // 3:1
    EXPECT_EQ(window->zoomNumerator, 3);
    EXPECT_EQ(view->GetTotalSize(), CSize(900, 600));
    RecordingCmdUI preset(kCmdZoomPresets[8]);
    view->OnCmdMsg(preset.m_nID, CN_UPDATE_COMMAND_UI, &preset, nullptr);
    EXPECT_EQ(preset.checked, 1);

    view->SendMessage(WM_COMMAND, kCmdViewActualSize);
    EXPECT_EQ(window->zoomNumerator, 1);
    EXPECT_EQ(view->GetTotalSize(), CSize(300, 200));

    view->SendMessage(WM_COMMAND, 32937); // red alone
    EXPECT_EQ(window->viewMask & 0xFF, 1);
    RecordingCmdUI red(32937), all(32936);
    view->OnCmdMsg(red.m_nID, CN_UPDATE_COMMAND_UI, &red, nullptr);
    view->OnCmdMsg(all.m_nID, CN_UPDATE_COMMAND_UI, &all, nullptr);
    EXPECT_EQ(red.checked, 1);
    EXPECT_EQ(all.checked, 0);
    EXPECT_EQ(all.enabled, TRUE);

    // The overlay colour update leaves the enabled state as it is.
    RecordingCmdUI green(kCmdOverlayRed + 1);
    view->OnCmdMsg(green.m_nID, CN_UPDATE_COMMAND_UI, &green, nullptr);
    EXPECT_EQ(green.enableCalls, 0);
    EXPECT_EQ(green.checked, 0);

    view->SendMessage(WM_COMMAND, kCmdSelectZoomOutTool);
    EXPECT_EQ(GetImageMouseMode(), 27);
}

TEST_F(OvImageMFCViewTest, NewWindowIsDisabledFromTheFiftiethImageWindow)
{
    CVellunaMFCDoc* document = PatternDocument(100, 80);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    std::vector<ImageWindowRecord*> extra;
    while (CountImageWindows() < 49)
        extra.push_back(AllocateImageWindowRecord());
    RecordingCmdUI below(ID_WINDOW_NEW);
    view->OnCmdMsg(ID_WINDOW_NEW, CN_UPDATE_COMMAND_UI, &below, nullptr);
    EXPECT_EQ(below.enabled, TRUE);
    extra.push_back(AllocateImageWindowRecord());
    RecordingCmdUI at(ID_WINDOW_NEW);
    view->OnCmdMsg(ID_WINDOW_NEW, CN_UPDATE_COMMAND_UI, &at, nullptr);
    EXPECT_EQ(at.enabled, FALSE);
    for (ImageWindowRecord* record : extra)
        FreeImageWindowRecord(record);
}

TEST_F(OvImageMFCViewTest, ImageWindowLimitLeavesOutTheDocumentsOwnNewView)
{
    // The framework makes a document's frame and view, whose window record
    // is then counted, before the document adopts its image: the limit
    // counts the windows of the other pictures.
    struct LimitCase {
        int others;
        bool newAccepted;
        bool openAccepted;
    };
    for (const LimitCase& c : {LimitCase{99, true, true}, LimitCase{100, false, true}, LimitCase{101, false, false}}) {
        SCOPED_TRACE(c.others);
        std::vector<ImageWindowRecord*> others;
        for (int i = 0; i < c.others; ++i)
            others.push_back(AllocateImageWindowRecord());
        app_->boxes.clear();
        app_->answers = {IDOK, IDOK};
        auto adopts = [&](bool asNew) {
            CVellunaMFCDoc* document = Keep(new CVellunaMFCDoc);
            auto* frame = new CMDIChildWnd;
            CCreateContext context;
            context.m_pNewViewClass = RUNTIME_CLASS(CVellunaMFCView);
            context.m_pCurrentDoc = document;
            if (!frame->Create(nullptr, "Image", WS_CHILD | WS_OVERLAPPEDWINDOW, CRect(0, 0, 240, 200), mainWindow_,
                               &context)) {
                ADD_FAILURE() << "no frame";
                return false;
            }
            frames_.push_back(frame);
            EXPECT_EQ(CountImageWindows(), c.others + 1);
            EXPECT_EQ(document->CountOwnImageWindows(), 1);
            int adopted = 0;
            if (asNew) {
                SetPendingNewImage(MakeImage(24, 3, 16, 12, 90));
                adopted = document->OnNewDocument();
            } else {
                SetPendingJournalDocument(JournalDocument::ConstructFromImage(MakeImage(24, 3, 4, 4, 0), false));
                adopted = document->ImageDocumentData::OnOpenDocument(FilePath(""));
            }
            ReleasePendingDocumentState();
            CloseFrame(frame);
            return adopted != 0;
        };
        EXPECT_EQ(adopts(true), c.newAccepted);
        EXPECT_EQ(adopts(false), c.openAccepted);
        const size_t refusals = (c.newAccepted ? 0 : 1) + (c.openAccepted ? 0 : 1);
        ASSERT_EQ(app_->boxes.size(), refusals);
        for (const auto& box : app_->boxes)
            EXPECT_EQ(box.text, ResourceString(10004));
        for (ImageWindowRecord* record : others)
            FreeImageWindowRecord(record);
    }
}

TEST_F(OvImageMFCViewTest, NoViewIsMadeWhenNoWindowRecordIsLeft)
{
    CVellunaMFCDoc* document = PatternDocument(100, 80);
    std::vector<ImageWindowRecord*> all;
    while (ImageWindowRecord* record = AllocateImageWindowRecord())
        all.push_back(record);
    EXPECT_EQ(CountImageWindows(), kImageWindowLimit);
    EXPECT_EQ(OpenView<CVellunaMFCView>(document), nullptr);
    EXPECT_TRUE(document->Views().empty());
    EXPECT_EQ(CountImageWindows(), kImageWindowLimit);
    for (ImageWindowRecord* record : all)
        FreeImageWindowRecord(record);
    // With a record free again the view is made.
    EXPECT_NE(OpenView<CVellunaMFCView>(document), nullptr);
}

// ---- In place in a container ------------------------------------------------------------------

TEST_F(OvImageMFCViewTest, InPlaceTheContainersZoomDecidesAndAWidthOfZeroKeepsARatio)
{
    CVellunaMFCDoc* document = PatternDocument(300, 200);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    ImageWindowRecord* window = view->Core()->GetImageWindow();
    CWnd* frame = view->GetParentFrame();
    document->m_bInPlaceActive = TRUE;

    struct Zoom {
        LONG width;
        int n, d;
        bool oneToOne;
    };
    const Zoom zooms[] = {{150, 150, 300, false}, {0, 1, 300, false}, {600, 1, 1, true}};
    int grow = 0;
    for (const Zoom& z : zooms) {
        document->m_zoomNumerator = SIZE{z.width, z.width};
        document->m_zoomDenominator = SIZE{300, 200};
        frame->SetWindowPos(nullptr, 0, 0, 240 + (grow += 10), 200, SWP_NOMOVE | SWP_NOZORDER);
        ui_.PumpUntilIdle();
        EXPECT_EQ(window->zoomNumerator, z.n) << z.width;
        EXPECT_EQ(window->zoomDenominator, z.d) << z.width;
        // The zoomed image fills the display area.
        EXPECT_EQ(window->zoomedWidth, z.oneToOne ? 300 : window->clientRect.right) << z.width;
        EXPECT_EQ(window->zoomedHeight, z.oneToOne ? 200 : window->clientRect.bottom) << z.width;
    }
    document->m_bInPlaceActive = FALSE;
}

TEST_F(OvImageMFCViewTest, OutsideRectanglesAddTheNeededBarsExceptInPlace)
{
    CVellunaMFCDoc* document = PatternDocument(300, 200);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    const int barHeight = GetSystemMetrics(SM_CYHSCROLL);
    auto outside = [&](LONG width, LONG height, UINT type) {
        RECT rect{0, 0, width, height};
        view->CalcWindowRect(&rect, type);
        return CSize(rect.right - rect.left, rect.bottom - rect.top);
    };
    // The borders alone: what a plain window of the view's styles adds.
    const CSize borders = outside(100, 100, CWnd::adjustBorder) - CSize(100, 100);
    EXPECT_GE(borders.cx, 0);

    struct Case {
        LONG width, height;
        bool vertical, horizontal;
    };
    const Case cases[] = {{100, 100, true, true}, {300, 100, true, false}, {100, 200, false, true}, {400, 300, false, false}};
    for (const Case& c : cases) {
        const CSize size = outside(c.width, c.height, CWnd::adjustOutside);
        EXPECT_EQ(size.cx, c.width + borders.cx + (c.vertical ? bar : 0)) << c.width << "x" << c.height;
        EXPECT_EQ(size.cy, c.height + borders.cy + (c.horizontal ? barHeight : 0)) << c.width << "x" << c.height;
    }
    // In place the container's rectangle holds the bars.
    document->m_bInPlaceActive = TRUE;
    EXPECT_EQ(outside(100, 100, CWnd::adjustOutside), CSize(100, 100) + borders);
    document->m_bInPlaceActive = FALSE;
}

TEST_F(OvImageMFCViewTest, AContextMenuOpensItsFirstPopupAtTheViewPoint)
{
    CVellunaMFCDoc* document = PatternDocument(80, 60);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    POINT expected{30, 40};
    view->ClientToScreen(&expected);
    int shown = 0;
    RECT popup{};
    ui_.SetResponder([&](HWND modal) {
        ++shown;
        GetWindowRect(modal, &popup);
        ui_.Press(VK_ESCAPE);
        return true;
    });
    // The image windows' menu: its first pop-up is tracked.
    view->Core()->ShowContextMenu(MAKELONG(30, 40), 3);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(popup.left, expected.x);
    EXPECT_EQ(popup.top, expected.y);
    // A menu the resource library lacks shows nothing.
    view->Core()->ShowContextMenu(MAKELONG(30, 40), 9999);
    EXPECT_EQ(shown, 1);
    ui_.SetResponder(nullptr);
}

// ---- Printing -------------------------------------------------------------------------------

TEST_F(OvImageMFCViewTest, PrintPreparationAsksForThePrinterAndACancelStopsIt)
{
    CVellunaMFCDoc* document = PatternDocument(40, 30);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    for (const bool accept : {true, false}) {
        CPrintInfo info;
        int asked = 0;
        ui_.SetResponder([&](HWND) {
            ++asked;
            ui_.Press(accept ? VK_RETURN : VK_ESCAPE);
            return true;
        });
        EXPECT_EQ(view->OnPreparePrinting(&info), accept ? TRUE : FALSE);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(info.m_pPD->GetPrinterDC() != nullptr, accept);
        // The job's start and end change nothing the view shows.
        CDC* dc = view->GetDC();
        view->OnBeginPrinting(dc, &info);
        view->OnEndPrinting(dc, &info);
        view->ReleaseDC(dc);
        ui_.SetResponder(nullptr);
    }
    // Direct printing takes the default printer without a dialog.
    CPrintInfo direct;
    direct.m_bDirect = TRUE;
    bool asked = false;
    ui_.SetResponder([&](HWND) {
        asked = true;
        return false;
    });
    EXPECT_TRUE(view->OnPreparePrinting(&direct));
    EXPECT_FALSE(asked);
    EXPECT_NE(direct.m_pPD->GetPrinterDC(), nullptr);
    ui_.SetResponder(nullptr);
}

// ---- Image frames -----------------------------------------------------------------------------

// A frame sized to its picture shows all of it, the first column and row
// too; a picture larger than the frame even at 1:8 fills the view from its
// first column; and when a quarter turn makes the picture overflow one way,
// the view takes the frame's whole area so its scroll bars run along the
// frame's edges.
TEST_F(OvImageMFCViewTest, ImageFramesShowThePictureFromItsFirstColumnAndScrollAlongTheirEdges)
{
    CVellunaMFCDoc* small = PatternDocument(40, 30);
    auto* frame = OpenFrame<OvImageFrameWnd, CVellunaMFCView>(small, CRect(0, 0, 300, 200));
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<CVellunaMFCView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    Blacken(view);
    view->Core()->GetImageWindow()->pendingRedraw = 0;
    view->OnDraw(nullptr);
    EXPECT_EQ(Client(view).right, 40);
    EXPECT_EQ(Client(view).bottom, 30);
    EXPECT_EQ(WrongPixels(view, 0, 0), 0);

    // Red in the first 16 columns: at 1:8 the view's first two columns.
    CVellunaMFCDoc* large = Keep(OpenPreparedDocument(
        MakePatternImage(2600, 1400, [](int x, int, int c) { return static_cast<uint8_t>(x < 16 && c != 0 ? 0 : 255); })));
    auto* largeFrame = OpenFrame<OvImageFrameWnd, CVellunaMFCView>(large, CRect(0, 0, 300, 200));
    ASSERT_NE(largeFrame, nullptr);
    auto* largeView = dynamic_cast<CVellunaMFCView*>(largeFrame->GetActiveView());
    ASSERT_EQ(largeView->Core()->GetImageWindow()->zoomDenominator, 8);
    for (int y : {0, 10, 60})
        for (int x : {0, 1}) {
            EXPECT_EQ(PixelOf(largeView, x, y), RGB(255, 0, 0)) << x << "," << y;
            EXPECT_EQ(PixelOf(largeView, x + 2, y), RGB(255, 255, 255)) << x << "," << y;
        }

    // 400 x 300 at 1:2 turned a quarter: 150 wide and 200 tall in a frame
    // sized for 200 x 150.
    CVellunaMFCDoc* wide = PatternDocument(400, 300);
    auto* wideFrame = OpenFrame<OvImageFrameWnd, CVellunaMFCView>(wide, CRect(0, 0, 300, 200));
    ASSERT_NE(wideFrame, nullptr);
    auto* wideView = dynamic_cast<CVellunaMFCView*>(wideFrame->GetActiveView());
    ImageWindowRecord* window = wideView->Core()->GetImageWindow();
    ASSERT_EQ(window->zoomDenominator, 2);
    RECT frameClient{};
    wideFrame->GetClientRect(&frameClient);
    wideView->SendMessage(WM_COMMAND, 32890);
    ui_.PumpUntilIdle();
    ASSERT_EQ(wide->GetImage()->width, 300);
    ASSERT_EQ(window->zoomedHeight, 200);
    RECT placed{};
    ::GetWindowRect(wideView->m_hWnd, &placed);
    ::MapWindowPoints(nullptr, wideFrame->m_hWnd, reinterpret_cast<POINT*>(&placed), 2);
    // The view with its edges spans the frame's client area from side to side.
    EXPECT_LE(placed.left, 0);
    EXPECT_GE(placed.right, frameClient.right);
    EXPECT_TRUE(::GetWindowLong(wideView->m_hWnd, GWL_STYLE) & WS_VSCROLL);
}

// ---- Commands that change pixels ----------------------------------------------------------------

// Every command that changes the picture's pixels marks the document
// changed: the title gets its "*", Save is enabled, and closing asks
// whether to save; the change can be undone.
TEST_F(OvImageMFCViewTest, CommandsThatChangePixelsMarkTheDocumentChanged)
{
    struct Case {
        const char* name;
        UINT id;
        bool startGrey; // run on a grey picture
    };
    const Case cases[] = {
        {"greyscale", 32895, false},      {"grey levels", 32896, false},  {"black and white", 32897, false},
        {"diffused bilevel", 33151, false}, {"web palette", 32894, false}, {"own palette", 32893, false},
        {"RGB levels", 32892, false},     {"RGB colour", 32891, true},    {"remove moire", 32835, false},
        {"quarter turn", 32890, false},   {"half turn", 32888, false},
    };
    // Rough and flat areas, so that the moire removal finds work.
    const auto pattern = [](int x, int y, int c) {
        return static_cast<uint8_t>(x < 30 ? (x + y) % 3 * 2 + 100 + c * 40 : ViewPattern(x, y, c));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVellunaMFCDoc* document = Keep(OpenPreparedDocument(MakePatternImage(60, 40, pattern)));
        ImageDescriptorRecord* image = document->GetImage();
        if (c.startGrey) {
            ASSERT_EQ(ConvertImageMode(nullptr, image, kConvertToGrey), 0);
        }
        CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
        ASSERT_NE(view, nullptr);
        image->changed = 0;
        const std::string name = document->GetName().Text();
        view->Core()->OnIdle(0);
        ASSERT_EQ(std::string(document->GetTitle()).find('*'), std::string::npos);
        const int16_t before = image->planes[0].tmmImage;

        view->SendMessage(WM_COMMAND, c.id);
        ui_.PumpUntilIdle();
        EXPECT_NE(image->planes[0].tmmImage, before); // a new version holds the change
        EXPECT_TRUE(CanUndo(image));
        EXPECT_EQ(document->ImageDocumentData::IsModified(), 1);
        view->Core()->OnIdle(0);
        EXPECT_EQ(std::string(document->GetTitle()).rfind(name + "*", 0), 0u) << document->GetTitle();
        RecordingCmdUI save(ID_FILE_SAVE);
        document->OnCmdMsg(ID_FILE_SAVE, CN_UPDATE_COMMAND_UI, &save, nullptr);
        EXPECT_EQ(save.enabled, TRUE);
        app_->answers = {IDCANCEL};
        EXPECT_FALSE(document->SaveModified());
        ASSERT_EQ(app_->boxes.size(), 1u);
        EXPECT_NE(app_->boxes[0].text.find(name), std::string::npos);
        app_->boxes.clear();
        image->changed = 0; // let the document go quietly
    }
}

// An indexed picture made RGB again shows its palette's colours, not greys.
TEST_F(OvImageMFCViewTest, AnIndexedPictureTurnedRgbKeepsItsColours)
{
    for (UINT indexed : {32894u, 32893u}) {
        SCOPED_TRACE(indexed);
        CVellunaMFCDoc* document = PatternDocument(64, 48);
        ImageDescriptorRecord* image = document->GetImage();
        CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
        ASSERT_NE(view, nullptr);
        view->SendMessage(WM_COMMAND, indexed);
        ui_.PumpUntilIdle();
        ASSERT_EQ(image->type, kImageTypeIndexed);
        std::vector<uint8_t> named;
        for (uint8_t index : Pixels(image->planes[0], 0x01))
            named.insert(named.end(), image->palette.entries[index], image->palette.entries[index] + 3);
        const size_t at = (20 * 64 + 10) * 3;
        EXPECT_EQ(PixelOf(view, 10, 20), RGB(named[at], named[at + 1], named[at + 2]));
        view->SendMessage(WM_COMMAND, 32891);
        ui_.PumpUntilIdle();
        ASSERT_EQ(image->type, kImageTypeRgb);
        EXPECT_EQ(Pixels(image->planes[0], 0x07), named);
        // And the window shows them.
        EXPECT_EQ(PixelOf(view, 10, 20), RGB(named[at], named[at + 1], named[at + 2]));
        image->changed = 0;
    }
}

// Text still in the edit box when its picture is asked about, or when its
// window goes, is stored: the question comes, nothing typed is lost, and
// the main window gets its shortcuts back.
TEST_F(OvImageMFCViewTest, TextStillBeingTypedIsStoredBeforeTheCloseQuestionAndWhenItsWindowGoes)
{
    CVellunaMFCDoc* document = PatternDocument(120, 90);
    ImageDescriptorRecord* image = document->GetImage();
    CMDIChildWnd* first = OpenFrame<CMDIChildWnd, CVellunaMFCView>(document, CRect(0, 0, 240, 200));
    CMDIChildWnd* second = OpenFrame<CMDIChildWnd, CVellunaMFCView>(document, CRect(250, 0, 490, 200));
    ASSERT_TRUE(first != nullptr && second != nullptr);
    vl::platform::RegisterControlClasses(); // the box's edit controls
    const HACCEL shortcuts = main_->m_hAccelTable;
    auto openBoxOn = [&](CMDIChildWnd* frame, const char* text) {
        ImageWindowRecord* window = dynamic_cast<CVellunaMFCView*>(frame->GetActiveView())->Core()->GetImageWindow();
        textlayer::BeginTextEdit(window, ShortRect(10, 10, 110, 50), ShortRect(10, 10, 110, 50), nullptr);
        ASSERT_EQ(textlayer::TextEditWindow(), window);
        ASSERT_NE(main_->m_hAccelTable, shortcuts);
        ::SetWindowText(textlayer::ActiveEditControl(), text);
    };
    image->changed = 0;

    openBoxOn(second, "Typed");
    app_->answers = {IDCANCEL};
    EXPECT_FALSE(document->SaveModified());
    EXPECT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(textlayer::IsTextEditOpen(nullptr), 0);
    EXPECT_EQ(main_->m_hAccelTable, shortcuts);
    EXPECT_EQ(StoredTexts(image), std::vector<std::string>({"Typed"}));

    // One of the picture's two windows closes with a box open on it (for
    // a new object: the stored one is deselected first, as a press does).
    ASSERT_TRUE(DeselectTextObjects(image));
    openBoxOn(first, "More");
    std::erase(frames_, first);
    first->DestroyWindow();
    ui_.PumpUntilIdle();
    EXPECT_EQ(textlayer::IsTextEditOpen(nullptr), 0);
    EXPECT_EQ(main_->m_hAccelTable, shortcuts);
    EXPECT_EQ(StoredTexts(image), std::vector<std::string>({"Typed", "More"}));
    textlayer::ReleaseClosedEditBoxes();
    DeleteAllTextObjects(image);
    image->changed = 0;
}

// Undo and Redo from the menu while text is being typed take the text
// first, as a press elsewhere would: Undo then takes back the typing, and
// the picture's other text objects stay what they were. Typed text must
// not go into an object that the step brought back selected.
TEST_F(OvImageMFCViewTest, UndoWhileTypingTakesBackTheTypingAndNoOtherObject)
{
    CVellunaMFCDoc* document = PatternDocument(120, 90);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    vl::platform::RegisterControlClasses();
    ImageWindowRecord* window = view->Core()->GetImageWindow();
    ImageDescriptorRecord* image = document->GetImage();
    SetImageCommandRunner(RunImageCommand); // the menu's Undo and Redo run for real
    auto type = [&](const char* text, int top) {
        const ShortRect box(10, static_cast<int16_t>(top), 110, static_cast<int16_t>(top + 30));
        textlayer::SetEditCommitFlag(0);
        textlayer::BeginTextEdit(window, box, box, nullptr);
        ASSERT_EQ(textlayer::TextEditWindow(), window);
        ::SetWindowText(textlayer::ActiveEditControl(), text);
    };
    auto command = [&](UINT id) {
        view->SendMessage(WM_COMMAND, id);
        ui_.PumpUntilIdle();
    };
    type("Kept", 5);
    textlayer::CommitTextEdit(window);
    ASSERT_TRUE(DeselectTextObjects(image));
    type("Gone", 40);
    textlayer::CommitTextEdit(window);
    // A step deletes the selected "Gone", as Clear does: undoing it brings
    // "Gone" back selected.
    ASSERT_EQ(SaveUndoSnapshot(image), 0);
    {
        std::vector<uint8_t> block(8836);
        ASSERT_TRUE(CopyTextLayerOut(image, block.data()));
        block[0] = 1;
        block[2] = block[3] = 0xFF;
        ASSERT_TRUE(CopyTextLayerIn(image, block.data()));
    }
    ASSERT_EQ(StoredTexts(image), std::vector<std::string>({"Kept"}));

    type("Typed", 40);
    command(ID_EDIT_UNDO);
    EXPECT_EQ(textlayer::IsTextEditOpen(nullptr), 0);
    EXPECT_EQ(StoredTexts(image), std::vector<std::string>({"Kept"}));
    command(ID_EDIT_UNDO);
    EXPECT_EQ(StoredTexts(image), std::vector<std::string>({"Kept", "Gone"}));
    command(ID_EDIT_REDO);
    command(ID_EDIT_REDO);
    EXPECT_EQ(StoredTexts(image), std::vector<std::string>({"Kept", "Typed"}));

    // Redo while typing after an Undo: the typing becomes the newest step,
    // which ends the steps to redo, as any change does.
    command(ID_EDIT_UNDO);
    ASSERT_EQ(StoredTexts(image), std::vector<std::string>({"Kept"}));
    ASSERT_TRUE(DeselectTextObjects(image));
    type("More", 60);
    command(ID_EDIT_REDO);
    EXPECT_EQ(textlayer::IsTextEditOpen(nullptr), 0);
    EXPECT_EQ(StoredTexts(image), std::vector<std::string>({"Kept", "More"}));
    EXPECT_FALSE(CanRedo(image));

    textlayer::ReleaseClosedEditBoxes();
    DeleteAllTextObjects(image);
    image->changed = 0;
}

// The turns, the mirrors and the crop store text still being typed first,
// so that it goes with the picture like the text already there; left open,
// the box would put its text back where it stood before.
TEST_F(OvImageMFCViewTest, TurnsMirrorsAndCropTakeTheTextBeingTypedAlongWithTheOtherText)
{
    constexpr UINT kCrop = 0;
    for (const UINT id : {kCommandTurnHalf, kCommandTurnLeft, kCommandTurnRight, kCommandLayerA, kCrop}) {
        SCOPED_TRACE(id);
        CVellunaMFCDoc* document = PatternDocument(120, 90);
        CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
        ASSERT_NE(view, nullptr);
        vl::platform::RegisterControlClasses();
        ImageWindowRecord* window = view->Core()->GetImageWindow();
        ImageDescriptorRecord* image = document->GetImage();
        // Each object's text and box (left, top, right, bottom).
        auto objects = [image] {
            std::vector<uint8_t> block(8836);
            std::vector<std::pair<std::string, std::vector<int>>> out;
            if (CopyTextLayerOut(image, block.data()))
                for (int i = 0; i < (block[0] | block[1] << 8); ++i) {
                    const uint8_t* object = &block[4 + 1104 * i];
                    std::vector<int> box;
                    for (int k = 0; k < 4; ++k)
                        box.push_back(static_cast<int16_t>(object[584 + 2 * k] | object[585 + 2 * k] << 8));
                    out.emplace_back(reinterpret_cast<const char*>(object + 592), box);
                }
            return out;
        };
        const ShortRect box(5, 40, 95, 70);
        textlayer::SetEditCommitFlag(0);
        textlayer::BeginTextEdit(window, box, box, nullptr);
        ::SetWindowText(textlayer::ActiveEditControl(), "Stored");
        textlayer::CommitTextEdit(window);
        ASSERT_TRUE(DeselectTextObjects(image));
        textlayer::BeginTextEdit(window, box, box, nullptr);
        ::SetWindowText(textlayer::ActiveEditControl(), "Typed");

        if (id == kCrop) {
            SelectBaseRect(image, ShortRect(0, 20, 120, 90)); // both boxes inside
            SetImageCommandRunner(RunImageCommand);
            ASSERT_EQ(ExecuteImageCommand(window, kCommandCrop), 0);
            ASSERT_EQ(image->height, 70);
        } else {
            view->SendMessage(WM_COMMAND, id);
        }
        ui_.PumpUntilIdle();
        EXPECT_EQ(textlayer::IsTextEditOpen(nullptr), 0);
        const auto after = objects();
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after[0].first, "Stored");
        EXPECT_EQ(after[1].first, "Typed");
        EXPECT_EQ(after[1].second, after[0].second) << "both boxes turned alike";
        // The mirror goes through the engine's dispatch, which this fixture
        // leaves out: there only the storing of the typed text is seen.
        if (id != kCommandLayerA) {
            EXPECT_NE(after[0].second, (std::vector<int>{5, 40, 95, 70})) << "the boxes went with the picture";
        }

        textlayer::ReleaseClosedEditBoxes();
        DeleteAllTextObjects(image);
        image->changed = 0;
    }
}

// Save stores the text still being typed first, so that the file takes it.
int g_textObjectsAtSave = -1;
int16_t CountTextObjectsAtSave(ImageDescriptorRecord* image, int16_t, int, MediaFile*)
{
    std::vector<uint8_t> block(8836);
    g_textObjectsAtSave = CopyTextLayerOut(image, block.data()) ? (block[0] | block[1] << 8) : 0;
    return kStatusAlreadyReported;
}

TEST_F(OvImageMFCViewTest, SaveTakesTheTextStillBeingTyped)
{
    CVellunaMFCDoc* document = PatternDocument(120, 90);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    vl::platform::RegisterControlClasses();
    ImageWindowRecord* window = view->Core()->GetImageWindow();
    const FileFormatCalls saved = GetFileFormatCalls();
    FileFormatCalls calls = saved;
    calls.saveImageAsDialog = CountTextObjectsAtSave;
    SetFileFormatCalls(&calls);
    for (const bool saveAs : {false, true}) {
        SCOPED_TRACE(saveAs);
        g_textObjectsAtSave = -1;
        DeleteAllTextObjects(document->GetImage());
        textlayer::BeginTextEdit(window, ShortRect(10, 10, 110, 50), ShortRect(10, 10, 110, 50), nullptr);
        ASSERT_EQ(textlayer::TextEditWindow(), window);
        ::SetWindowText(textlayer::ActiveEditControl(), "Saved");
        if (saveAs)
            document->FileSaveAs();
        else
            document->FileSave();
        EXPECT_EQ(g_textObjectsAtSave, 1);
        EXPECT_EQ(textlayer::IsTextEditOpen(nullptr), 0);
    }
    SetFileFormatCalls(&saved);
    textlayer::ReleaseClosedEditBoxes();
    DeleteAllTextObjects(document->GetImage());
    document->GetImage()->changed = 0;
}

// Print takes the text still being typed too: it prints over the picture
// like the text already stored.
int g_textObjectsAtPrint = -1;
int PrepareAnyPrint(PrintRequest*, int, const void*, ImageDescriptorRecord*, int) { return 1; }
int16_t CountTextObjectsAtPrint(ImageDescriptorRecord* image, int)
{
    std::vector<uint8_t> block(8836);
    g_textObjectsAtPrint = CopyTextLayerOut(image, block.data()) ? (block[0] | block[1] << 8) : 0;
    return 1;
}
void EndAnyPrint(int) {}

TEST_F(OvImageMFCViewTest, PrintTakesTheTextStillBeingTyped)
{
    CVellunaMFCDoc* document = PatternDocument(120, 90);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    vl::platform::RegisterControlClasses();
    ImageWindowRecord* window = view->Core()->GetImageWindow();
    PrintingCalls calls;
    calls.preparePrintLayout = PrepareAnyPrint;
    calls.printImage = CountTextObjectsAtPrint;
    calls.endPrintJob = EndAnyPrint;
    SetPrintingCalls(&calls);
    DeleteAllTextObjects(document->GetImage());
    textlayer::BeginTextEdit(window, ShortRect(10, 10, 110, 50), ShortRect(10, 10, 110, 50), nullptr);
    ASSERT_EQ(textlayer::TextEditWindow(), window);
    ::SetWindowText(textlayer::ActiveEditControl(), "Printed");
    PrintImageDocument(*document, 0, nullptr);
    EXPECT_EQ(g_textObjectsAtPrint, 1);
    EXPECT_EQ(textlayer::IsTextEditOpen(nullptr), 0);
    SetPrintingCalls(nullptr);
    textlayer::ReleaseClosedEditBoxes();
    DeleteAllTextObjects(document->GetImage());
    document->GetImage()->changed = 0;
}

// Mail takes the text still being typed too: stored, it makes the picture
// changed, so the question to save comes before the file is sent.
int g_mailedDocuments = 0;
int CountMailedDocuments(MediaFile* const*, int count)
{
    g_mailedDocuments += count;
    return 0;
}

TEST_F(OvImageMFCViewTest, MailTakesTheTextStillBeingTypedAndAsksToSaveIt)
{
    CVellunaMFCDoc* document = PatternDocument(120, 90);
    CVellunaMFCView* view = OpenView<CVellunaMFCView>(document);
    ASSERT_NE(view, nullptr);
    vl::platform::RegisterControlClasses();
    ImageWindowRecord* window = view->Core()->GetImageWindow();
    PrintingCalls calls;
    calls.sendDocumentsByMail = CountMailedDocuments;
    SetPrintingCalls(&calls);
    g_mailedDocuments = 0;
    DeleteAllTextObjects(document->GetImage());
    document->GetImage()->changed = 0;
    textlayer::BeginTextEdit(window, ShortRect(10, 10, 110, 50), ShortRect(10, 10, 110, 50), nullptr);
    ASSERT_EQ(textlayer::TextEditWindow(), window);
    ::SetWindowText(textlayer::ActiveEditControl(), "Mailed");
    app_->boxes.clear();
    app_->answers = {IDCANCEL};
    EXPECT_TRUE(document->OnCmdMsg(32992 /* File Send */, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(textlayer::IsTextEditOpen(nullptr), 0);
    std::vector<uint8_t> block(8836);
    ASSERT_TRUE(CopyTextLayerOut(document->GetImage(), block.data()));
    EXPECT_EQ(block[0] | block[1] << 8, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(&block[4 + 592]), "Mailed");
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, ResourceString(kStringSaveBeforeMail));
    // Cancelled: nothing goes out.
    EXPECT_EQ(g_mailedDocuments, 0);
    SetPrintingCalls(nullptr);
    textlayer::ReleaseClosedEditBoxes();
    DeleteAllTextObjects(document->GetImage());
    document->GetImage()->changed = 0;
}

} // namespace
