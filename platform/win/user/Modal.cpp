// Modal loops and the responder that answers them in tests.
#include "platform/win/Modal.h"

#include "platform/win/Clock.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Presenter.h"
#include "platform/win/user/QueueInternal.h"
#include "platform/win/user/WindowState.h"

#include <cstdio>
#include <vector>

namespace vl::platform {
namespace {

// How much hand-driven time a modal loop may let pass without its responder
// doing anything before it counts as unanswered.
constexpr uint64_t kUnansweredLimitMs = 10 * 60 * 1000;

struct ModalEntry {
    HWND window = nullptr;
    uint64_t idleSince = 0;
};

struct ModalState {
    std::vector<ModalEntry> stack;
    ModalResponder responder;
    StallHandler stall;
    unsigned entered = 0;
};

ModalState& M()
{
    static ModalState m;
    return m;
}

std::string Describe(HWND hwnd)
{
    char text[128] = {};
    char cls[64] = {};
    GetClassName(hwnd, cls, sizeof cls);
    GetWindowText(hwnd, text, sizeof text);
    return std::string("\"") + text + "\" (class " + cls + ")";
}

} // namespace

bool ModalWindowsCanBeAnswered() { return CurrentPresenter().IsInteractive() || IsManualClock(); }

void EnterModalLoop(HWND modal)
{
    M().stack.push_back(ModalEntry{modal, ClockNow()});
    ++M().entered;
}

void LeaveModalLoop(HWND modal)
{
    auto& s = M().stack;
    for (auto it = s.rbegin(); it != s.rend(); ++it)
        if (it->window == modal) {
            s.erase(std::next(it).base());
            return;
        }
}

HWND CurrentModalWindow() { return M().stack.empty() ? nullptr : M().stack.back().window; }
int ModalDepth() { return static_cast<int>(M().stack.size()); }
unsigned ModalLoopsEntered() { return M().entered; }
HWND ModalWindowAt(int index)
{
    const auto& s = M().stack;
    return index >= 0 && static_cast<size_t>(index) < s.size() ? s[static_cast<size_t>(index)].window : nullptr;
}

void SetModalResponder(ModalResponder responder) { M().responder = std::move(responder); }
void SetStallHandler(StallHandler handler) { M().stall = std::move(handler); }

bool ModalIdle(HWND modal)
{
    if (!IsManualClock()) {
        WaitMessage();
        return true;
    }
    ModalState& m = M();
    ModalEntry* entry = m.stack.empty() ? nullptr : &m.stack.back();
    if (m.responder && modal != nullptr) {
        // A copy: the responder may install another one while it runs.
        ModalResponder responder = m.responder;
        if (responder(modal)) {
            entry = m.stack.empty() ? nullptr : &m.stack.back();
            if (entry != nullptr)
                entry->idleSince = ClockNow();
            return true;
        }
    }
    int64_t delay = user::NextTimerDelay();
    bool answered = m.responder != nullptr;
    if (answered && delay >= 0 && (entry == nullptr || ClockNow() + static_cast<uint64_t>(delay) - entry->idleSince <= kUnansweredLimitMs)) {
        AdvanceClock(static_cast<uint64_t>(delay));
        return true;
    }
    user::ReportStall(modal != nullptr ? ("modal window " + Describe(modal) + " was left unanswered").c_str()
                                       : "a modal loop was left unanswered");
    return false;
}

namespace {

// The button that changes nothing: Cancel, else No, else Abort; a window
// with none of them is sent Cancel, as the Escape key sends it (a box with
// only OK takes it for OK).
int CancellingAnswer(HWND modal)
{
    for (int safe : {IDCANCEL, IDNO, IDABORT})
        if (GetDlgItem(modal, safe) != nullptr)
            return safe;
    return IDCANCEL;
}

} // namespace

bool RunModalLoop(HWND modal, HWND owner, int filterCode, const std::function<bool()>& ended,
                  const std::function<bool(MSG&)>& preTranslate)
{
    EnterModalLoop(modal);
    bool result = true;
    bool idleSent = false;
    bool cancelled = false;
    while (!ended()) {
        // A quit signal cancels the innermost window first; the loops
        // around it cancel theirs as it returns. Once only: a window that
        // will not be cancelled stays for its answer.
        if (!cancelled && QuitCancelsModalWindows() && CurrentModalWindow() == modal && IsWindow(modal)) {
            cancelled = true;
            SendMessage(modal, WM_COMMAND, MAKEWPARAM(CancellingAnswer(modal), BN_CLICKED), 0);
            continue;
        }
        MSG msg;
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            idleSent = false;
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                result = false;
                break;
            }
            if (CallMsgFilter(&msg, filterCode))
                continue;
            if (preTranslate && preTranslate(msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            continue;
        }
        if (!idleSent && owner != nullptr && IsWindow(owner)) {
            idleSent = true;
            SendMessage(owner, WM_ENTERIDLE, static_cast<WPARAM>(filterCode), reinterpret_cast<LPARAM>(modal));
            continue;
        }
        if (ended())
            break;
        if (!ModalIdle(modal)) {
            result = false;
            break;
        }
        idleSent = false;
    }
    LeaveModalLoop(modal);
    return result;
}

} // namespace vl::platform

namespace vl::platform::user {

bool OfferIdleToResponder()
{
    ModalState& m = M();
    if (!m.responder || m.stack.empty())
        return false;
    ModalResponder responder = m.responder;
    return responder(m.stack.back().window);
}

void ReportStall(const char* what)
{
    ModalState& m = M();
    if (m.stall)
        m.stall(what);
    else
        std::fprintf(stderr, "velluna: %s\n", what);
}

} // namespace vl::platform::user
