// The selection rectangle of a plane recomputed from its selection mask,
// after a writer of the mask (a blur of the mask, a border, a wand).
#pragma once

#include "imaging/image/ImagePlaneDescriptor.h"

// Sets the plane's selection rectangle to the smallest rectangle within
// `search` that holds every non-zero byte of the plane's mask there. A mask
// with no set byte in `search`, or a scan without memory, leaves the
// selection rectangle equal to `search`.
void ComputeMaskBounds(ImagePlaneDescriptor* plane, const ShortRect& search);
