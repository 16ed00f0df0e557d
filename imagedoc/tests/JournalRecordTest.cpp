// The operation list of an image's journal: journal units, the amount
// scaling, undo marks, appending only while recording, item files written
// field by field and read back (also cut short), and replay with the payload
// checks that stop it at a malformed item.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include "imagedoc/JournalDocument.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/JournalOperationRecord.h"
#include "model/JournalReplay.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Files.h"
#include "services/Geometry.h"

namespace {

std::vector<std::string> g_journalReplayed;

int16_t JournalRecordingReplay(ImageDescriptorRecord*, uint16_t target, uint16_t category, uint16_t operation,
                               uint16_t size, const uint8_t*)
{
    g_journalReplayed.push_back(std::to_string(target) + ":" + std::to_string(category) + "." +
                                std::to_string(operation) + "/" + std::to_string(size));
    return 0;
}

class JournalRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        image_.width = 1000;
        image_.height = 500;
        list_.AttachImage(&image_);
        g_journalReplayed.clear();
        for (uint16_t category = 1; category <= 10; ++category) {
            installed_[category] = GetJournalReplayHandler(category);
            SetJournalReplayHandler(category, JournalRecordingReplay);
        }
    }
    void TearDown() override
    {
        for (uint16_t category = 1; category <= 10; ++category)
            SetJournalReplayHandler(category, installed_[category]);
    }
    static std::vector<uint8_t> FileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void WriteTo(const JournalOperationRecord& list, const std::string& path)
    {
        const HFILE file = _lcreat(path.c_str(), 0);
        ASSERT_NE(file, HFILE_ERROR);
        EXPECT_EQ(list.WriteOperations(file), 0);
        _lclose(file);
    }
    void ReadFrom(JournalOperationRecord& list, const std::string& path, uint16_t count)
    {
        const HFILE file = _lopen(path.c_str(), OF_READ);
        ASSERT_NE(file, HFILE_ERROR);
        list.ReadOperations(file, count);
        _lclose(file);
    }

    ImageDescriptorRecord image_;
    JournalOperationRecord list_;
    vl::test::TempFolder temp_{"vl-journal."};
    JournalReplayHandler installed_[11] = {};
};

TEST_F(JournalRecordTest, JournalUnitsTruncateBothWays)
{
    struct Case {
        int16_t x;
        int16_t stored;
        int16_t replayed;
    };
    // 1000 pixels wide: the right edge is the full scale; one pixel less
    // loses a pixel on the way back.
    for (const Case& c : {Case{1000, 24576, 1000}, Case{999, 24551, 998}, Case{0, 0, 0}, Case{-1, -24, 0}}) {
        int16_t point[2] = {c.x, 250};
        list_.PointToJournalUnits(point);
        EXPECT_EQ(point[0], c.stored) << c.x;
        EXPECT_EQ(point[1], 12288);
        list_.PointFromJournalUnits(point);
        EXPECT_EQ(point[0], c.replayed) << c.x;
    }
    ShortRect rect(0, 0, 1000, 500);
    list_.RectToJournalUnits(&rect);
    EXPECT_TRUE(rect.Equals(ShortRect(0, 0, 24576, 24576)));
    int32_t longRect[4] = {999, 499, 1000, 500};
    list_.RectToJournalUnitsLong(longRect);
    list_.RectFromJournalUnitsLong(longRect);
    EXPECT_EQ(std::vector<int32_t>(longRect, longRect + 4), (std::vector<int32_t>{998, 498, 1000, 500}));
}

TEST_F(JournalRecordTest, AmountsScaleWithTheSmallerSideWithinLimits)
{
    struct Case {
        int16_t width, height;
        int32_t amount, scale, expected;
    };
    const Case cases[] = {{200, 300, 10, 64, 1}, {4000, 3000, 10, 64, 6}, {2048, 2048, 10, 64, 6},
                          {300, 2000, 100, 64, 9}, {1000, 1000, 100, 256, 125}};
    for (const Case& c : cases) {
        image_.width = c.width;
        image_.height = c.height;
        EXPECT_EQ(ScaleAmountByImageSize(&list_, c.amount, c.scale), c.expected) << c.width << "x" << c.height;
    }
}

TEST_F(JournalRecordTest, UndoMarksTheNewestAndRedoUnmarksTheOlderOfThem)
{
    for (uint16_t op = 1; op <= 3; ++op)
        ASSERT_EQ(list_.AddOperation(135, kJournalSelection, op, 0, nullptr), 0);
    list_.MarkNewestRecordUndone();
    list_.MarkNewestRecordUndone();
    EXPECT_EQ(list_.GetItem(0).category, kJournalSelection);
    EXPECT_EQ(list_.GetItem(1).category, kJournalSelection | kJournalUndoneBit);
    EXPECT_EQ(list_.GetItem(2).category, kJournalSelection | kJournalUndoneBit);
    list_.ClearOldestUndoneMark();
    EXPECT_EQ(list_.GetItem(1).category, kJournalSelection);
    EXPECT_EQ(list_.GetItem(2).category, kJournalSelection | kJournalUndoneBit);
    // Every item undone: replay runs none of them and succeeds.
    list_.MarkNewestRecordUndone();
    list_.MarkNewestRecordUndone();
    EXPECT_EQ(list_.ReplayOperations(), 0);
    EXPECT_TRUE(g_journalReplayed.empty());
    // Redo with every item marked unmarks the first.
    list_.ClearOldestUndoneMark();
    EXPECT_EQ(list_.GetItem(0).category, kJournalSelection);
}

// Undo, then a new command: the undone item can never come back (the undo
// store dropped its redo step), so undo and redo of the new command mark
// and unmark the new command, and the item passed over stays undone.
TEST_F(JournalRecordTest, RedoAfterANewCommandBringsBackThatCommandNotTheOneItPassedOver)
{
    auto categories = [this] {
        std::vector<uint16_t> out;
        for (int i = 0; i < list_.GetCount(); ++i)
            out.push_back(list_.GetItem(i).category);
        return out;
    };
    constexpr uint16_t kMarked = kJournalSelection | kJournalUndoneBit;
    ASSERT_EQ(list_.AddOperation(135, kJournalSelection, 1, 0, nullptr), 0);
    ASSERT_EQ(list_.AddOperation(135, kJournalSelection, 2, 0, nullptr), 0);
    list_.MarkNewestRecordUndone();
    ASSERT_EQ(list_.AddOperation(135, kJournalSelection, 3, 0, nullptr), 0);
    list_.MarkNewestRecordUndone();
    EXPECT_EQ(categories(), (std::vector<uint16_t>{kJournalSelection, kMarked, kMarked}));
    list_.ClearOldestUndoneMark();
    EXPECT_EQ(categories(), (std::vector<uint16_t>{kJournalSelection, kMarked, kJournalSelection}));
    // Undone down to the first item and redone in order: the first, then
    // the third.
    list_.MarkNewestRecordUndone();
    list_.MarkNewestRecordUndone();
    EXPECT_EQ(categories(), (std::vector<uint16_t>{kMarked, kMarked, kMarked}));
    list_.ClearOldestUndoneMark();
    EXPECT_EQ(categories(), (std::vector<uint16_t>{kJournalSelection, kMarked, kMarked}));
    list_.ClearOldestUndoneMark();
    EXPECT_EQ(categories(), (std::vector<uint16_t>{kJournalSelection, kMarked, kJournalSelection}));
}

TEST_F(JournalRecordTest, AppendsOnlyWhileRecordingAndAfterTheCurrentItem)
{
    const uint8_t amount[2] = {5, 0};
    ASSERT_EQ(list_.AddOperation(135, kJournalSelection, 1, 0, nullptr), 0);
    list_.MarkCurrentEntry();
    ASSERT_EQ(list_.AddOperation(135, kJournalSelection, 11, 2, amount), 0);
    ASSERT_EQ(list_.AddOperation(135, kJournalSelection, 3, 0, nullptr), 0);
    EXPECT_EQ(list_.GetCount(), 3);
    list_.DeleteAfterMark();
    EXPECT_EQ(list_.GetCount(), 1);
    EXPECT_EQ(list_.GetCurrentIndex(), 0);
    list_.StopRecording();
    EXPECT_EQ(list_.AddOperation(135, kJournalSelection, 2, 0, nullptr), 0);
    EXPECT_EQ(list_.GetCount(), 1);
    EXPECT_FALSE(list_.IsRecording());
}

TEST_F(JournalRecordTest, NamesJoinCategoryAndOperation)
{
    EXPECT_EQ(JournalItemName(3, 3), "Journal::Transform::Rotate/Resize/Tilt");
    EXPECT_EQ(JournalItemName(6, 9), "Journal::Brush");
    EXPECT_EQ(JournalItemName(10 | kJournalUndoneBit, 5), "Journal::Transform::Rotate270");
    EXPECT_EQ(JournalItemName(9, 3), "Journal::Clipboard");
    EXPECT_EQ(JournalItemName(2, 9), "Journal::Filter::GaussainBlur");
    EXPECT_EQ(JournalItemName(11, 1), "");
}

TEST_F(JournalRecordTest, WrittenItemsReadBackByteForByteAndCutFilesKeepWhatWasRead)
{
    const uint8_t amount[2] = {0x34, 0x12};
    const uint8_t point[4] = {1, 2, 3, 4};
    ASSERT_EQ(list_.AddOperation(0x87, kJournalSelection, 11, 2, amount), 0);
    ASSERT_EQ(list_.AddOperation(0x81, kJournalFloatImage, 2, 4, point), 0);
    // A paste: an undo step, so Undo marks it.
    ASSERT_EQ(list_.AddOperation(0x80, kJournalClipboard, 2, 0, nullptr), 0);
    list_.MarkNewestRecordUndone();
    const std::string path = temp_.Path("items.bin");
    WriteTo(list_, path);
    const std::vector<uint8_t> bytes = FileBytes(path);
    ASSERT_EQ(bytes.size(), 16u * 3 + 2 + 4);
    // The first header, field by field: reserved zeros, target, category,
    // operation, size; then the payload.
    const std::vector<uint8_t> first(bytes.begin(), bytes.begin() + 18);
    EXPECT_EQ(first, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0x87, 0, 4, 0, 11, 0, 2, 0, 0x34, 0x12}));
    // The undone mark travels in the category word.
    EXPECT_EQ(bytes[16 * 2 + 2 + 4 + 11], 0x80);

    JournalOperationRecord read;
    ReadFrom(read, path, 3);
    EXPECT_EQ(read.GetStatus(), 0);
    EXPECT_EQ(read.GetCount(), 3);
    const std::string again = temp_.Path("again.bin");
    WriteTo(read, again);
    EXPECT_EQ(FileBytes(again), bytes);

    // Cut inside the second item's payload: the first item stays.
    const std::string cut = temp_.Path("cut.bin");
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 18 + 16 + 2);
    JournalOperationRecord partial;
    ReadFrom(partial, cut, 3);
    EXPECT_EQ(partial.GetStatus(), -2);
    EXPECT_EQ(partial.GetItem(0).operation, 11);
    EXPECT_EQ(partial.GetItem(1).size, 0);
    EXPECT_EQ(partial.GetItem(1).category, 0);
}

TEST_F(JournalRecordTest, ReplayStopsAtAPayloadThatDoesNotFitItsItem)
{
    struct Case {
        uint16_t category, operation, size;
        bool fits;
    };
    // A shape head announcing 2 points is 30 bytes, no fewer and no more;
    // 8193 points never fit.
    const Case cases[] = {
        {kJournalTransform, 3, 46, true},  {kJournalTransform, 3, 45, false}, {kJournalSelection, 1, 0, true},
        {kJournalSelection, 2, 2, false},  {kJournalSelection, 11, 2, true},  {kJournalSelection, 12, 1, false},
        {kJournalSelection, 5, 30, true},  {kJournalSelection, 5, 29, false}, {kJournalSelection, 5, 34, false},
        {kJournalSelection, 7, 21, false}, {kJournalSelection, 13, 0, true},  {kJournalSelection, 15, 2, false},
        {kJournalFloatImage, 1, 8, true},  {kJournalFloatImage, 1, 4, false}, {kJournalFloatImage, 4, 4, true},
        {kJournalFloatImage, 6, 1, false}, {kJournalFloatImage, 8, 44, true}, {kJournalFloatImage, 8, 40, false},
        {kJournalClipboard, 2, 0, true},   {kJournalClipboard, 2, 4, false},  {kJournalAdjust, 0, 258, true},
        {kJournalAdjust, 0, 770, false},   {kJournalAdjust, 0, 256, false},
    };
    std::vector<uint8_t> payload(64, 0);
    payload[20] = 2; // points of a shape head
    for (const Case& c : cases) {
        EXPECT_EQ(JournalPayloadFits(c.category, c.operation, c.size, payload.data()), c.fits)
            << c.category << "." << c.operation << "/" << c.size;
    }
    // A table block is the size its kind (the first word) gives.
    struct Table {
        uint8_t kind;
        uint16_t size;
    };
    std::vector<uint8_t> block(1026, 0);
    for (const Table& t : {Table{3, 770}, Table{64, 770}, Table{4, 1026}, Table{32, 262}, Table{1, 258}}) {
        block[0] = t.kind;
        EXPECT_TRUE(JournalPayloadFits(kJournalAdjust, 1, t.size, block.data())) << int{t.kind};
        EXPECT_FALSE(JournalPayloadFits(kJournalAdjust, 1, t.size == 258 ? 770 : 258, block.data())) << int{t.kind};
    }
    payload[20] = 0x01;
    payload[21] = 0x20; // 8193 points
    std::vector<uint8_t> huge(22 + 4 * 8193, 0);
    huge[20] = 0x01;
    huge[21] = 0x20;
    EXPECT_FALSE(JournalPayloadFits(kJournalSelection, 8, 0xFFFF, huge.data()));

    // In a list: the good item before the bad one replays, the one after
    // does not, and the replay fails.
    const uint8_t amount[2] = {3, 0};
    ASSERT_EQ(list_.AddOperation(135, kJournalSelection, 11, 2, amount), 0);
    ASSERT_EQ(list_.AddOperation(135, kJournalFloatImage, 1, 2, amount), 0);
    ASSERT_EQ(list_.AddOperation(135, kJournalSelection, 1, 0, nullptr), 0);
    EXPECT_EQ(list_.ReplayOperations(), 1);
    EXPECT_EQ(g_journalReplayed, (std::vector<std::string>{"135:4.11/2"}));
    EXPECT_TRUE(list_.IsRecording());
    EXPECT_EQ(list_.GetCount(), 3);
}

TEST_F(JournalRecordTest, ADocumentMadeFromAnImageRecordsUntilStopped)
{
    ScopedEngineMemory memory(temp_.Path("spill/"), 64);
    ASSERT_TRUE(memory.Started());
    ImageDescriptorRecord* image = MakeFilledImage(24, 3, 40, 30, 7);
    std::unique_ptr<JournalDocument> document(JournalDocument::ConstructFromImage(image, false));
    ASSERT_NE(document, nullptr);
    JournalOperationRecord* list = document->GetOperationList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(image->journal, list);
    ASSERT_EQ(list->AddOperation(0x87, kJournalOrientation, 4, 0, nullptr), 0);
    list->MarkNewestRecordUndone();
    EXPECT_EQ(list->GetItem(0).category, kJournalOrientation | kJournalUndoneBit);
    list->ClearOldestUndoneMark();
    // Once stopped (as adopting the image in a document does) nothing more
    // is appended.
    list->StopRecording();
    EXPECT_FALSE(list->IsRecording());
    EXPECT_EQ(list->AddOperation(0x87, kJournalOrientation, 1, 0, nullptr), 0);
    EXPECT_EQ(list->GetCount(), 1);
    // Its one item still replays: a half turn of the image.
    EXPECT_EQ(list->ReplayOperations(), 0);
    EXPECT_EQ(g_journalReplayed, (std::vector<std::string>{"135:10.4/0"}));
    document.reset();
}

} // namespace
