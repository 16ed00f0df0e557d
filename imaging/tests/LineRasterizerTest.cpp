// Line drawers through plot and probe routines: pixel lists, shading and the
// clipping of the stock target routines.
#include <map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/raster/LineRasterizer.h"

namespace {

struct Plotted {
    int x;
    int y;
    int value;
    bool operator==(const Plotted&) const = default;
};

std::vector<Plotted> gPlotted;
uint8_t gProbeAnswer = 0;

int Record(int x, int y, uint8_t value)
{
    gPlotted.push_back({x, y, value});
    return 0;
}

uint8_t AnswerProbe(int, int)
{
    return gProbeAnswer;
}

std::vector<std::pair<int, int>> Positions()
{
    std::vector<std::pair<int, int>> out;
    for (const Plotted& p : gPlotted)
        out.emplace_back(p.x, p.y);
    return out;
}

class LineRasterizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gPlotted.clear();
        gProbeAnswer = 0;
        SetLinePlotters(Record, AnswerProbe, 200);
    }
    void TearDown() override
    {
        SetLinePlotters(nullptr, nullptr, 0);
        SetLinePlotTarget(nullptr);
    }
};

const std::vector<std::pair<int, int>> kShallowLine = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2},
                                                       {6, 2}, {7, 2}, {8, 2}, {9, 3}, {10, 3}};

TEST_F(LineRasterizerTest, BresenhamListingOfAShallowLine)
{
    DrawLineWithCallback(0, 0, 10, 3);
    EXPECT_EQ(kShallowLine, Positions());
    for (const Plotted& p : gPlotted)
        EXPECT_EQ(200, p.value);

    // Every mode of the shaded drawer walks the same pixels.
    for (auto [shade, edge] : {std::pair {0, 0}, {1, 0}, {1, 1}}) {
        gPlotted.clear();
        DrawAntialiasedLine(0, 0, 10, 3, shade, edge);
        EXPECT_EQ(kShallowLine, Positions()) << "shade " << shade << " edge " << edge;
    }
    // Drawn backwards, the shaded drawer turns the line round.
    gPlotted.clear();
    DrawAntialiasedLine(10, 3, 0, 0, 1, 1);
    EXPECT_EQ(kShallowLine, Positions());
}

TEST_F(LineRasterizerTest, BresenhamWalksFromTheFirstPointInEveryDirection)
{
    struct Case {
        int x0, y0, x1, y1;
    };
    for (Case c : {Case {0, 0, -7, 2}, {3, 3, 1, -9}, {-4, 6, 5, 6}, {2, -3, 2, 4}, {0, 0, 6, -6}}) {
        gPlotted.clear();
        DrawLineWithCallback(c.x0, c.y0, c.x1, c.y1);
        ASSERT_FALSE(gPlotted.empty());
        EXPECT_EQ(c.x0, gPlotted.front().x);
        EXPECT_EQ(c.y0, gPlotted.front().y);
        EXPECT_EQ(c.x1, gPlotted.back().x);
        EXPECT_EQ(c.y1, gPlotted.back().y);
        EXPECT_EQ(size_t(std::max(std::abs(c.x1 - c.x0), std::abs(c.y1 - c.y0)) + 1), gPlotted.size());
        for (size_t i = 1; i < gPlotted.size(); ++i) {
            EXPECT_LE(std::abs(gPlotted[i].x - gPlotted[i - 1].x), 1);
            EXPECT_LE(std::abs(gPlotted[i].y - gPlotted[i - 1].y), 1);
        }
    }
}

TEST_F(LineRasterizerTest, SinglePointsDiagonalsAndAxisLines)
{
    DrawLineWithCallback(4, 5, 4, 5);
    DrawAntialiasedLine(4, 5, 4, 5, 1, 1);
    EXPECT_EQ((std::vector<Plotted> {{4, 5, 200}, {4, 5, 200}}), gPlotted);

    // A 45 degree line is the diagonal in both drawers; on the ideal line
    // the soft line gives 127.
    gPlotted.clear();
    DrawLineWithCallback(0, 0, 4, 4);
    EXPECT_EQ((std::vector<std::pair<int, int>> {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}), Positions());
    gPlotted.clear();
    DrawAntialiasedLine(4, 4, 0, 0, 1, 0);
    EXPECT_EQ((std::vector<std::pair<int, int>> {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}), Positions());
    for (const Plotted& p : gPlotted)
        EXPECT_EQ(127, p.value);

    // Horizontal and vertical lines ignore both flags.
    gPlotted.clear();
    DrawAntialiasedLine(3, 1, 0, 1, 1, 1);
    DrawAntialiasedLine(2, 2, 2, 4, 1, 0);
    EXPECT_EQ((std::vector<Plotted> {{0, 1, 200}, {1, 1, 200}, {2, 1, 200}, {3, 1, 200}, {2, 2, 200}, {2, 3, 200},
                                     {2, 4, 200}}),
              gPlotted);
}

TEST_F(LineRasterizerTest, SoftLineFadesWithTheDistance)
{
    DrawAntialiasedLine(0, 0, 10, 3, 1, 0);
    ASSERT_EQ(11u, gPlotted.size());
    // The ends lie on the ideal line; (1, 0) lies 0.3 below the ideal line
    // measured along y, 0.287 pixel across it: index 9.
    EXPECT_EQ(127, gPlotted[0].value);
    EXPECT_EQ(127, gPlotted[10].value);
    EXPECT_EQ(LineFalloffShade(9), gPlotted[1].value);
    for (const Plotted& p : gPlotted)
        EXPECT_LE(p.value, 127);
}

TEST_F(LineRasterizerTest, BoundarySmoothingUsesTheSideThatIsSet)
{
    // Everything set: every pixel takes the inside shade, 128 on the line.
    gProbeAnswer = 1;
    DrawAntialiasedLine(0, 0, 10, 3, 1, 1);
    ASSERT_EQ(11u, gPlotted.size());
    EXPECT_EQ(128, gPlotted[0].value);
    EXPECT_EQ(128, gPlotted[10].value);
    EXPECT_EQ(LineInsideShade(9), gPlotted[1].value);
    EXPECT_EQ(255, LineInsideShade(31));

    // Nothing set: the soft line.
    std::vector<Plotted> smoothed;
    gProbeAnswer = 0;
    gPlotted.clear();
    DrawAntialiasedLine(0, 0, 10, 3, 1, 1);
    smoothed = gPlotted;
    gPlotted.clear();
    DrawAntialiasedLine(0, 0, 10, 3, 1, 0);
    EXPECT_EQ(gPlotted, smoothed);
}

TEST_F(LineRasterizerTest, DiagonalOnTheBoundaryOfASetRegion)
{
    // A 20 x 20 mask; the diagonal from (0, 0) to (10, 10) is drawn with the
    // region below it set (y > x), then with the region above it set.
    for (bool below : {true, false}) {
        std::vector<uint8_t> mask(20 * 20, 0);
        std::vector<uint8_t*> rows(20);
        for (int y = 0; y < 20; ++y) {
            rows[y] = &mask[y * 20];
            for (int x = 0; x < 20; ++x)
                if (below ? y > x : y < x)
                    rows[y][x] = 255;
        }
        LinePlotTarget target {rows.data(), 20, 20};
        SetLinePlotTarget(&target);
        SetLinePlotters(PlotIntoLineTarget, ProbeLineTarget, 1);
        DrawAntialiasedLine(0, 0, 10, 10, 1, 1);
        for (int i = 0; i <= 10; ++i) {
            // The first pixel's outer neighbour lies outside the mask and
            // reads as empty.
            int expected = below && i > 0 ? 128 : 127;
            EXPECT_EQ(expected, rows[i][i]) << "pixel " << i << (below ? " below" : " above");
        }
    }
}

TEST_F(LineRasterizerTest, StockRoutinesClipToTheirTarget)
{
    // A 6 x 4 target reached through row pointers; every row is its own
    // allocation, so a write or read outside it shows under the sanitizer.
    std::vector<std::vector<uint8_t>> storage(4, std::vector<uint8_t>(6, 0));
    std::vector<uint8_t*> rows;
    for (auto& row : storage)
        rows.push_back(row.data());
    LinePlotTarget target {rows.data(), 6, 4};
    SetLinePlotTarget(&target);
    SetLinePlotters(PlotIntoLineTarget, ProbeLineTarget, 9);

    DrawLineWithCallback(-20, -3, 30, 7);
    DrawAntialiasedLine(-32768, 2, 32767, 2, 0, 0);
    DrawAntialiasedLine(-5, 9, 12, -8, 1, 1);
    DrawAntialiasedLine(7, -1, -2, 5, 1, 0);
    EXPECT_EQ(0, ProbeLineTarget(-1, 0));
    EXPECT_EQ(0, ProbeLineTarget(6, 0));
    EXPECT_EQ(0, ProbeLineTarget(0, 4));
    EXPECT_EQ(0, PlotIntoLineTarget(6, 3, 1));
    EXPECT_EQ(9, storage[2][0]); // the long horizontal line reached row 2
    EXPECT_EQ(9, storage[2][5]);

    // Without a target nothing is written and everything reads empty.
    SetLinePlotTarget(nullptr);
    EXPECT_EQ(0, PlotIntoLineTarget(0, 0, 1));
    EXPECT_EQ(0, ProbeLineTarget(0, 0));
}

} // namespace
