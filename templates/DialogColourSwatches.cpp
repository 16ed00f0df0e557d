/*
 * Ties two dialog items to two colours owned by the caller. Binding records the pair in one shared
 * state, which the paint and click callbacks look up by swatch number. A click opens the colour
 * picker, whose callback writes the chosen bytes to the bound colour and repaints that item. A new
 * binding replaces the pair, so the earlier dialog must be finished by then.
 */
#include "templates/DialogColourSwatches.h"

#include <cstring>

#include "model/HsbColor.h"
#include "services/DialogItems.h"
#include "services/DrawingWrappers.h"
#include "tools/ColorPicker.h"

namespace {

// The colour pointers are borrowed: their bytes must stay alive while the dialog can still paint
// or pick.
struct SwatchPair {
    WindowRef ref = kNoWindowRef;
    int16_t ids[2] = {};
    uint8_t* colours[2] = {};
    int picking = -1; // the swatch the colour picker works for
};
SwatchPair g_swatches;

void PaintSwatch(int which, ShortRect rect)
{
    const uint8_t* c = g_swatches.colours[which];
    if (c == nullptr)
        return;
    BeginDialogDrawing(g_swatches.ref);
    // Leaves a pixel free all round: an item of 10, 10, 30, 24 is filled from 11, 11 to 29, 23.
    FillColorRect(g_swatches.ref,
                  ShortRect(static_cast<int16_t>(rect.left + 1), static_cast<int16_t>(rect.top + 1),
                            static_cast<int16_t>(rect.right - 1), static_cast<int16_t>(rect.bottom - 1)),
                  RgbColor{c[0], c[1], c[2]});
    EndDialogDrawing(g_swatches.ref);
}

void OnColourPicked(const uint8_t* rgb, const uint8_t*)
{
    const int which = g_swatches.picking;
    if (rgb == nullptr || which < 0 || g_swatches.colours[which] == nullptr)
        return;
    // Stored before painting, because PaintSwatch reads the bound bytes. Without an item rectangle
    // the colour is still kept.
    std::memcpy(g_swatches.colours[which], rgb, 3);
    ShortRect rect;
    if (GetDialogItemRect(g_swatches.ref, g_swatches.ids[which], &rect) != 0)
        PaintSwatch(which, rect);
}

void PickColour(int which)
{
    const uint8_t* c = g_swatches.colours[which];
    if (c == nullptr)
        return;
    // Set before the picker runs, as its callback has no other way to tell which swatch was
    // clicked.
    g_swatches.picking = which;
    uint8_t rgb[4] = {c[0], c[1], c[2], 0};
    // Its CMYK form too: a CMYK picture opens the picker on that.
    uint8_t cmyk[4] = {};
    CmykFromRgb(rgb[0], rgb[1], rgb[2], &cmyk[0], &cmyk[1], &cmyk[2], &cmyk[3]);
    RunColorPicker(rgb, cmyk, OnColourPicked, which == 0 ? 1 : 0, GetDialogWindow(g_swatches.ref));
}

} // namespace

void BindColourSwatchPair(WindowRef ref, int16_t firstId, uint8_t* firstColour, int16_t secondId,
                          uint8_t* secondColour)
{
    // Filled before the items are bound; their callbacks capture nothing and find the dialog and
    // colours here.
    g_swatches = SwatchPair{ref, {firstId, secondId}, {firstColour, secondColour}, -1};
    BindUserItem(
        ref, firstId, nullptr, [](ShortRect rect) { PaintSwatch(0, rect); },
        [](uint32_t, ShortPoint) { PickColour(0); }, nullptr, nullptr, nullptr);
    BindUserItem(
        ref, secondId, nullptr, [](ShortRect rect) { PaintSwatch(1, rect); },
        [](uint32_t, ShortPoint) { PickColour(1); }, nullptr, nullptr, nullptr);
}
