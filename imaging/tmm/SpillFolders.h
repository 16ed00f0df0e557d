// The spill configuration that start-up hands over: up to four spill
// folders, each on a drive of its own (a drive here is a file system, told
// apart by its device number), the memory sizes, and per drive the KB each
// spill file is to hold from the start and the KB to leave free. This layer
// makes, closes and deletes the spill files and tells how much space each
// spill drive still offers beyond its reserve.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"

// Stores the spill folders (folder i of the tiled memory is folder text i),
// the spill file name, the memory sizes in KB, and the usable capacity and
// reserve of each drive in KB.
void SetSpillConfiguration(const std::string* folders, int folderCount, const std::string& fileName,
                           uint32_t minimumMemoryKB, uint32_t maximumMemoryKB, const uint32_t capacityKB[4],
                           const uint32_t reserveKB[4]);
// Stores the drive of each spill folder and how many are in use (0 .. 4).
void SetSpillDrives(const uint64_t drives[4], int16_t count);
int16_t GetSpillDriveCount();
uint64_t GetSpillDrive(int index);

// Creates spill file `index` in its folder (CreateSpillFile): its handle, or
// HFILE_ERROR. The path is kept in the path slot of that index.
HFILE OpenSpillFile(int index);
// Makes a new spill file at `path`, readable and writable by this user
// alone. A spill folder may be shared with other users, so the file is never
// opened through a symbolic link nor over a file someone else left there; a
// stale spill file of this user's (a regular file it owns) is removed first.
// Its handle, or HFILE_ERROR.
//
// Another copy of the program may also spill to the same folder under the
// same name (two copies with one settings home), so a spill file is locked
// exclusively while in use, until it is closed: a file another copy holds
// is neither removed nor emptied (the call fails), and deleting leaves such
// a file alone.
HFILE CreateSpillFile(const std::string& path);
void DeleteUnheldSpillFile(const std::string& path);
// Makes the spill file at least `length` bytes long and has the file
// system allocate all of it (a file grown by seeking and writing its last
// byte is sparse here and takes no space). Bytes already written are kept.
// False when the space cannot be had.
bool TakeSpillFileSpace(HFILE file, int64_t length);
// 0, or -1 when the close failed.
int CloseSpillFile(HFILE file);
void DeleteSpillFile(int index);
// The path of spill file `index` as OpenSpillFile built it (empty before).
const std::string& GetSpillFilePath(int index);

// KB free on spill drive `index` beyond its reserve: 0 when the index is not
// below the drive count, the drive cannot be asked, or the reserve is not
// smaller. Computed in 64 bits; a value beyond 32 bits is held at the top.
uint32_t GetSpillDriveFreeKB(int index);
uint32_t GetTotalSpillFreeKB();
// Bytes free on spill drive `index`, reserve included; 0 when the index is
// not below the drive count or the drive cannot be asked.
uint64_t GetSpillDriveFreeBytes(int index);

// The spill file name of a folder: the folder, one separator when it does
// not end with one, and the name.
std::string MakeSpillFilePath(const std::string& folder, const std::string& fileName);
// The drive (device number of the file system) that holds an existing
// folder; false when the folder cannot be asked.
bool GetSpillFolderDrive(const std::string& folder, uint64_t* drive);
// Whether both folders exist and lie on different file systems.
bool IsOtherSpillDrive(const std::string& folder, const std::string& otherFolder);
// KB free beyond `reserveKB` on the file system that holds `folder`.
uint32_t SpillFolderFreeKB(const std::string& folder, uint32_t reserveKB);

// The settings that start the tiled memory on this configuration, with the
// spill files of the configured drives.
TiledMemorySettings MakeTiledMemorySettings();
TmmSpillFiles* GetConfiguredSpillFiles();

// Test hook: answers the free bytes of the file system that holds a path
// (false when it cannot be asked) in place of the platform; null restores it.
using SpillFreeSpaceQuery = bool (*)(const char* path, uint64_t* freeBytes);
void SetSpillFreeSpaceQuery(SpillFreeSpaceQuery query);
