// Saves that leave either the old file whole or the new one complete, never
// a file cut short under the user's name, whatever ends the program midway
// (a crash, the out-of-memory killer, SIGKILL, a power cut).
//
// The new contents go to a temporary file in the target's folder
// (".vlsave-XXXXXXXX"), which is flushed to disk, given the old file's mode
// (and its owner and group where the process may set them; a new file
// follows the umask) and renamed over the target. A target that is a
// symbolic link keeps the link: the file it names is the one replaced.
//
// A folder that may not be written holding a file that may be: the file is
// written in place, after its old contents were copied into the cache
// folder; a failed write puts them back.
//
// While a save runs, a record in the cache folder ("saves/save-*.rec", held
// locked) names its temporary file or its copy. RecoverInterruptedSaves,
// run at start-up, removes the temporary files and puts back the copies
// whose save never finished, so a killed save leaves no stray file behind.
//
//   vl::platform::ReplacingFile file;
//   if (!file.Begin(path)) ... file.Error() says why
//   write(file.Descriptor(), ...);
//   if (!file.Commit()) ...   // the old file is as it was
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace vl::platform {

class ReplacingFile {
public:
    ReplacingFile() = default;
    // A save neither committed nor abandoned is abandoned.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Starts the save of `path` (relative names from the process's working
    // folder). False when the file cannot be replaced: Error() is the errno
    // (EACCES or EROFS for a file or folder that may not be written,
    // ENAMETOOLONG, EISDIR or EINVAL for a folder or a device in its place).
    bool Begin(const std::string& path);
    // The new contents' descriptor, open for reading and writing, empty.
    int Descriptor() const { return fd_; }
    // The file that is replaced: the path made absolute, links followed.
    const std::string& Target() const { return target_; }
    bool Started() const { return fd_ >= 0; }
    bool InPlace() const { return inPlace_; }
    int Error() const { return error_; }

    // Writes all `size` bytes to the new contents (again after an
    // interruption); false when the disk takes fewer.
    bool WriteAll(const void* data, size_t size);
    // Makes the written contents the file's. False when they could not be
    // flushed or put in place: the old file is as it was.
    bool Commit();
    // Drops the new contents; the old file is as it was.
    void Abandon();

private:
    // Records the save; without a record folder it goes on unrecorded.
    void StartRecord(const std::string& contents);
    void EndRecord();
    bool BeginInPlace();

    std::string target_;
    std::string temporary_;
    std::string backup_; // in place: the old contents' copy
    std::string record_;
    int fd_ = -1;
    int recordFd_ = -1;
    int error_ = 0;
    bool inPlace_ = false;
    bool existed_ = false;
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
};

// A temporary file beside a target, for a save whose writer opens and
// rewrites its file by name (a collection's copy): made empty under a
// ".vlsave-" name in the target's folder and recorded as the temporary
// file of a ReplacingFile is, so that RecoverInterruptedSaves removes it
// when the program dies before it took the target's name.
//
//   vl::platform::TemporarySibling copy;
//   if (!copy.Make(target)) ...
//   ... write the file named copy.Path() ...
//   if (!copy.RenameTo(target)) ...   // removed; the target as it was
class TemporarySibling {
public:
    TemporarySibling() = default;
    // One that has not taken a name is removed.
    ~TemporarySibling();
    TemporarySibling(const TemporarySibling&) = delete;
    TemporarySibling& operator=(const TemporarySibling&) = delete;

    // False when no file can be made in the target's folder.
    bool Make(const std::string& target);
    const std::string& Path() const { return path_; }
    // Flushes the file and gives it the target's name in one step; false
    // (the file removed) when that fails.
    bool RenameTo(const std::string& target);
    // Removes the file.
    void Remove();

private:
    std::string path_;
    std::string record_;
    int recordFd_ = -1;
};

// The permissions of a file the program makes where none was: 0666 less
// the process's umask.
mode_t NewFileMode();

// Removes the temporary files and puts back the copies of the saves that a
// crash ended, from their records in the cache folder. Records that a
// running save holds are left alone.
void RecoverInterruptedSaves();

// The steps of a save, for tests that end a saving process at each.
enum class SaveStep {
    Started, // the temporary file (or, in place, the copy) is made
    Flushed, // the new contents are on disk under the temporary name
    Renamed, // the new file has the target's name; the record still exists
};
using SaveStepHook = void (*)(SaveStep step);
void SetSaveStepHook(SaveStepHook hook);

} // namespace vl::platform
