// The LISTBOX class with single selection: items with their data, sorting,
// selection by mouse (following the pointer while the button is held) and by
// keys, LBN_SELCHANGE / LBN_DBLCLK / LBN_SETFOCUS / LBN_KILLFOCUS to the
// parent when LBS_NOTIFY is set, and owner-drawn items of fixed height.
#include "platform/win/controls/ControlUtil.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace vl::platform::controls {

namespace {

struct Item {
    std::string text;
    LPARAM data = 0;
};

struct ListState {
    std::vector<Item> items;
    int selected = -1;
    int caret = 0;
    int top = 0;
    int itemHeight = 16;
    bool focus = false;
    bool tracking = false;
    int selectedAtPress = -1;
    HFONT font = nullptr;
};

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }
bool OwnerDraw(HWND hwnd) { return (StyleOf(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
bool HasStrings(HWND hwnd) { return !OwnerDraw(hwnd) || (StyleOf(hwnd) & LBS_HASSTRINGS); }
int Count(const ListState& s) { return static_cast<int>(s.items.size()); }

int VisibleRows(HWND hwnd, const ListState& s)
{
    RECT r;
    GetClientRect(hwnd, &r);
    return std::max(1, static_cast<int>(r.bottom) / std::max(1, s.itemHeight));
}

void NotifyIf(HWND hwnd, WORD code)
{
    if (StyleOf(hwnd) & LBS_NOTIFY)
        Notify(hwnd, code);
}

void ScrollTo(HWND hwnd, ListState& s, int index)
{
    int rows = VisibleRows(hwnd, s);
    if (index < s.top)
        s.top = index;
    else if (index >= s.top + rows)
        s.top = index - rows + 1;
    s.top = std::max(0, std::min(s.top, std::max(0, Count(s) - rows)));
}

// Selects `index` (-1: none); answers whether the selection changed.
bool Select(HWND hwnd, ListState& s, int index)
{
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

int IndexAt(HWND hwnd, const ListState& s, int y)
{
    (void)hwnd;
    if (Count(s) == 0)
        return -1;
    int index = s.top + (y < 0 ? -1 : y / std::max(1, s.itemHeight));
    return std::max(0, std::min(index, Count(s) - 1));
}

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

int Insert(HWND hwnd, ListState& s, int index, LPARAM value, bool sorted)
{
    Item item;
    if (HasStrings(hwnd)) {
        auto text = reinterpret_cast<LPCSTR>(value);
        item.text = text != nullptr ? text : "";
    } else {
        item.data = value;
    }
    if (sorted && HasStrings(hwnd)) {
        index = 0;
        while (index < Count(s) && strcasecmp(s.items[static_cast<size_t>(index)].text.c_str(), item.text.c_str()) <= 0)
            ++index;
    } else if (index < 0 || index > Count(s)) {
        if (index != -1)
            return static_cast<int>(LB_ERR);
        index = Count(s);
    }
    s.items.insert(s.items.begin() + index, std::move(item));
    if (s.selected >= index)
        ++s.selected;
    InvalidateRect(hwnd, nullptr, TRUE);
    return index;
}

void Paint(HWND hwnd, HDC dc, ListState& s)
{
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH brush = ControlBrush(hwnd, dc, WM_CTLCOLORLISTBOX);
    FillRect(dc, &client, brush);
    HGDIOBJ oldFont = SelectObject(dc, FontOrDefault(s.font));
    COLORREF text = GetTextColor(dc);
    int rows = VisibleRows(hwnd, s) + 1;
    for (int i = s.top; i < Count(s) && i < s.top + rows; ++i) {
        RECT r{0, (i - s.top) * s.itemHeight, client.right, (i - s.top + 1) * s.itemHeight};
        bool selected = i == s.selected;
        if (OwnerDraw(hwnd)) {
            DRAWITEMSTRUCT dis{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(hwnd)), static_cast<UINT>(i), ODA_DRAWENTIRE,
                               (selected ? ODS_SELECTED : 0u) | (s.focus && i == s.caret ? ODS_FOCUS : 0u), hwnd, dc, r,
                               static_cast<ULONG_PTR>(s.items[static_cast<size_t>(i)].data)};
            SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
            continue;
        }
        if (selected)
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
        SetBkMode(dc, TRANSPARENT);
        const std::string& t = s.items[static_cast<size_t>(i)].text;
        TextOut(dc, r.left + 2, r.top, t.c_str(), static_cast<int>(t.size()));
        if (s.focus && i == s.caret)
            DrawFocusRect(dc, &r);
    }
    SelectObject(dc, oldFont);
}

void MeasureFont(HWND hwnd, ListState& s)
{
    if (OwnerDraw(hwnd)) {
        MEASUREITEMSTRUCT mis{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0, 0, static_cast<UINT>(s.itemHeight), 0};
        SendMessage(GetParent(hwnd), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        if (mis.itemHeight > 0 && mis.itemHeight < 256)
            s.itemHeight = static_cast<int>(mis.itemHeight);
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

void OnKey(HWND hwnd, ListState& s, UINT vk)
{
    if (Count(s) == 0)
        return;
    int from = s.selected >= 0 ? s.selected : s.caret;
    int rows = VisibleRows(hwnd, s);
    int to = from;
    switch (vk) {
    case VK_UP: to = from - 1; break;
    case VK_DOWN: to = s.selected < 0 ? 0 : from + 1; break;
    case VK_PRIOR: to = from - (rows - 1); break;
    case VK_NEXT: to = from + (rows - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = Count(s) - 1; break;
    default: return;
    }
    to = std::max(0, std::min(to, Count(s) - 1));
    if (Select(hwnd, s, to))
        NotifyIf(hwnd, LBN_SELCHANGE);
}

} // namespace

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ListState* s = StateOf<ListState>(hwnd);
    switch (msg) {
    case WM_NCCREATE:
        CreateState<ListState>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_CREATE:
        if (s != nullptr)
            MeasureFont(hwnd, *s);
        return 0;
    case WM_NCDESTROY:
        DestroyState<ListState>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    default: break;
    }
    if (s == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    bool sorted = (StyleOf(hwnd) & LBS_SORT) != 0;
    switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc != nullptr)
            Paint(hwnd, dc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        MeasureFont(hwnd, *s);
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETFOCUS:
        s->focus = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        DialogFocusChanged(GetParent(hwnd), hwnd);
        NotifyIf(hwnd, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focus = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyIf(hwnd, LBN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN: {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        if (!IsWindow(hwnd))
            return 0;
        s->selectedAtPress = s->selected;
        s->tracking = true;
        SetCapture(hwnd);
        Select(hwnd, *s, IndexAt(hwnd, *s, GET_Y_LPARAM(lParam)));
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->tracking && GetCapture() == hwnd)
            Select(hwnd, *s, IndexAt(hwnd, *s, GET_Y_LPARAM(lParam)));
        return 0;
    case WM_LBUTTONUP:
        if (s->tracking) {
            s->tracking = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
            if (s->selected != s->selectedAtPress)
                NotifyIf(hwnd, LBN_SELCHANGE);
        }
        return 0;
    case WM_CAPTURECHANGED: s->tracking = false; return 0;
    case WM_LBUTTONDBLCLK:
        if (IndexAt(hwnd, *s, GET_Y_LPARAM(lParam)) >= 0)
            NotifyIf(hwnd, LBN_DBLCLK);
        return 0;
    case WM_KEYDOWN: OnKey(hwnd, *s, static_cast<UINT>(wParam)); return 0;
    case WM_CHAR: {
        // A typed letter selects the next item starting with it.
        char text[2] = {static_cast<char>(wParam), 0};
        if (static_cast<unsigned char>(text[0]) < 0x20 || !HasStrings(hwnd))
            return 0;
        int i = Find(*s, s->selected, text, false);
        if (i >= 0 && Select(hwnd, *s, i))
            NotifyIf(hwnd, LBN_SELCHANGE);
        return 0;
    }
    case LB_ADDSTRING: return Insert(hwnd, *s, -1, lParam, sorted);
    case LB_INSERTSTRING: return Insert(hwnd, *s, static_cast<int>(static_cast<intptr_t>(wParam)), lParam, false);
    case LB_DELETESTRING: {
        auto i = static_cast<int>(wParam);
        if (i < 0 || i >= Count(*s))
            return LB_ERR;
        s->items.erase(s->items.begin() + i);
        if (s->selected == i)
            s->selected = -1;
        else if (s->selected > i)
            --s->selected;
        s->caret = std::max(0, std::min(s->caret, Count(*s) - 1));
        s->top = std::max(0, std::min(s->top, Count(*s) - 1));
        InvalidateRect(hwnd, nullptr, TRUE);
        return Count(*s);
    }
    case LB_RESETCONTENT:
        s->items.clear();
        s->selected = -1;
        s->caret = s->top = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETCOUNT: return Count(*s);
    case LB_GETCURSEL: return s->selected;
    case LB_SETCURSEL: {
        auto i = static_cast<int>(static_cast<intptr_t>(wParam));
        Select(hwnd, *s, i);
        return (i < 0 || i >= Count(*s)) ? LB_ERR : i;
    }
    case LB_GETSEL: {
        auto i = static_cast<int>(wParam);
        if (i < 0 || i >= Count(*s))
            return LB_ERR;
        return i == s->selected ? 1 : 0;
    }
    case LB_GETSELCOUNT: return LB_ERR;
    case LB_GETTEXT: {
        auto i = static_cast<int>(wParam);
        auto* out = reinterpret_cast<char*>(lParam);
        if (i < 0 || i >= Count(*s) || out == nullptr)
            return LB_ERR;
        const Item& item = s->items[static_cast<size_t>(i)];
        if (!HasStrings(hwnd)) {
            std::memcpy(out, &item.data, sizeof item.data);
            return sizeof item.data;
        }
        std::memcpy(out, item.text.c_str(), item.text.size() + 1);
        return static_cast<LRESULT>(item.text.size());
    }
    case LB_GETTEXTLEN: {
        auto i = static_cast<int>(wParam);
        if (i < 0 || i >= Count(*s))
            return LB_ERR;
        return HasStrings(hwnd) ? static_cast<LRESULT>(s->items[static_cast<size_t>(i)].text.size())
                                : static_cast<LRESULT>(sizeof(LPARAM));
    }
    case LB_GETITEMDATA: {
        auto i = static_cast<int>(wParam);
        return (i < 0 || i >= Count(*s)) ? LB_ERR : s->items[static_cast<size_t>(i)].data;
    }
    case LB_SETITEMDATA: {
        auto i = static_cast<int>(wParam);
        if (i < 0 || i >= Count(*s))
            return LB_ERR;
        s->items[static_cast<size_t>(i)].data = lParam;
        return TRUE;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return Find(*s, static_cast<int>(static_cast<intptr_t>(wParam)), reinterpret_cast<LPCSTR>(lParam),
                    msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
        int i = Find(*s, static_cast<int>(static_cast<intptr_t>(wParam)), reinterpret_cast<LPCSTR>(lParam), false);
        if (i >= 0)
            Select(hwnd, *s, i);
        return i;
    }
    case LB_GETTOPINDEX: return s->top;
    case LB_SETTOPINDEX: {
        auto i = static_cast<int>(wParam);
        if (i < 0 || i >= std::max(1, Count(*s)))
            return LB_ERR;
        s->top = i;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case LB_GETCARETINDEX: return s->caret;
    case LB_SETCARETINDEX: {
        auto i = static_cast<int>(wParam);
        if (i < 0 || i >= Count(*s))
            return LB_ERR;
        s->caret = i;
        ScrollTo(hwnd, *s, i);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case LB_GETITEMHEIGHT: return s->itemHeight;
    case LB_SETITEMHEIGHT:
        if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255)
            return LB_ERR;
        s->itemHeight = LOWORD(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETITEMRECT: {
        auto i = static_cast<int>(wParam);
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (i < 0 || i >= Count(*s) || r == nullptr)
            return LB_ERR;
        RECT client;
        GetClientRect(hwnd, &client);
        *r = RECT{0, (i - s->top) * s->itemHeight, client.right, (i - s->top + 1) * s->itemHeight};
        return 1;
    }
    case LB_ITEMFROMPOINT: {
        int y = GET_Y_LPARAM(lParam);
        RECT client;
        GetClientRect(hwnd, &client);
        int i = s->top + (y < 0 ? 0 : y / std::max(1, s->itemHeight));
        bool outside = y < 0 || y >= client.bottom || i >= Count(*s);
        i = std::max(0, std::min(i, std::max(0, Count(*s) - 1)));
        return MAKELONG(static_cast<WORD>(i), outside ? 1 : 0);
    }
    default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace vl::platform::controls
