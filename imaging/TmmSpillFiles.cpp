/*
 * Keeps up to four spill files on POSIX descriptors, one per folder and all with the same file
 * name. The constructor fixes folders, reserves and paths; afterwards Open, Delete and FreeKB take
 * a folder index, while Seek, Read, Write and Close take the descriptor that Open returned.
 * Transfers move the descriptor's own position, so a Seek decides where the next Read or Write
 * starts.
 */
#include "imaging/TmmSpillFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

TmmFolderSpillFiles::TmmFolderSpillFiles(const std::string* folders, const uint32_t* reserveKB, int count,
                                         const std::string& fileName)
{
    // The arrays hold four entries, so a larger count is cut and the extra folders are ignored.
    count_ = count < 0 ? 0 : (count > 4 ? 4 : count);
    for (int i = 0; i < count_; ++i) {
        folders_[i] = folders[i];
        reserveKB_[i] = reserveKB ? reserveKB[i] : 0;
        std::string path = folders_[i];
        if (path.empty() || (path.back() != '/' && path.back() != '\\'))
            path += '/';
        paths_[i] = path + fileName;
    }
}

HFILE TmmFolderSpillFiles::Open(int index)
{
    if (index < 0 || index >= count_)
        return HFILE_ERROR;
    // O_TRUNC empties a file left from an earlier run, mode 0600 limits a new one to its owner,
    // and O_CLOEXEC closes the descriptor in programs started through exec.
    int fd = ::open(paths_[index].c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    return fd < 0 ? HFILE_ERROR : fd;
}

int64_t TmmFolderSpillFiles::Seek(HFILE file, int64_t offset)
{
    if (offset < 0)
        return -1;
    off_t at = ::lseek(file, static_cast<off_t>(offset), SEEK_SET);
    return at < 0 ? -1 : static_cast<int64_t>(at);
}

uint32_t TmmFolderSpillFiles::Read(HFILE file, void* buffer, uint32_t bytes)
{
    uint32_t done = 0;
    while (done < bytes) {
        ssize_t got = ::read(file, static_cast<char*>(buffer) + done, bytes - done);
        // A signal may interrupt the call before any byte moves; that is retried, while end of
        // file or a real error ends the loop with a short count.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<uint32_t>(got);
    }
    return done;
}

uint32_t TmmFolderSpillFiles::Write(HFILE file, const void* buffer, uint32_t bytes)
{
    uint32_t done = 0;
    while (done < bytes) {
        ssize_t put = ::write(file, static_cast<const char*>(buffer) + done, bytes - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<uint32_t>(put);
    }
    return done;
}

int TmmFolderSpillFiles::Close(HFILE file) { return ::close(file) == 0 ? 0 : -1; }

void TmmFolderSpillFiles::Delete(int index)
{
    if (index >= 0 && index < count_)
        ::unlink(paths_[index].c_str());
}

uint32_t TmmFolderSpillFiles::FreeKB(int index)
{
    if (index < 0 || index >= count_)
        return 0;
    struct statvfs fs {};
    if (::statvfs(folders_[index].empty() ? "." : folders_[index].c_str(), &fs) != 0)
        return 0;
    // 64-bit arithmetic: drives of many gigabytes must not wrap.
    uint64_t freeKB = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize / 1024;
    // Tested before subtracting because the unsigned difference would wrap: 5000 KB free with 2000
    // reserved gives 3000, with 6000 reserved gives 0.
    if (freeKB <= reserveKB_[index])
        return 0;
    freeKB -= reserveKB_[index];
    return freeKB > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(freeKB);
}
