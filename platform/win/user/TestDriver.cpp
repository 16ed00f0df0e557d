// The test driver of the user interface.
#include "platform/win/TestDriver.h"
#include "platform/win/AppBar.h"

#include "platform/win/Clipboard.h"
#include "platform/win/Clock.h"
#include "platform/win/Display.h"
#include "platform/win/Presenter.h"
#include "platform/win/TextEncoding.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Menu.h"
#include "platform/win/Modal.h"
#include "platform/win/user/MenuState.h"
#include "platform/win/user/QueueInternal.h"
#include "platform/win/user/WindowState.h"

#include <cctype>
#include <strings.h>

namespace vl::platform::test {

using namespace vl::platform::user;

namespace {

// Walks the tree depth first: a child is tested before its own descendants, and all of those
// before its next sibling. The starting window itself is never tested, and null means nothing
// below it matched.
HWND Search(Window* w, const std::function<bool(Window*)>& match)
{
    for (Window* c : w->children) {
        if (match(c))
            return c->handle;
        if (HWND found = Search(c, match))
            return found;
    }
    return nullptr;
}

// Converts client coordinates when the event is queued, so a window that moves before the queue is
// pumped does not take the point along with it.
POINT ToScreen(HWND hwnd, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
}

// The keys that type an ASCII character on the layer's keyboard layout.
bool KeysFor(char ch, UINT* vk, bool* shift)
{
    *shift = false;
    // The character functions are undefined for negative values, which a plain char can hold for
    // bytes from 0x80 up.
    unsigned char c = static_cast<unsigned char>(ch);
    // Virtual key codes of letters equal their upper-case ASCII codes: 'a' and 'A' both give 0x41,
    // and only 'A' asks for Shift.
    if (std::isalpha(c)) {
        *vk = static_cast<UINT>(std::toupper(c));
        *shift = std::isupper(c) != 0;
        return true;
    }
    if (std::isdigit(c)) {
        *vk = c;
        return true;
    }
    // The position in the string is the digit whose key makes the sign: '%' stands at index 5, so
    // it becomes the '5' key with Shift.
    static const char* shiftedDigits = ")!@#$%^&*(";
    for (int i = 0; i < 10; ++i)
        if (shiftedDigits[i] == ch) {
            *vk = static_cast<UINT>('0' + i);
            *shift = true;
            return true;
        }
    struct Entry {
        char plain, shifted;
        UINT vk;
    };
    // Each entry is one key with its plain and its shifted character, so '?' gives VK_OEM_2 with
    // Shift and '/' the same key without.
    static const Entry table[] = {{';', ':', VK_OEM_1}, {'=', '+', VK_OEM_PLUS}, {',', '<', VK_OEM_COMMA},
                                  {'-', '_', VK_OEM_MINUS}, {'.', '>', VK_OEM_PERIOD}, {'/', '?', VK_OEM_2},
                                  {'`', '~', VK_OEM_3}, {'[', '{', VK_OEM_4}, {'\\', '|', VK_OEM_5},
                                  {']', '}', VK_OEM_6}, {'\'', '"', VK_OEM_7}};
    for (const Entry& e : table) {
        if (e.plain == ch || e.shifted == ch) {
            *vk = e.vk;
            *shift = e.shifted == ch;
            return true;
        }
    }
    switch (ch) {
    case ' ': *vk = VK_SPACE; return true;
    case '\r':
    case '\n': *vk = VK_RETURN; return true;
    case '\t': *vk = VK_TAB; return true;
    case '\b': *vk = VK_BACK; return true;
    case 27: *vk = VK_ESCAPE; return true;
    default: return false;
    }
}

} // namespace

void ResetWindowSystem()
{
    // Tests start headless on the default screen.
    vl::platform::SetPresenter(nullptr);
    vl::platform::Surface& screen = vl::platform::ScreenSurface();
    if (screen.width != 1024 || screen.height != 768 || screen.bitsPerPixel != 32)
        vl::platform::ResizeScreen(1024, 768, 32);
    // Destroy top-level windows, then anything left.
    for (int guard = 0; guard < 1000; ++guard) {
        // The child list is read afresh each round because destroying a window runs its handlers,
        // which may destroy or create others. The bound of 1000 rounds ends the loop even if
        // handlers keep making new windows.
        Window* d = Desktop();
        if (d->children.empty())
            break;
        DestroyWindow(d->children.back()->handle);
    }
    ResetMenus();
    vl::platform::ResetClipboard();
    // The shared state is cleared only after the windows are gone, since their handlers can still
    // move the focus, post messages or start timers while being destroyed.
    WindowManager& wm = Wm();
    wm.active = wm.focus = wm.capture = nullptr;
    wm.appActive = false;
    DropPaintState(Desktop());
    ResetQueue();
    InvalidateScreenArea(Desktop()->rect);
    ResetTimers();
    ResetHooks();
    ResetInput();
    SetCursor(nullptr);
    ClipCursor(nullptr);
    vl::platform::SetModalResponder(nullptr);
    // The handler installed by UiDriver captures the driver, so it has to be dropped before that
    // driver's memory goes away.
    vl::platform::SetStallHandler(nullptr);
    vl::platform::SetMainWindow(nullptr);
    vl::platform::SetTestTaskbar(nullptr);
}

UiDriver::UiDriver()
{
    // The reset must come first: it clears the stall handler, so one installed earlier would be
    // lost.
    ResetWindowSystem();
    vl::platform::UseManualClock(0);
    vl::platform::SetStallHandler([this](const std::string& what) { failures_.push_back(what); });
}

UiDriver::~UiDriver()
{
    ResetWindowSystem();
}

// Compares class names without regard to case and returns the first match below `within`, or below
// the desktop when that is null. A handle that no longer names a window yields null.
HWND UiDriver::FindByClass(const char* className, HWND within) const
{
    Window* root = within != nullptr ? Get(within) : Desktop();
    if (root == nullptr || className == nullptr)
        return nullptr;
    return Search(root, [&](Window* w) { return w->cls != nullptr && strcasecmp(w->cls->name.c_str(), className) == 0; });
}

// The whole text must match, case included. Visibility is not checked, so a hidden window can be
// the one returned.
HWND UiDriver::FindByText(const char* text, HWND within) const
{
    Window* root = within != nullptr ? Get(within) : Desktop();
    if (root == nullptr || text == nullptr)
        return nullptr;
    return Search(root, [&](Window* w) { return w->text == text; });
}

// Only windows with WS_CHILD are considered, as the id has no such meaning for others. The whole
// subtree is searched, so a grandchild of `parent` can match too.
HWND UiDriver::FindById(HWND parent, int id) const
{
    Window* root = parent != nullptr ? Get(parent) : Desktop();
    if (root == nullptr)
        return nullptr;
    return Search(root, [&](Window* w) { return (w->style & WS_CHILD) && static_cast<int>(w->id) == id; });
}

void UiDriver::MoveMouse(HWND hwnd, int x, int y) { QueueMouseMove(ToScreen(hwnd, x, y)); }

void UiDriver::MouseDown(HWND hwnd, int x, int y, MouseButton button)
{
    QueueMouseButton(button, true, ToScreen(hwnd, x, y));
}

void UiDriver::MouseUp(HWND hwnd, int x, int y, MouseButton button)
{
    QueueMouseButton(button, false, ToScreen(hwnd, x, y));
}

// Only queues the press and the release; the window sees neither until messages are pumped.
void UiDriver::Click(HWND hwnd, int x, int y, MouseButton button)
{
    MouseDown(hwnd, x, y, button);
    MouseUp(hwnd, x, y, button);
}

void UiDriver::DoubleClick(HWND hwnd, int x, int y, MouseButton button)
{
    Click(hwnd, x, y, button);
    Click(hwnd, x, y, button);
}

void UiDriver::Drag(HWND hwnd, POINT from, POINT to, int steps)
{
    // Both ends are converted before the press, so the path stays fixed on the screen even if the
    // drag moves the window itself.
    POINT a = ToScreen(hwnd, from.x, from.y);
    POINT b = ToScreen(hwnd, to.x, to.y);
    QueueMouseButton(MouseButton::Left, true, a);
    if (steps < 1)
        steps = 1;
    // Multiplying before dividing makes the last step land exactly on the end: from x 10 to 40 in
    // 3 steps gives 20, 30 and 40. The release queued afterwards waits for the next pump.
    for (int i = 1; i <= steps; ++i) {
        QueueMouseMove(POINT{a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps});
        // Moves are folded together in the queue; pumping keeps each one.
        PumpUntilIdle();
    }
    QueueMouseButton(MouseButton::Left, false, b);
}

void UiDriver::MoveMouseScreen(POINT pt) { QueueMouseMove(pt); }
void UiDriver::MouseDownScreen(POINT pt, MouseButton button) { QueueMouseButton(button, true, pt); }
void UiDriver::MouseUpScreen(POINT pt, MouseButton button) { QueueMouseButton(button, false, pt); }

void UiDriver::KeyDown(UINT vk) { QueueKey(vk, true); }
void UiDriver::KeyUp(UINT vk) { QueueKey(vk, false); }

void UiDriver::Press(UINT vk)
{
    KeyDown(vk);
    KeyUp(vk);
}

// Modifiers go down in the given order and come up in reverse, so Control and Shift around a key
// end with Shift up, then Control up.
void UiDriver::Press(UINT vk, std::initializer_list<UINT> modifiers)
{
    for (UINT m : modifiers)
        KeyDown(m);
    Press(vk);
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
        KeyUp(*it);
}

// Sends plain key events, leaving the characters to be worked out from the key state. Characters
// without a key in KeysFor are skipped silently.
void UiDriver::Type(const std::string& text)
{
    for (char ch : text) {
        UINT vk = 0;
        bool shift = false;
        if (!KeysFor(ch, &vk, &shift))
            continue;
        if (shift)
            Press(vk, {VK_SHIFT});
        else
            Press(vk);
    }
}

// Unlike Type, sends the characters along with the keys, as a display that types its own text
// does, so characters outside the ASCII layout get through with key code 0.
void UiDriver::TypeText(const std::string& utf8)
{
    for (char32_t c : vl::platform::DecodeUtf8(utf8.data(), utf8.size())) {
        const UINT control = c == '\r' ? VK_RETURN : c == '\t' ? VK_TAB : c == '\b' ? VK_BACK : 0;
        if (control != 0) {
            QueueDisplayKey(control, true);
            QueueDisplayKey(control, false);
            continue;
        }
        const std::string text = vl::platform::EncodeUtf8(std::u32string(1, c));
        UINT vk = 0;
        bool shift = false;
        // The range test has to precede the cast to char: U+0141 would be cut down to 0x41 and be
        // taken for 'A'.
        if (c == ' ')
            vk = VK_SPACE;
        else if (c >= 0x80 || !KeysFor(static_cast<char>(c), &vk, &shift))
            vk = 0;
        if (shift)
            QueueDisplayKey(VK_SHIFT, true);
        QueueDisplayKey(vk, true);
        // The text goes between press and release so that it belongs to the press just queued.
        QueueText(text);
        QueueDisplayKey(vk, false);
        if (shift)
            QueueDisplayKey(VK_SHIFT, false);
    }
}

int UiDriver::PumpUntilIdle(int limit)
{
    int count = 0;
    MSG msg;
    while (count < limit && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ++count;
        // The quit message is put back, so the loop must end here or it would fetch the same
        // message again.
        if (msg.message == WM_QUIT) {
            // Kept for whoever runs the real loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    if (count >= limit)
        failures_.push_back("the queue did not run dry after " + std::to_string(limit) + " messages");
    return count;
}

// Moves from one due timer to the next instead of jumping, because a late timer yields just one
// message. With a 30 ms timer, advancing 100 ms from its start stops at 30, 60 and 90, then covers
// the last 10.
void UiDriver::AdvanceClock(uint64_t ms)
{
    uint64_t end = vl::platform::ClockNow() + ms;
    PumpUntilIdle();
    for (;;) {
        int64_t delay = NextTimerDelay();
        uint64_t now = vl::platform::ClockNow();
        // A negative delay means there are no timers and must be tested before the cast to
        // unsigned.
        if (delay < 0 || now + static_cast<uint64_t>(delay) > end)
            break;
        vl::platform::AdvanceClock(static_cast<uint64_t>(delay));
        PumpUntilIdle();
    }
    uint64_t now = vl::platform::ClockNow();
    // Handlers may have moved the clock past the end themselves; the unsigned difference would
    // then wrap around.
    if (end > now)
        vl::platform::AdvanceClock(end - now);
    PumpUntilIdle();
}

std::vector<HWND> UiDriver::OpenMenuPopups() const
{
    // Desktop children run from the top of the z-order: the innermost pop-up first.
    std::vector<HWND> out;
    // Inserting at the front reverses the z-order, so the outermost pop-up comes first and
    // OpenMenuPopup takes the innermost from the back.
    for (Window* w : Desktop()->children)
        if (w->alive && w->cls != nullptr && w->cls->name == kMenuPopupClass && IsReallyVisible(w))
            out.insert(out.begin(), w->handle);
    return out;
}

HWND UiDriver::OpenMenuPopup() const
{
    std::vector<HWND> open = OpenMenuPopups();
    return open.empty() ? nullptr : open.back();
}

// The responder stays in place until it is replaced or ResetWindowSystem clears it.
void UiDriver::SetResponder(std::function<bool(HWND modal)> responder)
{
    vl::platform::SetModalResponder(std::move(responder));
}

} // namespace vl::platform::test
