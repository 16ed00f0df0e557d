/*
 * Runs a palette dialog on a private copy of the caller's entries. RunSwatchPaletteDialog checks
 * the arguments, makes the SwatchRun and points g_swatch at it, since the hooks and item callbacks
 * carry no context of their own and find the run there. Picking a cell loads its colour into the
 * run; a finished slider or field change alters that colour in the model in force, redraws preview
 * and bars and writes the cell. The working copy keeps the opening colours for Restore until OK
 * overwrites it with the grid's entries.
 */
#include "tools/SwatchPaletteEditor.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/display/ScreenPalettes.h"
#include "model/ActiveImagePalette.h"
#include "model/HsbColor.h"
#include "operations/panels/GradientBars.h"
#include "platform/win/Dialogs.h"
#include "platform/win/UserConstants.h"
#include "services/CursorShape.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/SliderItems.h"
#include "services/Units.h"
#include "tools/ColorPaletteWindow.h"
#include "tools/PaletteDialogParts.h"
#include "tools/SwatchPalette.h"

namespace {

constexpr int16_t kTrackbarStyle = 2;
constexpr uint16_t kRgbLabels = 1082;
constexpr uint16_t kHsbLabels = 1085;

// Kept from one opening to the next.
int g_swatchModel = kPaletteModelRgb;

// Everything one opening needs. RunSwatchPaletteDialog owns it, and it lives until that call
// returns.
struct SwatchRun {
    WindowRef ref = kNoWindowRef;
    int16_t count = 0;
    // The entries as they were at the opening; on OK the edited ones.
    std::vector<uint8_t> working;
    std::unique_ptr<SwatchPalette> grid;
    int16_t initialCell = 0;
    int32_t accepted = 0;
    // The colour being edited. Red, green and blue are what the cell holds;
    // hue, saturation and brightness are derived from them, and turn into
    // them only when the user changes one.
    uint8_t rgb[3] = {0, 0, 0};
    // Hue runs to 360, so unlike red, green and blue these do not fit in a byte.
    int16_t hsb[3] = {0, 0, 0};
    // Nonzero from a press on the grid item until its release, also when the press missed the
    // cells.
    int32_t dragging = 0;
    ImageWindowRecord whole;
    ImageWindowRecord gridDisplay;
    ShortRect preview;
    ShortRect bars[3];
    // Where the cells really lie, as the grid reports it after AttachEntries; OnBackgroundMove
    // tests against it.
    ShortRect gridRect;
};

// Not an owner. Null means no dialog is up, which is also the test that refuses a second opening.
SwatchRun* g_swatch = nullptr;

bool Hsb() { return g_swatchModel == kPaletteModelHsb; }

int16_t Component(int i) { return Hsb() ? g_swatch->hsb[i] : g_swatch->rgb[i]; }

int16_t Maximum(int i) { return Hsb() ? (i == 0 ? 360 : 100) : 255; }

void HsbFromCurrentRgb()
{
    SwatchRun& run = *g_swatch;
    HsbFromRgb(run.rgb[0], run.rgb[1], run.rgb[2], &run.hsb[0], &run.hsb[1], &run.hsb[2]);
}

void TakeCellColor(int16_t cell)
{
    SwatchRun& run = *g_swatch;
    uint8_t entry[4] = {0, 0, 0, 0};
    // Only three of the four bytes go into the run. The fourth stays with the cell, and
    // ApplyToCell reads it back when it writes.
    run.grid->GetEntry(entry, cell);
    std::memcpy(run.rgb, entry, 3);
    HsbFromCurrentRgb();
}

// ---- Drawing --------------------------------------------------------------------------

void DrawPreview()
{
    const SwatchRun& run = *g_swatch;
    DrawPalettePreview(run.ref, run.preview, run.rgb[0], run.rgb[1], run.rgb[2]);
}

// Each bar sweeps its own component over the full range with the other two held at their current
// values. Changing one component therefore alters the other two bars as well, and all three are
// redrawn. With RGB 200, 100, 50 the first bar runs from (0, 100, 50) to (255, 100, 50).
void DrawBars()
{
    const SwatchRun& run = *g_swatch;
    if (Hsb()) {
        const int16_t h = run.hsb[0], s = run.hsb[1], b = run.hsb[2];
        DrawHsbGradientBar(run.ref, run.bars[0], 0, 360, s, s, b, b);
        DrawHsbGradientBar(run.ref, run.bars[1], h, h, 0, 100, b, b);
        DrawHsbGradientBar(run.ref, run.bars[2], h, h, s, s, 0, 100);
    } else {
        const int r = run.rgb[0], g = run.rgb[1], b = run.rgb[2];
        DrawRgbGradientBar(run.ref, run.bars[0], 0, 255, g, g, b, b);
        DrawRgbGradientBar(run.ref, run.bars[1], r, r, 0, 255, b, b);
        DrawRgbGradientBar(run.ref, run.bars[2], r, r, g, g, 0, 255);
    }
}

void Paint()
{
    RealizeViewPalette(&g_swatch->whole);
    DrawPreview();
    DrawBars();
    g_swatch->grid->DrawAll();
}

// The selected cell takes the colour being edited.
void ApplyToCell()
{
    SwatchRun& run = *g_swatch;
    const uint8_t entry[4] = {run.rgb[0], run.rgb[1], run.rgb[2], 0};
    uint8_t old[4] = {0, 0, 0, 0};
    const int16_t cell = run.grid->GetSelectionStart();
    // The fourth byte is carried along as the cell had it.
    if (run.grid->GetEntry(old, cell) != 0) {
        uint8_t kept[4] = {entry[0], entry[1], entry[2], old[3]};
        run.grid->SetEntry(kept, cell, 1);
    }
}

void ShowFields()
{
    SwatchRun& run = *g_swatch;
    for (int i = 0; i < 3; ++i) {
        const int32_t value = Component(i);
        SetDialogItemValue(run.ref, static_cast<int16_t>(kSwatchEditorFirstEdit + i), &value);
        SetSliderValue(run.ref, static_cast<int16_t>(kSwatchEditorFirstSlider + i), kSliderLowThumb,
                       static_cast<int16_t>(value));
    }
}

// ---- Editing --------------------------------------------------------------------------

// One component takes a new value; in hue/saturation/brightness the cell's
// red, green and blue follow from the three.
void SetComponent(int i, int16_t value)
{
    SwatchRun& run = *g_swatch;
    if (Hsb()) {
        // The three HSB values are kept as set and not derived back from the RGB result. With
        // saturation 0 the colour is a grey without a hue, yet hsb[0] keeps its value, and raising
        // saturation again returns to that hue.
        run.hsb[i] = value;
        RgbFromHsb(run.hsb[0], run.hsb[1], run.hsb[2], &run.rgb[0], &run.rgb[1], &run.rgb[2]);
    } else {
        run.rgb[i] = static_cast<uint8_t>(value);
        HsbFromCurrentRgb();
    }
}

// Runs while the thumb moves: field and preview follow, but bars and cell wait for OnSliderSet.
template <int I>
void OnSliderMoving()
{
    SwatchRun& run = *g_swatch;
    const int16_t value = GetSliderValue(run.ref, static_cast<int16_t>(kSwatchEditorFirstSlider + I), kSliderLowThumb);
    // An unchanged position must not go through SetComponent: in HSB the conversion could replace
    // the cell's exact RGB by a rounded one.
    if (value != Component(I))
        SetComponent(I, value);
    const int32_t shown = value;
    SetDialogItemValue(run.ref, static_cast<int16_t>(kSwatchEditorFirstEdit + I), &shown);
    DrawPreview();
}

template <int I>
void OnSliderSet()
{
    OnSliderMoving<I>();
    DrawBars();
    ApplyToCell();
}

template <int I>
void OnEdit(int16_t code)
{
    if (code != kEditChanged)
        return;
    SwatchRun& run = *g_swatch;
    const int16_t id = static_cast<int16_t>(kSwatchEditorFirstEdit + I);
    const auto* typed = static_cast<const int32_t*>(GetDialogItemValue(run.ref, id));
    // An absent or out of range number is ignored and the last colour stands: a hue of 360 is
    // taken, 361 is not.
    if (typed == nullptr || *typed < 0 || *typed > Maximum(I))
        return;
    const int32_t current = Component(I);
    // A field that shows what the run already holds ends here, so values written from code, as in
    // ShowFields, change neither colour nor cell even if they come back as an edit.
    const bool same = Hsb() ? *typed == current : (*typed & 0xFF) == (current & 0xFF);
    if (same)
        return;
    SetComponent(I, static_cast<int16_t>(*typed));
    SetSliderValue(run.ref, static_cast<int16_t>(kSwatchEditorFirstSlider + I), kSliderLowThumb,
                   static_cast<int16_t>(*typed));
    DrawPreview();
    DrawBars();
    ApplyToCell();
}

// The model chosen in the combo box. Red, green and blue stay as they are:
// a switch shows the same colour in the other terms and writes no cell.
void OnModel()
{
    SwatchRun& run = *g_swatch;
    const auto* index = static_cast<const int16_t*>(GetDialogItemValue(run.ref, kSwatchEditorModel));
    g_swatchModel = index != nullptr && *index == 1 ? kPaletteModelHsb : kPaletteModelRgb;
    const uint16_t labels = Hsb() ? kHsbLabels : kRgbLabels;
    for (int i = 0; i < 3; ++i) {
        char text[32] = "";
        LoadResourceString(labels + i, text, sizeof text);
        SetDialogItemText(run.ref, static_cast<int16_t>(kSwatchEditorFirstLabel + i), text);
    }
    // Derived afresh before the loop, because Component supplies each slider's starting position.
    // A hue kept for a grey is replaced here by whatever the conversion gives.
    HsbFromCurrentRgb();
    static const int16_t hsbPages[3] = {15, 5, 5};
    static const int16_t hsbTicks[3] = {30, 10, 10};
    for (int i = 0; i < 3; ++i) {
        const int16_t slider = static_cast<int16_t>(kSwatchEditorFirstSlider + i);
        const int32_t maximum = Maximum(i);
        // The new maximum has to be in place before ShowFields: a hue of 300 lies beyond the 255
        // left from RGB.
        SetSliderRange(run.ref, slider, 0, static_cast<int16_t>(maximum), Component(i));
        SetDialogItemMaximum(run.ref, static_cast<int16_t>(kSwatchEditorFirstEdit + i), &maximum);
        SetSliderSteps(run.ref, slider, 1, Hsb() ? hsbPages[i] : 8);
        SetSliderTicks(run.ref, slider, Hsb() ? hsbTicks[i] : 16);
    }
    ShowFields();
    DrawPreview();
    DrawBars();
}

// ---- The grid -------------------------------------------------------------------------

int16_t CellAt(ShortPoint point)
{
    const SwatchPalette& grid = *g_swatch->grid;
    if (grid.ContainsPoint(point) == 0)
        return -1;
    return grid.CellFromPoint(point);
}

// Selecting a cell moves colour from grid to run and writes nothing. Fields, bars and cell number
// wait for the release in OnGridUp, so a drag redraws just the preview for each cell.
void PickCell(int16_t cell)
{
    g_swatch->grid->SelectCell(cell);
    TakeCellColor(cell);
    DrawPreview();
}

void OnGridDown(uint32_t, ShortPoint point)
{
    g_swatch->dragging = 1;
    const int16_t cell = CellAt(point);
    SetCursorShape(cell >= 0 ? kPaletteCellCursor : kCursorArrow);
    if (cell >= 0)
        PickCell(cell);
}

void OnGridMove(uint32_t, ShortPoint point)
{
    const int16_t cell = CellAt(point);
    SetCursorShape(cell >= 0 ? kPaletteCellCursor : kCursorArrow);
    if (g_swatch->dragging != 0 && cell >= 0 && cell != g_swatch->grid->GetSelectionStart())
        PickCell(cell);
}

void OnGridUp(uint32_t, ShortPoint point)
{
    SwatchRun& run = *g_swatch;
    if (run.dragging == 0)
        return;
    run.dragging = 0;
    const int16_t cell = CellAt(point);
    if (cell < 0)
        return;
    PickCell(cell);
    ShowFields();
    DrawBars();
    const int32_t number = cell;
    SetDialogItemValue(run.ref, kSwatchEditorCellNumber, &number);
}

void OnBackgroundMove(uint32_t, ShortPoint point)
{
    if (g_swatch->gridRect.ContainsPoint(point) == 0)
        SetCursorShape(kCursorArrow);
}

// ---- Buttons --------------------------------------------------------------------------

void OnRestore()
{
    SwatchRun& run = *g_swatch;
    const int16_t cell = run.grid->GetSelectionStart();
    if (cell < 0 || cell >= run.count)
        return;
    // Cell n starts at byte 4n of working, so cell 3 takes bytes 12 to 15, the fourth byte
    // included. Other edited cells stay edited.
    run.grid->SetEntry(run.working.data() + static_cast<size_t>(cell) * 4, cell, 1);
    TakeCellColor(cell);
    ShowFields();
    DrawPreview();
    DrawBars();
}

void Close(int32_t accepted)
{
    SwatchRun& run = *g_swatch;
    // The grid is read before the display and the dialog are taken down. On Cancel working keeps
    // the opening entries.
    if (accepted != 0)
        run.grid->GetEntries(run.working.data(), run.count);
    run.accepted = accepted;
    EndPaletteDialogDisplay(&run.whole);
    CloseDialogRecord(run.ref);
}

void OnOk() { Close(1); }
void OnCancel() { Close(0); }
void NoAction() {}

// ---- Start ----------------------------------------------------------------------------

void InitSwatches()
{
    SwatchRun& run = *g_swatch;
    const WindowRef ref = run.ref;
    DialogRecord* record = GetDialogRecord(ref);
    if (record == nullptr)
        return;
    run.accepted = 0;
    BeginPaletteDialogDisplay(ref, &run.whole);
    const uint8_t* entry = run.working.data() + static_cast<size_t>(run.initialCell) * 4;
    std::memcpy(run.rgb, entry, 3);
    HsbFromCurrentRgb();
    record->paintHook = Paint;
    record->mouseMoveHook = OnBackgroundMove;
    BindPushButton(ref, IDOK, OnOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    BindPushButton(ref, kSwatchEditorRestore, OnRestore);
    BindPushButton(ref, kSwatchEditorSpare, NoAction);
    // 0 to 255 is provisional; OnModel at the end sets the range, steps and ticks of the model in
    // force.
    AddSliderItem(ref, kSwatchEditorFirstSlider, 0, 255, 0, 0, kTrackbarStyle, OnSliderSet<0>, OnSliderMoving<0>);
    AddSliderItem(ref, kSwatchEditorFirstSlider + 1, 0, 255, 0, 0, kTrackbarStyle, OnSliderSet<1>,
                  OnSliderMoving<1>);
    AddSliderItem(ref, kSwatchEditorFirstSlider + 2, 0, 255, 0, 0, kTrackbarStyle, OnSliderSet<2>,
                  OnSliderMoving<2>);
    BindEditInteger(ref, kSwatchEditorFirstEdit, 0, 255, run.rgb[0], 1, 0, kUnitNone, kUnitNone, OnEdit<0>, 0);
    BindEditInteger(ref, kSwatchEditorFirstEdit + 1, 0, 255, run.rgb[1], 1, 0, kUnitNone, kUnitNone, OnEdit<1>, 0);
    BindEditInteger(ref, kSwatchEditorFirstEdit + 2, 0, 255, run.rgb[2], 1, 0, kUnitNone, kUnitNone, OnEdit<2>, 0);
    static const uint16_t models[2] = {290, 291};
    // g_swatchModel doubles as the list index: 0 is RGB and 1 is HSB, which OnModel relies on when
    // it reads the choice.
    BindComboBoxStringIds(ref, kSwatchEditorModel, 2, models, static_cast<int16_t>(g_swatchModel), OnModel);
    BindStaticInteger(ref, kSwatchEditorCellNumber, run.initialCell, 1, 0, kUnitNone, kUnitNone, nullptr);
    BindUserItem(ref, kSwatchEditorPreview, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ShowDialogItem(ref, kSwatchEditorPreview, 0);
    run.preview = InnerItemRect(ref, kSwatchEditorPreview);
    for (int i = 0; i < 3; ++i) {
        const int16_t bar = static_cast<int16_t>(kSwatchEditorFirstBar + i);
        BindUserItem(ref, bar, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        run.bars[i] = InnerItemRect(ref, bar);
    }
    BindUserItem(ref, kSwatchEditorGrid, nullptr, nullptr, OnGridUp, OnGridDown, nullptr, OnGridMove);
    ShowDialogItem(ref, kSwatchEditorGrid, 0);
    ShortRect area;
    GetDialogItemRect(ref, kSwatchEditorGrid, &area);
    run.gridDisplay = ImageWindowRecord{};
    run.gridDisplay.window = record->window;
    run.gridDisplay.clientRect = area;
    // The grid is asked for its real rectangle only once entries and area are attached. The dialog
    // item is then moved onto it, so that the item covers the cells as drawn.
    run.grid->AttachEntries(&run.gridDisplay, 8, 32, 0, run.count, run.working.data());
    run.grid->GetGridRect(&run.gridRect);
    MoveDialogItem(ref, kSwatchEditorGrid, run.gridRect);
    run.grid->SelectCell(run.initialCell);
    EnableDialogItem(ref, kSwatchEditorSpare, 0);
    // Last, since it writes to the labels, sliders and fields bound above and reads the combo box.
    OnModel();
}

} // namespace

int RunSwatchPaletteDialog(uint8_t* entries, int count, int index)
{
    // Cell numbers are int16_t throughout, hence the upper limit on count.
    if (entries == nullptr || count <= 0 || count > INT16_MAX || g_swatch != nullptr)
        return 0;
    auto run = std::unique_ptr<SwatchRun>(new (std::nothrow) SwatchRun);
    if (run == nullptr)
        return 0;
    const size_t bytes = static_cast<size_t>(count) * 4;
    try {
        run->working.assign(entries, entries + bytes);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    run->count = static_cast<int16_t>(count);
    run->grid.reset(new (std::nothrow) SwatchPalette(static_cast<int32_t>(bytes)));
    if (run->grid == nullptr || !run->grid->IsValid())
        return 0;
    if (index < 0)
        index = GetPaletteForegroundIndex();
    // The foreground cell belongs to a 256-entry palette; a shorter one
    // starts on its last entry.
    if (index < 0)
        index = 0;
    if (index >= count)
        index = count - 1;
    run->initialCell = static_cast<int16_t>(index);
    // The callbacks reach the run through g_swatch, so this must precede the opening, and the
    // pointer is cleared again before the run is freed.
    g_swatch = run.get();
    const WindowRef ref = OpenDialogRecord(0, kSwatchEditorDialog, InitSwatches);
    int result = 0;
    if (ref != kNoWindowRef) {
        run->ref = ref;
        result = RunPaletteDialogToEnd(ref, kSwatchEditorDialog, &run->whole, run->accepted, run->working.data(), entries, bytes);
    }
    g_swatch = nullptr;
    return result;
}

int GetSwatchEditorModel() { return g_swatchModel; }
// Any other value, kPaletteModelCmy included, becomes RGB, so g_swatchModel holds only the two
// models handled here. An open dialog's controls are not updated.
void SetSwatchEditorModel(int model) { g_swatchModel = model == kPaletteModelHsb ? kPaletteModelHsb : kPaletteModelRgb; }

// The grid belongs to the run: the pointer must not be kept past the end of the dialog.
SwatchPalette* GetSwatchEditorGrid() { return g_swatch != nullptr ? g_swatch->grid.get() : nullptr; }

void GetSwatchEditorColor(int16_t out[6])
{
    for (int i = 0; i < 6; ++i)
        out[i] = 0;
    if (g_swatch == nullptr)
        return;
    for (int i = 0; i < 3; ++i) {
        out[i] = g_swatch->rgb[i];
        out[3 + i] = g_swatch->hsb[i];
    }
}
