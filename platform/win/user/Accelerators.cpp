// Accelerator tables: loaded from resources or made from entries, and the
// translation of key messages into WM_COMMAND / WM_SYSCOMMAND.
#include "platform/win/Menu.h"

#include "platform/win/Resources.h"
#include "platform/win/user/MenuState.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace vl::platform::user {
namespace {

// Keeps accelerator tables in one process-wide registry and turns key messages into commands.
// LoadAccelerators and CreateAcceleratorTable both register a copy of their entries through
// NewTable, which hands out the handle the other calls look up. TranslateAccelerator takes the
// first entry that Matches accepts, checks it against the window's menus and sends the command
// before it returns. A result of 1 means the key is used up, even when nothing was sent.
struct AccelRegistry {
    std::unordered_map<HACCEL, std::vector<ACCEL>> tables;
    uintptr_t next = 0x00D00010;
};

AccelRegistry& A()
{
    static AccelRegistry a;
    return a;
}

// Handles are counter values, not addresses: after a first handle h the next is h + 4. The counter
// is not wound back when tables are erased or reset, so an old handle does not come to name a
// newer table.
HACCEL NewTable(std::vector<ACCEL> entries)
{
    AccelRegistry& a = A();
    HACCEL h = reinterpret_cast<HACCEL>(a.next);
    a.next += 4;
    a.tables.emplace(h, std::move(entries));
    return h;
}

// The high bit of GetKeyState means held down; the low bit is the toggle state and has to be
// masked off.
bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

bool Matches(const ACCEL& e, const MSG& msg)
{
    bool alt = Down(VK_MENU);
    if (e.fVirt & FVIRTKEY) {
        if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
            return false;
        if (msg.wParam != e.key)
            return false;
        // Modifiers must agree exactly, not just be present: an entry for Ctrl+S does not match
        // Ctrl+Shift+S, because Shift is down without FSHIFT.
        return Down(VK_SHIFT) == ((e.fVirt & FSHIFT) != 0) && Down(VK_CONTROL) == ((e.fVirt & FCONTROL) != 0) &&
               alt == ((e.fVirt & FALT) != 0);
    }
    // Character entries match the character typed; Alt must be as the entry says.
    if (msg.message != WM_CHAR && msg.message != WM_SYSCHAR)
        return false;
    if (msg.wParam != e.key)
        return false;
    return alt == ((e.fVirt & FALT) != 0);
}

} // namespace

void ResetAccelerators() { A().tables.clear(); }

} // namespace vl::platform::user

using namespace vl::platform::user;

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name)
{
    std::vector<ACCEL> table;
    if (!vl::platform::ReadAcceleratorResource(instance, name, &table))
        return nullptr;
    return NewTable(std::move(table));
}

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count)
{
    if (entries == nullptr || count <= 0)
        return nullptr;
    return NewTable(std::vector<ACCEL>(entries, entries + count));
}

BOOL DestroyAcceleratorTable(HACCEL table) { return A().tables.erase(table) > 0 ? TRUE : FALSE; }

int CopyAcceleratorTable(HACCEL table, ACCEL* entries, int count)
{
    auto it = A().tables.find(table);
    if (it == A().tables.end())
        return 0;
    int size = static_cast<int>(it->second.size());
    // A null buffer asks for the size, so a caller can allocate before a second call.
    if (entries == nullptr)
        return size;
    // With 5 entries a count of 3 copies 3, a count of 9 copies 5 and a negative count copies
    // none.
    int n = std::min(size, std::max(count, 0));
    std::copy_n(it->second.begin(), n, entries);
    return n;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg)
{
    if (msg == nullptr || hwnd == nullptr || !IsWindow(hwnd))
        return 0;
    UINT m = msg->message;
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_CHAR && m != WM_SYSCHAR)
        return 0;
    auto it = A().tables.find(table);
    if (it == A().tables.end())
        return 0;
    const ACCEL* hit = nullptr;
    for (const ACCEL& e : it->second)
        if (Matches(e, *msg)) {
            hit = &e;
            break;
        }
    if (hit == nullptr)
        return 0;
    // The command is copied out of the table before any message is sent, since a handler may
    // destroy the table.
    UINT cmd = hit->cmd;
    // A command of the system menu goes as a system command; one whose item
    // in the window's menu is disabled goes nowhere, but the key is used up.
    // The owner may bring its menu up to date first, as when it opens.
    HMENU sys = cmd >= SC_SIZE ? GetSystemMenu(hwnd, FALSE) : nullptr;
    bool inSystem = sys != nullptr && GetMenuState(sys, cmd, MF_BYCOMMAND) != 0xFFFFFFFFu;
    HMENU menu = GetMenu(hwnd);
    // A disabled window or a held mouse capture stops the command, but the key still counts as
    // translated.
    bool send = IsWindowEnabled(hwnd) && GetCapture() == nullptr;
    if (inSystem) {
        if (send && (GetMenuState(sys, cmd, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0)
            SendMessage(hwnd, WM_SYSCOMMAND, cmd, 0);
        return 1;
    }
    if (menu != nullptr && send) {
        MenuObject* holder = nullptr;
        int pos = -1;
        if (FindMenuItem(menu, cmd, MF_BYCOMMAND, &holder, &pos) != nullptr) {
            SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
            if (holder != nullptr && holder->handle != menu && IsWindow(hwnd)) {
                // The pop-up holding the command.
                HMENU popup = holder->handle;
                SendMessage(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(0, 0));
            }
            // The menu is fetched again because the handlers may have replaced it. A command found
            // in no menu is still sent.
            UINT state = GetMenuState(GetMenu(hwnd), cmd, MF_BYCOMMAND);
            if (state != 0xFFFFFFFFu && (state & (MF_GRAYED | MF_DISABLED)))
                send = false;
        }
    }
    // The high word 1 tells the receiver that the command came from an accelerator, not from a
    // menu.
    if (send && IsWindow(hwnd))
        SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(cmd), 1), 0);
    return 1;
}
