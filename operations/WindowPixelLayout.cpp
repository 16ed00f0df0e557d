/*
 * Rebuilds the view mask from the image's depth, dropping whatever channel choice the window held.
 */
#include "operations/WindowPixelLayout.h"

#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "prefs/PreferencesBlock.h"

namespace {
constexpr uint16_t kMaskOverlay = 0x200;
} // namespace

void UpdateWindowPixelLayout(ImageWindowRecord* window)
{
    if (window == nullptr || window->image == nullptr)
        return;
    const int depth = window->image->depth;
    // In hex 0x87, 0x8F and 0x81: bit 7 plus one low bit per channel.
    uint16_t planes = depth == 24 ? 135 : (depth == 32 ? 143 : 129);
    if (GetSelectionDisplayFlags() & 1)
        planes |= kMaskOverlay;
    window->viewMask = planes;
    PrepareWindowPalette(window);
}
