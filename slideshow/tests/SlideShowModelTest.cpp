/*
 * Drives a slide-show model through edits, undo, saving, the clipboard and the options dialog,
 * then checks the slide list, counts, files and message boxes. The fixture gives a test a model
 * with its temporary file and a new empty show, while a subclass of the model supplies the answers
 * the document would give. Slides are flat pictures told apart by their red value, so a slide
 * order reads as a list of numbers. Box answers are queued before the call that asks, and the
 * recorded boxes are taken afterwards. The dialog tests add a host and a responder that acts while
 * the dialog is open.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>


#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/PrintingCalls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ReplacingFile.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "slideshow/SlideClipboardContent.h"
#include "slideshow/SlideOptionsDialog.h"
#include "slideshow/SlideShowModel.h"
#include "slideshow/tests/SlideShowFileSupport.h"
#include "slideshow/tests/SlideTestSupport.h"

using namespace shw_test;

namespace {

// The model with the document's answers a test sets.
class ShwTestModel : public SlideShowModel {
public:
    uint64_t FreeDiskSpace() override { return freeSpace; }
    // A positive x is taken as the slide position itself, so a test can drop at position 2 without
    // knowing the grid. Zero or less goes to the model's own lookup, which for these drops leads
    // to an addition at the end.
    int SlidePositionAt(POINT point) override { return point.x > 0 ? point.x : SlideShowModel::SlidePositionAt(point); }
    int AskSavePath(std::string* path) override
    {
        *path = savePath;
        // An empty savePath plays a cancelled question: the result is 0, though *path has been
        // overwritten with the empty text.
        return savePath.empty() ? 0 : 1;
    }
    int PrepareSavePath(const char*) override { return refusePath ? 0 : 1; }
    // The document names itself after the saved show here.
    void AfterSave() override
    {
        // GetPath may give null, and a std::string must not be built from null, so a show without
        // a path is recorded as empty text.
        const char* own = GetFilePath().GetPath();
        savedAs.push_back(own != nullptr ? own : "");
    }
    // 2 to the power 40, far above the 152640 that one slide needs, so the space check stays out
    // of the way unless a test lowers this.
    uint64_t freeSpace = 1ull << 40;
    std::vector<std::string> savedAs;
    bool refusePath = false;
    std::string savePath;
};

// SetUp and TearDown mirror each other: the base fixture comes first and goes last, and the model
// lives in between. A test that needs a second show makes its own ShwTestModel and must call
// CreateTempFile on it before adding or opening slides, as SetUp does here.
class ShwModelTest : public slide_test::SlideTest {
protected:
    void SetUp() override
    {
        SlideTest::SetUp();
        model_ = std::make_unique<ShwTestModel>();
        ASSERT_EQ(model_->CreateTempFile(), 1);
        ASSERT_EQ(model_->NewShow(), 1);
    }
    void TearDown() override
    {
        // The model and then the clipboard content are destroyed before the base fixture is taken
        // down, so that neither outlives the application state and folder it works with.
        model_.reset();
        app_->clipboardContent.reset();
        SlideTest::TearDown();
    }
    // Adds a slide of a flat picture of `value` at the end (or at a
    // position); 1 when it was added.
    int Add(uint8_t value, int position = 0)
    {
        // The source is 64 x 48, the same 4:3 shape as the 512 x 384 slide, and has one value
        // throughout, so scaling it leaves the middle pixel at `value`.
        ImageDescriptorRecord* picture = MakeImage(24, kImageTypeRgb, 64, 48, value);
        SlideDrop drop;
        drop.picture = picture;
        drop.point.x = position;
        const int added = model_->AddSlideFromImage(drop);
        // The picture stays the caller's and is freed whether or not the slide was added. The
        // slide must therefore hold its own copy, which later calls of Values() prove by rendering
        // it.
        FreeImage(picture);
        return added;
    }
    // The red value of the middle of each slide, in list order (hidden
    // slides too, marked negative).
    std::vector<int> Values()
    {
        // Walks GetNext rather than NextShown so that an undone addition is seen too. The sign
        // marks it, which is why tests use values above 0: a hidden 0 would look like a shown 0.
        std::vector<int> values;
        // Room for one slide of 512 x 384 at 3 bytes a pixel, the size of a new show. A model with
        // larger slides would need a larger buffer.
        std::vector<uint8_t> bits(512 * 384 * 3);
        for (SlideItem* s = model_->GetFirstSlide(); s != nullptr; s = s->GetNext()) {
            const int ok = s->RenderInto(bits.data());
            // Row 192, column 256: (192 * 512 + 256) * 3 = 295680 is the offset of the pixel's
            // first byte. A slide that cannot be rendered gives -1000, which no byte value can
            // produce with either sign.
            const int v = ok ? bits[(192 * 512 + 256) * 3] : -1000;
            values.push_back(s->GetEditKind() == kSlideEditHidden ? -v : v);
        }
        return values;
    }
    std::unique_ptr<ShwTestModel> model_;
    // The names in the test's folder, sorted.
    std::vector<std::string> FolderNames()
    {
        std::vector<std::string> found;
        for (const auto& item : std::filesystem::directory_iterator(temp_.Path("")))
            found.push_back(item.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted to let two
        // listings be compared as vectors.
        std::sort(found.begin(), found.end());
        return found;
    }
    // The hidden names there: a save's file beside its show is one.
    std::vector<std::string> HiddenNames()
    {
        std::vector<std::string> hidden;
        for (const std::string& name : FolderNames())
            if (name[0] == '.')
                hidden.push_back(name);
        return hidden;
    }
};

} // namespace

// Undo of an addition does not unlink the slide: it stays in the list marked hidden, so that redo
// can show it again. Only the next edit removes it and frees its slot in the temporary file.
TEST_F(ShwModelTest, AddingUndoingAndRedoingSlides)
{
    ASSERT_EQ(Add(10), 1);
    ASSERT_EQ(Add(20), 1);
    ASSERT_EQ(Add(30, 1), 1) << "dropped on the first slide";
    EXPECT_EQ(Values(), (std::vector<int>{30, 10, 20}));
    EXPECT_EQ(model_->GetCount(), 3);
    EXPECT_EQ(model_->IsModified(), 1);
    // GetUsed counts the slots taken in the temporary file, one for each slide added so far.
    EXPECT_EQ(model_->GetTempFile()->GetUsed(), 3);
    SlideItem* added = model_->SlideAt(1);
    EXPECT_EQ(added->GetSeconds(), 5);
    EXPECT_EQ(added->GetAutoAdvance(), 1);
    EXPECT_EQ(added->GetTransition(), 1);

    // Undo hides the last addition, redo shows it again.
    model_->UndoRedo();
    // The count drops to 2 although the list still has three items, so the count and the length of
    // the list must not be mixed up.
    EXPECT_EQ(model_->GetCount(), 2);
    EXPECT_EQ(Values(), (std::vector<int>{-30, 10, 20}));
    EXPECT_EQ(model_->FirstShown(), model_->SlideAt(1)) << "the hidden slide takes no number";
    model_->UndoRedo();
    EXPECT_EQ(model_->GetCount(), 3);
    EXPECT_EQ(Values(), (std::vector<int>{30, 10, 20}));
    // Undone again, the next edit destroys it for good.
    model_->UndoRedo();
    // This addition first commits the pending undo, which destroys 30. The list goes from -30, 10,
    // 20 to 10, 20, 40, and the slots in use are 3 + 1 - 1 = 3.
    ASSERT_EQ(Add(40), 1);
    EXPECT_EQ(Values(), (std::vector<int>{10, 20, 40}));
    EXPECT_EQ(model_->GetCount(), 3);
    EXPECT_EQ(model_->GetTempFile()->GetUsed(), 3) << "its slot went with it";
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(ShwModelTest, RefusedAdditionsChangeNothing)
{
    ASSERT_EQ(Add(10), 1);
    struct Case {
        const char* name;
        int16_t count;     // added to the slide count before the drop
        uint64_t free;     // free disk space
        UINT message;
    };
    // One slide of 512 x 384 with its 96 x 72 thumbnail needs
    // (589824 + 20736) / 4 = 152640 bytes.
    const Case cases[] = {
        {"the 1001st slide", 999, 1ull << 40, kStringSlideLimit},
        {"too little disk space", 0, 152639, kStringSlideNoDiskSpace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Raises the count without adding slides: 1 real slide + 999 = 1000, so the next drop
        // would be number 1001. The second case adds 0 and relies on the disk space alone.
        model_->ChangeSlideCount(c.count);
        model_->freeSpace = c.free;
        // Cleared after the first addition had set it, so that a refused drop which wrongly marks
        // the show as modified is noticed.
        model_->SetModified(0);
        const int16_t count = model_->GetCount();
        Answer({IDOK});
        EXPECT_EQ(Add(50), 0);
        EXPECT_EQ(TakeBoxes(), std::vector<UINT>{c.message});
        EXPECT_EQ(model_->GetCount(), count);
        EXPECT_EQ(model_->IsModified(), 0);
        // Still 1 even where the count reads 1000, because the count was only shifted. A refused
        // drop must not leave a slot taken.
        EXPECT_EQ(model_->GetTempFile()->GetUsed(), 1);
        EXPECT_EQ(model_->GetUndoState(), 1) << "the last edit can still be undone";
        // Takes the shift back so that the next case starts from the one real slide again.
        model_->ChangeSlideCount(-c.count);
    }
    // Both limits are broken now, as freeSpace still holds 152639 from the last case. The single
    // box names the slide limit, so the number of slides is checked before the disk space.
    model_->ChangeSlideCount(999);
    Answer({IDOK});
    Add(50);
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, "A slide show can hold at most 1000 slides.");
    model_->ChangeSlideCount(-999);
    app_->boxes.clear();
    // One more than the refused 152639: space equal to the need is accepted, so the comparison
    // must refuse only what is smaller.
    model_->freeSpace = 152640;
    EXPECT_EQ(Add(50), 1) << "exactly enough space";
}

TEST_F(ShwModelTest, MovingDeletingAndOptionsUndo)
{
    for (uint8_t v : {10, 20, 30, 40})
        ASSERT_EQ(Add(v), 1);
    struct Move {
        int from, to;
        std::vector<int> after;
    };
    // Each move starts from the order the one before it left, so the rows cannot be swapped. The
    // third takes 30 from place 4 of 10, 20, 40, 30 and puts it at place 2.
    const Move moves[] = {
        {3, 1, {30, 10, 20, 40}},
        {1, 9, {10, 20, 40, 30}}, // past the end: appended
        {4, 2, {10, 30, 20, 40}},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.from * 10 + m.to);
        const std::vector<int> before = Values();
        model_->MoveSlide(m.from, m.to);
        EXPECT_EQ(Values(), m.after);
        // UndoRedo is a toggle: the first call takes the last edit back and the next one makes it
        // again. The pair leaves the move in force for the next row.
        model_->UndoRedo();
        EXPECT_EQ(Values(), before) << "undo puts it back";
        model_->UndoRedo();
        EXPECT_EQ(Values(), m.after) << "redo moves it again";
        // The ends are checked because a move relinks neighbours in both directions, and a stale
        // link at either end would not show in a forward walk that only collects values.
        EXPECT_EQ(model_->GetFirstSlide()->GetPrevious(), nullptr);
        EXPECT_EQ(model_->GetLastSlide()->GetNext(), nullptr);
    }

    // Options for all slides, then undo restores every timing, transition
    // and the loop flag.
    model_->SlideAt(2)->SetTransition(7);
    model_->SlideAt(3)->SetSeconds(9);
    model_->SlideAt(4)->SetAutoAdvance(0);
    // Flattens the show to one list: transition, seconds and advance for each shown slide, then
    // the loop flag. Four slides give 4 * 3 + 1 = 13 numbers.
    auto timings = [&] {
        std::vector<int> t;
        for (SlideItem* s = model_->FirstShown(); s != nullptr; s = s->NextShown())
            t.insert(t.end(), {s->GetTransition(), s->GetSeconds(), s->GetAutoAdvance()});
        t.push_back(model_->GetLoop());
        return t;
    };
    const std::vector<int> before = timings();
    SlideOptionsChoice choice;
    choice.seconds = 12;
    choice.autoAdvance = 1;
    choice.loop = 1;
    choice.transition = 4;
    // Slide number 0 stands for the whole show here, while a number from 1 up names one shown
    // slide.
    model_->ApplySlideOptions(0, choice);
    EXPECT_EQ(timings(), (std::vector<int>{4, 12, 1, 4, 12, 1, 4, 12, 1, 4, 12, 1, 1}));
    model_->UndoRedo();
    EXPECT_EQ(timings(), before);
    model_->UndoRedo();
    EXPECT_EQ(timings(), (std::vector<int>{4, 12, 1, 4, 12, 1, 4, 12, 1, 4, 12, 1, 1}));

    // Options for one slide leave the others alone.
    choice.autoAdvance = 0;
    choice.transition = 2;
    choice.loop = 0;
    // Only the second group of three changes, to 2, 12, 0. The last number also goes from 1 to 0,
    // because the loop flag belongs to the show and not to a slide.
    model_->ApplySlideOptions(2, choice);
    EXPECT_EQ(timings(), (std::vector<int>{4, 12, 1, 2, 12, 0, 4, 12, 1, 4, 12, 1, 0}));

    // The delete question names the slide; No keeps it.
    Answer({IDNO});
    EXPECT_EQ(model_->DeleteSlide(3), 0);
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, "Delete slide 3?");
    // The second button is the default, which in a Yes/No question is No, so that pressing Enter
    // by habit does not delete a slide.
    EXPECT_EQ(app_->boxes[0].type & MB_DEFBUTTON2, MB_DEFBUTTON2);
    EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringSlideDeleteQuestion});
    EXPECT_EQ(model_->GetCount(), 4);
    Answer({IDYES});
    // Slide 3 of 10, 30, 20, 40 is the one with value 20. It leaves the list at once and its slot
    // is freed, unlike an undone addition, which stays behind hidden.
    EXPECT_EQ(model_->DeleteSlide(3), 1);
    TakeBoxes();
    EXPECT_EQ(Values(), (std::vector<int>{10, 30, 40}));
    EXPECT_EQ(model_->GetCount(), 3);
    EXPECT_EQ(model_->GetTempFile()->GetUsed(), 3);
}

// The list is -20, 10 when slide 1 is deleted. The number must resolve to 10, the first shown
// slide, and the deletion also clears away the hidden 20, so both slots are free at the end.
TEST_F(ShwModelTest, DeletingAfterAnUndoneAdditionFindsAShownSlide)
{
    ASSERT_EQ(Add(10), 1);
    ASSERT_EQ(Add(20, 1), 1);
    model_->UndoRedo(); // slide 1 is now a hidden addition
    Answer({IDYES});
    EXPECT_EQ(model_->DeleteSlide(1), 1);
    TakeBoxes();
    EXPECT_EQ(model_->GetCount(), 0);
    EXPECT_EQ(model_->GetFirstSlide(), nullptr);
    EXPECT_EQ(model_->GetTempFile()->GetUsed(), 0);
}

TEST_F(ShwModelTest, AnUndoneAdditionTakesNoNumberInTheShow)
{
    // The grid, the options, copying and the export number the slides as
    // the show has them: a hidden addition in front is none of them.
    ASSERT_EQ(Add(10), 1);
    ASSERT_EQ(Add(20), 1);
    ASSERT_EQ(Add(30, 1), 1);
    model_->UndoRedo(); // 30 is hidden in front of 10 and 20
    ASSERT_EQ(model_->GetCount(), 2);
    std::vector<uint8_t> bits(512 * 384 * 3);
    std::vector<int> numbered;
    // SlideAt and PositionOf must be each other's inverse over the numbers 1 to GetCount, with
    // hidden slides skipped in both.
    for (int n = 1; n <= model_->GetCount(); ++n) {
        SlideItem* slide = model_->SlideAt(n);
        ASSERT_NE(slide, nullptr) << n;
        numbered.push_back(slide->RenderInto(bits.data()) ? bits[(192 * 512 + 256) * 3] : -1);
        EXPECT_EQ(model_->PositionOf(slide), n);
    }
    EXPECT_EQ(numbered, (std::vector<int>{10, 20}));
    // The list holds three items but the show has two slides, so number 3 has no slide and gives
    // null.
    EXPECT_EQ(model_->SlideAt(3), nullptr);
    EXPECT_EQ(model_->PositionOf(model_->GetFirstSlide()), 0) << "the hidden one has no place";

    // Options of slide 1 go to the slide shown first (and do not reach a
    // slide that committing the undone addition destroys).
    SlideOptionsChoice choice;
    choice.seconds = 9;
    choice.transition = 4;
    // With both flags at 0 the choice stays with the numbered slide, which the unchanged 5 seconds
    // of slide 2 confirm below.
    choice.allTiming = choice.allTransitions = 0;
    // Applying options is an edit, so it also destroys the hidden 30. The target has to be found
    // by its shown number, or the options would go to the slide about to vanish.
    model_->ApplySlideOptions(1, choice);
    EXPECT_EQ(Values(), (std::vector<int>{10, 20}));
    EXPECT_EQ(model_->SlideAt(1)->GetSeconds(), 9);
    EXPECT_EQ(model_->SlideAt(1)->GetTransition(), 4);
    EXPECT_EQ(model_->SlideAt(2)->GetSeconds(), 5);

    // Copying slide 2 after another undone addition copies what the show
    // shows as slide 2.
    ASSERT_EQ(Add(40, 1), 1);
    model_->UndoRedo();
    // The list is -40, 10, 20, so slide 2 is 20 and not the second item, 10. CommitEdits then
    // drops 40, and the paste at 1 puts the copy in front: 20, 10, 20.
    ASSERT_EQ(model_->CopySlide(2), 1);
    model_->CommitEdits();
    ASSERT_EQ(model_->PasteSlide(1), 1);
    EXPECT_EQ(Values(), (std::vector<int>{20, 10, 20}));
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(ShwModelTest, SavingPacksTheShownSlidesAndReopens)
{
    for (uint8_t v : {10, 20, 30})
        ASSERT_EQ(Add(v), 1);
    model_->MoveSlide(3, 1);
    // Adding 40 makes the earlier move permanent. The undo that follows therefore affects 40 alone
    // and leaves the order 30, 10, 20.
    ASSERT_EQ(Add(40), 1);
    model_->UndoRedo(); // 40 is hidden and is not saved
    const std::string path = temp_.Path("show.shw");
    ASSERT_EQ(model_->SaveTo(path.c_str(), 0), 1);
    EXPECT_EQ(model_->savedAs, (std::vector<std::string>{path}));
    EXPECT_EQ(model_->IsModified(), 0);
    EXPECT_EQ(model_->GetUntitledNumber(), 0);
    // The hidden 40 is gone from the model as well as from the file, so after a save the list
    // matches what was written.
    EXPECT_EQ(Values(), (std::vector<int>{30, 10, 20}));
    // Replacing the show's own file: the slides sit in slots 0 to 2 in list
    // order.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    // The target is counted before the move: 30 goes in front of the slide that was third, 20. So
    // 30, 10, 20 becomes 10, 30, 20, not 10, 20, 30.
    model_->MoveSlide(1, 3);
    ASSERT_EQ(model_->SaveTo(path.c_str(), 1), 1);
    // Header 26, table 3 * 92 = 276, and 3 * (589824 + 20736) = 1831680 bytes of raw pictures,
    // 1831982 in all. A spare table entry or a leftover of the replaced file would change the
    // size.
    EXPECT_EQ(std::filesystem::file_size(path), 26u + 3 * 92 + 3 * (512 * 384 * 3 + 96 * 72 * 3));
    int slot = 0;
    for (SlideItem* s = model_->GetFirstSlide(); s != nullptr; s = s->GetNext(), ++slot) {
        // After a save the slides read from the show's file instead of the temporary one, so each
        // slide's slot has to follow its new place in the list.
        EXPECT_EQ(s->GetContent(), model_->GetShowFile());
        EXPECT_EQ(s->GetFileSlot(), slot);
    }
    EXPECT_EQ(Values(), (std::vector<int>{10, 30, 20}));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read)
        << "the mode of the file it replaced";
    EXPECT_TRUE(HiddenNames().empty()) << "no file left beside it";

    // A second model knows the show only from the file, so this checks what was written rather
    // than what the first model still holds.
    ShwTestModel reopened;
    ASSERT_EQ(reopened.CreateTempFile(), 1);
    ASSERT_EQ(reopened.OnOpenDocument(FilePath(path.c_str())), 1);
    EXPECT_EQ(reopened.GetCount(), 3);
    std::vector<uint8_t> bits(512 * 384 * 3);
    std::vector<int> values;
    for (SlideItem* s = reopened.GetFirstSlide(); s != nullptr; s = s->GetNext()) {
        ASSERT_NE(s->RenderInto(bits.data()), 0);
        values.push_back(bits[(192 * 512 + 256) * 3]);
    }
    EXPECT_EQ(values, (std::vector<int>{10, 30, 20}));
}

// A copy of what one printing call received. The recorder is handed pointers, so it copies the
// values and the first row of pixels instead of keeping the pointers beyond the call.
struct ShwPrintedThumbnail {
    int width = 0, height = 0, depth = 0;
    RECT points{};
    std::vector<uint8_t> firstRow;
};
// Global because the recorder is a plain function with no argument that could carry the test's
// state. The test must clear it before drawing.
std::vector<ShwPrintedThumbnail> g_shwPrinted;

int16_t RecordShwThumbnail(const PrintThumbnailRecord* thumbnail, const RECT* points)
{
    ShwPrintedThumbnail printed;
    printed.width = thumbnail->width;
    printed.height = thumbnail->height;
    printed.depth = thumbnail->depth;
    printed.points = *points;
    // Three bytes a pixel fits the 24-bit depth the test expects. Without pixels the row stays
    // empty, and the size check in the test then fails before anything is indexed.
    if (thumbnail->pixels != nullptr)
        printed.firstRow.assign(thumbnail->pixels, thumbnail->pixels + thumbnail->width * 3);
    g_shwPrinted.push_back(printed);
    return 0;
}

TEST_F(ShwModelTest, APrintedCellCarriesTheSlidesThumbnail)
{
    ASSERT_EQ(Add(90), 1);
    PrintingCalls calls;
    calls.printThumbnail = RecordShwThumbnail;
    SetPrintingCalls(&calls);
    g_shwPrinted.clear();
    // Without a display target the cell goes to the page, in points.
    model_->DrawCell(1, 0, nullptr, RECT{100, 200, 222, 322});
    // `calls` is a local, so the pointer to it is withdrawn right after drawing. This comes before
    // the first ASSERT that follows, since a failing ASSERT returns and would leave the pointer to
    // a dead object.
    SetPrintingCalls(nullptr);
    ASSERT_EQ(g_shwPrinted.size(), 1u);
    const ShwPrintedThumbnail& t = g_shwPrinted[0];
    EXPECT_EQ((std::vector<int>{t.width, t.height, t.depth}), (std::vector<int>{96, 72, 24}));
    // Centred in the cell, one thumbnail pixel a point.
    const std::vector<long> points{t.points.left, t.points.top, t.points.right, t.points.bottom};
    // The cell is 122 x 122. Across, (122 - 96) / 2 = 13 gives 100 + 13 = 113 to 209; down, (122 -
    // 72) / 2 = 25 gives 200 + 25 = 225 to 297.
    EXPECT_EQ(points, (std::vector<long>{113, 225, 209, 297}));
    ASSERT_EQ(t.firstRow.size(), 96u * 3);
    EXPECT_EQ(t.firstRow[48 * 3], 90);
}

TEST_F(ShwModelTest, AFailedSaveKeepsTheOldShow)
{
    ASSERT_EQ(Add(10), 1);
    const std::string path = temp_.Path("keep.shw");
    ASSERT_EQ(model_->SaveTo(path.c_str(), 0), 1);
    const std::vector<uint8_t> saved = ReadAll(path);
    // Slide 10 now reads from the saved show, while the new slide 20 lives only in the temporary
    // file. That makes 20 the one the next save cannot read.
    ASSERT_EQ(Add(20), 1);
    // The new slide's pictures cannot be read half-way through the save:
    // the file beside the show goes, the show stays as it was.
    const std::string tempPath = model_->GetTempFile()->GetPathText();
    std::filesystem::rename(tempPath, tempPath + ".away");
    Answer({IDOK});
    EXPECT_EQ(model_->Save(), 0);
    // The file is put back before Values() runs, because slide 20 can be rendered only from it.
    std::filesystem::rename(tempPath + ".away", tempPath);
    EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringSlideSaveFailed});
    EXPECT_EQ(ReadAll(path), saved);
    EXPECT_NE(model_->GetUntitledNumber(), 0) << "the show is untitled again";
    EXPECT_EQ(Values(), (std::vector<int>{10, 20})) << "every slide still reads";
    EXPECT_TRUE(HiddenNames().empty()) << "no file left beside it";
    // A refused path stops the save before anything is written.
    model_->refusePath = true;
    // No box answer is queued for this call: the refusal comes back as the result 0.
    ASSERT_EQ(model_->SaveTo(path.c_str(), 1), 0);
    EXPECT_EQ(ReadAll(path), saved);
}

TEST_F(ShwModelTest, ASaveThatTheProgramDiesInLeavesTheOldShowAndNoStrayFileAfterTheNextStart)
{
    ASSERT_EQ(Add(10), 1);
    const std::string path = temp_.Path("keep.shw");
    ASSERT_EQ(model_->SaveTo(path.c_str(), 0), 1);
    const std::vector<uint8_t> saved = ReadAll(path);
    ASSERT_EQ(Add(20), 1);
    // The names are taken with the show and any working files in place, so after recovery the
    // folder must match exactly: nothing stray left and nothing needed removed.
    const std::vector<std::string> before = FolderNames();
    // The program ends inside the new file's table and inside each slide's
    // picture, as when it is killed or the system goes down.
    for (uint64_t limit : {uint64_t{100}, uint64_t{300000}, uint64_t{900000}}) {
        SCOPED_TRACE("ended at " + std::to_string(limit));
        // The save runs in a child process, which has its own copy of the model. Its death leaves
        // the parent's model and the test run intact.
        const pid_t child = ::fork();
        if (child == 0) {
            // SIGXFSZ ends a process with a core dump by default. A core size of 0 keeps such a
            // file from turning up in a folder.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::signal(SIGXFSZ, SIG_DFL);
            // A write beyond this file size raises SIGXFSZ, which ends the child in the middle of
            // the write, with no chance to clean up.
            const rlimit size{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &size);
            model_->SaveShowAs(path.c_str(), 1);
            ::_exit(2); // the save ended before the limit
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Only death by this signal counts. An exit code of 2 would mean the save finished below
        // the limit and the case had tested nothing.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        // Checked before the recovery as well as after it: the old show must be whole at the
        // moment of the crash, not repaired later.
        EXPECT_EQ(ReadAll(path), saved);
        // Plays the next start of the program, which has to remove what the dead child left beside
        // the show.
        vl::platform::RecoverInterruptedSaves();
        EXPECT_EQ(FolderNames(), before);
        EXPECT_EQ(ReadAll(path), saved);
    }
    EXPECT_EQ(Values(), (std::vector<int>{10, 20}));
}

TEST_F(ShwModelTest, SlidesGoThroughTheClipboard)
{
    ASSERT_EQ(Add(10), 1);
    ASSERT_EQ(Add(20), 1);
    EXPECT_EQ(model_->CanPasteSlides(), 0);
    Answer({IDOK});
    // There is no slide 5, so the copy fails with a message. It must leave neither clipboard
    // content nor a second temporary file behind.
    EXPECT_EQ(model_->CopySlide(5), 0);
    EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringSlideCopyFailed});
    EXPECT_EQ(app_->clipboardContent, nullptr);
    EXPECT_EQ(GetSlideTempFileCount(), 1) << "only the show's own temporary file";
    ASSERT_EQ(model_->CopySlide(2), 1);
    auto* content = dynamic_cast<SlideClipboardContent*>(app_->clipboardContent.get());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->GetKind(), kClipboardSlides);
    const std::string clipPath = content->GetSlideFile()->GetPathText();
    EXPECT_TRUE(std::filesystem::exists(clipPath));
    EXPECT_EQ(model_->CanPasteSlides(), 1);
    ASSERT_EQ(model_->PasteSlide(1), 1);
    EXPECT_EQ(Values(), (std::vector<int>{20, 10, 20}));
    EXPECT_EQ(model_->GetCount(), 3);
    // The copied slide stays in the show.
    EXPECT_EQ(model_->SlideAt(3)->GetContent(), model_->GetTempFile());

    // A show of another slide size does not take it.
    ShwTestModel other;
    ASSERT_EQ(other.CreateTempFile(), 1);
    ASSERT_EQ(other.NewShow(), 1);
    // A new show has the same slide size as the copied slide, so another model may paste it. This
    // is the counterpart to the refusal after the 320 x 240 show is opened.
    EXPECT_EQ(other.CanPasteSlides(), 1);
    const std::string path = temp_.Path("small.shw");
    WriteAll(path, WriteLayout(320, 240, 96, 72, {}));
    ASSERT_EQ(other.OnOpenDocument(FilePath(path.c_str())), 1);
    EXPECT_EQ(other.GetSlideWidth(), 320);
    EXPECT_EQ(other.CanPasteSlides(), 0);
    EXPECT_EQ(other.PasteSlide(1), 0);

    // Released, the clipboard's file is gone.
    app_->clipboardContent->Release();
    // Release deletes the file while the content object still exists. The object is then dropped
    // separately, and below a second one shows that destruction alone deletes the file too.
    EXPECT_FALSE(std::filesystem::exists(clipPath));
    app_->clipboardContent.reset();
    auto dropped = std::make_unique<SlideClipboardContent>(1, 512, 384, 96, 72);
    ASSERT_TRUE(dropped->Valid());
    const std::string droppedPath = dropped->GetSlideFile()->GetPathText();
    ASSERT_TRUE(std::filesystem::exists(droppedPath));
    dropped.reset();
    EXPECT_FALSE(std::filesystem::exists(droppedPath)) << "deleted without a release";
    // The pasted slide still reads after the clipboard went away.
    EXPECT_EQ(Values(), (std::vector<int>{20, 10, 20}));
}

TEST_F(ShwModelTest, AnOpenedShowSavedAsAnotherFileKeepsEveryByte)
{
    // Timings, captions and the further properties of each entry, and the
    // stored pictures, raw or compressed, go across as they were.
    std::vector<LayoutSlide> slides(3);
    // The numbers differ from entry to entry and from the defaults of a new slide where they can,
    // so swapped entries or values reset on saving would show in the byte comparison.
    for (int i = 0; i < 3; ++i) {
        slides[i].seconds = static_cast<int16_t>(7 + i);
        slides[i].autoAdvance = static_cast<int16_t>(i);
        slides[i].transition = static_cast<int16_t>(11 + i);
        slides[i].caption = "slide " + std::to_string(i + 1);
        slides[i].thumbnail = SlideRows(16, 12, i);
        slides[i].picture = SlideRows(64, 48, i);
    }
    std::vector<uint8_t> bytes = WriteLayout(64, 48, 16, 12, slides);
    for (int i = 0; i < 3; ++i) {
        const size_t e = 26 + static_cast<size_t>(i) * 92;
        // These fields are otherwise 0, 51 or 1 in the written layout. Distinct numbers prove that
        // they are carried over and not filled in afresh.
        Put32(bytes, e + 24, 1000 + i); // property2
        Put16(bytes, e + 64, static_cast<uint16_t>(20 + i)); // property3
        Put16(bytes, e + 66, static_cast<uint16_t>(30 + i)); // property4
        Put32(bytes, e + 68, 40 + i); // property1
        Put32(bytes, e + 80, 50 + i); // property5
    }
    const std::string path = temp_.Path("kept.shw"), copy = temp_.Path("copy.shw");
    WriteAll(path, bytes);
    ShwTestModel model;
    ASSERT_EQ(model.CreateTempFile(), 1);
    ASSERT_EQ(model.OnOpenDocument(FilePath(path.c_str())), 1);
    ASSERT_EQ(model.GetCount(), 3);
    ASSERT_EQ(model.SaveTo(copy.c_str(), 0), 1);
    // The files can be compared byte for byte because the layout has no spare table entries and
    // stores the blocks in slide order, thumbnail before picture, just as a save packs them.
    EXPECT_EQ(ReadAll(copy), bytes);
    // Saved again over itself, unchanged, it stays the same too.
    ASSERT_EQ(model.SaveTo(copy.c_str(), 1), 1);
    EXPECT_EQ(ReadAll(copy), bytes);
    EXPECT_EQ(ReadAll(path), bytes) << "the opened file is untouched";
}

TEST_F(ShwModelTest, OpeningABadShowReports13001And13008)
{
    const std::string path = temp_.Path("bad.shw");
    std::vector<uint8_t> bytes = WriteLayout(64, 48, 16, 12, {});
    // The layout is written with version 512, and 513 is enough to have the file refused.
    Put16(bytes, 4, 513);
    WriteAll(path, bytes);
    ShwTestModel model;
    // Two answers, since a refused file raises two boxes in turn: first that the file is bad, then
    // that the show could not be opened.
    Answer({IDOK, IDOK});
    EXPECT_EQ(model.OnOpenDocument(FilePath(path.c_str())), 0);
    EXPECT_EQ(TakeBoxes(), (std::vector<UINT>{kStringSlideFileBad, kStringSlideOpenFailed}));
    EXPECT_EQ(model.GetShowFile(), nullptr);
    EXPECT_EQ(model.GetCount(), 0);
}

namespace {

// Adds a running dialog host to the model fixture. The host starts after the model exists and
// stops before it goes, so no dialog outlives the model it edits.
class ShwOptionsDialogTest : public ShwModelTest {
protected:
    void SetUp() override
    {
        ShwModelTest::SetUp();
        StartDialogHost();
    }
    void TearDown() override
    {
        StopDialogHost();
        ShwModelTest::TearDown();
    }
    // Runs the dialog over slide n; the turn acts on it before the button.
    int RunOptions(int n, int kind, const std::function<void(HWND)>& turn, UINT button)
    {
        // The responder is set before the dialog starts, because SlideOptionsDialog returns only
        // once the dialog has been closed. Capturing `turn` by reference holds for the same
        // reason: this call is still on the stack while the responder runs.
        ui_.SetResponder([&, button](HWND dialog) {
            // A window without the seconds item is not the options dialog. Returning false leaves
            // it alone and keeps the responder waiting.
            if (GetDlgItem(dialog, kSlideOptionsSeconds) == nullptr)
                return false;
            turn(dialog);
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
            // Withdrawn once the button has been sent, so that a later dialog is not answered with
            // this turn.
            ui_.SetResponder(nullptr);
            return true;
        });
        return model_->SlideOptionsDialog(n, kind);
    }
    void Click(HWND dialog, int id) { ui_.Click(GetDlgItem(dialog, id), 3, 3); }
    vl::platform::test::UiDriver ui_;
};

} // namespace

TEST_F(ShwOptionsDialogTest, TheDialogSetsOneSlideOrAllAndUndoes)
{
    for (uint8_t v : {10, 20, 30})
        ASSERT_EQ(Add(v), 1);
    // Gives slide 2 an advance unlike the others, so the undo after the dialog has a difference to
    // bring back.
    model_->SlideAt(2)->SetAutoAdvance(0);
    // All slides: both boxes checked and fixed; typed seconds mean timed.
    bool allShown = false, allFixed = false, extraHidden = false;
    ASSERT_EQ(RunOptions(0, 0,
                         [&](HWND dialog) {
                             HWND timing = GetDlgItem(dialog, kSlideOptionsAllTiming);
                             HWND transition = GetDlgItem(dialog, kSlideOptionsAllTransitions);
                             allShown = IsWindowVisible(timing) && IsWindowVisible(transition);
                             // With slide number 0 there is no single slide to limit the choice
                             // to, so both boxes are checked and cannot be changed.
                             allFixed = IsDlgButtonChecked(dialog, kSlideOptionsAllTiming) == BST_CHECKED &&
                                        IsDlgButtonChecked(dialog, kSlideOptionsAllTransitions) == BST_CHECKED &&
                                        !IsWindowEnabled(timing) && !IsWindowEnabled(transition);
                             extraHidden = !IsWindowVisible(GetDlgItem(dialog, kSlideOptionsFirstTransition + 1));
                             // Click advance is chosen first on purpose. The expected advance of 1
                             // can then come only from typing the seconds, which has to switch the
                             // choice back to timed.
                             Click(dialog, kSlideOptionsClick);
                             ui_.PumpUntilIdle();
                             SetDlgItemText(dialog, kSlideOptionsSeconds, "12");
                             Click(dialog, kSlideOptionsLoop);
                             ui_.PumpUntilIdle();
                         },
                         IDOK),
              1);
    EXPECT_TRUE(allShown);
    EXPECT_TRUE(allFixed);
    EXPECT_TRUE(extraHidden) << "one transition, one button";
    for (SlideItem* s = model_->FirstShown(); s != nullptr; s = s->NextShown()) {
        EXPECT_EQ(s->GetSeconds(), 12);
        EXPECT_EQ(s->GetAutoAdvance(), 1);
    }
    EXPECT_EQ(model_->GetLoop(), 1);
    // One undo takes back everything the dialog set: the timing of all slides and the loop flag
    // together.
    model_->UndoRedo();
    EXPECT_EQ(model_->SlideAt(2)->GetAutoAdvance(), 0);
    EXPECT_EQ(model_->SlideAt(1)->GetSeconds(), 5);
    EXPECT_EQ(model_->GetLoop(), 0);

    // One slide, click advance; Cancel changes nothing.
    EXPECT_EQ(RunOptions(3, 0, [&](HWND dialog) { Click(dialog, kSlideOptionsClick); }, IDCANCEL), 0);
    EXPECT_EQ(model_->SlideAt(3)->GetAutoAdvance(), 1);
    ASSERT_EQ(RunOptions(3, 0,
                         [&](HWND dialog) {
                             Click(dialog, kSlideOptionsClick);
                             ui_.PumpUntilIdle();
                         },
                         IDOK),
              1);
    EXPECT_EQ(model_->SlideAt(3)->GetAutoAdvance(), 0);
    EXPECT_EQ(model_->SlideAt(1)->GetAutoAdvance(), 1);
    // The transition-only kind leaves the timing items off.
    bool timingOff = false;
    // Kind 1 switches the timing items off and kind 2 the transition items; kind 0 leaves both
    // parts usable.
    RunOptions(1, 1, [&](HWND dialog) { timingOff = !IsWindowEnabled(GetDlgItem(dialog, kSlideOptionsSeconds)); },
               IDCANCEL);
    EXPECT_TRUE(timingOff);
    EXPECT_TRUE(ui_.Failures().empty());
}

TEST_F(ShwOptionsDialogTest, ThePartThatIsOffStillShowsTheSlidesValues)
{
    // The timing kind shows the slide's transition checked, the transition
    // kind its advance, seconds and loop, both greyed and left as they are.
    ASSERT_EQ(Add(10), 1);
    SlideItem* slide = model_->SlideAt(1);
    slide->SetSeconds(9);
    slide->SetAutoAdvance(1);
    model_->SetLoop(1);
    bool transitionShown = false, transitionOff = false;
    // A new slide has transition 1, which is the one the first transition button stands for, so
    // that button must appear checked even while greyed.
    RunOptions(1, 2,
               [&](HWND dialog) {
                   transitionShown = IsDlgButtonChecked(dialog, kSlideOptionsFirstTransition) == BST_CHECKED;
                   transitionOff = !IsWindowEnabled(GetDlgItem(dialog, kSlideOptionsFirstTransition));
               },
               IDCANCEL);
    EXPECT_TRUE(transitionShown);
    EXPECT_TRUE(transitionOff);
    bool timedShown = false, loopShown = false;
    char seconds[16] = "";
    RunOptions(1, 1,
               [&](HWND dialog) {
                   timedShown = IsDlgButtonChecked(dialog, kSlideOptionsTimed) == BST_CHECKED &&
                                IsDlgButtonChecked(dialog, kSlideOptionsClick) != BST_CHECKED;
                   loopShown = IsDlgButtonChecked(dialog, kSlideOptionsLoop) == BST_CHECKED;
                   GetDlgItemText(dialog, kSlideOptionsSeconds, seconds, sizeof seconds);
               },
               IDOK);
    EXPECT_TRUE(timedShown);
    EXPECT_TRUE(loopShown);
    EXPECT_STREQ(seconds, "9");
    // This run ended with OK, not Cancel, so the unchanged 9, 1 and 1 show that OK does not write
    // back the part that was off.
    EXPECT_EQ(slide->GetSeconds(), 9);
    EXPECT_EQ(slide->GetAutoAdvance(), 1);
    EXPECT_EQ(model_->GetLoop(), 1);
    EXPECT_TRUE(ui_.Failures().empty());
}

TEST_F(ShwOptionsDialogTest, OkKeepsATransitionTheDialogDoesNotOffer)
{
    // A slide of an opened show may carry a transition the dialog has no
    // button for: none is shown chosen, and a plain OK keeps it.
    ASSERT_EQ(Add(10), 1);
    ASSERT_EQ(Add(20), 1);
    SlideItem* slide = model_->SlideAt(1);
    slide->SetTransition(11);
    bool noneChosen = false;
    // With no button chosen, OK has no transition to store and must leave 11 in place rather than
    // fall back to the first one.
    ASSERT_EQ(RunOptions(1, 0,
                         [&](HWND dialog) {
                             noneChosen = IsDlgButtonChecked(dialog, kSlideOptionsFirstTransition) != BST_CHECKED;
                         },
                         IDOK),
              1);
    EXPECT_TRUE(noneChosen);
    EXPECT_EQ(slide->GetTransition(), 11);
    EXPECT_EQ(model_->SlideAt(2)->GetTransition(), 1);
    // Chosen, the offered transition is taken.
    ASSERT_EQ(RunOptions(1, 0,
                         [&](HWND dialog) {
                             Click(dialog, kSlideOptionsFirstTransition);
                             ui_.PumpUntilIdle();
                         },
                         IDOK),
              1);
    // The click stores 1 in place of 11, so a value the dialog cannot show is lost only when the
    // user chooses another.
    EXPECT_EQ(slide->GetTransition(), 1);
    EXPECT_TRUE(ui_.Failures().empty());
}

TEST_F(ShwOptionsDialogTest, OkKeepsAClickOnlyAdvanceOfTheShowsOwnKind)
{
    // An opened show's slide may advance on a click in the show's own way
    // (value 2); the dialog shows it as a click, and a plain OK keeps it.
    ASSERT_EQ(Add(10), 1);
    SlideItem* slide = model_->SlideAt(1);
    // The dialog has two buttons for three stored values: 1 shows as timed, while 0 and 2 both
    // show as a click. Writing the button back blindly would turn 2 into 0.
    slide->SetAutoAdvance(2);
    bool clickShown = false;
    ASSERT_EQ(RunOptions(1, 0,
                         [&](HWND dialog) {
                             clickShown = IsDlgButtonChecked(dialog, kSlideOptionsClick) == BST_CHECKED;
                         },
                         IDOK),
              1);
    EXPECT_TRUE(clickShown);
    EXPECT_EQ(slide->GetAutoAdvance(), 2);
    // Timed, then back to a click by the user: the plain click.
    ASSERT_EQ(RunOptions(1, 2,
                         [&](HWND dialog) {
                             Click(dialog, kSlideOptionsTimed);
                             ui_.PumpUntilIdle();
                         },
                         IDOK),
              1);
    EXPECT_EQ(slide->GetAutoAdvance(), 1);
    ASSERT_EQ(RunOptions(1, 2,
                         [&](HWND dialog) {
                             Click(dialog, kSlideOptionsClick);
                             ui_.PumpUntilIdle();
                         },
                         IDOK),
              1);
    // The 2 was given up when timed was stored as 1 in the run before, so choosing a click now
    // gives the plain 0.
    EXPECT_EQ(slide->GetAutoAdvance(), 0);
    EXPECT_TRUE(ui_.Failures().empty());
}
