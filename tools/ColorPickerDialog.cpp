/*
 * Lets the user pick a colour in a modal dialog with a wheel, a brightness bar and six number
 * fields. The functions share g_run, which holds the open pick, and g_wheel, which holds the
 * images. Opening fills the state from the caller's buffers, renders the wheel and runs the
 * dialog; its handlers change one form of the colour, derive the others and redraw. Drawing the
 * marker a second time takes it off, so handlers do that before hue or saturation changes. Closing
 * writes the buffers on acceptance only, then reports through the completion.
 */
#include "tools/ColorPickerDialog.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "model/HsbColor.h"
#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/Units.h"
#include "services/ProgressWindow.h"

namespace {

// One opening of the dialog. The buffers belong to the caller and must outlive the run, since
// Close writes into them; ref is kNoWindowRef while no picker is open.
struct PickerRun {
    ColorPickerState colour{};
    uint8_t* rgbBuffer = nullptr;
    uint8_t* cmykBuffer = nullptr;
    ColorPickerCompletion result = nullptr;
    WindowRef ref = kNoWindowRef;
    ShortRect swatch;
};

PickerRun g_run;
// The wheel images outlive the dialog: made on the first opening, kept.
ColorWheelView g_wheel;
int32_t g_templateBuilds = 0;
bool g_failNextAllocation = false;

ColorPickerState& State() { return g_run.colour; }

// ---- Conversions between the state's forms ----------------------------------------

void CmykAndHsbFromRgb()
{
    ColorPickerState& s = State();
    CmykFromRgb(s.red, s.green, s.blue, &s.cyan, &s.magenta, &s.yellow, &s.black);
    HsbFromRgb(s.red, s.green, s.blue, &s.hue, &s.saturation, &s.brightness);
}

// Leaves hue, saturation and brightness untouched: at brightness 0 the RGB turns black, but the
// hue and saturation are still there when the brightness is raised.
void RgbAndCmykFromHsb()
{
    ColorPickerState& s = State();
    RgbFromHsb(s.hue, s.saturation, s.brightness, &s.red, &s.green, &s.blue);
    CmykFromHsb(s.hue, s.saturation, s.brightness, &s.cyan, &s.magenta, &s.yellow, &s.black);
}

// ---- Drawing --------------------------------------------------------------------------

void DrawWheel() { DrawWheelView(g_wheel); }

void DrawMarker()
{
    const ColorPickerState& s = State();
    DrawWheelViewMarker(g_wheel, s.hue, s.saturation);
}

// The swatch: the colour inside the item's one-pixel frame, a block made for
// this drawing alone.
void DrawSwatch()
{
    const ShortRect& r = g_run.swatch;
    // The frame costs one pixel on each side: an item of 42 by 22 gives a block of 40 by 20, which
    // is 160 bytes a row and 3200 in all.
    const int width = r.right - r.left - 2, height = r.bottom - r.top - 2;
    if (width <= 0 || height <= 0 || g_wheel.display.window == nullptr)
        return;
    std::vector<uint8_t> block;
    try {
        block.resize(static_cast<size_t>(width) * height * 4);
    } catch (const std::bad_alloc&) {
        return;
    }
    const ColorPickerState& s = State();
    for (size_t i = 0; i < block.size(); i += 4) {
        block[i] = 255;
        block[i + 1] = s.red;
        block[i + 2] = s.green;
        block[i + 3] = s.blue;
    }
    DisplayRows rows;
    rows.width = static_cast<uint16_t>(width);
    rows.rows = static_cast<uint16_t>(height);
    rows.rowBytes = width * 4;
    rows.depth = 32;
    rows.pixels = block.data();
    if (BeginImageDisplay(&g_wheel.display, &rows, 0) != 0)
        return;
    DisplayImageRows(&g_wheel.display, &rows, r.left + 1, r.top + 1);
    EndImageDisplay(&g_wheel.display);
}

// The six field items must be numbered consecutively in the order of this array, since the item id
// is kColorPickerRedItem plus the index. Fields take 32-bit values and the bar a 16-bit one,
// matching the pointer types used when they are read back.
void UpdateFields()
{
    const ColorPickerState& s = State();
    const int32_t values[6] = {s.red, s.green, s.blue, s.hue, s.saturation, s.brightness};
    for (int i = 0; i < 6; ++i)
        SetDialogItemValue(g_run.ref, static_cast<int16_t>(kColorPickerRedItem + i), &values[i]);
    // The bar runs opposite to brightness: 80 gives position 20, and OnBrightnessBar turns 20 back
    // into 80.
    const int16_t position = static_cast<int16_t>(100 - s.brightness);
    SetDialogItemValue(g_run.ref, kColorPickerBrightnessBar, &position);
}

// Changes the images in memory only, so DrawWheel has to follow. The rendered image is also what
// OnWheelMove samples, so it must match the current brightness.
void RenderAtBrightness()
{
    SetWheelBrightness(g_wheel.wheelTemplate, State().brightness);
    RenderColorWheel(g_wheel.wheelTemplate, g_wheel.rendered);
}

// After a typed value: the wheel at the new brightness, then everything on it.
void FullRefresh()
{
    RenderAtBrightness();
    DrawWheel();
    DrawSwatch();
    UpdateFields();
    DrawMarker();
}

void Paint()
{
    DrawWheel();
    DrawSwatch();
    DrawMarker();
}

// ---- The wheel ------------------------------------------------------------------------

void OnWheelMove(uint32_t, ShortPoint point)
{
    if (State().tracking == 0)
        return;
    int32_t at = 0;
    // Off the wheel the last colour stays and tracking goes on, so the drag resumes when the
    // pointer comes back.
    if (!WheelPixelAt(g_wheel, point, &at))
        return;
    ColorPickerState& s = State();
    const uint8_t* p = g_wheel.rendered + at;
    // Takes the marker off while the state still has the old hue and saturation; after the
    // conversion it would be drawn at the new place and the old one would remain.
    DrawMarker();
    s.red = p[1];
    s.green = p[2];
    s.blue = p[3];
    CmykAndHsbFromRgb();
    UpdateFields();
    DrawMarker();
    DrawSwatch();
}

// Tracking is set before the shared move code runs, so a click without any movement picks too.
void OnWheelPress(uint32_t keys, ShortPoint point)
{
    State().tracking = 1;
    OnWheelMove(keys, point);
}

void OnWheelRelease(uint32_t, ShortPoint) { State().tracking = 0; }

// ---- The brightness bar -------------------------------------------------------------

void OnBrightnessBar(int16_t, int16_t final)
{
    const auto* position = static_cast<const int16_t*>(GetDialogItemValue(g_run.ref, kColorPickerBrightnessBar));
    if (position == nullptr)
        return;
    ColorPickerState& s = State();
    s.brightness = static_cast<int16_t>(100 - *position);
    // Until the final call only the stored brightness follows the bar; RGB, CMYK, the fields and
    // the wheel still show the earlier value.
    if (final == 0)
        return;
    // The marker on the rim reaches past the wheel, where the wheel drawn
    // again does not cover it: it is taken off first.
    DrawMarker();
    RenderAtBrightness();
    DrawWheel();
    DrawSwatch();
    RgbAndCmykFromHsb();
    UpdateFields();
    DrawMarker();
    DrawSwatch();
}

// ---- Typed values ---------------------------------------------------------------------

// The value a field left with, when it lies in minimum..maximum.
bool TypedValue(int16_t id, int32_t minimum, int32_t maximum, int32_t* value)
{
    const auto* typed = static_cast<const int32_t*>(GetDialogItemValue(g_run.ref, id));
    if (typed == nullptr || *typed < minimum || *typed > maximum)
        return false;
    *value = *typed;
    return true;
}

// Codes other than lost focus are ignored, so a half-typed number changes nothing. A new channel
// value can alter the brightness as well as the hue, which is why the wheel is rendered again.
template <int16_t Id>
void OnRgbField(int16_t code)
{
    int32_t value = 0;
    if (code != kEditLostFocus || !TypedValue(Id, 0, 255, &value))
        return;
    ColorPickerState& s = State();
    uint8_t* channel = Id == kColorPickerRedItem ? &s.red : Id == kColorPickerGreenItem ? &s.green : &s.blue;
    // A field only passed through keeps the colour as it is.
    if (*channel == value)
        return;
    DrawMarker();
    *channel = static_cast<uint8_t>(value);
    CmykAndHsbFromRgb();
    FullRefresh();
}

// Works the other way round from OnRgbField: the typed value stays exactly as entered, and RGB and
// CMYK follow from it. Hue may run to 360, the other two to 100.
template <int16_t Id>
void OnHsbField(int16_t code)
{
    int32_t value = 0;
    if (code != kEditLostFocus || !TypedValue(Id, 0, Id == kColorPickerHueItem ? 360 : 100, &value))
        return;
    ColorPickerState& s = State();
    int16_t* field = Id == kColorPickerHueItem ? &s.hue : Id == kColorPickerSaturationItem ? &s.saturation
                                                                                          : &s.brightness;
    // Tabbing through a hue, saturation or brightness field must not round
    // the colour typed as red, green and blue through those three.
    if (*field == value)
        return;
    DrawMarker();
    *field = static_cast<int16_t>(value);
    RgbAndCmykFromHsb();
    FullRefresh();
}

// ---- Closing --------------------------------------------------------------------------

void Close(int32_t accepted)
{
    // The ref is cleared before the record closes and the completion runs. OpenColorPickerDialog
    // compares it after the modal run, and so does not close the same record twice.
    const WindowRef ref = g_run.ref;
    g_run.ref = kNoWindowRef;
    CloseDialogRecord(ref);
    g_wheel.display = ImageWindowRecord{};
    const ColorPickerState& s = State();
    // On cancel the caller's buffers keep their start bytes. The spare fourth RGB byte is not
    // written in either case.
    if (accepted != 0) {
        g_run.rgbBuffer[0] = s.red;
        g_run.rgbBuffer[1] = s.green;
        g_run.rgbBuffer[2] = s.blue;
        g_run.cmykBuffer[0] = s.cyan;
        g_run.cmykBuffer[1] = s.magenta;
        g_run.cmykBuffer[2] = s.yellow;
        g_run.cmykBuffer[3] = s.black;
    }
    // Reported on cancel as well, with accepted 0; apply is 1 both times.
    if (g_run.result != nullptr)
        g_run.result(g_run.rgbBuffer, g_run.cmykBuffer, accepted, 1);
}

// OK given from the keyboard (Enter) leaves the focus in the field just
// typed into, where a click on OK would have taken it away first: that
// field's value is taken now, as leaving it would take it.
void TakeFieldWithFocus()
{
    const DialogRecord* record = GetDialogRecord(g_run.ref);
    HWND focus = GetFocus();
    if (record == nullptr || focus == nullptr)
        return;
    // Same order as the item ids from red on, because the index picks both the control and its
    // handler.
    static constexpr EditItemProc kFields[] = {
        OnRgbField<kColorPickerRedItem>, OnRgbField<kColorPickerGreenItem>, OnRgbField<kColorPickerBlueItem>,
        OnHsbField<kColorPickerHueItem>, OnHsbField<kColorPickerSaturationItem>,
        OnHsbField<kColorPickerBrightnessItem>};
    for (int i = 0; i < 6; ++i)
        if (focus == GetDlgItem(record->window, kColorPickerRedItem + i))
            kFields[i](kEditLostFocus);
}

void OnOk()
{
    // Has to come before Close, which clears g_run.ref and copies the colour out. A typed value
    // out of range is ignored, so OK then returns the colour as it stood.
    TakeFieldWithFocus();
    Close(1);
}
void OnCancel() { Close(0); }

// ---- Start ------------------------------------------------------------------------------

void InitPicker()
{
    const WindowRef ref = g_run.ref;
    DialogRecord* record = GetDialogRecord(ref);
    if (record == nullptr)
        return;
    record->paintHook = Paint;
    const ColorPickerState& s = State();
    BindPushButton(ref, IDOK, OnOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    BindUserItem(ref, kColorPickerWheelItem, nullptr, nullptr, OnWheelRelease, OnWheelPress, nullptr, OnWheelMove);
    BindUserItem(ref, kColorPickerSwatchItem, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    BindScrollBar(ref, kColorPickerBrightnessBar, 0, 100, static_cast<int16_t>(100 - s.brightness), 1, 10,
                  OnBrightnessBar);
    BindEditInteger(ref, kColorPickerRedItem, 0, 255, s.red, 1, 0, kUnitNone, kUnitNone,
                    OnRgbField<kColorPickerRedItem>, 0);
    BindEditInteger(ref, kColorPickerGreenItem, 0, 255, s.green, 1, 0, kUnitNone, kUnitNone,
                    OnRgbField<kColorPickerGreenItem>, 0);
    BindEditInteger(ref, kColorPickerBlueItem, 0, 255, s.blue, 1, 0, kUnitNone, kUnitNone,
                    OnRgbField<kColorPickerBlueItem>, 0);
    BindEditInteger(ref, kColorPickerHueItem, 0, 360, s.hue, 1, 0, kUnitNone, kUnitNone,
                    OnHsbField<kColorPickerHueItem>, 0);
    BindEditInteger(ref, kColorPickerSaturationItem, 0, 100, s.saturation, 1, 0, kUnitNone, kUnitNone,
                    OnHsbField<kColorPickerSaturationItem>, 0);
    BindEditInteger(ref, kColorPickerBrightnessItem, 0, 100, s.brightness, 1, 0, kUnitNone, kUnitNone,
                    OnHsbField<kColorPickerBrightnessItem>, 0);

    ShortRect item;
    GetDialogItemRect(ref, kColorPickerWheelItem, &item);
    PlaceWheelView(g_wheel, record->window, item);
    // Read once here; DrawSwatch relies on this stored rectangle each time.
    GetDialogItemRect(ref, kColorPickerSwatchItem, &g_run.swatch);
    // The dialog paints the wheel and the swatch itself; the two controls
    // only give the kit the items' mouse areas.
    ShowDialogItem(ref, kColorPickerWheelItem, 0);
    ShowDialogItem(ref, kColorPickerSwatchItem, 0);
    PrepareWindowPalette(&g_wheel.display);
}

// Both images exist or neither does: if one allocation fails the other is freed, so the template
// pointer can stand for both in the test below, and the next opening tries again.
bool MakeWheelImages()
{
    if (g_wheel.wheelTemplate != nullptr)
        return true;
    const bool fail = g_failNextAllocation;
    g_failNextAllocation = false;
    if (!fail) {
        g_wheel.wheelTemplate = new (std::nothrow) uint8_t[kColorWheelBytes];
        g_wheel.rendered = new (std::nothrow) uint8_t[kColorWheelBytes];
    }
    if (g_wheel.wheelTemplate == nullptr || g_wheel.rendered == nullptr) {
        delete[] g_wheel.wheelTemplate;
        delete[] g_wheel.rendered;
        g_wheel.wheelTemplate = nullptr;
        g_wheel.rendered = nullptr;
        return false;
    }
    std::memset(g_wheel.rendered, 255, kColorWheelBytes);
    BuildColorWheelTemplate(g_wheel.wheelTemplate);
    ++g_templateBuilds;
    return true;
}

} // namespace

// Returns after the modal run has ended, so an accepted colour is already in the buffers. Answers
// 0 without calling the completion when a picker is open, a buffer is null or the wheel images
// cannot be allocated.
int16_t OpenColorPickerDialog(uint8_t* rgb, uint8_t* cmyk, int32_t cmykFirst, ColorPickerCompletion result,
                              HWND owner)
{
    // One picker at a time: the dialog is modal.
    if (g_run.ref != kNoWindowRef || rgb == nullptr || cmyk == nullptr)
        return 0;
    UpdateProgress(kProgressBegin, 1);
    g_run = PickerRun{};
    g_run.rgbBuffer = rgb;
    g_run.cmykBuffer = cmyk;
    g_run.result = result;
    ColorPickerState& s = State();
    s.red = rgb[0];
    s.green = rgb[1];
    s.blue = rgb[2];
    s.cyan = cmyk[0];
    s.magenta = cmyk[1];
    s.yellow = cmyk[2];
    s.black = cmyk[3];
    // The caller's two forms may disagree: cmykFirst chooses the one that counts and the other is
    // computed anew. HSB then comes from the resulting RGB either way.
    if (cmykFirst != 0)
        RgbFromCmyk(s.cyan, s.magenta, s.yellow, s.black, &s.red, &s.green, &s.blue);
    else
        CmykFromRgb(s.red, s.green, s.blue, &s.cyan, &s.magenta, &s.yellow, &s.black);
    HsbFromRgb(s.red, s.green, s.blue, &s.hue, &s.saturation, &s.brightness);
    if (!MakeWheelImages()) {
        UpdateProgress(kProgressEnd, 0);
        return 0;
    }
    // Needs the brightness from the conversion above, and must precede the dialog so that its
    // first paint finds a finished wheel.
    RenderAtBrightness();
    s.tracking = 0;
    const WindowRef ref = OpenDialogRecord(0, kColorPickerDialog, InitPicker);
    // The busy indication covers the preparation only: left up over the
    // modal dialog, its progress window would come up beside the picker.
    UpdateProgress(kProgressEnd, 0);
    if (ref == kNoWindowRef)
        return 1;
    // Set before the modal run, because InitPicker and the handlers reach the dialog through
    // g_run.ref.
    g_run.ref = ref;
    if (RunModalDialogOwnedBy(ref, kColorPickerDialog, owner) == 0 && g_run.ref == ref) {
        // The kit could not make the dialog: nothing is reported.
        g_run.ref = kNoWindowRef;
        CloseDialogRecord(ref);
        g_wheel.display = ImageWindowRecord{};
    }
    return 1;
}

const ColorPickerState& GetColorPickerState() { return g_run.colour; }
const ColorWheelView& GetColorPickerWheel() { return g_wheel; }
// Stays at 1 over repeated openings and rises again only after the images were released.
int32_t GetColorPickerTemplateBuilds() { return g_templateBuilds; }
// Lasts until the next attempt to allocate; while the images exist, an opening leaves the flag
// set.
void FailNextColorPickerAllocation() { g_failNextAllocation = true; }

// Does nothing while a picker is open, since its painting uses the images. Resetting the view
// nulls both pointers, so the next opening allocates and builds afresh.
void ReleaseColorPickerImagesForTests()
{
    if (g_run.ref != kNoWindowRef)
        return;
    delete[] g_wheel.wheelTemplate;
    delete[] g_wheel.rendered;
    g_wheel = ColorWheelView{};
}
