/*
 * Finds, shows and makes page templates stored as files in category folders, and fills a new
 * library folder at start. RunTemplateLibraryDialog loads the categories, opens the dialog and
 * reads the answer once it has closed; in between, the item handlers reach the running dialog
 * through g_dialog, since they carry no context of their own. Combo indexes lead through a sorted
 * order to folder names, and the chosen folder's files become heap entries that the dialog owns.
 * SetTemplateFolder or PrepareTemplateFolder has to run first, because the other paths are built
 * on g_folder.
 */
#include "templates/TemplateLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/ImageEntry.h"
#include "imaging/image/ImageWindows.h"
#include "model/MediaFile.h"
#include "platform/framework/String.h"
#include "platform/framework/WinApp.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/Profile.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "templates/TemplateContent.h"

namespace {

constexpr const char* kCategorySection = "Category Names";
constexpr const char* kButtonSection = "Button Text";
constexpr int kNameFieldLength = 32;
constexpr COLORREF kFaceColour = RGB(192, 192, 192);

// Empty or ending in '/': SetTemplateFolder adds the slash, and the path building below appends
// names directly without a separator.
std::string g_folder;
// The folder was made (or found empty) at this start and has not been given
// its starter templates yet.
bool g_freshFolder = false;
// The combo index of the last dialog, kept while the program runs.
int16_t g_lastComboIndex = -1;

// State of one run of the library dialog. `order` holds indexes into `folders`, and `comboTexts`
// runs parallel to `order`, with one extra entry at the end in choose mode. `templates` owns its
// entries, which FreeTemplates deletes.
struct LibraryDialog {
    WindowRef ref = kNoWindowRef;
    bool saveMode = false;
    bool blankButton = false;
    int32_t blankAnswer = 0;
    int result = 0;
    std::string madePath;
    std::vector<std::string> folders;
    std::vector<int> order;
    std::vector<std::string> comboTexts;
    int16_t comboIndex = 0;
    std::vector<MediaFile*> templates;
    int selected = 0;
    ShortRect grid;
    TemplateGridShape shape;
    int totalRows = 0;
    int visibleRows = 0;
    int firstRow = 0;
    ImageWindowRecord display;
};
// Points into the unique_ptr held by RunTemplateLibraryDialog. It is non-null only while that
// function runs, so the handlers test it first and a second dialog is refused.
LibraryDialog* g_dialog = nullptr;

std::string IniPath() { return GetTemplateFolder() + kTemplateIniName; }

// Deletes the owned entries. The selection returns to 0 so that an index from the old list can't
// reach past the end of a shorter new one.
void FreeTemplates(LibraryDialog& d)
{
    for (MediaFile* entry : d.templates)
        delete entry;
    d.templates.clear();
    d.selected = 0;
}

// Rebuilds folders, order and combo texts together, since each is indexed by way of the others.
// With no category it shows a message and answers 0, leaving all three empty.
int LoadCategories(LibraryDialog& d)
{
    d.folders = ScanCategoryFolders();
    d.order.clear();
    d.comboTexts.clear();
    if (d.folders.empty()) {
        AfxMessageBox(kNoCategoryMessage, MB_OK);
        return 0;
    }
    d.order = SortCategories(d.folders);
    for (int i : d.order)
        d.comboTexts.push_back(GetCategoryName(d.folders[i]));
    // The extra entry comes last, so its index equals order.size(). ListCategoryTemplates
    // recognises it by that, and FolderOfCombo finds no folder behind it.
    if (!d.saveMode)
        d.comboTexts.emplace_back(kAllCategoriesText);
    return 1;
}

// The folder behind a combo index; empty for "All categories".
std::string FolderOfCombo(const LibraryDialog& d, int index)
{
    // With two categories the indexes 0 and 1 lead to folders, while 2 ("All categories") and
    // negative values give an empty string.
    if (index < 0 || index >= static_cast<int>(d.order.size()))
        return {};
    return d.folders[d.order[index]];
}

// Cuts after the last slash, backslash or colon, so "lib/Family/Sun.SST" gives "Sun.SST". A null
// path gives an empty name.
std::string ShortNameOf(const char* path)
{
    std::string text = path != nullptr ? path : "";
    const size_t cut = text.find_last_of("/\\:");
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

// The buffer holds 32 characters and the closing zero, the same limit that BindLibraryItems sets
// on the edit field.
std::string NameFieldText(const LibraryDialog& d)
{
    char text[kNameFieldLength + 1] = {};
    GetDialogItemText(d.ref, kTemplateNameItem, text, sizeof text);
    return text;
}

// ---- Grid ------------------------------------------------------------------------

void DrawCell(HDC dc, const LibraryDialog& d, int index)
{
    // Rows outside the visible window are left out here, so RedrawGrid can pass every index. With
    // firstRow 1 and visibleRows 2, rows 1 and 2 are drawn.
    const int row = index / d.shape.columns;
    if (row < d.firstRow || row > d.firstRow + d.visibleRows - 1)
        return;
    const ShortRect cell = TemplateCellRect(d.grid, d.shape.columns, index, d.firstRow);
    // The selection frame around the cell.
    const COLORREF frameColour = index == d.selected ? RGB(255, 0, 0) : kFaceColour;
    // Unselected cells get the frame too, in the background colour, so drawing a cell again wipes
    // a red frame left from before.
    HBRUSH frameBrush = ::CreateSolidBrush(frameColour);
    const RECT outer{cell.left - 2, cell.top - 2, cell.right + 2, cell.bottom + 2};
    const RECT bands[4] = {{outer.left, outer.top, outer.right, outer.top + 2},
                           {outer.left, outer.bottom - 2, outer.right, outer.bottom},
                           {outer.left, outer.top, outer.left + 2, outer.bottom},
                           {outer.right - 2, outer.top, outer.right, outer.bottom}};
    for (const RECT& band : bands)
        ::FillRect(dc, &band, frameBrush);
    ::DeleteObject(frameBrush);
    // Light top and left edges, dark right and bottom ones.
    HPEN white = ::CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HPEN grey = ::CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    // The old pen is kept and selected back before the two pens are deleted, because GDI objects
    // must not be deleted while a device context still uses them. The font below follows the same
    // rule.
    HGDIOBJ oldPen = ::SelectObject(dc, white);
    ::MoveToEx(dc, cell.left, cell.bottom - 1, nullptr);
    ::LineTo(dc, cell.left, cell.top);
    ::LineTo(dc, cell.right - 1, cell.top);
    ::SelectObject(dc, grey);
    ::LineTo(dc, cell.right - 1, cell.bottom - 1);
    ::LineTo(dc, cell.left, cell.bottom - 1);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(white);
    ::DeleteObject(grey);
    MediaFile* entry = d.templates[index];
    // The name below the cell.
    HFONT font = ::CreateFont(10, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    // The label fits between two rows: for a cell bottom at 140 it spans 142 to 156, starting
    // below the 2-pixel frame and ending where the frame of the next row begins (cell top 158,
    // less 2).
    RECT label{cell.left + 4, cell.bottom + 2, cell.right - 4, cell.bottom + 16};
    const std::string name = ShortNameOf(entry->GetPathText());
    ::DrawText(dc, name.c_str(), static_cast<int>(name.size()), &label, DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    ::SelectObject(dc, oldFont);
    ::DeleteObject(font);
    // The thumbnail inside.
    RECT area{cell.left + 13, cell.top + 13, cell.right - 13, cell.bottom - 13};
    // Clears the thumbnail area with 3 pixels to spare on each side. A cell is 122 pixels square
    // and the thumbnail area inside it 96.
    HBRUSH face = ::CreateSolidBrush(kFaceColour);
    const RECT erase{area.left - 3, area.top - 3, area.right + 3, area.bottom + 3};
    ::FillRect(dc, &erase, face);
    ::DeleteObject(face);
    // Works on a copy, so the device context, which is valid only for this paint, never ends up in
    // the dialog's own record.
    ImageWindowRecord display = d.display;
    display.dc = dc;
    entry->DrawThumbnail(&display, &area);
}

// Clears the whole grid before drawing the cells, so cells of an earlier list or scroll position
// don't remain. It does nothing when the dialog has no window.
void RedrawGrid(const LibraryDialog& d)
{
    HWND window = GetDialogWindow(d.ref);
    if (window == nullptr)
        return;
    HDC dc = ::GetDC(window);
    HBRUSH face = ::CreateSolidBrush(kFaceColour);
    const RECT grid{d.grid.left, d.grid.top, d.grid.right, d.grid.bottom};
    ::FillRect(dc, &grid, face);
    ::DeleteObject(face);
    // Clipping keeps frames and labels of the edge cells inside the grid, since a label reaches 16
    // pixels below its cell. The clip is removed again before the device context is released.
    HRGN clip = ::CreateRectRgn(grid.left, grid.top, grid.right, grid.bottom);
    ::SelectClipRgn(dc, clip);
    for (int i = 0; i < static_cast<int>(d.templates.size()); ++i)
        DrawCell(dc, d, i);
    ::SelectClipRgn(dc, nullptr);
    ::DeleteObject(clip);
    ::ReleaseDC(window, dc);
}

void OnGridPaint(ShortRect)
{
    if (g_dialog != nullptr)
        RedrawGrid(*g_dialog);
}

// Takes the new first row from the scroll bar's value. The grid is painted again only when `final`
// is not zero; other calls just store the position.
void OnScroll(int16_t, int16_t final)
{
    LibraryDialog* d = g_dialog;
    if (d == nullptr)
        return;
    // The clamp keeps the last page full: with 3 rows in all and 2 visible, firstRow stays within
    // 0 and 1. With no item value the old position is kept.
    if (const auto* position = static_cast<const int16_t*>(GetDialogItemValue(d->ref, kTemplateScrollItem)))
        d->firstRow = std::clamp<int>(*position, 0, std::max(0, d->totalRows - d->visibleRows));
    if (final != 0)
        RedrawGrid(*d);
}

// Applies a new combo choice. In choose mode it replaces the template list and resets scrolling;
// in save mode there is no grid, and it returns before touching one.
void ListCategoryTemplates(LibraryDialog& d, int16_t index)
{
    d.comboIndex = index;
    if (d.saveMode) {
        // With a name typed, the file is made in the new category at once.
        const std::string name = NameFieldText(d);
        if (!name.empty()) {
            std::string path;
            if (CreateTemplateFile(&path, FolderOfCombo(d, index), name) != 0)
                d.madePath = path;
        }
        return;
    }
    // The old entries go before new ones are collected, as the list is their only owner.
    FreeTemplates(d);
    // For "All categories" every folder is visited, and the sorted insertion merges their files
    // into one name order instead of grouping them by category.
    const bool all = index == static_cast<int>(d.order.size());
    for (int c = 0; c < static_cast<int>(d.order.size()); ++c) {
        if (!all && c != index)
            continue;
        for (MediaFile* entry : CollectTemplates(FolderOfCombo(d, c)))
            InsertTemplateInOrder(&d.templates, entry);
    }
    // An empty list shows a message but does not return: the scroll bar and grid below still have
    // to be reset, or the previous category's thumbnails would stay on screen.
    if (d.templates.empty())
        AfxMessageBox(kNoTemplateMessage, MB_OK);
    const int count = static_cast<int>(d.templates.size());
    // Rounds up: 7 templates in 3 columns give (7 + 2) / 3 = 3 rows. With 2 rows per page, 2 are
    // visible and the scroll range is 0 to 1.
    d.totalRows = (count + d.shape.columns - 1) / d.shape.columns;
    d.visibleRows = std::min(d.shape.rowsPerPage, d.totalRows);
    d.firstRow = 0;
    RebindScrollBar(d.ref, kTemplateScrollItem, 0, static_cast<int16_t>(std::max(0, d.totalRows - d.visibleRows)), 0,
                    1, static_cast<int16_t>(std::max(1, d.visibleRows)), OnScroll);
    // The scroll bar is enabled only when some rows don't fit on the page.
    EnableDialogItem(d.ref, kTemplateScrollItem, d.totalRows > d.visibleRows ? 1 : 0);
    RedrawGrid(d);
}

void OnComboChanged()
{
    LibraryDialog* d = g_dialog;
    if (d == nullptr)
        return;
    if (const auto* index = static_cast<const int16_t*>(GetDialogItemValue(d->ref, kTemplateCategoryItem)))
        ListCategoryTemplates(*d, *index);
}

// Finds the visible cell under a point, or -1. Right and bottom edges don't belong to a cell, and
// the gaps and name labels between cells count as misses.
int CellAtPoint(const LibraryDialog& d, ShortPoint point)
{
    for (int i = 0; i < static_cast<int>(d.templates.size()); ++i) {
        const int row = i / d.shape.columns;
        if (row < d.firstRow || row >= d.firstRow + d.visibleRows)
            continue;
        const ShortRect cell = TemplateCellRect(d.grid, d.shape.columns, i, d.firstRow);
        if (point.x >= cell.left && point.x < cell.right && point.y >= cell.top && point.y < cell.bottom)
            return i;
    }
    return -1;
}

void OnOk();

// Shared by mouse clicks and ClickTemplateCell. An index outside the list, such as the -1 of a
// missed click, changes nothing, so a double click on a gap does not act as OK.
void SelectCell(int index, bool twice)
{
    LibraryDialog* d = g_dialog;
    if (d == nullptr || index < 0 || index >= static_cast<int>(d->templates.size()))
        return;
    // The selection is stored before OnOk runs, because the template handed out at the end is the
    // one at `selected`.
    d->selected = index;
    RedrawGrid(*d);
    if (twice)
        OnOk();
}

void OnGridClick(uint32_t, ShortPoint point)
{
    if (g_dialog != nullptr)
        SelectCell(CellAtPoint(*g_dialog, point), false);
}

void OnGridDoubleClick(uint32_t, ShortPoint point)
{
    if (g_dialog != nullptr)
        SelectCell(CellAtPoint(*g_dialog, point), true);
}

// ---- Buttons ---------------------------------------------------------------------

void OnOk()
{
    LibraryDialog* d = g_dialog;
    if (d == nullptr)
        return;
    // Remembered for the next dialog even when OK then leaves this one open. OnCancel does not
    // store it.
    g_lastComboIndex = d->comboIndex;
    if (d->saveMode) {
        // In save mode OK closes the dialog only once a file is made. An empty name, a refused
        // replacement or a failed creation leaves it open for another try.
        const std::string name = NameFieldText(*d);
        if (name.empty())
            return;
        std::string path;
        if (CreateTemplateFile(&path, FolderOfCombo(*d, d->comboIndex), name) == 0)
            return;
        d->madePath = path;
        d->result = 1;
        CloseDialogRecord(d->ref);
        return;
    }
    // Without a template there is nothing to hand out: OK waits.
    if (d->templates.empty())
        return;
    d->result = 1;
    CloseDialogRecord(d->ref);
}

void OnCancel()
{
    if (g_dialog == nullptr)
        return;
    g_dialog->result = 0;
    CloseDialogRecord(g_dialog->ref);
}

// Ends the dialog with result 1 like OK, but blankAnswer tells the caller to expect no path.
void OnBlankPage()
{
    if (g_dialog == nullptr)
        return;
    g_lastComboIndex = g_dialog->comboIndex;
    g_dialog->result = 1;
    g_dialog->blankAnswer = 1;
    CloseDialogRecord(g_dialog->ref);
}

// The pointers lead into the strings of comboTexts and are valid only until that vector is
// changed, so they are collected anew after each LoadCategories.
std::vector<const char*> ComboPointers(const LibraryDialog& d)
{
    std::vector<const char*> texts;
    for (const std::string& text : d.comboTexts)
        texts.push_back(text.c_str());
    return texts;
}

void OnNewCategory()
{
    LibraryDialog* d = g_dialog;
    if (d == nullptr || NewCategoryDialog() == 0)
        return;
    if (LoadCategories(*d) == 0)
        return;
    // The list of texts was just rebuilt, so the index is limited to its range. LoadCategories
    // answering non-zero means at least one text, which keeps the upper limit at 0 or more.
    d->comboIndex = std::clamp<int16_t>(d->comboIndex, 0, static_cast<int16_t>(d->comboTexts.size() - 1));
    const std::vector<const char*> texts = ComboPointers(*d);
    RefillComboBoxTexts(d->ref, kTemplateCategoryItem, static_cast<int16_t>(texts.size()), texts.data(),
                        d->comboIndex, OnComboChanged);
}

// Sets up the items for the current mode. The common buttons and the combo box come first; save
// mode stops there, and the rest belongs to the grid.
void BindLibraryItems()
{
    LibraryDialog& d = *g_dialog;
    BindPushButton(d.ref, IDOK, OnOk);
    BindPushButton(d.ref, IDCANCEL, OnCancel);
    if (d.saveMode) {
        BindPushButton(d.ref, kNewCategoryButton, OnNewCategory);
        BindEditText(d.ref, kTemplateNameItem, "", nullptr);
        LimitDialogItemText(d.ref, kTemplateNameItem, kNameFieldLength);
        BindStaticText(d.ref, kTemplateNameLabel, "Save Template As:", 0, 0);
    } else {
        BindPushButton(d.ref, kBlankPageButton, OnBlankPage);
        ShowDialogItem(d.ref, kBlankPageButton, d.blankButton ? 1 : 0);
    }
    const int16_t count = static_cast<int16_t>(d.comboTexts.size());
    // Without a remembered index, choose mode starts at the last entry, "All categories", and save
    // mode at the first. Both modes share the memory: with 3 categories, index 3 from choose mode
    // is out of range in save mode and becomes 0.
    int16_t index = g_lastComboIndex;
    if (index < 0)
        index = d.saveMode ? 0 : static_cast<int16_t>(count - 1);
    if (index >= count)
        index = 0;
    d.comboIndex = index;
    const std::vector<const char*> texts = ComboPointers(d);
    BindComboBoxTexts(d.ref, kTemplateCategoryItem, count, texts.data(), index, OnComboChanged);
    if (d.saveMode)
        return;
    BindUserItem(d.ref, kTemplateGridItem, nullptr, OnGridPaint, OnGridClick, nullptr, OnGridDoubleClick, nullptr);
    ShortRect item;
    GetDialogItemRect(d.ref, kTemplateGridItem, &item);
    // Leaves a 1-pixel margin: an item from 10 to 402 across gives a grid from 11 to 401.
    d.grid = ShortRect(static_cast<int16_t>(item.left + 1), static_cast<int16_t>(item.top + 1),
                       static_cast<int16_t>(item.right - 1), static_cast<int16_t>(item.bottom - 1));
    d.shape = TemplateGridShapeFor(d.grid);
    d.display.window = GetDialogWindow(d.ref);
    d.display.clientRect = ShortRect(0, 0, 6000, 6000);
    BindScrollBar(d.ref, kTemplateScrollItem, 0, 0, 0, 1, 1, OnScroll);
    // Comes last because it needs the grid's shape and the scroll bar set up above.
    ListCategoryTemplates(d, index);
}

// Runs one dialog from loading to clean-up and answers its result. A call while another library
// dialog is running answers 0 at once.
int RunTemplateLibraryDialog(bool saveMode, bool blankButton, std::string* path, int32_t* blank)
{
    if (g_dialog != nullptr)
        return 0;
    auto dialog = std::make_unique<LibraryDialog>();
    dialog->saveMode = saveMode;
    dialog->blankButton = blankButton;
    g_dialog = dialog.get();
    int result = 0;
    // Categories are loaded before the dialog opens, so with none the user sees only the message
    // and the answer is 0.
    if (LoadCategories(*dialog) != 0) {
        const int16_t templateId = saveMode ? kTemplateSaveDialog : kTemplateChooseDialog;
        const WindowRef ref = OpenDialogRecord(0, templateId, [] { BindLibraryItems(); });
        if (ref != kNoWindowRef) {
            dialog->ref = ref;
            if (RunModalDialog(ref, templateId) == 0)
                CloseDialogRecord(ref);
            result = dialog->result;
            if (result != 0 && saveMode && path != nullptr)
                *path = dialog->madePath;
            if (result != 0 && !saveMode) {
                // `blank` is written only on success in choose mode. The path is then filled in
                // only if the blank page was not chosen.
                if (blank != nullptr)
                    *blank = dialog->blankAnswer;
                if (dialog->blankAnswer == 0 && path != nullptr && dialog->selected >= 0 &&
                    dialog->selected < static_cast<int>(dialog->templates.size()))
                    *path = dialog->templates[dialog->selected]->GetPathText();
            }
        }
    }
    // Has to follow the copying of the path above, since the entries that hold the path text are
    // deleted here.
    FreeTemplates(*dialog);
    g_dialog = nullptr;
    return result;
}

// ---- New category ----------------------------------------------------------------

struct CategoryDialog {
    WindowRef ref = kNoWindowRef;
    int result = 0;
};
// Its ref differs from kNoWindowRef while the dialog is open, which is how NewCategoryDialog
// refuses a second one.
CategoryDialog g_category;

void OnCategoryOk()
{
    char folder[kNameFieldLength + 1] = {};
    char name[kNameFieldLength + 1] = {};
    GetDialogItemText(g_category.ref, kCategoryFolderItem, folder, sizeof folder);
    GetDialogItemText(g_category.ref, kCategoryNameItem, name, sizeof name);
    // MakeCategory has already shown its message when it answers non-zero, so the dialog simply
    // stays open with the typed texts.
    if (MakeCategory(folder, name) != 0)
        return;
    g_category.result = 1;
    CloseDialogRecord(g_category.ref);
}

void OnCategoryCancel()
{
    g_category.result = 0;
    CloseDialogRecord(g_category.ref);
}

// Bridges the save dialog to a caller with a fixed buffer. `size` includes the closing zero: a
// buffer of 260 takes a path of up to 259 characters. A longer one answers 0 and leaves the buffer
// untouched.
int ChooseTemplatePath(char* path, int size)
{
    std::string chosen;
    if (RunSaveTemplateDialog(&chosen) == 0 || chosen.empty() || static_cast<int>(chosen.size()) >= size)
        return 0;
    std::memcpy(path, chosen.c_str(), chosen.size() + 1);
    return 1;
}

} // namespace

// ---- Folders and names ---------------------------------------------------------------

void SetTemplateFolder(const std::string& folder)
{
    g_folder = folder;
    // Cleared for each new folder; PrepareTemplateFolder sets it again only after its checks have
    // passed.
    g_freshFolder = false;
    if (!g_folder.empty() && g_folder.back() != '/')
        g_folder += '/';
}

const std::string& GetTemplateFolder() { return g_folder; }

// An empty template folder setting scans the current directory. A folder that can't be opened
// gives an empty list, the same answer as one without categories.
std::vector<std::string> ScanCategoryFolders()
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(GetTemplateFolder().empty() ? "." : GetTemplateFolder().c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* item = ::readdir(dir)) {
        if (item->d_name[0] == '.' || std::strlen(item->d_name) > 260)
            continue;
        struct stat info {};
        const std::string path = GetTemplateFolder() + item->d_name;
        // stat follows symbolic links, so a link to a directory counts as a category too.
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            names.emplace_back(item->d_name);
    }
    ::closedir(dir);
    return names;
}

std::string GetCategoryName(const std::string& folder)
{
    char text[256] = {};
    ::GetPrivateProfileString(kCategorySection, folder.c_str(), folder.c_str(), text, sizeof text, IniPath().c_str());
    // The folder name is already the default for a missing key; this also covers a key that is
    // present with an empty value.
    return text[0] != 0 ? text : folder;
}

// Insertion sort on indexes. For the display names "Pets", "Family", "Pets" the order grows from
// [0] to [1, 0] to [1, 0, 2]; the strict comparison puts the second "Pets" after the first.
std::vector<int> SortCategories(const std::vector<std::string>& names)
{
    std::vector<std::string> display;
    for (const std::string& name : names)
        display.push_back(GetCategoryName(name));
    // Each goes before the first placed one whose name is greater.
    std::vector<int> order;
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        auto at = std::find_if(order.begin(), order.end(),
                               [&](int placed) { return std::strcmp(display[placed].c_str(), display[i].c_str()) > 0; });
        order.insert(at, i);
    }
    return order;
}

uint16_t GetButtonTextFont()
{
    const std::string ini = IniPath();
    const UINT size = ::GetPrivateProfileInt(kButtonSection, "FontSize", 8, ini.c_str());
    const UINT bold = ::GetPrivateProfileInt(kButtonSection, "FontBold", 1, ini.c_str());
    // Size in the low 15 bits, bold in the top one: the defaults 8 and 1 give 0x8008, while size
    // 12 without bold gives 0x000C.
    return static_cast<uint16_t>((size & 0x7FFF) | (bold != 0 ? 0x8000 : 0));
}

bool IsSafeTemplateName(const std::string& name)
{
    // Only the exact names "." and ".." are refused, so "a..b" passes.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

int CreateTemplateFile(std::string* path, const std::string& category, const std::string& name)
{
    if (!IsSafeTemplateName(name) || !IsSafeTemplateName(category)) {
        AfxMessageBox(kTemplateNotCreatedMessage, MB_OK);
        return 0;
    }
    std::string target = GetTemplateFolder() + category + "/" + name;
    // "Sunset" becomes "Sunset.SST", while a name with a full stop anywhere is used as typed.
    if (name.find('.') == std::string::npos)
        target += ".SST";
    // Opening for reading only tests whether the file is there; nothing is changed before the user
    // has agreed.
    const int existing = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (existing >= 0) {
        ::close(existing);
        CString format;
        format.LoadString(kTemplateReplaceQuestion);
        char question[1024];
        std::snprintf(question, sizeof question, format.c_str(), name.c_str());
        if (AfxMessageBox(question, MB_YESNO | MB_DEFBUTTON2) != IDYES)
            return 0;
    }
    // Creates a missing file. Without O_TRUNC, an existing one is opened with its content left as
    // it is.
    const int file = ::open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) {
        AfxMessageBox(kTemplateNotCreatedMessage, MB_OK);
        return 0;
    }
    ::close(file);
    if (path != nullptr)
        *path = target;
    return 1;
}

// Each step runs only if those before it passed, and the first failure decides the one message
// shown. The folder is made before its name is written, so a name is never recorded for a folder
// that could not be made.
unsigned MakeCategory(const std::string& folder, const std::string& displayName)
{
    unsigned message = 0;
    if (folder.empty() || displayName.empty()) {
        message = kEmptyCategoryFieldMessage;
    } else if (!IsSafeTemplateName(folder) || folder.front() == '.') {
        // A folder whose name starts with a full stop is no category: it
        // would never be listed.
        message = kCategoryNotMadeMessage;
    } else if (::mkdir((GetTemplateFolder() + folder).c_str(), 0755) != 0) {
        // errno is read directly after the failed mkdir, before another call can change it. A
        // folder that already exists falls under the general message.
        message = errno == EACCES || errno == EPERM || errno == EROFS ? kCategoryAccessMessage : kCategoryNotMadeMessage;
    } else if (!::WritePrivateProfileString(kCategorySection, folder.c_str(), displayName.c_str(), IniPath().c_str())) {
        // A category without its name is not made: the folder goes again,
        // so that the message holds and the name can be tried once more.
        ::rmdir((GetTemplateFolder() + folder).c_str());
        message = kCategoryNotMadeMessage;
    }
    if (message != 0)
        AfxMessageBox(message, MB_OK);
    return message;
}

// ---- Grid geometry and the list -------------------------------------------------------

TemplateGridShape TemplateGridShapeFor(const ShortRect& grid)
{
    TemplateGridShape shape;
    // Only whole cells count, but at least one: a grid 400 wide and 300 high gives 3 columns and 2
    // rows. The minimum also keeps later divisions by `columns` away from zero.
    shape.columns = std::max(1, (grid.right - grid.left) / kTemplateCellWidth);
    shape.rowsPerPage = std::max(1, (grid.bottom - grid.top) / kTemplateCellHeight);
    return shape;
}

// For a grid at (0, 0) with 3 columns, index 4 is column 1 of row 1. With firstRow 0 its cell runs
// from (138, 158) to (260, 280); scrolled to firstRow 1 it moves up by 140.
ShortRect TemplateCellRect(const ShortRect& grid, int columns, int index, int firstRow)
{
    const int column = index % columns, row = index / columns;
    const int x0 = column * kTemplateCellWidth + grid.left;
    const int y0 = (row - firstRow) * kTemplateCellHeight + grid.top;
    return ShortRect(static_cast<int16_t>(x0 + 8), static_cast<int16_t>(y0 + 18),
                     static_cast<int16_t>(x0 + kTemplateCellWidth), static_cast<int16_t>(y0 + kTemplateCellHeight));
}

// Compares bytes, so "Zoo" comes before "apple". Equal file names, possible when several
// categories are merged, keep the order in which they were inserted.
void InsertTemplateInOrder(std::vector<MediaFile*>* list, MediaFile* entry)
{
    const std::string name = ShortNameOf(entry->GetPathText());
    auto at = std::find_if(list->begin(), list->end(), [&](MediaFile* listed) {
        return std::strcmp(ShortNameOf(listed->GetPathText()).c_str(), name.c_str()) > 0;
    });
    list->insert(at, entry);
}

std::vector<MediaFile*> CollectTemplates(const std::string& category)
{
    std::vector<MediaFile*> list;
    if (!IsSafeTemplateName(category))
        return list;
    const std::string folder = GetTemplateFolder() + category + "/";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return list;
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        // "*.SST", in any letter case.
        if (name.size() < 5 || strcasecmp(name.c_str() + name.size() - 4, ".SST") != 0)
            continue;
        const std::string path = folder + name;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        auto* entry = new ImageFileEntry(path.c_str());
        // An answer of 0 marks a file that is not accepted. Its entry is deleted here because it
        // never reaches the list the caller will own.
        if (entry->IdentifyFile() == 0) {
            delete entry;
            continue;
        }
        InsertTemplateInOrder(&list, entry);
    }
    ::closedir(dir);
    return list;
}

// ---- Dialogs ----------------------------------------------------------------------

int ChooseTemplateFromLibrary(std::string* path, int32_t* blank)
{
    if (blank != nullptr)
        *blank = 0;
    return RunTemplateLibraryDialog(false, true, path, blank);
}

int RunSaveTemplateDialog(std::string* path)
{
    // A template folder new at this start has no category yet: it gets the
    // blank layouts here as File New Photo Page would give them, so that
    // there is a category to save into.
    ProvideStarterTemplates();
    return RunTemplateLibraryDialog(true, false, path, nullptr);
}

int NewCategoryDialog()
{
    // The dialog's state is a single global, so a second dialog would overwrite the first one's.
    if (g_category.ref != kNoWindowRef)
        return 0;
    g_category = CategoryDialog{};
    const WindowRef ref = OpenDialogRecord(0, kNewCategoryDialog, [] {
        BindPushButton(g_category.ref, IDOK, OnCategoryOk);
        BindPushButton(g_category.ref, IDCANCEL, OnCategoryCancel);
        BindEditText(g_category.ref, kCategoryFolderItem, "", nullptr);
        BindEditText(g_category.ref, kCategoryNameItem, "", nullptr);
        LimitDialogItemText(g_category.ref, kCategoryFolderItem, kNameFieldLength);
        LimitDialogItemText(g_category.ref, kCategoryNameItem, kNameFieldLength);
    });
    if (ref == kNoWindowRef)
        return 0;
    g_category.ref = ref;
    // Asked from the library, the library waits for it and has the
    // keyboard again when it closes.
    const WindowRef owner = g_dialog != nullptr ? g_dialog->ref : kNoWindowRef;
    if (RunModalDialog(ref, kNewCategoryDialog, owner) == 0)
        CloseDialogRecord(ref);
    const int result = g_category.result;
    // Clearing the state after reading the result also resets ref, without which the next call
    // would be refused.
    g_category = CategoryDialog{};
    return result;
}

// Everything is copied, so the answer stays usable after the dialog has closed. Without a running
// dialog the default values come back, with `open` false and comboIndex -1.
TemplateLibraryState GetTemplateLibraryState()
{
    TemplateLibraryState state;
    if (g_dialog == nullptr)
        return state;
    const LibraryDialog& d = *g_dialog;
    state.open = d.ref != kNoWindowRef;
    state.saveMode = d.saveMode;
    state.folders = d.folders;
    state.order = d.order;
    state.comboTexts = d.comboTexts;
    state.comboIndex = d.comboIndex;
    state.templateCount = static_cast<int>(d.templates.size());
    state.selected = d.selected;
    state.grid = d.shape;
    state.totalRows = d.totalRows;
    state.visibleRows = d.visibleRows;
    state.firstRow = d.firstRow;
    for (MediaFile* entry : d.templates)
        state.templatePaths.emplace_back(entry->GetPathText() != nullptr ? entry->GetPathText() : "");
    return state;
}

void ResetTemplateLibraryMemory() { g_lastComboIndex = -1; }

void ClickTemplateCell(int index, bool twice) { SelectCell(index, twice); }

namespace {

// Copies one file and answers whether every step succeeded.
bool CopyFileBytes(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // O_EXCL makes the copy fail when the target exists, so a file already there is never
    // overwritten.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    char buffer[65536];
    while (ok) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        // 0 is the end of the file and counts as success; a negative count is a read error. A
        // write shorter than the bytes read also ends the copy as failed.
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = ::write(out, buffer, static_cast<size_t>(got)) == got;
    }
    ::close(in);
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    return ok;
}

// Copies files and one level of subfolders, the categories; folders inside those are skipped. Both
// paths must end in '/'. A file that can't be copied does not stop the others.
void CopyFolder(const std::string& from, const std::string& to, int depth)
{
    DIR* dir = ::opendir(from.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* item = ::readdir(dir)) {
        if (item->d_name[0] == '.')
            continue;
        const std::string source = from + item->d_name;
        const std::string target = to + item->d_name;
        struct stat info {};
        // lstat looks at a link itself, so symbolic links are neither followed nor copied.
        if (::lstat(source.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode) && depth == 0) {
            ::mkdir(target.c_str(), 0755);
            CopyFolder(source + "/", target + "/", depth + 1);
        } else if (S_ISREG(info.st_mode)) {
            CopyFileBytes(source, target);
        }
    }
    ::closedir(dir);
}

// Makes each missing parent in turn: "/x/y/" tries "/x", then "/x/y", then the full text, which by
// then exists. A folder already there is no error.
bool MakeFolders(const std::string& path)
{
    std::string made;
    size_t at = 0;
    while (at < path.size()) {
        // Searching from at + 1 steps over the slash just handled, and over a leading one, so an
        // absolute path does not start with an empty name.
        const size_t next = path.find('/', at + 1);
        made = path.substr(0, next == std::string::npos ? path.size() : next);
        if (!made.empty() && ::mkdir(made.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (next == std::string::npos)
            break;
        at = next;
    }
    return true;
}

// True for a folder that holds nothing at all.
bool IsEmptyFolder(const std::string& path)
{
    DIR* dir = ::opendir(path.c_str());
    // A folder that can't be read counts as not empty, so PrepareTemplateFolder leaves it alone.
    if (dir == nullptr)
        return false;
    bool empty = true;
    while (const dirent* item = ::readdir(dir)) {
        // Names other than the two standard entries count, hidden files included.
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

} // namespace

bool PrepareTemplateFolder(const std::string& folder, const std::string& shipped)
{
    // The folder is set before the checks, so it is the library's folder even when the answer is
    // false, as for one already in use.
    SetTemplateFolder(folder);
    const std::string& target = GetTemplateFolder();
    if (target.empty())
        return false;
    // A folder made at an earlier start and never filled (no template was
    // chosen then) is still a new one; anything in it is the user's.
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode) || !IsEmptyFolder(target))
            return false;
    } else if (errno != ENOENT || !MakeFolders(target)) {
        return false;
    }
    if (!shipped.empty())
        CopyFolder(shipped.back() == '/' ? shipped : shipped + "/", target, 0);
    // Set after the copying, though shipped categories may already be there:
    // ProvideStarterTemplates looks for them itself before it writes anything.
    g_freshFolder = true;
    return true;
}

int WriteBlankLayoutTemplates()
{
    const std::string category = "Blank";
    if (::mkdir((GetTemplateFolder() + category).c_str(), 0755) != 0 && errno != EEXIST)
        return 0;
    ::WritePrivateProfileString(kCategorySection, category.c_str(), "Blank layouts", IniPath().c_str());
    // Making pages below changes the program's current layout and page counter; both are saved
    // here and put back after the loop.
    const int16_t savedLayout = GetNewPageLayoutIndex();
    // Templates take no page numbers from the user's pages.
    const int16_t savedSerial = GetPageSerialCounter();
    // One failed layout turns the answer to 0 but does not stop the loop, so the remaining
    // templates are still written.
    int written = 1;
    for (int16_t layout = 0; layout < kPanelLayoutCount; ++layout) {
        SetNewPageLayoutIndex(layout);
        CString name;
        name.LoadString(static_cast<UINT>(kFirstLayoutName + layout));
        // A layout without a name is numbered from 1, so index 0 gives "Layout 1".
        std::string file = name.IsEmpty() ? "Layout " + std::to_string(layout + 1) : std::string(name.c_str());
        // A slash in a layout name would be read as a folder separator: "4/6" becomes "4-6".
        std::replace(file.begin(), file.end(), '/', '-');
        TemplateContent content;
        if (content.NewPage() == 0 ||
            content.WriteTemplateFile((GetTemplateFolder() + category + "/" + file + ".SST").c_str(), 1) != 0)
            written = 0;
    }
    SetNewPageLayoutIndex(savedLayout);
    SetPageSerialCounter(savedSerial);
    return written;
}

int ProvideStarterTemplates()
{
    if (!g_freshFolder)
        return 0;
    // Cleared before the work, so later calls do nothing, even if a category was found or writing
    // failed.
    g_freshFolder = false;
    if (!ScanCategoryFolders().empty())
        return 0;
    return WriteBlankLayoutTemplates();
}

void InstallTemplateLibrary()
{
    SetTemplatePathChooser(ChooseTemplatePath);
}
