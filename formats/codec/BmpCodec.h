// The BMP codec: Windows device-independent bitmaps, uncompressed, 1, 4, 8
// or 24 bits per pixel, rows padded to four bytes, stored from the bottom
// row up (or from the top down when the height is negative). A reader and
// a writer set of the codec frame (file-type code 7; 25 writes BMP too),
// and the information reader that identifies BMP files.
//
// With the options word's bit 31 the codec reads and writes packed bitmaps
// in the memory stream (MemoryStream.h) instead of a file: the information
// header comes first, no file header, and the pixels follow the colour
// table. With bit 30 as well the writer puts a 24-byte device-dependent
// bitmap header and the rows in order.
//
//   file header (14, not in memory)  "BM", file size, 0, 0, pixel offset
//   information header (40 or more)  size, width, height, planes 1, bits,
//                                    compression 0, image size, pixels per
//                                    metre x and y, colours used, important
//   colour table                     blue, green, red, 0 per entry
//   pixels                           rows of `stride` bytes
//
// Whatever the file says is checked before it is used: a header that is
// short, a compression, 16 or 32 bits per pixel, a side of 0 or at the
// engine's limits, a colour count beyond the depth, or pixels that reach
// past the end of the file or block is refused with -6015 before anything
// is allocated. A row that cannot be read later is -7003, as is every
// failed write or seek.
#pragma once

#include <cstdint>

#include "formats/codec/ImageCodecContext.h"

extern const CodecCallbackSet kBmpReaderCallbacks;
extern const CodecCallbackSet kBmpWriterCallbacks;

// Reader set.
int16_t ReadBmpHeader(ImageCodecContext* context);
int16_t ReadBmpRows(ImageCodecContext* context);
int16_t BmpReaderClose(ImageCodecContext* context);
// Writer set.
int16_t BmpWriterOpen(ImageCodecContext* context);
int16_t BmpWriterWriteRows(ImageCodecContext* context);
int16_t BmpWriterClose(ImageCodecContext* context);

// 1 when the open file reads as a BMP, with *out describing its image
// (size, depth, type, row bytes, resolution); 0 otherwise.
int ReadBmpImageInfo(HFILE file, ImagePlaneDescriptor* out);

// Resolution as BMP files hold it: pixels per metre from dots per inch,
// rounded; dots per inch from pixels per metre, rounded, 72 for 0 (and for
// values that no dots-per-inch word can hold).
int32_t BmpPixelsPerMetre(uint16_t dotsPerInch);
uint16_t BmpDotsPerInch(int32_t pixelsPerMetre);
