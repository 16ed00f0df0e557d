#include "formats/coders/Ccitt.h"

#include "formats/coders/CcittCodes.h"
#include "formats/streams/BufferedCodecFile.h"
#include "services/Limits.h"

#include <cstring>

namespace {

// The end-of-line code has 11 zero bits; the first one of a stream is looked
// for behind at least 12, so that it is found after leading fill.
constexpr int kEolZeros = 11;
constexpr int kFirstEolZeros = 12;

constexpr int kInputEnded = -3;
constexpr int kBadCode = -2;

// The bit reader: the current input byte and the mask of its next bit (0
// when it is used up).
struct CcittBitReader {
    int byte = 0;
    unsigned mask = 0;
};
CcittBitReader g_ccittReader;

// The next bit, or -1 when the input ends.
inline int ReadBit()
{
    CcittBitReader& r = g_ccittReader;
    if (r.mask == 0) {
        r.byte = GetCodecByte();
        if (r.byte < 0)
            return -1;
        r.mask = 0x80;
    }
    const int bit = (r.byte & static_cast<int>(r.mask)) ? 1 : 0;
    r.mask >>= 1;
    return bit;
}

// Reads one code of the colour's tree: its run length, kCcittEolLeaf,
// kBadCode, or kInputEnded.
int ReadRun(const CcittTree& tree)
{
    int node = 0;
    for (;;) {
        const int bit = ReadBit();
        if (bit < 0)
            return kInputEnded;
        node = tree.nodes[node].next[bit];
        if (node == 0)
            return kBadCode;
        if (tree.nodes[node].run != kCcittInner)
            return tree.nodes[node].run;
    }
}

// Sets `count` pixels from pixel x of the row to black; whole bytes at once.
void SetBlack(BYTE* row, int32_t x, int32_t count)
{
    while (count > 0 && (x & 7) != 0) {
        row[x >> 3] = static_cast<BYTE>(row[x >> 3] | (0x80 >> (x & 7)));
        ++x;
        --count;
    }
    if (count >= 8) {
        std::memset(row + (x >> 3), 0xFF, static_cast<size_t>(count >> 3));
        x += count & ~7;
        count &= 7;
    }
    while (count > 0) {
        row[x >> 3] = static_cast<BYTE>(row[x >> 3] | (0x80 >> (x & 7)));
        ++x;
        --count;
    }
}

// Reads the end of line that follows a row: zero bits up to a 1.
int16_t ReadEndOfLine()
{
    int zeros = 0;
    for (;;) {
        const int bit = ReadBit();
        if (bit < 0)
            return -1;
        if (bit == 1)
            return zeros >= kEolZeros ? 0 : -1;
        ++zeros;
    }
}

} // namespace

int16_t DecodeCcittRows(BYTE* destination, int32_t rowBytes, int32_t n, bool endOfLine, int32_t width)
{
    int32_t pixels = 0;
    if (rowBytes <= 0 || n < 0 || width < 0 || !CheckedMul(rowBytes, 8, &pixels) || width > pixels)
        return -1;
    if (width > 0)
        pixels = width;
    const int32_t rows = n / rowBytes;
    BYTE* const limit = destination + n;
    for (int32_t r = 0; r < rows; ++r) {
        BYTE* row = destination + static_cast<size_t>(r) * static_cast<size_t>(rowBytes);
        if (row + rowBytes > limit)
            return -2;
        std::memset(row, 0, static_cast<size_t>(rowBytes));
        g_ccittReader.mask = 0; // every row starts on a byte boundary
        bool white = true;
        bool cutShort = false;
        int32_t x = 0;
        for (;;) {
            const int run = ReadRun(white ? kCcittWhiteTree : kCcittBlackTree);
            if (run == kCcittEolLeaf) {
                cutShort = true;
                break;
            }
            if (run < 0 || run > pixels - x)
                return -1;
            if (!white)
                SetBlack(row, x, run);
            x += run;
            if (run < 64) {
                white = !white;
                if (x == pixels)
                    break;
            }
        }
        if (endOfLine && !cutShort && ReadEndOfLine() < 0)
            return -1;
    }
    return 0;
}

int16_t SkipToFirstEol()
{
    g_ccittReader.mask = 0;
    int zeros = 0;
    for (;;) {
        const int bit = ReadBit();
        if (bit < 0)
            return -1;
        if (bit == 0) {
            ++zeros;
        } else if (zeros >= kFirstEolZeros) {
            return 0;
        } else {
            zeros = 0;
        }
    }
}
