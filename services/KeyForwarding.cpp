// Keys typed in floating palettes go to the main window.
#include "platform/win/User.h"
#include "services/DialogKitTable.h"
#include "services/DialogProcedure.h"
#include "services/EngineServices.h"

namespace {

HHOOK g_keyHook = nullptr;

bool IsKeyMessage(UINT msg)
{
    switch (msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: return true;
    default: return false;
    }
}

// Whether the window, or a window it lies in, is a small-caption tool window
// owned directly by the owner.
bool InsidePaletteOf(HWND window, HWND owner)
{
    for (HWND w = window; w != nullptr; w = GetParent(w)) {
        if (IsSmallCaptionWindow(w) && GetWindow(w, GW_OWNER) == owner)
            return true;
        if ((GetWindowLong(w, GWL_STYLE) & WS_CHILD) == 0)
            break;
    }
    return false;
}

} // namespace

LRESULT KeyForwardingHook(int code, WPARAM wParam, LPARAM lParam)
{
    // Only a message on its way out of the queue is taken, never one that
    // is only looked at.
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg != nullptr && IsKeyMessage(msg->message)) {
        HWND owner = GetEngineOwnerWindow();
        if (owner != nullptr && msg->hwnd != owner && InsidePaletteOf(msg->hwnd, owner)) {
            SetFocus(owner);
            PostMessage(owner, msg->message, msg->wParam, msg->lParam);
            // What the loop goes on to dispatch is nothing at all.
            msg->message = WM_NULL;
            return 1;
        }
    }
    return CallNextHookEx(g_keyHook, code, wParam, lParam);
}

void InstallKeyForwardingHook()
{
    RemoveKeyForwardingHook();
    g_keyHook = SetWindowsHookEx(WH_GETMESSAGE, KeyForwardingHook, nullptr, GetCurrentThreadId());
}

void RemoveKeyForwardingHook()
{
    if (g_keyHook != nullptr) {
        UnhookWindowsHookEx(g_keyHook);
        g_keyHook = nullptr;
    }
}
