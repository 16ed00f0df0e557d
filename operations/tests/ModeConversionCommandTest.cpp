// The colour-mode commands run headless: which dialog each command shows for
// which image, what each choice converts with, how the indexed-colour
// dialog's count, presets, palette method and kind follow each other, the
// choices remembered to the next time, Cancel, and a dialog that cannot be
// shown. A recording converter stands in for the conversions.
#include "operations/modes/ModeConversionCommand.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/ImageModeConversion.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"
#include "services/tests/ProgramDialogHost.h"

namespace {

// The codes handed to the converter, in order. The tests compare the whole vector, so a conversion
// too many fails as surely as a wrong code.
std::vector<int16_t> g_modeConversions;

// Returns 0 and touches neither the window nor the image, which is why the fixture gets by with an
// image that has a type and a depth but no pixels.
int16_t ModeRecordingConverter(ImageWindowRecord*, ImageDescriptorRecord*, int16_t code)
{
    g_modeConversions.push_back(code);
    return 0;
}

using ModeTurn = std::function<void(HWND dialog)>;

// The responder set in SetUp answers each dialog with the next turn from turns_, so a test pushes
// its turns in the order the dialogs will come and then calls Run.
class ModeConversionCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = std::make_unique<vl::test::ProgramDialogHost>();
        ASSERT_NE(host_->Resources(), nullptr);
        // The choices and the indexed options live outside the fixture and outlast a test, so both
        // are put back before each one.
        ResetModeConversionChoices();
        SetIndexedConversionOptions(256, 1);
        g_modeConversions.clear();
        SetImageModeConverter(ModeRecordingConverter);
        window_.image = &image_;
        ui_.SetResponder([this](HWND dialog) {
            char caption[128] = "";
            GetWindowText(dialog, caption, sizeof caption);
            // The caption is stored before the turn runs, because a turn ends by pressing OK or
            // Cancel.
            captions_.push_back(caption);
            turns_.AnswerNext(dialog);
            return true;
        });
    }
    void TearDown() override
    {
        SetImageModeConverter(nullptr);
        EXPECT_TRUE(ui_.Failures().empty());
        host_.reset();
        ResetModeConversionChoices();
    }
    int16_t Run(int16_t type, int16_t depth, int16_t command)
    {
        image_.type = type;
        image_.depth = depth;
        // Emptied here, so that afterwards captions_ holds just the dialogs of this run.
        // g_modeConversions is left to the caller and can gather several runs.
        captions_.clear();
        return RunModeConversionCommand(&window_, command);
    }

    // The command message goes straight to the dialog and the button itself gets no click, so a
    // check mark that moves was moved by the dialog's own code. A failed ASSERT leaves just this
    // helper; the rest of the turn still runs.
    static void Press(HWND dialog, int id)
    {
        HWND item = GetDlgItem(dialog, id);
        ASSERT_NE(item, nullptr) << id;
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(item));
    }
    // Types a count and leaves the field, as the user would.
    static void TypeCount(HWND dialog, const char* text)
    {
        HWND edit = GetDlgItem(dialog, kIndexedCount);
        SetWindowText(edit, text);
        // Setting the text moves no focus, so the notice that the field was left has to be sent by
        // hand.
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(kIndexedCount, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
    }
    static bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
    static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
    static std::string Text(HWND dialog, int id)
    {
        char text[64] = "";
        GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }

    vl::platform::test::UiDriver ui_;
    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    ImageDescriptorRecord image_;
    ImageWindowRecord window_;
    vl::test::DialogTurns turns_;
    std::vector<std::string> captions_;
};

TEST_F(ModeConversionCommandTest, EachCommandShowsItsDialogAndRunsTheChosenConversion)
{
    struct Case {
        const char* what;
        int16_t type, depth, command;
        const char* caption; // null: no dialog
        // Null goes with a null caption: nothing is pushed, as the command should convert without
        // asking.
        ModeTurn turn;
        int16_t converted; // 0: nothing converted
        IndexedConversionOptions options; // checked when non-zero
    };
    // The id is captured by value because the turn runs later, inside the dialog, when choose has
    // already returned.
    auto choose = [](int id) { return [id](HWND d) { Press(d, id); Press(d, IDOK); }; };
    // The code converted with is often not the command's own: 5250 becomes 5254 for the pattern
    // and 5253 for diffusion, 5251 becomes 5255 by palette, and 5257 becomes 5258, 5259 or 5260
    // for the nearest, ordered or diffusion kind.
    const Case cases[] = {
        {"bilevel threshold", kImageTypeRgb, 24, 5250, "Black and White",
         [](HWND d) { EXPECT_TRUE(Checked(d, kBilevelThreshold)); Press(d, IDOK); }, 5250, {}},
        {"bilevel pattern", kImageTypeRgb, 24, 5250, "Black and White", choose(kBilevelPattern), 5254, {}},
        {"bilevel diffusion", kImageTypeGrey, 8, 5250, "Black and White", choose(kBilevelDiffusion), 5253, {}},
        {"grey of colour", kImageTypeRgb, 24, 5251, "Greyscale",
         [](HWND d) { EXPECT_EQ(GetDlgItem(d, kGreyByPalette), nullptr); Press(d, IDOK); }, 5251, {}},
        {"grey of indexed, brightness", kImageTypeIndexed, 8, 5251, "Greyscale",
         [](HWND d) { EXPECT_TRUE(Checked(d, kGreyByBrightness)); Press(d, IDOK); }, 5251, {}},
        {"grey of indexed, palette", kImageTypeIndexed, 8, 5251, "Greyscale", choose(kGreyByPalette), 5255, {}},
        {"indexed of grey", kImageTypeGrey, 8, 5257, nullptr, nullptr, 5258, {}},
        {"indexed of grey levels", 8, 8, 5257, nullptr, nullptr, 5258, {}},
        {"indexed, as opened", kImageTypeRgb, 24, 5257, "Indexed Colour",
         [](HWND d) {
             EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, kIndexedHiddenFirst)));
             EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, kIndexedHiddenSecond)));
             EXPECT_EQ(Text(d, kIndexedCountLabel), "Colours:");
             EXPECT_TRUE(Checked(d, kIndexedPreset256));
             EXPECT_TRUE(Checked(d, kIndexedMethodStandard));
             EXPECT_TRUE(Checked(d, kIndexedKindNearest));
             // Under the standard palette the count follows the preset, so the field is locked.
             // The image palette opens the field and in turn disables the ordered kind.
             EXPECT_FALSE(Enabled(d, kIndexedCount));
             EXPECT_TRUE(Enabled(d, kIndexedKindOrdered));
             EXPECT_EQ(Text(d, kIndexedCount), "256");
             Press(d, IDOK);
         },
         5258, {256, 1}},
        {"indexed, typed 20 picks 32", kImageTypeRgb, 24, 5257, "Indexed Colour",
         [](HWND d) {
             Press(d, kIndexedMethodImage);
             EXPECT_TRUE(Enabled(d, kIndexedCount));
             // A typed count checks the smallest preset that can hold it: 20 goes to 32 (button
             // 664) and 129 to 256, while 8 matches its own preset.
             TypeCount(d, "20");
             EXPECT_TRUE(Checked(d, 664));
             TypeCount(d, "300"); // outside the range: the presets stay
             EXPECT_TRUE(Checked(d, 664));
             // Too small, as 300 was too large: a count out of range leaves 664 checked.
             TypeCount(d, "5");
             EXPECT_TRUE(Checked(d, 664));
             TypeCount(d, "8");
             EXPECT_TRUE(Checked(d, kIndexedPreset8));
             TypeCount(d, "129");
             EXPECT_TRUE(Checked(d, kIndexedPreset256));
             // Typed again last, so that the options prove the count is passed on as typed: 20,
             // not the 32 of the checked preset.
             TypeCount(d, "20");
             Press(d, IDOK);
         },
         5258, {20, 2}},
        {"indexed, image palette drops the ordered dither", kImageTypeRgb, 24, 5257, "Indexed Colour",
         [](HWND d) {
             // Ordered is chosen first so that the change of palette has a choice to take away,
             // and must fall back to nearest.
             Press(d, kIndexedKindOrdered);
             Press(d, kIndexedMethodImage);
             EXPECT_FALSE(Enabled(d, kIndexedKindOrdered));
             EXPECT_TRUE(Checked(d, kIndexedKindNearest));
             EXPECT_FALSE(Checked(d, kIndexedKindOrdered));
             Press(d, IDOK);
         },
         5258, {256, 2}},
        {"indexed, standard palette re-reads the preset", kImageTypeRgb, 24, 5257, "Indexed Colour",
         [](HWND d) {
             Press(d, 665);
             EXPECT_EQ(Text(d, kIndexedCount), "64");
             Press(d, kIndexedMethodImage);
             TypeCount(d, "100");
             EXPECT_TRUE(Checked(d, 666));
             // The typed 100 had checked the 128 preset. Going back to the standard palette writes
             // that preset's count over the 100, so the options end as 128 with method 1.
             Press(d, kIndexedMethodStandard);
             EXPECT_EQ(Text(d, kIndexedCount), "128");
             EXPECT_FALSE(Enabled(d, kIndexedCount));
             Press(d, kIndexedKindOrdered);
             Press(d, IDOK);
         },
         5259, {128, 1}},
        {"indexed, diffusion", kImageTypeRgb, 24, 5257, "Indexed Colour", choose(kIndexedKindDiffusion), 5260,
         {256, 1}},
        {"cancel converts nothing", kImageTypeRgb, 24, 5257, "Indexed Colour",
         [](HWND d) { Press(d, kIndexedKindDiffusion); Press(d, IDCANCEL); }, 0, {}},
        {"cancel of bilevel", kImageTypeRgb, 24, 5250, "Black and White",
         [](HWND d) { Press(d, IDCANCEL); }, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Accepted choices carry over to the next dialog, so without this a case would open with
        // what the one before it chose.
        ResetModeConversionChoices();
        // No case expects a size of 1 or a method of 9, so the options check below can pass only
        // if the command itself wrote them.
        SetIndexedConversionOptions(1, 9);
        g_modeConversions.clear();
        if (c.turn)
            turns_.Push(c.turn);
        EXPECT_EQ(Run(c.type, c.depth, c.command), 0);
        // A turn left over means that an expected dialog did not come. It is cleared next, so that
        // it cannot answer a dialog of the following case.
        EXPECT_TRUE(turns_.Empty());
        turns_.Clear();
        if (c.caption != nullptr)
            EXPECT_EQ(captions_, std::vector<std::string>{c.caption});
        else
            EXPECT_TRUE(captions_.empty());
        if (c.converted != 0)
            EXPECT_EQ(g_modeConversions, std::vector<int16_t>{c.converted});
        else
            EXPECT_TRUE(g_modeConversions.empty());
        if (c.options.paletteSize != 0) {
            EXPECT_EQ(GetIndexedConversionOptions().paletteSize, c.options.paletteSize);
            EXPECT_EQ(GetIndexedConversionOptions().method, c.options.method);
        }
    }
}

TEST_F(ModeConversionCommandTest, ChoicesAcceptedAreOfferedNextTimeAndCancelKeepsThem)
{
    turns_.Push([](HWND d) {
        Press(d, kIndexedMethodImage);
        TypeCount(d, "40");
        Press(d, kIndexedKindDiffusion);
        Press(d, IDOK);
    });
    turns_.Push([](HWND d) { Press(d, kBilevelDiffusion); Press(d, IDOK); });
    turns_.Push([](HWND d) { Press(d, kGreyByPalette); Press(d, IDOK); });
    EXPECT_EQ(Run(kImageTypeRgb, 24, 5257), 0);
    EXPECT_EQ(Run(kImageTypeRgb, 24, 5250), 0);
    EXPECT_EQ(Run(kImageTypeIndexed, 8, 5251), 0);

    turns_.Push([](HWND d) {
        EXPECT_TRUE(Checked(d, kIndexedMethodImage));
        // 40 lies above 32, so the 64 preset (button 665) is checked while the field still reads
        // 40.
        EXPECT_TRUE(Checked(d, 665));
        EXPECT_TRUE(Checked(d, kIndexedKindDiffusion));
        EXPECT_EQ(Text(d, kIndexedCount), "40");
        EXPECT_TRUE(Enabled(d, kIndexedCount));
        EXPECT_FALSE(Enabled(d, kIndexedKindOrdered));
        // A change made only to be cancelled: the remembered method must still be the image
        // palette afterwards.
        Press(d, kIndexedMethodStandard);
        Press(d, IDCANCEL);
    });
    turns_.Push([](HWND d) { EXPECT_TRUE(Checked(d, kBilevelDiffusion)); Press(d, IDCANCEL); });
    // OK with nothing pressed converts by the remembered choice, which gives the second 5255 at
    // the end.
    turns_.Push([](HWND d) { EXPECT_TRUE(Checked(d, kGreyByPalette)); Press(d, IDOK); });
    EXPECT_EQ(Run(kImageTypeRgb, 24, 5257), 0);
    EXPECT_EQ(Run(kImageTypeRgb, 24, 5250), 0);
    EXPECT_EQ(Run(kImageTypeIndexed, 8, 5251), 0);
    EXPECT_EQ(GetModeConversionChoices().paletteMethod, kIndexedMethodImage); // the cancelled change is not kept
    // Three conversions come from the first round and one from the second; the two cancelled
    // dialogs add none.
    EXPECT_EQ(g_modeConversions, (std::vector<int16_t>{5260, 5253, 5255, 5255}));
}

TEST_F(ModeConversionCommandTest, ADialogThatCannotBeShownConvertsNothing)
{
    InitDialogKit(nullptr, "Velluna"); // no resource library: no templates
    const int16_t status = Run(kImageTypeRgb, 24, 5250);
    EXPECT_LT(status, 0);
    EXPECT_TRUE(g_modeConversions.empty());
    // A command outside the mode commands is turned down with a status of its own, which is
    // checked exactly, where the failed dialog above only has to give a negative one.
    EXPECT_EQ(Run(kImageTypeRgb, 24, 5300), kStatusNotSupported);
}

} // namespace
