// Printing in the real program on a private X display with a private CUPS
// server: an image window's Print (Ctrl+P) brings up the product's Print
// dialog, whose OK sends the picture to the default queue; Print Setup and
// the Print Look open from the File menu and close with Escape.
#include "app/tests/ProgramDriver.h"

#include "platform/testsupport/CupsServer.h"
#include "platform/tests/PrintTestSupport.h"
#include "platform/testsupport/TempFolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vl::test::ProgramDriver;
using vl::test::ScreenPoint;

constexpr long kDialogFace = 0xC0C0C0;

// Waits (at most 10 s) until the face colour covers more of the screen
// than `before`: a dialog came up.
bool WaitForDialog(ProgramDriver& program, long before)
{
    for (int i = 0; i < 100; ++i, usleep(100000))
        if (program.Display().CountScreenPixels(kDialogFace) > before + 20000)
            return true;
    return false;
}

bool WaitForNoDialog(ProgramDriver& program, long before)
{
    for (int i = 0; i < 100; ++i, usleep(100000))
        if (program.Display().CountScreenPixels(kDialogFace) <= before + 2000)
            return true;
    return false;
}

// A private CUPS server with the default queue "desk", a folder, and the
// program on a private display started on a flat picture of its own.
class PrintingOnDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ProgramDriver::Usable())
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
        if (!cups_.Running())
            GTEST_SKIP() << cups_.Why();
        ASSERT_TRUE(cups_.AddQueue({"desk", true}));
        ASSERT_TRUE(temp_.Made());
    }
    // Starts the program on a picture of one colour (0xRRGGBB) of the size
    // given ("200x150") in the folder; where it shows, or {-1, -1}.
    ScreenPoint StartOnPicture(const std::string& name, const std::string& size, long colour)
    {
        return program_.StartWithPicture(folder_ / "home", folder_ / name, size, colour);
    }
    // File Print in the active image window, OK in the product's dialog:
    // the queue's device file once the job is done, or empty.
    std::string PrintThroughTheProductDialog()
    {
        const long plain = program_.Display().CountScreenPixels(kDialogFace);
        if (!program_.Keys({"alt+f", "p"}) || !WaitForDialog(program_, plain) || !program_.Keys({"Return"}))
            return std::string();
        const std::string file = cups_.DeviceFile("desk");
        for (int i = 0; i < 300 && !fs::exists(file); ++i)
            usleep(100000);
        return cups_.WaitForJobs() && fs::exists(file) ? file : std::string();
    }
    vl::test::CupsServer cups_;
    vl::test::TempFolder temp_{"vlprinting."};
    const fs::path folder_ = temp_.Root();
    ProgramDriver program_{1280, 1024};
};

TEST_F(PrintingOnDesktop, PrintOfAnImageWindowGoesThroughTheProductDialogToTheDefaultQueue)
{
    ProgramDriver& program = program_;
    const ScreenPoint shown = StartOnPicture("to print.bmp", "200x150", 0x1EA05A);
    ASSERT_GE(shown.x, 0) << program.Errors();

    ASSERT_TRUE(program.Click(ScreenPoint{shown.x + 20, shown.y + 20}));

    // Print Setup and the Print Look from the File menu.
    const long plain = program.Display().CountScreenPixels(kDialogFace);
    ASSERT_TRUE(program.Keys({"alt+f", "u"}));
    EXPECT_TRUE(WaitForDialog(program, plain)) << program.Errors();
    ASSERT_TRUE(program.Keys({"Escape"}));
    EXPECT_TRUE(WaitForNoDialog(program, plain));
    ASSERT_TRUE(program.Click(ScreenPoint{shown.x + 20, shown.y + 20}));
    // The look's chosen cell is outlined in pure blue.
    ASSERT_TRUE(program.Keys({"alt+f", "k"}));
    ScreenPoint outline;
    for (int i = 0; i < 100 && outline.x < 0; ++i, usleep(100000))
        outline = program.FindColour(0x0000FF);
    EXPECT_GE(outline.x, 0) << "no print look" << program.Errors();
    ASSERT_TRUE(program.Keys({"Escape"}));
    EXPECT_TRUE(WaitForNoDialog(program, plain));

    // Print: the product's dialog, then OK.
    ASSERT_TRUE(program.Click(ScreenPoint{shown.x + 20, shown.y + 20}));
    const std::string file = PrintThroughTheProductDialog();
    ASSERT_FALSE(file.empty()) << program.Errors();
    EXPECT_EQ(vl::test::RunTool({"qpdf", "--check", file}), 0);
    EXPECT_EQ(program.Quit(), 0);
}

// A text object typed with the panel's text tool prints over the picture:
// Ghostscript's rendering of the job shows the text's red on the grey
// picture, and nowhere off it.
TEST_F(PrintingOnDesktop, TheTextObjectsOfAnImagePrintOverIt)
{
    ProgramDriver& program = program_;
    const ScreenPoint shown = StartOnPicture("text.bmp", "400x300", 0xC8C8C8);
    ASSERT_GE(shown.x, 0) << program.Errors();
    ASSERT_TRUE(program.FindPanel()) << program.Errors();
    // "Hello" in the current colour (red at start) at (40, 40) of the picture.
    ASSERT_TRUE(program.TypeWithTextTool(ScreenPoint{shown.x + 40, shown.y + 40}, "Hello"));
    // On a busy machine the box and its text take their time: the click
    // that puts the text down waits until the red letters are on the screen.
    int letters = 0;
    for (int i = 0; i < 100 && letters <= 20; ++i, usleep(100000)) {
        const vl::test::ScreenImage screen = program.Screenshot();
        letters = 0;
        for (int y = shown.y; y < shown.y + 300; ++y)
            for (int x = shown.x; x < shown.x + 400; ++x) {
                const long p = screen.At(x, y);
                letters += p >= 0 && ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90;
            }
    }
    ASSERT_GT(letters, 20) << "the typed text never showed";
    ASSERT_TRUE(program.Click(ScreenPoint{shown.x + 300, shown.y + 250}));
    usleep(500000);

    const std::string file = PrintThroughTheProductDialog();
    ASSERT_FALSE(file.empty()) << program.Errors();
    // The raster: red text pixels inside the grey picture only.
    const printtest::Rgb page = printtest::Render(file, 1, 72, folder_.string() + "/");
    ASSERT_GT(page.width, 0);
    const int width = page.width, height = page.height;
    const unsigned char* pixels = page.bytes.data();
    // Where the grey picture and the red text lie on the page.
    struct Box {
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
        void Add(int x, int y)
        {
            left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
            ++count;
        }
    } grey, red;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = pixels + (static_cast<size_t>(y) * width + x) * 3;
            if (std::abs(p[0] - 200) <= 2 && std::abs(p[1] - 200) <= 2 && std::abs(p[2] - 200) <= 2)
                grey.Add(x, y);
            else if (p[0] > 180 && p[1] < 90 && p[2] < 90)
                red.Add(x, y);
        }
    ASSERT_GT(grey.count, 1000) << "no picture on the printed page";
    EXPECT_GT(red.count, 20) << "no text on the printed page";
    EXPECT_GT(red.left, grey.left);
    EXPECT_GT(red.top, grey.top);
    EXPECT_LT(red.right, grey.right);
    EXPECT_LT(red.bottom, grey.bottom);
    // The picture has unsaved text: the driver ends the program.
}

} // namespace
