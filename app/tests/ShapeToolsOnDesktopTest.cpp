// The shape tools in the program on a private X display: the panel's
// "shapes" cell drags a rectangle and its "line" cell a line into an open
// picture, Image > Draw Rounded Rectangle a rounded one and Image > Draw
// Curve a bent line, and the picture saved under a new name holds them.
#include "app/tests/ProgramDriver.h"

#include "panel/VellunaRemoteControl.h"
#include "platform/testsupport/TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vl::test::LibraryPicture;
using vl::test::ProgramDriver;
using vl::test::ScreenImage;
using vl::test::ScreenPoint;

constexpr long kShapePictureColour = 0x25A1DB;

// Looks for a cell's art for at most 20 s; its centre.
ScreenPoint ShapeWaitForCell(const ProgramDriver& program, const char* art)
{
    const LibraryPicture picture = vl::test::LoadLibraryPicture(art);
    for (int i = 0; i < 50; ++i) {
        const ScreenPoint at = FindPictureOnScreen(program.Screenshot(), picture);
        if (at.x >= 0)
            return ScreenPoint{at.x + picture.width / 2, at.y + picture.height / 2};
        usleep(200000);
    }
    return ScreenPoint{-1, -1};
}

// The saved file's pixels through ImageMagick, 0xRRGGBB row by row.
std::vector<long> ShapeFilePixels(ProgramDriver& program, const fs::path& file, int width, int height)
{
    const vl::test::ToolResult dump =
        program.Display().Run({"convert", file.string(), "-depth", "8", "txt:-"}, {}, 60000);
    std::vector<long> pixels(static_cast<size_t>(width) * height, -1);
    std::istringstream lines(dump.output);
    std::string line;
    while (std::getline(lines, line)) {
        int x = 0, y = 0;
        unsigned r = 0, g = 0, b = 0;
        if (std::sscanf(line.c_str(), "%d,%d: (%u,%u,%u", &x, &y, &r, &g, &b) == 5 && x >= 0 && y >= 0 &&
            x < width && y < height)
            pixels[static_cast<size_t>(y) * width + x] = static_cast<long>(r << 16 | g << 8 | b);
    }
    return pixels;
}

class ShapeToolsOnDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ProgramDriver::Usable())
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
        ASSERT_TRUE(temp_.Made());
    }
    vl::test::TempFolder temp_{"vlshapes."};
    const fs::path folder_ = temp_.Root();
};

TEST_F(ShapeToolsOnDesktop, TheShapesAndLineCellsAndTheRoundedRectangleDrawIntoThePictureAndSaveAsKeepsThem)
{
    ProgramDriver program(1280, 1024);
    const fs::path picture = folder_ / "plain.bmp";
    if (program.Display().Run({"convert", "-size", "200x150", "xc:rgb(37,161,219)", "-alpha", "off", "-type",
                               "TrueColor", picture.string()})
            .status != 0)
        GTEST_SKIP() << "ImageMagick's convert is missing";
    ASSERT_TRUE(program.Start(folder_ / "home", {picture.string()})) << program.Errors();
    ASSERT_TRUE(program.FindPanel()) << "the panel's art is nowhere on the screen";

    // The picture's top-left on the screen.
    const ScreenPoint origin = program.WaitForColour(kShapePictureColour);
    ASSERT_GE(origin.x, 0) << "the picture is not shown";

    // The enhance tab shows the tools grid.
    ASSERT_TRUE(program.ClickPanelControl(kEnhanceTab));
    const ScreenPoint shapes = ShapeWaitForCell(program, "shapesU");
    ASSERT_GE(shapes.x, 0) << "no shapes cell";
    ASSERT_TRUE(program.Click(shapes));
    usleep(300000);
    // A rectangle from (30, 20) to (130, 100) of the picture.
    ASSERT_TRUE(program.Drag(ScreenPoint{origin.x + 30, origin.y + 20}, ScreenPoint{origin.x + 130, origin.y + 100}));
    usleep(300000);

    const ScreenPoint line = ShapeWaitForCell(program, "lineU");
    ASSERT_GE(line.x, 0) << "no line cell";
    ASSERT_TRUE(program.Click(line));
    usleep(300000);
    // A line along row 130 from x 20 to 180.
    ASSERT_TRUE(program.Drag(ScreenPoint{origin.x + 20, origin.y + 130}, ScreenPoint{origin.x + 180, origin.y + 130}));
    usleep(300000);

    // Image > Draw Rounded Rectangle: one from (140, 15) to (190, 70).
    ASSERT_TRUE(program.MoveMouse(ScreenPoint{origin.x + 100, origin.y + 60}));
    ASSERT_TRUE(program.Keys({"alt+i", "g"}));
    usleep(500000);
    ASSERT_TRUE(program.Drag(ScreenPoint{origin.x + 140, origin.y + 15}, ScreenPoint{origin.x + 190, origin.y + 70}));
    usleep(300000);

    // Image > Draw Curve: a line from (145, 85) to (195, 120), its handle
    // at a third along bent down to (162, 118); a click elsewhere draws it.
    ASSERT_TRUE(program.Keys({"alt+i", "d"}));
    usleep(500000);
    ASSERT_TRUE(program.Drag(ScreenPoint{origin.x + 145, origin.y + 85}, ScreenPoint{origin.x + 195, origin.y + 120}));
    usleep(300000);
    ASSERT_TRUE(program.Drag(ScreenPoint{origin.x + 161, origin.y + 96}, ScreenPoint{origin.x + 161, origin.y + 118}));
    usleep(300000);
    ASSERT_TRUE(program.Click(ScreenPoint{origin.x + 5, origin.y + 145}));
    usleep(300000);

    // File > Save As, a new name.
    ASSERT_TRUE(program.MoveMouse(ScreenPoint{origin.x + 100, origin.y + 60}));
    ASSERT_TRUE(program.Keys({"alt+f", "a"}));
    usleep(1000000);
    ASSERT_EQ(program.Display().Run({"xdotool", "type", "--delay", "50", "drawn.bmp"}).status, 0);
    ASSERT_TRUE(program.Keys({"Return"}));
    const fs::path saved = folder_ / "drawn.bmp";
    for (int i = 0; i < 100 && !fs::exists(saved); ++i)
        usleep(200000);
    ASSERT_TRUE(fs::exists(saved)) << program.Errors();
    usleep(500000);

    const std::vector<long> pixels = ShapeFilePixels(program, saved, 200, 150);
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 200 + x]; };
    auto strokeNear = [&](int x, int y) {
        // The stroke (the current foreground, two pixels wide and smoothed)
        // within one pixel of the point.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const long p = at(x + dx, y + dy);
                if (p >= 0 && p != kShapePictureColour)
                    return true;
            }
        return false;
    };
    // The rectangle's four sides, its untouched middle, the line, and the
    // untouched picture elsewhere.
    EXPECT_TRUE(strokeNear(80, 20)) << std::hex << at(80, 20);
    EXPECT_TRUE(strokeNear(80, 100)) << std::hex << at(80, 100);
    EXPECT_TRUE(strokeNear(30, 60)) << std::hex << at(30, 60);
    EXPECT_TRUE(strokeNear(130, 60)) << std::hex << at(130, 60);
    EXPECT_EQ(at(80, 60), kShapePictureColour);
    EXPECT_TRUE(strokeNear(100, 130)) << std::hex << at(100, 130);
    EXPECT_TRUE(strokeNear(40, 130)) << std::hex << at(40, 130);
    EXPECT_EQ(at(100, 140), kShapePictureColour);
    EXPECT_EQ(at(5, 5), kShapePictureColour);
    // The rounded rectangle: its sides, but not the corner of its bounds.
    EXPECT_TRUE(strokeNear(165, 15)) << std::hex << at(165, 15);
    EXPECT_TRUE(strokeNear(190, 45)) << std::hex << at(190, 45);
    EXPECT_EQ(at(140, 15), kShapePictureColour);
    EXPECT_EQ(at(165, 45), kShapePictureColour);
    // The curve: its ends, and bent below the straight line between them.
    EXPECT_TRUE(strokeNear(146, 86)) << std::hex << at(146, 86);
    EXPECT_TRUE(strokeNear(194, 119)) << std::hex << at(194, 119);
    EXPECT_EQ(at(162, 97), kShapePictureColour); // where the straight line ran
    int below = 0;
    for (int y = 100; y < 125; ++y)
        below += at(162, y) != kShapePictureColour;
    EXPECT_GT(below, 0);

    EXPECT_EQ(program.Quit(), 0);
}

} // namespace
