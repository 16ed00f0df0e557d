// The selection tools' shapes as journal items: the item a live shape
// appends (its head, the options of its tool type, the points in journal
// units), its replay on another image, and the user's tool options kept
// across a replay.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imagedoc/SelectionCommands.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmManager.h"
#include "model/JournalOperationRecord.h"
#include "model/JournalReplay.h"
#include "model/SelectionMaskCommands.h"
#include "model/UndoStore.h"
#include "platform/testsupport/TempFolder.h"
#include "services/EngineServices.h"
#include "services/Status.h"
#include "tools/MagicWand.h"
#include "tools/SelectionPointList.h"
#include "tools/ToolTypeOptions.h"

namespace {

// Swallows the codes. SetUp installs it, so the failures these tests provoke on purpose are
// checked by return value alone.
void ShapeItemIgnoreReport(int16_t, int16_t) {}

// Low byte first, and the cast restores the sign: the bytes FD FF make 0xFFFD, which is -3.
int16_t ShapeItemWord(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to uint32_t before the shift, because a byte of 0x80 or more shifted by 24
// as an int would run into the sign bit. FD FF FF FF reads as -3.
int32_t ShapeItemLong(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Each test draws a shape by filling the shared point list with Points() and then running the tool
// command, which reads both that list and the stored tool options. List and options are state
// outside the fixture, so SetUp and TearDown bring them to a known start for every test.
class SelectionShapeItemTest : public ::testing::Test {
protected:
    // A size whose sides divide the journal's full scale, so that points go
    // to journal units and back exactly.
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
    // Passed as the view with every grey image; the journal item gives it back as its target.
    static constexpr uint16_t kView = 0x81;

    void SetUp() override
    {
        // The engine memory must be up before Image() makes planes in it, and TearDown gives it up
        // only after the images are freed.
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 256);
        ASSERT_TRUE(memory_->Started());
        SetReportErrorCodeHandler(ShapeItemIgnoreReport);
        TmmSetReleaseHook(NotifyVersionPurged);
        // Hard edges, so that masks are easy to compare.
        for (int type : {kToolTypeEllipse, kToolTypePolygon, kToolTypeLasso}) {
            // The whole record is read, one word changed and the record stored again, so the
            // type's other words keep their defaults. The index of the smooth word depends on the
            // tool type.
            ToolTypeOptionRecord r;
            GetToolTypeOptions(&r, type);
            r.words[SmoothWordOfToolType(type)] = 0;
            SetToolTypeOptions(&r, type);
        }
    }
    void TearDown() override
    {
        for (ImageDescriptorRecord* image : images_) {
            // The record is reached through its image, so it has to go before the image does. This
            // also covers the copies made for replay, since they too are attached to an image.
            delete static_cast<JournalOperationRecord*>(image->journal);
            FreeImage(image);
        }
        // Options and points outlive a test, so words set by one test would otherwise change the
        // masks of the next.
        ResetToolTypeOptions();
        FreeSelectionPointList();
        TmmSetReleaseHook(nullptr);
        memory_.reset();
        SetReportErrorCodeHandler(nullptr);
    }

    // A grey image with nothing selected and a recording journal.
    ImageDescriptorRecord* Image()
    {
        ImageDescriptorRecord* image = MakeFilledImage(8, kImageTypeGrey, kWidth, kHeight, 40);
        EXPECT_NE(image, nullptr);
        // Registered at once, so that TearDown frees the image even when a later check ends the
        // test early.
        images_.push_back(image);
        // Runs before Journal() attaches a record, so it is never counted: after one shape
        // GetCount() is 1. Tests also rely on it leaving no undo step, as they expect CanUndo() to
        // be false straight afterwards.
        EXPECT_EQ(ApplySelectionMaskCommand(image, 0, kSelectNoneCommand), 0);
        return image;
    }
    static JournalOperationRecord* Journal(ImageDescriptorRecord* image)
    {
        // The test does not own the result: once attached it hangs on image->journal, and TearDown
        // deletes it from there.
        auto* journal = new JournalOperationRecord;
        journal->AttachImage(image);
        return journal;
    }
    static void Points(const std::vector<ShortPoint>& points)
    {
        // Replaces the whole list, so Points({}) empties it. The function returns void because the
        // ASSERT macros need that, and a failure here leaves only this helper, not the calling
        // test.
        ASSERT_NE(LockSelectionPointList(), nullptr);
        ClearSelectionPointList();
        for (const ShortPoint& p : points)
            ASSERT_EQ(AppendSelectionPoint(p), 0);
        UnlockSelectionPointList();
    }
    static std::vector<uint8_t> Mask(const ImageDescriptorRecord* image)
    {
        const ImagePlaneDescriptor& plane = image->planes[0];
        std::vector<uint8_t> mask(static_cast<size_t>(plane.width) * plane.height);
        // The read works on the currently selected plane, so selecting the mask comes first. The
        // rectangle is given as top, left, bottom, right, hence height before width.
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        EXPECT_GE(TmmGetPlaneRect(mask.data(), 0, 0, plane.height, plane.width), 0);
        return mask;
    }
    static size_t Selected(const std::vector<uint8_t>& mask)
    {
        // Counts every nonzero byte, so a partly selected pixel counts as much as a full one.
        size_t n = 0;
        for (uint8_t b : mask)
            n += b != 0;
        return n;
    }
    // Changes only the listed words, given as pairs of index and value; the others stay as they
    // were.
    static void SetWords(int type, std::initializer_list<std::pair<int, int16_t>> words)
    {
        ToolTypeOptionRecord r;
        GetToolTypeOptions(&r, type);
        for (const auto& [word, value] : words)
            r.words[word] = value;
        SetToolTypeOptions(&r, type);
    }

    // Declared before memory_ and so destroyed after it: the spill folder outlasts the engine
    // memory that uses it.
    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    // Plain pointers that the vector does not free; TearDown does.
    std::vector<ImageDescriptorRecord*> images_;
};

TEST_F(SelectionShapeItemTest, AShapeAppendsItsHeadOptionsAndPointsInJournalUnits)
{
    struct Case {
        int16_t toolType;
        uint16_t operation;
        int16_t mode;
        int32_t option1, option2, option3, option4;
    };
    // Options as the store holds them with hard edges: the rectangle's
    // feather (word 5) and smooth flag (6), the freehand tools' words 2
    // and 3.
    const std::vector<ShortPoint> points = {ShortPoint(4, 6), ShortPoint(40, 6), ShortPoint(40, 30),
                                            ShortPoint(-3, 50)};
    // Operations 5 to 8 go with the four tool types, while the modes 1, 2, 20 and 4 differ on
    // purpose to show that the mode is recorded as passed.
    for (const Case& c : {Case{kToolTypeRectangle, 5, 1, 0, 0, 0, 0}, Case{kToolTypeEllipse, 6, 2, 0, 0, 0, 0},
                          Case{kToolTypePolygon, 7, 20, 0, 0, 0, 0}, Case{kToolTypeLasso, 8, 4, 0, 0, 0, 0}}) {
        ImageDescriptorRecord* image = Image();
        JournalOperationRecord* journal = Journal(image);
        Points(points);
        ASSERT_EQ(RunSelectionToolCommand(image, kView, c.mode, c.toolType, 0), 0) << c.toolType;
        EXPECT_TRUE(CanUndo(image));
        ASSERT_EQ(journal->GetCount(), 1);
        const JournalItemInfo item = journal->GetItem(0);
        EXPECT_EQ(item.target, kView);
        EXPECT_EQ(item.category, kJournalSelection);
        EXPECT_EQ(item.operation, c.operation);
        // The four points make 22 + 16 = 38 bytes: fixed fields up to offset 20, the point count
        // there, then x and y as words from offset 22.
        ASSERT_EQ(item.size, 22 + 4 * points.size());
        const uint8_t* p = item.payload;
        EXPECT_EQ(ShapeItemWord(p), c.mode);
        EXPECT_EQ(ShapeItemWord(p + 2), c.toolType);
        EXPECT_EQ(ShapeItemWord(p + 4), c.option1);
        EXPECT_EQ(ShapeItemWord(p + 6), c.option2);
        EXPECT_EQ(ShapeItemLong(p + 8), 0);
        EXPECT_EQ(ShapeItemLong(p + 12), c.option3);
        EXPECT_EQ(ShapeItemLong(p + 16), c.option4);
        EXPECT_EQ(ShapeItemWord(p + 20), static_cast<int16_t>(points.size()));
        for (size_t i = 0; i < points.size(); ++i) {
            // The last point, (-3, 50), lies left of and below the 64 x 48 image, so the list is
            // also checked for points outside it.
            EXPECT_EQ(ShapeItemWord(p + 22 + 4 * i), ToJournalUnits(points[i].x, kWidth)) << i;
            EXPECT_EQ(ShapeItemWord(p + 24 + 4 * i), ToJournalUnits(points[i].y, kHeight)) << i;
        }
    }
}

TEST_F(SelectionShapeItemTest, TheOptionsTakenAreTheWordsOfEachToolType)
{
    SetWords(kToolTypeRectangle, {{5, 12}, {6, -3}});
    SetWords(kToolTypeEllipse, {{5, 7}, {6, 1}});
    SetWords(kToolTypeLasso, {{0, 1}, {1, 1}, {2, 30}, {3, -2}});
    SetWords(kToolTypeWand, {{0, 11}, {6, 9}, {7, -5}, {8, 321}});
    struct Case {
        int toolType;
        int32_t option1, option2, option3, option4;
    };
    // Rectangle and ellipse give words 5 and 6 as options 1 and 3, the lasso words 2 and 3. The
    // wand gives word 6 as option 1, word 0 as option 2, and words 7 and 8 as options 3 and 4. The
    // trimmed shape reads the wand's words, and type 7, which has no options, yields zeros.
    for (const Case& c : {Case{kToolTypeRectangle, 12, 0, -3, 0}, Case{kToolTypeEllipse, 7, 0, 1, 0},
                          Case{kToolTypeLasso, 30, 0, -2, 0}, Case{kToolTypePolygon, 0, 0, 0, 0},
                          Case{kToolTypeWand, 9, 11, -5, 321}, Case{kToolTypeTrimmedShape, 9, 11, -5, 321},
                          Case{7, 0, 0, 0, 0}}) {
        SelectionShapeRecord head;
        CaptureSelectionToolOptions(&head, c.toolType);
        EXPECT_EQ(head.option1, c.option1) << c.toolType;
        EXPECT_EQ(head.option2, c.option2) << c.toolType;
        EXPECT_EQ(head.option3, c.option3) << c.toolType; // sign-extended
        EXPECT_EQ(head.option4, c.option4) << c.toolType;

        // Written out, the negative options fill all four bytes.
        head.toolType = static_cast<int16_t>(c.toolType);
        uint8_t bytes[kSelectionShapeHeadBytes] = {};
        WriteSelectionShapeHead(head, bytes);
        // For the rectangle, -3 must be stored as FD FF FF FF; with zeros in the upper two bytes
        // it would read back as 65533.
        EXPECT_EQ(ShapeItemLong(bytes + 12), c.option3);
        const SelectionShapeRecord back = ReadSelectionShapeHead(bytes);
        EXPECT_EQ(back.option3, c.option3);
        EXPECT_EQ(back.toolType, c.toolType);
    }

    // Applying stores exactly those words: the lasso's constraint words and
    // the wand's other tolerances stay.
    SelectionShapeRecord head;
    // Option 1 goes to word 2 and option 3 to word 3, so the lasso's {1, 1, 30, -2} becomes {1, 1,
    // 4, 0}.
    head.toolType = kToolTypeLasso;
    head.option1 = 4;
    head.option3 = 0;
    ApplySelectionToolOptions(head);
    ToolTypeOptionRecord r;
    GetToolTypeOptions(&r, kToolTypeLasso);
    EXPECT_EQ(std::vector<int16_t>(r.words, r.words + 4), (std::vector<int16_t>{1, 1, 4, 0}));
    head.toolType = kToolTypeWand;
    head.option1 = 2;
    head.option2 = 3;
    head.option3 = 1;
    head.option4 = 8;
    ApplySelectionToolOptions(head);
    // Read through the trimmed shape to show that it shares the wand's record. Words 1 to 5 still
    // hold 32, which nothing in this test has set; only words 0, 6, 7 and 8 took the head's
    // values.
    GetToolTypeOptions(&r, kToolTypeTrimmedShape);
    EXPECT_EQ(std::vector<int16_t>(r.words, r.words + 9), (std::vector<int16_t>{3, 32, 32, 32, 32, 32, 2, 1, 8}));
}

TEST_F(SelectionShapeItemTest, ToolTypesOutsideTheTableDoNothingAndAFailedWandRollsBack)
{
    ImageDescriptorRecord* image = Image();
    JournalOperationRecord* journal = Journal(image);
    Points({ShortPoint(1, 1), ShortPoint(9, 1), ShortPoint(9, 9)});
    // Success without an undo step. Points are present, so an empty list cannot be the reason.
    EXPECT_EQ(RunSelectionToolCommand(image, kView, 1, 7, 0), 0);
    EXPECT_FALSE(CanUndo(image));
    // A wand that cannot get its tables: the step is rolled back and
    // nothing is journaled.
    ASSERT_EQ(RunSelectionToolCommand(image, kView, 1, kToolTypeRectangle, 0), 0);
    // The rectangle before this gives the mask some content, so a rollback that merely cleared it
    // would show up.
    const std::vector<uint8_t> before = Mask(image);
    const int steps = journal->GetCount();
    // Armed only after the rectangle has run, so that the failure falls on the wand.
    FailNextMagicWandTablesForTesting();
    EXPECT_EQ(RunSelectionToolCommand(image, kView, 1, kToolTypeWand, 0), kStatusOutOfMemory);
    EXPECT_EQ(journal->GetCount(), steps);
    EXPECT_EQ(Mask(image), before);
}

TEST_F(SelectionShapeItemTest, ARecordedWandAndLassoReplayToTheSameMaskBytes)
{
    // A bright block and a mid-grey bar on the dark ground, so that the
    // wand's region has edges.
    auto paint = [](ImageDescriptorRecord* image) {
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight, 40);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The block is 20 x 16 = 320 pixels; the bar below is 4 wide and runs the full
                // height.
                if (x >= 10 && x < 30 && y >= 8 && y < 24)
                    pixels[static_cast<size_t>(y) * kWidth + x] = 200;
                if (x >= 40 && x < 44)
                    pixels[static_cast<size_t>(y) * kWidth + x] = 120;
            }
        WritePlanePixels(image->planes[0], pixels);
    };
    ImageDescriptorRecord* image = Image();
    paint(image);
    JournalOperationRecord* journal = Journal(image);
    SetWords(kToolTypeWand, {{0, 8}, {1, 8}, {7, 1}});
    Points({ShortPoint(15, 12)});
    ASSERT_EQ(RunSelectionToolCommand(image, kView, 1, kToolTypeWand, 0), 0);
    Points({ShortPoint(30, 30), ShortPoint(60, 5), ShortPoint(50, 45), ShortPoint(35, 10)});
    ASSERT_EQ(RunSelectionToolCommand(image, kView, 2, kToolTypeLasso, 0), 0);
    Points({ShortPoint(41, 20)});
    ASSERT_EQ(RunSelectionToolCommand(image, kView, 4, kToolTypeWand, 0), 0);
    const std::vector<uint8_t> live = Mask(image);
    // The block alone has 320 pixels, so the bound rules out a nearly empty mask, for which
    // equality after the replay would prove little.
    ASSERT_GT(Selected(live), 300u);
    ASSERT_EQ(journal->GetCount(), 3);

    // The user's wand options change before the replay: the items carry
    // their own.
    SetWords(kToolTypeWand, {{0, 100}, {1, 100}, {7, 0}});
    ImageDescriptorRecord* fresh = Image();
    // The journal carries the operations, not the pixels, and the wand reads pixels, so the new
    // image needs the same picture before the replay.
    paint(fresh);
    JournalOperationRecord* copy = journal->CopyOperations();
    ASSERT_NE(copy, nullptr);
    copy->AttachImage(fresh);
    // Empties the list, so the replay cannot succeed on the point (41, 20) left over from the live
    // run.
    Points({});
    EXPECT_EQ(copy->ReplayOperations(), 0);
    EXPECT_EQ(Mask(fresh), live);
    EXPECT_EQ(fresh->planes[0].selection.left, image->planes[0].selection.left);
    EXPECT_EQ(fresh->planes[0].selection.bottom, image->planes[0].selection.bottom);
}

TEST_F(SelectionShapeItemTest, AReplayedWandTakesItsRecordedToleranceForEveryChannel)
{
    // A red ground with a block that differs from it in green only, by 20:
    // a tolerance of 8 keeps the block out, one of 30 takes it in.
    constexpr uint16_t kRgbView = 0x87;
    auto colourImage = [this]() {
        ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgb, kWidth, kHeight, 0);
        EXPECT_NE(image, nullptr);
        images_.push_back(image);
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Three bytes per pixel in the order red, green, blue.
                uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 3];
                const bool block = x >= 10 && x < 30 && y >= 8 && y < 24;
                p[0] = 200;
                p[1] = block ? 60 : 40;
                p[2] = 40;
            }
        WritePlanePixels(image->planes[0], pixels);
        EXPECT_EQ(ApplySelectionMaskCommand(image, 0, kSelectNoneCommand), 0);
        return image;
    };
    ImageDescriptorRecord* image = colourImage();
    JournalOperationRecord* journal = Journal(image);
    // The panel's slider sets the six tolerances together.
    SetWords(kToolTypeWand, {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {7, 0}});
    // A point on the ground, outside the block.
    Points({ShortPoint(3, 3)});
    ASSERT_EQ(RunSelectionToolCommand(image, kRgbView, 1, kToolTypeWand, 0), 0);
    const std::vector<uint8_t> live = Mask(image);
    // 64 x 48 less the block of 20 x 16 gives 3072 - 320 = 2752.
    ASSERT_EQ(Selected(live), static_cast<size_t>(kWidth * kHeight - 20 * 16));

    // The user has since widened the tolerance to 30 on every channel.
    SetWords(kToolTypeWand, {{0, 30}, {1, 30}, {2, 30}, {3, 30}, {4, 30}, {5, 30}});
    ToolTypeOptionRecord before;
    GetToolTypeOptions(&before, kToolTypeWand);
    ImageDescriptorRecord* fresh = colourImage();
    JournalOperationRecord* copy = journal->CopyOperations();
    ASSERT_NE(copy, nullptr);
    copy->AttachImage(fresh);
    Points({});
    // The head holds word 0 as its only channel tolerance, yet the block differs in green. The
    // recorded 8 must therefore hold for green too: left at the user's 30, that channel would let
    // in the block, which is only 20 away.
    EXPECT_EQ(copy->ReplayOperations(), 0);
    // Compared ahead of the bytes, so that a failure shows two plain counts first.
    EXPECT_EQ(Selected(Mask(fresh)), Selected(live));
    EXPECT_EQ(Mask(fresh), live);
    ToolTypeOptionRecord after;
    GetToolTypeOptions(&after, kToolTypeWand);
    EXPECT_EQ(std::vector<int16_t>(after.words, after.words + 9), std::vector<int16_t>(before.words, before.words + 9));
}

TEST_F(SelectionShapeItemTest, ARecordedPolygonReplaysToTheSameMask)
{
    ImageDescriptorRecord* image = Image();
    JournalOperationRecord* journal = Journal(image);
    // The corner (20, 12) cuts a notch into the outline from below, so the polygon is not convex.
    Points({ShortPoint(3, 3), ShortPoint(50, 8), ShortPoint(30, 40), ShortPoint(20, 12), ShortPoint(6, 30)});
    ASSERT_EQ(RunSelectionToolCommand(image, kView, 1, kToolTypePolygon, 0), 0);
    // The right side at 70 lies beyond the width of 64, so points outside the image must replay to
    // the same mask as well.
    Points({ShortPoint(40, 20), ShortPoint(70, 20), ShortPoint(70, 47), ShortPoint(40, 47)});
    ASSERT_EQ(RunSelectionToolCommand(image, kView, 2, kToolTypeRectangle, 0), 0);
    Points({ShortPoint(10, 10), ShortPoint(14, 10), ShortPoint(14, 14)});
    ASSERT_EQ(RunSelectionToolCommand(image, kView, 4, kToolTypeLasso, 0), 0);
    const std::vector<uint8_t> live = Mask(image);
    ASSERT_GT(Selected(live), 0u);
    // A copy by value, to compare the replayed selection rectangle with.
    const ShortRect liveRect = image->planes[0].selection;

    ImageDescriptorRecord* fresh = Image();
    JournalOperationRecord* copy = journal->CopyOperations();
    ASSERT_NE(copy, nullptr);
    copy->AttachImage(fresh);
    Points({}); // the replay brings its own points
    EXPECT_EQ(copy->ReplayOperations(), 0);
    EXPECT_EQ(Mask(fresh), live);
    EXPECT_EQ(fresh->planes[0].selection.left, liveRect.left);
    EXPECT_EQ(fresh->planes[0].selection.right, liveRect.right);
    EXPECT_EQ(fresh->planes[0].selection.bottom, liveRect.bottom);
}

TEST_F(SelectionShapeItemTest, AReplayedLassoLeavesTheUsersLassoOptionsAsTheyWere)
{
    ImageDescriptorRecord* image = Image();
    JournalOperationRecord* journal = Journal(image);
    Points({ShortPoint(5, 5), ShortPoint(30, 5), ShortPoint(30, 30), ShortPoint(5, 30)});
    ASSERT_EQ(RunSelectionToolCommand(image, kView, 1, kToolTypeLasso, 0), 0);
    const std::vector<uint8_t> live = Mask(image);

    // The user has since feathered and smoothed the lasso: the replay runs
    // with the recorded hard edge and gives those settings back.
    SetWords(kToolTypeLasso, {{0, 1}, {1, 1}, {2, 40}, {3, 1}});
    // Taken after the user's change, since these are the settings the replay must give back, not
    // those of the recording.
    ToolTypeOptionRecord before;
    GetToolTypeOptions(&before, kToolTypeLasso);
    ImageDescriptorRecord* fresh = Image();
    JournalOperationRecord* copy = journal->CopyOperations();
    ASSERT_NE(copy, nullptr);
    copy->AttachImage(fresh);
    EXPECT_EQ(copy->ReplayOperations(), 0);
    EXPECT_EQ(Mask(fresh), live);
    ToolTypeOptionRecord after;
    GetToolTypeOptions(&after, kToolTypeLasso);
    EXPECT_EQ(std::vector<int16_t>(after.words, after.words + 4), std::vector<int16_t>(before.words, before.words + 4));
}

TEST_F(SelectionShapeItemTest, ShapeItemsOfABadSizeFailWithoutAStep)
{
    ImageDescriptorRecord* image = Image();
    // 8193 points with the room for them, and a count beyond the payload.
    std::vector<uint8_t> payload(22 + 4 * 8193, 0);
    // 8193 is 0x2001, stored as 01 20. The payload has 22 + 32772 = 32794 bytes, which still fits
    // the 16-bit size, so the refusal comes from the count and not from missing bytes.
    payload[20] = static_cast<uint8_t>(8193 & 0xFF);
    payload[21] = static_cast<uint8_t>(8193 >> 8);
    EXPECT_EQ(ReplayJournalItem(image, kView, kJournalSelection, 8, static_cast<uint16_t>(payload.size()),
                                payload.data()),
              kJournalItemMalformed);
    // The count is now FF FF, which is -1 as a signed word and 65535 as an unsigned one; the 12
    // bytes of points passed match neither.
    payload[20] = 0xFF;
    payload[21] = 0xFF;
    EXPECT_EQ(ReplayJournalItem(image, kView, kJournalSelection, 7, 22 + 4 * 3, payload.data()), kJournalItemMalformed);
    EXPECT_FALSE(CanUndo(image));
    // The largest list fits and replays.
    payload.resize(22 + 4 * 8192);
    // 0x2000 is 8192, one less than the refused count, and it replaces the FF FF written above.
    payload[20] = 0x00;
    payload[21] = 0x20;
    payload[2] = kToolTypeLasso;
    payload[0] = 1;
    // Every point is still zero, so all 8192 fall on one spot; the item is accepted and makes an
    // undo step all the same.
    EXPECT_EQ(ReplayJournalItem(image, kView, kJournalSelection, 8, static_cast<uint16_t>(payload.size()),
                                payload.data()),
              0);
    EXPECT_TRUE(CanUndo(image));
}

} // namespace
