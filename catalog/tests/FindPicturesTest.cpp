// Finding pictures: the value checks and the remembered choices of the
// new-collection dialog, the application's Find dialog and the find inside a
// collection, driven as the user would; the query each fills; and the test
// find next applies to every entry of a shown collection.
#include <sys/stat.h>

#include <ctime>
#include <map>
#include <memory>

#include "catalog/CollectionDialogs.h"
#include "catalog/FindDialog.h"
#include "catalog/QueryValues.h"
#include "catalog/ThumbnailGrid.h"
#include "catalog/tests/ContactSheetTestSupport.h"
#include "model/FileTypeCodes.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Drives.h"
#include "platform/win/Files.h"
#include "platform/win/Locale.h"
#include "platform/win/TestDriver.h"
#include "services/DateTime.h"
#include "services/Drives.h"
#include "services/EngineServices.h"

namespace contactsheet_test {
namespace {

// Plays a user at the search dialogs: helpers send list picks, clicks and texts to the controls
// and read back what is shown. A dialog call returns when the dialog closes, so a test first hands
// a responder to ui_ and then opens the dialog; the responder runs while the dialog is up, and
// again if it stays up, which some tests count in a turn variable. The fixture builds two drives
// from a mount table, works on one of them and clears the remembered choices. The matching test
// puts invented file facts under a real collection and runs queries straight through the grid.
void FindPick(HWND dialog, int id, int index)
{
    HWND list = GetDlgItem(dialog, id);
    // CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so the notification has to follow by hand
    // or the dialog would not react to the pick.
    SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

void FindClick(HWND dialog, int id)
{
    // The notification goes to the dialog itself, not to the button, so it is the dialog's own
    // command handling that is driven here.
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

LRESULT FindSelected(HWND dialog, int id) { return SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0); }

std::string FindSelectedText(HWND dialog, int id)
{
    // Stays empty when nothing is selected, as CB_GETCURSEL then answers -1. CB_GETLBTEXT takes no
    // buffer size, so a list entry has to fit in 255 characters and the terminator.
    char text[256] = "";
    const LRESULT at = FindSelected(dialog, id);
    if (at >= 0)
        SendDlgItemMessage(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    return text;
}

std::string FindText(HWND dialog, int id)
{
    char text[512] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

std::string FindStringText(UINT id)
{
    char text[256] = "";
    LoadResourceString(id, text, sizeof text);
    return text;
}

// IsWindowVisible also looks at the parents, so a control counts as hidden while its dialog is not
// shown.
bool FindVisible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }

enum class Which { NewCollection, AppFind };

// What the user does in one opening: choices by list index (-1: leave).
struct Form {
    int scope = 0; // 0 leave, else the radio id
    // A position in the list as the dialog shows it, not the criterion number of the query: size
    // is index 4 in the application's Find but index 3 in the new-collection dialog, where it
    // becomes criterion 6.
    int criterion = -1;
    int comparison = -1;
    int fileType = -1;
    // Null leaves the field as the dialog filled it; an empty string clears it, which the cases
    // without a text and without a folder rely on.
    const char* value = nullptr;
    const char* folder = nullptr;
};

class FindPicturesTest : public ContactSheetTest {
protected:
    void SetUp() override
    {
        ContactSheetTest::SetUp();
        StartDialogHost();
        drive_ = temp_.Path("drive");
        other_ = temp_.Path("other");
        fs::create_directories(drive_ + "/work");
        fs::create_directories(other_);
        // other_ is on the first line of the table; a later test picks index 0 of the drive list
        // and expects this drive.
        const std::string mounts =
            "/dev/sdb1 " + other_ + " ext4 rw 0 0\n/dev/sda1 " + drive_ + " ext4 rw 0 0\n";
        // The unnamed stream closes at the end of the statement, so the table is on disk before
        // its path is handed over.
        std::ofstream(temp_.Path("mounts")) << mounts;
        vl::platform::SetMountTableFile(temp_.Path("mounts"));
        char saved[4096] = {};
        // Read before the folder changes, so that TearDown can put it back. The new folder lies on
        // drive_, which makes that the current drive the dialogs start with.
        GetCurrentDirectory(sizeof saved, saved);
        savedWorking_ = saved;
        SetCurrentDirectory((drive_ + "/work/").c_str());
        // The dialogs keep their last choices beyond one opening; without the reset a test would
        // see those of the test before it.
        ResetCollectionDialogMemory();
        ResetCatalogFindMemory();
    }
    void TearDown() override
    {
        // A test may leave a responder that refers to its own locals, which are gone by now.
        ui_.SetResponder(nullptr);
        SetCurrentDirectory(savedWorking_.c_str());
        vl::platform::SetMountTableFile("");
        vl::platform::ClearLocaleOverride();
        // Read again once the override is gone, so that the date settings of one test do not reach
        // the next.
        ReadDateTimeLocale();
        StopDialogHost();
        ContactSheetTest::TearDown();
    }

    static void Fill(HWND dialog, const Form& form)
    {
        // The scope comes first because it decides which criteria are listed: the files list has
        // four entries, so criterion index 5 needs the collections scope. The comparison index is
        // in turn read against the chosen criterion.
        if (form.scope != 0)
            FindClick(dialog, form.scope);
        if (form.criterion >= 0)
            FindPick(dialog, kQueryCriterionList, form.criterion);
        if (form.comparison >= 0)
            FindPick(dialog, kQueryComparisonList, form.comparison);
        if (form.fileType >= 0)
            FindPick(dialog, kQueryFileTypeList, form.fileType);
        if (form.value != nullptr)
            SetDlgItemText(dialog, kQueryValueEdit, form.value);
        if (form.folder != nullptr)
            SetDlgItemText(dialog, kQueryFolderCombo, form.folder);
    }

    // Opens the dialog, fills it and presses OK. The boxes shown; `stayed`
    // tells whether the dialog was still up after OK (it is then
    // cancelled).
    struct Outcome {
        int answer = -1;
        std::vector<UINT> boxes;
        bool stayed = false;
    };
    Outcome Run(Which which, const Form& form, CollectionQuery& query)
    {
        Outcome outcome;
        int turn = 0;
        ui_.SetResponder([&](HWND dialog) {
            // A second turn means that OK did not close the dialog. It is cancelled there, as the
            // call that opened it would otherwise not return.
            if (turn++ == 0) {
                Fill(dialog, form);
                FindClick(dialog, IDOK);
            } else {
                outcome.stayed = true;
                FindClick(dialog, IDCANCEL);
            }
            return true;
        });
        // Lined up before the dialog opens, since a refused value raises its message box during
        // the click on OK.
        Answer({IDOK});
        outcome.answer = which == Which::AppFind ? CatalogFindDialog(&query) : RunNewCollectionDialog(&query);
        outcome.boxes = TakeBoxes();
        // The responder refers to locals of this function, so it is taken out before they go.
        ui_.SetResponder(nullptr);
        return outcome;
    }

    std::string drive_, other_, savedWorking_;
    vl::platform::test::UiDriver ui_;
};

// The application's Find: criterion indices 0 name, 1 type, 2 created,
// 3 modified, 4 size; size comparisons 0 smaller, 1 larger.
TEST_F(FindPicturesTest, TypedValuesAreCheckedBeforeTheDialogCloses)
{
    struct Case {
        const char* name;
        Which which;
        const char* locale;
        // Braced in field order: scope, criterion, comparison, file type, value, folder. Fields
        // left out at the end keep their defaults, so a case without a folder leaves that box
        // alone.
        Form form;
        UINT box; // 0: accepted
    };
    constexpr int kCollections = kQueryScopeCollections;
    // Zero shows a difference between the dialogs: Find refuses "smaller than 0", while the
    // new-collection dialog takes it. 3000000000 is above 2147483647, the largest signed 32-bit
    // value, and both refuse it.
    const std::vector<Case> cases = {
        {"size with blanks", Which::AppFind, "en-US", {0, 4, 1, -1, " 1500 "}, 0},
        {"size with letters", Which::AppFind, "en-US", {0, 4, 1, -1, "15k"}, kStringQueryBadSize},
        {"size with a sign", Which::AppFind, "en-US", {0, 4, 1, -1, "-3"}, kStringQueryBadSize},
        {"size too large", Which::AppFind, "en-US", {0, 4, 1, -1, "3000000000"}, kStringQueryBadSize},
        {"size in exponent form", Which::AppFind, "en-US", {0, 4, 1, -1, "1e3"}, kStringQueryBadSize},
        {"nothing smaller than 0", Which::AppFind, "en-US", {0, 4, 0, -1, "0"}, kStringQueryBadSize},
        {"larger than 0", Which::AppFind, "en-US", {0, 4, 1, -1, "0"}, 0},
        {"new collection: smaller than 0", Which::NewCollection, "en-US", {0, 3, 0, -1, "0"}, 0},
        {"new collection: size too large", Which::NewCollection, "en-US", {0, 3, 0, -1, "3000000000"},
         kStringQueryBadSize},
        {"name with a wildcard and a dot", Which::AppFind, "en-US", {0, 0, -1, -1, "*.TIF"}, 0},
        {"name of nine characters", Which::AppFind, "en-US", {0, 0, -1, -1, "ABCDEFGHI"}, kStringQueryBadName},
        {"date in US order", Which::AppFind, "en-US", {0, 3, 0, -1, "12/24/1997"}, 0},
        {"day first in the US", Which::AppFind, "en-US", {0, 3, 0, -1, "24/12/1997"}, kStringQueryBadDate},
        {"day first in Germany", Which::AppFind, "de-DE", {0, 2, 0, -1, "24/12/1997"}, 0},
        {"month first in Germany", Which::NewCollection, "de-DE", {0, 2, 0, -1, "12/24/1997"},
         kStringQueryBadDate},
        {"no text", Which::NewCollection, "en-US", {kCollections, 5, -1, -1, ""}, kStringQueryEmptyText},
        {"a text", Which::NewCollection, "en-US", {kCollections, 5, -1, -1, "harbour"}, 0},
        {"missing folder", Which::NewCollection, "en-US", {0, 0, -1, -1, "*.*", "/no/such/folder"},
         kStringQueryNoFolder},
        {"empty folder text", Which::NewCollection, "en-US", {0, 0, -1, -1, "*.*", ""}, kStringQueryNoFolder},
    };
    std::vector<Case> all = cases;
    // No name here is longer than three characters, so the refusal comes from the leading blank or
    // the punctuation mark, not from the length.
    for (const char* bad : {" A", "A\"B", "A'B", "A[B", "A]B", "A;B", "A:B", "A/B", "A\\B", "A,B", "A<B", "A>B",
                            "A+B", "A=B"})
        all.push_back({bad, Which::AppFind, "en-US", {0, 0, -1, -1, bad}, kStringQueryBadName});
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        // Any locale but de-DE gets the en-US identifier, so a third locale needs a branch of its
        // own here.
        vl::platform::SetLocaleOverride(std::string(c.locale) == "de-DE" ? 0x0407 : 0x0409,
                                        vl::platform::LocaleItemsFor(c.locale));
        // Follows the override and precedes the dialog, so that typed dates are read in the order
        // of the case's locale.
        ReadDateTimeLocale();
        CollectionQuery query;
        const Outcome outcome = Run(c.which, c.form, query);
        // A refused case ends in Cancel on the second turn: answer 0, exactly one box, and stayed
        // set. An accepted one answers 1 on the first turn without a box.
        EXPECT_EQ(outcome.answer, c.box == 0 ? 1 : 0);
        EXPECT_EQ(outcome.boxes, c.box == 0 ? std::vector<UINT>{} : std::vector<UINT>{c.box});
        EXPECT_EQ(outcome.stayed, c.box != 0);
    }
}

TEST_F(FindPicturesTest, TheApplicationsFindSearchesTheChosenDriveWithItsSubfolders)
{
    // Declared before the query, so it outlives the query that points to it. Scope 2 differs from
    // the 1 that OK writes, so a change made on Cancel would show.
    DynString untouched("before");
    CollectionQuery query;
    query.text = &untouched;
    query.scope = 2;
    // Cancel leaves the query alone.
    ui_.SetResponder([&](HWND dialog) {
        FindClick(dialog, IDCANCEL);
        return true;
    });
    EXPECT_EQ(CatalogFindDialog(&query), 0);
    EXPECT_EQ(query.scope, 2);
    EXPECT_EQ(query.text, &untouched);

    struct Seen {
        std::string drive, fileType;
        // The starting values are the opposite of what is expected below, so a responder that
        // never runs makes the checks fail.
        bool scopeShown = true, browseShown = true, valueShown = false;
        std::string value;
    } seen;
    ui_.SetResponder([&](HWND dialog) {
        seen.drive = FindSelectedText(dialog, kQueryFolderCombo);
        seen.scopeShown = FindVisible(dialog, kQueryScopeFiles) || FindVisible(dialog, kQuerySubfolders);
        seen.browseShown = FindVisible(dialog, kQueryBrowse);
        seen.valueShown = FindVisible(dialog, kQueryValueEdit);
        Fill(dialog, {0, 0, -1, -1, "sun*.*"});
        FindClick(dialog, IDOK);
        return true;
    });
    ASSERT_EQ(CatalogFindDialog(&query), 1);
    // The entry belongs to the caller here, and the unique_ptr frees it.
    std::unique_ptr<DriveEntry> current(GetCurrentDriveEntry());
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(seen.drive, current->GetName().Text());
    EXPECT_FALSE(seen.scopeShown);
    EXPECT_FALSE(seen.browseShown);
    EXPECT_TRUE(seen.valueShown);
    // The scope and subfolder controls are hidden in this dialog, yet the query gets 1 for both.
    // The comparison was not picked and comes out as 0.
    EXPECT_EQ(query.scope, 1);
    EXPECT_EQ(query.criterion, 0);
    EXPECT_EQ(query.comparison, 0);
    ASSERT_NE(query.text, nullptr);
    EXPECT_STREQ(query.text->Text(), "sun*.*");
    EXPECT_EQ(query.drive, current->GetDriveIndex());
    EXPECT_EQ(GetDriveRootFolder(query.drive), drive_ + "/");
    EXPECT_STREQ(query.rootFolder.Text(), (drive_ + "/").c_str());
    EXPECT_EQ(query.subfolders, 1);

    // The next opening shows the last choices; another drive and the type.
    ui_.SetResponder([&](HWND dialog) {
        seen.value = FindText(dialog, kQueryValueEdit);
        seen.drive = FindSelectedText(dialog, kQueryFolderCombo);
        FindPick(dialog, kQueryFolderCombo, 0);
        // List index 1 is the file type, which becomes criterion 2, and type index 11 becomes -3.
        // With comparison 1, the value -3 matches all four entries of different types in the
        // matching test below.
        Fill(dialog, {0, 1, -1, 11, nullptr});
        // Read after the pick, because choosing the type is what hides the value box; the first
        // opening left this flag true.
        seen.valueShown = FindVisible(dialog, kQueryValueEdit);
        FindClick(dialog, IDOK);
        return true;
    });
    ASSERT_EQ(CatalogFindDialog(&query), 1);
    EXPECT_EQ(seen.value, "sun*.*");
    EXPECT_EQ(seen.drive, current->GetName().Text());
    EXPECT_FALSE(seen.valueShown);
    EXPECT_EQ(query.criterion, 2);
    EXPECT_EQ(query.comparison, 1);
    EXPECT_EQ(query.fileType, -3);
    EXPECT_EQ(GetDriveRootFolder(query.drive), other_ + "/");
}

TEST_F(FindPicturesTest, TheNewCollectionDialogStartsOnTheCurrentDriveAndRemembersItsChoices)
{
    struct Seen {
        std::string drive, fileType, criterion;
        std::vector<std::string> criteria;
        bool subfolders = false;
    } first, afterSwitch, again;
    auto look = [](HWND dialog, Seen& seen) {
        seen.drive = FindText(dialog, kQueryFolderCombo);
        seen.fileType = FindSelectedText(dialog, kQueryFileTypeList);
        seen.criterion = FindSelectedText(dialog, kQueryCriterionList);
        seen.subfolders = IsDlgButtonChecked(dialog, kQuerySubfolders) == BST_CHECKED;
        seen.criteria.clear();
        const LRESULT count = SendDlgItemMessage(dialog, kQueryCriterionList, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char text[128] = "";
            SendDlgItemMessage(dialog, kQueryCriterionList, CB_GETLBTEXT, static_cast<WPARAM>(i),
                               reinterpret_cast<LPARAM>(text));
            seen.criteria.push_back(text);
        }
    };
    const std::string sub = drive_ + "/work/pictures";
    fs::create_directories(sub);
    CollectionQuery query;
    ui_.SetResponder([&](HWND dialog) {
        look(dialog, first);
        // Date added of the collections, then files: the name is chosen.
        FindClick(dialog, kQueryScopeCollections);
        FindPick(dialog, kQueryCriterionList, 3);
        // Going back to files does not restore string 7108 of the first opening: the selection is
        // expected to land on 7107, in a list of four criteria.
        FindClick(dialog, kQueryScopeFiles);
        look(dialog, afterSwitch);
        Fill(dialog, {0, 3, 1, -1, "20", sub.c_str()});
        // The box starts checked, so this one click turns it off and the query gets subfolders 0.
        FindClick(dialog, kQuerySubfolders);
        FindClick(dialog, IDOK);
        return true;
    });
    ASSERT_EQ(RunNewCollectionDialog(&query), 1);
    std::unique_ptr<DriveEntry> current(GetCurrentDriveEntry());
    EXPECT_EQ(first.drive, current->GetName().Text());
    EXPECT_EQ(first.fileType, FindStringText(1596));
    EXPECT_EQ(first.criterion, FindStringText(7108));
    EXPECT_TRUE(first.subfolders);
    EXPECT_EQ(afterSwitch.criterion, FindStringText(7107));
    EXPECT_EQ(afterSwitch.criteria.size(), 4u);
    EXPECT_EQ(query.scope, 1);
    // List positions turn into query numbers: criterion index 3 gives 6 and comparison index 1
    // gives 4, the pair that means "size larger than" in the matching test. The size stays the
    // typed 20.
    EXPECT_EQ(query.criterion, 6);
    EXPECT_EQ(query.comparison, 4);
    EXPECT_EQ(query.size, 20);
    // A typed folder goes into rootFolder and leaves the drive at -1, unlike a drive picked in the
    // application's Find, which gives a drive index.
    EXPECT_EQ(query.drive, -1);
    EXPECT_STREQ(query.rootFolder.Text(), sub.c_str());
    EXPECT_EQ(query.subfolders, 0);

    std::string value, comparison;
    ui_.SetResponder([&](HWND dialog) {
        look(dialog, again);
        value = FindText(dialog, kQueryValueEdit);
        comparison = FindSelectedText(dialog, kQueryComparisonList);
        FindClick(dialog, IDCANCEL);
        return true;
    });
    EXPECT_EQ(RunNewCollectionDialog(&query), 0);
    EXPECT_EQ(again.drive, sub);
    EXPECT_EQ(again.criterion, FindStringText(7111));
    EXPECT_EQ(comparison, FindStringText(7103));
    EXPECT_EQ(value, "20");
}

// A collection whose catalog facts (type, times, size, path) come from a
// table, while the texts are the real entry texts.
class FactsCatalog : public CatalogFile {
public:
    struct Facts {
        std::string path;
        int16_t type;
        time_t created, modified, added;
        DWORD size;
    };
    // Indexed by the catalog's own entry number, not by the position in the shown list. The at()
    // calls throw on an index out of range, negative ones included, so a bad lookup fails the test
    // and reads no stray memory.
    std::vector<Facts> facts;
    DynString GetEntryPath(int index) override { return DynString(facts.at(index).path.c_str()); }
    int16_t GetEntryFileType(int index) override { return facts.at(index).type; }
    time_t GetEntryCreatedTime(int index) override { return facts.at(index).created; }
    time_t GetEntryModifiedTime(int index) override { return facts.at(index).modified; }
    time_t GetEntryAddedTime(int index) override { return facts.at(index).added; }
    DWORD GetEntryFileSize(int index) override { return facts.at(index).size; }
};

class FactsContent : public FolderCatalogContent {
public:
    // The base class's catalog answers until facts_ is set, so the document can be opened before
    // the invented facts take over.
    CatalogFile* GetCatalogFile() override { return facts_ != nullptr ? facts_ : FolderCatalogContent::GetCatalogFile(); }
    // Not owned; set it back to null before the catalog it points to goes away.
    FactsCatalog* facts_ = nullptr;
};

// Fills tm, which counts years from 1900 and months from 0: July 2001 becomes 101 and 6. The -1
// leaves daylight saving to mktime; a fixed 0 would move summer times by an hour in zones that
// observe it.
time_t LocalTime(int year, int month, int day, int hour, int minute)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

class MatchGrid : public ThumbnailGrid {
public:
    // Asks the grid about positions 0 to count - 1, so count must not exceed its entries. The
    // query stays set in the grid afterwards, where a test can read it back.
    std::vector<int> Matching(const CollectionQuery& query, int count)
    {
        SetQuery(query);
        std::vector<int> found;
        for (int i = 0; i < count; ++i)
            if (EntryMatchesQuery(i))
                found.push_back(i);
        return found;
    }
};

TEST_F(FindPicturesTest, EntriesMatchByEveryCriterionAndComparison)
{
    for (const char* name : {"a", "b", "c", "d"})
        Touch(name);
    auto content = std::make_unique<FactsContent>();
    ASSERT_EQ(content->OnOpenDocument(FilePath(Pattern().c_str())), 1);
    ASSERT_EQ(content->GetListCount(), 4);
    FactsCatalog catalog;
    // Midnight is the reference point, and the facts lie just before, on and after it to show the
    // limits of a comparison by day. Entry 0, created at 23:59, still belongs to 1 July; entry 2,
    // created a minute before midnight, does not.
    const time_t day = LocalTime(2001, 7, 1, 0, 0);
    const std::string drive = drive_ + "/";
    catalog.facts = {
        {drive + "pics/Sunset.JPG", kFileTypeJpeg, LocalTime(2001, 7, 1, 23, 59), day - 1, day + 3600, 1023},
        {drive + "pics/sun.tif", kFileTypeTiff, LocalTime(2001, 7, 1, 0, 0), day + 86400, day - 86400, 1024},
        {other_ + "/moon.bmp", kFileTypeBmp, LocalTime(2001, 6, 30, 23, 59), day, day, 1025},
        {"C:\\OLD\\SUN.PCX", kFileTypePcx, LocalTime(2001, 7, 2, 0, 0), day + 2 * 86400, day, 5000},
    };
    // The facts follow the index map of the collection.
    std::vector<FactsCatalog::Facts> mapped(4);
    // The table above is written in the order of the shown list, while the overrides are asked by
    // catalog index. If position 0 maps to index 2, its facts go to mapped[2].
    for (int i = 0; i < 4; ++i)
        mapped.at(static_cast<size_t>(content->GetIndexMap()[i])) = catalog.facts[static_cast<size_t>(i)];
    catalog.facts = mapped;
    content->facts_ = &catalog;
    // The same word sits in a different field of three entries, so criteria 8, 9 and 10 find one
    // entry each: by note, by first line and by second line. The mixed case shows that these
    // searches ignore case.
    content->SetFirstLine(0, DynString("Harbour at dusk"));
    content->SetSecondLine(1, DynString("harbour"));
    content->SetNote(2, DynString("the old HARBOUR wall"));
    content->SetFirstLine(3, DynString("field"));

    MatchGrid grid;
    grid.SetContent(content.get());
    grid.PrepareForDrawing();
    struct Case {
        int criterion, comparison;
        const char* text;
        int fileType, size;
        time_t date;
        std::vector<int> matches;
    };
    const std::string driveText = drive_;
    // For names, comparison 0 finds the text anywhere and ignores case, so "sun" finds Sunset.JPG,
    // sun.tif and SUN.PCX; comparison 1 wants the exact name, so "SUN.TIF" finds nothing. Sizes
    // count in units of 1024 bytes: with size 1, 1023 is smaller, 1025 and 5000 are larger, and
    // 1024 is neither. For dates, comparison 5 takes earlier days, 1 the same day and 6 later
    // days.
    const std::vector<Case> cases = {
        {0, 0, "sun", 0, 0, 0, {0, 1, 3}},
        {0, 1, "sun.tif", 0, 0, 0, {1}},
        {0, 1, "SUN.TIF", 0, 0, 0, {}},
        {0, 2, "sun.tif", 0, 0, 0, {0, 2, 3}},
        {0, 7, "SUN", 0, 0, 0, {2}},
        {0, 8, "sun", 0, 0, 0, {0, 1, 3}},
        {0, 3, "sun", 0, 0, 0, {}},
        {0, 0, "S*.T?F", 0, 0, 0, {1}},
        {0, 7, "*.jpg", 0, 0, 0, {1, 2, 3}},
        {1, 1, driveText.c_str(), 0, 0, 0, {0, 1}},
        {1, 1, "C", 0, 0, 0, {3}},
        {1, 2, "C", 0, 0, 0, {0, 1, 2}},
        {2, 1, "", kFileTypeTiff, 0, 0, {1}},
        {2, 2, "", kFileTypeTiff, 0, 0, {0, 2, 3}},
        {2, 1, "", -3, 0, 0, {0, 1, 2, 3}},
        {2, 2, "", -3, 0, 0, {}},
        {3, 1, "", 0, 0, day + 12 * 3600, {0, 1}},
        {3, 2, "", 0, 0, day, {2, 3}},
        {3, 5, "", 0, 0, day, {2}},
        {3, 6, "", 0, 0, day, {3}},
        {4, 1, "", 0, 0, day, {2}},
        {4, 6, "", 0, 0, day, {1, 3}},
        {5, 5, "", 0, 0, day, {1}},
        {5, 1, "", 0, 0, day, {0, 2, 3}},
        {6, 3, "", 0, 1, 0, {0}},
        {6, 4, "", 0, 1, 0, {2, 3}},
        {6, 4, "", 0, 0, 0, {0, 1, 2, 3}},
        {6, 4, "", 0, 4, 0, {3}},
        {7, 0, "harbour", 0, 0, 0, {}},
        {8, 0, "harbour", 0, 0, 0, {2}},
        {9, 0, "HARBOUR", 0, 0, 0, {0}},
        {10, 0, "harb", 0, 0, 0, {1}},
        {11, 0, "", 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "criterion " << c.criterion << ", comparison " << c.comparison << ", "
                                        << c.text);
        DynString text(c.text);
        CollectionQuery query;
        query.criterion = c.criterion;
        query.comparison = c.comparison;
        query.text = &text;
        query.fileType = static_cast<int16_t>(c.fileType);
        query.size = c.size;
        // The query keeps its date in 32 bits, which holds times up to January 2038.
        query.date = static_cast<int32_t>(c.date);
        EXPECT_EQ(grid.Matching(query, 4), c.matches);
    }
    // The query's date is kept as its local midnight.
    DynString none("");
    CollectionQuery query;
    query.criterion = 3;
    query.comparison = 1;
    query.text = &none;
    query.date = static_cast<int32_t>(day + 12 * 3600);
    // The matches do not matter here; the call is made to pass the query through SetQuery.
    grid.Matching(query, 1);
    EXPECT_EQ(grid.GetQueryCopy().date, static_cast<int32_t>(day));
    // catalog was declared after content and is destroyed before it, so content must stop pointing
    // to it first.
    content->facts_ = nullptr;
}

TEST_F(FindPicturesTest, FindInACollectionSelectsEachMatchInTurn)
{
    auto content = std::make_unique<FolderCatalogContent>();
    for (const char* name : {"bay.jpg", "cliff.jpg", "bay2.jpg", "dune.jpg"})
        Touch(name);
    ASSERT_EQ(content->OnOpenDocument(FilePath(Pattern().c_str())), 1);
    MatchGrid grid;
    grid.SetContent(content.get());
    grid.PrepareForDrawing();
    grid.OnSize(800, 600);
    std::vector<std::vector<std::string>> selections;
    std::vector<bool> nextEnabled;
    auto selection = [&] {
        std::vector<std::string> names;
        for (int i = 0; i < grid.GetSelectedCount(); ++i) {
            char name[64] = "";
            grid.GetEntryLabel(grid.GetSelection()[i], name, sizeof name);
            names.push_back(name);
        }
        return names;
    };
    int turn = 0;
    // The dialog stays open after a find, so a turn sees the result of the click made in the turn
    // before.
    ui_.SetResponder([&](HWND dialog) {
        switch (turn++) {
        case 0:
            nextEnabled.push_back(IsWindowEnabled(GetDlgItem(dialog, kQueryFindNextButton)) != FALSE);
            // Upper case with a wildcard is meant to find the lower-case names bay.jpg and
            // bay2.jpg, and to pass over the other two.
            Fill(dialog, {0, 0, -1, -1, "BAY*.*"});
            FindClick(dialog, kQueryFindButton);
            break;
        case 1:
            nextEnabled.push_back(IsWindowEnabled(GetDlgItem(dialog, kQueryFindNextButton)) != FALSE);
            selections.push_back(selection());
            FindClick(dialog, kQueryFindNextButton);
            break;
        case 2:
            selections.push_back(selection());
            // There is no third match, so this click raises the nothing-found box, and the answer
            // to it has to be ready beforehand.
            Answer({IDOK});
            FindClick(dialog, kQueryFindNextButton);
            break;
        default: FindClick(dialog, IDCANCEL); break;
        }
        return true;
    });
    // The answer is 1 although the dialog is left through Cancel.
    EXPECT_EQ(RunFindDialog(&grid), 1);
    EXPECT_EQ(nextEnabled, (std::vector<bool>{false, true}));
    // Both lists hold a single name: the next match replaces the selection and is not added to it.
    EXPECT_EQ(selections, (std::vector<std::vector<std::string>>{{"bay.jpg"}, {"bay2.jpg"}}));
    EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringSearchNothingFound});
}

// The find inside a collection and the search of a new collection list
// different criteria: each dialog opens with its own last choices, never
// with a criterion or a value the other one was given.
TEST_F(FindPicturesTest, TheFindInACollectionAndTheNewCollectionSearchKeepTheirOwnChoices)
{
    auto content = std::make_unique<FolderCatalogContent>();
    for (const char* name : {"bay.jpg", "cliff.jpg"})
        Touch(name);
    ASSERT_EQ(content->OnOpenDocument(FilePath(Pattern().c_str())), 1);
    MatchGrid grid;
    grid.SetContent(content.get());
    grid.PrepareForDrawing();
    grid.OnSize(800, 600);

    struct Seen {
        std::string criterion, value;
    };
    auto look = [](HWND dialog) {
        return Seen{FindSelectedText(dialog, kQueryCriterionList), FindText(dialog, kQueryValueEdit)};
    };
    // Find: the note (the seventh criterion of the find) holding "sunset".
    auto find = [&](const Form& form, Seen* seen) {
        int turn = 0;
        ui_.SetResponder([&](HWND dialog) {
            if (turn++ == 0) {
                *seen = look(dialog);
                // The look comes before Fill; afterwards the fields would show the typed form and
                // not what the dialog remembered.
                Fill(dialog, form);
                Answer({IDOK});
                FindClick(dialog, kQueryFindButton);
            } else {
                FindClick(dialog, IDCANCEL);
            }
            return true;
        });
        // The entries were given no notes, so the search is expected to end in a single
        // nothing-found box.
        EXPECT_EQ(RunFindDialog(&grid), 1);
        ui_.SetResponder(nullptr);
        EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringSearchNothingFound});
    };
    Seen firstFind;
    find({0, 6, -1, -1, "sunset"}, &firstFind);

    // The new collection's search opens as on its first opening, and is
    // then given a name.
    Seen newSearch;
    CollectionQuery query;
    ui_.SetResponder([&](HWND dialog) {
        newSearch = look(dialog);
        Fill(dialog, {kQueryScopeFiles, 0, -1, -1, "beach*.*"});
        FindClick(dialog, IDOK);
        return true;
    });
    ASSERT_EQ(RunNewCollectionDialog(&query), 1);
    ui_.SetResponder(nullptr);
    EXPECT_EQ(newSearch.criterion, FindStringText(7108));
    EXPECT_EQ(newSearch.value, "???");
    EXPECT_STREQ(query.text->Text(), "beach*.*");

    // The find opens with its own last choice, not the name just searched.
    Seen secondFind;
    // An empty form changes no field, so the click searches with the remembered choice and again
    // finds nothing.
    find({}, &secondFind);
    EXPECT_EQ(secondFind.criterion, FindStringText(7114));
    EXPECT_EQ(secondFind.value, "sunset");

    // And the new collection's search with its own.
    ui_.SetResponder([&](HWND dialog) {
        newSearch = look(dialog);
        FindClick(dialog, IDCANCEL);
        return true;
    });
    EXPECT_EQ(RunNewCollectionDialog(&query), 0);
    // The criterion picked at index 0 above comes back as string 7107, where the first opening
    // showed 7108.
    EXPECT_EQ(newSearch.criterion, FindStringText(7107));
    EXPECT_EQ(newSearch.value, "beach*.*");
}

TEST(QueryValues, FileNamesAreCheckedAsThisSystemNamesThem)
{
    struct Case {
        const char* name;
        int valid;
    };
    const std::string longest(255, 'x');
    const std::string tooLong(256, 'x');
    // A name of 255 characters passes and one of 256 does not. One dot and two dots are refused,
    // being the names of the folder itself and its parent, while three dots make an ordinary name.
    // The long strings are variables of their own because the cases keep pointers into them.
    const std::vector<Case> cases = {
        {"holiday picture+1 (copy).jpeg", 1}, {"a", 1}, {"", 0}, {".", 0}, {"..", 0}, {"a/b", 0},
        {"...", 1}, {longest.c_str(), 1}, {tooLong.c_str(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidFileNameHere(c.name), c.valid) << '"' << c.name << '"';
}

// A date typed with a two-digit year, as the short date shows it, asks for
// that day: 02/28/01 is 28 February 2001 in both dialogs.
TEST_F(FindPicturesTest, ATwoDigitYearAsksForThatDay)
{
    vl::platform::SetLocaleOverride(0x0409, vl::platform::LocaleItemsFor("en-US"));
    ReadDateTimeLocale();
    struct Case {
        Which which;
        Form form;
        time_t day;
    };
    // The two digits decide the century: 00, 01 and 26 mean 2000, 2001 and 2026, while 99 means
    // 1999. The 29 February case depends on it, since 2000 was a leap year and 1900 was not.
    // Leading zeros of month and day may be left out.
    const std::vector<Case> cases = {
        {Which::AppFind, {0, 3, 0, -1, "02/28/01"}, LocalTime(2001, 2, 28, 0, 0)},
        {Which::AppFind, {0, 2, 2, -1, "2/29/00"}, LocalTime(2000, 2, 29, 0, 0)},
        {Which::AppFind, {0, 3, 3, -1, "12/31/99"}, LocalTime(1999, 12, 31, 0, 0)},
        {Which::NewCollection, {0, 2, 0, -1, "1/1/26", drive_.c_str()}, LocalTime(2026, 1, 1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.value);
        CollectionQuery query;
        const Outcome outcome = Run(c.which, c.form, query);
        ASSERT_EQ(outcome.answer, 1);
        EXPECT_TRUE(outcome.boxes.empty());
        // The expected value is local midnight, so no time of day may remain in the query's date.
        EXPECT_EQ(query.date, static_cast<int32_t>(c.day));
    }
}

} // namespace
} // namespace contactsheet_test
