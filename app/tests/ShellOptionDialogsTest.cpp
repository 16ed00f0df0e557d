// The start-up options (dialog 369) and the contact-sheet label options
// (dialog 336), run through their menu commands.
#include "app/tests/OpeningTestSupport.h"

#include "app/LabelOptionsDialog.h"
#include "app/StartupOptionsDialog.h"
#include "catalog/ContactSheetLabels.h"
#include "catalog/ThumbnailListBase.h"
#include "model/HsbColor.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/gdi/GdiDc.h"
#include "tools/ColorPicker.h"
#include "tools/ColorPickerDialog.h"

namespace {

// Gives the numbers of the ticked boxes counted from 1, in rising order, so ticks on the first and
// fourth boxes come back as {1, 4}. It relies on the boxes having consecutive control ids.
std::vector<int> CheckedStartupBoxes(HWND dialog)
{
    std::vector<int> checked;
    for (int i = 0; i < kStartupOptionCount; ++i)
        if (IsDlgButtonChecked(dialog, kFirstStartupOptionBox + i) == BST_CHECKED)
            checked.push_back(i + 1);
    return checked;
}

// The colour the screen shows in the middle of a dialog's control.
COLORREF ControlCentreOnScreen(HWND dialog, int id)
{
    // GetWindowRect answers in screen coordinates, which index the screen surface directly. The
    // pixel is read from there instead of from the dialog's data, so a colour that was chosen but
    // not painted fails the test.
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    const vl::platform::Surface& screen = vl::platform::ScreenSurface();
    // A pixel takes four bytes with blue first, hence the reversed order in RGB.
    const BYTE* p = screen.Row((r.top + r.bottom) / 2) + static_cast<size_t>((r.left + r.right) / 2) * 4;
    return RGB(p[2], p[1], p[0]);
}

// What the stand-in colour picker was given, and the colour it picks.
struct LabelPicker {
    int runs = 0;
    uint8_t startRgb[3] = {};
    // Empty until the picker has run, so a comparison with four CMYK bytes also fails when it
    // never ran.
    std::vector<uint8_t> startCmyk;
    // Blue, so that it cannot be confused with the red every test starts from.
    uint8_t pick[3] = {0, 0, 255};
};
// Global because the picker hook is a plain function with nowhere to carry a test's state; SetUp
// resets it.
LabelPicker g_labelPicker;

// Stands in for the colour picker without opening a window. Each start value is saved before the
// pick overwrites it in the caller's buffer, the CMYK bytes stay as they came, and the result 1
// reports a colour as picked.
int16_t LabelPickColour(uint8_t* rgb, uint8_t* cmyk, ColorPickerCallback callback, int32_t, HWND)
{
    ++g_labelPicker.runs;
    g_labelPicker.startCmyk.assign(cmyk, cmyk + 4);
    for (int i = 0; i < 3; ++i) {
        g_labelPicker.startRgb[i] = rgb[i];
        rgb[i] = g_labelPicker.pick[i];
    }
    // Called after the buffer holds the pick, so the caller hears of the new colour and not the
    // starting one.
    if (callback != nullptr)
        callback(rgb, cmyk);
    return 1;
}

class ShellOptionDialogsTest : public opening_test::OpeningTest {
protected:
    void SetUp() override
    {
        OpeningTest::SetUp();
        g_labelPicker = LabelPicker{};
        SetColorPickerForTests(LabelPickColour);
        // The arguments are size, number, file name and colour: large labels, no number, file name
        // shown, red. The settings outlive a test, so TearDown puts the same values back.
        SetContactSheetLabelSettings(0, 0, 1, RGB(255, 0, 0));
    }
    void TearDown() override
    {
        SetContactSheetLabelSettings(0, 0, 1, RGB(255, 0, 0));
        OpeningTest::TearDown();
    }

    // The grids of every contact-sheet view.
    std::vector<ThumbnailGrid*> Grids()
    {
        std::vector<ThumbnailGrid*> grids;
        for (CDocument* document : Documents(sheets_)) {
            for (POSITION pos = document->GetFirstViewPosition(); pos != nullptr;) {
                // GetNextView also moves pos on, and it turns null after the last view, which ends
                // the loop. Views of another type are passed over.
                auto* view = dynamic_cast<opening_test::OpeningSheetView*>(document->GetNextView(pos));
                if (view != nullptr)
                    grids.push_back(&view->grid);
            }
        }
        return grids;
    }
};

TEST_F(ShellOptionDialogsTest, StartupOptionsAreStoredOnOkOnly)
{
    // Holds the ticks found at each opening, noted before the step presses anything, to show that
    // the dialog starts from the stored options.
    std::vector<std::vector<int>> opened;
    // Steps are queued before the command, because the dialog is modal and Command comes back only
    // after it has closed.
    script_.Add([&](HWND dialog) {
        opened.push_back(CheckedStartupBoxes(dialog));
        script_.Press(dialog, kFirstStartupOptionBox);
        script_.Press(dialog, kFirstStartupOptionBox + 3);
        script_.Press(dialog, IDOK);
    });
    Command(kCommandStartupOptions);
    for (int i = 0; i < kStartupOptionCount; ++i)
        EXPECT_EQ(app_->GetStartupOption(i), i == 0 || i == 3 ? 1 : 0) << i;

    // Ticks box 2 and unticks box 1, then cancels. Had that been stored, the options would be 2
    // and 4 instead of 1 and 4.
    script_.Add([&](HWND dialog) {
        opened.push_back(CheckedStartupBoxes(dialog));
        script_.Press(dialog, kFirstStartupOptionBox + 1);
        script_.Press(dialog, kFirstStartupOptionBox);
        script_.Press(dialog, IDCANCEL);
    });
    Command(kCommandStartupOptions);
    EXPECT_EQ(opened, (std::vector<std::vector<int>>{{}, {1, 4}}));
    for (int i = 0; i < kStartupOptionCount; ++i)
        EXPECT_EQ(app_->GetStartupOption(i), i == 0 || i == 3 ? 1 : 0) << i;

    // A start clears them again.
    app_->ReadFolderSettings();
    for (int i = 0; i < kStartupOptionCount; ++i)
        EXPECT_EQ(app_->GetStartupOption(i), 0) << i;
}

TEST_F(ShellOptionDialogsTest, LabelOptionsAreStoredAndEveryContactSheetRedrawsItsLabels)
{
    // Two sheets, so that a redraw reaching only one of them is noticed.
    ASSERT_NE(sheets_->OpenDocumentFile(nullptr), nullptr);
    ASSERT_NE(sheets_->OpenDocumentFile(nullptr), nullptr);
    ui_.PumpUntilIdle();
    struct Opened {
        // Each flag starts as the opposite of what is expected, so a step that never ran cannot
        // pass.
        bool small = true, large = false, number = true, fileName = false;
        COLORREF swatch = 0, picked = 0;
    } opened;
    script_.Add([&](HWND dialog) {
        opened.swatch = ControlCentreOnScreen(dialog, kLabelColourSwatch);
        opened.small = IsDlgButtonChecked(dialog, kLabelSmallButton) == BST_CHECKED;
        opened.large = IsDlgButtonChecked(dialog, kLabelLargeButton) == BST_CHECKED;
        opened.number = IsDlgButtonChecked(dialog, kLabelNumberBox) == BST_CHECKED;
        opened.fileName = IsDlgButtonChecked(dialog, kLabelFileNameBox) == BST_CHECKED;
        script_.Press(dialog, kLabelSmallButton);
        script_.Press(dialog, kLabelNumberBox);
        script_.Press(dialog, kLabelColourSwatch);
    });
    script_.Add([&](HWND dialog) {
        opened.picked = ControlCentreOnScreen(dialog, kLabelColourSwatch);
        script_.Press(dialog, IDOK);
    });
    Command(kCommandLabelOptions);
    // The swatch shows the colour on the screen, the picked one at once.
    EXPECT_EQ(opened.swatch, RGB(255, 0, 0));
    EXPECT_EQ(opened.picked, RGB(0, 0, 255));
    EXPECT_FALSE(opened.small);
    EXPECT_TRUE(opened.large);
    EXPECT_FALSE(opened.number);
    EXPECT_TRUE(opened.fileName);
    EXPECT_EQ(g_labelPicker.runs, 1);
    EXPECT_EQ(g_labelPicker.startRgb[0], 255);
    EXPECT_EQ(g_labelPicker.startRgb[2], 0);
    // and on its CMYK form, for a CMYK picture to start the picker from
    std::vector<uint8_t> red(4);
    // The expected bytes come from the conversion itself, so the test checks that the CMYK form
    // agrees with the red, not particular ink values.
    CmykFromRgb(255, 0, 0, &red[0], &red[1], &red[2], &red[3]);
    EXPECT_EQ(g_labelPicker.startCmyk, red);

    int32_t size = -1, number = -1, fileName = -1;
    COLORREF colour = 0;
    GetContactSheetLabelSettings(&size, &number, &fileName, &colour);
    // Size 1 means small and 0 large. The file name box was not pressed and keeps its 1.
    EXPECT_EQ(size, 1);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(fileName, 1);
    EXPECT_EQ(colour, RGB(0, 0, 255));
    const std::vector<ThumbnailGrid*> grids = Grids();
    ASSERT_EQ(grids.size(), 2u);
    for (ThumbnailGrid* grid : grids) {
        EXPECT_EQ(grid->LabelSizeSwitch(), 1);
        EXPECT_EQ(grid->HighlightColour(), RGB(0, 0, 255));
    }
}

// Without the mouse: Alt+C picks the highlight colour.
TEST_F(ShellOptionDialogsTest, TheHighlightColourIsPickedFromTheKeyboardToo)
{
    COLORREF shown = 0;
    // The key goes to whatever has the focus, not to a control by id, so this covers the dialog's
    // keyboard handling. Return then has to act as OK for the colour to be stored.
    script_.Add([&](HWND) { ui_.Press('C', {VK_MENU}); });
    script_.Add([&](HWND dialog) {
        shown = ControlCentreOnScreen(dialog, kLabelColourSwatch);
        ui_.Press(VK_RETURN);
    });
    Command(kCommandLabelOptions);
    EXPECT_EQ(g_labelPicker.runs, 1);
    EXPECT_EQ(shown, RGB(0, 0, 255));
    COLORREF colour = 0;
    GetContactSheetLabelSettings(nullptr, nullptr, nullptr, &colour);
    EXPECT_EQ(colour, RGB(0, 0, 255));
}

TEST_F(ShellOptionDialogsTest, AfterTheRealColourPickerTheLabelOptionsTakeInputAgain)
{
    SetColorPickerForTests(nullptr);
    SetColorPickerDialogOpener(OpenColorPickerDialog);
    bool enabled = false;
    script_.Add([&](HWND dialog) { script_.Press(dialog, kLabelColourSwatch); });
    script_.Add([&](HWND picker) { script_.Press(picker, IDCANCEL); });
    // Cancel in the picker leaves the labels dialog up, and its own Cancel
    // ends it.
    script_.Add([&](HWND dialog) {
        // A modal dialog disables its owner while it runs; this reads whether the labels dialog
        // was enabled again afterwards.
        enabled = IsWindowEnabled(dialog) != FALSE;
        script_.Press(dialog, IDCANCEL);
    });
    Command(kCommandLabelOptions);
    SetColorPickerDialogOpener(nullptr);
    EXPECT_TRUE(enabled) << "the dialog stays disabled after the picker";
    // Shows that all three steps ran, the last of them on the labels dialog.
    EXPECT_TRUE(script_.Done());
}

TEST_F(ShellOptionDialogsTest, CancelledLabelOptionsChangeNothing)
{
    ASSERT_NE(sheets_->OpenDocumentFile(nullptr), nullptr);
    ui_.PumpUntilIdle();
    script_.Add([&](HWND dialog) {
        script_.Press(dialog, kLabelSmallButton);
        script_.Press(dialog, kLabelFileNameBox);
        script_.Press(dialog, kLabelColourSwatch);
    });
    script_.Add([&](HWND dialog) { script_.Press(dialog, IDCANCEL); });
    Command(kCommandLabelOptions);
    // The picker did run and gave blue, so the red found below means that Cancel dropped a colour
    // already picked.
    EXPECT_EQ(g_labelPicker.runs, 1);
    int32_t size = -1, number = -1, fileName = -1;
    COLORREF colour = 0;
    GetContactSheetLabelSettings(&size, &number, &fileName, &colour);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(fileName, 1);
    EXPECT_EQ(colour, RGB(255, 0, 0));
    // 0 is the colour of a grid that was never handed the label settings, which differs even from
    // the stored red.
    for (ThumbnailGrid* grid : Grids())
        EXPECT_EQ(grid->HighlightColour(), 0u) << "a cancelled dialog redrew the labels";
}

// A contact-sheet core runs the same dialog: OK gives it the new cells and
// lays its grid out again, Cancel leaves it as it was.
TEST_F(ShellOptionDialogsTest, TheListCoreTakesTheLabelOptionsOnOkOnly)
{
    ThumbnailListCalls calls;
    calls.runDisplayOptionsDialog = RunLabelOptionsDialog;
    SetThumbnailListCalls(&calls);
    ThumbnailListBase core;
    core.OnSize(640, 480);
    ASSERT_EQ(core.GetCellWidth(), 122);
    // The counts fit a column step of the cell width plus 8: 632 / 130 gives 4 here, and 632 / 100
    // gives 6 once the cells are 92 wide.
    ASSERT_EQ(core.GetColumnCount(), 4);

    script_.Add([&](HWND dialog) {
        script_.Press(dialog, kLabelSmallButton);
        script_.Press(dialog, kLabelFileNameBox);
        script_.Press(dialog, IDCANCEL);
    });
    // The core passes on how the dialog ended: 0 for Cancel, 1 for OK.
    EXPECT_EQ(core.RunDisplayOptionsDialog(), 0);
    EXPECT_EQ(core.GetCellWidth(), 122);
    EXPECT_EQ(core.GetRowGap(), 20);
    EXPECT_EQ(core.GetColumnCount(), 4);

    script_.Add([&](HWND dialog) {
        script_.Press(dialog, kLabelSmallButton);
        script_.Press(dialog, kLabelNumberBox);
        script_.Press(dialog, kLabelColourSwatch);
    });
    script_.Add([&](HWND dialog) { script_.Press(dialog, IDOK); });
    EXPECT_EQ(core.RunDisplayOptionsDialog(), 1);
    EXPECT_EQ(core.IsSmall(), 1);
    EXPECT_EQ(core.GetNumberFlag(), 1);
    EXPECT_EQ(core.GetNameFlag(), 1);
    EXPECT_EQ(core.GetCellWidth(), 92);
    // The gap going from 20 to 28 shows that the new options reached the layout as well as the
    // flags.
    EXPECT_EQ(core.GetRowGap(), 28);
    EXPECT_EQ(core.GetHighlightColour(), RGB(0, 0, 255));
    EXPECT_EQ(core.GetColumnCount(), 6); // (640 - 8) / 100
    // The table is a local of this test, so it is taken out before it goes out of scope.
    SetThumbnailListCalls(nullptr);
}

} // namespace
