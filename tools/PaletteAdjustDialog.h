// Hue and Tint (dialog 703): brightness, contrast and a tint towards a hue
// for a whole palette, previewed live on a grid of its swatches. OK applies
// the result to the active indexed image as one undoable change.
//
//   uint8_t entries[256 * 4];
//   GetColorPaletteEntries(entries, 256);
//   if (RunPaletteAdjustDialog(entries, 256))
//       SetColorPaletteEntries(entries, 256);
#pragma once

#include <cstdint>

#include "operations/adjustments/PaletteAdjustment.h"

class SwatchPalette;

constexpr int16_t kPaletteAdjustDialog = 703;
constexpr int16_t kPaletteAdjustBrightnessBar = 2054;
constexpr int16_t kPaletteAdjustBrightnessSlider = 2055;
constexpr int16_t kPaletteAdjustBrightnessEdit = 2056;
constexpr int16_t kPaletteAdjustContrastBar = 2057;
constexpr int16_t kPaletteAdjustContrastSlider = 2058;
constexpr int16_t kPaletteAdjustContrastEdit = 2059;
constexpr int16_t kPaletteAdjustHueBar = 2060;
constexpr int16_t kPaletteAdjustHueSlider = 2061;
constexpr int16_t kPaletteAdjustHueEdit = 2062;
constexpr int16_t kPaletteAdjustTintBar = 2063;
constexpr int16_t kPaletteAdjustTintSlider = 2064;
constexpr int16_t kPaletteAdjustTintEdit = 2065;
constexpr int16_t kPaletteAdjustGrid = 2066;
constexpr int16_t kPaletteAdjustReset = 2067;
constexpr int16_t kPaletteAdjustSpare = 2068;

// 1 when OK was pressed and the result applied (or there was no indexed
// image to apply it to); the entries then hold the adjusted colours. 0 when
// cancelled, for null entries or a count of 0 or less, when memory runs
// short, or when the image's undo copy failed.
int RunPaletteAdjustDialog(uint8_t* entries, int count);

// While the dialog is up: its values and its swatch grid (null otherwise).
PaletteAdjustment GetPaletteAdjustValues();
SwatchPalette* GetPaletteAdjustGrid();
// Times the grid was drawn whole since the dialog opened.
int GetPaletteAdjustGridDraws();
