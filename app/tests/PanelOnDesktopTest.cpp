// The program on a private X display: the side panel stands at the right
// edge of the main window with its art, its four tabs and the title plate
// where they belong, pixel for pixel as the resource library draws them; a
// click on a tab selects it and shows its title; the main window keeps room
// for the panel.
#include "app/tests/ProgramDriver.h"

#include "app/VellunaFrame.h"
#include "panel/VellunaRemoteControl.h"
#include "platform/testsupport/TempFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vl::test::LibraryPicture;
using vl::test::ProgramDriver;
using vl::test::ScreenImage;
using vl::test::ScreenPoint;

// The first pixel where the screen differs from rows `fromRow` on of the
// picture placed at `at`; "" when they are the same.
// The first pixel of the picture, from row `fromRow` to row `toRow` (-1:
// its last), that the screen at `at` does not show; points in `skip` (in
// the picture's coordinates) are not compared.
std::string PanelPictureDifference(const ScreenImage& screen, const LibraryPicture& picture, ScreenPoint at,
                                   int fromRow = 0, int toRow = -1, RECT skip = RECT{})
{
    if (picture.width == 0)
        return "no picture";
    const int lastRow = toRow < 0 ? picture.height - 1 : std::min(toRow, picture.height - 1);
    for (int y = fromRow; y <= lastRow; ++y)
        for (int x = 0; x < picture.width; ++x) {
            if (x >= skip.left && x < skip.right && y >= skip.top && y < skip.bottom)
                continue;
            if (screen.At(at.x + x, at.y + y) != picture.At(x, y)) {
                char text[96];
                std::snprintf(text, sizeof text, "at (%d, %d): %06lx shown, %06lx drawn", x, y,
                              screen.At(at.x + x, at.y + y), picture.At(x, y));
                return text;
            }
        }
    return "";
}

// The art between the plate and the page's form (rows 78 to 146), around
// the page's item list (24, 80, 128 x 65).
std::string PanelArtAroundItemList(const ScreenImage& screen, const LibraryPicture& art, ScreenPoint at)
{
    return PanelPictureDifference(screen, art, at, 78, 146, RECT{24, 80, 24 + 128, 80 + 65});
}

ScreenPoint PanelPlaceOnScreen(ScreenPoint origin, POINT by) { return ScreenPoint{origin.x + by.x, origin.y + by.y}; }

// Pictures of the resource library, loaded once.
const LibraryPicture& Picture(const std::string& name)
{
    static std::map<std::string, LibraryPicture> loaded;
    auto found = loaded.find(name);
    if (found == loaded.end())
        found = loaded.emplace(name, vl::test::LoadLibraryPicture(name.c_str())).first;
    return found->second;
}

// What the top of the panel shows: each tab's art in its state and the plate.
std::string PanelTopDifference(const ScreenImage& screen, ScreenPoint panel, int selectedTab, const char* plate)
{
    static const char* const kTabArt[4] = {"tget24", "tfix24", "tshr24", "tnet24"};
    for (int i = 0; i < 4; ++i) {
        const std::string name = std::string(kTabArt[i]) + (kPanelTabIds[i] == selectedTab ? "F" : "U");
        const std::string difference =
            PanelPictureDifference(screen, Picture(name), PanelPlaceOnScreen(panel, kPanelTabPlaces[i]));
        if (!difference.empty())
            return name + " " + difference;
    }
    const std::string difference = PanelPictureDifference(screen, Picture(plate),
                                               PanelPlaceOnScreen(panel, POINT{kTitlePlateRect.left, kTitlePlateRect.top}));
    return difference.empty() ? "" : std::string(plate) + " " + difference;
}

// Looks again until the top of the panel shows what is asked, at most 20 s.
std::string WaitForPanelTopOnScreen(const ProgramDriver& program, ScreenPoint panel, int selectedTab, const char* plate)
{
    std::string difference;
    for (int i = 0; i < 50; ++i) {
        difference = PanelTopDifference(program.Screenshot(), panel, selectedTab, plate);
        if (difference.empty())
            break;
        usleep(200000);
    }
    return difference;
}

class PanelOnDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ProgramDriver::Usable())
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
        ASSERT_TRUE(temp_.Made());
    }
    vl::test::TempFolder temp_{"vlpanel."};
    const fs::path folder_ = temp_.Root();
};

TEST_F(PanelOnDesktop, ThePanelShowsItsArtTabsAndTitleAtTheRightEdgeAndATabClickSwitchesThem)
{
    ProgramDriver program(1280, 1024);
    ASSERT_TRUE(program.Start(folder_ / "home")) << program.Errors();
    ASSERT_TRUE(program.FindPanel()) << "the panel's art is nowhere on the screen";
    const ScreenPoint panel = program.PanelOrigin();

    // At the right edge of the main window, which fills the program's window.
    const std::string shell = program.Display().Run({"xdotool", "getwindowgeometry", "--shell", program.WindowId()}).output;
    auto value = [&](const std::string& key) {
        const size_t at = shell.find(key + "=");
        return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + key.size() + 1);
    };
    const LibraryPicture art = vl::test::LoadLibraryPicture(static_cast<int>(kPanelDeepArtBitmap));
    ASSERT_EQ(art.width, 176);
    EXPECT_EQ(panel.x + art.width, value("X") + value("WIDTH"));

    // The art below the plate as bitmap 581 draws it around the page's item
    // list; the acquire tab chosen
    // and its title on the plate.
    const ScreenImage screen = program.Screenshot();
    EXPECT_EQ(PanelArtAroundItemList(screen, art, panel), "");
    EXPECT_EQ(WaitForPanelTopOnScreen(program, panel, kAcquireTab, "gett24F"), "");

    // The share tab, clicked: its art is the chosen one, the acquire tab's
    // is not, and the plate names the share page (once the pointer has gone,
    // so that no tab shows its title for hovering).
    ASSERT_TRUE(program.ClickPanelControl(kShareTab));
    ASSERT_TRUE(program.MoveMouse(ScreenPoint{200, 600}));
    EXPECT_EQ(WaitForPanelTopOnScreen(program, panel, kShareTab, "shart24F"), "");
    EXPECT_EQ(PanelArtAroundItemList(program.Screenshot(), art, panel), "");

    EXPECT_EQ(program.Quit(), 0);
    EXPECT_EQ(program.Errors(), "");
}

TEST_F(PanelOnDesktop, TheMainWindowCannotBeMadeNarrowerThanThePanelNeeds)
{
    // The main window stands restored at (40, 40)-(900, 700) of the screen.
    const fs::path home = folder_ / "home";
    fs::create_directories(home);
    std::ofstream(home / "registry.ini") << "[HKEY_CURRENT_USER\\Software\\Lumivane\\Velluna\\Settings]\n"
                                            "WindowPos=sz:0 1 -1 -1 -1 -1 40 40 900 700\n";
    ProgramDriver program(1280, 1024);
    ASSERT_TRUE(program.Start(home)) << program.Errors();
    ASSERT_TRUE(program.FindPanel());
    const std::string shell = program.Display().Run({"xdotool", "getwindowgeometry", "--shell", program.WindowId()}).output;
    auto value = [&](const std::string& key) {
        const size_t at = shell.find(key + "=");
        return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + key.size() + 1);
    };
    const ScreenPoint screen{value("X"), value("Y")};
    // Its right border dragged far to the left.
    ASSERT_TRUE(program.Drag(ScreenPoint{screen.x + 898, screen.y + 300}, ScreenPoint{screen.x + 150, screen.y + 300}));
    // The panel is looked for once the desktop shows where the border was:
    // until the program has drawn the narrower frame, the panel's art of
    // before the drag is still on the screen.
    ASSERT_TRUE(program.WaitForPixel(ScreenPoint{screen.x + 898, screen.y + 300}, 0x008080))
        << "the border did not move";
    ASSERT_TRUE(program.FindPanel()) << "the panel is not whole on the screen";
    const ScreenPoint panel = program.PanelOrigin();
    // The panel stands at the right edge of the frame's client area, inside
    // the frame's 4-pixel border; the frame's left edge has not moved.
    const int frameWidth = panel.x + 176 + 4 - (screen.x + 40);
    EXPECT_EQ(frameWidth, kLeastFrameClientWidth + 8) << "the least width, not less";
    // The caption (the active navy) runs on over the panel, up to its buttons.
    const ScreenImage shot = program.Screenshot();
    EXPECT_EQ(shot.At(panel.x + 100, screen.y + 40 + 8), 0x000080);
    EXPECT_EQ(program.Quit(), 0);
}

} // namespace
