// Finding pictures in the real program on a private X display, with a
// mount table whose only drive is a folder of the test: File > Find Images
// with the name "sun" opens a collection of the matching pictures of that
// drive and its subfolders, and the Edit menu renames the file behind an
// entry on the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/tests/ProgramDriver.h"
#include "platform/testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr long kSunColour = 0xF02010;
constexpr long kSunsetColour = 0xF0A020;
constexpr long kMoonColour = 0x2040E0;

bool NearColour(long a, long b)
{
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 8)
            return false;
    return true;
}

struct Spot {
    long count = 0;
    vl::test::ScreenPoint first;
};

Spot FindPicture(const vl::test::ScreenImage& screen, long colour)
{
    Spot spot;
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            if (NearColour(screen.At(x, y), colour) && spot.count++ == 0)
                spot.first = vl::test::ScreenPoint{x, y};
    return spot;
}

bool Exists(const fs::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Waits (at most 10 s) until the file's presence is as wanted.
bool WaitForFile(const fs::path& path, bool present)
{
    for (int i = 0; i < 100; ++i, usleep(100000))
        if (Exists(path) == present)
            return true;
    return false;
}

TEST(FindPicturesProgram, FindImagesSearchesTheDriveAndRenameActsOnTheDisk)
{
    if (!vl::test::ProgramDriver::Usable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
    vl::test::TempFolder temp("vlfindprogram.");
    ASSERT_TRUE(temp.Made());
    const fs::path root = temp.Path("");
    const fs::path drive = root / "drive";
    const fs::path photos = drive / "photos" / "summer";
    fs::create_directories(photos);
    vl::test::ProgramDriver program(1024, 768);
    const struct {
        const char* name;
        long colour;
    } pictures[] = {{"sun1.jpg", kSunColour}, {"sunset.jpg", kSunsetColour}, {"moon.jpg", kMoonColour}};
    for (const auto& picture : pictures) {
        char colour[40];
        std::snprintf(colour, sizeof colour, "xc:rgb(%ld,%ld,%ld)", picture.colour >> 16,
                      (picture.colour >> 8) & 0xFF, picture.colour & 0xFF);
        ASSERT_EQ(program.Display().Run({"convert", "-size", "160x120", colour, "-quality", "95",
                                         (photos / picture.name).string()})
                      .status,
                  0);
    }
    std::ofstream(root / "mounts") << "/dev/sdz1 " << drive.string() << " ext4 rw 0 0\n";
    setenv("VELLUNA_MOUNT_TABLE", (root / "mounts").c_str(), 1);
    const bool started = program.Start(root / "home");
    unsetenv("VELLUNA_MOUNT_TABLE");
    ASSERT_TRUE(started) << program.Errors();
    // The splash picture goes first.
    sleep(7);

    // File > Find Images, the name "sun", OK.
    ASSERT_TRUE(program.Keys({"alt+f", "i"}));
    sleep(1);
    ASSERT_TRUE(program.Keys({"s", "u", "n", "Return"}));
    Spot sun, sunset;
    for (int i = 0; i < 60 && (sun.count < 40 * 30 || sunset.count < 40 * 30); ++i, usleep(100000)) {
        const vl::test::ScreenImage screen = program.Screenshot();
        sun = FindPicture(screen, kSunColour);
        sunset = FindPicture(screen, kSunsetColour);
    }
    if (sun.count < 40 * 30 && std::getenv("VL_KEEP_SCREENS") != nullptr)
        program.Display().Run({"import", "-window", "root", std::getenv("VL_KEEP_SCREENS")});
    ASSERT_GE(sun.count, 40 * 30) << program.Errors();
    EXPECT_GE(sunset.count, 40 * 30);
    EXPECT_LT(FindPicture(program.Screenshot(), kMoonColour).count, 40) << "the moon does not match";

    // Edit > Rename File: the file on the disk takes the new name.
    ASSERT_TRUE(program.Click({sun.first.x + 10, sun.first.y + 10}));
    usleep(500000);
    ASSERT_TRUE(program.Keys({"alt+e", "l"}));
    sleep(1);
    ASSERT_TRUE(program.Keys({"d", "a", "w", "n", "period", "j", "p", "g", "Return"}));
    EXPECT_TRUE(WaitForFile(photos / "dawn.jpg", true)) << program.Errors();
    EXPECT_FALSE(Exists(photos / "sun1.jpg"));
    // The file is renamed before the dialog has gone and given the
    // collection window back its activation.
    sleep(1);

    EXPECT_TRUE(Exists(photos / "sunset.jpg"));
    EXPECT_TRUE(Exists(photos / "moon.jpg"));
    // File > Close (the second item whose letter is C, after Open
    // Collection) asks whether to keep the untitled collection: No.
    ASSERT_TRUE(program.Keys({"alt+f", "c", "c", "Return"}));
    sleep(1);
    // On a busy machine the question can come up after the answer was
    // typed: while the collection's window stays, answer again.
    bool closed = false;
    for (int answer = 0; answer < 3 && !closed; ++answer) {
        ASSERT_TRUE(program.Keys({"Right", "Return"}));
        for (int i = 0; i < 150 && !closed; ++i, usleep(100000))
            closed = FindPicture(program.Screenshot(), kSunsetColour).count < 40;
    }
    EXPECT_TRUE(closed) << program.Errors();
    EXPECT_EQ(program.Quit(), 0) << program.Errors();
}

} // namespace
