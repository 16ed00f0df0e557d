// Control bars in a frame: a tool bar from a bitmap strip and a status bar
// with three panes, laid out around the view; prompts of menu items and
// buttons in the status bar; the bars' visibility kept in the settings.
#include "platform/framework/ControlWrappers.h"
#include "platform/framework/Dc.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Module.h"
#include "platform/framework/StatusBar.h"
#include "platform/framework/ToolBar.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Folders.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/Registry.h"
#include "platform/win/Resources.h"
#include "platform/win/Surface.h"
#include "platform/win/System.h"
#include "platform/win/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr UINT kMainResource = 7100;
constexpr UINT kToolBarResource = 7200;
constexpr UINT ID_GRID = 40001;

COLORREF ScreenPixel(int x, int y)
{
    const vl::platform::Surface& s = vl::platform::ScreenSurface();
    const BYTE* p = s.Row(y) + x * 4;
    return RGB(p[2], p[1], p[0]);
}

// The colour at a client point of a window, read from the screen.
COLORREF PixelAt(HWND hwnd, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return ScreenPixel(p.x, p.y);
}

std::vector<UINT> g_commands;

class BarFrame : public CFrameWnd {
public:
    CToolBar toolBar;
    CStatusBar statusBar;
    BOOL gridChecked = TRUE;

    int OnCreate(CREATESTRUCT* cs) override
    {
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        if (!toolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM | CBRS_FLYBY |
                                      CBRS_TOOLTIPS) ||
            !toolBar.LoadToolBar(kToolBarResource))
            return -1;
        static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM};
        if (!statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP) ||
            !statusBar.SetIndicators(indicators, 3))
            return -1;
        return 0;
    }

    const CommandMap* GetCommandMap() const override
    {
        static const CommandMap map = CommandMapBuilder<BarFrame>(CFrameWnd::GetCommandMap())
                                          .OnCommand(ID_FILE_NEW, &BarFrame::OnNew)
                                          .OnCommand(ID_GRID, &BarFrame::OnGrid)
                                          .OnUpdate(ID_GRID, &BarFrame::OnUpdateGrid)
                                          .Build();
        return &map;
    }
    void OnNew() { g_commands.push_back(ID_FILE_NEW); }
    void OnGrid() { g_commands.push_back(ID_GRID); }
    void OnUpdateGrid(CCmdUI* ui) { ui->SetCheck(gridChecked ? 1 : 0); }
    // Not deleted by itself: the test owns the object.
    void PostNcDestroy() override {}
};

class FrameworkBarsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_commands.clear();
        module_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_framework_test_resources.so").c_str());
        ASSERT_NE(module_, nullptr);
        AfxSetResourceHandle(module_);
        app_ = std::make_unique<CWinApp>("Bars");
        app_->SetRegistryKey("Lumivane");
    }
    void TearDown() override
    {
        frame_.reset();
        vl::platform::test::ResetWindowSystem();
        app_.reset();
        AfxSetResourceHandle(nullptr);
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    BarFrame& Open()
    {
        frame_ = std::make_unique<BarFrame>();
        EXPECT_TRUE(frame_->Create(nullptr, "Bars", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300), nullptr,
                                   MAKEINTRESOURCE(kMainResource)));
        app_->m_pMainWnd = frame_.get();
        frame_->ShowWindow(SW_SHOW);
        frame_->UpdateWindow();
        ui.PumpUntilIdle();
        return *frame_;
    }

    void Idle()
    {
        app_->OnIdle(0);
        ui.PumpUntilIdle();
    }

    vl::test::SettingsHome home_;
    HMODULE module_ = nullptr;
    vl::platform::test::UiDriver ui;
    std::unique_ptr<CWinApp> app_;
    std::unique_ptr<BarFrame> frame_;
};

TEST_F(FrameworkBarsTest, ToolBarAndStatusBarTakeTheirEdgesAndTheViewGetsTheRest)
{
    BarFrame& frame = Open();
    // A view in the pane left over.
    CWnd view;
    ASSERT_TRUE(view.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 1, 1), &frame, AFX_IDW_PANE_FIRST));
    frame.RecalcLayout();
    ui.PumpUntilIdle();

    CRect client;
    frame.GetClientRect(&client);
    auto childRect = [&](CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        frame.ScreenToClient(&r);
        return r;
    };
    // The tool bar: 22-pixel buttons (16 + 7 by 15 + 7 from the resource),
    // 2 pixels above and below, and the 2-pixel bottom border.
    CRect tool = childRect(frame.toolBar);
    EXPECT_EQ(tool, CRect(0, 0, client.right, 22 + 2 + 2 + kBarBorderEdge));
    // The status bar along the bottom; the view fills what is between.
    CRect status = childRect(frame.statusBar);
    EXPECT_EQ(status.left, 0);
    EXPECT_EQ(status.right, client.right);
    EXPECT_EQ(status.bottom, client.bottom);
    EXPECT_GT(status.Height(), 10);
    EXPECT_EQ(childRect(view), CRect(0, tool.bottom, client.right, status.top));

    // Buttons: 23 wide from x = 4, the separator 8 wide.
    ASSERT_EQ(frame.toolBar.GetCount(), 5);
    struct Case {
        int index;
        CRect rect;
    } buttons[] = {{0, CRect(4, 2, 27, 24)}, {1, CRect(27, 2, 50, 24)}, {2, CRect(50, 2, 58, 24)},
                   {3, CRect(58, 2, 81, 24)}};
    for (const Case& c : buttons) {
        CRect r;
        frame.toolBar.GetItemRect(c.index, &r);
        EXPECT_EQ(r, c.rect) << c.index;
    }
    EXPECT_EQ(frame.toolBar.GetButtonStyle(2), TBBS_SEPARATOR);
    EXPECT_EQ(frame.toolBar.CommandToIndex(ID_FILE_SAVE), 3);

    // Three panes: the first stretches, the indicators are as wide as their
    // texts, all inside the bar and in order.
    ASSERT_EQ(frame.statusBar.GetCount(), 3);
    CRect panes[3];
    for (int i = 0; i < 3; i++)
        frame.statusBar.GetItemRect(i, &panes[i]);
    CRect statusClient;
    frame.statusBar.GetClientRect(&statusClient);
    EXPECT_EQ(panes[0].left, 2);
    EXPECT_EQ(panes[1].left, panes[0].right + kStatusPaneGap);
    EXPECT_EQ(panes[2].left, panes[1].right + kStatusPaneGap);
    EXPECT_EQ(panes[2].right, statusClient.right - 2);
    EXPECT_GT(panes[0].Width(), panes[1].Width());
    EXPECT_EQ(frame.statusBar.CommandToIndex(ID_INDICATOR_NUM), 2);
    EXPECT_EQ(frame.statusBar.GetPaneText(1), "CAP");

    // Pixels: the buttons show their images (red, green, blue in the strip;
    // button 3 takes the third image), the grey corners of the images are
    // transparent, and the bar's face and border lines are drawn.
    frame.UpdateWindow();
    ui.PumpUntilIdle();
    HWND bar = frame.toolBar.m_hWnd;
    EXPECT_EQ(PixelAt(bar, 4 + 11, 2 + 11), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(bar, 27 + 11, 2 + 11), RGB(0, 160, 0));
    EXPECT_EQ(PixelAt(bar, 58 + 11, 2 + 11), RGB(0, 0, 255));
    EXPECT_EQ(PixelAt(bar, 4 + 3, 2 + 3), GetSysColor(COLOR_BTNFACE)); // the image's grey edge
    EXPECT_EQ(PixelAt(bar, 200, 10), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(PixelAt(bar, 200, tool.Height() - 2), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(PixelAt(bar, 200, tool.Height() - 1), GetSysColor(COLOR_BTNHIGHLIGHT));
    // A sunken indicator pane: dark above, light below.
    HWND sb = frame.statusBar.m_hWnd;
    EXPECT_EQ(PixelAt(sb, panes[1].left + 3, panes[1].top), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(PixelAt(sb, panes[1].left + 3, panes[1].bottom - 1), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(FrameworkBarsTest, ButtonsSendCommandsAndTakeTheirStateInIdleTime)
{
    BarFrame& frame = Open();
    Idle();
    // ID_FILE_OPEN has no handler: disabled; the grid button is checked.
    EXPECT_TRUE(frame.toolBar.GetButtonStyle(1) & TBBS_DISABLED);
    EXPECT_FALSE(frame.toolBar.GetButtonStyle(0) & TBBS_DISABLED);
    EXPECT_TRUE(frame.toolBar.GetButtonStyle(4) & TBBS_CHECKED);
    frame.gridChecked = FALSE;
    Idle();
    EXPECT_FALSE(frame.toolBar.GetButtonStyle(4) & TBBS_CHECKED);

    HWND bar = frame.toolBar.m_hWnd;
    ui.Click(bar, 10, 10);   // New
    ui.Click(bar, 35, 10);   // Open: disabled, nothing
    ui.Click(bar, 54, 10);   // the separator
    ui.MouseDown(bar, 10, 10);
    ui.MouseUp(bar, 100, 10); // released elsewhere: no command
    ui.PumpUntilIdle();
    EXPECT_EQ(g_commands, std::vector<UINT>{ID_FILE_NEW});
    EXPECT_FALSE(frame.toolBar.GetButtonStyle(0) & TBBS_PRESSED);
}

TEST_F(FrameworkBarsTest, MenuItemsAndButtonsShowTheirPromptsInTheFirstPane)
{
    BarFrame& frame = Open();
    frame.SetMessageText(AFX_IDS_IDLEMESSAGE);
    EXPECT_EQ(frame.statusBar.GetPaneText(0), "Ready");

    // The menu (a modal loop, driven through the responder): the
    // highlighted item's prompt, the idle text when it closes.
    std::vector<CString> seen;
    int step = 0;
    ui.SetResponder([&](HWND) {
        if (step < 3) {
            seen.push_back(frame.statusBar.GetPaneText(0));
            ui.Press(VK_DOWN);
        } else {
            seen.push_back(frame.statusBar.GetPaneText(0));
            ui.Press(VK_ESCAPE);
            ui.Press(VK_ESCAPE);
        }
        step++;
        return true;
    });
    SendMessage(frame.m_hWnd, WM_SYSCHAR, 'f', 0x20000000);
    ui.PumpUntilIdle();
    ui.SetResponder(nullptr);
    EXPECT_EQ(ui.OpenMenuPopup(), nullptr);
    ASSERT_GE(seen.size(), 4u);
    // Whichever item is highlighted first, going down shows New, Open and
    // then the separator (no text) in turn.
    std::vector<CString> prompts;
    for (const CString& text : seen)
        prompts.push_back(text);
    EXPECT_NE(std::find(prompts.begin(), prompts.end(), CString("Create a new document")), prompts.end());
    EXPECT_NE(std::find(prompts.begin(), prompts.end(), CString("Open an existing document")), prompts.end());
    EXPECT_EQ(frame.statusBar.GetPaneText(0), "Ready");

    // The pane draws the text (dark pixels appear in it).
    frame.SetMessageText(ID_FILE_SAVE);
    EXPECT_EQ(frame.statusBar.GetPaneText(0), "Save the active document");
    frame.UpdateWindow();
    ui.PumpUntilIdle();
    CRect pane;
    frame.statusBar.GetItemRect(0, &pane);
    int dark = 0;
    for (int x = pane.left; x < pane.left + 60; x++)
        for (int y = pane.top; y < pane.bottom; y++)
            if (PixelAt(frame.statusBar.m_hWnd, x, y) == GetSysColor(COLOR_BTNTEXT))
                dark++;
    EXPECT_GT(dark, 10);

    // Fly-by: the mouse over a button shows its prompt, over the empty part
    // of the bar the idle text again.
    ui.MoveMouse(frame.toolBar.m_hWnd, 60, 10);
    ui.PumpUntilIdle();
    EXPECT_EQ(frame.statusBar.GetPaneText(0), "Save the active document");
    ui.MoveMouse(frame.toolBar.m_hWnd, 10, 10);
    ui.PumpUntilIdle();
    EXPECT_EQ(frame.statusBar.GetPaneText(0), "Create a new document");
    ui.MoveMouse(frame.toolBar.m_hWnd, 300, 10);
    ui.PumpUntilIdle();
    EXPECT_EQ(frame.statusBar.GetPaneText(0), "Ready");
    // Leaving the bar altogether brings the idle text back too.
    ui.MoveMouse(frame.toolBar.m_hWnd, 10, 10);
    ui.MoveMouse(frame.m_hWnd, 200, 150);
    ui.AdvanceClock(500);
    ui.PumpUntilIdle();
    EXPECT_EQ(frame.statusBar.GetPaneText(0), "Ready");
    // The tool tip of a button is the text after the line break.
    EXPECT_EQ(AfxCommandTip(ID_FILE_OPEN), "Open");
}

TEST_F(FrameworkBarsTest, HiddenBarStaysHiddenAfterARestart)
{
    {
        BarFrame& frame = Open();
        frame.ShowControlBar(&frame.statusBar, FALSE, FALSE);
        EXPECT_FALSE(frame.statusBar.GetStyle() & WS_VISIBLE);
        // The view would now reach the bottom.
        frame.RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, AFX_IDW_PANE_FIRST);
        frame.SaveBarState("Settings");
        frame.DestroyWindow();
        frame_.reset();
    }
    // A new process reads the settings file again.
    vl::platform::UnloadRegistry();
    app_ = std::make_unique<CWinApp>("Bars");
    app_->SetRegistryKey("Lumivane");
    BarFrame& again = Open();
    EXPECT_TRUE(again.statusBar.GetStyle() & WS_VISIBLE);
    again.LoadBarState("Settings");
    EXPECT_FALSE(again.statusBar.GetStyle() & WS_VISIBLE);
    EXPECT_TRUE(again.toolBar.GetStyle() & WS_VISIBLE);
    // The tool bar still takes the top; nothing is kept at the bottom.
    CRect left;
    again.RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, AFX_IDW_PANE_FIRST, CWnd::reposQuery,
                         &left);
    CRect client;
    again.GetClientRect(&client);
    CRect tool;
    again.toolBar.GetWindowRect(&tool);
    EXPECT_EQ(left, CRect(0, tool.Height(), client.right, client.bottom));
    EXPECT_EQ(again.GetControlBar(AFX_IDW_STATUS_BAR), &again.statusBar);
    // Asking moves nothing: shown again, the status bar is still where it
    // was until the frame lays out.
    again.statusBar.ShowWindow(SW_SHOWNA);
    CRect before;
    again.statusBar.GetWindowRect(&before);
    again.RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, AFX_IDW_PANE_FIRST, CWnd::reposQuery,
                         &left);
    CRect after;
    again.statusBar.GetWindowRect(&after);
    EXPECT_EQ(after, before);
    EXPECT_LT(left.bottom, client.bottom);
    again.statusBar.ShowWindow(SW_HIDE);

    // Damaged settings (an absurd bar count) change nothing.
    app_->WriteProfileInt("Settings-Summary", "Bars", 100000);
    again.ShowControlBar(&again.statusBar, TRUE, FALSE);
    again.LoadBarState("Settings");
    EXPECT_TRUE(again.statusBar.GetStyle() & WS_VISIBLE);
}

TEST_F(FrameworkBarsTest, ButtonsShowTheTextAfterTheLineBreakAsTheirToolTip)
{
    BarFrame& frame = Open();
    HWND bar = frame.toolBar.m_hWnd;
    ui.MoveMouse(bar, 30, 10); // Open
    ui.MoveMouse(bar, 32, 11);
    ui.AdvanceClock(1000);
    ui.PumpUntilIdle();
    HWND tip = ui.FindByClass(TOOLTIPS_CLASS);
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(IsWindowVisible(tip));
    char text[64] = {};
    GetWindowText(tip, text, sizeof text);
    EXPECT_STREQ(text, "Open");
    // The separator has no tip of its own.
    ui.MoveMouse(bar, 54, 10);
    ui.AdvanceClock(1000);
    ui.PumpUntilIdle();
    EXPECT_FALSE(IsWindowVisible(tip));
}

TEST_F(FrameworkBarsTest, ProgressBarSitsInAPaneAndPaneInfoChangesTheLayout)
{
    BarFrame& frame = Open();
    // Double the first pane's width as the program's main frame does: its
    // id and style stay.
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    frame.statusBar.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(id, ID_INDICATOR_CAPS);
    frame.statusBar.SetPaneInfo(1, id, style, width * 2);
    CRect pane;
    frame.statusBar.GetItemRect(1, &pane);
    EXPECT_EQ(pane.Width(), width * 2 + 2 * (kStatusPaneBorder + kStatusPaneMargin));

    CRect area;
    frame.statusBar.GetItemRect(0, &area);
    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_VISIBLE, area, &frame.statusBar, 1));
    progress.SetRange(0, 100);
    progress.SetPos(100);
    progress.UpdateWindow();
    ui.PumpUntilIdle();
    CRect placed;
    progress.GetWindowRect(&placed);
    frame.statusBar.ScreenToClient(&placed);
    EXPECT_EQ(placed, area);
    // Full: the bar's colour fills the middle of the pane.
    COLORREF middle = PixelAt(progress.m_hWnd, area.Width() / 2, area.Height() / 2);
    EXPECT_NE(middle, GetSysColor(COLOR_BTNFACE));
    // Panes out of range are refused quietly.
    EXPECT_FALSE(frame.statusBar.SetPaneText(3, "x"));
    frame.statusBar.GetItemRect(7, &area);
    EXPECT_TRUE(area.IsRectEmpty());
}

TEST_F(FrameworkBarsTest, DamagedToolBarResourcesAreRefused)
{
    BarFrame& frame = Open();
    CToolBar bar;
    ASSERT_TRUE(bar.Create(&frame));
    for (UINT id : {7201u, 7202u, 7203u, 7204u, 7299u}) {
        EXPECT_FALSE(bar.LoadToolBar(id)) << id;
    }
    // A good one still loads afterwards, and the frame made room for it.
    EXPECT_TRUE(bar.LoadToolBar(kToolBarResource));
    EXPECT_EQ(bar.GetCount(), 5);
    // A strip whose images are not as high as the bar's image size.
    bar.SetSizes(CSize(23, 22), CSize(16, 20));
    EXPECT_FALSE(bar.LoadBitmap(kToolBarResource));
    bar.DestroyWindow();
}

} // namespace
