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
#include <cstdlib>
#include <memory>
#include <vector>

// Allocates the dictionary and the sub-block buffer, resets the table and
// writes the clear code. dataSize is 1 (bilevel) to 8. 1, or -1 when memory
// fails or the data size is out of range.
int16_t BeginLzwEncoder(int16_t dataSize, LzwVariant variant);

// Encodes n symbols: bytes for data sizes 2 to 8 (the low dataSize bits of
// each); bits taken most significant first for data size 1, where a byte
// left part-used carries over to the next call. The bytes written so far,
// or 0 when a write failed.
uint32_t LzwEncodeBytes(const BYTE* symbols, uint32_t n);
// Data size 1: the rest of a part-used byte is dropped, so that the next
// call starts with its own first byte (for rows packed in whole bytes
// whose pixels end inside their last byte).
void LzwEndBilevelRow();

// Writes the current string and the end code (and in GIF mode the last
// sub-block) and frees the encoder. The bytes written, exact in TIFF mode;
// GIF mode counts 3 for the ending. 0 when a write failed.
uint32_t EndLzwEncoder();

// The TIFF encoder for a writer coding many strips of bytes: each strip is
// coded in one piece into memory, giving the same bytes as the encoder
// above in TIFF mode with data size 8. The dictionary is a table with an
// entry for every code and byte, so that finding a string costs one load;
// it is allocated once, kept between strips and cleared entry by entry.
class LzwStripEncoder {
public:
    // Allocates the dictionary: false when memory fails.
    bool Begin();
    bool ready() const { return child_ != nullptr; }

    // The room Encode needs for n bytes: every code it can write, and the
    // 8 bytes it stores at a time.
    static uint32_t Bound(uint32_t n) { return n + n / 2 + n / 256 + 32; }

    // After Begin: codes n bytes (fewer than 2^31) into `out`, which has
    // Bound(n) bytes; the bytes of the strip.
    uint32_t Encode(const BYTE* in, uint32_t n, BYTE* out);

private:
    // Clears the entries of the codes below firstFree.
    void Clear(uint32_t firstFree);

    // child_[k << 12 | c] is the code of string c followed by byte k; k
    // when that string is not in the dictionary, being where a string
    // starts again when it cannot go on.
    // Its 2 MB lie in one huge page where the system offers them, so that
    // a fresh encoder meets one fault rather than five hundred.
    struct FreeDictionary {
        void operator()(uint16_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint16_t[], FreeDictionary> child_;
    // made_[c] is the entry that holds code c.
    std::vector<uint32_t> made_;
};
