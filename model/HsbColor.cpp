/*
 * Converts single colours between 8-bit RGB, CMYK and CMY, and HSB held in degrees and percent.
 * RGB is the hub: HSB and CMYK meet only through it. HSB values pass through the engine's byte
 * form, where hue runs to 251 and the other two to 255, so a round trip can shift a value
 * slightly. CMY is the plain complement, with no black.
 */
#include "model/HsbColor.h"

#include "imaging/convert/ColorModelRows.h"

// Adding 125, about half of 251, rounds to the nearest degree: 42 gives 15245 / 251 = 60, and 251
// gives 360. Bytes above 251 answer 0.
int16_t HueFromEngineHue(uint8_t h) { return h > 251 ? 0 : static_cast<int16_t>((h * 360 + 125) / 251); }

// The 256 bytes share 101 percents: 127 and 128 both become 50, which EngineByteFromPercent turns
// back into 128.
int16_t PercentFromEngineByte(uint8_t v) { return static_cast<int16_t>((v * 100 + 127) / 255); }

// Hue 360 gives 251, the last step of the magenta-to-red sector.
uint8_t EngineHueFromHue(int16_t hue) { return static_cast<uint8_t>((hue * 251 + 180) / 360); }

// Needs 0 to 100: 101 would give 258, which the cast wraps to 2.
uint8_t EngineByteFromPercent(int16_t percent) { return static_cast<uint8_t>((percent * 255 + 50) / 100); }

void HsbFromRgb(uint8_t red, uint8_t green, uint8_t blue, int16_t* hue, int16_t* saturation, int16_t* brightness)
{
    uint8_t h, s, v;
    RgbToHsvPixel(red, green, blue, &h, &s, &v);
    *hue = HueFromEngineHue(h);
    *saturation = PercentFromEngineByte(s);
    *brightness = PercentFromEngineByte(v);
}

void RgbFromHsb(int16_t hue, int16_t saturation, int16_t brightness, uint8_t* red, uint8_t* green, uint8_t* blue)
{
    HsvToRgbPixel(EngineHueFromHue(hue), EngineByteFromPercent(saturation), EngineByteFromPercent(brightness), red,
                  green, blue);
}

void CmykFromRgb(uint8_t red, uint8_t green, uint8_t blue, uint8_t* cyan, uint8_t* magenta, uint8_t* yellow,
                 uint8_t* black)
{
    // The colour goes in as a 1 by 1 planar image, each parameter's address serving as a plane.
    ConvertRgbToCmykPlanar(1, 1, &red, &green, &blue, 1, cyan, magenta, yellow, black);
}

void RgbFromCmyk(uint8_t cyan, uint8_t magenta, uint8_t yellow, uint8_t black, uint8_t* red, uint8_t* green,
                 uint8_t* blue)
{
    ConvertCmykToRgbPlanar(1, 1, &cyan, &magenta, &yellow, &black, 1, red, green, blue);
}

void CmyFromRgb(uint8_t red, uint8_t green, uint8_t blue, uint8_t* cyan, uint8_t* magenta, uint8_t* yellow)
{
    *cyan = static_cast<uint8_t>(255 - red);
    *magenta = static_cast<uint8_t>(255 - green);
    *yellow = static_cast<uint8_t>(255 - blue);
}

void RgbFromCmy(uint8_t cyan, uint8_t magenta, uint8_t yellow, uint8_t* red, uint8_t* green, uint8_t* blue)
{
    *red = static_cast<uint8_t>(255 - cyan);
    *green = static_cast<uint8_t>(255 - magenta);
    *blue = static_cast<uint8_t>(255 - yellow);
}

void HsbFromCmyk(uint8_t cyan, uint8_t magenta, uint8_t yellow, uint8_t black, int16_t* hue, int16_t* saturation,
                 int16_t* brightness)
{
    uint8_t r, g, b;
    RgbFromCmyk(cyan, magenta, yellow, black, &r, &g, &b);
    HsbFromRgb(r, g, b, hue, saturation, brightness);
}

void CmykFromHsb(int16_t hue, int16_t saturation, int16_t brightness, uint8_t* cyan, uint8_t* magenta,
                 uint8_t* yellow, uint8_t* black)
{
    uint8_t r, g, b;
    RgbFromHsb(hue, saturation, brightness, &r, &g, &b);
    CmykFromRgb(r, g, b, cyan, magenta, yellow, black);
}
