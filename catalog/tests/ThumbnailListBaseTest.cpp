// The thumbnail list core: cell geometry and layout, status texts, update
// handlers, sorting, pointer input, idle drawing and opening, over a
// content of the test's own whose entries are plain values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "catalog/ContactSheetContent.h"
#include "catalog/ContactSheetLabels.h"
#include "catalog/SortKey.h"
#include "catalog/ThumbnailListBase.h"
#include "catalog/tests/FakePrinter.h"
#include "formats/ImageEntry.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "model/CommandUiState.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/UserConstants.h"
#include "services/ProgressWindow.h"

namespace thumbnail_list_test {

using imagedoc_test::RecordingCmdUI;

// An entry whose file holds several pages.
class MultiPageEntry : public MediaFile {
public:
    // The answer is fixed at three, so an entry listed with pages = 2 also reports 3. The tests
    // depend only on the count being above one.
    int GetPageCount() override { return 3; }
};

// The test tables fill this aggregate by position, as in {"photo.jpg", 1, 5, 1, 640, 480, 11}:
// name, kind, size, pages, width, height, file type. A field inserted or moved here silently
// shifts the meaning of those rows.
struct FakeEntry {
    std::string name;
    int32_t kind = kEntryKindImage;
    uint32_t size = 0;
    int pages = 1;
    int16_t width = 0, height = 0, fileType = -1;
};

// A content whose entries the test lists; it counts the thumbnails drawn
// and the entries opened.
class FakeContent : public ContactSheetContent {
public:
    explicit FakeContent(std::vector<FakeEntry> list = {}) { SetEntries(std::move(list)); }
    ~FakeContent() override
    {
        // The content owns the objects in its list. Pointers handed out by GetItem, such as those
        // a core collects for mailing, are valid only until the next SetEntries or the end of the
        // content.
        for (MediaFile* item : objects)
            delete item;
    }
    // Replaces the whole list: the old objects go first, then one object is built for each entry
    // at the same index, and the generation is raised so that a holder of the old list can tell it
    // is stale.
    void SetEntries(std::vector<FakeEntry> list)
    {
        for (MediaFile* item : objects)
            delete item;
        // The freed pointers must leave the vector before the refill. Otherwise new objects would
        // be appended behind them, the indices of objects and entries would no longer agree, and
        // the destructor would delete the old ones a second time.
        objects.clear();
        entries = std::move(list);
        for (const FakeEntry& e : entries) {
            MediaFile* item = nullptr;
            // Only a single-page entry becomes an ImageEntry and receives width, height and file
            // type. For an entry with several pages those three fields are ignored, while the kind
            // is set on both sorts.
            if (e.pages > 1) {
                item = new MultiPageEntry;
            } else {
                auto* image = new ImageEntry;
                image->SetWidth(e.width);
                image->SetHeight(e.height);
                image->SetFileType(e.fileType);
                item = image;
            }
            item->SetKind(e.kind);
            objects.push_back(item);
        }
        ++generation_;
    }
    // The count comes from entries and not from objects. A test can therefore shorten entries
    // alone to make items vanish, while the objects stay allocated until the destructor frees
    // them.
    int16_t GetListCount() override { return static_cast<int16_t>(entries.size()); }
    MediaFile* GetItem(int index) override { return Valid(index) ? objects[index] : nullptr; }
    void GetItemFileNameText(int index, char* buffer, size_t size) override
    {
        // An index out of range gives an empty text. A name longer than the buffer is cut, and the
        // result is still terminated as long as size is not zero.
        std::snprintf(buffer, size, "%s", Valid(index) ? entries[index].name.c_str() : "");
    }
    int32_t GetItemKind(int index) override { return Valid(index) ? entries[index].kind : 0; }
    uint32_t GetItemFileSize(int index) override { return Valid(index) ? entries[index].size : 0; }
    int32_t GetItemModificationTime(int) override { return 0; }
    int IsItemImage(int index) override { return Valid(index) && entries[index].kind == kEntryKindImage; }
    // The rectangle is input and output: it arrives as the image box and leaves as the area the
    // picture covers. A 96 x 96 box at (13, 13) gets height 48, its top moves down by (96 - 48) /
    // 2 = 24 to 37, and its bottom becomes 85. No pixels are painted.
    int DrawItem(ImageWindowRecord*, int index, RECT* rect) override
    {
        drawn.push_back(index);
        // The hook runs after the index is recorded, so a draw that re-enters the core from the
        // hook is still counted, and counted before anything the hook causes.
        if (onDraw)
            onDraw(index);
        // A picture twice as wide as it is high, fitted in the box.
        const int height = (rect->right - rect->left) / 2;
        rect->top += (rect->bottom - rect->top - height) / 2;
        // The bottom is derived from the top that was just moved, so these two assignments cannot
        // change places.
        rect->bottom = rect->top + height;
        return 1;
    }
    // The attempt is recorded before the hook decides the result, so a failed open also appears in
    // opened. Without a hook each open succeeds with 1.
    int OpenItem(int index, int fullResolution, const ShortRect*) override
    {
        opened.push_back(index);
        openFlags.push_back(fullResolution);
        if (onOpen)
            return onOpen(index);
        return 1;
    }
    int CheckForOutsideChanges() override
    {
        ++outsideChecks;
        // The change is reported once: the flag is read and then cleared, so the next check
        // answers 0 unless the test sets it again. Without the reset, each idle check would lead
        // to another rebuild.
        const int changed = outsideChange;
        outsideChange = 0;
        return changed;
    }
    void ShowItemInfo(int index) override { infoShown.push_back(index); }
    // The value -1 can't be an entry index, so one vector can hold both kinds of request in the
    // order they came.
    void ShowContentInfo() override { infoShown.push_back(-1); }
    int BeginItems(FilePath&) override { return 0; }
    int NextItem(FilePath&) override { return 0; }
    void MakePhotoCdItemPath(FilePath&, int) override {}
    MediaFile* MakeItemEntry(const FilePath&) override { return nullptr; }
    int SearchFolders() override { return 2; }
    int SearchCollections() override { return 3; }
    // Makes the list look rebuilt without touching the entries, which lets a test change the
    // generation in the middle of an operation while all objects stay alive.
    void BumpGeneration() { ++generation_; }

    std::vector<FakeEntry> entries;
    std::vector<MediaFile*> objects;
    std::vector<int> drawn;
    std::vector<int> opened;
    std::vector<int> openFlags;
    std::vector<int> infoShown;
    int outsideChange = 0;
    int outsideChecks = 0;
    // Both hooks are empty by default and are tested before each call. They belong to the content,
    // so what a lambda captures must live for as long as the hook stays set.
    std::function<void(int)> onDraw;
    std::function<int(int)> onOpen;

private:
    // Judges by entries, which may be shorter than objects but must not be longer, because GetItem
    // uses the answer to index objects.
    bool Valid(int index) const { return index >= 0 && index < static_cast<int>(entries.size()); }
};

// A core whose window side records what it is asked; its layout follows
// the client size as a view's does.
class RecordingCore : public ThumbnailListBase {
public:
    // Only counts the request and paints nothing, so a test can tell a full repaint request from
    // cells the core marks or draws by itself.
    void Invalidate(const ShortRect*) override { ++invalidates; }
    void UpdateView() override { ++updates; }
    void RecalculateLayout() override
    {
        // LayoutGrid writes the size of the fitted grid back through its two pointers. Working on
        // copies keeps the client rectangle at the real window size; 640 x 480 would otherwise
        // shrink to 528 x 446.
        int16_t w = display_.clientRect.right, h = display_.clientRect.bottom;
        LayoutGrid(&w, &h, 0);
    }
    int StartEntryDrag() override
    {
        ++dragStarts;
        // With 0 the press goes on as an ordinary one. With 1 the drag counts as having used up
        // the release as well, so the core must not keep the button as held.
        return oleDrag;
    }
    void SetDragPointer(int dragging) override { pointers.push_back(dragging); }
    // The text is copied into a string and not painted. The window's pixels are therefore free of
    // glyphs, and the pixel checks do not depend on a font.
    void DrawLabelText(const char* text, const ShortRect& rect) override { labels.push_back({text, rect}); }
    void DropDirty() { DropDirtyArray(); }
    int SendEntriesByMail(MediaFile** entries, int count) override
    {
        mailed.assign(entries, entries + count);
        return 1;
    }
    std::vector<MediaFile*> mailed;

    int invalidates = 0;
    int updates = 0;
    int dragStarts = 0;
    int oleDrag = 0;
    std::vector<int> pointers;
    struct Label {
        std::string text;
        ShortRect rect;
    };
    std::vector<Label> labels;
};

// Rectangles compared as their four numbers.
using Box = std::array<int, 4>;
// Gives left, top, right, bottom in that order. An array has an equality operator and is printed
// by the test framework, so a failed comparison shows all four numbers.
Box B(const ShortRect& r) { return Box{r.left, r.top, r.right, r.bottom}; }

// The two-digit names sort in index order, so after the sort by name position and entry index are
// equal for up to 100 entries. The tests that read an entry number off the grid rely on this. All
// sizes are the same as well.
std::vector<FakeEntry> Numbered(int count, uint32_t size = 100)
{
    std::vector<FakeEntry> list;
    for (int i = 0; i < count; ++i)
        {
        char name[16];
        std::snprintf(name, sizeof name, "e%02d.tif", i);
        list.push_back(FakeEntry{name, kEntryKindImage, size});
    }
    return list;
}

// Copies the selection in the order the core keeps it, without sorting. Expected vectors therefore
// check the order of selection too: entries 1 and 2 added after 5 compare as {5, 1, 2}.
std::vector<int16_t> Selection(const ThumbnailListBase& core)
{
    return std::vector<int16_t>(core.GetSelection(), core.GetSelection() + core.GetSelectedCount());
}

ViewMouseMessage Mouse(int x, int y, UINT message, uint16_t flags = 0)
{
    ViewMouseMessage m;
    m.point = ShortPoint(static_cast<int16_t>(x), static_cast<int16_t>(y));
    m.message = static_cast<uint16_t>(message);
    m.flags = flags;
    return m;
}

// Large cells (122 + gap 8, rows 142 apart from y 20): the centre of the
// cell at a column and row of the view.
ShortPoint CellCentre(int column, int row)
{
    // Column 1, row 1 gives (8 + 130 + 61, 20 + 142 + 61) = (199, 223), the middle of the cell
    // (138, 162)-(260, 284). The row counts from the first visible one, so with an unscrolled view
    // it is also the row of the list.
    return ShortPoint(static_cast<int16_t>(8 + 130 * column + 61), static_cast<int16_t>(20 + 142 * row + 61));
}

class ThumbnailListTest : public imagedoc_test::ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        StartDialogHost();
        // The arguments are small cells, number, name and highlight colour. Large cells with both
        // labels are the base for the coordinates used throughout, and red is the colour the
        // selection frame is later checked against.
        SetContactSheetLabelSettings(0, 1, 1, RGB(255, 0, 0));
    }
    void TearDown() override
    {
        // These settings are made through free functions and not through the fixture, so they have
        // to be taken back here. The opening test passes the address of a local struct, which is
        // gone once that test's loop has ended. The host stops afterwards, in the reverse order of
        // SetUp.
        SetThumbnailListCalls(nullptr);
        SetProgressCallback(nullptr);
        SetContactSheetLabelSettings(0, 0, 1, RGB(255, 0, 0));
        StopDialogHost();
        ImageDocTest::TearDown();
    }

    // A core on the content, sized like a 640 x 480 view (4 columns, 3
    // visible rows of large cells).
    void Bind(RecordingCore& core, FakeContent& content, int width = 640, int height = 480)
    {
        // The content comes first because the later steps build and lay out its entries. The core
        // keeps working on this content, so the tests declare the content before the core and it
        // is destroyed after it. With 640 x 480, 8 + 4 * 130 = 528 fits and a fifth column would
        // need 658; 20 + 3 * 142 = 446 fits and a fourth row would need 588.
        core.SetContent(&content);
        core.PrepareForDrawing();
        core.OnSize(width, height);
    }
};

TEST_F(ThumbnailListTest, CellGeometryFollowsSizeNumberAndName)
{
    struct Case {
        int32_t small, number, name;
        int16_t cell, box, rowGap;
    } cases[] = {
        {1, 1, 1, 92, 78, 28}, {1, 0, 1, 92, 78, 18}, {1, 1, 0, 92, 78, 18}, {1, 0, 0, 92, 78, 8},
        // Large: one text line (12) + 8, less the line without the name.
        {0, 1, 1, 122, 96, 20}, {0, 0, 1, 122, 96, 20}, {0, 1, 0, 122, 96, 8},
    };
    for (const Case& c : cases) {
        // The settings alone decide the geometry, so no content or window size is bound here. In
        // small cells the number and the name each add 10 to a base row gap of 8, which gives 28,
        // 18, 18 and 8. In large cells only the name changes the gap.
        SetContactSheetLabelSettings(c.small, c.number, c.name, RGB(1, 2, 3));
        RecordingCore core;
        SCOPED_TRACE(testing::Message() << c.small << c.number << c.name);
        EXPECT_EQ(core.GetCellWidth(), c.cell);
        EXPECT_EQ(core.GetCellHeight(), c.cell);
        // The box is centred with the same margin on all sides: (122 - 96) / 2 = 13 to (122 + 96)
        // / 2 = 109 for a large cell, and 7 to 85 for a small one.
        EXPECT_EQ(B(core.CentreImageBox(ShortRect(0, 0, c.cell, c.cell))),
                  (Box{(c.cell - c.box) / 2, (c.cell - c.box) / 2, (c.cell + c.box) / 2, (c.cell + c.box) / 2}));
        EXPECT_EQ(core.GetRowGap(), c.rowGap);
        EXPECT_EQ(core.GetColumnGap(), 8);
        EXPECT_EQ(core.GetHighlightColour(), RGB(1, 2, 3));
    }
}

TEST_F(ThumbnailListTest, LayoutFitsColumnsAndRowsToTheWindow)
{
    // The outgoing size is the grid's: 8 + 130 per column by 20 + 142 per visible row. Total rows
    // are the count divided by the columns, rounded up, and never below one. The visible rows are
    // those that fit, limited to the total and at least one. With 10 entries in 4 columns that is
    // 3 rows, all visible, so the answer is 1.
    struct Case {
        const char* what;
        int count;
        int16_t width, height;
        int columns, visible, total;
        int16_t outWidth, outHeight;
        int all;
    } cases[] = {
        {"empty content", 0, 640, 480, 4, 1, 1, 528, 162, 1},
        {"narrower than a cell", 5, 50, 480, 1, 3, 5, 138, 446, 0},
        {"fewer entries than columns", 3, 640, 480, 4, 1, 1, 528, 162, 1},
        {"every row visible", 10, 640, 480, 4, 3, 3, 528, 446, 1},
        {"rows below the view", 20, 640, 480, 4, 3, 5, 528, 446, 0},
        {"lower than a cell", 20, 640, 30, 4, 1, 5, 528, 162, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeContent content(Numbered(c.count));
        RecordingCore core;
        core.SetContent(&content);
        // The sizes go in as the space available and come out as the space used, so each case
        // needs fresh copies.
        int16_t w = c.width, h = c.height;
        EXPECT_EQ(core.LayoutGrid(&w, &h, 0), c.all);
        EXPECT_EQ(core.GetColumnCount(), c.columns);
        EXPECT_EQ(core.GetVisibleRowCount(), c.visible);
        EXPECT_EQ(core.GetTotalRowCount(), c.total);
        EXPECT_EQ(w, c.outWidth);
        EXPECT_EQ(h, c.outHeight);
    }
}

TEST_F(ThumbnailListTest, CellRectanglesAndHitsCoverOnlyTheVisibleRows)
{
    FakeContent empty;
    RecordingCore none;
    Bind(none, empty);
    // The four distinct numbers show that an empty list answers 1 without writing to the
    // rectangle. The answer alone is thus no proof that the rectangle was filled.
    ShortRect untouched(1, 2, 3, 4);
    EXPECT_EQ(none.GetCellRect(0, &untouched), 1);
    EXPECT_EQ(B(untouched), (Box{1, 2, 3, 4}));
    EXPECT_EQ(none.GetSelectedCount(), 0);
    none.SelectAllEntries();
    EXPECT_EQ(none.GetSelectedCount(), 0);

    FakeContent content(Numbered(20));
    RecordingCore core;
    Bind(core, content);
    // The column is entry % 4 and the view row is entry / 4 - firstRow. Entry 19 with first row 2
    // lies in column 3, view row 2, hence left 8 + 3 * 130 = 398 and top 20 + 2 * 142 = 304. Entry
    // 12 with first row 0 would be in view row 3, and entry 0 with first row 1 in view row -1, so
    // both are refused.
    struct Cell {
        int firstRow, entry, answer;
        ShortRect rect;
    } cells[] = {
        {0, 0, 1, {8, 20, 130, 142}},  {0, 5, 1, {138, 162, 260, 284}}, {0, 11, 1, {398, 304, 520, 426}},
        {0, 12, 0, {}},                 {1, 0, 0, {}},                    {1, 12, 1, {8, 304, 130, 426}},
        {2, 19, 1, {398, 304, 520, 426}},
    };
    for (const Cell& c : cells) {
        core.ScrollToRow(c.firstRow);
        ShortRect rect;
        EXPECT_EQ(core.GetCellRect(c.entry, &rect), c.answer) << c.entry;
        if (c.answer) {
            EXPECT_EQ(B(rect), B(c.rect)) << c.entry;
        }
    }

    // First visible row 1: positions 4..15 are on screen.
    core.ScrollToRow(1);
    // The two results are the upper left and lower right corners of a block, not a plain run. For
    // 4 and 10 the block is columns 0 to 2 of two rows, so position 7 lies between the numbers but
    // outside the rectangle. The first is 1 * 4 + 0 and the last 2 * 4 + 2.
    struct Hit {
        ShortRect rect;
        int answer, first, last;
    } hits[] = {
        {{0, 100, 300, 200}, 1, 4, 10},  // two rows, three columns
        {{0, 400, 140, 900}, 1, 12, 13}, // the last row, below the view clipped away
        {{135, 0, 137, 480}, 0, 0, 0},   // the gap between two columns
        {{0, 600, 640, 900}, 0, 0, 0},   // below the view
    };
    for (const Hit& h : hits) {
        int first = 0, last = 0;
        EXPECT_EQ(core.FindPositionsInRect(h.rect, &first, &last), h.answer);
        if (h.answer) {
            EXPECT_EQ(first, h.first);
            EXPECT_EQ(last, h.last);
        }
    }
}

TEST_F(ThumbnailListTest, StatusTextsDescribeTheSelectionOnTheNextIdleCall)
{
    // The sizes are chosen at the limits of the units: 1000 + 23 stays in bytes, 1000 + 24 = 1024
    // becomes 1.00 KB, and 1048000 + 576 = 1048576 becomes 1.00 MB. The scaled number is padded to
    // six characters, hence the two leading blanks. With nothing selected the sum covers all
    // entries; a single selected entry is described by name instead.
    struct Case {
        const char* what;
        std::vector<FakeEntry> entries;
        std::vector<int16_t> selected;
        std::string text;
    } cases[] = {
        {"empty content", {}, {}, "0 bytes in 0 files"},
        {"nothing selected", {{"a", 1, 1000}, {"b", 1, 24}}, {}, "  1.00 KB in 2 files"},
        {"1023 bytes", {{"a", 1, 1000}, {"b", 1, 23}, {"c", 1, 5}}, {0, 1}, "1023 bytes in 2 selected files"},
        {"1024 bytes", {{"a", 1, 1000}, {"b", 1, 24}}, {1, 0}, "  1.00 KB in 2 selected files"},
        {"one megabyte", {{"a", 1, 1048000}, {"b", 1, 576}}, {0, 1}, "  1.00 MB in 2 selected files"},
        {"one image", {{"photo.jpg", 1, 5, 1, 640, 480, 11}}, {0}, "photo.jpg   640 x 480 pixels   JPEG"},
        {"unknown type", {{"x.raw", 1, 5, 1, 3, 2, 99}}, {0}, "x.raw   3 x 2 pixels   Unknown format"},
        {"a movie", {{"clip.avi", 12, 5}}, {0}, "clip.avi   Movie"},
        {"a sound", {{"song.wav", 13, 5}}, {0}, "song.wav   Sound"},
        {"a catalog", {{"c.cat", 6, 5}}, {0}, "c.cat   Other file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeContent content(c.entries);
        RecordingCore core;
        Bind(core, content);
        // The selection has to follow Bind, because building the entry arrays empties it.
        for (int16_t entry : c.selected)
            core.AddToSelection(entry);
        // Drops whatever was published earlier, so that the count of exactly one below belongs to
        // the idle calls of this case.
        app_->statusTexts.clear();
        core.OnIdle(0); // inactive: nothing
        EXPECT_TRUE(app_->statusTexts.empty());
        core.Activate();
        core.OnIdle(0);
        core.OnIdle(0); // published once per change
        ASSERT_EQ(app_->statusTexts.size(), 1u);
        EXPECT_EQ(app_->statusTexts[0], c.text);
        const int clears = app_->statusClears;
        core.Deactivate();
        EXPECT_EQ(app_->statusClears, clears + 1);
    }
}

TEST_F(ThumbnailListTest, UpdateHandlersEnableByTheSelection)
{
    // 0 image, 1 image, 2 photo page, 3 journal, 4 movie.
    FakeContent content({{"a", 1}, {"b", 1}, {"p", 5}, {"j", 8}, {"m", 12}});
    using Update = void (ThumbnailListBase::*)(CommandUiState*);
    // Each row selects entries, calls one handler and names the answer. The rows come in pairs
    // around a rule: rename and save as want exactly one entry, printing wants images only and a
    // printer, and a refresh is satisfied by one image among others, as {4, 1} shows against {4}.
    struct Case {
        const char* what;
        Update update;
        std::vector<int16_t> selected;
        int printer;
        BOOL enabled;
    } cases[] = {
        {"move none", &ThumbnailListBase::UpdateMoveFiles, {}, 1, 0},
        {"move one", &ThumbnailListBase::UpdateMoveFiles, {4}, 1, 1},
        {"copy one", &ThumbnailListBase::UpdateCopyFiles, {4}, 1, 1},
        {"save never", &ThumbnailListBase::UpdateSave, {0}, 1, 0},
        {"save as image", &ThumbnailListBase::UpdateSaveAs, {0}, 1, 1},
        {"save as page", &ThumbnailListBase::UpdateSaveAs, {2}, 1, 1},
        {"save as journal", &ThumbnailListBase::UpdateSaveAs, {3}, 1, 1},
        {"save as movie", &ThumbnailListBase::UpdateSaveAs, {4}, 1, 0},
        {"save as two", &ThumbnailListBase::UpdateSaveAs, {0, 1}, 1, 0},
        {"print images", &ThumbnailListBase::UpdatePrintSelected, {0, 1}, 1, 1},
        {"print without printer", &ThumbnailListBase::UpdatePrintSelected, {0}, 0, 0},
        {"print a page", &ThumbnailListBase::UpdatePrintSelected, {0, 2}, 1, 0},
        {"print none", &ThumbnailListBase::UpdatePrintSelected, {}, 1, 0},
        {"info one", &ThumbnailListBase::UpdateInfo, {2}, 1, 1},
        {"info two", &ThumbnailListBase::UpdateInfo, {0, 1}, 1, 0},
        {"info none, plain folder", &ThumbnailListBase::UpdateInfo, {}, 1, 0},
        {"delete one", &ThumbnailListBase::UpdateDeleteFiles, {1}, 1, 1},
        {"delete none", &ThumbnailListBase::UpdateDeleteFiles, {}, 1, 0},
        {"select all, some", &ThumbnailListBase::UpdateSelectAll, {0}, 1, 1},
        {"select all, all", &ThumbnailListBase::UpdateSelectAll, {0, 1, 2, 3, 4}, 1, 0},
        {"select none, none", &ThumbnailListBase::UpdateSelectNone, {}, 1, 0},
        {"select none, one", &ThumbnailListBase::UpdateSelectNone, {3}, 1, 1},
        {"refresh an image", &ThumbnailListBase::UpdateRefreshThumbnails, {4, 1}, 1, 1},
        {"refresh a movie", &ThumbnailListBase::UpdateRefreshThumbnails, {4}, 1, 0},
        {"rename one", &ThumbnailListBase::UpdateRename, {4}, 1, 1},
        {"rename two", &ThumbnailListBase::UpdateRename, {0, 4}, 1, 0},
        {"open none", &ThumbnailListBase::UpdateOpen, {}, 1, 0},
        {"open two", &ThumbnailListBase::UpdateOpen, {0, 4}, 1, 1},
        {"mail none", &ThumbnailListBase::UpdateMail, {}, 1, 0},
        {"mail one", &ThumbnailListBase::UpdateMail, {2}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingCore core;
        Bind(core, content);
        for (int16_t entry : c.selected)
            core.AddToSelection(entry);
        app_->defaultPrinter = c.printer;
        RecordingCmdUI ui(1);
        CommandUiState state;
        // No handler answers 7, so one that forgets to write its result fails in the disabled
        // cases as well as in the enabled ones.
        state.enabled = 7;
        state.commandUi = &ui;
        (core.*c.update)(&state);
        // The answer must arrive in both places: in the state itself and in the user interface
        // object attached to it.
        EXPECT_EQ(state.enabled, c.enabled);
        EXPECT_EQ(ui.enabled, c.enabled);
    }

    // The sort items are always enabled and checked by the order set.
    RecordingCore core;
    Bind(core, content);
    const std::array<Update, 4> sorts{&ThumbnailListBase::UpdateSortByDate, &ThumbnailListBase::UpdateSortByName,
                                      &ThumbnailListBase::UpdateSortByType, &ThumbnailListBase::UpdateSortBySize};
    // The orders stand in the same sequence as the handlers in sorts, because the loop pairs them
    // by index. For each order set, all four handlers are asked, so exactly one of them may show a
    // check mark.
    const int32_t orders[] = {kSortByDate, kSortByName, kSortByType, kSortBySize};
    for (int32_t order : orders) {
        core.SetSortOrder(order);
        for (int i = 0; i < 4; ++i) {
            RecordingCmdUI ui(1);
            CommandUiState state;
            state.commandUi = &ui;
            (core.*sorts.at(static_cast<size_t>(i)))(&state);
            EXPECT_EQ(ui.enabled, TRUE);
            EXPECT_EQ(ui.checked, orders[i] == order ? 1 : 0) << order << " " << i;
            EXPECT_EQ(state.checkState, orders[i] == order ? 1 : 0);
        }
    }
}

struct ProgressSeen {
    std::vector<int> values;
    std::vector<std::string> titles;
};
// The progress callback is a plain function without a context argument, so its record has to be
// global. A test must empty it before it starts listening.
ProgressSeen g_progress;
void RecordProgress(int16_t value)
{
    g_progress.values.push_back(value);
    // The title is read while the callback runs, since it belongs to the operation in progress. No
    // title is stored as an empty text.
    const char* title = GetProgressTitle();
    g_progress.titles.push_back(title != nullptr ? title : "");
}

TEST_F(ThumbnailListTest, SortingIsAStableInsertionUnderItsProgressCaption)
{
    // The names differ from each other partly by case alone, and two sizes are equal, so both
    // sorts have a tie. By name, entries 1 and 3 tie and come before b and c; by size the order is
    // 30, 20, 10, 10.
    FakeContent content({{"b.tif", 1, 30}, {"A.tif", 1, 10}, {"c.tif", 1, 20}, {"a.tif", 1, 10}});
    RecordingCore core;
    g_progress = {};
    // The callback has to be in place before Bind, because the sort being observed happens inside
    // it.
    SetProgressCallback(RecordProgress);
    Bind(core, content); // sorted by name on the first rebuild
    EXPECT_EQ(core.GetSortOrder(), kSortByName);
    // A and a have equal keys and keep their list order.
    const int expectName[] = {1, 3, 0, 2};
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(core.GetEntryAtPosition(p), expectName[p]);
    EXPECT_EQ(core.GetPositionOfEntry(2), 3);
    EXPECT_EQ(core.GetPositionOfEntry(9), -1);
    // The last update ends the operation.
    EXPECT_EQ(g_progress.values, (std::vector<int>{25, 50, 75, 0}));
    for (size_t i = 0; i + 1 < g_progress.titles.size(); ++i)
        EXPECT_EQ(g_progress.titles[i], ResourceString(kStringSortingEntries));

    core.AddToSelection(2);
    // The order already set: nothing happens.
    g_progress = {};
    core.SortByName();
    EXPECT_TRUE(g_progress.values.empty());
    EXPECT_EQ(core.invalidates, 0);
    // Size, largest first; equal sizes keep their list order.
    core.SortBySize();
    EXPECT_EQ(core.GetSortOrder(), kSortBySize);
    EXPECT_EQ(core.invalidates, 1);
    const int expectSize[] = {0, 2, 1, 3};
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(core.GetEntryAtPosition(p), expectSize[p]);
    // The selection survives a sort, not a rebuild.
    EXPECT_EQ(Selection(core), (std::vector<int16_t>{2}));
    core.SetFocusEntry(2);
    // A rebuild starts from a list that may have changed, so old entry numbers could mean other
    // entries. Both the selection and the focus are therefore reset, the focus to -1.
    core.RebuildEntryArrays();
    EXPECT_EQ(core.GetSelectedCount(), 0);
    EXPECT_EQ(core.GetFocusEntry(), -1);
}

// The pointer states:
//
//   idle --press on a cell--> pressed --move--> drag out (hand-over target)
//     |                          |                         |
//     |                          +--------release----------+--> idle
//     +--press on empty space--> band --move--> band (outline follows,
//                                  |                 rows scroll at the edges)
//                                  +-----release----> idle (cells in the band)
//
// The pointer sequences, on 20 entries in a 640 x 480 view: four columns,
// rows 0..2 visible of five.
//
//      x: 8      130 138    260 268    390 398    520
//   y 20  +--------+ +--------+ +--------+ +--------+
//         |   0    | |   1    | |   2    | |   3    |     row 0
//     142 +--------+ +--------+ +--------+ +--------+
//     162 |   4    | |   5    | |   6    | |   7    |     row 1
//     284 +--------+ +--------+ +--------+ +--------+
//     304 |   8    | |   9    | |  10    | |  11    |     row 2
//     426 +--------+ +--------+ +--------+ +--------+
//         (rows 3 and 4 below the view)
TEST_F(ThumbnailListTest, ClicksChangeTheSelectionAsTheKeysSay)
{
    // A drag starts only when the press leaves exactly one entry selected and Shift is not held.
    // The answer is 0 and the button does not count as held when Shift takes the entry out, since
    // there is then nothing to drag.
    struct Case {
        const char* what;
        std::vector<int16_t> before;
        int column, row;
        uint16_t flags;
        int answer;
        std::vector<int16_t> after;
        bool down;
        int dragStarts;
    } cases[] = {
        {"unselected replaces", {1, 2}, 1, 1, 0, 1, {5}, true, 1},
        {"selected keeps all", {1, 2}, 2, 0, 0, 1, {1, 2}, true, 0},
        {"shift removes, no drag", {1, 2}, 2, 0, kPointerShift, 0, {1}, false, 0},
        {"shift adds", {1}, 1, 1, kPointerShift, 1, {1, 5}, true, 0},
        {"one selected may drag", {}, 3, 0, 0, 1, {3}, true, 1},
    };
    FakeContent content(Numbered(20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingCore core;
        Bind(core, content);
        for (int16_t entry : c.before)
            core.AddToSelection(entry);
        const ShortPoint at = CellCentre(c.column, c.row);
        EXPECT_EQ(core.OnButtonDown(Mouse(at.x, at.y, WM_LBUTTONDOWN, c.flags)), c.answer);
        EXPECT_EQ(Selection(core), c.after);
        EXPECT_EQ(core.IsButtonDown() != 0, c.down);
        EXPECT_EQ(core.dragStarts, c.dragStarts);
        if (c.down) {
            // This product is an entry number only because the view is not scrolled and the
            // entries are in name order, so that position and entry agree.
            EXPECT_EQ(core.GetFocusEntry(), c.row * 4 + c.column);
            EXPECT_EQ(core.pointers, (std::vector<int>{1}));
        }
        // A release on the spot must not change the selection, even when several entries were kept
        // by a press on one of them.
        core.OnButtonUp(Mouse(at.x, at.y, WM_LBUTTONUP, c.flags));
        EXPECT_FALSE(core.IsButtonDown());
        EXPECT_EQ(Selection(core), c.after);
    }

    // An OLE drag of a single entry ends the press with a release.
    RecordingCore core;
    Bind(core, content);
    // The drag reports that it took the whole gesture, so the press answers 0 and no later release
    // is expected.
    core.oleDrag = 1;
    const ShortPoint at = CellCentre(0, 0);
    EXPECT_EQ(core.OnButtonDown(Mouse(at.x, at.y, WM_LBUTTONDOWN)), 0);
    EXPECT_FALSE(core.IsButtonDown());
    // A release without a press does nothing.
    core.OnButtonUp(Mouse(4, 4, WM_LBUTTONUP));
    EXPECT_EQ(Selection(core), (std::vector<int16_t>{0}));
}

TEST_F(ThumbnailListTest, RubberBandsSelectInvertAndScrollDownwards)
{
    FakeContent content(Numbered(20));
    // Band from (4, 4) to (300, 300): rows 0 and 1, columns 0 to 2.
    //   +-----------------------+
    //   | [0]   [1]   [2]   3   |
    //   | [4]   [5]   [6]   7   |
    //   +-----------------------+
    {
        RecordingCore core;
        Bind(core, content);
        core.AddToSelection(19);
        // The point (4, 4) lies left of x 8 and above y 20, so it meets no cell and the press
        // starts a band.
        EXPECT_EQ(core.OnButtonDown(Mouse(4, 4, WM_LBUTTONDOWN)), 1);
        EXPECT_TRUE(core.IsBandActive());
        core.OnPointerMove(Mouse(300, 300, WM_MOUSEMOVE));
        core.OnButtonUp(Mouse(300, 300, WM_LBUTTONUP));
        EXPECT_FALSE(core.IsBandActive());
        // The band ends at y 300, just above row 2 at 304, and at x 300, inside column 2 that
        // begins at 268. Entry 19 is gone because a band without Shift replaces the selection.
        EXPECT_EQ(Selection(core), (std::vector<int16_t>{0, 1, 2, 4, 5, 6}));
        EXPECT_EQ(core.GetFocusEntry(), 6);
        EXPECT_EQ(core.invalidates, 0);
    }
    // Shift band over row 0, columns 0 to 2 with 0 and 5 selected: each
    // entry's membership turns over, 5 outside the band stays.
    //   [0]->0   1->[1]   2->[2]     3
    {
        RecordingCore core;
        Bind(core, content);
        core.AddToSelection(0);
        core.AddToSelection(5);
        core.OnButtonDown(Mouse(4, 4, WM_LBUTTONDOWN, kPointerShift));
        core.OnPointerMove(Mouse(300, 100, WM_MOUSEMOVE, kPointerShift));
        core.OnButtonUp(Mouse(300, 100, WM_LBUTTONUP, kPointerShift));
        // Entry 0 is removed, which leaves 5 in front, and then 1 and 2 are appended. The expected
        // order follows from this and isn't sorted.
        EXPECT_EQ(Selection(core), (std::vector<int16_t>{5, 1, 2}));
    }
    // A band dragged below the view scrolls one row per move while rows
    // remain, and takes the rows that scrolled out of view.
    //   row 0  [0] [1]  2  3   <- anchor, scrolled out above
    //   row 1  [4] [5]  6  7
    //   row 2  [8] [9] 10 11   view after two moves: rows 2..4
    //   row 3 [12][13] 14 15
    //   row 4 [16][17] 18 19   <- pointer below the view
    {
        RecordingCore core;
        Bind(core, content);
        core.OnButtonDown(Mouse(4, 4, WM_LBUTTONDOWN));
        // Five rows with three visible allow a first row of at most 5 - 3 = 2. The third move
        // therefore scrolls no further, which is why only two invalidations and two updates are
        // counted.
        const int moves[] = {1, 2, 2};
        for (int expected : moves) {
            core.OnPointerMove(Mouse(140, 470, WM_MOUSEMOVE));
            EXPECT_EQ(core.GetFirstVisibleRow(), expected);
        }
        EXPECT_EQ(core.invalidates, 2);
        EXPECT_EQ(core.updates, 2);
        // The anchor stays with the contents, so each scrolled row moves it up by 142: 4 - 284 =
        // -280. If it stayed at the view's edge, the rows that scrolled out would be lost from the
        // band.
        EXPECT_EQ(core.GetBandRect().top, 4 - 2 * 142);
        core.OnButtonUp(Mouse(140, 470, WM_LBUTTONUP));
        EXPECT_EQ(Selection(core), (std::vector<int16_t>{0, 1, 4, 5, 8, 9, 12, 13, 16, 17}));
    }
    // A band over no cell empties the selection, unless Shift is held.
    {
        RecordingCore core;
        Bind(core, content);
        core.AddToSelection(3);
        // From x 133 to 136 the band stays inside the gap between the first two columns, 130 to
        // 138, so it meets no cell at any height.
        core.OnButtonDown(Mouse(133, 4, WM_LBUTTONDOWN, kPointerShift));
        core.OnButtonUp(Mouse(136, 400, WM_LBUTTONUP, kPointerShift));
        EXPECT_EQ(Selection(core), (std::vector<int16_t>{3}));
        core.OnButtonDown(Mouse(133, 4, WM_LBUTTONDOWN));
        core.OnButtonUp(Mouse(136, 400, WM_LBUTTONUP));
        EXPECT_EQ(core.GetSelectedCount(), 0);
    }
}

TEST_F(ThumbnailListTest, CellsAreDrawnOnePerIdleCallAndTheBandLeavesNoTrace)
{
    vl::platform::test::UiDriver ui;
    HWND window = vl::test::MakeOwnerWindow("Grid", 0, 0, 700, 560);
    ASSERT_NE(window, nullptr);
    // The window's own first painting must be over before the core draws into it; a late paint
    // could cover the pixels checked below.
    ui.PumpUntilIdle();
    FakeContent content(Numbered(20));
    RecordingCore core;
    // The core draws straight into this window, so the handle is set before Bind prepares the
    // drawing.
    core.DrawingRecord().window = window;
    Bind(core, content);
    core.AddToSelection(5);

    // A paint only marks the cells meeting it (with their labels).
    core.RedrawRect(nullptr);
    EXPECT_TRUE(content.drawn.empty());
    for (int entry = 0; entry < 20; ++entry)
        EXPECT_EQ(core.IsCellDirty(entry), entry < 12 ? 1 : 0) << entry;
    // Each idle call draws exactly one, in display order.
    for (int i = 1; i <= 12; ++i) {
        core.OnIdle(0);
        EXPECT_EQ(content.drawn.size(), static_cast<size_t>(i));
    }
    EXPECT_EQ(content.drawn, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    // The twelfth call draws the last cell but leaves the flag set. Only the call after it,
    // finding no marked cell, clears the flag, so a caller must allow for one idle call that draws
    // nothing.
    EXPECT_TRUE(core.HasDirtyCells());
    core.OnIdle(0);
    EXPECT_FALSE(core.HasDirtyCells());
    EXPECT_EQ(content.drawn.size(), 12u);

    // Cell 0 at (8, 20)-(130, 142): raised frame, the face colour three
    // pixels out, the picture's box (96 x 48 centred) in a sunken frame.
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
    // Light on the left and top and dark on the right and bottom make the frame look raised. The
    // right and bottom edges are exclusive, so the last pixels are 129 and 141.
    EXPECT_EQ(vl::test::WindowPixel(window, 8, 20), light);
    EXPECT_EQ(vl::test::WindowPixel(window, 60, 20), light);
    EXPECT_EQ(vl::test::WindowPixel(window, 129, 60), dark);
    EXPECT_EQ(vl::test::WindowPixel(window, 60, 141), dark);
    EXPECT_EQ(vl::test::WindowPixel(window, 60, 17), GetSysColor(COLOR_BTNFACE));
    // The rectangle is relative to the cell. In the window the picture lies at (21, 57)-(117,
    // 105), so the two checks below look one pixel left of it and at the first pixel to its right.
    EXPECT_EQ(B(core.GetImageRect(0)), (Box{13, 37, 109, 85}));
    EXPECT_EQ(vl::test::WindowPixel(window, 8 + 13 - 1, 20 + 60), dark);
    EXPECT_EQ(vl::test::WindowPixel(window, 8 + 109, 20 + 60), light);
    // Cell 5 is selected: its outer frame in the highlight colour.
    EXPECT_EQ(vl::test::WindowPixel(window, 138 - 3, 200), RGB(255, 0, 0));
    // Labels: the number inside the cell's foot, the name below it.
    ASSERT_GE(core.labels.size(), 2u);
    EXPECT_EQ(core.labels[0].text, "1");
    // Both labels keep three pixels from the cell's sides, 8 + 3 and 130 - 3. The name's box ends
    // at 160, clear of the next row, which begins at 162.
    EXPECT_EQ(B(core.labels[0].rect), (Box{11, 128, 127, 140}));
    EXPECT_EQ(core.labels[1].text, "e00.tif");
    EXPECT_EQ(B(core.labels[1].rect), (Box{11, 145, 127, 160}));

    // Idle drawing does not run inside itself.
    content.onDraw = [&](int) { core.OnIdle(0); };
    core.RedrawRect(nullptr);
    core.OnIdle(0);
    EXPECT_EQ(content.drawn.size(), 13u);
    // The hook must go before the later paints, which would otherwise make idle calls from inside
    // a direct draw.
    content.onDraw = nullptr;

    // Without the dirty array a paint draws at once.
    core.DropDirty();
    content.drawn.clear();
    const ShortRect firstRow(0, 0, 640, 100);
    core.RedrawRect(&firstRow);
    EXPECT_EQ(content.drawn, (std::vector<int>{0, 1, 2, 3}));

    // The band is inverted: drawn twice it leaves the window as it was.
    const RECT area{0, 0, 320, 320};
    // Taken while every visible cell is drawn and only entry 5 is selected. The final comparison
    // holds only if the same state is restored first.
    const std::vector<COLORREF> before = vl::test::WindowPixels(window, area);
    core.OnButtonDown(Mouse(4, 4, WM_LBUTTONDOWN));
    core.OnPointerMove(Mouse(300, 300, WM_MOUSEMOVE));
    EXPECT_NE(vl::test::WindowPixels(window, area), before);
    // The pixels are stored row by row, 320 to a row, so this index is the point (150, 4) on the
    // band's top edge.
    EXPECT_NE(vl::test::WindowPixel(window, 150, 4), before[4 * 320 + 150]);
    core.OnPointerMove(Mouse(250, 200, WM_MOUSEMOVE));
    core.OnButtonUp(Mouse(250, 200, WM_LBUTTONUP));
    // The band has selected entries 0, 1, 4 and 5, whose frames are now highlighted. The first
    // selection is put back so that any remaining difference could come only from the band's
    // outline.
    core.ClearSelection();
    core.AddToSelection(5);
    EXPECT_EQ(vl::test::WindowPixels(window, area), before);
    DestroyWindow(window);
}

TEST_F(ThumbnailListTest, OpeningRefusesMultiPageEntriesAndStopsWhereTheLoopMust)
{
    std::vector<FakeEntry> list = Numbered(4);
    list[1].pages = 2;
    list[3].pages = 2;
    FakeContent content(list);
    RecordingCore core;
    Bind(core, content);
    for (int16_t entry : {0, 1, 3})
        core.AddToSelection(entry);
    // One answer for each message box: the refusal names each of the two entries with several
    // pages in a box of its own.
    app_->answers = {IDOK, IDOK};
    EXPECT_EQ(core.OpenSelectedEntries(0), 0);
    // Entry 0 could be opened, but the check covers the whole selection before the first open, so
    // one refused entry keeps all of them closed.
    EXPECT_TRUE(content.opened.empty());
    ASSERT_EQ(app_->boxes.size(), 2u);
    EXPECT_NE(app_->boxes[0].text.find("e01.tif"), std::string::npos);
    EXPECT_NE(app_->boxes[1].text.find("e03.tif"), std::string::npos);

    // The entries open in selection order, 2, 0, 3, so the length of opened shows where the loop
    // ended. A failed entry is still listed, as in {2, 0}.
    struct Case {
        const char* what;
        int resolutionSetting;
        uint16_t flags;
        std::function<int(int)> open;
        std::vector<int> opened;
        int openFlag;
    } cases[] = {
        {"all opened", 0, 0, nullptr, {2, 0, 3}, 1},
        {"resolution setting, Ctrl", 1, kPointerControl, nullptr, {2, 0, 3}, 0},
        {"a failed open stops", 0, 0, [](int entry) { return entry == 0 ? 0 : 1; }, {2, 0}, 1},
        {"a rebuilt list stops", 0, 0, nullptr, {2}, 1},
        // Cancel pressed in the progress window while the first one opens.
        {"cancel stops", 0, 0,
         [](int) {
             HWND progress = GetProgressWindow();
             EXPECT_NE(progress, nullptr);
             // The message is posted and not sent, so this open finishes first and the press is
             // handled when the loop next processes messages. The hook returns 1, which leaves the
             // cancel as the only reason to stop.
             PostMessage(progress, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(progress, IDCANCEL)));
             return 1;
         },
         {2},
         1},
    };
    FakeContent plain(Numbered(4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingCore opener;
        Bind(opener, plain);
        for (int16_t entry : {2, 0, 3})
            opener.AddToSelection(entry);
        // Static storage lets the lambda below read the value without a capture. The initialiser
        // runs only once, so the value is assigned anew for each case.
        static int setting = 0;
        setting = c.resolutionSetting;
        ThumbnailListCalls calls;
        calls.imageResolutionSetting = [] { return setting; };
        SetThumbnailListCalls(&calls);
        plain.opened.clear();
        plain.openFlags.clear();
        plain.onOpen = c.open;
        // This hook needs the content, which is declared after the table and so can't be captured
        // there. The case is recognised by its text; if the text changes, this comparison has to
        // change with it.
        if (std::string(c.what) == "a rebuilt list stops")
            plain.onOpen = [&plain](int) {
                plain.BumpGeneration();
                return 1;
            };
        // Neither 7 is an expected result, so the checks below show that opening has written both
        // the mode and the resolution.
        SetPendingOpenResolution(7, 7);
        // The point (1, 1) lies on no cell: a double click opens what is selected, wherever it
        // falls. Its flags carry the Ctrl key to the choice of resolution.
        opener.OnDoubleClick(Mouse(1, 1, WM_LBUTTONDBLCLK, c.flags));
        EXPECT_EQ(plain.opened, c.opened);
        EXPECT_EQ(plain.openFlags, std::vector<int>(c.opened.size(), c.openFlag));
        EXPECT_EQ(opener.GetOpenFlag(), c.openFlag);
        int32_t mode = -1;
        int16_t dpi = 0;
        GetPendingOpenResolution(&mode, &dpi);
        EXPECT_EQ(mode, c.openFlag == 0 ? 1 : 0);
        EXPECT_EQ(dpi, 72);
    }
}

TEST_F(ThumbnailListTest, AnOutsideChangeFoundWhenIdleRebuildsTheArrays)
{
    FakeContent content(Numbered(6));
    RecordingCore core;
    Bind(core, content);
    core.AddToSelection(4);
    core.OnIdle(0);
    EXPECT_EQ(core.GetSelectedCount(), 1);
    EXPECT_EQ(core.invalidates, 0);
    // Two entries went away outside: the next idle call finds it.
    content.entries.resize(4);
    content.outsideChange = 1;
    core.OnIdle(0);
    EXPECT_EQ(core.GetSelectedCount(), 0);
    EXPECT_EQ(core.invalidates, 1);
    EXPECT_EQ(core.GetEntryAtPosition(3), 3);
    EXPECT_EQ(core.GetEntryAtPosition(4), -1);
    // While cells wait to be drawn the idle calls draw instead of checking.
    const int checks = content.outsideChecks;
    core.RedrawRect(nullptr);
    core.OnIdle(0);
    EXPECT_EQ(content.outsideChecks, checks);
}

TEST_F(ThumbnailListTest, MailTakesTheSelectedEntriesInSelectionOrder)
{
    FakeContent content(Numbered(5));
    RecordingCore core;
    Bind(core, content);
    // With nothing selected the mail call must not reach SendEntriesByMail at all.
    core.MailSelectedEntries();
    EXPECT_TRUE(core.mailed.empty());
    for (int16_t entry : {3, 0, 4})
        core.AddToSelection(entry);
    core.MailSelectedEntries();
    EXPECT_EQ(core.mailed,
              (std::vector<MediaFile*>{content.objects[3], content.objects[0], content.objects[4]}));
}

TEST_F(ThumbnailListTest, InformationGoesToTheEntryOrTheContent)
{
    FakeContent content(Numbered(3));
    RecordingCore core;
    Bind(core, content);
    core.ShowInfo();
    core.AddToSelection(2);
    core.ShowInfo();
    core.AddToSelection(1);
    core.ShowInfo(); // two selected: nothing
    // Three calls leave two records: the content when nothing is selected, then entry 2.
    EXPECT_EQ(content.infoShown, (std::vector<int>{-1, 2}));
}

// ---- Printing the sheet ----------------------------------------------------------

TEST_F(ThumbnailListTest, TheSheetPrintsPageAfterPageOnAGridLaidOutForThePaper)
{
    // Large cells of 122 points with 8-point column gaps and 20-point row
    // gaps: 400 x 620 points hold 3 columns x 4 rows.
    struct Case {
        int entries;
        int pages;
    } cases[] = {{10, 1}, {12, 1}, {13, 2}, {25, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries");
        FakeContent content(Numbered(c.entries));
        RecordingCore core;
        Bind(core, content);
        catalog_print_test::FakePrinter printer;
        printer.pageWidth = 400;
        printer.pageHeight = 620;
        core.PrintContactSheet();
        EXPECT_EQ(printer.kind, 6);
        EXPECT_EQ(printer.destination, 0);
        EXPECT_EQ(printer.pages, c.pages);
        EXPECT_EQ(printer.ended, 0);
        // Every entry once: a grey box for its cell, its thumbnail, its
        // number and name.
        ASSERT_EQ(printer.boxes.size(), static_cast<size_t>(c.entries));
        EXPECT_EQ(printer.thumbnails.size(), 0u); // the fake entries have no thumbnail
        // Each entry gives two labels, the number first and then the name, so labels 0 and 1
        // belong to the first entry.
        EXPECT_EQ(printer.labels.size(), static_cast<size_t>(2 * c.entries));
        EXPECT_EQ(printer.labels[0], "1");
        EXPECT_EQ(printer.labels[1], "e00.tif");
        // The first cell of the second page sits at the top of its page.
        if (c.pages > 1) {
            // Index 12 is the thirteenth cell, the first one after a full page of 12.
            EXPECT_EQ(printer.boxes[12].top, printer.boxes[0].top);
            EXPECT_EQ(printer.boxes[12].left, printer.boxes[0].left);
        }
        EXPECT_EQ(printer.boxes[1].left - printer.boxes[0].left, 130);
        // The window keeps its own layout.
        EXPECT_EQ(core.GetColumnCount(), 4);
        EXPECT_EQ(core.GetVisibleRowCount(), 3);
    }
}

TEST_F(ThumbnailListTest, OnPaperThePageNotTheWindowDecidesTheColumns)
{
    FakeContent content(Numbered(20));
    RecordingCore core;
    Bind(core, content, 150, 800); // one column on screen
    ASSERT_EQ(core.GetColumnCount(), 1);
    catalog_print_test::FakePrinter printer;
    // Letter turned at 300 dpi: 792 x 612 points, 6 columns of 130.
    printer.dpi = 300;
    // At 300 dpi, 3300 pixels are 11 inches or 792 points. Six columns take 8 + 6 * 130 = 788, and
    // a seventh would need 918. Four rows fit in 612 points, so the 20 entries stay on one page.
    printer.pageWidth = 3300;
    printer.pageHeight = 2550;
    core.PrintContactSheet();
    // Collects each left edge once. Cells of the same column share it on every row, so the number
    // of different values is the number of columns.
    std::vector<LONG> lefts;
    for (const RECT& box : printer.boxes)
        if (std::find(lefts.begin(), lefts.end(), box.left) == lefts.end())
            lefts.push_back(box.left);
    EXPECT_EQ(lefts.size(), 6u);
    EXPECT_EQ(printer.pages, 1);
    EXPECT_EQ(core.GetColumnCount(), 1);
}

TEST_F(ThumbnailListTest, AfterTheSheetPrintTheWholeWindowIsDrawnAgain)
{
    // Closing the print dialogs exposes the window while the paper's layout
    // is in place; once the window's layout is back it is drawn whole, also
    // after a cancelled print. A refused layout leaves the window alone.
    struct Case {
        int cancelAt;
        int answerPrepare;
        bool redrawn;
    } cases[] = {{-1, 1, true}, {3, 1, true}, {-1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cancel " << c.cancelAt << " prepare " << c.answerPrepare);
        FakeContent content(Numbered(30));
        RecordingCore core;
        Bind(core, content);
        catalog_print_test::FakePrinter printer;
        printer.pageWidth = 400;
        printer.pageHeight = 620;
        printer.cancelAtUpdate = c.cancelAt;
        printer.answerPrepare = c.answerPrepare;
        // Counted from here, so that only requests made by the printing itself decide the result.
        const int before = core.invalidates;
        core.PrintContactSheet();
        EXPECT_EQ(core.invalidates > before, c.redrawn);
        EXPECT_EQ(core.GetColumnCount(), 4);
    }
}

TEST_F(ThumbnailListTest, CancelEndsTheSheetAtTheNextEntryButEndsItsDocument)
{
    FakeContent content(Numbered(30));
    RecordingCore core;
    Bind(core, content);
    catalog_print_test::FakePrinter printer;
    printer.pageWidth = 400;
    printer.pageHeight = 620;
    printer.cancelAtUpdate = 5;
    core.PrintContactSheet();
    // The progress is updated once for each entry, so a cancel at the fifth update leaves five
    // cells, all on the first page. The document is still ended with 0, as after a complete print.
    EXPECT_EQ(printer.boxes.size(), 5u);
    EXPECT_EQ(printer.pages, 1);
    EXPECT_EQ(printer.ended, 0);
    // A refused layout prints nothing.
    catalog_print_test::FakePrinter refusing;
    // The second fake takes over the printing although the first one still exists, so its own
    // counters show the refused attempt.
    refusing.answerPrepare = 0;
    core.PrintContactSheet();
    EXPECT_EQ(refusing.prepares, 1);
    EXPECT_TRUE(refusing.boxes.empty());
    // The value stays at -1 because no document was started, unlike the cancelled print above,
    // which had one to end.
    EXPECT_EQ(refusing.ended, -1);
}

} // namespace thumbnail_list_test
