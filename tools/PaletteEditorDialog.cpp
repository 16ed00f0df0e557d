/*
 * Edits a colour table through two end points, A and B, each tied to one cell of a swatch grid.
 * RunPaletteEditorDialog copies the table, opens the dialog and waits; InitEditor binds the items,
 * and from then on the handlers work on one shared run record. A press on the grid moves an end
 * point to a cell, typing in a field recolours that cell, and blending fills the cells between the
 * two. OK copies the grid's entries over the saved table, which goes to the caller and the active
 * image once the dialog has closed.
 */
#include "tools/PaletteEditorDialog.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "model/ActiveImagePalette.h"
#include "model/HsbColor.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Memory.h"
#include "platform/win/User.h"
#include "services/CursorShape.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/Units.h"
#include "tools/ColorPaletteWindow.h"
#include "tools/PaletteEditorCalls.h"
#include "tools/SwatchPalette.h"

namespace {

// Red, green, blue and a fourth byte, which is set to 0 in cells that are recoloured or blended.
constexpr int kEntryBytes = 4;
// The grid's layout.
constexpr int16_t kGridRows = 8;
// Together with the 8 rows this makes 256 cells, the limit GetPaletteEditorCellRect checks
// against.
constexpr int16_t kGridColumns = 32;
// A table larger than this cannot be held by the grid's 16-bit count.
constexpr int kMaximumCount = 32767;

// The mode outlives the dialog.
int32_t g_mode = kPaletteEditorModeRgb;

// The state of one run, kept at file level because the handlers are plain functions that receive
// no context of their own. It is reset before the dialog is opened and again after it has closed.
// A ref other than kNoWindowRef marks an editor as open and keeps a second one from starting.
struct EditorRun {
    WindowRef ref = kNoWindowRef;
    HWND window = nullptr;
    int count = 0;
    // The entries as they were on opening (OK overwrites them with the
    // edited ones before they are handed back).
    uint8_t* saved = nullptr;
    // Owned by RunPaletteEditorDialog, which clears this pointer before it frees the grid.
    SwatchPalette* grid = nullptr;
    // Index 0 is A and 1 is B. In the hue mode the hue, saturation and brightness lead and the
    // colour bytes are derived from them; in the RGB mode the bytes themselves count.
    PaletteEditorEndpoint ends[2] = {};
    // Written by Close and read once the modal run has returned.
    int32_t accepted = 0;
    // Non-zero from a press on the grid item until the release or the close; a move changes an end
    // point only in between.
    int32_t pressed = 0;
    // The end point the current press edits: 0 A, 1 B.
    int pressing = 0;
    // The whole dialog (swatches) and the grid's area.
    ImageWindowRecord dialogDisplay{};
    ImageWindowRecord gridDisplay{};
    ShortRect swatch[2];
    ShortRect gridBounds;
    // Set once the opening has shown the mode's fields.
    bool modeShown = false;
};

EditorRun g_run;
const PaletteEditorEndpoint kNoEndpoint{};

// The numbers of A and B alternate: component 0 takes offsets 0 and 1, component 1 takes 2 and 3,
// component 2 takes 4 and 5.
int16_t FieldId(int which, int component)
{
    return static_cast<int16_t>(kPaletteEditorFirstField + 2 * component + which);
}

// ---- Conversions -----------------------------------------------------------------------

void RgbFromEndpointHsb(PaletteEditorEndpoint& e)
{
    RgbFromHsb(e.hue, e.saturation, e.brightness, &e.red, &e.green, &e.blue);
}

void HsbFromEndpointRgb(PaletteEditorEndpoint& e)
{
    HsbFromRgb(e.red, e.green, e.blue, &e.hue, &e.saturation, &e.brightness);
}

// The colour an end point stands for now: in the hue mode its red, green
// and blue follow its hue, saturation and brightness.
void SyncEndpointRgb(PaletteEditorEndpoint& e)
{
    if (g_mode == kPaletteEditorModeHsb)
        RgbFromEndpointHsb(e);
}

// The end point takes an entry's colour.
void TakeColour(PaletteEditorEndpoint& e, const uint8_t* entry)
{
    e.red = entry[0];
    e.green = entry[1];
    e.blue = entry[2];
    // Without this the next SyncEndpointRgb would rebuild the bytes from the previous hue,
    // saturation and brightness, and the colour just taken would be lost.
    if (g_mode == kPaletteEditorModeHsb)
        HsbFromEndpointRgb(e);
}

// ---- Drawing ---------------------------------------------------------------------------

// The swatch: the colour inside a one-pixel black frame, filling the item's
// rectangle shrunk by one on every side.
void DrawSwatch(int which)
{
    PaletteEditorEndpoint& e = g_run.ends[which];
    // In the hue mode a typed value has not reached the bytes yet, so they are brought up to date
    // before they are drawn.
    SyncEndpointRgb(e);
    const ShortRect& r = g_run.swatch[which];
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0 || g_run.dialogDisplay.window == nullptr)
        return;
    std::vector<uint8_t> block;
    try {
        block.resize(static_cast<size_t>(width) * height * 4);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* p = block.data() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, p += 4) {
            const bool edge = y == 0 || y == height - 1 || x == 0 || x == width - 1;
            p[0] = 0;
            p[1] = edge ? 0 : e.red;
            p[2] = edge ? 0 : e.green;
            p[3] = edge ? 0 : e.blue;
        }
    }
    DisplayRows rows;
    rows.width = static_cast<uint16_t>(width);
    rows.rows = static_cast<uint16_t>(height);
    // The rows follow one another without padding: a swatch 18 pixels wide has rows of 72 bytes.
    rows.rowBytes = width * 4;
    rows.depth = 32;
    // Only a pointer is handed over here, so the block has to outlive the session that draws from
    // it.
    rows.pixels = block.data();
    ImageDisplaySession session(&g_run.dialogDisplay, &rows, 0);
    if (session.Status() == 0)
        session.Draw(&rows, r.left, r.top);
}

// The end point's colour goes into its selected cell, fourth byte 0.
void WriteEndpointCell(int which)
{
    PaletteEditorEndpoint& e = g_run.ends[which];
    SyncEndpointRgb(e);
    if (g_run.grid == nullptr)
        return;
    // The target is the cell the grid has selected, its start for A and its end for B. InitEditor
    // and MoveEndpointTo set that selection along with the end point's own cell, and the two have
    // to stay in step.
    const int16_t cell = which == 0 ? g_run.grid->GetSelectionStart() : g_run.grid->GetSelectionEnd();
    const uint8_t entry[4] = {e.red, e.green, e.blue, 0};
    g_run.grid->SetEntry(entry, cell, 1);
}

void ShowFields(int which)
{
    const PaletteEditorEndpoint& e = g_run.ends[which];
    // The items are given the address of a 32-bit value, so the narrower members are widened into
    // this array first.
    int32_t values[3];
    if (g_mode == kPaletteEditorModeHsb) {
        values[0] = e.hue;
        values[1] = e.saturation;
        values[2] = e.brightness;
    } else {
        values[0] = e.red;
        values[1] = e.green;
        values[2] = e.blue;
    }
    for (int c = 0; c < 3; ++c)
        SetDialogItemValue(g_run.ref, FieldId(which, c), &values[c]);
}

void ShowIndex(int which)
{
    const int32_t cell = g_run.ends[which].cell;
    SetDialogItemValue(g_run.ref, which == 0 ? kPaletteEditorIndexA : kPaletteEditorIndexB, &cell);
}

void Paint()
{
    // The palette is realised before anything is drawn, so that on a screen of 256 colours the
    // swatches and the grid find their colours in place.
    RealizeViewPalette(&g_run.dialogDisplay);
    DrawSwatch(0);
    DrawSwatch(1);
    if (g_run.grid != nullptr)
        g_run.grid->DrawAll();
}

// ---- Mode ------------------------------------------------------------------------------

void ApplyMode()
{
    // The selection is read as a 16-bit number; when there is none, the present mode stays.
    const auto* selected = static_cast<const int16_t*>(GetDialogItemValue(g_run.ref, kPaletteEditorModeItem));
    if (selected != nullptr)
        g_mode = *selected == kPaletteEditorModeHsb ? kPaletteEditorModeHsb : kPaletteEditorModeRgb;
    const bool hsb = g_mode == kPaletteEditorModeHsb;
    // The three labels of a mode have consecutive string numbers, so the first one is enough to
    // find them.
    const int16_t firstLabel = hsb ? kPaletteEditorHsbLabels : kPaletteEditorRgbLabels;
    for (int i = 0; i < 3; ++i) {
        char text[kStaticTextLength + 1] = "";
        LoadResourceString(static_cast<UINT>(firstLabel + i), text, sizeof text);
        SetDialogItemValue(g_run.ref, static_cast<int16_t>(kPaletteEditorFirstLabel + i), text);
    }
    // On opening the end points hold their entries' own colours: they are
    // neither converted nor written back, so OK without an edit changes no
    // entry. A change of mode converts them.
    const bool opening = !g_run.modeShown;
    // Later calls no longer count as the opening. The reset of g_run brings the flag back to false
    // for the next run.
    g_run.modeShown = true;
    for (PaletteEditorEndpoint& e : g_run.ends) {
        if (opening)
            break;
        if (hsb)
            HsbFromEndpointRgb(e);
        else
            RgbFromEndpointHsb(e);
    }
    for (int which = 0; which < 2; ++which) {
        for (int c = 0; c < 3; ++c) {
            // A colour byte goes up to 255, a hue to 360, saturation and brightness to 100. The
            // limits are set before ShowFields puts the values in, since a hue of 300 lies above
            // the 255 the fields were bound with.
            const int32_t maximum = !hsb ? 255 : c == 0 ? 360 : 100;
            SetDialogItemMaximum(g_run.ref, FieldId(which, c), &maximum);
        }
    }
    for (int which = 0; which < 2; ++which) {
        ShowFields(which);
        DrawSwatch(which);
        // Whole-number hue, saturation and brightness cannot express every colour, so a conversion
        // can shift it slightly. Writing the cell again keeps the grid equal to the swatch.
        if (!opening)
            WriteEndpointCell(which);
    }
}

// ---- Fields ----------------------------------------------------------------------------

template <int Which, int Component>
void OnField(int16_t code)
{
    // The callback is told only what happened, not in which field. The template arguments supply
    // that, giving each of the six fields a function of its own.
    if (code != kEditChanged)
        return;
    const auto* typed = static_cast<const int32_t*>(GetDialogItemValue(g_run.ref, FieldId(Which, Component)));
    if (typed == nullptr)
        return;
    PaletteEditorEndpoint& e = g_run.ends[Which];
    const int32_t value = *typed;
    bool changed = false;
    if (g_mode == kPaletteEditorModeHsb) {
        int16_t* field = Component == 0 ? &e.hue : Component == 1 ? &e.saturation : &e.brightness;
        // Compared as 32-bit values, before the typed number is narrowed to the member's type.
        changed = *field != value;
        *field = static_cast<int16_t>(value);
    } else {
        uint8_t* field = Component == 0 ? &e.red : Component == 1 ? &e.green : &e.blue;
        changed = *field != value;
        *field = static_cast<uint8_t>(value);
    }
    // ShowFields puts in values the end point already holds, so a change notice for one of them
    // ends here and neither redraws the swatch nor writes the cell.
    if (!changed)
        return;
    DrawSwatch(Which);
    WriteEndpointCell(Which);
}

// ---- Grid mouse ------------------------------------------------------------------------

// The cell under a point of the grid, -1 off the grid or past the count.
int16_t CellAt(ShortPoint point)
{
    if (g_run.grid == nullptr || g_run.grid->ContainsPoint(point) == 0)
        return -1;
    return g_run.grid->CellFromPoint(point);
}

// The pressing end point moves to the cell and takes its colour.
void MoveEndpointTo(int16_t cell)
{
    // The cell must be 0 or more and the grid present; callers make sure of both through CellAt,
    // which answers -1 without a grid. The number fields and the index are not touched here, so
    // during a drag they wait for OnGridRelease.
    const int which = g_run.pressing;
    if (which == 0)
        g_run.grid->SetSelectionStart(cell);
    else
        g_run.grid->SetSelectionEnd(cell);
    PaletteEditorEndpoint& e = g_run.ends[which];
    e.cell = cell;
    uint8_t entry[4] = {};
    g_run.grid->GetEntry(entry, cell);
    TakeColour(e, entry);
    DrawSwatch(which);
}

void OnGridPress(uint32_t keyFlags, ShortPoint point)
{
    g_run.pressed = 1;
    const int16_t cell = CellAt(point);
    if (cell < 0) {
        SetCursorShape(0);
        return;
    }
    SetCursorShape(kPaletteEditorCellCursor);
    // The right button edits B, any other press A. The choice holds for the moves and the release
    // that follow, whose own key flags are ignored.
    g_run.pressing = (keyFlags & MK_RBUTTON) != 0 ? 1 : 0;
    MoveEndpointTo(cell);
}

void OnGridMove(uint32_t, ShortPoint point)
{
    const int16_t cell = CellAt(point);
    SetCursorShape(cell >= 0 ? kPaletteEditorCellCursor : 0);
    // Staying within the same cell does nothing, which spares a redraw for each small movement of
    // the mouse.
    if (g_run.pressed == 0 || cell < 0 || cell == g_run.ends[g_run.pressing].cell)
        return;
    MoveEndpointTo(cell);
}

void OnGridRelease(uint32_t, ShortPoint point)
{
    if (g_run.pressed == 0)
        return;
    // Cleared before the cell is looked up, so the drag ends even when the button comes up outside
    // the grid.
    g_run.pressed = 0;
    const int16_t cell = CellAt(point);
    if (cell < 0)
        return;
    MoveEndpointTo(cell);
    ShowFields(g_run.pressing);
    ShowIndex(g_run.pressing);
}

// Over the rest of the dialog the pointer is the arrow.
void OnDialogMouseMove(uint32_t, ShortPoint point)
{
    if (!g_run.gridBounds.ContainsPoint(point))
        SetCursorShape(0);
}

// ---- Buttons ---------------------------------------------------------------------------

template <int Which>
void OnRestore()
{
    // Puts back a single cell, the one this end point stands on. Other cells changed by a blend
    // keep their blended colours.
    PaletteEditorEndpoint& e = g_run.ends[Which];
    if (g_run.grid == nullptr || e.cell < 0 || e.cell >= g_run.count)
        return;
    // Cell 5 starts at byte 20 of the saved table. The whole entry is restored, its fourth byte
    // included.
    const uint8_t* entry = g_run.saved + static_cast<size_t>(e.cell) * kEntryBytes;
    g_run.grid->SetEntry(entry, e.cell, 1);
    // The end point takes the colour before the fields show it, because ShowFields and DrawSwatch
    // both read from the end point.
    TakeColour(e, entry);
    ShowFields(Which);
    DrawSwatch(Which);
}

void OnBlend()
{
    if (g_run.grid == nullptr)
        return;
    PaletteEditorEndpoint& a = g_run.ends[0];
    PaletteEditorEndpoint& b = g_run.ends[1];
    // The blend works on red, green and blue, so in the hue mode both ends are converted first.
    SyncEndpointRgb(a);
    SyncEndpointRgb(b);
    std::vector<uint8_t> entries;
    try {
        entries.resize(static_cast<size_t>(g_run.count) * kEntryBytes);
    } catch (const std::bad_alloc&) {
        return;
    }
    // The blend runs on a copy of all the entries, which then goes back in one call and is drawn
    // once, instead of cell by cell.
    g_run.grid->GetEntries(entries.data(), static_cast<int16_t>(g_run.count));
    const uint8_t colourA[3] = {a.red, a.green, a.blue};
    const uint8_t colourB[3] = {b.red, b.green, b.blue};
    BlendPaletteRange(entries.data(), g_run.count, a.cell, colourA, b.cell, colourB);
    g_run.grid->SetEntries(entries.data(), static_cast<int16_t>(g_run.count));
    g_run.grid->DrawAll();
}

void Close(int32_t accepted)
{
    // The edited entries have to be fetched before the record is closed, since
    // RunPaletteEditorDialog takes its result from the saved table. After this the opening colours
    // are gone, so OnRestore must not run again.
    if (accepted != 0 && g_run.grid != nullptr)
        g_run.grid->GetEntries(g_run.saved, static_cast<int16_t>(g_run.count));
    g_run.accepted = accepted;
    g_run.pressed = 0;
    // Undoes the registration made in InitEditor, while the dialog still has its window.
    UnregisterPaletteWindow(g_run.window);
    const WindowRef ref = g_run.ref;
    CloseDialogRecord(ref);
}

void OnOk() { Close(1); }
void OnCancel() { Close(0); }

// ---- Start -----------------------------------------------------------------------------

int16_t ClampedCell(int16_t cell) { return static_cast<int16_t>(std::clamp<int>(cell, 0, g_run.count - 1)); }

// Finds its record through g_run.ref, which therefore has to be stored before this runs. The order
// inside matters too: the end points come before the items that show them, the grid after the
// display record it copies, and ApplyMode last, because it fills labels, fields and swatches that
// are set up above it.
void InitEditor()
{
    const WindowRef ref = g_run.ref;
    DialogRecord* record = GetDialogRecord(ref);
    if (record == nullptr)
        return;
    g_run.accepted = 0;
    g_run.window = record->window;
    record->paintHook = Paint;
    record->mouseMoveHook = OnDialogMouseMove;

    // The dialog is a palette window, so that the swatches and the grid show
    // their colours on a screen of 256 colours.
    RECT client{};
    GetClientRect(record->window, &client);
    g_run.dialogDisplay.window = record->window;
    g_run.dialogDisplay.clientRect = ShortRect(0, 0, static_cast<int16_t>(client.right - client.left),
                                               static_cast<int16_t>(client.bottom - client.top));
    g_run.dialogDisplay.viewMask = kViewAllColorChannels;
    PrepareWindowPalette(&g_run.dialogDisplay);
    RealizeViewPalette(&g_run.dialogDisplay);
    RegisterPaletteWindow(record->window);

    // The palette bar's cells may lie past this table: they are kept inside it.
    const int16_t cells[2] = {ClampedCell(GetPaletteForegroundIndex()), ClampedCell(GetPaletteBackgroundIndex())};
    for (int which = 0; which < 2; ++which) {
        PaletteEditorEndpoint& e = g_run.ends[which];
        e.cell = cells[which];
        // With 16 entries and a bar index of 200 the cell becomes 15, whose entry starts at byte
        // 60.
        const uint8_t* entry = g_run.saved + static_cast<size_t>(e.cell) * kEntryBytes;
        e.red = entry[0];
        e.green = entry[1];
        e.blue = entry[2];
        // Both forms are filled whatever the mode, so that ApplyMode can show either one on
        // opening without converting.
        HsbFromEndpointRgb(e);
    }

    BindComboBoxStringRange(ref, kPaletteEditorModeItem, 0, kPaletteEditorRgbString, kPaletteEditorHsbString,
                            static_cast<int16_t>(g_mode), ApplyMode, 0);
    for (int i = 0; i < 3; ++i)
        BindStaticText(ref, static_cast<int16_t>(kPaletteEditorFirstLabel + i), "", 0, 0);
    BindStaticInteger(ref, kPaletteEditorIndexA, g_run.ends[0].cell, 1, 0, kUnitNone, kUnitNone, nullptr);
    BindStaticInteger(ref, kPaletteEditorIndexB, g_run.ends[1].cell, 1, 0, kUnitNone, kUnitNone, nullptr);
    BindUserItem(ref, kPaletteEditorSwatchA, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    BindUserItem(ref, kPaletteEditorSwatchB, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    static constexpr EditItemProc kFields[2][3] = {{OnField<0, 0>, OnField<0, 1>, OnField<0, 2>},
                                                   {OnField<1, 0>, OnField<1, 1>, OnField<1, 2>}};
    for (int which = 0; which < 2; ++which) {
        const PaletteEditorEndpoint& e = g_run.ends[which];
        // The fields are bound as red, green and blue with a maximum of 255 even when the hue mode
        // was kept from an earlier run; ApplyMode then sets the values and limits that belong to
        // the mode.
        const int32_t values[3] = {e.red, e.green, e.blue};
        for (int c = 0; c < 3; ++c) {
            const int16_t id = FieldId(which, c);
            // The six fields occupy six consecutive numbers, so adding 6 gives each one a distinct
            // number directly after that block.
            BindEditInteger(ref, id, 0, 255, values[c], 1, 0, kUnitNone, kUnitNone, kFields[which][c],
                            static_cast<int16_t>(id + 6));
        }
    }
    BindPushButton(ref, kPaletteEditorRestoreA, OnRestore<0>);
    BindPushButton(ref, kPaletteEditorRestoreB, OnRestore<1>);
    BindUserItem(ref, kPaletteEditorGrid, nullptr, nullptr, OnGridRelease, OnGridPress, nullptr, OnGridMove);
    BindPushButton(ref, kPaletteEditorBlend, OnBlend);
    BindPushButton(ref, kPaletteEditorSpare, nullptr);
    BindPushButton(ref, IDOK, OnOk);
    BindPushButton(ref, IDCANCEL, OnCancel);

    for (int which = 0; which < 2; ++which) {
        const int16_t id = which == 0 ? kPaletteEditorSwatchA : kPaletteEditorSwatchB;
        ShortRect r;
        GetDialogItemRect(ref, id, &r);
        // One pixel is left free on every side: an item 20 pixels wide gets a swatch 18 wide, and
        // the swatch draws its black frame inside that.
        g_run.swatch[which] = ShortRect(static_cast<int16_t>(r.left + 1), static_cast<int16_t>(r.top + 1),
                                        static_cast<int16_t>(r.right - 1), static_cast<int16_t>(r.bottom - 1));
        ShowDialogItem(ref, id, 0);
    }

    // The grid lies in its item's area; the item then takes the grid's
    // bounds, so that presses beside the cells are not the grid's.
    ShortRect area;
    GetDialogItemRect(ref, kPaletteEditorGrid, &area);
    // Copied once the dialog's own record is complete, so the grid draws in the same window; only
    // the area differs.
    g_run.gridDisplay = g_run.dialogDisplay;
    g_run.gridDisplay.clientRect = area;
    g_run.grid->AttachEntries(&g_run.gridDisplay, kGridRows, kGridColumns, 0, static_cast<int16_t>(g_run.count),
                              g_run.saved);
    // Read after AttachEntries has given the grid its area and layout. OnDialogMouseMove and
    // GetPaletteEditorCellRect rely on these bounds as well.
    g_run.grid->GetGridRect(&g_run.gridBounds);
    MoveDialogItem(ref, kPaletteEditorGrid, g_run.gridBounds);
    ShowDialogItem(ref, kPaletteEditorGrid, 0);
    // WriteEndpointCell looks up its target in this selection, so it has to name the end points'
    // cells before the first edit.
    g_run.grid->SetSelectionStart(g_run.ends[0].cell);
    g_run.grid->SetSelectionEnd(g_run.ends[1].cell);
    EnableDialogItem(ref, kPaletteEditorSpare, 0);

    ApplyMode();
}

} // namespace

// Fills the cells strictly between the two with an even run of colours; the end cells themselves
// are not written. Nothing happens when a pointer is null or a cell lies outside the table, and
// neighbouring or equal cells have nothing between them.
void BlendPaletteRange(uint8_t* entries, int count, int16_t cellA, const uint8_t colourA[3], int16_t cellB,
                       const uint8_t colourB[3])
{
    if (entries == nullptr || colourA == nullptr || colourB == nullptr || cellA < 0 || cellB < 0 ||
        cellA >= count || cellB >= count)
        return;
    // The run goes upwards whichever end is lower: with A at cell 9 and B at 4 it starts at 4 with
    // B's colour.
    const bool bFirst = cellB < cellA;
    const int low = bFirst ? cellB : cellA, high = bFirst ? cellA : cellB;
    const uint8_t* lowColour = bFirst ? colourB : colourA;
    const uint8_t* highColour = bFirst ? colourA : colourB;
    // Counts both ends, so it is at least 1 and the division below never meets zero.
    const int n = high - low + 1;
    double step[3];
    for (int c = 0; c < 3; ++c)
        step[c] = (static_cast<double>(highColour[c]) - lowColour[c]) / n;
    for (int cell = low + 1, k = 1; cell < high; ++cell, ++k) {
        uint8_t* entry = entries + static_cast<size_t>(cell) * kEntryBytes;
        // With red 0 at cell 10 and red 100 at cell 14, n is 5 and the step 20, so cells 11, 12
        // and 13 get 20, 40 and 60. Fractions are cut off: 7.5 becomes 7.
        for (int c = 0; c < 3; ++c)
            entry[c] = static_cast<uint8_t>(static_cast<int>(lowColour[c] + k * step[c]));
        entry[3] = 0;
    }
}

// Answers what SetActiveImagePalette returns after OK, and 0 in all other cases. The caller's
// table must hold count entries of four bytes, and a cancelled run leaves it as it was.
int RunPaletteEditorDialog(uint8_t* entries, int count)
{
    // One editor at a time: the dialog is modal.
    if (entries == nullptr || count <= 0 || count > kMaximumCount || g_run.ref != kNoWindowRef)
        return 0;
    const size_t bytes = static_cast<size_t>(count) * kEntryBytes;
    HGLOBAL savedBlock = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (savedBlock == nullptr)
        return 0;
    // Locking keeps the movable block at one address, so the pointer stays good for the handlers
    // until GlobalUnlock.
    auto* saved = static_cast<uint8_t*>(GlobalLock(savedBlock));
    if (saved == nullptr) {
        GlobalFree(savedBlock);
        return 0;
    }
    std::memcpy(saved, entries, bytes);
    auto grid = std::make_unique<SwatchPalette>(static_cast<int32_t>(bytes));
    int answer = 0;
    if (grid->IsValid() != 0) {
        // Starts from a clean record, so that no end point, press or shown mode is carried over
        // from an earlier run.
        g_run = EditorRun{};
        g_run.count = count;
        g_run.saved = saved;
        g_run.grid = grid.get();
        const WindowRef ref = OpenDialogRecord(0, kPaletteEditorDialog, InitEditor);
        if (ref != kNoWindowRef) {
            // Stored before the modal run, because InitEditor and the handlers reach the dialog
            // through it.
            g_run.ref = ref;
            if (RunModalDialog(ref, kPaletteEditorDialog) == 0 && GetDialogRecord(ref) != nullptr) {
                // The kit could not make the dialog: nothing was shown.
                CloseDialogRecord(ref);
                g_run.accepted = 0;
            }
            if (g_run.accepted != 0) {
                // By now Close has put the edited entries into the saved table. The caller gets
                // them first, and the image is then given the caller's copy.
                std::memcpy(entries, saved, bytes);
                answer = SetActiveImagePalette(entries);
            }
        }
        // Allows the next run to start and drops the pointers to the grid and the saved table
        // before both are freed below.
        g_run = EditorRun{};
    }
    grid.reset();
    GlobalUnlock(savedBlock);
    GlobalFree(savedBlock);
    return answer;
}

void InstallPaletteEditorDialog()
{
    PaletteEditorCalls calls = GetPaletteEditorCalls();
    calls.editPaletteDialog = RunPaletteEditorDialog;
    SetPaletteEditorCalls(&calls);
}

void RemovePaletteEditorDialog()
{
    // Only this editor's slot is emptied, after which EditPaletteDialog answers 0 again.
    PaletteEditorCalls calls = GetPaletteEditorCalls();
    calls.editPaletteDialog = nullptr;
    SetPaletteEditorCalls(&calls);
}

int32_t GetPaletteEditorMode() { return g_mode; }
void SetPaletteEditorMode(int32_t mode)
{
    // Any value other than the hue mode counts as RGB. InitEditor passes the stored mode to the
    // combo box, so a mode set beforehand is the one the dialog opens with.
    g_mode = mode == kPaletteEditorModeHsb ? kPaletteEditorModeHsb : kPaletteEditorModeRgb;
}

const PaletteEditorEndpoint& GetPaletteEditorEndpoint(int which)
{
    // Without an open dialog, or for another index, the answer is a constant default end point.
    // Otherwise it refers to the live run and changes with each edit.
    if (which < 0 || which > 1 || g_run.ref == kNoWindowRef)
        return kNoEndpoint;
    return g_run.ends[which];
}

int32_t GetPaletteEditorPressed() { return g_run.pressed; }

bool CopyPaletteEditorGridEntries(uint8_t* out, int count)
{
    if (g_run.ref == kNoWindowRef || g_run.grid == nullptr || out == nullptr || count <= 0 || count > kMaximumCount)
        return false;
    // The buffer needs room for count entries of four bytes; true means that at least one entry
    // was copied.
    return g_run.grid->GetEntries(out, static_cast<int16_t>(count)) > 0;
}

bool GetPaletteEditorCellRect(int16_t cell, int16_t* left, int16_t* top, int16_t* right, int16_t* bottom)
{
    // A table may have more entries than the 256 cells of the layout, so both limits are checked.
    // On false the four results are left unwritten.
    if (g_run.grid == nullptr || cell < 0 || cell >= g_run.count || cell >= kGridRows * kGridColumns)
        return false;
    // Cells run row by row. With a size of 10, cell 37 is column 5 of row 1, so it starts 50 to
    // the right of the grid's left edge and 10 below its top.
    const int size = g_run.grid->GetCellSize();
    if (size <= 0)
        return false;
    *left = static_cast<int16_t>(g_run.gridBounds.left + (cell % kGridColumns) * size);
    *top = static_cast<int16_t>(g_run.gridBounds.top + (cell / kGridColumns) * size);
    *right = static_cast<int16_t>(*left + size);
    *bottom = static_cast<int16_t>(*top + size);
    return true;
}
