/*
 * Moves, copies, renames and cleans up picture files with POSIX calls, reporting success as 1 and
 * failure as 0. A move first tries a plain rename and turns to copying only when the two paths lie
 * on different file systems. That way and the plain copy share one routine, which builds the
 * complete file under a temporary name and then renames it over the destination. Companion
 * thumbnails are not touched by these calls; the caller drops them separately once a file has
 * changed its name.
 */
#include "catalog/EntryFileTransfer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "services/FilePath.h"

namespace {

// Compares device and inode, so two hard links, or a link and its target, count as one file. A
// missing destination fails stat and counts as different. Without this check, rename on two hard
// links of one file would report success and leave both names.
bool SameFile(const char* a, const char* b)
{
    struct stat first {}, second {};
    return ::stat(a, &first) == 0 && ::stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// write may take only part of the bytes, so the loop goes on from where it stopped. A call
// interrupted by a signal is repeated; a result of zero counts as failure, which keeps the loop
// from running forever.
bool WriteAll(int fd, const char* bytes, ssize_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, static_cast<size_t>(count));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= written;
    }
    return true;
}

// Copies the source to a new temporary file beside the destination,
// flushes it and renames it over the destination.
bool CopyThenReplace(const char* source, const char* destination)
{
    const int in = ::open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return false;
    }
    // Lies in the destination's folder, so that the final rename stays within one file system.
    // mkstemp fills in the X's in place, hence the writable, zero-terminated copy.
    std::string temporary = std::string(destination) + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int out = ::mkstemp(name.data());
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t read = ::read(in, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        if (!WriteAll(out, buffer, read)) {
            ok = false;
            break;
        }
    }
    ::close(in);
    // mkstemp creates the file for its owner only, so the source's permission bits are set here.
    ok = ok && ::fchmod(out, info.st_mode & 07777) == 0;
    // The copy keeps the picture's date: sorting and finding by date, and
    // the freshness test of a thumbnail, go by it.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    // Comes after the last write, which would otherwise set a new modification time.
    ok = ok && ::futimens(out, times) == 0;
    ok = ok && ::fsync(out) == 0;
    // close stands first so that it runs even after an earlier failure; its own error also
    // prevents the rename.
    ok = ::close(out) == 0 && ok;
    ok = ok && ::rename(name.data(), destination) == 0;
    if (!ok)
        ::unlink(name.data());
    return ok;
}

bool IsRegular(const char* path)
{
    struct stat info {};
    return path != nullptr && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

int MoveEntryFileByCopy(const char* source, const char* destination)
{
    if (!IsRegular(source) || destination == nullptr || SameFile(source, destination))
        return 0;
    if (!CopyThenReplace(source, destination))
        return 0;
    ::unlink(source);
    return 1;
}

int MoveEntryFile(const char* source, const char* destination)
{
    if (!IsRegular(source) || destination == nullptr || SameFile(source, destination))
        return 0;
    if (::rename(source, destination) == 0)
        return 1;
    // Any other rename error is final, and both files are left alone.
    return errno == EXDEV ? MoveEntryFileByCopy(source, destination) : 0;
}

int CopyEntryFile(const char* source, const char* destination)
{
    if (!IsRegular(source) || destination == nullptr || SameFile(source, destination))
        return 0;
    return CopyThenReplace(source, destination) ? 1 : 0;
}

int RenameEntryFile(const char* source, const char* destination)
{
    if (source == nullptr || destination == nullptr)
        return 0;
    if (::renameat2(AT_FDCWD, source, AT_FDCWD, destination, RENAME_NOREPLACE) == 0)
        return 1;
    // Only these two errors mean that the call or its flag is not supported. Others, such as an
    // existing destination, are real refusals.
    if (errno != EINVAL && errno != ENOSYS)
        return 0;
    // File systems without the no-replace rename: a hard link fails on an
    // existing name, then the old name goes.
    if (::link(source, destination) != 0)
        return 0;
    ::unlink(source);
    return 1;
}

// Does nothing for a path that is itself a companion. The derived name must differ from the path
// and be a regular file, so neither the picture nor a link or folder is deleted.
void DropCompanionThumbnail(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return;
    FilePath companion(path);
    if (companion.IsCompanionFile())
        return;
    companion.MakeCompanionName();
    const char* name = companion.GetPath();
    struct stat info {};
    if (name != nullptr && std::string(name) != path && companion.IsCompanionFile() && ::lstat(name, &info) == 0 &&
        S_ISREG(info.st_mode))
        ::unlink(name);
}
