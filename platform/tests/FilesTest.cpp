/*
 * Exercises Windows-style file calls on a POSIX system: DOS handles, OpenFile, the working folder,
 * copying and moving, directory listing, temporary names and time conversions. Results are checked
 * against independent sources such as std::filesystem, stat and getcwd. The layer's working
 * folder, the TZ variable and the fixed local time outlive a single test, so the code that changes
 * them puts them back. A failed call leaves its cause in LastRuntimeError, which the tests read
 * right after the call. File times are compared as single 64-bit counts made by Ticks.
 */
#include "platform/win/Files.h"

#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/TempFolder.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using vl::test::ReadAll;
using vl::test::WriteAll;

// A fresh folder under the temporary folder, removed afterwards. The layer's
// working folder is restored too, as some tests move it.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tempFolder.Made());
        folder = tempFolder.Folder();
        char saved[4096];
        // The return value is the length of the path, so 0 means failure and nothing usable in the
        // buffer.
        ASSERT_GT(GetCurrentDirectory(sizeof saved, saved), 0u);
        savedWorkingFolder = saved;
    }
    // Runs before the members are destroyed, so the working folder has moved out of the temporary
    // folder by the time that folder is removed.
    void TearDown() override
    {
        SetCurrentDirectory(savedWorkingFolder.c_str());
    }
    std::string Path(const char* name) const { return folder + name; }

    vl::test::TempFolder tempFolder{"vlfiles."};
    std::string folder;
    std::string savedWorkingFolder;
};

} // namespace

// The offsets build on each other, so the order of the calls matters: reading 400 and skipping 100
// leaves the position at 500, and a request for 1200 then gets only the remaining 500 of the 1000
// bytes.
TEST_F(FilesTest, DosHandlesWriteReadSeekAndShortRead)
{
    std::string path = Path("data.bin");
    HFILE file = _lcreat(path.c_str(), 0);
    ASSERT_NE(file, HFILE_ERROR);
    // The handle is a plain descriptor, as fcntl accepts it. The flag keeps it from leaking into
    // programs started with exec.
    EXPECT_TRUE(fcntl(file, F_GETFD) & FD_CLOEXEC);

    std::string bytes(1000, '\0');
    // Repeating every 251 bytes keeps the pattern out of step with round offsets. Byte 500 holds
    // 500 - 251 = 249 while byte 0 holds 0, so data read from the wrong place would not compare
    // equal.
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
    // Seeking past the end is allowed and does not grow the file. 5000000000 is above 2147483647,
    // the largest 32-bit signed position, so _llseek cannot report it and answers -1 instead.
    EXPECT_EQ(SeekFile64(file, 5000000000ll, FILE_BEGIN), 5000000000ll);
    EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), -1); // beyond 32 bits
    // _lread and _lwrite return an unsigned count, so their error value is HFILE_ERROR, or -1,
    // converted to UINT. _hread and _hwrite return a signed count and need no cast.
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
    // Starting two bytes before the end, four bytes overwrite two and append two: 998 + 4 = 1002.
    // A reopen that had emptied the file would give 1002 as well only by leaving a gap in front.
    EXPECT_EQ(_llseek(file, 998, FILE_BEGIN), 998);
    EXPECT_EQ(_hwrite(file, "abcd", 4), 4);
    EXPECT_EQ(_llseek(file, 0, FILE_END), 1002);
    _lclose(file);
    file = _lcreat(path.c_str(), 0);
    EXPECT_EQ(_llseek(file, 0, FILE_END), 0);
    _lclose(file);

    EXPECT_EQ(_lopen(Path("missing").c_str(), OF_READ), HFILE_ERROR);
    // 2 is the runtime's number for a missing file.
    EXPECT_EQ(LastRuntimeError(), 2);
    EXPECT_EQ(_lopen(folder.c_str(), OF_READ), HFILE_ERROR); // a folder is no file
}

// With a file-size limit the file system refuses to grow the file as a full
// disk would: the write comes back short, the next one fails, and the
// runtime's number is 28 (no space). Run in a child so the limit stays there.
TEST_F(FilesTest, FullDiskGivesShortWriteAndNumber28)
{
    std::string path = Path("full.bin");
    // The parent only waits and judges. The child cannot use the gtest macros to report, since its
    // copy of the test state is lost when it exits, so it answers through its exit code.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills a process that writes past its size limit. When it is
        // ignored, write fails with an error instead, which is the path under test.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 100 bytes, so of the 300 bytes in the first write exactly
        // 100 fit.
        struct rlimit limit {100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        // One bit for each failed check, with 1 kept for a file that could not be created. An exit
        // code of 10, for example, is 2 + 8: the first write had the wrong length and the error
        // number was not 28.
        int result = 0;
        HFILE file = _lcreat(path.c_str(), 0);
        std::string bytes(300, 'z');
        if (file == HFILE_ERROR)
            _exit(1);
        if (_lwrite(file, bytes.data(), 300) != 100)
            result |= 2;
        if (_lwrite(file, bytes.data(), 10) != static_cast<UINT>(HFILE_ERROR))
            result |= 4;
        // The system reports the limit as EFBIG rather than ENOSPC. The layer gives both the
        // number 28, so callers need only one test for a full disk.
        if (LastRuntimeError() != 28)
            result |= 8;
        if (_hwrite(file, bytes.data(), 10) != HFILE_ERROR)
            result |= 16;
        _lclose(file);
        // _exit skips the exit handlers and the buffered output inherited from the parent, which
        // could otherwise run or be printed twice.
        _exit(result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False when a signal ended the child, in which case there is no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks (bits): " << WEXITSTATUS(status);
    EXPECT_EQ(std::filesystem::file_size(path), 100u);
}

TEST_F(FilesTest, OpenFileCreatesChecksAndDeletes)
{
    // The bare names below are resolved against the layer's working folder.
    ASSERT_TRUE(SetCurrentDirectory(folder.c_str()));
    OFSTRUCT info {};

    HFILE file = OpenFile("spill.tmp", &info, OF_CREATE | OF_WRITE);
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_EQ(info.nErrCode, 0);
    EXPECT_STREQ(info.szPathName, Path("spill.tmp").c_str()); // the full path
    EXPECT_EQ(_lwrite(file, "spill", 5), 5u);
    _lclose(file);

    // nErrCode holds DOS error codes, not errno values: 2 for a missing file, 3 for a missing
    // folder on the way to it, and 5 for a name that is itself a folder.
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
        // A structure of its own for each row, so that info still holds the path of spill.tmp when
        // OF_REOPEN needs it after the loop.
        OFSTRUCT result {};
        HFILE h = OpenFile(c.name, &result, c.style);
        EXPECT_EQ(h != HFILE_ERROR, c.ok);
        EXPECT_EQ(result.nErrCode, c.error);
        // OF_EXIST only tests for the file and leaves nothing open, so its successful result must
        // not be passed to _lclose.
        if (h != HFILE_ERROR && !(c.style & OF_EXIST))
            _lclose(h);
    }

    // OF_REOPEN takes the path kept in the structure.
    file = OpenFile(nullptr, &info, OF_REOPEN | OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    // Zeroed, so the five bytes read are followed by a terminator and can be compared as a string.
    char text[8] = {};
    EXPECT_EQ(_lread(file, text, 8), 5u);
    EXPECT_STREQ(text, "spill");
    _lclose(file);

    // Deleting answers 1 for success. That is not a handle, and there is nothing to close.
    EXPECT_EQ(OpenFile("spill.tmp", &info, OF_DELETE), 1);
    EXPECT_FALSE(std::filesystem::exists(Path("spill.tmp")));
    EXPECT_EQ(OpenFile("spill.tmp", &info, OF_DELETE), HFILE_ERROR);
    EXPECT_EQ(info.nErrCode, 2);
}

TEST_F(FilesTest, WorkingFolderIsLayerStateOnly)
{
    char before[4096];
    // The process's own folder, noted to prove later that SetCurrentDirectory does not call chdir.
    ASSERT_NE(getcwd(before, sizeof before), nullptr);

    ASSERT_TRUE(SetCurrentDirectory(folder.c_str()));
    char current[4096];
    // On success the length excludes the terminator. The folder is reported with its trailing
    // slash, unlike getcwd.
    EXPECT_EQ(GetCurrentDirectory(sizeof current, current), folder.size());
    EXPECT_EQ(std::string(current), folder);
    char process[4096];
    ASSERT_NE(getcwd(process, sizeof process), nullptr);
    EXPECT_STREQ(process, before); // the process never moved

    char tiny[4];
    // When the buffer is too small the result counts the terminator as well, hence the + 1. A
    // caller can tell the two cases apart by comparing the result with the buffer size.
    EXPECT_EQ(GetCurrentDirectory(sizeof tiny, tiny), folder.size() + 1); // the size needed

    // Creating, entering and writing all use relative names here, so each call must resolve them
    // through the layer's folder. The check below uses a full path and so does not depend on it.
    ASSERT_TRUE(CreateDirectory("sub", nullptr));
    ASSERT_TRUE(SetCurrentDirectory("sub"));
    HFILE file = _lcreat("note.txt", 0);
    ASSERT_NE(file, HFILE_ERROR);
    _lclose(file);
    EXPECT_TRUE(std::filesystem::exists(Path("sub/note.txt")));
    ASSERT_TRUE(SetCurrentDirectory(".."));
    GetCurrentDirectory(sizeof current, current);
    EXPECT_EQ(std::string(current), folder);
    // The dots are resolved in the text alone: x does not exist, yet "x/.." cancels out.
    EXPECT_EQ(vl::platform::AbsolutePath("sub/./x/../note.txt"), folder + "sub/note.txt");

    // A refused change, whether to a missing folder or to a plain file, must leave the working
    // folder as it was.
    EXPECT_FALSE(SetCurrentDirectory("absent"));
    EXPECT_FALSE(SetCurrentDirectory("sub/note.txt"));
    GetCurrentDirectory(sizeof current, current);
    EXPECT_EQ(std::string(current), folder);
}

TEST_F(FilesTest, CopyMoveAndDeleteNeverLoseAFile)
{
    ASSERT_TRUE(SetCurrentDirectory(folder.c_str()));
    WriteAll(Path("a.txt"), "alpha");
    WriteAll(Path("b.txt"), "beta");

    // TRUE as the last argument means fail if the target exists; FALSE permits overwriting.
    EXPECT_FALSE(CopyFile("a.txt", "b.txt", TRUE));
    EXPECT_EQ(ReadAll(Path("b.txt")), "beta");
    EXPECT_TRUE(CopyFile("a.txt", "b.txt", FALSE));
    EXPECT_EQ(ReadAll(Path("b.txt")), "alpha");
    EXPECT_FALSE(CopyFile("a.txt", "a.txt", FALSE)); // onto itself: refused, not truncated
    EXPECT_EQ(ReadAll(Path("a.txt")), "alpha");
    EXPECT_FALSE(CopyFile("absent.txt", "c.txt", FALSE));
    EXPECT_FALSE(std::filesystem::exists(Path("c.txt")));

    // The copy above left "alpha" in both files. Different contents are needed to show that a
    // refused move touched neither.
    WriteAll(Path("b.txt"), "beta");
    EXPECT_FALSE(MoveFile("a.txt", "b.txt")); // an existing target is kept
    EXPECT_EQ(ReadAll(Path("a.txt")), "alpha");
    EXPECT_EQ(ReadAll(Path("b.txt")), "beta");
    EXPECT_TRUE(MoveFile("a.txt", "c.txt"));
    EXPECT_FALSE(std::filesystem::exists(Path("a.txt")));
    EXPECT_EQ(ReadAll(Path("c.txt")), "alpha");

    EXPECT_TRUE(CreateDirectory("dir", nullptr));
    EXPECT_FALSE(CreateDirectory("dir", nullptr));
    // 17 is the runtime's number for something that already exists.
    EXPECT_EQ(LastRuntimeError(), 17);
    EXPECT_FALSE(DeleteFile("dir")); // folders are not deleted as files
    EXPECT_TRUE(MoveFile("c.txt", "dir/c.txt"));
    // Refused because c.txt is still inside. It succeeds below once the folder is empty.
    EXPECT_FALSE(RemoveDirectory("dir"));
    EXPECT_TRUE(DeleteFile("dir/c.txt"));
    EXPECT_FALSE(DeleteFile("dir/c.txt"));
    EXPECT_TRUE(RemoveDirectory("dir"));
}

// A file moved to another file system is copied with its times and the
// original removed; a folder cannot travel that way.
TEST_F(FilesTest, MoveAcrossFileSystemsCopiesTheFile)
{
    struct stat here {}, there {};
    // A plain rename works only within one file system, so the test makes sense only where the
    // device numbers differ.
    if (stat("/dev/shm", &there) != 0 || stat(folder.c_str(), &here) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to move to";
    vl::test::TempFolder shm("vlfiles.", "/dev/shm/");
    ASSERT_TRUE(shm.Made());
    std::string other = shm.Folder();

    WriteAll(Path("photo.jpg"), "jpeg bytes");
    // A time well in the past, so a copy stamped with the current time would be noticed.
    struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path("photo.jpg").c_str(), times, 0), 0);
    EXPECT_TRUE(MoveFile(Path("photo.jpg").c_str(), (other + "photo.jpg").c_str()));
    EXPECT_FALSE(std::filesystem::exists(Path("photo.jpg")));
    EXPECT_EQ(ReadAll(other + "photo.jpg"), "jpeg bytes");
    struct stat moved {};
    ASSERT_EQ(stat((other + "photo.jpg").c_str(), &moved), 0);
    EXPECT_EQ(moved.st_mtim.tv_sec, 1600000000);

    WriteAll(Path("again.jpg"), "other");
    // The rule that a move never replaces its target must hold on the copying path too, where
    // nothing but the layer enforces it.
    EXPECT_FALSE(MoveFile(Path("again.jpg").c_str(), (other + "photo.jpg").c_str())); // target exists
    EXPECT_EQ(ReadAll(other + "photo.jpg"), "jpeg bytes");
    ASSERT_TRUE(CreateDirectory(Path("album").c_str(), nullptr));
    // The refusal must come without side effects, so the folder has to be still in place
    // afterwards.
    EXPECT_FALSE(MoveFile(Path("album").c_str(), (other + "album").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(Path("album")));
}

TEST_F(FilesTest, TempFileNamesAreUniqueAndCreated)
{
    // <folder>ptm<1 to 4 lower-case hex digits>.tmp
    auto shaped = [&](const std::string& name) {
        // The shortest valid name adds 8 characters to the folder: "ptm", one digit and ".tmp".
        // Checking the length here also keeps the subtraction below from wrapping around.
        if (name.compare(0, folder.size() + 3, folder + "ptm") != 0 || name.size() < folder.size() + 8
            || name.compare(name.size() - 4, 4, ".tmp") != 0)
            return false;
        // Removes the 3 characters of prefix and 4 of extension. "ptm1a2b.tmp" has 11 characters,
        // which leaves 4 digits.
        std::string digits = name.substr(folder.size() + 3, name.size() - folder.size() - 7);
        return digits.size() <= 4 && digits.find_first_not_of("0123456789abcdef") == std::string::npos;
    };
    std::set<UINT> numbers;
    std::set<std::string> names;
    // The files are left in place, so each later call has to step around the names already taken.
    for (int i = 0; i < 200; ++i) {
        char name[MAX_PATH];
        // Number 0 asks the call to choose a free number and create the file. Only the first three
        // letters of the prefix count, in lower case, so "PTMP" becomes "ptm".
        UINT number = GetTempFileName(folder.c_str(), "PTMP", 0, name);
        ASSERT_NE(number, 0u);
        EXPECT_TRUE(shaped(name)) << name;
        EXPECT_TRUE(std::filesystem::exists(name));
        numbers.insert(number);
        names.insert(name);
    }
    EXPECT_EQ(numbers.size(), 200u);
    EXPECT_EQ(names.size(), 200u);

    // A chosen number only builds the name; the folder may lack its slash.
    char name[MAX_PATH];
    std::string bare = folder.substr(0, folder.size() - 1);
    // The chosen number comes back unchanged: 0x1AB * 16 + 2 is 0x1AB2, or 6834, which appears in
    // the name as "1ab2".
    EXPECT_EQ(GetTempFileName(bare.c_str(), "Shw", 0x1AB2, name), 0x1ABu * 16 + 2);
    EXPECT_EQ(std::string(name), folder + "shw1ab2.tmp");
    EXPECT_FALSE(std::filesystem::exists(name));

    // With no folder to create the file in, the call answers 0.
    EXPECT_EQ(GetTempFileName(Path("absent").c_str(), "VLN", 0, name), 0u);

    // The variable is set without a trailing slash and GetTempPath must add it, which makes the
    // length equal to folder.size().
    vl::test::ScopedEnv tmpdir("TMPDIR", bare.c_str());
    char temp[MAX_PATH];
    EXPECT_EQ(GetTempPath(sizeof temp, temp), folder.size());
    EXPECT_EQ(std::string(temp), folder);
}

namespace {

// Passes 0 as the day of the week, which the conversion ignores. A failure is reported with EXPECT
// because ASSERT cannot be used in a function that returns a value.
FILETIME MakeFileTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms = 0)
{
    SYSTEMTIME s {year, month, 0, day, hour, minute, second, ms};
    FILETIME t {};
    EXPECT_TRUE(SystemTimeToFileTime(&s, &t)) << year << "-" << month << "-" << day;
    return t;
}

// Joins the halves into one count of 100-nanosecond steps since the start of 1601. The high half
// is widened before the shift, as shifting a 32-bit value by 32 is undefined.
uint64_t Ticks(const FILETIME& t)
{
    return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// One directory entry with the split size and time already joined. The defaulted comparison lets a
// test check a whole entry at once.
struct Listed {
    std::string name;
    DWORD attributes;
    uint64_t size;
    uint64_t written;
    bool operator==(const Listed&) const = default;
};

// Returns an empty list both when nothing matches and when the folder is missing, so tests that
// care about the difference call FindFirstFile themselves.
std::vector<Listed> List(const std::string& pattern)
{
    std::vector<Listed> out;
    WIN32_FIND_DATA data {};
    HANDLE find = FindFirstFile(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return out;
    // FindFirstFile has already filled data with the first entry, so it is stored before
    // FindNextFile overwrites it.
    do {
        out.push_back({data.cFileName, data.dwFileAttributes,
                       (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow, Ticks(data.ftLastWriteTime)});
    } while (FindNextFile(find, &data));
    EXPECT_TRUE(FindClose(find));
    return out;
}

std::vector<std::string> ListedNames(const std::vector<Listed>& listed)
{
    std::vector<std::string> names;
    for (const Listed& entry : listed)
        names.push_back(entry.name);
    return names;
}

} // namespace

TEST_F(FilesTest, FindListsNamesSizesAttributesAndTimes)
{
    WriteAll(Path("b.TIF"), "0123456789");
    WriteAll(Path("a.tif"), "");
    WriteAll(Path(".hidden"), "h");
    WriteAll(Path("readme"), "r");
    ASSERT_TRUE(CreateDirectory(Path("Sub").c_str(), nullptr));
    // A sparse file past 4 GB shows the high part of the size.
    {
        // ftruncate sets the size without writing data, so the file takes almost no disk space.
        // 5000000000 is 1 * 4294967296 + 705032704, so the high half of the size is 1.
        int fd = open(Path("big.raw").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 5000000000ll), 0);
        close(fd);
    }
    // The 250 milliseconds show that fractions of a second survive. Sub is not given this time,
    // and so its entry is checked only for attributes and size.
    const FILETIME written = MakeFileTime(2021, 6, 15, 10, 30, 0, 250);
    for (const char* name : {"b.TIF", "a.tif", ".hidden", "readme", "big.raw"})
        ASSERT_TRUE(SetFileTimes(Path(name).c_str(), nullptr, &written));

    const uint64_t w = Ticks(written);
    std::vector<Listed> all = List(folder + "*.*");
    // Five files, the folder Sub, and the two entries "." and "..".
    ASSERT_EQ(all.size(), 8u);
    // "*.*" also matches names without a dot, such as readme. After "." and ".." the order ignores
    // case, which puts readme before Sub.
    EXPECT_EQ(ListedNames(all), (std::vector<std::string> {".", "..", ".hidden", "a.tif", "b.TIF", "big.raw", "readme", "Sub"}));
    EXPECT_EQ(all[0].attributes, DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(all[2], (Listed {".hidden", FILE_ATTRIBUTE_HIDDEN, 1, w}));
    EXPECT_EQ(all[3], (Listed {"a.tif", FILE_ATTRIBUTE_NORMAL, 0, w}));
    EXPECT_EQ(all[4], (Listed {"b.TIF", FILE_ATTRIBUTE_NORMAL, 10, w}));
    EXPECT_EQ(all[5], (Listed {"big.raw", FILE_ATTRIBUTE_NORMAL, 5000000000ull, w}));
    EXPECT_EQ(all[7].attributes, DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(all[7].size, 0u);

    // Matching ignores case, and the results keep the sorted order. "readme.*" finds a name with
    // no extension at all, whereas "*.r*" needs a real dot and so finds big.raw but not readme.
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"*.tif", {"a.tif", "b.TIF"}},
        {"?.TiF", {"a.tif", "b.TIF"}},
        {"*", {".", "..", ".hidden", "a.tif", "b.TIF", "big.raw", "readme", "Sub"}},
        {"readme.*", {"readme"}},
        {"B*", {"b.TIF", "big.raw"}},
        {"*.r*", {"big.raw"}},
        {"SUB", {"Sub"}},
        {"a.tif", {"a.tif"}},
        {"*.jpg", {}},
        {"absent/*.*", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(ListedNames(List(folder + c.pattern)), c.names);
    }

    // A relative pattern is taken in the working folder.
    ASSERT_TRUE(SetCurrentDirectory(folder.c_str()));
    EXPECT_EQ(ListedNames(List("Sub/*.*")), (std::vector<std::string> {".", ".."}));
    EXPECT_EQ(ListedNames(List("*.TIF")), (std::vector<std::string> {"a.tif", "b.TIF"}));

    // The root lists no "." and "..".
    for (const std::string& name : ListedNames(List("/*")))
        EXPECT_TRUE(name != "." && name != "..");

    WIN32_FIND_DATA data {};
    EXPECT_EQ(FindFirstFile((folder + "absent/*.*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstFile("", &data), INVALID_HANDLE_VALUE);
    // The address of a local variable is a valid pointer but not a search handle, so both calls
    // have to recognise it as foreign and refuse it.
    int notAHandle = 0;
    EXPECT_FALSE(FindNextFile(&notAHandle, &data));
    EXPECT_FALSE(FindClose(&notAHandle));

    EXPECT_EQ(GetFileAttributes(Path("Sub").c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributes(Path(".hidden").c_str()), DWORD(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributes(Path("absent").c_str()), INVALID_FILE_ATTRIBUTES);
    // Takes write permission away from the owner too, which is what makes the file count as
    // read-only.
    ASSERT_EQ(chmod(Path("readme").c_str(), 0444), 0);
    if (geteuid() != 0) { // the superuser may write anything
        EXPECT_EQ(GetFileAttributes(Path("readme").c_str()), DWORD(FILE_ATTRIBUTE_READONLY));
    }
    FILETIME creation {}, access {}, write {};
    ASSERT_TRUE(GetFileTimes(Path("readme").c_str(), &creation, &access, &write));
    EXPECT_EQ(Ticks(write), w);
    EXPECT_FALSE(GetFileTimes(Path("absent").c_str(), nullptr, nullptr, &write));
}

TEST(FileTime, CalendarAndDosConversions)
{
    // The weekday goes in as 0 and must come back computed, with 0 for Sunday. A DOS date packs
    // year - 1980, month and day, so 2024 is stored as 44; a DOS time packs hours, minutes and
    // half the seconds, so 59 becomes 29. Seven bits for the year limit the range to 1980 to 2107,
    // and the rows just outside it must fail.
    struct Case {
        SYSTEMTIME time;
        WORD dayOfWeek;
        bool dosOk;
        WORD dosDate;
        WORD dosTime;
    } cases[] = {
        {{1980, 1, 0, 1, 0, 0, 0, 0}, 2, true, 0x0021, 0x0000},
        {{2024, 2, 0, 29, 13, 45, 59, 999}, 4, true, WORD((44 << 9) | (2 << 5) | 29), WORD((13 << 11) | (45 << 5) | 29)},
        {{2107, 12, 0, 31, 23, 59, 58, 0}, 6, true, WORD((127 << 9) | (12 << 5) | 31), WORD((23 << 11) | (59 << 5) | 29)},
        {{1979, 12, 0, 31, 23, 59, 59, 0}, 1, false, 0, 0},
        {{2108, 1, 0, 1, 0, 0, 0, 0}, 0, false, 0, 0},
        {{1601, 1, 0, 1, 0, 0, 0, 0}, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time.wYear);
        FILETIME t {};
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &t));
        SYSTEMTIME back {};
        ASSERT_TRUE(FileTimeToSystemTime(&t, &back));
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek);
        SYSTEMTIME expected = c.time;
        expected.wDayOfWeek = c.dayOfWeek;
        // SYSTEMTIME is eight 16-bit fields without padding, so comparing raw bytes is exact.
        EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);

        // Starts from a value that no row expects, so an output left unwritten would show.
        WORD date = 0xFFFF, time = 0xFFFF;
        EXPECT_EQ(FileTimeToDosDateTime(&t, &date, &time) != FALSE, c.dosOk);
        if (c.dosOk) {
            EXPECT_EQ(date, c.dosDate);
            EXPECT_EQ(time, c.dosTime);
            FILETIME again {};
            // Two seconds are 20000000 steps. Dividing by that puts 13:45:59.999 and the 13:45:58
            // that comes back into the same slot, so the rounding does not count as a difference.
            ASSERT_TRUE(DosDateTimeToFileTime(date, time, &again));
            // DOS times keep even seconds only.
            EXPECT_EQ(Ticks(t) / 20000000, Ticks(again) / 20000000);
        }
    }

    EXPECT_EQ(Ticks(MakeFileTime(1601, 1, 1, 0, 0, 0)), 0u);
    // The 11644473600 seconds from 1601 to 1970, times 10000000 steps per second.
    EXPECT_EQ(Ticks(MakeFileTime(1970, 1, 1, 0, 0, 0)), 116444736000000000ull);

    // In turn: 29 February outside a leap year, month 13, 31 April, hour 24, day 0, and a year
    // before the count begins.
    const SYSTEMTIME invalid[] = {
        {2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0}, {2024, 4, 0, 31, 0, 0, 0, 0},
        {2024, 1, 0, 1, 24, 0, 0, 0}, {2024, 1, 0, 0, 0, 0, 0, 0},  {1600, 12, 0, 31, 0, 0, 0, 0},
    };
    for (const SYSTEMTIME& s : invalid) {
        FILETIME t {};
        EXPECT_FALSE(SystemTimeToFileTime(&s, &t)) << s.wYear << "-" << s.wMonth << "-" << s.wDay;
    }
    FILETIME t {};
    EXPECT_FALSE(DosDateTimeToFileTime(0, 0, &t)); // month 0, day 0
    // The low half comes first, so this sets only the top bit of the 64-bit count, which would be
    // negative as a signed number.
    FILETIME tooLarge {0, 0x80000000u};
    SYSTEMTIME s {};
    EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &s));
}

TEST(FileTime, LocalTimeUsesTheOffsetOfThatDate)
{
    // The text is copied because setenv may invalidate the pointer. Later the pointer is tested
    // only for null, to tell an unset variable from one that had a value.
    const char* saved = std::getenv("TZ");
    std::string savedValue = saved ? saved : "";
    // Central European time spelled out as a rule, so no zone database is needed: one hour ahead
    // of UTC, two in summer, changing on the last Sundays of March and October.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // Makes the C library read the changed variable.
    tzset();

    // Noon UTC is 13 in winter and 14 in summer. The last two rows lie on either side of the
    // autumn change: 00:59:59 UTC is 02:59:59 in summer time, and one second later it is 02:00:00
    // in winter time, so both show hour 2.
    struct Case {
        FILETIME utc;
        WORD localHour;
    } cases[] = {
        {MakeFileTime(2022, 1, 15, 12, 0, 0), 13},
        {MakeFileTime(2022, 7, 15, 12, 0, 0), 14},
        {MakeFileTime(2022, 10, 30, 0, 59, 59), 2},
        {MakeFileTime(2022, 10, 30, 1, 0, 0), 2},
    };
    for (const Case& c : cases) {
        FILETIME local {};
        ASSERT_TRUE(FileTimeToLocalFileTime(&c.utc, &local));
        SYSTEMTIME s {};
        FileTimeToSystemTime(&local, &s);
        EXPECT_EQ(s.wHour, c.localHour);
    }
    // Only the first two rows are converted back. The local hour 2 occurs twice on the day of the
    // October change, so the other two have no single answer.
    for (int i = 0; i < 2; ++i) {
        FILETIME local {}, back {};
        ASSERT_TRUE(FileTimeToLocalFileTime(&cases[i].utc, &local));
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
        EXPECT_EQ(Ticks(back), Ticks(cases[i].utc));
    }

    // The clock in calendar fields agrees with time(). time() reads the
    // coarse clock, which may trail the precise one by a second.
    time_t before = time(nullptr);
    SYSTEMTIME now {};
    GetSystemTime(&now);
    time_t after = time(nullptr);
    FILETIME nowTicks {};
    ASSERT_TRUE(SystemTimeToFileTime(&now, &nowTicks));
    // Drops the fraction and moves the origin from 1601 to 1970, to match time().
    int64_t seconds = int64_t(Ticks(nowTicks) / 10000000) - 11644473600ll;
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after + 1);
    SYSTEMTIME local {};
    GetLocalTime(&local);
    // Around New Year the local date can still be in the year before the UTC one.
    EXPECT_GE(local.wYear, now.wYear - 1);

    if (saved)
        setenv("TZ", savedValue.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(LocalTime, ATestFixesTheDayAndGivesTheClockBack)
{
    // The third field is the weekday, so this is Saturday 14 March 2026.
    const SYSTEMTIME day{2026, 3, 6, 14, 10, 30, 5, 0};
    vl::platform::FixLocalTime(&day);
    SYSTEMTIME fixed{};
    GetLocalTime(&fixed);
    EXPECT_EQ(fixed.wYear, 2026);
    EXPECT_EQ(fixed.wMonth, 3);
    EXPECT_EQ(fixed.wDay, 14);
    EXPECT_EQ(fixed.wSecond, 5);
    // Null gives the real clock back. Without it, later tests in the same process would still get
    // the fixed day.
    vl::platform::FixLocalTime(nullptr);
    SYSTEMTIME now{}, local{};
    GetSystemTime(&now);
    GetLocalTime(&local);
    EXPECT_GE(local.wYear, now.wYear - 1);
    EXPECT_LE(local.wYear, now.wYear + 1);
}

TEST(RuntimeError, ErrnoValuesTakeTheRuntimesNumbers)
{
    // Pairs of errno value and runtime number. Running out of space, the file-size limit and the
    // quota all become 28. The numbers are not simply passed through: on Linux ENAMETOOLONG is 36
    // and ENOTEMPTY is 39, while the runtime uses 38 and 41.
    const std::pair<int, int> cases[] = {
        {ENOSPC, 28}, {EFBIG, 28}, {EDQUOT, 28}, {EBADF, 9},       {ENOENT, 2},
        {EACCES, 13}, {EEXIST, 17}, {ENAMETOOLONG, 38}, {ENOTEMPTY, 41},
    };
    for (const auto& [error, number] : cases)
        EXPECT_EQ(vl::platform::RuntimeErrorFromErrno(error), number) << error;
}
