// Sharing in the real program on a private X display: File > Send of an
// image window hands the picture's file to the mail hand-off, a link
// clicked on the side panel's web links page reaches the browser, and the
// share page's Send to Brisolet hands the picture as shown to the companion
// program. Stand-in xdg-email and xdg-open put first on PATH write their
// arguments, one per line, into log files of the test.
#include "app/tests/ProgramDriver.h"

#include "panel/VellunaRemoteControl.h"
#include "panel/WebLinksPage.h"
#include "platform/testsupport/CupsServer.h"
#include "platform/testsupport/PpmPeer.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vl::test::ProgramDriver;
using vl::test::ScreenPoint;

std::vector<std::string> HandOffLog(const fs::path& log)
{
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Waits (at most 20 s) for the log to hold `count` lines.
std::vector<std::string> WaitForHandOff(const fs::path& log, size_t count)
{
    for (int i = 0; i < 200 && HandOffLog(log).size() < count; ++i)
        usleep(100000);
    return HandOffLog(log);
}

class SharingOnDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ProgramDriver::Usable())
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
        ASSERT_TRUE(temp_.Made());
        const fs::path bin = folder_ / "bin";
        fs::create_directories(bin);
        for (const char* name : {"xdg-email", "xdg-open"}) {
            std::ofstream(bin / name) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                                      << (folder_ / (std::string(name) + ".log")).string() << "'; done\n";
            fs::permissions(bin / name, fs::perms::owner_all);
        }
        const char* path = std::getenv("PATH");
        path_.Set("PATH", (bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str());
    }
    vl::test::TempFolder temp_{"vlsharing."};
    const fs::path folder_ = temp_.Root();
    vl::test::ScopedEnv path_;
};

TEST_F(SharingOnDesktop, FileSendOfAnImageWindowAttachesItsPicture)
{
    ProgramDriver program(1280, 1024);
    const fs::path picture = folder_ / "to send; a picture.bmp";
    const ScreenPoint shown = program.StartWithPicture(folder_ / "home", picture, "200x150", 0xC81E5A);
    ASSERT_GE(shown.x, 0) << program.Errors();

    // File > Send by its keys.
    ASSERT_TRUE(program.Click(ScreenPoint{shown.x + 20, shown.y + 20}));
    ASSERT_TRUE(program.Keys({"alt+f", "d"}));
    EXPECT_EQ(WaitForHandOff(folder_ / "xdg-email.log", 2), (std::vector<std::string>{"--attach", picture.string()}))
        << program.Errors();
    EXPECT_EQ(program.Quit(), 0);
}

TEST_F(SharingOnDesktop, ALinkOnTheWebLinksPageOpensItsAddress)
{
    HMODULE library = vl::test::LoadProgramResources();
    ASSERT_NE(library, nullptr);
    char address[256] = {};
    ASSERT_GT(LoadString(library, 845, address, sizeof address), 0);
    FreeLibrary(library);

    ProgramDriver program(1280, 1024);
    ASSERT_TRUE(program.Start(folder_ / "home")) << program.Errors();
    ASSERT_TRUE(program.FindPanel());
    ASSERT_TRUE(program.ClickPanelControl(kWebLinksTab));
    // The first link: near the top of the link list on the form.
    const ScreenPoint panel = program.PanelOrigin();
    const ScreenPoint link{panel.x + kWebLinksFormRect.left + kLinkListRect.left + 30,
                           panel.y + kWebLinksFormRect.top + kLinkListRect.top + 6};
    usleep(500000);
    ASSERT_TRUE(program.Click(link));
    EXPECT_EQ(WaitForHandOff(folder_ / "xdg-open.log", 1), std::vector<std::string>{address}) << program.Errors();
    EXPECT_EQ(program.Quit(), 0);
}

// Text still being typed when the picture goes to the companion program is
// in the JPEG it gets: the red letters on the grey picture, where they were
// typed.
TEST_F(SharingOnDesktop, SendToBrisoletHandsOverTheTextStillBeingTyped)
{
    // The companion: a stand-in that keeps a copy of the JPEG it is given.
    const fs::path companion = folder_ / "bin" / "brisolet";
    const fs::path handed = folder_ / "handed.jpg";
    std::ofstream(companion) << "#!/bin/sh\ncp -- \"$1\" '" << handed.string() << "'\nprintf '%s\\n' \"$1\" >> '"
                             << (folder_ / "brisolet.log").string() << "'\n";
    fs::permissions(companion, fs::perms::owner_all);
    const fs::path home = folder_ / "home";
    fs::create_directories(home);
    std::ofstream(home / "lumivane.ini") << "[Brisolet]\nPath=" << companion.string() << "\n";

    ProgramDriver program(1280, 1024);
    const ScreenPoint shown = program.StartWithPicture(home, folder_ / "caption.bmp", "400x300", 0xC8C8C8);
    ASSERT_GE(shown.x, 0) << program.Errors();
    ASSERT_TRUE(program.FindPanel()) << program.Errors();
    // "Hello" in the current colour (red at start) at (40, 40) of the picture.
    ASSERT_TRUE(program.TypeWithTextTool(ScreenPoint{shown.x + 40, shown.y + 40}, "Hello"));
    const auto red = [](long p) {
        return p >= 0 && ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90;
    };
    int letters = 0;
    for (int i = 0; i < 100 && letters <= 20; ++i, usleep(100000)) {
        const vl::test::ScreenImage screen = program.Screenshot();
        letters = 0;
        for (int y = shown.y; y < shown.y + 100; ++y)
            for (int x = shown.x; x < shown.x + 200; ++x)
                letters += red(screen.At(x, y));
    }
    ASSERT_GT(letters, 20) << "the typed text never showed";

    // The share page, then its second item, Send to Brisolet, with the box
    // still open.
    ASSERT_TRUE(program.ClickPanelControl(kShareTab));
    usleep(800000);
    const ScreenPoint panel = program.PanelOrigin();
    ASSERT_TRUE(program.Click(ScreenPoint{panel.x + 24 + 40, panel.y + 80 + 18}));
    ASSERT_EQ(WaitForHandOff(folder_ / "brisolet.log", 1).size(), 1u) << program.Errors();

    const std::string ppm = (folder_ / "handed.ppm").string();
    ASSERT_EQ(vl::test::RunTool({"convert", handed.string(), "ppm:" + ppm}), 0);
    int width = 0, height = 0;
    const std::vector<uint8_t> rgb = vl::test::ReadPpmPixels(ppm, &width, &height);
    ASSERT_EQ(width, 400);
    ASSERT_EQ(height, 300);
    int near = 0, far = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            if (p[0] > 180 && p[1] < 90 && p[2] < 90)
                ++(x >= 30 && x < 200 && y >= 30 && y < 100 ? near : far);
        }
    EXPECT_GT(near, 20) << "the JPEG lacks the typed text";
    EXPECT_EQ(far, 0);
    // The picture has unsaved text: the driver ends the program.
}

} // namespace
