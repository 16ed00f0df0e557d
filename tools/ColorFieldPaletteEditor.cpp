/*
 * Edits palette entries in a modal dialog where a two-dimensional field covers two components of a
 * colour and a slider the third, in RGB, HSB or CMY. The state of a run sits in one FieldRun
 * reached through g_field, which is set for the length of the run and admits one dialog at a time.
 * Input from the edit boxes, slider, field and grid changes the run's colour, brings its three
 * forms into step, and then redraws what depends on the change. Edits gather in the grid, and OK
 * copies them to the working array.
 */
#include "tools/ColorFieldPaletteEditor.h"

#include <algorithm>
#include <cmath>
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

// ---- The colour and the field ---------------------------------------------------------

void SyncFieldColorModels(FieldColor* color, int model)
{
    uint8_t r = 0, g = 0, b = 0, c = 0, m = 0, y = 0;
    // The form named by model is the source and the others are derived from it. An HSB source is
    // left as it is, so a hue of 200 survives at saturation 0, where the grey RGB value could not
    // give it back.
    if (model == kPaletteModelHsb) {
        RgbFromHsb(color->hsb[0], color->hsb[1], color->hsb[2], &r, &g, &b);
        CmyFromRgb(r, g, b, &c, &m, &y);
    } else if (model == kPaletteModelCmy) {
        RgbFromCmy(static_cast<uint8_t>(color->cmy[0]), static_cast<uint8_t>(color->cmy[1]),
                   static_cast<uint8_t>(color->cmy[2]), &r, &g, &b);
        HsbFromRgb(r, g, b, &color->hsb[0], &color->hsb[1], &color->hsb[2]);
        c = static_cast<uint8_t>(color->cmy[0]);
        m = static_cast<uint8_t>(color->cmy[1]);
        y = static_cast<uint8_t>(color->cmy[2]);
    } else {
        r = static_cast<uint8_t>(color->rgb[0]);
        g = static_cast<uint8_t>(color->rgb[1]);
        b = static_cast<uint8_t>(color->rgb[2]);
        HsbFromRgb(r, g, b, &color->hsb[0], &color->hsb[1], &color->hsb[2]);
        CmyFromRgb(r, g, b, &c, &m, &y);
    }
    // Both byte forms are stored in every case, so an RGB or CMY source comes back cut to its low
    // byte.
    color->rgb[0] = r;
    color->rgb[1] = g;
    color->rgb[2] = b;
    color->cmy[0] = c;
    color->cmy[1] = m;
    color->cmy[2] = y;
}

int16_t FieldComponentMaximum(int model, int component)
{
    // Hue runs to 360 inclusive, so a value of this model may not fit a byte.
    if (model == kPaletteModelHsb)
        return component == 0 ? 360 : 100;
    return 255;
}

FieldAxes ColorFieldAxes(int model, int k)
{
    FieldAxes axes{};
    // The field gets the two components other than k, in rising order: k 0 gives 1 and 2, k 1
    // gives 0 and 2, k 2 gives 0 and 1.
    axes.xComponent = k == 0 ? 1 : 0;
    axes.yComponent = k == 2 ? 1 : 2;
    axes.xStart = 0;
    axes.xEnd = FieldComponentMaximum(model, axes.xComponent);
    // The y axis runs downwards from the maximum, so larger values lie higher in the field.
    axes.yStart = FieldComponentMaximum(model, axes.yComponent);
    axes.yEnd = 0;
    return axes;
}

namespace {

inline void PutFieldPixel(uint8_t* p, int model, const int v[3])
{
    // A pixel is four bytes: 255, then red, green and blue. DrawMarker writes into the same
    // layout.
    p[0] = 255;
    if (model == kPaletteModelHsb) {
        RgbFromHsb(static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]), static_cast<int16_t>(v[2]), &p[1], &p[2],
                   &p[3]);
    } else if (model == kPaletteModelCmy) {
        RgbFromCmy(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]), &p[1], &p[2],
                   &p[3]);
    } else {
        p[1] = static_cast<uint8_t>(v[0]);
        p[2] = static_cast<uint8_t>(v[1]);
        p[3] = static_cast<uint8_t>(v[2]);
    }
}

} // namespace

void RenderColorField(uint8_t* pixels, int width, int height, int model, int k, const FieldColor& color)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    const FieldAxes axes = ColorFieldAxes(model, k);
    // The sums stay fractional and are cut for each pixel: with 100 RGB columns the step is 2.55,
    // so columns 1 and 2 show 2 and 5.
    const double xStep = static_cast<double>(axes.xEnd - axes.xStart) / width;
    const double yStep = static_cast<double>(axes.yEnd - axes.yStart) / height;
    int v[3];
    // The slider's component is the same for the whole field. The loops rewrite just the other
    // two, so the picture depends on the model, k and this value, not on where the marker stands.
    v[k] = color.Of(model)[k];
    double y = axes.yStart;
    uint8_t* p = pixels;
    for (int row = 0; row < height; ++row, y += yStep) {
        v[axes.yComponent] = static_cast<int>(y);
        double x = axes.xStart;
        for (int column = 0; column < width; ++column, x += xStep, p += 4) {
            v[axes.xComponent] = static_cast<int>(x);
            PutFieldPixel(p, model, v);
        }
    }
}

int FieldValueAt(int offset, int extent, int start, int end)
{
    // Also keeps a field without extent from being divided by below.
    if (extent <= 0 || offset <= 0)
        return start;
    if (offset >= extent)
        return end;
    // On an x axis from 0 to 255 over 100 pixels, offset 3 gives 7.65 + 0.5, cut to 8.
    return start + static_cast<int>(static_cast<double>(end - start) / extent * offset + 0.5);
}

int FieldOffsetOf(int value, int extent, int start, int end)
{
    // An axis whose ends are equal would divide by zero below.
    if (value == start || end == start)
        return 0;
    if (value == end)
        return extent;
    // The signs cancel on a falling axis: 51 on 255 to 0 over 200 pixels gives 160.
    const int offset = static_cast<int>(static_cast<double>(extent) / (end - start) * (value - start) + 0.5);
    // A value outside the axis still gets a place at its edge.
    return std::clamp(offset, 0, extent);
}

namespace {

constexpr int16_t kTrackbarStyle = 2;
constexpr int kMarkerArm = 10;

// Kept outside FieldRun so that the chosen model carries over to the next dialog.
int g_fieldModel = kPaletteModelRgb;

struct FieldRun {
    WindowRef ref = kNoWindowRef;
    int16_t count = 0;
    // The entries as they were at the opening; on OK the edited ones.
    std::vector<uint8_t> working;
    // Holds the entries being edited, while working keeps the opening ones for Restore.
    std::unique_ptr<SwatchPalette> grid;
    int32_t accepted = 0;
    // While this is set, DrawFieldBlock and RedrawColorField return at once; InitField sets it
    // until the controls are ready.
    int32_t busy = 0;
    int16_t initialCell = 0;
    FieldColor color;
    // The component on the slider, 0 to 2. The field shows the other two.
    int k = 0;
    // The component's value at slider position 0: the slider counts down from it.
    int16_t sliderMaximum = 255;
    // The field, right and bottom inside, and its rendered pixels.
    ShortRect field;
    // Four bytes a pixel, width * height pixels. Empty when the field has no area or memory ran
    // out; the field is then not drawn.
    std::vector<uint8_t> block;
    int width = 0;
    int height = 0;
    // The area the marker covers now (empty: none drawn).
    ShortRect marker;
    ShortRect bar;
    ShortRect preview;
    ShortRect gridRect;
    ImageWindowRecord whole;
    ImageWindowRecord gridDisplay;
    int32_t gridDragging = 0;
    int32_t fieldDragging = 0;
    // Set while the slider's handler writes the edit box, so that ComponentChanged neither moves
    // the slider back nor renders the field.
    int32_t sliderWriting = 0;
    int renders = 0;
};

// Does not own the run; RunColorFieldPaletteDialog does, and clears this before the run is
// destroyed.
FieldRun* g_field = nullptr;

// The colour's form in the current model. After writing through this pointer, call
// SyncFieldColorModels, or the other two forms go stale.
int16_t* Components() { return g_field->color.Of(g_fieldModel); }

bool HaveBlock() { return !g_field->block.empty(); }

// ---- Drawing --------------------------------------------------------------------------

void DrawPreview()
{
    const FieldColor& c = g_field->color;
    DrawPalettePreview(g_field->ref, g_field->preview, static_cast<uint8_t>(c.rgb[0]), static_cast<uint8_t>(c.rgb[1]),
                       static_cast<uint8_t>(c.rgb[2]));
}

void DrawSliderGradient()
{
    FieldRun& run = *g_field;
    const int k = run.k;
    if (g_fieldModel == kPaletteModelHsb) {
        int from[3], to[3];
        for (int i = 0; i < 3; ++i)
            from[i] = to[i] = run.color.hsb[i];
        // The maximum is at the top, in line with the slider, whose position 0 stands for it.
        from[k] = FieldComponentMaximum(kPaletteModelHsb, k);
        to[k] = 0;
        DrawVerticalHsbGradient(run.ref, run.bar, from[0], to[0], from[1], to[1], from[2], to[2]);
        return;
    }
    int from[3], to[3];
    if (g_fieldModel == kPaletteModelCmy) {
        // The gradient is drawn in RGB here, so both end colours are built in CMY and converted
        // first.
        FieldColor top = run.color, bottom = run.color;
        top.cmy[k] = 255;
        bottom.cmy[k] = 0;
        SyncFieldColorModels(&top, kPaletteModelCmy);
        SyncFieldColorModels(&bottom, kPaletteModelCmy);
        for (int i = 0; i < 3; ++i) {
            from[i] = top.rgb[i];
            to[i] = bottom.rgb[i];
        }
    } else {
        for (int i = 0; i < 3; ++i)
            from[i] = to[i] = run.color.rgb[i];
        from[k] = 255;
        to[k] = 0;
    }
    DrawVerticalRgbGradient(run.ref, run.bar, from[0], to[0], from[1], to[1], from[2], to[2]);
}

// Rows first..last (inside) of the field, from the block.
void DrawFieldRows(int first, int last)
{
    FieldRun& run = *g_field;
    // Rows outside the field are cut off, so the pointer into the block stays within it.
    first = std::max(first, 0);
    last = std::min(last, run.height - 1);
    if (!HaveBlock() || first > last)
        return;
    const ShortRect at(run.field.left, static_cast<int16_t>(run.field.top + first), run.field.right,
                       static_cast<int16_t>(run.field.top + last + 1));
    DrawPixelBuffer(run.ref, at, run.block.data() + static_cast<size_t>(first) * run.width * 4, run.width,
                    last - first + 1);
}

void MarkerPoint(int* x, int* y)
{
    // The way back from ColorFromFieldPoint. The extents are right - left and bottom - top because
    // those edges are inside the field.
    const FieldRun& run = *g_field;
    const FieldAxes axes = ColorFieldAxes(g_fieldModel, run.k);
    const int16_t* v = run.color.Of(g_fieldModel);
    *x = run.field.left + FieldOffsetOf(v[axes.xComponent], run.field.right - run.field.left, axes.xStart, axes.xEnd);
    *y = run.field.top + FieldOffsetOf(v[axes.yComponent], run.field.bottom - run.field.top, axes.yStart, axes.yEnd);
}

// The cross: black lines beside both bars, then the white bars, over the
// field's own pixels, all clipped to the field.
void DrawMarker()
{
    FieldRun& run = *g_field;
    if (!HaveBlock())
        return;
    // Takes the old cross away by drawing its rows again from the block; marker's bottom is
    // exclusive, hence the - 1.
    if (run.marker.IsEmpty() == 0)
        DrawFieldRows(run.marker.top - run.field.top, run.marker.bottom - 1 - run.field.top);
    int px = 0, py = 0;
    MarkerPoint(&px, &py);
    // One pixel more than the arm on each side, for the black lines beside the bars. Away from the
    // edges this is a square of 10 + 1 + 1 + 1 + 10 = 23 pixels.
    const int left = std::max<int>(px - kMarkerArm - 1, run.field.left);
    const int right = std::min<int>(px + kMarkerArm + 1, run.field.right);
    const int top = std::max<int>(py - kMarkerArm - 1, run.field.top);
    const int bottom = std::min<int>(py + kMarkerArm + 1, run.field.bottom);
    const int w = right - left + 1, h = bottom - top + 1;
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(static_cast<size_t>(w) * h * 4);
    } catch (const std::bad_alloc&) {
        return;
    }
    // The cross is composed over a copy of the field's pixels, so the block stays free of it and
    // can be used to erase it later.
    for (int y = 0; y < h; ++y)
        std::memcpy(pixels.data() + static_cast<size_t>(y) * w * 4,
                    run.block.data() + (static_cast<size_t>(top - run.field.top + y) * run.width +
                                        (left - run.field.left)) * 4,
                    static_cast<size_t>(w) * 4);
    auto put = [&](int x, int y, uint8_t value) {
        if (x < left || x > right || y < top || y > bottom)
            return;
        uint8_t* p = pixels.data() + (static_cast<size_t>(y - top) * w + (x - left)) * 4;
        p[1] = p[2] = p[3] = value;
    };
    // Black goes first: a black line crosses the other white bar, for instance at (px, py - 1),
    // and the second pass must win there.
    for (int pass = 0; pass < 2; ++pass) {
        for (int d = -kMarkerArm; d <= kMarkerArm; ++d) {
            if (pass == 0) {
                put(px + d, py - 1, 0);
                put(px + d, py + 1, 0);
                put(px - 1, py + d, 0);
                put(px + 1, py + d, 0);
            } else {
                put(px + d, py, 255);
                put(px, py + d, 255);
            }
        }
    }
    const ShortRect at(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right + 1),
                       static_cast<int16_t>(bottom + 1));
    DrawPixelBuffer(run.ref, at, pixels.data(), w, h);
    // Remembered for the next call, which erases this area.
    run.marker = at;
}

void DrawFieldBlock()
{
    FieldRun& run = *g_field;
    if (run.busy != 0 || !HaveBlock())
        return;
    DrawFieldRows(0, run.height - 1);
    // The full redraw has already removed the cross, so DrawMarker need not repaint its rows.
    run.marker = ShortRect();
    DrawMarker();
}

void RedrawColorField()
{
    FieldRun& run = *g_field;
    if (run.busy != 0 || !HaveBlock())
        return;
    // Needed after a change of model, of k or of the slider's component. For the other two
    // components moving the marker is enough.
    RenderColorField(run.block.data(), run.width, run.height, g_fieldModel, run.k, run.color);
    ++run.renders;
    DrawFieldBlock();
}

void Paint()
{
    // The palette is realized before anything is drawn with it.
    RealizeViewPalette(&g_field->whole);
    DrawPreview();
    DrawFieldBlock();
    DrawSliderGradient();
    g_field->grid->DrawAll();
}

// ---- The selected cell and the fields -------------------------------------------------

void ApplyToCell()
{
    FieldRun& run = *g_field;
    const int16_t cell = run.grid->GetSelectionStart();
    uint8_t entry[4] = {0, 0, 0, 0};
    // The entry is read first so that its fourth byte goes back unchanged; without an entry for
    // the cell nothing is written.
    if (run.grid->GetEntry(entry, cell) == 0)
        return;
    for (int i = 0; i < 3; ++i)
        entry[i] = static_cast<uint8_t>(run.color.rgb[i]);
    run.grid->SetEntry(entry, cell, 1);
}

void TakeColor(const uint8_t* entry)
{
    FieldColor& c = g_field->color;
    // Three bytes are taken; the entry's fourth is not part of the colour.
    for (int i = 0; i < 3; ++i)
        c.rgb[i] = entry[i];
    SyncFieldColorModels(&c, kPaletteModelRgb);
}

void ShowFields()
{
    const int16_t* v = Components();
    for (int i = 0; i < 3; ++i) {
        const int32_t value = v[i];
        SetDialogItemValue(g_field->ref, static_cast<int16_t>(kColorFieldFirstEdit + i), &value);
    }
}

void SetSliderFromComponent()
{
    FieldRun& run = *g_field;
    // An RGB component of 200 puts the slider at 55.
    SetSliderValue(run.ref, kColorFieldSlider, kSliderLowThumb,
                   static_cast<int16_t>(run.sliderMaximum - Components()[run.k]));
}

// A component typed or set by the slider.
void ComponentChanged(int i, int32_t value)
{
    FieldRun& run = *g_field;
    int16_t* v = Components();
    // Hue needs the full comparison: 300 and 44 share their low byte. An unchanged value ends
    // here, so a box written by the program cannot start another round of updates.
    const bool same = g_fieldModel == kPaletteModelHsb ? value == v[i] : (value & 0xFF) == (v[i] & 0xFF);
    if (same)
        return;
    v[i] = static_cast<int16_t>(value);
    SyncFieldColorModels(&run.color, g_fieldModel);
    DrawPreview();
    ApplyToCell();
    // The slider's component changes the field's picture but not the gradient, whose ends replace
    // it. The other two change the gradient and the marker but not the picture.
    if (i == run.k) {
        // During a slider drag the field is not rendered at each step; OnSliderSet does it at the
        // end.
        if (run.sliderWriting == 0) {
            SetSliderFromComponent();
            RedrawColorField();
        }
    } else {
        DrawSliderGradient();
        DrawMarker();
    }
}

// The callback is given a code but no item, so each edit box gets its own instance with its
// component built in.
template <int I>
void OnEdit(int16_t code)
{
    if (code != kEditChanged)
        return;
    const auto* typed =
        static_cast<const int32_t*>(GetDialogItemValue(g_field->ref, static_cast<int16_t>(kColorFieldFirstEdit + I)));
    // A missing or out-of-range value leaves the colour alone, as may happen halfway through
    // typing.
    if (typed == nullptr || *typed < 0 || *typed > FieldComponentMaximum(g_fieldModel, I))
        return;
    ComponentChanged(I, *typed);
}

// ---- The slider -----------------------------------------------------------------------

void OnSliderMoving()
{
    FieldRun& run = *g_field;
    // For hue, slider position 60 means 360 - 60 = 300.
    const int32_t value = run.sliderMaximum - GetSliderValue(run.ref, kColorFieldSlider, kSliderLowThumb);
    // Set before the box is written, since that write may come back through OnEdit. If it has
    // applied the value already, the direct call below finds it unchanged and does nothing.
    run.sliderWriting = 1;
    SetDialogItemValue(run.ref, static_cast<int16_t>(kColorFieldFirstEdit + run.k), &value);
    if (value >= 0 && value <= run.sliderMaximum)
        ComponentChanged(run.k, value);
    run.sliderWriting = 0;
}

void OnSliderSet()
{
    OnSliderMoving();
    RedrawColorField();
}

void SelectSliderComponent()
{
    FieldRun& run = *g_field;
    const auto* index = static_cast<const int16_t*>(GetDialogItemValue(run.ref, kColorFieldComponent));
    // No selection, or one out of range, falls back to the first component.
    run.k = index != nullptr && *index >= 0 && *index <= 2 ? *index : 0;
    run.sliderMaximum = FieldComponentMaximum(g_fieldModel, run.k);
    int16_t page = 8;
    // The page step, also used for the ticks, follows the range: 15 of 360 for hue, 5 of 100 for
    // the other HSB components, 8 of 255 otherwise.
    if (g_fieldModel == kPaletteModelHsb)
        page = run.k == 0 ? 15 : 5;
    SetSliderRange(run.ref, kColorFieldSlider, 0, run.sliderMaximum,
                   static_cast<int16_t>(run.sliderMaximum - Components()[run.k]));
    SetSliderSteps(run.ref, kColorFieldSlider, 1, page);
    SetSliderTicks(run.ref, kColorFieldSlider, page);
    // A new k swaps the field's axes, so the picture has to be rendered again and not just its
    // marker moved.
    RedrawColorField();
    DrawSliderGradient();
}

uint16_t FirstComponentName(int model)
{
    // The first of three consecutive string ids; the caller adds 1 and 2 for the other names.
    return model == kPaletteModelHsb ? 1085 : model == kPaletteModelCmy ? 1088 : 1082;
}

// The model chosen in the combo box. The colour's three forms are kept in
// step at every change, so a switch shows the same colour in the other
// terms and writes no cell.
void SwitchFieldColorModel()
{
    FieldRun& run = *g_field;
    const auto* index = static_cast<const int16_t*>(GetDialogItemValue(run.ref, kColorFieldModel));
    // The combo box index is used as the model itself, so the list must keep the order of the
    // model constants.
    g_fieldModel = index != nullptr && *index >= 0 && *index <= 2 ? *index : kPaletteModelRgb;
    const uint16_t first = FirstComponentName(g_fieldModel);
    const uint16_t names[3] = {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2)};
    for (int i = 0; i < 3; ++i) {
        char text[32] = "";
        LoadResourceString(names[i], text, sizeof text);
        SetDialogItemText(run.ref, static_cast<int16_t>(kColorFieldFirstLabel + i), text);
        // The limits change before ShowFields writes the values: a hue of 300 would not fit a box
        // still limited to 255.
        const int32_t maximum = FieldComponentMaximum(g_fieldModel, i);
        SetDialogItemMaximum(run.ref, static_cast<int16_t>(kColorFieldFirstEdit + i), &maximum);
    }
    RefillComboBoxStringIds(run.ref, kColorFieldComponent, 3, names, 0, SelectSliderComponent);
    ShowFields();
    DrawPreview();
    // Comes last because it reads the refilled component list, then sets k, the slider's range and
    // the field's picture for the new model.
    SelectSliderComponent();
}

// ---- The field ------------------------------------------------------------------------

// The point's colour; false when neither component changes.
bool ColorFromFieldPoint(ShortPoint point)
{
    FieldRun& run = *g_field;
    const ShortRect& f = run.field;
    // A drag beyond the field goes on at the nearest edge.
    const int x = std::clamp<int>(point.x, f.left, f.right);
    const int y = std::clamp<int>(point.y, f.top, f.bottom);
    const FieldAxes axes = ColorFieldAxes(g_fieldModel, run.k);
    const int xv = FieldValueAt(x - f.left, f.right - f.left, axes.xStart, axes.xEnd);
    const int yv = FieldValueAt(y - f.top, f.bottom - f.top, axes.yStart, axes.yEnd);
    int16_t* v = Components();
    // Saves the redraws when the mouse moves without leaving the values.
    if (v[axes.xComponent] == xv && v[axes.yComponent] == yv)
        return false;
    v[axes.xComponent] = static_cast<int16_t>(xv);
    v[axes.yComponent] = static_cast<int16_t>(yv);
    SyncFieldColorModels(&run.color, g_fieldModel);
    return true;
}

void FieldChanged(bool toCell)
{
    // The field's picture stays valid because the slider's component has not moved; the gradient
    // has to follow, since it is built from the two that have.
    DrawMarker();
    ShowFields();
    DrawPreview();
    DrawSliderGradient();
    if (toCell)
        ApplyToCell();
}

bool OverField(ShortPoint point)
{
    const ShortRect& f = g_field->field;
    // All four edges count as inside, as in the field's rectangle.
    return point.x >= f.left && point.x <= f.right && point.y >= f.top && point.y <= f.bottom;
}

// The field's cursor over the field, the arrow elsewhere (a drag goes on
// beyond the field's edges); the background hook agrees, so the two never
// take turns.
void FieldCursor(ShortPoint point) { SetCursorShape(OverField(point) ? kColorFieldCursor : kCursorArrow); }

void OnFieldDown(uint32_t, ShortPoint point)
{
    g_field->fieldDragging = 1;
    FieldCursor(point);
    if (ColorFromFieldPoint(point))
        FieldChanged(true);
}

void OnFieldMove(uint32_t, ShortPoint point)
{
    FieldCursor(point);
    if (g_field->fieldDragging != 0 && ColorFromFieldPoint(point))
        FieldChanged(true);
}

void OnFieldUp(uint32_t, ShortPoint point)
{
    g_field->fieldDragging = 0;
    if (ColorFromFieldPoint(point))
        FieldChanged(false);
}

// ---- The grid -------------------------------------------------------------------------

int16_t CellAt(ShortPoint point)
{
    const SwatchPalette& grid = *g_field->grid;
    // -1 stands for no cell; the grid handlers test for it before they pick.
    if (grid.ContainsPoint(point) == 0)
        return -1;
    return grid.CellFromPoint(point);
}

void PickCell(int16_t cell)
{
    FieldRun& run = *g_field;
    // Updates the selection, the colour and the preview only. During a drag over the grid the edit
    // boxes, slider and field wait for OnGridUp.
    run.grid->SelectCell(cell);
    uint8_t entry[4] = {0, 0, 0, 0};
    run.grid->GetEntry(entry, cell);
    TakeColor(entry);
    DrawPreview();
}

void OnGridDown(uint32_t, ShortPoint point)
{
    g_field->gridDragging = 1;
    const int16_t cell = CellAt(point);
    SetCursorShape(cell >= 0 ? kPaletteCellCursor : kCursorArrow);
    // Pressing on the cell already selected does not load it again.
    if (cell >= 0 && cell != g_field->grid->GetSelectionStart())
        PickCell(cell);
}

void OnGridMove(uint32_t, ShortPoint point)
{
    const int16_t cell = CellAt(point);
    SetCursorShape(cell >= 0 ? kPaletteCellCursor : kCursorArrow);
    if (g_field->gridDragging != 0 && cell >= 0 && cell != g_field->grid->GetSelectionStart())
        PickCell(cell);
}

void OnGridUp(uint32_t, ShortPoint point)
{
    // A release whose press was not in the grid is ignored.
    if (g_field->gridDragging == 0)
        return;
    g_field->gridDragging = 0;
    const int16_t cell = CellAt(point);
    if (cell < 0)
        return;
    // Picked even when it is the selected cell, so the steps below show its stored colour.
    PickCell(cell);
    ShowFields();
    // The slider shows the new cell's value too: left where it was, its next
    // step would throw the colour back to the old cell's value.
    SetSliderFromComponent();
    DrawPreview();
    RedrawColorField();
    DrawSliderGradient();
}

void OnBackgroundMove(uint32_t, ShortPoint point)
{
    // Over the grid and the field their own handlers choose the cursor.
    if (g_field->gridRect.ContainsPoint(point) == 0 && !OverField(point))
        SetCursorShape(kCursorArrow);
}

// ---- Buttons --------------------------------------------------------------------------

void OnRestore()
{
    FieldRun& run = *g_field;
    const int16_t cell = run.grid->GetSelectionStart();
    if (cell < 0 || cell >= run.count)
        return;
    // Until OK, working still holds the opening entries. Just the selected cell goes back to its
    // own; edits to other cells stay.
    const uint8_t* entry = run.working.data() + static_cast<size_t>(cell) * 4;
    run.grid->SetEntry(entry, cell, 1);
    TakeColor(entry);
    ShowFields();
    SetSliderFromComponent();
    DrawSliderGradient();
    DrawPreview();
    RedrawColorField();
}

void Close(int32_t accepted)
{
    FieldRun& run = *g_field;
    // The edited entries are collected here, while the grid still exists; on Cancel working stays
    // as it was.
    if (accepted != 0)
        run.grid->GetEntries(run.working.data(), run.count);
    run.accepted = accepted;
    // With the block empty, any painting that still arrives leaves the field out.
    run.block.clear();
    run.block.shrink_to_fit();
    EndPaletteDialogDisplay(&run.whole);
    CloseDialogRecord(run.ref);
}

void OnOk() { Close(1); }
void OnCancel() { Close(0); }

// ---- Start ----------------------------------------------------------------------------

void InitField()
{
    FieldRun& run = *g_field;
    const WindowRef ref = run.ref;
    DialogRecord* record = GetDialogRecord(ref);
    if (record == nullptr)
        return;
    // The calls below may run handlers that draw the field before its block and the grid are
    // ready.
    run.busy = 1;
    run.accepted = 0;
    BeginPaletteDialogDisplay(ref, &run.whole);
    TakeColor(run.working.data() + static_cast<size_t>(run.initialCell) * 4);
    record->paintHook = Paint;
    record->mouseMoveHook = OnBackgroundMove;
    BindPushButton(ref, IDOK, OnOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    BindPushButton(ref, kColorFieldRestore, OnRestore);
    for (int i = 0; i < 3; ++i) {
        // The boxes start with RGB values and limits; SwitchFieldColorModel sets those of the
        // current model further down.
        static const EditItemProc edits[3] = {OnEdit<0>, OnEdit<1>, OnEdit<2>};
        BindEditInteger(ref, static_cast<int16_t>(kColorFieldFirstEdit + i), 0, 255, run.color.rgb[i], 1, 0, kUnitNone,
                        kUnitNone, edits[i], static_cast<int16_t>(kColorFieldFirstSpin + i));
    }
    AddSliderItem(ref, kColorFieldSlider, 0, 255, 0, 0, kTrackbarStyle, OnSliderSet, OnSliderMoving);
    static const uint16_t models[3] = {290, 291, 293};
    BindComboBoxStringIds(ref, kColorFieldModel, 3, models, static_cast<int16_t>(g_fieldModel), SwitchFieldColorModel);
    static const uint16_t rgbNames[3] = {1082, 1083, 1084};
    BindComboBoxStringIds(ref, kColorFieldComponent, 3, rgbNames, 0, SelectSliderComponent);
    BindUserItem(ref, kColorFieldArea, nullptr, nullptr, OnFieldUp, OnFieldDown, nullptr, OnFieldMove);
    BindUserItem(ref, kColorFieldSliderBar, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    BindUserItem(ref, kColorFieldPreview, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ShowDialogItem(ref, kColorFieldPreview, 0);
    run.field = InnerItemRect(ref, kColorFieldArea);
    // From here on right and bottom are the last pixels inside, so width and height need the + 1:
    // left 1 and right 201 become 1 to 200, a width of 200.
    run.field.right = static_cast<int16_t>(run.field.right - 1);
    run.field.bottom = static_cast<int16_t>(run.field.bottom - 1);
    run.bar = InnerItemRect(ref, kColorFieldSliderBar);
    run.preview = InnerItemRect(ref, kColorFieldPreview);
    run.width = run.field.right - run.field.left + 1;
    run.height = run.field.bottom - run.field.top + 1;
    if (run.width > 0 && run.height > 0) {
        try {
            // Without memory for the picture the dialog still opens, and the field's drawing is
            // skipped.
            run.block.assign(static_cast<size_t>(run.width) * run.height * 4, 255);
        } catch (const std::bad_alloc&) {
            run.block.clear();
        }
    }
    BindUserItem(ref, kColorFieldGrid, nullptr, nullptr, OnGridUp, OnGridDown, nullptr, OnGridMove);
    ShowDialogItem(ref, kColorFieldGrid, 0);
    ShortRect area;
    GetDialogItemRect(ref, kColorFieldGrid, &area);
    run.gridDisplay = ImageWindowRecord{};
    run.gridDisplay.window = record->window;
    run.gridDisplay.clientRect = area;
    run.grid->AttachEntries(&run.gridDisplay, 8, 32, 0, run.count, run.working.data());
    // The item takes the rectangle the grid really covers, so that mouse events and cells match.
    run.grid->GetGridRect(&run.gridRect);
    MoveDialogItem(ref, kColorFieldGrid, run.gridRect);
    // ApplyToCell writes to the selected cell, so one has to be selected before the controls can
    // report changes.
    run.grid->SelectCell(run.initialCell);
    // Fills labels, limits, values and slider for the remembered model; busy holds the field back,
    // so it is rendered once, below.
    SwitchFieldColorModel();
    run.busy = 0;
    // What the busy opening left undone.
    RenderColorField(run.block.data(), run.width, run.height, g_fieldModel, run.k, run.color);
    ++run.renders;
}

} // namespace

int RunColorFieldPaletteDialog(uint8_t* entries, int count)
{
    // A second dialog is refused while one is open, since both would share g_field.
    if (entries == nullptr || count <= 0 || count > INT16_MAX || g_field != nullptr)
        return 0;
    auto run = std::unique_ptr<FieldRun>(new (std::nothrow) FieldRun);
    if (run == nullptr)
        return 0;
    const size_t bytes = static_cast<size_t>(count) * 4;
    try {
        // The dialog edits this copy; the caller's entries are passed on to RunPaletteDialogToEnd.
        run->working.assign(entries, entries + bytes);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    run->count = static_cast<int16_t>(count);
    run->grid.reset(new (std::nothrow) SwatchPalette(static_cast<int32_t>(bytes)));
    if (run->grid == nullptr || !run->grid->IsValid())
        return 0;
    // The foreground cell belongs to a 256-entry palette; a shorter one
    // starts on its last entry.
    run->initialCell = static_cast<int16_t>(std::clamp<int>(GetPaletteForegroundIndex(), 0, count - 1));
    // Must be set before the dialog opens: InitField and every handler reach the run through it.
    g_field = run.get();
    const WindowRef ref = OpenDialogRecord(0, kColorFieldDialog, InitField);
    int result = 0;
    if (ref != kNoWindowRef) {
        // InitField and the handlers take their window from here, so it is stored before the
        // dialog runs.
        run->ref = ref;
        result = RunPaletteDialogToEnd(ref, kColorFieldDialog, &run->whole, run->accepted, run->working.data(), entries, bytes);
    }
    g_field = nullptr;
    return result;
}

int GetColorFieldModel() { return g_fieldModel; }

void SetColorFieldModel(int model)
{
    // An unknown model becomes RGB. An open dialog is not refreshed by this.
    g_fieldModel = model == kPaletteModelHsb || model == kPaletteModelCmy ? model : kPaletteModelRgb;
}

// The grid belongs to the run, so the pointer is good only until the dialog ends.
SwatchPalette* GetColorFieldGrid() { return g_field != nullptr ? g_field->grid.get() : nullptr; }
FieldColor GetColorFieldColor() { return g_field != nullptr ? g_field->color : FieldColor{}; }
int GetColorFieldSliderComponent() { return g_field != nullptr ? g_field->k : 0; }

const uint8_t* GetColorFieldPixels(int* width, int* height)
{
    // Both pointers must be valid: they are written in either case.
    if (g_field == nullptr || g_field->block.empty()) {
        *width = *height = 0;
        return nullptr;
    }
    *width = g_field->width;
    *height = g_field->height;
    return g_field->block.data();
}

ShortRect GetColorFieldRect() { return g_field != nullptr ? g_field->field : ShortRect(); }
// Counts the renderings of this run, the one at the opening included; 0 when no dialog is open.
int GetColorFieldRenders() { return g_field != nullptr ? g_field->renders : 0; }
