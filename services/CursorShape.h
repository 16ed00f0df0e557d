// The mouse cursor by shape code, and the small input and timer services the
// tools and views use beside it. A shape code names either a system cursor
// (arrow, wait, cross, I-beam, the sizing arrows) or a cursor of the
// resource library; codes nobody defined show the arrow.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

// Codes with a fixed meaning elsewhere in the engine.
constexpr int16_t kCursorArrow = 0;
constexpr int16_t kCursorWait = 1;
constexpr int16_t kCursorCross = 10;
constexpr int16_t kCursorDragRefused = 40;
constexpr int16_t kCursorDragAllowed = 41;
constexpr int16_t kCursorMove = 49;

// Cursors of the resource library are looked for under this id plus 1000
// when their own id is missing (the set made for older systems).
constexpr int kOlderCursorIdOffset = 1000;

// The cursor a code shows: a system cursor, the resource cursor of the table
// (or its fallback), or the arrow. Never null.
HCURSOR CursorForShape(int16_t code);

// Sets the cursor of `code` and answers the code set before. A code that
// differs from the last one also moves the pointer onto its own position,
// so that the new cursor shows at once.
int16_t SetCursorShape(int16_t code);
// The code set last (0 at the start).
int16_t GetCursorShape();

// Moves the pointer to (x, y) of the window's client area.
void SetCursorInWindow(HWND window, int16_t x, int16_t y);
// 1 while Ctrl is held, else 0.
int IsControlKeyDown();
// The beep of a refused action.
void PlayAlertBeep();
// 1 when a or b is wider than the screen, else 0.
int ExceedsScreenWidth(int16_t a, int16_t b);

// The selection outline's animation timer.
constexpr uint16_t kMarchingAntsTimer = 769;
constexpr uint16_t kMarchingAntsPeriodMs = 250;

// Timers of the engine owner window: WM_TIMER with `id` reaches that window
// every `milliseconds`.
void StartEngineTimer(uint16_t id, uint16_t milliseconds);
void StopEngineTimer(uint16_t id);
