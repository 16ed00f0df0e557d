/*
 * Carries one colour pick between a caller and an installed dialog. RunColorPicker records the
 * caller's buffers, callback and target in g_pending, then hands the same buffers to the opener
 * together with ColorPickerCompleted. When that completion arrives, during the opener call or
 * later, it finds its destination in g_pending and passes an accepted colour to the shared picker
 * record, the buffers, the current colours if asked, and last the callback.
 */
#include "tools/ColorPicker.h"

#include <cstring>

#include "imaging/image/ImageWindows.h"
#include "prefs/PreferencesBlock.h"
#include "tools/CurrentColors.h"

namespace {

ColorPickerStandIn g_standIn = nullptr;
ColorPickerDialogOpener g_opener = nullptr;

// The pending pick: the caller's variables, callback and target.
struct PendingPick {
    uint8_t* rgb = nullptr;
    uint8_t* cmyk = nullptr;
    ColorPickerCallback callback = nullptr;
    int32_t isForeground = 0;
};
PendingPick g_pending;

// Tests the window count first, so GetActiveImage is not called when no image window is open.
bool ActiveImageIsFourChannel()
{
    const ImageDescriptorRecord* image = CountImageWindows() > 0 ? GetActiveImage() : nullptr;
    return image != nullptr && image->depth == 32;
}

} // namespace

void SetColorPickerForTests(ColorPickerStandIn standIn) { g_standIn = standIn; }
void SetColorPickerDialogOpener(ColorPickerDialogOpener opener) { g_opener = opener; }

int16_t RunColorPicker(uint8_t* rgb, uint8_t* cmyk, ColorPickerCallback callback, int32_t isForeground, HWND owner)
{
    if (g_standIn != nullptr)
        return g_standIn(rgb, cmyk, callback, isForeground, owner);
    // Stored before the opener runs, because a modal dialog completes inside that call and
    // ColorPickerCompleted reads these fields.
    g_pending = PendingPick{rgb, cmyk, callback, isForeground};
    if (g_opener == nullptr)
        return 0;
    return g_opener(rgb, cmyk, ActiveImageIsFourChannel() ? 1 : 0, ColorPickerCompleted, owner);
}

void ColorPickerCompleted(const uint8_t* rgb, const uint8_t* cmyk, int32_t accepted, int32_t apply)
{
    // A cancelled pick stops here: buffers and current colours stay as they were and the callback
    // is not called.
    if (accepted == 0 || rgb == nullptr || cmyk == nullptr)
        return;
    PickerColorRecord& picked = PickerColorState();
    picked.red = rgb[0];
    picked.green = rgb[1];
    picked.blue = rgb[2];
    picked.cyan = cmyk[0];
    picked.magenta = cmyk[1];
    picked.yellow = cmyk[2];
    picked.black = cmyk[3];
    // The picker may hand back the caller's own variables.
    uint8_t chosenRgb[4], chosenCmyk[4];
    // Both inputs need four readable bytes, the spare RGB byte included.
    std::memcpy(chosenRgb, rgb, 4);
    std::memcpy(chosenCmyk, cmyk, 4);
    if (g_pending.rgb != nullptr)
        std::memcpy(g_pending.rgb, chosenRgb, 4);
    if (g_pending.cmyk != nullptr)
        std::memcpy(g_pending.cmyk, chosenCmyk, 4);
    if (apply != 0) {
        if (g_pending.isForeground != 0) {
            SetForegroundColor(chosenRgb);
            SetForegroundCmyk(chosenCmyk);
        } else {
            SetBackgroundColor(chosenRgb);
            SetBackgroundCmyk(chosenCmyk);
        }
        SetCurrentGreyFromColor(g_pending.isForeground);
        CurrentColorsChanged();
    }
    if (g_pending.callback != nullptr)
        g_pending.callback(g_pending.rgb != nullptr ? g_pending.rgb : chosenRgb,
                           g_pending.cmyk != nullptr ? g_pending.cmyk : chosenCmyk);
}
