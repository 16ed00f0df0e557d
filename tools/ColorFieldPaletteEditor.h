// Colour Field (dialog 701): a palette edited one colour at a time on a
// two-dimensional field. Of the three components of the model (RGB, hue /
// saturation / brightness, or CMY) one sits on the upright slider beside
// the field and the other two span the field, the first left to right, the
// second top to bottom; a cross marks the colour. OK applies the palette to
// the active indexed image as one undoable change.
#pragma once

#include <cstdint>

#include "services/Geometry.h"
#include "tools/SwatchPaletteEditor.h"

class SwatchPalette;

constexpr int16_t kColorFieldDialog = 701;
constexpr int16_t kColorFieldArea = 2052;
constexpr int16_t kColorFieldSliderBar = 2053;
constexpr int16_t kColorFieldPreview = 2054;
constexpr int16_t kColorFieldGrid = 2055;
constexpr int16_t kColorFieldSlider = 2056;
constexpr int16_t kColorFieldModel = 2057;
constexpr int16_t kColorFieldComponent = 2058;
constexpr int16_t kColorFieldFirstLabel = 2059;
constexpr int16_t kColorFieldFirstEdit = 2062;
constexpr int16_t kColorFieldFirstSpin = 2065;
constexpr int16_t kColorFieldRestore = 2068;

// The colour in the three models side by side: red, green, blue; hue
// (0..360), saturation, brightness (0..100); cyan, magenta, yellow.
struct FieldColor {
    int16_t rgb[3] = {0, 0, 0};
    int16_t hsb[3] = {0, 0, 0};
    int16_t cmy[3] = {0, 0, 0};
    // The components of a model (kPaletteModelRgb, ...Hsb, ...Cmy).
    int16_t* Of(int model) { return model == kPaletteModelHsb ? hsb : model == kPaletteModelCmy ? cmy : rgb; }
    const int16_t* Of(int model) const
    {
        return model == kPaletteModelHsb ? hsb : model == kPaletteModelCmy ? cmy : rgb;
    }
};

// The other two forms from the model's own values.
void SyncFieldColorModels(FieldColor* color, int model);
// The largest value of a model's component.
int16_t FieldComponentMaximum(int model, int component);

// Which components span the field when component k is on the slider, and
// the ends of their ranges (x left to right, y top to bottom).
struct FieldAxes {
    int xComponent, yComponent;
    int xStart, xEnd, yStart, yEnd;
};
FieldAxes ColorFieldAxes(int model, int k);

// Renders the field into width x height 32-bit pixels (255, red, green,
// blue), the slider component at its value all over; the x and y values
// step by (end - start) / width and / height and are truncated.
void RenderColorField(uint8_t* pixels, int width, int height, int model, int k, const FieldColor& color);

// A field coordinate to its component value: start at the first pixel, end
// exactly at the last (extent), rounded between; clamped outside.
int FieldValueAt(int offset, int extent, int start, int end);
// A value to its pixel offset in 0..extent.
int FieldOffsetOf(int value, int extent, int start, int end);

// 0 when cancelled or nothing could be done; after OK the answer of
// SetActiveImagePalette. The dialog starts on the floating colour
// palette's foreground cell.
int RunColorFieldPaletteDialog(uint8_t* entries, int count);

int GetColorFieldModel();
void SetColorFieldModel(int model);

// While the dialog is up (null / defaults otherwise): its grid, the colour,
// the slider component, the field block (width x height 32-bit pixels), the
// field's rectangle (right and bottom inside), and how many times the field
// was rendered since the opening.
SwatchPalette* GetColorFieldGrid();
FieldColor GetColorFieldColor();
int GetColorFieldSliderComponent();
const uint8_t* GetColorFieldPixels(int* width, int* height);
ShortRect GetColorFieldRect();
int GetColorFieldRenders();
