// The floating colour palette of the tools, as far as the image windows
// reach it.
#pragma once

struct ImageWindowRecord;

// Brings the palette display mode and the floating colour palette up to
// date after the window's palette changed. The floating palette is not
// built yet, so there is nothing to update.
void SyncColorPalettesWithImage(ImageWindowRecord* window);
