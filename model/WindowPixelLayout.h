// How an image window shows its image's planes after the image changed
// under it (a new image adopted, a revert, a mode conversion): every
// channel again.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImageWindowRecord;

// Resets the window's viewed planes to all channels of its image's depth
// (129 grey or indexed, 135 RGB, 143 four channels, each with the mask
// plane), keeps the mask overlay as the selection display flags ask and
// the window's own view bits above them (fit in window, averaging),
// prepares the window palette and tells the image commands the window is
// active again (8448), so that the colour palettes and the selection follow
// the image. Nothing happens without a window or image.
void UpdateWindowPixelLayout(ImageWindowRecord* window);

// The viewed planes showing every channel of an image of `depth` with its
// mask plane, and the mask overlay when the selection display flags ask
// for it.
uint16_t AllPlanesViewCode(int depth);
// `viewMask` with its viewed planes and overlay replaced by `planes`; the
// window's own view bits above them (fit in window, averaging) stay.
uint16_t WithViewedPlanes(uint16_t viewMask, uint16_t planes);

// 1 when the window's viewed planes are exactly the layout
// UpdateWindowPixelLayout gives the image's depth (so a window showing the
// mask overlay never matches), else 0.
int WindowLayoutMatchesImage(const ImageDescriptorRecord* image, const ImageWindowRecord* window);

// Non-zero when the window's viewed planes can show the image: a plane mask
// that is not empty and names only channels the image has (one for 1- and
// 8-bit images, three for 24-bit, four for 32-bit), its separate planes
// (not for 1-bit images) or its selection mask.
int CanShowImagePlanes(const ImageDescriptorRecord* image, const ImageWindowRecord* window);
