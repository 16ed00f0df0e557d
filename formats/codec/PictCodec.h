// The PICT codec: Macintosh pictures that hold one pixel image (file-type
// code 4), read through the codec frame, and the information reader that
// identifies them. Every number in the file is big-endian; rectangles are
// top, left, bottom, right as signed 16-bit values.
//
// A file is a 512-byte header of zeros, the picture size (16 bits, not
// trusted), the picture frame and the opcodes. A version 1 picture starts
// with the byte pair 0x11 0x01 and has one-byte opcodes; a version 2
// picture has two-byte opcodes and a header opcode (0x0C00) that carries
// the source rectangle. The reader passes over the opcodes it knows the
// length of and decodes the first bitmap opcode:
//
//   0x90 BitsRect        rows stored as they are
//   0x98 PackBitsRect    rows packed, each with its packed length
//   0x9A DirectBitsRect  16- or 32-bit pixels, packed; the 32-bit form
//                        keeps each row as planes (alpha, red, green, blue)
//
// Rows shorter than 8 bytes are stored unpacked and without a length, as
// QuickDraw writes them. Refused with -6015: a header that is not all
// zeros, empty or reversed rectangles, opcodes of unknown length, colour
// tables of more than 256 entries, a row length smaller than the pixels
// need, packType 3, bounds that do not match the frame, and short files.
#pragma once

#include <cstdint>

#include "formats/codec/ImageCodecContext.h"

extern const CodecCallbackSet kPictReaderCallbacks;

int16_t PictReaderOpen(ImageCodecContext* context);
int16_t PictReaderReadRows(ImageCodecContext* context);
int16_t PictReaderClose(ImageCodecContext* context);

// 1 when the open file reads as a PICT file, with *out describing the
// image; 0 otherwise.
int ReadPictImageInfo(HFILE file, ImagePlaneDescriptor* out);

// The number of data bytes after a picture opcode of up to 0xFF that the
// reader passes over; -1 for an opcode whose length is not fixed here.
int PictOpcodeDataBytes(uint16_t opcode);
