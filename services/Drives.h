// The machine's drives for the drive lists of the catalog dialogs, their
// free space, and the 8.3 file-name check. Drives here are the mount points
// of the system, in the order of its mount table: drive index 0 is the first
// mount point, up to index 25.
#pragma once

#include "services/DynString.h"

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <string>

// Type codes of a drive entry.
constexpr uint32_t kDriveRemovable = 2;
constexpr uint32_t kDriveFixed = 3;
constexpr uint32_t kDriveRemote = 4;
constexpr uint32_t kDriveCdRom = 5;
constexpr uint32_t kDriveRamDisk = 7; // the system's type 6 is stored as 7

constexpr int16_t kLastDriveIndex = 25;

class DriveEntry {
public:
    DriveEntry() = default;
    DriveEntry(const char* name, uint32_t typeCode, int16_t driveIndex);
    ~DriveEntry();
    DriveEntry(const DriveEntry&) = delete;
    DriveEntry& operator=(const DriveEntry&) = delete;

    // The drive's name, two blanks and, for fixed disks and RAM disks, the
    // volume label or, for remote drives, the lower-cased connection name.
    const DynString& GetName() const { return name_; }
    uint32_t GetTypeCode() const { return typeCode_; }
    int16_t GetDriveIndex() const { return driveIndex_; }
    // The folder the drive is mounted on, ending with '/'.
    const std::string& GetRootFolder() const { return root_; }

private:
    friend int MakeDriveEntry(int16_t index, DriveEntry** out);

    DynString name_;
    uint32_t typeCode_ = 0;
    int16_t driveIndex_ = -1;
    std::string root_;
};

// The caller's state of a walk over the drives. The caller deletes every
// entry it receives.
struct DriveEnumeration {
    int16_t nextIndex = 0;
    DriveEntry* current = nullptr;
};

int BeginDriveEnumeration(DriveEnumeration* state);
int NextDriveEntry(DriveEnumeration* state);
// 1 and a new entry for a drive of type 2 or above, else 0.
int MakeDriveEntry(int16_t index, DriveEntry** out);
// The drive type of the index-th drive; 1 (no root) when there is no such
// drive, 0xFFFF for an index above 25.
uint32_t GetDriveTypeByIndex(int16_t index);
// New entries, or null when the drive does not qualify.
DriveEntry* GetDriveEntryByIndex(int16_t index);
DriveEntry* GetCurrentDriveEntry();
// The drive that holds the layer's working folder; -1 when none does.
int16_t GetCurrentDriveIndex();
// The mount point of the index-th drive, ending with '/'; empty when none.
std::string GetDriveRootFolder(int16_t index);

// Free bytes of a drive (1 = the first drive, 0 = the current drive) for
// the caller, in 64 bits; 0 when the drive cannot be asked.
uint64_t GetDriveFreeBytes(int16_t driveNumber);

// 1 when the name is a valid 8.3 file name (upper case after conversion),
// with * and ? allowed only when `wildcards` is set; 0 when invalid or empty.
// The 8 and 3 are characters, not bytes of the UTF-8 text.
int IsValidDosFileName(const char* name, int wildcards);
