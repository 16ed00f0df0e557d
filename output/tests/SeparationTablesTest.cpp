// The CMYK separation: the 5,120-byte table block and every conversion
// against an independent model of the same arithmetic (a Python script in
// data/), the forms of the conversions against each other, and the block's
// life: refused impurities, no memory, rebuilds and frees.
#include "output/OutputServices.h"
#include "output/SeparationState.h"
#include "output/SeparationTables.h"
#include "output/tests/SeparationReference.h"

#include "imaging/convert/ColorModelRows.h"
#include "platform/win/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace separation_test {
namespace {

using namespace vl::output;

// The tables are one global block that the conversions look up by themselves, so each test starts
// and ends without them. A test that wants the plain complement simply does not build.
class SeparationTest : public ::testing::Test {
protected:
    void SetUp() override { FreeSeparationTables(); }
    void TearDown() override
    {
        // A test that stops at a failed assertion may leave the forced allocation failures on; -1
        // turns them off before anything else runs.
        vl::platform::FailAllocationsAfter(-1);
        FreeSeparationTables();
    }

    // Builds the tables of the case (the settings live as long as the test).
    void Build(const SeparationCase& c)
    {
        // The settings go into the member and not a local, because the builder keeps the address
        // it is given: GetSeparationSettings returns it later. Each Build overwrites the same
        // object.
        settings_ = SettingsOf(c);
        ASSERT_EQ(BuildSeparationTables(&settings_), 0) << c.name;
    }

    // Copies the block, so that a test can compare it with the state after a rebuild, which writes
    // into the same memory. Tables must exist, as GetSeparationTables returns null without them.
    static std::string Block() { return std::string(reinterpret_cast<const char*>(GetSeparationTables()), kSeparationTablesSize); }

    OutputSettings settings_;
};

// The first offset at which two blocks differ, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    // Compares only up to the shorter length; when nothing differs there, the sizes are reported
    // instead. The casts to uint8_t print bytes from 128 up as positive numbers.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return "first difference at byte " + std::to_string(i) + ": " + std::to_string(uint8_t(a[i])) + " against " +
                   std::to_string(uint8_t(b[i]));
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

int16_t Int16At(const uint8_t* block, size_t offset)
{
    int16_t v;
    // memcpy reads the two bytes in the machine's own order and asks for no alignment of the
    // offset.
    std::memcpy(&v, block + offset, sizeof v);
    return v;
}

// 17 levels a channel, 0 to 255: 0, 16, ..., 240, 255.
std::string RgbGrid()
{
    std::string rgb;
    // 17 x 17 x 17 = 4,913 colours with blue changing fastest. Step 16 would be 256, which does
    // not fit a byte, so it becomes 255.
    for (int r = 0; r <= 16; ++r)
        for (int g = 0; g <= 16; ++g)
            for (int b = 0; b <= 16; ++b)
                for (int v : {r, g, b})
                    rgb += static_cast<char>(v == 16 ? 255 : v * 16);
    return rgb;
}

// 9 levels an ink: 0, 32, ..., 224, 255.
std::string CmykGrid()
{
    std::string cmyk;
    // The four base-9 digits of i are the ink levels, the last ink changing fastest, 6,561 pixels
    // in all. For i = 739 the digits are 1, 0, 1, 1, which gives 32, 0, 32, 32.
    for (int i = 0; i < 9 * 9 * 9 * 9; ++i)
        for (int v : {i / 729, i / 81 % 9, i / 9 % 9, i % 9})
            cmyk += static_cast<char>(v == 8 ? 255 : v * 32);
    return cmyk;
}

// Converts a whole buffer through the run form. The count parameter is an int16_t, so the pixels
// go in runs of at most 1,000: the 4,913 grid colours take four full runs and one of 913.
std::string ToCmyk(const std::string& rgb)
{
    std::string cmyk(rgb.size() / 3 * 4, '\0');
    for (size_t at = 0, n = rgb.size() / 3; at < n; at += 1000) {
        const auto count = static_cast<int16_t>(std::min<size_t>(1000, n - at));
        ConvertRgbPixelsToCmyk(count, 3, reinterpret_cast<const BYTE*>(rgb.data()) + 3 * at, 4,
                               reinterpret_cast<BYTE*>(cmyk.data()) + 4 * at, FALSE);
    }
    return cmyk;
}

// The way back, cut into runs in the same manner; FALSE says that no leading byte stands before
// the inks.
std::string ToRgb(const std::string& cmyk)
{
    std::string rgb(cmyk.size() / 4 * 3, '\0');
    for (size_t at = 0, n = cmyk.size() / 4; at < n; at += 1000) {
        const auto count = static_cast<int16_t>(std::min<size_t>(1000, n - at));
        ConvertCmykPixelsToRgb(count, 4, reinterpret_cast<const BYTE*>(cmyk.data()) + 4 * at, 3,
                               reinterpret_cast<BYTE*>(rgb.data()) + 3 * at, FALSE);
    }
    return rgb;
}

// Vectors compare by content, and gtest prints their values when a comparison fails, which it
// could not do for bare pointers.
std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

} // namespace

// Model and builder get the same settings, and the whole block is compared at once. The cases vary
// the black level, its maximum, the midtone with and without the look chosen, and the impurities,
// mostly one at a time, so a failing name points to the setting at fault.
TEST_F(SeparationTest, TablesEqualTheReferenceModelByteForByte)
{
    // These two sets come from the program's own presets, so the block is checked for the numbers
    // the presets really deliver.
    int16_t inkSet0[6], inkSet3[6];
    InkImpurityPreset(0, inkSet0);
    InkImpurityPreset(3, inkSet3);
    const SeparationCase cases[] = {
        Case("level 0", 0, 100, 0, 0, inkSet0),
        Case("level 1", 1, 100, 0, 0, inkSet0),
        Case("level 2", 2, 100, 0, 0, inkSet0),
        Case("level 3", 3, 100, 0, 0, inkSet0),
        Case("level 4", 4, 100, 0, 0, inkSet0),
        Case("level 2, maximum black 50", 2, 50, 0, 0, inkSet0),
        Case("level 4, maximum black 50", 4, 50, 0, 0, inkSet0),
        Case("midtone -40 chosen", 2, 100, -40, 1, inkSet0),
        Case("midtone 0 chosen", 2, 100, 0, 1, inkSet0),
        Case("midtone 40 chosen", 2, 100, 40, 1, inkSet0),
        Case("midtone 40 not chosen", 2, 100, 40, 0, inkSet0),
        Case("ink set 3", 2, 100, 0, 0, inkSet3),
        Case("edited impurities", 3, 80, 20, 1, kEditedInks),
        Case("nearly singular impurities", 2, 100, 0, 0, kNearlySingularInks),
    };
    for (const SeparationCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::string expected = RunReference("tables", c, "", &error);
        ASSERT_EQ(expected.size(), kSeparationTablesSize) << error;
        Build(c);
        const std::string got = Block();
        EXPECT_TRUE(got == expected) << FirstDifference(got, expected);
    }
}

TEST_F(SeparationTest, DefaultInkSetFigures)
{
    // The figure agrees with 10000 - 10 x 33 - 5 x 45 + 10 x 5 x 10 / 100 = 9450: the determinant
    // of a 3 x 3 matrix with 100 on its diagonal, divided by 100.
    EXPECT_EQ(InkImpurityDeterminant(kStandardInks), 9450);
    Build(Case("default", 2, 100, 0, 0, kStandardInks));
    const uint8_t* t = GetSeparationTables();
    // Density entries are 16 bits wide, hence the factor 2 in the offset; the dot table and the
    // two curves hold one byte an entry and are indexed directly.
    EXPECT_EQ(Int16At(t, kDensityTable + 2 * 128), 1926);
    EXPECT_EQ(Int16At(t, kDensityTable + 2 * 255), 15412);
    EXPECT_EQ(t[kDotTable + 100], 230);
    EXPECT_EQ(t[kDotTable + 255], 255);
    // Without the print look's choice the midtone curve is the identity.
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(t[kOutputCurve + i], i);
        ASSERT_EQ(t[kOutputCurveInverse + i], i);
    }
}

// Each direction is checked by itself: the way back starts from the model's inks, not from those
// ToCmyk gave, so a fault in one direction does not show up as a failure of the other.
TEST_F(SeparationTest, ConversionsEqualTheReferenceModel)
{
    const SeparationCase cases[] = {
        Case("level 0", 0, 100, 0, 0, kStandardInks),
        Case("level 1", 1, 100, 0, 0, kStandardInks),
        Case("level 2", 2, 100, 0, 0, kStandardInks),
        Case("level 3", 3, 100, 0, 0, kStandardInks),
        Case("level 4", 4, 100, 0, 0, kStandardInks),
        Case("midtone 40 chosen", 2, 100, 40, 1, kStandardInks),
        Case("ink set 3, level 4", 4, 100, -20, 1, kInkSet3),
        Case("edited impurities", 3, 80, 20, 1, kEditedInks),
        Case("nearly singular, level 2", 2, 100, 0, 0, kNearlySingularInks),
        Case("nearly singular, level 4", 4, 100, 0, 0, kNearlySingularInks),
    };
    const std::string rgb = RgbGrid();
    for (const SeparationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c);
        std::string error;
        const std::string cmyk = RunReference("rgb2cmyk", c, rgb, &error);
        ASSERT_EQ(cmyk.size(), rgb.size() / 3 * 4) << error;
        const std::string got = ToCmyk(rgb);
        EXPECT_TRUE(got == cmyk) << FirstDifference(got, cmyk);
        // Back from the grid's own inks (the round trip) and from a grid of
        // inks no RGB colour gives.
        const std::string inks = cmyk + CmykGrid();
        // One run of the script covers both sets: 4,913 + 6,561 = 11,474 pixels of four inks in,
        // 34,422 bytes of RGB out.
        const std::string back = RunReference("cmyk2rgb", c, inks, &error);
        ASSERT_EQ(back.size(), inks.size() / 4 * 3) << error;
        const std::string gotBack = ToRgb(inks);
        EXPECT_TRUE(gotBack == back) << FirstDifference(gotBack, back);
    }
}

TEST_F(SeparationTest, WhiteHasNoInkAndBlackHasBlackFromLevel1)
{
    const std::string rgb = RgbGrid();
    for (int16_t level = 0; level <= 4; ++level) {
        SCOPED_TRACE(level);
        Build(Case("level", level, 100, 0, 0, kStandardInks));
        BYTE cmyk[4];
        const BYTE white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
        // The single-colour forms take the target first and the source second, unlike the run
        // forms.
        ConvertRgbPixelToCmyk(cmyk, white);
        EXPECT_EQ(Bytes(cmyk, 4), std::vector<uint8_t>(4, 0));
        ConvertRgbPixelToCmyk(cmyk, black);
        if (level == 0) {
            // No black at all, and black ink changes nothing on the way back.
            const std::string inks = ToCmyk(rgb);
            // Black is the last of the four inks, at bytes 3, 7, 11 and so on.
            for (size_t i = 3; i < inks.size(); i += 4)
                ASSERT_EQ(inks[i], 0) << "pixel " << i / 4;
            // The two colours differ in the black ink alone, so equal results mean that level 0
            // ignores it.
            const BYTE without[4] = {40, 90, 160, 0}, with[4] = {40, 90, 160, 230};
            BYTE a[3], b[3];
            ConvertCmykPixelToRgb(a, without);
            ConvertCmykPixelToRgb(b, with);
            EXPECT_EQ(Bytes(a, 3), Bytes(b, 3));
        } else {
            // Only the presence of black is asked here; the exact amounts are compared with the
            // model in ConversionsEqualTheReferenceModel.
            EXPECT_GT(cmyk[3], 0);
        }
    }
}

// The plain forward run fills cmyk and the plain backward run fills back. Every other form, with a
// leading byte, negative steps, planes, single colours or the engine's functions, has to give the
// same bytes.
TEST_F(SeparationTest, RunsPlanesAndSingleColoursAgree)
{
    Build(Case("level 2", 2, 100, 0, 0, kStandardInks));
    constexpr int kCount = 64;
    std::vector<uint8_t> rgb(3 * kCount);
    // A fixed seed gives the same 64 colours in every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (uint8_t& v : rgb)
        v = static_cast<uint8_t>(random());
    std::vector<uint8_t> cmyk(4 * kCount);
    ConvertRgbPixelsToCmyk(kCount, 3, rgb.data(), 4, cmyk.data(), FALSE);

    // Count 0 (and below) writes nothing.
    std::vector<uint8_t> untouched(8, 0xAA);
    ConvertRgbPixelsToCmyk(0, 3, rgb.data(), 4, untouched.data(), FALSE);
    ConvertCmykPixelsToRgb(-1, 4, cmyk.data(), 3, untouched.data(), TRUE);
    ConvertRgbPlanesToCmyk(0, 1, rgb.data(), rgb.data(), rgb.data(), 1, untouched.data(), untouched.data(),
                           untouched.data(), untouched.data());
    EXPECT_EQ(untouched, std::vector<uint8_t>(8, 0xAA));

    // The leading byte is copied; the rest converts as without it.
    std::vector<uint8_t> xrgb(4 * kCount), xcmyk(5 * kCount), xback(4 * kCount);
    for (int i = 0; i < kCount; ++i) {
        // The leading bytes run from 1 to 190, each different and none 0, so a byte that was not
        // copied cannot pass for one that was.
        xrgb[4 * i] = static_cast<uint8_t>(i * 3 + 1);
        std::memcpy(&xrgb[4 * i + 1], &rgb[3 * i], 3);
    }
    // The steps, 4 and 5, count the leading byte, and TRUE makes the colour start one byte after
    // it.
    ConvertRgbPixelsToCmyk(kCount, 4, xrgb.data(), 5, xcmyk.data(), TRUE);
    std::vector<uint8_t> back(3 * kCount);
    ConvertCmykPixelsToRgb(kCount, 4, cmyk.data(), 3, back.data(), FALSE);
    ConvertCmykPixelsToRgb(kCount, 5, xcmyk.data(), 4, xback.data(), TRUE);
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(xcmyk[5 * i], xrgb[4 * i]) << i;
        ASSERT_EQ(Bytes(&xcmyk[5 * i + 1], 4), Bytes(&cmyk[4 * i], 4)) << i;
        ASSERT_EQ(xback[4 * i], xrgb[4 * i]) << i;
        ASSERT_EQ(Bytes(&xback[4 * i + 1], 3), Bytes(&back[3 * i], 3)) << i;
    }

    // Negative steps read a row backwards.
    std::vector<uint8_t> reversed(4 * kCount);
    // The pointer starts at the last pixel and walks down, so reversed[0] holds the inks of pixel
    // 63.
    ConvertRgbPixelsToCmyk(kCount, -3, &rgb[3 * (kCount - 1)], 4, reversed.data(), FALSE);
    std::vector<uint8_t> backwards(3 * kCount);
    // Here source and target both run backwards, which puts each pixel at its usual place again;
    // the result is compared with back in plain order.
    ConvertCmykPixelsToRgb(kCount, -4, &cmyk[4 * (kCount - 1)], -3, &backwards[3 * (kCount - 1)], FALSE);
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(Bytes(&reversed[4 * i], 4), Bytes(&cmyk[4 * (kCount - 1 - i)], 4)) << i;
        ASSERT_EQ(Bytes(&backwards[3 * i], 3), Bytes(&back[3 * i], 3)) << i;
    }

    // Planes (every second sample of a wider plane) and single colours.
    std::vector<uint8_t> planes(4 * 2 * kCount, 0);
    // Interleaved RGB serves as three planes with step 3, starting at bytes 0, 1 and 2. Each ink
    // plane is 128 bytes long and filled at every second byte: ink 2 of pixel 5 lies at 2 x 128 +
    // 2 x 5 = 266.
    ConvertRgbPlanesToCmyk(kCount, 3, &rgb[0], &rgb[1], &rgb[2], 2, &planes[0], &planes[2 * kCount],
                           &planes[4 * kCount], &planes[6 * kCount]);
    std::vector<uint8_t> planesBack(3 * kCount);
    ConvertCmykPlanesToRgb(kCount, 2, &planes[0], &planes[2 * kCount], &planes[4 * kCount], &planes[6 * kCount], 3,
                           &planesBack[0], &planesBack[1], &planesBack[2]);
    EXPECT_EQ(planesBack, back);
    for (int i = 0; i < kCount; ++i) {
        for (int ink = 0; ink < 4; ++ink)
            ASSERT_EQ(planes[2 * kCount * ink + 2 * i], cmyk[4 * i + ink]) << i;
        BYTE one[4], oneBack[3];
        ConvertRgbPixelToCmyk(one, &rgb[3 * i]);
        ConvertCmykPixelToRgb(oneBack, &cmyk[4 * i]);
        ASSERT_EQ(Bytes(one, 4), Bytes(&cmyk[4 * i], 4)) << i;
        ASSERT_EQ(Bytes(oneBack, 3), Bytes(&back[3 * i], 3)) << i;
    }

    // The engine's four-channel paths convert with the same tables.
    std::vector<uint8_t> engine(4 * kCount), engineBack(3 * kCount);
    ::ConvertRgbPixelsToCmyk(rgb.data(), 3, engine.data(), 4, kCount);
    ::ConvertCmykPixelsToRgb(cmyk.data(), 4, engineBack.data(), 3, kCount);
    // The leading :: names the global functions, which take source, step, target, step and the
    // count last; those in vl::output have the same names but put the count first.
    EXPECT_EQ(engine, cmyk);
    EXPECT_EQ(engineBack, back);
}

TEST_F(SeparationTest, RebuildsReuseTheBlockAndDependOnlyOnTheSettings)
{
    // The address and a copy of the bytes are both kept: the address must be the same after three
    // rebuilds, and the bytes must return once the first settings do. The case in between differs
    // in all five settings, so leftovers of any of them would show.
    Build(Case("level 2", 2, 100, 0, 0, kStandardInks));
    const uint8_t* block = GetSeparationTables();
    const std::string first = Block();
    Build(Case("level 2", 2, 100, 0, 0, kStandardInks));
    EXPECT_TRUE(Block() == first);
    // Other tables in between leave nothing behind.
    Build(Case("other", 4, 50, -40, 1, kInkSet3));
    EXPECT_FALSE(Block() == first);
    Build(Case("level 2", 2, 100, 0, 0, kStandardInks));
    EXPECT_EQ(GetSeparationTables(), block);
    EXPECT_TRUE(Block() == first);
    // Build stores every case in the same member, so this compares the address and not the values.
    EXPECT_EQ(GetSeparationSettings(), &settings_);
}

TEST_F(SeparationTest, ImpuritiesWithoutAnInverseAreRefusedAndTheTablesStay)
{
    const struct {
        const char* name;
        int16_t inks[6];
    } refused[] = {
        {"determinant 0", {100, 0, 100, 0, 0, 0}},
        {"negative determinant", {100, 100, 100, 0, 0, 100}},
        {"above 100", {101, 0, 33, 5, 45, 10}},
        {"below 0", {10, -1, 33, 5, 45, 10}},
    };
    // The first two sets are within 0 to 100 and fail by their determinant alone, 0 and -10000;
    // the other two fail by one value just outside that range.
    EXPECT_EQ(InkImpurityDeterminant(refused[0].inks), 0);
    EXPECT_EQ(InkImpurityDeterminant(refused[1].inks), -10000);
    const BYTE rgb[3] = {200, 120, 40};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(InkImpuritiesUsable(r.inks));
        OutputSettings bad;
        // Only the impurities are replaced, so the refusal cannot come from any other setting.
        std::memcpy(bad.inkImpurity, r.inks, sizeof bad.inkImpurity);

        // Without tables: none are made, and the complement stays.
        FreeSeparationTables();
        EXPECT_EQ(BuildSeparationTables(&bad), -6015);
        EXPECT_EQ(GetSeparationTables(), nullptr);
        BYTE plain[4];
        ConvertRgbPixelToCmyk(plain, rgb);
        // Without tables each ink is 255 less its colour and black stays 0: 255 - 200 = 55, 255 -
        // 120 = 135, 255 - 40 = 215.
        EXPECT_EQ(Bytes(plain, 4), (std::vector<uint8_t>{55, 135, 215, 0}));

        // With tables: they and the settings they came from stay.
        Build(Case("level 2", 2, 100, 0, 0, kStandardInks));
        const std::string before = Block();
        BYTE separated[4];
        ConvertRgbPixelToCmyk(separated, rgb);
        EXPECT_EQ(BuildSeparationTables(&bad), -6015);
        EXPECT_TRUE(Block() == before);
        // bad ends with this pass of the loop, so a refused build must not have taken over its
        // address.
        EXPECT_EQ(GetSeparationSettings(), &settings_);
        BYTE after[4];
        ConvertRgbPixelToCmyk(after, rgb);
        EXPECT_EQ(Bytes(after, 4), Bytes(separated, 4));
    }
}

TEST_F(SeparationTest, WithoutMemoryTheComplementStays)
{
    OutputSettings settings;
    // 0 makes the very next allocation fail; -1 lifts that again right after the build.
    vl::platform::FailAllocationsAfter(0);
    EXPECT_EQ(BuildSeparationTables(&settings), -7001);
    vl::platform::FailAllocationsAfter(-1);
    EXPECT_EQ(GetSeparationTables(), nullptr);
    const uint8_t rgb[3] = {200, 120, 40};
    uint8_t engine[4];
    ::ConvertRgbPixelsToCmyk(rgb, 3, engine, 4, 1);
    EXPECT_EQ(Bytes(engine, 4), (std::vector<uint8_t>{55, 135, 215, 0}));
    const uint8_t inks[4] = {55, 135, 215, 30};
    uint8_t back[3];
    ConvertCmykPixelToRgb(back, inks);
    // The complement takes the black off as well: 255 - 55 - 30 = 170, 255 - 135 - 30 = 90, 255 -
    // 215 - 30 = 10.
    EXPECT_EQ(Bytes(back, 3), (std::vector<uint8_t>{170, 90, 10}));
}

TEST_F(SeparationTest, FreeingPutsTheComplementBackAndTwiceIsHarmless)
{
    const uint8_t rgb[3] = {200, 120, 40};
    Build(Case("level 2", 2, 100, 0, 0, kStandardInks));
    uint8_t separated[4];
    ::ConvertRgbPixelsToCmyk(rgb, 3, separated, 4, 1);
    // Shows that the tables were in force; otherwise the complement at the end would prove nothing
    // about freeing them.
    EXPECT_NE(Bytes(separated, 4), (std::vector<uint8_t>{55, 135, 215, 0}));
    FreeSeparationTables();
    FreeSeparationTables();
    EXPECT_EQ(GetSeparationTables(), nullptr);
    EXPECT_EQ(GetSeparationSettings(), nullptr);
    uint8_t plain[4];
    ::ConvertRgbPixelsToCmyk(rgb, 3, plain, 4, 1);
    EXPECT_EQ(Bytes(plain, 4), (std::vector<uint8_t>{55, 135, 215, 0}));
}

TEST(SeparationDivision, TruncatesTowardZeroLikeDivision)
{
    std::mt19937 random(11);
    // Powers of two and their neighbours stand beside ordinary divisors, up to 32767, the largest
    // value of 16 bits with a sign.
    for (int32_t d : {1, 2, 3, 7, 100, 9450, 10000, 16383, 16384, 30000, 32767}) {
        TruncatingDivider divider;
        divider.SetDivisor(d);
        std::vector<int32_t> numerators = {0, 1, -1, INT32_MAX, -INT32_MAX, d - 1, d, d + 1, -d + 1, -d, -d - 1};
        // Dividing by 1 to 7 in turn spreads the random numerators over different sizes.
        for (int i = 0; i < 20000; ++i)
            numerators.push_back(static_cast<int32_t>(random()) / (1 + i % 7));
        // A divider that is slightly off fails first next to a multiple of the divisor, so each
        // multiple is taken with both neighbours, and negated too. k runs 1, 3, 9 up to 59,049;
        // times 32767 that is about 1.93 billion, which still fits an int32_t.
        for (int32_t k = 1; k < 100000; k *= 3)
            for (int32_t n : {k * d - 1, k * d, k * d + 1})
                if (n > 0) {
                    numerators.push_back(n);
                    numerators.push_back(-n);
                }
        // C++ division drops the fraction toward zero, as in -7 / 2 = -3, and serves as the
        // measure.
        for (int32_t n : numerators)
            ASSERT_EQ(divider.Divide(n), n / d) << n << " / " << d;
        // 64 times the divisor, for numerators that are not negative.
        HighProductDivider high;
        // The divisor goes up to 64 x 32767 = 2,097,088. Divide takes an unsigned numerator here,
        // so the negative ones are passed over.
        high.SetDivisor(64 * static_cast<uint64_t>(d));
        for (int32_t n : numerators) {
            if (n >= 0) {
                ASSERT_EQ(high.Divide(static_cast<uint32_t>(n)), static_cast<uint32_t>(n / (64 * int64_t{d})))
                    << n << " / 64 x " << d;
            }
        }
    }
}

} // namespace separation_test
