/*
 * Shows the Open dialog with its thumbnail and turns the chosen path into a media entry. Both
 * public entry points set the mode in g_open and call RunOpenDialog, which builds the type rows
 * and the filter text and then blocks in GetOpenFileName. While it blocks, the hook procedure
 * makes a new preview entry for each selection and keeps it in g_open. After a choice
 * RunOpenDialog takes that entry over, or makes another if the path differs, and hands it to its
 * caller. Since g_open is shared, the mode has to be set before the dialog runs and stay put until
 * it returns.
 */
#include "formats/FileDialogFilter.h"
#include "formats/OpenImageDialog.h"
#include "formats/RefusedFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "formats/FolderChooser.h"
#include "formats/ImageEntry.h"
#include "formats/MediaEntryFactory.h"
#include "imaging/image/ImageWindows.h"
#include "model/MediaFile.h"
#include "platform/framework/WinApp.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"
#include "services/EngineServices.h"
#include "services/HelpContext.h"
#include "services/Status.h"
#include "services/WindowHelpers.h"

namespace {

constexpr size_t kPathBufferSize = 260;
constexpr int kTitleLimit = 80;
constexpr size_t kJoinedPatternLimit = 127;
constexpr UINT kOpenTitle = 9101;
constexpr UINT kOpenTitleForEntry = 9102;
constexpr UINT kAlbumExtensionString = 32878;
constexpr UINT kNoEntryKindString = 7031;
constexpr char kOpenTemplate[] = "WIN95COMMONOPENDIALOG";
constexpr int32_t kOpenHelpContext = 249;

// State shared between RunOpenDialog and the hook, which gets no pointer of its own to it. The
// preview entry is owned here until RunOpenDialog takes it; rememberedType outlives each run of
// the dialog.
struct OpenDialogState {
    int16_t rememberedType = -2;
    bool entryMode = false;
    MediaFile* preview = nullptr;
    char previewPath[kPathBufferSize] = "";
};
OpenDialogState g_open;

// Adds a pattern whole or not at all, so the list never ends in half an extension. The separator
// counts towards the limit: with 120 characters present, "*.TIF" makes 126 and fits, while
// "*.PCX;*.PCC" would make 132 and is left out.
void Join(std::string& list, const std::string& pattern)
{
    const size_t added = pattern.size() + (list.empty() ? 0 : 1);
    if (list.size() + added > kJoinedPatternLimit)
        return;
    if (!list.empty())
        list += ';';
    list += pattern;
}

void DropPreview()
{
    // The pointer is cleared along with the delete because WM_PAINT tests it, and a paint may
    // arrive before another selection is made.
    delete g_open.preview;
    g_open.preview = nullptr;
}

HWND PreviewControl(HWND child) { return GetDlgItem(child, kOpenPreviewId); }

// The preview square in the hook window's client coordinates.
RECT PreviewArea(HWND child)
{
    HWND control = PreviewControl(child);
    RECT client{};
    // Without the control the rectangle is all zeros, so invalidating it repaints nothing.
    if (control == nullptr)
        return client;
    GetClientRect(control, &client);
    // The thumbnail is drawn in the hook window and not in the control, so the corners have to
    // move from one coordinate system to the other. The rectangle is passed as two points.
    MapWindowPoints(control, child, reinterpret_cast<POINT*>(&client), 2);
    return GetPreviewRect(client);
}

void InvalidatePreview(HWND child)
{
    const RECT area = PreviewArea(child);
    InvalidateRect(child, &area, TRUE);
}

void PaintPreview(HWND child)
{
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(child, &paint);
    if (g_open.preview != nullptr && dc != nullptr) {
        ImageWindowRecord record;
        record.window = child;
        record.dc = dc;
        record.viewMask = kViewAllColorChannels;
        record.zoomNumerator = record.zoomDenominator = 1;
        RECT client{};
        GetClientRect(child, &client);
        record.clientRect = ShortRect(0, 0, static_cast<int16_t>(client.right), static_cast<int16_t>(client.bottom));
        record.color = 0xFFFFFF;
        RECT area = PreviewArea(child);
        g_open.preview->DrawThumbnailOrBuild(&record, &area, 0);
    }
    // Runs even when nothing was drawn, as each BeginPaint needs its EndPaint.
    EndPaint(child, &paint);
}

void ShowOpenHelp()
{
    ShowHelpForContext(kOpenHelpContext);
}

void SelectionChanged(HWND child)
{
    // The old entry goes first, so that when the dialog has no path to give, the preview is empty
    // and does not show the file selected before.
    DropPreview();
    char path[kPathBufferSize] = "";
    if (SendMessage(GetParent(child), CDM_GETFILEPATH, sizeof path, reinterpret_cast<LPARAM>(path)) > 0) {
        std::memcpy(g_open.previewPath, path, sizeof path);
        g_open.preview = CreateMediaEntryForPath(path, g_open.entryMode);
    }
    // The thumbnail is drawn only once the selection has rested.
    if (SetTimer(child, kOpenPreviewId, 2 * GetDoubleClickTime(), nullptr) == 0)
        InvalidatePreview(child);
}

UINT_PTR OpenPreviewHookProc(HWND child, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // With the Explorer style the hook gets a child window of the dialog, so centring, focus and
    // the path query go to its parent.
    HWND dialog = GetParent(child);
    switch (msg) {
    case WM_INITDIALOG:
        DropPreview();
        InvalidatePreview(child);
        CenterDialogWindow(dialog);
        ShowWindow(GetDlgItem(child, kOpenExtraItemFirstId), SW_HIDE);
        ShowWindow(GetDlgItem(child, kOpenExtraItemSecondId), SW_HIDE);
        return TRUE;
    case WM_TIMER:
        if (wParam != static_cast<WPARAM>(kOpenPreviewId))
            return 0;
        // Windows timers repeat; killing this one makes it fire once for each selection.
        KillTimer(child, kOpenPreviewId);
        InvalidatePreview(child);
        return TRUE;
    case WM_PAINT:
        // Returning 0 leaves the message to the default dialog procedure, which paints the
        // background and validates the area.
        if (g_open.preview == nullptr)
            return 0;
        PaintPreview(child);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == pshHelp) {
            ShowOpenHelp();
            return TRUE;
        }
        if (LOWORD(wParam) == kOpenMakePreviewId) {
            if (g_open.preview != nullptr)
                g_open.preview->BuildThumbnail();
            InvalidatePreview(child);
            SetFocus(dialog);
            return TRUE;
        }
        return 0;
    case WM_NOTIFY: {
        const auto* note = reinterpret_cast<const OFNOTIFY*>(lParam);
        // CDN_INITDONE arrives once the dialog has arranged its controls around the template,
        // which can change its size, so it is centred again after WM_INITDIALOG did so.
        if (note->hdr.code == CDN_SELCHANGE)
            SelectionChanged(child);
        else if (note->hdr.code == CDN_INITDONE)
            CenterDialogWindow(dialog);
        else if (note->hdr.code == CDN_HELP)
            ShowOpenHelp();
        return 0;
    }
    default: return 0;
    }
}

// The folder part of a path without its separator ("" when it has none;
// the root keeps its separator).
std::string FolderOf(const std::string& path)
{
    // The offset of the name decides the cut: "D:\pics\a.bmp" gives 8 and the folder "D:\pics",
    // "D:\a.bmp" gives 3 and keeps "D:\", and "/a.bmp" gives 1 and keeps "/".
    const size_t name = static_cast<size_t>(FindFileNamePart(path.c_str()) - path.c_str());
    if (name == 0)
        return {};
    if (name == 1 || (name == 3 && path[1] == ':'))
        return path.substr(0, name);
    return path.substr(0, name - 1);
}

const char* WorkingFolder()
{
    const FolderChooserHost& host = GetFolderChooserHost();
    return host.workingFolder != nullptr ? host.workingFolder() : nullptr;
}

// Runs the dialog; the chosen entry (the caller's) or null.
MediaFile* RunOpenDialog(const std::string& initialFolder, const char* initialName, const char* entryName)
{
    const std::vector<OpenTypeRow> rows = BuildOpenTypeList(g_open.entryMode);
    const std::string filter = BuildOpenFilterText(rows);
    char file[kPathBufferSize] = "";
    if (initialName != nullptr)
        std::snprintf(file, sizeof file, "%s", initialName);
    DWORD filterIndex = 1;
    // For an entry, which lists no albums, collections, movies or sounds,
    // the row of every type stands for the media row while it runs; the
    // remembered type changes only with a choice.
    const int16_t shown = g_open.entryMode && g_open.rememberedType == -2 ? int16_t{-3} : g_open.rememberedType;
    // The matching row's pattern replaces the initial name in the buffer. The name stays only when
    // no row has the shown type: with type 23 remembered in entry mode its row is left out, so the
    // first row is selected and the name is kept.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].type == shown) {
            filterIndex = static_cast<DWORD>(i + 1);
            std::snprintf(file, sizeof file, "%s", rows[i].pattern.c_str());
        }
    }
    // An entry with no file yet (a fill tile not yet chosen) has no name to
    // put after "for": it takes the plain title.
    const bool named = g_open.entryMode && entryName != nullptr && *entryName != '\0';
    std::string title = LoadResourceText(named ? kOpenTitleForEntry : kOpenTitle, kTitleLimit);
    if (named && !title.empty()) {
        char formatted[kTitleLimit] = "";
        std::snprintf(formatted, sizeof formatted, title.c_str(), entryName != nullptr ? entryName : "");
        title = formatted;
    }

    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetEngineOwnerWindow();
    ofn.hInstance = GetEngineResourceInstance();
    // The structure holds bare pointers into filter, file, initialFolder and title, so these must
    // stay alive and unchanged until the dialog returns.
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = filterIndex;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
    // The template flag is set only when the resource exists, because GetOpenFileName fails
    // outright on a template it cannot find.
    if (FindResource(GetEngineResourceInstance(), kOpenTemplate, RT_DIALOG) != nullptr) {
        ofn.Flags |= OFN_ENABLETEMPLATE;
        ofn.lpTemplateName = kOpenTemplate;
    }
    ofn.lpfnHook = OpenPreviewHookProc;
    RegisterWindowMessage(LBSELCHSTRING);

    const EngineWindowsHold hold = HoldEngineWindows();
    // The hook runs inside this call, so g_open.preview may differ afterwards. The buffer and
    // nFilterIndex are written back as well.
    const BOOL chosen = GetOpenFileName(&ofn);
    if (ofn.hwndOwner != nullptr)
        UpdateWindow(ofn.hwndOwner);
    ReleaseEngineWindows(hold);
    if (!chosen) {
        DropPreview();
        // A file whose whole name is longer than a path may be here is not
        // handed back: the user is told so, not left thinking nothing was
        // chosen.
        if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL)
            ReportErrorCode(kStatusNameTooLong, 0);
        return nullptr;
    }
    // The preview's entry was made for the last selection; the chosen name
    // may have been typed since, so the entry is made again for it unless
    // it names the same file.
    MediaFile* entry = g_open.preview;
    // Ownership moves to the local pointer. Were g_open to keep it, the next DropPreview would
    // delete an entry the caller already owns.
    g_open.preview = nullptr;
    if (entry != nullptr && std::strcmp(entry->GetPathText(), file) != 0) {
        delete entry;
        entry = nullptr;
    }
    if (entry == nullptr)
        entry = CreateMediaEntryForPath(file, g_open.entryMode);
    if (entry == nullptr) {
        // One box, with the reason. A file that opens in a window of its
        // own (a journal, a slide show, a page, a catalog) is whole, but
        // holds no picture for an entry: it is not called damaged.
        std::unique_ptr<MediaFile> elsewhere(g_open.entryMode ? CreateMediaEntryForPath(file, false) : nullptr);
        std::string message = elsewhere != nullptr ? LoadResourceText(kNoEntryKindString) : std::string();
        if (message.empty())
            message = RefusedFileMessage(file);
        AfxMessageBox(message.c_str(), MB_OK, 0);
        return nullptr;
    }
    // The index counts from 1, and 0 would stand for a custom filter, hence the range check. Type
    // and working folder are stored only at this point, so a cancelled dialog or a refused file
    // leaves both as they were.
    if (ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= rows.size())
        g_open.rememberedType = rows[ofn.nFilterIndex - 1].type;
    const FolderChooserHost& host = GetFolderChooserHost();
    if (host.setWorkingFolder != nullptr)
        host.setWorkingFolder(FolderOf(file).c_str());
    return entry;
}

} // namespace

std::vector<OpenTypeRow> BuildOpenTypeList(bool entryMode)
{
    struct Listed {
        int16_t type;
        UINT description;
        const char* pattern; // null: the album extension, then slide shows
        bool media;
        bool pictureOnly; // kept in entry mode
    };
    static constexpr Listed kListed[] = {
        {23, 1598, nullptr, false, false}, {100, 1612, "*.AVI", true, false}, {7, 1583, "*.BMP", true, true},
        {202, 1610, "*.COL", false, false}, {3, 1605, "*.EPS", true, true}, {28, 1621, "*.FPX", true, true},
        {6, 1587, "*.GIF", true, true},    {11, 1591, "*.JPG", true, true},  {20, 1593, "*.PCD", true, true},
        {4, 1585, "*.PCT", true, true},    {2, 1582, "*.PCX;*.PCC", true, true}, {24, 1600, "*.PSD", true, true},
        {0, 1580, "*.TIF", true, true},    {101, 1613, "*.WAV", true, false},
    };
    std::vector<OpenTypeRow> rows;
    std::string every, media;
    for (const Listed& listed : kListed) {
        if (entryMode && !listed.pictureOnly)
            continue;
        std::string pattern;
        if (listed.pattern != nullptr) {
            pattern = listed.pattern;
        } else {
            // Slide shows open here too, so the row of albums and slide
            // shows, and with it the row of every known type, lists them.
            const std::string album = LoadResourceText(kAlbumExtensionString, 4);
            pattern = "*." + (album.empty() ? std::string("ALB") : album) + ";*.SHW";
        }
        // Each kept row feeds the joined lists as it is added. In entry mode the kept rows are all
        // media rows too, so both lists come out the same: ten patterns, 65 characters with their
        // separators.
        Join(every, pattern);
        if (listed.media)
            Join(media, pattern);
        rows.push_back({listed.type, listed.description, pattern});
    }
    rows.push_back({-1, 1595, "*.*"});
    rows.push_back({-3, 1596, media});
    rows.push_back({-2, 1602, every});
    return rows;
}

std::string BuildOpenFilterText(const std::vector<OpenTypeRow>& rows)
{
    std::string filter;
    for (const OpenTypeRow& row : rows)
        AppendFileFilterRow(&filter, row.description, row.pattern, 63);
    // The dialog reads strings until it meets an empty one, so this extra null ends the list. The
    // text has nulls inside it and must be handled by its size, not as a plain C string.
    filter += '\0';
    return filter;
}

const char* FindFileNamePart(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const char* name = path;
    // The drive test needs a single letter first, so "12:30.bmp" is a name as a whole. The result
    // points into the caller's text and lives no longer than it; a path ending in a separator
    // gives an empty name.
    if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':')
        name = path + 2;
    for (const char* at = name; *at != '\0'; ++at) {
        if (*at == '/' || *at == '\\')
            name = at + 1;
    }
    return name;
}

int16_t GetRememberedOpenType() { return g_open.rememberedType; }
void SetRememberedOpenType(int16_t type) { g_open.rememberedType = type; }

RECT GetPreviewRect(const RECT& client)
{
    RECT square = client;
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    // A client of 101 by 60 has a cut of 41: 21 off the left and 20 off the right leave 60 by 60,
    // and the shrink below makes it 56 by 56. Equal sides give a cut of 0.
    const int cut = std::abs(width - height);
    if (width > height) {
        square.left += (cut + 1) / 2;
        square.right -= cut / 2;
    } else {
        square.top += (cut + 1) / 2;
        square.bottom -= cut / 2;
    }
    InflateRect(&square, -2, -2);
    return square;
}

MediaFile* ShowImageOpenDialog()
{
    g_open.entryMode = false;
    const char* working = WorkingFolder();
    return RunOpenDialog(working != nullptr ? working : "", nullptr, nullptr);
}

int ChooseImageFileForEntry(ImageEntry* entry)
{
    if (entry == nullptr)
        return 0;
    g_open.entryMode = true;
    const char* current = entry->GetPathText();
    const std::string path = current != nullptr ? current : "";
    std::string folder = FolderOf(path);
    if (folder.empty()) {
        const char* working = WorkingFolder();
        folder = working != nullptr ? working : "";
    }
    const std::string name = FindFileNamePart(path.c_str());
    // The full path goes in as the initial name, and the bare name serves the title. The chosen
    // entry is only a source to copy from and is deleted on return; the caller's entry stays
    // untouched if nothing was chosen.
    std::unique_ptr<MediaFile> chosen(RunOpenDialog(folder, path.c_str(), name.c_str()));
    g_open.entryMode = false;
    if (chosen == nullptr)
        return 0;
    entry->SetFileName(chosen->GetPathText());
    // The new file's properties come from a fresh entry of its own.
    auto* fresh = dynamic_cast<ImageEntry*>(chosen.get());
    // Properties are copied only from an image entry; the cast gives null for one of another
    // class.
    if (fresh != nullptr) {
        entry->SetBitsPerPixel(fresh->GetBitsPerPixel());
        entry->SetColorType(fresh->GetColorType());
        entry->SetWidth(fresh->GetWidth());
        entry->SetHeight(fresh->GetHeight());
        entry->SetHorizontalResolution(fresh->GetHorizontalResolution());
        entry->SetVerticalResolution(fresh->GetVerticalResolution());
        entry->SetFileType(fresh->GetFileType());
        entry->SetFileOptions(fresh->GetFileOptions());
    }
    return 1;
}
