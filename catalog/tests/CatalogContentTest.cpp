// Catalog-backed contents: every item with its own catalog entry through
// removals and deletions, the entry text fields, pastes, the 999-item
// limit, adding to a catalog on disk, outside changes on removable media,
// drawing the stored thumbnails, and building collections from searches.
#include "catalog/tests/CatalogTestSupport.h"
#include "catalog/tests/ContactSheetTestSupport.h"
#include "catalog/tests/FakePrinter.h"
#include "imaging/tests/DisplayTestScreen.h"
#include "platform/testsupport/FileAccess.h"
#include "platform/win/Drives.h"

namespace contactsheet_test {
namespace {

// Runs the catalog-backed contents on real files below folder_ and compares what they hold in up
// to three places: the item list, the index map that leads from a list position to a catalog
// entry, and the catalog file as read back from disk. OpenFolder and MakeCollection prepare the
// two kinds of source, a folder sheet and a saved collection. Message boxes are scripted: Answer
// queues the replies before the call that raises the boxes, and TakeBoxes hands over the ids shown
// since. Time passes only where a test moves the clock.
class CatalogContentTest : public ContactSheetTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, because the next step already uses app_.
        ContactSheetTest::SetUp();
        // Entries without pictures: no thumbnail is built.
        app_->SetAutoThumbnail(0);
    }
    void TearDown() override
    {
        // The mount table path is set through a free function, not held by the fixture, so the one
        // set by the removable-media test would outlive it if nothing replaced it here.
        vl::platform::SetMountTableFile("");
        ContactSheetTest::TearDown();
    }

    // A content opened on a folder of the named files.
    std::unique_ptr<FolderCatalogContent> OpenFolder(const std::vector<std::string>& names)
    {
        // The name doubles as the file's contents, so "b.bmp" is a file of 5 bytes. That is enough
        // for a listing and for size checks, but it is no decodable picture.
        for (const std::string& name : names)
            Touch(name, name);
        auto content = std::make_unique<FolderCatalogContent>();
        // EXPECT and not ASSERT, since a fatal assertion can only be used in a function returning
        // void. A failed open is therefore reported, but the content still goes back to the
        // caller.
        EXPECT_EQ(content->OnOpenDocument(FilePath(Pattern().c_str())), 1);
        return content;
    }

    // Each item's path and the path of the catalog entry it maps to.
    static void ExpectOwnEntries(CatalogContentBase& content, const std::vector<std::string>& paths)
    {
        // The count is checked fatally because the loop below indexes both the list and the index
        // map by it. The fatal exit leaves only this helper, and the calling test goes on.
        ASSERT_EQ(content.GetListCount(), static_cast<int16_t>(paths.size()));
        for (size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(i);
            // List position and entry number are different things. After b.bmp leaves a sheet of
            // a, b and c, position 1 is c.bmp but still maps to the entry c.bmp had at position 2.
            // A negative number means there is no entry, and must not be passed on to
            // GetEntryPath.
            const int16_t mapped = content.GetIndexMap()[i];
            ASSERT_GE(mapped, 0);
            const DynString stored = content.GetCatalogFile()->GetEntryPath(mapped);
            EXPECT_STREQ(stored.Text(), paths[i].c_str());
            EXPECT_STREQ(content.GetItem(static_cast<int>(i))->GetPathText(), paths[i].c_str());
        }
    }

    // A collection file at the path with entries for the paths and texts.
    std::string MakeCollection(const std::string& name,
                               const std::vector<std::pair<std::string, std::string>>& entries)
    {
        const std::string path = temp_.Path(name);
        CatalogFile catalog;
        // The paths given to the entries need not exist: several tests list files such as
        // "/old/one.bmp" to have entries whose pictures are gone.
        EXPECT_TRUE(catalog.CreateCatalogAt(FilePath(path.c_str())));
        for (const auto& [file, text] : entries) {
            MediaFile entry;
            entry.SetFileName(file.c_str());
            entry.SetKind(kEntryKindImage);
            EXPECT_GE(catalog.AddEntryRecord(&entry, text.c_str(), nullptr, 0, 0, 0, 0, 0, 0, 0), 0);
        }
        // The catalog is closed before the path is returned, so the tests can open the collection,
        // compare its bytes or take away its write permission without this object still holding
        // it.
        catalog.CloseCatalog(0);
        return path;
    }
};

// The paths the content's catalog file holds, sorted; none when it cannot
// be read.
template <typename Content>
std::vector<std::string> StoredPaths(Content& content)
{
    // The content is asked only where its catalog lies; the entries are then read from that file.
    // This catches a change made in memory that did not reach the disk.
    FilePath catalogPath;
    content.GetCatalogPath(catalogPath);
    std::vector<std::string> stored;
    if (const auto look = vl::test::LookAtCatalog(catalogPath.GetPath()))
        for (const vl::test::EntryLook& entry : *look)
            stored.push_back(entry.path);
    // Sorting makes the result independent of the order of entries in the file, so the lists it is
    // compared with have to be in sorted order too.
    std::sort(stored.begin(), stored.end());
    return stored;
}

// Taking out an item moves the later ones up by one list position, so the index map has to move
// with them. Each case opens a fresh folder of three files, takes one out, and checks the list,
// the entry count and the file on disk against the two names left.
TEST_F(CatalogContentTest, RemovingOrDeletingAnItemKeepsEveryOtherItemOnItsOwnEntry)
{
    struct Case {
        const char* name;
        bool deleteFile;
        int index;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"remove item 0", false, 0, {"b.bmp", "c.bmp"}},
        {"remove item 2", false, 2, {"a.bmp", "b.bmp"}},
        {"delete the file of item 1", true, 1, {"a.bmp", "c.bmp"}},
        {"delete the file of item 0", true, 0, {"b.bmp", "c.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        auto content = OpenFolder({"a.bmp", "b.bmp", "c.bmp"});
        std::vector<std::string> all = {folder_ + "a.bmp", folder_ + "b.bmp", folder_ + "c.bmp"};
        ExpectOwnEntries(*content, all);
        const std::string gone = all[c.index];
        // Both calls take the item off the list and its entry out of the catalog. Only
        // DeleteItemFile also removes the picture from the folder, which the check on the path
        // kept in gone tells apart.
        EXPECT_EQ(c.deleteFile ? content->DeleteItemFile(c.index) : content->RemoveItem(c.index), 1);
        std::vector<std::string> left;
        for (const std::string& name : c.left)
            left.push_back(folder_ + name);
        ExpectOwnEntries(*content, left);
        EXPECT_EQ(fs::exists(gone), !c.deleteFile);
        EXPECT_EQ(content->GetCatalogFile()->GetEntryCount(), 2);
        // The file on disk says the same.
        EXPECT_EQ(StoredPaths(*content), left);
    }
}

// The text is one string with fixed places: the first line takes characters 0 to 31, the second 32
// to 63, and the note starts at 64. A line is its text, a line feed, and blanks up to 32
// characters. Each case applies its steps in order to a fresh item, then compares the whole string
// and the three fields read back from it.
TEST_F(CatalogContentTest, TheEntryTextHoldsTwoPaddedLinesAndANote)
{
    struct Step {
        int field; // 0 first line, 1 second line, 2 note
        std::string text;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string whole;
        std::string first, second, note;
    };
    // Fits words of three letters: 3 characters, the line feed and 28 blanks make the 32 of one
    // line.
    const std::string blanks28(28, ' ');
    // A line only padded reads back as its blanks.
    const std::string blankLine(31, ' ');
    // A field is padded for only when something follows it. With just "abc" set the string ends at
    // 32 characters and the second line reads as empty; with a note set as well, the unset second
    // line is 32 blanks and reads back as 31 of them. 40 letters are cut to 31, which leaves room
    // for the line feed. "new" written over "first" must also blank out the two letters left over.
    const std::vector<Case> cases = {
        {"first line on an empty text", {{0, "abc"}}, "abc\n" + blanks28, "abc", "", ""},
        {"second line only", {{1, "xyz"}}, std::string(32, ' ') + "xyz\n" + blanks28, blankLine, "xyz", ""},
        {"all three", {{0, "one"}, {1, "two"}, {2, "a note"}},
         "one\n" + blanks28 + "two\n" + blanks28 + "a note", "one", "two", "a note"},
        {"a long line is cut to 31 characters", {{0, std::string(40, 'L')}},
         std::string(31, 'L') + "\n", std::string(31, 'L'), "", ""},
        {"a line replaced keeps the others", {{0, "first"}, {2, "kept"}, {0, "new"}},
         "new\n" + blanks28 + std::string(32, ' ') + "kept", "new", blankLine, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        auto content = OpenFolder({"a.bmp"});
        for (const Step& step : c.steps) {
            const DynString text(step.text.c_str());
            if (step.field == 0)
                content->SetFirstLine(0, text);
            else if (step.field == 1)
                content->SetSecondLine(0, text);
            else
                content->SetNote(0, text);
        }
        DynString whole, first, second, note;
        content->GetItemText(0, whole);
        content->GetFirstLine(0, first);
        content->GetSecondLine(0, second);
        content->GetNote(0, note);
        // Text() may be null for a string without text, and a std::string cannot be built from
        // null, so null is compared as an empty string here and in the fields below.
        EXPECT_EQ(std::string(whole.Text() != nullptr ? whole.Text() : ""), c.whole);
        EXPECT_STREQ(first.Text() != nullptr ? first.Text() : "", c.first.c_str());
        EXPECT_STREQ(second.Text() != nullptr ? second.Text() : "", c.second.c_str());
        EXPECT_STREQ(note.Text() != nullptr ? note.Text() : "", c.note.c_str());
    }
}

// An entry counts as already there by its path. Skipped entries do not make the paste fail: it
// returns 1 even when nothing was added, and shows one box however many were skipped, as the first
// case shows with two.
TEST_F(CatalogContentTest, APasteSkipsEntriesAlreadyThereAndSaysSoOnce)
{
    struct Case {
        const char* name;
        std::vector<std::string> pasted;
        int added;
        std::vector<UINT> boxes;
    };
    const std::vector<Case> cases = {
        {"all present", {"a.bmp", "b.bmp"}, 0, {kStringCatalogEntriesSkipped}},
        {"one new", {"a.bmp", "new.bmp", "b.bmp"}, 1, {kStringCatalogEntriesSkipped}},
        {"all new", {"x.bmp", "y.bmp"}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        auto content = OpenFolder({"a.bmp", "b.bmp"});
        std::vector<std::pair<std::string, std::string>> entries;
        for (const std::string& name : c.pasted)
            entries.emplace_back(folder_ + name, "pasted " + name);
        const std::string source = MakeCollection("source.col", entries);
        CatalogFile catalog;
        const FilePath sourcePath(source.c_str());
        ASSERT_TRUE(catalog.OpenCatalog(&sourcePath, 0));
        // A reply is queued only where a box is expected; the case with all new entries must
        // finish without asking anything.
        if (!c.boxes.empty())
            Answer({IDOK});
        EXPECT_EQ(content->PasteCatalogEntries(&catalog), 1);
        EXPECT_EQ(TakeBoxes(), c.boxes);
        // With one new entry among three pasted, 2 + 1 = 3 items are expected, in the list and in
        // the catalog alike.
        EXPECT_EQ(content->GetListCount(), 2 + c.added);
        EXPECT_EQ(content->GetCatalogFile()->GetEntryCount(), 2 + c.added);
        // Pasted entries go behind the two already there, so the new ones start at position 2.
        // Their text must have come along from the source collection; rfind with position 0 tests
        // only whether the text begins with the prefix.
        for (int i = 2; i < content->GetListCount(); ++i) {
            DynString text;
            content->GetItemText(i, text);
            EXPECT_EQ(std::string(text.Text()).rfind("pasted ", 0), 0u) << text.Text();
        }
        fs::remove(source);
    }
}

// Fills a sheet to exactly kCatalogMaxEntries, then tries both ways of adding more. Each must fail
// with the one message that the catalog is full and leave the list as it was.
TEST_F(CatalogContentTest, TheThousandthItemIsRefusedAndAPasteStopsThere)
{
    char name[32];
    for (int i = 0; i < kCatalogMaxEntries; ++i) {
        std::snprintf(name, sizeof name, "p%04d.bmp", i);
        Touch(name);
    }
    FolderCatalogContent content;
    ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
    ASSERT_EQ(content.GetListCount(), kCatalogMaxEntries);

    auto* extra = new MediaFile;
    extra->SetFileName(Touch("extra.bmp").c_str());
    Answer({IDOK});
    EXPECT_EQ(content.AppendItem(extra), 0);
    EXPECT_EQ(TakeBoxes(), (std::vector<UINT>{kStringCatalogFull}));
    EXPECT_EQ(content.GetListCount(), kCatalogMaxEntries);

    // Two new entries, though one would already be too many: a paste that carried on after the
    // first refusal would show a second box, and the comparison of the boxes would fail.
    const std::string source = MakeCollection("more.col", {{folder_ + "one.bmp", ""}, {folder_ + "two.bmp", ""}});
    CatalogFile catalog;
    const FilePath sourcePath(source.c_str());
    ASSERT_TRUE(catalog.OpenCatalog(&sourcePath, 0));
    Answer({IDOK});
    // The result is 0 here, unlike a paste that merely skips entries already present, which
    // returns 1.
    EXPECT_EQ(content.PasteCatalogEntries(&catalog), 0);
    EXPECT_EQ(TakeBoxes(), (std::vector<UINT>{kStringCatalogFull}));
    EXPECT_EQ(content.GetListCount(), kCatalogMaxEntries);
    EXPECT_EQ(content.GetCatalogFile()->GetEntryCount(), kCatalogMaxEntries);
}

// AddFileToCatalogAt works on a path, with no content open. It has to append to a catalog that
// exists and create one that does not, so the result is judged only by reading the file back.
TEST_F(CatalogContentTest, AddingAFileToACatalogOnDiskKeepsWhatItHolds)
{
    const std::string picture = Touch("add.bmp");
    MediaFile entry;
    entry.SetFileName(picture.c_str());
    entry.SetKind(kEntryKindImage);
    struct Case {
        const char* name;
        bool existing;
        std::vector<std::string> paths;
    };
    for (const Case& c : {Case{"an existing catalog", true, {"/old/one.bmp", picture}},
                          Case{"a missing catalog", false, {picture}}}) {
        SCOPED_TRACE(c.name);
        const std::string path = temp_.Path("target.col");
        // Both cases use the same path. The file has to be gone first, or the case of the missing
        // catalog would find the one left by the case before.
        fs::remove(path);
        if (c.existing)
            MakeCollection("target.col", {{"/old/one.bmp", "kept"}});
        EXPECT_EQ(CatalogContentBase::AddFileToCatalogAt(&entry, "new", FilePath(path.c_str())), 1);
        const auto look = vl::test::LookAtCatalog(path);
        ASSERT_TRUE(look.has_value());
        std::vector<std::string> stored;
        for (const vl::test::EntryLook& e : *look)
            stored.push_back(e.path);
        // Not sorted, so the order counts: the entry already there stays first and the new one
        // follows it.
        EXPECT_EQ(stored, c.paths);
        if (c.existing) {
            // The text "new" belongs to the added entry alone and must not overwrite that of the
            // first.
            EXPECT_EQ(look->front().text, "kept");
        }
    }
    EXPECT_TRUE(app_->boxes.empty());
}

// A collection file that cannot be written keeps its entries in the list
// as in the file: a removal that did not reach the file is no removal, and
// neither it nor an add says the collection is full.
TEST_F(CatalogContentTest, ACollectionFileThatCannotBeWrittenKeepsItsEntriesAndSaysSo)
{
    const std::string path =
        MakeCollection("locked.col", {{"/old/one.bmp", ""}, {"/old/two.bmp", ""}, {"/old/three.bmp", ""}});
    FolderCatalogContent content;
    ASSERT_EQ(content.OnOpenDocument(FilePath(path.c_str())), 1);
    ASSERT_EQ(content.GetListCount(), 3);
    // The permission is taken away only after the content has opened the collection, so the
    // failure comes with the first change and not with the opening.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Permission bits do not bind a privileged user such as root, so the test needs this object to
    // make them count, and is skipped where that does not work. It stays in scope until the end of
    // the test, covering the removal as well as the add.
    const vl::test::HeldToFilePermissions held;
    if (!held.Active())
        GTEST_SKIP() << "file permissions cannot be imposed here";

    // The text is copied before TakeBoxes, which empties the list of boxes. The id alone does not
    // settle the matter: the box carries the same id as the one for a full collection, so each
    // caller also checks that the wording shown does not say "is full".
    auto shownText = [this] {
        const std::string text = app_->boxes.empty() ? std::string() : app_->boxes.back().text;
        EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringCatalogFull});
        return text;
    };
    Answer({IDOK});
    EXPECT_EQ(content.RemoveItem(0), 0);
    EXPECT_EQ(shownText().find("is full"), std::string::npos);
    // The failed removal must leave all three items in place and in order, each still mapped to
    // its own entry.
    ExpectOwnEntries(content, {"/old/one.bmp", "/old/two.bmp", "/old/three.bmp"});

    auto* extra = new MediaFile;
    extra->SetFileName(Touch("extra.bmp").c_str());
    Answer({IDOK});
    EXPECT_EQ(content.AppendItem(extra), 0);
    EXPECT_EQ(shownText().find("is full"), std::string::npos);
    EXPECT_EQ(content.GetListCount(), 3);

    const auto look = vl::test::LookAtCatalog(path);
    ASSERT_TRUE(look.has_value());
    EXPECT_EQ(look->size(), 3u);
}

// A file system type from a mount table written for the test decides whether the folder counts as
// removable. With iso9660 the first missing file ends the outside checks, shown by a negative
// check cursor; with ext4 the same loss leaves them running.
TEST_F(CatalogContentTest, AFileMissingFromRemovableMediaStopsTheChecksForGood)
{
    struct Case {
        const char* fileSystem;
        bool stops;
    };
    for (const Case& c : {Case{"iso9660", true}, Case{"ext4", false}}) {
        SCOPED_TRACE(c.fileSystem);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // A mount table lists resolved paths, while the temporary folder may be reached through a
        // symbolic link. The canonical path makes the table line match the folder.
        const std::string canonical = fs::canonical(folder_).string();
        const std::string table = temp_.Path("mounts");
        // Each line holds device, mount point, file system type, options and two numbers. The
        // folder gets a line of its own below the one for the root, so that its type can differ
        // from that of the disk around it.
        std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n/dev/sr0 " << canonical << " " << c.fileSystem
                             << " ro 0 0\n";
        vl::platform::SetMountTableFile(table);
        auto content = OpenFolder({"a.bmp", "b.bmp", "c.bmp"});
        fs::remove(folder_ + "b.bmp");
        // One item is looked at per call, so 12 calls are enough to go round three items several
        // times and surely reach the missing one. The clock is moved by the test and not waited
        // for.
        for (int call = 0; call < 12; ++call) {
            content->CheckForOutsideChanges();
            vl::platform::AdvanceClock(1000);
        }
        EXPECT_EQ(content->GetCheckCursor() < 0, c.stops);
        if (!c.stops)
            continue;
        // Neither a rebuilt list nor a changed file sets it going again.
        ASSERT_EQ(content->LoadItemsFromCatalog(), 1);
        // The new contents are longer than the old, so the file differs in size as well and would
        // be noticed if the checks were still running.
        Touch("a.bmp", "changed and longer");
        // Read after the list was loaded again, so that entries made by the loading are not
        // mistaken for entries made by a check.
        const int made = content->entriesMade;
        for (int call = 0; call < 12; ++call) {
            content->CheckForOutsideChanges();
            vl::platform::AdvanceClock(6000);
        }
        EXPECT_EQ(content->GetCheckCursor(), -1);
        EXPECT_EQ(content->entriesMade, made);
    }
}

TEST_F(CatalogContentTest, AChangedFileRefreshesItsItemOneItemPerCall)
{
    auto content = OpenFolder({"a.bmp", "b.bmp"});
    const int made = content->entriesMade;
    Touch("b.bmp", "b grown");
    int calls = 0;
    // Ends with the call that makes a new entry. The limit of 10 turns a change that is never
    // noticed into a failed check instead of an endless loop.
    while (content->entriesMade == made && calls < 10) {
        content->CheckForOutsideChanges();
        vl::platform::AdvanceClock(1000);
        ++calls;
    }
    EXPECT_EQ(content->entriesMade, made + 1);
    // With two items and one looked at per call, the changed file is reached by the second call at
    // the latest, wherever the cursor stood.
    EXPECT_LE(calls, 2);
    // "b grown" is 7 bytes, where the file had 5 before. The item and its catalog entry both have
    // to carry the new size.
    EXPECT_EQ(content->GetItemFileSize(1), 7u);
    EXPECT_EQ(content->GetCatalogFile()->GetEntryFileSize(content->GetIndexMap()[1]), 7u);
}

// Yes on the question about a missing picture, when the folder holds no
// picture any more or is gone itself: the sheet is left empty (after the
// message that the folder has none), not filled again from its catalog.
TEST_F(CatalogContentTest, YesOnAMissingFileEmptiesTheSheetOfAFolderLeftWithoutPictures)
{
    for (const bool folderGone : {false, true}) {
        SCOPED_TRACE(folderGone ? "folder gone" : "folder empty");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        auto content = OpenFolder({"only.bmp"});
        ASSERT_EQ(content->GetListCount(), 1);
        if (folderGone)
            fs::remove_all(folder_);
        else
            fs::remove(folder_ + "only.bmp");
        // The replies are used in the order the boxes come: Yes to the question about the missing
        // file, then OK to the message that there are no items.
        Answer({IDYES, IDOK});
        EXPECT_EQ(content->CheckItemAvailable(0), 0);
        EXPECT_EQ(TakeBoxes(), (std::vector<UINT>{kStringItemFileMissing, kStringNoItems}));
        EXPECT_EQ(content->GetListCount(), 0);
        EXPECT_EQ(content->GetCatalogFile()->GetEntryCount(), 0);
        EXPECT_EQ(StoredPaths(*content), std::vector<std::string>{});
        // The emptied sheet keeps its title of folder and pattern; it is still the sheet of that
        // folder.
        EXPECT_EQ(std::string(content->GetName().Text()), Pattern());
    }
}

// A picture deleted outside the program leaves a sheet shown on its folder
// at the idle checks (the others keep their own entries, and none asks
// where its file went); a saved collection keeps the entry of a file that
// is gone, as it shows what it holds.
TEST_F(CatalogContentTest, APictureDeletedOutsideLeavesItsFolderSheetButNotACollection)
{
    struct Case {
        const char* name;
        bool saved;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"folder sheet", false, {"a.bmp", "c.bmp"}},
        {"saved collection", true, {"a.bmp", "b.bmp", "c.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        auto content = OpenFolder({"a.bmp", "b.bmp", "c.bmp"});
        if (c.saved) {
            // Saving under a path is what turns the folder sheet into a collection; from there on
            // a missing file no longer costs it an entry.
            ASSERT_EQ(content->SaveCatalogToPath(temp_.Path("kept.col").c_str()), 1);
        }
        // A copy, since GetIndexMap points at the content's own map, which changes when an item
        // goes. The length 3 is the number of files opened above.
        const std::vector<int16_t> places(content->GetIndexMap(), content->GetIndexMap() + 3);
        const uint32_t generation = content->GetListGeneration();
        fs::remove(folder_ + "b.bmp");
        int answered = 0;
        for (int call = 0; call < 12; ++call) {
            // Adds up the results of the checks, so that a single call reporting a changed list is
            // enough, whichever of the 12 it is.
            answered += content->CheckForOutsideChanges();
            vl::platform::AdvanceClock(1000);
        }
        std::vector<std::string> left;
        for (const std::string& name : c.left)
            left.push_back(folder_ + name);
        ExpectOwnEntries(*content, left);
        EXPECT_EQ(StoredPaths(*content), left);
        EXPECT_EQ(content->GetCatalogFile()->GetEntryCount(), static_cast<int>(left.size()));
        // A cursor that is not negative means the checks are still going: on ordinary media a
        // missing file does not stop them.
        EXPECT_GE(content->GetCheckCursor(), 0);
        EXPECT_TRUE(TakeBoxes().empty());
        if (c.saved) {
            EXPECT_EQ(content->GetListGeneration(), generation);
            continue;
        }
        // The views were told, and the pictures left kept their entries.
        EXPECT_GE(answered, 1);
        EXPECT_NE(content->GetListGeneration(), generation);
        // Entry numbers are not closed up after a removal: c.bmp moves from position 2 to position
        // 1 but keeps its entry.
        EXPECT_EQ(content->GetIndexMap()[0], places[0]);
        EXPECT_EQ(content->GetIndexMap()[1], places[2]);
        for (int i = 0; i < content->GetListCount(); ++i)
            EXPECT_EQ(content->CheckItemAvailable(i), 1);
        EXPECT_TRUE(TakeBoxes().empty());
    }
}

// ---- Drawing ------------------------------------------------------------------------------------

TEST_F(CatalogContentTest, StoredThumbnailsAreSteppedDownAndCentredInTheirCell)
{
    // The cell is what DrawItem is given, and drawn is what it must leave in the same rectangle.
    // For 96 x 48 in an 80 cell at 10,10 the picture becomes 80 x 40, and the 40 rows left over
    // are split evenly, so it runs from 30 to 70.
    struct Case {
        const char* name;
        int width, height, depth;
        RECT cell;
        RECT drawn;
    };
    // 96 in 80: step 96 x 256 / 80 = 307.
    const std::vector<Case> cases = {
        {"colour 96 x 48 in 80", 96, 48, 24, {10, 10, 90, 90}, {10, 30, 90, 70}},
        {"colour 48 x 96 in 80", 48, 96, 24, {0, 0, 80, 80}, {20, 0, 60, 80}},
        {"grey 96 x 96 in 80", 96, 96, 8, {0, 0, 80, 80}, {0, 0, 80, 80}},
        {"colour 40 x 30 in 80, not enlarged", 40, 30, 24, {0, 0, 80, 80}, {20, 25, 60, 55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        auto content = OpenFolder({"a.bmp"});
        const int bytes = c.depth / 8;
        // Rows are packed without padding. The fill gives odd values from 1 to 239 that change
        // every three bytes and every row, so that a wrong row or column shows up in the colours.
        std::vector<uint8_t> bits(static_cast<size_t>(c.width) * bytes * c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width * bytes; ++x)
                bits[static_cast<size_t>(y) * c.width * bytes + x] = static_cast<uint8_t>(1 + 2 * ((x / 3 + y) % 120));
        ASSERT_EQ(content->SetItemThumbnail(0, bits.data(), static_cast<int16_t>(c.width),
                                            static_cast<int16_t>(c.width * bytes), static_cast<int16_t>(c.height),
                                            static_cast<int16_t>(c.depth)),
                  1);
        // What the catalog keeps (its thumbnails are JPEG-coded).
        int16_t width = 0, rowBytes = 0, rows = 0, depth = 0;
        // JPEG coding changes pixel values, so the bytes put in cannot be compared with the
        // screen. What the catalog gives back is fetched instead and serves as the source for the
        // comparison.
        const vl::test::CodecBytes stored = vl::test::TakeBlock(
            content->GetCatalogFile()->GetEntryThumbnail(content->GetIndexMap()[0], &width, &rowBytes, &rows, &depth),
            static_cast<size_t>(c.width) * bytes * c.height);
        ASSERT_EQ(width, c.width);
        ASSERT_EQ(rows, c.height);
        ASSERT_EQ(depth, c.depth);

        displaytest::Screen screen(32, 120, 120);
        // A copy of the cell, because DrawItem replaces it with the rectangle actually drawn.
        RECT rect = c.cell;
        EXPECT_EQ(content->DrawItem(&screen.window, 0, &rect), 1);
        EXPECT_EQ(rect.left, c.drawn.left);
        EXPECT_EQ(rect.top, c.drawn.top);
        EXPECT_EQ(rect.right, c.drawn.right);
        EXPECT_EQ(rect.bottom, c.drawn.bottom);
        const int cellSide = c.cell.right - c.cell.left;
        // The step is in 256ths of a source pixel per screen pixel. The lower bound of 256, one to
        // one, is what keeps a small picture from being enlarged: 40 in 80 would give 128 and is
        // raised to 256.
        const int step = std::max(256, std::max(c.width, c.height) * 256 / cellSide);
        for (int y = rect.top; y < rect.bottom; y += 7)
            for (int x = rect.left; x < rect.right; x += 5) {
                // Finds the source pixel by cutting off the fraction. At a step of 307, screen
                // column 75 comes from source column 75 x 307 / 256 = 89. Only every fifth column
                // and seventh row is compared.
                const int sx = (x - rect.left) * step >> 8, sy = (y - rect.top) * step >> 8;
                const uint8_t* p = stored.data() + static_cast<size_t>(sy) * rowBytes + sx * bytes;
                const COLORREF shown = screen.At(x, y);
                if (c.depth == 24) {
                    ASSERT_EQ(shown, RGB(p[0], p[1], p[2])) << x << "," << y;
                } else {
                    // Halved to the display's grey levels: the low bit is gone.
                    const int grey = p[0] & ~1;
                    // With the low bit dropped, a stored 57 is shown as 56.
                    ASSERT_EQ(shown, RGB(grey, grey, grey)) << x << "," << y << " stored " << int(p[0]);
                }
            }
        // Nothing outside the drawn rectangle.
        if (rect.left > 0) {
            // Asked only where there is a column to the left; in a cell starting at 0 a picture of
            // full width has none on the screen.
            EXPECT_EQ(screen.At(rect.left - 1, rect.top), RGB(255, 255, 255));
        }
        // The right edge is exclusive, so this is the first column past the picture, and it must
        // still be background.
        EXPECT_EQ(screen.At(rect.right, rect.bottom - 1), RGB(255, 255, 255));
    }
}

// On paper as on the screen: a thumbnail larger than its box, kept in a
// collection or by the entry of a folder's sheet, is stepped down into it
// and centred; a smaller one is not enlarged.
TEST_F(CatalogContentTest, StoredThumbnailsPrintSteppedDownAndCentredInTheirBox)
{
    struct Case {
        const char* name;
        int width, height;
        RECT box;
        RECT printed;
    };
    const std::vector<Case> cases = {
        {"96 x 72 in a 64 box", 96, 72, {100, 200, 164, 264}, {100, 208, 164, 256}},
        {"48 x 96 in 80", 48, 96, {0, 0, 80, 80}, {20, 0, 60, 80}},
        {"40 x 30 in 80, not enlarged", 40, 30, {0, 0, 80, 80}, {20, 25, 60, 55}},
    };
    // Runs each case on two kinds of content: one that keeps the thumbnail in a catalog, and one
    // whose folder entry keeps it. Both must print it alike.
    for (const bool collection : {true, false})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(collection ? "collection" : "folder");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        Touch("a.bmp");
        std::unique_ptr<ContactSheetContent> content;
        if (collection)
            content = std::make_unique<FolderCatalogContent>();
        else
            content = std::make_unique<FolderContent>();
        ASSERT_EQ(content->OnOpenDocument(FilePath(Pattern().c_str())), 1);
        // A flat grey will do, since only the place and size of the print are checked.
        std::vector<uint8_t> bits(static_cast<size_t>(c.width) * 3 * c.height, 0x80);
        ASSERT_EQ(content->SetItemThumbnail(0, bits.data(), static_cast<int16_t>(c.width),
                                            static_cast<int16_t>(c.width * 3), static_cast<int16_t>(c.height), 24),
                  1);
        catalog_print_test::FakePrinter printer;
        RECT box = c.box;
        // The result is read from what the printer recorded. 96 x 72 in a box of 64 shrinks by 1.5
        // to 64 x 48; the 16 rows left over are halved, so it runs from 200 + 8 = 208 to 256.
        content->PrintItem(0, &box);
        ASSERT_EQ(printer.thumbnails.size(), 1u);
        const RECT& p = printer.thumbnails[0];
        EXPECT_EQ(p.left, c.printed.left);
        EXPECT_EQ(p.top, c.printed.top);
        EXPECT_EQ(p.right, c.printed.right);
        EXPECT_EQ(p.bottom, c.printed.bottom);
    }
}

TEST_F(CatalogContentTest, AnItemWithoutAThumbnailDrawsTheHatchedPlaceholder)
{
    auto content = OpenFolder({"a.bmp"});
    // The test depends on this: an entry with a thumbnail would be drawn as a picture and give 1
    // instead of the 0 expected below.
    ASSERT_FALSE(content->GetCatalogFile()->HasEntryThumbnail(content->GetIndexMap()[0]));
    displaytest::Screen screen(32, 120, 120);
    RECT rect{10, 10, 90, 70};
    EXPECT_EQ(content->DrawItem(&screen.window, 0, &rect), 0);
    int hatch = 0, white = 0, other = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            const COLORREF c = screen.At(x, y);
            const bool inside = x >= 10 && x < 90 && y >= 10 && y < 70;
            // A hatch pixel outside the cell counts as 1000, so a single one breaks the upper
            // limit below. One counter thus checks both that the hatch is there and that it stays
            // inside.
            if (c == RGB(192, 192, 192))
                hatch += inside ? 1 : 1000;
            else if (c == RGB(255, 255, 255))
                ++white;
            else
                ++other;
        }
    // Diagonal lines of the hatch, only inside the cell, on the background.
    EXPECT_GT(hatch, 200);
    EXPECT_LT(hatch, 1000);
    EXPECT_GT(white, 80 * 60 / 2);
    EXPECT_EQ(other, 0);
}

// ---- Building ---------------------------------------------------------------------------------

TEST_F(CatalogContentTest, NewWithoutAQueryMakesAnEmptyNumberedCollection)
{
    // Peeking does not use the number up, so the content built next must get this one and leave
    // the following number for the next peek.
    const int16_t number = PeekNextUntitledCollectionNumber();
    FilePath catalogPath;
    {
        // The content lives in a block of its own, as its destruction is what removes the
        // temporary catalog. The path is declared outside so that it can still be looked up
        // afterwards.
        FolderCatalogContent content;
        EXPECT_EQ(content.BuildCatalog(nullptr), 1);
        EXPECT_EQ(content.GetListCount(), 0);
        EXPECT_EQ(content.GetUntitledNumber(), number);
        EXPECT_EQ(std::string(content.GetName().Text()), Formatted(ResourceString(kStringUntitledCollection), number));
        EXPECT_EQ(PeekNextUntitledCollectionNumber(), number + 1);
        content.GetCatalogPath(catalogPath);
        EXPECT_TRUE(fs::exists(catalogPath.GetPath()));
    }
    // A temporary catalog goes with its content.
    EXPECT_FALSE(fs::exists(catalogPath.GetPath()));
}

TEST_F(CatalogContentTest, ASearchThatFindsNothingSaysSoAndMakesNothing)
{
    // The scope says what is searched, 1 folders and 2 collections, and failure is the code the
    // scripted search reports. Finding nothing has a different message in each scope.
    struct Case {
        int scope;
        int failure;
        UINT box;
    };
    for (const Case& c : {Case{1, 2, kStringSearchNothingFound}, Case{2, 3, kStringCollectionNothingFound},
                          Case{1, 4, kStringRootFolderMissing}, Case{1, 1, kStringSearchFailed}}) {
        SCOPED_TRACE(c.failure);
        // app_ holds only a pointer to this local query, so it is set back to null at the end of
        // each round, before the query goes out of scope.
        CollectionQuery query;
        query.scope = c.scope;
        app_->collectionQuery = &query;
        const int16_t number = PeekNextUntitledCollectionNumber();
        FolderCatalogContent content;
        content.failure = c.failure;
        Answer({IDOK});
        EXPECT_EQ(content.BuildCatalog(nullptr), 0);
        EXPECT_EQ(TakeBoxes(), (std::vector<UINT>{c.box}));
        EXPECT_EQ(content.searches, 1);
        // A failed search must not use up a number, or the next untitled collection would skip
        // one.
        EXPECT_EQ(PeekNextUntitledCollectionNumber(), number);
        // A directory iterator equal to the default one is at its end, so this holds only when no
        // temporary catalog was left behind.
        EXPECT_EQ(fs::directory_iterator(temp_.Path("catalogs/")) == fs::directory_iterator(), true);
        app_->collectionQuery = nullptr;
    }
}

TEST_F(CatalogContentTest, AFolderSearchWritesItsMatchesIntoANewCollection)
{
    const std::string a = Touch("a.bmp", "aaaa");
    const std::string b = Touch("b.bmp", "bb");
    Touch("not-found.bmp");
    CollectionQuery query;
    query.scope = 1;
    app_->collectionQuery = &query;
    FolderCatalogContent content;
    // Stands in for the result of the search. These matches name no collection and have the entry
    // number -1, as they come straight from the folder; the third file is left out and must not
    // turn up.
    content.matches = {{a, "", -1, 0}, {b, "", -1, 0}};
    EXPECT_EQ(content.BuildCatalog("Trip"), 1);
    EXPECT_STREQ(content.GetName().Text(), "Trip");
    // The order differs from that of the matches: b.bmp is expected first, so position 1 below is
    // a.bmp with its 4 bytes.
    ExpectOwnEntries(content, {b, a});
    EXPECT_EQ(content.GetCatalogFile()->GetEntryFileSize(content.GetIndexMap()[1]), 4u);
    // The list of matches must be gone once its entries are in the catalog.
    EXPECT_EQ(content.ResultList(), nullptr);
    EXPECT_TRUE(app_->boxes.empty());
    app_->collectionQuery = nullptr;
}

// Without a folder for its temporary catalog a new collection cannot be
// made: the user is told so instead of nothing happening.
TEST_F(CatalogContentTest, ACollectionWithoutRoomForItsCatalogSaysSo)
{
    const std::string a = Touch("a.bmp", "aaaa");
    // Names a folder that the test does not create, so making the temporary catalog there has to
    // fail.
    SetCatalogTempFolder(temp_.Path("gone/"));
    CollectionQuery query;
    query.scope = 1;
    struct Case {
        const char* name;
        CollectionQuery* query;
        bool folder;
    };
    // Covers the three ways to a new catalog: a search, an empty collection when there is no
    // query, and a folder being opened. Each must return 0 and show the same single box.
    for (const Case& c : {Case{"a search", &query, false}, Case{"an empty collection", nullptr, false},
                          Case{"a folder", nullptr, true}}) {
        SCOPED_TRACE(c.name);
        app_->collectionQuery = c.query;
        FolderCatalogContent content;
        content.matches = {{a, "", -1, 0}};
        Answer({IDOK});
        if (c.folder)
            EXPECT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 0);
        else
            EXPECT_EQ(content.BuildCatalog(nullptr), 0);
        EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringCatalogAppendFailed});
    }
    app_->collectionQuery = nullptr;
}

TEST_F(CatalogContentTest, AFileInTwoCollectionsIsListedOnceFromTheLaterChange)
{
    const std::string file = folder_ + "shared.bmp";
    const std::string other = folder_ + "other.bmp";
    const std::string older = MakeCollection("older.col", {{other, "other"}, {file, "from the older"}});
    const std::string newer = MakeCollection("newer.col", {{file, "from the newer"}});
    CollectionQuery query;
    query.scope = 2;
    app_->collectionQuery = &query;
    struct Case {
        const char* name;
        int32_t olderTime, newerTime;
        const char* text;
    };
    for (const Case& c : {Case{"newer found last", 100, 200, "from the newer"},
                          Case{"older found last", 300, 200, "from the older"}}) {
        SCOPED_TRACE(c.name);
        FolderCatalogContent content;
        // Each match gives the file, the collection it was found in, its entry number there and
        // the time of change. shared.bmp is entry 0 of the newer collection and entry 1 of the
        // older, and its two times decide which text is taken: 200 beats 100 in the first case,
        // 300 beats 200 in the second.
        content.matches = {{other, older, 0, 50}, {file, newer, 0, c.newerTime}, {file, older, 1, c.olderTime}};
        EXPECT_EQ(content.BuildCatalog(nullptr), 1);
        ASSERT_EQ(content.GetListCount(), 2);
        std::vector<std::string> paths = ItemPaths(content);
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, (std::vector<std::string>{other, file}));
        for (int i = 0; i < 2; ++i) {
            DynString text;
            content.GetItemText(i, text);
            // The order of the list is left open, so the shared file is looked up by its path
            // before its text is compared.
            if (ItemPaths(content)[i] == file) {
                EXPECT_STREQ(text.Text(), c.text);
            }
        }
    }
    app_->collectionQuery = nullptr;
}

TEST_F(CatalogContentTest, OpeningAFolderMakesATemporaryCatalogTitledWithTheFolderAndPattern)
{
    FilePath catalogPath;
    {
        // The files are created with b.bmp first, yet the sheet lists a.bmp first: the order is by
        // name and not by creation.
        auto content = OpenFolder({"b.bmp", "a.bmp"});
        EXPECT_EQ(std::string(content->GetName().Text()), Pattern());
        ExpectOwnEntries(*content, {folder_ + "a.bmp", folder_ + "b.bmp"});
        content->GetCatalogPath(catalogPath);
        // The temporary catalog must lie in the folder set aside for them, not beside the
        // pictures.
        EXPECT_EQ(std::string(catalogPath.GetPath()).rfind(temp_.Path("catalogs/"), 0), 0u);
        EXPECT_TRUE(fs::exists(catalogPath.GetPath()));
        EXPECT_NE(content->GetUntitledNumber(), 0);
    }
    EXPECT_FALSE(fs::exists(catalogPath.GetPath()));

    // A catalog file opens as itself and stays.
    const std::string saved = MakeCollection("saved.col", {{folder_ + "a.bmp", "note"}});
    {
        FolderCatalogContent content;
        EXPECT_EQ(content.OnOpenDocument(FilePath(saved.c_str())), 1);
        EXPECT_STREQ(content.GetName().Text(), "saved.col");
        ExpectOwnEntries(content, {folder_ + "a.bmp"});
    }
    // Unlike the temporary catalog above, a collection opened from its own file must outlive the
    // content that showed it.
    EXPECT_TRUE(fs::exists(saved));
}

// Pictures that are known but give no thumbnail (CMYK files, which no
// window shows, and a TIFF cut short behind its directory) join a collection built from their
// folder with the placeholder, without a box each that would hold up the
// build once for every such file.
TEST_F(CatalogContentTest, PicturesThatGiveNoThumbnailJoinACollectionWithoutABoxEach)
{
    // The fixture turns thumbnails off; here they are wanted, because the test is about what
    // happens when making one fails.
    app_->SetAutoThumbnail(1);
    const auto pattern = [](int x, int y, int c) { return static_cast<uint8_t>(x * 7 + y * 3 + c * 60); };
    const std::string shown = WritePicture("a.bmp", 40, 30, pattern);
    std::vector<std::string> paths{shown};
    for (const char* name : {"cmyk1.tif", "cmyk2.tif", "cmyk3.tif"}) {
        // One byte for each of four inks per pixel, 40 x 30 x 4 = 4800 bytes.
        const vl::test::CodecBytes inks(40 * 30 * 4, 0x40);
        vl::test::TestImage cmyk(vl::test::MakeImageWithPixels(32, kImageTypeFourChannel, 40, 30, inks));
        int16_t status = 0;
        vl::test::SaveImageFile(cmyk.get(), folder_ + name, 0, &status, kFileTypeTiff);
        ASSERT_EQ(status, 0) << name;
        paths.push_back(folder_ + name);
    }
    // A TIFF whose strips were cut off behind its directory.
    const std::string cut = folder_ + "cut.tif";
    {
        vl::test::TestImage image(MakePatternImage(40, 30, pattern));
        int16_t status = 0;
        const vl::test::CodecBytes whole = vl::test::SaveImageFile(image.get(), cut, 0, &status, kFileTypeTiff);
        ASSERT_EQ(status, 0);
        // Our writer puts the directory ahead of the strips.
        ASSERT_GT(whole.size(), 3600u);
        fs::resize_file(cut, 600);
    }
    paths.push_back(cut);
    std::sort(paths.begin(), paths.end());

    FolderCatalogContent content;
    content.realEntries = true;
    ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
    // The text of the first box is fetched only when the check fails, which is when there is one.
    EXPECT_TRUE(app_->boxes.empty()) << app_->boxes.front().text;
    EXPECT_EQ(reported_, std::vector<int16_t>{});
    ExpectOwnEntries(content, paths);
    for (int i = 0; i < content.GetListCount(); ++i) {
        SCOPED_TRACE(paths[static_cast<size_t>(i)]);
        const bool picture = paths[static_cast<size_t>(i)] == shown;
        EXPECT_EQ(content.GetCatalogFile()->HasEntryThumbnail(content.GetIndexMap()[i]), picture ? 1 : 0);
    }
    // All are pictures to the file layer, the CMYK ones of 32 bits.
    for (int i = 0; i < content.GetListCount(); ++i) {
        const std::string& path = paths[static_cast<size_t>(i)];
        ImageEntry* known = content.GetItem(i)->AsImageEntry();
        ASSERT_NE(known, nullptr) << path;
        // The cut file still gives 24 bits, as its directory survived; the others have four inks
        // of 8 bits, which makes 32.
        EXPECT_EQ(known->GetBitsPerPixel(), path == shown || path == cut ? 24 : 32) << path;
    }
}

// A picture deleted outside: Yes on the question reads a folder sheet's
// folder again (the picture goes, a new one comes, the others keep their
// entries and thumbnails); No keeps the list; a collection file keeps its
// entries and bytes, having no folder to read.
TEST_F(CatalogContentTest, YesOnAMissingFileReadsTheFolderAgainButLeavesACollectionAlone)
{
    app_->SetAutoThumbnail(1);
    auto pattern = [](int x, int y, int c) { return uint8_t((x * 7 + y * 3 + c * 50) & 0xff); };
    struct Case {
        const char* name;
        int answer;
        bool reread;
    };
    for (const Case& c : {Case{"yes", IDYES, true}, Case{"no", IDNO, false}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
            WritePicture(name, 12, 8, pattern);
        FolderCatalogContent content;
        content.realEntries = true;
        ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
        ExpectOwnEntries(content, {folder_ + "a.bmp", folder_ + "b.bmp", folder_ + "c.bmp"});
        // Taken while all three files are listed: places[0] belongs to a.bmp and places[2] to
        // c.bmp, which are compared after the folder is read again.
        const std::vector<int16_t> places(content.GetIndexMap(), content.GetIndexMap() + 3);
        for (int16_t place : places)
            ASSERT_EQ(content.GetCatalogFile()->HasEntryThumbnail(place), 1);
        const DynString name = content.GetName();

        fs::remove(folder_ + "b.bmp");
        // Added only after the sheet was opened, so it can appear in the list only if the folder
        // really is read again.
        WritePicture("d.bmp", 12, 8, pattern);
        Answer({c.answer});
        // The result is 0 whatever the answer, since the picture asked about is gone either way.
        EXPECT_EQ(content.CheckItemAvailable(1), 0);
        EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringItemFileMissing});
        EXPECT_STREQ(content.GetName().Text(), name.Text());
        if (!c.reread) {
            ExpectOwnEntries(content, {folder_ + "a.bmp", folder_ + "b.bmp", folder_ + "c.bmp"});
            continue;
        }
        // Compared in sorted order, as a newly found picture may stand anywhere in the list. Each
        // item is then checked against its own entry by its mapped number.
        std::vector<std::string> paths = ItemPaths(content);
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, (std::vector<std::string>{folder_ + "a.bmp", folder_ + "c.bmp", folder_ + "d.bmp"}));
        for (int i = 0; i < content.GetListCount(); ++i) {
            SCOPED_TRACE(i);
            const int16_t mapped = content.GetIndexMap()[i];
            ASSERT_GE(mapped, 0);
            EXPECT_STREQ(content.GetCatalogFile()->GetEntryPath(mapped).Text(), content.GetItem(i)->GetPathText());
            EXPECT_EQ(content.GetCatalogFile()->HasEntryThumbnail(mapped), 1);
            // The pictures still there keep the entries they had.
            if (paths[0] == content.GetItem(i)->GetPathText()) {
                EXPECT_EQ(mapped, places[0]);
            }
            if (folder_ + "c.bmp" == content.GetItem(i)->GetPathText()) {
                EXPECT_EQ(mapped, places[2]);
            }
        }
        // The file behind the sheet says the same, and the next look at
        // every item asks nothing.
        EXPECT_EQ(StoredPaths(content), paths);
        for (int i = 0; i < content.GetListCount(); ++i)
            EXPECT_EQ(content.CheckItemAvailable(i), 1);
        EXPECT_TRUE(TakeBoxes().empty());
    }

    // A saved collection: its entries and its file stay as they were.
    auto ReadBytes = [](const std::string& file) {
        // Opened in binary mode so that no byte is converted; the comparison is of the file
        // exactly as it lies on disk.
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string kept = WritePicture("kept.bmp", 12, 8, pattern);
    const std::string path = MakeCollection("saved.col", {{folder_ + "gone.bmp", "one"}, {kept, "two"}});
    const std::string before = ReadBytes(path);
    FolderCatalogContent collection;
    collection.realEntries = true;
    ASSERT_EQ(collection.OnOpenDocument(FilePath(path.c_str())), 1);
    Answer({IDYES});
    EXPECT_EQ(collection.CheckItemAvailable(0), 0);
    EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringItemFileMissing});
    ExpectOwnEntries(collection, {folder_ + "gone.bmp", kept});
    EXPECT_STREQ(collection.GetName().Text(), "saved.col");
    // Compared inside EXPECT_TRUE, so that a difference does not print the raw bytes of both
    // files.
    EXPECT_TRUE(ReadBytes(path) == before);

    // A folder sheet saved as a collection is a collection from then on.
    FolderCatalogContent sheet;
    sheet.realEntries = true;
    ASSERT_EQ(sheet.OnOpenDocument(FilePath(Pattern().c_str())), 1);
    const std::string savedSheet = temp_.Path("sheet.col");
    // Here the content began as a folder sheet. Once saved, Yes on a missing picture must leave
    // both list and file alone, as with a collection opened from disk.
    ASSERT_EQ(sheet.SaveCatalogToPath(savedSheet.c_str()), 1);
    const std::vector<std::string> listed = ItemPaths(sheet);
    const std::string sheetBytes = ReadBytes(savedSheet);
    // The first path listed belongs to item 0, the one asked about next.
    fs::remove(listed.front());
    Answer({IDYES});
    EXPECT_EQ(sheet.CheckItemAvailable(0), 0);
    EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringItemFileMissing});
    EXPECT_EQ(ItemPaths(sheet), listed);
    EXPECT_TRUE(ReadBytes(savedSheet) == sheetBytes);
}

} // namespace
} // namespace contactsheet_test
