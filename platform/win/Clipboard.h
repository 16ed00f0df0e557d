// The clipboard, held in-process: one set of formats with their data, an
// owner window, and delayed rendering (data given as null is asked of the
// owner with WM_RENDERFORMAT when someone reads it). Memory formats are
// global memory handles, CF_BITMAP and CF_PALETTE GDI objects; the clipboard
// owns what it is given and frees it when emptied.
//
// Text is the one thing shared with the rest of the desktop, through the
// presenter's desktop clipboard: CF_TEXT (the layer's UTF-8, lines ended by
// CR LF) or CF_UNICODETEXT (16-bit units, ended by a zero unit) put on the
// clipboard becomes the desktop's clipboard text when the clipboard closes,
// and text another program copies replaces the clipboard's content, owned
// by nobody, when the clipboard is next looked at. Other content (images)
// stays inside the program; putting it on the clipboard clears the
// desktop's text, as it replaces whatever was copied before. Either text
// format reads as the other when only one was given.
#pragma once

#include "platform/win/WinTypes.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_METAFILEPICT = 3;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_PALETTE = 9;
constexpr UINT CF_UNICODETEXT = 13;
// Names given to RegisterClipboardFormat get numbers from here on.
constexpr UINT kFirstRegisteredClipboardFormat = 0xC000;

// Opens the clipboard for `owner` (null: for nobody); FALSE when it is open already.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Frees every format, tells the old owner (WM_DESTROYCLIPBOARD) and makes the
// window that opened the clipboard its owner. Only while open.
BOOL EmptyClipboard();
// Puts data of a format on the clipboard, replacing what the format held;
// null data promises it later (delayed rendering). Answers the handle, null on
// failure. Allowed while open after EmptyClipboard, and by the owner while it
// renders a format.
HANDLE SetClipboardData(UINT format, HANDLE data);
// The data of a format, rendered by the owner first when it was promised.
// Only while open; the handle stays the clipboard's.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats();
// The format after `format` (0: the first), 0 at the end. Only while open.
UINT EnumClipboardFormats(UINT format);
UINT RegisterClipboardFormat(LPCSTR name);
// The name a registered format was made with, cut to fit `size` with its
// terminator; answers the characters copied, 0 for a format not registered.
int GetClipboardFormatName(UINT format, LPSTR name, int size);
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();

namespace vl::platform {

// Called when a window goes away: an owner that still promises formats gets
// WM_RENDERALLFORMATS first, and formats it never rendered are dropped.
void ClipboardWindowDestroyed(HWND hwnd);

// Empties and closes the clipboard without notices (test start-up).
void ResetClipboard();

// The desktop's clipboard may hold text copied elsewhere (the presenter saw
// the clipboard change or the display come back into focus): the next look
// at the clipboard reads it.
void DesktopClipboardChanged();

} // namespace vl::platform
