// Internal state of menus, shared by the menu files of this folder: the menu
// objects behind HMENU handles, their layout and drawing, and the tracking
// loop.
#pragma once

#include "platform/win/Menu.h"
#include "platform/win/user/WindowState.h"

#include <string>
#include <vector>

namespace vl::platform::user {

// Item type bits (what the item is and how it is laid out) and state bits.
constexpr UINT kMenuTypeBits = MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP | MF_MENUBREAK | MF_MENUBARBREAK |
                               MF_RIGHTJUSTIFY | MFT_RADIOCHECK;
constexpr UINT kMenuStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT | MF_HILITE;

struct MenuItem {
    UINT type = 0;   // kMenuTypeBits
    UINT state = 0;  // kMenuStateBits
    UINT id = 0;
    HMENU submenu = nullptr;
    std::string text;
    ULONG_PTR data = 0;
    RECT rect{};     // bar items: window coordinates; pop-up items: client coordinates
    int accelX = 0;  // pop-up items: where the accelerator text starts, from rect.left
};

struct MenuObject {
    HMENU handle = nullptr;
    bool popup = false;
    bool system = false;   // a window's system menu
    std::vector<MenuItem> items;
    HWND window = nullptr; // the window whose bar it is
    SIZE size{};           // pop-up: the window size of the last layout
};

MenuObject* GetMenuObject(HMENU menu);
// The item a call names: by position, or by command searched depth first
// through the pop-ups. `owner` receives the menu that holds it.
MenuItem* FindMenuItem(HMENU menu, UINT item, UINT flags, MenuObject** owner = nullptr, int* position = nullptr);
bool IsItemDisabled(const MenuItem& item);
bool IsSelectable(const MenuItem& item);
// The character after a single '&' in an item's text, lower case; 0 when none.
int MnemonicOf(const std::string& text);

// Layout and drawing (MenuDraw.cpp).
HFONT MenuFont(bool bold = false);
// The band of a window's menu bar in window coordinates (empty without one).
RECT MenuBarBand(const Window* w);
void LayoutMenuBar(MenuObject* menu, HDC dc, const RECT& band);
void LayoutPopup(MenuObject* menu);
// Draws a menu bar into `band` of a window DC; `selected` is the item shown
// highlighted (-1 none).
void DrawMenuBarItems(MenuObject* menu, HDC dc, const RECT& band, int selected);
void DrawPopupMenu(MenuObject* menu, HDC dc, int selected);
// Redraws a window's menu bar now, with one item highlighted (-1 none).
void RedrawMenuBar(HWND hwnd, int selected);

// Tracking (MenuTracking.cpp).
// The pop-up window showing a menu while it is tracked, and the item
// highlighted in it; false when the menu is not open.
bool OpenMenuWindow(HMENU menu, HWND* window, int* selected);
// The highlighted item of a window's menu bar while it is tracked, else -1.
int TrackedBarSelection(HWND hwnd);
void InstallMenuHooks();
// The default handling of Alt and F10 (DefWindowProc of WM_SYSKEYDOWN,
// WM_SYSKEYUP and WM_KEYDOWN): true when the key started the menu.
bool MenuKeyDefault(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);
// A window is destroyed: its menu bar and system menu go with it.
void DestroyWindowMenus(Window* w);
// Every menu and table freed and tracking ended (ResetWindowSystem).
void ResetMenus();
void ResetMenuTracking();
void ResetAccelerators();

} // namespace vl::platform::user
