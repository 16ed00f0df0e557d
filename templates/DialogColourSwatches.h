// The two colour swatches of a page dialog (outline line and fill, gradient
// first and second colour): user items filled with their colour a pixel
// inside the item's rectangle that open the colour picker when clicked; an
// accepted pick is stored in the dialog's own colour and shown at once. One
// dialog's pair at a time (the picker reports through a plain callback).
#pragma once

#include <cstdint>

#include "services/DialogKitTable.h"

// Binds the items `firstId` and `secondId` of the running dialog to the
// 3-byte colours; the picker opens as the foreground colour's picker for the
// first swatch and the background colour's for the second.
void BindColourSwatchPair(WindowRef ref, int16_t firstId, uint8_t* firstColour, int16_t secondId,
                          uint8_t* secondColour);
