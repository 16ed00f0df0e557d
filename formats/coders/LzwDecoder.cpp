#include "formats/coders/LzwDecoder.h"

#include "formats/streams/BufferedCodecFile.h"
#include "formats/streams/LockedBlock.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kNoCode = -1;

// Each entry is a string: its prefix (the code of the string without its
// last symbol), its last symbol and its length. Entries below the clear
// code are the single symbols.
struct CodeTable {
    uint16_t prefix[kLzwTableSize];
    uint16_t length[kLzwTableSize];
    BYTE suffix[kLzwTableSize];
};

struct LzwDecoderState {
    HGLOBAL tableHandle = nullptr;
    HLOCAL stackHandle = nullptr;
    CodeTable* table = nullptr;
    BYTE* stack = nullptr; // a string spelt out, first symbol at index 0

    LzwVariant variant = LzwVariant::Tiff;
    int dataSize = 8;
    LzwCodeSizes codes = LzwSizesFor(8);
    int width = 9;
    int limit = 511; // the next free code at which the width grows
    int nextFree = 258;

    int previous = kNoCode;
    BYTE previousFirst = 0; // the first symbol of the previous code's string

    // Symbols of the last string that did not fit the caller's request.
    int pendingPosition = 0;
    int pendingEnd = 0;

    uint32_t bits = 0; // the reader's unread bits
    int bitCount = 0;
    int blockLeft = 0; // GIF: data bytes left in the current sub-block

    bool ended = false;
    bool failed = false;
};

LzwDecoderState g_lzwDecoder;

void FreeDecoder()
{
    LzwDecoderState& d = g_lzwDecoder;
    FreeLockedGlobal(&d.tableHandle);
    FreeLockedLocal(&d.stackHandle);
    d = LzwDecoderState{};
}

int LimitFor(LzwVariant variant, int width)
{
    return variant == LzwVariant::Gif ? (1 << width) : (1 << width) - 1;
}

void ResetTable()
{
    LzwDecoderState& d = g_lzwDecoder;
    CodeTable& t = *d.table;
    for (int i = 0; i < d.codes.clear; ++i) {
        t.prefix[i] = static_cast<uint16_t>(i);
        t.suffix[i] = static_cast<BYTE>(i);
        t.length[i] = 1;
    }
    for (int i = d.codes.clear; i <= d.codes.end; ++i) {
        t.prefix[i] = static_cast<uint16_t>(i);
        t.suffix[i] = 0;
        t.length[i] = 0;
    }
    d.nextFree = d.codes.end + 1;
    d.width = d.codes.resetWidth;
    d.limit = LimitFor(d.variant, d.width);
    d.previous = kNoCode;
}

// Adds the previous string plus `symbol` at the next free code; nothing
// once the table is full.
inline void AddEntry(BYTE symbol)
{
    LzwDecoderState& d = g_lzwDecoder;
    if (d.nextFree >= kLzwTableSize)
        return;
    CodeTable& t = *d.table;
    t.prefix[d.nextFree] = static_cast<uint16_t>(d.previous);
    t.suffix[d.nextFree] = symbol;
    t.length[d.nextFree] = static_cast<uint16_t>(t.length[d.previous] + 1);
    ++d.nextFree;
    if (d.nextFree >= d.limit && d.width < kLzwMaxWidth) {
        ++d.width;
        d.limit = LimitFor(d.variant, d.width);
    }
}

// The next code, or -1 when the input ends. After the end code the rest of
// the current input byte is dropped.
template <LzwVariant V>
inline int ReadLzwCode()
{
    LzwDecoderState& d = g_lzwDecoder;
    int code;
    if constexpr (V == LzwVariant::Tiff) {
        while (d.bitCount < d.width) {
            const int byte = GetCodecByte();
            if (byte < 0)
                return -1;
            d.bits = (d.bits << 8) | static_cast<uint32_t>(byte);
            d.bitCount += 8;
        }
        d.bitCount -= d.width;
        code = static_cast<int>((d.bits >> d.bitCount) & ((1u << d.width) - 1));
    } else {
        while (d.bitCount < d.width) {
            if (d.blockLeft == 0) {
                // A zero length is the block terminator: the data ends there.
                const int length = GetCodecByte();
                if (length <= 0)
                    return -1;
                d.blockLeft = length;
            }
            const int byte = GetCodecByte();
            if (byte < 0)
                return -1;
            --d.blockLeft;
            d.bits |= static_cast<uint32_t>(byte) << d.bitCount;
            d.bitCount += 8;
        }
        code = static_cast<int>(d.bits & ((1u << d.width) - 1));
        d.bits >>= d.width;
        d.bitCount -= d.width;
    }
    if (code == d.codes.end) {
        d.bits = 0;
        d.bitCount = 0;
    }
    return code;
}

// Spells out the string of `code` with its first symbol at out[0]; answers
// that first symbol.
inline BYTE SpellString(int code, BYTE* out)
{
    const LzwDecoderState& d = g_lzwDecoder;
    const CodeTable& t = *d.table;
    const int end = d.codes.end;
    BYTE* p = out + t.length[code];
    while (code > end) {
        *--p = t.suffix[code];
        code = t.prefix[code];
    }
    *--p = static_cast<BYTE>(code);
    return *p;
}

// Where decoded symbols go: bytes, or bits packed 8 to a byte.
struct ByteSink {
    BYTE* out;
    int32_t produced = 0;
    int32_t n;

    int32_t Room() const { return n - produced; }
    // Writes a whole string straight into place.
    BYTE PutString(int code, int length)
    {
        const BYTE first = SpellString(code, out + produced);
        produced += length;
        return first;
    }
    void PutSymbols(const BYTE* symbols, int count)
    {
        std::memcpy(out + produced, symbols, static_cast<size_t>(count));
        produced += count;
    }
    void Finish() {}
};

struct BitSink {
    BYTE* out;
    int32_t produced = 0;
    int32_t n;
    BYTE byte = 0;
    unsigned mask = 0x80;

    int32_t Room() const { return n - produced; }
    BYTE PutString(int code, int length)
    {
        BYTE* stack = g_lzwDecoder.stack;
        const BYTE first = SpellString(code, stack);
        PutSymbols(stack, length);
        return first;
    }
    void PutSymbols(const BYTE* symbols, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (symbols[i])
                byte = static_cast<BYTE>(byte | mask);
            mask >>= 1;
            if (mask == 0) {
                *out++ = byte;
                byte = 0;
                mask = 0x80;
            }
        }
        produced += count;
    }
    void Finish()
    {
        if (mask != 0x80)
            *out = byte;
    }
};

template <LzwVariant V, class Sink>
int32_t Decode(Sink& sink)
{
    LzwDecoderState& d = g_lzwDecoder;
    CodeTable& t = *d.table;

    if (d.pendingPosition < d.pendingEnd) {
        const int take = std::min<int32_t>(d.pendingEnd - d.pendingPosition, sink.Room());
        sink.PutSymbols(d.stack + d.pendingPosition, take);
        d.pendingPosition += take;
    }
    while (sink.Room() > 0 && !d.ended) {
        const int code = ReadLzwCode<V>();
        if (code < 0) {
            d.failed = true;
            return -1;
        }
        if (code == d.codes.end) {
            d.ended = true;
            break;
        }
        if (code == d.codes.clear) {
            ResetTable();
            continue;
        }
        // A code below the next free one names a string of the table. The
        // next free code names the string it is defining: the previous
        // string and its own first symbol; the code one beyond it is taken
        // leniently the same way. That needs a previous string and room in
        // the table; any code further on names nothing.
        const bool defined = code < d.nextFree;
        int string = code;
        if (!defined) {
            if (d.previous == kNoCode || code > d.nextFree + 1 || d.nextFree >= kLzwTableSize) {
                d.failed = true;
                return -1;
            }
            string = d.nextFree;
            AddEntry(d.previousFirst);
        }
        const int length = t.length[string];
        BYTE first;
        if (length <= sink.Room()) {
            first = sink.PutString(string, length);
        } else {
            first = SpellString(string, d.stack);
            const int take = sink.Room();
            sink.PutSymbols(d.stack, take);
            d.pendingPosition = take;
            d.pendingEnd = length;
        }
        if (defined && d.previous != kNoCode)
            AddEntry(first);
        d.previous = string;
        d.previousFirst = first;
    }
    sink.Finish();
    return sink.produced;
}

} // namespace

int16_t BeginLzwDecoder(int16_t dataSize, LzwVariant variant)
{
    FreeDecoder();
    if (!LzwDataSizeValid(dataSize))
        return -1;
    LzwDecoderState& d = g_lzwDecoder;
    d.table = static_cast<CodeTable*>(NewLockedGlobal(sizeof(CodeTable), &d.tableHandle));
    d.stack = static_cast<BYTE*>(NewLockedLocal(kLzwTableSize, &d.stackHandle));
    if (!d.table || !d.stack) {
        FreeDecoder();
        return -1;
    }
    d.variant = variant;
    d.dataSize = dataSize;
    d.codes = LzwSizesFor(dataSize);
    ResetTable();
    return 0;
}

int32_t LzwDecodeBytes(BYTE* destination, int32_t n)
{
    LzwDecoderState& d = g_lzwDecoder;
    if (!d.table || d.failed || n < 0)
        return -1;
    if (n == 0)
        return 0;
    if (d.dataSize == 1) {
        BitSink sink{destination, 0, n};
        return d.variant == LzwVariant::Gif ? Decode<LzwVariant::Gif>(sink) : Decode<LzwVariant::Tiff>(sink);
    }
    ByteSink sink{destination, 0, n};
    return d.variant == LzwVariant::Gif ? Decode<LzwVariant::Gif>(sink) : Decode<LzwVariant::Tiff>(sink);
}

void EndLzwDecoder()
{
    LzwDecoderState& d = g_lzwDecoder;
    if (d.table && !d.ended && !d.failed) {
        if (d.variant == LzwVariant::Gif)
            ReadLzwCode<LzwVariant::Gif>();
        else
            ReadLzwCode<LzwVariant::Tiff>();
    }
    FreeDecoder();
}
