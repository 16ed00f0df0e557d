/*
 * Walks one folder with FindFirstFile and FindNextFile and hands out full paths. FindFirst opens
 * the search, FindNext continues it, and both skip entries the filter refuses. They share the
 * handle and the status; running out closes the handle, and FindFirst starts afresh.
 */
#include "services/DirectoryScan.h"

void FileNameFilter::GetPattern(std::string* out) const
{
    *out = pattern_;
}

int FileNameFilter::Accept(const WIN32_FIND_DATA&) const
{
    return 1;
}

DirectoryScan::DirectoryScan(const char* folder, const FileNameFilter& filter)
    : folder_(folder != nullptr ? folder : ""), filter_(filter)
{
    Reset();
}

DirectoryScan::~DirectoryScan()
{
    Reset();
}

void DirectoryScan::Reset()
{
    if (find_ != INVALID_HANDLE_VALUE)
        FindClose(find_);
    find_ = INVALID_HANDLE_VALUE;
    status_ = 0;
}

int DirectoryScan::FindFirst(DynString* out)
{
    Reset();
    *out = DynString();
    std::string pattern;
    filter_.GetPattern(&pattern);
    const std::string search = folder_ + "*" + pattern;
    find_ = FindFirstFile(search.c_str(), &entry_);
    status_ = find_ != INVALID_HANDLE_VALUE ? 0 : -1;
    if (status_ == 0 && filter_.Accept(entry_)) {
        *out = DynString((folder_ + entry_.cFileName).c_str());
        return status_;
    }
    return FindNext(out);
}

int DirectoryScan::FindNext(DynString* out)
{
    *out = DynString();
    // After a failed FindFirst the status is already -1, so no invalid handle is searched.
    while (status_ == 0) {
        status_ = FindNextFile(find_, &entry_) ? 0 : -1;
        if (status_ == 0 && filter_.Accept(entry_)) {
            *out = DynString((folder_ + entry_.cFileName).c_str());
            return status_;
        }
    }
    // Out of entries: the search is closed at once.
    if (find_ != INVALID_HANDLE_VALUE) {
        FindClose(find_);
        find_ = INVALID_HANDLE_VALUE;
    }
    return status_;
}
