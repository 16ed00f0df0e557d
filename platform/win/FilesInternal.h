// Pieces shared by the file, find, time and drive calls of the layer.
#pragma once

#include "platform/win/Files.h"

#include <ctime>
#include <string>
#include <sys/stat.h>

namespace vl::platform::detail {

// Maps an errno value to the C runtime's number and stores it as the last
// runtime error.
void RecordErrno(int error);

// 100-nanosecond intervals since 1 January 1601 for a POSIX time, and back.
FILETIME FileTimeFromTimespec(const struct timespec& time);
bool TimespecFromFileTime(const FILETIME& time, struct timespec* out);

// The attributes of a file as this layer reports them: directory, read-only
// when the caller may not write it, hidden for names that start with a dot.
DWORD AttributesOf(const std::string& path, const std::string& name, const struct stat& info);

// The creation time: the birth time where the file system keeps one, else the
// last write time.
FILETIME CreationTimeOf(const std::string& path, const struct stat& info);

} // namespace vl::platform::detail
