// Mount points standing in for the drives of the original system. The mount
// table is /proc/self/mounts; a test points the layer at a table of its own.
#pragma once

#include "platform/win/Files.h"

#include <string>
#include <vector>

namespace vl::platform {

struct MountPoint {
    std::string path;     // the mount point, ending with '/'
    std::string device;   // the mounted device or source ("/dev/sda1", "server:/share")
    std::string fileSystem; // "ext4", "iso9660", "nfs", ...
    UINT kind = DRIVE_UNKNOWN; // DRIVE_FIXED, DRIVE_REMOVABLE, DRIVE_CDROM, DRIVE_REMOTE, DRIVE_RAMDISK
};

// Reads the mount table from this file from now on; an empty path goes back
// to the table named by $VELLUNA_MOUNT_TABLE when set, else
// to /proc/self/mounts.
void SetMountTableFile(const std::string& path);

// The drives: every mount of a file system that holds files, in the order of
// the table (a point mounted over keeps its place and takes the newer mount).
// Kernel file systems (proc, sysfs, cgroup, devpts, ...), anything mounted
// under /proc, /sys or /dev, the images of snap packages and files bound
// over files are left out.
std::vector<MountPoint> EnumerateMountPoints();

// The kind of drive a mount of this file system at this point is.
UINT ClassifyMount(const std::string& mountPath, const std::string& fileSystem);

// The drive that holds an existing path (the mount point with the longest
// matching prefix); false when the path does not exist or no drive holds it.
bool FindMountPoint(const std::string& path, MountPoint* out);

} // namespace vl::platform
