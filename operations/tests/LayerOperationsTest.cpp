// The layer operations: the command table, operation types run under undo
// (and switched back when the program does not carry them out), their
// journal items and replay, and the amount dialogs of four engine commands.
#include "operations/geometry/LayerOperations.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageWindows.h"
#include "model/ImageCommands.h"
#include "model/JournalOperationRecord.h"
#include "model/JournalReplay.h"
#include "model/SelectionMaskCommands.h"
#include "model/UndoStore.h"
#include "operations/OperationCalls.h"
#include "operations/filters/EngineAmountDialogs.h"
#include "operations/tests/OperationRunTestSupport.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "services/tests/ProgramDialogHost.h"

namespace {

using operation_test::OperationRunTest;

// Builds on the base fixture in a fixed order: the base sets up first, then the operation calls
// are installed, and teardown releases what was added here before the base cleans up. A test that
// needs another amount may change it freely, because TearDown puts the amounts back.
class LayerOperationsTest : public OperationRunTest {
protected:
    void SetUp() override
    {
        OperationRunTest::SetUp();
        InstallOperationCalls();
    }
    void TearDown() override
    {
        // The journals let go of their images before they are freed and before the base teardown
        // runs. In the other order an image could still be tied to a record that is already gone.
        for (auto& journal : journals_)
            journal->AttachImage(nullptr);
        journals_.clear();
        // These amounts outlive the fixture, so a test that set 20 or 60, 10, 3 would pass them on
        // to the next one. The values put back are the ones AmountDialogsTest also starts from.
        SetCommand5143Amount(25);
        SetCommand5144Amounts(50, 25, 0);
        OperationRunTest::TearDown();
    }
    // The fixture keeps ownership and the caller gets a plain pointer, good until TearDown. It
    // stays valid when a further journal is added, since the vector moves only the unique_ptrs and
    // not the records.
    JournalOperationRecord* Journal(ImageDescriptorRecord* image)
    {
        journals_.push_back(std::make_unique<JournalOperationRecord>());
        journals_.back()->AttachImage(image);
        return journals_.back().get();
    }
    std::vector<std::unique_ptr<JournalOperationRecord>> journals_;
};

// Two kinds of refusal are told apart. A type that is in the table but not carried out answers
// kOperationNotCarriedOut, with pixels and undo switched back, while a code outside the table
// answers 0. A caller therefore cannot read 0 as proof that something ran.
TEST_F(LayerOperationsTest, TypesTheProgramDoesNotCarryOutAnswerOneAndLeaveImageAndUndoAsTheyWere)
{
    ImageDescriptorRecord* image = NoiseImage(24, 3, 16, 12, 5);
    JournalOperationRecord* journal = Journal(image);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    // All seven codes go through the same image, so a trace left by one of them would also show in
    // the checks after the next.
    for (const int16_t code : {5130, 5131, 5132, 5133, 5134, 5141, 5142}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ApplyOperationToLayer(image, 0x87, code), kOperationNotCarriedOut);
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
        EXPECT_FALSE(CanUndo(image));
        EXPECT_FALSE(CanRedo(image));
    }
    // Checked once after the loop, which covers the seven runs together: a journal item for an
    // operation that did not run would be replayed later as if it had.
    EXPECT_EQ(journal->GetCount(), 0);
    EXPECT_EQ(image->changed, 0);
    // Codes outside the table do nothing at all.
    EXPECT_EQ(ApplyOperationToLayer(image, 0x87, 5172), 0);
    EXPECT_EQ(ApplyOperationToLayer(image, 0x87, 5200), 0);
    EXPECT_FALSE(CanUndo(image));
}

// The block is a two-byte kind followed by one table of 256 bytes (2 + 256 = 258) or by three of
// them, red, green and blue (2 + 768 = 770). On an indexed image the tables go through the palette
// entries, and the pixel indexes must stay.
TEST_F(LayerOperationsTest, ALookUpTableOnAnIndexedImageChangesOnlyItsPaletteAndTag)
{
    ImageDescriptorRecord* image = NoiseImage(8, kImageTypeIndexed, 8, 6, 9);
    image->palette.count = 4;
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            image->palette.entries[i][c] = static_cast<uint8_t>(10 * i + c);
    image->palette.entries[5][0] = 77; // past the count: untouched
    // Taken once before the loop, so both cases are compared with the starting tag and not with
    // each other's.
    const uint16_t tag = image->palette.tag;
    const std::vector<uint8_t> pixels = ReadPlanePixels(image->planes[0]);
    struct Case {
        int16_t kind;
        int size;
        int red, green, blue; // what entry 2 (20, 21, 22) becomes
    };
    // Worked on entry 2: with one table all three parts are inverted, 255 - 20, 255 - 21 and 255 -
    // 22. With three tables only red is inverted to 235, while green 21 and blue 22 pass through
    // identity ramps.
    for (const Case& c : {Case{1, 258, 235, 234, 233}, Case{3, 770, 235, 21, 22}}) {
        SCOPED_TRACE(c.kind);
        std::vector<uint8_t> block(static_cast<size_t>(c.size), 0);
        // Only the low byte of the kind is written; the high byte is still zero from the fill.
        block[0] = static_cast<uint8_t>(c.kind);
        for (int i = 0; i < 256; ++i) {
            block[2 + i] = static_cast<uint8_t>(255 - i); // first table inverts
            if (c.kind == 3)
                block[2 + 256 + i] = block[2 + 512 + i] = static_cast<uint8_t>(i);
        }
        // The first case has already changed these entries. Without refilling them the second
        // would start from 235 instead of 20 and turn red back to 20.
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k)
                image->palette.entries[i][k] = static_cast<uint8_t>(10 * i + k);
        ASSERT_EQ(ReplayJournalItem(image, 0x81, kJournalAdjust, 1, static_cast<uint16_t>(c.size), block.data()), 0);
        EXPECT_EQ(image->palette.entries[2][0], c.red);
        EXPECT_EQ(image->palette.entries[2][1], c.green);
        EXPECT_EQ(image->palette.entries[2][2], c.blue);
        EXPECT_EQ(image->palette.entries[5][0], 77);
        EXPECT_NE(image->palette.tag, tag);
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), pixels);
    }
    // On an RGB image the tables are not carried out.
    ImageDescriptorRecord* rgb = NoiseImage(24, 3, 8, 6, 10);
    // Same kind and size as the block the indexed image accepted above, so the refusal here comes
    // from the image and not from a malformed item.
    std::vector<uint8_t> block(258, 0);
    block[0] = 1;
    EXPECT_EQ(ReplayJournalItem(rgb, 0x87, kJournalAdjust, 1, 258, block.data()), kOperationNotCarriedOut);
    EXPECT_FALSE(CanUndo(rgb));
}

// Replay is checked against a direct run: a twin image gets the operation type itself with the
// same amount block, and both must end with equal pixels. The refused and unknown codes come
// first, because once the blur has run CanUndo can no longer show that they left nothing behind.
TEST_F(LayerOperationsTest, FilterItemsReplayAsTheirOperationTypes)
{
    // Code 4 is type 5, not carried out; code 9 is the blur of type 13.
    ImageDescriptorRecord* image = NoiseImage(24, 3, 20, 16, 11);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    // One 16-bit amount, low byte first: 30. The same two bytes serve the replay and the direct
    // run.
    const uint8_t amount[2] = {30, 0};
    EXPECT_EQ(ReplayJournalItem(image, 0x87, kJournalFilter, 4, 2, amount), kOperationNotCarriedOut);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    EXPECT_FALSE(CanUndo(image));
    EXPECT_EQ(ReplayJournalItem(image, 0x87, kJournalFilter, 12, 0, nullptr), 0); // unknown code: nothing

    // Same size and same seed as `image`, hence the same starting pixels. The comparison also
    // relies on the two replays above having left `image` untouched.
    ImageDescriptorRecord* direct = NoiseImage(24, 3, 20, 16, 11);
    ASSERT_EQ(ReplayJournalItem(image, 0x87, kJournalFilter, 9, 2, amount), 0);
    ASSERT_EQ(RunOperationType(direct, 0x87, 0, 0, kOperationBlur, amount), 0);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), ReadPlanePixels(direct->planes[0]));
    // Equal results alone would also come from two runs that did nothing.
    EXPECT_NE(ReadPlanePixels(image->planes[0]), before);
    EXPECT_TRUE(CanUndo(image));
}

// The amounts are not arguments of the command: they are set beforehand, picked up when the
// command runs, and written into the journal item. The three commands run on one image, so their
// items must appear in order at positions 0, 1 and 2.
TEST_F(LayerOperationsTest, CommandsWithAmountsRunAndJournalWhatTheyRan)
{
    ImageDescriptorRecord* image = NoiseImage(24, 3, 24, 16, 12);
    JournalOperationRecord* journal = Journal(image);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    // Differs from the 25 that TearDown restores, so the 20 in the payload can only come from this
    // call.
    SetCommand5143Amount(20);
    ASSERT_EQ(ApplyOperationToLayer(image, 0x87, kCommandBlurAmount), 0);
    EXPECT_NE(ReadPlanePixels(image->planes[0]), before);
    EXPECT_EQ(image->changed, 1);
    ASSERT_EQ(journal->GetCount(), 1);
    JournalItemInfo item = journal->GetItem(0);
    EXPECT_EQ(item.category, kJournalFilter);
    EXPECT_EQ(item.operation, 9);
    ASSERT_EQ(item.size, 2);
    EXPECT_EQ(item.payload[0], 20);

    SetCommand5144Amounts(60, 10, 3);
    ASSERT_EQ(ApplyOperationToLayer(image, 0x87, kCommandUnsharpAmounts), 0);
    ASSERT_EQ(journal->GetCount(), 2);
    item = journal->GetItem(1);
    EXPECT_EQ(item.operation, 10);
    ASSERT_EQ(item.size, 6);
    // Three 16-bit amounts in the order they were set, low byte first: 60, 10 and 3 take two bytes
    // each, six in all.
    EXPECT_EQ(std::vector<uint8_t>(item.payload, item.payload + 6), (std::vector<uint8_t>{60, 0, 10, 0, 3, 0}));

    // The mirrors keep the background colour for what they uncover.
    ASSERT_EQ(ApplyOperationToLayer(image, 0x87, 5162), 0);
    ASSERT_EQ(journal->GetCount(), 3);
    item = journal->GetItem(2);
    EXPECT_EQ(item.category, kJournalTransform);
    EXPECT_EQ(item.operation, 1);
    EXPECT_EQ(item.size, 4);
}

TEST_F(LayerOperationsTest, ColourFillsAreUndoable)
{
    ImageDescriptorRecord* image = NoiseImage(24, 3, 10, 8, 13);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    ASSERT_EQ(ApplyOperationToLayer(image, 0x87, kLayerFillForeground), 0);
    const std::vector<uint8_t> filled = ReadPlanePixels(image->planes[0]);
    // The first pixel is the reference and each later byte is held against the same channel of it,
    // so byte 7 is compared with byte 1. The loop starts at 3 because the first three bytes would
    // be compared with themselves.
    for (size_t i = 3; i < filled.size(); ++i)
        ASSERT_EQ(filled[i], filled[i % 3]);
    EXPECT_EQ(image->changed, 1);
    ASSERT_TRUE(CanUndo(image));
    ShortRect area;
    // Besides testing undo, this brings back the noise, which makes `before` the right reference
    // for the single-channel fill below.
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);

    // The green channel viewed alone: only green changes.
    ASSERT_EQ(ApplyOperationToLayer(image, 0x82, kLayerFillBackground), 0);
    const std::vector<uint8_t> green = ReadPlanePixels(image->planes[0]);
    for (size_t i = 0; i < green.size(); ++i) {
        // Remainder 1 is the green byte of a pixel. Red and blue must still hold the noise from
        // before the fill.
        if (i % 3 == 1)
            ASSERT_EQ(green[i], green[1]) << i;
        else
            ASSERT_EQ(green[i], before[i]) << i;
    }
}

// ---- Amount dialogs --------------------------------------------------------------

std::vector<int16_t> g_ranCommands;

// The dialogs are really opened on the program's templates, but the command that OK leads to is
// replaced by a recorder. The tests can therefore see which code would run without needing an
// image behind the window.
class AmountDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = std::make_unique<vl::test::ProgramDialogHost>();
        ASSERT_NE(host_->Resources(), nullptr);
        g_ranCommands.clear();
        // The first text each dialog shows in the tests comes from these settings, so they are
        // fixed here and do not depend on which test ran before.
        SetFeatherAmount(50);
        SetBorderAmount(50);
        SetCommand5143Amount(25);
        SetCommand5144Amounts(50, 25, 0);
        SetImageCommandRunner([](ImageWindowRecord*, int16_t code) -> int16_t {
            g_ranCommands.push_back(code);
            return 0;
        });
        // Each dialog that opens is handed to the next queued turn. A turn must therefore be
        // queued before the call that opens its dialog.
        ui_.SetResponder([this](HWND dialog) {
            turns_.AnswerNext(dialog);
            return true;
        });
    }
    void TearDown() override
    {
        SetImageCommandRunner(nullptr);
        SetFeatherAmount(50);
        SetBorderAmount(50);
        SetCommand5143Amount(25);
        SetCommand5144Amounts(50, 25, 0);
        EXPECT_TRUE(ui_.Failures().empty());
        // A turn left in the queue means that a dialog the test counted on did not open.
        EXPECT_TRUE(turns_.Empty());
        host_.reset();
    }
    static std::string Text(HWND dialog, int id)
    {
        // Starts empty, so an item that cannot be read gives an empty string and fails the
        // comparison.
        char text[32] = "";
        GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }
    static void Field(HWND dialog, int id, const std::string& text)
    {
        HWND edit = GetDlgItem(dialog, id);
        ASSERT_NE(edit, nullptr) << id;
        SetWindowText(edit, text.c_str());
        // Setting the text from code does not move the focus, so the control would not report that
        // it lost it. The notice is sent by hand, as if the user had left the field.
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
    }
    // One opening: `act` reads and types, then OK (or Cancel) is pressed.
    void Turn(const std::function<void(HWND)>& act, int button = IDOK)
    {
        // `act` is copied into the queue, but what it captured by reference is not. Those
        // variables must live until the dialog has closed.
        turns_.Push([act, button](HWND dialog) {
            act(dialog);
            SendMessage(dialog, WM_COMMAND, button, 0);
        });
    }

    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    vl::platform::test::UiDriver ui_;
    vl::test::DialogTurns turns_;
    ImageWindowRecord window_;
};

// The cases form a chain and must stay in this order: each dialog opens with what the one before
// it stored. This is how the test sees that a zero amount is stored even though no command runs.
TEST_F(AmountDialogsTest, OkStoresTheAmountsAndRunsTheCommandUnlessItsAmountIsZero)
{
    struct Case {
        std::function<int16_t(ImageWindowRecord*)> run;
        std::vector<std::pair<int, std::string>> shown, typed;
        // Compared with the recorder's list, so a command that ran twice would fail as well.
        int16_t ranCommand; // 0: nothing runs
    };
    // The blur goes 25, 0, 40: the 0 stops the command yet is shown at the next opening, and 40
    // runs it. For the unsharp dialog a second amount of 0 is enough to stop the command while 70
    // and 9 are stored; typing only 12 into the second field then runs it with 70, 12, 9.
    const Case cases[] = {
        {RunFeatherDialog, {{kFeatherAmountItem, "50"}}, {{kFeatherAmountItem, "20"}}, 5077},
        {RunBorderDialog, {{kBorderAmountItem, "50"}}, {{kBorderAmountItem, "7"}}, 5090},
        {RunCommand5143Dialog, {{kBlurAmountItem, "25"}}, {{kBlurAmountItem, "0"}}, 0},
        {RunCommand5143Dialog, {{kBlurAmountItem, "0"}}, {{kBlurAmountItem, "40"}}, kCommandBlurAmount},
        {RunCommand5144Dialog,
         {{kUnsharpFirstItem, "50"}, {kUnsharpSecondItem, "25"}, {kUnsharpThirdItem, "0"}},
         {{kUnsharpFirstItem, "70"}, {kUnsharpSecondItem, "0"}, {kUnsharpThirdItem, "9"}},
         0},
        {RunCommand5144Dialog,
         {{kUnsharpFirstItem, "70"}, {kUnsharpSecondItem, "0"}, {kUnsharpThirdItem, "9"}},
         {{kUnsharpSecondItem, "12"}},
         kCommandUnsharpAmounts},
    };
    for (const Case& c : cases) {
        g_ranCommands.clear();
        std::vector<std::string> shown;
        Turn([&c, &shown](HWND dialog) {
            for (const auto& [id, text] : c.shown)
                shown.push_back(Text(dialog, id));
            for (const auto& [id, text] : c.typed)
                Field(dialog, id, text);
        });
        EXPECT_EQ(c.run(&window_), 0);
        std::vector<std::string> expected;
        for (const auto& [id, text] : c.shown)
            expected.push_back(text);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(g_ranCommands, c.ranCommand != 0 ? std::vector<int16_t>{c.ranCommand} : std::vector<int16_t>{});
    }
    EXPECT_EQ(GetFeatherAmount(), 20);
    EXPECT_EQ(GetBorderAmount(), 7);
    EXPECT_EQ(GetCommand5143Amount(), 40);
    int16_t a = 0, b = 0, t = 0;
    GetCommand5144Amounts(&a, &b, &t);
    EXPECT_EQ(a, 70);
    EXPECT_EQ(b, 12);
    EXPECT_EQ(t, 9);
}

// The 99 is typed and reported to the dialog exactly as in the OK cases, so only the button makes
// the difference: the setting stays at 50.
TEST_F(AmountDialogsTest, CancelKeepsTheSettingsAndRunsNothing)
{
    Turn([](HWND dialog) { Field(dialog, kFeatherAmountItem, "99"); }, IDCANCEL);
    EXPECT_EQ(RunFeatherDialog(&window_), 0);
    EXPECT_EQ(GetFeatherAmount(), 50);
    EXPECT_TRUE(g_ranCommands.empty());
}

} // namespace
