// The LZW encoder of GIF image data and of LZW-compressed TIFF strips,
// writing through the codec buffer. One encoder per process, used from
// BeginLzwEncoder to EndLzwEncoder:
//
//   BeginLzwEncoder(8, LzwVariant::Tiff);
//   LzwEncodeBytes(row, rowBytes);      // as often as there are rows
//   uint32_t stripBytes = EndLzwEncoder();
//
// The table holds at most 4093 codes: when it is full the encoder sends a
// clear code and starts again, so a 12-bit code always suffices.
#pragma once

#include "formats/coders/LzwCodes.h"
#include "platform/win/WinTypes.h"

#include <cstdint>

// Allocates the dictionary and the sub-block buffer, resets the table and
// writes the clear code. dataSize is 1 (bilevel) to 8. 1, or -1 when memory
// fails or the data size is out of range.
int16_t BeginLzwEncoder(int16_t dataSize, LzwVariant variant);

// Encodes n symbols: bytes for data sizes 2 to 8 (the low dataSize bits of
// each); bits taken most significant first for data size 1, where a byte
// left part-used carries over to the next call. The bytes written so far,
// or 0 when a write failed.
uint32_t LzwEncodeBytes(const BYTE* symbols, uint32_t n);

// Writes the current string and the end code (and in GIF mode the last
// sub-block) and frees the encoder. The bytes written, exact in TIFF mode;
// GIF mode counts 3 for the ending. 0 when a write failed.
uint32_t EndLzwEncoder();
