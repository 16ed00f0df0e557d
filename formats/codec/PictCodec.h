// The PICT codec: Macintosh pictures that hold one pixel image (file-type
// code 4), read and written through the codec frame, the second writer of
// code 12, and the information reader that identifies them. Every number in
// the file is big-endian; rectangles are top, left, bottom, right as signed
// 16-bit values.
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
// Rows of 16-bit pixels are packed in whole pixels (runs and literals
// count two-byte words), as QuickDraw packs them. Rows shorter than 8 bytes
// are stored unpacked and without a length, as QuickDraw writes them;
// packed and counted ones (as other writers and ours store them) are told
// apart by whether every row is a count and exactly one row of packed data. Refused with -6015: a header that is not all
// zeros, empty or reversed rectangles, opcodes of unknown length, colour
// tables of more than 256 entries, a row length smaller than the pixels
// need, packType 3, bounds that do not match the frame, and short files.
//
// An embedded picture (kPictOptionEmbedded) has no 512-byte header: it is
// read from the file's current position, or, with no file handle, from the
// memory stream's block laid out as a picture in memory (the size word and
// the frame, the opcodes from byte 10).
//
// The writer writes a version 2 picture: header, one rectangular clip
// region, one PackBitsRect (1, 4 or 8 bits with a colour table) or
// DirectBitsRect (16 or 32 bits), every row packed behind its byte count,
// the end opcode, and the picture size filled in last. Forms: 1 bit for
// bitmaps, 4 bits for 16-level grey (type 8), 8 bits for grey, indexed and
// reduced colour images, 16 bits (5-5-5) for type 9, 32 bits (as planes of
// red, green and blue) for RGB. 1-, 4- and 8-bit pixels are stored inverted
// with tables that map them back (value 0 is white). An embedded picture is
// written from the file's position without the header; a thumbnail
// (kPictOptionThumbnail) is a 120 x 120 page the frame scales the image
// into. The second writer (code 12) has neither the 4- and 16-bit forms nor
// thumbnails, and its 8-bit table is a grey ramp below 24 bits (indexed
// images go out as their greys) and the reduction palette above. Rows go
// out band by band as the frame hands them; nothing holds the whole image.
// A row length of 32768 or more fails with -7003, like every failed write.
#pragma once

#include <cstdint>

#include "formats/codec/ImageCodecContext.h"

extern const CodecCallbackSet kPictReaderCallbacks;
extern const CodecCallbackSet kPictWriterCallbacks;
// File-type code 12.
extern const CodecCallbackSet kPictVariantWriterCallbacks;

int16_t PictReaderOpen(ImageCodecContext* context);
int16_t PictReaderReadRows(ImageCodecContext* context);
int16_t PictReaderClose(ImageCodecContext* context);
int16_t PictWriterOpen(ImageCodecContext* context);
int16_t PictVariantWriterOpen(ImageCodecContext* context);
int16_t PictWriterWriteRows(ImageCodecContext* context);
int16_t PictWriterEndPage(ImageCodecContext* context);
int16_t PictWriterClose(ImageCodecContext* context);

// 1 when the open file reads as a PICT file, with *out describing the
// image; 0 otherwise.
int ReadPictImageInfo(HFILE file, ImagePlaneDescriptor* out);

// The number of data bytes after a picture opcode of up to 0xFF that the
// reader passes over; -1 for an opcode whose length is not fixed here.
int PictOpcodeDataBytes(uint16_t opcode);
