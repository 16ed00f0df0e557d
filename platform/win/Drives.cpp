// Drives as mount points: their kinds, volume information and free space.
#include "platform/win/Drives.h"
#include "platform/win/FilesInternal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

std::mutex mountTableMutex;
// The system's table, or one named by VELLUNA_MOUNT_TABLE (a program run by
// a test sees the drives the test gives it).
std::string DefaultMountTable()
{
    const char* file = std::getenv("VELLUNA_MOUNT_TABLE");
    return file != nullptr && file[0] != '\0' ? std::string(file) : std::string("/proc/self/mounts");
}

std::string mountTableFile = DefaultMountTable();

std::string MountTableFile()
{
    std::lock_guard lock(mountTableMutex);
    return mountTableFile;
}

// The mount table writes blanks, tabs, newlines and backslashes as \ooo.
std::string DecodeOctal(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3'
            && text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
            out += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// File systems of the kernel's own that hold no user files.
bool IsKernelFileSystem(const std::string& type)
{
    static const char* const kinds[] = {
        "proc", "sysfs", "cgroup", "cgroup2", "devpts", "devtmpfs", "mqueue", "debugfs", "tracefs",
        "securityfs", "pstore", "bpf", "hugetlbfs", "configfs", "fusectl", "autofs", "binfmt_misc",
        "rpc_pipefs", "nsfs", "efivarfs", "selinuxfs", "nfsd",
    };
    for (const char* kind : kinds) {
        if (type == kind)
            return true;
    }
    return false;
}

// The read-only images that snap packages of software are mounted from,
// one per package and revision: they hold no user files, and on a desktop
// with many packages they would take up every place in the drive list.
bool IsSoftwareImage(const std::string& path, const std::string& type)
{
    return type == "squashfs" && (StartsWith(path, "/snap/") || StartsWith(path, "/var/lib/snapd/"));
}

// A file bound over another file (containers do this for /etc/hosts and the
// like) is in the mount table but has no root folder, so it is no drive.
// Network mounts are not asked: a server that does not answer would stall.
bool MountedOverFile(const vl::platform::MountPoint& mount)
{
    if (mount.kind == DRIVE_UNKNOWN || mount.kind == DRIVE_REMOTE || mount.path == "/")
        return false;
    struct stat info {};
    const std::string point = mount.path.substr(0, mount.path.size() - 1);
    return ::stat(point.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool IsSystemPlace(const std::string& path)
{
    return path == "/proc/" || path == "/sys/" || path == "/dev/" || StartsWith(path, "/proc/")
        || StartsWith(path, "/sys/") || StartsWith(path, "/dev/");
}

// Every line of the mount table, the points that are no drives with kind
// DRIVE_UNKNOWN. A point mounted over keeps its place with the newer mount.
std::vector<vl::platform::MountPoint> ReadMountTable()
{
    std::vector<vl::platform::MountPoint> mounts;
    FILE* file = std::fopen(MountTableFile().c_str(), "re");
    if (!file)
        return mounts;
    char* line = nullptr;
    size_t capacity = 0;
    while (::getline(&line, &capacity, file) > 0) {
        char device[4096];
        char point[4096];
        char type[256];
        if (std::sscanf(line, "%4095s %4095s %255s", device, point, type) != 3)
            continue;
        vl::platform::MountPoint mount;
        mount.device = DecodeOctal(device);
        mount.path = DecodeOctal(point);
        mount.fileSystem = type;
        if (mount.path.empty() || mount.path[0] != '/')
            continue;
        if (mount.path.back() != '/')
            mount.path += '/';
        mount.kind = vl::platform::ClassifyMount(mount.path, mount.fileSystem);
        if (MountedOverFile(mount))
            continue;
        auto same = std::find_if(mounts.begin(), mounts.end(),
                                 [&](const vl::platform::MountPoint& m) { return m.path == mount.path; });
        if (same != mounts.end())
            *same = mount;
        else
            mounts.push_back(mount);
    }
    std::free(line);
    std::fclose(file);
    return mounts;
}

// The canonical form of an existing path, ending with '/' when it is a folder.
bool CanonicalPath(const char* path, std::string* out)
{
    std::string full = path ? vl::platform::AbsolutePath(path) : vl::platform::AbsolutePath(".");
    if (full.empty())
        return false;
    char* real = ::realpath(full.c_str(), nullptr);
    if (!real)
        return false;
    *out = real;
    std::free(real);
    if (out->back() != '/')
        *out += '/';
    return true;
}

// The label udev gives the device, from /dev/disk/by-label; empty when none.
std::string DeviceLabel(const std::string& device)
{
    if (!StartsWith(device, "/dev/"))
        return {};
    char* realDevice = ::realpath(device.c_str(), nullptr);
    if (!realDevice)
        return {};
    std::string target = realDevice;
    std::free(realDevice);
    std::string label;
    DIR* dir = ::opendir("/dev/disk/by-label");
    if (!dir)
        return {};
    while (struct dirent* item = ::readdir(dir)) {
        if (item->d_name[0] == '.')
            continue;
        std::string link = std::string("/dev/disk/by-label/") + item->d_name;
        char* resolved = ::realpath(link.c_str(), nullptr);
        if (!resolved)
            continue;
        bool same = target == resolved;
        std::free(resolved);
        if (!same)
            continue;
        // udev writes unsafe characters as \xHH.
        const std::string name = item->d_name;
        for (size_t i = 0; i < name.size(); ++i) {
            if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
                label += static_cast<char>(std::strtol(name.substr(i + 2, 2).c_str(), nullptr, 16));
                i += 3;
            } else {
                label += name[i];
            }
        }
        break;
    }
    ::closedir(dir);
    return label;
}

void CopyTruncated(const std::string& text, LPSTR buffer, DWORD size)
{
    if (buffer == nullptr || size == 0)
        return;
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

} // namespace

namespace vl::platform {

void SetMountTableFile(const std::string& path)
{
    std::lock_guard lock(mountTableMutex);
    mountTableFile = path.empty() ? DefaultMountTable() : path;
}

UINT ClassifyMount(const std::string& mountPath, const std::string& fileSystem)
{
    std::string path = mountPath;
    if (path.empty() || path.back() != '/')
        path += '/';
    if (IsKernelFileSystem(fileSystem) || IsSystemPlace(path) || IsSoftwareImage(path, fileSystem))
        return DRIVE_UNKNOWN;
    if (fileSystem == "iso9660" || fileSystem == "udf")
        return DRIVE_CDROM;
    if (fileSystem == "nfs" || fileSystem == "nfs4" || fileSystem == "cifs" || fileSystem == "smb3"
        || fileSystem == "smbfs" || fileSystem == "sshfs" || fileSystem == "fuse.sshfs")
        return DRIVE_REMOTE;
    if (StartsWith(path, "/media/") || StartsWith(path, "/run/media/"))
        return DRIVE_REMOVABLE;
    if (fileSystem == "tmpfs" || fileSystem == "ramfs")
        return DRIVE_RAMDISK;
    return DRIVE_FIXED;
}

std::vector<MountPoint> EnumerateMountPoints()
{
    std::vector<MountPoint> drives = ReadMountTable();
    drives.erase(std::remove_if(drives.begin(), drives.end(), [](const MountPoint& m) { return m.kind == DRIVE_UNKNOWN; }),
                 drives.end());
    return drives;
}

bool FindMountPoint(const std::string& path, MountPoint* out)
{
    std::string canonical;
    if (!CanonicalPath(path.c_str(), &canonical))
        return false;
    const MountPoint* best = nullptr;
    std::vector<MountPoint> mounts = ReadMountTable();
    for (const MountPoint& mount : mounts) {
        if (StartsWith(canonical, mount.path.c_str()) && (!best || mount.path.size() > best->path.size()))
            best = &mount;
    }
    if (!best || best->kind == DRIVE_UNKNOWN)
        return false;
    if (out)
        *out = *best;
    return true;
}

} // namespace vl::platform

UINT GetDriveType(LPCSTR root)
{
    std::string canonical;
    if (!CanonicalPath(root, &canonical))
        return DRIVE_NO_ROOT_DIR;
    vl::platform::MountPoint mount;
    if (!vl::platform::FindMountPoint(canonical, &mount))
        return DRIVE_UNKNOWN;
    return mount.kind;
}

// The volume name is the device's label when it has one, else the last part
// of the mount point (empty for the root); the serial number is folded from
// the device number, so it is stable while the volume stays mounted.
BOOL GetVolumeInformation(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, DWORD* serial,
                          DWORD* maxComponentLength, DWORD* fileSystemFlags, LPSTR fileSystemName,
                          DWORD fileSystemNameSize)
{
    std::string canonical;
    vl::platform::MountPoint mount;
    if (!CanonicalPath(root, &canonical) || !vl::platform::FindMountPoint(canonical, &mount)) {
        vl::platform::detail::RecordErrno(ENOENT);
        return FALSE;
    }
    struct stat info {};
    struct statvfs volume {};
    bool haveStat = ::stat(mount.path.c_str(), &info) == 0;
    bool haveVolume = ::statvfs(mount.path.c_str(), &volume) == 0;
    std::string name = DeviceLabel(mount.device);
    if (name.empty() && mount.path != "/") {
        std::string trimmed = mount.path.substr(0, mount.path.size() - 1);
        name = trimmed.substr(trimmed.rfind('/') + 1);
    }
    CopyTruncated(name, volumeName, volumeNameSize);
    CopyTruncated(mount.fileSystem, fileSystemName, fileSystemNameSize);
    if (serial) {
        uint64_t device = haveStat ? static_cast<uint64_t>(info.st_dev) : 0;
        *serial = static_cast<DWORD>(device ^ (device >> 32));
    }
    if (maxComponentLength)
        *maxComponentLength = haveVolume ? static_cast<DWORD>(volume.f_namemax) : 255;
    if (fileSystemFlags) {
        DWORD flags = FS_CASE_SENSITIVE | FS_CASE_IS_PRESERVED;
        if (haveVolume && (volume.f_flag & ST_RDONLY))
            flags |= FILE_READ_ONLY_VOLUME;
        *fileSystemFlags = flags;
    }
    return TRUE;
}

BOOL GetDiskFreeSpaceEx(LPCSTR path, ULONGLONG* freeToCaller, ULONGLONG* total, ULONGLONG* totalFree)
{
    std::string full = path ? vl::platform::AbsolutePath(path) : vl::platform::AbsolutePath(".");
    struct statvfs volume {};
    if (full.empty() || ::statvfs(full.c_str(), &volume) != 0) {
        vl::platform::detail::RecordErrno(full.empty() ? ENOENT : errno);
        return FALSE;
    }
    ULONGLONG unit = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
    if (freeToCaller)
        *freeToCaller = static_cast<ULONGLONG>(volume.f_bavail) * unit;
    if (total)
        *total = static_cast<ULONGLONG>(volume.f_blocks) * unit;
    if (totalFree)
        *totalFree = static_cast<ULONGLONG>(volume.f_bfree) * unit;
    return TRUE;
}

BOOL GetDiskFreeSpace(LPCSTR path, DWORD* sectorsPerCluster, DWORD* bytesPerSector, DWORD* freeClusters,
                      DWORD* totalClusters)
{
    std::string full = path ? vl::platform::AbsolutePath(path) : vl::platform::AbsolutePath(".");
    struct statvfs volume {};
    if (full.empty() || ::statvfs(full.c_str(), &volume) != 0) {
        vl::platform::detail::RecordErrno(full.empty() ? ENOENT : errno);
        return FALSE;
    }
    uint64_t unit = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
    uint64_t cluster = (unit == 0 || unit > 0x10000000u) ? 4096 : unit;
    uint64_t sector = cluster % 512 == 0 ? 512 : cluster;
    // Callers multiply the three answers in 32 bits: hold the counts so the
    // product stays within that range instead of wrapping.
    uint64_t maxClusters = 0xFFFFFFFFull / cluster;
    uint64_t freeCount = std::min<uint64_t>(static_cast<uint64_t>(volume.f_bavail) * unit / cluster, maxClusters);
    uint64_t totalCount = std::min<uint64_t>(static_cast<uint64_t>(volume.f_blocks) * unit / cluster, maxClusters);
    if (sectorsPerCluster)
        *sectorsPerCluster = static_cast<DWORD>(cluster / sector);
    if (bytesPerSector)
        *bytesPerSector = static_cast<DWORD>(sector);
    if (freeClusters)
        *freeClusters = static_cast<DWORD>(freeCount);
    if (totalClusters)
        *totalClusters = static_cast<DWORD>(totalCount);
    return TRUE;
}
