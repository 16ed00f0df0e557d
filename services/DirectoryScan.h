// A walk over the files of one folder whose names end in a pattern, for
// example the device descriptions "*.DVK" of a folder.
#pragma once

#include "services/DynString.h"

#include "platform/win/Files.h"

#include <cstdint>
#include <string>

class FileNameFilter {
public:
    FileNameFilter() = default;
    explicit FileNameFilter(const char* pattern) : pattern_(pattern != nullptr ? pattern : ".*") {}
    virtual ~FileNameFilter() = default;

    // The pattern that follows the '*' of the search (".*" by default).
    virtual void GetPattern(std::string* out) const;
    // Every entry is accepted.
    int Accept(const WIN32_FIND_DATA& entry) const;

private:
    std::string pattern_ = ".*";
};

class DirectoryScan {
public:
    // The folder as the caller gives it, ending with '/'; the filter is copied.
    DirectoryScan(const char* folder, const FileNameFilter& filter);
    virtual ~DirectoryScan();
    DirectoryScan(const DirectoryScan&) = delete;
    DirectoryScan& operator=(const DirectoryScan&) = delete;

    // Closes the search; the next FindFirst starts again.
    virtual void Reset();
    // The folder and the name of the first matching entry in `out`; answers
    // 0 with a path, non-zero (and an empty path) when there is none.
    virtual int FindFirst(DynString* out);
    // The same for the next entry.
    virtual int FindNext(DynString* out);

    int16_t GetStatus() const { return status_; }

private:
    HANDLE find_ = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATA entry_ {};
    std::string folder_;
    int16_t status_ = 0;
    FileNameFilter filter_; // a copy: the scan never depends on the caller's object
};
