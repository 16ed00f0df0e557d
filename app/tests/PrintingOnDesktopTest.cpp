// Printing in the real program on a private X display with a private CUPS
// server: an image window's Print (Ctrl+P) brings up the product's Print
// dialog, whose OK sends the picture to the default queue; Print Setup and
// the Print Look open from the File menu and close with Escape.
#include "app/tests/ProgramDriver.h"

#include "platform/testsupport/CupsServer.h"
#include "platform/testsupport/TempFolder.h"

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

TEST(PrintingOnDesktop, PrintOfAnImageWindowGoesThroughTheProductDialogToTheDefaultQueue)
{
    if (!ProgramDriver::Usable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
    vl::test::CupsServer cups;
    if (!cups.Running())
        GTEST_SKIP() << cups.Why();
    ASSERT_TRUE(cups.AddQueue({"desk", true}));
    vl::test::TempFolder temp{"vlprinting."};
    ASSERT_TRUE(temp.Made());
    const fs::path folder = temp.Root();

    ProgramDriver program(1280, 1024);
    const ScreenPoint shown = program.StartWithPicture(folder / "home", folder / "to print.bmp", "200x150", 0x1EA05A);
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
    ASSERT_TRUE(program.Keys({"alt+f", "p"}));
    ASSERT_TRUE(WaitForDialog(program, plain)) << program.Errors();
    ASSERT_TRUE(program.Keys({"Return"}));
    const std::string file = cups.DeviceFile("desk");
    for (int i = 0; i < 300 && !fs::exists(file); ++i)
        usleep(100000);
    ASSERT_TRUE(cups.WaitForJobs());
    ASSERT_TRUE(fs::exists(file)) << program.Errors();
    EXPECT_EQ(vl::test::RunTool({"qpdf", "--check", file}), 0);
    EXPECT_EQ(program.Quit(), 0);
}

} // namespace
