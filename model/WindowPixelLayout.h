// How an image window shows its image's planes after the image changed
// under it (a new image adopted, a revert): every channel again.
#pragma once

struct ImageDescriptorRecord;
struct ImageWindowRecord;

// Resets the window's viewed planes to all channels of its image's depth
// (129 grey or indexed, 135 RGB, 143 four channels, each with the mask
// plane), keeps the mask overlay as the selection display flags ask, and
// prepares the window palette. Nothing happens without a window or image.
void UpdateWindowPixelLayout(ImageWindowRecord* window);

// Non-zero when the window's viewed planes can show the image: a plane mask
// that is not empty and names only channels the image has (one for 1- and
// 8-bit images, three for 24-bit, four for 32-bit), its separate planes
// (not for 1-bit images) or its selection mask.
int CanShowImagePlanes(const ImageDescriptorRecord* image, const ImageWindowRecord* window);
