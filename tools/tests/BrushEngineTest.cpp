// The brush engine's set-up: mask strength and pressure levels, the brush
// cache, the kernel-set choice by code, depth, paint mode and options, the
// teardown of the previous set, the eyedropper, the textures, and hostile
// settings from journal strokes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/convert/NoiseTable.h"
#include "operations/filters/PaperTexture.h"
#include "tools/BrushEffectModes.h"
#include "tools/BrushEngine.h"
#include "tools/PaintKernels.h"
#include "platform/testsupport/TempFolder.h"
#include "tools/tests/StampRegion.h"

namespace {

// Starts from zeroed settings, so a test differs from the engine's defaults only in the size, tip
// and strength given here. The brush is square and both sides come from one int, narrowed to
// int16_t.
BrushStrokeSettings Round(int side, int tip, int strength)
{
    BrushStrokeSettings s = ZeroSettings();
    s.Width = s.Height = static_cast<int16_t>(side);
    s.ShapeKind = 0;
    s.ShapeRecordId = 1;
    s.Tip = static_cast<int16_t>(tip);
    s.Strength = static_cast<int16_t>(strength);
    return s;
}

// Copies the first count bytes of level k out of the engine's storage, because a later
// PrepareBrush may rebuild that storage under a kept pointer. Rows are packed, so a 5 x 5 brush is
// read with a count of 25.
std::vector<int> Level(int k, int count)
{
    const uint8_t* level = BrushPressureLevel(k);
    return std::vector<int>(level, level + count);
}

// The reference mask: the same generator run into a buffer of its own, before any strength or
// pressure scaling. Passing w as the row distance packs the rows, so the first w * h bytes are the
// whole shape.
std::vector<int> Shape(int kind, int w, int h, int tip)
{
    std::vector<uint8_t> mask(kBrushMaskBytes, 0);
    GenerateBrushShapeWithTip(static_cast<int16_t>(kind), static_cast<int16_t>(w), static_cast<int16_t>(h),
                              mask.data(), static_cast<int16_t>(w), tip);
    return std::vector<int>(mask.begin(), mask.begin() + w * h);
}

// Two sets count as equal when all six routines are the same pointers, null matching null. A
// copied set therefore equals its constant, and an empty set equals PaintKernelSet{}.
bool SameSet(const PaintKernelSet& a, const PaintKernelSet& b)
{
    return a.Prepare == b.Prepare && a.Pick == b.Pick && a.FirstStamp == b.FirstStamp && a.Stamp == b.Stamp &&
           a.EndStroke == b.EndStroke && a.Teardown == b.Teardown;
}

// The engine keeps its cache, settings and kernel set in global state. Freeing it on both sides of
// a test keeps an earlier brush from satisfying a cache check here, and this test's brush from
// reaching the next one.
class BrushEngineTest : public ::testing::Test {
protected:
    void SetUp() override { FreeBrushEngine(); }
    void TearDown() override { FreeBrushEngine(); }
};

TEST_F(BrushEngineTest, StrengthScalesTheMaskAndLevelsWeakenIt)
{
    BrushStrokeSettings full = Round(5, 1, 100);
    ASSERT_EQ(PrepareBrush(&full, 7, 24), 0);
    const std::vector<int> shape = Shape(0, 5, 5, 1);
    EXPECT_EQ(Level(0, 25), shape);
    // The working mask starts as level 0 and the settings point at it.
    EXPECT_EQ(GetPaintEngineState().settings.MaskPointer, BrushWorkingMask());
    EXPECT_EQ(std::vector<int>(BrushWorkingMask(), BrushWorkingMask() + 25), shape);
    // Level k scales by (256 - 12k) / 256, so level 0 is the mask itself. At level 15 the factor
    // is 256 - 180 = 76, and 255 * 76 >> 8 gives the 75 checked below.
    for (int k = 0; k < 16; ++k)
        for (int i = 0; i < 25; ++i)
            ASSERT_EQ(Level(k, 25)[i], (shape[i] * (256 - 12 * k)) >> 8) << k << " " << i;
    EXPECT_EQ(Level(15, 25)[12], 75); // the full-strength centre 255

    // Strength 50 becomes the factor 50 * 256 / 100 = 128, and v * 128 >> 8 is exactly v / 2,
    // which is why plain halving is the expected value.
    BrushStrokeSettings half = Round(5, 1, 50);
    ASSERT_EQ(PrepareBrush(&half, 7, 24), 0);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(Level(0, 25)[i], shape[i] / 2) << i;
}

TEST_F(BrushEngineTest, PressurePercentChoosesALevel)
{
    // A higher percentage gives a lower, stronger level. The last two inputs lie outside 0 to 100
    // and take the nearer end: -20 gives level 15 and 300 gives level 0.
    const int percent[] = {100, 99, 50, 1, 0, -20, 300};
    const int level[] = {0, 0, 8, 15, 15, 15, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(PressureLevelForPercent(percent[i]), level[i]) << percent[i];
    BrushStrokeSettings s = Round(5, 1, 100);
    PrepareBrush(&s, 7, 24);
    // The argument is a percentage, not a level number: 1 percent selects level 15. The comparison
    // is of addresses, so the call must hand out the cached level and not a copy.
    EXPECT_EQ(GetPressureLevelMask(1), BrushPressureLevel(15));
    EXPECT_EQ(GetPressureLevelMask(99), BrushPressureLevel(0));
}

TEST_F(BrushEngineTest, EqualBrushesShareTheMaskButSwitchTheSet)
{
    BrushStrokeSettings a = Round(9, 1, 100);
    PrepareBrush(&a, 7, 24);
    // A mark in the built mask tells whether the next set-up builds again.
    uint8_t* level = const_cast<uint8_t*>(BrushPressureLevel(0));
    level[0] = 123;
    // The same brush for another tool: the mask is kept, the set changes.
    BrushStrokeSettings b = Round(9, 1, 100);
    PrepareBrush(&b, 8, 24);
    EXPECT_EQ(Level(0, 81)[0], 123);
    EXPECT_TRUE(SameSet(GetPaintEngineState().kernelSet, kAirbrushKernel));
    // A different strength rebuilds it.
    b.Strength = 99;
    PrepareBrush(&b, 8, 24);
    // The strength factor is 99 * 256 / 100 = 253 in integers, so a shape byte of 255 would become
    // 252. The 123 written above must be gone, which shows that strength is part of what
    // identifies a cached mask.
    EXPECT_EQ(Level(0, 81)[0], (Shape(0, 9, 9, 1)[0] * (99 * 256 / 100)) >> 8);
}

// A hard and a soft brush of one size and strength (a preset chosen after
// the strength slider was moved, or two tools) each paint their own mask:
// the tip alone rebuilds it, whichever way the switch goes.
TEST_F(BrushEngineTest, AnotherTipAloneBuildsTheMaskAgain)
{
    // Five tips make four switches: 6 to 7, 7 to 10, 10 to 1 and 1 to 6. Size, strength and tool
    // code stay the same throughout, so nothing but the tip can cause the rebuild.
    const int tips[] = {6, 7, 10, 1, 6};
    for (int i = 0; i + 1 < 5; ++i) {
        BrushStrokeSettings from = Round(9, tips[i], 80);
        PrepareBrush(&from, 20, 24);
        BrushStrokeSettings to = Round(9, tips[i + 1], 80);
        PrepareBrush(&to, 20, 24);
        std::vector<int> expected = Shape(0, 9, 9, tips[i + 1]);
        // Strength 80 gives the factor 80 * 256 / 100 = 204, so a shape byte of 255 becomes 203.
        for (int& v : expected)
            v = (v * (80 * 256 / 100)) >> 8;
        EXPECT_EQ(Level(0, 81), expected) << tips[i] << " to " << tips[i + 1];
        // The working mask is checked as well as level 0, because the settings' MaskPointer leads
        // the kernels to the working mask.
        EXPECT_EQ(std::vector<int>(BrushWorkingMask(), BrushWorkingMask() + 81), expected)
            << tips[i] << " to " << tips[i + 1];
    }
}

// The count is a global because the teardown routine takes no argument that could carry it. A test
// has to reset it before use.
int g_teardowns = 0;
void CountTeardown() { ++g_teardowns; }

TEST_F(BrushEngineTest, EyedropperKeepsSettingsMaskAndSetAndTearsDownOnce)
{
    BrushStrokeSettings paint = Round(5, 1, 100);
    paint.Color[0] = 77;
    PrepareBrush(&paint, 7, 24);
    // A set whose teardown counts, as a tool with tables would have.
    PaintKernelSet counting = kPaintBlendColourKernel;
    counting.Teardown = CountTeardown;
    // The set goes straight into the engine state after PrepareBrush, since PrepareBrush would
    // install its own choice over it. Apart from Teardown it is the blend set that code 7 chose.
    GetPaintEngineState().kernelSet = counting;
    g_teardowns = 0;

    // Size, tip and strength all differ from the paint brush, so any of them leaking through the
    // eyedropper would show in the width or in the mask bytes below.
    BrushStrokeSettings other = Round(13, 3, 40);
    EXPECT_EQ(PrepareBrush(&other, kEngineEyedropper, 24), 0);
    EXPECT_EQ(g_teardowns, 1);
    EXPECT_EQ(GetPaintEngineState().settings.Width, 5);
    EXPECT_EQ(GetPaintEngineState().settings.Color[0], 77);
    EXPECT_EQ(Level(0, 25), Shape(0, 5, 5, 1));
    // SameSet compares Teardown too, so the set still carries CountTeardown after its teardown
    // ran. The engine therefore has to remember apart from the set that it was torn down, or the
    // next set-ups would count again.
    EXPECT_TRUE(SameSet(GetPaintEngineState().kernelSet, counting));
    // The torn-down set is not torn down again by the next set-ups.
    PrepareBrush(&other, kEngineEyedropper, 24);
    PrepareBrush(&paint, 7, 24);
    EXPECT_EQ(g_teardowns, 1);
    EXPECT_TRUE(SameSet(GetPaintEngineState().kernelSet, kPaintBlendColourKernel));
}

TEST_F(BrushEngineTest, RedEyeOnAGreyPlaneInstallsNothingThatPaints)
{
    BrushStrokeSettings s = Round(5, 10, 100);
    s.Color[0] = 0;
    PrepareBrush(&s, 7, 8); // blend on grey first
    // The blend set from the previous call must be cleared, not kept: a grey plane has no red-eye
    // kernel, and a leftover set would go on painting.
    PrepareBrush(&s, kEngineRedEye, 8);
    // A reference, so the checks after the 24-bit PrepareBrush below read the new state through
    // the same name.
    const PaintEngineState& e = GetPaintEngineState();
    EXPECT_TRUE(SameSet(e.kernelSet, PaintKernelSet{}));
    EXPECT_EQ(e.kernelFlags, 0);
    PrepareBrush(&s, kEngineRedEye, 24);
    EXPECT_TRUE(SameSet(e.kernelSet, kRedEyeKernel));
    EXPECT_EQ(e.kernelFlags, kKernelHsvPixels);
}

// Every row of the choice: code, plane depth, paint mode and option flags
// give the installed set and the flags its Prepare writes.
TEST_F(BrushEngineTest, KernelSetChoiceTable)
{
    // The rows that end in an effect kernel expect the flags of selector 0, and the selector is
    // global, so it is fixed before the loop.
    SetBrushEffectSelector(0);
    const PaintKernelSet none{};
    // One row for each call: the three inputs and the option flags, then the expected set and the
    // expected flags. The set is held by pointer so that rows can share a constant or point at the
    // empty set.
    const struct {
        int code, depth, paintMode;
        uint16_t options;
        const PaintKernelSet* set;
        uint16_t flags;
    } rows[] = {
        {7, 24, 0, 0, &kPaintBlendColourKernel, 0},
        {19, 32, 1, 0, &kMarkerKernel, 0},
        {20, 24, 2, 0, &kAdditiveKernel, 0},
        {7, 24, 6, 0, &kEffectColourModeKernel, 0},
        {7, 24, 16, 0, &kDelegateKernel, 0},
        {19, 24, 3, 0, &kSmudgeColourKernel, 0},
        {19, 24, 4, 0, &kSmudgeColourKernel, 0},
        {20, 24, 5, 0, &kSmudgeColourKernel, kKernelSourceRegion},
        {20, 24, 1, kOptionLuminanceKernel, &kTintBrushKernel, kKernelLumaChromaPixels},
        {7, 8, 2, 0, &kPaintBlendByteKernel, 0},
        {20, 8, 6, kOptionLuminanceKernel, &kPaintBlendByteKernel, 0},
        {8, 24, 0, 0, &kAirbrushKernel, 0},
        {8, 8, 0, 0, &kPaintTowardColorKernel, 0},
        {52, 24, 0, 0, &kChannelFillColourKernel, 0},
        {52, 8, 0, 0, &kStepTowardColorKernel, 0},
        {34, 24, 0, 0, &kColorReplaceColourKernel, 0},
        {34, 8, 0, 0, &kColorReplaceByteKernel, 0},
        {9, 24, 0, 0, &kBrightenDesaturateKernel, kKernelHsvPixels},
        {9, 8, 0, 0, &kLightenKernel, 0},
        {21, 24, 0, 0, &kSaturateDarkenKernel, kKernelHsvPixels},
        {21, 8, 0, 0, &kDarkenKernel, 0},
        {10, 24, 0, 0, &kSoftenColourKernel, 0xC},
        {10, 8, 0, 0, &kSoftenByteKernel, 0xC},
        {22, 24, 0, 0, &kSharpenColourKernel, 0xC},
        {22, 8, 0, 0, &kSharpenKernel, 0xC},
        {23, 24, 0, 0, &kPaintBlendColourKernel, 0},
        {23, 8, 0, 0, &kPaintBlendByteKernel, 0},
        {24, 24, 0, 0, &kBlendTowardSourceKernel, 0x6},
        {25, 8, 0, 0, &kCloneByteKernel, 0x6},
        {11, 24, 0, kOptionScatterKernel, &kSamplePaintKernel, kKernelPickOnPress},
        {11, 8, 0, kOptionScatterKernel, &kScatterKernel, kKernelPickOnPress},
        {11, 24, 0, 0, &kPatternColourKernel, 0},
        {11, 8, 0, 0, &kPatternByteKernel, 0},
        {26, 24, 0, 0, &kEffectColourModeKernel, 0},
        {26, 8, 0, 0, &kEffectApplyModeKernel, 0},
        {35, 24, 5, 0, &kSmudgeColourKernel, kKernelSourceRegion},
        {35, 8, 4, 0, &kSmudgeByteKernel, 0},
        {41, 24, 0, 0, &kRedEyeKernel, kKernelHsvPixels},
        {41, 8, 0, 0, &none, 0},
        {36, 24, 0, 0, &kDespeckleBrushKernel, 0xC},
        {36, 8, 0, 0, &kDespeckleByteKernel, 0xC},
        {49, 24, 0, 0, &none, 0x1234},
        {50, 8, 0, 0, &none, 0x1234},
        {51, 24, 0, 0, &none, 0x1234},
    };
    for (const auto& r : rows) {
        // Starting each row from a freed engine keeps the set of the row before from passing as
        // this row's result.
        FreeBrushEngine();
        BrushStrokeSettings s = Round(5, 1, 100);
        s.PaintMode = static_cast<int16_t>(r.paintMode);
        s.OptionFlags = r.options;
        // A marker that tells writing 0 from writing nothing. Red eye at depth 8 expects 0, so the
        // flags were cleared, while codes 49 to 51 expect 0x1234, so they were left alone. It is
        // set after FreeBrushEngine so that the call cannot disturb it.
        GetPaintEngineState().kernelFlags = 0x1234;
        ASSERT_EQ(PrepareBrush(&s, static_cast<int16_t>(r.code), static_cast<int16_t>(r.depth)), 0);
        EXPECT_TRUE(SameSet(GetPaintEngineState().kernelSet, *r.set)) << r.code << " at " << r.depth << " mode "
                                                                      << r.paintMode;
        EXPECT_EQ(GetPaintEngineState().kernelFlags, r.flags) << r.code << " at " << r.depth;
    }
}

TEST_F(BrushEngineTest, ChoiceAdjustsModeAndSpacingAndUnknownCodesKeepTheSet)
{
    BrushStrokeSettings s = Round(5, 1, 100);
    s.PaintMode = 3;
    // On an 8-bit plane code 19 turns paint mode 3 into 0 in the engine's own settings, where the
    // stroke code will read it.
    PrepareBrush(&s, 19, 8);
    EXPECT_EQ(GetPaintEngineState().settings.PaintMode, 0);

    s.Spacing = 7;
    s.PatternSpacing = 0;
    // Without the scatter option, code 11 paints a pattern, and the engine's Spacing comes out as
    // 0 although the record asks for 7.
    PrepareBrush(&s, 11, 24);
    EXPECT_EQ(GetPaintEngineState().settings.Spacing, 0);
    s.OptionFlags = kOptionScatterKernel;
    // The record still holds Spacing 7 and is not filled again here, so getting 7 back also shows
    // that the pattern set-up changed the engine's copy and not the caller's record.
    PrepareBrush(&s, 11, 24);
    EXPECT_EQ(GetPaintEngineState().settings.Spacing, 7);

    // Puts a known set in place first. Code 99 matches no tool, so the airbrush has to survive the
    // second call.
    PrepareBrush(&s, 8, 24);
    PrepareBrush(&s, 99, 24);
    EXPECT_TRUE(SameSet(GetPaintEngineState().kernelSet, kAirbrushKernel));
}

TEST_F(BrushEngineTest, EffectSetsReadTheSelector)
{
    BrushStrokeSettings s = Round(5, 1, 100);
    // Indexed by effect mode, so it needs one entry for each of kBrushEffectModes. A new mode
    // needs a new entry here, or the loop reads past the end.
    const uint16_t flags[] = {0, 0, 0x14, 0x4, 0x304, 0x304, 0xC, 0xC, 0x4, 0, 0xC};
    for (int mode = 0; mode < kBrushEffectModes; ++mode) {
        // The selector has to be set before PrepareBrush, because the effect kernel's flags are
        // worked out from it during that call.
        SetBrushEffectSelector(static_cast<uint8_t>(mode));
        PrepareBrush(&s, 26, 24);
        EXPECT_EQ(GetPaintEngineState().kernelFlags, flags[mode]) << mode;
    }
    SetBrushEffectSelector(0);
}

TEST_F(BrushEngineTest, SpeckleKeepsAboutOneByteInSixteenAndReseeds)
{
    BrushStrokeSettings s = ZeroSettings();
    s.Width = s.Height = 64;
    // This shape, tip and strength give a solid mask, which the loop relies on: each byte must
    // come out as 0 or as an untouched 255.
    s.ShapeKind = 1;
    s.Tip = 10;
    s.Strength = 100;
    s.StrokeFlags = kStrokeSpeckle;
    PrepareBrush(&s, 7, 24);
    int kept = 0, total = 0;
    for (int round = 0; round < 4; ++round) {
        // Four starting positions, 0, 61, 122 and 183, so the share kept does not rest on one
        // stretch of the noise table.
        g_noiseTable.SetCursor(static_cast<uint16_t>(round * 61));
        TextureWorkingMask(BrushPressureLevel(0), 0, 0);
        for (int i = 0; i < 4096; ++i) {
            const uint8_t v = BrushWorkingMask()[i];
            ASSERT_TRUE(v == 0 || v == 255);
            kept += v != 0;
            ++total;
        }
        EXPECT_LT(g_noiseTable.cursor, 256); // reseeded with a low byte
    }
    // There are 4 * 4096 = 16384 bytes and a sixteenth is 1024. The bounds work out to 682 and
    // 1536, wide enough for the unevenness of a fixed table.
    EXPECT_GT(kept, total / 16 * 2 / 3);
    EXPECT_LT(kept, total / 16 * 3 / 2);
}

TEST_F(BrushEngineTest, RoughAndPaperTexturesDoubleTheDifference)
{
    BrushStrokeSettings s = ZeroSettings();
    s.Width = 16;
    s.Height = 8;
    s.ShapeKind = 1;
    s.Tip = 10;
    s.Strength = 100;
    s.StrokeFlags = kStrokeRoughEdge;
    PrepareBrush(&s, 7, 24);
    std::vector<uint8_t> source(128);
    for (int i = 0; i < 128; ++i)
        source[i] = static_cast<uint8_t>(i * 2);
    // 128 draws from position 5 end at position 132, before the table wraps, so the loop can index
    // the table directly with 5 + i.
    g_noiseTable.SetCursor(5);
    TextureWorkingMask(source.data(), 0, 0);
    for (int i = 0; i < 128; ++i) {
        const int r = NoiseTable::Bytes()[5 + i];
        // The noise byte is quartered, subtracted, and the difference doubled. A source of 100
        // under a noise byte of 40 gives 2 * (100 - 10) = 180.
        ASSERT_EQ(BrushWorkingMask()[i], std::clamp(2 * (source[i] - r / 4), 0, 255)) << i;
    }

    // Changed in the engine's settings without a new PrepareBrush, since TextureWorkingMask reads
    // the flag when it is called.
    GetPaintEngineState().settings.StrokeFlags = kStrokePaperTexture;
    PaperTextureDescriptor paper;
    GetPaperTexture(&paper);
    ASSERT_NE(paper.pixels, nullptr);
    const uint16_t cursor = g_noiseTable.cursor;
    TextureWorkingMask(source.data(), 130, -3);
    // Paper grain comes from the texture's pixels and must leave the noise cursor where it was,
    // unlike the rough edge above.
    EXPECT_EQ(g_noiseTable.cursor, cursor);
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 16; ++i) {
            // The top of the stamp lies above the origin, and % keeps the sign in C++, so the
            // height is added before the second %. With j = 0 the row is height - 3 for a texture
            // taller than 3. Columns start at 130 and need no such care.
            const int row = ((j - 3) % paper.height + paper.height) % paper.height;
            const int col = (130 + i) % paper.width;
            const int t = paper.pixels[row * paper.width + col];
            ASSERT_EQ(BrushWorkingMask()[j * 16 + i], std::clamp(2 * (source[j * 16 + i] - t), 0, 255));
        }
}

// A grain of full strength is up to 255 against mask bytes down to 0: the
// texture clamps twice the difference to 0 instead of reading before its
// clamp table.
TEST_F(BrushEngineTest, FullStrengthPaperUnderAnEmptyMaskGivesZero)
{
    // A 4 x 2 grey bitmap: 255 200 0 128 over 64 255 1 0.
    const std::vector<std::vector<uint8_t>> rows = {{255, 200, 0, 128}, {64, 255, 1, 0}};
    std::string bmp = "BM";
    // Appends the low byte first, the order in which BMP headers store their numbers.
    auto put = [&bmp](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes: the pixels
    // start at 1078. Rows of 4 bytes need no padding, so the pixels take 8 bytes.
    const uint32_t offset = 54 + 4 * 256;
    put(offset + 8, 4);
    put(0, 4);
    put(offset, 4);
    put(40, 4);
    put(4, 4);
    // A positive height means the rows are stored from the bottom up, which the pixel loop below
    // has to follow.
    put(2, 4);
    put(1, 2);
    put(8, 2);
    put(0, 4);
    put(8, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    // Multiplying by 0x010101 puts i into blue, green and red alike, so a palette index is its own
    // grey value.
    for (int i = 0; i < 256; ++i)
        put(static_cast<uint32_t>(i * 0x010101), 4);
    for (int r = 1; r >= 0; --r) // bottom row first
        for (uint8_t v : rows[r])
            bmp.push_back(static_cast<char>(v));
    BrushStrokeSettings s = ZeroSettings();
    s.Width = 16;
    s.Height = 8;
    s.ShapeKind = 1;
    s.Tip = 10;
    s.Strength = 100;
    s.StrokeFlags = kStrokePaperTexture;
    ASSERT_EQ(PrepareBrush(&s, 7, 24), 0); // makes the texture the bitmap replaces
    GetPaintEngineState().settings.StrokeFlags = kStrokePaperTexture;
    vl::test::TempFolder folder("vlpaper.");
    ASSERT_TRUE(folder.Made());
    ASSERT_EQ(LoadPaperTexture(folder.Write("grain.bmp", bmp).c_str(), 100, false, false), 1);
    PaperTextureDescriptor paper;
    GetPaperTexture(&paper);
    ASSERT_EQ(paper.width, 4);
    ASSERT_EQ(paper.pixels[1], 255); // bottom row first

    // Every third byte is 0. Under a grain byte of 255 the doubled difference is -510, the
    // furthest below zero the clamp has to reach.
    std::vector<uint8_t> source(128);
    for (int i = 0; i < 128; ++i)
        source[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : i * 2);
    TextureWorkingMask(source.data(), -5, 1);
    // The position is x -5 and y 1. For the first byte the row index is 1 - 1 % 2 = 0 and the
    // column is (-1 + 4) % 4 = 3, so the grain is 128.
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 16; ++i) {
            // The texture keeps the bottom row first.
            const int t = rows[1 - (1 + j) % 2][((i - 5) % 4 + 4) % 4];
            ASSERT_EQ(BrushWorkingMask()[j * 16 + i], std::clamp(2 * (source[j * 16 + i] - t), 0, 255))
                << i << "," << j;
        }
    // The texture is shared by the whole program, so the test lets go of its own grain before
    // later tests ask for one.
    LoadPaperTexture(nullptr, 0, false, false);
    FreePaperTexture();
}

// Settings of a journal stroke can carry any sizes, tips, spacings, ids and
// modes: the set-up clamps the brush to the 64 x 64 buffers, and every set
// then stamps inside a 64 x 64 region with its margin.
TEST_F(BrushEngineTest, HostileSettingsStayInsideTheBuffers)
{
    // Below zero, zero, the smallest size, the limit of 64, one past it, and the largest int16_t.
    const int16_t sizes[] = {-300, 0, 1, 64, 65, 32767};
    const int16_t codes[] = {7, 8, 9, 10, 11, 19, 20, 21, 22, 23, 24, 26, 34, 35, 36, 41, 52};
    uint32_t seed = 1;
    // A small linear congruential generator with a fixed seed. The arithmetic is unsigned, so it
    // wraps without undefined behaviour, and the upper 16 bits become any int16_t, negative ones
    // included. The first value is 16838.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int16_t>(seed >> 16);
    };
    for (int16_t code : codes)
        for (int16_t side : sizes)
            for (int depth : {8, 24}) {
                BrushStrokeSettings s = ZeroSettings();
                s.Width = side;
                // This stays within 1 to 64 whatever the side: 65 gives 63, 32767 gives 1 and -300
                // gives 44. The width alone goes out of range, so it is combined with many
                // heights.
                s.Height = static_cast<int16_t>(64 - (side & 63));
                s.ShapeKind = next();
                s.ShapeRecordId = next();
                s.Tip = next();
                s.Strength = next();
                s.Spacing = next();
                s.PatternSpacing = next();
                s.PaintMode = static_cast<int16_t>(next() & 7);
                s.OptionFlags = static_cast<uint16_t>(next());
                s.StrokeFlags = static_cast<uint16_t>(next());
                // Any byte may arrive here, including selectors beyond the last effect mode, and
                // PrepareBrush must still answer 0.
                SetBrushEffectSelector(static_cast<uint8_t>(next()));
                ASSERT_EQ(PrepareBrush(&s, code, static_cast<int16_t>(depth)), 0);
                const PaintEngineState& e = GetPaintEngineState();
                ASSERT_GE(e.settings.Width, 1);
                ASSERT_LE(e.settings.Width, 64);
                ASSERT_GE(e.settings.Height, 1);
                ASSERT_LE(e.settings.Height, 64);
                // The working mask is both source and destination, at positions that may be
                // negative.
                TextureWorkingMask(BrushWorkingMask(), next(), next());
                // A region of 64 x 64 pixels of up to 5 bytes and a margin of 3.
                StampRegion region(64, 64, 5, 3, 90, 0);
                // The stamp uses the engine's clamped settings, not the raw record s, whose width
                // could be 32767 or negative.
                BrushStrokeSettings stamp = e.settings;
                PaintKernelSet set = e.kernelSet;
                // A set may lack any of these routines, and red eye on a grey plane installs an
                // empty one. The order is that of a stroke: first stamp, stamp, end.
                if (set.FirstStamp != nullptr)
                    set.FirstStamp(&stamp, region.At(0, 0), region.SourceAt(0, 0), region.stride, next(), next());
                if (set.Stamp != nullptr)
                    set.Stamp(&stamp, region.At(0, 0), region.SourceAt(0, 0), region.stride, next(), next());
                if (set.EndStroke != nullptr)
                    set.EndStroke();
            }
    SetBrushEffectSelector(0);
}

} // namespace
