/*
 * Runs CFileStream, and the default bodies of its base FileStream, against real files in a
 * temporary folder. Tests put a file in place with folder.Write, drive the stream by path or by
 * handle, and read the result back with ReadAll, so that the stream does not vouch for its own
 * work. A failing call leaves -1 for TakeLastError, which returns the code and sets it back to 0;
 * the order of the takes therefore decides which calls a check speaks of. CFileStream and the
 * default bodies differ on purpose in two places: a short read, and a call without an open file.
 * The last test leaves the streams aside and works on a raw handle.
 */
#include "services/CFileStream.h"

#include "platform/win/Files.h"
#include "platform/testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Googletest builds a new fixture object for each test, so each test has its own folder and file
// names may repeat between tests.
class CFileStreamTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test works on paths in a
    // folder that was not made.
    void SetUp() override { ASSERT_TRUE(folder.Made()); }

    // A stream named `name` inside the test's folder.
    void Name(CFileStream& stream, const std::string& name) { stream.SetPath(FilePath(folder.Path(name).c_str())); }

    vl::test::TempFolder folder{"vlservices."};
};

// The default stream bodies over a DOS-style handle.
class HandleStream : public FileStream {
public:
    BOOL Open(UINT mode) override
    {
        // _lopen reports failure as HFILE_ERROR, which is nonzero. It is turned into 0 below,
        // because 0 is what stands for "no handle" here, before Open as well as after a failed
        // one.
        handle = _lopen(GetPathText(), static_cast<int>(mode));
        if (handle == HFILE_ERROR)
            handle = 0;
        return handle != 0;
    }
    HFILE GetHandle() override { return handle; }
    HFILE handle = 0;
};

} // namespace

// A failed Open leaves the handle at 0 and stores -1. The calls that follow work on that closed
// stream, and each one must fail through its return value without needing a handle.
TEST_F(CFileStreamTest, FailedOpenLeavesHandleAndReportsEveryFailureOnce)
{
    CFileStream stream;
    Name(stream, "absent.bin");
    EXPECT_FALSE(stream.Open(CFile::modeRead));
    EXPECT_EQ(stream.GetHandle(), 0);
    // Taking the code here empties it, so the -1 expected after Read comes from Read and not from
    // Open.
    EXPECT_EQ(stream.TakeLastError(), -1);

    char buffer[8];
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(stream.TakeLastError(), -1);
    // The second take in a row answers 0: one failure is reported once.
    EXPECT_EQ(stream.TakeLastError(), 0);

    // A closed stream fails every seek with -1.
    EXPECT_EQ(stream.Seek(0), -1);
    EXPECT_EQ(stream.TakeLastError(), -1);
    EXPECT_EQ(stream.SeekToEnd(), -1);
    EXPECT_EQ(stream.SeekToStart(), -1);
    EXPECT_EQ(stream.GetEndPosition(), -1);
    EXPECT_EQ(stream.Write("x", 1), 0u);
    // This take also clears what the seeks above left behind, so the 0 expected after Close speaks
    // of Close alone.
    EXPECT_EQ(stream.TakeLastError(), -1);

    // Closing a stream that was never opened is no failure.
    stream.Close();
    EXPECT_EQ(stream.TakeLastError(), 0);
}

// One stream goes through its whole life: create, write, seek, read, append, close. The positions
// follow from the ten digits written first, where each digit equals its own offset.
TEST_F(CFileStreamTest, CreateWriteSeekAndReadBack)
{
    CFileStream stream;
    Name(stream, "data.bin");
    // 25 bytes are put there first so that truncation shows: without it the end position below
    // would be 25 instead of 10.
    folder.Write("data.bin", "old contents that must go");
    ASSERT_TRUE(stream.Open(0x1002)); // create, read and write: truncates
    EXPECT_EQ(stream.TakeLastError(), 0);
    EXPECT_NE(stream.GetHandle(), 0);
    EXPECT_EQ(stream.GetHandle(), stream.m_hFile); // the whole descriptor

    EXPECT_EQ(stream.Write("0123456789", 10), 10u);
    EXPECT_EQ(stream.GetEndPosition(), 10);
    // After the write the position is 10, the end of the file, so the read needs this seek to find
    // anything.
    EXPECT_EQ(stream.SeekToStart(), 0);
    // The buffer starts as zeros and no read fills it, which leaves the text terminated for the
    // string comparisons.
    char buffer[16] = {};
    EXPECT_EQ(stream.Read(buffer, 4), 4u);
    EXPECT_STREQ(buffer, "0123");
    EXPECT_EQ(stream.Seek(7), 7);
    // A read across the end answers the bytes there were, without failure.
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(stream.ReadHuge(buffer, 10), 3u);
    EXPECT_STREQ(buffer, "789");
    EXPECT_EQ(stream.TakeLastError(), 0);
    // Moves to offset 10 so that "ab" is appended; from there the file grows to the 12 bytes
    // checked at the end.
    EXPECT_EQ(stream.SeekToEnd(), 10);
    EXPECT_EQ(stream.WriteHuge("ab", 2), 2u);
    // A negative target is refused. The answer -1 cannot be mistaken for a position, as positions
    // start at 0.
    EXPECT_EQ(stream.Seek(-1), -1);
    EXPECT_EQ(stream.TakeLastError(), -1);

    // Kept before Close so that the value can be compared afterwards.
    HFILE kept = stream.GetHandle();
    stream.Close();
    EXPECT_EQ(stream.TakeLastError(), 0);
    EXPECT_EQ(stream.GetHandle(), kept); // keeps its last value
    // GetHandle still answers the old number after Close, yet calls that need the file fail. A
    // nonzero handle is therefore no sign that the stream is open.
    EXPECT_EQ(stream.GetEndPosition(), -1);
    EXPECT_EQ(vl::test::ReadAll(folder.Path("data.bin")), "0123456789ab");
}

// The refusal comes from Write and not from Open: opening for reading succeeds, then Write answers
// 0, stores -1 and leaves the file's bytes alone.
TEST_F(CFileStreamTest, WritingToAFileOpenedForReadingFails)
{
    folder.Write("ro.bin", "abc");
    CFileStream stream;
    Name(stream, "ro.bin");
    ASSERT_TRUE(stream.Open(CFile::modeRead | CFile::shareDenyWrite));
    EXPECT_EQ(stream.Write("x", 1), 0u);
    EXPECT_EQ(stream.TakeLastError(), -1);
    EXPECT_EQ(vl::test::ReadAll(folder.Path("ro.bin")), "abc");
}

// SetPath and SetPathText can hold different names. GetPathText follows the second, Open the
// first. As second.bin does not exist, an Open that went by the text would fail at the assertion.
TEST_F(CFileStreamTest, OpenUsesTheNameGivenBySetPathOnly)
{
    folder.Write("first.bin", "1");
    CFileStream stream;
    Name(stream, "first.bin");
    stream.SetPathText(folder.Path("second.bin").c_str());
    EXPECT_STREQ(stream.GetPathText(), folder.Path("second.bin").c_str());
    ASSERT_TRUE(stream.Open(CFile::modeRead));
    char c = 0;
    EXPECT_EQ(stream.Read(&c, 1), 1u);
    // '1' is the content of first.bin, which proves which file was opened.
    EXPECT_EQ(c, '1');
}

// RemoveFile and RenameFile go by the path, whether the stream is open or not. Four situations are
// covered: never opened, open, target name taken, and a folder in place of a file.
TEST_F(CFileStreamTest, RemoveAndRename)
{
    // A stream that was never opened removes the file by its name.
    std::string victim = folder.Write("victim.bin", "x");
    CFileStream remover;
    Name(remover, "victim.bin");
    remover.RemoveFile();
    EXPECT_EQ(remover.TakeLastError(), 0);
    EXPECT_FALSE(std::filesystem::exists(victim));
    // The file is already gone, so a second removal is a failure and not a quiet success.
    remover.RemoveFile();
    EXPECT_EQ(remover.TakeLastError(), -1);

    // An open stream is closed first.
    std::string open = folder.Write("open.bin", "y");
    CFileStream opened;
    Name(opened, "open.bin");
    ASSERT_TRUE(opened.Open(CFile::modeReadWrite));
    opened.RenameFile(FilePath(folder.Path("renamed.bin").c_str()));
    EXPECT_EQ(opened.TakeLastError(), 0);
    // m_hFile is back at its null value, which shows that the stream was closed on the way to the
    // rename.
    EXPECT_EQ(opened.m_hFile, CFile::hFileNull);
    EXPECT_FALSE(std::filesystem::exists(open));
    EXPECT_EQ(vl::test::ReadAll(folder.Path("renamed.bin")), "y");

    // Renaming onto an existing file fails and leaves both.
    folder.Write("a.bin", "a");
    folder.Write("b.bin", "b");
    CFileStream clash;
    Name(clash, "a.bin");
    clash.RenameFile(FilePath(folder.Path("b.bin").c_str()));
    // POSIX rename would silently replace b.bin. The stream keeps the DOS rule instead: an
    // existing target is an error, and both files keep their contents.
    EXPECT_EQ(clash.TakeLastError(), -1);
    EXPECT_EQ(vl::test::ReadAll(folder.Path("a.bin")), "a");
    EXPECT_EQ(vl::test::ReadAll(folder.Path("b.bin")), "b");

    // A folder is not removed as a file.
    std::filesystem::create_directory(folder.Path("sub"));
    CFileStream dir;
    Name(dir, "sub");
    dir.RemoveFile();
    // The folder is empty, so a general remove call such as std::filesystem::remove would delete
    // it. RemoveFile must refuse it all the same.
    EXPECT_EQ(dir.TakeLastError(), -1);
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path("sub")));
}

// RemoveFile and RenameFile close the stream first and must stop when that close fails. The first
// pass of the loop tries the removal, the second the rename.
TEST_F(CFileStreamTest, FailedCloseLeavesTheFileAloneAndReportsIt)
{
    for (int rename = 0; rename < 2; ++rename) {
        // Written anew in each pass, because the pass before took the file away.
        std::string path = folder.Write("keep.bin", "keep");
        CFileStream stream;
        Name(stream, "keep.bin");
        ASSERT_TRUE(stream.Open(CFile::modeRead));
        // The descriptor goes away behind the stream's back, so its close fails.
        ASSERT_EQ(::close(stream.GetHandle()), 0);
        // No file may be opened between the close above and this call. POSIX hands out the lowest
        // free descriptor number, so a new file could get the same one, and the stream's close
        // would then succeed on it.
        if (rename)
            stream.RenameFile(FilePath(folder.Path("moved.bin").c_str()));
        else
            stream.RemoveFile();
        EXPECT_EQ(stream.TakeLastError(), -1) << (rename ? "rename" : "remove");
        // The close failed, so neither half of the work was done: the old name is still there and
        // the new one is not.
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_FALSE(std::filesystem::exists(folder.Path("moved.bin")));

        // The file is closed now; a second attempt does the work.
        if (rename)
            stream.RenameFile(FilePath(folder.Path("moved.bin").c_str()));
        else
            stream.RemoveFile();
        // The failed close still counts as closing the stream, so the second attempt has nothing
        // to close and goes straight to the file.
        EXPECT_EQ(stream.TakeLastError(), 0);
        EXPECT_FALSE(std::filesystem::exists(path));
        // Clears what the rename pass made. After the removal pass there is no such file, and
        // std::filesystem::remove then simply returns false.
        std::filesystem::remove(folder.Path("moved.bin"));
    }
}

// Exists treats an absent file as an ordinary answer and does not touch the stored code, while
// GetSize treats it as a failure. Neither needs the stream to be open.
TEST_F(CFileStreamTest, ExistsAndSize)
{
    CFileStream absent;
    Name(absent, "absent.bin");
    // A code is planted so that an Exists that cleared it would be noticed. The second Exists
    // below runs with the code at 0 and shows that it does not set one either.
    absent.StoreLastError(-1);
    EXPECT_EQ(absent.Exists(), 0);
    EXPECT_EQ(absent.TakeLastError(), -1); // left as it was
    EXPECT_EQ(absent.Exists(), 0);
    EXPECT_EQ(absent.TakeLastError(), 0);
    EXPECT_EQ(absent.GetSize(), 0u);
    // A size of 0 could also mean an empty file; the stored -1 tells the two apart.
    EXPECT_EQ(absent.TakeLastError(), -1);

    folder.Write("seven.bin", "1234567");
    CFileStream present;
    Name(present, "seven.bin");
    EXPECT_EQ(present.Exists(), 1);
    EXPECT_EQ(present.GetSize(), 7u);
    EXPECT_EQ(present.TakeLastError(), 0);

    // The stream without any path.
    CFileStream unnamed;
    // With no path set, the answers are the plain "not there" and a failed Open.
    EXPECT_EQ(unnamed.Exists(), 0);
    EXPECT_FALSE(unnamed.Open(CFile::modeRead));
}

// The code holds four bytes, lowest first: the dot, then up to three characters after it, with 0
// for those missing. ".JPEG" gives 2E 4A 50 45, read as 0x45504A2E, and the G is dropped. Letter
// case is kept, so ".tif" and ".TIF" have different codes. The names need not exist on disk.
TEST_F(CFileStreamTest, ExtensionCodePacksTheLastDotOfTheName)
{
    struct Case {
        const char* name;
        DWORD code;
    } cases[] = {
        {"/pics/NAME.JPEG", 0x45504A2Eu}, // . J P E
        {"C:\\PICS\\PHOTO.TIF", 0x4649542Eu},
        {"/pics/photo.t", 0x0000742Eu},
        {"/pics/README", 0},
        {"/a.b/FILE", 0x462F622Eu}, // folders are not looked at: . b / F
        {".abc", 0},                // a dot in the first place is not looked at
        {"x.", 0x0000002Eu},
    };
    for (const Case& c : cases) {
        CFileStream stream;
        stream.SetPath(FilePath(c.name));
        EXPECT_EQ(stream.GetExtensionCode(), c.code) << c.name;
    }
}

// The limit itself is already too long: with 20, a path of 19 characters stays whole and one of 20
// loses its middle folder, which gives 18 characters.
TEST_F(CFileStreamTest, ShortNameKeepsPathsBelowTheMaximum)
{
    CFileStream stream;
    stream.SetPath(FilePath("/aaaaa/bbbbb/cc.tif")); // 19 characters
    EXPECT_STREQ(stream.GetShortName(20), "/aaaaa/bbbbb/cc.tif");
    stream.SetPath(FilePath("/aaaaa/bbbbb/ccc.tif")); // 20 characters
    EXPECT_STREQ(stream.GetShortName(20), "/aaaaa/.../ccc.tif");
    // Even ".../ccc.tif" takes 11 characters, so a limit of 8 yields an empty text and not a cut
    // name.
    EXPECT_STREQ(stream.GetShortName(8), "");
}

// The two times are set apart from each other so that each getter shows which one it uses. The
// creation time answers the write time.
TEST_F(CFileStreamTest, DatesFromTheFileTimes)
{
    std::string path = folder.Write("dated.bin", "d");
    const time_t written = 1700000000; // November 2023
    const time_t accessed = 1710000000;
    // utimensat takes the access time first and the modification time second.
    struct timespec times[2] = {{accessed, 0}, {written, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    CFileStream stream;
    Name(stream, "dated.bin");
    EXPECT_EQ(stream.GetModifiedTime(), written);
    EXPECT_EQ(stream.TakeLastError(), 0);
    EXPECT_EQ(stream.GetAccessTime(), accessed);
    EXPECT_EQ(stream.GetCreationTime(), written);

    // An access time with no DOS date (before 1980) falls back to the write time.
    times[0].tv_sec = 100000000; // 1973
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(stream.GetAccessTime(), written);

    CFileStream absent;
    Name(absent, "absent.bin");
    EXPECT_EQ(absent.GetModifiedTime(), 0);
    EXPECT_EQ(absent.TakeLastError(), -1);
    // Creation and access times of an absent file also answer 0, but unlike GetModifiedTime they
    // store no code, as the last check shows.
    EXPECT_EQ(absent.GetCreationTime(), 0);
    EXPECT_EQ(absent.GetAccessTime(), 0);
    EXPECT_EQ(absent.TakeLastError(), 0);
}

// Write times before 1970 are times like any other: seconds before the
// start of 1970 count down from 0, rounding towards the past.
TEST_F(CFileStreamTest, DatesBefore1970AndAfter2038AreTheFilesOwn)
{
    std::string path = folder.Write("old.bin", "o");
    CFileStream stream;
    Name(stream, "old.bin");
    struct Case {
        time_t seconds;
        long nanoseconds;
        time_t read;
    };
    // The case of -1 second plus half a second is the moment -0.5. Rounding towards the past gives
    // -1, where cutting off the fraction would give 0. The last case lies beyond the signed 32-bit
    // limit of 2147483647.
    for (const Case& c : {Case{-305164800, 0, -305164800}, // 1 May 1960
                          Case{-1, 0, -1}, Case{-1, 500000000, -1}, Case{0, 0, 0},
                          Case{2540000000, 0, 2540000000}}) { // 2050
        struct timespec times[2] = {{c.seconds, c.nanoseconds}, {c.seconds, c.nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        EXPECT_EQ(stream.GetModifiedTime(), c.read) << c.seconds;
        // Here -1 is a real time, so the stored code is what tells success from failure.
        EXPECT_EQ(stream.TakeLastError(), 0);
        EXPECT_EQ(stream.GetCreationTime(), c.read) << c.seconds;
    }
}

// HandleStream overrides nothing but Open and GetHandle, so the other calls run the FileStream
// bodies. They fail a transfer that comes up short, where CFileStream returns the bytes it got.
TEST_F(CFileStreamTest, DefaultBodiesTreatAShortTransferAsFailure)
{
    folder.Write("five.bin", "abcde");
    HandleStream stream;
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, 2), 0u); // no handle yet
    EXPECT_EQ(stream.Seek(0), -1);
    // Unlike CFileStream, the default bodies store no code when there is no handle.
    EXPECT_EQ(stream.TakeLastError(), 0);

    stream.SetPath(FilePath(folder.Path("five.bin").c_str()));
    ASSERT_TRUE(stream.Open(OF_READ));
    EXPECT_EQ(stream.GetFileHandle(), stream.handle);
    EXPECT_EQ(stream.GetEndPosition(), 5);
    EXPECT_EQ(stream.SeekToStart(), 0);
    EXPECT_EQ(stream.Read(buffer, 3), 3u);
    EXPECT_EQ(stream.TakeLastError(), 0);
    // Three bytes are asked for at offset 3 of 5. The answer is 0 and not 2, and the failure is
    // stored.
    EXPECT_EQ(stream.ReadHuge(buffer, 3), 0u); // only two bytes are left
    EXPECT_EQ(stream.TakeLastError(), -1);
    EXPECT_EQ(stream.Write("x", 1), 0u); // opened for reading only
    EXPECT_EQ(stream.TakeLastError(), -1);
    // The file exists and is open, yet these default bodies answer 0; real answers need an
    // override.
    EXPECT_EQ(stream.Exists(), 0);
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_EQ(stream.GetExtensionCode(), 0u);
    EXPECT_EQ(stream.GetModifiedTime(), 0);
    stream.Close();
}

// ReadFileBytes and WriteFileFromStart take a bare handle and treat the count as a 16-bit number,
// each in its own way: the read refuses a count that does not fit, the write cuts it down.
TEST_F(CFileStreamTest, RawHandleCallsForThePreferencesBlock)
{
    std::string path = folder.Write("prefs.bin", "0123456789");
    HFILE file = _lopen(path.c_str(), OF_READWRITE);
    ASSERT_NE(file, HFILE_ERROR);
    char buffer[16] = {};
    EXPECT_EQ(ReadFileBytes(file, buffer, 4), 4u);
    EXPECT_STREQ(buffer, "0123");
    // A count that does not fit a signed 16-bit number reads nothing.
    EXPECT_EQ(ReadFileBytes(file, buffer, 40000), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(ReadFileBytes(file, buffer, -1), static_cast<UINT>(HFILE_ERROR));
    // The refused reads did not move the position: after the first four bytes the next two are
    // still "45".
    EXPECT_EQ(ReadFileBytes(file, buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "45");

    // Writes go to the start, with a 16-bit count.
    EXPECT_EQ(WriteFileFromStart(file, "ab", 0x10002u), 2u);
    _lclose(file);
    EXPECT_EQ(vl::test::ReadAll(path), "ab23456789");
    // Both hooks answer 0 for the argument tried here.
    EXPECT_EQ(FileStreamPathHook(7), 0);
    EXPECT_EQ(FileStreamNameHook(7), 0);
}
