// A long editing session on one picture through the image window's
// commands (selection shapes, mirrors, blur, undo and redo between them, a
// lifted selection moved and put down, feathering, a crop and a resize),
// journaled as it goes, then the journal replayed on a fresh copy of the
// picture: the size, every pixel and the mask come out as the session
// left them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "imagedoc/ImageCommandExecutor.h"
#include "imagedoc/EngineClipboard.h"
#include "imagedoc/ImageDocumentCalls.h"
#include "imagedoc/SelectionCommands.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmManager.h"
#include "model/ImageCommands.h"
#include "model/ImageToolCalls.h"
#include "model/JournalOperationRecord.h"
#include "model/JournalReplay.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "model/UndoStore.h"
#include "operations/OperationCalls.h"
#include "operations/filters/EngineAmountDialogs.h"
#include "operations/geometry/ImageTransforms.h"
#include "platform/testsupport/TempFolder.h"
#include "services/EngineServices.h"
#include "tools/SelectionPointList.h"
#include "tools/FillTools.h"
#include "tools/ToolTypeOptions.h"

namespace {

// Takes an error report and drops it, so that a command that fails shows up through the status the
// tests check and not through a report.
void SessionIgnoreReport(int16_t, int16_t) {}

// Fixture for sessions that are journaled and then replayed. A test edits one window with a
// journal attached, copies the journal, attaches the copy to a second window's image built with
// the same pattern, replays it there and compares planes. Windows belong to the fixture, and a
// live journal belongs to it through its image once attached.
class JournalSessionTest : public ::testing::Test {
protected:
    // Engine memory comes first, because the pictures made later live in it. The hooks, services
    // and command handlers follow before any window exists, so a command or replay finds them in
    // place.
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 512);
        ASSERT_TRUE(memory_->Started());
        SetReportErrorCodeHandler(SessionIgnoreReport);
        TmmSetReleaseHook(NotifyVersionPurged);
        SetImageCommandRunner(nullptr);
        services_ = DefaultImageOperationServices();
        // The address of the member is handed over, not a temporary's, so the table stays valid
        // for the whole test. TearDown passes null before the fixture goes away.
        SetImageOperationServices(&services_);
        InstallOperationCalls();
        InstallImageDocumentCalls();
        InstallFillJournalReplays();
    }
    // Undoes SetUp in an order that matters: journals, outlines and images go while engine memory
    // still runs, then the hooks are cleared, then the memory ends. Clearing the release hook
    // first keeps the shutdown from calling into it.
    void TearDown() override
    {
        for (ImageWindowRecord* window : windows_) {
            // A live journal is deleted here through its image, so a test must not delete it
            // itself. A window whose journal was set to null is fine, since deleting null does
            // nothing.
            delete static_cast<JournalOperationRecord*>(window->image->journal);
            FreeSelectionOutline(window->image);
            FreeImage(window->image);
            FreeImageWindowRecord(window);
        }
        FreeSelectionPointList();
        SetImageOperationServices(nullptr);
        TmmSetReleaseHook(nullptr);
        memory_.reset();
        SetReportErrorCodeHandler(nullptr);
    }

    // A window 1:1 on a picture of a pattern (RGB unless told), all of it
    // selected; an indexed picture gets a palette of distinct greys.
    ImageWindowRecord* Window(int width, int height, int type = kImageTypeRgb)
    {
        ImageWindowRecord* window = AllocateImageWindowRecord();
        const int depth = type == kImageTypeRgb ? 24 : 8;
        window->image = MakeFilledImage(depth, type, width, height, 0);
        if (type == kImageTypeIndexed) {
            // Entry i is the grey (i, i, i), so index 200 shows as level 200 and no two indexes
            // share a colour.
            window->image->palette.count = 256;
            for (int i = 0; i < 256; ++i)
                for (int c = 0; c < 3; ++c)
                    window->image->palette.entries[i][c] = static_cast<uint8_t>(i);
        }
        // Bits 0x01, 0x02 and 0x04 are the colour channels and 0x80 is the mask. 0x87 therefore
        // covers three channels and the mask, 0x81 the one channel of an 8-bit picture and its
        // mask.
        window->viewMask = depth == 24 ? 0x87 : 0x81;
        window->zoomNumerator = window->zoomDenominator = 1;
        window->zoomedWidth = width;
        window->zoomedHeight = height;
        // Registered before the planes are filled, so TearDown frees the window even when a test
        // stops early at a failed assertion. Callers must not free it.
        windows_.push_back(window);
        ImagePlaneDescriptor& base = window->image->planes[0];
        // The pattern depends only on position and channel, so two windows of one size and type
        // start out identical. At x 2, y 1 the channels hold 15, 16 and 17. The x*y term keeps
        // rows and columns from being plain shifts of each other, so a wrong mirror or offset
        // shows.
        for (int c = 0; c < depth / 8; ++c) {
            std::vector<uint8_t> rows(static_cast<size_t>(width) * height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    rows[static_cast<size_t>(y) * width + x] =
                        static_cast<uint8_t>((x * (3 + c) + y * (7 - c) + x * y) & 0xFF);
            // Selecting a plane decides what the next rectangle call works on, so it has to come
            // before each write. The shift gives plane bits 1, 2 and 4. Rectangle arguments run
            // top, left, bottom, right.
            EXPECT_GE(TmmSelectImage(PlaneHandleFromMask(&base, static_cast<uint8_t>(1 << c))), 0);
            EXPECT_GE(TmmPutPlaneRect(rows.data(), 0, 0, height, width), 0);
        }
        // A mask of 255 over the whole plane and the selection rectangle set below describe the
        // same selection, so they have to be changed together.
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&base)), 0);
        EXPECT_GE(TmmFillPlaneRectForDepth(255, 0, 0, height, width), 0);
        base.selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        AllocateSelectionOutline(window->image);
        return window;
    }
    // Returns one plane as a byte per pixel, row after row. The size comes from the plane and not
    // from the window, so a floating layer gives a smaller result than the picture under it.
    static std::vector<uint8_t> Read(const ImagePlaneDescriptor& plane, uint8_t bit)
    {
        std::vector<uint8_t> out(static_cast<size_t>(plane.width) * plane.height);
        EXPECT_GE(TmmSelectImage(PlaneHandleFromMask(&plane, bit)), 0);
        EXPECT_GE(TmmGetPlaneRect(out.data(), 0, 0, plane.height, plane.width), 0);
        return out;
    }
    // Selects a rectangle as the tool would, from four corner points. The far corner counts as
    // inside: 8, 8 to 40, 32 selects 33 by 25 pixels. A failed assertion in here leaves this
    // helper only, and the calling test goes on.
    static void Rectangle(ImageDescriptorRecord* image, uint16_t view, int16_t mode, ShortRect r)
    {
        SelectionPointList* list = LockSelectionPointList();
        ASSERT_NE(list, nullptr);
        UnlockSelectionPointList();
        // The point list is shared between calls, so corners left from an earlier rectangle have
        // to go before the new ones are appended.
        ClearSelectionPointList();
        AppendSelectionPoint(ShortPoint(r.left, r.top));
        AppendSelectionPoint(ShortPoint(r.right, r.top));
        AppendSelectionPoint(ShortPoint(r.right, r.bottom));
        AppendSelectionPoint(ShortPoint(r.left, r.bottom));
        ASSERT_EQ(RunSelectionToolCommand(image, view, mode, kToolTypeRectangle, 0), 0);
    }

    ImageOperationServices services_;
    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    std::vector<ImageWindowRecord*> windows_;
};

TEST_F(JournalSessionTest, ALongSessionReplaysToTheSamePixels)
{
    ImageWindowRecord* window = Window(96, 64);
    ImageDescriptorRecord* image = window->image;
    // Attaching stores the journal in the image, which is how commands find it and how TearDown
    // later deletes it.
    auto* journal = new JournalOperationRecord;
    journal->AttachImage(image);
    const uint16_t view = window->viewMask;
    // Names the failing step and carries on, so one run shows every step that went wrong.
    auto step = [](const char* name, int16_t status) { EXPECT_EQ(status, 0) << name; };

    Rectangle(image, view, 1, ShortRect(8, 8, 40, 32));
    step("flip", ExecuteImageCommand(window, 5162));
    // The amount is set ahead of the command, which takes no amount argument here. The same holds
    // for the second blur and for the feather amount.
    SetCommand5143Amount(3);
    step("blur", ExecuteImageCommand(window, 5143));
    step("undo", ExecuteImageCommand(window, kCommandUndo));
    step("redo", ExecuteImageCommand(window, kCommandRedo));
    // This last undo leaves the blur marked undone. The commands after it are appended behind the
    // marked item, which stays in the list and has to be skipped by replay.
    step("undo", ExecuteImageCommand(window, kCommandUndo));
    step("invert", ExecuteImageCommand(window, kCommandInvertSelection));
    step("flip v", ExecuteImageCommand(window, 5163));
    step("all", ExecuteImageCommand(window, kCommandSelectAll));
    Rectangle(image, view, 1, ShortRect(48, 16, 80, 48));
    // The cut gets the top left corner of the rectangle just selected, the move gets a different
    // point, and putting the selection down takes no position of its own.
    step("cut", RunFloatImageCommand(image, view, kCommandFloatCut, ShortPoint(48, 16)));
    step("move", RunFloatImageCommand(image, view, kCommandFloatMove, ShortPoint(8, 24)));
    step("place", RunFloatImageCommand(image, view, kCommandPlaceAndSelect, ShortPoint()));
    SetFeatherAmount(4);
    Rectangle(image, view, 1, ShortRect(16, 8, 64, 56));
    step("feather", ExecuteImageCommand(window, kCommandFeatherSelection));
    SetCommand5143Amount(2);
    step("blur 2", ExecuteImageCommand(window, 5143));
    // The second blur ends undone as well, so neither blur may leave a trace in the replayed
    // pixels.
    step("undo", ExecuteImageCommand(window, kCommandUndo));
    step("flip again", ExecuteImageCommand(window, 5162));
    Rectangle(image, view, 1, ShortRect(0, 0, 48, 32));
    step("crop", ExecuteImageCommand(window, kCommandCrop));
    step("all", ExecuteImageCommand(window, kCommandSelectAll));
    // Read after the crop, because the request below has to describe the cropped picture and not
    // the 96 by 64 one.
    const auto w = static_cast<int16_t>(image->width), h = static_cast<int16_t>(image->height);
    TransformRequest doubled;
    doubled.source = ShortRect(0, 0, w, h);
    doubled.destination = ShortRect(0, 0, static_cast<int16_t>(w * 2), static_cast<int16_t>(h * 2));
    // The centre of the doubled picture in eighths of a pixel. Its columns run from 0 to 2w - 1,
    // so the middle is w - 1/2, which is 8w - 4 eighths: for a width of 49, 48.5 pixels or 388
    // eighths. The next line gives the source centre in whole pixels, 24 for that width.
    doubled.centreEighths = ShortPoint(static_cast<int16_t>(w * 8 - 4), static_cast<int16_t>(h * 8 - 4));
    doubled.centre = ShortPoint(static_cast<int16_t>(w / 2), static_cast<int16_t>(h / 2));
    doubled.xScale = doubled.yScale = 512;
    step("select none", ExecuteImageCommand(window, kCommandSelectNone));
    step("double", TransformImageArea(window, doubled));

    const int width = image->width, height = image->height;
    // Planes are kept in the order 1, 2, 4, 0x80, and the comparison below walks the same order
    // with n. A current plane of 2 means a floating layer, held in planes[1]; otherwise the
    // picture in planes[0] is read.
    std::vector<std::vector<uint8_t>> planes;
    for (uint8_t bit : {0x01, 0x02, 0x04, 0x80})
        planes.push_back(Read(image->planes[image->currentPlane == 2 ? 1 : 0], bit));
    // The crop is an item of its own, between the selection it crops to and
    // the select-all after it.
    ASSERT_EQ(journal->GetCount(), 19);
    // The commands up to here fill indexes 0 to 14, because undo and redo only change marks and
    // append nothing. The crop is thus index 15, and select all, select none and the doubling
    // bring the count to 19.
    EXPECT_EQ(journal->GetItem(15).category, kJournalTransform);
    EXPECT_EQ(journal->GetItem(15).operation, 4);
    EXPECT_EQ(journal->GetItem(15).size, 0);
    // A fresh picture starts 96 wide, so the width comparison after the replay would prove nothing
    // if the session ended at that width.
    ASSERT_NE(width, 96);

    ImageWindowRecord* other = Window(96, 64);
    // A copy is replayed so that the session's journal stays attached to its own image. The copy
    // has to carry the undone marks too, or the undone blurs would run.
    JournalOperationRecord* copy = journal->CopyOperations();
    ASSERT_NE(copy, nullptr);
    copy->AttachImage(other->image);
    // Replay runs real commands on an image that carries this same list. With recording stopped,
    // nothing they do can be appended to the list being walked.
    copy->StopRecording();
    EXPECT_EQ(copy->ReplayOperations(), 0);
    EXPECT_EQ(other->image->width, width);
    EXPECT_EQ(other->image->height, height);
    EXPECT_EQ(other->image->currentPlane, image->currentPlane);
    int n = 0;
    for (uint8_t bit : {0x01, 0x02, 0x04, 0x80}) {
        const auto got = Read(other->image->planes[other->image->currentPlane == 2 ? 1 : 0], bit);
        // Counting differences gives one number per plane on failure in place of two long dumps.
        // The loop is bounded by both sizes, since a size mismatch reported above does not end the
        // test.
        int differ = 0;
        for (size_t i = 0; i < got.size() && i < planes[n].size(); ++i)
            differ += got[i] != planes[n][i];
        EXPECT_EQ(differ, 0) << "plane " << int(bit);
        ++n;
    }
    // The copy is deleted here, so the image's pointer to it has to be cleared as well; otherwise
    // TearDown would delete it a second time.
    delete copy;
    other->image->journal = nullptr;
}

} // namespace

namespace {
// Undo, a new command, undo and redo of that command: the picture has the
// first command and the new one, and so has the replay.
TEST_F(JournalSessionTest, RedoOfACommandMadeAfterAnUndoReplaysThatCommand)
{
    ImageWindowRecord* window = Window(96, 64);
    ImageDescriptorRecord* image = window->image;
    auto* journal = new JournalOperationRecord;
    journal->AttachImage(image);
    auto step = [](const char* name, int16_t status) { EXPECT_EQ(status, 0) << name; };
    step("flip", ExecuteImageCommand(window, 5162));
    step("flip v", ExecuteImageCommand(window, 5163));
    // Marks the vertical flip, item 1. The blur that follows becomes item 2, so the next undo
    // leaves two marked items side by side, and redo has to pick the later one.
    step("undo", ExecuteImageCommand(window, kCommandUndo));
    SetCommand5143Amount(3);
    step("blur", ExecuteImageCommand(window, 5143));
    step("undo", ExecuteImageCommand(window, kCommandUndo));
    step("redo", ExecuteImageCommand(window, kCommandRedo));
    ASSERT_EQ(journal->GetCount(), 3);
    // Item 1 keeps its mark although redo ran after it, and item 2 has lost its own. Had redo
    // cleared the older mark, replay would flip the picture vertically and leave out the blur.
    EXPECT_EQ(journal->GetItem(1).category, kJournalTransform | kJournalUndoneBit);
    EXPECT_EQ(journal->GetItem(2).category, kJournalFilter);
    const auto live = Read(image->planes[0], 0x01);
    ImageWindowRecord* other = Window(96, 64);
    JournalOperationRecord* copy = journal->CopyOperations();
    copy->AttachImage(other->image);
    copy->StopRecording();
    EXPECT_EQ(copy->ReplayOperations(), 0);
    const auto got = Read(other->image->planes[0], 0x01);
    int differ = 0;
    for (size_t i = 0; i < got.size(); ++i)
        differ += got[i] != live[i];
    EXPECT_EQ(differ, 0);
    delete copy;
    other->image->journal = nullptr;
}
} // namespace

namespace {
// Every pixel of the current plane, channel after channel, then its mask.
std::vector<uint8_t> PlanePixels(const ImageDescriptorRecord* image)
{
    const ImagePlaneDescriptor& plane = image->planes[image->currentPlane == 2 ? 1 : 0];
    const size_t size = static_cast<size_t>(plane.width) * plane.height;
    std::vector<uint8_t> all;
    for (uint8_t bit : {0x01, 0x02, 0x04, 0x80}) {
        // An 8-bit plane has one channel, so bits 0x02 and 0x04 are skipped while the mask is
        // still read. A 96 by 64 picture gives 4 * 6144 = 24576 bytes in RGB and 2 * 6144 = 12288
        // otherwise.
        if (bit != 0x80 && bit > (plane.depth == 24 ? 0x04 : 0x01))
            continue;
        std::vector<uint8_t> one(size);
        EXPECT_GE(TmmSelectImage(PlaneHandleFromMask(&plane, bit)), 0);
        EXPECT_GE(TmmGetPlaneRect(one.data(), 0, 0, plane.height, plane.width), 0);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

// Clear and Cut on RGB (also one channel viewed alone), grey and indexed
// pictures, with the whole picture, a rectangle, a feathered rectangle and
// an inverted rectangle selected, and a clear or cut taken back by Undo
// after a mirror of the whole picture and a selection (Undo must mark no
// item but the clear's): the journal replayed on a fresh copy gives the
// pixels and mask the session left.
TEST_F(JournalSessionTest, ClearAndCutReplayToTheSamePixels)
{
    struct Case {
        const char* name;
        int type;
        int16_t command;
        int selection; // 0 all, 1 rectangle, 2 feathered, 3 inverted
        // Mirrors the whole picture first and takes the clear or cut back at the end, so the
        // mirror is the change to the pixels that must remain.
        bool mirrorThenUndo;
        uint16_t view = 0; // 0: the picture's own channels
    };
    const Case cases[] = {
        {"rgb clear all", kImageTypeRgb, kCommandClear, 0, false},
        {"rgb clear rectangle", kImageTypeRgb, kCommandClear, 1, false},
        {"rgb clear feathered", kImageTypeRgb, kCommandClear, 2, false},
        {"rgb clear inverted", kImageTypeRgb, kCommandClear, 3, false},
        {"rgb cut rectangle", kImageTypeRgb, kCommandClipboardCut, 1, false},
        {"rgb cut feathered", kImageTypeRgb, kCommandClipboardCut, 2, false},
        {"grey clear rectangle", kImageTypeGrey, kCommandClear, 1, false},
        {"grey cut inverted", kImageTypeGrey, kCommandClipboardCut, 3, false},
        {"indexed clear feathered", kImageTypeIndexed, kCommandClear, 2, false},
        {"indexed cut rectangle", kImageTypeIndexed, kCommandClipboardCut, 1, false},
        {"rgb mirror, clear, undo", kImageTypeRgb, kCommandClear, 1, true},
        {"indexed mirror, cut, undo", kImageTypeIndexed, kCommandClipboardCut, 1, true},
        {"rgb green alone, clear feathered", kImageTypeRgb, kCommandClear, 2, false, 0x02},
        {"rgb blue alone, cut rectangle", kImageTypeRgb, kCommandClipboardCut, 1, false, 0x04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageWindowRecord* window = Window(96, 64, c.type);
        // Narrowed before any command runs, since the selection is made with this view and the
        // clear or cut works through the same window.
        if (c.view != 0)
            window->viewMask = c.view;
        ImageDescriptorRecord* image = window->image;
        auto* journal = new JournalOperationRecord;
        journal->AttachImage(image);
        // Kept to show later that the session changed something; without that check a replay that
        // did nothing could pass.
        const std::vector<uint8_t> untouched = PlanePixels(image);
        if (c.mirrorThenUndo) {
            ASSERT_EQ(ExecuteImageCommand(window, 5162), 0);
        }
        // Feathering and inverting both start from this rectangle, so selections 2 and 3 pass
        // through here first. The mirror above ran before it, while the whole picture was still
        // selected.
        if (c.selection != 0)
            Rectangle(image, window->viewMask, 1, ShortRect(8, 8, 40, 32));
        if (c.selection == 2) {
            SetFeatherAmount(4);
            ASSERT_EQ(ExecuteImageCommand(window, kCommandFeatherSelection), 0);
        }
        if (c.selection == 3) {
            ASSERT_EQ(ExecuteImageCommand(window, kCommandInvertSelection), 0);
        }
        ASSERT_EQ(ExecuteImageCommand(window, c.command), 0);
        if (c.mirrorThenUndo) {
            ASSERT_EQ(ExecuteImageCommand(window, kCommandUndo), 0);
        }
        const std::vector<uint8_t> live = PlanePixels(image);
        ASSERT_NE(live, untouched);

        // This window is not given the case's single-channel view. The journal is attached to the
        // image and not to the window, so which channel was cleared has to come from the items
        // themselves.
        ImageWindowRecord* other = Window(96, 64, c.type);
        JournalOperationRecord* copy = journal->CopyOperations();
        ASSERT_NE(copy, nullptr);
        copy->AttachImage(other->image);
        copy->StopRecording();
        EXPECT_EQ(copy->ReplayOperations(), 0);
        const std::vector<uint8_t> replayed = PlanePixels(other->image);
        // Stops on a size mismatch, because the loop below indexes both results with the live
        // size.
        ASSERT_EQ(replayed.size(), live.size());
        int differ = 0;
        for (size_t i = 0; i < live.size(); ++i)
            differ += replayed[i] != live[i];
        EXPECT_EQ(differ, 0);
        delete copy;
        other->image->journal = nullptr;
    }
    // Feather amount and clipboard are shared beyond this test, so they are put in order for the
    // tests after it. The clipboard is released while engine memory still runs.
    SetFeatherAmount(50);
    ReleaseEngineClipboard();
}
} // namespace

namespace {
// A crop while a selection floats (mirrored, or lifted and moved) on RGB,
// grey and indexed pictures: the crop keeps what the window showed, the
// journal replayed on a fresh copy gives the same size and pixels, and
// after Undo the journal still replays to what the window shows.
TEST_F(JournalSessionTest, ACropOfAFloatingSelectionReplaysToTheSamePixels)
{
    struct Case {
        const char* name;
        int type;
        bool moved; // lifted and moved, else mirrored in place
    };
    const Case cases[] = {
        {"rgb mirrored", kImageTypeRgb, false},  {"rgb moved", kImageTypeRgb, true},
        {"grey mirrored", kImageTypeGrey, false}, {"indexed moved", kImageTypeIndexed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageWindowRecord* window = Window(96, 64, c.type);
        ImageDescriptorRecord* image = window->image;
        const uint16_t view = window->viewMask;
        auto* journal = new JournalOperationRecord;
        journal->AttachImage(image);
        Rectangle(image, view, 1, ShortRect(8, 8, 40, 32));
        // Two ways to get a floating layer: a cut and a move, which put it somewhere else, or a
        // mirror, which floats it in place. Each ends with current plane 2, which the crop below
        // depends on.
        if (c.moved) {
            ASSERT_EQ(RunFloatImageCommand(image, view, kCommandFloatCut, ShortPoint(8, 8)), 0);
            ASSERT_EQ(RunFloatImageCommand(image, view, kCommandFloatMove, ShortPoint(48, 24)), 0);
        } else {
            ASSERT_EQ(ExecuteImageCommand(window, 5163), 0);
        }
        ASSERT_EQ(image->currentPlane, 2);
        const std::vector<uint8_t> floating = PlanePixels(image);
        ASSERT_EQ(ExecuteImageCommand(window, kCommandCrop), 0);
        // Both corners of the rectangle are inside it: 40 - 8 + 1 is 33 and 32 - 8 + 1 is 25.
        ASSERT_EQ(image->width, 33);
        ASSERT_EQ(image->height, 25);
        // What floated is what is left, less the selection's mask.
        const std::vector<uint8_t> cropped = PlanePixels(image);
        // The mask comes last in the pixel list, so a prefix holds just the colours: 33 * 25 * 3 =
        // 2475 bytes in RGB, 825 in an 8-bit picture.
        const size_t channels = static_cast<size_t>(33) * 25 * (c.type == kImageTypeRgb ? 3 : 1);
        EXPECT_TRUE(std::equal(cropped.begin(), cropped.begin() + channels, floating.begin()));

        // Each call builds a fresh window and copies the journal as it stands, so it follows the
        // marks set by the undo or redo just before. Width and height are added because the pixel
        // list carries no shape; they fit a byte, the largest being 96.
        auto replayed = [&]() {
            ImageWindowRecord* other = Window(96, 64, c.type);
            JournalOperationRecord* copy = journal->CopyOperations();
            copy->AttachImage(other->image);
            copy->StopRecording();
            EXPECT_EQ(copy->ReplayOperations(), 0);
            std::vector<uint8_t> pixels = PlanePixels(other->image);
            pixels.push_back(static_cast<uint8_t>(other->image->width));
            pixels.push_back(static_cast<uint8_t>(other->image->height));
            delete copy;
            other->image->journal = nullptr;
            return pixels;
        };
        auto shown = [&]() {
            std::vector<uint8_t> pixels = PlanePixels(image);
            pixels.push_back(static_cast<uint8_t>(image->width));
            pixels.push_back(static_cast<uint8_t>(image->height));
            return pixels;
        };
        EXPECT_EQ(replayed(), shown());
        // The first undo takes back the crop, the second the move or the mirror. After each, the
        // marked items must be exactly those the window no longer shows.
        for (int undo = 1; undo <= 2; ++undo) {
            SCOPED_TRACE(undo);
            ASSERT_EQ(ExecuteImageCommand(window, kCommandUndo), 0);
            EXPECT_EQ(replayed(), shown());
        }
        ASSERT_EQ(ExecuteImageCommand(window, kCommandRedo), 0);
        ASSERT_EQ(ExecuteImageCommand(window, kCommandRedo), 0);
        EXPECT_EQ(shown().size(), cropped.size() + 2);
        EXPECT_EQ(replayed(), shown());
    }
}
} // namespace

namespace {
// A mirror of a selection while one channel of an RGB picture is viewed
// alone: that channel of the selected area floats mirrored, the other
// channels stay as they were, Undo and Redo give back each state exactly
// and the journal replays to the same pixels.
TEST_F(JournalSessionTest, AMirrorOfOneChannelViewedAloneMovesThatChannel)
{
    for (uint16_t view : {0x01, 0x02, 0x04}) {
        // The explicit type makes the list hold int16_t, the type the command call takes. As the
        // checks below show, 5162 mirrors left to right and 5163 top to bottom.
        for (int16_t command : {int16_t{5162}, int16_t{5163}}) {
            SCOPED_TRACE(::testing::Message() << "view " << view << ", command " << command);
            ImageWindowRecord* window = Window(96, 64);
            window->viewMask = view;
            ImageDescriptorRecord* image = window->image;
            auto* journal = new JournalOperationRecord;
            journal->AttachImage(image);
            std::vector<std::vector<uint8_t>> channels;
            for (uint8_t bit : {0x01, 0x02, 0x04})
                channels.push_back(Read(image->planes[0], bit));
            Rectangle(image, view, 1, ShortRect(8, 8, 40, 32));
            // Copied by value before the mirror runs, so later checks use the area as it was
            // selected whatever the command does to the plane's own rectangle.
            const ShortRect area = image->planes[0].selection;
            const std::vector<uint8_t> before = PlanePixels(image);
            ASSERT_EQ(ExecuteImageCommand(window, command), 0);
            ASSERT_EQ(image->currentPlane, 2);
            const ImagePlaneDescriptor& floating = image->planes[1];
            ASSERT_EQ(floating.width, area.right - area.left);
            ASSERT_EQ(floating.height, area.bottom - area.top);
            // The layer holds a single channel and keeps it in its first plane, so bit 0x01 is
            // read even when the view is 0x02 or 0x04. The source channel is found from the view's
            // bit position: 0x04 gives index 2.
            const std::vector<uint8_t> mirrored = Read(floating, 0x01);
            const std::vector<uint8_t>& source = channels[static_cast<size_t>(std::countr_zero(unsigned{view}))];
            int wrong = 0;
            for (int y = 0; y < floating.height; ++y) {
                for (int x = 0; x < floating.width; ++x) {
                    // Finds where a mirrored pixel came from. For a layer 33 wide over an area
                    // starting at 8, 8, command 5162 takes layer pixel 0, 0 from offset 32, which
                    // is column 40 of row 8, or index 8 * 96 + 40 = 808.
                    const int fromX = command == 5162 ? floating.width - 1 - x : x;
                    const int fromY = command == 5163 ? floating.height - 1 - y : y;
                    wrong += mirrored[static_cast<size_t>(y) * floating.width + x] !=
                             source[static_cast<size_t>(area.top + fromY) * 96 + area.left + fromX];
                }
            }
            EXPECT_EQ(wrong, 0);
            // The viewed channel is left out of this check, because its area was lifted into the
            // layer.
            for (uint8_t bit : {0x01, 0x02, 0x04}) {
                if (bit != view) {
                    EXPECT_EQ(Read(image->planes[0], bit), channels[static_cast<size_t>(std::countr_zero(unsigned{bit}))]);
                }
            }
            const std::vector<uint8_t> after = PlanePixels(image);
            ASSERT_EQ(ExecuteImageCommand(window, kCommandUndo), 0);
            EXPECT_EQ(PlanePixels(image), before);
            ASSERT_EQ(ExecuteImageCommand(window, kCommandRedo), 0);
            EXPECT_EQ(PlanePixels(image), after);

            ImageWindowRecord* other = Window(96, 64);
            other->viewMask = view;
            // Copied after the undo and redo, so the mirror's item has been marked and unmarked
            // once and must run again in the replay.
            JournalOperationRecord* copy = journal->CopyOperations();
            copy->AttachImage(other->image);
            copy->StopRecording();
            EXPECT_EQ(copy->ReplayOperations(), 0);
            EXPECT_EQ(PlanePixels(other->image), after);
            delete copy;
            other->image->journal = nullptr;
        }
    }
}
} // namespace

namespace {
// A moved selection shown at 25 percent (the blend controls journaled after
// the move, as their dialog's OK or a paste at a set opacity leave them),
// then put down: the journal replays to the same pixels, and after each
// Undo and Redo still replays to what the window shows, the controls being
// no undo step of their own.
TEST_F(JournalSessionTest, BlendControlsJournaledBetweenCommandsLeaveUndoAndReplayInStep)
{
    ImageWindowRecord* window = Window(64, 48);
    ImageDescriptorRecord* image = window->image;
    const uint16_t view = window->viewMask;
    auto* journal = new JournalOperationRecord;
    journal->AttachImage(image);
    Rectangle(image, view, 1, ShortRect(4, 4, 28, 20));
    ASSERT_EQ(RunFloatImageCommand(image, view, kCommandFloatCut, ShortPoint(4, 4)), 0);
    ASSERT_EQ(RunFloatImageCommand(image, view, kCommandFloatMove, ShortPoint(30, 20)), 0);
    // The controls are shared state, so the opacity is set before they are journaled and before
    // the selection is put down. The reset at the end keeps later tests from blending at 25.
    GetFloatImageControls().opacity = 25;
    ASSERT_EQ(AppendFloatControlsRecord(image, view), 0);
    ASSERT_EQ(RunFloatImageCommand(image, view, kCommandPlaceAndSelect, ShortPoint()), 0);

    // The picture under any layer, then the layer.
    auto state = [](const ImageDescriptorRecord* of) {
        // A copy of the descriptor, not of the pixels: its planes still refer to the same image
        // data. Changing the current plane on the copy makes PlanePixels read the picture under
        // the layer and leaves the real image as it was.
        ImageDescriptorRecord base = *of;
        base.currentPlane = 1;
        std::vector<uint8_t> pixels = PlanePixels(&base);
        pixels.push_back(static_cast<uint8_t>(of->currentPlane));
        if (of->currentPlane == 2) {
            // The position is part of the state, since two layers with equal pixels at different
            // places would otherwise compare equal. One byte each is enough for positions inside a
            // 64 by 48 picture.
            pixels.push_back(static_cast<uint8_t>(of->planes[1].origin.x));
            pixels.push_back(static_cast<uint8_t>(of->planes[1].origin.y));
            const std::vector<uint8_t> layer = PlanePixels(of);
            pixels.insert(pixels.end(), layer.begin(), layer.end());
        }
        return pixels;
    };
    auto replayed = [&]() {
        ImageWindowRecord* other = Window(64, 48);
        JournalOperationRecord* copy = journal->CopyOperations();
        copy->AttachImage(other->image);
        copy->StopRecording();
        EXPECT_EQ(copy->ReplayOperations(), 0);
        std::vector<uint8_t> pixels = state(other->image);
        delete copy;
        other->image->journal = nullptr;
        return pixels;
    };
    const std::vector<uint8_t> placed = state(image);
    EXPECT_EQ(replayed(), placed);
    // The items are selection 0, cut 1, move 2, controls 3 and place 4. The three undos have to
    // mark 4, then 2, then 1; marking 3 on the second would leave the journal a step behind the
    // window.
    for (int undo = 1; undo <= 3; ++undo) {
        SCOPED_TRACE(undo);
        ASSERT_EQ(ExecuteImageCommand(window, kCommandUndo), 0);
        EXPECT_EQ(replayed(), state(image));
    }
    // Redo clears the marks in the opposite order, 1, 2 and 4, again passing over the controls, so
    // the last round has to end in the placed state.
    for (int redo = 1; redo <= 3; ++redo) {
        SCOPED_TRACE(redo);
        ASSERT_EQ(ExecuteImageCommand(window, kCommandRedo), 0);
        EXPECT_EQ(replayed(), state(image));
    }
    EXPECT_EQ(state(image), placed);
    ResetFloatImageControls();
}
} // namespace
