// The screen palette under construction and the two services that fill
// layouts of it: the uniform colour cubes the fixed screen palettes start
// with, and the fitting of the 226-entry screen layout to an indexed
// image's own palette. The display builds its palettes with them and the
// reduction palette offers them to its callers; there is one version of
// each.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;

// 256 entries of red, green, blue and a fourth byte: the screen palette
// being put together before it is installed.
uint8_t* ScreenPaletteEntries();

// Writes a colour cube into the screen palette under construction from
// entry `start`, red changing slowest and blue fastest: count 216 the
// 6 x 6 x 6 cube of step 51 (answers 216), any other count the 5 x 5 x 5
// cube of 0, 63, 127, 191, 255 (answers 125). With `skip` non-zero nothing
// is written and 0 is answered. The fourth byte of each entry is 0.
int FillScreenColorCube(int count, int start, int skip);

// Fits the 226-colour screen layout to an indexed image's palette:
// `screenPalette` (226 entries of 4 bytes) gets, for each colour of the
// 6 x 6 x 6 cube and then each of the greys 17, 34, 68, 85, 119, 136, 170,
// 187, 221, 238, the nearest of the image's colours; `displayTable` (256
// bytes, 248 to 255 left as they are) the cube entries, the screen entries
// of the 16 grey steps and of 16 steps of the tint colour (bytes 0 to 2 of
// `tint`); `indexMap` (256 bytes) the nearest screen entry of every image
// palette entry. Answers the image's palette count; 0 without an image.
int MatchScreenPaletteToImagePalette(uint8_t* screenPalette, uint8_t* displayTable, uint8_t* indexMap,
                                     const ImageDescriptorRecord* image, uint32_t tint);
