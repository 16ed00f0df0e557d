// PackBits run-length coding of byte rows (TIFF compression 32773 and the
// packed bitmaps of PICT), read and written through the codec buffer; and
// its form for 16-bit pixels (the rows of 16-bit PICT pictures), whose
// literals and runs count two-byte words.
//
// A header byte h (signed) is followed by h + 1 literal bytes when h is 0 to
// 127, or by one byte repeated 1 - h times when h is -127 to -1; -128 is
// skipped.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>

// Decodes exactly rowBytes x rows bytes into `destination`; runs and
// literals may cross row ends. The byte count, or -1 when the input ends
// first or a run or literal reaches past the bytes still expected (nothing
// is then written beyond them).
int32_t UnpackBitsRows(BYTE* destination, int32_t rowBytes, int32_t rows);

// Encodes `rows` rows of rowBytes bytes lying back to back, each row on its
// own. The bytes written, or 0 when a write failed.
int32_t PackBitsRows(const BYTE* source, int32_t rowBytes, int32_t rows);

// The 16-bit form: decodes exactly `words` two-byte words (one row) into
// `destination`; the bytes, or -1 as above.
int32_t UnpackBitsWords(BYTE* destination, int32_t words);
// Encodes one row of `words` two-byte words: runs of two or more equal
// words, literals of the rest. The bytes written, or 0 when a write failed.
int32_t PackBitsWords(const BYTE* source, int32_t words);
