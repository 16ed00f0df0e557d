/*
 * Checks how the platform layer answers system questions: the NT 4 version, file names of modules,
 * the Windows folder, and the starting of child processes. Tests that need files or a known
 * configuration folder create a SettingsHome first and use its paths only while it lives, since
 * its destructor deletes the folder. The process tests carry the number from a launch to
 * WaitForProcess or PollProcess, which hand out an exit code once and answer -1 after that. PATH
 * and VELLUNA_HOME are changed for the whole process, so these tests cannot share it with others
 * running at the same time.
 */
#include "platform/win/System.h"
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"

#include "platform/testsupport/SettingsHome.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using vl::test::SettingsHome;

TEST(System, AnswersWindowsNt4)
{
    DWORD version = GetVersion();
    EXPECT_EQ(version & 0xff, 4u);
    EXPECT_EQ((version >> 8) & 0xff, 0u);
    EXPECT_EQ(version & 0x80000000u, 0u); // an NT system
    // The word the start-up code keeps: major version in the high byte.
    WORD swapped = static_cast<WORD>(((version & 0xff) << 8) | ((version >> 8) & 0xff));
    EXPECT_EQ(swapped, 0x0400);

    OSVERSIONINFO info{};
    // The size field is still zero, and the call must refuse a structure whose size the caller has
    // not filled in.
    EXPECT_FALSE(GetVersionEx(&info));
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionEx(&info));
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(info.dwMajorVersion, 4u);
    EXPECT_EQ(info.dwMinorVersion, 0u);

    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    EXPECT_EQ(system.dwProcessorType, static_cast<DWORD>(PROCESSOR_INTEL_PENTIUM));
    EXPECT_GE(system.dwNumberOfProcessors, 1u);
    // The page size is the host's real one, unlike the fixed processor type.
    EXPECT_EQ(system.dwPageSize, static_cast<DWORD>(::sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(GetKeyboardType(0), 4);
}

TEST(System, ModuleFileNameIsTheRunningProgram)
{
    char buffer[4096];
    DWORD n = GetModuleFileName(nullptr, buffer, sizeof buffer);
    std::string expected = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(std::string(buffer, n), expected);

    char small[8];
    // A result equal to the buffer size means the name was cut: 7 characters and the terminating
    // zero fill the 8 bytes.
    EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), 8u);
    EXPECT_EQ(std::string(small), expected.substr(0, 7));
    // A handle that belongs to no module answers 0.
    EXPECT_EQ(GetModuleFileName(reinterpret_cast<HMODULE>(0x1234), buffer, sizeof buffer), 0u);

    // The program's own handle and a loaded library answer their files.
    n = GetModuleFileName(GetModuleHandle(nullptr), buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n), expected);
    // The test library has to lie beside the test program.
    std::string library = vl::platform::ProgramFolder() + "vl_test_resources.so";
    HMODULE module = LoadLibrary(library.c_str());
    ASSERT_NE(module, nullptr);
    n = GetModuleFileName(module, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n), library);
    FreeLibrary(module);
}

TEST(System, WindowsFolderIsTheConfigurationFolder)
{
    SettingsHome home;
    // Folder() ends in '/', but the Windows calls answer without it.
    std::string folder = home.Folder().substr(0, home.Folder().size() - 1);
    char buffer[MAX_PATH];
    EXPECT_EQ(GetWindowsDirectory(buffer, sizeof buffer), folder.size());
    EXPECT_EQ(std::string(buffer), folder);
    EXPECT_EQ(GetSystemDirectory(buffer, sizeof buffer), folder.size());
    buffer[0] = 'x';
    // One byte too few, as the terminating zero needs room too. The answer is then the size
    // required, zero included: 23 for a folder name of 22 characters. The 'x' shows that nothing
    // was written.
    EXPECT_EQ(GetWindowsDirectory(buffer, static_cast<UINT>(folder.size())), folder.size() + 1);
    EXPECT_EQ(buffer[0], 'x');
}

TEST(System, LaunchPassesArgumentsUntouchedByAnyShell)
{
    SettingsHome home;
    std::string marker = home.Folder() + "marker";
    // Shell syntax in an argument stays text: sh -c runs only its first
    // argument, which checks what arrived in $1 and $2.
    std::string script = "[ \"$1\" = \"; touch " + marker + "\" ] && [ \"$2\" = '$(touch " + marker + ")' ]";
    // The second "sh" becomes $0, so the two hostile texts arrive as $1 and $2. The script exits 0
    // only if both are unchanged, and the marker would exist if either had been run as a command.
    int pid = vl::platform::LaunchProcess({"sh", "-c", script, "sh", "; touch " + marker, "$(touch " + marker + ")"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(vl::platform::WaitForProcess(pid), 0);
    EXPECT_FALSE(std::filesystem::exists(marker));

    pid = vl::platform::LaunchProcess({"sh", "-c", "exit 7"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(vl::platform::WaitForProcess(pid), 7);
    EXPECT_EQ(vl::platform::WaitForProcess(pid), -1); // already waited for

    // A program that cannot be found is reported by the launch itself, not by a child's exit code.
    EXPECT_EQ(vl::platform::LaunchProcess({"no-such-program-velluna"}), -1);
    EXPECT_EQ(vl::platform::LaunchProcess({}), -1);
}

TEST(System, APolledProcessKeepsItsExitCodeWhileOthersAreLaunched)
{
    const int pid = vl::platform::LaunchProcess({"sh", "-c", "sleep 0.3; exit 4"});
    ASSERT_GT(pid, 0);
    int code = -2;
    // This poll must come before the child ends: it is what marks the process as one somebody is
    // waiting for.
    ASSERT_FALSE(vl::platform::PollProcess(pid, &code)); // still sleeping
    // It ends; a later launch reaps finished processes, but not one that
    // somebody polls.
    usleep(600000);
    const int other = vl::platform::LaunchProcess({"true"});
    ASSERT_GT(other, 0);
    bool done = false;
    // Waits at most about 5 seconds, 500 rounds of 10 ms, so a lost process fails the test instead
    // of hanging it.
    for (int i = 0; i < 500 && !done; ++i) {
        done = vl::platform::PollProcess(pid, &code);
        if (!done)
            usleep(10000);
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(code, 4);
    // Once the code has been collected a further poll still says finished, with -1, so a caller's
    // polling loop ends.
    EXPECT_TRUE(vl::platform::PollProcess(pid, &code)); // no longer ours
    EXPECT_EQ(code, -1);
    vl::platform::WaitForProcess(other);
}

TEST(System, DefaultProgramGetsRelativeNamesThatCannotBeOptions)
{
    SettingsHome home;
    // A stand-in xdg-open that records its arguments.
    std::string bin = home.Folder() + "bin";
    std::filesystem::create_directory(bin);
    std::string log = home.Folder() + "args";
    // The script appends because the three launches below share one log.
    SettingsHome::WriteFile(bin + "/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" + log + "'; done\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    // Copied into a string because the setenv that follows may invalidate the pointer from getenv.
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

    for (const char* target : {"-movie.avi", "/abs/sound.wav", "https://example.com/a?b=c;d"}) {
        int pid = vl::platform::OpenWithDefaultProgram(target);
        ASSERT_GT(pid, 0);
        // Waiting for each child before the next launch keeps the log in the order of the targets.
        EXPECT_EQ(vl::platform::WaitForProcess(pid), 0);
    }
    ::setenv("PATH", oldPath.c_str(), 1);
    // Only the name that starts with '-' gains "./"; the absolute path and the address pass
    // unchanged, with '?' and ';' intact.
    EXPECT_EQ(SettingsHome::ReadFile(log), "./-movie.avi\n/abs/sound.wav\nhttps://example.com/a?b=c;d\n");
}

} // namespace
