// The LISTBOX class: items with their data, sorting, single, multiple
// (LBS_MULTIPLESEL) and extended (LBS_EXTENDEDSEL, Shift and Ctrl) selection
// by mouse (following the pointer while the button is held) and by keys,
// owner-drawn items of fixed or variable height, LBN_SELCHANGE / LBN_DBLCLK /
// LBN_SETFOCUS / LBN_KILLFOCUS to the parent when LBS_NOTIFY is set. The list
// of a combo box is the same class: it reports to its combo box instead, and
// while dropped down it follows the pointer without a button held.
#include "platform/win/controls/ControlUtil.h"
#include "platform/win/ScrollBars.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace vl::platform::controls {

namespace {

// Runs a list box window: its items, selection, scrolling, painting and messages. ListBoxProc is
// the entry point; it fetches the window's ListState, which lives from WM_NCCREATE to
// WM_NCDESTROY, and passes it to the helpers. Mouse and key input changes the selection, caret and
// anchor, mainly through TrackTo and OnKey, scrolls the item into view and invalidates the window;
// Paint later draws from that state. Changes made by the user are reported through SendToOwner,
// while those made by LB_ messages are not. FitScrollBar brings the scroll bar in line with the
// item count, top row and window size.
struct Item {
    std::string text;
    // The caller's own value. In a list without strings it is the item itself, as passed to
    // LB_ADDSTRING.
    LPARAM data = 0;
    bool selected = false;  // multiple and extended selection
    // 0 means no height of its own; HeightOf then uses the list's itemHeight.
    int height = 0;         // owner-drawn items of variable height
};

enum class Mode { Single, Multiple, Extended, None };

struct ListState {
    std::vector<Item> items;
    int selected = -1;  // single selection
    // The item that keys act from and the focus rectangle surrounds. It is 0 in an empty list too,
    // so the count has to be checked before it is used as an index.
    int caret = 0;
    // The fixed end of a range made with Shift or by dragging in an extended list; the caret is
    // the moving end.
    int anchor = 0;
    int top = 0;
    int itemHeight = 16;
    bool focus = false;
    bool tracking = false;
    bool dropped = false;
    // What was selected when the button went down. The release compares with it, so a drag that
    // ends where it began reports nothing.
    int selectedAtPress = -1;
    // The same for multiple and extended lists; a drag with Ctrl also lays its range over this
    // snapshot.
    std::vector<bool> selectionAtPress;
    bool toggledAtPress = false;
    bool anchorState = true;  // what a drag with Ctrl gives the range
    HFONT font = nullptr;
    HWND combo = nullptr;  // the combo box this list belongs to
    bool wantsScroll = false;  // made with WS_VSCROLL: the bar shows when the items need it
};

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }
// The owner-drawn list that is asking its own window to erase, while it paints.
HWND g_askingErase = nullptr;

bool OwnerDraw(HWND hwnd) { return (StyleOf(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
bool Variable(HWND hwnd) { return (StyleOf(hwnd) & LBS_OWNERDRAWVARIABLE) != 0; }
// Decides what the value of a new item means: text to copy, or a plain value to keep in data.
bool HasStrings(HWND hwnd) { return !OwnerDraw(hwnd) || (StyleOf(hwnd) & LBS_HASSTRINGS); }
int Count(const ListState& s) { return static_cast<int>(s.items.size()); }
// Does no range check; the caller must have tested the index.
Item& At(ListState& s, int i) { return s.items[static_cast<size_t>(i)]; }

// The styles are read on each call, and their order matters: LBS_NOSEL wins over LBS_EXTENDEDSEL,
// which wins over LBS_MULTIPLESEL.
Mode ModeOf(HWND hwnd)
{
    DWORD style = StyleOf(hwnd);
    if (style & LBS_NOSEL)
        return Mode::None;
    if (style & LBS_EXTENDEDSEL)
        return Mode::Extended;
    if (style & LBS_MULTIPLESEL)
        return Mode::Multiple;
    return Mode::Single;
}
bool Multi(HWND hwnd) { Mode m = ModeOf(hwnd); return m == Mode::Multiple || m == Mode::Extended; }

// The answer is at least 1, so loops that add up heights always move on. An index outside the list
// gives the common height.
int HeightOf(HWND hwnd, const ListState& s, int i)
{
    if (Variable(hwnd) && i >= 0 && i < Count(s) && s.items[static_cast<size_t>(i)].height > 0)
        return s.items[static_cast<size_t>(i)].height;
    return std::max(1, s.itemHeight);
}

int ClientHeight(HWND hwnd)
{
    RECT r;
    GetClientRect(hwnd, &r);
    return std::max(1, static_cast<int>(r.bottom));
}

// Rows that fit wholly from the top row on (at least one).
int VisibleRows(HWND hwnd, const ListState& s)
{
    // A client height of 100 with rows of 16 gives 6; the part of a seventh row is not counted.
    if (!Variable(hwnd))
        return std::max(1, ClientHeight(hwnd) / std::max(1, s.itemHeight));
    // With variable heights the answer depends on the items after the top row, so it can change as
    // the list scrolls.
    int h = ClientHeight(hwnd), y = 0, n = 0;
    for (int i = s.top; i < Count(s); ++i) {
        y += HeightOf(hwnd, s, i);
        if (y > h)
            break;
        ++n;
    }
    return std::max(1, n);
}

// Places items relative to the top row, so one above it has a negative y. With fixed rows of 16
// and top 3, item 5 lies at 32 to 48 and item 1 at -32 to -16. Variable rows have no such formula,
// and the heights between the two items are summed.
RECT ItemRect(HWND hwnd, const ListState& s, int i)
{
    RECT client;
    GetClientRect(hwnd, &client);
    int y = 0;
    if (!Variable(hwnd)) {
        y = (i - s.top) * s.itemHeight;
    } else if (i >= s.top) {
        for (int k = s.top; k < i; ++k)
            y += HeightOf(hwnd, s, k);
    } else {
        for (int k = i; k < s.top; ++k)
            y -= HeightOf(hwnd, s, k);
    }
    return RECT{0, y, client.right, y + HeightOf(hwnd, s, i)};
}

// The item at a client y (clamped to the items); -1 for an empty list.
int IndexAt(HWND hwnd, const ListState& s, int y)
{
    if (Count(s) == 0)
        return -1;
    // A point above the window means the row just above the top one, so a drag held there scrolls
    // up one row with each mouse move.
    if (y < 0)
        return std::max(0, s.top - 1);
    int at = s.top, bottom = 0;
    while (at < Count(s)) {
        bottom += HeightOf(hwnd, s, at);
        if (y < bottom)
            return at;
        ++at;
    }
    // Below the last item still answers the last item. A caller that needs a true hit test has to
    // check the rectangle as well, as LB_ITEMFROMPOINT does.
    return Count(s) - 1;
}

// A combo box is told whether or not LBS_NOTIFY is set; the parent of a plain list is told only
// with that style.
void SendToOwner(HWND hwnd, const ListState& s, WORD code)
{
    if (s.combo != nullptr) {
        ComboListNotify(s.combo, code);
        return;
    }
    if (StyleOf(hwnd) & LBS_NOTIFY)
        Notify(hwnd, code);
}

// The window that draws and measures owner-drawn items, and how it knows the list.
HWND DrawTarget(HWND hwnd, const ListState& s) { return GetParent(s.combo != nullptr ? s.combo : hwnd); }
UINT OwnerType(const ListState& s) { return s.combo != nullptr ? ODT_COMBOBOX : ODT_LISTBOX; }
// Towards the owner, the list of a combo box appears as the combo box: type, control id and window
// are the combo's, and the messages go to the combo's parent.
HWND OwnerControl(HWND hwnd, const ListState& s) { return s.combo != nullptr ? s.combo : hwnd; }

void FitScrollBar(HWND hwnd, ListState& s);

void ScrollTo(HWND hwnd, ListState& s, int index)
{
    if (index < 0 || index >= Count(s))
        return;
    if (index < s.top) {
        s.top = index;
    } else {
        // Goes row by row because heights may differ. With a client height of 100 and rows of 16,
        // item 6 ends at 112 from top 0 and at 96 from top 1. Stopping at the item itself shows
        // one taller than the window from its upper edge.
        while (s.top < index && ItemRect(hwnd, s, index).bottom > ClientHeight(hwnd))
            ++s.top;
    }
    // No empty space below the last item when the list could fill it.
    while (s.top > 0) {
        // Moves the top row back as long as one more row fits above. With 10 rows of 16, a client
        // height of 100 and top 8, the last item ends at 32; the top goes back to 4, where 96 plus
        // another 16 would pass 100.
        int below = ItemRect(hwnd, s, Count(s) - 1).bottom;
        if (below + HeightOf(hwnd, s, s.top - 1) > ClientHeight(hwnd))
            break;
        --s.top;
    }    FitScrollBar(hwnd, s);
}

// Shows the vertical scroll bar only while the items do not all fit
// (always with LBS_DISABLENOSCROLL).
void FitScrollBar(HWND hwnd, ListState& s)
{
    if (!s.wantsScroll)
        return;
    DWORD style = StyleOf(hwnd);
    if (!(style & LBS_DISABLENOSCROLL)) {
        // Rows hidden above the top one call for the bar even when the remaining ones fit.
        bool need = s.top > 0 || Count(s) > VisibleRows(hwnd, s);
        if (need != ((style & WS_VSCROLL) != 0)) {
            // The style is set before SetWindowPos, so a WM_SIZE arriving during that call finds
            // it up to date. A vertical bar takes width and not height, so the number of rows
            // stays the same.
            SetWindowLong(hwnd, GWL_STYLE, need ? (style | WS_VSCROLL) : (style & ~WS_VSCROLL));
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        }
    }
    // The bar counts rows: one step a row, a page the rows that show, the
    // thumb at the top row. Its visibility is decided above, not by the range.
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    // The page shortens the way of the thumb: 10 items with 6 showing give range 0 to 9 and page
    // 6, so the highest position is 9 - 6 + 1 = 4.
    info.nMax = std::max(0, Count(s) - 1);
    info.nPage = static_cast<UINT>(std::max(1, VisibleRows(hwnd, s)));
    info.nPos = s.top;
    SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
}

// Moves the top row as the vertical scroll bar asks.
void OnVScroll(HWND hwnd, ListState& s, int code)
{
    int rows = std::max(1, VisibleRows(hwnd, s));
    // The last argument is the item count less one page: 10 items with 6 rows give 4, and fewer
    // items than rows give 0.
    int top = ScrolledTop(hwnd, code, s.top, rows, std::max(0, Count(s) - rows));
    if (top == s.top)
        return;
    s.top = top;
    FitScrollBar(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Selects `index` in a single-selection list (-1: none); answers whether the
// selection changed.
bool Select(HWND hwnd, ListState& s, int index)
{
    // An index out of range clears the selection, while the caret and the top row stay where they
    // are.
    if (index < -1 || index >= Count(s))
        index = -1;
    if (index >= 0) {
        s.caret = index;
        ScrollTo(hwnd, s, index);
    }
    bool changed = s.selected != index;
    s.selected = index;
    InvalidateRect(hwnd, nullptr, TRUE);
    return changed;
}

// Takes a snapshot to compare with later, so that LBN_SELCHANGE goes out only when some item ended
// up different.
std::vector<bool> Selection(const ListState& s)
{
    std::vector<bool> out;
    out.reserve(s.items.size());
    for (const Item& i : s.items)
        out.push_back(i.selected);
    return out;
}

// Multiple selection: sets the items [a, b] (either order) to `on`.
void SetRange(ListState& s, int a, int b, bool on)
{
    if (Count(s) == 0)
        return;
    if (a > b)
        std::swap(a, b);
    // Ends outside the list are allowed. A range wholly past the end, say 50 to 60 with 10 items,
    // becomes 50 to 9, and the loop does not run.
    a = std::max(a, 0);
    b = std::min(b, Count(s) - 1);
    for (int i = a; i <= b; ++i)
        At(s, i).selected = on;
}

void ClearAll(ListState& s)
{
    for (Item& i : s.items)
        i.selected = false;
}

void MoveCaret(HWND hwnd, ListState& s, int index)
{
    // In an empty list this gives 0 with no item behind it, and ScrollTo returns at its own range
    // check.
    s.caret = std::max(0, std::min(index, Count(s) - 1));
    ScrollTo(hwnd, s, s.caret);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Starts behind `after`, wraps round and tries `after` itself last: with 5 items and after 3 the
// order is 4, 0, 1, 2, 3. With -1 or an index out of range it starts at item 0. Case is ignored,
// and without `exact` only the beginning of the item has to match.
int Find(const ListState& s, int after, LPCSTR text, bool exact)
{
    if (text == nullptr || Count(s) == 0)
        return static_cast<int>(LB_ERR);
    size_t len = std::strlen(text);
    int n = Count(s);
    int start = (after < -1 || after >= n) ? -1 : after;
    for (int step = 1; step <= n; ++step) {
        int i = (start + step) % n;
        const std::string& t = s.items[static_cast<size_t>(i)].text;
        bool match = exact ? strcasecmp(t.c_str(), text) == 0 : strncasecmp(t.c_str(), text, len) == 0;
        if (match)
            return i;
    }
    return static_cast<int>(LB_ERR);
}

// The structure goes out holding the current height, so an owner that leaves it alone changes
// nothing. Answers of 0 or above 255 are refused in favour of that height.
int Measure(HWND hwnd, ListState& s, int index, LPARAM data)
{
    MEASUREITEMSTRUCT mis{OwnerType(s), static_cast<UINT>(GetDlgCtrlID(OwnerControl(hwnd, s))),
                          static_cast<UINT>(index), 0, static_cast<UINT>(s.itemHeight), static_cast<ULONG_PTR>(data)};
    SendMessage(DrawTarget(hwnd, s), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    return (mis.itemHeight > 0 && mis.itemHeight < 256) ? static_cast<int>(mis.itemHeight) : s.itemHeight;
}

// Sorted place of an owner-drawn item without strings: asks the owner.
int CompareItems(HWND hwnd, ListState& s, const Item& a, int indexA, const Item& b, int indexB)
{
    COMPAREITEMSTRUCT cis{OwnerType(s), static_cast<UINT>(GetDlgCtrlID(OwnerControl(hwnd, s))),
                          OwnerControl(hwnd, s), static_cast<UINT>(indexA), static_cast<ULONG_PTR>(a.data),
                          static_cast<UINT>(indexB), static_cast<ULONG_PTR>(b.data), 0};
    return static_cast<int>(SendMessage(DrawTarget(hwnd, s), WM_COMPAREITEM, cis.CtlID, reinterpret_cast<LPARAM>(&cis)));
}

int Insert(HWND hwnd, ListState& s, int index, LPARAM value, bool sorted)
{
    Item item;
    if (HasStrings(hwnd)) {
        auto text = reinterpret_cast<LPCSTR>(value);
        item.text = text != nullptr ? text : "";
    } else {
        item.data = value;
    }
    if (sorted) {
        index = 0;
        if (HasStrings(hwnd)) {
            // Passing equal items as well puts a new one behind them, so equal strings keep the
            // order they were added in. Adding "b" to "a", "B", "c" gives index 2.
            while (index < Count(s) && strcasecmp(At(s, index).text.c_str(), item.text.c_str()) <= 0)
                ++index;
        } else {
            // The new item is not in the list yet, so its index is given as -1.
            while (index < Count(s) && CompareItems(hwnd, s, At(s, index), index, item, -1) <= 0)
                ++index;
        }
    } else if (index < 0 || index > Count(s)) {
        // Only -1 stands for the end of the list; other values outside 0 to the count fail. The
        // count itself is a proper index and appends too.
        if (index != -1)
            return static_cast<int>(LB_ERR);
        index = Count(s);
    }
    s.items.insert(s.items.begin() + index, std::move(item));
    // The selection stays on its item: with item 2 selected, an insertion at 2 makes it 3. The
    // caret moves likewise, except for the very first item, where it has to stay 0.
    if (s.selected >= index)
        ++s.selected;
    if (Count(s) > 1 && s.caret >= index)
        ++s.caret;
    // Done once the item is in place, because the owner is given its final index.
    if (Variable(hwnd))
        At(s, index).height = Measure(hwnd, s, index, value);
    FitScrollBar(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    return index;
}

int Delete(HWND hwnd, ListState& s, int i)
{
    if (i < 0 || i >= Count(s))
        return static_cast<int>(LB_ERR);
    s.items.erase(s.items.begin() + i);
    // Deleting the selected item leaves nothing selected; otherwise the index follows the item it
    // stood on.
    if (s.selected == i)
        s.selected = -1;
    else if (s.selected > i)
        --s.selected;
    if (s.caret > i)
        --s.caret;
    if (s.anchor > i)
        --s.anchor;
    // Deleting the last item can leave these one past the end: caret 4 of 5 items becomes 3 once
    // item 4 is gone. In an empty list they end at 0.
    s.caret = std::max(0, std::min(s.caret, Count(s) - 1));
    s.anchor = std::max(0, std::min(s.anchor, Count(s) - 1));
    s.top = std::max(0, std::min(s.top, Count(s) - 1));
    FitScrollBar(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    return Count(s);
}

bool IsSelected(HWND hwnd, const ListState& s, int i)
{
    return Multi(hwnd) ? s.items[static_cast<size_t>(i)].selected : i == s.selected;
}

void Paint(HWND hwnd, HDC dc, ListState& s)
{
    RECT client;
    GetClientRect(hwnd, &client);
    // The owner of an owner-drawn list may paint its background itself (the
    // list's own WM_ERASEBKGND, subclassed): then it is not painted over.
    bool erasedByOwner = false;
    if (OwnerDraw(hwnd)) {
        // While this is set, ListBoxProc answers 0 to WM_ERASEBKGND, so a nonzero answer comes
        // from a procedure placed before it that did the painting. It is cleared at once, since
        // other erase requests are answered with 1.
        g_askingErase = hwnd;
        erasedByOwner = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
        g_askingErase = nullptr;
    }
    if (!erasedByOwner) {
        HBRUSH brush = ControlBrush(OwnerControl(hwnd, s), dc, WM_CTLCOLORLISTBOX);
        FillRect(dc, &client, brush);
    }
    HGDIOBJ oldFont = SelectObject(dc, FontOrDefault(s.font));
    // Read after the WM_CTLCOLORLISTBOX step, whose handler may set the text colour of the DC;
    // rows that are not selected use it.
    COLORREF text = GetTextColor(dc);
    bool showFocus = s.focus && s.combo == nullptr;
    for (int i = s.top; i < Count(s); ++i) {
        RECT r = ItemRect(hwnd, s, i);
        // Stops at the first row that begins below the client area, so a row cut off by the bottom
        // edge is still drawn.
        if (r.top >= client.bottom)
            break;
        bool selected = IsSelected(hwnd, s, i);
        bool focused = showFocus && i == s.caret;
        if (OwnerDraw(hwnd)) {
            // Selection and focus are passed on as state bits only; the list draws neither of them
            // for an owner-drawn item.
            DRAWITEMSTRUCT dis{OwnerType(s), static_cast<UINT>(GetDlgCtrlID(OwnerControl(hwnd, s))),
                               static_cast<UINT>(i), ODA_DRAWENTIRE,
                               (selected ? ODS_SELECTED : 0u) | (focused ? ODS_FOCUS : 0u), OwnerControl(hwnd, s), dc,
                               r, static_cast<ULONG_PTR>(At(s, i).data)};
            SendMessage(DrawTarget(hwnd, s), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
            continue;
        }
        if (selected)
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
        SetBkMode(dc, TRANSPARENT);
        const std::string& t = At(s, i).text;
        TextOut(dc, r.left + 2, r.top, t.c_str(), static_cast<int>(t.size()));
        if (focused)
            DrawFocusRect(dc, &r);
    }
    SelectObject(dc, oldFont);
}

void MeasureFont(HWND hwnd, ListState& s)
{
    // Owner-drawn lists do not take their height from the font. One WM_MEASUREITEM settles a fixed
    // height, while variable heights are asked for item by item in Insert.
    if (OwnerDraw(hwnd)) {
        if (!Variable(hwnd))
            s.itemHeight = Measure(hwnd, s, 0, 0);
        return;
    }
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOrDefault(s.font));
    TEXTMETRIC tm{};
    if (GetTextMetrics(dc, &tm) && tm.tmHeight > 0)
        s.itemHeight = tm.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
}

int KeyTarget(HWND hwnd, const ListState& s, UINT vk, int from)
{
    int rows = VisibleRows(hwnd, s);
    switch (vk) {
    case VK_UP: return from - 1;
    case VK_DOWN: return from + 1;
    case VK_PRIOR: return from - std::max(1, rows - 1);
    // A page is one row less than what shows, so that one row stays in view as a reference: with 6
    // rows the step is 5. It is at least 1, or a very low list would not move.
    case VK_NEXT: return from + std::max(1, rows - 1);
    case VK_HOME: return 0;
    case VK_END: return Count(s) - 1;
    default: return -2;
    }
}

void OnKey(HWND hwnd, ListState& s, UINT vk)
{
    if (Count(s) == 0)
        return;
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    Mode mode = ModeOf(hwnd);
    // Space works at the caret. It toggles the item in a multiple list or with Ctrl, replaces the
    // selection in an extended one, and does nothing in the other modes.
    if (vk == VK_SPACE) {
        std::vector<bool> before = Selection(s);
        if (mode == Mode::Multiple || (mode == Mode::Extended && ctrl)) {
            At(s, s.caret).selected = !At(s, s.caret).selected;
            s.anchor = s.caret;
        } else if (mode == Mode::Extended) {
            ClearAll(s);
            if (shift) {
                SetRange(s, s.anchor, s.caret, true);
            } else {
                At(s, s.caret).selected = true;
                s.anchor = s.caret;
            }
        } else {
            return;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        if (Selection(s) != before)
            SendToOwner(hwnd, s, LBN_SELCHANGE);
        return;
    }
    if (mode == Mode::Single || mode == Mode::None) {
        int from = s.selected >= 0 ? s.selected : s.caret;
        int to = KeyTarget(hwnd, s, vk, from);
        if (to == -2)
            return;
        if (vk == VK_DOWN && s.selected < 0)
            to = 0;
        to = std::max(0, std::min(to, Count(s) - 1));
        if (mode == Mode::None) {
            MoveCaret(hwnd, s, to);
            return;
        }
        // End pressed on the last item selects it again, which is no change and is not reported.
        if (Select(hwnd, s, to))
            SendToOwner(hwnd, s, LBN_SELCHANGE);
        return;
    }
    int to = KeyTarget(hwnd, s, vk, s.caret);
    if (to == -2)
        return;
    to = std::max(0, std::min(to, Count(s) - 1));
    MoveCaret(hwnd, s, to);
    if (mode == Mode::Multiple || ctrl)
        return;  // the caret moves alone
    std::vector<bool> before = Selection(s);
    ClearAll(s);
    if (shift) {
        // The anchor stays put, so the range can grow and shrink: from anchor 2, Shift with Down
        // three times selects 2 to 5, and Up then leaves 2 to 4.
        SetRange(s, s.anchor, s.caret, true);
    } else {
        At(s, s.caret).selected = true;
        s.anchor = s.caret;
    }
    if (Selection(s) != before)
        SendToOwner(hwnd, s, LBN_SELCHANGE);
}

// A press or a drag to `index` while the button is held.
void TrackTo(HWND hwnd, ListState& s, int index, bool press, WPARAM keys)
{
    if (index < 0)
        return;
    switch (ModeOf(hwnd)) {
    case Mode::None: MoveCaret(hwnd, s, index); return;
    // The answer is not needed: the release compares with selectedAtPress and reports the change
    // then.
    case Mode::Single: Select(hwnd, s, index); return;
    case Mode::Multiple:
        // Only the press toggles. Dragging on moves the caret and leaves the items it passes as
        // they are.
        if (press) {
            At(s, index).selected = !At(s, index).selected;
            s.anchor = index;
        }
        MoveCaret(hwnd, s, index);
        return;
    case Mode::Extended: {
        bool shift = (keys & MK_SHIFT) != 0;
        bool ctrl = (keys & MK_CONTROL) != 0;
        if (press) {
            // With Shift the earlier anchor stays, and the press extends the range from there.
            if (!shift)
                s.anchor = index;
            // Ctrl alone toggles the item; with Shift the range takes the anchor's state.
            s.anchorState = !ctrl ? true : shift ? bool(At(s, s.anchor).selected) : !At(s, index).selected;
        }
        // The range from the anchor gets the anchor's state, over what the
        // press found (Ctrl) or over nothing.
        for (int i = 0; i < Count(s); ++i) {
            auto k = static_cast<size_t>(i);
            // Rebuilt from the snapshot on each move, so items the pointer has left get their
            // earlier state back. After a Ctrl press on 2, a drag to 5 and back to 3 restores 4
            // and 5. Items added since the press lie beyond the snapshot and count as not
            // selected.
            At(s, i).selected = ctrl && k < s.selectionAtPress.size() && s.selectionAtPress[k];
        }
        SetRange(s, s.anchor, index, s.anchorState);
        MoveCaret(hwnd, s, index);
        return;
    }
    }
}

bool Inside(HWND hwnd, LPARAM lParam)
{
    RECT r;
    GetClientRect(hwnd, &r);
    // These macros keep the sign. With the mouse captured, a pointer left of or above the window
    // has negative coordinates.
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool ChangedSincePress(HWND hwnd, const ListState& s)
{
    return Multi(hwnd) ? Selection(s) != s.selectionAtPress : s.selected != s.selectedAtPress;
}

} // namespace

void AttachListToCombo(HWND list, HWND combo)
{
    if (ListState* s = StateOf<ListState>(list)) {
        s->combo = combo;
        // The link has to be set first, because measuring an owner-drawn list asks the combo's
        // parent, found through it.
        MeasureFont(list, *s);
    }
}

void SetListDropped(HWND list, bool dropped)
{
    if (ListState* s = StateOf<ListState>(list)) {
        s->dropped = dropped;
        // Opening or closing ends a press that was still being followed.
        s->tracking = false;
        if (dropped && s->selected >= 0)
            ScrollTo(list, *s, s->selected);
    }
}

// Works in two steps. Creation and destruction come first, as they make and remove the state; the
// other messages need it, and without it they go to DefWindowProc.
LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ListState* s = StateOf<ListState>(hwnd);
    switch (msg) {
    case WM_NCCREATE: {
        // `s` was fetched before the state existed, so the new state is used through this pointer.
        ListState* made = CreateState<ListState>(hwnd);
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // Kept separately because FitScrollBar takes WS_VSCROLL out of the style while the bar is
        // not needed.
        made->wantsScroll = cs != nullptr && (cs->style & WS_VSCROLL);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_CREATE: {
        // A combo box's list is measured once it knows its combo box.
        char cls[16] = {};
        GetClassName(hwnd, cls, sizeof cls);
        if (s != nullptr && std::strcmp(cls, "ComboLBox") != 0)
            MeasureFont(hwnd, *s);
        if (s != nullptr)
            FitScrollBar(hwnd, *s);
        return 0;
    }
    case WM_NCDESTROY:
        DestroyState<ListState>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    default: break;
    }
    if (s == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    bool sorted = (StyleOf(hwnd) & LBS_SORT) != 0;
    // The casts bring back a negative index such as -1 from the unsigned wParam. Messages that
    // carry something else in wParam leave `index` and `valid` unused or give them their own
    // meaning.
    auto index = static_cast<int>(static_cast<intptr_t>(wParam));
    bool valid = index >= 0 && index < Count(*s);
    switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    // The list paints its background with its items; asked while it paints
    // (see Paint), it leaves the erase to whoever answers before it.
    case WM_ERASEBKGND: return hwnd == g_askingErase ? 0 : 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc != nullptr)
            Paint(hwnd, dc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SIZE: FitScrollBar(hwnd, *s); return 0;
    case WM_SETFONT:
        // Only the handle is kept, and the list does not delete it; the font has to outlive its
        // use here.
        s->font = reinterpret_cast<HFONT>(wParam);
        MeasureFont(hwnd, *s);
        FitScrollBar(hwnd, *s);
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_MOUSEACTIVATE:
        if (s->combo != nullptr)
            return MA_NOACTIVATE;
        break;
    case WM_SETFOCUS:
        s->focus = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        if (s->combo == nullptr) {
            DialogFocusChanged(GetParent(hwnd), hwnd);
            SendToOwner(hwnd, *s, LBN_SETFOCUS);
        }
        return 0;
    case WM_KILLFOCUS:
        s->focus = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        if (s->combo == nullptr)
            SendToOwner(hwnd, *s, LBN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN: {
        if (s->dropped) {
            if (!Inside(hwnd, lParam)) {
                // A press outside the dropped list closes it with false; a release inside, further
                // down, closes it with true.
                ComboListClosed(s->combo, false);
                return 0;
            }
            Select(hwnd, *s, IndexAt(hwnd, *s, GET_Y_LPARAM(lParam)));
            s->tracking = true;
            return 0;
        }
        if (s->combo != nullptr) {
            // The list of a simple combo box: the focus stays in the combo's edit.
            HWND focus = GetFocus();
            if (focus != s->combo && !IsChild(s->combo, focus))
                SetFocus(s->combo);
        } else if (GetFocus() != hwnd) {
            SetFocus(hwnd);
        }
        // Moving the focus runs handlers of other windows, which may destroy this one, and `s`
        // would then point at freed state.
        if (!IsWindow(hwnd))
            return 0;
        // Both snapshots have to be taken before TrackTo changes the selection.
        s->selectedAtPress = s->selected;
        s->selectionAtPress = Selection(*s);
        s->tracking = true;
        // The capture keeps moves and the release coming when the pointer leaves the window.
        SetCapture(hwnd);
        TrackTo(hwnd, *s, IndexAt(hwnd, *s, GET_Y_LPARAM(lParam)), true, wParam);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->dropped) {
            if (Inside(hwnd, lParam))
                Select(hwnd, *s, IndexAt(hwnd, *s, GET_Y_LPARAM(lParam)));
            return 0;
        }
        if (s->tracking && GetCapture() == hwnd)
            TrackTo(hwnd, *s, IndexAt(hwnd, *s, GET_Y_LPARAM(lParam)), false, wParam);
        return 0;
    case WM_LBUTTONUP:
        if (s->dropped) {
            if (Inside(hwnd, lParam))
                ComboListClosed(s->combo, true);
            return 0;
        }
        if (s->tracking) {
            s->tracking = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
            // There is one report for the whole drag, however many items it passed over.
            if (ChangedSincePress(hwnd, *s))
                SendToOwner(hwnd, *s, LBN_SELCHANGE);
        }
        return 0;
    case WM_CAPTURECHANGED:
        s->tracking = false;
        // lParam names the window that gains the capture; the list closes only when that is not
        // the list itself.
        if (s->dropped && s->combo != nullptr && reinterpret_cast<HWND>(lParam) != hwnd)
            ComboListClosed(s->combo, false);
        return 0;
    case WM_LBUTTONDBLCLK: {
        int at = IndexAt(hwnd, *s, GET_Y_LPARAM(lParam));
        if (at < 0)
            return 0;
        if (s->dropped) {
            Select(hwnd, *s, at);
            ComboListClosed(s->combo, true);
            return 0;
        }
        // The second press of a double click is a press as well.
        ListBoxProc(hwnd, WM_LBUTTONDOWN, wParam, lParam);
        // The press may have moved the focus and run handlers that destroyed the window, so the
        // state is fetched again.
        s = StateOf<ListState>(hwnd);
        if (s == nullptr)
            return 0;
        if (ChangedSincePress(hwnd, *s)) {
            // Renewing the snapshots keeps the release of this press from reporting the same
            // change again. The owner hears of the change before the double click.
            s->selectedAtPress = s->selected;
            s->selectionAtPress = Selection(*s);
            SendToOwner(hwnd, *s, LBN_SELCHANGE);
        }
        SendToOwner(hwnd, *s, LBN_DBLCLK);
        return 0;
    }
    case WM_KEYDOWN: OnKey(hwnd, *s, static_cast<UINT>(wParam)); return 0;
    case WM_VSCROLL: OnVScroll(hwnd, *s, LOWORD(wParam)); return 0;
    // One notch forward is 120, so rows is -3 * 120 / 120 = -3 and the list goes up three rows.
    // Multiplying first saves parts of a notch: 40 gives -1.
    case WM_MOUSEWHEEL: {
        // Three rows a notch.
        int rows = -3 * static_cast<SHORT>(HIWORD(wParam)) / WHEEL_DELTA;
        int last = std::max(0, Count(*s) - VisibleRows(hwnd, *s));
        s->top = std::max(0, std::min(s->top + rows, last));
        FitScrollBar(hwnd, *s);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_CHAR: {
        // A typed letter goes to the next item starting with it.
        const std::string text = TypedCharacterText(wParam);
        if (text.empty() || !HasStrings(hwnd))
            return 0;
        // With a current item to start from, typing the same letter again goes on to the next
        // match and wraps round at the end.
        int from = Multi(hwnd) ? s->caret : s->selected;
        int i = Find(*s, from, text.c_str(), false);
        if (i < 0)
            return 0;
        Mode mode = ModeOf(hwnd);
        if (mode == Mode::Single) {
            if (Select(hwnd, *s, i))
                SendToOwner(hwnd, *s, LBN_SELCHANGE);
        } else if (mode == Mode::Extended) {
            std::vector<bool> before = Selection(*s);
            ClearAll(*s);
            At(*s, i).selected = true;
            s->anchor = i;
            MoveCaret(hwnd, *s, i);
            if (Selection(*s) != before)
                SendToOwner(hwnd, *s, LBN_SELCHANGE);
        } else {
            MoveCaret(hwnd, *s, i);
        }
        return 0;
    }
    // Only this message sorts; LB_INSERTSTRING puts the item where it is told even with LBS_SORT.
    case LB_ADDSTRING: return Insert(hwnd, *s, -1, lParam, sorted);
    case LB_INSERTSTRING: return Insert(hwnd, *s, index, lParam, false);
    case LB_DELETESTRING: return Delete(hwnd, *s, index);
    case LB_RESETCONTENT:
        s->items.clear();
        s->selected = -1;
        s->caret = s->anchor = s->top = 0;
        FitScrollBar(hwnd, *s);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETCOUNT: return Count(*s);
    // With several items possibly selected there is no single answer, so the caret stands in for
    // it.
    case LB_GETCURSEL: return Multi(hwnd) ? (Count(*s) > 0 ? s->caret : LB_ERR) : s->selected;
    case LB_SETCURSEL:
        if (Multi(hwnd))
            return LB_ERR;
        // An index of -1 clears the selection and is answered with LB_ERR, so that answer does not
        // mean nothing was done.
        Select(hwnd, *s, index);
        return valid ? index : LB_ERR;
    case LB_GETSEL:
        if (!valid)
            return LB_ERR;
        return IsSelected(hwnd, *s, index) ? 1 : 0;
    case LB_SETSEL: {
        if (!Multi(hwnd))
            return LB_ERR;
        // Here wParam is the new state and lParam the item, and -1 means the whole list.
        auto i = static_cast<int>(lParam);
        if (i == -1) {
            SetRange(*s, 0, Count(*s) - 1, wParam != 0);
        } else {
            if (i < 0 || i >= Count(*s))
                return LB_ERR;
            At(*s, i).selected = wParam != 0;
            s->caret = s->anchor = i;
            ScrollTo(hwnd, *s, i);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
        if (!Multi(hwnd))
            return LB_ERR;
        // LB_SELITEMRANGE packs both ends into lParam and the state into wParam. LB_SELITEMRANGEEX
        // takes one end in each and reads the state from their order: 2 and 5 selects items 2 to
        // 5, while 5 and 2 clears them.
        int first = msg == LB_SELITEMRANGE ? LOWORD(lParam) : index;
        int last = msg == LB_SELITEMRANGE ? HIWORD(lParam) : static_cast<int>(lParam);
        bool on = msg == LB_SELITEMRANGE ? wParam != 0 : first <= last;
        SetRange(*s, first, last, on);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case LB_GETSELCOUNT: {
        if (!Multi(hwnd))
            return LB_ERR;
        return static_cast<LRESULT>(
            std::count_if(s->items.begin(), s->items.end(), [](const Item& i) { return i.selected; }));
    }
    case LB_GETSELITEMS: {
        auto* out = reinterpret_cast<int*>(lParam);
        if (!Multi(hwnd) || out == nullptr)
            return LB_ERR;
        int n = 0;
        // `index` holds the number of entries the caller's array can take and limits what is
        // written. The items come in ascending order.
        for (int i = 0; i < Count(*s) && n < index; ++i)
            if (At(*s, i).selected)
                out[n++] = i;
        return n;
    }
    case LB_GETTEXT: {
        auto* out = reinterpret_cast<char*>(lParam);
        if (!valid || out == nullptr)
            return LB_ERR;
        const Item& item = At(*s, index);
        if (!HasStrings(hwnd)) {
            // Without strings the caller gets the raw bytes of the value, with no terminator.
            std::memcpy(out, &item.data, sizeof item.data);
            return sizeof item.data;
        }
        // Copies the terminator too, so the buffer needs one byte more than LB_GETTEXTLEN answers.
        std::memcpy(out, item.text.c_str(), item.text.size() + 1);
        return static_cast<LRESULT>(item.text.size());
    }
    case LB_GETTEXTLEN:
        if (!valid)
            return LB_ERR;
        return HasStrings(hwnd) ? static_cast<LRESULT>(At(*s, index).text.size())
                                : static_cast<LRESULT>(sizeof(LPARAM));
    case LB_GETITEMDATA:
        if (!valid)
            return LB_ERR;
        return At(*s, index).data;
    case LB_SETITEMDATA:
        if (!valid)
            return LB_ERR;
        At(*s, index).data = lParam;
        return TRUE;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return Find(*s, index, reinterpret_cast<LPCSTR>(lParam), msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
        int i = Find(*s, index, reinterpret_cast<LPCSTR>(lParam), false);
        if (i >= 0) {
            if (Multi(hwnd)) {
                // Adds the item to the selection and leaves the others selected.
                At(*s, i).selected = true;
                MoveCaret(hwnd, *s, i);
            } else {
                Select(hwnd, *s, i);
            }
        }
        return i;
    }
    case LB_GETTOPINDEX: return s->top;
    case LB_SETTOPINDEX:
        // The lower bound of 1 lets index 0 through in an empty list.
        if (index < 0 || index >= std::max(1, Count(*s)))
            return LB_ERR;
        s->top = index;
        FitScrollBar(hwnd, *s);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETCARETINDEX: return s->caret;
    case LB_SETCARETINDEX:
        if (!valid)
            return LB_ERR;
        MoveCaret(hwnd, *s, index);
        return 0;
    case LB_GETANCHORINDEX: return s->anchor;
    case LB_SETANCHORINDEX:
        if (!valid)
            return LB_ERR;
        s->anchor = index;
        return 0;
    case LB_GETITEMHEIGHT: return Variable(hwnd) ? (valid ? HeightOf(hwnd, *s, index) : LB_ERR) : s->itemHeight;
    case LB_SETITEMHEIGHT:
        // Accepts 1 to 255, the same heights that Measure accepts from the owner.
        if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255)
            return LB_ERR;
        if (Variable(hwnd)) {
            if (!valid)
                return LB_ERR;
            At(*s, index).height = LOWORD(lParam);
        } else {
            s->itemHeight = LOWORD(lParam);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!valid || r == nullptr)
            return LB_ERR;
        *r = ItemRect(hwnd, *s, index);
        return 1;
    }
    case LB_ITEMFROMPOINT: {
        int y = GET_Y_LPARAM(lParam);
        bool outside = !Inside(hwnd, lParam);
        int i = IndexAt(hwnd, *s, y);
        // IndexAt answers the last item for a point below it, which the rectangle shows up: with 3
        // rows of 16 and y 60, item 2 ends at 48. The low word still names item 2, and the high
        // word is 1.
        if (i < 0 || ItemRect(hwnd, *s, i).bottom <= y)
            outside = true;
        return MAKELONG(static_cast<WORD>(std::max(0, i)), outside ? 1 : 0);
    }
    case LB_DIR:
        return FillDirectoryList(hwnd, static_cast<UINT>(wParam), reinterpret_cast<LPCSTR>(lParam));
    default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace vl::platform::controls
