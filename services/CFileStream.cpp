#include "services/CFileStream.h"

#include "platform/win/Files.h"
#include "platform/win/System.h"

namespace {

// Creation times are taken on Windows 95 only (platform 1).
bool OnWindows95()
{
    OSVERSIONINFO version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionEx(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

// Seconds since 1 January 1970 of a file time. A file written before 1970
// gets the seconds before it, counted down from 0 and rounded towards the
// past, so that its date is shown as it is; stores that keep times in 32
// bits clamp them themselves.
time_t FileTimeToSeconds(const FILETIME& time)
{
    constexpr int64_t kTicksPerSecond = 10000000;
    constexpr int64_t kEpochTicks = 116444736000000000; // 1601 to 1970
    const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // A file time's ticks never reach the sign bit (the year 30828).
    const int64_t since = static_cast<int64_t>(ticks & 0x7FFFFFFFFFFFFFFFull) - kEpochTicks;
    int64_t seconds = since / kTicksPerSecond;
    if (since % kTicksPerSecond < 0)
        --seconds;
    return static_cast<time_t>(seconds);
}

// A time counts as set when its local DOS date or time is not zero.
bool IsTimeSet(const FILETIME& time)
{
    FILETIME local{};
    WORD date = 0;
    WORD clock = 0;
    if (!FileTimeToLocalFileTime(&time, &local))
        return false;
    FileTimeToDosDateTime(&local, &date, &clock);
    return date != 0 || clock != 0;
}

struct FileTimes {
    FILETIME creation{};
    FILETIME access{};
    FILETIME write{};
};

bool LookUpTimes(const std::string& name, FileTimes& times)
{
    return !name.empty() && GetFileTimes(name.c_str(), &times.creation, &times.access, &times.write);
}

} // namespace

CFileStream::CFileStream() = default;

CFileStream::~CFileStream() = default;

void CFileStream::SetPath(const FilePath& path)
{
    SetPathObject(path);
    name_ = GetPathText();
}

BOOL CFileStream::Open(UINT mode)
{
    CFileException error;
    BOOL opened = CFile::Open(name_.c_str(), mode, &error);
    if (opened)
        streamHandle_ = m_hFile;
    StoreLastError(opened ? 0 : -1);
    return opened;
}

void CFileStream::Close()
{
    try {
        CFile::Close();
        StoreLastError(0);
    } catch (const CFileException&) {
        StoreLastError(-1);
    }
}

LONG CFileStream::SeekToStart()
{
    try {
        CFile::Seek(0, CFile::begin);
        StoreLastError(0);
        return 0;
    } catch (const CFileException&) {
        StoreLastError(-1);
        return -1;
    }
}

LONG CFileStream::SeekToEnd()
{
    try {
        ULONGLONG position = CFile::Seek(0, CFile::end);
        StoreLastError(0);
        return static_cast<LONG>(static_cast<DWORD>(position));
    } catch (const CFileException&) {
        StoreLastError(-1);
        return -1;
    }
}

LONG CFileStream::Seek(LONG offset)
{
    try {
        ULONGLONG position = CFile::Seek(offset, CFile::begin);
        StoreLastError(0);
        return static_cast<LONG>(static_cast<DWORD>(position));
    } catch (const CFileException&) {
        StoreLastError(-1);
        return -1;
    }
}

LONG CFileStream::GetEndPosition()
{
    // The kept descriptor may already belong to another file once this one
    // is closed, so it is used only while the file is open.
    if (m_hFile == CFile::hFileNull)
        return -1;
    return FileStream::GetEndPosition();
}

UINT CFileStream::Read(void* buffer, UINT count)
{
    try {
        UINT done = CFile::Read(buffer, count);
        StoreLastError(0);
        return done;
    } catch (const CFileException&) {
        StoreLastError(-1);
        return 0;
    }
}

UINT CFileStream::Write(const void* buffer, UINT count)
{
    try {
        CFile::Write(buffer, count);
        StoreLastError(0);
        return count;
    } catch (const CFileException&) {
        StoreLastError(-1);
        return 0;
    }
}

void CFileStream::RemoveFile()
{
    if (m_hFile != CFile::hFileNull) {
        Close();
        if (PeekLastError() != 0)
            return; // the file stays; the failed close is what the caller reads
    }
    try {
        CFile::Remove(name_.c_str());
        StoreLastError(0);
    } catch (const CFileException&) {
        StoreLastError(-1);
    }
}

void CFileStream::RenameFile(const FilePath& newName)
{
    if (m_hFile != CFile::hFileNull) {
        Close();
        if (PeekLastError() != 0)
            return;
    }
    try {
        const char* target = newName.GetPath();
        CFile::Rename(name_.c_str(), target ? target : "");
        StoreLastError(0);
    } catch (const CFileException&) {
        StoreLastError(-1);
    }
}

BOOL CFileStream::Exists()
{
    CFileStatus status;
    return CFile::GetStatus(name_.c_str(), status) ? 1 : 0;
}

DWORD CFileStream::GetExtensionCode()
{
    // From the last character back to the second; folders are not looked at.
    for (size_t i = name_.size(); i-- > 1;) {
        if (name_[i] != '.')
            continue;
        DWORD code = 0;
        for (size_t k = 0; k < 4 && i + k < name_.size(); ++k)
            code |= static_cast<DWORD>(static_cast<unsigned char>(name_[i + k])) << (8 * k);
        return code;
    }
    return 0;
}

DWORD CFileStream::GetSize()
{
    CFileStatus status;
    if (!CFile::GetStatus(name_.c_str(), status)) {
        StoreLastError(-1);
        return 0;
    }
    StoreLastError(0);
    return status.m_size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(status.m_size);
}

time_t CFileStream::GetModifiedTime()
{
    FileTimes times;
    if (!LookUpTimes(name_, times)) {
        StoreLastError(-1);
        return 0;
    }
    StoreLastError(0);
    return FileTimeToSeconds(times.write);
}

time_t CFileStream::GetCreationTime()
{
    FileTimes times;
    if (!LookUpTimes(name_, times))
        return 0;
    if (OnWindows95() && IsTimeSet(times.creation))
        return FileTimeToSeconds(times.creation);
    return FileTimeToSeconds(times.write);
}

time_t CFileStream::GetAccessTime()
{
    FileTimes times;
    if (!LookUpTimes(name_, times))
        return 0;
    return FileTimeToSeconds(IsTimeSet(times.access) ? times.access : times.write);
}

HFILE CFileStream::GetHandle()
{
    return streamHandle_;
}
