// What the three palette dialogs (Hue and Tint, Swatches, Colour Field)
// share: the whole-dialog display record that keeps the screen palette
// following the dialog, the preview square, and a user item's rectangle
// less its one-pixel frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/image/ImageWindows.h"
#include "services/DialogKitTable.h"
#include "services/Geometry.h"

// The dialog's own display record: the window and its client area, the
// screen palette prepared and realised, the window registered as a palette
// window. Ended by EndPaletteDialogDisplay.
void BeginPaletteDialogDisplay(WindowRef ref, ImageWindowRecord* whole);
void EndPaletteDialogDisplay(ImageWindowRecord* whole);

// Runs the opened dialog until it closes (closing its record when the kit
// could not make the window) and, once it was accepted, copies `chosen`
// into the caller's `entries` and applies them to the active picture:
// that answer, else 0. `accepted` and `chosen` are read after the run.
int RunPaletteDialogToEnd(WindowRef ref, int16_t templateId, ImageWindowRecord* whole, const int32_t& accepted,
                          const uint8_t* chosen, uint8_t* entries, size_t bytes);

// The item's rectangle shrunk by one pixel on every side; empty for an
// unbound item.
ShortRect InnerItemRect(WindowRef ref, int16_t id);

// A square of the colour the size of the rectangle: first and last rows
// black, every other row one black pixel, the colour, one black pixel.
// Nothing when the block cannot be made.
void DrawPalettePreview(WindowRef ref, const ShortRect& rect, uint8_t red, uint8_t green, uint8_t blue);

// Cursor shapes over the grids and fields.
constexpr int16_t kPaletteCellCursor = 24;
constexpr int16_t kColorFieldCursor = 19;
