// The whole-palette adjustment behind Hue and Tint: the contrast ramp at
// its two ends, the brightness added after it, a tint and its opposite,
// the rescaling of a tint that overflows, and neutral values.
#include "operations/adjustments/PaletteAdjustment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/HsbColor.h"

namespace {

// Checks AdjustPaletteEntries on palettes of four-byte entries, three colour channels and a fourth
// byte that must pass through unchanged. The tests build a palette, send it through PalAdjRun with
// brightness, contrast, hue and tint, and compare single channels or whole palettes. Expected
// values are written with the integer divisions spelled out, because each step cuts its fraction
// and the order of the steps shows in the result.
std::vector<uint8_t> PalAdjGreys()
{
    std::vector<uint8_t> entries(256 * 4);
    for (int i = 0; i < 256; ++i) {
        entries[i * 4] = entries[i * 4 + 1] = entries[i * 4 + 2] = static_cast<uint8_t>(i);
        // The fourth byte runs against the grey, so a channel written into it by mistake would
        // show: entry 10 is 10, 10, 10, 245.
        entries[i * 4 + 3] = static_cast<uint8_t>(255 - i);
    }
    return entries;
}

std::vector<uint8_t> PalAdjRun(const std::vector<uint8_t>& source, int b, int c, int h, int t)
{
    // The output is a separate buffer, so the source stays usable for a second run; the entry
    // count is the byte count over four.
    std::vector<uint8_t> out(source.size());
    PaletteAdjustment values;
    values.brightness = static_cast<int16_t>(b);
    values.contrast = static_cast<int16_t>(c);
    values.hue = static_cast<int16_t>(h);
    values.tint = static_cast<int16_t>(t);
    AdjustPaletteEntries(source.data(), out.data(), static_cast<int>(source.size() / 4), values);
    return out;
}

TEST(PaletteAdjustmentTest, FullContrastClipsBothEndsAndNegativeContrastNarrowsTheRange)
{
    const std::vector<uint8_t> greys = PalAdjGreys();
    const std::vector<uint8_t> high = PalAdjRun(greys, 0, 100, 0, 0);
    for (int i = 0; i < 256; ++i) {
        if (i <= 100) {
            EXPECT_EQ(high[i * 4], 0) << i;
        } else if (i >= 155) {
            EXPECT_EQ(high[i * 4], 255) << i;
        } else {
            EXPECT_TRUE(high[i * 4] > 0 && high[i * 4] < 255) << i;
        }
        EXPECT_EQ(high[i * 4 + 3], 255 - i) << "the fourth byte is left alone";
    }
    // At -100 the ramp's ends trade roles: black rises to 100 and white falls to 155, and the
    // order of the greys must survive the narrowing.
    const std::vector<uint8_t> low = PalAdjRun(greys, 0, -100, 0, 0);
    EXPECT_EQ(low[0], 100);
    EXPECT_EQ(low[255 * 4], 155);
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(low[i * 4], low[(i - 1) * 4]) << i;
    // Brightness comes after the ramp and is held to 0..255.
    const std::vector<uint8_t> brighter = PalAdjRun(greys, 50, 100, 0, 0);
    // Entry 100 leaves the ramp as 0 and then gains 50. Added before the ramp, the brightness
    // would send 150 into it instead. Entry 200 is already 255, and 305 is held to 255.
    EXPECT_EQ(brighter[100 * 4], 50);
    EXPECT_EQ(brighter[200 * 4], 255);
}

TEST(PaletteAdjustmentTest, ANegativeTintIsThePositiveTintOfTheOppositeHue)
{
    std::vector<uint8_t> colours(64 * 4);
    // 37 is odd, so the 256 bytes take each value from 0 to 255 once.
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = static_cast<uint8_t>((i * 37 + 11) % 256);
    // The opposite hue is 180 degrees away, wrapped at 360: 300 pairs with 120, and 200 with 20.
    // The last case starts from the positive tint.
    struct Case {
        int hue, tint, otherHue, otherTint;
    } const cases[] = {{300, -50, 120, 50}, {0, -100, 180, 100}, {200, -30, 20, 30}, {90, 40, 270, -40}};
    for (const Case& c : cases)
        EXPECT_EQ(PalAdjRun(colours, 0, 0, c.hue, c.tint), PalAdjRun(colours, 0, 0, c.otherHue, c.otherTint))
            << c.hue << " " << c.tint;
}

TEST(PaletteAdjustmentTest, AnOverflowingTintRescalesAllThreeChannels)
{
    // Red pulled up by 255 x 100 / 100 x 2 / 3 = 170: held to 250 + 85 = 335,
    // then the three scaled by 255 / 335.
    const std::vector<uint8_t> light = {250, 250, 250, 9, 10, 20, 30, 0};
    const std::vector<uint8_t> out = PalAdjRun(light, 0, 0, 0, 100);
    EXPECT_EQ(out[0], 255);
    // 250 x 255 / 335 is 190 after the cut, so the untinted channels fall although the tint only
    // pulls red.
    EXPECT_EQ(out[1], 250 * 255 / 335);
    EXPECT_EQ(out[2], 250 * 255 / 335);
    EXPECT_EQ(out[3], 9);
    // A dark entry rises at most 85 above its largest channel, no rescale.
    EXPECT_EQ(out[4], 30 + 85);
    // Red alone would reach 10 + 170 = 180 but stops at 30 + 85 = 115. That is below 255, so green
    // and blue are not scaled.
    EXPECT_EQ(out[5], 20);
    EXPECT_EQ(out[6], 30);
    // A tint towards green: only green moves.
    uint8_t r = 0, g = 0, b = 0;
    RgbFromHsb(120, 100, 100, &r, &g, &b);
    const std::vector<uint8_t> mid = {100, 100, 100, 0};
    const std::vector<uint8_t> green = PalAdjRun(mid, 0, 0, 120, 30);
    EXPECT_EQ(green[0], 100 + (r * 30 / 100) * 2 / 3);
    // With g at 255 this is 255 x 30 / 100 = 76, then 76 x 2 / 3 = 50, giving 150. Dividing in
    // another order could round differently.
    EXPECT_EQ(green[1], 100 + (g * 30 / 100) * 2 / 3);
    EXPECT_EQ(green[2], 100 + (b * 30 / 100) * 2 / 3);
}

TEST(PaletteAdjustmentTest, NeutralValuesKeepEveryColourAndTheHueAloneChangesNothing)
{
    std::vector<uint8_t> colours(256 * 4);
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = static_cast<uint8_t>((i * 91 + 3) % 256);
    EXPECT_EQ(PalAdjRun(colours, 0, 0, 0, 0), colours);
    EXPECT_EQ(PalAdjRun(colours, 0, 0, 250, 0), colours);
    PaletteAdjustment hueOnly;
    hueOnly.hue = 250;
    // Hue only picks the direction of a tint, so at tint 0 it does not count against neutrality.
    EXPECT_TRUE(IsNeutralPaletteAdjustment(hueOnly));
    hueOnly.tint = 1;
    EXPECT_FALSE(IsNeutralPaletteAdjustment(hueOnly));
    // In place, and nothing for bad arguments.
    std::vector<uint8_t> copy = colours;
    PaletteAdjustment more;
    more.contrast = 20;
    // Source and destination are the same buffer here, so an entry must be read before it is
    // overwritten.
    AdjustPaletteEntries(copy.data(), copy.data(), 256, more);
    EXPECT_EQ(copy, PalAdjRun(colours, 0, 20, 0, 0));
    // A null source and a count of zero must both leave the destination as the in-place run left
    // it.
    AdjustPaletteEntries(nullptr, copy.data(), 256, more);
    AdjustPaletteEntries(colours.data(), copy.data(), 0, more);
    EXPECT_EQ(copy, PalAdjRun(colours, 0, 20, 0, 0));
}

} // namespace
