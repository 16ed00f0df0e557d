// Replacing the colour table of the active indexed image as one undoable
// change: the palette lives in the image record, which every undo version
// keeps, so an undo brings the former colours back.
#pragma once

#include <cstdint>

// `entries` holds four bytes per colour (red, green, blue, one byte that is
// ignored), at least as many as the image's palette count. Without an
// active image window, when its image is not indexed, or when the entries
// hold the colours the image has already, nothing changes and the answer
// is 1. 0 when saving undo failed; 1 otherwise, the image then marked
// changed.
int SetActiveImagePalette(const uint8_t* entries);
