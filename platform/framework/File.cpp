/*
 * Wraps a POSIX descriptor in the framework's file class and turns system error numbers into its
 * exceptions. Names are made absolute before they reach the system. Failures are also recorded as
 * the layer's last runtime error: Open then answers FALSE, while the other operations mostly throw
 * through ThrowErrno. The descriptor is either valid or hFileNull; Close, Abort and the destructor
 * reset it, so closing twice does no harm.
 */
#include "platform/framework/File.h"

#include "platform/win/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names are resolved like every other file call of the layer: a relative
// name is taken against the layer's working folder.
std::string FullName(const char* name)
{
    return vl::platform::AbsolutePath(name);
}

// The C runtime's last error number follows every failure, so that a failed
// write can be told apart as a full disk or a bad handle.
void RecordFailure(int number)
{
    SetLastRuntimeError(vl::platform::RuntimeErrorFromErrno(number));
}

// The number comes by value, so calls made while recording it cannot change what is thrown, even
// if they change errno.
[[noreturn]] void ThrowErrno(int number, const std::string& name)
{
    RecordFailure(number);
    CFileException::ThrowOsError(number, name.c_str());
}

void CopyName(char* target, size_t size, const std::string& name)
{
    // The size includes the closing zero and must be at least 1, or size - 1 would wrap round.
    // With size 4, "abcdef" becomes "abc" and a zero at index 3.
    size_t length = name.size() < size - 1 ? name.size() : size - 1;
    std::memcpy(target, name.data(), length);
    target[length] = 0;
}

} // namespace

CFileException::CFileException(int cause, LONG osError, const char* fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName ? fileName : "")
{
}

int CFileException::OsErrorToException(LONG osError)
{
    // Many numbers share one cause: ENOSPC, EDQUOT and EFBIG all become diskFull. Callers that
    // need the exact reason find the number in m_lOsError. Zero is no error, and an unlisted
    // number becomes genericException.
    switch (osError) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    case ESPIPE:
    case EOVERFLOW:
        return badSeek;
    case EIO:
        return hardIO;
    case EBUSY:
        return sharingViolation;
    default:
        return genericException;
    }
}

void CFileException::ThrowOsError(LONG osError, const char* fileName)
{
    throw CFileException(OsErrorToException(osError), osError, fileName);
}

void CFileException::Throw(int cause, LONG osError, const char* fileName)
{
    // For callers that know the cause better than the table does, as Seek does with badSeek.
    throw CFileException(cause, osError, fileName);
}

CFile::CFile() = default;

CFile::CFile(HFILE file) : m_hFile(file)
{
}

CFile::~CFile()
{
    if (m_hFile != hFileNull)
        ::close(m_hFile);
    m_hFile = hFileNull;
}

BOOL CFile::Open(const char* fileName, UINT openFlags, CFileException* error)
{
    // Abort, so that trouble closing the earlier file cannot throw out of Open.
    if (m_hFile != hFileNull)
        Abort();
    // Success leaves the record at none, even if the caller used it for an earlier failure.
    if (error)
        *error = CFileException(CFileException::none, 0, fileName);

    // Every failing return goes through here, which keeps the runtime error and the caller's
    // record in step. The record carries the name as the caller gave it, not the absolute one.
    auto fail = [&](int number) {
        RecordFailure(number);
        if (error)
            *error = CFileException(CFileException::OsErrorToException(number), number, fileName);
        return FALSE;
    };

    std::string name = FullName(fileName);
    if (name.empty())
        return fail(ENOENT);

    // Programs started later through exec do not inherit the descriptor.
    int flags = O_CLOEXEC;
    // The low two bits hold the access mode: modeCreate | modeReadWrite is 0x1002, which leaves 2.
    // The value 3 names no mode and is refused.
    switch (openFlags & 3) {
    case modeRead:
        flags |= O_RDONLY;
        break;
    case modeWrite:
        flags |= O_WRONLY;
        break;
    case modeReadWrite:
        flags |= O_RDWR;
        break;
    default:
        return fail(EINVAL);
    }
    // modeCreate empties an existing file unless modeNoTruncate comes with it.
    if (openFlags & modeCreate)
        flags |= O_CREAT | ((openFlags & modeNoTruncate) ? 0 : O_TRUNC);

    // Opened for reading only: without waiting (a pipe with no writer would
    // stop the program here), and only a regular file is kept; a device (a
    // link to /dev/zero, say) or a pipe is refused at once.
    const bool readOnly = (openFlags & 3) == modeRead;
    int fd;
    // A signal can interrupt the open before it does anything, so EINTR is simply tried again.
    do {
        fd = ::open(name.c_str(), flags | (readOnly ? O_NONBLOCK : 0), 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(errno);

    // A folder is no file.
    struct stat info {};
    // Asks the descriptor and not the name, so the object tested is the one that was opened.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || (readOnly && !S_ISREG(info.st_mode))) {
        // Worked out before the close, which may overwrite errno.
        int number = S_ISDIR(info.st_mode) ? EISDIR : (readOnly && !S_ISREG(info.st_mode)) ? EINVAL : errno;
        ::close(fd);
        return fail(number);
    }
    // Non-blocking mode was wanted only for the open itself; later reads use the ordinary mode.
    if (readOnly)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The object changes only after all tests have passed.
    m_hFile = fd;
    m_strFileName = name;
    return TRUE;
}

void CFile::Close()
{
    if (m_hFile == hFileNull)
        return;
    HFILE file = m_hFile;
    // Forgotten before the close, so that a throw leaves the object closed and the destructor does
    // not close a number the system may have given out again. EINTR is ignored for the same
    // reason: Linux has released the descriptor by then.
    m_hFile = hFileNull;
    if (::close(file) != 0 && errno != EINTR)
        ThrowErrno(errno, m_strFileName);
}

void CFile::Abort()
{
    if (m_hFile != hFileNull)
        ::close(m_hFile);
    m_hFile = hFileNull;
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    if (m_hFile == hFileNull)
        ThrowErrno(EBADF, m_strFileName);
    int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : from == end ? SEEK_END : -1;
    if (whence < 0)
        ThrowErrno(EINVAL, m_strFileName);
    off_t position = ::lseek(m_hFile, static_cast<off_t>(offset), whence);
    if (position < 0) {
        // Kept first, because recording the failure may change errno. The cause is always badSeek
        // here, where the table would turn EINVAL into genericException.
        int number = errno;
        RecordFailure(number);
        CFileException::Throw(CFileException::badSeek, number, m_strFileName.c_str());
    }
    return static_cast<ULONGLONG>(position);
}

UINT CFile::Read(void* buffer, UINT count)
{
    if (m_hFile == hFileNull)
        ThrowErrno(EBADF, m_strFileName);
    if (count == 0)
        return 0;
    auto* bytes = static_cast<char*>(buffer);
    UINT done = 0;
    // One read may bring less than was asked for, so the loop goes on until the count is met or
    // the file ends. Asking for 10 with 4 left reads 4, then 0, and answers 4; a short answer
    // therefore means the end. An error throws even when some bytes have already arrived.
    while (done < count) {
        ssize_t n = ::read(m_hFile, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno, m_strFileName);
        }
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

UINT CFile::Write(const void* buffer, UINT count)
{
    if (m_hFile == hFileNull)
        ThrowErrno(EBADF, m_strFileName);
    const auto* bytes = static_cast<const char*>(buffer);
    UINT done = 0;
    // The system may take the bytes in pieces, say 6 and then 4 of 10; each round starts behind
    // those already written.
    while (done < count) {
        ssize_t n = ::write(m_hFile, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno, m_strFileName);
        }
        // No progress and no error would repeat forever, so it counts as a full disk.
        if (n == 0)
            ThrowErrno(ENOSPC, m_strFileName);
        done += static_cast<UINT>(n);
    }
    return count;
}

void CFile::Flush()
{
    if (m_hFile == hFileNull)
        return;
    // EINVAL and EROFS come from descriptors that cannot be synchronised, such as pipes, and are
    // not treated as lost data.
    if (::fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS)
        ThrowErrno(errno, m_strFileName);
}

ULONGLONG CFile::GetLength() const
{
    struct stat info {};
    if (m_hFile == hFileNull || ::fstat(m_hFile, &info) != 0)
        ThrowErrno(m_hFile == hFileNull ? EBADF : errno, m_strFileName);
    return static_cast<ULONGLONG>(info.st_size);
}

ULONGLONG CFile::GetPosition() const
{
    // Moving by 0 from the current place reports the position without changing it.
    off_t position = m_hFile == hFileNull ? -1 : ::lseek(m_hFile, 0, SEEK_CUR);
    if (position < 0)
        ThrowErrno(m_hFile == hFileNull ? EBADF : errno, m_strFileName);
    return static_cast<ULONGLONG>(position);
}

BOOL CFile::GetStatus(CFileStatus& status) const
{
    if (m_hFile == hFileNull)
        return FALSE;
    // Looks the file up by name, so the answer describes what that name stands for now, not
    // necessarily the open descriptor.
    return GetStatus(m_strFileName.c_str(), status);
}

void CFile::Remove(const char* fileName)
{
    std::string name = FullName(fileName);
    if (name.empty())
        ThrowErrno(ENOENT, fileName ? fileName : "");
    if (::unlink(name.c_str()) != 0)
        ThrowErrno(errno, name);
}

void CFile::Rename(const char* oldName, const char* newName)
{
    std::string from = FullName(oldName);
    std::string to = FullName(newName);
    if (from.empty() || to.empty())
        ThrowErrno(ENOENT, oldName ? oldName : "");
    // The system tests and renames in one step here. An existing target gives EEXIST, which
    // callers see as accessDenied.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    // Only these two numbers can mean that the no-replace form is not supported; other failures
    // are final.
    if (errno != EINVAL && errno != ENOSYS)
        ThrowErrno(errno, from);
    // File systems without the no-replace form: test, then rename.
    struct stat info {};
    // lstat does not follow links, so a link that leads nowhere still counts as a taken name.
    if (::lstat(to.c_str(), &info) == 0)
        ThrowErrno(EEXIST, from);
    if (::rename(from.c_str(), to.c_str()) != 0)
        ThrowErrno(errno, from);
}

BOOL CFile::GetStatus(const char* fileName, CFileStatus& status)
{
    std::string name = FullName(fileName);
    struct stat info {};
    // On FALSE the caller's status is left untouched.
    if (name.empty() || ::stat(name.c_str(), &info) != 0)
        return FALSE;
    status.m_ctime = info.st_ctime;
    status.m_mtime = info.st_mtime;
    status.m_atime = info.st_atime;
    status.m_size = static_cast<ULONGLONG>(info.st_size);
    BYTE attribute = 0;
    if (S_ISDIR(info.st_mode))
        attribute |= FILE_ATTRIBUTE_DIRECTORY;
    // Only the owner's write bit counts: mode 0444 gives read-only, 0644 gives normal. The normal
    // attribute stands alone and is used when no other applies.
    if (!(info.st_mode & S_IWUSR))
        attribute |= FILE_ATTRIBUTE_READONLY;
    status.m_attribute = attribute ? attribute : static_cast<BYTE>(FILE_ATTRIBUTE_NORMAL);
    CopyName(status.m_szFullName, sizeof status.m_szFullName, name);
    return TRUE;
}
