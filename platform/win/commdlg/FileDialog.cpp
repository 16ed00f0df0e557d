// Open and Save As: a folder box, the list of folders and files of the shown
// folder filtered by the chosen type, the file-name box and the type box,
// with the explorer-style child dialog for hooks and child templates, or the
// older style where a template replaces the dialog and the hook sees its
// messages first.
#include "platform/win/Files.h"
#include "platform/win/commdlg/CommonDialogCore.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace vl::platform::commdlg {

namespace {

// Runs the Open and Save As dialogs from the caller's OPENFILENAME to the answer written back into
// it. RunFileDialog checks the record, works out the starting folder, name and filter, and keeps
// them in one FileDialog on its stack, which both dialog procedures reach through this window
// property. Changes of folder, filter or typed pattern end in Refresh, which rebuilds the entries
// that the list items refer to by index. OnOk turns the typed text into checked paths, stores
// them, and then lets the caller's hook refuse before End sets the flag that stops the modal loop.
// Explorer-style hooks are told through notifications to a child dialog, older hooks through
// direct calls.
constexpr const char* kStateProp = "VlFileDialog";

struct Filter {
    std::string description;
    std::string patterns;
};

// One line of the lists. The name is kept bare, without the slash shown after folders, and ".." is
// an entry of its own for going up.
struct Entry {
    std::string name;
    bool folder = false;
};

// The state of one run. It lives on the stack of RunFileDialog, and the windows hold only a
// pointer to it, so it has to outlast both of them.
struct FileDialog {
    // The caller's own record, not a copy: a change of type and a stored result are visible to the
    // caller and the hook at once.
    OPENFILENAME* ofn = nullptr;
    bool save = false;
    bool explorer = true;
    bool multi = false;
    HINSTANCE instance = nullptr;
    DialogTemplate childTemplate;
    bool hasChild = false;
    HWND dialog = nullptr;
    // Set by ChildProc during the child's WM_INITDIALOG, before the creating call returns, so
    // notifications can reach the hook from then on.
    HWND child = nullptr;
    // Kept without a closing slash, except for the root, so that it can be compared with other
    // paths as text.
    std::string folder;
    std::vector<Filter> filters;
    // Counts from 0, while nFilterIndex in the caller's record counts from 1.
    int filterIndex = 0;
    // A pattern typed in the name box. While it is not empty it replaces the chosen filter;
    // choosing another type clears it.
    std::string patternOverride;
    std::string defExt;
    std::string initialName;
    // List items carry an index into this vector as their item data. Refresh rebuilds it, so a
    // pointer from EntryAt must not be used after a refresh.
    std::vector<Entry> entries;
    bool done = false;
    BOOL result = FALSE;
    // Message numbers given out at run time by RegisterWindowMessage. CallOldHook skips a message
    // whose number is 0.
    UINT lbSelChanged = 0;
    UINT fileOk = 0;
    UINT help = 0;
};

// Answers null for a window whose WM_INITDIALOG has not yet stored the property or whose
// WM_NCDESTROY has removed it.
FileDialog* StateOf(HWND hwnd) { return static_cast<FileDialog*>(GetProp(hwnd, kStateProp)); }

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }


// Where a path splits into folder and name: '/' and, for names kept from
// older files, '\'.
size_t NameStart(const std::string& path)
{
    size_t cut = path.find_last_of("/\\");
    // "/a/b.txt" gives 3, a bare name gives 0, and "/a/" gives its full length, which means an
    // empty name.
    return cut == std::string::npos ? 0 : cut + 1;
}

std::string Extension(const std::string& name)
{
    size_t dot = name.find_last_of('.');
    // Only the part after the last dot counts: "a.tar.gz" gives "gz". A name without a dot and one
    // ending in a dot both give an empty string.
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::vector<Filter> ParseFilters(LPCSTR text)
{
    std::vector<Filter> out;
    if (text == nullptr)
        return out;
    const char* p = text;
    // The text is a row of zero-terminated strings in pairs, ended by an empty one. For
    // "Text\0*.txt\0\0" the description is "Text", p moves on 5 bytes to "*.txt", and 6 more bytes
    // lead to the closing zero.
    while (*p != '\0') {
        Filter f;
        f.description = p;
        p += f.description.size() + 1;
        // A description without a pattern ends the text. It is kept with a pattern that shows
        // every file, and the loop stops here because reading on would pass the end.
        if (*p == '\0') {
            f.patterns = "*.*";
            out.push_back(f);
            break;
        }
        f.patterns = p;
        p += f.patterns.size() + 1;
        out.push_back(f);
    }
    return out;
}

std::string CurrentPatterns(const FileDialog& s)
{
    // A typed pattern comes before the chosen filter, and without either every file is shown.
    if (!s.patternOverride.empty())
        return s.patternOverride;
    if (s.filterIndex >= 0 && s.filterIndex < static_cast<int>(s.filters.size()))
        return s.filters[static_cast<size_t>(s.filterIndex)].patterns;
    return "*.*";
}

// The absolute form of a name typed or given relative to the shown folder.
std::string Resolve(const FileDialog& s, const std::string& name)
{
    // Relative names are joined to the folder shown in the dialog, not to the working folder of
    // the process.
    if (!name.empty() && name[0] == '/')
        return AbsolutePath(name.c_str());
    return AbsolutePath(JoinPath(s.folder, name).c_str());
}

UINT_PTR Notify(FileDialog& s, UINT code, LPSTR file = nullptr)
{
    // With no explorer child there is nobody to ask, and 0 stands for no objection. OnOk relies on
    // this when it sends CDN_FILEOK.
    if (!s.explorer || s.child == nullptr || !IsWindow(s.child))
        return 0;
    OFNOTIFY n{};
    n.hdr.hwndFrom = s.dialog;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lpOFN = s.ofn;
    n.pszFile = file;
    return static_cast<UINT_PTR>(SendMessage(s.child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n)));
}

// The older dialog's hook is called directly with a registered message.
UINT_PTR CallOldHook(FileDialog& s, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // 0 also means that the hook did not object, so a dialog without a hook goes on as usual.
    if (s.explorer || !(s.ofn->Flags & OFN_ENABLEHOOK) || s.ofn->lpfnHook == nullptr || msg == 0)
        return 0;
    return s.ofn->lpfnHook(s.dialog, msg, wParam, lParam);
}

void FillFolderBox(FileDialog& s)
{
    HWND box = GetDlgItem(s.dialog, cmb2);
    if (box == nullptr)
        return;
    SendMessage(box, CB_RESETCONTENT, 0, 0);
    std::vector<std::string> chain;
    // Walks from the shown folder up to the root, then turns the order round: "/a/b" gives "/",
    // "/a", "/a/b" with index 2 selected. The loop ends because ParentFolder always arrives at
    // "/".
    for (std::string f = s.folder;; f = ParentFolder(f)) {
        chain.push_back(f);
        if (f == "/")
            break;
    }
    std::reverse(chain.begin(), chain.end());
    for (const std::string& f : chain)
        SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
    // Selecting by message sends no CBN_SELCHANGE, so filling the box does not start another
    // navigation.
    SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(chain.size() - 1), 0);
}

// Reads the shown folder again and rebuilds the entries, the lists, the folder box and the folder
// line from it. It tells no hook; callers do that afterwards, when the controls already show the
// new state.
void Refresh(FileDialog& s)
{
    HWND files = GetDlgItem(s.dialog, lst1);
    HWND folders = GetDlgItem(s.dialog, lst2);
    s.entries.clear();
    std::vector<Entry> subfolders, matches;
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile(JoinPath(s.folder, "*").c_str(), &data);
    std::string patterns = CurrentPatterns(s);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = data.cFileName;
            // The leading dot drops "." and ".." as well as dot files. The way up is added
            // separately below, so it stands first and is missing at the root.
            if (name.empty() || name[0] == '.' || (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
                continue;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                subfolders.push_back({name, true});
            else if (MatchPatternList(name, patterns))
                matches.push_back({name, false});
        } while (FindNextFile(find, &data));
        FindClose(find);
    }
    auto byName = [](const Entry& a, const Entry& b) {
        int c = strcasecmp(a.name.c_str(), b.name.c_str());
        // Names that differ only in case are ordered by their bytes, so the order does not depend
        // on how the folder lists them.
        return c != 0 ? c < 0 : a.name < b.name;
    };
    std::sort(subfolders.begin(), subfolders.end(), byName);
    std::sort(matches.begin(), matches.end(), byName);
    // The root has no parent to go to, so it gets no ".." entry.
    if (s.folder != "/")
        s.entries.push_back({"..", true});
    s.entries.insert(s.entries.end(), subfolders.begin(), subfolders.end());
    s.entries.insert(s.entries.end(), matches.begin(), matches.end());

    if (files != nullptr)
        SendMessage(files, LB_RESETCONTENT, 0, 0);
    if (folders != nullptr)
        SendMessage(folders, LB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < s.entries.size(); ++i) {
        const Entry& e = s.entries[i];
        // A template with a second list gets the folders there. Without lst2 both kinds share
        // lst1, folders first.
        HWND list = (e.folder && folders != nullptr) ? folders : files;
        if (list == nullptr)
            continue;
        std::string shown = e.folder ? e.name + "/" : e.name;
        LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
        // The index travels with the item, so the entry is found even when a caller's list box
        // sorts its lines differently from the vector.
        if (at >= 0)
            SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
    FillFolderBox(s);
    // An older template's folder line shows the folder itself.
    if (HWND line = GetDlgItem(s.dialog, stc1))
        SetWindowText(line, s.folder.c_str());
}

// The dialog shows another folder. An explorer-style hook is told so; an
// older one hears that the Look-in box now selects another folder, as it
// hears of every selection that changes in the dialog's lists and boxes
// (its drives box told it of another drive the same way).
void FolderChanged(FileDialog& s)
{
    // Does nothing for the older style, which goes on below and reports the selection of the
    // folder box instead. Refresh must have run before, because it sets that selection.
    Notify(s, CDN_FOLDERCHANGE);
    if (s.explorer)
        return;
    HWND box = GetDlgItem(s.dialog, cmb2);
    const LRESULT at = box != nullptr ? SendMessage(box, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (at >= 0)
        CallOldHook(s, s.lbSelChanged, static_cast<WPARAM>(cmb2),
                    MAKELPARAM(static_cast<WORD>(at), CD_LBSELCHANGE));
}

void Navigate(FileDialog& s, const std::string& path)
{
    // The folder is set and the lists are filled before the hook hears of the change, so a hook
    // that asks for the folder path in its handler gets the new one.
    s.folder = WithoutSlash(AbsolutePath(path.c_str()));
    Refresh(s);
    FolderChanged(s);
}

const Entry* EntryAt(FileDialog& s, HWND list, int index)
{
    if (list == nullptr || index < 0)
        return nullptr;
    LRESULT data = SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    // Rejects the list box's negative error value and an index beyond the present entries. The
    // pointer returned is good until the next Refresh.
    if (data < 0 || static_cast<size_t>(data) >= s.entries.size())
        return nullptr;
    return &s.entries[static_cast<size_t>(data)];
}

std::vector<int> SelectedIndexes(HWND list)
{
    std::vector<int> out;
    if (list == nullptr)
        return out;
    DWORD style = static_cast<DWORD>(GetWindowLong(list, GWL_STYLE));
    // For a list with multiple selection LB_GETCURSEL tells the item with the caret, not what is
    // selected, so the selected items are fetched as an array. It is cut to the number really
    // delivered.
    if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
        LRESULT count = SendMessage(list, LB_GETSELCOUNT, 0, 0);
        if (count > 0) {
            out.resize(static_cast<size_t>(count));
            LRESULT got = SendMessage(list, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(out.data()));
            out.resize(static_cast<size_t>(std::max<LRESULT>(got, 0)));
        }
    } else {
        LRESULT at = SendMessage(list, LB_GETCURSEL, 0, 0);
        if (at >= 0)
            out.push_back(static_cast<int>(at));
    }
    return out;
}

void OnListSelection(FileDialog& s, int listId)
{
    HWND list = GetDlgItem(s.dialog, listId);
    std::vector<int> selected = SelectedIndexes(list);
    std::vector<std::string> names;
    // Selected folders are left out, so choosing only a folder keeps the text already in the name
    // box.
    for (int i : selected)
        if (const Entry* e = EntryAt(s, list, i); e != nullptr && !e->folder)
            names.push_back(e->name);
    if (names.size() == 1) {
        SetDlgItemText(s.dialog, edt1, names[0].c_str());
    } else if (names.size() > 1) {
        std::string text;
        // Several names are written as "a.txt" "b.txt", each in quotes with a space between, the
        // form that SplitNames reads back.
        for (const std::string& n : names)
            text += (text.empty() ? "\"" : " \"") + n + "\"";
        SetDlgItemText(s.dialog, edt1, text.c_str());
    }
    if (s.explorer) {
        Notify(s, CDN_SELCHANGE);
    } else {
        // The older hook gets the first selected index. Without a selection the index is -1 and
        // the code CD_LBSELNOITEMS tells the hook not to use it.
        int index = selected.empty() ? -1 : selected.front();
        CallOldHook(s, s.lbSelChanged, static_cast<WPARAM>(listId),
                    MAKELPARAM(static_cast<WORD>(index), index < 0 ? CD_LBSELNOITEMS : CD_LBSELCHANGE));
    }
}

// The names of the file-name box: one name, or several in quotes.
std::vector<std::string> SplitNames(const std::string& text)
{
    std::vector<std::string> out;
    // Without quotes the whole text is one name, so a single name may contain spaces.
    if (text.find('"') == std::string::npos) {
        out.push_back(text);
        return out;
    }
    size_t i = 0;
    while (i < text.size()) {
        size_t open = text.find('"', i);
        // What follows the last quoted name counts as one more name: "a" b gives a and then b.
        if (open == std::string::npos) {
            std::string rest = text.substr(i);
            if (rest.find_first_not_of(' ') != std::string::npos)
                out.push_back(rest.substr(rest.find_first_not_of(' ')));
            break;
        }
        size_t close = text.find('"', open + 1);
        // A missing closing quote lets the name run to the end of the text. i then lies beyond the
        // size and the loop stops.
        if (close == std::string::npos)
            close = text.size();
        // A pair of quotes with nothing between adds no name, so the result can be empty and
        // callers have to allow for that.
        if (close > open + 1)
            out.push_back(text.substr(open + 1, close - open - 1));
        i = close + 1;
    }
    return out;
}

std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t");
    size_t b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The file of the path's folder named `name` followed by a dot and the
// extension in any case (of several, the first in byte order, whatever the
// order the folder lists them in); empty when there is none.
std::string FileWithExtensionInAnyCase(const std::string& path, const std::string& name, const std::string& extension)
{
    // Keeps the closing separator, so the folder and an entry can be joined directly, both for the
    // search and for the answer.
    const std::string folder = path.substr(0, NameStart(path));
    std::string found;
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile((folder + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return found;
    do {
        const std::string entry = data.cFileName;
        // The size is compared first, so the later look at the character after the name stays
        // inside the entry. The name itself must match exactly; only the extension may differ in
        // case.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && entry.size() == name.size() + 1 + extension.size() &&
            entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '.' &&
            strcasecmp(entry.c_str() + name.size() + 1, extension.c_str()) == 0 && (found.empty() || entry < found))
            found = entry;
    } while (FindNextFile(find, &data));
    FindClose(find);
    return found.empty() ? found : folder + found;
}

// The path a name stands for once the default extension is applied.
std::string WithDefaultExtension(const FileDialog& s, const std::string& path)
{
    std::string name = path.substr(NameStart(path));
    // A dot anywhere in the name counts as an extension given by the user, so "v1.2" stays as
    // typed. Dots in the folder part do not matter.
    if (s.defExt.empty() || name.find('.') != std::string::npos)
        return path;
    std::string candidate = path + "." + s.defExt;
    // Saving takes the extension without looking at the disk. Opening prefers the exact file, then
    // one whose extension differs in case, then the bare name.
    if (s.save || FileExists(candidate))
        return candidate;
    // The list shows a file whatever the case of its extension ("*.pal"
    // lists "lay2.PAL" and "lay2.pal"), so a listed file's name typed
    // without its extension opens it.
    const std::string listed = name.empty() ? std::string() : FileWithExtensionInAnyCase(path, name, s.defExt);
    if (!listed.empty())
        return listed;
    // When nothing exists the name with the extension is answered, so a message about the missing
    // file shows the name that was looked for.
    return FileExists(path) ? path : candidate;
}

// Writes the answer into the caller's record; false when the buffer is too
// small (its first two bytes then hold the size needed).
bool StoreResult(FileDialog& s, const std::vector<std::string>& paths)
{
    OPENFILENAME* ofn = s.ofn;
    std::string block;
    WORD offset = 0;
    WORD extension = 0;
    // For one path the block holds the full path. For "/a/b.txt" the offset is 3, where the name
    // starts, and the extension is 5, just after the dot.
    if (paths.size() == 1) {
        block = paths[0];
        offset = static_cast<WORD>(NameStart(block));
        size_t dot = block.find_last_of('.');
        // A dot before the name belongs to a folder: in "/a.d/file" the dot at 2 lies before
        // offset 5, so the extension is 0.
        extension = (dot != std::string::npos && dot >= offset) ? static_cast<WORD>(dot + 1) : 0;
        block.push_back('\0');
    } else {
        // Several names are stored as the folder, then each bare name, each with its own zero. For
        // the folder "/a" the first name starts at 3, after the folder's zero.
        block = s.folder;
        block.push_back('\0');
        offset = static_cast<WORD>(block.size());
        for (const std::string& p : paths) {
            block += p.substr(NameStart(p));
            block.push_back('\0');
        }
    }
    // A second zero closes the block in both forms, so a single path needs its length plus 2 bytes
    // in the caller's buffer.
    block.push_back('\0');
    // The upper limit comes from the record, whose offsets are 16-bit values, as is the size
    // reported back.
    if (ofn->lpstrFile == nullptr || block.size() > ofn->nMaxFile || block.size() > 0xFFFF) {
        if (ofn->lpstrFile != nullptr && ofn->nMaxFile >= 2) {
            WORD needed = static_cast<WORD>(std::min<size_t>(block.size(), 0xFFFF));
            std::memcpy(ofn->lpstrFile, &needed, 2);
        }
        return false;
    }
    std::memcpy(ofn->lpstrFile, block.data(), block.size());
    ofn->nFileOffset = offset;
    ofn->nFileExtension = extension;
    if (ofn->lpstrFileTitle != nullptr && ofn->nMaxFileTitle > 0) {
        std::string title = paths[0].substr(NameStart(paths[0]));
        // The title is cut to fit and still gets its zero: a buffer of 8 bytes takes at most 7
        // characters. Unlike the path, a title that is too long is no error.
        size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
        std::memcpy(ofn->lpstrFileTitle, title.data(), n);
        ofn->lpstrFileTitle[n] = '\0';
    }
    ofn->nFilterIndex = static_cast<DWORD>(s.filterIndex + 1);
    // Both flags are answers here. They are cleared first so that a value the caller passed in or
    // an earlier refused attempt does not remain.
    ofn->Flags &= ~(OFN_EXTENSIONDIFFERENT | OFN_READONLY);
    if (!s.defExt.empty() && paths.size() == 1 && strcasecmp(Extension(paths[0].substr(offset)).c_str(), s.defExt.c_str()) != 0)
        ofn->Flags |= OFN_EXTENSIONDIFFERENT;
    if (IsDlgButtonChecked(s.dialog, chx1) == BST_CHECKED)
        ofn->Flags |= OFN_READONLY;
    return true;
}

void End(FileDialog& s, BOOL result, DWORD error)
{
    // Only records the outcome. The window stays until the modal loop sees the flag, after which
    // RunCommonDialog destroys it.
    s.result = result;
    SetExtendedError(error);
    s.done = true;
}

// Handles the OK button, Enter and a double click on a file. It tries in turn to open a selected
// folder, apply a typed pattern, open a typed folder, and finally accept the text as file names.
// Only the last can end the dialog; each earlier return leaves it open.
void OnOk(FileDialog& s)
{
    // Enter on a folder of a list opens the folder.
    HWND focus = GetFocus();
    for (int id : {lst1, lst2}) {
        HWND list = GetDlgItem(s.dialog, id);
        if (list == nullptr || focus != list)
            continue;
        std::vector<int> selected = SelectedIndexes(list);
        if (selected.size() == 1)
            if (const Entry* e = EntryAt(s, list, selected[0]); e != nullptr && e->folder) {
                // The path is built as a new string before Navigate starts. Its Refresh clears the
                // entries, so e is no longer valid afterwards, and the function returns at once.
                Navigate(s, e->name == ".." ? ParentFolder(s.folder) : JoinPath(s.folder, e->name));
                return;
            }
    }
    std::string text = Trim(ItemText(s.dialog, edt1));
    if (text.empty())
        return;
    // Without multiple selection quotes are not read as separators and the text is taken as one
    // name.
    std::vector<std::string> names = s.multi ? SplitNames(text) : std::vector<std::string>{text};
    if (names.empty())
        return;
    if (names.size() == 1) {
        const std::string& name = names[0];
        if (HasWildcard(name)) {
            // A pattern filters the list; a folder in front of it is opened.
            size_t cut = NameStart(name);
            if (cut > 0) {
                std::string where = Resolve(s, name.substr(0, cut));
                if (!FolderExists(where)) {
                    Ask(s.dialog, where + "\nThe folder does not exist.", MB_OK | MB_ICONWARNING);
                    return;
                }
                s.folder = WithoutSlash(where);
            }
            // Stays in force until another type is chosen or another pattern is typed, also while
            // the user moves to other folders.
            s.patternOverride = name.substr(cut);
            Refresh(s);
            // A pattern without a folder in front leaves the shown folder as it was, so the hook
            // is not told of a change.
            if (cut > 0)
                FolderChanged(s);
            return;
        }
        std::string path = Resolve(s, name);
        if (FolderExists(path)) {
            // The typed folder has been used up by the move; left in the box it would be taken for
            // a name relative to the new folder.
            SetDlgItemText(s.dialog, edt1, "");
            Navigate(s, path);
            return;
        }
    }
    // Several names are answered as one folder and bare names, so each must
    // be a name in the shown folder.
    if (names.size() > 1)
        for (const std::string& name : names)
            if (name.find_first_of("/\\") != std::string::npos || HasWildcard(name) || name == "..") {
                Ask(s.dialog, name + "\nThe file name is not valid.", MB_OK | MB_ICONWARNING);
                return;
            }
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        std::string path = WithDefaultExtension(s, Resolve(s, name));
        std::string folder = path.substr(0, NameStart(path));
        // OFN_NOVALIDATE turns off only this test for the folder. The test that the file exists
        // has its own flag and still applies.
        if (!(s.ofn->Flags & OFN_NOVALIDATE) && !FolderExists(folder.empty() ? s.folder : folder)) {
            Ask(s.dialog, path + "\nThe folder does not exist.\nCheck the path and try again.", MB_OK | MB_ICONWARNING);
            return;
        }
        if ((s.ofn->Flags & OFN_FILEMUSTEXIST) && !FileExists(path)) {
            Ask(s.dialog, path + "\nFile not found.\nCheck the file name and try again.", MB_OK | MB_ICONWARNING);
            return;
        }
        if (s.save && (s.ofn->Flags & OFN_OVERWRITEPROMPT) && FileExists(path) &&
            Ask(s.dialog, path + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONWARNING) != IDYES)
            return;
        // Paths are gathered until each name has passed, so an error or a No at a later name
        // leaves the caller's record untouched.
        paths.push_back(path);
    }
    // A buffer that is too small ends the dialog with an error instead of keeping it open, because
    // the user cannot mend it; the caller can read the needed size and try again.
    if (!StoreResult(s, paths)) {
        End(s, FALSE, FNERR_BUFFERTOOSMALL);
        return;
    }
    // The record is filled before the hook is asked, so the hook can look at the chosen files in
    // it. An answer other than 0 keeps the dialog open with the record already written.
    if (s.explorer) {
        if (Notify(s, CDN_FILEOK) != 0)
            return;
    } else if (CallOldHook(s, s.fileOk, 0, reinterpret_cast<LPARAM>(s.ofn)) != 0) {
        return;
    }
    End(s, TRUE, 0);
}

void OnHelp(FileDialog& s)
{
    // The explorer style tells the child dialog, while the older style sends the registered help
    // message to the owner window, if there is one.
    if (s.explorer)
        Notify(s, CDN_HELP);
    else if (s.ofn->hwndOwner != nullptr)
        SendMessage(s.ofn->hwndOwner, s.help, reinterpret_cast<WPARAM>(s.dialog), reinterpret_cast<LPARAM>(s.ofn));
}

// The explorer dialog's layout with a child dialog: at stc32's place, or
// below the standard controls when the child has no stc32.
void LayOutChild(FileDialog& s, HWND child)
{
    RECT standard;
    GetClientRect(s.dialog, &standard);
    int stdW = standard.right;
    int stdH = standard.bottom;
    RECT childRect;
    GetClientRect(child, &childRect);
    int childW = childRect.right;
    int childH = childRect.bottom;
    POINT offset{0, 0};
    // These sizes hold for a child without stc32: the wider of the two, and both heights added.
    // The branch below replaces them when the area exists.
    int clientW = std::max(stdW, childW);
    int clientH = stdH + childH;
    if (HWND area = GetDlgItem(child, stc32)) {
        RECT r;
        GetWindowRect(area, &r);
        MapWindowPoints(nullptr, child, reinterpret_cast<POINT*>(&r), 2);
        // The area must be at least as large as the standard controls. With 400 by 250 for these
        // and an area of 100 by 50, dx is 300 and dy is 200; an area that is large enough gives 0.
        int dx = std::max(0, stdW - static_cast<int>(r.right - r.left));
        int dy = std::max(0, stdH - static_cast<int>(r.bottom - r.top));
        // Controls right of or below the area make room for the standard ones.
        for (HWND c = GetWindow(child, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            if (c == area)
                continue;
            RECT cr;
            GetWindowRect(c, &cr);
            MapWindowPoints(nullptr, child, reinterpret_cast<POINT*>(&cr), 2);
            int mx = cr.left >= r.right ? dx : 0;
            int my = cr.top >= r.bottom ? dy : 0;
            // Positions are moved without changing the z-order, so the walk through the siblings
            // keeps its order while windows are moved.
            if (mx != 0 || my != 0)
                SetWindowPos(c, nullptr, cr.left + mx, cr.top + my, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        SetWindowPos(area, nullptr, 0, 0, (r.right - r.left) + dx, (r.bottom - r.top) + dy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The standard controls move to the area's corner further down, since they belong to the
        // outer dialog and not to the child.
        offset = POINT{r.left, r.top};
        clientW = childW + dx;
        clientH = childH + dy;
        // The area may begin away from the corner, so the client size must also reach its start
        // plus the standard size.
        clientW = std::max<int>(clientW, r.left + stdW);
        clientH = std::max<int>(clientH, r.top + stdH);
        // The child covers the whole client area here and is put at the bottom of the z-order, so
        // the standard controls lie above it.
        SetWindowPos(child, HWND_BOTTOM, 0, 0, clientW, clientH, SWP_NOACTIVATE);
    } else {
        SetWindowPos(child, HWND_BOTTOM, 0, stdH, std::max(childW, stdW), childH, SWP_NOACTIVATE);
    }
    if (offset.x != 0 || offset.y != 0) {
        for (HWND c = GetWindow(s.dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            if (c == child)
                continue;
            RECT cr;
            GetWindowRect(c, &cr);
            MapWindowPoints(nullptr, s.dialog, reinterpret_cast<POINT*>(&cr), 2);
            SetWindowPos(c, nullptr, cr.left + offset.x, cr.top + offset.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    RECT frame{0, 0, clientW, clientH};
    // Adds the title bar and borders to the wanted client size. The styles are read from the
    // window itself, so a changed frame is taken into account; FALSE means there is no menu.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLong(s.dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLong(s.dialog, GWL_EXSTYLE)));
    SetWindowPos(s.dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR ChildProc(HWND child, UINT msg, WPARAM wParam, LPARAM lParam)
{
    FileDialog* s = nullptr;
    if (msg == WM_INITDIALOG) {
        s = reinterpret_cast<FileDialog*>(lParam);
        SetProp(child, kStateProp, s);
        s->child = child;
        // The layout is done before the hook gets WM_INITDIALOG, so the hook finds its controls at
        // their final places.
        LayOutChild(*s, child);
        // The hook expects the caller's record in lParam, not the internal state that was used to
        // create the window.
        lParam = reinterpret_cast<LPARAM>(s->ofn);
    } else {
        s = StateOf(child);
    }
    if (msg == WM_NCDESTROY)
        RemoveProp(child, kStateProp);
    if (s == nullptr || !(s->ofn->Flags & OFN_ENABLEHOOK))
        return msg == WM_INITDIALOG ? FALSE : FALSE;
    return CallHook(s->ofn->lpfnHook, child, msg, wParam, lParam);
}

void Initialise(FileDialog& s, HWND dialog)
{
    s.dialog = dialog;
    // Set before the controls are filled, so that messages sent to the dialog during the filling
    // already find the state.
    SetProp(dialog, kStateProp, &s);
    OPENFILENAME* ofn = s.ofn;
    if (ofn->lpstrTitle != nullptr)
        SetWindowText(dialog, ofn->lpstrTitle);
    if (HWND types = GetDlgItem(dialog, cmb1)) {
        for (const Filter& f : s.filters)
            SendMessage(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.description.c_str()));
        // Selecting by message sends no CBN_SELCHANGE, so the first filter is not reported to the
        // hook as a change of type.
        SendMessage(types, CB_SETCURSEL, static_cast<WPARAM>(s.filterIndex), 0);
        if (s.filters.empty())
            EnableWindow(types, FALSE);
    }
    if (ofn->Flags & OFN_HIDEREADONLY)
        ShowWindow(GetDlgItem(dialog, chx1), SW_HIDE);
    else
        CheckDlgButton(dialog, chx1, (ofn->Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
    if (!(ofn->Flags & OFN_SHOWHELP))
        ShowWindow(GetDlgItem(dialog, pshHelp), SW_HIDE);
    SetDlgItemText(dialog, edt1, s.initialName.c_str());
    // The lists are filled before the child exists, so this first filling sends no notification;
    // MainProc reports the first folder once the child is ready.
    Refresh(s);
    if (s.explorer && s.hasChild) {
        HWND child = CreateDialogIndirectParam(s.instance, &s.childTemplate, dialog, ChildProc,
                                               reinterpret_cast<LPARAM>(&s));
        if (child != nullptr && IsWindow(child)) {
            ShowWindow(child, SW_SHOWNA);
            // The child has enlarged the dialog in LayOutChild, so its earlier centred place no
            // longer fits.
            PlaceOnScreen(dialog);
        } else {
            // ChildProc may have stored the handle before the window was lost, so it is cleared to
            // keep Notify from using it.
            s.child = nullptr;
        }
    }
    HWND focus = GetFocus();
    // A hook may have set the focus to one of its own controls during its WM_INITDIALOG; that
    // choice is kept.
    if (focus == nullptr || !IsChild(dialog, focus)) {
        HWND name = GetDlgItem(dialog, edt1);
        // A caller's template or hook may have hidden or disabled the name box, and then the list
        // takes the focus.
        if (name != nullptr && (GetWindowLong(name, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(name)) {
            SendMessage(name, EM_SETSEL, 0, -1);
            SetFocus(name);
        } else if (HWND list = GetDlgItem(dialog, lst1)) {
            SetFocus(list);
        }
    }
}

INT_PTR Answer(HWND dialog, LRESULT value)
{
    // The result of a dialog procedure only says whether the message was handled. The real value
    // has to be stored in the window, from where the dialog manager hands it to the sender.
    SetWindowLong(dialog, DWLP_MSGRESULT, value);
    return TRUE;
}

INT_PTR MainProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        FileDialog& s = *reinterpret_cast<FileDialog*>(lParam);
        Initialise(s, dialog);
        if (!s.explorer && (s.ofn->Flags & OFN_ENABLEHOOK) && s.ofn->lpfnHook != nullptr) {
            // The older hook's own focus choice counts when it answers FALSE.
            s.ofn->lpfnHook(dialog, WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(s.ofn));
        } else {
            // Sent only after Initialise has built the child and filled the lists. The folder
            // notification follows, so a hook learns of the starting folder the same way as of
            // later ones.
            Notify(s, CDN_INITDONE);
            Notify(s, CDN_FOLDERCHANGE);
        }
        // FALSE keeps the focus that Initialise or the hook has set; TRUE would let the system
        // choose the first tab stop.
        return FALSE;
    }
    FileDialog* sp = StateOf(dialog);
    // Messages sent before WM_INITDIALOG arrive without a state and are left to the default
    // handling.
    if (sp == nullptr)
        return FALSE;
    FileDialog& s = *sp;
    if (msg == WM_NCDESTROY) {
        RemoveProp(dialog, kStateProp);
        return FALSE;
    }
    if (!s.explorer && (s.ofn->Flags & OFN_ENABLEHOOK) && s.ofn->lpfnHook != nullptr) {
        // An answer other than 0 means the older hook has dealt with the message, and the handling
        // below is left out, also for OK and Cancel.
        if (INT_PTR r = static_cast<INT_PTR>(s.ofn->lpfnHook(dialog, msg, wParam, lParam)))
            return r;
        // The hook may have destroyed the dialog, after which its controls can no longer be used.
        if (!IsWindow(dialog))
            return TRUE;
    }
    switch (msg) {
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        int code = HIWORD(wParam);
        switch (id) {
        case IDOK: OnOk(s); return TRUE;
        // A cancel answers FALSE with the error 0, by which the caller can tell it from a failure.
        case IDCANCEL: End(s, FALSE, 0); return TRUE;
        case pshHelp: OnHelp(s); return TRUE;
        case lst1:
        case lst2:
            if (code == LBN_SELCHANGE) {
                OnListSelection(s, id);
            } else if (code == LBN_DBLCLK) {
                HWND list = GetDlgItem(dialog, id);
                std::vector<int> selected = SelectedIndexes(list);
                // A double click acts on exactly one selected item: a folder is opened, and a file
                // goes the same way as the OK button.
                const Entry* e = selected.size() == 1 ? EntryAt(s, list, selected[0]) : nullptr;
                if (e != nullptr && e->folder)
                    Navigate(s, e->name == ".." ? ParentFolder(s.folder) : JoinPath(s.folder, e->name));
                else if (e != nullptr)
                    OnOk(s);
            }
            return TRUE;
        case cmb1:
            if (code == CBN_SELCHANGE) {
                LRESULT at = SendDlgItemMessage(dialog, cmb1, CB_GETCURSEL, 0, 0);
                // Choosing the same type again changes nothing, and a typed pattern stays in
                // force.
                if (at >= 0 && at != s.filterIndex) {
                    s.filterIndex = static_cast<int>(at);
                    // The record is updated before CDN_TYPECHANGE is sent, so the hook reads the
                    // new number, which counts from 1.
                    s.ofn->nFilterIndex = static_cast<DWORD>(at + 1);
                    s.patternOverride.clear();
                    Refresh(s);
                    Notify(s, CDN_TYPECHANGE);
                }
            }
            return TRUE;
        case cmb2:
            if (code == CBN_SELCHANGE) {
                LRESULT at = SendDlgItemMessage(dialog, cmb2, CB_GETCURSEL, 0, 0);
                if (at >= 0) {
                    char path[MAX_PATH * 4];
                    // CB_GETLBTEXT takes no buffer size, so the length is asked first and must
                    // leave room for the zero. Choosing the folder already shown does nothing.
                    if (SendDlgItemMessage(dialog, cmb2, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0) <
                            static_cast<LRESULT>(sizeof path) &&
                        SendDlgItemMessage(dialog, cmb2, CB_GETLBTEXT, static_cast<WPARAM>(at),
                                           reinterpret_cast<LPARAM>(path)) > 0 &&
                        WithoutSlash(path) != s.folder)
                        Navigate(s, path);
                }
            }
            return TRUE;
        default: return FALSE;
        }
    }
    // The CDM messages that read text pass the buffer size in wParam and the buffer in lParam, and
    // the answer is the size needed.
    case CDM_GETSPEC: return Answer(dialog, CopyOut(ItemText(dialog, edt1), wParam, lParam));
    case CDM_GETFOLDERPATH: return Answer(dialog, CopyOut(s.folder, wParam, lParam));
    case CDM_GETFILEPATH: {
        std::string text = Trim(ItemText(dialog, edt1));
        std::string path;
        if (text.empty()) {
            // With an empty name box the path is that of the shown folder.
            path = s.folder;
        } else if (s.multi && text.find('"') != std::string::npos) {
            // Several names are answered as full paths, each in quotes with a space between,
            // unlike the stored result, which names the folder once.
            for (const std::string& n : SplitNames(text))
                path += (path.empty() ? "\"" : " \"") + Resolve(s, n) + "\"";
        } else {
            path = Resolve(s, text);
        }
        return Answer(dialog, CopyOut(path, wParam, lParam));
    }
    case CDM_SETCONTROLTEXT:
        SetDlgItemText(dialog, static_cast<int>(wParam), reinterpret_cast<LPCSTR>(lParam));
        return Answer(dialog, 0);
    case CDM_HIDECONTROL:
        ShowWindow(GetDlgItem(dialog, static_cast<int>(wParam)), SW_HIDE);
        return Answer(dialog, 0);
    case CDM_SETDEFEXT:
        // A null pointer removes the default extension, and WithDefaultExtension then leaves names
        // as typed.
        s.defExt = lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "";
        return Answer(dialog, 0);
    default: return FALSE;
    }
}

DialogTemplate StandardTemplate(bool save, bool multi)
{
    TemplateBuilder b(save ? "Save As" : "Open", 280, 170,
                      DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN);
    b.Static(stc4, "Look &in:", 7, 6, 42, 8);
    // The order of these calls is the tab order. A combo box's height includes its opened list, so
    // 120 is not the height of the closed box.
    b.Add("COMBOBOX", cmb2, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 52, 4, 160, 120);
    // There is no lst2 here, so folders and files share this list. It has no sort style, which
    // keeps the order that Refresh made, folders first.
    b.Add("LISTBOX", lst1, "",
          LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP | (multi ? LBS_EXTENDEDSEL : 0),
          7, 22, 266, 88);
    b.Static(stc3, "File &name:", 7, 120, 50, 8);
    b.Add("EDIT", edt1, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 60, 118, 152, 12);
    b.Static(stc2, save ? "Save as &type:" : "Files of &type:", 7, 138, 50, 8);
    b.Add("COMBOBOX", cmb1, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 60, 136, 152, 80);
    b.Button(chx1, "Open as &read-only", BS_AUTOCHECKBOX, 60, 154, 100, 10);
    b.Button(IDOK, save ? "&Save" : "&Open", BS_DEFPUSHBUTTON, 222, 117, 50, 14);
    b.Button(IDCANCEL, "Cancel", BS_PUSHBUTTON, 222, 135, 50, 14);
    b.Button(pshHelp, "&Help", BS_PUSHBUTTON, 222, 153, 50, 14);
    return b.Template();
}

// The child dialog of the explorer style: the caller's template made a
// control parent, or an empty one that only carries the hook.
DialogTemplate AsChild(DialogTemplate t)
{
    // The bits of a window of its own do not fit an embedded child. WS_VISIBLE goes too, so the
    // child appears only when Initialise shows it after the layout.
    t.style &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | DS_CENTER | WS_VISIBLE |
                 WS_DISABLED);
    // DS_CONTROL marks the dialog as part of its parent, so that the keyboard can move between the
    // controls of both.
    t.style |= WS_CHILD | DS_CONTROL | WS_CLIPSIBLINGS;
    t.x = 0;
    t.y = 0;
    t.caption.clear();
    return t;
}

BOOL RunFileDialog(OPENFILENAME* ofn, bool save)
{
    // Clears the error of an earlier dialog, so that the value read after this run belongs to it.
    SetExtendedError(0);
    if (ofn == nullptr || (ofn->lStructSize != sizeof(OPENFILENAME) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400)) {
        SetExtendedError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    // The buffer is needed from the start, since it brings the initial name and takes the result.
    if (ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) {
        SetExtendedError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if ((ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook == nullptr) {
        SetExtendedError(CDERR_NOHOOK);
        return FALSE;
    }
    FileDialog s;
    s.ofn = ofn;
    s.save = save;
    s.explorer = (ofn->Flags & OFN_EXPLORER) != 0;
    s.multi = (ofn->Flags & OFN_ALLOWMULTISELECT) != 0;
    s.instance = ofn->hInstance;
    s.defExt = ofn->lpstrDefExt != nullptr ? ofn->lpstrDefExt : "";
    // The dot is added by WithDefaultExtension, so ".txt" and "txt" must come to the same.
    while (!s.defExt.empty() && s.defExt[0] == '.')
        s.defExt.erase(0, 1);
    s.filters = ParseFilters(ofn->lpstrFilter);
    s.filterIndex = 0;
    // The caller counts from 1: with 3 filters, 2 becomes 1. The values 0 and 4 are out of range
    // and leave the first filter chosen.
    if (ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= s.filters.size())
        s.filterIndex = static_cast<int>(ofn->nFilterIndex) - 1;
    s.lbSelChanged = RegisterWindowMessage(LBSELCHSTRING);
    s.fileOk = RegisterWindowMessage(FILEOKSTRING);
    s.help = RegisterWindowMessage(HELPMSGSTRING);

    // The starting folder: the folder of the given name, else the initial
    // folder, else the working folder.
    std::string given(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
    // The name was read no further than nMaxFile, so a buffer without a closing zero is not
    // overrun.
    size_t cut = NameStart(given);
    std::string start;
    if (cut > 0) {
        std::string f = AbsolutePath(given.substr(0, cut).c_str());
        if (FolderExists(f))
            start = f;
    }
    if (start.empty() && ofn->lpstrInitialDir != nullptr && *ofn->lpstrInitialDir != '\0') {
        std::string f = AbsolutePath(ofn->lpstrInitialDir);
        if (FolderExists(f))
            start = f;
    }
    if (start.empty()) {
        char cwd[MAX_PATH * 4];
        if (GetCurrentDirectory(sizeof cwd, cwd) > 0)
            start = cwd;
        else
            start = "/";
    }
    s.folder = WithoutSlash(start);
    // The folder is cut from the given name only when it became the starting folder. "/a/b.txt"
    // shows "b.txt" if "/a" exists; otherwise the whole text stays in the name box.
    s.initialName = (cut > 0 && start == AbsolutePath(given.substr(0, cut).c_str())) ? given.substr(cut) : given;
    // A given name such as "*.txt" acts like a typed pattern and filters the first listing
    // already.
    if (HasWildcard(s.initialName))
        s.patternOverride = s.initialName.substr(NameStart(s.initialName));

    DialogTemplate main;
    if (!s.explorer && (ofn->Flags & OFN_ENABLETEMPLATE)) {
        if (!LoadCallerTemplate(ofn->hInstance, ofn->lpTemplateName, &main))
            return FALSE;
    } else {
        main = StandardTemplate(save, s.multi);
    }
    // The explorer style keeps the standard dialog and puts the caller's template inside it. With
    // a hook alone the child is made from an empty template, so the hook still has a window to
    // receive its messages.
    if (s.explorer && (ofn->Flags & (OFN_ENABLETEMPLATE | OFN_ENABLEHOOK))) {
        DialogTemplate child;
        if (ofn->Flags & OFN_ENABLETEMPLATE) {
            if (!LoadCallerTemplate(ofn->hInstance, ofn->lpTemplateName, &child))
                return FALSE;
        }
        s.childTemplate = AsChild(child);
        s.hasChild = true;
    }
    // Backspace in the file list goes up one folder.
    auto keys = [&s](MSG& msg) {
        if (msg.message != WM_KEYDOWN || msg.wParam != VK_BACK || s.dialog == nullptr)
            return false;
        HWND list = GetDlgItem(s.dialog, lst1);
        // Only a key sent to the file list itself counts, so Backspace still deletes text in the
        // name box. At the root the key goes on to the normal handling.
        if (list == nullptr || msg.hwnd != list || s.folder == "/")
            return false;
        Navigate(s, ParentFolder(s.folder));
        return true;
    };
    if (!RunCommonDialog(ofn->hInstance, main, ofn->hwndOwner, MainProc, reinterpret_cast<LPARAM>(&s), &s.done,
                         keys)) {
        // An error that is already set tells more about the cause, so the general one is used only
        // when there is none.
        if (CommDlgExtendedError() == 0)
            SetExtendedError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    // Reaching this point means the dialog ended normally; TRUE comes from an accepted choice,
    // FALSE from a cancel or a buffer that was too small.
    return s.result;
}

} // namespace

} // namespace vl::platform::commdlg

BOOL GetOpenFileName(OPENFILENAME* ofn) { return vl::platform::commdlg::RunFileDialog(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return vl::platform::commdlg::RunFileDialog(ofn, true); }
