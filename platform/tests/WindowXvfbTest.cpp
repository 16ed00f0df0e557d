// The SDL2 presenter on a real X display (a private Xvfb): the window opens
// as large as the display allows, a resize by the desktop resizes the
// screen and a maximised window fills it (in the metrics and on a
// screenshot), and clipboard text goes to and comes from other X programs.
#include "WindowTestSupport.h"

#include "platform/present/SdlPresenter.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/XServer.h"
#include "platform/win/Clock.h"
#include "platform/win/Controls.h"
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"
#include "platform/win/Presenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <pthread.h>

using namespace vl::platform::testing;
using vl::platform::test::UiDriver;

namespace {

class WindowXvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vl::test::XServer::Installed())
            GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
        ASSERT_TRUE(x_.Running()) << "Xvfb did not start";
        env_.Set("DISPLAY", x_.Display().c_str());
        env_.Set("WAYLAND_DISPLAY", nullptr);
        env_.Set("SDL_VIDEODRIVER", "x11");
        // Drawn without OpenGL, so the test does not depend on the
        // machine's GL driver (Mesa's software one leaves blocks behind
        // that sanitizer builds report).
        env_.Set("SDL_RENDER_DRIVER", "software");
        env_.Set("SDL_FRAMEBUFFER_ACCELERATION", "0");
        env_.Set("VELLUNA_SCALE", "1");
        Log().Clear();
        SetHandler(nullptr);
    }
    void TearDown() override
    {
        vl::platform::SetPresenter(nullptr);
        EXPECT_TRUE(ui.Failures().empty());
    }

    // The display's events and the queue, handled as the program's loop would.
    void Pump()
    {
        vl::platform::CurrentPresenter().PumpEvents();
        ui.PumpUntilIdle();
        vl::platform::CurrentPresenter().Present();
    }

    // Pumps until `done` holds, at most 20 s: X answers come when they come.
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            Pump();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string DisplayWindowId()
    {
        vl::test::ToolResult r = x_.Run({"xdotool", "search", "--name", "Velluna on Xvfb"}, [this] { Pump(); });
        return r.output.substr(0, r.output.find('\n'));
    }

    vl::test::XServer x_{1920, 1080};
    vl::test::ScopedEnv env_;
    vl::test::SettingsHome home_;
    UiDriver ui;
};

// Forks made by this process from here on.
std::atomic<int> g_forks{0};

TEST_F(WindowXvfbTest, WithNoSessionBusInReachTheWindowOpensWithoutForkingABusStarter)
{
    // A desktop without a session bus: none named, none in the runtime folder.
    vl::test::TempFolder runtime;
    env_.Set("DBUS_SESSION_BUS_ADDRESS", nullptr);
    env_.Set("XDG_RUNTIME_DIR", runtime.Folder().c_str());
    env_.Set("SDL_AUDIODRIVER", "dummy");
    static bool counting = false;
    if (!counting) {
        pthread_atfork([] { ++g_forks; }, nullptr, nullptr);
        counting = true;
    }
    // A thread already running when the display is opened, as in the program.
    std::atomic<bool> stop{false};
    std::thread busy([&stop] {
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const int before = g_forks;
    auto presenter = vl::platform::CreateSdlPresenter("Velluna on Xvfb");
    stop = true;
    busy.join();
    ASSERT_NE(presenter, nullptr);
    vl::platform::SetPresenter(std::move(presenter));
    EXPECT_EQ(g_forks - before, 0);
    // Programs started later still look for a bus themselves.
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
}

TEST_F(WindowXvfbTest, TheScreenFollowsTheDesktopWindowAndAMaximisedWindowFillsIt)
{
    auto presenter = vl::platform::CreateSdlPresenter("Velluna on Xvfb");
    ASSERT_NE(presenter, nullptr);
    vl::platform::SetPresenter(std::move(presenter));
    // Opened on a 1920 x 1080 display: larger than the smallest screen.
    int width = 0, height = 0;
    ASSERT_TRUE(vl::platform::SdlDisplayWindowSize(&width, &height));
    EXPECT_GT(width, 1024);
    EXPECT_GT(height, 768);
    EXPECT_LE(width, 1920);
    EXPECT_LE(height, 1080);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), width);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), height);

    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{COLOR_WINDOW + 1});
    wc.lpszClassName = "XvfbWhite";
    RegisterClass(&wc);
    HWND main = CreateWindowEx(0, "XvfbWhite", "Main", WS_OVERLAPPEDWINDOW, 128, 128, 600, 400, nullptr, nullptr,
                               nullptr, nullptr);
    ShowWindow(main, SW_SHOWMAXIMIZED);
    Pump();
    const std::string id = DisplayWindowId();
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(x_.Run({"xdotool", "windowsize", id, "1400", "900"}, [this] { Pump(); }).status, 0);
    ASSERT_TRUE(PumpUntil([] { return GetSystemMetrics(SM_CXSCREEN) == 1400; }));
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 900);
    RECT work{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.right, 1400);
    EXPECT_EQ(work.bottom, 900);
    RECT client{};
    GetClientRect(main, &client);
    EXPECT_EQ(client.right, 1400);

    // On the screenshot: the maximised window's caption reaches the right
    // edge of the 1400-pixel window and stops there, and its white client
    // area fills the window down to its bottom-right corner.
    vl::test::ToolResult geometry = x_.Run({"xdotool", "getwindowgeometry", "--shell", id}, [this] { Pump(); });
    auto value = [&](const std::string& key) {
        const size_t at = geometry.output.find(key + "=");
        return at == std::string::npos ? -1 : std::stoi(geometry.output.substr(at + key.size() + 1));
    };
    const int left = value("X"), top = value("Y");
    ASSERT_GE(left, 0);
    ASSERT_EQ(value("WIDTH"), 1400);
    ASSERT_EQ(value("HEIGHT"), 900);
    const long caption = 0x000080;  // the active caption's navy
    auto pumping = [this] { Pump(); };
    EXPECT_EQ(x_.ScreenPixel(left + 5, top + 5, pumping), caption);
    EXPECT_EQ(x_.ScreenPixel(left + 1340, top + 5, pumping), caption);
    EXPECT_NE(x_.ScreenPixel(left + 1400, top + 5, pumping), caption);
    const long white = 0xFFFFFF;
    EXPECT_EQ(x_.ScreenPixel(left + 1399, top + 899, pumping), white);
    EXPECT_NE(x_.ScreenPixel(left + 1400, top + 899, pumping), white);
    EXPECT_NE(x_.ScreenPixel(left + 1399, top + 900, pumping), white);
}

// The program's own cursors (a tool's brush or magnifier) show as their
// pictures on the display, not as the arrow; the system shapes stay the
// display's.
TEST_F(WindowXvfbTest, AProgramCursorShowsItsPictureOnTheDisplay)
{
    auto presenter = vl::platform::CreateSdlPresenter("Velluna on Xvfb");
    ASSERT_NE(presenter, nullptr);
    vl::platform::SetPresenter(std::move(presenter));
    HMODULE module = LoadLibrary((vl::platform::ProgramFolder() + "vl_test_resources.so").c_str());
    ASSERT_NE(module, nullptr);
    HCURSOR tool = LoadCursor(module, MAKEINTRESOURCE(101));
    ASSERT_NE(tool, nullptr);

    SetCursor(tool);
    Pump();
    EXPECT_EQ(vl::platform::SdlDisplayPictureCursor(), tool);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    Pump();
    EXPECT_EQ(vl::platform::SdlDisplayPictureCursor(), nullptr);
    SetCursor(tool);
    Pump();
    EXPECT_EQ(vl::platform::SdlDisplayPictureCursor(), tool);
    SetCursor(LoadCursor(nullptr, IDC_CROSS));
    Pump();
    EXPECT_EQ(vl::platform::SdlDisplayPictureCursor(), nullptr);
    vl::platform::SetPresenter(nullptr);
    FreeLibrary(module);
}

// A double click on a program that is busy with the first press for longer
// than the double-click time is still a double click: the presses are timed
// by the X server, when the user made them, not when the program read them.
TEST_F(WindowXvfbTest, ADoubleClickOnABusyProgramIsStillADoubleClick)
{
    auto presenter = vl::platform::CreateSdlPresenter("Velluna on Xvfb");
    ASSERT_NE(presenter, nullptr);
    vl::platform::SetPresenter(std::move(presenter));
    HWND w = CreateWindowEx(0, LoggingClass(CS_DBLCLKS), "Clicked", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, nullptr,
                            nullptr, nullptr, nullptr);
    Pump();
    SetHandler([](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg == WM_LBUTTONDOWN)
            Sleep(2 * GetDoubleClickTime()); // the layer's clock moves on
        return false;
    });
    Log().Clear();
    const std::string id = DisplayWindowId();
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(x_.Run({"xdotool", "mousemove", "--window", id, "150", "150", "click", "--repeat", "2", "--delay",
                      "80", "1"},
                     [this] { Pump(); })
                  .status,
              0);
    EXPECT_TRUE(PumpUntil([w] { return Log().Count(WM_LBUTTONUP, w) == 2; }));
    EXPECT_EQ(Log().Count(WM_LBUTTONDOWN, w), 1);
    EXPECT_EQ(Log().Count(WM_LBUTTONDBLCLK, w), 1);
    SetHandler(nullptr);
    DestroyWindow(w);
}

TEST_F(WindowXvfbTest, ClipboardTextGoesToOtherProgramsAndComesFromThem)
{
    auto presenter = vl::platform::CreateSdlPresenter("Velluna on Xvfb");
    ASSERT_NE(presenter, nullptr);
    vl::platform::SetPresenter(std::move(presenter));
    HWND edit = MakeEditInOwner();
    Pump();

    SetWindowText(edit, "from Velluna\r\n\xC3\xA9t\xC3\xA9");
    SendMessage(edit, EM_SETSEL, 0, -1);
    SendMessage(edit, WM_COPY, 0, 0);
    // xclip asks this process for the text over X, so the display's events
    // are handled while it waits.
    vl::test::ToolResult pasted = x_.Run({"xclip", "-o", "-selection", "clipboard"}, [this] { Pump(); });
    EXPECT_EQ(pasted.status, 0);
    EXPECT_EQ(pasted.output, "from Velluna\n\xC3\xA9t\xC3\xA9");

    // xclip takes the clipboard from a process of its own that it leaves
    // behind, which may be a moment after it returns; until then the
    // program's own text pastes.
    ASSERT_EQ(x_.Run({"xclip", "-i", "-selection", "clipboard"}, {}, 20000, "copied in another program").status, 0);
    std::string text;
    EXPECT_TRUE(PumpUntil([&] {
        SetWindowText(edit, "");
        SendMessage(edit, WM_PASTE, 0, 0);
        char buffer[128] = {};
        GetWindowText(edit, buffer, sizeof buffer);
        text = buffer;
        return text == "copied in another program";
    })) << text;
}

// Typing on the X keyboard: characters off the US keys arrive as the
// display's layout gives them, each once, and Backspace takes one whole.
TEST_F(WindowXvfbTest, TextTypedOnTheDisplayReachesAnEditWhole)
{
    auto presenter = vl::platform::CreateSdlPresenter("Velluna on Xvfb");
    ASSERT_NE(presenter, nullptr);
    vl::platform::SetPresenter(std::move(presenter));
    HWND edit = MakeEditInOwner();
    SetFocus(edit);
    Pump();
    const std::string window = DisplayWindowId();
    ASSERT_FALSE(window.empty());
    auto text = [&] {
        char buffer[128] = {};
        GetWindowText(edit, buffer, sizeof buffer);
        return std::string(buffer);
    };
    ASSERT_EQ(x_.Run({"xdotool", "windowfocus", "--sync", window}, [this] { Pump(); }).status, 0);
    ASSERT_EQ(x_.Run({"xdotool", "type", "--window", window, "--delay", "120", "W\xC3\xB6rld \xC3\xA9\xE2\x82\xAC"},
                     [this] { Pump(); })
                  .status,
              0);
    EXPECT_TRUE(PumpUntil([&] { return text() == "W\xC3\xB6rld \xC3\xA9\xE2\x82\xAC"; })) << text();
    ASSERT_EQ(x_.Run({"xdotool", "key", "--window", window, "BackSpace"}, [this] { Pump(); }).status, 0);
    EXPECT_TRUE(PumpUntil([&] { return text() == "W\xC3\xB6rld \xC3\xA9"; })) << text();
}

} // namespace
