// Photo pages in the real program on a private X display: File > New Photo
// Page opens the template library, its blank page button the page options,
// and OK a page window with its strip; a rectangle frame is drawn with the
// mouse, a picture dragged from its window's strip shows in the frame, Save
// As writes the page file, the file opened again shows the same page, and
// File > Print puts one page into a private print server's queue.
//
// VL_PHOTOPAGE_SHOT=<prefix> keeps screenshots of the steps as <prefix>-*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/tests/ProgramDriver.h"
#include "platform/testsupport/CupsServer.h"
#include "platform/testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

bool Near(long a, long b, int tolerance = 8)
{
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

struct Block {
    vl::test::ScreenPoint topLeft;
    int width = 0;
    int height = 0;
};

// The largest white rectangle's top-left corner and size, found from the
// first row holding a white run of at least 150 pixels.
Block FindPage(const vl::test::ScreenImage& screen)
{
    Block page;
    for (int y = 0; y < screen.height && page.width == 0; ++y) {
        int run = 0;
        for (int x = 0; x < screen.width; ++x) {
            run = Near(screen.At(x, y), 0xFFFFFF, 2) ? run + 1 : 0;
            if (run == 150) {
                int left = x - 149;
                int right = x;
                while (right + 1 < screen.width && Near(screen.At(right + 1, y), 0xFFFFFF, 2))
                    ++right;
                int bottom = y;
                while (bottom + 1 < screen.height && Near(screen.At(left + 5, bottom + 1), 0xFFFFFF, 2))
                    ++bottom;
                if (bottom - y < 100)
                    break;
                page.topLeft = {left, y};
                page.width = right - left + 1;
                page.height = bottom - y + 1;
                break;
            }
        }
    }
    return page;
}

Block WaitForPage(vl::test::ProgramDriver& program)
{
    Block page;
    for (int i = 0; i < 40 && page.width == 0; ++i, usleep(250000))
        page = FindPage(program.Screenshot());
    return page;
}

// The dark pixels of the page, relative to its corner.
std::vector<std::pair<int, int>> DarkPixels(const vl::test::ScreenImage& screen, const Block& page)
{
    std::vector<std::pair<int, int>> dark;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const long c = screen.At(page.topLeft.x + x, page.topLeft.y + y);
            if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 300)
                dark.emplace_back(x, y);
        }
    return dark;
}

TEST(PhotoPageProgram, ANewBlankPageTakesAFrameIsSavedAndOpensAgain)
{
    if (!vl::test::ProgramDriver::Usable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
    vl::test::TempFolder temp("vlphotopage.");
    ASSERT_TRUE(temp.Made());
    const fs::path root = temp.Path("");
    const fs::path saved = root / "card.alb";
    // A private print server with one queue, the default.
    vl::test::CupsServer cups;
    const bool printing = cups.Running() && cups.AddQueue({"office", true});

    std::vector<std::pair<int, int>> drawn;
    {
        vl::test::ProgramDriver program(1280, 1024);
        const fs::path picture = root / "red.bmp";
        if (program.Display()
                .Run({"convert", "-size", "200x150", "xc:rgb(200,30,40)", "-type", "TrueColor", "BMP3:" + picture.string()})
                .status != 0)
            GTEST_SKIP() << "ImageMagick's convert is missing";
        ASSERT_TRUE(program.Start(root / "home", {picture.string()})) << program.Errors();
        ASSERT_TRUE(program.FindPanel()) << program.Errors();
        // The splash picture goes first.
        sleep(7);
        // File > New Photo Page: the library with the blank layouts made
        // at the first start; the first template is framed in red.
        ASSERT_TRUE(program.Keys({"alt+f"}));
        usleep(700000);
        ASSERT_TRUE(program.Keys({"h"}));
        vl::test::ScreenPoint red;
        for (int i = 0; i < 30 && red.x < 0; ++i, usleep(300000))
            red = program.FindColour(0xFF0000);
        if (red.x < 0 && std::getenv("VL_PHOTOPAGE_SHOT") != nullptr)
            std::system(("import -display " + program.Display().Display() + " -window root " +
                         std::string(std::getenv("VL_PHOTOPAGE_SHOT")) + "-library.png").c_str());
        ASSERT_GE(red.x, 0) << program.Errors();
        EXPECT_TRUE(fs::exists(root / "home" / "data" / "TEMPLATE" / "Blank" / "Single page.SST"));
        // The blank page, then the page options' OK.
        ASSERT_TRUE(program.Keys({"alt+b"}));
        usleep(800000);
        ASSERT_TRUE(program.Keys({"Return"}));
        // Window > Tile: the picture's window above the page's.
        usleep(800000);
        ASSERT_TRUE(program.Keys({"alt+w"}));
        usleep(500000);
        ASSERT_TRUE(program.Keys({"t"}));
        usleep(1000000);
        const Block page = WaitForPage(program);
        ASSERT_GT(page.width, 0) << program.Errors();
        // The strip: the dark backdrop above the view, within 40 pixels of
        // the window's client top.
        const vl::test::ScreenImage shown = program.Screenshot();
        bool stripSeen = false;
        for (int y = 0; y < page.topLeft.y && !stripSeen; ++y)
            stripSeen = Near(shown.At(page.topLeft.x + page.width / 2, y), 0x222A37, 6);
        EXPECT_TRUE(stripSeen);

        // Page > Rectangle Frame, dragged on the page.
        ASSERT_TRUE(program.Keys({"alt+a"}));
        usleep(500000);
        ASSERT_TRUE(program.Keys({"r"}));
        usleep(300000);
        const vl::test::ScreenPoint from{page.topLeft.x + page.width / 5, page.topLeft.y + page.height / 5};
        const vl::test::ScreenPoint to{page.topLeft.x + page.width / 2, page.topLeft.y + page.height / 2};
        ASSERT_TRUE(program.Drag(from, to, 10));
        usleep(800000);
        // The picture dragged from its window's strip into the frame: the
        // strip lies just below the picture window's caption, above the
        // picture.
        const vl::test::ScreenPoint picturePoint = program.FindColour(0xC81E28);
        ASSERT_GE(picturePoint.x, 0);
        const vl::test::ScreenImage before = program.Screenshot();
        // The caption: five rows of its colour one above the other.
        int caption = picturePoint.y - 10;
        for (int rows = 0; caption > 0 && rows < 5; --caption) {
            const long c = before.At(picturePoint.x + 20, caption);
            rows = Near(c, 0x808080, 4) || Near(c, 0x000080, 4) ? rows + 1 : 0;
        }
        ASSERT_GT(caption, 0);
        const vl::test::ScreenPoint strip{picturePoint.x + 20, caption + 5 + 14};
        const vl::test::ScreenPoint inFrame{(from.x + to.x) / 2, (from.y + to.y) / 2};
        ASSERT_TRUE(program.Drag(strip, inFrame, 12));
        bool inTheFrame = false;
        for (int i = 0; i < 40 && !inTheFrame; ++i, usleep(250000))
            inTheFrame = Near(program.Screenshot().At(inFrame.x + 10, inFrame.y + 10), 0xC81E28, 10);
        if (!inTheFrame && std::getenv("VL_PHOTOPAGE_SHOT") != nullptr)
            std::system(("import -display " + program.Display().Display() + " -window root " + std::string(std::getenv("VL_PHOTOPAGE_SHOT")) + "-drop.png").c_str());
        EXPECT_TRUE(inTheFrame) << "the picture does not show in the frame " << strip.x << "," << strip.y << " "
                                << inFrame.x << "," << inFrame.y;
        // The page window active again: a press on its grey beside the page.
        ASSERT_TRUE(program.Click({page.topLeft.x - 15, page.topLeft.y + 10}));
        usleep(500000);
        // Click beside the frame so that no handles show.
        ASSERT_TRUE(program.Keys({"alt+a"}));
        usleep(500000);
        ASSERT_TRUE(program.Keys({"s"}));
        usleep(300000);
        ASSERT_TRUE(program.Click({page.topLeft.x + page.width - 10, page.topLeft.y + page.height - 10}));
        usleep(800000);
        const vl::test::ScreenImage framed = program.Screenshot();
        drawn = DarkPixels(framed, page);
        if (std::getenv("VL_PHOTOPAGE_SHOT") != nullptr)
            std::system(("import -display " + program.Display().Display() + " -window root " + std::string(std::getenv("VL_PHOTOPAGE_SHOT")) + "-framed.png").c_str());
        EXPECT_GT(drawn.size(), 200u) << "no frame outline on the page";

        // Save As: the page file.
        if (std::getenv("VL_PHOTOPAGE_SHOT") != nullptr)
            std::system(("import -display " + program.Display().Display() + " -window root " + std::string(std::getenv("VL_PHOTOPAGE_SHOT")) + "-presave.png").c_str());
        ASSERT_TRUE(program.Save());
        usleep(1500000);
        ASSERT_TRUE(program.Keys({"ctrl+a"}));
        ASSERT_TRUE(program.Type(saved.string()));
        ASSERT_TRUE(program.Keys({"Return"}));
        for (int i = 0; i < 100 && !fs::exists(saved); ++i)
            usleep(100000);
        if (!fs::exists(saved) && std::getenv("VL_PHOTOPAGE_SHOT") != nullptr)
            std::system(("import -display " + program.Display().Display() + " -window root " + std::string(std::getenv("VL_PHOTOPAGE_SHOT")) + "-save.png").c_str());
        ASSERT_TRUE(fs::exists(saved)) << program.Errors();
        std::ifstream file(saved, std::ios::binary);
        char tag[9] = {};
        file.read(tag, 9);
        EXPECT_EQ(std::string(tag, 9), ".ITMPLATE");
        EXPECT_EQ(program.Quit(), 0) << program.Errors();
    }

    // Opened again: the same page with the same frame.
    vl::test::ProgramDriver again(1280, 1024);
    ASSERT_TRUE(again.Start(root / "home", {saved.string()})) << again.Errors();
    sleep(7);
    const Block page = WaitForPage(again);
    if (page.width == 0 && std::getenv("VL_PHOTOPAGE_SHOT") != nullptr)
        std::system(("import -display " + again.Display().Display() + " -window root " + std::string(std::getenv("VL_PHOTOPAGE_SHOT")) + "-reopen-fail.png").c_str());
    ASSERT_GT(page.width, 0) << again.Errors();
    const std::vector<std::pair<int, int>> reopened = DarkPixels(again.Screenshot(), page);
    if (std::getenv("VL_PHOTOPAGE_SHOT") != nullptr)
        std::system(("import -display " + again.Display().Display() + " -window root " + std::string(std::getenv("VL_PHOTOPAGE_SHOT")) + "-reopened.png").c_str());
    ASSERT_FALSE(reopened.empty());
    // Allow a few pixels of difference at the edges.
    std::sort(drawn.begin(), drawn.end());
    size_t common = 0;
    for (const auto& p : reopened)
        if (std::binary_search(drawn.begin(), drawn.end(), p))
            ++common;
    EXPECT_GE(common * 10, drawn.size() * 9) << common << " of " << drawn.size();

    // File > Print: one page in the queue's device file.
    if (printing) {
        ASSERT_TRUE(again.Keys({"ctrl+p"}));
        sleep(2);
        if (std::getenv("VL_PHOTOPAGE_SHOT") != nullptr)
            std::system(("import -display " + again.Display().Display() + " -window root " + std::string(std::getenv("VL_PHOTOPAGE_SHOT")) + "-print.png").c_str());
        ASSERT_TRUE(again.Keys({"Return"}));
        for (int i = 0; i < 60 && cups.CompletedJobs() < 1; ++i)
            usleep(500000);
        ASSERT_TRUE(cups.WaitForJobs());
        EXPECT_EQ(cups.CompletedJobs(), 1);
        std::ifstream device(cups.DeviceFile("office"), std::ios::binary);
        const std::string pdf((std::istreambuf_iterator<char>(device)), std::istreambuf_iterator<char>());
        size_t pages = 0;
        for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
            if (pdf.compare(at, 12, "/Type /Pages") != 0)
                ++pages;
        EXPECT_EQ(pages, 1u) << pdf.size() << " bytes";
    }
    EXPECT_EQ(again.Quit(), 0) << again.Errors();
}

} // namespace
