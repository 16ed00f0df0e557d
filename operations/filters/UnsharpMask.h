// Unsharp masking of the current plane's selection: the plane is blurred in
// place, then every byte moves away from its blurred value in proportion to
// the amount, unless the two differ by no more than the threshold. The
// unblurred pixels come from the plane's older version, which saving undo
// before the call left untouched.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

struct ImageDescriptorRecord;

// Amount 0 .. 100 (held to that range), radius 2 .. 64 (held), threshold
// 0 .. 255. 0; -7001 when memory fails or the plane has no older version of
// its own size to read the unblurred pixels from (nothing is changed then);
// or the status of a failed or cancelled pass.
int16_t UnsharpMaskArea(ImageDescriptorRecord* image, uint16_t layout, int amount, int radius, int threshold);

// The factor f = 100 - trunc(49 x amount / 100) of an amount held to 0 .. 100.
int UnsharpFactor(int amount);
// Sets the factor and threshold that UnsharpCombineRows uses.
void SetUnsharpParameters(int factor, int threshold);
// Combines every byte of a tile: the destination holds the blurred bytes B
// and receives the result, the source holds the unblurred bytes O. Within
// the threshold the result is O, else (f x O - (100 - f) x B) / (2f - 100)
// truncated toward zero and held to 0 .. 255.
void UnsharpCombineRows(uint8_t* destination, const ShortRect& tile, const uint8_t* source);
