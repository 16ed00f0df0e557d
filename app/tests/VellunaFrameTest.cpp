// The product's main frame: the side panel in place of the tool bar, the
// hidden three-pane status bar, the MDI client on its backdrop, the least
// window size, full screen, the product commands and the engine palette on
// an 8-bit screen.
#include "app/VellunaFrame.h"

#include "app/ImagingAppBase.h"
#include "app/StatusTexts.h"
#include "app/VellunaStatusBar.h"
#include "app/tests/FrameTestSupport.h"
#include "imagedoc/ImageViewCore.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/UndoStore.h"
#include "tools/TextEditBox.h"
#include "tools/TextLayer.h"
#include "model/DocumentTemplates.h"
#include "panel/VellunaRemoteControl.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/View.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Input.h"
#include "services/DibResources.h"
#include "services/ResourceBitmapSize.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

using vl::test::FrameTest;
using vl::test::RecordedCmdUI;

RECT ChildRect(HWND parent, HWND child)
{
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class VellunaFrameTest : public FrameTest {
protected:
    CVellunaFrame* OpenProduct(int show = SW_SHOW) { return Open(new CVellunaFrame(), show); }
};

TEST_F(VellunaFrameTest, PanelAtTheRightHiddenStatusBarAndAPlainMdiClient)
{
    // The product's application makes this frame.
    auto* frame = DynamicDowncast<CVellunaFrame>(app_->CreateMainFrame());
    ASSERT_NE(frame, nullptr);
    app_->m_pMainWnd = frame;
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    ui_.PumpUntilIdle();

    // The side panel instead of a tool bar, given to the application.
    EXPECT_EQ(frame->GetToolBar(), nullptr);
    CVellunaRemoteControl* panel = frame->GetSidePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(app_->GetControlPanel(), panel);
    EXPECT_EQ(frame->GetSidePanelWindow(), panel->m_hWnd);
    EXPECT_EQ(panel->GetDlgCtrlID(), 550);
    EXPECT_EQ(panel->GetBarStyle() & (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT | CBRS_FLYBY | CBRS_TOOLTIPS),
              CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT | CBRS_FLYBY | CBRS_TOOLTIPS);
    RECT client{};
    frame->GetClientRect(&client);
    const RECT panelRect = ChildRect(frame->m_hWnd, panel->m_hWnd);
    EXPECT_TRUE(panel->IsWindowVisible());
    EXPECT_EQ(panelRect.right, client.right);
    EXPECT_EQ(panelRect.top, client.top);
    EXPECT_EQ(panelRect.bottom, client.bottom);

    // The status bar: three panes, hidden at 0 x 0.
    CVellunaStatusBar* status = frame->GetVellunaStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetDlgCtrlID(), 0xE801);
    EXPECT_FALSE(status->IsWindowVisible());
    RECT statusRect{};
    status->GetWindowRect(&statusRect);
    EXPECT_EQ(statusRect.right - statusRect.left, 0);
    EXPECT_EQ(statusRect.bottom - statusRect.top, 0);
    ASSERT_EQ(status->GetCount(), 3);
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    status->GetPaneInfo(0, id, style, width);
    EXPECT_NE(style & SBPS_STRETCH, 0u);
    status->GetPaneInfo(1, id, style, width);
    EXPECT_EQ(width, 225);
    status->GetPaneInfo(2, id, style, width);
    EXPECT_EQ(width, 60);

    // The MDI client fills the rest, without the sunken edge.
    HWND mdi = frame->m_hWndMDIClient;
    ASSERT_NE(mdi, nullptr);
    EXPECT_EQ(GetDlgCtrlID(mdi), 59648);
    EXPECT_EQ(GetWindowLong(mdi, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    EXPECT_NE(GetWindowLong(mdi, GWL_STYLE) & MDIS_ALLCHILDSTYLES, 0);
    const RECT mdiRect = ChildRect(frame->m_hWnd, mdi);
    EXPECT_EQ(mdiRect.left, 0);
    EXPECT_EQ(mdiRect.right, panelRect.left);
    EXPECT_EQ(mdiRect.bottom, client.bottom);
    EXPECT_TRUE(frame->MdiClientSubclassed());
    // Document windows are numbered from 65280.
    auto* child = new CMDIChildWnd();
    ASSERT_TRUE(child->Create(nullptr, "Picture", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault,
                              frame));
    EXPECT_EQ(child->GetDlgCtrlID(), 65280);
}

TEST_F(VellunaFrameTest, StatusTextsGoToTheirPanes)
{
    CVellunaFrame* frame = OpenProduct();
    CVellunaStatusBar* status = frame->GetVellunaStatusBar();
    app_->ShowToolStatus(5);
    EXPECT_EQ(status->GetPaneText(1), "     Drawing ellipses");
    EXPECT_EQ(status->ToolTextId(), 7224u);
    app_->ShowModifierIndicator(1);
    EXPECT_EQ(status->GetPaneText(2), "       Shift");
    app_->ShowModifierIndicator(2);
    EXPECT_EQ(status->GetPaneText(2), "        ");
    EXPECT_EQ(status->ModifierFlags(), 2);
    app_->ClearStatusText();
    EXPECT_EQ(status->GetPaneText(1), " ");
    POINT at{10, 20};
    app_->ShowPointerPosition(nullptr, at);
    EXPECT_EQ(status->GetPaneText(1), FormatPointerPosition(nullptr, at));
    app_->ShowStatusIcon(3);
    EXPECT_EQ(status->IconIndex(), 3);
    // Messages still go to the first pane.
    app_->ShowStatusMessage(57600);
    EXPECT_EQ(status->GetPaneText(0), "New");
    app_->RestoreStatusText();
    EXPECT_EQ(status->GetPaneText(0), " ");
}

// While the pointer moves over a picture, the image view shows the current
// tool's hint in the first pane. Every hint it can ask for has a text (a
// missing one would blank the pane, and its "Ready", instead), and the text
// is read whole in the pane of the narrowest main window.
TEST_F(VellunaFrameTest, EveryToolHintShowsAText)
{
    CVellunaFrame* frame = OpenProduct();
    frame->SendMessage(WM_COMMAND, 32880);
    MINMAXINFO least{};
    frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&least));
    frame->SetWindowPos(nullptr, 0, 0, least.ptMinTrackSize.x, least.ptMinTrackSize.y,
                        SWP_NOZORDER | SWP_NOACTIVATE);
    ui_.PumpUntilIdle();
    CVellunaStatusBar* status = frame->GetVellunaStatusBar();
    ASSERT_TRUE(status->IsWindowVisible());
    RECT pane{};
    status->GetItemRect(0, &pane);
    const int room = static_cast<int>(pane.right - pane.left) - 2 * (kStatusPaneBorder + kStatusPaneMargin);
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    int hints = 0;
    for (int code = 0; code <= 300; code++)
        for (int state : {0, 1}) {
            const UINT hint = ToolHintFor(code, state);
            if (hint == 0)
                continue;
            hints++;
            app_->RestoreStatusText();
            app_->ShowStatusMessage(hint);
            const std::string shown = status->GetPaneText(0).c_str();
            EXPECT_NE(shown.find_first_not_of(' '), std::string::npos)
                << "code " << code << ", state " << state << ", string " << hint;
            SIZE size{};
            ::GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
            EXPECT_LE(size.cx, room) << shown;
        }
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    // The rectangle selection's hint among them.
    EXPECT_EQ(ToolHintFor(2, 0), 1908u);
    EXPECT_GT(hints, 70);
}

TEST_F(VellunaFrameTest, TheHiddenStatusBarShowsAtTheFirstToggle)
{
    CVellunaFrame* frame = OpenProduct();
    CVellunaStatusBar* status = frame->GetVellunaStatusBar();
    EXPECT_FALSE(status->IsWindowVisible());
    EXPECT_EQ(GetStatusBarMode(), 0);
    EXPECT_EQ(Update(frame, kToggleStatusBarCommand).checked, 0);
    // The unchecked menu item brings the bar out at once, and hides it again.
    frame->SendMessage(WM_COMMAND, kToggleStatusBarCommand);
    EXPECT_TRUE(status->IsWindowVisible());
    EXPECT_EQ(GetStatusBarMode(), 1);
    EXPECT_EQ(Update(frame, kToggleStatusBarCommand).checked, 1);
    frame->SendMessage(WM_COMMAND, kToggleStatusBarCommand);
    EXPECT_FALSE(status->IsWindowVisible());
    EXPECT_EQ(Update(frame, kToggleStatusBarCommand).checked, 0);
    frame->SendMessage(WM_COMMAND, kToggleStatusBarCommand);
    EXPECT_TRUE(status->IsWindowVisible());
    // Shown, it takes the bottom of the frame across its width.
    RECT client{};
    frame->GetClientRect(&client);
    const RECT bar = ChildRect(frame->m_hWnd, status->m_hWnd);
    EXPECT_EQ(bar.bottom, client.bottom);
    EXPECT_GT(bar.bottom - bar.top, 0);

    // The status icon is drawn in the third pane once the bar paints.
    frame->ShowStatusIcon(6);
    ui_.PumpUntilIdle();
    RECT pane{};
    status->GetItemRect(2, &pane);
    HDC dc = GetDC(status->m_hWnd);
    // Icon 6 is a green disc centred in its 15 x 15 cell.
    EXPECT_EQ(GetPixel(dc, pane.left + 2 + 7, pane.top + 2 + 7), RGB(40, 160, 60));
    ReleaseDC(status->m_hWnd, dc);
}

TEST_F(VellunaFrameTest, LeastSizeKeepsTheSidePanelWhole)
{
    CVellunaFrame* frame = OpenProduct();
    SIZE panel{};
    ASSERT_TRUE(ResourceBitmapSize(kSidePanelBitmap, &panel));
    MINMAXINFO info{};
    frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 648);
    EXPECT_EQ(info.ptMinTrackSize.y, panel.cy + 46);
    // Maximised, the frame asks nothing.
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    MINMAXINFO maximised{};
    frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&maximised));
    EXPECT_EQ(maximised.ptMinTrackSize.x, 0);
}

TEST_F(VellunaFrameTest, ASavedPlaceTooSmallForThePanelOpensAtTheLeastSize)
{
    SIZE panel{};
    ASSERT_TRUE(ResourceBitmapSize(kSidePanelBitmap, &panel));
    const int leastWidth = 648;
    const int leastHeight = panel.cy + 46;
    ASSERT_LE(leastWidth + 40, GetSystemMetrics(SM_CXSCREEN));
    ASSERT_LE(leastHeight + 30, GetSystemMetrics(SM_CYSCREEN));
    struct Case {
        const char* saved;
        bool maximised;
        RECT restored;
    };
    const Case cases[] = {
        // 160 x 120 at (40, 30): grown from its top-left corner.
        {"0 1 -1 -1 -1 -1 40 30 200 150", false, {40, 30, 40 + leastWidth, 30 + leastHeight}},
        // Wide enough, too low: only the height grows.
        {"0 1 -1 -1 -1 -1 40 30 740 60", false, {40, 30, 740, 30 + leastHeight}},
        // Maximised stays maximised; restored, it has the least size.
        {"0 3 -1 -1 -1 -1 40 30 200 150", true, {40, 30, 40 + leastWidth, 30 + leastHeight}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        CVellunaFrame* frame = new CVellunaFrame();
        ASSERT_NE(LoadMainFrame(frame), nullptr);
        app_->m_pMainWnd = frame;
        app_->Profile().WriteProfileString("Settings", "WindowPos", c.saved);
        app_->ShowMainWindowPlacement(frame->m_hWnd, SW_SHOWNORMAL);
        ui_.PumpUntilIdle();
        EXPECT_EQ(frame->IsZoomed() != FALSE, c.maximised);
        if (c.maximised) {
            frame->ShowWindow(SW_RESTORE);
            ui_.PumpUntilIdle();
        }
        RECT r{};
        frame->GetWindowRect(&r);
        EXPECT_EQ(r.left, c.restored.left);
        EXPECT_EQ(r.top, c.restored.top);
        EXPECT_EQ(r.right, c.restored.right);
        EXPECT_EQ(r.bottom, c.restored.bottom);
        // The panel stands whole at the right of the client area.
        RECT client{};
        frame->GetClientRect(&client);
        const RECT panelRect = ChildRect(frame->m_hWnd, frame->GetSidePanelWindow());
        EXPECT_EQ(panelRect.right, client.right);
        EXPECT_EQ(panelRect.right - panelRect.left, panel.cx);
        EXPECT_GE(panelRect.left, client.left + leastWidth - 8 - panel.cx);
        EXPECT_GE(client.bottom - client.top, panel.cy);
        frame->DestroyWindow();
        ui_.PumpUntilIdle();
        app_->m_pMainWnd = nullptr;
    }
}

TEST_F(VellunaFrameTest, FullScreenAndBack)
{
    CVellunaFrame* frame = OpenProduct();
    frame->MoveWindow(50, 40, 800, 600);
    frame->SendMessage(WM_COMMAND, kFullScreenCommand);
    EXPECT_TRUE(frame->FullScreen());
    EXPECT_EQ(Update(frame, kFullScreenCommand).checked, 1);
    RECT r{};
    frame->GetWindowRect(&r);
    EXPECT_EQ(r.left, -4);
    EXPECT_EQ(r.top, -41);
    EXPECT_EQ(r.right - r.left, 1032);
    EXPECT_EQ(r.bottom - r.top, 817);
    frame->SendMessage(WM_COMMAND, kFullScreenCommand);
    EXPECT_FALSE(frame->FullScreen());
    EXPECT_EQ(Update(frame, kFullScreenCommand).checked, 0);
    frame->GetWindowRect(&r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right, 850);
    EXPECT_EQ(r.bottom, 640);

    // From a maximised window, back to a maximised one.
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    frame->SendMessage(WM_COMMAND, kFullScreenCommand);
    EXPECT_FALSE(frame->IsZoomed());
    frame->GetWindowRect(&r);
    EXPECT_EQ(r.top, -41);
    frame->SendMessage(WM_COMMAND, kFullScreenCommand);
    EXPECT_TRUE(frame->IsZoomed());
}

TEST_F(VellunaFrameTest, ClosingInFullScreenKeepsThePlaceToGoBackTo)
{
    // The program ended from full screen opens next time where the window
    // stood before, not with its caption and menu above the screen.
    struct Case {
        const char* what;
        bool maximised;
        UINT showCmd;
    };
    const Case cases[] = {
        {"from a restored window", false, SW_SHOWNORMAL},
        {"from a maximised window", true, SW_SHOWMAXIMIZED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app_->Profile().WriteProfileString("Settings", "WindowPos", "*");
        CVellunaFrame* frame = OpenProduct();
        HWND window = frame->m_hWnd;
        frame->MoveWindow(50, 40, 800, 600);
        if (c.maximised)
            frame->ShowWindow(SW_SHOWMAXIMIZED);
        ui_.PumpUntilIdle();
        frame->SendMessage(WM_COMMAND, kFullScreenCommand);
        ASSERT_TRUE(frame->FullScreen());
        SendMessage(window, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(window));
        app_->m_pMainWnd = nullptr;

        WINDOWPLACEMENT placement{};
        const std::string saved = app_->GetProfileString("Settings", "WindowPos", "*").c_str();
        ASSERT_TRUE(ParseWindowPlacement(saved, &placement)) << saved;
        EXPECT_EQ(placement.showCmd, c.showCmd) << saved;
        EXPECT_EQ(placement.rcNormalPosition.left, 50) << saved;
        EXPECT_EQ(placement.rcNormalPosition.top, 40) << saved;
        EXPECT_EQ(placement.rcNormalPosition.right, 850) << saved;
        EXPECT_EQ(placement.rcNormalPosition.bottom, 640) << saved;
    }
}

TEST_F(VellunaFrameTest, ProductCommandsSwitchTheServicesValues)
{
    CVellunaFrame* frame = OpenProduct();
    struct Step {
        UINT command;
        int32_t a;
        int32_t b;
    };
    // Value A toggles between 0 and 1; value B between 0 and the
    // command's own value.
    const Step steps[] = {
        {33150, 1, 0}, {1122, 0, 0}, {33144, 0, 1}, {33145, 0, 2}, {1126, 0, 0}, {1124, 0, 1}, {33144, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        frame->SendMessage(WM_COMMAND, step.command);
        EXPECT_EQ(app_->GetProductValueA(), step.a);
        EXPECT_EQ(app_->GetProductValueB(), step.b);
        EXPECT_EQ(Update(frame, 33150).checked, step.a != 0 ? 1 : 0);
        EXPECT_EQ(Update(frame, 33144).checked, step.b == 1 ? 1 : 0);
        EXPECT_EQ(Update(frame, 33145).checked, step.b == 2 ? 1 : 0);
    }

    RecordedCmdUI disabled = Update(frame, kDisabledFrameCommand);
    EXPECT_FALSE(disabled.enabled);
    EXPECT_EQ(disabled.checked, 0);

    // Command 33106 shows and hides the bar with id 4321, when there is one.
    EXPECT_EQ(Update(frame, kToggleBar4321Command).checked, 0);
    frame->SendMessage(WM_COMMAND, kToggleBar4321Command);
    CStatusBar extra;
    ASSERT_TRUE(extra.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, kToggledBarId));
    frame->AddControlBar(&extra);
    EXPECT_EQ(Update(frame, kToggleBar4321Command).checked, 1);
    frame->SendMessage(WM_COMMAND, kToggleBar4321Command);
    EXPECT_FALSE(extra.IsWindowVisible());
    EXPECT_EQ(Update(frame, kToggleBar4321Command).checked, 0);
    frame->SendMessage(WM_COMMAND, kToggleBar4321Command);
    EXPECT_TRUE(extra.IsWindowVisible());
    extra.DestroyWindow();
}

// The Text Font command runs the Choose Font dialog on the active image
// window's selected text object, one undo step; not while text is typed in
// place.
TEST_F(VellunaFrameTest, TextFontChoosesTheFaceOfTheSelectedTextObject)
{
    CVellunaFrame* frame = OpenProduct();
    ScopedEngineMemory memory(::testing::TempDir() + "/text-font-" + std::to_string(getpid()), 256);
    ASSERT_TRUE(memory.Started());
    ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgb, 120, 90, 255);
    ASSERT_NE(image, nullptr);
    ImageWindowRecord* window = AllocateImageWindowRecord();
    window->image = image;
    window->window = frame->m_hWnd;
    window->zoomNumerator = window->zoomDenominator = 1;
    SetActiveImageWindow(window);
    {
        textlayer::LockedLayer layer(image, true);
        ASSERT_TRUE(layer);
        layer->entries[0] = TextStyle();
        layer->entries[0].SetText("Face");
        layer->entries[0].SetRect(ShortRect(10, 10, 100, 40));
        layer->count.Set(1);
        layer->selected.Set(0);
    }
    SetEngineOwnerWindow(frame->m_hWnd);
    int shown = 0;
    ui_.SetResponder([&shown](HWND dialog) {
        ++shown;
        HWND faces = GetDlgItem(dialog, 1136);
        const LRESULT at = SendMessage(faces, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>("DejaVu Sans"));
        EXPECT_GE(at, 0);
        SendMessage(faces, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1136, CBN_SELCHANGE), reinterpret_cast<LPARAM>(faces));
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
        return true;
    });
    EXPECT_TRUE(Update(frame, kCommandTextFont).enabled);
    frame->SendMessage(WM_COMMAND, kCommandTextFont);
    EXPECT_EQ(shown, 1);
    {
        textlayer::LockedLayer layer(image, false);
        EXPECT_STREQ(layer->entries[0].logFont.faceName, "DejaVu Sans");
    }
    ShortRect area;
    ASSERT_TRUE(CanUndo(image));
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    {
        textlayer::LockedLayer layer(image, false);
        EXPECT_STRNE(layer->entries[0].logFont.faceName, "DejaVu Sans");
    }

    // While an edit box is open the command is disabled and does nothing.
    textlayer::BeginTextEdit(window, ShortRect(10, 10, 200, 60), ShortRect(10, 10, 200, 60), nullptr);
    ASSERT_EQ(textlayer::IsTextEditOpen(window), 1);
    EXPECT_FALSE(Update(frame, kCommandTextFont).enabled);
    frame->SendMessage(WM_COMMAND, kCommandTextFont);
    EXPECT_EQ(shown, 1);
    textlayer::CommitTextEdit(window);
    textlayer::DestroyEditBoxes();
    EXPECT_TRUE(ui_.Failures().empty());
    SetEngineOwnerWindow(nullptr);
    SetActiveImageWindow(nullptr);
    FreeImageWindowRecord(window);
    FreeImage(image);
}

TEST_F(VellunaFrameTest, KeepCursorLeavesTheCursorAlone)
{
    CVellunaFrame* frame = OpenProduct();
    HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
    const LPARAM client = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
    SetCursor(wait);
    frame->SetKeepCursor(true);
    EXPECT_EQ(frame->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(frame->m_hWnd), client), 1);
    EXPECT_EQ(GetCursor(), wait);
    // Otherwise the frame's class cursor shows.
    frame->SetKeepCursor(false);
    frame->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(frame->m_hWnd), client);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
}

TEST_F(VellunaFrameTest, DestroyingTheFrameTakesThePanelFromTheApplication)
{
    CVellunaFrame* frame = OpenProduct();
    HWND panel = frame->GetSidePanelWindow();
    ASSERT_NE(app_->GetControlPanel(), nullptr);
    frame->DestroyWindow();
    EXPECT_FALSE(IsWindow(panel));
    EXPECT_EQ(app_->GetControlPanel(), nullptr);
}

TEST_F(VellunaFrameTest, BackdropTilesFromTheRightEdgeOfTheClient)
{
    CVellunaFrame* frame = OpenProduct();
    HWND mdi = frame->m_hWndMDIClient;
    InvalidateRect(mdi, nullptr, TRUE);
    ui_.PumpUntilIdle();
    const SIZE tile = frame->BackdropSize();
    ASSERT_EQ(tile.cx, 256);
    HBITMAP bitmap = GetFrameBackdropBitmap(frame, nullptr);
    ASSERT_NE(bitmap, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HDC screen = GetDC(mdi);
    RECT client{};
    GetClientRect(mdi, &client);
    // The client's right edge is the tile's right edge; further left the
    // tiles repeat.
    for (int x : {1, 2, 37, 255, 256, 300}) {
        for (int y : {0, 5, 200, 300}) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(GetPixel(screen, client.right - x, y), GetPixel(memory, tile.cx - 1 - (x - 1) % tile.cx, y % tile.cy));
        }
    }
    ReleaseDC(mdi, screen);
    SelectObject(memory, old);
    DeleteDC(memory);
}

// ---- An 8-bit screen ------------------------------------------------------------

class CountingView : public CView {
public:
    int updates = 0;
    void OnDraw(CDC*) override {}
    void OnUpdate(CView*, LPARAM, CObject*) override { ++updates; }
};

class PaletteFrameTest : public VellunaFrameTest {
protected:
    // Another program's palette of 64 colours of its own takes the screen.
    void TakeScreenPalette()
    {
        std::vector<BYTE> record(sizeof(LOGPALETTE) + 64 * sizeof(PALETTEENTRY));
        auto* logical = reinterpret_cast<LOGPALETTE*>(record.data());
        logical->palVersion = 0x300;
        logical->palNumEntries = 64;
        for (int i = 0; i < 64; ++i)
            logical->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(i * 4 + 1), static_cast<BYTE>(255 - i * 3), 77, 0};
        HPALETTE foreign = CreatePalette(logical);
        HDC screen = GetDC(nullptr);
        HPALETTE old = SelectPalette(screen, foreign, FALSE);
        EXPECT_GT(RealizePalette(screen), 0u);
        SelectPalette(screen, old, TRUE);
        ReleaseDC(nullptr, screen);
        DeleteObject(foreign);
    }

    void SetUp() override
    {
        ASSERT_TRUE(vl::platform::SetScreenFormat(1024, 768, 8));
        VellunaFrameTest::SetUp();
        ASSERT_NE(GetEnginePalette(), nullptr);
    }
    void TearDown() override
    {
        VellunaFrameTest::TearDown();
        GetDocumentTemplates() = DocumentTemplates{};
        FreeScreenPalettes();
        vl::platform::SetScreenFormat(1024, 768, 32);
        InitScreenPalettes();
    }
};

TEST_F(PaletteFrameTest, BackdropTileGoesThroughTheEnginePalette)
{
    CVellunaFrame* frame = OpenProduct();
    HWND mdi = frame->m_hWndMDIClient;
    InvalidateRect(mdi, nullptr, TRUE);
    ui_.PumpUntilIdle();
    // Every colour of the tile on the screen is one of the engine palette.
    PALETTEENTRY entries[256];
    const UINT count = GetPaletteEntries(GetEnginePalette(), 0, 256, entries);
    ASSERT_GT(count, 0u);
    auto inPalette = [&](COLORREF c) {
        for (UINT i = 0; i < count; ++i)
            if (RGB(entries[i].peRed, entries[i].peGreen, entries[i].peBlue) == c)
                return true;
        return false;
    };
    HDC dc = GetDC(mdi);
    RECT client{};
    GetClientRect(mdi, &client);
    for (int y = 0; y < 256; y += 7) {
        const COLORREF c = GetPixel(dc, client.right - 1 - y, y);
        EXPECT_TRUE(inPalette(c)) << std::hex << c;
    }
    ReleaseDC(mdi, dc);

    // Another palette took the screen: realising the engine palette again
    // moves entries, so the tile is made again; without a change it is kept.
    HBITMAP first = GetFrameBackdropBitmap(frame, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetFrameBackdropBitmap(frame, nullptr), first);
    TakeScreenPalette();
    HBITMAP second = GetFrameBackdropBitmap(frame, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    BITMAP info{};
    EXPECT_EQ(GetObject(first, sizeof info, &info), 0);  // the old one is gone
    EXPECT_EQ(GetFrameBackdropBitmap(frame, nullptr), second);
}

TEST_F(PaletteFrameTest, ActivationRealisesTheEnginePaletteInTheActiveChild)
{
    CVellunaFrame* frame = OpenProduct();
    // An image document with one view, in the image template.
    CMultiDocTemplate images(3, RUNTIME_CLASS(CDocument), RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CView));
    GetDocumentTemplates().image = &images;
    auto* doc = new CDocument();
    images.AddDocument(doc);
    CountingView view;
    doc->AddView(&view);
    auto* child = new CMDIChildWnd();
    ASSERT_TRUE(child->Create(nullptr, "Picture", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                              CFrameWnd::rectDefault, frame));
    HWND palette = vl::test::MakeOwnerWindow("Palette", 600, 100, 100, 100);
    RegisterPaletteWindow(palette);
    ui_.PumpUntilIdle();

    // Another program's palette takes the screen while this one is in the
    // background.
    vl::platform::SetDisplayFocus(false);
    EXPECT_FALSE(frame->ApplicationActive());
    TakeScreenPalette();
    ui_.PumpUntilIdle();
    view.updates = 0;
    ValidateRect(palette, nullptr);

    // Coming back to the front, the engine palette is realised in the
    // foreground: the views and the palette windows are redrawn.
    vl::platform::SetDisplayFocus(true);
    EXPECT_TRUE(frame->ApplicationActive());
    EXPECT_GE(view.updates, 1);
    RECT dirty{};
    EXPECT_TRUE(GetUpdateRect(palette, &dirty, FALSE));
    ui_.PumpUntilIdle();

    // Realised already, nothing changes; a change the child caused itself is
    // not answered.
    view.updates = 0;
    EXPECT_EQ(frame->RealizeFramePalette(nullptr), 0);
    EXPECT_EQ(frame->RealizeFramePalette(child->m_hWnd), 0);
    EXPECT_EQ(view.updates, 0);

    UnregisterPaletteWindow(palette);
    DestroyWindow(palette);
    // The document goes with its last view.
    doc->RemoveView(&view);
    EXPECT_EQ(images.GetFirstDocPosition(), nullptr);
}

TEST_F(PaletteFrameTest, WithoutAnActiveChildNothingIsRealised)
{
    CVellunaFrame* frame = OpenProduct();
    EXPECT_EQ(frame->RealizeFramePalette(nullptr), 0);
    EXPECT_EQ(frame->SendMessage(WM_QUERYNEWPALETTE), 0);
}

} // namespace

TEST_F(VellunaFrameTest, ToolAndModifierTextsFitTheirPanes)
{
    CVellunaFrame* frame = OpenProduct();
    // The bar starts hidden: one toggle brings it out.
    frame->SendMessage(WM_COMMAND, 32880);
    ui_.PumpUntilIdle();
    CVellunaStatusBar* status = frame->GetVellunaStatusBar();
    ASSERT_TRUE(status->IsWindowVisible());
    // The room a pane's text has: its rectangle inside the sunken border
    // and the margin.
    auto room = [&](int pane) {
        RECT r{};
        status->GetItemRect(pane, &r);
        return static_cast<int>(r.right - r.left) - 2 * (kStatusPaneBorder + kStatusPaneMargin);
    };
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    auto width = [&](const CString& text) {
        SIZE size{};
        ::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(std::strlen(text.c_str())), &size);
        return static_cast<int>(size.cx);
    };
    for (int number = 0; number <= 7; number++) {
        app_->ShowToolStatus(number);
        EXPECT_LE(width(status->GetPaneText(1)), room(1)) << status->GetPaneText(1).c_str();
    }
    app_->ShowModifierIndicator(1);
    EXPECT_LE(width(status->GetPaneText(2)), room(2)) << status->GetPaneText(2).c_str();
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
}
