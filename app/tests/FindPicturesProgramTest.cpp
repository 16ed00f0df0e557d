// Finding pictures in the real program on a private X display, with a
// mount table whose only drive is a folder of the test: File > Find Images
// with the name "sun" opens a collection of the matching pictures of that
// drive and its subfolders, and the Edit menu renames the file behind an
// entry on the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/SplashWindow.h"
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

// Caption colours of the classic theme: the active window's navy, and the
// grey the main window's caption turns while a dialog of its own is up.
constexpr long kActiveCaption = 0x000080;
constexpr long kInactiveCaption = 0x808080;
// The outline of a chosen entry in the grid.
constexpr long kChosenOutline = 0x00FF00;

// With VL_KEEP_SCREENS naming a PNG file, the screen of a failed wait goes
// there.
void KeepScreen(vl::test::ProgramDriver& program)
{
    if (const char* keep = std::getenv("VL_KEEP_SCREENS"))
        program.Display().Run({"import", "-window", "root", keep});
}

// How long each step took, for the message of a failed one: on a busy
// machine it tells a slow program from one that never answered.
class StepClock {
public:
    void Mark(const char* step)
    {
        const auto now = std::chrono::steady_clock::now();
        char line[120];
        std::snprintf(line, sizeof line, "  %s: %.1f s\n", step,
                      std::chrono::duration<double>(now - last_).count());
        text_ += line;
        last_ = now;
    }
    const std::string& Text() const { return text_; }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    std::string text_;
};

// The message of a failed step: what the program wrote, the steps so far
// and where its main thread stands.
std::string Stuck(vl::test::ProgramDriver& program, const StepClock& clock)
{
    return program.Errors() + "steps:\n" + clock.Text() + "the program's main thread:\n" + program.MainThreadCalls();
}

// Each wait looks every 0.1 s for at most 90 s: under a full test run
// beside a compiler the program can take that long to answer.
constexpr int kWaitSteps = 900;

// A point in the main window's caption, clear of its title and buttons.
vl::test::ScreenPoint MainCaption(const vl::test::ScreenImage& screen) { return {screen.width / 2, 5}; }

// Waits (at most 90 s) until the main window takes keys: its caption is
// drawn active and the splash picture, which goes first, is off the screen.
bool WaitForMainWindow(vl::test::ProgramDriver& program)
{
    const vl::test::LibraryPicture splash = vl::test::LoadLibraryPicture(static_cast<int>(kSplashBitmap));
    if (splash.width == 0)
        return false;
    for (int i = 0; i < kWaitSteps; ++i, usleep(100000)) {
        const vl::test::ScreenImage screen = program.Screenshot();
        if (!screen.Empty() && screen.At(MainCaption(screen).x, MainCaption(screen).y) == kActiveCaption &&
            vl::test::FindPictureOnScreen(screen, splash).x < 0)
            return true;
    }
    KeepScreen(program);
    return false;
}

// Where a modal window of the program (a dialog or a question) shows its
// caption: the middle of a run of 100 navy pixels below the menu bar that
// was not navy on the screen `before` the window was asked for. {-1, -1}
// while there is none, or while the main window's caption is not the
// inactive grey a modal window of its own turns it (the collection
// window's caption stays navy under a dialog and also when the display
// loses the keyboard, so a caption seen before does not count).
vl::test::ScreenPoint ModalCaption(const vl::test::ScreenImage& screen, const vl::test::ScreenImage& before)
{
    if (screen.Empty() || screen.At(MainCaption(screen).x, MainCaption(screen).y) != kInactiveCaption)
        return {};
    for (int y = 40; y < screen.height; ++y) {
        int run = 0;
        for (int x = 0; x < screen.width; ++x) {
            run = screen.At(x, y) == kActiveCaption ? run + 1 : 0;
            if (run == 100 && before.At(x - 50, y) != kActiveCaption)
                return {x - 50, y};
        }
    }
    return {};
}

// Waits (at most 90 s) for a modal window asked for after `before` was
// taken: it is on the screen, drawn active and so has the keys (its
// controls have their focus before it is first shown).
vl::test::ScreenPoint WaitForModal(vl::test::ProgramDriver& program, const vl::test::ScreenImage& before,
                                   int steps = kWaitSteps)
{
    for (int i = 0; i < steps; ++i, usleep(100000)) {
        const vl::test::ScreenPoint at = ModalCaption(program.Screenshot(), before);
        if (at.x >= 0)
            return at;
    }
    KeepScreen(program);
    return {};
}

// Waits (at most 90 s) until the modal window whose caption was at `at`
// has gone and the main window is active again.
bool WaitForModalGone(vl::test::ProgramDriver& program, vl::test::ScreenPoint at)
{
    for (int i = 0; i < kWaitSteps; ++i, usleep(100000)) {
        const vl::test::ScreenImage screen = program.Screenshot();
        if (!screen.Empty() && screen.At(MainCaption(screen).x, MainCaption(screen).y) == kActiveCaption &&
            screen.At(at.x, at.y) != kActiveCaption)
            return true;
    }
    KeepScreen(program);
    return false;
}

long CountColour(const vl::test::ScreenImage& screen, long colour)
{
    long count = 0;
    for (long pixel : screen.pixels)
        count += pixel == colour ? 1 : 0;
    return count;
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
    StepClock clock;
    ASSERT_TRUE(WaitForMainWindow(program)) << "the main window never took keys\n" << Stuck(program, clock);
    clock.Mark("main window");

    // File > Find Images, the name "sun" typed once the dialog has the
    // keys (its value field has the focus from the start), OK.
    const vl::test::ScreenImage empty = program.Screenshot();
    ASSERT_TRUE(program.Keys({"alt+f", "i"}));
    const vl::test::ScreenPoint find = WaitForModal(program, empty);
    ASSERT_GE(find.x, 0) << "no Find dialog\n" << Stuck(program, clock);
    clock.Mark("Find dialog");
    ASSERT_TRUE(program.Keys({"s", "u", "n", "Return"}));
    Spot sun, sunset;
    for (int i = 0; i < kWaitSteps && (sun.count < 40 * 30 || sunset.count < 40 * 30); ++i, usleep(100000)) {
        const vl::test::ScreenImage screen = program.Screenshot();
        sun = FindPicture(screen, kSunColour);
        sunset = FindPicture(screen, kSunsetColour);
    }
    if (sun.count < 40 * 30)
        KeepScreen(program);
    ASSERT_GE(sun.count, 40 * 30) << Stuck(program, clock);
    clock.Mark("pictures found");
    EXPECT_GE(sunset.count, 40 * 30);
    ASSERT_TRUE(WaitForModalGone(program, find)) << "the Find dialog stayed\n" << Stuck(program, clock);
    clock.Mark("Find dialog gone");
    EXPECT_LT(FindPicture(program.Screenshot(), kMoonColour).count, 40) << "the moon does not match";

    // Edit > Rename File once the click has chosen the entry (its outline
    // is drawn): the file on the disk takes the new name.
    const long outlinesBefore = CountColour(program.Screenshot(), kChosenOutline);
    ASSERT_TRUE(program.Click({sun.first.x + 10, sun.first.y + 10}));
    bool chosen = false;
    vl::test::ScreenImage collection;
    for (int i = 0; i < kWaitSteps && !chosen; ++i, usleep(100000)) {
        collection = program.Screenshot();
        chosen = CountColour(collection, kChosenOutline) > outlinesBefore + 100;
    }
    ASSERT_TRUE(chosen) << "the click chose no entry\n" << Stuck(program, clock);
    clock.Mark("entry chosen");
    ASSERT_TRUE(program.Keys({"alt+e", "l"}));
    const vl::test::ScreenPoint rename = WaitForModal(program, collection);
    ASSERT_GE(rename.x, 0) << "no Rename dialog\n" << Stuck(program, clock);
    clock.Mark("Rename dialog");
    ASSERT_TRUE(program.Keys({"d", "a", "w", "n", "period", "j", "p", "g", "Return"}));
    EXPECT_TRUE(WaitForFile(photos / "dawn.jpg", true)) << Stuck(program, clock);
    EXPECT_FALSE(Exists(photos / "sun1.jpg"));
    // The file is renamed before the dialog has gone and given the
    // collection window back its activation.
    ASSERT_TRUE(WaitForModalGone(program, rename)) << "the Rename dialog stayed\n" << Stuck(program, clock);
    clock.Mark("Rename dialog gone");

    EXPECT_TRUE(Exists(photos / "sunset.jpg"));
    EXPECT_TRUE(Exists(photos / "moon.jpg"));
    // Closing the window (Ctrl+F4) asks whether to keep the untitled
    // collection. Keys pressed while an operation still runs are dropped
    // (only Escape counts there): when no question has come after 30 s,
    // Escape leaves whatever is open and the close is asked for again, as a
    // user would. One key, so that a dropped key cannot turn the request
    // into another command (with File > C, C, Return a dropped C opened a
    // collection instead).
    vl::test::ScreenPoint question;
    for (int attempt = 0; attempt < 3 && question.x < 0; ++attempt) {
        const vl::test::ScreenImage before = program.Screenshot();
        ASSERT_TRUE(program.Keys({"ctrl+F4"}));
        question = WaitForModal(program, before, 300);
        if (question.x < 0) {
            ASSERT_TRUE(program.Keys({"Escape", "Escape"}));
        }
    }
    ASSERT_GE(question.x, 0) << "no question on closing\n" << Stuck(program, clock);
    clock.Mark("question");
    // No (its letter): answered again while the window stays.
    bool closed = false;
    for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
        ASSERT_TRUE(program.Keys({"alt+n"}));
        for (int i = 0; i < 300 && !closed; ++i, usleep(100000))
            closed = FindPicture(program.Screenshot(), kSunsetColour).count < 40;
    }
    if (!closed)
        KeepScreen(program);
    EXPECT_TRUE(closed) << Stuck(program, clock);
    EXPECT_EQ(program.Quit(), 0) << Stuck(program, clock);
}

} // namespace
