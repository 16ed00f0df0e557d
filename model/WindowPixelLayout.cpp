#include "model/WindowPixelLayout.h"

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
    uint16_t planes = depth == 24 ? 135 : (depth == 32 ? 143 : 129);
    if (GetSelectionDisplayFlags() & 1)
        planes |= kMaskOverlay;
    window->viewMask = planes;
    PrepareWindowPalette(window);
}

int CanShowImagePlanes(const ImageDescriptorRecord* image, const ImageWindowRecord* window)
{
    if (image == nullptr || window == nullptr)
        return 0;
    const unsigned planes = window->viewMask & 0xFFu;
    const unsigned channels = image->depth >= 32 ? 0x0Fu : image->depth >= 24 ? 0x07u : 0x01u;
    const unsigned separate = image->depth > 1 ? 0x70u : 0u;
    const unsigned allowed = channels | separate | 0x80u;
    return planes != 0 && (planes & ~allowed) == 0 ? 1 : 0;
}
