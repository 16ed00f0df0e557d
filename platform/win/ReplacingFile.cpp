#include "platform/win/ReplacingFile.h"

#include "platform/win/Files.h"
#include "platform/win/Folders.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vl::platform {

namespace {

constexpr const char kTemporaryPrefix[] = ".vlsave-";
constexpr const char kRecordPrefix[] = "save-";
constexpr const char kRecordSuffix[] = ".rec";
// Symbolic links followed before a name counts as unusable (the kernel's
// own limit).
constexpr int kMaxLinks = 40;
constexpr int kNameAttempts = 100;

SaveStepHook g_stepHook = nullptr;
std::atomic<unsigned> g_recordCounter{0};

void Step(SaveStep step)
{
    if (g_stepHook != nullptr)
        g_stepHook(step);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) { return path.substr(FolderOf(path).size()); }

// The file a name stands for: a symbolic link is followed to the file it
// names (which need not exist yet), so the link survives the save.
std::string FollowLinks(std::string path)
{
    for (int i = 0; i < kMaxLinks; ++i) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof target)
            return path;
        const std::string next(target, static_cast<size_t>(n));
        path = AbsolutePath((next.front() == '/' ? next : FolderOf(path) + next).c_str());
    }
    return path;
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool WriteAllTo(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies every byte of `from` into `to` (from their starts), flushed.
bool CopyContents(int from, int to)
{
    if (::lseek(from, 0, SEEK_SET) != 0 || ::lseek(to, 0, SEEK_SET) != 0 || ::ftruncate(to, 0) != 0)
        return false;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!WriteAllTo(to, buffer.data(), static_cast<size_t>(n)))
            return false;
    }
    return ::fsync(to) == 0;
}

// Puts the copy of an in-place save back into its file.
bool PutBack(const std::string& backup, const std::string& target)
{
    const int from = ::open(backup.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return false;
    const int to = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    bool ok = false;
    struct stat st {};
    if (to >= 0 && ::fstat(to, &st) == 0 && S_ISREG(st.st_mode))
        ok = CopyContents(from, to);
    if (to >= 0)
        ::close(to);
    ::close(from);
    return ok;
}

// Eight random letters and digits for a temporary name.
std::string RandomTag()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 random{std::random_device{}()};
    std::string tag(8, 'x');
    for (char& c : tag)
        c = kLetters[random() % (sizeof kLetters - 1)];
    return tag;
}

std::string RecordFolder() { return CacheFolder() + "saves/"; }

// The process's umask, read without changing it (other threads may be
// making files); where /proc does not say, set and put back at once.
mode_t CurrentUmask()
{
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[128];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask & 0777);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

void CloseSaveRecord(std::string* record, int* recordFd);

// Makes and holds the record of a running save in the cache folder.
void OpenSaveRecord(const std::string& contents, std::string* record, int* recordFd)
{
    const std::string folder = RecordFolder();
    if (!MakeFolders(folder))
        return; // no record can be kept: the save goes on without one
    for (int attempt = 0; attempt < kNameAttempts && *recordFd < 0; ++attempt) {
        *record = folder + kRecordPrefix + std::to_string(::getpid()) + "-" + std::to_string(g_recordCounter++) + "-" +
                  RandomTag() + kRecordSuffix;
        *recordFd = ::open(record->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (*recordFd < 0) {
        record->clear();
        return;
    }
    // Held while the save runs: a start-up sweep leaves a held record alone.
    ::flock(*recordFd, LOCK_EX);
    // A record that cannot be written (a full disk, a size limit) is no
    // reason to refuse the save: it goes on, only without a record.
    if (!WriteAllTo(*recordFd, contents.data(), contents.size()))
        CloseSaveRecord(record, recordFd);
}

void CloseSaveRecord(std::string* record, int* recordFd)
{
    if (*recordFd < 0)
        return;
    ::unlink(record->c_str());
    ::close(*recordFd);
    *recordFd = -1;
    record->clear();
}

} // namespace

mode_t NewFileMode() { return 0666 & ~CurrentUmask(); }

ReplacingFile::~ReplacingFile()
{
    if (fd_ >= 0)
        Abandon();
}

void ReplacingFile::StartRecord(const std::string& contents) { OpenSaveRecord(contents, &record_, &recordFd_); }

void ReplacingFile::EndRecord() { CloseSaveRecord(&record_, &recordFd_); }

bool ReplacingFile::Begin(const std::string& path)
{
    if (fd_ >= 0)
        Abandon();
    error_ = 0;
    inPlace_ = false;
    const std::string absolute = AbsolutePath(path.c_str());
    if (absolute.empty() || absolute.back() == '/') {
        error_ = EISDIR;
        return false;
    }
    target_ = FollowLinks(absolute);
    const std::string folder = FolderOf(target_);
    // The temporary file's name is short and of its own, whatever the
    // target is called.
    if (target_.size() >= PATH_MAX || NameOf(target_).size() > NAME_MAX) {
        error_ = ENAMETOOLONG;
        return false;
    }
    struct stat st {};
    existed_ = ::stat(target_.c_str(), &st) == 0;
    if (existed_) {
        if (!S_ISREG(st.st_mode)) {
            error_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        // Judged with the rights the process works with.
        if (::faccessat(AT_FDCWD, target_.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
            error_ = errno;
            return false;
        }
        mode_ = st.st_mode & 07777;
        owner_ = st.st_uid;
        group_ = st.st_gid;
    } else if (errno != ENOENT) {
        error_ = errno;
        return false;
    }

    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temporary_ = folder + kTemporaryPrefix + RandomTag();
        // The record names the temporary file before it exists, so no
        // moment leaves a file that nothing records.
        StartRecord(std::string("temp") + '\0' + temporary_ + '\0');
        fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0)
            break;
        const int failure = errno;
        EndRecord();
        if (failure == EEXIST)
            continue;
        error_ = failure;
        temporary_.clear();
        // A folder that may not be written holding a file that may be.
        if ((failure == EACCES || failure == EPERM) && existed_)
            return BeginInPlace();
        return false;
    }
    if (fd_ < 0) {
        error_ = EEXIST;
        temporary_.clear();
        return false;
    }
    Step(SaveStep::Started);
    return true;
}

bool ReplacingFile::BeginInPlace()
{
    const std::string folder = RecordFolder();
    if (!MakeFolders(folder))
        return false;
    const int original = ::open(target_.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (original < 0) {
        error_ = errno;
        return false;
    }
    int copy = -1;
    for (int attempt = 0; attempt < kNameAttempts && copy < 0; ++attempt) {
        backup_ = folder + "inplace-" + RandomTag();
        copy = ::open(backup_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    struct stat st {};
    bool ok = copy >= 0 && ::fstat(original, &st) == 0 && S_ISREG(st.st_mode);
    // The copy is whole before the record names it and before the file is
    // touched.
    ok = ok && CopyContents(original, copy);
    if (copy >= 0)
        ::close(copy);
    const bool copied = ok;
    if (copied)
        StartRecord(std::string("inplace") + '\0' + target_ + '\0' + backup_ + '\0');
    ok = ok && ::lseek(original, 0, SEEK_SET) == 0 && ::ftruncate(original, 0) == 0;
    if (!ok) {
        error_ = errno != 0 ? errno : EIO;
        // Only a whole copy is ever put back.
        if (copied)
            PutBack(backup_, target_);
        EndRecord();
        ::unlink(backup_.c_str());
        backup_.clear();
        ::close(original);
        return false;
    }
    // Non-blocking mode means nothing for a regular file; the writers see
    // an ordinary descriptor.
    ::fcntl(original, F_SETFL, ::fcntl(original, F_GETFL) & ~O_NONBLOCK);
    fd_ = original;
    inPlace_ = true;
    error_ = 0;
    Step(SaveStep::Started);
    return true;
}

bool ReplacingFile::WriteAll(const void* data, size_t size)
{
    return fd_ >= 0 && WriteAllTo(fd_, static_cast<const char*>(data), size);
}

bool ReplacingFile::Commit()
{
    if (fd_ < 0)
        return false;
    if (inPlace_) {
        bool ok = ::fsync(fd_) == 0;
        if (!ok) {
            error_ = errno;
            Abandon();
            return false;
        }
        Step(SaveStep::Flushed);
        ::close(fd_);
        fd_ = -1;
        Step(SaveStep::Renamed);
        EndRecord();
        ::unlink(backup_.c_str());
        backup_.clear();
        inPlace_ = false;
        return true;
    }
    // The replaced file's permissions, owner and group; a new file is made
    // as any file the program makes, after the umask.
    if (existed_) {
        ::fchmod(fd_, mode_);
        if (::fchown(fd_, owner_, group_) != 0)
            (void)!::fchown(fd_, static_cast<uid_t>(-1), group_); // at least the group, where allowed
        ::fchmod(fd_, mode_); // a change of owner may clear the set-id bits
    } else {
        ::fchmod(fd_, NewFileMode());
    }
    if (::fsync(fd_) != 0) {
        error_ = errno;
        Abandon();
        return false;
    }
    Step(SaveStep::Flushed);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
        Abandon();
        return false;
    }
    ::close(fd_);
    fd_ = -1;
    SyncFolder(FolderOf(target_));
    Step(SaveStep::Renamed);
    EndRecord();
    temporary_.clear();
    return true;
}

void ReplacingFile::Abandon()
{
    if (fd_ < 0)
        return;
    if (inPlace_) {
        ::close(fd_);
        fd_ = -1;
        PutBack(backup_, target_);
        EndRecord();
        ::unlink(backup_.c_str());
        backup_.clear();
        inPlace_ = false;
        return;
    }
    ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
    temporary_.clear();
    EndRecord();
}

TemporarySibling::~TemporarySibling() { Remove(); }

bool TemporarySibling::Make(const std::string& target)
{
    Remove();
    const std::string absolute = AbsolutePath(target.c_str());
    if (absolute.empty() || absolute.back() == '/')
        return false;
    const std::string folder = FolderOf(FollowLinks(absolute));
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = folder + kTemporaryPrefix + RandomTag();
        // Recorded before it exists, as the temporary file of a replacing
        // file is.
        OpenSaveRecord(std::string("temp") + '\0' + name + '\0', &record_, &recordFd_);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            path_ = name;
            return true;
        }
        const int failure = errno;
        CloseSaveRecord(&record_, &recordFd_);
        if (failure != EEXIST)
            return false;
    }
    return false;
}

bool TemporarySibling::RenameTo(const std::string& target)
{
    if (path_.empty())
        return false;
    const std::string absolute = FollowLinks(AbsolutePath(target.c_str()));
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const bool flushed = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!flushed || absolute.empty() || ::rename(path_.c_str(), absolute.c_str()) != 0) {
        Remove();
        return false;
    }
    SyncFolder(FolderOf(absolute));
    path_.clear();
    CloseSaveRecord(&record_, &recordFd_);
    return true;
}

void TemporarySibling::Remove()
{
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
    CloseSaveRecord(&record_, &recordFd_);
}

void RecoverInterruptedSaves()
{
    const std::string folder = RecordFolder();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> records;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind(kRecordPrefix, 0) == 0 && name.size() > sizeof kRecordSuffix &&
            name.compare(name.size() - (sizeof kRecordSuffix - 1), std::string::npos, kRecordSuffix) == 0)
            records.push_back(folder + name);
    }
    ::closedir(dir);
    for (const std::string& record : records) {
        const int fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd); // a save that is running
            continue;
        }
        std::string contents;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && contents.size() < 3 * PATH_MAX)
            contents.append(buffer, static_cast<size_t>(n));
        std::vector<std::string> fields;
        for (size_t start = 0; start < contents.size();) {
            const size_t end = contents.find('\0', start);
            if (end == std::string::npos)
                break;
            fields.push_back(contents.substr(start, end - start));
            start = end + 1;
        }
        if (fields.size() == 2 && fields[0] == "temp" && NameOf(fields[1]).rfind(kTemporaryPrefix, 0) == 0) {
            struct stat st {};
            if (::lstat(fields[1].c_str(), &st) == 0 && S_ISREG(st.st_mode))
                ::unlink(fields[1].c_str());
        } else if (fields.size() == 3 && fields[0] == "inplace" && FolderOf(fields[2]) == folder) {
            // The save never finished: the file gets its old contents back.
            if (PutBack(fields[2], fields[1]))
                ::unlink(fields[2].c_str());
        }
        ::unlink(record.c_str());
        ::close(fd);
    }
}

void SetSaveStepHook(SaveStepHook hook) { g_stepHook = hook; }

} // namespace vl::platform
