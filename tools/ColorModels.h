// One colour between the models the colour dialogs show: hue 0 to 360
// degrees, saturation and brightness 0 to 100 percent, against RGB bytes.
#pragma once

#include <cstdint>

// Through the engine's hue of 0 to 251 (six sectors of 42 steps): hue 360
// is the last step of the magenta-to-red sector, not red again.
void RgbFromHsb(int16_t hue, int16_t saturation, int16_t brightness, uint8_t* red, uint8_t* green, uint8_t* blue);
