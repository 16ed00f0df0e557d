// The TIFF reader: the codec frame's reader set for file-type code 0, a
// strip reader that delivers any run of rows from any subfile, and the
// services the image entries and the quick thumbnails use (information,
// thumbnail, page count). Directories and tags are read through
// TiffDirectory.h; strips are decoded with the LZW, CCITT and PackBits
// coders.
//
// What a file can hold for this reader:
//   the main image (kind 0) or, with a page chosen (SetTiffPage), page n
//   (kind 2 with PageNumber n); 1-bit, 4-bit and 8-bit grey or palette, RGB
//   (extra samples are dropped) and CMYK, one plane, in strips that are
//   uncompressed, CCITT 1-D (compression 2), LZW with or without the
//   horizontal predictor, or PackBits;
//   same-size extra planes (kind 4, keys 1 to 4: red, green, blue, mask),
//   which become extra pages;
//   a reduced-resolution image (kind 1), the thumbnail.
// JPEG-compressed files (compression 6) open and are read by the JPEG glue
// (SetTiffJpegRowsReader); until it is installed their rows fail with
// -6015.
//
// State is module-wide: one TIFF file is read at a time.
#pragma once

#include <cstdint>

#include "formats/codec/ImageCodecContext.h"

// The open sets the options-word bits of the TIFF save options
// (FormatOptionBits.h), so that a later Save offers the file's own
// compression: one for the compression (LZW with the predictor's bit or the
// plain one) and the thumbnail bit when the file has a reduced-resolution
// image.

extern const CodecCallbackSet kTiffReaderCallbacks;

int16_t TiffReaderOpen(ImageCodecContext* context);
int16_t TiffReaderBeginPage(ImageCodecContext* context);
int16_t TiffReaderReadRows(ImageCodecContext* context);
int16_t TiffReaderEndPage(ImageCodecContext* context);
int16_t TiffReaderClose(ImageCodecContext* context);

// With `flag` set, the next open reads page `page` (kind 2, key page)
// instead of the main image; the choice holds until the next end of page.
void SetTiffPage(int flag, int16_t page);
// The page choice in force: true and the page when one is set.
bool GetTiffPageChoice(int16_t* page);
// The subfile the last open chose (its kind and key), for the JPEG glue's
// tag reads.
void GetTiffReadSubfile(uint32_t* kind, int16_t* key);

// Runs the open on a context of its own with the file and no image record;
// 1 and the image's description in *out, whose number field holds the
// page count (1, or for a two-plane bilevel image the consecutive pages
// found), or 0.
int ReadTiffImageInfo(HFILE file, ImagePlaneDescriptor* out);
// Reads the reduced-resolution image whole: 1 with its description and a
// moveable block of its rows (width x height bytes for 8 bits, three times
// that for 24, (width + 1) x 16 for other depths), or 0.
int ReadTiffThumbnail(HFILE file, ImagePlaneDescriptor* out, HGLOBAL* block);
// 1 when the file has a main image; otherwise the pages of kind 2 with the
// keys 1, 2, ... up to the first missing one.
int16_t CountTiffPages(HFILE file);

// Reads `count` rows from `first` of the subfile into `destination`: the
// rows read, 0 on failure or when `flag` is not 0. count x row bytes must
// fit `size` and stay below 65536.
int16_t ReadTiffStripRows(HFILE file, uint32_t kind, int flag, int32_t first, int32_t count, uint8_t* destination,
                          uint32_t size, int16_t key);
// Reads the subfile's directory and prepares the strip reader: 1 or 0.
int16_t FindTiffSubfile(HFILE file, uint32_t kind, int16_t key);
// Ends the byte buffer and, when the file is the strip reader's, frees its
// tables and strip buffer.
void CloseTiffReader(HFILE file);

// The side block of the last two-plane image opened (tag 333: a 16-bit
// length and that many bytes), or null; *size its length.
const uint8_t* GetTiffSideBlock(uint16_t* size);

// The rows callback of JPEG-compressed files, installed by the JPEG glue;
// null puts back the refusal (-6015).
void SetTiffJpegRowsReader(CodecCallback reader);
