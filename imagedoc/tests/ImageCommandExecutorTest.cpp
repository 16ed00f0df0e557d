// The edit commands of an image window against the real tiled memory and
// undo store: undo and redo with the window and journal kept in step, clear
// and crop, the selection and floating-plane commands with their journal
// items and replays, the mask through the separate planes and the
// deactivation's purgeable versions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "imagedoc/EngineClipboard.h"
#include "imagedoc/ImageCommandExecutor.h"
#include "imagedoc/SelectionCommands.h"
#include "imagedoc/tests/ViewToolRecorder.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/TmmReservations.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmManager.h"
#include "model/ActiveImagePalette.h"
#include "model/ColorPaletteSync.h"
#include "model/ImageModeConversion.h"
#include "model/ImageRecordClone.h"
#include "model/ImageToolCalls.h"
#include "model/JournalOperationRecord.h"
#include "model/JournalReplay.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "model/TextObjectLayer.h"
#include "model/UndoStore.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Clock.h"
#include "platform/win/Memory.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "tools/SelectionByColour.h"
#include "tools/SelectionPointList.h"
#include "tools/ToolTypeOptions.h"
#include "tools/CapturedPattern.h"

namespace {

// Installed as the error report handler for each test, so codes that commands report go nowhere. A
// test that checks a reported code sets its own handler and puts this one back before it ends.
void ExecutorIgnoreReport(int16_t, int16_t) {}

// Each test runs against a freshly started tiled memory that spills into a temporary folder.
// Window() makes an image window and notes it in windows_, Journal() hangs a recording journal on
// its image, and TearDown() frees them all. SelectRect() sets a selection directly, without a
// command, an undo step or a journal item, and Plane(), Channel() and Operations() read back what
// a command did to planes and journal.
class ImageCommandExecutorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tiled memory has to be up before the images are made, since their planes live in it.
        // It is held by pointer so that TearDown() can end it at a chosen moment, after the last
        // image is freed.
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 256);
        ASSERT_TRUE(memory_->Started());
        SetReportErrorCodeHandler(ExecutorIgnoreReport);
        // Process-wide, like the report handler and the command runner around it. It is taken out
        // again in TearDown() before the tiled memory goes, so nothing released while that memory
        // shuts down reaches the hook.
        TmmSetReleaseHook(NotifyVersionPurged);
        SetImageCommandRunner(nullptr);
        }
    void TearDown() override
    {
        // Everything hangs on the window record, so it is taken apart from the inside out:
        // journal, outline, image, and the record last. Freeing in another order would lose the
        // pointers to what is still to be freed.
        for (ImageWindowRecord* window : windows_) {
            // A journal is reachable only through its image, so it is deleted here while the image
            // still exists. This also covers the copies that replay tests attach to a second
            // window's image; tests must not delete an attached journal themselves.
            if (window->image != nullptr && window->image->journal != nullptr)
                delete static_cast<JournalOperationRecord*>(window->image->journal);
            FreeSelectionOutline(window->image);
            FreeImage(window->image);
            FreeImageWindowRecord(window);
        }
        TmmSetReleaseHook(nullptr);
        memory_.reset();
        SetReportErrorCodeHandler(nullptr);
    }

    // A window 1:1 on a filled image whose whole plane is selected.
    ImageWindowRecord* Window(int depth, int type, int width, int height, uint8_t value = 40)
    {
        ImageWindowRecord* window = AllocateImageWindowRecord();
        EXPECT_NE(window, nullptr);
        window->image = MakeFilledImage(depth, type, width, height, value);
        // The view code holds a bit for each plane: 0x80 is the selection mask, and the low bits
        // are the colour channels. A 24-bit image has three channels, 0x07, so 0x87; an 8-bit one
        // has the single channel 0x01, so 0x81.
        window->viewMask = depth == 24 ? 0x87 : 0x81;
        // Zoom factor and zoomed size are set by hand and have to agree, here at 1:1 with the
        // image's own size. A test that wants another zoom must change both, as the crop test
        // does.
        window->zoomNumerator = window->zoomDenominator = 1;
        window->zoomedWidth = width;
        window->zoomedHeight = height;
        // Noted before the selection is made, so the window is freed in TearDown() even when a
        // check in SelectRect() fails.
        windows_.push_back(window);
        SelectRect(window->image, ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)));
        return window;
    }
    // The command run with Escape waiting for the progress's first look at
    // the keyboard; its status.
    static int16_t ExecuteCancelledByEscape(ImageWindowRecord* window, int16_t code)
    {
        // Time now moves only through AdvanceClock(), so whether the progress looks at the
        // keyboard does not depend on how fast the machine runs the command.
        vl::platform::UseManualClock(100000);
        // The key is put in this thread's queue before the command starts, because the command
        // runs on this same thread and gives no chance to press anything while it works.
        PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
        // One full poll interval passes here, so the very first look is already due when the
        // command begins. Without it a short command could finish before Escape is noticed.
        vl::platform::AdvanceClock(kProgressEscapePollMs);
        const int16_t status = ExecuteImageCommand(window, code);
        // The real clock comes back and the progress is ended before the status is returned, so
        // that neither the halted time nor a progress left by the cancelled command carries over
        // into what the test runs next.
        vl::platform::UseRealClock();
        UpdateProgress(kProgressEnd, 0);
        return status;
    }
    // A recording journal attached to the image.
    static JournalOperationRecord* Journal(ImageDescriptorRecord* image)
    {
        // The caller gets a plain pointer for looking at the items, but the image carries the
        // journal from here on and TearDown() deletes it.
        auto* journal = new JournalOperationRecord;
        journal->AttachImage(image);
        return journal;
    }
    static void SelectRect(ImageDescriptorRecord* image, const ShortRect& r)
    {
        // Mask, selection rectangle and outline flag describe one selection and are set together
        // here. A command may read any of the three, so a test that changed just one would start
        // from a state the program does not expect.
        ImagePlaneDescriptor& base = image->planes[0];
        // The tiled memory works on the image last selected, so both fills below go to the mask.
        // They take top, left, height and width, whereas ShortRect is built from left, top, right
        // and bottom.
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&base)), 0);
        // The whole mask is cleared first, so an earlier selection leaves nothing behind. With an
        // empty rectangle the second fill covers no pixels, and the result is a mask of zeros:
        // nothing selected.
        ASSERT_GE(TmmFillPlaneRectForDepth(0, 0, 0, base.height, base.width), 0);
        ASSERT_GE(TmmFillPlaneRectForDepth(255, r.top, r.left, r.bottom - r.top, r.right - r.left), 0);
        base.selection = r;
        image->outlineShown = 1;
    }
    static uint8_t Plane(const ImagePlaneDescriptor& plane, uint8_t bit, int x, int y)
    {
        // Stays 0 when the read fails, but the failed expectation still fails the test.
        // Expectations are used because a fatal assertion cannot stand in a function that returns
        // a value.
        uint8_t value = 0;
        // The bit picks the plane to read: 0x01 the first channel, 0x80 the mask, and 0x10, 0x20
        // or 0x40 one of the three separate planes. Note that the read below takes y before x.
        EXPECT_GE(TmmSelectImage(PlaneHandleFromMask(&plane, bit)), 0);
        EXPECT_GE(TmmGetPlaneRect(&value, y, x, 1, 1), 0);
        return value;
    }
    static uint8_t Channel(const ImagePlaneDescriptor& plane, int x, int y) { return Plane(plane, 0x01, x, y); }
    static std::vector<uint16_t> Operations(const JournalOperationRecord* journal, uint16_t category)
    {
        // Gathers the operations in journal order. The undone mark is stripped before the
        // comparison, so items taken back by Undo are listed too; tests that care about the mark
        // look at the category itself.
        std::vector<uint16_t> ops;
        for (int i = 0; i < journal->GetCount(); ++i)
            if ((journal->GetItem(i).category & ~kJournalUndoneBit) == category)
                ops.push_back(journal->GetItem(i).operation);
        return ops;
    }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    std::vector<ImageWindowRecord*> windows_;
};

TEST_F(ImageCommandExecutorTest, CodesOutsideTheTableAnswerZeroUntouched)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12);
    // An unknown code is answered like a success, so the status alone proves little. What counts
    // is that no undo step appears and the changed mark stays down.
    for (int16_t code : {5048, 5049, 5050, 5054, 5055, 5061, 5073, 5078, 5086, 5097, 8064, 8079, 1234}) {
        EXPECT_EQ(ExecuteImageCommand(window, code), 0) << code;
        EXPECT_FALSE(CanUndo(window->image)) << code;
        EXPECT_EQ(window->image->changed, 0) << code;
    }
}

TEST_F(ImageCommandExecutorTest, ClipboardCodesGoToTheEngineClipboard)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12, 40);
    ImageDescriptorRecord* image = window->image;
    SelectRect(image, ShortRect(2, 2, 6, 6));
    // Paste with nothing on the engine clipboard does nothing.
    ReleaseEngineClipboard();
    // currentPlane is 1 while the image has just its base plane and 2 once a floating plane lies
    // over it, so 1 here shows that nothing was pasted.
    EXPECT_EQ(ExecuteImageCommand(window, 5044), 0);
    EXPECT_EQ(image->currentPlane, 1);
    EXPECT_EQ(ExecuteImageCommand(window, 5043), 0);
    EXPECT_TRUE(HasEngineClipboard());
    // The copy took the rectangle from 2 to 6, so the pasted plane is 4 wide. It arrives as a
    // floating plane at planes[1], and unlike the copy it is an undo step.
    EXPECT_EQ(ExecuteImageCommand(window, 5044), 0);
    EXPECT_EQ(image->currentPlane, 2);
    EXPECT_EQ(image->planes[1].width, 4);
    EXPECT_TRUE(CanUndo(image));
    ReleaseEngineClipboard();
}

TEST_F(ImageCommandExecutorTest, ClearFillsTheSelectionUnderUndoAndMarksChanged)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12, 40);
    ImageDescriptorRecord* image = window->image;
    // The selection covers 2 up to but not including 6 in both directions. The pixel at (3, 3)
    // lies inside and has to change, while (10, 10) lies outside and must keep its 40.
    SelectRect(image, ShortRect(2, 2, 6, 6));
    SetBackgroundIndex(0);
    EXPECT_EQ(ExecuteImageCommand(window, kCommandClear), 0);
    EXPECT_EQ(image->changed, 1);
    EXPECT_EQ(image->currentPlane, 1);
    // The test asks only that the pixel is no longer 40, not which value the background index
    // leads to in a grey image.
    EXPECT_NE(Channel(image->planes[0], 3, 3), 40);
    EXPECT_EQ(Channel(image->planes[0], 10, 10), 40);
    EXPECT_EQ(ExecuteImageCommand(window, kCommandUndo), 0);
    EXPECT_EQ(Channel(image->planes[0], 3, 3), 40);

    // With nothing selected nothing clears: no mark and no step.
    image->changed = 0;
    SelectRect(image, ShortRect());
    // Compared with the state just before the command rather than with a fixed answer, so the
    // check is about the failed Clear alone and not about what the clear and undo above left.
    const bool couldUndo = CanUndo(image);
    EXPECT_NE(ExecuteImageCommand(window, kCommandClear), 0);
    EXPECT_EQ(image->changed, 0);
    EXPECT_EQ(CanUndo(image), couldUndo);
}

// Copy only reads the picture: it is no undo step and leaves the changed
// mark alone, while its journal item stays. Undo after it takes back the
// change before it and marks that change's item, not the copy's; Redo
// brings the change back. A cut is one undo step, its removal; a paste
// with nothing to paste is none.
//
//   Copy  Clear  Copy   | Undo           | Redo
//   item  item   item   | Clear undone   | Clear back
TEST_F(ImageCommandExecutorTest, CopyIsNoUndoStepAndUndoAfterItTakesBackTheChangeBefore)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12, 40);
    ImageDescriptorRecord* image = window->image;
    JournalOperationRecord* journal = Journal(image);
    SelectRect(image, ShortRect(2, 2, 6, 6));
    SetBackgroundIndex(0);
    ASSERT_EQ(ExecuteImageCommand(window, kCommandClipboardCopy), 0);
    EXPECT_TRUE(HasEngineClipboard());
    EXPECT_EQ(image->changed, 0);
    EXPECT_FALSE(CanUndo(image));
    EXPECT_EQ(Channel(image->planes[0], 3, 3), 40);
    // A copy is recorded as operation 1 of the clipboard category, even though it leaves no undo
    // step. From here on the journal holds more items than the undo store has steps, and Undo has
    // to find the right one.
    EXPECT_EQ(Operations(journal, kJournalClipboard), std::vector<uint16_t>{1});

    ASSERT_EQ(ExecuteImageCommand(window, kCommandClear), 0);
    // The value is kept so that the redo further down can be held to exactly the same result, not
    // merely to something other than 40.
    const uint8_t cleared = Channel(image->planes[0], 3, 3);
    ASSERT_NE(cleared, 40);
    ASSERT_EQ(ExecuteImageCommand(window, kCommandClipboardCopy), 0);
    EXPECT_EQ(image->changed, 1);
    ASSERT_EQ(journal->GetCount(), 3);

    ASSERT_EQ(ExecuteImageCommand(window, kCommandUndo), 0);
    EXPECT_EQ(Channel(image->planes[0], 3, 3), 40);
    EXPECT_FALSE(CanUndo(image)) << "the copies left steps of their own";
    // The last item is the second copy, so an Undo that simply marked the newest item would mark
    // the wrong one. The mark has to pass over it and land on the Clear in the middle.
    EXPECT_EQ(journal->GetItem(0).category, kJournalClipboard);
    EXPECT_EQ(journal->GetItem(1).category, kJournalFill | kJournalUndoneBit);
    EXPECT_EQ(journal->GetItem(2).category, kJournalClipboard);
    // A copy after the undo keeps the redo.
    ASSERT_EQ(ExecuteImageCommand(window, kCommandClipboardCopy), 0);
    // Had the copy opened an undo step, the version that Redo leads to would have been dropped at
    // this point.
    ASSERT_TRUE(CanRedo(image));
    ASSERT_EQ(ExecuteImageCommand(window, kCommandRedo), 0);
    EXPECT_EQ(Channel(image->planes[0], 3, 3), cleared);
    EXPECT_EQ(journal->GetItem(1).category, kJournalFill);

    // A cut: one Undo gives the pixels back and leaves no further step.
    ImageWindowRecord* cut = Window(8, kImageTypeGrey, 16, 12, 40);
    JournalOperationRecord* cutJournal = Journal(cut->image);
    SelectRect(cut->image, ShortRect(2, 2, 6, 6));
    ASSERT_EQ(ExecuteImageCommand(cut, kCommandClipboardCut), 0);
    EXPECT_EQ(cut->image->changed, 1);
    EXPECT_NE(Channel(cut->image->planes[0], 3, 3), 40);
    ASSERT_EQ(ExecuteImageCommand(cut, kCommandUndo), 0);
    EXPECT_EQ(Channel(cut->image->planes[0], 3, 3), 40);
    EXPECT_FALSE(CanUndo(cut->image)) << "Undo after a cut needed a second, empty step";
    // A cut writes two items, the copy and then the removal, but makes a single step. Undo marks
    // the removal and leaves the copy unmarked, since the clipboard is not taken back.
    ASSERT_EQ(cutJournal->GetCount(), 2);
    EXPECT_EQ(cutJournal->GetItem(0).category, kJournalClipboard);
    EXPECT_EQ(cutJournal->GetItem(1).category & kJournalUndoneBit, kJournalUndoneBit);

    // Paste with the engine clipboard empty: nothing, no step, no mark.
    ReleaseEngineClipboard();
    // A fresh window is used so that its undo state and changed mark start clean. All three paste
    // commands have to end quietly with status 0 when there is nothing to paste.
    ImageWindowRecord* paste = Window(8, kImageTypeGrey, 16, 12, 40);
    for (const int16_t command : {5044, 5052, 5059}) {
        EXPECT_EQ(ExecuteImageCommand(paste, command), 0) << command;
        EXPECT_EQ(paste->image->currentPlane, 1) << command;
        EXPECT_FALSE(CanUndo(paste->image)) << command;
        EXPECT_EQ(paste->image->changed, 0) << command;
    }
}

// Printing, sending or saving a photo page works on a copy of the picture.
// Made after an undo, the copy left no step to redo.
TEST_F(ImageCommandExecutorTest, ACopyOfThePictureAfterAnUndoLeavesTheRedo)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12, 40);
    ImageDescriptorRecord* image = window->image;
    SelectRect(image, ShortRect(2, 2, 6, 6));
    SetBackgroundIndex(0);
    ASSERT_EQ(ExecuteImageCommand(window, kCommandClear), 0);
    const uint8_t cleared = Channel(image->planes[0], 3, 3);
    ASSERT_NE(cleared, 40);
    ASSERT_EQ(ExecuteImageCommand(window, kCommandUndo), 0);
    ASSERT_TRUE(CanRedo(image));

    // The clone is made while the image stands on its older version, with the cleared one still
    // waiting to be redone. It has to take the pixels shown now, the 40, and neither making it nor
    // freeing it may disturb that waiting version.
    ImageDescriptorRecord* copy = CloneImageRecord(image);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Channel(copy->planes[0], 3, 3), 40);
    FreeImage(copy);

    EXPECT_TRUE(CanRedo(image));
    EXPECT_EQ(ExecuteImageCommand(window, kCommandRedo), 0);
    EXPECT_EQ(Channel(image->planes[0], 3, 3), cleared);
    // The pixel outside the selection shows that the redo brought back the cleared version as a
    // whole and did not just fill something again.
    EXPECT_EQ(Channel(image->planes[0], 10, 10), 40);
    EXPECT_EQ(ExecuteImageCommand(window, kCommandUndo), 0);
    EXPECT_EQ(Channel(image->planes[0], 3, 3), 40);
}

// Clear and Cut empty the selected pixels and leave the selection as it
// was: shown, with its rectangle and mask. Dropping the outline alone left
// an invisible rectangle that Image Size and Rotate by Angle then cut the
// picture down to.
TEST_F(ImageCommandExecutorTest, ClearAndCutKeepTheSelectionShown)
{
    for (const int16_t command : {kCommandClear, kCommandClipboardCut}) {
        ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12, 40);
        ImageDescriptorRecord* image = window->image;
        // An outline has to be allocated before the selection is made. Without one
        // HasSelectionOutline() would have nothing to answer for, and the checks after the command
        // would prove nothing.
        ASSERT_TRUE(AllocateSelectionOutline(image));
        SelectRect(image, ShortRect(2, 3, 9, 7));
        SetBackgroundIndex(0);
        ASSERT_TRUE(HasSelectionOutline(image));
        EXPECT_EQ(ExecuteImageCommand(window, command), 0) << command;
        EXPECT_NE(Channel(image->planes[0], 3, 4), 40) << command;
        EXPECT_EQ(image->currentPlane, 1) << command;
        EXPECT_TRUE(HasSelectionOutline(image)) << command;
        ShortRect bounds;
        ASSERT_TRUE(GetSelectionBounds(image, &bounds)) << command;
        EXPECT_EQ((std::vector<int>{bounds.left, bounds.top, bounds.right, bounds.bottom}),
                  (std::vector<int>{2, 3, 9, 7}))
            << command;
        // The point (3, 4) lies inside the rectangle from (2, 3) to (9, 7) and (12, 10) outside
        // it. Both are read so that a mask filled or emptied as a whole would be noticed, even
        // with the rectangle unchanged.
        EXPECT_EQ(Plane(image->planes[0], 0x80, 3, 4), 255) << command;
        EXPECT_EQ(Plane(image->planes[0], 0x80, 12, 10), 0) << command;
        // Undo and redo keep it too.
        ASSERT_EQ(ExecuteImageCommand(window, kCommandUndo), 0) << command;
        EXPECT_EQ(Channel(image->planes[0], 3, 4), 40) << command;
        EXPECT_TRUE(HasSelectionOutline(image)) << command;
        ASSERT_EQ(ExecuteImageCommand(window, kCommandRedo), 0) << command;
        EXPECT_NE(Channel(image->planes[0], 3, 4), 40) << command;
        EXPECT_TRUE(HasSelectionOutline(image)) << command;
        // Cut leaves its pixels on the engine clipboard, which outlives the window. They are
        // dropped here so that they do not reach a later test.
        ReleaseEngineClipboard();
    }
}

// Clear and Cut ask every window showing the picture to draw the cleared
// area again; before, only what a closing progress box uncovered was drawn.
TEST_F(ImageCommandExecutorTest, ClearAndCutRepaintTheClearedArea)
{
    for (const int16_t command : {kCommandClear, kCommandClipboardCut}) {
        ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12, 40);
        SelectRect(window->image, ShortRect(2, 3, 9, 7));
        SetBackgroundIndex(0);
        // Created after the window and selection are ready and right before the command, so the
        // log holds nothing but what the command itself asked to be redrawn.
        imagedoc_test::ScopedViewToolRecorder recorder;
        EXPECT_EQ(ExecuteImageCommand(window, command), 0) << command;
        // Exactly one area is expected, equal to the selection rectangle. Several partial
        // requests, or one for the whole picture, would fail here.
        ASSERT_EQ(recorder.log().refreshedAreas.size(), 1u) << command;
        const ShortRect& area = recorder.log().refreshedAreas[0];
        EXPECT_EQ((std::vector<int>{area.left, area.top, area.right, area.bottom}), (std::vector<int>{2, 3, 9, 7}))
            << command;
        ReleaseEngineClipboard();
    }
}

TEST_F(ImageCommandExecutorTest, UndoWithoutAnOlderVersionChangesNothingAlsoInTheJournal)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12);
    JournalOperationRecord* journal = Journal(window->image);
    // The item is put in the journal directly, so no version in the undo store stands behind it.
    // Undo therefore has nothing to go back to and must not mark the item merely because it is the
    // last one.
    ASSERT_EQ(journal->AddOperation(0x81, kJournalSelection, 1, 0, nullptr), 0);
    const uint16_t view = window->viewMask;
    EXPECT_EQ(ExecuteImageCommand(window, kCommandUndo), 0);
    EXPECT_EQ(ExecuteImageCommand(window, kCommandRedo), 0);
    EXPECT_EQ(journal->GetItem(0).category, kJournalSelection);
    EXPECT_EQ(window->viewMask, view);
}

TEST_F(ImageCommandExecutorTest, UndoAndRedoMarkAndUnmarkTheJournalItems)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12);
    JournalOperationRecord* journal = Journal(window->image);
    // Two commands give two steps and two items. The single Undo below may mark only the second,
    // which shows that steps and items are matched one to one.
    EXPECT_EQ(ExecuteImageCommand(window, kCommandSelectNoneAll), 0);
    EXPECT_EQ(ExecuteImageCommand(window, kCommandCancelSelection), 0);
    ASSERT_EQ(journal->GetCount(), 2);
    EXPECT_EQ(ExecuteImageCommand(window, kCommandUndo), 0);
    EXPECT_EQ(journal->GetItem(0).category, kJournalSelection);
    EXPECT_EQ(journal->GetItem(1).category, kJournalSelection | kJournalUndoneBit);
    EXPECT_EQ(ExecuteImageCommand(window, kCommandRedo), 0);
    EXPECT_EQ(journal->GetItem(1).category, kJournalSelection);
}

TEST_F(ImageCommandExecutorTest, UndoOfAModeChangeSetsTheViewCodeOfTheDepthEntered)
{
    struct Case {
        int displayFlags;
        uint16_t afterUndo, afterRedo;
    };
    const int flagsBefore = GetSelectionDisplayFlags();
    // Bit 0 of the display flags adds 0x200 to the view code chosen for the depth: 0x87 becomes
    // 0x287 when Undo returns to 24 bits, and 0x81 becomes 0x281 when Redo goes forward to 8.
    for (const Case& c : {Case{0, 0x87, 0x81}, Case{1, 0x287, 0x281}}) {
        SetSelectionDisplayFlags(c.displayFlags);
        ImageWindowRecord* window = Window(24, kImageTypeRgb, 16, 12);
        // From the window: a conversion without one cannot be undone.
        ASSERT_EQ(ConvertImageMode(window, window->image, kConvertToGrey), 0);
        // The window is given the view of an 8-bit image, as it stands after the conversion. If
        // Undo left it alone, a 24-bit picture would be shown with one channel instead of three.
        window->viewMask = 0x81;
        EXPECT_EQ(ExecuteImageCommand(window, kCommandUndo), 0);
        EXPECT_EQ(window->image->planes[0].depth, 24);
        EXPECT_EQ(window->viewMask, c.afterUndo);
        EXPECT_EQ(ExecuteImageCommand(window, kCommandRedo), 0);
        EXPECT_EQ(window->image->planes[0].depth, 8);
        EXPECT_EQ(window->viewMask, c.afterRedo);
    }
    SetSelectionDisplayFlags(flagsBefore);
}

// The adapter is a plain function with no room for state of its own, so it leaves its notes here.
// The test empties the list before installing the adapter.
std::vector<std::vector<uint8_t>> g_executorAdaptedPalettes;
void ExecutorNoteAdaptedPalette(ImageWindowRecord* window)
{
    // Takes the first two colours as six bytes in a row, which works because each entry is three
    // bytes and the entries follow one another without gaps.
    g_executorAdaptedPalettes.emplace_back(&window->image->palette.entries[0][0],
                                           &window->image->palette.entries[0][0] + 6);
}

// Undo and redo of new palette colours bring the colour palettes along, so
// the palette commands do not start from the colours that were undone.
TEST_F(ImageCommandExecutorTest, UndoAndRedoOfPaletteColoursBringTheColourPalettesAlong)
{
    ImageWindowRecord* window = Window(8, kImageTypeIndexed, 16, 12);
    ImageDescriptorRecord* image = window->image;
    image->palette.count = 2;
    const uint8_t first[6] = {10, 20, 30, 40, 50, 60};
    std::memcpy(&image->palette.entries[0][0], first, 6);
    image->palette.tag = 7;
    SetActiveImageWindow(window);
    g_executorAdaptedPalettes.clear();
    SetColorPaletteAdapter(ExecutorNoteAdaptedPalette);
    // The caller passes four bytes for each colour, and the fourth is dropped: 200, 0, 0, 0 and 0,
    // 200, 0, 0 become the six palette bytes 200, 0, 0, 0, 200, 0 expected after the redo.
    const uint8_t entries[8] = {200, 0, 0, 0, 0, 200, 0, 0};
    ASSERT_EQ(SetActiveImagePalette(entries), 1);
    // Setting the palette calls the adapter once, and Undo and Redo must each add one call. The
    // count is asserted before the entry is read, because a missing call would put the index past
    // the end of the list.
    ASSERT_EQ(g_executorAdaptedPalettes.size(), 1u);
    EXPECT_EQ(ExecuteImageCommand(window, kCommandUndo), 0);
    EXPECT_EQ(image->palette.entries[0][0], 10);
    ASSERT_EQ(g_executorAdaptedPalettes.size(), 2u);
    EXPECT_EQ(g_executorAdaptedPalettes[1], (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(ExecuteImageCommand(window, kCommandRedo), 0);
    ASSERT_EQ(g_executorAdaptedPalettes.size(), 3u);
    EXPECT_EQ(g_executorAdaptedPalettes[2], (std::vector<uint8_t>{200, 0, 0, 0, 200, 0}));
    // The adapter and the active window are process-wide. The window is freed in TearDown(), so it
    // must not stay registered as the active one.
    SetColorPaletteAdapter(nullptr);
    SetActiveImageWindow(nullptr);
}

TEST_F(ImageCommandExecutorTest, UndoOfACropRecomputesTheZoomedSize)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 40, 30);
    window->zoomNumerator = 2;
    window->zoomedWidth = 80;
    window->zoomedHeight = 60;
    // The rectangle is 10 wide and 20 high. At a zoom of 2:1 the cropped picture shows at 20 x 40,
    // and the undo has to come back from there to 80 x 60 for the 40 x 30 original.
    SelectRect(window->image, ShortRect(5, 5, 15, 25));
    ASSERT_EQ(ExecuteImageCommand(window, kCommandCrop), 0);
    EXPECT_EQ(window->image->width, 10);
    EXPECT_EQ(window->zoomedWidth, 20);
    EXPECT_EQ(window->zoomedHeight, 40);
    EXPECT_EQ(ExecuteImageCommand(window, kCommandUndo), 0);
    EXPECT_EQ(window->image->width, 40);
    EXPECT_EQ(window->zoomedWidth, 80);
    EXPECT_EQ(window->zoomedHeight, 60);
}

// A crop takes the text objects over the picture with it: those outside
// go, the others are cut to the kept rectangle and moved into it.
TEST_F(ImageCommandExecutorTest, ACropOfAMovedSelectionKeepsTheMovedPixels)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12, 40);
    ImageDescriptorRecord* image = window->image;
    ASSERT_GE(TmmSelectImage(PlaneHandleFromMask(&image->planes[0], 1)), 0);
    // The arguments are value, top, left, height and width: a patch of 200 that is 6 x 3 with its
    // corner at (3, 4), just where the selection is placed below.
    ASSERT_GE(TmmFillPlaneRectForDepth(200, 4, 3, 3, 6), 0);
    ASSERT_TRUE(AllocateSelectionOutline(image));
    SelectRect(image, ShortRect(3, 4, 9, 7));
    ASSERT_EQ(RunFloatImageCommand(image, window->viewMask, kCommandFloatCopy, ShortPoint(3, 4)), 0);
    // The floating plane is shifted by writing its origin, so no move command, step or journal
    // item is involved. It goes from (3, 4) to (9, 8), over ground that holds 40. A crop that
    // ignored the plane there would return 40 instead of 200.
    image->planes[1].origin.x = static_cast<int16_t>(image->planes[1].origin.x + 6);
    image->planes[1].origin.y = static_cast<int16_t>(image->planes[1].origin.y + 4);
    ASSERT_EQ(ExecuteImageCommand(window, kCommandCrop), 0);
    ASSERT_EQ(image->width, 6);
    ASSERT_EQ(image->height, 3);
    EXPECT_EQ(image->currentPlane, 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(Plane(image->planes[0], 1, x, y), 200) << x << "," << y;
}

TEST_F(ImageCommandExecutorTest, ACropClipsTheTextObjects)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 40, 30);
    ImageDescriptorRecord* image = window->image;
    // Three objects: one inside, one across the edge, one outside; the
    // last is selected.
    std::vector<uint8_t> block(kTextObjectBlockBytes, 0);
    // The text layer is a block of little-endian 16-bit numbers. The object count is at 0, the
    // index of the selected object at 2, and the objects follow from 4 on at 1104 bytes each, with
    // the box at offset 584 inside an object.
    auto put = [&block](size_t at, int16_t v) {
        block[at] = static_cast<uint8_t>(v & 0xFF);
        block[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    };
    // Captures the block by reference, so the same helper reads what CopyTextLayerOut() writes
    // into it after the crop.
    auto get = [&block](size_t at) { return static_cast<int16_t>(block[at] | (block[at + 1] << 8)); };
    put(0, 3);
    put(2, 2);
    const int16_t boxes[3][4] = {{8, 8, 12, 12}, {2, 10, 9, 14}, {30, 0, 38, 4}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            put(4 + 1104 * i + 584 + 2 * k, boxes[i][k]);
    ASSERT_TRUE(CopyTextLayerIn(image, block.data()));
    // The crop keeps 5 to 25 across and 5 to 20 down, a picture of 20 x 15. Box {8, 8, 12, 12}
    // only moves by 5 to {3, 3, 7, 7}. Box {2, 10, 9, 14} is first cut at 5 and then moved, giving
    // {0, 5, 4, 9}. The third lies wholly outside and is removed.
    SelectRect(image, ShortRect(5, 5, 25, 20));
    ASSERT_EQ(ExecuteImageCommand(window, kCommandCrop), 0);
    ASSERT_EQ(image->width, 20);
    ASSERT_TRUE(CopyTextLayerOut(image, block.data()));
    EXPECT_EQ(get(0), 2);
    EXPECT_EQ(get(2), -1); // the selected object went
    const int16_t kept[2][4] = {{3, 3, 7, 7}, {0, 5, 4, 9}};
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(get(4 + 1104 * i + 584 + 2 * k), kept[i][k]) << i << "," << k;
        EXPECT_EQ(get(4 + 1104 * i + 562), 15) << i; // sizes refer to the new height
    }
}

// Command 5200 takes the selection as the pattern tile of the image's
// depth, with its phase; a selection above 32 pixels keeps the old tile.
TEST_F(ImageCommandExecutorTest, ASmallSelectionBecomesThePatternTile)
{
    // Captured tiles are kept outside the image, so one left by an earlier test could pass for
    // this test's result. They are freed again at the end.
    FreeCapturedPatterns();
    ImageWindowRecord* window = Window(24, kImageTypeRgb, 60, 50);
    ImageDescriptorRecord* image = window->image;
    std::vector<uint8_t> rgb(60 * 50 * 3);
    // Each byte differs from its neighbours, so a tile taken from a wrong column, row or channel
    // would not compare equal by chance.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * 7);
    ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
    ASSERT_GE(TmmPutPixelRect(rgb.data(), 0, 0, 50, 60, 0x07), 0);
    SelectRect(image, ShortRect(10, 20, 18, 28));
    EXPECT_EQ(ExecuteImageCommand(window, kCommandCapturePattern), 0);
    CapturedPatternView tile;
    ASSERT_EQ(GetCapturedPattern(24, 3, &tile), 1);
    EXPECT_EQ(tile.width, 8);
    EXPECT_EQ(tile.height, 8);
    EXPECT_EQ(tile.phaseX, 1);
    EXPECT_EQ(tile.phaseY, 3);
    const auto* pixels = static_cast<const uint8_t*>(GlobalLock(tile.pixels));
    ASSERT_NE(pixels, nullptr);
    // A tile row is 8 pixels of 3 bytes, 24 in all. A source row is 60 x 3 = 180 bytes, and the
    // selection starts at row 20 and column 10, which is byte 30 of the row.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8 * 3; ++x)
            ASSERT_EQ(pixels[y * 24 + x], rgb[(20 + y) * 180 + 30 + x]) << x << "," << y;
    GlobalUnlock(tile.pixels);
    EXPECT_EQ(HasCapturedPattern(image), 1);
    // The capture filled the 24-bit tile alone; there is still none for an 8-bit image.
    EXPECT_EQ(GetCapturedPattern(8, 1, nullptr), 0);

    std::vector<int16_t> reported;
    // The handler is a lambda without captures, so that it can be passed as a plain function, and
    // it can reach the local list only through a static pointer.
    static std::vector<int16_t>* seen = nullptr;
    seen = &reported;
    SetReportErrorCodeHandler([](int16_t code, int16_t) { seen->push_back(code); });
    // One pixel over the limit in width, with the height exactly at it: 33 x 32. The command still
    // answers 0; the refusal shows in the reported code and in the earlier 8 x 8 tile being kept.
    SelectRect(image, ShortRect(0, 0, 33, 32));
    EXPECT_EQ(ExecuteImageCommand(window, kCommandCapturePattern), 0);
    EXPECT_EQ(reported, std::vector<int16_t>{kStatusPatternTooLarge});
    ASSERT_EQ(GetCapturedPattern(24, 3, &tile), 1);
    EXPECT_EQ(tile.width, 8);
    // Put back before the list goes out of scope, since the other handler would then write through
    // a pointer to a vector that no longer exists.
    SetReportErrorCodeHandler(ExecutorIgnoreReport);
    FreeCapturedPatterns();
}

// An undo that brings a pasted floating plane back in front caches the
// selection display flags its discard follows.
TEST_F(ImageCommandExecutorTest, UndoToAPastedPlaneCachesTheDisplayFlags)
{
    const int flags = GetSelectionDisplayFlags();
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12);
    ImageDescriptorRecord* image = window->image;
    SelectRect(image, ShortRect(2, 2, 6, 6));
    ASSERT_EQ(RunFloatImageCommand(image, window->viewMask, kCommandFloatCopy, ShortPoint(2, 2)), 0);
    image->layerFlags = static_cast<uint16_t>(image->layerFlags | 0x200); // as a paste leaves it
    // The move gives Undo something to take back. Undoing it brings the plane marked as pasted to
    // the front again, which is the state the loop looks at.
    ASSERT_EQ(RunFloatImageCommand(image, window->viewMask, kCommandFloatMove, ShortPoint(5, 4)), 0);
    // The flag is switched on and then off, so a cached value left from the round before cannot
    // satisfy the check. The order matters: the last round leaves the overlay off, as the discard
    // after the loop needs it.
    for (int overlay : {1, 0}) {
        SetSelectionDisplayFlags((flags & ~1) | overlay);
        ASSERT_EQ(ExecuteImageCommand(window, kCommandUndo), 0);
        ASSERT_TRUE(IsPastedFloatImage(image));
        EXPECT_EQ(GetCachedSelectionDisplayFlags() & 1, overlay);
        // Goes forward to the moved plane again, so that the next round has a step to undo.
        ASSERT_EQ(ExecuteImageCommand(window, kCommandRedo), 0);
    }
    // The discard of the pasted plane reports it was pasted while the
    // overlay is off.
    EXPECT_EQ(DiscardFloatImage(image), 1);
    SetSelectionDisplayFlags(flags);
}

TEST_F(ImageCommandExecutorTest, SelectionCommandsSetTheMaskAndOutlineAndAppendTheirItems)
{
    struct Case {
        int16_t code;
        uint16_t operation;
        int outlineAfter;
    };
    // Each row names a command, the operation number its item must carry and whether the outline
    // shows afterwards.
    const Case cases[] = {
        {kCommandSelectNoneAll, 2, 0},
        {kCommandSelectAll, 1, 1},
        {kCommandCancelSelection, 4, 1}, // no floating plane: still a step and a record
    };
    for (const Case& c : cases) {
        ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12);
        ImageDescriptorRecord* image = window->image;
        JournalOperationRecord* journal = Journal(image);
        SelectRect(image, ShortRect(2, 2, 4, 4));
        EXPECT_EQ(ExecuteImageCommand(window, c.code), 0) << c.code;
        EXPECT_TRUE(CanUndo(image)) << c.code;
        EXPECT_EQ(image->outlineShown, c.outlineAfter) << c.code;
        // The point lies outside the small starting selection, so 255 there means the whole mask
        // was filled. That holds for the command that hides the outline as well: no outline goes
        // with a full mask, not an empty one. The cancel leaves the mask alone, so it is not
        // checked.
        if (c.code != kCommandCancelSelection) {
            EXPECT_EQ(Plane(image->planes[0], 0x80, 10, 10), 255) << c.code;
        }
        EXPECT_EQ(Operations(journal, kJournalSelection), std::vector<uint16_t>{c.operation}) << c.code;
        EXPECT_EQ(journal->GetItem(0).target, window->viewMask) << c.code;
    }
}

TEST_F(ImageCommandExecutorTest, FeatherAmountsScaleWithTheImageLiveAndReplayed)
{
    struct Case {
        int width, height, amount, pixels;
    };
    // The same amount of 10 gives 6 pixels on a large picture and 1 on a small one. The live path
    // scales from the image and the replay from the journal's image; if they differed, a replayed
    // feather would not match the original.
    for (const Case& c : {Case{4000, 3000, 10, 6}, Case{200, 300, 10, 1}}) {
        ImageDescriptorRecord image;
        image.width = static_cast<int16_t>(c.width);
        image.height = static_cast<int16_t>(c.height);
        EXPECT_EQ(ScaleAmountForImage(&image, c.amount, 64), c.pixels);
        JournalOperationRecord journal;
        journal.AttachImage(&image);
        EXPECT_EQ(ScaleAmountByImageSize(&journal, c.amount, 64), c.pixels);
        // Image and journal are locals here, outside the fixture's clean-up. The link is cut
        // before the journal goes out of scope, so the image does not point at a destroyed one.
        image.journal = nullptr;
    }
}

TEST_F(ImageCommandExecutorTest, AmountCommandsRecordTheAmountAsSet)
{
    struct Case {
        int16_t code;
        uint16_t operation;
        int16_t amount;
    };
    // Both amounts shrink to 1 pixel on the 40 x 30 image used here, so a payload of 10 or 12
    // shows that the amount was stored as set and not after scaling.
    SetFeatherAmount(10);
    SetBorderAmount(12);
    for (const Case& c : {Case{kCommandFeatherSelection, 11, 10}, Case{kCommandSelectionBorder, 12, 12}}) {
        ImageWindowRecord* window = Window(8, kImageTypeGrey, 40, 30);
        ImageDescriptorRecord* image = window->image;
        JournalOperationRecord* journal = Journal(image);
        SelectRect(image, ShortRect(10, 10, 30, 20));
        EXPECT_EQ(ExecuteImageCommand(window, c.code), 0) << c.code;
        EXPECT_TRUE(CanUndo(image)) << c.code;
        ASSERT_EQ(journal->GetCount(), 1) << c.code;
        const JournalItemInfo item = journal->GetItem(0);
        EXPECT_EQ(item.category, kJournalSelection);
        EXPECT_EQ(item.operation, c.operation);
        // The payload is one 16-bit number, low byte first. The size is asserted before the two
        // bytes are read.
        ASSERT_EQ(item.size, 2);
        EXPECT_EQ(item.payload[0] | (item.payload[1] << 8), c.amount);
        // The selection runs from 10 to 30 across, so x = 10 is its first column and x = 20 its
        // middle. Feather and border are told apart by what they do at these two points.
        const uint8_t edge = Plane(image->planes[0], 0x80, 10, 15);
        const uint8_t inside = Plane(image->planes[0], 0x80, 20, 15);
        if (c.code == kCommandFeatherSelection) {
            // Feathered by 1 pixel on a small image: the edge softens.
            EXPECT_GT(edge, 0);
            EXPECT_LT(edge, 255);
            EXPECT_EQ(inside, 255);
        } else {
            // A band 1 pixel wide: the edge stays, the inside goes.
            EXPECT_EQ(edge, 255);
            EXPECT_EQ(inside, 0);
        }
    }
}

// A feather cancelled from the keyboard goes back to the selection as it
// was, and what it had done by then is no redo step: Redo stays disabled
// and leaves the selection alone.
TEST_F(ImageCommandExecutorTest, ACancelledFeatherLeavesTheSelectionAndNoRedoStep)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 400, 300);
    ImageDescriptorRecord* image = window->image;
    SelectRect(image, ShortRect(100, 80, 300, 220));
    // A large amount on a selection of 200 x 140 gives the command enough to do for its progress
    // to be updated, which is where the waiting Escape is seen.
    SetFeatherAmount(100);
    EXPECT_EQ(ExecuteCancelledByEscape(window, kCommandFeatherSelection), kStatusAlreadyReported);
    EXPECT_FALSE(CanUndo(image));
    EXPECT_FALSE(CanRedo(image));
    // Columns 99 and 100 are the last one outside and the first one inside. With exactly 0 and 255
    // the edge is as hard as it was drawn; even a partly finished feather would show a value
    // between them.
    EXPECT_EQ(Plane(image->planes[0], 0x80, 100, 150), 255);
    EXPECT_EQ(Plane(image->planes[0], 0x80, 99, 150), 0);
    // Redo has nothing to bring back.
    EXPECT_EQ(ExecuteImageCommand(window, kCommandRedo), 0);
    EXPECT_EQ(Plane(image->planes[0], 0x80, 100, 150), 255);
    EXPECT_EQ(Plane(image->planes[0], 0x80, 99, 150), 0);
}

// A Clear that does not go through, cancelled from the keyboard while it
// lifts a large selection or failing for want of room (the tiled memory's
// reservation table is full): the picture is as it was, unmarked, and there
// is no step for Undo or Redo. The mark stayed up before, though nothing
// had changed.
TEST_F(ImageCommandExecutorTest, AClearCancelledOrFailingLeavesThePictureUnmarkedAndNoStep)
{
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "no room");
        ImageWindowRecord* window = Window(24, kImageTypeRgb, 1200, 900);
        ImageDescriptorRecord* image = window->image;
        SelectRect(image, ShortRect(100, 80, 1100, 820));
        // The whole plane is kept rather than a few sample pixels, because an interrupted clear
        // could have changed any part of it.
        const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
        std::vector<uint16_t> fillers;
        if (cancel) {
            EXPECT_EQ(ExecuteCancelledByEscape(window, kCommandClear), kStatusAlreadyReported);
        } else {
            // Takes reservations of one pixel until one is refused, so the table is full whatever
            // was in it before. The owners that got one are noted, since just those have to be
            // given back.
            for (uint16_t owner = 40000; owner < 40000 + kTmmReservationEntries; ++owner) {
                if (ReserveTmmImageSpace(owner, ShortRect(0, 0, 1, 1), 8, 129, kReserveFirstPlane, 1, 1) != kTmmOk)
                    break;
                fillers.push_back(owner);
            }
            EXPECT_LT(ExecuteImageCommand(window, kCommandClear), 0);
            // The table is emptied again before the checks, and before later images need room in
            // it.
            for (const uint16_t owner : fillers)
                ClearTmmReservation(owner);
        }
        EXPECT_EQ(image->changed, 0);
        EXPECT_FALSE(CanUndo(image));
        EXPECT_FALSE(CanRedo(image));
        EXPECT_EQ(image->currentPlane, 1);
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
        // Redo is also run, not just asked about: with nothing to bring back it answers 0 and
        // leaves the pixels as they were.
        EXPECT_EQ(ExecuteImageCommand(window, kCommandRedo), 0);
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    }
}

TEST_F(ImageCommandExecutorTest, TheBorderBandIsJournaledAndReplaysEqual)
{
    // Amount 50 on a small image is a band of 4 pixels: each edge pixel of
    // the rectangle widened 1 pixel left and up and 2 right and down.
    SetBorderAmount(50);
    // With this rectangle the band reaches from 9 to 32 across and 7 to 24 down, and the hole in
    // it from 13 to 28 and 11 to 20. Each side of the band is thus 4 pixels wide.
    const ShortRect rect(10, 8, 30, 22);
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 40, 30);
    ImageDescriptorRecord* image = window->image;
    JournalOperationRecord* journal = Journal(image);
    SelectRect(image, rect);
    ASSERT_EQ(ExecuteImageCommand(window, kCommandSelectionBorder), 0);
    ASSERT_EQ(Operations(journal, kJournalSelection), std::vector<uint16_t>{12});
    auto sides = [](const ShortRect& r) { return std::vector<int>{r.left, r.top, r.right, r.bottom}; };

    auto mask = [](const ImageDescriptorRecord* im) {
        std::vector<uint8_t> bytes(40 * 30);
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&im->planes[0])), 0);
        EXPECT_GE(TmmGetPlaneRect(bytes.data(), 0, 0, 30, 40), 0);
        return bytes;
    };
    // The expected mask is worked out from the rectangle alone, and the live result and the replay
    // are both compared with it pixel by pixel.
    std::vector<uint8_t> expected(40 * 30, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // Edge column 10 widens to 9 through 12, and the last column, 29, to 28 through 31.
            // Hence the outer limit runs from left - 1 to right + 2 and the hole from left + 3 to
            // right - 2; the rows follow the same rule.
            const bool inOuter = x >= rect.left - 1 && x < rect.right + 2 && y >= rect.top - 1 && y < rect.bottom + 2;
            const bool inInner = x >= rect.left + 3 && x < rect.right - 2 && y >= rect.top + 3 && y < rect.bottom - 2;
            expected[static_cast<size_t>(y) * 40 + x] = inOuter && !inInner ? 255 : 0;
        }
    EXPECT_EQ(mask(image), expected);
    EXPECT_EQ(sides(image->planes[0].selection), (std::vector<int>{9, 7, 32, 24}));

    ImageWindowRecord* other = Window(8, kImageTypeGrey, 40, 30);
    // The copy takes the recorded items along and is then attached to the second image, which
    // carries it until TearDown() deletes it there. The first journal stays with its own image.
    JournalOperationRecord* copy = journal->CopyOperations();
    ASSERT_NE(copy, nullptr);
    copy->AttachImage(other->image);
    // SelectRect() leaves no journal item, so the starting selection is not part of the replay and
    // has to be made on the second image by hand.
    SelectRect(other->image, rect);
    SetBorderAmount(8); // the replay takes the recorded amount
    EXPECT_EQ(copy->ReplayOperations(), 0);
    EXPECT_EQ(mask(other->image), expected);
    EXPECT_EQ(sides(other->image->planes[0].selection), sides(image->planes[0].selection));
}

TEST_F(ImageCommandExecutorTest, AFloatingPlaneMovedWhollyOutsideIsDiscarded)
{
    struct Case {
        ShortPoint point;
        bool kept;
    };
    // The plane is 4 x 4 on a 16 x 12 image.
    const Case cases[] = {
        {ShortPoint(3, 3), true},    {ShortPoint(-4, 0), true},   {ShortPoint(-5, 0), false},
        {ShortPoint(0, -5), false},  {ShortPoint(16, 0), false},  {ShortPoint(15, 0), true},
        {ShortPoint(0, 12), false},  {ShortPoint(0, 11), true},
    };
    // The two sides have different limits. At x = -4 the plane's right edge is exactly 0 and it is
    // kept, while -5 discards it. On the far side 15 still leaves one column showing, and 16, the
    // image's width, discards it. The rows behave alike.
    for (const Case& c : cases) {
        ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12);
        ImageDescriptorRecord* image = window->image;
        JournalOperationRecord* journal = Journal(image);
        SelectRect(image, ShortRect(2, 2, 6, 6));
        ASSERT_EQ(RunFloatImageCommand(image, window->viewMask, kCommandFloatCopy, ShortPoint(2, 2)), 0);
        ASSERT_EQ(image->currentPlane, 2);
        EXPECT_EQ(RunFloatImageCommand(image, window->viewMask, kCommandFloatMove, c.point), 0);
        EXPECT_EQ(image->currentPlane == 2, c.kept) << c.point.x << "," << c.point.y;
        // Both commands are recorded, the lift as 2 and the move as 4, even when the move threw
        // the plane away. A replay then comes to the same discard.
        EXPECT_EQ(Operations(journal, kJournalFloatImage), (std::vector<uint16_t>{2, 4}));
        EXPECT_EQ(image->changed, 1);
    }
}

TEST_F(ImageCommandExecutorTest, PlacingFromTheWindowLeavesThePlaneWhereItLies)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 32, 24, 40);
    ImageDescriptorRecord* image = window->image;
    SelectRect(image, ShortRect(2, 2, 6, 6));
    ASSERT_EQ(RunFloatImageCommand(image, window->viewMask, kCommandFloatCut, ShortPoint(2, 2)), 0);
    ASSERT_EQ(RunFloatImageCommand(image, window->viewMask, kCommandFloatMove, ShortPoint(12, 8)), 0);
    // A command from the window carries no point, unlike the direct calls above it. The plane has
    // to stay at its own origin and not jump to a default position, and it goes on floating after
    // it is merged.
    EXPECT_EQ(ExecuteImageCommand(window, kCommandFloatPlace), 0);
    ASSERT_EQ(image->currentPlane, 2);
    EXPECT_EQ(image->planes[1].origin.x, 12);
    EXPECT_EQ(image->planes[1].origin.y, 8);
    EXPECT_EQ(Channel(image->planes[0], 13, 9), 40); // merged where it lay
}

TEST_F(ImageCommandExecutorTest, FloatItemsReplayToTheSamePlace)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 32, 24);
    ImageDescriptorRecord* image = window->image;
    JournalOperationRecord* journal = Journal(image);
    SelectRect(image, ShortRect(2, 2, 6, 6));
    ASSERT_EQ(RunFloatImageCommand(image, window->viewMask, kCommandFloatCut, ShortPoint(2, 2)), 0);
    ASSERT_EQ(RunFloatImageCommand(image, window->viewMask, kCommandFloatMove, ShortPoint(12, 8)), 0);
    // Takes an empty point, as there is no new place to name: the plane is merged where the move
    // left it and then dropped, so the image ends with its base plane alone.
    ASSERT_EQ(RunFloatImageCommand(image, window->viewMask, kCommandPlaceAndCancel, ShortPoint()), 0);
    const uint8_t moved = Channel(image->planes[0], 13, 9);
    ASSERT_EQ(journal->GetCount(), 3);

    // The same items on a fresh image of the same picture.
    ImageWindowRecord* other = Window(8, kImageTypeGrey, 32, 24);
    JournalOperationRecord* copy = journal->CopyOperations();
    ASSERT_NE(copy, nullptr);
    copy->AttachImage(other->image);
    // The cut needs the same selection as the original had, and SelectRect() did not record it.
    // Without this line the whole plane, which Window() selects, would be lifted.
    SelectRect(other->image, ShortRect(2, 2, 6, 6));
    EXPECT_EQ(copy->ReplayOperations(), 0);
    EXPECT_EQ(other->image->currentPlane, 1);
    EXPECT_EQ(Channel(other->image->planes[0], 13, 9), moved);
    // The place the pixels were cut from has to match as well as the place they were put down,
    // since the cut fills it with the background.
    EXPECT_EQ(Channel(other->image->planes[0], 3, 3), Channel(image->planes[0], 3, 3));
}

TEST_F(ImageCommandExecutorTest, TheBlendControlsJournalAsFortyFourBytesAndReplayIntoTheControls)
{
    ImageWindowRecord* window = Window(24, kImageTypeRgb, 16, 12);
    ImageDescriptorRecord* image = window->image;
    JournalOperationRecord* journal = Journal(image);
    // The controls are shared by the whole program. They are reset so that every field the test
    // does not set has its default value in the expected bytes.
    ResetFloatImageControls();
    FloatImageControls& controls = GetFloatImageControls();
    controls.opacity = 60;
    controls.blendMode = kFloatBlendDarken;
    controls.isColourLayer = 1;
    controls.firstRanges[1] = FloatImageRange{10, 200};
    // The upper value works out at 0x140 - 0x41 = 0xFF, the largest that a range takes. It appears
    // as the last pair in the expected record.
    controls.secondRanges[3] = FloatImageRange{0x30, 0x140 - 0x41};
    // The command data is empty because the record is written from the controls themselves.
    ASSERT_EQ(AppendFloatImageRecord(image, 0x87, kCommandFloatControls, FloatCommandData{}), 0);
    ASSERT_EQ(journal->GetCount(), 1);
    const JournalItemInfo item = journal->GetItem(0);
    EXPECT_EQ(item.category, kJournalFloatImage);
    EXPECT_EQ(item.operation, 8);
    ASSERT_EQ(item.size, 44);
    const uint8_t golden[44] = {1, 0, 0, 0, 60, 0, 0, 0, 2, 0, 1, 0,                 // active .. colour flag
                                0, 0, 255, 0, 10, 0, 200, 0, 0, 0, 255, 0, 0, 0, 255, 0, // layer ranges
                                0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0x30, 0, 0xFF, 0};
    const uint8_t* bytes = item.payload;
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 44), std::vector<uint8_t>(golden, golden + 44));

    // A replay puts the record back into the controls.
    ResetFloatImageControls();
    EXPECT_EQ(ReplayJournalItem(image, 0x87, kJournalFloatImage, 8, 44, golden), 0);
    uint8_t again[44] = {};
    WriteFloatImageControls(GetFloatImageControls(), again);
    EXPECT_EQ(std::vector<uint8_t>(again, again + 44), std::vector<uint8_t>(golden, golden + 44));

    // Fields outside their values are refused and the controls stay.
    struct Bad {
        int offset;
        uint8_t value;
    };
    // Each row spoils one byte. Opacity 101 is over 100, and blend mode 3 is no mode. Bytes 15, 17
    // and 43 are high bytes, so a 1 there lifts a range value above 255. At 16 the lower value
    // becomes 201, above its upper value of 200.
    for (const Bad& bad : {Bad{4, 101}, Bad{8, 3}, Bad{17, 1}, Bad{15, 1}, Bad{16, 201}, Bad{43, 1}}) {
        uint8_t record[44];
        std::copy(golden, golden + 44, record);
        record[bad.offset] = bad.value;
        // Starts from the defaults each time, so that a record applied in part before its bad
        // field was found would show as opacity 60 or blend mode 2.
        ResetFloatImageControls();
        EXPECT_NE(ReplayJournalItem(image, 0x87, kJournalFloatImage, 8, 44, record), 0) << bad.offset;
        EXPECT_EQ(GetFloatImageControls().opacity, 100) << bad.offset;
        EXPECT_EQ(GetFloatImageControls().blendMode, 0) << bad.offset;
    }
}

TEST_F(ImageCommandExecutorTest, MalformedSelectionAndFloatItemsFailWithoutAStep)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12);
    uint8_t payload[30] = {};
    payload[20] = 3; // a shape head claiming three points with room for two
    struct Case {
        uint16_t category, operation, size;
    };
    // The other rows carry a size that does not suit their operation. For example, operation 11 is
    // the feather, which needs two bytes for its amount and here gets none.
    for (const Case& c : {Case{kJournalSelection, 5, 30}, Case{kJournalSelection, 1, 2},
                          Case{kJournalSelection, 11, 0}, Case{kJournalFloatImage, 1, 4},
                          Case{kJournalFloatImage, 5, 4}}) {
        EXPECT_EQ(ReplayJournalItem(window->image, 0x81, c.category, c.operation, c.size, payload),
                  kJournalItemMalformed)
            << c.category << "/" << c.operation;
    }
    // Checked once after all the items, so not one of them may have opened a step before it was
    // refused.
    EXPECT_FALSE(CanUndo(window->image));
}

TEST_F(ImageCommandExecutorTest, TheMaskRoundTripsThroughEachSeparatePlane)
{
    for (int k = 0; k < 3; ++k) {
        ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12);
        ImageDescriptorRecord* image = window->image;
        // The base plane again, now with the three separate planes.
        ImagePlaneDescriptor& base = image->planes[0];
        // The pixels are freed while the old plane mask still describes them, and only then is the
        // mask changed and the image made anew. 0xF1 is the channel 0x01, the selection mask 0x80
        // and the three separate planes 0x10, 0x20 and 0x40.
        FreeImagePixels(&base, 0, image->serial);
        base.planeMask = 0xF1;
        ASSERT_GT(CreatePlaneImage(&base), 0);
        SelectRect(image, ShortRect(3, 4, 9, 7));
        // Codes from 5094 on copy the mask out to separate plane k, and those from 5091 on bring
        // plane k back into the mask. The plane's bit is 0x10 shifted left by k.
        ASSERT_EQ(ExecuteImageCommand(window, static_cast<int16_t>(5094 + k)), 0) << k;
        EXPECT_EQ(Plane(base, static_cast<uint8_t>(0x10 << k), 4, 5), 255) << k;
        EXPECT_EQ(Plane(base, static_cast<uint8_t>(0x10 << k), 1, 1), 0) << k;
        // The mask is filled completely in between, so the way back has something to undo. That
        // (12, 10) is 0 afterwards shows that the plane replaced the mask and was not added to it.
        SelectRect(image, ShortRect(0, 0, 16, 12));
        ASSERT_EQ(ExecuteImageCommand(window, static_cast<int16_t>(5091 + k)), 0) << k;
        EXPECT_EQ(Plane(base, 0x80, 4, 5), 255) << k;
        EXPECT_EQ(Plane(base, 0x80, 1, 1), 0) << k;
        EXPECT_EQ(Plane(base, 0x80, 12, 10), 0) << k;
        EXPECT_EQ(image->changed, 1);
    }
}

TEST_F(ImageCommandExecutorTest, AFailedMaskCopyRollsTheImageBack)
{
    // No separate planes: the copy fails and the step is undone again.
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12);
    ImageDescriptorRecord* image = window->image;
    SelectRect(image, ShortRect(3, 4, 9, 7));
    // One code for each direction. Neither may leave a redo step: the version begun for the copy
    // has to be dropped, not just switched away from.
    for (int16_t code : {5091, 5094}) {
        EXPECT_LT(ExecuteImageCommand(window, code), 0) << code;
        EXPECT_FALSE(CanUndo(image)) << code;
        EXPECT_FALSE(CanRedo(image)) << code;
        EXPECT_EQ(image->changed, 0) << code;
        EXPECT_EQ(Plane(image->planes[0], 0x80, 4, 5), 255) << code;
        EXPECT_EQ(Plane(image->planes[0], 0x80, 1, 1), 0) << code;
    }
}

TEST_F(ImageCommandExecutorTest, ASelectionByColourThatFailsRollsTheImageBack)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12);
    ImageDescriptorRecord* image = window->image;
    ASSERT_TRUE(AllocateSelectionOutline(image));
    SelectRect(image, ShortRect(3, 4, 9, 7));
    // A floating plane makes the failure harder to take back, because the command puts the plane
    // down before it selects by colour. Both parts have to be undone together.
    ASSERT_EQ(RunFloatImageCommand(image, window->viewMask, kCommandFloatCopy, ShortPoint(3, 4)), 0);
    image->changed = 0;
    for (int16_t code : {5087, 5088, 5089}) {
        // Arms a single failure, so it is set again in each round.
        FailNextColourSelectionForTesting();
        EXPECT_EQ(ExecuteImageCommand(window, code), kStatusOutOfMemory) << code;
        // The floating plane settled on the way is no redo step either.
        EXPECT_FALSE(CanRedo(image)) << code;
        EXPECT_EQ(image->currentPlane, 2) << code; // the settled floating plane is back
        EXPECT_EQ(image->changed, 0) << code;
        EXPECT_EQ(Plane(image->planes[0], 0x80, 4, 5), 255) << code;
    }
    // Without an outline the command does nothing at all.
    FreeSelectionOutline(image);
    EXPECT_EQ(ExecuteImageCommand(window, 5087), 0);
}

TEST_F(ImageCommandExecutorTest, ASelectionByColourOnAMovedLiftedSelectionTakesOnlyItsColours)
{
    // A patch of 200 on a picture of 40, lifted and moved right and down.
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12, 40);
    ImageDescriptorRecord* image = window->image;
    ImagePlaneDescriptor& base = image->planes[0];
    ASSERT_GE(TmmSelectImage(PlaneHandleFromMask(&base, 1)), 0);
    // The patch covers 3 to 9 across and 4 to 7 down. After the copy is lifted and moved by 6 and
    // 4, a second one lies from 9 to 15 and 8 to 11.
    ASSERT_GE(TmmFillPlaneRectForDepth(200, 4, 3, 3, 6), 0);
    ASSERT_TRUE(AllocateSelectionOutline(image));
    SelectRect(image, ShortRect(3, 4, 9, 7));
    ASSERT_EQ(RunFloatImageCommand(image, window->viewMask, kCommandFloatCopy, ShortPoint(3, 4)), 0);
    ASSERT_EQ(image->currentPlane, 2);
    image->planes[1].origin.x = static_cast<int16_t>(image->planes[1].origin.x + 6);
    image->planes[1].origin.y = static_cast<int16_t>(image->planes[1].origin.y + 4);
    // The plane has to be merged before the colours are compared. Otherwise the moved patch would
    // not be part of the base plane, and the ground of 40 beneath it would be taken for the
    // selection's colour.
    ASSERT_EQ(ExecuteImageCommand(window, 5089), 0);
    EXPECT_EQ(image->currentPlane, 1);
    EXPECT_EQ(Plane(base, 0x80, 10, 9), 255); // the moved patch
    EXPECT_EQ(Plane(base, 0x80, 4, 5), 255);  // the patch left behind by the copy
    EXPECT_EQ(Plane(base, 0x80, 0, 0), 0);    // the picture around it
    EXPECT_EQ(Plane(base, 0x80, 12, 2), 0);
}

TEST_F(ImageCommandExecutorTest, InvertingAMovedLiftedSelectionInvertsItWhereItNowLies)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12, 40);
    ImageDescriptorRecord* image = window->image;
    ImagePlaneDescriptor& base = image->planes[0];
    ASSERT_TRUE(AllocateSelectionOutline(image));
    SelectRect(image, ShortRect(3, 4, 9, 7));
    ASSERT_EQ(RunFloatImageCommand(image, window->viewMask, kCommandFloatCopy, ShortPoint(3, 4)), 0);
    // Moves the plane from (3, 4) to (9, 8). The mask below still has the old rectangle, so an
    // inversion that forgot to put the plane down would leave a hole at (4, 5) instead of at (10,
    // 9).
    image->planes[1].origin.x = static_cast<int16_t>(image->planes[1].origin.x + 6);
    image->planes[1].origin.y = static_cast<int16_t>(image->planes[1].origin.y + 4);
    ASSERT_EQ(ExecuteImageCommand(window, 5072), 0);
    EXPECT_EQ(image->currentPlane, 1);
    EXPECT_EQ(Plane(base, 0x80, 10, 9), 0);  // the moved selection, now outside
    EXPECT_EQ(Plane(base, 0x80, 0, 0), 255); // everything else selected
    EXPECT_EQ(Plane(base, 0x80, 4, 5), 255);
}

// Saving, the edit dialog, the fix pages and a change of the channels shown
// put a floating plane down first: a dragged selection stays the selection,
// where it was dragged to, so that what follows works on it alone.
TEST_F(ImageCommandExecutorTest, PuttingAMovedLiftedSelectionDownLeavesItSelectedWhereItLies)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12, 40);
    ImageDescriptorRecord* image = window->image;
    ImagePlaneDescriptor& base = image->planes[0];
    ASSERT_TRUE(AllocateSelectionOutline(image));
    SelectRect(image, ShortRect(3, 4, 9, 7));
    ASSERT_EQ(RunFloatImageCommand(image, window->viewMask, kCommandFloatCopy, ShortPoint(3, 4)), 0);
    ASSERT_EQ(RunFloatImageCommand(image, window->viewMask, kCommandFloatMove, ShortPoint(9, 8)), 0);
    ASSERT_EQ(ExecuteImageCommand(window, kCommandPlaceAndSelect), 0);
    EXPECT_EQ(image->currentPlane, 1);
    // Every pixel of the mask is compared, so neither the old place at (3, 4) nor a shifted edge
    // can slip through. The selection is the same 6 x 3, now with its corner at (9, 8).
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(Plane(base, 0x80, x, y), x >= 9 && x < 15 && y >= 8 && y < 11 ? 255 : 0) << x << "," << y;
    EXPECT_EQ(base.selection.left, 9);
    EXPECT_EQ(base.selection.top, 8);
    EXPECT_EQ(base.selection.right, 15);
    EXPECT_EQ(base.selection.bottom, 11);
}

TEST_F(ImageCommandExecutorTest, ASelectionByColourChangesTheMaskUnderUndo)
{
    // A flat picture: every pixel has the selection's colour.
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12, 40);
    ImageDescriptorRecord* image = window->image;
    ASSERT_TRUE(AllocateSelectionOutline(image));
    SelectRect(image, ShortRect(3, 4, 9, 7));
    image->changed = 0;
    ASSERT_EQ(ExecuteImageCommand(window, 5089), 0);
    EXPECT_EQ(Plane(image->planes[0], 0x80, 1, 1), 255);
    EXPECT_EQ(image->planes[0].selection.right, 16);
    EXPECT_EQ(image->changed, 1);
    ASSERT_TRUE(CanUndo(image));
    ShortRect area;
    // Switches the version directly in the undo store, without the command around it, so this
    // checks what the step itself holds: the mask as it was before the selection by colour.
    SwitchUndoVersion(image, &area, kUndoToOlder);
    EXPECT_EQ(Plane(image->planes[0], 0x80, 1, 1), 0);
    EXPECT_EQ(Plane(image->planes[0], 0x80, 4, 5), 255);
}

// Grow, Trim and Select Similar each take an undo step and an item of their
// own: Undo marks that item, not the shape before it, and a replay of the
// items gives the same mask.
TEST_F(ImageCommandExecutorTest, SelectionsByColourAreJournaledAndReplayToTheSameMask)
{
    // Two blocks of 200 on a ground of 40; the rectangle lies round the first.
    auto picture = [this]() {
        ImageWindowRecord* window = Window(8, kImageTypeGrey, 24, 16, 40);
        ImagePlaneDescriptor& base = window->image->planes[0];
        EXPECT_GE(TmmSelectImage(PlaneHandleFromMask(&base, 1)), 0);
        // The first block covers 4 to 10 across and 3 to 9 down, and the second 15 to 20 across
        // and 10 to 14 down. They do not touch, so growing from one block and selecting similar
        // colours anywhere can give different results.
        EXPECT_GE(TmmFillPlaneRectForDepth(200, 3, 4, 6, 6), 0);
        EXPECT_GE(TmmFillPlaneRectForDepth(200, 10, 15, 4, 5), 0);
        EXPECT_TRUE(AllocateSelectionOutline(window->image));
        return window;
    };
    auto mask = [](const ImageDescriptorRecord* image) {
        std::vector<uint8_t> bytes(24 * 16);
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
        EXPECT_GE(TmmGetPlaneRect(bytes.data(), 0, 0, 16, 24), 0);
        return bytes;
    };
    for (int16_t code : {kSelectGrowCommand, kSelectTrimCommand, kSelectSimilarCommand}) {
        ImageWindowRecord* window = picture();
        ImageDescriptorRecord* image = window->image;
        JournalOperationRecord* journal = Journal(image);
        // The tool command takes its shape from a shared point list. It is locked while it is
        // written, and cleared first so that no points from an earlier shape are added to these
        // four.
        ASSERT_NE(LockSelectionPointList(), nullptr);
        ClearSelectionPointList();
        for (ShortPoint p : {ShortPoint(2, 1), ShortPoint(11, 1), ShortPoint(11, 10), ShortPoint(2, 10)})
            AppendSelectionPoint(p);
        UnlockSelectionPointList();
        // The rectangle is drawn through the tool command and not with SelectRect(), because this
        // way it becomes a journal item. The replay below can then start from a picture that has
        // just its default selection.
        ASSERT_EQ(RunSelectionToolCommand(image, window->viewMask, 1, kToolTypeRectangle, 0), 0) << code;
        const std::vector<uint8_t> drawn = mask(image);
        ASSERT_EQ(ExecuteImageCommand(window, code), 0) << code;
        const std::vector<uint8_t> live = mask(image);
        // Makes sure that the command did something. If the mask had stayed the same, the undo and
        // replay checks below would pass without testing anything.
        ASSERT_NE(live, drawn) << code;
        ASSERT_EQ(journal->GetCount(), 2) << code;

        ImageWindowRecord* other = picture();
        JournalOperationRecord* copy = journal->CopyOperations();
        ASSERT_NE(copy, nullptr);
        copy->AttachImage(other->image);
        EXPECT_EQ(copy->ReplayOperations(), 0) << code;
        EXPECT_EQ(mask(other->image), live) << code;

        EXPECT_EQ(ExecuteImageCommand(window, kCommandUndo), 0) << code;
        // Undo has to return to the drawn rectangle and not past it. That is the case only when
        // the selection by colour took a step of its own.
        EXPECT_EQ(mask(image), drawn) << code;
        EXPECT_EQ(journal->GetItem(0).category, kJournalSelection) << code;
        EXPECT_EQ(journal->GetItem(1).category, kJournalSelection | kJournalUndoneBit) << code;
        EXPECT_EQ(ExecuteImageCommand(window, kCommandRedo), 0) << code;
        EXPECT_EQ(mask(image), live) << code;
        EXPECT_EQ(journal->GetItem(1).category, kJournalSelection) << code;
    }
}

TEST_F(ImageCommandExecutorTest, LiftingTheSelectionMakesAFloatingPlaneUnderUndo)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12, 40);
    ImageDescriptorRecord* image = window->image;
    SetBackgroundIndex(0);
    SelectRect(image, ShortRect(3, 4, 9, 7));
    EXPECT_EQ(ExecuteImageCommand(window, 5058), 0);
    ASSERT_EQ(image->currentPlane, 2);
    // The floating plane is no larger than the selection, 9 - 3 = 6 wide, so its own pixel (0, 0)
    // is the picture's pixel (3, 4).
    EXPECT_EQ(image->planes[1].width, 6);
    EXPECT_EQ(Channel(image->planes[1], 0, 0), 40);
    EXPECT_NE(Channel(image->planes[0], 4, 5), 40); // the vacated area takes the background
    EXPECT_EQ(image->changed, 1);
    EXPECT_EQ(ExecuteImageCommand(window, kCommandUndo), 0);
    EXPECT_EQ(image->currentPlane, 1);
    EXPECT_EQ(Channel(image->planes[0], 4, 5), 40);
}

TEST_F(ImageCommandExecutorTest, ActivationBlendsThroughTheMaskButForIndexedPlanes)
{
    struct Case {
        int depth, type, blend;
    };
    for (const Case& c : {Case{8, kImageTypeIndexed, 0}, Case{8, kImageTypeGrey, 1}, Case{24, kImageTypeRgb, 1}}) {
        ImageWindowRecord* window = Window(c.depth, c.type, 8, 8);
        // Set to the opposite of what is expected, so the activation has to change it. Grey and
        // indexed images both have a depth of 8, so the type decides here and not the depth.
        SetSmoothMaskBlend(1 - c.blend);
        EXPECT_EQ(ExecuteImageCommand(window, kNoticeWindowActivated), 0);
        EXPECT_EQ(GetSmoothMaskBlend(), c.blend) << c.type;
        EXPECT_EQ(GetActiveImageWindow(), window);
        // Closing has to let go of the active window, or the program would go on using a record
        // that is about to be freed.
        EXPECT_EQ(ExecuteImageCommand(window, kNoticeWindowClosed), 0);
        EXPECT_EQ(GetActiveImageWindow(), nullptr);
    }
}

// A picture that goes back to palette colours by undo, or forward by redo,
// stays in its window, which is not activated again: the masked writes must
// follow it all the same. A clear through a feathered selection then gives
// each pixel of an indexed picture its old entry or the new one, never an
// entry number between them.
TEST_F(ImageCommandExecutorTest, UndoAndRedoAcrossPaletteColoursSetHowTheMaskBlends)
{
    constexpr int kWidth = 16, kHeight = 4;
    constexpr uint8_t kOld = 40;
    ImageWindowRecord* window = Window(8, kImageTypeIndexed, kWidth, kHeight, kOld);
    ImageDescriptorRecord* image = window->image;
    image->palette.tag = 7;
    image->palette.count = 256;
    // The first channel alone makes each of the 256 colours different, so no two entries can be
    // confused.
    for (int i = 0; i < 256; ++i) {
        image->palette.entries[i][0] = static_cast<uint8_t>(i);
        image->palette.entries[i][1] = static_cast<uint8_t>(255 - i);
        image->palette.entries[i][2] = static_cast<uint8_t>(i * 7);
    }
    // The only activation in this test. Each later change of the blending has to come from the
    // conversion, Undo or Redo.
    ASSERT_EQ(ExecuteImageCommand(window, kNoticeWindowActivated), 0);
    ASSERT_EQ(GetSmoothMaskBlend(), 0);
    // The conversion is given the window, so it can be undone, and it already has to switch the
    // blending on for the 24-bit picture.
    ASSERT_EQ(ConvertImageMode(window, image, kConvertToRgb), 0);
    ASSERT_EQ(image->planes[0].depth, 24);
    EXPECT_EQ(GetSmoothMaskBlend(), 1);

    // A feathered selection: the mask rises from 0 to 255 across each row.
    auto feather = [&] {
        ImagePlaneDescriptor& base = image->planes[0];
        std::vector<uint8_t> mask(static_cast<size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                mask[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(x * 17);
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&base)), 0);
        ASSERT_GE(TmmPutPlaneRect(mask.data(), 0, 0, kHeight, kWidth), 0);
        base.selection = ShortRect(0, 0, kWidth, kHeight);
    };

    struct Step {
        int16_t command;
        int depth, blend;
    };
    // The boundary is crossed back, forward and back again. The last step leaves the picture
    // indexed, as the clear below needs it.
    for (const Step& step : {Step{kCommandUndo, 8, 0}, Step{kCommandRedo, 24, 1}, Step{kCommandUndo, 8, 0}}) {
        ASSERT_EQ(ExecuteImageCommand(window, step.command), 0);
        ASSERT_EQ(image->planes[0].depth, step.depth);
        EXPECT_EQ(GetSmoothMaskBlend(), step.blend) << step.command << " to depth " << step.depth;
    }
    ASSERT_EQ(image->planes[0].type, kImageTypeIndexed);
    // Called only now because it writes to the mask of the version in front at that moment, and
    // switching versions would have put another mask in its place.
    feather();
    SetBackgroundIndex(200);
    ASSERT_EQ(ExecuteImageCommand(window, kCommandClear), 0);
    // The last column has a mask value of 255, so it shows the new entry in full and serves as the
    // measure for the others.
    const uint8_t cleared = Channel(image->planes[0], kWidth - 1, 0);
    ASSERT_NE(cleared, kOld);
    // With blending off, a pixel switches to the new entry from a mask value of 128 on. Column 7
    // has 119 and keeps the old entry; column 8 has 136 and takes the new one. A mixed number
    // would point to an unrelated colour.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            EXPECT_EQ(int{Channel(image->planes[0], x, y)}, x * 17 >= 128 ? cleared : kOld) << x << "," << y;
}

TEST_F(ImageCommandExecutorTest, DeactivationLeavesEveryVersionButTheCurrentPurgeable)
{
    ImageWindowRecord* window = Window(8, kImageTypeGrey, 16, 12);
    ImageDescriptorRecord* image = window->image;
    // Three steps followed by one Undo leave the current version in the middle, with an older one
    // behind it and a newer one ahead for Redo.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(ExecuteImageCommand(window, kCommandSelectNoneAll), 0);
    ASSERT_EQ(ExecuteImageCommand(window, kCommandUndo), 0);
    EXPECT_EQ(ExecuteImageCommand(window, kNoticeWindowDeactivated), 0);
    const int16_t current = image->planes[0].tmmImage;
    // The list is searched by the handle with its low three bits cleared, so the answer does not
    // depend on which plane of the image the handle names.
    auto purgeable = [](int16_t h) { return TmmListHolds(g_tmm.purgeableHead, static_cast<int16_t>(h & ~7)); };
    EXPECT_FALSE(purgeable(current));
    // The clone source and the clone are the neighbours on either side of the current version.
    // Both may be given up when memory runs short, but the version on display may not.
    EXPECT_TRUE(purgeable(TmmGetCloneSource(current)));
    EXPECT_TRUE(purgeable(TmmGetClone(current)));
}

} // namespace
