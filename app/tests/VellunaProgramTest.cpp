// The program as a process: it refuses to start without its resource
// library and ends cleanly when asked to quit; on a desktop (a private
// Xvfb) its window is as large as the display allows, a maximised main
// window follows the window's size, and that size is remembered.
#include "app/ImagingAppBase.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/XServer.h"
#include "platform/win/Resources.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ProgramBinFolder()
{
    const char* bin = std::getenv("VL_BIN_DIR");
    return bin != nullptr ? std::string(bin) : std::string();
}

using vl::test::ReadAll;

// Starts the program with standard error going to `errors`, the quit
// signals blocked (the program takes them with sigwait, so a signal sent
// before it waits stays pending), VELLUNA_HOME in the temp folder, a runtime
// folder of its own for the single-instance lock and no display unless one
// is given.
pid_t Start(const fs::path& program, const fs::path& errors, const fs::path& home,
            const std::vector<std::string>& arguments = {}, const std::string& display = std::string())
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGTERM);
    sigaddset(&quit, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &quit);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    const fs::path runtime = home.parent_path() / "run";
    std::error_code ignored;
    fs::create_directory(runtime, ignored);
    fs::permissions(runtime, fs::perms::owner_all, ignored);
    std::string homeVar = "VELLUNA_HOME=" + home.string();
    std::string runtimeVar = "XDG_RUNTIME_DIR=" + runtime.string();
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (entry.rfind("VELLUNA_HOME=", 0) != 0 && entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
            entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            entry.rfind("VELLUNA_SCALE=", 0) != 0 && entry.rfind("SDL_", 0) != 0)
            env.push_back(*e);
    }
    // On a display: one logical pixel per pixel, drawn without OpenGL so
    // that the test does not depend on the machine's GL driver.
    std::vector<std::string> displayVars{"DISPLAY=" + display, "VELLUNA_SCALE=1", "SDL_RENDER_DRIVER=software",
                                         "SDL_FRAMEBUFFER_ACCELERATION=0"};
    env.push_back(homeVar.data());
    env.push_back(runtimeVar.data());
    if (!display.empty())
        for (std::string& var : displayVars)
            env.push_back(var.data());
    env.push_back(nullptr);
    std::string programPath = program.string();
    std::vector<std::string> args = arguments;
    std::vector<char*> argv {programPath.data()};
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, programPath.c_str(), &actions, &attributes, argv.data(), env.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Waits for the process to end, at most 60 s; a process still running then
// is killed, so that a program that does not end fails the test instead of
// hanging it.
int WaitFor(pid_t pid)
{
    int status = 0;
    for (int i = 0; i < 6000; ++i) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return status;
        if (ended < 0 && errno != EINTR)
            return status;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Waits (polling, at most 30 s) until `path` exists while the process runs.
bool WaitForFile(const fs::path& path, pid_t pid)
{
    for (int i = 0; i < 3000; ++i) {
        if (fs::exists(path))
            return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return false;
        usleep(10000);
    }
    return false;
}

} // namespace

TEST(VellunaProgram, WithoutResourceLibraryReportsAndFails)
{
    ASSERT_FALSE(ProgramBinFolder().empty());
    vl::test::TempFolder temp("vlapp.");
    ASSERT_TRUE(temp.Made());
    const fs::path folder = temp.Root();
    fs::path program = folder / "velluna";
    fs::copy_file(fs::path(ProgramBinFolder()) / "velluna", program);
    ASSERT_FALSE(fs::exists(folder / "KESTROVA.DLL"));

    pid_t pid = Start(program, folder / "stderr.txt", folder / "home");
    ASSERT_GT(pid, 0);
    int status = WaitFor(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(folder / "stderr.txt"), "Unable to load resource DLL for application.\n");
}

TEST(VellunaProgram, WithResourceLibraryQuitsCleanlyOnRequest)
{
    ASSERT_FALSE(ProgramBinFolder().empty());
    ASSERT_TRUE(fs::exists(fs::path(ProgramBinFolder()) / "KESTROVA.DLL"));
    for (int quitSignal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(quitSignal);
        vl::test::TempFolder temp("vlapp.");
        ASSERT_TRUE(temp.Made());
        const fs::path folder = temp.Root();
        pid_t pid = Start(fs::path(ProgramBinFolder()) / "velluna", folder / "stderr.txt", folder / "home");
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, quitSignal), 0);
        int status = WaitFor(pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(ReadAll(folder / "stderr.txt"), "");
    }
}

TEST(VellunaProgram, SecondStartHandsOverToTheFirst)
{
    ASSERT_FALSE(ProgramBinFolder().empty());
    vl::test::TempFolder temp("vlapp.");
    ASSERT_TRUE(temp.Made());
    const fs::path folder = temp.Root();
    const fs::path program = fs::path(ProgramBinFolder()) / "velluna";
    pid_t first = Start(program, folder / "first.txt", folder / "home");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForFile(folder / "run" / "velluna.socket", first));
    // The engine is up once its spill file exists.
    ASSERT_TRUE(WaitForFile(folder / "home" / "cache" / "velluna.spl", first));

    pid_t second = Start(program, folder / "second.txt", folder / "home2");
    ASSERT_GT(second, 0);
    int status = WaitFor(second);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(folder / "second.txt"), "");
    // The second copy made no settings of its own.
    EXPECT_FALSE(fs::exists(folder / "home2" / "registry.ini"));

    // The first copy runs on until it is asked to quit.
    EXPECT_EQ(waitpid(first, &status, WNOHANG), 0);
    ASSERT_EQ(kill(first, SIGTERM), 0);
    status = WaitFor(first);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(folder / "first.txt"), "");
    // Shut-down closed and deleted the spill file.
    EXPECT_FALSE(fs::exists(folder / "home" / "cache" / "velluna.spl"));
}

TEST(VellunaProgram, StartForEmbeddingOrAutomationIsRefused)
{
    ASSERT_FALSE(ProgramBinFolder().empty());
    for (const char* flag : {"-Embedding", "/Automation"}) {
        SCOPED_TRACE(flag);
        vl::test::TempFolder temp("vlapp.");
        ASSERT_TRUE(temp.Made());
        const fs::path folder = temp.Root();
        pid_t pid = Start(fs::path(ProgramBinFolder()) / "velluna", folder / "stderr.txt", folder / "home", {flag});
        ASSERT_GT(pid, 0);
        int status = WaitFor(pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 0);
        EXPECT_EQ(ReadAll(folder / "stderr.txt"), std::string(kNoOleServerText) + "\n");
    }
}

TEST(VellunaProgram, ResourceLibraryCarriesTheApplicationTitle)
{
    ASSERT_FALSE(ProgramBinFolder().empty());
    HMODULE library = LoadLibrary((ProgramBinFolder() + "/KESTROVA.DLL").c_str());
    ASSERT_NE(library, nullptr);
    char title[64];
    EXPECT_EQ(LoadString(library, 2, title, sizeof title), 7);
    EXPECT_STREQ(title, "Velluna");
    EXPECT_TRUE(FreeLibrary(library));
}

namespace {

// The program's window on the display: its X id and its geometry.
struct DesktopWindow {
    std::string id;
    int x = -1, y = -1, width = 0, height = 0;
};

DesktopWindow FindDesktopWindow(const vl::test::XServer& x)
{
    DesktopWindow w;
    vl::test::ToolResult found = x.Run({"xdotool", "search", "--sync", "--name", "^Velluna"});
    w.id = found.output.substr(0, found.output.find('\n'));
    if (w.id.empty())
        return w;
    const std::string shell = x.Run({"xdotool", "getwindowgeometry", "--shell", w.id}).output;
    auto value = [&](const std::string& key) {
        const size_t at = shell.find(key + "=");
        return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + key.size() + 1);
    };
    w.x = value("X");
    w.y = value("Y");
    w.width = value("WIDTH");
    w.height = value("HEIGHT");
    return w;
}

// Looks at the screen until a pixel has the colour, at most 20 s: the
// program redraws when it gets round to it.
bool WaitForPixel(const vl::test::XServer& x, int px, int py, long colour)
{
    for (int i = 0; i < 200; ++i) {
        if (x.ScreenPixel(px, py) == colour)
            return true;
        usleep(100000);
    }
    return false;
}

} // namespace

TEST(VellunaProgram, OnADesktopTheMaximisedMainWindowFollowsTheWindowsSize)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1920, 1080);
    ASSERT_TRUE(x.Running());
    ASSERT_FALSE(ProgramBinFolder().empty());
    vl::test::TempFolder temp("vlapp.");
    ASSERT_TRUE(temp.Made());
    const fs::path folder = temp.Root();
    const fs::path home = folder / "home";
    fs::create_directories(home);
    // The main window was maximised when the program last closed.
    std::ofstream(home / "registry.ini") << "[HKEY_CURRENT_USER\\Software\\Lumivane\\Velluna\\Settings]\n"
                                            "WindowPos=sz:0 3 -1 -1 -1 -1 128 128 828 628\n";
    const fs::path program = fs::path(ProgramBinFolder()) / "velluna";

    pid_t pid = Start(program, folder / "stderr.txt", home, {}, x.Display());
    ASSERT_GT(pid, 0);
    DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    // Larger than the smallest screen on a 1920 x 1080 display.
    EXPECT_GT(w.width, 1024);
    EXPECT_GT(w.height, 768);
    const long caption = 0x000080;  // the active caption's navy
    EXPECT_TRUE(WaitForPixel(x, w.x + w.width - 60, w.y + 5, caption));

    ASSERT_EQ(x.Run({"xdotool", "windowsize", w.id, "1400", "900"}).status, 0);
    w = FindDesktopWindow(x);
    ASSERT_EQ(w.width, 1400);
    ASSERT_EQ(w.height, 900);
    // The caption runs to the new right edge and no further; the frame's
    // contents reach the bottom-right corner, beyond which the bare X root
    // (black) shows.
    EXPECT_TRUE(WaitForPixel(x, w.x + 1340, w.y + 5, caption));
    EXPECT_NE(x.ScreenPixel(w.x + 1400, w.y + 5), caption);
    EXPECT_NE(x.ScreenPixel(w.x + 1399, w.y + 899), 0);
    EXPECT_EQ(x.ScreenPixel(w.x + 1400, w.y + 899), 0);
    EXPECT_EQ(x.ScreenPixel(w.x + 1399, w.y + 900), 0);

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = WaitFor(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(folder / "stderr.txt"), "");

    // The next start opens at the size the window had.
    pid = Start(program, folder / "stderr.txt", home, {}, x.Display());
    ASSERT_GT(pid, 0);
    w = FindDesktopWindow(x);
    EXPECT_EQ(w.width, 1400);
    EXPECT_EQ(w.height, 900);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    status = WaitFor(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
