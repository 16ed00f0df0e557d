// The quit signal (SIGTERM, as when the system shuts down) reaching the
// real program while the mouse button is held in a drag: the drag ends by
// itself and the program quits, without anyone letting go of the button.
#include "app/tests/ProgramDriver.h"

#include "platform/testsupport/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vl::test::ProgramDriver;
using vl::test::ScreenPoint;

constexpr long kQuitDragCaption = 0x000080; // an active window's caption

TEST(QuitSignalProgram, AQuitSignalEndsAWindowDragWithTheButtonHeld)
{
    if (!ProgramDriver::Usable())
        GTEST_SKIP() << "no Xvfb, xdotool or ImageMagick";
    vl::test::TempFolder temp("vlquitdrag.");
    const fs::path root = temp.Root();
    ProgramDriver program(1280, 1024);
    const ScreenPoint shown = program.StartWithPicture(root / "home", root / "picture.bmp", "300x200", 0x3C8CDC);
    ASSERT_GE(shown.x, 0) << program.Errors();

    // The picture window's caption: the first caption-coloured row above
    // the picture.
    const vl::test::ScreenImage screen = program.Screenshot();
    ScreenPoint caption{shown.x + 60, -1};
    for (int y = shown.y - 1; y >= 0 && caption.y < 0; --y)
        if (screen.At(caption.x, y) == kQuitDragCaption)
            caption.y = y - 4;
    ASSERT_GE(caption.y, 0);

    // The window is being moved: pressed on its caption and dragged, the
    // button still held.
    auto& x = program.Display();
    auto tool = [&](const std::vector<std::string>& argv) { return x.Run(argv).status == 0; };
    ASSERT_TRUE(tool({"xdotool", "mousemove", std::to_string(caption.x), std::to_string(caption.y)}));
    ASSERT_TRUE(tool({"xdotool", "mousedown", "1"}));
    for (int step = 1; step <= 4; ++step)
        ASSERT_TRUE(
            tool({"xdotool", "mousemove", std::to_string(caption.x + 20 * step), std::to_string(caption.y + 15 * step)}));
    ASSERT_TRUE(program.WaitForPixel(ScreenPoint{shown.x + 340, shown.y + 100}, 0x3C8CDC))
        << "the window did not follow the mouse";

    EXPECT_EQ(program.Quit(), 0) << program.Errors();
    tool({"xdotool", "mouseup", "1"});
}

} // namespace
