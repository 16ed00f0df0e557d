// The selection tools' option store as its users rely on it (the shared
// colour-range record, the shape records' kept constraint words, unknown
// types, the feather in pixels), and the wand's tolerance dialog: how it
// opens, its linked fields, OK, Cancel and its range check.
#include "tools/ToolTypeOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "platform/win/UserConstants.h"
#include "services/tests/ProgramDialogHost.h"

namespace {

using ToleranceWords = std::vector<int16_t>;

// Reads the wand's nine words back from the store. After a reset they are 32 six times, then 0, 1,
// 0; the first six are the tolerances the dialog edits.
ToleranceWords WandWords()
{
    ToolTypeOptionRecord record;
    GetToolTypeOptions(&record, kToolTypeWand);
    return ToleranceWords(record.words, record.words + 9);
}

// The option store outlives a test, so it is put back to its defaults before and after each one.
class ToolTypeStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ResetToolTypeOptions(); }
    void TearDown() override { ResetToolTypeOptions(); }
};

TEST_F(ToolTypeStoreTest, TheWandAndTheTrimmedShapeShareOneRecord)
{
    // Each round writes through one type and reads through both, so sharing is shown in both
    // directions. Adding the type to the values makes the two rounds differ.
    for (int type : {kToolTypeTrimmedShape, kToolTypeWand}) {
        ResetToolTypeOptions();
        ToolTypeOptionRecord record;
        for (int i = 0; i < 9; ++i)
            record.words[i] = static_cast<int16_t>(10 + i + type);
        SetToolTypeOptions(&record, type);
        ToolTypeOptionRecord four, thirteen;
        GetToolTypeOptions(&four, kToolTypeTrimmedShape);
        GetToolTypeOptions(&thirteen, kToolTypeWand);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(four.words[i], record.words[i]) << type << " " << i;
            EXPECT_EQ(thirteen.words[i], record.words[i]) << type << " " << i;
        }
    }
    SetColorToleranceAll(kToolTypeTrimmedShape, 3); // only the wand's type sets them
    // The last round above stored the wand's values, so word 0 still holds them: the call with the
    // other type changed nothing. Reordering the loop's types would break this line.
    EXPECT_EQ(WandWords()[0], 10 + kToolTypeWand);
    SetColorToleranceAll(kToolTypeWand, 3);
    ToolTypeOptionRecord four;
    GetToolTypeOptions(&four, kToolTypeTrimmedShape);
    // The parentheses matter: this is six words of 3, while braces would make the two words 6 and
    // 3.
    EXPECT_EQ(ToleranceWords(four.words, four.words + 6), ToleranceWords(6, 3));
}

TEST_F(ToolTypeStoreTest, StoringAShapeRecordKeepsItsConstraintWords)
{
    ToolTypeOptionRecord record;
    for (int i = 0; i < 7; ++i)
        record.words[i] = static_cast<int16_t>(900 + i);
    SetToolTypeOptions(&record, kToolTypeRectangle);
    ToolTypeOptionRecord back;
    GetToolTypeOptions(&back, kToolTypeRectangle);
    // Words 0 to 4 come back with their defaults and not as 900 to 904; only words 5 and 6 take
    // the stored values.
    EXPECT_EQ(ToleranceWords(back.words, back.words + 7), (ToleranceWords{0, 100, 100, 64, 64, 905, 906}));
}

TEST_F(ToolTypeStoreTest, AnUnknownTypeCopiesAndStoresNothing)
{
    ToolTypeOptionRecord buffer;
    // The -5 fill makes any write by the getter visible, since none of the defaults is negative.
    for (int16_t& word : buffer.words)
        word = -5;
    GetToolTypeOptions(&buffer, 7);
    EXPECT_EQ(ToleranceWords(buffer.words, buffer.words + 9), ToleranceWords(9, -5));
    SetToolTypeOptions(&buffer, 7);
    // The wand's record still has its defaults, so storing under an unknown type did not spill
    // into it.
    EXPECT_EQ(WandWords(), (ToleranceWords{32, 32, 32, 32, 32, 32, 0, 1, 0}));
}

TEST_F(ToolTypeStoreTest, TheFeatherIsScaledToTheImagesSmallerSide)
{
    // The last member is the index of the feather word, which depends on the type: 6 for the wand,
    // 5 for the rectangle and 2 for the lasso. An amount of 100 gives 8 pixels when the smaller
    // side is 200 and 64 when it is 3000, so the result does not grow in proportion to the side.
    // An amount of 0 stays 0.
    struct Case {
        int type, width, height;
        int16_t amount, pixels;
        int word;
    } const cases[] = {
        {kToolTypeWand, 300, 200, 100, 8, 6},       {kToolTypeRectangle, 300, 200, 100, 8, 5},
        {kToolTypeLasso, 300, 200, 100, 8, 2},      {kToolTypeWand, 4000, 3000, 100, 64, 6},
        {kToolTypeWand, 300, 200, 0, 0, 6},
    };
    for (const Case& c : cases) {
        ResetToolTypeOptions();
        ToolTypeOptionRecord record;
        // The record is read first so that changing the feather leaves its other words as they
        // were.
        GetToolTypeOptions(&record, c.type);
        record.words[c.word] = c.amount;
        SetToolTypeOptions(&record, c.type);
        ImageDescriptorRecord image;
        image.width = c.width;
        image.height = c.height;
        ToolTypeOptionRecord scaled;
        GetScaledToolTypeOptions(&image, &scaled, c.type);
        EXPECT_EQ(scaled.words[c.word], c.pixels) << c.type << " " << c.width;
        ToolTypeOptionRecord stored;
        GetToolTypeOptions(&stored, c.type);
        // Scaling fills the caller's copy only; the store keeps the unscaled amount.
        EXPECT_EQ(stored.words[c.word], c.amount);
    }
}

// ---- The tolerance dialog ------------------------------------------------------------

class WandToleranceDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = std::make_unique<vl::test::ProgramDialogHost>();
        ASSERT_NE(host_->Resources(), nullptr);
        ResetToolTypeOptions();
        // The dialog is modal, so the test cannot act on it once it has been started. The steps
        // are queued in turns_ beforehand, and each window that asks for an answer takes the next
        // one.
        ui_.SetResponder([this](HWND window) {
            turns_.AnswerNext(window);
            return true;
        });
    }
    void TearDown() override
    {
        ResetToolTypeOptions();
        EXPECT_TRUE(ui_.Failures().empty());
        // A turn left in the queue means that an expected window never opened.
        EXPECT_TRUE(turns_.Empty());
        host_.reset();
    }
    static void SetTolerances(const ToleranceWords& six)
    {
        ToolTypeOptionRecord record;
        // Reads the record first so that words 6 to 8 survive. The caller must pass at least six
        // values, as the index is not checked.
        GetToolTypeOptions(&record, kToolTypeWand);
        for (int i = 0; i < 6; ++i)
            record.words[i] = six[i];
        SetToolTypeOptions(&record, kToolTypeWand);
    }
    static std::string Text(HWND dialog, int id)
    {
        char text[32] = "";
        GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }
    // The six edit ids are consecutive, so a position in the result is also the index of the
    // tolerance word.
    static std::vector<std::string> Fields(HWND dialog)
    {
        std::vector<std::string> out;
        for (int id = kWandToleranceFirstEdit; id < kWandToleranceFirstEdit + 6; ++id)
            out.push_back(Text(dialog, id));
        return out;
    }
    // Types into a field as the user does: the text, then its notice.
    static void Type(HWND dialog, int id, const std::string& text)
    {
        HWND edit = GetDlgItem(dialog, id);
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_NE(edit, nullptr) << id;
        SetWindowText(edit, text.c_str());
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
    }
    static void Click(HWND dialog, int id)
    {
        // The notice goes straight to the dialog and the button itself is not pressed. For the
        // link box this means that the dialog's own handler has to change the check mark.
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    static bool Linked(HWND dialog) { return IsDlgButtonChecked(dialog, kWandToleranceLinked) == BST_CHECKED; }
    // Queues one dialog's worth of steps and then presses the button. Passing 0 leaves closing the
    // dialog to act. The steps run only inside RunToolTypeOptionsDialog, so locals they capture by
    // reference must live until that call returns.
    void Turn(const std::function<void(HWND)>& act, int button = IDOK)
    {
        turns_.Push([act, button](HWND dialog) {
            act(dialog);
            if (button != 0)
                Click(dialog, button);
        });
    }

    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    vl::platform::test::UiDriver ui_;
    vl::test::DialogTurns turns_;
};

TEST_F(WandToleranceDialogTest, TheLinkBoxIsCheckedOnlyWhenTheSixValuesAreEqual)
{
    struct Case {
        ToleranceWords six;
        bool linked;
    } const cases[] = {
        {{32, 32, 32, 32, 32, 32}, true},
        {{32, 32, 32, 32, 32, 40}, false},
        {{0, 0, 0, 0, 0, 0}, true},
        {{1, 2, 3, 4, 5, 6}, false},
    };
    for (const Case& c : cases) {
        SetTolerances(c.six);
        // Starts as the opposite of the expected value, so a turn that never ran cannot pass.
        bool linked = !c.linked;
        std::vector<std::string> shown;
        std::string ok;
        Turn(
            [&](HWND dialog) {
                // The controls have to be read while the dialog is open, so their state is copied
                // out here and compared after it has closed.
                linked = Linked(dialog);
                shown = Fields(dialog);
                ok = Text(dialog, IDOK);
            },
            IDCANCEL);
        EXPECT_EQ(RunToolTypeOptionsDialog(kToolTypeWand), IDCANCEL);
        EXPECT_EQ(ok, "OK");
        EXPECT_EQ(linked, c.linked) << c.six[5];
        std::vector<std::string> expected;
        for (int16_t v : c.six)
            expected.push_back(std::to_string(v));
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(WandToleranceDialogTest, LinkedFieldsTakeTheTypedValueAndOkStoresThem)
{
    std::vector<std::string> after;
    Turn([&](HWND dialog) {
        // The defaults are six equal values, so the dialog opens linked.
        ASSERT_TRUE(Linked(dialog));
        Type(dialog, 2102, "7");
        // Read before OK is pressed, which shows that the other fields follow at once and not on
        // storing.
        after = Fields(dialog);
    });
    EXPECT_EQ(RunToolTypeOptionsDialog(kToolTypeWand), IDOK);
    EXPECT_EQ(after, std::vector<std::string>(6, "7"));
    // Only the six tolerances change; words 6 to 8 keep their defaults.
    EXPECT_EQ(WandWords(), (ToleranceWords{7, 7, 7, 7, 7, 7, 0, 1, 0}));
}

TEST_F(WandToleranceDialogTest, ASpinControlStepsItsFieldAndTheLinkedOthers)
{
    std::vector<std::string> after;
    Turn([&](HWND dialog) {
        // The up arrow of 2108, the spin of field 2102.
        HWND spin = GetDlgItem(dialog, 2108);
        ASSERT_NE(spin, nullptr);
        RECT r{};
        GetClientRect(spin, &r);
        // Client coordinates near the top edge, halfway across, which fall on the upper arrow.
        const LPARAM up = MAKELPARAM(r.right / 2, 1);
        SendMessage(spin, WM_LBUTTONDOWN, MK_LBUTTON, up);
        // The release ends the press, so the field moves by a single step, from 32 to 33.
        SendMessage(spin, WM_LBUTTONUP, 0, up);
        after = Fields(dialog);
    });
    EXPECT_EQ(RunToolTypeOptionsDialog(kToolTypeWand), IDOK);
    EXPECT_EQ(after, std::vector<std::string>(6, "33"));
    EXPECT_EQ(WandWords(), (ToleranceWords{33, 33, 33, 33, 33, 33, 0, 1, 0}));
}

TEST_F(WandToleranceDialogTest, UnlinkedFieldsChangeAloneInControlOrder)
{
    std::vector<std::string> after;
    Turn([&](HWND dialog) {
        // Unlinking comes first; otherwise the 7 would be copied into all six fields.
        Click(dialog, kWandToleranceLinked);
        ASSERT_FALSE(Linked(dialog));
        Type(dialog, 2102, "7");
        // Typed second although it is the first field, so the result shows control order and not
        // typing order.
        Type(dialog, 2099, "200");
        after = Fields(dialog);
    });
    EXPECT_EQ(RunToolTypeOptionsDialog(kToolTypeWand), IDOK);
    EXPECT_EQ(after, (std::vector<std::string>{"200", "32", "32", "7", "32", "32"}));
    // Field 2099 is word 0, 2100 word 1, ... 2102 word 3.
    EXPECT_EQ(WandWords(), (ToleranceWords{200, 32, 32, 7, 32, 32, 0, 1, 0}));
}

TEST_F(WandToleranceDialogTest, CancelAfterLinkedEditsStoresNothing)
{
    // Six equal values open the dialog linked, so the 90 typed below spreads to the other fields
    // as well and Cancel has six edits to drop.
    SetTolerances({5, 5, 5, 5, 5, 5});
    Turn([](HWND dialog) { Type(dialog, 2100, "90"); }, IDCANCEL);
    EXPECT_EQ(RunToolTypeOptionsDialog(kToolTypeWand), IDCANCEL);
    EXPECT_EQ(WandWords(), (ToleranceWords{5, 5, 5, 5, 5, 5, 0, 1, 0}));
}

TEST_F(WandToleranceDialogTest, AValueOutOfRangeIsRefusedWithTheRangeMessage)
{
    std::string message;
    Turn(
        [&](HWND dialog) {
            // Unlinked, so that each typed value stays in its own field.
            Click(dialog, kWandToleranceLinked);
            Type(dialog, 2101, "65");
            // One above the highest accepted value; the 65 typed before it is within range and
            // must survive the refusal.
            Type(dialog, 2103, "256");
            // The kit shows its range box over the dialog; answer it, then
            // mend the field and press OK again.
            turns_.Push([&message](HWND box) {
                char text[300] = "";
                GetDlgItemText(box, kMessageBoxTextId, text, sizeof text);
                message = text;
                SendMessage(box, WM_COMMAND, IDOK, 0);
            });
            // The range box opens inside this call, which is why its answer had to be queued
            // beforehand. The dialog stays open afterwards, so the field can be corrected.
            Click(dialog, IDOK);
            // 255 itself is accepted, which places the limit between 255 and 256.
            Type(dialog, 2103, "255");
            Click(dialog, IDOK);
        },
        0);
    EXPECT_EQ(RunToolTypeOptionsDialog(kToolTypeWand), IDOK);
    // The message has to contain the refused 256 and also the limit, 255.
    EXPECT_NE(message.find("256"), std::string::npos) << message;
    EXPECT_NE(message.find("255"), std::string::npos) << message;
    // Fields 2101 and 2103 are words 2 and 4; the untouched fields keep 32.
    EXPECT_EQ(WandWords(), (ToleranceWords{32, 32, 65, 32, 255, 32, 0, 1, 0}));
}

TEST_F(WandToleranceDialogTest, OtherTypesHaveNoDialog)
{
    // No turn is queued, because no window should open. The result 0 differs from both IDOK and
    // IDCANCEL, so a caller can tell that there was no dialog.
    EXPECT_EQ(RunToolTypeOptionsDialog(kToolTypeRectangle), 0);
    EXPECT_EQ(RunToolTypeOptionsDialog(99), 0);
}

} // namespace
