// Image > Palette > Edit Palette in the program on a private X display: a
// 16-colour GIF made by ImageMagick, made an indexed picture of its own
// palette, end points picked with the left and the right button, set to
// black and white, blended, applied with OK and saved; Pillow reads the
// ramp back from the saved file's palette; Undo and Redo take the ramp
// off the picture and back.
#include "app/tests/ProgramDriver.h"

#include "platform/testsupport/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vl::test::ProgramDriver;
using vl::test::ScreenImage;
using vl::test::ScreenPoint;

// The dialog's grid: 32 x 8 cells of 16 pixels closed by a line on the
// right and at the bottom, 513 pixels across.
constexpr int kPeCell = 16;
constexpr int kPeGridWidth = 32 * kPeCell + 1;

// The grid's top-left line pixel: the one black run of the grid's width on
// the screen (its bottom line) gives it.
ScreenPoint PeFindGrid(const ScreenImage& screen)
{
    for (int y = screen.height - 1; y >= 0; --y) {
        int run = 0;
        for (int x = 0; x <= screen.width; ++x) {
            if (x < screen.width && screen.At(x, y) == 0) {
                ++run;
                continue;
            }
            if (run == kPeGridWidth)
                return ScreenPoint{x - run, y - 8 * kPeCell};
            run = 0;
        }
    }
    return ScreenPoint{-1, -1};
}

ScreenPoint PeWaitForGrid(const ProgramDriver& program)
{
    for (int i = 0; i < 50; ++i) {
        const ScreenPoint at = PeFindGrid(program.Screenshot());
        if (at.x >= 0)
            return at;
        usleep(200000);
    }
    return ScreenPoint{-1, -1};
}

// Ctrl+S, then entries 2 to 5 of the saved file's palette as Pillow reads
// them, after the mode ("P [r, g, b] ...").
std::string SaveAndReadPalette(ProgramDriver& program, const fs::path& file)
{
    const auto before = fs::last_write_time(file);
    if (!program.Save())
        return "no save";
    for (int i = 0; i < 100 && fs::last_write_time(file) == before; ++i)
        usleep(100000);
    usleep(500000);
    return program.Display()
        .Run({"/usr/bin/python3", "-c",
              "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\np = im.getpalette()\n"
              "print(im.mode, p[6:9], p[9:12], p[12:15], p[15:18])",
              file.string()})
        .output;
}

class PaletteEditorOnDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ProgramDriver::Usable())
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
        ASSERT_TRUE(temp_.Made());
    }
    vl::test::TempFolder temp_{"vlpaledit."};
    const fs::path folder_ = temp_.Root();
};

TEST_F(PaletteEditorOnDesktop, TheRampBetweenBlackAndWhiteReachesTheSavedPalette)
{
    ProgramDriver program(1280, 1024);
    const fs::path picture = folder_ / "pal.gif";
    if (program.Display().Run({"convert", "-size", "64x64", "gradient:red-blue", "+dither", "-colors", "16",
                               picture.string()})
            .status != 0)
        GTEST_SKIP() << "ImageMagick's convert is missing";
    if (program.Display().Run({"/usr/bin/python3", "-c", "import PIL"}).status != 0)
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3 (python3-pil)";
    ASSERT_TRUE(program.Start(folder_ / "home", {picture.string()})) << program.Errors();
    usleep(1500000);

    // The program opens the picture as RGB; Image > Mode > Indexed, Own
    // Palette makes it indexed again, then Image > Palette > Edit Palette.
    ASSERT_TRUE(program.Keys({"alt+i", "Right", "i"}));
    usleep(1500000);
    ScreenPoint grid{-1, -1};
    for (int tries = 0; tries < 3 && grid.x < 0; ++tries) {
        program.Keys({"alt+i"});
        usleep(700000);
        program.Keys({"p"});
        usleep(700000);
        program.Keys({"e"});
        grid = PeWaitForGrid(program);
    }
    ASSERT_GE(grid.x, 0) << "the palette editor's grid is nowhere on the screen\n" << program.Errors();
    // The grid lies at (13, 49) of the dialog's client area.
    const int left = grid.x - 13, top = grid.y - 49;
    auto cell = [&](int i) {
        return ScreenPoint{grid.x + (i % 32) * kPeCell + kPeCell / 2, grid.y + (i / 32) * kPeCell + kPeCell / 2};
    };
    auto at = [&](int x, int y) { return ScreenPoint{left + x, top + y}; };

    // A left click puts A on cell 2, a right click B on cell 5.
    ASSERT_TRUE(program.Click(cell(2)));
    usleep(300000);
    ASSERT_TRUE(program.MoveMouse(cell(5)));
    ASSERT_EQ(program.Display().Run({"xdotool", "click", "3"}).status, 0);
    usleep(500000);
    // Both end cells are framed in white on the grid's black lines.
    const ScreenImage shown = program.Screenshot();
    EXPECT_EQ(shown.At(grid.x + 2 * kPeCell, grid.y + 8), 0xFFFFFF);
    EXPECT_EQ(shown.At(grid.x + 5 * kPeCell, grid.y + 8), 0xFFFFFF);
    EXPECT_EQ(shown.At(grid.x + 9 * kPeCell, grid.y + 8), 0x000000);
    EXPECT_EQ(shown.At(grid.x + 9 * kPeCell, grid.y + 7 * kPeCell + 8), 0x000000);

    // A's fields to 0, B's to 255 (the fields' centres in the dialog).
    for (int row = 0; row < 3; ++row) {
        for (int which = 0; which < 2; ++which) {
            ASSERT_TRUE(program.Click(at(which == 0 ? 118 : 278, 280 + 32 * row)));
            usleep(200000);
            ASSERT_TRUE(program.Keys({"End", "BackSpace", "BackSpace", "BackSpace"}));
            ASSERT_TRUE(program.Keys(which == 0 ? std::vector<std::string>{"0"}
                                                : std::vector<std::string>{"2", "5", "5"}));
        }
    }
    usleep(300000);
    auto pixel = [&](ScreenPoint p) { return program.Display().ScreenPixel(p.x, p.y); };
    EXPECT_TRUE(program.WaitForPixel(cell(2), 0x000000)) << std::hex << pixel(cell(2));
    EXPECT_TRUE(program.WaitForPixel(cell(5), 0xFFFFFF)) << std::hex << pixel(cell(5));
    // Blend, then OK.
    ASSERT_TRUE(program.Click(at(464, 282)));
    EXPECT_TRUE(program.WaitForPixel(cell(3), 0x3F3F3F)) << std::hex << pixel(cell(3));
    EXPECT_TRUE(program.WaitForPixel(cell(4), 0x7F7F7F)) << std::hex << pixel(cell(4));
    ASSERT_TRUE(program.Click(at(590, 26)));
    usleep(1000000);
    EXPECT_LT(PeFindGrid(program.Screenshot()).x, 0) << "the dialog is still up";

    // The picture in its window (the top-left corner of the screen) loses
    // the new colours with one Undo and takes them again with Redo.
    auto corner = [&] {
        const ScreenImage screen = program.Screenshot();
        std::vector<long> pixels;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x)
                pixels.push_back(screen.At(x, y));
        return pixels;
    };
    auto waitForChange = [&](const std::vector<long>& from) {
        std::vector<long> now = corner();
        for (int i = 0; i < 50 && now == from; ++i) {
            usleep(200000);
            now = corner();
        }
        usleep(300000);
        return corner();
    };
    const std::vector<long> edited = corner();
    ASSERT_TRUE(program.Keys({"ctrl+z"}));
    const std::vector<long> undone = waitForChange(edited);
    EXPECT_NE(undone, edited) << "Undo left the picture as it was";
    ASSERT_TRUE(program.Keys({"ctrl+y"}));
    EXPECT_EQ(waitForChange(undone), edited) << "Redo did not bring the edit back";
    EXPECT_EQ(SaveAndReadPalette(program, picture), "P [0, 0, 0] [63, 63, 63] [127, 127, 127] [255, 255, 255]\n");
    EXPECT_EQ(program.Quit(), 0) << program.Errors();
}

} // namespace
