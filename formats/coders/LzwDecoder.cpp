#include "formats/coders/LzwDecoder.h"

#include "formats/streams/BufferedCodecFile.h"
#include "formats/streams/LockedBlock.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kNoCode = -1;

// Each entry is a string: its prefix (the code of the string without its
// last symbol) in bits 0 to 11, its last symbol in bits 12 to 19 and its
// length in bits 20 to 31 (no string is longer than the 4096 codes less
// the single symbols and the clear and end codes). Entries below the clear
// code are the single symbols. One word per entry makes following a string
// down its prefixes one load a symbol.
//
// Following the prefixes costs a dependent load per symbol, so a string is
// copied instead from where it last came out, when that is in the
// destination of the current call: every string is the one before it plus
// one symbol, so the string a code adds lies right where the previous code's
// string came out. `where` holds that place as a count of the symbols
// decoded since the start.
struct CodeTable {
    uint32_t entries[kLzwTableSize];
    int64_t where[kLzwTableSize];
};

constexpr uint32_t Entry(uint32_t prefix, uint32_t symbol, uint32_t length)
{
    return prefix | (symbol << 12) | (length << 20);
}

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
    int64_t previousWhere = 0; // where the previous code's string came out

    // The symbols decoded since the start, and so the place of the first
    // symbol of the current call's destination.
    int64_t produced = 0;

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

// The table and stack of the decoder that ended last, kept for the next:
// a TIFF file decodes one strip after another, often thousands of them, and
// each would otherwise allocate and free its 52 KB.
struct SpareBuffers {
    HGLOBAL tableHandle = nullptr;
    HLOCAL stackHandle = nullptr;
    CodeTable* table = nullptr;
    BYTE* stack = nullptr;
};
SpareBuffers g_spare;

void FreeDecoder()
{
    LzwDecoderState& d = g_lzwDecoder;
    if (d.table != nullptr && d.stack != nullptr && g_spare.table == nullptr) {
        g_spare = SpareBuffers{d.tableHandle, d.stackHandle, d.table, d.stack};
    } else {
        FreeLockedGlobal(&d.tableHandle);
        FreeLockedLocal(&d.stackHandle);
    }
    d = LzwDecoderState{};
}

// Where decoded symbols go: bytes, or bits packed 8 to a byte.
struct ByteSink {
    static constexpr bool kCopiesStrings = true;
    BYTE* out;
    int32_t produced = 0;
    int32_t n;

    int32_t Room() const { return n - produced; }
    // The place for a whole string, spelt out straight into it.
    BYTE* StringPlace() { return out + produced; }
    void Took(int count) { produced += count; }
    void PutSymbols(const BYTE* symbols, int count)
    {
        std::memcpy(out + produced, symbols, static_cast<size_t>(count));
        produced += count;
    }
    void Finish() {}
};

struct BitSink {
    static constexpr bool kCopiesStrings = false;
    BYTE* out;
    int32_t produced = 0;
    int32_t n;
    BYTE byte = 0;
    unsigned mask = 0x80;

    int32_t Room() const { return n - produced; }
    // Strings are spelt out on the stack and packed from there.
    BYTE* StringPlace() { return g_lzwDecoder.stack; }
    void Took(int count) { PutSymbols(g_lzwDecoder.stack, count); }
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

// The decoder at work: a copy of the decoding state in locals (and of the
// codec buffer's read position), stored back when done, so that the symbols
// it writes cannot make the compiler reload it.
template <LzwVariant V>
class Expander {
public:
    explicit Expander(LzwDecoderState& d)
        : d_(d), entries_(d.table->entries), where_(d.table->where), clear_(d.codes.clear), end_(d.codes.end),
          width_(d.width), limit_(d.limit), nextFree_(d.nextFree), previous_(d.previous),
          previousFirst_(d.previousFirst), previousWhere_(d.previousWhere), bits_(d.bits), bitCount_(d.bitCount),
          blockLeft_(d.blockLeft)
    {
    }

    void Store()
    {
        input_.Store();
        d_.width = width_;
        d_.limit = limit_;
        d_.nextFree = nextFree_;
        d_.previous = previous_;
        d_.previousFirst = previousFirst_;
        d_.previousWhere = previousWhere_;
        d_.bits = bits_;
        d_.bitCount = bitCount_;
        d_.blockLeft = blockLeft_;
    }

    void Reset()
    {
        for (int i = 0; i < clear_; ++i)
            entries_[i] = Entry(static_cast<uint32_t>(i), static_cast<uint32_t>(i), 1);
        // The clear and end codes name no string and are never spelt out.
        for (int i = clear_; i <= end_; ++i)
            entries_[i] = Entry(static_cast<uint32_t>(i), 0, 0);
        nextFree_ = end_ + 1;
        width_ = d_.codes.resetWidth;
        limit_ = Limit(width_);
        previous_ = kNoCode;
    }

    // Decodes into the sink until it is full or the end code comes: the
    // symbols produced, or -1 when the input ends or a code names nothing.
    template <class Sink>
    int32_t Decode(Sink& sink, int64_t start)
    {
        while (sink.Room() > 0) {
            const int code = ReadCode();
            if (code < 0)
                return -1;
            if (code == end_) {
                d_.ended = true;
                break;
            }
            if (code == clear_) {
                Reset();
                continue;
            }
            // A code below the next free one names a string of the table.
            // The next free code names the string it is defining: the
            // previous string and its own first symbol; the code one beyond
            // it is taken leniently the same way. That needs a previous
            // string and room in the table; any code further on names
            // nothing.
            const bool defined = code < nextFree_;
            int string = code;
            if (!defined) {
                if (previous_ == kNoCode || code > nextFree_ + 1 || nextFree_ >= kLzwTableSize)
                    return -1;
                string = nextFree_;
                AddEntry(previousFirst_);
            }
            const int length = static_cast<int>(entries_[string] >> 20);
            const int64_t here = start + sink.produced;
            BYTE first;
            if (length <= sink.Room()) {
                if constexpr (Sink::kCopiesStrings) {
                    // A string that came out earlier in this call (and so
                    // lies wholly before `here`) is copied from there.
                    const int64_t from = where_[string];
                    BYTE* const place = sink.StringPlace();
                    if (defined && from >= start) {
                        const BYTE* source = sink.out + (from - start);
                        if (length <= 16 && sink.Room() >= 16)
                            std::memmove(place, source, 16); // the bytes after the string are written over later
                        else
                            std::memcpy(place, source, static_cast<size_t>(length));
                        first = *place;
                    } else {
                        first = Spell(string, place);
                    }
                    where_[string] = here;
                } else {
                    first = Spell(string, sink.StringPlace());
                }
                sink.Took(length);
            } else {
                // The rest waits on the stack for the next call.
                first = Spell(string, d_.stack);
                const int take = sink.Room();
                sink.PutSymbols(d_.stack, take);
                d_.pendingPosition = take;
                d_.pendingEnd = length;
            }
            if (defined && previous_ != kNoCode)
                AddEntry(first);
            previous_ = string;
            previousFirst_ = first;
            previousWhere_ = here;
        }
        sink.Finish();
        return sink.produced;
    }

    // The next code, or -1 when the input ends. TIFF takes the bits of each
    // byte most significant first; GIF least significant first, from
    // sub-blocks. After the end code the rest of the current byte is dropped.
    int ReadCode()
    {
        int code;
        if constexpr (V == LzwVariant::Tiff) {
            while (bitCount_ < width_) {
                const int byte = input_.Get();
                if (byte < 0)
                    return -1;
                bits_ = (bits_ << 8) | static_cast<uint32_t>(byte);
                bitCount_ += 8;
            }
            bitCount_ -= width_;
            code = static_cast<int>((bits_ >> bitCount_) & ((1u << width_) - 1));
        } else {
            while (bitCount_ < width_) {
                if (blockLeft_ == 0) {
                    // A zero length is the block terminator: the data end there.
                    const int length = input_.Get();
                    if (length <= 0)
                        return -1;
                    blockLeft_ = length;
                }
                const int byte = input_.Get();
                if (byte < 0)
                    return -1;
                --blockLeft_;
                bits_ |= static_cast<uint32_t>(byte) << bitCount_;
                bitCount_ += 8;
            }
            code = static_cast<int>(bits_ & ((1u << width_) - 1));
            bits_ >>= width_;
            bitCount_ -= width_;
        }
        if (code == end_) {
            bits_ = 0;
            bitCount_ = 0;
        }
        return code;
    }

private:
    // The next free code at which the width grows: GIF at the power of two,
    // TIFF one code earlier.
    static int Limit(int width) { return V == LzwVariant::Gif ? (1 << width) : (1 << width) - 1; }

    // Adds the previous string plus `symbol` at the next free code; nothing
    // once the table is full.
    void AddEntry(BYTE symbol)
    {
        if (nextFree_ >= kLzwTableSize)
            return;
        const uint32_t length = (entries_[previous_] >> 20) + 1;
        entries_[nextFree_] = Entry(static_cast<uint32_t>(previous_), symbol, length);
        // The previous string came out right before the current one, whose
        // first symbol completes the new string.
        where_[nextFree_] = previousWhere_;
        ++nextFree_;
        if (nextFree_ >= limit_ && width_ < kLzwMaxWidth) {
            ++width_;
            limit_ = Limit(width_);
        }
    }

    // Spells out the string of `code` with its first symbol at out[0],
    // following the prefixes down to a single symbol; answers that first
    // symbol.
    BYTE Spell(int code, BYTE* out) const
    {
        const uint32_t end = static_cast<uint32_t>(end_);
        uint32_t c = static_cast<uint32_t>(code);
        uint32_t entry = entries_[c];
        BYTE* p = out + (entry >> 20);
        while (c > end) {
            *--p = static_cast<BYTE>(entry >> 12);
            c = entry & 0xFFF;
            entry = entries_[c];
        }
        *--p = static_cast<BYTE>(c);
        return *p;
    }

    LzwDecoderState& d_;
    uint32_t* const entries_;
    int64_t* const where_;
    const int clear_;
    const int end_;
    int width_;
    int limit_;
    int nextFree_;
    int previous_;
    BYTE previousFirst_;
    int64_t previousWhere_;
    uint32_t bits_;
    int bitCount_;
    int blockLeft_;
    HeldCodecInput input_;
};

template <LzwVariant V>
void ResetDecoder()
{
    Expander<V> expander(g_lzwDecoder);
    expander.Reset();
    expander.Store();
}

template <LzwVariant V>
void ReadOneCode()
{
    Expander<V> expander(g_lzwDecoder);
    expander.ReadCode();
    expander.Store();
}

template <LzwVariant V, class Sink>
int32_t Decode(Sink& sink)
{
    LzwDecoderState& d = g_lzwDecoder;
    const int64_t start = d.produced;
    if (d.pendingPosition < d.pendingEnd) {
        const int take = std::min<int32_t>(d.pendingEnd - d.pendingPosition, sink.Room());
        sink.PutSymbols(d.stack + d.pendingPosition, take);
        d.pendingPosition += take;
    }
    if (d.ended) {
        sink.Finish();
        d.produced += sink.produced;
        return sink.produced;
    }
    Expander<V> expander(d);
    const int32_t result = expander.Decode(sink, start);
    expander.Store();
    d.produced += sink.produced;
    if (result < 0)
        d.failed = true;
    return result;
}

} // namespace

int16_t BeginLzwDecoder(int16_t dataSize, LzwVariant variant)
{
    FreeDecoder();
    if (!LzwDataSizeValid(dataSize))
        return -1;
    LzwDecoderState& d = g_lzwDecoder;
    if (g_spare.table != nullptr) {
        d.tableHandle = g_spare.tableHandle;
        d.stackHandle = g_spare.stackHandle;
        d.table = g_spare.table;
        d.stack = g_spare.stack;
        g_spare = SpareBuffers{};
    } else {
        d.table = static_cast<CodeTable*>(NewLockedGlobal(sizeof(CodeTable), &d.tableHandle));
        d.stack = static_cast<BYTE*>(NewLockedLocal(kLzwTableSize, &d.stackHandle));
    }
    if (!d.table || !d.stack) {
        FreeDecoder();
        return -1;
    }
    d.variant = variant;
    d.dataSize = dataSize;
    d.codes = LzwSizesFor(dataSize);
    // No string has come out yet.
    std::fill(std::begin(d.table->where), std::end(d.table->where), int64_t{-1});
    if (variant == LzwVariant::Gif)
        ResetDecoder<LzwVariant::Gif>();
    else
        ResetDecoder<LzwVariant::Tiff>();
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
            ReadOneCode<LzwVariant::Gif>();
        else
            ReadOneCode<LzwVariant::Tiff>();
    }
    FreeDecoder();
}

void ReleaseLzwDecoderBuffers()
{
    FreeLockedGlobal(&g_spare.tableHandle);
    FreeLockedLocal(&g_spare.stackHandle);
    g_spare = SpareBuffers{};
}
