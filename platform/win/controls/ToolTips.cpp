// Tool tips: a small popup that names the tool under the mouse. The control
// watches mouse messages of the tools' windows, relayed by their owners
// (TTM_RELAYEVENT) or caught by subclassing (TTF_SUBCLASS). When the pointer
// rests on a tool for the initial delay the tip shows the tool's text (asked
// of the tool's window with TTN_NEEDTEXT for LPSTR_TEXTCALLBACK); it goes
// after the auto-pop delay, when the pointer leaves the tool or on a click.
// Moving on to another tool while a tip shows brings the next one after the
// short reshow delay. All delays run on the layer clock.
#include "platform/win/controls/CommonControlsInternal.h"

#include "platform/win/Resources.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vl::platform::controls {

namespace {

// Keeps a list of tools and decides from mouse messages and timers when one popup window shows,
// moves on or hides. A mouse message arrives as TTM_RELAYEVENT, from the owner or from
// ToolWindowProc; Relay finds the tool with ToolAt, and PointerOver starts the show timer or hides
// the tip. When that timer fires, Show fetches the text with TextOf, sizes and places the window
// and starts the pop and leave timers. The state refers to tools by their index in the vector,
// with -1 for none, so RemoveTool has to shift these indexes. TextOf can run code of the owner,
// after which indexes must be checked again.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
constexpr UINT_PTR kLeaveTimer = 3;
// While a tip is up the pointer is polled at this interval, because no move is relayed once it has
// left the tools' windows.
constexpr UINT kLeaveCheckMs = 100;
constexpr int kPadX = 4;
constexpr int kPadY = 2;
// Both properties are set on the tool's window, not on the tip, since ToolWindowProc is given no
// more than that window to start from.
constexpr char kSubclassTipProp[] = "VlToolTipOfTool";
constexpr char kSubclassProcProp[] = "VlToolTipToolProc";

// A tool is identified by the pair hwnd and id. Its text has one of three forms: asked for on
// demand (callback), a string resource (resourceId) or the stored text. StoreText resets all three
// before it sets one.
struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    HINSTANCE hinst = nullptr;
    bool callback = false;
    UINT resourceId = 0;  // with hinst, when the text is a string resource
    std::string text;
    LPARAM lParam = 0;
};

// The four indexes point into tools. At most one of pending and shown is set: Show clears pending,
// and PointerOver hides a shown tip before it starts a new wait.
struct ToolTipState {
    std::vector<Tool> tools;
    bool active = true;
    // The three delays are replaced at WM_NCCREATE by values derived from the double-click time.
    UINT initial = 500;
    UINT autopop = 5000;
    UINT reshow = 100;
    // Zero or less means no limit and no wrapping.
    int maxWidth = -1;
    int pending = -1;   // tool whose show timer runs
    int shown = -1;     // tool whose tip is up
    int hovered = -1;   // tool under the pointer at the last relayed move
    int suppressed = -1;  // tool whose tip went with a click or time; none until the pointer leaves it
    std::string text;   // the text shown
    HFONT font = nullptr;
};

bool SameTool(const Tool& t, HWND hwnd, UINT_PTR id) { return t.hwnd == hwnd && t.id == id; }

// Returns the first match or -1. TTM_ADDTOOL replaces an entry with the same pair, so there is at
// most one match.
int FindTool(const ToolTipState& s, HWND hwnd, UINT_PTR id)
{
    for (size_t i = 0; i < s.tools.size(); ++i)
        if (SameTool(s.tools[i], hwnd, id))
            return static_cast<int>(i);
    return -1;
}

// Copies a plain string, so the caller may free its own. A null text leaves all three forms empty,
// and Show then puts up no tip.
void StoreText(Tool& t, HINSTANCE hinst, LPCSTR text)
{
    t.callback = false;
    t.resourceId = 0;
    t.text.clear();
    t.hinst = hinst;
    // The callback value is a marker and not an address, so it has to be ruled out before the text
    // is read as a string.
    if (text == LPSTR_TEXTCALLBACK) {
        t.callback = true;
    } else if (text != nullptr && IS_INTRESOURCE(text)) {
        t.resourceId = static_cast<UINT>(reinterpret_cast<uintptr_t>(text));
    } else if (text != nullptr) {
        t.text = text;
    }
}

// Fills the caller's struct for TTM_GETTOOLINFO and TTM_HITTEST, and leaves cbSize as it was.
void FillInfo(const Tool& t, TOOLINFO* ti)
{
    ti->uFlags = t.flags;
    ti->hwnd = t.hwnd;
    ti->uId = t.id;
    ti->rect = t.rect;
    ti->hinst = t.hinst;
    ti->lParam = t.lParam;
    if (t.callback)
        ti->lpszText = LPSTR_TEXTCALLBACK;
    else if (t.resourceId != 0)
        ti->lpszText = const_cast<LPSTR>(MAKEINTRESOURCE(t.resourceId));
    // A stored text cannot be lent out safely; the caller's pointer stays.
}

// The window whose mouse messages belong to a tool.
HWND ToolWindow(const Tool& t) { return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd; }

// The tool under a screen point, or -1.
int ToolAt(HWND tip, const ToolTipState& s, POINT screen)
{
    // Asking for the window at the point means that a tool covered by another window is not found.
    // The tip itself counts as no tool.
    HWND under = WindowFromPoint(screen);
    if (under == nullptr || under == tip)
        return -1;
    for (size_t i = 0; i < s.tools.size(); ++i) {
        const Tool& t = s.tools[i];
        // Such a tool is a whole window and matches by its handle alone; its rect is not looked
        // at.
        if (t.flags & TTF_IDISHWND) {
            if (under == reinterpret_cast<HWND>(t.id))
                return static_cast<int>(i);
            continue;
        }
        if (under != t.hwnd)
            continue;
        // The rect is in client coordinates of the tool's window, so the point is converted for
        // each candidate. PtInRect leaves out the right and bottom edges: with a rect from 0 to
        // 50, x = 49 hits and x = 50 does not. Where rects overlap, the tool added first wins.
        POINT c = screen;
        ScreenToClient(t.hwnd, &c);
        if (PtInRect(&t.rect, c))
            return static_cast<int>(i);
    }
    return -1;
}

// The text of a tool as it is to be shown now.
std::string TextOf(HWND tip, ToolTipState& s, int index)
{
    Tool& t = s.tools[static_cast<size_t>(index)];
    if (t.resourceId != 0) {
        // A resource string is cut at 511 characters. A failed load gives an empty text, and so no
        // tip.
        char buf[512] = {};
        int n = LoadString(t.hinst, t.resourceId, buf, sizeof buf);
        return std::string(buf, static_cast<size_t>(std::max(n, 0)));
    }
    if (!t.callback)
        return t.text;
    TOOLTIPTEXT ttt{};
    ttt.hdr.hwndFrom = tip;
    ttt.hdr.idFrom = t.id;
    ttt.hdr.code = TTN_NEEDTEXT;
    ttt.uFlags = t.flags;
    ttt.lParam = t.lParam;
    // Pointing at szText beforehand lets an owner simply fill that buffer. It also shows
    // afterwards whether the pointer was changed.
    ttt.lpszText = ttt.szText;
    // The handle is copied because the owner may add or remove tools during the message, which can
    // leave the reference t dangling. From SendMessage on, t is not used.
    HWND owner = t.hwnd;
    if (owner == nullptr || !IsWindow(owner))
        return {};
    SendMessage(owner, WM_NOTIFY, static_cast<WPARAM>(ttt.hdr.idFrom), reinterpret_cast<LPARAM>(&ttt));
    // The owner answers with a string resource, its own text or szText.
    std::string text;
    if (ttt.hinst != nullptr && ttt.lpszText != nullptr && IS_INTRESOURCE(ttt.lpszText)) {
        char buf[512] = {};
        int n = LoadString(ttt.hinst, static_cast<UINT>(reinterpret_cast<uintptr_t>(ttt.lpszText)), buf, sizeof buf);
        text.assign(buf, static_cast<size_t>(std::max(n, 0)));
    } else if (ttt.lpszText == ttt.szText) {
        // The length is bounded, since an owner may fill szText to the last byte without a
        // terminating zero.
        text.assign(ttt.szText, strnlen(ttt.szText, sizeof ttt.szText));
    } else if (ttt.lpszText != nullptr && ttt.lpszText != LPSTR_TEXTCALLBACK && !IS_INTRESOURCE(ttt.lpszText)) {
        text = ttt.lpszText;
    }
    // The tool list may have changed while the owner ran.
    if ((ttt.uFlags & TTF_DI_SETITEM) && index < static_cast<int>(s.tools.size()) &&
        SameTool(s.tools[static_cast<size_t>(index)], owner, ttt.hdr.idFrom)) {
        // With TTF_DI_SETITEM the answer is kept as stored text, and the owner is not asked again
        // for this tool.
        s.tools[static_cast<size_t>(index)].callback = false;
        s.tools[static_cast<size_t>(index)].text = text;
    }
    return text;
}

HFONT TipFont(const ToolTipState& s) { return FontOrDefault(s.font); }

void Paint(HWND tip, HDC dc)
{
    // The state is not tested for null, as ToolTipProc gets to WM_PAINT only when there is one.
    ToolTipState* s = StateOf<ToolTipState>(tip);
    RECT r{};
    GetClientRect(tip, &r);
    Fill(dc, r, COLOR_INFOBK);
    Frame(dc, r, COLOR_WINDOWFRAME);
    HGDIOBJ old = SelectObject(dc, TipFont(*s));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    // The padding is the one Show adds to the measured text, so what remains is the measured size.
    // The two must change together.
    RECT t{r.left + kPadX, r.top + kPadY, r.right - kPadX, r.bottom - kPadY};
    UINT format = DT_LEFT | DT_EXPANDTABS;
    if (GetWindowLong(tip, GWL_STYLE) & TTS_NOPREFIX)
        format |= DT_NOPREFIX;
    if (s->maxWidth > 0)
        format |= DT_WORDBREAK;
    DrawText(dc, s->text.c_str(), static_cast<int>(s->text.size()), &t, format);
    SelectObject(dc, old);
}

// Can also be called when no tip is up. It clears shown, so a caller that still needs that index
// must copy it first. The show timer and suppressed are left to the caller.
void Hide(HWND tip, ToolTipState* s)
{
    KillTimer(tip, kPopTimer);
    KillTimer(tip, kLeaveTimer);
    s->shown = -1;
    if (IsWindowVisible(tip))
        SetWindowPos(tip, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CancelPending(HWND tip, ToolTipState* s)
{
    KillTimer(tip, kShowTimer);
    s->pending = -1;
}

// The tips of inactive windows stay hidden unless TTS_ALWAYSTIP.
bool MayShow(HWND tip, const Tool& t)
{
    if (GetWindowLong(tip, GWL_STYLE) & TTS_ALWAYSTIP)
        return true;
    // GetActiveWindow knows only the windows of the calling thread, so a tool in another thread's
    // window gets no tip without TTS_ALWAYSTIP. For tools that are windows themselves, t.hwnd is
    // still the one tested.
    HWND top = GetAncestor(t.hwnd, GA_ROOT);
    return top != nullptr && top == GetActiveWindow();
}

// Puts up the tip of a tool, or refreshes it when it is already up, as TTM_UPDATE and
// TTM_UPDATETIPTEXT do. It returns without any change if the index is out of range, the control is
// inactive or the text is empty.
void Show(HWND tip, ToolTipState* s, int index)
{
    if (index < 0 || index >= static_cast<int>(s->tools.size()) || !s->active)
        return;
    if (!MayShow(tip, s->tools[static_cast<size_t>(index)]))
        return;
    std::string text = TextOf(tip, *s, index);
    // The owner may have destroyed the tip or removed tools while it was asked. IsWindow has to
    // come first, because the state goes with the window and s must not be read after that.
    if (!IsWindow(tip) || index >= static_cast<int>(s->tools.size()) || text.empty())
        return;
    s->text = text;
    SetWindowText(tip, text.c_str());
    // Size the tip to the text.
    HDC dc = GetDC(tip);
    // Without a width limit the text gets 4096 pixels to start from, and DT_CALCRECT shrinks the
    // rectangle to what the text takes.
    RECT m{0, 0, s->maxWidth > 0 ? s->maxWidth : 4096, 0};
    if (dc != nullptr) {
        HGDIOBJ old = SelectObject(dc, TipFont(*s));
        DrawText(dc, text.c_str(), static_cast<int>(text.size()), &m,
                 DT_CALCRECT | DT_EXPANDTABS | (s->maxWidth > 0 ? DT_WORDBREAK : 0u));
        SelectObject(dc, old);
        ReleaseDC(tip, dc);
    }
    // A text measured at 90 by 13 gives a window of 98 by 17.
    int w = (m.right - m.left) + 2 * kPadX;
    int h = (m.bottom - m.top) + 2 * kPadY;
    // Below the pointer, or centred under the tool with TTF_CENTERTIP.
    const Tool& t = s->tools[static_cast<size_t>(index)];
    POINT at{};
    GetCursorPos(&at);
    // Keeps the tip clear of the arrow of the pointer.
    at.y += 20;
    if (t.flags & TTF_CENTERTIP) {
        RECT tr{};
        if (t.flags & TTF_IDISHWND) {
            GetWindowRect(reinterpret_cast<HWND>(t.id), &tr);
        } else {
            tr = t.rect;
            // A rect is mapped as two points, from the client area of the tool's window to the
            // screen.
            MapWindowPoints(t.hwnd, nullptr, reinterpret_cast<POINT*>(&tr), 2);
        }
        // For a tool from 100 to 200 and a tip 60 wide, x is (300 - 60) / 2 = 120, so the tip
        // spans 120 to 180.
        at = POINT{(tr.left + tr.right - w) / 2, tr.bottom + 2};
    }
    int sw = GetSystemMetrics(SM_CXSCREEN);
    int sh = GetSystemMetrics(SM_CYSCREEN);
    // The inner max keeps the upper bound from going below 0 for a tip wider than the screen,
    // since std::clamp needs ordered bounds.
    at.x = std::clamp<int>(at.x, 0, std::max(0, sw - w));
    // A tip that would pass the bottom edge goes above the pointer. With the pointer at 750, a
    // screen 768 high and h = 17, y starts at 770 and becomes 770 - 17 - 24 = 729, so the tip ends
    // 4 pixels above the pointer.
    if (at.y + h > sh)
        at.y = std::max(0, at.y - h - 24);
    s->shown = index;
    s->pending = -1;
    SetWindowPos(tip, HWND_TOPMOST, at.x, at.y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Needed when a refresh leaves the size and place unchanged, as the new text would otherwise
    // not be drawn.
    InvalidateRect(tip, nullptr, TRUE);
    UpdateWindow(tip);
    // SetTimer with an id in use restarts that timer, so a refreshed tip stays up for the full
    // time again.
    SetTimer(tip, kPopTimer, s->autopop, nullptr);
    SetTimer(tip, kLeaveTimer, kLeaveCheckMs, nullptr);
}

// The pointer is over `index` (or no tool, -1) at a relayed move.
void PointerOver(HWND tip, ToolTipState* s, int index)
{
    s->hovered = index;
    // Any other tool, or none, ends the suppression, so coming back to the tool can show its tip
    // again.
    if (index != s->suppressed)
        s->suppressed = -1;
    if (!s->active)
        return;
    // Moves within the shown tool change nothing and do not prolong the tip.
    if (index == s->shown && index >= 0)
        return;
    // Noted before Hide clears shown, because it picks the delay below: moving from a shown tool
    // to its neighbour waits for reshow, otherwise for initial.
    bool wasShown = s->shown >= 0;
    if (wasShown)
        Hide(tip, s);
    if (index < 0 || index == s->suppressed) {
        CancelPending(tip, s);
        return;
    }
    // The wait is counted from entering the tool. Further moves inside it do not start it over.
    if (index == s->pending)
        return;
    s->pending = index;
    // A wait that runs for another tool is replaced, as both use the same timer id.
    SetTimer(tip, kShowTimer, wasShown ? s->reshow : s->initial, nullptr);
}

void Relay(HWND tip, ToolTipState* s, const MSG& msg)
{
    switch (msg.message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        break;
    default: return;
    }
    // The point is relative to the window that got the message, while ToolAt expects screen
    // coordinates.
    POINT screen = PointOf(msg.lParam);
    ClientToScreen(msg.hwnd, &screen);
    int index = ToolAt(tip, *s, screen);
    if (msg.message != WM_MOUSEMOVE) {
        // A click takes the tip away until the pointer leaves the tool.
        CancelPending(tip, s);
        Hide(tip, s);
        // Outside the tools index is -1, and nothing is suppressed. Releasing a button is treated
        // just like pressing it.
        s->suppressed = index;
        s->hovered = index;
        return;
    }
    PointerOver(tip, s, index);
}

// Keeps an index on the same tool after an erase. With removed = 2, index 2 becomes -1, 4 becomes
// 3, and 1 and -1 stay.
void ShiftIndex(int& index, int removed)
{
    if (index == removed)
        index = -1;
    else if (index > removed)
        --index;
}

// Several tools can share one window, so its procedure is put back only when the last of them has
// gone.
bool WindowStillUsed(const ToolTipState& s, HWND window)
{
    for (const Tool& t : s.tools)
        if ((t.flags & TTF_SUBCLASS) && ToolWindow(t) == window)
            return true;
    return false;
}

LRESULT ToolWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

void Subclass(HWND tip, HWND window)
{
    if (window == nullptr || !IsWindow(window))
        return;
    // The window already runs ToolWindowProc, so just the tip is exchanged. Saving the current
    // procedure again would make ToolWindowProc call itself without end.
    if (reinterpret_cast<WNDPROC>(GetWindowLong(window, GWL_WNDPROC)) == ToolWindowProc) {
        SetProp(window, kSubclassTipProp, tip);
        return;
    }
    // Both properties are stored before the procedure is switched, since ToolWindowProc relies on
    // them from its first message.
    SetProp(window, kSubclassTipProp, tip);
    SetProp(window, kSubclassProcProp, reinterpret_cast<HANDLE>(GetWindowLong(window, GWL_WNDPROC)));
    SetWindowLong(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(ToolWindowProc));
}

void Unsubclass(HWND window)
{
    if (window == nullptr || !IsWindow(window))
        return;
    auto old = reinterpret_cast<WNDPROC>(GetProp(window, kSubclassProcProp));
    if (old != nullptr && reinterpret_cast<WNDPROC>(GetWindowLong(window, GWL_WNDPROC)) == ToolWindowProc)
        SetWindowLong(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemoveProp(window, kSubclassTipProp);
    RemoveProp(window, kSubclassProcProp);
}

// The procedure put in front of the windows of TTF_SUBCLASS tools: their
// mouse messages reach the tip before the window.
LRESULT ToolWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Both are read before the relay, because that call may end in Unsubclass, which removes the
    // properties. The message can then still be passed on to old.
    auto tip = static_cast<HWND>(GetProp(hwnd, kSubclassTipProp));
    auto old = reinterpret_cast<WNDPROC>(GetProp(hwnd, kSubclassProcProp));
    if (old == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    if (tip != nullptr && IsWindow(tip) && msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) {
        MSG m{hwnd, msg, wParam, lParam, 0, {}};
        SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    }
    // The properties are removed with the window's last message, which still goes on to the old
    // procedure.
    if (msg == WM_NCDESTROY)
        Unsubclass(hwnd);
    return CallWindowProc(old, hwnd, msg, wParam, lParam);
}

void RemoveTool(HWND tip, ToolTipState* s, int index)
{
    // Takes the -1 of a failed FindTool, so callers need not test for it.
    if (index < 0 || index >= static_cast<int>(s->tools.size()))
        return;
    // Hiding and cancelling come before the erase, while the indexes still name the right tools.
    if (s->shown == index)
        Hide(tip, s);
    if (s->pending == index)
        CancelPending(tip, s);
    // A copy, because flags and window are needed after the entry is erased. The search for other
    // users of the window must not find the removed tool itself.
    Tool gone = s->tools[static_cast<size_t>(index)];
    s->tools.erase(s->tools.begin() + index);
    ShiftIndex(s->shown, index);
    ShiftIndex(s->pending, index);
    ShiftIndex(s->hovered, index);
    ShiftIndex(s->suppressed, index);
    if ((gone.flags & TTF_SUBCLASS) && !WindowStillUsed(*s, ToolWindow(gone)))
        Unsubclass(ToolWindow(gone));
}

void SetDelay(ToolTipState* s, WPARAM which, int value)
{
    // A negative value asks for the default. With a double-click time of 500 ms, TTDT_AUTOMATIC
    // gives 500 for initial, 5000 for autopop and 100 for reshow.
    UINT base = value < 0 ? GetDoubleClickTime() : static_cast<UINT>(value);
    switch (which) {
    case TTDT_AUTOMATIC:
        s->initial = base;
        s->autopop = base * 10;
        s->reshow = base / 5;
        break;
    case TTDT_INITIAL: s->initial = base; break;
    case TTDT_AUTOPOP: s->autopop = value < 0 ? GetDoubleClickTime() * 10 : base; break;
    case TTDT_RESHOW: s->reshow = value < 0 ? GetDoubleClickTime() / 5 : base; break;
    default: break;
    }
}

} // namespace

// Creation and destruction are handled in a first switch, because the second one needs the state,
// which exists only between them.
LRESULT ToolTipProc(HWND tip, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCCREATE: {
        ToolTipState* s = CreateState<ToolTipState>(tip);
        SetDelay(s, TTDT_AUTOMATIC, -1);
        // A tip is a bare popup: no caption, no frame of the window manager.
        auto style = static_cast<DWORD>(GetWindowLong(tip, GWL_STYLE));
        SetWindowLong(tip, GWL_STYLE, static_cast<LONG_PTR>((style & ~(WS_CAPTION | WS_THICKFRAME | WS_BORDER |
                                                                       WS_CHILD | WS_VISIBLE)) | WS_POPUP));
        return DefWindowProc(tip, msg, wParam, lParam);
    }
    case WM_NCDESTROY:
        if (ToolTipState* s = StateOf<ToolTipState>(tip)) {
            // Another tip may have taken over a window since. Its property then names that tip,
            // and the window is left alone.
            for (const Tool& t : s->tools)
                if ((t.flags & TTF_SUBCLASS) && static_cast<HWND>(GetProp(ToolWindow(t), kSubclassTipProp)) == tip)
                    Unsubclass(ToolWindow(t));
        }
        DestroyState<ToolTipState>(tip);
        return DefWindowProc(tip, msg, wParam, lParam);
    default: break;
    }
    ToolTipState* s = StateOf<ToolTipState>(tip);
    // Windows get messages before WM_NCCREATE, when there is no state yet.
    if (s == nullptr)
        return DefWindowProc(tip, msg, wParam, lParam);
    switch (msg) {
    // A click on the tip must not activate it, as MayShow depends on which window is active.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(tip, &ps);
        if (dc != nullptr)
            Paint(tip, dc);
        EndPaint(tip, &ps);
        return 0;
    }
    case WM_SETFONT:
        // The handle is borrowed and not deleted here. A tip that is up is not measured again
        // until the next Show.
        s->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
        // The pointer reached the tip itself: it steps aside.
        CancelPending(tip, s);
        Hide(tip, s);
        // Without this the next move over the tool would bring the tip back under the pointer, to
        // be hidden again at once.
        s->suppressed = s->hovered;
        return 0;
    case WM_TIMER:
        switch (wParam) {
        case kShowTimer: {
            // Timers repeat, and this one is meant to fire once per wait.
            KillTimer(tip, kShowTimer);
            int index = s->pending;
            s->pending = -1;
            // Shown only while the pointer still rests on the tool.
            POINT pt{};
            GetCursorPos(&pt);
            if (index >= 0 && ToolAt(tip, *s, pt) == index)
                Show(tip, s, index);
            return 0;
        }
        case kPopTimer:
            // The index is taken before Hide clears it, so the tip does not return until the
            // pointer has left the tool.
            s->suppressed = s->shown;
            Hide(tip, s);
            return 0;
        case kLeaveTimer: {
            if (s->shown < 0) {
                KillTimer(tip, kLeaveTimer);
                return 0;
            }
            POINT pt{};
            GetCursorPos(&pt);
            if (ToolAt(tip, *s, pt) != s->shown) {
                // Nothing is suppressed here: when the pointer comes back, the tool waits for the
                // initial delay as if new.
                s->hovered = -1;
                Hide(tip, s);
            }
            return 0;
        }
        default: break;
        }
        break;
    case TTM_ACTIVATE:
        // Activating shows nothing by itself; the next relayed move starts the wait.
        s->active = wParam != 0;
        if (!s->active) {
            CancelPending(tip, s);
            Hide(tip, s);
        }
        return 0;
    case TTM_SETDELAYTIME:
        // The low word is read as signed, so 0xFFFF becomes -1 and selects the default. The
        // longest delay is 32767 ms.
        SetDelay(s, wParam, static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))));
        return 0;
    case TTM_GETDELAYTIME:
        switch (wParam) {
        case TTDT_RESHOW: return s->reshow;
        case TTDT_AUTOPOP: return s->autopop;
        default: return s->initial;
        }
    case TTM_ADDTOOL: {
        const auto* ti = reinterpret_cast<const TOOLINFO*>(lParam);
        if (ti == nullptr)
            return FALSE;
        Tool t;
        t.flags = ti->uFlags;
        t.hwnd = ti->hwnd;
        t.id = ti->uId;
        t.rect = ti->rect;
        t.lParam = ti->lParam;
        StoreText(t, ti->hinst, ti->lpszText);
        // A known tool is overwritten in place, which keeps the indexes of the others valid.
        int existing = FindTool(*s, t.hwnd, t.id);
        if (existing >= 0)
            s->tools[static_cast<size_t>(existing)] = t;
        else
            s->tools.push_back(t);
        if (t.flags & TTF_SUBCLASS)
            Subclass(tip, ToolWindow(t));
        return TRUE;
    }
    case TTM_DELTOOL: {
        const auto* ti = reinterpret_cast<const TOOLINFO*>(lParam);
        if (ti != nullptr)
            RemoveTool(tip, s, FindTool(*s, ti->hwnd, ti->uId));
        return 0;
    }
    case TTM_NEWTOOLRECT: {
        const auto* ti = reinterpret_cast<const TOOLINFO*>(lParam);
        int index = ti != nullptr ? FindTool(*s, ti->hwnd, ti->uId) : -1;
        // The pointer is not tested against the new rect here; a tip that is up follows at the
        // next tick of the leave timer.
        if (index >= 0)
            s->tools[static_cast<size_t>(index)].rect = ti->rect;
        return 0;
    }
    case TTM_RELAYEVENT: {
        const auto* m = reinterpret_cast<const MSG*>(lParam);
        if (m != nullptr && m->hwnd != nullptr && IsWindow(m->hwnd))
            Relay(tip, s, *m);
        return 0;
    }
    case TTM_GETTOOLINFO: {
        auto* ti = reinterpret_cast<TOOLINFO*>(lParam);
        int index = ti != nullptr ? FindTool(*s, ti->hwnd, ti->uId) : -1;
        if (index < 0)
            return FALSE;
        FillInfo(s->tools[static_cast<size_t>(index)], ti);
        return TRUE;
    }
    case TTM_SETTOOLINFO: {
        const auto* ti = reinterpret_cast<const TOOLINFO*>(lParam);
        int index = ti != nullptr ? FindTool(*s, ti->hwnd, ti->uId) : -1;
        if (index < 0)
            return 0;
        // The pair hwnd and id is the key of the search and stays as it is. A tip that is up keeps
        // its old text until the next Show.
        Tool& t = s->tools[static_cast<size_t>(index)];
        t.flags = ti->uFlags;
        t.rect = ti->rect;
        t.lParam = ti->lParam;
        StoreText(t, ti->hinst, ti->lpszText);
        return 0;
    }
    case TTM_HITTEST: {
        auto* hit = reinterpret_cast<TTHITTESTINFO*>(lParam);
        if (hit == nullptr || hit->hwnd == nullptr || !IsWindow(hit->hwnd))
            return FALSE;
        for (const Tool& t : s->tools) {
            // The point is taken in client coordinates of the given window. Unlike ToolAt, this
            // does not check whether another window covers it, and a tool that is a window matches
            // without regard to the point.
            bool match = (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) == hit->hwnd
                                                  : t.hwnd == hit->hwnd && PtInRect(&t.rect, hit->pt);
            if (match) {
                FillInfo(t, &hit->ti);
                return TRUE;
            }
        }
        return FALSE;
    }
    case TTM_UPDATETIPTEXT: {
        const auto* ti = reinterpret_cast<const TOOLINFO*>(lParam);
        int index = ti != nullptr ? FindTool(*s, ti->hwnd, ti->uId) : -1;
        if (index < 0)
            return 0;
        StoreText(s->tools[static_cast<size_t>(index)], ti->hinst, ti->lpszText);
        // The new text may need another size, so the tip goes through Show again. A tool that is
        // not shown just keeps the text for later.
        if (s->shown == index)
            Show(tip, s, index);
        return 0;
    }
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(s->tools.size());
    case TTM_SETMAXTIPWIDTH: {
        int old = s->maxWidth;
        // Affects the measuring in the next Show; the previous limit is returned.
        s->maxWidth = static_cast<int>(lParam);
        return old;
    }
    // Unlike the pop timer this suppresses nothing, so the next move over the same tool starts a
    // new wait.
    case TTM_POP:
        CancelPending(tip, s);
        Hide(tip, s);
        return 0;
    case TTM_UPDATE:
        // Asks for a callback text again, which lets an owner refresh a tip whose text has
        // changed.
        if (s->shown >= 0)
            Show(tip, s, s->shown);
        return 0;
    default: break;
    }
    return DefWindowProc(tip, msg, wParam, lParam);
}

} // namespace vl::platform::controls
