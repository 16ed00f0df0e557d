// The template library: categories in display-name order from
// TEMPLATE.INI, the grid of a category's valid templates, template files
// made in save mode (names kept inside the template folder), new
// categories and their refusals, and the dialog driven through its
// controls.
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <sys/stat.h>

#include "platform/testsupport/FileAccess.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Profile.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "templates/TemplateContent.h"
#include "templates/TemplateLibrary.h"
#include "templates/tests/PageTestSupport.h"

namespace template_test {
namespace {

// Every test works in a template folder of its own under temp_ and talks to the library through
// free functions, so the folder, the page defaults and the remembered category are shared state
// that SetUp sets and TearDown takes back. Message boxes are answered from app_->answers and
// recorded in app_->boxes.
class TemplateLibraryTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        InstallTemplateContent();
        SetNewPageSize(432, 288);
        SetNewPageLayoutIndex(0);
        // The closing slash is part of the name: the helpers and the expected paths join category
        // and file names straight onto it.
        folder_ = temp_.Path("TEMPLATE") + "/";
        ::mkdir(folder_.c_str(), 0755);
        SetTemplateFolder(folder_);
        // The library remembers the category chosen last after its dialog has closed, so one
        // test's choice would otherwise decide where the next test's dialog starts.
        ResetTemplateLibraryMemory();
    }
    void TearDown() override
    {
        SetTemplateFolder("");
        ResetTemplateLibraryMemory();
        ClearTemplateUndo();
        PageTest::TearDown();
    }
    // With a null display name only the folder is made and no entry is written, which is how a
    // test gets a category that falls back to its folder name. A failed ASSERT here leaves this
    // helper only; the calling test goes on.
    void MakeCategoryFolder(const std::string& folder, const char* display)
    {
        ASSERT_EQ(::mkdir((folder_ + folder).c_str(), 0755), 0);
        if (display != nullptr) {
            // The folder name is the key and the display name the value. That is why a folder name
            // that cannot be a key matters to MakeCategory further down.
            ASSERT_TRUE(::WritePrivateProfileString("Category Names", folder.c_str(), display,
                                                    (folder_ + kTemplateIniName).c_str()));
        }
    }
    // A real template file of a new single page.
    void WriteTemplate(const std::string& category, const std::string& name)
    {
        // Callers make the category folder first. The file holds real template data, so it passes
        // the check that leaves broken files out of CollectTemplates.
        TemplateContent content;
        ASSERT_EQ(content.NewPage(), 1);
        ASSERT_EQ(content.WriteTemplateFile((folder_ + category + "/" + name).c_str(), 1), 0);
    }
    static void WriteText(const std::string& path, const std::string& text)
    {
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // the next line reads it. An existing file is replaced, and binary mode keeps each byte as
        // given.
        std::ofstream(path, std::ios::binary) << text;
    }
    // True for folders as well as files; the tests use it for both.
    static bool Exists(const std::string& path)
    {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0;
    }

    // Ends in a slash. It stays the same when a test moves the library with PrepareTemplateFolder
    // or SetTemplateFolder, so the helpers that use it still work in the first folder then.
    std::string folder_;
};

TEST_F(TemplateLibraryTest, CategoriesSortByDisplayNameAndFallBackToTheirFolderNames)
{
    MakeCategoryFolder("b", "Zebras");
    MakeCategoryFolder("a", "Apples");
    MakeCategoryFolder("c", nullptr);
    struct Case {
        std::vector<std::string> listed;
        // Positions in listed, not names. For {"b", "a", "c"} the answer {1, 0, 2} reads "a"
        // (Apples), "b" (Zebras), "c".
        std::vector<int> order;
    };
    // The folders as the file system would list them.
    const Case cases[] = {
        {{"b", "a"}, {1, 0}},
        {{"b", "a", "c"}, {1, 0, 2}},  // "Apples" < "Zebras" < "c"
        {{"c", "b", "a"}, {2, 1, 0}},
    };
    // Capitals sort before small letters here: the unnamed "c" comes after "Zebras", where a
    // comparison blind to case would put it between "Apples" and "Zebras".
    for (const Case& c : cases)
        EXPECT_EQ(SortCategories(c.listed), c.order);
    EXPECT_EQ(GetCategoryName("c"), "c");
    EXPECT_EQ(GetCategoryName("a"), "Apples");

    // Equal display names keep their folder order.
    MakeCategoryFolder("x", "Same");
    MakeCategoryFolder("y", "Same");
    // A tie is not broken by folder name. If it were, {"y", "x"} would give {1, 0}; both listings
    // have to come back unchanged.
    EXPECT_EQ(SortCategories({"y", "x"}), (std::vector<int>{0, 1}));
    EXPECT_EQ(SortCategories({"x", "y"}), (std::vector<int>{0, 1}));

    // Dot folders and plain files are no categories.
    ::mkdir((folder_ + ".hidden").c_str(), 0755);
    WriteText(folder_ + "loose.SST", "x");
    // Gathered into a set because the order in which a file system lists folders is not fixed.
    std::set<std::string> scanned;
    for (const std::string& name : ScanCategoryFolders())
        scanned.insert(name);
    EXPECT_EQ(scanned, (std::set<std::string>{"a", "b", "c", "x", "y"}));
}

TEST_F(TemplateLibraryTest, ADamagedIniGivesFolderNamesAndDefaultButtonText)
{
    MakeCategoryFolder("Cards", nullptr);
    std::string junk(3000, '\0');
    // The same bytes on each run: 11, 48, 85 and so on. The step 37 is odd, so any 256 bytes in a
    // row hold each byte value once, and 3000 bytes therefore include zeros, line ends, brackets
    // and equals signs.
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    // The section header lacks its closing bracket and the next line has an empty key, so the
    // reader meets broken structure before it meets the junk.
    WriteText(folder_ + kTemplateIniName, "[Category Names\n=\n\xff\xfe" + junk);
    EXPECT_EQ(GetCategoryName("Cards"), "Cards");
    EXPECT_EQ(GetButtonTextFont(), 0x8000 | 8);
}

TEST_F(TemplateLibraryTest, GridShapeAndCellsFollowTheCellSize)
{
    struct Case {
        ShortRect grid;
        int columns;
        int rows;
    };
    // The numbers fit a cell pitch of 130 by 140: 400 / 130 gives 3 columns and 300 / 140 gives 2
    // rows, and 520 by 420 fits 4 by 3 exactly. The second case is the first one moved, since only
    // the size of the grid counts and not its place.
    const Case cases[] = {
        {ShortRect(0, 0, 400, 300), 3, 2},
        {ShortRect(10, 20, 410, 320), 3, 2},
        {ShortRect(0, 0, 100, 100), 1, 1},  // at least one of each
        {ShortRect(0, 0, 520, 420), 4, 3},
    };
    for (const Case& c : cases) {
        const TemplateGridShape shape = TemplateGridShapeFor(c.grid);
        EXPECT_EQ(shape.columns, c.columns);
        EXPECT_EQ(shape.rowsPerPage, c.rows);
    }
    // Cell 0 starts 8 right of and 18 below the grid's corner: 1 + 8 = 9 and 1 + 18 = 19. With 3
    // columns, cell 4 is in column 1 of row 1, so it starts at 9 + 130 = 139 and 19 + 140 = 159.
    // The last argument is the first row shown: with 1, the same cell moves up one row to 19.
    const ShortRect grid(1, 1, 401, 301);
    EXPECT_EQ(RectText(TemplateCellRect(grid, 3, 0, 0)), RectText(ShortRect(9, 19, 131, 141)));
    EXPECT_EQ(RectText(TemplateCellRect(grid, 3, 4, 0)), RectText(ShortRect(139, 159, 261, 281)));
    EXPECT_EQ(RectText(TemplateCellRect(grid, 3, 4, 1)), RectText(ShortRect(139, 19, 261, 141)));
}

TEST_F(TemplateLibraryTest, OnlyValidTemplatesAreListedInNameOrder)
{
    MakeCategoryFolder("Cards", "Cards");
    // Written out of name order, and one with a small-letter extension, so that neither the order
    // of making nor the case of ".sst" can decide the result.
    WriteTemplate("Cards", "zeta.SST");
    WriteTemplate("Cards", "Alpha.SST");
    WriteTemplate("Cards", "mid.sst");
    // Three ways to be left out: the right extension with bad contents, the right extension with
    // no contents, and another extension.
    WriteText(folder_ + "Cards/broken.SST", ".ITMPLATE garbage");
    WriteText(folder_ + "Cards/empty.SST", "");
    WriteText(folder_ + "Cards/notes.txt", "not a template");
    std::vector<MediaFile*> list = CollectTemplates("Cards");
    std::vector<std::string> names;
    // The entries belong to the caller, who has to delete each one. Only the part after the last
    // slash is compared, which leaves the temporary folder's path out of it.
    for (MediaFile* entry : list) {
        std::string path = entry->GetPathText();
        names.push_back(path.substr(path.find_last_of('/') + 1));
        delete entry;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha.SST", "mid.sst", "zeta.SST"}));
    // A category name that leads out of the template folder gives an empty list.
    EXPECT_TRUE(CollectTemplates("..").empty());
}

TEST_F(TemplateLibraryTest, AMissingOrStillEmptyTemplateFolderCountsAsNew)
{
    const std::string shipped = temp_.Path("shipped") + "/";
    ASSERT_EQ(::mkdir(shipped.c_str(), 0755), 0);
    // Neither "made" nor the folder inside it exists yet, so the parent has to be made as well.
    const std::string missing = temp_.Path("made/TEMPLATE") + "/";
    EXPECT_TRUE(PrepareTemplateFolder(missing, shipped));
    EXPECT_TRUE(Exists(missing));
    // Made at an earlier start that never filled it: it is new still.
    EXPECT_TRUE(PrepareTemplateFolder(missing, shipped));
    // Neither this call nor the scan after it names a folder: both work on the one
    // PrepareTemplateFolder made current. The blank layouts fill it, so the next
    // PrepareTemplateFolder no longer finds it new.
    EXPECT_EQ(WriteBlankLayoutTemplates(), 1);
    EXPECT_FALSE(ScanCategoryFolders().empty());
    EXPECT_FALSE(PrepareTemplateFolder(missing, shipped));
    // A folder holding anything, even without categories, is the user's.
    const std::string kept = temp_.Path("kept") + "/";
    ASSERT_EQ(::mkdir(kept.c_str(), 0755), 0);
    WriteText(kept + kTemplateIniName, "[Category Names]\n");
    EXPECT_FALSE(PrepareTemplateFolder(kept, shipped));
    EXPECT_EQ(GetTemplateFolder(), kept);
    // A file standing where the folder should be is left alone.
    const std::string file = temp_.Path("plain");
    WriteText(file, "x");
    EXPECT_FALSE(PrepareTemplateFolder(file + "/", shipped));
}

TEST_F(TemplateLibraryTest, ANewTemplateFolderGetsTheBlankLayoutsOnceWhoeverAsksFirst)
{
    const std::string fresh = temp_.Path("fresh/TEMPLATE") + "/";
    // Preparing a new folder does not fill it; it only leaves the starter templates due. The first
    // ProvideStarterTemplates collects them and returns 1, and later calls return 0.
    ASSERT_TRUE(PrepareTemplateFolder(fresh, ""));
    EXPECT_EQ(ProvideStarterTemplates(), 1);
    EXPECT_EQ(ScanCategoryFolders(), std::vector<std::string>{"Blank"});
    std::vector<MediaFile*> blank = CollectTemplates("Blank");
    // One template for each panel layout, so adding a layout changes this count with the constant.
    EXPECT_EQ(blank.size(), static_cast<size_t>(kPanelLayoutCount));
    for (MediaFile* entry : blank)
        delete entry;
    // Once only: a category the user then removes is not made again.
    std::filesystem::remove_all(fresh + "Blank");
    // Filling depends on what was still due and not on what the folder holds, or the removed
    // category would come back at each start.
    EXPECT_EQ(ProvideStarterTemplates(), 0);
    EXPECT_TRUE(ScanCategoryFolders().empty());
    // A folder that was the user's already gets nothing.
    const std::string kept = temp_.Path("kept") + "/";
    ASSERT_EQ(::mkdir(kept.c_str(), 0755), 0);
    WriteText(kept + kTemplateIniName, "[Category Names]\n");
    EXPECT_FALSE(PrepareTemplateFolder(kept, ""));
    EXPECT_EQ(ProvideStarterTemplates(), 0);
    EXPECT_TRUE(ScanCategoryFolders().empty());
    // Nor does one named directly.
    const std::string named = temp_.Path("named") + "/";
    ASSERT_EQ(::mkdir(named.c_str(), 0755), 0);
    // A new folder is prepared first so that starter templates are due at the moment the library
    // is pointed elsewhere. SetTemplateFolder has to drop that debt, or the blank layouts would
    // land in the named folder.
    ASSERT_TRUE(PrepareTemplateFolder(temp_.Path("other") + "/", ""));
    SetTemplateFolder(named);
    EXPECT_EQ(ProvideStarterTemplates(), 0);
    EXPECT_TRUE(ScanCategoryFolders().empty());
}

TEST_F(TemplateLibraryTest, TemplateFilesAreMadeInsideTheirCategoryOnly)
{
    MakeCategoryFolder("Cards", "Cards");
    struct Case {
        const char* name;
        const char* made;  // null: refused with 9009
    };
    // A name without an extension gets ".SST", while one that has its own keeps it. Refused are
    // separators of both kinds, the two dot names and the empty name.
    const Case cases[] = {
        {"Birthday", "Birthday.SST"}, {"x.tpl", "x.tpl"},  {"a/b", nullptr},     {"..\\evil", nullptr},
        {"..", nullptr},              {".", nullptr},      {"../../out", nullptr}, {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app_->boxes.clear();
        // One answer for the refusal box. An accepted name shows no box, so its unused answer is
        // cleared further down.
        app_->answers = {IDOK};
        std::string path;
        const int made = CreateTemplateFile(&path, "Cards", c.name);
        if (c.made != nullptr) {
            EXPECT_EQ(made, 1);
            EXPECT_EQ(path, folder_ + "Cards/" + c.made);
            EXPECT_TRUE(Exists(path));
            EXPECT_TRUE(app_->boxes.empty());
            app_->answers.clear();
        } else {
            EXPECT_EQ(made, 0);
            ASSERT_EQ(app_->boxes.size(), 1u);
            EXPECT_EQ(app_->boxes[0].text, ResourceString(kTemplateNotCreatedMessage));
        }
    }
    // Where the climbing names would have landed: from Cards, "../../out" leads up to the
    // temporary folder, and "..\evil" to the template folder itself if the backslash counted as a
    // separator.
    EXPECT_FALSE(Exists(temp_.Path("out.SST")));
    EXPECT_FALSE(Exists(folder_ + "evil.SST"));

    // An existing file asks 9010 with the name; No keeps it as it was.
    WriteText(folder_ + "Cards/Birthday.SST", "kept");
    app_->boxes.clear();
    app_->answers = {IDNO};
    std::string path;
    EXPECT_EQ(CreateTemplateFile(&path, "Cards", "Birthday"), 0);
    ASSERT_EQ(app_->boxes.size(), 1u);
    std::string question = ResourceString(kTemplateReplaceQuestion);
    ASSERT_NE(question.find("%s"), std::string::npos);
    // The question shows the name as it was typed, without the ".SST" the file carries.
    question.replace(question.find("%s"), 2, "Birthday");
    EXPECT_EQ(app_->boxes[0].text, question);
    // The low four bits of a message box type hold the set of buttons; icon and default button
    // flags lie above them and are masked off.
    EXPECT_EQ(app_->boxes[0].type & 0x0F, static_cast<UINT>(MB_YESNO));
    std::ifstream kept(folder_ + "Cards/Birthday.SST");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    app_->answers = {IDYES};
    EXPECT_EQ(CreateTemplateFile(&path, "Cards", "Birthday"), 1);
}

TEST_F(TemplateLibraryTest, NewCategoriesAreRefusedWithTheirMessages)
{
    struct Case {
        const char* folder;
        const char* display;
        unsigned message;
    };
    // The order matters: the first "Cards" is really made, and that is what makes the second one a
    // duplicate. The return value is the number of the message shown, with 0 for success.
    const Case cases[] = {
        {"", "Name", kEmptyCategoryFieldMessage},
        {"Folder", "", kEmptyCategoryFieldMessage},
        {"..", "Up", kCategoryNotMadeMessage},
        {"a/b", "Deep", kCategoryNotMadeMessage},
        {".hidden", "Never listed", kCategoryNotMadeMessage},
        {"Cards", "Cards", 0},
        {"Cards", "Again", kCategoryNotMadeMessage},  // exists already
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + "|" + c.display);
        app_->boxes.clear();
        app_->answers = {IDOK};
        EXPECT_EQ(MakeCategory(c.folder, c.display), c.message);
        if (c.message != 0) {
            ASSERT_EQ(app_->boxes.size(), 1u);
            EXPECT_EQ(app_->boxes[0].text, ResourceString(c.message));
        }
    }
    EXPECT_EQ(GetCategoryName("Cards"), "Cards");
    EXPECT_FALSE(Exists(temp_.Path("Up")));
    EXPECT_FALSE(Exists(folder_ + ".hidden"));

    // A template folder the user may not write to.
    ASSERT_EQ(::chmod(folder_.c_str(), 0555), 0);
    {
        // A superuser is not bound by mode bits and would make the folder anyway, so the refusal
        // is checked only when this object reports that permissions hold.
        vl::test::HeldToFilePermissions held;
        if (held.Active()) {
            app_->boxes.clear();
            app_->answers = {IDOK};
            EXPECT_EQ(MakeCategory("Locked", "Locked"), kCategoryAccessMessage);
            EXPECT_EQ(app_->boxes.size(), 1u);
        }
    }
    ::chmod(folder_.c_str(), 0755);
}

TEST_F(TemplateLibraryTest, ACategoryWhoseNameCannotBeKeptLeavesNoFolderBehind)
{
    // Folder names the settings file cannot hold as a key.
    for (const char* folder : {"a=b", ";notes", "[cards"}) {
        SCOPED_TRACE(folder);
        app_->boxes.clear();
        app_->answers = {IDOK};
        // In a settings file "a=b" would be read as key "a" with a value, ";notes" as a comment
        // and "[cards" as a section header, so the display name could never be found again under
        // the folder's name.
        EXPECT_EQ(MakeCategory(folder, "Odd"), kCategoryNotMadeMessage);
        ASSERT_EQ(app_->boxes.size(), 1u);
        EXPECT_EQ(app_->boxes[0].text, ResourceString(kCategoryNotMadeMessage));
        // A folder left here would be listed under its bare folder name although the user was told
        // that it was not made.
        EXPECT_FALSE(Exists(folder_ + folder));
    }
    EXPECT_TRUE(ScanCategoryFolders().empty());
    // A name that can be kept is made after them.
    app_->boxes.clear();
    // A hyphen is an ordinary key character, so the refusals above are about what the settings
    // file can hold and not about punctuation as such.
    EXPECT_EQ(MakeCategory("a-b", "Odd"), 0u);
    EXPECT_TRUE(app_->boxes.empty());
    EXPECT_EQ(GetCategoryName("a-b"), "Odd");
}

// ---- The dialog ----

class TemplateLibraryDialogTest : public TemplateLibraryTest {
protected:
    // The dialogs are modal, so a test cannot act after opening one. It queues functions in acts
    // beforehand, and the responder gives each new dialog window the next one.
    void SetUp() override
    {
        TemplateLibraryTest::SetUp();
        StartDialogHost();
        ui_.SetResponder([this](HWND modal) {
            if (answered_.count(modal) != 0)
                return false;
            // Marked before the act runs: acts pump messages, and a second call for the same
            // dialog meanwhile must not use up another act.
            answered_.insert(modal);
            if (!acts.empty()) {
                // Copied out and removed before it is called, because an act may open a further
                // dialog, and that one has to find its own act at the front.
                auto act = acts.front();
                acts.erase(acts.begin());
                act(modal);
            }
            return true;
        });
    }
    void TearDown() override
    {
        // The host is stopped while the base fixture is still whole. Trouble the driver noted
        // during a dialog then fails the test here.
        StopDialogHost();
        EXPECT_TRUE(ui_.Failures().empty());
        TemplateLibraryTest::TearDown();
    }
    // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE a
    // user's choice would cause is sent by hand. Pumping afterwards lets the dialog finish before
    // its state is read.
    void Choose(HWND dialog, int id, int index)
    {
        HWND combo = GetDlgItem(dialog, id);
        SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        ui_.PumpUntilIdle();
    }
    void Press(HWND dialog, int id) { ui_.Click(GetDlgItem(dialog, id), 3, 3); }

    // Used up from the front, one for each dialog window.
    std::vector<std::function<void(HWND)>> acts;
    vl::platform::test::UiDriver ui_;
    // Windows already dealt with. A test that opens a second dialog clears this first: a closed
    // window's handle can be given out again, and the new dialog would then be passed over.
    std::set<HWND> answered_;
};

TEST_F(TemplateLibraryDialogTest, ChooseModeListsAllCategoriesFirstAndHandsOutTheChosenTemplate)
{
    MakeCategoryFolder("b", "Zebras");
    MakeCategoryFolder("a", "Apples");
    WriteTemplate("a", "one.SST");
    WriteTemplate("b", "two.SST");
    WriteTemplate("b", "three.SST");
    WriteText(folder_ + "b/bad.SST", "no template");
    // Copied while the dialog is up, since the state has to be read before the dialog closes.
    TemplateLibraryState seen;
    acts = {[&](HWND dialog) {
        seen = GetTemplateLibraryState();
        ClickTemplateCell(1, false);
        (void)dialog;
        Press(dialog, IDOK);
    }};
    std::string path;
    // Starts at a value that is neither answer, so the 0 expected below must have been written by
    // the call.
    int32_t blank = 7;
    EXPECT_EQ(ChooseTemplateFromLibrary(&path, &blank), 1);
    EXPECT_EQ(blank, 0);
    EXPECT_EQ(seen.comboTexts, (std::vector<std::string>{"Apples", "Zebras", "All categories"}));
    // With no category remembered, choose mode starts at "All categories", although that entry
    // stands last.
    EXPECT_EQ(seen.comboIndex, 2);
    // Four files were written; bad.SST is not counted.
    ASSERT_EQ(seen.templateCount, 3);
    EXPECT_EQ(seen.selected, 0);
    // Name order across the categories: one, three, two.
    EXPECT_EQ(path, folder_ + "b/three.SST");

    // The next dialog starts at the category chosen last; a category lists
    // its own templates only, and the blank page answers without a path.
    answered_.clear();
    acts = {[&](HWND dialog) {
        Choose(dialog, kTemplateCategoryItem, 1);
        seen = GetTemplateLibraryState();
        Press(dialog, kBlankPageButton);
    }};
    path.clear();
    EXPECT_EQ(ChooseTemplateFromLibrary(&path, &blank), 1);
    EXPECT_EQ(blank, 1);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(seen.templateCount, 2);

    answered_.clear();
    acts = {[&](HWND dialog) {
        seen = GetTemplateLibraryState();
        Press(dialog, IDCANCEL);
    }};
    EXPECT_EQ(ChooseTemplateFromLibrary(&path, &blank), 0);
    // Entry 1 is "Zebras", chosen in the dialog before. The choice is remembered even though that
    // dialog ended with the blank page and not with a template.
    EXPECT_EQ(seen.comboIndex, 1);
}

TEST_F(TemplateLibraryDialogTest, WithoutACategoryNothingOpens)
{
    app_->boxes.clear();
    app_->answers = {IDOK};
    std::string path;
    int32_t blank = 0;
    EXPECT_EQ(ChooseTemplateFromLibrary(&path, &blank), 0);
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, ResourceString(kNoCategoryMessage));
    // No window reached the responder, so the message box came in place of the dialog and not on
    // top of it.
    EXPECT_TRUE(answered_.empty());
}

TEST_F(TemplateLibraryDialogTest, SaveModeMakesTheFileInTheCategoryChosenAfterTheName)
{
    MakeCategoryFolder("b", "Zebras");
    MakeCategoryFolder("a", "Apples");
    TemplateLibraryState seen;
    acts = {[&](HWND dialog) {
        seen = GetTemplateLibraryState();
        // The name is typed before the category is changed, so it must survive the change for the
        // file to become b/Party.SST.
        SetDlgItemText(dialog, kTemplateNameItem, "Party");
        ui_.PumpUntilIdle();
        Choose(dialog, kTemplateCategoryItem, 1);
        Press(dialog, IDOK);
    }};
    app_->answers = {IDYES};
    std::string path;
    EXPECT_EQ(RunSaveTemplateDialog(&path), 1);
    // No "All categories" here, as a new file has to go into one category. The list therefore
    // starts at its first entry.
    EXPECT_EQ(seen.comboTexts, (std::vector<std::string>{"Apples", "Zebras"}));
    EXPECT_EQ(seen.comboIndex, 0);
    EXPECT_EQ(path, folder_ + "b/Party.SST");
    EXPECT_TRUE(Exists(folder_ + "b/Party.SST"));

    // The replace question answered No keeps the dialog open; Cancel ends it.
    answered_.clear();
    // Makes the second dialog start without a remembered category; entry 1 is then chosen again to
    // meet the Party.SST made above.
    ResetTemplateLibraryMemory();
    bool stillOpen = false;
    acts = {[&](HWND dialog) {
        Choose(dialog, kTemplateCategoryItem, 1);
        SetDlgItemText(dialog, kTemplateNameItem, "Party");
        ui_.PumpUntilIdle();
        app_->answers = {IDNO};
        Press(dialog, IDOK);
        // Read inside the act, because the window is gone once RunSaveTemplateDialog returns.
        stillOpen = ::IsWindow(dialog) && GetTemplateLibraryState().open;
        Press(dialog, IDCANCEL);
    }};
    EXPECT_EQ(RunSaveTemplateDialog(&path), 0);
    EXPECT_TRUE(stillOpen);
}

TEST_F(TemplateLibraryDialogTest, ANewCategoryMadeFromSaveModeJoinsTheList)
{
    MakeCategoryFolder("Cards", "Cards");
    TemplateLibraryState seen;
    // Save mode's New Category button runs dialog 367; the list is rebuilt.
    acts = {[&](HWND dialog) { Press(dialog, kNewCategoryButton); },
            [&](HWND dialog) {
                SetDlgItemText(dialog, kCategoryFolderItem, "Weddings");
                SetDlgItemText(dialog, kCategoryNameItem, "All weddings");
                ui_.PumpUntilIdle();
                Press(dialog, IDOK);
            }};
    std::string path;
    // The library stays up after the category: read it, then cancel.
    ui_.SetResponder([&](HWND modal) {
        if (answered_.count(modal) != 0) {
            // Back in the library after the category dialog closed.
            if (GetTemplateLibraryState().comboTexts.size() == 2 && seen.comboTexts.empty()) {
                seen = GetTemplateLibraryState();
                Press(modal, IDCANCEL);
                return true;
            }
            return false;
        }
        answered_.insert(modal);
        if (!acts.empty()) {
            auto act = acts.front();
            acts.erase(acts.begin());
            act(modal);
        }
        return true;
    });
    EXPECT_EQ(RunSaveTemplateDialog(&path), 0);
    EXPECT_TRUE(Exists(folder_ + "Weddings"));
    EXPECT_EQ(GetCategoryName("Weddings"), "All weddings");
    // The new category takes its sorted place by display name, ahead of "Cards", and is not simply
    // added at the end.
    EXPECT_EQ(seen.comboTexts, (std::vector<std::string>{"All weddings", "Cards"}));
}

TEST_F(TemplateLibraryDialogTest, TheNewCategoryDialogBelongsToTheLibraryAndGivesItTheKeyboardBack)
{
    MakeCategoryFolder("Cards", "Cards");
    HWND library = nullptr;
    // Starts as TRUE, so the check below fails if the category dialog never comes up to read it.
    BOOL libraryEnabled = TRUE;
    HWND activeAfter = nullptr;
    ui_.SetResponder([&](HWND modal) {
        if (answered_.count(modal) != 0) {
            if (modal == library && activeAfter == nullptr) {
                // Back in the library after the category dialog closed.
                activeAfter = GetActiveWindow();
                Press(modal, IDCANCEL);
                return true;
            }
            return false;
        }
        answered_.insert(modal);
        // The first window to arrive is the library; the next new one is the category dialog.
        if (library == nullptr) {
            library = modal;
            Press(modal, kNewCategoryButton);
        } else {
            // A modal dialog disables its owner while it is up, so a disabled library shows that
            // it is the owner.
            libraryEnabled = IsWindowEnabled(library);
            Press(modal, IDCANCEL);
        }
        return true;
    });
    std::string path;
    EXPECT_EQ(RunSaveTemplateDialog(&path), 0);
    ASSERT_NE(library, nullptr);
    EXPECT_FALSE(libraryEnabled);
    EXPECT_EQ(activeAfter, library);
}

TEST_F(TemplateLibraryDialogTest, SaveTemplateAsIntoANewTemplateFolderOffersTheBlankLayoutsCategory)
{
    const std::string fresh = temp_.Path("fresh/TEMPLATE") + "/";
    // Leaves the starter templates due without asking for them; the dialog itself has to collect
    // them before it looks for categories.
    ASSERT_TRUE(PrepareTemplateFolder(fresh, ""));
    TemplateLibraryState seen;
    acts = {[&](HWND dialog) {
        seen = GetTemplateLibraryState();
        Press(dialog, IDCANCEL);
    }};
    std::string path;
    EXPECT_EQ(RunSaveTemplateDialog(&path), 0);
    EXPECT_TRUE(app_->boxes.empty());
    EXPECT_TRUE(seen.open);
    // The display name of the folder "Blank".
    EXPECT_EQ(seen.comboTexts, std::vector<std::string>{"Blank layouts"});
}

TEST_F(TemplateLibraryDialogTest, SaveTemplateAsWritesATemplateThatTheLibraryLists)
{
    MakeCategoryFolder("Cards", "Cards");
    // Makes the library's dialog the one that SaveTemplateAs asks for a path. The chooser is
    // shared state, so it is taken out again after the save.
    InstallTemplateLibrary();
    acts = {[&](HWND dialog) {
        SetDlgItemText(dialog, kTemplateNameItem, "Mine");
        ui_.PumpUntilIdle();
        Press(dialog, IDOK);
    }};
    TemplateContent content;
    ASSERT_EQ(content.NewPage(), 1);
    content.SaveTemplateAs();
    SetTemplatePathChooser(nullptr);
    std::vector<MediaFile*> list = CollectTemplates("Cards");
    // An ASSERT because list[0] is used next and must exist.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::string(list[0]->GetPathText()), folder_ + "Cards/Mine.SST");
    delete list[0];
}

} // namespace
} // namespace template_test
