// The colour read-out: a small floating window (dialog 283) showing the red,
// green and blue of the image pixel under the pointer while it moves over
// an image window. Made hidden at start-up; the View menu's command shows
// and hides it (its switch is in ToolWindows.h), the first showing places
// it at the main window's right edge.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

struct ImageWindowRecord;

constexpr int16_t kColorReadoutDialog = 283;
constexpr int16_t kColorReadoutRedItem = 626;
constexpr int16_t kColorReadoutGreenItem = 627;
constexpr int16_t kColorReadoutBlueItem = 628;

// Opens the dialog hidden at (100, 100), sized to its items. Nothing when
// the kit cannot make it. A second call keeps the window already made.
void CreateColorReadoutWindow();
// The read-out's own window, null when it was not made (or is gone).
HWND GetColorReadoutDialogWindow();
// Shows the window without activating it when the switch is on, else hides
// it; the first showing places it first.
void ShowColorReadoutWindow();
// 8 pixels inside the right edge of the main window's client area, 170
// below its top, kept on the screen.
void PlaceColorReadoutWindow();
// The pointer at image point (x, y) of the window: its colour, or blanks
// outside the image. Nothing while the switch is off.
void UpdateColorReadout(ImageWindowRecord* window, int16_t x, int16_t y);
void ClearColorReadout();
// The colour of image pixel (x, y) as the window shows it: a single viewed
// plane as grey, a grey image as grey, CMYK converted. 0 outside the image
// or when the pixel cannot be read, else 1.
int16_t ReadPixelRgb(const ImageWindowRecord* window, int16_t x, int16_t y, uint8_t* red, uint8_t* green,
                     uint8_t* blue);
void DestroyColorReadoutWindowRecord();

// Pixels read for the window since the start (tests: a hidden window reads
// none).
int32_t GetColorReadoutPixelReads();
