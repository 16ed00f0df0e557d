// Reads a rectangle of a plane scaled to another size into a block of rows
// the display path draws: previews, thumbnails and panes that show a plane
// smaller than it is.
#pragma once

#include <cstdint>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

// Bytes a pixel of the preview rows of a plane: 4 for 32-bit planes, 3 for
// 24-bit planes, 1 for others (a 1-bit plane gives 0 and 255).
int PreviewBytesPerPixel(const ImagePlaneDescriptor& plane);

// A new moveable block holding the plane's source rectangle scaled (nearest
// pixel) to the destination rectangle's size, rows of width x
// PreviewBytesPerPixel bytes, top row first. Without `convert` the values
// are the plane's own (a journal thumbnail keeps them); with it, 32-bit
// pixels become a leading 255 and their red, green, blue, and grey values
// are halved to the display path's marked-grey levels. Null when either
// rectangle is empty, the source leaves the plane, or memory fails.
HGLOBAL ReadPreviewPixels(const ImagePlaneDescriptor* plane, const ShortRect& source, const ShortRect& destination,
                          int convert);

// ReadPreviewPixels with conversion inside a progress display whose
// updates are suppressed, as the panes and previews read.
HGLOBAL ReadPreviewPixelsQuietly(const ImagePlaneDescriptor* plane, const ShortRect& source,
                                 const ShortRect& destination);

// Draws a block that ReadPreviewPixels made with `convert` (width x rows
// pixels of the plane) with its top-left pixel at (x, y) of the window,
// through the display path on a temporary window record of the active
// image whose display area is `displayArea`. Indexed planes take the active
// image's palette when that image is indexed too; other one-byte rows are
// marked-grey levels.
void DisplayPreviewPixels(HWND window, const ImagePlaneDescriptor& plane, HGLOBAL pixels, int width, int rows, int x,
                          int y, const ShortRect& displayArea);
