// Find-first/next over a folder with a DOS name pattern, and file attributes.
//
// A search reads the matching names of the folder at once, sorted so that a
// listing is the same from run to run, and hands them out one by one. Names
// match their pattern without regard to ASCII case, as on the original
// system's file systems.
#include "platform/win/FilesInternal.h"
#include "platform/win/TwainSourceManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace vl::platform::detail {

// `path` is what gets probed for write access, while `name` is only looked at for its leading dot.
DWORD AttributesOf(const std::string& path, const std::string& name, const struct stat& info)
{
    DWORD attributes = 0;
    if (S_ISDIR(info.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // access() follows links, so a dangling link fails with ENOENT; it is excluded here so that
    // such a link is not reported as read-only.
    if (::access(path.c_str(), W_OK) != 0 && errno != ENOENT)
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    // FILE_ATTRIBUTE_NORMAL stands only for "nothing else set" and is never combined with other
    // bits.
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

} // namespace vl::platform::detail

namespace {

// Folds ASCII only and ignores the locale, so the bytes of multi-byte UTF-8 characters compare
// exactly.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool HasWildcards(const std::string& pattern)
{
    return pattern.find_first_of("*?") != std::string::npos;
}

// One search: a snapshot of the matches plus the index of the entry to hand out next. Its address
// serves as the HANDLE.
struct FindState {
    std::vector<WIN32_FIND_DATA> entries;
    size_t next = 0;
};

// Guards the set of live searches and the position inside each of them.
std::mutex findMutex;
// Callers must hold findMutex. The set is never destroyed, so searches can still be closed while
// static objects are being torn down.
std::unordered_set<FindState*>& LiveSearches()
{
    static auto* searches = new std::unordered_set<FindState*>;
    return *searches;
}

// `folder` must end with '/'. On false, `data` is left as it was.
bool Describe(const std::string& folder, const std::string& name, WIN32_FIND_DATA* data)
{
    // Equality is refused too, because the copy below needs one more byte for the terminator.
    if (name.size() >= sizeof data->cFileName)
        return false;
    std::string path = folder + name;
    struct stat info {};
    // A link is described by what it points to; a dangling one by itself.
    if (::stat(path.c_str(), &info) != 0 && ::lstat(path.c_str(), &info) != 0)
        return false;
    *data = WIN32_FIND_DATA {};
    data->dwFileAttributes = vl::platform::detail::AttributesOf(path, name, info);
    data->ftCreationTime = vl::platform::detail::CreationTimeOf(path, info);
    data->ftLastAccessTime = vl::platform::detail::FileTimeFromTimespec(info.st_atim);
    data->ftLastWriteTime = vl::platform::detail::FileTimeFromTimespec(info.st_mtim);
    uint64_t size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
    // A 5 GB file, 0x140000000 bytes, gives high 1 and low 0x40000000.
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    std::memcpy(data->cFileName, name.c_str(), name.size() + 1);
    return true;
}

// Orders "." and ".." first, then names without regard to case.
bool ListedBefore(const WIN32_FIND_DATA& a, const WIN32_FIND_DATA& b)
{
    auto rank = [](const char* name) { return std::strcmp(name, ".") == 0 ? 0 : std::strcmp(name, "..") == 0 ? 1 : 2; };
    int ra = rank(a.cFileName);
    int rb = rank(b.cFileName);
    if (ra != rb)
        return ra < rb;
    // Names differing only in case, such as "A.txt" and "a.txt", tie here; the exact comparison
    // then puts "A.txt" first, keeping the order fixed.
    int folded = strcasecmp(a.cFileName, b.cFileName);
    return folded != 0 ? folded < 0 : std::strcmp(a.cFileName, b.cFileName) < 0;
}

} // namespace

// `data` is written only on success, and the handle must then be given to FindClose to free the
// snapshot.
HANDLE FindFirstFile(LPCSTR pattern, WIN32_FIND_DATA* data)
{
    using vl::platform::detail::RecordErrno;
    if (pattern == nullptr || data == nullptr || pattern[0] == '\0') {
        RecordErrno(ENOENT);
        return INVALID_HANDLE_VALUE;
    }
    std::string text = pattern;
    size_t slash = text.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
    std::string namePattern = slash == std::string::npos ? text : text.substr(slash + 1);
    folder = folder.empty() ? vl::platform::AbsolutePath(".") : vl::platform::AbsolutePath(folder.c_str());
    if (folder.empty() || namePattern.empty()) {
        RecordErrno(ENOENT);
        return INVALID_HANDLE_VALUE;
    }
    if (folder.back() != '/')
        folder += '/';

    auto state = std::make_unique<FindState>();
    WIN32_FIND_DATA entry {};
    // A plain name not found as written falls through to the scan, where "readme.txt" can still
    // find "README.TXT".
    if (!HasWildcards(namePattern) && Describe(folder, namePattern, &entry)) {
        // A plain name that exists as written is the one answer.
        state->entries.push_back(entry);
    } else {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            RecordErrno(errno);
            return INVALID_HANDLE_VALUE;
        }
        bool isRoot = folder == "/";
        while (struct dirent* item = ::readdir(dir)) {
            std::string name = item->d_name;
            bool dotEntry = name == "." || name == "..";
            if (dotEntry && isRoot)
                continue; // the root of a drive lists no "." and ".."
            if (!vl::platform::NameMatchesPattern(namePattern.c_str(), name.c_str()))
                continue;
            // An entry that vanished since readdir, or whose name does not fit, is left out
            // without failing the search.
            if (Describe(folder, name, &entry))
                state->entries.push_back(entry);
        }
        ::closedir(dir);
        std::sort(state->entries.begin(), state->entries.end(), ListedBefore);
    }
    if (state->entries.empty()) {
        RecordErrno(ENOENT);
        return INVALID_HANDLE_VALUE;
    }
    *data = state->entries[0];
    state->next = 1;
    // Until it is inserted the search is known only to this call, so the folder is read without
    // the lock.
    std::lock_guard lock(findMutex);
    LiveSearches().insert(state.get());
    return state.release();
}

BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA* data)
{
    std::lock_guard lock(findMutex);
    auto* state = static_cast<FindState*>(find);
    // The handle is looked up by address before it is dereferenced, so INVALID_HANDLE_VALUE or a
    // null handle just gives FALSE.
    if (data == nullptr || LiveSearches().count(state) == 0)
        return FALSE;
    if (state->next >= state->entries.size())
        return FALSE;
    *data = state->entries[state->next++];
    return TRUE;
}

BOOL FindClose(HANDLE find)
{
    std::lock_guard lock(findMutex);
    auto* state = static_cast<FindState*>(find);
    // Erasing first makes a second close of the same handle answer FALSE instead of deleting
    // twice.
    if (LiveSearches().erase(state) == 0)
        return FALSE;
    delete state;
    return TRUE;
}

DWORD GetFileAttributes(LPCSTR path)
{
    // Answered ahead of stat, as OpenFile does for OF_EXIST, because the source manager has no
    // file to look up.
    if (path != nullptr && vl::platform::twain::IsSourceManagerPath(path) && path[0] != '\0')
        return vl::platform::twain::SourceManagerPresent() ? FILE_ATTRIBUTE_ARCHIVE : INVALID_FILE_ATTRIBUTES;
    std::string full = vl::platform::AbsolutePath(path);
    struct stat info {};
    if (full.empty() || ::stat(full.c_str(), &info) != 0) {
        vl::platform::detail::RecordErrno(full.empty() ? ENOENT : errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string name = full;
    // AbsolutePath keeps a trailing slash; without this "/home/.cache/" would yield an empty name
    // and lose its hidden attribute. For "/" the name does end up empty.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    name = name.substr(name.rfind('/') + 1);
    return vl::platform::detail::AttributesOf(full, name, info);
}

// Scans once, returning to the latest '*' on a mismatch. With "*.txt" and "a.b.txt", the first '.'
// matches but 't' fails against 'b', so the star takes more until ".txt" lines up with the end.
bool vl::platform::NameMatchesPattern(const char* pattern, const char* name)
{
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || (*pattern && Lower(*pattern) == Lower(*name))) {
            ++pattern;
            ++name;
        } else if (starPattern) {
            // Let the star swallow one more character and retry the pattern just after it.
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    // The name is used up here. For "*.*" and "README" the star took everything and ".*" is left
    // over, which is accepted; "*." leaves a lone '.' and fails.
    if (pattern[0] == '.' && pattern[1] == '*') {
        pattern += 2;
        while (*pattern == '*')
            ++pattern;
    }
    return *pattern == '\0';
}
