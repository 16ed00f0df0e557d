#include "model/WindowPixelLayout.h"

#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "model/ImageCommands.h"
#include "prefs/PreferencesBlock.h"

namespace {
constexpr uint16_t kMaskOverlay = 0x200;
// The planes viewed and the overlay; the bits above them are how the window
// shows any picture (fitted to the window, averaged reductions) and stay.
constexpr uint16_t kLayoutBits = 0x2FF;

uint16_t LayoutForDepth(int depth) { return depth == 24 ? 135 : (depth == 32 ? 143 : 129); }
} // namespace

uint16_t AllPlanesViewCode(int depth)
{
    uint16_t planes = LayoutForDepth(depth);
    if (GetSelectionDisplayFlags() & 1)
        planes |= kMaskOverlay;
    return planes;
}

uint16_t WithViewedPlanes(uint16_t viewMask, uint16_t planes)
{
    return static_cast<uint16_t>((viewMask & ~kLayoutBits) | planes);
}

void UpdateWindowPixelLayout(ImageWindowRecord* window)
{
    if (window == nullptr || window->image == nullptr)
        return;
    window->viewMask = WithViewedPlanes(window->viewMask, AllPlanesViewCode(window->image->depth));
    PrepareWindowPalette(window);
    ExecuteImageCommand(window, kNoticeWindowActivated);
}

int WindowLayoutMatchesImage(const ImageDescriptorRecord* image, const ImageWindowRecord* window)
{
    if (image == nullptr || window == nullptr)
        return 0;
    // The view bits above the layout and the overlay (zoom fit, averaging)
    // are no part of it.
    return (window->viewMask & 0x3FF) == LayoutForDepth(image->depth) ? 1 : 0;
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
