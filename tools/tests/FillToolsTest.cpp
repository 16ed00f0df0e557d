// The bucket and gradient tools on an image: their mouse handling, the
// fill command under undo, their journal records and replay, and the
// journal items of paint strokes, and the two tools' option dialogs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/raster/PatternTile.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/JournalOperationRecord.h"
#include "model/JournalReplay.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "model/UndoStore.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "platform/win/UserConstants.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "services/Status.h"
#include "services/tests/ProgramDialogHost.h"
#include "tools/ColorPicker.h"
#include "tools/CurrentColors.h"
#include "tools/FillEngine.h"
#include "tools/FillTools.h"
#include "tools/SelectionPointList.h"
#include "tools/ToolStrokeJournal.h"
#include "tools/ToolTypeOptions.h"

namespace {

// Collects the reported code and detail pairs for the tests. The handler captures nothing, so the
// list stands at namespace scope and SetUp empties it.
std::vector<std::pair<int16_t, int16_t>> g_fillToolReports;

// A tile that paints nothing, as a tile does on a 1-bit image.
class BilevelTile : public PatternTile {
public:
    int FillRect(ShapeTarget&, const ShortRect&, int) override { return 0; }
};
// The pattern provider hands out a pointer to this tile, so it has to outlive the provider call;
// TearDown removes the provider.
BilevelTile g_tile;

// A test builds a Picture, a Window on it and, where recording matters, a Journal, then drives the
// tools with the same mouse messages a view would pass on. The tools' mode word, midpoint, colours
// and mouse state live outside these objects, so SetUp gives them known values. Replay tests feed
// the recorded items back through the handlers installed here.
class FillToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill"), 256);
        ASSERT_TRUE(memory_->Started());
        g_fillToolReports.clear();
        SetReportErrorCodeHandler([](int16_t code, int16_t detail) { g_fillToolReports.emplace_back(code, detail); });
        InstallFillJournalReplays();
        // One word holds the settings of both tools. As the tests use it, the low bits give the
        // bucket's mode (0 region, 1 whole selection, 2 pattern), 0x10 is the tint, bit 7 the
        // linear shape, and the hue model starts at bit 10.
        SetFillToolWord(0);
        SetGradientMidpoint(50);
        ResetFillToolMouse();
        // The two colours differ in every channel, and their red values 200 and 10 occur nowhere
        // in the picture's greys 60, 100 and 180, so one channel shows which pixels were filled.
        const BYTE fg[4] = {200, 30, 40, 0}, bg[4] = {10, 90, 250, 0};
        SetForegroundColor(fg);
        SetBackgroundColor(bg);
    }
    void TearDown() override
    {
        SetReportErrorCodeHandler(nullptr);
        SetCurrentPatternTileProvider(nullptr);
        // Handlers stay registered beyond a test unless removed, so the fill and brush categories
        // and the paint call are all cleared here.
        SetJournalReplayHandler(kJournalFill, nullptr);
        SetJournalReplayHandler(kJournalBrush, nullptr);
        SetReplayPaintStrokeCall(nullptr);
        ResetToolTypeOptions();
        FreeSelectionPointList();
        // Journals are detached while their images still exist; the images are freed further down.
        for (auto& journal : journals_)
            journal->AttachImage(nullptr);
        journals_.clear();
        for (ImageDescriptorRecord* image : images_) {
            // An active outline is deactivated before its block is freed, and the block goes
            // before the image it belongs to.
            if (HasSelectionOutline(image))
                DeactivateSelectionOutline(image);
            FreeSelectionOutline(image);
            FreeImage(image);
        }
        memory_.reset();
    }

    // An RGB picture: left half grey 100, right half grey 180, a band of 60
    // in rows 4 and 5; wholly selected.
    ImageDescriptorRecord* Picture(int depth = 24, int type = 3)
    {
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, 24, 12, 0);
        images_.push_back(image);
        // Test pixels are passed as at least one byte each: 1 / 8 is 0 in integer arithmetic, so
        // the 1-bit depth needs its own case.
        const int n = depth == 1 ? 1 : depth / 8;
        std::vector<uint8_t> bytes;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 24; ++x)
                for (int c = 0; c < n; ++c)
                    bytes.push_back(depth == 1 ? (x < 12 ? 0 : 255)
                                               : (y == 4 || y == 5 ? 60 : (x < 12 ? 100 : 180)));
        WritePlanePixels(image->planes[0], bytes);
        EXPECT_EQ(ApplySelectionMaskCommand(image, 0, kSelectAllCommand), 0);
        image->planes[0].selection = ShortRect(0, 0, 24, 12);
        return image;
    }
    ImageWindowRecord* Window(ImageDescriptorRecord* image)
    {
        auto window = std::make_unique<ImageWindowRecord>();
        window->image = image;
        // RGB pictures are viewed with all three channels; 8-bit and 1-bit pictures have a single
        // channel.
        window->viewMask = image->depth == 24 ? 0x87 : 0x81;
        windows_.push_back(std::move(window));
        // The vector holds pointers to the windows, so the returned address stays valid when more
        // windows are added.
        return windows_.back().get();
    }
    JournalOperationRecord* Journal(ImageDescriptorRecord* image)
    {
        journals_.push_back(std::make_unique<JournalOperationRecord>());
        // An attached journal receives the items of later fills on the image. Fills made before
        // this call are not in it.
        journals_.back()->AttachImage(image);
        return journals_.back().get();
    }
    // Sends a press at the start, one move and a release at the end, as a gradient needs. Points
    // outside the image are passed on unchanged, so holding them to the plane is left to the tool.
    static void Drag(ImageWindowRecord* window, ShortPoint from, ShortPoint to)
    {
        FillToolMouse(window, WM_LBUTTONDOWN, from.x, from.y, from.x, from.y, kToolKindGradient);
        FillToolMouse(window, WM_MOUSEMOVE, to.x, to.y, to.x, to.y, kToolKindGradient);
        FillToolMouse(window, WM_LBUTTONUP, to.x, to.y, to.x, to.y, kToolKindGradient);
    }
    // The bucket acts on the press alone, so no release is sent.
    static void Click(ImageWindowRecord* window, ShortPoint at)
    {
        FillToolMouse(window, WM_LBUTTONDOWN, at.x, at.y, at.x, at.y, kToolKindBucket);
    }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    std::vector<ImageDescriptorRecord*> images_;
    std::vector<std::unique_ptr<ImageWindowRecord>> windows_;
    std::vector<std::unique_ptr<JournalOperationRecord>> journals_;
};

TEST_F(FillToolsTest, TheBucketFillsTheSimilarRegionUnderTheClickAndKeepsTheSelection)
{
    ImageDescriptorRecord* image = Picture();
    ImageWindowRecord* window = Window(image);
    std::vector<uint8_t> mask;
    {
        mask.resize(24 * 12);
        // The mask is read before the click so that the selection can be compared byte by byte
        // afterwards. The rectangle alone could be right while the mask inside it had changed.
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
        ASSERT_EQ(TmmGetPlaneRect(mask.data(), 0, 0, 12, 24), kTmmOk);
    }
    Click(window, ShortPoint(3, 2));
    const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x) {
            const uint8_t* p = &bytes[(y * 24 + x) * 3];
            // The fill spreads from (3, 2) over the grey 100 and stops at the band, 40 levels
            // away, and at column 12, 80 levels away. The grey 100 below the band has the same
            // value but is not joined to the click, so it stays.
            const bool filled = x < 12 && y < 4; // the grey 100 above the band
            EXPECT_EQ(p[0], filled ? 200 : (y == 4 || y == 5 ? 60 : (x < 12 ? 100 : 180))) << x << "," << y;
        }
    std::vector<uint8_t> after(24 * 12);
    ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
    ASSERT_EQ(TmmGetPlaneRect(after.data(), 0, 0, 12, 24), kTmmOk);
    EXPECT_EQ(after, mask);
    const ShortRect kept = image->planes[0].selection;
    EXPECT_TRUE(kept.left == 0 && kept.top == 0 && kept.right == 24 && kept.bottom == 12);
    EXPECT_EQ(image->changed, 1);
    EXPECT_TRUE(CanUndo(image));
}

// The selection a region fill began with is the selection after it, on
// pictures of every depth: columns 0 to 19 of the 24 are selected, and the
// similar region under the click (the left half) is smaller than that.
TEST_F(FillToolsTest, ARegionFillGivesBackTheWholeSelectionItBeganWith)
{
    // One picture each of 24, 8 and 1 bit, with the matching image type.
    const struct {
        int depth;
        int type;
    } kPictures[] = {{24, 3}, {8, 1}, {1, 0}};
    for (const auto& kind : kPictures) {
        ImageDescriptorRecord* image = Picture(kind.depth, kind.type);
        ImageWindowRecord* window = Window(image);
        std::vector<uint8_t> mask(24 * 12, 0);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x)
                mask[y * 24 + x] = 255;
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
        ASSERT_EQ(TmmPutPlaneRect(mask.data(), 0, 0, 12, 24), kTmmOk);
        // The rectangle is set to the bounds of the mask written above. Both are state that the
        // fill has to give back.
        image->planes[0].selection = ShortRect(0, 0, 20, 12);

        Click(window, ShortPoint(2, 2));

        // The undo step shows that a fill really took place; without it an unchanged mask would
        // prove nothing.
        EXPECT_TRUE(CanUndo(image)) << kind.depth;
        std::vector<uint8_t> after(24 * 12);
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
        ASSERT_EQ(TmmGetPlaneRect(after.data(), 0, 0, 12, 24), kTmmOk);
        EXPECT_EQ(after, mask) << kind.depth;
        const ShortRect kept = image->planes[0].selection;
        EXPECT_TRUE(kept.left == 0 && kept.top == 0 && kept.right == 20 && kept.bottom == 12) << kind.depth;
    }
}

TEST_F(FillToolsTest, AClickOutsideTheSelectionDoesNothing)
{
    ImageDescriptorRecord* image = Picture();
    ImageWindowRecord* window = Window(image);
    std::vector<uint8_t> mask(24 * 12, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            mask[y * 24 + x] = 255;
    ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
    ASSERT_EQ(TmmPutPlaneRect(mask.data(), 0, 0, 12, 24), kTmmOk);
    image->planes[0].selection = ShortRect(0, 0, 6, 4);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    // Mode 0 fills the similar region and mode 1 the whole selection. The point (15, 8) lies in
    // the picture but outside the 6 by 4 selection, and x = 30 lies outside the 24 columns.
    // Neither may fill in either mode.
    for (const uint32_t mode : {0u, 1u}) {
        SetFillToolWord(mode);
        Click(window, ShortPoint(15, 8));
        Click(window, ShortPoint(30, 2)); // off the image
    }
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    EXPECT_FALSE(CanUndo(image));
    // Inside, the whole-selection mode fills the selection alone.
    SetFillToolWord(1);
    // The same mode now has to fill, which shows that the clicks above were refused for their
    // place and not for the mode.
    Click(window, ShortPoint(2, 2));
    const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x)
            EXPECT_EQ(bytes[(y * 24 + x) * 3] == 200, x < 6 && y < 4) << x << "," << y;
}

TEST_F(FillToolsTest, APatternRegionFillOnABilevelImageFailsAndRestoresTheImage)
{
    SetCurrentPatternTileProvider([]() -> PatternTile* { return &g_tile; });
    ImageDescriptorRecord* image = Picture(1, 0);
    ImageWindowRecord* window = Window(image);
    JournalOperationRecord* journal = Journal(image);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    // Mode 2 fills the region with the current pattern, which here comes from the tile whose
    // FillRect returns 0.
    SetFillToolWord(2);
    EXPECT_EQ(FillToolMouse(window, WM_LBUTTONDOWN, 3, 3, 3, 3, kToolKindBucket), -1);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    // The failed fill must leave no trace: no step to redo after the image is put back, no journal
    // item and no changed mark.
    EXPECT_FALSE(CanRedo(image));
    EXPECT_EQ(journal->GetCount(), 0);
    EXPECT_EQ(image->changed, 0);
}

TEST_F(FillToolsTest, AGradientWhoseStartIsItsEndIsRefused)
{
    ImageDescriptorRecord* image = Picture();
    ImageWindowRecord* window = Window(image);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    Drag(window, ShortPoint(5, 5), ShortPoint(5, 5));
    // Both ends beyond the same corner are held to the same point.
    Drag(window, ShortPoint(40, 30), ShortPoint(60, 20));
    // One report for each of the two drags, with the status as both code and detail. A refused
    // gradient takes no undo step either.
    EXPECT_EQ(g_fillToolReports, (std::vector<std::pair<int16_t, int16_t>>{{kGradientStartIsEnd, kGradientStartIsEnd},
                                                                   {kGradientStartIsEnd, kGradientStartIsEnd}}));
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    EXPECT_FALSE(CanUndo(image));
}

TEST_F(FillToolsTest, TheGradientsEndPointIsHeldToThePlane)
{
    ImageDescriptorRecord* image = Picture();
    ImageWindowRecord* window = Window(image);
    JournalOperationRecord* journal = Journal(image);
    SetFillToolWord(1u << 7); // linear
    // Both ends lie outside the 24 columns: -7 is held to 0, and 500 to the right edge, which the
    // journal stores as full scale.
    Drag(window, ShortPoint(-7, 6), ShortPoint(500, 6));
    ASSERT_EQ(journal->GetCount(), 1);
    const JournalItemInfo item = journal->GetItem(0);
    EXPECT_EQ(item.category, kJournalFill);
    EXPECT_EQ(item.operation, 2);
    // The size is checked before unpacking, because UnpackGradientRecord gets the payload without
    // its length.
    ASSERT_EQ(item.size, 20);
    const GradientFillRecord record = UnpackGradientRecord(item.payload);
    EXPECT_EQ(record.start.x, 0);
    // Points are recorded relative to the plane's size and not in pixels; row 6 of 12 is converted
    // with the height.
    EXPECT_EQ(record.start.y, ToJournalUnits(6, 12));
    EXPECT_EQ(record.end.x, kJournalFullScale);
    EXPECT_EQ(record.end.y, ToJournalUnits(6, 12));
    EXPECT_EQ(record.shape, 1);
    EXPECT_EQ(record.midpoint, 50);
    // The left edge has the foreground, the right edge the background.
    const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
    EXPECT_EQ(bytes[0], 200);
    // The tolerance leaves room for the last column falling a step short of the end: 23 / 24 of
    // the way from blue 40 to 250 is about 241.
    EXPECT_NEAR(bytes[23 * 3 + 2], 250, 12);
}

TEST_F(FillToolsTest, RecordedFillsReplayedIntoACopyGiveTheSamePixels)
{
    ImageDescriptorRecord* image = Picture();
    ImageWindowRecord* window = Window(image);
    JournalOperationRecord* journal = Journal(image);
    // A radial gradient over the right half, then a bucket click: the
    // replay runs the gradient record after the bucket was the tool last
    // used, and it still fills.
    Click(window, ShortPoint(2, 1));
    // The rectangle and mask are changed directly and not by a recorded command, so the journal
    // knows nothing of it. The same change has to be repeated on the copy between items 0 and 1.
    image->planes[0].selection = ShortRect(12, 0, 24, 12);
    {
        std::vector<uint8_t> mask(24 * 12, 0);
        for (int y = 0; y < 12; ++y)
            for (int x = 12; x < 24; ++x)
                mask[y * 24 + x] = 255;
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
        ASSERT_EQ(TmmPutPlaneRect(mask.data(), 0, 0, 12, 24), kTmmOk);
    }
    SetFillToolWord(1u << 10); // radial, hue decreasing
    // A midpoint other than 50 makes a difference in the pixels if the replay took the current
    // setting and not the recorded one.
    SetGradientMidpoint(30);
    Drag(window, ShortPoint(18, 6), ShortPoint(23, 11));
    // The mode bits of the word are still 0, so this click fills the similar region inside the
    // gradient's result and depends on the pixels the gradient left.
    Click(window, ShortPoint(20, 4));
    ASSERT_EQ(journal->GetCount(), 3);
    const std::vector<uint8_t> expected = ReadPlanePixels(image->planes[0]);

    // The copy starts from the same picture and selection; its journal
    // gets the recorded items, which replay with the tools' settings reset.
    ImageDescriptorRecord* copy = Picture();
    JournalOperationRecord* replay = Journal(copy);
    // The items are copied while the first journal keeps its own, and the copy's journal is
    // already attached to the copy.
    ASSERT_EQ(replay->CopyOperations(*journal), 0);
    ResetFillToolMouse();
    SetFillToolWord(0);
    // Word and midpoint now differ from those of the recording. Shape, hue model and midpoint
    // therefore have to come from the records for the pixels to match.
    SetGradientMidpoint(50);
    // Replays one item into the copy with its recorded target and payload; the test calls it item
    // by item so that it can change the selection between them.
    auto replayItem = [&](int i) {
        const JournalItemInfo item = replay->GetItem(i);
        return ReplayJournalItem(copy, item.target, item.category, item.operation, item.size, item.payload);
    };
    // Item 0 is the first bucket click, which was made while the whole picture was still selected.
    ASSERT_EQ(replayItem(0), 0);
    copy->planes[0].selection = ShortRect(12, 0, 24, 12);
    {
        std::vector<uint8_t> mask(24 * 12, 0);
        for (int y = 0; y < 12; ++y)
            for (int x = 12; x < 24; ++x)
                mask[y * 24 + x] = 255;
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&copy->planes[0])), 0);
        ASSERT_EQ(TmmPutPlaneRect(mask.data(), 0, 0, 12, 24), kTmmOk);
    }
    ASSERT_EQ(replayItem(1), 0);
    ASSERT_EQ(replayItem(2), 0);
    // Every byte is compared, so a slight difference in one gradient step fails too.
    EXPECT_EQ(ReadPlanePixels(copy->planes[0]), expected);
}

TEST_F(FillToolsTest, FillPayloadsThatDoNotFitStopTheReplay)
{
    ImageDescriptorRecord* image = Picture();
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    // The payload is all zeros, so what changes from case to case is the category, the operation
    // and the size.
    const std::vector<uint8_t> payload(40, 0);
    struct Case {
        uint16_t category, operation, size;
        bool fits;
    };
    // The operation decides the size as much as the category does: fill operation 1 fits at 10
    // bytes and operation 2 at 20, and swapping the two sizes is refused. Brush items grow with
    // their points, so the zeroed payload fits at 32 bytes and not at 36, which would leave room
    // for one point more.
    for (const Case& c : {Case{kJournalFill, 1, 10, true}, Case{kJournalFill, 1, 20, false},
                          Case{kJournalFill, 2, 20, true}, Case{kJournalFill, 7, 20, true},
                          Case{kJournalFill, 2, 10, false}, Case{kJournalBrush, 3, 32, true},
                          Case{kJournalBrush, 3, 36, false}, Case{kJournalCleanup, 1, 10, true},
                          Case{kJournalCleanup, 2, 10, false}, Case{kJournalCleanup, 2, 12, true},
                          Case{kJournalCleanup, 3, 12, false}, Case{kJournalFilter, 4, 2, true},
                          Case{kJournalFilter, 4, 0, false}, Case{kJournalFilter, 1, 24, true},
                          Case{kJournalFilter, 1, 56, false}, Case{kJournalFilter, 10, 6, true},
                          Case{kJournalFilter, 8, 2, false}, Case{kJournalTransform, 1, 4, true},
                          Case{kJournalTransform, 2, 3, false}}) {
        SCOPED_TRACE(testing::Message() << c.category << "." << c.operation << "/" << c.size);
        EXPECT_EQ(JournalPayloadFits(c.category, c.operation, c.size, payload.data()), c.fits);
        // Just the misfits are replayed. They must be refused before anything is drawn, which the
        // unchanged pixels and the missing undo step confirm at the end.
        if (!c.fits) {
            EXPECT_EQ(ReplayJournalItem(image, 0x87, c.category, c.operation, c.size, payload.data()),
                      kJournalItemMalformed);
        }
    }
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    EXPECT_FALSE(CanUndo(image));
}

TEST_F(FillToolsTest, StrokesAreJournaledWithTheirPointsAndReplayThroughThePaintEngine)
{
    ImageDescriptorRecord* image = Picture();
    JournalOperationRecord* journal = Journal(image);
    uint8_t state[kToolStateBytes];
    // Consecutive values make a shifted or shortened state visible when it comes back.
    for (int i = 0; i < kToolStateBytes; ++i)
        state[i] = static_cast<uint8_t>(i + 1);
    std::vector<ShortPoint> points;
    // The points run from (0, 0) to (18, 9), all inside the 24 by 12 picture.
    for (int i = 0; i < 10; ++i)
        points.emplace_back(static_cast<int16_t>(2 * i), static_cast<int16_t>(i));
    // Tool 10 is recorded under operation 3, as the item's operation below shows.
    ASSERT_EQ(RecordToolStroke(image, 0x87, 10, state, 10, points.data()), 0);
    EXPECT_EQ(RecordToolStroke(image, 0x87, 99, state, 10, points.data()), 0); // no code: not kept
    ASSERT_EQ(journal->GetCount(), 1);
    const JournalItemInfo item = journal->GetItem(0);
    EXPECT_EQ(item.category, kJournalBrush);
    EXPECT_EQ(item.operation, 3);
    // Ten points of four bytes each follow a fixed part of 32 bytes: 32 + 10 * 4 = 72.
    EXPECT_EQ(item.size, 72);

    // Without a paint engine the stroke is refused; with one, it gets the
    // state and the points back in pixels, and the tool of code 3 is 9.
    EXPECT_EQ(ReplayJournalItem(image, 0x87, item.category, item.operation, item.size, item.payload),
              kStatusNotSupported);
    // The replay call is given as a function without captures, so it hands its arguments back
    // through statics.
    static int16_t s_tool = 0;
    static std::vector<ShortPoint> s_points;
    static std::vector<uint8_t> s_state;
    SetReplayPaintStrokeCall([](ImageDescriptorRecord*, uint16_t, int16_t tool, const uint8_t* toolState,
                                const ShortPoint* points, int count) -> int16_t {
        s_tool = tool;
        // State and points are copied inside the call, since the pointers belong to the replay and
        // need not stay valid after it returns.
        s_state.assign(toolState, toolState + kToolStateBytes);
        s_points.assign(points, points + count);
        return 0;
    });
    EXPECT_EQ(ReplayJournalItem(image, 0x87, item.category, item.operation, item.size, item.payload), 0);
    // Tools 9 and 10 share operation 3, and the way back gives 9. A stroke recorded with tool 10
    // is therefore replayed with tool 9.
    EXPECT_EQ(s_tool, 9);
    EXPECT_EQ(s_state, std::vector<uint8_t>(state, state + kToolStateBytes));
    ASSERT_EQ(s_points.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        // A point goes from pixels to scaled units and back, so a rounding difference of one pixel
        // is allowed.
        EXPECT_NEAR(s_points[i].x, points[i].x, 1);
        EXPECT_NEAR(s_points[i].y, points[i].y, 1);
    }
    // Every engine tool of the table maps to its code and back.
    for (const int16_t tool : {7, 8, 9, 11, 12, 19, 20, 21, 22, 23, 24, 25, 26, 52, 34})
        EXPECT_EQ(ToolOfStrokeOperation(StrokeOperationOfTool(tool)), tool);
    // Tool 10 is missing from the list above because it does not come back as itself.
    EXPECT_EQ(StrokeOperationOfTool(10), 3);
}

} // namespace

// ---- Option dialogs ---------------------------------------------------------------

namespace {

// Each dialog call blocks until the dialog closes, so a test first queues with Turn what is to
// happen and then runs the dialog. The responder hands the open dialog to the next queued turn,
// which works the controls and presses OK or Cancel. Mode word and midpoint are reset around each
// test because the dialogs store into them.
class FillOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = std::make_unique<vl::test::ProgramDialogHost>();
        ASSERT_NE(host_->Resources(), nullptr);
        SetFillToolWord(0);
        SetGradientMidpoint(50);
        ui_.SetResponder([this](HWND dialog) {
            turns_.AnswerNext(dialog);
            return true;
        });
    }
    void TearDown() override
    {
        SetFillToolWord(0);
        SetGradientMidpoint(50);
        EXPECT_TRUE(ui_.Failures().empty());
        // A turn left in the queue means that a dialog the test expected did not open.
        EXPECT_TRUE(turns_.Empty());
        host_.reset();
    }
    static void Click(HWND dialog, int id)
    {
        // The click message goes to the dialog and not to the button, so the dialog's own handling
        // has to change the check marks.
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    static bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
    static void Field(HWND dialog, int id, const std::string& text)
    {
        HWND edit = GetDlgItem(dialog, id);
        ASSERT_NE(edit, nullptr) << id;
        SetWindowText(edit, text.c_str());
        // Setting the text does not move the focus, so the message for leaving the field is sent
        // by hand to make the dialog take the value.
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
    }
    // Must be called before the dialog is run. The action may hold references to a test's locals,
    // because the dialog runs inside the same test body.
    void Turn(const std::function<void(HWND)>& act, int button = IDOK)
    {
        turns_.Push([act, button](HWND dialog) {
            act(dialog);
            // Sent after the action has returned, even if it returned early, so the dialog closes
            // and the test goes on to its checks.
            SendMessage(dialog, WM_COMMAND, button, 0);
        });
    }

    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    vl::platform::test::UiDriver ui_;
    vl::test::DialogTurns turns_;
};

TEST_F(FillOptionsTest, TheBucketOptionsStoreModeAndTintAndOpenWithThem)
{
    ImageWindowRecord window;
    // The starting values are the opposite of what is expected, so a turn that did not run cannot
    // pass.
    bool regionFirst = false, tintFirst = true;
    Turn([&](HWND dialog) {
        regionFirst = Checked(dialog, kBucketRegionItem);
        tintFirst = Checked(dialog, kBucketTintItem);
        Click(dialog, kBucketSelectionItem);
        Click(dialog, kBucketTintItem);
    });
    EXPECT_EQ(RunFillOptionsDialog(&window), 1);
    EXPECT_TRUE(regionFirst);
    EXPECT_FALSE(tintFirst);
    // 0x11 is 1 for the whole-selection mode plus 0x10 for the tint.
    EXPECT_EQ(GetFillToolWord(), 0x11u);
    bool selectionAgain = false, tintAgain = false;
    Turn(
        [&](HWND dialog) {
            selectionAgain = Checked(dialog, kBucketSelectionItem);
            tintAgain = Checked(dialog, kBucketTintItem);
            Click(dialog, kBucketRegionItem);
        },
        IDCANCEL);
    // Cancel returns 0 and drops the click on the region item, so the word stays 0x11.
    EXPECT_EQ(RunFillOptionsDialog(&window), 0);
    EXPECT_TRUE(selectionAgain);
    EXPECT_TRUE(tintAgain);
    EXPECT_EQ(GetFillToolWord(), 0x11u);
}

TEST_F(FillOptionsTest, ColourChoicesAreOffForImagesOfLessThanTwentyFourBits)
{
    ImageDescriptorRecord grey;
    // The dialogs read the depth through the window's image, and no pixels are needed for that.
    // Both flags below start as true so that the disabled state has to be seen.
    grey.depth = 8;
    ImageWindowRecord window;
    window.image = &grey;
    bool tintEnabled = true, hueEnabled = true;
    Turn([&](HWND dialog) { tintEnabled = IsWindowEnabled(GetDlgItem(dialog, kBucketTintItem)); });
    EXPECT_EQ(RunFillOptionsDialog(&window), 1);
    Turn([&](HWND dialog) { hueEnabled = IsWindowEnabled(GetDlgItem(dialog, kGradientModelHueUp)); });
    EXPECT_EQ(RunGradientOptionsDialog(&window), 1);
    EXPECT_FALSE(tintEnabled);
    EXPECT_FALSE(hueEnabled);
}

TEST_F(FillOptionsTest, TheGradientOptionsStoreShapeModelAndMidpoint)
{
    ImageWindowRecord window;
    Turn([](HWND dialog) {
        Click(dialog, kGradientLinearItem);
        Click(dialog, kGradientModelHueUp);
        Field(dialog, kGradientMidpointEdit, "10");
    });
    EXPECT_EQ(RunGradientOptionsDialog(&window), 1);
    // Linear sets bit 7 and the rising hue model puts 2 at bit 10: 128 + 2048 = 2176.
    EXPECT_EQ(GetFillToolWord(), (1u << 7) | (2u << 10));
    EXPECT_EQ(GetGradientMidpoint(), 10);
    std::string midpoint;
    bool linear = false, hueUp = false;
    // The second turn just reads the controls, which shows that the dialog opens with what the
    // first one stored.
    Turn([&](HWND dialog) {
        char text[16] = "";
        GetDlgItemText(dialog, kGradientMidpointEdit, text, sizeof text);
        midpoint = text;
        linear = Checked(dialog, kGradientLinearItem);
        hueUp = Checked(dialog, kGradientModelHueUp);
    });
    EXPECT_EQ(RunGradientOptionsDialog(&window), 1);
    EXPECT_EQ(midpoint, "10");
    EXPECT_TRUE(linear);
    EXPECT_TRUE(hueUp);
}

// The midpoint has a slider beside its edit; each follows the other and OK
// takes what they show.
TEST_F(FillOptionsTest, TheGradientMidpointSliderAndEditFollowEachOther)
{
    ImageWindowRecord window;
    // A value other than the usual 50 shows that the slider is set from the stored midpoint and
    // not left at a default.
    SetGradientMidpoint(40);
    bool sliderShown = false;
    int first = -1, afterTyping = -1;
    std::string afterDrag;
    Turn([&](HWND dialog) {
        HWND bar = GetDlgItem(dialog, kGradientMidpointSlider);
        sliderShown = bar != nullptr && IsWindowVisible(bar);
        // Without a slider the turn ends here. OK is still sent, and the starting values of -1
        // then fail the checks.
        if (bar == nullptr)
            return;
        first = static_cast<int>(SendMessage(bar, TBM_GETPOS, 0, 0));
        // Setting the slider's position sends the dialog no message, so the scroll message that a
        // drag would cause is sent after it. Two steps show that the edit follows on from the
        // first value to the last.
        for (int p : {30, 20}) {
            SendMessage(bar, TBM_SETPOS, TRUE, p);
            SendMessage(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, p), reinterpret_cast<LPARAM>(bar));
        }
        SendMessage(dialog, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(bar));
        char text[16] = "";
        GetDlgItemText(dialog, kGradientMidpointEdit, text, sizeof text);
        afterDrag = text;
        HWND edit = GetDlgItem(dialog, kGradientMidpointEdit);
        SetWindowText(edit, "75");
        // Here the slider has to follow while the edit is being typed in, so the update message is
        // sent and not the one for losing the focus.
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(kGradientMidpointEdit, EN_UPDATE), reinterpret_cast<LPARAM>(edit));
        afterTyping = static_cast<int>(SendMessage(bar, TBM_GETPOS, 0, 0));
    });
    EXPECT_EQ(RunGradientOptionsDialog(&window), 1);
    EXPECT_TRUE(sliderShown);
    EXPECT_EQ(first, 40);
    EXPECT_EQ(afterDrag, "20");
    EXPECT_EQ(afterTyping, 75);
    // The edit was changed last, so OK stores the typed 75 and not the dragged 20.
    EXPECT_EQ(GetGradientMidpoint(), 75);
    // The slider follows the edit only within the midpoint's range.
    SetGradientMidpoint(50);
    int atHundred = -1;
    Turn([&](HWND dialog) {
        HWND edit = GetDlgItem(dialog, kGradientMidpointEdit);
        SetWindowText(edit, "100");
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(kGradientMidpointEdit, EN_UPDATE), reinterpret_cast<LPARAM>(edit));
        atHundred = static_cast<int>(SendMessage(GetDlgItem(dialog, kGradientMidpointSlider), TBM_GETPOS, 0, 0));
    });
    EXPECT_EQ(RunGradientOptionsDialog(&window), 1);
    // 100 lies above the slider's highest position, so it stops at 99, and 99 is also what OK
    // stores.
    EXPECT_EQ(atHundred, 99);
    EXPECT_EQ(GetGradientMidpoint(), 99);
}

} // namespace

// A colour chosen in the picker is what a grey picture is filled with: its
// grey level, not a level left from before.
TEST_F(FillToolsTest, TheBucketFillsAGreyPictureWithTheGreyOfThePickedColour)
{
    ImageDescriptorRecord* image = Picture(8, kImageTypeGrey);
    ImageWindowRecord* window = Window(image);
    // A fill that used the level left from before would write 0 and not 140.
    SetForegroundIndex(0);
    uint8_t rgb[4] = {}, cmyk[4] = {};
    // The picker is opened first and its choice delivered by the call to ColorPickerCompleted,
    // which sets the colour the bucket uses.
    RunColorPicker(rgb, cmyk, nullptr, 1, nullptr);
    // The second set is the complement of the first: 255 - 100 = 155, 255 - 150 = 105 and 255 -
    // 200 = 55.
    const uint8_t chosen[4] = {100, 150, 200, 0}, chosenCmyk[4] = {155, 105, 55, 0};
    ColorPickerCompleted(chosen, chosenCmyk, 1, 1);
    Click(window, ShortPoint(3, 2));
    // The weighted sum is 7700 + 22500 + 5800 = 36000, and 36000 / 256 is 140 in whole numbers.
    // The right half lies outside the clicked region and keeps its 180.
    const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
    // (77 x 100 + 150 x 150 + 29 x 200) / 256
    EXPECT_EQ(bytes[2 * 24 + 3], 140);
    EXPECT_EQ(bytes[8 * 24 + 20], 180);
}

namespace {

// A 256-colour picture whose neighbouring entry numbers hold unrelated
// colours: left half entry 100 (black), right half entry 110 (white), a
// band of entry 120 (a near black) across rows 4 and 5.
ImageDescriptorRecord* FillIndexedPicture()
{
    ImageDescriptorRecord* image = MakeFilledImage(8, kImageTypeIndexed, 24, 12, 0);
    image->palette.count = 256;
    const uint8_t white[3] = {255, 255, 255}, nearBlack[3] = {20, 20, 20}, red[3] = {200, 30, 40};
    std::memcpy(image->palette.entries[110], white, 3);
    std::memcpy(image->palette.entries[120], nearBlack, 3);
    // Entry 7 is exactly the foreground colour that SetUp chooses, so a fill can be recognised by
    // the pixel value 7.
    std::memcpy(image->palette.entries[7], red, 3);
    // Entry 100 is skipped as well and keeps the zeros of the new image, which make it black. The
    // blue of 128 keeps the unused entries away from black, near black and white.
    for (int i = 0; i < 256; ++i)
        if (i != 7 && i != 110 && i != 120 && i != 100)
            image->palette.entries[i][2] = 128; // far from all three
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x)
            bytes.push_back(y == 4 || y == 5 ? 120 : (x < 12 ? 100 : 110));
    WritePlanePixels(image->planes[0], bytes);
    EXPECT_EQ(ApplySelectionMaskCommand(image, 0, kSelectAllCommand), 0);
    image->planes[0].selection = ShortRect(0, 0, 24, 12);
    return image;
}

} // namespace

// The tolerance weighs the colours of an indexed picture's entries, not the
// entry numbers: white beside black is never taken for it (before, entries
// within 32 of the clicked number were, whatever their colours).
TEST_F(FillToolsTest, TheBucketOnAnIndexedPictureComparesTheEntriesColours)
{
    ImageDescriptorRecord* image = FillIndexedPicture();
    // The picture is made outside the fixture and has to be added to its list, or TearDown would
    // not free it.
    images_.push_back(image);
    ImageWindowRecord* window = Window(image);
    Click(window, ShortPoint(3, 2));
    const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x) {
            // Entry 120 is 20 numbers away from the clicked 100 but just 20 levels per channel
            // from black, so it joins the region and carries it across rows 4 and 5 into the right
            // half. Entry 110 is nearer by number, yet it is white and stays.
            const bool filled = x < 12 || y == 4 || y == 5; // black and the near black joined to it
            EXPECT_EQ(bytes[y * 24 + x], filled ? 7 : 110) << x << "," << y;
        }
}
