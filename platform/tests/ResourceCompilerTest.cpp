// The resource compiler program vlrc, as the build runs it.
#include "platform/win/ResourceDirectory.h"

#include "platform/testsupport/TempFolder.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Runs the resource compiler as a separate process on scripts written to a temporary folder, then
// judges it by its exit status, its standard error and the files it leaves. One helper does the
// spawning and waiting for both tests. The first test follows a successful build through all three
// outputs; the second covers failures, where the status tells a bad script from a bad command
// line.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using vl::test::ReadAll;
using vl::test::WriteAll;

// Runs vlrc with the arguments, standard error into `errors`; the exit
// status, or -1 when it did not exit normally.
int RunCompiler(std::vector<std::string> args, const fs::path& errors)
{
    const char* bin = std::getenv("VL_BIN_DIR");
    if (bin == nullptr)
        return -1;
    // With VL_BIN_DIR as /b/bin this gives /b/tools/vlrc; the ".." is folded in the text alone,
    // without consulting the disk.
    std::string program = (fs::path(bin) / ".." / "tools" / "vlrc").lexically_normal().string();
    args.insert(args.begin(), program);
    // These pointers borrow the buffers of the strings in args, so they are taken only after the
    // program name is inserted, since that insertion moves the strings.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC empties the file on each run, so one errors file can serve several runs without old
    // messages showing through.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // A child killed by a signal also ends up as -1, which no real exit status can equal.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(ResourceCompiler, WritesDirectoryAssemblyAndDependencies)
{
    vl::test::TempFolder temp("vlrc.");
    ASSERT_TRUE(temp.Made());
    const fs::path folder = temp.Root();
    fs::create_directory(folder / "parts");
    WriteAll(folder / "main.rc", "include \"parts/more.rc\"\nstring 2 \"Title\"\n");
    // blob.bin exists only under parts, so the name has to resolve against the included script's
    // folder, not that of main.rc.
    WriteAll(folder / "parts/more.rc", "resource \"RAW\" 1 { file \"blob.bin\" }\n");
    WriteAll(folder / "parts/blob.bin", "abc");

    const fs::path dir = folder / "out.bin", assembly = folder / "out.S", deps = folder / "out.d";
    ASSERT_EQ(RunCompiler({(folder / "main.rc").string(), "-o", dir.string(), "-s", assembly.string(), "-d",
                           deps.string()},
                          folder / "errors.txt"),
              0)
        << ReadAll(folder / "errors.txt");

    std::string bytes = ReadAll(dir);
    std::vector<vl::platform::ResourceEntry> entries;
    ASSERT_TRUE(vl::platform::ReadResourceDirectory(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), &entries));
    ASSERT_EQ(entries.size(), 2u); // the string block and the raw data
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entries[1].data), entries[1].size), "abc");

    std::string text = ReadAll(assembly);
    EXPECT_NE(text.find(".globl vl_resource_directory"), std::string::npos);
    // The assembly states the length of the directory file that it pulls in by path, so the number
    // must match the bytes just read.
    EXPECT_NE(text.find(".8byte " + std::to_string(bytes.size())), std::string::npos);
    EXPECT_NE(text.find(".incbin \"" + dir.string() + "\""), std::string::npos);

    std::string depfile = ReadAll(deps);
    // Searching backwards from position 0 can match only at the very start, making this a prefix
    // check.
    EXPECT_EQ(depfile.rfind(dir.string() + ":", 0), 0u) << depfile;
    for (const char* input : {"main.rc", "parts/more.rc", "parts/blob.bin"})
        EXPECT_NE(depfile.find((folder / input).string()), std::string::npos) << input;
}

TEST(ResourceCompiler, ReportsTheLineAndFails)
{
    vl::test::TempFolder temp("vlrc.");
    ASSERT_TRUE(temp.Made());
    const fs::path folder = temp.Root();
    const fs::path script = folder / "bad.rc";
    // The valid first line makes the expected line number 2, so a count stuck at 1 would be
    // caught.
    WriteAll(script, "string 1 \"ok\"\nmenu 2 { item \"x\" ID_MISSING }\n");
    const fs::path dir = folder / "out.bin";
    EXPECT_EQ(RunCompiler({script.string(), "-o", dir.string()}, folder / "errors.txt"), 1);
    EXPECT_EQ(ReadAll(folder / "errors.txt"), script.string() + ":2: unknown name ID_MISSING\n");
    EXPECT_FALSE(fs::exists(dir));

    EXPECT_EQ(RunCompiler({(folder / "absent.rc").string(), "-o", dir.string()}, folder / "errors.txt"), 1);
    EXPECT_NE(ReadAll(folder / "errors.txt").find("cannot read the script"), std::string::npos);
    // Status 2 marks a wrong command line, while 1 marks a script that fails or cannot be read.
    EXPECT_EQ(RunCompiler({script.string()}, folder / "errors.txt"), 2); // no output named
}
