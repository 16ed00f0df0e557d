// Shared pieces of the standard controls and the dialog manager: per-window
// state kept in the first window extra slot, notifications to the parent,
// colours asked of the parent, fonts and the grey theme's edges.
#pragma once

#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/gdi/Gdi.h"

#include <string>

namespace vl::platform::controls {

// State objects live in window extra slot 0 from WM_NCCREATE to WM_NCDESTROY.
template <class T>
T* StateOf(HWND hwnd)
{
    return reinterpret_cast<T*>(GetWindowLong(hwnd, 0));
}
template <class T>
T* CreateState(HWND hwnd)
{
    T* s = new T();
    SetWindowLong(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
    return s;
}
template <class T>
void DestroyState(HWND hwnd)
{
    delete StateOf<T>(hwnd);
    SetWindowLong(hwnd, 0, 0);
}

// The UTF-8 text of a typed character (WM_CHAR's code point), for finding
// items by their first letter; empty for a space, a control character or no
// character at all.
std::string TypedCharacterText(WPARAM ch);

// WM_COMMAND with the control's id and `code` to its parent.
void Notify(HWND control, WORD code);

// Asks the parent for the brush of a control (WM_CTLCOLORBTN, ...), setting
// the DC's text and background colours; the theme's when the parent has none.
HBRUSH ControlBrush(HWND control, HDC dc, UINT ctlColorMessage);
// The theme's answer to a WM_CTLCOLOR* message.
HBRUSH DefaultControlBrush(HDC dc, UINT ctlColorMessage);

// The font a control draws with: the one given by WM_SETFONT, else the GUI font.
HFONT FontOrDefault(HFONT font);

void Fill(HDC dc, const RECT& r, int sysColor);
// Two-pixel edges inside `r`; answer the rectangle inside them.
RECT RaisedEdge(HDC dc, RECT r);
RECT SunkenEdge(HDC dc, RECT r);
RECT PressedEdge(HDC dc, RECT r);
// A one-pixel frame in a system colour.
void Frame(HDC dc, RECT r, int sysColor);

// The first row a code of the window's vertical scroll bar asks for, kept
// between 0 and `last`: a row a line, `page` rows a page, the thumb's full
// track position while it is dragged. Other codes leave `top` as it is.
int ScrolledTop(HWND hwnd, int code, int top, int page, int last);

// Called when the dialog manager or a click moves the focus inside a dialog,
// so the default push button's look follows it.
void DialogFocusChanged(HWND dialog, HWND newFocus);

// Combo boxes and their lists. The list of a combo box reports to it
// (LBN_SELCHANGE, LBN_DBLCLK), and while dropped down it follows the pointer
// and tells the combo box when it was clicked (chosen) or clicked outside.
void AttachListToCombo(HWND list, HWND combo);
void SetListDropped(HWND list, bool dropped);
void ComboListNotify(HWND combo, WORD code);
void ComboListClosed(HWND combo, bool chosen);

// LB_DIR: adds the names a DOS pattern finds (with DDL_ attributes) to a
// list; answers the index of the last one added, LB_ERR when none could be.
LRESULT FillDirectoryList(HWND list, UINT attributes, LPCSTR pattern);

// Window procedures of the classes.
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);

} // namespace vl::platform::controls
