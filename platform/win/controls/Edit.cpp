// The EDIT class, single-line: typing, the caret and the selection by keys
// and mouse, the text limit, ES_NUMBER / ES_PASSWORD / ES_UPPERCASE /
// ES_LOWERCASE / ES_READONLY, and EN_ notifications to the parent. Text is
// UTF-8; the caret moves by whole characters.
#include "platform/win/controls/ControlUtil.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace vl::platform::controls {

namespace {

constexpr size_t kMaxLimit = 0x7FFFFFFE;
constexpr int kMargin = 2;

struct EditState {
    std::string text;
    size_t anchor = 0;  // the fixed end of the selection
    size_t caret = 0;   // the moving end
    size_t limit = 30000;
    int scroll = 0;     // pixels scrolled off to the left
    bool modified = false;
    bool focus = false;
    bool selecting = false;
    char password = 0;
    HFONT font = nullptr;
};

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }
size_t SelStart(const EditState& s) { return std::min(s.anchor, s.caret); }
size_t SelEnd(const EditState& s) { return std::max(s.anchor, s.caret); }

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t Prev(const std::string& t, size_t i)
{
    if (i == 0)
        return 0;
    --i;
    while (i > 0 && Continuation(t[i]))
        --i;
    return i;
}

size_t Next(const std::string& t, size_t i)
{
    if (i >= t.size())
        return t.size();
    ++i;
    while (i < t.size() && Continuation(t[i]))
        ++i;
    return i;
}

std::string Shown(const EditState& s)
{
    if (s.password == 0)
        return s.text;
    std::string out;
    for (size_t i = 0; i < s.text.size(); i = Next(s.text, i))
        out += s.password;
    return out;
}

// Index in the shown text of a byte index of the real text.
size_t ShownIndex(const EditState& s, size_t i)
{
    if (s.password == 0)
        return i;
    size_t n = 0;
    for (size_t k = 0; k < i && k < s.text.size(); k = Next(s.text, k))
        ++n;
    return n;
}

int WidthOf(HWND hwnd, const EditState& s, size_t index)
{
    std::string shown = Shown(s);
    size_t n = ShownIndex(s, index);
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOrDefault(s.font));
    SIZE size{0, 0};
    GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(n), &size);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return size.cx;
}

size_t IndexAt(HWND hwnd, const EditState& s, int x)
{
    int target = x - kMargin + s.scroll;
    size_t best = 0;
    for (size_t i = 0;; i = Next(s.text, i)) {
        int w = WidthOf(hwnd, s, i);
        if (w > target) {
            int prev = WidthOf(hwnd, s, best);
            return (target - prev < w - target) ? best : i;
        }
        best = i;
        if (i >= s.text.size())
            return s.text.size();
    }
}

void ShowCaret(HWND hwnd, EditState& s)
{
    RECT r;
    GetClientRect(hwnd, &r);
    int visible = std::max(1, static_cast<int>(r.right) - 2 * kMargin);
    int x = WidthOf(hwnd, s, s.caret);
    if (x < s.scroll)
        s.scroll = std::max(0, x - visible / 3);
    else if (x > s.scroll + visible)
        s.scroll = x - visible + visible / 3;
    if (!(StyleOf(hwnd) & ES_AUTOHSCROLL))
        s.scroll = 0;
}

void Redraw(HWND hwnd, EditState& s)
{
    ShowCaret(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void SyncText(HWND hwnd, const EditState& s)
{
    DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.text.c_str()));
}

// Puts `insert` in place of the selection; false when nothing changed.
bool Replace(HWND hwnd, EditState& s, std::string insert, bool notify)
{
    size_t a = SelStart(s);
    size_t b = SelEnd(s);
    size_t keep = s.text.size() - (b - a);
    size_t room = s.limit > keep ? s.limit - keep : 0;
    bool cut = false;
    if (insert.size() > room) {
        size_t n = room;
        while (n > 0 && n < insert.size() && Continuation(insert[n]))
            --n;
        insert.resize(n);
        cut = true;
    }
    if (insert.empty() && a == b) {
        if (cut && notify)
            Notify(hwnd, EN_MAXTEXT);
        return false;
    }
    s.text.replace(a, b - a, insert);
    s.caret = s.anchor = a + insert.size();
    s.modified = true;
    SyncText(hwnd, s);
    if (notify)
        Notify(hwnd, EN_UPDATE);
    Redraw(hwnd, s);
    if (notify)
        Notify(hwnd, EN_CHANGE);
    if (cut && notify)
        Notify(hwnd, EN_MAXTEXT);
    return true;
}

void MoveCaret(HWND hwnd, EditState& s, size_t to, bool extend)
{
    s.caret = std::min(to, s.text.size());
    if (!extend)
        s.anchor = s.caret;
    Redraw(hwnd, s);
}

void OnChar(HWND hwnd, EditState& s, char ch)
{
    DWORD style = StyleOf(hwnd);
    if (ch == '\b') {
        if (style & ES_READONLY)
            return;
        if (s.anchor == s.caret) {
            if (s.caret == 0)
                return;
            s.anchor = Prev(s.text, s.caret);
        }
        Replace(hwnd, s, "", true);
        return;
    }
    if (ch == 1) {  // Ctrl+A
        s.anchor = 0;
        MoveCaret(hwnd, s, s.text.size(), true);
        return;
    }
    if (static_cast<unsigned char>(ch) < 0x20 || (style & ES_READONLY))
        return;
    if ((style & ES_NUMBER) && !std::isdigit(static_cast<unsigned char>(ch))) {
        MessageBeep(0);
        return;
    }
    if (style & ES_UPPERCASE)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    else if (style & ES_LOWERCASE)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    Replace(hwnd, s, std::string(1, ch), true);
}

void OnKey(HWND hwnd, EditState& s, UINT vk)
{
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    switch (vk) {
    case VK_LEFT:
        if (!shift && s.anchor != s.caret)
            MoveCaret(hwnd, s, SelStart(s), false);
        else
            MoveCaret(hwnd, s, Prev(s.text, s.caret), shift);
        break;
    case VK_RIGHT:
        if (!shift && s.anchor != s.caret)
            MoveCaret(hwnd, s, SelEnd(s), false);
        else
            MoveCaret(hwnd, s, Next(s.text, s.caret), shift);
        break;
    case VK_HOME: MoveCaret(hwnd, s, 0, shift); break;
    case VK_END: MoveCaret(hwnd, s, s.text.size(), shift); break;
    case VK_DELETE:
        if (StyleOf(hwnd) & ES_READONLY)
            break;
        if (s.anchor == s.caret) {
            if (s.caret >= s.text.size())
                break;
            s.anchor = Next(s.text, s.caret);
        }
        Replace(hwnd, s, "", true);
        break;
    default: break;
    }
}

void Paint(HWND hwnd, HDC dc, EditState& s)
{
    RECT client;
    GetClientRect(hwnd, &client);
    DWORD style = StyleOf(hwnd);
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    UINT ctl = (!enabled || (style & ES_READONLY)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HBRUSH brush = ControlBrush(hwnd, dc, ctl);
    FillRect(dc, &client, brush);
    if (!enabled)
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    HGDIOBJ oldFont = SelectObject(dc, FontOrDefault(s.font));
    std::string shown = Shown(s);
    int x = kMargin - s.scroll;
    int y = 1;
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, x, y, shown.c_str(), static_cast<int>(shown.size()));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    bool showSelection = s.focus || (style & ES_NOHIDESEL);
    if (showSelection && s.anchor != s.caret) {
        size_t a = ShownIndex(s, SelStart(s));
        size_t b = ShownIndex(s, SelEnd(s));
        SIZE before{0, 0}, upTo{0, 0};
        GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(a), &before);
        GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(b), &upTo);
        RECT sel{x + before.cx, y, x + upTo.cx, y + tm.tmHeight};
        FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        TextOut(dc, sel.left, y, shown.c_str() + a, static_cast<int>(b - a));
    }
    if (s.focus) {
        SIZE at{0, 0};
        GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(ShownIndex(s, s.caret)), &at);
        RECT caret{x + at.cx, y, x + at.cx + 1, y + tm.tmHeight};
        FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
    SelectObject(dc, oldFont);
}

} // namespace

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    EditState* s = StateOf<EditState>(hwnd);
    switch (msg) {
    case WM_NCCREATE: {
        EditState* made = CreateState<EditState>(hwnd);
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        if (cs != nullptr && cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName))
            made->text = cs->lpszName;
        if (cs != nullptr && (cs->style & ES_PASSWORD))
            made->password = '*';
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_NCDESTROY:
        DestroyState<EditState>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    default: break;
    }
    if (s == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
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
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: {
        auto text = reinterpret_cast<LPCSTR>(lParam);
        s->text = text != nullptr ? text : "";
        s->anchor = s->caret = 0;
        s->scroll = 0;
        s->modified = false;
        LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
        Notify(hwnd, EN_UPDATE);
        Redraw(hwnd, *s);
        Notify(hwnd, EN_CHANGE);
        return r;
    }
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_CHAR: OnChar(hwnd, *s, static_cast<char>(wParam)); return 0;
    case WM_KEYDOWN: OnKey(hwnd, *s, static_cast<UINT>(wParam)); return 0;
    case WM_LBUTTONDOWN: {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        if (!IsWindow(hwnd))
            return 0;
        size_t at = IndexAt(hwnd, *s, GET_X_LPARAM(lParam));
        MoveCaret(hwnd, *s, at, (wParam & MK_SHIFT) != 0);
        s->selecting = true;
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->selecting && GetCapture() == hwnd)
            MoveCaret(hwnd, *s, IndexAt(hwnd, *s, GET_X_LPARAM(lParam)), true);
        return 0;
    case WM_LBUTTONUP:
        if (s->selecting) {
            s->selecting = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED: s->selecting = false; return 0;
    case WM_LBUTTONDBLCLK: {
        // Selects the word under the pointer.
        size_t at = IndexAt(hwnd, *s, GET_X_LPARAM(lParam));
        size_t a = at, b = at;
        auto word = [](char c) { return c != ' ' && c != '\t'; };
        while (a > 0 && word(s->text[a - 1]))
            --a;
        while (b < s->text.size() && word(s->text[b]))
            ++b;
        s->anchor = a;
        MoveCaret(hwnd, *s, b, true);
        return 0;
    }
    case WM_SETFOCUS:
        s->focus = true;
        Redraw(hwnd, *s);
        DialogFocusChanged(GetParent(hwnd), hwnd);
        Notify(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focus = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_CLEAR:
        if (!(StyleOf(hwnd) & ES_READONLY))
            Replace(hwnd, *s, "", true);
        return 0;
    case EM_GETSEL: {
        auto a = static_cast<DWORD>(SelStart(*s));
        auto b = static_cast<DWORD>(SelEnd(*s));
        if (wParam != 0)
            *reinterpret_cast<DWORD*>(wParam) = a;
        if (lParam != 0)
            *reinterpret_cast<DWORD*>(lParam) = b;
        return MAKELONG(static_cast<WORD>(std::min<DWORD>(a, 0xFFFF)), static_cast<WORD>(std::min<DWORD>(b, 0xFFFF)));
    }
    case EM_SETSEL: {
        auto start = static_cast<int>(static_cast<intptr_t>(wParam));
        auto end = static_cast<int>(lParam);
        size_t n = s->text.size();
        if (start < 0) {
            s->anchor = s->caret;
        } else {
            size_t b = end < 0 ? n : std::min(static_cast<size_t>(end), n);
            size_t a = std::min(static_cast<size_t>(start), n);
            while (a > 0 && a < n && Continuation(s->text[a]))
                --a;
            while (b > 0 && b < n && Continuation(s->text[b]))
                --b;
            s->anchor = a;
            s->caret = b;
        }
        Redraw(hwnd, *s);
        return 0;
    }
    case EM_REPLACESEL: {
        auto text = reinterpret_cast<LPCSTR>(lParam);
        // Programs may replace text of read-only edits; only typing is refused.
        Replace(hwnd, *s, text != nullptr ? text : "", true);
        return 0;
    }
    case EM_LIMITTEXT:
        s->limit = wParam == 0 ? kMaxLimit : std::min<size_t>(wParam, kMaxLimit);
        return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(s->limit);
    case EM_GETLINE: {
        auto* buffer = reinterpret_cast<char*>(lParam);
        if (buffer == nullptr || wParam != 0)
            return 0;
        WORD size = 0;
        std::memcpy(&size, buffer, sizeof size);
        size_t n = std::min<size_t>(size, s->text.size());
        std::memcpy(buffer, s->text.data(), n);
        return static_cast<LRESULT>(n);
    }
    case EM_LINELENGTH: return static_cast<LRESULT>(s->text.size());
    case EM_LINEFROMCHAR: return 0;
    case EM_LINEINDEX: return (wParam == 0 || static_cast<intptr_t>(wParam) == -1) ? 0 : -1;
    case EM_GETLINECOUNT: return 1;
    case EM_GETMODIFY: return s->modified ? TRUE : FALSE;
    case EM_SETMODIFY: s->modified = wParam != 0; return 0;
    case EM_SETREADONLY: {
        DWORD style = StyleOf(hwnd);
        SetWindowLong(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case EM_SETPASSWORDCHAR:
        s->password = static_cast<char>(wParam);
        Redraw(hwnd, *s);
        return 0;
    case EM_GETPASSWORDCHAR: return static_cast<unsigned char>(s->password);
    default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace vl::platform::controls
