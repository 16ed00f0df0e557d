// Drives the real program on a private X display, as a person would: start
// it, find its window and its side panel on the screen, click a panel
// control by its id, drag the mouse in an image window, press keys, save and
// quit. Screens are read back as screenshots.
//
//   vl::test::ProgramDriver program(1280, 1024);
//   if (!vl::test::ProgramDriver::Usable()) GTEST_SKIP() << "no Xvfb";
//   ASSERT_TRUE(program.Start(folder / "home"));
//   ASSERT_TRUE(program.FindPanel());
//   program.ClickPanelControl(1637);
//   EXPECT_EQ(program.Quit(), 0);
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/testsupport/XServer.h"

namespace vl::test {

struct ScreenPoint {
    int x = -1;
    int y = -1;
};

// A screenshot: 0xRRGGBB per pixel, rows top to bottom.
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<long> pixels;
    bool Empty() const { return pixels.empty(); }
    long At(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? -1 : pixels[static_cast<size_t>(y) * width + x];
    }
};

// A picture of the resource library as 0xRRGGBB pixels, top row first.
struct LibraryPicture {
    int width = 0;
    int height = 0;
    std::vector<long> pixels;
    long At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// A 24-bit bitmap of the built resource library (VL_BIN_DIR), by id or
// name; empty when missing or of another depth.
LibraryPicture LoadLibraryPicture(int id);
LibraryPicture LoadLibraryPicture(const char* name);
// Where a library picture lies on the screen, pixel for pixel; {-1, -1}
// when nowhere.
ScreenPoint FindPictureOnScreen(const ScreenImage& screen, const LibraryPicture& art);

class ProgramDriver {
public:
    ProgramDriver(int screenWidth, int screenHeight);
    // Kills a program still running, then the display goes.
    ~ProgramDriver();
    ProgramDriver(const ProgramDriver&) = delete;
    ProgramDriver& operator=(const ProgramDriver&) = delete;

    // Xvfb, xdotool and ImageMagick are there and the program is built.
    static bool Usable();

    // Starts the built program with the settings home and arguments,
    // standard error into `home`/../stderr.txt; waits for its window.
    bool Start(const std::filesystem::path& home, const std::vector<std::string>& arguments = {});
    pid_t Pid() const { return pid_; }
    bool Running() const;
    // What the program wrote to its standard error so far.
    std::string Errors() const;

    XServer& Display() { return x_; }
    const std::string& WindowId() const { return window_; }
    ScreenImage Screenshot() const;

    // Looks (at most 20 s) for the side panel: the rows of its art under
    // its title plate, found on the screen. Its top-left corner on the
    // screen then is PanelOrigin().
    bool FindPanel();
    ScreenPoint PanelOrigin() const { return panel_; }
    // The centre of a panel control on the screen, from the panel's layout
    // (the four tabs and the title plate); {-1, -1} for other ids.
    ScreenPoint PanelControlCentre(int id) const;
    bool ClickPanelControl(int id);
    // The centre of a tool grid cell of the panel, found (for at most 10 s)
    // by the art of any of its states ("crop" looks for cropU, cropF, cropO
    // and cropD); {-1, -1} when it is not on the screen.
    ScreenPoint FindPanelCell(const std::string& base) const;

    // The first pixel of the colour on the screen, scanning rows from the
    // top; {-1, -1} when none.
    ScreenPoint FindColour(long colour) const;
    // FindColour, tried until the colour shows (at most 20 s).
    ScreenPoint WaitForColour(long colour) const;
    // Waits (at most 20 s) until the screen pixel has the colour.
    bool WaitForPixel(ScreenPoint at, long colour) const;
    // Writes a 24-bit BMP of one colour (0xRRGGBB) and size ("200x150") at
    // `picture`, starts the program on it and waits (at most 20 s) for its
    // window: the first screen pixel of the colour, {-1, -1} when anything
    // failed.
    ScreenPoint StartWithPicture(const std::filesystem::path& home, const std::filesystem::path& picture,
                                 const std::string& size, long colour);

    bool MoveMouse(ScreenPoint at);
    bool Click(ScreenPoint at);
    // Presses the left button at `from`, moves through `steps` points to
    // `to` and releases it there (an image window's drag).
    bool Drag(ScreenPoint from, ScreenPoint to, int steps = 8);
    // With the panel found: chooses the text tool on the FIX tools page,
    // opens a text box with a click at `at` and types `text` into it; the
    // box stays open. False when a step failed.
    bool TypeWithTextTool(ScreenPoint at, const std::string& text);
    // xdotool key names: "ctrl+s", "Return", "alt+f".
    bool Keys(const std::vector<std::string>& keys);
    // Types the text into the focused control.
    bool Type(const std::string& text);
    // Ctrl+S in the active window.
    bool Save();
    // Asks the program to quit (the quit signal) and waits at most 60 s:
    // its exit code, 128 + a signal, or -1 when it did not end (killed).
    int Quit();
    // The same, answering each question the program asks on the way out
    // (a save question) with the key, "alt+n" for No.
    int QuitAnswering(const std::string& key);
    // Where the program's main thread is: its innermost calls, one per
    // line, read with gdb (empty without gdb). For the message of a failed
    // wait: a modal loop, a dialog, or a thread waited for.
    std::string MainThreadCalls() const;

private:
    bool Tool(std::vector<std::string> argv) const;

    XServer x_;
    int width_;
    int height_;
    pid_t pid_ = -1;
    std::filesystem::path errors_;
    std::string window_;
    ScreenPoint panel_;
};

} // namespace vl::test
