// The thumbnail grid over real collections: the three view formats and
// their registry value, removing, cutting, copying and pasting entries
// through the clipboard catalog, find next, the sort by catalog text and the
// companion command's update.
#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "catalog/CatalogClipboardContent.h"
#include "catalog/ThumbnailGrid.h"
#include "catalog/tests/CatalogTestSupport.h"
#include "catalog/tests/ContactSheetTestSupport.h"
#include "model/CommandUiState.h"
#include "model/FileTypeCodes.h"
#include "platform/win/UserConstants.h"

namespace contactsheet_test {
namespace {

// A grid whose window side lays the grid out as a view does and whose
// find test the test gives.
class TestGrid : public ThumbnailGrid {
public:
    void Invalidate(const ShortRect*) override { ++invalidates; }
    void RecalculateLayout() override
    {
        // LayoutGrid takes pointers, so it gets copies and the client rectangle stays as Show set
        // it.
        int16_t w = display_.clientRect.right, h = display_.clientRect.bottom;
        LayoutGrid(&w, &h, 0);
    }
    // The set replaces the comparison with the query: an entry matches because a test lists it,
    // whatever criterion or text the query holds.
    int EntryMatchesQuery(int entry) override { return matches.count(entry) != 0 ? 1 : 0; }
    int IsCompanionAvailable() override { return companion; }
    // Counts the call and starts nothing, so the test can run without a companion program.
    int HandOffToCompanion() override
    {
        ++handOffs;
        return 0;
    }
    // Keeps the labels instead of drawing them, so that texts and rectangles can be compared as
    // numbers.
    void DrawAlignedLabel(const char* text, const ShortRect& rect, int alignment) override
    {
        labels.push_back({text, {rect.left, rect.top, rect.right, rect.bottom}, alignment});
    }
    // Brings the grid to the state of an open view. The client rectangle is set before OnSize
    // because RecalculateLayout takes its width and height from there and not from arguments.
    void Show(ContactSheetContent* content, int width = 800, int height = 600)
    {
        SetContent(content);
        PrepareForDrawing();
        display_.clientRect = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        OnSize(width, height);
    }
    // Replaces the selection and keeps the order given, which matters to the tests of removing and
    // copying.
    void Select(std::initializer_list<int16_t> entries)
    {
        ClearSelection();
        for (int16_t e : entries)
            AddToSelection(e);
    }

    std::set<int> matches;
    int companion = 0;
    int handOffs = 0;
    int invalidates = 0;
    struct Label {
        std::string text;
        std::array<int, 4> rect;
        int alignment;
    };
    std::vector<Label> labels;
};

class ThumbnailGridTest : public ContactSheetTest {
protected:
    void SetUp() override
    {
        ContactSheetTest::SetUp();
        app_->SetAutoThumbnail(0);
        // The view format is stored outside the grid and read by the next one made. Without this
        // line a test that chose the list format would pass it on to the tests after it.
        WriteGridViewFormat(kGridFormatBig);
    }

    // A collection made from a folder of the named files.
    std::unique_ptr<FolderCatalogContent> Collection(const std::string& folder, const std::vector<std::string>& names)
    {
        // The path ends in a slash because both the file names and the pattern are appended
        // straight to it.
        const std::string path = folder_ + folder + "/";
        fs::create_directories(path);
        // Each file holds just its own name as text. That is enough for tests of entries and
        // names, but not for one that needs real picture types.
        for (const std::string& name : names)
            std::ofstream(path + name) << name;
        auto content = std::make_unique<FolderCatalogContent>();
        // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void.
        EXPECT_EQ(content->OnOpenDocument(FilePath((path + "*.*").c_str())), 1);
        return content;
    }
    std::vector<std::string> Names(ContactSheetContent& content)
    {
        std::vector<std::string> names;
        for (const std::string& path : ItemPaths(content))
            names.push_back(fs::path(path).filename().string());
        return names;
    }
    // Looks at the folder itself, not at folders below it. The full paths allow a comparison of
    // which files are there, not only how many.
    std::set<std::string> CatalogTempFileSet() const
    {
        std::set<std::string> files;
        for (const auto& item : fs::directory_iterator(temp_.Path("catalogs/")))
            if (item.is_regular_file())
                files.insert(item.path().string());
        return files;
    }
    size_t CatalogTempFiles() const { return CatalogTempFileSet().size(); }
};

TEST_F(ThumbnailGridTest, EachFormatHasItsSizesAndIsRememberedForTheNextGrid)
{
    struct Case {
        const char* name;
        void (ThumbnailGrid::*set)();
        int32_t format;
        int cell, columnGap, rowGap, nameFlag;
        int columns;                 // in 800 pixels with 30 entries
        std::array<int, 4> firstBox; // the thumbnail box of entry 0
    };
    // The columns follow from cell plus gap: big takes 153 + 8 = 161, which fits 4 times into 800,
    // and small takes 68 + 8 = 76, which fits 10 times. The list would fit 4 times by that sum but
    // is held to one column. The thumbnail boxes are 96, 64 and 32 pixels square.
    const std::vector<Case> cases = {
        {"big", &ThumbnailGrid::SetBigFormat, 0, 153, 8, 8, 1, 4, {36, 37, 132, 133}},
        {"small", &ThumbnailGrid::SetSmallFormat, 1, 68, 8, 8, 0, 10, {10, 10, 74, 74}},
        {"list", &ThumbnailGrid::SetListFormat, 2, 36, 128, 4, 0, 1, {4, 6, 36, 38}},
    };
    std::vector<std::string> names;
    // Numbers from 100 to 129 all have three digits, so the order by name is also the order by
    // number.
    for (int i = 0; i < 30; ++i)
        names.push_back("p" + std::to_string(100 + i) + ".jpg");
    auto content = Collection("many", names);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGrid grid;
        // The grid is shown before the format is set, so the setter has to lay out afresh a grid
        // that already has its content and size.
        grid.Show(content.get());
        (grid.*c.set)();
        EXPECT_EQ(grid.GetViewFormat(), c.format);
        EXPECT_EQ(grid.GetCellWidth(), c.cell);
        EXPECT_EQ(grid.GetCellHeight(), c.cell);
        EXPECT_EQ(grid.GetColumnGap(), c.columnGap);
        EXPECT_EQ(grid.GetRowGap(), c.rowGap);
        EXPECT_EQ(grid.GetNameFlag(), c.nameFlag);
        EXPECT_EQ(grid.GetNumberFlag(), 0);
        EXPECT_EQ(grid.GetHighlightColour(), RGB(0, 255, 0));
        EXPECT_EQ(grid.GetColumnCount(), c.columns);
        ShortRect cell;
        ASSERT_EQ(grid.GetCellRect(0, &cell), 1);
        const ShortRect box = grid.CentreImageBox(cell);
        EXPECT_EQ((std::array<int, 4>{box.left, box.top, box.right, box.bottom}), c.firstBox);
        // A grid made later (a new window, or after a restart) reads it.
        TestGrid next;
        EXPECT_EQ(next.GetViewFormat(), c.format);
        EXPECT_EQ(next.GetCellWidth(), c.cell);
        // The default of -1 is no format, so a value that was never written cannot pass for one
        // that was.
        EXPECT_EQ(AfxGetApp()->GetProfileInt("Collection", "View Format", -1), static_cast<UINT>(c.format));
    }
    // A value the grid does not know is the big format.
    AfxGetApp()->WriteProfileInt("Collection", "View Format", 7);
    EXPECT_EQ(TestGrid().GetViewFormat(), kGridFormatBig);
}

TEST_F(ThumbnailGridTest, TheListFormatKeepsOneColumnWithTheTextsRightOfTheThumbnail)
{
    auto content = Collection("list", {"a.jpg", "b.jpg", "c.jpg"});
    content->SetFirstLine(1, DynString("Harbour at dawn"));
    // 120 is narrower than the place of the texts, and 1600 would hold many columns if the list
    // format allowed them.
    for (int width : {120, 800, 1600}) {
        SCOPED_TRACE(width);
        TestGrid grid;
        grid.SetListFormat();
        grid.Show(content.get(), width, 400);
        EXPECT_EQ(grid.GetColumnCount(), 1);
        ShortRect second;
        ASSERT_EQ(grid.GetCellRect(1, &second), 1);
        EXPECT_EQ(second.left, 4);
        // The first row starts at 4, and a row takes the cell of 36 plus the gap of 4.
        EXPECT_EQ(second.top, 4 + 40);
        // Drops labels recorded while the grid was shown, so that the count below is that of one
        // cell.
        grid.labels.clear();
        grid.DrawCellFrame(1, second);
        ASSERT_EQ(grid.labels.size(), 2u);
        EXPECT_EQ(grid.labels[0].text, "b.jpg");
        // The cell ends at x 40; the name starts 16 further right, is 128 wide and begins 10 below
        // the cell's top of 44.
        EXPECT_EQ(grid.labels[0].rect, (std::array<int, 4>{56, 54, 184, 76}));
        EXPECT_EQ(grid.labels[1].text, "Harbour at dawn");
        // The catalog text starts 8 after the name and runs to the window's edge. At width 120
        // that edge lies left of the start, so the right side is held at 192 and the rectangle is
        // empty, not reversed.
        EXPECT_EQ(grid.labels[1].rect, (std::array<int, 4>{192, 54, std::max(192, width), 76}));
    }
}

// Builds the message for a press, a move or a release, so that the three steps of a drag differ
// only in point and message.
ViewMouseMessage GridMouse(int x, int y, UINT message, uint16_t flags = 0)
{
    ViewMouseMessage m;
    m.point = ShortPoint(static_cast<int16_t>(x), static_cast<int16_t>(y));
    m.message = static_cast<uint16_t>(message);
    m.flags = flags;
    return m;
}

TEST_F(ThumbnailGridTest, ARubberBandInTheListFormatTakesTheThumbnailsItCovers)
{
    // List cells are 36 x 36 from x 4, rows 40 apart from y 4; the texts
    // stand right of the thumbnails, outside the cells.
    //   x 4..40   (a) a.jpg
    //             (b) b.jpg
    //             (c) c.jpg
    //             (d) d.jpg
    auto content = Collection("band", {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"});
    // The band is x and y of the press, then x and y of the release. A thumbnail counts once the
    // band touches it: the band down to y 100 takes row 2, which spans 84 to 120. Without Shift
    // the old selection goes, even when the band meets nothing. With Shift the entries met are
    // switched: 0 leaves {0, 4}, 4 stays and 1 is added, giving {4, 1}.
    struct Case {
        const char* what;
        std::array<int, 4> band;
        uint16_t flags;
        std::vector<int16_t> before;
        std::vector<int16_t> after;
    } cases[] = {
        {"over the thumbnails of rows 0 to 2", {1, 1, 30, 100}, 0, {5}, {0, 1, 2}},
        {"over one thumbnail from its left", {1, 50, 12, 60}, 0, {}, {1}},
        {"from the texts leftwards over row 3", {200, 130, 20, 140}, 0, {}, {3}},
        {"with Shift over rows 0 and 1", {1, 1, 30, 60}, kPointerShift, {0, 4}, {4, 1}},
        {"over the texts only", {60, 1, 300, 100}, 0, {2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new grid for each case, so that no selection or half-finished drag carries over.
        TestGrid grid;
        grid.SetListFormat();
        grid.Show(content.get(), 400, 400);
        ASSERT_EQ(grid.GetColumnCount(), 1);
        for (int16_t e : c.before)
            grid.AddToSelection(e);
        EXPECT_EQ(grid.OnButtonDown(GridMouse(c.band[0], c.band[1], WM_LBUTTONDOWN, c.flags)), 1);
        // The drag needs this move between press and release, as a real mouse would send it.
        grid.OnPointerMove(GridMouse(c.band[2], c.band[3], WM_MOUSEMOVE, c.flags));
        grid.OnButtonUp(GridMouse(c.band[2], c.band[3], WM_LBUTTONUP, c.flags));
        // Compares the order of the selection as well as its members: 4 stands before 1 in the
        // Shift case because it was there first.
        EXPECT_EQ(std::vector<int16_t>(grid.GetSelection(), grid.GetSelection() + grid.GetSelectedCount()), c.after);
    }
}

TEST_F(ThumbnailGridTest, RemovingSelectedEntriesRemovesExactlyThoseAfterAYes)
{
    struct Case {
        const char* name;
        int answer;
        std::vector<std::string> left;
    };
    // The case name also names the folder, so the cases do not share files.
    const std::vector<Case> cases = {
        {"no keeps them", IDNO, {"a", "b", "c", "d", "e", "f", "g"}},
        {"yes removes 2, 5 and 3", IDYES, {"a", "b", "e", "g"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto content = Collection(c.name, {"a", "b", "c", "d", "e", "f", "g"});
        TestGrid grid;
        grid.Show(content.get());
        // Deliberately out of order. Once entry 2 is gone, the old entry 5 stands at 4 and the old
        // 3 at 2, so removing by the plain numbers in this order would take the wrong entries; c,
        // f and d have to go.
        grid.Select({2, 5, 3});
        // The answer is set before the call, because the question comes up inside it.
        Answer({c.answer});
        grid.DeleteSelectedEntries();
        EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringRemoveEntriesQuestion});
        EXPECT_EQ(Names(*content), c.left);
        // The list in memory and the catalog's file must agree after the removal.
        EXPECT_EQ(content->GetCatalogFile()->GetEntryCount(), static_cast<int16_t>(c.left.size()));
        // After a yes the selected entries no longer exist, so the selection is empty; after a no
        // it stays as it was.
        EXPECT_EQ(grid.GetSelectedCount(), c.answer == IDYES ? 0 : 3);
        // The files stay on the disk.
        EXPECT_TRUE(fs::exists(folder_ + c.name + "/c"));
    }
}

TEST_F(ThumbnailGridTest, CopyAndPasteCarryEntriesBetweenCollectionsOnce)
{
    auto source = Collection("source", {"a.jpg", "b.jpg", "c.jpg"});
    source->SetFirstLine(2, DynString("note of c"));
    auto target = Collection("target", {"x.jpg"});
    TestGrid from, to;
    from.Show(source.get());
    to.Show(target.get());
    CommandUiState paste;
    // Asked before anything has been copied, so the command has to be off.
    to.UpdatePaste(&paste);
    EXPECT_EQ(paste.enabled, 0);

    // Entry 2 is chosen before entry 0, and the paste keeps that order: c.jpg comes before a.jpg
    // behind the x.jpg already there.
    from.Select({2, 0});
    EXPECT_EQ(from.CopySelectedEntries(), 1);
    ASSERT_NE(GetClipboardCatalogEntries(), nullptr);
    EXPECT_EQ(GetClipboardCatalogEntries()->GetEntryCount(), 2);
    to.UpdatePaste(&paste);
    EXPECT_EQ(paste.enabled, 1);
    // The source keeps its entries.
    EXPECT_EQ(Names(*source), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));

    to.PasteEntries();
    EXPECT_EQ(TakeBoxes(), std::vector<UINT>{});
    EXPECT_EQ(Names(*target), (std::vector<std::string>{"x.jpg", "c.jpg", "a.jpg"}));
    DynString line;
    // Entry 1 of the target is c.jpg, so its catalog text has travelled with it.
    target->GetFirstLine(1, line);
    EXPECT_STREQ(line.Text(), "note of c");
    // The grid's own count must follow the content it shows.
    EXPECT_EQ(to.GetEntryCount(), 3);

    // A second paste finds both there already.
    Answer({IDOK});
    to.PasteEntries();
    // One message covers both skipped entries; there is not one for each.
    EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringCatalogEntriesSkipped});
    EXPECT_EQ(target->GetListCount(), 3);
}

TEST_F(ThumbnailGridTest, CutRemovesEntriesOnlyWhenItsOwnCopyReachedTheClipboard)
{
    auto content = Collection("cut", {"a", "b", "c", "d"});
    TestGrid grid;
    grid.Show(content.get());

    // A good cut: the clipboard holds the copies, the collection loses them.
    grid.Select({1, 3});
    grid.CutSelectedEntries();
    EXPECT_EQ(Names(*content), (std::vector<std::string>{"a", "c"}));
    ASSERT_NE(GetClipboardCatalogEntries(), nullptr);
    EXPECT_EQ(GetClipboardCatalogEntries()->GetEntryCount(), 2);

    // No clipboard catalog can be made: although the clipboard still holds
    // the earlier entries, nothing is removed.
    SetCatalogTempFolder(temp_.Path("no such folder/"));
    grid.Select({0});
    grid.CutSelectedEntries();
    EXPECT_EQ(Names(*content), (std::vector<std::string>{"a", "c"}));
    // Put back so that the next cut gets as far as copying and fails there instead.
    SetCatalogTempFolder(temp_.Path("catalogs/"));

    // A copy that fails half-way (the collection's file went away) says so,
    // empties the clipboard and removes nothing; no temporary file is left.
    FilePath catalogPath;
    content->GetCatalogPath(catalogPath);
    // Taken while both files are still in the folder: the collection's own and the clipboard
    // catalog of the first cut.
    const std::set<std::string> before = CatalogTempFileSet();
    // Closed first, so that the file is not held open when it is renamed.
    content->GetCatalogFile()->CloseCatalog(0);
    const std::string away = temp_.Path("away.col");
    fs::rename(catalogPath.GetPath(), away);
    grid.Select({0, 1});
    Answer({IDOK});
    grid.CutSelectedEntries();
    EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringCatalogCopyFailed});
    EXPECT_EQ(app_->GetClipboardContent(), nullptr);
    // The copy failed, so both entries are still listed although their catalog's file is away.
    EXPECT_EQ(content->GetListCount(), 2);
    // The earlier clipboard catalog went with the clipboard and the failed
    // one left nothing (the collection's own file is away just now).
    EXPECT_EQ(before.size(), 2u);
    EXPECT_EQ(CatalogTempFiles(), 0u);
    // The file goes back under its old name before the content is destroyed at the end of the
    // test.
    fs::rename(away, catalogPath.GetPath());
}

TEST_F(ThumbnailGridTest, TheClipboardCatalogGoesWithReleaseAndWithTheHolder)
{
    for (const bool release : {true, false}) {
        SCOPED_TRACE(release ? "released" : "deleted");
        auto holder = std::make_unique<CatalogClipboardContent>();
        ASSERT_TRUE(holder->Valid());
        EXPECT_EQ(holder->GetKind(), kClipboardCatalogEntries);
        // A copy of the path, since the holder it came from is gone when the last check uses it.
        const std::string path = holder->GetCatalogPath();
        ASSERT_TRUE(fs::exists(path));
        if (release) {
            holder->Release();
            EXPECT_FALSE(fs::exists(path));
        }
        // In the first round the file has already been removed by Release, so destroying the
        // holder must cope with that; in the second round destroying it is what removes the file.
        holder.reset();
        EXPECT_FALSE(fs::exists(path));
    }
    EXPECT_EQ(CatalogTempFiles(), 0u);
}

TEST_F(ThumbnailGridTest, FindNextWalksTheMatchesThenSaysSoOncePerStep)
{
    auto content = Collection("find", {"a", "b", "c", "d", "e"});
    TestGrid grid;
    // One row takes 153 + 8 = 161 of the 170 pixels, so each entry is a row of its own and the
    // first visible row is the number of the entry found.
    grid.Show(content.get(), 200, 170); // one column, one row shows
    grid.matches = {1, 3};
    CollectionQuery query;
    DynString text("harbour");
    query.criterion = 7;
    query.text = &text;
    grid.SetQuery(query);
    // The query holds only a pointer to this text. Changing it afterwards shows that the grid made
    // its own copy in SetQuery.
    text = DynString("changed later");
    EXPECT_STREQ(grid.GetQueryCopy().text->Text(), "harbour");

    struct Step {
        int found;
        std::vector<int16_t> selection;
        int firstRow;
        std::vector<UINT> boxes;
    };
    // The search goes on from the last entry found: 1, then 3, then nothing. It does not start
    // over by itself, so the fourth step gives the same message again. A failed step leaves the
    // selection and the scroll position at entry 3.
    const std::vector<Step> steps = {
        {1, {1}, 1, {}},
        {1, {3}, 3, {}},
        {0, {3}, 3, {kStringSearchNothingFound}},
        {0, {3}, 3, {kStringSearchNothingFound}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        // An answer is set only for the steps that should show a message.
        if (!steps[i].boxes.empty())
            Answer({IDOK});
        EXPECT_EQ(grid.FindNext(), steps[i].found);
        EXPECT_EQ(grid.GetFoundFlag(), steps[i].found);
        EXPECT_EQ(TakeBoxes(), steps[i].boxes);
        // The entry found replaces the selection: after the second step it is {3}, not {1, 3}.
        EXPECT_EQ(std::vector<int16_t>(grid.GetSelection(), grid.GetSelection() + grid.GetSelectedCount()),
                  steps[i].selection);
        EXPECT_EQ(grid.GetFirstVisibleRow(), steps[i].firstRow);
    }
    // After the reset the search begins at the front again and finds entry 1, although the last
    // one found was 3.
    grid.ResetFind();
    EXPECT_EQ(grid.FindNext(), 1);
    EXPECT_EQ(grid.GetFocusEntry(), 1);
}

TEST_F(ThumbnailGridTest, SortingByCatalogTextIgnoresCase)
{
    auto content = Collection("sort", {"1", "2", "3", "4"});
    // The empty text sorts first, then Apple, banana and pear, which gives the entries 3, 1, 2 and
    // 0.
    const std::vector<std::string> texts = {"pear", "Apple", "banana", ""};
    for (int i = 0; i < 4; ++i)
        content->SetFirstLine(i, DynString(texts[i].c_str()));
    TestGrid grid;
    grid.Show(content.get());
    grid.SortByCatalogText();
    EXPECT_EQ(grid.GetSortOrder(), kSortByCatalogText);
    std::vector<int> order;
    // Sorting changes which entry stands at a position; the test reads that mapping and not the
    // order of the content's list.
    for (int p = 0; p < 4; ++p)
        order.push_back(grid.GetEntryAtPosition(p));
    EXPECT_EQ(order, (std::vector<int>{3, 1, 2, 0}));
    // Back to the names: "1" belongs to entry 0, which takes the first position again.
    grid.SortByName();
    EXPECT_EQ(grid.GetEntryAtPosition(0), 0);
}

// The companion command: every selected entry must be a TIFF, BMP or JPEG
// picture, and the companion must be there.
TEST_F(ThumbnailGridTest, TheCompanionCommandWantsPicturesItReads)
{
    fs::create_directories(folder_ + "kinds");
    const std::pair<const char*, int16_t> files[] = {
        {"kinds/a.jpg", kFileTypeJpeg}, {"kinds/b.bmp", kFileTypeBmp}, {"kinds/c.pcx", kFileTypePcx}};
    for (const auto& [name, type] : files) {
        // Real pictures are written here because the command looks at the file type, and the files
        // Collection makes hold only text.
        ImageDescriptorRecord* image = MakePatternImage(8, 8, [](int, int, int) { return 100; });
        int16_t status = 0;
        vl::test::SaveImageFile(image, folder_ + name, 0, &status, type);
        ASSERT_EQ(status, 0) << name;
        // Saving does not take the image over, so it is freed here on each round.
        FreeImage(image);
    }
    auto content = std::make_unique<FolderCatalogContent>();
    // Set before the document is opened, because the entries are made during the opening.
    content->realEntries = true;
    ASSERT_EQ(content->OnOpenDocument(FilePath((folder_ + "kinds/*.*").c_str())), 1);
    ASSERT_EQ(content->GetListCount(), 3);
    struct Case {
        const char* name;
        int companion;
        std::vector<int16_t> selection;
        int enabled;
    };
    // Entries 0, 1 and 2 are the JPEG, the BMP and the PCX. The PCX stands once in the middle and
    // once at the end, so a test of only the first or only the last selected entry would let one
    // of them through.
    const std::vector<Case> cases = {
        {"jpeg and bmp", 1, {0, 1}, 1},
        {"a pcx among them", 1, {0, 2, 1}, 0},
        {"a pcx last", 1, {0, 2}, 0},
        {"no companion", 0, {0}, 0},
        {"nothing selected", 1, {}, 0},
    };
    TestGrid grid;
    grid.Show(content.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid.companion = c.companion;
        grid.ClearSelection();
        for (int16_t e : c.selection)
            grid.AddToSelection(e);
        // A new state for each case, so an earlier answer cannot show through.
        CommandUiState state;
        grid.UpdateSendToCompanion(&state);
        EXPECT_EQ(state.enabled, c.enabled);
    }
    grid.companion = 1;
    grid.Select({0});
    grid.SendSelectionToCompanion();
    // The hand-off is made once for the selection. The override returns 0, and that does not lead
    // to a second try.
    EXPECT_EQ(grid.handOffs, 1);
}

} // namespace
} // namespace contactsheet_test
