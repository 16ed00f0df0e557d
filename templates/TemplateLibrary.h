// The template library: photo-page templates (".SST" files) kept in
// category folders under the template folder, whose display names come
// from "TEMPLATE.INI" there. One dialog shows them: in choose mode (387) a
// grid of thumbnails and names from which File New takes a template or the
// blank page; in save mode (366) a category and a name for Save Template
// As. Dialog 367 makes a new category.
//
//   <template folder>/TEMPLATE.INI     [Category Names] folder=display name
//   <template folder>/<category>/*.SST
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/Geometry.h"

class MediaFile;

// Dialogs and their items.
constexpr int16_t kTemplateSaveDialog = 366;
constexpr int16_t kNewCategoryDialog = 367;
constexpr int16_t kTemplateChooseDialog = 387;
constexpr int16_t kNewCategoryButton = 543;
constexpr int16_t kTemplateNameItem = 544;
constexpr int16_t kTemplateNameLabel = 545;
constexpr int16_t kTemplateGridItem = 547;
constexpr int16_t kTemplateScrollItem = 548;
constexpr int16_t kTemplateCategoryItem = 549;
constexpr int16_t kBlankPageButton = 550;
constexpr int16_t kCategoryFolderItem = 547;
constexpr int16_t kCategoryNameItem = 548;
// Messages.
constexpr unsigned kTemplateNotCreatedMessage = 9009;
constexpr unsigned kTemplateReplaceQuestion = 9010;
constexpr unsigned kNoCategoryMessage = 14001;
constexpr unsigned kNoTemplateMessage = 14002;
constexpr unsigned kEmptyCategoryFieldMessage = 14003;
constexpr unsigned kCategoryAccessMessage = 14004;
constexpr unsigned kCategoryNotMadeMessage = 14005;
// Grid cells.
constexpr int kTemplateCellWidth = 130;
constexpr int kTemplateCellHeight = 140;
constexpr const char* kTemplateIniName = "TEMPLATE.INI";
constexpr const char* kAllCategoriesText = "All categories";

// The template folder, ending in '/'. Set by the program at start.
void SetTemplateFolder(const std::string& folder);
const std::string& GetTemplateFolder();

// The category folders of the template folder in the order the file system
// lists them (names starting with "." left out).
std::vector<std::string> ScanCategoryFolders();
// The display name of a category folder: its "TEMPLATE.INI" entry, else
// the folder name.
std::string GetCategoryName(const std::string& folder);
// The categories ordered by display name (byte order); equal names keep
// their folder order. Answers indexes into `names`.
std::vector<int> SortCategories(const std::vector<std::string>& names);
// "Button Text": the size, with bit 15 set when bold.
uint16_t GetButtonTextFont();

// A name that stays inside its folder: not empty, no "/" or "\", not "."
// or "..".
bool IsSafeTemplateName(const std::string& name);
// Makes the empty file of a template named `name` in the category folder
// (".SST" added to a name without a full stop). An existing file asks
// 9010 first; No answers 0. A file that cannot be made shows 9009. 1 with
// the path.
int CreateTemplateFile(std::string* path, const std::string& category, const std::string& name);
// Makes the category folder and writes its display name: 0, or the message
// that was shown (14003 empty field, 14004 access denied, 14005 other).
unsigned MakeCategory(const std::string& folder, const std::string& displayName);

// The grid of a user item of this rectangle (inside its 1-pixel margin).
struct TemplateGridShape {
    int columns = 1;
    int rowsPerPage = 1;
};
TemplateGridShape TemplateGridShapeFor(const ShortRect& grid);
// The rectangle of cell `index` with the first visible row at `firstRow`.
ShortRect TemplateCellRect(const ShortRect& grid, int columns, int index, int firstRow);

// The valid template entries of one category folder in name order (the
// caller deletes them); invalid files are left out.
std::vector<MediaFile*> CollectTemplates(const std::string& category);
void InsertTemplateInOrder(std::vector<MediaFile*>* list, MediaFile* entry);

// The library dialog in choose mode with the blank-page button: 1 on OK or
// the blank page (blank = 1), with the template's path otherwise.
int ChooseTemplateFromLibrary(std::string* path, int32_t* blank);
// Save mode: 1 when a template file was made, with its path.
int RunSaveTemplateDialog(std::string* path);
// Dialog 367: 1 when a category was made.
int NewCategoryDialog();

// What a test may read of the dialog while it runs.
struct TemplateLibraryState {
    bool open = false;
    bool saveMode = false;
    std::vector<std::string> folders;
    std::vector<int> order;
    std::vector<std::string> comboTexts;
    int16_t comboIndex = -1;
    int templateCount = 0;
    int selected = 0;
    TemplateGridShape grid;
    int totalRows = 0;
    int visibleRows = 0;
    int firstRow = 0;
    std::vector<std::string> templatePaths;
};
TemplateLibraryState GetTemplateLibraryState();
// The combo index kept between dialogs (-1 at start).
void ResetTemplateLibraryMemory();
// Clicks cell `index` of the grid as the mouse would (double: acts as OK).
void ClickTemplateCell(int index, bool twice);

// Makes the template folder when it is missing and copies the categories
// shipped in `shipped` (the program's own "TEMPLATE/") into it; then makes
// it the library's folder. True when the folder was made now, or was
// found empty (made at an earlier start that never filled it).
bool PrepareTemplateFolder(const std::string& folder, const std::string& shipped);
// Writes a category "Blank" of one empty template per sheet layout, named
// after the layouts; 1 when all were written.
int WriteBlankLayoutTemplates();
// Gives the template folder found new by PrepareTemplateFolder the blank
// layouts when it still has no category, once per start: the template
// chooser and the share page's photo pages, whichever comes first, so that
// both offer a first page. 1 when they were written now.
int ProvideStarterTemplates();

// Makes the library the chooser behind File New and Save Template As.
void InstallTemplateLibrary();
