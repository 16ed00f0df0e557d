// The paint family's kernels on 64 x 64 stamps in one-, three-, four- and
// five-byte layouts: blend, marker, additive, airbrush, colour replace, red
// eye, sample paint, pattern tiling, smudge / diffuse / look-up, soften and
// sharpen, clone and despeckle on one-byte planes, and the delegate.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "imaging/convert/NoiseTable.h"
#include "platform/win/Memory.h"
#include "prefs/PreferencesBlock.h"
#include "tools/BrushEngine.h"
#include "tools/PaintKernels.h"
#include "tools/tests/StampRegion.h"

namespace {

// The layouts of a kernel: bytes per pixel, whether it is a colour set, and
// the option flags that describe it.
struct LayoutCase {
    // Distance in bytes from one pixel to the next, with the leading mask byte counted in: the
    // five-byte layout has four colour bytes after its mask byte.
    int bpp;
    bool colour;
    uint16_t options;
    // Index of the first colour byte in a pixel, 0 or 1. Loops over channels run from lead to bpp,
    // so for the five-byte layout they cover bytes 1 to 4.
    int lead;
};
// The order matters to one test, which takes kLayouts[1] as the plain three-byte colour layout.
// The option flags must agree with bpp and lead, since the kernels are told the layout through
// OptionFlags.
constexpr LayoutCase kLayouts[] = {
    {1, false, 0, 0},
    {3, true, 0, 0},
    {4, true, kOptionFourBytePixels, 0},
    {5, true, kOptionFourBytePixels | kOptionLeadingMaskByte, 1},
};

// Builds a 64 x 64 stamp whose colour bytes equal fill and whose mask bytes equal maskByte. The
// caller still sets colour, mode and strength before stamping.
StampRegion MakeStamp(const LayoutCase& l, uint8_t fill, uint8_t maskByte)
{
    StampRegion r(64, 64, l.bpp, 1, fill, maskByte);
    r.s.OptionFlags = l.options;
    // Steps one pixel at a time and overwrites the fill in byte 0. The value 0x5A differs from the
    // colours expected after a stamp, so a kernel that treats the mask byte as a channel is caught
    // by AllChannels.
    if (l.lead != 0)
        for (size_t i = 0; i < r.work.size(); i += l.bpp)
            r.work[i] = 0x5A; // the leading mask byte
    // Copied last, so the source plane holds the same fill and the same leading mask bytes as the
    // work plane. A test that wants the two to differ changes one of them afterwards.
    r.source = r.work;
    return r;
}

// Every colour byte of every brush pixel equals `value`, every leading mask
// byte is untouched.
::testing::AssertionResult AllChannels(StampRegion& r, const LayoutCase& l, int value)
{
    // Stops at the first wrong byte and reports its place and channel, so a failure names one
    // pixel and not thousands. The mask byte is checked before the channels of the same pixel.
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            const uint8_t* p = r.At(y, x);
            if (l.lead != 0 && p[0] != 0x5A)
                return ::testing::AssertionFailure() << "mask byte changed at " << x << "," << y;
            for (int c = l.lead; c < l.bpp; ++c)
                if (p[c] != value)
                    return ::testing::AssertionFailure() << int(p[c]) << " at " << x << "," << y << " channel " << c;
        }
    return ::testing::AssertionSuccess();
}

// Going from 0 to 200 at mask 127 must give 100. The plain product 200 * 127 / 255 is 99.6, so a
// kernel that simply cut off the fraction would give 99 and fail here.
TEST(PaintKernels, BlendReachesTheColourAtFullMaskAndHalfwayAt127)
{
    for (const auto& l : kLayouts) {
        const PaintKernelSet& set = l.colour ? kPaintBlendColourKernel : kPaintBlendByteKernel;
        StampRegion full = MakeStamp(l, 0, 255);
        // All four colour bytes get the same value, so the expected result does not depend on the
        // channel order or on how many of them a layout uses.
        std::fill(full.s.Color, full.s.Color + 4, 200);
        full.Stamp(set);
        EXPECT_TRUE(AllChannels(full, l, 200)) << l.bpp;
        StampRegion half = MakeStamp(l, 0, 127);
        std::fill(half.s.Color, half.s.Color + 4, 200);
        half.Stamp(set);
        EXPECT_TRUE(AllChannels(half, l, 100)) << l.bpp;
        // Mask 0 leaves the pixel alone.
        StampRegion none = MakeStamp(l, 9, 0);
        // Setting one colour byte is enough here: with mask 0 the colour must have no influence,
        // and 200 is far from the 9 already in the plane.
        none.s.Color[0] = 200;
        none.Stamp(set);
        EXPECT_TRUE(AllChannels(none, l, 9)) << l.bpp;
    }
}

// Marker goes halfway to the colour per stamp and drops the fraction: 255 to 127, then 127 to 63.
// Additive adds a third of the colour, 255 / 3 = 85: 10 becomes 95, then 180, and the third stamp
// would reach 265 but has to stop at 255.
TEST(PaintKernels, MarkerDarkensHalfwayAndAdditiveAddsAThird)
{
    for (const auto& l : kLayouts) {
        // These kernels are exercised as colour sets, so the one-byte layout is left out.
        if (!l.colour)
            continue;
        StampRegion marker = MakeStamp(l, 255, 255);
        std::fill(marker.s.Color, marker.s.Color + 4, 0);
        // With a floor of 0 percent nothing holds the pixel up, so the two halvings towards 0 can
        // be seen unhindered.
        marker.s.ColorFloor = 0;
        marker.Stamp(kMarkerKernel);
        EXPECT_TRUE(AllChannels(marker, l, 127)) << l.bpp;
        marker.Stamp(kMarkerKernel);
        EXPECT_TRUE(AllChannels(marker, l, 63)) << l.bpp;
        // ColorFloor keeps the pixel above that percent of the colour.
        StampRegion floor = MakeStamp(l, 255, 255);
        std::fill(floor.s.Color, floor.s.Color + 4, 200);
        // 100 percent of the colour 200 is 200 itself. Ten stamps on a white plane must therefore
        // settle on exactly 200, neither stopping above it nor sinking below it.
        floor.s.ColorFloor = 100;
        for (int i = 0; i < 10; ++i)
            floor.Stamp(kMarkerKernel);
        EXPECT_TRUE(AllChannels(floor, l, 200)) << l.bpp;

        // Starts at 10 and not at 0, so the result shows that the third is added to the pixel and
        // does not replace it.
        StampRegion add = MakeStamp(l, 10, 255);
        std::fill(add.s.Color, add.s.Color + 4, 255);
        add.Stamp(kAdditiveKernel);
        EXPECT_TRUE(AllChannels(add, l, 95)) << l.bpp;
        // Two more stamps go from 95 over 180 to past the top of the byte. A sum that wrapped
        // would show 265 - 256 = 9 in place of 255.
        add.Stamp(kAdditiveKernel);
        add.Stamp(kAdditiveKernel);
        EXPECT_TRUE(AllChannels(add, l, 255)) << l.bpp;
    }
}

// Repeated weak stamps must arrive at the colour itself. A step cut down to whole numbers would
// stall just short of it: at mask 40 a remaining gap of 5 gives 5 * 40 / 255 = 0.78, which
// truncates to no movement.
TEST(PaintKernels, AirbrushAndChannelFillReachTheColourExactly)
{
    for (const auto& l : kLayouts) {
        if (!l.colour)
            continue;
        // Approaches the colour from below, from 0 up to 180.
        StampRegion air = MakeStamp(l, 0, 40);
        std::fill(air.s.Color, air.s.Color + 4, 180);
        for (int i = 0; i < 200; ++i)
            air.Stamp(kAirbrushKernel);
        EXPECT_TRUE(AllChannels(air, l, 180)) << l.bpp;
        // Approaches from above, from 250 down to 30, so rounding in the downward direction is
        // covered as well.
        StampRegion fill = MakeStamp(l, 250, 90);
        fill.s.Color[0] = 30;
        fill.s.Color[1] = 200; // channel fill uses the first colour byte only
        for (int i = 0; i < 200; ++i)
            fill.Stamp(kChannelFillColourKernel);
        EXPECT_TRUE(AllChannels(fill, l, 30)) << l.bpp;
    }
}

// Writes the tolerance into bits 21 to 28 of the first option word and keeps the other bits. A
// tolerance of 3 becomes 0x600000. The value must lie in 0 to 255, since a larger one would spill
// into bit 29 and above.
void SetTolerance(int t)
{
    // A reference into the shared preferences, so the change outlasts the calling test until it is
    // set again.
    uint32_t& word = GetPreferences()->optionWords[0];
    word = (word & ~(0xFFu << 21)) | (static_cast<uint32_t>(t) << 21);
}

// Kept at namespace scope because the reader is a plain function with no context argument and has
// no other way to reach the test's colours.
PaintCurrentColors g_colors;
void ReadColors(PaintCurrentColors* out) { *out = g_colors; }

// Installs a reader for the current colours, then paints over three prepared columns with each
// tolerance and layout. Colour layouts compare the channels, while the one-byte layout uses the
// two grey values.
TEST(PaintKernels, ColorReplaceSwapsForegroundMatchesForBackground)
{
    g_colors = PaintCurrentColors{};
    // The first colour byte equals foregroundGrey, 100. The same copy into column 0 therefore
    // makes an exact match in the one-byte layout too.
    g_colors.foreground[0] = 100;
    g_colors.foreground[1] = 50;
    g_colors.foreground[2] = 20;
    g_colors.foreground[3] = 7;
    g_colors.background[0] = 1;
    g_colors.background[1] = 2;
    g_colors.background[2] = 3;
    g_colors.background[3] = 4;
    g_colors.foregroundGrey = 100;
    g_colors.backgroundGrey = 222;
    SetPaintCurrentColorsReader(ReadColors);
    // Differs from the foreground by 3, 2, 0 and 2. The largest difference is exactly 3, so
    // tolerance 3 must match inclusively and tolerance 0 must not match at all.
    const uint8_t near[4] = {103, 48, 20, 9};
    for (int tolerance : {0, 3}) {
        SetTolerance(tolerance);
        // Checks that the bits written by SetTolerance are the ones the kernel's own accessor
        // reads, otherwise the results below would mean nothing.
        ASSERT_EQ(ColorReplaceTolerance(), tolerance);
        for (const auto& l : kLayouts) {
            StampRegion r = MakeStamp(l, 0, 255);
            // Column 0 holds the foreground exactly, column 1 a near colour,
            // column 2 something else.
            for (int y = 0; y < 64; ++y) {
                // Copies one to four bytes according to the layout and places them after the
                // leading mask byte, which keeps its value.
                std::copy(g_colors.foreground, g_colors.foreground + l.bpp - l.lead, r.At(y, 0) + l.lead);
                std::copy(near, near + l.bpp - l.lead, r.At(y, 1) + l.lead);
                r.At(y, 2)[l.lead] = 180;
            }
            r.Stamp(l.colour ? kColorReplaceColourKernel : kColorReplaceByteKernel);
            // Row 5 stands for all rows, since the three columns were filled alike from top to
            // bottom.
            const uint8_t* exact = r.At(5, 0) + l.lead;
            const uint8_t* nearOut = r.At(5, 1) + l.lead;
            if (l.colour) {
                EXPECT_TRUE(std::equal(exact, exact + l.bpp - l.lead, g_colors.background)) << l.bpp;
                // Compares two truth values: the near pixel has become the background exactly when
                // the tolerance is 3.
                EXPECT_EQ(std::equal(nearOut, nearOut + l.bpp - l.lead, g_colors.background), tolerance == 3)
                    << l.bpp << " tolerance " << tolerance;
            } else {
                EXPECT_EQ(exact[0], 222);
                EXPECT_EQ(nearOut[0], tolerance == 3 ? 222 : 103);
            }
            EXPECT_EQ(r.At(5, 2)[l.lead], 180);
        }
    }
    // Tolerance and reader are shared by the whole program, so both go back to their neutral state
    // for the tests that follow.
    SetTolerance(0);
    SetPaintCurrentColorsReader(nullptr);
}

// With the reader set to null the kernel has to take its colours from SetForegroundColor and
// SetBackgroundColor. Tolerance 0 makes the match exact.
TEST(PaintKernels, ColorReplaceUsesTheProgramsCurrentColoursWithoutAReader)
{
    SetPaintCurrentColorsReader(nullptr);
    SetTolerance(0);
    const BYTE foreground[4] = {100, 50, 20, 0};
    const BYTE background[4] = {1, 2, 3, 0};
    SetForegroundColor(foreground);
    SetBackgroundColor(background);
    // The three-byte layout has no fourth channel, so the fourth byte of the two colours plays no
    // part.
    const auto& l = kLayouts[1];
    ASSERT_TRUE(l.colour);
    StampRegion r = MakeStamp(l, 0, 255);
    for (int y = 0; y < 64; ++y)
        std::copy(foreground, foreground + l.bpp - l.lead, r.At(y, 0) + l.lead);
    r.Stamp(kColorReplaceColourKernel);
    const uint8_t* replaced = r.At(5, 0) + l.lead;
    EXPECT_TRUE(std::equal(replaced, replaced + 3, background));
}

// A pixel is changed when its hue is at most 14 or at least 241 and its saturation is above 150.
// Saturation then becomes 0 and the value drops by 80, stopping at 0: 200 becomes 120 and 100
// becomes 20.
TEST(PaintKernels, RedEyeRemovesSaturationOfStrongReds)
{
    const struct {
        uint8_t h, s, v;
        // Expected saturation and value after one stamp. Hue has no expected column because it
        // must come back as it went in.
        uint8_t outS, outV;
    } cases[] = {
        {0, 150, 200, 150, 200},   // saturation exactly at the threshold
        {0, 151, 200, 0, 120},
        {14, 255, 80, 0, 0},       // value 80 or less goes to 0
        {241, 200, 100, 0, 20},
        {240, 200, 100, 200, 100}, // hue at the edge is kept
        {15, 200, 100, 200, 100},
        {100, 255, 255, 255, 255},
    };
    StampRegion r(7, 1, 3, 1, 0, 255);
    r.s.Width = 7;
    for (int i = 0; i < 7; ++i) {
        r.At(0, i)[0] = cases[i].h;
        r.At(0, i)[1] = cases[i].s;
        r.At(0, i)[2] = cases[i].v;
    }
    // The kernel's answer asks for hue, saturation and value bytes, which is why the table's
    // numbers are stored in the pixels without conversion.
    EXPECT_EQ(r.Prepare(kRedEyeKernel), kKernelHsvPixels);
    r.Stamp(kRedEyeKernel);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(r.At(0, i)[0], cases[i].h) << i;
        EXPECT_EQ(r.At(0, i)[1], cases[i].outS) << i;
        EXPECT_EQ(r.At(0, i)[2], cases[i].outV) << i;
    }
}

// Runs through the life of a picked sample: none at first, then picked, drawn from and freed. The
// sample outlives single calls, so the test frees it at both ends.
TEST(PaintKernels, SamplePaintDrawsFromThePickedSample)
{
    FreePaintKernelState();
    EXPECT_EQ(IsPickedPatternReady(), 0);
    StampRegion r(64, 64, 3, 0, 0, 255);
    // Without a sample nothing changes.
    r.Stamp(kSamplePaintKernel);
    EXPECT_TRUE(std::all_of(r.work.begin(), r.work.end(), [](uint8_t b) { return b == 0; }));
    // Four pixels whose first bytes are 10, 40, 70 and 100, each followed by that number plus 10
    // and plus 20. A painted pixel thus reveals which sample pixel it came from and whether its
    // channels stayed together.
    const uint8_t sample[4 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    BrushStrokeSettings pick = ZeroSettings();
    pick.Width = 2;
    pick.Height = 2;
    kSamplePaintKernel.Pick(&pick, sample, 0, 0);
    EXPECT_EQ(IsPickedPatternReady(), 1);
    // A fixed seed makes the random draw the same in each run.
    SetSamplePaintSeed(0);
    r.Stamp(kSamplePaintKernel);
    std::map<int, int> seen;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint8_t* p = r.At(y, x);
            // Turns the first byte back into the sample index, for example (70 - 10) / 30 = 2. The
            // remainder check on the next line rejects values that are a mixture of two sample
            // pixels.
            const int which = (p[0] - 10) / 30;
            ASSERT_EQ(p[0] % 30, 10);
            ASSERT_EQ(p[1], p[0] + 10);
            ASSERT_EQ(p[2], p[0] + 20);
            ++seen[which];
        }
    // With 4096 draws from four pixels, all of them have to turn up.
    EXPECT_EQ(seen.size(), 4u);
    FreePaintKernelState();
    EXPECT_EQ(IsPickedPatternReady(), 0);
}

// A pattern of 8 x 6 pixels, stamped at overlapping places along a path on a
// plane: with Spacing 0 every covered plane pixel shows the pattern anchored
// to the plane; with Spacing not 0 each stamp shows it from its corner.
TEST(PaintKernels, PatternTilesSeamlesslyAtSpacingZero)
{
    // Covers the byte kernel and the colour kernel with the same pattern size and the same path.
    for (int bpp : {1, 3}) {
        const int pw = 8, ph = 6;
        // The settings carry the pattern as a global memory handle, not as a pointer. It is
        // unlocked after filling and must stay allocated until the strokes of both spacings have
        // ended.
        HGLOBAL handle = GlobalAlloc(0, static_cast<size_t>(pw) * ph * bpp);
        auto* pattern = static_cast<uint8_t*>(GlobalLock(handle));
        // The step 5 is odd, so the bytes do not repeat within the pattern's 48 or 144 bytes. Byte
        // 51 wraps to 0 in the colour pattern, but no whole pixel is zero, and an all-zero plane
        // pixel can be read as not painted.
        for (int i = 0; i < pw * ph * bpp; ++i)
            pattern[i] = static_cast<uint8_t>(i * 5 + 1);
        GlobalUnlock(handle);
        const PaintKernelSet& set = bpp == 3 ? kPatternColourKernel : kPatternByteKernel;
        const int planeW = 60, planeH = 40;
        for (int spacing : {0, 4}) {
            std::vector<uint8_t> plane(static_cast<size_t>(planeW) * planeH * bpp, 0);
            std::vector<uint8_t> mask(pw * ph, 0); // the pattern ignores the mask
            BrushStrokeSettings s = ZeroSettings();
            s.Width = pw;
            s.Height = ph;
            s.PatternWidth = pw;
            s.PatternHeight = ph;
            // The offsets 3 and 1 differ from each other and from 0, so swapped or ignored offsets
            // shift the tiling and are noticed.
            s.PatternOffsetX = 3;
            s.PatternOffsetY = 1;
            s.Spacing = static_cast<int16_t>(spacing);
            s.PatternImage = handle;
            s.MaskPointer = mask.data();
            // Brush centres. Some neighbouring stamps overlap, while the two steps of 11 across
            // exceed the pattern's width of 8 and leave gaps. Seamless tiling has to hold in both
            // situations.
            const int path[][2] = {{10, 10}, {13, 11}, {17, 15}, {20, 14}, {31, 22}, {33, 25}, {44, 30}};
            bool first = true;
            for (const auto& p : path) {
                // From the brush centre to the stamp's top-left corner: (10, 10) becomes (6, 7).
                // The last corner is (40, 27), so the stamps stay inside the 60 x 40 plane.
                const int x0 = p[0] - pw / 2, y0 = p[1] - ph / 2;
                uint8_t* at = plane.data() + (static_cast<size_t>(y0) * planeW + x0) * bpp;
                (first ? set.FirstStamp : set.Stamp)(&s, at, at, planeW * bpp, static_cast<int16_t>(p[0]),
                                                     static_cast<int16_t>(p[1]));
                // A stroke takes FirstStamp once and Stamp from then on. Both get the same
                // arguments, and EndStroke must close the stroke before the next spacing begins.
                first = false;
                if (spacing != 0) { // the last stamp shows the pattern from its corner
                    for (int i = 0; i < ph; ++i) {
                        ASSERT_TRUE(std::equal(at + i * planeW * bpp, at + i * planeW * bpp + pw * bpp,
                                               pattern + i * pw * bpp));
                    }
                }
            }
            set.EndStroke();
            if (spacing != 0)
                continue;
            // Counts painted pixels, so that the comparison below cannot pass merely because
            // nothing was painted.
            int covered = 0;
            for (int y = 0; y < planeH; ++y)
                for (int x = 0; x < planeW; ++x) {
                    const uint8_t* px = plane.data() + (static_cast<size_t>(y) * planeW + x) * bpp;
                    if (std::all_of(px, px + bpp, [](uint8_t b) { return b == 0; }))
                        continue;
                    ++covered;
                    // The expected pattern cell depends on the plane position alone, which is what
                    // makes overlapping stamps agree. The 1 here and the 3 below are the pattern
                    // offsets. For the first stamp's corner (6, 7) the row is (7 + 3 - 1) % 6 = 3
                    // and the column (6 + 4 - 3) % 8 = 7.
                    const int row = ((y + ph / 2 + ph - 1) % ph + ph) % ph;
                    const int col = ((x + pw / 2 + pw - 3) % pw + pw) % pw;
                    ASSERT_TRUE(std::equal(px, px + bpp, pattern + (row * pw + col) * bpp)) << x << "," << y;
                }
            // Seven stamps of 48 pixels make 336 before overlaps are taken off, so 200 leaves room
            // for them.
            EXPECT_GT(covered, 200);
        }
        GlobalFree(handle);
    }
}

// Mode 4 may only exchange pixels under the mask. The values inside are collected before and
// after, and the two sorted lists must be equal: nothing lost, doubled or brought in from outside.
TEST(PaintKernels, DiffuseNeverMovesAPixelOutOfTheMask)
{
    for (const auto& l : kLayouts) {
        StampRegion r = MakeStamp(l, 0, 0);
        // A round mask: pixels inside get distinct values, the rest 7.
        std::vector<uint8_t> inside;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // A disc of radius just under 20 around (31, 31), which keeps clear of the stamp's
                // edges.
                const bool in = (x - 31) * (x - 31) + (y - 31) * (y - 31) < 400;
                r.mask[y * 64 + x] = in ? 200 : 0;
                // Inside the disc 3x + y stays below 256, and neighbours differ by 1 or 3, so an
                // exchange shows. All channels of a pixel share one value, which lets the later
                // check prove that they travel together.
                for (int c = l.lead; c < l.bpp; ++c)
                    r.At(y, x)[c] = in ? static_cast<uint8_t>(x * 3 + y) : 7;
                if (in)
                    inside.push_back(static_cast<uint8_t>(x * 3 + y));
            }
        r.s.PaintMode = 4;
        EXPECT_EQ(r.Prepare(l.colour ? kSmudgeColourKernel : kSmudgeByteKernel), 0);
        const PaintKernelSet& set = l.colour ? kSmudgeColourKernel : kSmudgeByteKernel;
        r.Stamp(set, 0, 0, true); // the first stamp does nothing in this mode
        for (int i = 0; i < 20; ++i)
            r.Stamp(set);
        std::vector<uint8_t> after;
        int moved = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint8_t* p = r.At(y, x);
                if (l.lead != 0) {
                    ASSERT_EQ(p[0], 0x5A);
                }
                for (int c = l.lead + 1; c < l.bpp; ++c)
                    ASSERT_EQ(p[c], p[l.lead]); // channels move together
                if (r.mask[y * 64 + x] == 0) {
                    // A pixel with mask 0 must still hold the outside value, so it neither gave
                    // nor received anything.
                    ASSERT_EQ(p[l.lead], 7) << x << "," << y;
                } else {
                    after.push_back(p[l.lead]);
                    moved += p[l.lead] != static_cast<uint8_t>(x * 3 + y);
                }
            }
        // Order is dropped on purpose: where the pixels went is random, which values exist is not.
        std::sort(inside.begin(), inside.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, inside);
        // Guards against a kernel that passes the checks above by doing nothing.
        EXPECT_GT(moved, 100);
        set.EndStroke();
    }
}

// Two more modes of the same kernel sets. Mode 3 keeps a copy from the previous stamp and lays it
// down at the next, mode 5 sends the source through a table that the first stamp builds.
TEST(PaintKernels, SmudgeDragsThePreviousStampAndLookupMapsTheSource)
{
    StampRegion r(64, 64, 3, 0, 50, 255);
    r.s.PaintMode = 3;
    // The first stamp of a stroke takes the copy. The plane is flat at 50 and must look the same
    // afterwards.
    r.Stamp(kSmudgeColourKernel, 0, 0, true);
    EXPECT_TRUE(std::all_of(r.work.begin(), r.work.end(), [](uint8_t b) { return b == 50; }));
    // The brush moved onto a darker area: the stamp brings the copy along.
    std::fill(r.work.begin(), r.work.end(), 0);
    // At full mask the copy of 50 replaces the zeros completely.
    r.Stamp(kSmudgeColourKernel);
    EXPECT_TRUE(std::all_of(r.work.begin(), r.work.end(), [](uint8_t b) { return b == 50; }));
    // Called twice in a row: ending a stroke that has already ended must be accepted.
    kSmudgeColourKernel.EndStroke();
    kSmudgeColourKernel.EndStroke();

    StampRegion lut(64, 64, 1, 0, 0, 255);
    // Wraps every 256 bytes, so each possible byte value passes through the table.
    for (size_t i = 0; i < lut.source.size(); ++i)
        lut.source[i] = static_cast<uint8_t>(i);
    lut.s.PaintMode = 5;
    EXPECT_EQ(lut.Prepare(kSmudgeByteKernel), kKernelSourceRegion);
    lut.Stamp(kSmudgeByteKernel, 0, 0, true); // builds the identity, paints nothing
    EXPECT_TRUE(std::all_of(lut.work.begin(), lut.work.end(), [](uint8_t b) { return b == 0; }));
    lut.Stamp(kSmudgeByteKernel);
    // With the identity table the result is the source itself, and the work plane held zeros
    // before.
    EXPECT_EQ(lut.work, lut.source);
    kSmudgeByteKernel.EndStroke();
    // The table is gone after EndStroke, and a late stamp without the first flag must still
    // return.
    lut.Stamp(kSmudgeByteKernel); // no table after the stroke: nothing
}

// The centre pixel is changed in the source plane while the work plane stays at 0, so the results
// prove that the neighbours are read from the source.
TEST(PaintKernels, SoftenAndSharpenReadTheSourceNeighbours)
{
    for (const auto& l : kLayouts) {
        const PaintKernelSet& soften = l.colour ? kSoftenColourKernel : kSoftenByteKernel;
        StampRegion flat = MakeStamp(l, 77, 255);
        EXPECT_EQ(flat.Prepare(soften), 0xC);
        // The mean of equal neighbours is the pixel itself. Any rounding error in the averaging
        // would show as 76 or 78.
        flat.Stamp(soften);
        EXPECT_TRUE(AllChannels(flat, l, 77)) << l.bpp;
        // One bright pixel: soften spreads an eighth of it to each neighbour
        // and takes the centre to the mean of its neighbours.
        StampRegion dot = MakeStamp(l, 0, 255);
        for (int c = l.lead; c < l.bpp; ++c)
            dot.SourceAt(10, 10)[c] = 160;
        dot.Stamp(soften);
        // The eight neighbours are 0, so the centre falls to 0, and each neighbour has one bright
        // pixel among its eight: 160 / 8 = 20.
        EXPECT_EQ(dot.At(10, 10)[l.lead], 0) << l.bpp;
        EXPECT_EQ(dot.At(9, 10)[l.lead], 20) << l.bpp;
        // Looks at a diagonal neighbour and the last channel, while the line before takes a
        // straight neighbour and the first channel.
        EXPECT_EQ(dot.At(11, 11)[l.bpp - 1], 20) << l.bpp;
        if (l.colour) {
            StampRegion sharp = MakeStamp(l, 0, 255);
            for (int c = l.lead; c < l.bpp; ++c)
                sharp.SourceAt(10, 10)[c] = 100;
            sharp.Stamp(kSharpenColourKernel);
            // 200 is twice the centre's 100 less its neighbours' mean of 0. The same sum beside
            // the dot is negative and has to end at 0, not wrap to a large byte.
            EXPECT_EQ(sharp.At(10, 10)[l.lead], 200) << l.bpp;
            EXPECT_EQ(sharp.At(10, 11)[l.lead], 0) << l.bpp;
        }
    }
}

// Clone must copy the source at the same position. Despeckle compares a pixel with its four direct
// neighbours and replaces it if it stands out by more than the threshold.
TEST(PaintKernels, CloneAndDespeckleOnOneBytePlanes)
{
    StampRegion clone(64, 64, 1, 1, 0, 255);
    // The factor 13 is odd, so 256 bytes in a row are all different and a copy taken from a
    // shifted position would not match.
    for (size_t i = 0; i < clone.source.size(); ++i)
        clone.source[i] = static_cast<uint8_t>(i * 13);
    EXPECT_EQ(clone.Prepare(kCloneByteKernel), 0x6);
    clone.Stamp(kCloneByteKernel);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(*clone.At(y, x), *clone.SourceAt(y, x));

    // Strength 20 gives a threshold of 51: a speck 60 above its four
    // neighbours becomes their mean, one 40 above stays.
    StampRegion speck(64, 64, 1, 1, 100, 255);
    // The threshold is 20 percent of 255, which is 51. The two specks at 60 and 40 above their
    // surroundings lie on either side of it.
    speck.s.Strength = 20;
    *speck.SourceAt(5, 5) = 160;
    *speck.At(5, 5) = 160;
    *speck.SourceAt(5, 20) = 140;
    *speck.At(5, 20) = 140;
    *speck.SourceAt(6, 21) = 10; // 20's neighbour below-right is not one of the four
    EXPECT_EQ(speck.Prepare(kDespeckleByteKernel), 0xC);
    speck.Stamp(kDespeckleByteKernel);
    EXPECT_EQ(*speck.At(5, 5), 100);
    EXPECT_EQ(*speck.At(5, 20), 140);
    // With the mask cleared the same speck is put back and stamped again. It must survive although
    // it is still above the threshold.
    speck.mask.assign(speck.mask.size(), 0);
    *speck.At(5, 5) = 160;
    speck.Stamp(kDespeckleByteKernel);
    EXPECT_EQ(*speck.At(5, 5), 160);
}

// Writes down the order of the calls it receives, one letter each, and leaves a trace in the work
// plane, so the test can follow the kernel's forwarding without any real painting.
struct RecordingDelegate : PaintDelegate {
    uint8_t QueryFlags() override { return 0x3; }
    // The margin comes back in the upper byte of Prepare's answer: 2 is reported as 0x200, next to
    // the two flags from QueryFlags.
    int QueryMargin() override { return 2; }
    void FirstStamp(uint8_t*, const uint8_t*, const PaintStampDescriptor&, int, int16_t, int16_t) override
    {
        calls.push_back('F');
    }
    void Stamp(uint8_t* work, const uint8_t*, const PaintStampDescriptor& d, int, int16_t, int16_t) override
    {
        calls.push_back('S');
        // Proves that the work pointer is the plane itself and that the descriptor carries the
        // stamp's width: the first byte turns from 40 into 16.
        work[0] = static_cast<uint8_t>(d.width);
    }
    void EndStroke() override { calls.push_back('E'); }
    std::string calls;
};

// The same calls are made twice, first with no delegate, when the plane must stay at 40 and
// Prepare answers 0, then with one installed.
TEST(PaintKernels, DelegateModeChangesNothingWithoutADelegate)
{
    StampRegion r(16, 16, 3, 0, 40, 255);
    EXPECT_EQ(r.Prepare(kDelegateKernel), 0);
    r.Stamp(kDelegateKernel, 0, 0, true);
    r.Stamp(kDelegateKernel);
    kDelegateKernel.EndStroke();
    EXPECT_TRUE(std::all_of(r.work.begin(), r.work.end(), [](uint8_t b) { return b == 40; }));

    RecordingDelegate d;
    // The delegate is registered by address and lives on this test's stack, so it has to be
    // unregistered before the test returns.
    SetPaintDelegate(&d);
    EXPECT_EQ(GetPaintDelegate(), &d);
    EXPECT_EQ(r.Prepare(kDelegateKernel), kKernelSourceRegion | kKernelHsvPixels | 0x200);
    r.Stamp(kDelegateKernel, 0, 0, true);
    r.Stamp(kDelegateKernel);
    kDelegateKernel.EndStroke();
    // The stamp marked as first leads to FirstStamp and then Stamp, the second one to Stamp alone,
    // and the end of the stroke is passed on once.
    EXPECT_EQ(d.calls, "FSSE");
    EXPECT_EQ(r.work[0], 16);
    SetPaintDelegate(nullptr);
}

} // namespace
