// Sharing in the real program on a private X display: File > Send of an
// image window hands the picture's file to the mail hand-off, and a link
// clicked on the side panel's web links page reaches the browser. Stand-in
// xdg-email and xdg-open put first on PATH write their arguments, one per
// line, into log files of the test.
#include "app/tests/ProgramDriver.h"

#include "panel/VellunaRemoteControl.h"
#include "panel/WebLinksPage.h"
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

} // namespace
