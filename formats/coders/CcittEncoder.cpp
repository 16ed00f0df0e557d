#include "formats/coders/Ccitt.h"

#include "formats/coders/CcittCodes.h"
#include "formats/streams/BufferedCodecFile.h"
#include "services/Limits.h"

namespace {

// Packs codes most significant bit first into bytes for the codec buffer.
struct CodePacker {
    uint32_t bits = 0;
    int count = 0; // bits pending, below 8 between calls
    bool failed = false;

    void Put(CcittCode code)
    {
        bits = (bits << code.length) | code.bits;
        count += code.length;
        while (count >= 8) {
            count -= 8;
            Byte(static_cast<BYTE>(bits >> count));
        }
    }
    void Byte(BYTE value)
    {
        PutCodecByte(value);
        if (g_codecFile.error)
            failed = true;
    }
    // The part-filled byte with zero bits after the codes (also when it is
    // empty, for the end of line).
    void FlushByte()
    {
        Byte(static_cast<BYTE>(bits << (8 - count)));
        bits = 0;
        count = 0;
    }
};

void PutRun(CodePacker& packer, int32_t run, bool white)
{
    const int terminating = white ? kCcittWhiteTerminating : kCcittBlackTerminating;
    const int makeUp = white ? kCcittWhiteMakeUp : kCcittBlackMakeUp;
    while (run >= kCcittLongestMakeUp) {
        packer.Put(kCcittCodes[makeUp + kCcittLongestMakeUp / 64]);
        run -= kCcittLongestMakeUp;
    }
    if (run >= 64) {
        packer.Put(kCcittCodes[makeUp + run / 64]);
        run %= 64;
    }
    packer.Put(kCcittCodes[terminating + run]);
}

// The pixels of one colour from pixel x on, at most up to the row's end.
int32_t RunLength(const BYTE* row, int32_t x, int32_t pixels, bool white)
{
    const BYTE whole = white ? 0x00 : 0xFF;
    const int32_t start = x;
    for (;;) {
        if ((x & 7) == 0) {
            while (x < pixels && row[x >> 3] == whole)
                x += 8;
            if (x >= pixels)
                break;
        }
        const bool black = (row[x >> 3] & (0x80 >> (x & 7))) != 0;
        if (black == white)
            break;
        ++x;
        if (x >= pixels)
            break;
    }
    return (x < pixels ? x : pixels) - start;
}

} // namespace

int16_t EncodeCcittRuns(const BYTE* source, int32_t rowBytes, int32_t n, bool endOfLine, int32_t width)
{
    int32_t pixels = 0;
    if (rowBytes <= 0 || n < 0 || width < 0 || !CheckedMul(rowBytes, 8, &pixels) || width > pixels)
        return -1;
    if (width > 0)
        pixels = width;
    const int32_t rows = n / rowBytes;
    CodePacker packer;
    if (endOfLine && rows > 0) {
        // The data start with an end of line too, as fax decoders (and
        // SkipToFirstEol) look for one before the first row.
        packer.Byte(0x00);
        packer.Byte(0x01);
    }
    for (int32_t r = 0; r < rows && !packer.failed; ++r) {
        const BYTE* row = source + static_cast<size_t>(r) * static_cast<size_t>(rowBytes);
        bool white = true;
        int32_t x = 0;
        while (x < pixels) {
            const int32_t run = RunLength(row, x, pixels, white);
            PutRun(packer, run, white);
            x += run;
            white = !white;
        }
        if (!endOfLine) {
            if (packer.count > 0)
                packer.FlushByte();
        } else {
            // The 11 zero bits of the end of line need a whole zero byte
            // when more than 4 bits of the last byte are used.
            const bool needsZeroByte = packer.count > 4;
            packer.FlushByte();
            if (needsZeroByte)
                packer.Byte(0x00);
            packer.Byte(0x01);
        }
    }
    return packer.failed ? -1 : 0;
}
