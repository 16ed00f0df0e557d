// List boxes with multiple, extended and owner-drawn items; the three kinds
// of combo box and an owner-drawn one, by mouse and keys, each checked by the
// notifications that reach the dialog procedure; directory lists.
#include "ControlTestSupport.h"

#include "platform/testsupport/TempFolder.h"
#include "platform/win/Files.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/ScrollBars.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

using namespace vl::platform::testing;

namespace {

class ListComboTest : public ControlDialogTest {
protected:
    HWND OpenLists() { return Open(310); }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    LRESULT Send(int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendDlgItemMessage(dialog_, id, msg, wParam, lParam);
    }
    void Add(int id, std::initializer_list<const char*> items, UINT msg = LB_ADDSTRING)
    {
        for (const char* s : items)
            Send(id, msg, 0, reinterpret_cast<LPARAM>(s));
    }
    std::vector<int> Selected(int id)
    {
        int buffer[64];
        auto n = static_cast<int>(Send(id, LB_GETSELITEMS, 64, reinterpret_cast<LPARAM>(buffer)));
        return std::vector<int>(buffer, buffer + std::max(0, n));
    }
    int RowHeight(int id) { return static_cast<int>(Send(id, LB_GETITEMHEIGHT)); }
    void ClickRow(int id, int row, std::initializer_list<UINT> held = {})
    {
        for (UINT vk : held)
            ui.KeyDown(vk);
        int h = RowHeight(id);
        Click(Item(id), 5, row * h + h / 2);
        for (UINT vk : held)
            ui.KeyUp(vk);
        Pump();
    }
    // The dropped list of a combo box: the window just below its field.
    HWND DroppedList(int id)
    {
        RECT r;
        GetWindowRect(Item(id), &r);
        HWND list = WindowFromPoint(POINT{r.left + 5, r.bottom + 4});
        char cls[32] = {};
        GetClassName(list, cls, sizeof cls);
        return std::string(cls) == "ComboLBox" ? list : nullptr;
    }
};

TEST_F(ListComboTest, MultipleSelectionTogglesByClickAndSpace)
{
    OpenLists();
    Add(311, {"a", "b", "c", "d", "e", "f"});
    Notes().commands.clear();
    ClickRow(311, 0);
    ClickRow(311, 2);
    EXPECT_EQ(Send(311, LB_GETSELCOUNT), 2);
    EXPECT_EQ(Selected(311), (std::vector<int>{0, 2}));
    ui.AdvanceClock(1000);  // not a double click
    ClickRow(311, 2);
    EXPECT_EQ(Selected(311), (std::vector<int>{0}));
    EXPECT_EQ(Notes().Of(311), "1 1 1");
    // A double click toggles twice and says so.
    ui.AdvanceClock(1000);
    ui.DoubleClick(Item(311), 5, 5 * RowHeight(311) + 2);
    Pump();
    EXPECT_EQ(Selected(311), (std::vector<int>{0}));
    EXPECT_EQ(Notes().Of(311), "1 1 1 1 1 2");
    // Arrows move the focus only; Space toggles the focused item.
    Notes().commands.clear();
    Keys(VK_UP);
    EXPECT_EQ(Send(311, LB_GETCARETINDEX), 4);
    EXPECT_EQ(Selected(311), (std::vector<int>{0}));
    Keys(VK_SPACE);
    EXPECT_EQ(Selected(311), (std::vector<int>{0, 4}));
    EXPECT_EQ(Notes().Of(311), "1");
    // The program's selection messages.
    Send(311, LB_SETSEL, TRUE, -1);
    EXPECT_EQ(Send(311, LB_GETSELCOUNT), 6);
    Send(311, LB_SELITEMRANGE, FALSE, MAKELPARAM(1, 3));
    EXPECT_EQ(Selected(311), (std::vector<int>{0, 4, 5}));
    Send(311, LB_SETSEL, FALSE, 5);
    EXPECT_EQ(Send(311, LB_GETSEL, 5), 0);
    EXPECT_EQ(Send(311, LB_GETSEL, 4), 1);
    EXPECT_EQ(Send(311, LB_SETSEL, TRUE, 9), LB_ERR);
    EXPECT_EQ(Send(311, LB_SETCURSEL, 1), LB_ERR);
    // The program's changes are not reported.
    EXPECT_EQ(Notes().Of(311), "1");
    // Deleting an item keeps the others' states.
    Send(311, LB_DELETESTRING, 0);
    EXPECT_EQ(Selected(311), (std::vector<int>{3}));
    // A single-selection list has no selection count.
    HWND single = CreateWindow("LISTBOX", "", WS_CHILD, 0, 0, 50, 50, dialog_, nullptr, nullptr, nullptr);
    EXPECT_EQ(SendMessage(single, LB_GETSELCOUNT, 0, 0), LB_ERR);
}

TEST_F(ListComboTest, ExtendedSelectionWithShiftCtrlDragAndKeys)
{
    OpenLists();
    Add(312, {"0", "1", "2", "3", "4", "5", "6", "7"});
    Focus(312);
    Notes().commands.clear();
    ClickRow(312, 1);
    EXPECT_EQ(Selected(312), (std::vector<int>{1}));
    ClickRow(312, 4, {VK_SHIFT});
    EXPECT_EQ(Selected(312), (std::vector<int>{1, 2, 3, 4}));
    ClickRow(312, 2, {VK_CONTROL});
    EXPECT_EQ(Selected(312), (std::vector<int>{1, 3, 4}));
    ClickRow(312, 6);
    EXPECT_EQ(Selected(312), (std::vector<int>{6}));
    EXPECT_EQ(Notes().Of(312), "1 1 1 1");
    // A drag selects from the press to the pointer; one change, on release.
    int h = RowHeight(312);
    Notes().commands.clear();
    ui.MouseDown(Item(312), 5, h / 2);
    Pump();
    ui.MoveMouse(Item(312), 5, 2 * h + h / 2);
    Pump();
    ui.MoveMouse(Item(312), 5, 3 * h + h / 2);
    Pump();
    EXPECT_EQ(Selected(312), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Notes().Of(312), "");
    ui.MouseUp(Item(312), 5, 3 * h + h / 2);
    Pump();
    EXPECT_EQ(Notes().Of(312), "1");
    // Keys: an arrow selects the item alone, Shift extends from the anchor,
    // Ctrl moves the focus only and Ctrl+Space toggles.
    Keys(VK_DOWN);
    EXPECT_EQ(Selected(312), (std::vector<int>{4}));
    Keys(VK_DOWN, {VK_SHIFT});
    Keys(VK_DOWN, {VK_SHIFT});
    EXPECT_EQ(Selected(312), (std::vector<int>{4, 5, 6}));
    Keys(VK_UP, {VK_CONTROL});
    Keys(VK_UP, {VK_CONTROL});
    Keys(VK_UP, {VK_CONTROL});
    EXPECT_EQ(Send(312, LB_GETCARETINDEX), 3);
    EXPECT_EQ(Selected(312), (std::vector<int>{4, 5, 6}));
    Keys(VK_SPACE, {VK_CONTROL});
    EXPECT_EQ(Selected(312), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(Notes().Of(312), "1 1 1 1 1");
    Send(312, LB_SELITEMRANGEEX, 5, 2);  // backwards: deselects
    EXPECT_EQ(Selected(312), (std::vector<int>{6}));
    Send(312, LB_SELITEMRANGEEX, 0, 1);
    EXPECT_EQ(Selected(312), (std::vector<int>{0, 1, 6}));
}

TEST_F(ListComboTest, OwnerDrawnItemsOfVariableHeight)
{
    struct Draw {
        UINT type, id, item, state;
        RECT rect;
        ULONG_PTR data;
    };
    std::vector<Draw> draws;
    Notes().extra = [&draws](HWND, UINT msg, WPARAM, LPARAM lParam) -> INT_PTR {
        if (msg == WM_MEASUREITEM) {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            mis->itemHeight = static_cast<UINT>(10 + 5 * mis->itemData);
            return TRUE;
        }
        if (msg == WM_DRAWITEM) {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            draws.push_back({dis->CtlType, dis->CtlID, dis->itemID, dis->itemState, dis->rcItem, dis->itemData});
            return TRUE;
        }
        if (msg == WM_COMPAREITEM) {
            const auto* cis = reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam);
            return cis->itemData1 < cis->itemData2 ? -1 : cis->itemData1 > cis->itemData2 ? 1 : 0;
        }
        return msg == WM_INITDIALOG ? TRUE : FALSE;
    };
    OpenLists();
    for (LPARAM data = 1; data <= 4; ++data)
        Send(313, LB_ADDSTRING, 0, data);
    EXPECT_EQ(Send(313, LB_GETITEMDATA, 2), 3);
    EXPECT_EQ(Send(313, LB_GETITEMHEIGHT, 3), 30);
    RECT r{};
    Send(313, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.top, 35);
    EXPECT_EQ(r.bottom, 60);
    // A click at y 40 is on the third item.
    Notes().commands.clear();
    Click(Item(313), 5, 40);
    EXPECT_EQ(Send(313, LB_GETCURSEL), 2);
    EXPECT_EQ(Notes().Of(313), "4 1");  // the focus first
    draws.clear();
    InvalidateRect(Item(313), nullptr, TRUE);
    UpdateWindow(Item(313));
    ASSERT_EQ(draws.size(), 4u);
    for (size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].type, static_cast<UINT>(ODT_LISTBOX));
        EXPECT_EQ(draws[i].id, 313u);
        EXPECT_EQ(draws[i].item, i);
        EXPECT_EQ(draws[i].data, i + 1);
        EXPECT_EQ(draws[i].rect.bottom - draws[i].rect.top, static_cast<LONG>(15 + 5 * i));
    }
    EXPECT_EQ(draws[2].state, ODS_SELECTED | ODS_FOCUS);
    EXPECT_EQ(draws[3].rect.top, 60);
    // Scrolled by one item, the third starts where the second ended before.
    Send(313, LB_SETTOPINDEX, 1);
    Send(313, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(LOWORD(Send(313, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 25))), 2);
    // A sorted owner-drawn list without strings asks its owner for the order.
    HWND sorted = CreateWindow("LISTBOX", "", WS_CHILD | LBS_OWNERDRAWFIXED | LBS_SORT, 0, 0, 50, 50, dialog_,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(399)), nullptr, nullptr);
    for (LPARAM data : {30, 10, 20})
        SendMessage(sorted, LB_ADDSTRING, 0, data);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SendMessage(sorted, LB_GETITEMDATA, static_cast<WPARAM>(i), 0), (i + 1) * 10);
}

TEST_F(ListComboTest, ScrollBarShowsWhenTheItemsDoNotFitAndTheWheelScrolls)
{
    OpenLists();
    HWND list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_STANDARD, 0, 0, 100, 100, dialog_,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(398)), nullptr, nullptr);
    auto scrollBar = [list] { return (GetWindowLong(list, GWL_STYLE) & WS_VSCROLL) != 0; };
    EXPECT_FALSE(scrollBar());
    int h = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    int fit = 98 / h;  // rows inside the border
    for (int i = 0; i < fit; ++i)
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("item " + std::to_string(i + 10)).c_str()));
    EXPECT_FALSE(scrollBar());
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("item 99"));
    EXPECT_TRUE(scrollBar());
    RECT client;
    GetClientRect(list, &client);
    EXPECT_EQ(client.right, 100 - 2 - GetSystemMetrics(SM_CXVSCROLL));
    // A notch down scrolls three rows, as far as the last row allows.
    SendMessage(list, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 1);
    SendMessage(list, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0);
    SendMessage(list, LB_DELETESTRING, 0, 0);
    EXPECT_FALSE(scrollBar());
    GetClientRect(list, &client);
    EXPECT_EQ(client.right, 98);
}

TEST_F(ListComboTest, TheScrollBarMovesTheTopRowAndFollowsIt)
{
    OpenLists();
    HWND list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_STANDARD, 0, 0, 100, 100, dialog_,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(397)), nullptr, nullptr);
    for (int i = 0; i < 20; ++i)
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("row " + std::to_string(i + 10)).c_str()));
    int rows = 98 / static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &info));
    EXPECT_EQ(info.nMin, 0);
    EXPECT_EQ(info.nMax, 19);
    EXPECT_EQ(info.nPage, static_cast<UINT>(rows));
    EXPECT_EQ(info.nPos, 0);

    // A click on the bar's lower arrow scrolls one row; the bar's own loop
    // runs until the button comes up, so the whole click is queued first.
    RECT w{};
    GetWindowRect(list, &w);
    POINT arrow{w.right - 1 - GetSystemMetrics(SM_CXVSCROLL) / 2, w.bottom - 1 - 5};
    ui.MouseDownScreen(arrow);
    ui.MouseUpScreen(arrow);
    ui.PumpUntilIdle();
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 1);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 1);

    struct Case { int code; int top; };
    for (Case c : {Case{SB_PAGEDOWN, 1 + rows}, Case{SB_BOTTOM, 20 - rows}, Case{SB_LINEDOWN, 20 - rows},
                   Case{SB_PAGEUP, 20 - 2 * rows}, Case{SB_TOP, 0}, Case{SB_LINEUP, 0}}) {
        SendMessage(list, WM_VSCROLL, MAKEWPARAM(c.code, 0), 0);
        EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), c.top) << "code " << c.code;
        EXPECT_EQ(GetScrollPos(list, SB_VERT), c.top) << "code " << c.code;
    }
    // Selecting a row out of sight scrolls to it, and the thumb follows.
    SendMessage(list, LB_SETCURSEL, 15, 0);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), SendMessage(list, LB_GETTOPINDEX, 0, 0));
    EXPECT_GT(GetScrollPos(list, SB_VERT), 0);
}

TEST_F(ListComboTest, ACombosScrollBarIsItsLists)
{
    OpenLists();
    HWND combo = CreateWindow("COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 10, 300, 150, 80,
                              dialog_, reinterpret_cast<HMENU>(static_cast<intptr_t>(397)), nullptr, nullptr);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(GetWindowLong(combo, GWL_STYLE) & WS_VSCROLL, 0);
    RECT client;
    GetClientRect(combo, &client);
    EXPECT_EQ(client.right, 150);
    for (int i = 0; i < 30; ++i)
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(i).c_str()));
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    RECT r;
    GetWindowRect(combo, &r);
    HWND list = WindowFromPoint(POINT{r.left + 5, r.bottom + 4});
    ASSERT_NE(list, nullptr);
    EXPECT_NE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL, 0);
    RECT dropped;
    GetWindowRect(list, &dropped);
    EXPECT_EQ(dropped.bottom - r.top, 80);  // the height given is the field and the open list together
    SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

// A chosen item wider than the field is cut at the drop button: the button
// keeps its face and nothing is written past the field.
TEST_F(ListComboTest, ALongChoiceIsCutAtTheDropButton)
{
    OpenLists();
    HWND combo = CreateWindow("COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 300, 120, 80, dialog_,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(398)), nullptr, nullptr);
    ASSERT_NE(combo, nullptr);
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"));
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    InvalidateRect(combo, nullptr, TRUE);
    Pump();
    RECT client;
    GetClientRect(combo, &client);
    const int fieldHeight = static_cast<int>(SendMessage(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0)) + 6;
    HDC dc = GetDC(combo);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The button's face left of its arrow, below its lit top edge.
    const int buttonLeft = client.right - 2 - 16;
    int marked = 0;
    for (int y = 4; y < fieldHeight - 4; ++y)
        for (int x = buttonLeft + 2; x < buttonLeft + 4; ++x)
            marked += GetPixel(dc, x, y) != face ? 1 : 0;
    ReleaseDC(combo, dc);
    EXPECT_EQ(marked, 0);
    DestroyWindow(combo);
}

TEST_F(ListComboTest, DropDownListByMouse)
{
    OpenLists();
    Add(314, {"pear", "apple", "fig"}, CB_ADDSTRING);
    char text[16];
    Send(314, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "pear");
    EXPECT_EQ(Send(314, CB_GETCURSEL), CB_ERR);
    RECT field;
    GetWindowRect(Item(314), &field);
    EXPECT_LT(field.bottom - field.top, 40);  // the field only; the list drops below it
    Notes().commands.clear();
    Click(Item(314), 5, 5);
    EXPECT_EQ(Send(314, CB_GETDROPPEDSTATE), TRUE);
    HWND list = DroppedList(314);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsWindowVisible(list));
    EXPECT_EQ(GetFocus(), Item(314));
    EXPECT_EQ(Notes().Of(314), "3 7");
    // The highlight follows the pointer; nothing is chosen until the click.
    int h = static_cast<int>(Send(314, CB_GETITEMHEIGHT, 0));
    ui.MoveMouse(list, 5, 2 * h + h / 2);
    Pump();
    EXPECT_EQ(Send(314, CB_GETCURSEL), 2);
    EXPECT_EQ(Notes().Of(314), "3 7");
    Click(list, 5, 2 * h + h / 2);
    EXPECT_EQ(Notes().Of(314), "3 7 9 8 1");
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(Text(314), "pear");
    // A click elsewhere closes the list and keeps the selection.
    Notes().commands.clear();
    Click(Item(314), 5, 5);
    ui.MoveMouse(list, 5, h / 2);
    Pump();
    Click(dialog_, 510, 395);
    EXPECT_EQ(Notes().Of(314), "7 10 8");
    EXPECT_EQ(Send(314, CB_GETCURSEL), 2);
    EXPECT_EQ(Send(314, CB_GETDROPPEDSTATE), FALSE);
    // The program opens and closes it too.
    Notes().commands.clear();
    Send(314, CB_SHOWDROPDOWN, TRUE);
    EXPECT_TRUE(IsWindowVisible(list));
    Send(314, CB_SHOWDROPDOWN, FALSE);
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(Notes().Of(314), "7 10 8");
}

TEST_F(ListComboTest, DropDownListByKeys)
{
    OpenLists();
    Add(314, {"pear", "apple", "fig"}, CB_ADDSTRING);
    Focus(314);
    Notes().commands.clear();
    Keys(VK_DOWN);
    EXPECT_EQ(Send(314, CB_GETCURSEL), 0);
    Keys(VK_DOWN);
    EXPECT_EQ(Text(314), "fig");
    Keys(VK_DOWN);
    Keys(VK_DOWN);  // at the end: nothing more
    EXPECT_EQ(Notes().Of(314), "1 1 1");
    Keys('A');
    EXPECT_EQ(Text(314), "apple");
    EXPECT_EQ(Notes().Of(314), "1 1 1 1");
    // F4 opens; arrows move the highlight; Enter chooses without pressing OK.
    Notes().commands.clear();
    Keys(VK_F4);
    Keys(VK_DOWN);
    Keys(VK_DOWN);
    EXPECT_EQ(Notes().Text(), "314:7");
    Keys(VK_RETURN);
    EXPECT_EQ(Notes().Text(), "314:7 314:9 314:8 314:1");
    EXPECT_EQ(Text(314), "pear");
    // Alt+Down opens; Escape cancels and the selection comes back.
    Notes().commands.clear();
    Keys(VK_DOWN, {VK_MENU});
    EXPECT_EQ(Send(314, CB_GETDROPPEDSTATE), TRUE);
    Keys(VK_HOME);
    Keys(VK_ESCAPE);
    EXPECT_EQ(Notes().Text(), "314:7 314:10 314:8");
    EXPECT_EQ(Text(314), "pear");
    // Closed, Enter and Escape are the dialog's.
    Notes().commands.clear();
    Keys(VK_RETURN);
    EXPECT_EQ(Notes().Text(), "1:0");
    // Leaving the control closes an open list.
    Keys(VK_F4);
    Notes().commands.clear();
    Keys(VK_TAB);
    EXPECT_EQ(Send(314, CB_GETDROPPEDSTATE), FALSE);
    EXPECT_EQ(Notes().Of(314), "10 8 4");
}

TEST_F(ListComboTest, DropDownComboTypesAndChooses)
{
    OpenLists();
    Add(315, {"red", "green", "blue"}, CB_ADDSTRING);
    Focus(315);
    Notes().commands.clear();
    Type("gr");
    EXPECT_EQ(Text(315), "gr");
    EXPECT_EQ(Notes().Of(315), "6 5 6 5");
    // An arrow selects an item and shows it in the edit, without edit notifications.
    Notes().commands.clear();
    Keys(VK_DOWN);
    EXPECT_EQ(Text(315), "red");
    EXPECT_EQ(Notes().Of(315), "1");
    DWORD a = 9, b = 9;
    Send(315, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 3u);
    // The button opens the list; typing in the open list highlights the item
    // the text begins with, and Enter takes it.
    RECT client;
    GetClientRect(Item(315), &client);
    Notes().commands.clear();
    Click(Item(315), client.right - 6, client.bottom / 2);
    EXPECT_EQ(Send(315, CB_GETDROPPEDSTATE), TRUE);
    Type("b");
    EXPECT_EQ(Send(315, CB_GETCURSEL), 2);
    Keys(VK_RETURN);
    EXPECT_EQ(Notes().Of(315), "7 6 5 9 8 1");
    EXPECT_EQ(Text(315), "blue");
    // Limits and the edit's selection through the combo box.
    Send(315, CB_LIMITTEXT, 4);
    Send(315, CB_SETEDITSEL, 0, MAKELPARAM(4, 4));
    Type("xyz");
    EXPECT_EQ(Text(315), "blue");  // already at the limit
}

// Text typed over a chosen item is replaced when the user picks that same
// item from the list again, by a click or by Enter; the selection itself
// did not change, so no selection-change notification comes.
TEST_F(ListComboTest, PickingTheSelectedItemAgainReplacesTypedText)
{
    struct Case {
        const char* name;
        bool byMouse;
    };
    for (const Case& c : {Case{"click", true}, Case{"enter", false}}) {
        SCOPED_TRACE(c.name);
        OpenLists();
        Add(315, {"red", "green", "blue"}, CB_ADDSTRING);
        Focus(315);
        Keys(VK_DOWN);
        ASSERT_EQ(Text(315), "red");
        Send(315, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        Type("other");
        ASSERT_EQ(Text(315), "other");
        ASSERT_EQ(Send(315, CB_GETCURSEL), 0);
        RECT client;
        GetClientRect(Item(315), &client);
        Click(Item(315), client.right - 6, client.bottom / 2);
        ASSERT_EQ(Send(315, CB_GETDROPPEDSTATE), TRUE);
        Notes().commands.clear();
        if (c.byMouse) {
            HWND list = DroppedList(315);
            ASSERT_NE(list, nullptr);
            const int h = static_cast<int>(Send(315, CB_GETITEMHEIGHT, 0));
            Click(list, 5, h / 2);
        } else {
            Keys(VK_RETURN);
        }
        EXPECT_EQ(Send(315, CB_GETDROPPEDSTATE), FALSE);
        EXPECT_EQ(Text(315), "red");
        EXPECT_EQ(Notes().Of(315), "9 8");
        DestroyWindow(dialog_);
        dialog_ = nullptr;
    }
}

TEST_F(ListComboTest, SimpleComboShowsItsListAlways)
{
    OpenLists();
    Add(316, {"one", "two", "three"}, CB_ADDSTRING);
    HWND list = nullptr;
    for (HWND c = GetWindow(Item(316), GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[32];
        GetClassName(c, cls, sizeof cls);
        if (std::string(cls) == "ComboLBox")
            list = c;
    }
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsWindowVisible(list));
    int h = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    Notes().commands.clear();
    Click(list, 5, h + h / 2);
    EXPECT_EQ(Text(316), "two");
    EXPECT_EQ(Send(316, CB_GETCURSEL), 1);
    EXPECT_EQ(GetFocus(), GetDlgItem(Item(316), kComboEditId));
    EXPECT_EQ(Notes().Of(316), "3 1");
    ui.DoubleClick(list, 5, 2 * h + h / 2);
    Pump();
    EXPECT_EQ(Notes().Of(316), "3 1 1 2");
    Keys(VK_UP);
    EXPECT_EQ(Text(316), "two");
    // F4 does nothing here.
    Keys(VK_F4);
    EXPECT_EQ(Send(316, CB_GETDROPPEDSTATE), FALSE);
    Send(316, CB_RESETCONTENT);
    EXPECT_EQ(Text(316), "");
    EXPECT_EQ(Send(316, CB_GETCOUNT), 0);
}

TEST_F(ListComboTest, OwnerDrawnComboAsksForHeightsAndDrawsItsField)
{
    struct Draw {
        UINT type, item, state;
    };
    std::vector<Draw> draws;
    std::vector<UINT> measured;
    Notes().extra = [&](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> INT_PTR {
        if (msg == WM_MEASUREITEM && wParam == 317) {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            EXPECT_EQ(mis->CtlType, static_cast<UINT>(ODT_COMBOBOX));
            measured.push_back(mis->itemID);
            mis->itemHeight = mis->itemID == static_cast<UINT>(-1) ? 24 : 18;
            return TRUE;
        }
        if (msg == WM_DRAWITEM && wParam == 317) {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            draws.push_back({dis->CtlType, dis->itemID, dis->itemState});
            return TRUE;
        }
        return msg == WM_INITDIALOG ? TRUE : FALSE;
    };
    OpenLists();
    EXPECT_EQ(Send(317, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1)), 24);
    EXPECT_EQ(Send(317, CB_GETITEMHEIGHT, 0), 18);
    RECT w;
    GetWindowRect(Item(317), &w);
    EXPECT_EQ(w.bottom - w.top, 30);
    for (LPARAM data : {7, 8, 9})
        Send(317, CB_ADDSTRING, 0, data);
    Send(317, CB_SETCURSEL, 1);
    EXPECT_EQ(Send(317, CB_GETITEMDATA, 1), 8);
    Focus(317);
    draws.clear();
    InvalidateRect(Item(317), nullptr, TRUE);
    UpdateWindow(Item(317));
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().type, static_cast<UINT>(ODT_COMBOBOX));
    EXPECT_EQ(draws.back().item, 1u);
    EXPECT_EQ(draws.back().state, 0x1000u | ODS_SELECTED | ODS_FOCUS);
    // The open list draws its items through the dialog too.
    draws.clear();
    Keys(VK_F4);
    HWND list = DroppedList(317);
    ASSERT_NE(list, nullptr);
    draws.clear();
    InvalidateRect(list, nullptr, TRUE);
    UpdateWindow(list);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[1].state & ODS_SELECTED, static_cast<UINT>(ODS_SELECTED));
    EXPECT_EQ(draws[0].state & 0x1000u, 0u);
    Keys(VK_ESCAPE);
}

class DirectoryListTest : public ListComboTest {
protected:
    void SetUp() override
    {
        ListComboTest::SetUp();
        char saved[MAX_PATH + 1];
        GetCurrentDirectory(sizeof saved, saved);
        saved_ = saved;
        ASSERT_TRUE(temp_.Made());
        dir_ = temp_.Root();
        for (const char* f : {"a.tmp", "B.TMP", "c.txt", ".hidden.tmp"})
            temp_.Write(f, "x");
        std::filesystem::create_directory(dir_ + "/sub");
    }
    void TearDown() override
    {
        SetCurrentDirectory(saved_.c_str());
        ListComboTest::TearDown();
    }
    std::vector<std::string> Names(int id)
    {
        std::vector<std::string> out;
        auto n = static_cast<int>(Send(id, LB_GETCOUNT));
        for (int i = 0; i < n; ++i) {
            char text[MAX_PATH + 8];
            Send(id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    }
    std::string saved_;
    vl::test::TempFolder temp_{"vl-dirlist-"};
    std::string dir_;
};

TEST_F(DirectoryListTest, ListsFilesFoldersAndDrivesAndMovesTheWorkingFolder)
{
    OpenLists();
    std::string wanted = dir_ + "/*.TMP";
    std::vector<char> buffer(wanted.begin(), wanted.end());
    buffer.push_back('\0');
    ASSERT_TRUE(DlgDirList(dialog_, buffer.data(), 318, 319, DDL_DIRECTORY | DDL_DRIVES));
    EXPECT_STREQ(buffer.data(), "*.TMP");
    std::vector<std::string> names = Names(318);
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"a.tmp", "B.TMP", "[..]", "[sub]"}));
    auto root = std::find(names.begin(), names.end(), "[-/-]");  // the root is always a drive
    ASSERT_NE(root, names.end());
    int rootIndex = static_cast<int>(root - names.begin());
    EXPECT_EQ(Text(319), dir_ + "/");
    char current[MAX_PATH + 1];
    GetCurrentDirectory(sizeof current, current);
    EXPECT_EQ(std::string(current), dir_ + "/");

    // The selection read back: a file, a folder, a drive, and cut to the buffer.
    char out[MAX_PATH];
    struct Case {
        int index;
        BOOL folder;
        const char* text;
    };
    const Case cases[] = {{0, FALSE, "a.tmp"}, {2, TRUE, "../"}, {3, TRUE, "sub/"}, {rootIndex, TRUE, "/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Send(318, LB_SETCURSEL, static_cast<WPARAM>(c.index));
        EXPECT_EQ(DlgDirSelectEx(dialog_, out, sizeof out, 318), c.folder);
        EXPECT_STREQ(out, c.text);
    }
    Send(318, LB_SETCURSEL, 3);
    EXPECT_TRUE(DlgDirSelectEx(dialog_, out, 3, 318));
    EXPECT_STREQ(out, "su");
    Send(318, LB_SETCURSEL, static_cast<WPARAM>(-1));
    EXPECT_FALSE(DlgDirSelectEx(dialog_, out, sizeof out, 318));
    EXPECT_STREQ(out, "");

    // Relative to the working folder now; folders only with DDL_EXCLUSIVE.
    char relative[] = "sub";
    ASSERT_TRUE(DlgDirList(dialog_, relative, 318, 319, DDL_DIRECTORY | DDL_EXCLUSIVE));
    EXPECT_EQ(Names(318), (std::vector<std::string>{"[..]"}));
    EXPECT_EQ(Text(319), dir_ + "/sub/");
    char back[] = "../*.*";
    ASSERT_TRUE(DlgDirList(dialog_, back, 318, 0, DDL_DIRECTORY | DDL_EXCLUSIVE));
    EXPECT_EQ(Names(318), (std::vector<std::string>{"[..]", "[sub]"}));
    // A folder that is not there changes nothing.
    std::string missing = dir_ + "/nowhere/*.TMP";
    std::vector<char> bad(missing.begin(), missing.end());
    bad.push_back('\0');
    EXPECT_FALSE(DlgDirList(dialog_, bad.data(), 318, 319, DDL_DIRECTORY));
    EXPECT_EQ(Names(318), (std::vector<std::string>{"[..]", "[sub]"}));
    GetCurrentDirectory(sizeof current, current);
    EXPECT_EQ(std::string(current), dir_ + "/");
    // A combo box lists through the same call.
    EXPECT_GE(Send(315, CB_DIR, 0, reinterpret_cast<LPARAM>((dir_ + "/*.txt").c_str())), 0);
    char text[32];
    Send(315, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "c.txt");
}

} // namespace
