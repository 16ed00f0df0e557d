/*
 * Runs a dialog in which four values, each with a slider and an edit field, adjust a copy of a
 * colour table previewed in a swatch grid. RunPaletteAdjustDialog builds the run's state and
 * publishes it through g_adjust, because the dialog callbacks carry no run pointer. A slider or
 * edit stores its value, then UpdatePreview recomputes the working colours from the saved ones and
 * hands them to the grid. OK reads the grid back into saved, which is passed with the caller's
 * entries to RunPaletteDialogToEnd.
 */
#include "tools/PaletteAdjustDialog.h"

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
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/SliderItems.h"
#include "services/Units.h"
#include "tools/PaletteDialogParts.h"
#include "tools/SwatchPalette.h"

namespace {

constexpr int16_t kTrackbarStyle = 2;

struct AdjustRun {
    WindowRef ref = kNoWindowRef;
    int16_t count = 0;
    // The caller's colours (restored by Reset, then the result on OK) and
    // the adjusted preview.
    std::vector<uint8_t> saved;
    std::vector<uint8_t> working;
    std::unique_ptr<SwatchPalette> grid;
    PaletteAdjustment values;
    ImageWindowRecord whole;
    ImageWindowRecord gridDisplay;
    ShortRect bars[4];
    int32_t accepted = 0;
    // Set while a slider writes its value into its edit field.
    int32_t sliderWriting = 0;
    int gridDraws = 0;
};

// Set only while RunPaletteAdjustDialog is running. It borrows the object that function owns, and
// the callbacks dereference it without a check.
AdjustRun* g_adjust = nullptr;

// One of the four values: its slider, its edit and where it is kept.
struct ValueItems {
    int16_t slider;
    int16_t edit;
    int16_t minimum;
    int16_t maximum;
    int16_t lineStep;
    int16_t pageStep;
    // Pointer to member, so the OnSlider and OnEdit templates can serve all four values.
    int16_t PaletteAdjustment::*value;
};
// The position here is the template Index of OnSlider and OnEdit. InitAdjust repeats the ranges as
// literals, so a changed limit has to be changed there too.
constexpr ValueItems kValues[4] = {
    {kPaletteAdjustBrightnessSlider, kPaletteAdjustBrightnessEdit, -100, 100, 1, 10, &PaletteAdjustment::brightness},
    {kPaletteAdjustContrastSlider, kPaletteAdjustContrastEdit, -100, 100, 1, 10, &PaletteAdjustment::contrast},
    {kPaletteAdjustHueSlider, kPaletteAdjustHueEdit, 0, 360, 1, 15, &PaletteAdjustment::hue},
    {kPaletteAdjustTintSlider, kPaletteAdjustTintEdit, -100, 100, 1, 10, &PaletteAdjustment::tint},
};

void DrawGrid()
{
    if (g_adjust->grid != nullptr) {
        g_adjust->grid->DrawAll();
        ++g_adjust->gridDraws;
    }
}

// ---- The bars -------------------------------------------------------------------------

void DrawBrightnessBar()
{
    DrawRgbGradientBar(g_adjust->ref, g_adjust->bars[0], 0, 255, 0, 255, 0, 255);
}

// Upper half from grey 128 to white, lower half from grey 128 to black.
void DrawContrastBar()
{
    const ShortRect& r = g_adjust->bars[1];
    // Integer halving leaves an odd row to the lower half: top 10 and bottom 31 make middle 20, so
    // 10 rows lie above and 11 below.
    const int16_t middle = static_cast<int16_t>(r.top + (r.bottom - r.top) / 2);
    DrawRgbGradientBar(g_adjust->ref, ShortRect(r.left, r.top, r.right, middle), 128, 255, 128, 255, 128, 255);
    DrawRgbGradientBar(g_adjust->ref, ShortRect(r.left, middle, r.right, r.bottom), 128, 0, 128, 0, 128, 0);
}

void DrawHueBar() { DrawHsbGradientBar(g_adjust->ref, g_adjust->bars[2], 0, 360, 100, 100, 100, 100); }

// Left half from the opposite hue's colour to grey 128, right half from
// grey 128 to the hue's colour.
void DrawTintBar()
{
    const ShortRect& r = g_adjust->bars[3];
    // The opposite hue is half a turn away, wrapped past 360: hue 200 gives 380, then 20, while
    // hue 180 gives 360 and stays.
    int opposite = g_adjust->values.hue + 180;
    if (opposite > 360)
        opposite -= 360;
    uint8_t hue[3], other[3];
    RgbFromHsb(g_adjust->values.hue, 100, 100, &hue[0], &hue[1], &hue[2]);
    RgbFromHsb(static_cast<int16_t>(opposite), 100, 100, &other[0], &other[1], &other[2]);
    const int16_t middle = static_cast<int16_t>(r.left + (r.right - r.left) / 2);
    DrawRgbGradientBar(g_adjust->ref, ShortRect(r.left, r.top, middle, r.bottom), other[0], 128, other[1], 128,
                       other[2], 128);
    DrawRgbGradientBar(g_adjust->ref, ShortRect(middle, r.top, r.right, r.bottom), 128, hue[0], 128, hue[1], 128,
                       hue[2]);
}

void Paint()
{
    RealizeViewPalette(&g_adjust->whole);
    DrawBrightnessBar();
    DrawContrastBar();
    DrawHueBar();
    DrawTintBar();
    DrawGrid();
}

// ---- The preview ----------------------------------------------------------------------

void UpdatePreview()
{
    // Each preview starts from saved, not from the last preview, so changes don't compound:
    // brightness 10 followed by 20 gives the effect of 20, not 30.
    AdjustRun& run = *g_adjust;
    // A neutral adjustment copies the bytes, so the saved colours come back exactly, with no
    // calculation in between.
    if (IsNeutralPaletteAdjustment(run.values))
        run.working = run.saved;
    else
        AdjustPaletteEntries(run.saved.data(), run.working.data(), run.count, run.values);
    if (run.grid != nullptr)
        run.grid->SetEntries(run.working.data(), run.count);
    DrawGrid();
}

void ShowValues()
{
    // Callers set values first. An edit change raised by these writes then matches the stored
    // value, and OnEdit returns before recomputing the preview.
    for (const ValueItems& v : kValues) {
        const int32_t value = g_adjust->values.*v.value;
        SetDialogItemValue(g_adjust->ref, v.edit, &value);
        SetSliderValue(g_adjust->ref, v.slider, kSliderLowThumb, static_cast<int16_t>(value));
    }
}

// ---- Sliders and edits ----------------------------------------------------------------

template <int Index>
void OnSlider()
{
    const ValueItems& v = kValues[Index];
    AdjustRun& run = *g_adjust;
    const int16_t value = GetSliderValue(run.ref, v.slider, kSliderLowThumb);
    const int32_t shown = value;
    // While this is set, OnEdit leaves the slider alone if the write raises an edit change, so the
    // two controls don't drive each other.
    run.sliderWriting = 1;
    SetDialogItemValue(run.ref, v.edit, &shown);
    run.sliderWriting = 0;
    // Equal when the thumb is still on the stored value, or when OnEdit already stored the new one
    // and refreshed the preview during the write above.
    if (value == run.values.*v.value)
        return;
    run.values.*v.value = value;
    UpdatePreview();
    // The tint bar's end colours are derived from the hue, so a new hue makes that bar stale.
    if (v.value == &PaletteAdjustment::hue)
        DrawTintBar();
}

template <int Index>
void OnEdit(int16_t code)
{
    if (code != kEditChanged)
        return;
    const ValueItems& v = kValues[Index];
    AdjustRun& run = *g_adjust;
    const auto* typed = static_cast<const int32_t*>(GetDialogItemValue(run.ref, v.edit));
    // A null, out-of-range or unchanged value is dropped and the last good one stays: 400 typed as
    // hue leaves the earlier hue in force. The limits also keep the casts to int16_t below
    // lossless.
    if (typed == nullptr || *typed < v.minimum || *typed > v.maximum || *typed == run.values.*v.value)
        return;
    run.values.*v.value = static_cast<int16_t>(*typed);
    if (run.sliderWriting == 0)
        SetSliderValue(run.ref, v.slider, kSliderLowThumb, static_cast<int16_t>(*typed));
    UpdatePreview();
    if (v.value == &PaletteAdjustment::hue)
        DrawTintBar();
}

// ---- Buttons --------------------------------------------------------------------------

void Close(int32_t accepted)
{
    AdjustRun& run = *g_adjust;
    // OK takes its result from the grid, not from working, into saved, the buffer
    // RunPaletteAdjustDialog passes on. Cancel skips this copy.
    if (accepted != 0 && run.grid != nullptr)
        run.grid->GetEntries(run.saved.data(), run.count);
    run.accepted = accepted;
    EndPaletteDialogDisplay(&run.whole);
    CloseDialogRecord(run.ref);
}

void OnOk() { Close(1); }
void OnCancel() { Close(0); }

void OnReset()
{
    AdjustRun& run = *g_adjust;
    run.working = run.saved;
    if (run.grid != nullptr)
        run.grid->SetEntries(run.saved.data(), run.count);
    DrawGrid();
    // Has to come before ShowValues, which would otherwise refill the sliders and edits with the
    // old numbers.
    run.values = PaletteAdjustment{};
    ShowValues();
    DrawTintBar();
}

void NoAction() {}

// ---- Start ----------------------------------------------------------------------------

void InitAdjust()
{
    AdjustRun& run = *g_adjust;
    const WindowRef ref = run.ref;
    DialogRecord* record = GetDialogRecord(ref);
    if (record == nullptr)
        return;
    run.values = PaletteAdjustment{};
    BeginPaletteDialogDisplay(ref, &run.whole);
    record->paintHook = Paint;
    BindPushButton(ref, IDOK, OnOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    BindPushButton(ref, kPaletteAdjustReset, OnReset);
    BindPushButton(ref, kPaletteAdjustSpare, NoAction);
    AddSliderItem(ref, kValues[0].slider, -100, 100, 0, 0, kTrackbarStyle, OnSlider<0>, OnSlider<0>);
    AddSliderItem(ref, kValues[1].slider, -100, 100, 0, 0, kTrackbarStyle, OnSlider<1>, OnSlider<1>);
    AddSliderItem(ref, kValues[2].slider, 0, 360, 0, 0, kTrackbarStyle, OnSlider<2>, OnSlider<2>);
    AddSliderItem(ref, kValues[3].slider, -100, 100, 0, 0, kTrackbarStyle, OnSlider<3>, OnSlider<3>);
    BindEditInteger(ref, kValues[0].edit, -100, 100, 0, 1, 0, kUnitNone, kUnitNone, OnEdit<0>, 0);
    BindEditInteger(ref, kValues[1].edit, -100, 100, 0, 1, 0, kUnitNone, kUnitNone, OnEdit<1>, 0);
    BindEditInteger(ref, kValues[2].edit, 0, 360, 0, 1, 0, kUnitNone, kUnitNone, OnEdit<2>, 0);
    BindEditInteger(ref, kValues[3].edit, -100, 100, 0, 1, 0, kUnitNone, kUnitNone, OnEdit<3>, 0);
    for (const ValueItems& v : kValues) {
        SetSliderSteps(ref, v.slider, v.lineStep, v.pageStep);
        SetSliderTicks(ref, v.slider, v.pageStep);
    }
    const int16_t barIds[4] = {kPaletteAdjustBrightnessBar, kPaletteAdjustContrastBar, kPaletteAdjustHueBar,
                               kPaletteAdjustTintBar};
    for (int i = 0; i < 4; ++i) {
        BindUserItem(ref, barIds[i], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        run.bars[i] = InnerItemRect(ref, barIds[i]);
    }
    BindUserItem(ref, kPaletteAdjustGrid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The item is hidden and serves to place the grid: its rectangle is the area handed to the
    // SwatchPalette, which DrawGrid paints.
    ShowDialogItem(ref, kPaletteAdjustGrid, 0);
    ShortRect area;
    GetDialogItemRect(ref, kPaletteAdjustGrid, &area);
    run.gridDisplay = ImageWindowRecord{};
    run.gridDisplay.window = record->window;
    run.gridDisplay.clientRect = area;
    run.grid->AttachEntries(&run.gridDisplay, 8, 32, 0, run.count, run.saved.data());
    ShortRect gridRect;
    run.grid->GetGridRect(&gridRect);
    MoveDialogItem(ref, kPaletteAdjustGrid, gridRect);
    EnableDialogItem(ref, kPaletteAdjustSpare, 0);
    ShowValues();
}

} // namespace

int RunPaletteAdjustDialog(uint8_t* entries, int count)
{
    // The count has to fit the int16_t in AdjustRun, and a non-null g_adjust refuses a second
    // dialog inside the first. These refusals return 0 with entries untouched.
    if (entries == nullptr || count <= 0 || count > INT16_MAX || g_adjust != nullptr)
        return 0;
    auto run = std::unique_ptr<AdjustRun>(new (std::nothrow) AdjustRun);
    if (run == nullptr)
        return 0;
    // Four bytes an entry: 256 colours take 1024 bytes.
    const size_t bytes = static_cast<size_t>(count) * 4;
    // The vectors report a failed allocation by throwing, unlike the nothrow allocations around
    // them, so it is turned into the same 0 result here.
    try {
        run->saved.assign(entries, entries + bytes);
        run->working = run->saved;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    run->count = static_cast<int16_t>(count);
    run->grid.reset(new (std::nothrow) SwatchPalette(static_cast<int32_t>(bytes)));
    if (run->grid == nullptr || !run->grid->IsValid())
        return 0;
    g_adjust = run.get();
    const WindowRef ref = OpenDialogRecord(0, kPaletteAdjustDialog, InitAdjust);
    int result = 0;
    if (ref != kNoWindowRef) {
        run->ref = ref;
        result = RunPaletteDialogToEnd(ref, kPaletteAdjustDialog, &run->whole, run->accepted, run->saved.data(), entries, bytes);
    }
    // Cleared before run is destroyed on return, so the accessors below fall back to default
    // values, null and 0 instead of following a dangling pointer.
    g_adjust = nullptr;
    return result;
}

PaletteAdjustment GetPaletteAdjustValues() { return g_adjust != nullptr ? g_adjust->values : PaletteAdjustment{}; }
SwatchPalette* GetPaletteAdjustGrid() { return g_adjust != nullptr ? g_adjust->grid.get() : nullptr; }
int GetPaletteAdjustGridDraws() { return g_adjust != nullptr ? g_adjust->gridDraws : 0; }
