/*
 * Holds an empty function: its window pointer is not read, so null is accepted.
 */
#include "tools/ColorPalettes.h"

void SyncColorPalettesWithImage(ImageWindowRecord*) {}
