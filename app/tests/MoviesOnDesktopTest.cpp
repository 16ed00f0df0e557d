// The program on a private X display hands a movie and a sound named on its
// command line to the desktop's player: the movie-file library opens them
// as movie and sound entries, and xdg-open (a recording stand-in on PATH)
// gets each path as its one argument.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/tests/ProgramDriver.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using vl::test::ProgramDriver;

std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
bool RunShell(const std::string& command) { return std::system(command.c_str()) == 0; }

TEST(MoviesOnDesktop, MoviesAndSoundsOnTheCommandLineGoToTheDesktopPlayer)
{
    if (!ProgramDriver::Usable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing, or the program is not built";
    vl::test::TempFolder temp("vlmoviedesk.");
    const fs::path folder = temp.Root();
    // Names with blanks and quotes reach the player whole.
    const std::string movie = (folder / "a 'clip'.avi").string();
    const std::string sound = (folder / "Tone.WAV").string();
    ASSERT_TRUE(RunShell("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=1 -frames:v 1 "
                                     "-c:v rawvideo -pix_fmt bgr24 " +
                                     ShellQuote(movie)));
    ASSERT_TRUE(RunShell("sox -n -r 11025 -b 8 -c 1 " + ShellQuote(sound) + " synth 0.2 sine 440"));

    const fs::path tools = folder / "bin";
    fs::create_directories(tools);
    const fs::path opened = folder / "opened.txt";
    {
        std::ofstream script(tools / "xdg-open");
        script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> " << ShellQuote(opened.string()) << "\n";
    }
    chmod((tools / "xdg-open").c_str(), 0755);
    vl::test::ScopedEnv env;
    const char* path = std::getenv("PATH");
    env.Set("PATH", (tools.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str());

    ProgramDriver program(1280, 1024);
    ASSERT_TRUE(program.Start(folder / "home", {movie, sound})) << program.Errors();
    std::string seen;
    for (int i = 0; i < 80; ++i) {
        usleep(250000);
        seen = vl::test::ReadAll(opened.string());
        if (seen.find(sound) != std::string::npos && seen.find(movie) != std::string::npos)
            break;
    }
    EXPECT_NE(seen.find("1|" + movie + "\n"), std::string::npos) << seen << program.Errors();
    EXPECT_NE(seen.find("1|" + sound + "\n"), std::string::npos) << seen;
    EXPECT_EQ(program.Quit(), 0);
}

} // namespace
