// The PSD codec: single-layer Photoshop documents (file-type code 24) read
// and written through the codec frame, and the information reader that
// identifies them. Every number in the file is big-endian.
//
//   header (26 bytes)    "8BPS", version 1, 6 reserved bytes, channels,
//                        height, width (32 bits each), depth, colour mode
//   colour mode data     a length; 768 bytes of palette (256 reds, greens,
//                        blues) for an indexed image
//   image resources      a length and "8BIM" blocks; block 1005 carries the
//                        resolution as 16.16 fixed point
//   layers and masks     a length, skipped on reading, 0 on writing
//   image data           a compression word (0 raw, 1 PackBits) and every
//                        channel's plane, all its rows top to bottom; packed
//                        data starts with a table of 16-bit row lengths
//
// Modes: 0 bitmap (1 bit, a set bit is black, so rows are inverted on both
// sides), 1 grey, 2 indexed, 3 RGB (8 bits a channel). A fourth channel of
// an RGB file (alpha) and further channels are not read.
//
// The writer stores raw planes and seeks to each channel's plane for every
// band, so nothing beyond one band is held. The reader refuses (-6015) bad
// signatures, versions, modes, depths other than 1 and 8, compressions
// other than 0 and 1, sides beyond the image side limits, packed rows
// longer than twice the width or unpacking to anything but one channel row,
// and short files. A file without a resolution reads at 72 dpi.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/codec/ImageCodecContext.h"

extern const CodecCallbackSet kPsdReaderCallbacks;
extern const CodecCallbackSet kPsdWriterCallbacks;

// Reader set.
int16_t PsdReaderOpen(ImageCodecContext* context);
int16_t PsdReaderReadRows(ImageCodecContext* context);
int16_t PsdReaderClose(ImageCodecContext* context);
// Writer set.
int16_t PsdWriterOpen(ImageCodecContext* context);
int16_t PsdWriterWriteRows(ImageCodecContext* context);
int16_t PsdWriterClose(ImageCodecContext* context);

// 1 when the open file reads as a PSD file, with *out describing the
// image; 0 otherwise.
int ReadPsdImageInfo(HFILE file, ImagePlaneDescriptor* out);

// Unpacks one PackBits row of `packedBytes` bytes into exactly `rowBytes`
// bytes: a control byte n of 0 to 127 copies the next n + 1 bytes, -127 to
// -1 (and -128) repeat the next byte 1 - n times. False unless the packed
// bytes give exactly rowBytes bytes.
bool UnpackPsdRow(const uint8_t* packed, size_t packedBytes, uint8_t* row, size_t rowBytes);
