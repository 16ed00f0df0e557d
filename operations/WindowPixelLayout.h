// How an image window shows its image's planes after the image changed
// under it (a new image adopted, a revert): every channel again.
#pragma once

struct ImageWindowRecord;

// Resets the window's viewed planes to all channels of its image's depth
// (129 grey or indexed, 135 RGB, 143 four channels, each with the mask
// plane), keeps the mask overlay as the selection display flags ask, and
// prepares the window palette. Nothing happens without a window or image.
void UpdateWindowPixelLayout(ImageWindowRecord* window);
