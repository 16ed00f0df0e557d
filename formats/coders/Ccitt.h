// CCITT one-dimensional fax coding of bilevel rows (TIFF compression 2, and
// 3 with an end-of-line code after every row), read and written through the
// codec buffer.
//
// Rows are 1 bit per pixel, most significant bit first, 0 white and 1 black;
// a row codes `width` pixels (by default all rowBytes x 8, the spare bits at
// the end of its last byte included) and starts on a byte boundary. Fax
// files of other writers code exactly the image's width, so their readers
// and writers pass it.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>

// Decodes n / rowBytes rows into `destination`. With `endOfLine` each row
// must be followed by an end-of-line code (at least 11 zero bits and a 1).
// 0; -1 for a bad code, a run beyond the row, a missing end of line or the
// end of the input; -2 when a row would not fit the destination; -1 too for a
// width beyond rowBytes x 8. A row cut short by an end-of-line code is white
// to its end; spare bits after the width are white.
int16_t DecodeCcittRows(BYTE* destination, int32_t rowBytes, int32_t n, bool endOfLine, int32_t width = 0);

// Consumes input up to and including the first 1 bit that follows 12 or
// more zero bits (the first end of line of a stream with leading fill).
// 0, or -1 when the input ends first.
int16_t SkipToFirstEol();

// Encodes n / rowBytes rows of `source`. With `endOfLine` the data start
// with an end-of-line code and every row is followed by one, each ending
// with its 1 bit at the end of a byte (so one call codes one strip); without
// it, every row is followed by zero bits up to the next byte boundary. 0, or
// -1 when a write failed or the width is beyond rowBytes x 8.
int16_t EncodeCcittRuns(const BYTE* source, int32_t rowBytes, int32_t n, bool endOfLine, int32_t width = 0);
