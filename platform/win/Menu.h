// Menus and accelerators: menu bars in the non-client area of top-level
// windows, pop-up menus tracked in a modal loop that pumps the same queue,
// the system menu, and accelerator tables. The MF_ item flags and ACCEL come
// from ResourceTemplates.h, where the menu and accelerator resources are read.
//
// Handles: an HMENU or HACCEL names a menu or table until it is destroyed;
// every call checks it and fails on a stale or foreign handle. A menu given
// to a window with SetMenu (or CreateWindowEx) is destroyed with the window;
// a pop-up inserted into a menu is destroyed with that menu.
#pragma once

#include "platform/win/ResourceTemplates.h"
#include "platform/win/User.h"

using ULONG_PTR = uintptr_t;

// ---- Item flags beyond the resource ones ------------------------------------------
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_UNHILITE = 0x0000;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_USECHECKBITMAPS = 0x0200;
constexpr UINT MF_SYSMENU = 0x2000;
constexpr UINT MF_MOUSESELECT = 0x8000;

// Item types and states (MENUITEMINFO).
constexpr UINT MFT_STRING = MF_STRING;
constexpr UINT MFT_BITMAP = MF_BITMAP;
constexpr UINT MFT_MENUBARBREAK = MF_MENUBARBREAK;
constexpr UINT MFT_MENUBREAK = MF_MENUBREAK;
constexpr UINT MFT_OWNERDRAW = MF_OWNERDRAW;
constexpr UINT MFT_RADIOCHECK = 0x0200;
constexpr UINT MFT_SEPARATOR = MF_SEPARATOR;
constexpr UINT MFT_RIGHTJUSTIFY = MF_RIGHTJUSTIFY;
constexpr UINT MFS_ENABLED = MF_ENABLED;
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT MFS_DISABLED = MFS_GRAYED;
constexpr UINT MFS_CHECKED = MF_CHECKED;
constexpr UINT MFS_UNCHECKED = MF_UNCHECKED;
constexpr UINT MFS_HILITE = MF_HILITE;
constexpr UINT MFS_UNHILITE = MF_UNHILITE;
constexpr UINT MFS_DEFAULT = MF_DEFAULT;

// MENUITEMINFO fields.
constexpr UINT MIIM_STATE = 0x0001;
constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_SUBMENU = 0x0004;
constexpr UINT MIIM_CHECKMARKS = 0x0008;
constexpr UINT MIIM_TYPE = 0x0010;
constexpr UINT MIIM_DATA = 0x0020;
constexpr UINT MIIM_STRING = 0x0040;
constexpr UINT MIIM_FTYPE = 0x0100;

// GetMenuDefaultItem flags.
constexpr UINT GMDI_USEDISABLED = 0x0001;
constexpr UINT GMDI_GOINTOPOPUPS = 0x0002;

// TrackPopupMenu flags.
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

// WM_MENUCHAR answers (high word of the result).
constexpr UINT MNC_IGNORE = 0;
constexpr UINT MNC_CLOSE = 1;
constexpr UINT MNC_EXECUTE = 2;
constexpr UINT MNC_SELECT = 3;

// The window class of open pop-up menus.
constexpr const char* kMenuPopupClass = "#32768";

struct MENUITEMINFO {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPSTR dwTypeData;
    UINT cch;
};

// ---- Menus -----------------------------------------------------------------------
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// A menu resource of a module (the resource library, a plug-in, ...).
HMENU LoadMenu(HINSTANCE instance, LPCSTR name);
// A menu built from a decoded menu template.
HMENU LoadMenuIndirect(const vl::platform::MenuTemplate* menuTemplate);

// The menu bar of a top-level window. SetMenu recomputes the frame; the
// previous menu is neither destroyed nor kept.
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);
// The window's own copy of the system menu (Restore, Move, Size, Minimize,
// Maximize, a separator, Close). `revert` TRUE puts the standard one back
// and answers null.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
// The command of an item; 0xFFFFFFFF for pop-ups and positions out of range.
UINT GetMenuItemID(HMENU menu, int position);
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int bufferMax, UINT flags);
// The item's MF_ flags (for a pop-up: the item count in the high byte and
// the flags in the low one); 0xFFFFFFFF when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFO* info);
BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info);
BOOL InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info);

// Items by command (MF_BYCOMMAND, searched through the pop-ups too) or by
// position (MF_BYPOSITION). `idNewItem` is the command id, or the HMENU of
// a pop-up with MF_POPUP. InsertMenu at position -1 appends.
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR newItem);
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR newItem);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR newItem);
// DeleteMenu destroys an item's pop-up, RemoveMenu leaves it to the caller.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);

// Answer the previous state (MF_CHECKED / MF_GRAYED | MF_DISABLED bits),
// or -1 when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
// Checks `check` with a radio mark and unchecks the rest of first..last.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT hilite);
// Screen rectangle of an item of a window's menu bar or of a pop-up that is
// open now; FALSE otherwise.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, RECT* rect);
// Position of the item under a screen point, -1 when none.
int MenuItemFromPoint(HWND hwnd, HMENU menu, POINT screen);

// Shows a pop-up menu at a screen point and tracks it until an item is
// chosen or the menu is dismissed. Without TPM_RETURNCMD the choice is
// posted to `owner` as WM_COMMAND (WM_SYSCOMMAND for the system menu) and
// the answer is TRUE when the menu was shown; with it the answer is the
// chosen command, 0 when none.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);
// Closes the menu being tracked.
BOOL EndMenu();

// ---- Accelerators ------------------------------------------------------------------
HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name);
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// Copies up to `count` entries; with a null `entries` answers the size.
int CopyAcceleratorTable(HACCEL table, ACCEL* entries, int count);
// A key message matching an entry becomes WM_COMMAND (high word 1) or, for
// a command of the system menu, WM_SYSCOMMAND, sent to `hwnd`; not when the
// command's item of the window's menu is disabled. Non-zero when it did.
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg);
