// The message queue: sent and posted messages, retrieval with filters,
// translation and dispatch, queue status, waiting, registered messages and
// message hooks.
#include "platform/win/user/QueueInternal.h"
#include "platform/win/user/WindowState.h"

#include "platform/win/Clock.h"
#include "platform/win/Modal.h"
#include "platform/win/Presenter.h"

#include <algorithm>
#include <deque>
#include <strings.h>

namespace vl::platform::user {
namespace {

// Keeps one message queue and the list of message hooks, in plain statics without a lock. Posted
// messages are stored, while paint and timer messages are produced from current state only when
// someone asks. PeekMessage looks for posted messages first, then input, quit, paint and timers;
// GetMessage repeats it with WaitMessage in between, and DispatchMessage hands the result to the
// window procedure. Sent messages skip the queue: Send calls the procedure directly.
struct QueueState {
    std::deque<MSG> posted;
    // Quit is a flag and not a stored message, so WM_QUIT is delivered only once no posted or
    // input message matches the filter.
    bool quitPending = false;
    int quitCode = 0;
    UINT changed = 0;  // status bits that became true since the last look
    DWORD messageTime = 0;
    POINT messagePos{0, 0};
    // A name's index plus 0xC000 is its message number, so entries must not be removed or
    // reordered.
    std::vector<std::string> registered;
};

QueueState& Q()
{
    static QueueState q;
    return q;
}

// Hooks of all kinds share one list, newest first; `id` tells the kinds apart.
struct Hook {
    HHOOK handle;
    int id;
    HOOKPROC proc;
};

std::vector<Hook>& Hooks()
{
    static std::vector<Hook> hooks;
    return hooks;
}
uintptr_t g_nextHook = 0x100;

// Both bounds zero means no filter; otherwise both ends are included.
bool InRange(UINT message, UINT min, UINT max) { return (min == 0 && max == 0) || (message >= min && message <= max); }

} // namespace

bool MessageFilter::AcceptsMessage(UINT message) const { return InRange(message, min, max); }

bool MessageFilter::Accepts(HWND target, UINT message) const
{
    if (!InRange(message, min, max))
        return false;
    if (hwnd == nullptr)
        return true;
    // A handle of -1 asks only for messages that belong to no window.
    if (hwnd == reinterpret_cast<HWND>(intptr_t{-1}))
        return target == nullptr;
    if (target == hwnd)
        return true;
    // A window filter also lets through messages for the window's descendants. A target that no
    // longer exists has no ancestors to check and is refused.
    Window* t = Get(target);
    Window* h = Get(hwnd);
    return t != nullptr && h != nullptr && IsDescendant(h, t);
}

LRESULT Send(Window* w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (w == nullptr || !w->alive || w->proc == nullptr)
        return 0;
    if (HasHooks(WH_CALLWNDPROC)) {
        CWPSTRUCT cwp{lParam, wParam, msg, w->handle};
        CallHooks(WH_CALLWNDPROC, HC_ACTION, 0, reinterpret_cast<LPARAM>(&cwp));
        // The hook may have destroyed the window, so it is checked again before its procedure
        // runs.
        if (!w->alive)
            return 0;
    }
    WindowManager& wm = Wm();
    // Calls nest when a procedure sends further messages. Destroyed windows stay in the graveyard
    // until the outermost call has returned, so pointers held by the outer calls remain valid.
    wm.callDepth++;
    LRESULT r = w->proc(w->handle, msg, wParam, lParam);
    wm.callDepth--;
    if (wm.callDepth == 0)
        wm.graveyard.clear();
    return r;
}

void DropPostedMessages(HWND hwnd)
{
    auto& posted = Q().posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                 posted.end());
}

// The bits add up until PeekMessage clears them all or GetQueueStatus clears the ones it was asked
// about.
void NoteQueueChange(UINT bits) { Q().changed |= bits; }

void SetMessageStamp(DWORD time, POINT pt)
{
    Q().messageTime = time;
    Q().messagePos = pt;
}

// Registered message names and the last message's time and position survive a reset.
void ResetQueue()
{
    QueueState& q = Q();
    q.posted.clear();
    q.quitPending = false;
    q.quitCode = 0;
    q.changed = 0;
}

void ResetHooks() { Hooks().clear(); }

bool HasHooks(int idHook)
{
    for (const Hook& h : Hooks())
        if (h.id == idHook)
            return true;
    return false;
}

// Calls only the newest hook of this kind; older ones run if that one passes the call on through
// CallNextHookEx. The loop is left straight after the call, so a hook may remove itself.
LRESULT CallHooks(int idHook, int code, WPARAM wParam, LPARAM lParam)
{
    for (const Hook& h : Hooks())
        if (h.id == idHook)
            return h.proc(code, wParam, lParam);
    return 0;
}

namespace {

// Worked out afresh on each call. A pending quit counts as a posted message.
UINT CurrentStatus()
{
    UINT bits = InputStatus();
    if (!Q().posted.empty() || Q().quitPending)
        bits |= QS_POSTMESSAGE;
    if (AnyTimerDue())
        bits |= QS_TIMER;
    if (AnyPaintPending())
        bits |= QS_PAINT;
    return bits;
}

bool TakePosted(const MessageFilter& f, bool remove, MSG* out)
{
    auto& posted = Q().posted;
    for (auto it = posted.begin(); it != posted.end(); ++it) {
        if (!f.Accepts(it->hwnd, it->message))
            continue;
        *out = *it;
        // Erasing invalidates the iterator, which is harmless because the loop ends here.
        if (remove)
            posted.erase(it);
        return true;
    }
    return false;
}

// Builds WM_PAINT from the windows' own marks. Nothing is removed, so the message keeps coming
// until the window's paint state is cleared, as BeginPaint does.
bool TakePaint(const MessageFilter& f, MSG* out)
{
    if (!f.AcceptsMessage(WM_PAINT) || f.hwnd == reinterpret_cast<HWND>(intptr_t{-1}))
        return false;
    Window* root = f.hwnd != nullptr ? Get(f.hwnd) : Desktop();
    if (root == nullptr)
        return false;
    Window* w = FindWindowToPaint(root);
    if (w == nullptr)
        return false;
    POINT pt{};
    GetCursorPos(&pt);
    *out = MSG{w->handle, WM_PAINT, 0, 0, GetTickCount(), pt};
    return true;
}

// The order of these steps is the priority of the messages. A paint is only found when nothing
// posted or typed matches, and a timer only when no paint does.
bool PeekOnce(MSG* msg, const MessageFilter& f, bool remove)
{
    if (TakePosted(f, remove, msg))
        return true;
    if (TakeInputMessage(f, remove, msg))
        return true;
    QueueState& q = Q();
    if (q.quitPending && f.AcceptsMessage(WM_QUIT) &&
        (f.hwnd == nullptr || f.hwnd == reinterpret_cast<HWND>(intptr_t{-1}))) {
        POINT pt{};
        GetCursorPos(&pt);
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), pt};
        if (remove)
            q.quitPending = false;
        return true;
    }
    if (TakePaint(f, msg))
        return true;
    if (TakeTimerMessage(f, remove, msg))
        return true;
    return false;
}

} // namespace

} // namespace vl::platform::user

using namespace vl::platform::user;

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd == HWND_BROADCAST) {
        // Handles are copied because a receiver may destroy other windows; Send ignores a null
        // window.
        std::vector<HWND> tops;
        for (Window* c : Desktop()->children)
            tops.push_back(c->handle);
        for (HWND h : tops)
            Send(Get(h), msg, wParam, lParam);
        return 0;
    }
    return Send(Get(hwnd), msg, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    POINT pt{};
    GetCursorPos(&pt);
    if (hwnd == HWND_BROADCAST) {
        for (Window* c : Desktop()->children)
            Q().posted.push_back(MSG{c->handle, msg, wParam, lParam, GetTickCount(), pt});
        NoteQueueChange(QS_POSTMESSAGE);
        return TRUE;
    }
    // A null window is allowed and gives a message without a target, but a handle that is no
    // longer valid is refused.
    if (hwnd != nullptr && Get(hwnd) == nullptr)
        return FALSE;
    Q().posted.push_back(MSG{hwnd, msg, wParam, lParam, GetTickCount(), pt});
    NoteQueueChange(QS_POSTMESSAGE);
    return TRUE;
}

BOOL PostThreadMessage(DWORD, UINT msg, WPARAM wParam, LPARAM lParam) { return PostMessage(nullptr, msg, wParam, lParam); }

// Messages already posted still come first. A second call before delivery replaces the exit code.
void PostQuitMessage(int exitCode)
{
    Q().quitPending = true;
    Q().quitCode = exitCode;
    NoteQueueChange(QS_POSTMESSAGE);
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (msg == nullptr)
        return FALSE;
    // Fresh display events and a wake from another thread are handled first, so that what they
    // queue can be found by this very call.
    vl::platform::CurrentPresenter().PumpEvents();
    vl::platform::RunPendingWake();
    MessageFilter f{hwnd, filterMin, filterMax};
    bool remove = (removeFlags & PM_REMOVE) != 0;
    // Looking at the queue makes everything in it old for GetQueueStatus, even if the filter finds
    // nothing.
    Q().changed = 0;
    if (!PeekOnce(msg, f, remove))
        return FALSE;
    // A message that was only looked at does not change what GetMessageTime and GetMessagePos
    // report.
    if (remove)
        SetMessageStamp(msg->time, msg->pt);
    // The hook gets a pointer to the caller's message and so can change it before the caller sees
    // it.
    if (HasHooks(WH_GETMESSAGE))
        CallHooks(WH_GETMESSAGE, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(msg));
    return TRUE;
}

// Returns 0 for WM_QUIT and -1 for a null pointer, so a loop that only tests for nonzero would
// take -1 for a message.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (msg == nullptr)
        return -1;
    while (!PeekMessage(msg, hwnd, filterMin, filterMax, PM_REMOVE))
        WaitMessage();
    return msg->message != WM_QUIT;
}

BOOL WaitMessage()
{
    vl::platform::Presenter& presenter = vl::platform::CurrentPresenter();
    presenter.PumpEvents();
    if (CurrentStatus() & ~QS_PAINT & QS_ALLEVENTS)
        return TRUE;
    if (AnyPaintPending())
        return TRUE;
    // Negative when no timer is set.
    int64_t delay = NextTimerDelay();
    if (vl::platform::IsManualClock()) {
        // Waiting on the hand-driven clock: the modal responder may act; else
        // time jumps to the next timer; with no timer nothing can ever come.
        if (OfferIdleToResponder())
            return TRUE;
        if (delay >= 0) {
            vl::platform::AdvanceClock(static_cast<uint64_t>(delay));
            return TRUE;
        }
        // Quitting ends a loop that would otherwise turn forever without anything to wake it.
        ReportStall("a message loop waited with nothing queued, no timer set and the clock driven by hand");
        PostQuitMessage(0);
        return TRUE;
    }
    // What has been painted is shown before the thread goes to sleep.
    presenter.Present();
    // Long delays are cut to the range of an int, while a negative one passes through and means no
    // limit.
    presenter.WaitEvents(delay > INT32_MAX ? INT32_MAX : static_cast<int>(delay));
    vl::platform::RunPendingWake();
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (msg == nullptr)
        return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) {
        return msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
    }
    int ch = CharacterForKey(static_cast<UINT>(msg->wParam));
    // The characters are pushed to the front in reverse: for "ab" first b, then a, so a is read
    // first.
    std::u32string typed;
    if (TakeDisplayTextOfKey(*msg, &typed) && msg->message == WM_KEYDOWN) {
        // A key of a display that types itself: its characters are the ones
        // the display's layout or input method gave, in order, ahead of
        // anything else posted. Without text, only what the key table makes
        // that is no text (Enter, Tab, Backspace, Escape, Ctrl with a key).
        for (auto c = typed.rbegin(); c != typed.rend(); ++c)
            Q().posted.push_front(MSG{msg->hwnd, WM_CHAR, static_cast<WPARAM>(*c), msg->lParam, msg->time, msg->pt});
        if (!typed.empty()) {
            NoteQueueChange(QS_POSTMESSAGE);
            return TRUE;
        }
        // A printable character without display text is dropped here, as the display decides what
        // such a key types.
        if (ch >= 0x20 && ch != 0x7F)
            return TRUE;
    }
    // Keys without a character, which the key table reports as 0, post nothing.
    if (ch == 0)
        return TRUE;
    UINT charMsg = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    // The character comes next, ahead of anything else posted.
    Q().posted.push_front(MSG{msg->hwnd, charMsg, static_cast<WPARAM>(ch), msg->lParam, msg->time, msg->pt});
    NoteQueueChange(QS_POSTMESSAGE);
    return TRUE;
}

namespace {

int g_dispatchDepth = 0;

// Counts nested dispatches through its lifetime, so each return path of DispatchMessage lowers the
// depth again.
struct DispatchLevel {
    DispatchLevel() { ++g_dispatchDepth; }
    ~DispatchLevel() { --g_dispatchDepth; }
};

} // namespace

int vl::platform::DispatchDepth() { return g_dispatchDepth; }

// A handler called from the first loop sees depth 1 and still counts as outermost; one called from
// a loop inside that handler sees 2.
bool vl::platform::AtOutermostLoop() { return g_dispatchDepth <= 1 && ModalDepth() == 0; }

LRESULT DispatchMessage(const MSG* msg)
{
    if (msg == nullptr)
        return 0;
    const DispatchLevel level;
    // A timer with a callback goes straight to it and never reaches the window procedure, so it
    // also works without a window.
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, static_cast<UINT_PTR>(msg->wParam), GetTickCount());
        return 0;
    }
    Window* w = Get(msg->hwnd);
    if (w == nullptr)
        return 0;
    LRESULT r = Send(w, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT) {
        // A frame or background still owed is delivered even when the
        // procedure did not ask for it.
        if (Window* again = Get(msg->hwnd))
            if (again->framePending || again->erasePending)
                RedrawWindow(msg->hwnd, nullptr, nullptr, RDW_ERASENOW | RDW_NOCHILDREN);
    }
    return r;
}

// The high word holds what is waiting now, the low word what is also new since the last look. With
// a paint left pending, a first call reports QS_PAINT in both words and a second one only in the
// high word.
DWORD GetQueueStatus(UINT flags)
{
    vl::platform::CurrentPresenter().PumpEvents();
    UINT now = CurrentStatus();
    QueueState& q = Q();
    UINT fresh = q.changed & now & flags;
    // Only the bits asked about become old; others stay new for a later call.
    q.changed &= ~flags;
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(fresh), static_cast<WORD>(now & flags)));
}

BOOL GetInputState()
{
    vl::platform::CurrentPresenter().PumpEvents();
    // Mouse movement alone does not count as input here.
    return (InputStatus() & (QS_KEY | QS_MOUSEBUTTON)) != 0;
}

LONG GetMessageTime() { return static_cast<LONG>(Q().messageTime); }

DWORD GetMessagePos()
{
    POINT p = Q().messagePos;
    // x is in the low word and y in the high word. Each is cut to 16 bits, so readers must
    // sign-extend them to get negative coordinates back.
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

BOOL InSendMessage() { return FALSE; }

UINT RegisterWindowMessage(LPCSTR name)
{
    if (name == nullptr || *name == '\0')
        return 0;
    auto& list = Q().registered;
    // Names are compared without regard to case, and a known name returns its earlier number. The
    // first name gets 0xC000, the second 0xC001.
    for (size_t i = 0; i < list.size(); ++i)
        if (strcasecmp(list[i].c_str(), name) == 0)
            return static_cast<UINT>(0xC000 + i);
    // With at most 0x3FFF names the highest number is 0xFFFE, which still fits in 16 bits.
    if (list.size() >= 0x3FFF)
        return 0;
    list.emplace_back(name);
    return static_cast<UINT>(0xC000 + list.size() - 1);
}

DWORD GetCurrentThreadId() { return 1; }

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId)
{
    if (processId != nullptr)
        *processId = 1;
    // An unknown window gives 0, though the process id has been written by then.
    return IsWindow(hwnd) ? 1 : 0;
}

HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE, DWORD)
{
    if (proc == nullptr)
        return nullptr;
    HHOOK h = reinterpret_cast<HHOOK>(g_nextHook);
    // Handles are counted upwards and not reused, so an old one cannot remove a newer hook.
    g_nextHook += 4;
    // The newest hook is called first.
    Hooks().insert(Hooks().begin(), Hook{h, idHook, proc});
    return h;
}

BOOL UnhookWindowsHookEx(HHOOK hook)
{
    auto& hooks = Hooks();
    for (auto it = hooks.begin(); it != hooks.end(); ++it)
        if (it->handle == hook) {
            hooks.erase(it);
            return TRUE;
        }
    return FALSE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    auto& hooks = Hooks();
    auto it = std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.handle == hook; });
    // If the calling hook has been removed meanwhile, its place in the list is lost and the chain
    // ends with 0.
    if (it == hooks.end())
        return 0;
    int id = it->id;
    // Goes on from the entry after the caller to the next of the same kind. In a list A, B, C
    // where only A and C share an id, A's call reaches C.
    for (++it; it != hooks.end(); ++it)
        if (it->id == id)
            return it->proc(code, wParam, lParam);
    return 0;
}

BOOL CallMsgFilter(MSG* msg, int code)
{
    if (msg == nullptr || !HasHooks(WH_MSGFILTER))
        return FALSE;
    // A nonzero result from the hook tells the caller that the message has been dealt with.
    return CallHooks(WH_MSGFILTER, code, 0, reinterpret_cast<LPARAM>(msg)) != 0;
}
