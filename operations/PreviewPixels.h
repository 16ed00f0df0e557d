// Small scaled copies of a plane's pixels: the journal file's thumbnail and
// the preview panes read a plane through this.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

struct ImagePlaneDescriptor;

// A new moveable block holding the plane's `source` rectangle scaled to the
// size of `destination` (each destination pixel takes the source pixel its
// centre falls on): rows of (depth x width + 7) / 8 bytes at the plane's
// depth, 8 bits a pixel for planes below 8 (a 1-bit plane gives 0 and 255),
// the top row first. With `convert` 0 the values are the plane's own; no
// other conversion is made here yet. Null when a rectangle is empty, lies
// outside the plane, or memory or the tiled memory fails.
HGLOBAL ReadPreviewPixels(const ImagePlaneDescriptor* plane, const ShortRect& source, const ShortRect& destination,
                          int convert);
