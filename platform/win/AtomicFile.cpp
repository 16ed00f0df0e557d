#include "platform/win/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vl::platform {

namespace {

constexpr const char kTemporarySuffix[] = ".XXXXXX";
constexpr size_t kTemporarySuffixLength = sizeof kTemporarySuffix - 1;
// Symbolic links followed before a name counts as unusable (the kernel's
// own limit).
constexpr int kMaxLinks = 40;
constexpr int kMaxBackups = 1000;

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

FileStamp StampFrom(const struct stat& st)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return stamp;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name the contents of `path` really live under: a settings file that is
// a symbolic link (to a file kept with other dotfiles, say) is written
// through to its target, so the link survives the write.
std::string FollowLinks(std::string path)
{
    for (int i = 0; i < kMaxLinks; ++i) {
        char target[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof target)
            return path;
        std::string next(target, static_cast<size_t>(n));
        path = next.front() == '/' ? next : FolderOf(path) + next;
    }
    return path;
}

// Flushes the folder's entry list, so that a rename survives a power cut.
// File systems that cannot flush a folder have nothing to lose by it.
void SyncFolder(const std::string& folder)
{
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool SameBytes(const std::string& a, const std::string& b, uint64_t size)
{
    TextFile first = ReadTextFile(a, static_cast<size_t>(size));
    if (first.status != ReadStatus::Read)
        return false;
    TextFile second = ReadTextFile(b, static_cast<size_t>(size));
    return second.status == ReadStatus::Read && first.text == second.text;
}

// A new file `name` with the bytes of `path`, made under a temporary name
// and linked into place so that it never replaces a file of that name.
bool CopyToNewName(const std::string& path, const std::string& name)
{
    TextFile source = ReadTextFile(path, static_cast<size_t>(-1) / 2);
    if (source.status != ReadStatus::Read)
        return false;
    std::string temp = name + kTemporarySuffix;
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, source.text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::link(temp.c_str(), name.c_str()) == 0;
    ::unlink(temp.c_str());
    return ok;
}

} // namespace

FileStamp StampOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return FileStamp{};
    return StampFrom(st);
}

TextFile ReadTextFile(const std::string& path, size_t limit)
{
    TextFile file;
    // Non-blocking, so that a pipe or a device in place of the file cannot
    // stop the program here; such files are refused below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        file.status = errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
        file.error = errno;
        return file;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        file.status = ReadStatus::Failed;
        file.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return file;
    }
    file.stamp = StampFrom(st);
    file.status = ReadStatus::Read;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            file.status = ReadStatus::Failed;
            file.error = errno;
            file.text.clear();
            break;
        }
        if (n == 0)
            break;
        size_t room = limit - file.text.size();
        if (static_cast<size_t>(n) > room) {
            file.text.append(buffer, room);
            file.status = ReadStatus::TooLarge;
            break;
        }
        file.text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return file;
}

bool IsLink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool WriteFileAtomically(const std::string& path, std::string_view contents, FileStamp* written, bool throughLinks)
{
    const std::string target = throughLinks ? FollowLinks(path) : path;
    std::string temp = target + kTemporarySuffix;
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // Held until the rename, so that a start-up sweep of stray temporaries
    // leaves this one alone.
    ::flock(fd, LOCK_EX);
    // A replaced file keeps its permissions; new files are private to the user.
    struct stat old {};
    if ((throughLinks ? ::stat(target.c_str(), &old) : ::lstat(target.c_str(), &old)) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    bool ok = WriteAll(fd, contents) && ::fsync(fd) == 0;
    struct stat st {};
    if (ok && written != nullptr)
        ok = ::fstat(fd, &st) == 0;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    int error = ok ? 0 : errno;
    if (!ok)
        ::unlink(temp.c_str());
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        errno = error;
        return false;
    }
    SyncFolder(FolderOf(target));
    if (written != nullptr)
        *written = StampFrom(st);
    return true;
}

std::string KeepBackupOf(const std::string& path)
{
    struct stat source {};
    if (::stat(path.c_str(), &source) != 0 || !S_ISREG(source.st_mode))
        return std::string();
    for (int n = 0; n < kMaxBackups; ++n) {
        std::string name = path + ".bad" + (n == 0 ? std::string() : "." + std::to_string(n));
        struct stat existing {};
        if (::lstat(name.c_str(), &existing) == 0) {
            if (S_ISREG(existing.st_mode) && existing.st_size == source.st_size &&
                SameBytes(name, path, static_cast<uint64_t>(source.st_size)))
                return name;
            continue;
        }
        // A copy, not a second name of the same file: a program that later
        // rewrites the file in place must not change its backup too.
        if (CopyToNewName(path, name))
            return name;
        if (::lstat(name.c_str(), &existing) != 0)
            return std::string(); // no copy can be made here
    }
    return std::string();
}

void RemoveStrayTemporaries(const std::string& path)
{
    const std::string target = FollowLinks(path);
    const std::string folder = FolderOf(target);
    const std::string base = target.substr(folder.size());
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return;
    std::set<std::string> strays;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.size() != base.size() + kTemporarySuffixLength || !name.starts_with(base) ||
            name[base.size()] != '.')
            continue;
        bool pattern = true;
        for (char c : name.substr(base.size() + 1))
            pattern = pattern && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        if (pattern)
            strays.insert(std::string(name));
    }
    ::closedir(dir);
    for (const std::string& name : strays) {
        const std::string full = folder + name;
        int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat now {};
        // Only a regular file nobody is writing, still under that name.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(full.c_str(), &now) == 0 && now.st_ino == held.st_ino && now.st_dev == held.st_dev)
            ::unlink(full.c_str());
        ::close(fd);
    }
}

void ReportSettingsFileOnce(const std::string& path, const std::string& what)
{
    static std::mutex mutex;
    static std::set<std::pair<std::string, std::string>> reported;
    std::lock_guard lock(mutex);
    if (!reported.emplace(path, what).second)
        return;
    std::fprintf(stderr, "velluna: %s %s\n", path.c_str(), what.c_str());
    std::fflush(stderr);
}

std::string UnwritableReason(const TextFile& file, size_t limit)
{
    if (file.status == ReadStatus::TooLarge)
        return "is larger than " + std::to_string(limit >> 20) +
               " MiB: it is kept as it is, and changes to it are not saved";
    return std::string("cannot be read (") + std::strerror(file.error) +
           "): it is kept as it is, and changes to it are not saved";
}

std::string UnsavedReason(int error)
{
    return std::string("cannot be written (") + std::strerror(error) + "): changes to it are not saved";
}

} // namespace vl::platform
