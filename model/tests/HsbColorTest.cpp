// Hue, saturation and brightness of one colour, through the engine's HSV
// steps.
#include "model/HsbColor.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(HsbColorTest, ConversionsOfOneColourGoThroughTheEngineSteps)
{
    struct Case {
        uint8_t r, g, b;
        int16_t hue, saturation, brightness;
    };
    const Case cases[] = {
        {255, 0, 0, 0, 100, 100},   {0, 255, 0, 120, 100, 100}, {0, 0, 255, 241, 100, 100}, // the engine's hue 168 of 251
        {128, 128, 128, 0, 0, 50}, {0, 0, 0, 0, 0, 0},         {255, 128, 0, 30, 100, 100},
    };
    for (const Case& c : cases) {
        int16_t h = -1, s = -1, v = -1;
        HsbFromRgb(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_EQ(h, c.hue) << int{c.r} << "," << int{c.g} << "," << int{c.b};
        EXPECT_EQ(s, c.saturation);
        EXPECT_EQ(v, c.brightness);
    }
    uint8_t r = 0, g = 0, b = 0;
    RgbFromHsb(120, 100, 100, &r, &g, &b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 0);
    // Hue 360 is the last step of the magenta-to-red sector, not red.
    EXPECT_EQ(EngineHueFromHue(360), 251);
}

TEST(HsbColorTest, FourChannelColoursPassThroughRgb)
{
    int16_t h = -1, s = -1, v = -1;
    // Without print separations installed, cyan alone is the RGB 0, 255, 255.
    HsbFromCmyk(255, 0, 0, 0, &h, &s, &v);
    EXPECT_EQ(h, 181); // the engine's hue 126 of 251
    EXPECT_EQ(s, 100);
    EXPECT_EQ(v, 100);
    uint8_t c = 0, m = 0, y = 0, k = 0;
    CmykFromHsb(0, 100, 100, &c, &m, &y, &k);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(m, 255);
    EXPECT_EQ(y, 255);
}

// Every listed colour both ways: the percentages round to the nearest step,
// hue 360 is not red but the last magenta-to-red step, and a colour that is
// not on the engine's grid moves by one step on its way back.
TEST(HsbColorTest, ColourModelTableBothWays)
{
    struct ToHsb {
        uint8_t r, g, b;
        int16_t hue, saturation, brightness;
    };
    const ToHsb toHsb[] = {
        {255, 0, 0, 0, 100, 100},   {0, 255, 0, 120, 100, 100},   {0, 0, 255, 241, 100, 100},
        {255, 255, 0, 60, 100, 100}, {255, 0, 255, 301, 100, 100}, {128, 128, 128, 0, 0, 50},
        {0, 0, 0, 0, 0, 0},         {255, 255, 255, 0, 0, 100},   {200, 100, 50, 20, 75, 78},
    };
    for (const ToHsb& c : toHsb) {
        int16_t h = -1, s = -1, v = -1;
        HsbFromRgb(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_EQ(h, c.hue) << int{c.r} << "," << int{c.g} << "," << int{c.b};
        EXPECT_EQ(s, c.saturation) << int{c.r} << "," << int{c.g} << "," << int{c.b};
        EXPECT_EQ(v, c.brightness) << int{c.r} << "," << int{c.g} << "," << int{c.b};
    }
    struct ToRgb {
        int16_t hue, saturation, brightness;
        uint8_t r, g, b;
    };
    const ToRgb toRgb[] = {
        {0, 100, 100, 255, 0, 0},
        {120, 100, 100, 0, 255, 0},
        {360, 100, 100, 255, 0, 6},
        {20, 75, 78, 199, 100, 50},
    };
    for (const ToRgb& c : toRgb) {
        uint8_t r = 0, g = 0, b = 0;
        RgbFromHsb(c.hue, c.saturation, c.brightness, &r, &g, &b);
        EXPECT_EQ(r, c.r) << c.hue << "," << c.saturation << "," << c.brightness;
        EXPECT_EQ(g, c.g) << c.hue << "," << c.saturation << "," << c.brightness;
        EXPECT_EQ(b, c.b) << c.hue << "," << c.saturation << "," << c.brightness;
    }
}

// CMY is the plain complement whatever the print settings; CMYK goes
// through the separation conversions (without print settings: the
// complement with no black).
TEST(HsbColorTest, CmyIsTheComplementAndCmykFollowsTheSeparations)
{
    uint8_t c = 0, m = 0, y = 0, k = 9;
    CmyFromRgb(200, 100, 50, &c, &m, &y);
    EXPECT_EQ(c, 55);
    EXPECT_EQ(m, 155);
    EXPECT_EQ(y, 205);
    uint8_t r = 0, g = 0, b = 0;
    RgbFromCmy(55, 155, 205, &r, &g, &b);
    EXPECT_EQ(r, 200);
    EXPECT_EQ(g, 100);
    EXPECT_EQ(b, 50);
    CmykFromRgb(200, 100, 50, &c, &m, &y, &k);
    EXPECT_EQ(c, 55);
    EXPECT_EQ(m, 155);
    EXPECT_EQ(y, 205);
    EXPECT_EQ(k, 0);
    RgbFromCmyk(0, 0, 0, 100, &r, &g, &b);
    EXPECT_EQ(r, 155);
    EXPECT_EQ(g, 155);
    EXPECT_EQ(b, 155);
}

} // namespace
