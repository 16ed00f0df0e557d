// The TIFF writer: the codec frame's writer set for file-type code 0. Every
// page of a save becomes one subfile with its own directory in a little-
// endian file:
//
//   page 0       the image (kind 0; with a page choice kind 2)
//   options 0x1  the red, green and blue channels and, when the image has
//                a selection, the mask, as same-size planes (kind 4, keys
//                1 to 4)
//   options 0x2  a thumbnail fitting 96 x 96 (kind 1)
//
// The compression comes from the options word (FormatOptionBits.h): CCITT
// before LZW before PackBits before JPEG, none when no bit is set. Pages
// after the first never use JPEG (they get plain LZW), and pages of more
// than one bit never use CCITT (they get plain LZW too), so every page is
// one that TIFF readers can decode.
//
// Directories are built a tag at a time through TiffDirectory.h. Rows go
// into a strip buffer of at most 32 KB of uncompressed rows, which is
// encoded and appended whenever it fills, so the writer never holds more
// than one strip whatever the image's size; the strip tables are appended
// and the directory's strip entries filled in at the end of the page.
//
// State is module-wide: one TIFF file is written at a time.
#pragma once

#include <cstdint>

#include "formats/codec/ImageCodecContext.h"

extern const CodecCallbackSet kTiffWriterCallbacks;

int16_t TiffWriterOpen(ImageCodecContext* context);
int16_t TiffWriterBeginPage(ImageCodecContext* context);
int16_t TiffWriterWriteRows(ImageCodecContext* context);
int16_t TiffWriterEndPage(ImageCodecContext* context);
int16_t TiffWriterClose(ImageCodecContext* context);

// Appends `count` rows (back to back, `rows`) from row `first` of the
// subfile of the kind and key as strip data, encoded with the compression
// its directory names. count, or 0 on failure (the strip writer is then
// released) or when `flag` is not 0. Strips after the first must start at a
// multiple of RowsPerStrip and hold at most that many rows.
int32_t WriteTiffStripRows(HFILE file, uint32_t kind, int flag, int32_t first, int32_t count, const uint8_t* rows,
                           int16_t key);
// Appends the strip tables of the file's page and fills its entries 273 and
// 279; releases the strip writer in any case. 1 when every write succeeded.
int16_t FinishTiffStrips(HFILE file);

// Installs the TIFF side of JPEG-in-TIFF: the tag calls the JPEG glue
// writes and reads its tags through, the mode query the directory layer
// asks, and the JPEG rows reader of the TIFF reader.
void InstallTiffJpegHooks();

// The worker threads that code the LZW strips of a page: -1 (the default)
// for as many as the machine suits (none on one core, nor for a page of
// less than 2 MB), 0 to code them on the saving thread, 1 to 4 for that
// many on any page of more than one strip. The file is the same either way.
void SetTiffLzwWorkers(int workers);
