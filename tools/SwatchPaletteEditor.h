// Swatches (dialog 700): one colour of a palette at a time, picked on a
// grid of 8 x 32 cells and edited with three sliders and three fields in
// RGB or in hue, saturation and brightness. OK applies the palette to the
// active indexed image as one undoable change.
//
//   if (RunSwatchPaletteDialog(entries, 256, -1))   // -1: the palette's foreground cell
//       SetColorPaletteEntries(entries, 256);
#pragma once

#include <cstdint>

class SwatchPalette;

constexpr int16_t kSwatchEditorDialog = 700;
constexpr int16_t kSwatchEditorFirstLabel = 2051;
constexpr int16_t kSwatchEditorFirstEdit = 2054;
constexpr int16_t kSwatchEditorFirstSlider = 2057;
constexpr int16_t kSwatchEditorFirstBar = 2060;
constexpr int16_t kSwatchEditorCellNumber = 2063;
constexpr int16_t kSwatchEditorPreview = 2064;
constexpr int16_t kSwatchEditorModel = 2065;
constexpr int16_t kSwatchEditorGrid = 2066;
constexpr int16_t kSwatchEditorRestore = 2067;
constexpr int16_t kSwatchEditorSpare = 2068;

// Colour models of the palette dialogs.
constexpr int kPaletteModelRgb = 0;
constexpr int kPaletteModelHsb = 1;
constexpr int kPaletteModelCmy = 2;

// 0 when cancelled or nothing could be done; after OK the answer of
// SetActiveImagePalette (1 also without an indexed image), the entries then
// holding the edited palette. A negative index starts on the floating
// colour palette's foreground cell.
int RunSwatchPaletteDialog(uint8_t* entries, int count, int index);

// The model in force (kept from one opening to the next).
int GetSwatchEditorModel();
void SetSwatchEditorModel(int model);

// While the dialog is up: its grid and the colour being edited (red, green,
// blue, then hue, saturation, brightness); null / zeros otherwise.
SwatchPalette* GetSwatchEditorGrid();
void GetSwatchEditorColor(int16_t out[6]);
