/*
 * Keeps one process-wide record of up to four spill files and lets the tiled memory open, read,
 * write, grow and delete them through an adapter object. The setters fill the record,
 * MakeTiledMemorySettings copies the limits out of it and passes on the adapter, and the adapter's
 * calls come back to the functions here. Opening a slot stores the path that deletion later uses.
 * An exclusive flock, held for as long as a spill file is open, marks it as in use; creation and
 * deletion both test that lock before they unlink a name.
 */
#include "imaging/tmm/SpillFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/Files.h"

namespace {

// One index means the same spill file in each array. driveCount limits the free-space queries,
// while the folder and path slots can be used up to index 3 regardless of it. A path stays empty
// until its slot is opened.
struct SpillConfiguration {
    int16_t driveCount = 0;
    uint64_t drives[4] = {0, 0, 0, 0};
    uint32_t minimumMemoryKB = 0;
    uint32_t maximumMemoryKB = 0;
    uint32_t capacityKB[4] = {0, 0, 0, 0};
    uint32_t reserveKB[4] = {0, 0, 0, 0};
    std::string folders[4];
    std::string fileName;
    std::string paths[4];
};

SpillConfiguration g_config;
SpillFreeSpaceQuery g_freeSpaceQuery = nullptr;

// An installed query replaces the system call entirely. Otherwise the result is the space
// available to this caller, which can be less than the total free space of the drive.
bool FreeBytes(const std::string& folder, uint64_t* bytes)
{
    const char* path = folder.empty() ? "." : folder.c_str();
    if (g_freeSpaceQuery)
        return g_freeSpaceQuery(path, bytes);
    ULONGLONG freeToCaller = 0, total = 0, totalFree = 0;
    if (!GetDiskFreeSpaceEx(path, &freeToCaller, &total, &totalFree))
        return false;
    *bytes = freeToCaller;
    return true;
}

// The spill files of the configuration as the tiled memory uses them.
class ConfiguredSpillFiles final : public TmmSpillFiles {
public:
    int Count() const override { return g_config.driveCount; }
    HFILE Open(int index) override { return OpenSpillFile(index); }
    int64_t Seek(HFILE file, int64_t offset) override
    {
        return offset < 0 ? -1 : SeekFile64(file, offset, FILE_BEGIN);
    }
    uint32_t Read(HFILE file, void* buffer, uint32_t bytes) override
    {
        // A failed transfer comes back as HFILE_ERROR, a huge value once unsigned. It is turned
        // into 0 so that the caller sees a short count instead of about four billion bytes.
        UINT got = _lread(file, buffer, bytes);
        return got == static_cast<UINT>(HFILE_ERROR) ? 0 : got;
    }
    uint32_t Write(HFILE file, const void* buffer, uint32_t bytes) override
    {
        UINT put = _lwrite(file, static_cast<LPCSTR>(buffer), bytes);
        return put == static_cast<UINT>(HFILE_ERROR) ? 0 : put;
    }
    bool Extend(HFILE file, int64_t length) override { return TakeSpillFileSpace(file, length); }
    int Close(HFILE file) override { return CloseSpillFile(file); }
    void Delete(int index) override { DeleteSpillFile(index); }
    uint32_t FreeKB(int index) override { return GetSpillDriveFreeKB(index); }
};

ConfiguredSpillFiles g_configuredFiles;

} // namespace

void SetSpillConfiguration(const std::string* folders, int folderCount, const std::string& fileName,
                           uint32_t minimumMemoryKB, uint32_t maximumMemoryKB, const uint32_t capacityKB[4],
                           const uint32_t reserveKB[4])
{
    for (int i = 0; i < 4; ++i) {
        g_config.folders[i] = folders && i < folderCount ? folders[i] : std::string();
        g_config.capacityKB[i] = capacityKB ? capacityKB[i] : 0;
        g_config.reserveKB[i] = reserveKB ? reserveKB[i] : 0;
        // With the path forgotten, DeleteSpillFile does nothing for this slot until OpenSpillFile
        // builds a path from the new folder and name.
        g_config.paths[i].clear();
    }
    g_config.fileName = fileName;
    g_config.minimumMemoryKB = minimumMemoryKB;
    g_config.maximumMemoryKB = maximumMemoryKB;
}

void SetSpillDrives(const uint64_t drives[4], int16_t count)
{
    // Clamped because loops elsewhere run to driveCount over arrays of four: 7 becomes 4 and -1
    // becomes 0.
    g_config.driveCount = count < 0 ? 0 : (count > 4 ? 4 : count);
    for (int i = 0; i < 4; ++i)
        g_config.drives[i] = drives ? drives[i] : 0;
}

int16_t GetSpillDriveCount() { return g_config.driveCount; }

uint64_t GetSpillDrive(int index) { return index >= 0 && index < 4 ? g_config.drives[index] : 0; }

std::string MakeSpillFilePath(const std::string& folder, const std::string& fileName)
{
    std::string path = folder;
    // Either slash counts as a separator, so "tmp" and "tmp/" with "pages" both give "tmp/pages".
    if (path.empty() || (path.back() != '/' && path.back() != '\\'))
        path += '/';
    return path + fileName;
}

HFILE OpenSpillFile(int index)
{
    if (index < 0 || index >= 4)
        return HFILE_ERROR;
    // Stored even when the creation below fails. A later DeleteSpillFile on the slot is still held
    // back by the lock test if another copy owns the file.
    g_config.paths[index] = MakeSpillFilePath(g_config.folders[index], g_config.fileName);
    return CreateSpillFile(g_config.paths[index]);
}

namespace {

// Opens `full` without following a link and without waiting on a fifo.
int OpenForLock(const char* full)
{
    int fd;
    do {
        // Read access is enough for flock, so the file's contents are not touched here.
        fd = ::open(full, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// True while `fd` (locked by the caller) is still the file named `full`.
bool StillNamed(int fd, const char* full)
{
    struct stat held {};
    struct stat named {};
    // Device and inode together identify a file. The name may have been deleted and made anew
    // between the open and the lock, and the lock would then be on a file that no longer has this
    // name. lstat keeps a link from passing as its target.
    return ::fstat(fd, &held) == 0 && ::lstat(full, &named) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

} // namespace

HFILE CreateSpillFile(const std::string& path)
{
    const std::string full = vl::platform::AbsolutePath(path.c_str());
    if (full.empty())
        return HFILE_ERROR;
    struct stat info {};
    // Only a regular file of this user is considered for removal. Anything else under the name
    // stays, and the exclusive creation below then fails on it.
    if (::lstat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
        // A file of ours under the name: stale pages of an earlier run, or
        // the spill file of another copy still running. The latter holds it
        // locked and is left alone; this copy then has no spill file there.
        int stale = OpenForLock(full.c_str());
        if (stale < 0)
            return HFILE_ERROR;
        const bool free = ::flock(stale, LOCK_EX | LOCK_NB) == 0;
        if (free && StillNamed(stale, full.c_str()))
            ::unlink(full.c_str());
        ::close(stale);
        if (!free)
            return HFILE_ERROR;
    }
    int fd;
    do {
        // O_EXCL guarantees a new, empty file, and fails if the name is still taken or was taken
        // again since the check above.
        fd = ::open(full.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return HFILE_ERROR;
    // Held until it is closed, so that no other copy takes it meanwhile.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return HFILE_ERROR;
    }
    return fd;
}

// A flock belongs to the open file, not to the process, so this also leaves the file alone while
// this copy itself has it open. Close the spill file first, then delete it.
void DeleteUnheldSpillFile(const std::string& path)
{
    const std::string full = vl::platform::AbsolutePath(path.c_str());
    int fd = full.empty() ? -1 : OpenForLock(full.c_str());
    if (fd < 0)
        return;
    // Removed only while this copy can take the lock itself, and only the
    // file it locked (not one another copy made under the name meanwhile).
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, full.c_str()))
        ::unlink(full.c_str());
    ::close(fd);
}

bool TakeSpillFileSpace(HFILE file, int64_t length)
{
    if (file < 0 || length <= 0)
        return false;
    int result;
    do {
        // Takes the total length counted from offset 0, not an increment, and does not shrink a
        // longer file. The error is the return value, not errno, which is why the loop tests
        // result.
        result = ::posix_fallocate(file, 0, static_cast<off_t>(length));
    } while (result == EINTR);
    return result == 0;
}

// Closing also gives up the lock taken at creation, after which another copy may remove the file
// as stale.
int CloseSpillFile(HFILE file) { return _lclose(file) == HFILE_ERROR ? -1 : 0; }

void DeleteSpillFile(int index)
{
    if (index >= 0 && index < 4 && !g_config.paths[index].empty())
        DeleteUnheldSpillFile(g_config.paths[index]);
}

// The reference follows the slot: opening it again or setting a new configuration changes the text
// the caller sees.
const std::string& GetSpillFilePath(int index)
{
    static const std::string none;
    return index >= 0 && index < 4 ? g_config.paths[index] : none;
}

uint32_t SpillFolderFreeKB(const std::string& folder, uint32_t reserveKB)
{
    uint64_t bytes = 0;
    if (!FreeBytes(folder, &bytes))
        return 0;
    // 64-bit arithmetic: drives of many gigabytes must not wrap.
    const uint64_t freeKB = bytes / 1024;
    // Tested before subtracting, since the unsigned difference would wrap. With 10240 KB free, a
    // reserve of 2048 leaves 8192, and a reserve of 10240 or more leaves 0.
    if (freeKB <= reserveKB)
        return 0;
    const uint64_t usable = freeKB - reserveKB;
    // Capped, not truncated: 5 TiB is 5368709120 KB, which does not fit 32 bits and is reported as
    // 4294967295.
    return usable > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(usable);
}

uint32_t GetSpillDriveFreeKB(int index)
{
    if (index < 0 || index >= g_config.driveCount)
        return 0;
    return SpillFolderFreeKB(g_config.folders[index], g_config.reserveKB[index]);
}

// Unlike GetSpillDriveFreeKB, this does not subtract the reserve. A failed query and a full drive
// both give 0.
uint64_t GetSpillDriveFreeBytes(int index)
{
    uint64_t bytes = 0;
    if (index < 0 || index >= g_config.driveCount || !FreeBytes(g_config.folders[index], &bytes))
        return 0;
    return bytes;
}

uint32_t GetTotalSpillFreeKB()
{
    uint64_t total = 0;
    for (int i = 0; i < g_config.driveCount; ++i)
        total += GetSpillDriveFreeKB(i);
    return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
}

// The drive is the device number of the folder. stat follows links, so a linked folder yields the
// drive of its target. On failure *drive is left unchanged.
bool GetSpillFolderDrive(const std::string& folder, uint64_t* drive)
{
    const std::string path = vl::platform::AbsolutePath(folder.empty() ? "." : folder.c_str());
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    *drive = static_cast<uint64_t>(info.st_dev);
    return true;
}

// False also when either folder cannot be examined, so it does not prove that both share a drive.
bool IsOtherSpillDrive(const std::string& folder, const std::string& otherFolder)
{
    uint64_t a = 0, b = 0;
    return GetSpillFolderDrive(folder, &a) && GetSpillFolderDrive(otherFolder, &b) && a != b;
}

// The limits are copies taken now, while the adapter reads the record at each call. Later setter
// calls therefore change what is opened, but not the limits in settings already made.
TiledMemorySettings MakeTiledMemorySettings()
{
    TiledMemorySettings settings;
    settings.minMemoryKB = g_config.minimumMemoryKB;
    settings.maxMemoryKB = g_config.maximumMemoryKB;
    for (int i = 0; i < 4; ++i)
        settings.spillFileKB[i] = g_config.capacityKB[i];
    settings.spillFiles = &g_configuredFiles;
    return settings;
}

TmmSpillFiles* GetConfiguredSpillFiles() { return &g_configuredFiles; }

// Null brings back the system's own free-space query.
void SetSpillFreeSpaceQuery(SpillFreeSpaceQuery query) { g_freeSpaceQuery = query; }
