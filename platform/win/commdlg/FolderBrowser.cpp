// The folder browser: one list that shows the folders from the root down to
// the open folder, with the open folder's sub-folders under it. A double
// click or the right arrow opens the selected folder, the left arrow goes
// back to the parent; OK answers the selected folder.
#include "platform/win/Files.h"
#include "platform/win/commdlg/CommonDialogCore.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace vl::platform::commdlg {

namespace {

constexpr const char* kStateProp = "VlFolderBrowser";

// One instance lives on the stack of SHBrowseForFolder for the whole run. The window finds it
// through the kStateProp property and the key handler through its capture, so both work on the
// same state.
struct FolderBrowser {
    BROWSEINFO* info = nullptr;
    HWND dialog = nullptr;
    std::string root;
    std::string open;      // the folder whose sub-folders are shown
    std::string selected;
    // Each list item stores an index into this vector as its item data. Build empties and refills
    // both together, so an index does not outlast the next Build.
    std::vector<std::string> paths; // by list item data
    bool selectionSet = false;      // the callback chose a folder itself
    bool done = false;
    bool chosen = false;
};

FolderBrowser* StateOf(HWND dialog) { return static_cast<FolderBrowser*>(GetProp(dialog, kStateProp)); }

// Takes what follows the last slash: "/usr/lib" gives "lib". The root needs its own case because
// nothing follows its slash, and for the same reason other paths must come without a trailing
// slash.
std::string NameOf(const std::string& path)
{
    if (path == "/")
        return "/";
    return path.substr(path.find_last_of('/') + 1);
}

bool Within(const std::string& root, const std::string& path)
{
    if (root == "/")
        return !path.empty() && path[0] == '/';
    // The character after the prefix must be a slash. With root "/home/a", the path "/home/a/b"
    // passes but "/home/ab" does not. This compares text, so both paths must be in the same form.
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

void Callback(FolderBrowser& s, UINT msg, LPARAM value)
{
    if (s.info->lpfn != nullptr)
        s.info->lpfn(s.dialog, msg, value, s.info->lParam);
}

void SelectionChanged(FolderBrowser& s)
{
    // The item list is a local, so the pointer the callback gets is good only until it returns.
    ITEMIDLIST item{s.selected};
    Callback(s, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(&item));
}

// Refills the list for a new open folder and makes select the selected one. The arguments may
// refer to s.selected, as in Expand, but not to an element of s.paths, which is cleared before
// they are last read.
void Build(FolderBrowser& s, const std::string& open, const std::string& select)
{
    s.open = open;
    s.paths.clear();
    std::vector<std::string> chain;
    // Climbs from the open folder to the root: with root "/home", "/home/a/b" gives b, a, home,
    // and the reversal puts home first. The test for "/" ends the climb even when the root is not
    // met.
    for (std::string f = open;; f = ParentFolder(f)) {
        chain.push_back(f);
        if (f == s.root || f == "/")
            break;
    }
    std::reverse(chain.begin(), chain.end());
    HWND list = GetDlgItem(s.dialog, lst1);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    auto add = [&](const std::string& path, size_t depth) {
        std::string shown(depth * 2, ' ');
        shown += path == s.root ? path : NameOf(path);
        // The index is taken before the path is pushed, so it names the entry that push creates. A
        // refused string still takes its place in s.paths, which keeps the indexes of the other
        // items right.
        LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
        if (at >= 0)
            SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(s.paths.size()));
        s.paths.push_back(path);
    };
    for (size_t i = 0; i < chain.size(); ++i)
        add(chain[i], i);
    std::vector<std::string> children;
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile(JoinPath(open, "*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = data.cFileName;
            // The dot test drops "." and ".." together with folders whose names mark them as
            // hidden.
            if (!name.empty() && name[0] != '.' && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
                children.push_back(name);
        } while (FindNextFile(find, &data));
        FindClose(find);
    }
    // Sorted here because the list box has no LBS_SORT and keeps the order of insertion. Case is
    // ignored.
    std::sort(children.begin(), children.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    for (const std::string& c : children)
        add(JoinPath(open, c), chain.size());
    s.selected = select;
    // Uses the index in s.paths as the list position, which relies on items standing in the order
    // they were added.
    for (size_t i = 0; i < s.paths.size(); ++i)
        if (s.paths[i] == select)
            SendMessage(list, LB_SETCURSEL, i, 0);
}

// Opens the selected folder, which may also be one of the parents in the chain; the list then ends
// with that parent's sub-folders. The selection stays the same folder, so the callback is not
// told.
void Expand(FolderBrowser& s)
{
    if (!s.selected.empty() && s.selected != s.open)
        Build(s, s.selected, s.selected);
}

// Starts from the open folder, not the selected one: with "/a/b" open and "/a/b/c" selected, "/a"
// becomes both open and selected. That moves the selection, so it is reported.
void Collapse(FolderBrowser& s)
{
    if (s.open != s.root && s.open != "/") {
        std::string was = s.open;
        Build(s, ParentFolder(was), ParentFolder(was));
        SelectionChanged(s);
    }
}

void Initialise(FolderBrowser& s, HWND dialog)
{
    s.dialog = dialog;
    // Must come before the callback runs, since BrowserProc ignores messages such as
    // BFFM_SETSELECTION until the property is there.
    SetProp(dialog, kStateProp, &s);
    SetDlgItemText(dialog, stc1, s.info->lpszTitle != nullptr ? s.info->lpszTitle : "");
    if (!(s.info->ulFlags & BIF_STATUSTEXT))
        ShowWindow(GetDlgItem(dialog, stc2), SW_HIDE);
    Build(s, s.root, s.root);
    SetFocus(GetDlgItem(dialog, lst1));
    Callback(s, BFFM_INITIALIZED, 0);
    // A callback that set a folder during BFFM_INITIALIZED has already had its report from
    // BFFM_SETSELECTION; otherwise the root is reported now.
    if (!s.selectionSet)
        SelectionChanged(s);
}

INT_PTR Answer(HWND dialog, LRESULT value)
{
    // A dialog procedure's return value only says that the message was handled. What SendMessage
    // gives the sender is taken from DWLP_MSGRESULT.
    SetWindowLong(dialog, DWLP_MSGRESULT, value);
    return TRUE;
}

INT_PTR BrowserProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        Initialise(*reinterpret_cast<FolderBrowser*>(lParam), dialog);
        // FALSE keeps the focus that Initialise put on the list.
        return FALSE;
    }
    FolderBrowser* sp = StateOf(dialog);
    if (sp == nullptr)
        return FALSE;
    FolderBrowser& s = *sp;
    switch (msg) {
    case WM_NCDESTROY: RemoveProp(dialog, kStateProp); return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // OK with nothing selected ends the dialog like Cancel, and SHBrowseForFolder answers
            // null.
            s.chosen = !s.selected.empty();
            s.done = true;
            return TRUE;
        case IDCANCEL: s.done = true; return TRUE;
        case lst1: {
            LRESULT at = SendDlgItemMessage(dialog, lst1, LB_GETCURSEL, 0, 0);
            LRESULT data = at >= 0 ? SendDlgItemMessage(dialog, lst1, LB_GETITEMDATA, static_cast<WPARAM>(at), 0) : -1;
            if (data < 0 || static_cast<size_t>(data) >= s.paths.size())
                return TRUE;
            if (HIWORD(wParam) == LBN_SELCHANGE) {
                s.selected = s.paths[static_cast<size_t>(data)];
                SelectionChanged(s);
            } else if (HIWORD(wParam) == LBN_DBLCLK) {
                s.selected = s.paths[static_cast<size_t>(data)];
                Expand(s);
            }
            return TRUE;
        }
        default: return FALSE;
        }
    case BFFM_SETSTATUSTEXT:
        SetDlgItemText(dialog, stc2, lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "");
        return Answer(dialog, 0);
    case BFFM_ENABLEOK:
        EnableWindow(GetDlgItem(dialog, IDOK), lParam != 0);
        return Answer(dialog, 0);
    case BFFM_SETSELECTION: {
        if (lParam == 0)
            return Answer(dialog, 0);
        // A nonzero wParam means lParam is a path string; zero means it is an item list.
        std::string path = wParam != 0 ? std::string(reinterpret_cast<LPCSTR>(lParam))
                                       : reinterpret_cast<LPCITEMIDLIST>(lParam)->path;
        // Brought to one form first, because Within and Build compare paths as text and NameOf
        // needs the trailing slash gone.
        path = WithoutSlash(AbsolutePath(path.c_str()));
        // A folder outside the root is refused with 0 and the list stays as it was.
        if (!FolderExists(path) || !Within(s.root, path))
            return Answer(dialog, 0);
        s.selectionSet = true;
        Build(s, path, path);
        SelectionChanged(s);
        return Answer(dialog, 1);
    }
    default: return FALSE;
    }
}

DialogTemplate BrowserTemplate()
{
    TemplateBuilder b("Browse for Folder", 220, 196, DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    b.Static(stc1, "", 7, 6, 206, 20);
    b.Static(stc2, "", 7, 28, 206, 10);
    b.Add("LISTBOX", lst1, "", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 40, 206,
          128);
    b.Button(IDOK, "OK", BS_DEFPUSHBUTTON, 108, 176, 50, 14);
    b.Button(IDCANCEL, "Cancel", BS_PUSHBUTTON, 163, 176, 50, 14);
    return b.Template();
}

} // namespace

} // namespace vl::platform::commdlg

using namespace vl::platform;
using namespace vl::platform::commdlg;

// Frees the item list that SHBrowseForFolder made with new; null is allowed.
void ILFree(LPITEMIDLIST pidl) { delete pidl; }

BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, LPSTR path)
{
    if (path == nullptr)
        return FALSE;
    path[0] = '\0';
    // The caller's buffer is taken to hold MAX_PATH bytes, so a path needs to be shorter than that
    // to leave room for the closing zero. On failure a non-null buffer holds an empty string.
    if (pidl == nullptr || pidl->path.empty() || pidl->path.size() >= MAX_PATH)
        return FALSE;
    std::memcpy(path, pidl->path.c_str(), pidl->path.size() + 1);
    return TRUE;
}

LPITEMIDLIST SHBrowseForFolder(BROWSEINFO* info)
{
    SetExtendedError(0);
    if (info == nullptr)
        return nullptr;
    FolderBrowser s;
    s.info = info;
    if (info->pidlRoot != nullptr)
        s.root = WithoutSlash(AbsolutePath(info->pidlRoot->path.c_str()));
    // No root, or one that is not an existing folder, means the whole tree from "/".
    if (s.root.empty() || !FolderExists(s.root))
        s.root = std::string(1, '/');
    // Arrows left and right in the list close and open folders.
    auto keys = [&s](MSG& msg) {
        if (msg.message != WM_KEYDOWN || s.dialog == nullptr || msg.hwnd != GetDlgItem(s.dialog, lst1))
            return false;
        if (msg.wParam == VK_RIGHT) {
            Expand(s);
            return true;
        }
        if (msg.wParam == VK_LEFT) {
            Collapse(s);
            return true;
        }
        return false;
    };
    DialogTemplate t = BrowserTemplate();
    // Failure and Cancel both answer null. The state, the done flag and the key handler all refer
    // to s, which outlives this call.
    if (!RunCommonDialog(nullptr, t, info->hwndOwner, BrowserProc, reinterpret_cast<LPARAM>(&s), &s.done, keys) ||
        !s.chosen)
        return nullptr;
    if (info->pszDisplayName != nullptr) {
        std::string name = NameOf(s.selected);
        size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
        std::memcpy(info->pszDisplayName, name.data(), n);
        info->pszDisplayName[n] = '\0';
    }
    // The caller owns the result and releases it with ILFree.
    return new ITEMIDLIST{s.selected};
}
