// The palette editor run headless on the program's template: the ramp
// between the end points, end points picked and dragged with either button,
// the hue mode and back, restore, Cancel and OK with the caller's table and
// the active image's palette and its undo, palette-bar cells outside the
// table, and the dialog on a 256-colour screen.
#include "tools/PaletteEditorDialog.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineScreen.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/UndoStore.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "services/CursorShape.h"
#include "services/EngineServices.h"
#include "services/tests/ProgramDialogHost.h"
#include "tools/ColorPaletteWindow.h"
#include "tools/PaletteEditorCalls.h"

namespace {

using PeColour = std::array<int, 4>;

// Sends the WM_COMMAND a control would send its parent: id in the low word, notification in the
// high word, the control's handle as lParam. SendMessage returns once the dialog has handled it,
// so a test can read the result on its next line.
void PeCommand(HWND dialog, int id, int code = BN_CLICKED)
{
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Types a value into a field; the kit reports the change.
void PeType(HWND dialog, int id, int value)
{
    SetWindowText(GetDlgItem(dialog, id), std::to_string(value).c_str());
    // Sent here by hand so that the dialog has taken the number by the time this returns; the
    // tests read end points and grid straight afterwards.
    PeCommand(dialog, id, EN_CHANGE);
}

std::string PeText(HWND dialog, int id)
{
    // Starts empty, so a read that fails gives an empty string; text beyond 63 characters would be
    // cut.
    char text[64] = "";
    GetWindowText(GetDlgItem(dialog, id), text, sizeof text);
    return text;
}

// Reads a label from the program's own string resources, so the tests compare with the resource
// and not with wording repeated here. An id that is not found gives an empty string, which is why
// the hue mode test also asks that the label is not empty.
std::string PeString(int id)
{
    char text[64] = "";
    LoadResourceString(static_cast<UINT>(id), text, sizeof text);
    return text;
}

// atoi gives 0 for an empty or non-numeric field, so a 0 from here does not by itself prove that
// the field shows a 0.
int PeValue(HWND dialog, int id) { return std::atoi(PeText(dialog, id).c_str()); }

// The three fields of an end point (0 A, 1 B).
std::vector<int> PeFields(HWND dialog, int which)
{
    std::vector<int> out;
    // The ids of A and B alternate, component by component: the first id is A's component 0, the
    // next one B's component 0. B's component 1 is therefore the first id + 2 * 1 + 1 = + 3, the
    // id the restore test types into.
    for (int c = 0; c < 3; ++c)
        out.push_back(PeValue(dialog, kPaletteEditorFirstField + 2 * c + which));
    return out;
}

// CB_SETCURSEL moves the selection without telling the parent, so the CBN_SELCHANGE that a user's
// choice would raise has to follow by hand. The mode is the list position: 0 for red, green and
// blue, 1 for hue, saturation and brightness.
void PeSelectMode(HWND dialog, int mode)
{
    HWND combo = GetDlgItem(dialog, kPaletteEditorModeItem);
    SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(mode), 0);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(kPaletteEditorModeItem, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// The middle of a grid cell in the dialog's client coordinates, as the mouse calls and the pixel
// reads take it. A cell without a rectangle is reported as a failure naming the cell, and the test
// goes on.
POINT PeCellCentre(int cell)
{
    int16_t l = 0, t = 0, r = 0, b = 0;
    EXPECT_TRUE(GetPaletteEditorCellRect(static_cast<int16_t>(cell), &l, &t, &r, &b)) << cell;
    return POINT{(l + r) / 2, (t + b) / 2};
}

// Copies the entries as the open dialog holds them, four bytes each. They differ from the caller's
// table until OK, so edits have to be looked at from inside a turn.
std::vector<uint8_t> PeGrid(int count)
{
    std::vector<uint8_t> out(static_cast<size_t>(count) * 4);
    EXPECT_TRUE(CopyPaletteEditorGridEntries(out.data(), count));
    return out;
}

// Widens the four bytes to int, so that a failed comparison prints numbers and not characters.
PeColour PeEntry(const std::vector<uint8_t>& entries, int i)
{
    return {entries[4 * i], entries[4 * i + 1], entries[4 * i + 2], entries[4 * i + 3]};
}

// A table of `count` entries: entry i is (i, 2i, 255 - i) with fourth byte
// 9, cell 2 black and cell 5 white.
std::vector<uint8_t> PeTable(int count)
{
    std::vector<uint8_t> entries(static_cast<size_t>(count) * 4);
    for (int i = 0; i < count; ++i) {
        entries[4 * i] = static_cast<uint8_t>(i);
        // Wraps from entry 128 on: entry 255 gets 510 - 256 = 254. The tests with 256 entries
        // compare with this table, so they see the wrapped values too.
        entries[4 * i + 1] = static_cast<uint8_t>(2 * i);
        entries[4 * i + 2] = static_cast<uint8_t>(255 - i);
        // An entry the dialog writes gets fourth byte 0, so a 9 still in place shows that the
        // entry was left alone or restored.
        entries[4 * i + 3] = 9;
    }
    // Cells 2 and 5 are written whatever the count, so a table needs at least six entries. Their
    // fourth byte stays 9.
    for (int c = 0; c < 3; ++c) {
        entries[4 * 2 + c] = 0;
        entries[4 * 5 + c] = 255;
    }
    return entries;
}

// Runs the dialog for the tests. RunPaletteEditorDialog does not return until the dialog has
// closed, so a test puts its steps into turn_, which the responder calls once the dialog is up.
// The turn copies what it sees into locals of the test and closes the dialog, and the expectations
// follow after the call returns.
class PaletteEditorDialogTest : public ::testing::Test {
protected:
    void SetUp() override { Start(32); }
    // Takes the screen depth so that the 8-bit fixture can reuse the whole set-up. A failed ASSERT
    // leaves this function at once, and the framework then skips the test body.
    void Start(int depth)
    {
        ASSERT_TRUE(memory_.Started());
        ASSERT_TRUE(screen_.Open(depth));
        host_ = std::make_unique<vl::test::ProgramDialogHost>(800, 600);
        ASSERT_NE(host_->Resources(), nullptr);
        // The mode and the two palette-bar cells live outside the dialog and outlast it, so each
        // test starts from known values. The dialog takes its end points from those cells:
        // foreground for A, background for B.
        SetPaletteEditorMode(kPaletteEditorModeRgb);
        SetPaletteForegroundIndex(0);
        SetPaletteBackgroundIndex(0);
        // Runs at each showing of a dialog. The handle is kept for At, SwatchMiddle and Click, and
        // the queue is emptied first so that the opening paint is finished before a turn reads
        // pixels.
        ui_.SetResponder([this](HWND dialog) {
            ++shown_;
            dialog_ = dialog;
            ui_.PumpUntilIdle();
            // Without a turn the dialog is cancelled, so the modal call still comes back. The test
            // of the installed editor relies on this.
            if (turn_)
                turn_(dialog);
            else
                PeCommand(dialog, IDCANCEL);
            // A turn serves one opening; a test that opens the dialog again has to set a new one,
            // or that opening is cancelled.
            turn_ = nullptr;
            return true;
        });
    }
    void TearDown() override
    {
        EXPECT_TRUE(ui_.Failures().empty());
        // The active window is cleared before its record is freed, so that the engine is not left
        // pointing at freed memory. The window record and the image are freed separately, the
        // record first because it points at the image.
        SetActiveImageWindow(nullptr);
        if (window_ != nullptr)
            FreeImageWindowRecord(window_);
        if (image_ != nullptr)
            FreeImage(image_);
        SetPaletteEditorMode(kPaletteEditorModeRgb);
        SetPaletteForegroundIndex(0);
        SetPaletteBackgroundIndex(215);
        // Taken down in the reverse order of Start: the host was made on the open screen, so it
        // goes before the screen closes.
        host_.reset();
        screen_.Close();
    }
    // An active indexed image of 16 colours from the table.
    void ActiveIndexedImage(const std::vector<uint8_t>& entries)
    {
        image_ = MakeFilledImage(8, kImageTypeIndexed, 4, 4, 2);
        ASSERT_NE(image_, nullptr);
        // The image's palette gets the same 16 colours as the table given to the dialog, so a
        // difference seen after OK comes from the dialog.
        image_->palette.count = 16;
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 3; ++c)
                image_->palette.entries[i][c] = entries[4 * i + c];
        window_ = AllocateImageWindowRecord();
        window_->image = image_;
        window_->viewMask = kViewAllColorChannels;
        // The dialog is given the table alone and finds the picture to change through the active
        // window.
        SetActiveImageWindow(window_);
    }
    // Reads a painted pixel, so dialog_ must be set and the paint done: call it from a turn, after
    // PumpUntilIdle if something has changed.
    COLORREF At(POINT p) const { return vl::test::WindowPixel(dialog_, p.x, p.y); }
    // The middle of a swatch (0 A, 1 B).
    POINT SwatchMiddle(int which) const
    {
        RECT frame{};
        GetWindowRect(GetDlgItem(dialog_, which == 0 ? kPaletteEditorSwatchA : kPaletteEditorSwatchB), &frame);
        POINT middle{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
        // GetWindowRect answers in screen coordinates, while the pixel is read from the dialog's
        // client area.
        ScreenToClient(dialog_, &middle);
        return middle;
    }
    // Press and release at one point, with the queue emptied after each. The release matters: the
    // index field takes the new cell there and not at the press.
    void Click(int cell, vl::platform::MouseButton button)
    {
        const POINT p = PeCellCentre(cell);
        ui_.MouseDown(dialog_, p.x, p.y, button);
        ui_.PumpUntilIdle();
        ui_.MouseUp(dialog_, p.x, p.y, button);
        ui_.PumpUntilIdle();
    }

    vl::test::TempFolder temp_{"vlpaledit."};
    // Declared after temp_ because its initialiser asks temp_ for a path. Members are destroyed in
    // reverse order, so the engine's memory is gone before the folder is.
    ScopedEngineMemory memory_{temp_.Path("spill"), 64};
    vl::test::EngineScreen screen_;
    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    vl::platform::test::UiDriver ui_;
    std::function<void(HWND)> turn_;
    HWND dialog_ = nullptr;
    // Counts the openings, which tells a refused call from a cancelled one, as both return 0.
    int shown_ = 0;
    ImageDescriptorRecord* image_ = nullptr;
    ImageWindowRecord* window_ = nullptr;
};

TEST(PaletteEditorBlendTest, TheRampFillsTheCellsStrictlyBetweenTheEndPoints)
{
    struct Case {
        int16_t a, b;
        uint8_t colourA, colourB;
        std::vector<int> expected; // cells 0..7, component 0; -1 untouched
    };
    // The step is the difference divided by the distance plus one, not by the distance. From cell
    // 0 at 10 to cell 7 at 90 it is 80 / 8 = 10, so cell 6 gets 70 and the last step up to B is
    // twice as large.
    const Case cases[] = {
        // 255 / 4 = 63.75 a step: 63, 127 (truncated).
        {2, 5, 0, 255, {-1, -1, -1, 63, 127, -1, -1, -1}},
        // B below A: the ramp runs from B's colour up to A's.
        {5, 2, 255, 0, {-1, -1, -1, 63, 127, -1, -1, -1}},
        // Falling: 255 - 63.75 = 191.25, 255 - 127.5 = 127.5.
        {2, 5, 255, 0, {-1, -1, -1, 191, 127, -1, -1, -1}},
        {0, 7, 10, 90, {-1, 20, 30, 40, 50, 60, 70, -1}},
        // Neighbours, the same cell, a cell outside the table: nothing.
        {3, 4, 0, 255, {-1, -1, -1, -1, -1, -1, -1, -1}},
        {4, 4, 0, 255, {-1, -1, -1, -1, -1, -1, -1, -1}},
        {2, 8, 0, 255, {-1, -1, -1, -1, -1, -1, -1, -1}},
        {-1, 5, 0, 255, {-1, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        // No expected ramp contains 200, so a cell with all four bytes at 200 was not written.
        // That goes for the end points' own cells too, which the blend leaves to the caller.
        std::vector<uint8_t> entries(8 * 4, 200);
        const uint8_t a[3] = {c.colourA, c.colourA, c.colourA}, b[3] = {c.colourB, c.colourB, c.colourB};
        BlendPaletteRange(entries.data(), 8, c.a, a, c.b, b);
        for (int i = 0; i < 8; ++i) {
            const PeColour e = PeEntry(entries, i);
            if (c.expected[i] < 0) {
                EXPECT_EQ(e, (PeColour{200, 200, 200, 200})) << c.a << "-" << c.b << " cell " << i;
            } else {
                const int v = c.expected[i];
                // A cell the ramp writes loses its fourth byte, which becomes 0.
                EXPECT_EQ(e, (PeColour{v, v, v, 0})) << c.a << "-" << c.b << " cell " << i;
            }
        }
    }
}

TEST_F(PaletteEditorDialogTest, ANullTableOrNoEntriesOpensNothing)
{
    std::vector<uint8_t> entries = PeTable(16);
    EXPECT_EQ(RunPaletteEditorDialog(nullptr, 16), 0);
    EXPECT_EQ(RunPaletteEditorDialog(entries.data(), 0), 0);
    EXPECT_EQ(RunPaletteEditorDialog(entries.data(), -3), 0);
    // The responder would have cancelled a dialog that opened, and Cancel returns 0 as well, so
    // this count is what proves that none appeared.
    EXPECT_EQ(shown_, 0);
    EXPECT_EQ(entries, PeTable(16));
}

TEST_F(PaletteEditorDialogTest, ClicksPickTheEndPointsAndTheRampFillsBetweenThem)
{
    std::vector<uint8_t> entries = PeTable(16);
    std::vector<int> indices, fieldsA, fieldsB;
    std::vector<uint8_t> grid;
    COLORREF cell3 = 0, swatchA = 0, swatchB = 0;
    turn_ = [&](HWND dialog) {
        // Both end points start at cell 0, so each click has to move its own. Cells 2 and 5 are
        // the black and the white one, which gives a ramp with known numbers.
        Click(2, vl::platform::MouseButton::Left);
        Click(5, vl::platform::MouseButton::Right);
        indices = {PeValue(dialog, kPaletteEditorIndexA), PeValue(dialog, kPaletteEditorIndexB)};
        fieldsA = PeFields(dialog, 0);
        fieldsB = PeFields(dialog, 1);
        swatchA = At(SwatchMiddle(0));
        swatchB = At(SwatchMiddle(1));
        PeCommand(dialog, kPaletteEditorBlend);
        // The grid's entries change within the command, but the pixel of cell 3 is right only
        // after the repaint has run.
        ui_.PumpUntilIdle();
        grid = PeGrid(16);
        cell3 = At(PeCellCentre(3));
        PeCommand(dialog, IDOK);
    };
    EXPECT_EQ(RunPaletteEditorDialog(entries.data(), 16), 1);
    EXPECT_EQ(shown_, 1);
    EXPECT_EQ(indices, (std::vector<int>{2, 5}));
    EXPECT_EQ(fieldsA, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(fieldsB, (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(swatchA, RGB(0, 0, 0));
    EXPECT_EQ(swatchB, RGB(255, 255, 255));
    EXPECT_EQ(PeEntry(grid, 3), (PeColour{63, 63, 63, 0}));
    EXPECT_EQ(PeEntry(grid, 4), (PeColour{127, 127, 127, 0}));
    EXPECT_EQ(cell3, RGB(63, 63, 63));
    // The caller's table takes the edit. A cell picked by a click keeps its
    // entry (fourth byte too); only the ramp and the end points' fields
    // write cells.
    EXPECT_EQ(PeEntry(entries, 3), (PeColour{63, 63, 63, 0}));
    EXPECT_EQ(PeEntry(entries, 4), (PeColour{127, 127, 127, 0}));
    EXPECT_EQ(PeEntry(entries, 5), (PeColour{255, 255, 255, 9}));
    EXPECT_EQ(PeEntry(entries, 6), (PeColour{6, 12, 249, 9}));
}

TEST_F(PaletteEditorDialogTest, NeighbouringOrEqualEndPointsLeaveTheRampAlone)
{
    // One cell apart in either direction, and the same cell twice: in none of these is there a
    // cell between the ends to fill.
    const std::pair<int, int> pairs[] = {{3, 4}, {4, 3}, {7, 7}};
    for (const auto& [a, b] : pairs) {
        std::vector<uint8_t> entries = PeTable(16);
        SetPaletteForegroundIndex(static_cast<int16_t>(a));
        SetPaletteBackgroundIndex(static_cast<int16_t>(b));
        std::vector<uint8_t> before, after;
        turn_ = [&](HWND dialog) {
            // Taken after the opening and compared with the grid after the command, so that the
            // blend alone can account for a difference.
            before = PeGrid(16);
            PeCommand(dialog, kPaletteEditorBlend);
            after = PeGrid(16);
            PeCommand(dialog, IDCANCEL);
        };
        EXPECT_EQ(RunPaletteEditorDialog(entries.data(), 16), 0);
        EXPECT_EQ(after, before) << a << "," << b;
    }
}

// A drag updates the swatch as it crosses cells, the index only at the
// release; the right button drags B.
TEST_F(PaletteEditorDialogTest, DraggingMovesTheSwatchAtOnceAndTheIndexAtTheRelease)
{
    std::vector<uint8_t> entries = PeTable(64);
    SetPaletteForegroundIndex(1);
    SetPaletteBackgroundIndex(40);
    // Starts at -1, which none of these readings should give, so a turn that did not run fails the
    // expectations.
    int indexDuring = -1, indexAfter = -1, pressedDuring = -1, pressedAfter = -1, cursorOver = -1;
    int bIndex = -1, aIndexAfterRight = -1;
    COLORREF swatchDuring = 0;
    PaletteEditorEndpoint during{};
    std::vector<int> fieldsAfter;
    turn_ = [&](HWND dialog) {
        const POINT p10 = PeCellCentre(10), p11 = PeCellCentre(11), p12 = PeCellCentre(12);
        ui_.MouseDown(dialog, p10.x, p10.y);
        ui_.PumpUntilIdle();
        // Passes over cell 11 on the way to 12, with the queue emptied after each move, so the
        // dialog handles them as separate steps of the drag.
        ui_.MoveMouse(dialog, p11.x, p11.y);
        ui_.PumpUntilIdle();
        ui_.MoveMouse(dialog, p12.x, p12.y);
        ui_.PumpUntilIdle();
        // These readings are taken with the button still down. The end point is already at cell
        // 12, while the index field still shows the starting cell, 1.
        cursorOver = GetCursorShape();
        during = GetPaletteEditorEndpoint(0);
        pressedDuring = GetPaletteEditorPressed();
        indexDuring = PeValue(dialog, kPaletteEditorIndexA);
        swatchDuring = At(SwatchMiddle(0));
        ui_.MouseUp(dialog, p12.x, p12.y);
        ui_.PumpUntilIdle();
        pressedAfter = GetPaletteEditorPressed();
        indexAfter = PeValue(dialog, kPaletteEditorIndexA);
        fieldsAfter = PeFields(dialog, 0);
        Click(33, vl::platform::MouseButton::Right);
        bIndex = PeValue(dialog, kPaletteEditorIndexB);
        aIndexAfterRight = PeValue(dialog, kPaletteEditorIndexA);
        PeCommand(dialog, IDCANCEL);
    };
    EXPECT_EQ(RunPaletteEditorDialog(entries.data(), 64), 0);
    EXPECT_EQ(during.cell, 12);
    EXPECT_EQ(pressedDuring, 1);
    EXPECT_EQ(cursorOver, kPaletteEditorCellCursor);
    EXPECT_EQ(indexDuring, 1);
    // Cell 12 of the table is (12, 2 * 12, 255 - 12) = (12, 24, 243).
    EXPECT_EQ(swatchDuring, RGB(12, 24, 243));
    EXPECT_EQ(pressedAfter, 0);
    EXPECT_EQ(indexAfter, 12);
    EXPECT_EQ(fieldsAfter, (std::vector<int>{12, 24, 243}));
    EXPECT_EQ(bIndex, 33);
    // The right button moved B to 33 and left A where the drag had put it.
    EXPECT_EQ(aIndexAfterRight, 12);
    EXPECT_EQ(entries, PeTable(64));
}

// Through hue, saturation and brightness and back: the colour comes back
// from the rounded values, within two steps, and is written into its cell.
TEST_F(PaletteEditorDialogTest, TheHueModeAndBackRecomputesTheEndPointsFromRoundedValues)
{
    // Green, red and blue lead in the first three colours, and the grey has no hue at all, so the
    // conversion is taken through its different cases.
    const std::array<uint8_t, 3> colours[] = {{10, 200, 37}, {201, 99, 3}, {77, 77, 200}, {128, 128, 128}};
    for (const auto& colour : colours) {
        std::vector<uint8_t> entries = PeTable(16);
        for (int c = 0; c < 3; ++c)
            entries[4 * 7 + c] = colour[c];
        SetPaletteForegroundIndex(7);
        SetPaletteBackgroundIndex(5);
        std::vector<int> hsbFields, rgbFields;
        std::string label0, label1;
        std::vector<uint8_t> grid;
        PaletteEditorEndpoint a{};
        turn_ = [&](HWND dialog) {
            PeSelectMode(dialog, 1);
            ui_.PumpUntilIdle();
            hsbFields = PeFields(dialog, 0);
            label1 = PeText(dialog, kPaletteEditorFirstLabel);
            PeSelectMode(dialog, 0);
            ui_.PumpUntilIdle();
            rgbFields = PeFields(dialog, 0);
            label0 = PeText(dialog, kPaletteEditorFirstLabel);
            a = GetPaletteEditorEndpoint(0);
            grid = PeGrid(16);
            PeCommand(dialog, IDCANCEL);
        };
        EXPECT_EQ(RunPaletteEditorDialog(entries.data(), 16), 0);
        EXPECT_EQ(label1, PeString(kPaletteEditorHsbLabels));
        EXPECT_EQ(label0, PeString(kPaletteEditorRgbLabels));
        EXPECT_FALSE(label1.empty());
        EXPECT_LE(hsbFields[0], 360);
        EXPECT_LE(hsbFields[1], 100);
        EXPECT_LE(hsbFields[2], 100);
        const uint8_t now[3] = {a.red, a.green, a.blue};
        for (int c = 0; c < 3; ++c) {
            // Whole percents are coarser than colour levels: one percent of brightness is 2.55
            // levels, so the exact number can be lost on the way back.
            EXPECT_LE(std::abs(now[c] - colour[c]), 2) << int(colour[0]) << " component " << c;
            // The way back may be a little off, but the fields must show exactly the colour the
            // end point now has.
            EXPECT_EQ(rgbFields[c], now[c]);
        }
        // The fourth byte is 0 here: changing the mode writes the end point into its cell as an
        // edit does.
        EXPECT_EQ(PeEntry(grid, 7), (PeColour{a.red, a.green, a.blue, 0}));
        // Cancel: the caller's table is untouched.
        EXPECT_EQ(entries[4 * 7 + 3], 9);
    }
}

TEST_F(PaletteEditorDialogTest, TheModeIsKeptBetweenOpeningsAndWidensTheFields)
{
    std::vector<uint8_t> entries = PeTable(16);
    // Cell 5 is white, so its saturation is 0 when the second opening starts.
    SetPaletteForegroundIndex(5);
    int selectedSecond = -1;
    std::vector<int> typed;
    PaletteEditorEndpoint second{};
    turn_ = [&](HWND dialog) {
        // Chosen in a dialog that is then cancelled: Cancel drops the colours but not the mode.
        PeSelectMode(dialog, 1);
        PeCommand(dialog, IDCANCEL);
    };
    RunPaletteEditorDialog(entries.data(), 16);
    EXPECT_EQ(GetPaletteEditorMode(), kPaletteEditorModeHsb);
    turn_ = [&](HWND dialog) {
        selectedSecond = static_cast<int>(SendMessage(GetDlgItem(dialog, kPaletteEditorModeItem), CB_GETCURSEL, 0, 0));
        // A hue of 300 fits the hue field; 150 is too much saturation.
        PeType(dialog, kPaletteEditorFirstField, 300);
        PeType(dialog, kPaletteEditorFirstField + 2, 150);
        second = GetPaletteEditorEndpoint(0);
        PeCommand(dialog, IDCANCEL);
    };
    RunPaletteEditorDialog(entries.data(), 16);
    EXPECT_EQ(selectedSecond, 1);
    // 300 is more than the 255 a colour field takes, so the hue range was in force from the
    // opening, without the mode being chosen again.
    EXPECT_EQ(second.hue, 300);
    EXPECT_EQ(second.saturation, 0); // white: no saturation, and 150 refused
}

TEST_F(PaletteEditorDialogTest, RestoreBringsBackTheSavedColourAndFourthByte)
{
    std::vector<uint8_t> entries = PeTable(16);
    SetPaletteForegroundIndex(6);
    SetPaletteBackgroundIndex(9);
    std::vector<uint8_t> edited, restored;
    std::vector<int> fieldsRestored;
    COLORREF swatchRestored = 0;
    PaletteEditorEndpoint a{}, b{};
    turn_ = [&](HWND dialog) {
        // The opening passes the end points through hue, saturation and
        // brightness: they may stand a step off their cells' colours.
        a = GetPaletteEditorEndpoint(0);
        b = GetPaletteEditorEndpoint(1);
        PeType(dialog, kPaletteEditorFirstField, 250);     // A's red
        PeType(dialog, kPaletteEditorFirstField + 3, 1);   // B's green
        edited = PeGrid(16);
        // Restores A alone. B's typed green stays and reaches the caller's table with OK.
        PeCommand(dialog, kPaletteEditorRestoreA);
        ui_.PumpUntilIdle();
        restored = PeGrid(16);
        fieldsRestored = PeFields(dialog, 0);
        swatchRestored = At(SwatchMiddle(0));
        PeCommand(dialog, IDOK);
    };
    EXPECT_EQ(RunPaletteEditorDialog(entries.data(), 16), 1);
    // The typed red joins the green and blue the end point held, and the cell is written with
    // fourth byte 0. Restoring afterwards brings back the 9, so it copies the whole saved entry.
    EXPECT_EQ(PeEntry(edited, 6), (PeColour{250, a.green, a.blue, 0}));
    EXPECT_EQ(PeEntry(edited, 9), (PeColour{b.red, 1, b.blue, 0}));
    EXPECT_EQ(PeEntry(restored, 6), (PeColour{6, 12, 249, 9}));
    EXPECT_EQ(fieldsRestored, (std::vector<int>{6, 12, 249}));
    EXPECT_EQ(swatchRestored, RGB(6, 12, 249));
    EXPECT_EQ(PeEntry(entries, 6), (PeColour{6, 12, 249, 9}));
    EXPECT_EQ(PeEntry(entries, 9), (PeColour{b.red, 1, b.blue, 0}));
}

TEST_F(PaletteEditorDialogTest, CancelAfterEditsLeavesTheTableAndTheImageAlone)
{
    std::vector<uint8_t> entries = PeTable(16);
    ActiveIndexedImage(entries);
    SetPaletteForegroundIndex(2);
    SetPaletteBackgroundIndex(5);
    turn_ = [&](HWND dialog) {
        // Two kinds of edit, a typed field that writes cell 2 and a ramp that writes cells 3 and
        // 4, so that Cancel has both to drop.
        PeType(dialog, kPaletteEditorFirstField, 99);
        PeCommand(dialog, kPaletteEditorBlend);
        PeCommand(dialog, IDCANCEL);
    };
    EXPECT_EQ(RunPaletteEditorDialog(entries.data(), 16), 0);
    EXPECT_EQ(entries, PeTable(16));
    EXPECT_FALSE(CanUndo(image_));
    EXPECT_EQ(image_->changed, 0);
    EXPECT_EQ(image_->palette.entries[3][0], 3);
}

TEST_F(PaletteEditorDialogTest, OkAppliesThePaletteToTheImageAsOneUndoableChange)
{
    std::vector<uint8_t> entries = PeTable(16);
    ActiveIndexedImage(entries);
    SetPaletteForegroundIndex(2);
    SetPaletteBackgroundIndex(5);
    turn_ = [&](HWND dialog) {
        PeCommand(dialog, kPaletteEditorBlend);
        PeCommand(dialog, IDOK);
    };
    EXPECT_EQ(RunPaletteEditorDialog(entries.data(), 16), 1);
    EXPECT_EQ(image_->palette.entries[3][0], 63);
    EXPECT_EQ(image_->palette.entries[4][1], 127);
    EXPECT_EQ(image_->changed, 1);
    ASSERT_TRUE(CanUndo(image_));
    ShortRect area;
    // Returns 0 when the switch worked. One step back has to bring both ramp cells to their old
    // values, 3 and 2 * 4 = 8, which shows that the palette went in as a single change.
    ASSERT_EQ(SwitchUndoVersion(image_, &area, kUndoToOlder), 0);
    EXPECT_EQ(image_->palette.entries[3][0], 3);
    EXPECT_EQ(image_->palette.entries[4][1], 8);
}

// OK with nothing edited leaves the picture as it was: not changed, with
// nothing to undo and its palette's tag kept.
TEST_F(PaletteEditorDialogTest, OkWithoutAnEditLeavesThePictureUnchangedAndNothingToUndo)
{
    std::vector<uint8_t> entries = PeTable(16);
    ActiveIndexedImage(entries);
    image_->palette.tag = 3;
    turn_ = [&](HWND dialog) {
        ui_.PumpUntilIdle();
        PeCommand(dialog, IDOK);
    };
    // Returns 1 although nothing was edited: the result tells OK from Cancel, not whether the
    // table changed.
    EXPECT_EQ(RunPaletteEditorDialog(entries.data(), 16), 1);
    EXPECT_EQ(image_->changed, 0);
    EXPECT_FALSE(CanUndo(image_));
    EXPECT_EQ(image_->palette.tag, 3);
    EXPECT_EQ(image_->paletteChanged, 0);
}

// OK without an edit hands back every entry as it was, in either mode:
// colours whose hue, saturation and brightness round (8, 0, 247 comes back
// from them as 6, 0, 247) included.
TEST_F(PaletteEditorDialogTest, OkWithoutAnEditChangesNoEntry)
{
    for (int32_t mode : {kPaletteEditorModeRgb, kPaletteEditorModeHsb}) {
        SCOPED_TRACE(mode);
        std::vector<uint8_t> entries = PeTable(16);
        // These two become the end points, the entries that go through the conversion at the
        // opening. Their fourth byte is already 0, the value an edit writes, so a difference found
        // here would be one of colour.
        const uint8_t blue[4] = {8, 0, 247, 0}, red[4] = {247, 0, 8, 0};
        std::memcpy(&entries[0], blue, 4);
        std::memcpy(&entries[4 * 15], red, 4);
        const std::vector<uint8_t> before = entries;
        SetPaletteEditorMode(mode);
        SetPaletteForegroundIndex(0);
        SetPaletteBackgroundIndex(15);
        turn_ = [&](HWND dialog) {
            ui_.PumpUntilIdle();
            PeCommand(dialog, IDOK);
        };
        RunPaletteEditorDialog(entries.data(), 16);
        EXPECT_EQ(entries, before);
    }
}

// The palette bar's cells come from another table: outside this one they
// are taken to its nearest end.
TEST_F(PaletteEditorDialogTest, PaletteBarCellsOutsideTheTableAreKeptInsideIt)
{
    struct Case {
        int16_t foreground, background;
        int count;
        int a, b;
    };
    // 300 in a table of 256 goes to 255 and -5 to 0; in a table of 16 both 215 and 16 go to 15, so
    // the end points may share a cell. 3 and 4 are inside and stay.
    const Case cases[] = {{300, -5, 256, 255, 0}, {-5, 300, 16, 0, 15}, {215, 16, 16, 15, 15}, {3, 4, 16, 3, 4}};
    for (const Case& c : cases) {
        std::vector<uint8_t> entries = PeTable(c.count);
        SetPaletteForegroundIndex(c.foreground);
        SetPaletteBackgroundIndex(c.background);
        std::vector<int> indices;
        PaletteEditorEndpoint a{}, b{};
        turn_ = [&](HWND dialog) {
            indices = {PeValue(dialog, kPaletteEditorIndexA), PeValue(dialog, kPaletteEditorIndexB)};
            // The ramp and both restores index the table by the end points' cells, so they are run
            // as well as the fields being read.
            PeCommand(dialog, kPaletteEditorBlend);
            PeCommand(dialog, kPaletteEditorRestoreA);
            PeCommand(dialog, kPaletteEditorRestoreB);
            a = GetPaletteEditorEndpoint(0);
            b = GetPaletteEditorEndpoint(1);
            PeCommand(dialog, IDCANCEL);
        };
        EXPECT_EQ(RunPaletteEditorDialog(entries.data(), c.count), 0);
        EXPECT_EQ(indices, (std::vector<int>{c.a, c.b})) << c.foreground << "," << c.background;
        EXPECT_EQ(a.cell, c.a);
        EXPECT_EQ(b.cell, c.b);
        // Restored from the table at the kept cells.
        EXPECT_EQ(a.red, entries[4 * c.a]);
        // For the first case A is cell 255, whose green is the wrapped 254.
        EXPECT_EQ(a.green, entries[4 * c.a + 1]);
        EXPECT_EQ(b.blue, entries[4 * c.b + 2]);
    }
}

// Each field's arrows step it by one: the end point, its swatch and its
// cell follow, and the arrows stop at the field's range (255, in the hue
// mode 360 for the hue).
TEST_F(PaletteEditorDialogTest, TheSpinArrowsStepTheirFieldsAndTheEndPoints)
{
    struct Case {
        int mode;
        int which;
        int component;
        int typed;      // typed into the field first, -1 for none
        bool up;
        int expected;   // the field after one step
    };
    // Cell 3 is (3, 6, 252) and cell 7 (7, 14, 248): A's red goes 3 to 4, B's red 7 to 8, A's
    // green 6 to 5, B's blue 248 to 247. The rows with a typed value start at a limit or one step
    // below it, such as 359 to 360 and then 360 staying 360.
    const Case cases[] = {
        {0, 0, 0, -1, true, 4},   {0, 1, 0, -1, true, 8},    {0, 0, 1, -1, false, 5},
        {0, 1, 2, -1, false, 247}, {0, 0, 2, 255, true, 255}, {0, 1, 1, 0, false, 0},
        {1, 0, 0, 359, true, 360}, {1, 0, 0, 360, true, 360}, {1, 1, 2, 100, true, 100},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> entries = PeTable(16);
        SetPaletteEditorMode(c.mode);
        SetPaletteForegroundIndex(3); // (3, 6, 252)
        SetPaletteBackgroundIndex(7); // (7, 14, 248)
        const int field = kPaletteEditorFirstField + 2 * c.component + c.which;
        int shown = -1;
        PaletteEditorEndpoint end{};
        std::vector<uint8_t> grid;
        turn_ = [&](HWND dialog) {
            if (c.typed >= 0)
                PeType(dialog, field, c.typed);
            // The arrows' ids follow the six fields in the same order, so a field's arrows are its
            // id + 6: B's component 2 is the first id + 5 and its arrows the first id + 11.
            HWND spin = GetDlgItem(dialog, field + 6);
            ASSERT_NE(spin, nullptr);
            vl::test::ClickSpinArrow(spin, c.up);
            ui_.PumpUntilIdle();
            shown = PeValue(dialog, field);
            end = GetPaletteEditorEndpoint(c.which);
            grid = PeGrid(16);
            PeCommand(dialog, IDCANCEL);
        };
        RunPaletteEditorDialog(entries.data(), 16);
        SCOPED_TRACE(field);
        EXPECT_EQ(shown, c.expected);
        // In this mode the field is itself a byte of the cell, so the grid can be checked against
        // the same number. A hue or a percentage is not, so the other branch checks the end point
        // alone.
        if (c.mode == kPaletteEditorModeRgb) {
            const int got = c.component == 0 ? end.red : c.component == 1 ? end.green : end.blue;
            EXPECT_EQ(got, c.expected);
            EXPECT_EQ(PeEntry(grid, c.which == 0 ? 3 : 7)[c.component], c.expected);
        } else {
            const int got = c.component == 0 ? end.hue : c.component == 1 ? end.saturation : end.brightness;
            EXPECT_EQ(got, c.expected);
        }
    }
}

// The close box leaves as Cancel does, the palette window registration
// taken back.
TEST_F(PaletteEditorDialogTest, TheCloseBoxIsCancel)
{
    const int windowsBefore = CountPaletteWindows();
    std::vector<uint8_t> entries = PeTable(16);
    SetPaletteForegroundIndex(2);
    SetPaletteBackgroundIndex(5);
    turn_ = [&](HWND dialog) {
        // An edit comes first, so that leaving by the close box has something to discard.
        PeCommand(dialog, kPaletteEditorBlend);
        // The message the system sends for a click on the close box.
        SendMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        ui_.PumpUntilIdle();
    };
    EXPECT_EQ(RunPaletteEditorDialog(entries.data(), 16), 0);
    EXPECT_EQ(entries, PeTable(16));
    // Compared with the count before the opening, as other windows may be registered too.
    EXPECT_EQ(CountPaletteWindows(), windowsBefore);
    EXPECT_EQ(shown_, 1);
}

TEST_F(PaletteEditorDialogTest, TheInstalledEditorAnswersThroughTheSharedSlot)
{
    // A copy of the shared calls, put back at the end so that later tests find them as they were.
    PaletteEditorCalls before = GetPaletteEditorCalls();
    // Answers 7, which the palette editor does not return, so a call that reaches this function
    // can be recognised.
    int (*swatches)(uint8_t*, int, int) = [](uint8_t*, int, int) { return 7; };
    PaletteEditorCalls calls;
    calls.runSwatchPaletteEditor = swatches;
    SetPaletteEditorCalls(&calls);
    InstallPaletteEditorDialog();
    std::vector<uint8_t> entries = PeTable(16);
    EXPECT_EQ(EditPaletteDialog(entries.data(), 16), 0); // Cancel
    EXPECT_EQ(shown_, 1);
    // Installing the dialog must fill its own entry and leave the swatch editor's as it was; after
    // the removal that entry still answers.
    EXPECT_EQ(RunSwatchPaletteEditor(entries.data(), 16, 0), 7);
    RemovePaletteEditorDialog();
    EXPECT_EQ(EditPaletteDialog(entries.data(), 16), 0);
    // The call after the removal returns 0 just as the cancelled one did; the unchanged count
    // shows that no dialog opened.
    EXPECT_EQ(shown_, 1);
    EXPECT_EQ(RunSwatchPaletteEditor(entries.data(), 16, 0), 7);
    SetPaletteEditorCalls(&before);
}

class PaletteEditorDialog8BitTest : public PaletteEditorDialogTest {
protected:
    // Calls Start directly and not the base SetUp, which would open a 32-bit screen first.
    void SetUp() override { Start(8); }
};

// On a screen of 256 colours the dialog is a palette window while it is up,
// and the grid and swatches still show black and white exactly.
TEST_F(PaletteEditorDialog8BitTest, TheDialogIsAPaletteWindowWhileUp)
{
    std::vector<uint8_t> entries = PeTable(16);
    SetPaletteForegroundIndex(2);
    SetPaletteBackgroundIndex(5);
    const int windowsBefore = CountPaletteWindows();
    int windowsDuring = -1;
    // Each starts at a value other than the one expected, so a pixel that was not read fails the
    // test.
    COLORREF black = 1, white = 0, swatchB = 0;
    turn_ = [&](HWND dialog) {
        // Has to be read in the turn, as the registration is gone once the dialog has closed.
        windowsDuring = CountPaletteWindows();
        black = At(PeCellCentre(2));
        white = At(PeCellCentre(5));
        swatchB = At(SwatchMiddle(1));
        PeCommand(dialog, IDCANCEL);
    };
    EXPECT_EQ(RunPaletteEditorDialog(entries.data(), 16), 0);
    EXPECT_EQ(windowsDuring, windowsBefore + 1);
    EXPECT_EQ(CountPaletteWindows(), windowsBefore);
    EXPECT_EQ(black, RGB(0, 0, 0));
    EXPECT_EQ(white, RGB(255, 255, 255));
    EXPECT_EQ(swatchB, RGB(255, 255, 255));
}

} // namespace
