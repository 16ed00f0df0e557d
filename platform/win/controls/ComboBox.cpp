// The COMBOBOX class: simple (an edit over a list always shown), drop-down
// (an edit and a list dropped below on demand) and drop-down list (a
// selection field and the dropped list), owner-drawn items, the CB_
// messages and the CBN_ notifications. The list is a list box of the class
// "ComboLBox" reporting to its combo box; a dropped list is a pop-up window
// holding the mouse capture, so it follows the pointer and closes on a click
// anywhere. Keys: Up, Down, Page Up, Page Down, Home, End change the
// selection (in an open list they move its highlight); F4, Alt+Down and
// Alt+Up open and close the list; Enter chooses and Escape cancels in an
// open list.
#include "platform/win/controls/ControlUtil.h"

#include <algorithm>
#include <string>

namespace vl::platform::controls {

namespace {

// Builds a combo box from a list window, an optional subclassed edit and a field painted here, and
// holds them together in a ComboState per window. The list owns the items and the selection: CB_
// messages become LB_ messages through ToList, and ShowSelectionInEdit copies the selection to the
// edit. Drop and Close bracket the open phase, in which moving the highlight is not reported;
// Close compares the selection with the one saved by Drop and sends CBN_SELCHANGE if it differs.
// Many steps notify the parent, which may destroy the window, so the state is used afterwards only
// once IsWindow has confirmed it.
constexpr int kButtonWidth = 16;  // SM_CXVSCROLL
constexpr UINT kOdsComboBoxEdit = 0x1000;

struct ComboState {
    HWND edit = nullptr;  // none in a drop-down list
    HWND list = nullptr;
    // The procedure the edit had before ComboEditProc took its place; messages not handled there
    // are passed on to it.
    WNDPROC editProc = nullptr;
    bool dropped = false;
    // Selection when the list opened, -1 for none: restored on cancel and compared on acceptance.
    int selAtDrop = -1;
    int dropHeight = 100;  // the whole height given at creation (field and list)
    // Always itemHeight + 6, which leaves 3 pixels above and below the text or edit.
    int fieldHeight = 20;
    int itemHeight = 16;
    bool focus = false;
    // Set around SetWindowText on the edit, so that its change notifications are not reported as
    // typing by the user.
    bool settingEdit = false;
    bool listScroll = false;  // the list has a vertical scroll bar (WS_VSCROLL given to the combo box)
    HFONT font = nullptr;
};

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }
DWORD TypeOf(HWND hwnd) { return StyleOf(hwnd) & CBS_TYPEMASK; }
bool OwnerDraw(HWND hwnd) { return (StyleOf(hwnd) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
// An owner-drawn list without CBS_HASSTRINGS keeps a value for each item instead of text, so there
// is nothing to show or search.
bool HasStrings(HWND hwnd) { return !OwnerDraw(hwnd) || (StyleOf(hwnd) & CBS_HASSTRINGS); }

// Without a list the answer is CB_ERR, which is negative like LB_ERR, so callers need only test
// for a result below 0.
LRESULT ToList(const ComboState& s, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return s.list != nullptr ? SendMessage(s.list, msg, wParam, lParam) : CB_ERR;
}

int CurSel(const ComboState& s) { return static_cast<int>(ToList(s, LB_GETCURSEL)); }

std::string ItemText(const ComboState& s, int index)
{
    LRESULT n = ToList(s, LB_GETTEXTLEN, static_cast<WPARAM>(index));
    if (n < 0)
        return {};
    // Room for the text and its terminator, plus an LPARAM because a list without strings writes
    // the item's value into the buffer instead.
    std::string text(static_cast<size_t>(n) + sizeof(LPARAM) + 1, '\0');
    ToList(s, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    return text;
}

// Measured from the field height rather than the client bottom. In a client area 100 wide with a
// field of 22 the button spans 82 to 98 across and 2 to 20 down.
RECT ButtonRect(HWND hwnd, const ComboState& s)
{
    RECT r;
    GetClientRect(hwnd, &r);
    return RECT{r.right - 2 - kButtonWidth, 2, r.right - 2, s.fieldHeight - 2};
}

// The edit shows the selected item's text, selected as a whole.
void ShowSelectionInEdit(HWND hwnd, ComboState& s)
{
    if (s.edit != nullptr) {
        int sel = CurSel(s);
        std::string text = sel >= 0 && HasStrings(hwnd) ? ItemText(s, sel) : std::string();
        s.settingEdit = true;
        SetWindowText(s.edit, text.c_str());
        s.settingEdit = false;
        SendMessage(s.edit, EM_SETSEL, 0, -1);
    }
    // Needed without an edit as well, since the field then paints the selection itself.
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Derives the heights from the font, or from the parent's answer for owner-drawn items, and then
// places the parts. It has to run again whenever the font changes.
void Layout(HWND hwnd, ComboState& s)
{
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOrDefault(s.font));
    TEXTMETRIC tm{};
    if (GetTextMetrics(dc, &tm) && tm.tmHeight > 0)
        s.itemHeight = tm.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    if (OwnerDraw(hwnd)) {
        // The selection field's height is asked with item -1.
        MEASUREITEMSTRUCT mis{ODT_COMBOBOX, static_cast<UINT>(GetDlgCtrlID(hwnd)), static_cast<UINT>(-1), 0,
                              static_cast<UINT>(s.itemHeight), 0};
        SendMessage(GetParent(hwnd), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        // An answer of 0 or of 256 and more is ignored and the font's height stays.
        if (mis.itemHeight > 0 && mis.itemHeight < 256)
            s.itemHeight = static_cast<int>(mis.itemHeight);
    }
    s.fieldHeight = s.itemHeight + 6;
    RECT client;
    GetClientRect(hwnd, &client);
    int width = client.right;
    if (TypeOf(hwnd) == CBS_SIMPLE) {
        if (s.edit != nullptr)
            MoveWindow(s.edit, 0, 0, width, s.fieldHeight, TRUE);
        if (s.list != nullptr)
            MoveWindow(s.list, 0, s.fieldHeight, width, std::max(0, static_cast<int>(client.bottom) - s.fieldHeight),
                       TRUE);
        return;
    }
    // A drop-down combo box is as high as its field; the rest is the list's when open.
    RECT w;
    GetWindowRect(hwnd, &w);
    // The resulting WM_SIZE does not come back here, because that message calls Layout only for
    // the simple type.
    if (w.bottom - w.top != s.fieldHeight)
        SetWindowPos(hwnd, nullptr, 0, 0, w.right - w.left, s.fieldHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // With a width of 100 the edit covers 3 to 81, just short of the button at 82.
    if (s.edit != nullptr)
        MoveWindow(s.edit, 3, 3, std::max(0, width - 6 - kButtonWidth), s.fieldHeight - 6, TRUE);
}

// Gives the list's place in screen coordinates, as high as its items but no higher than the room
// asked for at creation. With items 16 high, a field of 22 and a dropHeight of 100, three items
// need 50 and get it, while ten would need 162 and get 78.
RECT DroppedRect(HWND hwnd, const ComboState& s)
{
    RECT w;
    GetWindowRect(hwnd, &w);
    int count = static_cast<int>(ToList(s, LB_GETCOUNT));
    int itemH = static_cast<int>(ToList(s, LB_GETITEMHEIGHT, 0));
    if (itemH <= 0)
        itemH = s.itemHeight;
    // An empty list still shows one row; the 2 is for the border lines.
    int wanted = std::max(1, count) * itemH + 2;
    int room = std::max(itemH + 2, s.dropHeight - s.fieldHeight);
    int height = std::min(wanted, room);
    RECT r{w.left, w.bottom, w.right, w.bottom + height};
    // Above the field when there is no room below it.
    if (r.bottom > GetSystemMetrics(SM_CYSCREEN) && w.top - height >= 0)
        r = RECT{w.left, w.top - height, w.right, w.top};
    return r;
}

// Opens the list without activating it, so the focus stays with the field or its edit and the keys
// go on arriving there.
void Drop(HWND hwnd, ComboState& s)
{
    if (s.dropped || TypeOf(hwnd) == CBS_SIMPLE || s.list == nullptr)
        return;
    HWND focus = GetFocus();
    if (focus != hwnd && focus != s.edit)
        SetFocus(s.edit != nullptr ? s.edit : hwnd);
    // Sent before the list is measured, since a parent may fill it in this handler; the selection
    // to return to is read after it for the same reason.
    Notify(hwnd, CBN_DROPDOWN);
    if (!IsWindow(hwnd))
        return;
    RECT r = DroppedRect(hwnd, s);
    SetWindowPos(s.list, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
    s.selAtDrop = CurSel(s);
    s.dropped = true;
    SetListDropped(s.list, true);
    ShowWindow(s.list, SW_SHOWNA);
    // The captured mouse brings clicks outside the list to the list, which can then close.
    SetCapture(s.list);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// `picked`: the user took the highlighted item (a click on it, Enter), as
// opposed to closing the list with the selection it has (F4, Alt+arrow).
void Close(HWND hwnd, ComboState& s, bool chosen, bool picked = false)
{
    if (!s.dropped)
        return;
    // Cleared first, so that a nested call caused by releasing the capture or hiding the list
    // returns at once.
    s.dropped = false;
    SetListDropped(s.list, false);
    if (GetCapture() == s.list)
        ReleaseCapture();
    ShowWindow(s.list, SW_HIDE);
    // Cancelling undoes the highlight moves; a saved -1 removes the selection again.
    if (!chosen)
        ToList(s, LB_SETCURSEL, static_cast<WPARAM>(s.selAtDrop));
    // The order is CBN_SELENDOK or CBN_SELENDCANCEL, CBN_CLOSEUP, then CBN_SELCHANGE if the
    // selection differs.
    Notify(hwnd, chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (!IsWindow(hwnd))
        return;
    Notify(hwnd, CBN_CLOSEUP);
    if (!IsWindow(hwnd))
        return;
    // Read after the notifications, so a selection set by their handlers counts too.
    const bool changed = chosen && CurSel(s) != s.selAtDrop;
    // A picked item always goes into the edit, also the one that was already
    // selected: the user may have typed over it since.
    if (changed || (chosen && picked && s.edit != nullptr && CurSel(s) >= 0))
        ShowSelectionInEdit(hwnd, s);
    // The edit is filled before this, so the parent's handler finds the new text in it.
    if (changed)
        Notify(hwnd, CBN_SELCHANGE);
    if (IsWindow(hwnd))
        InvalidateRect(hwnd, nullptr, TRUE);
}

// A key of the combo box or of its edit; false when it is not the combo's.
bool OnKey(HWND hwnd, ComboState& s, UINT vk, bool alt)
{
    if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
        // A simple combo box has nothing to open, but the key is still used up.
        if (TypeOf(hwnd) == CBS_SIMPLE)
            return true;
        if (s.dropped)
            Close(hwnd, s, true);
        else
            Drop(hwnd, s);
        return true;
    }
    if (s.dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
        Close(hwnd, s, vk == VK_RETURN, vk == VK_RETURN);
        return true;
    }
    int count = static_cast<int>(ToList(s, LB_GETCOUNT));
    int page = 1;
    if (s.dropped) {
        RECT r;
        GetClientRect(s.list, &r);
        // One row less than fit, so a row stays in view as a landmark: a list 78 high with items
        // of 16 shows 4 and moves by 3. When closed, the page keys move by one.
        page = std::max(1, static_cast<int>(r.bottom) / std::max(1, static_cast<int>(ToList(s, LB_GETITEMHEIGHT))) - 1);
    }
    int from = CurSel(s);
    int to;
    switch (vk) {
    case VK_UP: to = from - 1; break;
    case VK_DOWN: to = from + 1; break;
    case VK_PRIOR: to = from - page; break;
    case VK_NEXT: to = from + page; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = count - 1; break;
    default: return false;
    }
    // Left and right belong to the edit of an editable combo box.
    if (count == 0)
        return true;
    // With nothing selected End takes the last item and the other keys take the first.
    if (from < 0)
        to = vk == VK_END ? count - 1 : 0;
    to = std::max(0, std::min(to, count - 1));
    // At either end the key is used up without another notification.
    if (to == from)
        return true;
    ToList(s, LB_SETCURSEL, static_cast<WPARAM>(to));
    // In an open list this is just a highlight; Close reports it once. A closed list reports each
    // step below.
    if (s.dropped)
        return true;
    ShowSelectionInEdit(hwnd, s);
    Notify(hwnd, CBN_SELCHANGE);
    return true;
}

// Paints the sunken field and the drop button, and the selected item too when there is no edit.
void PaintField(HWND hwnd, HDC dc, ComboState& s)
{
    RECT client;
    GetClientRect(hwnd, &client);
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    if (TypeOf(hwnd) == CBS_SIMPLE) {
        // The edit and the list lie over the simple type, so only a background is needed.
        Fill(dc, client, COLOR_BTNFACE);
        return;
    }
    RECT field{0, 0, client.right, s.fieldHeight};
    HBRUSH brush = ControlBrush(hwnd, dc, WM_CTLCOLOREDIT);
    RECT inside = SunkenEdge(dc, field);
    FillRect(dc, &inside, brush);
    // The parent may have set this colour when asked for the brush, so it is saved for the item
    // text below.
    COLORREF text = GetTextColor(dc);
    RECT button = ButtonRect(hwnd, s);
    Fill(dc, button, COLOR_BTNFACE);
    RECT face = RaisedEdge(dc, button);
    (void)face;
    // The arrow: a small black triangle in the middle of the button.
    int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2 - 1;
    for (int row = 0; row < 4; ++row) {
        // The rows are 7, 5, 3 and 1 pixels wide and so form a triangle pointing down.
        RECT line{cx - 3 + row, cy + row - 1, cx + 4 - row, cy + row};
        Fill(dc, line, enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    }
    if (s.edit != nullptr)
        return;
    RECT item{inside.left + 1, inside.top + 1, button.left - 1, inside.bottom - 1};
    int sel = CurSel(s);
    // While the list is open the highlight is shown there and not in the field.
    bool highlight = s.focus && !s.dropped;
    if (OwnerDraw(hwnd)) {
        LPARAM data = sel >= 0 ? ToList(s, LB_GETITEMDATA, static_cast<WPARAM>(sel)) : 0;
        // With nothing selected the item number is -1 as an unsigned value, and the parent draws
        // an empty field.
        DRAWITEMSTRUCT dis{ODT_COMBOBOX, static_cast<UINT>(GetDlgCtrlID(hwnd)), static_cast<UINT>(sel), ODA_DRAWENTIRE,
                           kOdsComboBoxEdit | (highlight ? ODS_SELECTED | ODS_FOCUS : 0u) |
                               (enabled ? 0u : ODS_DISABLED),
                           hwnd, dc, item, static_cast<ULONG_PTR>(data)};
        SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    if (highlight)
        FillRect(dc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, !enabled ? GetSysColor(COLOR_GRAYTEXT) : highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
    HGDIOBJ old = SelectObject(dc, FontOrDefault(s.font));
    if (sel >= 0) {
        std::string t = ItemText(s, sel);
        // Cut at the drop button: a long choice must not run over it.
        ExtTextOut(dc, item.left + 1, item.top, ETO_CLIPPED, &item, t.c_str(), static_cast<UINT>(t.size()), nullptr);
    }
    SelectObject(dc, old);
    if (highlight)
        DrawFocusRect(dc, &item);
}

// An open list takes Enter and Escape from the dialog; Tab still leaves it.
bool WantsKey(const ComboState& s, const MSG* msg)
{
    // The dialog manager may ask for the codes without a message.
    if (!s.dropped || msg == nullptr)
        return false;
    if (msg->message == WM_KEYDOWN)
        return msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE;
    if (msg->message == WM_CHAR)
        return msg->wParam == '\r' || msg->wParam == 27;
    return false;
}

// The edit of a combo box: keys that open, close and move the list go to
// the combo box; while the list is open the edit wants Enter and Escape.
LRESULT ComboEditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND combo = GetParent(edit);
    ComboState* s = combo != nullptr ? StateOf<ComboState>(combo) : nullptr;
    // Takes over while the combo box has no state or the old procedure is not yet stored.
    if (s == nullptr || s->editProc == nullptr)
        return EditProc(edit, msg, wParam, lParam);
    switch (msg) {
    case WM_GETDLGCODE: {
        LRESULT code = CallWindowProc(s->editProc, edit, msg, wParam, lParam);
        // Without this bit the dialog would take Enter and Escape for its default and cancel
        // buttons instead of closing the list.
        return WantsKey(*s, reinterpret_cast<const MSG*>(lParam)) ? (code | DLGC_WANTALLKEYS) : code;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        bool alt = msg == WM_SYSKEYDOWN || (GetKeyState(VK_MENU) & 0x8000) != 0;
        UINT vk = static_cast<UINT>(wParam);
        // Home and End are missing on purpose: in an edit they move the caret. Enter and Escape
        // count only while the list is open.
        bool mine = vk == VK_F4 || vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT ||
                    (s->dropped && (vk == VK_RETURN || vk == VK_ESCAPE));
        if (mine && OnKey(combo, *s, vk, alt))
            return 0;
        break;
    }
    case WM_CHAR:
        if (s->dropped && (wParam == '\r' || wParam == 27))
            return 0;
        break;
    case WM_KILLFOCUS:
        // Focus that moves to the combo box or its list has not left the control; anywhere else
        // cancels the open list.
        if (reinterpret_cast<HWND>(wParam) != combo && reinterpret_cast<HWND>(wParam) != s->list)
            Close(combo, *s, false);
        break;
    default: break;
    }
    return CallWindowProc(s->editProc, edit, msg, wParam, lParam);
}

// Creates the list, then the edit unless the type is a drop-down list, and lays them out. The
// items' behaviour comes from translating CBS_ styles into LBS_ styles.
void Create(HWND hwnd, ComboState& s, const CREATESTRUCT* cs)
{
    DWORD style = StyleOf(hwnd);
    DWORD type = style & CBS_TYPEMASK;
    // Has to be taken from the creation data, since Layout shrinks a drop-down window to its
    // field.
    s.dropHeight = cs != nullptr ? cs->cy : 100;
    DWORD lbs = LBS_NOTIFY | (s.listScroll ? WS_VSCROLL : 0);
    if (style & CBS_SORT)
        lbs |= LBS_SORT;
    if (style & CBS_OWNERDRAWFIXED)
        lbs |= LBS_OWNERDRAWFIXED;
    if (style & CBS_OWNERDRAWVARIABLE)
        lbs |= LBS_OWNERDRAWVARIABLE;
    if (style & CBS_HASSTRINGS)
        lbs |= LBS_HASSTRINGS;
    HINSTANCE instance = cs != nullptr ? cs->hInstance : nullptr;
    if (type == CBS_SIMPLE)
        s.list = CreateWindowEx(0, "ComboLBox", "", WS_CHILD | WS_VISIBLE | WS_BORDER | lbs, 0, 0, 0, 0, hwnd,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(1000)), instance, nullptr);
    else
        s.list = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "ComboLBox", "", WS_POPUP | WS_BORDER | lbs, 0, 0, 0,
                                0, hwnd, nullptr, instance, nullptr);
    if (s.list != nullptr)
        AttachListToCombo(s.list, hwnd);
    if (type != CBS_DROPDOWNLIST) {
        DWORD es = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
        if (style & CBS_UPPERCASE)
            es |= ES_UPPERCASE;
        if (style & CBS_LOWERCASE)
            es |= ES_LOWERCASE;
        if (type == CBS_SIMPLE)
            es |= WS_BORDER;
        s.edit = CreateWindowEx(0, "EDIT", "", es, 0, 0, 0, 0, hwnd,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(kComboEditId)), instance, nullptr);
        if (s.edit != nullptr) {
            // The old procedure is stored before the new one is installed, because ComboEditProc
            // passes messages on to it.
            s.editProc = reinterpret_cast<WNDPROC>(GetWindowLong(s.edit, GWL_WNDPROC));
            SetWindowLong(s.edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ComboEditProc));
        }
    }
    Layout(hwnd, s);
}

} // namespace

// Handles the list's reports. While it is dropped a selection change is ignored here, since Close
// will report the outcome.
void ComboListNotify(HWND combo, WORD code)
{
    ComboState* s = StateOf<ComboState>(combo);
    if (s == nullptr)
        return;
    if (code == LBN_SELCHANGE && !s->dropped) {
        ShowSelectionInEdit(combo, *s);
        Notify(combo, CBN_SELCHANGE);
    } else if (code == LBN_DBLCLK) {
        Notify(combo, CBN_DBLCLK);
    }
}

// An accepted close from the list counts as picking an item, so the edit is rewritten even if the
// selection is the same.
void ComboListClosed(HWND combo, bool chosen)
{
    if (ComboState* s = StateOf<ComboState>(combo))
        Close(combo, *s, chosen, chosen);
}

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ComboState* s = StateOf<ComboState>(hwnd);
    switch (msg) {
    case WM_NCCREATE: {
        // Scroll bars asked of a combo box are its list's, not its own.
        ComboState* made = CreateState<ComboState>(hwnd);
        DWORD style = StyleOf(hwnd);
        made->listScroll = (style & WS_VSCROLL) != 0;
        // The request was saved in listScroll first; taking the bits away before default
        // processing keeps the combo box itself free of scroll bars.
        SetWindowLong(hwnd, GWL_STYLE, style & ~(WS_VSCROLL | WS_HSCROLL));
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_CREATE:
        if (s != nullptr)
            Create(hwnd, *s, reinterpret_cast<const CREATESTRUCT*>(lParam));
        return 0;
    case WM_NCDESTROY:
        DestroyState<ComboState>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    default: break;
    }
    if (s == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    auto index = static_cast<WPARAM>(wParam);
    switch (msg) {
    case WM_DESTROY:
        // The pop-up list is not a child: it goes with its combo box.
        if (s->list != nullptr && TypeOf(hwnd) != CBS_SIMPLE && IsWindow(s->list)) {
            // Both fields are reset before DestroyWindow, so messages sent during the destruction
            // find neither an open list nor a handle to use.
            s->dropped = false;
            HWND list = s->list;
            s->list = nullptr;
            DestroyWindow(list);
        }
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (WantsKey(*s, reinterpret_cast<const MSG*>(lParam)) ? DLGC_WANTALLKEYS : 0);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc != nullptr)
            PaintField(hwnd, dc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // Colours of the edit and list are the parent's to give.
        return reinterpret_cast<LRESULT>(ControlBrush(hwnd, reinterpret_cast<HDC>(wParam), msg));
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        if (s->edit != nullptr)
            SendMessage(s->edit, WM_SETFONT, wParam, lParam);
        if (s->list != nullptr)
            SendMessage(s->list, WM_SETFONT, wParam, lParam);
        // After the children have the font, because a new text height changes the field and the
        // edit's place.
        Layout(hwnd, *s);
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SIZE:
        if (TypeOf(hwnd) == CBS_SIMPLE)
            Layout(hwnd, *s);
        return 0;
    case WM_ENABLE:
        if (s->edit != nullptr)
            EnableWindow(s->edit, wParam != 0);
        // A disabled combo box must not keep an open list with the mouse captured.
        if (!wParam)
            Close(hwnd, *s, false);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETFOCUS:
        if (s->edit != nullptr) {
            // The edit takes the focus in place of the combo box; CBN_SETFOCUS is then sent from
            // its EN_SETFOCUS below, not here.
            SetFocus(s->edit);
            SendMessage(s->edit, EM_SETSEL, 0, -1);
            return 0;
        }
        s->focus = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        DialogFocusChanged(GetParent(hwnd), hwnd);
        Notify(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // The focus is only passing to the edit, whose EN_KILLFOCUS reports the real loss.
        if (s->edit != nullptr)
            return 0;
        if (reinterpret_cast<HWND>(wParam) != s->list)
            Close(hwnd, *s, false);
        s->focus = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, CBN_KILLFOCUS);
        return 0;
    case WM_COMMAND: {
        // The edit's notifications become the combo box's.
        if (reinterpret_cast<HWND>(lParam) != s->edit || s->edit == nullptr)
            return 0;
        switch (HIWORD(wParam)) {
        case EN_SETFOCUS:
            s->focus = true;
            DialogFocusChanged(GetParent(hwnd), hwnd);
            Notify(hwnd, CBN_SETFOCUS);
            break;
        case EN_KILLFOCUS:
            s->focus = false;
            Notify(hwnd, CBN_KILLFOCUS);
            break;
        case EN_UPDATE:
            if (!s->settingEdit)
                Notify(hwnd, CBN_EDITUPDATE);
            break;
        case EN_CHANGE:
            if (!s->settingEdit) {
                // In an open list the first item the text begins with is highlighted.
                if (s->dropped) {
                    char text[256];
                    GetWindowText(s->edit, text, sizeof text);
                    // Starting at -1 searches from the top. The highlight moves without
                    // CBN_SELCHANGE, which is left to Close.
                    LRESULT at = ToList(*s, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
                    if (at >= 0)
                        ToList(*s, LB_SETCURSEL, static_cast<WPARAM>(at));
                }
                Notify(hwnd, CBN_EDITCHANGE);
            }
            break;
        default: break;
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (TypeOf(hwnd) == CBS_SIMPLE)
            return 0;
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT button = ButtonRect(hwnd, *s);
        bool onButton = pt.x >= button.left && pt.x < button.right;
        // With an edit only the button opens the list; a drop-down list opens from a click
        // anywhere on its field.
        if (TypeOf(hwnd) == CBS_DROPDOWN && !onButton) {
            SetFocus(s->edit);
            return 0;
        }
        if (s->dropped)
            Close(hwnd, *s, false);
        else
            Drop(hwnd, *s);
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (OnKey(hwnd, *s, static_cast<UINT>(wParam),
                  msg == WM_SYSKEYDOWN || (GetKeyState(VK_MENU) & 0x8000) != 0))
            return 0;
        break;
    case WM_MOUSEWHEEL:
        if (s->dropped)
            return SendMessage(s->list, msg, wParam, lParam);
        break;
    case WM_CHAR: {
        // A drop-down list goes to the next item starting with the letter.
        const std::string text = TypedCharacterText(wParam);
        if (s->edit != nullptr || text.empty() || !HasStrings(hwnd))
            return 0;
        // The search begins after the current item and wraps round, so repeating a letter steps
        // through the items that start with it.
        LRESULT at =
            ToList(*s, LB_FINDSTRING, static_cast<WPARAM>(CurSel(*s)), reinterpret_cast<LPARAM>(text.c_str()));
        if (at >= 0 && at != CurSel(*s)) {
            ToList(*s, LB_SETCURSEL, static_cast<WPARAM>(at));
            // An open list just moves its highlight; a closed one has changed its choice and says
            // so.
            if (!s->dropped) {
                InvalidateRect(hwnd, nullptr, TRUE);
                Notify(hwnd, CBN_SELCHANGE);
            }
        }
        return 0;
    }
    case WM_SETTEXT:
        if (s->edit != nullptr) {
            // Text set by the program must not come back to the parent as CBN_EDITUPDATE or
            // CBN_EDITCHANGE.
            s->settingEdit = true;
            SetWindowText(s->edit, reinterpret_cast<LPCSTR>(lParam));
            s->settingEdit = false;
            return TRUE;
        } else {
            // A drop-down list selects the item with that text.
            LRESULT at = ToList(*s, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam);
            // Without an exact match the selection stays as it was.
            if (at < 0)
                return CB_ERR;
            ToList(*s, LB_SETCURSEL, static_cast<WPARAM>(at));
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        if (s->edit != nullptr)
            return SendMessage(s->edit, msg, wParam, lParam);
        int sel = CurSel(*s);
        std::string text = sel >= 0 && HasStrings(hwnd) ? ItemText(*s, sel) : std::string();
        if (msg == WM_GETTEXTLENGTH)
            return static_cast<LRESULT>(text.size());
        // Rejecting a size of 0 also keeps the subtraction below from wrapping.
        if (wParam == 0 || lParam == 0)
            return 0;
        // One place is kept for the terminator: with room for 4, "Letter" becomes "Let" and the
        // result is 3.
        size_t n = std::min(static_cast<size_t>(wParam) - 1, text.size());
        text.copy(reinterpret_cast<char*>(lParam), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case CB_ADDSTRING: return ToList(*s, LB_ADDSTRING, 0, lParam);
    case CB_INSERTSTRING: return ToList(*s, LB_INSERTSTRING, index, lParam);
    case CB_DELETESTRING: {
        LRESULT r = ToList(*s, LB_DELETESTRING, index, 0);
        // The deleted item may be the one shown in the field.
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case CB_RESETCONTENT:
        ToList(*s, LB_RESETCONTENT);
        // Nothing is selected any more, so this empties the edit.
        ShowSelectionInEdit(hwnd, *s);
        return CB_OKAY;
    case CB_GETCOUNT: return ToList(*s, LB_GETCOUNT);
    case CB_GETCURSEL: return CurSel(*s);
    case CB_SETCURSEL: {
        LRESULT r = ToList(*s, LB_SETCURSEL, index);
        // No CBN_SELCHANGE is sent: as usual for this class, the parent is told of the user's
        // changes, not of its own. An index of -1 clears both selection and edit.
        ShowSelectionInEdit(hwnd, *s);
        return r;
    }
    case CB_GETLBTEXT: return ToList(*s, LB_GETTEXT, index, lParam);
    case CB_GETLBTEXTLEN: return ToList(*s, LB_GETTEXTLEN, index);
    case CB_FINDSTRING: return ToList(*s, LB_FINDSTRING, index, lParam);
    case CB_FINDSTRINGEXACT: return ToList(*s, LB_FINDSTRINGEXACT, index, lParam);
    case CB_SELECTSTRING: {
        LRESULT at = ToList(*s, LB_FINDSTRING, index, lParam);
        if (at >= 0) {
            ToList(*s, LB_SETCURSEL, static_cast<WPARAM>(at));
            ShowSelectionInEdit(hwnd, *s);
        }
        // A failed search returns the negative result and leaves selection and edit alone.
        return at;
    }
    case CB_GETITEMDATA: return ToList(*s, LB_GETITEMDATA, index);
    case CB_SETITEMDATA: return ToList(*s, LB_SETITEMDATA, index, lParam);
    case CB_GETTOPINDEX: return ToList(*s, LB_GETTOPINDEX);
    case CB_SETTOPINDEX: return ToList(*s, LB_SETTOPINDEX, index);
    case CB_DIR: {
        LRESULT r = ToList(*s, LB_DIR, wParam, lParam);
        return r == LB_ERR ? CB_ERR : r;
    }
    case CB_SHOWDROPDOWN:
        if (wParam)
            Drop(hwnd, *s);
        else
            Close(hwnd, *s, false);
        return TRUE;
    case CB_GETDROPPEDSTATE: return s->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (r == nullptr)
            return CB_ERR;
        GetWindowRect(hwnd, r);
        if (TypeOf(hwnd) != CBS_SIMPLE)
            r->bottom = r->top + s->dropHeight;
        return CB_OKAY;
    }
    case CB_GETITEMHEIGHT:
        // Index -1 stands for the selection field; the 6 pixels of margin are taken off again, so
        // a field of 22 answers 16.
        if (static_cast<intptr_t>(wParam) == -1)
            return s->fieldHeight - 6;
        return ToList(*s, LB_GETITEMHEIGHT, index);
    case CB_SETITEMHEIGHT:
        if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255)
            return CB_ERR;
        if (static_cast<intptr_t>(wParam) == -1) {
            s->itemHeight = LOWORD(lParam);
            // Keeps the rule of item height plus 6: a height of 20 makes a field of 26.
            s->fieldHeight = s->itemHeight + 6;
            RECT w;
            GetWindowRect(hwnd, &w);
            if (TypeOf(hwnd) != CBS_SIMPLE)
                SetWindowPos(hwnd, nullptr, 0, 0, w.right - w.left, s->fieldHeight,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            InvalidateRect(hwnd, nullptr, TRUE);
            return CB_OKAY;
        }
        return ToList(*s, LB_SETITEMHEIGHT, index, lParam);
    case CB_LIMITTEXT:
        if (s->edit == nullptr)
            return FALSE;
        SendMessage(s->edit, EM_LIMITTEXT, wParam, 0);
        return TRUE;
    case CB_GETEDITSEL: {
        if (s->edit == nullptr)
            return CB_ERR;
        return SendMessage(s->edit, EM_GETSEL, wParam, lParam);
    }
    case CB_SETEDITSEL:
        if (s->edit == nullptr)
            return CB_ERR;
        // Both ends arrive packed in lParam, while EM_SETSEL takes them apart. Reading them as
        // signed turns 0xFFFF into -1, so an end of -1 still means the end of the text.
        SendMessage(s->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))),
                    static_cast<SHORT>(HIWORD(lParam)));
        return TRUE;
    default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace vl::platform::controls
