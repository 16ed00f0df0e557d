/*
 * Runs two modal search dialogs with one set of handlers, told apart by g_findCore: null for the
 * search of a new collection, set for a find inside a grid. A Run function picks the mode,
 * RunQueryDialog opens the dialog, InitCollectionDialog binds the controls from the remembered
 * settings, and the handlers share the globals below, so one dialog can run at a time. Confirming
 * reads the controls into g_query; the first mode then closes and copies it to the caller, while
 * the second hands it to the grid and stays open. Lists deliver positions, which the tables turn
 * into codes.
 */
#include "catalog/CollectionDialogs.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalog/CollectionQuery.h"
#include "catalog/QueryValues.h"
#include "catalog/ThumbnailGrid.h"
#include "formats/FolderChooser.h"
#include "platform/framework/WinApp.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/Drives.h"

namespace {

// The value is what the user types first: the focus goes to its edit once
// the dialog has taken its first focus.
// The value edit and the file-type list take turns in one place: the edit
// moves onto the list's rectangle, keeping its own height.
void PlaceValueEdit(WindowRef ref)
{
    ShortRect list, edit;
    if (GetDialogItemRect(ref, kQueryFileTypeList, &list) == 0 || GetDialogItemRect(ref, kQueryValueEdit, &edit) == 0)
        return;
    // A list at (10, 20, 110, 100) and an edit 12 high give an edit at (10, 20, 110, 32).
    MoveDialogItem(ref, kQueryValueEdit,
                   ShortRect(list.left, list.top, list.right, static_cast<int16_t>(list.top + (edit.bottom - edit.top))));
}

void FocusValueEdit(WindowRef ref)
{
    HWND dialog = GetDialogWindow(ref);
    // TRUE as the last argument tells the dialog that the WPARAM is the handle of a control and
    // not a direction to step in.
    PostMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kQueryValueEdit)), TRUE);
}

// Criteria of the three lists.
constexpr QueryListEntry kFileCriteria[] = {{7107, 0}, {7108, 2}, {7110, 4}, {7111, 6}};
// The same code can stand at another position here: code 6 is entry 3 of kFileCriteria but entry 4
// of this list. A position is therefore useful only together with the list it came from.
constexpr QueryListEntry kCollectionCriteria[] = {{7107, 0}, {7108, 2}, {7110, 4},
                                                  {7113, 5}, {7111, 6}, {7120, 7}};
constexpr QueryListEntry kFindCriteria[] = {{7107, 0}, {7108, 2}, {7110, 4}, {7111, 6},
                                            {7120, 9}, {7119, 10}, {7114, 8}};
constexpr QueryListEntry kFileTypes[] = {{1583, 7}, {1605, 3},  {1621, 28}, {1587, 6},  {1591, 11},
                                         {1582, 2}, {1600, 24}, {1585, 4},  {1580, 0}, {1596, -3}};
// Position of the last entry of kFileTypes, the one with code -3. It has to follow when entries
// are added or moved, as it is the first choice shown in that list.
constexpr int kAnyImageIndex = 9;

struct EntryList {
    const QueryListEntry* entries;
    int count;
};

// Takes the count from the array type, so a table can grow without a second number to keep in
// step. The result points into the table, which must outlive it.
template <size_t N>
constexpr EntryList ListOf(const QueryListEntry (&entries)[N])
{
    return {entries, static_cast<int>(N)};
}

constexpr QueryListEntry kNameComparisons[] = {{7100, 0}};
constexpr QueryListEntry kTypeComparisons[] = {{7101, 1}};
constexpr QueryListEntry kDateComparisons[] = {{7101, 1}, {7102, 2}, {7105, 5}, {7106, 6}};
constexpr QueryListEntry kSizeComparisons[] = {{7104, 3}, {7103, 4}};
constexpr QueryListEntry kTextComparisons[] = {{7115, 0}};

// Gives the comparisons that fit a criterion code. The codes without a case of their own, 7 to 10
// in the criteria tables, are text searches and get the single text comparison.
EntryList ComparisonsOf(int criterion)
{
    switch (criterion) {
    case 0: return ListOf(kNameComparisons);
    case 2: return ListOf(kTypeComparisons);
    case 3:
    case 4:
    case 5: return ListOf(kDateComparisons);
    case 6: return ListOf(kSizeComparisons);
    default: return ListOf(kTextComparisons);
    }
}

// Remembered for the next opening within the run, by each dialog for
// itself: the find inside a collection lists other criteria than the search
// of a new collection, so a choice of one would stand for another criterion
// in the other, and its value would turn up in a dialog never used with it.
struct Remembered {
    int16_t scope = kQueryScopeFiles;
    int16_t drive = -1;
    // List positions, not codes. Position 1 is the file type (code 2) in each of the three
    // criteria lists.
    int16_t criterion = 1;
    int16_t comparison = 0;
    int16_t fileType = kAnyImageIndex;
    std::string value;
    std::string folder;
};
Remembered g_newCollectionMemory;
Remembered g_findMemory;

// The dialog while it runs.
WindowRef g_ref = kNoWindowRef;
ThumbnailGrid* g_findCore = nullptr;
int g_ok = 0;
// Criterion code the controls are laid out for; -1 matches no code and makes the next
// OnCriterionChanged do its full work.
int16_t g_shownCriterion = -1;
int16_t g_shownScope = 0;
CollectionQuery g_query;
// The text every query of these dialogs points to.
DynString g_queryText;
// Parallel to g_driveNames: entry i of both is the same drive. DriveRootOfText depends on this, so
// they are filled and cleared together.
std::vector<std::unique_ptr<DriveEntry>> g_drives;
std::vector<std::string> g_driveNames;
NewCollectionDialogCall g_newCollectionDialog = nullptr;

// The memory of the dialog that runs.
Remembered& Memory() { return g_findCore != nullptr ? g_findMemory : g_newCollectionMemory; }

// Depends on g_findCore and g_shownScope, so both must be up to date before a position in the
// criterion list is read or the list is refilled.
EntryList CriteriaOfScope()
{
    if (g_findCore != nullptr)
        return ListOf(kFindCriteria);
    return g_shownScope == kQueryScopeCollections ? ListOf(kCollectionCriteria) : ListOf(kFileCriteria);
}

std::vector<uint16_t> StringIds(EntryList list)
{
    std::vector<uint16_t> ids;
    for (int i = 0; i < list.count; ++i)
        ids.push_back(list.entries[i].stringId);
    return ids;
}

// The position chosen in a list, or -1 when the item has no value. The stored value is read as 16
// bits here, while the check box in CollectionDialogOk is read as 32.
int16_t ComboIndex(int16_t id)
{
    const auto* value = static_cast<const int16_t*>(GetDialogItemValue(g_ref, id));
    return value != nullptr ? *value : -1;
}

// Position 4 gives code 9 with kFindCriteria and code 6 with kCollectionCriteria; with the four
// entries of kFileCriteria it is out of range and gives the fallback.
int16_t SelectedCode(EntryList list, int16_t id, int16_t fallback)
{
    const int16_t index = ComboIndex(id);
    return index >= 0 && index < list.count ? list.entries[index].code : fallback;
}

// Brings the comparison list and the value control in line with the chosen criterion. An unchanged
// criterion returns early, which keeps the text already typed; a new one starts with the first
// comparison and, unless it is the file type, an empty value.
void OnCriterionChanged()
{
    const int16_t criterion = SelectedCode(CriteriaOfScope(), kQueryCriterionList, 0);
    if (criterion == g_shownCriterion)
        return;
    g_shownCriterion = criterion;
    const std::vector<uint16_t> ids = StringIds(ComparisonsOf(criterion));
    RefillComboBoxStringIds(g_ref, kQueryComparisonList, static_cast<int16_t>(ids.size()), ids.data(), 0, nullptr);
    const bool fileType = criterion == 2;
    ShowDialogItem(g_ref, kQueryFileTypeList, fileType ? 1 : 0);
    ShowDialogItem(g_ref, kQueryValueEdit, fileType ? 0 : 1);
    if (!fileType)
        SetDialogItemText(g_ref, kQueryValueEdit, "");
}

// Refills the criterion list for the current scope and looks the kept criterion up by its code, as
// its position may differ. A code missing from the new list falls back to position 0.
void FillCriterionList(int16_t keepCode)
{
    const EntryList list = CriteriaOfScope();
    int16_t selected = 0;
    for (int i = 0; i < list.count; ++i)
        if (list.entries[i].code == keepCode)
            selected = static_cast<int16_t>(i);
    const std::vector<uint16_t> ids = StringIds(list);
    RefillComboBoxStringIds(g_ref, kQueryCriterionList, static_cast<int16_t>(ids.size()), ids.data(), selected,
                            OnCriterionChanged);
}

void OnScopeChanged()
{
    const auto* scope = static_cast<const int16_t*>(GetDialogItemValue(g_ref, kQueryScopeCollections));
    if (scope == nullptr || *scope == g_shownScope)
        return;
    // Must come before the refill, which picks its list by this scope. Going from collections to
    // files with code 5 selected finds no such entry and lands on code 0, so the call after it
    // rebuilds the comparisons; with code 4 that call changes nothing and the value stays.
    g_shownScope = *scope;
    FillCriterionList(g_shownCriterion);
    OnCriterionChanged();
}

std::string ItemText(int16_t id)
{
    char text[512] = "";
    GetDialogItemText(g_ref, id, text, sizeof text);
    return text;
}

// The root of a drive entry's text, or empty for a typed folder.
std::string DriveRootOfText(const std::string& text)
{
    for (size_t i = 0; i < g_driveNames.size(); ++i)
        if (text == g_driveNames[i])
            return g_drives[i]->GetRootFolder();
    return {};
}

void OnBrowseFolder()
{
    std::string folder = ItemText(kQueryFolderCombo);
    // The combo shows drive names as well as typed paths; the chooser needs the path behind a
    // name.
    if (const std::string root = DriveRootOfText(folder); !root.empty())
        folder = root;
    char buffer[260] = "";
    // Copies at most 259 bytes into a zeroed buffer, so the text is terminated even when it is
    // cut.
    std::strncpy(buffer, folder.c_str(), sizeof buffer - 1);
    if (BrowseForFolder(buffer, kFolderKindSource) == kFolderChosen)
        SetDialogItemText(g_ref, kQueryFolderCombo, buffer);
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Reads the criterion and value into the query; false after a message.
bool ReadCriterion()
{
    // Both positions must be read with the lists the dialog shows now: the comparison is looked up
    // in the table of this very criterion, so for sizes position 0 means code 3.
    const int16_t criterion = SelectedCode(CriteriaOfScope(), kQueryCriterionList, 0);
    const int16_t comparison = SelectedCode(ComparisonsOf(criterion), kQueryComparisonList, 0);
    const std::string value = ItemText(kQueryValueEdit);
    g_query.criterion = criterion;
    switch (criterion) {
    case 0:
        if (!IsValidQueryName(value.c_str())) {
            AfxMessageBox(kStringQueryBadName);
            return false;
        }
        g_query.comparison = 0;
        g_queryText = DynString(value.c_str());
        break;
    case 2:
        g_query.comparison = 1;
        g_query.fileType = SelectedCode(ListOf(kFileTypes), kQueryFileTypeList, -3);
        break;
    case 3:
    case 4:
    case 5:
        if (!ParseQueryDate(value.c_str(), &g_query.date)) {
            AfxMessageBox(kStringQueryBadDate);
            return false;
        }
        g_query.comparison = comparison;
        break;
    case 6:
        if (!ParseSizeValue(value.c_str(), &g_query.size)) {
            AfxMessageBox(kStringQueryBadSize);
            return false;
        }
        g_query.comparison = comparison;
        break;
    default:
        if (value.empty()) {
            AfxMessageBox(kStringQueryEmptyText);
            return false;
        }
        g_query.comparison = 0;
        g_queryText = DynString(value.c_str());
        break;
    }
    // The query holds a pointer, not the text. The string is a global so that it still exists
    // after the dialog has closed; the next name or text search overwrites it.
    g_query.text = &g_queryText;
    return true;
}

void RememberChoices(const std::string& typedFolder)
{
    Remembered& memory = Memory();
    memory.criterion = ComboIndex(kQueryCriterionList);
    memory.comparison = ComboIndex(kQueryComparisonList);
    memory.fileType = ComboIndex(kQueryFileTypeList);
    memory.value = ItemText(kQueryValueEdit);
    // The find dialog has no scope, drive or folder controls, so there is nothing more to keep.
    if (g_findCore != nullptr)
        return;
    memory.scope = g_shownScope;
    memory.drive = ComboIndex(kQueryFolderCombo);
    memory.folder = typedFolder;
}

// Confirms either dialog. A folder or value that is refused returns with the dialog still open and
// the remembered settings unchanged.
void CollectionDialogOk()
{
    std::string folder, typed;
    if (g_findCore == nullptr) {
        const std::string text = ItemText(kQueryFolderCombo);
        folder = DriveRootOfText(text);
        // Only a text that is no drive name counts as typed. For a drive the remembered folder
        // stays empty and its list position restores it next time.
        if (folder.empty())
            typed = folder = text;
        if (!IsFolder(folder)) {
            AfxMessageBox(kStringQueryNoFolder);
            return;
        }
    }
    if (!ReadCriterion())
        return;
    if (g_findCore != nullptr) {
        RememberChoices({});
        g_ok = 1;
        g_findCore->SetQuery(g_query);
        // A new Find starts over with the new query before it looks for the first match; Find Next
        // leaves this call out to go on from the last one.
        g_findCore->ResetFind();
        g_findCore->FindNext();
        EnableDialogItem(g_ref, kQueryFindNextButton, 1);
        return;
    }
    const auto* subfolders = static_cast<const int32_t*>(GetDialogItemValue(g_ref, kQuerySubfolders));
    g_query.drive = -1;
    g_query.rootFolder = DynString(folder.c_str());
    // g_shownScope holds the item number of the chosen radio button, which is translated to 2 for
    // collections and 1 for files.
    g_query.scope = g_shownScope == kQueryScopeCollections ? 2 : 1;
    g_query.subfolders = subfolders != nullptr && *subfolders != 0 ? 1 : 0;
    RememberChoices(typed);
    g_ok = 1;
    CloseDialogRecord(g_ref);
}

// Sends g_query as it stands and does not read the controls, so a value edited since then takes
// part only after Find is pressed.
void CollectionDialogFindNext()
{
    if (g_findCore == nullptr)
        return;
    g_findCore->SetQuery(g_query);
    g_findCore->FindNext();
}

void OnCancel() { CloseDialogRecord(g_ref); }

// Binds the controls and restores the remembered settings. The order matters: the scope selects
// the criteria, the criterion selects the comparisons, and OnCriterionChanged resets comparison
// and value, so these two are restored last.
void InitCollectionDialog()
{
    const WindowRef ref = g_ref;
    const Remembered& memory = Memory();
    if (g_findCore != nullptr) {
        BindPushButton(ref, kQueryFindButton, CollectionDialogOk);
        BindPushButton(ref, kQueryFindNextButton, CollectionDialogFindNext);
        BindPushButton(ref, IDCANCEL, OnCancel);
        EnableDialogItem(ref, kQueryFindNextButton, 0);
    } else {
        BindPushButton(ref, IDOK, CollectionDialogOk);
        BindPushButton(ref, IDCANCEL, OnCancel);
        BindPushButton(ref, kQueryBrowse, OnBrowseFolder);
        BindCheckBox(ref, kQuerySubfolders, 1, nullptr);
        g_shownScope = memory.scope;
        BindRadioGroup(ref, 0, kQueryScopeCollections, kQueryScopeFiles, memory.scope, OnScopeChanged);
        std::vector<const char*> names;
        // The pointers lead into g_driveNames, which is freed only after the dialog has ended.
        for (const std::string& name : g_driveNames)
            names.push_back(name.c_str());
        BindComboBoxTexts(ref, kQueryFolderCombo, static_cast<int16_t>(names.size()), names.data(),
                          memory.drive, nullptr);
        // Goes after the binding of the combo, so that a typed folder replaces the text of the
        // selected drive.
        if (!memory.folder.empty())
            SetDialogItemText(ref, kQueryFolderCombo, memory.folder.c_str());
    }
    const EntryList criteria = CriteriaOfScope();
    const std::vector<uint16_t> criterionIds = StringIds(criteria);
    const int16_t criterion =
        memory.criterion >= 0 && memory.criterion < criteria.count ? memory.criterion : 0;
    BindComboBoxStringIds(ref, kQueryCriterionList, static_cast<int16_t>(criterionIds.size()), criterionIds.data(),
                          criterion, OnCriterionChanged);
    const std::vector<uint16_t> comparisonIds = StringIds(ListOf(kNameComparisons));
    BindComboBoxStringIds(ref, kQueryComparisonList, 1, comparisonIds.data(), 0, nullptr);
    const std::vector<uint16_t> typeIds = StringIds(ListOf(kFileTypes));
    BindComboBoxStringIds(ref, kQueryFileTypeList, static_cast<int16_t>(typeIds.size()), typeIds.data(),
                          kAnyImageIndex, nullptr);
    BindEditText(ref, kQueryValueEdit, "???", nullptr);
    PlaceValueEdit(ref);
    // Forces the layout for the restored criterion; without it, a value left from the previous
    // dialog could make the call return early.
    g_shownCriterion = -1;
    OnCriterionChanged();
    if (!memory.value.empty())
        SetDialogItemText(ref, kQueryValueEdit, memory.value.c_str());
    const int16_t comparison = memory.comparison;
    // The position is checked against the comparisons of the criterion now shown, as the lists
    // hold between one and four entries.
    if (comparison >= 0 && comparison < ComparisonsOf(g_shownCriterion).count)
        SetDialogItemValue(ref, kQueryComparisonList, &comparison);
    const int16_t fileType = memory.fileType;
    if (fileType >= 0 && fileType < ListOf(kFileTypes).count)
        SetDialogItemValue(ref, kQueryFileTypeList, &fileType);
    // With the file type as criterion the edit is hidden and cannot take the focus.
    if (g_shownCriterion != 2)
        FocusValueEdit(ref);
}

void FillDriveList()
{
    g_drives.clear();
    g_driveNames.clear();
    const std::unique_ptr<DriveEntry> current(GetCurrentDriveEntry());
    DriveEnumeration walk;
    for (int more = BeginDriveEnumeration(&walk); more && g_drives.size() < 26; more = NextDriveEntry(&walk)) {
        // The list takes ownership of the entry; walk.current still points to it for the name in
        // the next line. A missing name becomes an empty string to keep both lists the same
        // length.
        g_drives.emplace_back(walk.current);
        g_driveNames.push_back(walk.current->GetName().Text() != nullptr ? walk.current->GetName().Text() : "");
    }
    // The current drive is only a default: a position remembered from an earlier confirmation is
    // kept.
    if (g_newCollectionMemory.drive < 0 && current != nullptr)
        for (size_t i = 0; i < g_drives.size(); ++i)
            if (g_drives[i]->GetDriveIndex() == current->GetDriveIndex())
                g_newCollectionMemory.drive = static_cast<int16_t>(i);
}

void FreeDriveList()
{
    g_drives.clear();
    g_driveNames.clear();
}

// Returns g_ok, not the way the dialog was closed. A find dialog that handed over at least one
// query thus gives 1 even when Cancel closes it.
int RunQueryDialog(int16_t templateId)
{
    g_ok = 0;
    const WindowRef ref = OpenDialogRecord(0, templateId, InitCollectionDialog);
    if (ref == kNoWindowRef)
        return 0;
    // The init function and the handlers reach the dialog through g_ref, so it is set before the
    // modal loop and cleared after it.
    g_ref = ref;
    if (RunModalDialog(ref, templateId) == 0)
        CloseDialogRecord(ref);
    g_ref = kNoWindowRef;
    return g_ok;
}

} // namespace

int RunNewCollectionDialog(CollectionQuery* query)
{
    if (query == nullptr)
        return 0;
    if (g_newCollectionDialog != nullptr)
        return g_newCollectionDialog(query);
    FillDriveList();
    g_findCore = nullptr;
    CopyCollectionQuery(g_query, *query);
    const int ok = RunQueryDialog(kNewCollectionTemplate);
    FreeDriveList();
    // The dialog works on g_query, so cancelling leaves the caller's query as it was.
    if (ok)
        CopyCollectionQuery(*query, g_query);
    return ok;
}

int RunFindDialog(ThumbnailGrid* core)
{
    if (core == nullptr)
        return 0;
    g_findCore = core;
    g_query = CollectionQuery();
    const int ok = RunQueryDialog(kFindInCollectionTemplate);
    // Memory and CriteriaOfScope take a set pointer as find mode, so it must not outlast the
    // dialog.
    g_findCore = nullptr;
    return ok;
}

void ResetCollectionDialogMemory()
{
    g_newCollectionMemory = Remembered();
    g_findMemory = Remembered();
}

void SetNewCollectionDialogForTests(NewCollectionDialogCall call) { g_newCollectionDialog = call; }
