// Dragging a contact-sheet selection to another window: what the drag
// records while the pointer is outside the view, and what the release hands
// over to another catalog or to a page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/SlideShowOptions.h"
#include "catalog/ThumbnailGrid.h"
#include "platform/framework/WinApp.h"
#include "catalog/tests/ContactSheetTestSupport.h"
#include "model/DragRecord.h"

namespace contactsheet_test {
namespace {

// Entries whose name says their kind ("movie", "journal", "palette"); copies
// to another content are noted and answered as the test says.
class KindedContent : public FolderContent {
public:
    // The words are looked for in the whole path, not just the file name, so a test folder named
    // with one of them would change the kind of its entries. A name with none of them is an image.
    int32_t GetItemKind(int index) override
    {
        // The path stays in a local while its text is read, and a null text becomes an empty
        // string because std::string cannot be built from null.
        const DynString path = GetItemPath(index);
        const std::string text = path.Text() != nullptr ? path.Text() : "";
        if (text.find("movie") != std::string::npos)
            return kEntryKindMovie;
        if (text.find("journal") != std::string::npos)
            return kEntryKindJournal;
        if (text.find("palette") != std::string::npos)
            return kEntryKindPalette;
        return kEntryKindImage;
    }
    // The attempt is noted before it is answered, so a refused copy is in the list too. With
    // refuseAfter at 1, the first call makes the size 1 and returns 1; the second makes it 2 and
    // returns 0.
    int CopyItemToContent(int index, ContactSheetContent* target) override
    {
        copies.push_back({index, target});
        return static_cast<int>(copies.size()) <= refuseAfter ? 1 : 0;
    }
    std::vector<std::pair<int, ContactSheetContent*>> copies;
    // Far above the three entries a test selects at most, so nothing is refused unless a test
    // lowers it.
    int refuseAfter = 1000;
};

class HandOverGrid : public ThumbnailGrid {
public:
    // The point is ignored: the test decides whether the pointer is outside, and the coordinates
    // given to TrackDragOut need not match any window layout.
    int IsPointInView(ShortPoint) override { return inView; }
    int inView = 0;
};

class SelectionHandOverTest : public ContactSheetTest {
protected:
    // Opens content on the test folder and attaches the grid to it. The files must exist before
    // the folder is opened, as the entries come from what it holds then. Only names with .bmp get
    // real pixels.
    void Fill(KindedContent& content, HandOverGrid& grid, const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            if (name.find(".bmp") != std::string::npos)
                WritePicture(name, 8, 6, [](int x, int y, int c) { return static_cast<uint8_t>(x * 20 + y * 7 + c); });
            else
                Touch(name);
        }
        ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
        grid.SetContent(&content);
        grid.PrepareForDrawing();
    }
    void TearDown() override
    {
        // The callbacks capture locals of the test body by reference. Those are gone by now, so
        // the callback is dropped before the base class tears down.
        app_->onFindTarget = nullptr;
        ContactSheetTest::TearDown();
    }
};

TEST_F(SelectionHandOverTest, TheDragRecordsTheFirstKindAndAsksForATargetOnlyOutsideTheView)
{
    struct Case {
        const char* what;
        std::vector<int> selected; // entries of a.bmp, b-movie.avi, c-journal.jnl, d-palette.pal
        int inView;
        int targetAnswer;
        int asked;
        // The kind of the first selected entry stands for the whole selection: entries 0 and 1
        // together, a picture and a movie, are expected to give the picture's kind.
        int16_t firstKind;
        // Compared with imageFlag: 1 for a lone picture or journal, 0 for a movie, a palette or
        // more than one entry.
        int16_t single;
        int pending;
    };
    const Case cases[] = {
        {"one picture over a target", {0}, 0, 1, 1, kEntryKindImage, 1, 1},
        {"two pictures", {0, 1}, 0, 1, 1, kEntryKindImage, 0, 1},
        {"a movie over a catalog", {1}, 0, 1, 1, kEntryKindMovie, 0, 1},
        {"a journal counts as a picture", {2}, 0, 1, 1, kEntryKindImage, 1, 1},
        {"no target under the point", {0}, 0, 0, 1, kEntryKindImage, 1, 0},
        {"a palette is never handed over", {3}, 0, 1, 0, kEntryKindPalette, 0, 0},
        {"back over its own view", {0}, 1, 1, 0, 0, 0, 0},
    };
    // Declared before the grid, so it is destroyed after the grid that was given its address.
    KindedContent content;
    HandOverGrid grid;
    Fill(content, grid, {"a.bmp", "b-movie.avi", "c-journal.jnl", "d-palette.pal"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One grid serves all rows; without this, entries of the row before would still count in
        // firstKind and leftCount.
        grid.ClearSelection();
        for (int entry : c.selected)
            grid.AddToSelection(static_cast<int16_t>(entry));
        grid.inView = c.inView;
        int asked = 0;
        POINT where{};
        // Set anew for each row, because it refers to that row's asked, where and c.
        app_->onFindTarget = [&](POINT screen, DragRecord*) {
            ++asked;
            where = screen;
            return c.targetAnswer;
        };
        grid.TrackDragOut(ShortPoint(700, 300));
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(grid.IsDeliveryPending(), c.pending);
        // With the pointer inside the view only the call count and the pending state are checked;
        // firstKind and single of that row are not compared.
        if (c.inView)
            continue;
        // The point is written only by the callback, so it means nothing when no target was asked
        // for.
        if (asked) {
            EXPECT_EQ(where.x, 700);
        }
        EXPECT_EQ(grid.GetHandOver().firstKind, c.firstKind);
        EXPECT_EQ(grid.GetHandOver().imageFlag, c.single);
        EXPECT_EQ(grid.GetHandOver().handedCount, 0);
        // Nothing has been delivered yet, so the whole selection is still left, even for the
        // palette that gets no target.
        EXPECT_EQ(grid.GetHandOver().leftCount, static_cast<int16_t>(c.selected.size()));
    }
}

// Finds the target grid as the application would: a catalog view under the
// point.
void AcceptCatalog(DragRecord* drag, ThumbnailGrid* target)
{
    drag->target = target;
    drag->dropKind = kDropOnContactSheet;
}

TEST_F(SelectionHandOverTest, AnotherCatalogGetsCopiesOfTheSelectionInOrderUntilItRefuses)
{
    KindedContent content, otherContent;
    HandOverGrid grid, other;
    Fill(content, grid, {"a.bmp", "b-movie.avi", "c.bmp"});
    other.SetContent(&otherContent);
    // Selected from last to first, so that selection order and folder order differ and the checks
    // below can tell which one is followed.
    grid.AddToSelection(2);
    grid.AddToSelection(1);
    grid.AddToSelection(0);
    app_->onFindTarget = [&](POINT, DragRecord* drag) {
        AcceptCatalog(drag, &other);
        return 1;
    };
    ASSERT_EQ(grid.TrackDragOut(ShortPoint(900, 10)), 1);
    grid.DeliverSelection();
    ASSERT_EQ(content.copies.size(), 3u);
    // The cast gives the expected pair the same type as the recorded ones, which hold base class
    // pointers.
    EXPECT_EQ(content.copies[0], std::make_pair(2, static_cast<ContactSheetContent*>(&otherContent)));
    EXPECT_EQ(content.copies[1].first, 1) << "a movie goes over as it is";
    EXPECT_EQ(content.copies[2].first, 0);
    EXPECT_EQ(grid.GetHandOver().handedCount, 3);
    EXPECT_TRUE(app_->drops.empty()) << "a catalog's copies need no picture";

    // A refusal stops the hand-over; what went over stays.
    content.copies.clear();
    content.refuseAfter = 1;
    // Delivers again without a new drag: the target found by the last TrackDragOut is still in
    // use.
    grid.DeliverSelection();
    EXPECT_EQ(content.copies.size(), 2u);
    // The refused attempt is counted as well: entry 2 is accepted, entry 1 refused, entry 0 not
    // tried. The count starts afresh with each delivery, or it would be 5 here.
    EXPECT_EQ(grid.GetHandOver().handedCount, 2);

    // Dropped on its own view: nothing is handed over.
    content.copies.clear();
    content.refuseAfter = 1000;
    app_->onFindTarget = [&](POINT, DragRecord* drag) {
        AcceptCatalog(drag, &grid);
        return 1;
    };
    grid.TrackDragOut(ShortPoint(900, 10));
    grid.DeliverSelection();
    // Refused attempts are noted too, so an empty list means that no copy was even tried.
    EXPECT_TRUE(content.copies.empty());
}

TEST_F(SelectionHandOverTest, APageGetsEachPictureLoadedAndAFailedLoadStops)
{
    KindedContent content;
    content.realEntries = true;
    HandOverGrid grid;
    Fill(content, grid, {"a.bmp", "b.bmp", "c.bmp"});
    grid.AddToSelection(0);
    grid.AddToSelection(1);
    std::vector<int> widths;
    app_->onFindTarget = [&](POINT, DragRecord* drag) {
        drag->dropKind = kDropOnPhotoPage;
        // The fixture only lends a non-null address; no page exists in this test.
        drag->target = this;
        return 1;
    };
    ASSERT_EQ(grid.TrackDragOut(ShortPoint(5, 5)), 1);
    grid.DeliverSelection();
    ASSERT_EQ(app_->drops.size(), 2u);
    // The records are looked at after the delivery, when the picture is already released, so the
    // pointers are only compared with null and must not be followed.
    for (const DragRecord& drop : app_->drops) {
        EXPECT_NE(drop.sourceImage, nullptr);
        EXPECT_NE(drop.loadedDocument, nullptr);
    }
    EXPECT_EQ(app_->drops[0].handedCount, 1);
    // During a drop handedCount already includes the picture being dropped, while leftCount still
    // does: 1 and 2 for the first of two. leftCount reaches 0 only after the last drop.
    EXPECT_EQ(app_->drops[0].leftCount, 2);
    EXPECT_EQ(grid.GetHandOver().leftCount, 0);
    EXPECT_EQ(grid.GetHandOver().sourceImage, nullptr) << "the loaded picture is released";

    // The second picture has gone: one message, and the hand-over stops.
    app_->drops.clear();
    fs::remove(folder_ + "b.bmp");
    // The answer has to be ready beforehand, because the message comes up inside DeliverSelection.
    Answer({IDOK});
    grid.DeliverSelection();
    EXPECT_EQ(app_->drops.size(), 1u);
    EXPECT_EQ(TakeBoxes().size(), 1u) << "the load reports the missing picture once";
}

} // namespace
} // namespace contactsheet_test

namespace contactsheet_test {
namespace {

// A picture that is there but no longer reads (another program wrote text
// over it after the sheet listed it) stops the hand-over to a page or a
// slide show after the picture before it, with one message for it.
TEST_F(SelectionHandOverTest, APictureThatDoesNotReadStopsTheHandOverWithOneMessage)
{
    for (const int16_t kind : {kDropOnPhotoPage, kDropOnSlideShow}) {
        SCOPED_TRACE(kind);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        KindedContent content;
        content.realEntries = true;
        HandOverGrid grid;
        Fill(content, grid, {"a.bmp", "b.bmp", "c.bmp"});
        // Overwritten only after Fill has listed it, so the entry and the file both exist and the
        // failure comes from reading the contents.
        Touch("b.bmp", "A line of text, not a picture.");
        for (int16_t i = 0; i < 3; ++i)
            grid.AddToSelection(i);
        app_->onFindTarget = [&](POINT, DragRecord* drag) {
            drag->dropKind = kind;
            // No target object is needed here: the drop kind and the answer 1 are enough for the
            // delivery to go ahead.
            drag->target = nullptr;
            return 1;
        };
        app_->drops.clear();
        ASSERT_EQ(grid.TrackDragOut(ShortPoint(5, 5)), 1);
        Answer({IDOK});
        grid.DeliverSelection();
        // Only a.bmp arrives; c.bmp reads well but comes after the failure.
        EXPECT_EQ(app_->drops.size(), 1u);
        EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringPictureNotLoaded});
        EXPECT_EQ(GetProgressWindow(), nullptr);
    }
}

TEST_F(SelectionHandOverTest, ASlideShowGetsEachPictureFittedInto512By384At72DpiInSelectionOrder)
{
    KindedContent content;
    content.realEntries = true;
    HandOverGrid grid;
    Fill(content, grid, {"a.bmp", "b.bmp"});
    // Both files are rewritten after the sheet listed them as 8 x 6, and the sizes expected below
    // are those of the new contents.
    WritePicture("a.bmp", 64, 48, [](int x, int, int) { return static_cast<uint8_t>(x * 3); });
    WritePicture("b.bmp", 30, 60, [](int, int y, int) { return static_cast<uint8_t>(y * 4); });
    grid.AddToSelection(1);
    grid.AddToSelection(0);
    app_->onFindTarget = [&](POINT, DragRecord* drag) {
        EXPECT_EQ(drag->catalogEntries, 1) << "the target knows the pictures come later";
        EXPECT_EQ(drag->sourceImage, nullptr);
        drag->dropKind = kDropOnSlideShow;
        drag->target = this;
        return 1;
    };
    struct Seen {
        int width, height, resolution, handed, left;
    };
    std::vector<Seen> seen;
    // The image is measured during the drop, as it does not outlive the delivery.
    app_->onDrop = [&](const DragRecord& drop) {
        ASSERT_NE(drop.sourceImage, nullptr);
        seen.push_back({drop.sourceImage->width, drop.sourceImage->height, drop.sourceImage->xResolution,
                        drop.handedCount, drop.leftCount});
    };
    ASSERT_EQ(grid.TrackDragOut(ShortPoint(5, 5)), 1);
    grid.DeliverSelection();
    // The callback refers to the local list, and this class's TearDown clears only onFindTarget.
    app_->onDrop = nullptr;
    ASSERT_EQ(seen.size(), 2u);
    // b (30 x 60) first: its height fills 384; then a (64 x 48) fills both.
    EXPECT_EQ(seen[0].width, 192);
    EXPECT_EQ(seen[0].height, 384);
    EXPECT_EQ(seen[1].width, 512);
    EXPECT_EQ(seen[1].height, 384);
    for (const Seen& s : seen)
        EXPECT_EQ(s.resolution, 72);
    EXPECT_EQ(seen[0].handed, 1);
    EXPECT_EQ(seen[0].left, 2);
    EXPECT_EQ(seen[1].handed, 2);
    EXPECT_TRUE(TakeBoxes().empty()) << "no build-time report unless asked for";
}

TEST_F(SelectionHandOverTest, TheBuildTimeReportFollowsTheRegistrySwitchAndOnlyForSlideShows)
{
    KindedContent content;
    content.realEntries = true;
    HandOverGrid grid;
    Fill(content, grid, {"a.bmp"});
    grid.AddToSelection(0);
    struct Case {
        const char* what;
        int16_t dropKind;
        int showTimings;
        size_t boxes;
    };
    const Case cases[] = {
        {"slide show, switch off", kDropOnSlideShow, 0, 0},
        {"slide show, switch on", kDropOnSlideShow, 1, 1},
        {"photo page, switch on", kDropOnPhotoPage, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AfxGetApp()->WriteProfileInt(kSlideShowSection, kShowTimingsEntry, c.showTimings);
        app_->onFindTarget = [&](POINT, DragRecord* drag) {
            drag->dropKind = c.dropKind;
            drag->target = this;
            return 1;
        };
        ASSERT_EQ(grid.TrackDragOut(ShortPoint(5, 5)), 1);
        app_->boxes.clear();
        // An answer is prepared only for the row that expects a box.
        if (c.boxes != 0)
            Answer({IDOK});
        grid.DeliverSelection();
        ASSERT_EQ(app_->boxes.size(), c.boxes);
        if (c.boxes != 0) {
            // rfind from position 0 can match only at the start, so this tests the prefix; the
            // measured times after it differ from run to run.
            EXPECT_EQ(app_->boxes[0].text.rfind("Slide show build time\n  Read  = ", 0), 0u) << app_->boxes[0].text;
        }
    }
    AfxGetApp()->WriteProfileInt(kSlideShowSection, kShowTimingsEntry, 0);
}

// The totals are in milliseconds and are shared among the slides: 1500 over 3 slides is 500 each,
// shown as 0.50 seconds. Zero slides give an empty text instead of a division by zero.
TEST(SlideBuildTimesText, GivesSecondsPerSlide)
{
    struct Case {
        SlideBuildTimes times;
        int slides;
        const char* text;
    };
    const Case cases[] = {
        {{1500, 300, 4500}, 3,
         "Slide show build time\n  Read  =   0.50\n  Scale =   0.10\n  Write =   1.50"},
        {{0, 0, 0}, 1, "Slide show build time\n  Read  =   0.00\n  Scale =   0.00\n  Write =   0.00"},
        {{1000, 1000, 1000}, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSlideBuildTimes(c.times, c.slides), c.text);
}

} // namespace
} // namespace contactsheet_test
