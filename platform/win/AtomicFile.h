// Whole-file reads and crash-safe whole-file writes for the settings files
// (the registry file and the INI files): a write goes to a temporary file in
// the same folder, is flushed to disk and then renamed over the old file, so
// a reader sees either the old or the new contents, never a mix.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vl::platform {

// The file's bytes, at most `limit` of them (`truncated` tells whether the
// file was longer); nothing when it cannot be opened.
std::optional<std::string> ReadTextFile(const std::string& path, size_t limit, bool* truncated);

// Replaces the file's contents; false (and the old file untouched) on failure.
bool WriteFileAtomically(const std::string& path, std::string_view contents);

// Makes `copy` another name of the file's present contents (a hard link, else
// a copy), replacing an older `copy`. Used to keep a file that could not be
// read whole before it is rewritten.
bool KeepCopyOf(const std::string& path, const std::string& copy);

} // namespace vl::platform
