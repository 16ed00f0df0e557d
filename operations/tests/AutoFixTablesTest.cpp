// The tables of the tone and colour fixes, the background level the
// automatic trim and straighten measure against.
#include <gtest/gtest.h>

#include <cstdint>

#include "operations/adjustments/AutoFixAnalysis.h"
#include "operations/adjustments/AutoFixes.h"

namespace {

TEST(AutoFixTablesTest, LevelsCentreAndStretchTheUsedRange)
{
    uint32_t counts[256] = {};
    counts[50] = 10;
    // The largest count does not pull the middle: it comes from the ends of the used range, (50 +
    // 200) / 2 = 125.
    counts[120] = 1000;
    counts[200] = 3;
    uint8_t table[256];
    // Shift 127 - 125 = 2: the range 52..202 is stretched over 0..255.
    ASSERT_TRUE(BuildLevelsTable(counts, true, true, table));
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[50], 0);
    // Level 125 moves to 127 first, then 75 * 255 / 150 = 127.5 is cut to 127.
    EXPECT_EQ(table[125], (127 - 52) * 255 / 150);
    EXPECT_EQ(table[199], (201 - 52) * 255 / 150);
    EXPECT_EQ(table[200], 255);
    // Contrast alone: the levels stay where they are and the stretch is the
    // one centred on 127, 52..202.
    ASSERT_TRUE(BuildLevelsTable(counts, false, true, table));
    EXPECT_EQ(table[51], 0);
    EXPECT_EQ(table[52], 0);
    EXPECT_EQ(table[127], 127);
    EXPECT_EQ(table[201], (201 - 52) * 255 / 150);
    EXPECT_EQ(table[202], 255);
    // Brightness alone: a plain shift, held to 0..255.
    ASSERT_TRUE(BuildLevelsTable(counts, true, false, table));
    EXPECT_EQ(table[50], 52);
    // 254 + 2 would be 256, which no longer fits a byte, so it must stop at 255.
    EXPECT_EQ(table[254], 255);
}

// With one used level the range has no width to divide by, so the stretch is left out even though
// contrast is asked for. Only the shift 127 - 80 = 47 remains, and levels from 208 up end at 255.
TEST(AutoFixTablesTest, AUniformSelectionIsOnlyMovedToTheMiddle)
{
    uint32_t counts[256] = {};
    counts[80] = 5000;
    uint8_t table[256];
    ASSERT_TRUE(BuildLevelsTable(counts, true, true, table));
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ(table[k], k + 47 > 255 ? 255 : k + 47) << k;
    const uint32_t none[256] = {};
    // An empty histogram has no range at all, which is reported by the return value.
    EXPECT_FALSE(BuildLevelsTable(none, true, true, table));
}

TEST(AutoFixTablesTest, EachHueSectorIsStretchedOverItsSixtyHues)
{
    uint32_t hue[kHueBins] = {};
    hue[10] = 4;
    hue[25] = 1;
    hue[40] = 70000;
    hue[130] = 2; // one hue in its sector: nothing to stretch
    // Hue 360 lies past the six sectors of sixty, 0 to 359, and must map to itself.
    hue[360] = 9;
    int16_t map[kHueBins];
    BuildHueMap(hue, map);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[10], 0);
    // The used hues 10 to 40 of the first sector spread over 0 to 59: 15 * 59 / 30 = 29.5, cut to
    // 29.
    EXPECT_EQ(map[25], 15 * 59 / 30);
    EXPECT_EQ(map[39], 29 * 59 / 30);
    EXPECT_EQ(map[40], 59);
    EXPECT_EQ(map[59], 59);
    EXPECT_EQ(map[130], 130);
    // A sector with no used hue keeps its hues, like the one with a single hue.
    EXPECT_EQ(map[200], 200);
    EXPECT_EQ(map[360], 360);

    uint32_t saturation[kPercentBins] = {};
    saturation[20] = 1;
    // A count of 65536 would become 0 if cut to 16 bits, and bin 70 would no longer end the range.
    saturation[70] = 65536;
    int16_t satMap[kPercentBins];
    BuildSaturationMap(saturation, satMap);
    EXPECT_EQ(satMap[19], 0);
    // Saturation is stretched as one range, 20 to 70 onto 0 to 100: 25 * 100 / 50 = 50.
    EXPECT_EQ(satMap[45], 50);
    EXPECT_EQ(satMap[70], 100);
    EXPECT_EQ(satMap[71], 100);

    int first = 0, last = 0;
    const uint32_t empty[60] = {};
    FindUsedBinRange(empty, 60, &first, &last);
    // With nothing used, first ends up above last, which is how a caller can tell an empty range.
    EXPECT_EQ(first, 59);
    EXPECT_EQ(last, 0);
}

TEST(AutoFixTablesTest, TheBackgroundIsPaperWhiteOrTheCommonestLightLevel)
{
    struct Case {
        const char* what;
        int level;
        uint32_t count;
        uint32_t white;
        int16_t background;
    };
    const Case cases[] = {
        {"white paper with dark marks", 30, 500, 100000, 255},
        {"light grey paper", 230, 100000, 10, 230},
        {"light level used less than white", 230, 100, 150, 255},
        {"dark picture, no paper", 40, 100000, 0, 254},
    };
    for (const Case& c : cases) {
        uint32_t counts[256] = {};
        counts[c.level] = c.count;
        counts[255] += c.white;
        // A few mid-grey pixels in every case, which must never be taken for the background. The
        // dark picture expects 254 although level 40 holds 100000 pixels, so a high count alone is
        // not enough.
        counts[100] += 7;
        EXPECT_EQ(FindBackgroundLevel(counts), c.background) << c.what;
    }
}

} // namespace
