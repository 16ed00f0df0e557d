#include "tools/ColorPicker.h"

namespace {
ColorPickerStandIn g_standIn = nullptr;
} // namespace

void SetColorPickerForTests(ColorPickerStandIn standIn) { g_standIn = standIn; }

int16_t RunColorPicker(uint8_t* rgb, uint8_t* cmyk, ColorPickerCallback callback, int32_t isForeground, HWND owner)
{
    if (g_standIn != nullptr)
        return g_standIn(rgb, cmyk, callback, isForeground, owner);
    return 0;
}
