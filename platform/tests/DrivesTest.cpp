/*
 * Checks how lines of a mount table become drives, and how questions about a path's drive, volume
 * and free space are answered from them. The fixture writes a table into a temporary folder and
 * points the platform layer at it; that setting outlives a single call, so it is put back after
 * each test. Folders that a test creates are real while the mounts on them exist only in the
 * table, so some answers come from the table and others from the real disk beneath. The free space
 * test sets no table and compares with statvfs instead.
 */
#include "platform/win/Drives.h"
#include "platform/win/Folders.h"

#include "platform/testsupport/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// A temporary folder with a mount table of the test's own; the layer reads
// the real table again afterwards.
class DrivesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works with a folder
        // that was not made.
        ASSERT_TRUE(tempFolder.Made());
        folder = tempFolder.Folder();
    }
    void TearDown() override
    {
        // Runs after a failed assertion too, and before the members are destroyed, so the layer
        // lets go of the table while the temporary folder object still exists.
        vl::platform::SetMountTableFile("");
    }
    void UseMountTable(const std::string& text)
    {
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // the layer is told of the file. Opening it truncates, which lets a test call this again
        // with another table.
        std::ofstream(folder + "mounts") << text;
        vl::platform::SetMountTableFile(folder + "mounts");
    }

    vl::test::TempFolder tempFolder{"vldrives."};
    std::string folder;
};

} // namespace

TEST_F(DrivesTest, MountTableGivesDrivesOfEachKind)
{
    // Kernel file systems such as proc, sysfs and cgroup2 must drop out, as must tmpfs under /dev
    // and /sys, while tmpfs on /tmp stays. The table writes a space in a path as octal \040, which
    // has to be decoded. A line with too few fields is skipped without ending the reading.
    UseMountTable("proc /proc proc rw,nosuid 0 0\n"
                  "sysfs /sys sysfs rw 0 0\n"
                  "devtmpfs /dev devtmpfs rw 0 0\n"
                  "tmpfs /dev/shm tmpfs rw 0 0\n"
                  "/dev/vda1 / ext4 rw,relatime 0 0\n"
                  "tmpfs /sys/fs/cgroup tmpfs ro 0 0\n"
                  "cgroup2 /sys/fs/cgroup/unified cgroup2 rw 0 0\n"
                  "tmpfs /tmp tmpfs rw 0 0\n"
                  "/dev/sr0 /media/ann/PHOTO_CD iso9660 ro 0 0\n"
                  "/dev/sdb1 /media/ann/USB\\040STICK vfat rw 0 0\n"
                  "/dev/sdc1 /run/media/ann/disk ext4 rw 0 0\n"
                  "/dev/sr1 /mnt/dvd udf ro 0 0\n"
                  "server:/export /mnt/nfs nfs4 rw 0 0\n"
                  "//srv/share /mnt/smb cifs rw 0 0\n"
                  "ann@host:/home /mnt/ssh fuse.sshfs rw 0 0\n"
                  "none /mnt/ram ramfs rw 0 0\n"
                  "devpts /dev/pts devpts rw 0 0\n"
                  "binfmt_misc /proc/sys/fs/binfmt_misc binfmt_misc rw 0 0\n"
                  "malformed line\n"
                  "/dev/vda2 / xfs rw 0 0\n"
                  "/dev/vdb1 /home ext4 rw 0 0\n");

    // The order is that of the table. The kind follows from the file system for iso9660 or nfs4,
    // but from the place for ext4: removable under /run/media, fixed at /home. Paths come back
    // with a closing slash.
    struct Expected {
        const char* path;
        const char* fileSystem;
        UINT kind;
    } expected[] = {
        {"/", "xfs", DRIVE_FIXED}, // mounted over: the newer mount in the old place
        {"/tmp/", "tmpfs", DRIVE_RAMDISK},
        {"/media/ann/PHOTO_CD/", "iso9660", DRIVE_CDROM},
        {"/media/ann/USB STICK/", "vfat", DRIVE_REMOVABLE},
        {"/run/media/ann/disk/", "ext4", DRIVE_REMOVABLE},
        {"/mnt/dvd/", "udf", DRIVE_CDROM},
        {"/mnt/nfs/", "nfs4", DRIVE_REMOTE},
        {"/mnt/smb/", "cifs", DRIVE_REMOTE},
        {"/mnt/ssh/", "fuse.sshfs", DRIVE_REMOTE},
        {"/mnt/ram/", "ramfs", DRIVE_RAMDISK},
        {"/home/", "ext4", DRIVE_FIXED},
    };
    std::vector<vl::platform::MountPoint> drives = vl::platform::EnumerateMountPoints();
    // Stops the test on a wrong count, since the loop below indexes both lists together.
    ASSERT_EQ(drives.size(), std::size(expected));
    for (size_t i = 0; i < drives.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(drives[i].path, expected[i].path);
        EXPECT_EQ(drives[i].fileSystem, expected[i].fileSystem);
        EXPECT_EQ(drives[i].kind, expected[i].kind);
    }
    // The later line for / replaces the device as well, not only the file system.
    EXPECT_EQ(drives[0].device, "/dev/vda2");
}

TEST_F(DrivesTest, PointsThatAreNoFoldersOrHoldSoftwareAreNoDrives)
{
    std::filesystem::create_directories(folder + "disk");
    std::ofstream(folder + "hostname") << "box\n";
    // The point "hostname" is a plain file and appears twice. Its ext4 line must be dropped
    // outright: had it kept a place in the list, the nfs4 line would have taken that place instead
    // of coming last. The squashfs lines differ only in where they are mounted.
    UseMountTable("/dev/vda1 / ext4 rw 0 0\n"
                  "/dev/vda1 " + folder + "hostname ext4 rw 0 0\n"
                  "/dev/vdb1 " + folder + "disk ext4 rw 0 0\n"
                  "/dev/loop3 /snap/core22/1380 squashfs ro 0 0\n"
                  "/dev/loop4 /var/lib/snapd/snaps/x squashfs ro 0 0\n"
                  "/dev/loop5 /mnt/archive squashfs ro 0 0\n"
                  "server:/export " + folder + "hostname nfs4 rw 0 0\n");

    std::vector<std::string> paths;
    for (const vl::platform::MountPoint& drive : vl::platform::EnumerateMountPoints())
        paths.push_back(drive.path);
    // A network mount is never asked what its point is: a server that does
    // not answer would stall the list.
    const std::vector<std::string> expected = {"/", folder + "disk/", "/mnt/archive/", folder + "hostname/"};
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(vl::platform::ClassifyMount("/snap/core22/1380/", "squashfs"), static_cast<UINT>(DRIVE_UNKNOWN));
    EXPECT_EQ(vl::platform::ClassifyMount("/mnt/archive/", "squashfs"), static_cast<UINT>(DRIVE_FIXED));

    // Without the network line the file lies on the drive that holds its folder.
    UseMountTable("/dev/vda1 / ext4 rw 0 0\n"
                  "/dev/vda1 " + folder + "hostname ext4 rw 0 0\n");
    vl::platform::MountPoint holder;
    ASSERT_TRUE(vl::platform::FindMountPoint(folder + "hostname", &holder));
    EXPECT_EQ(holder.path, "/");
}

TEST_F(DrivesTest, PathsAnswerWithTheDriveThatHoldsThem)
{
    for (const char* sub : {"cd/photos", "net", "ram", "plain"})
        std::filesystem::create_directories(folder + sub);
    // The drive is the one with the longest mount point above the path: cd/photos belongs to cd,
    // and "plain", with no line of its own, falls to /. The proc line counts here although it
    // gives no drive; without it /proc/self/ would be answered as fixed through /.
    UseMountTable("/dev/vda1 / ext4 rw 0 0\n"
                  "/dev/sr0 " + folder + "cd iso9660 ro 0 0\n"
                  "server:/x " + folder + "net nfs rw 0 0\n"
                  "tmpfs " + folder + "ram tmpfs rw 0 0\n"
                  "proc /proc proc rw 0 0\n");

    struct Case {
        std::string path;
        UINT kind;
    } cases[] = {
        {folder + "cd", DRIVE_CDROM},
        {folder + "cd/", DRIVE_CDROM},
        {folder + "cd/photos", DRIVE_CDROM},
        {folder + "net/", DRIVE_REMOTE},
        {folder + "ram", DRIVE_RAMDISK},
        {folder + "plain", DRIVE_FIXED},
        {folder + "absent/", DRIVE_NO_ROOT_DIR},
        {"/proc/self/", DRIVE_UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDriveType(c.path.c_str()), c.kind) << c.path;

    char name[64] = "x";
    char fileSystem[16] = "x";
    DWORD serial = 0, maxLength = 0, flags = 0;
    // The name is the last part of the mount point, "cd", not of the path asked about. Name and
    // file system come from the table, serial and longest name from the real disk.
    ASSERT_TRUE(GetVolumeInformation((folder + "cd/photos").c_str(), name, sizeof name, &serial, &maxLength, &flags,
                                     fileSystem, sizeof fileSystem));
    EXPECT_STREQ(name, "cd");
    EXPECT_STREQ(fileSystem, "iso9660");
    struct stat info {};
    ASSERT_EQ(stat((folder + "cd").c_str(), &info), 0);
    uint64_t device = info.st_dev;
    // The 64-bit device number is folded into 32 bits by XOR of its halves: 0x100000802 gives
    // 0x802 ^ 1 = 0x803.
    EXPECT_EQ(serial, DWORD(device ^ (device >> 32)));
    struct statvfs volume {};
    ASSERT_EQ(statvfs(folder.c_str(), &volume), 0);
    EXPECT_EQ(maxLength, volume.f_namemax);
    EXPECT_TRUE(flags & FS_CASE_SENSITIVE);

    char small[3];
    // Outputs that are not wanted may be null. "net" would need four bytes with its terminator,
    // and cutting it short is no failure.
    ASSERT_TRUE(GetVolumeInformation((folder + "net").c_str(), small, sizeof small, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_STREQ(small, "ne"); // held to the buffer, with its terminator

    EXPECT_FALSE(GetVolumeInformation((folder + "absent").c_str(), name, sizeof name, nullptr, nullptr, nullptr,
                                      nullptr, 0));
}

TEST_F(DrivesTest, FreeSpaceIsTheFileSystemsIn64Bits)
{
    std::string temp = vl::platform::TempFolder();
    struct statvfs before {};
    ASSERT_EQ(statvfs(temp.c_str(), &before), 0);
    ULONGLONG freeToCaller = 0, total = 0, totalFree = 0;
    ASSERT_TRUE(GetDiskFreeSpaceEx(temp.c_str(), &freeToCaller, &total, &totalFree));
    struct statvfs after {};
    ASSERT_EQ(statvfs(temp.c_str(), &after), 0);

    // statvfs counts its blocks in units of f_frsize, not of f_bsize.
    const ULONGLONG unit = before.f_frsize;
    EXPECT_EQ(total, ULONGLONG(before.f_blocks) * unit);
    // Other programs may write meanwhile: the answer lies between the two looks.
    EXPECT_GE(freeToCaller, std::min(before.f_bavail, after.f_bavail) * unit);
    EXPECT_LE(freeToCaller, std::max(before.f_bavail, after.f_bavail) * unit);
    EXPECT_GE(totalFree, std::min(before.f_bfree, after.f_bfree) * unit);
    EXPECT_LE(totalFree, std::max(before.f_bfree, after.f_bfree) * unit);
    // Blocks reserved for the superuser count as free but not as free to the caller.
    EXPECT_GE(totalFree, freeToCaller);
    // Over 4 GB the equalities above hold only when the high part is kept.
    if (total <= 0xFFFFFFFFull) {
        GTEST_LOG_(INFO) << "the temporary folder's file system is under 4 GB";
    }

    // The 32-bit form never wraps: its product holds at most 4 GB.
    DWORD sectors = 0, bytes = 0, freeClusters = 0, totalClusters = 0;
    ASSERT_TRUE(GetDiskFreeSpace(temp.c_str(), &sectors, &bytes, &freeClusters, &totalClusters));
    const uint64_t cluster = uint64_t(sectors) * bytes;
    EXPECT_EQ(cluster, unit);
    // With clusters of 4096 bytes the cap is 1048575, and 1048575 * 4096 = 4294963200 still fits
    // in 32 bits; one cluster more would wrap to 0.
    const uint64_t cap = 0xFFFFFFFFull / cluster;
    EXPECT_EQ(totalClusters, std::min<uint64_t>(before.f_blocks, cap));
    EXPECT_LE(uint64_t(freeClusters) * cluster, 0xFFFFFFFFull);
    if (freeToCaller > 0xFFFFFFFFull) {
        EXPECT_EQ(freeClusters, cap);
    }
    // Multiplies as a caller with 32-bit arithmetic would and expects nothing to be lost.
    EXPECT_EQ(static_cast<DWORD>(uint64_t(freeClusters) * sectors * bytes), uint64_t(freeClusters) * cluster);

    EXPECT_FALSE(GetDiskFreeSpaceEx((folder + "absent/").c_str(), &freeToCaller, nullptr, nullptr));
    EXPECT_FALSE(GetDiskFreeSpace((folder + "absent/").c_str(), &sectors, &bytes, &freeClusters, &totalClusters));
}
