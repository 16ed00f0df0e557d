// Whole-file reads and crash-safe whole-file writes for the settings files
// (the registry file and the INI files): a write goes to a temporary file in
// the same folder, is flushed to disk and then renamed over the old file (and
// the folder flushed), so a reader sees either the old or the new contents,
// never a mix. A settings file that is a symbolic link keeps the link: the
// new contents go to the file it points at.
//
// A settings file that exists but cannot be read, or is larger than its
// reader takes, is never written over: the readers tell these cases apart
// from a missing file, which is the only one that starts empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vl::platform {

// Which file a path named at one moment and how it stood: another program
// that replaced or rewrote the file changed it.
struct FileStamp {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file behind `path` now (symbolic links followed).
FileStamp StampOf(const std::string& path);

enum class ReadStatus {
    Read,     // the whole file is in `text`
    Missing,  // no file of that name (or a link to none)
    TooLarge, // longer than the limit: `text` holds the first `limit` bytes
    Failed,   // there but unreadable: a folder, a device, EACCES, EIO ...
};

struct TextFile {
    ReadStatus status = ReadStatus::Missing;
    std::string text;
    int error = 0;   // Failed: the errno that says why
    FileStamp stamp; // the file that was read
};

// Reads a settings file of at most `limit` bytes. Never blocks on a pipe or
// a device: only regular files are read.
TextFile ReadTextFile(const std::string& path, size_t limit);

// Replaces the file's contents; false (and the old file untouched, errno
// saying why) on failure. `written`, when not null, gets the stamp of the
// new file. With `throughLinks` false a link at `path` is itself replaced by
// the new file, and the file it named is left alone.
bool WriteFileAtomically(const std::string& path, std::string_view contents, FileStamp* written = nullptr,
                         bool throughLinks = true);

// True when `path` itself is a symbolic link.
bool IsLink(const std::string& path);

// Keeps the file's present contents under a backup name that no other
// backup has: "<path>.bad", then "<path>.bad.1", "<path>.bad.2" ... (an
// existing backup is never replaced). When a backup already holds exactly
// these bytes, that one is answered and no other is made. Answers the
// backup's name, or an empty text when none could be made.
std::string KeepBackupOf(const std::string& path);

// Removes the temporary files "<path>.XXXXXX" that a write ended by a crash
// left behind. A temporary that a running write still holds is left alone.
void RemoveStrayTemporaries(const std::string& path);

// Writes one line about a settings file to standard error, once per file and
// `what` in the process: "velluna: <path> <what>".
void ReportSettingsFileOnce(const std::string& path, const std::string& what);

// The text ReportSettingsFileOnce gives for a file left as it is and never
// written over, from what reading it found.
std::string UnwritableReason(const TextFile& file, size_t limit);
// The text it gives for a file whose write failed with `error`.
std::string UnsavedReason(int error);

} // namespace vl::platform
