// The band generators: how many bands each hands out, and a brute-force
// count over every pixel that each one covers the slide exactly once.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "slideshow/SlideTransition.h"

namespace {

struct BandRun {
    std::vector<ShortRect> bands;
    // How often each pixel was covered, row after row.
    std::vector<int> hits;
};

BandRun Play(int32_t id, int width, int height)
{
    BandRun run;
    std::unique_ptr<SlideTransition> t(CreateSlideTransition(id));
    EXPECT_NE(t, nullptr);
    ShortRect band(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
    t->Begin(&band);
    run.hits.assign(static_cast<size_t>(width) * height, 0);
    // A bound well above any real count, so a generator that never ends fails.
    const size_t limit = static_cast<size_t>(width) * height + 16;
    do {
        run.bands.push_back(band);
        for (int y = std::max<int>(band.top, 0); y < std::min<int>(band.bottom, height); ++y)
            for (int x = std::max<int>(band.left, 0); x < std::min<int>(band.right, width); ++x)
                ++run.hits[static_cast<size_t>(y) * width + x];
    } while (run.bands.size() < limit && t->Next(&band));
    EXPECT_LT(run.bands.size(), limit) << "id " << id << " never ends";
    return run;
}

// Pixels covered 0 times inside the whole cells of `cell` and any number of
// times outside them are what the cell-based generators leave.
void ExpectExactlyOnce(const BandRun& run, int width, int height, int cell, int32_t id)
{
    const int coveredWidth = cell > 0 ? width / cell * cell : width;
    const int coveredHeight = cell > 0 ? height / cell * cell : height;
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int expected = x < coveredWidth && y < coveredHeight ? 1 : 0;
            wrong += run.hits[static_cast<size_t>(y) * width + x] != expected ? 1 : 0;
        }
    EXPECT_EQ(wrong, 0) << "id " << id << " on " << width << " x " << height;
}

struct TransitionCase {
    int32_t id;
    int cell; // 0: every pixel; else whole cells of this side only
    size_t bandsOn640;
};

const TransitionCase kCases[] = {
    {1, 0, 60},     {2, 0, 60},     {3, 0, 80},     {4, 0, 80},       {5, 4, 160 * 120},
    {6, 2, 320 * 240}, {7, 0, 240}, {8, 0, 320},    {9, 0, 4 * 40},   {10, 0, 1 + 4 * 40},
    {11, 32, 300},  {12, 32, 300},  {13, 16, 1200},
};

TEST(SlideTransition, EveryIdCoversTheSlideOnceWithTheExpectedBandCount)
{
    for (const TransitionCase& c : kCases) {
        const BandRun run = Play(c.id, 640, 480);
        EXPECT_EQ(run.bands.size(), c.bandsOn640) << "id " << c.id;
        ExpectExactlyOnce(run, 640, 480, c.cell, c.id);
        // Sizes that are not multiples of any cell or step.
        for (const auto& size : {std::pair{512, 384}, std::pair{333, 101}, std::pair{70, 500}}) {
            const BandRun odd = Play(c.id, size.first, size.second);
            ExpectExactlyOnce(odd, size.first, size.second, c.cell, c.id);
        }
    }
}

TEST(SlideTransition, FirstBands)
{
    EXPECT_TRUE(Play(1, 640, 480).bands.front().Equals(ShortRect(0, 0, 640, 8)));
    EXPECT_TRUE(Play(2, 640, 480).bands.front().Equals(ShortRect(0, 472, 640, 480)));
    EXPECT_TRUE(Play(3, 640, 480).bands.front().Equals(ShortRect(632, 0, 640, 480)));
    EXPECT_TRUE(Play(7, 640, 480).bands.front().Equals(ShortRect(0, 0, 640, 2)));
    EXPECT_TRUE(Play(7, 640, 480).bands[1].Equals(ShortRect(0, 32, 640, 34)));
    EXPECT_TRUE(Play(7, 640, 480).bands[15].Equals(ShortRect(0, 2, 640, 4)));
    EXPECT_TRUE(Play(10, 640, 480).bands.front().Equals(ShortRect(316, 237, 324, 243)));
    EXPECT_TRUE(Play(11, 640, 480).bands[1].Equals(ShortRect(64, 0, 96, 32)));
    EXPECT_TRUE(Play(12, 640, 480).bands[1].Equals(ShortRect(0, 64, 32, 96)));
    const BandRun dissolve = Play(13, 640, 480);
    EXPECT_TRUE(dissolve.bands.front().Equals(ShortRect(0, 0, 16, 16)));
    // Register 1 is cell (0, 1); its successor 0x500 jumps to row 20.
    EXPECT_TRUE(dissolve.bands[1].Equals(ShortRect(16, 0, 32, 16)));
    EXPECT_TRUE(dissolve.bands[2].Equals(ShortRect(0, 320, 16, 336)));
}

TEST(SlideTransition, UnknownIdsWipeDown)
{
    const BandRun down = Play(1, 640, 480);
    for (int32_t id : {0, -1, 14, 1000}) {
        const BandRun run = Play(id, 640, 480);
        ASSERT_EQ(run.bands.size(), down.bands.size()) << id;
        for (size_t i = 0; i < run.bands.size(); ++i)
            EXPECT_TRUE(run.bands[i].Equals(down.bands[i])) << id << " band " << i;
    }
}

TEST(SlideTransition, BoxesRunRingByRing)
{
    // In: 512 x 384 loses 16 x 12 a round, so 32 rounds of four sides.
    const BandRun in = Play(9, 512, 384);
    EXPECT_EQ(in.bands.size(), 32u * 4);
    EXPECT_TRUE(in.bands.front().Equals(ShortRect(0, 0, 512, 6)));
    EXPECT_TRUE(in.bands[1].Equals(ShortRect(504, 6, 512, 378)));
    // Out: the last ring reaches the whole slide.
    const BandRun out = Play(10, 512, 384);
    EXPECT_EQ(out.bands.size(), 1u + 32 * 4);
    const ShortRect last = out.bands.back();
    EXPECT_EQ(last.left, 0);
    EXPECT_EQ(last.top, 0);
    EXPECT_EQ(last.bottom, 384);
}

TEST(SlideTransition, DissolveWithoutAUsableCellEnds)
{
    // One cell each way, and grids of no whole cell: the register never lands
    // on a usable cell, so only the top-left band comes out.
    for (const auto& size : {std::pair{16, 16}, std::pair{31, 31}, std::pair{8, 8}, std::pair{16, 40}}) {
        const BandRun run = Play(13, size.first, size.second);
        if (size.second == 40)
            EXPECT_EQ(run.bands.size(), 2u);
        else
            EXPECT_EQ(run.bands.size(), 1u) << size.first;
    }
}

} // namespace
