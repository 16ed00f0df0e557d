// Menu mode: the menu bar, the system menu and TrackPopupMenu pop-ups tracked
// by mouse and keyboard in a modal loop that pumps the same queue. The owner
// gets WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP before each pop-up
// shows, WM_MENUSELECT as the highlight moves, WM_MENUCHAR for keys that
// match no mnemonic, WM_ENTERIDLE (MSGF_MENU) while the loop waits, and
// WM_EXITMENULOOP; the chosen command is posted as WM_COMMAND, or as
// WM_SYSCOMMAND for the system menu.
#include "platform/win/gdi/Gdi.h"
#include "platform/win/Display.h"
#include "platform/win/Modal.h"
#include "platform/win/NonClientHooks.h"
#include "platform/win/user/MenuState.h"
#include "platform/win/user/NonClient.h"
#include "platform/win/user/QueueInternal.h"

#include <algorithm>
#include <cctype>

namespace vl::platform::user {
namespace {

// Open levels form a stack. Index 0 is the menu bar, or the first pop-up when no bar is tracked,
// and each deeper level hangs from the item selected in the level above it. Code that moves a
// highlight therefore closes the deeper levels first.
struct Level {
    HMENU menu = nullptr;
    HWND window = nullptr;  // the pop-up window; null for the menu bar
    int selected = -1;
};

// The state of one run of menu mode. It lives on the stack of the function that started it, and
// g_tracker points to it from Begin until Finish.
struct Tracker {
    HWND owner = nullptr;
    bool bar = false;       // level 0 is the owner's menu bar
    bool trackPopup = false;
    UINT flags = 0;         // TPM_ flags of TrackPopupMenu
    // When false, Notify drops its messages. WM_ENTERMENULOOP, WM_EXITMENULOOP, WM_MENUCHAR and
    // WM_ENTERIDLE are sent directly and still reach the owner.
    bool notify = true;
    std::vector<Level> levels;
    // The single request to end the loop. Handlers can set it through EndMenu in the middle of a
    // message, so code that has just notified the owner tests it before going on.
    bool done = false;
    bool chosen = false;
    UINT command = 0;
    bool systemCommand = false;
    bool altDown = false;   // Alt went down inside the loop
    // While the button is held, the pointer opens bar items even when no pop-up is open yet.
    bool buttonDown = false;
};

// Non-null only in menu mode. The entry points refuse to start while it is set, so menus do not
// nest.
Tracker* g_tracker = nullptr;
bool g_altAlone = false;     // Alt went down and nothing else yet
unsigned g_altPresses = 0;   // the input press count just after that Alt press

// A sub-menu overlaps its parent by the parent's border and lines up its
// first item with the item it hangs from.
constexpr int kPopupOverlap = 3;
constexpr int kPopupBorderOffset = 3;
LRESULT PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

void RegisterPopupClass()
{
    // An existing class is kept, so this can run before every pop-up and registers only the first
    // time.
    WNDCLASS wc{};
    if (GetClassInfo(nullptr, kMenuPopupClass, &wc))
        return;
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = PopupProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kMenuPopupClass;
    RegisterClass(&wc);
}

MenuObject* MenuOf(const Level& l) { return GetMenuObject(l.menu); }

// The returned pointer goes stale as soon as a level is pushed or popped, because the levels live
// in a vector.
Level* LevelOfWindow(HWND hwnd)
{
    if (g_tracker == nullptr)
        return nullptr;
    for (Level& l : g_tracker->levels)
        if (l.window == hwnd)
            return &l;
    return nullptr;
}

LRESULT PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // A window that has no level, such as one created but not yet pushed, draws nothing.
        // BeginPaint and EndPaint still run, so its update region is cleared and WM_PAINT does not
        // keep coming.
        if (Level* l = LevelOfWindow(hwnd))
            if (MenuObject* m = MenuOf(*l))
                DrawPopupMenu(m, dc, l->selected);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // Claims the background as erased, so there is no separate fill before the menu is drawn.
    case WM_ERASEBKGND:
        return 1;
    // A click on a pop-up must not take activation away from the owner window.
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

void Notify(Tracker& t, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The owner may have been destroyed by its own handler of an earlier notification, so it is
    // tested each time.
    if (t.notify && IsWindow(t.owner))
        SendMessage(t.owner, msg, wParam, lParam);
}

void RedrawLevel(Tracker& t, size_t li)
{
    Level& l = t.levels[li];
    if (l.window == nullptr) {
        RedrawMenuBar(t.owner, l.selected);
        return;
    }
    MenuObject* m = MenuOf(l);
    if (m == nullptr || !IsWindow(l.window))
        return;
    // Draws at once through a window DC instead of invalidating, so the highlight follows the
    // pointer without waiting for WM_PAINT.
    HDC dc = GetDC(l.window);
    if (dc == nullptr)
        return;
    DrawPopupMenu(m, dc, l.selected);
    ReleaseDC(l.window, dc);
}

// The highlighted item of a level; null when none (or when the owner took
// items away while the menu was open).
const MenuItem* SelectedItem(Tracker& t, size_t li)
{
    if (li >= t.levels.size())
        return nullptr;
    // The index is checked against the current item count on each call, since a handler may have
    // removed items. Do not keep the pointer across a message to the owner.
    MenuObject* m = MenuOf(t.levels[li]);
    int sel = t.levels[li].selected;
    if (m == nullptr || sel < 0 || sel >= static_cast<int>(m->items.size()))
        return nullptr;
    return &m->items[static_cast<size_t>(sel)];
}

void SendMenuSelect(Tracker& t, size_t li, bool mouse)
{
    Level& l = t.levels[li];
    MenuObject* m = MenuOf(l);
    if (m == nullptr || l.selected < 0 || l.selected >= static_cast<int>(m->items.size()))
        return;
    const MenuItem& it = m->items[static_cast<size_t>(l.selected)];
    // The radio-check bit shapes only the drawing of the check mark and is left out of the flags
    // the owner sees.
    UINT flags = (it.type & ~MFT_RADIOCHECK) | it.state | MF_HILITE;
    if (it.submenu != nullptr)
        flags |= MF_POPUP;
    if (mouse)
        flags |= MF_MOUSESELECT;
    if (m->system)
        flags |= MF_SYSMENU;
    // An item with a sub-menu is named by its position, a command by its id. A sub-menu at index 2
    // sends 2 in the low word together with MF_POPUP; a command with id 105 sends 105.
    UINT id = it.submenu != nullptr ? static_cast<UINT>(l.selected) : it.id;
    Notify(t, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(flags)),
           reinterpret_cast<LPARAM>(l.menu));
}

void Select(Tracker& t, size_t li, int index, bool mouse)
{
    // An unchanged index returns here, so small pointer moves within one item neither redraw nor
    // repeat WM_MENUSELECT. An index of -1 clears the highlight and sends no message, because
    // SendMenuSelect finds no item.
    if (li >= t.levels.size() || t.levels[li].selected == index)
        return;
    t.levels[li].selected = index;
    RedrawLevel(t, li);
    SendMenuSelect(t, li, mouse);
}

void CloseFrom(Tracker& t, size_t li)
{
    while (t.levels.size() > li) {
        HWND w = t.levels.back().window;
        // The level is popped before its window is destroyed, so code that runs during the
        // destruction no longer finds it. Innermost windows go first.
        t.levels.pop_back();
        if (w != nullptr && IsWindow(w))
            DestroyWindow(w);
    }
}

// Closes the windows and asks the loop to end. Capture, the exit messages and the command are left
// to Finish.
void CloseAll(Tracker& t)
{
    CloseFrom(t, 0);
    t.done = true;
}

int FirstSelectable(MenuObject* m)
{
    for (size_t i = 0; i < m->items.size(); ++i)
        if (IsSelectable(m->items[i]))
            return static_cast<int>(i);
    return -1;
}

RECT ScreenArea() { return Desktop()->rect; }

// The menu must have been laid out before this, since the window takes its dimensions from
// m->size. The window is created hidden and then shown without activation, which leaves the owner
// active.
HWND ShowPopupWindow(HWND owner, MenuObject* m, int x, int y)
{
    RegisterPopupClass();
    HWND w = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kMenuPopupClass, "", WS_POPUP, x, y, m->size.cx,
                            m->size.cy, owner, nullptr, nullptr, nullptr);
    if (w == nullptr)
        return nullptr;
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    return w;
}

// Opens a pop-up as a new innermost level, after WM_INITMENUPOPUP: below
// the screen rectangle `from` (a bar item or the system box), or beside it
// (an item of a pop-up) when `beside`; it moves to stay on the screen.
bool OpenPopup(Tracker& t, HMENU menu, int position, RECT from, bool beside, bool selectFirst)
{
    MenuObject* m = GetMenuObject(menu);
    if (m == nullptr)
        return false;
    Notify(t, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
           MAKELPARAM(static_cast<WORD>(position), static_cast<WORD>(m->system ? 1 : 0)));
    // The WM_INITMENUPOPUP handler may rebuild or destroy the menu, end menu mode or destroy the
    // owner. The object is looked up again and layout waits until now, so items added by the
    // handler are measured.
    m = GetMenuObject(menu);
    if (m == nullptr || t.done || !IsWindow(t.owner))
        return false;
    LayoutPopup(m);
    RECT screen = ScreenArea();
    int x = beside ? from.right - kPopupOverlap : from.left;
    int y = beside ? from.top - kPopupBorderOffset : from.bottom;
    // A pop-up beside its parent flips to the other side when it would cross the right edge. With
    // an item from 100 to 200, a width of 120 and a screen ending at 300, x starts at 197, would
    // reach 317, and becomes 100 - 120 + 3 = -17, which the clamp below turns into 0.
    if (x + m->size.cx > screen.right)
        x = beside ? from.left - m->size.cx + kPopupOverlap : screen.right - m->size.cx;
    // Beside an item the pop-up slides up until it fits; under a bar item it moves above the bar
    // instead, so it does not cover the item it belongs to.
    if (y + m->size.cy > screen.bottom)
        y = beside ? screen.bottom - m->size.cy : from.top - m->size.cy;
    // The clamp to the left and top comes last, so a menu larger than the screen still shows its
    // first items.
    x = std::max<int>(x, screen.left);
    y = std::max<int>(y, screen.top);
    HWND w = ShowPopupWindow(t.owner, m, x, y);
    if (w == nullptr)
        return false;
    // The level must exist before UpdateWindow, because the paint handler finds the menu and
    // highlight through it. The push may move the vector, so references to a Level taken earlier
    // are invalid afterwards.
    t.levels.push_back(Level{menu, w, selectFirst ? FirstSelectable(m) : -1});
    UpdateWindow(w);
    if (selectFirst)
        SendMenuSelect(t, t.levels.size() - 1, false);
    return true;
}

// Screen rectangle of an item of a level.
RECT ItemScreenRect(Tracker& t, size_t li, int index)
{
    Level& l = t.levels[li];
    MenuObject* m = MenuOf(l);
    if (m == nullptr || index < 0 || index >= static_cast<int>(m->items.size()))
        return RECT{};
    RECT r = m->items[static_cast<size_t>(index)].rect;
    RECT wr;
    if (l.window == nullptr) {
        GetWindowRect(t.owner, &wr);
    } else {
        GetWindowRect(l.window, &wr);
    }
    // Bar items are stored in window coordinates and pop-up items in client coordinates. One
    // offset serves both because the pop-up windows have no frame, so their client origin is their
    // window origin.
    return Offset(r, wr.left, wr.top);
}

// Opens the sub-menu of the selected item of level `li` (closing anything
// deeper first).
bool OpenSelected(Tracker& t, size_t li, bool selectFirst)
{
    // Runs even when the selected item turns out to have no sub-menu, so a false answer leaves
    // `li` as the innermost level.
    CloseFrom(t, li + 1);
    const MenuItem* it = SelectedItem(t, li);
    if (it == nullptr || it->submenu == nullptr || IsItemDisabled(*it))
        return false;
    Level& l = t.levels[li];
    RECT from = ItemScreenRect(t, li, l.selected);
    return OpenPopup(t, it->submenu, l.selected, from, l.window != nullptr, selectFirst);
}

// Only records the choice and closes the menu. Finish posts or returns the command once the loop
// has ended. Unsuitable items leave the menu open.
void Choose(Tracker& t, size_t li, int index)
{
    MenuObject* m = MenuOf(t.levels[li]);
    if (m == nullptr || index < 0 || index >= static_cast<int>(m->items.size()))
        return;
    const MenuItem& it = m->items[static_cast<size_t>(index)];
    // Pop-ups, separators and disabled items are never chosen.
    if (it.submenu != nullptr || !IsSelectable(it) || IsItemDisabled(it))
        return;
    t.chosen = true;
    t.command = it.id;
    t.systemCommand = m->system;
    CloseAll(t);
}

// Runs an item reached by keyboard: a pop-up opens, a command is chosen.
void Execute(Tracker& t, size_t li, int index)
{
    // The select message can make the owner end the menu or change its items, which is why the
    // item is fetched again afterwards and `done` is tested.
    Select(t, li, index, false);
    const MenuItem* it = SelectedItem(t, li);
    if (it == nullptr || t.done)
        return;
    if (it->submenu != nullptr)
        OpenSelected(t, li, true);
    else if (IsItemDisabled(*it))
        CloseAll(t);  // as Enter on it: nothing is chosen and the menu closes
    else
        Choose(t, li, index);
}

// The level and item under a screen point; false outside every menu.
bool HitTest(Tracker& t, POINT pt, size_t* li, int* index)
{
    // Searches from the innermost level outward, because a pop-up overlaps its parent and the one
    // on top must win.
    for (size_t k = t.levels.size(); k-- > 0;) {
        Level& l = t.levels[k];
        MenuObject* m = MenuOf(l);
        if (m == nullptr)
            continue;
        RECT wr;
        POINT local;
        if (l.window == nullptr) {
            Window* w = Get(t.owner);
            RECT band = MenuBarBand(w);
            GetWindowRect(t.owner, &wr);
            // Item rectangles are relative to the window, so the screen point is moved into the
            // same coordinates before any comparison.
            local = POINT{pt.x - wr.left, pt.y - wr.top};
            if (!Contains(band, local))
                continue;
        } else {
            GetWindowRect(l.window, &wr);
            if (!Contains(wr, pt))
                continue;
            local = POINT{pt.x - wr.left, pt.y - wr.top};
        }
        *li = k;
        *index = -1;
        // A point on a border or an empty part of the bar matches no item; the answer is still
        // true, with an index of -1, so such a press does not count as outside the menu.
        for (size_t i = 0; i < m->items.size(); ++i)
            if (Contains(m->items[i].rect, local)) {
                *index = static_cast<int>(i);
                break;
            }
        return true;
    }
    return false;
}

bool HasOpenSubmenu(Tracker& t, size_t li) { return t.levels.size() > li + 1; }

void MouseMove(Tracker& t, POINT pt)
{
    size_t li = 0;
    int index = -1;
    // Leaving all menus changes nothing: the last highlight and any open sub-menu stay as they
    // are.
    if (!HitTest(t, pt, &li, &index))
        return;
    Level& l = t.levels[li];
    MenuObject* m = MenuOf(l);
    if (index < 0 || m == nullptr)
        return;
    if (l.window == nullptr) {
        // Across the bar the open pop-up follows the pointer.
        if (index != l.selected && (t.levels.size() > 1 || t.buttonDown)) {
            CloseFrom(t, 1);
            Select(t, 0, index, true);
            OpenSelected(t, 0, false);
        }
        return;
    }
    // The pointer is back on the item whose sub-menu is open, so deeper levels stay open and keep
    // their own highlight.
    if (index == l.selected && HasOpenSubmenu(t, li))
        return;
    // Over a separator or similar item the highlight is removed and deeper pop-ups close.
    if (!IsSelectable(m->items[static_cast<size_t>(index)])) {
        CloseFrom(t, li + 1);
        Select(t, li, -1, true);
        return;
    }
    if (index != l.selected) {
        CloseFrom(t, li + 1);
        Select(t, li, index, true);
    }
    // Sub-menus open as soon as the pointer reaches their item, with no delay. For a plain command
    // OpenSelected answers false and nothing opens.
    if (!HasOpenSubmenu(t, li))
        OpenSelected(t, li, false);
}

// A press highlights or opens but does not choose; the choice is made in ButtonUp. This allows
// press, drag and release as one gesture.
void ButtonDown(Tracker& t, POINT pt)
{
    t.buttonDown = true;
    size_t li = 0;
    int index = -1;
    if (!HitTest(t, pt, &li, &index)) {
        CloseAll(t);
        return;
    }
    // A press on a border or between items is ignored and the menu stays open.
    if (index < 0)
        return;
    Level& l = t.levels[li];
    if (l.window == nullptr) {
        // A second press on the open bar item closes the menu.
        if (index == l.selected && HasOpenSubmenu(t, 0)) {
            CloseAll(t);
            return;
        }
        CloseFrom(t, 1);
        Select(t, 0, index, true);
        OpenSelected(t, 0, false);
        return;
    }
    MouseMove(t, pt);
}

void ButtonUp(Tracker& t, POINT pt)
{
    t.buttonDown = false;
    size_t li = 0;
    int index = -1;
    // A release outside the items keeps the menu open, so a click on a bar item leaves its pop-up
    // showing after the button comes up.
    if (!HitTest(t, pt, &li, &index) || index < 0)
        return;
    MenuObject* m = MenuOf(t.levels[li]);
    if (m == nullptr)
        return;
    const MenuItem& it = m->items[static_cast<size_t>(index)];
    if (it.submenu == nullptr && IsSelectable(it))
        Choose(t, li, index);
}

// Moves the highlight of a pop-up level to the next item that can take it.
void Step(Tracker& t, size_t li, int dir)
{
    MenuObject* m = MenuOf(t.levels[li]);
    if (m == nullptr || m->items.empty())
        return;
    int n = static_cast<int>(m->items.size());
    int i = t.levels[li].selected;
    // Tries each item at most once, so a menu without any selectable item ends the loop with
    // nothing changed.
    for (int k = 0; k < n; ++k) {
        // Wraps at both ends: with 5 items, down from 4 gives (4 + 1 + 5) % 5 = 0 and up from 0
        // gives (0 - 1 + 5) % 5 = 4. Without a highlight, down starts at the first item and up at
        // the last.
        i = i < 0 ? (dir > 0 ? 0 : n - 1) : (i + dir + n) % n;
        if (IsSelectable(m->items[static_cast<size_t>(i)])) {
            CloseFrom(t, li + 1);
            Select(t, li, i, false);
            return;
        }
    }
}

// Left or right along the menu bar; an open pop-up moves along.
void StepBar(Tracker& t, int dir)
{
    // Must be read before CloseFrom, which removes the pop-up level it tests for.
    bool wasOpen = t.levels.size() > 1;
    CloseFrom(t, 1);
    Step(t, 0, dir);
    if (wasOpen)
        OpenSelected(t, 0, true);
}

void Mnemonic(Tracker& t, int ch)
{
    if (t.levels.empty())
        return;
    // Keys go to the innermost open level only; the menus above it are not searched.
    size_t li = t.levels.size() - 1;
    Level& l = t.levels[li];
    MenuObject* m = MenuOf(l);
    if (m == nullptr)
        return;
    // Mnemonics are ASCII letters and digits.
    if (ch >= 0x80)
        return;
    int key = std::tolower(ch);
    std::vector<int> matches;
    for (size_t i = 0; i < m->items.size(); ++i)
        if (IsSelectable(m->items[i]) && MnemonicOf(m->items[i].text) == key)
            matches.push_back(static_cast<int>(i));
    if (matches.size() == 1) {
        Execute(t, li, matches[0]);
        return;
    }
    if (matches.size() > 1) {
        // Several items share the letter: the highlight steps through them.
        int next = matches[0];
        for (int i : matches)
            if (i > l.selected) {
                next = i;
                break;
            }
        CloseFrom(t, li + 1);
        Select(t, li, next, false);
        return;
    }
    UINT kind = (l.window != nullptr ? MF_POPUP : 0) | (m->system ? MF_SYSMENU : 0);
    LRESULT r = IsWindow(t.owner) ? SendMessage(t.owner, WM_MENUCHAR,
                                                MAKEWPARAM(static_cast<WORD>(ch), static_cast<WORD>(kind)),
                                                reinterpret_cast<LPARAM>(l.menu))
                                  : 0;
    // The owner answers with an action in the high word and an item position in the low word:
    // MAKELRESULT(3, MNC_EXECUTE) runs the item at index 3. A zero answer, or a position that
    // cannot be selected, ends in the beep.
    UINT answer = HIWORD(static_cast<DWORD>(r));
    int index = static_cast<int>(LOWORD(static_cast<DWORD>(r)));
    // Looked up again because the WM_MENUCHAR handler may have changed the menu; the position it
    // returned is checked against the items as they are now.
    m = MenuOf(t.levels[li]);
    bool valid = m != nullptr && index < static_cast<int>(m->items.size()) && IsSelectable(m->items[static_cast<size_t>(index)]);
    if (answer == MNC_EXECUTE && valid)
        Execute(t, li, index);
    else if (answer == MNC_SELECT && valid)
        Select(t, li, index, false);
    else if (answer == MNC_CLOSE)
        CloseAll(t);
    else
        MessageBeep(0);
}

void KeyDown(Tracker& t, MSG& msg)
{
    if (t.levels.empty()) {
        t.done = true;
        return;
    }
    size_t deepest = t.levels.size() - 1;
    // The level of the outermost pop-up: 1 below a menu bar, 0 for a system menu or
    // TrackPopupMenu. Left and Right need it to tell closing a sub-menu from moving along the bar.
    size_t firstPopup = t.bar ? 1 : 0;
    switch (msg.wParam) {
    case VK_MENU:
        // Only an Alt press seen inside the loop makes its release close the menu. When Alt+F
        // opened the menu, the release of that same Alt passes without effect.
        t.altDown = true;
        return;
    case VK_F10:
        CloseAll(t);
        return;
    case VK_ESCAPE:
        // Escape goes back one level at a time. From a pop-up under the bar it closes the pop-up
        // and leaves the bar item highlighted; a second Escape ends menu mode.
        if (deepest == 0)
            CloseAll(t);
        else
            CloseFrom(t, deepest);
        return;
    case VK_LEFT:
        // With a bar, level 2 and deeper close back to their parent, while level 1 or the bare bar
        // moves to the previous bar item. Without a bar, the outermost pop-up ignores the key.
        if (deepest > firstPopup)
            CloseFrom(t, deepest);
        else if (t.bar)
            StepBar(t, -1);
        return;
    case VK_RIGHT: {
        const MenuItem* it = SelectedItem(t, deepest);
        // Within a pop-up, Right enters the sub-menu of the highlighted item. On the bare bar
        // `deepest` is 0 and below firstPopup, so the key moves along the bar instead of opening.
        if (deepest >= firstPopup && it != nullptr && it->submenu != nullptr && !IsItemDisabled(*it)) {
            OpenSelected(t, deepest, true);
            return;
        }
        if (t.bar)
            StepBar(t, 1);
        return;
    }
    case VK_UP:
    case VK_DOWN:
        // On the bar with nothing open, both Up and Down open the highlighted item's pop-up with
        // its first selectable item highlighted.
        if (t.levels[deepest].window == nullptr) {
            OpenSelected(t, deepest, true);
            return;
        }
        Step(t, deepest, msg.wParam == VK_DOWN ? 1 : -1);
        return;
    case VK_RETURN: {
        const MenuItem* it = SelectedItem(t, deepest);
        if (it == nullptr)
            return;
        Execute(t, deepest, t.levels[deepest].selected);
        return;
    }
    default:
        // Turns the key into a character message that comes back through the loop and reaches
        // Mnemonic. The keys handled above are not translated, so Enter or Escape leaves no
        // character behind.
        TranslateMessage(&msg);
        return;
    }
}

// Names the window reported with WM_ENTERIDLE and passed to ModalIdle; the owner stands in when
// only the bar is active.
HWND Innermost(Tracker& t)
{
    for (size_t k = t.levels.size(); k-- > 0;)
        if (t.levels[k].window != nullptr)
            return t.levels[k].window;
    return t.owner;
}

bool IsMouseButtonDown(UINT m, bool right)
{
    return m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK || (right && (m == WM_RBUTTONDOWN || m == WM_RBUTTONDBLCLK));
}

bool IsPressOutsideMenus(Tracker& t, const MSG& msg)
{
    const UINT m = msg.message;
    if (m != WM_LBUTTONDOWN && m != WM_RBUTTONDOWN && m != WM_MBUTTONDOWN && m != WM_LBUTTONDBLCLK &&
        m != WM_RBUTTONDBLCLK && m != WM_MBUTTONDBLCLK)
        return false;
    size_t li = 0;
    int index = -1;
    return !HitTest(t, msg.pt, &li, &index);
}

// Runs until a choice, a cancel, loss of the owner or its capture, WM_QUIT or a false answer from
// ModalIdle. Each exit passes through LeaveModalLoop at the end; the caller must still call
// Finish.
void Run(Tracker& t)
{
    HWND owner = t.owner;
    EnterModalLoop(owner);
    bool idleSent = false;
    // Decides whether a right release can choose an item: bar and system menus accept it,
    // TrackPopupMenu only with TPM_RIGHTBUTTON. A single right press is handled like a left one in
    // either case.
    bool right = !t.trackPopup || (t.flags & TPM_RIGHTBUTTON);
    while (!t.done) {
        // Begin gave the owner the capture. When another window takes it, the mouse no longer
        // belongs to the menu and menu mode ends.
        if (!IsWindow(owner) || GetCapture() != owner)
            break;
        MSG msg;
        // Looks without removing, since a message taken off the queue could not be left for the
        // window under the pointer.
        if (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            // A press outside every menu ends the menu and stays queued for
            // the window under the pointer, as a click elsewhere should.
            if (IsPressOutsideMenus(t, msg)) {
                CloseAll(t);
                continue;
            }
        }
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            idleSent = false;
            if (msg.message == WM_QUIT) {
                // Posts the quit again so that the outer message loop also sees it; this loop has
                // already removed it from the queue.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            // Message filter hooks see the message first, and one they handle goes no further.
            if (CallMsgFilter(&msg, MSGF_MENU))
                continue;
            UINT m = msg.message;
            if (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) {
                if (m == WM_MOUSEMOVE)
                    MouseMove(t, msg.pt);
                else if (IsMouseButtonDown(m, right) || m == WM_MBUTTONDOWN || m == WM_RBUTTONDOWN)
                    ButtonDown(t, msg.pt);
                else if (m == WM_LBUTTONUP || (right && m == WM_RBUTTONUP))
                    ButtonUp(t, msg.pt);
                // Mouse messages end here, handled or not, so the wheel and other buttons do not
                // reach the windows behind the menu.
                continue;
            }
            if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
                KeyDown(t, msg);
                continue;
            }
            if (m == WM_KEYUP || m == WM_SYSKEYUP) {
                if (msg.wParam == VK_MENU && t.altDown)
                    CloseAll(t);
                continue;
            }
            if (m == WM_CHAR || m == WM_SYSCHAR) {
                // Control characters such as Tab or Backspace are dropped and cause no WM_MENUCHAR
                // or beep.
                if (msg.wParam >= ' ')
                    Mnemonic(t, static_cast<int>(msg.wParam));
                continue;
            }
            TranslateMessage(&msg);
            // Paint, timer and other messages are dispatched as usual, so the program's windows
            // stay alive while a menu is open.
            DispatchMessage(&msg);
            continue;
        }
        if (!idleSent) {
            // WM_ENTERIDLE goes out once each time the queue runs empty. The queue is then checked
            // again before waiting, as the handler may have posted something.
            idleSent = true;
            if (IsWindow(owner))
                SendMessage(owner, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(Innermost(t)));
            continue;
        }
        if (t.done)
            break;
        if (!ModalIdle(Innermost(t)))
            break;
        idleSent = false;
    }
    LeaveModalLoop(owner);
}

bool Begin(Tracker& t, HMENU top)
{
    if (g_tracker != nullptr || !IsWindow(t.owner))
        return false;
    // From here on the caller must run Finish even if this function answers false, because the
    // tracker is registered and the owner is about to receive the capture.
    g_tracker = &t;
    SendMessage(t.owner, WM_ENTERMENULOOP, t.trackPopup ? TRUE : FALSE, 0);
    SetCapture(t.owner);
    Notify(t, WM_INITMENU, reinterpret_cast<WPARAM>(top), 0);
    // Any of the messages above may have ended the menu, destroyed the owner or destroyed the
    // menu, so all three are checked before a pop-up is opened.
    return !t.done && IsWindow(t.owner) && GetMenuObject(top) != nullptr;
}

// Ends menu mode; answers the chosen command (0 when none) and posts it
// unless TPM_RETURNCMD asked for it back.
UINT Finish(Tracker& t)
{
    // The order matters: pop-ups close and the bar is redrawn while the tracker is still
    // registered, the owner hears that the menu closed, and only then is g_tracker cleared. The
    // command is posted last, so its handler can start a menu of its own.
    CloseFrom(t, 0);
    HWND owner = t.owner;
    if (t.bar && IsWindow(owner))
        RedrawMenuBar(owner, -1);
    // The capture is released only if the owner still holds it; another window may have taken it
    // meanwhile.
    if (GetCapture() == owner && owner != nullptr)
        ReleaseCapture();
    // Flags of 0xFFFF with a null menu are the standard sign that the menu has closed, which lets
    // the owner clear its help text.
    Notify(t, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    if (IsWindow(owner))
        SendMessage(owner, WM_EXITMENULOOP, t.trackPopup ? TRUE : FALSE, 0);
    g_tracker = nullptr;
    if (!t.chosen)
        return 0;
    // The command may start long work that leaves the documents unpainted.
    PaintUncoveredByModal();
    // For bar and system menus `flags` stays 0, so their command is always posted. An item whose
    // id is 0 returns the same value as no choice.
    if (!(t.flags & TPM_RETURNCMD) && IsWindow(owner)) {
        if (t.systemCommand) {
            POINT pt;
            GetCursorPos(&pt);
            PostMessage(owner, WM_SYSCOMMAND, t.command,
                        MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
        } else {
            PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(t.command), 0), 0);
        }
    }
    return t.command;
}

// The system menu's items follow the window's state before it shows.
void UpdateSystemMenu(HWND hwnd, HMENU sys)
{
    DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    bool min = (style & WS_MINIMIZE) != 0;
    bool max = (style & WS_MAXIMIZE) != 0;
    // For a maximized window this enables Restore and grays Move, Size and Maximize. Minimize then
    // depends only on WS_MINIMIZEBOX.
    auto set = [&](UINT cmd, bool enabled) { EnableMenuItem(sys, cmd, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED)); };
    set(SC_RESTORE, min || max);
    set(SC_MOVE, !max && (style & WS_CAPTION) == WS_CAPTION);
    set(SC_SIZE, (style & WS_THICKFRAME) && !min && !max);
    set(SC_MINIMIZE, (style & WS_MINIMIZEBOX) && !min);
    set(SC_MAXIMIZE, (style & WS_MAXIMIZEBOX) && !max);
    SetMenuDefaultItem(sys, SC_CLOSE, FALSE);
}

void TrackSystemMenu(HWND hwnd, bool byKey)
{
    Window* w = Get(hwnd);
    if (w == nullptr || !(w->style & WS_SYSMENU))
        return;
    HMENU sys = GetSystemMenu(hwnd, FALSE);
    if (sys == nullptr)
        return;
    UpdateSystemMenu(hwnd, sys);
    Tracker t;
    t.owner = hwnd;
    if (!Begin(t, sys)) {
        // Undoes what Begin had already set up, including the capture and the registered tracker.
        Finish(t);
        return;
    }
    // Below the system box, or the window's top-left corner without one.
    RECT wr;
    GetWindowRect(hwnd, &wr);
    // Fallback of zero size: the pop-up hangs from the bottom left of `from`, which here is the
    // window corner itself.
    RECT from{wr.left, wr.top, wr.left, wr.top};
    // The window is looked up again because the handlers run by Begin may have destroyed it, which
    // would leave `w` dangling.
    if (Window* again = Get(hwnd)) {
        CaptionLayout l = LayoutCaption(again);
        if (!RectEmpty(l.sysBox))
            from = Offset(l.sysBox, wr.left, wr.top);
        else if (!RectEmpty(l.caption))
            from = RECT{wr.left + l.caption.left, wr.top + l.caption.top, wr.left + l.caption.left,
                        wr.top + l.caption.bottom};
    }
    // Opened by key, the first selectable item is highlighted at once; opened by mouse, nothing is
    // until the pointer moves onto an item.
    if (OpenPopup(t, sys, 0, from, false, byKey))
        Run(t);
    Finish(t);
}

// Starts in one of three ways: a press at `pt` opens the item under it, a `ch` of 0 (Alt alone or
// F10) highlights the first item without opening it, and any other character is tried as a
// mnemonic.
void TrackMenuBar(HWND hwnd, bool byMouse, POINT pt, int ch)
{
    HMENU bar = GetMenu(hwnd);
    MenuObject* m = GetMenuObject(bar);
    if (m == nullptr)
        return;
    Tracker t;
    t.owner = hwnd;
    t.bar = true;
    if (!Begin(t, bar)) {
        Finish(t);
        return;
    }
    // The bar itself is level 0, with no window of its own. HitTest, Select and Mnemonic need this
    // level before they can work on the bar.
    t.levels.push_back(Level{bar, nullptr, -1});
    RedrawMenuBar(hwnd, -1);
    if (byMouse) {
        // The press that started this was handled before the loop began, so it is recorded here;
        // dragging along the bar then opens each item in turn.
        t.buttonDown = true;
        size_t li = 0;
        int index = -1;
        if (HitTest(t, pt, &li, &index) && index >= 0) {
            Select(t, 0, index, true);
            // A grayed entry opens nothing and ends menu mode; a command
            // on the bar itself waits for the button to come up.
            if (!OpenSelected(t, 0, false)) {
                const MenuItem* it = SelectedItem(t, 0);
                if (it == nullptr || it->submenu != nullptr || IsItemDisabled(*it))
                    t.done = true;
            }
        } else {
            t.done = true;
        }
    } else if (ch == 0) {
        m = GetMenuObject(bar);
        int first = m != nullptr ? FirstSelectable(m) : -1;
        if (first >= 0)
            Select(t, 0, first, false);
        else
            t.done = true;
    } else {
        Mnemonic(t, ch);
        // A letter that opened nothing leaves menu mode at once.
        if (t.levels.size() < 2 && !t.chosen)
            t.done = true;
    }
    if (!t.done)
        Run(t);
    Finish(t);
}

void DrawBarHook(HWND hwnd, HDC dc, const RECT& band)
{
    MenuObject* m = GetMenuObject(GetMenu(hwnd));
    if (m == nullptr)
        return;
    // The highlight comes from the running tracker, so a frame repaint during menu mode does not
    // wipe it out.
    int selected = -1;
    if (g_tracker != nullptr && g_tracker->bar && g_tracker->owner == hwnd && !g_tracker->levels.empty())
        selected = g_tracker->levels[0].selected;
    DrawMenuBarItems(m, dc, band, selected);
}

void TrackMenuHook(HWND hwnd, WPARAM command, LPARAM lParam)
{
    if (g_tracker != nullptr)
        return;
    Window* w = Get(hwnd);
    if (w == nullptr)
        return;
    // The low four bits carry the hit-test code of a mouse start and are masked off for the
    // comparison: 0xF093 splits into SC_MOUSEMENU (0xF090) and HTSYSMENU (3).
    UINT kind = static_cast<UINT>(command & 0xFFF0);
    if (kind == SC_MOUSEMENU) {
        // The signed macros keep negative coordinates intact, which occur on monitors left of or
        // above the primary one.
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if ((command & 0x000F) == HTSYSMENU)
            TrackSystemMenu(hwnd, false);
        else
            TrackMenuBar(hwnd, true, pt, 0);
        return;
    }
    int ch = static_cast<int>(lParam & 0xFF);
    // Alt+Space opens a window's system menu; in a document window inside
    // a frame, which has no menu bar, Alt and the hyphen open its own.
    if (ch == ' ' || (ch == '-' && (w->style & WS_CHILD) && (w->style & WS_SYSMENU))) {
        TrackSystemMenu(hwnd, true);
        return;
    }
    // A minimized window shows no bar, so a letter typed there ends in the beep below, and Alt
    // alone does nothing.
    if (GetMenu(hwnd) != nullptr && !(w->style & WS_MINIMIZE)) {
        TrackMenuBar(hwnd, false, POINT{}, ch);
        return;
    }
    if (ch != 0)
        MessageBeep(0);
}

// The comma expression runs the installer during static initialization and then yields true as the
// value of the constant.
const bool g_hooksAtStart = (InstallMenuHooks(), true);

} // namespace

void InstallMenuHooks()
{
    (void)g_hooksAtStart;
    // Hooks someone else put in place (tests of the frame) are left alone.
    NonClientHooks h = GetNonClientHooks();
    // Only empty slots are filled, so repeated calls, such as the one in TrackPopupMenu, change
    // nothing.
    if (h.drawMenuBar != nullptr && h.trackMenu != nullptr)
        return;
    if (h.drawMenuBar == nullptr)
        h.drawMenuBar = &DrawBarHook;
    if (h.trackMenu == nullptr)
        h.trackMenu = &TrackMenuHook;
    SetNonClientHooks(h);
}

// A menu tracked as the bar does not count as open, since its level has no window. Either output
// pointer may be null, and on false neither is written.
bool OpenMenuWindow(HMENU menu, HWND* window, int* selected)
{
    if (g_tracker == nullptr)
        return false;
    for (const Level& l : g_tracker->levels)
        if (l.menu == menu && l.window != nullptr) {
            if (window != nullptr)
                *window = l.window;
            if (selected != nullptr)
                *selected = l.selected;
            return true;
        }
    return false;
}

int TrackedBarSelection(HWND hwnd)
{
    if (g_tracker != nullptr && g_tracker->bar && g_tracker->owner == hwnd && !g_tracker->levels.empty())
        return g_tracker->levels[0].selected;
    return -1;
}

bool MenuKeyDefault(Window* w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_KEYDOWN) {
        g_altAlone = false;
        return false;
    }
    if (msg == WM_SYSKEYDOWN) {
        if (wParam == VK_MENU) {
            // Bit 30 of lParam is set for key repeats. They are skipped so that holding Alt after
            // pressing another key does not count as a fresh press of Alt alone.
            if (!(lParam & (LPARAM{1} << 30))) {
                g_altAlone = true;
                g_altPresses = InputPressCount();
            }
            return false;
        }
        g_altAlone = false;
        // Shift+F10 is left out here, as it is the usual key for a context menu.
        if (wParam == VK_F10 && !(GetKeyState(VK_SHIFT) & 0x8000)) {
            // An lParam of 0 means no letter, so the hook highlights the first bar item without
            // opening it.
            Send(TopLevelOf(w), WM_SYSCOMMAND, SC_KEYMENU, 0);
            return true;
        }
        return false;
    }
    // Any key or button pressed in between (even one a window or an
    // accelerator took for itself) means Alt was not pressed alone.
    if (msg == WM_SYSKEYUP && wParam == VK_MENU && g_altAlone && InputPressCount() == g_altPresses) {
        g_altAlone = false;
        Send(TopLevelOf(w), WM_SYSCOMMAND, SC_KEYMENU, 0);
        return true;
    }
    return false;
}

void ResetMenuTracking()
{
    if (g_tracker != nullptr)
        g_tracker->done = true;
    g_altAlone = false;
}

} // namespace vl::platform::user

using namespace vl::platform::user;

// The unnamed integer and rectangle parameters are ignored. With TPM_RETURNCMD the result is the
// chosen id or 0; otherwise it is TRUE once the menu was shown, even if it was dismissed without a
// choice.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    MenuObject* m = GetMenuObject(menu);
    if (m == nullptr || !IsWindow(owner) || g_tracker != nullptr)
        return FALSE;
    InstallMenuHooks();
    Tracker t;
    t.owner = owner;
    t.trackPopup = true;
    t.flags = flags;
    t.notify = !(flags & TPM_NONOTIFY);
    if (!Begin(t, menu)) {
        Finish(t);
        return FALSE;
    }
    // The point is a corner or the middle of the menu as the flags say.
    Notify(t, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, 0));
    // The owner often fills or changes the menu in WM_INITMENUPOPUP, so it is looked up again and
    // laid out only after that message.
    m = GetMenuObject(menu);
    if (m == nullptr || t.done) {
        Finish(t);
        return FALSE;
    }
    LayoutPopup(m);
    int left = x;
    int top = y;
    if (flags & TPM_RIGHTALIGN)
        left -= m->size.cx;
    else if (flags & TPM_CENTERALIGN)
        left -= m->size.cx / 2;
    if (flags & TPM_BOTTOMALIGN)
        top -= m->size.cy;
    else if (flags & TPM_VCENTERALIGN)
        top -= m->size.cy / 2;
    RECT screen = ScreenArea();
    // The far edge is limited first and the near edge last. On a screen from 0 to 800, a menu 200
    // wide asked for at 700 moves to 600; one wider than the screen starts at 0.
    left = std::max<int>(screen.left, std::min<int>(left, screen.right - m->size.cx));
    top = std::max<int>(screen.top, std::min<int>(top, screen.bottom - m->size.cy));
    HWND w = ShowPopupWindow(owner, m, left, top);
    if (w == nullptr) {
        Finish(t);
        return FALSE;
    }
    t.levels.push_back(Level{menu, w, -1});
    UpdateWindow(w);
    Run(t);
    UINT cmd = Finish(t);
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(cmd);
    return TRUE;
}

// May be called from any handler during menu mode. It only sets the flag; the loop stops at its
// next test, and Finish closes the windows.
BOOL EndMenu()
{
    if (g_tracker == nullptr)
        return FALSE;
    g_tracker->done = true;
    return TRUE;
}

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, RECT* rect)
{
    MenuObject* m = GetMenuObject(menu);
    if (m == nullptr || rect == nullptr || position >= m->items.size())
        return FALSE;
    HWND window = nullptr;
    // A menu open as a pop-up is measured from its window, and `hwnd` is not consulted. Otherwise
    // the menu must be the bar of `hwnd`; a pop-up that is not open has no screen position and
    // gives FALSE.
    if (OpenMenuWindow(menu, &window, nullptr)) {
        RECT wr;
        GetWindowRect(window, &wr);
        *rect = Offset(m->items[position].rect, wr.left, wr.top);
        return TRUE;
    }
    if (hwnd == nullptr || GetMenu(hwnd) != menu)
        return FALSE;
    Window* w = Get(hwnd);
    RECT band = MenuBarBand(w);
    if (RectEmpty(band))
        return FALSE;
    HDC dc = GetWindowDC(hwnd);
    if (dc == nullptr)
        return FALSE;
    // The bar is laid out afresh, since the stored rectangles may be older than the window's
    // present width or its items.
    LayoutMenuBar(m, dc, band);
    ReleaseDC(hwnd, dc);
    RECT wr;
    GetWindowRect(hwnd, &wr);
    *rect = Offset(m->items[position].rect, wr.left, wr.top);
    return TRUE;
}

int MenuItemFromPoint(HWND hwnd, HMENU menu, POINT screen)
{
    // An invalid menu gives a count of -1, so the loop does not run and the answer is -1, the same
    // as for a point on no item.
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        RECT r;
        if (GetMenuItemRect(hwnd, menu, static_cast<UINT>(i), &r) && Contains(r, screen))
            return i;
    }
    return -1;
}
