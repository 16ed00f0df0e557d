// Spill configuration, spill files in their folders, and the free space of
// spill drives.
#include <array>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/tmm/SpillFolders.h"
#include "platform/win/Files.h"
#include "imaging/tests/TmmTestSupport.h"

namespace {

uint64_t g_freeBytes = 0;
bool FakeFreeSpace(const char*, uint64_t* bytes)
{
    *bytes = g_freeBytes;
    return true;
}

class SpillFoldersTest : public TmmTest {
protected:
    void TearDown() override
    {
        StopTiledMemory();
        SetSpillFreeSpaceQuery(nullptr);
        SetSpillDrives(nullptr, 0);
        SetSpillConfiguration(nullptr, 0, "", 0, 0, nullptr, nullptr);
        TmmTest::TearDown();
    }
    void Configure(const std::string& first, const std::string& second, const uint32_t reserves[4])
    {
        const std::string folders[2] = {first, second};
        const uint32_t capacities[4] = {480, 96, 0, 0};
        SetSpillConfiguration(folders, 2, "velluna.tmp", 1024, 64 * 48, capacities, reserves);
        uint64_t drives[4] = {0, 0, 0, 0};
        ASSERT_TRUE(GetSpillFolderDrive(first, &drives[0]));
        ASSERT_TRUE(GetSpillFolderDrive(second, &drives[1]));
        SetSpillDrives(drives, 2);
    }
};

TEST_F(SpillFoldersTest, FoldersWithAndWithoutSeparatorNameTheSameFile)
{
    EXPECT_EQ(MakeSpillFilePath(dir_ + "/a", "velluna.tmp"), dir_ + "/a/velluna.tmp");
    EXPECT_EQ(MakeSpillFilePath(dir_ + "/a/", "velluna.tmp"), dir_ + "/a/velluna.tmp");
    EXPECT_EQ(MakeSpillFilePath("C:\\SPILL\\", "velluna.tmp"), "C:\\SPILL\\velluna.tmp");

    const uint32_t reserves[4] = {0, 0, 0, 0};
    Configure(dir_ + "/a", dir_ + "/b/", reserves);
    HFILE first = OpenSpillFile(0);
    ASSERT_NE(first, HFILE_ERROR);
    EXPECT_EQ(GetSpillFilePath(0), dir_ + "/a/velluna.tmp");
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/a/velluna.tmp"));
    EXPECT_EQ(CloseSpillFile(first), 0);
    DeleteSpillFile(0);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/a/velluna.tmp"));

    // A folder that does not exist cannot take a spill file.
    const std::string missing[1] = {dir_ + "/none"};
    SetSpillConfiguration(missing, 1, "velluna.tmp", 1024, 4096, nullptr, nullptr);
    EXPECT_EQ(OpenSpillFile(0), HFILE_ERROR);
}

std::string FileContents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A spill folder may be shared: a spill file is made afresh for this user
// alone, a stale one of ours is replaced, and a name that leads elsewhere
// through a symbolic link is refused without touching what it leads to.
TEST_F(SpillFoldersTest, SpillFilesAreMadeAfreshForThisUserAlone)
{
    const uint32_t reserves[4] = {0, 0, 0, 0};
    Configure(dir_ + "/a", dir_ + "/b", reserves);
    const std::string stale = dir_ + "/a/velluna.tmp";
    std::ofstream(stale, std::ios::binary) << "pages of an earlier run";
    std::filesystem::permissions(stale, std::filesystem::perms::all);
    HFILE first = OpenSpillFile(0);
    ASSERT_NE(first, HFILE_ERROR);
    struct stat info {};
    ASSERT_EQ(::lstat(stale.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(CloseSpillFile(first), 0);

    const std::string victim = dir_ + "/victim";
    std::ofstream(victim, std::ios::binary) << "someone's data";
    const std::string linked = dir_ + "/b/velluna.tmp";
    std::filesystem::create_symlink(victim, linked);
    EXPECT_EQ(OpenSpillFile(1), HFILE_ERROR);
    const std::string folders[1] = {dir_ + "/b"};
    TmmFolderSpillFiles inFolder(folders, reserves, 1, "velluna.tmp");
    EXPECT_EQ(inFolder.Open(0), HFILE_ERROR);
    // The tiled memory cannot start on that folder.
    *TmmGetStatusBlock() = TmmStatusBlock{};
    EXPECT_EQ(StartTiledMemory(MakeTiledMemorySettings()), kTmmSpillOpenFailed);
    StopTiledMemory();
    EXPECT_EQ(FileContents(victim), "someone's data");
    EXPECT_TRUE(std::filesystem::is_symlink(linked));
}

TEST_F(SpillFoldersTest, FreeSpaceIsCountedIn64BitsBeyondTheReserve)
{
    const uint32_t reserves[4] = {20000, 4096, 0, 0};
    Configure(dir_ + "/a", dir_ + "/b", reserves);
    SetSpillFreeSpaceQuery(FakeFreeSpace);

    g_freeBytes = 15000ull * 1024; // less than the first reserve
    EXPECT_EQ(GetSpillDriveFreeKB(0), 0u);
    EXPECT_EQ(GetSpillDriveFreeKB(1), 15000u - 4096);
    EXPECT_EQ(GetSpillDriveFreeKB(2), 0u); // beyond the drive count
    EXPECT_EQ(GetTotalSpillFreeKB(), 15000u - 4096);

    // 6 GB free: a 32-bit byte count would have wrapped to 2 GB.
    g_freeBytes = 6ull << 30;
    EXPECT_EQ(GetSpillDriveFreeKB(0), (6u << 20) - 20000);
    EXPECT_EQ(GetSpillDriveFreeKB(1), (6u << 20) - 4096);
    // Sums beyond 32 bits are held at the top.
    g_freeBytes = 3ull << 40;
    EXPECT_EQ(GetTotalSpillFreeKB(), 0xFFFFFFFFu);

    // The real free space of the temporary folder is what the platform says.
    SetSpillFreeSpaceQuery(nullptr);
    ULONGLONG freeToCaller = 0, total = 0, totalFree = 0;
    ASSERT_TRUE(GetDiskFreeSpaceEx(dir_.c_str(), &freeToCaller, &total, &totalFree));
    const uint64_t expected = freeToCaller / 1024 > 4096 ? freeToCaller / 1024 - 4096 : 0;
    EXPECT_NEAR(static_cast<double>(GetSpillDriveFreeKB(1)), static_cast<double>(expected), 64.0 * 1024);
}

TEST_F(SpillFoldersTest, AnotherDriveIsAnotherFileSystem)
{
    uint64_t a = 0, b = 0;
    ASSERT_TRUE(GetSpillFolderDrive(dir_ + "/a", &a));
    ASSERT_TRUE(GetSpillFolderDrive(dir_ + "/b/", &b));
    EXPECT_EQ(a, b);
    EXPECT_FALSE(IsOtherSpillDrive(dir_ + "/a", dir_ + "/b"));
    // Folders of different names on one file system are one drive; /proc is
    // a file system of its own.
    EXPECT_TRUE(IsOtherSpillDrive(dir_ + "/a", "/proc"));
    EXPECT_FALSE(GetSpillFolderDrive(dir_ + "/none", &a));
    EXPECT_FALSE(IsOtherSpillDrive(dir_ + "/a", dir_ + "/none"));
}

TEST_F(SpillFoldersTest, TiledMemoryRunsOnTheConfiguredSpillFiles)
{
    const uint32_t reserves[4] = {0, 0, 0, 0};
    Configure(dir_ + "/a", dir_ + "/b", reserves);
    *TmmGetStatusBlock() = TmmStatusBlock{};
    ASSERT_EQ(StartTiledMemory(MakeTiledMemorySettings()), kTmmOk);
    EXPECT_EQ(TmmGetStatusBlock()->spillCapacity[0], 10);
    EXPECT_EQ(TmmGetStatusBlock()->spillCapacity[1], 2);
    EXPECT_EQ(TmmGetSpillTotalKB(), 576u);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/a/velluna.tmp"));
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/b/velluna.tmp"));
    uint32_t resident = 0, second = 0, spill = 0;
    GetTiledMemoryUsage(&resident, &second, &spill);
    EXPECT_EQ(spill, 576u);
    StopTiledMemory();
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/a/velluna.tmp"));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/b/velluna.tmp"));
}

// Reserving counts the spill files' size as space of their own, on top of
// what the drive still has free. Grown spill files must therefore really
// hold their disk space: a file grown by writing its last byte is sparse
// here, and pictures admitted on that space later found the disk full
// half-way through being read.
TEST_F(SpillFoldersTest, GrownSpillFilesHoldTheirDiskSpace)
{
    const uint32_t reserves[4] = {0, 0, 0, 0};
    Configure(dir_ + "/a", dir_ + "/b", reserves);
    *TmmGetStatusBlock() = TmmStatusBlock{};
    ASSERT_EQ(StartTiledMemory(MakeTiledMemorySettings()), kTmmOk);
    // A page written first must keep its bytes while the file grows.
    std::vector<uint8_t> page(kTmmPageSize, 0x5A);
    const std::string path = dir_ + "/a/velluna.tmp";
    {
        std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out)
            .write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
    }
    const uint32_t total = 10 + 2 + 300; // 300 pages more than the two files hold
    ASSERT_EQ(GrowSpillFiles(total), kTmmOk);
    EXPECT_EQ(TmmGetStatusBlock()->spillCapacity[0], 310);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 310 * static_cast<off_t>(kTmmPageSize) + 1);
    EXPECT_GE(static_cast<uint64_t>(info.st_blocks) * 512, 310ull * kTmmPageSize);
    std::string bytes = FileContents(path);
    ASSERT_GE(bytes.size(), page.size());
    EXPECT_EQ(bytes.substr(0, page.size()), std::string(page.size(), '\x5A'));

    // The same through the folder layer the tests and tools use.
    const std::string folders[1] = {dir_ + "/b"};
    TmmFolderSpillFiles folderFiles(folders, reserves, 1, "other.tmp");
    HFILE other = folderFiles.Open(0);
    ASSERT_NE(other, HFILE_ERROR);
    ASSERT_TRUE(folderFiles.Extend(other, 40 * static_cast<int64_t>(kTmmPageSize)));
    ASSERT_EQ(::fstat(other, &info), 0);
    EXPECT_EQ(info.st_size, 40 * static_cast<off_t>(kTmmPageSize));
    EXPECT_GE(static_cast<uint64_t>(info.st_blocks) * 512, 40ull * kTmmPageSize);
    EXPECT_EQ(folderFiles.Close(other), 0);
    folderFiles.Delete(0);
}

// Another copy of the program may spill to the same folder under the same
// name (two copies with one settings home). A spill file another copy holds
// is neither emptied nor used nor deleted; once it is let go it is ours.
TEST_F(SpillFoldersTest, AFileAnotherCopyHoldsIsNeitherEmptiedNorDeleted)
{
    const uint32_t reserves[4] = {0, 0, 0, 0};
    Configure(dir_ + "/a", dir_ + "/b", reserves);
    const std::string path = dir_ + "/a/velluna.tmp";
    TmmFolderSpillFiles folderFiles(std::array<std::string, 1>{dir_ + "/a"}.data(), nullptr, 1, "velluna.tmp");
    struct Layer {
        const char* name;
        TmmSpillFiles* files;
    } layers[] = {{"configured", GetConfiguredSpillFiles()}, {"by folder", &folderFiles}};
    for (const Layer& layer : layers) {
        SCOPED_TRACE(layer.name);
        // The other copy: its own open file, locked, with its pages in it.
        {
            std::ofstream(path, std::ios::binary) << "the other copy's pages";
        }
        int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

        EXPECT_EQ(layer.files->Open(0), HFILE_ERROR);
        layer.files->Delete(0);
        EXPECT_EQ(std::filesystem::file_size(path), 22u);

        // Ours while we use it: the other copy cannot take it meanwhile.
        ::close(other);
        HFILE ours = layer.files->Open(0);
        ASSERT_NE(ours, HFILE_ERROR);
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
        int later = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(later, 0);
        EXPECT_NE(::flock(later, LOCK_EX | LOCK_NB), 0);
        ::close(later);
        EXPECT_EQ(layer.files->Close(ours), 0);
        layer.files->Delete(0);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

} // namespace
