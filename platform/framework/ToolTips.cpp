// Tool tips of framework windows: one tool-tip control shared by every
// window that enabled tool tips. A message hook sees the mouse messages as
// they leave the queue; those of such a window (or of its children) ask the
// window which tool lies under the pointer; when that changes, the
// control's single tool is replaced, and the message is relayed so that the
// control times the tip.
#include "platform/framework/Wnd.h"

#include "platform/framework/Module.h"

#include <cstring>
#include <set>

namespace {

struct ToolTipState {
    HWND tip = nullptr;
    // The tool the control holds now.
    HWND toolHwnd = nullptr;
    UINT_PTR toolId = 0;
    bool hasTool = false;
    HHOOK hook = nullptr;
};

ToolTipState& State()
{
    static ToolTipState state;
    return state;
}

std::set<HWND>& Enabled()
{
    static std::set<HWND> windows;
    return windows;
}

// Whether the remembered control is still ours (the window system may have
// been reset and the handle given to another window).
bool TipAlive(HWND tip)
{
    char name[64] = {};
    return tip != nullptr && ::IsWindow(tip) && ::GetClassName(tip, name, sizeof name) > 0 &&
           std::strcmp(name, TOOLTIPS_CLASS) == 0;
}

HWND SharedTip()
{
    ToolTipState& s = State();
    if (TipAlive(s.tip))
        return s.tip;
    vl::platform::RegisterCommonControlClasses();
    s.tip = ::CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, nullptr,
                             nullptr, AfxGetInstanceHandle(), nullptr);
    s.hasTool = false;
    return s.tip;
}

void DropTool()
{
    ToolTipState& s = State();
    if (!s.hasTool)
        return;
    if (TipAlive(s.tip)) {
        TOOLINFO info{};
        info.cbSize = sizeof info;
        info.hwnd = s.toolHwnd;
        info.uId = s.toolId;
        ::SendMessage(s.tip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&info));
    }
    s.hasTool = false;
}

// The nearest window from `hwnd` up to its top-level window that enabled
// tool tips and has an object.
CWnd* ToolOwner(HWND hwnd)
{
    std::set<HWND>& enabled = Enabled();
    for (auto it = enabled.begin(); it != enabled.end();)
        it = ::IsWindow(*it) ? std::next(it) : enabled.erase(it);
    for (HWND h = hwnd; h != nullptr; h = ::GetParent(h)) {
        if (enabled.count(h) != 0) {
            if (CWnd* wnd = CWnd::FromHandlePermanent(h))
                return wnd;
        }
        if (!(::GetWindowLong(h, GWL_STYLE) & WS_CHILD))
            break;
    }
    return nullptr;
}

void RelayToolTipMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

LRESULT ToolTipHook(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg != nullptr && msg->hwnd != nullptr)
        RelayToolTipMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    return ::CallNextHookEx(State().hook, code, wParam, lParam);
}

} // namespace

BOOL CWnd::EnableToolTips(BOOL enable)
{
    if (m_hWnd == nullptr)
        return FALSE;
    if (enable) {
        Enabled().insert(m_hWnd);
        // The hook goes with the window system when that is reset: put it
        // in place again (once).
        ToolTipState& s = State();
        if (s.hook != nullptr)
            ::UnhookWindowsHookEx(s.hook);
        s.hook = ::SetWindowsHookEx(WH_GETMESSAGE, ToolTipHook, nullptr, 0);
    } else {
        Enabled().erase(m_hWnd);
        if (State().hasTool && (State().toolHwnd == m_hWnd || ::IsChild(m_hWnd, State().toolHwnd)))
            DropTool();
    }
    return TRUE;
}

INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFO* info) const
{
    // The child window under the point, when it has an id.
    HWND hit = nullptr;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(child))
            continue;
        RECT rect{};
        ::GetWindowRect(child, &rect);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        if (::PtInRect(&rect, point)) {
            hit = child;
            break;
        }
    }
    int id = hit != nullptr ? ::GetDlgCtrlID(hit) : 0;
    if (hit == nullptr || id <= 0 || id >= 0xFFFF)
        return -1;
    if (info != nullptr) {
        info->hwnd = m_hWnd;
        info->uId = reinterpret_cast<UINT_PTR>(hit);
        info->uFlags |= TTF_IDISHWND;
        info->lpszText = LPSTR_TEXTCALLBACK;
    }
    return id;
}

void CWnd::CancelToolTips(BOOL)
{
    ToolTipState& s = State();
    if (TipAlive(s.tip))
        ::SendMessage(s.tip, TTM_POP, 0, 0);
}

namespace {

void RelayToolTipMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_MOUSEMOVE && msg != WM_LBUTTONDOWN && msg != WM_LBUTTONUP && msg != WM_RBUTTONDOWN &&
        msg != WM_RBUTTONUP && msg != WM_MBUTTONDOWN && msg != WM_MBUTTONUP)
        return;
    if (Enabled().empty())
        return;
    CWnd* owner = ToolOwner(hwnd);
    if (owner == nullptr) {
        DropTool();
        return;
    }
    POINT point{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    ::MapWindowPoints(hwnd, owner->m_hWnd, &point, 1);
    TOOLINFO info{};
    info.cbSize = sizeof info;
    INT_PTR hit = owner->OnToolHitTest(CPoint(point), &info);
    ToolTipState& s = State();
    HWND tip = SharedTip();
    if (tip == nullptr)
        return;
    if (hit == -1) {
        DropTool();
        return;
    }
    if (!s.hasTool || s.toolHwnd != info.hwnd || s.toolId != info.uId) {
        DropTool();
        // The shared control is told of every message: it must not watch
        // the window itself as well.
        info.uFlags &= ~static_cast<UINT>(TTF_SUBCLASS);
        if (!(info.uFlags & TTF_IDISHWND) && ::IsRectEmpty(&info.rect))
            ::GetClientRect(info.hwnd, &info.rect);
        if (::SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)) == 0)
            return;
        s.hasTool = true;
        s.toolHwnd = info.hwnd;
        s.toolId = info.uId;
    }
    MSG relayed{hwnd, msg, wParam, lParam, 0, {0, 0}};
    ::SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

} // namespace
