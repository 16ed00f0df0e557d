// The fix-by-example page in the real program on a private X display: the
// fix tab's "effects by example" entry lays the page over the main window
// with its art; the page's Edges entry, a click on a cell of the grid and
// OK change the picture, and Ctrl+S saves what the image window shows.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/tests/ProgramDriver.h"
#include "platform/testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using vl::test::LibraryPicture;
using vl::test::ProgramDriver;
using vl::test::ScreenImage;
using vl::test::ScreenPoint;

constexpr int kFixTab = 1636;
// The effects face's art on deep screens, and the rows of it that nothing
// covers: the name on its plate.
constexpr int kEffectsDeepArt = 586;
constexpr int kPlateTop = 99, kPlateRows = 9, kPlateLeft = 24, kPlateColumns = 128;

std::string FxFileBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The art's top left on the screen, found by its name plate; {-1, -1}
// when the page is not shown.
ScreenPoint FindPageArt(const ScreenImage& screen, const LibraryPicture& art)
{
    for (int y = 0; y + kPlateTop + kPlateRows <= screen.height; ++y)
        for (int x = 0; x + kPlateLeft + kPlateColumns <= screen.width; ++x) {
            bool same = true;
            for (int v = 0; v < kPlateRows && same; ++v)
                for (int u = 0; u < kPlateColumns && same; ++u)
                    same = screen.At(x + kPlateLeft + u, y + kPlateTop + v) == art.At(kPlateLeft + u, kPlateTop + v);
            if (same)
                return {x, y};
        }
    return {};
}

TEST(FixPageProgram, EffectsByExampleChangeAndSaveThePicture)
{
    if (!ProgramDriver::Usable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
    vl::test::TempFolder temp{"vlfix."};
    ASSERT_TRUE(temp.Made());
    const fs::path photo = fs::path(temp.Root()) / "wizard.bmp";
    ProgramDriver program(1024, 768);
    ASSERT_EQ(program.Display()
                  .Run({"convert", "logo:", "-resize", "320x240!", "-alpha", "off", "-type", "TrueColor",
                        "BMP3:" + photo.string()})
                  .status,
              0);
    const std::string before = FxFileBytes(photo);
    ASSERT_FALSE(before.empty());
    const LibraryPicture art = vl::test::LoadLibraryPicture(kEffectsDeepArt);
    ASSERT_GT(art.width, kPlateLeft + kPlateColumns);

    ASSERT_TRUE(program.Start(fs::path(temp.Root()) / "home", {photo.string()}));
    ASSERT_TRUE(program.FindPanel()) << program.Errors();
    ASSERT_TRUE(program.ClickPanelControl(kFixTab));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // The fix list's fourth entry: effects by example.
    const ScreenPoint panel = program.PanelOrigin();
    ASSERT_TRUE(program.Click({panel.x + 60, panel.y + 120}));
    ScreenPoint origin;
    for (int i = 0; i < 60 && origin.x < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        origin = FindPageArt(program.Screenshot(), art);
    }
    ASSERT_GE(origin.x, 0) << "the page's art is nowhere on the screen";

    // The page's list: Edges, the seventh entry; then the grid's first
    // cell, then OK (the third button under the list).
    ASSERT_TRUE(program.Click({origin.x + 60, origin.y + 155 + 6 * 24 + 12}));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const ScreenPoint grid{origin.x + art.width - 638, origin.y + 2};
    ASSERT_TRUE(program.Click({grid.x + 66, grid.y + 73}));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (const char* shot = std::getenv("VL_FIX_SHOT"))
        program.Display().Run({"import", "-window", "root", shot});
    // A click that comes while the page still draws is dropped: OK again
    // until the page goes.
    for (int attempt = 0; attempt < 4 && FindPageArt(program.Screenshot(), art).x >= 0; ++attempt) {
        ASSERT_TRUE(program.Click({origin.x + 56, origin.y + 334 + 2 * 21 + 10}));
        for (int i = 0; i < 12 && FindPageArt(program.Screenshot(), art).x >= 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (const char* shot = std::getenv("VL_FIX_SHOT"))
        program.Display().Run({"import", "-window", "root", (std::string(shot) + ".after.png").c_str()});
    EXPECT_LT(FindPageArt(program.Screenshot(), art).x, 0) << "the page did not close";

    const auto written = fs::last_write_time(photo);
    ASSERT_TRUE(program.Save());
    for (int i = 0; i < 100 && fs::last_write_time(photo) == written; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(FxFileBytes(photo), before);
    // Edges on the wizard's white ground leave it black there.
    EXPECT_EQ(program.Display().Run({"convert", photo.string(), "-format", "%[pixel:p{5,230}]", "info:"}).output,
              "srgb(0,0,0)");
    EXPECT_EQ(program.Quit(), 0);
}

} // namespace
