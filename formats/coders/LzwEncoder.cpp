#include "formats/coders/LzwEncoder.h"

#include "formats/streams/BufferedCodecFile.h"
#include "formats/streams/LockedBlock.h"
#include "imaging/tmm/TmmMemory.h"

#include <bit>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace {

// The last code the table gives out; a string that would get the next one
// finds the table full.
constexpr uint32_t kLastCode = 4092;
// The strip encoder's dictionary is one huge page.
constexpr size_t kDictionaryAlignment = size_t(2) << 20;
constexpr int kSubBlockBytes = 255;

// The dictionary holds every string of two or more symbols, found by the
// code of its prefix and its last symbol. It is an open-addressed table
// rather than a tree of child and sibling lists: photographic data give the
// short strings hundreds of extensions each, and walking those lists would
// cost more than all the rest of the encoding. A slot holds
// (prefix << 8 | symbol) << 12 | code, and 0 when empty (no string has code
// 0); at most 4093 codes in 8192 slots keep the probes short.
constexpr int kSlotBits = 13;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
struct Dictionary {
    uint32_t slots[1u << kSlotBits];
};

inline uint32_t FirstSlot(uint32_t key)
{
    return (key * 2654435761u) >> (32 - kSlotBits);
}

struct LzwEncoderState {
    HGLOBAL dictionaryHandle = nullptr;
    HLOCAL subBlockHandle = nullptr;
    Dictionary* dictionary = nullptr;
    BYTE* subBlock = nullptr; // byte 0 the length, bytes 1 to 255 the data

    LzwVariant variant = LzwVariant::Tiff;
    int dataSize = 8;
    BYTE symbolMask = 0xFF;
    LzwCodeSizes codes = LzwSizesFor(8);

    // The coding state, which a Coder holds in registers while it works.
    uint32_t current = 0; // the code of the string matched so far
    bool atStart = true;  // no string is being matched
    uint32_t nextCode = 258;
    int width = 9;
    uint64_t bits = 0; // the packer's pending bits, fewer than 8 between calls
    int bitCount = 0;
    int fill = 0; // data bytes in the sub-block
    uint32_t byteCounter = 0;
    bool failed = false;

    BYTE bilevelByte = 0;
    unsigned bilevelMask = 0; // the next bit of bilevelByte; 0 when used up
};

LzwEncoderState g_lzwEncoder;

void FreeEncoder()
{
    LzwEncoderState& e = g_lzwEncoder;
    FreeLockedGlobal(&e.dictionaryHandle);
    FreeLockedLocal(&e.subBlockHandle);
    e = LzwEncoderState{};
}

// The encoder at work: a copy of the coding state in locals (and, in TIFF
// mode, of the codec buffer's put position), stored back when done, so that
// the bytes it writes cannot make the compiler reload it.
template <LzwVariant V>
class Coder {
public:
    explicit Coder(LzwEncoderState& e)
        : e_(e), slots_(e.dictionary->slots), current_(e.current), atStart_(e.atStart), nextCode_(e.nextCode),
          width_(e.width), bits_(e.bits), bitCount_(e.bitCount), fill_(e.fill), counter_(e.byteCounter),
          failed_(e.failed), out_(g_codecFile.position), room_(g_codecFile.count)
    {
    }

    void Store()
    {
        Drain();
        e_.current = current_;
        e_.atStart = atStart_;
        e_.nextCode = nextCode_;
        e_.width = width_;
        e_.bits = bits_;
        e_.bitCount = bitCount_;
        e_.fill = fill_;
        e_.byteCounter = counter_;
        e_.failed = failed_;
        if constexpr (V == LzwVariant::Tiff) {
            g_codecFile.position = out_;
            g_codecFile.count = room_;
        }
        if (failed_)
            g_codecFile.error = -1;
    }

    bool failed() const { return failed_; }

    // Encodes one symbol: a symbol that extends the current string to one
    // of the dictionary continues it; otherwise the current string is
    // written, the longer one added, and the symbol starts the next string.
    inline void Symbol(uint32_t k)
    {
        if (atStart_) {
            current_ = k;
            atStart_ = false;
            return;
        }
        const uint32_t key = (current_ << 8) | k;
        uint32_t slot = FirstSlot(key);
        uint32_t entry;
        while ((entry = slots_[slot]) != 0 && (entry >> 12) != key)
            slot = (slot + 1) & kSlotMask;
        if (entry != 0) {
            current_ = entry & 0xFFF;
            return;
        }
        Write(current_);
        uint32_t code = 0;
        if (TakeCode(&code)) {
            slots_[slot] = (key << 12) | code;
            current_ = k;
            return;
        }
        // The table is full: start again, with k sent on its own at the
        // reset width; the next string starts after it. The code a decoder
        // gives to k and the next string's first symbol is counted as used
        // but never matched, so the numbering stays in step.
        Write(static_cast<uint32_t>(e_.codes.clear));
        Reset();
        Write(k);
        TakeCode(&code);
        atStart_ = true;
    }

    // Encodes the symbols from p to end, each masked with `mask`. While the
    // table has room and no string is starting, a symbol is coded without a
    // branch on whether its string was found: a found string and a new one
    // differ by a width of 0 or the code width in the packer, the entry
    // written back or the new one, and the code the string goes on with.
    // Which way it goes depends on the picture and cannot be predicted, so
    // a branch there would cost more than all the rest. The rare events (a
    // wider code, a full table, a string starting) leave the loop for the
    // symbol-by-symbol path.
    void Run(const BYTE* p, const BYTE* end, uint32_t mask)
    {
        while (p != end && !failed_) {
            if (atStart_ || nextCode_ > kLastCode) {
                Symbol(*p++ & mask);
                continue;
            }
            const uint32_t limit = NextEvent();
            uint32_t current = current_;
            uint32_t nextCode = nextCode_;
            while (p != end) {
                const uint32_t k = *p++ & mask;
                const uint32_t key = (current << 8) | k;
                uint32_t slot = FirstSlot(key);
                uint32_t entry = slots_[slot];
                // Only a slot taken by another string leads on: computed as
                // one flag, so that the compiler cannot branch on the match.
                uint32_t taken = static_cast<uint32_t>(entry != 0) & static_cast<uint32_t>((entry >> 12) != key);
                asm("" : "+r"(taken));
                if (taken) {
                    do {
                        slot = (slot + 1) & kSlotMask;
                        entry = slots_[slot];
                    } while (entry != 0 && (entry >> 12) != key);
                }
                const uint32_t missed = entry == 0;
                const uint32_t all = 0u - missed;
                const int width = width_ & static_cast<int>(all);
                Pack(current & all, width);
                // A missed string's slot is empty, a found one's keeps its entry.
                slots_[slot] = entry | (((key << 12) | nextCode) & all);
                nextCode += missed;
                current = (k & all) | (entry & 0xFFF & ~all);
                if (bitCount_ >= 32)
                    Flush32();
                if (nextCode >= limit || failed_)
                    break;
            }
            current_ = current;
            nextCode_ = nextCode;
            if (nextCode_ == WidthEdge())
                ++width_;
        }
    }

    // Writes the current string and the end code.
    void Finish()
    {
        if (!atStart_) {
            Write(current_);
            // The decoder adds a string when it reads that code; counting a
            // code here too keeps the width of the end code in step with
            // it. A full table is started again, so that the end code
            // follows a clear code.
            uint32_t unused = 0;
            if (!TakeCode(&unused)) {
                Write(static_cast<uint32_t>(e_.codes.clear));
                Reset();
            }
        }
        Write(static_cast<uint32_t>(e_.codes.end));
        if constexpr (V == LzwVariant::Tiff) {
            if (bitCount_ > 0)
                Byte(static_cast<BYTE>(bits_ << (8 - bitCount_)));
        } else {
            if (bitCount_ > 0)
                SubBlockByte(static_cast<BYTE>(bits_));
            if (fill_ > 0) {
                e_.subBlock[0] = static_cast<BYTE>(fill_);
                if (WriteCodecBytes(e_.subBlock, static_cast<uint32_t>(fill_) + 1) < 0)
                    failed_ = true;
            }
            counter_ += 3;
            fill_ = 0;
        }
        bits_ = 0;
        bitCount_ = 0;
    }

    void Reset()
    {
        std::memset(slots_, 0, sizeof(Dictionary::slots));
        width_ = e_.codes.resetWidth;
        nextCode_ = static_cast<uint32_t>(e_.codes.end) + 1;
        atStart_ = true;
    }

    // Writes one code at the current width: most significant bit first into
    // the codec buffer (TIFF), least significant first into sub-blocks (GIF).
    inline void Write(uint32_t code)
    {
        if constexpr (V == LzwVariant::Tiff) {
            bits_ = (bits_ << width_) | code;
            bitCount_ += width_;
            while (bitCount_ >= 8) {
                bitCount_ -= 8;
                Byte(static_cast<BYTE>(bits_ >> bitCount_));
            }
        } else {
            bits_ |= static_cast<uint64_t>(code) << bitCount_;
            bitCount_ += width_;
            while (bitCount_ >= 8) {
                SubBlockByte(static_cast<BYTE>(bits_));
                ++counter_;
                bits_ >>= 8;
                bitCount_ -= 8;
            }
        }
    }

private:
    // The next free code at which the code widens: GIF widens after giving
    // out the code that is a power of two, TIFF when the next free code is
    // one.
    uint32_t WidthEdge() const { return (1u << width_) + (V == LzwVariant::Gif ? 1u : 0u); }

    // The next free code at which the fast loop must stop: a wider code or
    // a full table.
    uint32_t NextEvent() const { return WidthEdge() < kLastCode + 1 ? WidthEdge() : kLastCode + 1; }

    // Adds a code of `width` bits (0 adds nothing) to the packer.
    inline void Pack(uint32_t code, int width)
    {
        if constexpr (V == LzwVariant::Tiff)
            bits_ = (bits_ << width) | code;
        else
            bits_ |= static_cast<uint64_t>(code) << bitCount_;
        bitCount_ += width;
    }

    // Moves 32 of the packer's bits (it holds 32 to 43) to the output.
    inline void Flush32()
    {
        if constexpr (V == LzwVariant::Tiff) {
            bitCount_ -= 32;
            const uint32_t word = static_cast<uint32_t>(bits_ >> bitCount_);
            if (room_ >= 4) {
                out_[0] = static_cast<BYTE>(word >> 24);
                out_[1] = static_cast<BYTE>(word >> 16);
                out_[2] = static_cast<BYTE>(word >> 8);
                out_[3] = static_cast<BYTE>(word);
                out_ += 4;
                room_ = static_cast<int16_t>(room_ - 4);
                counter_ += 4;
            } else {
                for (int shift = 24; shift >= 0; shift -= 8)
                    Byte(static_cast<BYTE>(word >> shift));
            }
        } else {
            for (int i = 0; i < 4; ++i) {
                SubBlockByte(static_cast<BYTE>(bits_));
                bits_ >>= 8;
            }
            counter_ += 4;
            bitCount_ -= 32;
        }
    }

    // Moves the packer's whole bytes to the output, leaving fewer than 8
    // bits, as every call ends.
    void Drain()
    {
        if constexpr (V == LzwVariant::Tiff) {
            while (bitCount_ >= 8) {
                bitCount_ -= 8;
                Byte(static_cast<BYTE>(bits_ >> bitCount_));
            }
        } else {
            while (bitCount_ >= 8) {
                SubBlockByte(static_cast<BYTE>(bits_));
                ++counter_;
                bits_ >>= 8;
                bitCount_ -= 8;
            }
        }
    }

    // Gives out the next code; false when the table is full, and the next
    // code then stays. GIF widens the code after the code that is a power of
    // two, TIFF one code earlier.
    inline bool TakeCode(uint32_t* code)
    {
        if (nextCode_ > kLastCode)
            return false;
        *code = nextCode_++;
        const uint32_t edge = V == LzwVariant::Gif ? *code : nextCode_;
        if (edge == (1u << width_))
            ++width_;
        return true;
    }

    inline void Byte(BYTE value)
    {
        if (room_ > 0) {
            *out_++ = value;
            --room_;
        } else {
            g_codecFile.position = out_;
            g_codecFile.count = room_;
            if (PutCodecByteSlow(value) < 0)
                failed_ = true;
            out_ = g_codecFile.position;
            room_ = g_codecFile.count;
        }
        ++counter_;
    }

    void SubBlockByte(BYTE value)
    {
        e_.subBlock[++fill_] = value;
        if (fill_ == kSubBlockBytes) {
            e_.subBlock[0] = kSubBlockBytes;
            if (WriteCodecBytes(e_.subBlock, kSubBlockBytes + 1) < 0)
                failed_ = true;
            fill_ = 0;
        }
    }

    LzwEncoderState& e_;
    uint32_t* const slots_;
    uint32_t current_;
    bool atStart_;
    uint32_t nextCode_;
    int width_;
    uint64_t bits_;
    int bitCount_;
    int fill_;
    uint32_t counter_;
    bool failed_;
    BYTE* out_;
    int16_t room_;
};

template <LzwVariant V>
void Start()
{
    Coder<V> coder(g_lzwEncoder);
    coder.Reset();
    coder.Write(static_cast<uint32_t>(g_lzwEncoder.codes.clear));
    coder.Store();
}

template <LzwVariant V>
void Finish()
{
    Coder<V> coder(g_lzwEncoder);
    coder.Finish();
    coder.Store();
}

template <LzwVariant V>
void Encode(const BYTE* symbols, uint32_t n)
{
    LzwEncoderState& e = g_lzwEncoder;
    Coder<V> coder(e);
    if (e.dataSize == 1) {
        BYTE byte = e.bilevelByte;
        unsigned mask = e.bilevelMask;
        for (uint32_t i = 0; i < n && !coder.failed(); ++i) {
            if (mask == 0) {
                byte = *symbols++;
                mask = 0x80;
            }
            coder.Symbol((byte & mask) ? 1 : 0);
            mask >>= 1;
        }
        e.bilevelByte = byte;
        e.bilevelMask = mask;
    } else {
        coder.Run(symbols, symbols + n, e.symbolMask);
    }
    coder.Store();
}

} // namespace

int16_t BeginLzwEncoder(int16_t dataSize, LzwVariant variant)
{
    FreeEncoder();
    if (!LzwDataSizeValid(dataSize))
        return -1;
    LzwEncoderState& e = g_lzwEncoder;
    e.dictionary = static_cast<Dictionary*>(NewLockedGlobal(sizeof(Dictionary), &e.dictionaryHandle));
    e.subBlock = static_cast<BYTE*>(NewLockedLocal(kSubBlockBytes + 1, &e.subBlockHandle));
    if (!e.dictionary || !e.subBlock) {
        FreeEncoder();
        return -1;
    }
    e.variant = variant;
    e.dataSize = dataSize;
    e.symbolMask = static_cast<BYTE>((1u << dataSize) - 1);
    e.codes = LzwSizesFor(dataSize);
    if (variant == LzwVariant::Gif)
        Start<LzwVariant::Gif>();
    else
        Start<LzwVariant::Tiff>();
    return 1;
}

uint32_t LzwEncodeBytes(const BYTE* symbols, uint32_t n)
{
    LzwEncoderState& e = g_lzwEncoder;
    if (!e.dictionary || e.failed)
        return 0;
    if (e.variant == LzwVariant::Gif)
        Encode<LzwVariant::Gif>(symbols, n);
    else
        Encode<LzwVariant::Tiff>(symbols, n);
    return e.failed ? 0 : e.byteCounter;
}

void LzwEndBilevelRow() { g_lzwEncoder.bilevelMask = 0; }

uint32_t EndLzwEncoder()
{
    LzwEncoderState& e = g_lzwEncoder;
    if (!e.dictionary)
        return 0;
    if (!e.failed) {
        if (e.variant == LzwVariant::Gif)
            Finish<LzwVariant::Gif>();
        else
            Finish<LzwVariant::Tiff>();
    }
    const uint32_t result = e.failed ? 0 : e.byteCounter;
    FreeEncoder();
    return result;
}

// ---- Strip encoder ----------------------------------------------------------

namespace {

// Packs codes most significant bit first into memory: the newest bits at
// the bottom of a 64-bit word, of which the top `count` bits are stored 8
// bytes at a time and the output advanced by their whole bytes. Up to four
// codes of 12 bits may be put between two flushes.
struct StripPacker {
    BYTE* out;
    uint64_t bits = 0;
    int count = 0;

    // A width of 0 puts nothing.
    inline void Put(uint32_t code, int width)
    {
        bits = (bits << width) | code;
        count += width;
    }

    // With no bits pending the bytes stored are left for the next flush to
    // overwrite.
    inline void Flush()
    {
        uint64_t word = bits << ((64 - count) & 63);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        std::memcpy(out, &word, sizeof word);
        out += count >> 3;
        count &= 7;
    }
};

} // namespace

bool LzwStripEncoder::Begin()
{
    if (ready())
        return true;
    constexpr size_t kEntries = static_cast<size_t>(kLzwTableSize) << 8;
    constexpr size_t kBytes = kEntries * sizeof(uint16_t);
    static_assert(kBytes == kDictionaryAlignment);
    try {
        made_.assign(kLzwTableSize, 0);
    } catch (const std::bad_alloc&) {
        made_ = {};
        return false;
    }
    child_.reset(static_cast<uint16_t*>(std::aligned_alloc(kDictionaryAlignment, kBytes)));
    if (child_ == nullptr) {
        made_ = {};
        return false;
    }
#ifdef MADV_HUGEPAGE
    madvise(child_.get(), kBytes, MADV_HUGEPAGE);
#endif
    TmmPrefaultBytes(child_.get(), kBytes);
    uint16_t* const child = child_.get();
    for (size_t index = 0; index < kEntries; ++index)
        child[index] = static_cast<uint16_t>(index >> 12);
    return true;
}

void LzwStripEncoder::Clear(uint32_t firstFree)
{
    for (uint32_t code = LzwSizesFor(8).end + 1; code < firstFree; ++code)
        child_[made_[code]] = static_cast<uint16_t>(made_[code] >> 12);
}

uint32_t LzwStripEncoder::Encode(const BYTE* in, uint32_t n, BYTE* out)
{
    constexpr LzwCodeSizes kCodes = LzwSizesFor(8);
    constexpr uint32_t kClear = kCodes.clear;
    constexpr uint32_t kEnd = kCodes.end;
    constexpr uint32_t kFirstCode = kEnd + 1;
    uint16_t* const child = child_.get();
    uint32_t* const made = made_.data();
    StripPacker pack{out};
    int width = kCodes.resetWidth;
    uint32_t next = kFirstCode;
    pack.Put(kClear, width);
    pack.Flush();

    const BYTE* p = in;
    const BYTE* const end = in + n;
    bool open = p != end; // a string is being matched
    uint32_t current = open ? *p++ : 0;
    while (p != end) {
        if (next > kLastCode) {
            // The table is full: strings still extend, and the first that
            // cannot is written with a clear code after it; its last byte
            // goes on its own at the reset width, taking a code that is
            // never matched, as the streaming encoder does.
            const uint32_t k = *p++;
            const uint32_t entry = child[k << 12 | current];
            if (entry >= kFirstCode) {
                current = entry;
                continue;
            }
            pack.Put(current, width);
            pack.Put(kClear, width);
            Clear(next);
            width = kCodes.resetWidth;
            pack.Put(k, width);
            pack.Flush();
            next = kFirstCode + 1;
            open = p != end;
            if (open)
                current = *p++;
            continue;
        }
        // Up to the next wider code or the full table no byte needs a
        // check: each adds at most one code.
        const uint32_t edge = 1u << width;
        const uint32_t limit = edge < kLastCode + 1 ? edge : kLastCode + 1;
        const BYTE* const stop = static_cast<uint32_t>(end - p) > limit - next ? p + (limit - next) : end;
        // One byte, without a branch on whether its string was found (which
        // the picture decides and no predictor guesses): a new string writes
        // the current code and takes the next one, a found one puts no bits
        // and stores its entry back. Either way the entry is the string to
        // go on with, so the next byte's lookup waits for this one's load
        // only. The entry's place is noted under the next code; only a new
        // string keeps it.
        auto step = [&](uint32_t k) {
            const uint32_t index = k << 12 | current;
            const uint32_t entry = child[index];
            uint32_t all = 0u - static_cast<uint32_t>(entry < kFirstCode);
            asm("" : "+r"(all));
            pack.Put(current & all, width & static_cast<int>(all));
            child[index] = static_cast<uint16_t>((entry & ~all) | (next & all));
            made[next] = index;
            next -= all;
            current = entry;
        };
        while (stop - p >= 4) {
            step(p[0]);
            step(p[1]);
            step(p[2]);
            step(p[3]);
            p += 4;
            pack.Flush();
        }
        while (p != stop) {
            step(*p++);
            pack.Flush();
        }
        if (next == edge)
            ++width;
    }
    if (open) {
        pack.Put(current, width);
        // The decoder adds a string for that code too; a full table is
        // started again so that the end code follows a clear code.
        if (next > kLastCode) {
            pack.Put(kClear, width);
            width = kCodes.resetWidth;
        } else if (++next == 1u << width) {
            ++width;
        }
    }
    pack.Put(kEnd, width);
    pack.Flush();
    if (pack.count > 0)
        *pack.out++ = static_cast<BYTE>(pack.bits << (8 - pack.count));
    Clear(next);
    return static_cast<uint32_t>(pack.out - out);
}
