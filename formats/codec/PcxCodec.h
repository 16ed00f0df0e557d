// The PCX codec: PCX files read and written, single pages of multi-page
// DCX files read. A reader and a writer set of the codec frame (file-type
// code 2) and the information reader that identifies PCX and DCX files.
//
//   header (128 bytes)   10, version, 1 (run-length), bits per pixel per
//                        plane, xmin, ymin, xmax, ymax, resolution, 16-colour
//                        map, 0, planes, bytes per plane line, palette kind
//   pixel data           each plane line run-length coded on its own: a
//                        byte 0xC0 + n (n = 0 to 63) repeats the next byte n
//                        times, any other byte stands for itself
//   256-colour palette   12 and 768 bytes of red, green, blue at the end of
//                        an 8-bit image
//
// A DCX file is the magic B1 68 DE 3A, a table of 32-bit page offsets
// ending with 0, and complete PCX images at those offsets. The page read is
// the image record's number field (0 without a record); its 256-colour
// palette is the one at the end of that page, before the next page's
// offset.
//
// Read: 1 bit x 1 plane (bilevel), 4 bits x 1 plane (16 colours, read as
// 8-bit indices), 8 bits x 1 plane (grey or indexed) and 8 bits x 3 planes
// (RGB). Everything else, sizes the header cannot hold and plane lines too
// short for the width are refused with -6015 before anything is allocated.
// Written: bilevel (version 3), 8-bit and 24-bit (version 5), lines padded
// to an even length with 0xFF.
#pragma once

#include <cstdint>

#include "formats/codec/ImageCodecContext.h"

extern const CodecCallbackSet kPcxReaderCallbacks;
extern const CodecCallbackSet kPcxWriterCallbacks;

constexpr uint32_t kDcxMagic = 0x3ADE68B1u;

// Reader set.
int16_t PcxReaderOpen(ImageCodecContext* context);
int16_t PcxReaderBeginPage(ImageCodecContext* context);
int16_t PcxReaderReadRows(ImageCodecContext* context);
int16_t PcxReaderClose(ImageCodecContext* context);
// Writer set.
int16_t PcxWriterOpen(ImageCodecContext* context);
int16_t PcxWriterWriteRows(ImageCodecContext* context);
int16_t PcxWriterClose(ImageCodecContext* context);

// The pages of the open file from its start: those a DCX table lists (up to
// its first 0, at most 1023), 1 for a plain PCX file, 0 when the file cannot
// be read.
int CountDcxPages(HFILE file);

// 1 when the open file reads as PCX (or DCX, its first page), with *out
// describing the image; 0 otherwise. Leaves the codec buffer alone.
int ReadPcxImageInfo(HFILE file, ImagePlaneDescriptor* out);

// Run-length codes one plane line of n bytes taken `step` bytes apart,
// padded with 0xFF to an even length, into `out` (room for 2 x (n + 1)
// bytes); the bytes written.
size_t EncodePcxLine(const uint8_t* line, size_t n, size_t step, uint8_t* out);
