/*
 * Packs and unpacks PackBits data, with the packed side passing through the shared codec buffer
 * and its error state in g_codecFile. The byte encoder runs from PackBitsRows to PackRow, which
 * holds back a literal or a pair until the bytes after it show how to code it, then writes through
 * PackedOutput. The word encoder keeps nothing pending: it looks ahead, then writes each piece at
 * once. Both decoders count down what is still expected and check a piece's length against that
 * before storing any of it.
 */
#include "formats/coders/PackBits.h"

#include "formats/streams/BufferedCodecFile.h"
#include "services/Limits.h"

#include <algorithm>
#include <cstring>

namespace {

// Literals of up to this many bytes (headers 0 to 7) are copied byte by
// byte; longer ones in one block copy.
constexpr int kShortLiteral = 8;
// The longest run the encoder looks for.
constexpr int kLongestRun = 127;
constexpr int kLongestLiteral = 128;

// The encoder's output with its byte count; failed tells of a write error.
struct PackedOutput {
    int32_t written = 0;
    bool failed = false;

    // The header is 1 - length as a signed byte, so a run of 3 is written as -2, the byte 254.
    // length must be 2 to 128: a length of 1 would give 0, the header of a one-byte literal.
    void Run(BYTE value, int length)
    {
        PutCodecByte(static_cast<BYTE>(1 - length));
        PutCodecByte(value);
        Note(2);
    }
    // A literal in pieces of at most 128 bytes.
    void Literal(const BYTE* bytes, int length)
    {
        while (length > 0 && !failed) {
            const int piece = std::min(length, kLongestLiteral);
            PutCodecByte(static_cast<BYTE>(piece - 1));
            // A failed block write is put into g_codecFile.error so that Note finds it the same
            // way as an error already standing there. The count grows even then, but PackBitsRows
            // drops it on failure.
            if (!g_codecFile.error && WriteCodecBytes(bytes, static_cast<uint32_t>(piece)) < 0)
                g_codecFile.error = -1;
            Note(1 + piece);
            bytes += piece;
            length -= piece;
        }
    }
    void Note(int bytes)
    {
        if (g_codecFile.error)
            failed = true;
        written += bytes;
    }
};

// What PackRow has read but not yet written. In Literal, n bytes from start are waiting; in
// TwoByteRun it is the pair at start, and n is not used.
enum class Pending { None, Literal, TwoByteRun };

// The first position from i on where three equal bytes start, or the row's
// end. Runs of one or two bytes only lengthen a pending literal, so a
// literal reaches up to there.
int32_t NextRunOfThree(const BYTE* row, int32_t i, int32_t rowBytes)
{
    for (; i + 2 < rowBytes; ++i)
        if (row[i] == row[i + 1] && row[i] == row[i + 2])
            return i;
    return rowBytes;
}

// For example, A A B C C C first holds the pair A A, turns it into the literal A A B when B comes
// alone, and writes that when the run of C is found: 4 bytes for the literal and 2 for the run.
void PackRow(const BYTE* row, int32_t rowBytes, PackedOutput& out)
{
    Pending state = Pending::None;
    const BYTE* start = row; // the pending literal or two-byte run
    int n = 0;               // its length
    int32_t i = 0;
    while (i < rowBytes && !out.failed) {
        if (state == Pending::Literal) {
            const int32_t next = NextRunOfThree(row, i, rowBytes);
            n += next - i;
            i = next;
            if (i == rowBytes)
                break;
        }
        const BYTE c = row[i];
        // A longer run is split: 130 equal bytes become a run of 127 and a run of 3.
        const int32_t limit = std::min<int32_t>(rowBytes - i, kLongestRun);
        int run = 1;
        while (run < limit && row[i + run] == c)
            ++run;
        switch (state) {
        case Pending::None:
            if (run == 1) {
                state = Pending::Literal;
                start = row + i;
                n = 1;
            } else if (run == 2) {
                state = Pending::TwoByteRun;
                start = row + i;
            } else {
                out.Run(c, run);
            }
            break;
        case Pending::Literal:
            if (run <= 2) {
                n += run;
            } else {
                out.Literal(start, n);
                out.Run(c, run);
                state = Pending::None;
            }
            break;
        case Pending::TwoByteRun:
            if (run == 1) {
                // The pair and c read better as one literal of three.
                state = Pending::Literal;
                // start still points at the pair, so a length of 3 takes in c, which lies right
                // behind it.
                n = 3;
            } else if (run == 2) {
                out.Run(*start, 2);
                // The first pair is written, but the new one waits in its turn, since a single
                // byte may follow it.
                start = row + i;
            } else {
                out.Run(*start, 2);
                out.Run(c, run);
                state = Pending::None;
            }
            break;
        }
        i += run;
    }
    // The state is local to the row, so whatever is pending must be written here or its bytes
    // would be lost.
    if (state == Pending::Literal)
        out.Literal(start, n);
    else if (state == Pending::TwoByteRun)
        out.Run(*start, 2);
}

} // namespace

int32_t UnpackBitsRows(BYTE* destination, int32_t rowBytes, int32_t rows)
{
    int32_t expected = 0;
    if (rowBytes < 0 || rows < 0 || !CheckedMul(rowBytes, rows, &expected))
        return -1;
    BYTE* out = destination;
    int32_t left = expected;
    while (left > 0) {
        const int header = GetCodecByte();
        // The end of input has to be tested before the header is narrowed to a signed byte: 255 is
        // a valid header, and as -1 it means a run of 2.
        if (header < 0)
            return -1;
        const int h = static_cast<int8_t>(header);
        if (h == -128)
            continue;
        if (h < 0) {
            const int length = 1 - h;
            const int value = GetCodecByte();
            if (value < 0 || length > left)
                return -1;
            std::memset(out, value, static_cast<size_t>(length));
            out += length;
            left -= length;
        } else {
            const int length = h + 1;
            if (length > left)
                return -1;
            if (length <= kShortLiteral) {
                for (int k = 0; k < length; ++k) {
                    const int value = GetCodecByte();
                    // Input that ends here leaves the earlier bytes of the literal in the
                    // destination, so after -1 its contents may be partly filled.
                    if (value < 0)
                        return -1;
                    *out++ = static_cast<BYTE>(value);
                }
            } else {
                if (ReadCodecBytes(out, static_cast<uint32_t>(length)) < 0)
                    return -1;
                out += length;
            }
            left -= length;
        }
    }
    return expected;
}

// The result is also 0 for negative sizes and when there is nothing to encode, so 0 alone does not
// prove a failed write.
int32_t PackBitsRows(const BYTE* source, int32_t rowBytes, int32_t rows)
{
    if (rowBytes < 0 || rows < 0)
        return 0;
    PackedOutput out;
    for (int32_t r = 0; r < rows && !out.failed; ++r)
        PackRow(source + static_cast<size_t>(r) * static_cast<size_t>(rowBytes), rowBytes, out);
    return out.failed ? 0 : out.written;
}

int32_t UnpackBitsWords(BYTE* destination, int32_t words)
{
    if (words < 0)
        return -1;
    BYTE* out = destination;
    // Counts words, not bytes; the literal read, the step of out and the result therefore double
    // it.
    int32_t left = words;
    while (left > 0) {
        const int header = GetCodecByte();
        if (header < 0)
            return -1;
        const int h = static_cast<int8_t>(header);
        if (h == -128)
            continue;
        const int length = h < 0 ? 1 - h : h + 1;
        if (length > left)
            return -1;
        if (h < 0) {
            const int high = GetCodecByte();
            const int low = GetCodecByte();
            if (high < 0 || low < 0)
                return -1;
            for (int k = 0; k < length; ++k) {
                *out++ = static_cast<BYTE>(high);
                *out++ = static_cast<BYTE>(low);
            }
        } else {
            if (ReadCodecBytes(out, static_cast<uint32_t>(2 * length)) < 0)
                return -1;
            out += 2 * length;
        }
        left -= length;
    }
    return 2 * words;
}

int32_t PackBitsWords(const BYTE* source, int32_t words)
{
    if (words < 0)
        return 0;
    // Joins two bytes for comparison only. Reading by bytes means source needs no 16-bit
    // alignment.
    auto word = [source](int32_t i) { return static_cast<unsigned>(source[2 * i] << 8 | source[2 * i + 1]); };
    int32_t written = 0;
    int32_t i = 0;
    while (i < words) {
        int32_t run = 1;
        // Runs here may reach 128 words, header -127, one more than the byte encoder looks for.
        // The skipped header -128 is never produced.
        while (i + run < words && run < kLongestLiteral && word(i + run) == word(i))
            ++run;
        if (run >= 2) {
            const BYTE unit[3] = {static_cast<BYTE>(1 - run), source[2 * i], source[2 * i + 1]};
            if (WriteCodecBytes(unit, 3) < 0)
                return 0;
            written += 3;
            i += run;
            continue;
        }
        // A literal up to the next pair of equal words.
        int32_t n = 1;
        // The words 1 2 3 3 give a literal of two words (5 bytes), which stops before the equal
        // pair, then a run of 2 (3 bytes), so 8 is returned.
        while (i + n < words && n < kLongestLiteral && !(i + n + 1 < words && word(i + n) == word(i + n + 1)))
            ++n;
        const BYTE header = static_cast<BYTE>(n - 1);
        if (WriteCodecBytes(&header, 1) < 0 || WriteCodecBytes(source + 2 * i, static_cast<uint32_t>(2 * n)) < 0)
            return 0;
        written += 1 + 2 * n;
        i += n;
    }
    return written;
}
