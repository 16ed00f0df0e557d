/*
 * Supplies a synchronisation call that ignores its window and does nothing.
 */
#include "tools/ColorPaletteSync.h"

void SyncColorPalettesWithImage(ImageWindowRecord*) {}
