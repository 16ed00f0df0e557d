// The tone curve of the output paths: the identity where the strength is
// 0, the bump's depth at the middle, the shadow lift of the photo kinds,
// inversion, and applying with and without a table.
#include "model/ToneCurveTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ToneCurveTableTest : public ::testing::Test {
protected:
    void TearDown() override { FreeToneCurveTable(); }
};

TEST_F(ToneCurveTableTest, StrengthZeroIsTheIdentityAndInversionItsComplement)
{
    for (const int16_t kind : {2, 8}) {
        ASSERT_EQ(BuildToneCurveTable(0, kind, 0, 0), 0);
        const uint8_t* table = GetToneCurveTable();
        ASSERT_NE(table, nullptr) << "level 0 still builds a table";
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(table[i], i) << kind;
        ASSERT_EQ(BuildToneCurveTable(0, kind, 1, 1), 0);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(GetToneCurveTable()[i], 255 - i) << kind;
    }
}

TEST_F(ToneCurveTableTest, TheBumpDarkensOrLightensTheMiddleByTheKindsStrength)
{
    // Kind 1, level 3: 40 %, 102 levels at the middle.
    ASSERT_EQ(BuildToneCurveTable(3, 1, 0, 1), 0);
    EXPECT_EQ(GetToneCurveTable()[128], 26);
    EXPECT_EQ(GetToneCurveTable()[0], 0);
    EXPECT_EQ(GetToneCurveTable()[255], 255);
    // Kind 8, level 1: 15 %, 38 levels lighter at the middle.
    ASSERT_EQ(BuildToneCurveTable(1, 8, 0, 0), 0);
    EXPECT_EQ(GetToneCurveTable()[128], 166);
    for (int i = 1; i < 255; ++i)
        EXPECT_GE(GetToneCurveTable()[i], i) << i;
    // Photo kinds lift the shadows as well.
    ASSERT_EQ(BuildToneCurveTable(0, 0, 0, 1), 0);
    EXPECT_GT(GetToneCurveTable()[40], 40);
}

TEST_F(ToneCurveTableTest, PhotoKindsLiftTheShadowsBy35PercentLevelFrom96To128)
{
    // The lift adds 89 (35 % of 255) from 96 to 128 and comes back to the
    // identity at 255; the bump of the kind's amount is read at the lifted
    // index. Kind 0 level 0 darkens by 5 %, kind 4 level 3 by 20 %.
    struct Case {
        int16_t kind, level, amount;
    };
    for (const Case c : {Case{0, 0, 5}, Case{4, 3, 20}, Case{6, 1, 10}}) {
        uint8_t bump[256];
        BuildToneBumpTable(bump, c.amount, 1);
        ASSERT_EQ(BuildToneCurveTable(c.level, c.kind, 0, 1), 0);
        const uint8_t* table = GetToneCurveTable();
        for (int i = 96; i <= 128; ++i)
            EXPECT_EQ(table[i], bump[i + 89]) << c.kind << " " << i;
        EXPECT_EQ(table[0], 0) << c.kind;
        EXPECT_EQ(table[255], 255) << c.kind;
        // Shadows come out lighter than the bump alone gives them.
        for (int i = 8; i < 96; ++i)
            EXPECT_GT(table[i], bump[i]) << c.kind << " " << i;
    }
    // Other kinds have no lift.
    uint8_t bump[256];
    BuildToneBumpTable(bump, 15, 0);
    ASSERT_EQ(BuildToneCurveTable(1, 2, 0, 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(GetToneCurveTable(), GetToneCurveTable() + 256), std::vector<uint8_t>(bump, bump + 256));
}

TEST_F(ToneCurveTableTest, ApplyingWithoutATableOrBytesChangesNothing)
{
    std::vector<uint8_t> bytes = {0, 64, 128, 255};
    const std::vector<uint8_t> before = bytes;
    ApplyToneCurveTable(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(bytes, before);
    ASSERT_EQ(BuildToneCurveTable(0, 8, 1, 0), 0);
    ApplyToneCurveTable(bytes.data(), 0);
    EXPECT_EQ(bytes, before);
    ApplyToneCurveTable(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{255, 191, 127, 0}));
    FreeToneCurveTable();
    ApplyToneCurveTable(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{255, 191, 127, 0}));
}

} // namespace
