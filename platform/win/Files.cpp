// DOS-style file handles over POSIX descriptors, file management calls, the
// layer's working folder and temporary file names.
//
// An HFILE is the descriptor itself. Every descriptor is opened close-on-exec
// so that programs we start never inherit our files.
#include "platform/win/Files.h"
#include "platform/win/FilesInternal.h"
#include "platform/win/Folders.h"
#include "platform/win/TwainSourceManager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vl::platform {

int RuntimeErrorFromErrno(int error)
{
    // Linux and the C runtime share the classic numbers up to 34 (9 bad
    // handle, 13 access denied, 28 no space, ...). A file that may not grow
    // further reads as a full disk; the few later numbers are renumbered.
    switch (error) {
    case EFBIG:
    case EDQUOT:
        return 28;
    case EDEADLK:
        return 36;
    case ENAMETOOLONG:
        return 38;
    case ENOLCK:
        return 39;
    case ENOSYS:
        return 40;
    case ENOTEMPTY:
        return 41;
    case EILSEQ:
        return 42;
    default:
        return error;
    }
}

} // namespace vl::platform

namespace vl::platform::detail {

namespace {
thread_local int lastRuntimeError = 0;
} // namespace

void RecordErrno(int error)
{
    lastRuntimeError = RuntimeErrorFromErrno(error);
}

} // namespace vl::platform::detail

using vl::platform::detail::RecordErrno;

int LastRuntimeError() { return vl::platform::detail::lastRuntimeError; }
void SetLastRuntimeError(int number) { vl::platform::detail::lastRuntimeError = number; }

// ---------------------------------------------------------------------------
// Paths and the working folder

namespace {

std::mutex workingFolderMutex;
std::string workingFolder; // absolute, ends with '/'; empty until first used

std::string WorkingFolder()
{
    std::lock_guard lock(workingFolderMutex);
    if (workingFolder.empty()) {
        std::vector<char> buffer(PATH_MAX);
        if (::getcwd(buffer.data(), buffer.size()) != nullptr)
            workingFolder = buffer.data();
        else
            workingFolder = "/";
        if (workingFolder.back() != '/')
            workingFolder += '/';
    }
    return workingFolder;
}

// Removes ".", ".." and repeated slashes without asking the file system.
std::string Normalize(const std::string& path)
{
    bool trailingSlash = path.size() > 1 && path.back() == '/';
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        std::string part = path.substr(pos, next - pos);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        pos = next + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += '/' + part;
    if (result.empty())
        return "/";
    if (trailingSlash)
        result += '/';
    return result;
}

// Copies text into a caller's buffer the way the Win32 string queries do:
// the length without the terminator when it fits, else the size needed.
DWORD CopyOut(const std::string& text, DWORD size, LPSTR buffer)
{
    if (buffer == nullptr || size <= text.size())
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// The DOS error code that OpenFile reports for an errno value.
WORD DosErrorOf(int error, const std::string& path)
{
    switch (error) {
    case ENOENT: {
        size_t slash = path.rfind('/');
        struct stat info {};
        if (slash != std::string::npos && slash > 0 && ::stat(path.substr(0, slash).c_str(), &info) != 0)
            return 3; // path not found
        return 2;     // file not found
    }
    case ENOTDIR:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return 5;
    case EEXIST:
        return 80;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 112;
    case ENAMETOOLONG:
        return 206;
    default:
        return 31; // general failure
    }
}

int AccessFlags(int mode)
{
    switch (mode & 3) {
    case OF_WRITE:
        return O_WRONLY;
    case OF_READWRITE:
        return O_RDWR;
    default:
        return O_RDONLY;
    }
}

// Opens a path for the DOS-style calls; directories are refused as they are
// not files, and so is anything but a regular file opened for reading only
// (opened without waiting, so that a pipe with no writer cannot stop the
// program, and refused at once, as a device such as /dev/zero is). Answers
// the descriptor or -1 with errno set.
int OpenDescriptor(const std::string& path, int flags, mode_t mode)
{
    const bool readOnly = (flags & O_ACCMODE) == O_RDONLY && (flags & O_CREAT) == 0;
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | (readOnly ? O_NONBLOCK : 0), mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (S_ISDIR(info.st_mode) || (readOnly && !S_ISREG(info.st_mode)))) {
        const int error = S_ISDIR(info.st_mode) ? EACCES : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (readOnly)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Reads up to `bytes`, stopping only at the end of the file or on an error.
// Answers the count read, or -1 when an error came before any byte.
int64_t ReadFully(int fd, void* buffer, uint64_t bytes)
{
    uint64_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < bytes) {
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(bytes - done, 1u << 30));
        ssize_t n = ::read(fd, out + done, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RecordErrno(errno);
            return done == 0 ? -1 : static_cast<int64_t>(done);
        }
        if (n == 0)
            break;
        done += static_cast<uint64_t>(n);
    }
    return static_cast<int64_t>(done);
}

// Writes `bytes`; a full disk or a refused write ends it early with the count
// written so far. Answers -1 when nothing could be written.
int64_t WriteFully(int fd, const void* buffer, uint64_t bytes)
{
    uint64_t done = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (done < bytes) {
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(bytes - done, 1u << 30));
        ssize_t n = ::write(fd, in + done, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RecordErrno(errno);
            return done == 0 ? -1 : static_cast<int64_t>(done);
        }
        if (n == 0) {
            RecordErrno(ENOSPC);
            break;
        }
        done += static_cast<uint64_t>(n);
    }
    return static_cast<int64_t>(done);
}

} // namespace

namespace vl::platform {

std::string AbsolutePath(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return {};
    if (path[0] == '/')
        return Normalize(path);
    return Normalize(WorkingFolder() + path);
}

} // namespace vl::platform

using vl::platform::AbsolutePath;

DWORD GetCurrentDirectory(DWORD size, LPSTR buffer)
{
    return CopyOut(WorkingFolder(), size, buffer);
}

BOOL SetCurrentDirectory(LPCSTR path)
{
    std::string folder = AbsolutePath(path);
    if (folder.empty()) {
        RecordErrno(ENOENT);
        return FALSE;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        RecordErrno(errno);
        return FALSE;
    }
    if (!S_ISDIR(info.st_mode)) {
        RecordErrno(ENOTDIR);
        return FALSE;
    }
    if (folder.back() != '/')
        folder += '/';
    std::lock_guard lock(workingFolderMutex);
    workingFolder = folder;
    return TRUE;
}

// ---------------------------------------------------------------------------
// DOS-style handles

HFILE _lopen(LPCSTR path, int mode)
{
    std::string full = AbsolutePath(path);
    if (full.empty() || (mode & 3) == 3) {
        RecordErrno(full.empty() ? ENOENT : EINVAL);
        return HFILE_ERROR;
    }
    int fd = OpenDescriptor(full, AccessFlags(mode), 0);
    if (fd < 0) {
        RecordErrno(errno);
        return HFILE_ERROR;
    }
    return fd;
}

HFILE _lcreat(LPCSTR path, int attribute)
{
    std::string full = AbsolutePath(path);
    if (full.empty()) {
        RecordErrno(ENOENT);
        return HFILE_ERROR;
    }
    // Attribute 1 makes the new file read-only; the handle still writes.
    mode_t mode = (attribute & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    int fd = OpenDescriptor(full, O_RDWR | O_CREAT | O_TRUNC, mode);
    if (fd < 0) {
        RecordErrno(errno);
        return HFILE_ERROR;
    }
    return fd;
}

HFILE _lclose(HFILE file)
{
    if (file < 0) {
        RecordErrno(EBADF);
        return HFILE_ERROR;
    }
    if (::close(file) != 0 && errno != EINTR) {
        RecordErrno(errno);
        return HFILE_ERROR;
    }
    return 0;
}

UINT _lread(HFILE file, LPVOID buffer, UINT bytes)
{
    if (file < 0) {
        RecordErrno(EBADF);
        return static_cast<UINT>(HFILE_ERROR);
    }
    if (bytes != 0 && buffer == nullptr) {
        RecordErrno(EINVAL);
        return static_cast<UINT>(HFILE_ERROR);
    }
    int64_t n = ReadFully(file, buffer, bytes);
    return n < 0 ? static_cast<UINT>(HFILE_ERROR) : static_cast<UINT>(n);
}

UINT _lwrite(HFILE file, LPCSTR buffer, UINT bytes)
{
    if (file < 0) {
        RecordErrno(EBADF);
        return static_cast<UINT>(HFILE_ERROR);
    }
    if (bytes != 0 && buffer == nullptr) {
        RecordErrno(EINVAL);
        return static_cast<UINT>(HFILE_ERROR);
    }
    int64_t n = WriteFully(file, buffer, bytes);
    return n < 0 ? static_cast<UINT>(HFILE_ERROR) : static_cast<UINT>(n);
}

long _hread(HFILE file, LPVOID buffer, long bytes)
{
    if (file < 0) {
        RecordErrno(EBADF);
        return HFILE_ERROR;
    }
    if (bytes < 0 || (bytes != 0 && buffer == nullptr)) {
        RecordErrno(EINVAL);
        return HFILE_ERROR;
    }
    int64_t n = ReadFully(file, buffer, static_cast<uint64_t>(bytes));
    return n < 0 ? HFILE_ERROR : static_cast<long>(n);
}

long _hwrite(HFILE file, LPCSTR buffer, long bytes)
{
    if (file < 0) {
        RecordErrno(EBADF);
        return HFILE_ERROR;
    }
    if (bytes < 0 || (bytes != 0 && buffer == nullptr)) {
        RecordErrno(EINVAL);
        return HFILE_ERROR;
    }
    int64_t n = WriteFully(file, buffer, static_cast<uint64_t>(bytes));
    return n < 0 ? HFILE_ERROR : static_cast<long>(n);
}

int64_t SeekFile64(HFILE file, int64_t offset, int origin)
{
    int whence = origin == FILE_BEGIN ? SEEK_SET : origin == FILE_CURRENT ? SEEK_CUR : origin == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        RecordErrno(EINVAL);
        return -1;
    }
    if (file < 0) {
        RecordErrno(EBADF);
        return -1;
    }
    off_t position = ::lseek(file, static_cast<off_t>(offset), whence);
    if (position < 0) {
        RecordErrno(errno);
        return -1;
    }
    return position;
}

// The 32-bit seek: the new position must lie in 0 .. 4 GB - 1, else the call
// fails and the position stays. Positions from 2 GB on come back as the
// same 32 bits read as a negative LONG.
LONG _llseek(HFILE file, LONG offset, int origin)
{
    if (file < 0) {
        RecordErrno(EBADF);
        return -1;
    }
    int64_t base = 0;
    if (origin == FILE_CURRENT) {
        base = ::lseek(file, 0, SEEK_CUR);
    } else if (origin == FILE_END) {
        struct stat info {};
        base = ::fstat(file, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
    } else if (origin != FILE_BEGIN) {
        RecordErrno(EINVAL);
        return -1;
    }
    if (base < 0) {
        RecordErrno(errno);
        return -1;
    }
    int64_t target = base + offset;
    if (target < 0 || target > 0xFFFFFFFFll) {
        RecordErrno(EINVAL);
        return -1;
    }
    if (SeekFile64(file, target, FILE_BEGIN) < 0)
        return -1;
    return static_cast<LONG>(static_cast<uint32_t>(target));
}

HFILE OpenFile(LPCSTR path, OFSTRUCT* info, UINT style)
{
    OFSTRUCT scratch {};
    if (info == nullptr)
        info = &scratch;
    std::string full = AbsolutePath((style & OF_REOPEN) ? info->szPathName : path);
    info->cBytes = static_cast<BYTE>(std::min<size_t>(sizeof(OFSTRUCT), 255));
    info->fFixedDisk = 1;
    info->nErrCode = 0;
    auto fail = [&](int error) {
        RecordErrno(error);
        info->nErrCode = DosErrorOf(error, full);
        return HFILE_ERROR;
    };
    if (full.empty())
        return fail(ENOENT);
    if (full.size() >= sizeof info->szPathName)
        return fail(ENAMETOOLONG);
    if (!(style & OF_REOPEN))
        std::memcpy(info->szPathName, full.c_str(), full.size() + 1);
    UINT kind = GetDriveType(full.substr(0, full.rfind('/') + 1).c_str());
    info->fFixedDisk = (kind == DRIVE_REMOVABLE || kind == DRIVE_CDROM) ? 0 : 1;

    if (style & OF_PARSE)
        return 0;
    if (style & OF_DELETE) {
        if (::unlink(full.c_str()) != 0)
            return fail(errno);
        return 1;
    }
    if ((style & OF_EXIST) && vl::platform::twain::IsSourceManagerPath(full)) {
        // The built-in scanner source manager has no file of its own.
        if (!vl::platform::twain::SourceManagerPresent())
            return fail(ENOENT);
        return 1;
    }
    if (style & OF_EXIST) {
        struct stat st {};
        if (::stat(full.c_str(), &st) != 0)
            return fail(errno);
        if (S_ISDIR(st.st_mode))
            return fail(EACCES);
        return 1;
    }
    int flags = AccessFlags(static_cast<int>(style));
    if (style & OF_CREATE) {
        if (flags == O_RDONLY)
            flags = O_RDWR;
        flags |= O_CREAT | O_TRUNC;
    }
    int fd = OpenDescriptor(full, flags, 0666);
    if (fd < 0)
        return fail(errno);
    return fd;
}

// ---------------------------------------------------------------------------
// File management

BOOL DeleteFile(LPCSTR path)
{
    std::string full = AbsolutePath(path);
    struct stat info {};
    if (full.empty() || ::lstat(full.c_str(), &info) != 0) {
        RecordErrno(full.empty() ? ENOENT : errno);
        return FALSE;
    }
    if (S_ISDIR(info.st_mode)) {
        RecordErrno(EACCES);
        return FALSE;
    }
    if (::unlink(full.c_str()) != 0) {
        RecordErrno(errno);
        return FALSE;
    }
    return TRUE;
}

namespace {

// Copies one open file to another, keeping the source's permission bits and
// times. Answers false with the error recorded.
bool CopyContents(int in, int out, const struct stat& source)
{
    std::vector<char> buffer(1 << 18);
    for (;;) {
        int64_t n = ReadFully(in, buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (WriteFully(out, buffer.data(), static_cast<uint64_t>(n)) != n) {
            if (LastRuntimeError() == 0)
                RecordErrno(ENOSPC);
            return false;
        }
        if (static_cast<size_t>(n) < buffer.size())
            break;
    }
    ::fchmod(out, source.st_mode & 07777);
    struct timespec times[2] = {source.st_atim, source.st_mtim};
    ::futimens(out, times);
    return true;
}

bool CopyRegularFile(const std::string& from, const std::string& to, bool failIfExists)
{
    int in = OpenDescriptor(from, O_RDONLY, 0);
    if (in < 0) {
        RecordErrno(errno);
        return false;
    }
    struct stat source {};
    ::fstat(in, &source);
    // Copying a file onto itself would truncate the only copy.
    struct stat target {};
    if (::stat(to.c_str(), &target) == 0 && target.st_dev == source.st_dev && target.st_ino == source.st_ino) {
        ::close(in);
        RecordErrno(failIfExists ? EEXIST : EBUSY);
        return false;
    }
    int flags = O_WRONLY | O_CREAT | (failIfExists ? O_EXCL : O_TRUNC);
    int out = OpenDescriptor(to, flags, 0600);
    if (out < 0) {
        RecordErrno(errno);
        ::close(in);
        return false;
    }
    SetLastRuntimeError(0);
    bool ok = CopyContents(in, out, source);
    ::close(in);
    if (::close(out) != 0 && ok) {
        RecordErrno(errno);
        ok = false;
    }
    if (!ok)
        ::unlink(to.c_str()); // no half-copied file is left behind
    return ok;
}

} // namespace

BOOL CopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists)
{
    std::string source = AbsolutePath(from);
    std::string target = AbsolutePath(to);
    if (source.empty() || target.empty()) {
        RecordErrno(ENOENT);
        return FALSE;
    }
    return CopyRegularFile(source, target, failIfExists != FALSE) ? TRUE : FALSE;
}

// Renames a file or folder; an existing target is never replaced. A file moved
// to another file system is copied and the original deleted.
BOOL MoveFile(LPCSTR from, LPCSTR to)
{
    std::string source = AbsolutePath(from);
    std::string target = AbsolutePath(to);
    if (source.empty() || target.empty()) {
        RecordErrno(ENOENT);
        return FALSE;
    }
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return TRUE;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // The file system cannot refuse to replace by itself.
        struct stat info {};
        if (::lstat(target.c_str(), &info) == 0) {
            RecordErrno(EEXIST);
            return FALSE;
        }
        if (::rename(source.c_str(), target.c_str()) == 0)
            return TRUE;
        error = errno;
    }
    if (error == EXDEV) {
        struct stat info {};
        if (::stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            RecordErrno(EXDEV);
            return FALSE;
        }
        if (!CopyRegularFile(source, target, true))
            return FALSE;
        if (::unlink(source.c_str()) != 0) {
            RecordErrno(errno);
            ::unlink(target.c_str());
            return FALSE;
        }
        return TRUE;
    }
    RecordErrno(error);
    return FALSE;
}

BOOL CreateDirectory(LPCSTR path, void* /*security*/)
{
    std::string full = AbsolutePath(path);
    if (full.empty() || ::mkdir(full.c_str(), 0777) != 0) {
        RecordErrno(full.empty() ? ENOENT : errno);
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectory(LPCSTR path)
{
    std::string full = AbsolutePath(path);
    if (full.empty() || ::rmdir(full.c_str()) != 0) {
        RecordErrno(full.empty() ? ENOENT : errno);
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Temporary files

DWORD GetTempPath(DWORD size, LPSTR buffer)
{
    return CopyOut(vl::platform::TempFolder(), size, buffer);
}

UINT GetTempFileName(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR buffer)
{
    if (folder == nullptr || buffer == nullptr) {
        RecordErrno(EINVAL);
        return 0;
    }
    std::string base = folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    std::string start;
    for (size_t i = 0; prefix != nullptr && prefix[i] != '\0' && i < 3; ++i) {
        char c = prefix[i];
        start += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    auto nameFor = [&](UINT number) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%x", number & 0xFFFFu);
        return base + start + hex + ".tmp";
    };
    auto give = [&](const std::string& name) {
        std::memcpy(buffer, name.c_str(), name.size() + 1);
    };
    if (nameFor(0xFFFF).size() >= MAX_PATH) {
        RecordErrno(ENAMETOOLONG);
        return 0;
    }
    if (unique != 0) {
        // A caller-chosen number only makes the name; no file is created.
        give(nameFor(unique));
        return unique;
    }
    // Start somewhere that differs between calls and processes, then take the
    // first number whose file does not exist yet, creating it atomically.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    static std::atomic<unsigned> calls {0};
    UINT first = static_cast<UINT>((now.tv_nsec / 1000) ^ (static_cast<unsigned>(::getpid()) << 4) ^ (calls++ * 7919u)) & 0xFFFFu;
    for (UINT step = 0; step < 0x10000; ++step) {
        UINT number = (first + step) & 0xFFFFu;
        if (number == 0)
            continue;
        std::string name = nameFor(number);
        std::string full = AbsolutePath(name.c_str());
        int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            give(name);
            return number;
        }
        if (errno != EEXIST) {
            RecordErrno(errno);
            return 0;
        }
    }
    RecordErrno(EEXIST);
    return 0;
}
