// The LZW decoder of GIF image data (codes in sub-blocks, least significant
// bit first) and of LZW-compressed TIFF strips (most significant bit first,
// widening one code early), reading through the codec buffer. One decoder
// per process, used from BeginLzwDecoder to EndLzwDecoder:
//
//   BeginLzwDecoder(8, LzwVariant::Tiff);
//   int32_t got = LzwDecodeBytes(strip, stripBytes);
//   EndLzwDecoder();
//
// Outside data is never trusted: the table is set up at the start (data
// without a leading clear code decodes), no entry is added once all 4096
// are used, a code that names no string yet fails the call, and no more
// than the symbols asked for are written.
#pragma once

#include "formats/coders/LzwCodes.h"
#include "platform/win/WinTypes.h"

#include <cstdint>

// Allocates the table and the stack and resets the table. dataSize is 8 for
// TIFF and the GIF code size (1 to 8) for GIF. 0, or -1 when memory fails
// or the data size is out of range.
int16_t BeginLzwDecoder(int16_t dataSize, LzwVariant variant);

// Produces n symbols into `destination`: n bytes, or for data size 1 n
// pixels packed 8 to a byte, most significant first (a part-filled last
// byte is stored with its other bits 0, and the next call starts a new
// byte). Symbols of a string that do not fit are kept for the next call.
// The symbols produced (fewer when the end code came first, 0 after it), or
// -1 when the input ends or holds a code that names no string; after -1
// every later call answers -1. Bytes of the destination after the symbols
// produced may have been written over.
int32_t LzwDecodeBytes(BYTE* destination, int32_t n);

// Reads one more code (normally the end code) unless the end code or an
// error has been met, then frees the table and the stack.
void EndLzwDecoder();
// Frees the table and stack that a decoder that ended keeps for the next
// one (a TIFF file's strips each start a decoder).
void ReleaseLzwDecoderBuffers();
