// The program as a process. Headless: it refuses to start without its
// resource library, never waits for an answer nobody can give, keeps
// settings it cannot read, is one copy per settings home and ends in order
// when asked to quit. On a desktop (a private Xvfb): its window is as large
// as the display allows, a maximised main window follows the window's size,
// and that size is remembered.
#include "acquire/DeviceDescription.h"
#include "app/ImagingAppBase.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/DisplayToolCalls.h"
#include "model/TextObjectLayer.h"
#include "model/UndoStore.h"
#include "model/ViewToolCalls.h"
#include "tools/EditToolCalls.h"
#include "tools/TextLayer.h"
#include "tools/TextLayerRender.h"
#include "tools/TextMask.h"
#include "tools/TextStyle.h"
#include "platform/testsupport/FileAccess.h"
#include "platform/testsupport/SaneTestConfig.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/XServer.h"
#include "platform/win/Resources.h"
#include "platform/win/SingleInstance.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sched.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <link.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// How a start differs from the plain one.
struct StartOptions {
    std::vector<std::string> arguments;
    fs::path runtime;          // the runtime folder; empty: "run" beside the home
    fs::path workingFolder;    // empty: the test's own
    bool heldToFilePermissions = false; // root may not read every file
    std::string display;       // an X display; empty: none
    fs::path smallTmpfs;       // a folder that gets a full-sized 64 KiB tmpfs of the program's own
    rlim_t fileSizeLimit = RLIM_INFINITY; // bytes a file may grow to (ulimit -f)
};

StartOptions WithArguments(std::vector<std::string> arguments)
{
    StartOptions options;
    options.arguments = std::move(arguments);
    return options;
}

// Mounts a tmpfs of 64 KiB on `folder` in a mount namespace of the calling
// process's own, so that nobody else sees it and it goes with the process.
// Only async-signal-safe calls (it runs between fork and exec). False where
// the machine does not allow it.
bool MountSmallTmpfs(const char* folder)
{
    return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", folder, "tmpfs", 0, "size=64k") == 0;
}

// Whether a child may mount a small tmpfs of its own here.
bool SmallTmpfsAllowed(const fs::path& folder)
{
    const std::string path = folder.string();
    pid_t pid = fork();
    if (pid == 0)
        _exit(MountSmallTmpfs(path.c_str()) ? 0 : 1);
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts the program with standard error going to `errors`, the quit
// signals blocked (the program takes them with sigwait, so a signal sent
// before it waits stays pending), VELLUNA_HOME in the temp folder, a runtime
// folder of its own for the single-instance lock and no display unless one
// is given.
pid_t Start(const fs::path& program, const fs::path& errors, const fs::path& home,
            const StartOptions& options = {})
{
    const fs::path runtime = options.runtime.empty() ? home.parent_path() / "run" : options.runtime;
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
    std::vector<std::string> displayVars{"DISPLAY=" + options.display, "VELLUNA_SCALE=1",
                                         "SDL_RENDER_DRIVER=software", "SDL_FRAMEBUFFER_ACCELERATION=0"};
    env.push_back(homeVar.data());
    env.push_back(runtimeVar.data());
    if (!options.display.empty())
        for (std::string& var : displayVars)
            env.push_back(var.data());
    env.push_back(nullptr);
    std::string programPath = program.string();
    std::vector<std::string> args = options.arguments;
    std::vector<char*> argv {programPath.data()};
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string errorPath = errors.string();
    const std::string folder = options.workingFolder.string();
    const std::string tmpfs = options.smallTmpfs.string();
    const rlimit fileSize{options.fileSizeLimit, options.fileSizeLimit};
    sigset_t quit;
    sigemptyset(&quit);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&quit, signal);

    // The child is born with the quit signals blocked, so one sent at once
    // waits for the program. Only async-signal-safe calls between fork and
    // exec.
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &quit, &before);
    pid_t pid = fork();
    if (pid == 0) {
        // A group of its own, so that what a test leaves running (the
        // program and anything it started) can be ended together.
        setpgid(0, 0);
        int fd = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 2) < 0 || sigprocmask(SIG_SETMASK, &quit, nullptr) != 0 ||
            (!folder.empty() && chdir(folder.c_str()) != 0) ||
            (options.heldToFilePermissions && !vl::test::HoldChildToFilePermissions()) ||
            (!tmpfs.empty() && !MountSmallTmpfs(tmpfs.c_str())) ||
            (fileSize.rlim_cur != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &fileSize) != 0))
            _exit(127);
        execve(programPath.c_str(), argv.data(), env.data());
        _exit(127);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return pid;
}

// Waits for the process to end, at most `limitSeconds`; a process still
// running then is killed, so that a program that does not end fails the test
// instead of hanging it. `ended`, when not null, tells whether it ended by
// itself in time.
int WaitFor(pid_t pid, int limitSeconds = 60, bool* ended = nullptr)
{
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    if (ended != nullptr)
        *ended = true;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            return status;
        usleep(10000);
    }
    if (ended != nullptr)
        *ended = false;
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// True while the process has not ended (it is not reaped).
bool Running(pid_t pid)
{
    siginfo_t info {};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Kills the program when a failed assertion leaves it running behind its
// private display.
class ProgramGuard {
public:
    explicit ProgramGuard(pid_t pid) : pid_(pid) {}
    ~ProgramGuard()
    {
        if (pid_ > 0 && Running(pid_)) {
            // A program still running when its test failed shows where it
            // stands, for the failures seen only on a busy machine.
            if (::testing::Test::HasFailure()) {
                const int shown = std::system(("timeout 90 gdb -batch -nx -p " + std::to_string(pid_) +
                                               " -ex 'thread apply all bt 25' 2>/dev/null | head -c 20000 1>&2")
                                                  .c_str());
                (void)shown;
            }
            kill(pid_, SIGKILL);
            WaitFor(pid_, 10);
        }
    }
    ProgramGuard(const ProgramGuard&) = delete;
    ProgramGuard& operator=(const ProgramGuard&) = delete;

private:
    pid_t pid_;
};

// Waits (polling, at most 30 s) until `path` exists while the process runs.
bool WaitForFile(const fs::path& path, pid_t pid)
{
    for (int i = 0; i < 3000 && Running(pid); ++i) {
        if (fs::exists(path))
            return true;
        usleep(10000);
    }
    return fs::exists(path);
}

// Waits (polling, at most 30 s) until a spill file is in place: the file
// exists and another process holds its lock. The settings check makes,
// locks and removes a file of that name first, so a file seen held here may
// still be that one; WaitUntilAnswering tells when the engine's own is.
bool WaitForHeldSpill(const fs::path& spill, pid_t pid)
{
    for (int i = 0; i < 3000 && Running(pid); ++i) {
        const int fd = open(spill.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
            close(fd);
            if (held)
                return true;
        }
        usleep(10000);
    }
    return false;
}

// Waits (at most 30 s) until the copy listening on `socket` takes a
// hand-over that opens nothing. It answers only from its message loop, so
// its start-up is over then: the settings check's trial spill file is gone
// and the engine holds its own.
bool WaitUntilAnswering(const fs::path& socket, pid_t pid)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string path = socket.string();
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const std::string bytes = vl::platform::EncodeHandOver(vl::platform::HandOver {});
    bool sent = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()) &&
                shutdown(fd, SHUT_WR) == 0;
    char answer = 0;
    for (int i = 0; sent && i < 300 && Running(pid); ++i) {
        pollfd p {fd, POLLIN, 0};
        const int ready = poll(&p, 1, 100);
        if (ready > 0) {
            sent = recv(fd, &answer, 1, 0) == 1;
            break;
        }
    }
    close(fd);
    return sent && answer == 'A';
}

// Waits (polling, at most 30 s) until the file holds `text` while the process
// runs.
bool WaitForText(const fs::path& path, const std::string& text, pid_t pid)
{
    for (int i = 0; i < 3000 && Running(pid); ++i) {
        if (ReadAll(path).find(text) != std::string::npos)
            return true;
        usleep(10000);
    }
    return ReadAll(path).find(text) != std::string::npos;
}

// The program in a folder of the test's own, so that the resource library
// beside it is the test's to choose: a second name of the built program
// where the file system allows, else a copy.
fs::path PlaceProgram(const fs::path& folder)
{
    const fs::path program = folder / "velluna";
    std::error_code linkFailed;
    fs::create_hard_link(fs::path(ProgramBinFolder()) / "velluna", program, linkFailed);
    if (linkFailed)
        fs::copy_file(fs::path(ProgramBinFolder()) / "velluna", program);
    return program;
}

// The single-instance socket of the copy started with settings home `home`
// in the runtime folder `runtime`.
fs::path InstanceSocket(const fs::path& runtime, const fs::path& home)
{
    return runtime / ("velluna-" + vl::platform::SettingsHomeKey(home.string()) + ".socket");
}

// How the program ended: its exit code, 128 + the signal that ended it, or
// -1 when it was still running after `limitSeconds` (and was killed).
int ExitCode(pid_t pid, int limitSeconds = 60)
{
    bool ended = false;
    const int status = WaitFor(pid, limitSeconds, &ended);
    if (!ended)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The file the system loads for a name, as the loader found it.
std::string SystemLibraryPath(const char* name)
{
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return std::string();
    link_map* map = nullptr;
    std::string path;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
        path = map->l_name;
    dlclose(handle);
    return path;
}

// Each test in a folder of its own: the settings homes, runtime folders and
// standard error files of its starts.
class VellunaProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ProgramBinFolder().empty());
        ASSERT_TRUE(temp_.Made());
    }

    // A failed start on a busy machine is told by what the program wrote.
    // A program a failed assertion left running is ended with its group:
    // left behind, it would hold the test runner's output open.
    void TearDown() override
    {
        for (pid_t pid : started_) {
            if (pid > 0 && Running(pid)) {
                kill(-pid, SIGKILL);
                kill(pid, SIGKILL);
                WaitFor(pid, 10);
            }
        }
        if (!HasFailure() || !fs::exists(folder_ / "stderr.txt"))
            return;
        const std::string errors = ReadAll(folder_ / "stderr.txt");
        std::fprintf(stderr, "The program's standard error:\n%s\n", errors.substr(0, 8192).c_str());
    }

    // The built program, with its resource library beside it.
    static fs::path Built() { return fs::path(ProgramBinFolder()) / "velluna"; }

    // A start of `program` with settings home `home` in the test's folder and
    // standard error in the file `errors` there.
    pid_t StartIn(const std::string& errors, const std::string& home = "home", const StartOptions& options = {},
                  const fs::path& program = Built())
    {
        fs::create_directories((folder_ / errors).parent_path());
        const pid_t pid = Start(program, folder_ / errors, folder_ / home, options);
        started_.push_back(pid);
        return pid;
    }

    // A start on the test's X display with `arguments`, in the test's folder
    // (where the pictures it names were written).
    StartOptions OnDesktop(const vl::test::XServer& x, std::vector<std::string> arguments) const
    {
        StartOptions options = WithArguments(std::move(arguments));
        options.display = x.Display();
        options.workingFolder = folder_;
        return options;
    }

    std::string Errors(const std::string& name) const { return ReadAll(folder_ / name); }

    vl::test::TempFolder temp_{"vlapp."};
    const fs::path folder_ = temp_.Root();
    std::vector<pid_t> started_;
};

} // namespace

TEST_F(VellunaProgram, WithoutResourceLibraryReportsAndFails)
{
    const fs::path program = PlaceProgram(folder_);
    ASSERT_FALSE(fs::exists(folder_ / "KESTROVA.DLL"));
    pid_t pid = StartIn("stderr.txt", "home", {}, program);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ExitCode(pid), 1);
    EXPECT_EQ(Errors("stderr.txt"), "Unable to load resource DLL for application.\n");
}

// Every quit signal ends the program in order, at once or once it runs:
// the settings written at exit are on disk and the spill file is gone.
TEST_F(VellunaProgram, QuitSignalsShutDownInOrder)
{
    ASSERT_TRUE(fs::exists(fs::path(ProgramBinFolder()) / "KESTROVA.DLL"));
    for (bool running : {false, true}) {
        for (int quitSignal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
            const std::string run = std::to_string(quitSignal) + (running ? "-running" : "-at-once");
            SCOPED_TRACE(std::string(strsignal(quitSignal)) + (running ? " once running" : " at once"));
            pid_t pid = StartIn(run + "/stderr.txt", run + "/home");
            ASSERT_GT(pid, 0);
            const fs::path spill = folder_ / run / "home" / "cache" / "velluna.spl";
            if (running) {
                ASSERT_TRUE(WaitForFile(spill, pid));
            }
            ASSERT_EQ(kill(pid, quitSignal), 0);
            EXPECT_EQ(ExitCode(pid), 0);
            EXPECT_EQ(Errors(run + "/stderr.txt"), "");
            EXPECT_NE(ReadAll(folder_ / run / "home" / "registry.ini").find("\\Velluna\\Preferences]"),
                      std::string::npos);
            EXPECT_FALSE(fs::exists(spill));
        }
    }
}

// Starts with two settings homes run side by side, each with its own
// settings and image memory; a start with the first's home hands over to it
// and ends.
TEST_F(VellunaProgram, StartsWithTwoHomesRunSideBySide)
{
    pid_t first = StartIn("first.txt");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForFile(InstanceSocket(folder_ / "run", folder_ / "home"), first));
    // The engine is up once its spill file exists.
    ASSERT_TRUE(WaitForFile(folder_ / "home" / "cache" / "velluna.spl", first));

    pid_t beside = StartIn("beside.txt", "home2");
    ASSERT_GT(beside, 0);
    EXPECT_TRUE(WaitForFile(folder_ / "home2" / "cache" / "velluna.spl", beside));
    EXPECT_TRUE(Running(beside));

    pid_t third = StartIn("third.txt");
    ASSERT_GT(third, 0);
    EXPECT_EQ(ExitCode(third), 0);
    EXPECT_EQ(Errors("third.txt"), "");

    // Each runs on until it is asked to quit.
    EXPECT_TRUE(Running(first));
    for (const pid_t pid : {first, beside}) {
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(ExitCode(pid), 0);
    }
    EXPECT_EQ(Errors("first.txt"), "");
    EXPECT_EQ(Errors("beside.txt"), "");
    // Shut-down closed and deleted the spill files.
    EXPECT_FALSE(fs::exists(folder_ / "home" / "cache" / "velluna.spl"));
    EXPECT_FALSE(fs::exists(folder_ / "home2" / "cache" / "velluna.spl"));
}

TEST_F(VellunaProgram, StartForEmbeddingOrAutomationIsRefused)
{
    for (const char* flag : {"-Embedding", "/Automation"}) {
        SCOPED_TRACE(flag);
        const std::string run = flag + 1;
        pid_t pid = StartIn(run + "/stderr.txt", run + "/home", WithArguments({flag}));
        ASSERT_GT(pid, 0);
        EXPECT_EQ(ExitCode(pid), 1);
        EXPECT_EQ(Errors(run + "/stderr.txt"), std::string(kNoOleServerText) + "\n");
    }
}

TEST_F(VellunaProgram, ResourceLibraryCarriesTheApplicationTitle)
{
    HMODULE library = LoadLibrary((ProgramBinFolder() + "/KESTROVA.DLL").c_str());
    ASSERT_NE(library, nullptr);
    char title[64];
    EXPECT_EQ(LoadString(library, 2, title, sizeof title), 7);
    EXPECT_STREQ(title, "Velluna");
    EXPECT_TRUE(FreeLibrary(library));
}

// Headless, nobody can answer a message box: its text goes to standard error
// and the box answers at once. A start that cannot get its engine memory
// (the cache folder is a file, cannot be written, or is full) ends with the
// message and a failure instead of waiting for ever.
TEST_F(VellunaProgram, HeadlessStartWithAnUnusableCacheFolderEndsAtOnce)
{
    enum Kind { AFile, ReadOnly, Full };
    for (Kind kind : {AFile, ReadOnly, Full}) {
        SCOPED_TRACE(kind);
        const std::string run = "cache" + std::to_string(kind);
        const fs::path cache = folder_ / run / "home" / "cache";
        fs::create_directories(cache.parent_path());
        StartOptions options;
        if (kind == AFile) {
            vl::test::WriteAll(cache.string(), "a file where the cache folder belongs");
        } else {
            fs::create_directory(cache);
            if (kind == ReadOnly) {
                fs::permissions(cache, fs::perms::owner_read | fs::perms::owner_exec);
                options.heldToFilePermissions = true;
            } else if (!SmallTmpfsAllowed(cache)) {
                continue; // no mounts of our own on this machine
            } else {
                options.smallTmpfs = cache;
            }
        }
        pid_t pid = StartIn(run + "/stderr.txt", run + "/home", options);
        ASSERT_GT(pid, 0);
        const int exitCode = ExitCode(pid, 20);
        if (exitCode == 127 && Errors(run + "/stderr.txt").empty())
            continue; // root that cannot give up writing every folder
        EXPECT_EQ(exitCode, 1) << "-1: still waiting for an answer";
        EXPECT_EQ(Errors(run + "/stderr.txt"), "The image engine could not be started. There is not enough free "
                                               "space for the image memory. (-6001)\n");
    }
}

// A document named on the command line that cannot be opened is reported
// (by the name it has in the folder the program was started in) and the
// program runs on without it, until it is asked to quit.
TEST_F(VellunaProgram, HeadlessStartWithAMissingDocumentReportsAndRunsOn)
{
    const std::string report = "The file " + (folder_ / "missing.jpg").string() + " cannot be opened.\n";
    StartOptions options = WithArguments({"missing.jpg"});
    options.workingFolder = folder_;
    pid_t pid = StartIn("stderr.txt", "home", options);
    ASSERT_GT(pid, 0);
    const bool reported = WaitForText(folder_ / "stderr.txt", report, pid);
    if (!reported)
        kill(pid, SIGKILL); // a program left running would hold the test run open
    ASSERT_TRUE(reported) << Errors("stderr.txt");
    usleep(300 * 1000);
    EXPECT_TRUE(Running(pid));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);
    EXPECT_EQ(Errors("stderr.txt"), report);
}

// Settings that are there but cannot be read are reported once and left as
// they are; the program runs and ends as usual without writing over them.
TEST_F(VellunaProgram, UnreadableSettingsAreKept)
{
    const std::string original = "[HKEY_CURRENT_USER\\Software\\Lumivane\\Velluna\\Settings]\nWindowPos=sz:*\n";
    enum Kind { Folder, Pipe, NoPermission };
    for (Kind kind : {Folder, Pipe, NoPermission}) {
        SCOPED_TRACE(kind);
        const std::string run = "kind" + std::to_string(kind);
        const fs::path settings = folder_ / run / "home" / "registry.ini";
        fs::create_directories(settings.parent_path());
        if (kind == Folder) {
            fs::create_directory(settings);
            vl::test::WriteAll((settings / "inside").string(), original);
        } else if (kind == Pipe) {
            ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
        } else {
            vl::test::WriteAll(settings.string(), original);
            fs::permissions(settings, fs::perms::none);
        }
        StartOptions options;
        options.heldToFilePermissions = kind == NoPermission;
        pid_t pid = StartIn(run + "/stderr.txt", run + "/home", options);
        ASSERT_GT(pid, 0);
        if (!WaitForFile(folder_ / run / "home" / "cache" / "velluna.spl", pid) && kind == NoPermission &&
            geteuid() == 0) {
            ExitCode(pid);
            continue; // root that cannot give up reading every file
        }
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(ExitCode(pid), 0);
        const std::string errors = Errors(run + "/stderr.txt");
        EXPECT_EQ(errors.rfind("velluna: " + settings.string() + " cannot be read (", 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        if (kind == Folder)
            EXPECT_EQ(ReadAll(settings / "inside"), original);
        else if (kind == Pipe)
            EXPECT_TRUE(fs::is_fifo(settings));
        else
            EXPECT_EQ(ReadAll(settings), original);
    }
}

// A resource library cut short, or a shared object that is not one, is
// refused with the usual message: the program neither crashes in the loader
// nor runs without its texts.
TEST_F(VellunaProgram, CutOrForeignResourceLibraryIsRefused)
{
    const fs::path program = PlaceProgram(folder_);
    const std::string whole = ReadAll(fs::path(ProgramBinFolder()) / "KESTROVA.DLL");
    const std::string math = SystemLibraryPath("libm.so.6");
    ASSERT_FALSE(math.empty());

    std::vector<std::pair<std::string, std::string>> libraries;
    for (size_t size : {size_t{0}, size_t{63}, size_t{600}, size_t{1000}, size_t{4096}, size_t{8192}, size_t{12295}})
        libraries.emplace_back("cut to " + std::to_string(size), whole.substr(0, std::min(size, whole.size())));
    libraries.emplace_back("the system's libm", ReadAll(math));
    for (const auto& [what, bytes] : libraries) {
        SCOPED_TRACE(what);
        vl::test::WriteAll((folder_ / "KESTROVA.DLL").string(), bytes);
        pid_t pid = StartIn("stderr.txt", "home", {}, program);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(ExitCode(pid), 1);
        EXPECT_EQ(Errors("stderr.txt"), "Unable to load resource DLL for application.\n");
    }
}

// Two starts with one settings home and different runtime folders (a login
// over ssh beside the desktop) are one copy: the second hands over and ends,
// and the first keeps its spill file.
TEST_F(VellunaProgram, StartsSharingASettingsHomeAreOneCopy)
{
    const fs::path spill = folder_ / "home" / "cache" / "velluna.spl";
    StartOptions desktop;
    desktop.runtime = folder_ / "run-desktop";
    pid_t first = StartIn("first.txt", "home", desktop);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForFile(InstanceSocket(desktop.runtime, folder_ / "home"), first));
    ASSERT_TRUE(WaitUntilAnswering(InstanceSocket(desktop.runtime, folder_ / "home"), first));
    ASSERT_TRUE(WaitForHeldSpill(spill, first));
    struct stat before {};
    ASSERT_EQ(stat(spill.c_str(), &before), 0);

    StartOptions remote;
    remote.runtime = folder_ / "run-ssh";
    pid_t second = StartIn("second.txt", "home", remote);
    ASSERT_GT(second, 0);
    EXPECT_EQ(ExitCode(second, 20), 0) << "-1: the second start ran as a copy of its own";
    EXPECT_EQ(Errors("second.txt"), "");

    struct stat after {};
    ASSERT_EQ(stat(spill.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(Running(first));
    ASSERT_EQ(kill(first, SIGTERM), 0);
    EXPECT_EQ(ExitCode(first), 0);
    EXPECT_FALSE(fs::exists(spill));
}

// A second start hands its document and working folder to the first, which
// opens it as a start would (here: the file is not there, so the first
// reports that it cannot open it).
TEST_F(VellunaProgram, SecondStartForwardsItsDocument)
{
    pid_t first = StartIn("first.txt");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForFile(InstanceSocket(folder_ / "run", folder_ / "home"), first));

    StartOptions later = WithArguments({"photo.jpg"});
    later.workingFolder = folder_;
    pid_t second = StartIn("second.txt", "home", later);
    ASSERT_GT(second, 0);
    EXPECT_EQ(ExitCode(second), 0);
    EXPECT_EQ(Errors("second.txt"), "");
    // The first copy opens the name as the later start saw it, in the later
    // start's working folder.
    const std::string report = "The file " + (folder_ / "photo.jpg").string() + " cannot be opened.\n";
    EXPECT_TRUE(WaitForText(folder_ / "first.txt", report, first)) << Errors("first.txt");

    ASSERT_EQ(kill(first, SIGTERM), 0);
    EXPECT_EQ(ExitCode(first), 0);
}

// When the copy that holds the lock never takes the hand-over, the later
// start runs itself instead of ending with nothing shown.
TEST_F(VellunaProgram, StartRunsItselfWhenTheHandOverFails)
{
    fs::create_directory(folder_ / "run");
    fs::permissions(folder_ / "run", fs::perms::owner_all);
    const std::string lock = "velluna-" + vl::platform::SettingsHomeKey((folder_ / "home").string()) + ".lock";
    int held = open((folder_ / "run" / lock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    pid_t pid = StartIn("stderr.txt");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(WaitForFile(folder_ / "home" / "cache" / "velluna.spl", pid));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);
    EXPECT_EQ(Errors("stderr.txt"), "");
    close(held);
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
    // A sanitized program on a busy machine can take many seconds to show
    // its window.
    vl::test::ToolResult found = x.Run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Velluna"}, {}, 60000);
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

TEST_F(VellunaProgram, OnADesktopTheMaximisedMainWindowFollowsTheWindowsSize)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1920, 1080);
    ASSERT_TRUE(x.Running());
    const fs::path home = folder_ / "home";
    fs::create_directories(home);
    // The main window was maximised when the program last closed.
    std::ofstream(home / "registry.ini") << "[HKEY_CURRENT_USER\\Software\\Lumivane\\Velluna\\Settings]\n"
                                            "WindowPos=sz:0 3 -1 -1 -1 -1 128 128 828 628\n";
    StartOptions onDesktop;
    onDesktop.display = x.Display();

    pid_t pid = StartIn("stderr.txt", "home", onDesktop);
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
    EXPECT_EQ(ExitCode(pid), 0);
    EXPECT_EQ(Errors("stderr.txt"), "");

    // The next start opens at the size the window had.
    pid = StartIn("stderr.txt", "home", onDesktop);
    ASSERT_GT(pid, 0);
    w = FindDesktopWindow(x);
    EXPECT_EQ(w.width, 1400);
    EXPECT_EQ(w.height, 900);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);
}

namespace {

// Writes a picture with ImageMagick: `draw` in green on a `width` x
// `height` canvas of `colour`, as a 24-bit BMP with its newest header.
bool WritePictureWithImageMagick(const vl::test::XServer& x, const fs::path& file, int width, int height,
                                 const std::string& colour, const std::string& draw = std::string())
{
    std::vector<std::string> argv{"convert", "-size", std::to_string(width) + "x" + std::to_string(height),
                                  "xc:" + colour};
    if (!draw.empty())
        argv.insert(argv.end(), {"-fill", "rgb(20,180,60)", "-draw", draw});
    // Eight bits a sample: ImageMagick's own default for TIFF is sixteen.
    argv.insert(argv.end(), {"-alpha", "off", "-type", "TrueColor", "-depth", "8", file.string()});
    return x.Run(argv).status == 0 && fs::exists(file);
}

} // namespace

// A picture named on the command line shows in an image window; a later
// start with another picture hands it to the first, which shows it too; both
// are the recent files at exit, the newest first.
TEST_F(VellunaProgram, OnADesktopNamedPicturesOpenInImageWindows)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    // Left half red, right half green; and a blue one.
    if (!WritePictureWithImageMagick(x, folder_ / "halves.bmp", 200, 150, "rgb(200,30,40)", "rectangle 100,0 199,149"))
        GTEST_SKIP() << "ImageMagick's convert is missing";
    ASSERT_TRUE(WritePictureWithImageMagick(x, folder_ / "blue.bmp", 120, 90, "rgb(30,60,220)"));

    StartOptions first = OnDesktop(x, {"halves.bmp"});
    pid_t pid = StartIn("first.txt", "home", first);
    ASSERT_GT(pid, 0);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    // The first image window sits at the top left of the main window's
    // client area, below its caption and strip: the picture's left half at
    // (50, 150), its right half at (150, 150).
    EXPECT_TRUE(WaitForPixel(x, w.x + 50, w.y + 150, 0xC81E28)) << Errors("first.txt");
    EXPECT_TRUE(WaitForPixel(x, w.x + 150, w.y + 150, 0x14B43C))
        << "now " << std::hex << x.ScreenPixel(w.x + 150, w.y + 150);
    auto focus = [&] {
        std::string id = x.Run({"xdotool", "getwindowfocus"}).output;
        return id.substr(0, id.find('\n'));
    };
    ASSERT_EQ(focus(), w.id);

    // A second start on the same display hands its picture over without a
    // window of its own: the keyboard stays with the first copy.
    StartOptions later = OnDesktop(x, {"blue.bmp"});
    pid_t second = StartIn("second.txt", "home", later);
    ASSERT_GT(second, 0);
    EXPECT_EQ(ExitCode(second), 0);
    EXPECT_EQ(Errors("second.txt"), "");
    // The second window cascades one step down and right over the first.
    EXPECT_TRUE(WaitForPixel(x, w.x + 80, w.y + 150, 0x1E3CDC));
    EXPECT_EQ(focus(), w.id);

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);
    EXPECT_EQ(Errors("first.txt"), "");
    const std::string settings = ReadAll(folder_ / "home" / "registry.ini");
    EXPECT_NE(settings.find("File1=sz:" + (folder_ / "blue.bmp").string() + "\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("File2=sz:" + (folder_ / "halves.bmp").string() + "\n"), std::string::npos) << settings;
}

namespace {

// The caption colour of the active window: a message box over the hidden
// or inactive main window shows it.
constexpr long kActiveCaption = 0x000080;

// Waits (at most 20 s) until a message box's caption is on the screen.
bool WaitForBox(const vl::test::XServer& x, pid_t pid)
{
    for (int i = 0; i < 100 && Running(pid); ++i) {
        if (x.CountScreenPixels(kActiveCaption) > 1000)
            return true;
        usleep(200000);
    }
    return false;
}

} // namespace

// The window manager's close button while a message box is up (a picture
// cut short named on the command line is refused with one): the box stays
// until it is answered, the code that showed it goes on with its document
// and frame, and then the program ends in order. A quit signal (the system
// shutting down) answers the box itself, as its OK, and the program ends in
// the same order without anyone pressing a key.
TEST_F(VellunaProgram, OnADesktopAQuitUnderAMessageBoxWaitsForTheBox)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    if (x.Run({"convert", "-size", "400x300", "plasma:", "-quality", "95", (folder_ / "whole.jpg").string()}).status != 0)
        GTEST_SKIP() << "ImageMagick's convert is missing";
    const std::string whole = ReadAll(folder_ / "whole.jpg");
    ASSERT_GT(whole.size(), 4000u);
    vl::test::WriteAll((folder_ / "cut.jpg").string(), whole.substr(0, whole.size() / 2));

    for (const bool bySignal : {true, false}) {
        const std::string run = bySignal ? "signal" : "close";
        SCOPED_TRACE(run);
        StartOptions options = OnDesktop(x, {"cut.jpg"});
        pid_t pid = StartIn(run + "/stderr.txt", run + "/home", options);
        ASSERT_GT(pid, 0);
        const DesktopWindow w = FindDesktopWindow(x);
        ASSERT_FALSE(w.id.empty());
        const bool boxShown = WaitForBox(x, pid);
        if (!boxShown)
            kill(pid, SIGKILL);
        ASSERT_TRUE(boxShown) << Errors(run + "/stderr.txt");

        if (bySignal) {
            ASSERT_EQ(kill(pid, SIGTERM), 0);
        } else {
            ASSERT_TRUE(x.SendCloseRequest(w.id));
            usleep(500000);
            EXPECT_TRUE(Running(pid));
            EXPECT_GT(x.CountScreenPixels(kActiveCaption), 1000) << "the box went without an answer";
        }

        // Return answers each box in turn; the program then ends.
        for (int i = 0; i < 60 && !bySignal && Running(pid); ++i) {
            x.Run({"xdotool", "mousemove", "--window", w.id, "600", "600"});
            x.Run({"xdotool", "key", "Return"});
            usleep(300000);
        }
        EXPECT_EQ(ExitCode(pid, 20), 0);
        EXPECT_EQ(Errors(run + "/stderr.txt"), "");
        EXPECT_NE(ReadAll(folder_ / run / "home" / "registry.ini").find("\\Velluna\\Preferences]"), std::string::npos);
        EXPECT_FALSE(fs::exists(folder_ / run / "home" / "cache" / "velluna.spl"));
    }
}

// A settings folder that cannot be written is named at start-up (the start
// ends), rather than reported as a lack of space for the image memory.
TEST_F(VellunaProgram, AReadOnlySettingsFolderIsNamed)
{
    const fs::path home = folder_ / "home";
    fs::create_directories(home);
    fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec);
    StartOptions options;
    options.heldToFilePermissions = true;
    pid_t pid = StartIn("stderr.txt", "home", options);
    ASSERT_GT(pid, 0);
    const int exitCode = ExitCode(pid, 20);
    fs::permissions(home, fs::perms::owner_all);
    if (exitCode == 127 && Errors("stderr.txt").empty())
        GTEST_SKIP() << "root that cannot give up writing every folder";
    EXPECT_EQ(exitCode, 1);
    const std::string errors = Errors("stderr.txt");
    EXPECT_EQ(errors.rfind("The settings folder " + home.string() + "/ cannot be written.", 0), 0u) << errors;
    EXPECT_EQ(errors.find("(-6001)"), std::string::npos) << errors;
}

// Losing the display (the X server ends under the program) ends the program
// in order with status 1: the settings are written, the spill file is gone
// and the single-instance lock is free for the next start.
TEST_F(VellunaProgram, LosingTheDisplayEndsTheProgramInOrder)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    StartOptions onDesktop;
    onDesktop.display = x.Display();
    pid_t pid = StartIn("stderr.txt", "home", onDesktop);
    ASSERT_GT(pid, 0);
    const fs::path spill = folder_ / "home" / "cache" / "velluna.spl";
    ASSERT_FALSE(FindDesktopWindow(x).id.empty());
    ASSERT_TRUE(WaitForHeldSpill(spill, pid));
    ASSERT_TRUE(WaitForFile(InstanceSocket(folder_ / "run", folder_ / "home"), pid));

    x.Stop();
    EXPECT_EQ(ExitCode(pid, 20), 1) << "-1: still running without its display";
    EXPECT_EQ(Errors("stderr.txt"), "velluna: the display was lost\n");
    EXPECT_NE(ReadAll(folder_ / "home" / "registry.ini").find("\\Velluna\\Preferences]"), std::string::npos);
    EXPECT_FALSE(fs::exists(spill));
    EXPECT_FALSE(fs::exists(InstanceSocket(folder_ / "run", folder_ / "home")));
    const int lock = open((folder_ / "home" / "velluna.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    close(lock);
}

// A file-size limit (ulimit -f) is a full disk to the program, not the end
// of it: the settings that no longer fit are reported as not written and
// the program ends in order when asked (SIGXFSZ used to end it at once).
TEST_F(VellunaProgram, AFileSizeLimitIsAFailedWriteNotTheEnd)
{
    StartOptions limited;
    limited.fileSizeLimit = 1024;
    pid_t pid = StartIn("stderr.txt", "home", limited);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForFile(InstanceSocket(folder_ / "run", folder_ / "home"), pid));
    ASSERT_TRUE(WaitForFile(folder_ / "home" / "cache" / "velluna.spl", pid));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0) << "153: ended by SIGXFSZ";
    const std::string registry = (folder_ / "home" / "registry.ini").string();
    EXPECT_NE(Errors("stderr.txt").find("velluna: " + registry + " cannot be written (File too large)"),
              std::string::npos)
        << Errors("stderr.txt");
}

// At the first start on a desktop the main window fills the program's
// window, and three pictures named on the command line open in image
// windows placed by the window positioner: the first at the top left of
// the main window's client area, each next one 20 pixels right and down.
TEST_F(VellunaProgram, OnADesktopTheFirstStartFillsTheWindowAndImageWindowsCascadeByTwenty)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1280, 1024);
    ASSERT_TRUE(x.Running());
    const std::vector<std::pair<std::string, long>> pictures = {
        {"red.bmp", 0xC81E28}, {"green.bmp", 0x14B43C}, {"blue.bmp", 0x1E3CDC}};
    for (const auto& [name, colour] : pictures) {
        char rgb[32];
        std::snprintf(rgb, sizeof rgb, "rgb(%ld,%ld,%ld)", colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF);
        if (!WritePictureWithImageMagick(x, folder_ / name, 240, 160, rgb))
            GTEST_SKIP() << "ImageMagick's convert is missing";
    }
    StartOptions start = OnDesktop(x, {"red.bmp", "green.bmp", "blue.bmp"});
    pid_t pid = StartIn("stderr.txt", "home", start);
    ASSERT_GT(pid, 0);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    // Maximised: the active caption runs across the whole program window,
    // its last pixels included, so no program desktop shows beside it.
    const long caption = 0x000080;
    EXPECT_TRUE(WaitForPixel(x, w.x + w.width - 70, w.y + 2, caption));
    EXPECT_TRUE(WaitForPixel(x, w.x + 2, w.y + 2, caption));
    ASSERT_TRUE(WaitForPixel(x, w.x + 150, w.y + 200, pictures[2].second)) << Errors("stderr.txt");

    // Each picture's top-left corner: its leftmost and topmost pixel.
    const int width = 500, height = 400;
    const std::vector<long> shot = x.ScreenPixels(w.x, w.y, width, height);
    ASSERT_EQ(shot.size(), static_cast<size_t>(width * height));
    std::vector<POINT> corner;
    for (const auto& [name, colour] : pictures) {
        POINT c{width, height};
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px)
                if (shot[static_cast<size_t>(py * width + px)] == colour) {
                    c.x = std::min<LONG>(c.x, px);
                    c.y = std::min<LONG>(c.y, py);
                }
        corner.push_back(c);
    }
    EXPECT_EQ(corner[1].x - corner[0].x, 20);
    EXPECT_EQ(corner[1].y - corner[0].y, 20);
    EXPECT_EQ(corner[2].x - corner[1].x, 20);
    EXPECT_EQ(corner[2].y - corner[1].y, 20);
    // The first window stands at the client area's left edge: only the
    // image frame's border and the view's edge lie before its picture.
    EXPECT_LT(corner[0].x, 12);

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);
    EXPECT_EQ(Errors("stderr.txt"), "");
}

// Image > Automatic Fixes > Levels stretches a dull picture over the whole
// range in its window; Edit > Undo brings the picture back.
TEST_F(VellunaProgram, OnADesktopAutomaticLevelsStretchesThePictureAndUndoRestoresIt)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    // Two dull greys side by side: 110 on the left, 140 on the right.
    const fs::path picture = folder_ / "dull.bmp";
    if (x.Run({"convert", "-size", "200x150", "xc:rgb(110,110,110)", "-fill", "rgb(140,140,140)", "-draw",
               "rectangle 100,0 199,149", "-alpha", "off", "-type", "TrueColor", picture.string()})
                .status != 0)
        GTEST_SKIP() << "ImageMagick's convert is missing";

    StartOptions start = OnDesktop(x, {"dull.bmp"});
    pid_t pid = StartIn("stderr.txt", "home", start);
    ASSERT_GT(pid, 0);
    const ProgramGuard stop(pid);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    const int leftX = w.x + 50, rightX = w.x + 150, y = w.y + 150;
    ASSERT_TRUE(WaitForPixel(x, leftX, y, 0x6E6E6E)) << Errors("stderr.txt");
    EXPECT_TRUE(WaitForPixel(x, rightX, y, 0x8C8C8C)) << "now " << std::hex << x.ScreenPixel(rightX, y);

    // The menus by their keys: Alt+I, Automatic Fixes, Levels.
    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", w.id}).status, 0);
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "alt+i", "a", "l"}).status, 0);
    EXPECT_TRUE(WaitForPixel(x, leftX, y, 0x000000)) << "left " << std::hex << x.ScreenPixel(leftX, y);
    EXPECT_TRUE(WaitForPixel(x, rightX, y, 0xFFFFFF)) << "now " << std::hex << x.ScreenPixel(rightX, y);

    ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+z"}).status, 0);
    EXPECT_TRUE(WaitForPixel(x, leftX, y, 0x6E6E6E)) << "left " << std::hex << x.ScreenPixel(leftX, y);
    EXPECT_TRUE(WaitForPixel(x, rightX, y, 0x8C8C8C)) << "now " << std::hex << x.ScreenPixel(rightX, y);

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);
}

// Image > Mode by its keys on an RGB picture: each conversion shows the
// colours of its mode, and Edit > Undo brings the RGB picture back.
TEST_F(VellunaProgram, OnADesktopEveryModeShowsItsColoursAndUndoRestoresThePicture)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    // Orange (200, 100, 50) on the left, white on the right.
    const fs::path picture = folder_ / "orange.bmp";
    if (x.Run({"convert", "-size", "200x150", "xc:rgb(200,100,50)", "-fill", "white", "-draw",
               "rectangle 100,0 199,149", "-alpha", "off", "-type", "TrueColor", picture.string()})
            .status != 0)
        GTEST_SKIP() << "ImageMagick's convert is missing";

    StartOptions start = OnDesktop(x, {"orange.bmp"});
    pid_t pid = StartIn("stderr.txt", "home", start);
    ASSERT_GT(pid, 0);
    const ProgramGuard stop(pid);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    const int leftX = w.x + 50, rightX = w.x + 150, y = w.y + 150;
    constexpr long kOrange = 0xC86432;
    ASSERT_TRUE(WaitForPixel(x, leftX, y, kOrange)) << Errors("stderr.txt");

    struct ModeKey {
        const char* name;
        const char* key;
        long left; // -1: any colour but the orange
        long right;
    };
    // Grey images show through the marked-grey levels: white as 254.
    const ModeKey modes[] = {
        // The luminance (77 R + 150 G + 29 B) >> 8 is 124; 16 levels make it 119.
        {"Greyscale", "g", 0x7C7C7C, 0xFEFEFE},
        {"Grey Levels", "l", 0x767676, 0xFEFEFE},
        {"Indexed, Web Palette", "w", 0xCC6633, 0xFFFFFF},
        {"Black and White by Threshold", "t", 0x000000, 0xFEFEFE},
        {"RGB, Five Bits", "f", -1, 0xFFFFFF},
        {"CMYK", "c", -1, 0xFFFFFF},
    };
    for (const ModeKey& m : modes) {
        SCOPED_TRACE(m.name);
        ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", w.id}).status, 0);
        // Mode is the Image menu's first item (its letter is shared).
        ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "200", "alt+i", "Right", m.key}).status, 0);
        if (m.left >= 0) {
            EXPECT_TRUE(WaitForPixel(x, leftX, y, m.left)) << "left " << std::hex << x.ScreenPixel(leftX, y);
        } else {
            for (int i = 0; i < 100 && x.ScreenPixel(leftX, y) == kOrange; ++i)
                usleep(100000);
            EXPECT_NE(x.ScreenPixel(leftX, y), kOrange);
        }
        EXPECT_EQ(x.ScreenPixel(rightX, y), m.right);
        ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+z"}).status, 0);
        EXPECT_TRUE(WaitForPixel(x, leftX, y, kOrange)) << "left " << std::hex << x.ScreenPixel(leftX, y);
        EXPECT_TRUE(WaitForPixel(x, rightX, y, 0xFFFFFF)) << "now " << std::hex << x.ScreenPixel(rightX, y);
    }

    // Indexed with the web palette, saved as a BMP: Pillow reads a palette
    // image of the web colour and white.
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "200", "alt+i", "Right", "w"}).status, 0);
    ASSERT_TRUE(WaitForPixel(x, leftX, y, 0xCC6633));
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "200", "alt+f", "a"}).status, 0);
    usleep(1500000);
    ASSERT_EQ(x.Run({"xdotool", "type", "--delay", "50", "web.bmp"}).status, 0);
    ASSERT_EQ(x.Run({"xdotool", "key", "Return"}).status, 0);
    const fs::path saved = folder_ / "web.bmp";
    for (int i = 0; i < 100 && !fs::exists(saved); ++i)
        usleep(100000);
    usleep(500000);
    if (x.Run({"/usr/bin/python3", "-c", "import PIL"}).status == 0) {
        const vl::test::ToolResult read =
            x.Run({"/usr/bin/python3", "-c",
                   "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                   "print(im.mode, im.size, im.convert('RGB').getpixel((10, 10)), im.convert('RGB').getpixel((150, 10)))",
                   saved.string()});
        EXPECT_EQ(read.output, "P (200, 150) (204, 102, 51) (255, 255, 255)\n") << read.output;
    } else {
        ADD_FAILURE() << "Pillow is not installed for /usr/bin/python3 (python3-pil)";
    }

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);
}

namespace {

// The first screen point, row by row in the rectangle, of the colour; x -1
// when there is none.
POINT FindScreenColour(const vl::test::XServer& x, int left, int top, int width, int height, long colour)
{
    const std::vector<long> pixels = x.ScreenPixels(left, top, width, height);
    for (size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] == colour)
            return POINT{left + static_cast<LONG>(i % width), top + static_cast<LONG>(i / width)};
    return POINT{-1, -1};
}

// The first pixel of the colour on the screen, row by row from the top;
// looks `attempts` times, 200 ms apart. x -1 when none appeared.
POINT FindScreenColour(const vl::test::XServer& x, long colour, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const POINT found = FindScreenColour(x, 0, 0, 1024, 768, colour);
        if (found.x >= 0)
            return found;
        usleep(200000);
    }
    return POINT{-1, -1};
}

} // namespace

// View > Colour Palette shows the floating colour palette, which starts
// hidden; a click on the pure blue cell of its colour cube makes blue the
// foreground, which the palette's swatch shows; at exit the palette's
// visibility and place are in the registry.
TEST_F(VellunaProgram, OnADesktopTheColourPalettePicksTheForeground)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    StartOptions start;
    start.display = x.Display();
    pid_t pid = StartIn("stderr.txt", "home", start);
    ASSERT_GT(pid, 0);
    const ProgramGuard stop(pid);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", w.id}).status, 0);
    // View > Colour Palette by its keys (the menu given time to open; a
    // key lost while the program settles is pressed again). Cell 5 of the
    // cube is the only pure blue: its first pixel is the cell's top-left;
    // the foreground square of the swatch lies 72 pixels left of it and 25
    // below.
    POINT blue{-1, -1};
    for (int tries = 0; tries < 4 && blue.x < 0; ++tries) {
        x.Run({"xdotool", "key", "alt+v"});
        usleep(700000);
        x.Run({"xdotool", "key", "p"});
        blue = FindScreenColour(x, 0x0000FF, 15);
    }
    ASSERT_GE(blue.x, 0) << Errors("stderr.txt");
    const int swatchX = blue.x - 72, swatchY = blue.y + 25;
    EXPECT_NE(x.ScreenPixel(swatchX, swatchY), 0x0000FF);
    ASSERT_EQ(x.Run({"xdotool", "mousemove", std::to_string(blue.x + 3), std::to_string(blue.y + 3), "click", "1"})
                  .status,
              0);
    EXPECT_TRUE(WaitForPixel(x, swatchX, swatchY, 0x0000FF)) << std::hex << x.ScreenPixel(swatchX, swatchY);

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);
    const std::string registry = ReadAll((folder_ / "home" / "registry.ini").string());
    EXPECT_NE(registry.find("PalettePos=sz:1 "), std::string::npos) << registry;
}

namespace {

// The white text pixels of an image window's caption: the band from 38 to
// 22 rows above the picture's top, over the picture's first 150 columns
// (the caption's buttons lie further right).
int CaptionTextPixels(const vl::test::XServer& x, int pictureLeft, int pictureTop)
{
    int white = 0;
    for (long pixel : x.ScreenPixels(pictureLeft, pictureTop - 38, 150, 17))
        white += pixel == 0xFFFFFF ? 1 : 0;
    return white;
}

// A pixel whose red, green and blue are each within `tolerance` of `grey`.
bool IsGrey(long pixel, int grey, int tolerance)
{
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - grey) > tolerance)
            return false;
    return true;
}

} // namespace

// Image > Mode > Greyscale turns red, green, blue and white bars into their
// luminance on screen, the image window's title gets its "*", and closing
// the window asks whether to save; after Save, the file holds the greys,
// the "*" is gone and closing asks nothing.
TEST_F(VellunaProgram, OnADesktopGreyscaleShowsLuminanceMarksTheTitleAndAsksBeforeClosing)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    // Four bars of 50 x 150: red, green, blue, white.
    const fs::path picture = folder_ / "bars.bmp";
    if (x.Run({"convert", "-size", "200x150", "xc:rgb(255,0,0)", "-fill", "rgb(0,255,0)", "-draw",
               "rectangle 50,0 99,149", "-fill", "rgb(0,0,255)", "-draw", "rectangle 100,0 149,149", "-fill",
               "rgb(255,255,255)", "-draw", "rectangle 150,0 199,149", "-alpha", "off", "-type", "TrueColor",
               picture.string()})
            .status != 0)
        GTEST_SKIP() << "ImageMagick's convert is missing";
    struct Bar {
        long colour;
        int luminance; // 0.299 red + 0.587 green + 0.114 blue
    };
    const Bar bars[4] = {{0xFF0000, 76}, {0x00FF00, 150}, {0x0000FF, 29}, {0xFFFFFF, 255}};

    StartOptions start = OnDesktop(x, {"bars.bmp"});
    pid_t pid = StartIn("stderr.txt", "home", start);
    ASSERT_GT(pid, 0);
    const ProgramGuard stop(pid);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    ASSERT_TRUE(WaitForPixel(x, w.x + 30, w.y + 150, bars[0].colour)) << Errors("stderr.txt");

    // The picture's top-left corner: the first red pixel.
    const int seenWidth = 300, seenHeight = 300;
    const std::vector<long> shot = x.ScreenPixels(w.x, w.y, seenWidth, seenHeight);
    ASSERT_EQ(shot.size(), static_cast<size_t>(seenWidth * seenHeight));
    int left = seenWidth, top = seenHeight;
    for (int py = 0; py < seenHeight; ++py)
        for (int px = 0; px < seenWidth; ++px)
            if (shot[static_cast<size_t>(py * seenWidth + px)] == bars[0].colour) {
                left = std::min(left, w.x + px);
                top = std::min(top, w.y + py);
            }
    ASSERT_LT(left, w.x + seenWidth);
    const int y = top + 75;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(x.ScreenPixel(left + 25 + 50 * i, y), bars[i].colour) << i;
    const long activeCaption = 0x000080, inactiveCaption = 0x808080;
    const int captionX = w.x + 300, captionY = w.y + 5;
    EXPECT_EQ(x.ScreenPixel(captionX, captionY), activeCaption);
    const int plainTitle = CaptionTextPixels(x, left, top);
    EXPECT_GT(plainTitle, 0);

    // Alt+I, Mode (the first item), Greyscale.
    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", w.id}).status, 0);
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "alt+i", "Right", "g"}).status, 0);
    ASSERT_TRUE(WaitForPixel(x, left + 25, y, 0x4C4C4C)) << std::hex << x.ScreenPixel(left + 25, y);
    // Grey pictures are shown with seven bits a level: within 2 of the
    // luminance.
    for (int i = 0; i < 4; ++i) {
        const long seen = x.ScreenPixel(left + 25 + 50 * i, y);
        EXPECT_TRUE(IsGrey(seen, bars[i].luminance, 2)) << i << ": " << std::hex << seen;
    }
    // The title gained its "*".
    const int changedTitle = CaptionTextPixels(x, left, top);
    EXPECT_GT(changedTitle, plainTitle);

    // File > Close (the second item under C) asks whether to save: the
    // question takes the focus from the main window. Cancel keeps the window.
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "alt+f", "c", "c", "Return"}).status, 0);
    EXPECT_TRUE(WaitForPixel(x, captionX, captionY, inactiveCaption)) << "closing asked nothing";
    ASSERT_EQ(x.Run({"xdotool", "key", "Escape"}).status, 0);
    EXPECT_TRUE(WaitForPixel(x, captionX, captionY, activeCaption));
    EXPECT_TRUE(IsGrey(x.ScreenPixel(left + 75, y), bars[1].luminance, 2));

    // Ctrl+S writes the greys in the picture's own mode, and the "*" goes.
    const auto before = fs::last_write_time(picture);
    ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+s"}).status, 0);
    for (int i = 0; i < 200 && CaptionTextPixels(x, left, top) != plainTitle; ++i)
        usleep(100000);
    EXPECT_EQ(CaptionTextPixels(x, left, top), plainTitle);
    EXPECT_NE(fs::last_write_time(picture), before);
    const vl::test::ToolResult written =
        x.Run({"convert", picture.string(), "-format",
               "%[fx:round(255*p{25,75}.r)] %[fx:round(255*p{75,75}.r)] %[fx:round(255*p{125,75}.r)] "
               "%[fx:round(255*p{175,75}.r)] %[fx:round(255*p{75,75}.g)] %[fx:round(255*p{125,75}.b)]",
               "info:"});
    ASSERT_EQ(written.status, 0);
    int values[6] = {-1, -1, -1, -1, -1, -1};
    ASSERT_EQ(std::sscanf(written.output.c_str(), "%d %d %d %d %d %d", &values[0], &values[1], &values[2], &values[3],
                          &values[4], &values[5]),
              6)
        << written.output;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(values[i], bars[i].luminance, 1) << i;
    EXPECT_EQ(values[4], values[1]); // grey: green as red
    EXPECT_EQ(values[5], values[2]); // and blue as red

    // Closing the saved picture asks nothing: the window goes.
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "alt+f", "c", "c", "Return"}).status, 0);
    for (int i = 0; i < 200 && IsGrey(x.ScreenPixel(left + 75, y), bars[1].luminance, 2); ++i)
        usleep(100000);
    EXPECT_FALSE(IsGrey(x.ScreenPixel(left + 75, y), bars[1].luminance, 2));
    EXPECT_EQ(x.ScreenPixel(captionX, captionY), activeCaption);

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);
    EXPECT_EQ(Errors("stderr.txt"), "");
}

namespace {

// The top left of the first block of 100 x 3 pixels of the colour on the
// screen part (left, top, width, height), rows first; (-1, -1) when there is
// none. A block that size is a picture, not the letters of a caption or the
// light edge of a window's frame.
std::pair<int, int> FindColourBlock(const vl::test::XServer& x, int left, int top, int width, int height, long colour)
{
    const std::vector<long> shot = x.ScreenPixels(left, top, width, height);
    if (shot.size() != static_cast<size_t>(width) * height)
        return {-1, -1};
    const auto same = [colour](long pixel) { return pixel == colour; };
    for (int py = 0; py + 3 <= height; ++py)
        for (int px = 0; px + 100 <= width; ++px) {
            bool block = true;
            for (int row = 0; row < 3 && block; ++row) {
                const long* at = &shot[static_cast<size_t>(py + row) * width + px];
                block = std::all_of(at, at + 100, same);
            }
            if (block)
                return {left + px, top + py};
        }
    return {-1, -1};
}

// File > Close on the picture in front, whose pixel (x, y) has the colour
// and whose main window's caption pixel is active. True when the picture
// went without a question; a question that came is answered No.
bool ClosesWithoutAQuestion(vl::test::XServer& x, int pictureX, int pictureY, long colour, int captionX,
                            int captionY)
{
    if (x.Run({"xdotool", "key", "--delay", "150", "alt+f", "c", "c", "Return"}).status != 0)
        return false;
    for (int i = 0; i < 200 && x.ScreenPixel(pictureX, pictureY) == colour &&
                    x.ScreenPixel(captionX, captionY) == kActiveCaption;
         ++i)
        usleep(100000);
    if (x.ScreenPixel(captionX, captionY) != kActiveCaption) {
        x.Run({"xdotool", "key", "n"});
        return false;
    }
    return x.ScreenPixel(pictureX, pictureY) != colour;
}

} // namespace

// Select All and Copy take the picture and change nothing: its title gets
// no "*" and closing it asks nothing. The copy outlives its picture: a white
// picture opened afterwards takes it with Paste where it was copied from,
// its two halves in their colours, and its title gets the "*".
TEST_F(VellunaProgram, OnADesktopACopiedPictureClosesWithoutAQuestionAndPastesIntoTheNextOne)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    const long red = 0xC81E28, green = 0x14B43C, white = 0xFFFFFF;
    if (!WritePictureWithImageMagick(x, folder_ / "halves.bmp", 200, 150, "rgb(200,30,40)", "rectangle 100,0 199,149"))
        GTEST_SKIP() << "ImageMagick's convert is missing";
    ASSERT_TRUE(WritePictureWithImageMagick(x, folder_ / "white.bmp", 300, 200, "rgb(255,255,255)"));

    StartOptions start = OnDesktop(x, {"halves.bmp"});
    pid_t pid = StartIn("stderr.txt", "home", start);
    ASSERT_GT(pid, 0);
    const ProgramGuard stop(pid);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    ASSERT_TRUE(WaitForPixel(x, w.x + 50, w.y + 150, red)) << Errors("stderr.txt");
    const auto [left, top] = FindColourBlock(x, w.x, w.y, 400, 400, red);
    ASSERT_GE(left, 0);
    const int plainTitle = CaptionTextPixels(x, left, top);
    EXPECT_GT(plainTitle, 0);
    const int captionX = w.x + 400, captionY = w.y + 5;
    EXPECT_EQ(x.ScreenPixel(captionX, captionY), kActiveCaption);

    // Ctrl+A, Ctrl+C, then File > Close: the window goes without a question
    // (one would take the focus from the main window).
    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", w.id}).status, 0);
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "ctrl+a", "ctrl+c"}).status, 0);
    EXPECT_TRUE(ClosesWithoutAQuestion(x, left + 50, top + 75, red, captionX, captionY))
        << "closing a picture only copied asked a question";

    // The white picture, handed over by a second start.
    StartOptions later = OnDesktop(x, {"white.bmp"});
    pid_t second = StartIn("second.txt", "home", later);
    ASSERT_GT(second, 0);
    EXPECT_EQ(ExitCode(second), 0);
    std::pair<int, int> page{-1, -1};
    for (int i = 0; i < 200 && page.first < 0; ++i) {
        page = FindColourBlock(x, w.x, w.y, 500, 400, white);
        if (page.first < 0)
            usleep(100000);
    }
    ASSERT_GE(page.first, 0) << Errors("stderr.txt");
    const int pageTitle = CaptionTextPixels(x, page.first, page.second);

    // Ctrl+V: the copy lies where it was copied from, over the picture's top
    // left 200 x 150; the rest stays white.
    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", w.id}).status, 0);
    ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+v"}).status, 0);
    EXPECT_TRUE(WaitForPixel(x, page.first + 50, page.second + 75, red))
        << std::hex << x.ScreenPixel(page.first + 50, page.second + 75);
    EXPECT_EQ(x.ScreenPixel(page.first + 150, page.second + 75), green);
    EXPECT_EQ(x.ScreenPixel(page.first + 5, page.second + 5), red);
    EXPECT_EQ(x.ScreenPixel(page.first + 194, page.second + 144), green);
    EXPECT_EQ(x.ScreenPixel(page.first + 250, page.second + 75), white);
    EXPECT_EQ(x.ScreenPixel(page.first + 100, page.second + 175), white);
    for (int i = 0; i < 50 && CaptionTextPixels(x, page.first, page.second) == pageTitle; ++i)
        usleep(100000);
    EXPECT_GT(CaptionTextPixels(x, page.first, page.second), pageTitle) << "the paste left no \"*\"";

    // Quitting asks about the pasted picture alone; No lets the program end.
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    for (int i = 0; i < 200 && x.ScreenPixel(captionX, captionY) == kActiveCaption; ++i)
        usleep(100000);
    EXPECT_NE(x.ScreenPixel(captionX, captionY), kActiveCaption) << "quitting asked nothing";
    ASSERT_EQ(x.Run({"xdotool", "key", "n"}).status, 0);
    EXPECT_EQ(ExitCode(pid), 0);
    EXPECT_EQ(Errors("stderr.txt"), "");
}

// A picture another program wrote (a TIFF from ImageMagick), selected,
// copied and put through Levels with nothing moved, is as it was: File >
// Close asks nothing, and the program ends without a question.
TEST_F(VellunaProgram, OnADesktopCopyAndLevelsWithNothingMovedLeaveAPictureThatClosesWithoutAQuestion)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    const long red = 0xC81E28;
    if (!WritePictureWithImageMagick(x, folder_ / "halves.tif", 200, 150, "rgb(200,30,40)", "rectangle 100,0 199,149"))
        GTEST_SKIP() << "ImageMagick's convert is missing";

    StartOptions start = OnDesktop(x, {"halves.tif"});
    pid_t pid = StartIn("stderr.txt", "home", start);
    ASSERT_GT(pid, 0);
    const ProgramGuard stop(pid);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    ASSERT_TRUE(WaitForPixel(x, w.x + 50, w.y + 150, red)) << Errors("stderr.txt");
    const auto [left, top] = FindColourBlock(x, w.x, w.y, 400, 400, red);
    ASSERT_GE(left, 0);
    const int captionX = w.x + 400, captionY = w.y + 5;
    ASSERT_EQ(x.ScreenPixel(captionX, captionY), kActiveCaption);

    // Ctrl+A, Ctrl+C, then Image > Levels... and OK at once.
    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", w.id}).status, 0);
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "ctrl+a", "ctrl+c", "alt+i", "l"}).status, 0);
    for (int i = 0; i < 100 && x.ScreenPixel(captionX, captionY) == kActiveCaption; ++i)
        usleep(100000);
    ASSERT_NE(x.ScreenPixel(captionX, captionY), kActiveCaption) << "Levels did not open";
    ASSERT_EQ(x.Run({"xdotool", "key", "Return"}).status, 0);
    for (int i = 0; i < 100 && x.ScreenPixel(captionX, captionY) != kActiveCaption; ++i)
        usleep(100000);
    ASSERT_EQ(x.ScreenPixel(captionX, captionY), kActiveCaption);
    EXPECT_EQ(x.ScreenPixel(left + 50, top + 75), red);

    // File > Close: the window goes without a question.
    EXPECT_TRUE(ClosesWithoutAQuestion(x, left + 50, top + 75, red, captionX, captionY)) << "closing asked a question";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);
    EXPECT_EQ(Errors("stderr.txt"), "");
}

// Sharpen pushes the samples beside an edge apart, soften pulls them
// together; each is undone by Ctrl+Z. On a step from 100 to 160 the smoothed
// values beside it are 111 and 148, so sharpen (50) gives 95 and 166 and
// soften (-20) gives 102 and 158.
TEST_F(VellunaProgram, OnADesktopAutomaticSharpenAndSoftenChangeTheEdgeAndUndoRestoresIt)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    const fs::path picture = folder_ / "step.bmp";
    if (x.Run({"convert", "-size", "200x250", "xc:rgb(100,100,100)", "-fill", "rgb(160,160,160)", "-draw",
               "rectangle 100,0 199,249", "-alpha", "off", "-type", "TrueColor", picture.string()})
            .status != 0)
        GTEST_SKIP() << "ImageMagick's convert is missing";

    StartOptions start = OnDesktop(x, {"step.bmp"});
    pid_t pid = StartIn("stderr.txt", "home", start);
    ASSERT_GT(pid, 0);
    const ProgramGuard stop(pid);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    // The step: the first column of the lighter grey right of the darker one.
    const int y = w.y + 150;
    ASSERT_TRUE(WaitForPixel(x, w.x + 20, y, 0x646464)) << Errors("stderr.txt");
    int edge = w.x + 20;
    while (edge < w.x + 300 && x.ScreenPixel(edge, y) != 0xA0A0A0)
        ++edge;
    const int leftX = edge - 1, rightX = edge, farX = w.x + 20;
    auto row = [&] {
        std::ostringstream text;
        for (int at = leftX - 2; at <= rightX + 2; ++at)
            text << std::hex << x.ScreenPixel(at, y) << ' ';
        return text.str();
    };
    EXPECT_EQ(x.ScreenPixel(leftX, y), 0x646464) << row();
    EXPECT_EQ(x.ScreenPixel(rightX, y), 0xA0A0A0) << row();
    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", w.id}).status, 0);

    struct Fix {
        const char* key;
        uint32_t left, right;
    };
    for (const Fix& fix : {Fix{"h", 0x5F5F5F, 0xA6A6A6}, Fix{"o", 0x666666, 0x9E9E9E}}) {
        SCOPED_TRACE(fix.key);
        // Image, Automatic Fixes, then the fix by its key.
        ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "alt+i", "a", fix.key}).status, 0);
        EXPECT_TRUE(WaitForPixel(x, leftX, y, fix.left)) << row();
        EXPECT_TRUE(WaitForPixel(x, rightX, y, fix.right)) << "now " << std::hex << x.ScreenPixel(rightX, y);
        EXPECT_EQ(x.ScreenPixel(farX, y), 0x646464); // flat areas stay as they were
        if (const char* shot = std::getenv("VL_FIX_SCREENSHOTS"))
            x.Run({"import", "-window", "root", std::string(shot) + "-" + fix.key + ".png"});
        ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+z"}).status, 0);
        EXPECT_TRUE(WaitForPixel(x, leftX, y, 0x646464)) << "left " << std::hex << x.ScreenPixel(leftX, y);
        EXPECT_TRUE(WaitForPixel(x, rightX, y, 0xA0A0A0)) << "now " << std::hex << x.ScreenPixel(rightX, y);
    }
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);
}

namespace {

// The top-left corner on screen of the first run of `colour` in the window's
// first 400 x 400 pixels.
bool FindColourCorner(const vl::test::XServer& x, const DesktopWindow& w, long colour, int* left, int* top)
{
    const int side = 400;
    const std::vector<long> shot = x.ScreenPixels(w.x, w.y, side, side);
    *left = *top = -1;
    for (int py = 0; py < side && *top < 0; ++py)
        for (int px = 0; px < side; ++px)
            if (shot[static_cast<size_t>(py * side + px)] == colour) {
                *top = w.y + py;
                break;
            }
    for (int px = 0; px < side && *left < 0; ++px)
        for (int py = 0; py < side; ++py)
            if (shot[static_cast<size_t>(py * side + px)] == colour) {
                *left = w.x + px;
                break;
            }
    return *left >= 0 && *top >= 0;
}

} // namespace

// Image > Rotate > By Angle... with 10 degrees turns the picture: it grows
// to the turned bounds, its old corner shows the background the turn
// uncovers, its middle keeps its colour, no failure box comes up; Edit >
// Undo brings the picture back.
// The sample plug-ins built with the tests (acquire/tests/plugins) in the
// plug-in folder: the image window's Filters menu lists them, the Invert
// filter turns the picture into its negative and Undo brings it back; the
// Gradient acquire module opens its pictures.
TEST_F(VellunaProgram, OnADesktopTheInvertPlugInNegatesThePictureAndUndoRestoresIt)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    const fs::path samples = fs::path(ProgramBinFolder()) / ".." / "tests" / "plugins";
    ASSERT_TRUE(fs::exists(samples / "Invert.8bf")) << samples;
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    const fs::path picture = folder_ / "flat.bmp";
    if (x.Run({"convert", "-size", "200x150", "xc:rgb(100,100,100)", "-alpha", "off", "-type", "TrueColor",
               picture.string()})
            .status != 0)
        GTEST_SKIP() << "ImageMagick's convert is missing";
    const fs::path home = folder_ / "home";
    fs::create_directories(home);
    std::ofstream(home / "registry.ini") << "[HKEY_CURRENT_USER\\Software\\Lumivane\\Velluna\\Plugins]\n"
                                         << "PlugInPath=sz:" << fs::canonical(samples).string() << "/\n";

    StartOptions start = OnDesktop(x, {"flat.bmp"});
    pid_t pid = StartIn("stderr.txt", "home", start);
    ASSERT_GT(pid, 0);
    const ProgramGuard stop(pid);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    ASSERT_TRUE(WaitForPixel(x, w.x + 60, w.y + 150, 0x646464)) << Errors("stderr.txt");
    int left = 0, top = 0;
    ASSERT_TRUE(FindColourCorner(x, w, 0x646464, &left, &top));

    // Filters, then its second item: Invert (the module's later filter,
    // Probe, comes first).
    ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", w.id, "163", "27", "click", "1"}).status, 0);
    usleep(500000);
    if (const char* shot = std::getenv("VL_PLUGIN_SCREENSHOTS"))
        x.Run({"import", "-window", "root", std::string(shot) + "-menu.png"});
    ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", w.id, "177", "67", "click", "1"}).status, 0);
    EXPECT_TRUE(WaitForPixel(x, left + 100, top + 75, 0x9B9B9B)) << std::hex << x.ScreenPixel(left + 100, top + 75);
    EXPECT_TRUE(WaitForPixel(x, left + 5, top + 5, 0x9B9B9B)) << "now " << std::hex << x.ScreenPixel(left + 5, top + 5);
    if (const char* shot = std::getenv("VL_PLUGIN_SCREENSHOTS"))
        x.Run({"import", "-window", "root", std::string(shot) + "-inverted.png"});

    ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+z"}).status, 0);
    EXPECT_TRUE(WaitForPixel(x, left + 100, top + 75, 0x646464)) << std::hex << x.ScreenPixel(left + 100, top + 75);

    // File, Acquire Plug-ins, Gradient: the module delivers two pictures,
    // each in a window of its own; their last pixels are yellow, the
    // second's with blue 100. The windows of such small pictures keep
    // their least size, so the second, a step further, covers the first:
    // Ctrl+F6 brings each window to the front in turn.
    ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", w.id, "14", "27", "click", "1"}).status, 0);
    usleep(500000);
    ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", w.id, "58", "337", "click", "1"}).status, 0);
    usleep(500000);
    ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", w.id, "268", "337", "click", "1"}).status, 0);
    bool firstShown = false, secondShown = false;
    int found = 0;
    for (int i = 0; i < 100 && found != 2; ++i) {
        usleep(100000);
        int px = 0, py = 0;
        firstShown = firstShown || FindColourCorner(x, w, 0xFFFF00, &px, &py);
        secondShown = secondShown || FindColourCorner(x, w, 0xFFFF64, &px, &py);
        found = (firstShown ? 1 : 0) + (secondShown ? 1 : 0);
        if (secondShown && !firstShown && i % 10 == 9)
            x.Run({"xdotool", "key", "ctrl+F6"});
    }
    if (const char* shot = std::getenv("VL_PLUGIN_SCREENSHOTS"))
        x.Run({"import", "-window", "root", std::string(shot) + "-acquired.png"});
    EXPECT_EQ(found, 2) << "the acquired pictures are not shown";

    // The new pictures are unsaved: an ordinary end would ask about them.
    EXPECT_EQ(Errors("stderr.txt"), "");
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_EQ(ExitCode(pid), 128 + SIGKILL);
}

TEST_F(VellunaProgram, OnADesktopRotateByTenDegreesTurnsThePictureAndUndoRestoresIt)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    const fs::path picture = folder_ / "flat.bmp";
    if (x.Run({"convert", "-size", "200x150", "xc:rgb(100,100,100)", "-alpha", "off", "-type", "TrueColor",
               picture.string()})
            .status != 0)
        GTEST_SKIP() << "ImageMagick's convert is missing";

    StartOptions start = OnDesktop(x, {"flat.bmp"});
    pid_t pid = StartIn("stderr.txt", "home", start);
    ASSERT_GT(pid, 0);
    const ProgramGuard stop(pid);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    ASSERT_TRUE(WaitForPixel(x, w.x + 60, w.y + 150, 0x646464)) << Errors("stderr.txt");
    int left = 0, top = 0;
    ASSERT_TRUE(FindColourCorner(x, w, 0x646464, &left, &top));
    const long activeCaption = 0x000080;
    const int captionX = w.x + 300, captionY = w.y + 5;
    EXPECT_EQ(x.ScreenPixel(captionX, captionY), activeCaption);

    // Alt+I, Rotate, By Angle: 10 degrees clockwise, OK.
    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", w.id}).status, 0);
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "alt+i", "r", "a"}).status, 0);
    usleep(500000);
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "100", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
                     "1", "0", "alt+c", "Return"})
                  .status,
              0);
    // The old top-left corner now lies in the uncovered corner of the turned
    // picture.
    const int cornerX = left + 2, cornerY = top + 2;
    for (int i = 0; i < 200 && x.ScreenPixel(cornerX, cornerY) == 0x646464; ++i)
        usleep(100000);
    EXPECT_NE(x.ScreenPixel(cornerX, cornerY), 0x646464) << "the picture did not turn";
    int turnedLeft = 0, turnedTop = 0;
    ASSERT_TRUE(FindColourCorner(x, w, 0x646464, &turnedLeft, &turnedTop));
    EXPECT_EQ(x.ScreenPixel(left + 100, top + 75), 0x646464);
    // No failure box took the focus from the main window.
    EXPECT_EQ(x.ScreenPixel(captionX, captionY), activeCaption);
    if (const char* shot = std::getenv("VL_ROTATE_SCREENSHOTS"))
        x.Run({"import", "-window", "root", std::string(shot) + "-turned.png"});

    ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+z"}).status, 0);
    EXPECT_TRUE(WaitForPixel(x, cornerX, cornerY, 0x646464)) << std::hex << x.ScreenPixel(cornerX, cornerY);
    int backLeft = 0, backTop = 0;
    ASSERT_TRUE(FindColourCorner(x, w, 0x646464, &backLeft, &backTop));
    EXPECT_EQ(backLeft, left);
    EXPECT_EQ(backTop, top);

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);
    EXPECT_EQ(Errors("stderr.txt"), "");
}

// Image > Automatic Fixes > Straighten on a scan of a square tilted by 3
// degrees turns it back: in the saved file (read by Pillow) the square's top
// and left edges are level within a pixel.
TEST_F(VellunaProgram, OnADesktopStraightenLevelsATiltedSquare)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    if (x.Run({"/usr/bin/python3", "-c", "import PIL"}).status != 0)
        GTEST_SKIP() << "Pillow is missing";
    const fs::path picture = folder_ / "scan.bmp";
    if (x.Run({"convert", "-size", "300x300", "xc:white", "-fill", "black", "-draw", "rectangle 90,90 210,210",
               "-background", "white", "-rotate", "3", "-alpha", "off", "-type", "TrueColor", picture.string()})
            .status != 0)
        GTEST_SKIP() << "ImageMagick's convert is missing";
    // Pillow: the spread of the square's top edge (first dark row of each
    // column of its middle) and of its left edge (first dark column of
    // each row of its middle).
    const std::string measure =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert('L')\n"
        "w, h = im.size\n"
        "p = im.load()\n"
        "dark = [(x, y) for y in range(h) for x in range(w) if p[x, y] < 128]\n"
        "x0 = min(x for x, y in dark); x1 = max(x for x, y in dark)\n"
        "y0 = min(y for x, y in dark); y1 = max(y for x, y in dark)\n"
        "cx = [x for x in range(x0 + (x1 - x0) // 5, x1 - (x1 - x0) // 5)]\n"
        "cy = [y for y in range(y0 + (y1 - y0) // 5, y1 - (y1 - y0) // 5)]\n"
        "top = [min(y for y in range(h) if p[x, y] < 128) for x in cx]\n"
        "lft = [min(x for x in range(w) if p[x, y] < 128) for y in cy]\n"
        "print(max(top) - min(top), max(lft) - min(lft), w, h)\n";
    const vl::test::ToolResult before = x.Run({"/usr/bin/python3", "-c", measure, picture.string()});
    ASSERT_EQ(before.status, 0) << before.output;
    int spreadTop = -1, spreadLeft = -1, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(before.output.c_str(), "%d %d %d %d", &spreadTop, &spreadLeft, &width, &height), 4);
    ASSERT_GT(spreadTop, 3) << "the scan is tilted";

    StartOptions start = OnDesktop(x, {"scan.bmp"});
    pid_t pid = StartIn("stderr.txt", "home", start);
    ASSERT_GT(pid, 0);
    const ProgramGuard stop(pid);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    int left = 0, top = 0;
    for (int i = 0; i < 200 && !FindColourCorner(x, w, 0x000000, &left, &top); ++i)
        usleep(100000);
    ASSERT_GE(left, 0) << Errors("stderr.txt");

    // Alt+I, Automatic Fixes, Straighten; then Ctrl+S.
    const auto written = fs::last_write_time(picture);
    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", w.id}).status, 0);
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "alt+i", "a", "s"}).status, 0);
    usleep(1500000);
    if (const char* shot = std::getenv("VL_ROTATE_SCREENSHOTS"))
        x.Run({"import", "-window", "root", std::string(shot) + "-straightened.png"});
    ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+s"}).status, 0);
    for (int i = 0; i < 200 && fs::last_write_time(picture) == written; ++i)
        usleep(100000);
    ASSERT_NE(fs::last_write_time(picture), written) << "nothing was saved";
    usleep(500000);
    const vl::test::ToolResult after = x.Run({"/usr/bin/python3", "-c", measure, picture.string()});
    ASSERT_EQ(after.status, 0) << after.output;
    ASSERT_EQ(std::sscanf(after.output.c_str(), "%d %d %d %d", &spreadTop, &spreadLeft, &width, &height), 4);
    EXPECT_LE(spreadTop, 1) << after.output;
    EXPECT_LE(spreadLeft, 1) << after.output;

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);
}

// Red discs on blue: Edit > Select All, then Trim Selection to Object keeps
// only the discs selected (the blue touching the selection's edge goes),
// Invert Selection turns to the blue, Clear empties it and File > Save As
// writes the picture. Pillow finds no blue left and every disc pixel as it
// was.
TEST_F(VellunaProgram, OnADesktopTrimmingASelectAllToTheDiscsClearsOnlyTheBackground)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3 (python3-pil)";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    const fs::path picture = folder_ / "discs.bmp";
    if (x.Run({"convert", "-size", "200x150", "xc:rgb(0,0,255)", "+antialias", "-fill", "rgb(255,0,0)", "-draw",
               "circle 50,75 50,50", "-draw", "circle 140,60 140,30", "-alpha", "off", "-type", "TrueColor",
               picture.string()})
            .status != 0)
        GTEST_SKIP() << "ImageMagick's convert is missing";
    const fs::path original = folder_ / "original.bmp";
    fs::copy_file(picture, original);

    StartOptions start = OnDesktop(x, {"discs.bmp"});
    pid_t pid = StartIn("stderr.txt", "home", start);
    ASSERT_GT(pid, 0);
    const ProgramGuard stop(pid);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    // The picture's top-left corner: the first blue pixel.
    ASSERT_TRUE(WaitForPixel(x, w.x + 20, w.y + 100, 0x0000FF)) << Errors("stderr.txt");
    const int seen = 300;
    const std::vector<long> shot = x.ScreenPixels(w.x, w.y, seen, seen);
    int left = seen, top = seen;
    for (int py = 0; py < seen; ++py)
        for (int px = 0; px < seen; ++px)
            if (shot[static_cast<size_t>(py * seen + px)] == 0x0000FF) {
                left = std::min(left, w.x + px);
                top = std::min(top, w.y + py);
            }
    ASSERT_LT(left, w.x + seen);

    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", w.id}).status, 0);
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "200", "ctrl+a", "alt+e", "m", "alt+e", "v", "alt+e", "e"}).status,
              0);
    // The background goes white on screen; the discs stay.
    EXPECT_TRUE(WaitForPixel(x, left + 190, top + 140, 0xFFFFFF)) << std::hex << x.ScreenPixel(left + 190, top + 140);
    EXPECT_TRUE(WaitForPixel(x, left + 100, top + 10, 0xFFFFFF))
        << "now " << std::hex << x.ScreenPixel(left + 100, top + 10);
    EXPECT_EQ(x.ScreenPixel(left + 3, top + 140), 0xFFFFFF); // the picture's left edge is drawn again too
    EXPECT_EQ(x.ScreenPixel(left + 50, top + 75), 0xFF0000);
    EXPECT_EQ(x.ScreenPixel(left + 140, top + 60), 0xFF0000);

    // File > Save As (the only item under A), a new name in the picture's
    // folder over the chosen old one, Enter.
    const fs::path saved = folder_ / "cleared.bmp";
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "200", "alt+f", "a"}).status, 0);
    usleep(1500000);
    ASSERT_EQ(x.Run({"xdotool", "type", "--delay", "50", "cleared.bmp"}).status, 0);
    ASSERT_EQ(x.Run({"xdotool", "key", "Return"}).status, 0);
    for (int i = 0; i < 200 && !fs::exists(saved); ++i)
        usleep(100000);
    ASSERT_TRUE(fs::exists(saved)) << Errors("stderr.txt");
    usleep(500000);
    const vl::test::ToolResult check =
        x.Run({"/usr/bin/python3", "-c",
               "import sys\nfrom PIL import Image\n"
               "a = Image.open(sys.argv[1]).convert('RGB'); b = Image.open(sys.argv[2]).convert('RGB')\n"
               "pa, pb = a.load(), b.load()\n"
               "blue = sum(1 for y in range(b.height) for x in range(b.width) if pb[x, y] == (0, 0, 255))\n"
               "red = [(x, y) for y in range(a.height) for x in range(a.width) if pa[x, y] == (255, 0, 0)]\n"
               "kept = sum(1 for x, y in red if pb[x, y] == (255, 0, 0))\n"
               "print(b.size[0], b.size[1], blue, len(red), kept)\n",
               original.string(), saved.string()});
    ASSERT_EQ(check.status, 0) << check.output;
    int width = 0, height = 0, blue = -1, red = 0, kept = -1;
    ASSERT_EQ(std::sscanf(check.output.c_str(), "%d %d %d %d %d", &width, &height, &blue, &red, &kept), 5)
        << check.output;
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 150);
    EXPECT_EQ(blue, 0);
    EXPECT_GT(red, 4000);
    EXPECT_EQ(kept, red);

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ExitCode(pid);
}

namespace {

// A 24-bit BMP file as rows of red, green, blue from the top; empty when
// the file is not one.
std::vector<uint8_t> ReadBmp24(const fs::path& path, int* width, int* height)
{
    const std::string bytes = ReadAll(path);
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
               (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8) |
               (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16) |
               (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
    };
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return {};
    const uint32_t offset = u32(10);
    const int32_t w = static_cast<int32_t>(u32(18)), h = static_cast<int32_t>(u32(22));
    const int bits = static_cast<uint8_t>(bytes[28]) | (static_cast<uint8_t>(bytes[29]) << 8);
    if (bits != 24 || w <= 0 || w > 10000 || h == 0 || std::abs(h) > 10000)
        return {};
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    const int rows = std::abs(h);
    if (offset + stride * rows > bytes.size())
        return {};
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * rows * 3);
    for (int y = 0; y < rows; ++y) {
        const size_t row = offset + stride * static_cast<size_t>(h > 0 ? rows - 1 - y : y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint8_t>(bytes[row + x * 3 + 2 - c]);
    }
    *width = w;
    *height = rows;
    return rgb;
}

// The screen point of the centre of the first place showing one of the
// bitmaps exactly; x -1 when none shows.
POINT FindScreenBitmap(const vl::test::XServer& x, const fs::path& shot, const std::vector<std::string>& bitmaps)
{
    if (x.Run({"import", "-window", "root", shot.string()}).status != 0)
        return POINT{-1, -1};
    std::vector<std::string> argv = {"/usr/bin/python3", "-c",
                                     "import sys\nfrom PIL import Image\n"
                                     "s = Image.open(sys.argv[1]).convert('RGB'); sp = s.load()\n"
                                     "for name in sys.argv[2:]:\n"
                                     "    c = Image.open(name).convert('RGB'); cp = c.load(); w, h = c.size\n"
                                     "    m = cp[w // 2, h // 2]\n"
                                     "    for y in range(s.height - h):\n"
                                     "        for x in range(s.width - w):\n"
                                     "            if sp[x + w // 2, y + h // 2] == m and all(sp[x + i, y + j] == cp[i, j]"
                                     " for j in range(h) for i in range(w)):\n"
                                     "                print(x + w // 2, y + h // 2); sys.exit(0)\n"
                                     "print(-1, -1)\n",
                                     shot.string()};
    argv.insert(argv.end(), bitmaps.begin(), bitmaps.end());
    const vl::test::ToolResult found = x.Run(argv);
    long px = -1, py = -1;
    if (found.status != 0 || std::sscanf(found.output.c_str(), "%ld %ld", &px, &py) != 2)
        return POINT{-1, -1};
    return POINT{static_cast<LONG>(px), static_cast<LONG>(py)};
}

} // namespace

// The text tool of the side panel's grid: a click in the picture opens a
// box of the least size there, "Hello" typed and a click elsewhere leave
// the text object selected with its handles; Ctrl+S writes the text into
// the file inside the box only, pixel for pixel as the text objects render
// into an image without a screen.
TEST_F(VellunaProgram, OnADesktopTheTextToolWritesTypedTextIntoThePicture)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3 (python3-pil)";
    const char* source = std::getenv("VL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const fs::path cells = fs::path(source) / "resources" / "panel";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    const fs::path picture = folder_ / "pic.bmp";
    if (x.Run({"convert", "-size", "400x300", "xc:rgb(200,200,200)", "-type", "TrueColor", picture.string()}).status !=
        0)
        GTEST_SKIP() << "ImageMagick's convert is missing";

    StartOptions start = OnDesktop(x, {"pic.bmp"});
    pid_t pid = StartIn("stderr.txt", "home", start);
    ASSERT_GT(pid, 0);
    const ProgramGuard stop(pid);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    int left = -1, top = -1;
    for (int i = 0; i < 100 && !FindColourCorner(x, w, 0xC8C8C8, &left, &top); ++i)
        usleep(200000);
    ASSERT_GE(left, 0) << Errors("stderr.txt");

    // The side panel's FIX page shows the tool grid; its "text" cell.
    POINT cell{-1, -1};
    for (int tries = 0; tries < 5 && cell.x < 0; ++tries) {
        x.Run({"xdotool", "mousemove", std::to_string(w.x + w.width - 112), std::to_string(w.y + 68), "click", "1"});
        usleep(1000000);
        cell = FindScreenBitmap(x, folder_ / "panel.png",
                                {(cells / "textU.bmp").string(), (cells / "textO.bmp").string(),
                                 (cells / "textF.bmp").string()});
    }
    ASSERT_GE(cell.x, 0) << Errors("stderr.txt");
    ASSERT_EQ(x.Run({"xdotool", "mousemove", std::to_string(cell.x), std::to_string(cell.y), "click", "1"}).status, 0);
    usleep(500000);

    // A click at (40,40) of the picture, "Hello", a click elsewhere.
    ASSERT_EQ(x.Run({"xdotool", "mousemove", std::to_string(left + 40), std::to_string(top + 40), "click", "1"}).status,
              0);
    usleep(800000);
    ASSERT_EQ(x.Run({"xdotool", "type", "--delay", "80", "Hello"}).status, 0);
    usleep(500000);
    ASSERT_EQ(x.Run({"xdotool", "mousemove", std::to_string(left + 300), std::to_string(top + 250), "click", "1"})
                  .status,
              0);

    // The box of the least size: 24 average characters by two lines of the
    // default style.
    const TextStyle style;
    const int boxWidth = 24 * style.metrics.aveCharWidth.Get();
    const int boxHeight = 2 * (style.metrics.height.Get() + style.metrics.externalLeading.Get());
    ASSERT_GT(boxWidth, 40);
    ASSERT_LT(40 + boxWidth, 400);
    const ShortRect box(40, 40, static_cast<int16_t>(40 + boxWidth), static_cast<int16_t>(40 + boxHeight));
    // The eight handles: black corner squares outside the box's corners,
    // hatched bars between them.
    EXPECT_TRUE(WaitForPixel(x, left + box.left - 3, top + box.top - 3, 0x000000))
        << std::hex << x.ScreenPixel(left + box.left - 3, top + box.top - 3);
    const std::vector<long> shown = x.ScreenPixels(left, top, 400, 300);
    auto at = [&](int px, int py) { return shown[static_cast<size_t>(py) * 400 + px]; };
    EXPECT_EQ(at(box.right + 3, box.top - 3), 0x000000);
    EXPECT_EQ(at(box.right + 3, box.bottom + 3), 0x000000);
    EXPECT_EQ(at(box.left - 3, box.bottom + 3), 0x000000);
    int barBlack = 0, barWhite = 0;
    for (int px = box.left + 4; px < box.right - 4; ++px) {
        barBlack += at(px, box.top - 3) == 0x000000 ? 1 : 0;
        barWhite += at(px, box.top - 3) == 0xFFFFFF ? 1 : 0;
    }
    EXPECT_GT(barBlack, 10);
    EXPECT_GT(barWhite, 10);
    int inkShown = 0;
    for (int py = box.top; py < box.bottom; ++py)
        for (int px = box.left; px < box.right; ++px)
            inkShown += at(px, py) != 0xC8C8C8 ? 1 : 0;
    EXPECT_GT(inkShown, 20);

    // Ctrl+S writes the file; the program then quits without asking.
    const std::string before = ReadAll(picture);
    ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+s"}).status, 0);
    for (int i = 0; i < 200 && ReadAll(picture) == before; ++i)
        usleep(100000);
    usleep(500000);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);

    int width = 0, height = 0;
    const std::vector<uint8_t> saved = ReadBmp24(picture, &width, &height);
    ASSERT_EQ(width, 400);
    ASSERT_EQ(height, 300);
    int inside = 0, outside = 0;
    uint8_t ink[3] = {0, 0, 0};
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            const uint8_t* p = &saved[(static_cast<size_t>(py) * width + px) * 3];
            if (p[0] == 200 && p[1] == 200 && p[2] == 200)
                continue;
            if (box.Contains(static_cast<int16_t>(px), static_cast<int16_t>(py)) != 0) {
                ++inside;
                std::memcpy(ink, p, 3);
            } else {
                ++outside;
            }
        }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);

    // The same object rendered into the same picture here, without a screen.
    ScopedEngineMemory memory((folder_ / "spill/").string(), 256);
    ASSERT_TRUE(memory.Started());
    textlayer::InstallTextLayer();
    textlayer::InstallTextLayerRender();
    ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgb, 400, 300, 200);
    ASSERT_NE(image, nullptr);
    image->currentPlane = 1;
    image->planes[0].selection = ShortRect(0, 0, 400, 300);
    {
        textlayer::LockedLayer layer(image, true);
        ASSERT_TRUE(layer);
        TextStyle& object = layer->entries[0];
        object = TextStyle();
        object.SetText("Hello");
        object.SetRect(box);
        object.referenceHeight.Set(300);
        std::memcpy(object.textColor, ink, 3);
        layer->count.Set(1);
        layer->selected.Set(-1);
    }
    EXPECT_EQ(textlayer::RenderTextObjectsIntoImage(image, 0x87, 0), 0);
    const std::vector<uint8_t> rendered = ReadPlanePixels(image->planes[0]);
    ASSERT_EQ(rendered.size(), saved.size());
    size_t differing = 0;
    for (size_t i = 0; i < saved.size(); ++i)
        differing += rendered[i] != saved[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
    textlayer::DeleteAllTextObjects(image);
    FreeImage(image);
    SetEditToolCalls(nullptr);
    SetDisplayToolCalls(nullptr);
    SetViewToolCalls(nullptr);
    SetUndoChangeCallback(nullptr);
    SetTextObjectRescaleCall(nullptr);
    textlayer::SetRenderTextToSelection(nullptr);
}

namespace {

// Pixels of the window that are strongly red, green and blue (the test
// device's colour pattern), each counted.
std::array<int, 3> PatternPixels(const vl::test::XServer& x, int left, int top, int width, int height)
{
    std::array<int, 3> counts{0, 0, 0};
    for (long pixel : x.ScreenPixels(left, top, width, height)) {
        const int r = static_cast<int>((pixel >> 16) & 0xFF), g = static_cast<int>((pixel >> 8) & 0xFF),
                  b = static_cast<int>(pixel & 0xFF);
        counts[0] += r > 200 && g < 40 && b < 40 ? 1 : 0;
        counts[1] += g > 200 && r < 40 && b < 40 ? 1 : 0;
        counts[2] += b > 200 && r < 40 && g < 40 ? 1 : 0;
    }
    return counts;
}

} // namespace

// With SANE's test devices: File, Select Source lists them and keeps the
// second as the source; Acquire, a window for each picture, Scan in the
// source's dialog opens an image window showing the colour pattern; into
// the current collection, the scan is saved in the download folder.
TEST_F(VellunaProgram, OnADesktopSelectSourceAndAcquireScanFromTheTestDevice)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::SaneTestConfig sane({{"test-picture", "\"Color pattern\""}, {"mode", "Color"}, {"resolution", "75.0"}});
    if (!vl::test::SaneTestConfig::LibraryPresent())
        GTEST_SKIP() << "libsane is not installed";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    StartOptions start;
    start.display = x.Display();
    pid_t pid = StartIn("stderr.txt", "home", start);
    ASSERT_GT(pid, 0);
    const ProgramGuard stop(pid);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", w.id}).status, 0);
    const auto before = PatternPixels(x, w.x, w.y, w.width, w.height);

    // Select Source: the second test device. Keys typed while the program
    // is still starting are lost, so the choice is made again until it holds.
    const fs::path winIni = folder_ / "home" / "WIN.INI";
    for (int attempt = 0; attempt < 10 && ReadAll(winIni).find("Default Source=test:1") == std::string::npos;
         ++attempt) {
        x.Run({"xdotool", "key", "--delay", "300", "Escape", "Escape", "alt+f", "e", "Down", "Return"});
        usleep(1000000);
    }
    EXPECT_NE(ReadAll(winIni).find("Default Source=test:1"), std::string::npos) << ReadAll(winIni);

    // Acquire into a window: the source's dialog, Scan, then Close.
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "300", "alt+f", "q", "Return"}).status, 0);
    usleep(1000000);
    ASSERT_EQ(x.Run({"xdotool", "key", "Return"}).status, 0);
    std::array<int, 3> after{0, 0, 0};
    for (int i = 0; i < 100; ++i) {
        after = PatternPixels(x, w.x, w.y, w.width, w.height);
        if (after[0] > before[0] + 500 && after[1] > before[1] + 500 && after[2] > before[2] + 500)
            break;
        usleep(100000);
    }
    EXPECT_GT(after[0], before[0] + 500) << Errors("stderr.txt");
    EXPECT_GT(after[1], before[1] + 500);
    EXPECT_GT(after[2], before[2] + 500);
    // The new image window is active now: the source's dialog (at the top
    // left of the frame's client area) is closed with its button.
    const std::string closeX = std::to_string(w.x + 324), closeY = std::to_string(w.y + 264);
    ASSERT_EQ(x.Run({"xdotool", "mousemove", closeX, closeY, "click", "1"}).status, 0);

    // Into the current collection: the scan goes into the download folder.
    usleep(500000);
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "300", "alt+f", "q", "alt+c"}).status, 0);
    usleep(1000000);
    ASSERT_EQ(x.Run({"xdotool", "key", "Return"}).status, 0);
    const fs::path data = folder_ / "home" / "data";
    fs::path saved;
    for (int i = 0; i < 100 && saved.empty(); ++i) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(data, error))
            if (entry.path().extension() == ".jpg")
                saved = entry.path();
        usleep(100000);
    }
    ASSERT_FALSE(saved.empty()) << Errors("stderr.txt");
    ASSERT_EQ(x.Run({"xdotool", "mousemove", closeX, closeY, "click", "1"}).status, 0);
    usleep(300000);
    const vl::test::ToolResult size = x.Run({"identify", "-format", "%w %h", saved.string()});
    if (size.status == 0) {
        EXPECT_EQ(size.output, "236 295");
    }
    // The scanned image is unsaved, so quitting would ask about it: the
    // guard ends the program.
}

// Image > Levels... opens the levels dialog over two dull greys (110 and
// 140); Auto sets each channel's black and white points on them, so OK
// turns them black and white, and Ctrl+Z brings the greys back. Done again
// and saved, the file holds black and white.
TEST_F(VellunaProgram, OnADesktopTheLevelsDialogsAutoStretchesThePictureAndUndoRestoresIt)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    const fs::path picture = folder_ / "dull.bmp";
    if (x.Run({"convert", "-size", "200x150", "xc:rgb(110,110,110)", "-fill", "rgb(140,140,140)", "-draw",
               "rectangle 100,0 199,149", "-alpha", "off", "-type", "TrueColor", picture.string()})
            .status != 0)
        GTEST_SKIP() << "ImageMagick's convert is missing";
    // The left and right pixels of the file as Pillow reads them.
    auto saved = [&]() {
        return x
            .Run({"/usr/bin/python3", "-c",
                  "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
                  "print(*im.getpixel((25, 75)), *im.getpixel((175, 75)))",
                  picture.string()})
            .output;
    };
    ASSERT_EQ(saved(), "110 110 110 140 140 140\n") << "Pillow is missing (scripts/deps.sh installs it)";

    StartOptions start = OnDesktop(x, {"dull.bmp"});
    pid_t pid = StartIn("stderr.txt", "home", start);
    ASSERT_GT(pid, 0);
    const ProgramGuard stop(pid);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    const int leftX = w.x + 50, rightX = w.x + 150, y = w.y + 150;
    ASSERT_TRUE(WaitForPixel(x, leftX, y, 0x6E6E6E)) << Errors("stderr.txt");
    const long activeCaption = 0x000080, inactiveCaption = 0x808080;
    const int captionX = w.x + 300, captionY = w.y + 5;
    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", w.id}).status, 0);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Alt+I, L for Levels...: the dialog takes the focus from the main window.
        ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "alt+i", "l"}).status, 0);
        ASSERT_TRUE(WaitForPixel(x, captionX, captionY, inactiveCaption)) << "no dialog";
        // Auto, then OK.
        ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "alt+a", "Return"}).status, 0);
        EXPECT_TRUE(WaitForPixel(x, captionX, captionY, activeCaption));
        EXPECT_TRUE(WaitForPixel(x, leftX, y, 0x000000)) << "left " << std::hex << x.ScreenPixel(leftX, y);
        EXPECT_TRUE(WaitForPixel(x, rightX, y, 0xFFFFFF)) << "now " << std::hex << x.ScreenPixel(rightX, y);
        if (round == 0) {
            ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+z"}).status, 0);
            EXPECT_TRUE(WaitForPixel(x, leftX, y, 0x6E6E6E)) << "left " << std::hex << x.ScreenPixel(leftX, y);
            EXPECT_TRUE(WaitForPixel(x, rightX, y, 0x8C8C8C)) << "now " << std::hex << x.ScreenPixel(rightX, y);
        }
    }

    const auto before = fs::last_write_time(picture);
    ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+s"}).status, 0);
    for (int i = 0; i < 200 && fs::last_write_time(picture) == before; ++i)
        usleep(100000);
    usleep(500000);
    EXPECT_EQ(saved(), "0 0 0 255 255 255\n");

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);
}

// Options > Paper Texture opens the paper dialog on the first paper choice;
// another paper chosen from the keyboard changes the swatch, and after OK
// the dialog opens on it again, showing the same grain.
TEST_F(VellunaProgram, OnADesktopThePaperTextureDialogKeepsTheChosenPaper)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    StartOptions start = OnDesktop(x, {});
    pid_t pid = StartIn("stderr.txt", "home", start);
    ASSERT_GT(pid, 0);
    const ProgramGuard stop(pid);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    const long activeCaption = 0x000080, inactiveCaption = 0x808080;
    const int captionX = w.x + 300, captionY = w.y + 5;
    ASSERT_TRUE(WaitForPixel(x, captionX, captionY, activeCaption)) << Errors("stderr.txt");
    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", w.id}).status, 0);
    auto screen = [&] { return x.ScreenPixels(0, 0, 1024, 768); };
    auto openDialog = [&] {
        EXPECT_EQ(x.Run({"xdotool", "key", "--delay", "150", "alt+o", "p"}).status, 0);
        EXPECT_TRUE(WaitForPixel(x, captionX, captionY, inactiveCaption)) << "no dialog";
        usleep(500000);
    };

    openDialog();
    const std::vector<long> first = screen();
    // The list has the focus: its first entry, then three down (paper 3).
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "Home", "Down", "Down", "Down"}).status, 0);
    std::vector<long> chosen = screen();
    for (int i = 0; i < 50 && chosen == first; ++i) {
        usleep(100000);
        chosen = screen();
    }
    usleep(500000);
    chosen = screen();
    EXPECT_NE(chosen, first) << "the swatch did not change";
    ASSERT_EQ(x.Run({"xdotool", "key", "Return"}).status, 0);
    EXPECT_TRUE(WaitForPixel(x, captionX, captionY, activeCaption));

    openDialog();
    // A loaded machine may still be painting the dialog (seen taking more
    // than 5 s under the sanitizer), or paint a focus mark a moment later:
    // the reopened dialog must look like the chosen paper's far more than
    // like the first one's.
    auto differing = [](const std::vector<long>& a, const std::vector<long>& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i];
        return n;
    };
    const auto nearChosen = [&](const std::vector<long>& shot) {
        return differing(shot, chosen) * 4 < differing(shot, first);
    };
    std::vector<long> reopened = screen();
    for (int i = 0; i < 200 && !nearChosen(reopened); ++i) {
        usleep(100000);
        reopened = screen();
    }
    EXPECT_TRUE(nearChosen(reopened))
        << "the dialog did not open on the chosen paper: " << differing(reopened, chosen)
        << " pixels differ from it, " << differing(reopened, first) << " from the first paper";
    ASSERT_EQ(x.Run({"xdotool", "key", "Escape"}).status, 0);
    EXPECT_TRUE(WaitForPixel(x, captionX, captionY, activeCaption));

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);
}

namespace {

// A 256 x 256 picture whose pixel (x, y) is red x, green y, blue 128, so
// that the colour under the pointer names the image point.
void WriteCoordinatePicture(const fs::path& path)
{
    const int side = 256, row = side * 3;
    std::string bytes = "BM";
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [&](uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    put32(54 + row * side); // file size
    put32(0);               // reserved
    put32(54);              // pixel offset
    put32(40);              // header size
    put32(side);            // width
    put32(side);            // height, bottom-up
    put16(1);               // planes
    put16(24);              // bits per pixel
    put32(0);               // no compression
    put32(row * side);
    put32(2835);            // 72 dots per inch
    put32(2835);
    put32(0);
    put32(0);
    for (int y = side - 1; y >= 0; --y)
        for (int x = 0; x < side; ++x) {
            bytes.push_back(static_cast<char>(128)); // blue, green, red
            bytes.push_back(static_cast<char>(y));
            bytes.push_back(static_cast<char>(x));
        }
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

// The status bar's pointer readout names the image point under the pointer
// whatever the zoom and scroll: pointing at image pixel (100, 120) and at
// (101, 120) shows the same two texts at 1:1 and at 2:1 scrolled, and the
// two texts differ.
TEST_F(VellunaProgram, OnADesktopTheStatusBarShowsTheImagePointUnderThePointer)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    WriteCoordinatePicture(folder_ / "points.bmp");
    StartOptions start = OnDesktop(x, {"points.bmp"});
    pid_t pid = StartIn("stderr.txt", "home", start);
    ASSERT_GT(pid, 0);
    const ProgramGuard stop(pid);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());

    // The picture's pixels, searched for in the upper left of the screen.
    POINT area{w.x, w.y};
    int areaSide = 500;
    auto find = [&](int red, int green) {
        return FindScreenColour(x, area.x, area.y, areaSide, areaSide, (red << 16) | (green << 8) | 128);
    };
    POINT at{-1, -1};
    for (int i = 0; i < 200 && at.x < 0; ++i, usleep(100000))
        at = find(100, 120);
    ASSERT_GE(at.x, 0) << Errors("stderr.txt");
    // The picture's top left is the image window's client origin at 1:1
    // (found by pixel (1, 1): the colour of (0, 0) is the captions' blue).
    POINT origin = find(1, 1);
    ASSERT_GE(origin.x, 1);
    origin.x -= 1;
    origin.y -= 1;
    area = origin;
    areaSide = 256;

    // View > Status Bar: the bar starts hidden and its command shows it; its
    // face then shows along the window's bottom.
    const int barX = w.x + w.width / 2, barY = w.y + w.height - 8;
    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", w.id}).status, 0);
    for (int tries = 0; tries < 4 && x.ScreenPixel(barX, barY) != 0xC0C0C0; ++tries) {
        x.Run({"xdotool", "key", "alt+v"});
        usleep(700000);
        x.Run({"xdotool", "key", "s"});
        for (int i = 0; i < 10 && x.ScreenPixel(barX, barY) != 0xC0C0C0; ++i)
            usleep(300000);
    }
    ASSERT_EQ(x.ScreenPixel(barX, barY), 0xC0C0C0);

    // The readout pane, right of the message pane.
    auto pane = [&] { return x.ScreenPixels(w.x + w.width - 320, w.y + w.height - 17, 240, 14); };
    auto point = [&](POINT p) {
        return x.Run({"xdotool", "mousemove", std::to_string(p.x), std::to_string(p.y)}).status == 0;
    };
    // Moves the pointer and waits for the pane to differ from `before`.
    auto readoutAt = [&](POINT p, const std::vector<long>& before) {
        EXPECT_TRUE(point(p));
        std::vector<long> now = pane();
        for (int i = 0; i < 200 && now == before; ++i, usleep(100000))
            now = pane();
        usleep(300000);
        return pane();
    };
    // Waits for the pane to show `expected` after the pointer moved.
    auto showsAt = [&](POINT p, const std::vector<long>& expected) {
        EXPECT_TRUE(point(p));
        for (int i = 0; i < 200; ++i, usleep(100000))
            if (pane() == expected)
                return true;
        return false;
    };

    const std::vector<long> empty = pane();
    const POINT right = find(101, 120);
    ASSERT_GE(right.x, 0);
    const std::vector<long> textRight = readoutAt(right, empty);
    const std::vector<long> textAt = readoutAt(at, textRight);
    ASSERT_NE(textAt, textRight);
    ASSERT_NE(textAt, empty);

    // View > Zoom In, then two steps of the horizontal scroll bar: the
    // picture shows at 2:1, scrolled.
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "200", "alt+v", "i"}).status, 0);
    POINT zoomedAt{-1, -1}, zoomedRight{-1, -1};
    for (int i = 0; i < 200; ++i, usleep(100000)) {
        zoomedAt = find(100, 120);
        zoomedRight = find(101, 120);
        if (zoomedAt.x >= 0 && zoomedRight.x >= 0 && zoomedRight.x - zoomedAt.x == 2)
            break;
    }
    ASSERT_EQ(zoomedRight.x - zoomedAt.x, 2) << "not shown at 2:1";
    // The horizontal bar's right arrow: left of the vertical bar, at the
    // bottom right of the image window's 256 x 256 client area.
    const POINT before = zoomedAt;
    const std::string arrowX = std::to_string(origin.x + 256 - 24), arrowY = std::to_string(origin.y + 256 - 8);
    ASSERT_EQ(x.Run({"xdotool", "mousemove", arrowX, arrowY, "click", "1", "click", "1"}).status, 0);
    for (int i = 0; i < 200 && find(100, 120).x == before.x; ++i, usleep(100000)) {
    }
    zoomedAt = find(100, 120);
    zoomedRight = find(101, 120);
    ASSERT_GE(zoomedAt.x, 0);
    ASSERT_LT(zoomedAt.x, before.x) << "not scrolled";
    ASSERT_EQ(zoomedRight.x - zoomedAt.x, 2);
    // Both pixels of the doubled image point read the same.
    EXPECT_TRUE(showsAt(zoomedRight, textRight));
    EXPECT_TRUE(showsAt(POINT{zoomedRight.x + 1, zoomedRight.y + 1}, textRight));
    EXPECT_TRUE(showsAt(zoomedAt, textAt));
    EXPECT_TRUE(showsAt(POINT{zoomedAt.x + 1, zoomedAt.y}, textAt));

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);
}

// Edit > Select All, Edit > Feather... with 20, then Edit > Clear, then
// Ctrl+S. The feather blurs the mask with the edge pixels carried on beyond
// the picture, so a selection of everything stays whole: read back with
// Pillow, the centre and the edges are all the white background, not a red
// pixel left.
TEST_F(VellunaProgram, OnADesktopAFeatheredClearOfEverythingClearsToTheEdges)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    const fs::path picture = folder_ / "red.bmp";
    if (x.Run({"convert", "-size", "200x150", "xc:rgb(255,0,0)", "-alpha", "off", "-type", "TrueColor",
               picture.string()})
            .status != 0)
        GTEST_SKIP() << "ImageMagick's convert is missing";
    if (x.Run({"/usr/bin/python3", "-c", "import PIL"}).status != 0)
        GTEST_SKIP() << "Pillow is missing (scripts/deps.sh installs python3-pil)";

    StartOptions start = OnDesktop(x, {"red.bmp"});
    pid_t pid = StartIn("stderr.txt", "home", start);
    ASSERT_GT(pid, 0);
    const ProgramGuard stop(pid);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    ASSERT_TRUE(WaitForPixel(x, w.x + 60, w.y + 150, 0xFF0000)) << Errors("stderr.txt");
    const long activeCaption = 0x000080;
    const int captionX = w.x + 300, captionY = w.y + 5;

    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", w.id}).status, 0);
    ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+a"}).status, 0);
    // Edit > Feather... (its letter is also Cut's: the second T) opens the
    // amount dialog, which takes the focus; 20 replaces the amount and
    // Return presses OK.
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "alt+e", "t", "t", "Return"}).status, 0);
    ASSERT_TRUE(WaitForPixel(x, captionX, captionY, 0x808080)) << "no feather dialog";
    ASSERT_EQ(x.Run({"xdotool", "type", "--delay", "100", "20"}).status, 0);
    ASSERT_EQ(x.Run({"xdotool", "key", "Return"}).status, 0);
    ASSERT_TRUE(WaitForPixel(x, captionX, captionY, activeCaption));
    // Edit > Clear, then Ctrl+S writes the picture in its own format.
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "alt+e", "e"}).status, 0);
    ASSERT_TRUE(WaitForPixel(x, w.x + 60, w.y + 150, 0xFFFFFF)) << std::hex << x.ScreenPixel(w.x + 60, w.y + 150);
    const auto before = fs::last_write_time(picture);
    ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+s"}).status, 0);
    for (int i = 0; i < 200 && fs::last_write_time(picture) == before; ++i)
        usleep(100000);
    ASSERT_NE(fs::last_write_time(picture), before);
    usleep(300000);

    // The smallest green of the centre, of the edge rows and columns, and
    // of the whole picture: 255 (white) wherever the red was.
    const vl::test::ToolResult read =
        x.Run({"/usr/bin/python3", "-c",
               "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
               "w, h = im.size\ng = lambda x, y: im.getpixel((x, y))[1]\n"
               "edge = [g(x, 0) for x in range(w)] + [g(x, h - 1) for x in range(w)] + "
               "[g(0, y) for y in range(h)] + [g(w - 1, y) for y in range(h)]\n"
               "print(w, h, *im.getpixel((100, 75)), min(edge), min(im.getdata(1)))",
               picture.string()});
    ASSERT_EQ(read.status, 0) << read.output;
    int v[7] = {};
    ASSERT_EQ(std::sscanf(read.output.c_str(), "%d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                          &v[6]),
              7)
        << read.output;
    EXPECT_EQ(v[0], 200);
    EXPECT_EQ(v[1], 150);
    EXPECT_EQ(v[2], 255); // the centre: wholly the background
    EXPECT_EQ(v[3], 255);
    EXPECT_EQ(v[4], 255);
    EXPECT_EQ(v[5], 255); // the edges too
    EXPECT_EQ(v[6], 255);

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);
}

// Image > Device Corrections by its keys: the device menu lists the
// description found in the PlugIns folder beside the program, the
// corrections wait for a device, and a correction of the chosen device
// changes the picture until Edit > Undo.
TEST_F(VellunaProgram, OnADesktopTheChosenDevicesCorrectionChangesThePictureAndUndoRestoresIt)
{
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1024, 768);
    ASSERT_TRUE(x.Running());
    const fs::path picture = folder_ / "flat.bmp";
    if (x.Run({"convert", "-size", "200x150", "xc:rgb(100,100,100)", "-alpha", "off", "-type", "TrueColor",
               picture.string()})
            .status != 0)
        GTEST_SKIP() << "ImageMagick's convert is missing";
    // The program beside a PlugIns folder of the test's own.
    const fs::path bin = folder_ / "bin";
    fs::create_directories(bin / "PlugIns");
    const fs::path program = PlaceProgram(bin);
    for (const fs::directory_entry& entry : fs::directory_iterator(ProgramBinFolder()))
        if (entry.path().filename() != "velluna" && entry.path().filename() != "PlugIns")
            fs::create_symlink(entry.path(), bin / entry.path().filename());
    DeviceDescription camera;
    camera.SetName("Test Camera");
    auto* brighter = new BrightnessContrastDeviceParameter;
    brighter->SetValue(0, 10); // 4 x 10 levels brighter
    camera.GetGroup(0)->Add(brighter);
    ASSERT_EQ(camera.Save((bin / "PlugIns" / "TESTCAM.DVK").c_str()), 0);

    StartOptions start = OnDesktop(x, {"flat.bmp"});
    pid_t pid = StartIn("stderr.txt", "home", start, program);
    ASSERT_GT(pid, 0);
    const ProgramGuard stop(pid);
    const DesktopWindow w = FindDesktopWindow(x);
    ASSERT_FALSE(w.id.empty());
    const int px = w.x + 100, py = w.y + 150;
    ASSERT_TRUE(WaitForPixel(x, px, py, 0x646464)) << Errors("stderr.txt");
    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", w.id}).status, 0);

    // Without a chosen device the first correction is disabled.
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "alt+i", "i", "1", "Escape", "Escape", "Escape"}).status, 0);
    usleep(500000);
    EXPECT_EQ(x.ScreenPixel(px, py), 0x646464);

    // Device > Test Camera, then Correction 1 (group 0 of the description).
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "alt+i", "i", "d", "Return"}).status, 0);
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "alt+i", "i", "1"}).status, 0);
    EXPECT_TRUE(WaitForPixel(x, px, py, 0x8C8C8C)) << std::hex << x.ScreenPixel(px, py);

    ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+z"}).status, 0);
    EXPECT_TRUE(WaitForPixel(x, px, py, 0x646464)) << std::hex << x.ScreenPixel(px, py);

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(pid), 0);
}

namespace {

// The option pages of the FIX page's tools, driven on a desktop: a picture
// made by Pillow with its top row magenta to find it by on the screen.
bool MakeMarkedPicture(const vl::test::XServer& x, const fs::path& picture, int width, int height,
                       const std::string& fill)
{
    return x.Run({"/usr/bin/python3", "-c",
                  "import sys\nfrom PIL import Image\nw, h = int(sys.argv[2]), int(sys.argv[3])\n"
                  "im = Image.new('RGB', (w, h))\nfill = " + fill + "\n"
                  "im.putdata([(255, 0, 255) if i < w else fill(i % w, i // w) for i in range(w * h)])\n"
                  "im.save(sys.argv[1])",
                  picture.string(), std::to_string(width), std::to_string(height)})
               .status == 0;
}

// Opens the FIX page (its tab, tried a few times while the program starts)
// until one of the pictures shows; its centre, x -1 when none showed.
POINT OpenFixPageFinding(const vl::test::XServer& x, const DesktopWindow& w, const fs::path& shot,
                         const std::vector<std::string>& pictures)
{
    POINT found{-1, -1};
    for (int tries = 0; tries < 5 && found.x < 0; ++tries) {
        x.Run({"xdotool", "mousemove", std::to_string(w.x + w.width - 112), std::to_string(w.y + 68), "click", "1"});
        usleep(1000000);
        found = FindScreenBitmap(x, shot, pictures);
    }
    return found;
}

// A press at one point, four moves to the other and the release.
void DragOnScreen(const vl::test::XServer& x, POINT from, POINT to)
{
    x.Run({"xdotool", "mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown", "1"});
    for (const int step : {1, 2, 3, 4})
        x.Run({"xdotool", "mousemove", std::to_string(from.x + (to.x - from.x) * step / 4),
               std::to_string(from.y + (to.y - from.y) * step / 4)});
    x.Run({"xdotool", "mouseup", "1"});
    usleep(300000);
}

void ClickOnScreen(const vl::test::XServer& x, POINT at)
{
    x.Run({"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"});
    usleep(500000);
}

// Ctrl+S, and the file written.
bool SaveAndWait(const vl::test::XServer& x, const fs::path& picture)
{
    const auto before = fs::last_write_time(picture);
    x.Run({"xdotool", "key", "ctrl+s"});
    for (int i = 0; i < 200 && fs::last_write_time(picture) == before; ++i)
        usleep(100000);
    usleep(300000);
    return fs::last_write_time(picture) != before;
}

// Numbers a Pillow script prints about the saved picture.
std::vector<int> ReadPictureNumbers(const vl::test::XServer& x, const fs::path& picture, const std::string& body)
{
    const vl::test::ToolResult read =
        x.Run({"/usr/bin/python3", "-c",
               "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\nw, h = im.size\n" + body,
               picture.string()});
    std::vector<int> numbers;
    std::istringstream words(read.output);
    for (int n = 0; words >> n;)
        numbers.push_back(n);
    return numbers;
}

} // namespace

// The option pages of the FIX page, on a desktop of its own: the program
// started on a picture that Pillow makes with its top row magenta, found on
// the screen by that row.
class VellunaOptionPages : public VellunaProgram {
protected:
    void StartOnMarkedPicture(const std::string& name, int width, int height, const std::string& fill)
    {
        if (!vl::test::XServer::Installed())
            GTEST_SKIP() << "Xvfb, xdotool or xclip is missing (scripts/deps.sh installs them)";
        if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
            GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3 (python3-pil)";
        const char* source = std::getenv("VL_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        art_ = fs::path(source) / "resources" / "panel";
        x_ = std::make_unique<vl::test::XServer>(1024, 768);
        ASSERT_TRUE(x_->Running());
        picture_ = folder_ / name;
        ASSERT_TRUE(MakeMarkedPicture(*x_, picture_, width, height, fill));
        StartOptions start = OnDesktop(*x_, {name});
        pid_ = StartIn("stderr.txt", "home", start);
        ASSERT_GT(pid_, 0);
        guard_ = std::make_unique<ProgramGuard>(pid_);
        w_ = FindDesktopWindow(*x_);
        ASSERT_FALSE(w_.id.empty());
        for (int i = 0; i < 100 && !FindColourCorner(*x_, w_, 0xFF00FF, &left_, &top_); ++i)
            usleep(200000);
        ASSERT_GE(left_, 0) << Errors("stderr.txt");
    }
    // The picture of the art folder.
    std::string Art(const std::string& file) const { return (art_ / file).string(); }
    // The FIX page's cell of a tool (by its picture's base name) chosen; the
    // centre of a picture of its option page, x -1 when either does not show.
    POINT ChooseToolFinding(const std::string& cell, const std::string& pagePicture)
    {
        const POINT at = OpenFixPageFinding(*x_, w_, folder_ / "panel.png", {Art(cell + "U.bmp"), Art(cell + "O.bmp")});
        if (at.x < 0)
            return at;
        ClickOnScreen(*x_, at);
        POINT found{-1, -1};
        for (int tries = 0; tries < 5 && found.x < 0; ++tries)
            found = FindScreenBitmap(*x_, folder_ / "page.png", {Art(pagePicture)});
        return found;
    }
    void Quit()
    {
        ASSERT_EQ(kill(pid_, SIGTERM), 0);
        EXPECT_EQ(ExitCode(pid_), 0);
    }

    std::unique_ptr<vl::test::XServer> x_;
    std::unique_ptr<ProgramGuard> guard_; // goes before the display
    pid_t pid_ = -1;
    DesktopWindow w_;
    int left_ = -1;
    int top_ = -1;
    fs::path art_;
    fs::path picture_;
};

// The magic wand's option page: its tolerance slider runs from 64 at the
// left to 0 at the right. On a grey ramp a click with tolerance 0 selects a
// narrow band, with 64 a wide one; Edit > Clear and Ctrl+S show the band in
// the file.
TEST_F(VellunaOptionPages, OnADesktopTheWandPagesToleranceWidensTheSelectedBand)
{
    ASSERT_NO_FATAL_FAILURE(StartOnMarkedPicture("ramp.bmp", 256, 100, "lambda x, y: (x, x, x)"));
    if (IsSkipped())
        return;
    vl::test::XServer& x = *x_;
    const fs::path& picture = picture_;
    const int left = left_, top = top_;

    // The wand cell, then the page's first thumb (the tolerance; the
    // feather's is below it).
    POINT thumb = ChooseToolFinding("wand", "slider_thumb.bmp");
    ASSERT_GE(thumb.x, 0) << Errors("stderr.txt");

    // Drags the thumb past an end, then picks the middle of the ramp twice
    // (the slider hands its value over when it loses the focus), clears and
    // saves; the columns of the middle row that lost their grey.
    const POINT middle{left + 128, top + 50};
    auto clearWith = [&](int toX) {
        DragOnScreen(x, thumb, POINT{toX, thumb.y});
        ClickOnScreen(x, middle);
        ClickOnScreen(x, middle);
        x.Run({"xdotool", "key", "--delay", "150", "alt+e", "e"});
        usleep(500000);
        if (!SaveAndWait(x, picture))
            return -1;
        const std::vector<int> cleared =
            ReadPictureNumbers(x, picture, "print(sum(1 for c in range(w) if im.getpixel((c, h // 2)) != (c, c, c)))");
        return cleared.size() == 1 ? cleared[0] : -1;
    };
    // At the right end: tolerance 0, the clicked grey alone.
    const int narrow = clearWith(thumb.x + 200);
    EXPECT_GE(narrow, 1) << Errors("stderr.txt");
    EXPECT_LE(narrow, 3);
    // Undone, then at the left end: tolerance 64, about 64 greys either side.
    // Clear leaves the band selected, and a press inside a selection moves
    // it, so Edit > Select None drops it before the wand picks again.
    ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+z"}).status, 0);
    usleep(500000);
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "alt+e", "n"}).status, 0);
    usleep(500000);
    thumb = FindScreenBitmap(x, folder_ / "page.png", {Art("slider_thumb.bmp")});
    ASSERT_GE(thumb.x, 0);
    const int wide = clearWith(thumb.x - 200);
    EXPECT_GE(wide, 120) << Errors("stderr.txt");
    EXPECT_LE(wide, 135);

    Quit();
}

// Edit > Wand Tolerance moves the wand page's slider at once: 64 set there
// puts the thumb at the left end (it stayed where the panel had left it).
TEST_F(VellunaOptionPages, OnADesktopWandToleranceMovesThePagesSlider)
{
    ASSERT_NO_FATAL_FAILURE(StartOnMarkedPicture("ramp.bmp", 256, 100, "lambda x, y: (x, x, x)"));
    if (IsSkipped())
        return;
    vl::test::XServer& x = *x_;
    const POINT thumb = ChooseToolFinding("wand", "slider_thumb.bmp");
    ASSERT_GE(thumb.x, 0) << Errors("stderr.txt");
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "alt+e", "w"}).status, 0);
    usleep(800000);
    // The first field's text is selected; the other five follow it.
    ASSERT_EQ(x.Run({"xdotool", "type", "--delay", "100", "64"}).status, 0);
    ASSERT_EQ(x.Run({"xdotool", "key", "--delay", "150", "Tab", "Return"}).status, 0);
    usleep(800000);
    const POINT moved = FindScreenBitmap(x, folder_ / "page.png", {Art("slider_thumb.bmp")});
    ASSERT_GE(moved.x, 0) << Errors("stderr.txt");
    EXPECT_EQ(moved.y, thumb.y);
    EXPECT_LT(moved.x, thumb.x - 20);

    Quit();
}

// The paint brush's option page: the same stroke with the opacity slider at
// 100 and at 50 changes the picture half as much the second time.
TEST_F(VellunaOptionPages, OnADesktopTheBrushPagesOpacityHalvesTheStroke)
{
    ASSERT_NO_FATAL_FAILURE(StartOnMarkedPicture("grey.bmp", 200, 150, "lambda x, y: (200, 200, 200)"));
    if (IsSkipped())
        return;
    vl::test::XServer& x = *x_;
    const fs::path& picture = picture_;
    const int left = left_, top = top_;

    // The FIX page opens on the paint brush: its page's opacity thumb.
    POINT thumb = OpenFixPageFinding(x, w_, folder_ / "page.png", {Art("slider_thumb.bmp")});
    ASSERT_GE(thumb.x, 0) << Errors("stderr.txt");

    // Drags the thumb, dabs a corner of the picture (the slider hands its
    // value over when it loses the focus), then strokes row `row`.
    auto strokeWith = [&](int toX, int row) {
        DragOnScreen(x, thumb, POINT{toX, thumb.y});
        ClickOnScreen(x, POINT{left + 185, top + 135});
        DragOnScreen(x, POINT{left + 20, top + row}, POINT{left + 140, top + row});
    };
    // Past the right end: 100. The thumb then stands at the track's end:
    // its centre 123 pixels from the slider's left, and 61 pixels from the
    // left is 50 (5 to 100 over 128 pixels).
    strokeWith(thumb.x + 100, 40);
    thumb = FindScreenBitmap(x, folder_ / "page.png", {Art("slider_thumb.bmp")});
    ASSERT_GE(thumb.x, 0);
    strokeWith(thumb.x - 123 + 61, 100);

    ASSERT_TRUE(SaveAndWait(x, picture));
    // The largest change of green across each stroke, in the middle column.
    const std::vector<int> change = ReadPictureNumbers(
        x, picture,
        "g = lambda y: 200 - im.getpixel((80, y))[1]\nprint(max(g(y) for y in range(25, 56)), "
        "max(g(y) for y in range(85, 116)))");
    ASSERT_EQ(change.size(), 2u);
    EXPECT_GT(change[0], 150) << Errors("stderr.txt");
    EXPECT_NEAR(change[1] * 2, change[0], 4) << change[0] << " " << change[1];

    Quit();
}

// The brush's opacity dragged to the left end with the smudge tool chosen
// straight after (no click elsewhere first), then the brush again: the
// brush keeps the 5 it was dragged to, its thumb stands at the left end and
// its stroke changes the picture by about a twentieth of a full one.
TEST_F(VellunaOptionPages, OnADesktopAnOpacityDraggedJustBeforeAnotherToolStaysTheBrushes)
{
    ASSERT_NO_FATAL_FAILURE(StartOnMarkedPicture("grey.bmp", 200, 150, "lambda x, y: (200, 200, 200)"));
    if (IsSkipped())
        return;
    vl::test::XServer& x = *x_;
    const fs::path& picture = picture_;
    const int left = left_, top = top_;

    // The FIX page opens on the paint brush at opacity 90: the thumb's
    // centre 119 pixels from the slider's left (5 to 100 over 128 pixels).
    POINT thumb = OpenFixPageFinding(x, w_, folder_ / "page.png", {Art("slider_thumb.bmp")});
    ASSERT_GE(thumb.x, 0) << Errors("stderr.txt");
    const int sliderLeft = thumb.x - 119;
    DragOnScreen(x, thumb, POINT{thumb.x - 200, thumb.y});
    auto chooseCell = [&](const std::string& cell) {
        const POINT at = FindScreenBitmap(x, folder_ / "panel.png", {Art(cell + "U.bmp"), Art(cell + "O.bmp")});
        if (at.x >= 0)
            ClickOnScreen(x, at);
        return at.x >= 0;
    };
    ASSERT_TRUE(chooseCell("smudge")) << Errors("stderr.txt");
    ASSERT_TRUE(chooseCell("paint")) << Errors("stderr.txt");
    thumb = FindScreenBitmap(x, folder_ / "page.png", {Art("slider_thumb.bmp")});
    ASSERT_GE(thumb.x, 0);
    EXPECT_NEAR(thumb.x, sliderLeft + 5, 1) << "the thumb at the left end";

    DragOnScreen(x, POINT{left + 20, top + 75}, POINT{left + 140, top + 75});
    ASSERT_TRUE(SaveAndWait(x, picture));
    // The largest change of green across the stroke, in the middle column;
    // a full stroke changes it by more than 150.
    const std::vector<int> change = ReadPictureNumbers(
        x, picture, "print(max(200 - im.getpixel((80, y))[1] for y in range(60, 91)))");
    ASSERT_EQ(change.size(), 1u);
    EXPECT_GE(change[0], 3) << Errors("stderr.txt");
    EXPECT_LE(change[0], 20);

    Quit();
}

// The rectangle selection's page: its ellipse button, a drag over the
// picture and Edit > Clear clear an ellipse: the middle of the dragged box
// cleared, its corners kept, the rows widest in the middle.
TEST_F(VellunaOptionPages, OnADesktopTheSelectionPagesEllipseButtonClearsAnEllipse)
{
    ASSERT_NO_FATAL_FAILURE(StartOnMarkedPicture("grey.bmp", 200, 150, "lambda x, y: (200, 200, 200)"));
    if (IsSkipped())
        return;
    vl::test::XServer& x = *x_;
    const fs::path& picture = picture_;
    const int left = left_, top = top_;

    const POINT ellipse = ChooseToolFinding("rectsel", "selovlU.bmp");
    ASSERT_GE(ellipse.x, 0) << Errors("stderr.txt");
    ClickOnScreen(x, ellipse);
    DragOnScreen(x, POINT{left + 20, top + 20}, POINT{left + 170, top + 120});
    x.Run({"xdotool", "key", "--delay", "150", "alt+e", "e"});
    usleep(500000);
    ASSERT_TRUE(SaveAndWait(x, picture));
    // Cleared pixels of rows 30, 70 and 110, then the middle and two
    // corners of the box: 1 where the grey stayed.
    const std::vector<int> shape = ReadPictureNumbers(
        x, picture,
        "row = lambda y: sum(1 for c in range(w) if im.getpixel((c, y)) != (200, 200, 200))\n"
        "kept = lambda c, y: int(im.getpixel((c, y)) == (200, 200, 200))\n"
        "print(row(30), row(70), row(110), kept(95, 70), kept(24, 24), kept(165, 116))");
    ASSERT_EQ(shape.size(), 6u);
    EXPECT_GT(shape[1], 140) << Errors("stderr.txt");
    EXPECT_LT(shape[0], shape[1] - 30);
    EXPECT_LT(shape[2], shape[1] - 30);
    EXPECT_EQ(shape[3], 0);
    EXPECT_EQ(shape[4], 1);
    EXPECT_EQ(shape[5], 1);

    Quit();
}

// The text page: two text objects typed alike, the second made bold with
// the page's bold button while it is selected; the saved file shows the
// bold one with more ink.
TEST_F(VellunaOptionPages, OnADesktopTheTextPagesBoldButtonThickensTheSelectedText)
{
    ASSERT_NO_FATAL_FAILURE(StartOnMarkedPicture("grey.bmp", 300, 200, "lambda x, y: (200, 200, 200)"));
    if (IsSkipped())
        return;
    vl::test::XServer& x = *x_;
    const fs::path& picture = picture_;
    const int left = left_, top = top_;

    const POINT bold = ChooseToolFinding("text", "txtbldU.bmp");
    ASSERT_GE(bold.x, 0) << Errors("stderr.txt");
    // "Hello" at (10, 20) and at (10, 110); a click elsewhere leaves each
    // selected (and the next click only deselects it), the second is then
    // made bold.
    for (const int row : {20, 110}) {
        if (row != 20)
            ClickOnScreen(x, POINT{left + 10, top + row});
        ClickOnScreen(x, POINT{left + 10, top + row});
        x.Run({"xdotool", "type", "--delay", "80", "Hello"});
        usleep(300000);
        ClickOnScreen(x, POINT{left + 280, top + 190});
    }
    ClickOnScreen(x, bold);
    ASSERT_TRUE(SaveAndWait(x, picture));
    // The ink of each half of the picture.
    const std::vector<int> ink = ReadPictureNumbers(
        x, picture,
        "ink = lambda y0, y1: sum(1 for y in range(y0, y1) for c in range(w) "
        "if im.getpixel((c, y)) != (200, 200, 200))\nprint(ink(1, 100), ink(100, h))");
    ASSERT_EQ(ink.size(), 2u);
    EXPECT_GT(ink[0], 50) << Errors("stderr.txt");
    EXPECT_GT(ink[1], ink[0] + ink[0] / 5) << ink[0] << " " << ink[1];

    Quit();
}
