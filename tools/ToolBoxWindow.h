// The tool box: a small floating window of three-dimensional tool buttons
// under a narrow caption. The tool palette state owns what it shows and
// what a click does (PaintToolBoxButtons, HandleToolBoxMouse); this is the
// window around it and the drawing of one button. Keys typed in it act on
// the main window; closing it hides it and deselects the tool.
//
//   HWND box = CreateToolBoxWindow(1);
//   SizeToolBoxWindow(box, 2 * ToolButtonWidth(), 3 * ToolButtonHeight());
//   MoveToolBoxWindow(box, MAKELONG(x, y));
//   ShowToolBoxWindow(box, 1);
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

constexpr const char* kToolBoxClass = "CRTOOLBOX";
constexpr int16_t kToolIconsBitmap = 200;
constexpr int kToolIconWidth = 23;
constexpr int kToolIconHeight = 21;
constexpr int16_t kToolButtonPressed = 4;

// Registers the class once and makes the window hidden at (0, 0), 5 x 5,
// a child of the main window, with a system menu when asked. Null when the
// class or the window cannot be made.
HWND CreateToolBoxWindow(int32_t withSystemMenu);
HWND GetToolBoxWindow();
// Client width x height inside the frame and the small caption; the screen
// position is kept.
void SizeToolBoxWindow(HWND window, int16_t clientWidth, int16_t clientHeight);
// Screen point: x in the low, y in the high 16 bits.
void MoveToolBoxWindow(HWND window, int32_t screenPoint);
void ShowToolBoxWindow(HWND window, int32_t show);

LRESULT ToolBoxWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// One button with its top-left at (x, y), on `dc`, or on a context of
// `window` taken for the call when `dc` is null. State 4 draws it pressed,
// anything else raised. 0 when the icons cannot be loaded (tried again at
// the next call), else 1.
int16_t DrawToolButton(HWND window, HDC dc, int16_t icon, int16_t x, int16_t y, int16_t state);
int16_t ToolButtonWidth();
int16_t ToolButtonHeight();
// The cell of icon `icon` (from 1) in the icon bitmap.
void ToolIconCell(int16_t icon, int16_t* x, int16_t* y);

// The palette calls the window procedure hands painting and the mouse to;
// tests put their own in. Null gives back the tool palette's.
using ToolBoxPainter = void (*)(HWND toolBox, const RECT* area);
using ToolBoxMouseHandler = int16_t (*)(HWND toolBox, uint16_t message, int16_t x, int16_t y);
void SetToolBoxPaletteCalls(ToolBoxPainter painter, ToolBoxMouseHandler mouse);
// Forgets the window and the loaded icons (the window itself goes with its
// parent).
void ResetToolBoxWindow();
