/*
 * Turns the system's mount table into numbered drive entries, free-space figures and a walk over
 * the drives, and separately checks 8.3 file names. Lookups by index go through MountFor, which
 * asks for the table again each time and keeps nothing, so an index has meaning only while the
 * mounts stay as they are. MakeDriveEntry builds the entries for both the walk and the single
 * lookups. A walk starts with BeginDriveEnumeration and goes on with NextDriveEntry, its position
 * held in the caller's state.
 */
#include "services/Drives.h"

#include "platform/win/Drives.h"
#include "platform/win/Files.h"

#include <cstring>
#include <vector>

namespace {

std::vector<vl::platform::MountPoint> Drives()
{
    return vl::platform::EnumerateMountPoints();
}

// Writes *out only on success; a negative index, one above 25 or one past the end of the table
// leaves it untouched.
bool MountFor(int16_t index, vl::platform::MountPoint* out)
{
    if (index < 0 || index > kLastDriveIndex)
        return false;
    const std::vector<vl::platform::MountPoint> drives = Drives();
    if (static_cast<size_t>(index) >= drives.size())
        return false;
    *out = drives[static_cast<size_t>(index)];
    return true;
}

// The drive's own name: its mount point without the closing '/', so the
// root stays "/".
std::string DriveName(const std::string& root)
{
    if (root.size() > 1 && root.back() == '/')
        return root.substr(0, root.size() - 1);
    return root;
}

// The number of UTF-8 characters: every byte but the continuation bytes.
size_t CharacterCount(const std::string& text)
{
    size_t count = 0;
    for (const char c : text) {
        // The two top bits of a continuation byte are 10. "é" is C3 A9: C3 masks to C0 and counts,
        // A9 masks to 80 and does not, giving one character.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace

DriveEntry::DriveEntry(const char* name, uint32_t typeCode, int16_t driveIndex)
    : name_(name), typeCode_(typeCode), driveIndex_(driveIndex)
{
}

DriveEntry::~DriveEntry() = default;

uint32_t GetDriveTypeByIndex(int16_t index)
{
    // Tested before MountFor, which answers false for every bad index and would hide the
    // difference; a negative index still ends as DRIVE_NO_ROOT_DIR.
    if (index > kLastDriveIndex)
        return 0xFFFF;
    vl::platform::MountPoint mount;
    if (!MountFor(index, &mount))
        return DRIVE_NO_ROOT_DIR;
    return mount.kind;
}

int MakeDriveEntry(int16_t index, DriveEntry** out)
{
    vl::platform::MountPoint mount;
    // Kinds below DRIVE_REMOVABLE are an unknown type or a missing root, so they get no entry and
    // *out stays unchanged.
    if (!MountFor(index, &mount) || mount.kind < DRIVE_REMOVABLE)
        return 0;
    const uint32_t type = mount.kind == DRIVE_RAMDISK ? kDriveRamDisk : mount.kind;

    std::string name = DriveName(mount.path) + "  ";
    if (type == kDriveFixed || type == kDriveRamDisk) {
        char label[MAX_PATH] = {};
        // A failed query leaves the name with just its two blanks; the entry is still made.
        if (GetVolumeInformation(mount.path.c_str(), label, sizeof(label), nullptr, nullptr, nullptr, nullptr, 0))
            name += label;
    } else if (type == kDriveRemote) {
        name += LowerAscii(mount.device);
    }
    auto* entry = new DriveEntry(name.c_str(), type, index);
    // The constructor takes no root, so it is filled in here through the friend access.
    entry->root_ = mount.path;
    *out = entry;
    return 1;
}

int BeginDriveEnumeration(DriveEnumeration* state)
{
    if (state == nullptr)
        return 0;
    state->nextIndex = 0;
    return NextDriveEntry(state);
}

int NextDriveEntry(DriveEnumeration* state)
{
    // Cleared without deleting, so the caller must have taken over the previous entry before this
    // call.
    state->current = nullptr;
    for (int16_t index = state->nextIndex; index <= kLastDriveIndex; ++index) {
        DriveEntry* entry = nullptr;
        if (MakeDriveEntry(index, &entry)) {
            state->current = entry;
            // Stored past the entry found, so drives without an entry are skipped once. If index 0
            // does not qualify and 1 does, the first call returns drive 1 and leaves 2 here.
            state->nextIndex = static_cast<int16_t>(index + 1);
            return 1;
        }
    }
    // With 26 stored, further calls skip the loop and return 0 again.
    state->nextIndex = kLastDriveIndex + 1;
    return 0;
}

DriveEntry* GetDriveEntryByIndex(int16_t index)
{
    DriveEntry* entry = nullptr;
    return MakeDriveEntry(index, &entry) ? entry : nullptr;
}

int16_t GetCurrentDriveIndex()
{
    char folder[4096] = {};
    const DWORD length = GetCurrentDirectory(sizeof(folder), folder);
    // GetCurrentDirectory returns 0 on failure and the needed size when the buffer is too small,
    // so neither result leaves a usable path.
    if (length == 0 || length >= sizeof(folder))
        return -1;
    vl::platform::MountPoint holder;
    if (!vl::platform::FindMountPoint(folder, &holder))
        return -1;
    const std::vector<vl::platform::MountPoint> drives = Drives();
    // The index is found by comparing mount paths; a holder beyond index 25 gives -1, since the
    // other functions would refuse it.
    for (size_t i = 0; i < drives.size() && i <= static_cast<size_t>(kLastDriveIndex); ++i) {
        if (drives[i].path == holder.path)
            return static_cast<int16_t>(i);
    }
    return -1;
}

DriveEntry* GetCurrentDriveEntry()
{
    const int16_t index = GetCurrentDriveIndex();
    return index < 0 ? nullptr : GetDriveEntryByIndex(index);
}

std::string GetDriveRootFolder(int16_t index)
{
    vl::platform::MountPoint mount;
    return MountFor(index, &mount) ? mount.path : std::string();
}

uint64_t GetDriveFreeBytes(int16_t driveNumber)
{
    // Drive 3 becomes index 2. A negative index, also the -1 of an unknown current drive, yields
    // an empty root and so 0 bytes.
    const int16_t index = driveNumber == 0 ? GetCurrentDriveIndex() : static_cast<int16_t>(driveNumber - 1);
    const std::string root = GetDriveRootFolder(index);
    if (root.empty())
        return 0;
    // Asked in 64 bits: a product of 32-bit cluster counts would wrap above 4 GB.
    ULONGLONG freeToCaller = 0;
    if (!GetDiskFreeSpaceEx(root.c_str(), &freeToCaller, nullptr, nullptr))
        return 0;
    return freeToCaller;
}

int IsValidDosFileName(const char* name, int wildcards)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    std::string upper = name;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    static const char kInvalid[] = "\"' []; :/\\,<>+=";
    for (char c : upper) {
        // strchr also matches the zero that ends the list, hence the second test.
        if (std::strchr(kInvalid, c) != nullptr && c != '\0')
            return 0;
        if (!wildcards && (c == '*' || c == '?'))
            return 0;
    }
    // Lengths are counted in characters: names are UTF-8 here, and a letter
    // outside ASCII takes several bytes where the old code page took one.
    const size_t dot = upper.find('.');
    if (dot == std::string::npos)
        return CharacterCount(upper) <= 8 ? 1 : 0;
    if (CharacterCount(upper.substr(0, dot)) >= 9)
        return 0;
    const std::string extension = upper.substr(dot + 1);
    // Searching from the first dot means a second one lands in the extension: "A.B.C" leaves
    // "B.C", which has three characters but is refused for its dot. "NAME." passes with an empty
    // extension.
    return CharacterCount(extension) <= 3 && extension.find('.') == std::string::npos ? 1 : 0;
}
