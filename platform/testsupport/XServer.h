// A private X display for a test that needs a real one (the SDL2 presenter
// on X11, the program under a desktop): an Xvfb server on a display number
// it picks itself, stopped when the object goes; and the X command-line
// tools (xdotool, xclip, ImageMagick's import) run against it.
//
//   vl::test::XServer x(1920, 1080);
//   if (!vl::test::XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
//   ASSERT_TRUE(x.Running());
//   vl::test::ToolResult r = x.Run({"xdotool", "search", "--name", "Velluna"});
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vl::test {

struct ToolResult {
    int status = -1;     // the exit status; -1 when it could not run or did not end in time
    std::string output;  // what it wrote to its standard output
};

class XServer {
public:
    // Starts Xvfb with one screen of the given size and 24-bit colour.
    XServer(int width, int height);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Xvfb, xdotool and xclip are all on the PATH (scripts/deps.sh installs them).
    static bool Installed();

    bool Running() const { return pid_ > 0; }
    // Ends the server now (as a crashed or closed X session does).
    void Stop();
    // ":N", the value for DISPLAY.
    const std::string& Display() const { return display_; }

    // Runs a tool on this display with `input` (at most 4 KB) on its
    // standard input and waits at most `timeoutMs` for it to end.
    // `whileWaiting` runs between looks, so a tool that asks the test's own
    // process something over X (the clipboard's owner, say) gets its
    // answer. A tool still running at the end is stopped.
    ToolResult Run(const std::vector<std::string>& argv, const std::function<void()>& whileWaiting = {},
                   int timeoutMs = 20000, const std::string& input = std::string()) const;

    // The colour of a pixel of the whole screen as a screenshot shows it,
    // 0xRRGGBB; -1 when no screenshot could be taken.
    long ScreenPixel(int x, int y, const std::function<void()>& whileWaiting = {}) const;
    // The pixels of a rectangle of the screen, row by row, each 0xRRGGBB;
    // empty when no screenshot could be taken.
    std::vector<long> ScreenPixels(int x, int y, int width, int height,
                                   const std::function<void()>& whileWaiting = {}) const;

    // The whole screen as a screenshot shows it: 3 bytes (red, green, blue)
    // per pixel, rows top to bottom; empty when none could be taken.
    std::string Screenshot() const;
    // How many pixels of the screen have the colour 0xRRGGBB; -1 when no
    // screenshot could be taken.
    long CountScreenPixels(long colour) const;

    // Asks the window to close as a window manager's close button does (a
    // WM_DELETE_WINDOW message of the WM_PROTOCOLS kind). `window` is an X
    // window id as xdotool prints it. False when the X library or the
    // display could not be had.
    bool SendCloseRequest(const std::string& window) const;

private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace vl::test
