// The colour picker: the user picks a colour starting from the one given.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

// Called after an accepted pick with the picked colour: RGB bytes (red,
// green, blue, spare) and its CMYK bytes.
using ColorPickerCallback = void (*)(const uint8_t* rgb, const uint8_t* cmyk);

// Runs the picker owned by `owner` (null: the engine owner window). `rgb`
// and `cmyk` hold four bytes each: the start colour in, the picked colour
// out; they must stay valid until the pick completes, since the picker may
// stay up after this returns. `isForeground` says which current colour an
// applied pick replaces. The picker shows CMYK when an image window is open
// and the active image is 32-bit. Answers 1 when the picker came up, 0 when
// it could not be opened (always while no picker dialog is installed).
// One pick is pending at a time: a second call takes the first one's place.
int16_t RunColorPicker(uint8_t* rgb, uint8_t* cmyk, ColorPickerCallback callback, int32_t isForeground,
                       HWND owner);

// The picker dialog, installed by the dialog that provides it: it opens on
// the colour and calls `completed` (rgb, cmyk, accepted, apply) when it
// closes, possibly after it has returned. Answers 1 when it came up.
using ColorPickerCompletion = void (*)(const uint8_t* rgb, const uint8_t* cmyk, int32_t accepted, int32_t apply);
using ColorPickerDialogOpener = int16_t (*)(uint8_t* rgb, uint8_t* cmyk, int32_t showCmyk,
                                            ColorPickerCompletion completed, HWND owner);
void SetColorPickerDialogOpener(ColorPickerDialogOpener opener);

// Test hook: answers in place of the whole picker road; null gives it back.
using ColorPickerStandIn = int16_t (*)(uint8_t* rgb, uint8_t* cmyk, ColorPickerCallback callback,
                                       int32_t isForeground, HWND owner);
void SetColorPickerForTests(ColorPickerStandIn standIn);
