// DOS-style file handles over POSIX descriptors, find-first/next over
// folders, file times, temporary names and free space. Paths are native
// UTF-8 POSIX paths; the working folder of the process is never changed.
#pragma once

#include "platform/win/WinTypes.h"

#include <string>

// _lopen / OpenFile access and sharing modes.
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040
#define OF_PARSE 0x0100
#define OF_DELETE 0x0200
#define OF_VERIFY 0x0400
#define OF_CANCEL 0x0800
#define OF_CREATE 0x1000
#define OF_PROMPT 0x2000
#define OF_EXIST 0x4000
#define OF_REOPEN 0x8000

#define OFS_MAXPATHNAME 128
struct OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1;
    WORD Reserved2;
    char szPathName[MAX_PATH]; // wider than the classic 128 so POSIX paths fit
};

// _llseek origins.
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

HFILE _lopen(LPCSTR path, int mode);
HFILE _lcreat(LPCSTR path, int attribute);
HFILE _lclose(HFILE file);
UINT _lread(HFILE file, LPVOID buffer, UINT bytes);   // HFILE_ERROR (as UINT) on failure
UINT _lwrite(HFILE file, LPCSTR buffer, UINT bytes);  // a short count when the disk is full
long _hread(HFILE file, LPVOID buffer, long bytes);
long _hwrite(HFILE file, LPCSTR buffer, long bytes);
LONG _llseek(HFILE file, LONG offset, int origin);    // -1 on failure
int64_t SeekFile64(HFILE file, int64_t offset, int origin);
HFILE OpenFile(LPCSTR path, OFSTRUCT* info, UINT style);

// The C runtime's last error number as the callers test it (28 no space, 9 bad handle).
// The file calls of this layer set it when they fail; a file that may grow no
// further (size limit, quota) counts as a full disk (28).
int LastRuntimeError();
void SetLastRuntimeError(int number);

// File attributes.
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFF

struct WIN32_FIND_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};

// Pattern: a folder path followed by a name pattern with * and ?, matched
// case-insensitively ("*.*" matches every name, also names without a dot).
HANDLE FindFirstFile(LPCSTR pattern, WIN32_FIND_DATA* data);
BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA* data);
BOOL FindClose(HANDLE find);

DWORD GetFileAttributes(LPCSTR path);
BOOL GetFileTimes(LPCSTR path, FILETIME* creation, FILETIME* access, FILETIME* write);
BOOL SetFileTimes(LPCSTR path, const FILETIME* access, const FILETIME* write);
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);
BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* system);
BOOL SystemTimeToFileTime(const SYSTEMTIME* system, FILETIME* time);
BOOL FileTimeToDosDateTime(const FILETIME* time, WORD* dosDate, WORD* dosTime);
BOOL DosDateTimeToFileTime(WORD dosDate, WORD dosTime, FILETIME* time);
void GetSystemTime(SYSTEMTIME* time);
void GetLocalTime(SYSTEMTIME* time);

BOOL DeleteFile(LPCSTR path);
BOOL MoveFile(LPCSTR from, LPCSTR to);
BOOL CopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists);
BOOL CreateDirectory(LPCSTR path, void* security);
BOOL RemoveDirectory(LPCSTR path);

// The working folder is state of the layer; the process's own folder is
// never changed. Answers the length copied, with a trailing '/'.
DWORD GetCurrentDirectory(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectory(LPCSTR path);

// The temporary folder with a trailing '/'.
DWORD GetTempPath(DWORD size, LPSTR buffer);
// Creates a new empty file named <folder>/<prefix up to 3 chars><hex>.tmp
// (lower case) and answers its unique number, 0 on failure.
UINT GetTempFileName(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR buffer);

// Free space of the file system that holds `path`, in bytes (64-bit).
BOOL GetDiskFreeSpaceEx(LPCSTR path, ULONGLONG* freeToCaller, ULONGLONG* total, ULONGLONG* totalFree);
// The 32-bit form: the cluster counts are held so that clusters x sectors x
// bytes per sector stays within 32 bits (a larger disk reads as 4 GB less
// one cluster), so callers that multiply in 32 bits never wrap.
BOOL GetDiskFreeSpace(LPCSTR path, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                      DWORD* freeClusters, DWORD* totalClusters);

// Mount points standing in for drives.
#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6
// GetDriveType and GetVolumeInformation take a mount point or any existing
// path on it (the mount that holds it answers); a missing path has no root.
UINT GetDriveType(LPCSTR root);

// GetVolumeInformation file-system flags. Names longer than their buffers are
// cut to fit, with the terminator.
#define FS_CASE_SENSITIVE 0x00000001
#define FS_CASE_IS_PRESERVED 0x00000002
#define FILE_READ_ONLY_VOLUME 0x00080000
BOOL GetVolumeInformation(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, DWORD* serial,
                          DWORD* maxComponentLength, DWORD* fileSystemFlags, LPSTR fileSystemName,
                          DWORD fileSystemNameSize);

namespace vl::platform {

// The absolute, lexically normalised form of a path; a relative path is taken
// against the layer's working folder. Empty for a null or empty path.
std::string AbsolutePath(const char* path);

// The C runtime's number for an errno value (ENOSPC, EFBIG and EDQUOT all
// give 28, EBADF 9, ENOTEMPTY 41, ...), for SetLastRuntimeError.
int RuntimeErrorFromErrno(int error);

// Tests fix the local time that GetLocalTime answers, so that names made
// from the date are known; null follows the system clock again.
void FixLocalTime(const SYSTEMTIME* time);

// Whether a name matches a DOS name pattern as the find calls match it: '*'
// any run of characters, '?' any one, ASCII letters without regard to case,
// and a pattern ending in ".*" also takes names without that dot.
bool NameMatchesPattern(const char* pattern, const char* name);

} // namespace vl::platform
