// The colour picker dialog (233): one colour chosen on a hue and saturation
// wheel with a brightness bar, or typed as red, green, blue or hue,
// saturation, brightness, and shown in a swatch. It runs modally on the
// caller's two buffers (RGB and CMYK of the same colour) and reports through
// a callback when it closes: accepted 1 after OK with the buffers holding
// the chosen colour, 0 after Cancel with the buffers untouched.
//
//   SetColorPickerDialogOpener(OpenColorPickerDialog);   // RunColorPicker opens it
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "tools/ColorPicker.h"
#include "tools/ColorWheel.h"

constexpr int16_t kColorPickerDialog = 233;
constexpr int16_t kColorPickerWheelItem = 499;
constexpr int16_t kColorPickerBrightnessBar = 500;
constexpr int16_t kColorPickerSwatchItem = 501;
constexpr int16_t kColorPickerRedItem = 502;
constexpr int16_t kColorPickerGreenItem = 503;
constexpr int16_t kColorPickerBlueItem = 504;
constexpr int16_t kColorPickerHueItem = 505;
constexpr int16_t kColorPickerSaturationItem = 506;
constexpr int16_t kColorPickerBrightnessItem = 507;

// Runs the dialog owned by `owner` (null: the engine owner window) on the
// colour in rgb (3 bytes) and cmyk (4 bytes); with `cmykFirst` set the RGB
// form is recomputed from the CMYK one, else the CMYK form from the RGB one.
// Answers 1 when the dialog ran (or the kit could not make it: then nothing
// is called back), 0 when memory for the wheel images is short.
int16_t OpenColorPickerDialog(uint8_t* rgb, uint8_t* cmyk, int32_t cmykFirst, ColorPickerCompletion result,
                              HWND owner);

// What the dialog holds while it is up, for tests and the swatch.
struct ColorPickerState {
    uint8_t red, green, blue;
    uint8_t cyan, magenta, yellow, black;
    int16_t hue, saturation, brightness;
    int32_t tracking;
};
const ColorPickerState& GetColorPickerState();
// The picker's own wheel (placed while the dialog is up).
const ColorWheelView& GetColorPickerWheel();
// Times the picker has built its wheel template (once per run of the program
// unless memory ran short).
int32_t GetColorPickerTemplateBuilds();
// Test hooks: the next allocation of the wheel images fails; the images are
// freed, so that the next opening makes them again.
void FailNextColorPickerAllocation();
void ReleaseColorPickerImagesForTests();
