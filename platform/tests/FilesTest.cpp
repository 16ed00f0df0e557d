#include "platform/win/Files.h"
#include "platform/win/Folders.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A fresh folder under the temporary folder, removed afterwards. The layer's
// working folder is restored too, as some tests move it.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = vl::platform::TempFolder() + "vlfiles.XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        char* real = realpath(buffer.data(), nullptr);
        folder = std::string(real) + "/";
        free(real);
        char saved[4096];
        ASSERT_GT(GetCurrentDirectory(sizeof saved, saved), 0u);
        savedWorkingFolder = saved;
    }
    void TearDown() override
    {
        SetCurrentDirectory(savedWorkingFolder.c_str());
        std::filesystem::remove_all(folder);
    }
    std::string Path(const char* name) const { return folder + name; }
    static void WriteText(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string folder;
    std::string savedWorkingFolder;
};

} // namespace

TEST_F(FilesTest, DosHandlesWriteReadSeekAndShortRead)
{
    std::string path = Path("data.bin");
    HFILE file = _lcreat(path.c_str(), 0);
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_TRUE(fcntl(file, F_GETFD) & FD_CLOEXEC);

    std::string bytes(1000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    EXPECT_EQ(_lwrite(file, bytes.data(), 1000), 1000u);
    EXPECT_EQ(_lclose(file), 0);

    file = _lopen(path.c_str(), OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    char buffer[1200];
    EXPECT_EQ(_lread(file, buffer, 400), 400u);
    EXPECT_EQ(std::memcmp(buffer, bytes.data(), 400), 0);
    EXPECT_EQ(_llseek(file, 100, FILE_CURRENT), 500);
    EXPECT_EQ(_lread(file, buffer, 1200), 500u); // short read at the end
    EXPECT_EQ(std::memcmp(buffer, bytes.data() + 500, 500), 0);
    EXPECT_EQ(_lread(file, buffer, 10), 0u);
    EXPECT_EQ(_llseek(file, 0, FILE_END), 1000);
    EXPECT_EQ(_llseek(file, -1000, FILE_END), 0);
    EXPECT_EQ(_llseek(file, -1, FILE_BEGIN), -1); // before the start: refused
    EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), 0); // and the position stayed
    EXPECT_EQ(_hread(file, buffer, 1000), 1000);
    EXPECT_EQ(SeekFile64(file, 5000000000ll, FILE_BEGIN), 5000000000ll);
    EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), -1); // beyond 32 bits
    EXPECT_EQ(_lwrite(file, "x", 1), static_cast<UINT>(HFILE_ERROR)); // opened for reading
    EXPECT_EQ(_lclose(file), 0);

    // A closed handle fails with the runtime's bad-handle number.
    EXPECT_EQ(_lread(file, buffer, 10), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(LastRuntimeError(), 9);
    EXPECT_EQ(_hwrite(file, buffer, 10), HFILE_ERROR);
    EXPECT_EQ(LastRuntimeError(), 9);
    EXPECT_EQ(_lclose(file), HFILE_ERROR);

    // Read-write reopening keeps the contents; _lcreat truncates.
    file = _lopen(path.c_str(), OF_READWRITE);
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_EQ(_llseek(file, 998, FILE_BEGIN), 998);
    EXPECT_EQ(_hwrite(file, "abcd", 4), 4);
    EXPECT_EQ(_llseek(file, 0, FILE_END), 1002);
    _lclose(file);
    file = _lcreat(path.c_str(), 0);
    EXPECT_EQ(_llseek(file, 0, FILE_END), 0);
    _lclose(file);

    EXPECT_EQ(_lopen(Path("missing").c_str(), OF_READ), HFILE_ERROR);
    EXPECT_EQ(LastRuntimeError(), 2);
    EXPECT_EQ(_lopen(folder.c_str(), OF_READ), HFILE_ERROR); // a folder is no file
}

// With a file-size limit the file system refuses to grow the file as a full
// disk would: the write comes back short, the next one fails, and the
// runtime's number is 28 (no space). Run in a child so the limit stays there.
TEST_F(FilesTest, FullDiskGivesShortWriteAndNumber28)
{
    std::string path = Path("full.bin");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        int result = 0;
        HFILE file = _lcreat(path.c_str(), 0);
        std::string bytes(300, 'z');
        if (file == HFILE_ERROR)
            _exit(1);
        if (_lwrite(file, bytes.data(), 300) != 100)
            result |= 2;
        if (_lwrite(file, bytes.data(), 10) != static_cast<UINT>(HFILE_ERROR))
            result |= 4;
        if (LastRuntimeError() != 28)
            result |= 8;
        if (_hwrite(file, bytes.data(), 10) != HFILE_ERROR)
            result |= 16;
        _lclose(file);
        _exit(result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks (bits): " << WEXITSTATUS(status);
    EXPECT_EQ(std::filesystem::file_size(path), 100u);
}

TEST_F(FilesTest, OpenFileCreatesChecksAndDeletes)
{
    ASSERT_TRUE(SetCurrentDirectory(folder.c_str()));
    OFSTRUCT info {};

    HFILE file = OpenFile("spill.tmp", &info, OF_CREATE | OF_WRITE);
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_EQ(info.nErrCode, 0);
    EXPECT_STREQ(info.szPathName, Path("spill.tmp").c_str()); // the full path
    EXPECT_EQ(_lwrite(file, "spill", 5), 5u);
    _lclose(file);

    struct Case {
        const char* name;
        UINT style;
        bool ok;
        WORD error;
    } cases[] = {
        {"spill.tmp", OF_EXIST, true, 0},
        {"spill.tmp", OF_READ, true, 0},
        {"absent.tmp", OF_EXIST, false, 2},
        {"absent.tmp", OF_READ, false, 2},
        {"nofolder/absent.tmp", OF_READ, false, 3},
        {"nofolder/new.tmp", OF_CREATE | OF_WRITE, false, 3},
        {".", OF_EXIST, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OFSTRUCT result {};
        HFILE h = OpenFile(c.name, &result, c.style);
        EXPECT_EQ(h != HFILE_ERROR, c.ok);
        EXPECT_EQ(result.nErrCode, c.error);
        if (h != HFILE_ERROR && !(c.style & OF_EXIST))
            _lclose(h);
    }

    // OF_REOPEN takes the path kept in the structure.
    file = OpenFile(nullptr, &info, OF_REOPEN | OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    char text[8] = {};
    EXPECT_EQ(_lread(file, text, 8), 5u);
    EXPECT_STREQ(text, "spill");
    _lclose(file);

    EXPECT_EQ(OpenFile("spill.tmp", &info, OF_DELETE), 1);
    EXPECT_FALSE(std::filesystem::exists(Path("spill.tmp")));
    EXPECT_EQ(OpenFile("spill.tmp", &info, OF_DELETE), HFILE_ERROR);
    EXPECT_EQ(info.nErrCode, 2);
}

TEST_F(FilesTest, WorkingFolderIsLayerStateOnly)
{
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);

    ASSERT_TRUE(SetCurrentDirectory(folder.c_str()));
    char current[4096];
    EXPECT_EQ(GetCurrentDirectory(sizeof current, current), folder.size());
    EXPECT_EQ(std::string(current), folder);
    char process[4096];
    ASSERT_NE(getcwd(process, sizeof process), nullptr);
    EXPECT_STREQ(process, before); // the process never moved

    char tiny[4];
    EXPECT_EQ(GetCurrentDirectory(sizeof tiny, tiny), folder.size() + 1); // the size needed

    ASSERT_TRUE(CreateDirectory("sub", nullptr));
    ASSERT_TRUE(SetCurrentDirectory("sub"));
    HFILE file = _lcreat("note.txt", 0);
    ASSERT_NE(file, HFILE_ERROR);
    _lclose(file);
    EXPECT_TRUE(std::filesystem::exists(Path("sub/note.txt")));
    ASSERT_TRUE(SetCurrentDirectory(".."));
    GetCurrentDirectory(sizeof current, current);
    EXPECT_EQ(std::string(current), folder);
    EXPECT_EQ(vl::platform::AbsolutePath("sub/./x/../note.txt"), folder + "sub/note.txt");

    EXPECT_FALSE(SetCurrentDirectory("absent"));
    EXPECT_FALSE(SetCurrentDirectory("sub/note.txt"));
    GetCurrentDirectory(sizeof current, current);
    EXPECT_EQ(std::string(current), folder);
}

TEST_F(FilesTest, CopyMoveAndDeleteNeverLoseAFile)
{
    ASSERT_TRUE(SetCurrentDirectory(folder.c_str()));
    WriteText(Path("a.txt"), "alpha");
    WriteText(Path("b.txt"), "beta");

    EXPECT_FALSE(CopyFile("a.txt", "b.txt", TRUE));
    EXPECT_EQ(ReadText(Path("b.txt")), "beta");
    EXPECT_TRUE(CopyFile("a.txt", "b.txt", FALSE));
    EXPECT_EQ(ReadText(Path("b.txt")), "alpha");
    EXPECT_FALSE(CopyFile("a.txt", "a.txt", FALSE)); // onto itself: refused, not truncated
    EXPECT_EQ(ReadText(Path("a.txt")), "alpha");
    EXPECT_FALSE(CopyFile("absent.txt", "c.txt", FALSE));
    EXPECT_FALSE(std::filesystem::exists(Path("c.txt")));

    WriteText(Path("b.txt"), "beta");
    EXPECT_FALSE(MoveFile("a.txt", "b.txt")); // an existing target is kept
    EXPECT_EQ(ReadText(Path("a.txt")), "alpha");
    EXPECT_EQ(ReadText(Path("b.txt")), "beta");
    EXPECT_TRUE(MoveFile("a.txt", "c.txt"));
    EXPECT_FALSE(std::filesystem::exists(Path("a.txt")));
    EXPECT_EQ(ReadText(Path("c.txt")), "alpha");

    EXPECT_TRUE(CreateDirectory("dir", nullptr));
    EXPECT_FALSE(CreateDirectory("dir", nullptr));
    EXPECT_EQ(LastRuntimeError(), 17);
    EXPECT_FALSE(DeleteFile("dir")); // folders are not deleted as files
    EXPECT_TRUE(MoveFile("c.txt", "dir/c.txt"));
    EXPECT_FALSE(RemoveDirectory("dir"));
    EXPECT_TRUE(DeleteFile("dir/c.txt"));
    EXPECT_FALSE(DeleteFile("dir/c.txt"));
    EXPECT_TRUE(RemoveDirectory("dir"));
}

TEST_F(FilesTest, TempFileNamesAreUniqueAndCreated)
{
    std::regex shape(folder + "ptm[0-9a-f]{1,4}\\.tmp");
    std::set<UINT> numbers;
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i) {
        char name[MAX_PATH];
        UINT number = GetTempFileName(folder.c_str(), "PTMP", 0, name);
        ASSERT_NE(number, 0u);
        EXPECT_TRUE(std::regex_match(name, shape)) << name;
        EXPECT_TRUE(std::filesystem::exists(name));
        numbers.insert(number);
        names.insert(name);
    }
    EXPECT_EQ(numbers.size(), 200u);
    EXPECT_EQ(names.size(), 200u);

    // A chosen number only builds the name; the folder may lack its slash.
    char name[MAX_PATH];
    std::string bare = folder.substr(0, folder.size() - 1);
    EXPECT_EQ(GetTempFileName(bare.c_str(), "Shw", 0x1AB2, name), 0x1ABu * 16 + 2);
    EXPECT_EQ(std::string(name), folder + "shw1ab2.tmp");
    EXPECT_FALSE(std::filesystem::exists(name));

    EXPECT_EQ(GetTempFileName(Path("absent").c_str(), "VLN", 0, name), 0u);

    const char* saved = std::getenv("TMPDIR");
    std::string savedValue = saved ? saved : "";
    setenv("TMPDIR", bare.c_str(), 1);
    char temp[MAX_PATH];
    EXPECT_EQ(GetTempPath(sizeof temp, temp), folder.size());
    EXPECT_EQ(std::string(temp), folder);
    if (saved)
        setenv("TMPDIR", savedValue.c_str(), 1);
    else
        unsetenv("TMPDIR");
}
