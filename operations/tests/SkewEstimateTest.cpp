// The tilt measured from edge profiles: the steps an edge is followed in,
// how they are gathered and ranked, when the two edges agree, and the angle
// that sets the edge upright.
#include "operations/adjustments/SkewEstimate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An edge x = base + sign x (y / rowsPerColumn), integer division, over
// `rows` rows.
std::vector<int16_t> SkewSteppedEdge(int rows, int base, int rowsPerColumn, int sign)
{
    std::vector<int16_t> edge(static_cast<size_t>(rows));
    for (int y = 0; y < rows; ++y)
        edge[static_cast<size_t>(y)] = static_cast<int16_t>(base + sign * (y / rowsPerColumn));
    return edge;
}

TEST(SkewEstimateTest, TheSixHundredRowEdgeIsOneStepRecordOfSlopeTwenty)
{
    //   rows   0..59  x 100..98 | rows 60..119  x 97..95 | ... | rows 540..599 x 73..71
    //   nine full steps of (dx 3, dy 60); the last reaches the bottom and is not counted
    const std::vector<int16_t> left = SkewSteppedEdge(600, 100, 20, -1);
    std::vector<SlopeRecord> records;
    EXPECT_DOUBLE_EQ(EstimateEdgeSlope(left.data(), 600, 559, &records), 20.0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].dx, 3);
    EXPECT_EQ(records[0].dy, 60);
    EXPECT_EQ(records[0].weight, 540);
    EXPECT_EQ(records[0].group, 1);

    const std::vector<int16_t> right = SkewSteppedEdge(600, 500, 20, -1);
    const double slope = EstimateSkewSlope(left.data(), right.data(), 600, 559);
    EXPECT_DOUBLE_EQ(slope, 20.0);
    EXPECT_EQ(SkewAngleFromSlope(slope), -29);
    EXPECT_EQ(SkewAngleFromSlope(-slope), 29);
}

TEST(SkewEstimateTest, EdgesThatDisagreeGiveNoSlope)
{
    const std::vector<int16_t> steep = SkewSteppedEdge(600, 100, 20, -1);
    const std::vector<int16_t> shallow = SkewSteppedEdge(600, 500, 10, -1);
    const std::vector<int16_t> opposite = SkewSteppedEdge(600, 300, 20, 1);
    ASSERT_DOUBLE_EQ(EstimateEdgeSlope(shallow.data(), 600, 559), 10.0);
    ASSERT_DOUBLE_EQ(EstimateEdgeSlope(opposite.data(), 600, 559), -20.0);
    // A ratio of 0.5 is below the three quarters the edges must agree by.
    EXPECT_EQ(EstimateSkewSlope(steep.data(), shallow.data(), 600, 559), 0.0);
    EXPECT_EQ(EstimateSkewSlope(steep.data(), opposite.data(), 600, 559), 0.0);
}

TEST(SkewEstimateTest, UprightAndEmptyEdgesGiveNoSlope)
{
    struct Case {
        const char* what;
        std::vector<int16_t> profile;
    };
    const Case cases[] = {
        {"upright", std::vector<int16_t>(200, 40)},
        {"no marked row", std::vector<int16_t>(200, kNoEdge)},
        {"one marked row", [] { std::vector<int16_t> p(200, kNoEdge); p[50] = 7; return p; }()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EstimateEdgeSlope(c.profile.data(), 200, 199), 0.0) << c.what;
}

TEST(SkewEstimateTest, RowsCutOffByTheBorderAreNoStep)
{
    // The edge runs into the left border at row 300 and stays there: the
    // jump to column 0 is no displacement of the edge.
    std::vector<int16_t> left = SkewSteppedEdge(600, 100, 20, -1);
    for (int y = 300; y < 600; ++y)
        left[static_cast<size_t>(y)] = 0;
    std::vector<SlopeRecord> records;
    EXPECT_DOUBLE_EQ(EstimateEdgeSlope(left.data(), 600, 559, &records), 20.0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].weight, 240);
    // The same on the last column of the plane for a right edge.
    std::vector<int16_t> right = SkewSteppedEdge(600, 500, 20, 1);
    for (int y = 300; y < 600; ++y)
        right[static_cast<size_t>(y)] = 559;
    EXPECT_DOUBLE_EQ(EstimateEdgeSlope(right.data(), 600, 559), -20.0);
}

} // namespace
