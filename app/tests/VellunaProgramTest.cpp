// The program as a process: it refuses to start without its resource
// library and ends cleanly when asked to quit.
#include "platform/win/Resources.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string BinFolder()
{
    const char* bin = std::getenv("VL_BIN_DIR");
    return bin != nullptr ? std::string(bin) : std::string();
}

struct TempFolder {
    fs::path path;
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "vlapp.XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            fs::remove_all(path, ignored);
    }
};

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts the program with standard error going to `errors`, the quit
// signals blocked (the program takes them with sigwait, so a signal sent
// before it waits stays pending) and VELLUNA_HOME in the temp folder.
pid_t Start(const fs::path& program, const fs::path& errors, const fs::path& home)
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

    std::string homeVar = "VELLUNA_HOME=" + home.string();
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("VELLUNA_HOME=", 0) != 0)
            env.push_back(*e);
    }
    env.push_back(homeVar.data());
    env.push_back(nullptr);
    std::string programPath = program.string();
    char* argv[] = {programPath.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, programPath.c_str(), &actions, &attributes, argv, env.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

int WaitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

TEST(VellunaProgram, WithoutResourceLibraryReportsAndFails)
{
    ASSERT_FALSE(BinFolder().empty());
    TempFolder temp;
    ASSERT_FALSE(temp.path.empty());
    fs::path program = temp.path / "velluna";
    fs::copy_file(fs::path(BinFolder()) / "velluna", program);
    ASSERT_FALSE(fs::exists(temp.path / "KESTROVA.DLL"));

    pid_t pid = Start(program, temp.path / "stderr.txt", temp.path / "home");
    ASSERT_GT(pid, 0);
    int status = WaitFor(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(temp.path / "stderr.txt"), "Unable to load resource DLL for application.\n");
}

TEST(VellunaProgram, WithResourceLibraryQuitsCleanlyOnRequest)
{
    ASSERT_FALSE(BinFolder().empty());
    ASSERT_TRUE(fs::exists(fs::path(BinFolder()) / "KESTROVA.DLL"));
    for (int quitSignal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(quitSignal);
        TempFolder temp;
        ASSERT_FALSE(temp.path.empty());
        pid_t pid = Start(fs::path(BinFolder()) / "velluna", temp.path / "stderr.txt", temp.path / "home");
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, quitSignal), 0);
        int status = WaitFor(pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(ReadAll(temp.path / "stderr.txt"), "");
    }
}

TEST(VellunaProgram, ResourceLibraryCarriesTheApplicationTitle)
{
    ASSERT_FALSE(BinFolder().empty());
    HMODULE library = LoadLibrary((BinFolder() + "/KESTROVA.DLL").c_str());
    ASSERT_NE(library, nullptr);
    char title[64];
    EXPECT_EQ(LoadString(library, 2, title, sizeof title), 7);
    EXPECT_STREQ(title, "Velluna");
    EXPECT_TRUE(FreeLibrary(library));
}
