#include "model/ActiveImagePalette.h"

#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "model/ColorPaletteSync.h"
#include "model/UndoStore.h"

int SetActiveImagePalette(const uint8_t* entries)
{
    ImageWindowRecord* window = GetActiveImageWindow();
    ImageDescriptorRecord* image = window != nullptr ? window->image : nullptr;
    if (image == nullptr || image->type != kImageTypeIndexed || entries == nullptr)
        return 1;
    ImagePalette& palette = image->palette;
    const int count = palette.count <= 256 ? palette.count : 256;
    // The colours the image has already (an editor closed with OK and no
    // edit, a palette file of the same colours) change nothing: no undo
    // step, and the picture is not marked changed.
    bool same = true;
    for (int i = 0; i < count && same; ++i)
        same = palette.entries[i][0] == entries[4 * i] && palette.entries[i][1] == entries[4 * i + 1] &&
               palette.entries[i][2] == entries[4 * i + 2];
    if (same)
        return 1;
    if (SaveUndoRegion(image, 0, static_cast<uint8_t>(window->viewMask), 1) != 0)
        return 0;
    palette.tag = NewPaletteTag();
    for (int i = 0; i < count; ++i) {
        palette.entries[i][0] = entries[4 * i];
        palette.entries[i][1] = entries[4 * i + 1];
        palette.entries[i][2] = entries[4 * i + 2];
    }
    image->paletteChanged = 1;
    // New colours are a change of the picture the user sees.
    image->changed = 1;
    // The screen and the windows showing the image take the new colours.
    SyncColorPalettesWithImage(window);
    return 1;
}
