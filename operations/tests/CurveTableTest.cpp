// The curve table: the two straight and bowed cases worked by hand, knots
// next to each other, and random knots and controls that must fill every
// entry between the knots without touching the knots or anything outside.
#include "operations/adjustments/CurveTable.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace {

using CurveTableBytes = std::array<uint8_t, 256>;

CurveTableBytes CurveTableWithEnds(uint8_t first, uint8_t last)
{
    CurveTableBytes table{};
    table[0] = first;
    table[255] = last;
    return table;
}

} // namespace

TEST(CurveTable, MiddleControlOnTheDiagonalGivesTheIdentity)
{
    CurveTableBytes table = CurveTableWithEnds(0, 255);
    EXPECT_EQ(SetCurveTable(table.data()), table.data());
    SubdivideCurveSegment(0, 128, 128, 255);
    for (int x = 0; x < 256; ++x)
        EXPECT_EQ(table[x], x) << x;
}

TEST(CurveTable, ControlInTheCornerBowsTheCurveAboveTheDiagonal)
{
    CurveTableBytes table = CurveTableWithEnds(0, 255);
    SetCurveTable(table.data());
    SubdivideCurveSegment(0, 0, 255, 255);
    EXPECT_EQ(table[63], 191);
    EXPECT_EQ(table[127], 232);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[255], 255);
    for (int x = 1; x < 255; ++x) {
        EXPECT_GE(table[x], x) << x;
        EXPECT_GE(table[x], table[x - 1]) << x; // still rising
    }
}

TEST(CurveTable, KnotsNextToEachOtherChangeNothing)
{
    CurveTableBytes table;
    for (int x = 0; x < 256; ++x)
        table[x] = static_cast<uint8_t>(x * 7);
    const CurveTableBytes before = table;
    SetCurveTable(table.data());
    SubdivideCurveSegment(40, 40, 200, 41);
    SubdivideCurveSegment(41, 0, 0, 41);
    SubdivideCurveSegment(90, 10, 10, 80); // ends the wrong way round
    EXPECT_EQ(table, before);
}

TEST(CurveTable, RandomSegmentsFillEveryEntryBetweenTheKnotsOnly)
{
    std::mt19937 random(57);
    for (int round = 0; round < 2000; ++round) {
        uint8_t x0 = static_cast<uint8_t>(random()), x1 = static_cast<uint8_t>(random());
        if (x0 > x1)
            std::swap(x0, x1);
        // Controls anywhere, the ends included; every fourth round outside
        // the segment as well.
        const bool outside = round % 4 == 0;
        const uint8_t xc = outside ? static_cast<uint8_t>(random())
                                   : static_cast<uint8_t>(x0 + random() % (x1 - x0 + 1u));
        const uint8_t yc = static_cast<uint8_t>(random());
        // A sentinel pattern no curve writes by chance in every entry: the
        // table is filled twice with two different sentinels.
        for (uint8_t sentinel : {uint8_t{0x5A}, uint8_t{0xA5}}) {
            CurveTableBytes table;
            table.fill(sentinel);
            const uint8_t y0 = static_cast<uint8_t>(random()), y1 = static_cast<uint8_t>(random());
            table[x0] = y0;
            table[x1] = y1;
            SetCurveTable(table.data());
            SubdivideCurveSegment(x0, xc, yc, x1);
            ASSERT_EQ(table[x0], x0 == x1 ? y1 : y0) << round;
            ASSERT_EQ(table[x1], y1) << round;
            for (int x = 0; x < 256; ++x) {
                if (x < x0 || x > x1) {
                    ASSERT_EQ(table[x], sentinel) << "outside the segment, round " << round << " x " << x;
                }
                const int low = std::min({y0, y1, yc}), high = std::max({y0, y1, yc});
                if (x > x0 && x < x1) {
                    ASSERT_TRUE(table[x] >= low && table[x] <= high) << round << " x " << x;
                }
            }
        }
    }
}

TEST(CurveTable, RandomSegmentsLeaveNoEntryUnwritten)
{
    // Filled once from 0x00 and once from 0xFF: an entry the curve never
    // wrote keeps different values in the two runs.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        uint8_t x0 = static_cast<uint8_t>(random()), x1 = static_cast<uint8_t>(random());
        if (x0 > x1)
            std::swap(x0, x1);
        const uint8_t xc = static_cast<uint8_t>(x0 + random() % (x1 - x0 + 1u));
        const uint8_t yc = static_cast<uint8_t>(random());
        const uint8_t y0 = static_cast<uint8_t>(random()), y1 = static_cast<uint8_t>(random());
        CurveTableBytes a, b;
        a.fill(0x00);
        b.fill(0xFF);
        for (CurveTableBytes* table : {&a, &b}) {
            (*table)[x0] = y0;
            (*table)[x1] = y1;
            SetCurveTable(table->data());
            SubdivideCurveSegment(x0, xc, yc, x1);
        }
        for (int x = x0 + 1; x < x1; ++x)
            ASSERT_EQ(a[x], b[x]) << "entry " << x << " unwritten, round " << round;
    }
}
