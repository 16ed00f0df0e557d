// The brush effect modes: level steps, the fold curve, blur and unsharp,
// emboss, edges, the mosaic cell rule, noise, the offset copy, and clean-ups
// that may run twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tools/BrushEffectModes.h"
#include "tools/BrushEngine.h"
#include "tools/tests/StampRegion.h"

namespace {

const EffectModeRoutines& Mode(int m, bool colour) { return BrushEffectModeRoutines(m, colour); }

void ApplyMode(StampRegion& r, int mode, bool colour, int16_t x = 0, int16_t y = 0)
{
    const EffectModeRoutines& routines = Mode(mode, colour);
    ASSERT_TRUE(routines.Setup(&r.s));
    routines.Apply(&r.s, r.At(0, 0), r.SourceAt(0, 0), r.stride, x, y);
}

TEST(BrushEffectModes, LevelStepsAndFoldTable)
{
    const struct {
        int mode;
        std::vector<int> in, out;
    } cases[] = {
        {0, {0, 1, 254, 255}, {1, 2, 255, 255}},
        {1, {0, 1, 2, 255}, {0, 0, 1, 254}},
        {3, {0, 64, 127, 128, 200, 255}, {0, 128, 255, 255, 110, 0}},
    };
    for (const auto& c : cases)
        for (bool colour : {false, true}) {
            const int bpp = colour ? 3 : 1;
            StampRegion r(static_cast<int>(c.in.size()), 1, bpp, 0, 0, 1); // the mask strength does not matter
            for (size_t i = 0; i < c.in.size(); ++i)
                for (int k = 0; k < bpp; ++k)
                    r.At(0, static_cast<int>(i))[k] = r.SourceAt(0, static_cast<int>(i))[k] =
                        static_cast<uint8_t>(c.in[i]);
            ApplyMode(r, c.mode, colour);
            for (size_t i = 0; i < c.in.size(); ++i)
                for (int k = 0; k < bpp; ++k)
                    EXPECT_EQ(r.At(0, static_cast<int>(i))[k], c.out[i]) << c.mode << " " << c.in[i];
            Mode(c.mode, colour).Release();
        }
}

TEST(BrushEffectModes, BlurKeepsFlatAreasAndSpreadsByTheWeights)
{
    for (bool colour : {false, true}) {
        const int bpp = colour ? 3 : 1;
        StampRegion flat(16, 16, bpp, 3, 123, 255);
        ApplyMode(flat, 4, colour);
        EXPECT_TRUE(std::all_of(flat.work.begin(), flat.work.end(), [](uint8_t b) { return b == 123; }));

        // A vertical line of 190 over black: the row pass spreads it as
        // 2, 16, 45, 64, 45, 16, 2; rows far from the region's edges keep
        // that through the column pass.
        StampRegion line(17, 16, bpp, 3, 0, 255);
        for (int y = -3; y < 19; ++y)
            for (int k = 0; k < bpp; ++k)
                line.SourceAt(y, 8)[k] = line.At(y, 8)[k] = 190;
        ApplyMode(line, 4, colour);
        const int expected[] = {0, 2, 16, 45, 64, 45, 16, 2, 0};
        for (int x = 4; x <= 12; ++x)
            for (int k = 0; k < bpp; ++k)
                EXPECT_EQ(line.At(8, x)[k], expected[x - 4]) << x;
        Mode(4, colour).Release();
    }
}

TEST(BrushEffectModes, UnsharpPushesAwayFromTheBlur)
{
    StampRegion r(16, 16, 3, 3, 100, 255);
    for (int k = 0; k < 3; ++k)
        r.SourceAt(8, 8)[k] = r.At(8, 8)[k] = 200;
    ApplyMode(r, 5, true);
    // Flat parts stay; the bright dot gets brighter, its neighbours darker.
    EXPECT_EQ(r.At(1, 1)[0], 100);
    EXPECT_GT(r.At(8, 8)[0], 200);
    EXPECT_LT(r.At(8, 9)[0], 100);
    Mode(5, true).Release();
}

TEST(BrushEffectModes, EmbossEdgesNoiseAndOffsetCopy)
{
    StampRegion emboss(8, 8, 1, 1, 90, 255);
    *emboss.SourceAt(2, 2) = 250; // up-left of (3, 3)
    *emboss.SourceAt(5, 5) = 0;   // down-right of (4, 4)
    ApplyMode(emboss, 6, false);
    EXPECT_EQ(*emboss.At(0, 0), 128);
    EXPECT_EQ(*emboss.At(3, 3), 255);
    EXPECT_EQ(*emboss.At(4, 4), 218);
    Mode(6, false).Release();

    // Edges: flat areas become white, a strong step dark.
    StampRegion edge(8, 8, 3, 1, 0, 255);
    for (int y = -1; y < 9; ++y)
        for (int x = 4; x < 9; ++x)
            for (int k = 0; k < 3; ++k)
                edge.SourceAt(y, x)[k] = edge.At(y, x)[k] = 255;
    ApplyMode(edge, 7, true);
    EXPECT_EQ(edge.At(3, 0)[0], 255);
    EXPECT_EQ(edge.At(3, 3)[0], 0);
    EXPECT_EQ(edge.At(3, 4)[1], 0);
    EXPECT_EQ(edge.At(3, 7)[2], 255);
    // A pixel already changed in this stroke is not decided again.
    edge.At(3, 3)[0] = 77;
    Mode(7, true).Apply(&edge.s, edge.At(0, 0), edge.SourceAt(0, 0), edge.stride, 0, 0);
    EXPECT_EQ(edge.At(3, 3)[0], 77);
    Mode(7, true).Release();

    SetEffectNoiseSeed(131);
    StampRegion noise(32, 32, 3, 0, 100, 255);
    ApplyMode(noise, 9, true);
    bool changed = false;
    for (uint8_t b : noise.work) {
        ASSERT_GE(b, 97);
        ASSERT_LE(b, 103);
        changed |= b != 100;
    }
    EXPECT_TRUE(changed);
    EXPECT_NE(EffectNoiseSeed(), 131);
    Mode(9, true).Release();

    // The offset copy reads the plane before the stroke, so repeated stamps
    // move content by one pixel, not more.
    StampRegion offset(8, 8, 1, 1, 0, 255);
    for (size_t i = 0; i < offset.source.size(); ++i)
        offset.source[i] = static_cast<uint8_t>(i);
    ApplyMode(offset, 10, false);
    const std::vector<uint8_t> once = offset.work;
    ApplyMode(offset, 10, false);
    EXPECT_EQ(offset.work, once);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(*offset.At(y, x), *offset.SourceAt(y + 1, x + 1));
}

TEST(BrushEffectModes, MosaicPaintsACellOnlyABrushAwayFromTheLast)
{
    SetMosaicCellCentre(0, 0);
    StampRegion r(4, 4, 3, 0, 0, 255);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 3; ++k)
                r.SourceAt(y, x)[k] = static_cast<uint8_t>(10 * (y * 4 + x) + k); // mean 75 + k
    r.mask[0] = 0;
    // Closer than the brush size to the last cell (0, 0): nothing.
    ApplyMode(r, 8, true, 3, -3);
    EXPECT_TRUE(std::all_of(r.work.begin(), r.work.end(), [](uint8_t b) { return b == 0; }));
    ApplyMode(r, 8, true, 4, 0);
    EXPECT_EQ(r.At(0, 0)[0], 0); // unmasked
    for (int i = 1; i < 16; ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(r.At(i / 4, i % 4)[k], 75 + k);
    int16_t cx, cy;
    GetMosaicCellCentre(&cx, &cy);
    EXPECT_EQ(cx, 4);
    EXPECT_EQ(cy, 0);
    std::fill(r.work.begin(), r.work.end(), 0);
    ApplyMode(r, 8, true, 6, 2);
    EXPECT_TRUE(std::all_of(r.work.begin(), r.work.end(), [](uint8_t b) { return b == 0; }));
}

TEST(BrushEffectModes, ColouriseTakesHueAndSaturationOfThePaintColour)
{
    StampRegion r(4, 4, 3, 0, 0, 255);
    for (size_t i = 0; i < r.source.size(); ++i)
        r.source[i] = static_cast<uint8_t>(i);
    r.s.Color[0] = 200;
    r.s.Color[1] = 99;
    ApplyMode(r, 2, true);
    EXPECT_EQ(r.At(1, 1)[0], 200);
    EXPECT_EQ(r.At(1, 1)[1], 99);
    EXPECT_EQ(r.At(1, 1)[2], r.SourceAt(1, 1)[2]);
    // One-byte planes copy the brush rectangle from the source, mask or not.
    StampRegion g(4, 4, 1, 0, 0, 0);
    for (size_t i = 0; i < g.source.size(); ++i)
        g.source[i] = static_cast<uint8_t>(i + 1);
    ApplyMode(g, 2, false);
    EXPECT_EQ(g.work, g.source);
}

TEST(BrushEffectModes, EveryCleanUpTwiceIsHarmless)
{
    for (int mode = 0; mode < kBrushEffectModes; ++mode)
        for (bool colour : {false, true}) {
            StampRegion r(8, 8, colour ? 3 : 1, 3, 50, 255);
            ApplyMode(r, mode, colour);
            const EffectModeRoutines& m = Mode(mode, colour);
            if (m.Release != nullptr) {
                m.Release();
                m.Release();
            }
            // With the tables gone a stamp changes nothing it should not.
            std::vector<uint8_t> before = r.work;
            m.Apply(&r.s, r.At(0, 0), r.SourceAt(0, 0), r.stride, 100, 100);
            if (mode != 2 && mode != 8 && mode != 10) {
                EXPECT_EQ(r.work, before) << mode;
            }
        }
    ReleaseBrushEffectTables();
    ReleaseBrushEffectTables();
}

// Through the engine: an effect stroke's teardown frees the tables once,
// and a second set-up with another selector builds the other table.
TEST(BrushEffectModes, EngineSetUpChoosesTheSelectedMode)
{
    FreeBrushEngine();
    BrushStrokeSettings s = ZeroSettings();
    s.Width = s.Height = 4;
    s.ShapeKind = 1;
    s.Tip = 10;
    s.Strength = 100;
    SetBrushEffectSelector(1);
    PrepareBrush(&s, 26, 8);
    StampRegion r(4, 4, 1, 0, 9, 0);
    r.s = GetPaintEngineState().settings;
    GetPaintEngineState().kernelSet.Stamp(&r.s, r.At(0, 0), r.SourceAt(0, 0), r.stride, 0, 0);
    EXPECT_TRUE(std::all_of(r.work.begin(), r.work.end(), [](uint8_t b) { return b == 8; }));
    SetBrushEffectSelector(0);
    PrepareBrush(&s, 26, 8);
    GetPaintEngineState().kernelSet.Stamp(&r.s, r.At(0, 0), r.SourceAt(0, 0), r.stride, 0, 0);
    EXPECT_TRUE(std::all_of(r.work.begin(), r.work.end(), [](uint8_t b) { return b == 9; }));
    FreeBrushEngine();
    FreeBrushEngine();
}

} // namespace
