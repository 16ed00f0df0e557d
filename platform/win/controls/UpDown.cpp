// The up-down control (spin buttons): two arrow buttons that step a
// position within a range, optionally shown in a buddy window's text. A step
// first asks the parent with WM_NOTIFY UDN_DELTAPOS (a non-zero answer
// refuses it), then moves the position (wrapping with UDS_WRAP, else held at
// the ends), writes the buddy (UDS_SETBUDDYINT) and sends the parent
// WM_VSCROLL (WM_HSCROLL with UDS_HORZ) SB_THUMBPOSITION with the position,
// refused or not; letting go of the button sends SB_ENDSCROLL. A held button
// repeats on the layer clock.
#include "platform/win/controls/CommonControlsInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace vl::platform::controls {

namespace {

constexpr UINT kFirstRepeatMs = 500;
constexpr UINT kNextRepeatMs = 100;
constexpr char kBuddyProp[] = "VlUpDownOfBuddy";
constexpr char kBuddyProcProp[] = "VlUpDownBuddyProc";

struct UpDownState {
    int min = 100;  // the documented defaults: the up arrow goes towards `max`
    int max = 0;
    int pos = 0;
    HWND buddy = nullptr;
    int pressed = 0;  // +1 up / right button held, -1 down / left, 0 none
    bool over = false;
    bool repeated = false;
    bool keyHeld = false;
    bool autoBuddyPending = false;  // UDS_AUTOBUDDY before the control has a place in the z-order
};

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }

// The button (+1 for up or right, -1 for down or left) under a client point.
int ButtonAt(HWND hwnd, POINT pt)
{
    RECT r{};
    GetClientRect(hwnd, &r);
    if (!PtInRect(&r, pt))
        return 0;
    if (StyleOf(hwnd) & UDS_HORZ)
        return pt.x >= r.right / 2 ? 1 : -1;
    return pt.y < r.bottom / 2 ? 1 : -1;
}

bool ReadBuddy(HWND hwnd, UpDownState* s);

void Paint(HWND hwnd, HDC dc)
{
    UpDownState* s = StateOf<UpDownState>(hwnd);
    // The arrows go by the number the buddy shows, whoever wrote it.
    ReadBuddy(hwnd, s);
    RECT r{};
    GetClientRect(hwnd, &r);
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    bool upOn = enabled && s->pos != s->max;
    bool downOn = enabled && s->pos != s->min;
    if (StyleOf(hwnd) & UDS_WRAP)
        upOn = downOn = enabled;
    if (StyleOf(hwnd) & UDS_HORZ) {
        int mid = r.right / 2;
        DrawArrowButton(dc, RECT{0, 0, mid, r.bottom}, ArrowGlyph::Left, s->pressed < 0 && s->over, downOn);
        DrawArrowButton(dc, RECT{mid, 0, r.right, r.bottom}, ArrowGlyph::Right, s->pressed > 0 && s->over, upOn);
    } else {
        int mid = r.bottom / 2;
        DrawArrowButton(dc, RECT{0, 0, r.right, mid}, ArrowGlyph::Up, s->pressed > 0 && s->over, upOn);
        DrawArrowButton(dc, RECT{0, mid, r.right, r.bottom}, ArrowGlyph::Down, s->pressed < 0 && s->over, downOn);
    }
}

void Redraw(HWND hwnd)
{
    if (!IsWindowVisible(hwnd))
        return;
    HDC dc = GetDC(hwnd);
    if (dc == nullptr)
        return;
    Paint(hwnd, dc);
    ReleaseDC(hwnd, dc);
}

std::string Format(const UpDownState& s, bool thousands)
{
    std::string digits = std::to_string(s.pos < 0 ? -static_cast<int64_t>(s.pos) : s.pos);
    std::string out = s.pos < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator before every group of three counted from the right.
        if (thousands && i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

void WriteBuddy(HWND hwnd, UpDownState* s)
{
    if (s->buddy == nullptr || !IsWindow(s->buddy) || !(StyleOf(hwnd) & UDS_SETBUDDYINT))
        return;
    SetWindowText(s->buddy, Format(*s, !(StyleOf(hwnd) & UDS_NOTHOUSANDS)).c_str());
}

// Reads the buddy's number; false when its text is no number in the range.
bool ReadBuddy(HWND hwnd, UpDownState* s)
{
    if (s->buddy == nullptr || !IsWindow(s->buddy) || !(StyleOf(hwnd) & UDS_SETBUDDYINT))
        return true;
    char text[64] = {};
    GetWindowText(s->buddy, text, sizeof text);
    std::string plain;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p != ',' && *p != ' ')
            plain += *p;
    if (plain.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(plain.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0')
        return false;
    int lo = std::min(s->min, s->max);
    int hi = std::max(s->min, s->max);
    if (v < lo || v > hi)
        return false;
    s->pos = static_cast<int>(v);
    return true;
}

void SendScroll(HWND hwnd, WORD code, int pos)
{
    HWND parent = GetParent(hwnd);
    if (parent == nullptr)
        return;
    UINT msg = (StyleOf(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    SendMessage(parent, msg, MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
}

// One step of a button: +1 towards `max`, -1 towards `min`.
void Action(HWND hwnd, UpDownState* s, int button)
{
    ReadBuddy(hwnd, s);
    int delta = s->max >= s->min ? button : -button;
    HWND parent = GetParent(hwnd);
    if (parent != nullptr) {
        NMUPDOWN nm{};
        nm.hdr.hwndFrom = hwnd;
        nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
        nm.hdr.code = UDN_DELTAPOS;
        nm.iPos = s->pos;
        nm.iDelta = delta;
        bool refused = SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)) != 0;
        if (!IsWindow(hwnd))
            return;
        // A refused step still reports the position, unchanged.
        delta = refused ? 0 : nm.iDelta;
    }
    int lo = std::min(s->min, s->max);
    int hi = std::max(s->min, s->max);
    int64_t to = static_cast<int64_t>(s->pos) + delta;
    if (to < lo || to > hi) {
        if (StyleOf(hwnd) & UDS_WRAP)
            to = to < lo ? hi : lo;
        else
            to = std::clamp<int64_t>(to, lo, hi);
    }
    if (to != s->pos) {
        s->pos = static_cast<int>(to);
        WriteBuddy(hwnd, s);
        Redraw(hwnd);
    }
    SendScroll(hwnd, SB_THUMBPOSITION, s->pos);
}

void Release(HWND hwnd, UpDownState* s)
{
    if (s->pressed == 0)
        return;
    s->pressed = 0;
    KillTimer(hwnd, kRepeatTimerId);
    Redraw(hwnd);
    SendScroll(hwnd, SB_ENDSCROLL, s->pos);
}

// With UDS_ARROWKEYS the buddy's Up and Down keys step the control.
LRESULT BuddyProc(HWND buddy, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto updown = static_cast<HWND>(GetProp(buddy, kBuddyProp));
    auto old = reinterpret_cast<WNDPROC>(GetProp(buddy, kBuddyProcProp));
    if (old == nullptr)
        return DefWindowProc(buddy, msg, wParam, lParam);
    if (updown != nullptr && IsWindow(updown) && (msg == WM_KEYDOWN || msg == WM_KEYUP) &&
        (wParam == VK_UP || wParam == VK_DOWN)) {
        SendMessage(updown, msg, wParam, lParam);
        return 0;
    }
    if (msg == WM_NCDESTROY) {
        SetWindowLong(buddy, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        RemoveProp(buddy, kBuddyProp);
        RemoveProp(buddy, kBuddyProcProp);
    }
    const LRESULT result = CallWindowProc(old, buddy, msg, wParam, lParam);
    // A new number in the buddy may take it to an end of the range or away
    // from one: the arrows are drawn again.
    switch (msg) {
    case WM_SETTEXT:
    case WM_CHAR:
    case WM_KEYDOWN:
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_REPLACESEL:
        if (updown != nullptr && IsWindow(updown))
            Redraw(updown);
        break;
    default: break;
    }
    return result;
}

void Unhook(HWND buddy)
{
    if (buddy == nullptr || !IsWindow(buddy))
        return;
    auto old = reinterpret_cast<WNDPROC>(GetProp(buddy, kBuddyProcProp));
    if (old != nullptr && reinterpret_cast<WNDPROC>(GetWindowLong(buddy, GWL_WNDPROC)) == BuddyProc)
        SetWindowLong(buddy, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemoveProp(buddy, kBuddyProp);
    RemoveProp(buddy, kBuddyProcProp);
}

HWND SetBuddy(HWND hwnd, UpDownState* s, HWND buddy)
{
    HWND old = s->buddy;
    if (old != nullptr)
        Unhook(old);
    s->buddy = buddy != nullptr && IsWindow(buddy) ? buddy : nullptr;
    if (s->buddy == nullptr)
        return old;
    DWORD style = StyleOf(hwnd);
    if (style & UDS_ARROWKEYS) {
        SetProp(s->buddy, kBuddyProp, hwnd);
        SetProp(s->buddy, kBuddyProcProp, reinterpret_cast<HANDLE>(GetWindowLong(s->buddy, GWL_WNDPROC)));
        SetWindowLong(s->buddy, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(BuddyProc));
    }
    if (style & (UDS_ALIGNLEFT | UDS_ALIGNRIGHT)) {
        // The control sits against the buddy's side, which gives up its width.
        HWND parent = GetParent(hwnd);
        RECT br{};
        GetWindowRect(s->buddy, &br);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&br), 2);
        RECT mine{};
        GetWindowRect(hwnd, &mine);
        int w = mine.right - mine.left;
        int bw = std::max(0, br.right - br.left - w);
        if (style & UDS_ALIGNRIGHT) {
            MoveWindow(s->buddy, br.left, br.top, bw, br.bottom - br.top, TRUE);
            MoveWindow(hwnd, br.left + bw, br.top, w, br.bottom - br.top, TRUE);
        } else {
            MoveWindow(hwnd, br.left, br.top, w, br.bottom - br.top, TRUE);
            MoveWindow(s->buddy, br.left + w, br.top, bw, br.bottom - br.top, TRUE);
        }
    }
    WriteBuddy(hwnd, s);
    return old;
}

} // namespace

LRESULT UpDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCCREATE:
        CreateState<UpDownState>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
        if (UpDownState* s = StateOf<UpDownState>(hwnd))
            Unhook(s->buddy);
        DestroyState<UpDownState>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    default: break;
    }
    UpDownState* s = StateOf<UpDownState>(hwnd);
    if (s == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        // The buddy is the window before the control in the z-order. A new
        // window starts on top; the dialog manager then moves each control
        // below the ones made before it, and that move names the buddy.
        if (StyleOf(hwnd) & UDS_AUTOBUDDY) {
            if (HWND prev = GetWindow(hwnd, GW_HWNDPREV))
                SetBuddy(hwnd, s, prev);
            else
                s->autoBuddyPending = true;
        }
        return 0;
    case WM_WINDOWPOSCHANGED: {
        const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (s->autoBuddyPending && wp != nullptr && !(wp->flags & SWP_NOZORDER)) {
            if (HWND prev = GetWindow(hwnd, GW_HWNDPREV)) {
                s->autoBuddyPending = false;
                SetBuddy(hwnd, s, prev);
            }
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc != nullptr)
            Paint(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        int button = ButtonAt(hwnd, PointOf(lParam));
        if (button == 0 || s->pressed != 0)
            return 0;
        // The buddy keeps the focus; a click puts it there.
        if (s->buddy != nullptr && GetFocus() != s->buddy)
            SetFocus(s->buddy);
        if (!IsWindow(hwnd))
            return 0;
        SetCapture(hwnd);
        s->pressed = button;
        s->over = true;
        s->repeated = false;
        Redraw(hwnd);
        Action(hwnd, s, button);
        if (IsWindow(hwnd) && s->pressed != 0)
            SetTimer(hwnd, kRepeatTimerId, kFirstRepeatMs, nullptr);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->pressed != 0 && !s->keyHeld) {
            bool over = ButtonAt(hwnd, PointOf(lParam)) == s->pressed;
            if (over != s->over) {
                s->over = over;
                Redraw(hwnd);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (s->pressed != 0 && !s->keyHeld) {
            int was = s->pressed;
            s->pressed = 0;
            if (GetCapture() == hwnd)
                ReleaseCapture();
            s->pressed = was;
            Release(hwnd, s);
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (!s->keyHeld)
            Release(hwnd, s);
        return 0;
    case WM_TIMER:
        if (wParam == kRepeatTimerId) {
            if (s->pressed == 0) {
                KillTimer(hwnd, kRepeatTimerId);
                return 0;
            }
            if (!s->repeated) {
                s->repeated = true;
                SetTimer(hwnd, kRepeatTimerId, kNextRepeatMs, nullptr);
            }
            if (s->over)
                Action(hwnd, s, s->pressed);
            return 0;
        }
        break;
    case WM_KEYDOWN:
        if ((StyleOf(hwnd) & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN)) {
            int button = wParam == VK_UP ? 1 : -1;
            if (s->pressed == 0) {
                s->pressed = button;
                s->over = true;
                s->keyHeld = true;
                Redraw(hwnd);
            }
            Action(hwnd, s, button);
            return 0;
        }
        break;
    case WM_KEYUP:
        if (s->keyHeld && (wParam == VK_UP || wParam == VK_DOWN)) {
            s->keyHeld = false;
            Release(hwnd, s);
            return 0;
        }
        break;
    case UDM_SETRANGE:
        s->max = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam)));
        s->min = static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam)));
        Redraw(hwnd);
        return 0;
    case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(s->max), static_cast<WORD>(s->min));
    case UDM_SETRANGE32:
        s->min = static_cast<int>(wParam);
        s->max = static_cast<int>(lParam);
        Redraw(hwnd);
        return 0;
    case UDM_GETRANGE32:
        if (wParam != 0)
            *reinterpret_cast<int*>(wParam) = s->min;
        if (lParam != 0)
            *reinterpret_cast<int*>(lParam) = s->max;
        return 0;
    case UDM_SETPOS: {
        int old = s->pos;
        int lo = std::min(s->min, s->max);
        int hi = std::max(s->min, s->max);
        s->pos = std::clamp(static_cast<int>(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam)))), lo, hi);
        WriteBuddy(hwnd, s);
        Redraw(hwnd);
        return old;
    }
    case UDM_GETPOS: {
        bool ok = ReadBuddy(hwnd, s);
        return MAKELONG(static_cast<WORD>(s->pos), ok ? 0 : 1);
    }
    case UDM_SETBUDDY:
        s->autoBuddyPending = false;
        return reinterpret_cast<LRESULT>(SetBuddy(hwnd, s, reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(s->buddy);
    default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace vl::platform::controls
