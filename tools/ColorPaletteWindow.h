// The floating colour palette: a small modeless window (dialog 217) with
// 256 colour cells in 32 columns by 8 rows and the current-colour swatch.
// A left click on a cell makes its colour the foreground, a right click (or
// Ctrl with the left button) the background; a click on the swatch opens the
// picker on the foreground. The cells follow the active image window: a
// fixed colour cube for full-colour views, the image's own palette for
// indexed images, a grey ramp otherwise.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

struct ImageWindowRecord;

constexpr int16_t kColorPaletteDialog = 217;
constexpr int16_t kColorPaletteGridItem = 465;
constexpr int16_t kColorPaletteSwatchItem = 484;
// Cursor shapes over a cell: picking, and restoring a cube entry (Shift).
constexpr int16_t kColorPalettePickCursor = 24;
constexpr int16_t kColorPaletteRestoreCursor = 19;

// Start-up: makes the palette hidden (nothing when no dialog record is
// free), with the colour cube in its cells, and installs its adapter and
// entry hooks. Its visible flag starts clear, to match the hidden window.
void CreateColorPaletteWindow(int32_t unused = 0);
bool ColorPaletteExists();

// The palette follows an image window (see above).
void AdaptColorPaletteToWindow(ImageWindowRecord* window);
// Redraws the swatch (and every registered swatch window).
void RedrawColorPaletteSwatch();
// Shows or hides the palette by the visible flag (bit 3 of the
// preferences' window switches), placing it first on the first call or when
// it lies off the screen.
void ApplyColorPaletteVisibility();
// Places the palette at its stored position (main-window client
// coordinates; x <= 0 puts it at the lower left of the main window), kept
// on the screen without the taskbar.
void PlaceColorPaletteWindow();
// Writes "Settings" / "PalettePos" ("visible x y") and closes the palette
// (shut-down); nothing when it does not exist.
void SaveColorPalettePosition();

// The last picked cells (0 and 215 at start).
int16_t GetPaletteForegroundIndex();
int16_t GetPaletteBackgroundIndex();
void SetPaletteForegroundIndex(int16_t index);
void SetPaletteBackgroundIndex(int16_t index);

// The picker colour becomes the foreground or background colour (snapped
// to the image palette in indexed mode; the index in grey mode), the
// swatch is redrawn and, with updateText, the selected text box takes it.
void ApplyPickerColorToCurrent(int32_t isBackground, int32_t updateText);

// What the palette window shows and where (dialog client coordinates).
ShortRect GetColorPaletteGridRect();
ShortRect GetColorPaletteSwatchRect();
int16_t GetColorPaletteCellSize();
// The cell under a point: -1 outside the grid.
int16_t ColorPaletteCellFromPoint(ShortPoint point);
// The tables: 0 the current entries, 1 the colour cube, 2 the grey ramp.
const uint8_t* GetColorPaletteTable(int table);
// The mouse actions of the grid and the swatch, as the dialog kit calls
// them (key flags with MK_RBUTTON for the right button and Ctrl+left).
void OnColorPaletteGridButtonDown(uint32_t keyFlags, ShortPoint point);
void PickColorFromPaletteSwatch(uint32_t keyFlags, ShortPoint point);
// The palette's paint: grid and swatch.
void PaintColorPalette();

// Closes the palette without saving and forgets everything (tests).
void DestroyColorPaletteForTests();
