/*
 * Lets the user pick a folder and hands it back in the caller's buffer, with a wildcard pattern
 * added for every kind but source. BrowseForFolder works out the start folder, then runs either
 * the shell's folder browser (move, copy, source) or an Open dialog whose name box is hidden. The
 * dialog callbacks reach the running call through g_chooser, so its kind, result code and start
 * folder must be set before a dialog opens. The template name and the host's callbacks are set
 * separately and last from call to call. An answer that does not fit in 260 characters is refused
 * with a message and reported as cancelled.
 */
#include "formats/FileDialogFilter.h"
#include "formats/FolderChooser.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/CommonDialogs.h"
#include "platform/win/Files.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"
#include "platform/framework/WinApp.h"
#include "services/EngineServices.h"
#include "services/HelpContext.h"
#include "services/WindowHelpers.h"

namespace {

// Callers must pass a buffer of at least this many characters: 259 for the path and one for the
// zero.
constexpr size_t kPathBufferSize = 260;
constexpr size_t kDialogFileBufferSize = 4096;
constexpr int kTitleLimit = 80;
// Counted without the closing zero; see Join for what happens at the limit.
constexpr size_t kJoinedPatternLimit = 127;

// Titles of the choosers.
constexpr UINT kTitleSearch = 1607;
constexpr UINT kTitlePlugIns = 1608;
constexpr UINT kTitleCatalogImages = 1619;
constexpr UINT kTitleCatalogFiles = 1620;
constexpr UINT kTitleMove = 1536;
constexpr UINT kTitleCopy = 1537;
constexpr UINT kTitleSource = 1677;
// The browser's status text when the start folder itself is selected.
constexpr UINT kStartFolderRefused = 1538;
// A folder that cannot be opened, with its path.
constexpr UINT kFolderCannotBeOpened = 1184;

constexpr int32_t kFolderHelpContext = 393;

// The text the hidden file-name box always holds.
constexpr char kHiddenName[] = "a";

// The dialog reports the user's choice as a position in the list, so the rows must stay in the
// order in which the filter text was built. Extension and pattern can differ: the PCX row lists
// "*.PC?" but answers "*.PCX".
struct FolderTypeRow {
    int16_t type;
    UINT description;
    std::string extension; // what the answer gets after "*."
    std::string pattern;   // what the dialog lists
};

// templateName and host outlive a call; BrowseForFolder sets kind, resultCode and startFolder anew
// each time, and the hook sets firstPaint when its dialog opens. There is one instance, so it
// serves one chooser at a time.
struct ChooserState {
    std::string templateName;
    FolderChooserHost host;
    int16_t kind = kFolderKindSearch;
    int16_t resultCode = kFolderChosen;
    bool firstPaint = false;
    std::string startFolder;
};
ChooserState g_chooser;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string WithoutTrailingSeparator(std::string folder)
{
    // The size test keeps a lone root: "/art//" becomes "/art", but "/" stays "/" instead of
    // turning into an empty path.
    while (folder.size() > 1 && IsSeparator(folder.back()))
        folder.pop_back();
    return folder;
}

// The folder part of a buffer: a last part holding a wildcard is a pattern.
std::string FolderOfBuffer(const char* buffer)
{
    // The length is bounded, so a buffer filled to the end without a zero is still read only up to
    // 259 characters.
    std::string text(buffer, strnlen(buffer, kPathBufferSize - 1));
    const size_t cut = text.find_last_of("/\\");
    const std::string last = cut == std::string::npos ? text : text.substr(cut + 1);
    if (last.find_first_of("*?") != std::string::npos)
        text = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    return WithoutTrailingSeparator(text);
}

// Decides by kind whether the caller's buffer or the host's folder wins. The host's callbacks may
// be unset or return null, and then the buffer's folder is used. The result can be empty, which
// BrowseForFolder turns into the current folder.
std::string StartFolder(const char* buffer, int16_t kind)
{
    const std::string given = FolderOfBuffer(buffer);
    const char* working = g_chooser.host.workingFolder != nullptr ? g_chooser.host.workingFolder() : nullptr;
    switch (kind) {
    case kFolderKindPlugIns:
        if (g_chooser.host.plugInFolder != nullptr && g_chooser.host.plugInFolder() != nullptr)
            return WithoutTrailingSeparator(g_chooser.host.plugInFolder());
        return given;
    case kFolderKindCatalogImages:
    case kFolderKindCatalogFiles:
    case kFolderKindMove:
    case kFolderKindCopy: return given;
    // A source folder already in the buffer wins over the working folder; for the search kind
    // below it is the other way round.
    case kFolderKindSource: return given.empty() && working != nullptr ? std::string(working) : given;
    default: return working != nullptr ? std::string(working) : given;
    }
}

bool StoreAnswer(char* buffer, const std::string& answer)
{
    // A folder too deep for the caller's buffer cannot be handed back whole.
    if (answer.size() >= kPathBufferSize)
        return false;
    // The extra character is the closing zero; the size test above leaves room for it.
    std::memcpy(buffer, answer.c_str(), answer.size() + 1);
    return true;
}

// A chosen folder whose path is too long for the caller's buffer cannot be
// opened. The user is told which folder, rather than the chooser closing as
// if cancelled; the path is never handed back cut short.
int16_t RefuseTooLongFolder(const std::string& folder)
{
    const std::string format = LoadResourceText(kFolderCannotBeOpened);
    // If the resource text is missing, the bare path is shown, so the message box is never empty.
    const std::string text = format.empty() ? folder : FormatResourceText(format.c_str(), folder.c_str(), 0);
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
    return kFolderChooserCancelled;
}

// ---- The shell's folder browser (moving, copying, typed source folders) ----

// Whether a folder is the one the chooser started in. Names that differ only
// in case are different folders here, and a folder reached through a link is
// still the start folder.
bool IsStartFolder(const char* selected)
{
    const std::string folder = WithoutTrailingSeparator(selected);
    if (folder == g_chooser.startFolder)
        return true;
    // Equal text settles the common case without touching the disk. Otherwise stat follows links,
    // and the same device and inode mean the same folder. If either stat fails, the folder counts
    // as a different one.
    struct stat chosen {}, start {};
    return ::stat(folder.c_str(), &chosen) == 0 && ::stat(g_chooser.startFolder.c_str(), &start) == 0 &&
           chosen.st_dev == start.st_dev && chosen.st_ino == start.st_ino;
}

int FolderBrowseCallback(HWND browser, UINT msg, LPARAM param, LPARAM)
{
    if (msg == BFFM_INITIALIZED) {
        // TRUE says that the last argument is a path string and not an item list.
        SendMessage(browser, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(g_chooser.startFolder.c_str()));
        return 0;
    }
    // Only moving and copying refuse the start folder; a source chooser accepts it.
    if (msg == BFFM_SELCHANGED && (g_chooser.kind == kFolderKindMove || g_chooser.kind == kFolderKindCopy)) {
        char selected[MAX_PATH] = "";
        SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(param), selected);
        // Moving or copying files into the folder they come from does nothing.
        const bool start = IsStartFolder(selected);
        const std::string status = start ? LoadResourceText(kStartFolderRefused, kTitleLimit) : std::string();
        // OK is switched on again as soon as another folder is selected, and the empty status text
        // then clears the earlier refusal.
        SendMessage(browser, BFFM_ENABLEOK, 0, start ? 0 : 1);
        SendMessage(browser, BFFM_SETSTATUSTEXT, 0, reinterpret_cast<LPARAM>(status.c_str()));
    }
    return 0;
}

int16_t RunFolderBrowser(char* buffer, int16_t kind)
{
    const UINT titleId = kind == kFolderKindMove ? kTitleMove : kind == kFolderKindCopy ? kTitleCopy : kTitleSource;
    const std::string title = LoadResourceText(titleId, kTitleLimit);
    BROWSEINFO info{};
    // A source chooser belongs to whichever window is active and leaves the engine's windows
    // alone. The other kinds belong to the engine's owner window and hold the engine's windows
    // while the browser is open.
    info.hwndOwner = kind == kFolderKindSource ? GetActiveWindow() : GetEngineOwnerWindow();
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | (kind == kFolderKindSource ? 0 : BIF_STATUSTEXT);
    info.lpfn = FolderBrowseCallback;
    const bool modal = kind != kFolderKindSource;
    EngineWindowsHold hold;
    if (modal)
        hold = HoldEngineWindows();
    LPITEMIDLIST chosen = SHBrowseForFolder(&info);
    if (modal)
        ReleaseEngineWindows(hold);
    if (chosen == nullptr)
        return kFolderChooserCancelled;
    // The path is copied before ILFree releases the item list, because the refusal below still
    // needs it.
    const std::string path = chosen->path;
    char folder[MAX_PATH] = "";
    const BOOL named = SHGetPathFromIDList(chosen, folder);
    ILFree(chosen);
    // The conversion writes into a MAX_PATH buffer. When it fails, the length of the item's own
    // path tells a folder that is too deep, which the user is told about, from an item without a
    // usable path, which counts as a cancel.
    if (!named)
        return path.size() >= MAX_PATH ? RefuseTooLongFolder(path) : kFolderChooserCancelled;
    std::string answer = folder;
    if (kind != kFolderKindSource) {
        answer = WithoutTrailingSeparator(folder);
        if (answer != "/")
            answer += '/';
        answer += "*.*";
    }
    // The pattern counts too: a folder of 255 characters makes an answer of 259 and fits, one of
    // 256 makes 260 and is refused.
    if (answer.size() >= kPathBufferSize)
        return RefuseTooLongFolder(WithoutTrailingSeparator(folder));
    return StoreAnswer(buffer, answer) ? kFolderChosen : kFolderChooserCancelled;
}

// ---- The Open dialog trimmed to folders ----

void AddRow(std::vector<FolderTypeRow>& rows, int16_t type, UINT description, const char* extension,
            const char* pattern = nullptr)
{
    rows.push_back({type, description, extension, pattern != nullptr ? pattern : std::string("*.") + extension});
}

// Adds a pattern whole or not at all, since a pattern cut short would list the wrong files. With
// 125 characters in the list, "*.BMP" needs 6 more with its semicolon, which passes 127, so it is
// left out.
void Join(std::string& list, const std::string& pattern)
{
    const size_t added = pattern.size() + (list.empty() ? 0 : 1);
    if (list.size() + added > kJoinedPatternLimit)
        return;
    if (!list.empty())
        list += ';';
    list += pattern;
}

// The rows of a kind and the 1-based row shown first.
std::vector<FolderTypeRow> BuildFolderTypeList(int16_t kind, DWORD* preselected)
{
    std::vector<FolderTypeRow> rows;
    switch (kind) {
    case kFolderKindPlugIns:
        AddRow(rows, -1, 1595, "*");
        AddRow(rows, 201, 1606, "8B?");
        *preselected = 2;
        return rows;
    case kFolderKindSource:
        // A pattern no file matches: only folders show.
        AddRow(rows, -1, 1595, "~#$");
        *preselected = 1;
        return rows;
    case kFolderKindCatalogFiles:
        AddRow(rows, 202, 1610, "COL");
        AddRow(rows, -1, 1595, "*");
        *preselected = 1;
        return rows;
    default: break;
    }
    if (kind != kFolderKindCatalogImages)
        AddRow(rows, 23, 1598, "SSD");
    // Rows before this index go into the list of everything but not into the media list. For
    // catalog images the index is 0, so both lists are the same.
    const size_t firstMedia = rows.size();
    AddRow(rows, 100, 1612, "AVI");
    AddRow(rows, 7, 1583, "BMP");
    AddRow(rows, 3, 1605, "EPS");
    AddRow(rows, 28, 1621, "FPX");
    AddRow(rows, 6, 1587, "GIF");
    AddRow(rows, 11, 1591, "JPG");
    AddRow(rows, 4, 1585, "PCT");
    AddRow(rows, 2, 1582, "PCX", "*.PC?");
    AddRow(rows, 20, 1593, "PCD");
    AddRow(rows, 24, 1600, "PSD");
    AddRow(rows, 0, 1580, "TIF");
    AddRow(rows, 101, 1613, "WAV");
    std::string every, media;
    // This runs before the three catch-all rows are added; otherwise "*.*" would get into the
    // joined lists and make them match every file.
    for (size_t i = 0; i < rows.size(); ++i) {
        Join(every, rows[i].pattern);
        if (i >= firstMedia)
            Join(media, rows[i].pattern);
    }
    AddRow(rows, -1, 1595, "*");
    // The joined rows have "*" as extension, so choosing one of them answers "*.*" and not the
    // long joined pattern.
    AddRow(rows, -3, 1596, "*", media.c_str());
    AddRow(rows, -2, 1602, "*", every.c_str());
    *preselected = static_cast<DWORD>(rows.size() - 1);
    return rows;
}

// The text has zeros inside it, so it must be handled as a string with a length; the last zero
// added here ends the list for the dialog.
std::string FilterText(const std::vector<FolderTypeRow>& rows)
{
    std::string filter;
    for (const FolderTypeRow& row : rows)
        AppendFileFilterRow(&filter, row.description, row.pattern);
    filter += '\0';
    return filter;
}

UINT TitleOf(int16_t kind)
{
    switch (kind) {
    case kFolderKindPlugIns: return kTitlePlugIns;
    case kFolderKindCatalogImages: return kTitleCatalogImages;
    case kFolderKindCatalogFiles: return kTitleCatalogFiles;
    default: return kTitleSearch;
    }
}

// Selecting an entry or changing folder can alter the name box. The dialog needs some name there
// to close with OK, and RunFileDialog cuts that name off again.
void PutNameBack(HWND dialog)
{
    SendMessage(dialog, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(kHiddenName));
}

// The extra buttons go below the standard controls, lined up with Cancel;
// the child window and the dialog grow to hold them.
void LayoutFolderDialogButtons(HWND child)
{
    HWND dialog = GetParent(child);
    HWND area = GetDlgItem(child, stc32);
    HWND first = GetDlgItem(child, kFolderFirstButtonId);
    HWND second = GetDlgItem(child, kFolderSecondButtonId);
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    // The area, the first button and Cancel are needed to work out positions; the second button
    // and the note are optional.
    if (area == nullptr || first == nullptr || cancel == nullptr)
        return;
    // GetWindowRect answers in screen coordinates, but MoveWindow wants those of the parent's
    // client area. Mapping two points converts both corners of the rectangle.
    auto childRect = [child](HWND window) {
        RECT r{};
        GetWindowRect(window, &r);
        MapWindowPoints(nullptr, child, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    RECT areaRect = childRect(area);
    areaRect.bottom += 5;
    MoveWindow(area, areaRect.left, areaRect.top, areaRect.right - areaRect.left, areaRect.bottom - areaRect.top,
               TRUE);
    const RECT cancelRect = childRect(cancel);
    // The buttons end where Cancel ends, as wide as Cancel or as their
    // captions need: the template's width would pass the dialog's edge.
    auto widthFor = [&](HWND button) {
        char caption[128] = "";
        const int n = GetWindowText(button, caption, sizeof caption);
        SIZE text{0, 0};
        if (HDC dc = GetDC(button)) {
            // The caption must be measured in the button's own font. The old font is put back
            // before the device context is released.
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(button, WM_GETFONT, 0, 0)));
            GetTextExtentPoint32(dc, caption, n, &text);
            SelectObject(dc, old);
            ReleaseDC(button, dc);
        }
        // The 16 pixels leave a margin around the caption: with Cancel 75 wide, a 90 pixel caption
        // gives 106. If no device context is available, the width of Cancel or those 16 pixels
        // decide.
        return std::max<int>(cancelRect.right - cancelRect.left, text.cx + 16);
    };
    const RECT firstRect = childRect(first);
    const int firstWidth = widthFor(first);
    const int firstHeight = firstRect.bottom - firstRect.top;
    int left = cancelRect.right - firstWidth;
    MoveWindow(first, left, areaRect.bottom, firstWidth, firstHeight, TRUE);
    int bottom = areaRect.bottom + firstHeight;
    if (second != nullptr) {
        const RECT secondRect = childRect(second);
        const int secondHeight = secondRect.bottom - secondRect.top;
        const int secondWidth = widthFor(second);
        MoveWindow(second, cancelRect.right - secondWidth, bottom + 5, secondWidth, secondHeight, TRUE);
        // The wider button decides where the note has to stop.
        left = std::min<int>(left, cancelRect.right - secondWidth);
        bottom += 5 + secondHeight;
    }
    if (HWND note = GetDlgItem(child, kFolderButtonsNoteId)) {
        const RECT noteRect = childRect(note);
        // The note ends 8 pixels before the leftmost button, and its width is kept from going
        // negative when there is no room.
        const int noteRight = std::min<int>(noteRect.right, left - 8);
        MoveWindow(note, noteRect.left, areaRect.bottom, std::max<int>(noteRight - noteRect.left, 0),
                   noteRect.bottom - noteRect.top, TRUE);
    }
    // The child and then the dialog grow to 5 pixels below the last button.
    RECT childClient{};
    GetClientRect(child, &childClient);
    // With the last button ending at 300 and a client height of 280, both windows grow by 25. A
    // child that is already tall enough is left as it is.
    const int grow = bottom + 5 - childClient.bottom;
    if (grow <= 0)
        return;
    for (HWND window : {child, dialog}) {
        RECT r{};
        GetWindowRect(window, &r);
        // The child is placed in the dialog's client coordinates, while the dialog itself is
        // placed in screen coordinates and needs no mapping.
        if (window == child)
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top + grow, TRUE);
    }
}

void ShowFolderHelp()
{
    ShowHelpForContext(kFolderHelpContext);
}

// The window passed in is the child that holds the template's controls; the standard controls
// belong to its parent, which is why most messages go to the parent.
UINT_PTR FileDialogHookProc(HWND child, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND dialog = GetParent(child);
    switch (msg) {
    case WM_INITDIALOG:
        CenterDialogWindow(dialog);
        SendMessage(dialog, CDM_HIDECONTROL, stc3, 0);
        SendMessage(dialog, CDM_HIDECONTROL, edt1, 0);
        EnableWindow(GetDlgItem(dialog, edt1), FALSE);
        PutNameBack(dialog);
        if (HWND folders = GetDlgItem(dialog, cmb2)) {
            SetFocus(folders);
            SendMessage(folders, LB_SETCURSEL, 0, 0);
        }
        SetFocus(GetDlgItem(dialog, IDOK));
        g_chooser.firstPaint = true;
        return TRUE;
    case WM_PAINT:
        // Done once per dialog: selecting the first entry at every paint would undo the user's own
        // selection.
        if (g_chooser.firstPaint) {
            g_chooser.firstPaint = false;
            SendDlgItemMessage(dialog, lst1, LB_SETCURSEL, 0, 0);
        }
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == pshHelp) {
            ShowFolderHelp();
            return TRUE;
        }
        if (LOWORD(wParam) == kFolderFirstButtonId || LOWORD(wParam) == kFolderSecondButtonId) {
            // The code is stored first, then OK is posted, so the dialog closes as if OK were
            // pressed and RunFileDialog returns the stored code in place of kFolderChosen.
            g_chooser.resultCode =
                LOWORD(wParam) == kFolderFirstButtonId ? kFolderChooserFirstButton : kFolderChooserSecondButton;
            PostMessage(dialog, WM_COMMAND, IDOK, 0);
            return TRUE;
        }
        return 0;
    case WM_NOTIFY: {
        const auto* note = reinterpret_cast<const OFNOTIFY*>(lParam);
        if (note->hdr.code == CDN_SELCHANGE || note->hdr.code == CDN_FOLDERCHANGE)
            PutNameBack(dialog);
        if (note->hdr.code == CDN_INITDONE) {
            // By this notification the standard controls have their final places, so the buttons
            // can be lined up with Cancel. The dialog is centred again afterwards because its size
            // may have changed.
            if (GetDlgItem(child, kFolderFirstButtonId) != nullptr)
                LayoutFolderDialogButtons(child);
            CenterDialogWindow(dialog);
        }
        if (note->hdr.code == CDN_HELP)
            ShowFolderHelp();
        return 0;
    }
    default: return 0;
    }
}

// The open call fails if it is told to use a template that does not exist, so the template is
// looked up first and the plain dialog serves when it is missing.
bool HasTemplate(const std::string& name)
{
    return !name.empty() && FindResource(GetEngineResourceInstance(), name.c_str(), RT_DIALOG) != nullptr;
}

int16_t RunFileDialog(char* buffer, int16_t kind)
{
    DWORD preselected = 1;
    const std::vector<FolderTypeRow> rows = BuildFolderTypeList(kind, &preselected);
    const std::string filter = FilterText(rows);
    const std::string title = LoadResourceText(TitleOf(kind), kTitleLimit);
    // The dialog hands back its folder in a buffer longer than any answer,
    // so that a folder too deep for the caller can be named when refused.
    std::vector<char> fileBuffer(kDialogFileBufferSize, '\0');
    char* file = fileBuffer.data();

    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = kind == kFolderKindSource ? GetActiveWindow() : GetEngineOwnerWindow();
    ofn.hInstance = GetEngineResourceInstance();
    // The dialog gets bare pointers here and below, so filter, title and the file buffer must live
    // until GetOpenFileName returns.
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = preselected;
    ofn.lpstrFile = file;
    ofn.nMaxFile = static_cast<DWORD>(fileBuffer.size());
    ofn.lpstrInitialDir = g_chooser.startFolder.c_str();
    // With a null title the dialog shows its standard one.
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
    ofn.lpfnHook = FileDialogHookProc;
    if (HasTemplate(g_chooser.templateName)) {
        ofn.Flags |= OFN_ENABLETEMPLATE;
        ofn.lpTemplateName = g_chooser.templateName.c_str();
    }
    RegisterWindowMessage(FILEOKSTRING);
    RegisterWindowMessage(SHAREVISTRING);
    RegisterWindowMessage(LBSELCHSTRING);

    const bool modal = kind != kFolderKindSource;
    EngineWindowsHold hold;
    // The hold is released right after the dialog returns, before the cancel test, so that no way
    // out leaves the engine's windows held.
    if (modal)
        hold = HoldEngineWindows();
    const BOOL chosen = GetOpenFileName(&ofn);
    if (modal)
        ReleaseEngineWindows(hold);
    if (HWND owner = ofn.hwndOwner)
        UpdateWindow(owner);
    if (!chosen)
        return kFolderChooserCancelled;

    // nFileOffset is where the name begins: "/art/old/a" has offset 9, which leaves "/art/old/".
    // The minimum keeps the cut inside the text actually returned.
    std::string folder(file, std::min<size_t>(ofn.nFileOffset, strnlen(file, fileBuffer.size())));
    if (folder.empty() || !IsSeparator(folder.back()))
        folder += '/';
    std::string answer = folder;
    if (kind != kFolderKindSource) {
        // The filter index counts from 1, so index 2 means rows[1]. An index outside the list
        // falls back to the first row.
        const size_t row = ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= rows.size() ? ofn.nFilterIndex - 1 : 0;
        answer += "*." + rows[row].extension;
    }
    // Refused before anything, the working folder among it, takes it.
    if (answer.size() >= kPathBufferSize)
        return RefuseTooLongFolder(WithoutTrailingSeparator(folder));
    if (kind == kFolderKindSearch && g_chooser.host.setWorkingFolder != nullptr)
        g_chooser.host.setWorkingFolder(WithoutTrailingSeparator(folder).c_str());
    return StoreAnswer(buffer, answer) ? g_chooser.resultCode : kFolderChooserCancelled;
}

} // namespace

// Applies to later Open dialogs until it is changed; null clears the name, which gives a dialog
// without extra buttons.
void SetFolderDialogTemplate(const char* name) { g_chooser.templateName = name != nullptr ? name : ""; }

void SetFolderChooserHost(const FolderChooserHost& host) { g_chooser.host = host; }

// Refers to the shared state, so a reference kept by the caller shows any host set later.
const FolderChooserHost& GetFolderChooserHost() { return g_chooser.host; }

// Takes the host's working folder, or the process's current folder when the host has none. The
// result ends in a separator so that a file name can be appended directly; it is empty only if
// both sources give nothing.
std::string WorkingFolderForSaving()
{
    const FolderChooserHost& host = GetFolderChooserHost();
    std::string folder;
    if (host.workingFolder != nullptr && host.workingFolder() != nullptr)
        folder = host.workingFolder();
    if (folder.empty()) {
        char buffer[4096] = {};
        if (GetCurrentDirectory(sizeof buffer, buffer) > 0)
            folder = buffer;
    }
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// The buffer is read for the start folder and then overwritten, so it must hold a string, if only
// an empty one, on entry. A kind outside the known range is treated as a search.
int16_t BrowseForFolder(char* buffer, int16_t kind)
{
    if (buffer == nullptr)
        return kFolderChooserCancelled;
    if (kind < kFolderKindSearch || kind > kFolderKindSource)
        kind = kFolderKindSearch;
    g_chooser.kind = kind;
    g_chooser.resultCode = kFolderChosen;
    const std::string start = StartFolder(buffer, kind);
    // The buffer starts out holding the start folder, and keeps it when the
    // user cancels.
    StoreAnswer(buffer, start);
    // Made absolute and stripped so that IsStartFolder can compare it with the browser's paths as
    // text. An empty start becomes ".", the current folder.
    g_chooser.startFolder = WithoutTrailingSeparator(vl::platform::AbsolutePath(start.empty() ? "." : start.c_str()));
    if (kind == kFolderKindMove || kind == kFolderKindCopy || kind == kFolderKindSource)
        return RunFolderBrowser(buffer, kind);
    return RunFileDialog(buffer, kind);
}
