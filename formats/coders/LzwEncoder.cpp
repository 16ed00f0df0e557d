#include "formats/coders/LzwEncoder.h"

#include "formats/streams/BufferedCodecFile.h"
#include "platform/win/Memory.h"

#include <cstring>

namespace {

// The last code the table gives out; a string that would get the next one
// finds the table full.
constexpr uint32_t kLastCode = 4092;
constexpr int kSubBlockBytes = 255;

// The dictionary is a tree: each entry has the symbol that ends its string,
// its first child (the first longer string that extends it) and its next
// sibling (the next string with the same prefix); 0 stands for none, as
// entry 0 is never a child.
struct Dictionary {
    uint16_t child[kLzwTableSize];
    uint16_t sibling[kLzwTableSize];
    BYTE symbol[kLzwTableSize];
};

struct LzwEncoderState {
    HGLOBAL dictionaryHandle = nullptr;
    HLOCAL subBlockHandle = nullptr;
    Dictionary* dictionary = nullptr;
    BYTE* subBlock = nullptr; // byte 0 the length, bytes 1 to 255 the data
    int fill = 0;             // data bytes in the sub-block

    LzwVariant variant = LzwVariant::Tiff;
    int dataSize = 8;
    BYTE symbolMask = 0xFF;
    int clear = 256;
    int end = 257;
    int resetWidth = 9;
    int width = 9;
    uint32_t nextCode = 258;

    int current = 0;     // the code of the string matched so far
    bool atStart = true; // no string is being matched
    BYTE lastSymbol = 0;

    uint32_t bits = 0; // the packer's pending bits
    int bitCount = 0;
    BYTE bilevelByte = 0;
    unsigned bilevelMask = 0; // the next bit of bilevelByte; 0 when used up

    uint32_t byteCounter = 0;
    bool failed = false;
};

LzwEncoderState g_lzwEncoder;

void FreeEncoder()
{
    LzwEncoderState& e = g_lzwEncoder;
    if (e.dictionaryHandle) {
        GlobalUnlock(e.dictionaryHandle);
        GlobalFree(e.dictionaryHandle);
    }
    if (e.subBlockHandle) {
        LocalUnlock(e.subBlockHandle);
        LocalFree(e.subBlockHandle);
    }
    e = LzwEncoderState{};
}

void ResetTable()
{
    LzwEncoderState& e = g_lzwEncoder;
    Dictionary& d = *e.dictionary;
    for (int i = 0; i < e.clear; ++i) {
        d.child[i] = 0;
        d.sibling[i] = 0;
        d.symbol[i] = static_cast<BYTE>(i);
    }
    e.width = e.resetWidth;
    e.nextCode = static_cast<uint32_t>(e.end) + 1;
    e.atStart = true;
}

// The width after the table has given out code `code`: GIF widens when the
// new code itself is a power of two, TIFF when the next code is.
void Widen(uint32_t code)
{
    LzwEncoderState& e = g_lzwEncoder;
    const uint32_t edge = e.variant == LzwVariant::Gif ? code : code + 1;
    if (edge >= 8 && edge <= 2048 && (edge & (edge - 1)) == 0)
        e.width = __builtin_ctz(edge) + 1;
}

// Gives out the next code; false when the table is full, and the next code
// then stays.
bool TakeNextCode(uint32_t* code)
{
    LzwEncoderState& e = g_lzwEncoder;
    if (e.nextCode > kLastCode)
        return false;
    *code = e.nextCode;
    Widen(e.nextCode);
    ++e.nextCode;
    return true;
}

// Gives the next code to the current string plus `symbol`, linked after
// `place` (a sibling) or as the current string's first child when place is
// 0. False when the table is full.
bool AddString(BYTE symbol, int place)
{
    LzwEncoderState& e = g_lzwEncoder;
    uint32_t code = 0;
    if (!TakeNextCode(&code))
        return false;
    Dictionary& d = *e.dictionary;
    d.symbol[code] = symbol;
    d.child[code] = 0;
    d.sibling[code] = 0;
    if (place)
        d.sibling[place] = static_cast<uint16_t>(code);
    else
        d.child[e.current] = static_cast<uint16_t>(code);
    return true;
}

void AppendToSubBlock(BYTE value)
{
    LzwEncoderState& e = g_lzwEncoder;
    e.subBlock[++e.fill] = value;
    if (e.fill == kSubBlockBytes) {
        e.subBlock[0] = kSubBlockBytes;
        if (WriteCodecBytes(e.subBlock, kSubBlockBytes + 1) < 0)
            e.failed = true;
        e.fill = 0;
    }
}

void LzwWriteCode(int code)
{
    LzwEncoderState& e = g_lzwEncoder;
    if (e.variant == LzwVariant::Tiff) {
        e.bits = (e.bits << e.width) | static_cast<uint32_t>(code);
        e.bitCount += e.width;
        while (e.bitCount >= 8) {
            e.bitCount -= 8;
            PutCodecByte(static_cast<BYTE>(e.bits >> e.bitCount));
            if (g_codecFile.error)
                e.failed = true;
            ++e.byteCounter;
        }
        if (code == e.end && e.bitCount > 0) {
            PutCodecByte(static_cast<BYTE>(e.bits << (8 - e.bitCount)));
            if (g_codecFile.error)
                e.failed = true;
            ++e.byteCounter;
            e.bits = 0;
            e.bitCount = 0;
        }
        return;
    }
    e.bits |= static_cast<uint32_t>(code) << e.bitCount;
    e.bitCount += e.width;
    while (e.bitCount >= 8) {
        AppendToSubBlock(static_cast<BYTE>(e.bits));
        e.bits >>= 8;
        e.bitCount -= 8;
        ++e.byteCounter;
    }
    if (code == e.end) {
        if (e.bitCount > 0)
            AppendToSubBlock(static_cast<BYTE>(e.bits));
        if (e.fill > 0) {
            e.subBlock[0] = static_cast<BYTE>(e.fill);
            if (WriteCodecBytes(e.subBlock, static_cast<uint32_t>(e.fill) + 1) < 0)
                e.failed = true;
        }
        e.byteCounter += 3;
        e.fill = 0;
        e.bits = 0;
        e.bitCount = 0;
    }
}

// Encodes one symbol: extends the current string when the tree has the
// longer string, else writes the current string and adds the longer one.
inline void EncodeSymbol(BYTE k)
{
    LzwEncoderState& e = g_lzwEncoder;
    e.lastSymbol = k;
    if (e.atStart) {
        e.current = k;
        e.atStart = false;
        return;
    }
    const Dictionary& d = *e.dictionary;
    int place = 0;
    for (int entry = d.child[e.current]; entry != 0; entry = d.sibling[entry]) {
        if (d.symbol[entry] == k) {
            e.current = entry;
            return;
        }
        place = entry;
    }
    LzwWriteCode(e.current);
    if (AddString(k, place)) {
        e.current = k;
        return;
    }
    // The table is full: start again, with k sent on its own at the reset
    // width; the next string starts after it.
    LzwWriteCode(e.clear);
    ResetTable();
    LzwWriteCode(k);
    // The code a decoder gives to k and the next string's first symbol is
    // counted as used but never matched, so the numbering stays in step.
    uint32_t unused = 0;
    TakeNextCode(&unused);
}

} // namespace

int16_t BeginLzwEncoder(int16_t dataSize, LzwVariant variant)
{
    FreeEncoder();
    if (!LzwDataSizeValid(dataSize))
        return -1;
    LzwEncoderState& e = g_lzwEncoder;
    e.dictionaryHandle = GlobalAlloc(GMEM_MOVEABLE, sizeof(Dictionary));
    e.subBlockHandle = LocalAlloc(LMEM_MOVEABLE, kSubBlockBytes + 1);
    if (e.dictionaryHandle)
        e.dictionary = static_cast<Dictionary*>(GlobalLock(e.dictionaryHandle));
    if (e.subBlockHandle)
        e.subBlock = static_cast<BYTE*>(LocalLock(e.subBlockHandle));
    if (!e.dictionary || !e.subBlock) {
        FreeEncoder();
        return -1;
    }
    e.variant = variant;
    e.dataSize = dataSize;
    e.symbolMask = static_cast<BYTE>((1u << dataSize) - 1);
    const LzwCodeSizes sizes = LzwSizesFor(dataSize);
    e.clear = sizes.clear;
    e.end = sizes.end;
    e.resetWidth = sizes.resetWidth;
    ResetTable();
    LzwWriteCode(e.clear);
    return 1;
}

uint32_t LzwEncodeBytes(const BYTE* symbols, uint32_t n)
{
    LzwEncoderState& e = g_lzwEncoder;
    if (!e.dictionary || e.failed)
        return 0;
    if (e.dataSize == 1) {
        for (uint32_t i = 0; i < n && !e.failed; ++i) {
            if (e.bilevelMask == 0) {
                e.bilevelByte = *symbols++;
                e.bilevelMask = 0x80;
            }
            EncodeSymbol((e.bilevelByte & e.bilevelMask) ? 1 : 0);
            e.bilevelMask >>= 1;
        }
    } else {
        const BYTE mask = e.symbolMask;
        for (uint32_t i = 0; i < n && !e.failed; ++i)
            EncodeSymbol(static_cast<BYTE>(symbols[i] & mask));
    }
    return e.failed ? 0 : e.byteCounter;
}

uint32_t EndLzwEncoder()
{
    LzwEncoderState& e = g_lzwEncoder;
    if (!e.dictionary)
        return 0;
    if (!e.atStart && !e.failed) {
        LzwWriteCode(e.current);
        // The decoder adds a string when it reads that code; adding one here
        // too keeps the width of the end code in step with it. A full table
        // is started again so that the end code follows a clear code.
        uint32_t unused = 0;
        if (!TakeNextCode(&unused)) {
            LzwWriteCode(e.clear);
            ResetTable();
        }
    }
    if (!e.failed)
        LzwWriteCode(e.end);
    const uint32_t result = e.failed ? 0 : e.byteCounter;
    FreeEncoder();
    return result;
}
