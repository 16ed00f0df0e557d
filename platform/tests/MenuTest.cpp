// Menus driven by queued input: the menu bar opened by mouse, by Alt+letter,
// by Alt and F10, pop-ups tracked and chosen, TrackPopupMenu, the system
// menu and accelerators, checked by the messages reaching the owner and by
// the pixels on the screen.
#include "WindowTestSupport.h"

#include "platform/testsupport/TempFolder.h"

#include "platform/win/Dialogs.h"
#include "platform/win/Folders.h"
#include "platform/win/Presenter.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/Menu.h"
#include "platform/win/Resources.h"
#include "platform/win/Surface.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <cstdio>

#include <string>
#include <vector>

using namespace vl::platform::testing;
using vl::platform::test::UiDriver;

namespace {

// These numbers have to agree with the menu in the resource library loaded by SetUp. The expected
// command strings repeat them as text: kOpen appears as "302:0".
constexpr UINT kNew = 301, kOpen = 302, kSave = 303, kExit = 304, kFirst = 311, kSecond = 312;
constexpr UINT kGrid = 321, kRulers = 322, kColumnTwo = 323, kColumnThree = 324, kAbout = 331;

COLORREF MenuScreenPixel(int x, int y)
{
    // A pixel takes 4 bytes, with blue first, then green, then red, so the bytes are read
    // backwards for RGB.
    const vl::platform::Surface& s = vl::platform::ScreenSurface();
    const BYTE* p = s.Row(y) + x * 4;
    return RGB(p[2], p[1], p[0]);
}

// Counts the pixels that match the colour exactly. The right and bottom edges are excluded, as
// usual for a RECT, and the rectangle must lie on the screen because the coordinates are not
// checked.
int CountColor(const RECT& r, COLORREF color)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (MenuScreenPixel(x, y) == color)
                ++n;
    return n;
}

POINT Center(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Gives each test a window with the menu from the resources. Tests queue input through `ui` and
// read the outcome from the message log and the screen; what has to happen while a menu is open
// goes into a responder, which runs when the menu loop waits.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log and the handler are shared by all tests, so both are reset before the window
        // exists. The log is cleared again at the end, so that the messages of creating and
        // activating the window do not count.
        Log().Clear();
        SetHandler(nullptr);
        module_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_test_resources.so").c_str());
        ASSERT_NE(module_, nullptr);
        window_ = MakeTopLevel("Menus", 40, 30, 500, 360);
        bar_ = LoadMenu(module_, MAKEINTRESOURCE(300));
        ASSERT_NE(bar_, nullptr);
        // From here the window owns the menu and destroys it along with itself. The pop-ups
        // fetched next belong to the bar and are not destroyed separately.
        ASSERT_TRUE(SetMenu(window_, bar_));
        file_ = GetSubMenu(bar_, 0);
        view_ = GetSubMenu(bar_, 1);
        SetActiveWindow(window_);
        ui.PumpUntilIdle();
        Log().Clear();
    }
    void TearDown() override
    {
        // Handlers set by the tests refer to their local variables, which are gone by now, so the
        // handler goes before the windows are torn down and send more messages. The library is
        // freed last, and only if it was loaded.
        SetHandler(nullptr);
        vl::platform::test::ResetWindowSystem();
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    // The commands (low word : high word) the window received, in order.
    std::string Commands(UINT message = WM_COMMAND) const
    {
        std::string out;
        for (const auto& e : Log().entries)
            if (e.message == message && e.hwnd == window_) {
                if (!out.empty())
                    out += ' ';
                // The high word tells where a WM_COMMAND came from: 0 for a menu, 1 for an
                // accelerator. Choosing Open gives "302:0" and Ctrl+N gives "301:1"; several are
                // joined by spaces.
                out += std::to_string(LOWORD(e.wParam)) + ":" + std::to_string(HIWORD(e.wParam));
            }
        return out;
    }

    // Gives an item's place in screen coordinates. The menu has to be on the screen at that
    // moment; otherwise the check fails and the rectangle stays empty. Menus shown by
    // TrackPopupMenu are asked for with a null window.
    RECT ItemRect(HWND hwnd, HMENU menu, UINT position)
    {
        RECT r{};
        EXPECT_TRUE(GetMenuItemRect(hwnd, menu, position, &r)) << "item " << position;
        return r;
    }

    // Queues a press and a release at the same point. Nothing reacts until the queue is read,
    // either by PumpUntilIdle or by a menu loop already running.
    void ClickScreen(POINT pt)
    {
        ui.MouseDownScreen(pt);
        ui.MouseUpScreen(pt);
    }

    HMODULE module_ = nullptr;
    HWND window_ = nullptr;
    HMENU bar_ = nullptr;
    HMENU file_ = nullptr;
    HMENU view_ = nullptr;
    UiDriver ui;
};

TEST_F(MenuTest, LoadedMenuHasTheResourceItemsAndTheBarTakesNineteenPixels)
{
    EXPECT_EQ(GetMenu(window_), bar_);
    EXPECT_EQ(GetMenuItemCount(bar_), 3);
    EXPECT_EQ(GetMenuItemCount(file_), 7);
    EXPECT_EQ(GetMenuItemID(file_, 0), kNew);
    EXPECT_EQ(GetMenuItemID(file_, 4), 0xFFFFFFFFu);  // a pop-up
    // Position 9 does not exist in a menu of seven items; the answer is the same as for a pop-up,
    // so this value alone does not tell the two apart.
    EXPECT_EQ(GetMenuItemID(file_, 9), 0xFFFFFFFFu);
    char text[64];
    // Searching by command goes down into the pop-ups, which is why the bar finds an item of the
    // File menu. The length leaves out the terminator: 4 characters of "&New", a tab and 6 of
    // "Ctrl+N" make 11.
    EXPECT_EQ(GetMenuString(bar_, kNew, text, sizeof text, MF_BYCOMMAND), 11);
    EXPECT_STREQ(text, "&New\tCtrl+N");
    // A buffer of 4 holds three characters and the terminator, so the text is cut to "&Vi".
    EXPECT_EQ(GetMenuString(bar_, 1, text, 4, MF_BYPOSITION), 3);
    EXPECT_STREQ(text, "&Vi");
    EXPECT_EQ(GetMenuState(bar_, kSave, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(GetMenuState(bar_, kGrid, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(GetMenuState(view_, 2, MF_BYPOSITION), MF_MENUBARBREAK);
    // For a pop-up the high byte of the state is its number of items, here 2 for the Recent
    // sub-menu.
    EXPECT_EQ(GetMenuState(file_, 4, MF_BYPOSITION), (2u << 8) | MF_POPUP);
    EXPECT_EQ(GetMenuState(file_, 3, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(GetMenuState(bar_, 999, MF_BYCOMMAND), 0xFFFFFFFFu);

    // The client area is the menu band smaller than without a menu.
    RECT with;
    GetClientRect(window_, &with);
    ASSERT_TRUE(SetMenu(window_, nullptr));
    RECT without;
    GetClientRect(window_, &without);
    EXPECT_EQ(without.bottom - with.bottom, GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 19);
    EXPECT_TRUE(IsMenu(bar_));  // SetMenu does not destroy the old one
    // The menu must be attached again for the last part of the test: a detached menu would not be
    // destroyed with the window.
    ASSERT_TRUE(SetMenu(window_, bar_));
    RECT again;
    GetClientRect(window_, &again);
    EXPECT_EQ(again.bottom, with.bottom);

    // Destroying the window destroys its menu and the pop-ups in it.
    DestroyWindow(window_);
    EXPECT_FALSE(IsMenu(bar_));
    EXPECT_FALSE(IsMenu(file_));
}

TEST_F(MenuTest, ItemsAreInsertedModifiedAndRemovedByCommandAndByPosition)
{
    // This menu is never attached to a window, so the test has to destroy it itself.
    HMENU m = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(m, MF_STRING, 10, "Ten"));
    ASSERT_TRUE(AppendMenu(m, MF_STRING, 30, "Thirty"));
    ASSERT_TRUE(InsertMenu(m, 30, MF_BYCOMMAND | MF_STRING, 20, "Twenty"));  // before command 30
    ASSERT_TRUE(InsertMenu(m, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(InsertMenu(m, static_cast<UINT>(-1), MF_BYPOSITION | MF_STRING, 40, "Forty"));  // appends
    // No item has command 99, so there is no place to insert before and nothing is added.
    EXPECT_FALSE(InsertMenu(m, 99, MF_BYCOMMAND | MF_STRING, 50, "missing"));
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(m); ++i)
        ids.push_back(GetMenuItemID(m, i));
    // The separator was inserted at position 0 with id 0, and Twenty went in before command 30.
    EXPECT_EQ(ids, (std::vector<UINT>{0, 10, 20, 30, 40}));

    ASSERT_TRUE(ModifyMenu(m, 20, MF_BYCOMMAND | MF_STRING | MF_GRAYED, 25, "Twenty-five"));
    // The modified item keeps its position, 2, while its command changes from 20 to 25; from now
    // on 20 finds nothing.
    EXPECT_EQ(GetMenuItemID(m, 2), 25u);
    EXPECT_EQ(GetMenuState(m, 25, MF_BYCOMMAND), MF_GRAYED);

    // Check and enable answer the previous state.
    EXPECT_EQ(CheckMenuItem(m, 10, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(CheckMenuItem(m, 10, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(m, 77, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(EnableMenuItem(m, 25, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    // Position 1 is the item with command 10, as the separator takes position 0.
    EXPECT_EQ(EnableMenuItem(m, 1, MF_BYPOSITION | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(m, 77, MF_BYCOMMAND), -1);

    // A radio group: one item checked, the others cleared.
    CheckMenuItem(m, 30, MF_CHECKED);
    // The group runs from command 10 to command 40. Item 30, checked just before, lies within it
    // and must lose its mark to item 25.
    ASSERT_TRUE(CheckMenuRadioItem(m, 10, 40, 25, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuState(m, 25, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(GetMenuState(m, 30, MF_BYCOMMAND) & MF_CHECKED, 0u);
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE;
    // FALSE makes 25 a command; with TRUE it would be a position.
    ASSERT_TRUE(GetMenuItemInfo(m, 25, FALSE, &info));
    EXPECT_TRUE(info.fType & MFT_RADIOCHECK);

    // Pop-ups: DeleteMenu destroys them, RemoveMenu hands them back.
    HMENU sub1 = CreatePopupMenu();
    HMENU sub2 = CreatePopupMenu();
    AppendMenu(sub1, MF_STRING, 101, "Inner");
    ASSERT_TRUE(AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub1), "One"));
    ASSERT_TRUE(AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub2), "Two"));
    // `sub1` already hangs below `m`. Putting `m` into it would close a circle, and a search that
    // goes down into pop-ups would never end.
    EXPECT_FALSE(AppendMenu(sub1, MF_POPUP, reinterpret_cast<UINT_PTR>(m), "Loop"));  // no cycles
    EXPECT_FALSE(AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(m), "Self"));
    EXPECT_EQ(GetMenuState(m, 101, MF_BYCOMMAND), MF_ENABLED);  // found inside the pop-up
    // Five items come first, so One is at position 5 and Two at 6. Once One is deleted, Two moves
    // up to 5, which is why the next call uses the same number.
    ASSERT_TRUE(DeleteMenu(m, 5, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(sub1));
    ASSERT_TRUE(RemoveMenu(m, 5, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(sub2));
    ASSERT_TRUE(DeleteMenu(m, 10, MF_BYCOMMAND));
    // Of the five plain items, command 10 has gone and both pop-ups have been taken out, which
    // leaves four.
    EXPECT_EQ(GetMenuItemCount(m), 4);
    EXPECT_FALSE(DeleteMenu(m, 10, MF_BYCOMMAND));
    EXPECT_TRUE(DestroyMenu(m));
    EXPECT_FALSE(DestroyMenu(m));
    EXPECT_EQ(GetMenuItemCount(m), -1);
    // Removed and not deleted, this pop-up no longer belongs to `m` and did not go with it, so it
    // is destroyed here.
    EXPECT_TRUE(DestroyMenu(sub2));
}

TEST_F(MenuTest, BarOpenedByMouseShowsThePopupAfterInitMenuPopupAndAClickChoosesTheItem)
{
    // Starts as true so that the check below passes only if WM_INITMENUPOPUP really arrived and
    // found no pop-up on the screen yet.
    bool popupShownAtInit = true;
    SetHandler([&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg == WM_INITMENUPOPUP)
            popupShownAtInit = ui.OpenMenuPopup() != nullptr;
        // Returning false leaves the message to its normal handling; the handler only looks.
        return false;
    });
    int answered = 0;
    ui.SetResponder([&](HWND modal) {
        char cls[32] = {};
        GetClassName(modal, cls, sizeof cls);
        // Only the first call for a pop-up window acts. Later calls return false, so the item is
        // not clicked again.
        if (std::string(cls) != kMenuPopupClass || answered++ > 0)
            return false;
        ClickScreen(Center(ItemRect(window_, file_, 1)));  // "Open..."
        return true;
    });
    // The click is only queued here. The pump then runs the menu loop, which calls the responder
    // above while it waits.
    ClickScreen(Center(ItemRect(window_, bar_, 0)));
    ui.PumpUntilIdle();
    EXPECT_TRUE(ui.Failures().empty());
    EXPECT_EQ(Commands(), "302:0");
    EXPECT_FALSE(popupShownAtInit);
    EXPECT_EQ(ui.OpenMenuPopup(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);

    // The owner heard of it all in order.
    std::vector<UINT> seq;
    for (const auto& e : Log().entries)
        if (e.hwnd == window_ && (e.message == WM_ENTERMENULOOP || e.message == WM_INITMENU ||
                                  e.message == WM_INITMENUPOPUP || e.message == WM_EXITMENULOOP ||
                                  e.message == WM_COMMAND))
            if (seq.empty() || seq.back() != e.message)
                seq.push_back(e.message);
    // Repeats in a row were collapsed, so only the order counts. The command comes after
    // WM_EXITMENULOOP: the owner handles it with the menu already gone.
    EXPECT_EQ(seq, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND}));
    const LoggedMessage* init = nullptr;
    for (const auto& e : Log().entries)
        if (e.message == WM_INITMENU && !init)
            init = &e;
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(reinterpret_cast<HMENU>(init->wParam), bar_);
    const LoggedMessage* popup = Log().Last(WM_INITMENUPOPUP);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(reinterpret_cast<HMENU>(popup->wParam), file_);
    // The low word is the position of the entry in the bar, File being 0; the high word is 1 only
    // for the system menu.
    EXPECT_EQ(LOWORD(popup->lParam), 0);
    EXPECT_EQ(HIWORD(popup->lParam), 0);
    // The last selection named the chosen item, highlighted by mouse; the
    // close is announced with 0xFFFF and no menu.
    bool sawOpen = false;
    // The loop does not stop at the first match, so the value left over is that of the last time
    // Open was selected.
    for (const auto& e : Log().entries)
        if (e.message == WM_MENUSELECT && LOWORD(e.wParam) == kOpen && reinterpret_cast<HMENU>(e.lParam) == file_)
            sawOpen = (HIWORD(e.wParam) & MF_MOUSESELECT) != 0;
    EXPECT_TRUE(sawOpen);
    const LoggedMessage* closing = Log().Last(WM_MENUSELECT);
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(HIWORD(closing->wParam), 0xFFFF);
    EXPECT_EQ(closing->lParam, 0);
    EXPECT_GT(Log().Count(WM_ENTERIDLE, window_), 0);
    const LoggedMessage* idle = Log().Last(WM_ENTERIDLE);
    EXPECT_EQ(idle->wParam, static_cast<WPARAM>(MSGF_MENU));
}

TEST_F(MenuTest, ThePointerOpensSubMenusAndMovesAcrossTheBar)
{
    // Each case runs its steps while the File menu is open, one each time
    // the menu loop waits.
    struct Case {
        const char* name;
        // Steps are functions because item rectangles exist only while the menu is open; they are
        // worked out when a step runs, not when the table is built.
        std::vector<std::function<void()>> steps;
        size_t popups;  // open when the last step runs
        std::string commands;
    };
    const std::vector<Case> cases = {
        {"hover opens Recent",
         {[&] { ui.MoveMouseScreen(Center(ItemRect(window_, file_, 4))); },
          [&] { ClickScreen(Center(ItemRect(window_, GetSubMenu(file_, 4), 1))); }},
         2, "312:0"},
        {"across the bar to View",
         {[&] { ui.MoveMouseScreen(Center(ItemRect(window_, bar_, 1))); },
          [&] {
              RECT r{};
              // The rectangle of a File item can no longer be had, which shows that moving to View
              // closed the File pop-up.
              EXPECT_FALSE(GetMenuItemRect(window_, file_, 1, &r));  // File closed
              ClickScreen(Center(ItemRect(window_, view_, 1)));
          }},
         1, "322:0"},
        {"a second press on the open entry closes", {[&] { ClickScreen(Center(ItemRect(window_, bar_, 0))); }}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log().Clear();
        size_t step = 0;
        size_t popups = 0;
        ui.SetResponder([&](HWND) {
            // With the steps used up, the responder declines and the loop gets no more input from
            // the test.
            if (step >= c.steps.size())
                return false;
            // Counted before the step acts, so after the loop it tells how many pop-ups were open
            // when the last step began: 2 with Recent opened by hovering, otherwise 1.
            popups = ui.OpenMenuPopups().size();
            c.steps[step++]();
            return true;
        });
        ClickScreen(Center(ItemRect(window_, bar_, 0)));
        ui.PumpUntilIdle();
        // A menu that closed too early would leave steps undone, and the commands alone might not
        // show it.
        EXPECT_EQ(step, c.steps.size());
        EXPECT_EQ(popups, c.popups);
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_EQ(ui.OpenMenuPopup(), nullptr);
    }
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(MenuTest, KeyboardReachesTheMenuByAltLetterAltAndF10)
{
    struct Case {
        const char* name;
        std::function<void(UiDriver&)> keys;
        std::string commands;
    };
    // Opening a pop-up from the keyboard highlights its first item, so Alt+F and one Down reach
    // Open (302). With F10 the bar starts at File, and Left from there wraps to the last entry.
    // The last two cases expect a grayed item to close the menu without a command.
    const std::vector<Case> cases = {
        {"Alt+F, Down, Enter", [](UiDriver& u) { u.Press('F', {VK_MENU}); u.Press(VK_DOWN); u.Press(VK_RETURN); }, "302:0"},
        {"Alt+F, mnemonic", [](UiDriver& u) { u.Press('F', {VK_MENU}); u.Press('O'); }, "302:0"},
        {"Alt+V, Up wraps to the last item", [](UiDriver& u) { u.Press('V', {VK_MENU}); u.Press(VK_UP); u.Press(VK_RETURN); }, "324:0"},
        {"Alt, Right, Down, Enter", [](UiDriver& u) { u.Press(VK_MENU); u.Press(VK_RIGHT); u.Press(VK_DOWN); u.Press(VK_RETURN); }, "321:0"},
        {"F10, Left wraps to Help", [](UiDriver& u) { u.Press(VK_F10); u.Press(VK_LEFT); u.Press(VK_RETURN); u.Press(VK_RETURN); }, "331:0"},
        {"Alt+F, Right moves to the next pop-up", [](UiDriver& u) { u.Press('F', {VK_MENU}); u.Press(VK_RIGHT); u.Press(VK_DOWN); u.Press(VK_RETURN); }, "322:0"},
        {"sub-menu by mnemonic", [](UiDriver& u) { u.Press('F', {VK_MENU}); u.Press('R'); u.Press('2'); }, "312:0"},
        {"sub-menu by Right, Left closes it", [](UiDriver& u) {
             u.Press('F', {VK_MENU});
             // Down skips the separator but stops at the grayed Save, so three presses go from New
             // over Open and Save to Recent.
             for (int i = 0; i < 3; ++i) u.Press(VK_DOWN);  // New, Open, Save, (separator) Recent
             // Left closes only the sub-menu and keeps Recent highlighted; Down then goes on to
             // Exit, command 304.
             u.Press(VK_RIGHT); u.Press(VK_LEFT); u.Press(VK_DOWN); u.Press(VK_RETURN); }, "304:0"},
        {"Escape twice leaves", [](UiDriver& u) { u.Press('F', {VK_MENU}); u.Press(VK_ESCAPE); u.Press(VK_ESCAPE); }, ""},
        {"Alt leaves", [](UiDriver& u) { u.Press('H', {VK_MENU}); u.Press(VK_MENU); }, ""},
        {"grayed item by mnemonic closes", [](UiDriver& u) { u.Press('F', {VK_MENU}); u.Press('S'); }, ""},
        {"Enter on a grayed item closes", [](UiDriver& u) { u.Press('F', {VK_MENU}); u.Press(VK_DOWN); u.Press(VK_DOWN); u.Press(VK_RETURN); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log().Clear();
        // All the keys are queued before the pump starts. The menu loop takes them from the queue
        // one after another, so no responder is needed.
        c.keys(ui);
        ui.PumpUntilIdle();
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_EQ(ui.OpenMenuPopup(), nullptr);
        EXPECT_EQ(GetCapture(), nullptr);
        // Exactly one exit, also where nothing is chosen: the loop is entered once and left for
        // good.
        EXPECT_EQ(Log().Count(WM_EXITMENULOOP, window_), 1);
    }
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(MenuTest, AltLetterReachesTheMenuFromAFocusedChildWindow)
{
    // Two levels of children, the inner one focused: the letter climbs to
    // the frame, which opens its menu by it.
    HWND outer = CreateWindow(LoggingClass(), "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, window_, nullptr, nullptr, nullptr);
    HWND inner = CreateWindow(LoggingClass(), "x", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, outer, nullptr, nullptr, nullptr);
    ASSERT_NE(inner, nullptr);
    // The key goes to the focused window, which has no menu of its own, so the letter has to
    // travel up two parents.
    SetFocus(inner);
    ui.Press('F', {VK_MENU});
    ui.Press('O');
    ui.PumpUntilIdle();
    EXPECT_EQ(Commands(), "302:0");
    EXPECT_EQ(ui.OpenMenuPopup(), nullptr);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(MenuTest, DisabledItemsAreNotChosenByMouse)
{
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        char cls[32] = {};
        GetClassName(modal, cls, sizeof cls);
        if (std::string(cls) != kMenuPopupClass)
            return false;
        if (step == 0) {
            // Both clicks fall into one step; neither may choose anything or close the menu, which
            // the next step checks first.
            ClickScreen(Center(ItemRect(window_, file_, 2)));  // "Save", grayed
            // Separators are not chosen either.
            ClickScreen(Center(ItemRect(window_, file_, 3)));
        } else if (step == 1) {
            EXPECT_NE(ui.OpenMenuPopup(), nullptr);  // still open
            ClickScreen(POINT{900, 700});            // outside: the menu closes
        } else {
            return false;
        }
        ++step;
        return true;
    });
    ClickScreen(Center(ItemRect(window_, bar_, 0)));
    ui.PumpUntilIdle();
    // Both steps must have run; otherwise the empty command string would prove nothing.
    EXPECT_EQ(step, 2);
    EXPECT_EQ(Commands(), "");
    EXPECT_EQ(ui.OpenMenuPopup(), nullptr);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(MenuTest, APressOutsideThePopupClosesItAndReachesTheWindowBelow)
{
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, 501, "Copy");
    POINT inside{200, 250};
    ClientToScreen(window_, &inside);
    bool clicked = false;
    // Clicks once outside the menu, in the client area of the owner, and then declines.
    ui.SetResponder([&](HWND) {
        if (clicked)
            return false;
        clicked = true;
        ClickScreen(inside);
        return true;
    });
    // The call returns only when the menu has closed; with TPM_RETURNCMD the result is the chosen
    // command, or 0 for none.
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 60, 60, 0, window_, nullptr), 0);
    EXPECT_EQ(ui.OpenMenuPopup(), nullptr);
    // The press that ended the menu waits for the window under the pointer.
    EXPECT_EQ(Log().Count(WM_LBUTTONDOWN, window_), 0);
    ui.PumpUntilIdle();
    const auto* down = Log().Last(WM_LBUTTONDOWN);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->hwnd, window_);
    // The press arrives in client coordinates again, at the same 200, 250 that were turned into
    // screen coordinates above.
    EXPECT_EQ(GET_X_LPARAM(down->lParam), 200);
    EXPECT_EQ(GET_Y_LPARAM(down->lParam), 250);
    DestroyMenu(m);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(MenuTest, MenuCharAnswersLettersNoItemHas)
{
    SetHandler([&](HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* r) {
        if (msg != WM_MENUCHAR)
            return false;
        EXPECT_EQ(LOWORD(wParam), 'q');
        // MF_POPUP in the high word says that the letter was typed in a pop-up and not in the bar.
        EXPECT_EQ(HIWORD(wParam) & MF_POPUP, MF_POPUP);
        EXPECT_EQ(reinterpret_cast<HMENU>(lParam), file_);
        *r = static_cast<LRESULT>(MAKELPARAM(6, MNC_EXECUTE));  // "Exit"
        // The low word of the answer is a position and the high word what to do with it:
        // MNC_EXECUTE chooses item 6 of File, command 304.
        return true;
    });
    ui.Press('F', {VK_MENU});
    ui.Press('Q');
    ui.PumpUntilIdle();
    EXPECT_EQ(Commands(), "304:0");
    EXPECT_EQ(Log().Count(WM_MENUCHAR, window_), 1);
}

TEST_F(MenuTest, TrackPopupMenuReturnsOrPostsTheChoice)
{
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, 501, "Copy");
    AppendMenu(m, MF_STRING | MF_GRAYED, 502, "Paste");
    AppendMenu(m, MF_STRING, 503, "Delete");
    POINT at{200, 150};
    // Set by the responder on its first call, it both limits the responder to one click and proves
    // that a pop-up was shown.
    HWND seen = nullptr;
    RECT popupRect{};
    ui.SetResponder([&](HWND modal) {
        if (seen != nullptr)
            return false;
        seen = modal;
        GetWindowRect(modal, &popupRect);
        // The menu does not belong to the window's bar, so its items are looked up with a null
        // window. Position 2 is Delete, command 503.
        ClickScreen(Center(ItemRect(nullptr, m, 2)));
        return true;
    });
    BOOL cmd = TrackPopupMenu(m, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, at.x, at.y, 0, window_, nullptr);
    EXPECT_EQ(cmd, 503);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(popupRect.left, at.x);
    EXPECT_EQ(popupRect.top, at.y);
    ui.PumpUntilIdle();
    EXPECT_EQ(Commands(), "");  // returned, not posted
    EXPECT_EQ(Log().Count(WM_INITMENUPOPUP, window_), 1);

    // Without TPM_RETURNCMD the command is posted; right alignment puts the
    // point at the menu's top-right corner.
    seen = nullptr;
    // The responder from before is still in place, and clearing `seen` lets it act once more.
    // Without TPM_RETURNCMD the result says only that the call worked; the command comes as a
    // message.
    cmd = TrackPopupMenu(m, TPM_RIGHTALIGN, at.x, at.y, 0, window_, nullptr);
    EXPECT_EQ(cmd, TRUE);
    EXPECT_EQ(popupRect.right, at.x);
    ui.PumpUntilIdle();
    EXPECT_EQ(Commands(), "503:0");

    // A grayed item is not chosen; a click outside returns 0.
    int clicks = 0;
    ui.SetResponder([&](HWND) {
        if (clicks == 0)
            ClickScreen(Center(ItemRect(nullptr, m, 1)));
        else if (clicks == 1)
            ClickScreen(POINT{5, 700});
        else
            return false;
        ++clicks;
        return true;
    });
    Log().Clear();
    cmd = TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, window_, nullptr);
    EXPECT_EQ(cmd, 0);
    EXPECT_EQ(clicks, 2);
    // TPM_NONOTIFY keeps the menu silent toward its owner, so not even WM_INITMENUPOPUP is logged.
    EXPECT_EQ(Log().Count(WM_INITMENUPOPUP), 0);  // TPM_NONOTIFY
    // The press outside stays queued for the window under it.
    ui.PumpUntilIdle();

    // The right button chooses only with TPM_RIGHTBUTTON.
    for (UINT button : {TPM_LEFTBUTTON, TPM_RIGHTBUTTON}) {
        SCOPED_TRACE(button);
        clicks = 0;
        // First a right click on Copy. If it is not allowed to choose, the menu is still open at
        // the next call and Escape closes it, so the tracking ends in either case.
        ui.SetResponder([&](HWND) {
            if (clicks == 0) {
                POINT pt = Center(ItemRect(nullptr, m, 0));
                ui.MouseDownScreen(pt, vl::platform::MouseButton::Right);
                ui.MouseUpScreen(pt, vl::platform::MouseButton::Right);
            } else if (clicks == 1) {
                ui.Press(VK_ESCAPE);
            } else {
                return false;
            }
            ++clicks;
            return true;
        });
        cmd = TrackPopupMenu(m, button | TPM_RETURNCMD, at.x, at.y, 0, window_, nullptr);
        // 501 is the command of Copy at position 0; with TPM_LEFTBUTTON the right click is ignored
        // and Escape gives 0.
        EXPECT_EQ(cmd, button == TPM_RIGHTBUTTON ? 501 : 0);
    }

    // Near the screen's corner the menu moves to stay whole.
    seen = nullptr;
    ui.SetResponder([&](HWND modal) {
        if (seen != nullptr)
            return false;
        seen = modal;
        GetWindowRect(modal, &popupRect);
        ui.Press(VK_ESCAPE);
        return true;
    });
    // At 1020, 760 only 4 by 8 pixels remain on a 1024 by 768 screen, so the menu has to be
    // shifted left and up until its edges meet those of the screen.
    TrackPopupMenu(m, 0, 1020, 760, 0, window_, nullptr);
    EXPECT_EQ(popupRect.right, 1024);
    EXPECT_EQ(popupRect.bottom, 768);
    EXPECT_TRUE(ui.Failures().empty());
    DestroyMenu(m);
}

TEST_F(MenuTest, AMenuTallerThanTheScreenGoesOnInColumnsAndEveryItemCanBeChosen)
{
    // A hundred items, a window list of that many pictures: 100 x 18
    // pixels would run far off the 768-pixel screen.
    HMENU m = CreatePopupMenu();
    for (UINT i = 0; i < 100; ++i)
        AppendMenu(m, MF_STRING, 600 + i, ("Picture " + std::to_string(i + 1)).c_str());
    const POINT at{100, 40};
    RECT popupRect{};
    std::vector<RECT> items;
    ui.SetResponder([&](HWND modal) {
        if (!items.empty())
            return false;
        GetWindowRect(modal, &popupRect);
        // The rectangles are collected while the menu is open, since they cannot be asked for
        // after the click. The list being filled also tells the responder that it has acted.
        for (UINT i = 0; i < 100; ++i)
            items.push_back(ItemRect(nullptr, m, i));
        ClickScreen(Center(items[99]));
        return true;
    });
    const BOOL cmd = TrackPopupMenu(m, TPM_RETURNCMD, at.x, at.y, 0, window_, nullptr);
    ASSERT_EQ(items.size(), 100u);
    // The last item, index 99, carries 600 + 99. Choosing it shows that the far column can be
    // reached by mouse.
    EXPECT_EQ(cmd, 699);

    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_GE(popupRect.top, 0);
    EXPECT_LE(popupRect.bottom, screenHeight);
    int columns = 1;
    for (UINT i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(items[i].top, popupRect.top);
        EXPECT_LE(items[i].bottom, popupRect.bottom);
        if (i == 0)
            continue;
        // An item goes below the one before it, or starts the next column at
        // the top, right of it.
        if (items[i].top == items[0].top) {
            // An item level with the first one starts a new column; it must begin at or beyond the
            // right edge of the item before it, so columns do not overlap.
            ++columns;
            EXPECT_GE(items[i].left, items[i - 1].right);
        } else {
            EXPECT_EQ(items[i].top, items[i - 1].bottom);
            EXPECT_EQ(items[i].left, items[i - 1].left);
        }
    }
    // 42 x 18 = 756 pixels fit into 768, one more item would not. A hundred items therefore fall
    // into 42, 42 and 16.
    EXPECT_EQ(columns, 3);  // 42 items of 18 pixels fill a column
    EXPECT_TRUE(ui.Failures().empty());
    DestroyMenu(m);
}

TEST_F(MenuTest, AcceleratorsSendCommandsExceptForDisabledItems)
{
    HACCEL table = LoadAccelerators(module_, MAKEINTRESOURCE(300));
    ASSERT_NE(table, nullptr);
    // With no buffer the call copies nothing and gives the number of entries.
    EXPECT_EQ(CopyAcceleratorTable(table, nullptr, 0), 4);
    int translated = 0;
    // A message loop of the test's own, because TranslateAccelerator has to see each message
    // before it is dispatched. It refers to `table` and not to a copy, so exchanging the table
    // later changes what it uses.
    auto pump = [&] {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (TranslateAccelerator(window_, table, &msg)) {
                ++translated;
                // A message used up by an accelerator must go no further, or the window would get
                // the key as well.
                continue;
            }
            // Turns key presses into WM_CHAR messages, which entries for a character such as g are
            // matched against; hence g fires and G does not.
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    };
    struct Case {
        const char* name;
        std::function<void(UiDriver&)> keys;
        std::string commands;
        int translated;
    };
    // The last number is how many messages counted as translated. Ctrl+S on the grayed Save gives
    // 1 and yet no command: the key is swallowed, not passed on.
    const std::vector<Case> cases = {
        {"Ctrl+N", [](UiDriver& u) { u.Press('N', {VK_CONTROL}); }, "301:1", 1},
        {"N alone", [](UiDriver& u) { u.Press('N'); }, "", 0},
        {"Ctrl+Shift+N", [](UiDriver& u) { u.Press('N', {VK_CONTROL, VK_SHIFT}); }, "", 0},
        {"F5", [](UiDriver& u) { u.Press(VK_F5); }, "322:1", 1},
        {"character g", [](UiDriver& u) { u.Type("g"); }, "321:1", 1},
        {"character G", [](UiDriver& u) { u.Type("G"); }, "", 0},
        {"Ctrl+S on a grayed item", [](UiDriver& u) { u.Press('S', {VK_CONTROL}); }, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log().Clear();
        translated = 0;
        c.keys(ui);
        pump();
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_EQ(translated, c.translated);
    }
    // The owner may update the menu first: WM_INITMENU comes before the command.
    Log().Clear();
    EnableMenuItem(bar_, kSave, MF_ENABLED);
    ui.Press('S', {VK_CONTROL});
    pump();
    EXPECT_EQ(Commands(), "303:1");
    EXPECT_EQ(Log().Count(WM_INITMENU, window_), 1);

    // Tables made from entries.
    ACCEL entries[2] = {{FVIRTKEY | FALT, 'K', 700}, {0, 'z', 701}};
    HACCEL made = CreateAcceleratorTable(entries, 2);
    ASSERT_NE(made, nullptr);
    ACCEL copy[2]{};
    EXPECT_EQ(CopyAcceleratorTable(made, copy, 2), 2);
    EXPECT_EQ(copy[0].cmd, 700);
    EXPECT_EQ(copy[1].key, 'z');
    // After the exchange `table` is the one built here, which the pump now uses, and `made` is the
    // one from the resources. Both are destroyed below, each once.
    std::swap(table, made);
    Log().Clear();
    ui.Press('K', {VK_MENU});
    pump();
    EXPECT_EQ(Commands(), "700:1");
    EXPECT_TRUE(DestroyAcceleratorTable(made));
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    // The handle was given up just before, so destroying it again is refused.
    EXPECT_FALSE(DestroyAcceleratorTable(table));
}

TEST_F(MenuTest, SystemMenuByAltSpaceSendsTheSystemCommand)
{
    HMENU sys = GetSystemMenu(window_, FALSE);
    ASSERT_NE(sys, nullptr);
    // Asking again must give the same menu, so that changes made to it by the program last.
    EXPECT_EQ(GetSystemMenu(window_, FALSE), sys);
    EXPECT_EQ(GetMenuItemID(sys, GetMenuItemCount(sys) - 1), SC_CLOSE);
    UINT restoreState = 0, maximizeState = 0;
    HWND shown = nullptr;
    ui.SetResponder([&](HWND modal) {
        if (shown != nullptr)
            return false;
        shown = modal;
        // Read while the menu is open, when the entries show what the window can do: it is neither
        // minimised nor maximised, so Restore is gray and Maximize is not.
        restoreState = GetMenuState(sys, SC_RESTORE, MF_BYCOMMAND);
        maximizeState = GetMenuState(sys, SC_MAXIMIZE, MF_BYCOMMAND);
        ui.Press('N');  // "Mi&nimize"
        return true;
    });
    // Two WM_SYSCOMMANDs are expected. The comparison takes 13 characters: two command numbers of
    // five digits with ":0 " between them, so anything later does not matter.
    ui.Press(VK_SPACE, {VK_MENU});
    ui.PumpUntilIdle();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(restoreState & MF_GRAYED, MF_GRAYED);  // not minimised or maximised
    EXPECT_EQ(maximizeState & MF_GRAYED, 0u);
    // Alt+Space arrives as SC_KEYMENU; the choice follows as SC_MINIMIZE.
    EXPECT_EQ(Commands(WM_SYSCOMMAND).substr(0, 13), std::to_string(SC_KEYMENU) + ":0 " + std::to_string(SC_MINIMIZE));
    EXPECT_TRUE(IsIconic(window_));
    const LoggedMessage* popup = Log().Last(WM_INITMENUPOPUP);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(HIWORD(popup->lParam), 1);  // the system menu

    // GetSystemMenu(TRUE) puts the standard one back.
    DeleteMenu(sys, SC_CLOSE, MF_BYCOMMAND);
    // With TRUE the call puts the standard menu back and returns null, so the menu has to be
    // fetched again; the old handle is not used any further.
    EXPECT_EQ(GetSystemMenu(window_, TRUE), nullptr);
    HMENU fresh = GetSystemMenu(window_, FALSE);
    EXPECT_EQ(GetMenuItemID(fresh, GetMenuItemCount(fresh) - 1), SC_CLOSE);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(MenuTest, MoveAndSizeChosenFromTheSystemMenuFollowTheArrowKeys)
{
    RECT before;
    GetWindowRect(window_, &before);
    struct Case {
        const char* name;
        UINT letter;
        std::vector<UINT> keys;
        RECT delta;  // change of left, top, right, bottom
    };
    // One arrow key is worth 8 pixels, so two presses to the right give 16. When sizing, the first
    // arrow also picks the edge: Right moves the right edge only, Up the top edge only. Escape
    // puts the window back where it was.
    const std::vector<Case> cases = {
        {"move", 'M', {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN}, {16, 8, 16, 8}},
        {"move cancelled", 'M', {VK_LEFT, VK_UP, VK_ESCAPE}, {0, 0, 0, 0}},
        {"size by the right edge", 'S', {VK_RIGHT, VK_RIGHT, VK_RETURN}, {0, 0, 16, 0}},
        {"size by the top edge", 'S', {VK_UP, VK_RETURN}, {0, -8, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Measured afresh for each case, because a case starts from where the one before left the
        // window.
        GetWindowRect(window_, &before);
        ui.Press(VK_SPACE, {VK_MENU});
        ui.Press(c.letter);
        for (UINT k : c.keys)
            ui.Press(k);
        ui.PumpUntilIdle();
        RECT after;
        GetWindowRect(window_, &after);
        EXPECT_EQ(after.left - before.left, c.delta.left);
        EXPECT_EQ(after.top - before.top, c.delta.top);
        EXPECT_EQ(after.right - before.right, c.delta.right);
        EXPECT_EQ(after.bottom - before.bottom, c.delta.bottom);
        EXPECT_EQ(GetCapture(), nullptr);
    }
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(MenuTest, CheckMarksGrayedTextAndTheHighlightAreDrawn)
{
    const COLORREF text = GetSysColor(COLOR_MENUTEXT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    // Empty lists mark the steps still to do: the responder first measures File, then View, and
    // declines once both are filled.
    std::vector<RECT> file, view;
    ui.SetResponder([&](HWND) {
        if (file.empty()) {
            for (UINT i = 0; i < 3; ++i)
                file.push_back(ItemRect(window_, file_, i));
            // New (highlighted): highlight colour; Open: black text; Save: embossed grey.
            EXPECT_GT(CountColor(file[0], highlight), (file[0].right - file[0].left) * 6);
            EXPECT_GT(CountColor(file[1], text), 20);
            // Grayed text has no pixel in the normal text colour; it is drawn in the shadow colour
            // with a light copy, and both are counted next.
            EXPECT_EQ(CountColor(file[2], text), 0);
            EXPECT_GT(CountColor(file[2], shadow), 20);
            EXPECT_GT(CountColor(file[2], light), 10);
            // Goes on to the View menu within the same menu loop, so the responder is called again
            // with View open.
            ui.Press(VK_RIGHT);
            return true;
        }
        if (view.empty()) {
            for (UINT i = 0; i < 4; ++i)
                view.push_back(ItemRect(window_, view_, i));
            // The check area of Grid (checked, highlighted) and of Rulers.
            RECT gridMark{view[0].left, view[0].top, view[0].left + 18, view[0].bottom};
            // The check mark lies in the left 18 pixels of an item. Grid is highlighted and has
            // its mark in the highlight's text colour; Rulers is not checked, so no text colour
            // may appear there.
            RECT rulersMark{view[1].left, view[1].top, view[1].left + 18, view[1].bottom};
            EXPECT_GT(CountColor(gridMark, GetSysColor(COLOR_HIGHLIGHTTEXT)), 10);
            EXPECT_EQ(CountColor(rulersMark, text), 0);
            ui.Press(VK_ESCAPE);
            // The first Escape closes the pop-up, the second leaves the bar.
            ui.Press(VK_ESCAPE);
            return true;
        }
        return false;
    });
    ui.Press('F', {VK_MENU});
    ui.PumpUntilIdle();
    // Stops the test if the View step never ran, as the lines below index all four rectangles.
    ASSERT_EQ(view.size(), 4u);

    // Column breaks: Column two starts a new column beside the first, with
    // the bar between; Column three starts another at the top again.
    EXPECT_EQ(view[1].left, view[0].left);
    EXPECT_EQ(view[1].top, view[0].bottom);
    EXPECT_EQ(view[2].top, view[0].top);
    EXPECT_GT(view[2].left, view[0].right);
    EXPECT_EQ(view[3].top, view[0].top);
    // A plain break puts the next column right against the last one, whereas the break with a bar,
    // checked above, leaves a gap for it.
    EXPECT_EQ(view[3].left, view[2].right);
    EXPECT_TRUE(ui.Failures().empty());

    // Checking an item changes the picture the next time the menu opens.
    CheckMenuItem(bar_, kRulers, MF_CHECKED);
    // The value -1 means not measured yet. It limits the responder to one turn and makes the last
    // check fail if the menu never opened.
    int rulersInk = -1;
    ui.SetResponder([&](HWND) {
        if (rulersInk >= 0)
            return false;
        RECT r = ItemRect(window_, view_, 1);
        // Grid has the highlight when View opens, so the mark of Rulers is drawn in the normal
        // text colour.
        rulersInk = CountColor(RECT{r.left, r.top, r.left + 18, r.bottom}, text);
        ui.Press(VK_ESCAPE);
        ui.Press(VK_ESCAPE);
        return true;
    });
    ui.Press('V', {VK_MENU});
    ui.PumpUntilIdle();
    EXPECT_GE(rulersInk, 15);  // the check mark's pixels
}

TEST_F(MenuTest, ScreenshotOfAnOpenMenuAndADialog)
{
    // A dialog beside the window, and the window's View menu open.
    SetHandler([](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT* r) {
        // Only the erasing of the background is taken over: the client area is filled with the
        // window colour, and the 1 returned as result says that it has been done.
        if (msg != WM_ERASEBKGND)
            return false;
        RECT c;
        GetClientRect(hwnd, &c);
        FillRect(reinterpret_cast<HDC>(wParam), &c, GetSysColorBrush(COLOR_WINDOW));
        *r = 1;
        return true;
    });
    // The window was painted before the handler was set, so it is marked for erasing again.
    InvalidateRect(window_, nullptr, TRUE);
    DLGPROC proc = [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG ? TRUE : FALSE; };
    HWND dialog = CreateDialogParam(module_, MAKEINTRESOURCE(200), window_, proc, 0);
    ASSERT_NE(dialog, nullptr);
    SetWindowPos(dialog, nullptr, 560, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Creating the dialog may have taken the activation. The keys have to go to the window with
    // the menu, so it is made active again.
    SetActiveWindow(window_);
    ui.PumpUntilIdle();
    // The File menu with its Recent sub-menu open, then the View menu with
    // its three columns.
    struct Shot {
        std::string file;
        std::function<void()> keys;
        // How many pop-ups must be open for the picture; it also decides how many times Escape is
        // pressed afterwards.
        size_t popups;
    };
    const std::vector<Shot> shots = {
        {"menu-file.png", [&] { ui.Press('F', {VK_MENU}); for (int i = 0; i < 3; ++i) ui.Press(VK_DOWN); ui.Press(VK_RIGHT); }, 2},
        {"menu-view.png", [&] { ui.Press('V', {VK_MENU}); ui.Press(VK_DOWN); }, 1},
    };
    // Into a folder of the test's own; VL_KEEP_SCREEN keeps it to look at.
    vl::test::TempFolder folder("vl-menu-shots-");
    ASSERT_TRUE(folder.Made());
    if (std::getenv("VL_KEEP_SCREEN") != nullptr) {
        folder.Keep();
        std::printf("screenshots written to %s\n", folder.Folder().c_str());
    }
    for (const Shot& shot : shots) {
        std::string path = folder.Path(shot.file);
        bool saved = false;
        ui.SetResponder([&](HWND) {
            if (saved)
                return false;
            EXPECT_EQ(ui.OpenMenuPopups().size(), shot.popups);
            // Lets everything still waiting be painted before the screen is saved.
            ui.PumpUntilIdle();
            saved = vl::platform::SaveScreenPng(path.c_str());
            // One Escape for each open pop-up and one more for the bar, hence the <=: with two
            // pop-ups it is pressed three times.
            for (size_t i = 0; i <= shot.popups; ++i)
                ui.Press(VK_ESCAPE);
            return true;
        });
        shot.keys();
        ui.PumpUntilIdle();
        // Fails if the responder never ran or the file could not be written.
        EXPECT_TRUE(saved) << shot.file;
    }
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(MenuTest, AGrayedBarEntryIsDrawnGreyAndDoesNotOpen)
{
    // The entry keeps its place when grayed, so the same rectangle serves before and after.
    RECT help = ItemRect(window_, bar_, 2);
    EXPECT_GT(CountColor(help, GetSysColor(COLOR_MENUTEXT)), 20);
    EXPECT_EQ(EnableMenuItem(bar_, 2, MF_BYPOSITION | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
    // Changing an entry of the bar does not by itself show on the screen; this call redraws the
    // bar before the pixels are counted.
    ASSERT_TRUE(DrawMenuBar(window_));
    EXPECT_EQ(CountColor(help, GetSysColor(COLOR_MENUTEXT)), 0);
    EXPECT_GT(CountColor(help, GetSysColor(COLOR_BTNSHADOW)), 10);
    // The keyboard and the mouse are both tried; neither may lead to a WM_INITMENUPOPUP.
    ui.Press('H', {VK_MENU});
    ClickScreen(Center(help));
    ui.PumpUntilIdle();
    EXPECT_EQ(Log().Count(WM_INITMENUPOPUP, window_), 0);
    EXPECT_EQ(ui.OpenMenuPopup(), nullptr);
    EXPECT_TRUE(ui.Failures().empty());
}

} // namespace
