/*
 * Checks the drive listing, the free-space and file-name helpers and the directory scan against
 * folders and a mount table that the tests build themselves. A test makes its folders, writes a
 * table with UseMountTable, and the drive calls then answer from that table. ListDrives walks the
 * begin/next enumeration to its end and turns the entries into plain values that compare in one
 * step. The table path and the working folder belong to the whole process, so TearDown resets both
 * after each test.
 */
#include "services/DirectoryScan.h"
#include "services/Drives.h"

#include "platform/testsupport/TempFolder.h"
#include "platform/win/Drives.h"
#include "platform/win/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/statvfs.h>
#include <vector>

namespace {

// A temp folder of the test's own, with the layer pointed at a mount table
// written into it.
class DrivesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tempFolder.Made());
        folder = tempFolder.Folder();
        // Zeroed, so the buffer reads as an empty string if the call writes nothing.
        char working[4096] = {};
        GetCurrentDirectory(sizeof(working), working);
        savedWorkingFolder = working;
    }
    // Runs before the fixture's members are destroyed, so the process has left the temp folder by
    // the time tempFolder goes away.
    void TearDown() override
    {
        vl::platform::SetMountTableFile("");
        SetCurrentDirectory(savedWorkingFolder.c_str());
    }
    void UseMountTable(const std::string& text)
    {
        // The unnamed stream closes at the end of this statement, so the table is complete on disk
        // before the layer is pointed at it. A second call replaces the earlier table.
        std::ofstream(folder + "mounts") << text;
        vl::platform::SetMountTableFile(folder + "mounts");
    }
    std::string MakeFolder(const std::string& name)
    {
        // Creates missing parents and accepts folders that exist, so "DISK1/photos" works before
        // or after "DISK1". The returned path has no trailing slash; the scan tests add one.
        std::filesystem::create_directories(folder + name);
        return folder + name;
    }

    vl::test::TempFolder tempFolder{"vldrives."};
    std::string folder;
    std::string savedWorkingFolder;
};

// Text() can be null after a failed allocation, and a std::string must not be built from null.
std::string Str(const DynString& text)
{
    return text.Text() != nullptr ? text.Text() : "";
}

// One drive as plain values. The defaulted comparison lets whole vectors be compared, and the
// output operator below lets a failed check print the entries.
struct Listed {
    std::string name;
    uint32_t type;
    int16_t index;
    bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& e)
{
    return out << "{" << e.name << ", " << e.type << ", " << e.index << "}";
}

std::vector<Listed> ListDrives()
{
    std::vector<Listed> listed;
    DriveEnumeration state;
    for (int more = BeginDriveEnumeration(&state); more; more = NextDriveEntry(&state)) {
        // The caller owns each entry. It is deleted at the end of the loop body, before
        // NextDriveEntry moves the state on.
        std::unique_ptr<DriveEntry> entry(state.current);
        listed.push_back({Str(entry->GetName()), entry->GetTypeCode(), entry->GetDriveIndex()});
    }
    return listed;
}

} // namespace

TEST_F(DrivesTest, EnumerationNamesEveryKindOfDrive)
{
    const std::string disk = MakeFolder("DISK1");
    const std::string ram = MakeFolder("ram");
    UseMountTable("proc /proc proc rw 0 0\n"
                  "/dev/sdy1 /media/usbstick vfat rw 0 0\n"
                  "/dev/vlnone1 " + disk + " ext4 rw 0 0\n"
                  "sysfs /sys sysfs rw 0 0\n"
                  "/dev/sr9 /media/cdrom iso9660 ro 0 0\n"
                  "Server:/Share " + folder + "net nfs rw 0 0\n"
                  "tmpfs " + ram + " tmpfs rw 0 0\n");

    // Of the seven table lines, proc and sysfs are dropped and the rest are numbered 0 to 4 in
    // table order. A name is the mount point, two spaces and a label; the spaces stay when the
    // label is empty. Fixed and RAM disks take the last folder name as label, the network drive
    // its source in lower case.
    const std::vector<Listed> expected = {
        {"/media/usbstick  ", kDriveRemovable, 0},
        {disk + "  DISK1", kDriveFixed, 1},
        {"/media/cdrom  ", kDriveCdRom, 2},
        {folder + "net  server:/share", kDriveRemote, 3},
        {ram + "  ram", kDriveRamDisk, 4},
    };
    EXPECT_EQ(ListDrives(), expected);

    // Indexes here start at 0. Index 5 is within the 26 places but unused and gives 1, while 26 is
    // out of range and gives 0xFFFF.
    EXPECT_EQ(GetDriveTypeByIndex(2), 5u);
    EXPECT_EQ(GetDriveTypeByIndex(4), 6u); // the system's code; the entry stores 7
    EXPECT_EQ(GetDriveTypeByIndex(5), 1u); // no such drive
    EXPECT_EQ(GetDriveTypeByIndex(26), 0xFFFFu);
    EXPECT_EQ(GetDriveEntryByIndex(5), nullptr);
    // The returned entry belongs to the caller, as in the enumeration.
    std::unique_ptr<DriveEntry> second(GetDriveEntryByIndex(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetRootFolder(), disk + "/");

    // An entry not yet filled has index -1, because 0 is a real drive.
    DriveEntry blank;
    EXPECT_EQ(blank.GetTypeCode(), 0u);
    EXPECT_EQ(blank.GetDriveIndex(), -1);
    EXPECT_TRUE(blank.GetName().IsEmpty());
    EXPECT_EQ(BeginDriveEnumeration(nullptr), 0);
}

TEST_F(DrivesTest, OnlyTwentySixDrivesAreListed)
{
    std::string table;
    for (int i = 0; i < 30; ++i)
        table += "/dev/vlnone" + std::to_string(i) + " /media/stick" + std::to_string(i) + " vfat rw 0 0\n";
    // The table holds stick0 to stick29. The first 26 in table order are kept, so the last entry
    // is stick25 at index 25.
    UseMountTable(table);
    const std::vector<Listed> listed = ListDrives();
    ASSERT_EQ(listed.size(), 26u);
    EXPECT_EQ(listed.back().index, 25);
    EXPECT_EQ(listed.back().name, "/media/stick25  ");
}

// A desktop with many snap packages mounts one read-only image per package
// before any stick is plugged in; a container binds single files such as
// /etc/hosts. Neither is a drive, and the stick still gets a place.
TEST_F(DrivesTest, PackageImagesAndFilesMountedOverFilesAreNoDrives)
{
    const std::string disk = MakeFolder("DISK1");
    const std::string hosts = folder + "hosts";
    std::ofstream(hosts) << "127.0.0.1 localhost\n";
    std::string table = "/dev/vlnone1 " + disk + " ext4 rw 0 0\n"
                        "/dev/vlnone2 " + hosts + " ext4 rw 0 0\n";
    // Thirty images are more than the 26 places, so the stick that follows would be cut off if
    // skipped mounts used up places.
    for (int i = 0; i < 30; ++i)
        table += "/dev/loop" + std::to_string(i) + " /snap/package" + std::to_string(i) + "/1" +
                 " squashfs ro,nodev 0 0\n";
    table += "/dev/sdy1 /media/ann/STICK vfat rw 0 0\n";
    UseMountTable(table);

    // Only listed drives are numbered: the disk is 0 and the stick 1, although 31 skipped lines
    // stand between them. Index 2 is therefore unused.
    const std::vector<Listed> expected = {
        {disk + "  DISK1", kDriveFixed, 0},
        {"/media/ann/STICK  ", kDriveRemovable, 1},
    };
    EXPECT_EQ(ListDrives(), expected);
    EXPECT_EQ(GetDriveRootFolder(1), "/media/ann/STICK/");
    EXPECT_EQ(GetDriveTypeByIndex(2), 1u);
}

TEST_F(DrivesTest, CurrentDriveHoldsTheWorkingFolder)
{
    const std::string disk = MakeFolder("DISK1");
    const std::string inside = MakeFolder("DISK1/photos");
    const std::string other = MakeFolder("other");
    UseMountTable("/dev/sdy1 /media/usbstick vfat rw 0 0\n"
                  "/dev/vlnone1 " + disk + " ext4 rw 0 0\n"
                  "/dev/vlnone2 " + other + " ext4 rw 0 0\n");
    // The folder lies one level below the mount point of drive 1, which is enough to belong to it.
    ASSERT_TRUE(SetCurrentDirectory(inside.c_str()));
    EXPECT_EQ(GetCurrentDriveIndex(), 1);
    std::unique_ptr<DriveEntry> current(GetCurrentDriveEntry());
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(Str(current->GetName()), disk + "  DISK1");

    // This folder is the parent of two mount points, which does not put it on either drive, and
    // the table has no root entry to catch it.
    ASSERT_TRUE(SetCurrentDirectory(folder.c_str())); // on no listed drive
    EXPECT_EQ(GetCurrentDriveIndex(), -1);
    EXPECT_EQ(GetCurrentDriveEntry(), nullptr);
}

TEST_F(DrivesTest, FreeSpaceIsCountedInSixtyFourBits)
{
    const std::string disk = MakeFolder("DISK1");
    UseMountTable("/dev/vlnone1 " + disk + " ext4 rw 0 0\n");
    struct statvfs volume {};
    ASSERT_EQ(statvfs(disk.c_str(), &volume), 0);
    // Widened before multiplying, so the product of blocks and block size is formed in 64 bits.
    const uint64_t expected = static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize;

    // Drive numbers start at 1 in this call, unlike the indexes of GetDriveTypeByIndex: 1 is the
    // first listed drive and 0 stands for the drive of the working folder.
    const uint64_t free = GetDriveFreeBytes(1);
    // Other programs may write meanwhile: allow a little drift.
    const uint64_t drift = 256ull << 20;
    EXPECT_LE(free, expected + drift);
    // The drift is added to the left side because expected - drift would wrap around on a volume
    // with less than 256 MiB free.
    EXPECT_GE(free + drift, expected);
    // With less than 4 GiB plus the drift free, a correct result could itself fit in 32 bits, so
    // the check would prove nothing.
    if (expected > 0x100000000ull + drift) {
        EXPECT_GT(free, 0xFFFFFFFFull); // no 32-bit wrap
    }
    EXPECT_EQ(GetDriveFreeBytes(2), 0u);  // no such drive
    EXPECT_EQ(GetDriveFreeBytes(-3), 0u);

    ASSERT_TRUE(SetCurrentDirectory(disk.c_str()));
    const uint64_t current = GetDriveFreeBytes(0);
    EXPECT_LE(current, expected + drift);
    EXPECT_GE(current + drift, expected);
}

TEST(Drives, DosFileNames)
{
    struct Case {
        const char* name;
        int wildcards;
        int valid;
    };
    // A name has one to eight characters, then at most one dot and up to three more: "ABCDEFGH"
    // passes, "ABCDEFGHI" and "A.TEXT" fail, and "A." passes with an empty extension. Wildcards
    // count only when the flag is set, so "*.TIF" appears with both results.
    const Case cases[] = {
        {"LETTER.TXT", 0, 1},     {"README", 0, 1},     {"readme.txt", 0, 1},  {"LONGFILENAME.TXT", 0, 0},
        {"A.B.C", 0, 0},          {"A.TEXT", 0, 0},     {"MY FILE.TXT", 0, 0}, {"A+B.TXT", 0, 0},
        {"*.TIF", 0, 0},          {"*.TIF", 1, 1},      {"FILE?.TXT", 1, 1},   {"", 0, 0},
        {"ABCDEFGH.TXT", 0, 1},   {"ABCDEFGHI", 0, 0},  {"ABCDEFGH", 0, 1},    {"A.", 0, 1},
        {"A\"B", 0, 0},           {"A'B", 0, 0},        {"A[B", 0, 0},         {"A]B", 0, 0},
        {"A;B", 0, 0},            {"A:B", 0, 0},        {"A/B", 0, 0},         {"A\\B", 0, 0},
        {"A,B", 0, 0},            {"A<B", 0, 0},        {"A>B", 0, 0},         {"A=B", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidDosFileName(c.name, c.wildcards), c.valid) << c.name << " wildcards " << c.wildcards;
    EXPECT_EQ(IsValidDosFileName(nullptr, 1), 0);
}

// Names are UTF-8 here: a letter such as "ä" is one character of the
// name however many bytes it takes, as it was one byte of the old code page.
TEST(Drives, DosFileNamesCountLettersNotBytes)
{
    struct Case {
        const char* name;
        int valid;
    };
    // "Bäckerei" is eight letters in nine bytes and passes. In "bäckerei*" the wildcard is the
    // ninth character, so it fails even with wildcards allowed. "foto.jpä" has a three-letter
    // extension in four bytes.
    const Case cases[] = {
        {"Bäckerei", 1},      {"Bäckerei.jpg", 1},  {"bäckerei*", 0},       {"Bäckereien", 0},
        {"Müller.txt", 1},    {"foto.jpä", 1},      {"foto.jäöü", 0},       {"日本語写真.jpg", 1},
        {"ÅÅÅÅÅÅÅÅ", 1},      {"ÅÅÅÅÅÅÅÅÅ", 0},     {"Grüße?.tif", 1},     {"été 2.jpg", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidDosFileName(c.name, 1), c.valid) << c.name;
}

TEST_F(DrivesTest, DirectoryScanListsFilesOfThePattern)
{
    const std::string devices = MakeFolder("devices") + "/";
    for (const char* name : {"b.dvk", "a.DVK", "notes.txt", "c.dvk.bak"})
        std::ofstream(devices + name) << "x";
    // A folder whose name fits the pattern is listed like a file, so the scan goes by name alone.
    MakeFolder("devices/sub.dvk");

    FileNameFilter filter(".DVK");
    std::string pattern;
    filter.GetPattern(&pattern);
    EXPECT_EQ(pattern, ".DVK");

    DirectoryScan scan(devices.c_str(), filter);
    std::vector<std::string> found;
    DynString path;
    // Status 0 means path holds an entry; any other value ends the loop and leaves path empty.
    for (int status = scan.FindFirst(&path); status == 0; status = scan.FindNext(&path))
        found.push_back(Str(path));
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_NE(scan.GetStatus(), 0);
    // The order in which a directory yields its entries is not fixed, so the results are sorted
    // before comparing. "c.dvk.bak" is absent because the pattern must end the name.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{devices + "a.DVK", devices + "b.dvk", devices + "sub.dvk"}));

    // Starting again gives the first entry again; a finished scan stays finished.
    EXPECT_NE(scan.FindNext(&path), 0);
    EXPECT_EQ(scan.FindFirst(&path), 0);
    EXPECT_FALSE(path.IsEmpty());

    // A filter built without a pattern uses ".*", which also accepts names with several dots.
    FileNameFilter everything;
    everything.GetPattern(&pattern);
    EXPECT_EQ(pattern, ".*");
    DirectoryScan all(devices.c_str(), everything);
    found.clear();
    for (int status = all.FindFirst(&path); status == 0; status = all.FindNext(&path))
        found.push_back(Str(path));
    EXPECT_NE(std::find(found.begin(), found.end(), devices + "notes.txt"), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), devices + "c.dvk.bak"), found.end());
}

TEST_F(DrivesTest, DirectoryScanOfAFolderWithoutMatches)
{
    const std::string empty = MakeFolder("empty") + "/";
    std::ofstream(empty + "photo.tif") << "x";
    DirectoryScan scan(empty.c_str(), FileNameFilter(".DVK"));
    // Filled beforehand to show that a failed search clears the path instead of leaving the old
    // text.
    DynString path("left over");
    EXPECT_NE(scan.FindFirst(&path), 0);
    EXPECT_TRUE(path.IsEmpty());

    // A folder that does not exist is reported by FindFirst in the same way as one without
    // matches.
    DirectoryScan missing((folder + "no such folder/").c_str(), FileNameFilter(".DVK"));
    EXPECT_NE(missing.FindFirst(&path), 0);
    EXPECT_TRUE(path.IsEmpty());
}
