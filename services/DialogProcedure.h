// The one dialog procedure of every kit dialog, modal or modeless. It finds
// the dialog's record, turns control notifications into item updates and
// item callbacks, checks the ranges of edit integers when OK is pressed,
// moves scroll bars, calls the record's hooks and answers help requests
// with the dialog's help context. It paints the kit's backgrounds and the
// items the kit draws itself (user items, pictures, bitmap buttons, shadow
// texts), routes the mouse to user and picture items, gives floating
// palettes their small caption and keeps the engine's screen palette
// realised.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

// Templates whose WM_INITDIALOG leaves the focus where the dialog put it.
constexpr int16_t kNoDefaultFocusTemplate = 381;
// The message shown when OK finds an edit integer out of its range: the
// entered text, the minimum and the maximum.
constexpr unsigned kRangeMessageString = 451;
// A template whose background the kit paints while its statics stay opaque.
constexpr int16_t kOpaqueStaticsTemplate = 229;
// Bitmap buttons measure this many pixels each way.
constexpr unsigned kBitmapButtonSize = 35;

// Templates that paint their own background: the kit neither erases them
// nor makes their statics transparent.
bool HasOwnBackground(int16_t templateId);
// Templates of floating palettes, which get a small caption when they have
// a caption at all.
bool HasSmallCaption(int16_t templateId);

INT_PTR DialogKitDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Draws a push button of the current dialog with bitmap resource
// `bitmapId` (the button is owner-drawn in the template): loads it into the
// button's item, where closing the record frees it. Null when the button is
// not bound (or the bitmap is missing).
HGLOBAL AttachButtonBitmap(int16_t unused, int16_t id, int16_t bitmapId);

// Keys typed in a floating palette (a tool window owned by the engine owner
// window, or any window inside one) belong to the main window: the hook
// moves the focus there and hands the key on. It watches the messages the
// queue hands out (WH_GETMESSAGE); a key it takes does not reach its first
// window. The small-caption dialogs install it; installing again replaces
// it; ShutdownDialogKit removes it.
LRESULT KeyForwardingHook(int code, WPARAM wParam, LPARAM lParam);
void InstallKeyForwardingHook();
void RemoveKeyForwardingHook();
