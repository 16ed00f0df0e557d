// The slide-show window in the real program on a private X display: a show
// file given on the command line opens in its window with one cell per
// slide, a slide dragged onto another's cell moves there, Ctrl+Z puts it
// back and Ctrl+Y again, Ctrl+C / Ctrl+V add a copy, Slides > New Slide Show, and Ctrl+S writes the
// new order into the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/tests/ProgramDriver.h"
#include "platform/testsupport/TempFolder.h"
#include "slideshow/tests/SlideShowFileSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr long kShowColours[3] = {0xD03020, 0x20B040, 0x3050E0};

std::vector<uint8_t> SolidRows(int w, int h, long colour)
{
    std::vector<uint8_t> bits(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < bits.size(); i += 3) {
        bits[i] = static_cast<uint8_t>(colour >> 16);
        bits[i + 1] = static_cast<uint8_t>(colour >> 8);
        bits[i + 2] = static_cast<uint8_t>(colour);
    }
    return bits;
}

bool SameColour(long a, long b)
{
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 6)
            return false;
    return true;
}

// The thumbnails on the screen, left to right: the colour index of each
// 96 x 72 block found on the row of the first one (-1 when none is there).
struct ThumbRow {
    vl::test::ScreenPoint first;
    std::vector<int> order;
};

ThumbRow FindThumbnails(const vl::test::ScreenImage& screen)
{
    ThumbRow row;
    // The top-left pixel of a block: its colour with another left and above.
    for (int y = 1; y + 72 <= screen.height && row.first.x < 0; ++y)
        for (int x = 1; x + 96 <= screen.width; ++x) {
            const long c = screen.At(x, y);
            int index = -1;
            for (int i = 0; i < 3; ++i)
                if (SameColour(c, kShowColours[i]))
                    index = i;
            if (index < 0 || SameColour(screen.At(x - 1, y), c) || SameColour(screen.At(x, y - 1), c))
                continue;
            if (!SameColour(screen.At(x + 95, y + 71), c) || !SameColour(screen.At(x + 48, y + 36), c))
                continue;
            row.first = {x, y};
            break;
        }
    if (row.first.x < 0)
        return row;
    // Cells follow every 132 pixels.
    for (int x = row.first.x; x + 96 <= screen.width; x += 132) {
        const long c = screen.At(x + 48, row.first.y + 36);
        int index = -1;
        for (int i = 0; i < 3; ++i)
            if (SameColour(c, kShowColours[i]))
                index = i;
        if (index < 0)
            break;
        row.order.push_back(index);
    }
    return row;
}

ThumbRow WaitForOrder(vl::test::ProgramDriver& program, const std::vector<int>& wanted)
{
    ThumbRow row;
    for (int i = 0; i < 100; ++i, usleep(100000)) {
        row = FindThumbnails(program.Screenshot());
        if (row.order == wanted)
            break;
    }
    return row;
}

// The first thumbnail pixel of each stored slide, in table order.
std::vector<long> StoredOrder(const fs::path& path)
{
    const std::vector<uint8_t> b = shw_test::ReadAll(path.string());
    std::vector<long> colours;
    if (b.size() < 26)
        return colours;
    const int count = b[8] | b[9] << 8;
    for (int i = 0; i < count; ++i) {
        const size_t e = 26 + static_cast<size_t>(i) * 92;
        if (e + 92 > b.size())
            break;
        const uint32_t offset = shw_test::Get32(b, e + 12);
        if (offset + 3 > b.size())
            break;
        colours.push_back(static_cast<long>(b[offset]) << 16 | b[offset + 1] << 8 | b[offset + 2]);
    }
    return colours;
}

TEST(SlideShowWindowProgram, AShowOpensInItsGridAndMovesUndoesPastesAndSaves)
{
    if (!vl::test::ProgramDriver::Usable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
    vl::test::TempFolder temp("vlslidewindow.");
    ASSERT_TRUE(temp.Made());
    const fs::path root = temp.Path("");
    const fs::path show = root / "trip.shw";
    std::vector<shw_test::LayoutSlide> slides(3);
    for (int i = 0; i < 3; ++i) {
        slides[i].thumbnail = SolidRows(96, 72, kShowColours[i]);
        slides[i].picture = SolidRows(512, 384, kShowColours[i]);
    }
    shw_test::WriteAll(show.string(), shw_test::WriteLayout(512, 384, 96, 72, slides));

    vl::test::ProgramDriver program(1024, 768);
    ASSERT_TRUE(program.Start(root / "home", {show.string()})) << program.Errors();
    ThumbRow row = WaitForOrder(program, {0, 1, 2});
    ASSERT_EQ(row.order, (std::vector<int>{0, 1, 2})) << program.Errors();

    // Slide 1 dragged onto slide 3's cell goes in front of slide 3.
    const vl::test::ScreenPoint one{row.first.x + 40, row.first.y + 30};
    const vl::test::ScreenPoint three{row.first.x + 2 * 132 + 40, row.first.y + 30};
    ASSERT_TRUE(program.Drag(one, three, 10));
    row = WaitForOrder(program, {1, 0, 2});
    EXPECT_EQ(row.order, (std::vector<int>{1, 0, 2}));
    // The moved slide is selected: its frame 3 pixels outside the cell
    // (13 left of and 25 above the thumbnail) is red.
    const vl::test::ScreenImage moved = program.Screenshot();
    EXPECT_TRUE(SameColour(moved.At(row.first.x + 132 - 13 - 3, row.first.y - 25 + 40), 0xFF0000));
    EXPECT_TRUE(SameColour(moved.At(row.first.x - 13 - 3, row.first.y - 25 + 40), 0xC0C0C0));

    ASSERT_TRUE(program.Keys({"ctrl+z"}));
    EXPECT_EQ(WaitForOrder(program, {0, 1, 2}).order, (std::vector<int>{0, 1, 2}));
    ASSERT_TRUE(program.Keys({"ctrl+y"}));
    EXPECT_EQ(WaitForOrder(program, {1, 0, 2}).order, (std::vector<int>{1, 0, 2}));

    // Copy the selected slide (now slide 2) and paste it in front of itself.
    ASSERT_TRUE(program.Click({row.first.x + 132 + 40, row.first.y + 30}));
    ASSERT_TRUE(program.Keys({"ctrl+c"}));
    usleep(300000);
    ASSERT_TRUE(program.Keys({"ctrl+v"}));
    // The window keeps three columns: the fourth slide is on the next row.
    EXPECT_EQ(WaitForOrder(program, {1, 0, 0}).order, (std::vector<int>{1, 0, 0}));

    ASSERT_TRUE(program.Save());
    std::vector<long> stored;
    for (int i = 0; i < 100; ++i, usleep(100000)) {
        stored = StoredOrder(show);
        if (stored.size() == 4)
            break;
    }
    EXPECT_EQ(stored, (std::vector<long>{kShowColours[1], kShowColours[0], kShowColours[0], kShowColours[2]}));
    EXPECT_FALSE(fs::exists(root / "~shw$shw.~_$"));
    EXPECT_EQ(program.Quit(), 0) << program.Errors();
}

} // namespace

namespace {

// How many thumbnail-sized blocks of the colour the screen shows.
int CountBlocks(const vl::test::ScreenImage& screen, long colour)
{
    int blocks = 0;
    for (int y = 1; y + 72 <= screen.height; ++y)
        for (int x = 1; x + 96 <= screen.width; ++x) {
            const long c = screen.At(x, y);
            if (!SameColour(c, colour) || SameColour(screen.At(x - 1, y), c) || SameColour(screen.At(x, y - 1), c))
                continue;
            if (SameColour(screen.At(x + 95, y + 71), c) && SameColour(screen.At(x + 48, y + 36), c))
                ++blocks;
        }
    return blocks;
}

} // namespace

TEST(SlideShowWindowProgram, ANewShowTakesAPastedSlideAndIsSavedAs)
{
    if (!vl::test::ProgramDriver::Usable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
    vl::test::TempFolder temp("vlslidenew.");
    ASSERT_TRUE(temp.Made());
    const fs::path root = temp.Path("");
    const fs::path show = root / "trip.shw";
    std::vector<shw_test::LayoutSlide> slides(3);
    for (int i = 0; i < 3; ++i) {
        slides[i].thumbnail = SolidRows(96, 72, kShowColours[i]);
        slides[i].picture = SolidRows(512, 384, kShowColours[i]);
    }
    shw_test::WriteAll(show.string(), shw_test::WriteLayout(512, 384, 96, 72, slides));

    vl::test::ProgramDriver program(1024, 768);
    ASSERT_TRUE(program.Start(root / "home", {show.string()})) << program.Errors();
    ThumbRow row = WaitForOrder(program, {0, 1, 2});
    ASSERT_EQ(row.order, (std::vector<int>{0, 1, 2})) << program.Errors();

    // Slide 1 copied, File > New Slide Show, pasted into the new show.
    ASSERT_TRUE(program.Click({row.first.x + 40, row.first.y + 30}));
    ASSERT_TRUE(program.Keys({"ctrl+c"}));
    usleep(300000);
    ASSERT_TRUE(program.Keys({"alt+s", "n", "Return"}));
    usleep(1500000);
    ASSERT_TRUE(program.Keys({"ctrl+v"}));
    // The new window may cover the first show: its pasted slide is seen.
    int blocks = 0;
    for (int i = 0; i < 50 && blocks < 1; ++i, usleep(100000))
        blocks = CountBlocks(program.Screenshot(), kShowColours[0]);
    EXPECT_GE(blocks, 1);
    usleep(500000);

    // File > Save As names the new show.
    ASSERT_TRUE(program.Keys({"alt+f", "a"}));
    usleep(1500000);
    const fs::path saved = root / "fresh.shw";
    ASSERT_EQ(program.Display().Run({"xdotool", "type", "--delay", "30", saved.string()}).status, 0);
    ASSERT_TRUE(program.Keys({"Return"}));
    std::vector<long> stored;
    for (int i = 0; i < 100 && stored.size() != 1; ++i, usleep(100000))
        stored = StoredOrder(saved);
    EXPECT_EQ(stored, (std::vector<long>{kShowColours[0]}));
    EXPECT_EQ(StoredOrder(show).size(), 3u) << "the opened show is unchanged";
    EXPECT_EQ(program.Quit(), 0) << program.Errors();
}
