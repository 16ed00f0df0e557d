// Image > Edit... in the real program on a private X display: the turn-and-
// flip item opens the edit dialog on its list, centred over the main
// window; the rotate row's 90-degree cell turns the picture and Cancel
// brings it back; the plain edit item's
// brightness cell, applied on OK, is one undo step, and the saved file, as
// Pillow reads it, holds the brighter picture; the slow rows' cells come
// once a square is dragged in the after pane.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include <thread>

#include "app/tests/ProgramDriver.h"
#include "platform/testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using vl::test::ProgramDriver;
using vl::test::ScreenPoint;

// The quarters of the photo: colours nothing else on the screen shows.
constexpr long kEdTopLeft = 0x17AB61, kEdTopRight = 0x8C3CC8, kEdBottomLeft = 0xC83C3C, kEdBottomRight = 0x3C3CC8;

// Where the dialog's items lie from its client origin (dialog units x 2):
// the before pane's picture of a square photo, the after pane's, the rows
// of the list and the cells of the panel.
constexpr int kEdBeforePictureX = 115, kEdPictureY = 9, kEdAfterPictureX = 331;
ScreenPoint EdRowCentre(ScreenPoint origin, int row) { return {origin.x + 32, origin.y + 8 + 4 + row * 43 + 17}; }
ScreenPoint EdCellCentre(ScreenPoint origin, int x, int y) { return {origin.x + x, origin.y + y}; }

std::string EdRun(const std::string& command)
{
    std::string output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return output;
    char chunk[512];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, n);
    pclose(pipe);
    return output;
}

class EditDialogProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ProgramDriver::Usable())
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
        ASSERT_TRUE(temp_.Made());
        photo_ = folder_ / "quarters.bmp";
        const std::string make = "convert -size 200x200 xc:'#17AB61' -fill '#8C3CC8' -draw 'rectangle 100,0 199,99' "
                                  "-fill '#C83C3C' -draw 'rectangle 0,100 99,199' -fill '#3C3CC8' -draw "
                                  "'rectangle 100,100 199,199' -alpha off -type TrueColor '" +
                                  photo_.string() + "' && echo made";
        ASSERT_EQ(EdRun(make), "made\n");
    }
    // The dialog's client origin, from the before pane's first pixel: the
    // top-left corner of the photo that has the after pane's corner the
    // panes' distance to its right (the image window's picture has none).
    ScreenPoint DialogOrigin(ProgramDriver& program)
    {
        const int apart = kEdAfterPictureX - kEdBeforePictureX;
        auto corner = [](const vl::test::ScreenImage& s, int x, int y) {
            return s.At(x, y) == kEdTopLeft && s.At(x - 1, y) != kEdTopLeft && s.At(x, y - 1) != kEdTopLeft;
        };
        for (int i = 0; i < 100; ++i) {
            const vl::test::ScreenImage screen = program.Screenshot();
            for (int y = 0; y < screen.height; ++y)
                for (int x = 0; x + apart < screen.width; ++x)
                    if (corner(screen, x, y) && corner(screen, x + apart, y))
                        return {x - kEdBeforePictureX, y - kEdPictureY};
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return {};
    }
    vl::test::TempFolder temp_{"vledit."};
    const fs::path folder_ = temp_.Root();
    fs::path photo_;
};

TEST_F(EditDialogProgram, TheTurnRowsNinetyDegreeCellTurnsThePictureAndCancelRestoresIt)
{
    ProgramDriver program(1024, 768);
    ASSERT_TRUE(program.Start(folder_ / "home", {photo_.string()}));
    const ScreenPoint picture = [&] {
        for (int i = 0; i < 100; ++i) {
            if (const ScreenPoint at = program.FindColour(kEdTopLeft); at.x >= 0)
                return at;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return ScreenPoint{};
    }();
    ASSERT_GE(picture.x, 0) << program.Errors();

    // Image > Edit Turn and Flip...: dialog 322 on the list of mode 1.
    ASSERT_TRUE(program.Keys({"alt+i", "n"}));
    const ScreenPoint origin = DialogOrigin(program);
    ASSERT_GE(origin.x, -10) << "no dialog";
    // Centred over the main window, which fills the screen: clear of the
    // menu bar and of the screen's corner, though the picture's small view
    // had the focus.
    EXPECT_GT(origin.x, 100);
    EXPECT_GT(origin.y, 60);
    // The rotate row (the sixth), then a double click on its first cell.
    ASSERT_TRUE(program.Click(EdRowCentre(origin, 5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const ScreenPoint cell = EdCellCentre(origin, 170, 372);
    ASSERT_TRUE(program.MoveMouse(cell));
    ASSERT_EQ(EdRun("DISPLAY=" + program.Display().Display() + " xdotool click --repeat 2 --delay 80 1 && echo ok"),
              "ok\n");
    // The after pane shows the turned picture: its top left is the old
    // bottom left; the before pane keeps the start.
    const ScreenPoint afterTopLeft{origin.x + kEdAfterPictureX + 20, origin.y + kEdPictureY + 20};
    EXPECT_TRUE(program.WaitForPixel(afterTopLeft, kEdBottomLeft)) << std::hex << program.Screenshot().At(afterTopLeft.x, afterTopLeft.y);
    EXPECT_EQ(program.Screenshot().At(origin.x + kEdBeforePictureX + 20, origin.y + kEdPictureY + 20), kEdTopLeft);

    // Cancel: the picture is as it was.
    ASSERT_TRUE(program.Keys({"Escape"}));
    EXPECT_TRUE(program.WaitForPixel({picture.x + 20, picture.y + 20}, kEdTopLeft));
    EXPECT_TRUE(program.WaitForPixel({picture.x + 150, picture.y + 20}, kEdTopRight));
    EXPECT_TRUE(program.WaitForPixel({picture.x + 20, picture.y + 150}, kEdBottomLeft));
    EXPECT_TRUE(program.WaitForPixel({picture.x + 150, picture.y + 150}, kEdBottomRight));
    EXPECT_EQ(program.Quit(), 0);
}

// Remove Moire, Straighten and Rotate by Degrees: without a selection each
// panel waits, empty, for a square dragged in the after pane; then every
// cell shows the quarter of the photo the square lies on (flat colour,
// which the moire cells keep as it is).
TEST_F(EditDialogProgram, TheSlowRowsShowTheirCellsOnceASquareIsDragged)
{
    ProgramDriver program(1024, 768);
    ASSERT_TRUE(program.Start(folder_ / "home", {photo_.string()}));
    const ScreenPoint picture = program.WaitForColour(kEdTopLeft);
    ASSERT_GE(picture.x, 0) << program.Errors();
    ASSERT_TRUE(program.Keys({"alt+i", "n"}));
    const ScreenPoint origin = DialogOrigin(program);
    ASSERT_GE(origin.x, -10) << "no dialog";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // The after pane's photo: half of it is the top-left quarter's width.
    const ScreenPoint after{origin.x + kEdAfterPictureX, origin.y + kEdPictureY};
    const vl::test::ScreenImage screen = program.Screenshot();
    int half = 0;
    while (half < 400 && screen.At(after.x + half, after.y + 2) == kEdTopLeft)
        ++half;
    ASSERT_GT(half, 20);
    // The panel's cell centres for three, six and nine cells.
    const int columns[3] = {170, 300, 430};
    struct Row {
        int row;
        long colour;
        int qx, qy;
        std::vector<int> cellRows;
    };
    const Row rows[] = {{0, kEdBottomRight, 1, 1, {372}},
                        {1, kEdTopRight, 1, 0, {289, 454}},
                        {2, kEdBottomLeft, 0, 1, {248, 372, 496}}};
    const long face = 0xC0C0C0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        if (r.row != 0) {
            ASSERT_TRUE(program.Click(EdRowCentre(origin, r.row)));
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
        const vl::test::ScreenImage waiting = program.Screenshot();
        for (int y : r.cellRows)
            for (int x : columns)
                EXPECT_EQ(waiting.At(origin.x + x, origin.y + y), face) << x << "," << y;
        const ScreenPoint quarter{after.x + r.qx * half, after.y + r.qy * half};
        ASSERT_TRUE(program.Drag({quarter.x + half / 4, quarter.y + half / 4},
                                 {quarter.x + 3 * half / 4, quarter.y + 3 * half / 4}));
        for (int y : r.cellRows)
            for (int x : columns)
                for (const auto& [dx, dy] : {std::pair{0, 0}, {-40, -40}, {40, 40}})
                    EXPECT_TRUE(program.WaitForPixel({origin.x + x + dx, origin.y + y + dy}, r.colour))
                        << x << "," << y << " shows " << std::hex
                        << program.Screenshot().At(origin.x + x + dx, origin.y + y + dy);
    }
    ASSERT_TRUE(program.Keys({"Escape"}));
    EXPECT_EQ(program.Quit(), 0);
}

TEST_F(EditDialogProgram, ABrightnessCellAppliedOnOkIsOneUndoStep)
{
    const std::string pillow = "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nim = "
                               "Image.open(sys.argv[1]).convert('RGB')\nprint(*im.getpixel((20, 20)), "
                               "*im.getpixel((150, 150)))\" '" +
                               photo_.string() + "'";
    ASSERT_EQ(EdRun(pillow), "23 171 97 60 60 200\n") << "Pillow is missing (scripts/deps.sh installs it)";
    ProgramDriver program(1024, 768);
    ASSERT_TRUE(program.Start(folder_ / "home", {photo_.string()}));
    const ScreenPoint picture = program.WaitForColour(kEdTopLeft);
    ASSERT_GE(picture.x, 0) << program.Errors();

    // Image > Edit...: brightness and contrast first; the brighter cell of
    // the middle row chosen, then OK, and Yes to applying it.
    ASSERT_TRUE(program.Keys({"alt+i", "e"}));
    const ScreenPoint origin = DialogOrigin(program);
    ASSERT_GE(origin.x, -10) << "no dialog";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(program.Click(EdCellCentre(origin, 430, 372)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(program.Click({origin.x + 528 + 60, origin.y + 8 + 14}));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(program.Keys({"Return"}));
    // The picture is brighter: its top left is no longer the start's.
    const ScreenPoint topLeft{picture.x + 20, picture.y + 20};
    long brighter = kEdTopLeft;
    for (int i = 0; i < 100 && brighter == kEdTopLeft; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        brighter = program.Screenshot().At(topLeft.x, topLeft.y);
    }
    ASSERT_NE(brighter, kEdTopLeft);
    EXPECT_GT(brighter & 0xFF, kEdTopLeft & 0xFF);

    // One undo step returns the start; a second finds nothing more.
    ASSERT_TRUE(program.Keys({"ctrl+z"}));
    EXPECT_TRUE(program.WaitForPixel(topLeft, kEdTopLeft));
    ASSERT_TRUE(program.Keys({"ctrl+z"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(program.Screenshot().At(topLeft.x, topLeft.y), kEdTopLeft);
    // Redo, then save: the file holds the brighter picture.
    ASSERT_TRUE(program.Keys({"ctrl+y"}));
    EXPECT_TRUE(program.WaitForPixel(topLeft, brighter));
    const auto before = fs::last_write_time(photo_);
    ASSERT_TRUE(program.Save());
    for (int i = 0; i < 200 && fs::last_write_time(photo_) == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int r = 0, g = 0, b = 0, r2 = 0, g2 = 0, b2 = 0;
    ASSERT_EQ(std::sscanf(EdRun(pillow).c_str(), "%d %d %d %d %d %d", &r, &g, &b, &r2, &g2, &b2), 6);
    EXPECT_EQ((r << 16 | g << 8 | b), brighter);
    EXPECT_GT(b2, 200);
    EXPECT_EQ(program.Quit(), 0);
}

} // namespace
