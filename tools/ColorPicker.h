// The colour picker: the user picks a colour starting from the one given.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

// Called after an accepted pick with the picked colour: RGB bytes (red,
// green, blue, spare) and its CMYK bytes.
using ColorPickerCallback = void (*)(const uint8_t* rgb, const uint8_t* cmyk);

// Runs the picker owned by `owner` (null: the engine owner window). `rgb`
// and `cmyk` hold four bytes each: the start colour in, the picked colour
// out. `isForeground` says which current colour an applied pick replaces.
// Answers 1 when the picker came up, 0 when it could not be opened, which is
// always the case while the program has no picker window.
int16_t RunColorPicker(uint8_t* rgb, uint8_t* cmyk, ColorPickerCallback callback, int32_t isForeground,
                       HWND owner);

// Test hook: answers in place of the picker; null gives it back.
using ColorPickerStandIn = int16_t (*)(uint8_t* rgb, uint8_t* cmyk, ColorPickerCallback callback,
                                       int32_t isForeground, HWND owner);
void SetColorPickerForTests(ColorPickerStandIn standIn);
