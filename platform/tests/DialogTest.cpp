// The dialog manager and the standard controls, driven by queued input:
// focus and Tab order, the default button, Escape, typing into edits, check
// boxes, radio groups, list selection, owner-drawn buttons and message boxes,
// each checked by the notifications that reach the dialog procedure.
#include "WindowTestSupport.h"

#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Folders.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/Resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl::platform::testing;
using vl::platform::test::UiDriver;

namespace {

struct DialogNote {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    UINT action = 0;  // WM_DRAWITEM only
    UINT state = 0;
};

std::vector<DialogNote> g_dialogNotes;
HBRUSH g_dialogBrush = nullptr;
std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> g_extra;

INT_PTR RecordingProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: g_dialogNotes.push_back({msg, wParam, lParam}); break;
    case WM_COMMAND: g_dialogNotes.push_back({msg, wParam, lParam}); break;
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        g_dialogNotes.push_back({msg, wParam, lParam, dis->itemAction, dis->itemState});
        FillRect(dis->hDC, &dis->rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return TRUE;
    }
    case WM_CTLCOLORDLG:
        if (g_dialogBrush != nullptr)
            return reinterpret_cast<INT_PTR>(g_dialogBrush);
        break;
    default: break;
    }
    if (g_extra)
        return g_extra(dialog, msg, wParam, lParam);
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// "id:code" for every WM_COMMAND recorded, in order.
std::string Commands()
{
    std::string out;
    for (const DialogNote& n : g_dialogNotes)
        if (n.msg == WM_COMMAND) {
            if (!out.empty())
                out += ' ';
            out += std::to_string(LOWORD(n.wParam)) + ":" + std::to_string(HIWORD(n.wParam));
        }
    return out;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_dialogNotes.clear();
        g_dialogBrush = nullptr;
        g_extra = nullptr;
        module_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_test_resources.so").c_str());
        ASSERT_NE(module_, nullptr);
        owner_ = MakeTopLevel("Owner", 0, 0, 600, 500);
    }
    void TearDown() override
    {
        vl::platform::test::ResetWindowSystem();
        if (module_ != nullptr)
            FreeLibrary(module_);
        g_extra = nullptr;
    }

    HWND OpenModeless()
    {
        HWND dialog = CreateDialogParam(module_, MAKEINTRESOURCE(200), owner_, RecordingProc, 42);
        Pump(dialog);
        return dialog;
    }

    // The message loop of a program with a modeless dialog.
    void Pump(HWND dialog)
    {
        MSG msg;
        for (int guard = 0; guard < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++guard)
            if (!IsDialogMessage(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
    }

    void Keys(HWND dialog, UINT vk, std::initializer_list<UINT> modifiers = {})
    {
        ui.Press(vk, modifiers);
        Pump(dialog);
    }

    HMODULE module_ = nullptr;
    HWND owner_ = nullptr;
    UiDriver ui;
};

TEST_F(DialogTest, InitDialogGetsTheParamAndTheFirstTabStopTakesTheFocusWithItsTextSelected)
{
    HWND dialog = OpenModeless();
    ASSERT_NE(dialog, nullptr);
    HWND edit = GetDlgItem(dialog, 201);
    ASSERT_FALSE(g_dialogNotes.empty());
    EXPECT_EQ(g_dialogNotes[0].msg, static_cast<UINT>(WM_INITDIALOG));
    EXPECT_EQ(g_dialogNotes[0].lParam, 42);
    EXPECT_EQ(reinterpret_cast<HWND>(g_dialogNotes[0].wParam), edit);
    EXPECT_EQ(GetFocus(), edit);
    DWORD a = 9, b = 9;
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 3u);
    // Dialog units: 8 x 16 base units make a unit 2 pixels each way.
    RECT client;
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 240);
    RECT r{1, 1, 4, 8};
    ASSERT_TRUE(MapDialogRect(dialog, &r));
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 8);
    EXPECT_EQ(r.bottom, 16);
    RECT item;
    GetWindowRect(edit, &item);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    EXPECT_EQ(item.left - origin.x, 80);
    EXPECT_EQ(item.right - item.left, 160);
}

// A control that the dialog procedure disables or hides while it starts
// does not take the focus: the first tab stop still usable after
// WM_INITDIALOG does (a disabled list would otherwise show its selection
// highlighted while no key reaches it).
TEST_F(DialogTest, TheFirstTabStopLeftUsableByInitDialogTakesTheFocus)
{
    g_extra = [](HWND dialog, UINT msg, WPARAM, LPARAM) -> INT_PTR {
        if (msg != WM_INITDIALOG)
            return FALSE;
        EnableWindow(GetDlgItem(dialog, 201), FALSE);
        ShowWindow(GetDlgItem(dialog, 202), SW_HIDE);
        return TRUE;
    };
    HWND dialog = OpenModeless();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 203));
    // Activating the dialog again gives the focus back to the same control.
    SetFocus(owner_);
    SendMessage(dialog, WM_ACTIVATE, WA_ACTIVE, 0);
    Pump(dialog);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 203));
}

TEST_F(DialogTest, TypingReplacesTheSelectionWithUpdateAndChangePerCharacter)
{
    HWND dialog = OpenModeless();
    HWND edit = GetDlgItem(dialog, 201);
    g_dialogNotes.clear();
    ui.Type("xy");
    Pump(dialog);
    char text[32];
    GetDlgItemText(dialog, 201, text, sizeof text);
    EXPECT_STREQ(text, "xy");
    EXPECT_EQ(Commands(), "201:1024 201:768 201:1024 201:768");
    // Keys move and extend the selection; Backspace removes it.
    Keys(dialog, VK_HOME);
    Keys(dialog, VK_RIGHT, {VK_SHIFT});
    EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), MAKELONG(0, 1));
    Keys(dialog, VK_BACK);
    GetDlgItemText(dialog, 201, text, sizeof text);
    EXPECT_STREQ(text, "y");
    // The limit keeps the text and says so.
    SendMessage(edit, EM_LIMITTEXT, 3, 0);
    Keys(dialog, VK_END);
    g_dialogNotes.clear();
    ui.Type("abc");
    Pump(dialog);
    GetDlgItemText(dialog, 201, text, sizeof text);
    EXPECT_STREQ(text, "yab");
    EXPECT_EQ(Commands(), "201:1024 201:768 201:1024 201:768 201:1281");
    SendMessage(edit, EM_SETSEL, 1, 2);
    SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("Q"));
    GetDlgItemText(dialog, 201, text, sizeof text);
    EXPECT_STREQ(text, "yQb");
}

TEST_F(DialogTest, NumberEditRefusesOtherCharactersWithABeep)
{
    HWND dialog = OpenModeless();
    Keys(dialog, VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 202));
    int beeps = vl::platform::BeepCount();
    ui.Type("1a2");
    Pump(dialog);
    BOOL ok = FALSE;
    EXPECT_EQ(GetDlgItemInt(dialog, 202, &ok, FALSE), 12u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(vl::platform::BeepCount(), beeps + 1);
}

TEST_F(DialogTest, TabAndShiftTabFollowTheTabStopsAndFocusNotificationsReachTheDialog)
{
    HWND dialog = OpenModeless();
    g_dialogNotes.clear();
    const int order[] = {202, 203, 204, 205, 208, 209, IDOK, IDCANCEL, 201};
    for (int id : order) {
        Keys(dialog, VK_TAB);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
    }
    EXPECT_EQ(Commands().substr(0, 15), "201:512 202:256");
    Keys(dialog, VK_TAB, {VK_SHIFT});
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDCANCEL);
    Keys(dialog, VK_TAB, {VK_SHIFT});
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDOK);
}

// Alt+F4 closes the window that holds the focused control: a dialog is
// cancelled as by its close box.
TEST_F(DialogTest, AltF4OnAControlCancelsTheDialog)
{
    HWND dialog = OpenModeless();
    ASSERT_EQ(GetFocus(), GetDlgItem(dialog, 201));
    g_dialogNotes.clear();
    Keys(dialog, VK_F4, {VK_MENU});
    EXPECT_EQ(Commands(), "2:0");
}

TEST_F(DialogTest, EnterPressesTheDefaultButtonAndEscapeCancels)
{
    HWND dialog = OpenModeless();
    EXPECT_EQ(SendMessage(dialog, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
    g_dialogNotes.clear();
    Keys(dialog, VK_RETURN);
    Keys(dialog, VK_ESCAPE);
    EXPECT_EQ(Commands(), "1:0 2:0");
    // Enter on a focused push button presses that one; it also looks like the default.
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(cancel), TRUE);
    EXPECT_EQ(SendMessage(cancel, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, static_cast<LRESULT>(DLGC_DEFPUSHBUTTON));
    EXPECT_EQ(SendDlgItemMessage(dialog, IDOK, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, 0);
    g_dialogNotes.clear();
    Keys(dialog, VK_RETURN);
    EXPECT_EQ(Commands(), "2:0");
    // DM_SETDEFID moves the default.
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, 201)), TRUE);
    SendMessage(dialog, DM_SETDEFID, IDCANCEL, 0);
    g_dialogNotes.clear();
    Keys(dialog, VK_RETURN);
    EXPECT_EQ(Commands(), "2:0");
    // A disabled default button only beeps.
    EnableWindow(cancel, FALSE);
    int beeps = vl::platform::BeepCount();
    g_dialogNotes.clear();
    Keys(dialog, VK_RETURN);
    EXPECT_EQ(Commands(), "");
    EXPECT_EQ(vl::platform::BeepCount(), beeps + 1);
}

TEST_F(DialogTest, CheckBoxesBySpaceAndMouse)
{
    HWND dialog = OpenModeless();
    HWND autoCheck = GetDlgItem(dialog, 203);
    HWND manual = GetDlgItem(dialog, 204);
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(autoCheck), TRUE);
    g_dialogNotes.clear();
    Keys(dialog, VK_SPACE);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 203), BST_CHECKED);
    ui.Click(autoCheck, 5, 5);
    Pump(dialog);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 203), BST_UNCHECKED);
    // A plain check box only tells; the program checks it.
    ui.Click(manual, 5, 5);
    Pump(dialog);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 204), BST_UNCHECKED);
    EXPECT_EQ(GetFocus(), manual);
    EXPECT_EQ(Commands(), "203:0 203:0 204:0");
    CheckDlgButton(dialog, 204, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 204), BST_CHECKED);
    // Released outside the button: no click.
    g_dialogNotes.clear();
    ui.MouseDown(autoCheck, 5, 5);
    ui.MoveMouse(autoCheck, 300, 5);
    ui.MouseUp(autoCheck, 300, 5);
    Pump(dialog);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 203), BST_UNCHECKED);
    EXPECT_EQ(Commands(), "");
    // A group box over the check box lets its clicks through.
    RECT r{};
    GetWindowRect(autoCheck, &r);
    POINT corner{r.left - 4, r.top - 8};
    ScreenToClient(dialog, &corner);
    HWND group = CreateWindow("BUTTON", "Group", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, corner.x, corner.y,
                              r.right - r.left + 8, r.bottom - r.top + 12, dialog, nullptr, nullptr, nullptr);
    ASSERT_NE(group, nullptr);
    SetWindowPos(group, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_EQ(WindowFromPoint(POINT{r.left + 5, r.top + 5}), autoCheck);
    ui.Click(autoCheck, 5, 5);
    Pump(dialog);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 203), BST_CHECKED);
}

TEST_F(DialogTest, AltLetterReachesTheMarkedControl)
{
    HWND dialog = OpenModeless();
    Keys(dialog, VK_TAB);
    g_dialogNotes.clear();
    Keys(dialog, 'C', {VK_MENU});
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 203);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 203), BST_CHECKED);
    Keys(dialog, 'N', {VK_MENU});  // the label "&Name:" hands the focus to the edit after it
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 201);
    Keys(dialog, 'G', {VK_MENU});
    EXPECT_EQ(IsDlgButtonChecked(dialog, 206), BST_CHECKED);
    EXPECT_EQ(Commands(), "202:512 203:0 201:256 201:512 206:0");
}

TEST_F(DialogTest, ArrowsMoveWithinTheRadioGroupAndCheckAsTheyGo)
{
    HWND dialog = OpenModeless();
    CheckRadioButton(dialog, 205, 207, 205);
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, 205)), TRUE);
    g_dialogNotes.clear();
    Keys(dialog, VK_DOWN);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 206);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 206), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 205), BST_UNCHECKED);
    Keys(dialog, VK_DOWN);
    Keys(dialog, VK_DOWN);  // wraps within the group
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 205);
    EXPECT_EQ(Commands(), "206:0 207:0 205:0");
    ui.Click(GetDlgItem(dialog, 207), 5, 5);
    Pump(dialog);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 207), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 205), BST_UNCHECKED);
    // Tab into the group lands on the checked one.
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, 204)), TRUE);
    Keys(dialog, VK_TAB);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 207);
}

TEST_F(DialogTest, ListSelectionByMouseAndKeys)
{
    HWND dialog = OpenModeless();
    HWND list = GetDlgItem(dialog, 208);
    for (const char* s : {"pear", "apple", "fig"})
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    char text[16];
    SendMessage(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "fig");
    int h = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(h, 0);
    g_dialogNotes.clear();
    // Pressed on the first row, dragged to the second: one change, on release.
    ui.MouseDown(list, 5, h / 2);
    Pump(dialog);
    ui.MoveMouse(list, 5, h + h / 2);
    Pump(dialog);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Commands(), "201:512 208:4");
    ui.MouseUp(list, 5, h + h / 2);
    Pump(dialog);
    EXPECT_EQ(Commands(), "201:512 208:4 208:1");
    g_dialogNotes.clear();
    Keys(dialog, VK_DOWN);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
    Keys(dialog, VK_DOWN);  // already last: nothing changes
    Keys(dialog, VK_HOME);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
    ui.DoubleClick(list, 5, h / 2);
    Pump(dialog);
    EXPECT_EQ(Commands(), "208:1 208:1 208:2");
    EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("PEAR")), 2);
    EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 7, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), -1);
}

TEST_F(DialogTest, OwnerDrawnButtonGetsDrawItemWithItsStates)
{
    HWND dialog = OpenModeless();
    HWND button = GetDlgItem(dialog, 209);
    UpdateWindow(dialog);
    g_dialogNotes.clear();
    ui.MouseDown(button, 5, 5);
    Pump(dialog);
    ui.MouseUp(button, 5, 5);
    Pump(dialog);
    std::vector<std::pair<UINT, UINT>> draws;
    for (const DialogNote& n : g_dialogNotes)
        if (n.msg == WM_DRAWITEM)
            draws.emplace_back(n.action, n.state);
    ASSERT_GE(draws.size(), 3u);
    EXPECT_EQ(draws[0], std::make_pair(ODA_FOCUS, ODS_FOCUS));
    EXPECT_EQ(draws[1], std::make_pair(ODA_SELECT, ODS_SELECTED | ODS_FOCUS));
    EXPECT_EQ(draws[2], std::make_pair(ODA_SELECT, ODS_FOCUS));
    EXPECT_EQ(Commands(), "201:512 209:0");
    EnableWindow(button, FALSE);
    g_dialogNotes.clear();
    UpdateWindow(button);
    ASSERT_FALSE(g_dialogNotes.empty());
    EXPECT_EQ(g_dialogNotes.back().msg, static_cast<UINT>(WM_DRAWITEM));
    EXPECT_EQ(g_dialogNotes.back().action, ODA_DRAWENTIRE);
    EXPECT_EQ(g_dialogNotes.back().state, ODS_DISABLED);
}

TEST_F(DialogTest, DialogProcedureBrushPaintsTheBackground)
{
    g_dialogBrush = CreateSolidBrush(RGB(200, 0, 0));
    HWND dialog = OpenModeless();
    UpdateWindow(dialog);
    HDC dc = GetDC(dialog);
    EXPECT_EQ(GetPixel(dc, 395, 235), RGB(200, 0, 0));
    ReleaseDC(dialog, dc);
    DestroyWindow(dialog);
    DeleteObject(g_dialogBrush);
    g_dialogBrush = nullptr;
}

TEST_F(DialogTest, ModalDialogDisablesItsOwnerAndAnswersEndDialog)
{
    g_extra = [](HWND dialog, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
        if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
            EndDialog(dialog, static_cast<INT_PTR>(GetDlgItemInt(dialog, 202, nullptr, FALSE)));
            return TRUE;
        }
        return FALSE;
    };
    bool ownerEnabled = true;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        if (step++ > 0)
            return false;
        ownerEnabled = IsWindowEnabled(owner_) != FALSE;
        char caption[32];
        GetWindowText(modal, caption, sizeof caption);
        EXPECT_STREQ(caption, "Options");
        ui.Press(VK_TAB);
        ui.Type("77\r");
        return true;
    });
    INT_PTR result = DialogBoxParam(module_, MAKEINTRESOURCE(200), owner_, RecordingProc, 0);
    EXPECT_EQ(result, 77);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_EQ(ui.FindByText("Options"), nullptr);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(DialogTest, NestedMessageBoxInsideAModalDialog)
{
    int inner = 0;
    g_extra = [&inner](HWND dialog, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
        if (msg == WM_COMMAND && LOWORD(wParam) == 209) {
            inner = MessageBox(dialog, "Sure?", "Question", MB_YESNO | MB_ICONQUESTION);
            return TRUE;
        }
        if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    };
    HWND dialogSeen = nullptr;
    bool dialogEnabledUnderBox = true;
    ui.SetResponder([&](HWND modal) {
        char caption[32];
        GetWindowText(modal, caption, sizeof caption);
        if (std::string(caption) == "Options" && inner == 0) {
            dialogSeen = modal;
            HWND draw = GetDlgItem(modal, 209);
            ui.Click(draw, 3, 3);
            return true;
        }
        if (std::string(caption) == "Question") {
            dialogEnabledUnderBox = IsWindowEnabled(dialogSeen) != FALSE;
            ui.Click(ui.FindByText("&No", modal), 5, 5);
            return true;
        }
        if (std::string(caption) == "Options") {
            ui.Press(VK_ESCAPE);
            return true;
        }
        return false;
    });
    EXPECT_EQ(DialogBoxParam(module_, MAKEINTRESOURCE(200), owner_, RecordingProc, 0), IDCANCEL);
    EXPECT_EQ(inner, IDNO);
    EXPECT_FALSE(dialogEnabledUnderBox);
    EXPECT_TRUE(ui.Failures().empty());
}

std::string Caption(HWND window)
{
    char caption[32];
    GetWindowText(window, caption, sizeof caption);
    return caption;
}

// Answers the refusing box ("Velluna") with Enter; false for other windows.
bool AnswerTheBox(UiDriver& ui, HWND modal)
{
    if (Caption(modal) != "Velluna")
        return false;
    ui.Press(VK_RETURN);
    return true;
}

// The dialog refuses OK with a box (`raise` shows it) and ends on Cancel;
// `boxes` counts the refusals.
void RaiseABoxOnOk(int* boxes, std::function<void(HWND)> raise)
{
    g_extra = [boxes, raise](HWND dialog, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
        if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
            ++*boxes;
            raise(dialog);
            return TRUE;
        }
        if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    };
}

// A box that a dialog's OK raises over the window the dialog holds disabled
// (an engine message owned by the main window) gives the keys back to the
// dialog when it is answered: the dialog is the window the user works in.
TEST_F(DialogTest, ABoxOverTheDisabledOwnerGivesTheKeysBackToTheDialog)
{
    int boxes = 0;
    RaiseABoxOnOk(&boxes, [this](HWND) { MessageBox(owner_, "Too large", "Velluna", MB_OK); });
    HWND dialogSeen = nullptr;
    HWND activeAfterBox = nullptr;
    bool focusInDialog = false;
    int dialogTurns = 0;
    ui.SetResponder([&](HWND modal) {
        if (AnswerTheBox(ui, modal))
            return true;
        if (Caption(modal) != "Options")
            return false;
        dialogSeen = modal;
        switch (dialogTurns++) {
        case 0:
            ui.Press(VK_RETURN); // OK: the box
            return true;
        case 1:
            activeAfterBox = GetActiveWindow();
            focusInDialog = GetFocus() == modal || IsChild(modal, GetFocus());
            ui.Press(VK_ESCAPE);
            return true;
        default:
            // Escape reached nobody: end the dialog so that the test ends.
            EndDialog(modal, IDABORT);
            return true;
        }
    });
    EXPECT_EQ(DialogBoxParam(module_, MAKEINTRESOURCE(200), owner_, RecordingProc, 0), IDCANCEL);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(activeAfterBox, dialogSeen);
    EXPECT_TRUE(focusInDialog);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_TRUE(ui.Failures().empty());
}

// A dialog that refuses OK puts the focus into the field at fault and tells
// why in a box it owns: once the box is answered the keys go to that field,
// not back to the dialog's first control.
TEST_F(DialogTest, ABoxOwnedByTheDialogGivesTheFocusBackToTheControlThatHeldIt)
{
    int boxes = 0;
    RaiseABoxOnOk(&boxes, [](HWND dialog) {
        HWND field = GetDlgItem(dialog, 202);
        SetFocus(field);
        SendMessage(field, EM_SETSEL, 0, 0x7FFF);
        MessageBox(dialog, "Enter a value from 1 to 9.", "Velluna", MB_OK);
    });
    HWND focusAfterBox = nullptr;
    HWND field = nullptr;
    char typed[16] = "";
    int dialogTurns = 0;
    ui.SetResponder([&](HWND modal) {
        if (AnswerTheBox(ui, modal))
            return true;
        if (Caption(modal) != "Options")
            return false;
        switch (dialogTurns++) {
        case 0:
            field = GetDlgItem(modal, 202);
            ui.Press(VK_TAB);
            ui.Type("55");
            ui.Press(VK_RETURN); // OK: refused, with the box
            return true;
        case 1:
            focusAfterBox = GetFocus();
            ui.Type("7"); // replaces the selected text of the field
            return true;
        case 2:
            GetWindowText(field, typed, sizeof typed);
            ui.Press(VK_ESCAPE);
            return true;
        default: EndDialog(modal, IDABORT); return true;
        }
    });
    EXPECT_EQ(DialogBoxParam(module_, MAKEINTRESOURCE(200), owner_, RecordingProc, 0), IDCANCEL);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(focusAfterBox, field);
    EXPECT_STREQ(typed, "7");
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(DialogTest, MessageBoxAnswersThePressedButton)
{
    struct Case {
        UINT type;
        UINT key;  // 0: click the button named
        const char* button;
        int expected;
    };
    const Case cases[] = {
        {MB_OK, 0, "OK", IDOK},
        {MB_OK, VK_ESCAPE, nullptr, IDOK},
        {MB_OKCANCEL, VK_ESCAPE, nullptr, IDCANCEL},
        {MB_OKCANCEL, VK_RETURN, nullptr, IDOK},
        {MB_YESNO | MB_DEFBUTTON2, VK_RETURN, nullptr, IDNO},
        {MB_YESNO, 0, "&Yes", IDYES},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION, 0, "Cancel", IDCANCEL},
        {MB_RETRYCANCEL, VK_TAB, nullptr, 0},  // Tab then Enter: the second button
        {MB_ABORTRETRYIGNORE | MB_ICONHAND, 0, "&Ignore", IDIGNORE},
        // A letter alone answers the button it marks.
        {MB_YESNOCANCEL | MB_ICONQUESTION, 'N', nullptr, IDNO},
        {MB_YESNO, 'Y', nullptr, IDYES},
        {MB_ABORTRETRYIGNORE, 'R', nullptr, IDRETRY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        bool ownerEnabled = true;
        std::string text, caption;
        int step = 0;
        ui.SetResponder([&](HWND modal) {
            if (step++ > 0)
                return false;
            ownerEnabled = IsWindowEnabled(owner_) != FALSE;
            char buffer[64];
            GetDlgItemText(modal, kMessageBoxTextId, buffer, sizeof buffer);
            text = buffer;
            GetWindowText(modal, buffer, sizeof buffer);
            caption = buffer;
            if (c.key == VK_TAB) {
                ui.Press(VK_TAB);
                ui.Press(VK_RETURN);
            } else if (c.key != 0) {
                ui.Press(c.key);
            } else {
                ui.Click(ui.FindByText(c.button, modal), 5, 5);
            }
            return true;
        });
        int beeps = vl::platform::BeepCount();
        int result = MessageBox(owner_, "Disk full", "Velluna", c.type);
        EXPECT_EQ(result, c.expected != 0 ? c.expected : IDCANCEL);
        EXPECT_FALSE(ownerEnabled);
        EXPECT_TRUE(IsWindowEnabled(owner_));
        EXPECT_EQ(text, "Disk full");
        EXPECT_EQ(caption, "Velluna");
        EXPECT_EQ(vl::platform::BeepCount(), beeps + 1);
    }
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(DialogTest, MessageBoxWithoutAResponderFailsInsteadOfHanging)
{
    EXPECT_EQ(MessageBox(owner_, "Nobody answers", nullptr, MB_OK), 0);
    ASSERT_FALSE(ui.Failures().empty());
    EXPECT_NE(ui.Failures()[0].find("Error"), std::string::npos);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_EQ(ui.FindByText("Nobody answers"), nullptr);
}

TEST_F(DialogTest, DialogItemIntegers)
{
    HWND dialog = OpenModeless();
    struct Case {
        const char* text;
        BOOL isSigned;
        BOOL ok;
        UINT value;
    };
    const Case cases[] = {
        {"  42 ", FALSE, TRUE, 42},        {"-5", TRUE, TRUE, static_cast<UINT>(-5)},
        {"-5", FALSE, FALSE, 0},           {"4294967295", FALSE, TRUE, 4294967295u},
        {"4294967296", FALSE, FALSE, 0},   {"2147483648", TRUE, FALSE, 0},
        {"-2147483648", TRUE, TRUE, 0x80000000u}, {"12a", FALSE, FALSE, 0},
        {"", FALSE, FALSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetDlgItemText(dialog, 201, c.text);
        BOOL ok = 2;
        EXPECT_EQ(GetDlgItemInt(dialog, 201, &ok, c.isSigned), c.value);
        EXPECT_EQ(ok, c.ok);
    }
    SetDlgItemInt(dialog, 201, static_cast<UINT>(-17), TRUE);
    char text[16];
    GetDlgItemText(dialog, 201, text, sizeof text);
    EXPECT_STREQ(text, "-17");
    EXPECT_EQ(GetDlgItemText(dialog, 999, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
}

} // namespace
