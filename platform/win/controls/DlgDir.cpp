// Directory lists: LB_DIR (and CB_DIR through it), DlgDirList and
// DlgDirSelectEx over the layer's find-file calls, its working folder and
// its drives (mount points).
#include "platform/win/Drives.h"
#include "platform/win/Files.h"
#include "platform/win/controls/ControlUtil.h"

#include <cstring>
#include <string>
#include <vector>

namespace vl::platform::controls {

namespace {

// Splits "folder/pattern" (either slash) into its two parts; the folder
// keeps its trailing slash and is empty when none is given.
void SplitPath(const std::string& wanted, std::string* folder, std::string* pattern)
{
    size_t cut = wanted.find_last_of("/\\");
    if (cut == std::string::npos) {
        folder->clear();
        *pattern = wanted;
    } else {
        *folder = wanted.substr(0, cut + 1);
        *pattern = wanted.substr(cut + 1);
    }
    if (pattern->empty())
        *pattern = "*.*";
}

// A path that does not exist gives false, just as a plain file does.
bool IsFolder(const std::string& path)
{
    DWORD a = GetFileAttributes(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string WithSlash(std::string path)
{
    // An empty path stays empty; a slash added to it would turn it into the root.
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// Decides whether a file with these attributes belongs in the list. The hidden and system tests
// come first, so they hold for an exclusive list as well.
bool Listed(DWORD attributes, UINT type)
{
    if ((attributes & FILE_ATTRIBUTE_HIDDEN) && !(type & DDL_HIDDEN))
        return false;
    if ((attributes & FILE_ATTRIBUTE_SYSTEM) && !(type & DDL_SYSTEM))
        return false;
    if (type & DDL_EXCLUSIVE) {
        // Only the kinds asked for (read-only, archive) among the files.
        if ((type & (DDL_READONLY | DDL_ARCHIVE)) == 0)
            return false;
        return ((type & DDL_READONLY) && (attributes & FILE_ATTRIBUTE_READONLY)) ||
               ((type & DDL_ARCHIVE) && (attributes & FILE_ATTRIBUTE_ARCHIVE));
    }
    return true;
}

} // namespace

// Adds to the list without clearing it and returns the index of the last entry added, or LB_ERR
// when the folder is missing or nothing was added.
LRESULT FillDirectoryList(HWND list, UINT type, LPCSTR wanted)
{
    std::string folder, pattern;
    SplitPath(wanted != nullptr && *wanted != '\0' ? wanted : "*.*", &folder, &pattern);
    std::string base = AbsolutePath(folder.empty() ? "." : folder.c_str());
    if (!IsFolder(base))
        return LB_ERR;
    base = WithSlash(base);
    LRESULT last = LB_ERR;
    auto add = [&](const std::string& name) {
        LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        // A refused string leaves the earlier index standing, so one failure does not hide the
        // entries that went in.
        if (at >= 0)
            last = at;
    };
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile((base + pattern).c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Folders are left out even where they match the pattern; the second pass lists them.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && Listed(data.dwFileAttributes, type))
                add(data.cFileName);
        } while (FindNextFile(find, &data));
        FindClose(find);
    }
    if (type & DDL_DIRECTORY) {
        // Folders are searched with "*" instead of the caller's pattern, so they still appear when
        // the pattern is, say, "*.txt".
        find = FindFirstFile((base + "*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::string name = data.cFileName;
                bool hidden = (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !(type & DDL_HIDDEN);
                // ".." stays as the way up, while "." would lead nowhere.
                if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && !hidden)
                    add("[" + name + "]");
            } while (FindNextFile(find, &data));
            FindClose(find);
        }
    }
    // A mount point "/mnt" is shown as "[-/mnt-]", the form DlgDirSelectEx takes apart again.
    if (type & DDL_DRIVES)
        for (const MountPoint& m : EnumerateMountPoints())
            add("[-" + m.path + "-]");
    return last;
}

} // namespace vl::platform::controls

using namespace vl::platform::controls;

int DlgDirList(HWND dialog, LPSTR pathSpec, int listId, int staticId, UINT fileType)
{
    std::string wanted = pathSpec != nullptr && *pathSpec != '\0' ? pathSpec : "*.*";
    std::string folder, pattern;
    // The whole text is tried as a folder first, so "docs" lists the contents of docs rather than
    // looking for a file of that name.
    if (IsFolder(vl::platform::AbsolutePath(wanted.c_str()))) {
        folder = WithSlash(wanted);
        pattern = "*.*";
    } else {
        SplitPath(wanted, &folder, &pattern);
    }
    std::string target = vl::platform::AbsolutePath(folder.empty() ? "." : folder.c_str());
    if (!IsFolder(target))
        return FALSE;
    // The list is looked up before the working folder changes, so a wrong id leaves that folder as
    // it was.
    HWND list = listId != 0 ? GetDlgItem(dialog, listId) : nullptr;
    if (listId != 0 && list == nullptr)
        return FALSE;
    // The working folder moves only when the text named one; a bare pattern searches where it
    // already is.
    if (!folder.empty() && !SetCurrentDirectory(target.c_str()))
        return FALSE;
    if (list != nullptr) {
        SendMessage(list, LB_RESETCONTENT, 0, 0);
        // The pattern alone is enough, because the working folder is the target by now.
        FillDirectoryList(list, fileType, pattern.c_str());
        InvalidateRect(list, nullptr, TRUE);
    }
    if (staticId != 0) {
        char current[MAX_PATH + 1] = {};
        GetCurrentDirectory(sizeof current, current);
        SetDlgItemText(dialog, staticId, current);
    }
    // Only written where it fits in the caller's text ("*.*" for a short folder name may not).
    if (pathSpec != nullptr && *pathSpec != '\0' && pattern.size() <= std::strlen(pathSpec))
        std::memcpy(pathSpec, pattern.c_str(), pattern.size() + 1);
    return TRUE;
}

// Puts the selected entry's bare name in `out` and returns TRUE for a folder or drive. FALSE
// covers both a plain file and a failure, and a failed lookup leaves `out` empty.
BOOL DlgDirSelectEx(HWND dialog, LPSTR out, int count, int listId)
{
    if (out == nullptr || count <= 0)
        return FALSE;
    out[0] = '\0';
    HWND list = GetDlgItem(dialog, listId);
    if (list == nullptr)
        return FALSE;
    LRESULT sel = SendMessage(list, LB_GETCURSEL, 0, 0);
    LRESULT len = sel >= 0 ? SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0) : LB_ERR;
    if (len < 0)
        return FALSE;
    // The extra byte is for the terminator LB_GETTEXT writes; it is trimmed off afterwards.
    std::string text(static_cast<size_t>(len) + 1, '\0');
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(len));
    bool folder = false;
    // Drives are tested first because they also fit the folder form. "[-/mnt-]" gives "/mnt" and
    // "[docs]" gives "docs/". The length of 4 keeps the two marks from sharing a character, as
    // they would in "[-]".
    if (text.size() >= 4 && text.compare(0, 2, "[-") == 0 && text.compare(text.size() - 2, 2, "-]") == 0) {
        text = text.substr(2, text.size() - 4);
        folder = true;
    } else if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2) + "/";
        folder = true;
    }
    // A name that does not fit is cut to count - 1 bytes, and the return value does not tell.
    size_t n = std::min(text.size(), static_cast<size_t>(count - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return folder ? TRUE : FALSE;
}
