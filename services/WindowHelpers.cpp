/*
 * Wraps Win32 calls for callers that hold 16-bit points and rectangles, dialog references or
 * handles that may be null. Dialog calls turn their WindowRef into a window through
 * DialogWindowOf, and menu calls go through MainMenu; both look the window up anew on each call,
 * since this code caches nothing. The longer routines drain a dialog's queue, find the taskbar's
 * edge and step through the palette windows.
 */
#include "services/WindowHelpers.h"

#include <cstring>

#include "platform/framework/Wnd.h"
#include "platform/win/AppBar.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Clock.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"
#include "platform/win/Menu.h"
#include "platform/win/User.h"
#include "services/EngineServices.h"
#include "services/ImageWindowAccess.h"
#include "services/SystemEnvironment.h"

namespace {

HWND DialogWindowOf(WindowRef ref)
{
    // Starts null so that a reference the lookup leaves unresolved reads as "no window", which the
    // callers below test for.
    HWND window = nullptr;
    WindowRef resolved = 0;
    ResolveWindowRef(ref, &window, &resolved);
    return window;
}

HMENU MainMenu()
{
    HWND owner = GetEngineOwnerWindow();
    return owner != nullptr ? GetMenu(owner) : nullptr;
}

} // namespace

// ---- Points and the cursor --------------------------------------------------------

void ClearShortPoint(ShortPoint* point)
{
    if (point != nullptr)
        *point = ShortPoint();
}

// A negative dx or dy grows the rectangle. (10, 10, 50, 40) inset by 5 and 3 becomes (15, 13, 45,
// 37).
void InsetShortRect(ShortRect* rect, int16_t dx, int16_t dy)
{
    if (rect == nullptr)
        return;
    rect->left = static_cast<int16_t>(rect->left + dx);
    rect->right = static_cast<int16_t>(rect->right - dx);
    rect->top = static_cast<int16_t>(rect->top + dy);
    rect->bottom = static_cast<int16_t>(rect->bottom - dy);
}

void GetCursorPosShort(ShortPoint* point)
{
    POINT p{};
    GetCursorPos(&p);
    if (point != nullptr)
        *point = ShortPoint::FromPoint(p);
}

void ScreenToDialog(WindowRef ref, ShortPoint* point)
{
    if (point == nullptr)
        return;
    POINT p{point->x, point->y};
    ScreenToClient(DialogWindowOf(ref), &p);
    *point = ShortPoint::FromPoint(p);
}

void DialogToScreen(WindowRef ref, ShortPoint* point)
{
    if (point == nullptr)
        return;
    POINT p{point->x, point->y};
    ClientToScreen(DialogWindowOf(ref), &p);
    *point = ShortPoint::FromPoint(p);
}

void ClipCursorTo(RECT rect) { ClipCursor(rect.left == 0 ? nullptr : &rect); }

// ---- Windows ------------------------------------------------------------------

void HideWindow(HWND window) { ShowWindow(window, SW_HIDE); }

void RevealWindow(HWND window, int32_t activate) { ShowWindow(window, activate != 0 ? SW_SHOW : SW_SHOWNOACTIVATE); }

// Just the width and height of the window's screen rectangle are used. MoveWindow takes x and y in
// screen coordinates for a top-level window and in the parent's client coordinates for a child.
int32_t MoveWindowTo(HWND window, int16_t x, int16_t y)
{
    if (window == nullptr)
        return 0;
    RECT rect{};
    GetWindowRect(window, &rect);
    return MoveWindow(window, x, y, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

void GetWindowShortRect(HWND window, ShortRect* rect)
{
    // Zeroed first, so a failed GetWindowRect gives an empty rectangle and not stray values.
    RECT r{};
    GetWindowRect(window, &r);
    if (rect != nullptr)
        *rect = ShortRect::FromRect(r);
}

// Right and bottom are exclusive, so a rectangle from GetWindowShortRect puts a top-level window
// back at the same place and size.
void MoveWindowToRect(HWND window, const ShortRect& rect)
{
    MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

void CenterDialogWindow(HWND window)
{
    if (window == nullptr)
        return;
    // A window that already has a permanent object must use it, because a handle can belong to one
    // permanent CWnd at a time and a second Attach would clash with it.
    if (CWnd* object = CWnd::FromHandlePermanent(window)) {
        object->CenterWindow();
        return;
    }
    // The hook procedures of the common dialogs hold only the handle; the
    // framework's centring needs a window object for the call.
    CWnd attached;
    if (attached.Attach(window)) {
        attached.CenterWindow();
        // The window belongs to someone else. Without Detach, the destructor of the local object
        // would destroy it on leaving the scope.
        attached.Detach();
    }
}

void InvalidateWholeWindow(HWND window) { InvalidateRect(window, nullptr, TRUE); }

void InvalidateWholeWindowNoErase(HWND window) { InvalidateRect(window, nullptr, FALSE); }

void InvalidateWindowRect(HWND window, const RECT& rect) { InvalidateRect(window, &rect, FALSE); }

void ActivateWindowIfAny(HWND window)
{
    if (window != nullptr)
        SetActiveWindow(window);
}

void SetWindowTextOf(HWND window, const char* text) { SetWindowText(window, text); }

void EnableDialogWindow(WindowRef ref, int32_t flag)
{
    if (HWND window = DialogWindowOf(ref))
        EnableWindow(window, flag != 0 ? TRUE : FALSE);
}

// Nothing happens for a reference without a window; SetFocus with null would take the keyboard
// focus away from whichever window has it.
void FocusDialogWindow(WindowRef ref)
{
    if (HWND window = DialogWindowOf(ref))
        SetFocus(window);
}

// Takes messages off the queue without dispatching them, so clicks and keys that piled up never
// reach the dialog. The window filter also matches messages of its child controls.
void DrainDialogMessages(WindowRef ref)
{
    HWND window = DialogWindowOf(ref);
    if (window == nullptr)
        return;
    const DWORD start = GetTickCount();
    bool releaseThrownAway = false;
    MSG msg;
    // The unsigned difference stays right when the tick count wraps past 32 bits. The time limit
    // is needed because PM_REMOVE does not take a WM_PAINT off the queue while the window still
    // has an invalid area, so the loop might not run dry by itself.
    while (GetTickCount() - start < kDrainDialogLimitMs && PeekMessage(&msg, window, 0, 0, PM_REMOVE | PM_NOYIELD)) {
        if (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONUP || msg.message == WM_MBUTTONUP)
            releaseThrownAway = true;
    }
    // A press taken before the drain holds the mouse until its release. With
    // the release gone the dialog would keep it, and the next click (on OK
    // or Cancel) would only end that press.
    if (releaseThrownAway) {
        HWND holder = GetCapture();
        // Capture held outside this dialog is left alone, since the lost release was not meant for
        // that window.
        if (holder != nullptr && (holder == window || IsChild(window, holder)))
            ReleaseCapture();
    }
}

void GetScreenRectWithoutTaskbar(ShortRect* rect)
{
    if (rect == nullptr)
        return;
    // The whole screen is stored first, so the early return below still leaves a usable rectangle.
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    *rect = ShortRect(0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1));
    APPBARDATA data{};
    data.cbSize = sizeof data;
    if (UseNewShellLook() == 0 || !SHAppBarMessage(ABM_GETTASKBARPOS, &data))
        return;
    // The taskbar reaches a little past the screen on its outer sides, which
    // tells its edge.
    const RECT& bar = data.rc;
    // A bar spanning the full width lies at the top or bottom. On a 1024 x 768 screen a bar of
    // (-2, 740, 1026, 770) has a top that is not negative, so the rectangle's bottom becomes 740.
    if (bar.left <= 0 && bar.right >= width) {
        if (bar.top < 0)
            rect->top = static_cast<int16_t>(bar.bottom);
        else
            rect->bottom = static_cast<int16_t>(bar.top);
    } else if (bar.left < 0 && bar.right < width) {
        // Past the left side but short of the right one: a bar on the left edge, whose right side
        // is where the free area starts.
        rect->left = static_cast<int16_t>(bar.right);
    } else {
        rect->right = static_cast<int16_t>(bar.left);
    }
}

// ---- Menus of the engine owner window ------------------------------------------------

void EnableMainMenuItem(uint16_t command, int32_t flag)
{
    if (HMENU menu = MainMenu())
        EnableMenuItem(menu, command, MF_BYCOMMAND | (flag != 0 ? MF_ENABLED : MF_GRAYED));
}

int32_t CheckMainMenuItem(uint16_t command, int32_t flag)
{
    HMENU menu = MainMenu();
    if (menu == nullptr)
        return 0;
    // CheckMenuItem answers MF_CHECKED or MF_UNCHECKED for the earlier state and -1 for a command
    // the menu lacks, so a caller can see three outcomes.
    return static_cast<int32_t>(CheckMenuItem(menu, command, MF_BYCOMMAND | (flag != 0 ? MF_CHECKED : MF_UNCHECKED)));
}

// Positions count from zero, as MF_BYPOSITION expects: 2 is the third entry of the menu bar.
int MainMenuColumnOf(uint16_t command)
{
    switch (command) {
    case 5250: return 2;
    case 5056: return 3;
    case 5113: return 4;
    default: return 5;
    }
}

// The bar on screen may keep its old look until it is drawn again, so follow a change with
// RedrawMainMenu.
void EnableMainMenuColumn(uint16_t command, int32_t flag)
{
    if (HMENU menu = MainMenu())
        EnableMenuItem(menu, static_cast<UINT>(MainMenuColumnOf(command)),
                       MF_BYPOSITION | (flag != 0 ? MF_ENABLED : MF_GRAYED));
}

void RedrawMainMenu()
{
    if (HWND owner = GetEngineOwnerWindow())
        DrawMenuBar(owner);
}

// ---- Clipboard, timers and time -----------------------------------------------------

int32_t HasClipboardText() { return IsClipboardFormatAvailable(CF_TEXT) ? 1 : 0; }

// Counts bytes without the terminator. A clipboard that cannot be opened, for instance because
// another window holds it, also gives 0.
int32_t GetClipboardTextLength(HWND window)
{
    if (!OpenClipboard(window))
        return 0;
    size_t length = 0;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        // The handle stays the clipboard's property: it is locked and unlocked here but must not
        // be freed.
        auto block = static_cast<HGLOBAL>(data);
        // The text may lack its terminator; it is never read past its block.
        if (const auto* text = static_cast<const char*>(GlobalLock(block))) {
            length = strnlen(text, GlobalSize(block));
            GlobalUnlock(block);
        }
    }
    // Reached on every path after a successful open; a clipboard left open would lock other
    // programs out.
    CloseClipboard();
    return static_cast<int32_t>(length);
}

// With no callback the ticks arrive as WM_TIMER messages at the window. Starting an id that is
// already running on that window replaces its interval.
void StartTimer(HWND window, uint16_t id, uint16_t milliseconds) { SetTimer(window, id, milliseconds, nullptr); }

// A WM_TIMER already in the queue is not removed, so the window can still see one tick afterwards.
void StopTimer(HWND window, uint16_t id) { KillTimer(window, id); }

int32_t GetTickUnits(int16_t kind)
{
    // Widened to 64 bits because ms * 60 would overflow 32 bits after about 20 hours. 2500 ms
    // gives 150 for kind 1 and 2 for kind 2.
    const uint64_t ms = GetTickCount();
    if (kind == 1)
        return static_cast<int32_t>(ms * 60 / 1000);
    if (kind == 2)
        return static_cast<int32_t>(ms / 1000);
    return 0;
}

int32_t SeekFileFromStart(HFILE file, int32_t offset) { return _llseek(file, offset, 0); }

// ---- Image windows and palettes ------------------------------------------------------

uint16_t GetImageWindowRefKind(const ImageWindowRecord* window)
{
    const ImageWindowRecord* fallback = GetDefaultImageWindowRecord();
    // The null test keeps a null window from matching a default record that does not exist.
    return fallback != nullptr && window == fallback ? kRefKindDefaultImageWindow : kRefKindImageWindow;
}

// To visit the whole table, start with null and pass each answer back in. With windows in slots 0
// and 2 and slot 1 empty, the calls give slot 0, slot 2 and then null.
HWND GetNextPaletteWindow(HWND window)
{
    int slot = 0;
    if (window != nullptr) {
        while (slot < kPaletteWindowTableSlots && GetPaletteWindowInSlot(slot) != window)
            ++slot;
        if (slot == kPaletteWindowTableSlots)
            return nullptr;
        // Steps past the window itself, otherwise the search below would return it again.
        ++slot;
    }
    for (; slot < kPaletteWindowTableSlots; ++slot)
        if (HWND next = GetPaletteWindowInSlot(slot))
            return next;
    return nullptr;
}

int32_t WasWindowPaletteSetUp() { return GetWindowPaletteSetUpFlag(); }
