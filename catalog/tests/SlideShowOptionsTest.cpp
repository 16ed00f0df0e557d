// The slide show of a selection at the catalog level: the options dialog,
// the transitions drawn for each slide, which entries become slides and in
// which order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/SlideShowOptions.h"
#include "catalog/ThumbnailGrid.h"
#include "catalog/tests/ContactSheetTestSupport.h"
#include "imaging/convert/NoiseTable.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"

namespace contactsheet_test {
namespace {

// What the play call was handed.
struct PlayedShow {
    std::vector<std::string> paths;
    std::vector<int32_t> transitions;
    int16_t seconds = 0;
    int32_t timed = 0;
    int32_t loop = 0;
};
// Kept at file level because the play call is a plain function with no argument for a test's own
// data. SetUp empties it, so its size counts the shows of one test.
std::vector<PlayedShow> g_played;

// Stands in for the player: it copies the paths and codes out of the slides, so the tests can
// compare them after the call has returned. A call with count 0 would still add an entry, an empty
// show, which is why the tests check the size of g_played to prove that nothing was played.
void RecordPlay(const SelectionSlide* slides, int count, int16_t seconds, int32_t timed, int32_t loop)
{
    PlayedShow show;
    for (int i = 0; i < count; ++i) {
        show.paths.push_back(slides[i].entry->GetPathText());
        show.transitions.push_back(slides[i].transition);
    }
    show.seconds = seconds;
    show.timed = timed;
    show.loop = loop;
    g_played.push_back(show);
}

// Files whose name holds "movie" are movie entries.
class MixedContent : public FolderContent {
public:
    int32_t GetItemKind(int index) override
    {
        const DynString path = GetItemPath(index);
        // A null text becomes an empty string, since building a std::string from null is
        // undefined; such an item then falls to the base class for its kind.
        const std::string text = path.Text() != nullptr ? path.Text() : "";
        // The search runs over the whole text GetItemPath gives, not over a file name cut from it,
        // so "movie" in a folder name would count too.
        return text.find("movie") != std::string::npos ? kEntryKindMovie : FolderContent::GetItemKind(index);
    }
};

// A grid whose options dialog answers as the test says.
class ScriptedGrid : public ThumbnailGrid {
public:
    int RunSlideShowOptionsDialog() override
    {
        // Counting the calls lets a test tell a dialog that was cancelled from one that was never
        // opened.
        ++dialogs;
        return answer;
    }
    // As the dialog itself answers: 1 for OK, 0 for Cancel.
    int answer = 1;
    int dialogs = 0;
};

class SlideShowOptionsTest : public ContactSheetTest {
protected:
    void SetUp() override
    {
        ContactSheetTest::SetUp();
        StartDialogHost();
        // The options outlive a grid and a test, so they go back to their defaults here and again
        // in TearDown. The cases below rely on those defaults being {0, 0, 10, 0}: first
        // transition, click advance, 10 seconds, no loop.
        GetSlideShowOptions() = SlideShowOptions{};
        g_played.clear();
        SetPlaySelectionSlidesCall(RecordPlay);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, so RecordPlay is out of the way before the dialog host
        // and the base fixture go.
        SetPlaySelectionSlidesCall(nullptr);
        GetSlideShowOptions() = SlideShowOptions{};
        StopDialogHost();
        ContactSheetTest::TearDown();
    }

    // Runs the dialog; the turn sets its items before OK or Cancel.
    int RunDialog(const std::function<void(HWND)>& turn, UINT button)
    {
        // The responder has to be set before the dialog is run, because that call comes back only
        // once a button has closed the dialog. Capturing turn by reference holds for the same
        // reason: it is used while RunDialog is still on the stack.
        ui_.SetResponder([&, button](HWND dialog) {
            // The seconds field marks the options dialog. For another window the answer is false
            // and the responder stays set, still waiting for the right one.
            if (GetDlgItem(dialog, kSlideShowSecondsField) == nullptr)
                return false;
            turn(dialog);
            // Sends what a clicked button sends to its parent. SendMessage returns after the
            // dialog has handled it, so the options are settled by then.
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
            // Taken out after one dialog, so that turn does not run again on a later one.
            ui_.SetResponder(nullptr);
            return true;
        });
        return RunSlideShowOptionsDialog();
    }
    void Click(HWND dialog, int id) { ui_.Click(GetDlgItem(dialog, id), 3, 3); }

    // A content of the names in the pictures folder.
    void Fill(MixedContent& content, const std::vector<std::string>& names)
    {
        // The files must exist before the content is opened, as opening lists the folder. The
        // names are listed in byte order, which gives the tests their indexes. A failed ASSERT
        // leaves Fill only, not the test that called it.
        for (const std::string& name : names)
            Touch(name);
        ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
    }

    vl::platform::test::UiDriver ui_;
};

TEST_F(SlideShowOptionsTest, TheDialogMapsItsItemsToTheOptions)
{
    struct Case {
        const char* what;
        int transitionIndex; // -1 leaves it
        int advance;         // 0 leaves it, else the radio id
        const char* seconds; // null leaves it
        bool toggleLoop;
        UINT button;
        int answer;
        SlideShowOptions expected;
    };
    // In the first case the button of index 3, timed advance, 12 seconds and the loop box give {3,
    // 1, 12, 1}. The third types 25 but picks click advance, so the seconds stay at 10.
    const Case cases[] = {
        {"timed, every item", 3, kSlideShowTimedButton, "12", true, IDOK, 1, {3, 1, 12, 1}},
        {"cancel changes nothing", 7, kSlideShowTimedButton, "20", true, IDCANCEL, 0, {0, 0, 10, 0}},
        {"seconds only with timed advance", 9, kSlideShowClickButton, "25", false, IDOK, 1, {9, 0, 10, 0}},
        {"the first transition draws one per slide", 0, 0, nullptr, false, IDOK, 1, {0, 0, 10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this reset the second case would open on {3, 1, 12, 1} left by the first, and
        // its loop click would switch the loop off.
        GetSlideShowOptions() = SlideShowOptions{};
        // Starts as true so that the check after the dialog fails if the turn never ran.
        bool secondsEnabled = true;
        const int answer = RunDialog(
            [&](HWND dialog) {
                // Read before the clicks below, since choosing timed advance enables the field.
                secondsEnabled = IsWindowEnabled(GetDlgItem(dialog, kSlideShowSecondsField)) != 0;
                if (c.transitionIndex >= 0)
                    Click(dialog, kSlideShowFirstTransitionButton + c.transitionIndex);
                if (c.advance != 0)
                    Click(dialog, c.advance);
                // SetDlgItemText writes into a greyed field as well, which is how the third case
                // gets 25 in there under click advance.
                if (c.seconds != nullptr)
                    SetDlgItemText(dialog, kSlideShowSecondsField, c.seconds);
                if (c.toggleLoop)
                    Click(dialog, kSlideShowLoopBox);
                // Lets the clicks take effect before RunDialog presses the button.
                ui_.PumpUntilIdle();
            },
            c.button);
        EXPECT_FALSE(secondsEnabled) << "click advance starts with the seconds off";
        EXPECT_EQ(answer, c.answer);
        const SlideShowOptions& o = GetSlideShowOptions();
        EXPECT_EQ(o.transitionIndex, c.expected.transitionIndex);
        EXPECT_EQ(o.timedAdvance, c.expected.timedAdvance);
        EXPECT_EQ(o.seconds, c.expected.seconds);
        EXPECT_EQ(o.loop, c.expected.loop);
    }
    EXPECT_TRUE(ui_.Failures().empty());
}

TEST_F(SlideShowOptionsTest, SecondsLeftOutOfRangeDoNotHoldUpOkOnceClickAdvanceGreysThem)
{
    // Seconds typed out of range under timed advance are greyed out by
    // the switch to click advance; OK then takes the options without a
    // range message about a field that can no longer be corrected.
    GetSlideShowOptions() = SlideShowOptions{2, 1, 17, 0};
    const int answer = RunDialog(
        [&](HWND dialog) {
            SetDlgItemText(dialog, kSlideShowSecondsField, "0");
            Click(dialog, kSlideShowClickButton);
            ui_.PumpUntilIdle();
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kSlideShowSecondsField)));
        },
        IDOK);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(GetSlideShowOptions().timedAdvance, 0);
    // The 17 from before the dialog stays: the typed 0 is neither stored nor replaced by the
    // default 10.
    EXPECT_EQ(GetSlideShowOptions().seconds, 17);
    EXPECT_TRUE(ui_.Failures().empty());
}

TEST_F(SlideShowOptionsTest, TimedAdvanceEnablesTheSecondsAndTheDialogOpensOnTheOptions)
{
    // Each value differs from its default, so a dialog that opened on the defaults would fail the
    // checks.
    GetSlideShowOptions() = SlideShowOptions{4, 1, 17, 1};
    bool enabled = false, loopChecked = false, transitionChecked = false;
    std::string seconds;
    RunDialog(
        [&](HWND dialog) {
            enabled = IsWindowEnabled(GetDlgItem(dialog, kSlideShowSecondsField)) != 0;
            loopChecked = IsDlgButtonChecked(dialog, kSlideShowLoopBox) == BST_CHECKED;
            transitionChecked = IsDlgButtonChecked(dialog, kSlideShowFirstTransitionButton + 4) == BST_CHECKED;
            char text[16] = {};
            GetDlgItemText(dialog, kSlideShowSecondsField, text, sizeof text);
            seconds = text;
            Click(dialog, kSlideShowClickButton);
            ui_.PumpUntilIdle();
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kSlideShowSecondsField)));
        },
        IDCANCEL);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(loopChecked);
    EXPECT_TRUE(transitionChecked);
    EXPECT_EQ(seconds, "17");
}

TEST_F(SlideShowOptionsTest, TransitionCodesByIndexAndDrawnFromTheNoiseTable)
{
    // Index 0 gives -1, the mark for a transition drawn per slide. The other codes have gaps: 5,
    // 6, 11 and 12 do not occur.
    const int32_t codes[] = {-1, 1, 2, 3, 4, 7, 8, 9, 10, 13};
    for (int16_t i = 0; i < 10; ++i)
        EXPECT_EQ(SlideShowTransitionCode(i), codes[i]);
    // Draws follow the table from its cursor, wrapping after 257 bytes.
    g_noiseTable.SetCursor(250);
    const uint8_t* bytes = NoiseTable::Bytes();
    std::vector<int> seen(14, 0);
    for (int k = 0; k < 300; ++k) {
        const int position = (250 + k) % 257;
        const int32_t code = DrawSlideShowTransitionCode();
        // The byte is scaled to 0..8 and moved up by one, which keeps the draw off the -1 at index
        // 0. A byte of 0 gives index 1, code 1; 100 gives 900 / 256 = 3, so index 4, code 4; 255
        // gives 2295 / 256 = 8, so index 9, code 13.
        EXPECT_EQ(code, codes[bytes[position] * 9 / 256 + 1]) << k;
        ++seen[code];
    }
    // 300 draws pass the whole table of 257 bytes, so a code missing here could never be drawn at
    // all.
    for (const int32_t code : {1, 2, 3, 4, 7, 8, 9, 10, 13})
        EXPECT_GT(seen[code], 0) << code;
}

TEST_F(SlideShowOptionsTest, TheShowTakesPicturesOfTheSelectionInItsOrder)
{
    MixedContent content;
    Fill(content, {"a.bmp", "b.bmp", "c-movie.avi", "d.bmp"});
    ScriptedGrid grid;
    grid.SetContent(&content);
    grid.PrepareForDrawing();
    // Index 5 is a fixed transition with code 7, hence the three sevens below.
    GetSlideShowOptions() = SlideShowOptions{5, 1, 8, 1};

    // Nothing selected: every picture in display order, movies left out.
    grid.ShowSelectionAsSlideShow();
    ASSERT_EQ(g_played.size(), 1u);
    EXPECT_EQ(g_played[0].paths, (std::vector<std::string>{folder_ + "a.bmp", folder_ + "b.bmp", folder_ + "d.bmp"}));
    EXPECT_EQ(g_played[0].transitions, (std::vector<int32_t>{7, 7, 7}));
    EXPECT_EQ(g_played[0].seconds, 8);
    EXPECT_EQ(g_played[0].timed, 1);
    EXPECT_EQ(g_played[0].loop, 1);

    // A selection in the order it was made.
    grid.AddToSelection(3);
    // Entry 2 is the movie, put between the two pictures to show that dropping it leaves their
    // order alone: d.bmp, then a.bmp.
    grid.AddToSelection(2);
    grid.AddToSelection(0);
    grid.ShowSelectionAsSlideShow();
    ASSERT_EQ(g_played.size(), 2u);
    EXPECT_EQ(g_played[1].paths, (std::vector<std::string>{folder_ + "d.bmp", folder_ + "a.bmp"}));

    // Only a movie: nothing to play. A cancelled dialog: nothing either.
    grid.ClearSelection();
    grid.AddToSelection(2);
    grid.ShowSelectionAsSlideShow();
    grid.answer = 0;
    // With the selection cleared the show would have three pictures, so only the cancelled dialog
    // can explain that nothing is played.
    grid.ClearSelection();
    grid.ShowSelectionAsSlideShow();
    EXPECT_EQ(g_played.size(), 2u);
    // Four calls, four dialogs: the selection holding just a movie still asks for the options,
    // though no show follows.
    EXPECT_EQ(grid.dialogs, 4);

    // An empty content asks nothing.
    MixedContent empty;
    ScriptedGrid none;
    none.SetContent(&empty);
    none.ShowSelectionAsSlideShow();
    EXPECT_EQ(none.dialogs, 0);
}

TEST_F(SlideShowOptionsTest, RandomTransitionsAreDrawnPerSlideAndContinueAcrossShows)
{
    MixedContent content;
    Fill(content, {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp", "f.bmp"});
    ScriptedGrid grid;
    grid.SetContent(&content);
    grid.PrepareForDrawing();
    GetSlideShowOptions().transitionIndex = 0;
    // The cursor is shared by all draws, so it is set to a known place before the shows and again
    // before the expected codes are drawn.
    g_noiseTable.SetCursor(0);
    grid.ShowSelectionAsSlideShow();
    grid.ShowSelectionAsSlideShow();
    ASSERT_EQ(g_played.size(), 2u);
    // Twelve draws in a row from the start of the table.
    g_noiseTable.SetCursor(0);
    std::vector<int32_t> expected;
    for (int i = 0; i < 12; ++i)
        expected.push_back(DrawSlideShowTransitionCode());
    std::vector<int32_t> drawn = g_played[0].transitions;
    drawn.insert(drawn.end(), g_played[1].transitions.begin(), g_played[1].transitions.end());
    // Six slides in each show make twelve codes. If the second show started the table afresh, its
    // six would repeat the first six.
    EXPECT_EQ(drawn, expected);
    for (const int32_t code : drawn)
        EXPECT_NE(code, -1);
}

} // namespace
} // namespace contactsheet_test
