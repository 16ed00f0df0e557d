// The row reducer behind the pixel transfer, the mode conversion, saving to
// indexed files and the clipboard: grey rows become black and white (a
// threshold matrix, or error diffusion with noise-shifted weights that runs
// serpentine), colour rows become palette indexes (the inverse map, a 4 x 4
// ordered dither onto the uniform cube, or Floyd-Steinberg against the
// palette). It drives the dithering kernels of imaging/convert and is
// installed into the image operation calls at start-up, together with the
// clustered halftone of grey tiles along a Hilbert curve.
//
//   BeginColorReduction(flags, 24, width);
//   for each block of rows, top to bottom:
//       ReduceColorsRows(rows, count, width, firstRow, withMask, inverseMap, palette);
//   EndColorReduction();
#pragma once

#include <cstdint>

namespace color_reduction {

// Flag word bits: grey methods 0x20 (clustered 6 x 6), 0x40 (horizontal
// lines), 0x80 (vertical lines), 0x08 (dispersed 4 x 4), none of them a
// threshold of 128, 0x10 grey error diffusion; 0x100 reverses grey rows,
// 0x200 runs the tone curve first; colour: 0x800 ordered dither, 0x1000
// error diffusion, 0x2000 six levels (else five), 0x4000 scale divisor
// 1008 (else 809).
constexpr uint32_t kGreyDiffusion = 0x10;
constexpr uint32_t kReverseRows = 0x100;
constexpr uint32_t kToneCurve = 0x200;
constexpr uint32_t kOrderedDither = 0x800;
constexpr uint32_t kColourDiffusion = 0x1000;
constexpr uint32_t kSixLevels = 0x2000;
constexpr uint32_t kDivisor1008 = 0x4000;

} // namespace color_reduction

// Prepares a reduction of rows of `depth` 8 (grey) or 24 (colour) and
// `width` pixels. 0; -7001 when the error rows cannot be had; -1 when the
// scale table cannot. A second call replaces the first reduction.
int16_t BeginReduction(uint32_t flags, int depth, int width);
// Reduces `count` consecutive rows in place; output rows (one byte per
// pixel, after its mask byte with `withMask`) are packed at the front of
// the block. The grey methods ignore the map and the palette (256 entries
// of 4 bytes). Answers 1.
int ReduceRows(uint8_t* rows, int count, int width, int firstRow, int withMask, const uint8_t* inverseMap,
               const uint8_t* palette);
// Frees what BeginReduction made; 0.
int16_t EndReduction();

// The halftone's cluster length for the transfer's method flags: 19 with
// 0x40000, else 11 with 0x20000, else 7. Answers 1.
int SetHalftoneClusterLength(uint32_t flags);
int HalftoneClusterLength();
// Halftones [top, bottom) x [left, right) of an 8-bit tiled image in
// 128 x 128 tiles: the values are walked along a Hilbert curve in clusters
// of `clusterLength` pixels, each cluster gets as many white pixels as its
// sum (with the carry of the cluster before) is worth, as one run. With
// `toneCurve` the tile runs through the tone curve first. 0, a tiled-memory
// status, or -20 without the tile buffer.
int16_t HalftoneGreyBand(int16_t image, int clusterLength, int toneCurve, int top, int left, int bottom, int right);
// The tile's pixel offsets (row x 128 + column) in curve order.
const uint16_t* HalftoneCurveOrder();

// Puts the reducer and the halftone into the image operation calls.
void InstallColorReduction();
