// Framework dialogs: values moved between members and controls by data
// exchange, a refused value answered through the responder, bitmap buttons
// drawing their four states, and a dialog bar docked at the right of a frame.
#include "platform/framework/BitmapButton.h"
#include "platform/framework/ControlWrappers.h"
#include "platform/framework/DataExchange.h"
#include "platform/framework/Dialog.h"
#include "platform/framework/DialogBar.h"
#include "platform/framework/FormView.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Folders.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/Resources.h"
#include "platform/win/Surface.h"
#include "platform/win/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// These ids have to agree with the templates in the resource module that the fixture loads; a
// wrong one shows up as a missing dialog or control.
constexpr UINT kValuesDialog = 7300;
constexpr UINT kButtonsDialog = 7320;
constexpr UINT kPanelTemplate = 7330;
constexpr int kCount = 7301;
constexpr int kRatio = 7302;
constexpr int kName = 7303;
constexpr int kSharp = 7304;
// First button of a radio group that ends at kLarge. The exchange stores the zero-based place in
// the group, so this button is 0 and kLarge is 2.
constexpr int kSmall = 7305;
constexpr int kLarge = 7307;
constexpr int kChoice = 7308;
constexpr int kList = 7309;
constexpr int kSlider = 7310;

// Reads what is really on the screen, so the window has to be painted and the point has to lie
// within the screen: the row access takes the coordinates as they are.
COLORREF DialogPixelAt(HWND hwnd, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    const vl::platform::Surface& s = vl::platform::ScreenSurface();
    // Four bytes to a pixel with blue first, hence the reversed order when the colour is put
    // together.
    const BYTE* px = s.Row(p.y) + p.x * 4;
    return RGB(px[2], px[1], px[0]);
}

std::string ItemText(HWND dialog, int id)
{
    // Zeroed, so the result is a valid string even if nothing is written; texts are cut to the
    // size of the buffer.
    char buffer[128] = {};
    GetDlgItemText(dialog, id, buffer, sizeof buffer);
    return buffer;
}

class ValuesDialog : public CDialog {
public:
    ValuesDialog() : CDialog(kValuesDialog) {}

    // Starting values that the tests expect to find in the controls. They differ from the ones
    // entered later, so a member that was not read back is noticed.
    int count = 7;
    double ratio = 0.25;
    CString name = "Tulip";
    int sharp = 1;
    int size = 2;
    int choice = 1;
    int listIndex = 2;
    int slider = 30;
    // Has no window until the first exchange attaches it to the count field.
    CEdit countEdit;

    BOOL OnInitDialog() override
    {
        // The lists and the slider range have to be ready before the base call, because that call
        // loads the members into the controls: selecting entry 1 of an empty combo box would fail.
        for (const char* s : {"a", "b", "c"})
            SendDlgItemMessage(m_hWnd, kChoice, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        for (const char* s : {"x", "y", "z"})
            SendDlgItemMessage(m_hWnd, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendDlgItemMessage(m_hWnd, kSlider, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
        return CDialog::OnInitDialog();
    }

    // Runs in both directions, and the order counts. Each check stands right behind the exchange
    // of its value, so that a refusal can return the focus to that control. A refusal also ends
    // the run: fields listed after it are not read.
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Control(dx, kCount, countEdit);
        DDX_Text(dx, kCount, count);
        DDV_MinMaxInt(dx, count, 1, 10);
        DDX_Text(dx, kRatio, ratio);
        DDX_Text(dx, kName, name);
        DDV_MaxChars(dx, name, 8);
        DDX_Check(dx, kSharp, sharp);
        // Given the first button of the group; size is the zero-based place of the checked one, so
        // 2 stands for kLarge.
        DDX_Radio(dx, kSmall, size);
        DDX_CBIndex(dx, kChoice, choice);
        DDX_LBIndex(dx, kList, listIndex);
        DDX_Slider(dx, kSlider, slider);
    }
};

class FrameworkDialogTest : public ::testing::Test {
protected:
    // The resource handle has to be set before a test creates a dialog, since templates are looked
    // up in that module.
    void SetUp() override
    {
        module_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_framework_test_resources.so").c_str());
        ASSERT_NE(module_, nullptr);
        AfxSetResourceHandle(module_);
        app_ = std::make_unique<CWinApp>("Dialogs");
    }
    // The order matters: windows go first, while the application object and the resources still
    // exist, then the application. The resource handle is cleared before the module is unloaded,
    // so that nothing looks up resources in a library that is gone.
    void TearDown() override
    {
        vl::platform::test::ResetWindowSystem();
        app_.reset();
        AfxSetResourceHandle(nullptr);
        // TearDown also runs when SetUp stopped at its ASSERT, and then there is no module to
        // free.
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    // Answers a message box with its OK button and notes its text.
    bool AnswerMessageBox(HWND box, std::vector<std::string>* texts)
    {
        char buffer[256] = {};
        GetDlgItemText(box, kMessageBoxTextId, buffer, sizeof buffer);
        texts->push_back(buffer);
        HWND ok = ui.FindById(box, IDOK);
        // False tells the driver that the window was not dealt with.
        if (ok == nullptr)
            return false;
        ui.Click(ok, 3, 3);
        return true;
    }

    vl::test::SettingsHome home_;
    HMODULE module_ = nullptr;
    vl::platform::test::UiDriver ui;
    // Held by pointer so that SetUp can make it after the resource handle is set and TearDown can
    // drop it before the module goes.
    std::unique_ptr<CWinApp> app_;
};

TEST_F(FrameworkDialogTest, ValuesRoundTripAndAnOutOfRangeValueIsRefused)
{
    ValuesDialog dialog;
    std::vector<std::string> boxes;
    // Where the conversation stands: 0 before the first OK, 1 after the refusal, 2 once the
    // corrected value has been sent.
    int step = 0;
    bool loadedRight = false;
    bool focusBack = false;
    ui.SetResponder([&](HWND modal) {
        // The responder is asked about message boxes as well as the dialog. Only the dialog has a
        // count field, so its absence marks a message box.
        if (GetDlgItem(modal, kCount) == nullptr)
            return AnswerMessageBox(modal, &boxes);
        if (step == 0) {
            // The members reached the controls.
            loadedRight = ItemText(modal, kCount) == "7" && ItemText(modal, kRatio) == "0.25" &&
                          ItemText(modal, kName) == "Tulip" && IsDlgButtonChecked(modal, kSharp) == BST_CHECKED &&
                          IsDlgButtonChecked(modal, kLarge) == BST_CHECKED &&
                          SendDlgItemMessage(modal, kChoice, CB_GETCURSEL, 0, 0) == 1 &&
                          SendDlgItemMessage(modal, kList, LB_GETCURSEL, 0, 0) == 2 &&
                          SendDlgItemMessage(modal, kSlider, TBM_GETPOS, 0, 0) == 30;
            // DDX_Control has attached the member to the real control by the time the dialog is
            // shown.
            EXPECT_EQ(dialog.countEdit.m_hWnd, GetDlgItem(modal, kCount));
            // New values, the count out of range.
            SetDlgItemText(modal, kCount, "12");
            // The blanks around the number are deliberate; reading has to accept them and give
            // 1.5.
            SetDlgItemText(modal, kRatio, " 1.5 ");
            SetDlgItemText(modal, kName, "Rose");
            CheckDlgButton(modal, kSharp, BST_UNCHECKED);
            CheckRadioButton(modal, kSmall, kLarge, kSmall);
            SendDlgItemMessage(modal, kChoice, CB_SETCURSEL, 2, 0);
            SendDlgItemMessage(modal, kList, LB_SETCURSEL, 0, 0);
            SendDlgItemMessage(modal, kSlider, TBM_SETPOS, TRUE, 55);
            // Moved on before the click, so that the next call already sees the new step whenever
            // it comes.
            step = 1;
            ui.Click(ui.FindById(modal, IDOK), 3, 3);
            return true;
        }
        if (step == 1) {
            // The refusal left the dialog up with the focus on the count.
            focusBack = GetFocus() == GetDlgItem(modal, kCount);
            SetDlgItemText(modal, kCount, "9");
            step = 2;
            ui.Click(ui.FindById(modal, IDOK), 3, 3);
            return true;
        }
        // Reached if the dialog is still up after the corrected value, which should not happen;
        // reporting it as unanswered makes the test fail.
        return false;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(loadedRight);
    EXPECT_TRUE(focusBack);
    // Exactly one box: 12 was refused, since the limit is 10, and 9 went through without another
    // message.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Please enter an integer between 1 and 10.");
    EXPECT_EQ(dialog.count, 9);
    EXPECT_DOUBLE_EQ(dialog.ratio, 1.5);
    EXPECT_EQ(dialog.name, "Rose");
    EXPECT_EQ(dialog.sharp, 0);
    // kSmall is the first button of its group, so checking it reads back as 0.
    EXPECT_EQ(dialog.size, 0);
    EXPECT_EQ(dialog.choice, 2);
    EXPECT_EQ(dialog.listIndex, 0);
    EXPECT_EQ(dialog.slider, 55);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(FrameworkDialogTest, TextsThatAreNoValueAreRefusedAndCancelKeepsTheMembers)
{
    struct Case {
        int id;
        const char* text;
        const char* message;
    };
    // "3x" shows that a number followed by other characters is not accepted in part, and
    // 99999999999 that a value above the int maximum of 2147483647 is refused instead of wrapping.
    // "Chrysanthemum" has 13 letters where 8 are allowed.
    const Case cases[] = {
        {kCount, "abc", "Please enter an integer."},
        {kCount, "3x", "Please enter an integer."},
        {kCount, "99999999999", "Please enter an integer."},
        {kRatio, "", "Please enter a number."},
        {kName, "Chrysanthemum", "Please enter no more than 8 characters."},
    };
    for (const Case& c : cases) {
        // A fresh dialog for each row brings back the starting values, so one row cannot affect
        // the next.
        ValuesDialog dialog;
        std::vector<std::string> boxes;
        bool tried = false;
        ui.SetResponder([&](HWND modal) {
            if (GetDlgItem(modal, kCount) == nullptr)
                return AnswerMessageBox(modal, &boxes);
            // First showing: enter the bad text and press OK. After the message box has been
            // answered the dialog is still up, and this time it is cancelled.
            if (!tried) {
                tried = true;
                SetDlgItemText(modal, c.id, c.text);
                ui.Click(ui.FindById(modal, IDOK), 3, 3);
            } else {
                ui.Click(ui.FindById(modal, IDCANCEL), 3, 3);
            }
            return true;
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << c.text;
        ASSERT_EQ(boxes.size(), 1u) << c.text;
        EXPECT_EQ(boxes[0], c.message);
        // Members exchanged before the refused one keep what was read;
        // the refused one and those after it are untouched.
        if (c.id == kCount) {
            EXPECT_EQ(dialog.count, 7);
        }
        EXPECT_EQ(dialog.sharp, 1);
    }
    EXPECT_TRUE(ui.Failures().empty());
    // A missing template: no dialog.
    CDialog missing(9999);
    // -1 means that no dialog was shown, which callers can tell from IDOK and IDCANCEL.
    EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(FrameworkDialogTest, BitmapButtonDrawsItsFourBitmaps)
{
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(kButtonsDialog));
    CBitmapButton button;
    // AutoLoad takes over the existing control and finds the bitmaps by the button's caption with
    // a letter added for each state; the one for the up state is required.
    ASSERT_TRUE(button.AutoLoad(7321, &dialog));
    CBitmapButton none;
    EXPECT_FALSE(none.AutoLoad(7322, &dialog)); // no "NONEU" bitmap
    EXPECT_FALSE(CBitmapButton().AutoLoad(7399, &dialog));
    CRect rect;
    button.GetClientRect(&rect);
    EXPECT_EQ(rect, CRect(0, 0, 20, 10)); // sized to the up bitmap

    // Repaints before reading, so that each check sees the state just set. The point (10, 5) is
    // the middle of the 20 by 10 button, and each bitmap has a colour of its own there.
    auto shown = [&] {
        button.Invalidate();
        ui.PumpUntilIdle();
        button.UpdateWindow();
        return DialogPixelAt(button.m_hWnd, 10, 5);
    };
    ::SetFocus(button.m_hWnd);
    EXPECT_EQ(shown(), RGB(0, 0, 200)); // focus
    ::SetFocus(::GetDlgItem(dialog.m_hWnd, 7322));
    // The focus had to move to another control first, because a focused button shows its focus
    // bitmap instead of this one.
    EXPECT_EQ(shown(), RGB(200, 0, 0)); // up
    button.SendMessage(BM_SETSTATE, TRUE);
    EXPECT_EQ(shown(), RGB(0, 200, 0)); // down
    // The pressed state is taken back before disabling, so the next check sees the disabled state
    // alone.
    button.SendMessage(BM_SETSTATE, FALSE);
    button.EnableWindow(FALSE);
    EXPECT_EQ(shown(), RGB(100, 100, 100)); // disabled
    dialog.DestroyWindow();
}

// Commands that reached the frame. It outlives a single test, so the test that reads it clears it
// first.
std::vector<UINT> g_frameCommands;

// A dialog bar with a handler of its own: command 7335 is the bar's
// business, the frame knows nothing of it.
class Panel : public CDialogBar {
public:
    const CommandMap* GetCommandMap() const override
    {
        static const CommandMap map = CommandMapBuilder<Panel>(CDialogBar::GetCommandMap())
                                          .OnCommand(7335, &Panel::OnOwn)
                                          .OnUpdate(7335, &Panel::OnUpdateOwn)
                                          .Build();
        return &map;
    }
    void OnOwn() { ownClicks++; }
    // Enables the button explicitly, so the idle update does not have to look for a handler
    // elsewhere.
    void OnUpdateOwn(CCmdUI* ui) { ui->Enable(TRUE); }
    int ownClicks = 0;
};

class PanelFrame : public CFrameWnd {
public:
    // A member of the frame, so the bar's object lives exactly as long as the frame's.
    Panel panel;
    int OnCreate(CREATESTRUCT* cs) override
    {
        // The base has to succeed before the bar is made as a child of this frame; passing on -1
        // gives up the creation.
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        // 550 is the bar's id, under which GetControlBar finds it again. CBRS_TOOLTIPS is needed
        // for the tips its buttons show.
        if (!panel.Create(this, kPanelTemplate, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT | CBRS_TOOLTIPS,
                          550))
            return -1;
        return 0;
    }
    const CommandMap* GetCommandMap() const override
    {
        static const CommandMap map =
            CommandMapBuilder<PanelFrame>(CFrameWnd::GetCommandMap()).OnCommand(7331, &PanelFrame::OnGo).Build();
        return &map;
    }
    void OnGo() { g_frameCommands.push_back(7331); }
    // Left empty on purpose: the base version deletes the frame, and these frames are on the
    // stack.
    void PostNcDestroy() override {}
};

TEST_F(FrameworkDialogTest, DialogBarDocksAtTheRightAndSendsCommandsToTheFrame)
{
    g_frameCommands.clear();
    PanelFrame frame;
    ASSERT_TRUE(frame.Create(nullptr, "Panel", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
    frame.ShowWindow(SW_SHOW);
    ui.PumpUntilIdle();
    CRect client;
    frame.GetClientRect(&client);
    CRect bar;
    frame.panel.GetWindowRect(&bar);
    // Brings the bar from screen coordinates into those of the frame's client area, so the two
    // rectangles can be compared.
    frame.ScreenToClient(&bar);
    // 60 dialog units are 120 pixels, plus the 2-pixel left border.
    EXPECT_EQ(bar, CRect(client.right - 122, 0, client.right, client.bottom))
        << bar.left << "," << bar.top << "," << bar.right << "," << bar.bottom << " in " << client.right << "x"
        << client.bottom;
    EXPECT_EQ(frame.GetControlBar(550), &frame.panel);
    HWND go = ui.FindById(frame.panel.m_hWnd, 7331);
    ASSERT_NE(go, nullptr);
    ui.Click(go, 5, 5);
    ui.PumpUntilIdle();
    // Panel's table has no entry for 7331, so the command went on to the frame and arrived there
    // once.
    EXPECT_EQ(g_frameCommands, std::vector<UINT>{7331});

    // Idle time: push buttons and owner-drawn buttons nobody handles go
    // grey; check boxes and the bar's own commands stay.
    app_->m_pMainWnd = &frame;
    // The idle update reaches the frame through the main window, so that has to be set beforehand.
    app_->OnIdle(0);
    ui.PumpUntilIdle();
    auto enabled = [&](int id) { return IsWindowEnabled(GetDlgItem(frame.panel.m_hWnd, id)) != FALSE; };
    // 7331 has its handler in the frame and 7335 in the bar, so both count as handled. Neither
    // class lists 7332, 7333 or 7334, and of these only 7333 keeps its state.
    EXPECT_TRUE(enabled(7331));
    EXPECT_FALSE(enabled(7332));
    EXPECT_TRUE(enabled(7333));
    EXPECT_FALSE(enabled(7334));
    EXPECT_TRUE(enabled(7335));
    ui.Click(GetDlgItem(frame.panel.m_hWnd, 7335), 5, 5);
    ui.PumpUntilIdle();
    EXPECT_EQ(frame.panel.ownClicks, 1);
    // Still the single entry from before: 7335 was handled by the bar and not passed on as well.
    EXPECT_EQ(g_frameCommands, std::vector<UINT>{7331});
    // Cleared before the frame goes, so the application does not keep naming a frame that is about
    // to end.
    app_->m_pMainWnd = nullptr;
    frame.DestroyWindow();
}

class CountForm : public CFormView {
    VL_RUNTIME_CLASS(CountForm, CFormView)
public:
    // The frame creates the view through its run-time class, which needs a default constructor;
    // the template id is therefore fixed here.
    CountForm() : CFormView(kValuesDialog) {}
    int count = 4;
    int sharpClicks = 0;
    // Uses the template of ValuesDialog but exchanges only the count, with limits of its own, so
    // the other controls stay as the template made them.
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, kCount, count);
        DDV_MinMaxInt(dx, count, 0, 50);
    }
    const CommandMap* GetCommandMap() const override
    {
        static const CommandMap map =
            CommandMapBuilder<CountForm>(CFormView::GetCommandMap()).OnCommand(kSharp, &CountForm::OnSharp).Build();
        return &map;
    }
    void OnSharp() { sharpClicks++; }
};

TEST_F(FrameworkDialogTest, FormViewFillsItsFrameAndExchangesValues)
{
    // On the heap because a plain CFrameWnd deletes itself once its window is destroyed; the test
    // must not delete it.
    auto* frame = new CFrameWnd;
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CountForm);
    ASSERT_TRUE(frame->Create(nullptr, "Form", WS_OVERLAPPEDWINDOW, CRect(0, 0, 500, 400), nullptr, nullptr, 0,
                              &context));
    // The view sits under the id of the first pane. The checked downcast gives null if something
    // else is there, and the ASSERT catches that.
    auto* form = DynamicDowncast<CountForm>(frame->GetDescendantWindow(static_cast<int>(AFX_IDW_PANE_FIRST), TRUE));
    ASSERT_NE(form, nullptr);
    frame->InitialUpdateFrame(nullptr, TRUE);
    ui.PumpUntilIdle();
    // The form is a child filling the frame, its controls loaded.
    EXPECT_TRUE(form->GetStyle() & WS_CHILD);
    CRect client;
    frame->GetClientRect(&client);
    CRect placed;
    form->GetWindowRect(&placed);
    frame->ScreenToClient(&placed);
    // No bars are docked in this frame, so the form should take the entire client area.
    EXPECT_EQ(placed, client);
    EXPECT_EQ(ItemText(form->m_hWnd, kCount), "4");
    SetDlgItemText(form->m_hWnd, kCount, "17");
    // TRUE moves the values from the controls to the members; the result is TRUE because 17 lies
    // within 0 to 50.
    EXPECT_TRUE(form->UpdateData(TRUE));
    EXPECT_EQ(form->count, 17);
    // Its controls' commands reach the view's table.
    ui.Click(ui.FindById(form->m_hWnd, kSharp), 3, 3);
    ui.PumpUntilIdle();
    EXPECT_EQ(form->sharpClicks, 1);
    frame->DestroyWindow();
}

std::string VisibleTipText(vl::platform::test::UiDriver& ui)
{
    HWND tip = ui.FindByClass(TOOLTIPS_CLASS);
    // A tip window may exist but be hidden, and that counts as none. The marker text keeps this
    // case apart from a visible tip without text.
    if (tip == nullptr || !IsWindowVisible(tip))
        return "(none)";
    char text[128] = {};
    GetWindowText(tip, text, sizeof text);
    return text;
}

TEST_F(FrameworkDialogTest, DialogBarControlsShowTheirCommandsTips)
{
    PanelFrame frame;
    ASSERT_TRUE(frame.Create(nullptr, "Panel", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
    frame.ShowWindow(SW_SHOW);
    ui.PumpUntilIdle();
    HWND go = GetDlgItem(frame.panel.m_hWnd, 7331);
    ui.MoveMouse(go, 5, 5);
    ui.MoveMouse(go, 6, 5);
    // Moves the driver's clock forward instead of waiting, so the delay before a tip passes at
    // once.
    ui.AdvanceClock(1000);
    ui.PumpUntilIdle();
    EXPECT_EQ(VisibleTipText(ui), "Go now");
    // The bar's empty part is no tool.
    ui.MoveMouse(frame.panel.m_hWnd, 100, 180);
    ui.AdvanceClock(1000);
    ui.PumpUntilIdle();
    EXPECT_EQ(VisibleTipText(ui), "(none)");
    frame.DestroyWindow();
}

// A window that names its own tool, as owner-drawn buttons of the program do.
class TippedButton : public CButton {
public:
    // Without an info object only the tool's id is asked for; with one, the description has to be
    // filled in too. Both paths must give the same id, or the tool would seem to change.
    INT_PTR OnToolHitTest(CPoint, TOOLINFO* info) const override
    {
        if (info == nullptr)
            return 77;
        info->hwnd = m_hWnd;
        info->uId = 77;
        ::GetClientRect(m_hWnd, &info->rect);
        // The cast only serves the field's non-const type. The text is a literal, so nobody may
        // write to it or free it.
        info->lpszText = const_cast<LPSTR>("Crop");
        return 77;
    }
};

TEST_F(FrameworkDialogTest, WindowsWithToolTipsEnabledNameTheirOwnTools)
{
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(kButtonsDialog));
    TippedButton button;
    // Attaches the object to a control that the template already made; from then on the hit test
    // above is asked for that window.
    ASSERT_TRUE(button.SubclassDlgItem(7321, &dialog));
    EXPECT_TRUE(button.EnableToolTips(TRUE));
    ui.MoveMouse(button.m_hWnd, 4, 4);
    ui.MoveMouse(button.m_hWnd, 5, 4);
    ui.AdvanceClock(1000);
    ui.PumpUntilIdle();
    EXPECT_EQ(VisibleTipText(ui), "Crop");
    // Takes down the tip now showing but leaves tips enabled; switching them off is the separate
    // step below.
    CWnd::CancelToolTips();
    ui.PumpUntilIdle();
    EXPECT_EQ(VisibleTipText(ui), "(none)");
    // Switched off: no tip any more.
    button.EnableToolTips(FALSE);
    // A new move and the full delay would bring the tip back if it were still enabled.
    ui.MoveMouse(button.m_hWnd, 6, 4);
    ui.AdvanceClock(1000);
    ui.PumpUntilIdle();
    EXPECT_EQ(VisibleTipText(ui), "(none)");
    dialog.DestroyWindow();
}

TEST_F(FrameworkDialogTest, ModelessDialogTakesTabFromTheProgramsLoopAndHidesOnOk)
{
    ValuesDialog dialog;
    ASSERT_TRUE(dialog.Create(kValuesDialog));
    dialog.ShowWindow(SW_SHOW);
    ui.PumpUntilIdle();
    HWND count = GetDlgItem(dialog.m_hWnd, kCount);
    ::SetFocus(count);
    // Built by hand and passed straight to the application, so the test can check whether it was
    // consumed, which a posted message would not show.
    MSG tab{count, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_TRUE(app_->PreTranslateMessage(&tab));
    // The focus went one control on in the tab order, from the count to the ratio.
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog.m_hWnd, kRatio));
    // Messages that are not keys are left to the window.
    MSG move{count, WM_MOUSEMOVE, 0, 0, 0, {0, 0}};
    EXPECT_FALSE(app_->PreTranslateMessage(&move));
    // OK takes the values and hides the dialog, which stays alive.
    SetDlgItemText(dialog.m_hWnd, kCount, "3");
    ui.Click(ui.FindById(dialog.m_hWnd, IDOK), 3, 3);
    ui.PumpUntilIdle();
    // 3 lies within the dialog's limits of 1 to 10, so OK is accepted without a message box.
    EXPECT_EQ(dialog.count, 3);
    EXPECT_TRUE(IsWindow(dialog.m_hWnd));
    EXPECT_FALSE(IsWindowVisible(dialog.m_hWnd));
    // OK only hid the window, so a modeless dialog has to be destroyed explicitly.
    dialog.DestroyWindow();
}

} // namespace

namespace {

// A form view's dialog keys do not swallow the frame's shortcuts: with the
// focus on a control of the form, Ctrl+S still reaches the frame's table
// (a side panel's button pressed last must not leave the program's
// shortcuts dead), while Tab still moves between the form's controls.
TEST_F(FrameworkDialogTest, FormViewLeavesTheFramesShortcutsWorking)
{
    auto* frame = new CFrameWnd;
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CountForm);
    ASSERT_TRUE(frame->Create(nullptr, "Form", WS_OVERLAPPEDWINDOW, CRect(0, 0, 500, 400), nullptr, nullptr, 0,
                              &context));
    auto* form = DynamicDowncast<CountForm>(frame->GetDescendantWindow(static_cast<int>(AFX_IDW_PANE_FIRST), TRUE));
    ASSERT_NE(form, nullptr);
    frame->InitialUpdateFrame(nullptr, TRUE);
    // Ctrl+S is tied to the command of the kSharp button, which CountForm handles, so sharpClicks
    // counts the shortcuts that got through.
    ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'S', static_cast<WORD>(kSharp)}};
    frame->m_hAccelTable = CreateAcceleratorTable(keys, 1);
    ASSERT_NE(frame->m_hAccelTable, nullptr);
    app_->m_pMainWnd = frame;
    ui.PumpUntilIdle();
    HWND sharp = GetDlgItem(form->m_hWnd, kSharp);
    ::SetFocus(sharp);
    ASSERT_EQ(GetFocus(), sharp);

    // The key message below carries only S. Whether Ctrl is down comes from the keyboard state, so
    // the key has to be pressed and pumped first.
    ui.KeyDown(VK_CONTROL);
    ui.PumpUntilIdle();
    MSG save{sharp, WM_KEYDOWN, 'S', 0, 0, {0, 0}};
    EXPECT_TRUE(app_->PreTranslateMessage(&save));
    ui.PumpUntilIdle();
    // One, not two: the shortcut must not be carried out by both the form's key handling and the
    // frame's table.
    EXPECT_EQ(form->sharpClicks, 1);
    // Released again, since a Ctrl still held would turn the next S into the shortcut.
    ui.KeyUp(VK_CONTROL);
    ui.PumpUntilIdle();

    // Without Ctrl the key is the form's: no command.
    MSG plain{sharp, WM_KEYDOWN, 'S', 0, 0, {0, 0}};
    // The return value is ignored here; what matters is that no command follows.
    app_->PreTranslateMessage(&plain);
    ui.PumpUntilIdle();
    EXPECT_EQ(form->sharpClicks, 1);
    // Tab still moves the focus inside the form.
    HWND count = GetDlgItem(form->m_hWnd, kCount);
    ::SetFocus(count);
    MSG tab{count, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_TRUE(app_->PreTranslateMessage(&tab));
    EXPECT_EQ(GetFocus(), GetDlgItem(form->m_hWnd, kRatio));

    // The frame deletes itself on the next line, so the application must let go of the pointer
    // first.
    app_->m_pMainWnd = nullptr;
    frame->DestroyWindow(); // the frame frees its table
}

} // namespace
