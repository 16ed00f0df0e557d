// The input queue: raw mouse and key events, their conversion into window
// messages (hit testing, capture, focus, double clicks, mouse activation),
// key state and the cursor position.
#include "platform/win/Input.h"

#include "platform/win/Clock.h"
#include "platform/win/TextEncoding.h"
#include "platform/win/user/QueueInternal.h"
#include "platform/win/user/WindowState.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace vl::platform::user {
namespace {

struct RawEvent {
    enum Kind { Move, Button, Wheel, Key, Text } kind = Move;
    POINT pt{0, 0};
    int button = 0;
    bool down = false;
    int delta = 0;
    UINT vk = 0;
    UINT scan = 0;
    bool extended = false;
    // A key of a display that types its own characters: its text is what
    // the display sent with it (maybe nothing), never the key table's.
    bool display = false;
    std::u32string text;  // the key's characters; for Text, the one character
    DWORD time = 0;
    // The display server's time of a button event, when it gave one.
    bool hasServerTime = false;
    DWORD serverTime = 0;
    // A mouse event that a look for another window's messages passed over
    // belongs to the window it was for then, as it would had it been taken
    // at once: a capture or a window that comes over it later does not take
    // it (the release of a press that started a long job stays that
    // press's while the job's own window takes its clicks).
    HWND pinned = nullptr;
};

// A key press as it was handed out: TranslateMessage finds the display's
// text of the press by the message.
struct KeyPressMade {
    UINT message = 0;
    WPARAM vk = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    bool display = false;
    std::u32string text;
};

struct InputState {
    std::deque<RawEvent> queue;
    BYTE keys[256] = {};   // as of the messages handed out
    BYTE async[256] = {};  // as of the events queued
    POINT cursor{0, 0};
    RECT clip{0, 0, 0, 0};
    bool clipped = false;
    bool swapped = false;
    // The last button press, for double clicks.
    UINT lastDown = 0;
    HWND lastDownWindow = nullptr;
    DWORD lastDownTime = 0;
    bool lastDownHasServerTime = false;
    DWORD lastDownServerTime = 0;
    POINT lastDownPt{0, 0};
    int beeps = 0;
    unsigned presses = 0;  // key and button presses handed out (or dropped) so far
    // Text that comes next from the display belongs to the key press queued last.
    bool textForLastKey = false;
    // The last key press handed out, for TranslateMessage.
    KeyPressMade lastPress;
};

InputState& In()
{
    static InputState s;
    return s;
}

constexpr UINT kButtonVk[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
constexpr UINT kDownMsg[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};

bool IsMouseMessageRange(const MessageFilter& f)
{
    if (f.min == 0 && f.max == 0)
        return true;
    auto overlaps = [&](UINT a, UINT b) { return f.min <= b && a <= f.max; };
    return overlaps(WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK) || overlaps(WM_MOUSEFIRST, WM_MOUSELAST);
}

bool IsKeyMessageRange(const MessageFilter& f)
{
    return (f.min == 0 && f.max == 0) || (f.min <= WM_KEYLAST && WM_KEYFIRST <= f.max);
}

UINT MouseKeyFlags(const BYTE* keys)
{
    UINT mk = 0;
    if (keys[VK_LBUTTON] & 0x80)
        mk |= MK_LBUTTON;
    if (keys[VK_RBUTTON] & 0x80)
        mk |= MK_RBUTTON;
    if (keys[VK_MBUTTON] & 0x80)
        mk |= MK_MBUTTON;
    if (keys[VK_SHIFT] & 0x80)
        mk |= MK_SHIFT;
    if (keys[VK_CONTROL] & 0x80)
        mk |= MK_CONTROL;
    return mk;
}

// What a raw mouse event turns into at this moment.
struct MouseTarget {
    Window* window = nullptr;
    int hit = HTNOWHERE;
    UINT message = 0;
    UINT clientMessage = 0;  // the client form, for WM_SETCURSOR and activation
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool doubleClick = false;
    bool disabled = false;
};

bool ResolveMouse(const RawEvent& e, MouseTarget* t)
{
    WindowManager& wm = Wm();
    InputState& in = In();
    if (e.kind == RawEvent::Wheel) {
        Window* f = wm.focus != nullptr ? wm.focus : wm.active;
        if (f == nullptr)
            return false;
        t->window = f;
        t->hit = HTCLIENT;
        t->message = t->clientMessage = WM_MOUSEWHEEL;
        t->wParam = MAKEWPARAM(static_cast<WORD>(MouseKeyFlags(in.keys)), static_cast<WORD>(e.delta));
        t->lParam = MAKELPARAM(static_cast<WORD>(e.pt.x), static_cast<WORD>(e.pt.y));
        return true;
    }
    Window* w = nullptr;
    int hit = HTCLIENT;
    Window* pinned = nullptr;
    if (e.pinned != nullptr) {
        // Its window is gone: nobody takes it.
        pinned = Get(e.pinned);
        if (pinned == nullptr)
            return false;
    }
    const bool captured = pinned == nullptr && wm.capture != nullptr;
    if (captured) {
        w = wm.capture;
    } else {
        w = pinned != nullptr ? pinned : Get(WindowFromPoint(e.pt));
        if (w == nullptr)
            return false;
        if (!IsReallyEnabled(w)) {
            t->disabled = true;
            hit = HTERROR;
        } else {
            HWND h = w->handle;
            hit = static_cast<int>(
                Send(w, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(e.pt.x), static_cast<WORD>(e.pt.y))));
            if (!Get(h))
                return false;
        }
    }
    t->window = w;
    t->hit = hit;

    UINT client = WM_MOUSEMOVE;
    if (e.kind == RawEvent::Button) {
        UINT down = kDownMsg[e.button];
        client = e.down ? down : down + 1;
    }
    t->clientMessage = client;

    // Key flags as they will be once this event is handed out.
    BYTE keys[256];
    std::memcpy(keys, in.keys, sizeof keys);
    if (e.kind == RawEvent::Button)
        keys[kButtonVk[e.button]] = e.down ? 0x80 : 0;

    bool nonClient = hit != HTCLIENT && !captured;
    if (e.kind == RawEvent::Button && e.down) {
        // Double clicks: the same button on the same window, soon and close.
        UINT down = kDownMsg[e.button];
        bool wants = nonClient || (w->cls != nullptr && (w->cls->style & CS_DBLCLKS));
        DWORD now = e.time;
        int dx = std::abs(static_cast<int>(e.pt.x - in.lastDownPt.x));
        int dy = std::abs(static_cast<int>(e.pt.y - in.lastDownPt.y));
        // Both presses timed by the server: its times, taken when the user
        // pressed, whatever the program was doing meanwhile.
        const DWORD elapsed = e.hasServerTime && in.lastDownHasServerTime ? e.serverTime - in.lastDownServerTime
                                                                          : now - in.lastDownTime;
        if (wants && in.lastDown == down && in.lastDownWindow == w->handle &&
            elapsed <= GetDoubleClickTime() && dx <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
            dy <= GetSystemMetrics(SM_CYDOUBLECLK) / 2)
            t->doubleClick = true;
    }
    UINT message = client;
    if (t->doubleClick)
        message = client + 2;
    if (nonClient) {
        message = message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
        t->wParam = static_cast<WPARAM>(hit);
        t->lParam = MAKELPARAM(static_cast<WORD>(e.pt.x), static_cast<WORD>(e.pt.y));
    } else {
        POINT o = ClientOriginOf(w);
        t->wParam = MouseKeyFlags(keys);
        t->lParam = MAKELPARAM(static_cast<WORD>(e.pt.x - o.x), static_cast<WORD>(e.pt.y - o.y));
    }
    t->message = message;
    return true;
}

struct KeyTarget {
    Window* window = nullptr;
    UINT message = 0;
    LPARAM lParam = 0;
};

bool ResolveKey(const RawEvent& e, KeyTarget* t)
{
    WindowManager& wm = Wm();
    InputState& in = In();
    Window* w = wm.focus;
    bool noFocus = w == nullptr;
    if (noFocus)
        w = wm.active;
    if (w == nullptr)
        return false;
    bool alt = (in.keys[VK_MENU] & 0x80) != 0;
    bool ctrl = (in.keys[VK_CONTROL] & 0x80) != 0;
    bool sys = (alt && !ctrl) || e.vk == VK_MENU || e.vk == VK_F10 || noFocus;
    t->window = w;
    t->message = e.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM lp = 1 | (static_cast<LPARAM>(e.scan & 0xff) << 16);
    if (e.extended)
        lp |= LPARAM{1} << 24;
    if (alt && !ctrl)
        lp |= LPARAM{1} << 29;
    if (!e.down || (in.keys[e.vk] & 0x80))
        lp |= LPARAM{1} << 30;
    if (!e.down)
        lp |= LPARAM{1} << 31;
    t->lParam = static_cast<LPARAM>(static_cast<int32_t>(lp));
    return true;
}

// A character typed on the display without a key of its own (an input
// method's, or a key the layer has no virtual key for) goes to the focus
// as WM_CHAR. With Alt alone held it is a menu key, which the key's own
// message serves: the character is dropped.
bool ResolveText(KeyTarget* t)
{
    WindowManager& wm = Wm();
    InputState& in = In();
    if (wm.focus == nullptr)
        return false;
    bool alt = (in.keys[VK_MENU] & 0x80) != 0;
    bool ctrl = (in.keys[VK_CONTROL] & 0x80) != 0;
    if (alt && !ctrl)
        return false;
    t->window = wm.focus;
    t->message = WM_CHAR;
    t->lParam = 1;
    return true;
}

void ApplyKey(BYTE* keys, UINT vk, bool down)
{
    if (down) {
        if (!(keys[vk] & 0x80))
            keys[vk] ^= 0x01;
        keys[vk] |= 0x80;
    } else {
        keys[vk] &= static_cast<BYTE>(~0x80);
    }
}

UINT GenericVk(UINT vk)
{
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
    }
}

POINT ClampToScreen(POINT p)
{
    InputState& in = In();
    RECT s = Desktop()->rect;
    RECT c = in.clipped ? Intersect(in.clip, s) : s;
    if (RectEmpty(c))
        c = s;
    p.x = std::clamp<LONG>(p.x, c.left, c.right - 1);
    p.y = std::clamp<LONG>(p.y, c.top, c.bottom - 1);
    return p;
}

// Removal of a button press: activation by mouse and the cursor shape.
// False when the press is eaten.
bool ActivateByMouse(const MouseTarget& t)
{
    WindowManager& wm = Wm();
    Window* top = TopLevelOf(t.window);
    if (top == nullptr || wm.active == top || wm.capture != nullptr)
        return true;
    HWND h = t.window->handle;
    LRESULT r = Send(t.window, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->handle),
                     MAKELPARAM(static_cast<WORD>(t.hit), static_cast<WORD>(t.clientMessage)));
    if (!Get(h))
        return false;
    if (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT || r == 0)
        if (Get(top->handle) && !(top->style & WS_DISABLED))
            ActivateWindow(top, WA_CLICKACTIVE);
    return r != MA_ACTIVATEANDEAT && r != MA_NOACTIVATEANDEAT && Get(h) != nullptr;
}

} // namespace

UINT InputStatus()
{
    UINT bits = 0;
    for (const RawEvent& e : In().queue) {
        if (e.kind == RawEvent::Key || e.kind == RawEvent::Text)
            bits |= QS_KEY;
        else if (e.kind == RawEvent::Move)
            bits |= QS_MOUSEMOVE;
        else
            bits |= QS_MOUSEBUTTON;
    }
    return bits;
}

bool TakeInputMessage(const MessageFilter& f, bool remove, MSG* out)
{
    InputState& in = In();
    bool mouse = IsMouseMessageRange(f);
    bool key = IsKeyMessageRange(f);
    if (!mouse && !key)
        return false;
    for (size_t i = 0; i < in.queue.size(); ++i) {
        RawEvent e = in.queue[i];
        if (e.kind == RawEvent::Text) {
            if (!key)
                continue;
            KeyTarget t;
            if (!ResolveText(&t)) {
                // Text nobody can take is dropped once it reaches the front.
                if (remove && i == 0) {
                    in.queue.pop_front();
                    --i;
                }
                continue;
            }
            if (!f.Accepts(t.window->handle, t.message))
                continue;
            *out = MSG{t.window->handle, t.message, static_cast<WPARAM>(e.text[0]), t.lParam, e.time, in.cursor};
            if (remove)
                in.queue.erase(in.queue.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        if (e.kind == RawEvent::Key) {
            if (!key)
                continue;
            KeyTarget t;
            if (!ResolveKey(e, &t)) {
                if (remove && i == 0) {
                    ApplyKey(in.keys, e.vk, e.down);
                    in.presses += e.down ? 1 : 0;
                    in.queue.pop_front();
                    --i;
                }
                continue;
            }
            if (!f.Accepts(t.window->handle, t.message))
                continue;
            POINT pt = in.cursor;
            *out = MSG{t.window->handle, t.message, e.vk, t.lParam, e.time, pt};
            if (!remove) {
                if (HasHooks(WH_KEYBOARD))
                    CallHooks(WH_KEYBOARD, HC_NOREMOVE, e.vk, t.lParam);
                return true;
            }
            in.queue.erase(in.queue.begin() + static_cast<std::ptrdiff_t>(i));
            ApplyKey(in.keys, e.vk, e.down);
            in.presses += e.down ? 1 : 0;
            if (HasHooks(WH_KEYBOARD) && CallHooks(WH_KEYBOARD, HC_ACTION, e.vk, t.lParam) != 0) {
                --i;
                continue;
            }
            if (e.down)
                in.lastPress = KeyPressMade{t.message, e.vk, t.lParam, e.time, e.display, std::move(e.text)};
            return true;
        }
        if (!mouse)
            continue;
        MouseTarget t;
        if (!ResolveMouse(e, &t) || t.disabled) {
            // Input nobody can take is dropped once it reaches the front.
            if (remove) {
                if (t.disabled && t.window != nullptr && e.kind == RawEvent::Button && e.down)
                    Send(t.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(t.window->handle),
                         MAKELPARAM(static_cast<WORD>(HTERROR), static_cast<WORD>(t.clientMessage)));
                if (e.kind == RawEvent::Button)
                    in.keys[kButtonVk[e.button]] = e.down ? 0x80 : 0;
                in.queue.erase(in.queue.begin() + static_cast<std::ptrdiff_t>(i));
                --i;
            }
            continue;
        }
        if (!f.Accepts(t.window->handle, t.message)) {
            if (f.hwnd != nullptr && f.AcceptsMessage(t.message) && e.kind != RawEvent::Wheel)
                in.queue[i].pinned = t.window->handle;
            continue;
        }
        *out = MSG{t.window->handle, t.message, t.wParam, t.lParam, e.time, e.pt};
        if (!remove)
            return true;
        in.queue.erase(in.queue.begin() + static_cast<std::ptrdiff_t>(i));
        HWND h = t.window->handle;
        if (e.kind == RawEvent::Button) {
            in.keys[kButtonVk[e.button]] = e.down ? 0x80 : 0;
            in.presses += e.down ? 1 : 0;
            if (e.down) {
                if (t.doubleClick) {
                    in.lastDown = 0;
                    in.lastDownWindow = nullptr;
                } else {
                    in.lastDown = kDownMsg[e.button];
                    in.lastDownWindow = h;
                    in.lastDownTime = e.time;
                    in.lastDownHasServerTime = e.hasServerTime;
                    in.lastDownServerTime = e.serverTime;
                    in.lastDownPt = e.pt;
                }
                if (!ActivateByMouse(t)) {
                    --i;
                    continue;
                }
            }
        }
        SetMessageStamp(e.time, e.pt);
        // The cursor shape follows the pointer unless a window holds the capture.
        if (Wm().capture == nullptr && e.kind != RawEvent::Wheel) {
            if (Window* w = Get(h))
                Send(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(h),
                     MAKELPARAM(static_cast<WORD>(t.hit), static_cast<WORD>(t.clientMessage)));
        }
        if (!Get(h)) {
            --i;
            continue;
        }
        return true;
    }
    return false;
}

void ResetInput()
{
    InputState& in = In();
    int beeps = in.beeps;
    in = InputState{};
    in.beeps = beeps;
}

unsigned InputPressCount() { return In().presses; }

bool TakeDisplayTextOfKey(const MSG& msg, std::u32string* text)
{
    KeyPressMade& last = In().lastPress;
    if (!last.display || last.message != msg.message || last.vk != msg.wParam || last.lParam != msg.lParam ||
        last.time != msg.time)
        return false;
    *text = std::move(last.text);
    last.text.clear();
    return true;
}

int CharacterForKey(UINT vk)
{
    const BYTE* keys = In().keys;
    bool shift = (keys[VK_SHIFT] & 0x80) != 0;
    bool ctrl = (keys[VK_CONTROL] & 0x80) != 0;
    bool alt = (keys[VK_MENU] & 0x80) != 0;
    bool caps = (keys[VK_CAPITAL] & 0x01) != 0;
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl && !alt)
            return static_cast<int>(vk - 'A' + 1);
        bool upper = shift != caps;
        return static_cast<int>(upper ? vk : vk - 'A' + 'a');
    }
    if (ctrl && !alt)
        return vk == VK_RETURN ? '\n' : vk == VK_BACK ? 0x7f : vk == VK_ESCAPE ? 27 : 0;
    if (vk >= '0' && vk <= '9')
        return shift ? ")!@#$%^&*("[vk - '0'] : static_cast<int>(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return static_cast<int>('0' + (vk - VK_NUMPAD0));
    switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_ESCAPE: return 27;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case VK_OEM_1: return shift ? ':' : ';';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_2: return shift ? '?' : '/';
    case VK_OEM_3: return shift ? '~' : '`';
    case VK_OEM_4: return shift ? '{' : '[';
    case VK_OEM_5: return shift ? '|' : '\\';
    case VK_OEM_6: return shift ? '}' : ']';
    case VK_OEM_7: return shift ? '"' : '\'';
    default: return 0;
    }
}

} // namespace vl::platform::user

namespace vl::platform {

using namespace vl::platform::user;

void QueueMouseMove(POINT screen)
{
    InputState& in = In();
    in.textForLastKey = false;
    screen = ClampToScreen(screen);
    in.cursor = screen;
    // Moves in a row fold into the last one, but not while a button is held
    // as of the queued input: a drag keeps every point the pointer passed
    // through, so that a stroke made faster than it is painted still runs
    // through them all up to the release.
    const bool dragging = (in.async[VK_LBUTTON] | in.async[VK_RBUTTON] | in.async[VK_MBUTTON]) & 0x80;
    if (!dragging && !in.queue.empty() && in.queue.back().kind == RawEvent::Move) {
        in.queue.back().pt = screen;
        in.queue.back().time = GetTickCount();
        return;
    }
    RawEvent e;
    e.kind = RawEvent::Move;
    e.pt = screen;
    e.time = GetTickCount();
    in.queue.push_back(e);
    NoteQueueChange(QS_MOUSEMOVE);
}

namespace {

void QueueButton(MouseButton button, bool down, POINT screen, const DWORD* serverTime)
{
    InputState& in = In();
    in.textForLastKey = false;
    screen = ClampToScreen(screen);
    if (screen.x != in.cursor.x || screen.y != in.cursor.y)
        QueueMouseMove(screen);
    int b = static_cast<int>(button);
    if (in.swapped && b < 2)
        b = 1 - b;
    RawEvent e;
    e.kind = RawEvent::Button;
    e.pt = screen;
    e.button = b;
    e.down = down;
    e.time = GetTickCount();
    e.hasServerTime = serverTime != nullptr;
    e.serverTime = serverTime != nullptr ? *serverTime : 0;
    in.queue.push_back(e);
    in.async[kButtonVk[b]] = down ? 0x80 : 0;
    NoteQueueChange(QS_MOUSEBUTTON);
}

} // namespace

void QueueMouseButton(MouseButton button, bool down, POINT screen) { QueueButton(button, down, screen, nullptr); }

void QueueMouseButtonAt(MouseButton button, bool down, POINT screen, DWORD serverTime)
{
    QueueButton(button, down, screen, &serverTime);
}

void QueueMouseWheel(POINT screen, int delta)
{
    InputState& in = In();
    in.textForLastKey = false;
    RawEvent e;
    e.kind = RawEvent::Wheel;
    e.pt = ClampToScreen(screen);
    e.delta = delta;
    e.time = GetTickCount();
    in.queue.push_back(e);
    NoteQueueChange(QS_MOUSEBUTTON);
}

namespace {

void QueueAnyKey(UINT vk, bool down, UINT scanCode, bool extended, bool display)
{
    InputState& in = In();
    in.textForLastKey = false;
    if (vk == 0 || vk > 0xfe)
        return;
    UINT generic = GenericVk(vk);
    if (generic != vk)
        ApplyKey(in.async, vk, down);
    ApplyKey(in.async, generic, down);
    RawEvent e;
    e.kind = RawEvent::Key;
    e.vk = generic;
    e.down = down;
    e.scan = scanCode;
    e.extended = extended;
    e.display = display;
    e.time = GetTickCount();
    in.queue.push_back(e);
    in.textForLastKey = display && down;
    NoteQueueChange(QS_KEY);
}

} // namespace

void QueueKey(UINT vk, bool down, UINT scanCode, bool extended)
{
    QueueAnyKey(vk, down, scanCode, extended, false);
}

void QueueDisplayKey(UINT vk, bool down, UINT scanCode, bool extended)
{
    QueueAnyKey(vk, down, scanCode, extended, true);
}

void QueueText(const std::string& utf8)
{
    InputState& in = In();
    std::u32string text;
    for (char32_t c : DecodeUtf8(utf8.data(), utf8.size())) {
        // Control characters come from the keys that make them, not as text.
        if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            continue;
        text += c;
    }
    const bool forKey = in.textForLastKey && !in.queue.empty() && in.queue.back().kind == RawEvent::Key &&
                        in.queue.back().display && in.queue.back().down && in.queue.back().text.empty();
    in.textForLastKey = false;
    if (text.empty())
        return;
    if (forKey) {
        in.queue.back().text = text;
        return;
    }
    for (char32_t c : text) {
        RawEvent e;
        e.kind = RawEvent::Text;
        e.text.assign(1, c);
        e.time = GetTickCount();
        in.queue.push_back(e);
    }
    NoteQueueChange(QS_KEY);
}

void SetDisplayFocus(bool focused)
{
    static Window* remembered = nullptr;
    WindowManager& wm = Wm();
    if (!focused) {
        if (wm.active != nullptr)
            remembered = wm.active;
        ActivateWindow(nullptr, WA_INACTIVE);
        return;
    }
    Window* back = remembered != nullptr && Get(remembered->handle) ? remembered : nullptr;
    remembered = nullptr;
    // A window activated while the display had no focus (a box shown by a
    // later copy's hand-over) is the latest one: it keeps the activation.
    if (wm.active != nullptr)
        return;
    // A window disabled since (under a box that came meanwhile) cannot take
    // the keys: the box running its modal loop does.
    if (back != nullptr && (back->style & WS_DISABLED))
        back = ModalWindowTakingKeys();
    if (back == nullptr)
        for (Window* c : Desktop()->children)
            if ((c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) {
                back = c;
                break;
            }
    if (back != nullptr)
        ActivateWindow(back, WA_ACTIVE);
}

int BeepCount() { return In().beeps; }

} // namespace vl::platform

using namespace vl::platform::user;

SHORT GetKeyState(int vk)
{
    if (vk < 0 || vk > 255)
        return 0;
    BYTE k = In().keys[vk];
    return static_cast<SHORT>(((k & 0x80) ? 0xff80 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int vk)
{
    if (vk < 0 || vk > 255)
        return 0;
    return (In().async[vk] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL GetKeyboardState(BYTE* keys)
{
    if (keys == nullptr)
        return FALSE;
    std::memcpy(keys, In().keys, 256);
    return TRUE;
}

UINT GetDoubleClickTime() { return 500; }

BOOL SwapMouseButton(BOOL swap)
{
    BOOL was = In().swapped ? TRUE : FALSE;
    In().swapped = swap != FALSE;
    return was;
}

BOOL GetCursorPos(POINT* pt)
{
    if (pt == nullptr)
        return FALSE;
    *pt = In().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    vl::platform::QueueMouseMove(POINT{x, y});
    return TRUE;
}

BOOL ClipCursor(const RECT* rect)
{
    InputState& in = In();
    if (rect == nullptr) {
        in.clipped = false;
        return TRUE;
    }
    in.clip = *rect;
    in.clipped = true;
    POINT c = ClampToScreen(in.cursor);
    if (c.x != in.cursor.x || c.y != in.cursor.y)
        vl::platform::QueueMouseMove(c);
    return TRUE;
}

BOOL GetClipCursor(RECT* rect)
{
    if (rect == nullptr)
        return FALSE;
    InputState& in = In();
    *rect = in.clipped ? Intersect(in.clip, Desktop()->rect) : Desktop()->rect;
    return TRUE;
}

BOOL MessageBeep(UINT)
{
    In().beeps++;
    return TRUE;
}
