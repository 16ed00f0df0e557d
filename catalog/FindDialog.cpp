/*
 * Runs the Find dialog and turns its controls into a CollectionQuery. CatalogFindDialog lists the
 * drives and opens the dialog, BindFindItems fills the controls from the choices kept from the
 * last OK, and a change of criterion swaps the comparison list and the value field. OnOk checks
 * the input on a copy of the query and writes to the caller's query and the kept choices only when
 * everything is valid. The handlers share file-level state, so only one such dialog can run at a
 * time.
 */
#include "catalog/FindDialog.h"

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "catalog/CollectionDialogs.h"
#include "catalog/CollectionQuery.h"
#include "catalog/QueryValues.h"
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
    // Only the height comes from the edit: with a list top of 40 and an edit from 10 to 22, the
    // new bottom is 52.
    MoveDialogItem(ref, kQueryValueEdit,
                   ShortRect(list.left, list.top, list.right, static_cast<int16_t>(list.top + (edit.bottom - edit.top))));
}

// The message is posted, so it is handled after the dialog has set its own first focus. TRUE says
// that the first parameter is a control's window and not a direction.
void FocusValueEdit(WindowRef ref)
{
    HWND dialog = GetDialogWindow(ref);
    PostMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kQueryValueEdit)), TRUE);
}

// Each entry pairs a string with the code stored in the query. Codes are not list positions: the
// fifth row, index 4, has code 6. The controls and g_kept work with positions, the query with
// codes.
constexpr QueryListEntry kCriteria[] = {{7107, 0}, {7108, 2}, {7109, 3}, {7110, 4}, {7111, 6}};
// Rows stand in display order, so the codes are unsorted. The last code, -3, is also what OnOk
// stores when no row is chosen.
constexpr QueryListEntry kFileTypes[] = {{1583, 7},  {1584, 3}, {1587, 6},  {1599, 21}, {1591, 11}, {1585, 4},
                                         {1582, 2},  {1598, 23}, {1600, 24}, {1603, 22}, {1580, 0},  {1596, -3}};
constexpr int kCriterionCount = static_cast<int>(std::size(kCriteria));
constexpr int kFileTypeCount = static_cast<int>(std::size(kFileTypes));

constexpr QueryListEntry kNameComparisons[] = {{7100, 0}};
constexpr QueryListEntry kTypeComparisons[] = {{7101, 1}};
constexpr QueryListEntry kDateComparisons[] = {{7101, 1}, {7102, 2}, {7105, 5}, {7106, 6}};
constexpr QueryListEntry kSizeComparisons[] = {{7104, 3}, {7103, 4}};

struct Comparisons {
    const QueryListEntry* entries;
    int count;
};

// The counts are written out and must match the arrays above. The default branch serves both date
// criteria, 3 and 4.
Comparisons ComparisonsOf(int criterion)
{
    switch (criterion) {
    case 0: return {kNameComparisons, 1};
    case 2: return {kTypeComparisons, 1};
    case 6: return {kSizeComparisons, 2};
    default: return {kDateComparisons, 4};
    }
}

// The choices of the last OK.
struct Kept {
    // Criterion, comparison, file type and drive are list positions. A drive of -1 means that none
    // has been chosen yet, and FillDrives then looks for the working folder's drive.
    int16_t criterion = 0;
    int16_t comparison = 0;
    int16_t fileType = 0;
    int16_t drive = -1;
    std::string value;
};
Kept g_kept;

WindowRef g_ref = kNoWindowRef;
// The caller's query, set only while the dialog runs and written only by a successful OnOk.
CollectionQuery* g_target = nullptr;
int g_ok = 0;
// The criterion code the controls are laid out for; -1 matches no code and forces a new layout.
int16_t g_shownCriterion = -1;
// Owns the drive entries. Their order is that of the rows in the drive list, so a row number is
// also an index here.
std::vector<std::unique_ptr<DriveEntry>> g_drives;
// The text of the queries this dialog fills.
DynString g_text;
FindDialogCall g_testDialog = nullptr;

// Gives the chosen row, or -1 when the item has no value. Callers check the range before using it
// as an index.
int16_t ComboIndex(int16_t id)
{
    const auto* value = static_cast<const int16_t*>(GetDialogItemValue(g_ref, id));
    return value != nullptr ? *value : -1;
}

// Falls back to code 0, the name criterion, when no valid row is chosen.
int16_t CriterionCode()
{
    const int16_t index = ComboIndex(kQueryCriterionList);
    return index >= 0 && index < kCriterionCount ? kCriteria[index].code : 0;
}

std::vector<uint16_t> StringIds(const QueryListEntry* entries, int count)
{
    std::vector<uint16_t> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(entries[i].stringId);
    return ids;
}

// Refills the comparisons for the new criterion and shows either the file-type list or the value
// edit, which share one place. Choosing the same criterion again returns early, so the typed value
// is not cleared.
void OnCriterionChanged()
{
    const int16_t criterion = CriterionCode();
    if (criterion == g_shownCriterion)
        return;
    g_shownCriterion = criterion;
    const Comparisons list = ComparisonsOf(criterion);
    const std::vector<uint16_t> ids = StringIds(list.entries, list.count);
    RefillComboBoxStringIds(g_ref, kQueryComparisonList, static_cast<int16_t>(ids.size()), ids.data(), 0, nullptr);
    const bool fileType = criterion == 2;
    ShowDialogItem(g_ref, kQueryFileTypeList, fileType ? 1 : 0);
    ShowDialogItem(g_ref, kQueryValueEdit, fileType ? 0 : 1);
    if (!fileType)
        SetDialogItemText(g_ref, kQueryValueEdit, "");
}

void OnOk()
{
    const int16_t criterion = CriterionCode();
    const Comparisons list = ComparisonsOf(criterion);
    const int16_t comparisonIndex = ComboIndex(kQueryComparisonList);
    // The position is looked up in the list of the current criterion: for a size, row 1 gives code
    // 4. Without a valid row the first comparison is taken.
    const int16_t comparison =
        comparisonIndex >= 0 && comparisonIndex < list.count ? list.entries[comparisonIndex].code : list.entries[0].code;
    char value[256] = "";
    GetDialogItemText(g_ref, kQueryValueEdit, value, sizeof value);
    CollectionQuery query;
    // Starts from the caller's query, so fields not set here keep their values, and a refused
    // input leaves the original untouched.
    CopyCollectionQuery(query, *g_target);
    query.criterion = criterion;
    switch (criterion) {
    case 0:
        if (!IsValidQueryName(value)) {
            AfxMessageBox(kStringQueryBadName);
            return;
        }
        query.comparison = 0;
        // The query stores a pointer to the text, so the text must outlive this function. The next
        // name search overwrites it for every query that still holds this pointer.
        g_text = DynString(value);
        query.text = &g_text;
        break;
    case 2: {
        const int16_t index = ComboIndex(kQueryFileTypeList);
        query.comparison = 1;
        query.fileType = index >= 0 && index < kFileTypeCount ? kFileTypes[index].code : -3;
        break;
    }
    case 3:
    case 4:
        if (!ParseQueryDate(value, &query.date)) {
            AfxMessageBox(kStringQueryBadDate);
            return;
        }
        query.comparison = comparison;
        break;
    default: {
        int32_t size = 0;
        // Nothing is smaller than nothing.
        if (!ParseSizeValue(value, &size) || (size == 0 && comparison == 3)) {
            AfxMessageBox(kStringQueryBadSize);
            return;
        }
        query.fileType = -3;
        query.comparison = comparison;
        query.size = size;
        break;
    }
    }
    const int16_t driveIndex = ComboIndex(kQueryFolderCombo);
    const DriveEntry* drive =
        driveIndex >= 0 && driveIndex < static_cast<int>(g_drives.size()) ? g_drives[driveIndex].get() : nullptr;
    // The chosen drive is searched from its mount point down.
    if (drive == nullptr) {
        // Reached when no drive was found or none is chosen. The dialog stays open, and nothing
        // has been written to the caller's query.
        AfxMessageBox(kStringQueryNoFolder);
        return;
    }
    query.drive = drive->GetDriveIndex();
    query.scope = 1;
    query.rootFolder = DynString(drive->GetRootFolder().c_str());
    query.subfolders = 1;
    CopyCollectionQuery(*g_target, query);
    // Kept only now that all checks have passed, so a refused or cancelled dialog does not change
    // what the next one shows.
    g_kept.criterion = ComboIndex(kQueryCriterionList);
    g_kept.comparison = comparisonIndex;
    g_kept.fileType = ComboIndex(kQueryFileTypeList);
    g_kept.drive = driveIndex;
    g_kept.value = value;
    g_ok = 1;
    CloseDialogRecord(g_ref);
}

void OnCancel() { CloseDialogRecord(g_ref); }

void BindFindItems()
{
    const WindowRef ref = g_ref;
    BindPushButton(ref, IDOK, OnOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    // The template serves the new collection too; its folder items are not ours.
    for (int16_t id : {kQueryScopeCollections, kQueryScopeFiles, kQueryScopeGroup, kQuerySubfolders, kQueryBrowse})
        ShowWindow(GetDlgItem(GetDialogWindow(ref), id), SW_HIDE);
    std::vector<std::string> names;
    // A drive without a name gets an empty row, so that rows and g_drives stay in step.
    for (const auto& drive : g_drives)
        names.push_back(drive->GetName().Text() != nullptr ? drive->GetName().Text() : "");
    // Collected in a second pass, since adding to names can move its strings and leave earlier
    // pointers invalid.
    std::vector<const char*> texts;
    for (const std::string& name : names)
        texts.push_back(name.c_str());
    BindComboBoxTexts(ref, kQueryFolderCombo, static_cast<int16_t>(texts.size()), texts.data(), g_kept.drive,
                      nullptr);
    const std::vector<uint16_t> criteria = StringIds(kCriteria, kCriterionCount);
    BindComboBoxStringIds(ref, kQueryCriterionList, kCriterionCount, criteria.data(),
                          g_kept.criterion >= 0 && g_kept.criterion < kCriterionCount ? g_kept.criterion : 0,
                          OnCriterionChanged);
    const std::vector<uint16_t> names0 = StringIds(kNameComparisons, 1);
    // A first filling only; OnCriterionChanged below replaces it with the list of the kept
    // criterion.
    BindComboBoxStringIds(ref, kQueryComparisonList, 1, names0.data(), 0, nullptr);
    const std::vector<uint16_t> types = StringIds(kFileTypes, kFileTypeCount);
    BindComboBoxStringIds(ref, kQueryFileTypeList, kFileTypeCount, types.data(),
                          g_kept.fileType >= 0 && g_kept.fileType < kFileTypeCount ? g_kept.fileType : 0, nullptr);
    BindEditText(ref, kQueryValueEdit, "???", nullptr);
    PlaceValueEdit(ref);
    // The order matters from here on. The reset makes OnCriterionChanged lay out the controls,
    // which clears the value and selects the first comparison; only then can the kept value and
    // comparison be put back.
    g_shownCriterion = -1;
    OnCriterionChanged();
    SetDialogItemText(ref, kQueryValueEdit, g_kept.value.c_str());
    const int16_t comparison = g_kept.comparison;
    if (comparison >= 0 && comparison < ComparisonsOf(g_shownCriterion).count)
        SetDialogItemValue(ref, kQueryComparisonList, &comparison);
    if (g_shownCriterion != 2)
        FocusValueEdit(ref);
}

// Lists the drives anew for each dialog and settles which row is chosen: the kept one, else the
// working folder's drive, else the first. A kept row 5 with only three drives left becomes 0. With
// no drives at all, a row of -1 stays and OnOk refuses the search.
void FillDrives()
{
    g_drives.clear();
    const std::unique_ptr<DriveEntry> current(GetCurrentDriveEntry());
    DriveEnumeration walk;
    for (int more = BeginDriveEnumeration(&walk); more && g_drives.size() < 26; more = NextDriveEntry(&walk))
        g_drives.emplace_back(walk.current);
    if (g_kept.drive < 0 && current != nullptr)
        for (size_t i = 0; i < g_drives.size(); ++i)
            if (g_drives[i]->GetDriveIndex() == current->GetDriveIndex())
                g_kept.drive = static_cast<int16_t>(i);
    // Without a drive for the working folder the first drive is offered, so
    // that a search never starts from nowhere.
    if ((g_kept.drive < 0 || g_kept.drive >= static_cast<int16_t>(g_drives.size())) && !g_drives.empty())
        g_kept.drive = 0;
}

} // namespace

// A dialog that does not open returns 0, like a cancelled one. The drives can be released
// afterwards, since OnOk has put the chosen root folder into the query as text.
int CatalogFindDialog(CollectionQuery* query)
{
    if (query == nullptr)
        return 0;
    if (g_testDialog != nullptr)
        return g_testDialog(query);
    FillDrives();
    g_target = query;
    g_ok = 0;
    const WindowRef ref = OpenDialogRecord(0, kNewCollectionTemplate, BindFindItems);
    if (ref != kNoWindowRef) {
        g_ref = ref;
        if (RunModalDialog(ref, kNewCollectionTemplate) == 0)
            CloseDialogRecord(ref);
        g_ref = kNoWindowRef;
    }
    g_drives.clear();
    g_target = nullptr;
    return g_ok;
}

// Also sets the drive back to -1, so the next dialog again starts from the working folder's drive.
void ResetCatalogFindMemory() { g_kept = Kept(); }

void SetCatalogFindDialogForTests(FindDialogCall call) { g_testDialog = call; }
