/*
 * Turns grey rows into black and white, and RGB rows into palette or colour-cube indexes, by
 * ordered thresholds, error diffusion or nearest-colour look-up. A stage keeps its settings and
 * error buffers, and for each batch of rows puts what its row kernel needs into the shared
 * g_ditherState, where the kernel reads it. Stages with a look-up or error buffer need a
 * successful Begin before any rows, and End gives the buffer back. Error left by one batch stays
 * in the buffer for the next, so the rows of a picture must arrive in order.
 */
#include "imaging/convert/DitherStages.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "imaging/convert/NoiseTable.h"
#include "platform/win/Memory.h"

// Shared by all stages and kernels without a lock, so two batches must not run at the same time.
// The stages set the fields they need at the start of each batch, but directionFlag carries over
// from row to row.
DitherState g_ditherState;

namespace {

// Thresholds are stored row by row, and a grey byte at or above its entry becomes white. Entries
// in these screens stay within 1 to 255, so grey 0 stays black and grey 255 turns white at every
// position.
constexpr BYTE kClusteredDots[36] = {
    81,  13,  27,  175, 243, 229, //
    67,  54,  40,  189, 202, 216, //
    135, 162, 148, 121, 94,  108, //
    175, 243, 229, 81,  13,  27,  //
    189, 202, 216, 67,  54,  40,  //
    121, 94,  108, 135, 162, 148,
};

constexpr BYTE kHorizontalLines[64] = {
    252, 244, 236, 228, 224, 232, 240, 248, //
    189, 181, 173, 165, 161, 169, 177, 185, //
    126, 118, 110, 103, 99,  107, 114, 122, //
    63,  55,  47,  39,  35,  43,  51,  59,  //
    32,  24,  16,  8,   4,   12,  20,  28,  //
    95,  87,  79,  71,  67,  75,  83,  91,  //
    158, 150, 142, 134, 130, 138, 146, 154, //
    221, 213, 205, 197, 193, 201, 209, 217,
};

constexpr BYTE kVerticalLines[64] = {
    248, 185, 122, 59, 28, 91, 154, 217, //
    240, 177, 114, 51, 20, 83, 146, 209, //
    232, 169, 107, 43, 12, 75, 138, 201, //
    224, 161, 99,  35, 4,  67, 130, 193, //
    228, 165, 103, 39, 8,  71, 134, 197, //
    236, 173, 110, 47, 16, 79, 142, 205, //
    244, 181, 118, 55, 24, 87, 150, 213, //
    252, 189, 126, 63, 32, 95, 158, 221,
};

constexpr BYTE kDispersed[16] = {
    15,  136, 45,  166, //
    196, 75,  226, 105, //
    60,  181, 30,  151, //
    240, 120, 211, 90,
};

// With all entries equal the position has no effect: 127 becomes black and 128 white anywhere in
// the row.
constexpr BYTE kFixedThreshold[16] = {
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
};

// The position in this list is the screen mode. The size must be the side of its table, because
// the kernel reads size * size entries.
constexpr BilevelScreen kScreens[kBilevelScreenModes] = {
    {6, kClusteredDots}, {8, kHorizontalLines}, {8, kVerticalLines}, {4, kDispersed}, {4, kFixedThreshold},
};

// Counts stage objects between construction and destruction; a plain int, changed without a lock.
int g_liveStages = 0;

inline BYTE ClampByte(int value)
{
    return static_cast<BYTE>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Allocates and locks a moveable block; null handle on failure.
BYTE* LockedBlock(size_t bytes, HGLOBAL* handle)
{
    *handle = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (*handle == nullptr)
        return nullptr;
    // A moveable block has a usable address only while locked, so it stays locked until FreeBlock
    // and the pointer holds for all that time.
    BYTE* data = static_cast<BYTE*>(GlobalLock(*handle));
    // A failed lock gives the block back at once, so that handle and pointer are either both set
    // or both null.
    if (data == nullptr) {
        GlobalFree(*handle);
        *handle = nullptr;
    }
    return data;
}

// Clears the handle after freeing, which lets End run repeatedly: from Begin, from the owner and
// from the destructor.
void FreeBlock(HGLOBAL* handle)
{
    if (*handle != nullptr) {
        GlobalUnlock(*handle);
        GlobalFree(*handle);
        *handle = nullptr;
    }
}

} // namespace

// Holds each value from 1 to 16 once. A remainder of r sixteenths therefore lifts the level at r
// of the 16 positions: a remainder of 4 does so at the entries 1 to 4, and 0 at none.
const BYTE kCubeDitherMatrix[16] = {
    1, 9, 3, 11, 13, 5, 15, 7, 4, 12, 2, 10, 16, 8, 14, 6,
};

const BilevelScreen& BilevelScreenTable(int mode)
{
    // Modes outside the list fall back to the fixed threshold, so the reference answered is valid
    // for any mode.
    if (mode < 0 || mode >= kBilevelScreenModes)
        mode = 4;
    return kScreens[mode];
}

// ---- Row kernels --------------------------------------------------------------

void OrderedRowBilevel(BYTE* row, int screenMode, int step)
{
    const BilevelScreen& screen = BilevelScreenTable(screenMode);
    const int size = screen.size;
    const int width = g_ditherState.width;
    int matrixRow = g_ditherState.rowCounter % size;
    // The remainder of a negative counter is negative in C++: -1 with size 6 gives -1, moved here
    // to row 5.
    if (matrixRow < 0)
        matrixRow += size;
    const BYTE* thresholds = screen.thresholds + matrixRow * size;
    int column = 0;
    // Each row starts at matrix column 0. With mode 3 on row 0, four pixels of grey 100 meet 15,
    // 136, 45 and 166 and become 255, 0, 255, 0.
    for (int i = 0; i < width; ++i, row += step) {
        *row = *row >= thresholds[column] ? 255 : 0;
        if (++column == size)
            column = 0;
    }
}

namespace {

// The two noise words a diffused pixel draws, for every cursor position:
// the word at the cursor and the word two bytes on, each wrapping round the
// table.
struct NoiseWordPair {
    uint16_t first;
    uint16_t second;
};

const NoiseWordPair* NoiseWordPairs()
{
    // Built on the first call and kept for the whole run, so later changes to the noise bytes
    // would not show here.
    static const std::array<NoiseWordPair, NoiseTable::kSize> pairs = [] {
        std::array<NoiseWordPair, NoiseTable::kSize> table{};
        const uint8_t* bytes = NoiseTable::Bytes();
        constexpr int n = NoiseTable::kSize;
        // Joins two neighbouring bytes with the first as the high one. The wrap lets the last
        // position pair the last byte with the first.
        auto word = [&](int k) { return static_cast<uint16_t>(bytes[k % n] << 8 | bytes[(k + 1) % n]); };
        for (int c = 0; c < n; ++c)
            table[c] = NoiseWordPair{word(c), word(c + 2)};
        return table;
    }();
    return pairs.data();
}

// A word with an error amount removed (stopping at 0) for a white pixel, or
// added (held at 65280) for a black one.
inline uint32_t CarryError(uint32_t word, uint32_t amount, bool white)
{
    // Tested before subtracting because the words are unsigned: 100 less 300 gives 0 rather than a
    // huge number.
    const uint32_t removed = word <= amount ? 0u : word - amount;
    const uint32_t sum = word + amount;
    // Both operands fit 16 bits, so the sum cannot overflow; 65000 plus 500 is held at 65280.
    const uint32_t added = sum > 65280u ? 65280u : sum;
    return white ? removed : added;
}

// One diffused row in one direction. The word being quantised and the three
// words of the row below that a pixel reaches travel along in registers;
// each word is written back once it is final. Answers the noise cursor.
template <bool kBackwards, bool kNoise>
uint32_t DiffuseBilevelRun(BYTE* pixel, ptrdiff_t step, uint16_t* current, uint16_t* next, int width,
                           uint32_t threshold, uint32_t a1, uint32_t a2, uint32_t cursor)
{
    // The direction of travel decides which neighbour is ahead. Both rows need a spare word at -1
    // and at width, since the first and last pixels reach past the ends.
    constexpr int d = kBackwards ? -1 : 1;
    int i = kBackwards ? width - 1 : 0;
    const ptrdiff_t pixelDelta = d * step;
    const NoiseWordPair* pairs = NoiseWordPairs();
    uint32_t v = current[i];
    uint32_t behind = next[i - d];
    uint32_t at = next[i];
    for (int n = 0; n < width; ++n, i += d, pixel += pixelDelta) {
        uint32_t aheadWord = current[i + d];
        uint32_t aheadBelowWord = next[i + d];
        const bool white = v >= threshold;
        // The error is kept as a positive size, and `white` carries its sign: a white pixel came
        // out too bright, so its neighbours are darkened, a black one the reverse.
        const uint32_t e = white ? 65535u - v : v;
        *pixel = white ? 255 : 0;
        uint32_t t1 = 0;
        uint32_t t2 = 0;
        if constexpr (kNoise) {
            // The cursor indexes the pairs directly, so it must start below kSize. It advances
            // four bytes a pixel, the span of the two words.
            const NoiseWordPair words = pairs[cursor];
            cursor += 4;
            if (cursor >= NoiseTable::kSize)
                cursor -= NoiseTable::kSize;
            // The products fit 32 bits. With a noise amount of 50, a1 is 4096 and a2 is 20480, so
            // t1 is at most e / 16 and t2 at most 5 * e / 16.
            t1 = (((words.first * e) >> 16) * a1) >> 16;
            t2 = (((words.second * e) >> 16) * a2) >> 16;
        }
        // One sixteenth of the error, rounded. For v = 40000 and a threshold of 32512 the pixel is
        // white, e is 25535 and q is 1596; without noise the shares are 11172 ahead, 4788 behind
        // below, 7980 below and 1596 ahead below.
        const uint32_t q = (e + 8) >> 4;
        const uint32_t ahead = (7 * q + t2) & 0xFFFF;
        const uint32_t behindBelow = (3 * q + t1) & 0xFFFF;
        // Noise only moves error between neighbours: t2 goes from below to ahead, t1 from ahead
        // below to behind below. The tests stop the unsigned differences from wrapping when
        // rounding leaves a share smaller than its noise.
        const uint32_t below = 5 * q > t2 ? 5 * q - t2 : 0;
        const uint32_t aheadBelow = q > t1 ? q - t1 : 0;
        aheadWord = CarryError(aheadWord, ahead, white);
        behind = CarryError(behind, behindBelow, white);
        at = CarryError(at, below, white);
        aheadBelowWord = CarryError(aheadBelowWord, aheadBelow, white);
        current[i + d] = static_cast<uint16_t>(aheadWord);
        // No later pixel reaches this word, so it is final. The other two move one place along and
        // are stored when their turn comes.
        next[i - d] = static_cast<uint16_t>(behind);
        v = aheadWord;
        behind = at;
        at = aheadBelowWord;
    }
    // The index has already stepped past the last pixel, so i - d is that pixel's column and i the
    // spare word beyond it.
    next[i - d] = static_cast<uint16_t>(behind);
    next[i] = static_cast<uint16_t>(at);
    return cursor;
}

} // namespace

void DiffuseRowBilevel(BYTE* out, int step)
{
    DitherState& state = g_ditherState;
    const int width = state.width;
    // Whole-number arithmetic: 50 percent gives 127, and times 256 that is 32512.
    const uint32_t threshold = static_cast<uint32_t>((state.thresholdPercent * 255) / 100) * 256;
    const int32_t amount = state.noiseAmount;
    const uint32_t a1 = amount != 0 ? static_cast<uint32_t>((amount * 65536) / 800) : 0;
    const uint32_t a2 = amount != 0 ? static_cast<uint32_t>((amount * 65536) / 160) : 0;

    const bool backwards = state.serpentine != 0 && state.directionFlag != 0;
    // Flips on every call, even for an empty row. It alternates between zero and nonzero only from
    // 0 or 65535, since the complement of 1, for example, is again nonzero.
    state.directionFlag = static_cast<uint16_t>(~state.directionFlag);
    if (width <= 0)
        return;
    // A backward run begins at the last pixel, matching the word index width - 1 it starts from.
    BYTE* first = out + (backwards ? static_cast<ptrdiff_t>(width - 1) * step : 0);
    uint16_t* current = state.currentWords;
    uint16_t* next = state.nextWords;
    // The shared cursor is kept in a local for the row and stored back.
    uint32_t cursor = g_noiseTable.cursor;
    // Direction and noise are fixed for the whole row. With a noise amount of 0 the cursor comes
    // back unchanged.
    if (amount != 0)
        cursor = backwards ? DiffuseBilevelRun<true, true>(first, step, current, next, width, threshold, a1, a2, cursor)
                           : DiffuseBilevelRun<false, true>(first, step, current, next, width, threshold, a1, a2, cursor);
    else
        cursor = backwards ? DiffuseBilevelRun<true, false>(first, step, current, next, width, threshold, a1, a2, cursor)
                           : DiffuseBilevelRun<false, false>(first, step, current, next, width, threshold, a1, a2, cursor);
    g_noiseTable.cursor = static_cast<uint16_t>(cursor);
}

// Folds the error carried from the row above into widened grey words, clears the carried row, then
// diffuses. The two word rows keep their roles and are not swapped.
void DiffuseGreyRowInPlace(BYTE* row, int step)
{
    DitherState& state = g_ditherState;
    const int width = state.width;
    uint16_t* current = state.currentWords;
    uint16_t* next = state.nextWords;
    const BYTE* pixel = row;
    for (int i = 0; i < width; ++i, pixel += step) {
        // Times 257 stretches 0..255 to 0..65535. Carried words are offset by the bias so that
        // unsigned words can hold negative error: grey 128 with a word of bias plus 500 gives
        // 32896 + 500 = 33396.
        const int32_t v = int32_t{*pixel} * 257 + next[i] - kGreyErrorBias;
        current[i] = static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
    }
    // Back to no error, spare words at both ends included. This must follow the loop above, which
    // still reads the old values, and precede the diffusion, which adds new ones.
    for (int i = -1; i <= width; ++i)
        next[i] = kGreyErrorBias;
    DiffuseRowBilevel(row, step);
}

void NearestRowToPalette(const BYTE* source, BYTE* destination, const BYTE* lookup, int sourceStep,
                         int destinationStep, bool maskBytes)
{
    const int width = g_ditherState.width;
    for (int i = 0; i < width; ++i, source += sourceStep, destination += destinationStep) {
        // Mask and index are both read before either is written, because destination and source
        // may be the same memory.
        const BYTE mask = maskBytes ? source[-1] : 0;
        // Five bits of each channel pick one of 32768 entries: 200, 100, 50 gives 25 * 1024 + 12 *
        // 32 + 6 = 25990.
        const BYTE index = lookup[(source[0] >> 3) * 1024 + (source[1] >> 3) * 32 + (source[2] >> 3)];
        if (maskBytes)
            destination[-1] = mask;
        destination[0] = index;
    }
}

// Changes `source` as it goes, adding error to the pixel ahead, so it must be a working copy with
// a spare triple after the last pixel. The row below needs a spare triple at both ends.
void DiffuseRowToPalette(BYTE* source, BYTE* destination, const BYTE* lookup, const BYTE* colors,
                         int colorCount, int destinationStep)
{
    DitherState& state = g_ditherState;
    const int width = state.width;
    BYTE* next = state.nextBytes;
    BYTE* current = source;
    for (int i = 0; i < width; ++i, current += 3, next += 3, destination += destinationStep) {
        const int r = current[0];
        const int g = current[1];
        const int b = current[2];
        // Without a look-up the first byte of the triple is itself taken as the index.
        const int index = lookup != nullptr ? lookup[(r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3)] : r;
        *destination = static_cast<BYTE>(index);
        int pr = 0;
        int pg = 0;
        int pb = 0;
        // An index outside the palette counts as black, so the whole colour becomes error.
        if (colors != nullptr && index < colorCount) {
            pr = colors[3 * index];
            pg = colors[3 * index + 1];
            pb = colors[3 * index + 2];
        }
        const int errors[3] = {r - pr, g - pg, b - pb};
        for (int c = 0; c < 3; ++c) {
            const int err = errors[c];
            if (err == 0)
                continue;
            // Division cuts toward zero, so small remainders are dropped: an error of -10 passes
            // on -4, -1, -3 and 0. The row below is centred on 128, and clamping limits its
            // carried error to -128..127.
            current[3 + c] = ClampByte(current[3 + c] + 7 * err / 16);
            next[-3 + c] = ClampByte(next[-3 + c] + 3 * err / 16);
            next[c] = ClampByte(next[c] + 5 * err / 16);
            next[3 + c] = ClampByte(next[3 + c] + err / 16);
        }
    }
    state.directionFlag = static_cast<uint16_t>(~state.directionFlag);
}

void OrderedRowToCube(const BYTE* source, BYTE* destination, const BYTE* levelTable, uint32_t flags,
                      int sourceStep, int destinationStep, bool maskBytes)
{
    const DitherState& state = g_ditherState;
    const int width = state.width;
    // Masking with 3 picks a row from 0 to 3 for negative counters too: -1 gives 3.
    const BYTE* matrix = kCubeDitherMatrix + (state.rowCounter & 3) * 4;
    int column = state.columnPhase & 3;
    const bool dither = (flags & kCubeDither) != 0;
    const bool six = (flags & kCubeSixLevels) != 0;
    // Weights of a cube index: six levels give 0 to 215, five give 0 to 124. Levels 5, 3, 1 of six
    // give 180 + 18 + 1 = 199.
    const int redWeight = six ? 36 : 25;
    const int greenWeight = six ? 6 : 5;
    for (int i = 0; i < width; ++i, source += sourceStep, destination += destinationStep) {
        // No remainder reaches 256, so without dithering the level is simply cut down.
        const int threshold = dither ? matrix[column] : 256;
        column = (column + 1) & 3;
        int level[3];
        for (int c = 0; c < 3; ++c) {
            // The high four bits are the level and the low four the sixteenths towards the next.
            // An entry of 37 is level 2 with 5 sixteenths: 3 where the threshold is 5 or less,
            // otherwise 2.
            const int e = levelTable[source[c]];
            level[c] = (e >> 4) + ((e & 15) >= threshold ? 1 : 0);
        }
        const BYTE mask = maskBytes ? source[-1] : 0;
        if (maskBytes)
            destination[-1] = mask;
        destination[0] = static_cast<BYTE>(redWeight * level[0] + greenWeight * level[1] + level[2]);
    }
}

// ---- Stages -------------------------------------------------------------------

DitherStage::DitherStage() { ++g_liveStages; }
DitherStage::~DitherStage() { --g_liveStages; }
int DitherStage::LiveCount() { return g_liveStages; }

// Begin answers 1 when a stage is ready and 0 when it is not. A row method that a stage leaves as
// it is here writes nothing.
int DitherStage::Begin(int32_t, const BYTE*, const BYTE*, int) { return 0; }
void DitherStage::ProcessRows(BYTE*, int16_t, int32_t, int16_t, int16_t) {}
void DitherStage::End() {}
void DitherStage::ProcessRowsTo(BYTE*, int16_t, int32_t, int32_t, int16_t, int16_t) {}

OrderedBilevelStage::OrderedBilevelStage(int16_t screenMode)
    : screenMode_(screenMode >= 0 && screenMode < kBilevelScreenModes ? screenMode : 4)
{
}

// Ordered screens need no buffer, so the width is ignored and there is nothing that can fail.
int OrderedBilevelStage::Begin(int32_t, const BYTE*, const BYTE*, int) { return 1; }

void OrderedBilevelStage::ProcessRows(BYTE* row, int16_t width, int32_t rowBytes, int16_t rowCounter,
                                      int16_t count)
{
    DitherState& state = g_ditherState;
    state.width = width;
    state.columnPhase = 0;
    // The caller gives the number of the first row, so a picture handled in several batches keeps
    // an unbroken pattern.
    state.rowCounter = rowCounter;
    for (int r = 0; r < count; ++r) {
        OrderedRowBilevel(row, screenMode_);
        ++state.rowCounter;
        row += rowBytes;
    }
}

DiffusionBilevelStage::~DiffusionBilevelStage() { End(); }

int DiffusionBilevelStage::Begin(int32_t width, const BYTE*, const BYTE*, int)
{
    // Releases the block of an earlier Begin, which would otherwise be lost when the handle is
    // overwritten.
    End();
    if (width < 0 || width > 32767)
        return 0;
    // Two rows of width + 2 words of two bytes, the extra two being the spare words at the ends. A
    // width of 100 takes 408 bytes.
    const size_t bytes = 4 * static_cast<size_t>(width) + 8;
    BYTE* data = LockedBlock(bytes, &errorBlock_);
    if (data == nullptr)
        return 0;
    errors_ = reinterpret_cast<uint16_t*>(data);
    // The bias stands for no error, so the first row starts from its plain grey values.
    std::fill(errors_, errors_ + bytes / 2, kGreyErrorBias);
    width_ = width;
    return 1;
}

void DiffusionBilevelStage::End()
{
    FreeBlock(&errorBlock_);
    errors_ = nullptr;
    width_ = 0;
}

// The error rows are not cleared between calls, so a later batch goes on from the row before it; a
// new Begin starts a fresh picture.
void DiffusionBilevelStage::ProcessRows(BYTE* row, int16_t width, int32_t rowBytes, int16_t, int16_t count)
{
    // Rows wider than the error rows made by Begin are refused.
    if (errors_ == nullptr || width < 0 || width > width_)
        return;
    DitherState& state = g_ditherState;
    state.serpentine = 1;
    state.width = width;
    state.thresholdPercent = 50;
    state.noiseAmount = 50;
    state.currentWords = errors_ + 1;
    // Placed by the width given to Begin, so narrower batches find the same words. For 100, the
    // current row starts at word 1 and the next at word 103, with spares at 0, 101, 102 and 203.
    state.nextWords = errors_ + width_ + 3;
    for (int r = 0; r < count; ++r, row += rowBytes)
        DiffuseGreyRowInPlace(row);
}

void PaletteDitherStage::ProcessRows(BYTE* row, int16_t width, int32_t rowBytes, int16_t rowCounter,
                                     int16_t count)
{
    // Indexes go tightly into the front of the same buffer, `width` bytes a row. With width 10 and
    // rows of 30 bytes, the indexes of row 2 start at byte 20 and its triples at byte 60.
    ProcessRowsTo(row, width, width, rowBytes, rowCounter, count);
}

int NearestColorStage::Begin(int32_t, const BYTE* lookup, const BYTE*, int)
{
    // Only the pointer is kept, so the look-up has to outlive the use of the stage.
    lookup_ = lookup;
    return lookup != nullptr ? 1 : 0;
}

void NearestColorStage::ProcessRowsTo(BYTE* row, int16_t width, int32_t indexRowStep, int32_t rowStep,
                                      int16_t, int16_t count)
{
    if (lookup_ == nullptr)
        return;
    g_ditherState.width = width;
    // Input and output begin at the same place but advance by their own row steps.
    BYTE* out = row;
    for (int r = 0; r < count; ++r, row += rowStep, out += indexRowStep)
        NearestRowToPalette(row, out, lookup_);
}

DiffusionColorStage::~DiffusionColorStage() { End(); }

int DiffusionColorStage::Begin(int32_t width, const BYTE* lookup, const BYTE* colors, int colorCount)
{
    End();
    lookup_ = lookup;
    colors_ = colors;
    colorCount_ = colors != nullptr ? colorCount : 0;
    if (width < 0 || width > 32767)
        return 0;
    // Two rows of width + 2 triples, with a spare triple at each end of both.
    const size_t bytes = 6 * static_cast<size_t>(width) + 12;
    BYTE* data = LockedBlock(bytes, &errorBlock_);
    if (data == nullptr)
        return 0;
    // 128 stands for no error in this byte buffer.
    std::memset(data, 128, bytes);
    errors_ = data;
    width_ = width;
    // With the look-up or colours missing the answer is 0, though the block has been made and
    // stays until End.
    return lookup_ != nullptr && colors_ != nullptr ? 1 : 0;
}

void DiffusionColorStage::End()
{
    FreeBlock(&errorBlock_);
    errors_ = nullptr;
    width_ = 0;
}

void DiffusionColorStage::ProcessRowsTo(BYTE* row, int16_t width, int32_t indexRowStep, int32_t rowStep,
                                        int16_t, int16_t count)
{
    if (errors_ == nullptr || colors_ == nullptr || lookup_ == nullptr || width < 0 || width > width_)
        return;
    DitherState& state = g_ditherState;
    state.serpentine = 0;
    state.width = width;
    state.noiseAmount = 50;
    state.thresholdPercent = 50;
    state.currentBytes = errors_ + 3;
    // Placed by the width of this call, so carried error lines up only between batches of equal
    // width. For 100, the current row starts at byte 3 and the next at byte 309.
    state.nextBytes = errors_ + 3 * width + 9;
    BYTE* current = state.currentBytes;
    BYTE* next = state.nextBytes;
    const int bytes = 3 * width;
    BYTE* out = row;
    for (int r = 0; r < count; ++r, row += rowStep, out += indexRowStep) {
        // The triples are copied with their carried error before any index is written, since the
        // output shares the buffer with the input.
        for (int k = 0; k < bytes; ++k)
            current[k] = ClampByte(row[k] + next[k] - 128);
        // Cleared after its error has been read and before this row adds its own.
        std::memset(next, 128, static_cast<size_t>(bytes));
        DiffuseRowToPalette(current, out, lookup_, colors_, colorCount_);
    }
}

CubeDitherStage::CubeDitherStage(int divisor, uint32_t flags) : flags_(flags)
{
    // The divisor must not be 0, and below 256 the largest entries would not fit a byte. A divisor
    // of 816, for example, turns 255 into 80: level 5 with no remainder, the top of six levels.
    for (int i = 0; i < 256; ++i)
        levels_[i] = static_cast<BYTE>((i * 256) / divisor);
}

int CubeDitherStage::Begin(int32_t, const BYTE*, const BYTE*, int) { return 1; }

void CubeDitherStage::ProcessRowsTo(BYTE* row, int16_t width, int32_t indexRowStep, int32_t rowStep,
                                    int16_t rowCounter, int16_t count)
{
    DitherState& state = g_ditherState;
    state.width = width;
    state.rowCounter = rowCounter;
    state.columnPhase = 0;
    BYTE* out = row;
    for (int r = 0; r < count; ++r, row += rowStep, out += indexRowStep) {
        OrderedRowToCube(row, out, levels_, flags_);
        // Moves to the next matrix row for each picture row, starting from the counter the caller
        // gave.
        ++state.rowCounter;
    }
}
