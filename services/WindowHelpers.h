// Small helpers the engine uses instead of calling the window layer
// directly: points and the cursor, window placement and state, the menus
// of the engine owner window, the clipboard, timers and time, and the image
// windows and palette windows of the imaging layer (reached through the
// readers of ImageWindowAccess.h).
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/DialogKitTable.h"
#include "services/Geometry.h"

struct ImageWindowRecord;

// ---- Points and the cursor --------------------------------------------------------

void ClearShortPoint(ShortPoint* point);
// Left and top move in by dx and dy, right and bottom by the same.
void InsetShortRect(ShortRect* rect, int16_t dx, int16_t dy);
void GetCursorPosShort(ShortPoint* point);
// Between the screen and a dialog's client area; a reference without a
// window converts against the screen.
void ScreenToDialog(WindowRef ref, ShortPoint* point);
void DialogToScreen(WindowRef ref, ShortPoint* point);
// Keeps the cursor inside the rectangle, or frees it when the rectangle's
// left is 0.
void ClipCursorTo(RECT rect);

// ---- Windows ------------------------------------------------------------------

void HideWindow(HWND window);
// Shows the window, activating it only when asked.
void RevealWindow(HWND window, int32_t activate);
// The top-left corner to (x, y), size kept; 0 for a null window.
int32_t MoveWindowTo(HWND window, int16_t x, int16_t y);
void GetWindowShortRect(HWND window, ShortRect* rect);
void MoveWindowToRect(HWND window, const ShortRect& rect);
// Centres the window over its owner (over the screen when it has none).
void CenterDialogWindow(HWND window);
void InvalidateWholeWindow(HWND window);
void InvalidateWholeWindowNoErase(HWND window);
void InvalidateWindowRect(HWND window, const RECT& rect);
void ActivateWindowIfAny(HWND window);
void SetWindowTextOf(HWND window, const char* text);
void EnableDialogWindow(WindowRef ref, int32_t flag);
void FocusDialogWindow(WindowRef ref);
// Removes the dialog window's waiting messages until none is left, or for
// at most 2000 ms.
constexpr uint32_t kDrainDialogLimitMs = 2000;
void DrainDialogMessages(WindowRef ref);
// The screen (0, 0, width - 1, height - 1) without the taskbar's side.
void GetScreenRectWithoutTaskbar(ShortRect* rect);

// ---- Menus of the engine owner window ------------------------------------------------

void EnableMainMenuItem(uint16_t command, int32_t flag);
// The previous check state; 0 without a window or menu.
int32_t CheckMainMenuItem(uint16_t command, int32_t flag);
// A top-level entry by position: 2 for command 5250, 3 for 5056, 4 for
// 5113, 5 for any other.
void EnableMainMenuColumn(uint16_t command, int32_t flag);
int MainMenuColumnOf(uint16_t command);
void RedrawMainMenu();

// ---- Clipboard, timers and time -----------------------------------------------------

int32_t HasClipboardText();
// The length of the clipboard's text, 0 when there is none.
int32_t GetClipboardTextLength(HWND window);
void StartTimer(HWND window, uint16_t id, uint16_t milliseconds);
void StopTimer(HWND window, uint16_t id);
// Kind 1: sixtieths of a second since start; kind 2: seconds; else 0.
int32_t GetTickUnits(int16_t kind);
// _llseek from the start of the file.
int32_t SeekFileFromStart(HFILE file, int32_t offset);

// ---- Image windows and palettes ------------------------------------------------------

// 5 for the default image window record, 3 for any other.
uint16_t GetImageWindowRefKind(const ImageWindowRecord* window);
// Walks the palette-window table: the first registered window for null, the
// next registered one after a registered window; null at the end or for a
// window that is not registered.
HWND GetNextPaletteWindow(HWND window);
// 1 once an image window's palette has been set up.
int32_t WasWindowPaletteSetUp();
