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

// Reads the plane's source rectangle, scaled by the pixel transfer to the
// size of the destination rectangle, into `block`, which must hold
// width x height x 4 bytes of the destination: the block is filled with 255,
// then the pixels are appended one after another as the transfer delivers
// them, top row first, PreviewBytesPerPixel bytes each. Without `convert`
// the values are the plane's own (a journal thumbnail keeps them); with it,
// a CMYK pixel becomes 255 and its red, green and blue (4 bytes), and a grey
// plane's values are halved to the display path's marked-grey levels; other
// pixels are copied. 0, or the failure (-7001 for a block too small or
// rectangles outside the plane, the transfer's status).
int16_t ReadPreviewPixelsInto(HGLOBAL block, const ImagePlaneDescriptor* plane, const ShortRect& source,
                              const ShortRect& destination, int convert);

// A new moveable block of width x height x 4 bytes read as
// ReadPreviewPixelsInto reads; null when either rectangle is empty, the
// source leaves the plane, memory fails or the reading fails.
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
// image's palette when that image is indexed too; a grey plane's rows are
// marked-grey levels (halved), other one-byte rows plain grey values.
void DisplayPreviewPixels(HWND window, const ImagePlaneDescriptor& plane, HGLOBAL pixels, int width, int rows, int x,
                          int y, const ShortRect& displayArea);
