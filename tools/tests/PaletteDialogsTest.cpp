// The three palette dialogs of Image > Palette run headless on the
// program's own templates: Hue and Tint (its edits, sliders, reset, OK and
// Cancel), Swatches (a colour kept as it was when nothing is edited, Cancel,
// Restore, grid drags, the hue slider's steps, the model kept between
// openings) and Colour Field (the field's pixels, clicks on and beyond its
// edges, model and slider component, a slider drag).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineScreen.h"
#include "model/HsbColor.h"
#include "operations/EditDialogCalls.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "services/CursorShape.h"
#include "services/DialogItems.h"
#include "services/tests/ProgramDialogHost.h"
#include "tools/ColorFieldPaletteEditor.h"
#include "tools/ColorPaletteWindow.h"
#include "tools/PaletteAdjustDialog.h"
#include "tools/PaletteDialogParts.h"
#include "tools/PaletteEditorCalls.h"
#include "tools/SwatchPalette.h"
#include "tools/SwatchPaletteEditor.h"

namespace {

using PdEntries = std::vector<uint8_t>;

// 256 entries: entry i = (i, 255 - i, (i * 7) % 256, fourth byte 9).
PdEntries PdRamp()
{
    // Byte 0 is the entry's own index, so a misplaced entry is recognisable, and the three
    // channels run differently, so swapped channels show. Entry 35, for example, is (35, 220, 245,
    // 9).
    PdEntries e(256 * 4);
    for (int i = 0; i < 256; ++i) {
        e[i * 4] = static_cast<uint8_t>(i);
        e[i * 4 + 1] = static_cast<uint8_t>(255 - i);
        e[i * 4 + 2] = static_cast<uint8_t>((i * 7) % 256);
        e[i * 4 + 3] = 9;
    }
    return e;
}

// Entry i is the grey i with a fourth byte of 0. A brightness or contrast curve can then be read
// straight from one byte: the index is the input and the content is the output.
PdEntries PdGreys()
{
    PdEntries e(256 * 4);
    for (int i = 0; i < 256; ++i) {
        e[i * 4] = e[i * 4 + 1] = e[i * 4 + 2] = static_cast<uint8_t>(i);
        e[i * 4 + 3] = 0;
    }
    return e;
}

// Reads what a dialog's grid holds at this moment, which is the dialog's working copy and not the
// caller's array. A missing grid gives 1024 zero bytes, so the comparison fails and the test does
// not crash.
PdEntries PdGridEntries(const SwatchPalette* grid)
{
    PdEntries e(256 * 4);
    if (grid != nullptr)
        grid->GetEntries(e.data(), 256);
    return e;
}

// The three colour bytes of entry i. The fourth byte is left out, so comparisons made with this
// say nothing about it.
PdEntries PdEntry(const PdEntries& e, int i) { return PdEntries(e.begin() + i * 4, e.begin() + i * 4 + 3); }

// Sends the notice a control would send to its parent: id in the low word, code in the high word,
// the control's handle in lParam. SendMessage returns after the dialog has handled it, so results
// can be read on the next line.
void PdCommand(HWND dialog, int id, int code = BN_CLICKED)
{
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Types into an integer field as the user does: the text, then the notice
// (EN_CHANGE by default).
void PdType(HWND dialog, int id, int value, int code = EN_CHANGE)
{
    SetWindowText(GetDlgItem(dialog, id), std::to_string(value).c_str());
    PdCommand(dialog, id, code);
}

int PdField(HWND dialog, int id)
{
    // Text that is empty or not a number reads as 0.
    char text[32] = "";
    GetWindowText(GetDlgItem(dialog, id), text, sizeof text);
    return std::atoi(text);
}

// CB_SETCURSEL changes the selection without telling the parent, so the selection notice has to be
// sent by hand for the dialog to react.
void PdChoose(HWND dialog, int id, int index)
{
    HWND combo = GetDlgItem(dialog, id);
    SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// Moves a trackbar's thumb and tells the dialog as a drag does: each
// position while tracking, then the end.
void PdDragSlider(HWND dialog, int id, const std::vector<int>& positions, bool vertical = false)
{
    // TBM_SETPOS does not notify the parent either, so each position is followed by its own scroll
    // message. The dialog can read it from the thumb or from the high word of wParam.
    HWND bar = GetDlgItem(dialog, id);
    // A trackbar reports to its parent through WM_HSCROLL or WM_VSCROLL depending on its
    // direction. The colour field's slider is the vertical one.
    const UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
    for (int p : positions) {
        SendMessage(bar, TBM_SETPOS, TRUE, p);
        SendMessage(dialog, message, MAKEWPARAM(TB_THUMBTRACK, p), reinterpret_cast<LPARAM>(bar));
    }
    // Sent once after the last position. Work that a dialog puts off until the release happens
    // here.
    SendMessage(dialog, message, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(bar));
}

// The raw thumb position. On the colour field's slider this runs opposite to the value: red 100
// stands at 155.
int PdSliderPos(HWND dialog, int id)
{
    return static_cast<int>(SendMessage(GetDlgItem(dialog, id), TBM_GETPOS, 0, 0));
}

// The centre of a cell of an 8 x 32 grid in dialog coordinates.
POINT PdCellCentre(const SwatchPalette* grid, int cell)
{
    // Cell numbers run along the rows, 32 to a row: cell 33 is row 1, column 1, and cell 200 is
    // row 6, column 8. Positions are taken from the grid's own rectangle and cell size, so the
    // tests hold no pixel numbers.
    ShortRect r;
    grid->GetGridRect(&r);
    const int size = grid->GetCellSize();
    return POINT{r.left + (cell % 32) * size + size / 2 + 1, r.top + (cell / 32) * size + size / 2 + 1};
}

// The dialogs are modal, so a test queues its actions with turns_.Push before it opens one. The
// responder runs the queued turn while the dialog is up, the turn stores what it sees in locals
// and closes the dialog with OK or Cancel, and the checks follow once the Run call has returned.
class PaletteDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindowAccess();
        // The screen has to be open before the dialog host is created on it. TearDown goes the
        // other way round.
        ASSERT_TRUE(screen_.Open());
        host_ = std::make_unique<vl::test::ProgramDialogHost>(800, 600);
        ASSERT_NE(host_->Resources(), nullptr);
        // The foreground index and the two colour models outlive a dialog. They are set here and
        // again in TearDown, so no test depends on what another one left behind.
        SetPaletteForegroundIndex(0);
        SetSwatchEditorModel(kPaletteModelRgb);
        SetColorFieldModel(kPaletteModelRgb);
        Answer();
    }
    // A step of its own because the test on a 256-colour screen replaces the host and then
    // installs the responder anew.
    void Answer()
    {
        ui_.SetResponder([this](HWND dialog) {
            // Runs for each dialog that appears: it counts it, remembers its window for At, lets
            // pending messages and painting finish, and hands it to the next queued turn. Without
            // the pump a turn could read pixels that are not drawn yet.
            ++shown_;
            dialog_ = dialog;
            ui_.PumpUntilIdle();
            turns_.AnswerNext(dialog);
            return true;
        });
    }
    void TearDown() override
    {
        EXPECT_TRUE(ui_.Failures().empty());
        // A turn left in the queue means that a dialog the test expected did not open.
        EXPECT_TRUE(turns_.Empty());
        for (const auto& failure : ui_.Failures())
            ADD_FAILURE() << failure;
        SetPaletteForegroundIndex(0);
        SetSwatchEditorModel(kPaletteModelRgb);
        SetColorFieldModel(kPaletteModelRgb);
        // The host goes before the screen it was created on.
        host_.reset();
        screen_.Close();
    }
    // Reads from the dialog shown last, so it is meant for use inside a turn, while that window
    // still exists.
    COLORREF At(int x, int y) const { return vl::test::WindowPixel(dialog_, x, y); }

    vl::test::EngineScreen screen_;
    // Held by pointer so that a test can drop it and build another after reopening the screen in a
    // different depth.
    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    vl::platform::test::UiDriver ui_;
    vl::test::DialogTurns turns_;
    HWND dialog_ = nullptr;
    // Number of dialogs shown since the fixture was made. Tests use it to prove that a refused
    // call opened nothing.
    int shown_ = 0;
};

// The expected palette, worked out by calling AdjustPaletteEntries directly. Tests that compare
// with it check that the dialog passes on the right values and starts from the right colours, not
// the arithmetic itself.
PdEntries PdAdjusted(const PdEntries& source, int b, int c, int h, int t)
{
    PdEntries out(source.size());
    PaletteAdjustment v;
    v.brightness = static_cast<int16_t>(b);
    v.contrast = static_cast<int16_t>(c);
    v.hue = static_cast<int16_t>(h);
    v.tint = static_cast<int16_t>(t);
    AdjustPaletteEntries(source.data(), out.data(), static_cast<int>(source.size() / 4), v);
    return out;
}

// ---- Hue and Tint -------------------------------------------------------------------------

TEST_F(PaletteDialogsTest, HueAndTintEditsActOnTheChangeNoticeAndThePreviewFollows)
{
    // One turn goes through a series of edits and takes a snapshot after each. The order counts,
    // because each snapshot depends on the values still standing from the edits before it.
    const PdEntries greys = PdGreys();
    PdEntries entries = greys;
    PaletteAdjustment afterFocus, afterChange;
    PdEntries preview, tinted, narrowed;
    int contrastThumb = -1, huePage = -1, hueTick = -1, tintBarPixelDiff = 0;
    COLORREF cell50 = 0, cell200 = 0;
    turns_.Push([&](HWND dialog) {
        // A value out of range does nothing; a change in range acts at once.
        PdType(dialog, kPaletteAdjustContrastEdit, 150);
        // 150 was refused, so the contrast still reads 0 and not a clamped 100.
        afterFocus = GetPaletteAdjustValues();
        PdType(dialog, kPaletteAdjustContrastEdit, 100);
        afterChange = GetPaletteAdjustValues();
        // An edit in the text field has to move the slider's thumb as well.
        contrastThumb = PdSliderPos(dialog, kPaletteAdjustContrastSlider);
        preview = PdGridEntries(GetPaletteAdjustGrid());
        // The grid's entries change at once, but its pixels need the pending paint, so messages
        // are pumped before the screen is read.
        ui_.PumpUntilIdle();
        const SwatchPalette* grid = GetPaletteAdjustGrid();
        const POINT p50 = PdCellCentre(grid, 50), p200 = PdCellCentre(grid, 200);
        cell50 = At(p50.x, p50.y);
        cell200 = At(p200.x, p200.y);
        huePage = static_cast<int>(SendMessage(GetDlgItem(dialog, kPaletteAdjustHueSlider), TBM_GETPAGESIZE, 0, 0));
        // Index 0 asks for the first tick after the start of the range, which lies one step of 15
        // degrees along.
        hueTick = static_cast<int>(SendMessage(GetDlgItem(dialog, kPaletteAdjustHueSlider), TBM_GETTIC, 0, 0));
        // The hue slider redraws the tint bar; then tint -50 at 300.
        ShortRect bar;
        GetDialogItemRect(FindDialogByWindow(dialog), kPaletteAdjustTintBar, &bar);
        // A point 3 pixels inside the right end of the tint bar, where the tint is strong enough
        // for a change of hue to show.
        const COLORREF before = At(bar.right - 3, (bar.top + bar.bottom) / 2);
        PdType(dialog, kPaletteAdjustContrastEdit, 0);
        // Tracks from 100 to 300, and the hue stays at 300 for the rest of this turn.
        PdDragSlider(dialog, kPaletteAdjustHueSlider, {100, 300});
        const COLORREF after = At(bar.right - 3, (bar.top + bar.bottom) / 2);
        tintBarPixelDiff = before != after;
        PdType(dialog, kPaletteAdjustTintEdit, -50);
        tinted = PdGridEntries(GetPaletteAdjustGrid());
        // Tint goes back to 0 first, so the next snapshot shows the contrast alone although the
        // hue still stands at 300.
        PdType(dialog, kPaletteAdjustTintEdit, 0);
        PdType(dialog, kPaletteAdjustContrastEdit, -100);
        narrowed = PdGridEntries(GetPaletteAdjustGrid());
        PdCommand(dialog, IDCANCEL);
    });
    // Cancel answers 0.
    EXPECT_EQ(RunPaletteAdjustDialog(entries.data(), 256), 0);
    EXPECT_EQ(shown_, 1);
    EXPECT_EQ(afterFocus.contrast, 0);
    EXPECT_EQ(afterChange.contrast, 100);
    EXPECT_EQ(contrastThumb, 100);
    for (int i = 0; i < 256; ++i) {
        // Full contrast sends inputs up to 100 to black and inputs from 155 to white. The steep
        // part between them is left unchecked.
        if (i <= 100) {
            EXPECT_EQ(preview[i * 4], 0) << i;
        }
        if (i >= 155) {
            EXPECT_EQ(preview[i * 4], 255) << i;
        }
    }
    // Cells 50 and 200 lie in the two flat parts of that curve, so their colours on the screen are
    // exactly black and white.
    EXPECT_EQ(cell50, RGB(0, 0, 0));
    EXPECT_EQ(cell200, RGB(255, 255, 255));
    EXPECT_EQ(huePage, 15);
    EXPECT_EQ(hueTick, 15);
    EXPECT_EQ(tintBarPixelDiff, 1);
    // A negative tint works as the positive tint towards the opposite hue: -50 at 300 degrees
    // equals +50 at (300 + 180) % 360 = 120 degrees.
    EXPECT_EQ(tinted, PdAdjusted(greys, 0, 0, 120, 50));
    // Full negative contrast is the reverse: the whole input range is squeezed into 100 to 155.
    EXPECT_EQ(narrowed[0], 100);
    EXPECT_EQ(narrowed[255 * 4], 155);
    EXPECT_EQ(narrowed, PdAdjusted(greys, 0, -100, 300, 0));
    EXPECT_EQ(entries, greys) << "Cancel leaves the caller's entries alone";
}

// The dialog must work out each preview from the opening colours, not from the previous preview.
// If it did not, rounding and clipped values would pile up and the second pass could not get back
// to the original.
TEST_F(PaletteDialogsTest, HueAndTintOkAppliesTheAdjustmentAndValuesBackAtZeroApplyTheOriginal)
{
    const PdEntries ramp = PdRamp();
    for (bool back : {false, true}) {
        PdEntries entries = ramp;
        turns_.Push([&](HWND dialog) {
            // The last position tracked, 20, is the one that counts.
            PdDragSlider(dialog, kPaletteAdjustBrightnessSlider, {10, 20});
            PdType(dialog, kPaletteAdjustContrastEdit, 30);
            PdType(dialog, kPaletteAdjustHueEdit, 200);
            PdType(dialog, kPaletteAdjustTintEdit, 60);
            // Tint, contrast and brightness return to 0, but the hue stays at 200. The palette
            // must still come back unchanged, since a hue without tint has no effect.
            if (back) {
                PdType(dialog, kPaletteAdjustTintEdit, 0);
                PdType(dialog, kPaletteAdjustContrastEdit, 0);
                PdDragSlider(dialog, kPaletteAdjustBrightnessSlider, {0});
            }
            PdCommand(dialog, IDOK);
        });
        // No indexed image is active: the entries come back, answer 1.
        EXPECT_EQ(RunPaletteAdjustDialog(entries.data(), 256), 1);
        if (back) {
            EXPECT_EQ(entries, ramp);
        } else {
            EXPECT_EQ(entries, PdAdjusted(ramp, 20, 30, 200, 60));
        }
    }
}

// Reset has to clear the values, the text fields, the tint slider and the preview together. The OK
// after it then returns the opening colours.
TEST_F(PaletteDialogsTest, HueAndTintResetShowsTheSavedColoursAndZeroes)
{
    const PdEntries ramp = PdRamp();
    PdEntries entries = ramp;
    PaletteAdjustment values;
    PdEntries preview;
    std::vector<int> fields;
    turns_.Push([&](HWND dialog) {
        PdType(dialog, kPaletteAdjustContrastEdit, -40);
        PdType(dialog, kPaletteAdjustTintEdit, 70);
        // Contrast and tint stand at -40 and 70 at this point, so the zeroes read afterwards are
        // the work of Reset.
        PdCommand(dialog, kPaletteAdjustReset);
        values = GetPaletteAdjustValues();
        preview = PdGridEntries(GetPaletteAdjustGrid());
        for (int id : {kPaletteAdjustBrightnessEdit, kPaletteAdjustContrastEdit, kPaletteAdjustHueEdit,
                       kPaletteAdjustTintEdit})
            fields.push_back(PdField(dialog, id));
        fields.push_back(PdSliderPos(dialog, kPaletteAdjustTintSlider));
        // Adds a sixth number to the list: 0 means that the spare button is disabled.
        fields.push_back(IsWindowEnabled(GetDlgItem(dialog, kPaletteAdjustSpare)) ? 1 : 0);
        PdCommand(dialog, IDOK);
    });
    EXPECT_EQ(RunPaletteAdjustDialog(entries.data(), 256), 1);
    EXPECT_EQ(values.contrast, 0);
    EXPECT_EQ(values.tint, 0);
    EXPECT_EQ(preview, ramp);
    EXPECT_EQ(fields, (std::vector<int>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(entries, ramp);
}

// A null array or a count of 0 or less makes each of the three dialogs answer 0 before any window
// appears. The array holds a single entry, so a dialog that opened regardless would read past it.
TEST_F(PaletteDialogsTest, PaletteDialogsRefuseNoEntriesAndOpenNothing)
{
    uint8_t one[4] = {1, 2, 3, 4};
    EXPECT_EQ(RunPaletteAdjustDialog(nullptr, 256), 0);
    EXPECT_EQ(RunPaletteAdjustDialog(one, 0), 0);
    EXPECT_EQ(RunSwatchPaletteDialog(nullptr, 256, 0), 0);
    EXPECT_EQ(RunSwatchPaletteDialog(one, -1, 0), 0);
    EXPECT_EQ(RunColorFieldPaletteDialog(nullptr, 256), 0);
    EXPECT_EQ(RunColorFieldPaletteDialog(one, 0), 0);
    EXPECT_EQ(shown_, 0);
}

// The image document reaches the dialogs through its seams once they are
// installed, and an installed edit-dialog table does not hide them.
TEST_F(PaletteDialogsTest, TheSeamsReachTheInstalledDialogs)
{
    // The callers in the image document know the dialogs only through these tables of function
    // pointers. The tables live on this test's stack, so the two palette tables are taken out
    // again at the end.
    const PaletteDialogCalls calls{RunPaletteAdjustDialog, RunColorFieldPaletteDialog};
    SetPaletteDialogCalls(&calls);
    // Starts from the table in force and replaces one entry, so the other editor calls stay as
    // they were.
    PaletteEditorCalls editors = GetPaletteEditorCalls();
    editors.runSwatchPaletteEditor = RunSwatchPaletteDialog;
    SetPaletteEditorCalls(&editors);
    // A default table of edit dialogs is installed after the palette tables, to show that it does
    // not take over their calls.
    EditDialogCalls edit;
    SetEditDialogCalls(&edit);
    PdEntries entries = PdRamp();
    // No turn is queued in this test: the three dialogs open, are counted and come back with 0.
    EXPECT_EQ(AdjustPaletteColors(entries.data(), 256), 0);
    EXPECT_EQ(RunColorFieldPaletteEditor(entries.data(), 256), 0);
    // A cell index of -1 is accepted, and the dialog still opens.
    EXPECT_EQ(RunSwatchPaletteEditor(entries.data(), 256, -1), 0);
    EXPECT_EQ(shown_, 3);
    SetPaletteDialogCalls(nullptr);
    SetPaletteEditorCalls(nullptr);
    // With the tables removed the call answers 0 by itself, and the count of dialogs stays at 3.
    EXPECT_EQ(AdjustPaletteColors(entries.data(), 256), 0);
    EXPECT_EQ(shown_, 3);
}

// ---- Swatches -----------------------------------------------------------------------------

// Opening and OK without an edit keep (200, 100, 50) in both models: the
// colour is not passed through hue/saturation/brightness on the way.
TEST_F(PaletteDialogsTest, SwatchesOpenedWithoutEditsKeepTheColourInEitherModel)
{
    // Brightness is a whole percentage, and 200 of 255 is 78.4 percent. Cut to 78 it would come
    // back as 199, so a dialog that converted the colour there and back would change the cell, and
    // the comparison below would fail.
    for (int model : {kPaletteModelRgb, kPaletteModelHsb}) {
        SetSwatchEditorModel(model);
        PdEntries entries = PdRamp();
        entries[5 * 4] = 200;
        entries[5 * 4 + 1] = 100;
        entries[5 * 4 + 2] = 50;
        const PdEntries opened = entries;
        std::vector<int> fields;
        int16_t h = 0, s = 0, b = 0;
        // The numbers expected in the fields under the second model come from the same conversion
        // the program uses.
        HsbFromRgb(200, 100, 50, &h, &s, &b);
        turns_.Push([&](HWND dialog) {
            for (int i = 0; i < 3; ++i)
                fields.push_back(PdField(dialog, kSwatchEditorFirstEdit + i));
            // The fourth number is the cell shown as selected, which must be the index passed to
            // the dialog.
            fields.push_back(PdField(dialog, kSwatchEditorCellNumber));
            PdCommand(dialog, IDOK);
        });
        EXPECT_EQ(RunSwatchPaletteDialog(entries.data(), 256, 5), 1);
        EXPECT_EQ(entries, opened) << model;
        if (model == kPaletteModelRgb) {
            EXPECT_EQ(fields, (std::vector<int>{200, 100, 50, 5}));
        } else {
            EXPECT_EQ(fields, (std::vector<int>{h, s, b, 5}));
        }
    }
}

// Makes one edit by text, one by slider and one more by text, then Restore, then another edit
// followed by Cancel. Cell 10 opens as (10, 245, 70).
TEST_F(PaletteDialogsTest, SwatchesCancelAfterEditsLeavesTheEntriesAndRestoreBringsBackTheOpeningColour)
{
    const PdEntries ramp = PdRamp();
    PdEntries entries = ramp;
    PdEntries edited, restored;
    std::vector<int> fields;
    turns_.Push([&](HWND dialog) {
        PdType(dialog, kSwatchEditorFirstEdit, 17);
        // Slider and edit number 1 belong to the second component, green. The drag ends at 40.
        PdDragSlider(dialog, kSwatchEditorFirstSlider + 1, {30, 40});
        PdType(dialog, kSwatchEditorFirstEdit + 2, 99);
        edited = PdEntry(PdGridEntries(GetSwatchEditorGrid()), 10);
        PdCommand(dialog, kSwatchEditorRestore);
        restored = PdEntry(PdGridEntries(GetSwatchEditorGrid()), 10);
        for (int i = 0; i < 3; ++i)
            fields.push_back(PdField(dialog, kSwatchEditorFirstEdit + i));
        // The slider must go back as well: its thumb returns to 245 together with the green field.
        fields.push_back(PdSliderPos(dialog, kSwatchEditorFirstSlider + 1));
        // A fresh edit after Restore gives Cancel something to discard. Without it the final
        // comparison would hold even if Cancel kept the edits.
        PdType(dialog, kSwatchEditorFirstEdit, 1);
        PdCommand(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSwatchPaletteDialog(entries.data(), 256, 10), 0);
    EXPECT_EQ(edited, (PdEntries{17, 40, 99}));
    EXPECT_EQ(restored, PdEntry(ramp, 10));
    EXPECT_EQ(fields, (std::vector<int>{10, 245, 70, 245}));
    EXPECT_EQ(entries, ramp);
}

// A drag over the grid moves the frame cell by cell and only the preview
// follows; the fields and the cell number wait for the release.
TEST_F(PaletteDialogsTest, SwatchesGridDragUpdatesOnlyThePreviewUntilRelease)
{
    // The turn presses in cell 33, moves over 34 to 35 and reads the dialog twice, once with the
    // button down and once after the release.
    PdEntries entries = PdRamp();
    std::vector<int> starts, duringFields;
    std::vector<int> afterFields;
    COLORREF previewDuring = 0;
    int16_t cursorOver = -1;
    turns_.Push([&](HWND dialog) {
        const SwatchPalette* grid = GetSwatchEditorGrid();
        const POINT c0 = PdCellCentre(grid, 33), c1 = PdCellCentre(grid, 34), c2 = PdCellCentre(grid, 35);
        ui_.MouseDown(dialog, c0.x, c0.y);
        ui_.PumpUntilIdle();
        // The frame's place is read after the press and after each move, so a skipped cell would
        // show in the list.
        starts.push_back(grid->GetSelectionStart());
        ui_.MoveMouse(dialog, c1.x, c1.y);
        ui_.PumpUntilIdle();
        starts.push_back(grid->GetSelectionStart());
        cursorOver = GetCursorShape();
        ui_.MoveMouse(dialog, c2.x, c2.y);
        ui_.PumpUntilIdle();
        starts.push_back(grid->GetSelectionStart());
        // With the button still down the fields must show cell 0, where the dialog opened: (0,
        // 255, 0), number 0.
        for (int i = 0; i < 3; ++i)
            duringFields.push_back(PdField(dialog, kSwatchEditorFirstEdit + i));
        duringFields.push_back(PdField(dialog, kSwatchEditorCellNumber));
        const ShortRect preview = InnerItemRect(FindDialogByWindow(dialog), kSwatchEditorPreview);
        // The middle of the preview, away from its frame. It already shows cell 35 while the
        // fields still show cell 0.
        previewDuring = At((preview.left + preview.right) / 2, (preview.top + preview.bottom) / 2);
        ui_.MouseUp(dialog, c2.x, c2.y);
        ui_.PumpUntilIdle();
        for (int i = 0; i < 3; ++i)
            afterFields.push_back(PdField(dialog, kSwatchEditorFirstEdit + i));
        // After the release the cell number joins the three fields, and all four now describe cell
        // 35.
        afterFields.push_back(PdField(dialog, kSwatchEditorCellNumber));
        PdCommand(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSwatchPaletteDialog(entries.data(), 256, 0), 0);
    EXPECT_EQ(starts, (std::vector<int>{33, 34, 35}));
    EXPECT_EQ(cursorOver, kPaletteCellCursor);
    EXPECT_EQ(duringFields, (std::vector<int>{0, 255, 0, 0}));
    EXPECT_EQ(previewDuring, RGB(35, 220, (35 * 7) % 256));
    EXPECT_EQ(afterFields, (std::vector<int>{35, 220, (35 * 7) % 256, 35}));
}

// The range, page size and tick spacing of a slider depend on the model. The numbers are read in
// the first model, then again after the switch, and the second opening shows that the choice was
// kept.
TEST_F(PaletteDialogsTest, SwatchesHsbSlidersStepAndTickAndTheModelIsKept)
{
    PdEntries entries = PdRamp();
    std::vector<int> hue, saturation, rgb;
    std::string label;
    turns_.Push([&](HWND dialog) {
        // The second slider, green in the first model and saturation in the second, which allows a
        // direct comparison of the same control.
        HWND bar = GetDlgItem(dialog, kSwatchEditorFirstSlider + 1);
        rgb = {static_cast<int>(SendMessage(bar, TBM_GETPAGESIZE, 0, 0)),
               static_cast<int>(SendMessage(bar, TBM_GETTIC, 0, 0)),
               static_cast<int>(SendMessage(bar, TBM_GETRANGEMAX, 0, 0))};
        // Entry 1 of the model list is hue, saturation and brightness.
        PdChoose(dialog, kSwatchEditorModel, 1);
        HWND h = GetDlgItem(dialog, kSwatchEditorFirstSlider);
        // Page 15, ticks at 30 and 60, end at 360. Asking for two ticks shows that the spacing is
        // regular and not just the first mark placed.
        hue = {static_cast<int>(SendMessage(h, TBM_GETPAGESIZE, 0, 0)), static_cast<int>(SendMessage(h, TBM_GETTIC, 0, 0)),
               static_cast<int>(SendMessage(h, TBM_GETTIC, 1, 0)), static_cast<int>(SendMessage(h, TBM_GETRANGEMAX, 0, 0))};
        HWND s = GetDlgItem(dialog, kSwatchEditorFirstSlider + 1);
        saturation = {static_cast<int>(SendMessage(s, TBM_GETPAGESIZE, 0, 0)),
                      static_cast<int>(SendMessage(s, TBM_GETTIC, 0, 0)),
                      static_cast<int>(SendMessage(s, TBM_GETRANGEMAX, 0, 0))};
        char text[40] = "";
        GetWindowText(GetDlgItem(dialog, kSwatchEditorFirstLabel), text, sizeof text);
        label = text;
        PdCommand(dialog, IDOK);
    });
    EXPECT_EQ(RunSwatchPaletteDialog(entries.data(), 256, 3), 1);
    EXPECT_EQ(rgb, (std::vector<int>{8, 16, 255}));
    EXPECT_EQ(hue, (std::vector<int>{15, 30, 60, 360}));
    EXPECT_EQ(saturation, (std::vector<int>{5, 10, 100}));
    EXPECT_EQ(label, "Hue:");
    EXPECT_EQ(GetSwatchEditorModel(), kPaletteModelHsb);
    int shownModel = -1;
    // The second opening sets no model itself. The list has to show entry 1 from the first run.
    turns_.Push([&](HWND dialog) {
        shownModel = static_cast<int>(SendMessage(GetDlgItem(dialog, kSwatchEditorModel), CB_GETCURSEL, 0, 0));
        PdCommand(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSwatchPaletteDialog(entries.data(), 256, 3), 0);
    EXPECT_EQ(shownModel, 1);
}

// The pixels of a control as the dialog shows them that are not the plain
// button face: its frame, track, ticks and thumb.
int PdDrawnPixels(HWND dialog, int id)
{
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    // GetWindowRect answers in screen coordinates while the pixels are read in dialog coordinates.
    // One corner is converted, and the size is taken over unchanged.
    POINT corner{r.left, r.top};
    ScreenToClient(dialog, &corner);
    const RECT area{corner.x, corner.y, corner.x + (r.right - r.left), corner.y + (r.bottom - r.top)};
    int drawn = 0;
    for (COLORREF c : vl::test::WindowPixels(dialog, area))
        drawn += c != RGB(192, 192, 192) ? 1 : 0;
    return drawn;
}

// A switch of the colour model (or of the colour field's slider component)
// gives the sliders new ranges: they are drawn again with them, not left
// blank where the dialog's own paint went over them.
TEST_F(PaletteDialogsTest, SlidersStayOnTheScreenAcrossAModelSwitch)
{
    struct Switch {
        int combo, index;
    };
    // One dialog with the sliders to watch, the list choices to make one after another, and the
    // call that opens it. Both dialogs can then share the loop below.
    struct Case {
        const char* name;
        std::vector<int> sliders;
        std::vector<Switch> switches;
        std::function<int16_t(uint8_t*)> run;
    };
    // The colour field's list also changes the slider component between two model switches,
    // because that alone gives the slider a new range. Both lists end on model 0.
    const std::vector<Case> cases = {
        {"swatches",
         {kSwatchEditorFirstSlider, kSwatchEditorFirstSlider + 1, kSwatchEditorFirstSlider + 2},
         {{kSwatchEditorModel, 1}, {kSwatchEditorModel, 0}},
         [](uint8_t* e) { return static_cast<int16_t>(RunSwatchPaletteDialog(e, 256, 3)); }},
        {"colour field",
         {kColorFieldSlider},
         {{kColorFieldModel, 1}, {kColorFieldComponent, 2}, {kColorFieldModel, 2}, {kColorFieldModel, 0}},
         [](uint8_t* e) { return static_cast<int16_t>(RunColorFieldPaletteDialog(e, 256)); }},
    };
    for (const Case& c : cases) {
        PdEntries entries = PdRamp();
        std::vector<std::vector<int>> drawn;
        turns_.Push([&](HWND dialog) {
            // Adds one row of counts, one number for each slider. The row taken before the first
            // switch is the starting state.
            auto count = [&] {
                std::vector<int> counts;
                for (int id : c.sliders)
                    counts.push_back(PdDrawnPixels(dialog, id));
                drawn.push_back(counts);
            };
            count();
            for (const Switch& w : c.switches) {
                PdChoose(dialog, w.combo, w.index);
                // The dialog's own painting is allowed to finish first, since that is the moment
                // at which a slider could be covered.
                ui_.PumpUntilIdle();
                count();
            }
            PdCommand(dialog, IDCANCEL);
        });
        EXPECT_EQ(c.run(entries.data()), 0) << c.name;
        // Fatal on a mismatch, because the loops below index the rows by step and by slider.
        ASSERT_EQ(drawn.size(), c.switches.size() + 1) << c.name;
        // More than 50 pixels must differ from the background at each step. That is a low bar, but
        // one that a blank control does not reach.
        for (size_t step = 0; step < drawn.size(); ++step)
            for (size_t i = 0; i < c.sliders.size(); ++i)
                EXPECT_GT(drawn[step][i], 50) << c.name << ", step " << step << ", slider " << i;
    }
}

// With a full-colour picture active, OK hands the edited entries back and
// leaves the picture alone; a drag released outside the grid keeps the
// fields as they were.
TEST_F(PaletteDialogsTest, SwatchesOkOnAFullColourPictureOnlyReturnsTheEntries)
{
    // The picture's palette gets the marker 77 in its first byte. If OK wrote the edited palette
    // into the active picture, the marker would be replaced by the ramp's 0.
    ImageDescriptorRecord rgb;
    rgb.depth = 24;
    rgb.type = kImageTypeRgb;
    rgb.palette.entries[0][0] = 77;
    ImageWindowRecord window;
    window.image = &rgb;
    window.viewMask = kViewAllColorChannels;
    // The active window is program-wide and the record here is a local, so the previous one is put
    // back as soon as the dialog has returned.
    ImageWindowRecord* before = GetActiveImageWindow();
    SetActiveImageWindow(&window);
    PdEntries entries = PdRamp();
    std::vector<int> fields;
    int start = -1;
    turns_.Push([&](HWND dialog) {
        // An edit in cell 1, made before the drag, so that the answer of OK carries a visible
        // change.
        PdType(dialog, kSwatchEditorFirstEdit, 3);
        const SwatchPalette* grid = GetSwatchEditorGrid();
        const POINT c = PdCellCentre(grid, 40);
        ShortRect r;
        grid->GetGridRect(&r);
        ui_.MouseDown(dialog, c.x, c.y);
        ui_.PumpUntilIdle();
        // 30 pixels below the grid, with the button still held from cell 40.
        ui_.MoveMouse(dialog, c.x, r.bottom + 30);
        ui_.PumpUntilIdle();
        ui_.MouseUp(dialog, c.x, r.bottom + 30);
        ui_.PumpUntilIdle();
        start = grid->GetSelectionStart();
        for (int i = 0; i < 3; ++i)
            fields.push_back(PdField(dialog, kSwatchEditorFirstEdit + i));
        PdCommand(dialog, IDOK);
    });
    EXPECT_EQ(RunSwatchPaletteDialog(entries.data(), 256, 1), 1);
    SetActiveImageWindow(before);
    // The frame stays on cell 40, the last cell the drag touched, but the release outside selects
    // nothing new: the fields still show cell 1 with its edited red of 3.
    EXPECT_EQ(start, 40);
    EXPECT_EQ(fields, (std::vector<int>{3, 254, 7}));
    EXPECT_EQ(PdEntry(entries, 1), (PdEntries{3, 254, 7}));
    EXPECT_EQ(rgb.palette.entries[0][0], 77);
    EXPECT_EQ(rgb.changed, 0);
}

// On a 256-colour screen the dialog's window follows the screen palette:
// the cells show the nearest colours the screen has, after its gamma.
TEST_F(PaletteDialogsTest, SwatchesOnAPaletteScreenShowTheCellsInTheScreensColours)
{
    // The host belongs to the screen opened by SetUp, so it is dropped before the screen opens
    // again with 8 bits per pixel. A new host and the responder follow in the same order as in the
    // fixture.
    host_.reset();
    ASSERT_TRUE(screen_.Open(8));
    host_ = std::make_unique<vl::test::ProgramDialogHost>(800, 600);
    ASSERT_NE(host_->Resources(), nullptr);
    Answer();
    PdEntries entries = PdGreys();
    std::vector<COLORREF> cells;
    turns_.Push([&](HWND dialog) {
        const SwatchPalette* grid = GetSwatchEditorGrid();
        // Black and white are expected exactly, and cell 136 stands for the greys between, which
        // depend on the screen's gamma and on the colours it has.
        for (int cell : {0, 136, 255}) {
            const POINT p = PdCellCentre(grid, cell);
            cells.push_back(At(p.x, p.y));
        }
        PdCommand(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSwatchPaletteDialog(entries.data(), 256, 0), 0);
    // The lines below index the list, so its size is checked fatally first.
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0], RGB(0, 0, 0));
    EXPECT_EQ(cells[2], RGB(255, 255, 255));
    // Through the screen's display gamma, to the nearest grey it has.
    EXPECT_NEAR(GetRValue(cells[1]), DisplayGammaTable()[136], 20);
    // Red, green and blue must be equal: the nearest colour chosen for a grey has to be a grey,
    // however far off in brightness.
    EXPECT_EQ(GetRValue(cells[1]), GetGValue(cells[1]));
    EXPECT_EQ(GetGValue(cells[1]), GetBValue(cells[1]));
}

// A hue typed in the other model turns into red, green and blue at once.
TEST_F(PaletteDialogsTest, SwatchesHsbEditWritesTheConvertedColourIntoTheCell)
{
    // The model is set before opening, so the three fields take hue, saturation and brightness
    // from the start. Each typed number is converted at once and no further step is needed before
    // OK.
    SetSwatchEditorModel(kPaletteModelHsb);
    PdEntries entries = PdRamp();
    turns_.Push([&](HWND dialog) {
        // Hue 120 at full saturation and brightness. The first edit alone gives only an
        // intermediate colour, and the cell is final after the third.
        PdType(dialog, kSwatchEditorFirstEdit, 120);
        PdType(dialog, kSwatchEditorFirstEdit + 1, 100);
        PdType(dialog, kSwatchEditorFirstEdit + 2, 100);
        PdCommand(dialog, IDOK);
    });
    EXPECT_EQ(RunSwatchPaletteDialog(entries.data(), 256, 7), 1);
    uint8_t r = 0, g = 0, b = 0;
    RgbFromHsb(120, 100, 100, &r, &g, &b);
    EXPECT_EQ(PdEntry(entries, 7), (PdEntries{r, g, b}));
    EXPECT_EQ(entries[7 * 4 + 3], 9) << "the fourth byte is carried along";
    PdEntries others = PdRamp();
    // Entry 7 of the untouched ramp is replaced by the edited one. Equality afterwards shows that
    // the other 255 entries came back unchanged, their fourth bytes included.
    std::memcpy(others.data() + 7 * 4, entries.data() + 7 * 4, 4);
    EXPECT_EQ(entries, others);
}

// ---- Colour Field -------------------------------------------------------------------------

TEST_F(PaletteDialogsTest, ColourFieldInRgbWithGreenOnTheSliderSpansRedAndBlue)
{
    // The dialog opens on the foreground cell, so entry 4 supplies the green of 251 that stays
    // fixed over the whole field.
    SetPaletteForegroundIndex(4);
    PdEntries entries = PdRamp(); // entry 4: (4, 251, 28)
    std::vector<int> topLeft, bottomRight, topRightScreen;
    int k = -1, slider = -1;
    turns_.Push([&](HWND dialog) {
        PdChoose(dialog, kColorFieldComponent, 1);
        k = GetColorFieldSliderComponent();
        slider = PdSliderPos(dialog, kColorFieldSlider);
        int w = 0, h = 0;
        // Four bytes per pixel, with red, green and blue in bytes 1 to 3. Byte 0 is not looked at.
        const uint8_t* px = GetColorFieldPixels(&w, &h);
        ASSERT_NE(px, nullptr);
        topLeft = {px[1], px[2], px[3]};
        // The last pixel of the last row, which is the field's bottom-right corner.
        const uint8_t* last = px + (static_cast<size_t>(w) * h - 1) * 4;
        bottomRight = {last[1], last[2], last[3]};
        ui_.PumpUntilIdle();
        const ShortRect f = GetColorFieldRect();
        // Read from the window and not from the buffer, so the field's way onto the screen is
        // covered too.
        const COLORREF c = At(f.right, f.top);
        topRightScreen = {GetRValue(c), GetGValue(c), GetBValue(c)};
        PdCommand(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunColorFieldPaletteDialog(entries.data(), 256), 0);
    EXPECT_EQ(k, 1);
    // The slider is inverted, with the highest value at position 0: green 251 stands at 4.
    EXPECT_EQ(slider, 255 - 251);
    // The left edge has red 0 and the top edge has blue 255. Red therefore grows to the right and
    // blue grows upwards.
    EXPECT_EQ(topLeft, (std::vector<int>{0, 251, 255}));
    ASSERT_EQ(bottomRight.size(), 3u);
    // Close to the ends but not on them: the last pixel starts one step before the right edge, so
    // its red stays below 255.
    EXPECT_GT(bottomRight[0], 250);
    EXPECT_LT(bottomRight[0], 255);
    EXPECT_EQ(bottomRight[1], 251);
    EXPECT_LT(bottomRight[2], 5);
    ASSERT_EQ(topRightScreen.size(), 3u);
    EXPECT_GT(topRightScreen[0], 250);
    EXPECT_EQ(topRightScreen[1], 251);
    EXPECT_EQ(topRightScreen[2], 255);
}

// A press inside the field followed by a move to its corner or beyond. The corner itself must give
// the end values, and a point further out must give the same ones.
TEST_F(PaletteDialogsTest, ColourFieldClicksMapTheEdgesExactlyAndClampBeyond)
{
    // All targets lie right of and below the field, so x is expected at the top of its range and y
    // at 0. The top of x is 255 for colour bytes, 360 for hue and 100 for saturation.
    struct Case {
        int model, component;
        int dx, dy; // from the field's right / bottom
        int x, y;   // expected components of the model: the field's x, y
    } const cases[] = {
        {kPaletteModelRgb, 0, 0, 0, 255, 0},  {kPaletteModelRgb, 0, 30, 40, 255, 0},
        {kPaletteModelHsb, 1, 0, 0, 360, 0},  {kPaletteModelHsb, 0, 15, 15, 100, 0},
        {kPaletteModelCmy, 2, 0, 0, 255, 0},
    };
    for (const Case& c : cases) {
        // Set before the dialog opens, so the case starts in its own model and then chooses the
        // slider component.
        SetColorFieldModel(c.model);
        PdEntries entries = PdRamp();
        FieldColor colour;
        std::vector<int> edits;
        int16_t cursor = -1;
        turns_.Push([&](HWND dialog) {
            PdChoose(dialog, kColorFieldComponent, c.component);
            const ShortRect f = GetColorFieldRect();
            ui_.MoveMouse(dialog, (f.left + f.right) / 2, (f.top + f.bottom) / 2);
            ui_.PumpUntilIdle();
            cursor = GetCursorShape();
            // The press has to land inside the field, here 5 pixels from its corner, so that the
            // moves outside still belong to this drag.
            ui_.MouseDown(dialog, f.right - 5, f.bottom - 5);
            ui_.PumpUntilIdle();
            ui_.MoveMouse(dialog, f.right + c.dx, f.bottom + c.dy);
            ui_.PumpUntilIdle();
            ui_.MouseUp(dialog, f.right + c.dx, f.bottom + c.dy);
            ui_.PumpUntilIdle();
            colour = GetColorFieldColor();
            for (int i = 0; i < 3; ++i)
                edits.push_back(PdField(dialog, kColorFieldFirstEdit + i));
            PdCommand(dialog, IDOK);
        });
        EXPECT_EQ(RunColorFieldPaletteDialog(entries.data(), 256), 1);
        // Which two components lie across and down depends on the one given to the slider. The
        // expected numbers are looked up through the same mapping the dialog uses.
        const FieldAxes axes = ColorFieldAxes(c.model, c.component);
        const int16_t* v = colour.Of(c.model);
        EXPECT_EQ(v[axes.xComponent], c.x) << c.model << " " << c.component << " " << c.dx;
        EXPECT_EQ(v[axes.yComponent], c.y) << c.model << " " << c.component << " " << c.dx;
        // The text fields must agree with the stored colour, not only the colour itself.
        EXPECT_EQ(edits[axes.xComponent], c.x);
        EXPECT_EQ(cursor, kColorFieldCursor);
        // The cell took the colour of the click.
        EXPECT_EQ(PdEntry(entries, 0), (PdEntries{static_cast<uint8_t>(colour.rgb[0]),
                                                  static_cast<uint8_t>(colour.rgb[1]),
                                                  static_cast<uint8_t>(colour.rgb[2])}));
    }
}

// The arrows beside the three fields step them by one, and the colour
// follows; they stop at the ends of the range.
TEST_F(PaletteDialogsTest, ColourFieldSpinArrowsStepTheirFields)
{
    // Each case opens a new dialog on cell 0, so a step starts from (0, 255, 0) and does not build
    // on the one before.
    struct Case {
        int field;    // 0 to 2
        bool up;
        int expected; // the field after one step from cell 0's (0, 255, 0)
    } const cases[] = {{0, true, 1}, {1, false, 254}, {1, true, 255}, {2, false, 0}, {2, true, 1}};
    // Green up from 255 and blue down from 0 are the two cases at the end of the range: the number
    // must stay where it is.
    for (const Case& c : cases) {
        SetColorFieldModel(kPaletteModelRgb);
        PdEntries entries = PdRamp();
        int shown = -1;
        FieldColor colour;
        turns_.Push([&](HWND dialog) {
            HWND spin = GetDlgItem(dialog, kColorFieldFirstSpin + c.field);
            ASSERT_NE(spin, nullptr);
            vl::test::ClickSpinArrow(spin, c.up);
            ui_.PumpUntilIdle();
            shown = PdField(dialog, kColorFieldFirstEdit + c.field);
            colour = GetColorFieldColor();
            PdCommand(dialog, IDCANCEL);
        });
        RunColorFieldPaletteDialog(entries.data(), 256);
        EXPECT_EQ(shown, c.expected) << c.field << " " << c.up;
        // The field alone is not enough: the colour behind it has to follow the arrow.
        EXPECT_EQ(colour.rgb[c.field], c.expected) << c.field << " " << c.up;
    }
}

// The component is moved to 2 first, so the 0 after the switch is a real reset. The list, the
// slider's range and the labels must all describe the new model.
TEST_F(PaletteDialogsTest, ColourFieldModelSwitchResetsTheSliderComponentAndTheModelIsKept)
{
    PdEntries entries = PdRamp();
    int kBefore = -1, kAfter = -1, comboAfter = -1, sliderMax = -1;
    std::string label;
    turns_.Push([&](HWND dialog) {
        PdChoose(dialog, kColorFieldComponent, 2);
        kBefore = GetColorFieldSliderComponent();
        PdChoose(dialog, kColorFieldModel, 1);
        kAfter = GetColorFieldSliderComponent();
        comboAfter = static_cast<int>(SendMessage(GetDlgItem(dialog, kColorFieldComponent), CB_GETCURSEL, 0, 0));
        // Component 0 of the new model is hue, so the slider has to reach 360 and no longer 255.
        sliderMax = static_cast<int>(SendMessage(GetDlgItem(dialog, kColorFieldSlider), TBM_GETRANGEMAX, 0, 0));
        char text[40] = "";
        // The third label, which names brightness in this model.
        GetWindowText(GetDlgItem(dialog, kColorFieldFirstLabel + 2), text, sizeof text);
        label = text;
        PdCommand(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunColorFieldPaletteDialog(entries.data(), 256), 0);
    EXPECT_EQ(kBefore, 2);
    EXPECT_EQ(kAfter, 0);
    EXPECT_EQ(comboAfter, 0);
    EXPECT_EQ(sliderMax, 360);
    EXPECT_EQ(label, "Brightness:");
    EXPECT_EQ(entries, PdRamp()) << "a switch writes no cell";
    EXPECT_EQ(GetColorFieldModel(), kPaletteModelHsb);
    int shownModel = -1;
    turns_.Push([&](HWND dialog) {
        shownModel = static_cast<int>(SendMessage(GetDlgItem(dialog, kColorFieldModel), CB_GETCURSEL, 0, 0));
        PdCommand(dialog, IDCANCEL);
    });
    // Opened again without setting a model: the list shows the one chosen in the first run.
    RunColorFieldPaletteDialog(entries.data(), 256);
    EXPECT_EQ(shownModel, 1);
}

// While the thumb is dragged, the number and the cell follow each position, but the field is
// rendered once, at the release.
TEST_F(PaletteDialogsTest, ColourFieldSliderDragRedrawsTheFieldOnceAtRelease)
{
    PdEntries entries = PdRamp(); // cell 0: (0, 255, 0)
    std::vector<int> rendersSeen, redSeen;
    PdEntries cellDuring;
    turns_.Push([&](HWND dialog) {
        // Opening the dialog may render the field already, so the counts are taken relative to
        // this number.
        const int start = GetColorFieldRenders();
        // Red on the slider: position p means 255 - p.
        for (int p : {200, 150, 100}) {
            // The messages are sent here one by one because the test has to look at the dialog
            // between two positions.
            HWND bar = GetDlgItem(dialog, kColorFieldSlider);
            SendMessage(bar, TBM_SETPOS, TRUE, p);
            SendMessage(dialog, WM_VSCROLL, MAKEWPARAM(TB_THUMBTRACK, p), reinterpret_cast<LPARAM>(bar));
            rendersSeen.push_back(GetColorFieldRenders() - start);
            redSeen.push_back(PdField(dialog, kColorFieldFirstEdit));
        }
        // Read before the release: the cell already holds red 255 - 100 = 155.
        cellDuring = PdEntry(PdGridEntries(GetColorFieldGrid()), 0);
        SendMessage(dialog, WM_VSCROLL, MAKEWPARAM(TB_ENDTRACK, 0),
                    reinterpret_cast<LPARAM>(GetDlgItem(dialog, kColorFieldSlider)));
        rendersSeen.push_back(GetColorFieldRenders() - start);
        int w = 0, h = 0;
        const uint8_t* px = GetColorFieldPixels(&w, &h);
        // Red is on the slider and therefore the same all over the field, so the first pixel is
        // enough to show that the new rendering uses 155.
        redSeen.push_back(px != nullptr ? px[1] : -1);
        PdCommand(dialog, IDOK);
    });
    EXPECT_EQ(RunColorFieldPaletteDialog(entries.data(), 256), 1);
    // No rendering at the three positions, one after the release.
    EXPECT_EQ(rendersSeen, (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(redSeen, (std::vector<int>{55, 105, 155, 155}));
    EXPECT_EQ(cellDuring, (PdEntries{155, 255, 0}));
    EXPECT_EQ(PdEntry(entries, 0), (PdEntries{155, 255, 0}));
}

// The colour (200, 100, 50) does not survive a trip through whole-number hue, saturation and
// brightness, so a model switch that wrote the converted colour back would be noticed.
TEST_F(PaletteDialogsTest, ColourFieldOpenedWithoutEditsKeepsTheColourInEveryModel)
{
    for (int model : {kPaletteModelRgb, kPaletteModelHsb, kPaletteModelCmy}) {
        SetColorFieldModel(model);
        // Makes cell 6, which gets the test colour below, the one the dialog opens on.
        SetPaletteForegroundIndex(6);
        PdEntries entries = PdRamp();
        entries[6 * 4] = 200;
        entries[6 * 4 + 1] = 100;
        entries[6 * 4 + 2] = 50;
        const PdEntries opened = entries;
        turns_.Push([&](HWND dialog) {
            // A switch to another model and back writes nothing either.
            PdChoose(dialog, kColorFieldModel, (model + 1) % 3);
            // The model constant serves as the list index too, here and in the switch before it.
            PdChoose(dialog, kColorFieldModel, model);
            PdCommand(dialog, IDOK);
        });
        EXPECT_EQ(RunColorFieldPaletteDialog(entries.data(), 256), 1);
        EXPECT_EQ(entries, opened) << model;
    }
}

// Cell 2 opens as (2, 253, 14). Editing green and blue gives (2, 3, 4), and Restore brings the
// opening colour back.
TEST_F(PaletteDialogsTest, ColourFieldRestoreAndCancel)
{
    SetPaletteForegroundIndex(2);
    const PdEntries ramp = PdRamp();
    PdEntries entries = ramp;
    PdEntries edited, restored;
    turns_.Push([&](HWND dialog) {
        PdType(dialog, kColorFieldFirstEdit + 1, 3);
        PdType(dialog, kColorFieldFirstEdit + 2, 4);
        edited = PdEntry(PdGridEntries(GetColorFieldGrid()), 2);
        PdCommand(dialog, kColorFieldRestore);
        restored = PdEntry(PdGridEntries(GetColorFieldGrid()), 2);
        // Another edit after Restore, so that Cancel has a change to throw away.
        PdType(dialog, kColorFieldFirstEdit, 77);
        PdCommand(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunColorFieldPaletteDialog(entries.data(), 256), 0);
    EXPECT_EQ(edited, (PdEntries{2, 3, 4}));
    EXPECT_EQ(restored, PdEntry(ramp, 2));
    EXPECT_EQ(entries, ramp);
}

// A cell picked in the grid brings its colour to the fields and to the
// slider alike: a step of the slider then goes on from the new cell's value.
TEST_F(PaletteDialogsTest, ColourFieldGridPickMovesTheSliderToTheCellsValue)
{
    // The dialog opens on cell 2, so a slider left at the old cell would stand at 253 and the step
    // below would give red 3, not 101.
    SetPaletteForegroundIndex(2);
    PdEntries entries = PdRamp();
    int position = -1, red = -1;
    PdEntries stepped;
    turns_.Push([&](HWND dialog) {
        const POINT c = PdCellCentre(GetColorFieldGrid(), 100);
        ui_.MouseDown(dialog, c.x, c.y);
        ui_.MouseUp(dialog, c.x, c.y);
        ui_.PumpUntilIdle();
        red = PdField(dialog, kColorFieldFirstEdit);
        // The thumb is read back, and the step is taken from there as a user would do it.
        position = PdSliderPos(dialog, kColorFieldSlider);
        // One step up the (inverted) slider: red 101.
        PdDragSlider(dialog, kColorFieldSlider, {position - 1}, true);
        stepped = PdEntry(PdGridEntries(GetColorFieldGrid()), 100);
        PdCommand(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunColorFieldPaletteDialog(entries.data(), 256), 0);
    EXPECT_EQ(red, 100);
    EXPECT_EQ(position, 255 - 100);
    // Only red changed. Green and blue still have cell 100's own values, 155 and 700 % 256 = 188.
    EXPECT_EQ(stepped, (PdEntries{101, 155, (100 * 7) % 256}));
}

// ---- The field's arithmetic ---------------------------------------------------------------

TEST(ColorFieldMathTest, ValuesAndOffsetsMapTheEndsExactly)
{
    // The value runs from start to end as the offset goes from 0 to the extent, rounded to the
    // nearest whole number: 254 * 360 / 255 = 358.6 gives 359. Offsets outside, such as 300 or -4,
    // are clamped first. A start above the end makes the scale run downwards.
    struct Case {
        int offset, extent, start, end, value;
    } const cases[] = {
        {0, 255, 0, 255, 0},     {255, 255, 0, 255, 255}, {300, 255, 0, 255, 255}, {-4, 255, 0, 255, 0},
        {254, 255, 0, 360, 359}, {255, 255, 0, 360, 360}, {0, 255, 100, 0, 100},   {255, 255, 100, 0, 0},
        {128, 256, 0, 100, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldValueAt(c.offset, c.extent, c.start, c.end), c.value) << c.offset << " " << c.end;
    // The way back from value to offset. Both ends must be hit exactly, also on a falling scale,
    // where value 0 lies at offset 255. In the middle, 180 of 360 over 200 pixels gives 100.
    EXPECT_EQ(FieldOffsetOf(0, 255, 0, 255), 0);
    EXPECT_EQ(FieldOffsetOf(255, 255, 0, 255), 255);
    EXPECT_EQ(FieldOffsetOf(0, 255, 255, 0), 255);
    EXPECT_EQ(FieldOffsetOf(360, 200, 0, 360), 200);
    EXPECT_EQ(FieldOffsetOf(180, 200, 0, 360), 100);
}

// Renders into a small buffer without a dialog, with brightness on the slider and so fixed at 100.
TEST(ColorFieldMathTest, TheHsbFieldRunsHueAcrossAndSaturationDown)
{
    FieldColor colour;
    colour.hsb[0] = 0;
    colour.hsb[1] = 100;
    colour.hsb[2] = 100;
    // 64 x 32 pixels of four bytes, the size handed to the renderer. The same buffer is used again
    // for the second rendering.
    std::vector<uint8_t> px(64 * 32 * 4);
    RenderColorField(px.data(), 64, 32, kPaletteModelHsb, 2, colour);
    // Top-left: hue 0 at full saturation, red; bottom rows nearly white.
    EXPECT_EQ((std::vector<int>{px[1], px[2], px[3]}), (std::vector<int>{255, 0, 0}));
    // Start of the last row. Saturation is nearly 0 there, so green and blue come close to the
    // full red and the pixel is almost white.
    const uint8_t* bottom = px.data() + (static_cast<size_t>(31) * 64) * 4;
    EXPECT_GT(bottom[2], 240);
    EXPECT_GT(bottom[3], 240);
    // CMY: the complements.
    FieldColor cmy;
    // The first component is on the slider here and stays at 10 over the whole field, so red is
    // 255 - 10 = 245.
    cmy.cmy[0] = 10;
    RenderColorField(px.data(), 64, 32, kPaletteModelCmy, 0, cmy);
    // Top-left again: the component across starts at 0, which gives green 255, and the component
    // down starts at 255, which gives blue 0.
    EXPECT_EQ((std::vector<int>{px[1], px[2], px[3]}), (std::vector<int>{245, 255, 0}));
}

} // namespace
