// The files behind the entries of a contact sheet: rename (the file on the
// disk, then its entry), move and copy with the question for an existing
// destination, delete with its checked result, new thumbnails only drawn in
// view; and the one-step replacement under moves and copies.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

#include "catalog/EntryFileOperations.h"
#include "catalog/EntryFileTransfer.h"
#include "catalog/ThumbnailGrid.h"
#include "catalog/tests/ContactSheetTestSupport.h"
#include "platform/testsupport/FileAccess.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"

namespace contactsheet_test {
namespace {

class FilesGrid : public ThumbnailGrid {
public:
    void DrawEntryImage(int entry, const ShortRect& cell) override
    {
        drawn.push_back(entry);
        ThumbnailGrid::DrawEntryImage(entry, cell);
    }
    void Show(ContactSheetContent* content, int width, int height)
    {
        SetContent(content);
        PrepareForDrawing();
        display_.clientRect = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        OnSize(width, height);
    }
    void Select(std::initializer_list<int16_t> entries)
    {
        ClearSelection();
        for (int16_t e : entries)
            AddToSelection(e);
    }
    std::vector<int> drawn;
};

class CountingCollection : public FolderCatalogContent {
public:
    int IsItemImage(int) override { return 1; }
    int RebuildItemThumbnail(int index) override
    {
        rebuilt.push_back(index);
        return 1;
    }
    std::vector<int> rebuilt;
};

// A collection whose thumbnails take long to make: after the first the
// progress window is up, and while the second is made the user presses
// its Cancel.
class SlowThumbnailCollection : public FolderCatalogContent {
public:
    int IsItemImage(int) override { return 1; }
    int RebuildItemThumbnail(int index) override
    {
        rebuilt.push_back(index);
        vl::platform::AdvanceClock(2000);
        if (cancelAt == index) {
            if (HWND progress = GetProgressWindow())
                PostMessage(progress, WM_COMMAND, IDCANCEL, 0);
        }
        return 1;
    }
    int DeleteItemFile(int index) override
    {
        vl::platform::AdvanceClock(2000);
        return FolderCatalogContent::DeleteItemFile(index);
    }
    std::vector<int> rebuilt;
    int cancelAt = -1;
};

std::string FilesRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool FilesExists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void FilesClick(HWND dialog, int id)
{
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

class EntryFilesTest : public ContactSheetTest {
protected:
    void SetUp() override
    {
        ContactSheetTest::SetUp();
        StartDialogHost();
        app_->SetAutoThumbnail(0);
    }
    void TearDown() override
    {
        ui_.SetResponder(nullptr);
        StopDialogHost();
        ContactSheetTest::TearDown();
    }

    // A collection of the files (each holding its own name) in a folder.
    template <class Content = FolderCatalogContent>
    std::unique_ptr<Content> Collection(const std::string& folder, const std::vector<std::string>& names)
    {
        const std::string path = folder_ + folder + "/";
        fs::create_directories(path);
        for (const std::string& name : names)
            std::ofstream(path + name) << name;
        auto content = std::make_unique<Content>();
        EXPECT_EQ(content->OnOpenDocument(FilePath((path + "*.*").c_str())), 1);
        return content;
    }
    std::set<std::string> Files(const std::string& folder)
    {
        std::set<std::string> names;
        for (const auto& item : fs::directory_iterator(folder_ + folder))
            names.insert(item.path().filename().string());
        return names;
    }
    // Answers the folder chooser with the folder.
    void ChooseFolder(const std::string& folder)
    {
        ui_.SetResponder([this, folder](HWND chooser) {
            SendMessage(chooser, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
            FilesClick(chooser, IDOK);
            ui_.SetResponder(nullptr);
            return true;
        });
    }

    vl::platform::test::UiDriver ui_;
};

TEST_F(EntryFilesTest, RenameRenamesTheFileThenItsEntry)
{
    struct Case {
        const char* name;
        std::vector<std::string> typed; // names typed in turn; Cancel after the last
        std::vector<UINT> boxes;
        std::set<std::string> files;
        const char* entryName;
    };
    const std::vector<Case> cases = {
        {"a slash", {"a/b"}, {kStringRenameBadName}, {"a.jpg", "b.jpg"}, "a.jpg"},
        {"dot dot", {".."}, {kStringRenameBadName}, {"a.jpg", "b.jpg"}, "a.jpg"},
        {"empty", {""}, {kStringRenameBadName}, {"a.jpg", "b.jpg"}, "a.jpg"},
        {"existing target", {"b.jpg"}, {kStringRenameFailed}, {"a.jpg", "b.jpg"}, "a.jpg"},
        {"a real name", {"harbour at dusk+1 (final).jpeg"}, {}, {"harbour at dusk+1 (final).jpeg", "b.jpg"},
         "harbour at dusk+1 (final).jpeg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto content = Collection(c.name, {"a.jpg", "b.jpg"});
        FilesGrid grid;
        grid.Show(content.get(), 800, 600);
        grid.Select({0});
        std::vector<std::string> shown, current;
        size_t turn = 0;
        ui_.SetResponder([&](HWND dialog) {
            char text[300] = "";
            GetDlgItemText(dialog, kRenameNameEdit, text, sizeof text);
            shown.push_back(text);
            GetDlgItemText(dialog, kRenameCurrentName, text, sizeof text);
            current.push_back(text);
            if (turn < c.typed.size()) {
                SetDlgItemText(dialog, kRenameNameEdit, c.typed[turn++].c_str());
                Answer({IDOK});
                FilesClick(dialog, IDOK);
            } else {
                FilesClick(dialog, IDCANCEL);
            }
            return true;
        });
        grid.RenameSelectedEntry();
        EXPECT_EQ(TakeBoxes(), c.boxes);
        EXPECT_EQ(Files(c.name), c.files);
        EXPECT_EQ(current.front(), "a.jpg");
        EXPECT_EQ(shown.front(), "");
        // A refused rename comes back with the name typed last.
        if (c.boxes == std::vector<UINT>{kStringRenameFailed}) {
            EXPECT_EQ(shown.at(1), c.typed.front());
        }
        const std::string renamed = folder_ + c.name + "/" + c.entryName;
        int index = -1;
        for (int i = 0; i < content->GetListCount(); ++i)
            if (content->GetItemPath(i).Text() == renamed)
                index = i;
        ASSERT_GE(index, 0);
        // The catalog's record follows its entry.
        EXPECT_STREQ(content->GetCatalogFile()->GetEntryPath(content->GetIndexMap()[index]).Text(), renamed.c_str());
        EXPECT_EQ(FilesRead(renamed), "a.jpg");
        EXPECT_EQ(FilesRead(folder_ + c.name + "/b.jpg"), "b.jpg");
    }
}

TEST_F(EntryFilesTest, MovingAndCopyingAskBeforeReplacingAndMayStopAfterAFailure)
{
    struct Case {
        const char* name;
        bool move;
        std::vector<int> answers;
        std::vector<UINT> boxes;
        std::set<std::string> target, left;
        std::string targetB; // what b.jpg in the target holds afterwards
    };
    const std::vector<Case> cases = {
        {"move, keep the existing b", true, {IDNO}, {kStringDestinationExists},
         {"a.jpg", "b.jpg", "c.jpg"}, {"b.jpg"}, "old b"},
        {"move, replace b", true, {IDYES}, {kStringDestinationExists}, {"a.jpg", "b.jpg", "c.jpg"}, {}, "b.jpg"},
        {"copy, keep the existing b", false, {IDNO}, {kStringDestinationExists},
         {"a.jpg", "b.jpg", "c.jpg"}, {"a.jpg", "b.jpg", "c.jpg"}, "old b"},
        {"copy, replace b", false, {IDYES}, {kStringDestinationExists},
         {"a.jpg", "b.jpg", "c.jpg"}, {"a.jpg", "b.jpg", "c.jpg"}, "b.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = std::string("from ") + c.name;
        const std::string target = std::string("to ") + c.name;
        auto content = Collection(source, {"a.jpg", "b.jpg", "c.jpg"});
        fs::create_directories(folder_ + target);
        std::ofstream(folder_ + target + "/b.jpg") << "old b";
        FilesGrid grid;
        grid.Show(content.get(), 800, 600);
        grid.Select({0, 1, 2});
        ChooseFolder(folder_ + target);
        app_->answers.assign(c.answers.begin(), c.answers.end());
        if (c.move)
            grid.MoveSelectedFiles();
        else
            grid.CopySelectedFiles();
        EXPECT_EQ(TakeBoxes(), c.boxes);
        EXPECT_EQ(Files(target), c.target);
        EXPECT_EQ(Files(source), c.left);
        EXPECT_EQ(FilesRead(folder_ + target + "/b.jpg"), c.targetB);
        EXPECT_EQ(FilesRead(folder_ + target + "/a.jpg"), "a.jpg");
    }
}

// A collection keeps track of the files it moves: each moved entry and its
// catalog record name the file's new place; an entry the user kept where it
// was keeps its path.
TEST_F(EntryFilesTest, MovedEntriesFollowTheirFiles)
{
    auto content = Collection("follow", {"a.jpg", "b.jpg", "c.jpg"});
    fs::create_directories(folder_ + "followed");
    std::ofstream(folder_ + "followed/b.jpg") << "old b";
    FilesGrid grid;
    grid.Show(content.get(), 800, 600);
    grid.Select({0, 1, 2});
    ChooseFolder(folder_ + "followed");
    app_->answers.assign({IDNO});
    grid.MoveSelectedFiles();
    EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringDestinationExists});
    std::set<std::string> paths, recorded;
    for (int i = 0; i < content->GetListCount(); ++i) {
        paths.insert(content->GetItemPath(i).Text());
        recorded.insert(content->GetCatalogFile()->GetEntryPath(content->GetIndexMap()[i]).Text());
    }
    const std::set<std::string> expected = {folder_ + "followed/a.jpg", folder_ + "follow/b.jpg",
                                            folder_ + "followed/c.jpg"};
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(recorded, expected);
}

TEST_F(EntryFilesTest, AFailedMoveAsksWhetherToStop)
{
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "stop" : "go on");
        const std::string source = answer == IDYES ? "stop" : "go on";
        auto content = Collection(source, {"a.jpg", "b.jpg", "c.jpg"});
        fs::create_directories(folder_ + source + " target");
        FilesGrid grid;
        grid.Show(content.get(), 800, 600);
        grid.Select({0, 1, 2});
        // The first file has gone meanwhile.
        fs::remove(folder_ + source + "/a.jpg");
        ChooseFolder(folder_ + source + " target");
        Answer({answer});
        grid.MoveSelectedFiles();
        EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringMoveFailed});
        const std::set<std::string> moved =
            answer == IDYES ? std::set<std::string>{} : std::set<std::string>{"b.jpg", "c.jpg"};
        EXPECT_EQ(Files(source + " target"), moved);
    }
}

TEST_F(EntryFilesTest, AReplacedFileIsTheOldOneOrTheWholeNewOne)
{
    const std::string a = Touch("a.jpg", "new picture");
    const std::string b = Touch("b.jpg", "old");
    ::chmod(a.c_str(), 0640);
    // The way a move takes across file systems.
    ASSERT_EQ(MoveEntryFileByCopy(a.c_str(), b.c_str()), 1);
    EXPECT_FALSE(FilesExists(a));
    EXPECT_EQ(FilesRead(b), "new picture");
    struct stat info {};
    ASSERT_EQ(::stat(b.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Nothing is left beside the destination.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);

    // Onto itself nothing is done.
    EXPECT_EQ(MoveEntryFileByCopy(b.c_str(), b.c_str()), 0);
    EXPECT_EQ(CopyEntryFile(b.c_str(), b.c_str()), 0);
    EXPECT_EQ(MoveEntryFile(b.c_str(), b.c_str()), 0);
    EXPECT_EQ(FilesRead(b), "new picture");

    // Into a folder that cannot be written both files stay as they were.
    const std::string locked = folder_ + "locked/";
    fs::create_directories(locked);
    const std::string old = locked + "b.jpg";
    std::ofstream(old) << "kept";
    ::chmod(locked.c_str(), 0555);
    {
        vl::test::HeldToFilePermissions held;
        EXPECT_TRUE(held.Active());
        EXPECT_EQ(MoveEntryFileByCopy(b.c_str(), old.c_str()), 0);
        EXPECT_EQ(CopyEntryFile(b.c_str(), old.c_str()), 0);
    }
    ::chmod(locked.c_str(), 0755);
    EXPECT_EQ(FilesRead(old), "kept");
    EXPECT_EQ(FilesRead(b), "new picture");
    EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
}

TEST_F(EntryFilesTest, CopiedAndMovedFilesKeepTheirDate)
{
    const struct {
        const char* name;
        int (*transfer)(const char*, const char*);
        bool sourceStays;
    } cases[] = {
        {"copy", CopyEntryFile, true},
        {"move across file systems", MoveEntryFileByCopy, false},
        {"move", MoveEntryFile, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Touch(std::string(c.name) + ".jpg", "picture");
        const std::string destination = folder_ + c.name + " copy.jpg";
        std::ofstream(destination) << "older picture";
        // 1 January 2020, noon.
        const struct timespec times[2] = {{1577880000, 0}, {1577880000, 250000000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
        ASSERT_EQ(c.transfer(source.c_str(), destination.c_str()), 1);
        EXPECT_EQ(FilesExists(source), c.sourceStays);
        EXPECT_EQ(FilesRead(destination), "picture");
        struct stat info {};
        ASSERT_EQ(::stat(destination.c_str(), &info), 0);
        EXPECT_EQ(info.st_mtim.tv_sec, 1577880000);
        EXPECT_EQ(info.st_mtim.tv_nsec, 250000000);
    }
}

// A companion thumbnail names its picture only by name: once the picture is
// renamed, moved, replaced or deleted it would be taken for whatever picture
// holds that name next (a copy or a move keeps the older date of its
// picture). The operations drop the companions of the names they change.
TEST_F(EntryFilesTest, CompanionThumbnailsOfChangedNamesAreDropped)
{
    auto content = Collection("pictures", {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "keep.jpg"});
    fs::create_directories(folder_ + "elsewhere");
    for (const char* name : {"pictures/a.!jg", "pictures/b.!jg", "pictures/c.!jg", "pictures/d.!jg",
                             "pictures/keep.!jg", "pictures/e.!jg", "elsewhere/b.jpg", "elsewhere/b.!jg",
                             "elsewhere/c.!jg"})
        std::ofstream(folder_ + name) << "old";
    FilesGrid grid;
    grid.Show(content.get(), 800, 600);
    auto select = [&](const char* name) {
        for (int i = 0; i < content->GetListCount(); ++i)
            if (fs::path(content->GetItemPath(i).Text()).filename() == name)
                grid.Select({static_cast<int16_t>(i)});
    };

    // Rename a.jpg to e.jpg: the companions of both names go.
    select("a.jpg");
    ui_.SetResponder([&](HWND dialog) {
        SetDlgItemText(dialog, kRenameNameEdit, "e.jpg");
        FilesClick(dialog, IDOK);
        return true;
    });
    grid.RenameSelectedEntry();
    ui_.SetResponder(nullptr);
    // Copy b.jpg over elsewhere/b.jpg: the replaced file's companion goes,
    // the source keeps its own.
    select("b.jpg");
    ChooseFolder(folder_ + "elsewhere");
    Answer({IDYES});
    grid.CopySelectedFiles();
    // Move c.jpg: its companion and the one waiting at the destination go.
    select("c.jpg");
    ChooseFolder(folder_ + "elsewhere");
    grid.MoveSelectedFiles();
    // Delete d.jpg with its companion.
    select("d.jpg");
    Answer({IDYES});
    grid.DeleteSelectedFiles();
    EXPECT_EQ(TakeBoxes(), (std::vector<UINT>{kStringDestinationExists, kStringDeleteOneFile}));

    EXPECT_EQ(Files("pictures"), (std::set<std::string>{"b.jpg", "b.!jg", "e.jpg", "keep.jpg", "keep.!jg"}));
    EXPECT_EQ(Files("elsewhere"), (std::set<std::string>{"b.jpg", "c.jpg"}));
    EXPECT_EQ(FilesRead(folder_ + "elsewhere/b.jpg"), "b.jpg");
    EXPECT_EQ(FilesRead(folder_ + "elsewhere/c.jpg"), "c.jpg");
    EXPECT_EQ(FilesRead(folder_ + "pictures/e.jpg"), "a.jpg");
}

TEST_F(EntryFilesTest, DeletingRemovesExactlyTheSelectedFilesAndKeepsWhatCannotGo)
{
    const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f"};
    {
        auto content = Collection("six", names);
        FilesGrid grid;
        grid.Show(content.get(), 800, 600);
        grid.Select({4, 1, 3});
        Answer({IDYES});
        grid.DeleteSelectedFiles();
        EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringDeleteFiles});
        EXPECT_EQ(Files("six"), (std::set<std::string>{"a", "c", "f"}));
        std::vector<std::string> left;
        for (const std::string& path : ItemPaths(*content))
            left.push_back(fs::path(path).filename().string());
        EXPECT_EQ(left, (std::vector<std::string>{"a", "c", "f"}));
        EXPECT_EQ(content->GetCatalogFile()->GetEntryCount(), 3);
    }
    {
        // One entry: the question names its path; No keeps it.
        auto content = Collection("one", {"a"});
        FilesGrid grid;
        grid.Show(content.get(), 800, 600);
        grid.Select({0});
        Answer({IDNO});
        grid.DeleteSelectedFiles();
        ASSERT_EQ(app_->boxes.size(), 1u);
        EXPECT_NE(app_->boxes[0].text.find(folder_ + "one/a"), std::string::npos);
        EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringDeleteOneFile});
        EXPECT_EQ(Files("one"), std::set<std::string>{"a"});
        EXPECT_EQ(content->GetListCount(), 1);
    }
    {
        // In a folder that cannot be written nothing is lost, and it is said.
        auto content = Collection("locked", {"a", "b"});
        FilesGrid grid;
        grid.Show(content.get(), 800, 600);
        grid.Select({0, 1});
        Answer({IDYES, IDOK});
        ::chmod((folder_ + "locked").c_str(), 0555);
        {
            vl::test::HeldToFilePermissions held;
            EXPECT_TRUE(held.Active());
            grid.DeleteSelectedFiles();
        }
        ::chmod((folder_ + "locked").c_str(), 0755);
        ASSERT_EQ(app_->boxes.size(), 2u);
        EXPECT_NE(app_->boxes[1].text.find(folder_ + "locked/b"), std::string::npos);
        EXPECT_EQ(TakeBoxes(), (std::vector<UINT>{kStringDeleteFiles, kStringFilesNotDeleted}));
        EXPECT_EQ(Files("locked"), (std::set<std::string>{"a", "b"}));
        EXPECT_EQ(content->GetListCount(), 2);
        EXPECT_EQ(content->GetCatalogFile()->GetEntryCount(), 2);
    }
    {
        // A file that is gone already (deleted elsewhere, or a second entry
        // of the same file) leaves its entry without a word; an entry that
        // names a folder stays, and that is said.
        auto content = Collection("gone", {"a", "b", "c"});
        FilesGrid grid;
        grid.Show(content.get(), 800, 600);
        grid.Select({0, 1, 2});
        fs::remove(folder_ + "gone/b");
        fs::create_directories(folder_ + "gone/c.d");
        content->SetItemPathText(2, (folder_ + "gone/c.d").c_str());
        Answer({IDYES, IDOK});
        grid.DeleteSelectedFiles();
        ASSERT_EQ(app_->boxes.size(), 2u);
        EXPECT_EQ(app_->boxes[1].text.find(folder_ + "gone/b"), std::string::npos);
        EXPECT_NE(app_->boxes[1].text.find(folder_ + "gone/c.d"), std::string::npos);
        EXPECT_EQ(TakeBoxes(), (std::vector<UINT>{kStringDeleteFiles, kStringFilesNotDeleted}));
        EXPECT_EQ(Files("gone"), (std::set<std::string>{"c", "c.d"}));
        EXPECT_EQ(ItemPaths(*content), std::vector<std::string>{folder_ + "gone/c.d"});
        EXPECT_EQ(content->GetCatalogFile()->GetEntryCount(), 1);
    }
}

TEST_F(EntryFilesTest, NewThumbnailsAreDrawnOnlyForCellsInView)
{
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i)
        names.push_back("p" + std::to_string(10 + i));
    auto content = Collection<CountingCollection>("many", names);
    FilesGrid grid;
    // Big cards of 153 pixels: two columns, one row in view.
    grid.Show(content.get(), 330, 170);
    ASSERT_EQ(grid.GetColumnCount(), 2);
    grid.Select({0, 1, 10, 11});
    grid.drawn.clear();
    grid.RefreshSelectedThumbnails();
    EXPECT_EQ(content->rebuilt, (std::vector<int>{0, 1, 10, 11}));
    EXPECT_EQ(grid.drawn, (std::vector<int>{0, 1}));
    // Nothing without a selection.
    grid.ClearSelection();
    grid.RefreshSelectedThumbnails();
    EXPECT_EQ(content->rebuilt.size(), 4u);
}

// A long delete or refresh shows the progress window, and its end takes it
// away again; a Cancel stops that job only, so the next job runs whole.
TEST_F(EntryFilesTest, ALongDeleteOrRefreshEndsItsProgressAndACancelStopsOnlyItself)
{
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i)
        names.push_back("p" + std::to_string(10 + i));
    auto content = Collection<SlowThumbnailCollection>("slow", names);
    FilesGrid grid;
    grid.Show(content.get(), 330, 170);

    // A delete long enough to show the window takes it away at its end.
    grid.Select({0, 1, 2});
    app_->answers = {IDYES};
    grid.DeleteSelectedFiles();
    EXPECT_EQ(Files("slow").size(), 6u);
    EXPECT_EQ(GetProgressWindow(), nullptr);
    EXPECT_FALSE(IsProgressRunning());

    grid.Select({0, 1, 2, 3, 4, 5});
    content->cancelAt = 3;
    grid.RefreshSelectedThumbnails();
    EXPECT_EQ(content->rebuilt, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(GetProgressWindow(), nullptr);
    EXPECT_EQ(IsProgressCancelled(), 0);
    EXPECT_FALSE(IsProgressRunning());

    // The same job again, without a Cancel, goes through every entry.
    content->rebuilt.clear();
    content->cancelAt = -1;
    grid.RefreshSelectedThumbnails();
    EXPECT_EQ(content->rebuilt.size(), 6u);
    EXPECT_EQ(GetProgressWindow(), nullptr);
}

} // namespace
} // namespace contactsheet_test
