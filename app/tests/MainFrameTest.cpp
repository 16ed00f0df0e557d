// The imaging layer's main frame: its bars, the status texts, the status-bar
// command, what it saves when it closes, the clipboard rendering it hands on
// and idle processing under menus and dialog boxes.
#include "app/MainFrame.h"

#include "app/ImagingAppBase.h"
#include "app/tests/FrameTestSupport.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Memory.h"
#include "platform/win/Menu.h"
#include "services/DynString.h"

#include <gtest/gtest.h>

namespace {

using vl::test::FrameTest;

TEST(CleanDockState, TidiesEveryBarList)
{
    struct Case {
        const char* name;
        std::vector<UINT> list;
        std::vector<UINT> cleaned;
    };
    const Case cases[] = {
        {"duplicate cleared, trailing breaks go, one break added", {101, 0, 101, 0, 0}, {101, 0}},
        {"two bars in two rows stay", {101, 0, 102}, {101, 0, 102, 0}},
        {"only breaks leave nothing", {0, 0}, {}},
        {"empty stays empty", {}, {}},
        {"a later duplicate in the last place goes too", {7, 8, 7}, {7, 8, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDockState state;
        CControlBarInfo dock;
        dock.m_nBarID = 0xE81B;
        dock.m_arrBarID = c.list;
        state.m_arrBarInfo.push_back(dock);
        CleanDockState(state);
        EXPECT_EQ(state.m_arrBarInfo[0].m_arrBarID, c.cleaned);
    }
}

TEST(CleanDockState, HiddenBarStaysOnlyWhereItLastDocked)
{
    // Bar 101 was last docked in dock bar 200; dock bar 300 still lists it
    // hidden (101 + 65536), and so does 200.
    CDockState state;
    CControlBarInfo bar;
    bar.m_nBarID = 101;
    bar.m_uMRUDockID = 200;
    CControlBarInfo last;
    last.m_nBarID = 200;
    last.m_arrBarID = {101 + 65536, 5, 0};
    CControlBarInfo other;
    other.m_nBarID = 300;
    other.m_arrBarID = {101 + 65536, 6};
    state.m_arrBarInfo = {bar, last, other};
    CleanDockState(state);
    EXPECT_EQ(state.m_arrBarInfo[1].m_arrBarID, (std::vector<UINT>{101 + 65536, 5, 0}));
    EXPECT_EQ(state.m_arrBarInfo[2].m_arrBarID, (std::vector<UINT>{0, 6, 0}));
}

class MainFrameTest : public FrameTest {};

TEST_F(MainFrameTest, ToolBarOfTenButtonsAndOneStatusPane)
{
    // The imaging layer's application makes this frame.
    CFrameWnd* made = app_->CImagingAppBase::CreateMainFrame();
    ASSERT_NE(made, nullptr);
    CMainFrame* frame = DynamicDowncast<CMainFrame>(made);
    ASSERT_NE(frame, nullptr);
    app_->m_pMainWnd = frame;
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    ui_.PumpUntilIdle();
    CCustomToolBar* tools = frame->GetToolBar();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->GetDlgCtrlID(), 0xE800);
    ASSERT_EQ(tools->GetCount(), kToolBarButtonCount);
    const UINT expected[] = {32831, 57600, 57601, 57603, 0, 57607, 0, 32871, 0, 57666};
    for (int i = 0; i < kToolBarButtonCount; ++i)
        EXPECT_EQ(tools->GetItemID(i), expected[i]) << i;
    EXPECT_TRUE(tools->IsWindowVisible());

    CCustomStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetDlgCtrlID(), 0xE801);
    ASSERT_EQ(status->GetCount(), 1);
    UINT id = 99;
    UINT style = 0;
    int width = -1;
    status->GetPaneInfo(0, id, style, width);
    // The first pane keeps its id and style; its width is twice what a bar
    // of one pane starts with.
    CStatusBar plain;
    const UINT pane[] = {ID_SEPARATOR};
    plain.SetIndicators(pane, 1);
    UINT plainId = 0;
    UINT plainStyle = 0;
    int plainWidth = 0;
    plain.GetPaneInfo(0, plainId, plainStyle, plainWidth);
    EXPECT_EQ(id, ID_SEPARATOR);
    EXPECT_EQ(style, plainStyle);
    EXPECT_EQ(width, 2 * plainWidth);
    // A status-bar mode of 1 leaves the bar as it was made: shown.
    EXPECT_TRUE(status->IsWindowVisible());
    EXPECT_EQ(GetStatusBarMode(), 1);
    EXPECT_EQ(frame->GetSidePanelWindow(), nullptr);
}

TEST_F(MainFrameTest, FailedBarFailsTheCreation)
{
    class NoStatusBar : public CMainFrame {
    public:
        int CreateStatusBar() override { return 0; }
    };
    class NoSpareHook : public CMainFrame {
    public:
        int FirstSpareBarHook() override { return 0; }
    };
    EXPECT_EQ(LoadMainFrame(new NoStatusBar()), nullptr);
    EXPECT_EQ(LoadMainFrame(new NoSpareHook()), nullptr);
    ui_.PumpUntilIdle();
}

TEST_F(MainFrameTest, StatusTextsReachTheFirstPane)
{
    CMainFrame* frame = Open(new CMainFrame());
    CCustomStatusBar* status = frame->GetStatusBar();
    // Through the application's services, as the engine shows them.
    app_->ShowStatusString(nullptr);
    EXPECT_EQ(status->GetPaneText(0), "");
    DynString text("Reading");
    app_->ShowStatusString(&text);
    EXPECT_EQ(status->GetPaneText(0), "Reading");
    // A message string with a tip before its line break shows the rest.
    app_->ShowStatusMessage(57600);
    EXPECT_EQ(status->GetPaneText(0), "New");
    app_->ShowStatusMessage(9201);
    EXPECT_EQ(status->GetPaneText(0), "Drag this bar onto a photo page or a contact sheet");
    app_->RestoreStatusText();
    EXPECT_EQ(status->GetPaneText(0), " ");
    frame->ShowStatusMessage(57601);
    EXPECT_EQ(status->GetPaneText(0), "Open");

    // The base frame has no tool pane: the other texts show nowhere.
    app_->ShowToolStatus(5);
    app_->ShowModifierIndicator(1);
    app_->ClearStatusText();
    EXPECT_EQ(status->GetPaneText(0), "Open");
}

TEST_F(MainFrameTest, StatusBarToggleAndItsCheck)
{
    CMainFrame* frame = Open(new CMainFrame());
    CCustomStatusBar* status = frame->GetStatusBar();
    EXPECT_EQ(Update(frame, kToggleStatusBarCommand).checked, 1);

    frame->SendMessage(WM_COMMAND, kToggleStatusBarCommand);
    EXPECT_FALSE(status->IsWindowVisible());
    EXPECT_EQ(GetStatusBarMode(), 0);
    EXPECT_EQ(Update(frame, kToggleStatusBarCommand).checked, 0);
    // The MDI client takes the bar's place.
    RECT client{};
    RECT pane{};
    frame->GetClientRect(&client);
    GetWindowRect(frame->m_hWndMDIClient, &pane);
    MapWindowPoints(nullptr, frame->m_hWnd, reinterpret_cast<POINT*>(&pane), 2);
    EXPECT_EQ(pane.bottom, client.bottom);

    frame->SendMessage(WM_COMMAND, kToggleStatusBarCommand);
    EXPECT_TRUE(status->IsWindowVisible());
    EXPECT_EQ(GetStatusBarMode(), 1);
    EXPECT_EQ(Update(frame, kToggleStatusBarCommand).checked, 1);

    // The check follows the window, not the mode.
    SetStatusBarMode(0);
    EXPECT_EQ(Update(frame, kToggleStatusBarCommand).checked, 1);
    // The commands that do nothing stay enabled.
    for (UINT id : {kStatusBarShownCommand, kStatusBarOtherCommand, kIdleFrameCommand})
        EXPECT_TRUE(Update(frame, id).enabled) << id;
}

TEST_F(MainFrameTest, HiddenStatusBarModeShowsTheBarAtCreation)
{
    // A mode of 0 runs the toggle while the bar is made: it shows.
    SetStatusBarMode(0);
    CMainFrame* frame = Open(new CMainFrame());
    EXPECT_TRUE(frame->GetStatusBar()->IsWindowVisible());
    EXPECT_EQ(GetStatusBarMode(), 1);
}

TEST_F(MainFrameTest, ClosingBeforeTheFirstPaintWritesNoPlacement)
{
    CMainFrame* frame = new CMainFrame();
    ASSERT_NE(LoadMainFrame(frame), nullptr);
    HWND window = frame->m_hWnd;
    EXPECT_FALSE(frame->Painted());
    SendMessage(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(std::string(app_->GetProfileString("Settings", "WindowPos", "*").c_str()), "*");
    EXPECT_EQ(app_->GetProfileInt("Settings-Summary", "Bars", -1), static_cast<UINT>(-1));
}

TEST_F(MainFrameTest, ClosingAMaximisedWindowSavesItsNormalRectangle)
{
    CMainFrame* frame = Open(new CMainFrame());
    EXPECT_TRUE(frame->Painted());
    frame->ShowWindow(SW_RESTORE);
    frame->MoveWindow(100, 80, 600, 450);
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    ui_.PumpUntilIdle();
    SendMessage(frame->m_hWnd, WM_CLOSE, 0, 0);

    const std::string saved = app_->GetProfileString("Settings", "WindowPos", "*").c_str();
    int numbers = 0;
    for (size_t at = 0; at < saved.size();) {
        const size_t next = saved.find(' ', at);
        ++numbers;
        at = next == std::string::npos ? saved.size() : next + 1;
    }
    EXPECT_EQ(numbers, 10) << saved;
    WINDOWPLACEMENT placement{};
    ASSERT_TRUE(ParseWindowPlacement(saved, &placement));
    EXPECT_EQ(placement.showCmd, 3u);
    EXPECT_EQ(placement.rcNormalPosition.left, 100);
    EXPECT_EQ(placement.rcNormalPosition.top, 80);
    EXPECT_EQ(placement.rcNormalPosition.right, 700);
    EXPECT_EQ(placement.rcNormalPosition.bottom, 530);
    // The bars' layout went to the same section.
    EXPECT_EQ(app_->GetProfileInt("Settings-Summary", "Bars", 0), 2u);
}

// A frame closed while it is an icon (quit from the desktop, or by the
// quit signal) comes back next time as it would have been restored: a
// start that opens on an icon shows the user nothing but an empty desktop.
TEST_F(MainFrameTest, ClosingAMinimisedWindowKeepsTheStateItRestoresTo)
{
    struct Case {
        const char* name;
        int before; // the state the window was minimised from
        UINT kept;  // the show command written
    };
    const Case cases[] = {
        {"minimised from its normal place", SW_SHOWNORMAL, SW_SHOWNORMAL},
        {"minimised from maximised", SW_SHOWMAXIMIZED, SW_SHOWMAXIMIZED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMainFrame* frame = Open(new CMainFrame());
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(90, 70, 640, 480);
        frame->ShowWindow(c.before);
        ui_.PumpUntilIdle();
        frame->ShowWindow(SW_MINIMIZE);
        ui_.PumpUntilIdle();
        ASSERT_TRUE(frame->IsIconic());
        SendMessage(frame->m_hWnd, WM_CLOSE, 0, 0);

        WINDOWPLACEMENT placement{};
        ASSERT_TRUE(ParseWindowPlacement(app_->GetProfileString("Settings", "WindowPos", "*").c_str(), &placement));
        EXPECT_EQ(placement.showCmd, c.kept);
        EXPECT_EQ(placement.rcNormalPosition.left, 90);
        EXPECT_EQ(placement.rcNormalPosition.top, 70);
        EXPECT_EQ(placement.rcNormalPosition.right, 730);
        EXPECT_EQ(placement.rcNormalPosition.bottom, 550);
        app_->WriteProfileString("Settings", "WindowPos", "*");
    }
}

// Records what the frame asks of the engine's clipboard image.
class ClipboardFrame : public CMainFrame {
public:
    std::vector<UINT> rendered;
    int released = 0;

protected:
    HANDLE RenderClipboardImage(UINT format) override
    {
        rendered.push_back(format);
        if (format != CF_DIB)
            return nullptr;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
        return block;
    }
    void ReleaseClipboardImage() override { ++released; }
};

TEST_F(MainFrameTest, ClipboardFormatsAreRenderedOnDemandAndReleased)
{
    auto* frame = Open(new ClipboardFrame());
    ASSERT_TRUE(OpenClipboard(frame->m_hWnd));
    EmptyClipboard();
    SetClipboardData(CF_DIB, nullptr);
    SetClipboardData(CF_PALETTE, nullptr);
    CloseClipboard();

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_NE(GetClipboardData(CF_DIB), nullptr);
    // A format that cannot be rendered is left unset.
    EXPECT_EQ(GetClipboardData(CF_PALETTE), nullptr);
    EXPECT_EQ(frame->rendered, (std::vector<UINT>{CF_DIB, CF_PALETTE}));
    EXPECT_EQ(frame->released, 0);
    // Someone else empties the clipboard: the engine lets its image go.
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(frame->released, 1);

    // Going away with a promise outstanding, only the DIB is rendered.
    ASSERT_TRUE(OpenClipboard(frame->m_hWnd));
    EmptyClipboard();
    SetClipboardData(CF_DIB, nullptr);
    SetClipboardData(CF_BITMAP, nullptr);
    CloseClipboard();
    frame->rendered.clear();
    HWND window = frame->m_hWnd;
    DestroyWindow(window);
    ui_.PumpUntilIdle();
    EXPECT_EQ(IsClipboardFormatAvailable(CF_DIB), TRUE);
    EXPECT_EQ(IsClipboardFormatAvailable(CF_BITMAP), FALSE);
    vl::platform::ResetClipboard();
}

TEST_F(MainFrameTest, MenusAndDialogBoxesKeepIdleProcessingGoing)
{
    CMainFrame* frame = Open(new CMainFrame());
    app_->idles = 0;
    frame->SendMessage(WM_ENTERIDLE, MSGF_MENU, 0);
    EXPECT_EQ(app_->idles, 1);
    frame->SendMessage(WM_ENTERIDLE, MSGF_DIALOGBOX, 0);
    EXPECT_EQ(app_->idles, 2);
    frame->SendMessage(WM_ENTERIDLE, 1, 0);
    EXPECT_EQ(app_->idles, 2);
    // Opening a menu takes the splash away at once.
    frame->SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(frame->m_hWnd)), 0);
    EXPECT_EQ(app_->splashRemovals, std::vector<int>{1});
}

TEST_F(MainFrameTest, HelpCommandsReachTheApplication)
{
    CMainFrame* frame = Open(new CMainFrame());
    // The frame maps the six help commands (the tool bar's button among
    // them); each asks the application for help once.
    for (UINT id : {57666u, 57667u, 57668u, 57669u, 57670u, 57671u}) {
        EXPECT_TRUE(Update(frame, id).enabled) << id;
        const int before = LastHelpRequest().count;
        frame->SendMessage(WM_COMMAND, id);
        EXPECT_EQ(LastHelpRequest().count, before + 1) << id;
    }
}

} // namespace
