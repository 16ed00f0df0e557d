// Companion thumbnail files: a small image stored beside a picture (the
// extension made of '!' and two letters of the picture's, services/FilePath.h)
// so that folders of slow formats show their thumbnails at once.
//
// The companion is an 8-bit Windows bitmap with a 256-entry palette, the
// thumbnail's colours reduced to the uniform colour cube:
//
//   0     "BM", file size 1078 + h x s, 0, 1078 (offset of the rows)
//   14    40-byte information header: w, h (positive, bottom row first),
//         1 plane, 8 bits, no compression, h x s, 3700 x 3700 pixels per
//         metre, 256 colours used, 0 important
//   54    256 palette entries of blue, green, red, 0
//   1078  the rows, bottom row first, w index bytes padded with zeros to s
//
// where s is w rounded up to a multiple of 4.
#pragma once

#include <cstdint>

class MediaFile;

// Stores the thumbnail (rows of `rowBytes` bytes, top row first, 24-bit
// RGB or 8-bit grey) as the entry's companion file when the preferences ask
// for thumbnails to be saved. 1 when the file was written completely; 0
// otherwise, and then no companion file is left behind.
int WriteThumbnailCompanion(MediaFile* entry, const void* bits, int16_t width, int16_t rowBytes, int16_t height,
                            int16_t depth);

// Writes the companion file itself at `path`, whatever the preferences say:
// 1 or 0 as above.
int WriteThumbnailCompanionFile(const char* path, const void* bits, int16_t width, int16_t rowBytes, int16_t height,
                                int16_t depth);
