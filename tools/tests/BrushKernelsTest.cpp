// The brush kernels on small stamps: the masked step and its noise draws,
// the limits of the lighten and darken kernels, the colour-model kernels,
// sharpen, scatter, the effect-mode dispatch, tint, step and despeckle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/convert/NoiseTable.h"
#include "tools/BrushKernels.h"
#include "tools/BrushKernelsRow.h"
#include "tools/BrushEngine.h"
#include "tools/PaintKernels.h"
#include "tools/tests/StampRegion.h"

namespace {

// Noise bytes drawn since the cursor stood at `from`.
int Draws(uint16_t from) { return (g_noiseTable.cursor + NoiseTable::kSize - from) % NoiseTable::kSize; }

// A stamp of w x h pixels of `bpp` bytes, a mask and a settings record.
struct Stamp {
    // Every pixel byte starts as fill and every mask byte as maskByte. The settings point into
    // this object's own mask vector, so a copy of a Stamp would still point at the original's
    // mask, and a test that replaces the mask must keep its size.
    Stamp(int w, int h, int bpp, uint8_t fill, uint8_t maskByte)
        : bpp(bpp), pixels(static_cast<size_t>(w) * h * bpp, fill), mask(static_cast<size_t>(w) * h, maskByte)
    {
        s.Width = static_cast<int16_t>(w);
        s.Height = static_cast<int16_t>(h);
        s.OptionFlags = bpp == 4 ? kOptionFourBytePixels : 0;
        s.MaskPointer = mask.data();
    }
    // Rows are packed without a margin, so the stride is simply width times pixel size.
    int Stride() const { return s.Width * bpp; }
    // Runs Prepare and Stamp only. The flags and the answer of Prepare are dropped, and neither
    // Pick nor Teardown is called, so a kernel that needs a sample must be given it beforehand and
    // whatever Prepare set up stays in place afterwards.
    void Run(const PaintKernelSet& set, const uint8_t* source = nullptr)
    {
        uint16_t flags = 0xFFFF;
        if (set.Prepare != nullptr)
            set.Prepare(&s, &flags);
        set.Stamp(&s, pixels.data(), source, Stride(), 0, 0);
    }
    int bpp;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> mask;
    BrushStrokeSettings s;
};

TEST(NoiseSequence, CursorReturnsToZeroAfterPosition256)
{
    // The table has 257 positions, 0 to 256. The last one holds 205, and the draw after it comes
    // from position 0 again, which holds 0.
    g_noiseTable.SetCursor(256);
    EXPECT_EQ(g_noiseTable.NextByte(), 205);
    EXPECT_EQ(g_noiseTable.cursor, 0);
    EXPECT_EQ(g_noiseTable.NextByte(), 0);
    EXPECT_EQ(g_noiseTable.NextByte(), 143);
}

// m = 1, diff = 1: prod = 2, step 0, one byte drawn; the step becomes 1 only
// for bytes 0, 1 and 2. Positions: 0 holds 0, 23 holds 1, 24 holds 2, 15
// holds 3, 1 holds 143.
TEST(MaskedStepRule, SmallestStepMovesOnlyForNoiseBytesUpToTwo)
{
    const struct { uint16_t position; uint8_t expectedUp; } cases[] = {
        {0, 11}, {23, 11}, {24, 11}, {15, 10}, {1, 10},
    };
    for (const auto& c : cases) {
        g_noiseTable.SetCursor(c.position);
        EXPECT_EQ(MaskedStep(10, 11, 1), c.expectedUp) << c.position;
        EXPECT_EQ(Draws(c.position), 1);
        // The first step used up the byte, so the cursor is put back and the downward step meets
        // the same one. The rule is symmetric: where 10 went up to 11, it now goes down to 9.
        g_noiseTable.SetCursor(c.position);
        EXPECT_EQ(MaskedStep(10, 9, 1), c.expectedUp == 11 ? 9 : 10) << c.position;
    }
}

TEST(MaskedStepRule, FullMaskAndReachedTargetDrawNothing)
{
    g_noiseTable.SetCursor(40);
    // With a mask byte of 255 the result is the target itself, in either direction. The third case
    // has a weak mask but no distance left. None of the three may touch the noise cursor, because
    // later pixels would then meet other bytes.
    EXPECT_EQ(MaskedStep(0, 255, 255), 255);
    EXPECT_EQ(MaskedStep(200, 3, 255), 3);
    EXPECT_EQ(MaskedStep(77, 77, 1), 77);
    EXPECT_EQ(Draws(40), 0);
    // Half strength: (128 x 100) >> 8 = 50, remainder 0: a byte <= 0 adds 1.
    g_noiseTable.SetCursor(1); // 143
    EXPECT_EQ(MaskedStep(0, 100, 127), 50);
    g_noiseTable.SetCursor(0); // 0
    // The same inputs as before with a different noise byte: 0 passes the comparison with a
    // remainder of 0, so 50 becomes 51.
    EXPECT_EQ(MaskedStep(0, 100, 127), 51);
}

TEST(StrengthAmountRule, EightAtFullMaskDitheredBelow)
{
    g_noiseTable.SetCursor(5);
    // This fits (m + 1) * 8 / 256: 2048 / 256 = 8 at the full mask. The full mask skips the draw,
    // whereas 0x1F below, whose low byte is 0 as well, does depend on the byte drawn.
    EXPECT_EQ(StrengthAmount(255), 8);
    EXPECT_EQ(Draws(5), 0);
    // m = 0x1F: a = 256, c = 1, low byte 0: only a noise byte of 0 adds 1.
    g_noiseTable.SetCursor(0);
    EXPECT_EQ(StrengthAmount(0x1F), 2);
    g_noiseTable.SetCursor(1);
    EXPECT_EQ(StrengthAmount(0x1F), 1);
}

// A full mask takes every step-based kernel to its target in one stamp,
// without a noise draw.
TEST(BrushKernelSets, FullMaskReachesTheTargetWithoutNoise)
{
    // Set once for the whole test, so the single check at the end covers the draws of every block.
    g_noiseTable.SetCursor(100);
    {
        Stamp st(3, 2, 3, 10, 255);
        std::vector<uint8_t> source(st.pixels.size());
        // The values wrap at 256: index 7 gives 280, stored as 24. Targets therefore lie above and
        // below the fill of 10.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<uint8_t>(40 * i);
        st.Run(kBlendTowardSourceKernel, source.data());
        EXPECT_EQ(st.pixels, source);
    }
    {
        Stamp st(2, 2, 4, 250, 255);
        std::vector<uint8_t> source(st.pixels.size(), 4);
        st.Run(kBlendTowardSourceKernel, source.data());
        EXPECT_EQ(st.pixels, source); // the fourth byte too
    }
    // Two separate kernels for one-byte planes that must agree at a full mask.
    for (const PaintKernelSet* set : {&kPaintTowardColorKernel, &kStepTowardColorKernel}) {
        Stamp st(4, 3, 1, 200, 255);
        st.s.Color[0] = 17;
        st.Run(*set);
        EXPECT_EQ(st.pixels, std::vector<uint8_t>(12, 17));
    }
    {
        // Lighten moves by an amount and not by a share of the distance: at a full mask that is 8,
        // so 100 becomes 108 although the colour is 255.
        Stamp st(2, 1, 1, 100, 255);
        st.s.Color[0] = 255;
        st.Run(kLightenKernel);
        EXPECT_EQ(st.pixels, std::vector<uint8_t>(2, 108));
    }
    EXPECT_EQ(Draws(100), 0);
}

TEST(BrushKernelSets, ZeroMaskLeavesPixelsAndNoiseAlone)
{
    // Zero mask bytes must be skipped before any draw. The check after the loop covers all five
    // kernels together.
    g_noiseTable.SetCursor(7);
    for (const PaintKernelSet* set : {&kPaintTowardColorKernel, &kLightenKernel, &kDarkenKernel, &kStepTowardColorKernel,
                                      &kSharpenKernel}) {
        Stamp st(3, 3, 1, 90, 0);
        // Colour 0 under pixels of 90 leaves the darkening and the toward-colour kernels a real
        // distance to go, so unchanged pixels show that the mask held them back.
        st.s.Color[0] = 0;
        // Nine bytes with no margin are enough only because sharpen skips pixels under a zero
        // mask: the neighbours of the first pixel would lie before the buffer.
        std::vector<uint8_t> source(9, 255);
        st.Run(*set, source.data() + 0);
        EXPECT_EQ(st.pixels, std::vector<uint8_t>(9, 90));
    }
    EXPECT_EQ(Draws(7), 0);
}

TEST(BrushKernelSets, LightenAndDarkenStopAtTheColourByte)
{
    // pixel, colour, kernel (true lighten), full-mask result
    const struct { uint8_t pixel, colour; bool lighten; uint8_t expected; } cases[] = {
        {100, 104, true, 104}, // never above the colour
        {200, 100, true, 200}, // already above: not lowered
        {100, 100, true, 100},
        {3, 0, false, 0},      // not wrapped
        {50, 60, false, 50},   // already below: not raised
        {250, 100, false, 242},
    };
    // At a full mask the amount is 8. So 250 falls to 242, 100 stops at the colour 104 instead of
    // reaching 108, and 3 ends at 0 where a plain byte subtraction would wrap to 251.
    for (const auto& c : cases) {
        Stamp st(1, 1, 1, c.pixel, 255);
        st.s.Color[0] = c.colour;
        st.Run(c.lighten ? kLightenKernel : kDarkenKernel);
        EXPECT_EQ(st.pixels[0], c.expected) << int(c.pixel) << " " << int(c.colour);
    }
}

TEST(BrushKernelSets, HueSaturationValueKernels)
{
    // in (h, s, v) -> out, full mask
    const struct { bool brighten; std::array<uint8_t, 3> in, out; } cases[] = {
        {true, {10, 0, 255}, {10, 0, 255}},     // pure white: nothing
        {true, {10, 25, 255}, {10, 25, 255}},
        {true, {10, 30, 255}, {10, 25, 255}},   // saturation down to 25
        {true, {10, 200, 255}, {10, 192, 255}},
        {true, {10, 200, 250}, {10, 200, 255}}, // value first
        {false, {10, 255, 5}, {10, 255, 0}},    // full saturation: darker
        {false, {10, 64, 100}, {10, 64, 92}},
        {false, {10, 65, 100}, {10, 73, 100}},
        {false, {10, 250, 100}, {10, 255, 100}},
    };
    // Brightening raises the value first, and lowers saturation by 8 only once the value is 255,
    // stopping at 25. Darkening raises saturation while it is between 65 and 254, and otherwise
    // lowers the value: saturation 64 gives 100 to 92, while 65 goes to 73 with the value kept.
    for (const auto& c : cases) {
        Stamp st(1, 1, 3, 0, 255);
        // The pixel bytes are already hue, saturation and value, so the kernel is tested without
        // any colour conversion.
        std::copy(c.in.begin(), c.in.end(), st.pixels.begin());
        st.Run(c.brighten ? kBrightenDesaturateKernel : kSaturateDarkenKernel);
        EXPECT_EQ(std::vector<uint8_t>(c.out.begin(), c.out.end()), st.pixels)
            << c.brighten << " " << int(c.in[1]) << " " << int(c.in[2]);
    }
    uint16_t flags = 0;
    BrushStrokeSettings s;
    // Called directly because Run drops the flags. The 16 is what the engine's choice table
    // expects for this kernel under the name kKernelHsvPixels.
    kBrightenDesaturateKernel.Prepare(&s, &flags);
    EXPECT_EQ(flags, 16);
}

TEST(BrushKernelSets, SharpenReadsTheSourceNeighboursOnlyWhileArmed)
{
    // A 3 x 3 source with a margin: centre 100, neighbours sum 8 x 40.
    std::vector<uint8_t> source = {40, 40, 40, 40, 100, 40, 40, 40, 40};
    // The settings are built by hand because the source has a margin while the stamp is a single
    // pixel, which the Stamp helper does not offer.
    BrushStrokeSettings s;
    const uint8_t mask = 255;
    s.Width = 1;
    s.Height = 1;
    s.MaskPointer = &mask;
    uint8_t pixel = 7;
    // An earlier test may have run Prepare without a teardown, so the kernel is disarmed first.
    // The stamp that follows must then leave the 7 alone.
    kSharpenKernel.Teardown();
    kSharpenKernel.Stamp(&s, &pixel, source.data() + 4, 3, 0, 0);
    EXPECT_EQ(pixel, 7);
    uint16_t flags = 0;
    kSharpenKernel.Prepare(&s, &flags);
    // 12 is the 0xC that the engine's choice table expects for the sharpen and soften codes.
    EXPECT_EQ(flags, 12);
    // The pointer is to the centre and the stride is 3, so the eight neighbours are at offsets -4
    // to 4, which just covers the nine source bytes.
    kSharpenKernel.Stamp(&s, &pixel, source.data() + 4, 3, 0, 0);
    EXPECT_EQ(pixel, 160); // 2 x 100 - 320 / 8
    // Twice 250 less the average 40 is 460, well above a byte.
    source[4] = 250;
    kSharpenKernel.Stamp(&s, &pixel, source.data() + 4, 3, 0, 0);
    EXPECT_EQ(pixel, 255); // clamped
    kSharpenKernel.Teardown();
    // A second teardown has to be harmless, since the kernel is already disarmed by then.
    kSharpenKernel.Teardown();
    // An armed kernel would now compute 0 - 40 and clamp it to 0. The pixel staying at 255 shows
    // that the stamp did nothing.
    source[4] = 0;
    kSharpenKernel.Stamp(&s, &pixel, source.data() + 4, 3, 0, 0);
    EXPECT_EQ(pixel, 255);
}

TEST(BrushKernelSets, ScatterStepsTowardBytesOfThePickedSample)
{
    Stamp st(2, 2, 1, 0, 255);
    const std::vector<uint8_t> sample = {10, 20, 30, 40};
    st.Run(kScatterKernel); // no sample yet: nothing
    EXPECT_EQ(st.pixels, std::vector<uint8_t>(4, 0));
    // Pick takes the sample from which the stamp will draw. Here it is four one-byte pixels, as
    // many as the stamp's width times height.
    kScatterKernel.Pick(&st.s, sample.data(), 0, 0);
    SetScatterSeed(0);
    uint16_t seed = 0;
    std::vector<uint8_t> expected;
    // The expected picks repeat the kernel's generator: the seed moves on first, then its upper
    // part selects an index. From 0 the seed becomes 4097, and 4 * 4097 >> 16 = 0 picks 10. It
    // then becomes 50314, index 3, which picks 40.
    for (int i = 0; i < 4; ++i) {
        seed = static_cast<uint16_t>(seed * 9353u + 4097u);
        expected.push_back(sample[(4u * seed) >> 16]);
    }
    st.Run(kScatterKernel);
    EXPECT_EQ(st.pixels, expected);
    // The seed has moved on once per painted pixel and is kept, so the next stamp continues the
    // sequence.
    EXPECT_EQ(ScatterSeed(), seed);
    // The picked sample is global kernel state and would otherwise reach later tests.
    FreeBrushKernelState();
}

// The effect brush: flags by mode, an out-of-range mode fails, the chosen
// mode's routine stamps, mode 8's begin runs at Pick, release once.
int g_mode = 0;
// Globals, because the routines below are lambdas without captures and have nowhere else to count.
int g_applied = 0, g_begun = 0, g_released = 0;
// What the registered Setup answers. Setting it to false lets the test see whether Prepare passes
// a failure on.
bool g_setupAnswer = true;

TEST(EffectModeDispatch, ChoosesTheModeRoutinesAndReportsTheirFlags)
{
    SetEffectModeReader([] { return g_mode; });
    EffectModeRoutines r;
    r.Setup = [](BrushStrokeSettings*) { return g_setupAnswer; };
    // Writes 1 into the pixel besides counting, so the test can tell that the routine received the
    // caller's pixel pointer.
    r.Apply = [](BrushStrokeSettings*, uint8_t* p, const uint8_t*, int, int16_t, int16_t) { ++g_applied, *p = 1; };
    r.Begin = [](BrushStrokeSettings*, const uint8_t*, int16_t, int16_t) { ++g_begun; };
    r.Release = [] { ++g_released; };
    // The flag chooses the dispatcher: true registers for the colour kernel, false for the
    // one-byte kernel. The same routines thus serve mode 8 on colour pixels and mode 3 on bytes.
    SetEffectModeRoutines(8, true, r);
    SetEffectModeRoutines(3, false, r);

    // Indexed by mode. These are the values of the effect table in the engine's tests, written in
    // decimal: 20 is 0x14, 772 is 0x304 and 12 is 0xC.
    const uint16_t expectedFlags[] = {0, 0, 20, 4, 772, 772, 12, 12, 4, 0, 12};
    BrushStrokeSettings s;
    for (int mode = 0; mode <= 10; ++mode) {
        g_mode = mode;
        // Starting from 0xFFFF shows that Prepare really writes the 0 of the modes without flags.
        uint16_t flags = 0xFFFF;
        EXPECT_TRUE(kEffectColourModeKernel.Prepare(&s, &flags)) << mode;
        EXPECT_EQ(flags, expectedFlags[mode]) << mode;
    }
    // The first mode past the last valid one, 10. Prepare must answer false and not look up a
    // routine.
    g_mode = 11;
    uint16_t flags = 0;
    EXPECT_FALSE(kEffectApplyModeKernel.Prepare(&s, &flags));

    // The mode is read through the reader when Prepare runs, so it has to be set before that call.
    g_mode = 8;
    kEffectColourModeKernel.Prepare(&s, &flags);
    uint8_t pixel = 0;
    kEffectColourModeKernel.Pick(&s, &pixel, 0, 0);
    kEffectColourModeKernel.Stamp(&s, &pixel, nullptr, 3, 0, 0);
    EXPECT_EQ(g_begun, 1);
    EXPECT_EQ(g_applied, 1);
    EXPECT_EQ(pixel, 1);
    // Release must run with the first teardown only, hence the count of 1 after two calls.
    kEffectColourModeKernel.Teardown();
    kEffectColourModeKernel.Teardown();
    EXPECT_EQ(g_released, 1);

    // The one-byte dispatcher has its own routines; mode 3's begin does not run.
    g_mode = 3;
    // Prepare passes on the failing answer of Setup. The Pick after it must leave the begin count
    // at 1, the value it had from mode 8.
    g_setupAnswer = false;
    EXPECT_FALSE(kEffectApplyModeKernel.Prepare(&s, &flags));
    kEffectApplyModeKernel.Pick(&s, &pixel, 0, 0);
    EXPECT_EQ(g_begun, 1);
    g_setupAnswer = true;
    // Empty routines and a null reader take the test's lambdas out of the global tables, so no
    // later stroke calls them.
    SetEffectModeRoutines(8, true, EffectModeRoutines{});
    SetEffectModeRoutines(3, false, EffectModeRoutines{});
    SetEffectModeReader(nullptr);
    FreeBrushKernelState();
}

TEST(TintBrush, RampFollowsTheChromaAndIsReusedThenFreed)
{
    // The ramp outlives a test, so it is freed first. Otherwise the -1 expected after Prepare
    // could not be told from leftovers.
    FreeBrushKernelState();
    Stamp st(2, 1, 3, 0, 255);
    // The first byte of each pixel is the brightness that indexes the ramp. The second pixel lies
    // under a zero mask byte and must keep its 200.
    st.pixels = {40, 0, 0, 200, 0, 0};
    st.mask = {255, 0};
    st.s.Color[1] = 90;
    st.s.Color[2] = 170;
    uint16_t flags = 0;
    ASSERT_TRUE(kTintBrushKernel.Prepare(&st.s, &flags));
    EXPECT_EQ(flags, 32);
    // -1 marks a ramp that has not been built. Prepare only gets the memory ready; the first Stamp
    // fills it for the chroma of the settings.
    EXPECT_EQ(TintRampChroma(0), -1);
    kTintBrushKernel.Stamp(&st.s, st.pixels.data(), nullptr, 6, 0, 0);
    // 256 entries of 3 bytes. Brightness 40 is found at 40 * 3 = 120, which is why the comparisons
    // read bytes 120 to 122.
    uint8_t ramp[768];
    BuildTintRamp(ramp, 90, 170, 256, 256);
    EXPECT_EQ(std::vector<uint8_t>(st.pixels.begin(), st.pixels.begin() + 3),
              std::vector<uint8_t>(ramp + 120, ramp + 123));
    EXPECT_EQ(st.pixels[3], 200); // masked out
    EXPECT_EQ(TintRampChroma(0), 90);
    EXPECT_EQ(TintRampChroma(1), 170);

    // A new chroma rebuilds the ramp.
    st.pixels = {40, 0, 0, 200, 0, 0};
    // Prepare is not called again, so Stamp itself has to notice that the chroma differs from the
    // one the ramp was built for.
    st.s.Color[2] = 60;
    kTintBrushKernel.Stamp(&st.s, st.pixels.data(), nullptr, 6, 0, 0);
    BuildTintRamp(ramp, 90, 60, 256, 256);
    EXPECT_EQ(std::vector<uint8_t>(st.pixels.begin(), st.pixels.begin() + 3),
              std::vector<uint8_t>(ramp + 120, ramp + 123));

    // The next stroke's Prepare keeps the memory but builds again before use.
    ASSERT_TRUE(kTintBrushKernel.Prepare(&st.s, &flags));
    EXPECT_TRUE(TintRampHeld());
    EXPECT_EQ(TintRampChroma(0), -1);
    st.pixels = {40, 0, 0, 200, 0, 0};
    kTintBrushKernel.Stamp(&st.s, st.pixels.data(), nullptr, 6, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(st.pixels.begin(), st.pixels.begin() + 3),
              std::vector<uint8_t>(ramp + 120, ramp + 123));

    kTintBrushKernel.Teardown();
    kTintBrushKernel.Teardown();
    EXPECT_FALSE(TintRampHeld());
    // After a teardown Prepare can get the memory again, and FreeBrushKernelState has to release
    // it just as Teardown does.
    ASSERT_TRUE(kTintBrushKernel.Prepare(&st.s, &flags));
    FreeBrushKernelState();
    EXPECT_FALSE(TintRampHeld());
}

TEST(StepBrush, PixelAtTheColourDrawsNoNoise)
{
    Stamp st(3, 1, 1, 60, 1);
    st.pixels = {60, 61, 60};
    st.s.Color[0] = 60;
    // With mask 1 and a distance of 1 only the bytes 0 to 2 cause a step. The 3 at this position
    // leaves 61 as it is, and the single draw belongs to the middle pixel.
    g_noiseTable.SetCursor(15); // 3: no extra step
    st.Run(kStepTowardColorKernel);
    EXPECT_EQ(Draws(15), 1);
    EXPECT_EQ(st.pixels, (std::vector<uint8_t>{60, 61, 60}));
    // If the first pixel, already at the colour, also drew, it would use up the 0 here. The middle
    // pixel would then meet 143 and stay at 61.
    g_noiseTable.SetCursor(0); // 0: steps
    st.Run(kStepTowardColorKernel);
    EXPECT_EQ(st.pixels, (std::vector<uint8_t>{60, 60, 60}));
}

TEST(DespeckleBrush, ThresholdsOfTheLevels)
{
    const struct { int level, threshold; } cases[] = {{0, 0}, {50, 127}, {40, 101}, {100, 254}, {1, 2}};
    // The cases agree with level * 254 / 100 rounded down: level 40 gives 101, where a factor of
    // 255 / 100 would give 102. Level 100 ends at 254, so a difference of 255 can still exceed it.
    for (const auto& c : cases)
        EXPECT_EQ(DespeckleThresholdForLevel(c.level), c.threshold) << c.level;
}

// A 3 x 3 source (one pixel with its four neighbours and corners) and a
// single stamp pixel at its centre.
std::vector<uint8_t> Despeckle(int bpp, const std::vector<uint8_t>& centre, const std::vector<uint8_t>& up,
                               const std::vector<uint8_t>& left, const std::vector<uint8_t>& right,
                               const std::vector<uint8_t>& down, int level, uint8_t maskByte)
{
    // The corners stay 0 in every case. A kernel that counted them would miss the averages
    // expected below, for example 255 from four neighbours of 255.
    std::vector<uint8_t> source(9 * bpp, 0);
    auto put = [&](int index, const std::vector<uint8_t>& v) {
        std::copy(v.begin(), v.end(), source.begin() + index * bpp);
    };
    // Indices into the 3 x 3 grid, row by row: 1 above, 3 left, 4 centre, 5 right, 7 below.
    put(1, up);
    put(3, left);
    put(4, centre);
    put(5, right);
    put(7, down);
    // The stamp pixel starts equal to the source centre, so a kept pixel comes back as the
    // centre's own bytes.
    std::vector<uint8_t> pixel = centre;
    BrushStrokeSettings s;
    s.Width = 1;
    s.Height = 1;
    // The despeckle level travels in the Fade field, and Prepare turns it into the threshold
    // before Stamp runs.
    s.Fade = static_cast<int16_t>(level);
    s.OptionFlags = bpp == 4 ? kOptionFourBytePixels : 0;
    s.MaskPointer = &maskByte;
    uint16_t flags = 0;
    kDespeckleBrushKernel.Prepare(&s, &flags);
    EXPECT_EQ(flags, 12);
    // The source pointer is to the centre pixel and the stride is three pixels, so that one row up
    // and down stays within the nine.
    kDespeckleBrushKernel.Stamp(&s, pixel.data(), source.data() + 4 * bpp, 3 * bpp, 0, 0);
    return pixel;
}

TEST(DespeckleBrush, ReplacesOnlyPixelsStandingOutFromAllFourNeighbours)
{
    using V = std::vector<uint8_t>;
    // Level 0: strictly brighter than all four -> average.
    EXPECT_EQ(Despeckle(3, {90, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}, 0, 255), (V{25, 0, 0}));
    // Equal to one neighbour in every byte: kept.
    EXPECT_EQ(Despeckle(3, {90, 5, 5}, {90, 5, 5}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}, 0, 255), (V{90, 5, 5}));
    // Darker than all four in the second byte: all three bytes replaced.
    EXPECT_EQ(Despeckle(3, {50, 0, 9}, {50, 100, 1}, {50, 100, 2}, {50, 100, 3}, {50, 100, 6}, 0, 255),
              (V{50, 100, 3}));
    // Level 100: only a 255 among 0s.
    EXPECT_EQ(Despeckle(3, {254, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 100, 255), (V{254, 0, 0}));
    // The difference must exceed the threshold of 254: 255 does, while the 254 of the case before
    // is kept.
    EXPECT_EQ(Despeckle(3, {255, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 100, 255), (V{0, 0, 0}));
    // The test works in both directions: 0 among 255s stands out by being darker. The other two
    // bytes equal their neighbours, so their average changes nothing.
    EXPECT_EQ(Despeckle(3, {0, 9, 9}, {255, 9, 9}, {255, 9, 9}, {255, 9, 9}, {255, 9, 9}, 100, 255), (V{255, 9, 9}));
    // Level 50 (threshold 127): 128 above all is a speck, 127 is not.
    EXPECT_EQ(Despeckle(3, {128, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 50, 255), (V{0, 0, 0}));
    // 127 is not greater than the threshold of 127, so the pixel stays.
    EXPECT_EQ(Despeckle(3, {127, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 50, 255), (V{127, 0, 0}));
    // A mask byte of 0: never changed.
    EXPECT_EQ(Despeckle(3, {255, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 0), (V{255, 0, 0}));
    // Four-byte pixels: the fourth byte keeps its value.
    EXPECT_EQ(Despeckle(4, {200, 0, 0, 77}, {0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 0, 3}, {0, 0, 0, 4}, 0, 255),
              (V{0, 0, 0, 77}));
    // ... and a speck found only in the fourth byte replaces the first three.
    EXPECT_EQ(Despeckle(4, {7, 7, 7, 200}, {4, 4, 4, 0}, {12, 12, 12, 0}, {8, 8, 8, 0}, {8, 8, 8, 0}, 0, 255),
              (V{8, 8, 8, 200}));
}

} // namespace

// ---- The row arithmetic against simple per-pixel forms ----
//
// Every byte and the noise cursor after the stamp must be the same, for
// pixel layouts of one to five bytes, rows of odd widths, masks with 0,
// 255 and everything between, and every noise starting position. The
// kernel sets built on the rows (blend, airbrush, channel fill, clone,
// paint toward colour) are checked the same way on whole stamps.

namespace {

// ---- Per-pixel forms: each pixel under a non-zero mask byte, each channel
// byte after the lead, in memory order ----

void RowRefStep(uint8_t* p, const uint8_t* t, const uint8_t* mask, int width, int bpp, int lead)
{
    // The order is part of the rule: pixels left to right, and within a pixel its bytes upward
    // from lead. MaskedStep may draw from the shared noise table, so another order, or a draw for
    // a masked-out pixel, would change every byte after it.
    for (int x = 0; x < width; ++x)
        if (mask[x] != 0)
            for (int c = lead; c < bpp; ++c)
                p[x * bpp + c] = MaskedStep(p[x * bpp + c], t[x * bpp + c], mask[x]);
}

// The blend without noise: each byte moves by the distance times (mask + 1) / 256. A mask byte of
// 255 multiplies by 256, so the shift gives the whole distance and the target is reached exactly.
void RowRefBlend(uint8_t* p, const uint8_t* t, const uint8_t* mask, int width, int bpp, int lead)
{
    for (int x = 0; x < width; ++x)
        if (mask[x] != 0)
            for (int c = lead; c < bpp; ++c) {
                const int v = p[x * bpp + c];
                // The shift of a negative product rounds down, so the two directions differ. With
                // a mask byte of 127, going from 10 to 9 gives -128 >> 8 = -1 and reaches 9, while
                // going from 9 to 10 gives 128 >> 8 = 0 and stays.
                p[x * bpp + c] = static_cast<uint8_t>(v + (((t[x * bpp + c] - v) * (mask[x] + 1)) >> 8));
            }
}

// Mask rows of several kinds: all 0, all 255, a soft disc edge, random
// bytes with runs of 0 and 255.
std::vector<uint8_t> RowMaskKind(int kind, int width, std::mt19937& random)
{
    std::vector<uint8_t> m(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        // Kind 2 rises to the middle and falls again: at width 5 the first byte is 255 - 255 = 0
        // and the middle one 255 - 51 = 204. Kinds from 3 upward share the random branch.
        switch (kind) {
        case 0: m[x] = 0; break;
        case 1: m[x] = 255; break;
        case 2: m[x] = static_cast<uint8_t>(std::clamp(255 - std::abs(2 * x - width) * 255 / std::max(width, 1), 0, 255)); break;
        default: {
            // One byte in eight or so is 0 and as many are 255. Solid and empty stretches
            // therefore sit next to partial bytes, where a vector path has to change its
            // treatment.
            const int r = static_cast<int>(random() % 8);
            m[x] = r == 0 ? 0 : r == 1 ? 255 : static_cast<uint8_t>(random());
        }
        }
    }
    return m;
}

// Random pixels and targets, some targets equal to their pixel (no step,
// no draw).
void RowRandomPixels(std::vector<uint8_t>& pixels, std::vector<uint8_t>& targets, size_t bytes, std::mt19937& random)
{
    // The buffers are resized to the exact byte count, so callers can hand in empty vectors.
    pixels.resize(bytes);
    targets.resize(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        pixels[i] = static_cast<uint8_t>(random());
        targets[i] = random() % 5 == 0 ? pixels[i] : static_cast<uint8_t>(random());
    }
}

// A pixel layout: bytes per pixel, and how many leading bytes of each pixel the rows must leave
// alone. lead has to be smaller than bpp.
struct RowCase {
    int bpp;
    int lead;
};
constexpr RowCase kRowLayouts[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {4, 1}, {2, 1}};
// Widths on both sides of 16, 32 and 64 pixels, so that rows end exactly on a block, just before
// it and just after it.
constexpr int kRowWidths[] = {1, 2, 5, 15, 16, 17, 31, 33, 63, 64, 65, 100, 256, 300};

// The vector paths by level (0 plain, 1 AVX2, 2 AVX-512): each test of a
// path runs with the rows capped to it, and is skipped where the processor
// lacks it.
class BrushKernelRowPaths : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        // The skip returns before the cursor is saved or the cap set. TearDown still runs after a
        // skipped SetUp.
        if (GetParam() > BrushRowVectorLevel())
            GTEST_SKIP() << "this processor has no vector path of level " << GetParam();
        keepCursor_ = g_noiseTable.cursor;
        // The cap is global, so each test body runs wholly on the path of its parameter.
        SetBrushRowVectorCap(GetParam());
    }
    void TearDown() override
    {
        // Lifts the cap again, so that tests outside this fixture use the best path the processor
        // has.
        SetBrushRowVectorCap(BrushRowVectorLevel());
        g_noiseTable.SetCursor(keepCursor_);
    }
    // The initial 0 matters after a skip, when TearDown puts this value back without SetUp having
    // stored one. 0 is a valid table position.
    uint16_t keepCursor_ = 0;
};

TEST_P(BrushKernelRowPaths, StepAndBlendRowsEqualThePerPixelForms)
{
    // A fixed seed: the standard defines the output of mt19937, so a failing case comes back on
    // the next run.
    std::mt19937 random(20261215);
    const uint16_t keepCursor = g_noiseTable.cursor;
    // 7 layouts, 14 widths and 5 mask kinds make 490 cases, each with its own pixels and noise
    // position.
    for (const RowCase& l : kRowLayouts)
        for (int width : kRowWidths)
            for (int kind = 0; kind < 5; ++kind) {
                std::vector<uint8_t> pixels, targets;
                RowRandomPixels(pixels, targets, static_cast<size_t>(width) * l.bpp, random);
                const std::vector<uint8_t> mask = RowMaskKind(kind, width, random);
                const uint16_t start = static_cast<uint16_t>(random() % NoiseTable::kSize);
                SCOPED_TRACE(::testing::Message() << "bpp " << l.bpp << " lead " << l.lead << " width " << width
                                                  << " mask kind " << kind << " cursor " << start);

                std::vector<uint8_t> expected = pixels;
                g_noiseTable.SetCursor(start);
                RowRefStep(expected.data(), targets.data(), mask.data(), width, l.bpp, l.lead);
                // Where the per-pixel form left the cursor. A row that paints the right bytes but
                // draws one too many would spoil the next row, so the position is compared as
                // well.
                const uint16_t expectedCursor = g_noiseTable.cursor;

                using RowFn = void (*)(uint8_t*, const uint8_t*, const uint8_t*, int, int, int);
                // Both the entry point that picks a path and the plain form are held to the same
                // answer. Each starts again from the untouched pixels and the same cursor.
                for (RowFn fn : {RowFn{MaskedStepRow}, RowFn{MaskedStepRowPlain}}) {
                    std::vector<uint8_t> got = pixels;
                    g_noiseTable.SetCursor(start);
                    fn(got.data(), targets.data(), mask.data(), width, l.bpp, l.lead);
                    EXPECT_EQ(got, expected);
                    EXPECT_EQ(g_noiseTable.cursor, expectedCursor);
                }

                std::vector<uint8_t> blended = pixels;
                RowRefBlend(blended.data(), targets.data(), mask.data(), width, l.bpp, l.lead);
                for (RowFn fn : {RowFn{BlendTowardRow}, RowFn{BlendTowardRowPlain}}) {
                    std::vector<uint8_t> got = pixels;
                    g_noiseTable.SetCursor(start);
                    fn(got.data(), targets.data(), mask.data(), width, l.bpp, l.lead);
                    EXPECT_EQ(got, blended);
                    EXPECT_EQ(g_noiseTable.cursor, start) << "the blend draws no noise";
                }
            }
    g_noiseTable.SetCursor(keepCursor);
}

TEST(BrushKernelRows, HostileShapesChangeNothing)
{
    std::vector<uint8_t> p(64, 9), t(64, 200), m(64, 128);
    const std::vector<uint8_t> keep = p;
    const uint16_t cursor = g_noiseTable.cursor;
    // In turn: no width, a negative width, a pixel size above the largest layout, a lead that
    // leaves no channel byte, and a missing pointer. Each call must return before it writes or
    // draws.
    MaskedStepRow(p.data(), t.data(), m.data(), 0, 3, 0);
    MaskedStepRow(p.data(), t.data(), m.data(), -5, 3, 0);
    MaskedStepRow(p.data(), t.data(), m.data(), 4, 6, 0);
    MaskedStepRow(p.data(), t.data(), m.data(), 4, 3, 3);
    MaskedStepRow(nullptr, t.data(), m.data(), 4, 3, 0);
    BlendTowardRow(p.data(), nullptr, m.data(), 4, 3, 0);
    // Neither target rows nor a colour is given, so there is nothing to step toward.
    MaskedStepStamp(p.data(), nullptr, 12, nullptr, m.data(), 4, 4, 3, 0);
    BlendTowardStamp(p.data(), t.data(), 12, nullptr, nullptr, 4, 4, 4, 3, 0);
    // The mask rows are 3 bytes apart for a stamp 4 pixels wide, so they would overlap. The call
    // has to refuse this rather than read them.
    BlendTowardStamp(p.data(), t.data(), 12, nullptr, m.data(), 4, 4, 3, 3, 0);
    EXPECT_EQ(p, keep);
    EXPECT_EQ(g_noiseTable.cursor, cursor);
}

// Whole stamps through MaskedStepStamp and BlendTowardStamp on every vector
// path this processor has (and the plain one): rows with a margin that must
// stay untouched, mask rows wider than the stamp, a paint colour or a
// target row per pixel row, widths either side of the 32-byte blocks, and
// masks with solid runs, holes and zero rows.
TEST_P(BrushKernelRowPaths, StampsOnEveryPathEqualThePerPixelForms)
{
    constexpr RowCase kLayouts[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {5, 1}, {4, 1}, {3, 1}, {2, 1}};
    constexpr int kWidths[] = {1, 3, 10, 11, 21, 31, 32, 33, 43, 63, 64, 65, 97, 127, 128, 129, 255, 256};
    constexpr int kMargin = 5;
    std::mt19937 random(841);
    const int level = GetParam();
    {
        for (const RowCase& l : kLayouts)
            for (int width : kWidths)
                for (int kind = 0; kind < 4; ++kind) {
                    // Kind 3 is a single row. The other kinds have 1 to 9 rows, enough for the
                    // empty fifth row to turn up in the taller stamps.
                    const int height = kind == 3 ? 1 : 1 + static_cast<int>(random() % 9);
                    // Only kind 1 spaces its mask rows wider than the stamp, by 3 bytes. Those
                    // extra bytes keep the filler 77.
                    const int maskStride = width + (kind == 1 ? 3 : 0);
                    const int stride = (width + 2 * kMargin) * l.bpp;
                    // One extra pixel row above and one below the stamp, besides the 5 pixels on
                    // each side.
                    const size_t bytes = static_cast<size_t>(stride) * (height + 2);
                    std::vector<uint8_t> pixels(bytes), targets(bytes);
                    for (size_t i = 0; i < bytes; ++i) {
                        pixels[i] = static_cast<uint8_t>(random());
                        targets[i] = random() % 6 == 0 ? pixels[i] : static_cast<uint8_t>(random());
                    }
                    // A disc with a solid core, holes in the core (kind 1),
                    // random runs (kind 2), one row of random bytes (kind 3);
                    // every fifth row all 0.
                    std::vector<uint8_t> mask(static_cast<size_t>(maskStride) * height, 77);
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x) {
                            // A squared distance from the centre in doubled coordinates, which
                            // avoids halves. The vertical part is scaled by width over height, so
                            // the disc fills any stamp shape; width * width is its edge. At width
                            // 3 and height 1 the middle pixel gives 0 and the outer ones 4,
                            // between a third of 9 and 9.
                            const int d2 = (2 * x + 1 - width) * (2 * x + 1 - width) +
                                           (2 * y + 1 - height) * (2 * y + 1 - height) * width * width / (height * height);
                            uint8_t m = d2 >= width * width ? 0 : d2 < width * width / 3 ? 255 : static_cast<uint8_t>(random() % 254 + 1);
                            // About one core byte in seven is broken up into 0 or a random value,
                            // so a block that looks solid may hold a hole.
                            if (kind == 1 && m == 255 && random() % 7 == 0)
                                m = static_cast<uint8_t>(random() % 3 == 0 ? 0 : random());
                            if (kind >= 2) {
                                const int r = static_cast<int>(random() % 6);
                                m = r == 0 ? 0 : r <= 2 ? 255 : static_cast<uint8_t>(random());
                            }
                            if (y % 5 == 4)
                                m = 0;
                            mask[static_cast<size_t>(y) * maskStride + x] = m;
                        }
                    uint8_t colour[kBrushRowMaxPixelBytes]; // one byte per channel after the lead
                    for (uint8_t& c : colour)
                        c = static_cast<uint8_t>(random());
                    // Half the cases paint toward one colour, the others toward target rows. The
                    // stamp functions tell them apart by which pointer is null.
                    const bool toColour = random() % 2 == 0;
                    const uint16_t start = static_cast<uint16_t>(random() % NoiseTable::kSize);
                    SCOPED_TRACE(::testing::Message() << "path " << level << " bpp " << l.bpp << " lead " << l.lead
                                                      << " width " << width << " height " << height << " kind "
                                                      << kind << (toColour ? " colour" : " targets"));
                    // The offset of the stamp's first pixel: one row down and kMargin pixels in.
                    const size_t at = static_cast<size_t>(stride) + static_cast<size_t>(kMargin) * l.bpp;

                    // The per-pixel forms, row by row, toward the colour
                    // spread over a row or toward the target rows.
                    std::vector<uint8_t> colourRow(static_cast<size_t>(width) * l.bpp);
                    // Spreads the colour over a row, so one per-pixel form serves both kinds of
                    // target. The colour has no entry for the lead byte, hence the index c - lead.
                    for (int x = 0; x < width; ++x)
                        for (int c = l.lead; c < l.bpp; ++c)
                            colourRow[static_cast<size_t>(x) * l.bpp + c] = colour[c - l.lead];
                    std::vector<uint8_t> stepped = pixels, blended = pixels;
                    g_noiseTable.SetCursor(start);
                    // Both references run in one loop. The blend draws no noise, so it cannot move
                    // the cursor that the steps hand on from row to row.
                    for (int y = 0; y < height; ++y) {
                        const size_t row = at + static_cast<size_t>(y) * stride;
                        const uint8_t* t = toColour ? colourRow.data() : targets.data() + row;
                        // The step's mask rows are `width` apart.
                        RowRefStep(stepped.data() + row, t, mask.data() + static_cast<size_t>(y) * width, width, l.bpp, l.lead);
                        RowRefBlend(blended.data() + row, t, mask.data() + static_cast<size_t>(y) * maskStride, width, l.bpp,
                                    l.lead);
                    }
                    const uint16_t expectedCursor = g_noiseTable.cursor;

                    std::vector<uint8_t> got = pixels;
                    g_noiseTable.SetCursor(start);
                    // MaskedStepStamp has no parameter for the mask's row distance and reads rows
                    // that are width apart, even where kind 1 laid them out wider. The reference
                    // above follows that.
                    MaskedStepStamp(got.data() + at, toColour ? nullptr : targets.data() + at, stride,
                                    toColour ? colour : nullptr, mask.data(), width, height, l.bpp, l.lead);
                    // The whole buffer is compared, so a write into the margins or the extra rows
                    // fails too.
                    EXPECT_EQ(got, stepped);
                    EXPECT_EQ(g_noiseTable.cursor, expectedCursor);

                    got = pixels;
                    g_noiseTable.SetCursor(start);
                    // Unlike the step, the blend is given maskStride and must skip the filler
                    // bytes between mask rows.
                    BlendTowardStamp(got.data() + at, toColour ? nullptr : targets.data() + at, stride,
                                     toColour ? colour : nullptr, mask.data(), width, height, maskStride, l.bpp, l.lead);
                    EXPECT_EQ(got, blended);
                    EXPECT_EQ(g_noiseTable.cursor, start);
                }
    }
}

// The widest rows the vector paths take, every channel byte drawing noise
// and the cursor starting on the table's last byte: the cursor runs the
// furthest it can within a row before it wraps.
TEST_P(BrushKernelRowPaths, WidestRowsDrawingEveryByteEqualThePerPixelForm)
{
    constexpr RowCase kLayouts[] = {{1, 0}, {3, 0}, {4, 0}, {5, 0}, {5, 1}};
    // At 5 bytes a pixel and no lead, one row draws 256 * 5 = 1280 bytes, almost five times round
    // the table of 257.
    constexpr int kWidth = 256, kHeight = 3;
    std::mt19937 random(2718);
    const int level = GetParam();
    {
        for (const RowCase& l : kLayouts)
            for (bool toColour : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "path " << level << " bpp " << l.bpp << " lead " << l.lead
                                                  << (toColour ? " colour" : " targets"));
                const int stride = kWidth * l.bpp;
                std::vector<uint8_t> pixels(static_cast<size_t>(stride) * kHeight), targets(pixels.size());
                uint8_t colour[kBrushRowMaxPixelBytes] = {};
                for (uint8_t& c : colour)
                    c = static_cast<uint8_t>(random());
                // No byte equals its target, and no mask byte is 0 or 255.
                for (size_t i = 0; i < pixels.size(); ++i) {
                    const int c = static_cast<int>(i % l.bpp);
                    targets[i] = static_cast<uint8_t>(random());
                    // The value this byte will really be stepped toward: the colour for channel
                    // bytes in colour mode, otherwise the target row. The pixel has to differ from
                    // that one for a draw to happen.
                    const uint8_t t = toColour && c >= l.lead ? colour[c - l.lead] : targets[i];
                    // XOR with a number from 1 to 255 changes at least one bit, so the pixel
                    // cannot equal its target.
                    pixels[i] = static_cast<uint8_t>(t ^ (1 + random() % 255));
                }
                std::vector<uint8_t> mask(static_cast<size_t>(kWidth) * kHeight);
                // From 1 to 254: neither the skip at 0 nor the direct copy at 255 can save a draw.
                for (uint8_t& m : mask)
                    m = static_cast<uint8_t>(1 + random() % 254);
                std::vector<uint8_t> colourRow(static_cast<size_t>(stride));
                for (int x = 0; x < kWidth; ++x)
                    for (int c = l.lead; c < l.bpp; ++c)
                        colourRow[static_cast<size_t>(x) * l.bpp + c] = colour[c - l.lead];
                // The last position of the table, so the very first draw is followed by a wrap.
                const uint16_t start = NoiseTable::kSize - 1;
                std::vector<uint8_t> expected = pixels;
                g_noiseTable.SetCursor(start);
                for (int y = 0; y < kHeight; ++y) {
                    const size_t row = static_cast<size_t>(y) * stride;
                    RowRefStep(expected.data() + row, toColour ? colourRow.data() : targets.data() + row,
                               mask.data() + static_cast<size_t>(y) * kWidth, kWidth, l.bpp, l.lead);
                }
                const uint16_t expectedCursor = g_noiseTable.cursor;
                std::vector<uint8_t> got = pixels;
                g_noiseTable.SetCursor(start);
                MaskedStepStamp(got.data(), toColour ? nullptr : targets.data(), stride, toColour ? colour : nullptr,
                                mask.data(), kWidth, kHeight, l.bpp, l.lead);
                EXPECT_EQ(got, expected);
                EXPECT_EQ(g_noiseTable.cursor, expectedCursor);
            }
    }
}

// The stroke engine hands a row over a piece at a time, left to right: the
// pieces must give the bytes and the cursor of the whole row, on every
// path, whatever the cuts (inside a pixel's block, at block edges, one
// pixel long).
TEST_P(BrushKernelRowPaths, RowPiecesEqualTheWholeRow)
{
    constexpr RowCase kLayouts[] = {{1, 0}, {3, 0}, {4, 0}, {5, 1}, {2, 1}};
    constexpr int kWidth = 200;
    std::mt19937 random(8484);
    for (const RowCase& l : kLayouts)
        for (int trial = 0; trial < 6; ++trial) {
            std::vector<uint8_t> pixels, targets;
            RowRandomPixels(pixels, targets, static_cast<size_t>(kWidth) * l.bpp, random);
            // Kinds 2, 3 and 4 only: a uniform mask of 0 or 255 draws no noise and would say
            // little about the cursor between pieces.
            const std::vector<uint8_t> mask = RowMaskKind(2 + trial % 3, kWidth, random);
            // Cuts: one pixel, block-sized pieces of 32 and 64 bytes, random.
            std::vector<int> cuts = {0};
            // Each piece is at least one pixel long, so the loop ends, and the last cut is held to
            // the full width. The block pieces are whole pixels: 32 bytes at 3 bytes a pixel make
            // 10 pixels, 30 bytes.
            while (cuts.back() < kWidth) {
                const int kind = static_cast<int>(random() % 4);
                const int n = kind == 0 ? 1 : kind == 1 ? std::max(1, 32 / l.bpp) : kind == 2 ? std::max(1, 64 / l.bpp)
                                                                                              : 1 + static_cast<int>(random() % 90);
                cuts.push_back(std::min(kWidth, cuts.back() + n));
            }
            const uint16_t start = static_cast<uint16_t>(random() % NoiseTable::kSize);
            SCOPED_TRACE(::testing::Message() << "path " << GetParam() << " bpp " << l.bpp << " lead " << l.lead
                                              << " trial " << trial << " pieces " << cuts.size() - 1);
            for (bool step : {true, false}) {
                // Both row functions have the same signature, so one loop tests the step and the
                // blend with the same cuts.
                const auto row = step ? MaskedStepRow : BlendTowardRow;
                std::vector<uint8_t> whole = pixels;
                g_noiseTable.SetCursor(start);
                (step ? RowRefStep : RowRefBlend)(whole.data(), targets.data(), mask.data(), kWidth, l.bpp, l.lead);
                const uint16_t wholeCursor = g_noiseTable.cursor;
                std::vector<uint8_t> pieces = pixels;
                g_noiseTable.SetCursor(start);
                // The cursor is not set between pieces: each continues where the one before
                // stopped. The cuts count pixels, so they index the mask directly and the pixel
                // bytes only after multiplying by bpp.
                for (size_t i = 0; i + 1 < cuts.size(); ++i) {
                    const size_t at = static_cast<size_t>(cuts[i]) * l.bpp;
                    row(pieces.data() + at, targets.data() + at, mask.data() + cuts[i], cuts[i + 1] - cuts[i], l.bpp,
                        l.lead);
                }
                EXPECT_EQ(pieces, whole) << (step ? "step" : "blend");
                EXPECT_EQ(g_noiseTable.cursor, wholeCursor) << (step ? "step" : "blend");
            }
        }
}

// Bytes that end where a page no process may touch begins, so a read or
// write one byte past them faults (the vector paths read and write in
// blocks; none may reach past a row's end, a stamp's last mask byte or its
// last pixel).
class RowGuardedBytes {
public:
    explicit RowGuardedBytes(size_t size) : size_(size)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Rounds size up to whole pages and adds one page as the guard. With pages of 4096 bytes,
        // a size of 100 maps 8192.
        mapped_ = (size + page - 1) / page * page + page;
        void* base = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // On failure base_ stays null and data() answers null, so a user has to check data()
        // before writing through it.
        if (base == MAP_FAILED) {
            mapped_ = 0;
            return;
        }
        base_ = static_cast<uint8_t*>(base);
        // Takes all access away from the last page, which is where the bytes handed out end.
        mprotect(base_ + mapped_ - page, page, PROT_NONE);
    }
    // Unmaps the guard page together with the rest. After a failed mapping there is nothing to
    // release.
    ~RowGuardedBytes()
    {
        if (base_ != nullptr)
            munmap(base_, mapped_);
    }
    // A copy would hold the same mapping, and the two destructors would unmap it twice.
    RowGuardedBytes(const RowGuardedBytes&) = delete;
    RowGuardedBytes& operator=(const RowGuardedBytes&) = delete;
    // Places the bytes against the guard page: for a size of 100 in 8192 mapped bytes the offset
    // is 8192 - 4096 - 100 = 3996, so the last byte is at 4095. The address is in general not
    // aligned.
    uint8_t* data() { return base_ == nullptr ? nullptr : base_ + mapped_ - sysconf(_SC_PAGESIZE) - size_; }

private:
    uint8_t* base_ = nullptr;
    size_t mapped_ = 0;
    size_t size_;
};

TEST_P(BrushKernelRowPaths, StampsTouchNothingPastTheirBuffers)
{
    constexpr RowCase kLayouts[] = {{1, 0}, {3, 0}, {4, 0}, {5, 1}, {2, 1}};
    constexpr int kWidths[] = {1, 5, 21, 63, 64, 65, 100, 256};
    std::mt19937 random(6464);
    for (const RowCase& l : kLayouts)
        for (int width : kWidths)
            for (int height : {1, 3}) {
                SCOPED_TRACE(::testing::Message() << "path " << GetParam() << " bpp " << l.bpp << " width " << width
                                                  << " height " << height);
                const size_t bytes = static_cast<size_t>(width) * l.bpp * height;
                std::vector<uint8_t> pixels, targets;
                RowRandomPixels(pixels, targets, bytes, random);
                // Made as one long row, which fits because the stamp's mask rows are packed width
                // apart.
                std::vector<uint8_t> mask = RowMaskKind(3, width * height, random);
                // Targets and mask are guarded as well as pixels, so reading too far faults just
                // as writing too far does.
                RowGuardedBytes p(bytes), t(bytes), m(mask.size());
                ASSERT_NE(p.data(), nullptr);
                ASSERT_NE(t.data(), nullptr);
                ASSERT_NE(m.data(), nullptr);
                std::copy(targets.begin(), targets.end(), t.data());
                std::copy(mask.begin(), mask.end(), m.data());
                const uint16_t start = static_cast<uint16_t>(random() % NoiseTable::kSize);

                // The reference works on ordinary vectors. The guarded pixels are filled only
                // afterwards, from the same untouched copy.
                std::vector<uint8_t> expected = pixels;
                g_noiseTable.SetCursor(start);
                for (int y = 0; y < height; ++y) {
                    const size_t row = static_cast<size_t>(y) * width * l.bpp;
                    RowRefStep(expected.data() + row, targets.data() + row, mask.data() + static_cast<size_t>(y) * width,
                               width, l.bpp, l.lead);
                }
                const uint16_t expectedCursor = g_noiseTable.cursor;
                std::copy(pixels.begin(), pixels.end(), p.data());
                g_noiseTable.SetCursor(start);
                // The stride has no padding, so the end of the last pixel row is also the end of
                // the guarded buffer.
                MaskedStepStamp(p.data(), t.data(), width * l.bpp, nullptr, m.data(), width, height, l.bpp, l.lead);
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p.data()));
                EXPECT_EQ(g_noiseTable.cursor, expectedCursor);

                // The blend, and a lone last row handed over as a row.
                std::copy(pixels.begin(), pixels.end(), p.data());
                BlendTowardStamp(p.data(), t.data(), width * l.bpp, nullptr, m.data(), width, height, width, l.bpp,
                                 l.lead);
                const size_t last = static_cast<size_t>(height - 1) * width * l.bpp;
                // The last row is blended a second time on top of the stamp's result, as a row on
                // its own. The reference below repeats that second pass.
                BlendTowardRow(p.data() + last, t.data() + last, m.data() + static_cast<size_t>(height - 1) * width,
                               width, l.bpp, l.lead);
                std::vector<uint8_t> blended = pixels;
                for (int y = 0; y < height; ++y) {
                    const size_t row = static_cast<size_t>(y) * width * l.bpp;
                    RowRefBlend(blended.data() + row, targets.data() + row, mask.data() + static_cast<size_t>(y) * width,
                                width, l.bpp, l.lead);
                }
                RowRefBlend(blended.data() + last, targets.data() + last,
                            mask.data() + static_cast<size_t>(height - 1) * width, width, l.bpp, l.lead);
                EXPECT_TRUE(std::equal(blended.begin(), blended.end(), p.data()));
            }
}

// One instance for each path level. The generated names may hold only letters and digits, as gtest
// requires of parameter names.
INSTANTIATE_TEST_SUITE_P(BrushKernelRows, BrushKernelRowPaths, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("Plain")
                                                    : info.param == 1 ? std::string("Avx2") : std::string("Avx512");
                         });

// ---- Whole stamps through the kernel sets ----

struct RowKernelLayout {
    // Ties a pixel size to the option flags that announce it to the kernels. colour decides
    // whether a case uses its colour set or its byte set, and lead must agree with the leading
    // mask byte flag.
    int bpp;
    bool colour;
    uint16_t options;
    int lead;
};
constexpr RowKernelLayout kRowKernelLayouts[] = {
    {1, false, 0, 0},
    {3, true, 0, 0},
    {4, true, kOptionFourBytePixels, 0},
    {5, true, kOptionFourBytePixels | kOptionLeadingMaskByte, 1},
};

// The per-pixel forms of the kernels on a stamp region.
enum class RowRefKind { Blend, Airbrush, ChannelFill, CloneByte, TowardSource, TowardColourByte, Soften, Sharpen, Scatter, Sample };

// The bytes a Pick hands the scatter and sample kernels, and the seeds.
std::vector<uint8_t> g_rowPicked;
// One seed serves both the scatter and the sample reference, because a case runs only one of them
// and sets the seed first.
uint16_t g_rowSeed = 0;

// Computes a whole stamp in the simplest form, pixel by pixel in row order. It changes r.work,
// advances the shared noise cursor and, for the two sampling kinds, g_rowSeed, so all of these
// must be set before the call.
void RowStampReference(RowRefKind kind, StampRegion& r, const RowKernelLayout& l)
{
    // Channel bytes to paint: 5 - 1 = 4 for the layout with a leading byte, 3 or 4 without one,
    // and a single byte on a grey plane.
    const int channels = l.colour ? l.bpp - l.lead : 1;
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            // The mask has no margin: its rows are r.w apart, while the pixels are found through
            // the region's own offsets.
            const uint8_t m = r.mask[static_cast<size_t>(y) * r.w + x];
            if (m == 0)
                continue;
            uint8_t* p = r.At(y, x);
            const uint8_t* src = r.SourceAt(y, x);
            switch (kind) {
            case RowRefKind::Blend:
                for (int c = 0; c < channels; ++c) {
                    // The colour's entries begin at the first channel byte, so Color[c] goes with
                    // byte lead + c.
                    const int v = p[l.lead + c];
                    p[l.lead + c] = static_cast<uint8_t>(v + (((r.s.Color[c] - v) * (m + 1)) >> 8));
                }
                break;
            case RowRefKind::Airbrush:
                for (int c = 0; c < channels; ++c)
                    p[l.lead + c] = MaskedStep(p[l.lead + c], r.s.Color[c], m);
                break;
            case RowRefKind::ChannelFill:
                // One value, Color[0], goes into every channel, unlike the airbrush, which has a
                // colour byte for each.
                for (int c = 0; c < channels; ++c)
                    p[l.lead + c] = MaskedStep(p[l.lead + c], r.s.Color[0], m);
                break;
            case RowRefKind::CloneByte:
                p[l.lead] = MaskedStep(p[l.lead], src[l.lead], m);
                break;
            case RowRefKind::TowardSource: {
                // Three or four bytes a pixel, with no lead, whatever the layout.
                const int n = (r.s.OptionFlags & kOptionFourBytePixels) != 0 ? 4 : 3;
                // The position is counted from the row's start in steps of n. In the five-byte
                // layout n is 4, so pixel 10 covers bytes 40 to 43 of the row and not bytes 50 to
                // 54.
                uint8_t* q = r.work.data() + r.Offset(y, 0) + static_cast<size_t>(x) * n;
                const uint8_t* s = r.source.data() + r.Offset(y, 0) + static_cast<size_t>(x) * n;
                for (int c = 0; c < n; ++c)
                    q[c] = MaskedStep(q[c], s[c], m);
                break;
            }
            case RowRefKind::TowardColourByte:
                if (*p != r.s.Color[0])
                    *p = MaskedStep(*p, r.s.Color[0], m);
                break;
            case RowRefKind::Soften:
            case RowRefKind::Sharpen:
                for (int c = 0; c < channels; ++c) {
                    // The neighbours are read from the source and not from the work pixels, so a
                    // pixel painted earlier in the stamp does not influence the ones after it.
                    const uint8_t* q = src + l.lead + c;
                    const int st = r.stride, b = l.bpp;
                    const int sum = q[-st - b] + q[-st] + q[-st + b] + q[-b] + q[b] + q[st - b] + q[st] + q[st + b];
                    // The sum of eight bytes is at most 2040, and >> 3 brings it back to a byte.
                    // Sharpen takes twice the centre less that average, which can leave the byte
                    // range on both sides and is clamped.
                    const int target = kind == RowRefKind::Sharpen ? std::clamp(2 * q[0] - (sum >> 3), 0, 255) : (sum >> 3);
                    p[l.lead + c] = MaskedStep(p[l.lead + c], static_cast<uint8_t>(target), m);
                }
                break;
            case RowRefKind::Scatter:
            case RowRefKind::Sample: {
                const int n = kind == RowRefKind::Scatter ? 1 : ((r.s.OptionFlags & kOptionFourBytePixels) != 0 ? 4 : 3);
                const uint32_t count = static_cast<uint32_t>(g_rowPicked.size() / n);
                // The seed moves on once for each pixel under a non-zero mask byte, before the
                // pick. Masked-out pixels leave it alone.
                g_rowSeed = static_cast<uint16_t>(g_rowSeed * 9353u + 4097u);
                // Scales the 16-bit seed to an index below count. With at most 64 * 64 = 4096
                // samples the product stays under 2^28, so 32 bits hold it.
                const uint8_t* pick = g_rowPicked.data() + static_cast<size_t>((count * g_rowSeed) >> 16) * n;
                for (int c = 0; c < std::min(channels, n); ++c)
                    p[l.lead + c] = MaskedStep(p[l.lead + c], pick[c], m);
                break;
            }
            }
        }
}

TEST_P(BrushKernelRowPaths, KernelSetsEqualThePerPixelForms)
{
    // A null set means that the kernel has no form for that kind of layout, and the loop then
    // skips the pair.
    struct RowKernelCase {
        const char* name;
        const PaintKernelSet* colourSet;
        const PaintKernelSet* byteSet;
        RowRefKind kind;
    };
    const RowKernelCase cases[] = {
        {"blend", &kPaintBlendColourKernel, &kPaintBlendByteKernel, RowRefKind::Blend},
        {"airbrush", &kAirbrushKernel, nullptr, RowRefKind::Airbrush},
        {"channel fill", &kChannelFillColourKernel, nullptr, RowRefKind::ChannelFill},
        {"clone (one byte)", nullptr, &kCloneByteKernel, RowRefKind::CloneByte},
        {"blend toward source", &kBlendTowardSourceKernel, nullptr, RowRefKind::TowardSource},
        {"paint toward colour", nullptr, &kPaintTowardColorKernel, RowRefKind::TowardColourByte},
        {"step toward colour", nullptr, &kStepTowardColorKernel, RowRefKind::TowardColourByte},
        {"soften", &kSoftenColourKernel, &kSoftenByteKernel, RowRefKind::Soften},
        {"sharpen", &kSharpenColourKernel, &kSharpenKernel, RowRefKind::Sharpen},
        {"scatter", nullptr, &kScatterKernel, RowRefKind::Scatter},
        {"sample paint", &kSamplePaintKernel, nullptr, RowRefKind::Sample},
    };
    std::mt19937 random(84);
    const uint16_t keepCursor = g_noiseTable.cursor;
    for (const RowKernelCase& k : cases)
        for (const RowKernelLayout& l : kRowKernelLayouts) {
            const PaintKernelSet* set = l.colour ? k.colourSet : k.byteSet;
            if (set == nullptr)
                continue;
            // The clone kernel of one-byte planes also runs with a lead byte.
            for (int side : {64, 37, 5}) {
                SCOPED_TRACE(::testing::Message() << k.name << " bpp " << l.bpp << " side " << side << " path " << GetParam());
                StampRegion got(side, side, l.bpp, 2, 0, 0);
                got.s.OptionFlags = l.options;
                for (auto& b : got.work)
                    b = static_cast<uint8_t>(random());
                for (auto& b : got.source)
                    b = static_cast<uint8_t>(random());
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x) {
                        // A disc in doubled coordinates: 255 out to half the squared radius, then
                        // random bytes from 1 to 255, and 0 from the edge outward.
                        const int d2 = (2 * x - side) * (2 * x - side) + (2 * y - side) * (2 * y - side);
                        const int edge = side * side;
                        got.mask[static_cast<size_t>(y) * side + x] =
                            d2 >= edge ? 0 : d2 < edge / 2 ? 255 : static_cast<uint8_t>(random() % 255 + 1);
                    }
                for (int c = 0; c < 4; ++c)
                    got.s.Color[c] = static_cast<uint8_t>(random());
                StampRegion expected = got;
                // The copied settings still point at the mask inside got. The copy must use its
                // own, so that neither region depends on the other.
                expected.s.MaskPointer = expected.mask.data();
                const uint16_t start = static_cast<uint16_t>(random() % NoiseTable::kSize);

                // What Pick takes: the first Width x Height pixels of the
                // source buffer, one byte (scatter) or three or four each.
                const int pickBytes = k.kind == RowRefKind::Scatter ? 1 : ((l.options & kOptionFourBytePixels) != 0 ? 4 : 3);
                if (k.kind == RowRefKind::Scatter || k.kind == RowRefKind::Sample)
                    g_rowPicked.assign(got.source.begin(), got.source.begin() + static_cast<size_t>(side) * side * pickBytes);
                const uint16_t seed = static_cast<uint16_t>(random());
                // The reference and the kernel both start from this seed and from the same noise
                // position, so their picks and steps can be compared byte by byte.
                g_rowSeed = seed;
                g_noiseTable.SetCursor(start);
                RowStampReference(k.kind, expected, l);
                const uint16_t expectedCursor = g_noiseTable.cursor;

                // The order is that of a stroke: Prepare, then Pick for the sets that have one,
                // then Stamp.
                got.Prepare(*set);
                if (set->Pick != nullptr)
                    set->Pick(&got.s, got.source.data(), 0, 0);
                // Seeds and cursor are set after Prepare and Pick, immediately before the stamp,
                // so nothing those two do to them can count. Both seeds are set because either
                // kernel may be the one under test.
                SetScatterSeed(seed);
                SetSamplePaintSeed(seed);
                g_noiseTable.SetCursor(start);
                got.Stamp(*set);
                // Lets go of what Prepare and Pick left behind, so that the next kernel or layout
                // starts without it.
                if (set->Teardown != nullptr)
                    set->Teardown();
                EXPECT_EQ(got.work, expected.work);
                EXPECT_EQ(g_noiseTable.cursor, expectedCursor);
            }
        }
    g_noiseTable.SetCursor(keepCursor);
}

} // namespace
