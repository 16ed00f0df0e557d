/*
 * Scales hue, saturation and brightness to bytes and converts them as one pixel.
 */
#include "tools/ColorModels.h"

#include "imaging/convert/ColorModelRows.h"

void RgbFromHsb(int16_t hue, int16_t saturation, int16_t brightness, uint8_t* red, uint8_t* green, uint8_t* blue)
{
    // Half the divisor rounds: hue 120 gives 30300 / 360 = 84.
    const auto h = static_cast<uint8_t>((hue * 251 + 180) / 360);
    const auto s = static_cast<uint8_t>((saturation * 255 + 50) / 100);
    const auto v = static_cast<uint8_t>((brightness * 255 + 50) / 100);
    ConvertHsvToRgbRow(1, 1, &h, &s, &v, 1, red, green, blue);
}
